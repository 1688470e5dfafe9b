#pragma once
// What the hash tool writes and reads: checksum files, CSV/TSV exports and the
// list file the main window hands over.
#include "hashdup/uHashInput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The list file's name; only this exact name (letter case included) is read
// as a list.
inline constexpr const char *HashListFileName = "ZMHash.lst";

// --- Checksum files ---------------------------------------------------------
// "sfv" for CRC (32), "md5" for MD5 (128)..., else the result name without
// "(", ")" and spaces, lower-cased ("SHA-2 (256)" -> "sha-2256").
QString ChecksumFileExtension(const QString &hashName);
// The lines for one result name, CR LF ended, names by their bytes. A name
// holding a backslash or a line break is escaped as md5sum and sha*sum do
// ("\\", "\n", "\r", the line starting with a backslash); SFV, which has no
// escapes, leaves such a name out and counts it in *namesLeftOut. Files
// without that value are left out and counted in leftOut. A file below the checksum file's folder
// is named by its path relative to it (so a recursive run can be verified),
// any other by its name.
QByteArray ChecksumFileContent(const QString &hashName, const THashInputList &inputs, int &leftOut,
                               const QString &checksumFolder = {}, int *namesLeftOut = nullptr);
// "ABCD.sfv" -> "ABCD (1).sfv", the first free name in the same folder.
QString MakeUniqueChecksumFileName(const QString &path);

enum class TCollisionAnswer { Overwrite, Rename, Cancel };
using TCollisionQuestion = std::function<TCollisionAnswer(const QString &existingPath)>;

struct TChecksumSaveReport
{
    QStringList Written;  // paths written
    QStringList Failed;   // paths that could not be written
    int LeftOut = 0;      // files without values (could not be read)
    int NamesLeftOut = 0; // names a format cannot write (line breaks in SFV)
    bool Aborted = false; // a collision was answered Cancel
};

// Writes basePath + "." + extension for every hash name, asking on collisions.
TChecksumSaveReport SaveChecksumFiles(const QString &basePath, const QStringList &hashNames,
                                      const THashInputList &inputs, const TCollisionQuestion &ask);

// --- CSV/TSV export ----------------------------------------------------------
// Header "FileName", "Folder" and the run's result names; one line per file,
// fields with the separator, a quote or a line break quoted (RFC 4180); CR LF
// lines, UTF-8 without byte-order mark.
QByteArray HashExportContent(const THashInputList &inputs, const QStringList &hashNames, QChar separator,
                             int &leftOut);

// --- The list file -------------------------------------------------------------
bool IsHashListFile(const QString &path);
// The paths named by the list (encoding from its byte-order mark, UTF-8
// without); empty lines are skipped.
QStringList ReadHashListFile(const QString &path);
// The list is deleted only when it lies in the program's private temporary
// folder or in a folder of its own just below it; a list from anywhere else
// stays.
bool HashListFileIsOurs(const QString &path);

// The name part and the folder (no trailing slash) of a path.
QString HashFileNamePart(const QString &path);
QString HashFolderPart(const QString &path);

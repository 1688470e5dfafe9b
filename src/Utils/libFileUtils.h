#pragma once
// File names, types and text routines: type descriptions and associated
// programs, path repairs, renaming by mask, environment variables, temporary
// folders and files, size texts and eliding. The folder pickers and path
// completion in edit boxes are in UtilsUI/libFolderPickers.h.
#include "platform/FindData.h"
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;

// Attribute bits of find data that these routines look at.
constexpr quint32 ZM_FILE_ATTRIBUTE_DIRECTORY = FILE_ATTRIBUTE_DIRECTORY;
constexpr quint32 ZM_FILE_ATTRIBUTE_NORMAL = FILE_ATTRIBUTE_NORMAL;

// The program associated with a file. The caller sets the Get... flags to say
// which texts it wants; ExecutablePath is always filled when there is one.
struct TAssociatedExececutable
{
    QString FriendlyAppName; // the application's name
    QString FriendlyDocName; // the document type's name ("*" when unknown)
    QString ExecutablePath;  // absolute path of the program
    QString Prog_ID;         // the document's MIME type
    QString App_ID;          // the application's desktop-file id
    QString App_IconRef;     // the application's icon name or file
    QString App_Publisher;   // not recorded by desktop entries: stays empty
    bool GetFriendlyAppName = false;
    bool GetFriendlyDocName = false;
    bool GetProg_ID = false;
    bool GetApp_ID = false;
    bool GetApp_IconRef = false;
    bool GetApp_Publisher = false;
};

// Types and associations.
QString GetFileTypeDescription(const QString &extension, quint32 attributes);
// A name that cannot exist plus ext stands for "a file with that extension"
// in type queries (empty ext: a file without extension).
inline QString FileTypeQueryName(const QString &ext = {}) { return QStringLiteral("ZM%any:file") + ext; }
// Index in the shared icon registry of the type icon of an extension (or of a
// folder with the directory attribute); the file is never read.
int GetTypeSystemIconIndex(const QString &extension, bool openIcon, quint32 attributes);
void GetAssociatedExecutable(const QString &fileName, TAssociatedExececutable &record);
QString GetFileDescription(const QString &fileName);

// Paths and names.
QString GetLongPathOf(const QString &path);
QString GetShortPathOf(const QString &path); // no 8.3 names here: the path itself
QString ResolveDotSegments(const QString &path);
QString ReplaceInvalidPathChars(const QString &text, QChar replacement);
QString MakeValidFileName(const QString &text);
bool IsAbsolutePath(const QString &path);
// The forms a typed path is tried in, each once: as typed, without its
// leading blanks, without its trailing ones, without both. A name may begin
// or end with a blank, so the form as typed comes first.
QStringList TypedPathForms(const QString &typed);
QString ApplyNameMask(const QString &sourcePath, const QString &maskPath);
QString ExpandEnvVars(const QString &text);
QString GetNetworkDriveTarget(const QString &mountPoint);

// Temporary files.
QString GetTempFolder();
// The program's own temporary folder, shared by its processes; empty when
// it was refused (TempFolderFailedText then says why).
QString GetProgramTempFolder();
QString CreateUniqueTempFolder();
// "The creation of the temporary folder has failed.", with the reason the
// program's temporary folder was refused when it was.
QString TempFolderFailedText();
// Whether the path lies in a folder just below the program's temporary
// folder, where CreateUniqueTempFolder makes them (links resolved).
bool IsInUniqueTempFolder(const QString &path);
// A copy the main window made for a tool (of an archive's or a server's
// entries): a file in a folder of its own just below the program's private
// temporary folder; when folders are taken, also a folder there, or such a
// folder of its own itself (a listing copied whole). The tool deletes such
// copies once it is done with them.
bool IsHandedOverCopy(const QString &path, bool folders = false);
// Deletes the copies (each as itself: a link is never followed, a copied
// folder with all it holds) and the folder of its own of each once it is
// empty. What is no such copy (any longer) is left alone.
void DeleteHandedOverCopies(const QStringList &copies, bool folders = false);
QString GetUniqueTempFileName(const QString &folder, const QString &prefix);

// Texts and dialogs.
// format: the unit (0 bytes ... 4 terabytes), or ZMSizeFormatDynamic for the
// largest unit that keeps the number above 1.
constexpr int ZMSizeFormatDynamic = 5;
QString FormatFileSize(int format, qint64 size);
// Reloads the size units and shell operation titles from the language table;
// runs by itself at first use and whenever the language changes.
void UpdateFileUtilsLanguageTexts();
QString SizeUnitText(int unit); // 0 bytes ... 5 petabytes
// Progress title of a shell file operation: 1 move, 2 copy, 3 delete, 4 rename.
QString ShellOperationTitle(int operation);

QString EllipsizeText(const QFontMetrics *metrics, const QString &text, int width, int mode);
QString GetSystemErrorText(int errorCode);
// Whether the program runs with the rights of the superuser.
bool UserIsAdministrator();
// Stands in for that check (tests of the admin instance's looks); an empty
// function puts the real check back.
void SetAdministratorCheck(std::function<bool()> check);

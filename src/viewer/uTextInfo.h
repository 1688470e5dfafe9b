#pragma once
// The Info pane's lines of a plain text file made here, tag for tag as the
// metadata reader (exiftool) gives them, so that no perl has to start for
// the most common file a viewer shows. A plain text file is a regular file
// named *.txt (any case) whose first bytes exiftool takes for 8-bit text
// (us-ascii, utf-8 with or without a byte order mark, iso-8859-1 or
// unknown-8bit); anything else (UTF-16 or UTF-32, control bytes, another
// name, a name that is not clean UTF-8, a date it would word in other than
// ASCII) is left to exiftool.
//
// The values follow exiftool's rules: file name and folder, the size and the
// permissions as it writes them, the times in the C library's "%c" form of
// the local time, the encoding, byte order mark and line end of the first
// 64 KiB, and the lines and words of the whole file up to 20 MB
// (uTextCounts.h). The words are exiftool's own in the request's language:
// learnt once from its answer for a few sample files, kept only when what
// is made here for those samples is its answer exactly, and remembered in
// the settings for that exiftool, language and locale.
#include "viewer/ExifTool.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// exiftool's wording of a text file's tags in one language.
struct TZMTextWords
{
    QHash<QString, QString> Descriptions; // per tag name
    QHash<QString, QString> Newlines;     // per line end as its number shows it ("\\n", "\\r\\n", "\\r", "")
    QString BomNo, BomYes;
    QString FileType, FileTypeExtension, FileTypeExtensionNumber, MimeType;

    QByteArray Save() const;
    static std::optional<TZMTextWords> Load(const QByteArray &saved);
};

// The groups of the answer, as exiftool's would be parsed.
struct TZMTextInfo
{
    QList<TDescValNum> Other, Time, Document;
};

// The status the info is made from, when known from before exiftool read the file.
struct TZMTextStatus
{
    quint32 Mode = 0;
    qint64 Size = 0, AccessTime = 0, ModifyTime = 0, ChangeTime = 0;
};

// Whether the file may be a plain text file (its name and kind alone).
bool ZMMayBeOwnText(const QString &path);
// The info of a plain text file; none when it is not one, or anything is
// not as expected (it changed while read, its name or a date is not as
// exiftool writes it here). Any thread.
std::optional<TZMTextInfo> ZMReadTextInfo(const QString &path, const TZMTextWords &words,
                                          const std::optional<TZMTextStatus> &known = std::nullopt);

// The sample files exiftool is asked about to learn its words.
struct TZMTextSample
{
    QString Path;
    TZMTextStatus Status;
};
// Writes them into the folder; empty when they cannot be written.
QList<TZMTextSample> ZMWriteTextSamples(const QString &folder);
// The words of exiftool's answer (its JSON, one object per sample, in
// order), kept only when what is made here for every sample equals that
// answer; none otherwise.
std::optional<TZMTextWords> ZMLearnTextWords(const QByteArray &answer, const QList<TZMTextSample> &samples);

// Where the learnt words are remembered and under which key: the exiftool
// program (its path and version of the file), the language and the locale
// and time zone of the environment.
QString ZMTextWordsKey(const QString &exiftoolPath, const QString &language);
std::optional<TZMTextWords> ZMRememberedTextWords(const QString &key);
void ZMRememberTextWords(const QString &key, const TZMTextWords &words);

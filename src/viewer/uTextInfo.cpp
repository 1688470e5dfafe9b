/*
 * Builds the metadata records of a plain .txt file as exiftool would give them, worded with
 * strings learnt from exiftool itself. For learning, small sample files are written, exiftool's
 * answer for them is mined for its wording, and the words are kept when ZMReadTextInfo rebuilds
 * that answer exactly. They are then stored in the settings as base64 JSON, under a key that ties
 * them to one program, language and locale. ZMReadTextInfo takes the file's status, maps the file,
 * judges its head, counts the whole and fills three record lists. Whatever does not fit yields an
 * empty optional rather than a partial answer.
 */
#include "viewer/uTextInfo.h"

#include "Utils/uSettingsFiles.h"
#include "platform/TZMIniFile.h"
#include "platform/uFileContent.h"
#include "platform/uMappedFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/uTextCounts.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr qsizetype TextTestBytes = 1024;  // what exiftool tests a file's type by
constexpr qsizetype TextHeadBytes = 65536; // what it takes the encoding and line end from

// The bytes exiftool's test for text allows in a file's first KiB.
bool IsTextTestByte(uchar b) { return (b >= 0x07 && b <= 0x0D) || (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
// Control bytes that make exiftool look for UTF-16 or UTF-32 instead.
bool IsOddControlByte(uchar b) { return b <= 0x06 || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F) || b == 0x7F; }

// A line end as the answer's number shows it (controls as escapes).
QString NewlineNumber(QByteArrayView newline)
{
    QString text;
    // A pair stays a pair: CR LF gives the four characters \r\n, and an empty line end gives an
    // empty string, which is a key of its own in Newlines.
    for (const char c : newline)
        text += c == '\r' ? QLatin1String("\\r") : QLatin1String("\\n");
    return text;
}

// Units are decimal, and each switches at 2 and at 10 of the next one: 1999 gives "1999 bytes",
// 2000 gives "2.0 kB", 65536 gives "66 kB" and 2000000 gives "2.0 MB".
QString FileSizeText(qint64 size)
{
    char text[64];
    const double v = double(size);
    if (size < 2000)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(size));
    else if (size < 10000)
        std::snprintf(text, sizeof text, "%.1f kB", v / 1e3);
    else if (size < 2000000)
        std::snprintf(text, sizeof text, "%.0f kB", v / 1e3);
    else if (size < 10000000)
        std::snprintf(text, sizeof text, "%.1f MB", v / 1e6);
    else if (size < 2000000000)
        std::snprintf(text, sizeof text, "%.0f MB", v / 1e6);
    else if (size < 10000000000LL)
        std::snprintf(text, sizeof text, "%.1f GB", v / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f GB", v / 1e9);
    return QString::fromLatin1(text);
}

// The file type bits choose the first letter and the nine permission bits the rest, so mode
// 0100644 gives "-rw-r--r--".
QString PermissionsText(quint32 mode)
{
    QString text;
    switch (mode & 0170000) {
    case 0010000: text = u'p'; break;
    case 0020000: text = u'c'; break;
    case 0040000: text = u'd'; break;
    case 0060000: text = u'b'; break;
    case 0120000: text = u'l'; break;
    case 0140000: text = u's'; break;
    default: text = u'-'; break;
    }
    // The mask walks from the owner's read bit down to the others' execute bit and ends the loop
    // when it is shifted out to zero. The octal digits 4, 2 and 1 pick r, w and x in whichever of
    // the three groups the mask stands.
    for (quint32 mask = 0400; mask; mask >>= 1)
        text += QLatin1Char((mode & mask) ? "rwx"[(mask & 0444) ? 0 : (mask & 0222) ? 1 : 2] : '-');
    return text;
}

// The whole mode goes in, type bits included: a regular file with 0644 gives "100644".
QString PermissionsNumber(quint32 mode)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3o", unsigned(mode));
    return QString::fromLatin1(text);
}

// The local time as exiftool gives a file's time: "%c" shown, the number
// "YYYY:MM:DD hh:mm:ss+hh:mm". Empty when "%c" is worded in other than ASCII.
std::pair<QString, QString> TimeTexts(qint64 seconds)
{
    const QString shown = ZMPosix::FormatLocalTime(seconds, "%c");
    // One character outside printable ASCII gives up both texts; the caller takes the empty shown
    // text as a refusal of the file.
    for (const QChar c : shown)
        if (c.unicode() > 0x7E || c.unicode() < 0x20)
            return {};
    const int offset = ZMPosix::LocalUtcOffset(seconds);
    // The sign is taken off before dividing and written separately, so that hours and minutes both
    // come out positive: -12600 seconds is 210 minutes, shown as "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    const QString number = ZMPosix::FormatLocalTime(seconds, "%Y:%m:%d %H:%M:%S")
                           + QString::asprintf("%c%.2d:%.2d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return {shown, number};
}

// Makes records in the learnt wording. It holds a reference to the words, which must outlive it,
// and remembers across calls whether a description was missing.
struct TRecordMaker
{
    const TZMTextWords &Words;
    // Goes from true to false and is not set back, so one look after the last record covers them
    // all.
    bool Complete = true; // every description known

    TDescValNum operator()(const char *name, const QString &value, const std::optional<QString> &number = std::nullopt)
    {
        TDescValNum record;
        record.InternalName = QLatin1String(name);
        record.Exists = true;
        const auto description = Words.Descriptions.constFind(record.InternalName);
        if (description == Words.Descriptions.constEnd())
            Complete = false;
        else
            record.Description = *description;
        record.Value = value;
        // A tag without a number keeps HasNumericValue unset, which SameRecords tells apart from a
        // number that is an empty string, such as that of a missing line end.
        if (number) {
            record.NumericValue = *number;
            record.HasNumericValue = true;
        }
        return record;
    }
};

// Compares position by position, so the same records in another order count as different. This is
// what makes the order of the lists in ZMReadTextInfo matter.
bool SameRecords(const QList<TDescValNum> &a, const QList<TDescValNum> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].InternalName != b[i].InternalName || a[i].Description != b[i].Description || a[i].Value != b[i].Value
            || a[i].HasNumericValue != b[i].HasNumericValue || a[i].NumericValue != b[i].NumericValue)
            return false;
    return true;
}

// The pointer leads into the list passed in and holds as long as that list is neither changed nor
// destroyed; null when no record has the name.
const TDescValNum *FindRecord(const QList<TDescValNum> &records, QLatin1String name)
{
    for (const TDescValNum &r : records)
        if (r.InternalName == name)
            return &r;
    return nullptr;
}

// An empty path means there is no settings folder; reading then finds nothing and writing does
// nothing.
QString TextWordsIniPath() { return IniFolder.isEmpty() ? QString() : IniFolder + QStringLiteral("ExifToolText.ini"); }
const QString TextWordsSection = QStringLiteral("TextWords");

} // namespace

// The key names here are the ones Load looks up, so both must change together.
QByteArray TZMTextWords::Save() const
{
    QJsonObject descriptions, newlines;
    for (auto it = Descriptions.cbegin(); it != Descriptions.cend(); ++it)
        descriptions.insert(it.key(), *it);
    for (auto it = Newlines.cbegin(); it != Newlines.cend(); ++it)
        newlines.insert(it.key(), *it);
    const QJsonObject all{{QStringLiteral("desc"), descriptions},
                          {QStringLiteral("newlines"), newlines},
                          {QStringLiteral("bomNo"), BomNo},
                          {QStringLiteral("bomYes"), BomYes},
                          {QStringLiteral("fileType"), FileType},
                          {QStringLiteral("extension"), FileTypeExtension},
                          {QStringLiteral("extensionNumber"), FileTypeExtensionNumber},
                          {QStringLiteral("mimeType"), MimeType}};
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

// Missing or mistyped entries come out as empty strings or empty tables rather than errors; the
// test at the end decides whether enough was there.
std::optional<TZMTextWords> TZMTextWords::Load(const QByteArray &saved)
{
    const QJsonDocument document = QJsonDocument::fromJson(saved);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject all = document.object();
    TZMTextWords words;
    const QJsonObject descriptions = all.value(QStringLiteral("desc")).toObject();
    for (auto it = descriptions.begin(); it != descriptions.end(); ++it)
        words.Descriptions.insert(it.key(), it.value().toString());
    const QJsonObject newlines = all.value(QStringLiteral("newlines")).toObject();
    for (auto it = newlines.begin(); it != newlines.end(); ++it)
        words.Newlines.insert(it.key(), it.value().toString());
    words.BomNo = all.value(QStringLiteral("bomNo")).toString();
    words.BomYes = all.value(QStringLiteral("bomYes")).toString();
    words.FileType = all.value(QStringLiteral("fileType")).toString();
    words.FileTypeExtension = all.value(QStringLiteral("extension")).toString();
    words.FileTypeExtensionNumber = all.value(QStringLiteral("extensionNumber")).toString();
    words.MimeType = all.value(QStringLiteral("mimeType")).toString();
    // Four line ends are expected, one per sample file: LF, CR LF, CR and none. A table of another
    // size comes from an incomplete or foreign entry, and refusing it makes the caller do without
    // remembered words.
    if (words.Newlines.size() != 4 || words.FileType.isEmpty() || words.MimeType.isEmpty())
        return std::nullopt;
    return words;
}

namespace {

// Only a plain text named so, by a clean absolute path, is answered here.
bool IsCleanTextName(const QString &path)
{
    // A path that cleaning would alter, for instance one with "/../" in it, is refused, since the
    // folder and name shown are cut straight from this string.
    return path.startsWith(u'/') && path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
           && ZMPosix::CleanPath(path) == path;
}

} // namespace

// Looks at the name first, so that the file system is asked about .txt paths alone; the content is
// not opened.
bool ZMMayBeOwnText(const QString &path) { return IsCleanTextName(path) && ZMPosix::IsRegularFile(path); }

std::optional<TZMTextInfo> ZMReadTextInfo(const QString &path, const TZMTextWords &words,
                                          const std::optional<TZMTextStatus> &known)
{
    if (!IsCleanTextName(path))
        return std::nullopt;
    // The name as exiftool writes it: clean UTF-8 without control characters.
    const QByteArray bytes = ZMPathToBytes(path);
    if (!QByteArrayView(bytes).isValidUtf8()
        || std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; }))
        return std::nullopt;
    TZMTextStatus status;
    if (known) {
        status = *known;
    } else {
        // The status is taken before the file is opened, because reading may move its access time.
        const std::optional<ZMPosix::TZMFileStatus> now = ZMPosix::FileStatus(path);
        if (!now || !now->IsRegular())
            return std::nullopt;
        status = {now->Mode, now->Size, now->AccessTime, now->ModifyTime, now->ChangeTime};
    }
    // Repeated for a status handed in by the caller, which has not been through the test above. An
    // empty file is refused as well.
    if ((status.Mode & 0170000) != 0100000 || status.Size <= 0)
        return std::nullopt;

    TZMMappedFile file;
    // A size that differs from the status means the file changed in between, and the records would
    // mix two states of it.
    if (!file.Open(path) || file.Size() != status.Size)
        return std::nullopt;
    const uchar *const data = file.Data();
    const uchar *const headEnd = data + qMin<qint64>(status.Size, TextHeadBytes);
    // The two tests differ in reach and in bytes: the first KiB must consist of allowed bytes,
    // while the whole head must be free of the odd controls. An 0x1B at offset 100 refuses the
    // file, at offset 2000 it does not; a zero byte refuses it at both.
    if (!std::all_of(data, data + qMin<qint64>(status.Size, TextTestBytes), IsTextTestByte)
        || std::any_of(data, headEnd, IsOddControlByte))
        return std::nullopt;
    // The head may end in the middle of a character, so a sequence cut there still counts as
    // valid.
    const int utf8 = ZMUtf8Kind(QByteArrayView(data, headEnd - data), true);
    const bool hasC1 = std::any_of(data, headEnd, [](uchar b) { return b >= 0x80 && b <= 0x9F; });
    const QByteArray encoding = utf8 == 0 ? "us-ascii" : utf8 > 0 ? "utf-8" : hasC1 ? "unknown-8bit" : "iso-8859-1";
    QByteArray newline;
    // A CR in the last byte of the head is taken as a lone CR, for the search does not look past
    // the head.
    if (const uchar *at = std::find_if(data, headEnd, [](uchar b) { return b == '\r' || b == '\n'; }); at != headEnd)
        newline = *at == '\n' ? "\n" : (at + 1 < headEnd && at[1] == '\n' ? "\r\n" : "\r");

    // What the head shows stands as the answer for a file too large to count; otherwise the count
    // replaces it, and may find a line end or another encoding further on.
    TZMTextCounts counts{0, 0, newline, encoding};
    const bool counted = status.Size <= ZMTextCountLimit;
    if (counted) {
        counts = ZMCountTextFile(QByteArrayView(reinterpret_cast<const char *>(data), status.Size), newline, encoding);
        // Asked after the count has gone through the whole mapping: a positive answer throws away
        // the counts just made.
        if (file.ZeroedPastEnd() || file.Unreadable())
            return std::nullopt;
    }

    const auto [modifyShown, modifyNumber] = TimeTexts(status.ModifyTime);
    const auto [accessShown, accessNumber] = TimeTexts(status.AccessTime);
    const auto [changeShown, changeNumber] = TimeTexts(status.ChangeTime);
    // Looked up by the line end after counting, which may differ from the head's when the head had
    // none.
    const auto newlineWord = words.Newlines.constFind(NewlineNumber(counts.Newline));
    if (modifyShown.isEmpty() || accessShown.isEmpty() || changeShown.isEmpty() || newlineWord == words.Newlines.constEnd())
        return std::nullopt;

    const qsizetype slash = path.lastIndexOf(u'/');
    TRecordMaker make{words};
    TZMTextInfo info;
    info.Other = {
        make("FileName", path.mid(slash + 1)),
        make("Directory", slash == 0 ? QStringLiteral("/") : path.left(slash)),
        make("FileSize", FileSizeText(status.Size), QString::number(status.Size)),
        make("FilePermissions", PermissionsText(status.Mode), PermissionsNumber(status.Mode)),
        make("FileType", words.FileType),
        make("FileTypeExtension", words.FileTypeExtension, words.FileTypeExtensionNumber),
        make("MIMEType", words.MimeType),
        make("MIMEEncoding", QString::fromLatin1(counts.Encoding)),
    };
    info.Time = {
        make("FileModifyDate", modifyShown, modifyNumber),
        make("FileAccessDate", accessShown, accessNumber),
        make("FileInodeChangeDate", changeShown, changeNumber),
    };
    // Goes by the head and not by counts.Encoding: a file that is ASCII for 64 KiB and has UTF-8
    // later is given as utf-8, but without this record.
    if (utf8 > 0) {
        const bool bom = QByteArrayView(reinterpret_cast<const char *>(data), headEnd - data).startsWith("\xEF\xBB\xBF");
        info.Document << make("ByteOrderMark", bom ? words.BomYes : words.BomNo, QString::number(int(bom)));
    }
    info.Document << make("Newlines", *newlineWord, NewlineNumber(counts.Newline));
    if (counted)
        info.Document << make("LineCount", QString::number(counts.Lines)) << make("WordCount", QString::number(counts.Words));
    // Must come after the last call of make, since each call can clear the flag.
    if (!make.Complete)
        return std::nullopt;
    return info;
}

// Gives all the samples or an empty list, and ZMLearnTextWords turns an empty list into no words.
QList<TZMTextSample> ZMWriteTextSamples(const QString &folder)
{
    // One of each line end and each encoding worded; times fixed in winter
    // and summer, so that the learnt answer shows how both are written.
    static const QByteArray contents[] = {"a\n", "\xC3\xA9 b\r\n", "\xEF\xBB\xBF" "a\r", "a b"};
    constexpr qint64 winter = 1579091696, summer = 1594816496; // mid-January and mid-July 2020, 12:34:56 UTC
    QList<TZMTextSample> samples;
    if (folder.isEmpty())
        return samples;
    for (int i = 0; i < int(std::size(contents)); ++i) {
        const QString path = ZMPosix::CleanPath(folder + QStringLiteral("/exiftool-text-sample-%1.txt").arg(i + 1));
        // Adding the index gives each sample its own seconds, 56 to 59, so their times differ
        // without leaving the minute.
        if (!ZMPosix::WriteWholeFile(path, contents[i]) || !ZMPosix::SetFileTimes(path, summer + i, winter + i))
            return {};
        const std::optional<ZMPosix::TZMFileStatus> status = ZMPosix::FileStatus(path);
        if (!status)
            return {};
        // The status is kept from before exiftool reads the sample, as that reading may change the
        // access time it is to be compared with.
        samples.append({path, {status->Mode, status->Size, status->AccessTime, status->ModifyTime, status->ChangeTime}});
    }
    return samples;
}

// Works in two passes: first the wording is gathered from the answers, then every sample is made
// anew with it and compared. The samples must be in the order of the answer's objects and still be
// on disk.
std::optional<TZMTextWords> ZMLearnTextWords(const QByteArray &answer, const QList<TZMTextSample> &samples)
{
    QList<QList<QList<TDescValNum>>> answers;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        std::optional<QList<QList<TDescValNum>>> groups = ETParseAnswerObject(answer, int(i), int(samples.size()));
        if (!groups)
            return std::nullopt;
        answers.append(*groups);
    }
    if (answers.isEmpty())
        return std::nullopt;
    TZMTextWords words;
    for (const QList<QList<TDescValNum>> &groups : answers) {
        // All the samples are gone through because no single one shows every tag: the ASCII ones,
        // for instance, bring no ByteOrderMark.
        for (const TETGroupCategories category : {CatOther, CatTime, CatDocument})
            for (const TDescValNum &r : groups[category])
                words.Descriptions.insert(r.InternalName, r.Description);
        // Keyed by exiftool's number for the line end, which must be spelt as NewlineNumber spells
        // it, or the later lookup fails.
        if (const TDescValNum *r = FindRecord(groups[CatDocument], QLatin1String("Newlines")))
            words.Newlines.insert(r->NumericValue, r->Value);
        if (const TDescValNum *r = FindRecord(groups[CatDocument], QLatin1String("ByteOrderMark")))
            (r->NumericValue == QLatin1String("1") ? words.BomYes : words.BomNo) = r->Value;
    }
    // The type words come from the first sample; if another sample had different ones, the
    // comparison below would fail.
    const QList<TDescValNum> &other = answers.first()[CatOther];
    const TDescValNum *type = FindRecord(other, QLatin1String("FileType"));
    const TDescValNum *extension = FindRecord(other, QLatin1String("FileTypeExtension"));
    const TDescValNum *mime = FindRecord(other, QLatin1String("MIMEType"));
    if (!type || !extension || !mime)
        return std::nullopt;
    words.FileType = type->Value;
    words.FileTypeExtension = extension->Value;
    words.FileTypeExtensionNumber = extension->NumericValue;
    words.MimeType = mime->Value;
    // Kept only when what is made here is exiftool's answer for every sample,
    // and that answer has nothing else to show.
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // Passing the saved status keeps the times as they were when the sample was written.
        const std::optional<TZMTextInfo> made = ZMReadTextInfo(samples[i].Path, words, samples[i].Status);
        if (!made || !SameRecords(made->Other, answers[i][CatOther]) || !SameRecords(made->Time, answers[i][CatTime])
            || !SameRecords(made->Document, answers[i][CatDocument]))
            return std::nullopt;
        // CatExifTool is left out of the comparison; a record in any further group means exiftool
        // would show more than is made here.
        for (int category = 0; category < ETGroupCount; ++category)
            if (category != CatOther && category != CatTime && category != CatDocument && category != CatExifTool
                && !answers[i][category].isEmpty())
                return std::nullopt;
    }
    return words;
}

QString ZMTextWordsKey(const QString &exiftoolPath, const QString &language)
{
    // Links are resolved first, so a link pointed at another program gives another key.
    const QString program = ZMPosix::CanonicalPath(exiftoolPath);
    const std::optional<ZMPosix::TZMFileStatus> status = ZMPosix::FileStatus(program);
    if (program.isEmpty() || !status)
        return {};
    // The zero bytes keep neighbouring fields apart: without them, size 12 with time 34 would read
    // the same as size 1 with time 234.
    QByteArray identity = ZMPathToBytes(program) + '\0' + QByteArray::number(status->Size) + '\0'
                          + QByteArray::number(status->ModifyTime) + '\0' + language.toUtf8();
    // These settings influence how dates are worded and which local time applies, so words learnt
    // under other values get another key. An unset variable counts like an empty one.
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG", "TZ"})
        identity += '\0' + qgetenv(name);
    return language + u'_' + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex());
}

std::optional<TZMTextWords> ZMRememberedTextWords(const QString &key)
{
    const QString path = TextWordsIniPath();
    if (key.isEmpty() || path.isEmpty() || !ZMPosix::IsRegularFile(path))
        return std::nullopt;
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(path);
    if (!ini)
        return std::nullopt;
    // A key that is not there reads as an empty string, which is no JSON object, so Load gives
    // none.
    return TZMTextWords::Load(QByteArray::fromBase64(ini->ReadString(TextWordsSection, key, QString()).toLatin1()));
}

void ZMRememberTextWords(const QString &key, const TZMTextWords &words)
{
    const QString path = TextWordsIniPath();
    // Base64 keeps the value in plain ASCII whatever the language of the words, so the Latin-1
    // conversions here and on reading lose nothing.
    if (!key.isEmpty() && !path.isEmpty())
        WriteIniStringRetry(path, TextWordsSection, key, QString::fromLatin1(words.Save().toBase64()));
}

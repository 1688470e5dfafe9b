#include "platform/TZMIniFile.h"

#include "platform/uAtomicFile.h"
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"

#include <QCryptographicHash>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long UpdateFile() waits for another writer before giving up.
constexpr int WriteLockTimeoutMs = 5000;

enum class TEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// One line of a section: a key and its value, or a line kept as it was
// (comment, blank line, line without "="). Raw holds the line as read; a key
// line whose value changed is written anew. Each line keeps its own break, so
// a file with mixed line ends is rewritten with the ends it had.
struct TEntry
{
    bool IsKey = false;
    QString Key;
    QString Value;
    QString Raw;
    QString Break;
};

struct TSection
{
    QString Name;
    TEntry Header; // the header line as read, kept on rewrite
    QList<TEntry> Entries;
};

struct TDocument
{
    TZMIniDamage Damage = TZMIniDamage::None;
    QList<TEntry> Preamble; // lines before the first section
    QList<TSection> Sections;
    TEncoding Encoding = TEncoding::Utf8;
    QString LineBreak = QStringLiteral("\n"); // for new lines: the break of the file's first line
};

enum class TOpKind { Set, DeleteKey, EraseSection };

struct TOp
{
    TOpKind Kind;
    QString Section;
    QString Key;
    QString Value;
};

bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Line breaks would split one value into several lines, and the extra lines
// would be read back as keys or sections of their own. Names read from a file
// go through the same cleaning, so a name holding a CR reads as it is written.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString CleanName(const QString &name) { return OneLine(name).trimmed(); }

// A file name need not be UTF-8 (uPathBytes.h), and the file must stay UTF-8
// text that older versions read as before: a value holding such bytes is
// stored as "bytes:" followed by its bytes, with every byte that is not
// printable ASCII, and "%", percent-encoded. Any other value is stored as it
// is, except one that itself starts with the marker, which takes the same form.
const QString KRawValuePrefix = QStringLiteral("bytes:");

QString StoredValue(const QString &value)
{
    if (!ZMPathHasRawBytes(value) && !value.startsWith(KRawValuePrefix))
        return value;
    QString stored = KRawValuePrefix;
    for (const char c : ZMPathToBytes(value)) {
        const uchar byte = uchar(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '%')
            stored += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        else
            stored += QLatin1Char(c);
    }
    return stored;
}

QString ValueOfStored(const QString &stored)
{
    if (!stored.startsWith(KRawValuePrefix))
        return stored;
    return ZMPathFromBytes(QByteArray::fromPercentEncoding(stored.mid(KRawValuePrefix.size()).toUtf8()));
}

bool DecodeUtf8(const QByteArray &bytes, QString &text)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8(bytes);
    return !utf8.hasError();
}

QString DecodeText(const QByteArray &bytes, TEncoding &encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TEncoding::Utf8Bom;
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        encoding = little ? TEncoding::Utf16LE : TEncoding::Utf16BE;
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return decoder(bytes.mid(2));
    }
    encoding = TEncoding::Utf8;
    QString text;
    if (DecodeUtf8(bytes, text))
        return text;
    // Older files may be in a single-byte code page, and a hand-edited file may
    // mix both: a line that is not UTF-8 is read byte for byte, instead of
    // turning its letters, or those of every other line, into wrong ones.
    QStringList lines;
    for (const QByteArray &line : bytes.split('\n'))
        lines.append(DecodeUtf8(line, text) ? text : QString::fromLatin1(line));
    return lines.join(QLatin1Char('\n'));
}

QByteArray EncodeText(const QString &text, TEncoding encoding)
{
    switch (encoding) {
    case TEncoding::Utf8:
        return text.toUtf8();
    case TEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        const bool little = encoding == TEncoding::Utf16LE;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encoder(text));
    }
    }
    return text.toUtf8();
}

// Control characters that text holds: tab, line and page breaks. A stray one
// of the others may come from a hand edit; a handful means the file is not text.
bool IsTextControl(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }
constexpr int BinaryControlCount = 8;

TZMIniDamage DamageOfText(const QString &text)
{
    int controls = 0;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n')
            lineStart = i + 1;
        else if (i - lineStart >= TZMIniFile::MaxLineLength)
            return TZMIniDamage::LongLine;
        if (c == 0)
            return TZMIniDamage::NulBytes;
        if (c < 0x20 && !IsTextControl(c) && ++controls >= BinaryControlCount)
            return TZMIniDamage::BinaryData;
    }
    return TZMIniDamage::None;
}

TDocument ParseDocument(const QByteArray &bytes)
{
    TDocument doc;
    const QString text = DecodeText(bytes, doc.Encoding);
    doc.Damage = DamageOfText(text);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break ends the last line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        TEntry entry;
        entry.Raw = lines.at(i);
        // A line without a break (the last one) gets the file's usual one on rewrite.
        const bool hasBreak = i + 1 < lines.size() || text.endsWith(QLatin1Char('\n'));
        if (hasBreak && entry.Raw.endsWith(QLatin1Char('\r'))) {
            entry.Raw.chop(1);
            entry.Break = QStringLiteral("\r\n");
        } else if (hasBreak) {
            entry.Break = QStringLiteral("\n");
        }
        if (i == 0 && !entry.Break.isEmpty())
            doc.LineBreak = entry.Break;
        const QString trimmed = entry.Raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            doc.Sections.append({CleanName(trimmed.mid(1, trimmed.size() - 2)), entry, {}});
            continue;
        }
        if (doc.Sections.isEmpty()) {
            doc.Preamble.append(entry);
            continue;
        }
        const qsizetype eq = entry.Raw.indexOf(QLatin1Char('='));
        const bool comment = trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
        if (eq > 0 && !comment) {
            entry.Key = CleanName(entry.Raw.left(eq));
            entry.Value = entry.Raw.mid(eq + 1);
            entry.IsKey = !entry.Key.isEmpty();
        }
        doc.Sections.last().Entries.append(entry);
    }
    return doc;
}

QString FormatDocument(const TDocument &doc)
{
    QString text;
    auto add = [&](const TEntry &entry) {
        const QString line = entry.IsKey && entry.Raw.isEmpty() ? entry.Key + QLatin1Char('=') + entry.Value : entry.Raw;
        text += line;
        // A last line read without a break gets one now. After a final CR only
        // CR LF keeps that CR in the line: a plain LF would join it into the
        // break, and the value would lose it on the next read.
        if (!entry.Break.isEmpty())
            text += entry.Break;
        else
            text += line.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r\n") : doc.LineBreak;
    };
    for (const TEntry &line : doc.Preamble)
        add(line);
    for (const TSection &section : doc.Sections) {
        add(section.Header);
        for (const TEntry &entry : section.Entries)
            add(entry);
    }
    return text;
}

TEntry *FindEntry(TDocument &doc, const QString &section, const QString &key)
{
    for (TSection &s : doc.Sections)
        if (SameName(s.Name, section))
            for (TEntry &e : s.Entries)
                if (e.IsKey && SameName(e.Key, key))
                    return &e;
    return nullptr;
}

void SetValue(TDocument &doc, const QString &section, const QString &key, const QString &value)
{
    if (TEntry *entry = FindEntry(doc, section, key)) {
        if (entry->Value != value) {
            entry->Value = value;
            entry->Raw.clear(); // written anew from key and value
        }
        return;
    }
    TEntry entry{true, key, value, {}, {}};
    for (TSection &s : doc.Sections) {
        if (!SameName(s.Name, section))
            continue;
        // New keys go after the last non-blank line, before the blank lines
        // that separate this section from the next.
        qsizetype at = s.Entries.size();
        while (at > 0 && !s.Entries[at - 1].IsKey && s.Entries[at - 1].Raw.trimmed().isEmpty())
            --at;
        s.Entries.insert(at, entry);
        return;
    }
    const bool needsGap = doc.Sections.isEmpty() ? !doc.Preamble.isEmpty() && !doc.Preamble.last().Raw.trimmed().isEmpty()
                                                 : !doc.Sections.last().Entries.isEmpty()
                                                       && (doc.Sections.last().Entries.last().IsKey
                                                           || !doc.Sections.last().Entries.last().Raw.trimmed().isEmpty());
    if (needsGap) {
        if (doc.Sections.isEmpty())
            doc.Preamble.append(TEntry{});
        else
            doc.Sections.last().Entries.append(TEntry{});
    }
    TEntry header;
    header.Raw = QLatin1Char('[') + section + QLatin1Char(']');
    doc.Sections.append({section, header, {entry}});
}

void Apply(TDocument &doc, const TOp &op)
{
    switch (op.Kind) {
    case TOpKind::Set:
        SetValue(doc, op.Section, op.Key, op.Value);
        break;
    case TOpKind::DeleteKey:
        for (TSection &s : doc.Sections)
            if (SameName(s.Name, op.Section))
                s.Entries.removeIf([&](const TEntry &e) { return e.IsKey && SameName(e.Key, op.Key); });
        break;
    case TOpKind::EraseSection:
        doc.Sections.removeIf([&](const TSection &s) { return SameName(s.Name, op.Section); });
        break;
    }
}

// A flock() on the file's lock file (TZMIniFile::LockFilePath): the file
// itself is replaced by rename on every write, so a lock on it would not be shared.
class TLockFile
{
public:
    explicit TLockFile(const QString &iniFileName, bool create)
    {
        const QByteArray path = ZMPathToBytes(TZMIniFile::LockFilePath(iniFileName));
        FHandle = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (FHandle < 0)
            FHandle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    ~TLockFile()
    {
        if (FHandle >= 0)
            ::close(FHandle); // also releases the lock
    }
    TLockFile(const TLockFile &) = delete;
    TLockFile &operator=(const TLockFile &) = delete;

    bool IsOpen() const { return FHandle >= 0; }
    bool TryLock(int operation) { return ::flock(FHandle, operation | LOCK_NB) == 0; }

private:
    int FHandle = -1;
};

[[noreturn]] void Throw(const char *what, const QString &fileName, int error)
{
    throw EZMIniFileError(QStringLiteral("%1 %2: %3")
                              .arg(QLatin1String(what), ZMPathForDisplay(fileName),
                                   QString::fromLocal8Bit(strerror(error)))
                              .toStdString());
}

// Whether the file exists; a missing file, or a link whose target does not
// exist yet, does not. Anything but a regular file at the path is an error,
// found at once: a folder, a link loop, a pipe (which would block a read).
bool CheckRegularFile(const QString &fileName)
{
    struct stat st{};
    if (::stat(ZMPathToBytes(fileName).constData(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        Throw("Cannot read", fileName, errno);
    }
    if (!S_ISREG(st.st_mode))
        Throw("Not a regular file:", fileName, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return true;
}

// Reads the file; a missing file is an empty document.
TDocument LoadDocument(const QString &fileName)
{
    if (!CheckRegularFile(fileName))
        return {};
    // Non-blocking: a pipe put there after the check must not hang the read.
    const int fd = ::open(ZMPathToBytes(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        Throw("Cannot read", fileName, errno);
    }
    QFile file;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Throw("Not a regular file:", fileName, EINVAL);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Throw("Cannot read", fileName, EIO);
    return ParseDocument(bytes);
}

// The file a write lands in: the final target when the path is a symbolic
// link (even one whose target does not exist yet), so the link stays a link.
QString WriteTarget(const QString &fileName)
{
    int error = 0;
    const QString target = ZMFinalLinkTarget(fileName, &error);
    if (target.isEmpty())
        Throw("Cannot write", fileName, error);
    return target;
}

QString NumberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

const QDateTime &DayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

constexpr qint64 MsPerDay = 86400000;

} // namespace

struct TZMIniFile::TData
{
    QString FileName;
    TDocument Document;
    QList<TOp> Journal;

    void Record(TOp op)
    {
        op.Section = CleanName(op.Section);
        op.Key = CleanName(op.Key);
        op.Value = OneLine(op.Value);
        // A name the format cannot hold would be read back as something else.
        if (op.Kind == TOpKind::Set && (!IsValidSectionName(op.Section) || !IsValidKeyName(op.Key)))
            throw EZMIniFileError(QStringLiteral("Name cannot be stored in %1: [%2] %3")
                                      .arg(ZMPathForDisplay(FileName), op.Section, op.Key)
                                      .toStdString());
        Apply(Document, op);
        Journal.append(op);
    }

    const TEntry *Find(const QString &section, const QString &key) const
    {
        return FindEntry(const_cast<TDocument &>(Document), CleanName(section), CleanName(key));
    }
};

TZMIniFile::TZMIniFile(const QString &fileName) : d(std::make_unique<TData>())
{
    d->FileName = fileName;
    const bool exists = CheckRegularFile(fileName);
    TLockFile lock(fileName, exists);
    if (lock.IsOpen() && !lock.TryLock(LOCK_SH))
        throw EZMIniFileBusy(("Locked by a writer: " + ZMPathForDisplay(fileName)).toStdString());
    d->Document = LoadDocument(fileName);
}

TZMIniFile::~TZMIniFile() = default;

QString TZMIniFile::FileName() const { return d->FileName; }

bool TZMIniFile::SectionExists(const QString &section) const
{
    for (const TSection &s : d->Document.Sections)
        if (SameName(s.Name, CleanName(section)))
            return true;
    return false;
}

bool TZMIniFile::ValueExists(const QString &section, const QString &key) const
{
    return d->Find(section, key) != nullptr;
}

QStringList TZMIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &s : d->Document.Sections)
        if (!names.contains(s.Name, Qt::CaseInsensitive))
            names.append(s.Name);
    return names;
}

QStringList TZMIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const auto &[key, value] : ReadSectionValues(section))
        keys.append(key);
    return keys;
}

QList<QPair<QString, QString>> TZMIniFile::ReadSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    QSet<QString> seen; // folded keys: the first of equal keys counts
    const QString name = CleanName(section);
    for (const TSection &s : d->Document.Sections) {
        if (!SameName(s.Name, name))
            continue;
        for (const TEntry &e : s.Entries) {
            if (!e.IsKey)
                continue;
            const qsizetype before = seen.size();
            seen.insert(e.Key.toCaseFolded());
            if (seen.size() != before)
                values.append({e.Key, ValueOfStored(e.Value)});
        }
    }
    return values;
}

QString TZMIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const TEntry *entry = d->Find(section, key);
    return entry ? ValueOfStored(entry->Value) : defaultValue;
}

qint64 TZMIniFile::ReadInt64(const QString &section, const QString &key, qint64 defaultValue) const
{
    const TEntry *entry = d->Find(section, key);
    if (!entry)
        return defaultValue;
    QString text = entry->Value.trimmed();
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        text.remove(0, 1);
        base = 16;
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
        base = 16;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, base);
    return ok ? value : defaultValue;
}

int TZMIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const qint64 value = ReadInt64(section, key, defaultValue);
    // Colours are stored as the signed decimal of a 32-bit pattern; a hex
    // pattern such as 0xFF000005 means the same 32 bits.
    if (value > std::numeric_limits<qint32>::max() && value <= std::numeric_limits<quint32>::max())
        return static_cast<int>(static_cast<quint32>(value));
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return defaultValue;
    return static_cast<int>(value);
}

bool TZMIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInt64(section, key, defaultValue ? 1 : 0) != 0;
}

double TZMIniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    const TEntry *entry = d->Find(section, key);
    double value = 0;
    return entry && ParseFloat(entry->Value, value) ? value : defaultValue;
}

QDateTime TZMIniFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &defaultValue) const
{
    const TEntry *entry = d->Find(section, key);
    double days = 0;
    if (!entry || !ParseFloat(entry->Value, days))
        return defaultValue;
    const QDateTime moment = DaysToDateTime(days);
    return moment.isValid() ? moment : defaultValue; // out of range, "nan", "inf"
}

void TZMIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    d->Record({TOpKind::Set, section, key, StoredValue(value)});
}

void TZMIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TZMIniFile::WriteInt64(const QString &section, const QString &key, qint64 value)
{
    WriteString(section, key, QString::number(value));
}

void TZMIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TZMIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, NumberText(value));
}

void TZMIniFile::WriteDateTime(const QString &section, const QString &key, const QDateTime &value)
{
    WriteString(section, key, DateTimeText(value));
}

QString TZMIniFile::DateTimeText(const QDateTime &value)
{
    // Fifteen significant digits keep the milliseconds of any date of interest.
    return QString::number(DateTimeToDays(value), 'g', 15);
}

void TZMIniFile::DeleteKey(const QString &section, const QString &key)
{
    d->Record({TOpKind::DeleteKey, section, key, {}});
}

void TZMIniFile::EraseSection(const QString &section)
{
    d->Record({TOpKind::EraseSection, section, {}, {}});
}

bool TZMIniFile::IsValidKeyName(const QString &key)
{
    const QString name = CleanName(key);
    return !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('#'))
           && !name.startsWith(QLatin1Char('[')) && !name.contains(QLatin1Char('='));
}

bool TZMIniFile::IsValidSectionName(const QString &section) { return !CleanName(section).contains(QLatin1Char(']')); }

QString TZMIniFile::LockFilePath(const QString &fileName)
{
    QByteArray target = ZMPathToBytes(WriteTarget(fileName));
    // The folder's real path: a relative name, "..", or a link on the way
    // name the same file the same way.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    if (char *real = ::realpath(folder.constData(), nullptr)) {
        target = QByteArray(real) + '/' + target.mid(slash + 1);
        ::free(real);
    }
    const QString runtime = ZMChannelFolder();
    if (runtime.isEmpty())
        return fileName + QStringLiteral(".lock"); // no private folder of ours: beside the file
    return runtime + QStringLiteral("ini-")
           + QString::fromLatin1(QCryptographicHash::hash(target, QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".lock");
}

TZMIniDamage TZMIniFile::Damage() const { return d->Document.Damage; }

bool TZMIniFile::Modified() const { return !d->Journal.isEmpty(); }

void TZMIniFile::UpdateFile()
{
    if (d->Journal.isEmpty())
        return;
    CheckRegularFile(d->FileName);
    TLockFile lock(d->FileName, true);
    if (!lock.IsOpen())
        Throw("Cannot lock", d->FileName, errno);
    const QDeadlineTimer deadline(WriteLockTimeoutMs);
    while (!lock.TryLock(LOCK_EX)) {
        if (errno != EWOULDBLOCK)
            Throw("Cannot lock", d->FileName, errno);
        if (deadline.hasExpired())
            throw EZMIniFileBusy(("Locked by a writer: " + ZMPathForDisplay(d->FileName)).toStdString());
        QThread::msleep(20);
    }

    // Another process may have written since this object read the file:
    // start from what is on disk and replay only this object's changes.
    TDocument merged = LoadDocument(d->FileName);
    for (const TOp &op : d->Journal)
        Apply(merged, op);

    TZMFileReplacement file(WriteTarget(d->FileName));
    if (!file.Write(EncodeText(FormatDocument(merged), merged.Encoding)) || !file.Commit())
        Throw("Cannot write", d->FileName, file.Error());
    d->Document = std::move(merged);
    d->Journal.clear();
}

double TZMIniFile::DateTimeToDays(const QDateTime &value)
{
    const QDateTime local = value.toLocalTime();
    const qint64 wholeDays = DayZero().date().daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / double(MsPerDay);
    // Before the day zero the fraction still counts forward from midnight.
    return wholeDays >= 0 ? wholeDays + fraction : wholeDays - fraction;
}

QDateTime TZMIniFile::DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * MsPerDay);
    qint64 dayCount = static_cast<qint64>(whole);
    if (ms >= MsPerDay) { // rounding reached the next midnight
        ms -= MsPerDay;
        ++dayCount;
    }
    return QDateTime(DayZero().date().addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool TZMIniFile::ParseFloat(const QString &text, double &value)
{
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double parsed = normal.toDouble(&ok);
    if (ok)
        value = parsed;
    return ok;
}

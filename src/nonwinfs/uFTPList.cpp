#include "nonwinfs/uFTPList.h"

#include "platform/uPathBytes.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The patterns run on text where each undecodable byte is U+FFFD (one code
// unit for one), so that the name is then cut from the original text.
QString Matchable(const QString &text)
{
    QString copy = text;
    for (QChar &c : copy)
        if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    return copy;
}

QList<QByteArray> SplitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

// Link targets that name files, not folders (the link then counts as a file).
bool LinkTargetLooksLikeFile(const QString &lowerTarget)
{
    static const char *const fileMarks[] = {".gz", ".exe", ".txt", ".tar", "copying", "readme",
                                            ".diff", ".log", ".html", ".htm"};
    return std::any_of(std::begin(fileMarks), std::end(fileMarks),
                       [&](const char *mark) { return lowerTarget.contains(QLatin1String(mark)); });
}

// A year-less ls date lies within the last six months before now.
QDateTime LocalDate(int year, int month, int day, int hour, int minute, bool hasYear, const QDateTime &now)
{
    if (!hasYear) {
        year = now.date().year();
        const QDate candidate(year, month, day);
        if (candidate.isValid() && candidate > now.date().addDays(1))
            --year;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

// "12:34" or "2021" after the day of an ls line.
QDateTime LsDate(const QString &monthName, const QString &dayText, const QString &timeOrYear, const QDateTime &now)
{
    const int month = FTPMonthOfName(monthName);
    if (month == 0)
        return {};
    const int day = dayText.toInt();
    if (timeOrYear.contains(u':')) {
        const QStringList hm = timeOrYear.split(u':');
        return LocalDate(0, month, day, hm[0].toInt(), hm[1].toInt(), false, now);
    }
    return LocalDate(timeOrYear.toInt(), month, day, 0, 0, true, now);
}

// One LIST format: a pattern over the decoded line and what makes an entry
// of its captures (false when the captures make no sense, the line is then
// left to the next format).
struct TListFormat
{
    const char *Name;
    QRegularExpression Pattern;
    std::function<bool(const QRegularExpressionMatch &, const QDateTime &now, TFTPListEntry &)> Read;
};

// The fields shared by the ls -l variants.
bool ReadUnix(const QString &perms, const QString &size, const QDateTime &modified, const QString &name,
              TFTPListEntry &entry)
{
    if (!modified.isValid())
        return false;
    entry.Permissions = perms;
    entry.Modified = modified;
    const QChar kind = perms.at(0).toLower();
    entry.IsFolder = kind == u'd';
    entry.Size = entry.IsFolder ? 0 : size.toULongLong();
    entry.IsLink = kind == u'l';
    entry.Name = name;
    return true;
}

const QString UnixPerms = QStringLiteral("([-dlbcpsD][rwxsStTlL-]{9})\\S*");
const QString TimeOrYear = QStringLiteral("(\\d{1,2}:\\d{2}|\\d{4})");

const std::vector<TListFormat> &ListFormats()
{
    static const std::vector<TListFormat> formats = [] {
        std::vector<TListFormat> f;
        // The ls -l variants that differ in their middle: after the perms
        // and the link count come these columns, then the time or year and
        // the name. dayFirst: the day stands before the month.
        auto ls = [&f](const char *name, const char *middle, bool dayFirst) {
            f.push_back({name, QRegularExpression(QStringLiteral("^") + UnixPerms + QString::fromLatin1(middle)
                                                  + TimeOrYear + QStringLiteral(" (.+)$")),
                         [dayFirst](const QRegularExpressionMatch &m, const QDateTime &now, TFTPListEntry &e) {
                             const QString day = m.captured(dayFirst ? 3 : 4);
                             const QString month = m.captured(dayFirst ? 4 : 3);
                             return ReadUnix(m.captured(1), m.captured(2), LsDate(month, day, m.captured(5), now),
                                             m.captured(6), e);
                         }});
        };
        // perms links owner group size month day
        ls("unix", "\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\S+)\\s+(\\d{1,2})\\s+", false);
        // the same in locales that put the day first
        ls("unix-day-month", "\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\d{1,2})\\s+(\\S+)\\s+", true);
        // without the group column
        ls("unix-no-group", "\\s+\\d+\\s+\\S+\\s+(\\d+)\\s+(\\S+)\\s+(\\d{1,2})\\s+", false);
        // ls -l --time-style=long-iso: ... size YYYY-MM-DD HH:MM name
        f.push_back({"unix-iso", QRegularExpression(QStringLiteral("^") + UnixPerms
                                                    + QStringLiteral("\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\d{4})-(\\d{2})-(\\d{2})\\s+(\\d{2}):(\\d{2}) (.+)$")),
                     [](const QRegularExpressionMatch &m, const QDateTime &now, TFTPListEntry &e) {
                         const QDateTime t = LocalDate(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                                                       m.captured(6).toInt(), m.captured(7).toInt(), true, now);
                         return ReadUnix(m.captured(1), m.captured(2), t, m.captured(8), e);
                     }});
        // The pane's own short form: perms, three ignored characters, size,
        // time|year, day, month name (up to five characters), name. Tried
        // after the ls forms: first, it would read an ls line with a numeric
        // owner and group ("1 1000 1000 12 Jan 05 10:30 x") as a year-1000
        // date before a file named "05 10:30 x".
        f.push_back({"short", QRegularExpression(QStringLiteral("^([-dl][rwxsStT-]{9}) +.{3}(\\d+) +")
                                                 + TimeOrYear + QStringLiteral(" +(\\d{1,2}) +(\\S{3,5}) +(.+)$")),
                     [](const QRegularExpressionMatch &m, const QDateTime &now, TFTPListEntry &e) {
                         return ReadUnix(m.captured(1), m.captured(2), LsDate(m.captured(5), m.captured(4), m.captured(3), now),
                                         m.captured(6), e);
                     }});
        // DOS / IIS: MM-DD-YY  HH:MM[AM|PM]  <DIR>|size  name
        f.push_back({"dos", QRegularExpression(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$")),
                     [](const QRegularExpressionMatch &m, const QDateTime &now, TFTPListEntry &e) {
                         int year = m.captured(3).toInt();
                         if (m.captured(3).size() == 2)
                             year += year < 70 ? 2000 : 1900;
                         int hour = m.captured(4).toInt();
                         const QString half = m.captured(6).toUpper();
                         if (half == QLatin1String("PM") && hour < 12)
                             hour += 12;
                         if (half == QLatin1String("AM") && hour == 12)
                             hour = 0;
                         e.Modified = LocalDate(year, m.captured(1).toInt(), m.captured(2).toInt(), hour,
                                                m.captured(5).toInt(), true, now);
                         if (!e.Modified.isValid())
                             return false;
                         e.IsFolder = m.captured(7) == QLatin1String("<DIR>");
                         e.Size = e.IsFolder ? 0 : m.captured(7).toULongLong();
                         e.Name = m.captured(8);
                         return true;
                     }});
        return f;
    }();
    return formats;
}

// Links listed as "name -> target": the name alone, the target apart; a link
// counts as a folder unless its target looks like a file.
void SplitLink(TFTPListEntry &entry)
{
    if (!entry.IsLink)
        return;
    const qsizetype arrow = entry.Name.indexOf(QLatin1String(" -> "));
    if (arrow < 0)
        return;
    const QString target = entry.Name.mid(arrow + 4);
    entry.LinkTarget = ZMPathToBytes(target);
    entry.Name.truncate(arrow);
    entry.IsFolder = !LinkTargetLooksLikeFile(target.toLower());
}

// Adds the entry unless its name cannot be one component.
void Accept(TFTPListing &listing, TFTPListEntry &&entry, const QString &line)
{
    if (IsAcceptableFTPName(ZMPathToBytes(entry.Name)))
        listing.Entries << std::move(entry);
    else
        listing.Refused << line;
}

QDateTime MLSDTime(const QByteArray &value)
{
    // YYYYMMDDHHMMSS[.sss], always UTC
    const QByteArray digits = value.left(14);
    if (digits.size() != 14)
        return {};
    QDateTime t = QDateTime::fromString(QString::fromLatin1(digits), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return {};
    t.setTimeZone(QTimeZone::utc());
    const qsizetype dot = value.indexOf('.');
    if (dot == 14)
        t = t.addMSecs(value.mid(15, 3).leftJustified(3, '0').toInt());
    return t;
}

} // namespace

bool IsAcceptableFTPName(const QByteArray &raw)
{
    if (raw.isEmpty() || raw == "." || raw == "..")
        return false;
    return !raw.contains('/') && !raw.contains('\r') && !raw.contains('\n') && !raw.contains('\0');
}

int FTPMonthOfName(const QString &name)
{
    const QString n = name.toLower().remove(u'.');
    // French first: "juil" and "juin" share their first three letters.
    static const std::array<std::pair<const char16_t *, int>, 13> french{{
        {u"janv", 1}, {u"févr", 2}, {u"fév", 2}, {u"fev", 2}, {u"mars", 3}, {u"avr", 4}, {u"mai", 5},
        {u"juin", 6}, {u"juil", 7}, {u"août", 8}, {u"aoû", 8}, {u"sept", 9}, {u"déc", 12}}};
    for (const auto &[prefix, month] : french)
        if (n.startsWith(QString::fromUtf16(prefix)))
            return month;
    if (n == QLatin1String("jui"))
        return 6;
    static const char *const english[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (n.startsWith(QLatin1String(english[i])) && n.size() <= 9)
            return i + 1;
    return 0;
}

bool ParseMLSDLine(const QByteArray &line, TFTPListEntry &entry)
{
    const qsizetype space = line.indexOf(' ');
    if (space <= 0)
        return false;
    entry = {};
    const QByteArray name = line.mid(space + 1);
    bool typed = false;
    for (const QByteArray &fact : line.left(space).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        const QByteArray lowerValue = value.toLower();
        if (key == "type") {
            typed = true;
            if (lowerValue == "cdir" || lowerValue == "pdir")
                return false;
            if (lowerValue == "dir") {
                entry.IsFolder = true;
            } else if (lowerValue.startsWith("os.unix=slink") || lowerValue.startsWith("os.unix=symlink")) {
                entry.IsLink = true;
                const qsizetype colon = value.indexOf(':');
                if (colon > 0)
                    entry.LinkTarget = value.mid(colon + 1);
            }
        } else if (key == "size" || key == "sizd") {
            entry.Size = value.toULongLong();
        } else if (key == "modify") {
            entry.Modified = MLSDTime(value);
        } else if (key == "perm" && entry.Permissions.isEmpty()) {
            entry.Permissions = QString::fromLatin1(value);
        } else if (key == "unix.mode") {
            entry.Permissions = QString::fromLatin1(value);
        }
    }
    if (!typed)
        return false;
    entry.Name = ZMPathFromBytes(name);
    return true;
}

TFTPListing ParseMLSD(const QByteArray &data)
{
    TFTPListing listing;
    for (const QByteArray &line : SplitLines(data)) {
        TFTPListEntry entry;
        const QString text = ZMPathFromBytes(line);
        if (!ParseMLSDLine(line, entry)) {
            if (!line.contains("type=cdir") && !line.contains("type=pdir") && !line.contains("Type=cdir")
                && !line.contains("Type=pdir"))
                listing.Unread << text;
            continue;
        }
        Accept(listing, std::move(entry), text);
    }
    return listing;
}

TFTPListing ParseLIST(const QByteArray &data, const QDateTime &now)
{
    TFTPListing listing;
    QList<QByteArray> lines = SplitLines(data);
    if (!lines.isEmpty() && lines.first().trimmed().toLower().startsWith("total"))
        lines.removeFirst();
    const auto &formats = ListFormats();
    std::vector<int> counts(formats.size(), 0);
    QList<TFTPListEntry> read;
    QStringList readLines;
    for (const QByteArray &line : std::as_const(lines)) {
        const QString text = ZMPathFromBytes(line);
        const QString matchable = Matchable(text);
        bool done = false;
        for (size_t f = 0; f < formats.size() && !done; ++f) {
            const QRegularExpressionMatch m = formats[f].Pattern.match(matchable);
            TFTPListEntry entry;
            if (!m.hasMatch() || !formats[f].Read(m, now, entry))
                continue;
            // The name is the last capture of every format.
            entry.Name = text.mid(m.capturedStart(m.lastCapturedIndex()), m.capturedLength(m.lastCapturedIndex()));
            entry.Format = int(f);
            SplitLink(entry);
            ++counts[f];
            read << std::move(entry);
            readLines << text;
            done = true;
        }
        if (!done)
            listing.Unread << text;
    }
    // Lines of a minority format are noise (a banner, a stray line) read by
    // a lenient pattern: the format that read the most wins, the first of
    // the table on a tie.
    const int winner = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read[i].Format != winner) {
            listing.Unread << readLines[i];
            continue;
        }
        Accept(listing, std::move(read[i]), readLines[i]);
    }
    return listing;
}

#include "frmDiff/uDiffReports.h"

#include "frmDiff/uDiffText.h"
#include "platform/uPathBytes.h"
#include "platform/uAtomicFile.h"


#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Appended to a last line without line break so that it never matches a
// line that has one; removed again when written.
const QChar NoEolMark(0xFFFF);

QStringList KeyedLines(const TReportText &text)
{
    QStringList lines = text.Lines;
    if (!text.FinalLineBreak && !lines.isEmpty())
        lines.last().append(NoEolMark);
    return lines;
}

void AppendLine(QString &out, QChar sign, QString line)
{
    const bool noEol = line.endsWith(NoEolMark);
    if (noEol)
        line.chop(1);
    out += sign + line + CRLF;
    if (noEol)
        out += QStringLiteral("\\ No newline at end of file") + CRLF;
}

// The length of the valid UTF-8 character that starts at bytes[at], 0 when
// none does (a stray, overlong, surrogate or cut byte); control characters
// (C0, DEL, C1) count as none, for they are escaped too.
int PrintableUtf8Length(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid && code >= 0xA0 ? length : 0;
}

// A name in a report line as GNU diff writes it in a header of a UTF-8
// report, so patch reads back the same bytes: plain when it holds no blank,
// quote, backslash, control character or byte that is not UTF-8, else in
// double quotes with C escapes and every other such byte in octal. A raw line
// break would end the line and start a forged one.
QString QuotedName(const QString &path)
{
    const QByteArray bytes = ZMPathToBytes(path);
    QByteArray out;
    bool quoted = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const uchar c = uchar(bytes[at]);
        const int length = PrintableUtf8Length(bytes, at);
        quoted = quoted || c == ' ' || c == '"' || c == '\\' || length == 0;
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, char(c));
        else if (length > 0)
            out += bytes.mid(at, length);
        else if (c >= '\a' && c <= '\r')
            out += '\\' + QByteArray(1, "abtnvfr"[c - '\a']);
        else
            out += '\\' + QByteArray::number(c, 8).rightJustified(3, '0');
        at += qMax(length, 1);
    }
    return QString::fromUtf8(quoted ? '"' + out + '"' : out);
}

QString HeaderLines(const QString &left, const QString &leftStamp, const QString &right, const QString &rightStamp)
{
    return QStringLiteral("--- ") + QuotedName(left) + QLatin1Char(' ') + leftStamp + CRLF + QStringLiteral("+++ ")
           + QuotedName(right) + QLatin1Char(' ') + rightStamp + CRLF;
}

} // namespace

QString ReportTimeStamp(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("1899-12-30 00:00:00.000 +0000");
    const QDateTime local = time.toLocalTime();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int magnitude = qAbs(offsetMinutes);
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ')
           + QLatin1Char(offsetMinutes < 0 ? '-' : '+')
           + QStringLiteral("%1%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QByteArray BuildTextDiffReport(const TReportText &left, const TReportText &right, bool compared)
{
    QString out = HeaderLines(left.Path, ReportTimeStamp(left.Modified), right.Path, ReportTimeStamp(right.Modified));
    if (!compared)
        return out.toUtf8();
    const QStringList lines1 = KeyedLines(left), lines2 = KeyedLines(right);
    const TTextComparison comparison = CompareTextLines(lines1, lines2, BuildHashList(lines1), BuildHashList(lines2));
    const TCompareList &rows = comparison.Rows;

    // Every maximal run of one change kind is one hunk; consumed1/2 count
    // the lines of each side before the current row.
    int consumed1 = 0, consumed2 = 0;
    std::size_t i = 0;
    while (i < rows.size()) {
        const TChangeKind kind = rows[i].Kind;
        if (kind == ckNone) {
            ++consumed1;
            ++consumed2;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < rows.size() && rows[end].Kind == kind)
            ++end;
        const int count = int(end - i);
        const bool takesLeft = kind != ckAdd, takesRight = kind != ckDelete;
        const int oldStart = takesLeft ? consumed1 + 1 : consumed1;
        const int newStart = takesRight ? consumed2 + 1 : consumed2;
        out += QStringLiteral("@@ -%1,%2 +%3,%4 @@").arg(oldStart).arg(takesLeft ? count : 0).arg(newStart).arg(takesRight ? count : 0)
               + CRLF;
        for (; i < end; ++i) {
            if (takesLeft)
                AppendLine(out, QLatin1Char('-'), lines1.at(consumed1++));
            if (takesRight)
                AppendLine(out, QLatin1Char('+'), lines2.at(consumed2++));
        }
    }
    return out.toUtf8();
}

QByteArray BuildFolderDiffReport(const TDirComparison &comparison, const QDateTime &now)
{
    const QString stamp = ReportTimeStamp(now);
    QString out = HeaderLines(comparison.Root1, stamp, comparison.Root2, stamp) + CRLF;
    for (const auto &pair : comparison.Pairs) {
        const TFolderItem *left = pair->FolderItem1;
        const TFolderItem *right = pair->FolderItem2;
        const QString plural = pair->IsFolder ? QStringLiteral("Folders ") : QStringLiteral("Files ");
        const QString single = pair->IsFolder ? QStringLiteral("Folder ") : QStringLiteral("File ");
        switch (pair->Existence) {
        case esBoth: {
            const QString verdict = pair->ContentError ? QStringLiteral("could not be read ")
                                    : pair->Modified   ? QStringLiteral("are different ")
                                                       : QStringLiteral("are identical ");
            out += plural + verdict + QuotedName(left->AbsolutePath) + QStringLiteral(" and ")
                   + QuotedName(right->AbsolutePath);
            break;
        }
        case esLeft: out += single + QStringLiteral("only in ") + QuotedName(left->AbsolutePath); break;
        case esRight: out += single + QStringLiteral("only in ") + QuotedName(right->AbsolutePath); break;
        case esUnk:
            out += QStringLiteral("Left and/or right unreadable ")
                   + QuotedName(QStringLiteral("./") + (left ? left->RelativePath : right->RelativePath));
            break;
        }
        out += CRLF;
    }
    return out.toUtf8();
}

bool WriteReportFile(const QString &path, const QByteArray &report, QString &error)
{
    return ZMReplaceFile(path, report, &error);
}

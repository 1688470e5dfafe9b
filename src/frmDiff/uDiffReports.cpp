#include "frmDiff/uDiffReports.h"

#include "frmDiff/uDiffText.h"
#include "platform/uPathBytes.h"

#include <QSaveFile>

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

// A name in a report line as GNU diff writes it in a header, so patch reads
// back the same bytes: plain when it holds no blank, quote, backslash, control
// or non-ASCII byte, else in double quotes with C escapes and every other such
// byte in octal. A raw line break would end the line and start a forged one.
QString QuotedName(const QString &path)
{
    const QByteArray bytes = ZMPathToBytes(path);
    const auto needsEscape = [](uchar c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; };
    if (std::none_of(bytes.begin(), bytes.end(), [&](char c) { return c == ' ' || needsEscape(uchar(c)); }))
        return QString::fromLatin1(bytes);
    QByteArray out = "\"";
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, ch);
        else if (c >= '\a' && c <= '\r')
            out += '\\' + QByteArray(1, "abtnvfr"[c - '\a']);
        else if (needsEscape(c))
            out += '\\' + QByteArray::number(c, 8).rightJustified(3, '0');
        else
            out += ch;
    }
    return QString::fromLatin1(out + '"');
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

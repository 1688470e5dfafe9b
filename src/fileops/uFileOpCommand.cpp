/*
 * Turns an operation's work list into a self-checking block of UTF-16 text and back. The writer
 * escapes the paths so that field and line separators can appear only between fields, which lets
 * the reader split first and unescape afterwards. The reader checks the byte-order mark, the final
 * line break, the entry count and each field's range, and hands over a result only when all of
 * them hold.
 */
#include "fileops/uFileOpCommand.h"

#include <QStringList>

namespace {

// The backslash is escaped too, or a name holding a backslash and a p would come back with a bar.
// For example, a|b\c is written as a\pb\\c.
QString Escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '|': out += QLatin1String("\\p"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

// Fails on an unknown escape or a lone backslash at the end; out then holds the part decoded so
// far.
bool Unescape(const QString &text, QString &out)
{
    out.clear();
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i].unicode()) {
        case '\\': out += '\\'; break;
        case 'p': out += '|'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        default: return false;
        }
    }
    return true;
}

// Failed, elevate and retry states all become pending, so the replay takes those entries up again.
TOperationStatus WrittenStatus(TOperationStatus status)
{
    return status == osDone || status == osSkipped || status == osElevateDelSrc ? status : osPending;
}

} // namespace

QByteArray WriteOperationCommand(TOperationKind kind, const QList<TOperationItem> &items)
{
    QString text = QString::number(int(kind)) + QLatin1String("\r\n");
    for (const TOperationItem &item : items)
        text += Escape(item.SrcItem) + '|' + Escape(item.DstItem) + '|' + QString::number(item.Size) + '|'
                + QString::number(int(WrittenStatus(item.OperationStatus))) + QLatin1String("\r\n");
    text += QString::number(items.size()) + QLatin1String("\r\n");
    QByteArray data("\xFF\xFE", 2);
    data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return data;
}

bool ReadOperationCommand(const QByteArray &data, TOperationCommand &command)
{
    if (data.size() < 2 || data.size() % 2 != 0 || !data.startsWith("\xFF\xFE"))
        return false;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2),
                                            (data.size() - 2) / 2);
    if (!text.endsWith(QLatin1String("\r\n")))
        return false; // cut short
    // The text ends with a line break, so the split leaves one empty string at the end, which is
    // dropped. At least three lines must remain: kind, one entry and count, so an empty work list
    // is refused.
    QStringList lines = text.split(QLatin1String("\r\n"));
    lines.removeLast();
    if (lines.size() < 3)
        return false;
    bool ok = false;
    const int kind = lines.first().toInt(&ok);
    if (!ok || kind < 0 || kind > 4)
        return false;
    // The closing count guards against lost lines: with two entries there are 4 lines, and the
    // count must be 4 - 2 = 2.
    const int count = lines.last().toInt(&ok);
    if (!ok || count != lines.size() - 2)
        return false;
    TOperationCommand result;
    result.Kind = TOperationKind(kind);
    for (int i = 1; i <= count; ++i) {
        const QStringList fields = lines[i].split('|');
        if (fields.size() != 4)
            return false;
        TOperationItem item;
        if (!Unescape(fields[0], item.SrcItem) || !Unescape(fields[1], item.DstItem) || item.SrcItem.isEmpty()
            || item.DstItem.isEmpty())
            return false;
        item.Size = fields[2].toLongLong(&ok);
        if (!ok || item.Size == -1 || item.Size < 0)
            return false;
        const int status = fields[3].toInt(&ok);
        if (!ok || status < 0 || status > 6)
            return false;
        item.OperationStatus = TOperationStatus(status);
        // The total covers every entry, including those already done or skipped.
        result.VolTotal += item.Size;
        result.Items.append(item);
    }
    // The caller's command is assigned only here, so a refused block leaves it untouched.
    command = result;
    return true;
}

/*
 * Splits stored command lines into a program and arguments and fills in numbered placeholders.
 * NextArgument takes one argument at a time from a position that SplitArguments keeps;
 * SplitCommandLine first tries unquoted paths with blanks against the disk and otherwise takes the
 * first argument as the program. Placeholders are to be filled in after the split, so that a value
 * with blanks or quotes stays within one argument.
 */
#include "Utils/uCommandLine.h"

#include <QFileInfo>

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

// One argument from position pos; returns false when only blanks remain.
bool NextArgument(const QString &text, qsizetype &pos, QString &argument)
{
    argument.clear();
    const qsizetype length = text.size();
    for (;;) {
        while (pos < length && IsBlank(text.at(pos)))
            ++pos;
        // Skipping a pair may uncover more blanks or pairs, hence the outer loop; a "" b gives
        // just a and b.
        if (pos + 1 < length && text.at(pos) == QLatin1Char('"') && text.at(pos + 1) == QLatin1Char('"'))
            pos += 2;
        else
            break;
    }
    if (pos >= length)
        return false;
    // A quoted run may start inside an argument: x"b c"d gives xb cd. Without a closing quote it
    // runs to the end of the text.
    while (pos < length && !IsBlank(text.at(pos))) {
        if (text.at(pos) == QLatin1Char('"')) {
            ++pos;
            while (pos < length && text.at(pos) != QLatin1Char('"'))
                argument += text.at(pos++);
            if (pos < length)
                ++pos; // closing quote
        } else {
            argument += text.at(pos++);
        }
    }
    return true;
}

bool IsExistingFile(const QString &path)
{
    const QFileInfo info(path);
    // A relative name would depend on the current folder.
    return info.isAbsolute() && info.isFile();
}

} // namespace

QStringList SplitArguments(const QString &text)
{
    QStringList arguments;
    qsizetype pos = 0;
    QString argument;
    while (NextArgument(text, pos, argument))
        arguments.append(argument);
    return arguments;
}

TProgramCommand SplitCommandLine(const QString &commandLine)
{
    const QString line = commandLine.trimmed();
    TProgramCommand result;
    if (line.isEmpty())
        return result;
    if (!line.startsWith(QLatin1Char('"'))) {
        // An unquoted path with blanks: the longest prefix that ends before a
        // blank and names an existing file is the program.
        for (qsizetype blank = line.lastIndexOf(QLatin1Char(' ')); blank > 0;
             blank = line.lastIndexOf(QLatin1Char(' '), blank - 1)) {
            const QString candidate = line.left(blank).trimmed();
            // Tried from the longest: for /opt/my tool/run -x a the first candidate, ending in -x,
            // is no file and the next is the program. One without blanks is left to the plain
            // split below.
            if (candidate.contains(QLatin1Char(' ')) && !candidate.contains(QLatin1Char('"'))
                && IsExistingFile(candidate)) {
                result.Program = candidate;
                result.Arguments = SplitArguments(line.mid(blank));
                return result;
            }
        }
    }
    QStringList parts = SplitArguments(line);
    // A line of nothing but empty quote pairs has no parts.
    if (parts.isEmpty())
        return result;
    result.Program = parts.takeFirst();
    result.Arguments = parts;
    return result;
}

QStringList SubstitutePlaceholders(const QStringList &arguments, const QStringList &values)
{
    QStringList result;
    result.reserve(arguments.size());
    for (const QString &argument : arguments) {
        QString out;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument.at(i);
            if (c == QLatin1Char('%') && i + 1 < argument.size() && argument.at(i + 1) >= QLatin1Char('1')
                && argument.at(i + 1) <= QLatin1Char('9')) {
                const int index = argument.at(i + 1).unicode() - '1';
                // %12 is the first value followed by a 2; value() gives an empty string past the
                // end of the list.
                out += values.value(index);
                ++i;
            } else {
                out += c;
            }
        }
        result.append(out);
    }
    return result;
}

bool HasPlaceholder(const QStringList &arguments, int n)
{
    const QString token = QLatin1Char('%') + QString::number(n);
    for (const QString &argument : arguments)
        if (argument.contains(token))
            return true;
    return false;
}

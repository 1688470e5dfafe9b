#pragma once
// Stored command lines (editors, comparison tool) are kept as the user typed
// them but are only ever run as a program plus an argument list: the line is
// split first, then each argument gets its placeholders filled in on its own.
// Nothing here goes through a shell.
#include <QString>
#include <QStringList>

struct TProgramCommand
{
    QString Program;
    QStringList Arguments;

    bool IsEmpty() const { return Program.isEmpty(); }
    bool operator==(const TProgramCommand &other) const = default;
};

// Splits a command line with the program's own quoting rules: blanks and
// control characters separate; a double quote opens a run up to the next
// double quote (blanks inside belong to the argument, the quotes do not,
// there is no escape); empty quote pairs before an argument are skipped.
// An unquoted program path that contains blanks is recognised when the
// longer candidate names an existing file.
TProgramCommand SplitCommandLine(const QString &commandLine);
// Splits arguments only (no program in front).
QStringList SplitArguments(const QString &text);

// Replaces "%1".."%9" in every argument by values[0..8], in one pass, so a
// value that itself holds "%2" is left as it is. A placeholder without a value
// becomes empty.
QStringList SubstitutePlaceholders(const QStringList &arguments, const QStringList &values);
// True when some argument holds "%n" for n in 1..9.
bool HasPlaceholder(const QStringList &arguments, int n);

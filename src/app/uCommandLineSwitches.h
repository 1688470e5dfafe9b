#pragma once
// Every switch the program takes: the one table that "--help", the man page's
// test and the check of a command line read. "--help" and "--version" are
// answered before anything else starts (no display, no settings, no window),
// and a main-window command line's switch that neither the program nor Qt
// takes is named on standard error; the start goes on without it.
#include <QString>
#include <QStringList>

#include <span>

struct TCommandLineSwitch
{
    const char *Name;        // as typed; compared without case
    const char *ArgumentKey; // language key of the argument's name in the help; nullptr for none
    const char *TextKey;     // language key of what it does
    bool StartsTool;         // the rest of the command line belongs to the tool it starts
    bool Internal;           // started by the program itself, not by a user
};

std::span<const TCommandLineSwitch> CommandLineSwitches();

// What "--help" prints: the usage, each switch with what it does, Qt's options.
QString CommandLineHelp();
// What "--version" prints: "Zelmarosh" and the version.
QString CommandLineVersion();
// The switches of a command line that neither the program nor Qt takes. A
// tool's command line (its switch first) is the tool's own and has none.
QStringList UnknownSwitches(const QStringList &arguments);
// "--help" / "--version" answered on standard output (exit code 0), or -1
// when this start goes on; before that, each unknown switch is named on
// standard error.
int AnswerCommandLineBeforeGui(const QStringList &arguments);

#pragma once
// Every switch the program takes: the one table that "--help", the man page's
// test and the check of a command line read. "--help" and "--version" (and
// their short forms "-h" and "-v") are answered before anything else starts
// (no display, no settings, no window); a main-window command line with a
// switch that neither the program nor Qt takes ends there too: each such
// switch is named on standard error and the exit status is 2.
#include <QString>
#include <QStringList>

#include <span>

struct TCommandLineSwitch
{
    const char *Name;        // as typed; compared without case
    const char *ShortName;   // the same switch in one letter ("-h"); nullptr for none
    const char *ArgumentKey; // language key of the argument's name in the help; nullptr for none
    const char *TextKey;     // language key of what it does
    bool StartsTool;         // the rest of the command line belongs to the tool it starts
    bool Internal;           // started by the program itself, not by a user
    int PathArguments = 0;   // how many of the arguments after it name files or folders
};

std::span<const TCommandLineSwitch> CommandLineSwitches();

// What "--help" prints: the usage, each switch with what it does, Qt's options.
QString CommandLineHelp();
// What "--version" prints: "Zelmarosh" and the version.
QString CommandLineVersion();
// The switches of a command line that neither the program nor Qt takes. A
// tool's command line (its switch first) is the tool's own and has none.
QStringList UnknownSwitches(const QStringList &arguments);
// The command line without Qt's options and their values (as Qt leaves it).
QStringList ProgramArguments(const QStringList &arguments);
// The first argument of the command line that is not one of Qt's options
// (nor its value), empty when there is none.
QString FirstProgramArgument(const QStringList &arguments);
// The command line with every file or folder it names (after "-ZMLeft",
// "-ZMRight", and the viewer's, comparison's, hash's and duplicate finder's
// own) made absolute against the folder it was started in: the tools and the
// panes take them later, from other folders (the viewer's metadata reader, the
// folder of the file walked by Next). Paths already absolute, empty ones and
// locations with a scheme (ftp://host/dir) stay as given.
QStringList AbsoluteCommandLine(const QStringList &arguments, const QString &startFolder);
// The exit status of a command line that names a switch the program does not take.
constexpr int UnknownSwitchExitCode = 2;
// Whether this start has a display to show its windows on, as far as can be
// told before Qt opens it: false when the window system plug-in Qt will take
// is X's (asked for, or the default one) and neither the environment
// (DISPLAY, WAYLAND_DISPLAY) nor "-display" names a display. Any other
// plug-in ("offscreen", "wayland", ...) is left for Qt to judge.
bool DisplayNamed(const QStringList &arguments);
// Answers a command line that starts nothing: each unknown switch named on
// standard error (UnknownSwitchExitCode), else "--help" / "--version" on
// standard output (0). -1 when this start goes on.
int AnswerCommandLineBeforeGui(const QStringList &arguments);

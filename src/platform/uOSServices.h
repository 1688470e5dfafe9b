#pragma once
// What the rest of the program asks of the operating system about itself and
// about processes: the system kind, the WOW64 switches (which have nothing to
// do on Linux), the user's identifier, keeping the system awake, and the
// image path, owner and ending of a process.
#include <QString>
#include <QStringList>

class QObject;

#include <cstdint>
#include <functional>
#include <sys/types.h>

// The system as one ordered number; callers compare ranges (above 7: NT
// family; 14 and above: Vista or later; below 22: before Windows 10).
enum TOSVersionKind : std::uint8_t {
    osvUnknown, osvWin31, osvWin95OSR1, osvWin95OSR2, osvWin98OSR1, osvWin98OSR2, osvWinMe, osvWin9x,
    osvWinNT35, osvWinNT4, osvWin2000, osvWinXP, osvWinServer2003, osvWinServer2003R2, osvWinVista,
    osvWinServer2008, osvWinServer2008R2, osvWinSeven, osvWinServer2012, osvWin8, osvWinServer2012R2,
    osvWin81, osvWin10, osvWin11, osvWinNT
};

// Start-up values, fixed before any thread exists.
extern TOSVersionKind CurrentOSVersionKind;
extern bool IsWindowsNT;
extern bool RunningUnderWow64;
extern bool ExplorerShowsCompressedColor;

// Linux offers every facility the newest kind stands for, so it classifies as
// the newest kind; stores it in CurrentOSVersionKind.
TOSVersionKind GetOSVersionKind();
// The display name of a kind ("?" for an unknown one).
QString OSVersionKindName(TOSVersionKind kind);
// The running system's name for display ("Debian GNU/Linux 12 (bookworm)"),
// from os-release; "Linux" when that cannot be read.
QString GetOSVersionName();

// A 32-bit process on a 64-bit system does not exist here: no redirection.
bool IsRunningUnderWow64();
quintptr DisableWow64Redirection();
void RevertWow64Redirection(quintptr cookie);

// The user's identifier in security-identifier form: the Unix-user mapping
// "S-1-22-1-<uid>".
QString GetCurrentUserSid();

// Keeps the display and the system awake (freedesktop screen saver and
// logind inhibitors); repeated calls hold the same inhibitors. True when one
// was taken.
bool PreventSystemSleep();
void AllowSystemSleep();

// Starts a program detached from us (its own session, stdin from /dev/null),
// giving it the arguments as the bytes of our paths: a file name that is not
// UTF-8 reaches it unchanged. It starts in workingFolder when one is given
// (its bytes, too). extraEnvironment ("NAME=value" each) is added to ours,
// replacing a variable of the same name. False with errno in *error when it
// cannot start.
bool StartDetachedProcess(const QString &program, const QStringList &arguments, int *error = nullptr,
                          const QString &workingFolder = QString(), const QStringList &extraEnvironment = {});

// Starts a program as StartDetachedProcess does and watches its first
// moments: when it ends within graceMs with an exit code other than 0 (or is
// killed by a signal, then exitCode is -1), onEarlyFailure is called on this
// thread's event loop, unless context is gone by then. A program still
// running after graceMs is left alone.
bool StartWatchedProcess(const QString &program, const QStringList &arguments, int graceMs, QObject *context,
                         std::function<void(int exitCode, int signal)> onEarlyFailure, int *error = nullptr,
                         const QString &workingFolder = QString());

// Full path of a process's executable; empty when the process does not exist
// or is not ours to inspect. Raises std::system_error on other failures.
QString GetProcessImagePath(pid_t pid);
// Owner of a process as "host\user"; empty on any failure.
QString GetProcessUserName(pid_t pid);
// Kills a process (SIGKILL through a pidfd); false when it cannot be reached
// (gone, or not ours). Raises std::system_error when signalling fails.
bool TerminateProcessById(pid_t pid);

// The processors this process may run on (its affinity mask), at least 1.
int UsableProcessorCount();
// The machine's total physical memory in bytes (sysinfo); 0 when unknown.
quint64 TotalPhysicalMemory();

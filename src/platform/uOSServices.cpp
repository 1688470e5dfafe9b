/*
 * Answers what the program asks of Linux about itself and other processes, and starts programs
 * that outlive it. The version and redirection calls return fixed answers; process queries read
 * /proc, and the kill goes through a pidfd. Keeping the system awake rests on one shared state
 * object that PreventSystemSleep fills and AllowSystemSleep empties. Both ways of starting a
 * program meet in SpawnDetached, which forks twice and learns over a pipe whether exec worked. A
 * watched start keeps a second pipe open, and the caller's event loop reads it later to report an
 * early end.
 */
#include "platform/uOSServices.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <system_error>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <vector>

TOSVersionKind CurrentOSVersionKind = osvWin11;
bool IsWindowsNT = true;
bool RunningUnderWow64 = false;
// Files the file system compresses are shown in their own colour.
bool ExplorerShowsCompressedColor = true;

namespace {

// Held while the system is kept awake.
struct TSleepInhibitor
{
    // True while at least one of the two inhibitors below is held; PreventSystemSleep returns at
    // once on it.
    bool Active = false;
    uint ScreenSaverCookie = 0;
    // Kept apart from the cookie, so that no cookie value has to stand for "none".
    bool HasScreenSaverCookie = false;
    QDBusUnixFileDescriptor LogindLock; // released by closing it
};

// Built on first use and alive until the program ends. The fields have no lock of their own.
TSleepInhibitor &SleepInhibitor()
{
    static TSleepInhibitor inhibitor;
    return inhibitor;
}

// Bounds how long an Inhibit or UnInhibit call may hold up the calling thread when a service does
// not answer.
constexpr int DBusTimeoutMs = 2000;

} // namespace

TOSVersionKind GetOSVersionKind()
{
    CurrentOSVersionKind = osvWin11;
    return CurrentOSVersionKind;
}

QString OSVersionKindName(TOSVersionKind kind)
{
    // Indexed by the enum's value, so the order must match TOSVersionKind entry for entry:
    // osvWinVista is 14 and names[14] is "Windows Vista". A new kind needs its name at the same
    // place, and osvWinNT must stay last, because the range check below relies on it.
    static const char *const names[] = {
        "?", "Windows 3.1", "Windows 95 OSR 1", "Windows 95 OSR 2", "Windows 98 OSR 1", "Windows 98 OSR 2",
        "Windows Me", "Windows 9x", "Windows NT 3.5", "Windows NT 4", "Windows 2000", "Windows XP",
        "Windows Server 2003", "Windows Server 2003 R2", "Windows Vista", "Windows Server 2008",
        "Windows Server 2008 R2", "Windows Seven", "Windows Server 2012", "Windows 8", "Windows Server 2012 R2",
        "Windows 8.1", "Windows 10", "Windows 11", "Windows NT"};
    return kind <= osvWinNT ? QString::fromLatin1(names[kind]) : QStringLiteral("?");
}

QString GetOSVersionName()
{
    const QString name = QSysInfo::prettyProductName(); // reads os-release
    return name.isEmpty() || name.startsWith(QLatin1String("Unknown")) ? QStringLiteral("Linux") : name;
}

bool IsRunningUnderWow64() { return false; }

quintptr DisableWow64Redirection() { return 0; }

// Takes the 0 that DisableWow64Redirection returns and ignores it; there is nothing to restore.
void RevertWow64Redirection(quintptr) {}

QString GetCurrentUserSid() { return QStringLiteral("S-1-22-1-%1").arg(::getuid()); }

bool PreventSystemSleep()
{
    TSleepInhibitor &inhibitor = SleepInhibitor();
    // Calls are not counted: however often this ran, a single AllowSystemSleep releases
    // everything.
    if (inhibitor.Active)
        return true;
    const QString app = QStringLiteral("Zelmarosh");
    const QString reason = ZMText("ZMKeepAwakeReason");

    QDBusConnection session = QDBusConnection::sessionBus();
    // The two services are asked independently, since a desktop may offer only one of them; a
    // missing bus or a refused call just leaves that half unset.
    if (session.isConnected()) {
        QDBusInterface screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), session);
        screenSaver.setTimeout(DBusTimeoutMs);
        const QDBusReply<uint> cookie = screenSaver.call(QStringLiteral("Inhibit"), app, reason);
        if (cookie.isValid()) {
            inhibitor.ScreenSaverCookie = cookie.value();
            inhibitor.HasScreenSaverCookie = true;
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), system);
        logind.setTimeout(DBusTimeoutMs);
        const QDBusReply<QDBusUnixFileDescriptor> lock =
            logind.call(QStringLiteral("Inhibit"), QStringLiteral("idle:sleep"), app, reason, QStringLiteral("block"));
        // The stored copy keeps the descriptor open after the reply is destroyed, and logind holds
        // the lock for as long as it is open.
        if (lock.isValid())
            inhibitor.LogindLock = lock.value();
    }
    // If both attempts failed this stays false, so the next call tries again.
    inhibitor.Active = inhibitor.HasScreenSaverCookie || inhibitor.LogindLock.isValid();
    return inhibitor.Active;
}

void AllowSystemSleep()
{
    TSleepInhibitor &inhibitor = SleepInhibitor();
    // Without a cookie there is nothing to hand back to the screen saver service, and only the
    // reset below takes place.
    if (inhibitor.HasScreenSaverCookie) {
        QDBusInterface screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        screenSaver.setTimeout(DBusTimeoutMs);
        screenSaver.call(QStringLiteral("UnInhibit"), inhibitor.ScreenSaverCookie);
    }
    inhibitor = TSleepInhibitor(); // closes the logind lock
}

QString GetProcessImagePath(pid_t pid)
{
    if (pid <= 0)
        return {};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(link.constData(), target.data(), target.size());
    if (size < 0) {
        // These errors mean the process is gone, has no executable to show (a kernel thread) or
        // belongs to someone else; they give an empty path, while others are raised.
        if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == ESRCH)
            return {};
        throw std::system_error(errno, std::generic_category(), "readlink " + link.toStdString());
    }
    // readlink writes no terminating zero and returns the length, so the buffer is cut to it
    // before the bytes are decoded.
    target.truncate(size);
    return ZMPathFromBytes(target);
}

QString GetProcessUserName(pid_t pid)
{
    struct stat info;
    // The kernel gives /proc/<pid> to the user the process runs as, so a stat of the folder yields
    // the uid without parsing a status file.
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    if (pid <= 0 || ::stat(folder.constData(), &info) != 0)
        return {};
    struct passwd entry;
    struct passwd *found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    // getpwuid_r returns 0 with found left null when the uid has no entry, so both are checked.
    // The name points into buffer, which must live until it is converted.
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QSysInfo::machineHostName() + QLatin1Char('\\') + QString::fromLocal8Bit(found->pw_name);
}

bool TerminateProcessById(pid_t pid)
{
    if (pid <= 0)
        return false;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return false;
    // A pidfd names this very process, even if the id is reused meanwhile.
    const int rc = static_cast<int>(::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0));
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(handle);
    if (rc == 0)
        return true;
    if (error == EPERM || error == ESRCH)
        return false;
    throw std::system_error(error, std::generic_category(), "pidfd_send_signal");
}

namespace {

// Starts the program as a grandchild in its own session, so it outlives us
// and is never ours to reap. With graceMs > 0 the middle process stays for
// that long and, when the program ends meanwhile, writes its wait status
// into *statusFd's pipe; *middlePid is then the process to reap once that
// pipe is closed. False with errno in *error when the program cannot start.
bool SpawnDetached(const QString &program, const QStringList &arguments, int *error, const QString &workingFolder,
                   int graceMs = 0, int *statusFd = nullptr, pid_t *middlePid = nullptr,
                   const QStringList &extraEnvironment = {})
{
    const QByteArray folder = ZMPathToBytes(workingFolder);
    // Everything is made before fork: between fork and exec only calls that
    // are safe in a copy of a threaded process are made.
    std::vector<QByteArray> bytes{ZMPathToBytes(program)};
    for (const QString &argument : arguments)
        bytes.push_back(ZMPathToBytes(argument));
    // The pointers are collected only once bytes is complete, and they lead into its arrays, so
    // bytes must not change from here until exec.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // Our environment with the extra variables in place of those of their names.
    std::vector<QByteArray> environment;
    std::vector<char *> envp;
    // With no extras envp stays empty, and the grandchild then uses execv, which passes our
    // environment on as it is.
    if (!extraEnvironment.isEmpty()) {
        std::vector<QByteArray> extras;
        for (const QString &entry : extraEnvironment)
            extras.push_back(entry.toLocal8Bit());
        // Tells whether one of the extras sets the same variable. For "PATH=/usr/bin" the name
        // length is 4: the extra "PATH=/opt" has "=" at index 4 and the same first four
        // characters, so the old entry is dropped; "PATHS=x" has "S" there and does not match.
        const auto replaced = [&extras](const char *entry) {
            const char *equals = std::strchr(entry, '=');
            const size_t nameLength = equals ? size_t(equals - entry) : std::strlen(entry);
            return std::any_of(extras.begin(), extras.end(), [&](const QByteArray &extra) {
                return extra.size() > qsizetype(nameLength) && extra.at(qsizetype(nameLength)) == '='
                       && std::strncmp(extra.constData(), entry, nameLength) == 0;
            });
        };
        for (char **entry = environ; entry && *entry; ++entry)
            if (!replaced(*entry))
                environment.emplace_back(*entry);
        environment.insert(environment.end(), extras.begin(), extras.end());
        for (QByteArray &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (program.isEmpty())
        return fail(ENOENT);
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) and the read sees the end.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(errno);
    int status[2] = {-1, -1};
    // When watching, statusFd and middlePid must not be null: they are written without a check
    // once the program has started.
    const bool watch = graceMs > 0;
    if (watch && ::pipe2(status, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(code);
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int code = errno;
        // Without watching, the status ends are still -1 and are skipped.
        for (int fd : {report[0], report[1], status[0], status[1]})
            if (fd >= 0)
                ::close(fd);
        return fail(code);
    }
    if (middle == 0) {
        ::close(report[0]);
        if (watch)
            ::close(status[0]);
        ::setsid();
        // The middle process now leads a new session. The grandchild belongs to it without leading
        // it, and once the middle process ends it is handed to init or a subreaper, which reaps
        // it.
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            // If descriptor 0 was closed, open returns 0 and /dev/null already is stdin; closing
            // it then would undo that.
            if (null > 0) {
                ::dup2(null, 0);
                ::close(null);
            }
            if (folder.isEmpty() || ::chdir(folder.constData()) == 0)
                envp.empty() ? ::execv(argv[0], argv.data()) : ::execve(argv[0], argv.data(), envp.data());
            // Reached only when chdir or exec failed, since a successful exec does not return. The
            // code goes to the first process, which hands it to the caller.
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        if (child < 0) {
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        ::close(report[1]);
        // The write end of the report pipe is closed first: held through the grace time, it would
        // keep the caller's read from seeing the end, and the start would block that long.
        if (watch) {
            constexpr long StepMs = 20;
            // Polls before each sleep: with graceMs 50 it looks at 0, 20 and 40 ms and gives up
            // after about 60 ms.
            for (long waited = 0; waited < graceMs; waited += StepMs) {
                int childStatus = 0;
                if (::waitpid(child, &childStatus, WNOHANG) == child) {
                    (void)!::write(status[1], &childStatus, sizeof childStatus);
                    break;
                }
                const timespec step{0, StepMs * 1000000L};
                ::nanosleep(&step, nullptr);
            }
        }
        ::_exit(0);
    }
    ::close(report[1]);
    // Our copy of the write end has to go, or the pipe would never report its end when the middle
    // process exits.
    if (watch)
        ::close(status[1]);
    int code = 0;
    ssize_t n;
    while ((n = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int means that the start failed and holds the errno; the end of the pipe (n is 0)
    // means that exec succeeded.
    const bool started = n != sizeof code;
    // Here the middle process ends by itself within moments and is reaped on the spot; otherwise
    // the caller takes over both the descriptor and the duty to reap.
    if (!watch || !started) {
        if (watch)
            ::close(status[0]);
        int middleStatus = 0;
        while (::waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
        }
    } else {
        *statusFd = status[0];
        *middlePid = middle;
    }
    return started ? true : fail(code);
}

} // namespace

bool StartDetachedProcess(const QString &program, const QStringList &arguments, int *error,
                          const QString &workingFolder, const QStringList &extraEnvironment)
{
    return SpawnDetached(program, arguments, error, workingFolder, 0, nullptr, nullptr, extraEnvironment);
}

bool StartWatchedProcess(const QString &program, const QStringList &arguments, int graceMs, QObject *context,
                         std::function<void(int exitCode, int signal)> onEarlyFailure, int *error,
                         const QString &workingFolder)
{
    int statusFd = -1;
    pid_t middle = 0;
    // At least 1 ms, because 0 would turn watching off in SpawnDetached and leave statusFd at -1.
    if (!SpawnDetached(program, arguments, error, workingFolder, std::max(graceMs, 1), &statusFd, &middle))
        return false;
    // The answer comes when the middle process writes a status or ends.
    auto *notifier = new QSocketNotifier(statusFd, QSocketNotifier::Read);
    QPointer<QObject> receiver(context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, statusFd, middle, receiver, onEarlyFailure = std::move(onEarlyFailure)] {
                         // Disabled before the descriptor is closed, so that the notifier never
                         // watches a closed or reused number.
                         notifier->setEnabled(false);
                         int childStatus = 0;
                         ssize_t n;
                         while ((n = ::read(statusFd, &childStatus, sizeof childStatus)) < 0 && errno == EINTR) {
                         }
                         ::close(statusFd);
                         int middleStatus = 0;
                         // Hardly waits: the middle process exits right after writing the status
                         // or when its grace time is over.
                         while (::waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
                         }
                         // Deleted later, because this runs inside the notifier's own signal.
                         notifier->deleteLater();
                         if (n != sizeof childStatus || !receiver || !onEarlyFailure)
                             return; // still running after the grace time
                         if (WIFEXITED(childStatus) && WEXITSTATUS(childStatus) != 0)
                             onEarlyFailure(WEXITSTATUS(childStatus), 0);
                         else if (WIFSIGNALED(childStatus))
                             onEarlyFailure(-1, WTERMSIG(childStatus));
                     });
    return true;
}

int UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails for instance when the machine has more processors than cpu_set_t can hold; the count
    // of online processors then stands in.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
    return std::max(1, CPU_COUNT(&set));
}

quint64 TotalPhysicalMemory()
{
    struct sysinfo info{};
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes and is widened before multiplying: 4194304 units of
    // 4096 bytes give 17179869184.
    return quint64(info.totalram) * info.mem_unit;
}

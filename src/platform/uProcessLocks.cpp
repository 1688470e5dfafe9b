/*
 * Finds the processes that hold a given file by walking /proc, and ends a process by request first
 * and by force later. The search compares device and inode numbers, not names, against each
 * process's open descriptors and then its memory maps, and describes each match from its /proc
 * entries. The ending part sends SIGTERM through a pidfd, waits on the event loop, sends SIGKILL
 * if the grace time runs out, and emits one outcome before deleting itself.
 */
#include "platform/uProcessLocks.h"

#include "platform/uPathBytes.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>
#include <poll.h>

namespace {

// An entry that cannot be opened, such as that of a process that has just ended, reads as empty,
// so callers must cope with empty text.
QByteArray ProcFile(int pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False also when the descriptor folder cannot be opened, for instance for want of rights.
bool FdsHold(int pid, dev_t dev, ino_t ino)
{
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *dir = opendir(fdDir.constData());
    if (!dir)
        return false;
    bool found = false;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st{};
        // stat follows the descriptor's link to the open file itself, so a file renamed since it
        // was opened still matches.
        if (stat((fdDir + "/" + e->d_name).constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Catches files that are mapped, such as loaded libraries, whose descriptor may be closed already.
// The device is written in hexadecimal padded to two digits, the inode in decimal: device 8:1
// becomes "08:01", 259:2 becomes "103:02".
bool MapsHold(int pid, dev_t dev, ino_t ino)
{
    // Lines: address perms offset major:minor inode path
    const QByteArray wantDev = QByteArray::number(major(dev), 16).rightJustified(2, '0') + ':'
                               + QByteArray::number(minor(dev), 16).rightJustified(2, '0');
    const QByteArray wantIno = QByteArray::number(quint64(ino));
    for (const QByteArray &line : ProcFile(pid, "maps").split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[4] == wantIno && f[3] == wantDev)
            return true;
    }
    return false;
}

// A unit of the system's service manager is a service; a process with a
// controlling terminal is a console program.
int ApplicationTypeOf(int pid)
{
    for (const QByteArray &line : ProcFile(pid, "cgroup").split('\n'))
        if (line.contains("/system.slice/") && line.trimmed().endsWith(".service"))
            return ptService;
    // /proc/<pid>/stat: "pid (comm) state ppid pgrp session tty_nr ..."; comm may hold spaces.
    const QByteArray stat = ProcFile(pid, "stat");
    // The last ")" ends comm even when the name holds brackets itself. From "42 (a b) S 1 42 42
    // 34816" the fields start at "S", so index 4 is the terminal, 34816, and the process counts as
    // console.
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
    if (fields.size() > 4 && fields[4].toLongLong() != 0)
        return ptConsole;
    return ptUnknown;
}

TZMProcessHolding Describe(int pid)
{
    TZMProcessHolding p;
    p.ProcessId = pid;
    p.ProcessName = QString::fromLocal8Bit(ProcFile(pid, "comm").trimmed());
    char exe[4096];
    const QByteArray exeLink = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink adds no terminating zero, so the length it returns bounds the path.
    const ssize_t n = readlink(exeLink.constData(), exe, sizeof exe - 1);
    if (n > 0)
        p.ProcessPath = ZMPathFromBytes(QByteArray(exe, int(n)));
    p.ApplicationType = ApplicationTypeOf(pid);
    for (const QByteArray &line : ProcFile(pid, "status").split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // The first number of the line is the real user id.
        const uid_t uid = uid_t(line.mid(4).simplified().split(' ').value(0).toUInt());
        passwd pw{}, *result = nullptr;
        char buf[1024];
        // An unknown user gives 0 with a null result, so both are checked before falling back to
        // the number.
        if (getpwuid_r(uid, &pw, buf, sizeof buf, &result) == 0 && result)
            p.ProcessUser = QString::fromLocal8Bit(pw.pw_name);
        else
            p.ProcessUser = QString::number(uid);
    }
    return p;
}

} // namespace

// Links in the path are followed. The list is empty both when nothing holds the file and when the
// path or /proc cannot be read; the calling process is left out.
QList<TZMProcessHolding> ProcessesHoldingFile(const QString &path)
{
    QList<TZMProcessHolding> result;
    struct stat target{};
    if (stat(ZMPathToBytes(path).constData(), &target) != 0)
        return result;
    DIR *proc = opendir("/proc");
    if (!proc)
        return result;
    const int self = getpid();
    while (dirent *e = readdir(proc)) {
        bool isNumber = false;
        const int pid = QByteArray(e->d_name).toInt(&isNumber);
        if (!isNumber || pid == self)
            continue;
        if (FdsHold(pid, target.st_dev, target.st_ino) || MapsHold(pid, target.st_dev, target.st_ino))
            result.append(Describe(pid));
    }
    closedir(proc);
    return result;
}

TZMProcessEnder::TZMProcessEnder(int processId, QObject *parent) : QObject(parent), FProcessId(processId) {}

TZMProcessEnder::~TZMProcessEnder()
{
    if (FPidFd >= 0)
        ::close(FPidFd);
}

// The object deletes itself after Finished, so the caller should connect before returning to the
// event loop and not keep the pointer past that signal.
TZMProcessEnder *TZMProcessEnder::Start(int processId, QObject *parent, int graceMs)
{
    auto *ender = new TZMProcessEnder(processId, parent);
    ender->Begin(graceMs);
    return ender;
}

// A zero timeout makes this a check that does not block.
bool TZMProcessEnder::HasEnded() const
{
    pollfd p{FPidFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void TZMProcessEnder::Begin(int graceMs)
{
    // The pidfd stays bound to this one process, so the later SIGKILL cannot hit another that has
    // been given the same number.
    FPidFd = FProcessId > 0 ? int(syscall(SYS_pidfd_open, FProcessId, 0)) : -1;
    if (FPidFd < 0 || syscall(SYS_pidfd_send_signal, FPidFd, SIGTERM, nullptr, 0) != 0) {
        const int code = FProcessId > 0 ? errno : ESRCH;
        // Reported once the caller had a chance to connect.
        QTimer::singleShot(0, this, [this, code] { Report(NotSignalled, code); });
        return;
    }
    // The pidfd reads as ready once the process has ended.
    auto *ended = new QSocketNotifier(FPidFd, QSocketNotifier::Read, this);
    connect(ended, &QSocketNotifier::activated, this, [this, ended] {
        // The pidfd stays readable, so the notifier would fire again before the deferred deletion.
        ended->setEnabled(false);
        Report(FKillSent ? Killed : Ended);
    });
    QTimer::singleShot(graceMs, this, [this] {
        // The process may have ended with the notifier still waiting its turn; that notifier then
        // reports Ended.
        if (FReported || HasEnded())
            return;
        FKillSent = true;
        // ESRCH means the process ended just before the signal, which is left to the notifier to
        // report.
        if (syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
            Report(NotSignalled, errno);
            return;
        }
        QTimer::singleShot(DefaultGraceMs, this, [this] {
            if (!HasEnded())
                Report(StillRunning);
        });
    });
}

// Notifier and timers can both arrive here; the first outcome wins. Deletion is deferred because
// the call may come from the object's own child notifier.
void TZMProcessEnder::Report(TOutcome outcome, int error)
{
    if (FReported)
        return;
    FReported = true;
    emit Finished(outcome, error);
    deleteLater();
}

#include "platform/uProcessLocks.h"

#include "platform/uPathBytes.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

namespace {

QByteArray ProcFile(int pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        if (stat((fdDir + "/" + e->d_name).constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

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

TZMProcessHolding Describe(int pid)
{
    TZMProcessHolding p;
    p.ProcessId = pid;
    p.ProcessName = QString::fromLocal8Bit(ProcFile(pid, "comm").trimmed());
    char exe[4096];
    const QByteArray exeLink = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = readlink(exeLink.constData(), exe, sizeof exe - 1);
    if (n > 0)
        p.ProcessPath = ZMPathFromBytes(QByteArray(exe, int(n)));
    for (const QByteArray &line : ProcFile(pid, "status").split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const uid_t uid = uid_t(line.mid(4).simplified().split(' ').value(0).toUInt());
        passwd pw{}, *result = nullptr;
        char buf[1024];
        if (getpwuid_r(uid, &pw, buf, sizeof buf, &result) == 0 && result)
            p.ProcessUser = QString::fromLocal8Bit(pw.pw_name);
        else
            p.ProcessUser = QString::number(uid);
    }
    return p;
}

} // namespace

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

bool TerminateProcess(int processId, int *error)
{
    const int fd = int(syscall(SYS_pidfd_open, processId, 0));
    int code = 0;
    if (fd < 0)
        code = errno;
    else if (syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0)
        code = errno;
    if (fd >= 0)
        close(fd);
    if (error)
        *error = code;
    return code == 0;
}

/*
 * Gives the building blocks for talking to a long-running helper process: owned descriptors,
 * pipes, a process start that wires them in, timed reads and writes, and a file lock. The reads
 * and writes share one pattern: wait with poll for what is left of the deadline, do one system
 * call, and go round again on EINTR or EAGAIN. The caller keeps ownership of the descriptors it
 * passes in as plain numbers.
 */
#include "platform/uHelperPipes.h"

#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"

#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

TZMFd &TZMFd::operator=(TZMFd &&other) noexcept
{
    // Release empties the source before Reset closes what this object held, so the descriptor
    // never has two owners.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int TZMFd::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

void TZMFd::Reset(int fd)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
}

bool ZMMakePipe(TZMFd &readEnd, TZMFd &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

bool ZMStartPipedProcess(QProcess &process, const QString &program, const QStringList &arguments, int childInput,
                         int childOutput, int niceness)
{
    // Qt makes no pipes of its own; the child puts ours in place of the
    // standard channels it inherited. Only async-signal-safe calls in there.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The numbers are captured by value and used in the child before exec. dup2 leaves
    // close-on-exec off on its copies, so the standard channels survive the exec while pipe ends
    // from ZMMakePipe close.
    process.setChildProcessModifier([childInput, childOutput, niceness] {
        if (niceness > 0)
            ::setpriority(PRIO_PROCESS, 0, niceness);
        ::dup2(childInput, STDIN_FILENO);
        ::dup2(childOutput, STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ZMDieWithParent();
    });
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

namespace {

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the
// program: the signal is held back for this thread and a pending one taken.
class TNoSigPipe
{
public:
    TNoSigPipe()
    {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the guard belongs to someone else; remembering it keeps the
        // destructor from swallowing it.
        FWasPending = sigismember(&pending, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    }
    ~TNoSigPipe()
    {
        if (!FWasPending) {
            const timespec none{0, 0};
            // Our own signal must be taken before the old mask returns, or it would be delivered
            // at that moment. The zero timeout makes this a check without waiting.
            while (sigtimedwait(&FPipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }

private:
    sigset_t FPipe, FOld;
    bool FWasPending = false;
};

// Waits for the descriptor before the deadline; false on time-out or error.
bool WaitFor(int fd, short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        // A deadline that never expires reports -1, which poll also takes as no limit. The time
        // left is worked out anew on each round, so interruptions do not extend the wait.
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        // A closed or failed other end also counts as ready; the read or write that follows finds
        // out which it is.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool ZMWriteAllBefore(int fd, const QByteArray &data, QDeadlineTimer deadline)
{
    TNoSigPipe guard;
    qsizetype done = 0;
    while (done < data.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        // A pipe may take only part of the data, so the next round goes on from done.
        if (n > 0)
            done += n;
    }
    return true;
}

qint64 ZMReadSomeBefore(int fd, QByteArray &buffer, qint64 maxBytes, QDeadlineTimer deadline)
{
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline))
            return -1;
        const qsizetype old = buffer.size();
        // The buffer grows by the maximum and is cut back to what came: 10 bytes held, 100 allowed
        // and 30 read gives 110, then 40. A failed read restores the old length.
        buffer.resize(old + qsizetype(maxBytes));
        const ssize_t n = ::read(fd, buffer.data() + old, size_t(maxBytes));
        buffer.resize(old + qMax<qsizetype>(n, 0));
        if (n >= 0)
            return n;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

bool ZMProcessExists(qint64 pid)
{
    // Signal 0 delivers nothing and only checks the target. EPERM means the process exists but may
    // not be signalled by us. Ids of 0 and below are excluded because kill takes them as process
    // groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void ZMKeepAcrossExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
}

bool ZMAdoptInheritedFd(int fd)
{
    if (fd <= STDERR_FILENO)
        return false;
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool TZMFileLock::Lock(const QString &path, QDeadlineTimer deadline)
{
    Unlock();
    TZMFd fd(::open(ZMPathToBytes(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid())
        return false;
    // flock has no time limit of its own, so the lock is tried without blocking every 2 ms. Even
    // an expired deadline gets one try.
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    // The descriptor is stored only once the lock is held, which is what IsLocked relies on; on an
    // early return the local one closes itself.
    FFd = std::move(fd);
    return true;
}

void TZMFileLock::Unlock()
{
    // The lock belongs to the open file description, so unlocking explicitly frees it even if a
    // forked child still holds a copy of the descriptor.
    if (FFd.IsValid())
        ::flock(FFd.Get(), LOCK_UN);
    FFd.Reset();
}

#pragma once
// A helper program that keeps running and answers over a pair of pipes (the
// stay-open metadata reader): pipes made close-on-exec, the helper started
// with them as its standard input and output and ending with us, reads and
// writes bounded in time, and a lock file by which processes sharing one
// helper take turns.
//
// Threads: any. The helper is tied to the thread that started it: it is
// killed when that thread ends (the kernel's parent-death signal), so start
// it from a thread that lives as long as it is used (the UI thread).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

class QProcess;

// A file descriptor closed with its owner.
class TZMFd
{
public:
    TZMFd() = default;
    explicit TZMFd(int fd) : FFd(fd) {}
    TZMFd(TZMFd &&other) noexcept : FFd(other.Release()) {}
    TZMFd &operator=(TZMFd &&other) noexcept;
    TZMFd(const TZMFd &) = delete;
    TZMFd &operator=(const TZMFd &) = delete;
    ~TZMFd() { Reset(); }

    int Get() const { return FFd; }
    bool IsValid() const { return FFd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int FFd = -1;
};

// A new pipe, both ends close-on-exec.
bool ZMMakePipe(TZMFd &readEnd, TZMFd &writeEnd);

// Starts the program with its standard input reading childInput, its
// standard output writing childOutput and its standard error on /dev/null;
// the program is killed when the starting thread ends. A niceness above 0
// runs it at that lower priority. False when it did not start.
bool ZMStartPipedProcess(QProcess &process, const QString &program, const QStringList &arguments, int childInput,
                         int childOutput, int niceness = 0);

// Writes all of data before the deadline. False on time-out, a pipe whose
// reader is gone (no SIGPIPE is raised), or another error.
bool ZMWriteAllBefore(int fd, const QByteArray &data, QDeadlineTimer deadline);

// Waits before the deadline for bytes and appends what is there (at most
// maxBytes) to buffer. The count appended; 0 at end of file; -1 on time-out
// or error.
qint64 ZMReadSomeBefore(int fd, QByteArray &buffer, qint64 maxBytes, QDeadlineTimer deadline);

// Whether a process of that id exists (as any process, not only our child).
bool ZMProcessExists(qint64 pid);

// Lets the given descriptors of this process pass to a program it starts:
// for a QProcess child modifier (runs in the child between fork and exec).
void ZMKeepAcrossExec(int fd);

// Takes a descriptor this process inherited from the program that started
// it: false when it is not open (or is a standard channel); otherwise it is
// made close-on-exec, so it goes no further.
bool ZMAdoptInheritedFd(int fd);

// An exclusive lock on a file (created 0600 when missing, never through a
// link), held until the object ends.
class TZMFileLock
{
public:
    TZMFileLock() = default;
    TZMFileLock(const TZMFileLock &) = delete;
    TZMFileLock &operator=(const TZMFileLock &) = delete;
    ~TZMFileLock() { Unlock(); }

    // Takes the lock, waiting before the deadline while another process holds it.
    bool Lock(const QString &path, QDeadlineTimer deadline);
    void Unlock();
    bool IsLocked() const { return FFd.IsValid(); }

private:
    TZMFd FFd;
};

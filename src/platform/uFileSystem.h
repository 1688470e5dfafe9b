#pragma once
// The file-system calls of the operation engine, one thin wrapper each, with a
// table of injected failures so tests can make any call fail (ENOSPC, EIO,
// EACCES, EXDEV, EBUSY...) the way a real disk or a real permission would: CI
// runs as root, so file modes cannot produce those errors. A slow-down per data
// call lets a long copy be watched and photographed.
//
// Every call returns -1 (or false) and sets errno on failure, like the system
// call it wraps. Paths go through ZMPathToBytes.
#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace ZMFs {

enum class TFsOp {
    Open,      // open/openat of a file to read or to create
    Read,
    Write,
    Allocate,  // posix_fallocate
    CopyRange, // copy_file_range
    Clone,     // FICLONE reflink
    Rename,
    Unlink,
    RemoveDir,
    MakeDir,
    SymLink,
    SetMeta,   // owner, mode, times, extended attributes
    Trash,     // moving an item into the Trash
    Count
};

// One injected failure: the call of kind Op fails with Errno once SkipCalls
// calls of that kind have passed, Times times (-1: from then on, always).
// With PathPart set only calls whose path contains it are counted.
struct TFsFault
{
    TFsOp Op = TFsOp::Write;
    int Errno = 0;
    int SkipCalls = 0;
    int Times = 1;
    QString PathPart;
};

void SetFaults(const QList<TFsFault> &faults);
void ClearFaults();
// Number of calls of a kind made since the last SetFaults/ClearFaults.
int CallCount(TFsOp op);
// Micro-seconds of sleep before every data call (read, write, copy range).
void SetSlowDown(int microSeconds);

// Returns -1 with errno set when an injected fault applies to this call.
// Called by each wrapper below; public for the Trash call made elsewhere.
bool InjectedFailure(TFsOp op, const QString &path = {});

struct TEntry
{
    bool Exists = false;
    struct stat St{};
    bool IsDir() const { return Exists && S_ISDIR(St.st_mode); }
    bool IsLink() const { return Exists && S_ISLNK(St.st_mode); }
    bool IsFile() const { return Exists && S_ISREG(St.st_mode); }
};
// lstat: never follows a final link.
TEntry Entry(const QString &path);

int OpenRead(const QString &path);                  // O_RDONLY | O_NOFOLLOW
// A new file that must not exist (O_EXCL), mode 0600 until the copy is done.
int CreateExclusive(const QString &path);
// False when the kernel reports a late write error at close (errno set).
bool Close(int fd);
ssize_t Read(int fd, void *buffer, size_t size);
// Writes all of size bytes unless a call fails; a write of 0 bytes is EIO.
bool WriteAll(int fd, const void *buffer, size_t size);
bool Truncate(int fd, qint64 size);
bool Sync(int fd);
// Whole-file reflink; false (errno) when the file system does not offer one.
bool Clone(int fdIn, int fdOut, const QString &path);
// copy_file_range from the current offsets; the count copied, 0 at the end.
ssize_t CopyRange(int fdIn, int fdOut, size_t size, const QString &path);

// renameat2 with RENAME_NOREPLACE, or plain rename (replacing a file).
bool Rename(const QString &from, const QString &to, bool noReplace);
bool Unlink(const QString &path);
bool RemoveDir(const QString &path);
// Removes a file of our own (a temporary copy) without fault injection.
void RemoveQuietly(const QString &path);
bool MakeDir(const QString &path, mode_t mode);
bool SymLink(const QByteArray &target, const QString &linkPath);
QByteArray ReadLink(const QString &path);

// Owner, mode, times (nanoseconds) and extended attributes of the source,
// as cp -a keeps them: the owner only where we may set it, the set-id bits
// only when the owner could be kept.
bool CopyMetaToFd(const struct stat &source, int sourceFd, int targetFd, const QString &path);
// The same for an entry by path without following links (folders, links).
bool CopyMetaToPath(const QString &sourcePath, const struct stat &source, const QString &targetPath);

// Whether we may write the entry (a link is never read-only).
bool IsWritable(const QString &path);
// Creates the folder and its missing parents (mode 0777 less the umask).
bool MakePath(const QString &path);

// Raw names of a folder's entries except "." and ".."; false when unreadable.
bool ListNames(const QString &folder, QList<QByteArray> &names);

// The system's text for an errno value.
QString ErrorText(int code);

} // namespace ZMFs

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

#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>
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
    StatVfs,   // statvfs of a volume (free space, readiness)
    Count
};

// One injected failure: the call of kind Op fails with Errno once SkipCalls
// calls of that kind have passed, Times times (-1: from then on, always).
// With PathPart set only calls whose path contains it are counted. HangMs
// makes the call block that long first, as a dead network mount does; with
// Errno 0 it then goes on normally. Action runs at that moment too, on the
// calling thread: another program changing a file at the worst time (a
// source that grows between its copy and its removal).
struct TFsFault
{
    TFsOp Op = TFsOp::Write;
    int Errno = 0;
    int SkipCalls = 0;
    int Times = 1;
    QString PathPart;
    int HangMs = 0;
    std::function<void()> Action;
};

void SetFaults(const QList<TFsFault> &faults);
void ClearFaults();
// Number of calls of a kind made since the last SetFaults/ClearFaults. Calls
// are counted only once one of them was called: a process that never arms a
// fault (the program itself) pays no shared counter per call.
int CallCount(TFsOp op);
// Micro-seconds of sleep before every data call (read, write, copy range).
void SetSlowDown(int microSeconds);
// StatVfs reports at most this many bytes free, as a nearly full disk would
// (-1, also after SetFaults and ClearFaults: the volume's own figures).
void SetAvailableSpaceLimit(qint64 bytes);

// Returns -1 with errno set when an injected fault applies to this call.
// Called by each wrapper below; public for the Trash call made elsewhere.
bool InjectedFailure(TFsOp op, const QString &path = {});
// The same for the path folder + name, joined only while a fault is armed.
bool InjectedFailure(TFsOp op, const QString &folder, const QString &name);

struct TEntry
{
    bool Exists = false;
    struct stat St{};
    bool IsDir() const { return Exists && S_ISDIR(St.st_mode); }
    bool IsLink() const { return Exists && S_ISLNK(St.st_mode); }
    bool IsFile() const { return Exists && S_ISREG(St.st_mode); }
};
// statvfs of a path (links followed).
bool StatVfs(const QString &path, struct statvfs &out);

// lstat: never follows a final link.
TEntry Entry(const QString &path);

int OpenRead(const QString &path);                  // O_RDONLY | O_NOFOLLOW
// Opens a file expected to be a regular file for reading, with st its fstat:
// one look at the entry instead of a stat before the open. Never follows a
// link, and never waits on a FIFO that took the file's place meanwhile;
// -1 with errno set when the entry is something else now (EINVAL) or is gone.
int OpenRegularFile(const QString &path, struct stat &st);
// A new file that must not exist (O_EXCL), mode 0600 until the copy is done.
int CreateExclusive(const QString &path);
// A new file without a name (O_TMPFILE) in the folder that would hold path:
// it vanishes with its last descriptor until LinkUnnamed names it. Its mode
// is mode less the umask, or as a default ACL of the folder makes it; no
// other process can open the file meanwhile, so it may be made with the
// mode it is to keep. -1 with errno set; EOPNOTSUPP, EISDIR or EINVAL where
// the file system (or the kernel) has no such files.
// With at, the folder and name path resolves to are kept there for
// PlaceUnnamed, the folder held open as long as at lives.
struct TPathAt;
int CreateUnnamed(const QString &path, mode_t mode = 0600, TPathAt *at = nullptr);
// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which other threads would see meanwhile); 0777 when it
// cannot be read, so that no permission bit is taken to survive creation.
mode_t CreationMask();
// Whether a file made in folder gets its permissions from a default ACL of
// the folder rather than from its mode less the umask; true also when that
// cannot be told.
bool HandsDownAcl(const QString &folder);
// Gives a file made by CreateUnnamed (or TZMAtomicFile) the name path, which
// must not exist (EEXIST otherwise).
bool LinkUnnamed(int fd, const QString &path);
// LinkUnnamed for a whole file that takes its final name at once: it puts the
// file in place, so it is counted and failed as a rename of path. at: what
// CreateUnnamed kept for the same path, so it is not resolved again.
bool PlaceUnnamed(int fd, const QString &path, const TPathAt *at = nullptr);
// False when the kernel reports a late write error at close (errno set).
bool Close(int fd);
ssize_t Read(int fd, void *buffer, size_t size);
// Writes all of size bytes unless a call fails; a write of 0 bytes is EIO.
bool WriteAll(int fd, const void *buffer, size_t size);
bool Truncate(int fd, qint64 size);
bool Sync(int fd);
// Starts writing a range of the file to the disk and returns without waiting
// for it, so that a later fsync finds less left to wait for. Only advice:
// where the file system cannot, nothing happens.
void StartWriteBack(int fd, qint64 offset, qint64 length);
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
// only when the owner could be kept. ownedAlready: the caller knows the
// target has the source's owner and group, so none is set. modeAlready: the
// caller knows the target was made with the source's mode, which is then
// set only when copying an attribute (an ACL) may have changed it.
bool CopyMetaToFd(const struct stat &source, int sourceFd, int targetFd, const QString &path,
                  bool ownedAlready = false, bool modeAlready = false);
// The same for an entry by path without following links (folders, links).
bool CopyMetaToPath(const QString &sourcePath, const struct stat &source, const QString &targetPath);

// Whether we may write the entry (a link is never read-only). known: the
// entry's lstat when the caller has just read it.
bool IsWritable(const QString &path, const struct stat *known = nullptr);
// Creates the folder and its missing parents (mode 0777 less the umask).
bool MakePath(const QString &path);

// Raw names of a folder's entries except "." and ".."; false when unreadable.
// With types, the kind of each name as the folder tells it (S_IFREG,
// S_IFDIR...), or 0 where the file system does not say. With entries, each
// name's lstat, read through the folder opened for the listing (Exists false
// for a name gone meanwhile): a walk that needs them finds no folder again.
bool ListNames(const QString &folder, QList<QByteArray> &names, QList<mode_t> *types = nullptr,
               QList<TEntry> *entries = nullptr);

// A folder's listing for a walk that lists many: the names in one block, one
// after another, each ended by a NUL (no allocation per name), and each
// name's lstat read through the folder opened for the listing, as ListNames
// gives them.
struct TFolderListing
{
    QByteArray Names;
    QList<qsizetype> Ends; // where each name ends in Names (at its NUL)
    QList<TEntry> Entries;
    qsizetype Count() const { return Ends.size(); }
    QByteArrayView Name(qsizetype i) const
    {
        const qsizetype from = i == 0 ? 0 : Ends[i - 1] + 1;
        return QByteArrayView(Names).sliced(from, Ends[i] - from);
    }
};
bool ListFolder(const QString &folder, TFolderListing &listing);

// The system's text for an errno value.
QString ErrorText(int code);

// Whether the entry is a folder: below held folders (see TFolderWalk) never
// through a link, elsewhere as the path leads.
bool IsFolder(const QString &path);

// Whether folder is ancestor or lies below it, told by device and inode of
// each folder up from folder to "/", so links and other names of the same
// folder count as well; false when either cannot be opened.
bool IsFolderWithin(const QString &folder, const QString &ancestor);

// Removes an entry and, for a folder, everything below it, walking each
// folder by its descriptor: a link is removed as a link and never entered,
// a folder swapped for a link while the walk runs is not followed, other
// file systems mounted below are not entered, and depth has no path-length
// limit. False with errno set when something remained (ECANCELED when
// keepGoing said stop).
bool RemoveTreeAt(int dirFd, const QByteArray &name, const std::function<bool()> &keepGoing = {});

// --- Walking below held folders ----------------------------------------------
// An operation names a few folders the user chose (the parents of its items,
// its destination): each is opened once by its path and held. Every folder
// below one of them is opened relative to its parent's descriptor without
// following a link, so a folder swapped for a link while the operation runs
// makes the call fail instead of leading it outside the tree, and each call
// passes the system one name only, so paths longer than PATH_MAX work.
//
// While a TWalkScope is installed on a thread, the path calls above resolve
// their paths this way on that thread; a path below no held folder goes to
// the system as it is. One thread only: the job's.
class TFolderWalk
{
public:
    TFolderWalk();
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk &) = delete;
    TFolderWalk &operator=(const TFolderWalk &) = delete;

    // Opens and holds a folder the user chose; links in its path are
    // followed as the user's path follows them. A folder that does not exist
    // yet is opened when it is first needed.
    void AddAnchor(const QString &folder);
    // For a process with more rights than the user it acts for: the held
    // folders' own paths follow a link only when root or that user owns it,
    // as nobody else can have put it there. Set before AddAnchor.
    void TrustLinksOnlyOf(uid_t user);
    // Whether path lies below a held folder and is not one itself.
    bool IsBelowAnchor(const QString &path) const;

    struct TImpl;
    std::unique_ptr<TImpl> D;
};

class TWalkScope
{
public:
    explicit TWalkScope(TFolderWalk &walk);
    ~TWalkScope();
    TWalkScope(const TWalkScope &) = delete;
    TWalkScope &operator=(const TWalkScope &) = delete;

private:
    TFolderWalk *FPrevious;
};

// A folder descriptor held by a walk's tables and by the paths resolved
// through them, closed with its last holder. Its count is a plain number,
// not an atomic one: a walk, its tables and its paths live on the one thread
// the walk is installed on (TWalkScope).
class THeldFd
{
public:
    THeldFd() = default;
    // Holds fd from now on.
    static THeldFd Take(int fd);
    THeldFd(const THeldFd &other) : FBox(other.FBox)
    {
        if (FBox)
            ++FBox->Holders;
    }
    THeldFd(THeldFd &&other) noexcept : FBox(std::exchange(other.FBox, nullptr)) {}
    THeldFd &operator=(THeldFd other) noexcept
    {
        std::swap(FBox, other.FBox);
        return *this;
    }
    ~THeldFd() { reset(); }
    void reset();
    explicit operator bool() const { return FBox != nullptr; }
    int operator*() const { return FBox->Fd; }

private:
    struct TBox
    {
        int Fd;
        int Holders;
    };
    TBox *FBox = nullptr;
};

// A path resolved for a *at() call: the descriptor of its folder (AT_FDCWD
// with the whole path as Name when it lies below no held folder) and the
// final name. Holds the folder open as long as it lives.
struct TPathAt
{
    TPathAt() = default;
    TPathAt(const TPathAt &) = delete; // Name may point into ShortName
    TPathAt &operator=(const TPathAt &) = delete;
    int Dir = -100; // AT_FDCWD
    QByteArray Name;
    bool Walked = false;
    THeldFd Hold;
    // A short ASCII name of a walked path, NUL-terminated: Name points here
    // instead of holding a copy of its own.
    char ShortName[256];
};
// False with errno set when a folder on the way is missing or is a link.
bool ResolveAt(const QString &path, TPathAt &at);

// For the callers that report an error number through an optional pointer:
// stores code there when asked for it and answers false.
inline bool FailWith(int *error, int code)
{
    if (error)
        *error = code;
    return false;
}

} // namespace ZMFs

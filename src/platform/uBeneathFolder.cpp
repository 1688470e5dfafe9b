#include "platform/uBeneathFolder.h"

#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "platform/uTemporaryName.h"

#include <QByteArrayList>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct TDirFd
{
    int Fd = -1;
    explicit TDirFd(int fd) : Fd(fd) {}
    ~TDirFd()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TDirFd(const TDirFd &) = delete;
    TDirFd &operator=(const TDirFd &) = delete;
};

// One folder component below an open folder, never through a link. glibc has
// no openat2 wrapper; kernels before 5.6 answer ENOSYS and get O_NOFOLLOW,
// which refuses a link as the (single) component just as well.
int OpenFolderStep(int dirFd, const QByteArray &name)
{
    static std::atomic<bool> noOpenat2{false};
    if (!noOpenat2) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const long fd = syscall(SYS_openat2, dirFd, name.constData(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS)
            return int(fd);
        noOpenat2 = true;
    }
    return openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QByteArrayList Components(const QString &relative) { return ZMPathToBytes(relative).split('/'); }

// "a/b/" of "a/b/c"; empty for a name at the top.
QString FolderPart(const QString &relative) { return relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1); }

// Where the file system has no second names: a new file temp in parent
// with the content and permission bits of the file behind the descriptor
// path (a /proc/self/fd entry), removed again unless whole.
bool CopyContentAt(const QByteArray &sourcePath, int parent, const QByteArray &temp)
{
    TDirFd source(open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.Fd < 0)
        return false;
    TDirFd copy(openat(parent, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.Fd < 0)
        return false;
    struct stat st{};
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ZMFs::Read(source.Fd, buffer, sizeof buffer)) > 0)
        if (!ZMFs::WriteAll(copy.Fd, buffer, size_t(got)))
            break;
    const bool whole = got == 0 && fstat(source.Fd, &st) == 0 && fchmod(copy.Fd, st.st_mode & 0777) == 0;
    if (!whole) {
        const int code = errno;
        unlinkat(parent, temp.constData(), 0);
        errno = code;
    }
    return whole;
}

} // namespace

TZMBeneathFolder::~TZMBeneathFolder() { CloseAll(); }

void TZMBeneathFolder::CloseAll()
{
    for (const int fd : FChain)
        close(fd);
    FChain.clear();
    FChainNames.clear();
    if (FDeepFd >= 0)
        close(FDeepFd);
    FDeepFd = -1;
    FCachedFd = -1;
    FCachedParent.clear();
    if (FRoot >= 0)
        close(FRoot);
    FRoot = -1;
}

bool TZMBeneathFolder::Open(const QString &folder, int *error)
{
    CloseAll();
    FFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    FRoot = open(ZMPathToBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return FRoot >= 0 || ZMFs::FailWith(error, errno);
}

namespace {

// A part of a relative path that names something: not empty, "." or "..".
bool IsNamePart(const char16_t *part, qsizetype length)
{
    return length > 0 && !(length <= 2 && part[0] == u'.' && (length == 1 || part[1] == u'.'));
}

} // namespace

bool TZMBeneathFolder::IsSafeRelativePath(const QString &relative)
{
    // One pass over the units: every part between slashes must name
    // something, and no NUL anywhere. A leading slash makes an empty first
    // part. Letters and digits lie above '/', and are passed at once.
    const qsizetype size = relative.size();
    const auto *units = reinterpret_cast<const char16_t *>(relative.constData());
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit > u'/')
            continue;
        if (unit == 0)
            return false;
        if (unit == u'/') {
            if (!IsNamePart(units + start, i - start))
                return false;
            start = i + 1;
        }
    }
    return IsNamePart(units + start, size - start);
}

int TZMBeneathFolder::ParentFd(const QString &relative, QByteArray &name, bool create, int *error) const
{
    if (FRoot < 0 || !IsSafeRelativePath(relative)) {
        ZMFs::FailWith(error, EINVAL);
        return -1;
    }
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    name = ZMPathToBytes(slash < 0 ? relative : relative.mid(slash + 1));
    if (slash < 0)
        return FRoot;
    // Entries come folder by folder: the last folder stays open. A folder
    // opened beneath the root stays that folder whatever is renamed later.
    const QStringView parent = QStringView(relative).left(slash + 1);
    if (FCachedFd >= 0 && parent == FCachedParent)
        return FCachedFd;
    FCachedFd = -1;
    FCachedParent.clear();
    const QByteArrayList parts = Components(relative.left(slash));
    int fd = -1;
    if (parts.size() <= KMaxChain) {
        fd = WalkChain(parts, create, error);
    } else {
        // Deeper than the chain keeps: walked from the top, the
        // folders on the way closed behind.
        fd = fcntl(FRoot, F_DUPFD_CLOEXEC, 0);
        QString walked = FFolder;
        for (const QByteArray &part : std::as_const(parts)) {
            TDirFd current(fd);
            walked += ZMPathFromBytes(part) + QLatin1Char('/');
            if (create) {
                if (ZMFs::InjectedFailure(ZMFs::TFsOp::MakeDir, walked)) {
                    ZMFs::FailWith(error, errno);
                    return -1;
                }
                if (mkdirat(current.Fd, part.constData(), 0777) != 0 && errno != EEXIST) {
                    ZMFs::FailWith(error, errno);
                    return -1;
                }
            }
            fd = OpenFolderStep(current.Fd, part);
            if (fd < 0) {
                ZMFs::FailWith(error, errno);
                return -1;
            }
        }
        if (FDeepFd >= 0)
            close(FDeepFd);
        FDeepFd = fd;
    }
    if (fd < 0)
        return -1;
    FCachedFd = fd;
    FCachedParent = parent.toString();
    return fd;
}

int TZMBeneathFolder::WalkChain(const QByteArrayList &parts, bool create, int *error) const
{
    // The folders the chain shares with this path stay; the others close.
    qsizetype shared = 0;
    while (shared < parts.size() && shared < FChainNames.size() && parts[shared] == FChainNames[shared])
        ++shared;
    while (FChain.size() > size_t(shared)) {
        close(FChain.back());
        FChain.pop_back();
        FChainNames.removeLast();
    }
    // The path the fault layer knows each folder made by: only a walk that
    // makes folders spells it.
    QString walked;
    if (create) {
        walked = FFolder;
        for (qsizetype i = 0; i < shared; ++i)
            walked += ZMPathFromBytes(parts[i]) + QLatin1Char('/');
    }
    for (qsizetype i = shared; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        const int at = FChain.empty() ? FRoot : FChain.back();
        if (create) {
            walked += ZMPathFromBytes(part) + QLatin1Char('/');
            if (ZMFs::InjectedFailure(ZMFs::TFsOp::MakeDir, walked)) {
                ZMFs::FailWith(error, errno);
                return -1;
            }
            if (mkdirat(at, part.constData(), 0777) != 0 && errno != EEXIST) {
                ZMFs::FailWith(error, errno);
                return -1;
            }
        }
        const int next = OpenFolderStep(at, part);
        if (next < 0) {
            ZMFs::FailWith(error, errno);
            return -1;
        }
        FChain.push_back(next);
        FChainNames.append(part);
    }
    return FChain.back();
}

TZMBeneathFolder::TKind TZMBeneathFolder::KindOf(const QString &relative) const
{
    QByteArray name;
    const int parent = ParentFd(relative, name, false, nullptr);
    struct stat st{};
    if (parent < 0 || fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TKind::None;
    if (S_ISREG(st.st_mode))
        return TKind::File;
    if (S_ISDIR(st.st_mode))
        return TKind::Folder;
    return S_ISLNK(st.st_mode) ? TKind::Link : TKind::Other;
}

bool TZMBeneathFolder::MakeFolders(const QString &relative, int *error)
{
    QByteArray name;
    const int parent = ParentFd(relative, name, true, error);
    if (parent < 0)
        return false;
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::MakeDir, FFolder, relative))
        return ZMFs::FailWith(error, errno);
    if (mkdirat(parent, name.constData(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return ZMFs::FailWith(error, errno);
    // Something is there: it must be a real folder, not a link to one.
    TDirFd folder(OpenFolderStep(parent, name));
    return folder.Fd >= 0 || ZMFs::FailWith(error, errno);
}

int TZMBeneathFolder::CreateExclusive(int parent, const QByteArray &name, const QString &relative, int *error)
{
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::Open, FFolder, relative)) {
        ZMFs::FailWith(error, errno);
        return -1;
    }
    const int fd = openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        ZMFs::FailWith(error, errno);
    return fd;
}

int TZMBeneathFolder::CreateTemporary(const QString &relative, QString &tempRelative, int *error, bool plainName)
{
    QByteArray name;
    const int parent = ParentFd(relative, name, true, error);
    if (parent < 0)
        return -1;
    const QString tempName = TemporarySiblingName(plainName ? QStringLiteral("extract") : ZMPathFromBytes(name));
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    tempRelative = relative.left(slash + 1) + tempName;
    return CreateExclusive(parent, ZMPathToBytes(tempName), relative, error);
}

int TZMBeneathFolder::CreateNewFile(const QString &relative, int *error)
{
    QByteArray name;
    const int parent = ParentFd(relative, name, true, error);
    return parent < 0 ? -1 : CreateExclusive(parent, name, relative, error);
}

int TZMBeneathFolder::OpenRegularFile(const QString &relative, qint64 *size, int *error) const
{
    QByteArray name;
    const int parent = ParentFd(relative, name, false, error);
    if (parent < 0)
        return -1;
    const int fd = openat(parent, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ZMFs::FailWith(error, errno);
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        ZMFs::FailWith(error, EINVAL);
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

bool TZMBeneathFolder::Commit(const QString &tempRelative, const QString &relative, int *error)
{
    // The temporary was made beside the target: one folder for both.
    const QString folder = FolderPart(relative);
    if (FolderPart(tempRelative) != folder)
        return ZMFs::FailWith(error, EINVAL);
    QByteArray name;
    const int parent = ParentFd(relative, name, false, error);
    if (parent < 0)
        return false;
    const QByteArray tempName = ZMPathToBytes(tempRelative.mid(folder.size()));
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::Rename, FFolder, relative))
        return ZMFs::FailWith(error, errno);
    return renameat(parent, tempName.constData(), parent, name.constData()) == 0 || ZMFs::FailWith(error, errno);
}

void TZMBeneathFolder::Discard(const QString &tempRelative)
{
    QByteArray name;
    const int parent = ParentFd(tempRelative, name, false, nullptr);
    if (parent >= 0)
        unlinkat(parent, name.constData(), 0);
}

bool TZMBeneathFolder::CreateBeside(const QString &relative, int *error,
                                    const std::function<bool(int parent, const QByteArray &temp)> &makeAt)
{
    QByteArray name;
    const int parent = ParentFd(relative, name, true, error);
    if (parent < 0)
        return false;
    const QByteArray temp = ZMPathToBytes(TemporarySiblingName(ZMPathFromBytes(name)));
    if (!makeAt(parent, temp))
        return ZMFs::FailWith(error, errno);
    if (renameat(parent, temp.constData(), parent, name.constData()) == 0) {
        // A rename onto another name of the same node does nothing and leaves
        // both names (a second name that names itself): the temporary goes.
        struct stat left{};
        if (fstatat(parent, temp.constData(), &left, AT_SYMLINK_NOFOLLOW) == 0)
            unlinkat(parent, temp.constData(), 0);
        return true;
    }
    const int code = errno;
    unlinkat(parent, temp.constData(), 0);
    return ZMFs::FailWith(error, code);
}

bool TZMBeneathFolder::MakeLink(const QByteArray &target, const QString &relative, int *error)
{
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::SymLink, FFolder, relative))
        return ZMFs::FailWith(error, errno);
    return CreateBeside(relative, error, [&target](int parent, const QByteArray &temp) {
        return symlinkat(target.constData(), parent, temp.constData()) == 0;
    });
}

bool TZMBeneathFolder::MakeFifo(const QString &relative, mode_t mode, int *error)
{
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::Open, FFolder, relative))
        return ZMFs::FailWith(error, errno);
    return CreateBeside(relative, error, [mode](int parent, const QByteArray &temp) {
        return mkfifoat(parent, temp.constData(), mode & 0777) == 0;
    });
}

int TZMBeneathFolder::OpenNodePath(const QString &relative, mode_t &type, int *error) const
{
    QByteArray name;
    const int parent = ParentFd(relative, name, false, error);
    if (parent < 0)
        return -1;
    const int fd = openat(parent, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) {
        ZMFs::FailWith(error, errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    type = st.st_mode & S_IFMT;
    return fd;
}

bool TZMBeneathFolder::MakeHardLink(const QString &targetRelative, const QString &relative, int *error)
{
    // The target is opened beneath the destination as a path only, without
    // following a link: a second name of a link is one of the link itself,
    // and a FIFO is never opened for reading. The new name is made from that
    // descriptor, so it names that very node.
    mode_t type = 0;
    TDirFd target(OpenNodePath(targetRelative, type, error));
    if (target.Fd < 0)
        return false;
    const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(target.Fd);
    return CreateBeside(relative, error, [&](int parent, const QByteArray &temp) {
        if (linkat(AT_FDCWD, byDescriptor.constData(), parent, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Only a regular file has a content to fall back on.
        if (type != S_IFREG || (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP && errno != EXDEV && errno != ENOENT))
            return false;
        return CopyContentAt(byDescriptor, parent, temp);
    });
}

namespace {

// The access time left as it is, the last-write time set.
void LastWriteTimes(qint64 mtimeUnixNs, timespec (&times)[2])
{
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtimeUnixNs / 1000000000;
    times[1].tv_nsec = mtimeUnixNs % 1000000000;
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000;
        --times[1].tv_sec;
    }
}

} // namespace

bool TZMBeneathFolder::SetModeAndTime(int fd, mode_t mode, qint64 mtimeUnixNs, int *error)
{
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::SetMeta))
        return ZMFs::FailWith(error, errno);
    if (fchmod(fd, mode & 0777) != 0)
        return ZMFs::FailWith(error, errno);
    timespec times[2];
    LastWriteTimes(mtimeUnixNs, times);
    return futimens(fd, times) == 0 || ZMFs::FailWith(error, errno);
}

bool TZMBeneathFolder::SetFolderTime(const QString &relative, qint64 mtimeUnixNs, int *error)
{
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::SetMeta))
        return ZMFs::FailWith(error, errno);
    QByteArray name;
    const int parent = ParentFd(relative, name, false, error);
    if (parent < 0)
        return false;
    struct stat st;
    if (fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ZMFs::FailWith(error, errno);
    if (!S_ISDIR(st.st_mode))
        return ZMFs::FailWith(error, ENOTDIR);
    timespec times[2];
    LastWriteTimes(mtimeUnixNs, times);
    return utimensat(parent, name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 || ZMFs::FailWith(error, errno);
}

bool TZMBeneathFolder::CloseFile(int fd, int *error) { return ZMFs::Close(fd) || ZMFs::FailWith(error, errno); }

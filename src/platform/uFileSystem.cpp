#include "platform/uFileSystem.h"

#include "platform/uPathBytes.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ZMFs {
namespace {

struct TArmedFault
{
    TFsFault Fault;
    int Seen = 0;
    int Fired = 0;
};

std::mutex FaultLock;
std::vector<TArmedFault> Faults;
std::atomic<bool> AnyFaults{false};
std::atomic<int> Calls[int(TFsOp::Count)];
std::atomic<int> SlowDownUs{0};

QByteArray B(const QString &path) { return ZMPathToBytes(path); }

void MaybeSlowDown()
{
    if (const int us = SlowDownUs.load(std::memory_order_relaxed))
        usleep(us);
}

} // namespace

void SetFaults(const QList<TFsFault> &faults)
{
    std::lock_guard lock(FaultLock);
    Faults.clear();
    for (const TFsFault &f : faults)
        Faults.push_back({f, 0, 0});
    for (auto &c : Calls)
        c = 0;
    AnyFaults = !Faults.empty();
}

void ClearFaults() { SetFaults({}); }

int CallCount(TFsOp op) { return Calls[int(op)].load(); }

void SetSlowDown(int microSeconds) { SlowDownUs = microSeconds; }

bool InjectedFailure(TFsOp op, const QString &path)
{
    Calls[int(op)].fetch_add(1, std::memory_order_relaxed);
    if (!AnyFaults.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(FaultLock);
    for (TArmedFault &armed : Faults) {
        const TFsFault &f = armed.Fault;
        if (f.Op != op || (!f.PathPart.isEmpty() && !path.contains(f.PathPart)))
            continue;
        if (++armed.Seen <= f.SkipCalls || (f.Times >= 0 && armed.Fired >= f.Times))
            continue;
        ++armed.Fired;
        errno = f.Errno;
        return true;
    }
    return false;
}

TEntry Entry(const QString &path)
{
    TEntry e;
    e.Exists = lstat(B(path).constData(), &e.St) == 0;
    return e;
}

int OpenRead(const QString &path)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    return open(B(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int CreateExclusive(const QString &path)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    return open(B(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool Close(int fd)
{
    return fd < 0 || close(fd) == 0;
}

ssize_t Read(int fd, void *buffer, size_t size)
{
    MaybeSlowDown();
    if (InjectedFailure(TFsOp::Read))
        return -1;
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool WriteAll(int fd, const void *buffer, size_t size)
{
    MaybeSlowDown();
    const char *p = static_cast<const char *>(buffer);
    while (size > 0) {
        if (InjectedFailure(TFsOp::Write))
            return false;
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool Truncate(int fd, qint64 size) { return ftruncate(fd, size) == 0; }

bool Sync(int fd) { return fdatasync(fd) == 0; }

bool Clone(int fdIn, int fdOut, const QString &path)
{
    if (InjectedFailure(TFsOp::Clone, path))
        return false;
    return ioctl(fdOut, FICLONE, fdIn) == 0;
}

ssize_t CopyRange(int fdIn, int fdOut, size_t size, const QString &path)
{
    MaybeSlowDown();
    if (InjectedFailure(TFsOp::CopyRange, path))
        return -1;
    ssize_t n;
    do
        n = copy_file_range(fdIn, nullptr, fdOut, nullptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

bool Rename(const QString &from, const QString &to, bool noReplace)
{
    if (InjectedFailure(TFsOp::Rename, from))
        return false;
    return renameat2(AT_FDCWD, B(from).constData(), AT_FDCWD, B(to).constData(),
                     noReplace ? RENAME_NOREPLACE : 0) == 0;
}

bool Unlink(const QString &path)
{
    if (InjectedFailure(TFsOp::Unlink, path))
        return false;
    return unlink(B(path).constData()) == 0;
}

void RemoveQuietly(const QString &path) { unlink(B(path).constData()); }

bool RemoveDir(const QString &path)
{
    if (InjectedFailure(TFsOp::RemoveDir, path))
        return false;
    return rmdir(B(path).constData()) == 0;
}

bool MakeDir(const QString &path, mode_t mode)
{
    if (InjectedFailure(TFsOp::MakeDir, path))
        return false;
    return mkdir(B(path).constData(), mode) == 0;
}

bool SymLink(const QByteArray &target, const QString &linkPath)
{
    if (InjectedFailure(TFsOp::SymLink, linkPath))
        return false;
    return symlink(target.constData(), B(linkPath).constData()) == 0;
}

QByteArray ReadLink(const QString &path)
{
    QByteArray buffer(4096, '\0');
    const ssize_t n = readlink(B(path).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return {};
    buffer.truncate(int(n));
    return buffer;
}

namespace {

// Copies every extended attribute the source has and we may set; the security
// and ACL attributes come along, so ACLs survive as they do with cp -a.
bool CopyXattrs(int srcFd, int dstFd, const QByteArray &srcPath, const QByteArray &dstPath)
{
    const bool byFd = srcFd >= 0;
    auto list = [&](char *buf, size_t size) {
        return byFd ? flistxattr(srcFd, buf, size) : llistxattr(srcPath.constData(), buf, size);
    };
    const ssize_t needed = list(nullptr, 0);
    if (needed <= 0)
        return needed == 0 || errno == ENOTSUP;
    QByteArray names(int(needed), '\0');
    const ssize_t got = list(names.data(), size_t(names.size()));
    if (got < 0)
        return false;
    bool ok = true;
    for (const QByteArray &name : names.left(int(got)).split('\0')) {
        if (name.isEmpty())
            continue;
        auto get = [&](void *buf, size_t size) {
            return byFd ? fgetxattr(srcFd, name.constData(), buf, size)
                        : lgetxattr(srcPath.constData(), name.constData(), buf, size);
        };
        const ssize_t len = get(nullptr, 0);
        if (len < 0)
            continue;
        QByteArray value(int(len), '\0');
        const ssize_t vlen = get(value.data(), size_t(value.size()));
        if (vlen < 0)
            continue;
        const int rc = byFd ? fsetxattr(dstFd, name.constData(), value.constData(), size_t(vlen), 0)
                            : lsetxattr(dstPath.constData(), name.constData(), value.constData(), size_t(vlen), 0);
        // Attributes of a namespace we may not write (trusted.* as a user)
        // are dropped as cp -a drops them; anything else is a failure.
        if (rc != 0 && errno != EPERM && errno != ENOTSUP)
            ok = false;
    }
    return ok;
}

} // namespace

bool CopyMetaToFd(const struct stat &source, int sourceFd, int targetFd, const QString &path)
{
    if (InjectedFailure(TFsOp::SetMeta, path))
        return false;
    const bool ownerKept = fchown(targetFd, source.st_uid, source.st_gid) == 0;
    mode_t mode = source.st_mode & 07777;
    if (!ownerKept)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    bool ok = CopyXattrs(sourceFd, targetFd, {}, {});
    // The mode after the ACL attributes: setting them rewrites the group bits.
    ok = fchmod(targetFd, mode) == 0 && ok;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = futimens(targetFd, times) == 0 && ok;
    return ok;
}

bool CopyMetaToPath(const QString &sourcePath, const struct stat &source, const QString &targetPath)
{
    if (InjectedFailure(TFsOp::SetMeta, targetPath))
        return false;
    const QByteArray dst = B(targetPath);
    const bool link = S_ISLNK(source.st_mode);
    const bool ownerKept = lchown(dst.constData(), source.st_uid, source.st_gid) == 0;
    bool ok = CopyXattrs(-1, -1, B(sourcePath), dst);
    if (!link) {
        mode_t mode = source.st_mode & 07777;
        if (!ownerKept)
            mode &= ~mode_t(S_ISUID | S_ISGID);
        ok = chmod(dst.constData(), mode) == 0 && ok;
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = utimensat(AT_FDCWD, dst.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    return ok;
}

bool IsWritable(const QString &path)
{
    const QByteArray b = B(path);
    struct stat st{};
    if (lstat(b.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return true;
    return access(b.constData(), W_OK) == 0;
}

bool MakePath(const QString &path)
{
    const QByteArray b = B(path);
    for (int i = 1; i <= b.size(); ++i) {
        if (i < b.size() && b[i] != '/')
            continue;
        const QByteArray part = b.left(i);
        struct stat st{};
        if (stat(part.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (!MakeDir(ZMPathFromBytes(part), 0777) && errno != EEXIST)
            return false;
    }
    return true;
}

bool ListNames(const QString &folder, QList<QByteArray> &names)
{
    names.clear();
    DIR *dir = opendir(B(folder).constData());
    if (!dir)
        return false;
    while (dirent *e = readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names.append(QByteArray(n));
    }
    closedir(dir);
    return true;
}

QString ErrorText(int code) { return QString::fromLocal8Bit(strerror(code)); }

} // namespace ZMFs

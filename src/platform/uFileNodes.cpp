#include "platform/uFileNodes.h"

#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ZMFs {
namespace {

QByteArray B(const QString &path) { return ZMPathToBytes(path); }

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

QList<TDataRange> DataRanges(int fd, const struct stat &st)
{
    const qint64 size = st.st_size;
    if (size > 0 && qint64(st.st_blocks) * 512 >= size)
        return {{0, size}}; // no room for a hole: spare the look-up
    QList<TDataRange> ranges;
    qint64 at = 0;
    while (at < size) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        if (data < 0)
            return {{0, size}}; // holes unknown here: all of it is data
        if (data >= size)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        ranges.append({data, hole - data});
        at = hole;
    }
    return ranges;
}

bool AllocateRanges(int fd, const QList<TDataRange> &ranges, const QString &path)
{
    if (ranges.isEmpty())
        return true;
    if (InjectedFailure(TFsOp::Allocate, path))
        return false;
    for (const TDataRange &range : ranges) {
        const int rc = posix_fallocate(fd, range.Offset, range.Length);
        if (rc == EOPNOTSUPP || rc == EINVAL)
            return true;
        if (rc != 0) {
            errno = rc;
            return false;
        }
    }
    return true;
}

bool SeekBoth(int fdIn, int fdOut, qint64 offset)
{
    return lseek(fdIn, offset, SEEK_SET) == offset && lseek(fdOut, offset, SEEK_SET) == offset;
}

bool IsSpecialNode(const struct stat &st)
{
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

bool MakeNode(const QString &path, const struct stat &source)
{
    if (InjectedFailure(TFsOp::Open, path))
        return false;
    const bool device = S_ISCHR(source.st_mode) || S_ISBLK(source.st_mode);
    return mknod(B(path).constData(), (source.st_mode & S_IFMT) | 0600, device ? source.st_rdev : 0) == 0;
}

bool HardLink(const QString &existing, const QString &linkPath)
{
    if (InjectedFailure(TFsOp::Open, linkPath))
        return false;
    return linkat(AT_FDCWD, B(existing).constData(), AT_FDCWD, B(linkPath).constData(), 0) == 0;
}

bool LockTemporary(int fd, const QString &path)
{
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
    struct stat locked{}, named{};
    if (fstat(fd, &locked) != 0 || lstat(B(path).constData(), &named) != 0)
        return false;
    if (!SameFile(locked, named)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

bool RemoveUnlockedFile(const QString &path)
{
    const QByteArray name = B(path);
    const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened{}, named{};
    // Ours, and of one name only: a second name means its data lives on elsewhere.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() && opened.st_nlink == 1
        && flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.constData(), &named) == 0 && SameFile(opened, named))
        removed = unlink(name.constData()) == 0;
    close(fd);
    return removed;
}

} // namespace ZMFs

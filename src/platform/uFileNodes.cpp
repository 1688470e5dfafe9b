#include "platform/uFileNodes.h"

#include "platform/uFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The calls that name a path resolve it like the engine's other calls, below
// the folders the running operation holds: a folder swapped for a link fails
// instead of being followed, and paths beyond PATH_MAX work.
namespace ZMFs {
namespace {

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

void DataRanges(int fd, const struct stat &st, QList<TDataRange> &ranges)
{
    ranges.clear();
    const qint64 size = st.st_size;
    if (size > 0 && qint64(st.st_blocks) * 512 >= size) {
        ranges.append({0, size}); // no room for a hole: spare the look-up
        return;
    }
    qint64 at = 0;
    while (at < size) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        if (data < 0) {
            ranges.clear(); // holes unknown here: all of it is data
            ranges.append({0, size});
            break;
        }
        if (data >= size)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        ranges.append({data, hole - data});
        at = hole;
    }
    lseek(fd, 0, SEEK_SET); // the copy reads from the start without seeking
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

bool SeekTo(int fd, qint64 offset) { return lseek(fd, offset, SEEK_SET) == offset; }

bool SeekBoth(int fdIn, int fdOut, qint64 offset) { return SeekTo(fdIn, offset) && SeekTo(fdOut, offset); }

bool IsSpecialNode(const struct stat &st)
{
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

bool MakeNode(const QString &path, const struct stat &source)
{
    if (InjectedFailure(TFsOp::Open, path))
        return false;
    const bool device = S_ISCHR(source.st_mode) || S_ISBLK(source.st_mode);
    TPathAt at;
    return ResolveAt(path, at)
        && mknodat(at.Dir, at.Name.constData(), (source.st_mode & S_IFMT) | 0600, device ? source.st_rdev : 0) == 0;
}

bool HardLink(const QString &existing, const QString &linkPath)
{
    if (InjectedFailure(TFsOp::Open, linkPath))
        return false;
    TPathAt from, to;
    return ResolveAt(existing, from) && ResolveAt(linkPath, to)
        && linkat(from.Dir, from.Name.constData(), to.Dir, to.Name.constData(), 0) == 0;
}

bool LockTemporary(int fd)
{
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
    return true;
}

bool RemoveUnlockedFile(const QString &path)
{
    TPathAt at;
    if (!ResolveAt(path, at))
        return false;
    const char *name = at.Name.constData();
    const int fd = openat(at.Dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened{}, named{};
    // Ours, and of one name only: a second name means its data lives on elsewhere.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() && opened.st_nlink == 1
        && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(at.Dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && SameFile(opened, named))
        removed = unlinkat(at.Dir, name, 0) == 0;
    close(fd);
    return removed;
}

} // namespace ZMFs

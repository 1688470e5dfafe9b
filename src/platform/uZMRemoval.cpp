#include "platform/uZMRemoval.h"

#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder that holds the last component of relativePath, opened from the
// base one folder at a time without following a link, so a folder swapped
// for a link on the way fails instead of leading outside the base; -1 then.
int OpenParentBelow(const QString &baseFolder, const QString &relativePath, QByteArray &name)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QLatin1String("..")) || parts.contains(QLatin1String(".")))
        return -1;
    int fd = ::open(ZMPathToBytes(baseFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, ZMPathToBytes(parts[i]).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    name = ZMPathToBytes(parts.last());
    return fd;
}

// Removes an entry that is not a folder.
bool RemoveFileAt(int dirFd, const QByteArray &name)
{
    struct stat info;
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlinkat(dirFd, name.constData(), 0) == 0;
}

template <typename Remove>
bool RemoveBelow(const QString &baseFolder, const QString &relativePath, Remove remove)
{
    QByteArray name;
    const int fd = OpenParentBelow(baseFolder, relativePath, name);
    if (fd < 0)
        return false;
    const bool removed = remove(fd, name);
    ::close(fd);
    return removed;
}

} // namespace

bool RemoveFileBelowNoFollow(const QString &baseFolder, const QString &relativePath)
{
    return RemoveBelow(baseFolder, relativePath, RemoveFileAt);
}

bool RemoveTreeBelowNoFollow(const QString &baseFolder, const QString &relativePath)
{
    return RemoveBelow(baseFolder, relativePath,
                       [](int dirFd, const QByteArray &name) { return ZMFs::RemoveTreeAt(dirFd, name); });
}

bool RemoveFileNoFollow(const QString &path) { return RemoveFileAt(AT_FDCWD, ZMPathToBytes(path)); }

bool RemoveTreeNoFollow(const QString &path)
{
    QString target = path;
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        target.chop(1); // "link/" would name the folder the link points to
    return ZMFs::RemoveTreeAt(AT_FDCWD, ZMPathToBytes(target));
}

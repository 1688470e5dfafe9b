#include "platform/uZMRemoval.h"

#include "platform/uPathBytes.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local bool GRemovedAll = true;

int RemoveOne(const char *path, const struct stat *, int kind, struct FTW *)
{
    const int rc = kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (rc != 0 && errno != ENOENT)
        GRemovedAll = false;
    return 0; // go on with the rest of the tree
}

// Whether every folder between the base and the last component of the
// relative path is a real folder (not a link).
bool IntermediateFoldersAreReal(const QString &baseFolder, const QString &relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix = baseFolder.endsWith(QLatin1Char('/')) ? baseFolder : baseFolder + QLatin1Char('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == QLatin1String("..") || parts[i] == QLatin1String("."))
            return false;
        prefix += parts[i];
        struct stat info;
        if (::lstat(ZMPathToBytes(prefix).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        prefix += QLatin1Char('/');
    }
    return true;
}

} // namespace

bool RemoveFileBelowNoFollow(const QString &baseFolder, const QString &relativePath)
{
    return IntermediateFoldersAreReal(baseFolder, relativePath)
        && RemoveFileNoFollow(baseFolder + QLatin1Char('/') + relativePath);
}

bool RemoveTreeBelowNoFollow(const QString &baseFolder, const QString &relativePath)
{
    return IntermediateFoldersAreReal(baseFolder, relativePath)
        && RemoveTreeNoFollow(baseFolder + QLatin1Char('/') + relativePath);
}

bool RemoveFileNoFollow(const QString &path)
{
    struct stat info;
    const QByteArray name = ZMPathToBytes(path);
    if (::lstat(name.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(name.constData()) == 0;
}

bool RemoveTreeNoFollow(const QString &path)
{
    QString target = path;
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        target.chop(1); // "link/" would name the folder the link points to
    const QByteArray name = ZMPathToBytes(target);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(name.constData()) == 0;
    // Depth first, physical walk: links are reported as links, not entered;
    // FTW_MOUNT keeps the walk on this file system.
    GRemovedAll = true;
    if (::nftw(name.constData(), RemoveOne, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0)
        return false;
    return GRemovedAll;
}

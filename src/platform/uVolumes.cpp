#include "platform/uVolumes.h"

#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QList<TVolumeInfo> &VolumeCache()
{
    static QList<TVolumeInfo> cache; // sorted by VolumeRoot
    return cache;
}

bool StatDevice(const QString &path, dev_t &device)
{
    struct stat info;
    if (::stat(ZMPathToBytes(path).constData(), &info) != 0)
        return false;
    device = info.st_dev;
    return true;
}

// The home trash, or the nearest folder above it that exists yet.
bool HomeTrashDevice(dev_t &device)
{
    QString folder = HomeTrashDir();
    while (!StatDevice(folder, device)) {
        const QString parent = QFileInfo(QFileInfo(folder).absolutePath()).absoluteFilePath();
        if (parent == folder || parent.isEmpty())
            return false;
        folder = parent;
    }
    return true;
}

bool IsRealFolder(const QString &path, struct stat &info)
{
    return ::lstat(ZMPathToBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether an item of the volume can go to a trash, after the rules the trash
// itself follows: the home trash for its own volume; otherwise $top/.Trash/$uid
// under an administrator's sticky .Trash, or our own $top/.Trash-$uid (which
// can be made when the top folder is writable).
bool VolumeHasTrash(const TMountEntry &mount, std::uint32_t flags)
{
    if (mount.ReadOnly || (flags & ST_RDONLY))
        return false;
    dev_t volume = 0, home = 0;
    if (StatDevice(mount.MountPoint, volume) && HomeTrashDevice(home) && volume == home)
        return true;
    struct stat info;
    if (IsRealFolder(mount.MountPoint + QStringLiteral(".Trash"), info) && (info.st_mode & S_ISVTX))
        return true;
    const QString own = mount.MountPoint + QStringLiteral(".Trash-%1").arg(::getuid());
    if (IsRealFolder(own, info))
        return info.st_uid == ::getuid();
    return ::access(ZMPathToBytes(mount.MountPoint).constData(), W_OK) == 0;
}

} // namespace

int GetVolumeInfoIndex(const QString &path)
{
    const QString real = ZMPosix::CanonicalPath(path);
    if (real.isEmpty())
        return -1;
    const std::optional<TMountEntry> mount = MountOfPath(CurrentMounts(), real);
    if (!mount)
        return -1;
    QList<TVolumeInfo> &cache = VolumeCache();
    const auto at = std::lower_bound(cache.begin(), cache.end(), mount->MountPoint,
                                     [](const TVolumeInfo &v, const QString &root) { return v.VolumeRoot < root; });
    const int position = int(at - cache.begin());
    if (at != cache.end() && at->VolumeRoot == mount->MountPoint)
        return position;

    struct statvfs fs;
    if (::statvfs(ZMPathToBytes(mount->MountPoint).constData(), &fs) != 0)
        return -1;
    TVolumeInfo info;
    info.VolumeRoot = mount->MountPoint;
    info.FSFlags = static_cast<std::uint32_t>(fs.f_flag);
    info.NukeOnDelete = !VolumeHasTrash(*mount, info.FSFlags);
    cache.insert(position, info);
    return position;
}

const TVolumeInfo &VolumeInfoAt(int index) { return VolumeCache().at(index); }

bool IsVolumeNukeOnDelete(const QString &path)
{
    const int index = GetVolumeInfoIndex(path);
    return index < 0 || VolumeInfoAt(index).NukeOnDelete;
}

void ClearVolumeCache() { VolumeCache().clear(); }

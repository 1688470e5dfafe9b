#include "platform/FindData.h"

#include "platform/uPathBytes.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr qint64 KEpochDelta = 11644473600LL;
constexpr quint64 KTicksPerSecond = 10000000ULL;

constexpr unsigned KStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE | STATX_ATIME
                                | STATX_MTIME | STATX_CTIME | STATX_BTIME;

struct TIdentity
{
    quint32 Euid;
    QList<quint32> Groups;
};

const TIdentity &Identity()
{
    static const TIdentity id = [] {
        TIdentity out{quint32(geteuid()), {quint32(getegid())}};
        const int n = getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> groups(n);
            const int got = getgroups(n, groups.data());
            for (int i = 0; i < got; ++i)
                out.Groups.append(quint32(groups[i]));
        }
        return out;
    }();
    return id;
}

quint64 FromStatx(const statx_timestamp &t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); }

bool IsDirectoryTarget(int dirFd, const char *name)
{
    struct stat st{};
    return fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

void FillFindData(int dirFd, const char *name, const struct statx &sx, bool volumeReadOnly, FindData &data)
{
    quint32 attrs = 0;
    const quint32 type = sx.stx_mode & S_IFMT;
    if (type == S_IFDIR)
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (type == S_IFLNK) {
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (IsDirectoryTarget(dirFd, name))
            attrs |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (name[0] == '.')
        attrs |= FILE_ATTRIBUTE_HIDDEN;
    const bool immutable = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
    if (volumeReadOnly || immutable
        || !ModeWritableBy(sx.stx_mode, sx.stx_uid, sx.stx_gid, Identity().Euid, Identity().Groups))
        attrs |= FILE_ATTRIBUTE_READONLY;
    if ((sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (sx.stx_attributes & STATX_ATTR_COMPRESSED))
        attrs |= FILE_ATTRIBUTE_COMPRESSED;
    data.dwFileAttributes = attrs ? attrs : FILE_ATTRIBUTE_NORMAL;

    data.ftLastWriteTime = FromStatx(sx.stx_mtime);
    data.ftLastAccessTime = FromStatx(sx.stx_atime);
    if (sx.stx_mask & STATX_BTIME)
        data.ftCreationTime = FromStatx(sx.stx_btime);
    else
        data.ftCreationTime = std::min(data.ftLastWriteTime, FromStatx(sx.stx_ctime));
    data.nFileSize = type == S_IFDIR ? 0 : sx.stx_size;
    data.nNumberOfLinks = sx.stx_nlink;
    data.dwUnixMode = sx.stx_mode;
}

int StatxAt(int dirFd, const char *name, struct statx &sx)
{
    return statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, KStatxMask, &sx);
}

} // namespace

quint64 UnixTimeToFileTime(qint64 seconds, quint32 nanoseconds)
{
    const qint64 since1601 = seconds + KEpochDelta;
    if (since1601 < 0)
        return 0;
    return quint64(since1601) * KTicksPerSecond + nanoseconds / 100;
}

quint64 DateTimeToFileTime(const QDateTime &utc)
{
    if (!utc.isValid())
        return 0;
    const qint64 ms = utc.toMSecsSinceEpoch();
    const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return UnixTimeToFileTime(seconds, quint32(ms - seconds * 1000) * 1000000U);
}

QDateTime FileTimeToUtcDateTime(quint64 fileTime)
{
    if (fileTime == 0)
        return {};
    const qint64 ms = qint64(fileTime / 10000) - KEpochDelta * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool ModeWritableBy(quint32 mode, quint32 owner, quint32 group, quint32 euid, const QList<quint32> &groups)
{
    if (euid == 0)
        return true;
    if (owner == euid)
        return mode & S_IWUSR;
    if (groups.contains(group))
        return mode & S_IWGRP;
    return mode & S_IWOTH;
}

bool GetFindData(const QString &path, FindData &data)
{
    QByteArray native = ZMPathToBytes(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct statx sx{};
    if (native.isEmpty() || StatxAt(AT_FDCWD, native.constData(), sx) != 0)
        return false;
    const int slash = int(native.lastIndexOf('/'));
    const QByteArray name = native == "/" ? native : native.mid(slash + 1);
    FillFindData(AT_FDCWD, native.constData(), sx, false, data);
    if (name.startsWith('.')) // the full path given to FillFindData starts with "/"
        data.dwFileAttributes = (data.dwFileAttributes & ~quint32(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_HIDDEN;
    data.cFileName = ZMPathFromBytes(name);
    return true;
}

bool ReadFolderEntries(const QString &folder, bool volumeReadOnly, const TFolderEntryCallback &onEntry, int *error)
{
    const int fd = open(ZMPathToBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    DIR *dir = fdopendir(fd);
    if (!dir) {
        if (error)
            *error = errno;
        close(fd);
        return false;
    }
    FindData data;
    struct statx sx{};
    while (const dirent *e = readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (StatxAt(fd, name, sx) != 0)
            continue; // removed meanwhile
        FillFindData(fd, name, sx, volumeReadOnly, data);
        const QByteArray rawName(name);
        data.cFileName = ZMPathFromBytes(rawName);
        if (!onEntry(rawName, data))
            break;
    }
    closedir(dir);
    if (error)
        *error = 0;
    return true;
}

/*
 * Turns statx results into FindData records, for one path, an entry of an open folder, an open
 * descriptor or a whole folder. The lookups end in FillFindData, which derives attributes, times
 * and size; the name is set by the path and folder functions after it, not by the descriptor ones.
 * ReadFolderEntries reads and reports entry by entry, while ReadFolderEntriesInParts collects the
 * names first and examines them on several threads. Those threads share the folder's descriptor,
 * the name block and a stop flag, so the folder stays open until they have joined.
 */
#include "platform/FindData.h"

#include "platform/uPathBytes.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// Read once, on first use, and kept for the process's life; a later change of user or groups is
// not seen. The static's initialisation is thread-safe, so the threads of a folder listing can
// share it.
const TIdentity &Identity()
{
    static const TIdentity id = [] {
        // The effective group goes in first because getgroups() need not report it.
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

// Follows the link, unlike StatxAt; a dangling link counts as no directory.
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
    // A link to a folder carries both REPARSE_POINT and DIRECTORY. The size below goes by type
    // instead, so such a link still keeps its own size.
    if (type == S_IFLNK) {
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (IsDirectoryTarget(dirFd, name))
            attrs |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (name[0] == '.')
        attrs |= FILE_ATTRIBUTE_HIDDEN;
    // The mask tells whether the file system reports this bit at all; without it a clear bit means
    // nothing.
    const bool immutable = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
    if (volumeReadOnly || immutable
        || !ModeWritableBy(sx.stx_mode, sx.stx_uid, sx.stx_gid, Identity().Euid, Identity().Groups))
        attrs |= FILE_ATTRIBUTE_READONLY;
    if ((sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (sx.stx_attributes & STATX_ATTR_COMPRESSED))
        attrs |= FILE_ATTRIBUTE_COMPRESSED;
    // NORMAL stands only when no other bit is set.
    data.dwFileAttributes = attrs ? attrs : FILE_ATTRIBUTE_NORMAL;

    data.ftLastWriteTime = FromStatx(sx.stx_mtime);
    data.ftLastAccessTime = FromStatx(sx.stx_atime);
    // A missing birth time is replaced by the older of the modification and status-change times: a
    // copy that kept its 2010 modification time but was changed in 2020 gets 2010.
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

bool IsDotOrDotDot(const char *name)
{
    // Matches exactly the two names, so ".git" and "..." are still listed.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The find data of one entry of an open folder, all but the name.
bool ReadEntry(int dirFd, const char *name, bool volumeReadOnly, FindData &data)
{
    struct statx sx{};
    if (StatxAt(dirFd, name, sx) != 0)
        return false;
    FillFindData(dirFd, name, sx, volumeReadOnly, data);
    return true;
}

} // namespace

// Unix time 0 becomes 11644473600 * 10000000 = 116444736000000000. Moments before 1601 become 0,
// the value for "no time"; nanoseconds are cut to 100 ns units.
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
    // Rounds down before 1970 too, so the remainder is never negative: -1 ms gives second -1 and
    // 999 ms, where plain division would give second 0 and -1 ms.
    const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return UnixTimeToFileTime(seconds, quint32(ms - seconds * 1000) * 1000000U);
}

QDateTime FileTimeToUtcDateTime(quint64 fileTime)
{
    if (fileTime == 0)
        return {};
    // Ticks below a millisecond are dropped, so a file time does not always survive the trip
    // through QDateTime.
    const qint64 ms = qint64(fileTime / 10000) - KEpochDelta * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The first class that fits decides alone, as in the kernel's check: for mode 0466 the owner gets
// false although group and others may write. User 0 passes whatever the mode.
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

// The volume's state is not known here, so READONLY reflects only the mode and the immutable flag.
bool GetFindDataAt(int folderFd, const char *name, FindData &data) { return ReadEntry(folderFd, name, false, data); }

bool GetFindDataOfOpenFile(int fd, const char *name, FindData &data)
{
    struct statx sx{};
    if (statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, KStatxMask, &sx) != 0)
        return false;
    // No folder to look up a link's target in: an open descriptor is never a link.
    FillFindData(-1, name, sx, false, data);
    return true;
}

bool GetFindData(const QString &path, FindData &data) { return GetFindDataOfBytes(ZMPathToBytes(path), data); }

bool GetFindDataOfBytes(const QByteArray &path, FindData &data)
{
    // With a slash at its end, a path to a link would be resolved to the link's target. "/a/b//"
    // becomes "/a/b", while "/" stays as it is.
    QByteArray native = path;
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct statx sx{};
    if (native.isEmpty() || StatxAt(AT_FDCWD, native.constData(), sx) != 0)
        return false;
    const int slash = int(native.lastIndexOf('/'));
    // Without a slash lastIndexOf() gives -1 and the whole path is the name; the root keeps "/" as
    // its name.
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
    // From here on the DIR owns fd and closedir() closes both; only when fdopendir() fails must fd
    // be closed by hand.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        if (error)
            *error = errno;
        close(fd);
        return false;
    }
    // One record serves all entries, since each round overwrites every field; a callback that
    // keeps the data must copy it.
    FindData data;
    while (const dirent *e = readdir(dir)) {
        const char *name = e->d_name;
        if (IsDotOrDotDot(name) || !ReadEntry(fd, name, volumeReadOnly, data))
            continue; // removed meanwhile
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

bool ReadFolderEntriesInParts(const QString &folder, bool volumeReadOnly, int parts,
                              const TFolderPartEntryCallback &onEntry, int *error)
{
    const int fd = open(ZMPathToBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (error)
            *error = errno;
        if (fd >= 0)
            close(fd);
        return false;
    }
    // The names one after the other, each ended by its NUL, in one block.
    std::string names;
    // Offsets rather than pointers, because the block moves in memory as it grows.
    std::vector<size_t> starts;
    while (const dirent *e = readdir(dir)) {
        if (IsDotOrDotDot(e->d_name))
            continue;
        starts.push_back(names.size());
        names.append(e->d_name).push_back('\0');
    }
    // A part is worth a thread from a few thousand entries on.
    const size_t count = starts.size();
    // 10000 entries with 8 parts allowed give 10000 / 4096 = 2 runs, 0 to 4999 and 5000 to 9999.
    // Fewer than 8192 entries stay in one run on the caller's thread.
    const size_t used = std::clamp<size_t>(count / 4096, 1, size_t(std::max(1, parts)));
    std::atomic<bool> stopped{false};
    // Runs on several threads at once, so onEntry must bear concurrent calls with different part
    // numbers. A stop is seen before the next entry; one already in work is still reported.
    const auto readPart = [&](size_t part) {
        FindData data;
        for (size_t i = count * part / used; i < count * (part + 1) / used && !stopped.load(); ++i) {
            const char *name = names.data() + starts[i];
            if (!ReadEntry(fd, name, volumeReadOnly, data))
                continue;
            const QByteArray rawName(name);
            data.cFileName = ZMPathFromBytes(rawName);
            if (!onEntry(int(part), rawName, data))
                stopped = true;
        }
    };
    std::vector<std::thread> others;
    for (size_t part = 1; part < used; ++part)
        others.emplace_back(readPart, part);
    readPart(0);
    // The threads use fd, the names and the flag by reference, so all must end before the folder
    // is closed and the locals go.
    for (std::thread &t : others)
        t.join();
    closedir(dir);
    if (error)
        *error = 0;
    return true;
}

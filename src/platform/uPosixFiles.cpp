/*
 * Wraps the POSIX file calls for paths held as QString, turning each path into its exact bytes on
 * the way in and back on the way out. The functions keep no state between calls except for two
 * comparison buffers per thread. Queries mostly return an optional or an empty string on failure;
 * many of the changing calls return false and pass errno on, so errno has to survive any cleanup
 * in between. Small helpers for link texts, trailing slashes and open flags carry the shared
 * rules. Creating calls lean on the kernel's exclusive modes instead of checking first and
 * creating afterwards.
 */
#include "platform/uPosixFiles.h"

#include "platform/uFileSystem.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "lang/uLang.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return ZMPathToBytes(path); }

// The text of a symbolic link as it is stored; none when the path is no link
// (errno says why).
std::optional<QByteArray> LinkText(const QByteArray &native)
{
    // Callers read errno after a failure, so it is set here, where no system call has done so.
    if (native.isEmpty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    char text[PATH_MAX];
    const ssize_t length = ::readlink(native.constData(), text, sizeof text);
    // readlink cuts a long text without an error, so a completely filled buffer counts as too
    // long: with a PATH_MAX of 4096, 4095 bytes pass and 4096 do not.
    if (length >= ssize_t(sizeof text))
        errno = ENAMETOOLONG;
    if (length < 0 || length >= ssize_t(sizeof text))
        return std::nullopt;
    return QByteArray(text, length);
}

bool StatFollowing(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0;
}

// A trailing "/" makes the system follow a symbolic link even in lstat, so calls about the entry
// itself strip it first. "a//" becomes "a", while "/" stays.
QString StripTrailingSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

} // namespace

namespace ZMPosix {

std::optional<TZMEntryStat> EntryStat(const QString &path)
{
    const QByteArray native = Native(StripTrailingSlash(path));
    struct stat st {};
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    TZMEntryStat result;
    result.IsSymLink = S_ISLNK(st.st_mode);
    result.IsFolder = S_ISDIR(st.st_mode);
    // A link to a folder is reported as both link and folder, and a broken link as a link only.
    // Size, blocks and link count remain those of the link itself.
    if (result.IsSymLink) {
        struct stat target {};
        result.IsFolder = ::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    result.Size = st.st_size;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file can have far less here than in Size.
    result.AllocatedBytes = qint64(st.st_blocks) * 512;
    result.HardLinks = st.st_nlink;
    return result;
}

// Follows links, so a link and its target have the same identity; a broken link has none.
std::optional<TZMFileId> FileIdentity(const QString &path)
{
    struct stat st {};
    const QByteArray native = Native(StripTrailingSlash(path));
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return std::nullopt;
    return TZMFileId{quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<TZMFileVersion> FileVersion(const QString &path)
{
    struct stat st {};
    const QByteArray native = Native(StripTrailingSlash(path));
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return std::nullopt;
    // The change time is taken rather than the modification time, because utimensat can set the
    // latter to any value. It is in nanoseconds: 2 s and 5 ns become 2000000005.
    return TZMFileVersion{{quint64(st.st_dev), quint64(st.st_ino)},
                          qint64(st.st_size),
                          qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<TZMFileStatus> FileStatus(const QString &path)
{
    struct stat st {};
    if (!StatFollowing(path, st))
        return std::nullopt;
    return TZMFileStatus{quint32(st.st_mode), qint64(st.st_size), qint64(st.st_atim.tv_sec), qint64(st.st_mtim.tv_sec),
                         qint64(st.st_ctim.tv_sec)};
}

bool SetFileTimes(const QString &path, qint64 accessTime, qint64 modifyTime)
{
    // Whole seconds only, the nanoseconds become 0. With flags 0 the call follows a link and
    // changes its target.
    const struct timespec times[2] = {{time_t(accessTime), 0}, {time_t(modifyTime), 0}};
    return !path.isEmpty() && ::utimensat(AT_FDCWD, Native(path).constData(), times, 0) == 0;
}

QString FormatLocalTime(qint64 seconds, const char *format)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    char text[256];
    if (!::localtime_r(&t, &local))
        return {};
    // strftime returns 0 when the result does not fit into 256 bytes, which yields an empty
    // string.
    const size_t length = ::strftime(text, sizeof text, format, &local);
    return QString::fromLocal8Bit(text, qsizetype(length));
}

int LocalUtcOffset(qint64 seconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    // Seconds east of UTC at that very moment, summer time included: 3600 for UTC+1. A time that
    // cannot be converted gives 0.
    return ::localtime_r(&t, &local) ? int(local.tm_gmtoff) : 0;
}

// Returns 1 for equal content, 0 for different content and -1 when a file cannot be opened or
// read. The shortcut for two names of one file is taken only when the caller passes sameFile.
int CompareFileBytes(const QString &path1, const QString &path2, bool *sameFile)
{
    if (sameFile)
        *sameFile = false;
    const int fd1 = ::open(Native(path1).constData(), O_RDONLY | O_CLOEXEC);
    if (fd1 < 0)
        return -1;
    const int fd2 = ::open(Native(path2).constData(), O_RDONLY | O_CLOEXEC);
    if (fd2 < 0) {
        ::close(fd1);
        return -1;
    }
    // Asked of the opened files, so a name swapped meanwhile cannot pass.
    struct stat st1 {}, st2 {};
    if (sameFile && ::fstat(fd1, &st1) == 0 && ::fstat(fd2, &st2) == 0 && st1.st_dev == st2.st_dev
        && st1.st_ino == st2.st_ino) {
        *sameFile = true;
        ::close(fd1);
        ::close(fd2);
        return 1;
    }
    constexpr std::size_t Block = 256 * 1024;
    // Allocated once per thread and kept, so comparing many files does not allocate for each pair.
    thread_local std::vector<char> buffer1(Block), buffer2(Block);
    // Reads until the buffer is full or the file ends, so that two files are
    // compared in equal steps whatever the reads return.
    const auto fill = [](int fd, char *data) -> ssize_t {
        std::size_t got = 0;
        while (got < Block) {
            const ssize_t n = ::read(fd, data + got, Block - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        return ssize_t(got);
    };
    int result = 1;
    for (;;) {
        const ssize_t n1 = fill(fd1, buffer1.data());
        const ssize_t n2 = fill(fd2, buffer2.data());
        if (n1 < 0 || n2 < 0) {
            result = -1;
            break;
        }
        // Equal counts are checked first, so memcmp stays within what both reads filled. Two equal
        // files of 300 KiB compare 262144 bytes, then 45056.
        if (n1 != n2 || std::memcmp(buffer1.data(), buffer2.data(), std::size_t(n1)) != 0) {
            result = 0;
            break;
        }
        // Both blocks are equally short here, so both files have ended. A size that is an exact
        // multiple of Block takes one more round with 0 bytes.
        if (std::size_t(n1) < Block)
            break;
    }
    ::close(fd1);
    ::close(fd2);
    return result;
}

std::optional<TZMVolumeSpace> VolumeSpace(const QString &path)
{
    struct statvfs vfs {};
    if (!ZMFs::StatVfs(path, vfs))
        return std::nullopt;
    // The free bytes come from f_bavail, what an ordinary user may still fill; f_bfree also counts
    // the blocks reserved for root. All counts are in units of f_frsize.
    return TZMVolumeSpace{qint64(vfs.f_blocks) * qint64(vfs.f_frsize), qint64(vfs.f_bavail) * qint64(vfs.f_frsize),
                          vfs.f_frsize, vfs.f_blocks, vfs.f_bfree, vfs.f_bavail};
}

bool EnsurePrivateFolder(const QString &path, QString *why)
{
    const QString folder = StripTrailingSlash(path);
    const QByteArray native = Native(folder);
    // Creating comes first and the checks only follow on EEXIST, so there is no gap between
    // looking and making.
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    const int error = errno;
    const auto refuse = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (error != EEXIST)
        return refuse(ZMText("ZMErrPrivateFolderNotMade").arg(folder, ErrorText(error)));
    struct stat st {};
    // lstat, so that a symbolic link under this name is seen as a link and refused, wherever it
    // leads.
    if (::lstat(native.constData(), &st) != 0)
        return refuse(ZMText("ZMErrPrivateFolderNotMade").arg(folder, ErrorText(errno)));
    // Must be a real folder, be ours, and give group and others no rights: 0700 & 077 is 0 and
    // passes, 0750 & 077 is 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return refuse(ZMText("ZMErrPrivateFolderRefused").arg(folder));
    return true;
}

QString ProgramTempFolder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && IsFolder(runtime)) {
        const QString folder = StripTrailingSlash(runtime) + QStringLiteral("/ZMTmp");
        // A failure here is not reported, since the folder below is tried next; why tells only
        // about that last attempt.
        if (EnsurePrivateFolder(folder))
            return folder;
    }
    // The temp folder is shared between users, so the user id in the name keeps their folders
    // apart.
    const QString folder = StripTrailingSlash(QDir::tempPath()) + QStringLiteral("/ZMTmp-") + QString::number(::geteuid());
    return EnsurePrivateFolder(folder, why) ? folder : QString();
}

QString MakeUniqueFolder(const QString &parent, const QString &prefix)
{
    // mkdtemp replaces the six X in place and makes the folder with mode 0700, so pattern
    // afterwards holds the real name.
    QByteArray pattern = Native(StripTrailingSlash(parent) + u'/' + prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return QString();
    return ZMPathFromBytes(pattern);
}

QString CreateTempFile(QFile &file, const QString &folder, const QString &prefix, int *error)
{
    QByteArray pattern = Native(StripTrailingSlash(folder) + u'/' + prefix) + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return {};
    }
    // From here on the QFile owns the descriptor. If it refuses, the descriptor and the new file
    // are still ours to close and remove.
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(pattern.constData());
        if (error)
            *error = EIO;
        return {};
    }
    return ZMPathFromBytes(pattern);
}

bool MakeFolderExclusive(const QString &path) { return ::mkdir(Native(path).constData(), 0700) == 0; }

bool CreateFileExclusive(const QString &path)
{
    // O_EXCL fails when the name exists in any form, even as a broken link.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

int OpenFlags(QIODevice::OpenMode mode)
{
    int flags = O_CLOEXEC;
    if (mode & QIODevice::ReadOnly)
        flags |= (mode & QIODevice::WriteOnly) ? O_RDWR : O_RDONLY;
    else
        flags |= O_WRONLY;
    if (mode & QIODevice::WriteOnly) {
        if (!(mode & QIODevice::ExistingOnly))
            flags |= O_CREAT;
        if (mode & QIODevice::NewOnly)
            flags |= O_EXCL;
        // Writing alone empties the file, as QFile does; ReadWrite and Append keep the content
        // unless Truncate is given.
        if ((mode & QIODevice::Truncate) || !(mode & (QIODevice::ReadOnly | QIODevice::Append)))
            flags |= O_TRUNC;
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
    }
    return flags;
}

bool CopyContent(int in, int out, qint64 size)
{
    qint64 left = size;
    while (left > 0) {
        // The null offsets make the call advance both file positions, so the plain copy below goes
        // on where this loop stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // not supported between these files: plain copy below
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        left -= n;
    }
    if (left <= 0)
        return true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        // write may take only part: of 65536 bytes read, 40000 may go out first and the remaining
        // 25536 in the next round.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

} // namespace

bool CopyEntryNoFollow(const QString &source, const QString &target, int *error)
{
    const QByteArray from = Native(source), to = Native(target);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return ZMFs::FailWith(error, errno);
    // A link is made anew with the same text, so a relative one is read from the target's folder
    // afterwards.
    if (S_ISLNK(st.st_mode)) {
        const std::optional<QByteArray> link = LinkText(from);
        if (!link)
            return ZMFs::FailWith(error, errno);
        return ::symlink(link->constData(), to.constData()) == 0 || ZMFs::FailWith(error, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL; // devices, sockets and pipes are not copied
        return ZMFs::FailWith(error, errno);
    }
    // O_NOFOLLOW makes this fail if the file was replaced by a link after the lstat above.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return ZMFs::FailWith(error, errno);
    // An existing target is never overwritten. The umask still takes bits away from the source's
    // mode.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return ZMFs::FailWith(error, errno);
    }
    bool ok = CopyContent(in, out, st.st_size);
    // Set after the content, because writing would move the modification time again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    const int saved = errno;
    // close comes first in the expression, so it runs even after a failure; its result counts, as
    // some file systems report a failed write only there.
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // O_EXCL proved that the target is ours, so the incomplete copy can be removed without
    // touching anything older.
    if (!ok) {
        errno = saved ? saved : EIO;
        ::unlink(to.constData());
        return ZMFs::FailWith(error, errno);
    }
    return true;
}

bool Exists(const QString &path)
{
    struct stat st {};
    return StatFollowing(path, st);
}

bool AppendToFile(const QString &path, const QByteArray &bytes)
{
    // O_APPEND puts every write at the current end, also when others append to the file. On
    // failure part of the bytes may already be in it.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return written == bytes.size();
}

std::optional<qint64> FileSize(const QString &path)
{
    struct stat st {};
    if (!StatFollowing(path, st))
        return std::nullopt;
    return qint64(st.st_size);
}

bool IsFolder(const QString &path)
{
    struct stat st {};
    return StatFollowing(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString &path)
{
    struct stat st {};
    return StatFollowing(path, st) && S_ISREG(st.st_mode);
}

// access checks the real user id, not the effective one, and for a folder X_OK in CanExecute means
// the right to enter it.
bool CanRead(const QString &path) { return !path.isEmpty() && ::access(Native(path).constData(), R_OK) == 0; }

bool CanExecute(const QString &path) { return !path.isEmpty() && ::access(Native(path).constData(), X_OK) == 0; }

bool MakeSymLink(const QString &target, const QString &link, int *error)
{
    return ::symlink(Native(target).constData(), Native(link).constData()) == 0 || ZMFs::FailWith(error, errno);
}

QString SymLinkTarget(const QString &link)
{
    const QByteArray native = Native(StripTrailingSlash(link));
    std::optional<QByteArray> text = LinkText(native);
    if (!text || text->isEmpty())
        return {};
    QByteArray target = *std::move(text);
    // A relative text counts from the folder holding the link: "/a/b/link" with text "../c"
    // becomes "/a/b/../c" and is then cleaned to "/a/c". This works on the text alone, so the
    // target need not exist.
    if (!target.startsWith('/'))
        target = native.left(native.lastIndexOf('/') + 1) + target;
    return QDir::cleanPath(ZMPathFromBytes(target));
}

QString CanonicalPath(const QString &path)
{
    // With a null buffer realpath allocates the result, which has to be released with free.
    char *real = path.isEmpty() ? nullptr : ::realpath(Native(path).constData(), nullptr);
    if (!real)
        return {};
    const QString out = ZMPathFromBytes(QByteArray(real));
    ::free(real);
    return out;
}

QString CanonicalLinkTarget(const QString &link, QHash<QByteArray, QByteArray> &folders)
{
    // A link at a time, as the system follows them; from the second on, each
    // stands in a folder already resolved.
    QByteArray at = Native(link);
    // The limit ends circles of links; realpath at the end then gives the final answer.
    for (int hop = 0; hop < 40; ++hop) {
        std::optional<QByteArray> text = LinkText(at);
        if (!text || text->isEmpty())
            break;
        // The text as the system reads it: relative to the folder holding the link.
        QByteArray target = *std::move(text);
        if (!target.startsWith('/'))
            target = at.left(at.lastIndexOf('/') + 1) + target;
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray name = target.mid(slash + 1);
        // Such an ending is no plain name that could be put behind a resolved folder, so realpath
        // takes over.
        if (name.isEmpty() || name == "." || name == "..")
            break;
        const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
        auto found = folders.constFind(folder);
        // Each folder is resolved once per cache, and a failure is kept as an empty entry, so many
        // links into one folder cost a single realpath. The cache does not notice folders that
        // change while the caller keeps it.
        if (found == folders.constEnd()) {
            char *real = ::realpath(folder.constData(), nullptr);
            found = folders.insert(folder, real ? QByteArray(real) : QByteArray());
            ::free(real);
        }
        if (found->isEmpty())
            break;
        // For the root the prefix is empty, giving "/name" and not "//name". Link "/m/l" with text
        // "../d/f" has the folder "/m/../d", resolved to "/d", and ends as "/d/f".
        const QByteArray resolved = (*found == "/" ? QByteArray() : *found) + '/' + name;
        struct stat st {};
        if (::lstat(resolved.constData(), &st) != 0)
            break;
        if (!S_ISLNK(st.st_mode))
            return ZMPathFromBytes(resolved);
        at = resolved;
    }
    return CanonicalPath(link); // and realpath(3) says why not
}

bool MakeFolder(const QString &path, int *error)
{
    return ::mkdir(Native(StripTrailingSlash(path)).constData(), 0777) == 0 || ZMFs::FailWith(error, errno);
}

bool MakePath(const QString &path)
{
    const QByteArray native = Native(QDir::cleanPath(path));
    // Starts after the leading "/": for "/a/b/c" it makes "/a" and "/a/b", and the call after the
    // loop makes the whole path.
    for (qsizetype slash = native.indexOf('/', 1); slash > 0; slash = native.indexOf('/', slash + 1))
        ::mkdir(native.left(slash).constData(), 0777); // existing parents are fine; the last check decides
    ::mkdir(native.constData(), 0777);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// rmdir refuses a folder that still has entries, and with the slash stripped it refuses a link to
// a folder as well.
bool RemoveEmptyFolder(const QString &path) { return ::rmdir(Native(StripTrailingSlash(path)).constData()) == 0; }

bool OpenFile(QFile &file, const QString &path, QIODevice::OpenMode mode, int *error)
{
    const int fd = ::open(Native(path).constData(), OpenFlags(mode), 0666);
    if (fd < 0)
        return ZMFs::FailWith(error, errno);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return ZMFs::FailWith(error, errno);
    }
    return true;
}

// pread leaves the descriptor's position alone. The result may be less than size, is 0 at the end
// of the file and -1 on an error.
qint64 ReadAt(int fd, void *buffer, qint64 size, qint64 offset)
{
    ssize_t got;
    do
        got = ::pread(fd, buffer, size_t(size), off_t(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

bool RenameEntry(const QString &from, const QString &to, bool noReplace, int *error)
{
    // With noReplace the kernel checks and renames in one step and fails with EEXIST; without it
    // an existing target file is replaced.
    const int rc = ::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(),
                               noReplace ? RENAME_NOREPLACE : 0);
    return rc == 0 || ZMFs::FailWith(error, errno);
}

// Has to be called right after the failed call, before anything else can change errno.
int LastError() { return errno; }

QString ErrorText(int code)
{
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    const char *text = ::strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

bool IsSuperUser() { return ::geteuid() == 0; }

QString NetworkMountSource(const QString &mountPoint)
{
    const QString wanted = QDir::cleanPath(mountPoint);
    // Mount points in the table end with "/", so "/mnt/nas" is looked up as "/mnt/nas/", while the
    // root already fits.
    const QString withSlash = wanted.endsWith(u'/') ? wanted : wanted + u'/';
    QString source;
    // Later mounts on the same point hide earlier ones: the last one counts.
    for (const TMountEntry &m : CurrentMounts())
        if (m.MountPoint == withSlash)
            source = IsNetworkFsType(m.FsType) ? m.Source : QString();
    return source;
}

QString CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return QString();
        // The path was longer than the buffer, so it is doubled and asked again, 4096 to 8192
        // bytes and so on.
        buffer.resize(buffer.size() * 2);
    }
    return ZMPathFromBytes(QByteArray(buffer.data()));
}

QString AbsoluteFromCurrent(const QString &path)
{
    if (path.startsWith(u'/'))
        return path;
    const QString current = CurrentFolder();
    return current.endsWith(u'/') ? current + path : current + u'/' + path;
}

// Works on the text alone: "a/../b" becomes "b" even where "a" is a link leading elsewhere.
QString CleanPath(const QString &path) { return QDir::cleanPath(path); }

QStringList ProcessArguments()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QByteArray all = file.readAll();
    // Every argument ends with a zero byte; dropping only the last one avoids an extra empty entry
    // in the split, while empty arguments that were really given survive.
    if (all.endsWith('\0'))
        all.chop(1);
    QStringList arguments;
    for (const QByteArray &argument : all.split('\0'))
        arguments << ZMPathFromBytes(argument);
    return arguments;
}

} // namespace ZMPosix

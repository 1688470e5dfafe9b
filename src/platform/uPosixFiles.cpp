#include "platform/uPosixFiles.h"

#include "platform/uMounts.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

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
    if (result.IsSymLink) {
        struct stat target {};
        result.IsFolder = ::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    result.Size = st.st_size;
    result.AllocatedBytes = qint64(st.st_blocks) * 512;
    result.HardLinks = st.st_nlink;
    return result;
}

std::optional<TZMVolumeSpace> VolumeSpace(const QString &path)
{
    struct statvfs vfs {};
    if (path.isEmpty() || ::statvfs(Native(path).constData(), &vfs) != 0)
        return std::nullopt;
    return TZMVolumeSpace{qint64(vfs.f_blocks) * qint64(vfs.f_frsize), qint64(vfs.f_bavail) * qint64(vfs.f_frsize)};
}

bool EnsurePrivateFolder(const QString &path)
{
    const QByteArray native = Native(StripTrailingSlash(path));
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

QString MakeUniqueFolder(const QString &parent, const QString &prefix)
{
    QByteArray pattern = Native(StripTrailingSlash(parent) + u'/' + prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return QString();
    return QFile::decodeName(pattern);
}

bool MakeFolderExclusive(const QString &path) { return ::mkdir(Native(path).constData(), 0700) == 0; }

bool CreateFileExclusive(const QString &path)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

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
    const QString withSlash = wanted.endsWith(u'/') ? wanted : wanted + u'/';
    QString source;
    // Later mounts on the same point hide earlier ones: the last one counts.
    for (const TMountEntry &m : CurrentMounts())
        if (m.MountPoint == withSlash)
            source = IsNetworkFsType(m.FsType) ? m.Source : QString();
    return source;
}

} // namespace ZMPosix

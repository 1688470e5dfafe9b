#include "platform/uPosixFiles.h"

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

// "\040"-style escapes of /proc/self/mountinfo fields.
QString UnescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

bool IsNetworkFsType(const QByteArray &type)
{
    static const QList<QByteArray> kinds{"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs",
                                         "9p", "ceph", "glusterfs", "davfs", "fuse.sshfs",
                                         "fuse.rclone", "fuse.davfs2"};
    return kinds.contains(type);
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
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString wanted = StripTrailingSlash(QDir::cleanPath(mountPoint));
    QString source;
    // Later lines mount over earlier ones at the same point: the last one counts.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        if (UnescapeMountField(fields[4]) != wanted)
            continue;
        source = IsNetworkFsType(fields[dash + 1]) ? UnescapeMountField(fields[dash + 2]) : QString();
    }
    return source;
}

} // namespace ZMPosix

/*
 * Reads the kernel's mount table and answers questions about it: which mounts to show, which one
 * holds a path, and of what kind it is. CurrentMounts keeps the parsed table and reads it again
 * only when poll reports a change, unless an override is set. VisibleMounts filters that table and
 * keeps its own result for as long as the table stays the same. The path comparisons rely on mount
 * points that end in a slash.
 */
#include "platform/uMounts.h"
#include "platform/uPaths.h"

#include "platform/uPathBytes.h"

#include <QFile>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Mountinfo writes a space inside a field as "\040": octal 040 is 32, so "My\040Disk" becomes "My
// Disk". A backslash without three octal digits after it is kept as it stands.
QByteArray DecodeOctalEscapes(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// Lock guards every other member. Fd stays open between calls because the kernel keeps the change
// mark per open file.
struct TLiveTable
{
    QMutex Lock;
    int Fd = -1;
    bool Loaded = false;
    QList<TMountEntry> Mounts;
    std::optional<QList<TMountEntry>> Override;
};

TLiveTable &Live()
{
    static TLiveTable table;
    return table;
}

QByteArray ReadAll(int fd)
{
    QByteArray text;
    char buf[16384];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, n);
    }
    return text;
}

// The kernel flags the open mountinfo file with POLLPRI after every change.
bool TableChanged(int fd)
{
    pollfd p{fd, POLLPRI, 0};
    // A timeout of 0 makes this a question that returns at once, not a wait.
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
}

// tmpfs is not among them: it holds files of the user's, and DriveKindOf reports it as Ram.
const QSet<QByteArray> &PseudoFsTypes()
{
    static const QSet<QByteArray> types{
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "binfmt_misc",
        "autofs", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "ramfs"};
    return types;
}

bool IsSystemMountPoint(const QString &mp)
{
    static const char *const hidden[] = {"/proc/", "/sys/", "/dev/", "/run/", "/snap/", "/boot/efi/"};
    // Tested before the list, whose "/run/" would otherwise hide the volumes a desktop mounts
    // here.
    if (mp.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const char *prefix : hidden)
        if (mp.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

// For "36 35 98:0 / /mnt rw,noatime - ext4 /dev/sda1 rw" the dash is field 6, so the type is field
// 7, the source field 8 and the super options field 9. Optional fields before the dash move these
// along, which is why they are counted from it. Lines are split before the escapes are decoded, or
// a space in a name would make two fields.
QList<TMountEntry> ParseMountInfo(const QByteArray &text)
{
    QList<TMountEntry> result;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const QList<QByteArray> fields = line.split(' ');
        const int dash = int(fields.indexOf("-"));
        // Six fields must precede the dash, and type and source must follow it; super options may
        // be absent.
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
            continue;
        const QList<QByteArray> devParts = fields[2].split(':');
        TMountEntry entry;
        entry.MountPoint = IncludeTrailingSlash(ZMPathFromBytes(DecodeOctalEscapes(fields[4])));
        if (!entry.MountPoint.startsWith('/'))
            continue;
        if (devParts.size() == 2)
            entry.Device = makedev(devParts[0].toUInt(), devParts[1].toUInt());
        entry.ReadOnly = fields[5].split(',').contains("ro");
        entry.MountOptions = fields[5];
        entry.FsType = DecodeOctalEscapes(fields[dash + 1]);
        entry.Source = ZMPathFromBytes(DecodeOctalEscapes(fields[dash + 2]));
        if (dash + 3 < fields.size())
            entry.SuperOptions = fields[dash + 3];
        result.append(entry);
    }
    return result;
}

// The copy handed out shares its data with the kept table until one of them changes, which
// VisibleMounts uses to recognise an unchanged table. When the file cannot be opened the list is
// empty, and the next call tries again.
QList<TMountEntry> CurrentMounts()
{
    TLiveTable &t = Live();
    QMutexLocker lock(&t.Lock);
    if (t.Override)
        return *t.Override;
    if (t.Fd < 0)
        t.Fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (t.Fd >= 0 && (!t.Loaded || TableChanged(t.Fd))) {
        t.Mounts = ParseMountInfo(ReadAll(t.Fd));
        t.Loaded = true;
    }
    return t.Mounts;
}

// An empty optional brings the live table back; an empty list is an override with no mounts.
void SetMountTableOverride(const std::optional<QList<TMountEntry>> &mounts)
{
    TLiveTable &t = Live();
    QMutexLocker lock(&t.Lock);
    t.Override = mounts;
}

namespace {

// The visible mounts of a table (root first, pseudo and system mounts left
// out, a mount hidden by a later one on the same point gone).
QList<TMountEntry> VisibleMountsOf(const QList<TMountEntry> &mounts)
{
    QList<TMountEntry> result;
    for (const TMountEntry &m : mounts) {
        if (PseudoFsTypes().contains(m.FsType) || IsSystemMountPoint(m.MountPoint))
            continue;
        // A later mount on the same point hides the earlier one.
        result.removeIf([&](const TMountEntry &e) { return e.MountPoint == m.MountPoint; });
        result.append(m);
    }
    const auto root = std::find_if(result.begin(), result.end(),
                                   [](const TMountEntry &e) { return e.MountPoint == QLatin1String("/"); });
    if (root == result.end()) {
        TMountEntry fallback;
        fallback.MountPoint = QStringLiteral("/");
        result.prepend(fallback);
    } else {
        // Moves root to the front and keeps the order of the rest: A, B, /, C becomes /, A, B, C.
        std::rotate(result.begin(), root, root + 1);
    }
    return result;
}

} // namespace

QList<TMountEntry> VisibleMounts()
{
    // Asked for every folder a search reports from: made again only when
    // the table changed. The table last seen is held, so that a new one
    // never has its address.
    static QMutex lock;
    static QList<TMountEntry> seen, visible;
    const QList<TMountEntry> current = CurrentMounts();
    QMutexLocker locked(&lock);
    // An empty table is always worked out anew: it could match the empty seen of the first call,
    // and visible would then be returned without its root entry.
    if (current.isEmpty() || current.constData() != seen.constData() || current.size() != seen.size()) {
        visible = VisibleMountsOf(current);
        seen = current;
    }
    return visible;
}

bool IsNetworkFsType(const QByteArray &fsType)
{
    static const QSet<QByteArray> types{
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
        "lustre", "davfs", "fuse.sshfs", "fuse.glusterfs", "fuse.s3fs", "fuse.davfs2",
        "fuse.rclone", "fuse.cephfs"};
    return types.contains(fsType);
}

bool IsRemovableMountPoint(const QString &mountPoint)
{
    return mountPoint.startsWith(QLatin1String("/media/")) || mountPoint.startsWith(QLatin1String("/run/media/"));
}

// The longest mount point that begins the path wins: of "/" and "/home/", "/home/user" gets
// "/home/". The closing slash keeps "/media/usb2" from matching "/media/usb/". With equal lengths
// the later mount wins, as it covers the earlier one. Nothing is returned when no mount fits.
std::optional<TMountEntry> MountOfPath(const QList<TMountEntry> &mounts, const QString &path)
{
    const QString probe = IncludeTrailingSlash(path);
    std::optional<TMountEntry> best;
    for (const TMountEntry &m : mounts)
        if (probe.startsWith(m.MountPoint) && (!best || m.MountPoint.size() >= best->MountPoint.size()))
            best = m;
    return best;
}

// The file system type decides before the place does, so a network share below "/media/" is
// Network and not Removable.
TDriveKind DriveKindOf(const TMountEntry &mount)
{
    if (IsNetworkFsType(mount.FsType))
        return TDriveKind::Network;
    if (mount.FsType == "iso9660" || mount.FsType == "udf")
        return TDriveKind::Optical;
    if (mount.FsType == "tmpfs")
        return TDriveKind::Ram;
    return IsRemovableMountPoint(mount.MountPoint) ? TDriveKind::Removable : TDriveKind::Fixed;
}

// Compares whole options: "ro" does not match "errors=remount-ro".
bool MountHasOption(const TMountEntry &mount, const QByteArray &option)
{
    return mount.MountOptions.split(',').contains(option) || mount.SuperOptions.split(',').contains(option);
}

bool IsVisibleMountPoint(const QString &path)
{
    if (!path.startsWith(u'/'))
        return false;
    // Mount points carry a closing slash, so "/mnt" is looked up as "/mnt/".
    const QString slashed = path.endsWith(u'/') ? path : path + u'/';
    for (const TMountEntry &mount : VisibleMounts())
        if (mount.MountPoint == slashed)
            return true;
    return false;
}

QString ShownMountPoint(const QString &mountPoint)
{
    // "/mnt/" is shown as "/mnt"; the root, a single character, keeps its slash.
    return mountPoint.size() > 1 && mountPoint.endsWith(u'/') ? mountPoint.chopped(1) : mountPoint;
}

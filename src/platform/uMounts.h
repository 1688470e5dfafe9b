#pragma once
// The mount table, read from /proc/self/mountinfo and re-read only when the
// kernel reports a change. Tests replace it with a fixed table.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

struct TMountEntry
{
    QString MountPoint;   // absolute, with a trailing "/"
    QString Source;       // device or remote name
    QByteArray FsType;    // "ext4", "nfs4", "fuse.sshfs"...
    dev_t Device = 0;
    bool ReadOnly = false;
    QByteArray MountOptions; // per mount: "rw,nosuid,relatime"
    QByteArray SuperOptions; // of the file system: "rw,acl,errors=remount-ro"
};

// What kind of drive a mount is, as the drives panel and the disk dialog show it.
enum class TDriveKind { Fixed, Removable, Network, Optical, Ram };
TDriveKind DriveKindOf(const TMountEntry &mount);
// Whether an option ("acl", "ro") is set on the mount or its file system.
bool MountHasOption(const TMountEntry &mount, const QByteArray &option);

// Parses the mountinfo format (octal escapes such as "\040" decoded); lines
// that do not parse are skipped.
QList<TMountEntry> ParseMountInfo(const QByteArray &text);

// The current table: every mount, in mount order.
QList<TMountEntry> CurrentMounts();
// Mounts a user would browse: pseudo file systems and the kernel's and the
// runtime's own mounts left out, shadowed mounts dropped, "/" always first.
QList<TMountEntry> VisibleMounts();
// Replaces the table with a fixed one (tests); std::nullopt returns to the live table.
void SetMountTableOverride(const std::optional<QList<TMountEntry>> &mounts);

bool IsNetworkFsType(const QByteArray &fsType);
bool IsRemovableMountPoint(const QString &mountPoint);
// A mount point as a user reads it: without the trailing "/", but "/" itself.
QString ShownMountPoint(const QString &mountPoint);
// Whether the path (with or without its trailing "/") is the mount point of
// a mount a user browses: a volume's root, which is neither moved, deleted
// nor renamed as a folder is.
bool IsVisibleMountPoint(const QString &path);
// The mount holding the path (longest matching prefix), or none.
std::optional<TMountEntry> MountOfPath(const QList<TMountEntry> &mounts, const QString &path);

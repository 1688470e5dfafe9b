/*
 * Turns one mount table entry into facts about its volume. The label and UUID are found by looking
 * for the udev link that resolves to the same device node as the mount's source, and the sector
 * size is read from sysfs by device number. Features are judged from the entry's file-system type
 * and option strings. A fact that cannot be found keeps its empty, zero or false default.
 */
#include "platform/uVolumeFacts.h"

#include "platform/uPathBytes.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/sysmacros.h>

namespace {

// udev writes unusual bytes of a name as "\xNN".
QString DecodeUdevName(const QString &name)
{
    // Bytes are collected first and decoded as UTF-8 only at the end, because one character may
    // span several escapes: "\xc3\xa9" becomes two bytes and then a single "é". A backslash
    // without two valid hex digits after it is kept as it stands.
    QByteArray out;
    const QByteArray raw = name.toUtf8();
    for (int i = 0; i < raw.size(); ++i) {
        bool ok = false;
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return QString::fromUtf8(out);
}

// The entry of a /dev/disk folder whose link leads to the device.
QString NameLeadingTo(const QString &folder, const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir dir(folder);
    // The links lead to device nodes, not regular files, so QDir::System is needed for them to be
    // listed.
    for (const QString &name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFileInfo(dir.filePath(name)).canonicalFilePath() == target)
            return name;
    return {};
}

int ReadNumber(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
}

} // namespace

TVolumeFacts VolumeFactsOf(const TMountEntry &mount, const QString &diskFolder)
{
    TVolumeFacts facts;
    if (mount.Source.startsWith(u'/')) {
        facts.Label = DecodeUdevName(NameLeadingTo(diskFolder + QStringLiteral("by-label"), mount.Source));
        facts.Uuid = NameLeadingTo(diskFolder + QStringLiteral("by-uuid"), mount.Source);
    }
    if (mount.Device) {
        // A partition has no queue of its own: its disk's holds the sector size.
        const QString sys = QStringLiteral("/sys/dev/block/%1:%2/").arg(major(mount.Device)).arg(minor(mount.Device));
        facts.SectorSize = ReadNumber(sys + QStringLiteral("queue/logical_block_size"));
        // The entry under /sys/dev/block is itself a link into the disk's folder, so ".." is taken
        // from where it leads: for a partition sda1 that is sda.
        if (facts.SectorSize <= 0)
            facts.SectorSize = ReadNumber(sys + QStringLiteral("../queue/logical_block_size"));
    }
    return facts;
}

TFsFeatures FsFeaturesOf(const TMountEntry &mount)
{
    static const QSet<QByteArray> caseInsensitive{"vfat", "msdos", "exfat"};
    static const QSet<QByteArray> compressing{"btrfs", "zfs", "f2fs", "ntfs", "ntfs3"};
    TFsFeatures f;
    f.CasePreserved = mount.FsType != "msdos";
    f.CaseSensitiveSearch = !caseInsensitive.contains(mount.FsType);
    f.UnicodeOnDisk = mount.FsType != "msdos";
    f.PersistentAcls = MountHasOption(mount, "acl") || MountHasOption(mount, "posixacl");
    f.SupportsCompression = compressing.contains(mount.FsType);
    // The last compression option wins, so "compress=zstd,compress=no" ends as not compressed.
    for (const QByteArray &option : (mount.MountOptions + ',' + mount.SuperOptions).split(','))
        if (option.startsWith("compress=") || option.startsWith("compress-force=") || option == "compress")
            f.VolumeCompressed = !option.endsWith("=none") && !option.endsWith("=no");
    return f;
}

bool ZMPathHonoursNameCase(const QString &path)
{
    const std::optional<TMountEntry> mount = MountOfPath(CurrentMounts(), path);
    return !mount || FsFeaturesOf(*mount).CaseSensitiveSearch;
}

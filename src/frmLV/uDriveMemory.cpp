/*
 * Keeps, for each mount point, the folder last shown under it; paths that are not absolute are
 * ignored.
 */
#include "frmLV/uDriveMemory.h"

#include "platform/uMounts.h"

#include <optional>

void TDriveMemory::Remember(const QString &folder)
{
    if (!folder.startsWith(u'/'))
        return;
    if (const std::optional<TMountEntry> mount = MountOfPath(CurrentMounts(), folder))
        FLast.insert(mount->MountPoint, folder);
}

QString TDriveMemory::LastOn(const QString &volumeRoot) const
{
    if (volumeRoot.isEmpty())
        return QString();
    // With the slash added, "/mnt/usb" and "/mnt/usb/" look up the same key.
    return FLast.value(volumeRoot.endsWith(u'/') ? volumeRoot : volumeRoot + u'/');
}

#pragma once
// Facts about a mounted volume that the disk properties show: its label and
// file-system UUID as udev names them under /dev/disk, the sector size of its
// block device, and which features its file-system type has.
#include "platform/uMounts.h"

#include <QString>

struct TVolumeFacts
{
    QString Label;   // empty when the volume has none
    QString Uuid;    // as spelt in /dev/disk/by-uuid; empty when unknown
    int SectorSize = 0; // bytes; 0 when the device does not say
};

struct TFsFeatures
{
    bool CasePreserved = false;
    bool CaseSensitiveSearch = false;
    bool UnicodeOnDisk = false;
    bool PersistentAcls = false;
    bool SupportsCompression = false;
    bool VolumeCompressed = false;
};

// diskFolder: where the by-label and by-uuid folders are (tests give their own).
TVolumeFacts VolumeFactsOf(const TMountEntry &mount, const QString &diskFolder = QStringLiteral("/dev/disk/"));
// The features of a file-system type; ACLs and compression from the mount's options.
TFsFeatures FsFeaturesOf(const TMountEntry &mount);
// Whether the file system holding path tells names apart by letter case
// ("Docs" and "docs" two entries); true when its mount is not known.
bool ZMPathHonoursNameCase(const QString &path);

#pragma once
// The volume cache: for each mount point asked about, its file-system flags
// and whether deleting there bypasses the trash. Filled on demand, kept until
// the process ends; used from the GUI thread only.
#include <QString>

#include <cstdint>

struct TVolumeInfo
{
    QString VolumeRoot;     // mount point, with a trailing "/"
    std::uint32_t FSFlags = 0; // statvfs() f_flag bits (ST_RDONLY, ST_NOSUID...)
    bool NukeOnDelete = false; // no trash can take items of this volume
};

// Index of the volume holding an existing path, -1 when it is unknown. An
// index stays valid until the next volume is added.
int GetVolumeInfoIndex(const QString &path);
const TVolumeInfo &VolumeInfoAt(int index);
// Whether deleting on the path's volume bypasses the trash; true when that
// cannot be told.
bool IsVolumeNukeOnDelete(const QString &path);
// Forgets every volume (tests, and a changed mount table).
void ClearVolumeCache();

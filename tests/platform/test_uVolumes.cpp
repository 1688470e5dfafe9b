/*
 * Checks the volume cache: a path leads to an index, the index to the volume's root and flags, and
 * a path's volume also decides whether deleting there goes past the trash.
 */
#include "platform/uMounts.h"
#include "platform/uVolumes.h"

#include "zmTestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

TEST(Volumes, CachesEachVolumeWithItsFlagsAndTrash)
{
    // Drops volumes cached by earlier tests, so the index comes from a fresh lookup.
    ClearVolumeCache();
    // The sandbox's home trash lives on the same volume as its folders.
    const QString folder = ZMTest::NewTempFolder();
    const int index = GetVolumeInfoIndex(folder);
    ASSERT_GE(index, 0);
    const TVolumeInfo &volume = VolumeInfoAt(index);
    EXPECT_TRUE(folder.startsWith(volume.VolumeRoot)) << volume.VolumeRoot.toStdString();
    struct statvfs fs;
    ASSERT_EQ(::statvfs(QFile::encodeName(volume.VolumeRoot).constData(), &fs), 0);
    EXPECT_EQ(volume.FSFlags, static_cast<std::uint32_t>(fs.f_flag));
    EXPECT_FALSE(IsVolumeNukeOnDelete(folder));
    EXPECT_EQ(GetVolumeInfoIndex(folder + QStringLiteral(".")), index);

    // A path that does not exist has no volume, and without a volume there is no trash to use.
    EXPECT_EQ(GetVolumeInfoIndex(folder + QStringLiteral("missing/file")), -1);
    EXPECT_TRUE(IsVolumeNukeOnDelete(folder + QStringLiteral("missing/file")));
}

TEST(Volumes, ReadOnlyVolumeHasNoTrash)
{
    ClearVolumeCache();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("ro"));
    TMountEntry root{QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", 1, false};
    TMountEntry readOnly{folder, QStringLiteral("/dev/sr0"), "iso9660", 2, true};
    SetMountTableOverride(QList<TMountEntry>{root, readOnly});
    EXPECT_TRUE(IsVolumeNukeOnDelete(folder));
    const int index = GetVolumeInfoIndex(folder);
    ASSERT_GE(index, 0);
    EXPECT_EQ(VolumeInfoAt(index).VolumeRoot, folder);
    // The override is process-wide, so it is lifted first and the volumes cached under it are
    // dropped after.
    SetMountTableOverride(std::nullopt);
    ClearVolumeCache();
}

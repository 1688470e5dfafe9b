/*
 * Checks what is derived from a hand-built mount entry: the label and UUID found by following
 * links in a disk folder the test supplies, and the features that follow from the file system type
 * and mount options.
 */
#include "platform/uVolumeFacts.h"

#include "zmTestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(VolumeFacts, LabelAndUuidFromTheDiskLinks)
{
    // A /dev/disk of our own: links named by label and by UUID lead to the device.
    const QString disk = ZMTest::NewTempFolder(QStringLiteral("disk"));
    const QString device = disk + "sdz1";
    // Its label link also lies in by-label, so a lookup that took the first link found, without
    // comparing targets, could return "Other".
    const QString other = disk + "sdz2";
    ZMTest::WriteFile(device, "");
    ZMTest::WriteFile(other, "");
    QDir().mkpath(disk + "by-label");
    QDir().mkpath(disk + "by-uuid");
    ASSERT_TRUE(QFile::link(other, disk + "by-label/Other"));
    // The link name holds the four characters \x20 where the label has a space, so the lookup must
    // decode the name to give "My Disk".
    ASSERT_TRUE(QFile::link(device, disk + "by-label/My\\x20Disk"));
    ASSERT_TRUE(QFile::link(device, disk + "by-uuid/1234-ABCD"));
    TMountEntry mount{QStringLiteral("/media/x/"), device, "vfat", 0, false};
    const TVolumeFacts facts = VolumeFactsOf(mount, disk);
    EXPECT_EQ(facts.Label, QStringLiteral("My Disk"));
    EXPECT_EQ(facts.Uuid, QStringLiteral("1234-ABCD"));
    // A network source has neither.
    mount.Source = QStringLiteral("server:/export");
    EXPECT_TRUE(VolumeFactsOf(mount, disk).Label.isEmpty());
}

TEST(VolumeFacts, FeaturesByTypeAndOptions)
{
    struct TCase { const char *Type; const char *Options; bool CaseSearch, Acls, Compression, Compressed; };
    // ACLs need the acl option. btrfs supports compression with or without options, but the volume
    // counts as compressed only with compress=zstd:3.
    const TCase cases[] = {
        {"ext4", "rw,relatime", true, false, false, false},
        {"ext4", "rw,acl", true, true, false, false},
        {"vfat", "rw", false, false, false, false},
        {"btrfs", "rw,compress=zstd:3", true, false, true, true},
        {"btrfs", "rw", true, false, true, false},
    };
    for (const TCase &c : cases) {
        const TMountEntry m{QStringLiteral("/"), QStringLiteral("/dev/x"), c.Type, 0, false, c.Options, {}};
        const TFsFeatures f = FsFeaturesOf(m);
        EXPECT_TRUE(f.CasePreserved) << c.Type;
        EXPECT_EQ(f.CaseSensitiveSearch, c.CaseSearch) << c.Type << c.Options;
        EXPECT_EQ(f.PersistentAcls, c.Acls) << c.Type << c.Options;
        EXPECT_EQ(f.SupportsCompression, c.Compression) << c.Type << c.Options;
        EXPECT_EQ(f.VolumeCompressed, c.Compressed) << c.Type << c.Options;
    }
}

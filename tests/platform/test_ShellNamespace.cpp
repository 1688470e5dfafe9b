// The namespace's folders on a fixed mount table and a private tree.
#include "platform/ShellFolder.h"
#include "platform/uMounts.h"
#include "platform/uTrash.h"
#include "platform/uXdgDirs.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mount points are given with a trailing slash, the form ParseMountInfo produces. The source and
// the options stay unset, so these entries suit only tests that look at the place, the type and
// the read-only mark.
TMountEntry Mount(const QString &mp, const QByteArray &fs, bool ro = false)
{
    TMountEntry m;
    m.MountPoint = mp;
    m.FsType = fs;
    m.ReadOnly = ro;
    return m;
}

// Each test gets its own folder tree and a mount table that claims parts of it are separate
// volumes. Nothing is really mounted: "net" and "ro" are plain writable folders, and only the
// table makes them a network share and a read-only volume.
class ShellNamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Links are resolved first so that the expected paths match those read back from canonical
        // lists. canonicalFilePath returns no trailing slash, and an empty string for a missing
        // path, so the folder must exist by now and the slash is added by hand.
        FRoot = QFileInfo(ZMTest::NewTempFolder("ns")).canonicalFilePath() + "/";
        QDir().mkpath(FRoot + "vol/docs");
        QDir().mkpath(FRoot + "net");
        QDir().mkpath(FRoot + "ro");
        // The order matters, as the Computer folder is expected to list its volumes in the order
        // of this table. /proc and /run/user/0 are here to be left out of that listing.
        SetMountTableOverride(QList<TMountEntry>{
            Mount("/proc/", "proc"), Mount("/", "ext4"), Mount("/run/user/0/", "tmpfs"),
            Mount(FRoot + "vol/", "xfs"), Mount(FRoot + "net/", "nfs4"), Mount(FRoot + "ro/", "ext4", true)});
    }
    // The override outlives the fixture object. Left in place, it would also feed tests that want
    // the system's own table, such as the end of MountInfo.
    void TearDown() override { SetMountTableOverride(std::nullopt); }

    // A failed enumeration is recorded but does not end the test, since gtest's ASSERT macros need
    // a function returning void. The caller then goes on with whatever children were collected.
    static std::vector<TShellChild> List(const ShellFolderPtr &folder, quint32 flags)
    {
        std::vector<TShellChild> children;
        EXPECT_TRUE(folder->EnumObjects(flags, children));
        return children;
    }
    // The pointer leads into the caller's vector and is null when the name is missing. With a
    // temporary from List it may only be tested within the same statement.
    static const TShellChild *Find(const std::vector<TShellChild> &children, const QString &name)
    {
        for (const TShellChild &c : children)
            if (c.Data.cFileName == name)
                return &c;
        return nullptr;
    }

    QString FRoot;
};

// Hidden entries need their own flag; asking for folders and non-folders alone leaves them out.
constexpr quint32 KAll = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

} // namespace

TEST_F(ShellNamespace, CanonicalListUsesTheLongestMount)
{
    ZMTest::WriteFile(FRoot + "vol/docs/a.txt", "abc");
    const ItemIdList list = AbsoluteListOfPath(FRoot + "vol/docs/a.txt");
    // Four items: the Computer root, the volume, "docs" and "a.txt". The folders above the mount
    // point get no items, as the volume item carries the whole mount point.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.RootOf(0), TItemRoot::Computer);
    // Both "/" and "vol/" hold this path, and the longer one wins.
    EXPECT_EQ(list.VolumeMountPoint(1), FRoot + "vol/");
    EXPECT_EQ(list.VolumeFsType(1), "xfs");
    EXPECT_EQ(list.EntryName(2), "docs");
    EXPECT_EQ(list.EntryName(3), "a.txt");
    EXPECT_EQ(PathOfAbsoluteList(list), FRoot + "vol/docs/a.txt");
    // The "/" mount holds the rest; missing paths do not parse unless asked.
    EXPECT_EQ(AbsoluteListOfPath(FRoot + "net2", false).VolumeMountPoint(1), "/");
    EXPECT_TRUE(AbsoluteListOfPath(FRoot + "missing").IsNone());
    // Without the existence check a relative path still gives none, because it has no place below
    // a mount.
    EXPECT_TRUE(AbsoluteListOfPath("relative/path", false).IsNone());
}

TEST_F(ShellNamespace, ComputerAndNetworkListTheirVolumes)
{
    const ShellFolderPtr desktop = DesktopShellFolder();
    const std::vector<TShellChild> roots = List(desktop, KAll);
    ASSERT_EQ(roots.size(), 4u);

    const ShellFolderPtr computer = desktop->BindToObject(ItemIdList::RootItem(TItemRoot::Computer));
    ASSERT_TRUE(computer);
    const std::vector<TShellChild> volumes = List(computer, KAll);
    QStringList points;
    for (const TShellChild &c : volumes)
        points << computer->GetDisplayNameOf(c.Id, SHGDN_FORPARSING);
    // The checks below pick volumes by these positions: 1 is vol, 2 is net and 3 is ro.
    EXPECT_EQ(points, QStringList({"/", FRoot + "vol/", FRoot + "net/", FRoot + "ro/"})); // no /proc, no /run
    EXPECT_EQ(computer->GetDisplayNameOf(volumes[1].Id, SHGDN_NORMAL), "vol");
    EXPECT_TRUE(computer->GetAttributesOf(volumes[3].Id, SFGAO_READONLY));
    // The read-only mark from the table also takes away the right to drop files there.
    EXPECT_FALSE(computer->GetAttributesOf(volumes[3].Id, SFGAO_DROPTARGET));
    // The nfs4 type alone makes the volume slow; the folder behind it is local.
    EXPECT_TRUE(computer->GetAttributesOf(volumes[2].Id, SFGAO_ISSLOW));

    const ShellFolderPtr network = desktop->BindToObject(ItemIdList::RootItem(TItemRoot::Network));
    const std::vector<TShellChild> shares = List(network, KAll);
    // Of the six mounts in the table only the nfs4 one is a network file system. It appears here
    // as well as under Computer.
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(network->GetDisplayNameOf(shares[0].Id, SHGDN_FORPARSING), FRoot + "net/");
    ZMTest::WriteFile(FRoot + "net/f.txt", "x");
    const ShellFolderPtr share = network->BindToObject(shares[0].Id);
    ASSERT_TRUE(share);
    EXPECT_TRUE(Find(List(share, KAll), "f.txt"));
    EXPECT_FALSE(network->BindToObject(volumes[1].Id)); // a local volume is no network share
}

TEST_F(ShellNamespace, FolderEnumerationGivesFindData)
{
    const QString dir = FRoot + "vol/docs/";
    ZMTest::WriteFile(dir + "a.txt", "hello");
    ZMTest::WriteFile(dir + ".hidden", "");
    QDir().mkpath(dir + "sub");
    ASSERT_EQ(symlink("sub", QFile::encodeName(dir + "linkdir").constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(dir + "dangling").constData()), 0);
    // The first time is the last access, the second the last write, which gets half a second to
    // show that fractions survive.
    struct timespec times[2] = {{1000000000, 0}, {1600000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir + "a.txt").constData(), times, 0), 0);

    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(dir));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->FileSystemPath(), dir);
    const std::vector<TShellChild> all = List(folder, KAll);
    // a.txt, .hidden, sub, linkdir and dangling; "." and ".." are not reported.
    EXPECT_EQ(all.size(), 5u);

    const TShellChild *file = Find(all, "a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Data.nFileSize, 5u);
    // The normal attribute stands only where no other applies, so .hidden below has the hidden bit
    // alone.
    EXPECT_EQ(file->Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_NORMAL)); // we run with write access
    // File times count 100 ns steps from 1601, and 11644473600 seconds lie between that and 1970.
    // Here 13244473600 seconds times 10000000, plus 5000000 for the half second, gives
    // 132444736005000000.
    EXPECT_EQ(file->Data.ftLastWriteTime, (1600000000ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
    EXPECT_EQ(file->Data.ftLastAccessTime, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_NE(file->Data.ftCreationTime, 0u);
    EXPECT_EQ(Find(all, ".hidden")->Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Find(all, "sub")->Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_DIRECTORY));
    // A link to a folder carries the folder bit of its target as well as the link's own bit. The
    // dangling link has no target to ask and keeps only the latter, which is why it is listed
    // among the non-folders.
    EXPECT_EQ(Find(all, "linkdir")->Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(Find(all, "dangling")->Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_REPARSE_POINT));

    // Without the flag for hidden entries the five shrink to four, split evenly between the two
    // kinds.
    EXPECT_EQ(List(folder, SHCONTF_NONFOLDERS).size(), 2u);          // a.txt, dangling
    EXPECT_EQ(List(folder, SHCONTF_FOLDERS).size(), 2u);             // sub, linkdir
    EXPECT_FALSE(Find(List(folder, SHCONTF_NONFOLDERS), ".hidden"));

    // The second argument is the set of attributes asked for; all bits set asks for everything at
    // once.
    const quint32 linkAttrs = folder->GetAttributesOf(Find(all, "linkdir")->Id, ~0u);
    EXPECT_TRUE(linkAttrs & SFGAO_LINK);
    EXPECT_TRUE(linkAttrs & SFGAO_FOLDER);
    EXPECT_TRUE(folder->GetAttributesOf(Find(all, ".hidden")->Id, SFGAO_HIDDEN));
    // The result is compared with the full mask, as a plain truth test would pass with just one of
    // the three bits set.
    EXPECT_TRUE(folder->GetAttributesOf(file->Id, SFGAO_CANRENAME | SFGAO_FILESYSTEM | SFGAO_STREAM)
                == (SFGAO_CANRENAME | SFGAO_FILESYSTEM | SFGAO_STREAM));
    EXPECT_FALSE(folder->GetAttributesOf(file->Id, SFGAO_FOLDER));
    // The item is well formed but names no file, so even a request for all attributes gives zero.
    EXPECT_EQ(folder->GetAttributesOf(ItemIdList::EntryItem("gone"), ~0u), 0u);

    int error = 0;
    std::vector<TShellChild> none;
    // This folder is made directly from a path, because AbsoluteListOfPath gives none for a
    // missing one. Making it succeeds; the missing folder shows only when it is enumerated, as an
    // errno value.
    EXPECT_FALSE(FileSystemShellFolder(ItemIdList::Desktop(), FRoot + "missing/")->EnumObjects(KAll, none, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(ShellNamespace, ReadOnlyVolumeMarksItsItems)
{
    // This write works because "ro" is read-only only in the table. The attribute checked below
    // therefore comes from the mount and not from the file's mode.
    ZMTest::WriteFile(FRoot + "ro/f.txt", "x");
    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(FRoot + "ro/"));
    ASSERT_TRUE(folder);
    const std::vector<TShellChild> all = List(folder, KAll);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Data.dwFileAttributes, quint32(FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(folder->GetAttributesOf(all[0].Id, SFGAO_READONLY));
}

TEST(FindDataRules, WritabilityFollowsOwnerGroupOther)
{
    // The arguments are the mode, the file's owner and group, then the user and the groups that
    // user is in. Just one class of bits is consulted: owner, else group, else other. With 0022
    // the owner is refused although group and other may write.
    const QList<quint32> groups{100, 200};
    EXPECT_TRUE(ModeWritableBy(0200, 1000, 5, 1000, groups));
    EXPECT_FALSE(ModeWritableBy(0022, 1000, 100, 1000, groups)); // owner bits decide for the owner
    EXPECT_TRUE(ModeWritableBy(0020, 1, 200, 1000, groups));
    EXPECT_FALSE(ModeWritableBy(0202, 1, 200, 1000, groups));    // group bits decide for members
    EXPECT_TRUE(ModeWritableBy(0002, 1, 300, 1000, groups));
    EXPECT_TRUE(ModeWritableBy(0000, 1, 300, 0, groups));        // root writes everything
}

TEST(FindDataRules, FileTimeConversions)
{
    // The 11644473600 seconds from 1601 to 1970, in steps of 100 ns.
    EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ULL);
    const QDateTime t(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    EXPECT_EQ(FileTimeToUtcDateTime(DateTimeToFileTime(t)), t);
    // Zero stands for "no time" and pairs with an invalid QDateTime in both directions, so it does
    // not turn into a date in 1601.
    EXPECT_FALSE(FileTimeToUtcDateTime(0).isValid());
    EXPECT_EQ(DateTimeToFileTime(QDateTime()), 0u);
}

TEST_F(ShellNamespace, RenameNeverReplaces)
{
    const QString dir = FRoot + "vol/docs/";
    ZMTest::WriteFile(dir + "a.txt", "a");
    ZMTest::WriteFile(dir + "b.txt", "b");
    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(dir));
    int error = 0;
    // A taken name gives none and EEXIST, and the target keeps its content, unlike a plain
    // rename(), which would replace it.
    EXPECT_TRUE(folder->SetNameOf(ItemIdList::EntryItem("a.txt"), "b.txt", &error).IsNone());
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(ZMTest::ReadFile(dir + "b.txt"), "b");
    // A new name must be a single real entry: a slash would move the file elsewhere, and the
    // others name no new entry. All are refused with EINVAL and a.txt stays, as the last rename
    // below relies on it.
    for (const char *bad : {"x/y", "..", ".", ""}) {
        EXPECT_TRUE(folder->SetNameOf(ItemIdList::EntryItem("a.txt"), bad, &error).IsNone()) << bad;
        EXPECT_EQ(error, EINVAL);
    }
    // Success returns the item under its new name, which callers need since the old item no longer
    // names a file.
    EXPECT_EQ(folder->SetNameOf(ItemIdList::EntryItem("a.txt"), "c d.txt", &error), ItemIdList::EntryItem("c d.txt"));
    EXPECT_EQ(ZMTest::ReadFile(dir + "c d.txt"), "a");
}

TEST_F(ShellNamespace, CraftedListsNeverLeaveTheirFolder)
{
    const ItemIdList volume = AbsoluteListOfPath(FRoot + "vol/");
    // EntryItem takes these names as they are, so the check has to come when a path is made from
    // the list. Joined blindly, "vol/" and "a/../../etc" would lead to "etc" beside "vol". Path,
    // binding and display name are each tried, as each can turn an item into a path.
    for (const char *name : {"..", ".", "a/../../etc"}) {
        const ItemIdList evil = volume.Appended(ItemIdList::EntryItem(name));
        EXPECT_TRUE(PathOfAbsoluteList(evil).isEmpty()) << name;
        EXPECT_FALSE(BindToAbsolute(evil)) << name;
        EXPECT_TRUE(BindToAbsolute(volume)->GetDisplayNameOf(evil.Last(), SHGDN_FORPARSING).isEmpty());
    }
    // The mount point inside a volume item is checked too: this one would resolve to /etc/.
    const ItemIdList badVolume = ItemIdList::RootItem(TItemRoot::Computer).Appended(ItemIdList::VolumeItem("/x/../etc/", "ext4"));
    EXPECT_FALSE(BindToAbsolute(badVolume));
    // Items in places where they do not belong do not bind.
    EXPECT_FALSE(BindToAbsolute(ItemIdList::RootItem(TItemRoot::Computer).Appended(ItemIdList::EntryItem("etc"))));
    // An entry alone has no root or volume before it, so there is nothing to resolve it against.
    EXPECT_FALSE(BindToAbsolute(ItemIdList::EntryItem("etc")));
}

TEST_F(ShellNamespace, DropEffectFollowsTheKeys)
{
    ZMTest::WriteFile(FRoot + "vol/docs/a.txt", "a");
    QDir().mkpath(FRoot + "vol/target");
    const ItemIdList volume = AbsoluteListOfPath(FRoot + "vol/");
    const ShellFolderPtr folder = BindToAbsolute(volume);
    const ItemIdList dragged = AbsoluteListOfPath(FRoot + "vol/docs/a.txt");
    const ItemIdList target = ItemIdList::EntryItem("target");
    // Source and target both lie on the "vol/" volume here; without keys the drop moves.
    EXPECT_EQ(folder->DropEffect(target, Qt::NoModifier, dragged), quint32(DROPEFFECT_MOVE));
    EXPECT_EQ(folder->DropEffect(target, Qt::ControlModifier, dragged), quint32(DROPEFFECT_COPY));
    EXPECT_EQ(folder->DropEffect(target, Qt::ShiftModifier, dragged), quint32(DROPEFFECT_MOVE));
    EXPECT_EQ(folder->DropEffect(target, Qt::ControlModifier | Qt::ShiftModifier, dragged), quint32(DROPEFFECT_LINK));
    EXPECT_EQ(folder->DropEffect(target, Qt::AltModifier, dragged), quint32(DROPEFFECT_LINK));
    // With none as the dragged list nothing is known of the source, and the answer is to copy.
    EXPECT_EQ(folder->DropEffect(ItemIdList::EntryItem("docs"), Qt::NoModifier, ItemIdList()), quint32(DROPEFFECT_COPY));
    const ShellFolderPtr docs = BindToAbsolute(volume.Appended(ItemIdList::EntryItem("docs")));
    // The target is a plain file, and the dragged one itself, so nothing can be dropped on it.
    EXPECT_EQ(docs->DropEffect(ItemIdList::EntryItem("a.txt"), Qt::NoModifier, dragged), quint32(DROPEFFECT_NONE));
}

TEST(MountInfo, ParsesEscapesAndOptionalFields)
{
    // The fields before the lone "-" vary in number: one, two and none in these lines. What
    // follows it is the type, the source and the file system's options, so the parser has to find
    // the "-" instead of counting fields.
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,acl\n"
        "40 27 0:40 / /media/My\\040Disk ro,nosuid shared:5 master:2 - vfat /dev/sdb1 ro\n"
        "garbage line\n"
        "41 27 0:41 / /mnt/share rw - nfs4 srv:/export rw\n";
    const QList<TMountEntry> mounts = ParseMountInfo(text);
    // The garbage line is skipped without ending the parse, so the line after it still counts.
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[0].MountPoint, "/");
    // The octal escape \040 is a space, and a trailing slash is added.
    EXPECT_EQ(mounts[1].MountPoint, "/media/My Disk/");
    EXPECT_TRUE(mounts[1].ReadOnly);
    EXPECT_EQ(mounts[1].FsType, "vfat");
    EXPECT_EQ(mounts[1].Source, "/dev/sdb1");
    EXPECT_FALSE(mounts[2].ReadOnly);
    EXPECT_TRUE(IsNetworkFsType(mounts[2].FsType));
    EXPECT_TRUE(IsRemovableMountPoint(mounts[1].MountPoint));
    // The trailing slash makes the match end at a whole name: "/mnt/shared" begins with
    // "/mnt/share" but lies on "/".
    EXPECT_EQ(MountOfPath(mounts, "/mnt/share/x/y")->MountPoint, "/mnt/share/");
    EXPECT_EQ(MountOfPath(mounts, "/mnt/shared")->MountPoint, "/");
    // Options of the mount and of its file system; the kind of drive.
    EXPECT_TRUE(MountHasOption(mounts[0], "acl"));
    EXPECT_TRUE(MountHasOption(mounts[0], "relatime"));
    EXPECT_FALSE(MountHasOption(mounts[1], "acl"));
    EXPECT_EQ(DriveKindOf(mounts[0]), TDriveKind::Fixed);
    EXPECT_EQ(DriveKindOf(mounts[1]), TDriveKind::Removable);
    EXPECT_EQ(DriveKindOf(mounts[2]), TDriveKind::Network);
    // The initialisers are the mount point, the source and the type, in that order.
    EXPECT_EQ(DriveKindOf(TMountEntry{"/run/user/1000/", "tmpfs", "tmpfs"}), TDriveKind::Ram);
    EXPECT_EQ(DriveKindOf(TMountEntry{"/media/cd/", "/dev/sr0", "iso9660"}), TDriveKind::Optical);
    // The live table has at least the root.
    EXPECT_FALSE(CurrentMounts().isEmpty());
    EXPECT_EQ(VisibleMounts().first().MountPoint, "/");
}

TEST(XdgDirs, UserDirsFileAndDefaults)
{
    const QHash<QString, QString> dirs = ParseUserDirs(
        "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"/srv/music\"\nXDG_VIDEOS_DIR=\"relative\"\n", "/home/u");
    // Keys lose the XDG_ and _DIR around them, $HOME is replaced by the second argument, and a
    // trailing slash is added. A value that is neither absolute nor under $HOME is dropped.
    EXPECT_EQ(dirs.value("DOCUMENTS"), "/home/u/Docs/");
    EXPECT_EQ(dirs.value("MUSIC"), "/srv/music/");
    EXPECT_FALSE(dirs.contains("VIDEOS"));

    ZMTest::WriteFile(XdgConfigHome() + "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    // The file decides for the folders it names, and the others fall back to a default below the
    // home folder. A key that is neither in the file nor among the defaults gives an empty path.
    EXPECT_EQ(XdgUserDir("DOWNLOAD"), HomeFolder() + "Incoming/");
    EXPECT_EQ(XdgUserDir("PICTURES"), HomeFolder() + "Pictures/");
    EXPECT_TRUE(XdgUserDir("NOPE").isEmpty());
    SetXdgUserDirsOverride(QHash<QString, QString>{{"DOWNLOAD", "/fixed/"}});
    // The override goes before the file, which still says "Incoming". It is cleared afterwards so
    // that later tests do not see it.
    EXPECT_EQ(XdgUserDir("DOWNLOAD"), "/fixed/");
    SetXdgUserDirsOverride(std::nullopt);
}

TEST_F(ShellNamespace, CompareSortsFoldersFirstThenByName)
{
    const QString dir = FRoot + "vol/docs/";
    ZMTest::WriteFile(dir + "B.txt", "");
    ZMTest::WriteFile(dir + "a.txt", "");
    QDir().mkpath(dir + "z");
    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(dir));
    const ItemIdList a = ItemIdList::EntryItem("a.txt"), b = ItemIdList::EntryItem("B.txt"), z = ItemIdList::EntryItem("z");
    // "z" comes first although its name sorts last, because it is a folder. The items hold only
    // names, so the comparison has to learn this from the folder itself.
    EXPECT_LT(folder->CompareIDs(z, a), 0);
    EXPECT_GT(folder->CompareIDs(b, z), 0);
    // Case is ignored: by byte value "B" (66) would come before "a" (97).
    EXPECT_LT(folder->CompareIDs(a, b), 0);
    EXPECT_EQ(folder->CompareIDs(b, b), 0);
}

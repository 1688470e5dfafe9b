// The freedesktop trash: moving, listing through the Trash folder, restoring.
#include "platform/ShellFolder.h"
#include "platform/uMounts.h"
#include "platform/uTrash.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

namespace {

// Resolves links in the temporary path so that it can be compared as text with the paths the trash
// reports. canonicalFilePath drops the closing slash, so it is added again. The folder must exist,
// since a missing one gives an empty path.
QString Canonical(const QString &dir) { return QFileInfo(dir).canonicalFilePath() + "/"; }

// Lists the trash the way a folder view would, through the desktop folder. A failed bind or
// listing is recorded here and returns an empty list; ASSERT cannot be used in a function that
// returns a value.
std::vector<TShellChild> TrashChildren()
{
    const ShellFolderPtr trash = DesktopShellFolder()->BindToObject(ItemIdList::RootItem(TItemRoot::Trash));
    std::vector<TShellChild> children;
    EXPECT_TRUE(trash && trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, children));
    return children;
}

} // namespace

TEST(Trash, TrashedFileIsListedAndRestoresToItsPlace)
{
    const QString dir = Canonical(ZMTest::NewTempFolder("trash"));
    const QString file = dir + "notes.txt";
    ZMTest::WriteFile(file, "keep me");

    TTrashItem item;
    int error = 0;
    ASSERT_TRUE(MoveToTrash(file, &item, &error)) << error;
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(item.TrashDir, HomeTrashDir());
    EXPECT_EQ(item.OriginalPath, file);
    EXPECT_TRUE(item.DeletionDate.isValid());
    // The path stands in the info file unescaped only because nothing in it needs percent
    // encoding; the volume test below covers a name with a blank.
    EXPECT_TRUE(ZMTest::ReadFile(item.InfoPath()).startsWith("[Trash Info]\nPath=" + file.toUtf8()));

    const std::vector<TShellChild> children = TrashChildren();
    // The count covers the whole trash, so it relies on nothing being left there by other tests.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].Data.cFileName, "notes.txt");
    EXPECT_EQ(children[0].Data.nFileSize, 7u);
    const ShellFolderPtr trash = BindToAbsolute(ItemIdList::RootItem(TItemRoot::Trash));
    EXPECT_EQ(trash->GetDisplayNameOf(children[0].Id, SHGDN_NORMAL), "notes.txt");
    // The parsing name is where the file lies now, inside the trash, and not the place it came
    // from.
    EXPECT_EQ(trash->GetDisplayNameOf(children[0].Id, SHGDN_FORPARSING), item.FilesPath());
    EXPECT_FALSE(trash->GetAttributesOf(children[0].Id, SFGAO_CANRENAME));

    ASSERT_TRUE(RestoreFromTrash(item, &error)) << error;
    EXPECT_EQ(ZMTest::ReadFile(file), "keep me");
    // Restoring must remove the info file along with the item, or an entry without a file would
    // remain.
    EXPECT_FALSE(QFileInfo::exists(item.InfoPath()));
    EXPECT_TRUE(TrashChildren().empty());
}

TEST(Trash, SameNamesGetDistinctEntriesAndRestoreNeverOverwrites)
{
    const QString dir = Canonical(ZMTest::NewTempFolder("trash"));
    TTrashItem first, second;
    ZMTest::WriteFile(dir + "a.txt", "one");
    ASSERT_TRUE(MoveToTrash(dir + "a.txt", &first));
    // The same path is used again once the first file has gone to the trash, so both entries want
    // the name a.txt. The number goes before the extension, which keeps the file type.
    ZMTest::WriteFile(dir + "a.txt", "two");
    ASSERT_TRUE(MoveToTrash(dir + "a.txt", &second));
    EXPECT_EQ(first.Name, "a.txt");
    EXPECT_EQ(second.Name, "a.2.txt");
    EXPECT_EQ(ListAllTrash().size(), 2);

    ASSERT_TRUE(RestoreFromTrash(second));
    int error = 0;
    // The second file is back at the shared original path, so the first has nowhere to go. The
    // restore reports EEXIST and leaves both the file on disk and the trashed one as they were.
    EXPECT_FALSE(RestoreFromTrash(first, &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(ZMTest::ReadFile(dir + "a.txt"), "two");
    EXPECT_EQ(ZMTest::ReadFile(first.FilesPath()), "one");
}

TEST(Trash, RestoreRecreatesTheParentFolder)
{
    const QString dir = Canonical(ZMTest::NewTempFolder("trash"));
    ZMTest::WriteFile(dir + "gone/deep/f.bin", "x");
    TTrashItem item;
    ASSERT_TRUE(MoveToTrash(dir + "gone/deep/f.bin", &item));
    // Two levels are missing afterwards, gone and deep, and the restore has to make both.
    ASSERT_TRUE(QDir(dir + "gone").removeRecursively());
    ASSERT_TRUE(RestoreFromTrash(item));
    EXPECT_EQ(ZMTest::ReadFile(dir + "gone/deep/f.bin"), "x");
}

TEST(Trash, VolumeTrashKeepsItsItemsOnItsVolume)
{
    // A per-volume trash on a pretend mount: relative paths resolve against its top,
    // and info files that point elsewhere are refused.
    const QString top = Canonical(ZMTest::NewTempFolder("vol"));
    TMountEntry root, vol;
    root.MountPoint = "/";
    vol.MountPoint = top;
    // From here on the code takes the temporary folder for the top of a mounted volume, so the
    // test needs no real mount.
    SetMountTableOverride(QList<TMountEntry>{root, vol});
    const QString trashDir = top + ".Trash-" + QString::number(getuid()) + "/";
    ZMTest::WriteFile(trashDir + "files/ok.txt", "ok");
    // The path is percent-encoded and relative to the volume's top, so %20 becomes a blank and the
    // item belongs at sub/ok x.txt, although it lies in the trash as ok.txt.
    ZMTest::WriteFile(trashDir + "info/ok.txt.trashinfo", "[Trash Info]\nPath=sub/ok%20x.txt\nDeletionDate=2024-01-02T03:04:05\n");
    ZMTest::WriteFile(trashDir + "files/up.txt", "x");
    ZMTest::WriteFile(trashDir + "info/up.txt.trashinfo", "[Trash Info]\nPath=../../etc/up.txt\n");
    ZMTest::WriteFile(trashDir + "files/abs.txt", "x");
    ZMTest::WriteFile(trashDir + "info/abs.txt.trashinfo", "[Trash Info]\nPath=/etc/abs.txt\n");
    // This info file has no partner under files, so there is nothing to restore and it must not be
    // listed.
    ZMTest::WriteFile(trashDir + "info/orphan.trashinfo", "[Trash Info]\nPath=orphan\n");

    EXPECT_TRUE(ExistingTrashDirs().contains(trashDir));
    // A shared $topdir/.Trash without the sticky bit, or reached through a
    // link, is not a trash folder: anyone could have planted its entries.
    const QString uid = QString::number(getuid());
    ZMTest::WriteFile(top + ".Trash/" + uid + "/info/x.trashinfo", "[Trash Info]\nPath=x\n");
    EXPECT_FALSE(ExistingTrashDirs().contains(top + ".Trash/" + uid + "/"));
    // 01777 adds the sticky bit, with which users cannot remove or rename each other's entries.
    // The same folder is accepted from then on.
    ASSERT_EQ(::chmod(QFile::encodeName(top + ".Trash").constData(), 01777), 0);
    EXPECT_TRUE(ExistingTrashDirs().contains(top + ".Trash/" + uid + "/"));
    const QString elsewhere = ZMTest::NewTempFolder("planted");
    ZMTest::WriteFile(elsewhere + "info/y.trashinfo", "[Trash Info]\nPath=y\n");
    const QString linkTop = Canonical(ZMTest::NewTempFolder("vol2"));
    // The closing slash is cut off so that the link names the folder itself. The link has the name
    // of a user's own volume trash, so only its being a link can rule it out.
    ASSERT_TRUE(QFile::link(elsewhere.chopped(1), linkTop + ".Trash-" + uid));
    EXPECT_TRUE(VolumeTrashDirs(linkTop).isEmpty());
    const QList<TTrashItem> items = ListTrash(trashDir);
    // Of the four info files only ok.txt is left: one path climbs out with "..", one is absolute
    // and one has no file.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].OriginalPath, top + "sub/ok x.txt");
    EXPECT_EQ(items[0].DeletionDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    ASSERT_TRUE(RestoreFromTrash(items[0]));
    EXPECT_EQ(ZMTest::ReadFile(top + "sub/ok x.txt"), "ok");

    // A trashed path maps into the Trash folder and back.
    const ItemIdList list = AbsoluteListOfPath(trashDir + "files/up.txt");
    // The list holds the Trash root and then the entry, which carries its trash folder with it;
    // that is how the path can be rebuilt. By now ok.txt has been restored, so up.txt is used.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.RootOf(0), TItemRoot::Trash);
    EXPECT_EQ(list.TrashDir(1), trashDir);
    EXPECT_EQ(PathOfAbsoluteList(list), trashDir + "files/up.txt");
    // The override outlives the test, so it is removed before other tests look at the mounts.
    SetMountTableOverride(std::nullopt);
}

TEST(Trash, ANewUsersMissingDataFolderIsMadeForTheHomeTrash)
{
    // A first start: the data folder does not exist yet. The item must still go
    // to the home trash, not to a trash at the top of the volume.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Three levels are missing below the temporary folder, so making only the last one would not
    // be enough.
    const QString dataHome = Canonical(ZMTest::NewTempFolder("newuser")) + "not/yet/share";
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString file = Canonical(ZMTest::NewTempFolder("trash")) + "first.txt";
    ZMTest::WriteFile(file, "x");
    TTrashItem item;
    // The result is kept and checked after the variable is put back. An ASSERT here would return
    // at once and leave later tests with the wrong data folder.
    const bool moved = MoveToTrash(file, &item);
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_TRUE(moved);
    EXPECT_EQ(item.TrashDir, dataHome + "/Trash/");
    // The new data folder must not be readable by the group or by others, since it will hold
    // private files.
    EXPECT_EQ(QFileInfo(dataHome).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(ZMTest::ReadFile(item.FilesPath()), "x");
}

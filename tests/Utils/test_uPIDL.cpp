// Item-ID list routines over a fixed mount table and the private test tree.
#include "Utils/uKnownFolders.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "platform/uMounts.h"
#include "platform/uTrash.h"
#include "platform/uXdgDirs.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

// Gives each test a fresh tree with two pretend volumes, vol (ext4) and net (cifs), beside the
// root mount. They are plain folders that become volumes through the mount table override alone,
// so results do not depend on the machine's real mounts.
class PIDLRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // canonicalFilePath resolves symbolic links and drops the closing slash. The slash is put
        // back because the tests build paths by plain joining, as in FRoot + "vol/docs".
        FRoot = QFileInfo(ZMTest::NewTempFolder("pidl")).canonicalFilePath() + "/";
        QDir().mkpath(FRoot + "vol/docs");
        QDir().mkpath(FRoot + "net");
        TMountEntry root, vol, net;
        root.MountPoint = "/";
        root.FsType = "ext4";
        vol.MountPoint = FRoot + "vol/";
        vol.FsType = "ext4";
        net.MountPoint = FRoot + "net/";
        net.FsType = "cifs";
        // Set before the special folder lists are built, so that anything resolved from here on
        // meets this table.
        SetMountTableOverride(QList<TMountEntry>{root, vol, net});
        InitSpecialFolderPIDLs();
    }
    void TearDown() override { SetMountTableOverride(std::nullopt); }

    QString FRoot;
};

} // namespace

TEST_F(PIDLRoutines, PathListTextListPathRoundTrips)
{
    ZMTest::WriteFile(FRoot + "vol/docs/a b.txt", "x");
    ZMTest::WriteFile(FRoot + "vol/docs/été.txt", "x");
    ZMTest::WriteFile(FRoot + "net/share.doc", "x");
    ZMTest::WriteFile(FRoot + "plain.txt", "x");
    ZMTest::WriteFile(FRoot + "tofolder/inner.txt", "x");
    ZMTest::WriteFile(FRoot + "tofile.txt", "x");
    TTrashItem trashedFile, trashedFolder;
    // The trash cases need the items' new paths, which are known only once the move has filled in
    // the TTrashItem.
    ASSERT_TRUE(MoveToTrash(FRoot + "tofile.txt", &trashedFile));
    ASSERT_TRUE(MoveToTrash(FRoot + "tofolder", &trashedFolder));

    struct Case { QString path; QString back; TItemRoot root; int count; };
    // The count includes the root item: "vol/docs/a b.txt" is Computer, the volume, docs and the
    // file, so 4. A path on the root mount has one item per folder: were FRoot "/tmp/pidl/",
    // plain.txt would give Computer, "/", tmp, pidl and the file, 5 items, or 2 plus its three
    // slashes. Going back, a mount root gains a closing slash and an ordinary folder loses it.
    const QList<Case> cases{
        {FRoot + "vol/docs/a b.txt", FRoot + "vol/docs/a b.txt", TItemRoot::Computer, 4},   // file
        {FRoot + "vol/docs/été.txt", FRoot + "vol/docs/été.txt", TItemRoot::Computer, 4},
        {FRoot + "vol/docs", FRoot + "vol/docs", TItemRoot::Computer, 3},                   // folder
        {FRoot + "vol/docs/", FRoot + "vol/docs", TItemRoot::Computer, 3},
        {FRoot + "vol/", FRoot + "vol/", TItemRoot::Computer, 2},                           // mount roots
        {FRoot + "vol", FRoot + "vol/", TItemRoot::Computer, 2},
        {"/", "/", TItemRoot::Computer, 2},
        {FRoot + "plain.txt", FRoot + "plain.txt", TItemRoot::Computer, 2 + int(FRoot.count('/'))},
        {FRoot + "net/share.doc", FRoot + "net/share.doc", TItemRoot::Computer, 3},
        {trashedFile.FilesPath(), trashedFile.FilesPath(), TItemRoot::Trash, 2},           // trash items
        {trashedFolder.FilesPath(), trashedFolder.FilesPath(), TItemRoot::Trash, 2},
        {trashedFolder.FilesPath() + "/inner.txt", trashedFolder.FilesPath() + "/inner.txt", TItemRoot::Trash, 3},
        {VirtualParsingName(ShellGuids::Computer), VirtualParsingName(ShellGuids::Computer), TItemRoot::Computer, 1},
        {VirtualParsingName(ShellGuids::Network), VirtualParsingName(ShellGuids::Network), TItemRoot::Network, 1},
        {VirtualParsingName(ShellGuids::Trash), VirtualParsingName(ShellGuids::Trash), TItemRoot::Trash, 1},
        // Home parses to its root but names itself by its path, which is a file-system folder.
        {VirtualParsingName(ShellGuids::Home), HomeFolder().chopped(1), TItemRoot::Home, 1},
    };
    for (const Case &c : cases) {
        const ItemIdList list = PathToPIDL(c.path);
        ASSERT_FALSE(list.IsNone()) << c.path.toStdString();
        EXPECT_EQ(list.RootOf(0), c.root) << c.path.toStdString();
        EXPECT_EQ(list.Count(), c.count) << c.path.toStdString();
        // The text form has to carry the whole list: parsing it must give an equal list, and the
        // path is taken from that parsed copy rather than from the first one.
        const QString text = PIDLToString(list);
        EXPECT_TRUE(text.endsWith("#0#0"));
        const ItemIdList again = StringToPIDL(text);
        EXPECT_EQ(again, list) << c.path.toStdString();
        EXPECT_EQ(PIDLToPath(again), c.back) << c.path.toStdString();
        EXPECT_EQ(PathToPIDL(PIDLToPath(again)).IsNone(), false);
    }
    // The Desktop: the empty list, named for parsing by its folder.
    EXPECT_EQ(PathToPIDL(VirtualParsingName(ShellGuids::Desktop)), PIDLDesktop);
    // The folder functions return paths with a closing slash, while parsing names have none, hence
    // chopped(1) here and below.
    EXPECT_EQ(PIDLToPath(PIDLDesktop), XdgUserDir("DESKTOP").chopped(1));
    // A path that cannot be resolved gives None, which is not the same as the empty list that
    // stands for the Desktop.
    EXPECT_TRUE(PathToPIDL("relative.txt").IsNone());
    EXPECT_TRUE(PathToPIDL(FRoot + "missing.txt").IsNone());
    EXPECT_TRUE(PathToPIDL("::{00000000-0000-0000-0000-000000000001}").IsNone());
}

TEST_F(PIDLRoutines, FailedParentBindIsAFailure)
{
    ShellFolderPtr folder;
    ItemIdList child;
    // A None list has no parent, so the call returns false and leaves the folder pointer null.
    EXPECT_FALSE(BindToParentFolder(ItemIdList(), folder, child));
    EXPECT_FALSE(folder);
    // An entry directly under Computer names no volume: the parent does not bind.
    const ItemIdList broken = ItemIdList::RootItem(TItemRoot::Computer)
                                  .Appended(ItemIdList::EntryItem("etc"))
                                  .Appended(ItemIdList::EntryItem("passwd"));
    EXPECT_FALSE(BindToParentFolder(broken, folder, child));
    EXPECT_FALSE(folder);
    // The same unbindable list gives empty texts and false from the other routines, so callers can
    // pass it on without testing it first.
    EXPECT_TRUE(PIDLToPath(broken).isEmpty());
    EXPECT_TRUE(GetPIDLDisplayName(broken).isEmpty());
    EXPECT_FALSE(PIDLIsFileSystem(broken));

    // One item: the Desktop and the list itself.
    ASSERT_TRUE(BindToParentFolder(PIDLMyComputer, folder, child));
    EXPECT_EQ(folder, DesktopShellFolder());
    EXPECT_EQ(child, PIDLMyComputer);
    // Deeper: the parent folder and the last item.
    ZMTest::WriteFile(FRoot + "vol/docs/f.txt", "x");
    ASSERT_TRUE(BindToParentFolder(PathToPIDL(FRoot + "vol/docs/f.txt"), folder, child));
    EXPECT_EQ(folder->FileSystemPath(), FRoot + "vol/docs/");
    EXPECT_EQ(child, ItemIdList::EntryItem("f.txt"));
    // Relative to a start folder.
    const ShellFolderPtr volume = BindToAbsolute(PathToPIDL(FRoot + "vol/"));
    // The list is built from the child left by the previous bind, giving docs and then f.txt.
    // Bound from the volume instead of the Desktop, it reaches the same parent folder.
    ASSERT_TRUE(BindToParentFolder(ItemIdList::EntryItem("docs").Appended(child), folder, child, volume));
    EXPECT_EQ(folder->FileSystemPath(), FRoot + "vol/docs/");
}

TEST_F(PIDLRoutines, SpecialFolders)
{
    EXPECT_TRUE(PIDLDesktop.IsDesktop());
    EXPECT_EQ(PIDLMyComputer, ItemIdList::RootItem(TItemRoot::Computer));
    EXPECT_EQ(PIDLNetwork, ItemIdList::RootItem(TItemRoot::Network));
    EXPECT_EQ(PIDLRecycleBin, ItemIdList::RootItem(TItemRoot::Trash));
    // These three have no counterpart here and stay None, so code using them has to expect a list
    // that names nothing.
    EXPECT_TRUE(PIDLControlPanel.IsNone());
    EXPECT_TRUE(PIDLSystemFolder.IsNone());
    EXPECT_TRUE(PIDLLibraries.IsNone());
    ASSERT_TRUE(ShellDesktopFolder);

    ItemIdList copy = PIDLDesktop;
    // Freeing turns the copy into None and leaves the shared PIDLDesktop alone. Both are without
    // items, but only the latter names a folder.
    FreePIDL(copy);
    EXPECT_TRUE(copy.IsNone());
    EXPECT_TRUE(PIDLDesktop.IsDesktop());

    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), XdgConfigHome().chopped(1));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), XdgDataHome().chopped(1));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), HomeFolder().chopped(1));
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_CONTROLS).isEmpty());
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_DRIVES).isEmpty()); // virtual: no path
    EXPECT_TRUE(GetSpecialFolderPIDL(CSIDL_SYSTEM).IsNone());
    EXPECT_EQ(GetSpecialFolderPIDL(CSIDL_BITBUCKET), PIDLRecycleBin);
    EXPECT_EQ(GetSpecialFolderPIDL(CSIDL_PROFILE), PathToPIDL(HomeFolder()));

    // The override is seen by the next lookup without building the special folder lists again. Its
    // closing slash is dropped in the returned path.
    SetXdgUserDirsOverride(QHash<QString, QString>{{"DOCUMENTS", FRoot + "vol/docs/"}});
    EXPECT_EQ(GetKnownFolderPath(KnownFolderIds::Documents), FRoot + "vol/docs");
    EXPECT_EQ(GetSpecialFolderPIDL(CSIDL_PERSONAL), PathToPIDL(FRoot + "vol/docs"));
    const QString docs = KnownFolderIds::Documents.toString(QUuid::WithBraces);
    // Only the braced id is replaced and the rest of the path is kept. Text that is no id, or an
    // id no known folder has, stays as written.
    EXPECT_EQ(ExpandKnownFolderGuids(docs + "/x/y.txt"), FRoot + "vol/docs/x/y.txt");
    EXPECT_EQ(ExpandKnownFolderGuids("/a/{not a guid}/b/"), "/a/{not a guid}/b/");
    EXPECT_EQ(ExpandKnownFolderGuids("/a/{00000000-0000-0000-0000-000000000009}/"), "/a/{00000000-0000-0000-0000-000000000009}/");
    // TearDown resets just the mount table, so this override is undone here.
    SetXdgUserDirsOverride(std::nullopt);
}

TEST_F(PIDLRoutines, NamesAttributesAndLocationTests)
{
    ZMTest::WriteFile(FRoot + "vol/docs/report.pdf", "%PDF");
    QDir().mkpath(FRoot + "vol/docs/sub/inner");
    // The target is relative, so it is resolved from the link's own folder, vol/docs.
    ASSERT_EQ(symlink("report.pdf", QFile::encodeName(FRoot + "vol/docs/link.pdf").constData()), 0);
    const ItemIdList file = PathToPIDL(FRoot + "vol/docs/report.pdf");
    const ItemIdList sub = PathToPIDL(FRoot + "vol/docs/sub");

    EXPECT_EQ(GetPIDLDisplayName(file), "report.pdf");
    EXPECT_EQ(GetPIDLDisplayName(PIDLMyComputer), "Computer");
    EXPECT_EQ(GetPathDisplayName("/"), "File System");
    // A mounted volume is shown by the last part of its mount point, whereas "/" has no such part
    // and gets a fixed name.
    EXPECT_EQ(GetPIDLDisplayName(PathToPIDL(FRoot + "vol")), "vol");

    ShellFolderPtr folder;
    ItemIdList child;
    // Leaves folder at vol/docs and child at sub; the find data and info tip checks further down
    // use the same folder.
    ASSERT_TRUE(BindToParentFolder(sub, folder, child));
    EXPECT_TRUE(ShellItemIsFolder(folder, child));
    // True because of the inner folder made above.
    EXPECT_TRUE(ShellItemHasSubFolders(folder, child));
    EXPECT_TRUE(ShellItemIsDropTarget(folder, child));
    EXPECT_TRUE(ShellItemCanRename(folder, child));
    EXPECT_TRUE(ShellItemCanDelete(folder, child));
    EXPECT_FALSE(ShellItemIsLink(folder, child));
    EXPECT_FALSE(ShellItemIsShared(folder, child));
    EXPECT_TRUE(ShellItemIsDropTarget(DesktopShellFolder(), ItemIdList::Desktop()));
    EXPECT_EQ(GetShellItemDisplayName(folder, child, SHGDN_FORPARSING | SHGDN_INFOLDER), "sub");
    EXPECT_TRUE(PIDLIsLink(PathToPIDL(FRoot + "vol/docs/link.pdf")));
    // A link gives index 1. An item without an overlay gives -1 or 0 depending on the flag, so a
    // caller must know which of the two means none.
    EXPECT_EQ(GetShellOverlayIndex(PathToPIDL(FRoot + "vol/docs/link.pdf"), false), 1);
    EXPECT_EQ(GetShellOverlayIndex(file, false), -1);
    EXPECT_EQ(GetShellOverlayIndex(file, true), 0);

    EXPECT_TRUE(PIDLIsFolderItem(sub));
    EXPECT_FALSE(PIDLIsFileItem(sub));
    EXPECT_TRUE(PIDLIsFileItem(file));
    EXPECT_FALSE(PIDLIsFolderItem(file));
    EXPECT_TRUE(PIDLIsFolderItem(PIDLMyComputer)); // virtual folders are folder items too
    EXPECT_TRUE(PIDLIsVirtualFolder(PIDLMyComputer));
    EXPECT_FALSE(PIDLIsVirtualFolder(sub));

    // A local item that went away is unreachable; one on a network volume is not probed.
    const ItemIdList gone = sub.Appended(ItemIdList::EntryItem("gone"));
    EXPECT_FALSE(PIDLIsReachable(gone));
    // The net folder is really local and has no such entry. It is the cifs type in the mount table
    // that makes the item count as reachable.
    const ItemIdList remote = PathToPIDL(FRoot + "net").Appended(ItemIdList::EntryItem("offline"));
    EXPECT_TRUE(PIDLIsReachable(remote));
    EXPECT_TRUE(PIDLIsReachable(PIDLMyComputer));
    EXPECT_FALSE(PIDLIsReachable(ItemIdList()));
    // The Desktop, the root of every location, is there also when the home has
    // no desktop folder for its parsing name to point at (this home has none).
    ASSERT_FALSE(QFileInfo::exists(PIDLToPath(PIDLDesktop)));
    EXPECT_TRUE(PIDLIsReachable(PIDLDesktop));

    FindData data;
    ASSERT_TRUE(folder->GetFindDataOf(ItemIdList::EntryItem("sub"), data));
    // The type text starts with a space. With the last argument true, a file's extension is put in
    // front in brackets, but a folder gets no such prefix.
    EXPECT_EQ(GetShellItemTypeName(sub, data, true), " " + ZMText("ZMShellFileFolder"));
    ASSERT_TRUE(GetFindData(FRoot + "vol/docs/report.pdf", data));
    EXPECT_TRUE(GetShellItemTypeName(file, data, true).startsWith("[.pdf]  "));
    EXPECT_TRUE(GetShellItemTypeName(file, data, false).startsWith(" "));
    const QString tip = GetShellItemInfoTip(folder, ItemIdList::EntryItem("report.pdf"), "report.pdf");
    EXPECT_TRUE(tip.startsWith("report.pdf\n")) << tip.toStdString();
    // The file holds "%PDF", four bytes.
    EXPECT_TRUE(tip.contains("\r\nSize: 4")) << tip.toStdString();
    // An item with no tip gives none, so that the pane's own hint takes over.
    EXPECT_EQ(GetShellItemInfoTip(folder, ItemIdList::EntryItem("gone.pdf"), "gone.pdf"), QString());

    // This provider has an index for any key, so the -1 for the missing path shows that the lookup
    // ended before using one.
    SetIconIndexProvider([](const QString &key) { return key == "folder" ? 7 : 3; });
    EXPECT_EQ(GetSystemIconIndexOfPIDL(sub), 7);
    EXPECT_EQ(GetSystemIconIndexOfPath(FRoot + "vol/docs/report.pdf"), 3);
    EXPECT_EQ(GetSystemIconIndexOfPath(FRoot + "missing"), -1);
    // An empty provider means no icons, and every lookup then gives -1. It also removes the test's
    // lambda from shared state.
    SetIconIndexProvider({});
    EXPECT_EQ(GetSystemIconIndexOfPIDL(sub), -1);
}

TEST(FindDataTexts, SizesAndAttributeLetters)
{
    FindData folder;
    folder.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    // With false, negative values tell a folder (-1) from a record without attributes (-2),
    // whatever its size field says. With true both become 0, so the result can be added to a
    // total.
    EXPECT_EQ(GetFindDataSize(folder, false), -1);
    EXPECT_EQ(GetFindDataSize(folder, true), 0);
    FindData empty;
    empty.nFileSize = 5;
    EXPECT_EQ(GetFindDataSize(empty, false), -2);
    EXPECT_EQ(GetFindDataSize(empty, true), 0);
    FindData file;
    file.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // Larger than 32 bits can hold (4294967295), so a narrowed size would show up here.
    file.nFileSize = 5000000000ULL;
    EXPECT_EQ(GetFindDataSize(file, true), 5000000000LL);
    EXPECT_FALSE(FindDataIsFolder(file));
    EXPECT_TRUE(FindDataModifiedText(file).isEmpty()); // no time, no text
    file.ftLastWriteTime = UnixTimeToFileTime(1600000000, 0);
    EXPECT_FALSE(FindDataModifiedText(file).isEmpty());

    struct Case { quint32 attrs; const char *text; };
    // Letters come out in rising order of their bits, not in the order the flags are combined:
    // reparse point, compressed and directory give "DLC". The three highest bits of the last case
    // are written in brackets.
    const Case cases[] = {
        {0, ""},
        {FILE_ATTRIBUTE_NORMAL, "N"},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY, "RHD"},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_DIRECTORY, "DLC"},
        {0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000
             | 0x80000 | 0x100000 | 0x400000,
         "RHSDAXNTPLCOIE(P)(U)(M)"},
    };
    for (const Case &c : cases) {
        FindData d;
        d.dwFileAttributes = c.attrs;
        EXPECT_EQ(FindDataAttributesText(d), QString::fromLatin1(c.text));
    }
}

TEST(TimeConversions, UseTheRulesOfTheDateItself)
{
    // Central European time: +1 in winter, +2 in summer, whatever today is.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library take up the new TZ value. In that POSIX notation the sign is reversed,
    // so CET-1 lies one hour ahead of UTC.
    tzset();
    const QDateTime winterUtc(QDate(2023, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summerUtc(QDate(2023, 7, 15), QTime(12, 0), Qt::UTC);
    const quint64 winter = DateTimeToFileTime(winterUtc);
    const quint64 summer = DateTimeToFileTime(summerUtc);
    // Noon UTC becomes 13:00 in January and 14:00 in July. Using today's offset for both dates
    // would get one of them wrong.
    EXPECT_EQ(FileTimeToLocalDateTime(winter).time(), QTime(13, 0));
    EXPECT_EQ(FileTimeToLocalDateTime(summer).time(), QTime(14, 0));
    EXPECT_EQ(LocalDateTimeToFileTime(QDateTime(QDate(2023, 1, 15), QTime(13, 0))), winter);
    EXPECT_EQ(LocalDateTimeToFileTime(QDateTime(QDate(2023, 7, 15), QTime(14, 0))), summer);
    EXPECT_EQ(LocalDateTimeToFileTime(FileTimeToLocalDateTime(summer)), summer);
    // Zero stands for no time in both directions: it converts to an invalid date, and an invalid
    // date converts back to 0.
    EXPECT_FALSE(FileTimeToLocalDateTime(0).isValid());
    EXPECT_EQ(LocalDateTimeToFileTime(QDateTime()), 0u);
}

TEST_F(PIDLRoutines, DropEffects)
{
    ZMTest::WriteFile(FRoot + "vol/docs/a.txt", "x");
    QDir().mkpath(FRoot + "vol/target");
    // Left empty, as these results come from the two lists and the modifier keys; only a null
    // pointer changes the outcome.
    QMimeData data;
    const ItemIdList dragged = PathToPIDL(FRoot + "vol/docs/a.txt");
    const ItemIdList target = PathToPIDL(FRoot + "vol/target");
    // Source and target both lie on the vol volume, where a drop without modifiers moves and
    // Control makes it a copy.
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::NoModifier, target, dragged), quint32(DROPEFFECT_MOVE));
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::ControlModifier, target, dragged), quint32(DROPEFFECT_COPY));
    // Onto the items' own folder, onto a file, or without data: nothing.
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::ControlModifier, PathToPIDL(FRoot + "vol/docs"), dragged), 0u);
    // The lists are swapped here, so the target is the file a.txt.
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::NoModifier, dragged, PathToPIDL(FRoot + "vol/target")), 0u);
    EXPECT_EQ(GetDropEffectOnShellItem(nullptr, 1, Qt::NoModifier, target, dragged), 0u);
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::NoModifier, PIDLMyComputer, dragged), 0u);
    // Unlike Computer, which takes no drop, the trash is a virtual folder that accepts items, as a
    // move.
    EXPECT_EQ(GetDropEffectOnShellItem(&data, 1, Qt::NoModifier, PIDLRecycleBin, dragged), quint32(DROPEFFECT_MOVE));
}

TEST_F(PIDLRoutines, KnownFoldersList)
{
    // vol/docs exists from the fixture, but nomusic is never created, which gives one present and
    // one missing folder.
    SetXdgUserDirsOverride(QHash<QString, QString>{{"DOCUMENTS", FRoot + "vol/docs/"}, {"MUSIC", FRoot + "nomusic/"}});
    const QList<TZMKnownFolder> all = TZMKnownFoldersManager::BuildKnownFolders();
    // The built list keeps its results, so the override can go before they are checked.
    SetXdgUserDirsOverride(std::nullopt);
    auto find = [&](const QUuid &id) {
        for (const TZMKnownFolder &f : all)
            if (f.GUID == id)
                return f;
        // An unknown id gives a default record, so a folder absent from the list fails the
        // comparisons below instead of stopping the test.
        return TZMKnownFolder();
    };
    const TZMKnownFolder docs = find(KnownFolderIds::Documents);
    EXPECT_EQ(docs.Path, FRoot + "vol/docs");
    // The name shown is that of the actual folder, not of the known folder it serves as.
    EXPECT_EQ(docs.DisplayName, "docs");
    EXPECT_EQ(docs.PIDL, PathToPIDL(FRoot + "vol/docs"));
    EXPECT_EQ(docs.Category, KF_CATEGORY_PERUSER);
    const TZMKnownFolder music = find(KnownFolderIds::Music); // folder missing: no list
    EXPECT_TRUE(music.PIDL.IsNone());
    // Without a folder on disk, Path falls back to the shell: name, so it cannot be taken for a
    // file-system path unchecked. Virtual folders such as Computer do the same but still have a
    // list.
    EXPECT_EQ(music.Path, "shell:My Music");
    const TZMKnownFolder computer = find(KnownFolderIds::ComputerFolder);
    EXPECT_EQ(computer.Category, KF_CATEGORY_VIRTUAL);
    EXPECT_EQ(computer.PIDL, PIDLMyComputer);
    EXPECT_EQ(computer.Path, "shell:MyComputerFolder");
    EXPECT_EQ(computer.DisplayName, "Computer");

    const TZMKnownFoldersManager &manager = TZMKnownFoldersManager::Instance();
    const QList<TZMKnownFolder> listed = manager.GetAllKnownFolders(false);
    const QList<TZMKnownFolder> sorted = manager.GetAllKnownFolders(true);
    // Sorting must neither lose nor add entries. Stopping on a difference also keeps the loop
    // below from reading past what was compared.
    ASSERT_EQ(listed.size(), sorted.size());
    EXPECT_EQ(listed.first().GUID, KnownFolderIds::Desktop); // definition order
    // Starts at 1 so that each entry is compared with the one before it; equal names are allowed,
    // and case is ignored.
    for (int i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1].DisplayName.compare(sorted[i].DisplayName, Qt::CaseInsensitive), 0);
    const QList<TZMKnownFolder> virtuals = manager.GetAllKnownFoldersByCategory(KF_CATEGORY_VIRTUAL, false);
    EXPECT_EQ(virtuals.size(), 4);
    // A category that no folder has gives an empty list, not an error.
    EXPECT_TRUE(manager.GetAllKnownFoldersByCategory(9, true).isEmpty());
}

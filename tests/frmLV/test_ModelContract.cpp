// The location contract behind the shared pane model: what each location
// writes, that no operation of the shared model fails for want of one, and a
// painted cell's text and icon reached through the model alone (no pane
// widget) for the shell list, the Trash and an in-memory archive location.
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"
#include "platform/IconRegistry.h"
#include "platform/uTrash.h"
#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "zmFakeModel.h"
#include "zmLocationWrites.h"
#include "zmShellModel.h"
#include "zmTestEnv.h"

#include <QMap>
#include <QMimeData>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ZMFakeModel;
using namespace ZMLocationWrites;

// An archive held in memory: entries by inner path ("dir/" for folders).
class TMemoryArchiveLocation : public TLocationSource, public TLocationRows
{
public:
    TMemoryArchiveLocation() : TLocationRows(this) {}
    TLocationRows *Rows() override { return this; }
    QMap<QString, QByteArray> Entries;
    QString Folder; // "" or "dir/sub/"
    QStringList Renamed;

    bool OpenFolder(const QString &path) override
    {
        QString folder = path.startsWith(u'/') ? path.mid(1) : path;
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        if (!folder.isEmpty() && !Entries.contains(folder))
            return false;
        Folder = folder;
        return true;
    }
    QString FolderText() const override { return u'/' + Folder; } // "/" its root
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override
    {
        QStringList names; // taken here: the entries belong to the UI thread
        for (auto it = Entries.cbegin(); it != Entries.cend(); ++it) {
            const QString rest = it.key().mid(Folder.size());
            if (it.key().startsWith(Folder) && !rest.isEmpty() && !rest.chopped(rest.endsWith(u'/')).contains(u'/'))
                names << it.key();
        }
        return [names, sink](TZMJob &) {
            QList<PFSItem> batch;
            for (const QString &name : names) {
                auto *item = new TFSItem;
                item->IsFolder = name.endsWith(u'/');
                item->SetFullPath(name);
                item->DisplayName = name.chopped(item->IsFolder).section(u'/', -1);
                item->FileData.dwFileAttributes = item->IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
                batch << item;
            }
            sink(std::move(batch));
            return TZMJobResult::Done();
        };
    }
    TLocationCapabilities Capabilities() const override
    {
        TLocationCapabilities caps;
        caps.Rename = true;
        return caps;
    }
    QString ItemText(PFSItem item, int column, int) override
    {
        return column == 0 ? item->DisplayName : column == 2 && !item->IsFolder ? QString::number(Entries.value(item->FullPath()).size()) : QString();
    }
    int ItemIconIndex(PFSItem item) override
    {
        return IconRegistry::Instance().IndexForFileName(item->DisplayName, item->IsFolder);
    }
    QString ParentFolder() const override
    {
        return Folder.isEmpty() ? QString() : u'/' + Folder.chopped(1).section(u'/', 0, -2, QString::SectionIncludeTrailingSep);
    }
    TLocationAnswer Rename(PFSItem item, const QString &newName) override
    {
        Renamed << item->FullPath() + QStringLiteral(" -> ") + newName;
        return TLocationAnswer::Done();
    }
};


} // namespace

TEST(ModelContract, WhatEachLocationWrites)
{
#ifndef ZM_RESOLVES_MEMBERS
    GTEST_SKIP() << "needs the compiler to resolve virtual members";
#else
    TCommonFrmLVModel shell{std::make_unique<TIShellFolderList>()};
    TMemoryArchiveLocation archive;
    const struct
    {
        const char *Location;
        TLocationSource *Instance;
        QStringList Writes;
        bool Thin; // a location over a store that does its own work writes a dozen operations at most
    } locations[] = {
        // The shell namespace: file-system folders and the virtual folders
        // (Computer, Trash, Desktop, Network), each a ShellFolder behind it,
        // with the clipboard, drops, menus and new items of the desktop.
        {"TIShellFolderList", &ZMShellModel::ShellOf(shell),
         {"OpenFolder", "FolderText", "ListingWork", "Capabilities", "ItemText", "OpenFolderID", "FolderID",
          "OpenFallbackFolder", "FolderView", "IsRelativePath", "IsAbsolutePath", "IsStillAvailable", "Enter",
          "LeaveRoot", "ItemCapabilities", "MakeJob", "Rename", "CreateFolder", "Attach", "Detach", "Rows", "Extras",
          "Rows.ItemHint", "Rows.NameForRenaming", "Rows.RenameRefusal", "Rows.LanguageChanged", "Rows.ColumnKind",
          "Rows.SortText", "Rows.SortDate", "Rows.SortSize", "Rows.CompareIDs", "Rows.PrepareItem", "Rows.CountsAs",
          "Rows.ItemAdopted", "Extras.ContextMenu", "Extras.ShowItemProperties", "Extras.ClipboardData",
          "Extras.DragData", "Extras.DragEnded", "Extras.Paste", "Extras.DropEffect", "Extras.Drop",
          "Extras.CreateNewItem", "Extras.FolderSize", "Extras.EnumerateIDs", "Extras.EnumeratePaths",
          "Extras.FolderHasSubFolder"},
         false},
        {"in-memory archive", &archive,
         {"OpenFolder", "FolderText", "ListingWork", "Capabilities", "ItemText", "ParentFolder", "Rename", "Rows",
          "Rows.ItemIconIndex"},
         true},
    };
    for (const auto &l : locations) {
        EXPECT_EQ(Written(*l.Instance).join(u'\n').toStdString(), l.Writes.join(u'\n').toStdString())
            << l.Location << ": the operations it writes changed; update the list here";
        if (l.Thin)
            EXPECT_LE(Written(*l.Instance).size(), 12) << l.Location;
    }
#endif
}

// Every operation of the shared model answers without a location, and with a
// location that writes only what it must: refusals come with a reason.
TEST(ModelContract, NoOperationOfTheSharedModelFailsForWantOfALocation)
{
    TBareLocation bare;
    for (TLocationSource *location : {static_cast<TLocationSource *>(nullptr), static_cast<TLocationSource *>(&bare)}) {
        TFakeViewSync view;
        TCommonFrmLVModel model;
        model.SetLocation(location);
        model.InitFS(&view, nullptr);
        EXPECT_EQ(model.SetPath(QString(), true), location != nullptr);
        EXPECT_EQ(model.Count(), location ? 2 : 0); // its item below the ".." row of a root of its own
        model.SetFocusedItem(0, false);
        QMimeData data;
        int effect = DROPEFFECT_COPY;
        EXPECT_NO_THROW({
            model.ReReadSource();
            model.Back();
            model.SortList(0);
            model.ListViewDblClick();
            model.ListViewKeyDown(Qt::Key_Return, {});
            EXPECT_FALSE(model.RenameItem(0, QStringLiteral("x")));
            EXPECT_FALSE(model.LastRefusal.isEmpty());
            EXPECT_FALSE(model.IsItemRenamable(0));
            EXPECT_FALSE(model.CreateNewDir(QString(), QStringLiteral("new")));
            EXPECT_FALSE(model.LastRefusal.isEmpty());
            EXPECT_FALSE(model.CanCreateDir());
            EXPECT_FALSE(model.MakeJob({.Kind = okKill}));
            EXPECT_FALSE(model.LastRefusal.isEmpty());
            model.GetDropEffectOnPath(&data, {}, {}, effect);
            EXPECT_EQ(effect, DROPEFFECT_NONE);
            model.DoDrop(&data, {}, {}, effect, true, {});
            model.PasteItemFromClipboard(&data);
            EXPECT_EQ(model.CopyItemsToClipboard(), nullptr);
            EXPECT_EQ(model.BeginDrag(), nullptr);
            EXPECT_FALSE(model.DirSize(0));
            EXPECT_FALSE(model.GenerateThumbnail(0, true));
            EXPECT_EQ(model.CreateShortcut(0, QString(), QString()), QString());
            model.ShowProperties(false);
            model.GetHintText(0);
            model.LanguageHasChanged();
            QStringList paths;
            EXPECT_FALSE(model.EnumeratePath(QStringLiteral("/"), true, true, false, paths));
        });
        const TItemCapabilities caps = model.GetItemCapabilities(0);
        EXPECT_FALSE(caps.Renamable || caps.Deletable || caps.ParentIsTarget);
    }
}

// What can be done with an item follows what its location declares, and each
// question has one answer: a location that declares nothing copies nothing
// (no copy is offered, the clipboard and the job refuse alike), and what it
// declares is what the pane offers.
TEST(ModelContract, ItemCapabilitiesFollowWhatTheLocationDeclares)
{
    class TDeclaring : public TBareLocation
    {
    public:
        TLocationCapabilities Declared;
        TLocationCapabilities Capabilities() const override { return Declared; }
    };
    TLocationCapabilities copies, changes, takes, makes;
    copies.CopyOut = true;
    changes.Rename = changes.Delete = true;
    takes.AcceptDrops = true;
    makes.CreateFolder = makes.NewItems = true;
    const struct
    {
        const char *Declares;
        TLocationCapabilities Caps;
        TItemCapabilities Expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"copies out", copies, {.Copiable = true}},
        {"rename and delete", changes, {.Renamable = true, .Movable = true, .Deletable = true}},
        {"drops", takes, {.ParentIsTarget = true, .ParentIsPasteTarget = true}},
        {"new folders and items", makes, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Declares);
        TDeclaring location;
        location.Declared = c.Caps;
        TFakeViewSync view;
        TCommonFrmLVModel model;
        model.SetLocation(&location);
        model.InitFS(&view, nullptr);
        ASSERT_TRUE(model.SetPath(QString(), true));
        ASSERT_EQ(model.Count(), 2); // "..", then its one item
        model.SetFocusedItem(1, false);
        const TItemCapabilities caps = model.GetItemCapabilities(1);
        EXPECT_EQ(caps.Copiable, c.Expected.Copiable);
        EXPECT_EQ(caps.Renamable, c.Expected.Renamable);
        EXPECT_EQ(caps.Movable, c.Expected.Movable);
        EXPECT_EQ(caps.Deletable, c.Expected.Deletable);
        EXPECT_EQ(caps.ParentIsTarget, c.Expected.ParentIsTarget);
        EXPECT_EQ(caps.ParentIsPasteTarget, c.Expected.ParentIsPasteTarget);
        // The pane's own questions give the same answers.
        EXPECT_EQ(model.IsItemRenamable(1), c.Expected.Renamable);
        EXPECT_EQ(model.CanCreateDir(), c.Caps.CreateFolder);
        EXPECT_EQ(model.CanCreateNewItems(), c.Caps.NewItems);
        if (!caps.Copiable) {
            // Nothing offered, nothing done: the clipboard and the job refuse.
            EXPECT_EQ(model.CopyItemsToClipboard(), nullptr);
            EXPECT_FALSE(model.MakeJob({.Kind = okCopy}));
            EXPECT_FALSE(model.LastRefusal.isEmpty());
        }
    }
}

// A cell of each location, asked of the shared model the views are given:
// text and icon come from the model and its location, no pane in between.
class CellThroughTheModel : public ::testing::Test
{
protected:
    void SetUp() override { InitSpecialFolderPIDLs(); }

    // Text of column 0 and the icon of the row showing name; false when absent.
    static bool Cell(TCommonFrmLVModel &model, const QString &name, QString *sizeText, int *icon)
    {
        TLVItemQueries &queries = *model.Cells(); // what the views hold
        for (int row = 0; row < model.Count(); ++row) {
            if (queries.QueryText(row, 0) != name)
                continue;
            *sizeText = queries.QueryText(row, 2);
            *icon = queries.QueryImageIndex(row, 0, false, nullptr);
            return true;
        }
        return false;
    }
};

TEST_F(CellThroughTheModel, ShellListTrashAndArchive)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("cells"));
    ZMTest::WriteFile(root + QStringLiteral("report.txt"), QByteArray(1234, 'r'));
    ZMTest::WriteFile(root + QStringLiteral("old.txt"), "gone");
    ASSERT_TRUE(MoveToTrash(root + QStringLiteral("old.txt")));

    TMemoryArchiveLocation archive;
    archive.Entries = {{QStringLiteral("docs/"), {}}, {QStringLiteral("docs/notes.txt"), "abc"},
                       {QStringLiteral("readme.md"), "hello"}};
    TCommonFrmLVModel archiveModel;
    archiveModel.SetLocation(&archive);
    TFakeViewSync archiveView;
    archiveModel.InitFS(&archiveView, nullptr);
    ASSERT_TRUE(archiveModel.SetPath(QStringLiteral("docs"), true));

    TFakeViewSync shellView, trashView;
    TCommonFrmLVModel shell{std::make_unique<TIShellFolderList>()};
    TCommonFrmLVModel trash{std::make_unique<TIShellFolderList>()};
    shell.InitFS(&shellView, nullptr);
    trash.InitFS(&trashView, nullptr);
    ASSERT_TRUE(shell.SetPath(root, true));
    ASSERT_TRUE(trash.SetPath(PIDLRecycleBin, ItemIdList(), 0));

    const struct
    {
        const char *Location;
        TCommonFrmLVModel *Model;
        QString Name;
        QString Size; // column 2; null: not checked
    } cells[] = {
        {"shell list", &shell, QStringLiteral("report.txt"), FormatFileSize(0, 1234)},
        {"Trash", &trash, QStringLiteral("old.txt"), QString()},
        {"archive", &archiveModel, QStringLiteral("notes.txt"), QStringLiteral("3")},
    };
    for (const auto &c : cells) {
        QString size;
        int icon = -1;
        ASSERT_TRUE(Cell(*c.Model, c.Name, &size, &icon)) << c.Location;
        EXPECT_GE(icon, 0) << c.Location << ": no icon";
        EXPECT_FALSE(c.Model->Cells()->ImagePixmap(icon, 16).isNull()) << c.Location;
        if (!c.Size.isNull())
            EXPECT_EQ(size, c.Size) << c.Location;
    }
}

// The shared model lists, enters, renames and goes up through the location.
TEST_F(CellThroughTheModel, TheSharedModelDrivesAnArchiveLocation)
{
    TMemoryArchiveLocation archive;
    archive.Entries = {{QStringLiteral("docs/"), {}}, {QStringLiteral("docs/notes.txt"), "abc"},
                       {QStringLiteral("readme.md"), "hello"}};
    TFakeViewSync view;
    TCommonFrmLVModel model;
    model.SetLocation(&archive);
    model.InitFS(&view, nullptr);
    ASSERT_TRUE(model.SetPath(QString(), true));
    EXPECT_EQ(view.Count, 3);
    EXPECT_TRUE(model.Cells()->QueryUpDir(0)); // a root of its own, left through ".."
    EXPECT_EQ(model.Cells()->QueryText(1, 0), QStringLiteral("docs")); // folders first
    EXPECT_TRUE(model.Cells()->QueryFolder(1));

    model.SetFocusedItem(1, false);
    model.ListViewDblClick();
    EXPECT_EQ(model.Path, QStringLiteral("/docs/"));
    ASSERT_EQ(model.Count(), 2);
    EXPECT_FALSE(model.IsItemRenamable(0));
    EXPECT_TRUE(model.IsItemRenamable(1));
    EXPECT_TRUE(model.RenameItem(1, QStringLiteral("n.txt")));
    EXPECT_EQ(archive.Renamed, QStringList{QStringLiteral("docs/notes.txt -> n.txt")});

    model.ListViewKeyDown(Qt::Key_Backspace, {});
    EXPECT_EQ(model.Path, QStringLiteral("/"));
    ASSERT_EQ(model.Count(), 3);
    EXPECT_EQ(model.GetFSItemFocused()->DisplayName, QStringLiteral("docs")); // the folder we came from
    EXPECT_FALSE(model.SetPath(QStringLiteral("missing"), true));
    EXPECT_EQ(model.Path, QStringLiteral("/")); // the location stays

    // Back at its root asks to be left.
    int leaves = 0;
    archive.OnLeave = [&leaves] { ++leaves; };
    model.ListViewKeyDown(Qt::Key_Backspace, {});
    EXPECT_EQ(leaves, 1);
}

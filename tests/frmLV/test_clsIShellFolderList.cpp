// The shell folder model listing a fixture tree into the details view.
#include "frmLV/clsIShellFolderList.h"
#include "zmShellModel.h"
#include "frmLV/clsLVItemModel.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "Utils/libFileUtils.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uThumbnails.h"
#include "Utils/uZMJob.h"
#include "zmOperationServiceScope.h"
#include "zmTestEnv.h"
#include "zmTestPane.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QMutex>
#include <QTest>
#include <QScopeGuard>
#include <QThreadPool>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ShellFolderList : public ::testing::Test
{
protected:
    const ZMTest::TOperationServiceScope FOperations; // renames go through the service
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        ZMSettings::ShowCheckBoxes = true;
        ZMSettings::ShowRectangleMarquee = true;
        Root = ZMTest::NewTempFolder(QStringLiteral("list"));
        QDir(Root).mkpath(QStringLiteral("alpha/inner"));
        QDir(Root).mkpath(QStringLiteral("Beta"));
        ZMTest::WriteFile(Root + QStringLiteral("alpha/one.bin"), QByteArray(100, 'x'));
        ZMTest::WriteFile(Root + QStringLiteral("alpha/inner/two.bin"), QByteArray(50, 'y'));
        ZMTest::WriteFile(Root + QStringLiteral("a.txt"), QByteArray(10, 'a'));
        ZMTest::WriteFile(Root + QStringLiteral("b10.txt"), QByteArray(3000, 'b'));
        ZMTest::WriteFile(Root + QStringLiteral("b9.txt"), QByteArray(200, 'b'));
        ZMTest::WriteFile(Root + QStringLiteral(".hidden"), QByteArray("h"));
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(Root + QStringLiteral("image.png"));
        QFile::link(Root + QStringLiteral("alpha"), Root + QStringLiteral("link-to-alpha"));

        Pane->resize(700, 400);
        Shell.ColumnHeaders = Frame.ZMColumnHeaders();
        Pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Pane.get()));
    }

    void TearDown() override
    {
        Model.CloseFS();
    }

    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Model.Count(); ++i)
            names << Model.ListviewGetText(i, 0, 0);
        return names;
    }

    int IndexOf(const QString &name) { return Names().indexOf(name); }

    // The fixture's folder as one left alone for an hour: a folder changed a
    // moment ago is not read ahead (it may be changing still).
    bool LeaveFolderAlone()
    {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() - 3600, 0}};
        return utimensat(AT_FDCWD, QFile::encodeName(Root).constData(), times, 0) == 0;
    }

    // a.txt written again where it stands: the folder itself does not change.
    bool RewriteInPlace(const QByteArray &content)
    {
        QFile file(Root + QStringLiteral("a.txt"));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    QString SizeShown(const char *name) { return Model.ListviewGetText(IndexOf(QLatin1String(name)), dcSize, 0); }

    QString Root;
    // The model under test, wired to its views by a real pane.
    std::unique_ptr<TFrame2> Pane = ZMTest::NewTestPane();
    TfrmLVSyncsManager &Frame = *Pane->Views();
    TCommonFrmLVModel &Model = *Pane->Controler()->ModelInUseForThisFS();
    TIShellFolderList &Shell = *Pane->Controler()->ShellLocation();
};

} // namespace

TEST_F(ShellFolderList, ListsRowsInOrderWithColumns)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_EQ(Model.Path, Root);
    // ".." first, then folders (a folder symlink is one), then files in logical order; no hidden file.
    EXPECT_EQ(Names(), (QStringList{"..", "alpha", "Beta", "link-to-alpha", "a.txt", "b9.txt", "b10.txt", "image.png"}));
    EXPECT_EQ(Frame.ItemsCount(), Model.Count());
    EXPECT_EQ(Frame.ItemModel()->data(Frame.ItemModel()->index(4, 0), Qt::DisplayRole).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(Model.NbrOfFolders, 3);
    EXPECT_EQ(Model.NbrOfFiles, 4);

    const int a = IndexOf("a.txt");
    const int alpha = IndexOf("alpha");
    EXPECT_EQ(Model.ListviewGetText(a, 2, 0), FormatFileSize(0, 10));
    EXPECT_EQ(Model.ListviewGetText(alpha, 2, 0), ZMText("ZMListDirType"));
    EXPECT_EQ(Model.ListviewGetText(0, 2, 0), QString());
    EXPECT_EQ(Model.ListviewGetText(0, 3, 0), ZMText("ZMListUpDirType"));
    EXPECT_FALSE(Model.ListviewGetText(a, 3, 0).isEmpty());
    EXPECT_EQ(Model.ListviewGetText(a, 4, 0), FindDataModifiedText(Model.Item(a)->FileData));
    EXPECT_FALSE(Model.ListviewGetText(a, 4, 0).isEmpty());
    EXPECT_TRUE(Model.Item(IndexOf("link-to-alpha"))->IsLink);

    // Icons: generic ones at once for plain files; every row gets one.
    bool ghosted = true;
    int image = -1;
    Model.ListviewGetImageIndex(a, 0, false, ghosted, image);
    EXPECT_GE(image, 0);
    EXPECT_FALSE(ghosted);

    // The header shows the default columns with their captions.
    EXPECT_EQ(Frame.ItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), ZMText("ZMListColName"));
    EXPECT_EQ(Frame.ItemModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), ZMText("ZMListColSize"));
}

// The location alone (no pane, no model listing) moves to a folder and lists
// it into the records the pane shows: the pane's listing runs through it.
TEST_F(ShellFolderList, TheLocationAloneListsWhatThePaneShows)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    QStringList shown = Names();
    shown.removeAll(QStringLiteral(".."));
    shown.sort();

    TCommonFrmLVModel shell{std::make_unique<TIShellFolderList>()}; // wired to no views
    TLocationSource &location = ZMShellModel::ShellOf(shell);
    ASSERT_TRUE(location.OpenFolder(Root));
    EXPECT_EQ(location.FolderText(), Root);
    EXPECT_EQ(shell.Count(), 0); // moving lists nothing by itself

    QMutex lock;
    QList<PFSItem> listed;
    TZMJob job;
    ASSERT_TRUE(job.Start(location.ListingWork([&](QList<PFSItem> &&batch) {
        QMutexLocker locked(&lock);
        listed += batch;
        batch.clear();
    })));
    ASSERT_TRUE(job.Wait(10000));
    EXPECT_TRUE(job.Result().IsDone());
    QStringList names;
    for (PFSItem item : std::as_const(listed)) {
        if (!(item->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) // the pane hides those by default
            names << location.ItemText(item, 0, 0);
        delete item;
    }
    names.sort();
    EXPECT_EQ(names, shown);

    // A folder that does not exist is not moved to; the folder shown stays.
    EXPECT_FALSE(location.OpenFolder(Root + QStringLiteral("nope")));
}

// Going into a folder that cannot be read shows its parent with that folder
// focused; the address, title and ".." row are the parent's.
TEST_F(ShellFolderList, AnUnreadableFolderShowsItsParentWithItFocused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString locked = Root + QStringLiteral("Beta");
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_FALSE(Model.SetPath(AbsoluteListOfPath(locked, true), ItemIdList(), 0));
    chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Shell.FolderText(), Root);
    EXPECT_TRUE(Model.Item(0)->IsUpDir);
    ASSERT_TRUE(Model.GetFSItemFocused());
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("Beta"));
    EXPECT_EQ(Names().count(QStringLiteral("..")), 1);
}

// Items of one listing share their folder's list and path; each answers its
// own from its name, and a look-up by list tells folders apart.
TEST_F(ShellFolderList, ItemsTakeTheirFolderFromTheListingAndAreFoundByTheirLists)
{
    const QByteArray raw("caf\xe9.txt");
    ASSERT_TRUE(ZMPosix::CreateFileExclusive(ZMPathFromBytes(ZMPathToBytes(Root) + raw)));
    ASSERT_TRUE(Model.SetPath(Root, false));
    const ItemIdList folder = Model.FullPIDL;
    const PFSItem a = Model.Item(IndexOf("a.txt"));
    const PFSItem odd = Model.Item(IndexOf(ZMPathFromBytes(raw)));
    ASSERT_TRUE(a && odd);
    EXPECT_EQ(a->Parent.get(), odd->Parent.get());
    EXPECT_EQ(a->FullID(), folder.Appended(ItemIdList::EntryItem("a.txt")));
    EXPECT_EQ(odd->FullID(), folder.Appended(ItemIdList::EntryItem(raw)));
    EXPECT_EQ(a->FullPath(), Root + QStringLiteral("a.txt"));
    EXPECT_EQ(a->ShellFolder()->FileSystemPath(), Root);
    EXPECT_EQ(Model.GetFSItem(odd->FullID()), odd);
    EXPECT_EQ(Model.GetFSItem(a->FullID()), a);
    // The same name in another folder is another item.
    EXPECT_EQ(Model.GetFSItem(AbsoluteListOfPath(Root + QStringLiteral("alpha/a.txt"), false)), nullptr);
    // ".." stands for the parent folder itself.
    const PFSItem up = Model.Item(0);
    ASSERT_TRUE(up->IsUpDir);
    EXPECT_EQ(up->FullID(), folder.Parent());
    EXPECT_EQ(up->ID(), folder.Parent().Last());
    ASSERT_TRUE(Model.SetFocusedByPidl(odd->FullID()));
    EXPECT_EQ(Model.GetFSItemFocused(), odd);
}

// Names without a dot share one type text unless a glob of the MIME
// database names them ("makefile", "*~").
TEST_F(ShellFolderList, NamesWithoutADotTakeTheTypeTheirGlobGives)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("dotless"));
    for (const char *name : {"Makefile", "notes", "other", "old~"})
        ZMTest::WriteFile(folder + QString::fromLatin1(name), QByteArray("x"));
    ASSERT_TRUE(Model.SetPath(folder, false));
    const auto type = [this](const char *name) { return Model.ListviewGetText(IndexOf(name), dcType, 0); };
    const QMimeDatabase db;
    EXPECT_EQ(type("Makefile"), db.mimeTypeForName(QStringLiteral("text/x-makefile")).comment().simplified());
    EXPECT_EQ(type("old~"), db.mimeTypeForName(QStringLiteral("application/x-trash")).comment().simplified());
    EXPECT_EQ(type("notes"), db.mimeTypeForFile(QStringLiteral("notes"), QMimeDatabase::MatchExtension).comment().simplified());
    EXPECT_EQ(type("other"), type("notes"));
    EXPECT_NE(type("Makefile"), type("notes"));
}

// A file's Type cell reads "[.ext]", two spaces and the type's name, and a
// folder's the folder word alone, whether the folder was read by the listing
// worker or enumerated through the shell's folder objects.
TEST_F(ShellFolderList, TheTypeCellKeepsTwoSpacesAfterTheExtension)
{
    const QString textType = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment().simplified();
    ASSERT_FALSE(textType.isEmpty());
    TLVItemModel *view = Frame.ItemModel();
    for (const bool throughShell : {false, true}) {
        SCOPED_TRACE(throughShell ? "through the shell" : "by the listing worker");
        Model.EnumFileSystemTroughShell = throughShell;
        ASSERT_TRUE(Model.SetPath(Root, false));
        const int a = IndexOf("a.txt");
        ASSERT_GT(a, 0);
        ASSERT_EQ(Model.Item(a)->IDForm, throughShell ? TFSItemIDForm::Relative : TFSItemIDForm::FromName);
        int typeColumn = -1;
        for (int column = 0; column < view->columnCount(); ++column)
            if (view->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == ZMText("ZMListColType"))
                typeColumn = column;
        ASSERT_GE(typeColumn, 0);
        EXPECT_EQ(view->data(view->index(a, typeColumn), Qt::DisplayRole).toString(), "[.txt]  " + textType);
        EXPECT_EQ(view->data(view->index(IndexOf("alpha"), typeColumn), Qt::DisplayRole).toString(),
                  ZMText("ZMShellFileFolder"));
    }
}

// A symbolic link reads as the type of what it points to, marked as a link,
// whatever its own name; one that leads nowhere says so.
// The window's start reads its panes' first folders ahead. A folder read so
// is what its next listing shows, row for row and column for column; a folder
// changed since the read began is read again, and only the one listing takes
// the read.
TEST_F(ShellFolderList, AFolderReadAheadIsListedOnceAndOnlyWhileTheFolderIsUnchanged)
{
    const auto texts = [this] {
        QStringList rows;
        for (int i = 0; i < Model.Count(); ++i) {
            QStringList row;
            for (int column : {dcName, dcSize, dcType, dcModified, dcAttributes})
                row << Model.ListviewGetText(i, column, 0);
            rows << row.join(u'|');
        }
        return rows;
    };
    const auto readAhead = [this] {
        ZMReadFolderAhead(Root);
        return QTest::qWaitFor([this] { return ZMFolderReadAheadEnded(Root); }, 10000);
    };
    ASSERT_TRUE(Model.SetPath(Root, false));
    const QStringList fresh = texts();
    ASSERT_EQ(SizeShown("a.txt"), FormatFileSize(0, 10));

    // Read ahead, then a.txt rewritten where it stands (the folder itself
    // unchanged): the listing is the read's, the same as a listing of its own.
    ASSERT_TRUE(LeaveFolderAlone());
    ASSERT_TRUE(readAhead());
    ASSERT_TRUE(RewriteInPlace(QByteArray(20, 'a')));
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_EQ(texts(), fresh);
    // The next listing reads the folder.
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_EQ(SizeShown("a.txt"), FormatFileSize(0, 20));

    // A file added after the read: the folder changed, and is read again.
    ASSERT_TRUE(LeaveFolderAlone());
    ASSERT_TRUE(readAhead());
    ASSERT_TRUE(ZMTest::WriteFile(Root + QStringLiteral("added.txt"), QByteArray("new")));
    ASSERT_TRUE(RewriteInPlace(QByteArray(30, 'a')));
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_GE(IndexOf("added.txt"), 0);
    EXPECT_EQ(SizeShown("a.txt"), FormatFileSize(0, 30));
}

// A read ahead still waiting for a worker when its listing comes (the
// workers busy) is not waited for: the listing reads the folder itself.
TEST_F(ShellFolderList, AFolderReadAheadNotBegunIsNotWaitedFor)
{
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    // The worker that holds the pool shares what it waits on: once released,
    // it may leave its wait only after this test has ended, and a semaphore
    // on the test's stack would then be one the next calls write over (the
    // worker waiting for good, or writing into them).
    struct TGate
    {
        QSemaphore Released;
        std::atomic<bool> Busy{false};
    };
    const auto gate = std::make_shared<TGate>();
    pool.start([gate] {
        gate->Busy = true;
        gate->Released.acquire();
    });
    const auto freeThePool = qScopeGuard([&] {
        gate->Released.release();
        pool.setMaxThreadCount(threads);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Busy.load(); }, 10000));

    ASSERT_TRUE(LeaveFolderAlone());
    ZMReadFolderAhead(Root);
    ASSERT_TRUE(RewriteInPlace(QByteArray(20, 'a')));
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_EQ(SizeShown("a.txt"), FormatFileSize(0, 20));
    EXPECT_FALSE(ZMFolderReadAheadEnded(Root)); // taken, not kept for another listing
}

TEST_F(ShellFolderList, ALinkShowsTheTypeOfItsTargetMarkedAsALink)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("links"));
    ZMTest::WriteFile(folder + QStringLiteral("notes.txt"), QByteArray("x"));
    QDir().mkdir(folder + QStringLiteral("inner"));
    for (const auto &[target, link] : {std::pair{"notes.txt", "to-notes"}, {"inner", "to-inner"}, {"to-notes", "chain"},
                                       {"gone.txt", "dangling"}})
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), folder + QString::fromLatin1(link)));
    ASSERT_TRUE(Model.SetPath(folder, false));
    const auto type = [this](const char *name) { return Model.ListviewGetText(IndexOf(name), dcType, 0); };
    const QString text = type("notes.txt");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(type("to-notes"), ZMText("ZMShellTypeOfLink").arg(text));
    EXPECT_EQ(type("chain"), ZMText("ZMShellTypeOfLink").arg(text));
    EXPECT_EQ(type("to-inner"), ZMText("ZMShellTypeOfLink").arg(type("inner")));
    EXPECT_EQ(type("dangling"), ZMText("ZMShellBrokenLink"));
}

TEST_F(ShellFolderList, NamesThatAreNotUtf8ShowTheReplacementCharacterAndKeepTheirBytes)
{
    const QByteArray root = ZMPathToBytes(Root);
    for (const QByteArray &name : {QByteArray("caf\xe9.txt"), QByteArray("caf\xe8.txt")})
        ASSERT_TRUE(ZMPosix::CreateFileExclusive(ZMPathFromBytes(root + name)));
    ASSERT_TRUE(Model.SetPath(Root, false));
    const int e = IndexOf(ZMPathFromBytes("caf\xe9.txt"));
    const int g = IndexOf(ZMPathFromBytes("caf\xe8.txt"));
    ASSERT_GT(e, 0);
    ASSERT_GT(g, 0);
    TLVItemModel *view = Frame.ItemModel();
    EXPECT_EQ(view->data(view->index(e, 0), Qt::DisplayRole).toString(), QStringLiteral("caf\uFFFD.txt"));
    EXPECT_EQ(view->data(view->index(g, 0), Qt::DisplayRole).toString(), QStringLiteral("caf\uFFFD.txt"));
    EXPECT_EQ(ZMPathToBytes(view->data(view->index(e, 0), Qt::EditRole).toString()), QByteArray("caf\xe9.txt"));
    EXPECT_EQ(ZMPathToBytes(Model.Item(e)->FullPath()), root + "caf\xe9.txt");
    EXPECT_EQ(ZMPathToBytes(PIDLToPath(Model.Item(g)->FullID())), root + "caf\xe8.txt");

    ASSERT_TRUE(Model.RenameItem(e, ZMPathFromBytes("na\xefve.txt")));
    EXPECT_TRUE(ZMPosix::Exists(ZMPathFromBytes(root + "na\xefve.txt")));
    EXPECT_TRUE(ZMPosix::Exists(ZMPathFromBytes(root + "caf\xe8.txt")));
    EXPECT_FALSE(ZMPosix::Exists(ZMPathFromBytes(root + "caf\xe9.txt")));
    for (const QByteArray &name : {QByteArray("na\xefve.txt"), QByteArray("caf\xe8.txt")})
        ::unlink((root + name).constData()); // the sandbox's clean-up reads names as UTF-8
}

TEST_F(ShellFolderList, HiddenFilesFollowTheSetting)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_EQ(IndexOf(".hidden"), -1);
    Model.bShowHiddenSystem = true;
    Model.ReReadSource();
    const int hidden = IndexOf(".hidden");
    ASSERT_GT(hidden, 0);
    Model.InitFSItems(hidden, hidden);
    EXPECT_TRUE(Model.Item(hidden)->IsGhosted);
}

TEST_F(ShellFolderList, SortsBySizeKeepingUpAndFoldersFirst)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    Model.SetSortOrderAsc(false);
    Model.SortList(2);
    EXPECT_EQ(Names(), (QStringList{"..", "alpha", "Beta", "link-to-alpha", "b10.txt", "b9.txt", "image.png", "a.txt"}));
    EXPECT_EQ(Model.ListviewGetText(4, 0, 0), Frame.ItemModel()->data(Frame.ItemModel()->index(4, 0), Qt::DisplayRole));
}

TEST_F(ShellFolderList, FocusIsKeptAcrossAReRead)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    ASSERT_TRUE(Model.SetFocusedByFileName(QStringLiteral("b9.txt")));
    ZMTest::WriteFile(Root + QStringLiteral("a0.txt"), "new"); // sorts before the focused item
    Model.ReReadSource();
    ASSERT_GE(IndexOf("a0.txt"), 0);
    const PFSItem focused = Model.GetFSItemFocused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->DisplayName, QStringLiteral("b9.txt"));
    EXPECT_EQ(Frame.FocusedItemIndex(), IndexOf("b9.txt"));
}

// A big folder re-sorted while its listing still arrives: the sort runs in
// the background, the last order wins, and the focused file stays focused.
TEST_F(ShellFolderList, ReSortDuringAListingEndsOrderedWithFocusKept)
{
    const QString big = ZMTest::NewTempFolder(QStringLiteral("big"));
    constexpr int files = 4000;
    for (int i = 0; i < files; ++i) // sizes order differently from names
        ZMTest::WriteFile(big + QStringLiteral("f%1.bin").arg(i), QByteArray((i * 7919) % files, 'x'));
    Model.FirstRowsWaitMs = 0;
    Model.BackgroundSortThreshold = 100;
    Model.SortGatherSlice = 64; // the entries are copied over many turns while more arrive
    Model.SetSortOrderAsc(false);
    ASSERT_TRUE(Model.SetPath(big, false));
    // The last row the views know of (they hear of arriving rows at most once a second).
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame.ItemsCount() > 1; }, 5000));
    ASSERT_TRUE(Model.SetFocusedItem(Frame.ItemsCount() - 1, true));
    const QString focusedName = Model.GetFSItemFocused()->DisplayName;
    Model.SortList(dcSize); // may start before the last entries arrive
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress() && !Model.IsSortPending(); }, 10000));

    ASSERT_EQ(Model.Count(), files + 1);
    for (int i = 2; i < Model.Count(); ++i)
        ASSERT_GE(Model.Item(i - 1)->FileData.nFileSize, Model.Item(i)->FileData.nFileSize) << i;
    const PFSItem focused = Model.GetFSItemFocused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->DisplayName, focusedName);
    EXPECT_EQ(Frame.FocusedItemIndex(), focused->IndexInList);
    EXPECT_EQ(Model.Item(focused->IndexInList), focused);
}

// A big folder whose rows arrive in many parts ends in the order of the
// column it is sorted by, for each kind of key: ".." first, then the key,
// equal keys by name (the number in "f<n>.ext" in logical order).
TEST_F(ShellFolderList, AListingInPartsEndsInTheOrderOfItsSortColumn)
{
    const QString big = ZMTest::NewTempFolder(QStringLiteral("parts"));
    constexpr int files = 3000;
    const char *const exts[] = {".txt", ".png", ".bin"};
    for (int i = 0; i < files; ++i) // few sizes and types, so that most keys tie
        ZMTest::WriteFile(big + QStringLiteral("f%1%2").arg(i).arg(exts[i % 3]), QByteArray((i * 7) % 5, 'x'));
    const auto number = [](PFSItem item) { return item->DisplayName.mid(1).section(u'.', 0, 0).toInt(); };
    Model.FirstRowsWaitMs = 0;
    Model.BackgroundSortThreshold = 100;
    struct TCase
    {
        int Column;
        std::function<qint64(PFSItem)> Key; // what the column orders by (names aside)
    };
    QHash<QString, qint64> typeRank; // each type text forms one run
    const TCase cases[] = {
        {dcName, [&](PFSItem item) { return qint64(number(item)); }},
        {dcSize, [](PFSItem item) { return qint64(item->FileData.nFileSize); }},
        {dcModified, [](PFSItem item) { return qint64(item->FileData.ftLastWriteTime); }},
        {dcType, [&](PFSItem item) { return typeRank.value(item->TypeName, typeRank.size()); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Column);
        ASSERT_TRUE(Model.SetPath(Root, false));
        Model.SortList(c.Column);
        ASSERT_TRUE(Model.SetPath(big, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress() && !Model.IsSortPending(); }, 10000));
        ASSERT_EQ(Model.Count(), files + 1);
        EXPECT_TRUE(Model.Item(0)->IsUpDir);
        typeRank.clear();
        for (int i = 1; i < Model.Count(); ++i)
            if (!typeRank.contains(Model.Item(i)->TypeName))
                typeRank.insert(Model.Item(i)->TypeName, typeRank.size());
        EXPECT_EQ(typeRank.size(), 3);
        for (int i = 2; i < Model.Count(); ++i) {
            const PFSItem a = Model.Item(i - 1), b = Model.Item(i);
            ASSERT_LE(c.Key(a), c.Key(b)) << a->DisplayName.toStdString() << " before " << b->DisplayName.toStdString();
            if (c.Key(a) == c.Key(b))
                ASSERT_LT(number(a), number(b)) << a->DisplayName.toStdString() << " before " << b->DisplayName.toStdString();
            ASSERT_EQ(a->IndexInList, i - 1);
        }
        EXPECT_EQ(Frame.ItemsCount(), files + 1);
    }
}

// A big folder taken in many pieces while it is listed sorts by name as the
// collator orders the names, plain ones (whose keys are made as the rows
// arrive) among others (accents, a number too long for a key): folders
// first in name order, then the files in the direction asked for.
TEST_F(ShellFolderList, AListingInPiecesOfMixedNamesSortsAsTheCollator)
{
    const QString big = ZMTest::NewTempFolder(QStringLiteral("mixed"));
    QStringList files, folders;
    for (int i = 0; i < 600; ++i) {
        const QString texts[] = {QStringLiteral("f%1.txt"), QStringLiteral("F%1.TXT"), QStringLiteral("caf\u00e9%1"),
                                 QStringLiteral("cafe%1")};
        files << texts[i % 4].arg(i);
    }
    files << QString(201, u'7') << QString(199, u'7') << QStringLiteral("\u00c9t\u00e9") << QStringLiteral("Ete");
    for (int i = 0; i < 30; ++i)
        folders << (i % 2 ? QStringLiteral("d%1") : QStringLiteral("d\u00e9%1")).arg(i);
    for (const QString &name : std::as_const(files))
        ASSERT_TRUE(ZMTest::WriteFile(big + name, "x"));
    for (const QString &name : std::as_const(folders))
        ASSERT_TRUE(QDir().mkpath(big + name));
    const auto restore = qScopeGuard([rows = TCommonFrmLVModel::ListingTakeRows] { TCommonFrmLVModel::ListingTakeRows = rows; });
    TCommonFrmLVModel::ListingTakeRows = 40;
    Model.FirstRowsWaitMs = 0;
    Model.BackgroundSortThreshold = 100;
    const auto inOrder = [&](QStringList names, bool ascending) {
        std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
            return Model.CompareSortTexts(a, b) * (ascending ? 1 : -1) < 0;
        });
        return names;
    };
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        ASSERT_TRUE(Model.SetPath(Root, false));
        Model.SetSortOrderAsc(ascending);
        Model.SortList(dcName);
        ASSERT_TRUE(Model.SetPath(big, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress() && !Model.IsSortPending(); }, 10000));
        EXPECT_EQ(Names(), QStringList{QStringLiteral("..")} + inOrder(folders, true) + inOrder(files, ascending));
    }
}

// However short a listing's slice of time, every turn of it adopts rows,
// also the turns that come at once one after the other (nothing else waits
// in a window at rest): a big folder is listed whole.
TEST_F(ShellFolderList, EveryTurnOfABigListingAdoptsRows)
{
    const QString big = ZMTest::NewTempFolder(QStringLiteral("slices"));
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(ZMTest::WriteFile(big + QStringLiteral("f%1").arg(i), QByteArray()));
    const auto restore = qScopeGuard([slice = TCommonFrmLVModel::ListingTakeSliceMs, rows = TCommonFrmLVModel::ListingTakeRows] {
        TCommonFrmLVModel::ListingTakeSliceMs = slice;
        TCommonFrmLVModel::ListingTakeRows = rows;
    });
    TCommonFrmLVModel::ListingTakeSliceMs = 0;
    TCommonFrmLVModel::ListingTakeRows = 100;
    Model.FirstRowsWaitMs = 0;
    ASSERT_TRUE(Model.SetPath(big, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress(); }, 20000));
    EXPECT_EQ(Names().size(), 2001); // with ".."
}

TEST_F(ShellFolderList, PathTextsResolveAgainstTheFolderShown)
{
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_TRUE(Model.SetPath(QStringLiteral("alpha"), false));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("alpha/"));
    EXPECT_TRUE(Model.SetPath(QStringLiteral("inner/.."), false));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("alpha/"));
    EXPECT_TRUE(Model.SetPath(QStringLiteral(".."), false));
    EXPECT_EQ(Model.Path, Root);
    // Going up focuses the folder we came from.
    Model.SetPath(QStringLiteral("Beta"), false);
    Model.Back();
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("Beta"));
    // Up by a typed path too; a folder whose name only begins like the one
    // left ("a" beside "ab") is no step on the way back.
    ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("a/b")) && QDir(Root).mkpath(QStringLiteral("ab/x")));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha/inner"), false));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha"), false));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("inner"));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha/inner"), false));
    ASSERT_TRUE(Model.SetPath(Root, false)); // two levels: the first folder on the way down
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("alpha"));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("ab/x"), false));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("a"), false));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral(".."));
    // A text cut at a NUL; a file shows its folder with the file focused.
    EXPECT_TRUE(Model.SetPath(Root + QStringLiteral("alpha") + QChar(0) + QStringLiteral("garbage"), false));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("alpha/"));
    EXPECT_TRUE(Model.SetPath(Root + QStringLiteral("b9.txt"), false));
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("b9.txt"));
    EXPECT_EQ(QDir::currentPath(), cwd); // the process's folder never changes
}

// The hint of a row: the parent folder's name on "..", and on a file the file
// system keeps compressed, what it takes on the disk. (A temporary folder
// compresses nothing: the attribute is set on the record as a compressing
// file system reports it.)
TEST_F(ShellFolderList, HintsNameTheParentAndWhatACompressedFileTakesOnTheDisk)
{
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha"), false));
    EXPECT_EQ(Model.GetHintText(0), ZMText("ZMListParentFolder") + QStringLiteral(" (") + Model.Item(0)->TypeName + u')');
    EXPECT_FALSE(Model.Item(0)->TypeName.isEmpty());

    const int plain = IndexOf(QStringLiteral("one.bin"));
    ASSERT_GT(plain, 0);
    const QString compressedLine = QStringLiteral("Compressed (Size on disk is %1)")
                                       .arg(FormatFileSize(5, ZMPosix::EntryStat(Root + QStringLiteral("alpha/one.bin"))->AllocatedBytes));
    EXPECT_FALSE(Model.GetHintText(plain).contains(QStringLiteral("Compressed")));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha"), false)); // hints are cached per record
    const int compressed = IndexOf(QStringLiteral("one.bin"));
    Model.Item(compressed)->FileData.dwFileAttributes |= FILE_ATTRIBUTE_COMPRESSED;
    const QString hint = Model.GetHintText(compressed);
    EXPECT_TRUE(hint.startsWith(QStringLiteral("one.bin"))) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QStringLiteral("\r\n") + compressedLine)) << hint.toStdString();
}

TEST_F(ShellFolderList, AMissingLocationAnswersFalseAndShowsTheNearestParent)
{
    QStringList errors;
    Model.OnErrorMessage = [&](const QString &t) { errors << t; };
    EXPECT_FALSE(Model.SetPath(Root + QStringLiteral("nope/deeper"), false));
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(errors.size(), 1);
    errors.clear();
    EXPECT_FALSE(Model.SetPath(Root + QStringLiteral("gone"), true));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ShellFolderList, ListsComputerTrashAndDesktop)
{
    ASSERT_TRUE(Model.SetPath(PIDLMyComputer, ItemIdList(), 0));
    EXPECT_GE(Model.Count(), 2); // ".." and at least the root volume
    EXPECT_TRUE(Model.PathIsVirtualFolder);

    const QString victim = Root + QStringLiteral("trash-me.txt");
    ZMTest::WriteFile(victim, "bye");
    ASSERT_TRUE(MoveToTrash(victim));
    ASSERT_TRUE(Model.SetPath(PIDLRecycleBin, ItemIdList(), 0));
    EXPECT_GE(IndexOf("trash-me.txt"), 1);

    ASSERT_TRUE(Model.SetPath(PIDLDesktop, ItemIdList(), 0));
    EXPECT_GE(Model.Count(), 3);
    EXPECT_FALSE(Model.Item(0)->IsUpDir); // the Desktop has no parent
}

TEST_F(ShellFolderList, RenameInPlace)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    const int a = IndexOf("a.txt");
    Frame.SetFocusedItemIndex(a);
    Frame.CurrentListView()->setFocus();
    Pane->RenameFocused(); // the window binds F2 to this command
    ASSERT_TRUE(Frame.IsEditing());
    QLineEdit *ed = Frame.LabelEditor();
    EXPECT_EQ(ed->selectedText(), QStringLiteral("a")); // the name without its extension
    ed->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(Root + QStringLiteral("renamed.txt")));
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("a.txt")));
    const int renamed = IndexOf("renamed.txt"); // it takes its place in the sort order
    ASSERT_GT(renamed, a);
    EXPECT_EQ(Model.Item(renamed)->FullPath(), Root + QStringLiteral("renamed.txt"));
    EXPECT_EQ(Model.GetFSItemFocused(), Model.Item(renamed));
    QApplication::processEvents();
    EXPECT_FALSE(Frame.IsEditing());

    // A name that would leave the folder is refused and the file stays.
    QStringList errors;
    Shell.OnRenameError = [&](const QString &t) { errors << t; };
    EXPECT_FALSE(Model.RenameItem(renamed, QStringLiteral("../escaped.txt")));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(QFile::exists(Root + QStringLiteral("renamed.txt")));
    EXPECT_FALSE(Model.IsItemRenamable(0));
}

TEST_F(ShellFolderList, RenameInPlaceAfterAReReadRenamesTheItemBeingEdited)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    Frame.SetFocusedItemIndex(IndexOf("b9.txt"));
    Frame.CurrentListView()->setFocus();
    Pane->RenameFocused(); // the window binds F2 to this command
    ASSERT_TRUE(Frame.IsEditing());
    ZMTest::WriteFile(Root + QStringLiteral("a0.txt"), "new"); // sorts before: the edited row moves down
    Model.ReReadSource();
    ASSERT_TRUE(Frame.IsEditing());
    Frame.LabelEditor()->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(Frame.LabelEditor(), Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(Root + QStringLiteral("a0.txt")));
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("b9.txt")));
    EXPECT_TRUE(QFile::exists(Root + QStringLiteral("renamed.txt")));

    // An edited item that is no longer listed: nothing is renamed.
    Frame.SetFocusedItemIndex(IndexOf("a0.txt"));
    Frame.CurrentListView()->setFocus();
    Pane->RenameFocused(); // the window binds F2 to this command
    ASSERT_TRUE(Frame.IsEditing());
    ASSERT_TRUE(QFile::remove(Root + QStringLiteral("a0.txt")));
    Model.ReReadSource();
    if (Frame.IsEditing()) {
        Frame.LabelEditor()->setText(QStringLiteral("other.txt"));
        QTest::keyClick(Frame.LabelEditor(), Qt::Key_Return);
    }
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("other.txt")));
    EXPECT_TRUE(QFile::exists(Root + QStringLiteral("b10.txt")));
}

TEST_F(ShellFolderList, RubberBandSelectsItemsButNeverTheParentEntry)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    QWidget *vp = Frame.CurrentListView()->viewport();
    const int rowH = Frame.GetDisplayRect(1).top() - Frame.GetDisplayRect(0).top();
    auto send = [vp](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    const int right = Frame.GetDisplayRect(0).right() + 20;
    ASSERT_LT(right, vp->width());
    send(QEvent::MouseButtonPress, QPoint(right, 2), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(40, 2 * rowH + rowH / 2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(40, 2 * rowH + rowH / 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Model.Item(0)->Selected);
    EXPECT_TRUE(Model.Item(1)->Selected);
    EXPECT_TRUE(Model.Item(2)->Selected);
    EXPECT_FALSE(Model.Item(3)->Selected);
    EXPECT_EQ(Model.ReturnSelectionStats().NbShellItems, 2);
}

TEST_F(ShellFolderList, BackgroundResultsOfAnOlderListingAreDropped)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    const int img = IndexOf("image.png");
    ASSERT_TRUE(Model.GenerateThumbnail(img, true));
    Model.ReReadSource(); // the request belongs to records that are gone now
    QTest::qWait(300);
    for (int i = 1; i < Model.Count(); ++i) // ".." has its picture from the start
        EXPECT_EQ(Model.Item(i)->ThumbExtractionStatus, tesNothing) << i;

    // A result for the current listing is applied.
    const int now = IndexOf("image.png");
    ASSERT_TRUE(Model.GenerateThumbnail(now, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Item(now)->ThumbExtractionStatus == tesExtractedIfAny; }, 5000));
    ASSERT_TRUE(Model.Item(now)->ThumbRqstFrmt);
    EXPECT_FALSE(Model.Item(now)->ThumbRqstFrmt->Bitmap.isNull());
    EXPECT_FALSE(Model.Item(now)->ThumbIsForViewOnly);
}

TEST_F(ShellFolderList, FolderSizeOnAWorkerWithoutFollowingLinks)
{
    // A link inside the folder to a big file elsewhere counts as the link only.
    const QString elsewhere = ZMTest::NewTempFolder(QStringLiteral("big"));
    ZMTest::WriteFile(elsewhere + QStringLiteral("big.bin"), QByteArray(1 << 20, 'z'));
    QFile::link(elsewhere, Root + QStringLiteral("alpha/far"));
    const qint64 linkSize = QFile::encodeName(elsewhere).size();

    ASSERT_TRUE(Model.SetPath(Root, false));
    const int alpha = IndexOf("alpha");
    ASSERT_TRUE(Model.DirSize(alpha));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Shell.IsCalcDirSizeRunning(); }, 5000));
    EXPECT_EQ(Model.Item(alpha)->LVSize, 150 + linkSize);
    EXPECT_EQ(Model.ListviewGetText(alpha, 2, 0), FormatFileSize(0, 150 + linkSize));

    // An aborted run, and a run whose folder was re-listed meanwhile, change nothing.
    const int beta = IndexOf("Beta");
    ASSERT_TRUE(Model.DirSize(beta));
    Shell.AbortCalcDirSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Shell.IsCalcDirSizeRunning(); }, 5000));
    EXPECT_EQ(Model.Item(beta)->LVSize, LVSizeFolder);
    ASSERT_TRUE(Model.DirSize(IndexOf("alpha")));
    Model.ReReadSource();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Shell.IsCalcDirSizeRunning(); }, 5000));
    Model.InitFSItems(0, Model.Count() - 1);
    EXPECT_EQ(Model.Item(IndexOf("alpha"))->LVSize, LVSizeFolder);
}

TEST_F(ShellFolderList, ABigFolderIsShownInPartsAndCompletedSorted)
{
    const QString big = ZMTest::NewTempFolder(QStringLiteral("many"));
    for (int i = 0; i < 3000; ++i)
        ZMTest::WriteFile(big + QStringLiteral("f%1.txt").arg(i), "");
    QDir(big).mkdir(QStringLiteral("zfolder"));
    Model.FirstRowsWaitMs = 0; // show whatever is there at once
    int completions = 0;
    Model.OnListingComplete = [&] { ++completions; };
    ASSERT_TRUE(Model.SetPath(big + QStringLiteral("f2999.txt"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress(); }, 10000));
    ASSERT_EQ(Model.Count(), 3002);
    EXPECT_EQ(Frame.ItemsCount(), 3002);
    EXPECT_EQ(Names().mid(0, 4), (QStringList{"..", "zfolder", "f0.txt", "f1.txt"}));
    EXPECT_EQ(Names().last(), QStringLiteral("f2999.txt"));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("f2999.txt")); // preselected when it arrived
    EXPECT_LE(completions, 1);
    for (int i = 0; i < Model.Count(); ++i)
        ASSERT_EQ(Model.Item(i)->IndexInList, i);

    // A listing left for another folder is stopped; nothing of it arrives later.
    ASSERT_TRUE(Model.SetPath(big, false));
    ASSERT_TRUE(Model.SetPath(Root, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Model.IsListingInProgress(); }, 10000));
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Model.Count(), 8);
    QTest::qWait(200); // time for a late piece of the left listing, were one sent
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Model.Count(), 8);
}

TEST_F(ShellFolderList, CloudFoldersShowTheStatusColumnAndAskEachItemsState)
{
    const QString settings = ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini");
    ZMSettings::CloudSyncRoots = Root + QStringLiteral("alpha");
    ZMTest::WriteFile(settings, "[Files]\nCloudSyncRoots=" + ZMSettings::CloudSyncRoots.toUtf8() + "\n");
    StartSyncRootsWatch(settings);
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("alpha"), false));
    EXPECT_TRUE(Model.OnlineStorageFolder);
    EXPECT_FALSE(Frame.ReportHeader()->isSectionHidden(1));
    const int one = IndexOf("one.bin");
    ASSERT_GT(one, 0);
    Model.CreateRightIcone(one);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Item(one)->OnlineStorageStatus != OnlineStatusNotAsked; }, 5000));
    EXPECT_EQ(Model.Item(one)->OnlineStorageStatus, quint8(ossiAvailOnDevice));
    EXPECT_FALSE(Model.Item(one)->OnlineStatusIsExtracting);

    // Outside the roots the column goes away again.
    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_FALSE(Model.OnlineStorageFolder);
    EXPECT_TRUE(Frame.ReportHeader()->isSectionHidden(1));
    StopSyncRootsWatch();
}

TEST_F(ShellFolderList, DoubleClickEntersAFolderAndBackspaceGoesUp)
{
    ASSERT_TRUE(Model.SetPath(Root, false));
    QWidget *vp = Frame.CurrentListView()->viewport();
    const QRect alpha = Frame.GetDisplayRect(IndexOf("alpha"));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, alpha.center().y()));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("alpha/"));
    EXPECT_EQ(Names(), (QStringList{"..", "inner", "one.bin"}));
    Frame.CurrentListView()->setFocus();
    QTest::keyClick(Frame.CurrentListView(), Qt::Key_Backspace);
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("alpha"));
}

// Synthesized drops on each target of a pane (list, crumb bar, tab strip,
// side-panel button) on a fixture tree: the operation each starts, its kind by
// the keys held, foreground or background by where the drag began, and
// contents offered without files stored as files.
#include "zmListedRows.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uFileClipboard.h"
#include "zmRecordingOperations.h"
#include "zmEngineQuestions.h"
#include "fileops/uFileOperationService.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uPaneDropTargets.h"
#include "platform/ShellFolder.h"
#include "zmTestEnv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The source allows all three operations, so the action a target reports comes from its own
// reading of the keys, not from a limit set by the source.
constexpr Qt::DropActions AllActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

struct TDropAnswer
{
    // These two are read from the move event after the target has handled it. The enter event's
    // own answer is not kept.
    bool OverAccepted = false;
    Qt::DropAction OverAction = Qt::IgnoreAction;
    // Stays false when SendDrag ends with a leave, so it means something only after a drop.
    bool DropAccepted = false;
};

// Enter, move, then drop (or leave) at one point of the widget.
TDropAnswer SendDrag(QWidget *w, const QPoint &pos, const QMimeData *data, Qt::KeyboardModifiers keys, bool drop = true)
{
    TDropAnswer answer;
    // sendEvent delivers each event synchronously, so no real drag has to run and the target's
    // answer can be read from the event as soon as the call returns. The events only point to the
    // data, which must outlive them.
    QDragEnterEvent enter(pos, AllActions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &enter);
    QDragMoveEvent move(pos, AllActions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &move);
    answer.OverAccepted = move.isAccepted();
    answer.OverAction = move.dropAction();
    if (drop) {
        // Sent even when the move was refused, so a target has to refuse in its drop handler too.
        QDropEvent dropped(pos, AllActions, data, Qt::LeftButton, keys);
        QApplication::sendEvent(w, &dropped);
        answer.DropAccepted = dropped.isAccepted();
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(w, &leave);
    }
    return answer;
}

// Builds the data of a file drag from paths encoded as UTF-8. The caller owns the result and must
// keep it until the last event that uses it has been sent.
std::unique_ptr<QMimeData> FilesData(const QStringList &paths)
{
    QList<QByteArray> bytes;
    for (const QString &p : paths)
        bytes << p.toUtf8();
    return std::unique_ptr<QMimeData>(MakeFileMimeData(bytes, false));
}

// root/ here/ (shown) with target/ and h.txt; out/ o1.txt o2.txt
class PaneDropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path ends in a slash: the folders below are made by plain concatenation, and tests
        // compare Root itself with an operation's target.
        Root = ZMTest::NewTempFolder(QStringLiteral("drops"));
        Here = Root + QStringLiteral("here/");
        Out = Root + QStringLiteral("out/");
        QDir().mkpath(Here + QStringLiteral("target"));
        QDir().mkpath(Out);
        ZMTest::WriteFile(Here + QStringLiteral("h.txt"), "h");
        ZMTest::WriteFile(Out + QStringLiteral("o1.txt"), "one");
        ZMTest::WriteFile(Out + QStringLiteral("o2.txt"), "two");
        Window = std::make_unique<QMainWindow>();
        // The window owns the pane, so this raw pointer is valid only as long as Window.
        Pane = new TFrame2(Window.get());
        Pane->setObjectName(QStringLiteral("Frame21"));
        Window->setCentralWidget(Pane);
        Window->resize(900, 600);
        // The ini file goes into a temporary folder of its own, away from the tree whose rows and
        // paths the tests check.
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Window->show();
        // The tests aim at points computed from the geometry of rows, crumbs and tabs, so the
        // window must be laid out first. A failed assertion here keeps the test body from running,
        // but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Pane->ChangePath(Here);
        Targets = Pane->findChild<TPaneDropTargets *>();
        ASSERT_NE(Targets, nullptr);
    }
    void TearDown() override
    {
        // The service and the drag flag are global and outlive the fixture. Some tests end with
        // the flag set to true, which would turn the next test's drops into background operations.
        Recorder.reset();
        SetOperationService(nullptr);
        SetDragDropFromThisApp(false);
    }
    // Operations are recorded instead of run.
    void RecordOperations()
    {
        Recorder = std::make_unique<TRecordingOperations>(Launched);
    }
    // Looked up on each call, because a change of view mode can make another view the current one.
    QWidget *Viewport() const { return Pane->Views()->CurrentListView()->viewport(); }
    // Relies on the listing being short enough to leave the strip at the bottom of the view
    // without rows.
    QPoint EmptyListPoint() const { return QPoint(20, Viewport()->height() - 5); }
    QPoint ItemPoint(const QString &name) const
    {
        return Pane->Views()->GetDisplayRect(ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name)).center();
    }
    // Folder paths come with or without a final slash depending on their origin. Taking one off
    // both sides makes "here/" and "here" compare equal.
    static QString NoSlash(QString p) { return p.endsWith(u'/') ? p.chopped(1) : p; }
    // Point of the crumb of a folder, in crumb-bar coordinates.
    QPoint CrumbPoint(const QString &folder) const
    {
        TZMCrumbBar *bar = Pane->CrumbBar();
        // The button's centre is mapped to the bar because the tests send their events to the bar,
        // which has to find the crumb from the position.
        for (int i = 0; i < bar->SegmentCount(); ++i)
            if (NoSlash(bar->SegmentPath(i)) == NoSlash(folder))
                return bar->SegmentButton(i)->mapTo(bar, bar->SegmentButton(i)->rect().center());
        // ASSERT macros need a void function, so this marks the test as failed and carries on with
        // the point (0, 0).
        ADD_FAILURE() << "no crumb for " << folder.toStdString();
        return {};
    }

    // What the pane hears of an operation a drop started when its window is
    // made, then gone (pcFileOperation true, then false).
    QList<bool> PaneHears(const TZMOperationRequest &request)
    {
        // Plays the life of an operation window by calling the request's callbacks directly, with
        // null in place of the window. A request without callbacks gives an empty list, which
        // fails the callers' comparison with {true, false}.
        QList<bool> heard;
        const auto listening = QObject::connect(Pane, &TFrame2::PropertyChanged, [&](TPropertyChanged name, bool value) {
            if (name == pcFileOperation)
                heard << value;
        });
        if (request.Callbacks.OnCreated)
            request.Callbacks.OnCreated(nullptr);
        if (request.Callbacks.OnDestroyed)
            request.Callbacks.OnDestroyed(nullptr);
        // The lambda holds a reference to the local list, so a later signal must not reach it once
        // this method has returned.
        QObject::disconnect(listening);
        return heard;
    }

    QString Root, Here, Out;
    std::unique_ptr<QMainWindow> Window;
    TFrame2 *Pane = nullptr;
    TPaneDropTargets *Targets = nullptr;
    QList<TZMOperationRequest> Launched;
    // Declared after Launched, which it records into, so it is destroyed before that list.
    std::unique_ptr<TRecordingOperations> Recorder;
};

} // namespace

TEST_F(PaneDropsTest, ListDropsFollowKeysAndWhereTheDragBegan)
{
    RecordOperations();
    const auto data = FilesData({Out + QStringLiteral("o1.txt"), Out + QStringLiteral("o2.txt")});
    struct Case
    {
        const char *Name;
        Qt::KeyboardModifiers Keys;
        // True aims at the row of target/, which must then be the operation's target. False aims
        // at the empty space, which stands for the folder shown.
        bool OnFolder;
        // Doubles as the expected BackGround: a drag begun in this program runs in the background,
        // one from outside in the foreground.
        bool FromThisApp;
        TOperationKind Kind;
    } cases[] = {
        {"no key, same volume: move", Qt::NoModifier, false, false, okMove},
        {"Ctrl: copy", Qt::ControlModifier, false, true, okCopy},
        {"Shift: move", Qt::ShiftModifier, true, false, okMove},
        {"Ctrl+Shift: link", Qt::ControlModifier | Qt::ShiftModifier, true, true, okCreateShortcut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case counts its own operations, so the exact size of 1 below also catches a drop
        // that starts two.
        Launched.clear();
        SetDragDropFromThisApp(c.FromThisApp);
        const QPoint at = c.OnFolder ? ItemPoint(QStringLiteral("target")) : EmptyListPoint();
        const TDropAnswer answer = SendDrag(Viewport(), at, data.get(), c.Keys);
        EXPECT_TRUE(answer.DropAccepted);
        ASSERT_EQ(Launched.size(), 1);
        EXPECT_EQ(Launched[0].Kind, c.Kind);
        EXPECT_EQ(Launched[0].Target, c.OnFolder ? Here + QStringLiteral("target/") : Here);
        EXPECT_EQ(Launched[0].BackGround, c.FromThisApp);
        EXPECT_EQ(Launched[0].Sources, (QStringList{Out + QStringLiteral("o1.txt"), Out + QStringLiteral("o2.txt")}));
        EXPECT_EQ(PaneHears(Launched[0]), (QList<bool>{true, false}));
    }
    // Items dropped on their own folder: nothing.
    Launched.clear();
    const auto own = FilesData({Here + QStringLiteral("h.txt")});
    EXPECT_FALSE(SendDrag(Viewport(), EmptyListPoint(), own.get(), Qt::NoModifier).DropAccepted);
    EXPECT_TRUE(Launched.isEmpty());
}

// A drop from another program is confirmed in the operation dialog, then
// the engine moves the file.
TEST_F(PaneDropsTest, ListDropFromAnotherProgramIsConfirmedThenMovedByTheEngine)
{
    // The real service takes the place of the recorder here, so the file is moved on disk.
    // TearDown removes the service again.
    InstallOperationService();
    const auto data = FilesData({Out + QStringLiteral("o1.txt")});
    SendDrag(Viewport(), ItemPoint(QStringLiteral("target")), data.get(), Qt::NoModifier);
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(NoSlash(PathOfAbsoluteList(dialog->PIDLTarget)), Here + QStringLiteral("target"));
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("o1.txt"))); // nothing moves before OK
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // The engine works while the event loop runs, so the test polls for up to 8 seconds. The
    // source disappearing is the sign that the move is done, and only then is the copy in target/
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(Out + QStringLiteral("o1.txt")); }, 8000));
    EXPECT_EQ(ZMTest::ReadFile(Here + QStringLiteral("target/o1.txt")), QByteArray("one"));
}

TEST_F(PaneDropsTest, CrumbsDropIntoTheirFolderTheRestOfTheBarIntoTheFolderShown)
{
    RecordOperations();
    // With target/ shown, its crumb is the last one and that of here/ comes just before it, hence
    // the SegmentCount() - 2 below.
    Pane->ChangePath(Here + QStringLiteral("target"));
    TZMCrumbBar *bar = Pane->CrumbBar();
    const auto data = FilesData({Out + QStringLiteral("o1.txt")});
    // An ancestor's crumb: the operation goes into that folder.
    TDropAnswer answer = SendDrag(bar, CrumbPoint(Here), data.get(), Qt::ControlModifier);
    EXPECT_EQ(answer.OverAction, Qt::CopyAction);
    ASSERT_EQ(Launched.size(), 1);
    EXPECT_EQ(Launched[0].Kind, okCopy);
    EXPECT_EQ(Launched[0].Target, Here);
    EXPECT_FALSE(Launched[0].BackGround);
    EXPECT_EQ(PaneHears(Launched[0]), (QList<bool>{true, false}));
    EXPECT_FALSE(bar->SegmentButton(bar->SegmentCount() - 2)->isDown()) << "the highlight ends with the drop";
    // A crumb of the folder the item comes from takes nothing; the crumb under
    // the drag shows pressed until the drag leaves.
    Launched.clear();
    QDragEnterEvent enter(CrumbPoint(Here), AllActions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(bar->SegmentButton(bar->SegmentCount() - 2)->isDown());
    QDragLeaveEvent leave;
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->SegmentButton(bar->SegmentCount() - 2)->isDown());
    // The temporary data lives until the end of this whole statement, so it outlasts the events
    // sent inside SendDrag.
    answer = SendDrag(bar, CrumbPoint(Root), FilesData({Root + QStringLiteral("here")}).get(), Qt::NoModifier);
    EXPECT_FALSE(answer.OverAccepted);
    EXPECT_TRUE(Launched.isEmpty());
    // Past the last crumb: into the folder shown.
    const QPoint after(bar->width() - 3, bar->height() / 2);
    // Switches the expected BackGround to true; the crumb drop above ran with the flag off and
    // expected false.
    SetDragDropFromThisApp(true);
    answer = SendDrag(bar, after, data.get(), Qt::ShiftModifier);
    ASSERT_EQ(Launched.size(), 1);
    EXPECT_EQ(Launched[0].Kind, okMove);
    EXPECT_EQ(Launched[0].Target, Here + QStringLiteral("target/"));
    EXPECT_TRUE(Launched[0].BackGround);
    EXPECT_EQ(PaneHears(Launched[0]), (QList<bool>{true, false}));
}

TEST_F(PaneDropsTest, EmptyTabStripOpensATabOnlyForOneFolder)
{
    TTabFolder *tabs = Pane->TabFolder();
    QWidget *strip = Targets->TabStrip();
    const int before = tabs->Count();
    const QPoint empty(strip->width() - 5, strip->height() / 2);
    // With wide tabs or a narrow strip the point would hit a tab, and the test would check a drop
    // into that tab's folder instead.
    ASSERT_GT(empty.x(), Pane->TabBar()->geometry().right()) << "the point is beside the tabs";
    struct Case
    {
        const char *Name;
        QStringList Paths;
        bool Opens;
    } cases[] = {
        {"a file", {Here + QStringLiteral("h.txt")}, false},
        {"two folders", {Here + QStringLiteral("target"), Out}, false},
        {"a folder", {Out}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Counted anew in each round, so a tab opened wrongly by one case does not upset the next.
        const int count = tabs->Count();
        const auto data = FilesData(c.Paths);
        const TDropAnswer answer = SendDrag(strip, empty, data.get(), Qt::NoModifier);
        EXPECT_EQ(answer.OverAccepted, c.Opens);
        if (c.Opens)
            EXPECT_EQ(answer.OverAction, Qt::LinkAction);
        EXPECT_EQ(tabs->Count(), count + (c.Opens ? 1 : 0));
    }
    ASSERT_EQ(tabs->Count(), before + 1);
    // Tabs are numbered from 0, so the one added behind the existing ones has the old count as its
    // index.
    EXPECT_EQ(NoSlash(tabs->Item(before).Path), NoSlash(Out));
    EXPECT_EQ(tabs->CurrentUsedByClient(), 0) << "the new tab opens in the background";
    EXPECT_EQ(NoSlash(Pane->ReturnPath()), NoSlash(Here));
    // A folder that no longer exists when dropped opens nothing.
    const auto gone = FilesData({Out});
    // The events are written out instead of using SendDrag because the folder has to vanish
    // between enter and drop. The target must therefore check the folder again on the drop.
    QDragEnterEvent enter(empty, AllActions, gone.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &enter);
    ASSERT_TRUE(QDir(Out).removeRecursively());
    QDropEvent drop(empty, AllActions, gone.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(tabs->Count(), before + 1);
}

TEST_F(PaneDropsTest, ATabTakesItemsIntoItsFolder)
{
    RecordOperations();
    // The search below finds a tab by its stored path, so each tab's state is stored while its
    // folder is shown, before going on to the next.
    Pane->Tabs()->StoreStateInTab(Pane->TabFolder()->CurrentUsedByClient(), false, false);
    Pane->Tabs()->NewPageClick();
    Pane->ChangePath(Out);
    Pane->Tabs()->StoreStateInTab(Pane->TabFolder()->CurrentUsedByClient(), false, false);
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    // Searching by path avoids assuming where the new tab was inserted. If none matches, -1 stops
    // the test before it is used as an index.
    int hereTab = -1;
    for (int i = 0; i < 2; ++i)
        if (NoSlash(Pane->TabFolder()->Item(i).Path) == NoSlash(Here))
            hereTab = i;
    ASSERT_GE(hereTab, 0);
    QTabBar *bar = Pane->TabBar();
    // Until the bar is laid out and scrolled to the tab, the centre of its rectangle may lie
    // outside the strip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->tabRect(hereTab).left() >= 0 && bar->height() > 0; }, 2000));
    const QPoint onTab = bar->mapTo(Targets->TabStrip(), bar->tabRect(hereTab).center());
    const auto data = FilesData({Out + QStringLiteral("o2.txt")});
    const TDropAnswer answer = SendDrag(Targets->TabStrip(), onTab, data.get(), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(answer.OverAction, Qt::LinkAction);
    ASSERT_EQ(Launched.size(), 1);
    EXPECT_EQ(Launched[0].Kind, okCreateShortcut);
    // The pane shows out/ at this point, so this target can only come from the tab under the drop.
    EXPECT_EQ(Launched[0].Target, Here);
    EXPECT_EQ(PaneHears(Launched[0]), (QList<bool>{true, false}));
    EXPECT_EQ(Pane->TabFolder()->Count(), 2);
}

TEST_F(PaneDropsTest, ContentsWithoutFilesBecomeFilesWhereDropped)
{
    QMimeData image;
    // The length covers the 8 signature bytes and 19 characters of text. As the content is no
    // valid image, finding the same bytes in the file shows they are stored as they came, not
    // decoded and saved again.
    const QByteArray png("\x89PNG\r\n\x1a\nnot really an image", 27);
    image.setData(QStringLiteral("image/png"), png);
    // On the list: into the folder shown.
    EXPECT_TRUE(SendDrag(Viewport(), EmptyListPoint(), &image, Qt::NoModifier).DropAccepted);
    QFile stored(Here + QStringLiteral("ZM_dropped.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), png);
    // On a crumb, under the name the program suggests.
    Pane->ChangePath(Here + QStringLiteral("target"));
    QMimeData named;
    named.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
    named.setData(QStringLiteral("application/x-moz-file-promise-dest-filename"), "../report.pdf");
    // Dropping the 4 characters of "out/" leaves the root, so this names here/ without its slash,
    // which CrumbPoint ignores. The suggested "../report.pdf" would end up in the root if its
    // folder part were kept.
    SendDrag(Pane->CrumbBar(), CrumbPoint(Out.chopped(4) + QStringLiteral("here")), &named, Qt::NoModifier);
    EXPECT_TRUE(QFileInfo::exists(Here + QStringLiteral("report.pdf")));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("report.pdf"))) << "the name cannot leave the folder";
    // Plain text is not a file's contents.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(SendDrag(Viewport(), EmptyListPoint(), &text, Qt::NoModifier).DropAccepted);
}

TEST_F(PaneDropsTest, SideButtonOpensItsPanelAfterAHoverAndTakesNothing)
{
    // A local with a parent: it is destroyed at the end of the test, before the pane, and takes
    // itself off the pane's children.
    QToolButton button(Pane);
    bool open = false;
    int opened = 0;
    // The first function tells whether the panel is open, the second opens it. Both use the test's
    // locals, so the count shows how often the hover fired.
    Targets->AddSideButton(&button, [&] { return open; }, [&] {
        open = true;
        ++opened;
    });
    const auto data = FilesData({Out + QStringLiteral("o1.txt")});
    // Left before the delay: nothing opens.
    SendDrag(&button, QPoint(2, 2), data.get(), Qt::NoModifier, false);
    // Waits past the full delay, so an opening that the leave failed to cancel would show up in
    // the count.
    QTest::qWait(TPaneDropTargets::HoverOpenDelayMs + 200);
    EXPECT_EQ(opened, 0);
    // Resting on it opens the panel once; a drop there does nothing.
    QDragEnterEvent enter(QPoint(2, 2), AllActions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, TPaneDropTargets::HoverOpenDelayMs + 1000));
    QDropEvent drop(QPoint(2, 2), AllActions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("o1.txt")));
    // Neither the hover nor the refused drop may leave an override cursor set for the whole
    // application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PaneDropsTest, ItemsInOurOwnFormatDropWithoutPaths)
{
    RecordOperations();
    // Items of two folders share the root as their parent in the format.
    const QList<ItemIdList> items{AbsoluteListOfPath(Out + QStringLiteral("o1.txt")),
                                  AbsoluteListOfPath(Here + QStringLiteral("h.txt"))};
    QMimeData onlyLists;
    AddItemIdListsToMime(&onlyLists, items);
    // Lists compare element by element, so the round trip must keep the order as well as the
    // items.
    EXPECT_EQ(ItemIdListsFromMime(&onlyLists), items);
    SendDrag(Pane->CrumbBar(), CrumbPoint(Root), &onlyLists, Qt::ControlModifier);
    ASSERT_EQ(Launched.size(), 1);
    // The data holds no paths, so these were rebuilt from the ID lists, each with its own folder.
    EXPECT_EQ(Launched[0].Sources, (QStringList{Out + QStringLiteral("o1.txt"), Here + QStringLiteral("h.txt")}));
    EXPECT_EQ(Launched[0].Target, Root);
    // Damaged data yields no item at all.
    const QByteArray good = onlyLists.data(QString::fromLatin1(ZMMimeItemIdLists));
    QByteArray wrongCount = good;
    wrongCount[3] = char(wrongCount[3] + 1);
    // Three kinds of damage: the last 3 bytes cut off, one byte changed at the same length, and a
    // 4-byte block with nothing after it. Items read before the damage is noticed must be
    // discarded too.
    for (const QByteArray &bad : {good.left(good.size() - 3), wrongCount, QByteArray("\xff\xff\xff\xff", 4)}) {
        QMimeData damaged;
        damaged.setData(QString::fromLatin1(ZMMimeItemIdLists), bad);
        EXPECT_TRUE(ItemIdListsFromMime(&damaged).isEmpty());
    }
}

TEST_F(PaneDropsTest, ListTakesDropsAfterAViewModeChangeAndInANewView)
{
    RecordOperations();
    const auto data = FilesData({Out + QStringLiteral("o1.txt")});
    Pane->SetViewMode(vmThumbs);
    // Lets the work queued by the mode change finish before Viewport() looks up the view that is
    // now current.
    QCoreApplication::processEvents();
    EXPECT_TRUE(SendDrag(Viewport(), EmptyListPoint(), data.get(), Qt::ControlModifier).DropAccepted);
    // A view added to the list frame later is a target once the loop was idle.
    auto *later = new QListView(Pane->Views());
    QCoreApplication::processEvents();
    EXPECT_TRUE(later->viewport()->acceptDrops());
    // This view has no model, so the point cannot hit an item.
    EXPECT_TRUE(SendDrag(later->viewport(), QPoint(5, 5), data.get(), Qt::ControlModifier).DropAccepted);
    // The list is not cleared between the two drops: one operation from each view.
    EXPECT_EQ(Launched.size(), 2);
}

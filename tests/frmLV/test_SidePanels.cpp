// The drives panel and the folder tree of a pane, over a fixture mount table.
#include "frmLV/clsShellContextMenu.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uFramePanelDrives.h"
#include "platform/uFileSystem.h"
#include "platform/uIconTheme.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uVolumeSpace.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"

#include "zmOperationServiceScope.h"
#include "zmRecordingOperations.h"
#include "zmTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Decimal units, 1 TB being 1000 GB, keep the expected percentages round. LL makes the product 64
// bits wide, since 1000 to the fourth power does not fit in 32.
constexpr qint64 TB = 1000LL * 1000 * 1000 * 1000;
constexpr qint64 GB = 1000LL * 1000 * 1000;

// "/" and a sandbox folder mounted as the network volume "server:/export".
class SidePanelsTest : public ::testing::Test
{
protected:
    // Makes the panels see two volumes whatever is mounted on the machine. Mount is an ordinary
    // temporary folder that is a volume just in the table.
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Mount = ZMTest::NewTempFolder(QStringLiteral("vol"));
        SetMountTableOverride(QList<TMountEntry>{{QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", 1, false},
                                                 {Mount, QStringLiteral("server:/export"), "nfs4", 2, false}});
        // Drops the space figures kept from an earlier test, which could otherwise show up on the
        // new buttons.
        ZMVolumeSpace::Invalidate();
    }
    // Takes back the settings that outlive a test. The figures are dropped last, after the faults,
    // the probe and the mount table are back to normal, so none obtained through them is kept.
    void TearDown() override
    {
        ZMFs::ClearFaults();
        ZMVolumeSpace::SetProbe({});
        SetMountTableOverride(std::nullopt);
        ZMVolumeSpace::Invalidate();
    }
    // Finds the volume button by mount point, which has to match exactly, with its closing slash.
    // The result is null when there is none. The panel keeps the button, and it has to be looked
    // up again after another Populate.
    TZMspTBXButton *VolumeButton(TfrmPanelDrive2 &panel, const QString &mountPoint)
    {
        for (TZMspTBXButton *b : panel.Buttons())
            if (b->FBtnProperties.ButtonType == TBtnProperties::btMappedDrives && b->FBtnProperties.DrivePath == mountPoint)
                return b;
        return nullptr;
    }
    QString Mount;
};

// Reads the colour from the palette of the gauge, so the panel does not have to be shown or
// painted.
QColor GaugeColour(TfrmPanelDrive2 &panel, TZMspTBXButton *button)
{
    return panel.GaugeOf(button)->palette().color(QPalette::Window);
}

} // namespace

TEST_F(SidePanelsTest, VolumesShowFillBarFreeSpaceAndNotReady)
{
    // The root volume reports 1000 GB with 250 GB free, while any other path gives no figure, as
    // from a server that stays silent.
    ZMVolumeSpace::SetProbe([](const QString &path) -> ZMVolumeSpace::TSpace {
        if (path == QLatin1String("/"))
            return ZMPosix::TZMVolumeSpace{TB, 250 * GB};
        return std::nullopt; // the server does not answer
    });
    TfrmPanelDrive2 panel;
    panel.Populate(true);
    TZMspTBXButton *root = VolumeButton(panel, QStringLiteral("/"));
    TZMspTBXButton *share = VolumeButton(panel, Mount);
    ASSERT_TRUE(root && share);
    EXPECT_TRUE(root->text().startsWith(QStringLiteral("[/] ")));
    // Mount ends with a slash, which the caption leaves out: a folder /tmp/x/ would read "[/tmp/x]
    // x".
    EXPECT_EQ(share->text(), u'[' + Mount.chopped(1) + QStringLiteral("] ") + QDir(Mount).dirName());
    // The figures arrive after Populate has returned. Until then the percentage is negative, so
    // the test waits for it to reach zero or more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->FBtnProperties.ggGaugePercent >= 0; }, 2000));
    // The gauge shows the used part: 1000 GB less 250 GB free is 750 GB, or 75 percent.
    EXPECT_EQ(root->FBtnProperties.ggGaugePercent, 75);
    // Red grows and green shrinks with the used share, both out of 200: at 75 percent that is 150
    // red and 50 green.
    EXPECT_EQ(GaugeColour(panel, root), QColor(150, 50, 0));
    EXPECT_TRUE(root->toolTip().contains(QStringLiteral("free on"))) << root->toolTip().toStdString();
    // Unknown size: a white bar, "Disk not ready", and the server it comes from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->toolTip().contains(QStringLiteral("Disk not ready")); }, 2000));
    EXPECT_EQ(GaugeColour(panel, share), QColor(Qt::white));
    EXPECT_TRUE(share->toolTip().startsWith(QStringLiteral("• server:/export")));
    // The colour rule at its ends; a zero size never divides.
    EXPECT_EQ(DriveGaugeColor(0), QColor(0, 200, 0));
    EXPECT_EQ(DriveGaugeColor(100), QColor(200, 0, 0));
    // With no total there is nothing to divide by, and -1 stands for an unknown share, apart from
    // a real 0 percent.
    EXPECT_EQ(DriveGaugePercent(0, 0), -1);
}

// Volume and virtual buttons show their picture at the left with the caption
// after it, left-aligned; in a narrow panel the caption ends in an ellipsis.
TEST_F(SidePanelsTest, ButtonsShowTheirPictureAndALeftAlignedCaptionCutWithAnEllipsis)
{
    ZMVolumeSpace::SetProbe([](const QString &) -> ZMVolumeSpace::TSpace { return ZMPosix::TZMVolumeSpace{TB, TB / 2}; });
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    TfrmPanelDrive2 panel;
    // Narrow on purpose, so that the long path of the temporary folder cannot fit in its caption.
    panel.resize(140, 600);
    panel.Populate(true);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Counts the buttons looked at, because a loop that skipped them all would otherwise pass.
    int checked = 0;
    for (TZMspTBXButton *button : panel.Buttons()) {
        const auto type = button->FBtnProperties.ButtonType;
        if (type != TBtnProperties::btMappedDrives && type != TBtnProperties::btVirtualFolders)
            continue;
        SCOPED_TRACE(button->text().toStdString());
        ++checked;
        ASSERT_FALSE(button->icon().isNull());
        const QImage shot = button->grab().toImage();
        // Takes the pixel at the right edge, halfway down, as the background. A pixel of another
        // colour counts as painted.
        const QColor background = shot.pixelColor(shot.width() - 1, shot.height() / 2);
        const auto inked = [&](const QRect &area) {
            int count = 0;
            // The bounds are included, because bottom() and right() of a QRect are its last row
            // and column, not the ones after them.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += shot.pixelColor(x, y) != background;
            return count;
        };
        const QRect picture = button->PictureRect();
        EXPECT_LT(picture.left(), 8) << "the picture stands at the left";
        // At least an eighth of the area has to be painted: for a picture of 16 by 16 that is more
        // than 32 of 256 pixels. Stray pixels are not enough, and transparent parts of an icon are
        // allowed for.
        EXPECT_GT(inked(picture), picture.width() * picture.height() / 8) << "the picture is painted";
        // The caption starts right after the picture, not in the middle of the button.
        const QRect caption = button->CaptionRect();
        // Covers the space of about two letters where the caption begins, over the full height of
        // the button. A centred caption would leave it empty.
        const QRect firstLetter(caption.left(), 0, button->fontMetrics().averageCharWidth() * 2, shot.height());
        EXPECT_GT(inked(firstLetter), 0) << "the caption begins at the left";
        const QString shown = button->ShownCaption();
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), caption.width());
        // Measures the full text to decide which result is right: cut with an ellipsis when it is
        // too wide, unchanged when it fits.
        if (button->fontMetrics().horizontalAdvance(button->text()) > caption.width())
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        else
            EXPECT_EQ(shown, button->text());
    }
    EXPECT_GE(checked, 6); // two volumes, four virtual folders
    // A caption too long for the panel is cut, never the panel widened.
    TZMspTBXButton *share = VolumeButton(panel, Mount);
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->ShownCaption().endsWith(QChar(0x2026))) << share->ShownCaption().toStdString();
    EXPECT_LE(panel.width(), 140);
}

// Checks that a slow volume holds up neither the first build of the panel nor the second.
TEST_F(SidePanelsTest, HangingVolumeIsNotReadyWhileTheWindowStaysResponsive)
{
    // No probe is set in this test, so the real query for the space runs and meets the fault
    // placed on Mount.
    ZMFs::SetFaults({ZMFs::TFsFault{ZMFs::TFsOp::StatVfs, 0, 0, -1, Mount, 2500}});
    // The panel is built without waiting for the volume: the event loop then
    // says "not ready" while the volume still hangs.
    TfrmPanelDrive2 panel;
    panel.Populate(true);
    TZMspTBXButton *share = VolumeButton(panel, Mount);
    ASSERT_TRUE(share);
    // Looked at right after Populate and before the event loop runs. If the text were there
    // already, the build itself would have waited for the answer.
    EXPECT_FALSE(share->toolTip().contains(QStringLiteral("Disk not ready"))) << "the build waited for the volume";
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->toolTip().contains(QStringLiteral("Disk not ready")); }, 10000));
    // A second build while the server still hangs does not wait at all.
    panel.Populate(true);
    // Looked up again, because the earlier pointer belongs to the first build of the buttons.
    share = VolumeButton(panel, Mount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->toolTip().contains(QStringLiteral("Disk not ready")); }, 10000));
}

TEST_F(SidePanelsTest, FTPButtonsKeysAndClicks)
{
    // Gives no figures for any volume, so the test does not depend on the disks of the machine.
    ZMVolumeSpace::SetProbe([](const QString &) { return ZMVolumeSpace::TSpace{}; });
    TfrmPanelDrive2 panel;
    panel.FTPList = {QStringLiteral("ftp://a"), QStringLiteral("ftp://b"), QStringLiteral("ftps://user@c")};
    panel.Populate(true);
    // Captions count from 1, so the third entry of FTPList is on the button [FTP #3] and is
    // reached with F3.
    TZMspTBXButton *third = panel.ButtonOfCaption(QStringLiteral("[FTP #3]"));
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->toolTip().endsWith(QStringLiteral("Press F3")));
    QString ftp;
    QList<ItemIdList> opened;
    int plus = 0;
    panel.OnBtnFTPClick = [&](const QString &c) { ftp = c; };
    panel.OnBtnPIDLClick = [&](const ItemIdList &l) { opened << l; };
    panel.OnBtnPlusClick = [&] { ++plus; };
    panel.ButtonClick(third);
    EXPECT_EQ(ftp, QStringLiteral("ftps://user@c"));
    // Keypad 3 and a typed 1 open the Trash and Computer; 4 the favourites.
    QTest::keyClick(third, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(third, Qt::Key_1);
    QTest::keyClick(third, Qt::Key_4, Qt::KeypadModifier);
    // Just two, since the 4 has to go to the handler for the favourites and not open a folder as
    // well.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], PIDLRecycleBin);
    EXPECT_EQ(opened[1], PIDLMyComputer);
    EXPECT_EQ(plus, 1);
    // A letter reaches the first volume whose name starts with it.
    opened.clear();
    // Takes the letter from the folder name itself, so the test does not fix how temporary folders
    // are named.
    QTest::keyClick(third, QDir(Mount).dirName().at(0).toLatin1());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(PIDLToPath(opened[0]), Mount);
}

// Qt tries the shortcuts of a window before it delivers a key press, unless the focused widget
// claims the key first. The test checks that the panel claims an F-key that has a connection and
// leaves the others alone.
TEST_F(SidePanelsTest, FTPFKeysComeBeforeTheWindowsShortcuts)
{
    ZMVolumeSpace::SetProbe([](const QString &) { return ZMVolumeSpace::TSpace{}; });
    QMainWindow window;
    auto *panel = new TfrmPanelDrive2(&window);
    window.setCentralWidget(panel);
    panel->FTPList = {QStringLiteral("ftp://a"), QStringLiteral("ftp://b"), QStringLiteral("ftps://user@c")};
    panel->Populate(true);
    // The window binds the F-keys too (view, edit, ...).
    QStringList fired;
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4}) {
        auto *action = new QAction(&window);
        action->setShortcut(key);
        // The key is captured by value, because the loop variable is gone when the shortcut fires;
        // the list is captured by reference and lives as long as the test.
        QObject::connect(action, &QAction::triggered, [&fired, key] { fired << QKeySequence(key).toString(); });
        window.addAction(action);
    }
    QStringList ftp;
    panel->OnBtnFTPClick = [&](const QString &c) { ftp << c; };
    window.show();
    window.activateWindow();
    // Window shortcuts fire in the active window, so without this wait the F4 case could fail for
    // no fault of the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TZMspTBXButton *first = panel->ButtonOfCaption(QStringLiteral("[FTP #1]"));
    ASSERT_TRUE(first);
    first->setFocus();
    struct TCase
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QString Opens;   // the connection, or none
        QString Shortcut; // the window's shortcut that fires, or none
    };
    // With three connections F2 and F3 open the second and third, and the window's own action must
    // stay silent. F4 has no connection and falls through to the window. F3 with Ctrl is a
    // different key and starts nothing.
    const TCase cases[] = {
        {Qt::Key_F3, Qt::NoModifier, QStringLiteral("ftps://user@c"), {}},
        {Qt::Key_F2, Qt::NoModifier, QStringLiteral("ftp://b"), {}},
        {Qt::Key_F4, Qt::NoModifier, {}, QStringLiteral("F4")}, // no fourth connection
        {Qt::Key_F3, Qt::ControlModifier, {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key | c.Modifiers).toString().toStdString());
        ftp.clear();
        fired.clear();
        QTest::keyClick(first, c.Key, c.Modifiers);
        // Whole lists are compared, so a key that opened its connection twice would fail too.
        EXPECT_EQ(ftp, c.Opens.isEmpty() ? QStringList() : QStringList{c.Opens});
        EXPECT_EQ(fired, c.Shortcut.isEmpty() ? QStringList() : QStringList{c.Shortcut});
    }
    // F2 was the last key to open a connection. The two cases after it opened none, so the second
    // button still holds the mark.
    EXPECT_TRUE(panel->ButtonOfCaption(QStringLiteral("[FTP #2]"))->isChecked());
}

// "Search" on a volume button's menu searches the volume; where nobody
// searches, the volume's properties open instead.
TEST_F(SidePanelsTest, SearchFromAButtonsMenuOrItsPropertiesWithoutASearcher)
{
    ZMVolumeSpace::SetProbe([](const QString &) { return ZMVolumeSpace::TSpace{}; });
    QMainWindow window;
    auto *panel = new TfrmPanelDrive2(&window);
    window.setCentralWidget(panel);
    panel->Populate(true);
    window.show();
    TZMspTBXButton *share = VolumeButton(*panel, Mount);
    ASSERT_TRUE(share);
    QStringList seen;
    // Stands in for the user while the menu is open: it notes the captions and returns the search
    // action, or null for no choice. The action is found by object name, which does not change
    // with the language.
    TShellContextMenu::ChooseForTests() = [&seen](QMenu *menu) -> QAction * {
        QAction *find = nullptr;
        for (QAction *a : menu->actions()) {
            seen << a->text();
            if (a->objectName() == QLatin1String("cmd_find"))
                find = a;
        }
        return find;
    };
    // Sends the menu request straight to the button, with the position in both button and screen
    // coordinates, as Qt does for a right click.
    const auto rightClick = [&] {
        const QPoint at = share->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, share->mapToGlobal(at));
        QApplication::sendEvent(share, &request);
    };
    QStringList searched;
    panel->OnQuerySearchInFolder = [&](const QStringList &folders) { searched = folders; };
    rightClick();
    EXPECT_TRUE(seen.contains(ZMText("ZMCtxtSearch"))) << qPrintable(seen.join('|'));
    EXPECT_EQ(searched, QStringList{Mount});

    // With the handler gone the same menu entry has to take the other way and open the properties.
    panel->OnQuerySearchInFolder = nullptr;
    rightClick();
    TfrmItemProperties *properties = nullptr;
    // The properties open as a window of their own, so they are looked for among the top-level
    // widgets until a visible one turns up.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<TfrmItemProperties *>(top); found && found->isVisible())
                properties = found;
        return properties != nullptr;
    }, 3000));
    // The hook refers to the local list seen and would outlive it, so it has to be cleared before
    // the test ends.
    TShellContextMenu::ChooseForTests() = nullptr;
    if (properties)
        properties->close();
}

TEST_F(SidePanelsTest, DropsOnButtons)
{
    ZMVolumeSpace::SetProbe([](const QString &) { return ZMVolumeSpace::TSpace{}; });
    const QString source = ZMTest::NewTempFolder(QStringLiteral("src"));
    ZMTest::WriteFile(source + "a.txt", "a");
    ZMTest::WriteFile(source + "b.txt", "b");
    TfrmPanelDrive2 panel;
    panel.Populate(true);
    TZMspTBXButton *share = VolumeButton(panel, Mount);
    ASSERT_TRUE(share);
    QList<ItemIdList> dropped;
    int dataDrops = 0;
    // The target is checked inside the handler, against the full item list of the button that took
    // the drop.
    panel.OnDropItems = [&](const ItemIdList &target, const QList<ItemIdList> &items, int) {
        EXPECT_EQ(target, share->FBtnProperties.FullPIDL);
        dropped = items;
    };
    panel.OnDropDataNoPIDL = [&](const QMimeData *, const ItemIdList &) { ++dataDrops; };
    // Qt hands a drop only to the widget that took the drag's entry.
    const auto drop = [&](QWidget *target, QMimeData *data) {
        // The entry event comes first, with the same data and keys as the drop, because a drop
        // without it would not reach the button.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent e(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    };
    // A web link dragged from a browser: data, no items.
    QMimeData text;
    // The address is set both as text and as URL, but it is not a local file, so there is no shell
    // item to make from it.
    text.setText(QStringLiteral("https://example.org/page"));
    text.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
    EXPECT_TRUE(drop(share, &text));
    EXPECT_EQ(dataDrops, 1);
    EXPECT_TRUE(dropped.isEmpty());
    std::unique_ptr<QMimeData> files(MakeFileMimeData({ZMPathToBytes(source + "a.txt"), ZMPathToBytes(source + "b.txt")}, false));
    EXPECT_TRUE(drop(share, files.get()));
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_EQ(PIDLToPath(dropped[1]), source + "b.txt");
    // Still 1: the files went to the handler for items and were not also offered as plain data.
    EXPECT_EQ(dataDrops, 1);
    // "More..." takes no drops.
    EXPECT_FALSE(panel.ButtonOfCaption(QStringLiteral("More..."))->acceptDrops());
}

// ---------------------------------------------------------------- tree

namespace {

// Adds a folder tree and real renames to the fixture above. The folders on Mount give the cases
// the tests need: a nested path, a folder with just a file in it, and an archive that must not be
// listed as a folder.
class ShellTreeTest : public SidePanelsTest
{
protected:
    const ZMTest::TOperationServiceScope FOperations; // renames go through the service
    void SetUp() override
    {
        SidePanelsTest::SetUp();
        // Replaces the table of the base fixture, so that Mount counts as a local disk and not as
        // a network volume.
        SetMountTableOverride(QList<TMountEntry>{{QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", 1, false},
                                                 {Mount, QStringLiteral("/dev/sdb1"), "ext4", 2, false}});
        QDir().mkpath(Mount + "a/b/c");
        ZMTest::WriteFile(Mount + "a/b/c/file.txt", "x");
        ZMTest::WriteFile(Mount + "filesonly/one.txt", "1");
        ZMTest::WriteFile(Mount + "archive.zip", "PK\x03\x04");
        // Comes last, so that the mount table and the folders are in place when the tree first
        // looks at them.
        Tree.InitShellTree();
    }
    // Selects the node in order to find it, so each call also changes the current node and can
    // lead to a later OnNodeSelect. Tests that count choices have to allow for that.
    QModelIndex NodeOf(const QString &path)
    {
        Tree.SelectNodeByPIDL(AbsoluteListOfPath(path));
        return Tree.TreeView()->currentIndex();
    }
    // The children are loaded on demand, so the node is enumerated before its rows are counted.
    QStringList ChildNames(const QModelIndex &index)
    {
        Tree.Model()->Enumerate(index);
        QStringList names;
        for (int row = 0; row < Tree.Model()->rowCount(index); ++row)
            names << Tree.Model()->index(row, 0, index).data().toString();
        return names;
    }
    TframeShellTree Tree;
};

} // namespace

TEST_F(ShellTreeTest, SelectsThroughLevelsFoldersOnlyAndMarks)
{
    struct TCase { const char *Path; const char *Selected; };
    // A path that ends in a file selects the folder holding it: a/b/c/file.txt ends up at a/b/c.
    for (const TCase c : {TCase{"a/b/c", "a/b/c"}, TCase{"a/b/c/file.txt", "a/b/c"}, TCase{"a", "a"}}) {
        const QModelIndex node = NodeOf(Mount + c.Path);
        ASSERT_TRUE(node.isValid()) << c.Path;
        EXPECT_EQ(PIDLToPath(Tree.GetFullPIDL()), Mount + c.Selected) << c.Path;
    }
    const QModelIndex volume = NodeOf(Mount);
    EXPECT_EQ(ChildNames(volume), (QStringList{"a", "filesonly"})); // the archive is no folder
    // Row 1 is filesonly, as the comparison above has just shown.
    const QModelIndex filesOnly = Tree.Model()->index(1, 0, volume);
    Tree.Model()->Enumerate(filesOnly);
    // Once it has been enumerated the node is known to have no folders inside, and so it must not
    // offer to expand.
    EXPECT_FALSE(Tree.Model()->hasChildren(filesOnly));
    EXPECT_TRUE(Tree.Model()->hasChildren(Tree.Model()->index(0, 0, volume)));
    // Choosing a node navigates once it has rested; the pane's own choice does not.
    QList<ItemIdList> chosen;
    Tree.OnNodeSelect = [&](const ItemIdList &l) { chosen << l; };
    // Covers the selection made by NodeOf on the next line. The change to filesOnly after it
    // counts as the user's own choice.
    Tree.SkipNextChange = true;
    NodeOf(Mount + "a/b");
    Tree.TreeView()->setCurrentIndex(filesOnly);
    // Checked at once, before the rest time has run out, when neither change may have been
    // reported.
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chosen.isEmpty(); }, TframeShellTree::SelectionRestMs + 500));
    // The first entry is already filesonly, so the skipped selection of a/b was not reported late
    // either.
    EXPECT_EQ(PIDLToPath(chosen.value(0)), Mount + "filesonly");
}

// A right click asks for the node's menu and leaves the pane where it is;
// "Open in list" on that menu chooses the node.
TEST_F(ShellTreeTest, ARightClickOpensTheMenuWithoutChoosingTheNode)
{
    Tree.resize(400, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    // Persistent, because the indexes are compared again after the menu has run, and the tree may
    // have added or removed rows by then.
    const QPersistentModelIndex a = NodeOf(Mount + "a");
    const QPersistentModelIndex filesOnly = a.sibling(1, 0);
    ASSERT_EQ(filesOnly.data().toString(), "filesonly");
    QList<ItemIdList> chosen;
    Tree.OnNodeSelect = [&](const ItemIdList &l) { chosen << l; };
    QModelIndex currentWhileMenuShows;
    QStringList captions;
    // Runs while the menu is open and notes which node is current at that moment. value(1) gives
    // null on a shorter menu, which means no choice and no access past the end.
    TShellContextMenu::ChooseForTests() = [&](QMenu *menu) -> QAction * {
        currentWhileMenuShows = Tree.TreeView()->currentIndex();
        for (QAction *action : menu->actions())
            captions << action->text();
        return menu->actions().value(1); // "Open in list"
    };
    QWidget *viewport = Tree.TreeView()->viewport();
    const QPoint at = Tree.TreeView()->visualRect(filesOnly).center();
    // Sends press, menu request and release in the order in which a right click can arrive, since
    // a view that changes its current node on the press would fail here.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    TShellContextMenu::ChooseForTests() = nullptr;
    EXPECT_EQ(captions.mid(0, 2), (QStringList{ZMText("ZMTreeRefresh"), ZMText("ZMTreeOpenInList")}));
    EXPECT_EQ(currentWhileMenuShows, a) << "the right click chose no node";
    EXPECT_EQ(Tree.TreeView()->currentIndex(), filesOnly);
    // Looks at the last choice and not the first, because the earlier selection of a may still be
    // reported once its rest time is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chosen.isEmpty() && PIDLToPath(chosen.last()) == Mount + "filesonly"; },
                                TframeShellTree::SelectionRestMs + 5000));
}

TEST_F(ShellTreeTest, RenameInPlace)
{
    Tree.resize(300, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    QStringList events;
    Tree.OnNodeEditBegin = [&] { events << "begin"; };
    Tree.OnNodeEditEnd = [&] { events << "end"; };
    Tree.OnNodeSelect = [&](const ItemIdList &l) { events << "select " + PIDLToPath(l); };
    struct TCase { const char *NewName; QStringList Events; bool Renamed; };
    // An unchanged name begins and ends the edit without a selection in between. A new name
    // selects the renamed folder before the end is reported.
    const TCase cases[] = {
        {"a", {"begin", "end"}, false},
        {"renamed", {"begin", "select " + Mount + "renamed", "end"}, true},
    };
    for (const TCase &c : cases) {
        events.clear();
        const QModelIndex node = NodeOf(Mount + (QDir(Mount + "a").exists() ? "a" : "renamed"));
        Tree.SkipNextChange = false;
        // Lets the selection made by NodeOf come to rest first. Its "select" event is then removed
        // below and cannot mix with the events of the edit.
        QTest::qWait(TframeShellTree::SelectionRestMs + 100);
        events.clear();
        Tree.EditNode(node);
        // Qt places the editor of an item as a child of the viewport, so that is where it is
        // looked for.
        auto *editor = Tree.TreeView()->viewport()->findChild<QLineEdit *>();
        ASSERT_TRUE(editor) << c.NewName;
        editor->setText(QString::fromLatin1(c.NewName));
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename goes through the service and ends after the key press has returned, so the
        // test waits for the closing event.
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("end")); }, 10000)) << c.NewName;
        EXPECT_EQ(events, c.Events) << c.NewName;
        EXPECT_EQ(QDir(Mount + "renamed").exists(), c.Renamed);
    }
    // A node the shell will not rename opens no editor at F2.
    Tree.SelectNodeByPIDL(PIDLMyComputer);
    const QModelIndex computer = Tree.TreeView()->currentIndex();
    ASSERT_EQ(Tree.Model()->Node(computer)->FullPIDL, PIDLMyComputer);
    // Makes sure that the node really cannot be renamed; otherwise the check for a missing editor
    // would prove nothing.
    ASSERT_FALSE(Tree.Model()->CanRename(computer));
    events.clear();
    Tree.TreeView()->setFocus();
    QTest::keyClick(Tree.TreeView(), Qt::Key_F2);
    EXPECT_EQ(Tree.TreeView()->viewport()->findChild<QLineEdit *>(), nullptr);
    EXPECT_TRUE(events.isEmpty());
}

// The tree renames a folder through the operation service, which never
// replaces what has the name already.
TEST_F(ShellTreeTest, RenameIsAnOperationOfTheServiceThatNeverReplaces)
{
    QString error;
    // The name filesonly is taken, so the call has to fail with the system's text for an existing
    // file. Both folders must keep their contents.
    EXPECT_FALSE(Tree.Model()->RenameNode(NodeOf(Mount + "a"), QStringLiteral("filesonly"), &error));
    EXPECT_TRUE(error.contains(ZMFs::ErrorText(EEXIST))) << error.toStdString();
    EXPECT_TRUE(QDir(Mount + "a/b").exists());
    EXPECT_TRUE(QFile::exists(Mount + "filesonly/one.txt"));

    QList<TZMOperationRequest> requests;
    const TRecordingOperations recorder(requests);
    // This name is free and the request is sent, but the recorder carries nothing out. The result
    // must be false, because it has to report what happened and not what was asked for.
    EXPECT_FALSE(Tree.Model()->RenameNode(NodeOf(Mount + "a"), QStringLiteral("renamed"), &error));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Kind, okRename);
    EXPECT_EQ(requests[0].Sources, QStringList{Mount + "a"});
    EXPECT_EQ(requests[0].Destinations, QStringList{Mount + "renamed"});
    EXPECT_EQ(requests[0].OnExistingDestination, TZMExistingDestination::Skip);
    EXPECT_TRUE(QDir(Mount + "a").exists()); // the recorder did nothing, and the tree says so
}

TEST_F(ShellTreeTest, DragHoverExpandsAndDropsLand)
{
    Tree.resize(300, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    const QModelIndex a = NodeOf(Mount + "a");
    // Starts from a closed node, so that the hovering must be what opens it.
    Tree.TreeView()->collapse(a);
    const QString source = ZMTest::NewTempFolder(QStringLiteral("drag"));
    ZMTest::WriteFile(source + "f.txt", "f");
    std::unique_ptr<QMimeData> files(MakeFileMimeData({ZMPathToBytes(source + "f.txt")}, false));
    const QPoint at = Tree.TreeView()->visualRect(a).center();
    QWidget *viewport = Tree.TreeView()->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, files.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(Tree.BoldedNode(), QModelIndex(a));
    // The node is marked as soon as the drag enters, but it opens after the hover time, so a drag
    // passing over does not unfold it.
    EXPECT_FALSE(Tree.TreeView()->isExpanded(a));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tree.TreeView()->isExpanded(a); }, TframeShellTree::HoverExpandMs + 500));
    QList<ItemIdList> dropped;
    ItemIdList target;
    Tree.OnDropItems = [&](const ItemIdList &t, const QList<ItemIdList> &items, int) {
        target = t;
        dropped = items;
    };
    // Uses the same point as the entry event, so the drop lands on the marked node. The mark has
    // to be gone afterwards.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, files.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(PIDLToPath(target), Mount + "a");
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(PIDLToPath(dropped[0]), source + "f.txt");
    EXPECT_FALSE(Tree.BoldedNode().isValid());
    // A node drags out as its folder; the Desktop does not drag.
    std::unique_ptr<QMimeData> out(Tree.Model()->mimeData({a}));
    ASSERT_TRUE(out);
    EXPECT_EQ(ReadFileMimeData(out.get()).Paths.value(0), ZMPathToBytes(Mount + "a"));
    // The flags are masked, so the check is about dragging alone and leaves the other flags of the
    // Desktop open.
    EXPECT_FALSE(Tree.Model()->flags(Tree.Model()->RootIndex()) & Qt::ItemIsDragEnabled);
}

// Keys and mouse in a pane's list on a fixture folder: range and toggle
// selection on focus changes, Insert and Space, the selection painted with the
// right button, the context-menu decision and the start of a drag.
#include "zmListedRows.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uPaneInput.h"
#include "platform/ShellFolder.h"
#include "Utils/uSettings.h"
#include "zmTestEnv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// root/ sub/ (5 bytes), f01.txt ... f12.txt
class PaneInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("keys"));
        QDir().mkpath(Root + QStringLiteral("sub"));
        ZMTest::WriteFile(Root + QStringLiteral("sub/inner.bin"), "12345");
        for (int i = 1; i <= 12; ++i)
            ZMTest::WriteFile(Root + QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        Window = std::make_unique<QMainWindow>();
        Pane = new TFrame2(Window.get());
        Pane->setObjectName(QStringLiteral("Frame21"));
        Window->setCentralWidget(Pane);
        Window->resize(900, 700);
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Pane->ChangePath(Root);
        Input = Pane->findChild<TPaneInput *>();
        ASSERT_NE(Input, nullptr);
        Pane->Controler()->ShellLocation()->OnContextMenu = [this](const TZMContextMenuRequest &r) {
            Menus << r;
            return -1;
        };
        View()->setFocus();
        Release(); // no key left held by an earlier test
    }
    QAbstractItemView *View() const { return Pane->Views()->CurrentListView(); }
    QWidget *Viewport() const { return View()->viewport(); }
    int Index(const QString &name) const { return ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name); }
    static QString F(int n) { return QStringLiteral("f%1.txt").arg(n, 2, 10, QLatin1Char('0')); }
    QPoint At(int index) const { return Pane->Views()->GetDisplayRect(index).center(); }
    void Release() { QTest::keyRelease(View(), Qt::Key_Shift, Qt::NoModifier); }
    QStringList Selected() const
    {
        QStringList names;
        for (int i = 0; i < Pane->Controler()->ModelInUse()->Count(); ++i)
            if (const PFSItem it = Pane->Controler()->ModelInUse()->GetFSItem(i); it->Selected)
                names << it->FileData.cFileName;
        return names;
    }
    void FocusName(const QString &name) { Input->FocusItemQuietly(Index(name)); }
    void MoveWith(Qt::MouseButtons buttons, const QPoint &pos, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent move(QEvent::MouseMove, pos, Viewport()->mapToGlobal(pos), Qt::NoButton, buttons, mods);
        QApplication::sendEvent(Viewport(), &move);
    }
    // The request a right press on the list makes before its release.
    void ContextRequest(const QPoint &pos)
    {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, Viewport()->mapToGlobal(pos));
        QApplication::sendEvent(Viewport(), &menu);
    }

    QString Root;
    std::unique_ptr<QMainWindow> Window;
    TFrame2 *Pane = nullptr;
    TPaneInput *Input = nullptr;
    QList<TZMContextMenuRequest> Menus;
};

} // namespace

TEST_F(PaneInputTest, KeysExtendAndToggleTheSelection)
{
    FocusName(F(1));
    QTest::keyClick(View(), Qt::Key_Down);
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_TRUE(Selected().isEmpty()) << "moving the focus selects nothing";
    // Shift selects from the item left to the item reached, not from an older focus.
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QStringList{F(3), F(4)}));
    QTest::keyClick(View(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList{F(3), F(4), F(5)}));
    // A focus change nobody typed never extends it, even with Shift still down.
    QTest::keyPress(View(), Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::processEvents(); // the key press is over, Shift stays down
    ASSERT_TRUE(Pane->Controler()->ModelInUse()->SetFocusedByFileName(F(9)));
    Pane->tbToolRefreshClick(true);
    EXPECT_EQ(Selected(), (QStringList{F(3), F(4), F(5)}));
    Release();
    // With Shift or Ctrl the list keys do nothing.
    const QString here = Pane->ReturnPath();
    FocusName(QStringLiteral("sub"));
    QTest::keyClick(View(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Pane->ReturnPath(), here);
    EXPECT_EQ(Selected(), (QStringList{F(3), F(4), F(5)}));
    // ".." is never selected by a range.
    FocusName(F(1));
    QTest::keyClick(View(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_FALSE(Pane->Controler()->ModelInUse()->GetFSItem(0)->Selected);
    EXPECT_TRUE(Pane->Controler()->ModelInUse()->GetFSItem(Index(QStringLiteral("sub")))->Selected);
}

TEST_F(PaneInputTest, InsertAndSpaceToggleTheFocusedItem)
{
    FocusName(F(7));
    QTest::keyClick(View(), Qt::Key_Insert);
    EXPECT_EQ(Selected(), QStringList{F(7)});
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Index(F(8)));
    QTest::keyClick(View(), Qt::Key_Insert, Qt::AltModifier); // toggles f08, moves up
    EXPECT_EQ(Selected(), (QStringList{F(7), F(8)}));
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Index(F(7)));
    // On the last item: toggled, the focus stays.
    FocusName(F(12));
    QTest::keyClick(View(), Qt::Key_Insert);
    EXPECT_TRUE(Selected().contains(F(12)));
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Index(F(12)));
    // Insert on ".." moves on without selecting it.
    Input->FocusItemQuietly(0);
    ASSERT_TRUE(Pane->Controler()->ModelInUse()->GetFSItem(0)->IsUpDir);
    QTest::keyClick(View(), Qt::Key_Insert);
    EXPECT_FALSE(Pane->Controler()->ModelInUse()->GetFSItem(0)->Selected);
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), 1);
    // Space on a file toggles it; on a folder it computes its size and selects it.
    FocusName(F(2));
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_TRUE(Selected().contains(F(2)));
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_FALSE(Selected().contains(F(2)));
    FocusName(QStringLiteral("sub"));
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_TRUE(Selected().contains(QStringLiteral("sub")));
    const PFSItem sub = Pane->Controler()->ModelInUse()->GetFSItem(Index(QStringLiteral("sub")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sub->LVSize == 5; }, 5000)) << "its size is computed";
}

// In every view a click on an item (its name, its icon, its cell) selects it
// alone, Ctrl+click toggles it, Shift+click selects the range from the last
// item clicked without Shift (Ctrl+Shift adds the range); a click on the check
// box itself only toggles the box's item.
TEST_F(PaneInputTest, AClickSelectsTheItemAloneCtrlTogglesShiftExtendsInEveryView)
{
    const bool boxes = std::exchange(ZMSettings::ShowCheckBoxes, true);
    const struct
    {
        const char *Name;
        TLVViewMode Mode;
    } views[] = {{"details", vmReport}, {"icons", vmIcon}, {"list", vmList}, {"thumbnails", vmThumbs}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.Name);
        Pane->SetViewMode(v.Mode);
        View()->setFocus();
        Pane->Selection()->SelectAll(true);
        ASSERT_EQ(Selected().size(), 13);
        // Away from the check box: the name in the details and list views, the
        // middle of the cell in the icon and thumbnail views.
        const auto away = [&](int index) {
            const QRect r = Pane->Views()->GetDisplayRect(index);
            return v.Mode == vmReport || v.Mode == vmList ? QPoint(r.left() + r.width() / 2, r.center().y()) : r.center();
        };
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, away(Index(F(4))));
        EXPECT_EQ(Selected(), QStringList{F(4)});
        EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Index(F(4)));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, away(Index(F(5))));
        EXPECT_EQ(Selected(), QStringList{F(5)});
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, away(Index(F(9))));
        EXPECT_EQ(Selected(), (QStringList{F(5), F(9)}));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, away(Index(F(5))));
        EXPECT_EQ(Selected(), QStringList{F(9)}) << "Ctrl+click takes a selected item out";
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, away(Index(F(11))));
        EXPECT_EQ(Selected(), (QStringList{F(9), F(11)}));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, away(Index(F(7))));
        EXPECT_EQ(Selected(), (QStringList{F(7), F(8), F(9), F(10), F(11)}))
            << "the range from the Ctrl-clicked item alone";
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, away(Index(F(12))));
        EXPECT_EQ(Selected(), (QStringList{F(11), F(12)})) << "the anchor stays where the range began";
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, away(Index(F(9))));
        EXPECT_EQ(Selected(), (QStringList{F(9), F(10), F(11), F(12)})) << "Ctrl+Shift adds the range";
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, away(Index(F(5))));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, away(Index(F(7))));
        EXPECT_EQ(Selected(), (QStringList{F(5), F(6), F(7)}));
        // The check box toggles its own item and leaves the others.
        const int two = Index(F(2));
        const QPoint box = Pane->Views()->CheckBoxRect(Pane->Views()->GetDisplayRect(two)).center();
        QTest::mouseMove(Viewport(), box);
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, box);
        EXPECT_EQ(Selected(), (QStringList{F(2), F(5), F(6), F(7)}));
        // A click on a selected item: alone once the button is up.
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, away(Index(F(6))));
        EXPECT_EQ(Selected(), QStringList{F(6)});
        // ".." is never selected: a click on it leaves nothing selected.
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, away(0));
        EXPECT_TRUE(Selected().isEmpty());
        EXPECT_TRUE(Menus.isEmpty());
    }
    ZMSettings::ShowCheckBoxes = boxes;
}

TEST_F(PaneInputTest, RightButtonPaintsTheSelectionWithoutAMenu)
{
    const int first = Index(F(5));
    const int last = Index(F(9));
    for (bool startSelected : {false, true}) {
        SCOPED_TRACE(startSelected);
        QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, At(first));
        ContextRequest(At(first));
        for (int i = first + 1; i <= last; ++i)
            MoveWith(Qt::RightButton, At(i));
        QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, At(last));
        if (const QString dir = qEnvironmentVariable("ZM_SCREENSHOT_DIR"); !dir.isEmpty() && !startSelected)
            Window->grab().save(dir + QStringLiteral("/pane-right-drag.png"));
        if (startSelected)
            EXPECT_TRUE(Selected().isEmpty());
        else
            EXPECT_EQ(Selected(), (QStringList{F(5), F(6), F(7), F(8), F(9)}));
        EXPECT_EQ(Pane->Views()->FocusedItemIndex(), last);
        EXPECT_TRUE(Menus.isEmpty()) << "the gesture swallows its menu";
    }
}

TEST_F(PaneInputTest, ContextMenuForItemsFolderAndKeyboard)
{
    // A right click on an item outside the selection: the menu of that item
    // alone, which becomes the selection; on a selected item: the menu of the
    // whole selection, kept.
    Pane->Controler()->ModelInUse()->GetFSItem(Index(F(2)))->Selected = true;
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, At(Index(F(3))));
    ContextRequest(At(Index(F(3))));
    EXPECT_TRUE(Menus.isEmpty()) << "the menu waits for the release";
    QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, At(Index(F(3))));
    ASSERT_EQ(Menus.size(), 1);
    EXPECT_FALSE(Menus[0].ForParentFolder);
    EXPECT_EQ(Menus[0].Items.size(), 1);
    EXPECT_EQ(Selected(), QStringList{F(3)});
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Index(F(3)));
    Pane->Controler()->ModelInUse()->GetFSItem(Index(F(5)))->Selected = true;
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, At(Index(F(5))));
    ContextRequest(At(Index(F(5))));
    QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, At(Index(F(5))));
    ASSERT_EQ(Menus.size(), 2);
    EXPECT_EQ(Menus[1].Items.size(), 2);
    EXPECT_EQ(Selected(), (QStringList{F(3), F(5)}));
    // Below the last item: the folder's menu.
    const QPoint empty(20, Viewport()->height() - 5);
    ASSERT_LT(Pane->Views()->GetItemAt(empty), 0);
    Pane->Views()->ViewContextPopup(empty, Qt::NoModifier);
    ASSERT_EQ(Menus.size(), 3);
    EXPECT_TRUE(Menus[2].ForParentFolder);
    // From the keyboard: the focused item's menu under the item, wherever the mouse is.
    FocusName(F(6));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, empty, Viewport()->mapToGlobal(empty));
    QApplication::sendEvent(Viewport(), &key);
    ASSERT_EQ(Menus.size(), 4);
    EXPECT_FALSE(Menus[3].ForParentFolder);
    EXPECT_EQ(Menus[3].TopLeft, Pane->Views()->ClientToScreen(Pane->Views()->GetDisplayRect(Index(F(6))).bottomLeft()));
    EXPECT_FALSE(Input->ContextInvokedThroughKeyboard);
    // Ctrl+right click toggles the item instead.
    QTest::keyPress(View(), Qt::Key_Control, Qt::ControlModifier);
    Pane->Views()->ViewContextPopup(At(Index(F(6))), Qt::ControlModifier);
    QTest::keyRelease(View(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(Menus.size(), 4);
    EXPECT_TRUE(Selected().contains(F(6)));
}

TEST_F(PaneInputTest, DragStartsPastTheThresholdWithoutKeys)
{
    QList<QStringList> dragged;
    bool beginNotedDuring = false;
    QSignalSpy notes(Pane, &TFrame2::PropertyChanged);
    Input->OnExecDrag = [&](QMimeData *data, Qt::DropActions allowed) {
        EXPECT_EQ(allowed, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        QStringList paths;
        for (const QByteArray &p : ReadFileMimeData(data).Paths)
            paths << QString::fromUtf8(p);
        EXPECT_TRUE(data->hasFormat(QString::fromLatin1(ZMMimeUriList)));
        // Our own format carries the same items as ID lists.
        QStringList listed;
        for (const ItemIdList &item : ItemIdListsFromMime(data))
            listed << PathOfAbsoluteList(item);
        listed.sort();
        QStringList sorted = paths;
        sorted.sort();
        EXPECT_EQ(listed, sorted);
        dragged << paths;
        // The owner learns of the drag before it runs (it marks the drag as ours).
        beginNotedDuring = !notes.isEmpty() && notes.last().at(0).value<TPropertyChanged>() == pcBeginDrag;
        delete data;
        return Qt::CopyAction;
    };
    const QPoint start = At(Index(F(3)));
    const int threshold = QApplication::startDragDistance();
    struct Case
    {
        const char *Name;
        QPoint Offset;
        Qt::KeyboardModifiers Keys;
        bool Drags;
    } cases[] = {
        {"short of the threshold", QPoint(threshold - 1, 0), Qt::NoModifier, false},
        {"Ctrl held", QPoint(threshold + 2, 0), Qt::ControlModifier, false},
        {"Shift held", QPoint(0, threshold + 2), Qt::ShiftModifier, false},
        {"past the threshold", QPoint(threshold, 0), Qt::NoModifier, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        dragged.clear();
        // A drag from a selected item carries the whole selection.
        for (const int n : {3, 8})
            Pane->Controler()->ModelInUse()->GetFSItem(Index(F(n)))->Selected = true;
        QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, start);
        MoveWith(Qt::LeftButton, start + c.Offset, c.Keys);
        const QPoint further = start + c.Offset + (c.Drags ? c.Offset : QPoint());
        MoveWith(Qt::LeftButton, further, c.Keys); // one drag per press at most
        QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, further);
        EXPECT_EQ(dragged.size(), c.Drags ? 1 : 0);
    }
    ASSERT_EQ(dragged.size(), 1);
    dragged[0].sort();
    EXPECT_EQ(dragged[0], (QStringList{Root + F(3), Root + F(8)}));
    EXPECT_TRUE(beginNotedDuring);
    QList<TPropertyChanged> seen;
    for (const auto &args : notes)
        seen << args.at(0).value<TPropertyChanged>();
    EXPECT_TRUE(seen.contains(pcBeginDrag));
    EXPECT_TRUE(seen.contains(pcEndDrag));
    // A double-click opens the folder and starts no drag.
    dragged.clear();
    const QPoint sub = At(Index(QStringLiteral("sub")));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, sub);
    EXPECT_EQ(QDir(Pane->ReturnPath()).absolutePath(), QDir(Root + QStringLiteral("sub")).absolutePath());
    MoveWith(Qt::LeftButton, sub + QPoint(0, 3 * threshold));
    EXPECT_TRUE(dragged.isEmpty());
}

// A double-click on a file opens it and counts as the focus resting on it: the
// owner hears of the item once the focus has stayed 500 ms, even when the
// clicked file was focused already.
TEST_F(PaneInputTest, ADoubleClickedFileCountsAsTheFocusRestingOnIt)
{
    QStringList opened;
    Pane->Controler()->ShellLocation()->OnOpenFile = [&](const QString &path) { opened << path; };
    QSignalSpy rested(Pane, &TFrame2::FocusLastFor500ms);
    FocusName(F(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rested.count() == 1; }, 5000));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, At(Index(F(4))));
    EXPECT_EQ(opened, QStringList{Root + F(4)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return rested.count() == 2; }, 5000)) << rested.count();
    EXPECT_EQ(rested.last().at(0).toInt(), Index(F(4)));
}

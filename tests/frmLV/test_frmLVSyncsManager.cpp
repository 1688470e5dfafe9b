// The view frame with a fake pane: rows come only from the item queries the
// pane hands it, the selection lives in the pane, and the frame's interaction
// (check boxes, rubber band, rename editor) reaches the pane only through its
// events.
#include "zmDpiChild.h"
#include "frmLV/clsLVItemModel.h"
#include "frmLV/clsLongPressTracker.h"
#include "frmLV/frmLVListViewSync.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmLVVTVSync.h"
#include "frmLV/frmSmartViewSync.h"
#include "frmLV/uLVItemQueries.h"
#include "Utils/uSettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTreeView>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct FakePane : TLVItemQueries
{
    QStringList Names;
    QVector<bool> Selected;
    QVector<bool> Folder;
    bool FirstIsUpDir = false;
    QVector<int> CheckClicks;
    QVector<int> DblClicks;
    QVector<QPair<int, QString>> Edited;
    int Aborted = 0;
    int TextQueries = 0;
    QVector<int> Inits;

    QString QueryText(int i, int col) override
    {
        ++TextQueries;
        return col == 0 ? Names[i] : QStringLiteral("c%1").arg(col);
    }
    int QueryImageIndex(int, int, bool, bool *) override { return -1; }
    QPixmap ImagePixmap(int, int) override { return {}; }
    bool QuerySelected(int i) override { return Selected[i]; }
    bool QueryBolded(int) override { return false; }
    bool QueryFolder(int i) override { return Folder[i]; }
    bool QueryUpDir(int i) override { return FirstIsUpDir && i == 0; }
    bool QueryCompressed(int) override { return false; }
    QColor QueryCustomColor(int) override { return {}; }
    void QueryInitItem(int i) override { Inits << i; }
    // Each row's record, when the test orders rows anew (none: not told).
    QVector<const void *> Records;
    const void *QueryRowRecord(int i) override { return Records.value(i); }

    void Bind(TfrmLVSyncsManager &f)
    {
        f.SetItemQueries(this);
        f.OnLVItemSelChngdByList = [this](int i, bool &s) { Selected[i] = s; };
        f.OnQuerySelectionSnapShot = [this](QVector<bool> &a) { a = Selected; };
        f.OnLVItemCheckClicked = [this](int i) { CheckClicks << i; };
        f.OnLVItemDblClick = [this](int i) { DblClicks << i; };
        f.OnQueryEdited = [this](int i, QString &v) { Edited.append({i, v}); };
        f.OnEditionAborted = [this](QObject *) { ++Aborted; };
    }

    void Fill(TfrmLVSyncsManager &f, int n)
    {
        Names.clear();
        for (int i = 0; i < n; ++i)
            Names << QStringLiteral("item%1.txt").arg(i, 3, 10, QChar(u'0'));
        Selected = QVector<bool>(n, false);
        Folder = QVector<bool>(n, false);
        f.SetItemsCount(quint32(n));
    }
};

QVector<TLVColumn> ThreeColumns()
{
    return {{QStringLiteral("Name"), 200, Qt::AlignLeft, true, true, 0},
            {QStringLiteral("Size"), 80, Qt::AlignRight, true, true, 2},
            {QStringLiteral("Type"), 100, Qt::AlignLeft, true, true, 3}};
}

void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

class ViewFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZMSettings::ShowCheckBoxes = true;
        ZMSettings::ShowRectangleMarquee = true;
        ZMSettings::HotTrackAndSingleClick = false;
        Frame.resize(600, 400);
        Pane.Bind(Frame);
        Frame.SetColumns(ThreeColumns());
        Pane.Fill(Frame, 50);
        Frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    }
    QWidget *Viewport() { return Frame.CurrentListView()->viewport(); }
    int RowHeight() { return Frame.GetDisplayRect(1).top() - Frame.GetDisplayRect(0).top(); }

    TfrmLVSyncsManager Frame;
    FakePane Pane;
};

} // namespace

TEST_F(ViewFrame, RowsComeFromThePaneAndOnlyVisibleOnesAreAsked)
{
    TLVItemModel *model = Frame.ItemModel();
    EXPECT_EQ(model->rowCount(), 50);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->data(model->index(7, 0), Qt::DisplayRole).toString(), QStringLiteral("item007.txt"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
    EXPECT_EQ(model->data(model->index(7, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));

    // A long list: painting asks only for the rows on screen.
    Pane.Fill(Frame, 100000);
    Pane.TextQueries = 0;
    Frame.repaint();
    QApplication::processEvents();
    EXPECT_GT(Pane.TextQueries, 0);
    EXPECT_LT(Pane.TextQueries, 2000);

    // Out-of-range indexes answer defaults and empty rectangles.
    EXPECT_TRUE(Frame.GetDisplayRect(100000).isEmpty());
    EXPECT_TRUE(Frame.GetLabelRect(-1).isEmpty());
    EXPECT_FALSE(Frame.QuerySelected(100000));
}

TEST_F(ViewFrame, HitTestingAndFocus)
{
    const QRect r3 = Frame.GetDisplayRect(3);
    ASSERT_FALSE(r3.isEmpty());
    EXPECT_EQ(Frame.GetItemAt(10, r3.center().y()), 3);
    // Right of the last column and above the first row nothing is hit.
    EXPECT_EQ(Frame.GetItemAt(390, r3.center().y()), -1);
    EXPECT_EQ(Frame.GetItemAt(10, -1), -1);

    std::vector<std::pair<int, int>> moves;
    Frame.OnLVFocusChanged = [&](QWidget *, int o, int n) { moves.emplace_back(o, n); };
    Frame.SetFocusedItemIndex(4);
    Frame.SetFocusedItemIndex(9);
    EXPECT_EQ(Frame.FocusedItemIndex(), 9);
    EXPECT_EQ(Frame.PreviousIndexFocused(), 4);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves.back(), std::make_pair(4, 9));

    // Writing the item count forgets the previous focus.
    Frame.SetItemsCount(50);
    EXPECT_EQ(Frame.PreviousIndexFocused(), -1);
}

TEST_F(ViewFrame, CheckBoxClicksReachThePane)
{
    const QRect r = Frame.GetDisplayRect(2);
    const QPoint box = Frame.CheckBoxRect(r).center();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, box);
    ASSERT_EQ(Pane.CheckClicks.size(), 1);
    EXPECT_EQ(Pane.CheckClicks[0], 2);

    // Ctrl-click, a click beside the box, and the setting off do nothing.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, box);
    EXPECT_EQ(Pane.CheckClicks.size(), 1);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, r.center().y()));
    EXPECT_EQ(Pane.CheckClicks.size(), 1);
    ZMSettings::ShowCheckBoxes = false;
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(Pane.CheckClicks.size(), 1);

    // While the parent-folder entry is focused check boxes do nothing.
    ZMSettings::ShowCheckBoxes = true;
    Pane.FirstIsUpDir = true;
    Frame.SetFocusedItemIndex(0);
    EXPECT_FALSE(Frame.ViewClick(box, Qt::NoModifier));
    EXPECT_EQ(Pane.CheckClicks.size(), 1);
}

TEST_F(ViewFrame, DoubleClickAndSingleClickActivation)
{
    const QPoint p(100, Frame.GetDisplayRect(5).center().y());
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_FALSE(Pane.DblClicks.isEmpty());
    EXPECT_EQ(Pane.DblClicks.last(), 5);
    Pane.DblClicks.clear();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(Pane.DblClicks.isEmpty());
    ZMSettings::HotTrackAndSingleClick = true;
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(Pane.DblClicks, QVector<int>{5});
}

// A held press renames only when the left button lets go over an item: the
// right button, or a release over empty space, does nothing.
TEST_F(ViewFrame, ALongPressCountsOnlyForTheLeftButtonReleasedOverAnItem)
{
    Frame.SetViewMode(vmReport); // as a pane does once: the tracker comes with the first view
    auto *tracker = Frame.findChild<TLongPressTracker *>();
    ASSERT_NE(tracker, nullptr);
    QVector<int> pressed;
    Frame.OnLVQueryItemLongPress = [&](int i) { pressed << i; };
    const QPoint onItem(100, Frame.GetDisplayRect(4).center().y());
    const QPoint empty(390, onItem.y()); // right of the last column
    const struct
    {
        const char *What;
        Qt::MouseButton Button;
        QPoint At;
        QVector<int> Pressed;
    } cases[] = {
        {"left over an item", Qt::LeftButton, onItem, {4}},
        {"left over empty space", Qt::LeftButton, empty, {}},
        {"right over an item", Qt::RightButton, onItem, {}},
    };
    for (const auto &c : cases) {
        pressed.clear();
        Frame.SetFocusedItemIndex(4);
        emit tracker->OnLongPress(Viewport());
        SendMouse(Viewport(), QEvent::MouseButtonRelease, c.At, c.Button, Qt::NoButton);
        EXPECT_EQ(pressed, c.Pressed) << c.What;
    }
}

TEST_F(ViewFrame, RubberBandSelectsAndRestoresTheSnapshot)
{
    const int h = RowHeight();
    ASSERT_GT(h, 0);
    Pane.Selected[1] = true; // selected before the band
    Pane.Selected[8] = true;
    QWidget *vp = Viewport();
    const QPoint origin(450, 2); // right of the columns: no item there
    SendMouse(vp, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(Frame.RubberBandShown());

    // Moving only sideways (vertical move within the drag threshold) changes nothing.
    SendMouse(vp, QEvent::MouseMove, QPoint(100, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Pane.Selected.count(true), 2);

    // Covering rows 0..3 selects them.
    SendMouse(vp, QEvent::MouseMove, QPoint(100, 3 * h + h / 2), Qt::NoButton, Qt::LeftButton);
    for (int i = 0; i <= 3; ++i)
        EXPECT_TRUE(Pane.Selected[i]) << i;
    EXPECT_FALSE(Pane.Selected[4]);
    EXPECT_TRUE(Pane.Selected[8]);

    // Shrinking the band gives rows 2..3 their state from before the band.
    SendMouse(vp, QEvent::MouseMove, QPoint(100, h / 2 + h / 4), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Pane.Selected[0]);
    EXPECT_TRUE(Pane.Selected[1]);
    EXPECT_FALSE(Pane.Selected[2]);
    EXPECT_FALSE(Pane.Selected[3]);

    SendMouse(vp, QEvent::MouseButtonRelease, QPoint(100, h / 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Frame.RubberBandShown());
    EXPECT_TRUE(Pane.Selected[0]);

    // A press on an item starts no band.
    SendMouse(vp, QEvent::MouseButtonPress, QPoint(100, 5 * h + 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(Frame.RubberBandShown());
    SendMouse(vp, QEvent::MouseButtonRelease, QPoint(100, 5 * h + 2), Qt::LeftButton, Qt::NoButton);
}

TEST_F(ViewFrame, RenameEditorCyclesSelectionAndReportsTheName)
{
    Pane.Names[3] = QStringLiteral("report.final.txt");
    Frame.EditBegin(3, Pane.Names[3]);
    ASSERT_TRUE(Frame.IsEditing());
    QLineEdit *ed = Frame.LabelEditor();
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->selectedText(), QStringLiteral("report.final"));
    QTest::keyClick(ed, Qt::Key_F2);
    EXPECT_EQ(ed->selectedText(), QStringLiteral("txt"));
    QTest::keyClick(ed, Qt::Key_F2);
    EXPECT_EQ(ed->selectedText(), QStringLiteral("report.final.txt"));

    ed->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(ed, Qt::Key_Return);
    ASSERT_EQ(Pane.Edited.size(), 1);
    EXPECT_EQ(Pane.Edited[0].first, 3);
    EXPECT_EQ(Pane.Edited[0].second, QStringLiteral("renamed.txt"));
    EXPECT_TRUE(Frame.IsEditing()); // the pane ends the edit by moving the focus back

    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_FALSE(Frame.IsEditing());
    EXPECT_FALSE(ed->isVisible());
    EXPECT_EQ(Pane.Aborted, 1);

    // A folder's name is selected whole; a dot-file (empty name part) too.
    Pane.Folder[4] = true;
    Pane.Names[4] = QStringLiteral("some.dir");
    Frame.EditBegin(4, Pane.Names[4]);
    EXPECT_EQ(ed->selectedText(), QStringLiteral("some.dir"));
    Frame.EditStop();
    Frame.EditBegin(5, QStringLiteral(".bashrc"));
    EXPECT_EQ(ed->selectedText(), QStringLiteral(".bashrc"));

    // Changing the view mode hides the editor and keeps the focused item.
    Frame.SetFocusedItemIndex(7);
    Frame.SetViewMode(vmReportLarge);
    EXPECT_FALSE(Frame.IsEditing());
    EXPECT_EQ(Frame.FocusedItemIndex(), 7);
    EXPECT_FALSE(Frame.ReportHeader()->isVisible());
    Frame.SetViewMode(vmReport);
    EXPECT_TRUE(Frame.ReportHeader()->isVisible());
    EXPECT_FALSE(Frame.ReportHeader()->isSectionHidden(2));
}

TEST_F(ViewFrame, TypeAheadFindsItemsByTheirFirstLetters)
{
    Pane.Names = {QStringLiteral(".."), QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("Avocado"),
                  QStringLiteral("apricot")};
    Pane.Selected = QVector<bool>(5, false);
    Pane.Folder = QVector<bool>(5, false);
    Frame.SetItemsCount(5);
    Frame.SetFocusedItemIndex(0);
    QWidget *view = Frame.CurrentListView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(Frame.FocusedItemIndex(), 1);
    // The pause after which typing starts a new search.
    const auto pause = [&] {
        const TIncrementalSearch *typed = Frame.findChild<TIncrementalSearch *>();
        return typed && QTest::qWaitFor([&] { return typed->Buffer().isEmpty(); }, 5000);
    };
    // A second "a" after a pause moves on (the match ignores case).
    ASSERT_TRUE(pause());
    QTest::keyClicks(view, QStringLiteral("a"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 3);
    // "ap" typed quickly: the search starts at the focused item.
    QTest::keyClicks(view, QStringLiteral("p"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 4);
    ASSERT_TRUE(pause());
    QTest::keyClicks(view, QStringLiteral("ap")); // wraps to "apple", then stays on it
    EXPECT_EQ(Frame.FocusedItemIndex(), 1);
    // Writing the item count empties the buffer.
    QTest::keyClicks(view, QStringLiteral("b"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 1); // "apb" matches nothing
    Frame.SetItemsCount(5);
    Frame.SetFocusedItemIndex(0);
    QTest::keyClicks(view, QStringLiteral("b"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 2);
}

// A search through a long list runs a slice (here 256 rows) per turn of the
// event loop. Keys typed meanwhile are handled in their order, another key
// first lets the search end, and rows ordered anew start it again.
TEST_F(ViewFrame, TypeAheadInALongListRunsInSlicesAndKeepsTheKeysInOrder)
{
    const int sliceMs = TfrmLVSyncsManager::TypeAheadSliceMs;
    TfrmLVSyncsManager::TypeAheadSliceMs = 0;
    const auto restore = qScopeGuard([sliceMs] { TfrmLVSyncsManager::TypeAheadSliceMs = sliceMs; });
    const int n = 3000;
    Pane.Fill(Frame, n);
    Pane.Names[1000] = QStringLiteral("zap");
    Pane.Names[2500] = QStringLiteral("Zeta");
    Pane.Names[2800] = QStringLiteral("zoo");
    QWidget *view = Frame.CurrentListView();
    view->setFocus();
    const TIncrementalSearch *typed = Frame.findChild<TIncrementalSearch *>();
    ASSERT_NE(typed, nullptr);
    const auto typeFrom = [&](int focus, const QString &keys) {
        Frame.SetFocusedItemIndex(focus);
        const_cast<TIncrementalSearch *>(typed)->Reset();
        QTest::keyClicks(view, keys);
    };
    const auto ended = [&] { return QTest::qWaitFor([&] { return !Frame.IsTypeAheadRunning(); }, 5000); };

    struct TCase
    {
        int From;
        QString Keys;
        int Focus;
        const char *What;
    } cases[] = {
        {0, QStringLiteral("zz"), 1000, "the second key waited: its search began where the first one landed"},
        {0, QStringLiteral("zo"), 2800, "the second key waited for the first one's search"},
        {0, QStringLiteral("ze"), 2500, "case is ignored"},
        {2900, QStringLiteral("z"), 1000, "past the end the search goes on from the top"},
        {1000, QStringLiteral("zq"), 2500, "no match: the focus stays where the first key put it"},
        {2500, QStringLiteral("z"), 2800, "one letter again moves on"},
    };
    for (const TCase &c : cases) {
        typeFrom(c.From, c.Keys);
        EXPECT_TRUE(Frame.IsTypeAheadRunning()) << c.What << ": the list is searched over several turns";
        EXPECT_EQ(Frame.FocusedItemIndex(), c.From) << c.What;
        ASSERT_TRUE(ended()) << c.What;
        EXPECT_EQ(Frame.FocusedItemIndex(), c.Focus) << c.What;
        EXPECT_EQ(typed->Buffer(), c.Keys) << c.What;
    }

    // Down while "ze" is searched for: the search ends first, Down moves on from its row.
    typeFrom(0, QStringLiteral("ze"));
    ASSERT_TRUE(Frame.IsTypeAheadRunning());
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_FALSE(Frame.IsTypeAheadRunning());
    EXPECT_EQ(Frame.FocusedItemIndex(), 2501);

    // The rows ordered anew while "t" is searched for: the search starts
    // again from the focused row in the new order. Reversed, the row that
    // was 2900 comes before the rows already tried and is the first match.
    Pane.Names[1500] = QStringLiteral("t-late");
    Pane.Names[2900] = QStringLiteral("t-early");
    Pane.Records.clear();
    for (int i = 0; i < n; ++i)
        Pane.Records << reinterpret_cast<const void *>(quintptr(i + 1));
    typeFrom(0, QStringLiteral("t"));
    ASSERT_TRUE(Frame.IsTypeAheadRunning());
    std::reverse(Pane.Names.begin(), Pane.Names.end());
    std::reverse(Pane.Records.begin(), Pane.Records.end());
    Frame.RepaintAll();
    ASSERT_TRUE(ended());
    EXPECT_EQ(Pane.Names[Frame.FocusedItemIndex()], QStringLiteral("t-early"));

    // A list shown anew with fewer rows while the search runs: it ends on the new rows.
    typeFrom(0, QStringLiteral("zap"));
    ASSERT_TRUE(Frame.IsTypeAheadRunning());
    Pane.Records.clear();
    Pane.Fill(Frame, 20);
    Pane.Names[7] = QStringLiteral("zap2");
    ASSERT_TRUE(ended());
    EXPECT_EQ(Frame.FocusedItemIndex(), 7);
}

TEST_F(ViewFrame, AGrowingListKeepsFocusAndScrollPosition)
{
    Pane.Fill(Frame, 1000);
    Frame.SetFocusedItemIndex(600);
    Frame.MakeVisible(600, false);
    const QPoint offset = Frame.OffsetXY();
    ASSERT_GT(offset.y(), 0);
    for (int i = 1000; i < 1500; ++i)
        Pane.Names << QStringLiteral("more%1").arg(i);
    Pane.Selected.resize(1500);
    Pane.Folder.resize(1500);
    Frame.SetItemsCount(1500);
    EXPECT_EQ(Frame.FocusedItemIndex(), 600);
    EXPECT_EQ(Frame.OffsetXY(), offset);
    EXPECT_EQ(Frame.ItemModel()->rowCount(), 1500);
}

TEST_F(ViewFrame, HotTrackingFocusesTheItemUnderARestingPointer)
{
    ZMSettings::HotTrackAndSingleClick = true;
    Frame.SetListViewHoverTime(30);
    Frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame));
    const QPoint over(100, Frame.GetDisplayRect(6).center().y());
    QCursor::setPos(Viewport()->mapToGlobal(over));
    SendMouse(Viewport(), QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Frame.HotItem(), 6);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame.FocusedItemIndex() == 6; }, 2000));
}

TEST_F(ViewFrame, LargeDetailsRowsAreThumbnailHighAndTheReportComesBack)
{
    const int reportHeight = Frame.GetDisplayRect(0).height();
    Frame.SetViewMode(vmReportLarge);
    EXPECT_EQ(Frame.GetDisplayRect(0).height(), Frame.ThumbnailSize());
    EXPECT_TRUE(Frame.ReportHeader()->isSectionHidden(1));
    // The one column follows the view's width.
    Frame.resize(900, 400);
    QApplication::processEvents();
    EXPECT_EQ(Frame.ReportHeader()->sectionSize(0), Frame.CurrentListView()->viewport()->width());
    Frame.SetViewMode(vmReport);
    EXPECT_EQ(Frame.GetDisplayRect(0).height(), reportHeight);
    EXPECT_FALSE(Frame.ReportHeader()->isSectionHidden(1));
    EXPECT_EQ(Frame.ReportHeader()->sectionSize(0), 200);
}

// ---------------------------------------------------------------- list, icon and thumbnail views

TEST_F(ViewFrame, EachModeShowsItsOwnViewOverTheSameItems)
{
    const struct { TLVViewMode Mode; bool IsList; QListView::ViewMode ListMode; } cases[] = {
        {vmList, true, QListView::ListMode}, {vmIcon, true, QListView::IconMode},
        {vmThumbs, true, QListView::IconMode}, {vmReport, false, QListView::ListMode}};
    Frame.SetFocusedItemIndex(12);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        Frame.SetViewMode(c.Mode);
        auto *list = qobject_cast<QListView *>(Frame.CurrentListView());
        ASSERT_EQ(list != nullptr, c.IsList);
        if (list)
            EXPECT_EQ(list->viewMode(), c.ListMode);
        EXPECT_TRUE(Frame.CurrentListView()->isVisible());
        EXPECT_EQ(Frame.FocusedItemIndex(), 12) << "the focus follows to the new view";
        const QRect r = Frame.GetDisplayRect(12);
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(Frame.GetItemAt(r.center().x(), r.center().y()), 12);
        EXPECT_EQ(Frame.QueryText(12, 0), QStringLiteral("item012.txt"));
    }
    // Views put aside hold no items (no layout work while hidden).
    Frame.SetViewMode(vmIcon);
    EXPECT_EQ(Frame.ListSync()->Control()->model(), nullptr);
}

TEST_F(ViewFrame, CtrlArrowsScrollByPixelsAndKeepTheFocus)
{
    Pane.Fill(Frame, 3000);
    struct Case
    {
        TLVViewMode Mode;
        Qt::Key Key;
        QPoint Offset;
    };
    const Case cases[] = {{vmList, Qt::Key_Right, {32, 0}}, {vmIcon, Qt::Key_Down, {0, 32}},
                          {vmThumbs, Qt::Key_Up, {0, 0}} /* not above the top */};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        Frame.SetViewMode(c.Mode);
        Frame.SetOffsetXY({0, 0});
        Frame.SetFocusedItemIndex(1);
        QWidget *view = Frame.CurrentListView();
        view->setFocus();
        QTest::keyClick(view, c.Key, Qt::ControlModifier);
        EXPECT_EQ(Frame.OffsetXY(), c.Offset);
        EXPECT_EQ(Frame.FocusedItemIndex(), 1);
    }
    // Without Ctrl the arrow moves the focus as usual.
    Frame.SetViewMode(vmList);
    QTest::keyClick(Frame.CurrentListView(), Qt::Key_Down);
    EXPECT_EQ(Frame.FocusedItemIndex(), 2);
}

TEST_F(ViewFrame, SelectedAndFocusedItemsShowThePanesColours)
{
    const QColor selection(0x12, 0xAB, 0x34), current(0xC0, 0x30, 0x90);
    Frame.SetColorBackgrSelection(selection);
    Frame.SetColorCurrBckGrTexte(current);
    ZMSettings::ShowCheckBoxes = false;
    const bool immersive = ZMSettings::ImmersiveSkin;
    Pane.Selected[3] = true;
    struct Case
    {
        TLVViewMode Mode;
        bool Custom;
    };
    const Case cases[] = {{vmList, true}, {vmIcon, true}, {vmThumbs, true}, {vmList, false}, {vmIcon, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 custom %2").arg(int(c.Mode)).arg(c.Custom).toStdString());
        ZMSettings::UserColor = c.Custom;
        ZMSettings::ImmersiveSkin = false;
        Frame.SetViewMode(c.Mode);
        Frame.SetFocusedItemIndex(5);
        QAbstractItemView *view = Frame.CurrentListView();
        const QImage shot = view->viewport()->grab().toImage();
        // A corner of the entry, clear of icon and text.
        auto corner = [&](int i) {
            const QRect r = Frame.GetDisplayRect(i);
            return shot.pixelColor(r.right() - 2, r.bottom() - 1);
        };
        const QColor highlight = view->palette().color(QPalette::Highlight);
        EXPECT_EQ(corner(3), c.Custom ? selection : highlight);
        EXPECT_EQ(corner(5), c.Custom ? current : highlight);
        EXPECT_NE(corner(4), corner(3)) << "an item the pane has not selected stays plain";
    }
    ZMSettings::UserColor = false;
    ZMSettings::ImmersiveSkin = immersive;
}

TEST_F(ViewFrame, ListDataHintInitialisesOnlyRangesInsideTheList)
{
    Frame.SetViewMode(vmList);
    TfrmLVListViewSync *list = Frame.ListSync();
    const struct { int First, Last; QVector<int> Inits; } cases[] = {
        {3, 5, {3, 4, 5}}, {45, 60, {}}, {-1, 2, {}}, {7, 6, {}}, {49, 49, {49}}};
    for (const auto &c : cases) {
        Pane.Inits.clear();
        list->DataHint(c.First, c.Last);
        EXPECT_EQ(Pane.Inits, c.Inits) << c.First << ".." << c.Last;
    }
    // Painting hints the entries on screen, from the first one.
    Pane.Inits.clear();
    list->List()->viewport()->repaint();
    ASSERT_FALSE(Pane.Inits.isEmpty());
    EXPECT_EQ(Pane.Inits.first(), 0);
}

TEST_F(ViewFrame, ListIndentationIsAtLeastOneIconWide)
{
    Frame.SetViewMode(vmList);
    const struct { int Setting, Steps; } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 4}};
    for (const auto &c : cases) {
        Frame.SetListModeIndentation(c.Setting);
        EXPECT_EQ(Frame.ListModeIndentation(), c.Steps) << c.Setting;
        EXPECT_EQ(Frame.ListSync()->IndentWidth(), c.Steps * Frame.ScaledPx(16)) << c.Setting;
        // The rename editor starts after the indentation and the icon.
        EXPECT_GE(Frame.GetLabelRect(0).left(), Frame.GetDisplayRect(0).left() + c.Steps * Frame.ScaledPx(16));
    }
}

// Run also as a child at 144 DPI by the next test; ZM_EXPECT_DPI says which.
TEST_F(ViewFrame, CellSizesFollowTheThumbnailSizeAndTheScreen)
{
    if (const QByteArray dpi = qgetenv("ZM_EXPECT_DPI"); !dpi.isEmpty())
        ASSERT_EQ(qRound(Frame.screen()->logicalDotsPerInch()), dpi.toInt());
    const int keep = ZMSettings::Size;
    for (const int size : {96, 160}) {
        SCOPED_TRACE(size);
        ZMSettings::Size = size;
        Frame.SetViewMode(vmThumbs);
        const int T = Frame.ThumbnailSize();
        EXPECT_EQ(Frame.SmartSync()->CellSize(), QSize(T + Frame.ScaledPx(4), T + Frame.ScaledPx(24)));
        EXPECT_EQ(Frame.GetDisplayRect(0).size(), Frame.SmartSync()->CellSize());
        // The rename editor covers the bottom 25 px of the cell.
        EXPECT_EQ(Frame.GetLabelRect(0).height(), Frame.ScaledPx(25));
    }
    Frame.SetViewMode(vmIcon);
    EXPECT_EQ(Frame.SmartSync()->CellSize(),
              QSize(Frame.ScaledPx(75) + Frame.ScaledPx(4), Frame.ScaledPx(75) + Frame.ScaledPx(24)));
    ZMSettings::Size = keep;
}

TEST(ViewFrameAt144Dpi, CellSizesFollowTheScreen)
{
    ZMTest::RunTestAt144Dpi(QStringLiteral("ViewFrame.CellSizesFollowTheThumbnailSizeAndTheScreen"));
}

TEST(CellNames, LongNamesWrapAndEndWithAnEllipsis)
{
    const QFont font;
    const QFontMetrics fm(font);
    const QSize room(fm.horizontalAdvance(QStringLiteral("MMMMMMMM")), 3 * fm.lineSpacing());
    const struct { const char *Text; int MinLines, MaxLines; bool Ellipsis; } cases[] = {
        {"a.txt", 1, 1, false},
        {"holiday pictures.jpg", 2, 3, false},
        {"a name far too long for three lines of any narrow cell in the icon view.txt", 3, 3, true},
        {"averyveryverylongnamewithoutanyspaceatallinsideit.txt", 3, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const QStringList lines = WrappedElidedLines(QString::fromUtf8(c.Text), font, room);
        EXPECT_GE(lines.size(), c.MinLines);
        EXPECT_LE(lines.size(), c.MaxLines);
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.Ellipsis);
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), room.width()) << line.toStdString();
    }
}

TEST_F(ViewFrame, NamesWrapInIconsAndStayOnOneLineInThumbnails)
{
    ZMSettings::ShowCheckBoxes = false;
    Pane.Names[2] = QStringLiteral("a long name of holiday pictures taken by the sea in summer.jpg");
    const int lineSpacing = QFontMetrics(Frame.CurrentListView()->font()).lineSpacing();
    auto textHeight = [&] {
        const QImage shot = Frame.CurrentListView()->viewport()->grab().toImage();
        const QRect cell = Frame.GetDisplayRect(2);
        const QColor back = shot.pixelColor(cell.left() + 1, cell.top() + 1);
        int top = -1, bottom = -1;
        for (int y = cell.top() + Frame.ScaledPx(54); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (shot.pixelColor(x, y) != back) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    Frame.SetViewMode(vmIcon);
    EXPECT_GT(textHeight(), lineSpacing * 3 / 2);
    Frame.SetViewMode(vmThumbs);
    const int thumbs = textHeight();
    EXPECT_GT(thumbs, 0);
    EXPECT_LE(thumbs, lineSpacing);
}

TEST_F(ViewFrame, AClickBetweenCellsKeepsTheFocus)
{
    Pane.Fill(Frame, 5); // one row: the space beside and below it is empty
    Frame.SetViewMode(vmIcon);
    Frame.SetFocusedItemIndex(2);
    const QRect last = Frame.GetDisplayRect(4);
    for (const QPoint empty : {QPoint(last.right() + 20, last.center().y()), QPoint(10, last.bottom() + 30)}) {
        ASSERT_EQ(Frame.GetItemAt(empty.x(), empty.y()), -1);
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, empty);
        EXPECT_EQ(Frame.FocusedItemIndex(), 2);
    }
    // A click on a cell focuses it.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, Frame.GetDisplayRect(1).center());
    EXPECT_EQ(Frame.FocusedItemIndex(), 1);
}

TEST_F(ViewFrame, AThumbnailRepaintsOnlyItsOwnCell)
{
    QVector<int> painted;
    Frame.OnLVQueryThumbnail = [&](int i, const QRect &, QPainter *) { painted << i; };
    Frame.SetViewMode(vmThumbs);
    // The view lays its cells out and paints them all once, then rests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.size() > 5; }, 5000)) << "every visible cell asks for its thumbnail";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        painted.clear();
        QApplication::processEvents();
        return painted.isEmpty();
    }, 5000));
    for (int n = 0; n < 3; ++n)
        Frame.RepaintItem(4); // results arriving close together
    QApplication::processEvents();
    EXPECT_EQ(painted, QVector<int>{4});
}

TEST_F(ViewFrame, RubberBandInTheListSelectsAcrossItsColumns)
{
    Frame.SetViewMode(vmList);
    int perColumn = 1;
    while (Frame.GetDisplayRect(perColumn).left() == Frame.GetDisplayRect(0).left())
        ++perColumn;
    ASSERT_GE(perColumn, 7);
    // Three columns, the last one two entries short: the space below it is empty.
    const int count = 3 * perColumn - 2, lastRow = perColumn - 3;
    Pane.Fill(Frame, count);
    const QRect last = Frame.GetDisplayRect(count - 1);
    const QPoint origin(last.center().x(), last.bottom() + 4);
    ASSERT_EQ(Frame.GetItemAt(origin.x(), origin.y()), -1);
    const QRect target = Frame.GetDisplayRect(perColumn + 1);
    SendMouse(Viewport(), QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Viewport(), QEvent::MouseMove, target.center(), Qt::NoButton, Qt::LeftButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, target.center(), Qt::LeftButton, Qt::NoButton);
    for (const int column : {1, 2})
        for (int row = 1; row <= lastRow; ++row)
            EXPECT_TRUE(Pane.Selected[column * perColumn + row]) << column << "/" << row;
    EXPECT_FALSE(Pane.Selected[perColumn]) << "above the band";
    EXPECT_FALSE(Pane.Selected[perColumn + lastRow + 2]) << "below the band";
    EXPECT_FALSE(Pane.Selected[2]) << "the first column lies left of the band";
}

TEST_F(ViewFrame, ListRenameBoxIsAsWideAsTheListsFirstColumn)
{
    Frame.SetViewMode(vmList);
    const QString longName = QStringLiteral("a rather long name of a report kept for later reading.txt");
    auto show = [&](const QStringList &names) {
        Pane.Names = names;
        Pane.Selected = Pane.Folder = QVector<bool>(names.size(), false);
        Frame.SetItemsCount(names.size());
        QApplication::processEvents();
    };
    // One entry alone: 300 px, however long or short its name.
    for (const QString &name : {QStringLiteral("a"), longName + longName}) {
        show({name});
        EXPECT_EQ(Frame.GetLabelRect(0).width(), Frame.ScaledPx(300)) << name.size();
    }
    // Several: at least as far as the second entry's bounds reach from the
    // first entry's label, for an entry of a narrower column too; never under 100 px.
    const struct { bool LongSecond; } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.LongSecond);
        QStringList names{QStringLiteral("a"), c.LongSecond ? longName : QStringLiteral("b")};
        for (int i = 2; i < 200; ++i)
            names << QString::number(i);
        show(names);
        const QPoint origin = Frame.CurrentListView()->viewport()->pos();
        const QRect second = Frame.GetDisplayRect(1).translated(origin);
        const int firstLabel = Frame.GetLabelRect(0).left();
        int otherColumn = 2;
        while (otherColumn < names.size() && Frame.GetDisplayRect(otherColumn).left() == Frame.GetDisplayRect(0).left())
            ++otherColumn;
        ASSERT_LT(otherColumn, names.size()) << "the list has a second column";
        for (const int item : {0, 2, otherColumn}) {
            const QRect label = Frame.GetLabelRect(item);
            EXPECT_GE(label.width(), Frame.ScaledPx(100)) << item;
            EXPECT_GE(label.width(), second.right() + 1 - firstLabel) << item;
            EXPECT_GE(label.right(), Frame.GetDisplayRect(item).translated(origin).right()) << item;
        }
    }
}

TEST_F(ViewFrame, ListScrollsToAnEntryPartlyInSightOnlyWhenAskedWhole)
{
    Pane.Fill(Frame, 3000);
    Frame.SetViewMode(vmList);
    QApplication::processEvents();
    const QRect client = Frame.CurrentListView()->viewport()->rect();
    int partly = -1;
    for (int i = 0; i < 3000 && partly < 0; ++i) {
        const QRect r = Frame.GetDisplayRect(i);
        if (r.intersects(client) && !client.contains(r))
            partly = i;
    }
    ASSERT_GE(partly, 0) << "an entry cut by the right edge";
    const struct { bool Partial; bool Scrolls; } cases[] = {{true, false}, {false, true}};
    for (const auto &c : cases) {
        Frame.SetOffsetXY({0, 0});
        Frame.MakeVisible(partly, c.Partial);
        EXPECT_EQ(Frame.OffsetXY() != QPoint(0, 0), c.Scrolls) << c.Partial;
        EXPECT_TRUE(client.intersects(Frame.GetDisplayRect(partly)));
    }
}

TEST_F(ViewFrame, AListTooLongToPlaceAtOnceComesInPartsAndReachesTheFocusedEntry)
{
    // Far more entries than one part of the layout places, the focus near the end.
    const int count = 20000, focused = count - 50;
    Pane.Fill(Frame, count);
    Frame.SetFocusedItemIndex(focused);
    Frame.SetViewMode(vmList);
    QAbstractItemView *list = Frame.CurrentListView();
    const QRect client = list->viewport()->rect();
    // The switch returns before the last entries have their places...
    EXPECT_FALSE(list->visualRect(list->model()->index(count - 1, 0)).isValid());
    EXPECT_TRUE(client.intersects(Frame.GetDisplayRect(0)));
    // ...which come while events flow, and the focused entry is brought into sight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(list->model()->index(count - 1, 0)).isValid(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.intersects(Frame.GetDisplayRect(focused)); }, 5000));
    EXPECT_EQ(Frame.FocusedItemIndex(), focused);
    // Placed top to bottom in columns, as a list laid out at once.
    const QRect first = Frame.GetDisplayRect(0), second = Frame.GetDisplayRect(1), last = Frame.GetDisplayRect(count - 1);
    EXPECT_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.top());
    EXPECT_GT(last.left(), first.left());
}

TEST_F(ViewFrame, LargeDetailsRowsDescribeTheItemByThePanesTextOrItsColumns)
{
    Frame.OnLVQueryGetTooltip = [](int i, QString &hint) {
        if (i == 2)
            hint = QStringLiteral("Type: Text\r\nSize: 12 bytes");
    };
    Frame.SetViewMode(vmReportLarge);
    TLVDetailsDelegate *rows = Frame.DetailsSync()->Delegate();
    EXPECT_EQ(rows->LargeDescription(2), QStringLiteral("Type: Text\nSize: 12 bytes"));
    // Without a text of the pane's: every column with a text, in column order.
    EXPECT_EQ(rows->LargeDescription(3), QStringLiteral("Name: item003.txt\nSize: c1\nType: c2"));
}

TEST_F(ViewFrame, DetailsRenameBoxEndsWhereTheClientAreaEnds)
{
    // Narrower than the editor's 300 px, with a vertical scroll bar.
    Frame.resize(250, 300);
    QApplication::processEvents();
    QTreeView *tree = Frame.DetailsSync()->Tree();
    ASSERT_TRUE(tree->verticalScrollBar()->isVisible());
    for (const TLVViewMode mode : {vmReport, vmReportLarge}) {
        SCOPED_TRACE(int(mode));
        Frame.SetViewMode(mode);
        QApplication::processEvents();
        EXPECT_EQ(Frame.GetLabelRect(1).right(), tree->viewport()->geometry().right());
    }
}

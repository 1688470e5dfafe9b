// The view frame with a fake pane: rows come only from the item queries the
// pane hands it, the selection lives in the pane, and the frame's interaction
// (check boxes, rubber band, rename editor) reaches the pane only through its
// events.
#include "frmLV/clsLVItemModel.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVItemQueries.h"
#include "Utils/uSettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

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
    void QueryInitItem(int) override {}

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
    // A second "a" after a pause moves on (the match ignores case).
    QTest::qWait(1100);
    QTest::keyClicks(view, QStringLiteral("a"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 3);
    // "ap" typed quickly: the search starts at the focused item.
    QTest::keyClicks(view, QStringLiteral("p"));
    EXPECT_EQ(Frame.FocusedItemIndex(), 4);
    QTest::qWait(1100);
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

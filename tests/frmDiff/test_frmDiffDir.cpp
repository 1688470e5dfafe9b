// The folder comparison frame, hosted directly: mirrored rows, filters,
// navigation, the status line, marks and the lists the sync dialog gets.
#include "fileops/uFileOperationService.h"
#include "frmDiff/frmDiffDir.h"
#include "Utils/libFileUtils.h"
#include "platform/FindData.h"

#include "lang/uLang.h"
#include "zmTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QCompleter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Hosts the frame with its message boxes and beeps replaced, so that no test stops at a dialog.
// Answer is what each question gets back: 6 for Yes, 7 for No. Unlike Root, Left and Right have no
// slash at the end, so tests add one before a name. The handlers capture this, so a fixture must
// not be copied or moved.
struct TDirFrameFixture
{
    TFrameDiffDir Frame;
    QStringList Messages;
    int Answer = 6;
    int Beeps = 0;
    QString Root = ZMTest::NewTempFolder(QStringLiteral("framedir"));
    QString Left = Root + QStringLiteral("L");
    QString Right = Root + QStringLiteral("R");

    TDirFrameFixture()
    {
        Frame.SetMessageHandler([this](const QString &text, unsigned) {
            Messages << text;
            return Answer;
        });
        Frame.SetBeepHandler([this] { ++Beeps; });
        // A left-only folder, an identical folder, a folder with a size
        // difference, a right-only file and many identical files.
        Write(QStringLiteral("L/onlyleft/deep/x.txt"), "x");
        Write(QStringLiteral("L/onlyleft/y.txt"), "y");
        Write(QStringLiteral("L/same/s.txt"), "s");
        Write(QStringLiteral("R/same/s.txt"), "s");
        Write(QStringLiteral("L/changed/c.txt"), "c");
        Write(QStringLiteral("R/changed/c.txt"), "cc");
        Write(QStringLiteral("R/onlyright.txt"), "r");
        // The names run from file00.txt to file59.txt, padded to two digits so that sorting by
        // name follows the numbers. Sixty rows are more than fit in the height of 500, which the
        // scrolling checks depend on.
        for (int i = 0; i < 60; ++i) {
            Write(QStringLiteral("L/file%1.txt").arg(i, 2, 10, QLatin1Char('0')), "f");
            Write(QStringLiteral("R/file%1.txt").arg(i, 2, 10, QLatin1Char('0')), "f");
        }
        Frame.resize(1000, 500);
        Frame.show();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame));
        Frame.OpenFolder1(Left);
        Frame.OpenFolder2(Right);
    }
    void Write(const QString &relative, const QByteArray &content)
    {
        ASSERT_TRUE(ZMTest::WriteFile(Root + relative, content));
    }
    // Starts a run and waits for its signal. The count is looked at first because the signal may
    // come during DoCompare itself, and wait() reports only signals that arrive after it was
    // called. True means that the run has ended, not that there is a result: refused roots also
    // end with true and leave Comparison() null.
    bool Compare()
    {
        QSignalSpy compared(&Frame, &TFrameDiffDir::OnCompared);
        Frame.DoCompare();
        return compared.count() > 0 || compared.wait(10000);
    }
    // Finds a pair by its relative path, taken from the left item or, where that is null, from the
    // right one. It needs an existing comparison and gives null for an unknown name. The pointer
    // belongs to the current comparison, so look the pair up again after each run.
    TFolderDiffItem *Pair(const QString &relative) const
    {
        for (const auto &pair : Frame.Comparison()->Pairs) {
            const TFolderItem *item = pair->FolderItem1 ? pair->FolderItem1 : pair->FolderItem2;
            if (item->RelativePath == relative)
                return pair.get();
        }
        return nullptr;
    }
    // Focuses the first pair, then adds every given row to the selection. The list must not be
    // empty. The selection flags only add and do not clear, so dropping an earlier selection is
    // left to FocusPair.
    void Select(const QList<TFolderDiffItem *> &pairs)
    {
        Frame.FocusPair(pairs.first());
        QItemSelectionModel *selection = Frame.Tree(0)->selectionModel();
        for (TFolderDiffItem *pair : pairs) {
            const QModelIndex index = Frame.Tree(0)->model()->index(pair->Row, 1, pair->ParentItem ? ParentIndex(pair) : QModelIndex());
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Builds the index of a pair's parent from the top down: for onlyleft/deep/x.txt it first gets
    // the index of "onlyleft", then that of "deep" below it. The pair must have a parent. Indexes
    // for parents use column 0, where the children hang. The tests also hand these indexes to the
    // right tree, so both trees have to share one model.
    QModelIndex ParentIndex(TFolderDiffItem *pair)
    {
        const QModelIndex grand = pair->ParentItem->ParentItem ? ParentIndex(pair->ParentItem) : QModelIndex();
        return Frame.Tree(0)->model()->index(pair->ParentItem->Row, 0, grand);
    }
};

} // namespace

TEST(FrameDiffDir, BothTreesShowEveryPairOnTheSameRow)
{
    TDirFrameFixture f;
    f.Write(QStringLiteral("L/kilo.bin"), QByteArray(1536, 'k'));
    f.Write(QStringLiteral("R/kilo.bin"), QByteArray(1536, 'k'));
    ASSERT_TRUE(f.Compare());
    ASSERT_NE(f.Frame.Comparison(), nullptr);
    EXPECT_EQ(f.Frame.ItemsLeftOnly(), 4); // the folder, its folder and two files
    EXPECT_EQ(f.Frame.ItemsRightOnly(), 1);
    // Only the file c.txt counts as modified; the folder "changed" that holds it does not.
    EXPECT_EQ(f.Frame.ItemsModified(), 1);
    EXPECT_TRUE(f.Frame.StatusTexts().at(0).contains(ZMText("ZMDiffLeftOnly") + QStringLiteral(" 4")));
    // Names carry the icon of their type, ghosted on a side without the item.
    const TFolderDiffItem *onlyRight = f.Pair(QStringLiteral("onlyright.txt"));
    // The name is in column 1 for the left tree and in column 4 for the right one. The left cell
    // of a right-only pair still has an icon, and the image comparison below checks that it looks
    // different.
    const QModelIndex rightName = f.Frame.Tree(1)->model()->index(onlyRight->Row, 4);
    const QModelIndex leftName = f.Frame.Tree(0)->model()->index(onlyRight->Row, 1);
    EXPECT_FALSE(rightName.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(onlyRight->IconIndex, GetTypeSystemIconIndex(QStringLiteral("txt"), false, FILE_ATTRIBUTE_NORMAL));
    const TFolderDiffItem *folder = f.Pair(QStringLiteral("onlyleft"));
    EXPECT_FALSE(f.Frame.Tree(0)->model()->index(folder->Row, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(folder->IconIndex, GetTypeSystemIconIndex(QString(), false, FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_NE(folder->IconIndex, onlyRight->IconIndex);
    const QImage shown = rightName.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    const QImage ghost = leftName.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    EXPECT_NE(shown, ghost);
    // Sizes and the totals take the unit that suits them, not always bytes.
    const QString kilo = FormatFileSize(ZMSizeFormatDynamic, 1536);
    // If both formats gave the same text for 1536 bytes, the column checks below could not show
    // which one is used.
    ASSERT_NE(kilo, FormatFileSize(0, 1536));
    for (int column : {2, 5})
        EXPECT_EQ(f.Frame.Tree(0)->model()->index(f.Pair(QStringLiteral("kilo.bin"))->Row, column).data().toString(),
                  kilo);
    // Folders are left out of the sum. The left files add up to 1600 bytes: 1536 for kilo.bin, 60
    // for the numbered files and one each for x, y, s and c.
    qint64 leftBytes = 0;
    for (const auto &item : f.Frame.Comparison()->Items1)
        leftBytes += item->IsFolder ? 0 : item->Size;
    EXPECT_TRUE(f.Frame.StatusTexts().at(3).contains(FormatFileSize(ZMSizeFormatDynamic, leftBytes)))
        << f.Frame.StatusTexts().at(3).toStdString();

    // Scrolling one tree scrolls the other; every pair sits at one height.
    f.Frame.Tree(1)->verticalScrollBar()->setValue(f.Frame.Tree(1)->verticalScrollBar()->maximum());
    EXPECT_GT(f.Frame.Tree(0)->verticalScrollBar()->value(), 0);
    EXPECT_EQ(f.Frame.Tree(0)->verticalScrollBar()->value(), f.Frame.Tree(1)->verticalScrollBar()->value());
    // Only the top edges are compared, since the two name columns may lie at different horizontal
    // positions. Child rows need their parent's index, or the model would look up a row at the top
    // level.
    for (const auto &pair : f.Frame.Comparison()->Pairs) {
        TFolderDiffItem *p = pair.get();
        const QModelIndex parent = p->ParentItem ? f.ParentIndex(p) : QModelIndex();
        const QModelIndex name1 = f.Frame.Tree(0)->model()->index(p->Row, 1, parent);
        const QModelIndex name2 = f.Frame.Tree(1)->model()->index(p->Row, 4, parent);
        EXPECT_EQ(f.Frame.Tree(0)->visualRect(name1).top(), f.Frame.Tree(1)->visualRect(name2).top());
    }
    // Collapsing a folder on one side collapses it on the other.
    const QModelIndex onlyLeft = f.Frame.Tree(0)->model()->index(f.Pair(QStringLiteral("onlyleft"))->Row, 0);
    f.Frame.Tree(0)->collapse(onlyLeft);
    EXPECT_FALSE(f.Frame.Tree(1)->isExpanded(onlyLeft));
}

TEST(FrameDiffDir, NavigationAndStatusLine)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    // The folder "changed" comes first in the tree but is no difference itself, so the focus goes
    // to the file inside it.
    f.Frame.FocusFirstDiff();
    EXPECT_EQ(f.Frame.FocusedPair(), f.Pair(QStringLiteral("changed/c.txt")));
    QStringList visited;
    TFolderDiffItem *last = nullptr;
    // The walk ends when FocusNextDiff finds nothing more and beeps. The limit of ten keeps a
    // broken navigation from looping for ever; six passes are expected, and the beep comes in the
    // sixth.
    for (int i = 0; i < 10 && f.Beeps == 0; ++i) {
        ASSERT_TRUE(f.Frame.FocusedPair()->IsDifference());
        last = f.Frame.FocusedPair();
        visited << last->DisplayName;
        f.Frame.FocusNextDiff();
    }
    EXPECT_EQ(f.Beeps, 1);
    // Tree order, not plain name order: "deep" and its content come before y.txt because folders
    // go first, and the top-level file comes after all the folders.
    EXPECT_EQ(visited, QStringList({"c.txt", "onlyleft", "deep", "x.txt", "y.txt", "onlyright.txt"}));
    f.Frame.FocusLastDiff();
    EXPECT_EQ(f.Frame.FocusedPair(), last);
    f.Frame.FocusPrevDiff();
    EXPECT_NE(f.Frame.FocusedPair(), last);

    f.Frame.FocusPair(f.Pair(QStringLiteral("changed/c.txt")));
    EXPECT_EQ(f.Frame.StatusLine(), QStringLiteral("- ") + ZMText("ZMDiffStatusDifferentSize") + QLatin1Char(' '));
    f.Frame.FocusPair(f.Pair(QStringLiteral("onlyright.txt")));
    EXPECT_EQ(f.Frame.StatusLine(), QStringLiteral("- ") + ZMText("ZMDiffStatusMissLeft") + QLatin1Char(' '));
}

// A left click on a row's status picture opens the row menu at the column's
// right edge, with the states of the clicked pair; a click elsewhere does not.
TEST(FrameDiffDir, AClickOnTheStatusColumnOpensTheRowMenu)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    TFolderDiffItem *onlyRight = f.Pair(QStringLiteral("onlyright.txt"));
    ASSERT_NE(onlyRight, nullptr);
    QTreeView *right = f.Frame.Tree(1);
    const QModelIndex status = right->model()->index(onlyRight->Row, 0);
    // The file sorts after the sixty numbered ones and lies below the visible part, so without
    // scrolling the click would miss the viewport.
    right->scrollTo(status);
    const QRect cell = right->visualRect(status);
    ASSERT_TRUE(cell.isValid());

    struct TSeen
    {
        bool Shown = false;
        QPoint Pos;
        QStringList Enabled;
    };
    const auto clickAt = [&](const QPoint &point) {
        TSeen seen;
        // Queued before the click, because an open menu may hold the click in an event loop of its
        // own. The timer then fires inside that loop, notes what the menu shows and closes it so
        // that the click can return.
        QTimer::singleShot(0, &f.Frame, [&seen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            seen.Shown = true;
            seen.Pos = menu->pos();
            for (QAction *action : menu->actions())
                if (action->isEnabled() && !action->isSeparator())
                    seen.Enabled << action->text();
            menu->close();
        });
        QTest::mouseClick(right->viewport(), Qt::LeftButton, {}, point);
        // When no menu opened, the timer has not fired yet. It must do so before this function
        // returns, because it writes to the local variable seen.
        QCoreApplication::processEvents();
        return seen;
    };

    const TSeen onStatus = clickAt(cell.center());
    ASSERT_TRUE(onStatus.Shown);
    EXPECT_EQ(f.Frame.FocusedPair(), onlyRight);
    // QRect::right() is the last pixel inside the cell, so the edge is one further: a cell from 0
    // with a width of 20 has right() 19 and its edge at 20.
    EXPECT_EQ(onStatus.Pos.x(), right->viewport()->mapToGlobal(QPoint(cell.right() + 1, 0)).x());
    // A right-only file may be copied right to left, not left to right.
    EXPECT_TRUE(onStatus.Enabled.contains(ZMText("ZMDiffActCopyRTL")));
    EXPECT_FALSE(onStatus.Enabled.contains(ZMText("ZMDiffActCopyLTR")));

    const QModelIndex name = right->model()->index(onlyRight->Row, 4);
    EXPECT_FALSE(clickAt(right->visualRect(name).center()).Shown);
}

// A click on a row of one tree focuses that pair in both trees and leaves the
// other tree's sideways offset where it was: the other tree used to shift
// sideways to the end and cut off the start of its names.
TEST(FrameDiffDir, AClickInOneTreeLeavesTheOtherTreeSidewaysWhereItWas)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    f.Frame.resize(1200, 400);
    QTreeView *trees[2] = {f.Frame.Tree(0), f.Frame.Tree(1)};
    // Without a sideways range in both trees the offset could not move at all, and the test would
    // pass without proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trees[0]->horizontalScrollBar()->maximum() > 0 && trees[1]->horizontalScrollBar()->maximum() > 0; }, 5000))
        << "the test needs trees narrower than their columns";
    for (int side : {1, 0}) {
        TFolderDiffItem *pair = f.Pair(side == 1 ? QStringLiteral("file10.txt") : QStringLiteral("file12.txt"));
        const QModelIndex name = trees[side]->model()->index(pair->Row, side == 0 ? 1 : 4);
        trees[side]->scrollTo(name);
        // scrollTo may itself have moved a tree sideways, so both offsets go back to 0 after it.
        // Any other value after the click is then the click's doing.
        trees[0]->horizontalScrollBar()->setValue(0);
        trees[1]->horizontalScrollBar()->setValue(0);
        // The name column can reach beyond the visible area, and its centre with it. Clicking the
        // centre of the visible part makes sure that the click lands on the row.
        const QRect cell = trees[side]->visualRect(name).intersected(trees[side]->viewport()->rect());
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(trees[side]->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(f.Frame.FocusedPair(), pair) << "the click in tree " << side << " did not focus its row";
        // With the sides numbered 0 and 1, 1 - side is the tree that was not clicked.
        EXPECT_EQ(trees[1 - side]->horizontalScrollBar()->value(), 0)
            << "a click in tree " << side << " shifted the other tree sideways";
        EXPECT_EQ(trees[0]->verticalScrollBar()->value(), trees[1]->verticalScrollBar()->value());
    }
}

TEST(FrameDiffDir, FiltersHideRowsAndKeepFoldersWithVisibleDifferences)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    f.Frame.SetShowSimilar(false);
    EXPECT_FALSE(f.Frame.RowVisible(f.Pair(QStringLiteral("same"))));
    EXPECT_FALSE(f.Frame.RowVisible(f.Pair(QStringLiteral("file00.txt"))));
    // The folder has no difference of its own; it stays because c.txt below it is still shown.
    // "same" has no such child and goes.
    EXPECT_TRUE(f.Frame.RowVisible(f.Pair(QStringLiteral("changed"))));
    EXPECT_TRUE(f.Frame.Tree(1)->isRowHidden(f.Pair(QStringLiteral("same"))->Row, {}));
    f.Frame.SetShowDiffOnBoth(false);
    EXPECT_FALSE(f.Frame.RowVisible(f.Pair(QStringLiteral("changed/c.txt"))));
    EXPECT_TRUE(f.Frame.RowVisible(f.Pair(QStringLiteral("onlyright.txt"))));
    f.Frame.SetShowDiffOnRight(false);
    EXPECT_FALSE(f.Frame.RowVisible(f.Pair(QStringLiteral("onlyright.txt"))));
    // The filter for right-only items stays off here; the two others are switched back on, which
    // brings the hidden rows back without a new comparison.
    f.Frame.SetShowSimilar(true);
    f.Frame.SetShowDiffOnBoth(true);
    EXPECT_TRUE(f.Frame.RowVisible(f.Pair(QStringLiteral("same"))));
}

TEST(FrameDiffDir, MarksFollowTheRulesAndActionStates)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    // A folder's mark reaches everything under it.
    f.Select({f.Pair(QStringLiteral("onlyleft"))});
    f.Frame.Action(otCopyLTR)->trigger();
    // x.txt lies two levels below the marked folder, so this shows that the mark goes all the way
    // down and not just to direct children.
    EXPECT_EQ(f.Pair(QStringLiteral("onlyleft/deep/x.txt"))->OperationTodo, otCopyLTR);
    // A right-only pair cannot be copied to the right.
    f.Select({f.Pair(QStringLiteral("onlyright.txt"))});
    // Called directly, so the checks do not depend on when the frame refreshes its actions by
    // itself.
    f.Frame.UpdateActions();
    EXPECT_FALSE(f.Frame.Action(otCopyLTR)->isEnabled());
    EXPECT_TRUE(f.Frame.Action(otCopyRTL)->isEnabled());
    // This goes past the disabled action on purpose: the marking has to refuse an impossible
    // operation by itself and leave the pair at otNone.
    f.Frame.MarkItems(otCopyLTR, true);
    EXPECT_EQ(f.Pair(QStringLiteral("onlyright.txt"))->OperationTodo, otNone);
    // Two selected rows: no file commands.
    f.Select({f.Pair(QStringLiteral("file00.txt")), f.Pair(QStringLiteral("file01.txt"))});
    f.Frame.UpdateActions();
    EXPECT_FALSE(f.Frame.Action(otCompare)->isEnabled());
    EXPECT_FALSE(f.Frame.Action(otEditLeft)->isEnabled());
    // A deletion answered No leaves the rows unmarked.
    f.Answer = 7;
    // The file below the folder is the one checked afterwards: a No must stop the mark before it
    // spreads to the children.
    f.Select({f.Pair(QStringLiteral("same"))});
    f.Frame.Action(otDelLeft)->trigger();
    EXPECT_EQ(f.Messages.last(), ZMText("ZMListConfirmDeletion"));
    EXPECT_EQ(f.Pair(QStringLiteral("same/s.txt"))->OperationTodo, otNone);
    // Compare asks the window with both paths.
    QSignalSpy compare(&f.Frame, &TFrameDiffDir::OnFileCompareWanted);
    f.Select({f.Pair(QStringLiteral("changed/c.txt"))});
    f.Frame.Action(otCompare)->trigger();
    ASSERT_EQ(compare.count(), 1);
    // The second argument of the signal is the full path of the right file.
    EXPECT_EQ(compare.at(0).at(1).toString(), f.Right + QStringLiteral("/changed/c.txt"));
}

TEST(FrameDiffDir, MarksBecomeSourceAndDestinationLists)
{
    TDirFrameFixture f;
    ASSERT_TRUE(f.Compare());
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("onlyleft")), otCopyLTR);
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("changed/c.txt")), otCopyRTL);
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("file00.txt")), otCopyLTR);
    // A marked file that has vanished must not reach the copy list as a source that cannot be
    // opened; the list expected below has no entry for it.
    ASSERT_TRUE(QFile::remove(f.Left + QStringLiteral("/file00.txt"))); // gone since the comparison
    const TFrameDiffDir::TSyncLists lists = f.Frame.BuildCopyMoveLists();
    const QString l = f.Left + QLatin1Char('/'), r = f.Right + QLatin1Char('/');
    // The lists are flat, with a source and its destination taking turns: even positions are
    // sources, odd ones destinations. A folder comes before its content, so the target folder
    // exists by the time its files arrive.
    EXPECT_EQ(lists.CopyLTR, QStringList({l + "onlyleft", r + "onlyleft", l + "onlyleft/deep", r + "onlyleft/deep",
                                          l + "onlyleft/deep/x.txt", r + "onlyleft/deep/x.txt", l + "onlyleft/y.txt",
                                          r + "onlyleft/y.txt"}));
    // For the other direction the roots swap roles: the source is the right file and the left one
    // is the destination.
    EXPECT_EQ(lists.CopyRTL, QStringList({r + "changed/c.txt", l + "changed/c.txt"}));

    // Marking the same folder again replaces the earlier copy mark. Its four items, two folders
    // and two files, give eight entries.
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("onlyleft")), otMoveLTR);
    const QStringList moves = f.Frame.BuildCopyMoveLists().MoveLTR;
    ASSERT_EQ(moves.size(), 8);
    EXPECT_EQ(moves.at(1), r + "onlyleft"); // the folder is made first; the engine removes it last

    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("onlyleft")), otDelLeft);
    const QStringList deletions = f.Frame.BuildDeletionLists().DelL;
    // Deletions keep the layout of two entries per item although they have no destination; the
    // second entry is an empty string. Code that reads these lists must still go forward in steps
    // of two.
    EXPECT_EQ(deletions, QStringList({l + "onlyleft", QString(), l + "onlyleft/deep", QString(), l + "onlyleft/deep/x.txt",
                                      QString(), l + "onlyleft/y.txt", QString()}));
}

// Entering a path edit offers, in both, the folders below what is typed.
TEST(FrameDiffDir, PathEditsCompleteFolders)
{
    TDirFrameFixture f;
    QLineEdit *left = f.Frame.PathEdit(0);
    QLineEdit *right = f.Frame.PathEdit(1);
    // The completers are set up when an edit gets the focus, so the window is activated first.
    // Entering the left edit has to equip both, which the wait below checks.
    f.Frame.activateWindow();
    left->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->completer() && right->completer(); }, 5000));
    left->clear();
    // Typed key by key, because a completer reacts to the user's typing and not to text set by
    // code.
    QTest::keyClicks(left, f.Left + QStringLiteral("/"));
    const QAbstractItemModel *offered = left->completer()->model();
    QStringList names;
    for (int row = 0; row < offered->rowCount(); ++row)
        names << offered->index(row, 0).data().toString();
    const QString base = f.Left + QStringLiteral("/");
    // The offered entries are full paths ending in a slash. None of the sixty files appears, only
    // the three folders of the left tree, in name order.
    EXPECT_EQ(names, QStringList({base + "changed/", base + "onlyleft/", base + "same/"}));
}

TEST(FrameDiffDir, RootsThatCannotBeComparedAreRefused)
{
    TDirFrameFixture f;
    f.Frame.OpenFolder2(f.Left + QStringLiteral("/same"));
    // A refused run still gives its signal, so Compare() is true; the refusal shows in the
    // message. value() is used for the messages because it gives an empty string, and not a crash,
    // when none arrived.
    ASSERT_TRUE(f.Compare());
    EXPECT_EQ(f.Messages.value(0), ZMText("ZMDiffNestedPaths"));
    f.Frame.OpenFolder2(f.Left + QStringLiteral("/"));
    ASSERT_TRUE(f.Compare());
    EXPECT_EQ(f.Messages.value(1), ZMText("ZMDiffSamePath"));
    f.Frame.OpenFolder2(f.Root + QStringLiteral("missing"));
    ASSERT_TRUE(f.Compare());
    EXPECT_TRUE(f.Messages.value(2).startsWith(ZMText("ZMDiffErrRightPath")));
    // No earlier result is left standing once the roots are refused.
    EXPECT_EQ(f.Frame.Comparison(), nullptr);
}

TEST(FrameDiffDir, SynchronisationCarriesTheMarksOutAndLosesNothing)
{
    InstallOperationService(); // the groups run through the program's operation service
    // Declared before the fixture so that it runs after the frame is destroyed: locals go in
    // reverse order, and the service stays installed for as long as the frame exists.
    const auto uninstall = qScopeGuard([] { SetOperationService(nullptr); });
    TDirFrameFixture f;
    f.Write(QStringLiteral("L/move/m.txt"), "moved");
    f.Write(QStringLiteral("R/gone.txt"), "to delete");
    f.Frame.SetIgnoreContent(false);
    ASSERT_TRUE(f.Compare());
    // Copy a left-only folder to the right, the right version of a changed
    // file to the left (overwriting without a question), move a folder.
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("onlyleft")), otCopyLTR);
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("changed/c.txt")), otCopyRTL);
    f.Frame.MarkSubtree(*f.Pair(QStringLiteral("move")), otMoveLTR);
    // Screenshots are taken only when this variable is set; the checks are the same with and
    // without them.
    const QString shots = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        f.Frame.FocusPair(f.Pair(QStringLiteral("onlyleft")));
        f.Frame.grab().save(shots + QStringLiteral("/frmDiffDir-marked.png"));
    }
    // Connected after the first comparison, so the next signal it sees belongs to the comparison
    // that follows the synchronisation.
    QSignalSpy compared(&f.Frame, &TFrameDiffDir::OnCompared);
    f.Frame.SynchronizeAction()->trigger();
    if (!shots.isEmpty())
        f.Frame.SyncDialog()->grab().save(shots + QStringLiteral("/formDiffOps.png"));
    // The dialog can be deleted while the test waits, and a QPointer turns null when that happens.
    // That is why the check for failures below accepts a null dialog.
    QPointer<TfrmDiffOps> dialog = f.Frame.SyncDialog(); // it goes once the synchronisation ended
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->chkCpLTR->isChecked());
    // Folders count as items too: onlyleft, deep, x.txt and y.txt make four.
    EXPECT_EQ(dialog->chkCpLTR->text(), ZMText("ZMDiffSyncCopyNItemsL2R").arg(4));
    // Nothing is marked for deletion on the left, so that group cannot be switched on.
    EXPECT_FALSE(dialog->chkDelL->isEnabled());
    // c.txt exists on both sides, so with this option left on the copy to the left could stop at a
    // question.
    dialog->chkConfirmOverwrites->setChecked(false);
    dialog->BtnOK->click();
    ASSERT_TRUE(compared.wait(20000));
    EXPECT_TRUE(dialog == nullptr || dialog->Failures().isEmpty());

    EXPECT_EQ(ZMTest::ReadFile(f.Right + QStringLiteral("/onlyleft/deep/x.txt")), "x");
    EXPECT_EQ(ZMTest::ReadFile(f.Left + QStringLiteral("/onlyleft/y.txt")), "y");
    EXPECT_EQ(ZMTest::ReadFile(f.Left + QStringLiteral("/changed/c.txt")), "cc");
    EXPECT_EQ(ZMTest::ReadFile(f.Right + QStringLiteral("/move/m.txt")), "moved");
    EXPECT_FALSE(QFileInfo::exists(f.Left + QStringLiteral("/move")));
    // The comparison after the synchronisation sees the copied pairs as equal.
    ASSERT_NE(f.Frame.Comparison(), nullptr);
    // The pairs are looked up afresh, since the pointers from before belong to the comparison that
    // this one replaced.
    EXPECT_FALSE(f.Pair(QStringLiteral("onlyleft/deep/x.txt"))->IsDifference());
    EXPECT_FALSE(f.Pair(QStringLiteral("changed/c.txt"))->IsDifference());

    if (!shots.isEmpty())
        f.Frame.grab().save(shots + QStringLiteral("/frmDiffDir-synchronised.png"));
    // Deleting from the right, answered Yes, permanently.
    f.Answer = 6;
    f.Frame.FocusPair(f.Pair(QStringLiteral("gone.txt")));
    // Unlike the copy marks, the confirmed deletion leads straight to the dialog, without the
    // synchronise action.
    f.Frame.Action(otDelRight)->trigger();
    dialog = f.Frame.SyncDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->chkDelR->isChecked());
    dialog->chkDel2Recycle->setChecked(false);
    dialog->BtnOK->click();
    ASSERT_TRUE(compared.wait(20000));
    EXPECT_FALSE(QFileInfo::exists(f.Right + QStringLiteral("/gone.txt")));
    // A file that was never marked is still there with its content after both synchronisations.
    EXPECT_EQ(ZMTest::ReadFile(f.Left + QStringLiteral("/same/s.txt")), "s");
}

TEST(FrameDiffDir, TheProgressSwitchRestartsTheRunWithTheContentCheck)
{
    TDirFrameFixture f;
    // Four bytes on each side: while content is ignored the two look the same, so finding a
    // difference proves that the second run did read them.
    f.Write(QStringLiteral("L/equal-size.txt"), "aaaa");
    f.Write(QStringLiteral("R/equal-size.txt"), "bbbb");
    QSignalSpy compared(&f.Frame, &TFrameDiffDir::OnCompared);
    f.Frame.SetIgnoreContent(true);
    f.Frame.DoCompare();
    ASSERT_NE(f.Frame.CurrentRun(), nullptr);
    // Paused straight after the start, since a comparison this small could otherwise be over
    // before the switch is clicked.
    f.Frame.CurrentRun()->Job().SetPaused(true); // holds the worker at its next check point
    auto *toggle = f.Frame.ProgressWindow()->findChild<QCheckBox *>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()); // content ignored, as the options say
    // Switching asks first, as Cancel does; No keeps the run, its setting
    // and its pause.
    f.Answer = 7;
    // The click flips the box before the question is answered, so after a No it has to be set back
    // to match the run that goes on.
    toggle->click();
    EXPECT_EQ(f.Messages, QStringList{ZMText("ZMOpsConfirmAbort")});
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(f.Frame.CurrentRun()->Job().IsPaused());
    EXPECT_FALSE(f.Frame.CurrentRun()->Job().IsCancelled());
    f.Answer = 6;
    toggle->click();
    EXPECT_EQ(f.Messages.size(), 2);
    ASSERT_TRUE(compared.wait(10000));
    // The abandoned run must not announce itself; a second signal would make listeners take a
    // broken-off comparison for a result.
    EXPECT_EQ(compared.count(), 1); // one result, after the restarted run
    EXPECT_FALSE(f.Frame.Options().IgnoreContent);
    ASSERT_NE(f.Frame.Comparison(), nullptr);
    EXPECT_TRUE(f.Pair(QStringLiteral("equal-size.txt"))->CommentID & cidContent);
    EXPECT_FALSE(f.Frame.ProgressWindow()->isVisible());
}

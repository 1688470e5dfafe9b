// The text comparison frame, hosted directly: rows of a fixture pair,
// navigation, copying differences, the file watch, drops and the overview.
#include "frmDiff/frmDiffText.h"

#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
QByteArray Joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// The frame with its message boxes answered from a table and recorded.
struct TTextFrameFixture
{
    TFrameDiffTxt Frame;
    QStringList Messages;
    int Answer = 6; // Yes
    int Beeps = 0;
    QString Folder = ZMTest::NewTempFolder(QStringLiteral("diff"));

    TTextFrameFixture()
    {
        Frame.SetMessageHandler([this](const QString &text, unsigned) {
            Messages << text;
            return Answer;
        });
        Frame.SetBeepHandler([this] { ++Beeps; });
        Frame.resize(1000, 500);
        Frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    }
    QString Write(const QString &name, const QStringList &lines)
    {
        const QString path = Folder + name;
        EXPECT_TRUE(ZMTest::WriteFile(path, Joined(lines)));
        return path;
    }
    bool Compare()
    {
        QSignalSpy compared(&Frame, &TFrameDiffTxt::OnCompared);
        Frame.DoCompare();
        return compared.wait(10000);
    }
    std::string Kinds() const
    {
        std::string kinds;
        for (const TCompareRec &row : Frame.Rows())
            kinds += "NADM"[row.Kind];
        return kinds;
    }
};

// Left and right texts of the fixture pair.
const QStringList LeftText{"int main()", "{", "    int a = 1;", "    int b = 2;", "    return a + b;", "}", "// end"};
const QStringList RightText{"int main()", "{", "    int a = 1;", "    int c = 3;", "    // added", "    RETURN a+b;", "}"};

TEST(FrameDiffTxt, ShowsTheRowsOfAComparedPair)
{
    TTextFrameFixture f;
    f.Frame.OpenFile1(f.Write("left.cpp", LeftText));
    f.Frame.OpenFile2(f.Write("right.cpp", RightText));
    EXPECT_FALSE(f.Frame.Compared()); // loading alone does not compare
    EXPECT_EQ(f.Frame.RowCount(dsLeft), 7);
    ASSERT_TRUE(f.Compare());

    // "int b" and "int c" pair as modified, "// added" is right only,
    // "RETURN a+b" aligns with "return a + b" (case and blanks ignored) but
    // differs, so it is modified too; "// end" is left only.
    EXPECT_EQ(f.Kinds(), "NNNMAMND");
    EXPECT_EQ(f.Frame.TextView(dsLeft)->model()->rowCount(), 8);
    EXPECT_EQ(f.Frame.Gutter(dsLeft)->model()->rowCount(), 13);
    const QAbstractItemModel *leftText = f.Frame.TextView(dsLeft)->model();
    const QAbstractItemModel *leftGutter = f.Frame.Gutter(dsLeft)->model();
    const QAbstractItemModel *rightGutter = f.Frame.Gutter(dsRight)->model();
    // The right-only row is blank on the left, its number too.
    EXPECT_EQ(leftText->index(4, 0).data().toString(), QString());
    EXPECT_EQ(leftGutter->index(4, 0).data().toString(), QString());
    EXPECT_EQ(leftGutter->index(5, 0).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(rightGutter->index(4, 0).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(rightGutter->index(7, 0).data().toString(), QString());
    EXPECT_EQ(f.Frame.TextView(dsRight)->model()->index(5, 0).data().toString(), QStringLiteral("    RETURN a+b;"));

    EXPECT_EQ(f.Frame.StatusTexts(),
              (QStringList{" Left only: 1", " Modified: 2", " Right only: 1"}));
    EXPECT_TRUE(f.Messages.isEmpty());
    EXPECT_EQ(f.Frame.FocusedRow(), 3); // the first difference

    // The markup of the row that differs in case and blanks only.
    EXPECT_FALSE(f.Frame.MarkUp(dsRight, 5).empty());
    EXPECT_TRUE(f.Frame.MarkUp(dsRight, 0).empty());

    // Painting the hatched and coloured rows: the right-only row is hatched
    // on the left, filled on the right.
    const QImage left = f.Frame.TextView(dsLeft)->viewport()->grab().toImage();
    const QImage right = f.Frame.TextView(dsRight)->viewport()->grab().toImage();
    ASSERT_GT(left.width(), 300);
    const int rowHeight = f.Frame.RowHeight();
    const int y = 4 * rowHeight + rowHeight / 2;
    std::set<QRgb> hatchColours;
    for (int x = 200; x < 240; ++x)
        hatchColours.insert(left.pixel(x, y));
    EXPECT_GE(hatchColours.size(), 2u) << "hatching has lines and gaps";
    EXPECT_EQ(QColor(right.pixel(right.width() - 20, y)), f.Frame.ColorAdded());
}

TEST(FrameDiffTxt, EqualTextsAndDegenerateInputs)
{
    TTextFrameFixture f;
    const QString a = f.Write("a.txt", {"one", "Two  words", "three"});
    f.Frame.OpenFile1(a);
    f.Frame.OpenFile2(a);
    f.Frame.DoCompare();
    EXPECT_EQ(f.Messages, QStringList{ZMText("ZMDiffSamePath")});
    EXPECT_FALSE(f.Frame.Comparing());

    // Texts equal line for line: no difference.
    f.Messages.clear();
    f.Frame.OpenFile2(f.Write("b.txt", {"one", "Two  words", "three"}));
    ASSERT_TRUE(f.Compare());
    EXPECT_EQ(f.Messages, QStringList{ZMText("ZMDiffNoDiffInFiles")});
    EXPECT_EQ(f.Beeps, 1); // the search for a first difference failed

    // Lines that differ only in blanks or case are aligned but not equal.
    f.Messages.clear();
    f.Frame.OpenFile2(f.Write("c.txt", {"ONE", "Two words", "three"}));
    ASSERT_TRUE(f.Compare());
    EXPECT_EQ(f.Kinds(), "MMN");
    EXPECT_TRUE(f.Messages.isEmpty());

    // One side without lines: no comparison, each side numbers its own lines.
    f.Frame.OpenStringList2({});
    f.Frame.DoCompare();
    EXPECT_FALSE(f.Frame.Comparing());
    EXPECT_FALSE(f.Frame.Compared());
    EXPECT_EQ(f.Frame.RowCount(dsLeft), 3);
    EXPECT_EQ(f.Frame.Gutter(dsLeft)->model()->index(2, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(f.Frame.RowCount(dsRight), 0);
}

TEST(FrameDiffTxt, AFileThatCannotBeReadIsReportedAndNotCompared)
{
    TTextFrameFixture f;
    const QString right = f.Write("r.txt", {"x", "y"});
    f.Frame.OpenFile2(right);
    // Reading the start of a process's own memory fails although it opens.
    f.Frame.OpenFile2(QStringLiteral("/proc/self/mem"));
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_TRUE(f.Messages[0].contains(QStringLiteral("/proc/self/mem")));
    EXPECT_EQ(f.Frame.File2(), right);
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"x", "y"}));
    // A path that names no file is ignored silently.
    f.Frame.OpenFile2(f.Folder + "missing.txt");
    f.Frame.OpenFile2(f.Folder);
    EXPECT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Frame.File2(), right);

    // Both sides read at once: the one that cannot be read is reported, the
    // other is shown, and the side that failed keeps what it showed.
    const QString left = f.Write("l.txt", {"p", "q", "r"});
    f.Frame.OpenFiles(left, QStringLiteral("/proc/self/mem"));
    ASSERT_EQ(f.Messages.size(), 2);
    EXPECT_TRUE(f.Messages[1].contains(QStringLiteral("/proc/self/mem")));
    EXPECT_EQ(f.Frame.File1(), left);
    EXPECT_EQ(f.Frame.Lines(dsLeft), (QStringList{"p", "q", "r"}));
    EXPECT_EQ(f.Frame.File2(), right);
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"x", "y"}));
}

TEST(FrameDiffTxt, NavigationVisitsEveryDifferenceInOrder)
{
    TTextFrameFixture f;
    // Blocks of changes start at rows 1, 4 and 8 (rows 4-5 are one block).
    f.Frame.OpenStringList1({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    f.Frame.OpenStringList2({"a", "B", "c", "D", "E", "f", "g", "h", "I"});
    ASSERT_TRUE(f.Compare());
    ASSERT_EQ(f.Kinds(), "NMNMMNNNM");

    std::vector<int> visited{f.Frame.FocusedRow()};
    for (int step = 0; step < 5 && f.Beeps == 0; ++step) {
        f.Frame.FocusNextDiff();
        if (f.Beeps == 0)
            visited.push_back(f.Frame.FocusedRow());
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 3, 8}));
    EXPECT_EQ(f.Beeps, 1);
    EXPECT_EQ(f.Frame.FocusedRow(), 8);

    f.Frame.FocusPrevDiff();
    EXPECT_EQ(f.Frame.FocusedRow(), 4); // the nearest changed row of the previous block
    f.Frame.FocusLastDiff();
    EXPECT_EQ(f.Frame.FocusedRow(), 8);
    f.Frame.FocusFirstDiff();
    EXPECT_EQ(f.Frame.FocusedRow(), 1);
    // The left view follows the focus.
    EXPECT_EQ(f.Frame.TextView(dsLeft)->currentIndex().row(), 1);
}

TEST(FrameDiffTxt, CopyingAllDifferencesMakesTheTextsEqual)
{
    TTextFrameFixture f;
    f.Frame.OpenFile1(f.Write("left.cpp", LeftText));
    f.Frame.OpenFile2(f.Write("right.cpp", RightText));
    ASSERT_TRUE(f.Compare());
    const QString rightFileBefore = QString::fromUtf8(ZMTest::ReadFile(f.Frame.File2()));

    QSignalSpy compared(&f.Frame, &TFrameDiffTxt::OnCompared);
    f.Frame.CopyDiffLTR(false);
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsRight), f.Frame.Lines(dsLeft));
    EXPECT_EQ(f.Messages, QStringList{ZMText("ZMDiffNoDiffInFiles")});
    // Only the text in memory changed.
    EXPECT_EQ(QString::fromUtf8(ZMTest::ReadFile(f.Frame.File2())), rightFileBefore);

    // The other way round, all differences.
    f.Frame.OpenFile2(f.Frame.File2());
    ASSERT_TRUE(f.Compare());
    f.Frame.CopyDiffRTL(false);
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsLeft), f.Frame.Lines(dsRight));
    EXPECT_EQ(f.Frame.Lines(dsLeft).mid(0, 7), RightText);
}

TEST(FrameDiffTxt, CopyingSelectedDifferencesTouchesOnlyThoseRows)
{
    TTextFrameFixture f;
    f.Frame.OpenStringList1({"a", "b", "c", "d", "e"});
    f.Frame.OpenStringList2({"a", "x", "c", "e", "f"});
    ASSERT_TRUE(f.Compare());
    ASSERT_EQ(f.Kinds(), "NMNDNA");
    // Select the left-only row "d" and the right-only row "f".
    QItemSelectionModel *selection = f.Frame.TextView(dsLeft)->selectionModel();
    selection->clearSelection();
    selection->select(f.Frame.TextView(dsLeft)->model()->index(3, 0), QItemSelectionModel::Select);
    selection->select(f.Frame.TextView(dsLeft)->model()->index(5, 0), QItemSelectionModel::Select);

    QSignalSpy compared(&f.Frame, &TFrameDiffTxt::OnCompared);
    f.Frame.CopyDiffLTR(true);
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"a", "x", "c", "d", "e"}));
    EXPECT_EQ(f.Kinds(), "NMNNN");
}

TEST(FrameDiffTxt, AFileChangedOnDiskIsNoticedAndReloadedOnActivation)
{
    TTextFrameFixture f;
    const QString left = f.Write("left.txt", {"a", "b"});
    const QString right = f.Write("right.txt", {"a", "c"});
    f.Frame.OpenFile1(left);
    f.Frame.OpenFile2(right);
    ASSERT_TRUE(f.Compare());

    f.Frame.OnActivateInternal(); // nothing changed: no question
    EXPECT_TRUE(f.Messages.isEmpty());

    // An editor saves by writing a new file and renaming it over the old one.
    const QString temporary = f.Folder + "right.txt.new";
    ASSERT_TRUE(ZMTest::WriteFile(temporary, Joined({"a", "b"})));
    ASSERT_TRUE(QFile::remove(right) && QFile::rename(temporary, right));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Frame.FileHasChanged(dsRight); }, 5000));

    f.Answer = 7; // No: nothing changes, the question returns later
    f.Frame.OnActivateInternal();
    EXPECT_EQ(f.Messages, QStringList{ZMText("ZMViewConfirmFileChanged")});
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"a", "c"}));

    f.Answer = 6;
    QSignalSpy compared(&f.Frame, &TFrameDiffTxt::OnCompared);
    f.Frame.OnActivateInternal();
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"a", "b"}));
    EXPECT_FALSE(f.Frame.FileHasChanged(dsRight));

    // The watch follows the replaced file: a second save is noticed too.
    // When both files change, the left one is reloaded first.
    ASSERT_TRUE(ZMTest::WriteFile(right, Joined({"a", "b", "c"})));
    ASSERT_TRUE(ZMTest::WriteFile(left, Joined({"z"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Frame.FileHasChanged(dsRight) && f.Frame.FileHasChanged(dsLeft); }, 5000));
    f.Frame.OnActivateInternal();
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsLeft), (QStringList{"z"}));
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"a", "b"}));
    EXPECT_TRUE(f.Frame.FileHasChanged(dsRight));
    f.Frame.OnActivateInternal();
    ASSERT_TRUE(compared.wait(10000));
    EXPECT_EQ(f.Frame.Lines(dsRight), (QStringList{"a", "b", "c"}));
}

TEST(FrameDiffTxt, FilesDroppedOnASideAreLoadedThere)
{
    TTextFrameFixture f;
    const QString path = f.Write("dropped.txt", {"dropped"});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget *target = f.Frame.Gutter(dsRight)->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(f.Frame.File2(), path);
    EXPECT_TRUE(f.Frame.File1().isEmpty());

    // A folder is not offered the drop.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(f.Folder)});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(f.Frame.PathEdit(dsLeft), &refused);
    EXPECT_TRUE(f.Frame.File1().isEmpty());
}

TEST(FrameDiffTxt, ScrollingIsMirroredAndTheOverviewFollows)
{
    TTextFrameFixture f;
    QStringList left, right;
    for (int i = 0; i < 400; ++i) {
        left << QStringLiteral("line %1").arg(i);
        right << (i % 50 == 7 ? QStringLiteral("changed %1").arg(i) : QStringLiteral("line %1").arg(i));
    }
    f.Frame.OpenStringList1(left);
    f.Frame.OpenStringList2(right);
    ASSERT_TRUE(f.Compare());
    ASSERT_FALSE(f.Frame.OverviewBar()->Picture().isNull());
    ASSERT_TRUE(f.Frame.OverviewBar()->IndicatorVisible());

    QSignalSpy scrolled(&f.Frame, &TFrameDiffTxt::OnScrolledView);
    QScrollBar *leftBar = f.Frame.TextView(dsLeft)->verticalScrollBar();
    leftBar->setValue(leftBar->maximum() / 2);
    EXPECT_EQ(f.Frame.TextView(dsRight)->verticalScrollBar()->value(), leftBar->value());
    EXPECT_EQ(f.Frame.Gutter(dsLeft)->verticalScrollBar()->value(), leftBar->value());
    EXPECT_EQ(f.Frame.Gutter(dsRight)->verticalScrollBar()->value(), leftBar->value());
    EXPECT_GE(scrolled.count(), 1);
    const QRect middle = f.Frame.OverviewBar()->Indicator();
    const int barHeight = f.Frame.OverviewBar()->height();
    EXPECT_GT(middle.top(), barHeight / 4);
    EXPECT_LT(middle.bottom(), barHeight * 3 / 4);

    // A press near the bottom of the bar centres the rows there.
    QTest::mouseClick(f.Frame.OverviewBar(), Qt::LeftButton, {}, QPoint(5, barHeight - 2));
    EXPECT_EQ(leftBar->value(), leftBar->maximum());
    EXPECT_GT(f.Frame.OverviewBar()->Indicator().top(), middle.top());
}

TEST(FrameDiffTxt, ALongComparisonCanBeCancelled)
{
    TTextFrameFixture f;
    QStringList left, right;
    for (int i = 0; i < 20000; ++i) {
        left << QStringLiteral("left %1").arg(i);
        right << QStringLiteral("right %1").arg(i);
    }
    f.Frame.OpenStringList1(left);
    f.Frame.OpenStringList2(right);
    QSignalSpy compared(&f.Frame, &TFrameDiffTxt::OnCompared);
    f.Frame.DoCompare();
    ASSERT_TRUE(f.Frame.Comparing());
    f.Frame.DoCompare(); // refused while one runs
    f.Frame.CancelCompare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Frame.Comparing(); }, 5000));
    EXPECT_EQ(compared.count(), 0);
    EXPECT_FALSE(f.Frame.Compared());
    EXPECT_TRUE(f.Messages.isEmpty());
}
} // namespace

namespace {
// Two versions of one of our own source files. With ZM_SCREENSHOT_DIR set,
// the frame is saved there as a picture.
TEST(FrameDiffTxt, PaintsTheMarkupOfARealPairOfSourceFiles)
{
    TTextFrameFixture f;
    f.Frame.resize(1400, 720);
    const QString folder = QDir(ZMTest::FixturesFolder()).filePath(QStringLiteral("frmDiff/"));
    f.Frame.OpenFile1(folder + "filter_old.cpp.txt");
    f.Frame.OpenFile2(folder + "filter_new.cpp.txt");
    ASSERT_TRUE(f.Compare());
    const QByteArray shots = qgetenv("ZM_SCREENSHOT_DIR");
    QApplication::processEvents();
    if (!shots.isEmpty())
        EXPECT_TRUE(f.Frame.grab().save(QString::fromLocal8Bit(shots) + "/frmDiffText-first.png"));
    const TDiffStats stats = f.Frame.Stats();
    EXPECT_GT(stats.adds, 0);
    EXPECT_GT(stats.deletes, 0);
    EXPECT_GT(stats.modifies, 0);

    // Bring a modified pair that differs inside the line into view.
    int row = -1;
    for (int i = 0; i < int(f.Frame.Rows().size()) && row < 0; ++i)
        if (f.Frame.RowKind(i) == ckModify &&
            f.Frame.Lines(dsRight).at(f.Frame.Rows()[std::size_t(i)].oldIndex2).contains("CurFilterModDateFrom"))
            row = i;
    ASSERT_GE(row, 0);
    f.Frame.TextView(dsRight)->scrollTo(f.Frame.TextView(dsRight)->model()->index(row, 0),
                                       QAbstractItemView::PositionAtCenter);
    f.Frame.TextView(dsRight)->horizontalScrollBar()->setValue(0);
    f.Frame.TextView(dsRight)->clearSelection();
    f.Frame.TextView(dsLeft)->clearSelection();
    QApplication::processEvents();

    // "FileTimeFromLocal" against "LocalDateTimeToFileTime": the spans lie
    // inside the row, in the deleted colour, over the modified colour.
    const TLeftRightRecArray &spans = f.Frame.MarkUp(dsRight, row);
    ASSERT_FALSE(spans.empty());
    QTreeView *view = f.Frame.TextView(dsRight);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    const QImage picture = view->viewport()->grab().toImage();
    const int y = rect.top() + 1;
    EXPECT_EQ(QColor(picture.pixel(rect.left() + spans.front().Left, y)), f.Frame.ColorDeleted());
    EXPECT_EQ(QColor(picture.pixel(rect.left() + 1, y)), f.Frame.ColorModified());

    if (!shots.isEmpty())
        EXPECT_TRUE(f.Frame.grab().save(QString::fromLocal8Bit(shots) + "/frmDiffText-markup.png"));
}
} // namespace

namespace {
TEST(FrameDiffTxt, ATypedPathIsLoadedOnceItNamesAFile)
{
    TTextFrameFixture f;
    const QString path = f.Write("typed.txt", {"typed"});
    QLineEdit *edit = f.Frame.PathEdit(dsLeft);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral(" ") + path.left(path.size() - 1));
    EXPECT_TRUE(f.Frame.File1().isEmpty()); // not a file yet
    QTest::keyClicks(edit, QStringLiteral("t "));
    EXPECT_EQ(f.Frame.File1(), path);
    EXPECT_EQ(f.Frame.Lines(dsLeft), QStringList{"typed"});
}

TEST(FrameDiffTxt, TextOnColouredRowsContrastsWithTheRow)
{
    // Each cell of the fixture pair ("NNNMAMND") painted alone: plain rows
    // take the theme's text colour in the gutters too (not the focused text
    // colour), a coloured row the colour that contrasts with its fill.
    TTextFrameFixture f;
    f.Frame.OpenFile1(f.Write("left.cpp", LeftText));
    f.Frame.OpenFile2(f.Write("right.cpp", RightText));
    ASSERT_TRUE(f.Compare());
    const QColor text(255, 0, 0), focusedText(0, 160, 0);
    f.Frame.SetThemeColors({QColor(200, 200, 200), text, QColor(220, 220, 255), focusedText, QColor(0, 0, 90),
                            QColor(250, 250, 0), QColor(0, 0, 255)});
    f.Frame.SetColorAdded(QColor(0, 0, 128));    // dark: white text
    f.Frame.SetColorDeleted(QColor(0, 100, 0));  // dark: white text
    f.Frame.SetColorModified(QColor(255, 255, 0)); // light: black text
    const QColor white(Qt::white), black(Qt::black);
    const struct
    {
        TDiffSide Side;
        bool Gutter;
        int Row;
        QColor Expected;
    } cells[] = {
        {dsLeft, true, 0, text},   {dsRight, true, 0, text},   {dsLeft, false, 0, text},  {dsRight, false, 0, text},
        {dsRight, false, 4, white}, {dsRight, true, 4, white}, {dsLeft, false, 7, white}, {dsLeft, true, 7, white},
        {dsLeft, false, 3, black}, {dsLeft, true, 3, black},  {dsRight, false, 3, black}, {dsRight, true, 3, black},
    };
    QFont font = f.Frame.TextView(dsLeft)->font();
    font.setStyleStrategy(QFont::NoAntialias);
    for (const auto &cell : cells) {
        const QRect rect(0, 0, 300, f.Frame.RowHeight());
        QImage picture(rect.size(), QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setFont(font);
        f.Frame.PaintRow(painter, rect, cell.Side, cell.Gutter, cell.Row, false, false);
        painter.end();
        int expected = 0, otherText = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                expected += pixel == cell.Expected;
                otherText += pixel == (cell.Expected == text ? focusedText : text);
            }
        const std::string where = std::string(cell.Side == dsLeft ? "left " : "right ")
                                  + (cell.Gutter ? "gutter" : "view") + " row " + std::to_string(cell.Row);
        EXPECT_GT(expected, 0) << where;
        EXPECT_EQ(otherText, 0) << where;
    }


    EXPECT_EQ(ContrastTextColor(QColor(0xFF, 0xBB, 0xBB)), QColor(Qt::black));
    EXPECT_EQ(ContrastTextColor(QColor(128, 128, 128)), QColor(Qt::white)); // 384: still dark
    EXPECT_EQ(ContrastTextColor(QColor(128, 128, 129)), QColor(Qt::black));
}
} // namespace

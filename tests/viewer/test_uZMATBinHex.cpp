// The text/hex view: lines cut from the mapped bytes, the caret keys, the
// hex dump that "Copy hexa view" puts on the clipboard, code pages, and jumps
// far into a sparse file that is never read whole.
#include "viewer/uZMATBinHex.h"

#include "platform/uCodePages.h"

#include "zmPaintSpy.h"
#include "zmTestEnv.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A view of a file with the given bytes, sized to show a few rows.
struct TView
{
    TZMATBinHex View;
    QString Path;

    explicit TView(const QByteArray &bytes, TZMBinHexMode mode = TZMBinHexMode::Text)
    {
        Path = ZMTest::NewTempFolder() + "f.bin";
        ZMTest::WriteFile(Path, bytes);
        View.resize(600, 200);
        View.show();
        View.SetCodePage("UTF-8");
        EXPECT_TRUE(View.Open(Path));
        View.SetMode(mode);
    }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&View, &event);
    }
};

// A sparse file of the size with the bytes written at the offset.
QString SparseFile(qint64 size, qint64 offset, const QByteArray &bytes)
{
    const QString path = ZMTest::NewTempFolder() + "sparse.bin";
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset), bytes.size());
    ::close(fd);
    return path;
}

TEST(ZMATBinHex, TextRowsEndAtEveryKindOfLineBreakAndLongLinesAreCut)
{
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        int MaxLine;
        QStringList Rows;
    } cases[] = {
        {"CR LF, CR and LF", "a\r\nb\rc\nd", 1000, {"a", "b", "c", "d"}},
        {"final break gives an empty row", "a\n", 1000, {"a", ""}},
        {"a line longer than the limit", QByteArray(40, 'x') + "\nz", 16,
         {QString(16, 'x'), QString(16, 'x'), QString(8, 'x'), "z"}},
        {"tabs to the next stop of 8", "a\tb", 1000, {"a       b"}},
        {"control bytes shown as dots", QByteArray("a\x01" "b", 3), 1000, {"a.b"}},
    };
    for (const auto &c : cases) {
        TView v(c.Bytes);
        v.View.SetMaxLineLength(c.MaxLine);
        EXPECT_EQ(v.View.VisibleLines(), c.Rows) << c.Name;
    }
}

// The focus coming and going (the window activated and left) shows and
// hides the caret on the screen, and repaints no more of the text than it.
TEST(ZMATBinHex, TheFocusRepaintsTheCaretAloneAndTheScreenShowsIt)
{
    TView v("first line of the view\nsecond line\n");
    v.View.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.View));
    v.Key(Qt::Key_Down); // the caret on the second row, inside the text
    v.Key(Qt::Key_Right);
    v.View.clearFocus();
    QRegion painted;
    ZMTest::TPaintSpy paints(v.View.viewport(), [&](const QRegion &region) { painted += region; });
    const auto screen = [&] {
        const QPoint origin = v.View.viewport()->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), v.View.viewport()->width(), v.View.viewport()->height())
            .toImage();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.View.viewport()->hasFocus() && !painted.isEmpty(); }, 5000));
    const QImage unfocused = screen();
    const QRect caret(v.View.CaretPoint(), QSize(2, v.View.fontMetrics().height()));
    ASSERT_GT(caret.top(), 0);

    painted = QRegion();
    v.View.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }, 5000));
    EXPECT_EQ(painted.boundingRect(), caret) << "only the caret is painted again";
    const QImage focused = screen();
    const QColor text = v.View.palette().color(QPalette::Text);
    EXPECT_EQ(focused.pixelColor(caret.center()), text) << "the caret shows";
    QImage outside = focused;
    QPainter(&outside).drawImage(caret.topLeft(), unfocused.copy(caret));
    EXPECT_EQ(outside, unfocused) << "the rest of the screen is as it was";

    painted = QRegion();
    v.View.clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }, 5000));
    EXPECT_EQ(painted.boundingRect(), caret);
    EXPECT_EQ(screen(), unfocused) << "the caret is gone";
}

TEST(ZMATBinHex, CaretKeysStayOnTheirRowAndShiftSelectsFromTheAnchor)
{
    TView v("first line\nsecond\nthird line here\n");
    v.View.SetPosOffset(3); // "fir|st"
    const struct
    {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        qint64 Caret, SelStart, SelLength;
    } steps[] = {
        {"Shift+End selects to the line end", Qt::Key_End, Qt::ShiftModifier, 10, 3, 7},
        {"Shift+Home selects from the line start to the anchor", Qt::Key_Home, Qt::ShiftModifier, 0, 0, 3},
        {"Right at the line end does not wrap", Qt::Key_End, Qt::NoModifier, 10, 10, 0},
        {"...", Qt::Key_Right, Qt::NoModifier, 10, 10, 0},
        {"Down keeps the wished column beyond a short line", Qt::Key_Down, Qt::NoModifier, 17, 17, 0},
        {"and comes back to it on a long one", Qt::Key_Down, Qt::NoModifier, 28, 28, 0},
        {"Home goes to the row start", Qt::Key_Home, Qt::NoModifier, 18, 18, 0},
        {"Left at the row start does not go back a row", Qt::Key_Left, Qt::NoModifier, 18, 18, 0},
        {"Ctrl+Right goes past the word", Qt::Key_Right, Qt::ControlModifier, 23, 23, 0},
        {"Ctrl+Home to the file start", Qt::Key_Home, Qt::ControlModifier, 0, 0, 0},
        {"Shift+Down selects a row", Qt::Key_Down, Qt::ShiftModifier, 11, 0, 11},
    };
    for (const auto &s : steps) {
        v.Key(s.Key, s.Mods);
        EXPECT_EQ(v.View.PosOffset(), s.Caret) << s.Name;
        EXPECT_EQ(v.View.SelStart(), s.SelStart) << s.Name;
        EXPECT_EQ(v.View.SelLength(), s.SelLength) << s.Name;
    }
}

// Every navigation key first brings back a caret scrolled out of view (the
// selection collapses there), then moves it as it would have in view.
TEST(ZMATBinHex, ACaretScrolledOutOfViewComesBackWithTheNextKeyAndDropsTheSelection)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "row " + QByteArray::number(i) + "\n";
    // "row 0".."row 9" take 6 bytes with their break, "row 10".."row 99" 7.
    const auto lineStart = [](qint64 line) { return line < 10 ? 6 * line : 60 + 7 * (line - 10); };
    const struct
    {
        const char *Name;
        int Key;
        std::function<qint64(int rows)> Caret; // rows: the view's visible rows
    } keys[] = {
        {"Down", Qt::Key_Down, [&](int) { return lineStart(11) + 3; }},
        {"Up", Qt::Key_Up, [&](int) { return lineStart(9) + 3; }},
        {"Home", Qt::Key_Home, [&](int) { return lineStart(10); }},
        {"End", Qt::Key_End, [&](int) { return lineStart(10) + 6; }},
        {"Left", Qt::Key_Left, [&](int) { return lineStart(10) + 2; }},
        {"Right", Qt::Key_Right, [&](int) { return lineStart(10) + 4; }},
        {"Page Down", Qt::Key_PageDown, [&](int rows) { return lineStart(10 + rows - 1) + 3; }},
        {"Page Up", Qt::Key_PageUp, [&](int rows) { return lineStart(qMax(0, 10 - (rows - 1))) + 3; }},
    };
    for (const auto &k : keys) {
        TView v(text);
        v.View.SetPosOffset(lineStart(10) + 3); // "row| 10": the column kept for Up and Down
        v.View.SetSelection(lineStart(10), 3);  // the anchor at the line start
        for (int i = 0; i < 30; ++i)
            QTest::mouseClick(v.View.verticalScrollBar(), Qt::LeftButton, {},
                              QPoint(5, v.View.verticalScrollBar()->height() - 5));
        ASSERT_FALSE(v.View.CaretVisible()) << k.Name;
        v.Key(k.Key);
        EXPECT_TRUE(v.View.CaretVisible()) << k.Name;
        EXPECT_EQ(v.View.PosOffset(), k.Caret(v.View.VisibleRows())) << k.Name;
        EXPECT_EQ(v.View.SelLength(), 0) << k.Name;
    }
}

// A press within the double-click time after a double click (or after such
// a press) keeps the word: the caret at its end, the anchor at its start. A
// later press places the caret where it lands.
TEST(ZMATBinHex, APressSoonAfterADoubleClickKeepsTheWord)
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const struct
    {
        const char *Name;
        QList<int> Gaps; // ms from the double click to each following press
        qint64 SelLength, Caret;
    } cases[] = {
        {"a third click", {interval / 2}, 3, 7},
        {"a fourth click soon after the third", {interval / 2, interval}, 3, 7},
        {"a click after the double-click time", {interval + 1}, 0, 5},
    };
    for (const auto &c : cases) {
        TView v("one two three\n");
        QWidget *port = v.View.viewport();
        const QPointF onW(5 * v.View.fontMetrics().horizontalAdvance('0') + 2, v.View.fontMetrics().height() / 2);
        ulong time = 1000;
        const auto send = [&](QEvent::Type type) {
            QMouseEvent event(type, onW, port->mapToGlobal(onW), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            event.setTimestamp(time);
            QApplication::sendEvent(port, &event);
        };
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
        ASSERT_EQ(v.View.SelLength(), 3) << c.Name << ": the double click selects \"two\"";
        for (const int gap : c.Gaps) {
            time += ulong(gap);
            send(QEvent::MouseButtonPress);
            send(QEvent::MouseButtonRelease);
        }
        EXPECT_EQ(v.View.SelLength(), c.SelLength) << c.Name;
        EXPECT_EQ(v.View.PosOffset(), c.Caret) << c.Name;
    }
}

TEST(ZMATBinHex, HexAndUnicodeRowsShowOffsetsPairsAndCharacters)
{
    TView hex(QByteArray("ABCDEFGHIJKLMNOPQR"), TZMBinHexMode::Hex);
    const QStringList rows = hex.View.VisibleLines();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], "00000000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP");
    EXPECT_TRUE(rows[1].startsWith("00000010: 51 52")) << qPrintable(rows[1]);
    TView uni(QByteArray("h\0i\0\n\0x\0", 8), TZMBinHexMode::Unicode);
    EXPECT_EQ(uni.View.VisibleLines(), (QStringList{"hi", "x"}));
}

// Plain text is painted in runs; every glyph must still land in its own cell,
// as drawn one character at a time, the selection's colours included, and a
// character outside ASCII keeps its place among them.
TEST(ZMATBinHex, TextDrawnInRunsLandsInTheCellsOfEachCharacter)
{
    const QStringList lines = {QStringLiteral("int main() { return 0; } // WWW iii"),
                               QStringLiteral("caf\u00E9 ~|{}[] .,;:'\" 0123456789"), QStringLiteral("   x")};
    TView v((lines.join(u'\n') + u'\n').toUtf8());
    v.View.SetSelection(4, 6); // "main()"
    v.View.clearFocus();       // no caret in either picture
    const QImage shown = v.View.viewport()->grab().toImage();

    QImage expected(shown.size(), shown.format());
    const QPalette palette = v.View.palette();
    expected.fill(palette.color(QPalette::Base));
    QPainter painter(&expected);
    painter.setFont(v.View.font());
    const QFontMetrics metrics(v.View.font());
    const int cw = metrics.horizontalAdvance(QLatin1Char('0')), lh = metrics.height();
    for (int row = 0; row < lines.size(); ++row)
        for (int column = 0; column < lines[row].size(); ++column) {
            const bool selected = row == 0 && column >= 4 && column < 10;
            if (selected)
                painter.fillRect(column * cw, row * lh, cw, lh, palette.color(QPalette::Highlight));
            painter.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter.drawText(column * cw, row * lh + metrics.ascent(), QString(lines[row][column]));
        }
    painter.end();
    EXPECT_EQ(shown, expected);
}

TEST(ZMATBinHex, HexViewCopyHasTheOffsetWidthTheSelectionNeedsAndPadsTheLastLine)
{
    TZMTextDecoder bytes("ISO-8859-1"), utf16("UTF-16LE");
    const QByteArray data(300, 'A');
    // A selection ending at byte 300 needs four offset digits, one ending at 255 two.
    const QString wide = TZMATBinHex::FormatHexView(data.mid(280, 20), 280, false, bytes);
    EXPECT_TRUE(wide.startsWith("0118: | 41 41")) << qPrintable(wide);
    const QString narrow = TZMATBinHex::FormatHexView(data.mid(250, 5), 250, false, bytes);
    EXPECT_EQ(narrow, "FA: | 41 41 41 41 41 " + QString(11 * 3, ' ') + "| AAAAA\r\n");
    // Three Unicode characters: one line padded with five blanks per missing one.
    const QString u = TZMATBinHex::FormatHexView(QByteArray("a\0b\0\x01\0", 6), 0, true, utf16);
    EXPECT_EQ(u, "00: | 0061 0062 0001 " + QString(5 * 5, ' ') + "| \u202Da\u202Db\u202D.\r\n");
    // Two full lines advance the offset by 16.
    const QString two = TZMATBinHex::FormatHexView(QByteArray(20, '\0'), 0, false, bytes);
    EXPECT_TRUE(two.section("\r\n", 1, 1).startsWith("10: | 00")) << qPrintable(two);
}

TEST(ZMATBinHex, CodePagesDecodeThroughIconvAndKeepEachCharactersOffset)
{
    TView v(QByteArray("\xC0\xE1\n", 3));
    v.View.SetCodePage("CP1251");
    EXPECT_EQ(v.View.VisibleLines().first(), QString::fromUtf8("Аб"));
    v.View.SetCodePage("UTF-8");
    TView utf8(QByteArray("\xC3\xA9t\xC3\xA9"));
    utf8.View.SetPosOffset(0);
    utf8.Key(Qt::Key_Right);
    EXPECT_EQ(utf8.View.PosOffset(), 2) << "a two-byte character is one step";
    EXPECT_EQ(utf8.View.CaretColumnNumber(), 2);
    TZMTextDecoder sjis("SHIFT_JIS");
    char32_t ch = 0;
    EXPECT_EQ(sjis.Next(reinterpret_cast<const uchar *>("\x82\xA0"), 2, ch), 2);
    EXPECT_EQ(ch, U'\u3042');
    // A single-byte code page this iconv lacks comes through Qt's converters,
    // both ways (a search encodes its text).
    TZMTextDecoder hebrew("ISO-8859-8-I");
    ASSERT_TRUE(hebrew.IsValid());
    EXPECT_EQ(hebrew.Decode(QByteArray("\xE0\xE1 a", 4)), QString::fromUtf8("\u05D0\u05D1 a"));
    EXPECT_EQ(hebrew.Encode(QString::fromUtf8("\u05D1a")), QByteArray("\xE1" "a"));
    EXPECT_EQ(hebrew.Encode(QString::fromUtf8("\u00E9")), QByteArray()) << "no such character there";
}

TEST(ZMATBinHex, PositionsReachFarIntoASparseFileWithoutReadingIt)
{
    const qint64 size = 6'000'000'000;
    const QString path = SparseFile(size, 5'000'000'000, "far away\n");
    TZMATBinHex view;
    view.resize(600, 200);
    view.show();
    ASSERT_TRUE(view.Open(path));
    view.SetPosOffset(5'000'000'000);
    EXPECT_EQ(view.PosOffset(), 5'000'000'000);
    EXPECT_TRUE(view.CaretVisible());
    EXPECT_LT(view.ViewPos(), 5'000'000'000 - 1000) << "the rows above are whole rows of the long line";
    EXPECT_TRUE(view.VisibleLines().join('|').contains("far away"));
    // Too far from the start to count lines: the row is unknown, not a wrong number.
    EXPECT_EQ(view.CaretRowNumber(), 0);
    view.SetPosPercent(150);
    EXPECT_EQ(view.PosOffset(), size) << "150 % is 100 %";
    view.SetMode(TZMBinHexMode::Hex);
    view.SetPosOffset(5'000'000'000);
    EXPECT_TRUE(view.VisibleLines().join('|').contains("12A05F200: 66 61 72")) << qPrintable(view.VisibleLines().join('|'));
}

TEST(ZMATBinHex, AnEmptyFileHasNoRowAndAShortenedFileIsMappedAnew)
{
    TView empty("");
    EXPECT_EQ(empty.View.CaretRowNumber(), 0);
    EXPECT_EQ(empty.View.CaretColumnNumber(), 0);
    TView v("0123456789\nabcdef\n");
    v.View.SetPosOffset(15);
    ZMTest::WriteFile(v.Path, "012\n");
    v.View.RefreshFile();
    EXPECT_EQ(v.View.FileSize(), 4);
    EXPECT_EQ(v.View.PosOffset(), 4);
    EXPECT_EQ(v.View.VisibleLines(), (QStringList{"012", ""}));
}

void ShortenTo(const QString &path, qint64 size) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0); }

constexpr qint64 MiB = 1024 * 1024;

TEST(ZMATBinHex, RowsOfAFileShortenedUnderTheViewReadAsZerosAndTheNextPaintShowsItsNewEnd)
{
    TView v(QByteArray(MiB, 'a'), TZMBinHexMode::Hex);
    v.View.SetPosOffset(MiB - 1);
    ASSERT_TRUE(v.View.VisibleLines().last().startsWith("000FFFF0: 61 61"));
    ShortenTo(v.Path, 4096);
    const QStringList racing = v.View.VisibleLines(); // read before the view learns the new size
    ASSERT_FALSE(racing.isEmpty());
    EXPECT_TRUE(racing.last().startsWith("000FFFF0: 00 00")) << racing.last().toStdString();
    v.View.grab();
    EXPECT_EQ(v.View.FileSize(), 4096);
    EXPECT_TRUE(v.View.VisibleLines().last().startsWith("00000FF0: 61 61")) << v.View.VisibleLines().last().toStdString();
}

TEST(ZMATBinHex, AFileShortenedWhileTheViewPaintsLeavesTheViewAlive)
{
    // Each round shortens the file at a different moment of a run of paints;
    // most land between the paint's size check and its last read of the map.
    for (int round = 0; round < 40; ++round) {
        TView v(QByteArray(8 * MiB, 'a'), TZMBinHexMode::Hex);
        v.View.resize(1600, 1200);
        v.View.SetPosOffset(8 * MiB - 1);
        std::atomic<bool> shortened{false};
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
            ShortenTo(v.Path, 4096);
            shortened = true;
        });
        while (!shortened)
            v.View.viewport()->grab();
        cutter.join();
        v.View.viewport()->grab();
        ASSERT_EQ(v.View.FileSize(), 4096) << "round " << round;
    }
}

} // namespace

// In-line markup of modified line pairs and the overview bar geometry.
#include "frmDiff/uDiffMarkup.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {
// The expected positions below are computed from the same metrics the code under test receives, so
// no pixel number depends on which fixed font the machine has.
QFontMetrics Metrics()
{
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TEST(DiffMarkup, OnlyTheDifferingCharactersAreHighlighted)
{
    const QFontMetrics fm = Metrics();
    const int start = 7;
    TLeftRightRecArray left, right;

    // The common "ab" is skipped, so both spans begin at 7 plus the width of "ab". Spans are in
    // pixels, not character indexes, and include the start offset.
    MarkUpLinePair(QStringLiteral("abc"), QStringLiteral("abd"), fm, start, left, right);
    const int ab = fm.horizontalAdvance(QStringLiteral("ab"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Left, start + ab);
    EXPECT_EQ(left[0].Right, start + ab + fm.horizontalAdvance(QStringLiteral("c")));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].Left, start + ab);

    // The arrays still hold the spans of the first call. An empty left result therefore also
    // requires MarkUpLinePair to drop what its output arrays held before.
    MarkUpLinePair(QStringLiteral("ab"), QStringLiteral("xaby"), fm, start, left, right);
    EXPECT_TRUE(left.empty());
    ASSERT_EQ(right.size(), 2u);
    const int x = fm.horizontalAdvance(QStringLiteral("x"));
    EXPECT_EQ(right[0].Left, start);
    EXPECT_EQ(right[0].Right, start + x);
    EXPECT_EQ(right[1].Left, start + x + fm.horizontalAdvance(QStringLiteral("ab")));

    // A tab is measured as the views draw it.
    MarkUpLinePair(QStringLiteral("\tab"), QStringLiteral("\tac"), fm, 0, left, right);
    ASSERT_EQ(right.size(), 1u);
    // The tab counts as four blanks, so the span of "c" starts five characters in.
    EXPECT_EQ(right[0].Left, fm.horizontalAdvance(QStringLiteral("    a")));
}

TEST(DiffMarkup, MarkersStartAndEndStretchesAndAMalformedOneEndsTheScan)
{
    QString markup;
    // The last two arguments are the kind of this character and that of the one before it. A
    // marker between two NUL characters is written only when the pair goes from unchanged to
    // changed or back.
    AppendMarkupChar(markup, QChar('a'), ckNone, ckNone);
    AppendMarkupChar(markup, QChar('b'), ckModify, ckNone);
    AppendMarkupChar(markup, QChar('c'), ckAdd, ckModify); // two changes: no marker
    AppendMarkupChar(markup, QChar('d'), ckNone, ckAdd);
    const QString nul(QChar(0));
    EXPECT_EQ(markup, QStringLiteral("a") + nul + "BC:CCFFCC" + nul + "bc" + nul + "BC:------" + nul + "d");

    const QFontMetrics fm = Metrics();
    const int w = fm.horizontalAdvance(QStringLiteral("a"));
    // Markers take no width: the span starts right after "a", although a marker stands between "a"
    // and "b" in the string.
    TLeftRightRecArray spans = ParseMarkup(fm, 0, markup);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Left, w);
    EXPECT_EQ(spans[0].Right, w + fm.horizontalAdvance(QStringLiteral("bc")));

    // A stretch still open at the end spans the rest of the text.
    spans = ParseMarkup(fm, 0, QStringLiteral("a") + nul + "BC:CCFFCC" + nul + "bcd");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Right, w + fm.horizontalAdvance(QStringLiteral("bcd")));

    spans = ParseMarkup(fm, 0, QStringLiteral("a") + nul + "BC:CCFFCC" + nul + "b" + nul + "XX" + nul + "cd");
    ASSERT_EQ(spans.size(), 1u); // the span of "b", then the scan stops
    EXPECT_EQ(spans[0].Right, w + fm.horizontalAdvance(QStringLiteral("b")));
}

TEST(DiffSummary, LinesAndPenFollowTheScreenHeight)
{
    TCompareList rows(10);
    rows[3].Kind = ckAdd;
    rows[7].Kind = ckModify;
    // 1080 pixels over 10 rows give 108 a row, so row 3 lies at 324 and row 7 at 756. Rows left at
    // their default kind produce no line.
    TDiffSummaryLayout layout = DiffSummaryLayout(1080, rows);
    EXPECT_EQ(layout.PenWidth, 108);
    ASSERT_EQ(layout.Lines.size(), 2u);
    EXPECT_EQ(layout.Lines[0].Y, 324);
    EXPECT_EQ(layout.Lines[0].Kind, ckAdd);
    EXPECT_EQ(layout.Lines[1].Y, 756);

    rows.assign(1000, TCompareRec{});
    rows[999].Kind = ckDelete;
    layout = DiffSummaryLayout(1080, rows);
    // A row is now 1.08 pixels high, and the pen is rounded up to 2.
    EXPECT_EQ(layout.PenWidth, 2);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_EQ(layout.Lines[0].Y, 1079); // ceil(1.08 * 999)
}

TEST(DiffSummary, IndicatorCoversTheVisibleRowsAndPressesMapToRows)
{
    // 100 rows over 200 pixels: 2 pixels a row.
    TIndicatorSpan span = DiffIndicatorSpan(200, 100, 10, 29, 2, true);
    EXPECT_EQ(span.Top, 20);
    // Row 29 ends at pixel 60; taking off 2 and the top of 20 leaves 38.
    EXPECT_EQ(span.Height, 58 + 2 - 2 - 20);
    // 300 rows over 200 pixels: the left view rounds up, the right truncates.
    EXPECT_EQ(DiffIndicatorSpan(200, 300, 1, 2, 2, true).Top, 1);
    // Row 1 lies at 200 / 300 = 0.67 pixels, which becomes 1 on the left and 0 on the right.
    EXPECT_EQ(DiffIndicatorSpan(200, 300, 1, 2, 2, false).Top, 0);
    EXPECT_EQ(DiffBarRowAt(200, 100, 50), 25);
    // Pixel 1 maps to row 1.5, which is expected as 2.
    EXPECT_EQ(DiffBarRowAt(200, 300, 1), 2);
    // A bar without height has to give row 0 instead of dividing by zero.
    EXPECT_EQ(DiffBarRowAt(0, 300, 1), 0);
}
} // namespace

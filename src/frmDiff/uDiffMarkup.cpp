/*
 * Turns the character records of a modified line pair into pixel spans, and rows into positions on
 * the overview bar. For the spans, MarkUpLinePair compares the two lines, the records become one
 * marked string per side, and ParseMarkup measures the pieces between markers. The bar functions
 * are plain arithmetic on the ratio of bar height to row count. Nothing is kept between calls.
 */
#include "frmDiff/uDiffMarkup.h"

#include "frmDiff/Diff.h"

#include <cmath>

namespace {
const QString MarkerStart = QStringLiteral("BC:CCFFCC");
const QString MarkerEnd = QStringLiteral("BC:------");
constexpr int MarkerLength = 9; // "BC:" and six characters
constexpr unsigned HighlightLimit = 0x1000000;
} // namespace

QString DiffDisplayText(const QString &text)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString shown = text;
    // Each tab becomes a fixed run of blanks whatever its column, so ParseMarkup can measure
    // pieces separately.
    shown.replace(QLatin1Char('\t'), QString(DiffTabWidth, QLatin1Char(' ')));
    return shown;
}

int GetTextWidthW(const QFontMetrics &metrics, const QString &text)
{
    return metrics.horizontalAdvance(DiffDisplayText(text));
}

void AppendMarkupChar(QString &markup, QChar ch, TChangeKind kind, TChangeKind previousKind)
{
    // Going from one change kind to another, such as ckModify to ckDelete, stays within one
    // highlighted stretch and needs no marker.
    const bool alone = kind == previousKind || (kind != ckNone && previousKind != ckNone);
    if (!alone) {
        markup += QChar(0);
        markup += kind != ckNone ? MarkerStart : MarkerEnd;
        markup += QChar(0);
    }
    markup += ch;
}

void BuildMarkupStrings(const TCompareList &records, QString &left, QString &right)
{
    left.clear();
    right.clear();
    TChangeKind previous = ckNone;
    for (const TCompareRec &rec : records) {
        if (rec.Kind != ckAdd)
            AppendMarkupChar(left, rec.chr1(), rec.Kind, previous);
        if (rec.Kind != ckDelete)
            AppendMarkupChar(right, rec.chr2(), rec.Kind, previous);
        // Updated even for rows a side skips, so after an added row the left string can get an end
        // marker without a start; ParseMarkup then merely leaves highlighting off.
        previous = rec.Kind;
    }
}

TLeftRightRecArray ParseMarkup(const QFontMetrics &metrics, int startX, const QString &markup)
{
    TLeftRightRecArray spans;
    int x = startX;
    bool highlighted = false;
    qsizetype pos = 0;
    auto takePiece = [&](qsizetype end) {
        const int width = GetTextWidthW(metrics, markup.mid(pos, end - pos));
        if (highlighted && width > 0)
            spans.push_back({x, x + width});
        // Unhighlighted pieces advance x too, since later spans are placed after them.
        x += width;
    };
    for (;;) {
        const qsizetype nul = markup.indexOf(QChar(0), pos);
        if (nul < 0)
            break;
        takePiece(nul);
        // A marker: "BC:" and six characters, then a NUL.
        const qsizetype markerEnd = nul + 1 + MarkerLength;
        // The size test must come first, as it guards at(). With the opening NUL at 2, the closing
        // one is expected at 12 and text resumes at 13.
        if (markerEnd >= markup.size() || markup.at(markerEnd) != QChar(0) ||
            markup.mid(nul + 1, 3) != QLatin1String("BC:"))
            return spans;
        bool isNumber = false;
        const unsigned colour = markup.mid(nul + 4, 6).toUInt(&isNumber, 16);
        // CCFFCC parses as hexadecimal and turns highlighting on; the dashes fail to parse and
        // turn it off.
        highlighted = isNumber && colour < HighlightLimit;
        pos = markerEnd + 1;
    }
    takePiece(markup.size());
    return spans;
}

void MarkUpLinePair(const QString &left, const QString &right, const QFontMetrics &metrics, int startX,
                    TLeftRightRecArray &spans1, TLeftRightRecArray &spans2)
{
    TDiff diff;
    diff.Execute(left, right, algNP, false);
    QString markup1, markup2;
    BuildMarkupStrings(diff.CompareList(), markup1, markup2);
    spans1 = ParseMarkup(metrics, startX, markup1);
    spans2 = ParseMarkup(metrics, startX, markup2);
}

TDiffSummaryLayout DiffSummaryLayout(int height, const TCompareList &rows)
{
    TDiffSummaryLayout layout;
    if (rows.empty())
        return layout;
    const float step = float(height) / float(rows.size());
    // With 100 pixels for 400 rows the step is 0.25, so the pen stays at 2 and neighbouring lines
    // overlap.
    layout.PenWidth = std::max(int(std::ceil(step)), 2);
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].Kind != ckNone)
            layout.Lines.push_back({int(std::ceil(step * float(row))), rows[row].Kind});
    return layout;
}

TIndicatorSpan DiffIndicatorSpan(int barHeight, int rowCount, int topRow, int bottomRow, int penWidth, bool roundUp)
{
    TIndicatorSpan span;
    if (rowCount <= 0)
        return span;
    const float step = float(barHeight) / float(rowCount);
    auto f = [roundUp](float v) { return int(roundUp ? std::ceil(v) : std::trunc(v)); };
    span.Top = f(step * float(topRow));
    // With 300 pixels, 100 rows and pen width 3, rows 10 to 19 give top 30, bottom 57 and height
    // 27.
    const float bottom = step * float(bottomRow) + float(std::max(int(std::floor(step)), 2) - penWidth);
    span.Height = f(bottom) - span.Top;
    return span;
}

int DiffBarRowAt(int barHeight, int rowCount, int y)
{
    if (barHeight <= 0)
        return 0;
    const float factor = float(rowCount) / float(barHeight);
    // Not limited to existing rows: y equal to barHeight yields rowCount, one past the last
    // zero-based row.
    return int(std::ceil(float(y) * factor));
}

#pragma once
// The in-line markup of a modified line pair (the differing characters of
// each line as pixel spans) and the geometry of the overview bar of a text
// comparison. Measuring uses the font metrics of the text views.
#include "frmDiff/DiffTypes.h"

#include <QFontMetrics>
#include <QString>

#include <vector>

struct TLeftRightRec
{
    int Left = 0;
    int Right = 0;
};
using TLeftRightRecArray = std::vector<TLeftRightRec>;

// The text as the views draw it: a tab shows as this many blanks.
constexpr int DiffTabWidth = 4;
QString DiffDisplayText(const QString &text);
// Pixel width of a whole string as the views draw it.
int GetTextWidthW(const QFontMetrics &metrics, const QString &text);

// Appends one character of a markup string. A marker (NUL, "BC:" and six
// characters, NUL) goes before it where a stretch of changes starts
// ("BC:CCFFCC") or ends ("BC:------").
void AppendMarkupChar(QString &markup, QChar ch, TChangeKind kind, TChangeKind previousKind);
// The markup strings of the left and the right line from the records of a
// character comparison of the two lines.
void BuildMarkupStrings(const TCompareList &records, QString &left, QString &right);
// The highlighted spans of a markup string drawn from startX on. A malformed
// marker ends the scan.
TLeftRightRecArray ParseMarkup(const QFontMetrics &metrics, int startX, const QString &markup);
// The spans of the differing characters of a modified line pair.
void MarkUpLinePair(const QString &left, const QString &right, const QFontMetrics &metrics, int startX,
                    TLeftRightRecArray &spans1, TLeftRightRecArray &spans2);

// The overview bitmap: one horizontal line per changed row, all of one pen
// width, at y = ceil(height / rows * row).
struct TDiffSummaryLine
{
    int Y = 0;
    TChangeKind Kind = ckNone;
};
struct TDiffSummaryLayout
{
    int PenWidth = 2;
    std::vector<TDiffSummaryLine> Lines;
};
TDiffSummaryLayout DiffSummaryLayout(int height, const TCompareList &rows);

// The viewport indicator over a bar of barHeight pixels for the rows
// topRow .. bottomRow of a view: its top and height relative to the bar.
// roundUp: the left view scrolled (rounded up), else the right (truncated).
struct TIndicatorSpan
{
    int Top = 0;
    int Height = 0;
};
TIndicatorSpan DiffIndicatorSpan(int barHeight, int rowCount, int topRow, int bottomRow, int penWidth, bool roundUp);
// The row a press at height y of the bar stands for.
int DiffBarRowAt(int barHeight, int rowCount, int y);

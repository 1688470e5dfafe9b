/*
 * Shows a mapped file as rows of text, hex pairs or both, working from byte offsets and without a
 * table of line starts. LineStartOf, LineAt and PrevLineStart cut the bytes around an offset into
 * rows, BuildRow turns one row into cells that tie screen columns to file offsets, and painting,
 * hit testing and caret movement read those same cells. The view's state is a few offsets:
 * FViewPos for the top row, FCaret, FAnchor, and the selection that PlaceCaret derives from the
 * last two. Whatever changes how rows are cut has to realign FViewPos and call SyncScrollBars. The
 * key, mouse, wheel, resize and paint handlers call FollowShortenedFile first, because the code
 * after it reads the map directly.
 */
#include "viewer/uZMATBinHex.h"

#include "platform/uMappedFile.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QStyleHints>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace {

// Counting lines to show the caret's row reads the bytes between two places;
// past this distance the row is not counted (shown as unknown) so that a jump
// into a huge file never reads what lies before it.
constexpr qint64 RowCountReach = 16 * 1024 * 1024;
constexpr int TabSize = 8;

bool IsWordCodePoint(char32_t ch) { return ch == U'_' || QChar::isLetterOrNumber(ch); }

QString HexByte(uchar b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// Two decoders exist side by side, one for the byte modes and one for the Unicode modes, and
// Decoder() picks by mode. Switching the mode therefore keeps the chosen code page.
TZMATBinHex::TZMATBinHex(QWidget *parent)
    : QAbstractScrollArea(parent), FTextDecoder(std::make_unique<TZMTextDecoder>(ZMSystemCodePage())),
      FUnicodeDecoder(std::make_unique<TZMTextDecoder>(QByteArrayLiteral("UTF-16LE")))
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    FHexBack = palette().color(QPalette::Base);
    // Steps and pages arrive here before the bar takes its new value, so they can move by whole
    // rows. Dragging falls through to the valueChanged handler below.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TZMATBinHex::OnVerticalAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // FSyncingScroll is set while the view itself moves the bar. Without the test, the view
        // would be placed again from a value that was rounded down by FScrollScale.
        if (!FSyncingScroll)
            SetViewPosRaw(LineStartOf(qint64(value) * FScrollScale));
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        FHorzColumn = value;
        viewport()->update();
    });
}

TZMATBinHex::~TZMATBinHex() = default;

// --- the file ---------------------------------------------------------------

bool TZMATBinHex::Open(const QString &path)
{
    // The new file is opened in a local object first. If that fails, the error text is kept and
    // Close also drops the file shown until then, so a failed Open leaves an empty view.
    auto file = std::make_shared<TZMMappedFile>();
    if (!file->Open(path)) {
        FError = file->ErrorText();
        Close();
        return false;
    }
    FError.clear();
    FFile = std::move(file);
    FToldUnreadable = false;
    // No lines lie before offset 0 in any file, so this pair is a valid starting point for
    // CountLinesBefore whatever was opened.
    FCountedPos = FCountedLines = 0;
    ResetView();
    return true;
}

void TZMATBinHex::Close()
{
    FFile.reset();
    FCountedPos = FCountedLines = 0;
    ResetView();
}

bool TZMATBinHex::IsOpen() const { return FFile && FFile->IsOpen(); }

qint64 TZMATBinHex::FileSize() const { return FFile ? FFile->Size() : 0; }

void TZMATBinHex::RefreshFile()
{
    // Maps the same path anew and keeps the caret, selection and view as far as the new size
    // allows. If the path can't be opened any more, the view closes.
    if (!FFile)
        return;
    // A running search holds the old map; a new map object leaves it valid.
    auto file = std::make_shared<TZMMappedFile>();
    if (!file->Open(FFile->Path())) {
        Close();
        return;
    }
    FFile = std::move(file);
    FToldUnreadable = false;
    FCountedPos = FCountedLines = 0;
    const qint64 size = FileSize();
    FCaret = qMin(FCaret, size);
    FAnchor = qMin(FAnchor, size);
    // The start is cut before the length, because the length is measured from it. If a selection
    // of 30 bytes from offset 30 meets a new size of 40, the start stays 30 and the length becomes
    // 10.
    FSelStart = qMin(FSelStart, size);
    FSelLength = qMin(FSelLength, size - FSelStart);
    // The old top may lie past the end or no longer start a row, since the bytes before it can
    // have changed. It is cut to the size, moved to a row start and held at the last full page.
    FViewPos = qMin(LineStartOf(qMin(FViewPos, size)), MaxViewPos());
    SyncScrollBars();
    viewport()->update();
    emit PositionChanged();
}

// FFile can be null after this call even if it was set before, because RefreshFile closes the view
// when the path no longer opens. Handlers must test FFile after calling it, not before.
void TZMATBinHex::FollowShortenedFile()
{
    // Pages past the new end of a shortened file fault when touched, and the
    // file watch may report the change only after this event: map it anew first.
    if (FFile && (FFile->CurrentSize() < FFile->Size() || FFile->ZeroedPastEnd()))
        RefreshFile();
}

void TZMATBinHex::ResetView()
{
    // The offsets are cleared before SyncScrollBars, which reads FViewPos to place the vertical
    // bar.
    FViewPos = FCaret = FAnchor = FSelStart = FSelLength = 0;
    FHorzColumn = FWishedColumn = 0;
    SyncScrollBars();
    viewport()->update();
    emit PositionChanged();
}

// --- how it is shown --------------------------------------------------------

void TZMATBinHex::SetMode(TZMBinHexMode mode)
{
    // The mode comes first because UnitSize, LineStartOf and MaxViewPos below all depend on it.
    FMode = mode;
    // In the Unicode modes offsets must be even, or each later read would join halves of two
    // units. A caret at 7 goes to 6 there and stays at 7 in a byte mode.
    const auto align = [this](qint64 pos) { return pos - pos % UnitSize(); };
    FCaret = align(FCaret);
    FAnchor = align(FAnchor);
    FSelStart = align(FSelStart);
    FSelLength = align(FSelLength);
    FViewPos = qMin(LineStartOf(FViewPos), MaxViewPos());
    // The cached count was made with the old unit size. Byte modes count LF bytes and Unicode
    // modes count whole LF units, so it can't be carried over.
    FCountedPos = FCountedLines = 0;
    SyncScrollBars();
    EnsureCaretVisible();
    viewport()->update();
    emit PositionChanged();
}

void TZMATBinHex::SetCodePage(const QByteArray &codePage)
{
    auto decoder = std::make_unique<TZMTextDecoder>(codePage);
    // An unknown code page leaves the current decoder in place. The view position needs no change
    // on success, because rows are cut by raw bytes and not by decoded characters.
    if (!decoder->IsValid())
        return;
    FTextDecoder = std::move(decoder);
    viewport()->update();
    emit PositionChanged();
}

QByteArray TZMATBinHex::CodePage() const { return FTextDecoder->CodePage(); }

void TZMATBinHex::SetUnicodeBigEndian(bool bigEndian)
{
    // The flag and the decoder must change together: the decoder yields the characters, while
    // IsBreakAt, LineAt and the hex cells of BuildRow pick the high and low byte by the flag.
    FBigEndian = bigEndian;
    FUnicodeDecoder = std::make_unique<TZMTextDecoder>(bigEndian ? QByteArrayLiteral("UTF-16BE")
                                                                 : QByteArrayLiteral("UTF-16LE"));
    viewport()->update();
}

void TZMATBinHex::SetWordWrap(bool wrap)
{
    FWordWrap = wrap;
    // Wrapping changes the row limit, so the old top may now lie inside a row. It is realigned
    // before the bars are computed from it.
    FViewPos = LineStartOf(FViewPos);
    SyncScrollBars();
    viewport()->update();
}

void TZMATBinHex::SetMaxLineLength(int length)
{
    FMaxLineLength = qMax(16, length);
    SyncScrollBars();
    viewport()->update();
}

void TZMATBinHex::SetTextWidth(int width)
{
    // The lower bound also keeps FixedRowBytes from returning 0 in Binary mode, where 0 would mean
    // rows that end at line breaks.
    FTextWidth = qMax(8, width);
    SyncScrollBars();
    viewport()->update();
}

void TZMATBinHex::SetWidthFit(bool text, bool hex)
{
    // The first flag acts in Binary mode and the second in Hex mode. UHex rows hold 16 bytes
    // whatever the flags say.
    FWidthFit = text;
    FWidthFitHex = hex;
    FViewPos = LineStartOf(FViewPos);
    SyncScrollBars();
    viewport()->update();
}

void TZMATBinHex::SetShowNonPrintable(bool on)
{
    FShowNonPrintable = on;
    viewport()->update();
}

void TZMATBinHex::SetHexColors(const QColor &offsets, const QColor &alternate, const QColor &background)
{
    FHexOffsetColor = offsets;
    FHexAltColor = alternate;
    FHexBack = background;
    viewport()->update();
}

const TZMTextDecoder &TZMATBinHex::Decoder() const { return IsUnicodeMode() ? *FUnicodeDecoder : *FTextDecoder; }

// --- lines ------------------------------------------------------------------

int TZMATBinHex::UnitSize() const { return IsUnicodeMode() ? 2 : 1; }

// The result is 0 in the modes whose rows end at line breaks, and callers use it as a yes or no as
// well as a size. When it isn't 0, rows start at its multiples, so finding a row is arithmetic and
// reads no bytes.
int TZMATBinHex::FixedRowBytes() const
{
    switch (FMode) {
    case TZMBinHexMode::Binary:
        return FWidthFit ? qMax(8, VisibleColumns()) : FTextWidth;
    case TZMBinHexMode::Hex:
        return FWidthFitHex ? HexFitBytes() : 16;
    case TZMBinHexMode::UHex:
        return 16;
    default:
        return 0;
    }
}

int TZMATBinHex::HexFitBytes() const
{
    // Groups of 8 bytes: "OFFSET: " + 3 columns and a character per byte, a
    // blank between groups and two before the characters.
    const int room = VisibleColumns() - OffsetDigits() - 3;
    // With 80 columns and 8 offset digits, room is 69. Going to 16 bytes needs 16 * 4 + 16 / 8 =
    // 66 and fits, while 24 bytes would need 99, so the row gets 16. A view too narrow even for 8
    // bytes still gets 8 and scrolls sideways.
    int bytes = 8;
    while ((bytes + 8) * 4 + (bytes + 8) / 8 <= room)
        bytes += 8;
    return bytes;
}

int TZMATBinHex::RowUnitsLimit() const
{
    // The limit counts units and not columns. A tab is one unit here even where BuildRow gives it
    // up to 8 columns.
    if (FWordWrap)
        return qBound(8, VisibleColumns(), FMaxLineLength);
    return FMaxLineLength;
}

bool TZMATBinHex::IsBreakAt(qint64 pos) const
{
    // The caller must pass an offset inside the open file, because the byte branch reads it
    // without a check.
    const uchar *d = FFile->Data();
    if (UnitSize() == 1)
        return d[pos] == '\n' || d[pos] == '\r';
    // An odd last byte is half a unit and can't be a break, and reading its partner would go past
    // the end of the data.
    if (pos + 1 >= FileSize())
        return false;
    // The high byte must be 0. In little endian the bytes 0A 00 are a line feed, while 00 0A is
    // the character U+0A00 and belongs to the text.
    const uchar hi = FBigEndian ? d[pos] : d[pos + 1], lo = FBigEndian ? d[pos + 1] : d[pos];
    return hi == 0 && (lo == '\n' || lo == '\r');
}

// Cuts one row that begins at start, which should already be a row start. Text runs up to TextEnd
// and the next row begins at Next, so the line break, if the row has one, is what lies between the
// two.
TZMATBinHex::TLine TZMATBinHex::LineAt(qint64 start) const
{
    const qint64 size = FileSize();
    TLine line{start, start, start};
    // This also covers an empty file and no file at all, where the size is 0, so FFile is not
    // touched below in either case.
    if (start >= size)
        return line;
    if (const int fixed = FixedRowBytes()) {
        line.TextEnd = line.Next = qMin(size, start + fixed);
        return line;
    }
    const int unit = UnitSize();
    // The end is trimmed to whole units, then to the row limit. With 101 bytes in a Unicode mode
    // the scan stops at 100 at the latest.
    const qint64 limit = qMin(size - (size - start) % unit, start + qint64(RowUnitsLimit()) * unit);
    qint64 pos = start;
    if (unit == 1) {
        const uchar *d = FFile->Data();
        while (pos < limit && d[pos] != '\n' && d[pos] != '\r')
            ++pos;
    } else {
        while (pos < limit && !IsBreakAt(pos))
            pos += unit;
    }
    line.TextEnd = line.Next = pos;
    // The break is taken into the row only if the text stayed under the limit. With a limit of 16,
    // a line of 16 letters and an LF gives a full row, then an empty row that holds the LF.
    if (pos < size && pos - start < qint64(RowUnitsLimit()) * unit && IsBreakAt(pos)) {
        const bool cr = (unit == 1 ? FFile->Data()[pos] : FFile->Data()[FBigEndian ? pos + 1 : pos]) == '\r';
        line.Next = pos + unit;
        // CR LF counts as one break, so Next goes past both. LF CR, or two equal breaks in a row,
        // stay separate and give an empty row between them.
        if (cr && line.Next < size && IsBreakAt(line.Next)
            && (unit == 1 ? FFile->Data()[line.Next] : FFile->Data()[FBigEndian ? line.Next + 1 : line.Next]) == '\n')
            line.Next += unit;
    }
    return line;
}

// Finds the row that holds pos by searching back for a break and then walking forward with LineAt.
// The offset is clamped to the file and rounded down to a whole unit, so any value can be passed
// in.
qint64 TZMATBinHex::LineStartOf(qint64 pos) const
{
    const qint64 size = FileSize();
    pos = std::clamp<qint64>(pos, 0, size);
    const int unit = UnitSize();
    pos -= pos % unit;
    // When pos is the file's end and the size is a multiple of the row, the result is the size
    // itself, an empty row. MaxViewPos and the End key step back from it.
    if (const int fixed = FixedRowBytes())
        return pos - pos % fixed;
    // Back to the byte after a line break, but no further than one row's reach:
    // a file of one huge line is cut into rows from wherever the search stopped.
    const qint64 reach = qint64(RowUnitsLimit()) * unit;
    // With a limit of 16 and 40 letters without a break, pos 20 searches back to 4. The row from 4
    // ends at 20 and so doesn't hold pos, and the next turn of the loop below returns 20.
    qint64 start = pos;
    while (start > 0 && pos - start < reach && !IsBreakAt(start - unit))
        start -= unit;
    // A trailing part of a unit (an odd last byte in Unicode) starts no row of
    // its own: the row that ends with the last whole unit holds the end.
    const qint64 wholeEnd = size - size % unit;
    for (int guard = 0; guard < 4; ++guard) {
        const TLine line = LineAt(start);
        // The row is found when it ends after pos or reaches the last whole unit, so the end of a
        // file without a final break belongs to its last row. A row that doesn't advance also ends
        // the walk.
        if (line.Next > pos || line.Next >= wholeEnd || line.Next == start)
            return start;
        start = line.Next;
    }
    return start;
}

qint64 TZMATBinHex::PrevLineStart(qint64 lineStart) const
{
    // A result of -1 means that there is no row above, and the upward walks in MaxViewPos,
    // ScrollLines, MoveVertically and EnsureCaretVisible end on it.
    if (lineStart <= 0)
        return -1;
    const int unit = UnitSize();
    if (FixedRowBytes())
        return LineStartOf(lineStart - unit);
    if (!IsBreakAt(lineStart - unit)) {
        // Inside a line longer than a row: the row that ends where this one starts.
        const qint64 candidate = LineStartOf(lineStart - unit);
        // Rows of a long line depend on where the search back stopped, so the candidate may not
        // join up with this row. With a limit of 16 and unbroken text, 20 gives the candidate 19,
        // whose row ends at 35, so the result is 20 - 16 = 4, a row that ends exactly at 20.
        if (LineAt(candidate).Next == lineStart)
            return candidate;
        return qMax<qint64>(0, lineStart - qint64(RowUnitsLimit()) * unit);
    }
    // Step back over the break (CR, LF or CR LF) to the end of the previous text.
    qint64 end = lineStart - unit;
    // The second unit is skipped only if one row really ends with both. In "ab", CR, LF, "cd" the
    // row from 0 ends at 4, so end becomes 2 and the result is 0. In "a", LF, LF, "b" the row from
    // 0 ends at 2 and not 3, so the empty row at 2 is found.
    if (end >= unit && IsBreakAt(end - unit) && LineAt(LineStartOf(end - unit)).Next == lineStart)
        end -= unit;
    return LineStartOf(end);
}

// Row walks ask this before they follow Next. At the end of the file LineAt returns Next equal to
// the start, so a walk that went on would build the last row again.
bool TZMATBinHex::HasLineAfter(const TLine &line) const
{
    // An empty last line exists after a final line break.
    const qint64 size = FileSize();
    return line.Next < size || (line.Next == size && line.Next > line.TextEnd && !FixedRowBytes());
}

// The largest top position that still fills the view: from the last row it goes up VisibleRows() -
// 1 rows. Only bytes near the end are read, however long the file is. A file shorter than the view
// gives 0.
qint64 TZMATBinHex::MaxViewPos() const
{
    const qint64 size = FileSize();
    if (size == 0)
        return 0;
    qint64 last = LineStartOf(size);
    // In a file of 32 bytes with rows of 16, LineStartOf(32) returns 32, which holds nothing, so
    // the last real row is the one at 16.
    if (FixedRowBytes() && last == size)
        last = PrevLineStart(last);
    for (int row = 1; row < VisibleRows(); ++row) {
        const qint64 prev = PrevLineStart(last);
        if (prev < 0)
            break;
        last = prev;
    }
    return qMax<qint64>(0, last);
}

int TZMATBinHex::OffsetDigits() const
{
    int digits = 8;
    // Eight digits cover sizes below 4 GiB, and from 4 GiB on the column has ten. The test against
    // 16 comes first, so the shift stays below the 64 bits of the type.
    while (digits < 16 && (FileSize() >> (digits * 4)) > 0)
        digits += 2;
    return digits;
}

// Control characters become a dot, so a tab or line feed inside a cell can't upset the layout. A
// character above U+FFFF comes back as two UTF-16 units though it is one cell.
QString TZMATBinHex::CellText(char32_t ch) const
{
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0))
        return QStringLiteral(".");
    return QString::fromUcs4(&ch, 1);
}

// Each cell carries its column, counted without the sideways scroll, and the file bytes it stands
// for. In the hex modes each unit has two cells, first the hex cells of the whole row and then the
// character cells, and OffsetAtColumn relies on that order.
TZMATBinHex::TRow TZMATBinHex::BuildRow(qint64 lineStart) const
{
    TRow row;
    row.Line = LineAt(lineStart);
    // Without a file LineAt yields an empty row, so the null pointer is not read.
    const uchar *d = FFile ? FFile->Data() : nullptr;
    const qint64 start = row.Line.Start, end = row.Line.TextEnd;
    const TZMTextDecoder &decoder = Decoder();
    if (FMode == TZMBinHexMode::Hex || FMode == TZMBinHexMode::UHex) {
        const bool unicode = FMode == TZMBinHexMode::UHex;
        const int digits = OffsetDigits();
        row.Prefix = QStringLiteral("%1: ").arg(start, digits, 16, QLatin1Char('0')).toUpper();
        const int hexStart = digits + 2;
        const int rowBytes = FixedRowBytes();
        // The column comes from the full row size and not from the bytes present, so the
        // characters of a short last row line up with those above. With 8 digits and 16 bytes it
        // is 10 + 48 + 2 - 1 + 2 = 61, while the last pair ends in column 57.
        const int textStart = hexStart + (unicode ? 8 * 5 : rowBytes * 3 + rowBytes / 8 - 1) + 2;
        int index = 0;
        for (qint64 pos = start; pos < end; pos += UnitSize(), ++index) {
            TCell hex;
            hex.Hex = true;
            hex.Offset = pos;
            hex.Bytes = UnitSize();
            if (unicode) {
                hex.Column = hexStart + index * 5;
                hex.Width = 4;
                // The unit is shown as a number, high byte first, whatever the byte order: 41 00
                // in little endian reads 0041. A single byte left at the end of the file is shown
                // as two digits.
                hex.Text = pos + 1 < end ? (FBigEndian ? HexByte(d[pos]) + HexByte(d[pos + 1])
                                                       : HexByte(d[pos + 1]) + HexByte(d[pos]))
                                         : HexByte(d[pos]);
            } else {
                // The added index / 8 is the blank between groups: byte 7 starts at hexStart + 21
                // and byte 8 at hexStart + 25.
                hex.Column = hexStart + index * 3 + index / 8;
                hex.Width = 2;
                hex.Text = HexByte(d[pos]);
            }
            row.Cells.append(hex);
        }
        // This is the caret's column after the last unit. After 8 bytes it is hexStart + 24,
        // because the blank before the next group counts only once a byte follows it.
        row.EndColumn = hexStart + (unicode ? index * 5 : index * 3 + (index > 0 ? (index - 1) / 8 : 0));
        index = 0;
        for (qint64 pos = start; pos < end; pos += UnitSize(), ++index) {
            char32_t ch = 0;
            // In Hex mode each byte has its own character cell. A byte from 0x80 up in a
            // multi-byte code page can't be decoded alone, so it shows as a dot.
            if (unicode)
                decoder.Next(d + pos, end - pos, ch);
            else
                ch = decoder.IsSingleByte() || d[pos] < 0x80 ? (decoder.Next(d + pos, 1, ch), ch) : U'.';
            TCell text;
            text.Column = textStart + index;
            text.Offset = pos;
            text.Bytes = UnitSize();
            text.Text = CellText(ch);
            row.Cells.append(text);
        }
        return row;
    }
    int column = 0;
    // The step is the number of bytes the decoder used, so it must be at least 1 for the loop to
    // end. Passing end - pos keeps a character from being read across the end of the row.
    for (qint64 pos = start; pos < end;) {
        char32_t ch = 0;
        int used = 1;
        if (FMode == TZMBinHexMode::Binary)
            ch = decoder.IsSingleByte() || d[pos] < 0x80 ? (decoder.Next(d + pos, 1, ch), ch) : U'.';
        else
            used = decoder.Next(d + pos, end - pos, ch);
        TCell cell;
        cell.Column = column;
        cell.Offset = pos;
        cell.Bytes = used;
        // In Binary mode a tab stays one column wide like any other byte, which keeps a byte's
        // column equal to its place in the row.
        if (ch == U'\t' && FMode != TZMBinHexMode::Binary) {
            // The tab fills up to the next multiple of 8: at column 5 it is 3 wide, at column 8 it
            // is 8 wide.
            cell.Width = TabSize - column % TabSize;
            cell.Text = QString(cell.Width, QLatin1Char(' '));
            if (FShowNonPrintable)
                cell.Text[0] = QChar(0x2192); // →
        } else if (FShowNonPrintable && ch == U' ') {
            cell.Text = QString(QChar(0x00B7)); // ·
        } else if (FShowNonPrintable && (ch < 0x20 || ch == 0x7F)) {
            cell.Text = QString(QChar(ch == 0x7F ? 0x2421 : 0x2400 + int(ch))); // the control's picture
        } else {
            cell.Text = CellText(ch);
        }
        column += cell.Width;
        row.Cells.append(cell);
        pos += used;
    }
    row.EndColumn = column;
    return row;
}

// --- caret, positions and selection -----------------------------------------

int TZMATBinHex::CaretColumnIn(const TRow &row) const
{
    // An offset inside a multi-byte character gives that character's column. In the hex modes only
    // the hex cells count, so the caret stands there and not among the characters. An offset held
    // by no cell gives the end of the row.
    for (const TCell &cell : row.Cells)
        if (cell.Offset <= FCaret && FCaret < cell.Offset + cell.Bytes
            && (cell.Hex || (FMode != TZMBinHexMode::Hex && FMode != TZMBinHexMode::UHex)))
            return cell.Column;
    return row.EndColumn;
}

// The inverse of CaretColumnIn, for mouse positions and the wished column. Columns over the hex
// pairs and over the characters both lead to the same offsets.
qint64 TZMATBinHex::OffsetAtColumn(const TRow &row, int column) const
{
    const bool hexMode = FMode == TZMBinHexMode::Hex || FMode == TZMBinHexMode::UHex;
    qint64 best = row.Line.TextEnd;
    for (const TCell &cell : row.Cells) {
        // A column between the last pair and the characters belongs to the end of the row, so the
        // search stops before the first character could claim it.
        if (hexMode && !cell.Hex && column < cell.Column)
            break;
        // A gap counts for the cell after it. With pairs at columns 10 and 13, column 12 gives the
        // second byte. Left of the first cell, over the offset prefix, the first byte is meant.
        if (column < cell.Column + cell.Width)
            return column >= cell.Column || &cell == &row.Cells.first() ? cell.Offset : best;
        best = cell.Offset + cell.Bytes;
    }
    // The caret of a hex row past its last pair stays on the last byte unless the row ends the file.
    if (hexMode && !row.Cells.isEmpty() && row.Line.TextEnd < FileSize())
        return row.Line.TextEnd - UnitSize();
    return row.Line.TextEnd;
}

qint64 TZMATBinHex::OffsetAtPoint(const QPoint &point) const
{
    if (!FFile)
        return 0;
    // Rows have no fixed offsets in text, so the row is reached by walking down from the top one.
    // A point below the last row stays on that row.
    const int rowIndex = qMax(0, point.y() / LineHeight());
    qint64 line = FViewPos;
    for (int i = 0; i < rowIndex; ++i) {
        const TLine l = LineAt(line);
        if (!HasLineAfter(l))
            break;
        line = l.Next;
    }
    // Half a character is added so that the nearer edge wins: with characters 8 pixels wide, x = 3
    // gives column 0 and x = 4 gives column 1.
    const int column = qMax(0, (point.x() + CharWidth() / 2) / CharWidth() + FHorzColumn);
    return OffsetAtColumn(BuildRow(line), column);
}

// Returns -1 both when the caret is above the view and when it is below. EnsureCaretVisible has to
// compare offsets to tell the two apart.
int TZMATBinHex::CaretScreenRow() const
{
    const qint64 caretLine = LineStartOf(FCaret);
    qint64 line = FViewPos;
    for (int row = 0; row < VisibleRows(); ++row) {
        if (line == caretLine)
            return row;
        const TLine l = LineAt(line);
        if (!HasLineAfter(l))
            break;
        line = l.Next;
    }
    return -1;
}

// Caret moves by key, mouse and search position all end here, so the offset is clamped and aligned
// in one place. FWishedColumn is left alone: callers that move sideways set it afterwards, and
// MoveVertically keeps it.
void TZMATBinHex::PlaceCaret(qint64 pos, bool extendSelection)
{
    pos = std::clamp<qint64>(pos, 0, FileSize());
    pos -= pos % UnitSize();
    FCaret = pos;
    if (!extendSelection)
        FAnchor = pos;
    // The old range is kept to report a selection change only when there is one. Since an empty
    // selection sits at the caret, moving the caret without selecting also counts as a change.
    const qint64 oldStart = FSelStart, oldLength = FSelLength;
    FSelStart = qMin(FAnchor, FCaret);
    FSelLength = qAbs(FCaret - FAnchor);
    EnsureCaretVisible();
    viewport()->update();
    emit PositionChanged();
    if (oldStart != FSelStart || oldLength != FSelLength)
        emit SelectionChanged();
}

void TZMATBinHex::EnsureCaretVisible()
{
    if (!FFile)
        return;
    const qint64 caretLine = LineStartOf(FCaret);
    // A row above the view becomes the first on screen. This is tested before CaretScreenRow,
    // whose -1 then can only mean a row below.
    if (caretLine < FViewPos) {
        SetViewPosRaw(caretLine);
    } else if (CaretScreenRow() < 0) {
        // Below the view: the caret's row becomes the last one on screen.
        qint64 top = caretLine;
        for (int row = 1; row < VisibleRows(); ++row) {
            const qint64 prev = PrevLineStart(top);
            if (prev < 0)
                break;
            top = prev;
        }
        SetViewPosRaw(top);
    }
    const int column = CaretColumnIn(BuildRow(caretLine));
    // The bar's valueChanged handler updates FHorzColumn, and 4 columns of margin keep the next
    // few steps from scrolling again. In a view of 80 columns at scroll 0, a caret at column 85
    // sets the bar to 85 - 79 + 4 = 10.
    const int visible = qMax(1, VisibleColumns() - 1);
    if (column < FHorzColumn)
        horizontalScrollBar()->setValue(qMax(0, column - 4));
    else if (column >= FHorzColumn + visible)
        horizontalScrollBar()->setValue(column - visible + 4);
}

// Sets the top without aligning it, so pos must already be a row start. It is held to MaxViewPos,
// which keeps a full page on screen at the end of the file.
void TZMATBinHex::SetViewPosRaw(qint64 pos)
{
    FViewPos = std::clamp<qint64>(pos, 0, MaxViewPos());
    // The bar's value is coarser than the view. With a scale of 3, position 100 becomes 33, which
    // would lead back to 99 if the handler acted on it.
    FSyncingScroll = true;
    verticalScrollBar()->setValue(int(FViewPos / FScrollScale));
    FSyncingScroll = false;
    viewport()->update();
}

void TZMATBinHex::ScrollLines(int lines)
{
    qint64 pos = FViewPos;
    // Positive counts go down and stop at the last full page, negative ones go up and stop at the
    // first row.
    for (; lines > 0 && pos < MaxViewPos(); --lines) {
        const TLine line = LineAt(pos);
        if (!HasLineAfter(line))
            break;
        pos = line.Next;
    }
    for (; lines < 0; ++lines) {
        const qint64 prev = PrevLineStart(pos);
        if (prev < 0)
            break;
        pos = prev;
    }
    SetViewPosRaw(pos);
}

void TZMATBinHex::SyncScrollBars()
{
    const qint64 size = FileSize();
    // A scroll bar holds an int, so offsets are divided. Below 1 GiB the scale is 1, and at 5 GiB
    // it is 6, which keeps the range under 2^30.
    FScrollScale = 1 + size / (qint64(1) << 30);
    // The flag goes up before setRange, because a shrinking range can change the value and fire
    // valueChanged on its own.
    FSyncingScroll = true;
    QScrollBar *v = verticalScrollBar();
    const qint64 maxView = MaxViewPos();
    v->setRange(0, int(maxView / FScrollScale));
    // Rows differ in length, so a page is estimated at 80 bytes a row. OnVerticalAction still
    // moves by real rows, so the estimate mainly sets the size of the slider.
    v->setPageStep(qMax(1, int(qMin<qint64>(size, qint64(VisibleRows()) * 80) / FScrollScale)));
    v->setSingleStep(1);
    v->setValue(int(FViewPos / FScrollScale));
    FSyncingScroll = false;
    QScrollBar *h = horizontalScrollBar();
    int widest = FMaxLineLength;
    // For Hex with 8 digits and 16 bytes this gives 8 + 2 + 64 + 2 + 1 = 77 columns, just where
    // the last character ends, so a view of 80 columns has nothing to scroll sideways.
    if (FixedRowBytes())
        widest = FMode == TZMBinHexMode::Binary ? FixedRowBytes()
                                                 : OffsetDigits() + 2 + FixedRowBytes() * 4 + FixedRowBytes() / 8 + 1;
    if (FWordWrap && !FixedRowBytes())
        widest = 0;
    h->setRange(0, qMax(0, widest - VisibleColumns() + 1));
    h->setPageStep(qMax(1, VisibleColumns()));
}

void TZMATBinHex::OnVerticalAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ScrollLines(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        ScrollLines(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ScrollLines(VisibleRows() - 1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        ScrollLines(-(VisibleRows() - 1));
        break;
    default:
        return; // dragging: the value itself places the view
    }
    // Qt sets the bar's value from the slider position once this signal has been handled. The
    // position must match FViewPos here, or the valueChanged handler would place the view a second
    // time.
    verticalScrollBar()->setSliderPosition(int(FViewPos / FScrollScale));
}

void TZMATBinHex::SetPosOffset(qint64 offset)
{
    PlaceCaret(offset, false);
    // The column reached becomes the one that later Up and Down moves aim for.
    FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
}

void TZMATBinHex::SetPosPercent(qint64 percent)
{
    const qint64 size = FileSize();
    // Values outside 0 to 100 are clamped. For 250 bytes at 50 percent the sum below is 2 * 50 +
    // 50 * 50 / 100 = 125.
    const qint64 p = std::clamp<qint64>(percent, 0, 100);
    // size * p / 100 without overflow for any 64-bit size.
    SetPosOffset(p >= 100 ? size : size / 100 * p + size % 100 * p / 100);
}

qint64 TZMATBinHex::PosPercent() const
{
    const qint64 size = FileSize();
    return size ? FCaret / qMax<qint64>(1, size / 100) : 0;
}

bool TZMATBinHex::SetPosLine(qint64 line)
{
    if (!FFile || line < 1)
        return false;
    if (const int fixed = FixedRowBytes()) {
        if ((line - 1) > FileSize() / fixed)
            return false;
        SetPosOffset((line - 1) * fixed);
        return true;
    }
    // Walk the file's line breaks: going to a line number reads what lies before it.
    qint64 pos = 0;
    const qint64 size = FileSize();
    for (qint64 n = 1; n < line; ++n) {
        qint64 end = pos;
        if (UnitSize() == 1) {
            // In the byte modes a numbered line ends at LF alone, the same rule CountLinesBefore
            // follows, so rows cut from one long line share a number. If the file has too few
            // lines, the caret stays where it was.
            const void *hit = std::memchr(FFile->Data() + pos, '\n', size_t(size - pos));
            if (!hit)
                return false;
            end = static_cast<const uchar *>(hit) - FFile->Data();
        } else {
            while (end < size && !IsBreakAt(end))
                end += 2;
            if (end >= size)
                return false;
        }
        pos = end + UnitSize();
    }
    SetPosOffset(pos);
    return true;
}

qint64 TZMATBinHex::CountLinesBefore(qint64 pos) const
{
    // From the nearest counted place, forwards or backwards.
    const uchar *d = FFile->Data();
    qint64 from = FCountedPos, lines = FCountedLines;
    // The start of the file is a counted place too, and it is nearer when pos lies in the first
    // half of the counted stretch. With a count at 100 MiB and pos at 10 MiB, counting from 0 is
    // within reach and counting back is not.
    if (pos < from / 2)
        from = 0, lines = 0;
    // A refused count leaves the cache as it was, so returning near the old place gives a number
    // again.
    if (qAbs(pos - from) > RowCountReach)
        return -1;
    auto countRange = [&](qint64 a, qint64 b) {
        qint64 n = 0;
        if (UnitSize() == 1) {
            for (const uchar *p = d + a, *e = d + b; (p = static_cast<const uchar *>(std::memchr(p, '\n', size_t(e - p))));
                 ++p)
                ++n;
        } else {
            for (qint64 q = a; q + 1 < b; q += 2)
                n += IsBreakAt(q) && (FBigEndian ? d[q + 1] : d[q]) == '\n';
        }
        return n;
    };
    // Going back, the breaks between the two places are subtracted, so a move of one row in either
    // direction reads only that row.
    lines = pos >= from ? lines + countRange(from, pos) : lines - countRange(pos, from);
    FCountedPos = pos;
    FCountedLines = lines;
    return lines;
}

qint64 TZMATBinHex::CaretRowNumber() const
{
    // Row numbers start at 1, and 0 stands for no number: no file, an empty one, or a place too
    // far from the last one counted.
    if (!FFile || FileSize() == 0)
        return 0;
    if (const int fixed = FixedRowBytes())
        return FCaret / fixed + 1;
    const qint64 before = CountLinesBefore(LineStartOf(FCaret) - (FCaret % UnitSize()));
    return before < 0 ? 0 : before + 1;
}

qint64 TZMATBinHex::CaretColumnNumber() const
{
    if (!FFile || FileSize() == 0)
        return 0;
    const TRow row = BuildRow(LineStartOf(FCaret));
    // Cells are counted, not bytes or screen columns, so a tab or a multi-byte character adds one.
    // In the hex modes only the pairs count, or each byte would be counted twice.
    qint64 column = 1;
    for (const TCell &cell : row.Cells)
        if ((cell.Hex || (FMode != TZMBinHexMode::Hex && FMode != TZMBinHexMode::UHex)) && cell.Offset < FCaret)
            ++column;
    return column;
}

void TZMATBinHex::SetSelection(qint64 start, qint64 length)
{
    const qint64 size = FileSize();
    start = std::clamp<qint64>(start, 0, size);
    // The length is compared with what is left after start, since start + length could overflow
    // for a huge length.
    length = std::clamp<qint64>(length, 0, size - start);
    // The anchor is set first because PlaceCaret builds the selection from anchor and caret. The
    // caret ends up behind the last selected byte.
    FAnchor = start;
    PlaceCaret(start + length, true);
    // Scrolling up to the caret shows its row at the top, which hides the
    // start of a selection that began on a row above (a match found behind
    // the caret that crosses a row end): the view goes up to that start as
    // long as the caret stays on screen.
    const qint64 startLine = LineStartOf(FSelStart);
    if (FSelLength > 0 && startLine < FViewPos) {
        const qint64 caretView = FViewPos;
        SetViewPosRaw(startLine);
        if (CaretScreenRow() < 0)
            SetViewPosRaw(caretView);
    }
}

void TZMATBinHex::SelectAll()
{
    if (focusPolicy() != Qt::NoFocus && isVisible())
        setFocus();
    // In the Unicode modes an odd last byte is left out, so the selection holds whole units.
    SetSelection(0, FileSize() - FileSize() % UnitSize());
}

void TZMATBinHex::SelectLine()
{
    if (!FFile)
        return;
    if (focusPolicy() != Qt::NoFocus && isVisible())
        setFocus();
    // The selection ends at TextEnd, so the line break itself is not part of it.
    const TLine line = LineAt(LineStartOf(FCaret));
    SetSelection(line.Start, line.TextEnd - line.Start);
}

bool TZMATBinHex::ReadSelectedBytes(QByteArray &bytes) const
{
    // True with no bytes means that nothing is selected, and false means that the read came up
    // short. The buffer is emptied then, so a caller can't take a partial read for the selection.
    // SelectedBytes drops this distinction.
    bytes.clear();
    if (!FFile || FSelLength <= 0)
        return true;
    bytes.resize(qsizetype(FSelLength));
    if (FFile->ReadAt(FSelStart, FSelLength, bytes.data()) == FSelLength)
        return true;
    bytes.clear();
    return false;
}

QByteArray TZMATBinHex::SelectedBytes() const
{
    QByteArray bytes;
    ReadSelectedBytes(bytes);
    return bytes;
}

QString TZMATBinHex::SelectedText() const { return Decoder().Decode(SelectedBytes()); }

QString TZMATBinHex::HexValuesOfSelection() const { return HexValues(SelectedBytes()); }

QString TZMATBinHex::HexValues(const QByteArray &bytes)
{
    QStringList values;
    values.reserve(bytes.size());
    for (const char b : bytes)
        values << HexByte(uchar(b));
    return values.join(QLatin1Char(' '));
}

QString TZMATBinHex::HexViewOfSelection() const
{
    return FormatHexView(SelectedBytes(), FSelStart, FMode == TZMBinHexMode::UHex, Decoder());
}

QString TZMATBinHex::FormatHexView(const QByteArray &bytes, qint64 start, bool unicode, const TZMTextDecoder &decoder)
{
    // The offset column is as wide as the selection's end needs, in steps of two digits.
    int digits = 2;
    const qint64 end = start + bytes.size();
    // An end of 255 still fits two digits. For 32 bytes from 0x1F0 the end is 0x210, which is more
    // than 255, so the column gets four.
    while (digits < 16 && (qint64(1) << (digits * 4)) - 1 < end)
        digits += 2;
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const int unitsPerLine = unicode ? 8 : 16;
    const int unit = unicode ? 2 : 1;
    QString out;
    qint64 offset = start;
    // A line stands for 16 bytes in both layouts, as 16 single bytes or as 8 units of two, so the
    // offset always grows by 16.
    for (qsizetype at = 0; at < bytes.size(); at += unitsPerLine * unit, offset += 16) {
        const qsizetype count = qMin<qsizetype>(unitsPerLine, (bytes.size() - at) / unit);
        QString hex, chars;
        for (qsizetype i = 0; i < count; ++i) {
            const uchar *u = d + at + i * unit;
            char32_t ch = 0;
            decoder.Next(u, unit, ch);
            const bool printable = ch >= 0x20 && ch != 0x7F && ch != 0xFFFD;
            if (unicode) {
                hex += QStringLiteral("%1 ").arg(int(ch & 0xFFFF), 4, 16, QLatin1Char('0')).toUpper();
                // U+202D is the left-to-right override. It keeps right-to-left letters in the
                // order of the file, under their hex values.
                chars += QChar(0x202D);
            } else {
                hex += HexByte(*u) + QLatin1Char(' ');
            }
            chars += printable ? QString::fromUcs4(&ch, 1) : QStringLiteral(".");
        }
        // Blanks replace the missing units of a short last line, so its second bar stays in line.
        // With 10 bytes in the byte layout that is 6 * 3 = 18 blanks.
        hex += QString((unitsPerLine - count) * (unicode ? 5 : 3), QLatin1Char(' '));
        out += QStringLiteral("%1: | ").arg(offset, digits, 16, QLatin1Char('0')).toUpper() + hex
               + QStringLiteral("| ") + chars + QStringLiteral("\r\n");
    }
    return out;
}

// --- what is on screen ------------------------------------------------------

int TZMATBinHex::CharWidth() const { return qMax(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }

// This and the other measures here are at least 1, because callers divide by them and a view
// without a size would otherwise give 0.
int TZMATBinHex::LineHeight() const { return qMax(1, fontMetrics().height()); }

int TZMATBinHex::VisibleColumns() const { return qMax(1, viewport()->width() / CharWidth()); }

// Only whole rows count. paintEvent builds one more for the row cut off at the bottom edge.
int TZMATBinHex::VisibleRows() const { return qMax(1, viewport()->height() / LineHeight()); }

QStringList TZMATBinHex::VisibleLines() const
{
    QStringList lines;
    if (!FFile)
        return lines;
    qint64 pos = FViewPos;
    for (int row = 0; row < VisibleRows(); ++row) {
        const TRow r = BuildRow(pos);
        QString text = r.Prefix;
        for (const TCell &cell : r.Cells) {
            // Gaps between cells, such as those between hex pairs, are not cells of their own and
            // are filled with blanks here. The sideways scroll is ignored, so each row is given
            // from column 0.
            if (text.size() < cell.Column)
                text += QString(cell.Column - text.size(), QLatin1Char(' '));
            text += cell.Text;
        }
        lines << text;
        if (!HasLineAfter(r.Line))
            break;
        pos = r.Line.Next;
    }
    return lines;
}

QPoint TZMATBinHex::CaretPoint() const
{
    // A caret row off the screen gives -1, -1. If only the column is scrolled out to the left, x
    // is negative while y is not, so a caller that asks about the row must test y.
    const int row = CaretScreenRow();
    if (row < 0 || !FFile)
        return {-1, -1};
    const int column = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
    return {(column - FHorzColumn) * CharWidth(), row * LineHeight()};
}

bool TZMATBinHex::CaretVisible() const
{
    const QPoint p = CaretPoint();
    return p.y() >= 0 && p.x() >= 0 && p.x() < viewport()->width();
}

const TZMATBinHex::TGridGlyphs &TZMATBinHex::GridGlyphs() const
{
    // The glyph table is built once and kept until the widget's font differs from the one it was
    // made for. paintEvent holds a reference to it while it draws.
    if (!FGridGlyphs || FGridGlyphs->Font != font()) {
        TGridGlyphs grid;
        grid.Font = font();
        // Only a font with one advance for every character keeps its glyphs
        // in the cells; any other goes through the painter's own layout.
        if (QFontInfo(grid.Font).fixedPitch())
            grid.Raw = QRawFont::fromFont(grid.Font, QFontDatabase::Latin);
        if (grid.Raw.isValid()) {
            QString ascii;
            for (char16_t ch = 0x20; ch < 0x7F; ++ch)
                ascii += QChar(ch);
            const QList<quint32> glyphs = grid.Raw.glyphIndexesForString(ascii);
            // Slot i belongs to the character 0x20 + i. A glyph index of 0 means that the font
            // lacks the character, and onGrid in paintEvent turns such cells down.
            for (qsizetype i = 0; i < glyphs.size() && i < qsizetype(grid.Glyphs.size()); ++i)
                grid.Glyphs[size_t(i)] = glyphs[i];
        }
        FGridGlyphs = std::move(grid);
    }
    return *FGridGlyphs;
}

namespace {

// One colour's glyphs of a row, on the cell grid: a screen of text is a few
// dozen draws instead of one shaped draw for each character.
class TGridRun
{
public:
    // Painter and font are held by reference, so a run must not outlive either. Glyphs gather in
    // Add and reach the painter only in Flush, so whatever is painted directly in between needs a
    // Flush first to keep the order.
    TGridRun(QPainter &painter, const QRawFont &font) : FPainter(painter), FFont(font) {}

    void Add(quint32 glyph, qreal x, const QColor &color)
    {
        // A glyph run is drawn with one pen, so a new colour closes the run before it.
        if (color != FColor)
            Flush();
        FColor = color;
        FGlyphs << glyph;
        FPositions << QPointF(x, 0);
    }

    void Flush()
    {
        if (FGlyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(FFont);
        run.setGlyphIndexes(FGlyphs);
        run.setPositions(FPositions);
        FPainter.setPen(FColor);
        FPainter.drawGlyphRun(FBaseline, run);
        FGlyphs.clear();
        FPositions.clear();
    }

    void StartRow(qreal baseline)
    {
        // Waiting glyphs belong to the old baseline and must be drawn before it moves.
        Flush();
        FBaseline = QPointF(0, baseline);
    }

private:
    QPainter &FPainter;
    const QRawFont &FFont;
    QColor FColor;
    QPointF FBaseline;
    QList<quint32> FGlyphs;
    QList<QPointF> FPositions;
};

} // namespace

void TZMATBinHex::paintEvent(QPaintEvent *)
{
    // The map may be replaced here, so this comes before anything that reads bytes or keeps
    // offsets.
    FollowShortenedFile();
    QPainter painter(viewport());
    const bool hexMode = FMode == TZMBinHexMode::Hex || FMode == TZMBinHexMode::UHex;
    painter.fillRect(viewport()->rect(), hexMode && FHexBack.isValid() ? FHexBack : palette().color(QPalette::Base));
    if (!FFile)
        return;
    painter.setFont(font());
    const int cw = CharWidth(), lh = LineHeight(), ascent = fontMetrics().ascent();
    const QColor text = palette().color(QPalette::Text);
    const QColor selBack = palette().color(QPalette::Highlight), selText = palette().color(QPalette::HighlightedText);
    const qint64 selEnd = FSelStart + FSelLength;
    const TGridGlyphs &grid = GridGlyphs();
    TGridRun run(painter, grid.Raw);
    // Plain ASCII whose glyphs the font has goes on the grid; anything else
    // (wide, combining, missing) is drawn cell by cell.
    auto onGrid = [&](const TCell &cell) {
        // A cell whose text has more or fewer UTF-16 units than columns, such as a character above
        // U+FFFF, can't be placed one glyph per column.
        if (!grid.Raw.isValid() || cell.Text.size() != cell.Width)
            return false;
        for (const QChar ch : cell.Text)
            if (ch.unicode() < 0x20 || ch.unicode() >= 0x7F || grid.Glyphs[ch.unicode() - 0x20] == 0)
                return false;
        return true;
    };
    QVector<TRow> rows;
    // One row more than VisibleRows is built, for the part of a row at the bottom edge.
    for (qint64 pos = FViewPos; rows.size() <= VisibleRows();) {
        rows.append(BuildRow(pos));
        if (!HasLineAfter(rows.constLast().Line))
            break;
        pos = rows.constLast().Line.Next;
    }
    // The search for marked matches covers only the bytes of the rows built above, so its cost
    // doesn't grow with the file.
    const QList<QPair<qint64, qint64>> matches = rows.isEmpty() ? QList<QPair<qint64, qint64>>()
                                                                 : MatchesBetween(FViewPos, rows.constLast().Line.Next);
    for (int rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const TRow &row = rows.at(rowIndex);
        const int y = rowIndex * lh;
        run.StartRow(y + ascent);
        if (!row.Prefix.isEmpty()) {
            painter.setPen(FHexOffsetColor);
            painter.drawText(-FHorzColumn * cw, y + ascent, row.Prefix);
        }
        for (const TCell &cell : row.Cells) {
            const int x = (cell.Column - FHorzColumn) * cw;
            if (x + cell.Width * cw < 0 || x > viewport()->width())
                continue;
            // Both ranges are half open and the test is for overlap. With bytes 5 to 8 selected,
            // selEnd is 9 and the cell at 9 stays plain, while a multi-byte character that is only
            // partly selected is marked whole.
            const bool selected = cell.Offset < selEnd && cell.Offset + cell.Bytes > FSelStart;
            if (selected) {
                run.Flush(); // what is drawn before stays under the selection, as it would cell by cell
                painter.fillRect(x, y, cell.Width * cw + (cell.Hex && !hexMode ? 0 : 0), lh, selBack);
            } else if (std::any_of(matches.begin(), matches.end(), [&](const QPair<qint64, qint64> &m) {
                           return cell.Offset < m.second && cell.Offset + cell.Bytes > m.first;
                       })) {
                run.Flush();
                painter.fillRect(x, y, cell.Width * cw, lh, FShownMatchesColor);
            }
            QColor color = selected ? selText : text;
            // Hex colours change every 4 bytes: bytes 0 to 3 of a row have the text colour, 4 to 7
            // the other one.
            if (!selected && cell.Hex && FMode == TZMBinHexMode::Hex && ((cell.Offset - row.Line.Start) / 4) % 2)
                color = FHexAltColor;
            if (onGrid(cell)) {
                for (qsizetype i = 0; i < cell.Text.size(); ++i)
                    if (cell.Text[i] != u' ')
                        run.Add(grid.Glyphs[cell.Text[i].unicode() - 0x20], x + i * cw, color);
                continue;
            }
            run.Flush();
            painter.setPen(color);
            painter.drawText(x, y + ascent, cell.Text);
        }
        run.Flush();
        // A row cut at the limit has Next equal to TextEnd and gets no mark, so the sign shows
        // only where the file has a line break.
        if (FShowNonPrintable && !FixedRowBytes() && row.Line.Next > row.Line.TextEnd) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText((row.EndColumn - FHorzColumn) * cw, y + ascent, QStringLiteral("\u00B6"));
        }
    }
    // The caret is drawn last so that no cell background covers it.
    if (hasFocus() && CaretVisible()) {
        const QPoint p = CaretPoint();
        painter.fillRect(p.x(), p.y(), 2, lh, text);
    }
    TellUnreadableOnce();
}

void TZMATBinHex::SetShownMatches(const TZMSearchRequest &request, const QColor &color)
{
    // Only the request is kept. The matches are searched again at each paint, so they need no
    // update when the view moves or the file is mapped anew.
    FShownMatches = request;
    FShownMatchesColor = color;
    viewport()->update();
}

void TZMATBinHex::ClearShownMatches()
{
    if (FShownMatches.Needle.isEmpty())
        return;
    FShownMatches = {};
    viewport()->update();
}

// The matches that touch the bytes from start to end: a match begun above the
// first row shows its tail too.
QList<QPair<qint64, qint64>> TZMATBinHex::MatchesBetween(qint64 start, qint64 end) const
{
    QList<QPair<qint64, qint64>> matches;
    if (!FFile || FShownMatches.Needle.isEmpty())
        return matches;
    TZMSearchRequest request = FShownMatches;
    request.Backward = false;
    // With a needle of 4 bytes and a start of 100 the search begins at 97, the first place from
    // which a match still covers byte 100.
    request.From = qMax<qint64>(0, start - request.Needle.size() + 1);
    request.Limit = end;
    while (request.From < end) {
        const qint64 found = ZMFindBytes(*FFile, request);
        if (found < 0)
            break;
        matches.append({found, found + request.Needle.size()});
        // Going on one unit after the start of a match, and not after its end, also finds
        // overlapping ones: "aa" in "aaa" is found at 0 and 1. The lower bound of 1 keeps the loop
        // moving.
        request.From = found + qMax(request.Unit, 1);
    }
    return matches;
}

void TZMATBinHex::TellUnreadableOnce()
{
    // Zeros where the medium failed are not the file's bytes: said once per
    // map, after the paint (a question box inside a paint would paint again).
    if (FToldUnreadable || !FFile || !FFile->Unreadable())
        return;
    // Set before the signal is queued, so another paint before its delivery doesn't queue a second
    // one. Open and RefreshFile clear it for the new map.
    FToldUnreadable = true;
    QMetaObject::invokeMethod(this, &TZMATBinHex::UnreadablePart, Qt::QueuedConnection);
}

bool TZMATBinHex::ShowsZerosForBytes() const { return FFile && (FFile->ZeroedPastEnd() || FFile->Unreadable()); }

// --- keys and mouse ---------------------------------------------------------

void TZMATBinHex::MoveVertically(int lines, bool extend, bool keepScreenRow)
{
    qint64 line = LineStartOf(FCaret);
    int moved = 0;
    for (; lines > 0; --lines, ++moved) {
        const TLine l = LineAt(line);
        if (!HasLineAfter(l))
            break;
        line = l.Next;
    }
    for (; lines < 0; ++lines, --moved) {
        const qint64 prev = PrevLineStart(line);
        if (prev < 0)
            break;
        line = prev;
    }
    // The view scrolls by the rows the caret really moved, so near the start or end of the file it
    // doesn't run ahead of the caret.
    if (keepScreenRow)
        ScrollLines(moved);
    // The wished column survives short rows. Going from column 30 onto a row of 5 columns puts the
    // caret at its end, and the next longer row brings it back to 30.
    const int wished = FWishedColumn;
    PlaceCaret(OffsetAtColumn(BuildRow(line), wished), extend);
    FWishedColumn = wished;
}

// Moves within the caret's row only, and needs an open file. Forward skips what is no word and
// then the word, backward does the same in reverse: in "ab, cd" the stops forward from 0 are 2 and
// 6, and backward from 6 they are 4 and 0.
void TZMATBinHex::MoveWord(bool forward, bool extend)
{
    const TRow row = BuildRow(LineStartOf(FCaret));
    const TZMTextDecoder &decoder = Decoder();
    const uchar *d = FFile->Data();
    auto isWordAt = [&](qint64 pos) {
        char32_t ch = 0;
        decoder.Next(d + pos, row.Line.TextEnd - pos, ch);
        return IsWordCodePoint(ch);
    };
    QVector<qint64> offsets;
    // In the hex modes only the pairs are taken, or each offset would appear twice and the ordered
    // search below would fail.
    for (const TCell &cell : row.Cells)
        if (cell.Hex || (FMode != TZMBinHexMode::Hex && FMode != TZMBinHexMode::UHex))
            offsets << cell.Offset;
    qint64 target = FCaret;
    if (forward) {
        int i = 0;
        while (i < offsets.size() && offsets[i] < FCaret)
            ++i;
        while (i < offsets.size() && !isWordAt(offsets[i]))
            ++i;
        while (i < offsets.size() && isWordAt(offsets[i]))
            ++i;
        target = i < offsets.size() ? offsets[i] : row.Line.TextEnd;
    } else {
        int i = int(offsets.size()) - 1;
        while (i >= 0 && offsets[i] >= FCaret)
            --i;
        while (i >= 0 && !isWordAt(offsets[i]))
            --i;
        while (i > 0 && isWordAt(offsets[i - 1]))
            --i;
        target = i >= 0 ? offsets[i] : row.Line.Start;
    }
    PlaceCaret(target, extend);
}

void TZMATBinHex::SelectWordAt(qint64 pos)
{
    const TRow row = BuildRow(LineStartOf(pos));
    const TZMTextDecoder &decoder = Decoder();
    auto isWord = [&](const TCell &cell) {
        char32_t ch = 0;
        decoder.Next(FFile->Data() + cell.Offset, row.Line.TextEnd - cell.Offset, ch);
        return IsWordCodePoint(ch);
    };
    QVector<TCell> cells;
    for (const TCell &cell : row.Cells)
        if (cell.Hex || (FMode != TZMBinHexMode::Hex && FMode != TZMBinHexMode::UHex))
            cells << cell;
    int i = 0;
    // Finds the character that holds pos, not just one that starts there. If pos is behind the
    // last character or that character belongs to no word, the selection stays as it is.
    while (i < cells.size() && cells[i].Offset + cells[i].Bytes <= pos)
        ++i;
    if (i >= cells.size() || !isWord(cells[i]))
        return;
    int first = i, last = i;
    while (first > 0 && isWord(cells[first - 1]))
        --first;
    while (last + 1 < cells.size() && isWord(cells[last + 1]))
        ++last;
    SetSelection(cells[first].Offset, cells[last].Offset + cells[last].Bytes - cells[first].Offset);
}

void TZMATBinHex::keyPressEvent(QKeyEvent *event)
{
    FollowShortenedFile();
    if (!FFile) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // A caret scrolled out of view comes back first; the selection collapses there.
    const bool navigation = QList<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                                       Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}
                                .contains(event->key());
    // Then the key moves it from there, as it would have moved it in view.
    if (navigation && CaretScreenRow() < 0)
        PlaceCaret(FCaret, false);
    const TRow row = BuildRow(LineStartOf(FCaret));
    const bool hexMode = FMode == TZMBinHexMode::Hex || FMode == TZMBinHexMode::UHex;
    switch (event->key()) {
    case Qt::Key_Left:
        if (ctrl) {
            MoveWord(false, shift);
        } else if (FCaret > row.Line.Start) {
            // The last cell that starts before the caret is the target, so the caret goes back by
            // a whole character even if that has several bytes.
            qint64 target = row.Line.Start;
            for (const TCell &cell : row.Cells)
                if ((cell.Hex || !hexMode) && cell.Offset < FCaret)
                    target = cell.Offset;
            PlaceCaret(target, shift);
        } else {
            // At the start of a row the caret stays, but the call still drops the selection when
            // Shift is not held.
            PlaceCaret(FCaret, shift);
        }
        FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
        break;
    case Qt::Key_Right:
        if (ctrl) {
            MoveWord(true, shift);
        } else {
            qint64 target = FCaret;
            for (const TCell &cell : row.Cells)
                if ((cell.Hex || !hexMode) && cell.Offset <= FCaret && FCaret < cell.Offset + cell.Bytes)
                    target = cell.Offset + cell.Bytes;
            // The same row only: the end of a hex row that goes on belongs to the next row.
            if (target >= row.Line.Next && HasLineAfter(row.Line) && hexMode)
                target = FCaret;
            PlaceCaret(qMin(target, row.Line.TextEnd), shift);
        }
        FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
        break;
    case Qt::Key_Up:
        // With Ctrl the view scrolls and the caret moves by the same row, so the caret keeps its
        // place on screen unless the view is already at its limit.
        if (ctrl)
            ScrollLines(-1);
        MoveVertically(-1, shift, false);
        break;
    case Qt::Key_Down:
        if (ctrl)
            ScrollLines(1);
        MoveVertically(1, shift, false);
        break;
    case Qt::Key_PageUp:
        // With Ctrl the caret goes to the first or last row on screen without scrolling the file.
        // With 20 rows and the caret on row 5 that is 5 up or 14 down, while a plain page is 19,
        // which leaves one row of the old page in sight.
        MoveVertically(ctrl ? -CaretScreenRow() : -(VisibleRows() - 1), shift, !ctrl);
        break;
    case Qt::Key_PageDown:
        MoveVertically(ctrl ? VisibleRows() - 1 - CaretScreenRow() : VisibleRows() - 1, shift, !ctrl);
        break;
    case Qt::Key_Home:
        PlaceCaret(ctrl ? 0 : row.Line.Start, shift);
        FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
        break;
    case Qt::Key_End:
        if (ctrl) {
            // The view goes to the file's end; the caret to the last line's start.
            SetViewPosRaw(MaxViewPos());
            const qint64 last = LineStartOf(FileSize());
            PlaceCaret(FixedRowBytes() && last == FileSize() && last > 0 ? PrevLineStart(last) : last, shift);
        } else {
            // In the hex modes the offset at TextEnd is the first byte of the next row, and the
            // caret would jump there. It stops on the row's last unit instead, unless the file
            // ends there.
            PlaceCaret(hexMode && row.Line.TextEnd < FileSize() ? row.Line.TextEnd - UnitSize() : row.Line.TextEnd,
                       shift);
        }
        FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
        break;
    default:
        if (event->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TZMATBinHex::mousePressEvent(QMouseEvent *event)
{
    FollowShortenedFile();
    if (!FFile || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    setFocus();
    // A click following a double click (or such a click) within the
    // double-click time keeps the word it selected: the caret goes to its
    // end, the anchor to its start.
    const bool keepsSelection = FSetCaretAtSelEnd && FSelLength > 0
                                && event->timestamp() - FSetCaretAtSelEndTime
                                       <= ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    FSetCaretAtSelEnd = keepsSelection;
    if (keepsSelection) {
        // The time is renewed with each such click, so a series of quick clicks keeps the word for
        // as long as it goes on.
        FSetCaretAtSelEndTime = event->timestamp();
        FAnchor = FSelStart;
        PlaceCaret(FSelStart + FSelLength, true);
        FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
        return;
    }
    const qint64 pos = OffsetAtPoint(event->position().toPoint());
    if (event->button() == Qt::RightButton && pos >= FSelStart && pos < FSelStart + FSelLength)
        return; // the context menu acts on the selection
    PlaceCaret(pos, event->modifiers() & Qt::ShiftModifier);
    FWishedColumn = CaretColumnIn(BuildRow(LineStartOf(FCaret)));
}

void TZMATBinHex::mouseMoveEvent(QMouseEvent *event)
{
    FollowShortenedFile();
    if (!FFile || !(event->buttons() & Qt::LeftButton))
        return;
    QPoint p = event->position().toPoint();
    // Outside the view each mouse move scrolls one row. The point is then pulled back inside, so
    // the selection extends to the first or last row on screen.
    if (p.y() < 0)
        ScrollLines(-1);
    else if (p.y() > viewport()->height())
        ScrollLines(1);
    p.setY(qBound(0, p.y(), viewport()->height() - 1));
    PlaceCaret(OffsetAtPoint(p), true);
}

void TZMATBinHex::mouseDoubleClickEvent(QMouseEvent *event)
{
    FollowShortenedFile();
    if (!FFile || event->button() != Qt::LeftButton)
        return;
    SelectWordAt(OffsetAtPoint(event->position().toPoint()));
    FSetCaretAtSelEnd = true;
    FSetCaretAtSelEndTime = event->timestamp();
}

void TZMATBinHex::wheelEvent(QWheelEvent *event)
{
    FollowShortenedFile();
    // Qt reports 120 for one notch of an ordinary wheel, and each notch scrolls three rows.
    // Smaller deltas give 0 here and go to the base class.
    const int notches = event->angleDelta().y() / 120;
    if (notches) {
        ScrollLines(-notches * 3);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TZMATBinHex::resizeEvent(QResizeEvent *event)
{
    FollowShortenedFile();
    QAbstractScrollArea::resizeEvent(event);
    // Where the width of the view decides the row length, a new width moves the row starts, so the
    // top has to be found again before the bars are set.
    if (FWordWrap || FWidthFit || FWidthFitHex)
        FViewPos = LineStartOf(FViewPos);
    SyncScrollBars();
}

// Of the text, only the caret shows whether the view has the focus: the
// focus coming with the window's activation repaints the frame and the
// caret, not the whole screen of text.
void TZMATBinHex::RepaintForFocus()
{
    // Only the frame, the area outside the viewport, is in this region. The 2 pixels of width
    // below match the caret that paintEvent draws.
    update(QRegion(rect()) - viewport()->geometry());
    if (const QPoint caret = CaretPoint(); caret.y() >= 0)
        viewport()->update(QRect(caret, QSize(2, LineHeight())));
}

void TZMATBinHex::focusInEvent(QFocusEvent *event)
{
    event->accept(); // QWidget's own handler would repaint the whole view
    RepaintForFocus();
    // The selection itself hasn't changed here, so a receiver must not take this signal as proof
    // that it has.
    emit SelectionChanged();
}

void TZMATBinHex::focusOutEvent(QFocusEvent *event)
{
    event->accept();
    RepaintForFocus();
}

// The bars count scaled file offsets and columns, not pixels, so the picture can't be shifted by
// their difference and is drawn anew.
void TZMATBinHex::scrollContentsBy(int, int) { viewport()->update(); }

#pragma once
// The text, binary, hex and Unicode view of a file of any size. The file is
// memory-mapped; drawing touches only the lines on screen and a jump only the
// line it lands in, so a 5 GB file opens and scrolls like a small one. All
// positions are 64-bit byte offsets into the file.
//
// The view keeps a text caret that moves with keys and the mouse, a selection
// anchor, and reports row, column and offset of the caret. A row on screen is
// a list of cells, each naming the bytes it shows, so one piece of code places
// the caret, hit-tests the mouse and paints the selection in every mode.
//
// Thread rules: a widget, UI thread only. File() hands the map to a search job,
// which may read it on a worker while the widget keeps it.
#include "platform/uCodePages.h"
#include "viewer/uViewerSearch.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QVector>

#include <array>
#include <optional>

#include <memory>

class TZMMappedFile;

enum class TZMBinHexMode { Text, Binary, Hex, Unicode, UHex };

class TZMATBinHex : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TZMATBinHex(QWidget *parent = nullptr);
    ~TZMATBinHex() override;

    // --- the file -----------------------------------------------------------
    bool Open(const QString &path); // false with ErrorText()
    void Close();
    bool IsOpen() const;
    QString ErrorText() const { return FError; }
    std::shared_ptr<const TZMMappedFile> File() const { return FFile; }
    qint64 FileSize() const;
    // Maps the file anew after it changed on disk; keeps the caret when it can.
    void RefreshFile();

    // --- how it is shown ----------------------------------------------------
    void SetMode(TZMBinHexMode mode);
    TZMBinHexMode Mode() const { return FMode; }
    bool IsUnicodeMode() const { return FMode == TZMBinHexMode::Unicode || FMode == TZMBinHexMode::UHex; }
    // The code page of Text and Binary modes (an iconv name).
    void SetCodePage(const QByteArray &codePage);
    QByteArray CodePage() const;
    void SetUnicodeBigEndian(bool bigEndian);
    bool UnicodeBigEndian() const { return FBigEndian; }
    void SetWordWrap(bool wrap);
    void SetMaxLineLength(int length); // Text and Unicode: longer lines are cut into rows
    void SetTextWidth(int width);      // Binary: bytes per row
    // Rows as wide as the window: Binary (text) and Hex (in groups of 8 bytes).
    void SetWidthFit(bool text, bool hex);
    // Tabs, blanks, control characters and line ends drawn as marks in the text modes.
    void SetShowNonPrintable(bool on);
    bool ShowNonPrintable() const { return FShowNonPrintable; }
    void SetHexColors(const QColor &offsets, const QColor &alternate, const QColor &background);
    // The decoder of the current mode (UTF-16 in the Unicode modes).
    const TZMTextDecoder &Decoder() const;

    // --- caret, positions and selection -------------------------------------
    qint64 PosOffset() const { return FCaret; }
    void SetPosOffset(qint64 offset); // caret there, its row scrolled into view
    void SetPosPercent(qint64 percent);
    bool SetPosLine(qint64 line); // 1-based; false past the last line
    qint64 PosPercent() const;
    qint64 ViewPos() const { return FViewPos; }
    qint64 CaretRowNumber() const;    // 1-based line of the file; 0 for an empty file
    qint64 CaretColumnNumber() const; // 1-based character in its row
    qint64 CaretPositionOffset() const { return FCaret + 1; }
    qint64 SelStart() const { return FSelStart; }
    qint64 SelLength() const { return FSelLength; }
    void SetSelection(qint64 start, qint64 length); // caret at its end
    void SelectAll();
    void SelectLine();
    // The word at the caret, when the caret is on one (a search starts from it).
    void SelectWordAtCaret() { SelectWordAt(FCaret); }
    // The selected bytes, read through the file and not the map: false when
    // the file no longer holds them all (shortened since it was mapped).
    bool ReadSelectedBytes(QByteArray &bytes) const;
    QByteArray SelectedBytes() const; // empty when ReadSelectedBytes fails
    QString SelectedText() const;
    // "41 42 43": the selected bytes as hexadecimal values.
    QString HexValuesOfSelection() const;
    static QString HexValues(const QByteArray &bytes);
    // The hex dump of the selection as the hex modes show it.
    QString HexViewOfSelection() const;
    static QString FormatHexView(const QByteArray &bytes, qint64 start, bool unicode, const TZMTextDecoder &decoder);

    // Every match of the request (its From and Limit aside) among the bytes on
    // screen is marked in the colour, under the selection; a request without
    // a needle marks nothing.
    void SetShownMatches(const TZMSearchRequest &request, const QColor &color);
    void ClearShownMatches();
    bool ShowsMatches() const { return !FShownMatches.Needle.isEmpty(); }

    // --- what is on screen (status bar, tests) -------------------------------
    int VisibleRows() const;
    QStringList VisibleLines() const;
    QPoint CaretPoint() const; // client pixels of the caret
    bool CaretVisible() const;

    // Pages of the map read as zeros: past the end of a file shortened (and
    // perhaps grown back), or unreadable on the medium.
    bool ShowsZerosForBytes() const;

signals:
    void PositionChanged();
    // A part of the file could not be read from its medium; it shows zeros.
    void UnreadablePart();
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TCell
    {
        int Column = 0;
        int Width = 1;
        QString Text;
        qint64 Offset = 0;
        int Bytes = 1;
        bool Hex = false; // a hex pair of the hex modes (the caret's home there)
    };
    struct TLine
    {
        qint64 Start = 0, TextEnd = 0, Next = 0;
    };
    struct TRow
    {
        TLine Line;
        QString Prefix; // the offset column of the hex modes
        QVector<TCell> Cells;
        int EndColumn = 0; // the caret's column after the last character
    };

    // Lines: the rows of the file as the mode cuts it.
    int UnitSize() const;
    int FixedRowBytes() const; // bytes per row of Binary and the hex modes; 0 for text
    int RowUnitsLimit() const;
    int HexFitBytes() const;
    bool IsBreakAt(qint64 pos) const;
    void FollowShortenedFile(); // maps anew a file shortened since it was mapped
    void TellUnreadableOnce();
    TLine LineAt(qint64 start) const;
    qint64 LineStartOf(qint64 pos) const;
    qint64 PrevLineStart(qint64 lineStart) const; // -1 before the first
    bool HasLineAfter(const TLine &line) const;
    qint64 MaxViewPos() const;
    TRow BuildRow(qint64 lineStart) const;
    int OffsetDigits() const;
    QString CellText(char32_t ch) const;

    // Caret and view.
    void PlaceCaret(qint64 pos, bool extendSelection);
    void EnsureCaretVisible();
    void RepaintForFocus();
    void SetViewPosRaw(qint64 pos);
    void ScrollLines(int lines);
    void SyncScrollBars();
    void OnVerticalAction(int action);
    int CaretColumnIn(const TRow &row) const;
    qint64 OffsetAtColumn(const TRow &row, int column) const;
    qint64 OffsetAtPoint(const QPoint &point) const;
    int CaretScreenRow() const; // -1 when out of view
    void MoveVertically(int lines, bool extend, bool keepScreenRow);
    void MoveWord(bool forward, bool extend);
    void SelectWordAt(qint64 pos);
    void ResetView();
    qint64 CountLinesBefore(qint64 pos) const;
    QList<QPair<qint64, qint64>> MatchesBetween(qint64 start, qint64 end) const;

    int CharWidth() const;
    int LineHeight() const;
    int VisibleColumns() const;

    // The glyphs of printable ASCII in the view's font, read once per font,
    // for text drawn straight onto the cell grid; a null glyph where the font
    // has none.
    struct TGridGlyphs
    {
        QFont Font;
        QRawFont Raw;
        std::array<quint32, 0x7F - 0x20> Glyphs{};
    };
    const TGridGlyphs &GridGlyphs() const;
    mutable std::optional<TGridGlyphs> FGridGlyphs;

    std::shared_ptr<TZMMappedFile> FFile;
    QString FError;
    TZMBinHexMode FMode = TZMBinHexMode::Text;
    std::unique_ptr<TZMTextDecoder> FTextDecoder;
    std::unique_ptr<TZMTextDecoder> FUnicodeDecoder;
    bool FBigEndian = false;
    bool FWordWrap = false;
    int FMaxLineLength = 1000;
    int FTextWidth = 80;
    bool FWidthFit = false;
    bool FWidthFitHex = false;
    bool FShowNonPrintable = false;
    QColor FHexOffsetColor{0, 0, 0x80}, FHexAltColor{0, 0, 0xFF}, FHexBack;

    qint64 FViewPos = 0;
    int FHorzColumn = 0;
    qint64 FCaret = 0;
    qint64 FAnchor = 0;
    qint64 FSelStart = 0;
    qint64 FSelLength = 0;
    int FWishedColumn = 0;
    qint64 FScrollScale = 1;
    bool FSyncingScroll = false;
    // The line count at one offset, so moving the caret counts only the bytes between.
    mutable qint64 FCountedPos = 0;
    mutable qint64 FCountedLines = 0;
    bool FToldUnreadable = false;
    TZMSearchRequest FShownMatches;
    QColor FShownMatchesColor;
    // The next press within the double-click time after this one (a double
    // click's, in event time) keeps the selection.
    bool FSetCaretAtSelEnd = false;
    ulong FSetCaretAtSelEndTime = 0;
};

#pragma once
// The text comparison frame: two text files side by side, aligned row by row.
// Rows present on one side only are hatched on the other, differing rows are
// coloured, and inside a modified pair the differing characters are
// highlighted; an overview bar beside the right text shows every difference
// with a draggable viewport indicator. The frame navigates between
// differences, copies them from one side to the other in memory and notices
// when a loaded file changes on disk.
//
// The comparison tool window hosts it: it sets the colours, calls the public
// operations and calls OnActivateInternal whenever the application becomes
// active. Loading never compares; DoCompare runs the comparison as a job off
// the UI thread and OnCompared follows when the rows are shown.
#include "frmDiff/uDiffMarkup.h"
#include "frmDiff/uDiffText.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QFileDialog;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class TDiffOverviewBar;
class TDiffRowModel;
class TZMJob;

enum TDiffSide { dsLeft = 0, dsRight = 1 };

// The colours the tool window takes from the skin.
struct TDiffTxtThemeColors
{
    QColor BackGround, Text, FocusedBackGround, FocusedText, SelectedBackground, SelectedText;
    QColor HotColor; // the viewport indicator
};

// White on dark colours, black on light ones.
QColor ContrastTextColor(const QColor &color);

class TFrameDiffTxt : public QWidget
{
    Q_OBJECT
public:
    // Shows a message box with TaskMessageBox flags and returns its answer;
    // tests and hosts may replace it.
    using TMessageHandler = std::function<int(const QString &text, unsigned flags)>;

    explicit TFrameDiffTxt(QWidget *parent = nullptr);
    ~TFrameDiffTxt() override;

    // Loading: a path that names no existing file is ignored; a file that
    // cannot be read is reported and the side keeps its text.
    void OpenFile1(const QString &path) { OpenFile(dsLeft, path); }
    void OpenFile2(const QString &path) { OpenFile(dsRight, path); }
    void OpenFile(TDiffSide side, const QString &path);
    // Both sides at once: the two files are read side by side.
    void OpenFiles(const QString &left, const QString &right);
    void OpenStringList1(const QStringList &lines) { OpenStringList(dsLeft, lines); }
    void OpenStringList2(const QStringList &lines) { OpenStringList(dsRight, lines); }
    void OpenStringList(TDiffSide side, const QStringList &lines);

    // Starts comparing the loaded texts; refused while a comparison runs.
    void DoCompare();
    void CancelCompare();
    bool Comparing() const { return FJob != nullptr; }

    void FocusFirstDiff();
    void FocusLastDiff();
    void FocusNextDiff();
    void FocusPrevDiff();

    // Copies every difference (or those of the selected rows) to the other
    // side in memory and compares again; no file is written.
    void CopyDiffLTR(bool onlySelectedDiff);
    void CopyDiffRTL(bool onlySelectedDiff);

    // Offers to reload a loaded file that changed on disk.
    void OnActivateInternal();
    // Writes the unified-diff report of the last comparison (only the two
    // header lines before one); false with the reason in error.
    bool SaveDiffReport(const QString &path, QString &error) const;
    // The text font of the left view, given to the gutters and the right view.
    void SetTextFont(const QFont &font);
    void UpdateVTFont();

    QString File1() const { return FFile[dsLeft]; }
    QString File2() const { return FFile[dsRight]; }
    const QStringList &Lines(TDiffSide side) const { return FSource[side]; }

    QColor ColorAdded() const { return FClrAdd; }
    QColor ColorDeleted() const { return FClrDel; }
    QColor ColorModified() const { return FClrModif; }
    void SetColorAdded(const QColor &color);
    void SetColorDeleted(const QColor &color);
    void SetColorModified(const QColor &color);
    TDiffTxtThemeColors ThemeColors() const { return FTheme; }
    void SetThemeColors(const TDiffTxtThemeColors &colors);

    void SetMessageHandler(TMessageHandler handler) { FMessage = std::move(handler); }
    void SetBeepHandler(std::function<void()> beep) { FBeep = std::move(beep); }

    // The result of the last comparison (empty before one).
    bool Compared() const { return FCompared; }
    const TCompareList &Rows() const { return FRows; }
    TDiffStats Stats() const { return FStats; }
    // The row kind, or ckNone outside a comparison result.
    TChangeKind RowKind(int row) const;
    // The line of a side shown on a row, -1 for none (a hatched row).
    int RowLine(TDiffSide side, int row) const;
    int RowCount(TDiffSide side) const;
    // The focused row of the right view, -1 for none.
    int FocusedRow() const;
    // The highlighted spans of a row of a side, computed on first use.
    const TLeftRightRecArray &MarkUp(TDiffSide side, int row);
    // The three statistics texts: left only, modified, right only.
    QStringList StatusTexts() const;
    bool FileHasChanged(TDiffSide side) const { return FFileHasChanged[side]; }

    QTreeView *TextView(TDiffSide side) const { return FView[side]; }
    QTreeView *Gutter(TDiffSide side) const { return FGutter[side]; }
    QLineEdit *PathEdit(TDiffSide side) const { return FEdPath[side]; }
    TDiffOverviewBar *OverviewBar() const { return FOverview; }

    // Painting of one row of a view, for the views' delegate.
    void PaintRow(QPainter &painter, const QRect &rect, TDiffSide side, bool gutter, int row, bool selected,
                  bool focused);
    int RowHeight() const;

signals:
    void OnScrolledView();
    void OnCompared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // OpenStringList with the lines' hashes taken as they were read.
    void OpenStringList(TDiffSide side, const QStringList &lines, std::vector<std::uint32_t> hashes);
    void ShowLoadedFile(TDiffSide side, const QString &path, TDiffTextLoad &load);
    void BuildSide(TDiffSide side, QSplitter *lists);
    void ClearView(bool left, bool right);
    void RefreshRowCounts();
    void DropMarkUpCaches();
    void AutoFitColumns();
    void CompareFinished(TZMJob *job, const std::shared_ptr<TTextComparison> &result);
    void OrphanJob();
    void ViewScrolled(TDiffSide side);
    void PlaceIndicator(TDiffSide scrolled);
    void DrawDiffSummary();
    void ScrollToBarRow(int row);
    void FocusRow(TDiffSide side, int row, bool center);
    void MirrorFocus(TDiffSide side);
    void MirrorSelection(TDiffSide side);
    static void CenterRow(QTreeView *view, const QModelIndex &index);
    int FindDiff(int from, int step, bool skipCurrentBlock) const;
    void CopyDiff(TDiffSide from, bool onlySelectedDiff);
    void StartWatch(TDiffSide side);
    void StopWatch(TDiffSide side);
    void WatchedFileChanged(TDiffSide side, const QString &path);
    void PathEdited(TDiffSide side);
    void Browse(TDiffSide side);
    void SetPathPanelFocused(TDiffSide side, bool focused);
    void ApplySplitterRatio();
    void SetKindColor(QColor &field, const QColor &color);
    void ApplyGutterWidth(TDiffSide side);
    void UpdateStatusLabels();
    TDiffSide SideOf(QObject *control) const;
    bool HandleDrop(QObject *watched, QEvent *event);
    int TextStartX() const;
    int Message(const QString &text, unsigned flags);
    void Beep();

    // Texts and their line hashes.
    std::array<QStringList, 2> FSource;
    std::array<std::vector<std::uint32_t>, 2> FHashes;
    std::array<QString, 2> FFile;
    std::array<bool, 2> FFinalLineBreak{true, true};
    std::array<bool, 2> FFileHasChanged{false, false};
    std::array<int, 2> FLongestTextWidth{0, 0};

    // The comparison result.
    bool FCompared = false;
    TCompareList FRows;
    TDiffStats FStats;
    TZMJob *FJob = nullptr;
    std::optional<int> FRestoreScroll; // left view offset to restore after a merge
    std::vector<bool> bTextMarkedUp;
    std::array<std::vector<TLeftRightRecArray>, 2> wsMarkUp;

    QColor FClrAdd, FClrDel, FClrModif;
    TDiffTxtThemeColors FTheme;
    bool FChanging = false;
    bool FAsking = false;
    int FSplitterRatioPerc = 50;

    // Controls, per side where there are two.
    QSplitter *pnlLists = nullptr;
    std::array<QSplitter *, 2> FGutterSplitter{};
    std::array<int, 2> FGutterWidth{0, 0};
    std::array<QWidget *, 2> FPnlPath{};
    std::array<QLineEdit *, 2> FEdPath{};
    std::array<QToolButton *, 2> FBtnBrowse{};
    std::array<QTreeView *, 2> FView{};
    std::array<QTreeView *, 2> FGutter{};
    std::array<TDiffRowModel *, 2> FViewModel{};
    std::array<TDiffRowModel *, 2> FGutterModel{};
    std::array<QPushButton *, 2> FLblNoFile{};
    std::array<QLabel *, 2> FLblCP{};
    std::array<QLabel *, 2> FLblEOL{};
    std::array<QFileSystemWatcher *, 2> FWatch{};
    QLabel *stbLblDel = nullptr;
    QLabel *stbLblMod = nullptr;
    QLabel *stbLblAdd = nullptr;
    TDiffOverviewBar *FOverview = nullptr;
    QPointer<QFileDialog> OpenDialog1;

    TMessageHandler FMessage;
    std::function<void()> FBeep;
};

// The overview bar beside the right text: a screen-high picture of every
// difference stretched over the bar, its frame, and the viewport indicator.
// A press or a drag over it asks for a row to be centred.
class TDiffOverviewBar : public QWidget
{
    Q_OBJECT
public:
    explicit TDiffOverviewBar(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return FDiffSumBMP; }
    void SetIndicator(int top, int height);
    void HideIndicator();
    bool IndicatorVisible() const { return FIndicatorVisible; }
    QRect Indicator() const { return FIndicator; }
    int IndicatorPenWidth() const { return FHovered ? 3 : 2; }
    void SetColors(const QColor &frame, const QColor &hot, const QColor &background);
    void SetRowCount(int rows) { FRowCount = rows; }

signals:
    void RowWanted(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage FDiffSumBMP;
    QRect FIndicator;
    bool FIndicatorVisible = false;
    bool FpbDiffPressed = false;
    int FpbDiffLastYHit = 0;
    bool FHovered = false;
    int FRowCount = 0;
    QColor FFrameColor, FHotColor, FBackground;
};

/*
 * Lays two texts side by side as rows of matching, changed, added or removed lines, and lets the
 * user scroll, navigate and merge them. Loading stores lines and hashes in FSource and FHashes and
 * drops the old result; DoCompare hands copies to a background job, and CompareFinished takes over
 * its rows and sets FCompared. The row models and delegates keep no text and ask the frame for it,
 * so FRows, FCompared and the models' row counts must change together. Scrolling, focus and
 * selection are mirrored between the sides under the FChanging guard. The overview bar shows the
 * differences as one picture and asks for a row when clicked or dragged. Merging edits only the
 * texts in memory and compares again.
 */
#include "frmDiff/frmDiffText.h"

#include "frmDiff/uDiffReports.h"

#include "UtilsUI/libFolderPickers.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uZMCommons.h"
#include "Utils/uZMJob.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

namespace {
constexpr int TextMargin = 4;      // left margin of a text cell
constexpr int GutterExtraRows = 5; // lets a gutter scroll as far as its text view
constexpr int OverviewBarWidth = 16;
// Spare width after the longest line, scaled to the screen by ShowLoadedFile: at 144 dpi it
// becomes 100 * 144 / 96 = 150 pixels.
constexpr int ColumnSlackAt96Dpi = 100;

QString EolText(TEOLStyle style)
{
    switch (style) {
    case esDos: return ZMText("ZMDiffEOLDos");
    case esUnix: return ZMText("ZMDiffEOLUnix");
    case esMac: return ZMText("ZMDiffEOLMac");
    case esMixed: return ZMText("ZMDiffEOLMixed");
    case esUnknown: break;
    }
    return ZMText("ZMDiffEOLUnknown");
}

// The right side's texts carry a blank before the colon.
QString CharsetText(TStreamCharSet charset, TDiffSide side)
{
    const char *const keys[2][4] = {
        {"ZMDiffCPAnsiL", "ZMDiffCPUnicodeLEL", "ZMDiffCPUnicodeBEL", "ZMDiffCPUtf8L"},
        {"ZMDiffCPAnsiR", "ZMDiffCPUnicodeLER", "ZMDiffCPUnicodeBER", "ZMDiffCPUtf8R"},
    };
    // Both arguments serve as array indexes, so the columns must follow the order of the charset
    // enumeration, and a new charset needs a column in both rows.
    return ZMText(keys[side][charset]);
}
} // namespace

// Picks white text up to a channel sum of 384, about half of the maximum 765, and black above it.
// The default added colour has 255 + 187 + 187 = 629 and so gets black text.
QColor ContrastTextColor(const QColor &color)
{
    return color.red() + color.green() + color.blue() <= 384 ? QColor(Qt::white) : QColor(Qt::black);
}

// ---------------------------------------------------------------------------
// One model per view: a number of rows whose texts come from the frame.

class TDiffRowModel : public QAbstractListModel
{
public:
    TDiffRowModel(TFrameDiffTxt *frame, TDiffSide side, bool gutter)
        : QAbstractListModel(frame), FFrame(frame), FSide(side), FGutter(gutter)
    {
    }

    void SetRowCount(int rows)
    {
        // An unchanged count causes no reset, which leaves the selection and scroll position
        // alone. The view then learns nothing of new texts, so RefreshRowCounts repaints the
        // viewports itself.
        if (rows == FRows)
            return;
        beginResetModel();
        FRows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : FRows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int line = FFrame->RowLine(FSide, index.row());
        // A row without a line on this side, and the extra rows at the end of a gutter, give an
        // empty text. The test must come first, because -1 is no valid index into the lines.
        if (line < 0)
            return QString();
        return FGutter ? QVariant(QString::number(line + 1)) : QVariant(FFrame->Lines(FSide).at(line));
    }

private:
    TFrameDiffTxt *FFrame;
    TDiffSide FSide;
    bool FGutter;
    int FRows = 0;
};

// Paints rows through the frame; every row has the height of the text font.
class TDiffRowDelegate : public QStyledItemDelegate
{
public:
    TDiffRowDelegate(TFrameDiffTxt *frame, TDiffSide side, bool gutter, QTreeView *view)
        : QStyledItemDelegate(view), FFrame(frame), FSide(side), FGutter(gutter), FView(view)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool focused = FView->currentIndex() == index;
        FFrame->PaintRow(*painter, option.rect, FSide, FGutter, index.row(),
                         option.state.testFlag(QStyle::State_Selected), focused);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The width is the column width set by AutoFitColumns or by the gutter's resize, not a
        // measurement of the text. The height is the same for every row, as the uniform row
        // heights of the views require.
        return {FView->header()->sectionSize(0), FFrame->RowHeight()};
    }

private:
    TFrameDiffTxt *FFrame;
    TDiffSide FSide;
    bool FGutter;
    QTreeView *FView;
};

namespace {
QTreeView *NewRowView(QWidget *parent, bool gutter)
{
    auto *view = new QTreeView(parent);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    // Scrolling by pixels makes the scroll bar values pixel offsets, so ViewScrolled can copy a
    // value from one view to another and the rows stay level.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(false);
    view->setFrameShape(QFrame::NoFrame);
    // Drops arrive at the viewport, where the frame's event filter handles them.
    view->viewport()->setAcceptDrops(true);
    if (gutter) {
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setFocusPolicy(Qt::NoFocus);
        // With its bars off a gutter moves only when ViewScrolled sets its value. The text view's
        // horizontal bar is always on, so that its viewport height does not depend on the width of
        // the text and stays equal on both sides.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return view;
}
} // namespace

// ---------------------------------------------------------------------------

TFrameDiffTxt::TFrameDiffTxt(QWidget *parent) : QWidget(parent)
{
    FClrAdd = QColor(0xFF, 0xBB, 0xBB);
    FClrDel = QColor(0xFF, 0xBB, 0xBB);
    FClrModif = QColor(0xFF, 0xDD, 0xDD);
    const QPalette pal = palette();
    FTheme = {pal.color(QPalette::Base),           pal.color(QPalette::Text),
              pal.color(QPalette::Window),         pal.color(QPalette::WindowText),
              pal.color(QPalette::Highlight),      pal.color(QPalette::HighlightedText),
              pal.color(QPalette::Highlight)};
    // Defaults that the host may replace. Message and Beep also cope with an empty handler: no box
    // appears, the answer is 0, and no sound is made.
    FMessage = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    FBeep = [] { QApplication::beep(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlLists = new QSplitter(Qt::Horizontal, this);
    pnlLists->setChildrenCollapsible(false);
    pnlLists->installEventFilter(this);
    layout->addWidget(pnlLists, 1);
    BuildSide(dsLeft, pnlLists);
    BuildSide(dsRight, pnlLists);
    // Remembers a dragged handle as a percentage, which ApplySplitterRatio uses again at each
    // resize. Sizes of 300 and 500 give 300 * 100 / 800 = 37, rounded down. A total of zero is
    // ignored, since it would divide by zero.
    connect(pnlLists, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = pnlLists->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            FSplitterRatioPerc = sizes.value(0) * 100 / total;
    });

    auto *statusBar = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(4, 2, 4, 2);
    stbLblDel = new QLabel(statusBar);
    stbLblMod = new QLabel(statusBar);
    stbLblAdd = new QLabel(statusBar);
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd})
        statusLayout->addWidget(label);
    statusLayout->addStretch(1);
    layout->addWidget(statusBar);

    // The bar is created by BuildSide for the right side, so this connection and the two setters
    // below have to follow both BuildSide calls.
    connect(FOverview, &TDiffOverviewBar::RowWanted, this, &TFrameDiffTxt::ScrollToBarRow);
    SetTextFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SetThemeColors(FTheme);
}

TFrameDiffTxt::~TFrameDiffTxt()
{
    // The job is a child of the frame and would be deleted with it. Cancelling and then waiting
    // ends its work before the destruction goes on.
    if (FJob) {
        FJob->Cancel();
        FJob->Wait();
    }
    for (QLineEdit *edit : FEdPath)
        RemoveEditAutoComplete(edit);
}

// Builds one half of the frame: path row, gutter and text view in a splitter, status labels and
// file watcher. The right half also holds the overview bar, which serves both sides. The side is
// captured by each connection, so the handlers are shared by the two halves.
void TFrameDiffTxt::BuildSide(TDiffSide side, QSplitter *lists)
{
    auto *panel = new QWidget(lists);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    FPnlPath[side] = new QWidget(panel);
    FPnlPath[side]->setAutoFillBackground(true);
    auto *pathRow = new QHBoxLayout(FPnlPath[side]);
    pathRow->setContentsMargins(2, 2, 2, 2);
    FEdPath[side] = new QLineEdit(FPnlPath[side]);
    FEdPath[side]->setPlaceholderText(ZMText("ZMDiffNoFileLoaded"));
    FEdPath[side]->installEventFilter(this);
    FEdPath[side]->setAcceptDrops(true);
    FBtnBrowse[side] = new QToolButton(FPnlPath[side]);
    FBtnBrowse[side]->setText(QStringLiteral("…"));
    FBtnBrowse[side]->setIcon(ZMThemeIcon(QStringLiteral("document-open")));
    FBtnBrowse[side]->setToolTip(ZMText(side == dsLeft ? "ZMDiffSelectLeftFile" : "ZMDiffSelectRightFile"));
    pathRow->addWidget(FEdPath[side], 1);
    pathRow->addWidget(FBtnBrowse[side]);
    column->addWidget(FPnlPath[side]);
    connect(FEdPath[side], &QLineEdit::textEdited, this, [this, side] { PathEdited(side); });
    connect(FBtnBrowse[side], &QToolButton::clicked, this, [this, side] { Browse(side); });

    auto *viewsRow = new QHBoxLayout;
    viewsRow->setContentsMargins(0, 0, 0, 0);
    viewsRow->setSpacing(0);
    auto *gutterSplitter = new QSplitter(Qt::Horizontal, panel);
    gutterSplitter->setChildrenCollapsible(false);
    gutterSplitter->installEventFilter(this);
    FGutterSplitter[side] = gutterSplitter;
    // Keeps the width the user dragged the gutter to, so that ApplyGutterWidth can restore it when
    // the splitter is resized.
    connect(gutterSplitter, &QSplitter::splitterMoved, this, [this, side] {
        FGutterWidth[side] = FGutterSplitter[side]->sizes().value(0);
    });
    FGutter[side] = NewRowView(gutterSplitter, true);
    FView[side] = NewRowView(gutterSplitter, false);
    gutterSplitter->setStretchFactor(0, 0);
    gutterSplitter->setStretchFactor(1, 1);
    viewsRow->addWidget(gutterSplitter, 1);
    if (side == dsRight) {
        FOverview = new TDiffOverviewBar(panel);
        viewsRow->addWidget(FOverview);
    }
    column->addLayout(viewsRow, 1);

    FViewModel[side] = new TDiffRowModel(this, side, false);
    FGutterModel[side] = new TDiffRowModel(this, side, true);
    // The models go in before the connections to selectionModel below, because setModel gives a
    // view a new selection model and connections to the earlier one would be lost.
    FView[side]->setModel(FViewModel[side]);
    FGutter[side]->setModel(FGutterModel[side]);
    FView[side]->setItemDelegate(new TDiffRowDelegate(this, side, false, FView[side]));
    FGutter[side]->setItemDelegate(new TDiffRowDelegate(this, side, true, FGutter[side]));
    // The viewports deliver drops, wheel turns and resizes to the filter, while focus changes
    // arrive at the view itself, so both levels are watched.
    for (QTreeView *view : {FView[side], FGutter[side]})
        view->viewport()->installEventFilter(this);
    FView[side]->installEventFilter(this);

    connect(FView[side]->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, side] { ViewScrolled(side); });
    connect(FView[side]->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, side] { ViewScrolled(side); });
    connect(FView[side]->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, side] { MirrorFocus(side); });
    connect(FView[side]->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, side] { MirrorSelection(side); });

    FLblNoFile[side] = new QPushButton(ZMText("ZMDiffNoFileLoaded"), FView[side]->viewport());
    FLblNoFile[side]->setFlat(true);
    FLblNoFile[side]->setCursor(Qt::PointingHandCursor);
    connect(FLblNoFile[side], &QPushButton::clicked, this, [this, side] { Browse(side); });

    auto *statusBar = new QWidget(panel);
    auto *statusRow = new QHBoxLayout(statusBar);
    statusRow->setContentsMargins(4, 1, 4, 1);
    FLblCP[side] = new QLabel(statusBar);
    FLblEOL[side] = new QLabel(statusBar);
    statusRow->addWidget(FLblCP[side]);
    statusRow->addWidget(FLblEOL[side]);
    statusRow->addStretch(1);
    column->addWidget(statusBar);

    FWatch[side] = new QFileSystemWatcher(this);
    connect(FWatch[side], &QFileSystemWatcher::fileChanged, this,
            [this, side](const QString &path) { WatchedFileChanged(side, path); });
    // A folder change does not say which file changed, so the handler gets the path of this side's
    // file and checks for itself whether it is back.
    connect(FWatch[side], &QFileSystemWatcher::directoryChanged, this,
            [this, side](const QString &) { WatchedFileChanged(side, FFile[side]); });
    lists->addWidget(panel);
}

// --- Loading ----------------------------------------------------------------

namespace {
// Accepts only regular files, so folders, devices and missing paths never reach the loader.
bool OpenableAsText(const QString &path) { return !path.isEmpty() && ZMPosix::IsRegularFile(path); }
} // namespace

// Loads one side without comparing. A path that is not a regular file is ignored without a message
// and the side keeps its text; only a failed read is reported, by ShowLoadedFile.
void TFrameDiffTxt::OpenFile(TDiffSide side, const QString &path)
{
    if (!OpenableAsText(path))
        return;
    TDiffTextLoad load;
    load.Ok = LoadDiffTextFile(path, load.File, load.Error);
    ShowLoadedFile(side, path, load);
}

void TFrameDiffTxt::OpenFiles(const QString &left, const QString &right)
{
    // If either path cannot be opened, each side is tried alone, so the good one still loads.
    // Otherwise both are read first and then shown one after the other; showing the right side
    // leaves the left text in place.
    if (!OpenableAsText(left) || !OpenableAsText(right)) {
        OpenFile(dsLeft, left);
        OpenFile(dsRight, right);
        return;
    }
    std::array<TDiffTextLoad, 2> loads = LoadDiffTextFiles(left, right);
    ShowLoadedFile(dsLeft, left, loads[0]);
    ShowLoadedFile(dsRight, right, loads[1]);
}

void TFrameDiffTxt::ShowLoadedFile(TDiffSide side, const QString &path, TDiffTextLoad &load)
{
    // A failed read returns before anything is changed, so the side keeps its former path and
    // text.
    if (!load.Ok) {
        Message(ZMText("ZMDiffErrRead").arg(path, load.Error), MB_OK | MB_ICONERROR);
        return;
    }
    TDiffTextFile &file = load.File;
    FFile[side] = path;
    const QFontMetrics metrics(FView[side]->font());
    const int slack = ColumnSlackAt96Dpi * logicalDpiX() / 96;
    // The width has to be known before OpenStringList, which ends by fitting the columns to it.
    // Only the line the loader named as longest is measured, and a negative index, meaning there
    // is none, gives 0.
    FLongestTextWidth[side] =
        file.LongestLine >= 0 ? TextStartX() + GetTextWidthW(metrics, file.Lines.at(file.LongestLine)) + slack : 0;
    FLblEOL[side]->setText(EolText(file.EOLStyle));
    FLblCP[side]->setText(CharsetText(file.Charset, side));
    // OpenStringList clears the path edit and sets the final line break to true, so the real
    // values are written after it. In the other order they would be lost.
    OpenStringList(side, file.Lines, std::move(file.Hashes));
    FFinalLineBreak[side] = file.FinalLineBreak;
    FEdPath[side]->setText(path);
    FEdPath[side]->setToolTip(path);
}

void TFrameDiffTxt::OpenStringList(TDiffSide side, const QStringList &lines)
{
    OpenStringList(side, lines, BuildHashList(lines));
}

// Replaces the text of one side and leaves the other side's text as it is. The hashes must belong
// to these lines, one set computed from the same text; the overload without hashes builds them
// itself. The final line break is assumed present until the loader says otherwise.
void TFrameDiffTxt::OpenStringList(TDiffSide side, const QStringList &lines, std::vector<std::uint32_t> hashes)
{
    ClearView(side == dsLeft, side == dsRight);
    FSource[side] = lines;
    FFinalLineBreak[side] = true;
    FHashes[side] = std::move(hashes);
    RefreshRowCounts();
    AutoFitColumns();
}

// Empties the chosen sides, but drops the comparison, a running job and the file watches for both,
// because a result is only valid for the two texts it was made from. FFile keeps its paths, which
// lets callers such as OnActivateInternal load the same file again.
void TFrameDiffTxt::ClearView(bool left, bool right)
{
    StopWatch(dsLeft);
    StopWatch(dsRight);
    OrphanJob();
    FCompared = false;
    FRows.clear();
    FStats = {};
    for (TDiffSide side : {dsLeft, dsRight}) {
        if (!(side == dsLeft ? left : right))
            continue;
        FSource[side].clear();
        FHashes[side].clear();
        FLblNoFile[side]->hide();
        FEdPath[side]->clear();
    }
    // FCompared is already false here, so the row counts fall back to the plain line counts of the
    // sources and a side that was not cleared still shows its text.
    RefreshRowCounts();
    DropMarkUpCaches();
    UpdateStatusLabels();
    FOverview->HideIndicator();
    FOverview->SetPicture({});
    FOverview->SetRowCount(0);
}

void TFrameDiffTxt::RefreshRowCounts()
{
    for (TDiffSide side : {dsLeft, dsRight}) {
        const int rows = RowCount(side);
        FViewModel[side]->SetRowCount(rows);
        // The text view loses height to its horizontal scroll bar, so it scrolls further than a
        // gutter with the same rows. With 1800 pixels of rows, a 585 pixel text viewport scrolls
        // to 1215 but a 600 pixel gutter only to 1200; five extra rows of 18 pixels raise that to
        // 1290.
        FGutterModel[side]->SetRowCount(rows + GutterExtraRows);
        FView[side]->viewport()->update();
        FGutter[side]->viewport()->update();
    }
}

// Resizes the highlight caches to one empty entry per row. It has to run whenever FRows is
// replaced, because MarkUp uses the row as an index into them, and whenever the font changes,
// because the spans are pixel positions.
void TFrameDiffTxt::DropMarkUpCaches()
{
    const std::size_t rows = FCompared ? FRows.size() : 0;
    bTextMarkedUp.assign(rows, false);
    for (auto &spans : wsMarkUp)
        spans.assign(rows, {});
}

void TFrameDiffTxt::AutoFitColumns()
{
    for (TDiffSide side : {dsLeft, dsRight}) {
        // A column is at least as wide as its viewport, so row colours fill the whole view even
        // when the text is short or absent.
        const int width = std::max(FView[side]->viewport()->width(), FLongestTextWidth[side]);
        if (FView[side]->header()->sectionSize(0) != width)
            FView[side]->header()->resizeSection(0, width);
    }
}

// --- Comparing --------------------------------------------------------------

void TFrameDiffTxt::DoCompare()
{
    // Two sides showing the same path are refused with a warning. A side without lines ends the
    // call quietly after fitting the columns, and a second call during a running job does nothing.
    if (!FFile[dsLeft].isEmpty() && FFile[dsLeft] == FFile[dsRight]) {
        Message(ZMText("ZMDiffSamePath"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (FSource[dsLeft].isEmpty() || FSource[dsRight].isEmpty()) {
        AutoFitColumns();
        return;
    }
    if (FJob)
        return;
    setCursor(Qt::BusyCursor);
    // The result is shared by the job's function and the Finished handler, so it lives on even if
    // OrphanJob disconnects the handler while the job is still writing to it.
    auto result = std::make_shared<TTextComparison>();
    auto *job = new TZMJob(this);
    FJob = job;
    connect(job, &TZMJob::Finished, this, [this, job, result] { CompareFinished(job, result); });
    // The job gets its own copies of the lines and hashes, so the frame may replace its texts
    // while the comparison runs. The check point callback lets the comparison notice a cancel
    // request.
    job->Start([lines1 = FSource[dsLeft], lines2 = FSource[dsRight], hashes1 = FHashes[dsLeft],
                hashes2 = FHashes[dsRight], result](TZMJob &self) {
        *result = CompareTextLines(lines1, lines2, hashes1, hashes2, [&self] { return self.CheckPoint(); });
        return result->Cancelled ? TZMJobResult::Cancelled() : TZMJobResult::Done();
    });
}

void TFrameDiffTxt::CancelCompare()
{
    if (FJob)
        FJob->Cancel();
}

// A job whose texts were replaced finishes on its own; its result is dropped.
void TFrameDiffTxt::OrphanJob()
{
    if (!FJob)
        return;
    // The handler is disconnected before the cancel, so a late finish cannot put rows of the old
    // texts into the views. The job then deletes itself when done, and clearing FJob lets
    // DoCompare start a new one at once.
    disconnect(FJob, &TZMJob::Finished, this, nullptr);
    connect(FJob, &TZMJob::Finished, FJob, &QObject::deleteLater);
    FJob->Cancel();
    FJob = nullptr;
    unsetCursor();
}

void TFrameDiffTxt::CompareFinished(TZMJob *job, const std::shared_ptr<TTextComparison> &result)
{
    job->deleteLater();
    FJob = nullptr;
    unsetCursor();
    // A cancelled or failed job leaves the texts uncompared, and OnCompared is not sent.
    if (!job->Result().IsDone())
        return;
    // The rows and the flag come first, since the row counts and the cache sizes below are
    // computed from them. The caches must be ready before the next paint asks for highlights.
    FRows = std::move(result->Rows);
    FStats = result->Stats;
    FCompared = true;
    RefreshRowCounts();
    DropMarkUpCaches();
    FocusFirstDiff();
    UpdateStatusLabels();
    for (TDiffSide side : {dsLeft, dsRight})
        SetPathPanelFocused(side, false);
    DrawDiffSummary();
    // After a merge the view returns to its former offset. This has to follow FocusFirstDiff,
    // which would otherwise scroll to the first difference again.
    if (FRestoreScroll) {
        FView[dsLeft]->verticalScrollBar()->setValue(*FRestoreScroll);
        FRestoreScroll.reset();
    }
    // Placed explicitly because a scroll bar whose value did not change sends no signal, and
    // ViewScrolled would then not place the indicator.
    PlaceIndicator(dsRight);
    StartWatch(dsLeft);
    StartWatch(dsRight);
    emit OnCompared();
    // The message comes last, when the views, the watches and the listeners of OnCompared are all
    // up to date, as a message box may hold up the code here.
    if (FStats.modifies == 0 && FStats.adds == 0 && FStats.deletes == 0)
        Message(ZMText("ZMDiffNoDiffInFiles"), MB_OK | MB_ICONINFORMATION);
}

void TFrameDiffTxt::UpdateStatusLabels()
{
    if (!FCompared) {
        for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd})
            label->clear();
        return;
    }
    auto text = [](const char *key, int count) { return QStringLiteral(" %1 %2").arg(ZMText(key)).arg(count); };
    stbLblMod->setText(text("ZMDiffModified", FStats.modifies));
    stbLblAdd->setText(text("ZMDiffRightOnly", FStats.adds));
    stbLblDel->setText(text("ZMDiffLeftOnly", FStats.deletes));
}

QStringList TFrameDiffTxt::StatusTexts() const
{
    return {stbLblDel->text(), stbLblMod->text(), stbLblAdd->text()};
}

// --- Rows -------------------------------------------------------------------

int TFrameDiffTxt::RowCount(TDiffSide side) const
{
    // Once compared, both sides have the same number of rows and a row number means the same pair
    // on either side. Before that each side counts its own lines.
    return FCompared ? int(FRows.size()) : int(FSource[side].size());
}

TChangeKind TFrameDiffTxt::RowKind(int row) const
{
    // Rows out of range, such as the extra rows of a gutter, and all rows before a comparison
    // count as unchanged.
    return FCompared && row >= 0 && row < int(FRows.size()) ? FRows[std::size_t(row)].Kind : ckNone;
}

int TFrameDiffTxt::RowLine(TDiffSide side, int row) const
{
    if (row < 0 || row >= RowCount(side))
        return -1;
    if (!FCompared)
        return row;
    const TCompareRec &rec = FRows[std::size_t(row)];
    if (side == dsLeft)
        return rec.Kind == ckAdd ? -1 : rec.oldIndex1;
    return rec.Kind == ckDelete ? -1 : rec.oldIndex2;
}

int TFrameDiffTxt::RowHeight() const
{
    return QFontMetrics(FView[dsLeft]->font()).height() + 2;
}

int TFrameDiffTxt::TextStartX() const
{
    return TextMargin + 3;
}

// Finds the highlighted spans of a changed row when it is first asked for and keeps them, so only
// rows that get painted are measured. One call fills both sides, and other kinds of row are marked
// as done with no spans. The reference stays valid until the caches are dropped.
const TLeftRightRecArray &TFrameDiffTxt::MarkUp(TDiffSide side, int row)
{
    static const TLeftRightRecArray none;
    if (!FCompared || row < 0 || row >= int(FRows.size()))
        return none;
    if (!bTextMarkedUp[std::size_t(row)]) {
        const TCompareRec &rec = FRows[std::size_t(row)];
        if (rec.Kind == ckModify)
            MarkUpLinePair(FSource[dsLeft].at(rec.oldIndex1), FSource[dsRight].at(rec.oldIndex2),
                           QFontMetrics(FView[dsLeft]->font()), TextStartX(), wsMarkUp[dsLeft][std::size_t(row)],
                           wsMarkUp[dsRight][std::size_t(row)]);
        bTextMarkedUp[std::size_t(row)] = true;
    }
    return wsMarkUp[side][std::size_t(row)];
}

void TFrameDiffTxt::PaintRow(QPainter &painter, const QRect &rect, TDiffSide side, bool gutter, int row,
                             bool selected, bool focused)
{
    // Rows are drawn in the text font, the one their highlights and widths
    // are measured with: under the skin's style sheet a view's viewport keeps
    // the application's font whatever font the view is given.
    painter.setFont(FView[dsLeft]->font());
    const QColor base = gutter ? FTheme.FocusedBackGround : FTheme.BackGround;
    // The layers build on each other: plain background, colour or hatching of the kind,
    // highlighted spans, selection, focus frame and finally the text. Moving a fill further down
    // would hide what was drawn before it.
    painter.fillRect(rect, base);
    const TChangeKind kind = RowKind(row);
    // An added row has its line on the right and a removed row on the left. That side gets the
    // kind's colour, and the side with the gap gets the hatching.
    const bool ownSide = (kind == ckAdd && side == dsRight) || (kind == ckDelete && side == dsLeft);
    const bool otherSide = (kind == ckAdd && side == dsLeft) || (kind == ckDelete && side == dsRight);
    // Gutters and views alike: the theme's text colour on plain rows.
    QColor textColor = FTheme.Text;
    if (kind == ckModify || ownSide) {
        const QColor fill = kind == ckModify ? FClrModif : kind == ckAdd ? FClrAdd : FClrDel;
        painter.fillRect(rect, fill);
        textColor = ContrastTextColor(fill);
    } else if (otherSide) {
        QColor hatch;
        if (side == dsLeft)
            hatch = gutter ? palette().color(QPalette::Dark) : palette().color(QPalette::Disabled, QPalette::Text);
        else
            hatch = gutter ? QColor(Qt::red) : FTheme.Text;
        painter.fillRect(rect, QBrush(hatch, Qt::BDiagPattern));
    }
    // Spans are measured from the left edge of the row and already include the text margin, so
    // only the left edge of the rectangle is added.
    if (!gutter && kind == ckModify)
        for (const TLeftRightRec &span : MarkUp(side, row))
            painter.fillRect(QRect(rect.left() + span.Left, rect.top(), span.Right - span.Left, rect.height()), FClrDel);
    if (selected && !gutter) {
        QColor overlay = FTheme.SelectedBackground;
        // On a changed row the selection is mostly transparent, so the colour of the kind shows
        // through and its contrast text colour is kept. An unchanged row is covered fully and
        // takes the selected text colour.
        overlay.setAlpha(kind == ckNone ? 255 : 90);
        painter.fillRect(rect, overlay);
        if (kind == ckNone)
            textColor = FTheme.SelectedText;
    }
    if (focused && !gutter) {
        painter.setPen(QPen(FTheme.SelectedBackground, 1, Qt::DotLine));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    const int line = RowLine(side, row);
    // A gap has no text to draw, but it has been given its hatching, selection and focus frame by
    // now.
    if (line < 0)
        return;
    painter.setPen(textColor);
    const QFontMetrics metrics(painter.font());
    // Centres the text in the row. RowHeight adds 2 pixels to the font height, which leaves 1
    // pixel above the text.
    const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    if (gutter) {
        const QString number = QString::number(line + 1);
        painter.drawText(rect.right() - TextMargin - metrics.horizontalAdvance(number), baseline, number);
    } else {
        painter.drawText(rect.left() + TextStartX(), baseline, DiffDisplayText(FSource[side].at(line)));
    }
}

// --- Scrolling, focus and navigation ----------------------------------------

void TFrameDiffTxt::ViewScrolled(TDiffSide side)
{
    // Setting the other scroll bars below fires this handler again for the other side; the guard
    // ends those nested calls at once.
    if (FChanging)
        return;
    FChanging = true;
    QTreeView *view = FView[side];
    FGutter[side]->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
    // Only compared texts have matching rows, so before a comparison each side scrolls alone with
    // its own gutter.
    if (FCompared) {
        const TDiffSide other = side == dsLeft ? dsRight : dsLeft;
        FView[other]->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        FView[other]->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value());
        FGutter[other]->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        PlaceIndicator(side);
    }
    FChanging = false;
    emit OnScrolledView();
}

// Marks on the overview bar the part of the rows visible in the given view. If no row lies near
// the bottom edge, the rows end inside the viewport and there is nothing to scroll to, so the
// indicator is hidden.
void TFrameDiffTxt::PlaceIndicator(TDiffSide scrolled)
{
    QTreeView *view = FView[scrolled];
    const int rows = int(FRows.size());
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    const QModelIndex bottom = view->indexAt(QPoint(1, view->viewport()->height() - 5));
    if (!FCompared || rows == 0 || !bottom.isValid()) {
        FOverview->HideIndicator();
        return;
    }
    const TIndicatorSpan span = DiffIndicatorSpan(FOverview->height(), rows, top.isValid() ? top.row() : 0,
                                                  bottom.row(), FOverview->IndicatorPenWidth(), scrolled == dsLeft);
    FOverview->SetIndicator(span.Top, span.Height);
}

void TFrameDiffTxt::DrawDiffSummary()
{
    FOverview->SetRowCount(int(FRows.size()));
    if (FRows.empty())
        return;
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // The picture is as high as the screen rather than the bar, and the bar scales it when
    // painting, so a resized window needs no new picture. Without a screen 1080 is used.
    const int height = shown ? shown->geometry().height() : 1080;
    const int width = std::max(1, FOverview->contentsRect().width());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(FTheme.BackGround);
    const TDiffSummaryLayout layout = DiffSummaryLayout(height, FRows);
    QPainter painter(&picture);
    for (const TDiffSummaryLine &line : layout.Lines) {
        const QColor color = line.Kind == ckAdd ? FClrAdd : line.Kind == ckDelete ? FClrDel : FClrModif;
        if (color == FTheme.BackGround)
            continue;
        painter.setPen(QPen(color, layout.PenWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(0, line.Y, width, line.Y);
    }
    // Painting has to end before the image is handed to the bar, as the painter still holds it
    // until then.
    painter.end();
    FOverview->SetPicture(picture);
}

void TFrameDiffTxt::ScrollToBarRow(int row)
{
    if (!FCompared || FRows.empty())
        return;
    row = std::clamp(row, 0, int(FRows.size()) - 1);
    // Scrolling the left view is enough, since ViewScrolled brings the right view, the gutters and
    // the indicator along.
    CenterRow(FView[dsLeft], FViewModel[dsLeft]->index(row));
}

int TFrameDiffTxt::FocusedRow() const
{
    // The right view can answer for both, because FocusRow sets the current row on either side.
    const QModelIndex current = FView[dsRight]->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFrameDiffTxt::FocusRow(TDiffSide side, int row, bool center)
{
    if (FChanging || row < 0 || row >= RowCount(side))
        return;
    // The guard keeps the focus and selection signals of both views from calling back into this
    // method while the two current rows are being set. It is released before MirrorSelection,
    // which would otherwise return without doing anything.
    FChanging = true;
    const TDiffSide other = side == dsLeft ? dsRight : dsLeft;
    const QModelIndex index = FViewModel[side]->index(row);
    // Navigation selects the row alone; a focus change keeps the selection.
    FView[side]->selectionModel()->setCurrentIndex(
        index, center ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    // Uncompared texts may differ in length, so the other side may not have this row and then
    // keeps its focus.
    if (row < RowCount(other))
        FView[other]->selectionModel()->setCurrentIndex(FViewModel[other]->index(row), QItemSelectionModel::NoUpdate);
    FChanging = false;
    MirrorSelection(side);
    if (center)
        CenterRow(FView[side], index);
}

// Scrolls a row to the middle of the view without moving sideways.
void TFrameDiffTxt::CenterRow(QTreeView *view, const QModelIndex &index)
{
    const int horizontal = view->horizontalScrollBar()->value();
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    view->horizontalScrollBar()->setValue(horizontal);
}

// The other view selects the same rows.
void TFrameDiffTxt::MirrorSelection(TDiffSide side)
{
    if (FChanging)
        return;
    FChanging = true;
    const TDiffSide other = side == dsLeft ? dsRight : dsLeft;
    // The whole selection is rebuilt and replaces the other view's, so rows deselected here are
    // deselected there too. Rows the other side does not have are left out.
    QItemSelection mirrored;
    for (const QModelIndex &selected : FView[side]->selectionModel()->selectedRows())
        if (selected.row() < RowCount(other))
            mirrored.select(FViewModel[other]->index(selected.row()), FViewModel[other]->index(selected.row()));
    FView[other]->selectionModel()->select(mirrored, QItemSelectionModel::ClearAndSelect);
    FChanging = false;
}

void TFrameDiffTxt::MirrorFocus(TDiffSide side)
{
    if (FChanging)
        return;
    const QModelIndex current = FView[side]->currentIndex();
    if (current.isValid())
        FocusRow(side, current.row(), false);
}

// The next changed row from 'from' in the direction of step; with
// skipCurrentBlock only one that follows at least one matching row.
int TFrameDiffTxt::FindDiff(int from, int step, bool skipCurrentBlock) const
{
    // With rows match, change, change, match, add and the focus on row 1, the search starts at row
    // 2, passes it as part of the same block, sees the match in row 3 and returns row 4. Without
    // skipCurrentBlock the first changed row is taken.
    bool afterMatch = !skipCurrentBlock;
    for (int row = from; row >= 0 && row < int(FRows.size()); row += step) {
        if (FRows[std::size_t(row)].Kind == ckNone)
            afterMatch = true;
        else if (afterMatch)
            return row;
    }
    return -1;
}

void TFrameDiffTxt::FocusFirstDiff()
{
    const int row = FindDiff(0, 1, false);
    row < 0 ? Beep() : FocusRow(dsRight, row, true);
}

void TFrameDiffTxt::FocusLastDiff()
{
    // Without rows the search starts at -1, finds nothing and ends in a beep.
    const int row = FindDiff(int(FRows.size()) - 1, -1, false);
    row < 0 ? Beep() : FocusRow(dsRight, row, true);
}

void TFrameDiffTxt::FocusNextDiff()
{
    const int current = FocusedRow();
    const int row = current < 0 ? FindDiff(0, 1, false) : FindDiff(current + 1, 1, true);
    row < 0 ? Beep() : FocusRow(dsRight, row, true);
}

void TFrameDiffTxt::FocusPrevDiff()
{
    const int current = FocusedRow();
    // Walking upwards meets a block at its end, so the focus lands on the last row of the previous
    // block rather than its first.
    const int row = current < 0 ? FindDiff(int(FRows.size()) - 1, -1, false) : FindDiff(current - 1, -1, true);
    row < 0 ? Beep() : FocusRow(dsRight, row, true);
}

// --- Merging ----------------------------------------------------------------

void TFrameDiffTxt::CopyDiffLTR(bool onlySelectedDiff)
{
    CopyDiff(dsLeft, onlySelectedDiff);
}

void TFrameDiffTxt::CopyDiffRTL(bool onlySelectedDiff)
{
    CopyDiff(dsRight, onlySelectedDiff);
}

// Rows are visited from the last to the first, so the positions of the rows
// still to visit stay valid in the target text.
void TFrameDiffTxt::CopyDiff(TDiffSide from, bool onlySelectedDiff)
{
    // Refused without a result, since the rows tell what to copy, and during a running job, which
    // works on the present texts.
    if (!FCompared || FJob)
        return;
    const TDiffSide to = from == dsLeft ? dsRight : dsLeft;
    // The same row kind means opposite things for the two directions: copying from the left, a
    // left-only line is inserted on the right and a right-only line is removed there.
    const TChangeKind onlyFrom = from == dsLeft ? ckDelete : ckAdd;
    const TChangeKind onlyTo = from == dsLeft ? ckAdd : ckDelete;
    auto position = [](const TCompareRec &rec, TDiffSide side) { return side == dsLeft ? rec.oldIndex1 : rec.oldIndex2; };
    std::set<int> selected;
    for (const QModelIndex &index : FView[from]->selectionModel()->selectedRows())
        selected.insert(index.row());
    // The changes go into a copy, because the rows still refer to the line positions of the
    // unchanged text. Only this text in memory is replaced in the end; no file is written.
    QStringList target = FSource[to];
    for (int row = int(FRows.size()) - 1; row >= 0; --row) {
        if (onlySelectedDiff && !selected.count(row))
            continue;
        const TCompareRec &rec = FRows[std::size_t(row)];
        if (rec.Kind == onlyTo) {
            target.removeAt(position(rec, to));
        } else if (rec.Kind == onlyFrom) {
            int next = row;
            while (next < int(FRows.size()) && FRows[std::size_t(next)].Kind == onlyFrom)
                ++next;
            const QString &line = FSource[from].at(position(rec, from));
            if (next < int(FRows.size()))
                target.insert(position(FRows[std::size_t(next)], to), line);
            else
                target.append(line);
        } else if (rec.Kind == ckModify) {
            target[position(rec, to)] = FSource[from].at(position(rec, from));
        }
    }
    // The offset is read before OpenStringList, which rebuilds the rows, and is stored after it
    // for CompareFinished to apply once the new rows are in place.
    const int offset = FView[dsLeft]->verticalScrollBar()->value();
    OpenStringList(to, target);
    FRestoreScroll = offset;
    DoCompare();
}

// --- File watch -------------------------------------------------------------

void TFrameDiffTxt::StartWatch(TDiffSide side)
{
    // Old watches go first, so that a side never watches its previous file or a folder left from
    // waiting. Comparing starts the watches, and ClearView ends them.
    StopWatch(side);
    if (!FFile[side].isEmpty() && ZMPosix::Exists(FFile[side]))
        FWatch[side]->addPath(FFile[side]);
}

void TFrameDiffTxt::StopWatch(TDiffSide side)
{
    const QStringList watched = FWatch[side]->files() + FWatch[side]->directories();
    if (!watched.isEmpty())
        FWatch[side]->removePaths(watched);
}

// An editor that saves by writing a new file and renaming it over the old
// one ends the watch on the old file: watch the new one, or the folder until
// the file is back.
void TFrameDiffTxt::WatchedFileChanged(TDiffSide side, const QString &path)
{
    if (path != FFile[side] || FFile[side].isEmpty())
        return;
    // Only a flag is set here. The user is asked by OnActivateInternal, so a file saved several
    // times in a row leads to one question.
    FFileHasChanged[side] = true;
    if (FWatch[side]->files().contains(path))
        return;
    const QString folder = ParentFolderOf(path);
    // Once the file is back, the folder watch has done its job and is replaced by one on the file.
    // While the file is missing, further folder changes find the folder already watched and add
    // nothing.
    if (ZMPosix::Exists(path)) {
        if (FWatch[side]->directories().contains(folder))
            FWatch[side]->removePath(folder);
        FWatch[side]->addPath(path);
    } else if (!FWatch[side]->directories().contains(folder)) {
        FWatch[side]->addPath(folder);
    }
}

bool TFrameDiffTxt::SaveDiffReport(const QString &path, QString &error) const
{
    const auto side = [this](TDiffSide s) {
        TReportText text;
        text.Path = FFile[s];
        text.Lines = FSource[s];
        text.FinalLineBreak = FFinalLineBreak[s];
        FindData found; // of the file a link leads to, as the text read is its
        if (const QString real = FFile[s].isEmpty() ? QString() : ZMPosix::CanonicalPath(FFile[s]);
            !real.isEmpty() && GetFindData(real, found))
            text.Modified = FileTimeToUtcDateTime(found.ftLastWriteTime);
        return text;
    };
    // The last flag tells the report whether the two texts have been compared, as a report can be
    // asked for without a result.
    return WriteReportFile(path, BuildTextDiffReport(side(dsLeft), side(dsRight), FCompared), error);
}

void TFrameDiffTxt::OnActivateInternal()
{
    // FAsking stops a second question while the first is open, since showing or closing a message
    // box can itself activate the window again.
    if (FAsking || (!FFileHasChanged[dsLeft] && !FFileHasChanged[dsRight]))
        return;
    FAsking = true;
    const int answer = Message(ZMText("ZMViewConfirmFileChanged"), MB_YESNO | MB_ICONQUESTION);
    FAsking = false;
    if (answer != IDYES)
        return;
    // One side is reloaded per call, the left first. If both files changed, the right flag stays
    // set and is asked about at the next activation.
    const TDiffSide side = FFileHasChanged[dsLeft] ? dsLeft : dsRight;
    FFileHasChanged[side] = false;
    StopWatch(side);
    const QString path = FFile[side];
    // The old text is cleared before loading, so if the file can no longer be read the side stays
    // empty instead of showing outdated lines; DoCompare then returns without starting a job.
    ClearView(side == dsLeft, side == dsRight);
    OpenFile(side, path);
    DoCompare();
}

// --- Paths, drops, layout ---------------------------------------------------

void TFrameDiffTxt::PathEdited(TDiffSide side)
{
    // Runs at each change the user types, and OpenFile ignores paths that are not regular files,
    // so the text loads as soon as the path is complete. Text set by the program does not trigger
    // it, as textEdited only reports the user's editing.
    const QString typed = FEdPath[side]->text().trimmed();
    if (typed.toLower() != FFile[side].trimmed().toLower())
        OpenFile(side, typed);
}

void TFrameDiffTxt::Browse(TDiffSide side)
{
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    }
    // One dialog serves both sides, so the connection of the previous use is removed first.
    // Otherwise the chosen file would also open on the side browsed before.
    disconnect(OpenDialog1, &QFileDialog::fileSelected, this, nullptr);
    OpenDialog1->setWindowTitle(ZMText(side == dsLeft ? "ZMDiffSelectLeftFile" : "ZMDiffSelectRightFile"));
    if (!FFile[side].isEmpty())
        OpenDialog1->setDirectory(ParentFolderOf(FFile[side]));
    QDir::Filters filters = OpenDialog1->filter();
    // Set at each opening, because the setting for hidden files may have changed since the dialog
    // was created.
    OpenDialog1->setFilter(ZMSettings::ShowHiddenSystem ? filters | QDir::Hidden : filters & ~QDir::Hidden);
    connect(OpenDialog1, &QFileDialog::fileSelected, this, [this, side](const QString &file) { OpenFile(side, file); });
    OpenDialog1->open();
}

void TFrameDiffTxt::SetPathPanelFocused(TDiffSide side, bool focused)
{
    QPalette pal = FPnlPath[side]->palette();
    pal.setColor(QPalette::Window, focused ? FTheme.FocusedBackGround : FTheme.BackGround);
    FPnlPath[side]->setPalette(pal);
}

// Tells which side a watched control belongs to. Anything not listed as a right-hand control
// counts as left.
TDiffSide TFrameDiffTxt::SideOf(QObject *control) const
{
    for (QObject *right : {static_cast<QObject *>(FEdPath[dsRight]), static_cast<QObject *>(FView[dsRight]->viewport()),
                           static_cast<QObject *>(FGutter[dsRight]->viewport()), static_cast<QObject *>(FView[dsRight])})
        if (control == right)
            return dsRight;
    return dsLeft;
}

// Handles drag enter, drag move and drop alike, as their events share the drop event base class.
// Only the first dropped item counts and it must be a regular file; otherwise the control keeps
// its own handling. The file is opened on the drop alone, the other two just accept the drag.
bool TFrameDiffTxt::HandleDrop(QObject *watched, QEvent *event)
{
    auto *drop = static_cast<QDropEvent *>(event);
    const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
    const QString first = urls.isEmpty() ? QString() : ZMPathFromBytes(PathOfFileUrl(urls.first().toEncoded()));
    if (first.isEmpty() || !ZMPosix::IsRegularFile(first))
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop)
        OpenFile(SideOf(watched), first);
    return true;
}

bool TFrameDiffTxt::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (HandleDrop(watched, event))
            return true;
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The path row above a text view is tinted while that view has the focus, to show the
        // active side. Entering a path edit sets up completion for both edits with the current
        // directory, and the destructor removes it.
        for (TDiffSide side : {dsLeft, dsRight}) {
            if (watched == FView[side])
                SetPathPanelFocused(side, event->type() == QEvent::FocusIn);
            if (watched == FEdPath[side] && event->type() == QEvent::FocusIn)
                for (QLineEdit *edit : FEdPath)
                    SetEditAutoComplete(edit, false, QDir::currentPath());
        }
        break;
    case QEvent::Wheel:
        // The gutters have no scroll bars: their wheel turns the text view.
        for (TDiffSide side : {dsLeft, dsRight})
            if (watched == FGutter[side]->viewport()) {
                // The text view's scroll bar then moves the gutter through ViewScrolled, so the
                // event must not be handled by the gutter as well.
                QApplication::sendEvent(FView[side]->viewport(), event);
                return true;
            }
        break;
    case QEvent::Resize:
        if (watched == pnlLists)
            ApplySplitterRatio();
        // The single column of a gutter always takes its full width, so the line numbers stay
        // aligned to the right edge.
        for (QTreeView *gutter : FGutter)
            if (watched == gutter->viewport())
                gutter->header()->resizeSection(0, gutter->viewport()->width());
        for (TDiffSide side : {dsLeft, dsRight})
            if (watched == FGutterSplitter[side])
                ApplyGutterWidth(side);
        for (TDiffSide side : {dsLeft, dsRight})
            if (watched == FView[side]->viewport()) {
                // The button floats over the viewport outside any layout, so it has to be centred
                // by hand at each resize.
                FLblNoFile[side]->adjustSize();
                FLblNoFile[side]->move((FView[side]->viewport()->width() - FLblNoFile[side]->width()) / 2,
                                       (FView[side]->viewport()->height() - FLblNoFile[side]->height()) / 2);
                AutoFitColumns();
            }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameDiffTxt::ApplyGutterWidth(TDiffSide side)
{
    const int total = FGutterSplitter[side]->width() - FGutterSplitter[side]->handleWidth();
    // If the splitter is too narrow for the remembered width it is left alone, since the text view
    // would get nothing or a negative size.
    if (total > FGutterWidth[side])
        FGutterSplitter[side]->setSizes({FGutterWidth[side], total - FGutterWidth[side]});
}

void TFrameDiffTxt::ApplySplitterRatio()
{
    const int total = pnlLists->width() - pnlLists->handleWidth();
    // The right side takes what the left leaves, so rounding loses no pixel: a total of 801 at 50
    // percent gives 400 and 401.
    if (total > 0)
        pnlLists->setSizes({total * FSplitterRatioPerc / 100, total - total * FSplitterRatioPerc / 100});
}

// --- Colours and fonts ------------------------------------------------------

void TFrameDiffTxt::SetColorAdded(const QColor &color)
{
    SetKindColor(FClrAdd, color);
}

void TFrameDiffTxt::SetColorDeleted(const QColor &color)
{
    SetKindColor(FClrDel, color);
}

void TFrameDiffTxt::SetColorModified(const QColor &color)
{
    SetKindColor(FClrModif, color);
}

void TFrameDiffTxt::SetKindColor(QColor &field, const QColor &color)
{
    field = color;
    // The summary picture holds the colours of the kinds and must be drawn again, while the views
    // read them at each paint and only need an update.
    DrawDiffSummary();
    for (QTreeView *view : FView)
        view->viewport()->update();
    for (QTreeView *view : FGutter)
        view->viewport()->update();
}

void TFrameDiffTxt::SetThemeColors(const TDiffTxtThemeColors &colors)
{
    FTheme = colors;
    for (TDiffSide side : {dsLeft, dsRight}) {
        for (QTreeView *view : {FView[side], FGutter[side]}) {
            QPalette pal = view->palette();
            // The gutter's base colour matches the one PaintRow fills with, so the area below the
            // last row looks like the rows.
            pal.setColor(QPalette::Base, view == FGutter[side] ? FTheme.FocusedBackGround : FTheme.BackGround);
            view->setPalette(pal);
            view->viewport()->update();
        }
        SetPathPanelFocused(side, FView[side]->hasFocus());
    }
    FOverview->SetColors(FTheme.Text, FTheme.HotColor, FTheme.BackGround);
    DrawDiffSummary();
}

void TFrameDiffTxt::SetTextFont(const QFont &font)
{
    FView[dsLeft]->setFont(font);
    UpdateVTFont();
}

// Carries the left view's font, which is the reference for all measuring, over to the right view
// and both gutters. A gutter starts wide enough for six digits and can shrink to three. The layout
// signals make the views ask for the row height again, and the highlight caches go because their
// spans were measured in the old font.
void TFrameDiffTxt::UpdateVTFont()
{
    const QFont font = FView[dsLeft]->font();
    FView[dsRight]->setFont(font);
    const QFontMetrics metrics(font);
    for (TDiffSide side : {dsLeft, dsRight}) {
        FGutter[side]->setFont(font);
        FGutter[side]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("000")) + 2 * TextMargin);
        FGutterWidth[side] = metrics.horizontalAdvance(QStringLiteral("000000")) + 2 * TextMargin;
        ApplyGutterWidth(side);
        emit FViewModel[side]->layoutChanged();
        emit FGutterModel[side]->layoutChanged();
    }
    DropMarkUpCaches();
}

int TFrameDiffTxt::Message(const QString &text, unsigned flags)
{
    return FMessage ? FMessage(text, flags) : 0;
}

void TFrameDiffTxt::Beep()
{
    if (FBeep)
        FBeep();
}

// ---------------------------------------------------------------------------

TDiffOverviewBar::TDiffOverviewBar(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(OverviewBarWidth);
    setMouseTracking(true);
}

void TDiffOverviewBar::SetPicture(const QImage &picture)
{
    FDiffSumBMP = picture;
    update();
}

void TDiffOverviewBar::SetIndicator(int top, int height)
{
    // At least one pixel high, so that the indicator stays visible for very long texts.
    FIndicator = QRect(0, top, width(), std::max(height, 1));
    FIndicatorVisible = true;
    update();
}

void TDiffOverviewBar::HideIndicator()
{
    FIndicatorVisible = false;
    update();
}

void TDiffOverviewBar::SetColors(const QColor &frame, const QColor &hot, const QColor &background)
{
    FFrameColor = frame;
    FHotColor = hot;
    FBackground = background;
    update();
}

void TDiffOverviewBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FDiffSumBMP.isNull())
        painter.fillRect(rect(), FBackground);
    else
        painter.drawImage(rect(), FDiffSumBMP);
    painter.setPen(FFrameColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FIndicatorVisible) {
        const int pen = IndicatorPenWidth();
        painter.setPen(QPen(FHovered ? QColor(Qt::red) : FHotColor, pen));
        // Moves the frame inwards so that a thick pen is not cut off at the edges. With a pen of 3
        // the adjustment is 1 and -2, and in a bar 16 pixels wide the lines lie at 1 and 14 and
        // cover pixels 0 to 15.
        painter.drawRect(FIndicator.adjusted(pen / 2, pen / 2, -(pen + 1) / 2, -(pen + 1) / 2));
    }
}

void TDiffOverviewBar::mousePressEvent(QMouseEvent *event)
{
    // Without rows there is nothing to map a click to, and as no press is recorded, a following
    // drag is ignored too.
    if (event->button() != Qt::LeftButton || FRowCount <= 0)
        return;
    FpbDiffPressed = true;
    FpbDiffLastYHit = int(event->globalPosition().y());
    emit RowWanted(DiffBarRowAt(height(), FRowCount, int(event->position().y())));
}

void TDiffOverviewBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!FpbDiffPressed || !(event->buttons() & Qt::LeftButton))
        return;
    // The global position only tells the direction of the drag; the row comes from the position
    // inside the bar, just as for a click.
    const int y = int(event->globalPosition().y());
    const bool up = y < FpbDiffLastYHit;
    const bool down = y > FpbDiffLastYHit;
    // The indicator follows only while it stays inside the bar.
    if ((up && FIndicator.top() > 0) || (down && FIndicator.bottom() < height() - 1) || !FIndicatorVisible) {
        FpbDiffLastYHit = y;
        emit RowWanted(DiffBarRowAt(height(), FRowCount, int(event->position().y())));
    }
}

void TDiffOverviewBar::mouseReleaseEvent(QMouseEvent *)
{
    FpbDiffPressed = false;
}

void TDiffOverviewBar::enterEvent(QEnterEvent *)
{
    FHovered = true;
    update();
}

void TDiffOverviewBar::leaveEvent(QEvent *)
{
    FHovered = false;
    // Leaving the bar also ends a drag, so moving back in with the button held does not scroll
    // until the next press.
    FpbDiffPressed = false;
    update();
}

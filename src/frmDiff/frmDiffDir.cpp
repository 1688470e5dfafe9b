/*
 * Shows the comparison of two folders as two trees side by side and carries out what the user
 * decides about the differences. One model over the comparison's pairs feeds both trees, which
 * share a selection model and each hide the other's columns. DoCompare checks the roots, StartRun
 * starts the job under a progress dialog, and CompareThreadTerminated stores the result in FData,
 * fills the trees and applies the show options. Marks are kept in the pairs, turned into path
 * lists and handed to the sync dialog, whose end compares again. Model indexes carry raw pointers
 * to those pairs, so Reset and OpenFolder detach the model before they release FData.
 */
#include "frmDiff/frmDiffDir.h"

#include "frmDiff/formDiffOps.h"
#include "frmDiff/frmDiffText.h"
#include "frmDiff/uDiffReports.h"
#include "Utils/libFileUtils.h"
#include "Utils/uImageLists.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QDockWidget>
#include <QMainWindow>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Columns of the one model: the status, then name, size and date of each side.
enum TDirColumn { colStatus, colName1, colSize1, colDate1, colName2, colSize2, colDate2, colCount };
// Also the left text margin of the right path box, so that its text starts where the names start,
// after the status column.
constexpr int StatusColumnWidth = 20;

// The status column lies below colName2 and so counts as side 0: its cell takes the colours of the
// left side although the right tree shows it.
int SideOfColumn(int column) { return column >= colName2 ? 1 : 0; }

// Index of the status picture of a pair (the pictures' own numbering).
int StatusImageIndex(const TFolderDiffItem &pair)
{
    // A mark takes precedence over the result of the comparison: a pair marked otCopyLTR shows
    // picture 8 even when its content could not be read. Marks not listed here fall through to the
    // result.
    switch (pair.OperationTodo) {
    case otCopyLTR: return 8;
    case otCopyRTL: return 9;
    case otMoveLTR: return 10;
    case otMoveRTL: return 11;
    case otDelLeft: return 17;
    case otDelRight: return 18;
    case otDelBoth: return 20;
    default: break;
    }
    if (pair.ContentError)
        return 21;
    // Folder pictures lie four above those of files: left only is 1 for a file and 5 for a folder,
    // and an identical folder gives 3 + 4 = 7.
    const int folder = pair.IsFolder ? 4 : 0;
    switch (pair.Existence) {
    case esUnk: return 19;
    case esLeft: return 1 + folder;
    case esRight: return 2 + folder;
    case esBoth: return (pair.Modified ? 0 : 3) + folder;
    }
    return -1;
}

// The status pictures, drawn once: a coloured disc with a sign.
QIcon StatusIcon(int index)
{
    // Lasts as long as the process, so an index is painted once and then copied from here. It has
    // no lock and holds pixmaps, so it belongs to the UI thread.
    static QHash<int, QIcon> cache;
    if (const auto it = cache.constFind(index); it != cache.constEnd())
        return *it;
    struct TLook
    {
        const char16_t *Sign;
        QColor Color;
    };
    TLook look{u"?", QColor(128, 128, 128)};
    // Results 0 to 7 share four signs by their remainder, so a left-only folder, 5, takes case 1.
    // Marks are multiplied by 100 so that they cannot meet a remainder: 8 becomes 800 instead of
    // 0. An index of -1 matches no case and keeps the grey question mark.
    switch (index >= 8 ? 100 * index : index % 4) {
    case 0: look = {u"\u2260", QColor(230, 140, 0)}; break;  // modified
    case 1: look = {u"\u25C0", QColor(200, 40, 40)}; break;  // left only
    case 2: look = {u"\u25B6", QColor(40, 140, 40)}; break;  // right only
    case 3: look = {u"=", QColor(90, 90, 200)}; break;       // identical
    case 800: look = {u"\u2192", QColor(30, 110, 220)}; break;
    case 900: look = {u"\u2190", QColor(30, 110, 220)}; break;
    case 1000: look = {u"\u21D2", QColor(150, 60, 200)}; break;
    case 1100: look = {u"\u21D0", QColor(150, 60, 200)}; break;
    case 1700: look = {u"\u2715", QColor(200, 40, 40)}; break;
    case 1800: look = {u"\u2715", QColor(200, 40, 40)}; break;
    case 1900: look = {u"?", QColor(128, 128, 128)}; break;
    case 2000: look = {u"\u2715", QColor(120, 0, 0)}; break;
    case 2100: look = {u"!", QColor(220, 0, 0)}; break;
    default: break;
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.Color);
    if (index >= 4 && index < 8)
        painter.drawRoundedRect(QRectF(1, 2, 14, 12), 2, 2); // folders: a box
    else
        painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf16(look.Sign));
    painter.end();
    return cache[index] = QIcon(pixmap);
}

// Times are converted from UTC to local time only for display; one that gives no valid date leaves
// the cell empty.
QString DateText(quint64 fileTime)
{
    const QDateTime utc = FileTimeToUtcDateTime(fileTime);
    return utc.isValid() ? QLocale().toString(utc.toLocalTime(), QLocale::ShortFormat) : QString();
}

// One of the two trees. They share one selection, so the current index may
// be of the other tree's columns, hidden here: such an index brings its row
// into view and leaves this tree's sideways offset alone (a click in one tree
// shifted the other sideways and cut off the start of its names).
class TDiffDirTree : public QTreeView
{
public:
    using QTreeView::QTreeView;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (!index.isValid() || !isColumnHidden(index.column())) {
            QTreeView::scrollTo(index, hint);
            return;
        }
        const int sideways = horizontalScrollBar()->value();
        // treePosition() is the name column BuildControls chose for this tree, so the index passed
        // on lies in a column this tree shows.
        QTreeView::scrollTo(index.siblingAtColumn(treePosition()), hint);
        horizontalScrollBar()->setValue(sideways);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The one model of both trees: rows are pairs, columns both sides.

class TDiffDirModel : public QAbstractItemModel
{
public:
    explicit TDiffDirModel(TFrameDiffDir *frame) : QAbstractItemModel(frame), FFrame(frame) {}

    // The reset makes the views and the shared selection drop the indexes they hold, and with them
    // the expanded and hidden rows, which have to be set again afterwards. The model does not own
    // the data: the caller keeps it alive until another comparison or null is set.
    void SetComparison(const TDirComparison *data)
    {
        beginResetModel();
        FData = data;
        endResetModel();
    }
    const TDirComparison *Comparison() const { return FData; }

    static TFolderDiffItem *PairOf(const QModelIndex &index)
    {
        return index.isValid() ? static_cast<TFolderDiffItem *>(index.internalPointer()) : nullptr;
    }
    // Row must equal the pair's position in Roots or in its parent's ChildrenItems. index() builds
    // from those positions, and Qt takes two indexes as equal only when row, column and pointer
    // agree.
    QModelIndex IndexOf(const TFolderDiffItem *pair, int column = colName1) const
    {
        return pair ? createIndex(pair->Row, column, const_cast<TFolderDiffItem *>(pair)) : QModelIndex();
    }
    void PairChanged(const TFolderDiffItem *pair)
    {
        emit dataChanged(IndexOf(pair, 0), IndexOf(pair, colCount - 1));
    }
    // One signal per pair, because the range of a dataChanged signal lies under a single parent
    // and cannot span the levels of the tree.
    void AllChanged()
    {
        if (FData)
            for (const auto &pair : FData->Pairs)
                PairChanged(pair.get());
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (!FData || row < 0 || column < 0 || column >= colCount)
            return {};
        const std::vector<TFolderDiffItem *> &rows = parent.isValid() ? PairOf(parent)->ChildrenItems : FData->Roots;
        return row < int(rows.size()) ? createIndex(row, column, rows[std::size_t(row)]) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const TFolderDiffItem *pair = PairOf(child);
        // Parents are given in column 0, in step with rowCount, which reports children for that
        // column only.
        return pair && pair->ParentItem ? IndexOf(pair->ParentItem, 0) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!FData)
            return 0;
        if (!parent.isValid())
            return int(FData->Roots.size());
        return parent.column() == 0 ? int(PairOf(parent)->ChildrenItems.size()) : 0;
    }
    int columnCount(const QModelIndex & = {}) const override { return colCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole) {
            switch (section) {
            case colName1:
            case colName2: return ZMText("ZMDiffColName");
            case colSize1:
            case colSize2: return ZMText("ZMDiffColSize");
            case colDate1:
            case colDate2: return ZMText("ZMDiffColDate");
            default: return QString();
            }
        }
        if (role == Qt::TextAlignmentRole && section != colName1 && section != colName2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const TFolderDiffItem *pair = PairOf(index);
        if (!pair)
            return {};
        const int column = index.column();
        const int side = SideOfColumn(column);
        // Null when the entry is missing on this side. The name cell then falls back to the pair's
        // display name with a disabled icon, and size and date stay empty.
        const TFolderItem *item = side == 0 ? pair->FolderItem1 : pair->FolderItem2;
        switch (role) {
        case Qt::DisplayRole:
            switch (column) {
            case colName1:
            case colName2: return item ? item->Name : pair->DisplayName;
            case colSize1:
            case colSize2: return item && !item->IsFolder ? FormatFileSize(ZMSizeFormatDynamic, item->Size) : QString();
            case colDate1:
            case colDate2: return item ? DateText(item->ModDate) : QString();
            default: return {};
            }
        case Qt::DecorationRole:
            if (column == colStatus)
                return StatusIcon(StatusImageIndex(*pair));
            if (column == colName1 || column == colName2) {
                const QIcon icon = TypeIcon(*pair);
                return item ? icon : QIcon(icon.pixmap(16, 16, QIcon::Disabled));
            }
            return {};
        case Qt::TextAlignmentRole:
            if (column == colStatus)
                return int(Qt::AlignCenter);
            return column == colName1 || column == colName2 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                            : int(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::BackgroundRole: {
            // The colour is tried before the hatching. For a one-sided pair the two fall on
            // different cells: the side that has the entry is coloured, the side that lacks it is
            // hatched.
            const QColor color = CellColor(*pair, side);
            if (color.isValid())
                return QBrush(color);
            if (IsHatched(*pair, side))
                return QBrush(FFrame->ThemeColors().Text.isValid() ? FFrame->ThemeColors().Text : QColor(Qt::gray),
                              Qt::BDiagPattern);
            return {};
        }
        case Qt::ForegroundRole: {
            // On a coloured cell the text must contrast with that colour rather than follow the
            // theme, which knows nothing of the cell's background.
            const QColor color = CellColor(*pair, side);
            if (color.isValid())
                return QBrush(ContrastTextColor(color));
            return FFrame->ThemeColors().Text.isValid() ? QVariant(QBrush(FFrame->ThemeColors().Text)) : QVariant();
        }
        default: return {};
        }
    }

private:
    // The colour of a side's cells, invalid for none.
    QColor CellColor(const TFolderDiffItem &pair, int side) const
    {
        // The left side is read as the older state: an entry found only there takes the deleted
        // colour, one found only on the right the added colour. A modified pair is coloured on
        // both sides.
        if (pair.Existence == esLeft && side == 0)
            return FFrame->ColorDeleted();
        if (pair.Existence == esRight && side == 1)
            return FFrame->ColorAdded();
        if (pair.Existence == esBoth && pair.Modified)
            return FFrame->ColorModified();
        return {};
    }
    // The icon of the pair's type (by name, or a folder's), looked up once
    // per pair; the file is never read.
    static QIcon TypeIcon(const TFolderDiffItem &pair)
    {
        // A negative IconIndex means not looked up yet, so the pair itself serves as the cache. A
        // lookup that returned a negative number would be repeated at the next paint.
        if (pair.IconIndex < 0)
            pair.IconIndex = GetTypeSystemIconIndex(pair.IsFolder ? QString() : ExtensionOf(pair.DisplayName),
                                                    false,
                                                    pair.IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
        QIcon icon;
        // Without a system list, or when it yields no picture, the style's plain file or folder
        // icon is used, so a row is not left without one for that reason.
        if (const TZMImageList *list = GetSystemImageListSmall(); !list || !list->ExtractIcon(pair.IconIndex, icon))
            icon = QApplication::style()->standardIcon(pair.IsFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
        return icon;
    }
    static bool IsHatched(const TFolderDiffItem &pair, int side)
    {
        return (pair.Existence == esLeft && side == 1) || (pair.Existence == esRight && side == 0);
    }

    TFrameDiffDir *FFrame;
    const TDirComparison *FData = nullptr;
};

// ---------------------------------------------------------------------------
// The progress dialog of a run: counts, pause, abort, and the switch that
// restarts the run with the content check changed. It listens to the job.

class TformComparisonProgress : public QDialog
{
public:
    explicit TformComparisonProgress(QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(ZMText("ZMDiffProgressTitle"));
        setWindowModality(Qt::WindowModal);
        auto *layout = new QGridLayout(this);
        layout->addWidget(new QLabel(ZMText("ZMDiffProgressItems"), this), 0, 0);
        lblNumberOfItemsValue = new QLabel(QStringLiteral("0"), this);
        layout->addWidget(lblNumberOfItemsValue, 0, 1);
        layout->addWidget(new QLabel(ZMText("ZMDiffProgressCompared"), this), 1, 0);
        lblNumberOfItemsComparedValue = new QLabel(QStringLiteral("0"), this);
        layout->addWidget(lblNumberOfItemsComparedValue, 1, 1);
        prgComparison = new QProgressBar(this);
        layout->addWidget(prgComparison, 2, 0, 1, 3);
        lblIgnoreContent = new QLabel(this);
        ToggleIgnoreContent = new QCheckBox(this);
        layout->addWidget(lblIgnoreContent, 3, 0);
        layout->addWidget(ToggleIgnoreContent, 3, 1);
        btnPause = new QPushButton(ZMText("ZMOpsPrgsPause"), this);
        btnCancel = new QPushButton(ZMText("ZMDiffCancel"), this);
        layout->addWidget(btnPause, 4, 1);
        layout->addWidget(btnCancel, 4, 2);
        // The caption is not changed here. It follows PausedChanged, so it also stays right when
        // AskAbort holds and releases the job.
        connect(btnPause, &QPushButton::clicked, this, [this] {
            if (FJob)
                FJob->SetPaused(!FJob->IsPaused());
        });
        connect(btnCancel, &QPushButton::clicked, this, &TformComparisonProgress::AskAbort);
        connect(ToggleIgnoreContent, &QCheckBox::toggled, this, [this](bool checked) {
            // The caption is set before the guard below, so that it also follows changes made by
            // the code and not just the user's clicks.
            ToggleIgnoreContent->setText(ZMText(checked ? "ZMYes" : "ZMNo"));
            // FSettingToggle marks the code's own changes, in Attach and when the switch is put
            // back after a refusal. Without it these would ask about a restart in turn.
            if (FSettingToggle || !FJob)
                return;
            // Switching restarts the run, so it asks as Cancel does; kept
            // running, the run keeps its setting and the switch shows it.
            if (AskAbort()) {
                // Cancel has been requested by now. When the job ends, CompareThreadTerminated
                // reads this flag and the state of the switch and starts the next run.
                FRestartWanted = true;
            } else {
                FSettingToggle = true;
                ToggleIgnoreContent->setChecked(!checked);
                FSettingToggle = false;
            }
        });
    }

    // Follows a new run's job.
    void Attach(TZMJob *job, bool ignoreContent, const QString &toggleLabel)
    {
        FJob = job;
        FRestartWanted = false;
        FSettingToggle = true;
        ToggleIgnoreContent->setChecked(ignoreContent);
        ToggleIgnoreContent->setText(ZMText(ignoreContent ? "ZMYes" : "ZMNo"));
        FSettingToggle = false;
        lblIgnoreContent->setText(toggleLabel);
        btnPause->setText(ZMText("ZMOpsPrgsPause"));
        connect(job, &TZMJob::ProgressChanged, this, [this] { Refresh(); });
        connect(job, &TZMJob::PausedChanged, this,
                [this](bool paused) { btnPause->setText(ZMText(paused ? "ZMOpsPrgsResume" : "ZMOpsPrgsPause")); });
        Refresh();
    }
    // Without a job, closing and rejecting close the window instead of asking.
    // CompareThreadTerminated relies on this and detaches before it calls close().
    void Detach() { FJob = nullptr; }
    bool RestartWanted() const { return FRestartWanted; }
    bool IgnoreContent() const { return ToggleIgnoreContent->isChecked(); }
    TZMJob *Job() const { return FJob; }
    void SetAbortQuestion(std::function<int(const QString &, unsigned)> ask) { FAsk = std::move(ask); }

    QCheckBox *ToggleIgnoreContent;
    QPushButton *btnPause, *btnCancel;

protected:
    // While a job is attached, closing merely asks. Even after a yes the window stays until the
    // end of the job detaches it or starts the next run in it.
    void closeEvent(QCloseEvent *event) override
    {
        if (FJob) {
            event->ignore();
            AskAbort();
        } else {
            QDialog::closeEvent(event);
        }
    }
    void reject() override
    {
        if (FJob)
            AskAbort();
        else
            QDialog::reject();
    }

private:
    void Refresh()
    {
        if (!FJob)
            return;
        const TZMJobProgress progress = FJob->Progress();
        lblNumberOfItemsValue->setText(QString::number(progress.TotalItems));
        lblNumberOfItemsComparedValue->setText(QString::number(progress.DoneItems));
        // The bar counts in int, so larger numbers are capped at INT_MAX. As long as the total is
        // 0, minimum and maximum are both 0, which Qt draws as a busy bar.
        prgComparison->setMaximum(int(qMin<qint64>(progress.TotalItems, INT_MAX)));
        prgComparison->setValue(int(qMin<qint64>(progress.DoneItems, INT_MAX)));
    }
    // Holds the run while the user answers; true when the answer stops it.
    // A run the user had paused stays paused when it goes on.
    bool AskAbort()
    {
        if (!FJob)
            return false;
        // The question may run an event loop of its own, in which the job can finish and be
        // deleted. The guarded pointer tells this afterwards, and the answer then counts as not
        // stopping anything.
        QPointer<TZMJob> job = FJob;
        const bool wasPaused = job->IsPaused();
        job->SetPaused(true);
        // Answer 6 is the one that stops the run. With no question function set it is assumed, so
        // the run is stopped without asking.
        const int answer = FAsk ? FAsk(ZMText("ZMOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) : 6;
        if (!job)
            return false;
        const bool abort = answer == 6;
        if (abort)
            job->Cancel();
        // Cancelling always lifts the pause, while a run that goes on returns to the state it had
        // before the question.
        job->SetPaused(wasPaused && !abort);
        return abort;
    }

    QLabel *lblNumberOfItemsValue, *lblNumberOfItemsComparedValue, *lblIgnoreContent;
    QProgressBar *prgComparison;
    QPointer<TZMJob> FJob;
    bool FRestartWanted = false;
    bool FSettingToggle = false;
    std::function<int(const QString &, unsigned)> FAsk;
};

// ---------------------------------------------------------------------------

TFrameDiffDir::TFrameDiffDir(QWidget *parent) : QWidget(parent)
{
    FMessage = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    FBeep = [] { QApplication::beep(); };
    FClrAdded = FClrDeleted = QColor(0xFF, 0xBB, 0xBB);
    FClrModified = QColor(0xFF, 0xDD, 0xDD);
    // The order counts: the trees need the model, the toolbar needs the actions, and UpdateActions
    // reads the selection of the finished trees.
    FModel = new TDiffDirModel(this);
    BuildActions();
    BuildControls();
    UpdateActions();
}

TFrameDiffDir::~TFrameDiffDir()
{
    if (FRun) {
        // Cancelled and waited for before anything else is taken down, since the job reports its
        // end to this frame.
        FRun->Job().Cancel();
        FRun->Job().Wait();
    }
    // The children go after this object, and their last signals (a path box
    // losing the focus, a scroll bar set back) would reach it half destroyed.
    for (int side = 0; side < 2; ++side) {
        FEdPath[side]->disconnect(this);
        // This connection's receiver is the other scroll bar, not the frame, although its lambda
        // uses the frame's FChanging. Disconnecting the frame would therefore miss it, so it is
        // cut between the two bars.
        disconnect(FTree[side]->verticalScrollBar(), &QScrollBar::valueChanged, FTree[1 - side]->verticalScrollBar(), nullptr);
    }
    // The members, FData among them, are destroyed before the child widgets. The trees would
    // otherwise still hold a model whose pairs are gone.
    FModel->SetComparison(nullptr);
}

void TFrameDiffDir::BuildActions()
{
    const struct
    {
        TOperationTodo Mark;
        const char *Key;
    } actions[] = {
        {otCopyLTR, "ZMDiffActCopyLTR"},         {otCopyRTL, "ZMDiffActCopyRTL"},
        {otMoveLTR, "ZMDiffActMoveLTR"},         {otMoveRTL, "ZMDiffActMoveRTL"},
        {otNone, "ZMDiffActClearOps"},           {otDelLeft, "ZMDiffActDelLeft"},
        {otDelRight, "ZMDiffActDelRight"},       {otDelBoth, "ZMDiffActDelBoth"},
        {otCompare, "ZMDiffActCompareFiles"},    {otQuickViewLeft, "ZMDiffActQuickViewLeft"},
        {otQuickViewRight, "ZMDiffActQuickViewRight"}, {otEditLeft, "ZMDiffActEditLeft"},
        {otEditRight, "ZMDiffActEditRight"},
    };
    for (const auto &entry : actions) {
        auto *action = new QAction(ZMText(entry.Key), this);
        action->setData(int(entry.Mark));
        // The table is a local and has gone by the time an action fires, so the lambda captures a
        // copy of the mark.
        const TOperationTodo mark = entry.Mark;
        connect(action, &QAction::triggered, this, [this, mark] { RunMark(mark); });
        // FActions is indexed by the mark itself. UpdateActions and ShowContextMenu walk all of it
        // without testing for null, so a new mark within its range needs a row in the table above.
        FActions[mark] = action;
    }
    // These are the picture numbers StatusImageIndex gives to marked pairs, so a button looks like
    // the mark it sets. Clearing borrows 3, the picture of an identical file.
    FActions[otCopyLTR]->setIcon(StatusIcon(8));
    FActions[otCopyRTL]->setIcon(StatusIcon(9));
    FActions[otMoveLTR]->setIcon(StatusIcon(10));
    FActions[otMoveRTL]->setIcon(StatusIcon(11));
    FActions[otDelLeft]->setIcon(StatusIcon(17));
    FActions[otDelRight]->setIcon(StatusIcon(18));
    FActions[otDelBoth]->setIcon(StatusIcon(20));
    FActions[otNone]->setIcon(StatusIcon(3));
    actSynchronize = new QAction(ZMText("ZMDiffActSynchronize"), this);
    actSynchronize->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    connect(actSynchronize, &QAction::triggered, this, &TFrameDiffDir::Synchronize);
}

void TFrameDiffDir::BuildControls()
{
    // The toolbar and the two option panels dock inside the frame, where the
    // user may move them; the tool window keeps their layout between runs.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FDocks = new QMainWindow(this);
    FDocks->setObjectName(QStringLiteral("FrameDiffDirDocks"));
    // A QMainWindow makes itself a top-level window even when it has a parent. Resetting the flags
    // embeds it in the layout.
    FDocks->setWindowFlags(Qt::Widget);
    FDocks->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    outer->addWidget(FDocks);
    auto *client = new QWidget(FDocks);
    FDocks->setCentralWidget(client);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    tbMainDiffDir = FDocks->addToolBar(QStringLiteral("tbMainDiffDir"));
    // saveState and restoreState recognise toolbars and docks by object name, so renaming one
    // loses the place saved for it.
    tbMainDiffDir->setObjectName(QStringLiteral("tbMainDiffDir"));
    tbMainDiffDir->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (TOperationTodo mark : {otCopyLTR, otCopyRTL, otMoveLTR, otMoveRTL, otNone, otDelLeft, otDelRight, otDelBoth})
        tbMainDiffDir->addAction(FActions[mark]);
    tbMainDiffDir->addSeparator();
    tbMainDiffDir->addAction(actSynchronize);
    lblDiffState = new QLabel(client);
    layout->addWidget(lblDiffState);

    auto *body = new QHBoxLayout;
    pnlTrees = new QSplitter(Qt::Horizontal, client);
    for (int side = 0; side < 2; ++side) {
        auto *panel = new QWidget(pnlTrees);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->setSpacing(1);
        auto *pathRow = new QHBoxLayout;
        FEdPath[side] = new QLineEdit(panel);
        FEdPath[side]->setAcceptDrops(false);
        if (side == 1)
            FEdPath[side]->setTextMargins(StatusColumnWidth, 0, 0, 0);
        auto *browse = new QToolButton(panel);
        browse->setText(QStringLiteral("…"));
        connect(browse, &QToolButton::clicked, this, [this, side] { Browse(side); });
        // editingFinished comes on Return and also when the box loses the focus. OpenFolder
        // returns early for an unchanged folder, so merely leaving the box does not throw the
        // comparison away.
        connect(FEdPath[side], &QLineEdit::editingFinished, this,
                [this, side] { OpenFolder(side, FEdPath[side]->text().trimmed()); });
        pathRow->addWidget(FEdPath[side], 1);
        pathRow->addWidget(browse);
        panelLayout->addLayout(pathRow);

        auto *tree = new TDiffDirTree(panel);
        FTree[side] = tree;
        tree->setModel(FModel);
        tree->setUniformRowHeights(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->setAcceptDrops(true);
        tree->viewport()->setAcceptDrops(true);
        // The drag events of an item view arrive at its viewport, so the filter sits there and not
        // on the tree.
        tree->viewport()->installEventFilter(this);
        tree->setAllColumnsShowFocus(true);
        panelLayout->addWidget(tree, 1);
        connect(tree, &QTreeView::customContextMenuRequested, this,
                [this, tree](const QPoint &pos) { ShowContextMenu(tree->viewport()->mapToGlobal(pos)); });
        connect(tree, &QTreeView::doubleClicked, this, [this] { RunFileCommand(otCompare); });
    }
    FEdPath[0]->installEventFilter(this);
    FEdPath[1]->installEventFilter(this);
    FEdPath[0]->setAcceptDrops(true);
    FEdPath[1]->setAcceptDrops(true);
    // One selection for both trees: the same pairs are selected and focused.
    FTree[1]->setSelectionModel(FTree[0]->selectionModel());
    // The status column is not one of the left columns, so it is hidden in the left tree and shown
    // in the right one.
    for (int column = 0; column < colCount; ++column) {
        const bool leftColumn = column >= colName1 && column <= colDate1;
        FTree[0]->setColumnHidden(column, !leftColumn);
        FTree[1]->setColumnHidden(column, leftColumn);
    }
    // The right tree draws its status column first; its tree lines go with the name.
    FTree[1]->header()->moveSection(FTree[1]->header()->visualIndex(colStatus), 0);
    FTree[1]->setTreePosition(colName2);
    FTree[0]->setTreePosition(colName1);
    FTree[1]->header()->resizeSection(colStatus, StatusColumnWidth);
    FTree[1]->header()->setSectionResizeMode(colStatus, QHeaderView::Fixed);
    // A left click on a row's status opens the menu beside that column.
    connect(FTree[1], &QTreeView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() != colStatus)
            return;
        const QRect cell = FTree[1]->visualRect(index);
        ShowContextMenu(FTree[1]->viewport()->mapToGlobal(QPoint(cell.right() + 1, cell.top())));
    });
    for (int side = 0; side < 2; ++side) {
        FTree[side]->header()->resizeSection(side == 0 ? colName1 : colName2, 220);
        FTree[side]->header()->resizeSection(side == 0 ? colSize1 : colSize2, 100);
    }
    // The selection model is shared, so a change made in either tree arrives through this one
    // connection.
    connect(FTree[0]->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFrameDiffDir::CurrentChanged);
    connect(FTree[0]->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    for (int side = 0; side < 2; ++side) {
        QTreeView *self = FTree[side];
        QTreeView *other = FTree[1 - side];
        // Each bar drives the other. FChanging stops the echo: the second bar's own signal returns
        // at once instead of setting the first again.
        connect(self->verticalScrollBar(), &QScrollBar::valueChanged, other->verticalScrollBar(), [this, other](int value) {
            if (FChanging)
                return;
            FChanging = true;
            other->verticalScrollBar()->setValue(value);
            FChanging = false;
        });
        // These need no guard, since expanding an expanded row or collapsing a collapsed one emits
        // no signal, and the echo ends there.
        connect(self, &QTreeView::expanded, other, [other](const QModelIndex &index) { other->expand(index); });
        connect(self, &QTreeView::collapsed, other, [other](const QModelIndex &index) { other->collapse(index); });
    }
    body->addWidget(pnlTrees, 1);
    layout->addLayout(body, 1);
    BuildOptionsPanels();

    auto *status = new QHBoxLayout;
    stbLblDel = new QLabel(client);
    stbLblMod = new QLabel(client);
    stbLblAdd = new QLabel(client);
    stbLblTotalItems = new QLabel(client);
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd})
        status->addWidget(label);
    status->addWidget(stbLblTotalItems, 1);
    layout->addLayout(status);
    connect(pnlTrees, &QSplitter::splitterMoved, this, [this] {
        // The split is kept as a whole percentage of the width: a left side of 300 in 800 is
        // stored as 37. resizeEvent works out the sizes from it, so the proportion survives a
        // resize.
        const int total = pnlTrees->width();
        if (total > 0)
            FSplitterRatioPerc = pnlTrees->sizes().value(0) * 100 / total;
    });
}

namespace {
// A panel of the frame's dock: moved and floated, never closed (the options
// would have no way back).
QWidget *NewDockPanel(QMainWindow *docks, const char *name, const char *captionKey)
{
    auto *dock = new QDockWidget(ZMText(captionKey), docks);
    dock->setObjectName(QLatin1String(name));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *panel = new QWidget(dock);
    dock->setWidget(panel);
    docks->addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    return panel;
}
} // namespace

void TFrameDiffDir::BuildOptionsPanels()
{
    QWidget *compare = NewDockPanel(FDocks, "dpCompareOptions", "ZMDiffCompareOptions");
    auto *compareLayout = new QVBoxLayout(compare);
    const auto addOption = [&](QCheckBox *&box, const char *key, bool TDirCompareOptions::*field) {
        box = new QCheckBox(ZMText(key), compare);
        box->setChecked(FOptions.*field);
        compareLayout->addWidget(box);
        QCheckBox *target = box;
        // Connected to clicked and not to toggled: setChecked from code, as in SetCompareOption
        // and CompareThreadTerminated, then starts no further comparison.
        connect(box, &QCheckBox::clicked, this, [this, field, target](bool checked) { SetCompareOption(field, target, checked); });
    };
    addOption(chkIgnoreCase, "ZMDiffOptIgnoreCase", &TDirCompareOptions::IgnoreNameCase);
    addOption(chkRecursive, "ZMDiffOptRecursive", &TDirCompareOptions::Recursive);
    addOption(chkIgnoreDate, "ZMDiffOptIgnoreDate", &TDirCompareOptions::IgnoreDate);
    addOption(chkIgnoreContent, "ZMDiffOptIgnoreContent", &TDirCompareOptions::IgnoreContent);
    addOption(chkIgnoreReparsePoints, "ZMDiffOptIgnoreReparse", &TDirCompareOptions::IgnoreReparse);
    addOption(chkIgnoreHardLinks, "ZMDiffOptIgnoreHardLinks", &TDirCompareOptions::IgnoreHardLinks);
    addOption(chkIgnoreOnlineOnlyFiles, "ZMDiffOptIgnoreOnlineOnly", &TDirCompareOptions::IgnoreOnlineOnly);
    const auto addMask = [&](QComboBox *&combo, const char *key, int which) {
        compareLayout->addWidget(new QLabel(ZMText(key), compare));
        combo = new QComboBox(compare);
        combo->setEditable(true);
        // The entries come from the history through SetMaskHistory, so the combo must not add
        // typed text by itself.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setToolTip(ZMText("ZMCommMaskHint"));
        // Typed text is applied by the filter on Return, Enter or Tab, while picking an entry from
        // the list arrives through activated.
        combo->installEventFilter(this);
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, which] { ApplyMaskCombo(which); });
        compareLayout->addWidget(combo);
    };
    addMask(cbFileMask, "ZMDiffOptIncludeMask", 0);
    addMask(cbFileMaskExclude, "ZMDiffOptExcludeMask", 1);
    cbFileMask->setEditText(FOptions.Mask);
    compareLayout->addStretch(1);

    QWidget *display = NewDockPanel(FDocks, "dpResultDisplay", "ZMDiffResultDisplay");
    auto *displayLayout = new QVBoxLayout(display);
    // keys, FChkShow and FShow share one index. The loop only decides the order on the panel,
    // where index 0 comes last.
    const char *keys[4] = {"ZMDiffShowDifferent", "ZMDiffShowLeft", "ZMDiffShowRight", "ZMDiffShowSimilar"};
    for (int which : {1, 2, 3, 0}) {
        FChkShow[which] = new QCheckBox(ZMText(keys[which]), display);
        FChkShow[which]->setChecked(FShow[which]);
        connect(FChkShow[which], &QCheckBox::clicked, this, [this, which](bool checked) { SetShow(which, checked); });
        displayLayout->addWidget(FChkShow[which]);
    }
    displayLayout->addStretch(1);
}

QByteArray TFrameDiffDir::ToolbarLayout() const
{
    return FDocks->saveState();
}

bool TFrameDiffDir::RestoreToolbarLayout(const QByteArray &layout)
{
    // An empty layout, as when none was saved, is refused without touching the docks. The result
    // is true only when Qt accepted the state.
    return !layout.isEmpty() && FDocks->restoreState(layout);
}

// --- Roots, options, runs ----------------------------------------------------

void TFrameDiffDir::OpenFolder(int side, const QString &folder)
{
    // FOpened tells a side that was never set from one whose folder is an empty string, so the
    // first call takes effect whatever it is given.
    if (FOpened[side] && folder == FFolder[side])
        return;
    // A new folder on one side makes the comparison of both stale, so it is dropped at once, the
    // model first because its indexes point into the pairs. No run is started here; that is left
    // to the caller.
    FModel->SetComparison(nullptr);
    FData.reset();
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd, stbLblTotalItems, lblDiffState})
        label->clear();
    FFolder[side] = folder;
    FOpened[side] = true;
    if (FEdPath[side]->text() != folder)
        FEdPath[side]->setText(folder);
    UpdateActions();
}

// Drops the comparison and its labels but keeps folders, options and masks, so that DoCompare can
// follow directly.
void TFrameDiffDir::Reset()
{
    FModel->SetComparison(nullptr);
    FData.reset();
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd, stbLblTotalItems, lblDiffState})
        label->clear();
    UpdateActions();
}

void TFrameDiffDir::ResetAndCompare()
{
    Reset();
    DoCompare();
}

// The common way for the option boxes and the setters: it stores the option, brings the box in
// line and compares again. While a run is under way only option and box change, and no second run
// is started.
void TFrameDiffDir::SetCompareOption(bool TDirCompareOptions::*field, QCheckBox *box, bool value)
{
    FOptions.*field = value;
    if (box->isChecked() != value)
        box->setChecked(value);
    if (!FRun)
        ResetAndCompare();
}

void TFrameDiffDir::SetIgnoreNameCase(bool v) { SetCompareOption(&TDirCompareOptions::IgnoreNameCase, chkIgnoreCase, v); }
void TFrameDiffDir::SetIgnoreContent(bool v) { SetCompareOption(&TDirCompareOptions::IgnoreContent, chkIgnoreContent, v); }
void TFrameDiffDir::SetIgnoreDate(bool v) { SetCompareOption(&TDirCompareOptions::IgnoreDate, chkIgnoreDate, v); }
void TFrameDiffDir::SetRecursive(bool v) { SetCompareOption(&TDirCompareOptions::Recursive, chkRecursive, v); }
void TFrameDiffDir::SetIgnoreReparse(bool v) { SetCompareOption(&TDirCompareOptions::IgnoreReparse, chkIgnoreReparsePoints, v); }
void TFrameDiffDir::SetIgnoreHardLinks(bool v) { SetCompareOption(&TDirCompareOptions::IgnoreHardLinks, chkIgnoreHardLinks, v); }
void TFrameDiffDir::SetIgnoreOnlineOnly(bool v)
{
    SetCompareOption(&TDirCompareOptions::IgnoreOnlineOnly, chkIgnoreOnlineOnlyFiles, v);
}

void TFrameDiffDir::SetMask(const QString &mask)
{
    FOptions.Mask = mask;
    cbFileMask->setEditText(mask);
    if (!FRun)
        ResetAndCompare();
}

void TFrameDiffDir::SetMaskExclude(const QString &mask)
{
    FOptions.MaskExclude = mask;
    cbFileMaskExclude->setEditText(mask);
    if (!FRun)
        ResetAndCompare();
}

void TFrameDiffDir::SetMaskHistory(const QStringList &history)
{
    for (QComboBox *combo : {cbFileMask, cbFileMaskExclude}) {
        // Clearing and refilling a combo replaces its edit text, so what the user has typed is
        // saved first and put back afterwards.
        const QString text = combo->currentText();
        combo->clear();
        combo->addItems(history);
        combo->setEditText(text);
    }
}

void TFrameDiffDir::ApplyMaskCombo(int which)
{
    QComboBox *combo = which == 0 ? cbFileMask : cbFileMaskExclude;
    // Both combos share one history. SetMaskHistory puts back the text as typed, then the setter
    // below writes the trimmed mask and compares again, so the history has to be refilled before
    // that.
    const QString text = combo->currentText().trimmed();
    QStringList history;
    AddToFilterHistory(text, &history);
    SetMaskHistory(history);
    if (which == 0)
        SetMask(text);
    else
        SetMaskExclude(text);
}

void TFrameDiffDir::SetShow(int which, bool value)
{
    FShow[which] = value;
    if (FChkShow[which]->isChecked() != value)
        FChkShow[which]->setChecked(value);
    // The show options only filter the pairs already found, so no new run is needed.
    SetItemsVisibility();
}

void TFrameDiffDir::DoCompare()
{
    // Mask text that was typed but not applied is replaced by the masks in force, so the boxes
    // show what the run uses.
    cbFileMask->setEditText(FOptions.Mask);
    cbFileMaskExclude->setEditText(FOptions.MaskExclude);
    // Until both sides are set, or while a run is going, the call does nothing: no message is
    // shown and OnCompared is not emitted.
    if (FRun || !FOpened[0] || !FOpened[1])
        return;
    // A refusal emits OnCompared just as a finished run does, so whoever waits for the end is
    // told. Side 0 or 1 also puts the focus into the offending path box; -1 blames neither side.
    const auto refuse = [this](const QString &text, int side) {
        Message(text, MB_OK | MB_ICONWARNING);
        if (side >= 0 && CanFocusControl(FEdPath[side])) {
            FEdPath[side]->selectAll();
            FEdPath[side]->setFocus();
        }
        emit OnCompared();
    };
    switch (CheckCompareRoots(FFolder[0], FFolder[1])) {
    case rcOk: break;
    case rcSame: return refuse(ZMText("ZMDiffSamePath"), -1);
    case rcNested: return refuse(ZMText("ZMDiffNestedPaths"), -1);
    case rcLeftInvalid: return refuse(ZMText("ZMDiffErrLeftPath") + QLatin1Char('\n') + FFolder[0], 0);
    case rcRightInvalid: return refuse(ZMText("ZMDiffErrRightPath") + QLatin1Char('\n') + FFolder[1], 1);
    }
    StartRun();
}

// The finish signal is connected and the dialog attached before Start, so that even a run that
// ends at once is noticed. The caller makes sure that no other run is active, since FRun is simply
// overwritten.
void TFrameDiffDir::StartRun()
{
    FRun = new TTrdCompare(FFolder[0], FFolder[1], FOptions, this);
    connect(&FRun->Job(), &TZMJob::Finished, this, &TFrameDiffDir::CompareThreadTerminated);
    // Created once and used again for later runs. On a restart it is still open, so the user sees
    // one window throughout.
    if (!FProgress) {
        FProgress = new TformComparisonProgress(this);
        FProgress->SetAbortQuestion([this](const QString &text, unsigned flags) { return Message(text, flags); });
    }
    FProgress->Attach(&FRun->Job(), FOptions.IgnoreContent, chkIgnoreContent->text());
    if (!FProgress->isVisible())
        FProgress->open();
    FRun->Start();
}

void TFrameDiffDir::CompareThreadTerminated()
{
    // The result is taken out before the run is given up. The run is deleted later because this
    // slot is called from a signal of its own job. FRun has to be null from here on: it means that
    // a run is active, and a listener of OnCompared may want to compare again.
    std::unique_ptr<TDirComparison> result = FRun->TakeResult();
    FRun->deleteLater();
    FRun = nullptr;
    if (FProgress->RestartWanted()) {
        // The content switch of the progress dialog: run again with it, even
        // when the run ended before it saw the switch.
        const bool ignoreContent = FProgress->IgnoreContent();
        FOptions.IgnoreContent = ignoreContent;
        chkIgnoreContent->setChecked(ignoreContent);
        // Goes straight to StartRun with the same folders, without DoCompare's check of the roots,
        // and returns before OnCompared: listeners hear once, after the last run.
        Reset();
        StartRun();
        return;
    }
    FProgress->Detach();
    FProgress->close();
    // An aborted or missing result leaves the view empty instead of showing part of a comparison.
    if (result && !result->Aborted) {
        FData = std::move(result);
        FillTree();
    } else {
        Reset();
    }
    ShowStatistics();
    // Has to follow FillTree: the model reset there forgets which rows were hidden, and this call
    // also moves the focus off a first row that the show options hide.
    SetItemsVisibility();
    UpdateActions();
    emit OnCompared();
}

QWidget *TFrameDiffDir::ProgressWindow() const { return FProgress; }

void TFrameDiffDir::FillTree()
{
    // A reset model leaves the trees collapsed and without a current row, so expanding and
    // focusing follow it.
    FModel->SetComparison(FData.get());
    for (QTreeView *tree : FTree)
        tree->expandAll();
    if (FData && !FData->Roots.empty())
        FocusIndex(FModel->IndexOf(FData->Roots.front()));
    for (int side = 0; side < 2; ++side) {
        FTree[side]->resizeColumnToContents(side == 0 ? colDate1 : colDate2);
    }
}

void TFrameDiffDir::ShowStatistics()
{
    // Without a comparison the counters still return to zero, while the labels are left as Reset
    // cleared them.
    FItemsModified = FItemsRightOnly = FItemsLeftOnly = 0;
    if (!FData)
        return;
    // Folders count like files. Identical pairs fall into none of the three counters, so these
    // need not add up to the number of pairs.
    for (const auto &pair : FData->Pairs) {
        if (pair->Existence == esLeft)
            ++FItemsLeftOnly;
        else if (pair->Existence == esRight)
            ++FItemsRightOnly;
        else if (pair->Existence == esBoth && pair->Modified)
            ++FItemsModified;
    }
    const QString blank(QLatin1Char(' '));
    stbLblMod->setText(blank + ZMText("ZMDiffModified") + blank + QString::number(FItemsModified));
    stbLblAdd->setText(blank + ZMText("ZMDiffRightOnly") + blank + QString::number(FItemsRightOnly));
    stbLblDel->setText(blank + ZMText("ZMDiffLeftOnly") + blank + QString::number(FItemsLeftOnly));
    const auto stats = [](const TDirSideTotals &t) {
        return ZMText("ZMListStatsOf")
            .arg(ZMCountText("ZMCountItems", t.Folders + t.Files), ZMCountText("ZMCountFolders", t.Folders),
                 ZMCountText("ZMCountFiles", t.Files), FormatFileSize(ZMSizeFormatDynamic, t.Bytes));
    };
    stbLblTotalItems->setText(blank + stats(FData->Totals1) + QStringLiteral(" <> ") + stats(FData->Totals2));
}

QStringList TFrameDiffDir::StatusTexts() const
{
    return {stbLblDel->text(), stbLblMod->text(), stbLblAdd->text(), stbLblTotalItems->text()};
}

// --- Visibility -------------------------------------------------------------

void TFrameDiffDir::SetItemsVisibility()
{
    if (!FData)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Remembered before any row is hidden, so that the focus can be put back on it or near it.
    TFolderDiffItem *focused = FocusedPair();
    for (const auto &pairPtr : FData->Pairs) {
        TFolderDiffItem &pair = *pairPtr;
        // Each condition hides one kind of pair. An identical folder matches none of them and
        // stays visible for now, because whether it shows depends on what lies below it.
        pair.IsVisible = !((pair.Existence == esBoth && pair.Modified && !ShowDiffOnBoth())
                           || (pair.Existence == esLeft && !ShowDiffOnLeft())
                           || (pair.Existence == esRight && !ShowDiffOnRight())
                           || (!pair.IsFolder && pair.Existence == esBoth && !pair.Modified && !ShowSimilar()));
    }
    if (!ShowSimilar()) {
        // Identical folders stay only while something below them shows; the
        // deepest first, so one pass settles every level.
        std::vector<TFolderDiffItem *> order = FData->TreeOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            TFolderDiffItem *pair = *it;
            // Only a folder that is identical on both sides depends on its children. One-sided and
            // modified folders keep what their own show option decided.
            if (!pair->IsFolder || !pair->IsVisible || pair->Existence != esBoth || pair->Modified)
                continue;
            // Take identical folders a and a/b with one identical file in b: the file was hidden
            // above, so b finds no visible child and is hidden, and then a in turn. An empty
            // identical folder goes as well, since any_of over nothing is false.
            const bool anyVisibleChild = std::any_of(pair->ChildrenItems.begin(), pair->ChildrenItems.end(),
                                                     [](const TFolderDiffItem *child) { return child->IsVisible; });
            pair->IsVisible = anyVisibleChild;
        }
    }
    for (const auto &pair : FData->Pairs)
        ApplyNodeVisibility(pair.get());
    QApplication::restoreOverrideCursor();
    if (focused) {
        // The focus moves up to the nearest ancestor that shows, else to the first showing pair in
        // tree order. When nothing shows it is left alone.
        TFolderDiffItem *target = focused;
        while (target && !RowVisible(target))
            target = target->ParentItem;
        if (!target) {
            for (TFolderDiffItem *pair : FData->TreeOrder())
                if (RowVisible(pair)) {
                    target = pair;
                    break;
                }
        }
        if (target)
            FocusPair(target);
    }
}

void TFrameDiffDir::ApplyNodeVisibility(TFolderDiffItem *pair)
{
    const QModelIndex parent = pair->ParentItem ? FModel->IndexOf(pair->ParentItem, 0) : QModelIndex();
    // Both trees must hide the same rows, because their scroll positions are copied from one to
    // the other and would otherwise point at different pairs.
    for (QTreeView *tree : FTree)
        tree->setRowHidden(pair->Row, parent, !pair->IsVisible);
}

// IsVisible speaks for the pair alone: a left-only file keeps it while the modified folder around
// it is hidden. A row therefore shows only when every ancestor is visible too.
bool TFrameDiffDir::RowVisible(const TFolderDiffItem *pair) const
{
    for (const TFolderDiffItem *p = pair; p; p = p->ParentItem)
        if (!p->IsVisible)
            return false;
    return true;
}

// --- Focus, navigation, status ----------------------------------------------

TFolderDiffItem *TFrameDiffDir::FocusedPair() const
{
    return TDiffDirModel::PairOf(FTree[0]->selectionModel()->currentIndex());
}

QList<TFolderDiffItem *> TFrameDiffDir::SelectedPairs() const
{
    QList<TFolderDiffItem *> pairs;
    for (const QModelIndex &index : FTree[0]->selectionModel()->selectedRows(colName1))
        pairs << TDiffDirModel::PairOf(index);
    return pairs;
}

void TFrameDiffDir::FocusPair(TFolderDiffItem *pair) { FocusIndex(FModel->IndexOf(pair)); }

void TFrameDiffDir::FocusIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    QItemSelectionModel *selection = FTree[0]->selectionModel();
    // Whole rows are selected because selectedRows, which SelectedPairs uses, returns only rows
    // selected in all their columns, those hidden in one tree included.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Centred vertically; the view keeps its sideways offset.
    const int sideways = FTree[0]->horizontalScrollBar()->value();
    FTree[0]->scrollTo(index, QAbstractItemView::PositionAtCenter);
    FTree[0]->horizontalScrollBar()->setValue(sideways);
    // The link between the scroll bars acts only when the left value changes. Setting the right
    // one here lines the trees up even if the left did not have to move.
    FTree[1]->verticalScrollBar()->setValue(FTree[0]->verticalScrollBar()->value());
}

void TFrameDiffDir::CurrentChanged()
{
    lblDiffState->setText(StatusLine());
    UpdateActions();
}

QString TFrameDiffDir::StatusLine() const
{
    const TFolderDiffItem *pair = FocusedPair();
    if (!pair)
        return {};
    const auto part = [](const char *key) { return QStringLiteral("- ") + ZMText(key) + QLatin1Char(' '); };
    QString text;
    // This chain picks at most one leading statement, and the bit tests after it add to it. A pair
    // with both the content and the size bit set gets the content part followed by the size part.
    if (pair->CommentID == cidLeftPresent)
        text = part("ZMDiffStatusIdentical");
    else if (pair->CommentID == cidRightOnly)
        text = part("ZMDiffStatusMissLeft");
    else if (pair->CommentID == cidLeftOnly)
        text = part("ZMDiffStatusMissRight");
    else if (pair->CommentID & cidContent)
        text = part("ZMDiffStatusDifferentContent");
    if (pair->CommentID & cidSize)
        text += part("ZMDiffStatusDifferentSize");
    if (pair->CommentID & cidDate)
        text += part("ZMDiffStatusDifferentDate");
    if (pair->CommentID & cidNameCase)
        text += part("ZMDiffStatusDifferentCase");
    if (pair->CommentID & cidContentSkipped)
        text += part("ZMDiffStatusComparisonIgnored");
    // A read error goes in front of the differences found and replaces the statement that the pair
    // is identical.
    if (pair->ContentError)
        text = part("ZMDiffStatusReadError") + (pair->CommentID == cidLeftPresent ? QString() : text);
    return text;
}

// Walks the pairs in tree order from the focused one, or from an end when fromEnd is set, and
// focuses the next pair that is a difference. A beep tells that there is no comparison, no pair or
// no further difference.
void TFrameDiffDir::FocusDiff(bool forward, bool fromEnd)
{
    if (!FData)
        return Beep();
    const std::vector<TFolderDiffItem *> order = FData->TreeOrder();
    if (order.empty())
        return Beep();
    int start;
    if (fromEnd) {
        // One step outside the list, so that the first step of the loop lands on the first pair
        // going forward or on the last going back.
        start = forward ? -1 : int(order.size());
    } else {
        TFolderDiffItem *focused = FocusedPair();
        if (!focused) {
            FocusPair(order.front());
            focused = order.front();
        }
        start = int(std::find(order.begin(), order.end(), focused) - order.begin());
    }
    const int step = forward ? 1 : -1;
    // The search does not wrap round. With five pairs and the focus on index 2, going forward
    // tries 3 and 4, then beeps and leaves the focus where it was.
    for (int i = start + step; i >= 0 && i < int(order.size()); i += step) {
        if (order[std::size_t(i)]->IsDifference()) {
            FocusPair(order[std::size_t(i)]);
            return;
        }
    }
    Beep();
}

void TFrameDiffDir::FocusFirstDiff() { FocusDiff(true, true); }
void TFrameDiffDir::FocusLastDiff() { FocusDiff(false, true); }
void TFrameDiffDir::FocusNextDiff() { FocusDiff(true, false); }
void TFrameDiffDir::FocusPrevDiff() { FocusDiff(false, false); }

// --- Marks and actions ------------------------------------------------------

bool TFrameDiffDir::IsOperationAllowed(TOperationTodo mark, const TFolderDiffItem &pair)
{
    const TExistenceInSide e = pair.Existence;
    // Copying or moving needs an entry on the source side that is missing or modified on the
    // other, so identical pairs are refused. Deleting only needs the entry to be there, and the
    // file commands exclude folders.
    switch (mark) {
    case otCopyLTR:
    case otMoveLTR: return e == esLeft || (e == esBoth && pair.Modified);
    case otCopyRTL:
    case otMoveRTL: return e == esRight || (e == esBoth && pair.Modified);
    case otDelLeft: return e == esLeft || e == esBoth;
    case otDelRight: return e == esRight || e == esBoth;
    case otDelBoth: return e == esBoth;
    case otCompare: return e == esBoth && !pair.IsFolder;
    case otQuickViewLeft:
    case otEditLeft: return (e == esLeft || e == esBoth) && !pair.IsFolder;
    case otQuickViewRight:
    case otEditRight: return (e == esRight || e == esBoth) && !pair.IsFolder;
    // otNone arrives here: removing a mark is allowed for every pair.
    default: return true;
    }
}

// The children take the mark without a check of their own; only the pair at the top went through
// IsOperationAllowed. The lists sort this out later: a right-only child in a folder marked
// otCopyLTR has no left item and adds nothing.
void TFrameDiffDir::MarkSubtree(TFolderDiffItem &pair, TOperationTodo mark)
{
    pair.OperationTodo = mark;
    for (TFolderDiffItem *child : pair.ChildrenItems)
        MarkSubtree(*child, mark);
}

void TFrameDiffDir::MarkItems(TOperationTodo mark, bool onlySelected)
{
    if (!FData)
        return;
    // For the whole tree the roots are enough, since MarkSubtree goes down from each of them.
    const QList<TFolderDiffItem *> pairs = onlySelected ? SelectedPairs()
                                                        : QList<TFolderDiffItem *>(FData->Roots.begin(), FData->Roots.end());
    // A mark that is not allowed clears the pair and all below it, instead of leaving an earlier
    // mark in place. Where a folder and an entry inside it are both selected, the one handled
    // later decides for the entry.
    for (TFolderDiffItem *pair : pairs)
        MarkSubtree(*pair, IsOperationAllowed(mark, *pair) ? mark : otNone);
    FModel->AllChanged();
}

void TFrameDiffDir::UpdateActions()
{
    for (QAction *action : FActions)
        action->setEnabled(true);
    actSynchronize->setEnabled(FData != nullptr);
    const TFolderDiffItem *focused = FocusedPair();
    // With several pairs selected the marks stay available whatever the pairs are, because
    // MarkItems checks each one itself. Only the commands that work on a single file are switched
    // off.
    if (SelectedPairs().size() >= 2) {
        for (TOperationTodo mark : {otCompare, otQuickViewLeft, otQuickViewRight, otEditLeft, otEditRight})
            FActions[mark]->setEnabled(false);
        return;
    }
    // The position in FActions is the mark, so it can be checked directly. Without a focused pair
    // all of these actions are off.
    for (int mark = 0; mark < int(FActions.size()); ++mark)
        FActions[mark]->setEnabled(focused && IsOperationAllowed(TOperationTodo(mark), *focused));
}

void TFrameDiffDir::RunMark(TOperationTodo mark)
{
    switch (mark) {
    case otCompare:
    case otQuickViewLeft:
    case otQuickViewRight:
    case otEditLeft:
    case otEditRight: return RunFileCommand(mark);
    case otDelLeft:
    case otDelRight:
    case otDelBoth:
        // Deletions are marked before the question, so that the trees show what is meant.
        // AskDeletion takes the marks away again when the user declines.
        MarkItems(mark, true);
        return AskDeletion();
    default: MarkItems(mark, true);
    }
}

// Answer 6 deletes everything that carries a deletion mark in the tree, not just the selection.
// Any other answer clears the selected pairs completely, including a copy or move mark they had
// before the question.
void TFrameDiffDir::AskDeletion()
{
    if (Message(ZMText("ZMListConfirmDeletion"), MB_YESNO | MB_ICONWARNING) == 6)
        DeleteMarked();
    else
        MarkItems(otNone, true);
}

void TFrameDiffDir::RunFileCommand(TOperationTodo command)
{
    TFolderDiffItem *pair = FocusedPair();
    // A double click on a folder also comes here and is ignored, which leaves it to the tree's own
    // handling. For a file, a command whose side is missing does nothing.
    if (!pair || pair->IsFolder)
        return;
    const TFolderItem *left = pair->FolderItem1;
    const TFolderItem *right = pair->FolderItem2;
    switch (command) {
    case otCompare:
        if (left && right)
            emit OnFileCompareWanted(left->AbsolutePath, right->AbsolutePath);
        break;
    case otQuickViewLeft:
        if (left)
            emit OnQuickViewWanted(left->AbsolutePath);
        break;
    case otQuickViewRight:
        if (right)
            emit OnQuickViewWanted(right->AbsolutePath);
        break;
    case otEditLeft:
        if (left)
            emit OnEditWanted(left->AbsolutePath);
        break;
    case otEditRight:
        if (right)
            emit OnEditWanted(right->AbsolutePath);
        break;
    default: break;
    }
}

// --- Synchronisation --------------------------------------------------------

TFrameDiffDir::TSyncLists TFrameDiffDir::BuildCopyMoveLists() const
{
    TSyncLists lists;
    if (!FData)
        return lists;
    // Looks at the disk again, since time may have passed since the comparison. A source that has
    // vanished, or has changed from file to folder or the other way round, is left out.
    const auto exists = [](const TFolderItem *item) {
        if (item->IsFolder)
            return ZMPosix::IsFolder(item->AbsolutePath);
        const auto stat = ZMPosix::EntryStat(item->AbsolutePath); // a link counts, also a dangling one
        return stat && !stat->IsFolder;
    };
    // An existing counterpart is addressed by its own path, so names paired despite different case
    // meet the entry already there. Otherwise the path is built from the other root: /b and
    // d/x.txt give /b/d/x.txt.
    const auto target = [](const QString &root, const TFolderItem *other, const TFolderItem *source) {
        return other ? other->AbsolutePath : root + QLatin1Char('/') + source->RelativePath;
    };
    // Tree order lists a folder ahead of what it holds, so the entry that creates the folder
    // precedes those that fill it.
    for (const TFolderDiffItem *pair : FData->TreeOrder()) {
        const TFolderItem *left = pair->FolderItem1;
        const TFolderItem *right = pair->FolderItem2;
        switch (pair->OperationTodo) {
        case otCopyLTR:
        case otMoveLTR:
            if (left && (pair->Existence == esLeft || pair->Existence == esBoth) && exists(left)) {
                QStringList &list = pair->OperationTodo == otCopyLTR ? lists.CopyLTR : lists.MoveLTR;
                list << left->AbsolutePath << target(FData->Root2, right, left);
            }
            break;
        case otCopyRTL:
        case otMoveRTL:
            if (right && (pair->Existence == esRight || pair->Existence == esBoth) && exists(right)) {
                QStringList &list = pair->OperationTodo == otCopyRTL ? lists.CopyRTL : lists.MoveRTL;
                list << right->AbsolutePath << target(FData->Root1, left, right);
            }
            break;
        default: break;
        }
    }
    return lists;
}

TFrameDiffDir::TSyncLists TFrameDiffDir::BuildDeletionLists() const
{
    TSyncLists lists;
    if (!FData)
        return lists;
    for (const TFolderDiffItem *pair : FData->TreeOrder()) {
        const TOperationTodo mark = pair->OperationTodo;
        // In tree order: the file operations delete the files as listed and
        // remove the listed folders afterwards, deepest first.
        if ((mark == otDelLeft || mark == otDelBoth) && pair->FolderItem1)
            lists.DelL << pair->FolderItem1->AbsolutePath << QString();
        // The empty string keeps the list in pairs: Prepare halves its size for the caption and
        // the runner reads two entries at a time. A pair marked otDelBoth is added to both lists.
        if ((mark == otDelRight || mark == otDelBoth) && pair->FolderItem2)
            lists.DelR << pair->FolderItem2->AbsolutePath << QString();
    }
    return lists;
}

// Hands over only copy and move marks; deletions go through DeleteMarked. With no such mark the
// dialog still opens, with its groups disabled.
void TFrameDiffDir::Synchronize()
{
    if (!FData)
        return;
    const TSyncLists lists = BuildCopyMoveLists();
    auto *dialog = new TfrmDiffOps(window());
    dialog->SetRightDest(FData->Root2);
    dialog->SetLeftDest(FData->Root1);
    dialog->lstCopyLTR = lists.CopyLTR;
    dialog->lstCopyRTL = lists.CopyRTL;
    dialog->lstMoveLTR = lists.MoveLTR;
    dialog->lstMoveRTL = lists.MoveRTL;
    // soMove stands for the panel with both copies and moves, since the dialog only distinguishes
    // soDelete from the rest.
    dialog->SetOperation(soMove);
    ShowSyncDialog(dialog);
}

void TFrameDiffDir::DeleteMarked()
{
    if (!FData)
        return;
    const TSyncLists lists = BuildDeletionLists();
    auto *dialog = new TfrmDiffOps(window());
    dialog->lstDelL = lists.DelL;
    dialog->lstDelR = lists.DelR;
    dialog->SetOperation(soDelete);
    ShowSyncDialog(dialog);
}

void TFrameDiffDir::ShowSyncDialog(TfrmDiffOps *dialog)
{
    FSyncDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Must come after the lists are filled, as captions and ticks are taken from them.
    dialog->Prepare();
    // Compared again however the dialog closes.
    connect(dialog, &QDialog::finished, this, [this] { ResetAndCompare(); });
    // open() returns at once, and what follows happens through finished. The new comparison builds
    // new pairs, so the marks are lost even when the dialog is cancelled.
    dialog->open();
}

bool TFrameDiffDir::SaveDiffReport(const QString &reportPath, QString &error) const
{
    // Without a comparison the report is still written, from an empty one that carries just the
    // two folder paths.
    if (!FData) {
        TDirComparison empty;
        empty.Root1 = FFolder[0];
        empty.Root2 = FFolder[1];
        return WriteReportFile(reportPath, BuildFolderDiffReport(empty, QDateTime::currentDateTime()), error);
    }
    return WriteReportFile(reportPath, BuildFolderDiffReport(*FData, QDateTime::currentDateTime()), error);
}

// --- Colours ----------------------------------------------------------------

void TFrameDiffDir::SetColorAdded(const QColor &color)
{
    FClrAdded = color;
    // The model asks the frame for its colours whenever a cell is drawn, so announcing a change is
    // enough to bring the new one in.
    FModel->AllChanged();
}
void TFrameDiffDir::SetColorDeleted(const QColor &color)
{
    FClrDeleted = color;
    FModel->AllChanged();
}
void TFrameDiffDir::SetColorModified(const QColor &color)
{
    FClrModified = color;
    FModel->AllChanged();
}

void TFrameDiffDir::SetThemeColors(const TDiffDirThemeColors &colors)
{
    FTheme = colors;
    // A colour the theme leaves invalid is skipped, so the tree keeps its present one, which may
    // stem from a theme set earlier.
    for (QTreeView *tree : FTree) {
        QPalette palette = tree->palette();
        if (colors.BackGround.isValid())
            palette.setColor(QPalette::Base, colors.BackGround);
        if (colors.Text.isValid())
            palette.setColor(QPalette::Text, colors.Text);
        if (colors.SelectedBackground.isValid())
            palette.setColor(QPalette::Highlight, colors.SelectedBackground);
        if (colors.SelectedText.isValid())
            palette.setColor(QPalette::HighlightedText, colors.SelectedText);
        tree->setPalette(palette);
    }
    // The palette does not cover everything: the model also takes text colour and hatching from
    // FTheme.
    FModel->AllChanged();
}

// --- Paths, drops, layout ---------------------------------------------------

void TFrameDiffDir::Browse(int side)
{
    QString folder = FFolder[side];
    if (BrowseForFolder(ZMText(side == 0 ? "ZMDiffSelectLeftFolder" : "ZMDiffSelectRightFolder"), folder, false, this))
        OpenFolder(side, folder);
}

void TFrameDiffDir::ShowContextMenu(const QPoint &globalPos)
{
    // Refreshed just before showing, so that the entries fit the pair focused and the rows
    // selected at this moment.
    UpdateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("popVTVs"));
    for (QAction *action : FActions)
        menu.addAction(action);
    menu.addSeparator();
    menu.addAction(actSynchronize);
    // exec returns only after the menu has closed, so the menu can live on the stack. The actions
    // belong to the frame and outlive it.
    menu.exec(globalPos);
}

bool TFrameDiffDir::eventFilter(QObject *watched, QEvent *event)
{
    // Drops of a folder on a side's path or tree open it on that side.
    int side = -1;
    // The filter is already installed while BuildControls is still creating the second side, so
    // both pointers are tested before use.
    for (int s = 0; s < 2; ++s)
        if (FEdPath[s] && FTree[s] && (watched == FEdPath[s] || watched == FTree[s]->viewport()))
            side = s;
    // Enter and move events derive from QDropEvent, so the cast holds for all three types.
    if (side >= 0 && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // By the URL's bytes: a folder whose name is not UTF-8 stays itself.
        const QString first = urls.isEmpty() ? QString() : ZMPathFromBytes(PathOfFileUrl(urls.first().toEncoded()));
        // Refused but still reported as handled, so that the widget does not get the event; a path
        // box could otherwise insert the dropped text. This also covers a drop without a URL.
        if (first.isEmpty() || !ZMPosix::IsFolder(first)) {
            drop->ignore();
            return true;
        }
        // Forced to a copy, so that a source offering a move does not take the drop for one and
        // remove its folder.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Entering and moving only signal that the drop is welcome. The folder is opened on the
        // drop itself.
        if (event->type() == QEvent::Drop)
            OpenFolder(side, first);
        return true;
    }
    // Entering either path edit offers the folders below what is typed in both.
    if (side >= 0 && watched == FEdPath[side] && event->type() == QEvent::FocusIn)
        for (QLineEdit *edit : FEdPath)
            SetEditAutoComplete(edit, true, ZMPosix::CurrentFolder());
    if ((watched == cbFileMask || watched == cbFileMaskExclude) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            ApplyMaskCombo(watched == cbFileMask ? 0 : 1);
            // Return and Enter are consumed. Tab applies the mask too but is passed on, so that it
            // still moves the focus.
            return key != Qt::Key_Tab;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameDiffDir::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int total = pnlTrees->width();
    // The right side gets what is left over, so rounding loses no pixel: 801 at 50 per cent gives
    // 400 and 401.
    pnlTrees->setSizes({total * FSplitterRatioPerc / 100, total - total * FSplitterRatioPerc / 100});
}

// Without a message function the answer is 0, which the callers that compare with 6 take as a
// refusal.
int TFrameDiffDir::Message(const QString &text, unsigned flags) { return FMessage ? FMessage(text, flags) : 0; }

void TFrameDiffDir::Beep()
{
    if (FBeep)
        FBeep();
}

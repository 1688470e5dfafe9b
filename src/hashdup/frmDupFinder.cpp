/*
 * Runs the window of the duplicate finder: it has a TDuplicateFinder scan the chosen folders,
 * shows one of four result lists as a tree with a thumbnail strip, and lets the user mark items
 * and manage them. btnScanClick makes the finder and starts the scan, ShowResults starts a list,
 * and OnTaskEnded takes the result into the tree. Tree rows and strip cells hold raw pointers into
 * the finder's result list, so the widgets are cleared before that list is replaced or freed. The
 * mark itself is the item's Selected; the boxes mirror it, and FSyncingChecks and signal blockers
 * keep the mirrors from answering each other. Work that arrives late, from a timer or the
 * background, compares FApplyRun or FStripGeneration and gives up when its rows are gone.
 */
#include "hashdup/frmDupFinder.h"

#include "Utils/uWebAddresses.h"
#include "Utils/libFileUtils.h"
#include "Utils/uImageLists.h"
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uFormPlacement.h"
#include "UtilsUI/uZMCommons.h"
#include "hashdup/frmDupFoldersCheck.h"
#include "hashdup/frmDupManage.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/TZMIniFile.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uSQLiteLibrary.h"
#include "UtilsUI/uOpenWithMenu.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// The rows of every other group: the list colour moved 25 steps per channel
// towards the middle (lighter on a dark list, darker on a light one).
QColor ContrastShiftColor(const QColor &color)
{
    // Luminance is the weighted brightness of the three channels, from 0 to 255. White gives 255,
    // so its rows become 230, 230, 230; a dark 30, 30, 30 becomes 55, 55, 55. The clamp matters
    // for strong colours: pure blue has a luminance of 29, is moved up, and its blue channel stays
    // at 255 instead of reaching 280.
    const int luminance = qRound(0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue());
    const int shift = luminance <= 128 ? 25 : -25;
    return QColor(std::clamp(color.red() + shift, 0, 255), std::clamp(color.green() + shift, 0, 255),
                  std::clamp(color.blue() + shift, 0, 255));
}

const QString KSection = QStringLiteral("DuplicateFinder");
// These are logical column numbers. BuildUi moves two columns on the screen, but row texts, check
// states and widths stay under the logical number, so code that touches a row must use these and
// not the visible position.
constexpr int KColCheck = 6;
constexpr int KColName = 0;
constexpr int KColFullPath = 5;
constexpr int KItemHintMs = 120000;
constexpr int KRoleItem = Qt::UserRole + 1;  // TDuplicateItem* of an item row
constexpr int KRoleGroup = Qt::UserRole + 2; // TDuplicateGroup* of every row

// Milliseconds on a clock that starts at the first call. Only the difference between two calls
// means something; OnProgressRec uses it to space out its updates.
qint64 Ticks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

QString Count(quint64 value) { return QLocale().toString(qulonglong(value)); }

// The rows whose boxes take their items' marks in one turn of the event loop.
constexpr int KApplyRowsPerTurn = 500;

// Rounded to the nearest whole number: 1 of 3 gives 33, 2 of 3 gives 67. A total of zero gives 0
// rather than a division by zero, which is why ShowProgress sets a finished stage to 100 by
// itself.
int PercentOfUInt64(quint64 a, quint64 b) { return b == 0 ? 0 : int(qRound(double(a) / double(b) * 100.0)); }

QString StageText(TFindDuplicateContentStage stage)
{
    // Indexed by the value of TFindDuplicateContentStage, so the order and the number of keys must
    // follow that enum: a stage inserted there needs its key at the same place here. Two stages,
    // fcsTaskFinished and fcsThreadTerminated, share one text.
    static const char *const keys[] = {"ZMDupStageScan",       "ZMDupStageDupSize",      "ZMDupStageDupNameAndSize",
                                       "ZMDupStageCalcHash1K", "ZMDupStageCalcHashFull", "ZMDupTaskFinished",
                                       "ZMDupTaskFinished",    "ZMDupTaskError"};
    return ZMText(keys[stage]);
}

QString DateCell(const QDateTime &date)
{
    // An invalid date leaves the cell empty. The format puts year, month and day first, so it
    // reads the same in every language of the program.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The folder list's entries, split at ";" (quotes honoured), trimmed.
QStringList FolderListEntries(const QString &text)
{
    // A quote only switches the quoted state and is dropped from the entry. The text /a; "/b;c"
    // gives /a and /b;c, as the second semicolon stands between quotes. There is no way to escape
    // a quote, and one left open makes the rest of the text a single entry, semicolons included.
    QStringList entries;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted) {
            entries << current.trimmed();
            current.clear();
        } else
            current += c;
    }
    // The last entry has no semicolon after it, so it is added here. An empty text therefore gives
    // one blank entry, not an empty list.
    entries << current.trimmed();
    return entries;
}

// The folders to scan: the list's entries, blanks dropped.
QStringList SplitFolderList(const QString &text)
{
    // FolderListEntries keeps blanks; here they go. A null QString compares equal to an empty one,
    // so removeAll takes out each blank, such as the one a closing semicolon leaves behind.
    QStringList entries = FolderListEntries(text);
    entries.removeAll(QString());
    return entries;
}

// The folder proposed at the start: the one of the command line when it
// exists, else the user's documents, else the home folder. A folder that
// does not exist would only earn a question about ignoring it at the scan.
QString FolderToScanFirst(const QString &folderArgument)
{
    // The command line's paths are absolute already.
    if (!folderArgument.isEmpty() && ZMPosix::IsFolder(folderArgument))
        return QDir::cleanPath(folderArgument);
    // The documents location can be empty or name a folder that is not there, so both are tested
    // before the home folder steps in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && ZMPosix::IsFolder(documents) ? documents : QDir::homePath();
}

} // namespace

// The steps depend on each other: BuildUi makes the widgets that the later steps fill, and
// ResetScanUI comes last because it sets the state and the captions of the scan and pause buttons,
// which ApplyLanguage leaves alone.
TformDupFinder::TformDupFinder(const QString &folderArgument, QWidget *parent) : QWidget(parent)
{
    // Registers the progress record with Qt's type system, which a signal argument needs when it
    // is delivered through a queued connection.
    qRegisterMetaType<TDupScanInfo>();
    // The window's questions and messages go through this member. Callers compare the answer with
    // plain numbers in the Windows message box numbering: 1 for OK and 6 for Yes; any other value
    // counts as a refusal.
    Ask = [this](const QString &text, unsigned flags) {
        Q_UNUSED(this);
        return TaskMessageBox(text, flags);
    };
    BuildUi();
    LoadSettings();
    btnedFolderList->setText(FolderToScanFirst(folderArgument));
    ApplyLanguage();
    ResetScanUI();
}

TformDupFinder::~TformDupFinder()
{
    // The order follows who points at whom. Rows and cells point at the finder's items, and the
    // manager was built on its result list, so both go before the finder. The database file is
    // deleted only after the finder that had it open is gone.
    ClearResults();
    FDuplicateManager.reset();
    FDupFinder.reset();
    DeleteDupDatabaseFile(FDBPath);
    if (!FSettingsSaved) // destroyed without being closed
        SaveSettings();
}

// Creates the widgets, their layouts and the connections. Most captions are set later by
// ApplyLanguage and ResetScanUI, while the entries of the mode menu get their text here.
void TformDupFinder::BuildUi()
{
    setObjectName(QStringLiteral("formDupFinder"));
    auto *layout = new QVBoxLayout(this);

    // Folders, scan and pause.
    auto *top = new QHBoxLayout;
    lblFolders = new QLabel(this);
    btnedFolderList = new QLineEdit(this);
    btnedFolderList->setObjectName(QStringLiteral("btnedFolderList"));
    btnBrowse = new QToolButton(this);
    btnBrowse->setText(QStringLiteral("..."));
    btnScan = new QPushButton(this);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnPauseResume = new QPushButton(this);
    btnPauseResume->setObjectName(QStringLiteral("btnPauseResume"));
    top->addWidget(lblFolders);
    top->addWidget(btnedFolderList, 1);
    top->addWidget(btnBrowse);
    top->addWidget(btnScan);
    top->addWidget(btnPauseResume);
    layout->addLayout(top);

    // Scan options.
    gbScanOptions = new QGroupBox(this);
    auto *options = new QGridLayout(gbScanOptions);
    lblInclude = new QLabel(gbScanOptions);
    lblExclude = new QLabel(gbScanOptions);
    cbFileMask = new QComboBox(gbScanOptions);
    cbFileMaskExclude = new QComboBox(gbScanOptions);
    // With NoInsert the box does not add typed text to its own list. StoreMasks puts the text into
    // the shared filter history instead and fills the boxes again from there.
    for (QComboBox *box : {cbFileMask, cbFileMaskExclude}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(160);
    }
    cbFileMask->setObjectName(QStringLiteral("cbFileMask"));
    cbFileMaskExclude->setObjectName(QStringLiteral("cbFileMaskExclude"));
    chkInMemDB = new QCheckBox(gbScanOptions);
    chkRecursive = new QCheckBox(gbScanOptions);
    chkIgnoreReparse = new QCheckBox(gbScanOptions);
    chkIgnoreHardLinks = new QCheckBox(gbScanOptions);
    chkIgnoreOnlineOnly = new QCheckBox(gbScanOptions);
    chkInMemDB->setObjectName(QStringLiteral("chkInMemDB"));
    chkRecursive->setObjectName(QStringLiteral("chkRecursive"));
    options->addWidget(lblInclude, 0, 0);
    options->addWidget(cbFileMask, 0, 1);
    options->addWidget(lblExclude, 1, 0);
    options->addWidget(cbFileMaskExclude, 1, 1);
    options->addWidget(chkRecursive, 0, 2);
    options->addWidget(chkInMemDB, 1, 2);
    options->addWidget(chkIgnoreReparse, 0, 3);
    options->addWidget(chkIgnoreHardLinks, 1, 3);
    options->addWidget(chkIgnoreOnlineOnly, 0, 4);
    options->setColumnStretch(5, 1);
    layout->addWidget(gbScanOptions);

    // The four result lists.
    auto *results = new QHBoxLayout;
    // The buttons start a list on clicked, not on toggled, so unchecking them from code, as
    // ClearProgressLabels does, starts nothing. A click on the button that is already checked runs
    // its list again.
    auto makeResultButton = [&](const char *name, TFindDuplicateContentTaskType task) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, [this, task] { ShowResults(task); });
        results->addWidget(button);
        return button;
    };
    btnShowNameSize = makeResultButton("btnShowNameSize", ttName);
    btnShowContent = makeResultButton("btnShowContent", ttContent);
    btnShowEmptyFolders = makeResultButton("btnShowEmptyFolders", ttEmptyFolders);
    btnShowEmptyFiles = makeResultButton("btnShowEmptyFiles", ttEmptyFiles);
    results->addStretch(1);
    layout->addLayout(results);

    // Tree, thumbnail strip and the auto-selection panel.
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    VTV = new QTreeWidget(splitter);
    VTV->setObjectName(QStringLiteral("VTV"));
    VTV->setColumnCount(7);
    VTV->setUniformRowHeights(true);
    VTV->setAlternatingRowColors(false);
    // Without mouse tracking the tree would report moves and entered rows only while a button is
    // held down. The menu glyph of the hot row and the hand cursor both depend on them.
    VTV->setMouseTracking(true);
    VTV->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse and tooltip events go to the viewport, not to the tree itself, so the filter has to
    // sit there for eventFilter to see them.
    VTV->viewport()->installEventFilter(this);
    btnedFolderList->installEventFilter(this);
    BrowseOnClick(btnedFolderList, [this] { BrowseFolders(); });
    // Only the order on the screen changes. The check column 6 moves to the front, giving 6, 0, 1,
    // 2, 3, 4, 5; the full path, then at visual place 6, moves to place 2, giving 6, 0, 5, 1, 2,
    // 3, 4. The second move asks for the visual index because the first has already shifted it.
    VTV->header()->moveSection(KColCheck, 0);
    // The full path stands beside the name: which folder holds a copy is what
    // decides which copy to keep, and it must not need a scroll to the right.
    VTV->header()->moveSection(VTV->header()->visualIndex(KColFullPath), 2);
    // Listed by logical column: 250 belongs to the name, 300 to the full path and the closing 44
    // to the check column, although that one stands first on the screen.
    const int widths[] = {250, 100, 150, 150, 150, 300, 44};
    for (int c = 0; c < 7; ++c)
        VTV->setColumnWidth(c, widths[c]);
    VTV->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    SmartView = new QListWidget(splitter);
    SmartView->setObjectName(QStringLiteral("SmartView"));
    SmartView->setViewMode(QListView::IconMode);
    SmartView->setFlow(QListView::TopToBottom);
    SmartView->setWrapping(false);
    SmartView->setIconSize(QSize(160, 160));
    SmartView->setMovement(QListView::Static);
    SmartView->setResizeMode(QListView::Adjust);
    SmartView->setMinimumWidth(190);
    SmartView->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *side = new QWidget(splitter);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    gbAutoSelect = new QGroupBox(side);
    gbAutoSelect->setObjectName(QStringLiteral("gbAutoSelect"));
    auto *auto_ = new QVBoxLayout(gbAutoSelect);
    btnAutoSelMode = new QToolButton(gbAutoSelect);
    btnAutoSelMode->setObjectName(QStringLiteral("btnAutoSelMode"));
    btnAutoSelMode->setPopupMode(QToolButton::InstantPopup);
    btnAutoSelMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FModeMenu = new QMenu(btnAutoSelMode);
    btnAutoSelMode->setMenu(FModeMenu);
    auto_->addWidget(btnAutoSelMode);
    // ChooseAutoSelectMode picks a page by its number, so the order in which the four pages are
    // added here must stay as it is.
    tcAutoSelParams = new QStackedWidget(gbAutoSelect);
    tcAutoSelParams->addWidget(new QWidget(tcAutoSelParams)); // 0: no parameter
    auto *datePage = new QWidget(tcAutoSelParams);
    auto *dateLayout = new QVBoxLayout(datePage);
    btnAutoSelDate = new QToolButton(datePage);
    btnAutoSelDate->setObjectName(QStringLiteral("btnAutoSelDate"));
    btnAutoSelDate->setPopupMode(QToolButton::InstantPopup);
    FDateMenu = new QMenu(btnAutoSelDate);
    btnAutoSelDate->setMenu(FDateMenu);
    lblDateHint = new QLabel(datePage);
    lblDateHint->setWordWrap(true);
    dateLayout->addWidget(btnAutoSelDate);
    dateLayout->addWidget(lblDateHint);
    tcAutoSelParams->addWidget(datePage); // 1
    auto *maskPage = new QWidget(tcAutoSelParams);
    auto *maskLayout = new QVBoxLayout(maskPage);
    cbAutoSelFileMask = new QComboBox(maskPage);
    cbAutoSelFileMask->setObjectName(QStringLiteral("cbAutoSelFileMask"));
    cbAutoSelFileMask->setEditable(true);
    cbAutoSelFileMask->setInsertPolicy(QComboBox::NoInsert);
    maskLayout->addWidget(cbAutoSelFileMask);
    tcAutoSelParams->addWidget(maskPage); // 2
    auto *folderPage = new QWidget(tcAutoSelParams);
    auto *folderLayout = new QVBoxLayout(folderPage);
    btnAutoSelFolders = new QToolButton(folderPage);
    btnAutoSelFolders->setObjectName(QStringLiteral("btnAutoSelFolders"));
    folderLayout->addWidget(btnAutoSelFolders);
    tcAutoSelParams->addWidget(folderPage); // 3
    auto_->addWidget(tcAutoSelParams);
    btnAutoSelApply = new QPushButton(gbAutoSelect);
    btnAutoSelApply->setObjectName(QStringLiteral("btnAutoSelApply"));
    btnDeselectAll = new QPushButton(gbAutoSelect);
    btnDeselectAll->setObjectName(QStringLiteral("btnDeselectAll"));
    auto_->addWidget(btnAutoSelApply);
    auto_->addWidget(btnDeselectAll);
    gbManage = new QGroupBox(gbAutoSelect);
    gbManage->setObjectName(QStringLiteral("gbManage"));
    auto *manageLayout = new QVBoxLayout(gbManage);
    btnManageDups = new QPushButton(gbManage);
    btnManageDups->setObjectName(QStringLiteral("btnManageDups"));
    manageLayout->addWidget(btnManageDups);
    auto_->addWidget(gbManage);
    auto_->addStretch(1);
    sideLayout->addWidget(gbAutoSelect);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({820, 200, 240});
    layout->addWidget(splitter, 1);

    // Progress.
    auto *progress = new QGridLayout;
    pgbGeneral = new QProgressBar(this);
    pgbIndividual = new QProgressBar(this);
    pgbGeneral->setObjectName(QStringLiteral("pgbGeneral"));
    lblItStage = new QLabel(this);
    lblItFilepath = new QLabel(this);
    lblItDupFound = new QLabel(this);
    lblItFileFound = new QLabel(this);
    lblItStage->setObjectName(QStringLiteral("lblItStage"));
    lblItFilepath->setObjectName(QStringLiteral("lblItFilepath"));
    lblItDupFound->setObjectName(QStringLiteral("lblItDupFound"));
    lblItFileFound->setObjectName(QStringLiteral("lblItFileFound"));
    lblItFilepath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress->addWidget(pgbGeneral, 0, 0);
    progress->addWidget(pgbIndividual, 1, 0);
    progress->addWidget(lblItStage, 0, 1);
    progress->addWidget(lblItFileFound, 0, 2);
    progress->addWidget(lblItDupFound, 1, 2);
    progress->addWidget(lblItFilepath, 2, 0, 1, 3);
    progress->setColumnStretch(1, 1);
    layout->addLayout(progress);

    auto *bottom = new QHBoxLayout;
    btnHelp = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnHelp);
    bottom->addStretch(1);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    // Commands.
    connect(btnScan, &QPushButton::clicked, this, &TformDupFinder::btnScanClick);
    connect(btnPauseResume, &QPushButton::clicked, this, &TformDupFinder::btnPauseResumeClick);
    connect(btnBrowse, &QToolButton::clicked, this, &TformDupFinder::BrowseFolders);
    // Cancel only closes the window. The question about a scan in progress comes from closeEvent,
    // as it does for any other way of closing.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenWebAddress(WebAddress(waDocDupFinder)); });
    // clicked comes from the user's action and not from setChecked, so loading the settings never
    // raises the reset question.
    for (QCheckBox *box : {chkRecursive, chkIgnoreReparse, chkIgnoreHardLinks, chkIgnoreOnlineOnly})
        connect(box, &QCheckBox::clicked, this, &TformDupFinder::CheckOptionsChanged);
    // A line edit emits returnPressed before editingFinished. This notes whether Enter still meant
    // Scan at that moment, because editingFinished may ask about a reset and change FScanRunning
    // before the key reaches keyPressEvent.
    for (QLineEdit *field : {btnedFolderList, cbFileMask->lineEdit(), cbFileMaskExclude->lineEdit(),
                             cbAutoSelFileMask->lineEdit()})
        connect(field, &QLineEdit::returnPressed, this, [this] { FScanDefaultAtFieldEnter = !FScanRunning; });
    // editingFinished comes with Enter and also when the box loses the focus. The mask is first
    // remembered, which leaves the text in the box as it was, and then compared with the one the
    // finder was given.
    for (QComboBox *box : {cbFileMask, cbFileMaskExclude})
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            StoreMasks();
            CheckOptionsChanged();
        });
    connect(cbAutoSelFileMask->lineEdit(), &QLineEdit::editingFinished, this, &TformDupFinder::StoreMasks);
    connect(btnAutoSelApply, &QPushButton::clicked, this, &TformDupFinder::btnAutoSelApplyClick);
    connect(btnDeselectAll, &QPushButton::clicked, this, &TformDupFinder::btnDeselectAllClick);
    connect(btnManageDups, &QPushButton::clicked, this, &TformDupFinder::btnManageDupsClick);
    connect(VTV, &QTreeWidget::itemChanged, this, &TformDupFinder::OnTreeItemChanged);
    connect(VTV, &QTreeWidget::currentItemChanged, this, &TformDupFinder::OnCurrentRowChanged);
    // eventFilter noted the pressed row and the state of its box before the tree handled the
    // press. The tree toggles a box on release and emits itemClicked after that, so a state that
    // now differs tells that this very click changed it.
    connect(VTV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row, int column) {
        // The column holds the check box beside the glyph: a click that
        // toggled the box was meant for the box alone.
        const bool toggledTheBox = row == FPressedRow && row->checkState(KColCheck) != FPressedRowCheck;
        // The menu opens only where its glyph is shown, so an empty text in the check column rules
        // the click out. The pointer must also still be inside the row's rectangle.
        if (column == KColCheck && !toggledTheBox && row->isSelected() && !row->text(KColCheck).isEmpty()
            && VTV->visualItemRect(row).contains(VTV->viewport()->mapFromGlobal(QCursor::pos())))
            ShowItemMenu(row, QCursor::pos());
    });
    connect(VTV, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *row = VTV->itemAt(pos))
            ShowItemMenu(row, VTV->viewport()->mapToGlobal(pos));
    });
    connect(VTV, &QTreeWidget::itemEntered, this, &TformDupFinder::RefreshMenuGlyphs);
    connect(VTV, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A selection made with the keys must show the glyph too.
        const QPoint cursor = VTV->viewport()->mapFromGlobal(QCursor::pos());
        RefreshMenuGlyphs(VTV->viewport()->rect().contains(cursor) ? VTV->itemAt(cursor) : nullptr);
    });
    connect(SmartView, &QListWidget::itemChanged, this, &TformDupFinder::OnStripItemChanged);
    // Picking a cell makes its row current in the tree. That calls OnCurrentRowChanged, which sets
    // the strip's current cell in turn; it raises FSyncingChecks meanwhile, and the test here then
    // ends the round trip.
    connect(SmartView, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *cell) {
        if (!cell || FSyncingChecks)
            return;
        auto *item = reinterpret_cast<TDuplicateItem *>(cell->data(KRoleItem).value<quintptr>());
        for (QTreeWidgetItemIterator it(VTV); *it; ++it)
            if (ItemOfRow(*it) == item) {
                VTV->setCurrentItem(*it);
                break;
            }
    });
    connect(SmartView, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (VTV->currentItem())
            ShowItemMenu(VTV->currentItem(), SmartView->viewport()->mapToGlobal(pos));
    });
    connect(btnAutoSelFolders, &QToolButton::clicked, this, [this] {
        // The panel is made at the first click and kept from then on. Its count signal writes the
        // caption of the button.
        if (!FFoldersCheck) {
            FFoldersCheck = new TFormFoldersCheck(this);
            connect(FFoldersCheck, &TFormFoldersCheck::CheckedCountChanged, this, [this](int count) {
                btnAutoSelFolders->setText(ZMText("ZMDupAutoSelCount").arg(Count(quint64(count))));
            });
        }
        // Filled only when it is empty, so folders ticked earlier are still ticked when the panel
        // opens again. ResetAutoSelectPanel empties it for a new result, which brings the next
        // click back to ResultFolders.
        if (FFoldersCheck->ItemsList().isEmpty()) {
            const QStringList folders = ResultFolders();
            if (folders.isEmpty()) {
                QApplication::beep();
                return;
            }
            FFoldersCheck->SetItemsList(folders);
        }
        // Under its button, moved left or up as far as the screen needs:
        // the button stands at the window's right edge.
        QRect drop(btnAutoSelFolders->mapToGlobal(QPoint(0, btnAutoSelFolders->height())), FFoldersCheck->size());
        // The right and bottom edges are pulled in first and the left and top edges last, so the
        // top left corner stays visible even when the panel is larger than the screen. On a screen
        // of 1920 pixels, a panel 300 wide placed at 1700 would end at 1999; moved to end at 1919,
        // it starts at 1620.
        if (const QScreen *screen = btnAutoSelFolders->screen()) {
            const QRect area = screen->availableGeometry();
            drop.moveRight(std::min(drop.right(), area.right()));
            drop.moveBottom(std::min(drop.bottom(), area.bottom()));
            drop.moveTopLeft(QPoint(std::max(drop.left(), area.left()), std::max(drop.top(), area.top())));
        }
        FFoldersCheck->move(drop.topLeft());
        FFoldersCheck->show();
        FFoldersCheck->activateWindow();
    });

    // Mode and date menus.
    struct TModeEntry { const char *Heading; int Mode; const char *Key; };
    const TModeEntry modes[] = {
        {"ZMDupByDate", asmKeepOldest, "ZMDupKeepOldest"},     {nullptr, asmKeepMostRecent, "ZMDupKeepMostRecent"},
        {"ZMDupBySortOrder", asmKeepFirst, "ZMDupKeepFirst"},  {nullptr, asmKeepLast, "ZMDupKeepLast"},
        {"ZMDupOtherModes", asmSelectByMask, "ZMDupSelectByMask"}, {nullptr, asmSelectByFolder, "ZMDupSelectByFolder"},
    };
    // Only the first entry of each pair carries a heading; a null heading adds the entry to the
    // section above. The mode number travels in the action's data, by which ChooseAutoSelectMode
    // finds the text again.
    for (const TModeEntry &entry : modes) {
        if (entry.Heading)
            FModeMenu->addSection(ZMText(entry.Heading));
        QAction *action = FModeMenu->addAction(ZMText(entry.Key));
        action->setData(entry.Mode);
        action->setObjectName(QStringLiteral("itAutoSel%1").arg(entry.Mode));
        connect(action, &QAction::triggered, this, [this, mode = entry.Mode] { ChooseAutoSelectMode(mode); });
    }
    // The dates are numbered 1 to 3 because FDateToUse keeps 0 for none chosen. The texts are
    // empty here: ApplyLanguage fills them by position as modified, last accessed and created, so
    // both orders must match. The handler reads the text when it is triggered, not now.
    for (int date = 1; date <= 3; ++date) {
        QAction *action = FDateMenu->addAction(QString());
        action->setData(date);
        connect(action, &QAction::triggered, this, [this, action, date] {
            FDateToUse = date;
            btnAutoSelDate->setText(action->text());
        });
    }
    resize(1200, 760);
}

void TformDupFinder::ApplyLanguage()
{
    setWindowTitle(ZMText("ZMDupFinderTitle"));
    lblFolders->setText(ZMText("ZMDupFoldersToScan"));
    gbScanOptions->setTitle(ZMText("ZMDupScanOptions"));
    lblInclude->setText(ZMText("ZMDupIncludeMask"));
    lblExclude->setText(ZMText("ZMDupExcludeMask"));
    cbFileMask->setToolTip(ZMText("ZMCommMaskHint"));
    cbFileMaskExclude->setToolTip(ZMText("ZMCommMaskHint"));
    cbAutoSelFileMask->setToolTip(ZMText("ZMCommMaskHint"));
    chkInMemDB->setText(ZMText("ZMDupInMemDB"));
    chkRecursive->setText(ZMText("ZMDupRecursive"));
    chkIgnoreReparse->setText(ZMText("ZMDupIgnoreReparse"));
    chkIgnoreHardLinks->setText(ZMText("ZMDupIgnoreHardLinks"));
    chkIgnoreOnlineOnly->setText(ZMText("ZMDupIgnoreOnlineOnly"));
    btnShowNameSize->setText(ZMText("ZMDupShowNameSize"));
    btnShowContent->setText(ZMText("ZMDupShowContent"));
    btnShowEmptyFolders->setText(ZMText("ZMDupShowEmptyFolders"));
    btnShowEmptyFiles->setText(ZMText("ZMDupShowEmptyFiles"));
    // Labels are given in logical column order, whatever BuildUi did to the visible order. The
    // check column has none.
    VTV->setHeaderLabels({ZMText("ZMListColName"), ZMText("ZMListColSize"), ZMText("ZMListColModifDT"),
                          ZMText("ZMListColLastDT"), ZMText("ZMListColCreatDT"), ZMText("ZMCommFullpath"), QString()});
    const char *dateKeys[] = {"ZMListColModifDT", "ZMListColLastDT", "ZMListColCreatDT"};
    for (int i = 0; i < 3; ++i)
        FDateMenu->actions().at(i)->setText(ZMText(dateKeys[i]));
    lblDateHint->setText(ZMText("ZMDupDateHint"));
    gbAutoSelect->setTitle(ZMText("ZMDupAutoSelectManage"));
    btnAutoSelApply->setText(ZMText("ZMDupApplyAutoSel"));
    btnDeselectAll->setText(ZMText("ZMDupDeselectAll"));
    gbManage->setTitle(ZMText("ZMDupManageGroup"));
    btnManageDups->setText(ZMText("ZMDupManage"));
    btnCancel->setText(ZMText("ZMDupCancel"));
    btnHelp->setText(ZMText("ZMDupHelp"));
}

// Reads the options, the mask history and the placement of the window. Without a settings file, or
// when it cannot be opened, each check box starts checked, the viewer limit is 6 and the placement
// falls back to the defaults below.
void TformDupFinder::LoadSettings()
{
    auto ini = SettingsFilePath.isEmpty() ? nullptr : OpenIniWithRetry(SettingsFilePath);
    auto readBool = [&](const char *key) {
        return ini ? ini->ReadBool(KSection, QString::fromLatin1(key), true) : true;
    };
    chkInMemDB->setChecked(readBool("InMemDB"));
    chkRecursive->setChecked(readBool("Recursive"));
    chkIgnoreReparse->setChecked(readBool("IgnoreReparsePoints"));
    chkIgnoreHardLinks->setChecked(readBool("IgnoreHardLinks"));
    chkIgnoreOnlineOnly->setChecked(readBool("IgnoreOnlineOnlyFiles"));
    FMaxViewedItems = ini ? ini->ReadInteger(KSection, QStringLiteral("MaxViewedItems"), 6) : 6;
    for (QComboBox *box : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask}) {
        box->addItems(ZMSettings::FilterHistory);
        // Adding items to an empty combo box makes the first one current. Without this line the
        // newest entry at the top of the list would act as a mask that the user never chose.
        box->setCurrentText(QString());
    }
    const TFormPlacement placement = ini ? LoadFormPlacement(KSection, ini.get()) : TFormPlacement();
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // A saved size of zero or less counts as none, and three quarters of the screen are taken: 960
    // by 600 on the assumed 1280 by 800.
    const int width = placement.Width > 0 ? placement.Width : desktop.width() * 3 / 4;
    const int height = placement.Height > 0 ? placement.Height : desktop.height() * 3 / 4;
    // The saved corner is used only when it lies on this screen's usable area, for instance not
    // after a monitor was removed. Left and top are tested as one point, so they are kept or
    // replaced together.
    const int left = desktop.contains(QPoint(placement.Left, placement.Top)) ? placement.Left : desktop.left();
    const int top = desktop.contains(QPoint(placement.Left, placement.Top)) ? placement.Top : desktop.top();
    PlaceWindow(this, QPoint(left, top), QSize(width, height), placement.Maximized);
}

// The window's own section, then every setting of the program: the masks
// typed here joined the history that every window offers.
void TformDupFinder::SaveSettings()
{
    // Set before anything can fail, so the destructor does not try a second time after closeEvent
    // has been here.
    FSettingsSaved = true;
    auto ini = SettingsFilePath.isEmpty() ? nullptr : OpenIniWithRetry(SettingsFilePath);
    if (!ini)
        return;
    SaveFormPlacement(KSection, this, ini.get());
    ini->WriteBool(KSection, QStringLiteral("InMemDB"), chkInMemDB->isChecked());
    ini->WriteBool(KSection, QStringLiteral("Recursive"), chkRecursive->isChecked());
    ini->WriteBool(KSection, QStringLiteral("IgnoreReparsePoints"), chkIgnoreReparse->isChecked());
    ini->WriteBool(KSection, QStringLiteral("IgnoreHardLinks"), chkIgnoreHardLinks->isChecked());
    ini->WriteBool(KSection, QStringLiteral("IgnoreOnlineOnlyFiles"), chkIgnoreOnlineOnly->isChecked());
    try {
        ini->UpdateFile();
    } catch (const std::exception &) {
        // settings that cannot be written are simply not kept
    }
    // The window's own ini object is released before the program's settings go to the same path.
    // The leading colons in the next call pick the global function, which this method's name would
    // otherwise hide.
    ini.reset();
    if (QString failure; !::SaveSettings(SettingsFilePath, &failure))
        qWarning("%s", qUtf8Printable(failure)); // the window is going: said where the log goes
}

// --- Scan state -----------------------------------------------------------------

void TformDupFinder::ResetScanUI()
{
    // Puts the controls into the idle state. It does not touch the finder: StopAndReset stops and
    // frees that first and then comes here.
    DisableResultCategories();
    ResetAutoSelectPanel();
    ClearProgressLabels();
    ClearResults();
    FScanRunning = false;
    btnScan->setText(ZMText("ZMDupScan"));
    btnScan->setDefault(true);
    btnPauseResume->setText(ZMText("ZMDupScanPause"));
    // This property is the state of the button, true while a click would pause. ConfirmAbortScan
    // reads it to learn whether the user had paused the task, so it must change together with the
    // caption.
    btnPauseResume->setProperty("running", true);
    btnPauseResume->setEnabled(false);
}

void TformDupFinder::ResetAutoSelectPanel()
{
    gbAutoSelect->setVisible(false);
    // Mode 0 means none chosen, which btnAutoSelApplyClick refuses. Date 0 makes the next choice
    // of a date mode pick the first date by itself.
    FAutoSelMode = 0;
    FDateToUse = 0;
    btnAutoSelMode->setText(ZMText("ZMDupAutoSelMode"));
    btnAutoSelMode->setIcon({});
    btnAutoSelDate->setText(QString());
    tcAutoSelParams->setCurrentIndex(0);
    tcAutoSelParams->setVisible(false);
    btnAutoSelApply->setEnabled(false);
    btnAutoSelApply->setVisible(false);
    if (FFoldersCheck)
        FFoldersCheck->SetItemsList({});
    btnAutoSelFolders->setText(ZMText("ZMDupAutoSelCount").arg(0));
}

void TformDupFinder::ClearProgressLabels()
{
    for (QLabel *label : {lblItStage, lblItFilepath, lblItDupFound, lblItFileFound})
        label->clear();
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
    // the moment it takes to clear each one.
    for (QToolButton *button : {btnShowNameSize, btnShowContent, btnShowEmptyFolders, btnShowEmptyFiles}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

void TformDupFinder::DisableResultCategories() { EnableResultCategories(false); }

void TformDupFinder::EnableResultCategories(bool enabled)
{
    for (QToolButton *button : {btnShowNameSize, btnShowContent, btnShowEmptyFolders, btnShowEmptyFiles})
        button->setEnabled(enabled);
}

void TformDupFinder::ClearResults()
{
    // Must run while the items are still alive, that is before the finder is freed or starts a
    // list that replaces them. Raising the two counters here and below turns callbacks that are
    // still waiting into no-ops.
    ++FStripGeneration; // thumbnails still on their way are dropped when they arrive
    FStripGroup = nullptr;
    FPressedRow = nullptr;
    SmartView->clear();
    ++FApplyRun; // the rows whose boxes it was marking are gone
    FApplyDone = nullptr;
    // The slice that would have enabled the manage button at its end will not get that far any
    // more, so it is enabled here.
    SetApplyingSelection(false);
    // Clearing the tree changes its current row. With signals blocked, OnCurrentRowChanged does
    // not run on rows that are being deleted.
    const QSignalBlocker block(VTV);
    VTV->clear();
    FSelectedItems = 0;
}

void TformDupFinder::btnScanClick()
{
    // FScanRunning stays true after the scan has ended, until a reset. It means that a database is
    // held, not that a worker is busy, so one button starts a scan and later offers to drop its
    // result.
    if (FScanRunning) { // "Reset database"
        ConfirmAbortScan();
        VTV->setFocus();
        return;
    }
    FScanRunning = true;
    btnScan->setText(ZMText("ZMDupResetDB"));
    btnScan->setDefault(false);
    VTV->setFocus();
    ClearProgressLabels();
    // The old finder goes first, since it has the database open, and only then its file. The path
    // is emptied so that a scan in memory leaves nothing to delete later.
    FDupFinder.reset();
    DeleteDupDatabaseFile(FDBPath);
    FDBPath.clear();

    QString loadError;
    // The library in the program's own folder is tried first, then a load without a path. A
    // failure of both stops nothing at this point; the reason is kept and added to the message if
    // creating the finder throws.
    LoadSqliteLibrary(ExeFolder + QStringLiteral("Resources/SQLite3/libsqlite3.so"), &loadError);
    if (!SqliteLibraryLoaded())
        LoadSqliteLibrary({}, &loadError);
    // Kept as a member because the check box can change later: CheckOptionsChanged compares the
    // box with what this scan really used.
    FInMemDB = chkInMemDB->isChecked();
    try {
        if (!FInMemDB) {
            FDBPath = NewDupDatabasePath();
            if (FDBPath.isEmpty())
                throw std::runtime_error("The database folder cannot be created");
        }
        FDupFinder = std::make_unique<TDuplicateFinder>(FInMemDB ? QStringLiteral(":memory:") : FDBPath);
    } catch (const std::exception &e) {
        QString message = QString::fromUtf8(e.what());
        if (!loadError.isEmpty())
            message += QStringLiteral("\r\n") + loadError;
        Ask(message, MB_OK | MB_ICONERROR);
        StopAndReset();
        return;
    }
    connect(FDupFinder.get(), &TDuplicateFinder::ProgressRec, this, &TformDupFinder::OnProgressRec);
    connect(FDupFinder.get(), &TDuplicateFinder::TaskEnded, this, &TformDupFinder::OnTaskEnded);
    // Options are set before the scan because changing one drops the finder's tables. The masks
    // are trimmed in the same way as in CheckOptionsChanged, otherwise a trailing blank would look
    // like a change there.
    ApplyScanOptions();
    FDupFinder->SetMaskToInclude(cbFileMask->currentText().trimmed());
    FDupFinder->SetMaskToExclude(cbFileMaskExclude->currentText().trimmed());
    StoreMasks();

    QStringList folders = SplitFolderList(btnedFolderList->text());
    // Goes from the end to the start, so removing entry i does not move those still to be looked
    // at. Each folder that is not there gets its own question, and a refusal gives up the whole
    // scan, not just that folder.
    for (int i = int(folders.size()) - 1; i >= 0; --i) {
        if (ZMPosix::IsFolder(folders.at(i))) // a link to a folder is scanned as that folder
            continue;
        if (Ask(ZMText("ZMDupBadFolder").arg(folders.at(i)), MB_OKCANCEL | MB_ICONWARNING) != 1) {
            StopAndReset();
            btnedFolderList->setFocus();
            return;
        }
        folders.removeAt(i);
    }
    if (folders.isEmpty()) {
        Ask(ZMText("ZMDupNoValidFolder"), MB_OK | MB_ICONERROR);
        StopAndReset();
        btnedFolderList->setFocus();
        return;
    }
    // The clock starts now, so progress of the scan stage shows only after a second, while a
    // change of stage shows at once.
    FTimerLastUpdateUI = Ticks();
    FLastProgressStage = fcsScanDirsUpdate;
    FDupFinder->ScanDirectory(folders);
    btnPauseResume->setEnabled(true);
}

void TformDupFinder::btnPauseResumeClick()
{
    if (!FDupFinder)
        return;
    // The state is the one before the click: true means the task was running, so it is paused and
    // the caption now offers to resume.
    const bool running = btnPauseResume->property("running").toBool();
    btnPauseResume->setProperty("running", !running);
    btnPauseResume->setText(ZMText(running ? "ZMDupScanResume" : "ZMDupScanPause"));
    if (running)
        FDupFinder->Pause();
    else
        FDupFinder->Resume();
}

// Returns true when the caller may go on: nothing was held, or the user agreed and everything has
// been reset. The task is paused while the question stands.
bool TformDupFinder::ConfirmAbortScan()
{
    if (!FScanRunning)
        return true;
    if (FDupFinder)
        FDupFinder->Pause();
    if (Ask(ZMText("ZMOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) != 6) {
        // The pause above left the button's property alone. After a No the task goes on only if
        // the user had not paused it before the question.
        if (FDupFinder && btnPauseResume->property("running").toBool())
            FDupFinder->Resume();
        return false;
    }
    StopAndReset();
    return true;
}

// Ends the task and drops its data. Stop waits for the worker, so nothing is still writing when
// the manager, the rows and cells, the finder and at last the file are removed, each before the
// thing it depends on.
void TformDupFinder::StopAndReset()
{
    if (FDupFinder)
        FDupFinder->Stop();
    FDuplicateManager.reset();
    ClearResults();
    FDupFinder.reset();
    DeleteDupDatabaseFile(FDBPath);
    FDBPath.clear();
    ResetScanUI();
}

void TformDupFinder::StoreMasks()
{
    // Trims the mask and adds it to the shared history unless it is empty. FMask and FMaskExclude
    // take only a mask that is not empty, so they keep the last real one.
    auto remember = [](QComboBox *box) {
        const QString text = box->currentText().trimmed();
        if (!text.isEmpty())
            AddToFilterHistory(text);
        return text;
    };
    const QString include = remember(cbFileMask), exclude = remember(cbFileMaskExclude);
    if (!include.isEmpty())
        FMask = include;
    if (!exclude.isEmpty())
        FMaskExclude = exclude;
    remember(cbAutoSelFileMask);
    // Clearing and refilling a box would replace what stands in it, so the text is saved first and
    // put back afterwards. The box's signals are blocked meanwhile.
    for (QComboBox *box : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask}) {
        const QString text = box->currentText();
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(ZMSettings::FilterHistory);
        box->setCurrentText(text);
    }
}

void TformDupFinder::CheckOptionsChanged()
{
    // The question's window takes the focus from a mask box, which then says
    // its editing finished again: one question is enough.
    if (!FDupFinder || FAskingReset)
        return;
    // Compares the controls with what the current finder was given, not with earlier control
    // states, so an option switched there and back asks nothing.
    const bool changed = chkInMemDB->isChecked() != FInMemDB || chkRecursive->isChecked() != FDupFinder->RecursiveScan()
                         || chkIgnoreReparse->isChecked() != FDupFinder->IgnoreReparsePoints()
                         || chkIgnoreHardLinks->isChecked() != FDupFinder->IgnoreHardLinks()
                         || chkIgnoreOnlineOnly->isChecked() != FDupFinder->IgnoreOnlineOnlyFiles()
                         || cbFileMask->currentText().trimmed() != FDupFinder->MaskToInclude()
                         || cbFileMaskExclude->currentText().trimmed() != FDupFinder->MaskToExclude();
    if (!changed)
        return;
    // The flag goes back to its old value on leaving the scope, also when an exception passes
    // through.
    const QScopedValueRollback asking(FAskingReset, true);
    if (Ask(ZMText("ZMDupResetConfirm"), MB_YESNO | MB_ICONQUESTION) == 6)
        StopAndReset();
}

void TformDupFinder::ApplyScanOptions()
{
    if (!FDupFinder)
        return;
    FDupFinder->SetRecursiveScan(chkRecursive->isChecked());
    FDupFinder->SetIgnoreReparsePoints(chkIgnoreReparse->isChecked());
    FDupFinder->SetIgnoreHardLinks(chkIgnoreHardLinks->isChecked());
    FDupFinder->SetIgnoreOnlineOnlyFiles(chkIgnoreOnlineOnly->isChecked());
}

void TformDupFinder::ShowResults(TFindDuplicateContentTaskType task)
{
    if (!FDupFinder)
        return;
    // Starts one of the four list tasks. The buttons are off until OnTaskEnded, as the finder runs
    // one task at a time and throws when a second is started.
    DisableResultCategories();
    ResetAutoSelectPanel();
    // An option changed since the scan reaches the finder here and makes it drop its tables; the
    // call below then throws for want of a completed scan. The handler shows the message and
    // enables the buttons only if a scan still stands.
    ApplyScanOptions();
    // Rows and cells point into the previous result, so they go before the new task can replace
    // it.
    ClearResults();
    FCurrentTaskType = task;
    try {
        switch (task) {
        case ttName: FDupFinder->ListDuplicatesByName(); break;
        case ttContent: FDupFinder->ListDuplicatesByContent(); break;
        case ttEmptyFolders: FDupFinder->ListEmptyFolders(); break;
        case ttEmptyFiles: FDupFinder->ListEmptyFiles(); break;
        case ttScanDir: break;
        }
    } catch (const std::exception &e) {
        Ask(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        EnableResultCategories(FDupFinder->DirAreScanned());
        return;
    }
    btnPauseResume->setEnabled(true);
}

// --- Progress -------------------------------------------------------------------

void TformDupFinder::OnProgressRec()
{
    if (!FDupFinder)
        return;
    // A copy of the shared record, so the values shown belong together even while the worker goes
    // on.
    const TDupScanInfo info = FDupFinder->ScanInfo();
    // Within one stage the labels change at most once a second; a new stage passes at once. This
    // drops intermediate updates only, since OnTaskEnded calls ShowProgress directly.
    if (Ticks() - FTimerLastUpdateUI <= 999 && info.Stage == FLastProgressStage)
        return;
    ShowProgress(info);
}

void TformDupFinder::ShowProgress(const TDupScanInfo &info)
{
    FCurrentTaskType = info.Task;
    FLastProgressStage = info.Stage;
    // A stage that ran to its end reads full, also when it had nothing to count.
    const bool complete = (info.Stage == fcsTaskFinished || info.Stage == fcsThreadTerminated)
                          && info.ItemsProcessed >= info.ItemsToProcess;
    // A scan that found nothing to count has 0 of 0, which would read 0, but it is complete and
    // shows 100. A task stopped at 40 of 100 is not complete and keeps showing 40.
    pgbGeneral->setValue(complete ? 100 : PercentOfUInt64(info.ItemsProcessed, info.ItemsToProcess));
    pgbIndividual->setValue(complete ? 100 : PercentOfUInt64(info.CurrentPathAnalyzedSize, info.CurrentPathSize));
    lblItFilepath->setText(info.CurrentPathAnalyzed);
    lblItStage->setText(StageText(info.Stage));
    if (info.Stage == fcsTaskError)
        lblItStage->setText(ZMText("ZMDupTaskError") + info.CurrentPathAnalyzed);
    else
        btnPauseResume->setEnabled(true);
    QString found = ZMText("ZMDupScanFoundStats").arg(Count(info.TotalFilesFound));
    if (info.UnreadableFiles)
        found += QStringLiteral(" - ") + ZMText("ZMDupScanUnreadableStats").arg(Count(info.UnreadableFiles));
    lblItFileFound->setText(found);
    switch (info.Task) {
    case ttScanDir: lblItDupFound->clear(); break;
    case ttContent: lblItDupFound->setText(ZMText("ZMDupScanDupsFoundStats").arg(Count(info.FoundDupByContent))); break;
    case ttName: lblItDupFound->setText(ZMText("ZMDupScanDupsFoundStats").arg(Count(info.FoundDupNameAndSize))); break;
    case ttEmptyFiles: lblItDupFound->setText(ZMText("ZMDupScanEmptyFilesFoundStats").arg(Count(info.FoundEmptyFiles))); break;
    case ttEmptyFolders: lblItDupFound->setText(ZMText("ZMDupScanEmptyFolderFoundStats").arg(Count(info.FoundEmptyFolders))); break;
    }
    FTimerLastUpdateUI = Ticks();
}

void TformDupFinder::OnTaskEnded(const TDupScanInfo &info)
{
    ShowProgress(info);
    // The reset waits for the event loop. It also clears the labels, so the stage and the message,
    // copied into the lambda, are written again after it.
    if (info.Stage == fcsTaskError) {
        lblItFilepath->setText(info.ErrorMsg);
        // After this handler returns, as the finder may still be on the stack.
        QTimer::singleShot(0, this, [this, message = info.ErrorMsg] {
            StopAndReset();
            lblItStage->setText(ZMText("ZMDupTaskError"));
            lblItFilepath->setText(message);
        });
        return;
    }
    if (!FDupFinder)
        return;
    // A list that was stopped has no result to show, so neither the tree is filled nor the message
    // about no duplicates appears.
    const bool stopped = FDupFinder->Thread() && FDupFinder->Thread()->IsCancelled();
    if (info.Task != ttScanDir && !stopped) {
        TDuplicateGroups *result = FDupFinder->ResultList();
        if (result->GetGroupCount() > 0)
            LoadDuplicatesToTree(result);
        else
            Ask(ZMText("ZMDupScanNoDupsFound"), MB_OK | MB_ICONINFORMATION);
    }
    // Replaces the last path in the label by the group and selection counts when the tree has
    // rows. The pause button is reset after ShowProgress because that call has just enabled it.
    UpdateSelectionStats();
    btnPauseResume->setText(ZMText("ZMDupScanPause"));
    btnPauseResume->setProperty("running", true);
    btnPauseResume->setEnabled(false);
    // The user picks the list: the content list reads every file of a shared
    // size in full, which the other three lists never need.
    EnableResultCategories(FDupFinder->DirAreScanned());
}

// --- Results tree ----------------------------------------------------------------

TDuplicateItem *TformDupFinder::ItemOfRow(const QTreeWidgetItem *row) const
{
    // Null for a group row, which carries no item pointer: the missing value reads as zero.
    // Callers use this to tell the two kinds of row apart. The pointer is borrowed and is good
    // only while the finder keeps its result list.
    return row ? reinterpret_cast<TDuplicateItem *>(row->data(KColName, KRoleItem).value<quintptr>()) : nullptr;
}

TDuplicateGroup *TformDupFinder::GroupOfRow(const QTreeWidgetItem *row) const
{
    return row ? reinterpret_cast<TDuplicateGroup *>(row->data(KColName, KRoleGroup).value<quintptr>()) : nullptr;
}

void TformDupFinder::LoadDuplicatesToTree(TDuplicateGroups *dups)
{
    // Fills the tree from the result list. The panel and the old rows are reset first, which also
    // puts the count of marked items back to zero for the loop below.
    ResetAutoSelectPanel();
    ClearResults();
    {
        // No itemChanged reaches OnTreeItemChanged while the rows are built, so marks already set
        // are counted by hand in the loop. Painting is off for the same stretch.
        const QSignalBlocker block(VTV);
        VTV->setUpdatesEnabled(false);
        const QColor odd = ContrastShiftColor(VTV->palette().color(QPalette::Base));
        // Item rows show the icon of their type; one look-up per extension.
        QHash<QString, QIcon> typeIcons;
        const TZMImageList *smallIcons = GetSystemImageListSmall();
        const bool folders = FCurrentTaskType == ttEmptyFolders;
        // The icons are kept by lower-case extension, so a thousand .jpg files cost one look-up.
        // In the list of empty folders the key is empty for each row and the folder icon is asked
        // for.
        auto typeIcon = [&](const QString &fileName) {
            const QString extension = folders ? QString() : ExtensionOf(fileName).toLower();
            auto known = typeIcons.constFind(extension);
            if (known == typeIcons.constEnd()) {
                QIcon icon;
                if (smallIcons)
                    smallIcons->ExtractIcon(GetTypeSystemIconIndex(extension, false,
                                                                   folders ? FILE_ATTRIBUTE_DIRECTORY
                                                                           : FILE_ATTRIBUTE_NORMAL),
                                            icon);
                known = typeIcons.insert(extension, icon);
            }
            return *known;
        };
        QList<QTreeWidgetItem *> top;
        for (int g = 0; g < dups->GetGroupCount(); ++g) {
            TDuplicateGroup *group = dups->GetGroup(g);
            if (group->Count() == 0)
                continue;
            QString name = group->Name();
            if (FCurrentTaskType == ttEmptyFiles)
                name = ZMText("ZMDupScanGrpEmptyFiles");
            else if (FCurrentTaskType == ttEmptyFolders)
                name = ZMText("ZMDupScanGrpEmptyFolders");
            auto *groupRow = new QTreeWidgetItem;
            groupRow->setText(KColName, ZMText("ZMDupScanGrpNameAndCnt").arg(name, Count(quint64(group->Count()))));
            groupRow->setData(KColName, KRoleGroup, quintptr(group));
            // With the automatic tristate the group's box follows its items, and a click on it
            // sets them all. Each item then reports its own change to OnTreeItemChanged.
            groupRow->setFlags(groupRow->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            groupRow->setCheckState(KColCheck, Qt::Unchecked);
            groupRow->setFirstColumnSpanned(false);
            // Counts the groups already added instead of using g: empty groups are skipped, and
            // counting them would put two groups of the same colour side by side.
            const bool oddGroup = top.size() % 2 == 1;
            for (int i = 0; i < group->Count(); ++i) {
                TDuplicateItem *item = group->Item(i);
                auto *row = new QTreeWidgetItem(groupRow);
                row->setText(KColName, item->FileName);
                row->setIcon(KColName, typeIcon(item->FileName));
                row->setText(1, FormatFileSize(5, item->FileSize));
                row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
                row->setText(2, DateCell(item->LastModified));
                row->setText(3, DateCell(item->LastAccessed));
                row->setText(4, DateCell(item->Created));
                row->setText(KColFullPath, item->FullPath);
                row->setData(KColName, KRoleItem, quintptr(item));
                row->setData(KColName, KRoleGroup, quintptr(group));
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                row->setCheckState(KColCheck, item->Selected ? Qt::Checked : Qt::Unchecked);
                // The hint holds the group's caption and then columns 0 to 5, each with its
                // header. The check column is left out. eventFilter shows this text for the whole
                // row.
                QString hint = groupRow->text(KColName);
                for (int c = 0; c <= 5; ++c)
                    hint += QLatin1Char('\n') + VTV->headerItem()->text(c) + QStringLiteral(": ") + row->text(c);
                row->setToolTip(KColName, hint);
                if (oddGroup)
                    for (int c = 0; c < 7; ++c)
                        row->setBackground(c, odd);
                if (item->Selected)
                    ++FSelectedItems;
            }
            if (oddGroup)
                for (int c = 0; c < 7; ++c)
                    groupRow->setBackground(c, odd);
            top << groupRow;
        }
        // The rows were built outside the tree and go in with one call, so the view takes them as
        // a single change.
        VTV->addTopLevelItems(top);
        VTV->expandAll();
        VTV->setUpdatesEnabled(true);
    }
    // Stands outside the blocked scope on purpose: setting the current row has to reach
    // OnCurrentRowChanged, which fills the thumbnail strip for the first group.
    if (VTV->topLevelItemCount() > 0) {
        gbAutoSelect->setVisible(true);
        VTV->setCurrentItem(VTV->topLevelItem(0));
        VTV->setFocus();
    }
}

// The menu glyph shows on the hot row and on the selected ones.
void TformDupFinder::RefreshMenuGlyphs(const QTreeWidgetItem *hot)
{
    // Writes only where the glyph differs, since each setText raises itemChanged and a repaint.
    // Such a change arrives in OnTreeItemChanged under the check column too, where an unchanged
    // box leaves the count alone. A null row clears the glyph from all but the selected rows.
    for (QTreeWidgetItemIterator it(VTV); *it; ++it) {
        const QString glyph = (*it == hot || (*it)->isSelected()) ? QStringLiteral("⋮") : QString();
        if ((*it)->text(KColCheck) != glyph)
            (*it)->setText(KColCheck, glyph);
    }
}

void TformDupFinder::OnTreeItemChanged(QTreeWidgetItem *row, int column)
{
    // FSyncingChecks is set while code moves marks from the items to the boxes; only a box changed
    // in the other direction, by the user or through the strip, is taken over here.
    if (column != KColCheck || FSyncingChecks)
        return;
    TDuplicateItem *item = ItemOfRow(row);
    if (!item)
        return; // a group row: its items follow through the tree
    const bool checked = row->checkState(KColCheck) == Qt::Checked;
    // The signal also comes for changes that leave the box as it was, such as a new glyph.
    // Counting only real differences keeps FSelectedItems in step with the items.
    if (checked != item->Selected) {
        item->Selected = checked;
        if (checked)
            ++FSelectedItems;
        else if (FSelectedItems > 0)
            --FSelectedItems;
    }
    // The strip shows the same mark if its group is the one on display. Its signals are blocked,
    // or OnStripItemChanged would write the state back to the tree.
    if (item->ParentGroup == FStripGroup)
        for (int i = 0; i < SmartView->count(); ++i) {
            QListWidgetItem *cell = SmartView->item(i);
            if (reinterpret_cast<TDuplicateItem *>(cell->data(KRoleItem).value<quintptr>()) == item) {
                const QSignalBlocker block(SmartView);
                cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            }
        }
    // The statistics are refreshed only when no task or automatic selection is under way; both
    // keep this stage at another value so that single changes do not overwrite their own texts.
    if (FLastProgressStage == fcsThreadTerminated)
        UpdateSelectionStats();
}

void TformDupFinder::UpdateSelectionStats()
{
    if (!FDupFinder)
        return;
    if (VTV->topLevelItemCount() > 0)
        lblItFilepath->setText(ZMText("ZMDupStats").arg(Count(quint64(VTV->topLevelItemCount())), Count(FSelectedItems)));
    // The manage box appears with the first marked item and goes with the last.
    gbManage->setVisible(FSelectedItems != 0);
}

void TformDupFinder::ChooseAutoSelectMode(int mode)
{
    // The section headings are actions of the same menu, so separators are skipped when the
    // caption is looked up.
    for (QAction *action : FModeMenu->actions())
        if (action->data().toInt() == mode && !action->isSeparator())
            btnAutoSelMode->setText(action->text());
    FAutoSelMode = mode;
    btnAutoSelApply->setEnabled(true);
    btnAutoSelApply->setVisible(true);
    // Both date modes share page 1, the mask has page 2 and the folders page 3. Keeping the first
    // or the last needs no parameter: page 0, and the stack is hidden.
    const int page = mode == asmKeepOldest || mode == asmKeepMostRecent ? 1
                     : mode == asmSelectByMask                           ? 2
                     : mode == asmSelectByFolder                         ? 3
                                                                         : 0;
    tcAutoSelParams->setCurrentIndex(page);
    tcAutoSelParams->setVisible(page != 0);
    // A date mode chosen for the first time takes the first date, the modification date, by
    // triggering its menu entry, which also sets the caption. A date picked earlier is kept.
    if (page == 1 && FDateToUse == 0)
        FDateMenu->actions().at(0)->trigger();
}

void TformDupFinder::btnAutoSelApplyClick()
{
    if (FAutoSelMode < 1 || FAutoSelMode > 6 || !FDupFinder) {
        QApplication::beep();
        return;
    }
    FLastProgressStage = fcsScanDirsUpdate; // no statistics per change
    // The manager works on the finder's own result list and only changes the marks of the items.
    // The boxes in the tree know nothing of it until ApplySelectionToTree has run.
    FDuplicateManager = std::make_unique<TDuplicateManager>(FDupFinder->ResultList());
    FDuplicateManager->SetMask(cbAutoSelFileMask->currentText().trimmed());
    FDuplicateManager->SetFolders(FFoldersCheck ? FFoldersCheck->CheckedItemsList() : QStringList());
    FDuplicateManager->SetDateToUse(FDateToUse >= 1 && FDateToUse <= 3 ? FDateToUse : 1);
    FDuplicateManager->SetGroupsAreCopies(ListedGroupsAreCopies());
    FDuplicateManager->AutoSelect(FAutoSelMode);
    const int kept = FDuplicateManager->GroupsKeptOneOfAllMatched();
    // Runs after the last slice, possibly many turns of the event loop later, so kept is captured
    // by value. The stage goes back to the finished value first, which turns the refresh after
    // single changes on again.
    ApplySelectionToTree([this, kept] {
        FLastProgressStage = fcsThreadTerminated;
        UpdateSelectionStats();
        // A mask or folder that matched every copy of a content leaves one: say so.
        if (kept > 0)
            lblItFilepath->setText(lblItFilepath->text() + QStringLiteral(" - ")
                                   + ZMText("ZMDupKeptOneOfAllMatched").arg(Count(quint64(kept))));
    });
}

void TformDupFinder::ApplySelectionToTree(std::function<void()> whenDone)
{
    // Starts a new run. A slice of an earlier run still waiting in the event loop sees the other
    // number and ends, and its callback is replaced here, so it will not be called.
    const quint64 run = ++FApplyRun; // one started before is left where it is
    FApplyDone = std::move(whenDone);
    int rows = 0;
    for (int g = 0; g < VTV->topLevelItemCount(); ++g)
        rows += VTV->topLevelItem(g)->childCount();
    pgbGeneral->setValue(0);
    // The first slice runs right away, later ones from the event loop. The rows were counted
    // beforehand so that the bar can show a share of the whole.
    ApplySelectionSlice(run, {0, 0, 0, rows});
}

void TformDupFinder::ApplySelectionSlice(quint64 run, TApplyPlace at)
{
    if (run != FApplyRun)
        return;
    // The boxes take the items' marks; a box the user clicked meanwhile has
    // set its item's mark already.
    FSyncingChecks = true;
    VTV->setUpdatesEnabled(false);
    // With 1,200 rows the turns take 500, 500 and 200, and the bar shows 42 after the first and 83
    // after the second. The place is a group and a row within it; stepping to the next group does
    // not count towards the 500.
    for (int inTurn = 0; at.Group < VTV->topLevelItemCount() && inTurn < KApplyRowsPerTurn;) {
        QTreeWidgetItem *groupRow = VTV->topLevelItem(at.Group);
        if (at.Row >= groupRow->childCount()) {
            ++at.Group;
            at.Row = 0;
            continue;
        }
        QTreeWidgetItem *row = groupRow->child(at.Row++);
        row->setCheckState(KColCheck, ItemOfRow(row)->Selected ? Qt::Checked : Qt::Unchecked);
        ++inTurn;
        ++at.Done;
    }
    VTV->setUpdatesEnabled(true);
    FSyncingChecks = false;
    if (at.Group < VTV->topLevelItemCount()) {
        // The rest at the event loop's next turn: the window repaints and
        // answers meanwhile, its bar showing the share of rows done.
        SetApplyingSelection(true);
        pgbGeneral->setValue(PercentOfUInt64(quint64(at.Done), quint64(at.Rows)));
        // The place is copied into the lambda. No row pointer is held across turns, so rows
        // cleared in between are never touched: ClearResults changes the run number.
        QTimer::singleShot(0, this, [this, run, at] { ApplySelectionSlice(run, at); });
        return;
    }
    // The changes made above were ignored by OnTreeItemChanged, and the user may have clicked
    // between slices, so the marks are counted afresh from the items.
    FSelectedItems = 0;
    for (int g = 0; g < VTV->topLevelItemCount(); ++g)
        for (int i = 0; i < VTV->topLevelItem(g)->childCount(); ++i)
            FSelectedItems += ItemOfRow(VTV->topLevelItem(g)->child(i))->Selected ? 1 : 0;
    SetApplyingSelection(false);
    FillThumbnailStrip(FStripGroup); // the cells show the new marks
    pgbGeneral->setValue(100);
    // The callback is moved out of the member before it is called, so a callback that starts
    // another run can store its own without it being wiped or destroyed while running.
    if (const std::function<void()> done = std::exchange(FApplyDone, {}))
        done();
}

// Managing reads the marks as the tree shows them: not while they are still on their way.
void TformDupFinder::SetApplyingSelection(bool applying)
{
    btnManageDups->setEnabled(!applying);
}

// Clears the marks through a manager that lives only for this statement and then brings the boxes
// into line in slices, as after an automatic selection.
void TformDupFinder::btnDeselectAllClick()
{
    TDuplicateGroups *groups = FDupFinder ? FDupFinder->ResultList() : nullptr;
    if (groups)
        TDuplicateManager(groups).ClearSelection();
    ApplySelectionToTree([this] { UpdateSelectionStats(); });
}

QStringList TformDupFinder::ResultFolders() const
{
    QStringList folders;
    if (!FDupFinder)
        return folders;
    // Gives each folder of the current result once, in sorted order, however many items lie in it.
    const TDuplicateGroups *groups = FDupFinder->ResultList();
    for (int g = 0; g < groups->GetGroupCount(); ++g)
        for (int i = 0; i < groups->GetGroup(g)->Count(); ++i)
            folders << groups->GetGroup(g)->Item(i)->Folder();
    folders.sort();
    folders.removeDuplicates();
    return folders;
}

void TformDupFinder::btnManageDupsClick()
{
    if (!FDupFinder)
        return;
    // Collects the marked items from the groups behind the rows. Paths and KeptPaths are filled in
    // step, as MakeManageDialog reads both by the same index.
    TManageList list;
    const bool byContent = ListedGroupsAreCopies();
    list.MustBeEmpty = FCurrentTaskType == ttEmptyFiles || FCurrentTaskType == ttEmptyFolders;
    list.Checked = FSelectedItems;
    for (int g = 0; g < VTV->topLevelItemCount(); ++g) {
        TDuplicateGroup *group = GroupOfRow(VTV->topLevelItem(g));
        // A content duplicate goes only next to a copy that stays: the
        // group's first unselected item, or, when all are selected, its first.
        const TDuplicateItem *keeper = nullptr;
        for (int i = 0; group && i < group->Count() && !keeper; ++i)
            if (!group->Item(i)->Selected)
                keeper = group->Item(i);
        // In a content group A, B, C with B and C marked, both are listed with A as the copy to
        // keep. With all three marked there is no unmarked item: A is held back, B and C are
        // listed next to it, and LastCopiesKept rises by one, so three were checked and two are
        // listed. Other lists hold nothing back and carry an empty kept path.
        const bool lastCopyKept = byContent && !keeper && group && group->Count() > 0;
        list.LastCopiesKept += lastCopyKept ? 1 : 0;
        for (int i = 0; group && i < group->Count(); ++i) {
            const TDuplicateItem *item = group->Item(i);
            if (!item->Selected || (lastCopyKept && i == 0))
                continue;
            list.Paths << item->FullPath;
            list.KeptPaths << (byContent ? (keeper ? keeper->FullPath : group->Item(0)->FullPath) : QString());
        }
    }
    if (list.Paths.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The default runner is set at first use and only when none is there, so one assigned earlier
    // is used instead. The dialog is a temporary that lives until exec returns.
    if (!RunManageDialog) {
        RunManageDialog = [this](const TManageList &items) {
            return MakeManageDialog(items)->exec() == QDialog::Accepted;
        };
    }
    if (!RunManageDialog(list))
        return;
    // StopAndReset also clears FScanRunning, which is why btnScanClick then starts a scan instead
    // of asking about a reset. The rows and items are gone after that, so the method must leave at
    // once.
    if (Ask(ZMText("ZMDupRefreshConfirm"), MB_YESNO | MB_ICONQUESTION) == 6) {
        StopAndReset();
        btnScanClick();
        return;
    }
    RemoveVanishedRows();
}

std::unique_ptr<TfrmDupOps> TformDupFinder::MakeManageDialog(const TManageList &list)
{
    // The window is the dialog's parent, but the returned pointer owns it. Deleting a child takes
    // it off its parent's list, so it is not deleted twice.
    auto dialog = std::make_unique<TfrmDupOps>(this);
    for (int i = 0; i < list.Paths.size(); ++i)
        dialog->lstDups.append({list.Paths.at(i), list.KeptPaths.at(i), list.MustBeEmpty});
    // A move goes to the first folder scanned; an item already lying there
    // is left where it is.
    dialog->SetMoveDest(FolderListEntries(btnedFolderList->text()).value(0));
    dialog->Prepare();
    dialog->ShowLastCopiesKept(list.Checked, list.LastCopiesKept);
    return dialog;
}

void TformDupFinder::RemoveVanishedRows()
{
    // Without a new scan the tree still lists what was moved or deleted:
    // those rows go, so what is shown and counted is what exists.
    FSyncingChecks = true;
    // The remembered row may be among those deleted below.
    FPressedRow = nullptr;
    // Rows and groups are walked from the end, so taking one out does not shift the index of those
    // still to come.
    for (int g = VTV->topLevelItemCount() - 1; g >= 0; --g) {
        QTreeWidgetItem *groupRow = VTV->topLevelItem(g);
        for (int i = groupRow->childCount() - 1; i >= 0; --i) {
            TDuplicateItem *item = ItemOfRow(groupRow->child(i));
            if (ZMPosix::EntryStat(item->FullPath))
                continue;
            // Only the row is deleted; the item stays in the finder's result list. Clearing its
            // mark keeps it out of the next list that btnManageDupsClick collects from the groups.
            item->Selected = false;
            delete groupRow->takeChild(i);
        }
        if (groupRow->childCount() == 0)
            delete VTV->takeTopLevelItem(g);
    }
    FSyncingChecks = false;
    FSelectedItems = 0;
    // The iterator also visits group rows, for which ItemOfRow is null, so the pointer is tested
    // before the mark is read.
    for (QTreeWidgetItemIterator it(VTV); *it; ++it)
        if (ItemOfRow(*it) && ItemOfRow(*it)->Selected)
            ++FSelectedItems;
    FillThumbnailStrip(GroupOfRow(VTV->currentItem()));
    UpdateSelectionStats();
}

// --- Thumbnail strip and item menu ---------------------------------------------------

void TformDupFinder::OnCurrentRowChanged()
{
    QTreeWidgetItem *row = VTV->currentItem();
    TDuplicateGroup *group = GroupOfRow(row);
    // The strip is rebuilt only for another group. Moving between rows of one group leaves its
    // pictures in place and just moves the current cell.
    if (group != FStripGroup)
        FillThumbnailStrip(group);
    if (TDuplicateItem *item = ItemOfRow(row))
        for (int i = 0; i < SmartView->count(); ++i)
            if (reinterpret_cast<TDuplicateItem *>(SmartView->item(i)->data(KRoleItem).value<quintptr>()) == item) {
                // Setting the strip's current cell would call its handler, which sets the current
                // row of the tree. The flag makes that handler return.
                FSyncingChecks = true;
                SmartView->setCurrentRow(i);
                SmartView->scrollToItem(SmartView->item(i));
                FSyncingChecks = false;
            }
}

void TformDupFinder::FillThumbnailStrip(TDuplicateGroup *group)
{
    // The counter rises even when the group is null or the same as before, because the cells are
    // replaced either way and pictures on their way belong to the old filling.
    ++FStripGeneration;
    FStripGroup = group;
    // Setting a check state on a new cell would otherwise be taken for a click and sent on to the
    // tree by OnStripItemChanged.
    const QSignalBlocker block(SmartView);
    SmartView->clear();
    if (!group)
        return;
    for (int i = 0; i < group->Count(); ++i) {
        TDuplicateItem *item = group->Item(i);
        if (!ZMPosix::EntryStat(item->FullPath))
            continue; // moved or deleted since the list was made
        auto *cell = new QListWidgetItem(item->FileName, SmartView);
        cell->setData(KRoleItem, quintptr(item));
        cell->setToolTip(item->FileName + QLatin1Char('\n') + item->FullPath);
        cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
        cell->setCheckState(item->Selected ? Qt::Checked : Qt::Unchecked);
        cell->setSizeHint(QSize(180, 190));
        cell->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        // A picture fetched earlier is kept with its item and drawn at once; a null one leaves the
        // cell with its text alone.
        if (item->ThumbExtractionStatus == tesExtractedIfAny) {
            const QPixmap picture = item->ThumbRqstFrmt.MakePixmap();
            if (!picture.isNull())
                cell->setIcon(QIcon(picture));
        } else {
            RequestThumbnail(item, cell);
        }
    }
}

void TformDupFinder::RequestThumbnail(TDuplicateItem *item, QListWidgetItem *)
{
    if (item->ThumbExtractionStatus != tesNothing || !ZMPosix::IsRegularFile(item->FullPath))
        return;
    item->ThumbExtractionStatus = tesExtracting;
    // With the strip's icon size of 160 the request asks for 255 pixels, the smallest side used
    // here; a larger icon size would raise it.
    const int side = std::max(255, SmartView->iconSize().width());
    const QString path = item->FullPath;
    const quint64 generation = FStripGeneration;
    TDuplicateGroup *group = item->ParentGroup;
    // The first lambda runs in the background and gets only copies of the path and the size, never
    // the item or a widget. Its four values come back as a list that the second lambda must read
    // in the same order.
    RunInBackground(
        this,
        [path, side] {
            // A file no thumbnailer reads shows its type's icon, drawn on the UI thread.
            TThumbRequestFormats request;
            request.Width = request.Height = side;
            request.AllowIcon = true;
            GetItemThumbnail(path, request);
            return QVariant(QVariantList{request.Bitmap, request.IconIndex, request.Width, request.Height});
        },
        [this, item, generation, group](const QVariant &result) {
            // Results of a group no longer shown are dropped: the items may be gone.
            if (generation != FStripGeneration || group != FStripGroup)
                return;
            const QVariantList parts = result.toList();
            if (parts.size() == 4) {
                item->ThumbRqstFrmt.Bitmap = parts[0].value<QImage>();
                item->ThumbRqstFrmt.IconIndex = parts[1].toInt();
                item->ThumbRqstFrmt.Width = parts[2].toInt();
                item->ThumbRqstFrmt.Height = parts[3].toInt();
            }
            item->ThumbExtractionStatus = tesExtractedIfAny;
            const QPixmap picture = item->ThumbRqstFrmt.MakePixmap();
            if (picture.isNull())
                return;
            // The cell is searched by its item pointer, so no pointer to a cell has to survive the
            // wait.
            for (int i = 0; i < SmartView->count(); ++i) {
                QListWidgetItem *cell = SmartView->item(i);
                if (reinterpret_cast<TDuplicateItem *>(cell->data(KRoleItem).value<quintptr>()) == item)
                    cell->setIcon(QIcon(picture));
            }
        });
}

void TformDupFinder::OnStripItemChanged(QListWidgetItem *cell)
{
    // A tick in the strip is only passed to the matching box in the tree. OnTreeItemChanged then
    // updates the item and the count, so there is one place that changes them.
    auto *item = reinterpret_cast<TDuplicateItem *>(cell->data(KRoleItem).value<quintptr>());
    for (QTreeWidgetItemIterator it(VTV); *it; ++it)
        if (ItemOfRow(*it) == item) {
            (*it)->setCheckState(KColCheck, cell->checkState());
            break;
        }
}

void TformDupFinder::ShowItemMenu(QTreeWidgetItem *row, const QPoint &globalPos)
{
    QMenu menu(this);
    QAction *view = menu.addAction(ZMText("ZMViewWithZM"));
    connect(view, &QAction::triggered, this, [this, row] { ViewWithZM(row); });
    QMenu *openWith = menu.addMenu(ZMText("ZMOpenWithMenu"));
    // Null on a group row: its submenu for other programs stays empty and disabled, while the view
    // entry still works and opens the group's files.
    TDuplicateItem *item = ItemOfRow(row);
    openWith->setEnabled(item != nullptr);
    if (item)
        FillOpenWithMenu(openWith, item->FullPath);
    menu.exec(globalPos);
}

void TformDupFinder::ViewWithZM(QTreeWidgetItem *row)
{
    if (const TDuplicateItem *item = ItemOfRow(row)) {
        StartZMViewer(item->FullPath);
        return;
    }
    // Reached only for a group row. With ten files and a limit of 6 the question names both
    // numbers, and six viewers start, told 1/6 to 6/6 as their place.
    const int count = row->childCount();
    const QString question = count > FMaxViewedItems
                                 ? ZMText("ZMDupViewGroupRqstdLimited").arg(Count(quint64(count)), Count(quint64(FMaxViewedItems)))
                                 : ZMText("ZMDupViewGroupRqstd").arg(Count(quint64(count)));
    if (Ask(question, MB_OKCANCEL | MB_ICONWARNING) != 1)
        return;
    // The group's files side by side, each viewer in its tile.
    const int shown = qMin(count, FMaxViewedItems);
    for (int i = 0; i < shown; ++i)
        if (const TDuplicateItem *item = ItemOfRow(row->child(i)))
            StartZMViewer(item->FullPath, QStringLiteral("%1/%2").arg(i + 1).arg(shown));
}

void TformDupFinder::BrowseFolders()
{
    const QString text = btnedFolderList->text().trimmed();
    // The dialog gets the first folder of the list as its start, or an empty text when the list
    // has none.
    QString folder = SplitFolderList(text).value(0);
    if (!BrowseForFolder(ZMText("ZMListFindAddSrcFolder"), folder, false, this))
        return;
    AddFolderToList(this, text, folder, ZMText("ZMListFindAddSrcFolderConfirmTitle"), [this](const QString &list) {
        btnedFolderList->setText(list);
        // A new list no longer fits the scan that is held, so the user is asked to drop it. With
        // nothing held this returns at once, and after a No the old scan goes on.
        ConfirmAbortScan();
    });
}

// An item row's hint (its group, then every column's caption and text)
// shows wherever the pointer rests on the row, and stays long enough to be
// read; group rows have none. Over the item menu's column the pointer is a
// hand.
bool TformDupFinder::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the folder list offers the folders below what is typed.
    if (watched == btnedFolderList && event->type() == QEvent::FocusIn)
        SetEditAutoComplete(btnedFolderList, true, ZMPosix::CurrentFolder());
    if (watched == VTV->viewport() && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QTreeWidgetItem *row = VTV->itemAt(help->pos());
        if (row && ItemOfRow(row))
            QToolTip::showText(help->globalPos(), row->toolTip(KColName), VTV->viewport(), VTV->visualItemRect(row),
                               KItemHintMs);
        else
            QToolTip::hideText();
        // The event ends here, so the tree does not show the item's own tooltip with its shorter
        // time.
        return true;
    }
    // Seen before the tree handles the press, while the box still has its old state. The event is
    // passed on, and the itemClicked handler compares the state later.
    if (watched == VTV->viewport() && event->type() == QEvent::MouseButtonPress) {
        FPressedRow = VTV->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        FPressedRowCheck = FPressedRow ? FPressedRow->checkState(KColCheck) : Qt::Unchecked;
    }
    if (watched == VTV->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        // columnAt gives the logical column under the pointer, so the test holds although the
        // check column was moved to the front.
        if (VTV->itemAt(pos) && VTV->columnAt(pos.x()) == KColCheck)
            VTV->viewport()->setCursor(Qt::PointingHandCursor);
        else
            VTV->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

// Scan is the window's default button while it reads "Scan", and its cancel
// button while it reads "Reset database": an Enter or an Escape that no
// control takes for itself comes up to the window and presses it. An Enter
// whose field asked first (the reset question of a changed mask) was
// answered there: it starts nothing more.
void TformDupFinder::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Suppose a scan is held, a mask is changed and Enter is pressed: the field stored false, and
    // a Yes to the reset sets FScanRunning to false. Judged by that alone the Enter would start a
    // scan; the stored value prevents it. When no field stored anything, the present state counts.
    const bool scanWasDefault = FScanDefaultAtFieldEnter.value_or(!FScanRunning);
    // Used once: left in place, it would decide about a later Enter that came from another
    // control.
    FScanDefaultAtFieldEnter.reset();
    // The keypad flag is masked out, so the Enter key of the number pad works like Return, while
    // Enter with Ctrl, Shift or Alt goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (scanWasDefault && !FScanRunning)
            btnScan->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && FScanRunning) {
        event->accept();
        // The same click that starts a scan now leads to ConfirmAbortScan, so Escape asks before
        // anything is dropped.
        btnScan->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TformDupFinder::closeEvent(QCloseEvent *event)
{
    // A No to the question keeps the window open and the task going. Otherwise the scan has been
    // reset by now and only the settings are left to save.
    if (!ConfirmAbortScan()) {
        event->ignore();
        return;
    }
    // Where the window stands can be read only while it is on the screen.
    SaveSettings();
    event->accept();
}

int DupFinderRoleMain(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitleDupFinder"));
    // A missing argument gives an empty text, and the window then proposes the documents or the
    // home folder. The window lives on the stack, so its destructor deletes the database file
    // after the event loop has ended.
    TformDupFinder window(args.value(2));
    window.show();
    return QApplication::exec();
}

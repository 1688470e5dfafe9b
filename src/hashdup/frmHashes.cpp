/*
 * Drives a hash tool window: paths gathered on a settings page are hashed by a worker thread into
 * a tree of results, which can be copied, sorted, saved as checksum files or exported, and looked
 * up at VirusTotal. ComputeHashes starts a run and wires the worker's signals to the model, and
 * the end of an uncancelled run starts the lookup if its box is checked. FRunSerial ties these
 * steps together: it goes up when a run starts, is abandoned or the window closes, and handlers
 * drop results that carry an older number. Dialogs, message boxes and URL opening go through
 * replaceable callbacks, which RunHashToolRole uses to run the window unattended.
 */
#include "hashdup/frmHashes.h"

#include "Utils/uWebAddresses.h"
#include "Utils/libFileUtils.h"
#include "Utils/uImageLists.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "hashdup/frmVirusTotalKey.h"
#include "hashdup/uHashFiles.h"
#include "hashdup/uHashResultsModel.h"
#include "hashdup/uVirusTotal.h"
#include "hashdup/uVirusTotalKey.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uAtomicFile.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyleOptionHeader>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// The input list's header: sections neither clickable nor movable (a section
// is the list column of the same index), no section stretched (the rest of
// the row stays an empty section), captions set in from the section's
// top-left corner.
class TInputListHeader : public QHeaderView
{
public:
    // Both insets are shared by sizeHint and paintSection, so that the height reserved for a
    // caption matches the place where it is drawn.
    static constexpr int CaptionInsetX = 6;
    static constexpr int CaptionInsetY = 4;

    explicit TInputListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setSectionsMovable(false);
        setStretchLastSection(false);
    }
    // Raises the style's own height where the font needs more: a font 17 pixels high asks for at
    // least 17 + 2 * 4 = 25 pixels. The width stays as the base class computed it.
    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.setHeight(std::max(size.height(), fontMetrics().height() + 2 * CaptionInsetY));
        return size;
    }

protected:
    // Paints in two passes: the style draws the empty section with its borders and background,
    // then the caption is drawn on top at the inset position. The style would otherwise place the
    // text by its own alignment.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        // The caption has to be copied before option.text is cleared, because the second pass
        // still draws it.
        const QString caption = option.text;
        option.text.clear();
        option.icon = QIcon();
        painter->save(); // the style leaves its own pen and font behind
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        // The right edge is set in as well, so a caption too long for its column ends in an
        // ellipsis before it touches the next section. The bottom edge needs no inset, as the text
        // is aligned to the top.
        const QRect textRect = rect.adjusted(CaptionInsetX, CaptionInsetY, -CaptionInsetX, 0);
        painter->save();
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};


constexpr int ColumnWidthName = 200, ColumnWidthHash = 200, ColumnWidthVT = 100;

// An input the tool takes: a file or a folder (links followed), by its bytes.
bool IsFileOrFolder(const QString &path) { return ZMPosix::IsRegularFile(path) || ZMPosix::IsFolder(path); }

// Puts the argument in place of each "%s" of the translated text. Inserted text is not searched
// again, so a path that itself contains "%s" comes through unchanged.
QString FormatText(const char *key, const QString &arg) { return ZMText(key).replace(QStringLiteral("%s"), arg); }

// Fills the first "%d" with a and the next one with b. A negative b means there is no second
// number, so b can't be used to show negative values. The translated text must hold at least one
// "%d", since only the second one is tested for.
QString FormatCount(const char *key, int a, int b = -1)
{
    QString text = ZMText(key);
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(a));
    if (b >= 0 && text.contains(QStringLiteral("%d")))
        text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(b));
    return text;
}

// Turns the four typed characters backslash, r, backslash, n of a translated text into one real
// line break. Genuine line breaks in the text are left as they are.
QString WithBreaks(QString text) { return text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n")); }

} // namespace

// --- Progress in the tree -------------------------------------------------------

void THashProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A value row's cells after "Path" are empty: the value may run over them.
    if (index.column() == THashResultsModel::colPath && index.parent().isValid() && option.widget) {
        // Only a copy of the option is widened, up to the widget's width, because the option
        // itself belongs to the view. The clip is set to the same widened rectangle so the text
        // may leave its own cell, and save and restore keep that clip from reaching the next
        // cells.
        QStyleOptionViewItem wide = option;
        wide.rect.setRight(option.widget->width());
        painter->save();
        painter->setClipRect(wide.rect);
        QStyledItemDelegate::paint(painter, wide, index);
        painter->restore();
        return;
    }
    // The bar replaces the path only in the top-level row that equals Row, and only from 0 to 99
    // percent. A Row of -1 matches no row, which is how OnHashThreadTerminate takes the bar away,
    // and at 100 percent the path is shown again.
    if (index.column() != THashResultsModel::colPath || index.parent().isValid() || index.row() != Row || Percent < 0
        || Percent >= 100) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The bar is drawn from a style option instead of a child widget, so progress needs no more
    // than new values in Row and Percent and a repaint of the viewport.
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = Percent;
    bar.textVisible = true;
    bar.text = QStringLiteral("%1%").arg(Percent);
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
}

// --- The algorithm drop-down ----------------------------------------------------

TfrmPopupChooseHash::TfrmPopupChooseHash(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ZMText("ZMHashSelectToSave"), this));
    chklbHashesToSave = new QListWidget(this);
    chklbHashesToSave->setFlow(QListView::TopToBottom);
    chklbHashesToSave->setWrapping(true);
    chklbHashesToSave->setResizeMode(QListView::Adjust);
    chklbHashesToSave->setMinimumSize(320, 160);
    layout->addWidget(chklbHashesToSave);
    // The popup follows its layout's size hint, so it takes on the new size each time Fill gives
    // the list another fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    btnConfirm = new QPushButton(ZMText("ZMHashSaveToFiles"), this);
    btnConfirm->setDefault(true);
    layout->addWidget(btnConfirm, 0, Qt::AlignRight);
    // A confirmation without any checked name, or without a handler set, goes to OnNothingChecked.
    // OnConfirmSelection can therefore count on at least one name from Checked.
    connect(btnConfirm, &QPushButton::clicked, this, [this] {
        if (CheckedCount() == 0 || !OnConfirmSelection) {
            if (OnNothingChecked)
                OnNothingChecked();
            return;
        }
        OnConfirmSelection();
    });
}

// Rebuilds the list from the given names with each box cleared, then computes a size that shows
// them without scrolling. Checks made earlier are lost, so Checked has to be read before the next
// Fill.
void TfrmPopupChooseHash::Fill(const QStringList &hashNames)
{
    chklbHashesToSave->clear();
    for (const QString &name : hashNames) {
        auto *item = new QListWidgetItem(name, chklbHashesToSave);
        // The selectable flag is left out on purpose: a row can be checked but not highlighted, so
        // a highlight can't be mistaken for a choice.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Two columns as wide as the widest name and tall enough for half the
    // names: a list of its own minimum size wrapped the names into columns
    // that went past its edge, cut ("Snefru (256", "Whirlpool (").
    int width = 0, height = 0;
    for (int i = 0; i < chklbHashesToSave->count(); ++i) {
        const QSize hint = chklbHashesToSave->sizeHintForIndex(chklbHashesToSave->model()->index(i, 0));
        width = std::max(width, hint.width());
        height = std::max(height, hint.height());
    }
    // With no names there is no cell to measure, and the list keeps the size it had.
    if (width == 0)
        return;
    const QSize cell(width + 2 * chklbHashesToSave->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8, height);
    chklbHashesToSave->setGridSize(cell);
    // Rounded up, so an odd count leaves the shorter column last: 7 names give 4 rows, split into
    // 4 and 3.
    const int rows = (chklbHashesToSave->count() + 1) / 2;
    // The list starts a new column when a name would reach its last pixel
    // row: two pixels of slack keep the last name of a column in it.
    const int frame = 2 * chklbHashesToSave->frameWidth() + 2;
    // The fixed size below holds each cell, and a scroll bar would take away room that the
    // calculation has given to the names.
    chklbHashesToSave->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chklbHashesToSave->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly as tall as half the names: any more and a short list would
    // stand in one column.
    chklbHashesToSave->setFixedSize(std::max(320, 2 * cell.width() + frame), rows * cell.height() + frame);
}

// Returns the names in the order Fill received them, not in the order the user checked them.
QStringList TfrmPopupChooseHash::Checked() const
{
    QStringList names;
    for (int i = 0; i < chklbHashesToSave->count(); ++i)
        if (chklbHashesToSave->item(i)->checkState() == Qt::Checked)
            names << chklbHashesToSave->item(i)->text();
    return names;
}

// --- The window -----------------------------------------------------------------

TformHashes::TformHashes(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(ZMText("ZMHashCaption"));
    if (!ZMSettings::GUIFontUseSystem && !ZMSettings::GUIFont.isEmpty())
        setFont(QFont(ZMSettings::GUIFont, ZMSettings::GUIFontSize));
    // These three callbacks hold the window's ways to reach the user and the desktop. They can be
    // replaced after construction, as RunHashToolRole does with MessageBox, so other methods
    // should go through them and not open boxes of their own.
    MessageBox = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Returns the chosen path, or an empty string when the user cancels or declines to overwrite.
    // The separator is written only for an export, so a caller saving checksum files gets its own
    // value back untouched.
    AskSavePath = [this](const QString &proposed, bool exportDialog, QChar &separator) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (ZMSettings::ShowHiddenSystem)
            dialog.setFilter(dialog.filter() | QDir::Hidden);
        // A name typed without an extension takes the chosen filter's, before
        // the dialog looks for the file: the overwrite question is asked of
        // the file that will be written.
        const auto suffixOf = [](const QString &filter) {
            return filter.contains(QLatin1String("tsv")) ? QStringLiteral("tsv") : QStringLiteral("csv");
        };
        if (exportDialog) {
            const QStringList filters = ZMText("ZMHashCsvFilter").split(QStringLiteral(";;"));
            dialog.setNameFilters(filters);
            dialog.setDefaultSuffix(suffixOf(filters.value(0)));
            connect(&dialog, &QFileDialog::filterSelected, &dialog,
                    [&dialog, suffixOf](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
        } else {
            // For checksum files the chosen path is only a base for the files to be written. The
            // collisions are asked about later, one existing file at a time, in
            // SaveChecksumFilesTo.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        dialog.setDirectory(HashFolderPart(proposed));
        dialog.selectFile(HashFileNamePart(proposed));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        QString path = ZMPathFromDialog(dialog.selectedFiles().constFirst());
        if (exportDialog) {
            // The separator follows the filter chosen in the dialog, not the extension the user
            // typed: with the tsv filter the columns are parted by tabs whatever the file is
            // called.
            const QString suffix = suffixOf(dialog.selectedNameFilter());
            separator = suffix == QLatin1String("tsv") ? QChar(u'\t') : QChar(u',');
            // A dialog of the desktop may hand the name back as typed: the
            // file named with the extension is then asked about here.
            if (!path.section(u'/', -1).contains(u'.')) {
                path += u'.' + suffix;
                // The dialog has asked about the name as typed at most, while the name has just
                // gained an extension. Any answer but yes ends like a cancelled dialog, with
                // nothing written.
                if (ZMPosix::Exists(path)
                    && Message(FormatText("ZMOpsTrdErrCreateCollision", path), MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return QString();
            }
        }
        return path;
    };

    // The model must exist before BuildResultsPage runs, which hands it to the tree and connects
    // to the selection model that comes with it.
    FModel = new THashResultsModel(this);
    FModel->SetIconProviders(
        [](const QString &path) {
            // Without a system image list the icon stays empty and the row is shown without a
            // picture.
            QIcon icon;
            if (TZMImageList *list = GetSystemImageListSmall())
                list->ExtractIcon(TZMImageList::GetSystemIconIndex(path), icon);
            return icon;
        },
        [this](int vtIcon) {
            static const QStyle::StandardPixmap pictures[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_DialogApplyButton,
                                                              QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning,
                                                              QStyle::SP_BrowserReload};
            // The number is used as an index into the table above, so the order of the pictures
            // matters. The clamp keeps it within 0 to 4: a value of 7 would get the last picture
            // instead of reading past the table.
            return style()->standardIcon(pictures[std::clamp(vtIcon, 0, 4)]);
        });

    auto *layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    layout->addWidget(FPages);
    auto *settingsPage = new QWidget(FPages);
    auto *resultsPage = new QWidget(FPages);
    BuildSettingsPage(settingsPage);
    BuildResultsPage(resultsPage);
    FPages->addTab(settingsPage, ZMText("ZMHashTabSettings"));
    FPages->addTab(resultsPage, ZMText("ZMHashTabResults"));
    FPages->setCurrentIndex(0);

    // The key arrives through a signal, possibly after the user has already acted. FKeyChosen, set
    // in SetVTKey, lets the user's choice win over a stored key that comes late.
    FKeyStore = new TVirusTotalKeyStore(this);
    connect(FKeyStore, &TVirusTotalKeyStore::Loaded, this, [this](const QString &key) {
        if (FKeyChosen)
            return; // the user chose a key (or the shared one) before the store answered
        FVTKey = key;
        if (FVTKey.isEmpty() && !FSettings.LegacyApiKey.isEmpty())
            SetVTKey(FSettings.LegacyApiKey); // moved out of the settings file at the next save
    });
    // The settings have to be read before the key store is loaded, because the Loaded handler
    // looks at FSettings.LegacyApiKey. They also need the check boxes, which the page builders
    // above have made.
    LoadSettings();
    FKeyStore->Load();
    resize(1000, 640);
}

TformHashes::~TformHashes()
{
    // The order matters: the worker may still be reading one of the handed-over copies, so it has
    // to be gone before they are deleted.
    FHashThread.reset(); // waits for the worker to stop at its next buffer
    DeleteHandedOverCopies(FHandedOverCopies);
}

void TformHashes::BuildSettingsPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *inputRow = new QHBoxLayout;
    lvInput = new QTreeWidget(page);
    lvInput->setHeader(new TInputListHeader(lvInput));
    lvInput->setColumnCount(2);
    lvInput->setHeaderLabels({ZMText("ZMHashColName"), ZMText("ZMHashColFullPath")});
    lvInput->setColumnWidth(0, 180);
    lvInput->setColumnWidth(1, 400);
    lvInput->setRootIsDecorated(false);
    lvInput->setSelectionMode(QAbstractItemView::ExtendedSelection);
    inputRow->addWidget(lvInput, 1);
    auto *inputButtons = new QVBoxLayout;
    // Creates a button, puts it into the given layout and connects it to a member without
    // parameters. It returns the button for the one caller that needs to keep it, the compute
    // button.
    auto addButton = [&](QBoxLayout *to, const char *key, void (TformHashes::*slot)()) {
        auto *button = new QPushButton(ZMText(key), page);
        to->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    addButton(inputButtons, "ZMHashAddFiles", &TformHashes::AddFilesClick);
    addButton(inputButtons, "ZMHashAddFolder", &TformHashes::AddFolderClick);
    addButton(inputButtons, "ZMHashRemoveSelected", &TformHashes::RemoveSelectedClick);
    inputButtons->addStretch();
    inputRow->addLayout(inputButtons);
    layout->addLayout(inputRow, 1);

    auto *algorithms = new QGroupBox(ZMText("ZMHashAlgorithms"), page);
    auto *grid = new QGridLayout(algorithms);
    QMap<QString, QGroupBox *> groups;
    // The map sorts its keys by name, so this list keeps the order in which the groups first
    // appear in the algorithm table. The grid below is laid out in that order.
    QStringList groupOrder;
    for (const THashAlgoInfo &info : HashAlgoTable()) {
        const QString group = QLatin1String(info.Group);
        // A group's box is made when its first algorithm turns up, so algorithms of one group need
        // not stand next to each other in the table.
        if (!groups.contains(group)) {
            auto *box = new QGroupBox(group, algorithms);
            new QVBoxLayout(box);
            groups.insert(group, box);
            groupOrder << group;
        }
        auto *check = new QCheckBox(QString::fromLatin1(info.Box).trimmed(), groups[group]);
        check->setObjectName(QStringLiteral("chk") + QLatin1String(info.Key));
        groups[group]->layout()->addWidget(check);
        // Indexed by the algorithm's enum value, which is also its bit in THashChoice.
        // LoadSettings, CheckedAlgorithms and chkVirusTotalClick use these pointers without a null
        // test, so the table must have an entry for each algorithm.
        FAlgoBoxes[int(info.Algo)] = check;
    }
    // Seven groups fit in a row: the group with index 8 lands in row 8 / 7 = 1, column 8 % 7 = 1.
    for (int i = 0; i < groupOrder.size(); ++i)
        grid->addWidget(groups[groupOrder[i]], i / 7, i % 7, Qt::AlignTop);
    layout->addWidget(algorithms);

    auto *options = new QHBoxLayout;
    chkRecursive = new QCheckBox(ZMText("ZMHashRecursive"), page);
    chkVirusTotal = new QCheckBox(ZMText("ZMHashCheckVirusTotal"), page);
    // The clicked signal comes only from the user and not from setChecked, which is why
    // LoadSettings calls the handler itself after restoring the box.
    connect(chkVirusTotal, &QCheckBox::clicked, this, &TformHashes::chkVirusTotalClick);
    btnVTChangeAPIKey = new QPushButton(ZMText("ZMHashChangeVTKey"), page);
    connect(btnVTChangeAPIKey, &QPushButton::clicked, this, [this] { ChangeKeyClick(); });
    options->addWidget(chkRecursive);
    options->addWidget(chkVirusTotal);
    options->addWidget(btnVTChangeAPIKey);
    options->addStretch();
    layout->addLayout(options);

    auto *bottom = new QHBoxLayout;
    addButton(bottom, "ZMHashHelp", &TformHashes::HelpClick);
    bottom->addStretch();
    btnComputeHashes = addButton(bottom, "ZMHashCompute", &TformHashes::ComputeClick);
    btnComputeHashes->setDefault(true);
    // Nothing can be computed while the input list is empty. UpdateComputeEnabled keeps this in
    // step with each entry added or removed.
    btnComputeHashes->setEnabled(false);
    auto *cancel = new QPushButton(ZMText("ZMHashCancel"), page);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
}

void TformHashes::BuildResultsPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    auto *treeBox = new QWidget(splitter);
    auto *treeLayout = new QVBoxLayout(treeBox);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    pnlListing = new QLabel(treeBox);
    pnlListing->hide();
    treeLayout->addWidget(pnlListing);
    VTV = new QTreeView(treeBox);
    VTV->setModel(FModel);
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    VTV->setUniformRowHeights(true);
    VTV->setToolTip(ZMText("ZMHashTreeHint"));
    VTV->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header emits sectionClicked only while its sections are clickable, and SortResults
    // depends on that signal.
    VTV->header()->setSectionsClickable(true);
    VTV->header()->setStretchLastSection(false);
    FDelegate = new THashProgressDelegate(VTV);
    VTV->setItemDelegate(FDelegate);
    treeLayout->addWidget(VTV);
    connect(VTV->header(), &QHeaderView::sectionClicked, this, &TformHashes::SortResults);
    connect(VTV, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        // The copy entries act on selected files, so a click on the empty area below the rows
        // opens no menu.
        if (!VTV->indexAt(at).isValid())
            return;
        QMenu *menu = BuildCopyMenu();
        // BuildCopyMenu makes a new menu for each right click and parents it to the window.
        // Without this attribute the closed menus would pile up until the window is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(VTV->viewport()->mapToGlobal(at));
    });
    // This has to follow setModel, because the view creates its selection model there. A model set
    // later would bring a new one, and the connection would be left on the old.
    connect(VTV->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TformHashes::ShowVirusTotalFileReport);

    pnlVirusTotal = new QWidget(splitter);
    auto *vtLayout = new QVBoxLayout(pnlVirusTotal);
    auto *summary = new QGroupBox(ZMText("ZMHashVTReportSummary"), pnlVirusTotal);
    auto *summaryLayout = new QVBoxLayout(summary);
    // The loop variable is a reference to the pointer, so the new labels end up in FSummary
    // itself. The next loop does the same through pointers to the members.
    for (QLabel *&label : FSummary) {
        label = new QLabel(summary);
        summaryLayout->addWidget(label);
    }
    vtLayout->addWidget(summary);
    auto *fileReport = new QGroupBox(ZMText("ZMHashVTReportFor"), pnlVirusTotal);
    auto *fileLayout = new QVBoxLayout(fileReport);
    for (QLabel **label : {&lblVTSelect1, &lblVTFileName, &lblVTFileResult, &lblVTLink}) {
        *label = new QLabel(fileReport);
        (*label)->setWordWrap(true);
        fileLayout->addWidget(*label);
    }
    lblVTLink->setTextFormat(Qt::RichText);
    // The link can come from a server's answer, so it is opened only after IsTrustedLink has
    // accepted it for the current API host. Any other link is ignored without a message.
    connect(lblVTLink, &QLabel::linkActivated, this, [this](const QString &link) {
        const QUrl url(link);
        if (TVirusTotal::IsTrustedLink(ApiHost(), url))
            OpenUrl(url);
    });
    fileLayout->addStretch();
    btnSubmitToVT = new QPushButton(ZMText("ZMHashVTSubmit"), fileReport);
    btnSubmitToVT->hide();
    connect(btnSubmitToVT, &QPushButton::clicked, this, &TformHashes::SubmitToVirusTotalClick);
    fileLayout->addWidget(btnSubmitToVT);
    vtLayout->addWidget(fileReport, 1);
    pnlVirusTotal->hide();
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *bottom = new QHBoxLayout;
    auto *help = new QPushButton(ZMText("ZMHashHelp"), page);
    connect(help, &QPushButton::clicked, this, &TformHashes::HelpClick);
    bottom->addWidget(help);
    bottom->addStretch();
    btnSaveFiles = new QToolButton(page);
    btnSaveFiles->setText(ZMText("ZMHashSaveToFiles"));
    btnSaveFiles->setPopupMode(QToolButton::InstantPopup);
    connect(btnSaveFiles, &QToolButton::clicked, this, &TformHashes::ShowSavePopup);
    bottom->addWidget(btnSaveFiles);
    auto *saveCsv = new QPushButton(ZMText("ZMHashSaveToCSV"), page);
    connect(saveCsv, &QPushButton::clicked, this, &TformHashes::SaveCSVClick);
    bottom->addWidget(saveCsv);
    auto *back = new QPushButton(ZMText("ZMHashCancelBack"), page);
    connect(back, &QPushButton::clicked, this, &TformHashes::CancelAndBackToSettings);
    bottom->addWidget(back);
    layout->addLayout(bottom);

    FPopup = new TfrmPopupChooseHash(this);
    FPopup->OnNothingChecked = [this] {
        // Position and visibility are taken before the message box opens, since opening the box
        // can close the drop-down.
        const QPoint at = FPopup->pos();
        const bool shown = FPopup->isVisible();
        Message(ZMText("ZMErrNoItemSelected"), MB_OK | MB_ICONERROR);
        // The box took the pointer and the keys from the drop-down, which
        // closed: it stands again where it was, its checks as they were, for
        // the user to choose.
        if (shown && !FPopup->isVisible() && !FModel->Inputs().isEmpty()) {
            FPopup->move(at);
            FPopup->show();
        }
    };
    // The drop-down is hidden first so that it doesn't stand in front of the save dialog. Hiding
    // keeps the checks, and SaveFilesClick reads them through Checked afterwards.
    FPopup->OnConfirmSelection = [this] {
        FPopup->hide();
        SaveFilesClick();
    };
}

// The methods of this window send their messages through here, so line breaks in translated texts
// are handled in one place. Without a callback the result is 0, which SaveChecksumFilesTo treats
// as a cancel.
int TformHashes::Message(const QString &text, unsigned flags) { return MessageBox ? MessageBox(WithBreaks(text), flags) : 0; }

int TformHashes::CurrentTab() const { return FPages->currentIndex(); }

// The thread object is kept after its run has ended, until the next run or the return to the
// settings, so its existence alone doesn't mean that it is working.
bool TformHashes::Running() const { return FHashThread && !FRunEnded; }

// --- Settings ---------------------------------------------------------------------

void TformHashes::LoadSettings()
{
    // If the settings file can't be opened, FSettings keeps the values it already has, and the
    // boxes are set from those.
    if (const auto ini = OpenIniWithRetry(SettingsFilePath))
        FSettings = ReadHashToolSettings(*ini);
    chkRecursive->setChecked(FSettings.RecursiveInFolders);
    for (const THashAlgoInfo &info : HashAlgoTable())
        FAlgoBoxes[int(info.Algo)]->setChecked(IsChosen(FSettings.Choice, info.Algo));
    chkVirusTotal->setChecked(FSettings.VirusTotal);
    // Called by hand because setChecked doesn't emit clicked. Without it the MD5 and SHA-1 boxes
    // and the key button would not match the restored choice.
    chkVirusTotalClick();
}

void TformHashes::SaveSettings()
{
    FSettings.RecursiveInFolders = chkRecursive->isChecked();
    FSettings.VirusTotal = chkVirusTotal->isChecked();
    FSettings.Choice = CheckedAlgorithms();
    const auto ini = OpenIniWithRetry(SettingsFilePath);
    if (!ini)
        return; // locked too long: this run's choices are not kept
    WriteHashToolSettings(*ini, FSettings);
    // The old key leaves memory only once the file has been written. If the write throws, the key
    // stays in FSettings for the next save, and the run goes on.
    try {
        ini->UpdateFile();
        FSettings.LegacyApiKey.clear();
    } catch (...) {
    }
}

// Bit i stands for the algorithm whose enum value is i, the same index that FAlgoBoxes uses.
THashChoice TformHashes::CheckedAlgorithms() const
{
    THashChoice choice;
    for (int i = 0; i < HashAlgoCount; ++i)
        choice.set(size_t(i), FAlgoBoxes[i]->isChecked());
    return choice;
}

void TformHashes::chkVirusTotalClick()
{
    // The lookup needs MD5 values; SHA-1 stays with it as the report's companion.
    const bool on = chkVirusTotal->isChecked();
    // While the lookup is on, both boxes are checked and locked, so a run can't start without the
    // values it needs. Turning it off unlocks them but leaves them checked, as their earlier state
    // isn't remembered.
    for (THashAlgo algo : {THashAlgo::MD5, THashAlgo::SHA1}) {
        if (on)
            FAlgoBoxes[int(algo)]->setChecked(true);
        FAlgoBoxes[int(algo)]->setEnabled(!on);
    }
    btnVTChangeAPIKey->setVisible(on);
}

// The user's own key comes first, and the built-in one serves only while that is empty. Both can
// be empty, so callers test the result with IsValidApiKey.
QString TformHashes::KeyInUse() const { return FVTKey.isEmpty() ? FSettings.BuiltInApiKey : FVTKey; }

// An empty key is a valid argument here: it makes KeyInUse fall back to the built-in key.
// FKeyChosen is set in that case too, so a stored key that loads later doesn't undo the choice.
void TformHashes::SetVTKey(const QString &key)
{
    FKeyChosen = true;
    FVTKey = key;
    FKeyStore->Save(key);
}

// Opens the key dialog without blocking and returns at once. Work that needs the outcome must be
// passed as the follow-up, not written after the call.
void TformHashes::ChangeKeyClick(std::function<void()> then)
{
    auto *dialog = new TfrmVirusTotalKey(FVTKey, !FSettings.BuiltInApiKey.isEmpty(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog, then](int result) {
        if (result == QDialog::Accepted) {
            SetVTKey(dialog->Key());
            // Asked after SetVTKey, because that is what hands the new key to the store. The
            // warning tells the user that the key lasts for this session only.
            if (FKeyStore->SessionOnly())
                Message(ZMText("ZMHashVTKeySessionOnly"), MB_OK | MB_ICONWARNING);
        } else if (dialog->SharedKeyChosen()) {
            SetVTKey(QString()); // the shared key serves from now on
        }
        // The follow-up runs however the dialog ended. After a cancel, ComputeClick's follow-up
        // still computes the hashes, and VirusTotalLookup checks the key once they are done.
        if (then)
            then();
    });
    dialog->open();
}

// --- The input list -------------------------------------------------------------

void TformHashes::OpenArgument(const QString &argument)
{
    // Takes the command-line argument in one of two forms: a list file naming the inputs, or a
    // single file or folder. A single path that is neither is passed over without a message.
    const QString path = GetLongPathOf(argument);
    if (IsHashListFile(path)) {
        QStringList badLines;
        for (const QString &line : ReadHashListFile(path)) {
            if (IsFileOrFolder(line))
                AddEntry(line);
            else
                badLines << line;
            // Copies are noted whether or not they could be added to the list, so the destructor
            // removes them in both cases.
            if (IsHandedOverCopy(line))
                FHandedOverCopies << line;
        }
        // Only a list that HashListFileIsOurs recognizes is removed, and only after it has been
        // read to the end. A list the user made stays on disk.
        if (HashListFileIsOurs(path)) {
            QFile::remove(path);
            ZMPosix::RemoveEmptyFolder(ParentFolderOf(path)); // the hand-over's own folder
        }
        if (!badLines.isEmpty()) {
            emit StartupListIssues(badLines);
            Message(FormatText("ZMHashListBadLines", badLines.join(u'\n')), MB_OK | MB_ICONWARNING);
        }
        // The list file stops here, so it isn't hashed as an input itself.
        return;
    }
    if (IsFileOrFolder(path))
        AddEntry(path);
    if (IsHandedOverCopy(path))
        FHandedOverCopies << path;
}

void TformHashes::AddFile(const QString &fileName) { AddEntry(fileName); }

void TformHashes::AddFolder(const QString &folderName) { AddEntry(folderName); }

// Puts one path into the list under its last part, with its folder beside it. Equal paths are not
// looked for, so adding the same file twice gives two rows.
void TformHashes::AddEntry(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    auto *item = new QTreeWidgetItem;
    // The root folder has no last part that could be shown as a name, so it appears as "/" itself.
    item->setText(0, clean == QLatin1String("/") ? clean : HashFileNamePart(clean));
    item->setText(1, HashFolderPart(clean));
    // This is the path that ComputeHashes reads. The two column texts are only for showing and
    // sorting, so a change to them doesn't affect what is hashed.
    item->setData(0, Qt::UserRole, clean);
    QIcon icon;
    if (TZMImageList *list = GetSystemImageListSmall())
        if (list->ExtractIcon(TZMImageList::GetSystemIconIndex(clean), icon))
            item->setIcon(0, icon);
    // The list stays sorted by name, regardless of case.
    int at = 0;
    // An equal name goes after those already there: "b" added to "a", "B", "c" passes "a" and "B"
    // and is inserted at index 2.
    while (at < lvInput->topLevelItemCount()
           && lvInput->topLevelItem(at)->text(0).compare(item->text(0), Qt::CaseInsensitive) <= 0)
        ++at;
    lvInput->insertTopLevelItem(at, item);
    UpdateComputeEnabled();
}

void TformHashes::UpdateComputeEnabled() { btnComputeHashes->setEnabled(lvInput->topLevelItemCount() > 0); }

void TformHashes::AddFilesClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (ZMSettings::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString &path : dialog.selectedFiles())
        if (ZMPosix::IsRegularFile(path))
            AddFile(path);
}

void TformHashes::AddFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), QDir::currentPath());
    if (!folder.isEmpty() && ZMPosix::IsFolder(folder))
        AddFolder(folder);
}

void TformHashes::RemoveSelectedClick()
{
    // Deleting an item also takes it out of the tree. The items are all top-level, so no selected
    // item can be deleted already as the child of another.
    qDeleteAll(lvInput->selectedItems());
    UpdateComputeEnabled();
}

// --- A run -----------------------------------------------------------------------

void TformHashes::ComputeClick()
{
    btnVTChangeAPIKey->setVisible(chkVirusTotal->isChecked());
    // Only the user's own key is tested, so the dialog appears even when a built-in key could
    // serve, and the user can choose the shared one there. The hashes are computed after the
    // dialog has closed.
    if (chkVirusTotal->isChecked() && FVTKey.isEmpty()) {
        ChangeKeyClick([this] { ComputeHashes(); });
        return;
    }
    ComputeHashes();
}

// Starts a run from the entries and options on the settings page. A run still going is stopped
// first, and one without any chosen algorithm ends here with an error.
void TformHashes::ComputeHashes()
{
    // Saved before anything is checked, so the choices are kept even when the run doesn't start.
    SaveSettings();
    const THashChoice choice = CheckedAlgorithms();
    if (choice.none()) {
        Message(ZMText("ZMHashErrNoAlgo"), MB_OK | MB_ICONERROR);
        return;
    }
    // Entries are checked again, since a file may have gone after it was added. Each missing one
    // is reported and left out, and the run goes on with the rest.
    QStringList entries;
    for (int i = 0; i < lvInput->topLevelItemCount(); ++i) {
        const QString path = lvInput->topLevelItem(i)->data(0, Qt::UserRole).toString();
        if (IsFileOrFolder(path))
            entries << path;
        else
            Message(FormatText("ZMErrIgnoreUnreadFile", path), MB_OK | MB_ICONWARNING);
    }

    // The old worker has to end before the state it reports into is changed. Signals it has
    // already queued still arrive, and the new serial number below sorts them out.
    FHashThread.reset();
    FRunChoice = choice;
    // Two orders are in use: these names follow the result order and serve the copy menu, the save
    // popup and the export, while the tree's columns follow the table order.
    FRunHashNames.clear();
    for (THashAlgo algo : ChosenInResultOrder(choice))
        FRunHashNames << QLatin1String(HashAlgoInfo(algo).Name);
    bVirusTotalFetched = false;
    iVTNbrSubmission = iVTNbrReported = iVTNbrPositive = iVTNbrScans = iVTNbrOfUnk = 0;
    ClearVirusTotalReportPanel();

    const QList<THashAlgo> columns = ChosenInTableOrder(choice);
    // The old rows go at once, while the new ones appear only when the worker has listed its
    // files.
    FModel->Reset(columns, {});
    const bool virusTotal = chkVirusTotal->isChecked();
    VTV->setColumnHidden(THashResultsModel::colVirusTotal, !virusTotal);
    pnlVirusTotal->setVisible(virusTotal);
    VTV->setColumnWidth(THashResultsModel::colName, ColumnWidthName);
    VTV->setColumnWidth(THashResultsModel::colPath, ColumnWidthName);
    VTV->setColumnWidth(THashResultsModel::colVirusTotal, ColumnWidthVT);
    for (int i = 0; i < columns.size(); ++i)
        VTV->setColumnWidth(THashResultsModel::colFirstHash + i, ColumnWidthHash);
    FPages->setCurrentIndex(1);
    FSortedColumn = 0;
    FSortDescending = false;

    // The handlers below capture this number by value. Once FRunSerial has moved on, whatever they
    // still receive belongs to a run that no longer counts.
    const int serial = ++FRunSerial;
    FRunEnded = false;
    FHashThread = std::make_unique<THashThread>(choice);
    FHashThread->SetEntries(entries, chkRecursive->isChecked(), ZMSettings::ShowHiddenSystem);
    // The model gets its rows here, and the results that follow are stored by index into them, so
    // the list has to arrive before the first FileHashed.
    connect(FHashThread.get(), &THashThread::FilesCollected, this, [this, serial, columns](const QStringList &files) {
        if (serial == FRunSerial)
            FModel->Reset(columns, files);
        pnlListing->hide();
    });
    connect(FHashThread.get(), &THashThread::FileHashed, this,
            [this, serial](int index, const THashResultArray &results, const QString &error) {
                if (serial == FRunSerial)
                    FModel->SetFileResults(index, results, error);
            });
    connect(FHashThread.get(), &THashThread::ProgressChanged, this, [this, serial] { OnHashProgress(serial); });
    connect(FHashThread.get(), &THashThread::Finished, this,
            [this, serial](const TZMJobResult &result) { OnHashThreadTerminate(serial, result); });
    // Started only after the signals are connected, so an early one, as from a very short list,
    // can't be missed.
    FHashThread->Start();
}

void TformHashes::OnHashProgress(int serial)
{
    if (serial != FRunSerial || !FHashThread)
        return;
    // While the folders are still being searched there is no row to draw a bar in, so the label
    // above the tree shows the current folder instead.
    if (FHashThread->Listing()) {
        pnlListing->setText(ZMText("ZMListFindWait") + u'\n' + FHashThread->CurrentFolder());
        pnlListing->show();
        return;
    }
    // Row and Percent are all the delegate knows about the run, and it doesn't repaint by itself,
    // hence the update of the viewport.
    FDelegate->Row = FHashThread->CurrentItemIdx();
    FDelegate->Percent = FHashThread->CurrentItemPercentDone();
    VTV->viewport()->update();
}

void TformHashes::OnHashThreadTerminate(int serial, const TZMJobResult &result)
{
    if (serial != FRunSerial)
        return;
    // Set before the lookup and the signal below, so that code reacting to them sees Running as
    // false and sorting is allowed again.
    FRunEnded = true;
    pnlListing->hide();
    FDelegate->Row = -1;
    VTV->viewport()->update();
    const bool cancelled = result.Code == TZMJobCode::Cancelled;
    if (!cancelled) {
        // The box is read at the end of the run and not remembered from its start.
        if (chkVirusTotal->isChecked())
            VirusTotalLookup();
        if (FModel->rowCount() > 0) {
            // Making the first row current also selects it, and the change of selection fills the
            // report panel for that file.
            VTV->setCurrentIndex(FModel->index(0, 0));
            VTV->setFocus();
        }
    }
    // A cancelled run is announced as well, with true as argument. A run that was replaced or
    // abandoned has left above and sends nothing.
    emit RunFinished(cancelled);
}

void TformHashes::CancelAndBackToSettings()
{
    ++FRunSerial; // whatever the worker still delivers belongs to no run
    // Destroying the thread waits for the worker, so the model is cleared only when nothing fills
    // it any more.
    FHashThread.reset();
    FRunEnded = true;
    pnlListing->hide();
    FModel->Clear();
    FPages->setCurrentIndex(0);
}

void TformHashes::closeEvent(QCloseEvent *event)
{
    // Closing only asks the worker to stop, so the window disappears without delay. The waiting is
    // done in the destructor.
    ++FRunSerial;
    if (FHashThread)
        FHashThread->Cancel();
    event->accept();
}

void TformHashes::SortResults(int column)
{
    // Results and progress are delivered by row number during a run, and a change of order would
    // put them on the wrong files.
    if (Running()) {
        QApplication::beep();
        return;
    }
    // A click on the same column turns the order round, and another column starts ascending. A run
    // begins with column 0 ascending, so the first click on that column sorts it descending.
    if (column == FSortedColumn)
        FSortDescending = !FSortDescending;
    else {
        FSortedColumn = column;
        FSortDescending = false;
    }
    FModel->Sort(column, FSortDescending);
}

QList<int> TformHashes::SelectedFiles() const
{
    // Turns the selected rows into file indexes, ascending and without repeats. Several selected
    // rows can lead to the same file, so three of them may count as one file, and callers test for
    // exactly one file, not one row.
    QList<int> files;
    for (const QModelIndex &index : VTV->selectionModel()->selectedRows()) {
        const int file = FModel->FileIndexOf(index);
        if (file >= 0 && !files.contains(file))
            files << file;
    }
    std::sort(files.begin(), files.end());
    return files;
}

QMenu *TformHashes::BuildCopyMenu()
{
    auto *menu = new QMenu(this);
    menu->setToolTipsVisible(true); // an entry's hint is the value it copies
    const QList<int> selected = SelectedFiles();
    for (const QString &name : FRunHashNames) {
        QAction *action = menu->addAction(FormatText("ZMHashCopyValueToClipboard", name));
        // A value is offered only while exactly one file is selected. Otherwise, or when the file
        // has no such hash, the value is empty and the entry is disabled.
        const QString value = selected.size() == 1 ? FModel->Inputs()[selected[0]].ValueOf(name) : QString();
        action->setToolTip(value);
        action->setEnabled(!value.isEmpty());
        // The value is captured as a copy, so the entry still works if the model changes while the
        // menu is open.
        connect(action, &QAction::triggered, this, [value] { QApplication::clipboard()->setText(value); });
    }
    return menu;
}

// --- Saving -------------------------------------------------------------------------

void TformHashes::ShowSavePopup()
{
    if (FModel->Inputs().isEmpty())
        return;
    FPopup->Fill(FRunHashNames);
    // The height is needed to place the popup above the button, so its size has to be settled
    // first.
    FPopup->adjustSize();
    // Above the button, kept on the button's screen whole.
    QRect place(btnSaveFiles->mapToGlobal(QPoint(0, -FPopup->height())), FPopup->size());
    if (const QScreen *screen = btnSaveFiles->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a
        // popup 340 wide starts at 1580 at most. The inner max covers a popup larger than the
        // screen, because std::clamp needs an upper bound that isn't below the lower one.
        place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    }
    FPopup->move(place.topLeft());
    FPopup->show();
}

void TformHashes::SaveFilesClick()
{
    const THashInputList &inputs = FModel->Inputs();
    if (inputs.isEmpty())
        return;
    QString name;
    // A single file suggests its own name without the last extension: "a.tar.gz" gives "a.tar". A
    // dot in first place doesn't count, so ".profile" stays whole. For several files no name is
    // proposed.
    if (inputs.size() == 1) {
        name = HashFileNamePart(inputs[0].FileToHash);
        if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
            name.truncate(dot);
    }
    QChar unused;
    const QString base = AskSavePath(InputsFolder() + u'/' + name, false, unused);
    if (!base.isEmpty())
        SaveChecksumFilesTo(base, FPopup->Checked());
}

QString TformHashes::InputsFolder() const
{
    // The deepest folder holding every file: a checksum file saved there
    // names each file by its path below it, so one file checks them all.
    const THashInputList &inputs = FModel->Inputs();
    // Starts at the first file's folder and climbs until it holds each file: for /a/b/x and /a/c/y
    // it goes from /a/b up to /a. The slash added to the prefix keeps /a/b from matching /a/bc/z.
    QString folder = inputs.isEmpty() ? QString() : HashFolderPart(inputs[0].FileToHash);
    for (const THashInput &input : inputs)
        while (folder.size() > 1 && !input.FileToHash.startsWith(folder + u'/'))
            folder = HashFolderPart(folder);
    // Callers append a slash themselves, so the root is returned as an empty string and becomes
    // "/" there, not "//".
    return folder == QLatin1String("/") ? QString() : folder;
}

void TformHashes::SaveChecksumFilesTo(const QString &basePath, const QStringList &hashNames)
{
    const TChecksumSaveReport report =
        SaveChecksumFiles(basePath, hashNames, FModel->Inputs(), [this](const QString &existing) {
            // Asked for each file that already exists. The answer 6 overwrites, 7 writes under
            // another name, and any other value, such as the 0 of Message without a callback,
            // cancels.
            switch (Message(FormatText("ZMHashSaveCollision", HashFileNamePart(existing)), MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case 6: return TCollisionAnswer::Overwrite;
            case 7: return TCollisionAnswer::Rename;
            default: return TCollisionAnswer::Cancel;
            }
        });
    if (report.Aborted) {
        Message(ZMText("ZMArcErrEAborted"), MB_OK | MB_ICONERROR);
        return;
    }
    // The report starts with the success text and gains a line for each kind of omission and for
    // each file that failed. Only a failed file turns the icon into an error.
    QString text = ZMText("ZMOpsEndSuccess");
    if (report.LeftOut > 0)
        text += u'\n' + FormatCount("ZMHashLeftOut", report.LeftOut);
    if (report.NamesLeftOut > 0)
        text += u'\n' + FormatCount("ZMHashNamesLeftOut", report.NamesLeftOut);
    for (const QString &failed : report.Failed)
        text += u'\n' + FormatText("ZMErrIgnoreUnreadFile", failed);
    Message(text, MB_OK | (report.Failed.isEmpty() ? MB_ICONINFORMATION : MB_ICONERROR));
}

void TformHashes::SaveCSVClick()
{
    if (FModel->Inputs().isEmpty())
        return;
    QChar separator = u',';
    // The slash at the end makes the dialog open in that folder without a proposed name.
    const QString path = AskSavePath(InputsFolder() + u'/', true, separator);
    if (!path.isEmpty())
        SaveExportTo(path, separator);
}

void TformHashes::SaveExportTo(const QString &path, QChar separator)
{
    int leftOut = 0;
    // leftOut is filled by the call. It is reported only after the file has been written, since a
    // failed write has a message of its own.
    const QByteArray content = HashExportContent(FModel->Inputs(), FRunHashNames, separator, leftOut);
    if (QString reason; !ZMReplaceFile(path, content, &reason)) {
        Message(ZMText("ZMFileNotWritten").arg(ZMPathForDisplay(path), reason), MB_OK | MB_ICONERROR);
        return;
    }
    if (leftOut > 0)
        Message(FormatCount("ZMHashLeftOut", leftOut), MB_OK | MB_ICONWARNING);
}

void TformHashes::HelpClick() { OpenUrl(QUrl(WebAddress(waDocHash))); }

// --- VirusTotal -----------------------------------------------------------------------

QUrl TformHashes::ApiHost() const
{
    const QUrl host(FSettings.VirusTotalHost);
    return host.isValid() && !host.host().isEmpty() ? host : TVirusTotal::DefaultApiHost();
}

void TformHashes::VirusTotalLookup()
{
    if (!TVirusTotal::IsValidApiKey(KeyInUse())) {
        Message(ZMText("ZMHashVTKeyNeeded"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The client belongs to the window and is deleted with it at the latest. The paths below
    // release it earlier, as soon as its work is over or couldn't start.
    auto *client = new TVirusTotal(KeyInUse(), this);
    client->SetApiHost(ApiHost());
    const QString md5 = QStringLiteral("MD5 (128)"), sha256 = QStringLiteral("SHA-2 (256)");
    THashInputList &inputs = FModel->Inputs();
    for (int i = 0; i < inputs.size(); ++i) {
        THashInput &input = inputs[i];
        // Until an answer arrives this field holds the SHA-256 value and not an address.
        // ShowVirusTotalFileReport builds the guessed report link from it, and a real answer
        // replaces it.
        input.VTPermalink = input.ValueOf(sha256);
        const QString value = input.ValueOf(md5);
        // A file without an MD5 value, for instance one that couldn't be read, is neither sent nor
        // counted.
        if (value.isEmpty())
            continue;
        client->AddHashResource(value);
        // Each file sent starts as unanswered, with VTRetrieved at 0. If the request fails, this
        // is the state the user goes on seeing.
        input.VTResponseCode = vtrNoResponse;
        input.VTColIcon = vtiUnknown;
        input.VTColText = ZMText("ZMHashVTStatusNoResponse");
        input.VTRetrieved = 0;
        ++iVTNbrSubmission;
        FModel->FileChanged(i);
    }
    if (iVTNbrSubmission == 0 || !client->Execute()) {
        client->deleteLater();
        return;
    }
    pnlListing->setText(ZMText("ZMHashVTFetchingReports"));
    pnlListing->show();
    const int serial = FRunSerial;
    connect(client, &TVirusTotal::ReportDone, this, [this, client, serial](bool ok) {
        // deleteLater takes effect only when control is back in the event loop, so the client's
        // response can still be read below. Placed first, it also covers the early return.
        client->deleteLater();
        if (serial != FRunSerial)
            return;
        pnlListing->hide();
        ApplyVirusTotalAnswers(client, ok);
        emit VirusTotalDone();
    });
}

void TformHashes::ApplyVirusTotalAnswers(TVirusTotal *client, bool ok)
{
    if (!ok) {
        // Only the statuses 204 and 403 have a message. After any other failure the files simply
        // keep their state of no response.
        const int status = client->Response().VTResponseCode;
        if (status == 204)
            Message(ZMText("ZMHashVTReportIgnored"), MB_OK | MB_ICONWARNING);
        else if (status == 403)
            Message(ZMText("ZMHashVTReportForbidden"), MB_OK | MB_ICONWARNING);
        return;
    }
    THashInputList &inputs = FModel->Inputs();
    const QString md5 = QStringLiteral("MD5 (128)");
    for (const VTObject &answer : client->Response().VTObjects) {
        // Every file with that MD5 gets the answer, each file once.
        for (int i = 0; i < inputs.size(); ++i) {
            THashInput &input = inputs[i];
            // Answers are matched by MD5 value, and a file that already has one is skipped. Should
            // two answers name the same value, the first one stays.
            if (input.VTRetrieved || input.ValueOf(md5) != answer.resource)
                continue;
            input.VTResponseCode = answer.response_code;
            input.VTPositives = answer.positives;
            input.VTTotal = answer.total;
            input.VTPermalink = answer.permalink;
            input.VTVerboseMsg = answer.verbose_msg;
            input.VTRetrieved = 1;
            // The totals count files, not distinct hashes: two equal files answered with 3 of 70
            // add up to 6 of 140.
            iVTNbrPositive += answer.positives;
            iVTNbrScans += answer.total;
            switch (answer.response_code) {
            case vtrQueued:
                input.VTColIcon = vtiQueued;
                input.VTColText = ZMText("ZMBusy");
                break;
            case vtrUnknown:
                input.VTColIcon = vtiUnknown;
                input.VTColText = ZMText("ZMUnknown");
                break;
            case vtrReported:
                input.VTColText = QStringLiteral("%1/%2").arg(answer.positives).arg(answer.total);
                // Suspect means fewer than a quarter of the scans were positive: 10 of 60 is
                // suspect as 40 < 60, while 15 of 60 is infected as 60 < 60 fails. Positives with
                // a total of 0 also count as infected.
                input.VTColIcon = answer.positives == 0                                  ? vtiClean
                                  : answer.total > 0 && answer.positives * 4 < answer.total ? vtiSuspect
                                                                                            : vtiInfected;
                ++iVTNbrReported;
                break;
            default:
                break;
            }
            FModel->FileChanged(i);
        }
    }
    // Counts whatever was sent without getting a finished report, so queued and unanswered files
    // are included: 5 sent and 3 reported leave 2.
    iVTNbrOfUnk = iVTNbrSubmission - iVTNbrReported;
    bVirusTotalFetched = true;
    FModel->SetVirusTotalFetched(true);
    ShowVirusTotalSummary();
    ShowVirusTotalFileReport();
}

void TformHashes::ClearVirusTotalReportPanel()
{
    for (QLabel *label : FSummary)
        label->clear();
    for (QLabel *label : {lblVTSelect1, lblVTFileName, lblVTFileResult, lblVTLink})
        label->clear();
    btnSubmitToVT->hide();
}

void TformHashes::ShowVirusTotalSummary()
{
    FSummary[0]->setText(FormatCount("ZMHashVTReportSubmitted", iVTNbrSubmission));
    FSummary[1]->setText(FormatCount("ZMHashVTReportReturned", iVTNbrReported));
    FSummary[2]->setText(FormatCount("ZMHashVTReportPositives", iVTNbrPositive, iVTNbrScans));
    FSummary[3]->setText(FormatCount("ZMHashVTReportUnknown", iVTNbrOfUnk));
}

void TformHashes::SetLink(const QString &text, const QUrl &url)
{
    // Without an address the text is shown plain. It is escaped even so, because the label reads
    // its content as rich text.
    if (url.isEmpty()) {
        lblVTLink->setText(text.toHtmlEscaped());
        lblVTLink->setToolTip(QString());
        return;
    }
    // The address is percent-encoded and then escaped for HTML, so a quote or an ampersand in it
    // can't end the attribute early.
    lblVTLink->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                                   text.toHtmlEscaped()));
    lblVTLink->setToolTip(url.toString());
}

void TformHashes::ShowVirusTotalFileReport()
{
    // Returns only when the panel is hidden and the box is unchecked too, so a report on display
    // keeps following the selection after the box has been cleared.
    if (!pnlVirusTotal->isVisible() && !chkVirusTotal->isChecked())
        return;
    lblVTFileName->clear();
    lblVTFileResult->clear();
    SetLink(QString(), QUrl());
    btnSubmitToVT->hide();
    // SubmitToVirusTotalClick disables this button and relies on this method to enable it again
    // once the upload has ended or failed to start.
    btnSubmitToVT->setEnabled(true);
    const QList<int> selected = SelectedFiles();
    if (selected.size() != 1) {
        lblVTSelect1->setText(ZMText("ZMHashVTErrSelect1Item"));
        lblVTSelect1->show();
        return;
    }
    lblVTSelect1->hide();
    const THashInput &input = FModel->Inputs()[selected[0]];
    lblVTFileName->setText(FormatText("FZMHashVTFilename", input.FileToHash));
    switch (input.VTResponseCode) {
    case vtrQueued:
        lblVTFileResult->setText(ZMText("ZMHashVTReportUnavailable"));
        SetLink(ZMText("ZMHashVTReportURL"), QUrl(input.VTPermalink));
        break;
    case vtrNoResponse:
        lblVTFileResult->setText(WithBreaks(ZMText("ZMHashVTReportIgnored")));
        // In this state VTPermalink still holds the SHA-256 value that VirusTotalLookup put there,
        // from which the address is built.
        SetLink(ZMText("ZMHashVTReportURLGuessed"), TVirusTotal::GuessedReportUrl(ApiHost(), input.VTPermalink));
        break;
    case vtrUnknown:
        // VTRetrieved tells a file the service doesn't know from one that has had no answer at
        // all. Only the former is offered for submission.
        if (!input.VTRetrieved)
            break;
        lblVTFileResult->setText(ZMText("ZMHashVTReportFileUnknown"));
        SetLink(ZMText("ZMHashVTReportSubmitFileToVT"), QUrl());
        btnSubmitToVT->show();
        break;
    case vtrReported:
        lblVTFileResult->setText(FormatCount("ZMHashVTReportPositives", input.VTPositives, input.VTTotal));
        SetLink(ZMText("ZMHashVTReportURL"), QUrl(input.VTPermalink));
        break;
    default:
        break;
    }
}

void TformHashes::SubmitToVirusTotalClick()
{
    const QList<int> selected = SelectedFiles();
    if (selected.size() != 1)
        return;
    const int file = selected[0];
    const QString path = FModel->Inputs()[file].FileToHash;
    // A size that can't be read counts as 0 and passes this test, which leaves the outcome to
    // SubmitFile.
    if (ZMPosix::FileSize(path).value_or(0) > VTMaxUploadSize) {
        Message(ZMText("ZMHashVTErrFileTooBig"), MB_OK | MB_ICONERROR);
        return;
    }
    btnSubmitToVT->setEnabled(false);
    auto *client = new TVirusTotal(KeyInUse(), this);
    client->SetApiHost(ApiHost());
    connect(client, &TVirusTotal::UploadProgress, this, [this](quint32 done, quint32 total) {
        // The product is formed in 64 bits, since 32 bits would overflow once done passes about
        // 42.9 million bytes. As done is below total, total can't be 0 in the division.
        if (done < total)
            SetLink(ZMText("ZMOpsTrdUpload") + u' ' + QString::number(quint64(done) * 100 / total) + u'%', QUrl());
        else
            SetLink(ZMText("ZMListFindWait"), QUrl());
    });
    const int serial = FRunSerial;
    connect(client, &TVirusTotal::SubmitDone, this,
            [this, client, serial, file](int status, int code, const QString &permalink, const QString &message) {
                client->deleteLater();
                // The file is remembered by its index, which has a meaning only within the same
                // run. The bounds are tested as well before the index is used.
                if (serial != FRunSerial || file >= FModel->Inputs().size())
                    return;
                // Only status 200 changes the file's data. After any other status the earlier
                // state stays, and the refresh below brings back the button for another try.
                if (status == 200) {
                    THashInput &input = FModel->Inputs()[file];
                    input.VTResponseCode = vtrQueued;
                    input.VTPositives = input.VTTotal = 0;
                    input.VTPermalink = permalink;
                    input.VTVerboseMsg = message;
                    if (code == 1) {
                        input.VTColIcon = vtiQueued;
                        input.VTColText = ZMText("ZMBusy");
                    }
                    FModel->FileChanged(file);
                }
                ShowVirusTotalFileReport();
                emit VirusTotalDone();
            });
    // A false result means that no upload was started, so the client is released here. The refresh
    // afterwards enables the submit button again.
    if (!client->SubmitFile(path)) {
        client->deleteLater();
        if (!TVirusTotal::IsValidApiKey(KeyInUse()))
            Message(ZMText("ZMHashVTKeyNeeded"), MB_OK | MB_ICONWARNING);
        ShowVirusTotalFileReport();
    }
}

// --- The role -------------------------------------------------------------------------

int RunHashToolRole(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitleHash"));
    // Skins and image lists are set up before the window is made, because the window fetches icons
    // as soon as entries are added.
    InitSkins();
    InitSystemImageLists();
    auto *window = new TformHashes;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The path is expected as the third argument, index 2. Without it the window opens with an
    // empty list.
    if (args.size() >= 3)
        window->OpenArgument(args.at(2));
    window->show();
    // The window deletes itself when it is closed. This pointer turns null then, so the delete
    // after the event loop does nothing in that case.
    const QPointer<TformHashes> alive = window;
    // Hook for screenshots: run, grab the window and leave.
    const QString grabTo = qEnvironmentVariable("ZM_HASH_GRAB");
    if (!grabTo.isEmpty()) {
        const QString saveMd5To = qEnvironmentVariable("ZM_HASH_SAVE_MD5");
        // Messages go to the error output, so no box waits for an answer. The reply 1 is neither 6
        // nor 7, so a collision with an existing checksum file cancels the save.
        window->MessageBox = [](const QString &text, unsigned) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            return 1;
        };
        QObject::connect(window, &TformHashes::RunFinished, window, [window, grabTo, saveMd5To] {
            if (!saveMd5To.isEmpty())
                window->SaveChecksumFilesTo(saveMd5To, {QStringLiteral("MD5 (128)")});
            // The delay lets the window settle before it is grabbed. With the window as context
            // object, the timer does nothing if the window has gone by then.
            QTimer::singleShot(500, window, [window, grabTo] {
                window->ResultsTree()->expand(window->Model()->index(0, 0));
                window->grab().save(grabTo);
                if (auto *pages = window->findChild<QTabWidget *>()) {
                    pages->setCurrentIndex(0);
                    // The second picture goes next to the first under a prefixed name: /tmp/a.png
                    // is joined by /tmp/settings-a.png.
                    window->grab().save(QFileInfo(grabTo).path() + QStringLiteral("/settings-") + QFileInfo(grabTo).fileName());
                }
                QCoreApplication::quit();
            });
        });
        // Calls ComputeHashes directly and not ComputeClick, which could open the key dialog and
        // wait for a user.
        QTimer::singleShot(200, window, &TformHashes::ComputeHashes);
    }
    const int code = QApplication::exec();
    // The window is done with its copies also when the program was asked to
    // quit with the window still open.
    delete alive.data();
    return code;
}

/*
 * Lets the user set up a copy, move, deletion or shortcut operation and starts it. Items from a
 * caller or a drop go through AddItems into FItems, whose order the rows of FList repeat index by
 * index. The radio buttons decide OperationType, and a click on them rechecks which items allow
 * it. Launch settles the destination, builds a request from the allowed items, lets listeners
 * connect and only then starts the job. OperationType and PIDLTarget must be set before the dialog
 * is shown, because the first show copies them into the widgets. Settings are saved at most once
 * per dialog.
 */
#include "fileops/frmFileOperations.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/formSpComboList.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uZMCommons.h"
#include "Utils/uMainWindowServices.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOperationService.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/uShellItemPicture.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/TZMIniFile.h"
#include "platform/uGioFileOps.h"
#include "platform/uPosixFiles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFrame>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char *const KFormSection = "FileOp";

// The attribute bit an item must report before the chosen operation may take it. Both kinds of
// deletion ask for the same bit, and a kind not listed counts as a copy.
quint32 AllowedMask(TOperationKind type)
{
    switch (type) {
    case okMove: return SFGAO_CANMOVE;
    case okRecycle:
    case okKill: return SFGAO_CANDELETE;
    case okCreateShortcut: return SFGAO_CANLINK;
    default: return SFGAO_CANCOPY;
    }
}

// Sizes are stored in 96 dpi units. At 144 dpi the scale is 1.5, so a width of 900 is saved as 600
// and read back as 1200 on a screen of 192 dpi.
double DpiScale(const QWidget *w) { return w->logicalDpiX() / 96.0; }

// A row of the item list: its icon is looked up when the list first shows the
// row (asks for its decoration), not for every item when thousands are added.
class TItemRow : public QTreeWidgetItem
{
public:
    TItemRow(const TFileOperated &fo) : QTreeWidgetItem(QStringList{fo.FODisplayName, fo.FOFilePath}), FPIDL(fo.FullPIDL) {}

    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == Qt::DecorationRole) {
            // The flag is raised together with the test, so an item that yields a null icon is not
            // looked up again on later repaints.
            if (!std::exchange(FLookedUp, true))
                FIcon = ShellItemSmallPicture(FPIDL, treeWidget());
            return FIcon;
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    ItemIdList FPIDL;
    mutable QIcon FIcon;
    mutable bool FLookedUp = false;
};

} // namespace

TformFileOp::TformFileOp(QWidget *parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZMText("ZMFileOpCaption"));
    setAcceptDrops(true);
    BuildUi();
    LoadSettings();
}

// The body runs before the members are destroyed, so the listener can still read the dialog, but
// it must not keep the pointer.
TformFileOp::~TformFileOp()
{
    if (Callbacks.OnDestroyed)
        Callbacks.OnDestroyed(this);
}

// Builds the widgets with neutral choices; what the caller asked for is applied on the first show.
// The button ids set here are used as plain numbers elsewhere: 0 copy, 1 move, 2 deletion, 3
// shortcut, and for the deletion mode 0 bin, 1 definitely.
void TformFileOp::BuildUi()
{
    auto *layout = new QVBoxLayout(this);

    auto *ops = new QGroupBox(ZMText("ZMFileOpCommon"), this);
    auto *opsGrid = new QGridLayout(ops);
    FOperation = new QButtonGroup(this);
    const char *const opKeys[] = {"ZMFileOpCopy", "ZMFileOpMove", "ZMFileOpDeletion", "ZMFileOpShortcut"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(ZMText(opKeys[i]), ops);
        FOperation->addButton(b, i);
        opsGrid->addWidget(b, i % 2, i / 2);
    }
    FOperation->button(0)->setChecked(true);
    auto *del = new QGroupBox(ZMText("ZMFileOpDelete"), this);
    auto *delLayout = new QVBoxLayout(del);
    FDeleteMode = new QButtonGroup(this);
    FDeleteMode->addButton(new QRadioButton(ZMText("ZMFileOpToBin"), del), 0);
    FDeleteMode->addButton(new QRadioButton(ZMText("ZMFileOpDefinitely"), del), 1);
    FDeleteMode->button(0)->setChecked(true);
    delLayout->addWidget(FDeleteMode->button(0));
    delLayout->addWidget(FDeleteMode->button(1));
    auto *top = new QHBoxLayout;
    top->addWidget(ops, 2);
    top->addWidget(del, 1);
    layout->addLayout(top);

    auto *filter = new QGroupBox(ZMText("ZMFileOpFilter"), this);
    auto *filterLayout = new QHBoxLayout(filter);
    FFilter = new QComboBox(filter);
    FFilter->setEditable(true);
    FFilter->setEditText(QStringLiteral("*.*"));
    FFilter->setToolTip(ZMText("ZMCommMaskHint"));
    filterLayout->addWidget(FFilter);
    // The box is hidden, yet its text still goes into the request as the filter.
    filter->setVisible(false);
    layout->addWidget(filter);
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this,
            [this] { FFilter->setToolTip(ZMText("ZMCommMaskHint")); });

    auto *dest = new QGroupBox(ZMText("ZMFileOpDestination"), this);
    auto *destLayout = new QHBoxLayout(dest);
    FDest = new TZMPathHistoryCombo(dest);
    FDest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *browse = new QToolButton(dest);
    FBrowse = browse;
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(ZMText("ZMFileOpBrowseHint"));
    destLayout->addWidget(FDest);
    destLayout->addWidget(browse);
    layout->addWidget(dest);

    FWarning = new QFrame(this);
    FWarning->setObjectName(QStringLiteral("pnlWarning"));
    FWarning->setStyleSheet(QStringLiteral("#pnlWarning { background: #FFF8DC; } QLabel { color: #C00000; font-weight: bold; }"));
    auto *warningRow = new QHBoxLayout(FWarning);
    warningRow->setContentsMargins(4, 4, 4, 4);
    auto *warningIcon = new QLabel(FWarning);
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSide, iconSide));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    auto *warningText = new QLabel(ZMText("ZMFileOpWarnDefinitely"), FWarning);
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    FWarning->setVisible(false);
    layout->addWidget(FWarning);

    FDetails = new TRollPanel(this);
    FDetails->SetHeaderCaption(ZMText("ZMFileOpDetails"));
    FDetails->SetHeaderColor(QColor(0xFF, 0xF8, 0xDC));
    FDetails->SetApplyHeightVariationToParent(true);
    auto *detailsBox = new QGroupBox(ZMText("ZMFileOpDetailsGroup"), FDetails);
    auto *detailsLayout = new QVBoxLayout(detailsBox);
    auto *hintRow = new QHBoxLayout;
    hintRow->addWidget(new QLabel(ZMText("ZMFileOpDropHint"), detailsBox), 1);
    FRemove = new QPushButton(ZMText("ZMFileOpRemoveSelected"), detailsBox);
    FRemove->setEnabled(false);
    hintRow->addWidget(FRemove);
    detailsLayout->addLayout(hintRow);
    FList = new QTreeWidget(detailsBox);
    FList->setColumnCount(2);
    FList->setHeaderLabels({ZMText("ZMFileOpItemName"), ZMText("ZMFileOpItemPath")});
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->header()->resizeSection(0, 150);
    FList->header()->resizeSection(1, 180);
    FList->setAcceptDrops(false); // drops go to the dialog
    detailsLayout->addWidget(FList);
    if (auto *panelLayout = qobject_cast<QVBoxLayout *>(FDetails->layout()))
        panelLayout->addWidget(detailsBox);
    else {
        auto *l = new QVBoxLayout;
        l->addWidget(detailsBox);
        FDetails->setLayout(l);
    }
    layout->addWidget(FDetails, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = FCancel = new QPushButton(ZMText("ZMConfirmCancel"), this);
    cancel->setToolTip(ZMText("ZMFileOpCancelHint"));
    FOk = new QPushButton(ZMText("ZMConfirmOK"), this);
    FOk->setToolTip(ZMText("ZMFileOpOkHint"));
    FOk->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(FOk);
    layout->addLayout(buttons);

    // idClicked comes from clicks and not from setChecked, so code that checks a button must call
    // OnChoiceChanged itself.
    connect(FOperation, &QButtonGroup::idClicked, this, [this] { OnChoiceChanged(); });
    connect(FDeleteMode, &QButtonGroup::idClicked, this, [this] { OnChoiceChanged(); });
    connect(browse, &QToolButton::clicked, this, &TformFileOp::BrowseDestination);
    connect(FList, &QTreeWidget::itemSelectionChanged, this,
            [this] { FRemove->setEnabled(!FList->selectedItems().isEmpty()); });
    connect(FRemove, &QPushButton::clicked, this, [this] {
        // Runs from the last row up, because a removal shifts the rows after it; counting upward
        // would skip the neighbour of a removed row.
        for (int i = FList->topLevelItemCount() - 1; i >= 0; --i)
            if (FList->topLevelItem(i)->isSelected())
                RemoveFO(i);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FOk, &QPushButton::clicked, this, [this] { Launch(); });
    // The recent list opens with nothing chosen; choosing puts it in the edit.
    connect(FDest, &QComboBox::activated, this, [this](int index) { FDest->setEditText(FDest->itemText(index)); });
}

QRadioButton *TformFileOp::OperationButton(int index) const
{
    return qobject_cast<QRadioButton *>(FOperation->button(index));
}

QRadioButton *TformFileOp::DeleteModeButton(int index) const
{
    return qobject_cast<QRadioButton *>(FDeleteMode->button(index));
}

void TformFileOp::LoadSettings()
{
    // Another instance may be saving: wait for it, and use defaults if it never lets go.
    const std::unique_ptr<TZMIniFile> file = OpenIniWithRetry(SettingsFilePath);
    if (!file)
        return;
    const TZMIniFile &ini = *file;
    // Both values must be above 0 to count. Otherwise FStoredSize stays invalid, which
    // OpenWithDetailsRolledUp takes as having no size to go back to.
    const int h = ini.ReadInteger(KFormSection, QStringLiteral("FormHeight"), 0);
    const int w = ini.ReadInteger(KFormSection, QStringLiteral("FormWidth"), 0);
    if (h > 0 && w > 0)
        FStoredSize = QSize(qRound(w * DpiScale(this)), qRound(h * DpiScale(this)));
    if (FStoredSize.isValid())
        resize(FStoredSize);
    ShowDetails = ini.ReadBool(KFormSection, QStringLiteral("DetailsVisible"), true);
    FRecent = ZMRecentDestinations::Read(ini);
}

// Finish, closeEvent and done can all lead here for one closing, and the first call wins. The flag
// is raised before the file is opened, so a file that stays locked is waited for once and not
// again.
void TformFileOp::SaveSettings()
{
    if (FSaved)
        return;
    FSaved = true;
    const std::unique_ptr<TZMIniFile> file = OpenIniWithRetry(SettingsFilePath);
    if (!file)
        return;
    TZMIniFile &ini = *file;
    ini.WriteInteger(KFormSection, QStringLiteral("FormHeight"), qRound(height() / DpiScale(this)));
    ini.WriteInteger(KFormSection, QStringLiteral("FormWidth"), qRound(width() / DpiScale(this)));
    ini.WriteBool(KFormSection, QStringLiteral("DetailsVisible"), FDetails->RollState() != rsCollapsed);
    ZMRecentDestinations::Write(ini, FRecent);
    try {
        ini.UpdateFile();
    } catch (const std::exception &) {
        // Read-only settings: the dialog still did its work.
    }
}

// Moves the caller's wishes into the widgets, on the first show only: RefuseWith hides and shows
// the dialog again, and a second run would wipe the destination the user typed.
void TformFileOp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Called before OperationType and PIDLTarget are read below, so a change the listener makes to
    // them still takes effect.
    if (Callbacks.OnCreated)
        Callbacks.OnCreated(this);
    FDest->clear();
    FDest->addItems(FRecent);
    // A combo box selects the first item added to an empty list, so the selection is cleared to
    // let the field open empty.
    FDest->setCurrentIndex(-1);
    FDest->setEditText(QString());
    SetEditAutoComplete(FDest->lineEdit(), true, CurrentDirectory);
    if (!ShowDetails)
        OpenWithDetailsRolledUp();
    ApplyOperationType();
    if (!PIDLTarget.IsNone()) {
        // The bin as target means a deletion, whatever kind the caller asked for: with these two
        // buttons checked, OnChoiceChanged sets the kind to okRecycle.
        if (PIDLTarget == PIDLRecycleBin) {
            OperationButton(2)->setChecked(true);
            DeleteModeButton(0)->setChecked(true);
        } else {
            const QString path = PIDLToPath(PIDLTarget);
            FDest->setEditText(path.isEmpty() ? GetPIDLDisplayName(PIDLTarget) : path);
        }
    }
    OnChoiceChanged();
    // For a definite deletion the focus sits on Cancel, so Enter pressed at once backs out instead
    // of deleting.
    if (OperationType == okKill)
        FCancel->setFocus();
    else if (OperationType != okRecycle && !PIDLTarget.IsNone())
        FDest->setFocus();
    else
        FOk->setFocus();
}

// The dialog opens at the size it was left at, its details rolled up; unrolled
// later they take their own height and the dialog grows by it. Without a
// size to open at, the dialog rolls up with them.
void TformFileOp::OpenWithDetailsRolledUp()
{
    // The panel has to collapse in one step, since the lines after it measure and resize the
    // dialog at once; the old animation setting is put back afterwards.
    const bool animated = std::exchange(FDetails->RollAnimation, false);
    // With a stored size the dialog must not shrink along with the panel, so the link between them
    // is cut for this one change and restored right after it.
    FDetails->SetApplyHeightVariationToParent(!FStoredSize.isValid());
    FDetails->SetRollState(rsCollapsed);
    FDetails->SetApplyHeightVariationToParent(true);
    FDetails->RollAnimation = animated;
    FDetails->SetExpandedHeigth(FDetails->sizeHint().height());
    if (FStoredSize.isValid()) {
        // Shown with the details unrolled, the dialog was made as tall as
        // they need: it needs less now.
        layout()->activate();
        resize(FStoredSize);
    } else {
        adjustPosition(parentWidget());
    }
}

// The inverse of OnChoiceChanged: okKill checks deletion and mode 1, which OnChoiceChanged reads
// back as okKill. A kind without a button of its own checks Copy, and so becomes okCopy when the
// buttons are read back.
void TformFileOp::ApplyOperationType()
{
    switch (OperationType) {
    case okMove: OperationButton(1)->setChecked(true); break;
    case okRecycle:
        OperationButton(2)->setChecked(true);
        DeleteModeButton(0)->setChecked(true);
        break;
    case okKill:
        OperationButton(2)->setChecked(true);
        DeleteModeButton(1)->setChecked(true);
        break;
    case okCreateShortcut: OperationButton(3)->setChecked(true); break;
    default: OperationButton(0)->setChecked(true); break;
    }
}

// Derives OperationType from the checked ids, so after the first show the buttons decide it.
// Deletion with mode 1 gives okKill and with mode 0 okRecycle, and both switch the destination
// off.
void TformFileOp::OnChoiceChanged()
{
    const bool deletion = FOperation->checkedId() == 2;
    for (QAbstractButton *b : FDeleteMode->buttons())
        b->setEnabled(deletion);
    FDest->setEnabled(!deletion);
    FBrowse->setEnabled(!deletion);
    switch (FOperation->checkedId()) {
    case 1: OperationType = okMove; break;
    case 2: OperationType = FDeleteMode->checkedId() == 1 ? okKill : okRecycle; break;
    case 3: OperationType = okCreateShortcut; break;
    default: OperationType = okCopy; break;
    }
    UpdateItemsForOperation();
}

// Judges the items again for the current operation and marks their rows. Row i of FList must stand
// for FItems[i], so both lists have to change together. Launch relies on the flags set here: it
// takes only items with FOAllowed, and FOVirtual affects how the operation is set up.
void TformFileOp::UpdateItemsForOperation()
{
    FWarning->setVisible(OperationType == okKill);
    const quint32 mask = AllowedMask(OperationType);
    for (int i = 0; i < FItems.size(); ++i) {
        TFileOperated &fo = FItems[i];
        // Virtual: a path that names nothing on the disk, not even a dangling link.
        fo.FOVirtual = OperationType != okCreateShortcut && !fo.FOFilePath.isEmpty()
                       && !ZMPosix::EntryStat(fo.FOFilePath).has_value();
        // An item whose parent folder cannot be reached counts as not allowed. Otherwise its
        // attributes are tested for the one bit asked for: an item that can be copied but not
        // deleted passes for okCopy and fails for okRecycle.
        ShellFolderPtr parent;
        ItemIdList child;
        fo.FOAllowed = BindToParentFolder(fo.FullPIDL, parent, child) && parent
                       && (parent->GetAttributesOf(child, mask) & mask) != 0;
        QTreeWidgetItem *row = FList->topLevelItem(i);
        QFont font = row->font(0);
        font.setStrikeOut(!fo.FOAllowed);
        // Only a marked row has a colour of its own: the others take the
        // list's text colour when painted, so a skin chosen later reaches them.
        const QVariant colour = !fo.FOAllowed || fo.FOVirtual ? QVariant(QBrush(Qt::red)) : QVariant();
        for (int c = 0; c < 2; ++c) {
            row->setFont(c, font);
            row->setData(c, Qt::ForegroundRole, colour);
        }
    }
}

void TformFileOp::AddItem(const ItemIdList &fullPIDL) { AddItems({fullPIDL}); }

// A whole selection is added at once: each item is looked up once and the
// items are looked at once for the operation, however many there are (one by
// one, thousands of found files took minutes to list).
void TformFileOp::AddItems(const QList<ItemIdList> &fullPIDLs)
{
    // Holds the items already listed and, as the loop goes on, the ones just added, so a duplicate
    // is dropped whether it comes from an earlier call or from the same selection.
    QSet<ItemIdList> listed;
    listed.reserve(FItems.size() + fullPIDLs.size());
    for (const TFileOperated &fo : std::as_const(FItems))
        listed.insert(fo.FullPIDL);
    bool added = false;
    for (const ItemIdList &fullPIDL : fullPIDLs) {
        if (fullPIDL.IsNone() || listed.contains(fullPIDL))
            continue;
        listed.insert(fullPIDL);
        TFileOperated fo;
        fo.FullPIDL = fullPIDL;
        fo.FODisplayName = GetPIDLDisplayName(fullPIDL);
        fo.FOFilePath = PIDLToPath(fullPIDL);
        // An item without a path is listed under its display name instead, so FOFilePath is not
        // always a path on the disk.
        if (fo.FOFilePath.isEmpty())
            fo.FOFilePath = GetPIDLDisplayName(fullPIDL);
        // Sorted by display name, ignoring case; an item follows those of the same name.
        const auto at = std::upper_bound(FItems.cbegin(), FItems.cend(), fo, [](const TFileOperated &a, const TFileOperated &b) {
            return a.FODisplayName.compare(b.FODisplayName, Qt::CaseInsensitive) < 0;
        });
        // The row is worked out before the insertion, which makes the iterator invalid, and serves
        // both lists so that they stay in step. With a.txt, B.txt and c.txt listed, b.txt goes to
        // row 2, right after B.txt.
        const int row = int(at - FItems.cbegin());
        FItems.insert(row, fo);
        FList->insertTopLevelItem(row, new TItemRow(fo));
        added = true;
    }
    if (added)
        UpdateItemsForOperation();
}

void TformFileOp::AddPath(const QString &path) { AddItem(PathToPIDL(path)); }

void TformFileOp::AddPaths(const QStringList &paths)
{
    QList<ItemIdList> items;
    items.reserve(paths.size());
    for (const QString &path : paths)
        items << PathToPIDL(path);
    AddItems(items);
}

// Takes the item out of both lists at the same index and ignores an index outside them.
// takeTopLevelItem gives up ownership of the row, so it is deleted here.
void TformFileOp::RemoveFO(int index)
{
    if (index < 0 || index >= FItems.size())
        return;
    FItems.removeAt(index);
    delete FList->takeTopLevelItem(index);
}

void TformFileOp::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TformFileOp::dropEvent(QDropEvent *event)
{
    QStringList paths;
    // The drag was accepted for having URLs of whatever kind; those that are not local files are
    // left out here.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    AddPaths(paths);
    event->acceptProposedAction();
}

void TformFileOp::BrowseDestination()
{
    QString path = FDest->currentText().trimmed();
    // The picker changes path in place, and the field takes it only on true, so a cancelled picker
    // leaves the typed text as it was.
    if (BrowseForFolder(ZMText("ZMDialogOpenSelectDir"), path, false, this))
        FDest->setEditText(path);
}

// Launch calls this when it cannot start. Hiding is not closing: the dialog is not deleted, its
// settings are not saved yet, and it comes back with the typed text for another try.
void TformFileOp::RefuseWith(const QString &text)
{
    hide();
    ShowTypedMessage(text, 1);
    show();
}

TOperationKind TformFileOp::ChosenKind() const
{
    return IsEngineKind(OperationType) ? OperationType : okCopy; // the dialog's choice for any other kind
}

// Completes the destination, gathers the allowed items and starts the operation. Returns null when
// it refused, with the dialog on show again; otherwise the dialog is closed and the operation is
// returned.
TtrdFileOperations *TformFileOp::Launch()
{
    const bool deletion = OperationType == okRecycle || OperationType == okKill;
    QString dest = FDest->currentText().trimmed();
    const QString typed = dest;
    if (!deletion) {
        if (dest.isEmpty()) {
            RefuseWith(ZMText("ZMErrDestPathNotSet"));
            return nullptr;
        }
        // There are three kinds of destination: a URI and a virtual folder starting with ::{ keep
        // their text, and anything else is worked out as a disk path.
        const bool uri = ZMGio::IsUri(dest);
        const bool virtualDest = dest.startsWith(QLatin1String("::{"));
        if (!uri && !virtualDest) {
            // Judged as typed: "." or ".." resolved first would pass for the root.
            if (!dest.startsWith('/') && !dest.startsWith('~') && CurrentDirectory.isEmpty()) {
                RefuseWith(ZMText("ZMErrDestRelativeAndSrcAmbiguous"));
                return nullptr;
            }
            // Joined to the current folder first, so that .. typed with /home/u/docs as the
            // current folder becomes /home/u/docs/.. before it is resolved.
            if (dest == QLatin1String(".") || dest == QLatin1String(".."))
                dest = CurrentDirectory + '/' + dest;
            dest = ResolveDotSegments(dest);
            if (dest.isEmpty()) {
                RefuseWith(ZMText("ZMOpsTrdErrCreateDir").replace(QLatin1String("%s"), typed));
                return nullptr;
            }
            // Tested on the resolved text, which may be absolute by now. With /home/u as the
            // current folder, sub becomes /home/u/sub, while ~/sub starts from the home folder.
            const bool relative = !dest.startsWith('/') && !dest.startsWith('~');
            if (dest.startsWith('~'))
                dest = QDir::homePath() + dest.mid(1);
            else if (relative)
                dest = QDir::cleanPath(CurrentDirectory + '/' + dest);
            // Comes after cleanPath, which strips a trailing slash.
            if (!dest.endsWith('/'))
                dest += '/';
            // The nearest existing folder stands for a destination still to create.
            QString existing = QDir::cleanPath(dest);
            // Climbs one level at a time and stops at the root at the latest. If only /home/u
            // exists, /home/u/new/sub is tried, then /home/u/new, then /home/u. The result only
            // serves PIDLTarget; the request still gets the full destination.
            while (!ZMPosix::IsFolder(existing) && existing != QLatin1String("/"))
                existing = QFileInfo(existing).path();
            PIDLTarget = PathToPIDL(existing);
        } else if (virtualDest) {
            PIDLTarget = PathToPIDL(dest);
        } else {
            PIDLTarget = ItemIdList();
        }
    }
    // Pointers into FItems, valid only while that list is unchanged; their last use comes before
    // the listeners are called.
    QList<const TFileOperated *> allowed;
    for (const TFileOperated &fo : std::as_const(FItems))
        if (fo.FOAllowed)
            allowed.append(&fo);
    if (allowed.isEmpty()) {
        RefuseWith(ZMText("ZMErrNoFileToHandle"));
        return nullptr;
    }
    TZMOperationRequest request;
    request.Kind = ChosenKind();
    request.Start = TZMOperationStart::Dialog;
    for (const TFileOperated *fo : std::as_const(allowed))
        request.Sources.append(fo->FOFilePath);
    // Shortcuts keep the display name order of the list, while the other kinds go by path.
    if (ChosenKind() != okCreateShortcut)
        request.Sources.sort();
    request.Target = deletion ? QString() : dest;
    request.Filter = FFilter->currentText();
    request.CurrentDirectory = CurrentDirectory;
    request.AllowDesktopService = true;
    request.ProgressOnTop = !DoOnBackGround;
    TtrdFileOperations *operation = NewOperationFor(request);
    // A deletion has no target to judge and counts as having a folder. Otherwise PIDLTarget must
    // lead to a path, which a URI, left with an empty PIDLTarget above, does not.
    const bool targetIsFolder = deletion || (!PIDLTarget.IsNone() && !PIDLToPath(PIDLTarget).isEmpty());
    const bool anyVirtual = std::any_of(allowed.cbegin(), allowed.cend(), [](auto *fo) { return fo->FOVirtual; });
    // One item with no entry on the disk is enough to switch these flags for the whole operation,
    // not just for that item.
    if (!targetIsFolder || anyVirtual) {
        operation->UseSystemClipboard = true;
        operation->UseSystemForFileOperations = false;
    }
    if (Callbacks.OnLaunched)
        Callbacks.OnLaunched(operation);
    // Listeners connect to the job before it runs: a quick job may ask its
    // first question or end before control comes back here.
    ReportOperationEnd(operation, Callbacks);
    emit OperationLaunched(operation);
    TfrmFileOpProgr *progress = StartFileOperation(operation);
    Q_UNUSED(progress);
    // Has to come before Finish, which writes FRecent to the settings.
    if (!deletion && OperationType != okNone) {
        // The destination worked out, not the text: a relative one picked
        // later from another folder would lead somewhere else.
        FRecent = ZMRecentDestinations::Pushed(FRecent, dest);
    }
    Finish();
    return operation;
}

void TformFileOp::Finish()
{
    SaveSettings();
    accept();
}

void TformFileOp::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    QDialog::closeEvent(event);
}

// Cancel and Escape close the dialog without a close event: its size, its
// details panel and the recent list are kept then too.
void TformFileOp::done(int result)
{
    SaveSettings();
    QDialog::done(result);
}

// Opens the dialog for a request and returns at once; the dialog deletes itself when closed. The
// fields are set before show(), which reads them. AddPaths judges the items before OperationType
// is set, but OnChoiceChanged judges them again for the right kind on the first show. Only a
// request that is not for the background makes the dialog modal.
void OpenFileOperationDialog(const TZMOperationRequest &request)
{
    auto *dialog = new TformFileOp(MainWindowWidget());
    dialog->Callbacks = request.Callbacks;
    dialog->CurrentDirectory = request.CurrentDirectory;
    dialog->AddPaths(request.Sources);
    dialog->PIDLTarget = request.Target.isEmpty() ? ItemIdList() : PathToPIDL(request.Target);
    dialog->OperationType = request.Kind;
    dialog->DoOnBackGround = request.BackGround;
    dialog->setModal(!request.BackGround);
    dialog->show();
}

/*
 * Edits the bar of program buttons on a working copy, FCopy, which RefreshFromBar takes from the
 * bar. The preview holds one button per record at the same index, and FSelected names the record
 * whose values the edits show. Selecting another item, adding, applying and closing through
 * TryClose first store changed edits with StoreEditedItem, and stop if it refuses them. The bar
 * itself changes when Apply hands the copy back; closing with unapplied changes asks first, except
 * through the Cancel button.
 */
#include "app/frmAppBarParams.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uTaskDialog.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Also sets the height of the preview's scroll area: 32 + 28 = 60 pixels.
constexpr int LargeIcon = 32;
constexpr quint32 NotOnBar = ~quint32(0); // a record added in the dialog

// Blanks at either end don't count as a change, so they don't cause a store.
bool Differs(const QString &edit, const QString &stored) { return edit.trimmed() != stored.trimmed(); }

// An icon path names an image file or, as a desktop entry's Icon key does, a
// theme icon.
bool IconExists(const QString &icon)
{
    // A name with a slash must be a regular file; a bare name such as "folder" may also be a theme
    // icon.
    return ZMPosix::IsRegularFile(icon) || (!icon.contains(u'/') && ZMHasThemeIcon(icon));
}

QToolButton *OrderButton(QWidget *parent, const char *name, const char *themeIcon, const char *text,
                         const char *hintKey)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(ZMThemeIcon(QLatin1String(themeIcon)));
    // A tool button draws its text when it has no icon, so "<" or "+" stands in for an icon the
    // theme lacks.
    button->setText(QLatin1String(text));
    button->setToolTip(ZMText(hintKey));
    button->setAutoRaise(true);
    return button;
}

// The nearest existing folder of a path, for a picker to start in.
QString StartFolderFor(QString path)
{
    while (!path.isEmpty() && path != QLatin1String("/") && !ZMPosix::IsFolder(path))
        path = path.left(qMax(qsizetype(1), path.lastIndexOf(u'/')));
    return path;
}

} // namespace

// Makes the controls only; the records arrive with ShowFor.
TformAppBarParams::TformAppBarParams(TAppBar &bar, QAction *bigIcons, QWidget *parent)
    : QDialog(parent, Qt::Tool), AppBarMngr(bar)
{
    setObjectName(QStringLiteral("formAppBarParams"));
    setWindowTitle(ZMText("frmAppBarParamsCaption"));
    setMinimumWidth(485);
    BuildControls(bigIcons);
}

// Adds a labelled edit with a "..." button that calls the given picker method. The button is
// appended to FDetailEditors here, but the edit is only returned, and the caller decides whether
// it belongs there too.
QLineEdit *TformAppBarParams::AddPathRow(QFormLayout *form, const char *labelKey, const char *name,
                                         const char *hintKey, const char *browseHintKey,
                                         void (TformAppBarParams::*browse)())
{
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(ZMText(hintKey));
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name) + QStringLiteral("Browse"));
    button->setText(QStringLiteral("..."));
    button->setToolTip(ZMText(browseHintKey));
    connect(button, &QToolButton::clicked, this, browse);
    row->addWidget(edit, 1);
    row->addWidget(button);
    auto *label = new QLabel(ZMText(labelKey), this);
    label->setBuddy(edit);
    form->addRow(label, row);
    FDetailEditors << button;
    return edit;
}

void TformAppBarParams::BuildControls(QAction *bigIcons)
{
    auto *layout = new QVBoxLayout(this);

    FPreview = new QToolBar(this);
    FPreview->setObjectName(QStringLiteral("SpTBXAppToolbar"));
    FPreview->setIconSize(QSize(LargeIcon, LargeIcon));
    FPreview->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // An action group is exclusive by default, so checking one preview button unchecks the last.
    FPreviewGroup = new QActionGroup(this);
    FScroller = new QScrollArea(this);
    FScroller->setWidget(FPreview);
    // The preview keeps its own width and is scrolled when wider than the dialog. It isn't resized
    // for us, which is why BuildPreviewToolbar ends with adjustSize.
    FScroller->setWidgetResizable(false);
    FScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroller->setFixedHeight(LargeIcon + 28);
    layout->addWidget(FScroller);

    auto *order = new QHBoxLayout;
    FMoveLeft = OrderButton(this, "TBXBtnMoveLeft", "go-previous", "<", "frmAppBarMoveLeftHint");
    FRemove = OrderButton(this, "TBXBtnRemoveApp", "list-remove", "-", "frmAppBarRemoveAppHint");
    FMoveRight = OrderButton(this, "TBXBtnMoveRight", "go-next", ">", "frmAppBarMoveRightHint");
    FAdd = OrderButton(this, "TBXBtnAddApp", "list-add", "+", "frmAppBarAddAppHint");
    connect(FMoveLeft, &QToolButton::clicked, this, &TformAppBarParams::MoveLeft);
    connect(FRemove, &QToolButton::clicked, this, &TformAppBarParams::RemoveSelected);
    connect(FMoveRight, &QToolButton::clicked, this, &TformAppBarParams::MoveRight);
    connect(FAdd, &QToolButton::clicked, this, &TformAppBarParams::AddEmpty);
    FBigIcons = new QCheckBox(ZMText("ActDisplayAppBarWithBigIcons"), this);
    FBigIcons->setObjectName(QStringLiteral("chkBigIcons"));
    if (bigIcons) {
        // The box and the action follow each other without a loop: clicked comes from the user
        // only, not from setChecked, and the action is triggered only when its state differs.
        connect(FBigIcons, &QCheckBox::clicked, bigIcons, [bigIcons](bool on) {
            if (bigIcons->isChecked() != on)
                bigIcons->trigger();
        });
        connect(bigIcons, &QAction::toggled, FBigIcons, &QCheckBox::setChecked);
    } else {
        FBigIcons->hide();
    }
    for (QWidget *w : {static_cast<QWidget *>(FMoveLeft), static_cast<QWidget *>(FRemove),
                       static_cast<QWidget *>(FMoveRight), static_cast<QWidget *>(FAdd)})
        order->addWidget(w);
    order->addSpacing(12);
    order->addWidget(FBigIcons);
    order->addStretch();
    layout->addLayout(order);

    auto *form = new QFormLayout;
    auto header = [this, form](const char *key) {
        auto *label = new QLabel(ZMText(key), this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        form->addRow(label);
    };
    header("frmAppBarCommand");
    FPath = AddPathRow(form, "frmAppBarEdPath", "SpTBXBEdPath", "frmAppBarEdPathHint", "ZMDialogOpenSelectFile",
                       &TformAppBarParams::BrowseTarget);
    // Must directly follow AddPathRow, which left this button last in the list. It is taken out
    // because the list is disabled for a separator, while the target must stay editable to turn a
    // separator into a program.
    FPathBrowse = qobject_cast<QToolButton *>(FDetailEditors.takeLast()); // follows the target edit
    FPathList = new QToolButton(this);
    FPathList->setObjectName(QStringLiteral("FormEditPathList"));
    FPathList->setArrowType(Qt::DownArrow);
    FPathList->setPopupMode(QToolButton::InstantPopup);
    auto *pathMenu = new QMenu(FPathList);
    // Filled at each opening, since the records change while the dialog is open.
    connect(pathMenu, &QMenu::aboutToShow, this, &TformAppBarParams::FillTargetMenu);
    FPathList->setMenu(pathMenu);
    // Relies on the target's row still being the last in the form and on its field being the
    // QHBoxLayout that AddPathRow made, so no row may be added before this line.
    static_cast<QHBoxLayout *>(form->itemAt(form->rowCount() - 1, QFormLayout::FieldRole)->layout())->addWidget(FPathList);

    FParams = new QLineEdit(this);
    FParams->setObjectName(QStringLiteral("SpTBXEdParams"));
    FParams->setToolTip(ZMText("frmAppBarEdParamsHint"));
    auto *paramsLabel = new QLabel(ZMText("frmAppBarEdParams"), this);
    paramsLabel->setBuddy(FParams);
    form->addRow(paramsLabel, FParams);
    FStartDir = AddPathRow(form, "frmAppBarEdStartDir", "TntEdStartDir", "frmAppBarEdStartDirHint",
                           "ZMDialogOpenSelectDir", &TformAppBarParams::BrowseStartDir);
    FWindowMode = new QComboBox(this);
    FWindowMode->setObjectName(QStringLiteral("TntCbWindowMode"));
    FWindowMode->setToolTip(ZMText("frmAppBarWindowModeHint"));
    // The position in this list is the record's ShowCmd, from 0 for hidden to 4 for not active.
    // Changing the order would change the meaning of stored records.
    for (const char *key : {"frmAppBarWinModeHidden", "frmAppBarWinModeNormal", "frmAppBarWinModeMinimized",
                            "frmAppBarWinModeMaximized", "frmAppBarWinModeNotActive"})
        FWindowMode->addItem(ZMText(key));
    auto *modeLabel = new QLabel(ZMText("frmAppBarWindowMode"), this);
    modeLabel->setBuddy(FWindowMode);
    form->addRow(modeLabel, FWindowMode);

    header("frmAppBarDisplay");
    FIconPath = AddPathRow(form, "frmAppBarEdIconPath", "TntEdIconPath", "frmAppBarEdIconPathHint",
                           "ZMDialogOpenSelectFile", &TformAppBarParams::BrowseIcon);
    // textEdited comes with typing but not with setText, so ShowItemInEdits can fill the box
    // without starting this. A new path begins with image 0.
    connect(FIconPath, &QLineEdit::textEdited, this, [this] {
        FillIconIndexList(0);
        IconIndexChosen();
    });
    FIconIndex = new QComboBox(this);
    FIconIndex->setObjectName(QStringLiteral("TntCbImgIndex"));
    FIconIndex->setToolTip(ZMText("frmAppBarIconHint"));
    FIconIndex->setIconSize(QSize(16, 16));
    // activated reports the user's choice only; FillIconIndexList may set the index without
    // changing the preview.
    connect(FIconIndex, &QComboBox::activated, this, &TformAppBarParams::IconIndexChosen);
    auto *iconLabel = new QLabel(ZMText("frmAppBarIcon"), this);
    iconLabel->setBuddy(FIconIndex);
    form->addRow(iconLabel, FIconIndex);
    FPersonalHint = new QPlainTextEdit(this);
    FPersonalHint->setObjectName(QStringLiteral("TntMemoPersonalHint"));
    FPersonalHint->setToolTip(ZMText("frmAppBarInfotipHint"));
    // Tab moves to the next control instead of going into the text.
    FPersonalHint->setTabChangesFocus(true);
    // Room for three lines: with a line spacing of 16 pixels the height is 60.
    FPersonalHint->setFixedHeight(3 * fontMetrics().lineSpacing() + 12);
    auto *tipLabel = new QLabel(ZMText("frmAppBarInfotip"), this);
    tipLabel->setBuddy(FPersonalHint);
    form->addRow(tipLabel, FPersonalHint);
    FRunAs = new QCheckBox(ZMText("frmAppBarChkRunAs"), this);
    FRunAs->setObjectName(QStringLiteral("SpTBXChkRunAs"));
    FRunAs->setToolTip(ZMText("frmAppBarChkRunAsHint"));
    form->addRow(FRunAs);
    layout->addLayout(form);
    // The three path boxes complete what is typed from the file system.
    SetEditAutoComplete(FPath, false, QStringLiteral("/"));
    SetEditAutoComplete(FStartDir, true, QStringLiteral("/"));
    SetEditAutoComplete(FIconPath, false, QStringLiteral("/"));
    // These are disabled for a separator. FPath is left out because UpdateEnabling treats it
    // separately.
    FDetailEditors << FParams << FStartDir << FWindowMode << FIconPath << FIconIndex << FPersonalHint << FRunAs;

    auto *buttons = new QDialogButtonBox(this);
    auto addButton = [this, buttons](const char *name, const char *key, const char *hintKey) {
        // The action role keeps the button box from accepting or rejecting by itself; the
        // connections below decide what each button does.
        auto *button = buttons->addButton(ZMText(key), QDialogButtonBox::ActionRole);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(ZMText(hintKey));
        // Otherwise Return could press whichever of these buttons had the focus last, rather than
        // OK.
        button->setAutoDefault(false);
        return button;
    };
    FApply = addButton("TBXBtnApply", "frmAppBarApply", "frmAppBarApplyHint");
    FOk = addButton("TBXBtnOk", "frmAppBarOK", "frmAppBarOKHint");
    FCancel = addButton("TBXBtnCancel", "frmAppBarCancel", "frmAppBarCancelHint");
    FOk->setDefault(true);
    connect(FApply, &QPushButton::clicked, this, &TformAppBarParams::Apply);
    connect(FOk, &QPushButton::clicked, this, &TformAppBarParams::accept);
    // Drops the changes without a question, unlike reject, which goes through TryClose.
    connect(FCancel, &QPushButton::clicked, this, [this] { CloseNow(QDialog::Rejected); });
    layout->addWidget(buttons);
}

// ------------------------------------------------------------ showing

void TformAppBarParams::ShowFor(int index)
{
    // Set before RefreshFromBar, which selects this item.
    PreSelectedItem = index;
    RefreshFromBar();
    open();
    FOk->setFocus();
}

void TformAppBarParams::RefreshFromBar()
{
    FCopy.clear();
    for (int i = 0; i < AppBarMngr.Count(); ++i)
        FCopy << AppBarMngr.Record(i);
    FBigIcons->setChecked(AppBarMngr.BigIcons());
    // With nothing selected EditsDiffer is false, so the selection below discards what the edits
    // held instead of storing it into the fresh copy.
    FSelected = -1;
    BuildPreviewToolbar();
    // An index outside the bar is moved to the nearest end: with three records, 7 selects item 2
    // and -1 selects item 0.
    if (!SelectButton(qBound(0, PreSelectedItem, int(FCopy.size()) - 1))) {
        ClearEdits(); // an empty bar
        UpdateEnabling();
    }
}

void TformAppBarParams::ClearPreview()
{
    // Later: the button whose click rebuilds the preview is still at work.
    for (QAction *button : FPreview->actions()) {
        // actions() returns a list of its own, so taking buttons off the bar does not disturb the
        // loop.
        FPreview->removeAction(button);
        FPreviewGroup->removeAction(button);
        button->deleteLater();
    }
}

// Makes the buttons anew from FCopy. Call it after each change in the number or order of records:
// other methods find a button by its record's index, and the click handlers keep that index.
void TformAppBarParams::BuildPreviewToolbar()
{
    ClearPreview();
    for (int i = 0; i < FCopy.size(); ++i) {
        const TRecAppBar &rec = FCopy[i];
        QAction *button = rec.IsSeparator()
                              ? FPreview->addAction(QStringLiteral("|"))
                              : FPreview->addAction(rec.Icon, rec.Path.section(u'/', -1));
        button->setObjectName(QStringLiteral("preview%1").arg(i));
        button->setToolTip(rec.IsSeparator() ? u'[' + ZMText("frmAppBarSeparator") + u']'
                                             : TAppBar::CreateHint(rec));
        button->setCheckable(true);
        button->setChecked(i == FSelected);
        FPreviewGroup->addAction(button);
        connect(button, &QAction::triggered, this, [this, i] {
            // The click has already checked the new button. If the edits were refused, the
            // selection has not moved, so the check goes back to the item still being edited.
            if (!SelectButton(i) && FSelected >= 0)
                FPreview->actions().at(FSelected)->setChecked(true);
        });
    }
    FPreview->adjustSize();
}

const TRecAppBar *TformAppBarParams::SelectedRecord() const
{
    // Null without a selection. The pointer leads into FCopy, so don't keep it across an
    // insertion, a removal or a new filling of the list.
    return FSelected >= 0 && FSelected < FCopy.size() ? &FCopy[FSelected] : nullptr;
}

// Returns false, with the selection unchanged, for an index out of range or when the edits of the
// item being left are refused.
bool TformAppBarParams::SelectButton(int index)
{
    if (index < 0 || index >= FCopy.size())
        return false;
    if (index != FSelected && EditsDiffer() && !StoreEditedItem(FSelected))
        return false;
    FSelected = PreSelectedItem = index;
    // Fetched only now, because storing the edits above rebuilds the preview and replaces its
    // buttons. The index still fits, as a stored item keeps its place.
    QAction *button = FPreview->actions().at(index);
    button->setChecked(true);
    // Scrolls the button into view with 20 pixels to spare at the sides.
    if (QWidget *widget = FPreview->widgetForAction(button))
        FScroller->ensureWidgetVisible(widget, 20, 0);
    if (!FSuspendUpdate)
        ShowItemInEdits();
    UpdateEnabling();
    return true;
}

void TformAppBarParams::ShowItemInEdits()
{
    // Needs a selected record; callers check or set the selection first.
    const TRecAppBar &rec = *SelectedRecord();
    FPath->setText(rec.Path);
    FParams->setText(rec.Parameters);
    FStartDir->setText(rec.StartDir);
    FWindowMode->setCurrentIndex(rec.ShowCmd);
    FRunAs->setChecked(rec.RunAs);
    // Set before the list is filled, since FillIconIndexList reads the file name from this box.
    FIconPath->setText(rec.IconFilePath.trimmed());
    FillIconIndexList(rec.SysIconID);
    FPersonalHint->setPlainText(rec.PersonalHint);
}

void TformAppBarParams::ClearEdits()
{
    for (QLineEdit *edit : {FPath, FParams, FStartDir, FIconPath})
        edit->clear();
    FWindowMode->setCurrentIndex(-1);
    FIconIndex->clear();
    FPersonalHint->clear();
    FRunAs->setChecked(false);
}

void TformAppBarParams::UpdateEnabling()
{
    const TRecAppBar *rec = SelectedRecord();
    // Open for a separator as well: a path typed here makes it a program, and clearing the path
    // makes a program a separator.
    FPath->setEnabled(rec);
    FPathBrowse->setEnabled(rec);
    for (QWidget *editor : std::as_const(FDetailEditors))
        editor->setEnabled(rec && !rec->IsSeparator());
    // The first item can't go further left nor the last further right.
    FMoveLeft->setEnabled(rec && FSelected > 0);
    FMoveRight->setEnabled(rec && FSelected < FCopy.size() - 1);
    FRemove->setEnabled(rec);
}

// Lists the images of the file named in FIconPath and selects selectId. The list stays empty when
// there is no path or no image; callers use its count to tell.
void TformAppBarParams::FillIconIndexList(int selectId)
{
    FIconIndex->clear();
    const QString file = ExpandEnvVars(FIconPath->text());
    const QList<QIcon> images = file.isEmpty() ? QList<QIcon>() : IconFileImages(file);
    for (int i = 0; i < images.size(); ++i)
        FIconIndex->addItem(images[i], QString::number(i));
    if (images.isEmpty())
        return;
    if (selectId < 0)
        FIconIndex->addItem(QString::number(selectId)); // a whole-file icon keeps its number
    // With three images, 1 selects entry 1 and 5 selects nothing. -1 gets an entry of its own
    // after the images, at index 3, whose text is read back as the number.
    FIconIndex->setCurrentIndex(selectId < 0 ? FIconIndex->count() - 1 : selectId < images.size() ? selectId : -1);
}

void TformAppBarParams::IconIndexChosen()
{
    if (!SelectedRecord() || SelectedRecord()->IsSeparator())
        return;
    // The preview shows the choice at once; the record takes it when stored.
    TRecAppBar &rec = FCopy[FSelected];
    // The number is read from the entry's text, not its position, because a negative number stands
    // at the end of the list.
    const int id = FIconIndex->currentIndex() >= 0 ? FIconIndex->currentText().toInt() : -1;
    // Only the picture is changed. The record's icon path and number stay as stored, so
    // EditsDiffer still sees the choice as a change.
    rec.Icon = AppBarTargetIcon(rec.Path, ExpandEnvVars(FIconPath->text()), id);
    FPreview->actions().at(FSelected)->setIcon(rec.Icon);
}

// ------------------------------------------------------------ editing

bool TformAppBarParams::EditsDiffer() const
{
    const TRecAppBar *rec = SelectedRecord();
    if (!rec || FSuspendUpdate)
        return false;
    // The image number counts only when the list has entries; without images there is none to
    // compare with.
    return Differs(FPath->text(), rec->Path) || Differs(FParams->text(), rec->Parameters)
           || Differs(FStartDir->text(), rec->StartDir) || FWindowMode->currentIndex() != rec->ShowCmd
           || Differs(FIconPath->text(), rec->IconFilePath)
           || (FIconIndex->count() > 0 && FIconIndex->currentText().toInt() != rec->SysIconID)
           || FPersonalHint->toPlainText() != rec->PersonalHint || FRunAs->isChecked() != rec->RunAs;
}

// Puts the focus on the field to correct before the message opens.
void TformAppBarParams::Refuse(const char *textKey, QWidget *field)
{
    field->setFocus();
    OpenTaskMessage(this, ZMText(textKey), tiError);
}

// Checks the edits and writes them to the record at index, or appends one if index is the size of
// the copy. A refusal returns before FCopy is touched. The index must not be negative; callers ask
// EditsDiffer first, which is false without a selection.
bool TformAppBarParams::StoreEditedItem(int index)
{
    const QString target = ExpandEnvVars(FPath->text());
    const bool exists = !target.isEmpty() && ZMPosix::Exists(target);
    // A target that isn't in the file system may still name an item PathToPIDL knows; only if that
    // fails too is it refused.
    const ItemIdList pidl = target.isEmpty() || exists ? ItemIdList() : PathToPIDL(target);
    if (!target.isEmpty() && !exists && pidl.IsNone()) {
        Refuse("frmAppBarNoPathItem", FPath);
        return false;
    }
    const QString icon = ExpandEnvVars(FIconPath->text());
    const TRecAppBar *old = index < FCopy.size() ? &FCopy[index] : nullptr;
    // An unchanged icon name is accepted even if it isn't found now, so the other fields can still
    // be edited.
    const bool iconKept = old && icon == ExpandEnvVars(old->IconFilePath); // a theme may lack what it named
    if (!icon.isEmpty() && !iconKept && !IconExists(icon)) {
        Refuse("frmAppBarNoPathIcon", FIconPath);
        return false;
    }
    // A blank target makes a separator.
    TRecAppBar rec = exists || target.isEmpty() ? TAppBar::RecordForPath(target) : TAppBar::RecordFor(pidl);
    // The record is built afresh from the target, so its place has to be carried over from the old
    // one.
    rec.PositionInBar = old ? old->PositionInBar : NotOnBar;
    // A separator takes none of the other edits.
    if (!rec.IsSeparator()) {
        // Kept only for the same target; a new one gets the values its fresh record came with.
        if (old && old->Path == rec.Path) {
            rec.Clickable = old->Clickable; // what the dialog does not show stays
            rec.FileOp = old->FileOp;
        }
        rec.IconFilePath = icon;
        rec.SysIconID = FIconIndex->currentIndex() >= 0 ? FIconIndex->currentText().toInt() : -1;
        rec.Parameters = FParams->text().trimmed();
        rec.StartDir = FStartDir->text().trimmed();
        rec.PersonalHint = FPersonalHint->toPlainText().trimmed();
        rec.ShowCmd = FWindowMode->currentIndex();
        rec.RunAs = FRunAs->isChecked();
        rec.Icon = AppBarTargetIcon(rec.Path, rec.IconFilePath, rec.SysIconID);
    }
    if (old)
        FCopy[index] = rec;
    else
        FCopy << rec;
    BuildPreviewToolbar();
    return true;
}

bool TformAppBarParams::CopyDiffers() const
{
    // Comparing the sizes first keeps the index below within the bar.
    if (FCopy.size() != AppBarMngr.Count())
        return true;
    for (int i = 0; i < FCopy.size(); ++i)
        if (!SameAppBarSettings(FCopy[i], AppBarMngr.Record(i)))
            return true;
    return false;
}

// Returns false when the edits are refused; nothing has reached the bar then, and TryClose keeps
// the dialog open.
bool TformAppBarParams::Apply()
{
    if (EditsDiffer() && !StoreEditedItem(FSelected))
        return false;
    AppBarMngr.ReplaceRecords(FCopy);
    const int keep = PreSelectedItem;
    // Reads the records back from the bar, so that CopyDiffers compares with what it now holds.
    RefreshFromBar();
    SelectButton(qBound(0, keep, int(FCopy.size()) - 1));
    emit Applied();
    return true;
}

void TformAppBarParams::MoveSelected(int step)
{
    // Moving item 2 by -1 swaps it with item 1 and selects 1; a step past either end does nothing.
    const int to = FSelected + step;
    if (FSelected < 0 || to < 0 || to >= FCopy.size())
        return;
    FCopy.swapItemsAt(FSelected, to); // the shown edits follow their record
    // Set directly, not through SelectButton, which would store the edits. Unsaved edits thus stay
    // in the boxes and are still compared with their own record.
    FSelected = PreSelectedItem = to;
    BuildPreviewToolbar();
    UpdateEnabling();
}

void TformAppBarParams::RemoveSelected()
{
    if (!SelectedRecord())
        return;
    const int at = FSelected;
    FCopy.removeAt(at);
    FSelected = -1; // its edits go with it
    BuildPreviewToolbar();
    // The next record has moved into the gap and is selected, or the one before if the last was
    // removed: of three records, removing item 2 selects 1. Removing the only one gives -1, and
    // the edits are cleared.
    if (!SelectButton(qMin(at, int(FCopy.size()) - 1))) {
        ClearEdits();
        UpdateEnabling();
    }
}

void TformAppBarParams::AddEmpty()
{
    if (EditsDiffer() && !StoreEditedItem(FSelected))
        return;
    // The new item takes the selected one's place and pushes it right: with item 2 selected, the
    // new one is 2 and the old becomes 3.
    const int at = FSelected < 0 || FSelected >= FCopy.size() ? qMax(0, int(FCopy.size()) - 1) : FSelected;
    TRecAppBar empty = TAppBar::RecordFor(ItemIdList());
    empty.PositionInBar = NotOnBar;
    FCopy.insert(at, empty);
    // Set before the rebuild, which checks the button at this index.
    FSelected = PreSelectedItem = at;
    BuildPreviewToolbar();
    ClearEdits();
    UpdateEnabling();
    FPath->setFocus();
}

void TformAppBarParams::FillTargetMenu()
{
    QMenu *menu = FPathList->menu();
    menu->clear();
    for (int i = 0; i < FCopy.size(); ++i) {
        const TRecAppBar &rec = FCopy[i];
        const QString text = rec.IsSeparator() ? u'[' + ZMText("frmAppBarSeparator") + u']'
                                               : TAppBar::CreateHint(rec).section(u'\n', 0, 0);
        // The entry selects that item in the dialog, just as a click in the preview does.
        connect(menu->addAction(rec.Icon, text), &QAction::triggered, this, [this, i] { SelectButton(i); });
    }
}

// ------------------------------------------------------------ pickers

void TformAppBarParams::TargetFileChosen(const QString &file)
{
    // The picker answers later, so the selection is looked up anew.
    if (!SelectedRecord())
        return;
    TRecAppBar rec = TAppBar::RecordForPath(file);
    // The user's hint and the place on the bar survive a new target; the other values come from
    // the chosen file.
    rec.PersonalHint = SelectedRecord()->PersonalHint;
    rec.PositionInBar = SelectedRecord()->PositionInBar;
    FCopy[FSelected] = rec;
    BuildPreviewToolbar();
    // Replaces what stood in the edits, including changes not yet stored.
    ShowItemInEdits();
    UpdateEnabling();
}

void TformAppBarParams::IconFileChosen(const QString &file)
{
    // Kept so that a file without images can be undone below, path and number together.
    const QString previous = FIconPath->text();
    const int previousId = FIconIndex->currentIndex() >= 0 ? FIconIndex->currentText().toInt() : -1;
    FIconPath->setText(file);
    FillIconIndexList(0);
    // An empty list means no image was found in the file.
    if (FIconIndex->count() == 0) {
        TTaskDialog dialog;
        dialog.WindowCaption = ZMText("ZMTitle");
        dialog.MainInstruction = ZMText("frmAppBarErrorIconTitle");
        dialog.BodyText = ZMText("frmAppBarErrorIcon");
        TTaskDialogOptions options;
        options.Buttons = CommonButton(cbOK);
        options.MainIcon = tiError;
        options.Parent = this;
        OpenTaskDialog(dialog, options);
        FIconPath->setText(previous);
        FillIconIndexList(previousId);
    }
    // Runs after a failure too, so the preview matches the restored values.
    IconIndexChosen();
}

void TformAppBarParams::BrowseTarget()
{
    auto *picker = new QFileDialog(this, ZMText("ZMDialogOpenSelectFile"),
                                   StartFolderFor(ExpandEnvVars(FPath->text())),
                                   ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)"));
    picker->setObjectName(QStringLiteral("pickTarget"));
    picker->setFileMode(QFileDialog::ExistingFile);
    // The picker frees itself once closed; open() returns at once and the choice arrives by
    // signal.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QFileDialog::fileSelected, this, &TformAppBarParams::TargetFileChosen);
    picker->open();
}

void TformAppBarParams::BrowseStartDir()
{
    auto *picker = new QFileDialog(this, ZMText("ZMDialogOpenSelectDir"), StartFolderFor(FStartDir->text().trimmed()));
    picker->setObjectName(QStringLiteral("pickStartDir"));
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Fills the box only; the record takes the folder when the edits are stored.
    connect(picker, &QFileDialog::fileSelected, FStartDir, &QLineEdit::setText);
    picker->open();
}

void TformAppBarParams::BrowseIcon()
{
    const QString filters = ZMText("ZMDialogFiltersIcon") + QStringLiteral(" (*.ico *.png *.svg *.xpm);;")
                            + ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)");
    // The search starts at the stored target, not at the current icon path.
    const TRecAppBar *rec = SelectedRecord();
    auto *picker = new QFileDialog(this, ZMText("ZMDialogOpenSelectFile"), StartFolderFor(rec ? rec->Path : QString()),
                                   filters);
    picker->setObjectName(QStringLiteral("pickIcon"));
    picker->setFileMode(QFileDialog::ExistingFile);
    if (ZMSettings::ShowHiddenSystem)
        picker->setFilter(picker->filter() | QDir::Hidden);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QFileDialog::fileSelected, this, &TformAppBarParams::IconFileChosen);
    picker->open();
}

// ------------------------------------------------------------ closing

void TformAppBarParams::accept() { TryClose(); }
// Escape and the window's close button end here, so they also store the edits and ask about
// changes.
void TformAppBarParams::reject() { TryClose(); }

void TformAppBarParams::TryClose()
{
    // One question at a time: a further attempt to close is ignored until the open one is
    // answered.
    if (FQuestion)
        return;
    // Refused edits keep the dialog open with the field to correct in focus.
    if (EditsDiffer() && !StoreEditedItem(FSelected))
        return;
    if (!CopyDiffers()) {
        CloseNow(QDialog::Accepted);
        return;
    }
    TTaskDialog dialog;
    dialog.WindowCaption = ZMText("ZMTitle");
    dialog.BodyText = ZMText("ZMConfirmApplyChanges");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo) | CommonButton(cbCancel);
    options.MainIcon = tiQuestion;
    options.Parent = this;
    FQuestion = OpenTaskDialog(dialog, options, [this](int answer) {
        FQuestion = nullptr; // answered: freed later, asked anew on the next close
        // Yes closes only if Apply succeeded, and No drops the copy. Cancel matches neither
        // branch, so the dialog stays open with the copy as it is.
        if (answer == mrYes && Apply())
            CloseNow(QDialog::Accepted);
        else if (answer == mrNo)
            CloseNow(QDialog::Rejected);
    });
}

// Ends the dialog without asking. It calls done directly, because accept and reject lead back to
// TryClose.
void TformAppBarParams::CloseNow(int result)
{
    // Emptied before closing; the next ShowFor takes the records from the bar again.
    FCopy.clear();
    FSelected = -1;
    ClearPreview();
    QDialog::done(result);
}

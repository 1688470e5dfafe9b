/*
 * Shows a popup list of folders where the row selection is the master state and the check marks
 * are a copy of it. Whatever changes the selection (a click, the keys, the all and none buttons or
 * a mask) ends in ChecksFollowSelection, which rewrites the marks and announces the new count. A
 * toggled check box goes the other way: it first changes the selection of its row, and the marks
 * follow from there. FSyncingChecks keeps the two directions from calling each other in a loop.
 * CheckedItemsList reads the marks back as folder names.
 */
#include "hashdup/frmDupFoldersCheck.h"

#include "Utils/uSettingsLists.h"
#include "lang/uLang.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyleOptionViewItem>

namespace {

// The folder rows: several are selected with Ctrl and Shift, and a row is
// checked exactly while it is selected. A press on a row's check box leaves
// the selection of the other rows alone: the box toggles its row only.
class TFolderRows : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    // Returning NoUpdate for a mouse event on the check box stops the view from replacing the
    // selection; the toggle itself then reaches the selection through itemChanged. With rows A and
    // B selected, clearing the box of B leaves A selected, where a plain click on the row would
    // select B alone.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        // The event may be null, and the cast to QMouseEvent below is valid only for these four
        // types, so the type test has to come first.
        const bool mouse = event
                           && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                               || event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove);
        if (mouse && index.isValid()
            && CheckBoxRect(index).contains(static_cast<const QMouseEvent *>(event)->position().toPoint()))
            return QItemSelectionModel::NoUpdate;
        return QListWidget::selectionCommand(index, event);
    }

private:
    QRect CheckBoxRect(const QModelIndex &index) const
    {
        // initViewItemOption fills in only what holds for the whole view, so the row's rectangle,
        // text and check indicator are added by hand before the style is asked where it draws the
        // box. The result is in viewport coordinates, the same as the mouse position it is
        // compared with.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = index.data().toString();
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    }
};

} // namespace

TFormFoldersCheck::TFormFoldersCheck(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setWindowTitle(ZMText("ZMDupFoldersCheckTitle"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(ZMText("ZMDupFoldersCheckLabel"), this), 1);
    auto *close = new QPushButton(ZMText("ZMDupClose"), this);
    top->addWidget(close);
    layout->addLayout(top);
    auto *tools = new QHBoxLayout;
    auto *all = new QPushButton(ZMText("ZMDupSelectAll"), this);
    auto *none = new QPushButton(ZMText("ZMDupDeselectAll"), this);
    all->setObjectName(QStringLiteral("btnSelectAll"));
    none->setObjectName(QStringLiteral("btnDeselectAll"));
    tools->addWidget(all);
    tools->addWidget(none);
    tools->addWidget(new QLabel(ZMText("ZMDupSelectByMaskLbl"), this));
    btnedMask = new QLineEdit(this);
    btnedMask->setObjectName(QStringLiteral("btnedMask"));
    btnedMask->setToolTip(ZMText("ZMCommMaskHint"));
    tools->addWidget(btnedMask, 1);
    lblCheckCnt = new QLabel(this);
    tools->addWidget(lblCheckCnt);
    layout->addLayout(tools);
    VTV = new TFolderRows(this);
    VTV->setObjectName(QStringLiteral("VTV"));
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(VTV, 1);
    resize(520, 320);

    // Closing only hides the popup, so the rows and their marks are still there when it is shown
    // again.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(all, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(btnedMask, &QLineEdit::returnPressed, this, [this] { SelectByMask(btnedMask->text()); });
    // The edit's own button does what Enter does.
    QAction *apply = btnedMask->addAction(QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_ArrowRight)),
                                          QLineEdit::TrailingPosition);
    apply->setObjectName(QStringLiteral("actApplyMask"));
    apply->setToolTip(ZMText("ZMDupSelectByMaskLbl"));
    connect(apply, &QAction::triggered, this, [this] { SelectByMask(btnedMask->text()); });
    // A box toggled by the user selects or deselects its row; the checks
    // then follow the selection.
    connect(VTV, &QListWidget::itemChanged, this, [this](QListWidgetItem *row) {
        // Marks written by ChecksFollowSelection also arrive here and must be ignored: while it
        // walks the rows, the selection is already final. For a user's toggle, setSelected emits
        // itemSelectionChanged, which runs ChecksFollowSelection and updates the count.
        if (!FSyncingChecks)
            row->setSelected(row->checkState() == Qt::Checked);
    });
    connect(VTV, &QListWidget::itemSelectionChanged, this, &TFormFoldersCheck::ChecksFollowSelection);
    UpdateCheckedCount();
}

// Shown, the drop-down takes the keys in its folder list: the arrows move
// through the folders at once.
void TFormFoldersCheck::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    VTV->setFocus(Qt::PopupFocusReason);
}

void TFormFoldersCheck::SetItemsList(const QStringList &folders)
{
    // With the signals of the list blocked, filling it runs neither of the two handlers. The
    // signal of this widget is not blocked, so the call at the end still reports a count of 0.
    const QSignalBlocker block(VTV);
    VTV->clear();
    // Row i of the list has to stay entry i of FItemList, because CheckedItemsList and
    // SelectByMask look folders up by row number. Sorting or removing rows in the list alone would
    // return the wrong folders.
    FItemList = folders;
    for (const QString &folder : folders) {
        auto *row = new QListWidgetItem(folder, VTV);
        row->setToolTip(folder);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    UpdateCheckedCount();
}

QStringList TFormFoldersCheck::CheckedItemsList() const
{
    QStringList checked;
    for (int i = 0; i < VTV->count(); ++i)
        if (VTV->item(i)->checkState() == Qt::Checked)
            checked << FItemList.at(i);
    return checked;
}

void TFormFoldersCheck::ChecksFollowSelection()
{
    // The rollback restores the previous value on leaving the method, so user toggles are heard
    // again afterwards.
    const QScopedValueRollback syncing(FSyncingChecks, true);
    for (int i = 0; i < VTV->count(); ++i) {
        QListWidgetItem *row = VTV->item(i);
        const Qt::CheckState state = row->isSelected() ? Qt::Checked : Qt::Unchecked;
        if (row->checkState() != state)
            row->setCheckState(state);
    }
    UpdateCheckedCount();
}

void TFormFoldersCheck::SetAllChecked(bool checked)
{
    if (checked)
        VTV->selectAll();
    else
        VTV->clearSelection();
    // A changed selection has already run this through itemSelectionChanged, so
    // CheckedCountChanged can come twice with the same number.
    ChecksFollowSelection(); // also when nothing changed: the count is shown anew
}

void TFormFoldersCheck::SelectByMask(const QString &mask)
{
    // One mask against the whole folder path: "*" crosses the separators.
    QItemSelection matched;
    for (int i = 0; i < VTV->count(); ++i)
        if (!mask.isEmpty() && MatchesMask(FItemList.at(i), mask)) {
            // The matches are collected first and applied in one step, so the selection changes
            // once and not row by row.
            const QModelIndex index = VTV->model()->index(i, 0);
            matched.select(index, index);
        }
    // ClearAndSelect drops the earlier selection, so masks do not add up. An empty mask matches no
    // row and therefore unchecks everything.
    VTV->selectionModel()->select(matched, QItemSelectionModel::ClearAndSelect);
    ChecksFollowSelection();
}

void TFormFoldersCheck::UpdateCheckedCount()
{
    // The signal goes out on every call, even when the number is the same as before, so a receiver
    // must not take it as proof of a change.
    const int count = int(CheckedItemsList().size());
    lblCheckCnt->setText(ZMText("ZMDupAutoSelCount").arg(QLocale().toString(count)));
    emit CheckedCountChanged(count);
}

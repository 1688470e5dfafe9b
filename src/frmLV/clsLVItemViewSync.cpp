/*
 * Drives one item view by row number: focus, scrolling, hit tests, repaints and the freezing of
 * updates. While the view does not show the model, row look-ups answer -1 or an empty rectangle,
 * and requests to focus or reveal a row do nothing.
 */
#include "frmLV/clsLVItemViewSync.h"

#include "frmLV/clsLVItemModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

void TLVItemViewSync::Attach(bool attached)
{
    // A repeated attach must end here: setModel ignores a model already set, and the delete below
    // would then free the selection model in use.
    if (attached == IsAttached())
        return;
    QItemSelectionModel *old = FView->selectionModel();
    FView->setModel(attached ? FModel : nullptr);
    delete old; // the view never frees a selection model it made itself
}

bool TLVItemViewSync::IsAttached() const { return FView->model() == FModel; }

bool TLVItemViewSync::InRange(int index) const
{
    return IsAttached() && index >= 0 && index < FModel->rowCount();
}

int TLVItemViewSync::FocusedItemIndex() const
{
    if (!IsAttached())
        return -1;
    const QModelIndex cur = FView->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void TLVItemViewSync::SetFocusedItemIndex(int index)
{
    // NoUpdate moves the current row without selecting anything, as selection marks are kept by
    // the pane's items.
    if (InRange(index))
        FView->selectionModel()->setCurrentIndex(FModel->index(index, 0), QItemSelectionModel::NoUpdate);
}

QPoint TLVItemViewSync::OffsetXY() const
{
    return {FView->horizontalScrollBar()->value(), FView->verticalScrollBar()->value()};
}

void TLVItemViewSync::SetOffsetXY(const QPoint &offset)
{
    // Scroll bars clamp to their present range, so an offset restored before the rows are laid out
    // may end up smaller.
    FView->verticalScrollBar()->setValue(offset.y());
    FView->horizontalScrollBar()->setValue(offset.x());
}

void TLVItemViewSync::SetVertOffset(int y) { FView->verticalScrollBar()->setValue(y); }

void TLVItemViewSync::RepaintItem(int index)
{
    // Only the item's own rectangle: updates close together are painted as one.
    const QRect r = GetDisplayRect(index);
    if (!r.isEmpty())
        FView->viewport()->update(r);
}

void TLVItemViewSync::RepaintAll() { FView->viewport()->update(); }

QRect TLVItemViewSync::GetDisplayRect(int index) const
{
    return InRange(index) ? FView->visualRect(FModel->index(index, 0)) : QRect();
}

int TLVItemViewSync::GetItemAt(int x, int y) const
{
    if (!IsAttached())
        return -1;
    const QModelIndex idx = FView->indexAt(QPoint(x, y));
    return idx.isValid() ? idx.row() : -1;
}

void TLVItemViewSync::MakeVisible(int index, bool)
{
    if (InRange(index))
        FView->scrollTo(FModel->index(index, 0), QAbstractItemView::EnsureVisible);
}

void TLVItemViewSync::BeginUpdate()
{
    // Calls nest: only the outermost pair switches painting off and on.
    if (FUpdateCount++ == 0)
        FView->setUpdatesEnabled(false);
}

void TLVItemViewSync::EndUpdate()
{
    // A surplus call is ignored and cannot push the count below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FView->setUpdatesEnabled(true);
}

// Points are relative to the viewport, as in GetItemAt and GetDisplayRect, not to the view's outer
// frame.
QPoint TLVItemViewSync::ClientToScreen(const QPoint &p) const { return FView->viewport()->mapToGlobal(p); }
QPoint TLVItemViewSync::ScreenToClient(const QPoint &p) const { return FView->viewport()->mapFromGlobal(p); }

void TLVItemViewSync::DrawFocusFrame(QPainter *p, int index, const QRect &r) const
{
    // Only the current row gets the frame, and only while the view has the keyboard focus.
    if (index != FocusedItemIndex() || !FView->hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(FView);
    option.rect = r;
    FView->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, p, FView);
}

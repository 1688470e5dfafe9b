#include "frmLV/frmLVListViewSync.h"

#include "frmLV/clsLVItemModel.h"
#include "platform/uPathBytes.h"

#include <QPainter>
#include <QScrollBar>

// ---------------------------------------------------------------- view

TZMListView::TZMListView(TfrmLVListViewSync *owner, TLVViewHost *frame, QWidget *parent)
    : TLVHostedView<QListView>(frame, parent), FOwner(owner)
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Each entry's width is its name's: measuring a big folder's names at
    // once held the window for seconds. The entries are placed in parts
    // between events instead, the first part at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(1000);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

bool TZMListView::OwnKey(QKeyEvent *e)
{
    if (!(e->modifiers() & Qt::ControlModifier))
        return false;
    constexpr int step = 32;
    switch (e->key()) {
    case Qt::Key_Left: FOwner->ScrollBy(-step, 0); return true;
    case Qt::Key_Right: FOwner->ScrollBy(step, 0); return true;
    case Qt::Key_Up: FOwner->ScrollBy(0, -step); return true;
    case Qt::Key_Down: FOwner->ScrollBy(0, step); return true;
    default: return false;
    }
}

void TZMListView::paintEvent(QPaintEvent *e)
{
    // The entries from the top left to the bottom right corner are about to be shown.
    const QRect area = viewport()->rect();
    const QModelIndex first = indexAt(area.topLeft() + QPoint(1, 1));
    QModelIndex last = indexAt(area.bottomRight() - QPoint(1, 1));
    if (first.isValid()) {
        const int count = model()->rowCount();
        const int perColumn = qMax(1, area.height() / qMax(1, FOwner->RowHeight()));
        const int visibleColumns = area.width() / qMax(1, visualRect(first).width()) + 2;
        FOwner->DataHint(first.row(), last.isValid() ? last.row()
                                                     : qMin(count - 1, first.row() + perColumn * visibleColumns));
    }
    QListView::paintEvent(e);
}

void TZMListView::timerEvent(QTimerEvent *e)
{
    QListView::timerEvent(e); // a part of the layout, among others
    FOwner->ShowAwaitedEntry();
}

// ---------------------------------------------------------------- delegate

TLVListDelegate::TLVListDelegate(const TfrmLVListViewSync *owner, QObject *parent)
    : QStyledItemDelegate(parent), FOwner(owner)
{
}

QSize TLVListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {FOwner->EntryWidth(index.row(), option.font), FOwner->RowHeight()};
}

void TLVListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TLVViewHost *frame = FOwner->Frame();
    const int row = index.row();
    const auto look = frame->ItemLook(row, false, option.font);
    const QRect cell = option.rect;
    // The entry's bounds start after the indentation, where the check box sits.
    const QRect bounds = cell.adjusted(FOwner->IndentWidth(), 0, 0, 0);
    p->save();
    if (look.Background.isValid())
        p->fillRect(bounds, look.Background);
    bool ghosted = false;
    const int image = frame->QueryImageIndex(row, 0, false, &ghosted);
    const int overlay = frame->QueryImageIndex(row, 0, true, nullptr);
    const int iconSize = frame->ScaledPx(16);
    const QRect iconRect(bounds.left() + frame->ScaledPx(2), cell.top() + (cell.height() - iconSize) / 2, iconSize,
                         iconSize);
    frame->DrawImage(p, iconRect, image, overlay, ghosted);
    const QRect textRect = bounds.adjusted(iconRect.right() + 1 - bounds.left() + frame->ScaledPx(4), 0, 0, 0);
    const QString text = ZMPathForDisplay(frame->QueryText(row, 0));
    p->setFont(look.Font);
    p->setPen(look.Text);
    p->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                QFontMetrics(look.Font).elidedText(text, Qt::ElideRight, textRect.width()));
    FOwner->DrawFocusFrame(p, row, bounds);
    p->restore();
    frame->DrawCheckBox(p, cell, row);
    frame->DrawAfterCell(row, p, cell, 0);
}

// ---------------------------------------------------------------- adapter

TfrmLVListViewSync::TfrmLVListViewSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model)
    : TLVItemViewSync(frame, model)
{
    FList = new TZMListView(this, frame, parent);
    FDelegate = new TLVListDelegate(this, FList);
    FList->setItemDelegate(FDelegate);
    SetView(FList);
    // Another list's rows: the entry awaited in the old one is not awaited any more.
    QObject::connect(model, &QAbstractItemModel::modelReset, FList, [this] { FAwaitedVisible = -1; });
}

void TfrmLVListViewSync::ApplyViewMode(TLVViewMode mode)
{
    // This view shows the list only; icons have their own view.
    if (mode == vmList)
        FList->doItemsLayout();
}

void TfrmLVListViewSync::SetIndentation(int steps)
{
    FIndentation = qMax(1, steps);
    FList->doItemsLayout();
}

int TfrmLVListViewSync::IndentWidth() const { return FFrame->ScaledPx(16) * FIndentation; }

int TfrmLVListViewSync::EntryWidth(int index, const QFont &font) const
{
    const QString text = ZMPathForDisplay(FFrame->QueryText(index, 0));
    return IndentWidth() + FFrame->ScaledPx(16) + FFrame->ScaledPx(4) + QFontMetrics(font).horizontalAdvance(text)
           + FFrame->ScaledPx(8);
}

int TfrmLVListViewSync::RowHeight() const
{
    const QFontMetrics fm(FList->font());
    return qMax(fm.height() + FFrame->ScaledPx(4), FFrame->ScaledPx(18));
}

void TfrmLVListViewSync::DataHint(int first, int last) const
{
    if (first < 0 || first > last || last >= FModel->rowCount())
        return;
    for (int i = first; i <= last; ++i)
        FFrame->QueryInitItem(i);
}

void TfrmLVListViewSync::ScrollBy(int dx, int dy)
{
    FList->horizontalScrollBar()->setValue(FList->horizontalScrollBar()->value() + dx);
    FList->verticalScrollBar()->setValue(FList->verticalScrollBar()->value() + dy);
}

QRect TfrmLVListViewSync::LabelBounds(int index) const
{
    QRect r = GetDisplayRect(index);
    r.setLeft(r.left() + IndentWidth() + FFrame->ScaledPx(16) + FFrame->ScaledPx(6));
    return r;
}

QRect TfrmLVListViewSync::GetLabelRect(int index) const
{
    if (!InRange(index))
        return {};
    QRect r = LabelBounds(index);
    if (FModel->rowCount() == 1) {
        r.setWidth(FFrame->ScaledPx(300)); // one entry alone: room to type a longer name
    } else {
        // At least as far as the second entry's bounds reach from the first
        // entry's label (a column of the list), never under 100 px.
        const QRect second = GetDisplayRect(1).adjusted(IndentWidth(), 0, 0, 0);
        const int column = second.right() + 1 - LabelBounds(0).left();
        r.setWidth(qMax(r.width(), qMax(column, FFrame->ScaledPx(100))));
    }
    return r.translated(FList->viewport()->pos());
}

void TfrmLVListViewSync::MakeVisible(int index, bool partial)
{
    FAwaitedVisible = -1;
    if (!InRange(index))
        return;
    // Not placed yet (the layout goes on in parts): scrolled to when it is.
    if (!FList->visualRect(FModel->index(index, 0)).isValid()) {
        FAwaitedVisible = index;
        return;
    }
    // An entry partly in sight is enough when the caller allows it.
    const QRect area = FList->viewport()->rect();
    QRect entry = GetDisplayRect(index);
    if (partial && area.intersects(entry))
        return;
    // The entry is as wide as its column, which a long name elsewhere in it
    // makes wider than the view: only its own icon and name are brought in,
    // from their start, so that no entry's start is scrolled out of sight.
    entry.setWidth(qMin(entry.width(), EntryWidth(index, FList->font())));
    const auto shift = [](int low, int high, int areaLow, int areaHigh) {
        if (low < areaLow)
            return low - areaLow;
        if (high > areaHigh)
            return qMin(high - areaHigh, low - areaLow); // never past the entry's start
        return 0;
    };
    ScrollBy(shift(entry.left(), entry.right(), area.left(), area.right()),
             shift(entry.top(), entry.bottom(), area.top(), area.bottom()));
}

void TfrmLVListViewSync::ShowAwaitedEntry()
{
    if (FAwaitedVisible < 0)
        return;
    if (!InRange(FAwaitedVisible)) {
        FAwaitedVisible = -1;
        return;
    }
    if (FList->visualRect(FModel->index(FAwaitedVisible, 0)).isValid())
        MakeVisible(FAwaitedVisible, false);
}

/*
 * Shows a pane's items as equal cells in a wrapping list and paints each cell from the frame's
 * queries. ApplyViewMode works out one cell size from the mode; the list's grid, the delegate's
 * size hint and the painting all use it, so layout and drawing agree. The list and its delegate
 * both keep a pointer back to the adapter: the list to scroll, the delegate to learn the mode and
 * the cell size.
 */
#include "frmLV/frmSmartViewSync.h"

#include "frmLV/clsLVItemModel.h"
#include "platform/uPathBytes.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

// Large icons are 48 px; a cell's name strip is the bottom 20 px.
static constexpr int LargeIconSize = 48;
static constexpr int TextStrip = 20;

// Lays the text out line by line until the room is full. With a room 50 px high and a line spacing
// of 16, three lines fit: two hold what wraps there and the third holds all the rest, elided. A
// room lower than one line still gets one.
QStringList WrappedElidedLines(const QString &text, const QFont &font, const QSize &room)
{
    const QFontMetrics fm(font);
    const int maxLines = qMax(1, room.height() / fm.lineSpacing());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so it is set before the line's text range is
        // read.
        line.setLineWidth(room.width());
        if (lines.size() == maxLines - 1) {
            // The last line that fits takes the rest of the text, cut short.
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, room.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// ---------------------------------------------------------------- view

TZMSmartView::TZMSmartView(TfrmSmartViewSync *owner, TLVViewHost *frame, QWidget *parent)
    : TLVHostedView<QListView>(frame, parent), FOwner(owner)
{
    setViewMode(QListView::IconMode);
    // Icon mode alone would let items be moved about freely.
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

bool TZMSmartView::OwnKey(QKeyEvent *e)
{
    if (!(e->modifiers() & Qt::ControlModifier))
        return false;
    constexpr int step = 32;
    if (e->key() == Qt::Key_Up)
        FOwner->ScrollVertically(-step);
    else if (e->key() == Qt::Key_Down)
        FOwner->ScrollVertically(step);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- delegate

TLVCellDelegate::TLVCellDelegate(const TfrmSmartViewSync *owner, QObject *parent)
    : QStyledItemDelegate(parent), FOwner(owner)
{
}

QSize TLVCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return FOwner->CellSize(); }

// Paints from back to front, so the check box, the focus frame and what the frame adds lie over
// the picture and the name. The pen and font set for the name are undone before those last three.
void TLVCellDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TLVViewHost *frame = FOwner->Frame();
    const int row = index.row();
    const QRect cell(option.rect.topLeft(), FOwner->CellSize());
    frame->QueryInitItem(row);
    const auto look = frame->ItemLook(row, false, option.font);
    p->save();
    if (look.Background.isValid())
        p->fillRect(cell, look.Background);
    const QRect thumbRect = cell.adjusted(0, 0, 0, -frame->ScaledPx(TextStrip));
    const bool thumbs = FOwner->Mode() == vmThumbs;
    if (thumbs)
        frame->DrawThumbnail(row, thumbRect, p);
    bool ghosted = false;
    const int image = frame->QueryImageIndex(row, 0, false, &ghosted);
    const int overlay = frame->QueryImageIndex(row, 0, true, nullptr);
    if (thumbs) {
        const int size = frame->ScaledPx(16);
        // right() is the last pixel inside, hence the + 1. Unscaled, a cell 104 px wide at 0 puts
        // the icon at 104 - 3 - 16 = 85, leaving 3 px free on its right.
        const QRect iconRect(thumbRect.right() + 1 - frame->ScaledPx(3) - size, cell.top() + frame->ScaledPx(3), size,
                             size);
        frame->DrawImage(p, iconRect, image, overlay, ghosted);
    } else {
        const int size = frame->ScaledPx(LargeIconSize);
        const QRect iconRect(cell.left() + (cell.width() - size) / 2, cell.top() + frame->ScaledPx(6), size, size);
        frame->DrawImage(p, iconRect, image, overlay, ghosted);
    }
    p->setPen(look.Text);
    PaintName(p, cell, ZMPathForDisplay(frame->QueryText(row, 0)), look.Font);
    p->restore();
    frame->DrawCheckBox(p, cell, row);
    FOwner->DrawFocusFrame(p, row, cell);
    frame->DrawAfterCell(row, p, cell, 0);
}

void TLVCellDelegate::PaintName(QPainter *p, const QRect &cell, const QString &text, const QFont &font) const
{
    const TLVViewHost *frame = FOwner->Frame();
    p->setFont(font);
    const QFontMetrics fm(font);
    const int margin = frame->ScaledPx(2);
    if (FOwner->Mode() == vmThumbs) {
        const QRect strip(cell.left() + margin, cell.bottom() + 1 - frame->ScaledPx(TextStrip),
                          cell.width() - 2 * margin, frame->ScaledPx(TextStrip));
        p->drawText(strip, int(Qt::AlignCenter | Qt::TextSingleLine), fm.elidedText(text, Qt::ElideRight, strip.width()));
        return;
    }
    // Unscaled, a cell of 79 by 99 px has its icon at 6 to 53 and the name from 60 down, which
    // leaves a room of 75 by 39 px.
    const QRect room(cell.left() + margin, cell.top() + frame->ScaledPx(LargeIconSize + 12), cell.width() - 2 * margin,
                     cell.bottom() + 1 - (cell.top() + frame->ScaledPx(LargeIconSize + 12)));
    const QStringList lines = WrappedElidedLines(text, font, room.size());
    // A single line is centred in its room; wrapped lines start at its top.
    const int flags = lines.size() == 1 ? int(Qt::AlignCenter) : int(Qt::AlignHCenter | Qt::AlignTop);
    // The line breaks are already made; without a wrap flag drawText adds none of its own.
    p->drawText(room, flags, lines.join(u'\n'));
}

// ---------------------------------------------------------------- adapter

TfrmSmartViewSync::TfrmSmartViewSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model)
    : TLVItemViewSync(frame, model)
{
    FCells = new TZMSmartView(this, frame, parent);
    // The list does not take ownership of its delegate, so the delegate is made its child and is
    // deleted with it.
    FDelegate = new TLVCellDelegate(this, FCells);
    FCells->setItemDelegate(FDelegate);
    SetView(FCells);
    ApplyViewMode(vmIcon);
}

void TfrmSmartViewSync::ApplyViewMode(TLVViewMode mode)
{
    if (mode != vmIcon && mode != vmThumbs)
        return;
    FMode = mode;
    // ThumbnailSize is used as it comes, while the icon side is scaled. Unscaled, vmIcon gives 75
    // + 4 = 79 wide and 79 + 20 = 99 high; thumbnails of 128 give 132 by 152.
    const int side = mode == vmThumbs ? FFrame->ThumbnailSize() : FFrame->ScaledPx(75);
    FCellSize = QSize(side + FFrame->ScaledPx(4), side + FFrame->ScaledPx(4) + FFrame->ScaledPx(TextStrip));
    FCells->setGridSize(FCellSize);
    FCells->doItemsLayout();
}

void TfrmSmartViewSync::ScrollVertically(int dy)
{
    QScrollBar *bar = FCells->verticalScrollBar();
    bar->setValue(qBound(bar->minimum(), bar->value() + dy, bar->maximum()));
    RepaintAll();
}

QRect TfrmSmartViewSync::GetLabelRect(int index) const
{
    QRect r = GetDisplayRect(index);
    if (r.isEmpty())
        return {};
    r.setTop(r.bottom() + 1 - FFrame->ScaledPx(25));
    // Moves the rectangle from viewport coordinates to those of the list around it.
    return r.translated(FCells->viewport()->pos());
}

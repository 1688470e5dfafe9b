/*
 * Shows the frame's shared item model in a tree view, as a report with columns or as one wide
 * column with a thumbnail and a description. The sync object builds the tree and its delegate,
 * switches between the two modes and turns item indexes into rectangles and points back into
 * indexes. Columns come in through the header adapter, which hands them to the item model; a model
 * reset then makes the sync lay out the header again. In the other direction, resized widths and
 * header clicks go to the frame, and dragged positions go to the model. While painting, the
 * delegate asks the frame for looks, texts and images.
 */
#include "frmLV/frmLVVTVSync.h"

#include "frmLV/clsLVItemModel.h"
#include "Utils/uSettings.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>

#include <utility>

// ---------------------------------------------------------------- header

TZMDetailsHeader::TZMDetailsHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    viewport()->setMouseTracking(true); // the pointer's moves without a button pressed
}

// The base class's own hot and pressed states are cleared first, so that FHot and FPressed alone
// decide the look. A disabled header shows neither, and while one caption is pressed no other
// turns hot.
void TZMDetailsHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
    if (!isEnabled())
        return;
    if (logicalIndex == FPressed)
        option->state |= QStyle::State_Sunken;
    else if (logicalIndex == FHot && FPressed < 0)
        option->state |= QStyle::State_MouseOver;
}

// With a grip of 4, a section at 100 that is 80 wide gives its index for x from 104 to 175 and -1
// for its other pixels. The test for "first" uses the visual index, because dragging can put any
// logical section there.
int TZMDetailsHeader::CaptionAt(const QPoint &pos) const
{
    const int section = logicalIndexAt(pos);
    if (section < 0)
        return -1;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    // The divider of a section's right edge resizes it, and so does the one
    // of its left edge (the section before it), unless it is the first.
    const bool onDivider = pos.x() >= right - grip || (visualIndex(section) > 0 && pos.x() < left + grip);
    return onDivider ? -1 : section;
}

// Serves both FHot and FPressed through the reference. The field is changed before the repaints
// are asked for, so painting sees the new state, and just the section that loses the look and the
// one that gains it are redrawn.
void TZMDetailsHeader::SetLook(int &field, int section)
{
    const int old = std::exchange(field, section);
    if (old == section)
        return;
    if (old >= 0)
        updateSection(old);
    if (section >= 0)
        updateSection(section);
}

void TZMDetailsHeader::mousePressEvent(QMouseEvent *e)
{
    QHeaderView::mousePressEvent(e);
    // A press on a divider gives -1 here, so starting a resize presses no caption.
    if (e->button() == Qt::LeftButton && sectionsClickable())
        SetLook(FPressed, CaptionAt(e->position().toPoint()));
}

void TZMDetailsHeader::mouseMoveEvent(QMouseEvent *e)
{
    QHeaderView::mouseMoveEvent(e);
    // With a button held neither field changes, so the pressed caption keeps its look during a
    // drag. A move without buttons also clears FPressed, in case the release was not delivered
    // here.
    if (e->buttons() == Qt::NoButton) {
        SetLook(FPressed, -1);
        SetLook(FHot, CaptionAt(e->position().toPoint()));
    }
}

void TZMDetailsHeader::mouseReleaseEvent(QMouseEvent *e)
{
    QHeaderView::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        SetLook(FPressed, -1);
    // The header still receives the release after a drag that ended outside it; the rectangle test
    // keeps a caption from turning hot then.
    SetLook(FHot, rect().contains(e->position().toPoint()) ? CaptionAt(e->position().toPoint()) : -1);
}

// Leaving the header brings no further move event, so the hot caption has to be dropped here.
// FPressed is left alone, since the button may still be down.
bool TZMDetailsHeader::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Leave)
        SetLook(FHot, -1);
    return QHeaderView::viewportEvent(e);
}

// ---------------------------------------------------------------- tree

TZMDetailsTree::TZMDetailsTree(TLVViewHost *frame, QWidget *parent)
    : TLVHostedView<QTreeView>(frame, parent)
{
    // This has to come before the header() calls below: they would otherwise set up the default
    // header that this one replaces.
    setHeader(new TZMDetailsHeader(this));
    setUniformRowHeights(true); // one row height: long lists scroll without measuring rows
    // The tree is used as a flat list. Without decoration and indentation a cell of column 0
    // starts at the section's left edge, which the delegate's own indents count on.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setAllColumnsShowFocus(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true); // a click sorts by the column
    header()->setStretchLastSection(false);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The base class paints the cells first, through the delegate; the grid lines, the focus frame and
// the check box then go on top of them.
void TZMDetailsTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    const int row = index.row();
    QRect rowRect = option.rect;
    // The row ends with the last column, not with the viewport: columns 500 wide in total,
    // scrolled by 120, end at pixel 379.
    rowRect.setRight(header()->length() - header()->offset() - 1);
    painter->save();
    if (Frame()->ShowGridLines() && Frame()->ViewMode() == vmReport) {
        painter->setPen(palette().color(QPalette::Midlight));
        painter->drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
        for (int s = 0; s < header()->count(); ++s) {
            // The loop runs in visual order, while the section calls below take logical indexes.
            const int logical = header()->logicalIndex(s);
            if (header()->isSectionHidden(logical))
                continue;
            const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
            painter->drawLine(x, rowRect.top(), x, rowRect.bottom());
        }
    }
    if (row == currentIndex().row() && hasFocus()) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        // One pixel is left at the bottom so that the frame does not cover the horizontal grid
        // line.
        fr.rect = rowRect.adjusted(0, 0, 0, -1);
        fr.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, painter, this);
    }
    painter->restore();
    Frame()->DrawCheckBox(painter, rowRect, row);
}

void TZMDetailsTree::resizeEvent(QResizeEvent *e)
{
    QTreeView::resizeEvent(e);
    // The row is a single wide cell in this mode, so column 0 has to follow the width of the
    // viewport.
    if (Frame()->IsViewModeWithThumbs()) {
        const QSignalBlocker block(header()); // not a width the user chose
        header()->resizeSection(0, viewport()->width());
    }
}

// ---------------------------------------------------------------- delegate

TLVDetailsDelegate::TLVDetailsDelegate(const TLVPaintRules *rules, QObject *parent)
    : QStyledItemDelegate(parent), FFrame(rules)
{
}

int TLVDetailsDelegate::CheckIndent() const
{
    return ZMSettings::ShowCheckBoxes ? FFrame->ScaledPx(18) : FFrame->ScaledPx(2);
}

// The row height comes from SetRowHeight, not from the font. As the tree uses uniform row heights,
// a new height takes effect for all rows once they are laid out again.
QSize TLVDetailsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    FFrame->QueryInitItem(index.row());
    if (FFrame->IsViewModeWithThumbs())
        return {FFrame->RowWidth(), FFrame->ThumbnailSize()};
    // As wide as the cell's text is painted: after the room before it (check
    // box and icon in column 0), in the item's own font, with the margin after.
    const int row = index.row();
    const int col = index.column();
    // The arguments match those in paint(), so the text is measured in the font it is painted
    // with.
    const QFont font = FFrame->ItemLook(row, row % 2 == 1, option.font, col == 0).Font;
    const QString text = FFrame->QueryText(row, col);
    return {TextIndent(col) + QFontMetrics(font).horizontalAdvance(text) + FFrame->ScaledPx(4), FRowHeight};
}

// Shared by sizeHint and PaintReportCell, so that measured and painted text start at the same
// place. Unscaled, column 0 gives 18 + 16 + 4 = 38 with check boxes and 2 + 16 + 4 = 22 without;
// other columns give 4. GetLabelRect adds up the same parts for the report mode and has to change
// along with this.
int TLVDetailsDelegate::TextIndent(int col) const
{
    const int margin = FFrame->ScaledPx(4);
    return col == 0 ? CheckIndent() + FFrame->ScaledPx(16) + margin : margin;
}

void TLVDetailsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const int col = index.column();
    // The item is prepared before its look, text and images are asked for, as in sizeHint.
    FFrame->QueryInitItem(row);
    const auto look = FFrame->ItemLook(row, row % 2 == 1, option.font, col == 0);
    p->save();
    if (look.Background.isValid())
        p->fillRect(option.rect, look.Background);
    p->setFont(look.Font);
    p->setPen(look.Text);
    if (FFrame->IsViewModeWithThumbs()) {
        // Other columns get no content in this mode, just their background.
        if (col == 0)
            PaintLargeCell(p, option, row, look);
    } else {
        PaintReportCell(p, option, row, col, look);
    }
    p->restore();
    // Called after restore(), so the frame gets the painter without this cell's font and pen.
    FFrame->DrawAfterCell(row, p, option.rect, col);
}

void TLVDetailsDelegate::PaintReportCell(QPainter *p, const QStyleOptionViewItem &option, int row, int col,
                                         const TLVItemLook &look) const
{
    const int margin = FFrame->ScaledPx(4);
    // The last pixel row stays free for the grid line that drawRow adds.
    QRect textRect = option.rect.adjusted(margin, 0, -margin, -1);
    if (col == 0) {
        bool ghosted = false;
        // Two queries: the third argument selects the item's own image (false) or its overlay
        // (true). Ghosting is taken from the first.
        const int image = FFrame->QueryImageIndex(row, 0, false, &ghosted);
        const int overlay = FFrame->QueryImageIndex(row, 0, true, nullptr);
        const int iconSize = FFrame->ScaledPx(16);
        const int x = option.rect.left() + CheckIndent();
        const QRect iconRect(x, option.rect.top() + (option.rect.height() - iconSize) / 2, iconSize, iconSize);
        FFrame->DrawImage(p, iconRect, image, overlay, ghosted);
    }
    // Replaces the plain left margin, which for column 0 would put the text over the check box and
    // the icon.
    textRect.setLeft(option.rect.left() + TextIndent(col));
    const QString text = FFrame->QueryText(row, col);
    // A column dragged narrower than its indent leaves a width of zero or less, and nothing is
    // drawn.
    if (text.isEmpty() || textRect.width() <= 0)
        return;
    Qt::Alignment align = Qt::AlignLeft;
    // Only the horizontal part of the column's alignment is used, as the text sits at the bottom
    // in any case. A column outside the set stays left-aligned.
    if (const auto &cols = FFrame->ItemModel()->Columns(); col < cols.size())
        align = cols[col].Alignment & Qt::AlignHorizontal_Mask;
    const QString shown = QFontMetrics(look.Font).elidedText(text, Qt::ElideRight, textRect.width());
    p->drawText(textRect, int(align | Qt::AlignBottom | Qt::TextSingleLine), shown);
}

QString TLVDetailsDelegate::LargeDescription(int row) const
{
    // The pane's text for the item, or else one line per column that has a
    // text: its caption and the text.
    QString text = FFrame->QueryTooltip(row);
    if (text.isEmpty()) {
        const auto &cols = FFrame->ItemModel()->Columns();
        // Columns are taken in the model's order and Visible is not looked at, so hidden columns
        // add their lines too.
        for (int c = 0; c < cols.size(); ++c) {
            const QString cell = FFrame->QueryText(row, c);
            if (cell.isEmpty())
                continue;
            if (!text.isEmpty())
                text += QStringLiteral("\r\n");
            text += cols[c].Caption + QStringLiteral(": ") + cell;
        }
    }
    // PaintLargeCell splits at "\n"; a "\r" left over would end up in the painted line.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void TLVDetailsDelegate::PaintLargeCell(QPainter *p, const QStyleOptionViewItem &option, int row,
                                        const TLVItemLook &look) const
{
    const int T = FFrame->ThumbnailSize();
    const QRect square(option.rect.left() + CheckIndent(), option.rect.top(), T, T);
    FFrame->DrawThumbnail(row, square, p);
    bool ghosted = false;
    const int image = FFrame->QueryImageIndex(row, 0, false, &ghosted);
    const int overlay = FFrame->QueryImageIndex(row, 0, true, nullptr);
    const int iconSize = FFrame->ScaledPx(16);
    // The icon sits in the thumbnail's top right corner, drawn after it so that it stays on top.
    // QRect::right() is the last pixel inside, hence the + 1: in a square from 0 to 99 with
    // unscaled sizes the icon covers 81 to 96 and leaves 3 pixels.
    const QRect iconRect(square.right() - FFrame->ScaledPx(3) - iconSize + 1, square.top() + FFrame->ScaledPx(3),
                         iconSize, iconSize);
    FFrame->DrawImage(p, iconRect, image, overlay, ghosted);

    const QString text = LargeDescription(row);
    const int margin = FFrame->ScaledPx(4);
    // adjusted() takes offsets, so the first pixel after the thumbnail is converted to a distance
    // from the cell's left edge.
    const QRect textRect = option.rect.adjusted(square.right() + 1 - option.rect.left() + margin, margin, -margin, -margin);
    const QFontMetrics fm(look.Font);
    QStringList lines;
    // Only whole lines are shown: a height of 92 with a spacing of 15 gives 6. A row too low for
    // one line still gets one.
    const int maxLines = qMax(1, textRect.height() / fm.lineSpacing());
    for (const QString &line : text.split(u'\n')) {
        if (lines.size() == maxLines)
            break;
        // Each line is cut on its own, because the text is drawn without word wrap.
        lines << fm.elidedText(line, Qt::ElideRight, textRect.width());
    }
    p->drawText(textRect, int(Qt::AlignLeft | Qt::AlignTop), lines.join(u'\n'));
}

// ---------------------------------------------------------------- adapter

TfrmLVVTVSync::TfrmLVVTVSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model)
    : TLVItemViewSync(frame, model)
{
    FTree = new TZMDetailsTree(frame, parent);
    SetView(FTree);
    FDelegate = new TLVDetailsDelegate(frame, parent);
    FTree->setItemDelegate(FDelegate);
    FTree->setModel(model);
    // ReportRowHeight reads the tree's font, so the tree has to exist by now.
    FDelegate->SetRowHeight(ReportRowHeight());
    QObject::connect(FTree->header(), &QHeaderView::sectionResized, FTree,
                     [frame](int logical, int, int newSize) { frame->ViewColumnResized(logical, newSize); });
    // A column the user drags keeps its new place when the columns are laid
    // out again (a change of mode, a column shown or hidden).
    QObject::connect(FTree->header(), &QHeaderView::sectionMoved, FTree, [this] {
        // Moving one column shifts those it passes, so every position is stored: dragging the
        // first of three columns to the end gives 2, 0, 1.
        for (int c = 0; c < FModel->Columns().size(); ++c)
            FModel->SetColumnPosition(c, FTree->header()->visualIndex(c));
    });
    QObject::connect(FTree->header(), &QHeaderView::sectionClicked, FTree, [this](int logical) {
        // The signal carries just the section, so the pointer position, in header coordinates, and
        // the modifier keys are read here.
        const QPoint pos = FTree->header()->mapFromGlobal(QCursor::pos());
        FFrame->ViewHeaderClicked(logical, Qt::LeftButton, QApplication::keyboardModifiers(), pos);
    });
    // A reset can bring a different column set, so widths, order and visibility are applied again.
    QObject::connect(model, &QAbstractItemModel::modelReset, FTree, [this] { ApplyColumns(); });
}

TfrmLVVTVSync::~TfrmLVVTVSync() = default;

// The larger of the text's and the icon's needs. The sample has an accented capital and descenders
// to cover tall glyphs. Unscaled, a text height of 17 gives 21, while one of 12 gives 18, the
// icon's minimum.
int TfrmLVVTVSync::ReportRowHeight() const
{
    const QFontMetrics fm(FTree->font());
    return qMax(fm.boundingRect(QStringLiteral("\u00C9{_j")).height() + FFrame->ScaledPx(4),
                FFrame->ScaledPx(16) + FFrame->ScaledPx(2));
}

int TfrmLVVTVSync::MinimumColumnWidth(int column) const
{
    // Dates of the default set at their default width are never cut: that
    // width was measured in a smaller font than most desktops use. A width
    // the user chose is kept as it is.
    if (!FColumnModel || !FColumnModel->IsDefaultColumns)
        return 0;
    // value() gives a default column for an index out of range instead of failing. A result of 0
    // means no minimum, since ApplyColumns takes the larger of the two widths.
    const TLVColumn c = FModel->Columns().value(column);
    if (c.Tag < dcModified || c.Tag > dcCreated || c.Width != DefaultColumnWidth(c.Tag))
        return 0;
    // Two-digit day, month, hour and minutes make this a long example of the locale's short
    // format.
    const QString sample = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    return FTree->fontMetrics().horizontalAdvance(sample) + FFrame->ScaledPx(12);
}

// In viewport coordinates, so it shrinks as the view scrolls right: 500 pixels of columns scrolled
// by 120 give 380, the first pixel after the last column.
int TfrmLVVTVSync::TotalColumnWidth() const
{
    return FTree->header()->length() - FTree->header()->offset();
}

void TfrmLVVTVSync::ApplyColumns()
{
    QHeaderView *h = FTree->header();
    const auto &cols = FModel->Columns();
    // The block also silences sectionMoved, whose handler would write half-finished positions back
    // into the model while the loop below is still reading them.
    const QSignalBlocker block(h); // widths set here are not user resizes
    for (int c = 0; c < cols.size(); ++c) {
        const int pos = cols[c].Position;
        // A position outside the set leaves the column where it is.
        if (pos >= 0 && pos < cols.size() && h->visualIndex(c) != pos)
            h->moveSection(h->visualIndex(c), pos);
    }
    for (int c = 0; c < cols.size(); ++c) {
        if (FMode == vmReportLarge) {
            h->setSectionHidden(c, c != 0);
            continue;
        }
        h->setSectionHidden(c, !cols[c].Visible);
        h->setSectionResizeMode(c, cols[c].Resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        // The minimum widens the section but not the width stored in the model: a stored 100 with
        // a minimum of 118 is shown at 118.
        h->resizeSection(c, qMax(cols[c].Width, MinimumColumnWidth(c)));
    }
    if (FMode == vmReportLarge)
        h->resizeSection(0, FTree->viewport()->width());
}

void TfrmLVVTVSync::ApplyViewMode(TLVViewMode mode)
{
    // Modes that belong to other views are ignored, and the tree keeps its last state.
    if (mode != vmReport && mode != vmReportLarge)
        return;
    // Set before ApplyColumns runs below, which reads it to choose between the column set and the
    // single wide column.
    FMode = mode;
    QHeaderView *h = FTree->header();
    if (mode == vmReport && FColumnModel && FColumnModel->IsDefaultColumns) {
        // Back in the plain details mode the default header is rebuilt from the titles.
        FColumnModel->SetDefaultColumnsTitles();
        FColumnModel->InsertDefaultColumnHeaders();
    }
    if (mode == vmReportLarge) {
        FDelegate->SetRowHeight(FFrame->ThumbnailSize());
        FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        h->setVisible(false);
    } else {
        FDelegate->SetRowHeight(ReportRowHeight());
        FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        h->setVisible(true);
        // The header is made at least as tall as a report row.
        h->setFixedHeight(qMax(h->sizeHint().height(), ReportRowHeight()));
    }
    ApplyColumns();
    // Rows are measured again at the new height.
    FTree->doItemsLayout();
}

void TfrmLVVTVSync::RepaintItem(int index)
{
    // The rectangle ends with the last column; adding the viewport's width repaints the empty
    // space to its right as well.
    const QRect r = GetDisplayRect(index);
    if (!r.isEmpty())
        FTree->viewport()->update(r.adjusted(0, 0, FTree->viewport()->width(), 0));
}

// Column 0 supplies the vertical position and height; left and right are then replaced to span the
// whole column set, so left is negative once the view is scrolled sideways. An index out of range
// or a row without a rectangle gives an empty result.
QRect TfrmLVVTVSync::GetDisplayRect(int index) const
{
    if (index < 0 || index >= FModel->rowCount())
        return {};
    QRect r = FTree->visualRect(FModel->index(index, 0));
    if (r.isEmpty())
        return {};
    r.setLeft(-FTree->header()->offset());
    r.setRight(TotalColumnWidth() - 1);
    return r;
}

// Space to the right of the last column belongs to no item, nor does the area above or below the
// rows; each gives -1.
int TfrmLVVTVSync::GetItemAt(int x, int y) const
{
    if (x >= TotalColumnWidth() || y < 0)
        return -1;
    const QModelIndex idx = FTree->indexAt(QPoint(x, y));
    return idx.isValid() ? idx.row() : -1;
}

// The second argument has no effect here: EnsureVisible scrolls just as far as needed to show the
// row.
void TfrmLVVTVSync::MakeVisible(int index, bool)
{
    if (index < 0 || index >= FModel->rowCount())
        return;
    const int hval = FTree->horizontalScrollBar()->value();
    FTree->scrollTo(FModel->index(index, 0), QAbstractItemView::EnsureVisible);
    FTree->horizontalScrollBar()->setValue(hval); // never scroll sideways for this
}

QRect TfrmLVVTVSync::GetLabelRect(int index) const
{
    if (index < 0 || index >= FModel->rowCount())
        return {};
    QRect r = FTree->visualRect(FModel->index(index, 0));
    const int margin = FFrame->ScaledPx(4);
    if (FMode == vmReportLarge) {
        // The label takes one report row's height at the top of the large row, to the right of the
        // thumbnail.
        r.setHeight(ReportRowHeight());
        r.setLeft(r.left() + FDelegate->CheckIndent() + FFrame->ThumbnailSize() + margin);
    } else {
        r.setLeft(r.left() + FDelegate->CheckIndent() + FFrame->ScaledPx(16) + margin);
    }
    // Done after setLeft, which keeps the right edge and so shrinks the width. A column 150 wide
    // with an indent of 38 leaves 112, which becomes 300.
    r.setWidth(qMax(r.width(), FFrame->ScaledPx(300)));
    r.translate(FTree->viewport()->pos()); // viewport -> tree (below the header)
    // It ends where the client area does (not under the vertical scroll bar).
    const int clientRight = FTree->viewport()->geometry().right();
    // clientRight is in the tree's coordinates, so this comparison has to follow the translation
    // above. The cut may bring the width back below the minimum.
    if (r.right() > clientRight)
        r.setRight(clientRight);
    return r;
}

// ---------------------------------------------------------------- header columns

int TLVHeaderColumns::ColumnCount() const { return FOwner->ItemModel()->Columns().size(); }

int TLVHeaderColumns::ColumnPosition(int column) const
{
    return FOwner->Tree()->header()->visualIndex(column);
}

// Brackets may be nested; the outermost one copies the current columns, so AddColumn extends the
// existing set unless ClearColumns is called first.
void TLVHeaderColumns::BeginUpdate()
{
    if (FUpdateCount++ == 0) {
        FPending = FOwner->ItemModel()->Columns();
        FPendingValid = true;
    }
}

// A call without a matching BeginUpdate is ignored, so the count does not drop below zero.
void TLVHeaderColumns::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Flush();
}

void TLVHeaderColumns::Flush()
{
    if (!FPendingValid)
        return;
    // Cleared before the model is changed, so that a SetColumnHidden call made in response reaches
    // the model and not the copy already handed over.
    FPendingValid = false;
    FOwner->ItemModel()->SetColumns(FPending);
}

void TLVHeaderColumns::ClearColumns()
{
    FPending.clear();
    FPendingValid = true;
    if (FUpdateCount == 0)
        Flush();
}

// Inside a bracket three added columns cost one SetColumns call; outside, each is copied, appended
// and flushed by itself, which makes three.
void TLVHeaderColumns::AddColumn(const TColumnSpec &spec)
{
    if (!FPendingValid) {
        FPending = FOwner->ItemModel()->Columns();
        FPendingValid = true;
    }
    TLVColumn c;
    c.Caption = spec.Caption;
    c.Width = spec.Width;
    c.Alignment = spec.Alignment;
    // The spec's Hidden and FixedWidth have the opposite sense of the column's Visible and
    // Resizable.
    c.Visible = !spec.Hidden;
    c.Resizable = !spec.FixedWidth;
    c.Tag = spec.Tag;
    c.Position = spec.Position;
    c.Image = spec.Image;
    FPending.append(c);
    if (FUpdateCount == 0)
        Flush();
}

void TLVHeaderColumns::SetColumnHidden(int column, bool hidden)
{
    // While a copy is pending the change goes there, because the flush would overwrite one made in
    // the model.
    if (FPendingValid) {
        if (column >= 0 && column < FPending.size())
            FPending[column].Visible = !hidden;
        return;
    }
    auto columns = FOwner->ItemModel()->Columns();
    if (column < 0 || column >= columns.size())
        return;
    FOwner->ItemModel()->SetColumnVisible(column, !hidden);
    // Applied directly, so the header follows without waiting for a model reset.
    FOwner->ApplyColumns();
}

// Uses the tree's font, as ReportRowHeight and MinimumColumnWidth do, not the header's.
int TLVHeaderColumns::TextWidth(const QString &text) const
{
    return FOwner->Tree()->fontMetrics().horizontalAdvance(text);
}

int TLVHeaderColumns::ScaledPx(int pixelsAt96Dpi) const { return FOwner->Frame()->ScaledPx(pixelsAt96Dpi); }

/*
 * Fills and runs a pop-up list of folders in which an entry with sub-folders can open a further
 * list beside it. A caller sets the limits, the highlight and ShowHidden first, since filling
 * reads them, then fills by SetRootPIDL, SetRootPath or InsertPIDLItem and shows the list with
 * PopupAt. FEntries and the tree's top-level rows run in step, so one row number serves both. Each
 * deeper list is a child widget of the one it was opened from; that parent chain is how a choice
 * or an outside click closes the cascade, and Chosen travels up it to the first list.
 */
#include "frmLV/frmDropDownFolderList.h"

#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/uShellItemPicture.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uDarkStyle.h"

#include <QApplication>
#include <QCollator>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// An item that cannot be bound to its parent folder counts as having no sub-folders, so it gets no
// arrow.
bool HasSubFolders(const ItemIdList &pidl)
{
    ShellFolderPtr parent;
    ItemIdList child;
    return BindToParentFolder(pidl, parent, child) && ShellItemHasSubFolders(parent, child);
}

// The last part of a path, with either kind of slash and closing slashes ignored: "C:\Users\"
// becomes "C:/Users" and gives "Users". A path without a slash is returned whole.
QString LastName(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype at = p.lastIndexOf(u'/');
    return at < 0 ? p : p.mid(at + 1);
}

// Strips closing slashes of both kinds but leaves the last character, so "/" stays "/". Inner
// separators are kept as they are, unlike in LastName.
QString WithoutEndSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

// Roles of the list's items beyond Qt's own.
constexpr int SeparatorRole = Qt::UserRole + 1;
// Set on both columns of a row, read by the delegate for column 1; ShowSubMenu clears it when the
// folder turns out to be empty.
constexpr int SubFolderRole = Qt::UserRole + 2;
// Set on column 1 by SetHotButton, for the row whose arrow the pointer is on.
constexpr int HotButtonRole = Qt::UserRole + 3;

// Scaled by AtDpi wherever the column is sized; 4 pixels are added there, so the column is 20 wide
// at 96 DPI.
constexpr int ArrowWidth96 = 16;  // the arrow column, at 96 DPI
// Used both for the row's size hint and in sizeHint(), which must agree for the list to fit its
// rows.
constexpr int SeparatorHeight = 7;

// Scales up but not down: 16 gives 24 at 144 DPI, and still 16 at 72, as anything under 96 counts
// as 96.
int AtDpi(const QWidget *w, int pixels) { return pixels * qMax(96, w->logicalDpiX()) / 96; }

// Draws a separator row as a line, and the arrow column: an arrow beside an
// entry that has sub-folders, framed as a button while the pointer is on it.
class TFolderListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Runs once per cell, so a separator line is drawn in two halves and an arrow comes from the
    // call for column 1.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        if (index.data(SeparatorRole).toBool()) {
            const int y = option.rect.center().y();
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            // Each half is inset by 4 pixels at its outer end and runs to the cell's edge at the
            // inner one, so that the two join into one line.
            painter->drawLine(option.rect.left() + (index.column() == 0 ? 4 : 0), y,
                              option.rect.right() - (index.column() == 1 ? 4 : 0), y);
            painter->restore();
            return;
        }
        // The base class paints the background and selection first; the arrow has to go on top of
        // them.
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 1 || !index.data(SubFolderRole).toBool())
            return;
        QStyleOption arrow;
        arrow.initFrom(view);
        arrow.rect = option.rect.adjusted(1, 1, -1, -1);
        arrow.palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        if (index.data(HotButtonRole).toBool()) {
            // Copied before arrow.rect shrinks below, so the frame fills the cell while the arrow
            // takes its middle.
            QStyleOption frame = arrow;
            frame.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver;
            style->drawPrimitive(QStyle::PE_PanelButtonTool, &frame, painter, view);
        }
        arrow.state = QStyle::State_Enabled;
        // On a selected row the arrow takes the colour of selected text, to stand out from the
        // highlight.
        if (selected)
            arrow.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::HighlightedText));
        // Half the shorter side, centred: a cell of 20 by 22 is 18 by 20 after the inset, which
        // gives an arrow of 9 by 9.
        const int side = qMin(arrow.rect.width(), arrow.rect.height()) / 2;
        arrow.rect = QRect(arrow.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
        style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, view);
    }
};

} // namespace

// Qt::Popup makes this a window of its own even with a parent, and brings it the mouse presses
// made outside it; mousePressEvent relies on that to close the cascade.
TPopupComboVT::TPopupComboVT(TCommonFrmLVModel *model, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), FModel(model)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("VT"));
    FList->setColumnCount(2);
    FList->setHeaderHidden(true);
    FList->setRootIsDecorated(false);
    FList->setIndentation(0);
    FList->setFrameShape(QFrame::NoFrame);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FList->setMouseTracking(true);
    FList->viewport()->setMouseTracking(true); // the row and the arrow under the pointer follow it
    FList->setItemDelegate(new TFolderListDelegate(FList));
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    FList->setIconSize(QSize(icon, icon));
    QHeaderView *header = FList->header();
    // Column 0 takes what width is left and column 1 stays fixed. A stretched last section would
    // widen the arrow column instead.
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, AtDpi(this, ArrowWidth96) + 4);
    layout->addWidget(FList);
    // Keys arrive at the tree and mouse events at its viewport, so eventFilter has to watch both.
    FList->installEventFilter(this);
    FList->viewport()->installEventFilter(this);
    setFocusProxy(FList);

    // One shot, started when the pointer enters an arrow: the list opens after half a second
    // there. The position is read afresh on timeout, as the pointer may have moved or the rows
    // scrolled since.
    FHoverTimer.setSingleShot(true);
    FHoverTimer.setInterval(500);
    connect(&FHoverTimer, &QTimer::timeout, this, [this] {
        // Still on an arrow: its list opens.
        const QPoint at = FList->viewport()->mapFromGlobal(QCursor::pos());
        const int row = RowAt(at);
        if (row >= 0 && OverArrow(at, row) && isVisible())
            ShowSubMenu(row);
    });
}

TPopupComboVT::~TPopupComboVT() = default;

// An entry without an item-ID list, or one whose picture comes back null, gets the style's plain
// folder icon.
QIcon TPopupComboVT::EntryPicture(const ItemIdList &pidl) const
{
    // A folder of the shell shows its own icon (a drive, the Trash, home) as
    // the views draw it: ghosted as the shell says (a hidden folder), with the
    // link overlay, or the shared one where [General] ForceSharedOverlay asks.
    QIcon icon = pidl.IsNone() ? QIcon() : ShellItemSmallPicture(pidl, this);
    return icon.isNull() ? style()->standardIcon(QStyle::SP_DirIcon) : icon;
}

// Only the shown text is shortened; PIDL and Path keep the full location for Choose and
// ShowSubMenu. The width limit is read here, so a limit set after filling does not shorten entries
// already made.
TPopupComboVT::TEntry TPopupComboVT::MakeEntry(const QString &text, bool hasSubFolders, bool bold, const ItemIdList &pidl,
                                               const QString &path) const
{
    TEntry entry;
    entry.Text = text;
    if (FMaxWidth > 0) {
        // Room for the icon, the arrow column, the scroll bar and the margins
        // around the three (a few pixels each, whatever the font's size).
        const QFontMetrics metrics(font());
        // With a limit of 300, an icon of 16, a column of 20, a scroll bar of 16 and ScaledPx(3)
        // giving 3, the text gets 300 - 16 - 20 - 16 - 27 = 221 pixels. Under a very small limit
        // the floor of three line heights below keeps the room from vanishing or going negative.
        const int room = FMaxWidth - FList->iconSize().width() - FList->header()->sectionSize(1)
                         - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - 9 * ScaledPx(3);
        entry.Text = metrics.elidedText(text, Qt::ElideMiddle, qMax(room, metrics.height() * 3));
    }
    entry.PIDL = pidl;
    entry.Path = path;
    entry.HasSubFolder = hasSubFolders;
    entry.Bold = bold;
    return entry;
}

// Adds the entry to FEntries and its item to the tree at the same index; other methods use a row
// of one as an index into the other, so neither may be changed alone. A position below 0 or past
// the end appends.
void TPopupComboVT::InsertEntry(const TEntry &entry, const QIcon &icon, int position)
{
    if (position < 0 || position > FEntries.size())
        position = int(FEntries.size());
    FEntries.insert(position, entry);
    auto *item = new QTreeWidgetItem;
    const QFontMetrics metrics(font());
    // sizeHint() adds up the same row heights, so the two formulas have to change together.
    const int rowHeight = entry.Separator ? SeparatorHeight : qMax(metrics.height(), FList->iconSize().height()) + 6;
    for (int column = 0; column < 2; ++column) {
        item->setData(column, SeparatorRole, entry.Separator);
        item->setData(column, SubFolderRole, entry.HasSubFolder);
        item->setData(column, Qt::SizeHintRole, QSize(-1, rowHeight));
    }
    if (entry.Separator) {
        // Without flags the row can be neither selected nor made current, so the arrow keys pass
        // over a separator.
        item->setFlags(Qt::NoItemFlags);
    } else {
        item->setText(0, entry.Text);
        item->setIcon(0, icon);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (entry.Bold) {
            QFont bold = font();
            bold.setBold(true);
            item->setFont(0, bold);
        }
        // Measured in the font the entry is drawn in, since bold text is wider. FLongestText only
        // grows and feeds the width in sizeHint().
        QFont measured = font();
        measured.setBold(entry.Bold);
        FLongestText = qMax(FLongestText, QFontMetrics(measured).horizontalAdvance(entry.Text) + 3 * 4);
    }
    FList->insertTopLevelItem(position, item);
    // Searched anew after each insertion, because an entry put in the middle shifts the rows below
    // it. The first bold row wins; -1 means none.
    FBoldedRow = -1;
    for (int i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Bold) {
            FBoldedRow = i;
            break;
        }
}

// Gives -1 for the empty area and for separators, so callers treat both as no row. Either column
// of an entry counts.
int TPopupComboVT::RowAt(const QPoint &viewportPos) const
{
    const QModelIndex index = FList->indexAt(viewportPos);
    return index.isValid() && !FEntries.value(index.row()).Separator ? index.row() : -1;
}

// True for the whole cell of column 1, not just the drawn arrow, and false for an entry without
// sub-folders or a row of -1.
bool TPopupComboVT::OverArrow(const QPoint &viewportPos, int row) const
{
    return row >= 0 && row < FEntries.size() && FEntries[row].HasSubFolder
           && FList->visualRect(FList->model()->index(row, 1)).contains(viewportPos);
}

void TPopupComboVT::SetHotButton(int row)
{
    if (row == FHotButtonRow)
        return;
    // Clears the mark on the old row and sets it on the new one. Row -1 has no item and is
    // skipped, so -1 simply turns the mark off.
    for (int r : {FHotButtonRow, row})
        if (QTreeWidgetItem *item = FList->topLevelItem(r))
            item->setData(1, HotButtonRole, r == row);
    FHotButtonRow = row;
}

// Climbs while the parent widget is itself such a list; the first list's parent is of another kind
// or null, which ends the walk.
TPopupComboVT *TPopupComboVT::RootList()
{
    TPopupComboVT *root = this;
    while (auto *parent = qobject_cast<TPopupComboVT *>(root->parentWidget()))
        root = parent;
    return root;
}

void TPopupComboVT::Choose(int row)
{
    if (row < 0 || row >= FEntries.size() || FEntries[row].Separator)
        return;
    // A copy, so the values sent out do not depend on FEntries once the lists have closed.
    const TEntry chosen = FEntries[row];
    // Every list of the cascade closes, this one first, then the choice
    // goes out (through the lists this one was opened from).
    for (QWidget *w = this; auto *level = qobject_cast<TPopupComboVT *>(w); w = w->parentWidget())
        level->close();
    emit Chosen(chosen.PIDL, chosen.Path);
}

// The closed list stays allocated until ShowSubMenu replaces it. Its own hideEvent closes the
// lists opened from it, so one call takes down the rest of the cascade.
void TPopupComboVT::CloseSubMenu()
{
    if (FSubForm && FSubForm->isVisible())
        FSubForm->close();
}

// Opens the list of a row's sub-folders, replacing the one open for another row. A call for the
// row whose list already shows does nothing, so a hover followed by a click does not reopen it.
void TPopupComboVT::ShowSubMenu(int row)
{
    if (row < 0 || row >= FEntries.size() || !FEntries[row].HasSubFolder)
        return;
    if (IsShowingSubMenu() && FSubFormRow == row)
        return;
    CloseSubMenu();
    QTreeWidgetItem *item = FList->topLevelItem(row);
    FList->setCurrentItem(item);
    const TEntry &entry = FEntries[row];
    auto *sub = new TPopupComboVT(FModel, this);
    // The settings are handed down before filling, because the fill reads ShowHidden, the
    // highlight and the maximum width.
    sub->ShowHidden = ShowHidden;
    sub->PIDLPathToHighlight = PIDLPathToHighlight;
    sub->PathToHighlight = PathToHighlight;
    sub->SetMaximumListWidth(FMaxWidth);
    sub->setMaximumHeight(maximumHeight());
    sub->setMinimumHeight(minimumHeight());
    // An entry with an item-ID list is listed by it, and one without by its path, so a cascade
    // begun by paths goes on by paths.
    const bool filled = entry.PIDL.IsNone() ? sub->SetRootPath(entry.Path) : sub->SetRootPIDL(entry.PIDL);
    if (!filled) {
        // No sub-folder after all: no list opens and the entry loses its
        // arrow, a plain choice.
        delete sub;
        FEntries[row].HasSubFolder = false;
        for (int column = 0; column < 2; ++column)
            item->setData(column, SubFolderRole, false);
        // The row no longer has an arrow to be framed.
        SetHotButton(-1);
        return;
    }
    // The previous list, already closed above, is deleted once control returns to the event loop.
    if (FSubForm)
        FSubForm->deleteLater();
    FSubForm = sub;
    FSubFormRow = row;
    // Signal to signal: a choice in the deepest list is emitted again by each list above it, up to
    // the first.
    connect(sub, &TPopupComboVT::Chosen, this, &TPopupComboVT::Chosen);
    // Beside its row, overlapping this list a little; to the left of this
    // list where the screen has no room on its right.
    const QRect rowRect = FList->visualItemRect(item);
    const int top = FList->viewport()->mapToGlobal(rowRect.topLeft()).y();
    const QRect frame = frameGeometry();
    // The second argument is this list's left edge, where KeepOnScreen puts the new list's right
    // edge if the right side has no room.
    sub->PopupAt(QPoint(frame.left() + frame.width() - 4, top), frame.left());
}

// The size that shows each row without scrolling, before limits are applied; FitToContent applies
// them.
QSize TPopupComboVT::sizeHint() const
{
    int height = 0;
    const QFontMetrics metrics(font());
    const int rowHeight = qMax(metrics.height(), FList->iconSize().height()) + 6;
    for (const TEntry &e : FEntries)
        height += e.Separator ? SeparatorHeight : rowHeight;
    // The frame's width on both sides plus the layout's margin of 1 on each.
    const int frame = 2 * frameWidth() + 2;
    height += frame;
    int width = FLongestText + FList->iconSize().width() + 2 * 4 + FList->header()->sectionSize(1) + frame + 2 * 4;
    // A list taller than it may grow scrolls: room for its scroll bar.
    if (height > maximumHeight())
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(width, height);
}

void TPopupComboVT::FitToContent()
{
    // The minimum is applied last, so it wins where it exceeds the maximum.
    const QSize wanted = sizeHint().boundedTo(maximumSize()).expandedTo(minimumSize());
    resize(wanted);
}

// Moves the list to the point, shifted to lie within the screen's available area. It uses the
// current width and height, so the list must have its final size first. A callerLeftEdge below 0
// means there is no opening list to sit beside.
void TPopupComboVT::KeepOnScreen(QPoint at, int callerLeftEdge)
{
    const QScreen *screen = QGuiApplication::screenAt(at);
    // The point may lie outside every screen; the widget's own screen or else the primary one is
    // used then.
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (room.isValid()) {
        // QRect::bottom() and right() are one less than the edge, hence the + 1.
        if (at.y() + height() > room.bottom() + 1)
            at.setY(room.bottom() + 1 - height());
        // On a screen ending at 1920, a list 300 wide asked for at 1896 would end at 2196; with
        // the opening list's left edge at 1700 it goes to 1700 - 300 = 1400.
        if (at.x() + width() > room.right() + 1)
            at.setX((callerLeftEdge >= 0 ? callerLeftEdge : at.x()) - width());
        // The top and left limits come last, so a list too large for the screen keeps its first
        // rows and its icons in view.
        at.setY(qMax(at.y(), room.top()));
        at.setX(qMax(at.x(), room.left()));
    }
    move(at);
}

// Sizing must come before placing, and both before show(), so that the list appears in its final
// place.
void TPopupComboVT::PopupAt(const QPoint &at, int callerLeftEdge)
{
    FitToContent();
    KeepOnScreen(at, callerLeftEdge);
    show();
}

void TPopupComboVT::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    FList->setFocus(Qt::PopupFocusReason);
    // The way to the location shown is scrolled into view and the keys start there.
    if (QTreeWidgetItem *bolded = FList->topLevelItem(FBoldedRow)) {
        FList->setCurrentItem(bolded);
        FList->scrollToItem(bolded, QAbstractItemView::PositionAtCenter);
    }
}

// Runs however the list goes away, by a choice, a key or an outside click. Stopping the timer here
// keeps a pending hover from acting on a closed list, and the deeper lists are closed before
// aboutToHide goes out.
void TPopupComboVT::hideEvent(QHideEvent *e)
{
    FHoverTimer.stop();
    SetHotButton(-1);
    CloseSubMenu();
    QFrame::hideEvent(e);
    emit aboutToHide();
}

void TPopupComboVT::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // The resolution may differ from the one at construction, so the arrow column is sized again.
    FList->header()->resizeSection(1, AtDpi(this, ArrowWidth96) + 4);
}

void TPopupComboVT::mousePressEvent(QMouseEvent *e)
{
    if (rect().contains(e->position().toPoint())) {
        QFrame::mousePressEvent(e);
        return;
    }
    // A click back into a list this one was opened from closes the lists
    // opened from that one, which stays open; a click anywhere else closes
    // the whole cascade.
    const QPoint global = e->globalPosition().toPoint();
    for (QWidget *w = parentWidget(); auto *level = qobject_cast<TPopupComboVT *>(w); w = w->parentWidget())
        if (level->isVisible() && level->frameGeometry().contains(global)) {
            level->FPressedInside = false;
            // This list is among those closed, since it was opened, directly or through others,
            // from that level.
            level->CloseSubMenu();
            return;
        }
    // Closing the first list is enough: each hideEvent closes the next list down.
    RootList()->close();
}

// Returns true for a key used up here; false leaves it to the tree, which moves the current row on
// Up and Down. With no current row the -1 makes Choose and ShowSubMenu do nothing, though the key
// still counts as used.
bool TPopupComboVT::KeyPressed(QKeyEvent *e)
{
    const int row = FList->currentIndex().isValid() ? FList->currentIndex().row() : -1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Choose(row);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Left:
        if (e->modifiers() != Qt::NoModifier)
            return false;
        close(); // one level, as Escape
        return true;
    case Qt::Key_Right:
        if (e->modifiers() != Qt::NoModifier)
            return false;
        ShowSubMenu(row);
        return true;
    default:
        return false;
    }
}

bool TPopupComboVT::eventFilter(QObject *watched, QEvent *event)
{
    // KeyPressed's answer decides whether the tree sees the key at all.
    if (watched == FList && event->type() == QEvent::KeyPress)
        return KeyPressed(static_cast<QKeyEvent *>(event));
    if (watched != FList->viewport())
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        // The row under the pointer is the hot one; resting on its arrow opens its list.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const int row = RowAt(at);
        if (row >= 0 && FList->currentIndex().row() != row)
            FList->setCurrentItem(FList->topLevelItem(row));
        const int hot = OverArrow(at, row) ? row : -1;
        // The timer starts when the hot row changes, not on each move, so small movements within
        // one arrow do not put off its opening.
        if (hot != FHotButtonRow) {
            SetHotButton(hot);
            if (hot >= 0)
                FHoverTimer.start();
            else
                FHoverTimer.stop();
        }
        return true;
    }
    case QEvent::Leave:
        SetHotButton(-1);
        FHoverTimer.stop();
        return false;
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click; handled as a press, it arms
    // the release that follows.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        FPressedInside = mouse->button() == Qt::LeftButton;
        const int row = RowAt(mouse->position().toPoint());
        if (row >= 0)
            FList->setCurrentItem(FList->topLevelItem(row));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a press in this list counts: the release of the click that
        // closed a list opened from this one chooses nothing.
        if (mouse->button() != Qt::LeftButton || !std::exchange(FPressedInside, false))
            return true;
        const QPoint at = mouse->position().toPoint();
        const int row = RowAt(at);
        // A release on a separator or the empty area gives row -1, which Choose ignores, so the
        // list stays open.
        if (OverArrow(at, row))
            ShowSubMenu(row);
        else
            Choose(row);
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

// 0 or less means no limit. Call it before filling, since MakeEntry shortens the texts to this
// width.
void TPopupComboVT::SetMaximumListWidth(int pixels)
{
    FMaxWidth = qMax(0, pixels);
    setMaximumWidth(FMaxWidth > 0 ? FMaxWidth : QWIDGETSIZE_MAX);
}

// Appends the sub-folders of a shell folder and returns whether there were any; ShowSubMenu drops
// the entry's arrow on false. Without a model or a root nothing is added.
bool TPopupComboVT::SetRootPIDL(const ItemIdList &root)
{
    QList<ItemIdList> lists;
    if (!FModel || root.IsNone())
        return false;
    // Listing and asking each folder for sub-folders can take time. There is no return before the
    // matching restoreOverrideCursor, which must stay so or the wait cursor would remain.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FModel->EnumeratePIDL(root, true, ShowHidden, lists);
    struct TRow
    {
        QString Name;
        ItemIdList PIDL;
    };
    QVector<TRow> rows;
    // Names are fetched once, ahead of the sort, so that comparing does not ask for them again.
    for (const ItemIdList &l : lists)
        rows.append({GetPIDLDisplayName(l), l});
    // The desktop and the computer folder keep the shell's order.
    if (!root.IsDesktop() && root != ItemIdList::RootItem(TItemRoot::Computer)) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(rows.begin(), rows.end(), [&](const TRow &a, const TRow &b) { return collator.compare(a.Name, b.Name) < 0; });
    }
    for (const TRow &r : rows) {
        // An item-ID list that begins the highlighted one belongs to a folder on the way to it, or
        // to that folder itself.
        const bool bold = !PIDLPathToHighlight.IsNone() && PIDLPathToHighlight.StartsWith(r.PIDL);
        InsertEntry(MakeEntry(r.Name, HasSubFolders(r.PIDL), bold, r.PIDL, PIDLToPath(r.PIDL)), EntryPicture(r.PIDL), -1);
    }
    QApplication::restoreOverrideCursor();
    return !rows.isEmpty();
}

// Like SetRootPIDL but for folders known by path: the model's order is kept, the entries carry no
// item-ID list and they show the plain folder icon.
bool TPopupComboVT::SetRootPath(const QString &root)
{
    QStringList paths;
    if (!FModel || root.isEmpty())
        return false;
    FModel->EnumeratePath(root, true, true, ShowHidden, paths);
    for (const QString &p : paths) {
        // The folder shown and the folders on the way to it (a whole name: "a" is not on the way to "ab").
        const QString folder = WithoutEndSlash(p);
        // With "/a/b/c" highlighted, "/a/b" is bold because the path starts with "/a/b/", while
        // "/a/bc" is not. Closing slashes are dropped on both sides for the equality test, so
        // "/a/b/c/" matches "/a/b/c".
        const bool bold = !PathToHighlight.isEmpty()
                          && (WithoutEndSlash(PathToHighlight) == folder
                              || PathToHighlight.startsWith(folder + u'/') || PathToHighlight.startsWith(folder + u'\\'));
        InsertEntry(MakeEntry(LastName(p), FModel->HasSubFolder(p), bold, ItemIdList(), p), EntryPicture(ItemIdList()), -1);
    }
    return !paths.isEmpty();
}

// An empty item-ID list stands for a separator. Other items are added without an arrow or bold, so
// they can be chosen but not opened further.
void TPopupComboVT::InsertPIDLItem(const ItemIdList &item, int position)
{
    if (item.IsNone()) {
        TEntry separator;
        separator.Separator = true;
        InsertEntry(separator, QIcon(), position);
        return;
    }
    InsertEntry(MakeEntry(GetPIDLDisplayName(item), false, false, item, PIDLToPath(item)), EntryPicture(item), position);
}

// Separators are left out, so an index into this list is not a row number; EntryRow gives the row.
QStringList TPopupComboVT::EntryTexts() const
{
    QStringList texts;
    for (const TEntry &e : FEntries)
        if (!e.Separator)
            texts << e.Text;
    return texts;
}

// Compares with the text as shown, which may have been shortened by MakeEntry. Of equal texts the
// first row is returned.
int TPopupComboVT::EntryRow(const QString &text) const
{
    for (int i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Separator && FEntries[i].Text == text)
            return i;
    return -1;
}

bool TPopupComboVT::EntryHasSubFolders(int row) const { return row >= 0 && row < FEntries.size() && FEntries[row].HasSubFolder; }

QIcon TPopupComboVT::EntryIcon(int row) const
{
    const QTreeWidgetItem *item = FList->topLevelItem(row);
    return item ? item->icon(0) : QIcon();
}

// In this widget's pixels, clipped to the visible part of the list: a row scrolled out of view
// gives an empty rectangle.
QRect TPopupComboVT::EntryTextRect(int row) const
{
    if (row < 0 || row >= FEntries.size())
        return {};
    const QRect r = FList->visualRect(FList->model()->index(row, 0)) & FList->viewport()->rect();
    return r.isEmpty() ? QRect() : QRect(FList->viewport()->mapTo(this, r.topLeft()), r.size());
}

// The cell of the arrow column, given whether or not the entry has sub-folders.
QRect TPopupComboVT::EntryArrowRect(int row) const
{
    if (row < 0 || row >= FEntries.size())
        return {};
    const QRect r = FList->visualRect(FList->model()->index(row, 1)) & FList->viewport()->rect();
    return r.isEmpty() ? QRect() : QRect(FList->viewport()->mapTo(this, r.topLeft()), r.size());
}

int TPopupComboVT::FocusedEntry() const
{
    const QModelIndex current = FList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

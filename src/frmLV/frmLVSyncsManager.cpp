/*
 * Shows one list of items through three views (details, list, cells) built over one shared model,
 * with a single view in sight at a time. Calls from the owner go to the current view through
 * FSyncBase. Input comes back through the View... methods, which first apply the frame's own rules
 * for check boxes, hot tracking, the rubber band and type-ahead, and then tell the owner through
 * its callbacks. Painting runs the other way: the views ask the Query... and Draw... methods,
 * which check the index and pass the question to FQueries. The callbacks and FQueries may be
 * unset, so the code tests them before use.
 */
#include "frmLV/frmLVSyncsManager.h"

#include "frmLV/clsLVItemModel.h"
#include "frmLV/clsLongPressTracker.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmLVListViewSync.h"
#include "frmLV/frmLVVTVSync.h"
#include "frmLV/frmSmartViewSync.h"
#include "platform/IconRegistry.h"
#include "Utils/uMainWindowServices.h"
#include "Utils/uSettings.h"
#include "Utils/uZMJob.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <utility>

// The rubber band: a half-transparent highlight rectangle over the view. It lets
// the mouse through, so the view keeps receiving the moves and the release.
class TLVSelRect : public QWidget
{
public:
    // Made without a parent: RubberBand() puts it into the viewport of the view in use when a band
    // starts. Until then nothing else owns it.
    TLVSelRect() : QWidget(nullptr)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this Qt would fill the background first and the items would not show through the
        // half-transparent colour.
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor c = palette().color(QPalette::Highlight);
        c.setAlpha(128);
        p.fillRect(rect(), c);
    }
};

// Presses and other starts of an action count; releases, mouse moves and wheel turns do not. A
// running type-ahead search therefore goes on while the pointer moves or a key is let go.
bool IsUserInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Builds the model first, then the three adapters on it, then the helpers that need a view. The
// details view is the current one from the start, so the FSyncBase calls have a target before
// SetViewMode() is first called.
TfrmLVSyncsManager::TfrmLVSyncsManager(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // A time of zero or less in the settings means 400 ms.
    FListViewHoverTime = ZMSettings::HotTrackTimeMS > 0 ? ZMSettings::HotTrackTimeMS : 400;
    const QPalette pal = palette();
    FColorWindowBackground = pal.color(QPalette::Base);
    FColorTexte = pal.color(QPalette::Text);
    FColorSelection = pal.color(QPalette::Highlight);
    FColorBackgrSelection = pal.color(QPalette::Base);
    FColorCurrTexte = pal.color(QPalette::Text);
    FColorCurrBckGrTexte = QColor(0xD6, 0xAD, 0xAD);
    FColorOdd = pal.color(QPalette::AlternateBase);
    FColorCompressed = QColor(Qt::blue);

    // One model serves all three adapters, so an item count or a column set given once holds for
    // whichever view is shown.
    FModel = new TLVItemModel(nullptr, this);
    FVTVSync = std::make_unique<TfrmLVVTVSync>(this, this, FModel);
    FSyncBase = FVTVSync.get();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVTVSync->Tree());
    // The list and cell views wait hidden, without items, until their mode is chosen.
    FListSync = std::make_unique<TfrmLVListViewSync>(this, this, FModel);
    FSmartSync = std::make_unique<TfrmSmartViewSync>(this, this, FModel);
    for (TLVItemViewSync *view : {static_cast<TLVItemViewSync *>(FListSync.get()), static_cast<TLVItemViewSync *>(FSmartSync.get())}) {
        layout->addWidget(view->Control());
        view->Control()->hide();
    }

    FZMColumnHeaders = std::make_unique<TZMColumnHeader>(FVTVSync->HeaderColumns());
    FVTVSync->SetColumnModel(FZMColumnHeaders.get());
    FIncrementalSearch = std::make_unique<TIncrementalSearch>(this, 1000);
    SelRectForm = new TLVSelRect;

    FLabelEdit = new QLineEdit(this);
    FLabelEdit->hide();
    // The tick inside the editor accepts the name as Return does.
    QAction *tick = FLabelEdit->addAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QLineEdit::TrailingPosition);
    connect(tick, &QAction::triggered, this, &TfrmLVSyncsManager::EditorAccept);
    // Return, F2, Escape and the loss of the focus are handled in eventFilter(), not by the line
    // edit itself.
    FLabelEdit->installEventFilter(this);

    FHoverTimer.setSingleShot(true);
    FHoverTimer.setObjectName(QStringLiteral("tmHotTrackSelect"));
    // As a named child the timer can be found with findChild(). It is also a member, so it is
    // destroyed before the base class deletes its children and takes itself off their list; it is
    // not deleted twice.
    FHoverTimer.setParent(this);
    connect(&FHoverTimer, &QTimer::timeout, this, &TfrmLVSyncsManager::HoverTimerFired);
    FVTVSync->ApplyViewMode(vmReport);
    // A wheel sends no sign that it has stopped, so a pause of WheelSettleMs after the last turn
    // counts as the end.
    FWheelSettle.setSingleShot(true);
    FWheelSettle.setInterval(WheelSettleMs);
    // The timer runs out after wheel scrolling, so the state before is given as true; the owner
    // hears of it if IsScrolling() now says otherwise.
    connect(&FWheelSettle, &QTimer::timeout, this, [this] { ScrollingMayHaveChanged(true); });
    for (TLVItemViewSync *view : AllViews())
        WatchScrollThumbs(view->Control());
}

// Every view tells when one of its scroll thumbs is held and let go (the list
// view scrolls sideways, the others up and down).
void TfrmLVSyncsManager::WatchScrollThumbs(QAbstractItemView *view)
{
    for (QScrollBar *bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, [this] {
            // Read before the flag changes: ScrollingMayHaveChanged() compares the state before
            // with the one after and stays silent when they are equal.
            const bool was = IsScrolling();
            FThumbHeld = true;
            ScrollingMayHaveChanged(was);
        });
        connect(bar, &QScrollBar::sliderReleased, this, [this] {
            const bool was = IsScrolling();
            FThumbHeld = false;
            ScrollingMayHaveChanged(was);
        });
    }
}

// Each turn starts the pause anew, so a run of turns is reported as one scroll with one beginning
// and one end.
void TfrmLVSyncsManager::ViewWheelScrolled()
{
    const bool was = IsScrolling();
    FWheelSettle.start();
    ScrollingMayHaveChanged(was);
}

// Reports changes, not states: the owner gets the new state, which is the opposite of the old one.
// Going from false to true calls it with true; a second wheel turn during the same scroll calls
// nothing.
void TfrmLVSyncsManager::ScrollingMayHaveChanged(bool wasScrolling)
{
    if (IsScrolling() != wasScrolling && OnLVQueryStateChange && !FClosing)
        OnLVQueryStateChange(!wasScrolling);
}

// The order matters: what could still call in (the search, the timers) is stopped first, then
// FClosing silences focus and scroll reports, and then the rows and the views go.
TfrmLVSyncsManager::~TfrmLVSyncsManager()
{
    DropTypeAhead();
    FHoverTimer.stop();
    FWheelSettle.stop();
    FClosing = true; // no event reaches the owner from here on
    // Once a band has been shown it is a child of a viewport and dies with that view. Without a
    // parent it is deleted here.
    if (SelRectForm && !SelRectForm->parent())
        delete SelRectForm;
    // Emptying the model can make the views report a focus change; FClosing is already set, so
    // ViewFocusChanged() ignores it.
    FModel->SetItemsCount(0);
    LongPressTacker.reset();
    // The views go first: while they die they may still report focus moves.
    FLabelEdit->removeEventFilter(this);
    // Left to the base class, the views would be deleted after this object's members, which their
    // handlers still use.
    for (TLVItemViewSync *view : AllViews())
        delete view->Control();
}

QList<TLVItemViewSync *> TfrmLVSyncsManager::AllViews() const
{
    return {FVTVSync.get(), FListSync.get(), FSmartSync.get()};
}

// ---------------------------------------------------------------- views

QAbstractItemView *TfrmLVSyncsManager::CurrentListView() const { return FSyncBase->Control(); }
QHeaderView *TfrmLVSyncsManager::ReportHeader() const { return FVTVSync->Tree()->header(); }

// The room the column header takes above the rows; 0 in the modes without one or while it is
// hidden.
int TfrmLVSyncsManager::HeaderHeight() const
{
    if (FSyncBase == FVTVSync.get() && FViewMode == vmReport && ReportHeader()->isVisible())
        return ReportHeader()->height();
    return 0;
}

// Moves the focused item and the keyboard focus from the old view to the new one. Both are read at
// the top, because hiding the old view and changing FSyncBase would lose them.
void TfrmLVSyncsManager::SetViewMode(TLVViewMode mode)
{
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    if (!LongPressTacker) {
        LongPressTacker = std::make_unique<TLongPressTracker>(this);
        connect(LongPressTacker.get(), &TLongPressTracker::OnLongPress, this, [this] { FLongPressed = true; });
    }
    FLongPressed = false;
    const int focused = FSyncBase->FocusedItemIndex();
    FViewMode = mode;
    // The icon and thumbnail modes share the cell view; a mode not named here, the report among
    // them, is shown by the details view.
    TLVItemViewSync *target = mode == vmList                       ? static_cast<TLVItemViewSync *>(FListSync.get())
                              : mode == vmIcon || mode == vmThumbs ? static_cast<TLVItemViewSync *>(FSmartSync.get())
                                                                   : FVTVSync.get();
    // The editor and the band belong to the view still in use. They end before FSyncBase changes,
    // since EditStop() hands the keys back to CurrentListView().
    EditStop();
    HideSelRect();
    target->Attach(true);
    if (!ZMSettings::GUIFontUseSystem && !ZMSettings::GUIFont.isEmpty())
        target->Control()->setFont(QFont(ZMSettings::GUIFont, ZMSettings::GUIFontSize));
    target->ApplyViewMode(mode);
    FSyncBase = target;
    target->Control()->show();
    target->Control()->raise();
    for (TLVItemViewSync *view : AllViews())
        if (view != target) {
            // The target is already shown at this point, so the frame is not left without a view
            // between the two.
            view->Control()->hide();
            view->Attach(view == FVTVSync.get()); // the details view keeps its columns
        }
    // Hiding a view that has the keyboard focus makes Qt pass it along the focus chain, so it is
    // set on the new view explicitly.
    if (hadFocus && target->Control()->focusPolicy() != Qt::NoFocus)
        target->Control()->setFocus();
    // The item is focused first and scrolled to afterwards, and wholly into sight (partial is
    // false), since the new view has its own scroll position.
    if (focused >= 0) {
        target->SetFocusedItemIndex(focused);
        target->MakeVisible(focused, false);
    }
}

bool TfrmLVSyncsManager::InRange(int index) const { return index >= 0 && index < ItemsCount(); }
int TfrmLVSyncsManager::ItemsCount() const { return FModel->ItemsCount(); }

// Starts a new list: the band, the typed search text and the hot item refer to the old rows and
// are dropped before the views hear of the new count.
void TfrmLVSyncsManager::SetItemsCount(int count)
{
    HideSelRect();
    FIncrementalSearch->Reset();
    FHotItem = -1;
    FHotTrackToSelect = -1;
    FModel->SetItemsCount(count);
    // Set after the model call, as a focus change reported during that call stores an old index
    // here through ViewFocusChanged().
    FPreviousIndexFocused = -1;
}

// Rows move, so the hot indices may now mean other items. A hover timer still running then finds
// -1 and focuses nothing. Unlike SetItemsCount(), the typed search text is kept.
void TfrmLVSyncsManager::ItemsInserted(int first, int count)
{
    FHotItem = -1;
    FHotTrackToSelect = -1;
    FModel->InsertItems(first, count);
}

// The hot indices are cleared before the rows go, for the same reason as in ItemsInserted().
void TfrmLVSyncsManager::ItemsRemoved(int first, int count)
{
    FHotItem = -1;
    FHotTrackToSelect = -1;
    FModel->RemoveItems(first, count);
}

int TfrmLVSyncsManager::FocusedItemIndex() const { return FSyncBase->FocusedItemIndex(); }
void TfrmLVSyncsManager::SetFocusedItemIndex(int index) { FSyncBase->SetFocusedItemIndex(index); }
QPoint TfrmLVSyncsManager::OffsetXY() const { return FSyncBase->OffsetXY(); }
void TfrmLVSyncsManager::SetOffsetXY(const QPoint &offset) { FSyncBase->SetOffsetXY(offset); }
void TfrmLVSyncsManager::SetVertOffset(int y) { FSyncBase->SetVertOffset(y); }

// The range check lets callers pass -1 or an index that is gone, as ViewMouseMove() does with the
// previous hot item.
void TfrmLVSyncsManager::RepaintItem(int index)
{
    if (InRange(index))
        FSyncBase->RepaintItem(index);
}

void TfrmLVSyncsManager::RepaintAll() { FSyncBase->RepaintAll(); }

void TfrmLVSyncsManager::MakeVisible(int index, bool partial)
{
    if (InRange(index))
        FSyncBase->MakeVisible(index, partial);
}

QRect TfrmLVSyncsManager::GetDisplayRect(int index) const
{
    return InRange(index) ? FSyncBase->GetDisplayRect(index) : QRect();
}

QRect TfrmLVSyncsManager::GetLabelRect(int index) const
{
    return InRange(index) ? FSyncBase->GetLabelRect(index) : QRect();
}

int TfrmLVSyncsManager::GetItemAt(int x, int y) const { return FSyncBase->GetItemAt(x, y); }
void TfrmLVSyncsManager::BeginUpdate() { FSyncBase->BeginUpdate(); }
void TfrmLVSyncsManager::EndUpdate() { FSyncBase->EndUpdate(); }
QPoint TfrmLVSyncsManager::ClientToScreen(const QPoint &p) const { return FSyncBase->ClientToScreen(p); }
QPoint TfrmLVSyncsManager::ScreenToClient(const QPoint &p) const { return FSyncBase->ScreenToClient(p); }

void TfrmLVSyncsManager::SetColumns(const QVector<TLVColumn> &columns) { FModel->SetColumns(columns); }
QVector<TLVColumn> TfrmLVSyncsManager::Columns() const { return FModel->Columns(); }

// The two sort images become Qt's own sort arrow, and any other image goes to the model. The one
// not in use is switched off (the arrow hidden, or -1 for the model), so the header does not show
// both.
void TfrmLVSyncsManager::SetSortingHeaderIcon(int columnIndex, int imageIndex)
{
    QHeaderView *header = ReportHeader();
    const bool arrow = imageIndex == SortAscendingImage || imageIndex == SortDescendingImage;
    header->setSortIndicatorShown(arrow);
    if (arrow)
        header->setSortIndicator(columnIndex, imageIndex == SortAscendingImage ? Qt::AscendingOrder : Qt::DescendingOrder);
    FModel->SetSortingHeaderIcon(columnIndex, arrow ? -1 : imageIndex);
}

void TfrmLVSyncsManager::SetListCursor(const QCursor &cursor) { CurrentListView()->viewport()->setCursor(cursor); }

// The details view alone is repainted, even when another one is in sight; a hidden view picks the
// setting up when it is painted.
void TfrmLVSyncsManager::SetShowGridLineInReport(bool show)
{
    FShowGridLines = show;
    FVTVSync->RepaintAll();
}

void TfrmLVSyncsManager::SetViewsPaletteColor(QPalette::ColorRole role, const QColor &c)
{
    for (TLVItemViewSync *view : AllViews()) {
        // The palette is a copy: the role is changed in it and the whole set back, which leaves
        // the other roles as they are.
        QPalette pal = view->Control()->palette();
        pal.setColor(role, c);
        view->Control()->setPalette(pal);
        // The viewport too: under the skin's style sheet it holds a palette of
        // its own, and the list's part below its rows kept that colour.
        QWidget *viewport = view->Control()->viewport();
        QPalette inside = viewport->palette();
        inside.setColor(role, c);
        viewport->setPalette(inside);
    }
}

void TfrmLVSyncsManager::SetColorWindowBackground(const QColor &c)
{
    FColorWindowBackground = c;
    SetViewsPaletteColor(QPalette::Base, c);
}

void TfrmLVSyncsManager::SetColorTexte(const QColor &c)
{
    FColorTexte = c;
    SetViewsPaletteColor(QPalette::Text, c);
}

void TfrmLVSyncsManager::SetListModeIndentation(int value)
{
    FListModeIndentation = qMax(1, value);
    FListSync->SetIndentation(FListModeIndentation);
}

// ---------------------------------------------------------------- queries

void TfrmLVSyncsManager::UnbindEvents()
{
    // Comes before SetItemQueries(nullptr), which would otherwise find the search running and
    // queue the keys that waited for it.
    DropTypeAhead();
    OnLVQueryDisplayInfotip = nullptr;
    OnLVQueryGetTooltip = nullptr;
    OnLVQueryThumbnail = nullptr;
    OnQueryAfterNodePaint = nullptr;
    OnLVFocusChanged = nullptr;
    OnLVContextPopup = nullptr;
    OnLVItemDblClick = nullptr;
    OnLVItemCheckClicked = nullptr;
    OnLVItemSelChngdByList = nullptr;
    OnQuerySelectionSnapShot = nullptr;
    OnQueryEdited = nullptr;
    OnEditionAborted = nullptr;
    OnLVEnter = nullptr;
    OnLVExit = nullptr;
    OnLVQueryHeaderClick = nullptr;
    OnLVQueryKeyDown = nullptr;
    OnLVQueryMouseDown = nullptr;
    OnLVQueryMouseUp = nullptr;
    OnLVQueryMouseMove = nullptr;
    OnLVMouseLeave = nullptr;
    OnLVQueryItemLongPress = nullptr;
    OnLVQueryStateChange = nullptr;
    SetItemQueries(nullptr);
}

void TfrmLVSyncsManager::SetItemQueries(TLVItemQueries *queries)
{
    // Setting the same queries again leaves a running search alone.
    if (queries != FQueries && FScan.Running) {
        // The list searched is no longer shown; keys that waited go to the one shown.
        FScan.Running = false;
        // Queued, not run here: at this point FQueries still holds the old list's queries, and the
        // keys must be answered from the new ones.
        if (!FTypedKeys.isEmpty())
            QueueTypeAhead();
    }
    FQueries = queries;
    FModel->SetQueries(queries);
}

// As in the queries below, an index out of range or missing queries gives the neutral answer
// (false, -1, an empty text or an invalid colour). Painting and input code can therefore pass
// FocusedItemIndex() even when it is -1.
bool TfrmLVSyncsManager::QuerySelected(int index) const { return InRange(index) && FQueries && FQueries->QuerySelected(index); }

bool TfrmLVSyncsManager::QueryBolded(int index) const { return InRange(index) && FQueries && FQueries->QueryBolded(index); }

bool TfrmLVSyncsManager::QueryFolder(int index) const { return InRange(index) && FQueries && FQueries->QueryFolder(index); }

bool TfrmLVSyncsManager::QueryUpDir(int index) const { return InRange(index) && FQueries && FQueries->QueryUpDir(index); }

bool TfrmLVSyncsManager::QueryCompressed(int index) const
{
    return InRange(index) && FQueries && FQueries->QueryCompressed(index);
}

QColor TfrmLVSyncsManager::QueryCustomColor(int index) const
{
    return InRange(index) && FQueries ? FQueries->QueryCustomColor(index) : QColor();
}

QString TfrmLVSyncsManager::QueryText(int index, int column) const
{
    return InRange(index) && FQueries ? FQueries->QueryText(index, column) : QString();
}

int TfrmLVSyncsManager::QueryImageIndex(int index, int column, bool overlay, bool *ghosted) const
{
    // Set before the checks, so the caller reads a defined value when nothing is asked.
    if (ghosted)
        *ghosted = false;
    return InRange(index) && FQueries ? FQueries->QueryImageIndex(index, column, overlay, ghosted) : -1;
}

void TfrmLVSyncsManager::QueryInitItem(int index) const
{
    if (InRange(index) && FQueries)
        FQueries->QueryInitItem(index);
}

// The text comes from the owner's callback, which fills it in; without a callback or for a bad
// index it stays empty.
QString TfrmLVSyncsManager::QueryTooltip(int index) const
{
    QString hint;
    if (InRange(index) && OnLVQueryGetTooltip)
        OnLVQueryGetTooltip(index, hint);
    return hint;
}

// ---------------------------------------------------------------- drawing rules

bool TfrmLVSyncsManager::CustomColors() const { return ZMSettings::UserColor || ZMSettings::ImmersiveSkin; }

int TfrmLVSyncsManager::ThumbnailSize() const { return qMax(16, ZMSettings::Size); }

// Sizes are given for 96 dpi and cut down to whole pixels: 16 becomes 20 at 120 dpi, while 1 stays
// 1 at 144 dpi (1.5 cut). Without a screen 96 dpi is assumed.
int TfrmLVSyncsManager::ScaledPx(int px) const
{
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    return int(px * dpi / 96.0);
}

static QFont ToggledBold(QFont f)
{
    f.setBold(!f.bold()); // a bold style becomes plain, any other bold alone
    return f;
}

// Later rules override earlier ones. For the background the focused item beats the selected one,
// but for the text the selected one wins; with custom colours an item that is both gets the focus
// background and the selection text colour.
TfrmLVSyncsManager::TItemLook TfrmLVSyncsManager::ItemLook(int index, bool oddRow, const QFont &baseFont,
                                                            bool withUnderline) const
{
    TItemLook look;
    const bool custom = CustomColors();
    const bool selected = QuerySelected(index);
    const bool focused = index == FocusedItemIndex();
    const QPalette &pal = CurrentListView()->palette();

    look.Background = FColorWindowBackground;
    if (custom) {
        // The colour for odd rows applies in the report alone, and selection or focus then covers
        // it.
        if (oddRow && ZMSettings::OddLine && FViewMode == vmReport)
            look.Background = FColorOdd;
        if (selected)
            look.Background = FColorBackgrSelection;
        if (focused)
            look.Background = FColorCurrBckGrTexte;
    } else if (selected || focused) {
        // Without custom colours selected and focused items look the same, both in the system's
        // highlight.
        look.Background = pal.color(QPalette::Highlight);
    }

    look.Font = baseFont;
    if (QueryBolded(index))
        look.Font = ToggledBold(look.Font);
    // A second toggle, not a plain setBold(true): a bolded item that is also selected goes back to
    // the base weight and so still differs from its selected neighbours.
    if (custom && ZMSettings::SelectedBold && selected)
        look.Font = ToggledBold(look.Font);
    if (withUnderline && ZMSettings::UnderlineFolders && QueryFolder(index))
        look.Font.setUnderline(true);

    if (FQueries) {
        // The item's own colour comes first; an invalid one means it has none, and then compressed
        // items get theirs and the rest the normal text colour.
        look.Text = QueryCustomColor(index);
        if (!look.Text.isValid())
            look.Text = QueryCompressed(index) ? FColorCompressed : FColorTexte;
    } else {
        look.Text = pal.color(QPalette::WindowText);
    }
    // Runs last, so selection and focus replace the item's own colour and stay readable on their
    // background.
    if (custom) {
        if (selected)
            look.Text = FColorSelection;
        else if (focused)
            look.Text = FColorCurrTexte;
    } else if (selected || focused) {
        look.Text = pal.color(QPalette::HighlightedText);
    }
    return look;
}

// Overlay n of the image lists: 0 shared, 1 link.
static int OverlayImageIndex(int overlay)
{
    if (overlay == 1)
        return IconRegistry::Instance().IndexOf({QStringLiteral("emblem-symbolic-link")}, TFallbackIcon::Link);
    if (overlay == 0)
        return IconRegistry::Instance().IndexOf({QStringLiteral("emblem-shared")}, TFallbackIcon::Link);
    return -1;
}

// Draws nothing at all without a picture, the overlay included. Only the picture is faded when
// ghosted.
void DrawItemPicture(QPainter *p, const QRect &r, int imageIndex, int overlayIndex, bool ghosted)
{
    const QPixmap pm = imageIndex < 0 ? QPixmap() : IconRegistry::Instance().Pixmap(imageIndex, r.width());
    if (pm.isNull())
        return;
    p->save();
    if (ghosted)
        p->setOpacity(0.5);
    p->drawPixmap(r, pm);
    // Back to full strength before the overlay, which stays clear on a ghosted item.
    p->setOpacity(1.0);
    if (const int overlay = OverlayImageIndex(overlayIndex); overlay >= 0) {
        const QPixmap ov = IconRegistry::Instance().Pixmap(overlay, r.width() / 2);
        // The overlay fills the lower left quarter: in a 16 by 16 square at 0,0 it takes 8 by 8
        // pixels from 0,8.
        if (!ov.isNull())
            p->drawPixmap(QRect(r.left(), r.top() + r.height() / 2, r.width() / 2, r.height() / 2), ov);
    }
    p->restore();
}

void TfrmLVSyncsManager::DrawImage(QPainter *p, const QRect &r, int imageIndex, int overlayIndex, bool ghosted) const
{
    DrawItemPicture(p, r, imageIndex, overlayIndex, ghosted);
}

// Drawing and hit testing both use this rectangle, so a click counts exactly where the box is
// painted. At 96 dpi a row 20 px high gets a 16 px box 2 px below its top and 1 px from its left
// edge.
QRect TfrmLVSyncsManager::CheckBoxRect(const QRect &displayRect) const
{
    const int size = ScaledPx(16);
    return {displayRect.left() + ScaledPx(1), displayRect.top() + (displayRect.height() - size) / 2, size, size};
}

// Selected items always show their box; an unselected one shows an empty box while it is the hot
// item and no band is drawn. The up-dir entry gets none.
void TfrmLVSyncsManager::DrawCheckBox(QPainter *p, const QRect &displayRect, int index) const
{
    if (!ZMSettings::ShowCheckBoxes || QueryUpDir(index))
        return;
    const bool selected = QuerySelected(index);
    if (!selected && (index != FHotItem || RubberBandShown()))
        return;
    QStyleOptionButton opt;
    opt.initFrom(CurrentListView());
    opt.rect = CheckBoxRect(displayRect);
    opt.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
    CurrentListView()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, CurrentListView());
}

void TfrmLVSyncsManager::DrawThumbnail(int index, const QRect &square, QPainter *p) const
{
    if (OnLVQueryThumbnail)
        OnLVQueryThumbnail(index, square, p);
}

void TfrmLVSyncsManager::DrawAfterCell(int index, QPainter *p, const QRect &cell, int column) const
{
    if (OnQueryAfterNodePaint)
        OnQueryAfterNodePaint(index, p, cell, column);
}

// Asks whether the band itself was hidden. isVisible() would also turn false when a parent is
// hidden, while the band is still in progress.
bool TfrmLVSyncsManager::RubberBandShown() const { return SelRectForm && !SelRectForm->isHidden(); }

// ---------------------------------------------------------------- input

int TfrmLVSyncsManager::CheckBoxHit(const QPoint &pos) const
{
    // While a band is drawn the pointer passes over boxes without meaning them.
    if (RubberBandShown())
        return -1;
    const int item = GetItemAt(pos.x(), pos.y());
    if (item < 0)
        return -1;
    return CheckBoxRect(GetDisplayRect(item)).contains(pos) ? item : -1;
}

bool TfrmLVSyncsManager::IsOnCheckBox(const QPoint &pos) const
{
    return ZMSettings::ShowCheckBoxes && OnLVItemCheckClicked && !QueryUpDir(FocusedItemIndex()) && CheckBoxHit(pos) >= 0;
}

// With Ctrl or Shift held the click is not taken as one on the box, so the caller goes on with its
// other rules. True means the click has been used up.
bool TfrmLVSyncsManager::CheckBoxClick(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    if (RubberBandShown() || (mods & (Qt::ControlModifier | Qt::ShiftModifier)) || !ZMSettings::ShowCheckBoxes)
        return false;
    const int hit = CheckBoxHit(pos);
    if (hit < 0 || !OnLVItemCheckClicked || QueryUpDir(FocusedItemIndex()))
        return false;
    OnLVItemCheckClicked(hit);
    return true;
}

// The check box comes first, or ticking an item under single-click activation would open it as
// well.
bool TfrmLVSyncsManager::ViewClick(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    if (CheckBoxClick(pos, mods))
        return true;
    if (!ZMSettings::HotTrackAndSingleClick)
        return false;
    // Clicks beside the items are reported too, with a negative index, so the owner has to expect
    // one.
    if (OnLVItemDblClick)
        OnLVItemDblClick(GetItemAt(pos.x(), pos.y()));
    return true;
}

bool TfrmLVSyncsManager::ViewDblClick(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    // A double click on a box counts as a click on the box and does not open the item.
    if (CheckBoxClick(pos, mods))
        return true;
    // With single-click activation the first click of the pair opened the
    // item already; the second would open whatever lies under the pointer in
    // the folder just shown (or run a file there).
    if (ZMSettings::HotTrackAndSingleClick)
        return true;
    if (OnLVItemDblClick)
        OnLVItemDblClick(GetItemAt(pos.x(), pos.y()));
    return true;
}

// A request on a check box belongs to the box: its menu opens if that item is the hot one, and the
// item's own menu does not open in either case.
bool TfrmLVSyncsManager::ViewContextPopup(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier)) && ZMSettings::ShowCheckBoxes && FCheckBoxPopupMenu
        && !QueryUpDir(FocusedItemIndex())) {
        const int hit = CheckBoxHit(pos);
        if (hit >= 0) {
            if (hit == FHotItem)
                FCheckBoxPopupMenu->popup(ClientToScreen(pos));
            return true;
        }
    }
    if (OnLVContextPopup)
        OnLVContextPopup(GetItemAt(pos.x(), pos.y()), pos);
    return true;
}

bool TfrmLVSyncsManager::ViewMouseDown(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // The band goes by the buttons held down, while the owner below is told the button that
    // changed. The owner hears of the press whether or not the band took it.
    const bool handled = RubberBand(e->buttons(), pos);
    if (OnLVQueryMouseDown)
        OnLVQueryMouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
    return handled;
}

bool TfrmLVSyncsManager::ViewMouseMove(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    QWidget *viewport = CurrentListView()->viewport();
    // Takes off the pointing hand left by an earlier move; it is set again below if the pointer is
    // over an item.
    viewport->unsetCursor();
    // While the band takes the moves, the hot item stays as it was and the owner is not told of
    // them.
    if (RubberBand(e->buttons(), pos))
        return true;
    if (ZMSettings::HotTrackAndSingleClick || ZMSettings::ShowCheckBoxes) {
        const int item = GetItemAt(pos.x(), pos.y());
        const int old = FHotItem;
        FHotItem = item;
        if (ZMSettings::HotTrackAndSingleClick && item >= 0) {
            viewport->setCursor(Qt::PointingHandCursor);
            FHotTrackToSelect = item;
            // Every move over an item starts the time anew, so the timer runs out once the pointer
            // rests.
            FHoverTimer.start(FListViewHoverTime);
        }
        // Both rows change: the old one loses its empty check box and the new one gets it. An
        // index of -1 is ignored.
        if (old != item) {
            RepaintItem(old);
            RepaintItem(item);
        }
    }
    if (OnLVQueryMouseMove)
        OnLVQueryMouseMove(e->buttons(), e->modifiers(), pos.x(), pos.y());
    return false;
}

// No item is hot once the pointer is off the list: its empty check box goes.
void TfrmLVSyncsManager::ViewMouseLeave()
{
    // The hot item is cleared before the repaint is asked for, so the row is painted without its
    // box.
    RepaintItem(std::exchange(FHotItem, -1));
    if (OnLVMouseLeave)
        OnLVMouseLeave();
}

bool TfrmLVSyncsManager::ViewMouseUp(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // The long-press tracker set the flag while the button was down. It is cleared at the next
    // release of whatever button, but the owner is told only for the left one, let go over an
    // item.
    if (FLongPressed) {
        FLongPressed = false;
        if (e->button() == Qt::LeftButton && GetItemAt(pos.x(), pos.y()) >= 0 && OnLVQueryItemLongPress)
            OnLVQueryItemLongPress(FocusedItemIndex());
    }
    // With the left button no longer held, this call ends the band.
    const bool handled = RubberBand(e->buttons(), pos);
    if (OnLVQueryMouseUp)
        OnLVQueryMouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
    return handled;
}

// Resting on an item focuses it only while the program's main window is the
// active one (a frame shown outside it: while its own window is).
bool TfrmLVSyncsManager::MainWindowIsActive() const
{
    const QWidget *main = MainWindowWidget();
    return main ? main->isActiveWindow() : isActiveWindow();
}

// Looks at the pointer's place again, since the list may have scrolled or changed since the last
// move. It acts only if the item there is still the one the timer was started for.
void TfrmLVSyncsManager::HoverTimerFired()
{
    const QPoint pos = CurrentListView()->viewport()->mapFromGlobal(QCursor::pos());
    const int item = GetItemAt(pos.x(), pos.y());
    if (item < 0 || item != FHotTrackToSelect || !MainWindowIsActive())
        return;
    if (CurrentListView()->focusPolicy() != Qt::NoFocus)
        CurrentListView()->setFocus();
    SetFocusedItemIndex(item);
    RepaintItem(item);
}

bool TfrmLVSyncsManager::ViewKeyDown(QKeyEvent *e)
{
    // A key being replayed must pass: queued again, it would go round for ever.
    if (IsTypeAheadRunning() && !FReplaying) {
        // A key typed while the search runs waits its turn; any other first
        // lets the search and the waiting keys end, so it acts on their row.
        if (IsWaitingKey(CurrentListView(), e)) {
            // The time is kept with the key, so that TypeAhead() later measures the pauses between
            // the strokes as they were typed.
            FTypedKeys.append({e->key(), e->modifiers(), e->text(), TIncrementalSearch::Now()});
            return true;
        }
        FinishTypeAhead();
    }
    if (!OnLVQueryKeyDown)
        return false;
    // The owner gets the key as a variable it can change; set to 0, it means the key has been used
    // and the view must not act on it.
    int key = e->key();
    OnLVQueryKeyDown(key, e->modifiers());
    return key == 0;
}

bool TfrmLVSyncsManager::ViewCharInput(const QString &text) { return TypeAhead(text); }

// ---------------------------------------------------------------- type-ahead

// While the search runs, the application's input is watched: whatever is not
// a key that waits its turn first lets the search end.
class TfrmLVSyncsManager::TTypeAheadInputWatch : public QObject
{
public:
    // The object's lifetime is the switch: the application's events are watched from here until it
    // is destroyed.
    explicit TTypeAheadInputWatch(TfrmLVSyncsManager *frame) : FFrame(frame) { qApp->installEventFilter(this); }
    ~TTypeAheadInputWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key's shortcut, if it has one, comes after the override as a Shortcut event.
        if (event->type() != QEvent::ShortcutOverride && IsUserInputEvent(event->type())
            && !FFrame->IsWaitingKey(watched, event))
            FFrame->FinishTypeAhead();
        // The event goes on to its receiver, which then acts on the finished search's row.
        // RunTypeAhead() drops this watch when the search ends, possibly during the call above, so
        // no member is touched after it.
        return false;
    }

private:
    TfrmLVSyncsManager *FFrame;
};

// A key to the list without Ctrl, Alt or Meta that types text: it may wait
// for the search before it.
bool TfrmLVSyncsManager::IsWaitingKey(const QObject *receiver, const QEvent *event) const
{
    if (receiver != CurrentListView() || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QString text = key->text();
    // Shift is allowed, as it types capitals. With the other modifiers the key is a command, which
    // must act on the search's result and so ends the search.
    return !text.isEmpty() && text.at(0).isPrint()
           && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Called with true after each unfinished slice; the watch that exists is kept, so the application
// has one filter and not a growing number.
void TfrmLVSyncsManager::WatchInputWhileTypeAheadRuns(bool watch)
{
    if (watch && !FInputWatch)
        FInputWatch = std::make_unique<TTypeAheadInputWatch>(this);
    else if (!watch)
        FInputWatch.reset();
}

// Adds the text to the search typed so far and looks for it. False means the key was not used for
// searching: nothing to search in, a sign that cannot be printed, or an empty search text.
bool TfrmLVSyncsManager::TypeAhead(const QString &text)
{
    if (!FQueries || ItemsCount() == 0 || text.isEmpty() || !TIncrementalSearch::IsPrintable(text.at(0)))
        return false;
    const QString search = FIncrementalSearch->UpdateBuffer(text, {}, FReplaying ? FReplaying->TypedAtMs : -1);
    if (search.isEmpty())
        return false;
    // Replaces a search that may still be running, so the longer text is looked for from the
    // focused row.
    StartTypeAheadScan(search);
    if (!FReplaying) // a key handled in its turn: the loop that handed it goes on
        RunTypeAhead(false);
    return true;
}

void TfrmLVSyncsManager::QueueTypeAhead()
{
    // One call at most waits in the event loop, however often this is asked.
    if (FScan.Queued)
        return;
    FScan.Queued = true;
    RunAfterPendingEvents(this, [this] {
        // Cleared before the run, which queues the next slice itself when rows are left.
        FScan.Queued = false;
        RunTypeAhead(false);
    });
}

// Gives the search up without moving the focus. A call already queued still comes, and finds
// neither a search nor keys to handle.
void TfrmLVSyncsManager::DropTypeAhead()
{
    FScan.Running = false;
    FTypedKeys.clear();
    FInputWatch.reset();
}

// Expects at least one item. With row 4 of 10 focused, "a" starts at row 5, while "ab" starts at
// row 4 and so may stay there. With row 9 focused, "a" would start at 10 and begins at 0 instead;
// no focused row also leads to 0.
void TfrmLVSyncsManager::StartTypeAheadScan(const QString &search)
{
    const int count = ItemsCount();
    const int focused = FocusedItemIndex();
    int start = search.size() == 1 ? focused + 1 : focused; // the same letter again moves on
    if (start < 0 || start >= count)
        start = 0;
    // The row count is stored twice: once to notice changes and once to count down the rows left.
    // Queued is carried over, because a call already waiting would otherwise be joined by a second
    // one.
    FScan = {true, search, start, count, count, nullptr, FScan.Queued};
}

// Tries rows for one slice (all of them when whole); false while rows are left.
bool TfrmLVSyncsManager::ScanTypeAheadSlice(bool whole)
{
    // Rows taken out, put in or ordered anew since the last slice: the search
    // starts again from the focused row, as a key typed now would.
    if (FScan.Left < FScan.Count
        && (ItemsCount() != FScan.Count || !FQueries
            || FQueries->QueryRowRecord((FScan.Next + FScan.Count - 1) % FScan.Count) != FScan.Last)) {
        // Nothing left to search in: the search ends as if it had found no match.
        if (ItemsCount() == 0 || !FQueries) {
            FScan.Running = false;
            return true;
        }
        // Sets up the search again with the new row count and goes straight on with this slice.
        StartTypeAheadScan(FScan.Text);
    }
    QElapsedTimer spent;
    spent.start();
    for (int tried = 0; FScan.Left > 0; ++tried) {
        // The clock is read once in 256 rows to keep it cheap. The first 256 are tried whatever
        // the time, so every slice gets further.
        if (!whole && tried > 0 && tried % 256 == 0 && spent.elapsed() >= TypeAheadSliceMs)
            break;
        const int i = FScan.Next;
        // Goes round past the end: from row 7 of 10 the order is 7, 8, 9, 0 up to 6, and Left
        // stops it after each row was tried once.
        FScan.Next = (i + 1) % FScan.Count;
        --FScan.Left;
        if (QueryText(i, 0).startsWith(FScan.Text, Qt::CaseInsensitive)) {
            // Ended before the focus moves, so that code called by the focus change does not find
            // this search still running.
            FScan.Running = false;
            const int old = FocusedItemIndex();
            SetFocusedItemIndex(i);
            RepaintItem(old);
            MakeVisible(i, false);
            return true;
        }
    }
    // No row matches: the focus stays where it was.
    if (FScan.Left == 0) {
        FScan.Running = false;
        return true;
    }
    // Remembers which record the last tried row held; the next slice compares it to notice a new
    // order even when the count is the same. With Next at 0 of 10 rows that is row 9, hence the
    // addition of Count before the remainder.
    FScan.Last = FQueries->QueryRowRecord((FScan.Next + FScan.Count - 1) % FScan.Count);
    return false;
}

// Runs the search a slice (or whole), then hands the keys that waited to the
// list in their order, until one starts a search that goes on at the next turn.
void TfrmLVSyncsManager::RunTypeAhead(bool whole)
{
    // Goes round until neither a search nor a waiting key is left, because a replayed key may
    // start another search. With whole set the slices have no time limit, so it all ends within
    // this call.
    while (IsTypeAheadRunning()) {
        if (FScan.Running && !ScanTypeAheadSlice(whole)) {
            FIncrementalSearch->Hold();
            WatchInputWhileTypeAheadRuns(true);
            QueueTypeAhead();
            return;
        }
        if (FTypedKeys.isEmpty())
            break;
        // Taken out of the list before it is sent, so the list may change while the key is
        // handled.
        const TTypedKey key = FTypedKeys.takeFirst();
        // Points to the local key and so holds only during the call below. It tells ViewKeyDown()
        // not to queue the key and TypeAhead() to leave the running to this loop.
        FReplaying = &key;
        QKeyEvent e(QEvent::KeyPress, key.Key, key.Modifiers, key.Text);
        // Sent, not posted: the view must handle the key before the next one is taken and while
        // FReplaying is set. The input watch lets it pass, as it is a key of the waiting kind.
        QCoreApplication::sendEvent(CurrentListView(), &e);
        FReplaying = nullptr;
    }
    WatchInputWhileTypeAheadRuns(false);
    FIncrementalSearch->Release();
}

void TfrmLVSyncsManager::ViewFocusIn()
{
    // A list entered without a focused item gets its first one, so that the keys have a row to
    // start from.
    if (ItemsCount() > 0 && FocusedItemIndex() < 0)
        SetFocusedItemIndex(0);
    RepaintItem(FocusedItemIndex());
    if (OnLVEnter)
        OnLVEnter(CurrentListView());
}

void TfrmLVSyncsManager::ViewFocusOut()
{
    if (FClosing)
        return;
    if (OnLVExit)
        OnLVExit(CurrentListView());
    RepaintItem(FocusedItemIndex());
}

// Both rows are asked to repaint before the owner is told, as the owner's callback may change the
// list and with it what the indices mean.
void TfrmLVSyncsManager::ViewFocusChanged(int oldIndex, int newIndex)
{
    if (FClosing)
        return;
    FPreviousIndexFocused = oldIndex;
    RepaintItem(oldIndex);
    RepaintItem(newIndex);
    if (OnLVFocusChanged)
        OnLVFocusChanged(CurrentListView(), oldIndex, newIndex);
}

void TfrmLVSyncsManager::ViewHeaderClicked(int column, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                           const QPoint &pos)
{
    if (OnLVQueryHeaderClick)
        OnLVQueryHeaderClick(column, button, mods, pos.x(), pos.y());
}

void TfrmLVSyncsManager::ViewColumnResized(int column, int newWidth)
{
    if (IsViewModeWithThumbs())
        return; // the one wide column follows the view's width
    FModel->SetColumnWidth(column, newWidth);
    // A default column keeps its width for the next time the default set is shown.
    if (FZMColumnHeaders->IsDefaultColumns && !FVTVSync->HeaderColumns()->InUpdate() && column >= 0
        && column < FModel->Columns().size()) {
        // The width is stored under the column's tag, not its position, so it still fits when the
        // columns stand in another order. Columns with a tag outside the default set are left out.
        const int tag = FModel->Columns()[column].Tag;
        if (tag >= 0 && tag < DefaultColumnCount)
            FZMColumnHeaders->ColDefaultTitleSizes[tag] = newWidth;
    }
    // The open editor keeps to the name column less its margins and the icon: a column 100 px wide
    // at 96 dpi leaves 100 - 8 - 16 = 76 px.
    if (column == 0 && FIsEditing && FViewMode == vmReport)
        FLabelEdit->resize(newWidth - 2 * ScaledPx(4) - ScaledPx(16), FLabelEdit->height());
}

void TfrmLVSyncsManager::ViewInfotip(int index)
{
    if (OnLVQueryDisplayInfotip)
        OnLVQueryDisplayInfotip(index);
}

// The frame has no use for the keys itself and hands them to the view in sight.
void TfrmLVSyncsManager::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (CurrentListView()->focusPolicy() != Qt::NoFocus)
        CurrentListView()->setFocus();
}

// ---------------------------------------------------------------- rubber band

bool TfrmLVSyncsManager::RubberBand(Qt::MouseButtons buttons, const QPoint &pt)
{
    // Without someone to take the selection changes there is no band.
    if (!ZMSettings::ShowRectangleMarquee || !OnLVItemSelChngdByList)
        return false;
    const bool left = buttons & Qt::LeftButton;
    QWidget *viewport = CurrentListView()->viewport();
    if (left && !RubberBandShown()) {
        // A band starts on empty space; over an item the press is left to the view.
        if (GetItemAt(pt.x(), pt.y()) >= 0) {
            HideSelRect();
            return false;
        }
        // The view may have changed since the last band. A change of parent hides the widget, so
        // show() has to follow.
        SelRectForm->setParent(viewport);
        FSelRectOriginPt = pt;
        SelRectForm->setGeometry(QRect(pt, QSize(0, 0)));
        SelRectForm->show();
        FItemsUnderSelRect.clear();
        // The selection as it was before the band; items the band leaves again get their state
        // back from it.
        FSelectionSnapShot.clear();
        if (OnQuerySelectionSnapShot)
            OnQuerySelectionSnapShot(FSelectionSnapShot);
        return true;
    }
    if (left && RubberBandShown()) {
        const int threshold = QApplication::startDragDistance();
        // Both directions must pass the drag distance: at a distance of 10, a move of 40 across
        // and 5 down draws nothing yet. This keeps a shaky click from selecting.
        if (qAbs(pt.x() - FSelRectOriginPt.x()) > threshold && qAbs(pt.y() - FSelRectOriginPt.y()) > threshold) {
            const QRect client = viewport->rect();
            // The band ends at the viewport's edge when the pointer is dragged beyond it.
            const QPoint clamped(qBound(client.left(), pt.x(), client.right()),
                                 qBound(client.top(), pt.y(), client.bottom()));
            // Dragged up or to the left, the corners are the wrong way round, and normalized()
            // swaps them.
            const QRect band = QRect(FSelRectOriginPt, clamped).normalized();
            SelRectForm->setGeometry(band);
            UpdateSelRect(band);
        }
        return true;
    }
    // The left button is up: the band goes, while the selection it made stays.
    HideSelRect();
    return false;
}

void TfrmLVSyncsManager::UpdateSelRect(const QRect &band)
{
    QVector<int> inside;
    // Rows run left to right, except in the list, whose columns run top to bottom.
    const bool columns = FViewMode == vmList;
    // Begins at the first item that can touch the band instead of at the top of the list: the row
    // at the band's upper edge, or in the list view the entry in the view's upper left corner.
    const int start = columns ? GetItemAt(1, 1) : GetItemAt(0, band.top());
    // No item there gives a negative index, and the walk then begins at the first item.
    const int first = qMax(0, start);
    for (int i = first; i < ItemsCount(); ++i) {
        const QRect r = GetDisplayRect(i);
        // The items lie in order, so the first one past the band ends the walk. So does one with
        // an empty rectangle, which has no place to compare.
        if (r.isEmpty() || (columns ? r.left() > band.right() : r.top() > band.bottom()))
            break;
        if (r.intersects(band))
            inside << i;
    }
    // An item beyond the end of the snapshot counts as not selected before.
    auto restore = [this](int i) {
        bool sel = i < FSelectionSnapShot.size() && FSelectionSnapShot[i];
        OnLVItemSelChngdByList(i, sel);
        RepaintItem(i);
    };
    for (int i : std::as_const(FItemsUnderSelRect))
        if (!inside.contains(i))
            restore(i);
    for (int i : std::as_const(inside)) {
        bool sel = true;
        OnLVItemSelChngdByList(i, sel);
        RepaintItem(i);
    }
    // Kept for the next move, which restores the items no longer inside.
    FItemsUnderSelRect = inside;
}

// Forgets which items the band held without changing their selection. With no band shown it does
// no harm, so it is called freely when the list or the mode changes.
void TfrmLVSyncsManager::HideSelRect()
{
    if (SelRectForm)
        SelRectForm->hide();
    FItemsUnderSelRect.clear();
}

// ---------------------------------------------------------------- rename editor

void TfrmLVSyncsManager::EditBegin(int itemIndex, const QString &labelValue)
{
    if (!InRange(itemIndex))
        return;
    PlaceEditor(itemIndex);
    FLabelEdit->setAlignment(FViewMode == vmIcon || FViewMode == vmThumbs ? Qt::AlignCenter : Qt::AlignLeft);
    FLabelEdit->setFont(CurrentListView()->font());
    // The first call of EditLabelCycleSelection() below turns this 0 into step 1, which selects
    // the name without its extension.
    FEditCycle = 0;
    FLabelEdit->setText(labelValue);
    // Set before the selection is made, as EditLabelCycleSelection() does nothing outside an edit.
    FIsEditing = true;
    FLabelEdit->show();
    FLabelEdit->raise();
    FLabelEdit->setFocus();
    // A press on the details header (to widen the name column) would hand the
    // keys to the list behind it and so end the edit; the header passes them
    // on to the editor instead, and the editor follows the column's width.
    ReportHeader()->setFocusProxy(FLabelEdit);
    EditLabelCycleSelection(itemIndex);
}

void TfrmLVSyncsManager::PlaceEditor(int itemIndex)
{
    FEditLabelOnItemIndex = itemIndex;
    QRect r = FSyncBase->GetLabelRect(itemIndex);
    // Names under icons are narrow, so the editor gets at least 180 px at 96 dpi, centred on the
    // label: around x = 100 it starts at 10.
    if ((FViewMode == vmIcon || FViewMode == vmThumbs) && r.width() < ScaledPx(180))
        r = QRect(r.center().x() - ScaledPx(90), r.top(), ScaledPx(180), r.height());
    // Cut to the frame's width first; otherwise moving one edge inside below would push the other
    // one out.
    if (r.width() > width())
        r.setWidth(width());
    r.translate(CurrentListView()->mapTo(this, QPoint(0, 0)));
    if (r.left() < 0)
        r.moveLeft(0);
    // In a frame 400 px wide, a label from 350 with a width of 100 is moved to end at 399 and so
    // starts at 300.
    if (r.right() > width() - 1)
        r.moveRight(width() - 1);
    FLabelEdit->setGeometry(r);
}

// For an edited item that now has another index: the editor moves and will report the new index,
// while the text typed so far is kept.
void TfrmLVSyncsManager::EditFollow(int itemIndex)
{
    if (FIsEditing && InRange(itemIndex) && itemIndex != FEditLabelOnItemIndex)
        PlaceEditor(itemIndex);
}

void TfrmLVSyncsManager::EditStop()
{
    // Nothing to end; without this check the owner would get OnEditionEnded for an edit that never
    // was.
    if (!FIsEditing && FLabelEdit->isHidden())
        return;
    FIsEditing = false; // first: hiding the focused editor reports a focus loss
    ReportHeader()->setFocusProxy(nullptr);
    // Hidden while it holds the keys, the editor would pass them along the
    // window's focus chain, to whatever control comes next (a re-read of the
    // folder stops an edit under the user's hands): they go back to the list,
    // also while another window is active.
    if (window()->focusWidget() == FLabelEdit)
        CurrentListView()->setFocus(Qt::OtherFocusReason);
    FLabelEdit->hide();
    FLabelEdit->clear();
    if (OnEditionEnded)
        OnEditionEnded();
}

// Goes on from one selection to the next: the name, the extension, everything, and again. In
// "photo.jpg" these are the first 5 letters, the 3 from place 6, and all 9.
void TfrmLVSyncsManager::EditLabelCycleSelection(int itemIndex)
{
    if (!FIsEditing)
        return;
    const QString text = FLabelEdit->text();
    // A dot in a folder's name starts no extension, so the whole name is selected each time.
    if (QueryFolder(itemIndex)) {
        FLabelEdit->selectAll();
        FEditCycle = 0;
        return;
    }
    FEditCycle = (FEditCycle + 1) % 3;
    const qsizetype sep = qMax(text.lastIndexOf(u':'), qMax(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/')));
    const qsizetype dot = text.lastIndexOf(u'.');
    // The dot counts only after the last separator: in "a.b/c" it lies before the slash, so the
    // whole text is the name.
    const int nameLen = int(dot > sep ? dot : text.size());
    // A name that begins with its only dot, like ".profile", has no part before it to select, so
    // everything is selected.
    if (nameLen == 0) {
        FLabelEdit->selectAll();
        FEditCycle = 0;
        return;
    }
    switch (FEditCycle) {
    case 0:
        FLabelEdit->selectAll();
        break;
    case 1:
        FLabelEdit->setSelection(0, nameLen);
        break;
    default:
        // Without an extension the bounds keep the range inside the text: "readme" gives place 6
        // and length 0, an empty selection at the end.
        FLabelEdit->setSelection(qMin<int>(nameLen + 1, text.size()), qMax<int>(0, text.size() - nameLen - 1));
        break;
    }
}

// Hands the text to the owner and leaves the editor open; closing it takes a call of EditStop().
void TfrmLVSyncsManager::EditorAccept()
{
    if (!FIsEditing)
        return;
    QString value = FLabelEdit->text();
    if (OnQueryEdited)
        OnQueryEdited(FEditLabelOnItemIndex, value);
}

void TfrmLVSyncsManager::EditorAbort()
{
    if (!FIsEditing)
        return;
    // Stops the edit before the owner is told. Hiding the editor may report a focus loss, which
    // calls this method again; FIsEditing is false by then, so the abort is reported once.
    EditStop();
    if (OnEditionAborted)
        OnEditionAborted(this);
}

bool TfrmLVSyncsManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FLabelEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            EditorAccept();
            return true;
        }
        if (ke->key() == Qt::Key_F2) {
            EditLabelCycleSelection(FEditLabelOnItemIndex);
            return true;
        }
        // Closed at the press, the editor would give the focus back to the list, which would then
        // receive the release of the same key.
        if (ke->key() == Qt::Key_Escape)
            return true; // acted on at release
        break;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            EditorAbort();
            return true;
        }
        break;
    case QEvent::FocusOut:
        // Leaving the editor drops the typed name. The event still goes on to the line edit, which
        // needs it for its own state.
        EditorAbort();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

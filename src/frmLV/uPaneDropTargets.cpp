/*
 * Lets drags land on a pane's crumb bar, tab strip and side-panel buttons by filtering the drag
 * events of those widgets. The event filter sorts each event by widget: a move is only answered
 * with an effect, while a drop computes its effect again and then hands the data to the pane's
 * controller or its model. Data that yields item IDs becomes a shell operation; a link or contents
 * without items takes a separate way and is stored as files. The pressed crumb, the wait cursor
 * and each button's timer are state kept between events, so both a leave and a drop must reset
 * them.
 */
#include "frmLV/uPaneDropTargets.h"

#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uPaneHost.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uDroppedData.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uLVDragDrop.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "Utils/uPIDL.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace {

TOperationKind OperationOfEffect(int effect)
{
    // The scroll bit may be set beside the operation and is masked off first. What remains must be
    // exactly one effect: 1 gives a copy and 2 a move, but 3 (copy and move together) matches no
    // case and gives okNone, which starts nothing.
    switch (effect & ~DROPEFFECT_SCROLL) {
    case DROPEFFECT_COPY: return okCopy;
    case DROPEFFECT_MOVE: return okMove;
    case DROPEFFECT_LINK: return okCreateShortcut;
    default: return okNone;
    }
}

// Qt gives an event a source widget only when the drag began in this same application, so either
// sign is enough.
bool FromThisApp(const QDropEvent *e) { return DragDropFromThisApp() || e->source() != nullptr; }

// Shows the effect on the event: accepted with its action, or refused.
void AnswerDrag(QDropEvent *e, int effect)
{
    // Setting the drop action does not change whether the event is accepted, so each branch sets
    // both. The action is what the drag's source gets back to decide what to do with its items.
    const Qt::DropAction action = DropActionOfEffect(effect);
    if (action == Qt::IgnoreAction) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
    } else {
        e->setDropAction(action);
        e->accept();
    }
}

// Data a folder can take without item IDs: a link or contents.
bool HasDataWithoutItems(const QMimeData *data)
{
    return OffersDroppedContents(data) || !DroppedLinkFromMime(data).Url.isEmpty();
}

bool IsFolderItem(const ItemIdList &item)
{
    // Whether an item is a folder is asked of its parent, so the parent is bound first. An item
    // whose parent cannot be bound counts as no folder.
    ShellFolderPtr folder;
    ItemIdList child;
    return BindToParentFolder(item, folder, child) && ShellItemIsFolder(folder, child);
}

} // namespace

int DropEffectOnFolder(const QMimeData *data, const ItemIdList &folder, Qt::KeyboardModifiers keys)
{
    if (folder.IsNone())
        return DROPEFFECT_NONE;
    // Asked on every move of a drag: only the first item is looked up on disk,
    // the others are only counted.
    int count = 0;
    ItemIdList first;
    if (const QList<ItemIdList> lists = ItemIdListsFromMime(data); !lists.isEmpty()) {
        count = int(lists.size());
        first = lists.first();
    } else {
        // Without item IDs the file paths are tried in order until one resolves. With three paths
        // of which only the second resolves, first is the second and count is still 3. If none
        // resolves, count is 0 and the data is judged as a link or contents instead.
        const QList<QByteArray> paths = ReadFileMimeData(data).Paths;
        for (const QByteArray &path : paths)
            if (first = AbsoluteListOfPath(ZMPathFromBytes(path), true); !first.IsNone())
                break;
        count = first.IsNone() ? 0 : int(paths.size());
    }
    if (count == 0)
        return HasDataWithoutItems(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return int(GetDropEffectOnShellItem(data, count, keys, folder, first));
}

// ---------------------------------------------------------------- set-up

TPaneDropTargets::TPaneDropTargets(TPaneHost *pane) : QObject(pane->PaneWidget()), FPane(pane)
{
    pane->CrumbBar()->setAcceptDrops(true);
    pane->CrumbBar()->installEventFilter(this);
    // The strip around the tabs too: its empty part opens a new tab.
    TabStrip()->setAcceptDrops(true);
    TabStrip()->installEventFilter(this);
}

// The override cursor belongs to the whole application, so it would outlive this object if a drag
// were still resting on a button.
TPaneDropTargets::~TPaneDropTargets() { ShowBusyCursor(false); }

QWidget *TPaneDropTargets::TabStrip() const
{
    // The constructor, the event filter and TabUnder must all get the same widget here: the filter
    // is installed on it, events are matched against it and positions are mapped from it.
    QTabBar *bar = FPane->TabBar();
    return bar->parentWidget() ? bar->parentWidget() : bar;
}

void TPaneDropTargets::AddSideButton(QAbstractButton *button, std::function<bool()> panelIsOpen,
                                     std::function<void()> openPanel)
{
    TSideButton side;
    side.Button = button;
    side.PanelIsOpen = std::move(panelIsOpen);
    side.OpenPanel = std::move(openPanel);
    side.Timer = new QTimer(this);
    side.Timer->setSingleShot(true);
    side.Timer->setInterval(HoverOpenDelayMs);
    // The timer can fire after the button is gone. The guarded pointer is then null, no entry is
    // found and nothing opens.
    QPointer<QAbstractButton> guard(button);
    connect(side.Timer, &QTimer::timeout, this, [this, guard] {
        TSideButton *s = SideButtonOf(guard.data());
        if (!s)
            return;
        // The mark and the cursor are reset before the panel opens, so the hover is already over
        // when OpenPanel runs. The panel is asked again because it may have been opened during the
        // wait.
        s->Mark = 0;
        ShowBusyCursor(false);
        if (s->PanelIsOpen && !s->PanelIsOpen() && s->OpenPanel)
            s->OpenPanel();
    });
    button->setAcceptDrops(true);
    button->installEventFilter(this);
    FSideButtons << side;
}

TPaneDropTargets::TSideButton *TPaneDropTargets::SideButtonOf(QObject *watched)
{
    // An entry whose button was deleted holds a null pointer, so a null argument must be turned
    // away or it would match that entry.
    for (TSideButton &side : FSideButtons)
        if (watched && side.Button == watched)
            return &side;
    return nullptr;
}

void TPaneDropTargets::ShowBusyCursor(bool busy)
{
    // Qt stacks override cursors, and each one set needs exactly one restore. The flag lets
    // callers ask for the same state repeatedly without unbalancing the stack.
    if (busy == FBusyCursor)
        return;
    FBusyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- dropping on folders

TFileOpCallbacks TPaneDropTargets::PaneCallbacks() const { return Callbacks ? Callbacks() : TFileOpCallbacks(); }

bool TPaneDropTargets::DropItemsOnTarget(const ItemIdList &target, const QList<ItemIdList> &items, int effect,
                                         Qt::KeyboardModifiers shift)
{
    // Returns false without starting anything when the effect names no single operation, or when
    // items, target or controller are absent.
    const TOperationKind operation = OperationOfEffect(effect);
    if (operation == okNone || items.isEmpty() || target.IsNone() || !FPane->Controler())
        return false;
    return FPane->Controler()->LaunchShellOperation(target, items, operation, shift, DragDropFromThisApp(),
                                                    PaneCallbacks());
}

QStringList TPaneDropTargets::DropDataNoPIDLOnTarget(const QMimeData *data, const ItemIdList &target)
{
    if (!FPane->Controler() || target.IsNone())
        return {};
    TDroppedContents contents = DroppedContentsFromMime(data);
    TDroppedData dropped = DroppedLinkFromMime(data);
    // Contents win over a link when the data offers both; the link is used only if there are no
    // streams.
    if (!contents.Data.Streams.isEmpty())
        dropped = contents.Data;
    QString error;
    const QStringList made = FPane->Controler()->ModelInUse()->DoDropDataNoPIDL(dropped, target, &error);
    // An error is shown only if no file at all was made.
    if (made.isEmpty() && !error.isEmpty())
        FPane->Controler()->ShowShellError(error);
    return made;
}

// ---------------------------------------------------------------- crumb bar

int TPaneDropTargets::CrumbEffect(const QMimeData *data, const QPoint &pos, Qt::KeyboardModifiers keys,
                                  int *segment) const
{
    TZMCrumbBar *bar = FPane->CrumbBar();
    *segment = bar->SegmentAt(pos);
    // On a crumb the effect is that of its own folder. Elsewhere on the bar segment stays negative
    // and the model decides for the folder shown, with (-1, -1) as the position because the
    // pointer is not over the list.
    if (*segment >= 0)
        return DropEffectOnFolder(data, bar->SegmentPIDL(*segment), keys);
    int effect = DROPEFFECT_NONE;
    FPane->Controler()->ModelInUse()->GetDropEffectOnPath(data, {keys, Qt::LeftButton}, QPoint(-1, -1), effect);
    return effect;
}

void TPaneDropTargets::HighlightCrumb(int segment)
{
    // Drag moves come in quick succession, so nothing is touched while the crumb stays the same.
    // Otherwise the old button is released before the new one is pressed, which leaves one pressed
    // at most.
    if (segment == FHighlightedCrumb)
        return;
    TZMCrumbBar *bar = FPane->CrumbBar();
    if (QToolButton *old = bar->SegmentButton(FHighlightedCrumb))
        old->setDown(false);
    FHighlightedCrumb = segment;
    if (QToolButton *now = bar->SegmentButton(segment))
        now->setDown(true);
}

void TPaneDropTargets::CrumbDrop(QDropEvent *e)
{
    // Qt sends no leave event after a drop, so the highlight has to end here.
    HighlightCrumb(-1);
    const QMimeData *data = e->mimeData();
    int segment = -1;
    const int effect = CrumbEffect(data, e->position().toPoint(), e->modifiers(), &segment);
    AnswerDrag(e, effect);
    if (segment >= 0) {
        const ItemIdList target = FPane->CrumbBar()->SegmentPIDL(segment);
        if (target.IsNone())
            return; // a crumb of an archive or server location
        const QList<ItemIdList> items = DraggedItems(data);
        if (items.isEmpty())
            DropDataNoPIDLOnTarget(data, target);
        else
            DropItemsOnTarget(target, items, effect);
    } else {
        // The first answer was only a forecast. The model writes what it really did into done, and
        // the event is answered again with that; if it writes nothing, the drop ends as refused.
        int done = DROPEFFECT_NONE;
        FPane->Controler()->ModelInUse()->DoDrop(data, {e->modifiers(), Qt::LeftButton}, QPoint(-1, -1), done, FromThisApp(e),
                                                 PaneCallbacks());
        AnswerDrag(e, done);
    }
    FPane->RefreshListIfChangeInFolder();
}

// ---------------------------------------------------------------- tab strip

int TPaneDropTargets::TabUnder(const QPoint &stripPos) const
{
    QTabBar *bar = FPane->TabBar();
    // The strip can be larger than the bar, so a point is moved into the bar's coordinates and
    // must lie inside it. The index is also checked against the folder list, so callers can use
    // any result of 0 or more with Item().
    const QPoint inBar = bar->mapFrom(TabStrip(), stripPos);
    if (!bar->rect().contains(inBar))
        return -1;
    const int index = bar->tabAt(inBar);
    const TTabFolder *tabs = FPane->TabFolder();
    return tabs && index >= 0 && index < tabs->Count() ? index : -1;
}

int TPaneDropTargets::TabEffect(const QMimeData *data, const QPoint &stripPos, Qt::KeyboardModifiers keys) const
{
    const int tab = TabUnder(stripPos);
    if (tab < 0) {
        // One folder makes a new tab; anything else has no place here.
        const QList<ItemIdList> items = DraggedItems(data);
        return items.size() == 1 && IsFolderItem(items.first()) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
    }
    return DropEffectOnFolder(data, FPane->TabFolder()->Item(tab).FullPIDL, keys);
}

void TPaneDropTargets::TabDrop(QDropEvent *e)
{
    const QMimeData *data = e->mimeData();
    const int tab = TabUnder(e->position().toPoint());
    const QList<ItemIdList> items = DraggedItems(data);
    if (tab < 0) {
        // Only a folder opens a tab; a file or a path that is gone does not.
        if (items.size() != 1 || !IsFolderItem(items.first())) {
            AnswerDrag(e, DROPEFFECT_NONE);
            return;
        }
        AnswerDrag(e, DROPEFFECT_LINK);
        TFrmLVControler *c = FPane->Controler();
        // The new tab takes over the pane's present sort column, sort order and view mode.
        FPane->TabFolder()->SetTabInfos(-1, items.first(), QString(), QString(), QString(), c->SortColumn(), 0,
                                        c->SortOrderAsc(), int(FPane->ViewMode()),
                                        FPane->Views()->IsViewModeWithThumbs(), true, true, -1);
        return;
    }
    // Worked out afresh from the drop's own modifiers, since the keys may have changed after the
    // last move.
    const int effect = TabEffect(data, e->position().toPoint(), e->modifiers());
    AnswerDrag(e, effect);
    const ItemIdList target = FPane->TabFolder()->Item(tab).FullPIDL;
    if (items.isEmpty()) {
        if (HasDataWithoutItems(data))
            DropDataNoPIDLOnTarget(data, target);
    } else {
        DropItemsOnTarget(target, items, effect, e->modifiers());
    }
}

// ---------------------------------------------------------------- side-panel buttons

int TPaneDropTargets::SideButtonDragOver(TSideButton &side)
{
    // The first move over a closed panel's button starts the timer and sets Mark to 1. Later moves
    // return here without restarting it, so the 2000 ms run from the first move, not the last.
    // Once the panel is open and Mark is 0 again, the answer is no effect.
    if ((side.PanelIsOpen && side.PanelIsOpen()) || side.Mark != 0)
        return side.Mark == 1 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    side.Timer->start();
    side.Mark = 1;
    ShowBusyCursor(true);
    return DROPEFFECT_COPY;
}

void TPaneDropTargets::SideButtonLeave(TSideButton &side)
{
    ShowBusyCursor(false);
    side.Mark = 0;
    // Without this the panel would still open after the drag had gone elsewhere.
    side.Timer->stop();
}

// ---------------------------------------------------------------- events

bool TPaneDropTargets::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Everything but drag events passes through untouched, so clicks and painting work as usual.
    // The drag events handled below return true, which keeps them from the widget's own handlers.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    if (!FPane->Controler())
        return false;
    if (TSideButton *side = SideButtonOf(watched)) {
        // A leave event carries no position or data and is not a QDropEvent, so it is handled
        // before any cast.
        if (type == QEvent::DragLeave) {
            SideButtonLeave(*side);
        } else if (type == QEvent::Drop) {
            // Nothing is dropped on a button: it only opens its panel.
            SideButtonLeave(*side);
            AnswerDrag(static_cast<QDropEvent *>(event), DROPEFFECT_NONE);
        } else {
            auto *e = static_cast<QDragMoveEvent *>(event);
            AnswerDrag(e, SideButtonDragOver(*side));
            if (type == QEvent::DragEnter)
                e->accept(); // the moves that follow still come here
        }
        return true;
    }
    const bool crumbs = watched == FPane->CrumbBar();
    const bool tabs = watched == TabStrip();
    if (!crumbs && !tabs)
        return false;
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        int segment = -1;
        const int effect = crumbs ? CrumbEffect(e->mimeData(), e->position().toPoint(), e->modifiers(), &segment)
                                  : TabEffect(e->mimeData(), e->position().toPoint(), e->modifiers());
        if (crumbs)
            HighlightCrumb(segment);
        AnswerDrag(e, effect);
        // Qt sends moves only to a widget that accepted the enter event. A drag refused at the
        // edge may be welcome on the next crumb or tab, so the enter is accepted whatever the
        // effect was.
        if (type == QEvent::DragEnter)
            e->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (crumbs)
            HighlightCrumb(-1);
        return true;
    case QEvent::Drop:
        if (crumbs)
            CrumbDrop(static_cast<QDropEvent *>(event));
        else
            TabDrop(static_cast<QDropEvent *>(event));
        return true;
    default:
        return false;
    }
}

/*
 * Turns Qt's drag events on a frame's views into calls on the list model, and packs item ID lists
 * into mime data and back. The event filter asks for the current model at each drag event; the
 * effect the model reports becomes the Qt action with which the event is accepted or refused. The
 * reader of the ID list format mirrors the writer field by field, so a change to one needs the
 * same change to the other.
 */
#include "frmLV/uLVDragDrop.h"

#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/frmLVSyncsManager.h"
#include "platform/ShellFolder.h"

#include <QAbstractItemView>
#include <QDataStream>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

namespace {
bool GDragDropFromThisApp = false;
}

void SetDragDropFromThisApp(bool value) { GDragDropFromThisApp = value; }
bool DragDropFromThisApp() { return GDragDropFromThisApp; }

void AddItemIdListsToMime(QMimeData *data, const QList<ItemIdList> &absolute)
{
    if (!data || absolute.isEmpty())
        return;
    // The deepest folder all items share.
    ItemIdList parent = absolute.first().Parent();
    // The parent only gets shorter, so items already passed stay below it. An item equal to the
    // parent shortens it too: for A\B\C and then A\B the parent starts as A\B and ends as A, which
    // leaves B\C and B as children, neither of them empty.
    for (const ItemIdList &item : absolute)
        while (!parent.IsDesktop() && (!item.StartsWith(parent) || item == parent))
            parent = parent.Parent();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(absolute.size()) << parent.Bytes();
    for (const ItemIdList &item : absolute)
        out << item.Mid(parent.Count()).Bytes();
    data->setData(QString::fromLatin1(ZMMimeItemIdLists), bytes);
}

QList<ItemIdList> ItemIdListsFromMime(const QMimeData *data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(ZMMimeItemIdLists)))
        return {};
    const QByteArray bytes = data->data(QString::fromLatin1(ZMMimeItemIdLists));
    QDataStream in(bytes);
    // The count is held against the payload size before the loop runs on it: 60 bytes admit 10
    // entries at the most.
    quint32 count = 0;
    QByteArray parentBytes;
    in >> count >> parentBytes;
    const ItemIdList parent = ItemIdList::FromBytes(parentBytes);
    // Every entry takes at least its length and a terminator.
    if (in.status() != QDataStream::Ok || parent.IsNone() || count == 0 || count > quint32(bytes.size() / 6))
        return {};
    QList<ItemIdList> items;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray childBytes;
        in >> childBytes;
        const ItemIdList child = ItemIdList::FromBytes(childBytes);
        // One unreadable entry empties the whole result, so a caller never gets part of a drag.
        if (in.status() != QDataStream::Ok || child.IsNone() || child.IsDesktop())
            return {};
        items << parent.Appended(child);
    }
    return items;
}

Qt::DropAction DropActionOfEffect(int effect)
{
    // The scroll bit is a flag beside the effect and is cleared first. Two effects together, such
    // as copy and move, match no case and give IgnoreAction.
    switch (effect & ~DROPEFFECT_SCROLL) {
    case DROPEFFECT_COPY: return Qt::CopyAction;
    case DROPEFFECT_MOVE: return Qt::MoveAction;
    case DROPEFFECT_LINK: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
    }
}

int EffectOfDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

TLVDragDrop::TLVDragDrop(TfrmLVSyncsManager *frame, std::function<TCommonFrmLVModel *()> model, QObject *parent)
    : QObject(parent), FFrame(frame), FModel(std::move(model))
{
    WatchViews();
    // A view made later (another view mode) is a target from the next idle moment.
    frame->installEventFilter(this);
}

void TLVDragDrop::WatchViews()
{
    // Installing a filter again only moves it: no view is watched twice.
    for (QAbstractItemView *view : FFrame->findChildren<QAbstractItemView *>()) {
        // Qt delivers a scroll area's drag events to its viewport, and only if that accepts drops.
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
}

bool TLVDragDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FFrame) {
        // ChildAdded can arrive while the child is still being constructed, too early for
        // findChildren to know it as a view; the zero timer waits for the event loop.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, &TLVDragDrop::WatchViews);
        return false;
    }
    auto *viewport = qobject_cast<QWidget *>(watched);
    const QEvent::Type type = event->type();
    if (!viewport
        || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop))
        return false;
    TCommonFrmLVModel *model = FModel();
    // Returning true keeps the view's own drag handling from running.
    if (!model) {
        if (type != QEvent::DragLeave)
            event->ignore();
        return true;
    }
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        int effect = DROPEFFECT_NONE;
        model->DoDragOver(e->mimeData(), {e->modifiers(), e->buttons()}, e->position().toPoint(), effect);
        const Qt::DropAction action = DropActionOfEffect(effect);
        if (action == Qt::IgnoreAction) {
            e->ignore();
        } else {
            e->setDropAction(action);
            e->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        model->DoDragLeave();
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // Qt sends no DragLeave after a drop, so the model gets the call here, ahead of the
        // takeover that may return early.
        model->DoDragLeave();
        if (e->source() && OnDropTakenOver && OnDropTakenOver(e->source())) {
            e->setDropAction(Qt::IgnoreAction);
            e->ignore();
            return true;
        }
        int effect = DROPEFFECT_NONE;
        // The button released to drop may be missing from buttons(), so the left one is added.
        model->DoDrop(e->mimeData(), {e->modifiers(), e->buttons() | Qt::LeftButton}, e->position().toPoint(), effect,
                       DragDropFromThisApp() || e->source() != nullptr, Callbacks ? Callbacks() : TFileOpCallbacks());
        const Qt::DropAction action = DropActionOfEffect(effect);
        if (action == Qt::IgnoreAction) {
            e->ignore();
        } else {
            e->setDropAction(action);
            e->accept();
        }
        if (OnItemsChanged)
            OnItemsChanged();
        return true;
    }
    default:
        return false;
    }
}

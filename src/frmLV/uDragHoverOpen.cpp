#include "frmLV/uDragHoverOpen.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QWidget>

TDragHoverOpener::TDragHoverOpener(QObject *parent) : QObject(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TDragHoverOpener::TimeOut);
}

TDragHoverOpener::~TDragHoverOpener()
{
    if (!FWatched.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TDragHoverOpener::Watch(QWidget *area, TTargetAt targetAt, std::function<void(int)> open)
{
    if (FWatched.empty())
        QCoreApplication::instance()->installEventFilter(this);
    FWatched.push_back({area, std::move(targetAt), std::move(open)});
}

void TDragHoverOpener::Stop()
{
    FTimer.stop();
    FTarget = -1;
}

void TDragHoverOpener::TimeOut()
{
    const int target = std::exchange(FTarget, -1);
    if (target < 0 || FWatchedIndex < 0 || FWatchedIndex >= int(FWatched.size()))
        return;
    const TWatched &watched = FWatched[FWatchedIndex];
    // The drag must still rest there: last seen inside the area, over the same target.
    QWidget *area = watched.Area;
    QWidget *last = FLastWidget;
    if (!area || !last || !area->isAncestorOf(last)) // isAncestorOf: also the area itself
        return;
    if (watched.TargetAt(FLastGlobal, FLastSource) == target)
        watched.Open(target);
}

bool TDragHoverOpener::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // A drag event a widget inside an area leaves unanswered goes on to its
    // parents: there it tells nothing new.
    for (const TWatched &w : FWatched)
        if (w.Area && w.Area != widget && widget->isAncestorOf(w.Area))
            return false;
    const bool moved = type == QEvent::DragEnter || type == QEvent::DragMove;
    if (moved) {
        const auto *drag = static_cast<QDragMoveEvent *>(event);
        FLastWidget = widget;
        FLastGlobal = widget->mapToGlobal(drag->position().toPoint());
        FLastSource = drag->source();
    }
    int index = -1;
    for (int i = 0; i < int(FWatched.size()); ++i)
        if (QWidget *area = FWatched[i].Area; area && area->isAncestorOf(widget))
            index = i;
    if (index < 0) {
        // The drag went on elsewhere: it no longer rests on the target.
        if (moved)
            Stop();
        return false;
    }
    if (!moved) {
        Stop();
        return false;
    }
    const int target = FWatched[index].TargetAt(FLastGlobal, FLastSource);
    if (target < 0) {
        Stop();
    } else if (target != FTarget || index != FWatchedIndex) {
        FTarget = target; // a new target: its own full delay
        FWatchedIndex = index;
        FTimer.start(DelayMs);
    }
    return false; // the drop handlers decide what the drag may do
}

#include "frmLV/uDragHoverOpen.h"

#include <QDragMoveEvent>
#include <QWidget>

TDragHoverOpener::TDragHoverOpener(QObject *parent) : QObject(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        const int target = std::exchange(FTarget, -1);
        if (FWatchedIndex >= 0 && FWatchedIndex < int(FWatched.size()) && FWatched[FWatchedIndex].Widget && target >= 0)
            FWatched[FWatchedIndex].Open(target);
    });
}

void TDragHoverOpener::Watch(QWidget *widget, std::function<int(const QPoint &)> targetAt,
                             std::function<void(int)> open, bool takesNoDrops)
{
    FWatched.push_back({widget, std::move(targetAt), std::move(open), takesNoDrops});
    if (takesNoDrops)
        widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void TDragHoverOpener::Stop()
{
    FTimer.stop();
    FTarget = -1;
}

bool TDragHoverOpener::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        int index = -1;
        for (int i = 0; i < int(FWatched.size()); ++i)
            if (FWatched[i].Widget == watched)
                index = i;
        if (index < 0)
            break;
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // A widget without drops of its own takes the drag in so that its
        // moves arrive; its moves stay refused, so nothing is dropped there.
        if (event->type() == QEvent::DragEnter && FWatched[index].TakesNoDrops)
            drag->accept();
        const int target = FWatched[index].TargetAt(drag->position().toPoint());
        if (target < 0) {
            Stop();
        } else if (target != FTarget || index != FWatchedIndex) {
            FTarget = target; // a new target: its own full delay
            FWatchedIndex = index;
            FTimer.start(DelayMs);
        }
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop:
        Stop();
        break;
    default:
        break;
    }
    return false; // the drop handlers decide what the drag may do
}

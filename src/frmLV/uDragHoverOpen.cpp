#include "frmLV/uDragHoverOpen.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QWidget>

TDragHoverOpener::TDragHoverOpener(QObject *parent) : QObject(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        const int target = std::exchange(FTarget, -1);
        if (FWatchedIndex >= 0 && FWatchedIndex < int(FWatched.size()) && FWatched[FWatchedIndex].Area && target >= 0)
            FWatched[FWatchedIndex].Open(target);
    });
}

TDragHoverOpener::~TDragHoverOpener()
{
    if (!FWatched.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TDragHoverOpener::Watch(QWidget *area, std::function<int(const QPoint &)> targetAt, std::function<void(int)> open)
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

bool TDragHoverOpener::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    int index = -1;
    for (int i = 0; widget && i < int(FWatched.size()); ++i)
        if (QWidget *area = FWatched[i].Area; area && (area == widget || area->isAncestorOf(widget)))
            index = i;
    if (index < 0)
        return false;
    if (type == QEvent::DragLeave || type == QEvent::Drop) {
        Stop();
        return false;
    }
    const QPoint global = widget->mapToGlobal(static_cast<QDragMoveEvent *>(event)->position().toPoint());
    const int target = FWatched[index].TargetAt(global);
    if (target < 0) {
        Stop();
    } else if (target != FTarget || index != FWatchedIndex) {
        FTarget = target; // a new target: its own full delay
        FWatchedIndex = index;
        FTimer.start(DelayMs);
    }
    return false; // the drop handlers decide what the drag may do
}

/*
 * Times a left button held down over a watched window and gathers typed characters into a search
 * text, both with single-shot timers. A press seen by the application-wide filter starts the hold,
 * moves update the last position, and a left release or the control's destruction ends it. When
 * the hold timer fires, the signal goes out only if the pointer stayed near and the control can
 * still take it. The search text counts from the time each key was typed, so its timer gets only
 * what is left of the pause.
 */
#include "frmLV/clsLongPressTracker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include <cmath>

TLongPressTracker::TLongPressTracker(QObject *owner)
    : QObject(owner)
{
    FTimer.setSingleShot(true);
    // A double-click time of 400 ms gives a hold of 600 ms.
    FTimer.setInterval(int(std::lround(1.5 * QGuiApplication::styleHints()->mouseDoubleClickInterval())));
    connect(&FTimer, &QTimer::timeout, this, &TLongPressTracker::TimerFired);
    if (auto *widget = qobject_cast<QWidget *>(owner))
        SetForm(widget);
}

TLongPressTracker::~TLongPressTracker()
{
    StopTracking();
    if (qApp)
        qApp->removeEventFilter(this);
}

void TLongPressTracker::SetForm(QWidget *form)
{
    StopTracking();
    if (qApp)
        qApp->removeEventFilter(this);
    FForm = form;
    // Presses land on the deepest child; the application filter sees them all.
    if (FForm && qApp)
        qApp->installEventFilter(this);
}

bool TLongPressTracker::BelongsToForm(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return FForm && widget && (widget == FForm || FForm->isAncestorOf(widget));
}

bool TLongPressTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && BelongsToForm(watched))
            StartTracking(static_cast<QWidget *>(watched), mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove:
        if (IsTracking() && BelongsToForm(watched))
            FLastPos = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        // The control handles its own release as usual; only the timer stops.
        if (IsTracking() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            StopTracking();
        break;
    default: break;
    }
    // False lets the event go on to its receiver, so watching changes nothing for the controls.
    return false;
}

void TLongPressTracker::StartTracking(QWidget *child, const QPoint &globalPos)
{
    FClickPos = globalPos;
    FLastPos = globalPos;
    // The deepest visible control under the pointer.
    QWidget *target = child;
    if (QWidget *deeper = child->childAt(child->mapFromGlobal(globalPos)))
        target = deeper;
    // The old hold ends before FChild and the connection are replaced; otherwise the destruction
    // of the earlier control would stop the new hold.
    StopTracking();
    FChild = target;
    FChildDestroyed = connect(target, &QObject::destroyed, this, &TLongPressTracker::StopTracking);
    FTimer.start();
}

void TLongPressTracker::StopTracking()
{
    FTimer.stop();
    disconnect(FChildDestroyed);
    FChild = nullptr;
}

void TLongPressTracker::TimerFired()
{
    // Read first, because StopTracking sets FChild to null.
    QWidget *control = FChild;
    StopTracking();
    if (!control)
        return;
    const int threshold = QApplication::startDragDistance();
    const QPoint moved = FLastPos - FClickPos;
    // Either axis alone can cancel: with a threshold of 10, a move of (9, 9) still counts as held
    // and (10, 0) does not.
    if (std::abs(moved.x()) >= threshold || std::abs(moved.y()) >= threshold)
        return;
    if (control->hasFocus() || QWidget::mouseGrabber() == control || !control->isEnabled())
        emit OnLongPress(control);
}

TIncrementalSearch::TIncrementalSearch(QObject *ownerCtrl, int timeoutMS)
    : QObject(ownerCtrl), FTimeoutMS(timeoutMS)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(timeoutMS);
    connect(&FTimer, &QTimer::timeout, this, &TIncrementalSearch::Reset);
}

TIncrementalSearch::~TIncrementalSearch()
{
    FTimer.stop();
}

qint64 TIncrementalSearch::Now()
{
    QElapsedTimer clock; // the monotonic clock, in ms from its reference (the system's start)
    clock.start();
    return clock.msecsSinceReference();
}

QString TIncrementalSearch::UpdateBuffer(const QString &key, Qt::KeyboardModifiers /*keyState*/, qint64 typedAtMs)
{
    const qint64 now = Now();
    const qint64 typed = typedAtMs < 0 ? now : typedAtMs;
    // With a timeout of 1000 and the last key typed at 5000, a key typed at 6000 is appended and
    // one typed at 6001 starts a new text.
    if (!FBuffer.isEmpty() && typed - FLastTypedMs > FTimeoutMS)
        FBuffer.clear();
    FLastTypedMs = typed;
    // A key typed at 6200 but handled at 6500 leaves 700 of 1000 ms; the bounds keep a very late
    // key from giving a negative interval.
    FTimer.start(int(qBound<qint64>(0, FTimeoutMS - (now - typed), qint64(FTimeoutMS))));
    for (QChar c : key) {
        if (IsPrintable(c))
            FBuffer.append(c);
    }
    return FBuffer;
}

void TIncrementalSearch::Reset()
{
    FTimer.stop();
    FBuffer.clear();
}

void TIncrementalSearch::Hold() { FTimer.stop(); }

void TIncrementalSearch::Release()
{
    if (FBuffer.isEmpty() || FTimer.isActive())
        return;
    // Time spent on hold counts too, so a text whose pause ran out meanwhile is dropped at once.
    const qint64 left = FTimeoutMS - (Now() - FLastTypedMs);
    if (left <= 0)
        Reset();
    else
        FTimer.start(int(left));
}

bool TIncrementalSearch::IsPrintable(QChar key)
{
    return key.unicode() >= 32 && key.category() != QChar::Other_Control;
}

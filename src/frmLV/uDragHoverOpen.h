#pragma once
// Opens what a drag rests on: a folder of the list or a folder tab, once the
// mouse has stayed over the same target for a while during a drag. It only
// watches the drag events that reach a part of the window (through the
// application, ahead of any widget's own handling); accepting and dropping
// stay with the drop handlers of those widgets.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;

class TDragHoverOpener : public QObject
{
    Q_OBJECT
public:
    explicit TDragHoverOpener(QObject *parent = nullptr);
    ~TDragHoverOpener() override;

    // Drags over area or any widget inside it: targetAt gives the target under
    // a screen point for a drag from source (none: from another program; -1:
    // no target); open is what resting on a target does. The target opens only
    // while the drag still rests on it.
    using TTargetAt = std::function<int(const QPoint &globalPos, const QObject *source)>;
    void Watch(QWidget *area, TTargetAt targetAt, std::function<void(int)> open);
    int DelayMs = 1000;
    // The target the timer runs for (-1: none).
    int PendingTarget() const { return FTarget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TWatched
    {
        QPointer<QWidget> Area;
        TTargetAt TargetAt;
        std::function<void(int)> Open;
    };
    void Stop();
    void TimeOut();

    std::vector<TWatched> FWatched;
    QTimer FTimer;
    int FTarget = -1;
    int FWatchedIndex = -1;
    // Where the drag was last seen, in whatever part of the application.
    QPointer<QWidget> FLastWidget;
    QPoint FLastGlobal;
    QPointer<QObject> FLastSource;
};

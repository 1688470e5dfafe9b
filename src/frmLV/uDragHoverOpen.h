#pragma once
// Opens what a drag rests on: a folder of the list or a folder tab, once the
// mouse has stayed over the same target for a while during a drag. It only
// watches the drag events of the widgets it is given; accepting and dropping
// stay with their drop handlers.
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

    // targetAt: the target under a point of the widget (-1: none);
    // open: what resting on a target does. takesNoDrops: the widget has no
    // drop handling of its own (the drag is let in, never dropped).
    void Watch(QWidget *widget, std::function<int(const QPoint &)> targetAt, std::function<void(int)> open,
               bool takesNoDrops = false);
    int DelayMs = 1000;
    // The target the timer runs for (-1: none).
    int PendingTarget() const { return FTarget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TWatched
    {
        QPointer<QWidget> Widget;
        std::function<int(const QPoint &)> TargetAt;
        std::function<void(int)> Open;
        bool TakesNoDrops = false;
    };
    void Stop();

    std::vector<TWatched> FWatched;
    QTimer FTimer;
    int FTarget = -1;
    int FWatchedIndex = -1;
};

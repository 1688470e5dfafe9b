#include "UtilsUI/uFirstPaint.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

const char *PaintedProperty = "zmPaintedOnce";

// Watches its widget until the first paint, then hands the work to the event
// loop (the paint itself finishes first) and goes.
class TFirstPaintWatch : public QObject
{
public:
    TFirstPaintWatch(QWidget *widget, std::function<void()> work) : QObject(widget), FWork(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->setProperty(PaintedProperty, true);
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(FWork));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> FWork;
};

// Whether the button shows once its window is shown. A toolbar keeps the
// buttons of its actions hidden until it is first laid out, which shows
// those of the visible actions (a few may then go to its overflow menu).
bool ShownWithWindow(QAbstractButton *button, QWidget *window)
{
    if (button->isVisibleTo(window))
        return true;
    const auto *bar = qobject_cast<QToolBar *>(button->parentWidget());
    const auto *tool = qobject_cast<QToolButton *>(button);
    return bar && tool && tool->defaultAction() && tool->defaultAction()->isVisible() && bar->isVisibleTo(window);
}

} // namespace

void ZMAfterFirstPaint(QWidget *widget, std::function<void()> work)
{
    if (widget->property(PaintedProperty).toBool())
        QTimer::singleShot(0, widget, std::move(work));
    else
        new TFirstPaintWatch(widget, std::move(work));
}

void ZMReadButtonIconsBeforeFirstPaint(QWidget *window)
{
    const qreal ratio = window->devicePixelRatioF();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QIcon icon = button->icon();
        if (icon.isNull() || !ShownWithWindow(button, window))
            continue;
        // The mode and state the style draws the button in while the mouse is elsewhere.
        const QIcon::Mode mode = button->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
        icon.pixmap(button->iconSize(), ratio, mode, state);
    }
}

/*
 * Start turns on mouse tracking and an event filter for the display control and its direct child
 * widgets, so moves over them reach MouseMovedTo just as moves over the window itself do. With
 * HideMouseCursor on, each real move brings hidden controls back and restarts the one-shot timer,
 * whose end hides them again. A key press on either path leads to closeEvent, which undoes what
 * Start set up and raises Closed. DisplayControl and HideMouseCursor must be set before Start,
 * which acts on them.
 */
#include "viewer/frmFullScreen.h"

#include "platform/uOSServices.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

TFullScreenForm::TFullScreenForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    FHideTimer.setSingleShot(true);
    connect(&FHideTimer, &QTimer::timeout, this, [this] {
        // Hiding the panel can bring a mouse event at the unchanged position; with that position
        // saved, MouseMovedTo drops it and the controls stay hidden.
        FSavCursorPos = QCursor::pos();
        SetControlsHidden(true);
    });
}

TFullScreenForm::~TFullScreenForm()
{
    // closeEvent clears the flag, so this releases the inhibitor only when the window is destroyed
    // without having been closed.
    if (FHoldsInhibitor)
        AllowSystemSleep();
}

void TFullScreenForm::Start()
{
    if (DisplayControl) {
        Watch(DisplayControl);
        for (QObject *child : DisplayControl->children())
            if (child->isWidgetType())
                Watch(static_cast<QWidget *>(child));
    }
    // Monitor power-off is always refused; the screen saver too, which the
    // same inhibitor covers on this platform.
    FHoldsInhibitor = PreventSystemSleep();
    if (HideMouseCursor)
        FHideTimer.start(HideAfterMs);
}

void TFullScreenForm::Watch(QWidget *widget)
{
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    FWatched << widget;
}

void TFullScreenForm::MouseMovedTo(const QPoint &globalPos)
{
    if (globalPos == FSavCursorPos)
        return; // a move message without movement
    FSavCursorPos = globalPos;
    if (HideMouseCursor && FControlsHidden)
        SetControlsHidden(false);
    FHideTimer.stop();
    if (HideMouseCursor)
        FHideTimer.start(HideAfterMs);
}

void TFullScreenForm::SetControlsHidden(bool hidden)
{
    FControlsHidden = hidden;
    if (ControlPanel)
        ControlPanel->setVisible(!hidden);
    const QCursor cursor = hidden ? QCursor(Qt::BlankCursor) : QCursor();
    setCursor(cursor);
    for (const QPointer<QWidget> &w : FWatched)
        if (w)
            w->setCursor(cursor);
}

bool TFullScreenForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove)
        MouseMovedTo(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    else if (event->type() == QEvent::KeyPress && !FClosed) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFullScreenForm::mouseMoveEvent(QMouseEvent *event) { MouseMovedTo(event->globalPosition().toPoint()); }

void TFullScreenForm::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    close();
}

void TFullScreenForm::closeEvent(QCloseEvent *event)
{
    FHideTimer.stop();
    // Must run before FWatched is cleared, since SetControlsHidden resets the cursors through that
    // list; unsetCursor below then lets each widget take its parent's cursor again.
    if (FControlsHidden)
        SetControlsHidden(false);
    for (const QPointer<QWidget> &w : FWatched)
        if (w) {
            w->removeEventFilter(this);
            w->unsetCursor();
        }
    FWatched.clear();
    if (FHoldsInhibitor) {
        AllowSystemSleep();
        FHoldsInhibitor = false;
    }
    event->accept();
    // A second close event passes here without raising Closed again.
    if (!FClosed) {
        FClosed = true;
        emit Closed();
    }
}

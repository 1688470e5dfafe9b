/*
 * Lays a native child window over a panel and keeps it the panel's size through an event filter
 * installed on that panel, while left clicks and mouse moves on it become signals.
 */
#include "viewer/uVideoSurface.h"

#include <QGuiApplication>
#include <QMouseEvent>

TZMVideoSurface::TZMVideoSurface(QWidget *panel) : QWidget(panel)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(panel->cursor());
    setGeometry(panel->rect());
    panel->installEventFilter(this);
}

bool TZMVideoSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TZMVideoSurface::mousePressEvent(QMouseEvent *event) { FPressed = event->button() == Qt::LeftButton; }

void TZMVideoSurface::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is taken and cleared before Clicked goes out, so one press gives at most one
    // click; dragging off the surface before releasing gives none.
    const bool pressed = FPressed;
    FPressed = false;
    if (pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TZMVideoSurface::mouseMoveEvent(QMouseEvent *) { emit MouseMoved(); }

bool ZMCanDrawVideo() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

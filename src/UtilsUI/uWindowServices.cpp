#include "UtilsUI/uWindowServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

void FlashWindowCaption(QWidget *window, int count)
{
    if (window && count > 0)
        QApplication::alert(window->window(), count * 100);
}

QWidget *GetTopLevelParentWindow(QWidget *window)
{
    if (!window || !window->parentWidget())
        return nullptr;
    QWidget *outer = window;
    while (outer->parentWidget())
        outer = outer->parentWidget();
    return outer;
}

QWidget *FindProcessMainWindow(qint64 pid)
{
    if (pid != QCoreApplication::applicationPid())
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        const bool ownedOrTransient = widget->parentWidget() || type == Qt::Popup || type == Qt::ToolTip
                                      || type == Qt::SplashScreen || type == Qt::Desktop;
        if (widget->isVisible() && !ownedOrTransient)
            return widget;
    }
    return nullptr;
}

bool BringWindowToFront(QWidget *window)
{
    if (!window)
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // Activation is granted by the window manager later; waiting for it here
    // would mean spinning the event loop, so only the request is reported.
    window->activateWindow();
    return window->isVisible();
}

bool ActivateProcessMainWindow(qint64 pid)
{
    QWidget *window = FindProcessMainWindow(pid);
    return window && BringWindowToFront(window);
}

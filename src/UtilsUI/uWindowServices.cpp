#include "UtilsUI/uWindowServices.h"

#include "platform/uWindowControl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

void FlashWindowCaption(QWidget *window, int count)
{
    if (window && count > 0)
        QApplication::alert(window->window(), count * 100);
}

void KeepAboveOwner(QWidget *window, QWidget *owner)
{
    QWidget *lasting = owner ? owner->window() : nullptr;
    while (lasting && lasting->windowType() == Qt::Dialog && lasting->parentWidget())
        lasting = lasting->parentWidget()->window();
    if (!window || window->parentWidget() || !lasting || lasting == window)
        return;
    window->winId(); // the native window the owner is set on
    if (window->windowHandle() && lasting->windowHandle())
        window->windowHandle()->setTransientParent(lasting->windowHandle());
}

void StayOnTopWithOwner(QWidget *question)
{
    const QWidget *owner = question && question->parentWidget() ? question->parentWidget()->window() : nullptr;
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        question->setWindowFlag(Qt::WindowStaysOnTopHint, true);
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

bool BringWindowToFront(QWidget *window, const QString &activationToken)
{
    if (!window)
        return false;
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!activationToken.isEmpty() && !x11)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8()); // read by the Wayland plug-in when it activates
    const bool shown = BringWindowToFront(window);
    if (!activationToken.isEmpty() && x11)
        ZMWindowControl::ActivateForStartup(quint32(window->winId()), activationToken);
    return shown;
}

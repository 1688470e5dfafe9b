#include "UtilsUI/uWindowServices.h"

#include "platform/uWindowControl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int CaptionFlashStepMs = 100;

// A strip across the top of a window in the selection colour, lit and put
// out in turn, then gone: the window manager shows no sign of an urgency
// hint on the window that has the focus, so the flash there is drawn here.
class TCaptionFlash : public QWidget
{
public:
    explicit TCaptionFlash(QWidget *window)
        : QWidget(window)
    {
        setObjectName(CaptionFlashName());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        FSteps.setInterval(CaptionFlashStepMs);
        connect(&FSteps, &QTimer::timeout, this, &TCaptionFlash::Step);
    }

    // Starts over with count flashes (a flash asked for during one is not
    // added to it: the user sees one sign).
    void Start(int count)
    {
        FStepsLeft = 2 * count;
        QPalette lit = palette();
        lit.setColor(QPalette::Window, parentWidget()->palette().color(QPalette::Highlight));
        setPalette(lit);
        const int height = qMax(4, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, parentWidget()));
        setGeometry(0, 0, parentWidget()->width(), height);
        Show(true);
        FSteps.start();
    }

private:
    void Step()
    {
        if (--FStepsLeft <= 0) {
            FSteps.stop();
            setObjectName(QString()); // a flash asked for now starts a strip of its own
            deleteLater();
        }
        Show(FStepsLeft > 0 && FStepsLeft % 2 == 0);
    }

    void Show(bool lit)
    {
        setVisible(lit);
        if (lit)
            raise();
    }

    QTimer FSteps;
    int FStepsLeft = 0;
};

} // namespace

QString CaptionFlashName() { return QStringLiteral("ZMCaptionFlash"); }

void FlashWindowCaption(QWidget *window, int count)
{
    QWidget *top = window ? window->window() : nullptr;
    if (!top || count <= 0)
        return;
    if (!top->isActiveWindow()) {
        QApplication::alert(top, count * CaptionFlashStepMs);
        return;
    }
    auto *flash = top->findChild<TCaptionFlash *>(CaptionFlashName(), Qt::FindDirectChildrenOnly);
    (flash ? flash : new TCaptionFlash(top))->Start(count);
}

namespace {

// Raises its window whenever the watched owner is activated.
class TRaiseWithOwner : public QObject
{
public:
    TRaiseWithOwner(QWidget *window, QWidget *owner) : QObject(window), FWindow(window)
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && FWindow->isVisible() && !FWindow->isMinimized())
            FWindow->raise(); // raised, not activated: the click's keys stay with the owner
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *FWindow;
};

} // namespace

void RaiseWithOwner(QWidget *window, QWidget *owner)
{
    QWidget *lasting = owner ? owner->window() : nullptr;
    while (lasting && lasting->windowType() == Qt::Dialog && lasting->parentWidget())
        lasting = lasting->parentWidget()->window();
    if (!window || window->parentWidget() || !lasting || lasting == window)
        return;
    new TRaiseWithOwner(window, lasting);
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

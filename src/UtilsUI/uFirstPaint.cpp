#include "UtilsUI/uFirstPaint.h"

#include "Utils/uImageFormats.h"
#include "platform/uProcessMemory.h"
#include "platform/uThreadPriority.h"
#include "platform/uWindowControl.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QAction>
#include <QBackingStore>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <future>

namespace {

const char *PaintedProperty = "zmPaintedOnce";

// The pages of a window's picture made present on a worker until the window
// first paints or goes: the paint may make the picture again (at another
// size), so the worker stops before it. Every paint of a window passes
// through an update request to it or an expose of its native window.
class TPictureMadePresent : public QObject
{
public:
    TPictureMadePresent(QWidget *window, void *picture, size_t bytes) : QObject(window), FAhead(picture, bytes)
    {
        window->installEventFilter(this);
        if (QWindow *native = window->windowHandle())
            native->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) {
            FAhead.Stop();
            deleteLater();
        }
        return false;
    }

private:
    TMemoryPresentAhead FAhead; // its destructor stops it, before the window's picture goes
};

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

// How long the event loop must have slept for the start to count as settled,
// and how long after the first paint the work waits at most.
constexpr int QuietForMs = 100;
constexpr int QuietAtTheLatestMs = 3000;

// Runs its work once the event loop of its widget's thread has slept
// QuietForMs on end, or QuietAtTheLatestMs after it began to watch. The
// loop's every wake-up that comes before the quiet stretch is over starts the
// stretch again.
class TQuietWatch : public QObject
{
public:
    TQuietWatch(QWidget *widget, std::function<void()> work) : QObject(widget), FWork(std::move(work))
    {
        FQuiet.setSingleShot(true);
        FQuiet.setInterval(QuietForMs);
        connect(&FQuiet, &QTimer::timeout, this, &TQuietWatch::Run);
        FLatest.setSingleShot(true);
        connect(&FLatest, &QTimer::timeout, this, &TQuietWatch::Run);
        FLatest.start(QuietAtTheLatestMs);
        QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(widget->thread());
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            FAsleep.start();
            if (!FQuiet.isActive())
                FQuiet.start();
        });
        connect(loop, &QAbstractEventDispatcher::awake, this, [this] {
            // Woken before the stretch was over: something else came.
            if (FAsleep.isValid() && FAsleep.elapsed() < QuietForMs)
                FQuiet.stop();
        });
    }

private:
    void Run()
    {
        if (FDone)
            return;
        FDone = true;
        FQuiet.stop();
        FLatest.stop();
        disconnect(QAbstractEventDispatcher::instance(thread()), nullptr, this, nullptr);
        deleteLater();
        FWork();
    }

    std::function<void()> FWork;
    QTimer FQuiet, FLatest;
    QElapsedTimer FAsleep;
    bool FDone = false;
};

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

void ZMReadStartupDataAhead()
{
    // The application font is resolved here, on the UI thread (the platform
    // theme may answer only there); the worker measures a copy of its own.
    const QString font = QGuiApplication::font().toString();
    static std::future<void> reading;
    if (reading.valid())
        return;
    // A thread of its own, which steps back for the user-interface thread (the
    // pool's threads keep a priority once lowered) and ends before Qt's data.
    reading = std::async(std::launch::async, [font] {
        ZMStepBackForUserInterface();
        QFontDatabase::families();
        // A font engine is kept per thread; the fallback families are kept for all.
        QFont own{QString()}; // not the default one, which shares the UI thread's
        own.fromString(font);
        QFontMetrics(own).averageCharWidth();
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
        ReadableImageFormats();
    });
    qAddPostRoutine([] { reading.wait(); });
}

void ZMMakeBackingStoreAhead(QWidget *window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    window->winId(); // the native window, unmapped, and the backing store with it
    if (QBackingStore *store = window->backingStore())
        store->resize(window->size());
    ZMWindowControl::SendPendingRequests(); // not held until the event loop first waits, after the show
}

void ZMPrepareBackingStore(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    store->resize(window->size());
    // A raster backing store paints into an image (on X in memory shared
    // with the server); another kind has no pages of ours to make present.
    if (auto *picture = dynamic_cast<QImage *>(store->paintDevice()); picture && !picture->isNull())
        new TPictureMadePresent(window, const_cast<uchar *>(picture->constBits()), size_t(picture->sizeInBytes()));
}

void ZMWhenQuietAfterFirstPaint(QWidget *widget, std::function<void()> work)
{
    ZMAfterFirstPaint(widget, [widget = QPointer<QWidget>(widget), work = std::move(work)]() mutable {
        if (widget)
            new TQuietWatch(widget, std::move(work));
    });
}

void ZMLayOutNow(QWidget *changed)
{
    if (!changed || !changed->isVisible())
        return;
    // Innermost first: each layout that moves its widgets tells the one
    // above; a layout with nothing new to place returns at once.
    for (QWidget *parent = changed->parentWidget(); parent; parent = parent->isWindow() ? nullptr : parent->parentWidget())
        if (QLayout *layout = parent->layout())
            layout->activate();
}

// What the sanitizer run must see, run by scripts/sanitize.sh before the
// tests (built only with -DZM_SANITIZE=ON). Each mode is one process:
//   icon-leak   our own code loses 4 KiB where Qt GUI called it (an icon
//               engine's pixmap): must be reported;
//   child-leak  a clean process whose child (started as the tests start the
//               program, its output read by nobody) loses that memory: the
//               child's report must be found;
//   timer-leak  our own code loses it in a timer's slot,
//   queued-leak in a call queued to the event loop, and
//   slot-leak   in a slot connected to a signal the event loop emits (a
//               pipe's socket notifier): GLib's loop is below each, and
//               must not hide it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

char *volatile LostBlock = nullptr;

// 4 KiB whose last pointer is gone once this returns.
void LoseBlock()
{
    char *block = new char[4096];
    std::memset(block, 'x', 4096);
    LostBlock = block;
    LostBlock = nullptr;
}

class TLeakyIconEngine final : public QIconEngine
{
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        LoseBlock();
        QPixmap pixmap(size);
        pixmap.fill(Qt::red);
        return pixmap;
    }
    QIconEngine *clone() const override { return new TLeakyIconEngine; }
};

int IconLeak(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QIcon icon(new TLeakyIconEngine);
    return icon.pixmap(QSize(16, 16)).isNull() ? 1 : 0;
}

int ChildLeak(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("icon-leak")});
    if (!child.waitForFinished(120000))
        return 1;
    return 0; // the child's exit code (the leak report's) is not ours to pass on
}

// The block lost where the event loop called our code: a timer's slot (a
// real timer: one of 0 ms is a queued call) or a queued call.
int LoopLeak(int argc, char **argv, bool fromTimer)
{
    QCoreApplication app(argc, argv);
    const auto lose = [] {
        LoseBlock();
        QCoreApplication::quit();
    };
    if (fromTimer)
        QTimer::singleShot(1, &app, lose);
    else
        QMetaObject::invokeMethod(&app, lose, Qt::QueuedConnection);
    return app.exec();
}

// The block lost in a slot of a signal emitted when the event loop sees a
// byte waiting in a pipe.
int SlotLeak(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], "x", 1) != 1)
        return 1;
    QSocketNotifier readable(ends[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &app, [&readable] {
        readable.setEnabled(false);
        LoseBlock();
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    close(ends[0]);
    close(ends[1]);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "icon-leak")
        return IconLeak(argc, argv);
    if (mode == "child-leak")
        return ChildLeak(argc, argv);
    if (mode == "timer-leak" || mode == "queued-leak")
        return LoopLeak(argc, argv, mode == "timer-leak");
    if (mode == "slot-leak")
        return SlotLeak(argc, argv);
    std::fprintf(stderr, "usage: %s icon-leak|child-leak|timer-leak|queued-leak|slot-leak\n", argv[0]);
    return 2;
}

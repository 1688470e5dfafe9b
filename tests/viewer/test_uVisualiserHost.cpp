// The visualiser frame and its helper process: a fake helper (this test
// program in a child role) shows the channel's logic: one process however
// often it is opened, the preset keys and samples that reach it, clicks,
// failures and a helper that dies; the player starting it once for a list
// of songs and turning to the album picture when it fails. The real helper
// draws with projectM under Xvfb, when OpenGL 3.3 is there.
#include "viewer/frmMediaPlayer.h"
#include "viewer/uAudioDeviceWatch.h"
#include "viewer/uVisualiserHost.h"

#include "platform/uLocalChannel.h"
#include "platform/uWindowControl.h"

#include "zmMediaFixtures.h"
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>

using namespace ZMMediaTest;

namespace {

const char FakeMode[] = "ZM_FAKE_VISUALISER";
const char FakeRuntime[] = "ZM_FAKE_VISUALISER_RUNTIME";
const char FakeLog[] = "ZM_FAKE_VISUALISER_LOG";

// Sets an environment variable for the helpers started while it lives.
struct TEnvSetting
{
    const char *Name;
    QByteArray Old;
    bool Had;
    TEnvSetting(const char *name, const QByteArray &value) : Name(name), Old(qgetenv(name)), Had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~TEnvSetting() { Had ? qputenv(Name, Old) : qunsetenv(Name); }
};

// The fake helper in one mode, writing what it is sent to a log.
struct TFakeHelper
{
    QString Log = ZMTest::NewTempFolder(QStringLiteral("vis")) + QStringLiteral("received.txt");
    TEnvSetting Mode, Runtime, LogPath;
    explicit TFakeHelper(const char *mode)
        : Mode(FakeMode, mode), Runtime(FakeRuntime, qgetenv("XDG_RUNTIME_DIR")), LogPath(FakeLog, QFile::encodeName(Log))
    {
    }
    void Use(TZMVisualiserHost &host) const
    {
        host.SetHelperCommand(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--gtest_filter=VisualiserFakeHelper.Child")});
    }
    QStringList Received() const
    {
        return QString::fromUtf8(ZMTest::ReadFile(Log)).split(u'\n', Qt::SkipEmptyParts);
    }
};

bool ProcessGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0; }

// Gone, or ended and waiting for whoever took it over to collect it.
bool HelperEnded(qint64 pid)
{
    if (ProcessGone(pid))
        return true;
    const QByteArray stat = ZMTest::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

// The "grabs" helper's window: it logs each size the X server gives it.
class TFakeHelperWindow : public QWindow
{
protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFile log(QFile::decodeName(qgetenv(FakeLog)));
        if (log.open(QIODevice::Append))
            log.write(QStringLiteral("size %1x%2\n").arg(event->size().width()).arg(event->size().height()).toUtf8());
    }
};

class TFakeOutputs : public TAudioDevicesWatcher
{
public:
    explicit TFakeOutputs(QObject *parent) : TAudioDevicesWatcher(parent, false) { OutputsChanged(); }
    static inline TFakeOutputs *Last = nullptr;
    QByteArray Default = "speakers";
    void Change(const QByteArray &newDefault)
    {
        Default = newDefault;
        OutputsChanged();
    }

protected:
    QByteArray DefaultOutputId() const override { return Default; }
};

// Every frame here watches fake outputs, never the machine's.
struct TFakeDevices
{
    TFakeDevices()
    {
        TZMVisualiserHost::DeviceWatcherMaker() = [](QObject *parent) { return TFakeOutputs::Last = new TFakeOutputs(parent); };
    }
    ~TFakeDevices()
    {
        TZMVisualiserHost::DeviceWatcherMaker() = [](QObject *parent) { return new TAudioDevicesWatcher(parent); };
        TFakeOutputs::Last = nullptr;
    }
};

} // namespace

// The helper's stand-in: run by the tests below as a child process, with
// the channel name last on its command line.
TEST(VisualiserFakeHelper, Child)
{
    const QByteArray mode = qgetenv(FakeMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "the visualiser tests run this as their helper";
    qputenv("XDG_RUNTIME_DIR", qgetenv(FakeRuntime)); // the starter's channel folder, not this test's own
    std::unique_ptr<TZMChannelConnection> channel(TZMChannelConnection::ConnectTo(QCoreApplication::arguments().last(), 5000));
    ASSERT_TRUE(channel);
    const auto send = [&](const QByteArray &message) { channel->Send(TZMChannelConnection::Notification, message); };
    if (mode == "fails") {
        send("failed no OpenGL here");
        return;
    }
    // "grabs" shows a window of its own and takes the keyboard focus, as a
    // program starting may, and says what size it is given.
    std::unique_ptr<QWindow> window;
    if (mode == "grabs") {
        window = std::make_unique<TFakeHelperWindow>();
        window->resize(120, 90);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == window.get(); }));
        send("window " + QByteArray::number(window->winId()));
    } else {
        send("window 4242");
    }
    if (mode == "clicks")
        send("clicked");
    if (mode == "dies")
        QTimer::singleShot(100, [] { std::_Exit(7); });
    QObject::connect(channel.get(), &TZMChannelConnection::NotificationReceived, [](const QByteArray &message) {
        QByteArray line = message;
        if (message.startsWith("pcm ")) {
            const QByteArray raw = message.mid(4);
            line = "pcm";
            for (qsizetype i = 0; i + qsizetype(sizeof(float)) <= raw.size(); i += sizeof(float))
                line += ' ' + QByteArray::number(*reinterpret_cast<const float *>(raw.constData() + i));
        }
        QFile log(QFile::decodeName(qgetenv(FakeLog)));
        if (log.open(QIODevice::Append))
            log.write(line + '\n');
        if (message == "quit")
            QCoreApplication::quit();
    });
    // "stays" outlives its channel: only the end of the process that started it ends it.
    if (mode != "stays")
        QObject::connect(channel.get(), &TZMChannelConnection::Closed, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// A viewer's stand-in: starts the fake helper, writes its process id to the
// file named by ZM_FAKE_VIEWER_PIDFILE and runs until it is killed.
TEST(VisualiserFakeViewer, Child)
{
    const QString pidFile = qEnvironmentVariable("ZM_FAKE_VIEWER_PIDFILE");
    if (pidFile.isEmpty())
        GTEST_SKIP() << "the visualiser tests run this as a viewer";
    qputenv(FakeRuntime, qgetenv("XDG_RUNTIME_DIR")); // this process's channel folder
    TFakeDevices devices;
    TZMVisualiserHost host;
    host.SetHelperCommand(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VisualiserFakeHelper.Child")});
    ASSERT_TRUE(host.Open()) << host.LastError().toStdString();
    ASSERT_TRUE(WaitFor([&] { return host.HelperWindow() != 0; }));
    QFile out(pidFile + QStringLiteral(".part"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::number(host.HelperPid()));
    out.close();
    ASSERT_TRUE(out.rename(pidFile));
    QCoreApplication::exec();
}

TEST(Visualiser, StartsOnceTakesKeysAndSamplesAndEndsOnClose)
{
    TFakeDevices devices;
    TFakeHelper fake("draws");
    TZMVisualiserHost host;
    fake.Use(host);
    ASSERT_TRUE(host.Open()) << host.LastError().toStdString();
    const qint64 pid = host.HelperPid();
    EXPECT_FALSE(host.Open()) << "a second open starts no second helper";
    EXPECT_EQ(host.HelperPid(), pid);
    host.PresetShowHideTitle(); // its window is not known yet: nothing is sent, nothing toggles
    EXPECT_FALSE(host.PresetNameShowing());

    ASSERT_TRUE(WaitFor([&] { return host.HelperWindow() == 4242; }));
    host.PresetNextSoftCut();
    host.PresetNextHardCut();
    host.PresetPrevious();
    host.PresetShowHideTitle();
    EXPECT_TRUE(host.PresetNameShowing());
    host.SendSamples({0.5f, -0.25f}, 1);                  // mono: each sample on both sides
    host.SendSamples({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 3); // the first two of three channels
    ASSERT_TRUE(WaitFor([&] { return fake.Received().size() >= 6; }));
    EXPECT_EQ(fake.Received(), QStringList({"preset next-soft", "preset next-hard", "preset previous", "preset title",
                                            "pcm 0.5 0.5 -0.25 -0.25", "pcm 0.1 0.2 0.4 0.5"}));

    host.Close();
    EXPECT_FALSE(host.Loaded());
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_TRUE(fake.Received().endsWith("quit")) << "asked to end before anything harsher";
    host.PresetShowHideTitle();
    EXPECT_TRUE(host.PresetNameShowing()) << "no helper: the title state stays";
}

TEST(Visualiser, TellsClicksFailuresAndAHelperThatDied)
{
    TFakeDevices devices;
    const struct
    {
        const char *Mode;
        int Clicks, Failures;
        const char *Error; // part of LastError after it failed
    } cases[] = {
        {"clicks", 1, 0, ""},
        {"fails", 0, 1, "no OpenGL here"},
        {"dies", 0, 1, "ended"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode);
        TFakeHelper fake(c.Mode);
        TZMVisualiserHost host;
        fake.Use(host);
        int clicks = 0, failures = 0;
        QObject::connect(&host, &TZMVisualiserHost::OnVisualiserClicked, [&] { ++clicks; });
        // A handler may close the visualiser at once: what told it is not running any more.
        QObject::connect(&host, &TZMVisualiserHost::OnVisualiserFailed, [&] {
            ++failures;
            host.Close();
        });
        ASSERT_TRUE(host.Open());
        const qint64 pid = host.HelperPid();
        // The helper is a process of its own: on a loaded machine it may take a while to start.
        ASSERT_TRUE(WaitFor([&] { return clicks + failures > 0; }, 30000));
        WaitFor([] { return false; }, 300); // nothing more comes
        EXPECT_EQ(clicks, c.Clicks);
        EXPECT_EQ(failures, c.Failures);
        EXPECT_TRUE(host.LastError().contains(QLatin1String(c.Error))) << host.LastError().toStdString();
        host.Close();
        EXPECT_TRUE(ProcessGone(pid));
        // Open again after a failure: a new helper.
        ASSERT_TRUE(host.Open());
        EXPECT_NE(host.HelperPid(), pid);
        host.Close();
    }
}

// On X: a window holding a frame, and a helper for it that shows a window of
// its own and takes the keyboard focus as it starts.
struct THelperInAWindow
{
    TFakeDevices Devices;
    TFakeHelper Fake{"grabs"};
    QWidget Window;
    TZMVisualiserHost *Host = new TZMVisualiserHost;
    THelperInAWindow()
    {
        (new QVBoxLayout(&Window))->addWidget(Host);
        Window.resize(300, 200);
        Window.show();
        Fake.Use(*Host);
    }
    ::testing::AssertionResult OpenEmbedded()
    {
        if (!QTest::qWaitForWindowExposed(&Window))
            return ::testing::AssertionFailure() << "the window is not shown";
        if (!Host->Open())
            return ::testing::AssertionFailure() << Host->LastError().toStdString();
        if (!WaitFor([&] { return Host->Embedded(); }))
            return ::testing::AssertionFailure() << "the helper's window is not in the frame";
        return ::testing::AssertionSuccess();
    }
};

// On X: a helper that takes the keyboard focus as it starts gives it back to
// the window the user worked in once its window is in the frame; that window
// then follows the frame's size.
TEST(VisualiserOnX, TheUsersWindowKeepsTheForegroundAndTheHelpersWindowFollowsTheFrame)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    THelperInAWindow x;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&x.Window));
    TZMVisualiserHost *host = x.Host;
    const TFakeHelper &fake = x.Fake;
    const auto users = quint32(x.Window.winId());
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(users)});
    ASSERT_TRUE(xdo.waitForFinished(30000) && xdo.exitCode() == 0);
    ASSERT_EQ(ZMWindowControl::ForegroundWindow(), users);

    ASSERT_TRUE(x.OpenEmbedded());
    EXPECT_TRUE(WaitFor([&] { return ZMWindowControl::ForegroundWindow() == users; }))
        << "the foreground is " << ZMWindowControl::ForegroundWindow() << ", not the user's window " << users;

    const auto hasSizeOfFrame = [&] {
        const QString size = QStringLiteral("size %1x%2").arg(host->width()).arg(host->height());
        return fake.Received().contains(size);
    };
    EXPECT_TRUE(WaitFor(hasSizeOfFrame)) << fake.Received().join(u' ').toStdString();
    x.Window.resize(420, 330);
    EXPECT_TRUE(WaitFor([&] { return host->width() > 300 && hasSizeOfFrame(); })) << fake.Received().join(u' ').toStdString();
    host->Close();
}

// However the viewer ends, even killed, the helper it started ends with it,
// also a helper that would run on without its channel.
TEST(Visualiser, TheHelperEndsWithTheViewerThatStartedIt)
{
    TFakeHelper fake("stays");
    const QString pidFile = ZMTest::NewTempFolder(QStringLiteral("visviewer")) + QStringLiteral("helper.pid");
    TEnvSetting pidPath("ZM_FAKE_VIEWER_PIDFILE", QFile::encodeName(pidFile));
    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    viewer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VisualiserFakeViewer.Child")});
    ASSERT_TRUE(viewer.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(pidFile) || viewer.state() == QProcess::NotRunning; }, 20000));
    const qint64 helper = ZMTest::ReadFile(pidFile).toLongLong();
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(HelperEnded(helper)) << "it runs while the viewer does";
    ::kill(pid_t(viewer.processId()), SIGKILL);
    ASSERT_TRUE(viewer.waitForFinished());
    EXPECT_TRUE(WaitFor([&] { return HelperEnded(helper); }, 10000)) << "helper " << helper << " outlived its viewer";
}

TEST(Visualiser, AMissingHelperIsToldAndANewDefaultOutputRestartsIt)
{
    TFakeDevices devices;
    TZMVisualiserHost missing;
    missing.SetHelperCommand(ZMTest::NewTempFolder() + QStringLiteral("no-such-helper"), {});
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.Loaded());
    EXPECT_TRUE(missing.LastError().contains(QLatin1String("no-such-helper"))) << missing.LastError().toStdString();

    TFakeHelper fake("draws");
    TZMVisualiserHost host;
    fake.Use(host);
    ASSERT_TRUE(host.Open());
    const qint64 first = host.HelperPid();
    ASSERT_TRUE(TFakeOutputs::Last);
    TFakeOutputs::Last->Change("headset");
    ASSERT_TRUE(WaitFor([&] { return host.HelperPid() != first && host.HelperPid() != 0; }));
    EXPECT_TRUE(ProcessGone(first));
    EXPECT_TRUE(host.Loaded());
}

TEST(Visualiser, ThePlayerStartsItOnceForAListAndTurnsToThePictureWhenItFails)
{
    TFakeDevices devices;
    UseNullOutputs();
    TFakeHelper fake("draws");
    TfrmMMPlayer player;
    fake.Use(*player.Visualiser());
    player.resize(480, 320);
    player.show();
    player.MMFramework = mmselDS;
    const auto presetItemsShown = [&] {
        for (QAction *a : player.VisualisationMenu()->actions())
            if (a->text() == QLatin1String("Next preset (soft cut)"))
                return a->isVisible();
        ADD_FAILURE() << "no preset items";
        return false;
    };
    EXPECT_FALSE(presetItemsShown());

    qint64 pid = 0;
    for (const TMedia song : {Tone, Song}) {
        ASSERT_TRUE(player.Open(ItemOf(MediaFile(song)))) << player.LastError.toStdString();
        ASSERT_TRUE(WaitFor([&] { return player.Visualiser()->Loaded(); })) << song;
        if (song == Tone)
            pid = player.Visualiser()->HelperPid();
        EXPECT_EQ(player.Visualiser()->HelperPid(), pid) << "one helper from song to song";
        EXPECT_TRUE(player.Visualiser()->isVisibleTo(&player));
        EXPECT_TRUE(presetItemsShown());
    }
    // The tapped sound of the longer song reaches it.
    EXPECT_TRUE(WaitFor([&] { return fake.Received().join(u'\n').contains(QLatin1String("pcm ")); }));

    // A picture of its own: no visualiser.
    ASSERT_TRUE(player.Open(ItemOf(MediaFile(Clip))));
    ASSERT_TRUE(WaitFor([&] { return !player.Visualiser()->Loaded(); }));
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(presetItemsShown());

    // A helper that fails leaves the album picture.
    TFakeHelper failing("fails");
    failing.Use(*player.Visualiser());
    ASSERT_TRUE(player.Open(ItemOf(MediaFile(Tone))));
    ASSERT_TRUE(WaitFor([&] { return player.AudioVisualType() == vtAlbumCover; }));
    EXPECT_FALSE(player.Visualiser()->Loaded());
    EXPECT_FALSE(player.Visualiser()->isVisibleTo(&player));
    EXPECT_FALSE(presetItemsShown());
}

// The real helper: projectM on Xvfb's OpenGL, reporting its window, fed and
// keyed, and ending when told.
TEST(Visualiser, TheRealHelperDrawsUnderXvfb)
{
    TFakeDevices devices;
    ZMTest::TXvfb xvfb;
    if (!xvfb.Running())
        GTEST_SKIP() << "no Xvfb";
    TEnvSetting platform("QT_QPA_PLATFORM", "xcb");
    TZMVisualiserHost host;
    host.SetHelperCommand(ZMTest::ExecutablePath(), {QStringLiteral("-ZMVisualiser")});
    bool failed = false;
    QObject::connect(&host, &TZMVisualiserHost::OnVisualiserFailed, [&] { failed = true; });
    ASSERT_TRUE(host.Open()) << host.LastError().toStdString();
    const qint64 pid = host.HelperPid();
    ASSERT_TRUE(WaitFor([&] { return host.HelperWindow() != 0 || failed; }, 20000));
    if (failed && host.LastError().contains(QLatin1String("OpenGL 3.3")))
        GTEST_SKIP() << "this X server offers no OpenGL 3.3: " << host.LastError().toStdString();
    ASSERT_FALSE(failed) << host.LastError().toStdString();
    QVector<float> tone(2 * 2048);
    for (int i = 0; i < 2048; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(std::sin(i * 0.14));
    for (int round = 0; round < 10; ++round) {
        host.SendSamples(tone, 2);
        if (round == 5)
            host.PresetNextHardCut();
        WaitFor([] { return false; }, 100);
    }
    EXPECT_FALSE(failed) << host.LastError().toStdString();
    EXPECT_FALSE(ProcessGone(pid)) << "it draws on";
    host.Close();
    EXPECT_TRUE(ProcessGone(pid));
}

// On X: the helper's window takes the pointer over its area, yet the frame
// is told of each move there (where full screen watches for the mouse to
// bring its controls back), and of the move that leaves it; none while the
// pointer stays elsewhere.
TEST(VisualiserOnX, PointerMovesOverTheHelpersWindowReachTheFrame)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    THelperInAWindow x;
    ASSERT_TRUE(x.OpenEmbedded());
    TZMVisualiserHost *host = x.Host;

    struct TMoves : QObject
    {
        QList<QPoint> At;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseMove)
                At << static_cast<QMouseEvent *>(event)->position().toPoint();
            return false;
        }
    } moves;
    // As full screen watches it: Qt hands plain moves only to a widget that tracks the mouse.
    host->setMouseTracking(true);
    host->installEventFilter(&moves);
    const auto moveTo = [](const QPoint &global) {
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
        return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
    };
    const QPoint inside(host->width() / 3, host->height() / 3);
    ASSERT_TRUE(moveTo(host->mapToGlobal(inside)));
    EXPECT_TRUE(WaitFor([&] { return moves.At.contains(inside); })) << moves.At.size() << " moves";
    ASSERT_TRUE(moveTo(host->mapToGlobal(QPoint(host->width() + 40, host->height() + 40))));
    EXPECT_TRUE(WaitFor([&] { return !moves.At.isEmpty() && moves.At.last().x() > host->width(); }))
        << "the move out of the frame is told too";
    const qsizetype told = moves.At.size();
    ASSERT_TRUE(moveTo(host->mapToGlobal(QPoint(host->width() + 60, host->height() + 50))));
    WaitFor([] { return false; }, 3 * TZMVisualiserHost::MousePollMs); // nothing is to come: a few polls pass
    EXPECT_EQ(moves.At.size(), told) << "moves outside the frame are not its business";
    host->Close();
}

// On X: the frame's own window ends with a window it was moved into (closed
// while the frame was in it), and the helper's window inside with it; once
// the frame is back in a window of its own, a new helper shows in it, sized
// to it (the frame stayed black, its helper drawing into a window gone).
TEST(VisualiserOnX, AFrameWhoseWindowWasMadeAnewShowsAHelperAgain)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    THelperInAWindow x;
    ASSERT_TRUE(x.OpenEmbedded());
    TZMVisualiserHost *host = x.Host;
    const TFakeHelper &fake = x.Fake;
    const qint64 first = host->HelperPid();

    {
        QWidget other;
        host->setParent(&other);
        host->setGeometry(0, 0, 400, 300);
        host->show();
        other.resize(400, 300);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        other.close(); // its native windows end, the frame's among them
        QFile::remove(fake.Log);
        x.Window.layout()->addWidget(host);
        host->show();
    }
    EXPECT_TRUE(WaitFor([&] { return host->Embedded() && host->HelperPid() != first && host->HelperPid() != 0; }))
        << "helper " << host->HelperPid() << ", embedded " << host->Embedded();
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(first); }));
    EXPECT_TRUE(WaitFor([&] {
        return fake.Received().contains(QStringLiteral("size %1x%2").arg(host->width()).arg(host->height()));
    })) << fake.Received().join(u' ').toStdString();
    host->Close();
}

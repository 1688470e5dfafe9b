#include "viewer/uVisualiserHost.h"

#include "viewer/uAudioDeviceWatch.h"

#include "lang/uLang.h"
#include "platform/uLocalChannel.h"
#include "platform/uWindowControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int StartWaitMs = 5000;

QByteArray Message(const char *name, const QByteArray &argument = {})
{
    return argument.isEmpty() ? QByteArray(name) : QByteArray(name) + ' ' + argument;
}
} // namespace

TZMVisualiserHost::TZMVisualiserHost(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FProgram = QCoreApplication::applicationFilePath();
    FArguments = {QStringLiteral("-ZMVisualiser")};
    FMouseTimer.setInterval(MousePollMs);
    connect(&FMouseTimer, &QTimer::timeout, this, &TZMVisualiserHost::PollMouse);
}

TZMVisualiserHost::~TZMVisualiserHost() { Close(); }

void TZMVisualiserHost::SetHelperCommand(const QString &program, const QStringList &arguments)
{
    FProgram = program;
    FArguments = arguments;
}

std::function<TAudioDevicesWatcher *(QObject *)> &TZMVisualiserHost::DeviceWatcherMaker()
{
    static std::function<TAudioDevicesWatcher *(QObject *)> maker = [](QObject *parent) {
        return new TAudioDevicesWatcher(parent);
    };
    return maker;
}

qint64 TZMVisualiserHost::HelperPid() const { return FProcess ? FProcess->processId() : 0; }

bool TZMVisualiserHost::Open()
{
    if (Loaded())
        return false;
    // A helper may take the foreground as it starts; the user's window gets
    // it back once the helper's window is in the frame.
    FForegroundAtOpen = ZMWindowControl::ForegroundWindow();
    FLastError.clear();
    FFailureTold = false;
    if (!QFileInfo(FProgram).isExecutable()) {
        FLastError = ZMText("ZMViewMMVisualiserMissing").arg(FProgram);
        return false;
    }
    FServer = new TZMChannelServer(this);
    if (!FServer->Listen(QStringLiteral("zmvis_") + ZMRandomToken())) {
        FLastError = ZMText("ZMViewMMVisualiserNoChannel");
        delete std::exchange(FServer, nullptr);
        return false;
    }
    connect(FServer, &TZMChannelServer::NewConnection, this, &TZMVisualiserHost::Connected);

    FProcess = new QProcess(this);
    // projectM's own chatter (its shader compilers' logs) is no one's business:
    // what the helper has to say comes over the channel.
    FProcess->setStandardInputFile(QProcess::nullDevice());
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    FProcess->setChildProcessModifier(ZMDieWithParent); // it ends with the viewer, whatever way the viewer ends
    FProcess->start(FProgram, FArguments + QStringList{FServer->Name()});
    if (!FProcess->waitForStarted(StartWaitMs)) {
        FLastError = FProcess->errorString();
        Close();
        return false;
    }
    // Once connected, the channel's end tells it ended, after whatever it said last.
    connect(FProcess, &QProcess::finished, this, [this] {
        if (!FChannel)
            TellFailure(ZMText("ZMViewMMVisualiserEnded"));
    });

    // The helper listens to no output device of its own, yet a new default
    // output restarts it, as any visualiser on the sound would be.
    if (const auto &maker = DeviceWatcherMaker()) {
        FDeviceWatcher = maker(this);
        connect(FDeviceWatcher, &TAudioDevicesWatcher::OnDefaultChanged, this, &TZMVisualiserHost::Restart,
                Qt::QueuedConnection);
    }
    return true;
}

void TZMVisualiserHost::Close()
{
    FInternalWindowDestroyed = false;
    FMouseTimer.stop();
    delete std::exchange(FDeviceWatcher, nullptr);
    // Its window leaves the frame before the helper ends: nothing is left
    // pointing at a window that no longer exists.
    delete std::exchange(FContainer, nullptr);
    FHelperWindow = 0;
    FLastMousePos = {-1, -1};
    if (FChannel) {
        FChannel->disconnect(this);
        FChannel->Send(TZMChannelConnection::Notification, Message(ZMVisualiserMsg::Quit));
        FChannel->deleteLater();
        FChannel = nullptr;
    }
    if (QProcess *process = std::exchange(FProcess, nullptr)) {
        process->disconnect(this);
        // Waited for without an event loop: no handler of the player may run mid-close.
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(CloseWaitMs)) {
            process->kill();
            process->waitForFinished(CloseWaitMs);
        }
        delete process;
    }
    delete std::exchange(FServer, nullptr);
}

void TZMVisualiserHost::Restart()
{
    if (!Loaded())
        return;
    Close();
    Open();
}

void TZMVisualiserHost::Connected(TZMChannelConnection *connection)
{
    if (FChannel) { // the helper is connected already: a second caller is no one we started
        connection->deleteLater();
        return;
    }
    FChannel = connection;
    connect(connection, &TZMChannelConnection::NotificationReceived, this, &TZMVisualiserHost::Received);
    connect(connection, &TZMChannelConnection::Closed, this, [this] { TellFailure(ZMText("ZMViewMMVisualiserEnded")); });
}

void TZMVisualiserHost::Received(const QByteArray &message)
{
    const qsizetype space = message.indexOf(' ');
    const QByteArray name = message.left(space < 0 ? message.size() : space);
    const QByteArray argument = space < 0 ? QByteArray() : message.mid(space + 1);
    if (name == ZMVisualiserMsg::Window) {
        bool ok = false;
        const quintptr window = argument.toULongLong(&ok);
        if (ok && window != 0 && !FHelperWindow)
            Embed(window);
    } else if (name == ZMVisualiserMsg::Clicked) {
        QMetaObject::invokeMethod(this, &TZMVisualiserHost::OnVisualiserClicked, Qt::QueuedConnection);
    } else if (name == ZMVisualiserMsg::Failed) {
        TellFailure(QString::fromUtf8(argument));
    }
}

void TZMVisualiserHost::Embed(quintptr window)
{
    FHelperWindow = window;
    // Where windows of other processes cannot be taken in (no X server), the
    // helper's window stays its own; the preset keys still reach it.
    QWindow *foreign = QWindow::fromWinId(WId(window));
    if (!foreign)
        return;
    // A window of its own holds the helper's: the engine's video surface may
    // make the player's panels native later, and a window parented higher up
    // would end beneath theirs.
    setAttribute(Qt::WA_NativeWindow);
    WatchOwnWindow();
    FContainer = QWidget::createWindowContainer(foreign, this);
    FContainer->setFocusPolicy(Qt::NoFocus);
    FContainer->setAttribute(Qt::WA_ShowWithoutActivating);
    layout()->addWidget(FContainer);
    FContainer->show();
    if (FForegroundAtOpen)
        ZMWindowControl::GiveForegroundTo(FForegroundAtOpen);
    FMouseTimer.start();
}

bool TZMVisualiserHost::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange) {
        WatchOwnWindow();
        if (internalWinId())
            QMetaObject::invokeMethod(this, &TZMVisualiserHost::ReopenInNewWindow, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TZMVisualiserHost::WatchOwnWindow()
{
    QWindow *own = windowHandle();
    if (own == FOwnWindow)
        return;
    if (FOwnWindow)
        FOwnWindow->removeEventFilter(this);
    FOwnWindow = own;
    if (own)
        own->installEventFilter(this);
}

// The frame's native window ends with the window it sits in (one that is
// closed while the frame is in it), and the helper's window inside it with
// it: the helper is closed then and started again, with its window in the
// frame, once the frame has a window again. Both are queued: the window is
// mid-destruction when told, and mid-creation.
bool TZMVisualiserHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FOwnWindow && event->type() == QEvent::PlatformSurface) {
        const auto type = static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType();
        if (type == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed && Loaded())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!Loaded())
                        return;
                    Close();
                    FInternalWindowDestroyed = true;
                },
                Qt::QueuedConnection);
        else if (type == QPlatformSurfaceEvent::SurfaceCreated)
            QMetaObject::invokeMethod(this, &TZMVisualiserHost::ReopenInNewWindow, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TZMVisualiserHost::ReopenInNewWindow()
{
    if (std::exchange(FInternalWindowDestroyed, false))
        Open();
}

void TZMVisualiserHost::TellFailure(const QString &reason)
{
    // Its end after a failure it told is no second failure.
    if (FFailureTold)
        return;
    FFailureTold = true;
    FLastError = reason;
    QMetaObject::invokeMethod(this, &TZMVisualiserHost::OnVisualiserFailed, Qt::QueuedConnection);
}

void TZMVisualiserHost::SendPreset(const char *key)
{
    if (FHelperWindow && FChannel)
        FChannel->Send(TZMChannelConnection::Notification, Message(ZMVisualiserMsg::Preset, key));
}

void TZMVisualiserHost::PresetNextSoftCut() { SendPreset(ZMVisualiserMsg::NextSoftCut); }
void TZMVisualiserHost::PresetNextHardCut() { SendPreset(ZMVisualiserMsg::NextHardCut); }
void TZMVisualiserHost::PresetPrevious() { SendPreset(ZMVisualiserMsg::Previous); }

void TZMVisualiserHost::PresetShowHideTitle()
{
    if (!FHelperWindow || !FChannel)
        return;
    SendPreset(ZMVisualiserMsg::Title);
    FPresetNameShowing = !FPresetNameShowing;
}

void TZMVisualiserHost::SendSamples(const QVector<float> &interleaved, int channels)
{
    if (!FChannel || channels <= 0 || interleaved.isEmpty())
        return;
    const qsizetype frames = interleaved.size() / channels;
    QVector<float> stereo(frames * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        stereo[2 * i] = interleaved[i * channels];
        stereo[2 * i + 1] = interleaved[i * channels + (channels > 1 ? 1 : 0)];
    }
    FChannel->Send(TZMChannelConnection::Notification,
                   Message(ZMVisualiserMsg::Samples, QByteArray(reinterpret_cast<const char *>(stereo.constData()),
                                                                stereo.size() * qsizetype(sizeof(float)))));
}

void TZMVisualiserHost::PollMouse()
{
    // The helper's window takes the mouse over its area: its moves are handed
    // on to the frame, so full screen still sees the user move the mouse.
    const QPoint at = QCursor::pos();
    if (at == FLastMousePos)
        return;
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    if (area.contains(at) || area.contains(FLastMousePos))
        QCoreApplication::postEvent(this, new QMouseEvent(QEvent::MouseMove, QPointF(mapFromGlobal(at)), QPointF(at),
                                                          Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    FLastMousePos = at;
}

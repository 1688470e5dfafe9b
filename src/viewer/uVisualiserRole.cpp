// The visualiser's own process: a window drawn by projectM on an OpenGL 3.3
// context, fed with the player's samples over the local channel, taking the
// preset keys, telling clicks and failures. It ends when the channel does.
#include "viewer/uVisualiserHost.h"

#include "lang/uLang.h"
#include "platform/uLocalChannel.h"
#include "platform/uWindowControl.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTimer>
#include <QWindow>

#include <libprojectM/projectM.hpp>

#include <cstdio>
#include <memory>

namespace {

// Sets both the timer interval (1000 / 30 = 33 ms after integer division) and the rate projectM is
// told, so the two stay in step.
constexpr int FramesPerSecond = 30;
constexpr int ConnectWaitMs = 5000;
const char PresetFolder[] = "/usr/share/projectM/presets";

// Drawing, samples and preset keys all run from one event loop, so nothing here needs a lock. The
// object is built first and becomes usable only when Start returns true.
class TVisualiserWindow : public QWindow
{
public:
    explicit TVisualiserWindow(TZMChannelConnection *channel) : FChannel(channel)
    {
        connect(channel, &TZMChannelConnection::NotificationReceived, this, &TVisualiserWindow::Received);
        FFrameTimer.setInterval(1000 / FramesPerSecond);
        connect(&FFrameTimer, &QTimer::timeout, this, &TVisualiserWindow::DrawFrame);
    }

    ~TVisualiserWindow() override
    {
        // projectM frees its textures and buffers: its context must be current.
        if (FProjectM && FContext.makeCurrent(this))
            FProjectM.reset();
    }

    // Makes the window, its context and projectM; false with the reason.
    bool Start(QString &reason)
    {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(format);
        resize(320, 240);
        create(); // not shown: the player maps it inside its own frame
        // Keys pressed over the picture are the player's, as anywhere else in its window.
        ZMWindowControl::PassKeysToParent(this);
        // The context may get another version than it asked for, so the format is read back after
        // create(). Pairs compare major first: 3.2 is refused, 4.0 passes. makeCurrent comes last
        // because projectM's constructor below needs a current context.
        FContext.setFormat(format);
        if (!handle() || !FContext.create() || FContext.format().version() < qMakePair(3, 3) || !FContext.makeCurrent(this)) {
            reason = ZMText("ZMViewMMVisualiserNoGL");
            return false;
        }
        // isEmpty is also true for a folder that does not exist, so both cases give the same
        // reason.
        if (QDir(QString::fromLatin1(PresetFolder)).isEmpty()) {
            reason = ZMText("ZMViewMMVisualiserNoPresets").arg(QString::fromLatin1(PresetFolder));
            return false;
        }
        projectM::Settings settings;
        settings.presetURL = PresetFolder;
        settings.windowWidth = width();
        settings.windowHeight = height();
        settings.fps = FramesPerSecond;
        settings.meshX = 48;
        settings.meshY = 32;
        settings.smoothPresetDuration = 5;
        settings.presetDuration = 30;
        try {
            FProjectM = std::make_unique<projectM>(settings);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
            return false;
        }
        // The folder can hold files of which none is a preset; the earlier test does not catch
        // that.
        if (FProjectM->getPlaylistSize() == 0) {
            reason = ZMText("ZMViewMMVisualiserNoPresets").arg(QString::fromLatin1(PresetFolder));
            return false;
        }
        FProjectM->selectRandom(true);
        FRenderedSize = size();
        // Started last, so DrawFrame never meets a null FProjectM.
        FFrameTimer.start();
        return true;
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            FChannel->Send(TZMChannelConnection::Notification, ZMVisualiserMsg::Clicked);
    }

private:
    void DrawFrame()
    {
        // Rendering needs device pixels, while Start recorded the logical size. At a ratio of 2
        // the first frame finds 640x480 against 320x240 and resets projectM to the real size.
        const QSize now = size() * devicePixelRatio();
        if (now.isEmpty())
            return;
        if (!FContext.makeCurrent(this)) {
            Fail(ZMText("ZMViewMMVisualiserNoGL"));
            return;
        }
        if (now != FRenderedSize) {
            FRenderedSize = now;
            FProjectM->projectM_resetGL(now.width(), now.height());
        }
        FProjectM->renderFrame();
        FContext.swapBuffers(this);
    }

    // The prefix includes the space, so the samples' binary bytes pass through untouched, even
    // when they contain spaces. Quit carries no argument and is compared whole; unknown messages
    // are ignored.
    void Received(const QByteArray &message)
    {
        // "NAME ARGUMENT": the argument of that name, or nothing.
        const auto argumentOf = [&message](const char *name, QByteArray &argument) {
            const QByteArray prefix = QByteArray(name) + ' ';
            if (!message.startsWith(prefix))
                return false;
            argument = message.mid(prefix.size());
            return true;
        };
        QByteArray argument;
        if (argumentOf(ZMVisualiserMsg::Samples, argument))
            AddSamples(argument);
        else if (argumentOf(ZMVisualiserMsg::Preset, argument))
            PresetKey(argument);
        else if (message == ZMVisualiserMsg::Quit)
            QCoreApplication::quit();
    }

    // Division drops an incomplete last frame. Values are clamped before scaling, since a float
    // beyond the range of short could not be converted: 1.5 becomes 32767, -1.0 becomes -32767.
    void AddSamples(const QByteArray &bytes)
    {
        if (!FProjectM)
            return;
        // Interleaved stereo floats; projectM reads 16-bit stereo frames.
        const qsizetype frames = bytes.size() / qsizetype(2 * sizeof(float));
        std::vector<float> samples(size_t(frames) * 2);
        memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        std::vector<short> pcm(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = short(qBound(-1.0f, samples[i], 1.0f) * 32767.0f);
        // The count is passed as a short, so long input goes in pieces: 1200 frames make 512, 512
        // and 176. The offset is doubled because a frame is two values.
        constexpr qsizetype Chunk = 512;
        for (qsizetype at = 0; at < frames; at += Chunk)
            FProjectM->pcm()->addPCM16Data(pcm.data() + 2 * at, short(qMin(Chunk, frames - at)));
    }

    // Changing presets can touch OpenGL objects, hence the current context. The title has no call
    // of its own here: it is toggled as projectM's F3 key.
    void PresetKey(const QByteArray &key)
    {
        if (!FProjectM || !FContext.makeCurrent(this))
            return;
        if (key == ZMVisualiserMsg::NextSoftCut)
            FProjectM->selectNext(false);
        else if (key == ZMVisualiserMsg::NextHardCut)
            FProjectM->selectNext(true);
        else if (key == ZMVisualiserMsg::Previous)
            FProjectM->selectPrevious(true);
        else if (key == ZMVisualiserMsg::Title)
            FProjectM->key_handler(PROJECTM_KEYDOWN, PROJECTM_K_F3, PROJECTM_KMOD_NONE);
    }

    // For failures once the event loop runs: exit(3) becomes the result of exec() in
    // RunVisualiserRole. Stopping the timer first keeps a later frame from reporting again.
    void Fail(const QString &reason)
    {
        FFrameTimer.stop();
        FChannel->Send(TZMChannelConnection::Notification, QByteArray(ZMVisualiserMsg::Failed) + ' ' + reason.toUtf8());
        QCoreApplication::exit(3);
    }

    // Not owned: RunVisualiserRole declares the channel before the window, so the channel is
    // destroyed after it.
    TZMChannelConnection *FChannel;
    QOpenGLContext FContext;
    std::unique_ptr<projectM> FProjectM;
    QTimer FFrameTimer;
    QSize FRenderedSize;
};

} // namespace

int RunVisualiserRole(const QStringList &args)
{
    // The arguments are the program, the role switch and the channel name; value() gives an empty
    // string when the name is absent.
    const QString channelName = args.value(2);
    std::unique_ptr<TZMChannelConnection> channel(TZMChannelConnection::ConnectTo(channelName, ConnectWaitMs));
    if (!channel) {
        std::fprintf(stderr, "%s\n", qPrintable(ZMText("ZMViewMMVisualiserNoChannel")));
        return 2;
    }
    // When the player goes away the channel closes, which ends exec() below and with it this
    // process.
    QObject::connect(channel.get(), &TZMChannelConnection::Closed, qApp, &QCoreApplication::quit);
    TVisualiserWindow window(channel.get());
    QString reason;
    if (!window.Start(reason)) {
        channel->Send(TZMChannelConnection::Notification, QByteArray(ZMVisualiserMsg::Failed) + ' ' + reason.toUtf8());
        return 3;
    }
    // Sent only after Start succeeded, because the frame embeds the window on receiving this. The
    // number is decimal, as the frame parses it.
    channel->Send(TZMChannelConnection::Notification, QByteArray(ZMVisualiserMsg::Window) + ' ' + QByteArray::number(quint64(window.winId())));
    return QApplication::exec();
}

// Engine 1: Qt Multimedia on its FFmpeg back-end (GStreamer is engine 0).
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/ZMPlayListsMngr.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <QAudioOutput>
#include <QEvent>
#include <QLocale>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QMouseEvent>
#include <QVideoWidget>

void ZMChooseQtMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

namespace {

QString TrackName(const QMediaMetaData &data)
{
    const QString title = data.stringValue(QMediaMetaData::Title);
    const QVariant language = data.value(QMediaMetaData::Language);
    const QString lang = language.isValid() && language.value<QLocale::Language>() != QLocale::AnyLanguage
                             ? QLocale::languageToString(language.value<QLocale::Language>())
                             : QString();
    if (title.isEmpty())
        return lang;
    return lang.isEmpty() ? title : QStringLiteral("%1 [%2]").arg(title, lang);
}

// The FFmpeg back-end (6.4) hands a 4:4:4 picture on unconverted while
// calling it 4:2:0: each colour plane as large as the brightness plane, read
// as if it were a quarter of it, shows the picture's left colours stretched
// over it and loses the right ones. Such a frame is known by colour rows as
// long as the brightness rows and at least the picture's width; from 256
// pixels wide a real 4:2:0 frame's colour rows are always shorter (below
// that, padding can make them as long). The frame comes back as a real
// 4:2:0 one, each colour the mean of its 2 x 2 square; any other frame
// comes back as it is.
QVideoFrame WithQuarterColourPlanes(const QVideoFrame &frame)
{
    if (frame.pixelFormat() != QVideoFrameFormat::Format_YUV420P || frame.width() < 256)
        return frame;
    QVideoFrame in(frame);
    if (!in.map(QVideoFrame::ReadOnly))
        return frame;
    const int w = in.width(), h = in.height();
    const int luma = in.bytesPerLine(0);
    if (in.planeCount() != 3 || in.bytesPerLine(1) != luma || in.bytesPerLine(2) != luma || luma < w) {
        in.unmap();
        return frame;
    }
    QVideoFrameFormat format(in.size(), QVideoFrameFormat::Format_YUV420P);
    format.setColorSpace(frame.surfaceFormat().colorSpace());
    format.setColorRange(frame.surfaceFormat().colorRange());
    format.setColorTransfer(frame.surfaceFormat().colorTransfer());
    QVideoFrame out(format);
    if (!out.map(QVideoFrame::WriteOnly)) {
        in.unmap();
        return frame;
    }
    for (int y = 0; y < h; ++y)
        memcpy(out.bits(0) + qsizetype(y) * out.bytesPerLine(0), in.bits(0) + qsizetype(y) * luma, size_t(w));
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane) {
        // The whole plane is there (the decoder made it for 4:4:4), though the
        // mapping reckons it a 4:2:0 plane's size.
        const uchar *src = in.bits(plane);
        uchar *dst = out.bits(plane);
        for (int y = 0; y < ch; ++y) {
            const uchar *row0 = src + qsizetype(2 * y) * luma;
            const uchar *row1 = src + qsizetype(qMin(2 * y + 1, h - 1)) * luma;
            uchar *d = dst + qsizetype(y) * out.bytesPerLine(plane);
            for (int x = 0; x < cw; ++x) {
                const int x1 = qMin(2 * x + 1, w - 1);
                d[x] = uchar((row0[2 * x] + row0[x1] + row1[2 * x] + row1[x1] + 2) / 4);
            }
        }
    }
    out.unmap();
    in.unmap();
    out.setStartTime(frame.startTime());
    out.setEndTime(frame.endTime());
    return out;
}

class TQtMMWrapper : public TBaseMMWrapper
{
public:
    TQtMMWrapper() { ZMChooseQtMediaBackend(); }
    ~TQtMMWrapper() override
    {
        Close();
        delete FVideo;
    }

    int Kind() const override { return mmselWMP9; }

    bool OpenMedia(const QString &path, QWidget *destControl) override
    {
        TBaseMMWrapper::OpenMedia(path, destControl);
        Close();
        ResetMediaFacts();
        MakePlayer();
        FAlreadyOpen = false;
        FEndTold = false;
        FCurrentMediaPath = path;
        const QUrl url = IsMMProtocolPath(path) ? QUrl(path) : QUrl::fromLocalFile(path);
        if (ZMPathHasRawBytes(path)) {
            FLastError = QStringLiteral("FFmpeg: this file name cannot be handed to the player");
            return false;
        }
        // Its status reports wait until the open is judged and playing asked
        // for; what they said is told from the event loop, as the other
        // engines do, so whoever opened it holds the engine by then.
        FOpening = true;
        const bool opened = StartPlaying(url);
        FOpening = false;
        if (opened)
            QMetaObject::invokeMethod(this, [this, path] {
                const QMediaPlayer::MediaStatus status = FPlayer->mediaStatus();
                if (FCurrentMediaPath != path)
                    return;
                if (FPlayer->error() != QMediaPlayer::NoError)
                    ReportError(FPlayer->errorString());
                else if (!FAlreadyOpen && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia))
                    MediaOpened();
            }, Qt::QueuedConnection);
        return opened;
    }

    TMMState PlayState() const override
    {
        if (!FPlayer || FCurrentMediaPath.isEmpty())
            return mmsUninitialized;
        switch (FPlayer->playbackState()) {
        case QMediaPlayer::PlayingState:
            return mmsPlaying;
        case QMediaPlayer::PausedState:
            return mmsPaused;
        default:
            return FAlreadyOpen ? mmsStopped : mmsUninitialized;
        }
    }

    qint64 MediaPositionMSec() const override { return FPlayer && !FCurrentMediaPath.isEmpty() ? FPlayer->position() : 0; }
    void SetMediaPositionMSec(qint64 value) override
    {
        if (FPlayer)
            FPlayer->setPosition(value);
    }
    void SetMediaVolume10(qint64 value) override
    {
        FMediaVolume10 = std::clamp<qint64>(value, 0, 10);
        if (FAudio)
            FAudio->setVolume(float(FMediaVolume10) / 10.0f);
    }
    quintptr VideoHandle() const override { return FVideo && FVideo->testAttribute(Qt::WA_WState_Created) ? FVideo->winId() : 0; }
    int AudioCurrent() override { return FPlayer ? FPlayer->activeAudioTrack() : -1; }
    void SetAudioCurrent(int id) override
    {
        // Qt's FFmpeg back-end (6.4) crashes switching tracks without an audio output.
        if (FPlayer && FAudio)
            FPlayer->setActiveAudioTrack(id);
    }
    // Subtitles stay off: the back-end (6.4) crashes decoding them, so its
    // tracks are never offered.
    int SubtitleCurrent() override { return -1; }
    void SetSubtitleCurrent(int) override {}
    void Play() override
    {
        if (FPlayer && !FCurrentMediaPath.isEmpty()) {
            FEndTold = false;
            FPlayer->play();
        }
    }
    void Pause() override
    {
        if (FPlayer && !FCurrentMediaPath.isEmpty())
            FPlayer->pause();
    }
    void Stop() override
    {
        if (FPlayer && !FCurrentMediaPath.isEmpty()) {
            LeaveFullScreenNow();
            FPlayer->stop();
        }
    }
    void Close() override
    {
        if (FPlayer) {
            FPlayer->stop();
            FPlayer->setSource(QUrl());
        }
        FCurrentMediaPath.clear();
        if (FVideo)
            FVideo->hide();
    }
    void AdjustAspectRatio() override {} // the video widget keeps the proportions
    void VisualisationShowHide(bool) override {}

protected:
    // The video widget does not survive a move into another window (into
    // full screen and back): it stays black. A new one takes its place in
    // the control, and the last picture is shown in it at once (a paused
    // medium sends no other).
    void VideoWindowChanged() override
    {
        if (!FVideo || !FDestControl)
            return;
        const bool shown = FVideo->isVisibleTo(FVideo->parentWidget());
        // Later: this may run inside one of its events (a key on it ends full screen).
        FVideo->removeEventFilter(this);
        FVideo->hide();
        FVideo->deleteLater();
        MakeVideoWidget();
        FVideo->setVisible(shown);
        FVideo->videoSink()->setVideoFrame(FLastFrame);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event's kind first, in every branch: comparing with a QPointer
        // casts to the watched class, which a widget being destroyed (whose
        // last events pass through here) no longer is.
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize && watched == FDestControl && FVideo)
            FVideo->setGeometry(FDestControl->rect());
        else if (IsLeftButton(event) && watched == FVideo) {
            // A left press and its release on the picture are its click. Both
            // stay here: the panel below would otherwise take them for a
            // click of its own, and the second pause or play undo the first.
            const bool pressed = FPressed;
            FPressed = type != QEvent::MouseButtonRelease;
            if (pressed && !FPressed && FVideo->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                emit OnClick(this);
            return true;
        } else if (type == QEvent::MouseMove && watched == FVideo)
            VideoMouseMove();
        return TBaseMMWrapper::eventFilter(watched, event);
    }

private:
    static bool IsLeftButton(QEvent *event)
    {
        const QEvent::Type type = event->type();
        return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                || type == QEvent::MouseButtonRelease)
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    }

    // Sets the source (the FFmpeg back-end opens a file before this returns)
    // and plays it; false with FLastError when it cannot be played here.
    bool StartPlaying(const QUrl &url)
    {
        FPlayer->setSource(url);
        const bool loaded = FPlayer->mediaStatus() == QMediaPlayer::LoadedMedia;
        if (FPlayer->error() != QMediaPlayer::NoError || FPlayer->mediaStatus() == QMediaPlayer::InvalidMedia
            || (loaded && !FPlayer->hasAudio() && !FPlayer->hasVideo()))
            FLastError = FPlayer->errorString().isEmpty() ? ZMText("ZMViewMMUnableToRender") : FPlayer->errorString();
        else if (FPlayer->hasVideo() && !(FPlayer->metaData().value(QMediaMetaData::VideoFrameRate).toReal() > 0))
            // Its picture renderer divides by the frame rate (6.4), which ends
            // the process when the demuxer knows none (a picture-only Ogg file).
            FLastError = QStringLiteral("FFmpeg: the frame rate of this video is not known");
        else if (!FAudio && !MMOutputs().NullAudio && loaded && !FPlayer->hasVideo())
            // Its clock runs from its outputs: a song without a sound output would not move.
            FLastError = QStringLiteral("FFmpeg: there is no audio output device");
        else {
            FPlayer->play();
            return true;
        }
        FPlayer->setSource(QUrl());
        return false;
    }

    void MakePlayer()
    {
        if (!FPlayer) {
            FPlayer = new QMediaPlayer(this);
            // Without a device the FFmpeg back-end (6.4) fails hard: no output then.
            if (!MMOutputs().NullAudio && !QMediaDevices::audioOutputs().isEmpty()) {
                FAudio = new QAudioOutput(this);
                FPlayer->setAudioOutput(FAudio);
            }
            connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, &TQtMMWrapper::OnStatus);
            connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
                if (error != QMediaPlayer::NoError && !FCurrentMediaPath.isEmpty() && !FOpening)
                    ReportError(text);
            });
            connect(FPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
                if (ms > 0) // a length read apart stands until the back-end knows one
                    FMediaDurationMSec = ms;
                FCanSeek = CanSeekNow();
            });
            connect(FPlayer, &QMediaPlayer::seekableChanged, this, [this] { FCanSeek = CanSeekNow(); });
        }
        if (!FVideo || FVideo->parentWidget() != FDestControl) {
            delete FVideo;
            MakeVideoWidget();
            FDestControl->installEventFilter(this);
            FVideo->hide();
        }
        FLastFrame = QVideoFrame();
        // A picture sent nowhere still goes to a sink: the FFmpeg back-end's
        // clock runs from its outputs, and with none the media barely moves.
        if (MMOutputs().NullVideo && !FNullSink)
            FNullSink = new QVideoSink(this);
        // Shown, the pictures pass through a sink of the engine's own to the
        // widget's: mended where they need it (WithQuarterColourPlanes), and
        // the last one kept for a new widget.
        if (!MMOutputs().NullVideo && !FRelay) {
            FRelay = new QVideoSink(this);
            connect(FRelay, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                FLastFrame = WithQuarterColourPlanes(frame);
                if (FVideo)
                    FVideo->videoSink()->setVideoFrame(FLastFrame);
            });
        }
        FPlayer->setVideoOutput(MMOutputs().NullVideo ? FNullSink : FRelay);
    }

    // The back-end keeps a place asked for within the length it knows
    // itself (6.4): without one, a seek takes the medium back to its start,
    // so it is not offered for seeking, even with a length read apart.
    bool CanSeekNow() const { return FPlayer->isSeekable() && FPlayer->duration() > 0; }

    void MakeVideoWidget()
    {
        FVideo = new QVideoWidget(FDestControl);
        FVideo->setGeometry(FDestControl->rect());
        FVideo->setMouseTracking(true);
        FVideo->installEventFilter(this);
    }

    // Matroska, WebM and FLV files get no length from the back-end (6.4
    // reads only the streams' own, which these containers leave out): it
    // is read apart, off the UI thread, and taken when it comes.
    void AskLengthApart(const QString &path)
    {
        auto length = std::make_shared<qint64>(0);
        QThread *reader = QThread::create([length, path] { *length = ZMMediaLengthMSec(path); });
        connect(reader, &QThread::finished, this, [this, length, path] {
            if (FCurrentMediaPath == path && FMediaDurationMSec <= 0 && *length > 0)
                FMediaDurationMSec = *length;
        });
        connect(reader, &QThread::finished, reader, &QObject::deleteLater);
        reader->start();
    }

    void OnStatus(QMediaPlayer::MediaStatus status)
    {
        if (FCurrentMediaPath.isEmpty() || FOpening)
            return;
        if (!FAlreadyOpen && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia))
            MediaOpened();
        else if (status == QMediaPlayer::EndOfMedia && !FEndTold) {
            // Its stop after the end reaches the end once more (6.4): one end per play.
            FEndTold = true;
            emit OnMediaEnded(this);
        }
        else if (status == QMediaPlayer::InvalidMedia)
            ReportError(FPlayer->errorString());
    }

    void MediaOpened()
    {
        FAlreadyOpen = true;
        FMediaDurationMSec = FPlayer->duration();
        if (FMediaDurationMSec <= 0 && !IsMMProtocolPath(FCurrentMediaPath))
            AskLengthApart(FCurrentMediaPath);
        FCanSeek = CanSeekNow();
        FHasVideo = FPlayer->hasVideo();
        const QVariant resolution = FPlayer->metaData().value(QMediaMetaData::Resolution);
        if (resolution.isValid())
            FOriginalVideoRect = QRect(QPoint(0, 0), resolution.toSize());
        if (FVideo)
            FVideo->setVisible(FHasVideo && !MMOutputs().NullVideo);
        FMediaVolume10 = FAudio ? qRound64(FAudio->volume() * 10) : FMediaVolume10;
        emit OnMediaOpen(this);
        auto list = [](const QList<QMediaMetaData> &tracks, QList<TTrackDescription> &out) {
            out.clear();
            for (int i = 0; i < tracks.size(); ++i)
                out.append({i, TrackName(tracks.at(i))});
        };
        list(FPlayer->audioTracks(), FAudioDescription);
        FAudioCount = int(FAudioDescription.size());
        if (FAudioCount > 0)
            emit OnMediaMultiAudio(this);
    }

    QMediaPlayer *FPlayer = nullptr;
    QAudioOutput *FAudio = nullptr;
    QPointer<QVideoWidget> FVideo;
    QVideoSink *FNullSink = nullptr;
    QVideoSink *FRelay = nullptr;
    QVideoFrame FLastFrame;
    bool FAlreadyOpen = false;
    bool FOpening = false;
    bool FEndTold = false; // this play's end was told
    bool FPressed = false; // the left button went down on the picture
};

} // namespace

TBaseMMWrapper *NewQtMMWrapper() { return new TQtMMWrapper; }

// Engine 1: Qt Multimedia on its FFmpeg back-end (GStreamer is engine 0).
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/ZMPlayListsMngr.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <algorithm>
#include <QAudioOutput>
#include <QEvent>
#include <QLocale>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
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
    int SubtitleCurrent() override { return FPlayer ? FPlayer->activeSubtitleTrack() : -1; }
    void SetSubtitleCurrent(int id) override
    {
        if (FPlayer)
            FPlayer->setActiveSubtitleTrack(id);
    }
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
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event's kind first: the video widget is looked at only for the
        // kinds handled here, never while it is being destroyed.
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize && watched == FDestControl && FVideo)
            FVideo->setGeometry(FDestControl->rect());
        else if (watched == FVideo && IsLeftButton(event)) {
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
            connect(FPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { FMediaDurationMSec = ms; });
            connect(FPlayer, &QMediaPlayer::seekableChanged, this, [this](bool seekable) { FCanSeek = seekable; });
        }
        if (!FVideo || FVideo->parentWidget() != FDestControl) {
            delete FVideo;
            FVideo = new QVideoWidget(FDestControl);
            FVideo->setGeometry(FDestControl->rect());
            FVideo->setMouseTracking(true);
            FVideo->installEventFilter(this);
            FDestControl->installEventFilter(this);
            FVideo->hide();
        }
        // A picture sent nowhere still goes to a sink: the FFmpeg back-end's
        // clock runs from its outputs, and with none the media barely moves.
        if (MMOutputs().NullVideo && !FNullSink)
            FNullSink = new QVideoSink(this);
        FPlayer->setVideoOutput(MMOutputs().NullVideo ? static_cast<QObject *>(FNullSink) : FVideo.data());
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
        FCanSeek = FPlayer->isSeekable();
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
        list(FPlayer->subtitleTracks(), FSubtitleDescription);
        FSubtitleCount = int(FSubtitleDescription.size());
        if (FSubtitleCount > 0)
            emit OnMediaSubsFound(this);
    }

    QMediaPlayer *FPlayer = nullptr;
    QAudioOutput *FAudio = nullptr;
    QPointer<QVideoWidget> FVideo;
    QVideoSink *FNullSink = nullptr;
    bool FAlreadyOpen = false;
    bool FOpening = false;
    bool FEndTold = false; // this play's end was told
    bool FPressed = false; // the left button went down on the picture
};

} // namespace

TBaseMMWrapper *NewQtMMWrapper() { return new TQtMMWrapper; }

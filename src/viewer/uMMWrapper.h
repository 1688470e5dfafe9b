#pragma once
// The media engines behind the player: one abstract engine, TBaseMMWrapper,
// three kinds (GStreamer playbin, Qt Multimedia on its FFmpeg back-end,
// libvlc), and the factory that keeps at most one engine per kind.
//
// Thread rules: an engine is made, driven and destroyed on the UI thread.
// Whatever its library reports on threads of its own reaches the engine's
// signals only queued to the UI thread. The audio tap is the one exception:
// it is filled from a streaming thread and read from the UI thread under its
// own lock.
#include <QList>
#include <QMenu>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;
class TFullScreenForm;

// The engine kind; also the digits of the "MMFrameworkOrder" setting.
// 0 stands for the GStreamer engine, 1 for Qt Multimedia, 2 for libvlc.
enum TMMSelection { mmselDS = 0, mmselWMP9 = 1, mmselVLC = 2 };
constexpr int MMHighestKind = mmselVLC;

enum TMMState { mmsUninitialized = 0, mmsStopped = 1, mmsPaused = 2, mmsPlaying = 3 };
enum TDetectedMediaType { dmtUnknown, dmtAudio, dmtVideo };

struct TTrackDescription
{
    int ID = 0;
    QString Name;
};

// The engine's name for the user ("GStreamer", "FFmpeg", "VLC"); empty for another kind.
QString MMFrameworkName(int kind);

// The engine order of the setting: one digit per try, each from 0 to the
// highest kind; nothing (refused) for an empty or malformed text.
std::optional<QList<int>> ParseMMFrameworkOrder(const QString &text);

// Where the engines send their sound and picture. Tests and benchmarks send
// both nowhere (GStreamer fakesink, VLC adummy/vdummy, no Qt audio output).
struct TMMOutputs
{
    bool NullAudio = false;
    bool NullVideo = false;
};
TMMOutputs &MMOutputs();

// The decoded sound as the engine plays it: the last samples, interleaved
// floats, for the scope, the spectrum and the visualiser.
class TZMAudioTap
{
public:
    static constexpr int Capacity = 8192; // frames kept

    // Streaming thread.
    void Push(const float *interleaved, int frames, int channels, int rate);
    void Clear();
    // UI thread: the last `frames` frames as two channels (a mono stream gives
    // the same samples twice); false when nothing was played yet.
    bool Latest(int frames, QVector<float> &left, QVector<float> &right, int *rate = nullptr,
                int *channels = nullptr) const;
    // UI thread: every frame pushed since the previous call (at most Capacity), interleaved, and its layout.
    QVector<float> TakeNew(int *channels, int *rate);

private:
    mutable QMutex FLock;
    QVector<float> FRing; // Capacity * FChannels
    int FChannels = 0;
    int FRate = 0;
    qint64 FWritten = 0; // frames ever pushed
    qint64 FTaken = 0;   // frames handed out by TakeNew
};

// Facts about a file that come from its metadata (the rotation of its
// picture, which track kinds it holds). The metadata reader fills this in;
// until it does, nothing is known.
struct TZMMediaFacts
{
    std::function<bool(const QString &path)> IsRotatedVideo;
    std::function<TDetectedMediaType(const QString &path)> TrackKind;
};
TZMMediaFacts &MediaFacts();

class TBaseMMWrapper : public QObject
{
    Q_OBJECT
public:
    explicit TBaseMMWrapper(QObject *parent = nullptr);
    ~TBaseMMWrapper() override;

    virtual int Kind() const = 0;

    // Opens the media into the control and starts playing; false with
    // LastError set on failure. Every engine calls the base first: it throws
    // std::invalid_argument for a missing control or one without a parent.
    virtual bool OpenMedia(const QString &path, QWidget *destControl);
    virtual TMMState PlayState() const = 0;
    virtual qint64 MediaPositionMSec() const = 0;
    virtual void SetMediaPositionMSec(qint64 value) = 0;
    qint64 MediaVolume10() const { return FMediaVolume10; }
    virtual void SetMediaVolume10(qint64 value) = 0;
    QMenu *PopupMenu() const { return FPopupMenu; }
    virtual void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }
    virtual QString CurrentMediaPath() const { return FCurrentMediaPath; }
    // The sound being played, for the scope and the visualiser; none when the engine has no tap.
    virtual TZMAudioTap *FilterGraph() const { return nullptr; }
    virtual QString LastError() const { return FLastError; }
    // The native window the picture is drawn into; 0 when none.
    virtual quintptr VideoHandle() const = 0;
    virtual int AudioCurrent() = 0;
    virtual void SetAudioCurrent(int id) = 0;
    virtual int SubtitleCurrent() = 0;
    virtual void SetSubtitleCurrent(int id) = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void AdjustAspectRatio() = 0;
    virtual void VisualisationShowHide(bool show) = 0;
    QString AudioDescription(int index) const;
    int AudioID(int index) const;
    QString SubtitleDescription(int index) const;
    int SubtitleID(int index) const;

    qint64 MediaDurationMSec() const { return FMediaDurationMSec; }
    bool HasVideo() const { return FHasVideo; }
    bool CanSeek() const { return FCanSeek; }
    int AudioCount() const { return FAudioCount; }
    int SubtitleCount() const { return FSubtitleCount; }
    QSize OriginalVideoSize() const { return FOriginalVideoRect.size(); }

    // Full screen: the video control and the panel move into a borderless
    // window on the main window's screen; they come back when it closes.
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool value);
    TFullScreenForm *FullScreenForm() const { return FFullScreenForm; }
    bool BlockScreenSaverInFullScreen = true;
    bool HideMouseCursorInFullScreen = true;
    QWidget *PanelControl = nullptr;
    // Mouse moves over the video while in full screen bring the panel back.
    void VideoMouseMove();

signals:
    void OnMediaOpen(TBaseMMWrapper *sender);
    void OnMediaError(TBaseMMWrapper *sender);
    void OnMediaEnded(TBaseMMWrapper *sender);
    void OnMediaMultiAudio(TBaseMMWrapper *sender);
    void OnMediaSubsFound(TBaseMMWrapper *sender);
    void OnMediaFilterGraphChanged(TZMAudioTap *newFilterGraph);
    void OnMediaChangedFullscreenStatus(TBaseMMWrapper *sender);
    void OnClick(TBaseMMWrapper *sender);

protected:
    void ResetMediaFacts();
    void LeaveFullScreenNow();
    // A medium starts with its subtitles off; a list of subtitle tracks
    // gets an entry first (ID -1) that switches them off again.
    static void PrependSubtitlesOff(QList<TTrackDescription> &list);
    // Raises the error event with this text (kept as LastError).
    void ReportError(const QString &text);
    // The video control's native window may be new after it moved in or out
    // of full screen: an engine that draws into it takes the new one.
    virtual void VideoWindowChanged() {}

    qint64 FMediaDurationMSec = 0;
    bool FHasVideo = false;
    qint64 FMediaVolume10 = 0;
    QString FLastError;
    QString FCurrentMediaPath;
    QPointer<QMenu> FPopupMenu;
    QPointer<QWidget> FDestControl;
    bool FCanSeek = false;
    QRect FOriginalVideoRect;
    int FAudioCount = 0;
    int FSubtitleCount = 0;
    QList<TTrackDescription> FAudioDescription;
    QList<TTrackDescription> FSubtitleDescription;

private:
    void EndFullScreen();

    TFullScreenForm *FFullScreenForm = nullptr;
    bool FFullScreen = false;
    struct TSavedPlace
    {
        QPointer<QWidget> Control;
        QPointer<QWidget> Parent;
        QRect Bounds;
        int LayoutIndex = -1;
        int Stretch = 0;
    };
    TSavedPlace FSavedDisplay, FSavedPanel;
};

// The factory: at most one engine per kind in the process. An engine that
// fails to open is freed, and its error kept, so the caller can say why.
class TMMWrapperFactory
{
public:
    using TCreator = std::function<TBaseMMWrapper *()>;
    static TMMWrapperFactory &Instance();

    // Opens the path in an engine of that kind (the one kept, or a new one,
    // handed to `onCreated` first so its owner can connect its signals). On
    // success the engines of the other kinds are freed; on failure this one
    // is, and LastError() says why. A kind without an engine gives none.
    TBaseMMWrapper *CreateMMWrapper(const QString &path, QWidget *destControl, int kind,
                                    const std::function<void(TBaseMMWrapper *)> &onCreated);
    QString LastError() const { return FLastError; }
    TBaseMMWrapper *Engine(int kind) const;
    void FreeEngine(int kind);
    void FreeAll();
    // Replaces how engines of a kind are made (tests give fakes); an empty creator restores the real engine.
    void SetCreator(int kind, TCreator creator);

private:
    TMMWrapperFactory();
    TBaseMMWrapper *Make(int kind, QString *error) const;

    QPointer<TBaseMMWrapper> FSlots[MMHighestKind + 1];
    TCreator FCreators[MMHighestKind + 1];
    QString FLastError;
};

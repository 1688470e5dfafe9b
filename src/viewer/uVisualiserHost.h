#pragma once
// The music visualiser beside the player: a helper process (our own
// executable in its "-ZMVisualiser CHANNEL" role, drawing with projectM) that
// reports its window, which this frame embeds, and draws from the samples the
// player's engine taps, sent to it over the local channel named on its
// command line. The helper says when the user clicked its picture and when
// it failed; it dies with the process that started it.
//
// Thread rules: UI thread only. Opening and closing never run an event loop
// (the helper is waited for a bounded time), and what the helper reports is
// raised queued, so a handler may close or restart the visualiser at once.
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <functional>

class TAudioDevicesWatcher;
class TZMChannelConnection;
class TZMChannelServer;
class QWindow;

// The messages between the frame and the helper, each a channel notification.
namespace ZMVisualiserMsg {
// Helper to frame.
inline constexpr char Window[] = "window";   // "window ID": its native window, 0 when it has none
inline constexpr char Clicked[] = "clicked"; // a click on the picture
inline constexpr char Failed[] = "failed";   // "failed REASON", then it ends
// Frame to helper.
inline constexpr char Samples[] = "pcm";     // "pcm " and interleaved stereo floats, native byte order
inline constexpr char Preset[] = "preset";   // "preset KEY", a key below
inline constexpr char Quit[] = "quit";
inline constexpr char NextSoftCut[] = "next-soft";
inline constexpr char NextHardCut[] = "next-hard";
inline constexpr char Previous[] = "previous";
inline constexpr char Title[] = "title";
} // namespace ZMVisualiserMsg

// The helper's process: "-ZMVisualiser CHANNEL".
int RunVisualiserRole(const QStringList &args);

class TZMVisualiserHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CloseWaitMs = 1500;
    static constexpr int MousePollMs = 200;

    explicit TZMVisualiserHost(QWidget *parent = nullptr);
    ~TZMVisualiserHost() override;

    // The helper to start, with the arguments before the channel name; our
    // own executable in its visualiser role unless a test says otherwise.
    void SetHelperCommand(const QString &program, const QStringList &arguments);
    // Makes what watches the default audio output (a test gives a fake).
    static std::function<TAudioDevicesWatcher *(QObject *parent)> &DeviceWatcherMaker();

    // Starts the helper; false when it runs already, or cannot be started (LastError says why).
    bool Open();
    // Ends the helper (asked first, then killed) and forgets its window.
    void Close();
    bool Loaded() const { return FProcess != nullptr; }
    bool Embedded() const { return FContainer != nullptr; }
    quintptr HelperWindow() const { return FHelperWindow; }
    qint64 HelperPid() const;
    QString LastError() const { return FLastError; }

    // The preset keys; nothing while the helper's window is unknown.
    void PresetNextSoftCut();
    void PresetNextHardCut();
    void PresetPrevious();
    void PresetShowHideTitle();
    bool PresetNameShowing() const { return FPresetNameShowing; }

    // The engine's newest samples, interleaved with `channels` per frame.
    void SendSamples(const QVector<float> &interleaved, int channels);

signals:
    void OnVisualiserClicked();
    // The helper said it failed, or ended on its own; it is not running any more.
    void OnVisualiserFailed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WatchOwnWindow();
    void ReopenInNewWindow();
    void Connected(TZMChannelConnection *connection);
    void Received(const QByteArray &message);
    void Embed(quintptr window);
    void TellFailure(const QString &reason);
    void SendPreset(const char *key);
    void PollMouse();
    void Restart();

    QString FProgram;
    QStringList FArguments;
    QString FLastError;
    QProcess *FProcess = nullptr;
    TZMChannelServer *FServer = nullptr;
    QPointer<TZMChannelConnection> FChannel;
    QWidget *FContainer = nullptr;
    quintptr FHelperWindow = 0;
    QPointer<QWindow> FOwnWindow; // this frame's native window, watched for its end
    bool FInternalWindowDestroyed = false; // the helper was closed with the frame's window; opened with the next
    quint32 FForegroundAtOpen = 0; // the window the user worked in when the helper was started
    bool FPresetNameShowing = false;
    bool FFailureTold = false; // this run's failure was raised
    TAudioDevicesWatcher *FDeviceWatcher = nullptr;
    QTimer FMouseTimer;
    QPoint FLastMousePos{-1, -1};
};

#pragma once
// One main window per user and version: a second start hands its command
// line to the running window and ends. The running window listens on a local
// channel named after the product version (so two versions never meet); the
// channel lives in the user's private folder and takes only this user's
// processes. A second start sends one message (the tag, its working folder,
// its arguments, its activation token) and waits about 3 s for the answer;
// without a "1" it opens a window of its own.
//
// Thread rules: the UI thread only. The sender blocks for the time-out
// without an event loop; it runs before the application object exists.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TZMChannelServer;
class TZMChannelConnection;

// What one second start hands over.
struct TForwardedStart
{
    QString WorkingFolder;   // relative paths are taken against it
    QStringList Arguments;   // the whole command line, program first
    QString ActivationToken; // the launcher's startup token, empty when none
};

// The message on the channel: the tag, then each field as a 32-bit length
// and its bytes (paths by their bytes); nothing to quote or split.
QByteArray EncodeForwardedStart(quint32 tag, const TForwardedStart &start);
// Empty when the message is not ours (another tag, cut short, trailing bytes).
std::optional<TForwardedStart> DecodeForwardedStart(quint32 tag, const QByteArray &message);

class TSingleInst : public QObject
{
    Q_OBJECT
public:
    // Largest message a receiver reads: a command line, not a file.
    static constexpr qint64 MaxMessage = 256 * 1024;
    // How long a second start waits for the running window.
    static constexpr int HandOverTimeoutMs = 3000;

    explicit TSingleInst(QObject *parent = nullptr);
    ~TSingleInst() override;

    // The channel name: "Zelmarosh." and the product version.
    virtual QString GetMainWindowClassName() const;
    // Required of every message; any value, the same on both sides.
    virtual quint32 GetCopyDataTag() const;

    // Sender: false when a running window took the command line (this start
    // ends), true when this process opens its own window.
    bool CanStartApp(const TForwardedStart &start);

    // Receiver: listens unless another live window of this version does.
    // The handler gets each accepted hand-over; without one every hand-over
    // is refused.
    bool Listen();
    std::function<void(const TForwardedStart &)> OnProcessParam;

private:
    void HandleRequest(TZMChannelConnection *connection, const QByteArray &payload);

    TZMChannelServer *FServer = nullptr;
};

// The command line with paths by their bytes; Qt's reading of it when Qt took
// options of its own out of it (such as "-platform").
QStringList StartArguments();
// This start as the gate sees it: the arguments and working folder by their
// bytes, and the activation token the launcher gave.
TForwardedStart CurrentStart();
// The process's one gate (created on first use, freed with the application).
TSingleInst &GetSingleInst();
// The gate before the main window: true when this start handed over and ends.
// Only with "one instance" set and without "-New".
bool HandedOverToRunningInstance(bool runOnce, const QStringList &arguments);
// The gate as the first thing a start does, before any application object,
// display connection or plug-in: reads "one instance" from the settings and
// leaves tool roles alone. True when this start handed over and ends.
bool HandedOverBeforeGui();

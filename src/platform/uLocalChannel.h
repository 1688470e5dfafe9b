#pragma once
// The local channel between two processes of the program (the main instance
// and its viewers): a Unix socket in a 0700 folder under $XDG_RUNTIME_DIR,
// length-prefixed frames, and the peer's user checked with SO_PEERCRED on
// both ends, so no other account can talk to either side.
//
// A frame is a kind byte and a payload: a request ('R') is answered by
// exactly one answer ('A'); a notification ('N') goes either way and is
// never answered.
//
// The sockets are the kernel's own, watched by the event loop's socket
// notifiers: the channel needs no networking library.
//
// Thread rules: a server and its connections live on the thread that made
// them (the UI thread). Request() blocks that thread up to its time-out
// without running an event loop; notifications that arrive meanwhile are
// delivered afterwards.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;

// The channel folder, made 0700 when missing; empty when it cannot be made private.
QString ZMChannelFolder();
// A channel name is letters, digits, "_" and "." (not first) only: it becomes a file name.
bool IsValidChannelName(const QString &name);
// The user id of the process at the other end of a connected Unix socket; -1 when unknown.
qint64 ZMPeerUid(qintptr socketDescriptor);
qint64 ZMCurrentUid();
// 128 random bits from the kernel, as 32 hexadecimal digits.
QString ZMRandomToken();
// Sends a signal through a pidfd (no race with a reused process id).
bool ZMSignalProcess(qint64 pid, int signal);
// Makes the calling child die with its parent; for QProcess's child modifier.
void ZMDieWithParent();
// One request and its answer on a plain socket, for a process that has no
// application object or event loop yet (a second start before any GUI is
// built). Only a server of this user is spoken to. False when none listens,
// or no answer comes within the time-out, which bounds the whole call.
bool ZMChannelRequest(const QString &name, const QByteArray &request, QByteArray &answer, int timeoutMs);

class TZMChannelConnection : public QObject
{
    Q_OBJECT
public:
    enum TKind : char { Request = 'R', Answer = 'A', Notification = 'N' };
    // Largest frame taken; a peer sending more is dropped.
    static constexpr qint64 MaxFrame = 16 * 1024 * 1024;

    // Takes a connected Unix socket (its descriptor is the connection's from
    // now on); closes it at once when its peer is another user.
    explicit TZMChannelConnection(int socketFd, QObject *parent = nullptr);
    ~TZMChannelConnection() override;
    // Connects to a server of this user by channel name; nullptr on failure.
    static TZMChannelConnection *ConnectTo(const QString &name, int timeoutMs, QObject *parent = nullptr);

    bool IsOpen() const;
    void Send(TKind kind, const QByteArray &payload);
    // Sends a request and waits for its answer; false on time-out or a closed channel.
    bool Call(const QByteArray &request, QByteArray &answer, int timeoutMs);
    // A peer that announces a longer frame is dropped unread.
    void SetMaxFrame(qint64 bytes) { FMaxFrame = bytes; }

signals:
    void RequestReceived(const QByteArray &payload);
    void NotificationReceived(const QByteArray &payload);
    void Closed();

private:
    void OnReadyRead();
    // Reads what the socket holds without waiting; false once the peer is gone.
    bool ReadAvailable();
    bool TakeFrames();
    void DeliverQueued();
    // Writes what is queued as far as the socket takes it without waiting.
    void FlushOutgoing();
    // Closes the socket; Closed follows when it was open.
    void Abort();

    int FFd = -1;
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
    QByteArray FBuffer;
    QByteArray FOutgoing;
    qint64 FMaxFrame = MaxFrame;
    bool FInCall = false;
    QList<QByteArray> FAnswers;
    QList<QPair<char, QByteArray>> FQueued;
};

class TZMChannelServer : public QObject
{
    Q_OBJECT
public:
    explicit TZMChannelServer(QObject *parent = nullptr);
    ~TZMChannelServer() override;
    // Listens under the name in the channel folder (a stale socket of that
    // name is replaced). The sockets of the folder no process is bound to
    // any more (left by a crash) are removed first.
    bool Listen(const QString &name);
    QString Name() const { return FName; }
    QString SocketPath() const { return FPath; }
    // Largest frame a connection of this server takes.
    void SetMaxFrame(qint64 bytes) { FMaxFrame = bytes; }

signals:
    // A connection of this user; the server owns it until it closes.
    void NewConnection(TZMChannelConnection *connection);

private:
    void Accept();

    int FFd = -1;
    QSocketNotifier *FNotifier = nullptr;
    QString FName;
    QString FPath;
    qint64 FMaxFrame = TZMChannelConnection::MaxFrame;
};

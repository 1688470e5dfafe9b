#pragma once
// Our FTP client (RFC 959) with explicit TLS (RFC 2228/4217), extended
// passive and active modes (RFC 2428) and machine listings (RFC 3659).
//
// Thread rules: blocking. An object is created, used and destroyed on one
// thread (its sockets belong to that thread); every wait is bounded by
// Timeout and stops early once Cancelled answers true.
//
// Safety: data connections go to the control connection's peer whatever a
// PASV reply names; an active-mode listener accepts only that peer. No
// argument holding CR, LF or NUL is ever sent. With AutoTLS nothing but
// AUTH goes out before the control connection is encrypted with a verified
// certificate for the host; any refusal ends the connection with the reason.
#include "nonwinfs/uFTPList.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSslSocket;
class QTcpServer;
class QAbstractSocket;

struct TFTPReply
{
    int Code = 0; // 0: no reply (connection lost or time-out)
    QStringList Lines;
    QString Text() const { return Lines.join(u'\n'); }
    bool Positive() const { return Code >= 100 && Code < 400; }
    bool Complete() const { return Code >= 200 && Code < 300; }
};

struct TFTPConnectOptions
{
    QString Host;
    quint16 Port = 21;
    QString UserName = QStringLiteral("anonymous");
    QString Password;
    int TimeoutMs = 15000;
    bool Passive = true;
    bool AutoTLS = false;
    // Certificate authorities trusted besides the system's (empty: the system's only).
    QList<QSslCertificate> ExtraCAs;
};

class TZMFTPSend
{
public:
    explicit TZMFTPSend(TFTPConnectOptions options);
    ~TZMFTPSend();
    TZMFTPSend(const TZMFTPSend &) = delete;
    TZMFTPSend &operator=(const TZMFTPSend &) = delete;

    const TFTPConnectOptions &Options() const { return FOptions; }
    // The password is forgotten (for a connection that must not reconnect).
    void ForgetPassword() { FOptions.Password.clear(); }

    // One line per command and reply, in the pane's log form (PASS hidden).
    std::function<void(const QString &line)> OnLog;
    // Asked during every wait; true stops the current command (a transfer
    // is aborted with ABOR).
    std::function<bool()> Cancelled;
    // Bytes moved on a data connection since the transfer began.
    std::function<void(qint64 bytes)> OnTransferProgress;

    // Connects, secures (AutoTLS), logs in, asks SYST and FEAT. False with
    // LastError set; the connection is then closed.
    bool Login();
    bool IsConnected() const;
    // QUIT and close; a session that was logged in says in the log whether
    // the server took the QUIT.
    void Logout();
    // Drops the connection without a word (for tests of lost connections
    // and for cancels that leave the control connection unusable).
    void Abandon();

    // A command and its reply; false when there was no reply at all (the
    // connection is then closed). Arguments are checked for CR/LF/NUL.
    bool Command(const QByteArray &verb, const QString &argument, TFTPReply &reply);
    // A command that must be answered 2xx.
    bool Expect2xx(const QByteArray &verb, const QString &argument = {});

    bool Noop() { return Expect2xx("NOOP"); }
    bool ChangeDir(const QString &path) { return Expect2xx("CWD", path); }
    bool PrintDir(QString &path);
    bool MakeDir(const QString &path) { return Expect2xx("MKD", path); }
    bool RemoveDir(const QString &path) { return Expect2xx("RMD", path); }
    bool DeleteFile(const QString &path) { return Expect2xx("DELE", path); }
    bool Rename(const QString &from, const QString &to);
    // SIZE of a file; -1 when the server does not say.
    qint64 FileSize(const QString &path);

    // Lists a folder (MLSD when the server offers it, else LIST -a).
    bool List(const QString &path, TFTPListing &listing);
    bool UsesMLSD() const { return FHasMLSD; }
    // The names of the current folder that are links. MLSD often shows a
    // link as what it points to, LIST (lstat on the server) as a link: with
    // MLSD in use LIST is asked for them; otherwise the listing said it.
    bool ListLinks(QSet<QString> &names);
    // Downloads a file; sink receives the data in large blocks and answers
    // false to stop (a write failure).
    bool Retrieve(const QString &path, const std::function<bool(const char *, qint64)> &sink);
    // Uploads from source, which fills the buffer and answers the count
    // (0 at the end, -1 on a read failure).
    bool Store(const QString &path, const std::function<qint64(char *, qint64)> &source);

    // The last reply's text, or what failed locally.
    QString LastError() const { return FLastError; }
    const TFTPReply &LastReply() const { return FLastReply; }
    QString SystemType() const { return FSystemType; }
    // The time-stamped form used by the log ("yyyy-MM-dd hh:mm:ss").
    static QString LogTime();
    // True when the text may travel as a command argument.
    static bool IsSafeArgument(const QString &text);

private:
    bool ConnectControl();
    bool Secure();
    bool ReadReply(TFTPReply &reply);
    bool ReadLine(QByteArray &line);
    bool SendLine(const QByteArray &line, const QByteArray &logged);
    bool WaitFor(const std::function<bool(int sliceMs)> &step);
    bool Fail(const QString &text);
    void Log(QChar direction, const QString &text);
    // Opens the data connection for a command (passive: connected; active:
    // listening) and sends the command; the data socket once the server
    // said 1xx.
    std::unique_ptr<QSslSocket> OpenData(const QByteArray &verb, const QString &argument, TFTPReply &reply);
    std::unique_ptr<QSslSocket> ConnectData(quint16 port);
    bool StartDataTls(QSslSocket &data);
    bool ReceiveAll(const QByteArray &verb, const QString &argument, QByteArray &raw);
    bool Receive(const QByteArray &verb, const QString &argument, const std::function<bool(const char *, qint64)> &sink);
    bool FinishTransfer(QSslSocket *data, bool ok);
    void AbortTransfer(QSslSocket &data);
    bool IsCancelled() const { return Cancelled && Cancelled(); }
    quint16 PassivePort(bool &epsvRefused);

    TFTPConnectOptions FOptions;
    std::unique_ptr<QSslSocket> FControl;
    std::unique_ptr<QTcpServer> FListener;
    QByteArray FSession; // the control connection's TLS session, resumed on data connections
    bool FProtected = false;
    bool FLoggedIn = false;
    bool FHasMLSD = false;
    bool FEpsvRefused = false;
    QString FSystemType;
    QString FLastError;
    TFTPReply FLastReply;
};

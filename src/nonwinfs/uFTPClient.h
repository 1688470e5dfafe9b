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
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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
    // Certificate authorities trusted besides the system's, in PEM (an
    // entry may hold several; empty: the system's only).
    QList<QByteArray> ExtraCAs;
};

// An FTP session. The client itself lives in the "ftp" module
// (platform/uModules.h): Qt's network library and the TLS libraries are
// mapped at the first connection, not at every start of the program.
class TZMFTPSend
{
public:
    // A new session; when the ftp module cannot be loaded, its Login fails
    // with the reason.
    static std::unique_ptr<TZMFTPSend> Create(TFTPConnectOptions options);
    // Whether TLS can be offered (the TLS library is there).
    static bool TlsAvailable();
    virtual ~TZMFTPSend();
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
    // Asked between the blocks of a transfer: waits there while the user
    // holds the work (a pause; the data connection stays open and the server
    // waits on it) and answers false when the transfer is to stop.
    std::function<bool()> Hold;
    // Bytes moved on a data connection since the transfer began.
    std::function<void(qint64 bytes)> OnTransferProgress;

    // Connects, secures (AutoTLS), logs in, asks SYST and FEAT. False with
    // LastError set; the connection is then closed.
    virtual bool Login() = 0;
    virtual bool IsConnected() const = 0;
    // QUIT and close; a session that was logged in says in the log whether
    // the server took the QUIT.
    virtual void Logout() = 0;
    // Drops the connection without a word (for tests of lost connections
    // and for cancels that leave the control connection unusable).
    virtual void Abandon() = 0;

    // A command and its reply; false when there was no reply at all (the
    // connection is then closed). Arguments are checked for CR/LF/NUL.
    virtual bool Command(const QByteArray &verb, const QString &argument, TFTPReply &reply) = 0;
    // A command that must be answered 2xx.
    virtual bool Expect2xx(const QByteArray &verb, const QString &argument = {}) = 0;

    bool Noop() { return Expect2xx("NOOP"); }
    bool ChangeDir(const QString &path) { return Expect2xx("CWD", path); }
    virtual bool PrintDir(QString &path) = 0;
    bool MakeDir(const QString &path) { return Expect2xx("MKD", path); }
    bool RemoveDir(const QString &path) { return Expect2xx("RMD", path); }
    bool DeleteFile(const QString &path) { return Expect2xx("DELE", path); }
    virtual bool Rename(const QString &from, const QString &to) = 0;
    // SIZE of a file; -1 when the server does not say.
    virtual qint64 FileSize(const QString &path) = 0;

    // Lists a folder (MLSD when the server offers it, else LIST -a).
    virtual bool List(const QString &path, TFTPListing &listing) = 0;
    virtual bool UsesMLSD() const = 0;
    // The names of the current folder that are links. MLSD often shows a
    // link as what it points to, LIST (lstat on the server) as a link: with
    // MLSD in use LIST is asked for them; otherwise the listing said it.
    virtual bool ListLinks(QSet<QString> &names) = 0;
    // Downloads a file; sink receives the data in large blocks and answers
    // false to stop (a write failure).
    virtual bool Retrieve(const QString &path, const std::function<bool(const char *, qint64)> &sink) = 0;
    // Uploads from source, which fills the buffer and answers the count
    // (0 at the end, -1 on a read failure); size is the file's length as
    // announced to the server beforehand.
    virtual bool Store(const QString &path, qint64 size, const std::function<qint64(char *, qint64)> &source) = 0;

    // The last reply's text, or what failed locally.
    QString LastError() const { return FLastError; }
    const TFTPReply &LastReply() const { return FLastReply; }
    QString SystemType() const { return FSystemType; }
    // The time-stamped form used by the log ("yyyy-MM-dd hh:mm:ss").
    static QString LogTime();
    // True when the text may travel as a command argument.
    static bool IsSafeArgument(const QString &text);

protected:
    explicit TZMFTPSend(TFTPConnectOptions options);

    TFTPConnectOptions FOptions;
    QString FSystemType;
    QString FLastError;
    TFTPReply FLastReply;
};

extern "C" {
// The ftp module's entries: a session of the client (owned by the caller),
// and whether the TLS library is there.
TZMFTPSend *ZMNewFTPSession(const TFTPConnectOptions *options);
bool ZMFTPTlsAvailable();
}

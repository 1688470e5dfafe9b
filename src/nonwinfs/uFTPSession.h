#pragma once
// The ftp module's FTP client (uFTPClient.h), on Qt's network library.
#include "nonwinfs/uFTPClient.h"

class QSslSocket;
class QTcpServer;

class TZMFTPSession final : public TZMFTPSend
{
public:
    explicit TZMFTPSession(TFTPConnectOptions options);
    ~TZMFTPSession() override;

    bool Login() override;
    bool IsConnected() const override;
    void Logout() override;
    void Abandon() override;
    bool Command(const QByteArray &verb, const QString &argument, TFTPReply &reply) override;
    bool Expect2xx(const QByteArray &verb, const QString &argument = {}) override;
    bool PrintDir(QString &path) override;
    bool Rename(const QString &from, const QString &to) override;
    qint64 FileSize(const QString &path) override;
    bool List(const QString &path, TFTPListing &listing) override;
    bool UsesMLSD() const override { return FHasMLSD; }
    bool ListLinks(QSet<QString> &names) override;
    bool Retrieve(const QString &path, const std::function<bool(const char *, qint64)> &sink) override;
    bool Store(const QString &path, qint64 size, const std::function<qint64(char *, qint64)> &source) override;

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
    // listening), runs beforeCommand (false stops there) and sends the
    // command; the data socket once the server said 1xx.
    std::unique_ptr<QSslSocket> OpenData(const QByteArray &verb, const QString &argument, TFTPReply &reply,
                                         const std::function<bool()> &beforeCommand = {});
    bool AnnounceUpload(qint64 size);
    std::unique_ptr<QSslSocket> ConnectData(quint16 port);
    bool StartDataTls(QSslSocket &data);
    bool ReceiveAll(const QByteArray &verb, const QString &argument, QByteArray &raw);
    bool Receive(const QByteArray &verb, const QString &argument, const std::function<bool(const char *, qint64)> &sink);
    bool FinishTransfer(QSslSocket *data, bool ok);
    void AbortTransfer(QSslSocket &data);
    bool IsCancelled() const { return Cancelled && Cancelled(); }
    // Between two blocks of a transfer: false when it is to stop.
    bool GoesOn() { return (!Hold || Hold()) && !IsCancelled(); }
    quint16 PassivePort(bool &epsvRefused);

    std::unique_ptr<QSslSocket> FControl;
    std::unique_ptr<QTcpServer> FListener;
    QByteArray FSession; // the control connection's TLS session, resumed on data connections
    bool FProtected = false;
    bool FLoggedIn = false;
    bool FHasMLSD = false;
    bool FCanResume = false; // FEAT announced REST (RFC 3659 restart of stream transfers)
    bool FEpsvRefused = false;
};

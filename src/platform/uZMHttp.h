#pragma once
// HTTP requests of the program (the update check, the news feed, map tiles,
// VirusTotal). The transfer itself runs in the "net" module
// (platform/uModules.h): Qt's network library and the TLS and Kerberos
// libraries behind it are mapped at the first request, not at every start.
//
// Thread rules: a client and its replies live on the thread that made them,
// which runs an event loop; signals come on that thread.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

struct TZMHttpRequest
{
    QUrl Url;
    QList<QPair<QByteArray, QByteArray>> Headers; // "User-Agent", "Content-Type", ...
    int TransferTimeoutMs = 30000; // without a byte moving
    // With UserVerifiedRedirects each redirect is offered through
    // Redirected and followed only once AllowRedirect is called; otherwise
    // redirects are followed as the network library does by default.
    bool UserVerifiedRedirects = false;
    int MaxRedirects = -1; // -1: the network library's own limit
};

// One request's answer. Finished comes once, also after Abort (whose
// reply is not Ok); the reply is the client's child until deleted.
class TZMHttpReply : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TZMHttpReply() override;

    virtual void Abort() = 0;
    // Follows the redirect just offered (see UserVerifiedRedirects).
    virtual void AllowRedirect() = 0;
    // The transfer ended without a network or protocol error.
    virtual bool Ok() const = 0;
    virtual QString ErrorString() const = 0;
    // The server's status; 0 when none came.
    virtual int HttpStatus() const = 0;
    virtual QByteArray ReadAll() = 0;

signals:
    void Redirected(const QUrl &target);
    void DownloadProgress(qint64 received, qint64 total);
    void UploadProgress(qint64 sent, qint64 total);
    void Finished();
};

class TZMHttpClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TZMHttpClient() override;

    virtual TZMHttpReply *Get(const TZMHttpRequest &request) = 0;
    virtual TZMHttpReply *Post(const TZMHttpRequest &request, const QByteArray &body) = 0;
};

// A client owned by parent. When the net module cannot be loaded, every
// reply of the client finishes with that reason.
TZMHttpClient *ZMNewHttpClient(QObject *parent);

// Maps the net module and the TLS library behind it, and reads the TLS
// set-up every secure request starts from. Any thread: called on a worker
// ahead of a first request on the UI thread, that request finds all of it
// done, and the window goes on answering while it is loaded (over a tenth
// of a second). Nothing when the module cannot be loaded: the request says why.
void ZMPrepareHttp();

extern "C" {
// The net module's entry: a client on Qt's network library, owned by parent.
TZMHttpClient *ZMNewModuleHttpClient(QObject *parent);
// The net module's side of ZMPrepareHttp.
void ZMPrepareModuleHttp();
}

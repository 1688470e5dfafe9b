// The net module's entry (uZMHttp.h): the program's HTTP requests on Qt's
// network library.
#include "platform/uZMHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

namespace {

// Wraps one QNetworkReply: signals are passed straight on, and state is read from the wrapped
// reply when asked, so nothing is kept twice.
class TQtNetworkReply final : public TZMHttpReply
{
public:
    TQtNetworkReply(QNetworkReply *reply, QObject *parent) : TZMHttpReply(parent), FReply(reply)
    {
        // The manager is the reply's first parent; moving it here makes it go with the wrapper,
        // and keeps FReply valid until then.
        reply->setParent(this);
        connect(reply, &QNetworkReply::redirected, this, &TZMHttpReply::Redirected);
        connect(reply, &QNetworkReply::downloadProgress, this, &TZMHttpReply::DownloadProgress);
        connect(reply, &QNetworkReply::uploadProgress, this, &TZMHttpReply::UploadProgress);
        // QNetworkReply emits finished after abort() too, which is how Abort leads to Finished.
        connect(reply, &QNetworkReply::finished, this, &TZMHttpReply::Finished);
    }

    void Abort() override { FReply->abort(); }
    // redirectAllowed is a signal that the network library itself listens to, so emitting it from
    // here is the way to let the redirect go on.
    void AllowRedirect() override { emit FReply->redirectAllowed(); }
    // HTTP error statuses count as errors here: a 404 gives false although the server answered.
    bool Ok() const override { return FReply->error() == QNetworkReply::NoError; }
    QString ErrorString() const override { return FReply->errorString(); }
    // Without a status the attribute is an invalid QVariant, which toInt turns into 0.
    int HttpStatus() const override { return FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QByteArray ReadAll() override { return FReply->readAll(); }

private:
    QNetworkReply *FReply;
};

class TQtNetworkClient final : public TZMHttpClient
{
public:
    explicit TQtNetworkClient(QObject *parent) : TZMHttpClient(parent), FManager(new QNetworkAccessManager(this)) {}

    TZMHttpReply *Get(const TZMHttpRequest &request) override
    {
        return new TQtNetworkReply(FManager->get(Native(request)), this);
    }
    TZMHttpReply *Post(const TZMHttpRequest &request, const QByteArray &body) override
    {
        return new TQtNetworkReply(FManager->post(Native(request), body), this);
    }

private:
    static QNetworkRequest Native(const TZMHttpRequest &request)
    {
        QNetworkRequest native(request.Url);
        // setRawHeader replaces an earlier value, so a name listed twice is sent with its last
        // one.
        for (const auto &[name, value] : request.Headers)
            native.setRawHeader(name, value);
        // The limit is on time without progress, not on the whole transfer; 0 turns it off.
        native.setTransferTimeout(request.TransferTimeoutMs);
        if (request.MaxRedirects >= 0)
            native.setMaximumRedirectsAllowed(request.MaxRedirects);
        if (request.UserVerifiedRedirects)
            native.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        return native;
    }

    QNetworkAccessManager *FManager;
};

} // namespace

TZMHttpClient *ZMNewModuleHttpClient(QObject *parent) { return new TQtNetworkClient(parent); }

void ZMPrepareModuleHttp()
{
#if QT_CONFIG(ssl)
    // The first request's own set-up: the TLS back-end's plugin and library
    // loaded and initialised, under the network library's locks.
    (void)QSslConfiguration::defaultConfiguration();
#endif
}

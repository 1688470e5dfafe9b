#include "app/uWebFetch.h"

#include "Utils/uWebAddresses.h"
#include "lang/uLang.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

constexpr int TransferTimeoutMs = 30000;
constexpr int MaxRedirects = 5;

} // namespace

void FetchWebBytes(QNetworkAccessManager &network, const QUrl &url, qint64 maxBytes, QObject *context,
                   std::function<void(const TWebFetchResult &)> done)
{
    if (!IsFetchableAddress(url)) {
        const TWebFetchResult refused{{}, ZMText("ZMWebAddressRefused").arg(url.toDisplayString())};
        QTimer::singleShot(0, context, [done, refused] { done(refused); });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    // A redirect is followed only to an address the program may fetch itself.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (IsFetchableAddress(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes) {
            reply->setProperty("zmTooLarge", true);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done] {
        reply->deleteLater();
        TWebFetchResult result;
        if (reply->property("zmTooLarge").toBool())
            result.Error = ZMText("ZMWebAnswerTooLarge");
        else if (reply->error() != QNetworkReply::NoError)
            result.Error = reply->errorString();
        else
            result.Body = reply->readAll();
        done(result);
    });
}

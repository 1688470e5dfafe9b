/*
 * Starts one GET and reports its outcome through a callback, steering the reply by its signals.
 * Redirects and progress can abort the transfer; Finished then sorts the end into too large,
 * failed or complete, and only a complete reply has its body read.
 */
#include "app/uWebFetch.h"

#include "Utils/uWebAddresses.h"
#include "lang/uLang.h"

#include "platform/uZMHttp.h"

#include <QTimer>
#include <QVariant>

namespace {

constexpr int TransferTimeoutMs = 30000;
constexpr int MaxRedirects = 5;

} // namespace

void FetchWebBytes(TZMHttpClient &network, const QUrl &url, qint64 maxBytes, QObject *context,
                   std::function<void(const TWebFetchResult &)> done)
{
    if (!IsFetchableAddress(url)) {
        const TWebFetchResult refused{{}, ZMText("ZMWebAddressRefused").arg(url.toDisplayString())};
        // Deferred through the event loop, so a refusal also reaches the caller after this
        // function has returned.
        QTimer::singleShot(0, context, [done, refused] { done(refused); });
        return;
    }
    TZMHttpRequest request;
    request.Url = url;
    request.TransferTimeoutMs = TransferTimeoutMs;
    request.MaxRedirects = MaxRedirects;
    // Makes a redirect wait for the handler below to allow it.
    request.UserVerifiedRedirects = true;
    TZMHttpReply *reply = network.Get(request);
    // A redirect is followed only to an address the program may fetch itself.
    QObject::connect(reply, &TZMHttpReply::Redirected, reply, [reply](const QUrl &target) {
        if (IsFetchableAddress(target))
            reply->AllowRedirect();
        else
            reply->Abort();
    });
    QObject::connect(reply, &TZMHttpReply::DownloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        // A body of exactly maxBytes still passes.
        if (received > maxBytes) {
            // Marked before the abort, so Finished can tell this case from a network error even if
            // Abort signals at once.
            reply->setProperty("zmTooLarge", true);
            reply->Abort();
        }
    });
    QObject::connect(reply, &TZMHttpReply::Finished, context, [reply, done] {
        // Deleted later because the reply is still emitting this signal and is read below.
        reply->deleteLater();
        TWebFetchResult result;
        if (reply->property("zmTooLarge").toBool())
            result.Error = ZMText("ZMWebAnswerTooLarge");
        else if (!reply->Ok())
            result.Error = reply->ErrorString();
        else
            result.Body = reply->ReadAll();
        done(result);
    });
}

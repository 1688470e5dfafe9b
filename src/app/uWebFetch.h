#pragma once
// Small downloads into memory for the update check and the news feed, on the
// UI thread's event loop. Only addresses the program may fetch are asked
// (https, or http to 127.0.0.1), redirects included; certificates are
// verified as the network layer does by default.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class TZMHttpClient;

// What a download gave: the body, or a reason when it failed.
struct TWebFetchResult
{
    QByteArray Body;
    QString Error; // empty on success
    bool Ok() const { return Error.isEmpty(); }
};

// Gets the address; done runs once, later, on the context's thread, unless
// the context is gone by then. Bodies above maxBytes fail.
void FetchWebBytes(TZMHttpClient &network, const QUrl &url, qint64 maxBytes, QObject *context,
                   std::function<void(const TWebFetchResult &)> done);

#include "viewer/uZMMapRequester.h"

#include "zmBuildInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace {

// How long a cached tile is shown without asking the service again.
constexpr int TileMaxAgeDays = 31;

QImage DecodePng(const QByteArray &bytes)
{
    QImage image;
    return image.loadFromData(bytes, "PNG") ? image : QImage();
}

// The cache is the program's own folder: the new tile goes in under a
// temporary name and is renamed, so a reader never meets half a tile.
void StoreTile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit(); // a tile that cannot be stored is fetched again next time
}

} // namespace

TZMMapRequester::TZMMapRequester(QObject *parent)
    : QObject(parent), FCacheFolder(MapTilesCacheFolder())
{
}

TZMMapRequester::~TZMMapRequester() { Cancel(); }

QByteArray TZMMapRequester::UserAgent()
{
    return QByteArrayLiteral("Zelmarosh/" ZM_VERSION_TEXT " (+") + Referer() + ')';
}

QByteArray TZMMapRequester::Referer() { return QByteArrayLiteral("https://zelmarosh.org/"); }

QNetworkReply *TZMMapRequester::Get(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    request.setRawHeader("Referer", Referer());
    request.setTransferTimeout(30000);
    // Made with the first request: most files have no place to show, and
    // the manager costs every viewer's start several milliseconds.
    if (!FNetwork)
        FNetwork = new QNetworkAccessManager(this);
    return FNetwork->get(request);
}

void TZMMapRequester::Cancel()
{
    for (QNetworkReply *reply : {FReply.data(), FAttributionReply.data()})
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
}

void TZMMapRequester::Start(const TZMMapRequest &request)
{
    Cancel();
    if (request.Mercator && TakeCachedTile(request))
        return;
    QNetworkReply *reply = Get(request.Url);
    FReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, request] { OnReply(reply, request); });
}

bool TZMMapRequester::TakeCachedTile(const TZMMapRequest &request)
{
    const QString path = MapTileCachePath(FCacheFolder, request.Service, request.Tile.Column, request.Tile.Row,
                                          request.Zoom);
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (info.lastModified().daysTo(QDateTime::currentDateTime()) < TileMaxAgeDays) {
        QFile file(path);
        const QImage tile = file.open(QIODevice::ReadOnly) ? DecodePng(file.readAll()) : QImage();
        if (!tile.isNull()) {
            // Shown from the event loop, as a fetched tile would be.
            QTimer::singleShot(0, this, [this, request, tile] { emit MapReady(request, tile); });
            return true;
        }
    }
    QFile::remove(path); // too old or corrupt: fetched again
    return false;
}

void TZMMapRequester::OnReply(QNetworkReply *reply, const TZMMapRequest &request)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    const QImage picture = DecodePng(bytes);
    if (picture.isNull()) {
        emit MapFailed(request);
        return;
    }
    if (request.Mercator)
        StoreTile(MapTileCachePath(FCacheFolder, request.Service, request.Tile.Column, request.Tile.Row, request.Zoom),
                  bytes);
    emit MapReady(request, picture);
}

void TZMMapRequester::RequestAttribution(const QString &filePath, const QString &url)
{
    if (FAttributionReply) {
        FAttributionReply->disconnect(this);
        FAttributionReply->abort();
        FAttributionReply->deleteLater();
    }
    QNetworkReply *reply = Get(url);
    FAttributionReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, filePath] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        emit AttributionReady(filePath, ParseMapAttribution(ok ? reply->readAll() : QByteArray()));
    });
}

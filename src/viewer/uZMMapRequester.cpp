#include "viewer/uZMMapRequester.h"

#include "platform/uZMHttp.h"
#include "zmBuildInfo.h"
#include "platform/uAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    ZMReplaceFile(path, bytes); // a tile that cannot be stored is fetched again next time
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

TZMHttpReply *TZMMapRequester::Get(const QString &url)
{
    TZMHttpRequest request;
    request.Url = QUrl(url);
    request.Headers = {{"User-Agent", UserAgent()}, {"Referer", Referer()}};
    request.TransferTimeoutMs = 30000;
    // Made with the first request: most files have no place to show, and
    // the client costs every viewer's start several milliseconds.
    if (!FNetwork)
        FNetwork = ZMNewHttpClient(this);
    return FNetwork->Get(request);
}

void TZMMapRequester::Cancel()
{
    for (TZMHttpReply *reply : {FReply.data(), FAttributionReply.data()})
        if (reply) {
            reply->disconnect(this);
            reply->Abort();
            reply->deleteLater();
        }
}

void TZMMapRequester::Start(const TZMMapRequest &request)
{
    Cancel();
    if (request.Mercator && TakeCachedTile(request))
        return;
    TZMHttpReply *reply = Get(request.Url);
    FReply = reply;
    connect(reply, &TZMHttpReply::Finished, this, [this, reply, request] { OnReply(reply, request); });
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

void TZMMapRequester::OnReply(TZMHttpReply *reply, const TZMMapRequest &request)
{
    reply->deleteLater();
    const QByteArray bytes = reply->Ok() && reply->HttpStatus() == 200 ? reply->ReadAll() : QByteArray();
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
        FAttributionReply->Abort();
        FAttributionReply->deleteLater();
    }
    TZMHttpReply *reply = Get(url);
    FAttributionReply = reply;
    connect(reply, &TZMHttpReply::Finished, this, [this, reply, filePath] {
        reply->deleteLater();
        emit AttributionReady(filePath, ParseMapAttribution(reply->Ok() ? reply->ReadAll() : QByteArray()));
    });
}

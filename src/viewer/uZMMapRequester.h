#pragma once
// Fetches the map of one position: a Web-Mercator tile from the disk cache
// when it is younger than 31 days, else from the service; a static map
// always from the service. Only a 200 answer that decodes as PNG is shown
// and cached (written under a temporary name, then renamed); an error page
// or a corrupt tile gives no picture, and a corrupt cached tile is deleted
// and fetched again.
//
// One request at a time: starting another cancels the one in flight.
//
// Thread rules: UI thread; the transfers run in the net module (platform/uZMHttp.h).
// No widgets.
#include "viewer/uZMMaps.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class TZMHttpClient;
class TZMHttpReply;

struct TZMMapRequest
{
    int Service = msOpenStreetMap;
    QString Url;
    bool Mercator = false;      // a tile, cached
    bool ForceDarkMode = false; // invert the picture: the service has no dark look
    int Zoom = 0;
    TZMMercatorTile Tile;
    QString FilePath; // the file the map belongs to
};

class TZMMapRequester : public QObject
{
    Q_OBJECT
public:
    explicit TZMMapRequester(QObject *parent = nullptr);
    ~TZMMapRequester() override;

    void SetCacheFolder(const QString &folder) { FCacheFolder = folder; }
    QString CacheFolder() const { return FCacheFolder; }

    void Start(const TZMMapRequest &request);
    void Cancel();
    // The Azure attribution of a tile; AttributionReady follows (with the
    // default text when the service does not answer usefully).
    void RequestAttribution(const QString &filePath, const QString &url);

    // Sent with every request.
    static QByteArray UserAgent();
    static QByteArray Referer();

signals:
    void MapReady(const TZMMapRequest &request, const QImage &picture);
    // The service answered with no usable picture (or did not answer).
    void MapFailed(const TZMMapRequest &request);
    void AttributionReady(const QString &filePath, const QString &text);

private:
    TZMHttpReply *Get(const QString &url);
    bool TakeCachedTile(const TZMMapRequest &request);
    void OnReply(TZMHttpReply *reply, const TZMMapRequest &request);

    TZMHttpClient *FNetwork = nullptr;
    QPointer<TZMHttpReply> FReply;
    QPointer<TZMHttpReply> FAttributionReply;
    QString FCacheFolder;
};

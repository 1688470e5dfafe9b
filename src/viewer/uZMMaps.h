#pragma once
// Maps of GPS positions: the five map services the user chooses from, the
// [Maps] settings, the request and browser addresses of a position, the
// Web-Mercator tile maths, and the tile cache's place on disk.
//
// Each service's host is a setting whose default is the service's public
// host (tests point it at a loopback server). The users' keys live in the
// secret store (TZMMapKeys), never in the settings file.
//
// Thread rules: UI thread for the settings and the keys; the maths and the
// address building anywhere.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TZMIniFile;
class TZMSecretStore;

enum TZMMapService { msOpenStreetMap = 0, msYandex, msHERE, msAzure, msGoogle, msCount };

struct TZMMapProvider
{
    QString Name;
    bool NeedsKey;
    QString SettingsKey; // the key's name, and "<name>Host" for its host
    bool Tile;           // serves Web-Mercator tiles (cached), else a static picture
    bool HasDark;
    int Zoom;
    QString AttributionText; // empty: none, or built when the map is shown
    QString AttributionLink;
    QString DefaultHost; // scheme and host of the requests
    QString LightPath;   // path and query, with the placeholders
    QString DarkPath;
    QString BrowserLink; // whole address, with the placeholders
};

// The fixed table, indexed by TZMMapService.
const QList<TZMMapProvider> &MapProviders();

// The [Maps] settings, read once per process.
struct TZMMapsSettings
{
    int Service = msOpenStreetMap;
    int StaticMapsZoom = 12; // kept and written back; requests use the service's zoom
    QStringList Hosts;       // per service, the scheme and host its requests go to
    QString Host(int service) const;
};
TZMMapsSettings &MapsSettings();
// Without an INI object the settings file is opened (and, on save, flushed).
void LoadMapsSettings(TZMIniFile *ini = nullptr);
void SaveMapsSettings(TZMIniFile *ini = nullptr);
// The folder of cached tiles ("MapTilesCache/" in the data folder).
QString MapTilesCacheFolder();
// Starts the background pruning of tiles older than 30 days when the last
// one was more than 7 days before now; answers the new last-cleaning time
// (the old one when nothing was started).
QDateTime CleanMapTilesCache(const QDateTime &lastCleanUp);

// The keys of the services in the secret store, loaded once per process.
// Until the store has answered Ready() is false and Key() empty.
class TZMMapKeys : public QObject
{
    Q_OBJECT
public:
    static TZMMapKeys &Instance();
    void Load();
    bool Ready() const { return FPending == 0 && FLoaded; }
    QString Key(int service) const;
    void SetKey(int service, const QString &key);
    // No secret store answers: the keys last while the program runs.
    bool SessionOnly() const;
    // For tests: the longest wait for the store.
    void SetTimeout(int ms);

signals:
    void KeysReady();
    void KeysSaved(bool sessionOnly);

private:
    TZMMapKeys();
    QList<TZMSecretStore *> FStores;
    int FPending = 0;
    bool FLoaded = false;
};

// A coordinate text of the metadata ("," or "." as decimal separator) as
// sent: "." and at most 6 decimals. Empty when the text is not a finite
// number within +-limit.
QString FormatCoordinate(const QString &value, double limit);

struct TZMMercatorTile
{
    double ColumnExt = 0, RowExt = 0; // fractional tile coordinates
    int Column = 0, Row = 0;
};
// Latitudes are held to the Web-Mercator limit first (the formula is
// infinite at the poles); the tile numbers stay within the zoom's grid.
TZMMercatorTile LatLonToMercatorTile(double latitude, double longitude, int zoom);
// "south,west,north,east" of the tile with 6 decimals.
QString TileBoundsToText(int zoom, int column, int row);

// Everything a map request is built from.
struct TZMMapPlace
{
    QString Latitude, Longitude; // as FormatCoordinate made them
    int Width = 0, Height = 0;   // of the map picture at 96 DPI
    bool Dark = false;
};
QString MapRequestUrl(int service, const TZMMapPlace &place, const TZMMercatorTile &tile, const QString &host,
                      const QString &key);
QString MapBrowserLink(int service, const QString &latitude, const QString &longitude);
// The attribution service's answer ("copyrights": HTML snippets) as one line;
// "© Microsoft" when it holds none.
QString ParseMapAttribution(const QByteArray &json);
QString MapAttributionUrl(const QString &host, int zoom, int column, int row, const QString &key);
// A cached tile's file.
QString MapTileCachePath(const QString &cacheFolder, int service, int column, int row, int zoom);

/*
 * Turns a GPS position into the address of a map picture or web page, and keeps the map settings
 * and service keys. MapProviders supplies paths with placeholders, which MapRequestUrl fills with
 * coordinates from FormatCoordinate, a tile from LatLonToMercatorTile, a host and a key.
 * LoadMapsSettings fills one process-wide settings object and SaveMapsSettings writes it back;
 * both also move keys from the settings file into TZMMapKeys. The key stores answer by signal, so
 * a key can read as empty until KeysReady. The service number is the shared index of the provider
 * table, the hosts and the stores.
 */
#include "viewer/uZMMaps.h"

#include "Utils/uSecretStore.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uZMCommonsCore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace {

const QString MapsSection = QStringLiteral("Maps");
const QString ServiceKey = QStringLiteral("StaticMapsService");
const QString ZoomKey = QStringLiteral("StaticMapsZoom");
// At this latitude the projected row comes to about 0, the top edge of the square map; at its
// negative it comes to the bottom edge.
constexpr double MercatorLatitudeLimit = 85.0511;

// The night look of the dark Google map, one rule per "style" parameter.
const QStringList GoogleDarkRules = {
    "element:geometry|color:0x242f3e",
    "element:labels.text.stroke|color:0x242f3e",
    "element:labels.text.fill|color:0x746855",
    "feature:administrative.locality|element:labels.text.fill|color:0xd59563",
    "feature:poi|element:labels.text.fill|color:0xd59563",
    "feature:poi.park|element:geometry|color:0x263c3f",
    "feature:poi.park|element:labels.text.fill|color:0x6b9a76",
    "feature:road|element:geometry|color:0x38414e",
    "feature:road|element:geometry.stroke|color:0x212a37",
    "feature:road|element:labels.text.fill|color:0x9ca5b3",
    "feature:road.highway|element:geometry|color:0x746855",
    "feature:road.highway|element:geometry.stroke|color:0x1f2835",
    "feature:road.highway|element:labels.text.fill|color:0xf3d19c",
    "feature:transit|element:geometry|color:0x2f3948",
    "feature:transit.station|element:labels.text.fill|color:0xd59563",
    "feature:water|element:geometry|color:0x17263c",
    "feature:water|element:labels.text.fill|color:0x515c6d",
    "feature:water|element:labels.text.stroke|color:0x17263c",
};

// Puts the style rules in front of the centre: "?center=A" becomes "?style=R1&style=R2&center=A".
// It relies on the light path having "center" as its first parameter; otherwise nothing is
// replaced and the dark path equals the light one.
QString GoogleDarkPath(const QString &lightPath)
{
    QStringList styles;
    for (const QString &rule : GoogleDarkRules)
        styles << QLatin1String("style=") + rule;
    QString path = lightPath;
    return path.replace(QLatin1String("?center="), QLatin1Char('?') + styles.join(u'&') + QLatin1String("&center="));
}

QString TextOfFloat(double value) { return QString::asprintf("%.6f", value); }

// The keys no longer kept in the settings file: one found there (written by an
// older version) is moved to the secret store and dropped from the file.
void TakeKeysOutOfIni(TZMIniFile &ini)
{
    TZMMapKeys &keys = TZMMapKeys::Instance();
    for (int service = 0; service < msCount; ++service) {
        const QString name = MapProviders().at(service).SettingsKey;
        const QString stored = ini.ReadString(MapsSection, name, QString());
        // A key already in the store wins over the one in the file; the file's entry is dropped in
        // either case.
        if (!stored.isEmpty() && keys.Key(service).isEmpty())
            keys.SetKey(service, stored);
        ini.DeleteKey(MapsSection, name);
    }
}

// Runs the action on the caller's INI object, or on the settings file opened here. A caller's
// object is not flushed, and exceptions from it reach the caller; flushing applies to the file
// opened here. If that file cannot be opened, the action does not run at all.
template <typename F> void WithSettingsIni(TZMIniFile *ini, bool flush, F use)
{
    if (ini) {
        use(*ini);
        return;
    }
    const auto opened = OpenIniWithRetry(SettingsFilePath);
    if (!opened)
        return;
    try {
        use(*opened);
        if (flush)
            opened->UpdateFile();
    } catch (const std::exception &) {
        // A settings file that cannot be written keeps the settings of this run.
    }
}

} // namespace

// Built once, on the first call. The rows must stay in the order of TZMMapService, because callers
// index the table with the service number. SettingsKey also names the INI entries and the secret
// store entry, so changing one loses touch with values already saved.
const QList<TZMMapProvider> &MapProviders()
{
    static const QList<TZMMapProvider> providers = [] {
        const QString googleLight = QStringLiteral(
            "/maps/api/staticmap?center=ZMGPSLat,ZMGPSLon&zoom=ZMMapZoom&scale=1&size=ZMMapWxZMMapH&maptype=roadmap"
            "&key=ZMMapAPIKey&format=png&visual_refresh=true");
        const QString hereBase = QStringLiteral("/v3/base/mc/ZMMapZoom/ZMMercatorColumn/ZMMercatorRow/png");
        // The %1 takes the tile set's suffix, "road" for light and "darkgrey" for dark; the ZM
        // placeholders stay in place until MapRequestUrl.
        const QString azure = QStringLiteral(
            "/map/tile?api-version=2.1&tilesetId=microsoft.base.%1&zoom=ZMMapZoom&x=ZMMercatorColumn&y=ZMMercatorRow"
            "&format=png&subscription-key=ZMMapAPIKey");
        const QString osm = QStringLiteral("/ZMMapZoom/ZMMercatorColumn/ZMMercatorRow.png");
        const QString yandex =
            QStringLiteral("/1.x/?lang=en_US&ll=ZMGPSLon,ZMGPSLat&size=ZMMapW,ZMMapH&z=ZMMapZoom&l=map");
        return QList<TZMMapProvider>{
            {"OpenStreetMap", false, "OpenStreetMaps", true, false, 13, QStringLiteral("© OpenStreetMap"),
             "https://www.openstreetmap.org/copyright", "https://tile.openstreetmap.org", osm, osm,
             "https://www.openstreetmap.org/?mlat=ZMGPSLat&mlon=ZMGPSLon#map=15/ZMGPSLat/ZMGPSLon"},
            {"Yandex.Maps", false, "YandexMaps", false, false, 13, QString(), QString(),
             "https://static-maps.yandex.ru", yandex, yandex,
             "https://yandex.com/maps/?ll=ZMGPSLon%2CZMGPSLat&text=ZMGPSLat%2CZMGPSLon&z=15&l=map"},
            {"HERE Maps", true, "HEREMaps", true, true, 13, QString(), "https://legal.here.com/terms",
             "https://maps.hereapi.com", hereBase + "?size=256&apiKey=ZMMapAPIKey",
             hereBase + "?size=256&style=explore.night&apiKey=ZMMapAPIKey",
             "https://wego.here.com/location/?map=ZMGPSLat,ZMGPSLon,15,normal"},
            {"Bing Maps (via Azure Maps)", true, "BingMaps", true, true, 13, QString(), QString(),
             "https://atlas.microsoft.com", azure.arg("road"), azure.arg("darkgrey"),
             "https://www.bing.com/maps?cp=ZMGPSLat~ZMGPSLon&lvl=15&where1=ZMGPSLat,ZMGPSLon"},
            {"Google Maps", true, "GoogleMaps", false, true, 13, QString(), QString(),
             "https://maps.googleapis.com", googleLight, GoogleDarkPath(googleLight),
             "https://www.google.com/maps/search/ZMGPSLat,ZMGPSLon/@ZMGPSLat,ZMGPSLon,15z"},
        };
    }();
    return providers;
}

// An empty or absent entry falls back to the provider's default host, which also covers the time
// before the settings are loaded. A service number outside the table gives an empty text, since
// value() answers with an empty provider there.
QString TZMMapsSettings::Host(int service) const
{
    const QString host = service >= 0 && service < Hosts.size() ? Hosts.at(service) : QString();
    return host.isEmpty() ? MapProviders().value(service).DefaultHost : host;
}

TZMMapsSettings &MapsSettings()
{
    static TZMMapsSettings settings;
    return settings;
}

void LoadMapsSettings(TZMIniFile *ini)
{
    // Without an INI object the settings are read on the first call and later calls return at
    // once. With one given, they are read again each time.
    static bool loaded = false;
    if (loaded && !ini)
        return;
    // Set before the file is opened, so a failed opening is not tried again and the built-in
    // defaults stay in force.
    loaded = true;
    TZMMapKeys::Instance().Load();
    WithSettingsIni(ini, false, [](TZMIniFile &file) {
        TZMMapsSettings &settings = MapsSettings();
        settings.Service = file.ReadInteger(MapsSection, ServiceKey, msOpenStreetMap);
        // The service is used as an index into the provider table, so a number outside it goes
        // back to OpenStreetMap.
        if (settings.Service < 0 || settings.Service >= msCount)
            settings.Service = msOpenStreetMap;
        settings.StaticMapsZoom = file.ReadInteger(MapsSection, ZoomKey, 12);
        // A zoom above 17 goes back to the default and is not cut to the limit: 18 becomes 12.
        if (settings.StaticMapsZoom > 17)
            settings.StaticMapsZoom = 12;
        // Cleared first because a second load would otherwise append behind the old hosts and
        // leave those in use.
        settings.Hosts.clear();
        for (const TZMMapProvider &provider : MapProviders())
            settings.Hosts << file.ReadString(MapsSection, provider.SettingsKey + QLatin1String("Host"),
                                              provider.DefaultHost);
        TakeKeysOutOfIni(file);
    });
}

// Writes the host in effect for each service, so a default host ends up in the file as an explicit
// entry. Keys still in the file are moved out before it is flushed.
void SaveMapsSettings(TZMIniFile *ini)
{
    WithSettingsIni(ini, true, [](TZMIniFile &file) {
        const TZMMapsSettings &settings = MapsSettings();
        file.WriteInteger(MapsSection, ServiceKey, settings.Service);
        file.WriteInteger(MapsSection, ZoomKey, settings.StaticMapsZoom);
        for (int service = 0; service < msCount; ++service)
            file.WriteString(MapsSection, MapProviders().at(service).SettingsKey + QLatin1String("Host"),
                             settings.Host(service));
        TakeKeysOutOfIni(file);
    });
}

QString MapTilesCacheFolder() { return DataFolder + QLatin1String("MapTilesCache/"); }

QDateTime CleanMapTilesCache(const QDateTime &lastCleanUp)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Whole calendar days count: after a cleaning on the 1st, the 8th still returns the old time
    // and the 9th starts a new one. An invalid time, as before the first cleaning, starts one at
    // once.
    if (lastCleanUp.isValid() && lastCleanUp.daysTo(now) <= 7)
        return lastCleanUp;
    new TDeleteOldFilesThread(MapTilesCacheFolder(), QStringLiteral(".png"), 30, true); // deletes itself when done
    return now;
}

// --- keys -------------------------------------------------------------------

TZMMapKeys::TZMMapKeys()
{
    // One store per provider in table order, so the service number indexes both lists. The stores
    // are children of this object, which owns them.
    for (const TZMMapProvider &provider : MapProviders())
        FStores << new TZMSecretStore(QStringLiteral("Zelmarosh"), QLatin1String("Maps/") + provider.SettingsKey, this);
}

TZMMapKeys &TZMMapKeys::Instance()
{
    static TZMMapKeys *keys = new TZMMapKeys; // lives as long as the process
    return *keys;
}

void TZMMapKeys::Load()
{
    // A repeated call does nothing while answers are outstanding or once they have arrived.
    if (FLoaded || FPending > 0)
        return;
    for (int service = 0; service < FStores.size(); ++service) {
        TZMSecretStore *store = FStores.at(service);
        // Services without a key never ask the store.
        if (!MapProviders().at(service).NeedsKey)
            continue;
        ++FPending;
        // Connected before the store is asked, so its answer cannot be missed. The answer that
        // brings the count to 0 marks the keys as loaded and emits KeysReady.
        connect(store, &TZMSecretStore::Loaded, this, [this] {
            if (--FPending == 0) {
                FLoaded = true;
                emit KeysReady();
            }
        }, Qt::SingleShotConnection);
        store->Load();
    }
}

QString TZMMapKeys::Key(int service) const
{
    return service >= 0 && service < FStores.size() ? FStores.at(service)->Key() : QString();
}

// An unchanged key is not saved, so KeysSaved does not follow such a call; nor does it for a
// service number out of range.
void TZMMapKeys::SetKey(int service, const QString &key)
{
    if (service < 0 || service >= FStores.size() || FStores.at(service)->Key() == key)
        return;
    TZMSecretStore *store = FStores.at(service);
    // The single-shot connection passes on one Saved signal and then ends, so connections do not
    // pile up over repeated saves.
    connect(store, &TZMSecretStore::Saved, this, &TZMMapKeys::KeysSaved, Qt::SingleShotConnection);
    store->Save(key);
}

bool TZMMapKeys::SessionOnly() const
{
    // One store without lasting storage is enough to make the answer true.
    return std::any_of(FStores.begin(), FStores.end(), [](const TZMSecretStore *s) { return s->SessionOnly(); });
}

void TZMMapKeys::SetTimeout(int ms)
{
    for (TZMSecretStore *store : FStores)
        store->SetTimeout(ms);
}

// --- positions and addresses ------------------------------------------------

QString FormatCoordinate(const QString &value, double limit)
{
    QString text = value.trimmed();
    text.replace(u',', u'.');
    const qsizetype dot = text.indexOf(u'.');
    // Keeps the dot and six digits by cutting, not rounding: in "48,85837009" the dot is at 2, so
    // 9 characters stay, "48.858370", and the result is "48.85837".
    if (dot >= 0)
        text.truncate(dot + 7);
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > limit)
        return {};
    // Made again from the number: nothing of the metadata text but the number reaches an address.
    QString formatted = TextOfFloat(number);
    // The six fixed decimals guarantee a dot, which stops this loop: "100.000000" shrinks to
    // "100." and not to "1".
    while (formatted.endsWith(u'0'))
        formatted.chop(1);
    if (formatted.endsWith(u'.'))
        formatted.chop(1);
    // A tiny negative value such as "-0.0000001" is cut to minus zero and would otherwise be sent
    // as "-0".
    return formatted == QLatin1String("-0") ? QStringLiteral("0") : formatted;
}

// The grid has 2^zoom tiles per side, with column 0 at longitude -180 and row 0 in the north. At
// zoom 13 that is 8192, so latitude 0, longitude 0 gives column 4096 and row 4096.
TZMMercatorTile LatLonToMercatorTile(double latitude, double longitude, int zoom)
{
    const double n = std::ldexp(1.0, zoom);
    const double phi = std::clamp(latitude, -MercatorLatitudeLimit, MercatorLatitudeLimit) * M_PI / 180.0;
    TZMMercatorTile tile;
    tile.ColumnExt = n * (longitude + 180.0) / 360.0;
    tile.RowExt = n * (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0;
    // Longitude 180 computes to column 8192 at zoom 13, one past the grid; the clamp brings it to
    // 8191. The fractional values are left unclamped.
    const int last = int(n) - 1;
    tile.Column = std::clamp(int(std::trunc(tile.ColumnExt)), 0, last);
    tile.Row = std::clamp(int(std::trunc(tile.RowExt)), 0, last);
    return tile;
}

// Inverts the row formula for the tile's edges. Rows grow southwards, so row + 1 gives the south
// edge. Zoom 1, column 0, row 0 gives "0.000000,-180.000000,85.051129,0.000000".
QString TileBoundsToText(int zoom, int column, int row)
{
    const double n = std::ldexp(1.0, zoom);
    const auto latitudeOf = [n](int y) { return std::atan(std::sinh((1.0 - 2.0 * y / n) * M_PI)) * 180.0 / M_PI; };
    const double west = column / n * 360.0 - 180.0;
    const double east = (column + 1) / n * 360.0 - 180.0;
    return QStringList{TextOfFloat(latitudeOf(row + 1)), TextOfFloat(west), TextOfFloat(latitudeOf(row)),
                       TextOfFloat(east)}
        .join(u',');
}

// The service must be a valid table index, and the tile must be computed with the provider's own
// zoom, because that zoom is the one put into the address.
QString MapRequestUrl(int service, const TZMMapPlace &place, const TZMMercatorTile &tile, const QString &host,
                      const QString &key)
{
    const TZMMapProvider &provider = MapProviders().at(service);
    QString url = host + (place.Dark ? provider.DarkPath : provider.LightPath);
    // For a 300 by 200 picture, "size=ZMMapWxZMMapH" becomes "size=300x200". The key goes in last,
    // so no later replacement can alter it, and percent-encoding keeps a "&" in it from starting a
    // new parameter.
    url.replace(QLatin1String("ZMGPSLat"), place.Latitude)
        .replace(QLatin1String("ZMGPSLon"), place.Longitude)
        .replace(QLatin1String("ZMMercatorColumn"), QString::number(tile.Column))
        .replace(QLatin1String("ZMMercatorRow"), QString::number(tile.Row))
        .replace(QLatin1String("ZMMapW"), QString::number(place.Width))
        .replace(QLatin1String("ZMMapH"), QString::number(place.Height))
        .replace(QLatin1String("ZMMapZoom"), QString::number(provider.Zoom))
        .replace(QLatin1String("ZMMapAPIKey"), QString::fromLatin1(QUrl::toPercentEncoding(key)));
    return url;
}

QString MapBrowserLink(int service, const QString &latitude, const QString &longitude)
{
    QString link = MapProviders().at(service).BrowserLink;
    return link.replace(QLatin1String("ZMGPSLat"), latitude)
        .replace(QLatin1String("ZMGPSLon"), longitude)
        .replace(QLatin1String("ZMMapZoom"), QStringLiteral("17"));
}

// Takes the text between the first ">" and the next "</" of each snippet: "<a>&copy; Maps</a>"
// gives "© Maps". Snippets without such a pair are skipped, and unreadable JSON yields an empty
// array and thus the fallback text.
QString ParseMapAttribution(const QByteArray &json)
{
    QString result;
    const QJsonArray copyrights = QJsonDocument::fromJson(json).object().value(QLatin1String("copyrights")).toArray();
    for (const QJsonValue &entry : copyrights) {
        const QString html = entry.toString();
        const qsizetype open = html.indexOf(u'>');
        const qsizetype close = open < 0 ? -1 : html.indexOf(QLatin1String("</"), open);
        if (close < 0)
            continue;
        const QString text = html.mid(open + 1, close - open - 1).replace(QLatin1String("&copy;"), QStringLiteral("©"));
        result += result.isEmpty() ? text : QLatin1String(", ") + text;
    }
    return result.isEmpty() ? QStringLiteral("© Microsoft") : result;
}

// Bounds and key are filled in by a single arg call, so a percent escape in the encoded key, such
// as "%2B", is not taken for a marker.
QString MapAttributionUrl(const QString &host, int zoom, int column, int row, const QString &key)
{
    return host + QStringLiteral("/map/attribution?api-version=2024-04-01&tilesetId=microsoft.base&zoom=%1&bounds=%2"
                                 "&subscription-key=%3")
                      .arg(zoom)
                      .arg(TileBoundsToText(zoom, column, row), QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

// The folder must end in a slash, as MapTilesCacheFolder's does. The zoom is the file name:
// service 0, column 4096, row 4095, zoom 13 gives "0/4096/4095/13.png". The ".png" ending is what
// CleanMapTilesCache looks for.
QString MapTileCachePath(const QString &cacheFolder, int service, int column, int row, int zoom)
{
    return cacheFolder + QStringLiteral("%1/%2/%3/%4.png").arg(service).arg(column).arg(row).arg(zoom);
}

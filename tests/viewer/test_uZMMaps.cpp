// Maps of GPS positions: the tile maths and each service's addresses, then
// the map panel against a loopback HTTP server standing in for the services:
// the tile cache, error answers, the dark look, the attribution, stale
// answers, and the keys kept out of the settings file.
#include "viewer/frmMapsSettings.h"
#include "viewer/uZMMapPanel.h"
#include "viewer/uZMMaps.h"

#include "UtilsUI/uSkins.h"
#include "Utils/uSettingsFiles.h"
#include "zmLoopbackHttp.h"
#include "zmTestEnv.h"
#include "zmTestImages.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapMaths, TilesBoundsAndCoordinates)
{
    // Zoom 13 splits the world into 2^13 = 8192 columns and rows, so latitude 0, longitude 0 falls
    // on the corner where tile 4096/4096 starts.
    const TZMMercatorTile origin = LatLonToMercatorTile(0, 0, 13);
    EXPECT_EQ(origin.Column, 4096);
    EXPECT_EQ(origin.Row, 4096);
    TZMMapRequest request;
    request.Mercator = true;
    request.Tile = origin;
    // The pin is placed by how far into the tile the position lies. Here that is nothing in both
    // directions, hence pixel (0, 0) of the 256-pixel picture.
    EXPECT_EQ(MapPinPoint(QImage(256, 256, QImage::Format_RGB32), request), QPoint(0, 0)) << "top-left corner";

    // The poles are held to the Web-Mercator limit: finite rows inside the grid.
    const struct
    {
        double Latitude, Longitude;
        int Column, Row;
    } tiles[] = {
        {90, 0, 4096, 0},
        {-90, 0, 4096, 8191},
        {0, 180, 8191, 4096},
        {48.858222, 2.2945, 4148, 2818},
    };
    // Longitude 180 would come out as column 8192, one past the grid, so the last column 8191 is
    // expected. In the last row of the table, (2.2945 + 180) / 360 * 8192 is about 4148.2, hence
    // column 4148.
    for (const auto &t : tiles) {
        const TZMMercatorTile tile = LatLonToMercatorTile(t.Latitude, t.Longitude, 13);
        EXPECT_EQ(tile.Column, t.Column) << t.Latitude << "," << t.Longitude;
        EXPECT_EQ(tile.Row, t.Row) << t.Latitude << "," << t.Longitude;
        // The Mercator formula runs to infinity at the poles. A clamped integer row could hide
        // that, so the fractional row is checked as well.
        EXPECT_TRUE(std::isfinite(tile.RowExt));
    }
    // The order is south, west, north, east. A tile at zoom 13 is 360 / 8192 = 0.043945 degrees
    // wide, and tile 4096/4096 lies south-east of the zero point, so its north and west edges are
    // 0. At zoom 0 the single tile spans the whole Mercator square.
    EXPECT_EQ(TileBoundsToText(13, 4096, 4096), "-0.043945,0.000000,0.000000,0.043945");
    EXPECT_EQ(TileBoundsToText(0, 0, 0), "-85.051129,-180.000000,85.051129,180.000000");

    const struct
    {
        const char *Value;
        double Limit;
        // A decimal comma becomes a point and surplus decimals are cut, not rounded: 12,3456789
        // gives 12.345678. The limit is applied after the cut, so 90.0000001 still passes as 90.
        // Text that is not a plain finite number as a whole gives an empty string, which keeps
        // something like "1&key=x" out of the address.
        const char *Sent; // empty: no map
    } coordinates[] = {
        {"12,3456789", 90, "12.345678"},
        {" -33.8688 ", 90, "-33.8688"},
        {"0", 90, "0"},
        {"180", 180, "180"},
        {"90.0000001", 90, "90"}, // cut to 6 decimals first
        {"91", 90, ""},
        {"-180.5", 180, ""},
        {"nan", 90, ""},
        {"inf", 180, ""},
        {"48 deg 51' 29.60\" N", 90, ""},
        {"1e2", 180, "100"},
        {"1&key=x", 180, ""},
        {"", 90, ""},
    };
    for (const auto &c : coordinates)
        EXPECT_EQ(FormatCoordinate(c.Value, c.Limit), c.Sent) << c.Value;
}

TEST(MapMaths, EachServicesLightAndDarkAddresses)
{
    // The position is held as text, because the centre-based services get it in their address as
    // written. The tile-based ones get the column and row computed below from the same position.
    TZMMapPlace place;
    place.Latitude = "48.858222";
    place.Longitude = "2.2945";
    place.Width = 256;
    place.Height = 200;
    const TZMMercatorTile tile = LatLonToMercatorTile(48.858222, 2.2945, 13);
    const QString google = "https://maps.googleapis.com/maps/api/staticmap?";
    // The key "k+y" has to arrive as k%2By, since a bare plus in a query is commonly read as a
    // space. Google takes latitude first, while the Yandex address in the table takes longitude
    // first.
    const QString googleRest = "center=48.858222,2.2945&zoom=13&scale=1&size=256x200&maptype=roadmap&key=k%2By"
                               "&format=png&visual_refresh=true";
    const struct
    {
        int Service;
        const char *Light;
        // OpenStreetMap and Yandex have the same address in both looks. HERE adds a style
        // parameter and Azure switches to another tileset.
        QString Dark;
    } cases[] = {
        {msOpenStreetMap, "https://tile.openstreetmap.org/13/4148/2818.png", "https://tile.openstreetmap.org/13/4148/2818.png"},
        {msYandex, "https://static-maps.yandex.ru/1.x/?lang=en_US&ll=2.2945,48.858222&size=256,200&z=13&l=map",
         "https://static-maps.yandex.ru/1.x/?lang=en_US&ll=2.2945,48.858222&size=256,200&z=13&l=map"},
        {msHERE, "https://maps.hereapi.com/v3/base/mc/13/4148/2818/png?size=256&apiKey=k%2By",
         "https://maps.hereapi.com/v3/base/mc/13/4148/2818/png?size=256&style=explore.night&apiKey=k%2By"},
        {msAzure,
         "https://atlas.microsoft.com/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=13&x=4148&y=2818"
         "&format=png&subscription-key=k%2By",
         "https://atlas.microsoft.com/map/tile?api-version=2.1&tilesetId=microsoft.base.darkgrey&zoom=13&x=4148&y=2818"
         "&format=png&subscription-key=k%2By"},
        {msGoogle, "", ""},
    };
    for (const auto &c : cases) {
        // The service number doubles as the index into the provider list, so the order of that
        // list and the service constants must agree.
        const QString host = MapProviders().at(c.Service).DefaultHost;
        place.Dark = false;
        const QString light = MapRequestUrl(c.Service, place, tile, host, "k+y");
        place.Dark = true;
        const QString dark = MapRequestUrl(c.Service, place, tile, host, "k+y");
        // The empty strings in Google's table row are not compared: its addresses are too long for
        // the table and are checked here in parts. The dark one is the light one with the style
        // rules put in front of the centre parameter.
        if (c.Service == msGoogle) {
            EXPECT_EQ(light, google + googleRest);
            ASSERT_TRUE(dark.startsWith(google + "style=element:geometry|color:0x242f3e&"));
            EXPECT_TRUE(dark.endsWith("&style=feature:water|element:labels.text.stroke|color:0x17263c&" + googleRest));
            // The rest of the address holds no "style=", so the count is exactly the number of
            // dark style rules.
            EXPECT_EQ(dark.count("style="), 18);
            continue;
        }
        EXPECT_EQ(light, c.Light) << c.Service;
        EXPECT_EQ(dark, c.Dark) << c.Service;
    }
    // Browser links carry the coordinates as the text given and open at zoom 15, closer than the
    // zoom 13 of the tiles. For Azure the link leads to Bing Maps.
    EXPECT_EQ(MapBrowserLink(msOpenStreetMap, "1.5", "-2"),
              "https://www.openstreetmap.org/?mlat=1.5&mlon=-2#map=15/1.5/-2");
    EXPECT_EQ(MapBrowserLink(msAzure, "1.5", "-2"), "https://www.bing.com/maps?cp=1.5~-2&lvl=15&where1=1.5,-2");
}

TEST(MapMaths, AttributionLines)
{
    const struct
    {
        // The text inside each link or tag is taken, entities such as &copy; are decoded, and the
        // pieces are joined with commas. An entry without markup is left out. When nothing usable
        // remains, or the answer is not JSON, the line falls back to "© Microsoft".
        QByteArray Json;
        const char *Line;
    } cases[] = {
        {R"({"copyrights":["<a href='x'>&copy; 2024 TomTom</a>","<b>© OpenStreetMap</b>","no markup"]})",
         "© 2024 TomTom, © OpenStreetMap"},
        {R"({"copyrights":[]})", "© Microsoft"},
        {"<html>502</html>", "© Microsoft"},
        {R"({"copyrights":["x</a>y>"]})", "© Microsoft"}, // "</" before ">" is no text
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseMapAttribution(c.Json), c.Line) << c.Json.constData();
}

// --- against a loopback stand-in of the services ----------------------------------

QByteArray PngOf(QColor color) { return ZMTest::FilledImageBytes(color, 256, "PNG"); }

// The services: each GET answered with the answer set for the first path
// prefix it matches (404 for none).
class TStubMaps : public TZMLoopbackHttp
{
public:
    // The first match wins, so a narrow prefix has to stand before a broader one that also covers
    // it. The list is read anew at each request, which lets a test swap the answers between two
    // calls.
    QList<QPair<QByteArray, TAnswer>> Prefixes;
    // Paths come in order of arrival, with their query. Their number is how the tests tell a
    // fetched tile from one taken out of the cache.
    QList<QByteArray> Paths() const
    {
        QList<QByteArray> paths;
        for (const TRequest &request : Requests)
            paths << request.Path;
        return paths;
    }
    TStubMaps()
    {
        Answer = [this](const TRequest &request) {
            for (const auto &[prefix, answer] : Prefixes)
                if (request.Path.startsWith(prefix))
                    return answer;
            return TAnswer(404, "no");
        };
    }
};

// Points the services at the loopback server and gives each test an empty tile cache of its own.
// The panel is declared after the server, so it is destroyed first and cannot outlive the server
// it talks to.
class MapPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the whole program. They are loaded and copied before the
        // hosts are replaced, so that TearDown puts back the real hosts and not the loopback ones.
        LoadMapsSettings();
        FSaved = MapsSettings();
        for (int service = 0; service < msCount; ++service)
            MapsSettings().Hosts.replace(service, Stub.Host().toString());
        Panel.Requester().SetCacheFolder(Cache);
        Panel.resize(300, 260);
    }
    void TearDown() override { MapsSettings() = FSaved; }

    // Shows the position and waits for the panel's outcome: true for a map.
    bool Show(const QString &file, const char *latitude = "0", const char *longitude = "0")
    {
        // The spies are set up before the call, because a tile from the cache could be reported
        // before ShowMapOf returns.
        QSignalSpy shown(&Panel, &TZMMapPanel::MapShown), failed(&Panel, &TZMMapPanel::MapFailed);
        // A refused position starts no request, so there is no signal to wait for.
        if (!Panel.ShowMapOf(file, latitude, longitude))
            return false;
        // Waits up to 50 * 100 ms = 5 seconds. The wait ends early on MapShown; a failure is
        // noticed when the current 100 ms are over.
        for (int i = 0; i < 50 && shown.isEmpty() && failed.isEmpty(); ++i)
            shown.wait(100);
        return !shown.isEmpty();
    }
    // Column and row 4096 belong to latitude 0, longitude 0, the position Show uses by default.
    QString Tile(int service = msOpenStreetMap) const { return MapTileCachePath(Cache, service, 4096, 4096, 13); }

    TStubMaps Stub;
    QString Cache = ZMTest::NewTempFolder("tiles");
    TZMMapPanel Panel;

private:
    TZMMapsSettings FSaved;
};

TEST_F(MapPanel, ATileIsFetchedCachedReusedAndFetchedAgainWhenOld)
{
    MapsSettings().Service = msOpenStreetMap;
    Stub.Prefixes = {{"/13/4096/4096.png", {200, PngOf(Qt::yellow)}}};
    ASSERT_TRUE(Show("/photos/a.jpg"));
    ASSERT_EQ(Stub.Paths(), QList<QByteArray>{"/13/4096/4096.png"});
    // OpenStreetMap's tile servers expect an application to name itself in the User-Agent header.
    EXPECT_TRUE(Stub.Requests.first().Headers.contains("User-Agent: Zelmarosh/"));
    EXPECT_TRUE(QFile::exists(Tile()));
    // Each answer is a tile of one plain colour, so a single pixel tells which answer is on
    // screen.
    EXPECT_EQ(Panel.Picture().pixelColor(120, 120), QColor(Qt::yellow));
    EXPECT_EQ(Panel.AttributionText(), "© OpenStreetMap");
    EXPECT_EQ(Panel.BrowserLink(), "https://www.openstreetmap.org/?mlat=0&mlon=0#map=15/0/0");

    // The server would now answer green. Another file at the same position must still show yellow,
    // without a second request.
    Stub.Prefixes = {{"/13/", {200, PngOf(Qt::green)}}};
    ASSERT_TRUE(Show("/photos/b.jpg"));
    EXPECT_EQ(Stub.Paths().size(), 1) << "taken from the cache";
    EXPECT_EQ(Panel.Picture().pixelColor(120, 120), QColor(Qt::yellow));

    QFile tile(Tile());
    // Qt sets a file time only on an open file. ReadWrite keeps the content, so the tile stays a
    // valid picture and its age alone makes it stale.
    ASSERT_TRUE(tile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tile.setFileTime(QDateTime::currentDateTime().addDays(-31), QFileDevice::FileModificationTime));
    tile.close();
    ASSERT_TRUE(Show("/photos/c.jpg"));
    EXPECT_EQ(Stub.Paths().size(), 2) << "31 days old: fetched again";
    EXPECT_EQ(Panel.Picture().pixelColor(120, 120), QColor(Qt::green));
    // The new tile must also carry a new time, or it would count as old and be fetched again at
    // every showing.
    EXPECT_GT(QFileInfo(Tile()).lastModified(), QDateTime::currentDateTime().addDays(-1));
}

TEST_F(MapPanel, ErrorPagesAndCorruptTilesAreNeverKept)
{
    MapsSettings().Service = msOpenStreetMap;
    const struct
    {
        // The four cases are an error page, a valid picture under an error status, a body with a
        // PNG signature but no readable image, and a page sent with status 200. Status and
        // decodable content must both be right before a tile is stored.
        int Status;
        QByteArray Body;
    } bad[] = {
        {403, "<html>Forbidden</html>"},
        {403, PngOf(Qt::red)}, // a picture under an error status is no map either
        {200, "\x89PNG\r\n\x1a\n broken"},
        {200, "<html>Quota</html>"},
    };
    for (const auto &b : bad) {
        Stub.Prefixes = {{"/13/", {b.Status, b.Body}}};
        EXPECT_FALSE(Show("/photos/a.jpg")) << b.Status;
        EXPECT_FALSE(QFile::exists(Tile())) << b.Status;
        EXPECT_TRUE(Panel.Picture().isNull());
        // A widget without a parent starts hidden, so this holds when showing the position has
        // brought the panel up even though no map came. A refused position, in contrast, hides it.
        EXPECT_TRUE(Panel.isVisibleTo(nullptr) || !Panel.isHidden()) << "the panel stays with no picture";
    }

    // A corrupt tile in the cache is deleted and fetched again.
    ASSERT_TRUE(ZMTest::WriteFile(Tile(), "garbage"));
    Stub.Prefixes = {{"/13/", {200, PngOf(Qt::blue)}}};
    const qsizetype before = Stub.Paths().size();
    ASSERT_TRUE(Show("/photos/a.jpg"));
    // One more request shows that the damaged file was not used and that the fetch was not
    // repeated.
    EXPECT_EQ(Stub.Paths().size(), before + 1);
    // The cache holds the bytes as the service sent them, not a picture encoded again.
    EXPECT_EQ(ZMTest::ReadFile(Tile()), PngOf(Qt::blue));
}

TEST_F(MapPanel, UnderADarkSkinOsmIsInvertedAndKeyedServicesTakeTheirNightLook)
{
    auto &skins = TZMSkinManager::Instance();
    // The skin is shared by the whole program. It is put back before the first ASSERT, because a
    // failing ASSERT leaves the test at once and later tests would run under the dark skin. For
    // the same reason the two outcomes are kept in variables first.
    const QString skinBefore = skins.CurrentSkinName();
    skins.SetCurrentSkin("Dark");
    MapsSettings().Service = msOpenStreetMap;
    Stub.Prefixes = {{"/13/", {200, PngOf(QColor(10, 20, 30))}},
                    {"/v3/base/mc/13/4096/4096/png", {200, PngOf(QColor(10, 20, 30))}}};
    const bool osm = Show("/photos/a.jpg");
    TZMMapKeys::Instance().SetKey(msHERE, "here-key");
    MapsSettings().Service = msHERE;
    const bool here = Show("/photos/a.jpg");
    const QImage herePicture = Panel.Picture();
    skins.SetCurrentSkin(skinBefore);
    ASSERT_TRUE(osm);
    ASSERT_TRUE(here);
    // The colour comes through unchanged: a night style was already asked for in the address, and
    // inverting it would make the map light again.
    EXPECT_EQ(herePicture.pixelColor(120, 120), QColor(10, 20, 30)) << "HERE has a dark look of its own";
    EXPECT_TRUE(Stub.Paths().last().contains("style=explore.night&apiKey=here-key"));
    EXPECT_TRUE(Panel.AttributionText().endsWith(" HERE"));

    TZMMapRequest request;
    request.Service = msOpenStreetMap;
    request.ForceDarkMode = true;
    // Inversion is checked on the composing step itself. Each channel becomes 255 minus its value:
    // 10, 20, 30 turn into 245, 235, 225.
    const QImage inverted = ComposeMapPicture(QImage::fromData(PngOf(QColor(10, 20, 30))), request, QSize(300, 300));
    EXPECT_EQ(inverted.pixelColor(120, 120), QColor(245, 235, 225));
}

TEST_F(MapPanel, AzureAttributionComesFromItsService)
{
    TZMMapKeys::Instance().SetKey(msAzure, "azure key");
    MapsSettings().Service = msAzure;
    Stub.Prefixes = {{"/map/tile", {200, PngOf(Qt::white)}},
                    {"/map/attribution", {200, R"({"copyrights":["<a>&copy; 2024 TomTom</a>","<a>© Microsoft</a>"]})"}}};
    ASSERT_TRUE(Show("/photos/a.jpg"));
    // The attribution needs a request of its own and may arrive after the map is shown, so it is
    // polled for up to 2.5 seconds.
    for (int i = 0; i < 50 && Panel.AttributionText().isEmpty(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(Panel.AttributionText(), "© 2024 TomTom, © Microsoft");
    ASSERT_EQ(Stub.Paths().size(), 2);
    // The bounds are those of tile 4096/4096 at zoom 13, and the space in the key is sent as %20.
    EXPECT_EQ(Stub.Paths().last(), "/map/attribution?api-version=2024-04-01&tilesetId=microsoft.base&zoom=13"
                                 "&bounds=-0.043945,0.000000,0.000000,0.043945&subscription-key=azure%20key");
}

TEST_F(MapPanel, AMapForAFileNoLongerShownIsDroppedAndBadPositionsHideThePanel)
{
    MapsSettings().Service = msOpenStreetMap;
    Stub.Prefixes = {{"/13/", {200, PngOf(Qt::yellow)}}};
    QString shown = "/photos/a.jpg";
    Panel.ShownPath = [&shown] { return shown; };
    // Listens to the requester and not to the panel, since the answer arrives there even when the
    // panel has no more use for it.
    QSignalSpy done(&Panel.Requester(), &TZMMapRequester::MapReady);
    ASSERT_TRUE(Panel.ShowMapOf("/photos/a.jpg", "0", "0"));
    // The answer is handled once the event loop runs inside done.wait, so this change is certain
    // to come before it.
    shown = "/photos/b.jpg"; // the user stepped on before the answer
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(Panel.Picture().isNull());
    // The callback refers to a local variable of this test, while the panel lives on until the
    // fixture is destroyed.
    Panel.ShownPath = nullptr;

    // Shown explicitly, so that the first refused latitude has a visible panel to hide.
    Panel.show();
    for (const char *latitude : {"95", "nan", "x"}) {
        EXPECT_FALSE(Panel.ShowMapOf("/photos/a.jpg", latitude, "0")) << latitude;
        EXPECT_TRUE(Panel.isHidden()) << latitude;
    }
}

TEST(MapsSettingsDialog, KeysAreMaskedKeptOutOfTheSettingsFileAndRequiredForTheirService)
{
    LoadMapsSettings();
    TformMapsSettings dialog;
    ASSERT_EQ(dialog.KeyEdits.size(), 3);
    for (QLineEdit *edit : dialog.KeyEdits)
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << edit->objectName().toStdString();
    QLineEdit *google = dialog.findChild<QLineEdit *>("Edit_GoogleMaps");
    ASSERT_TRUE(google);
    google->clear();
    // The provider list is rebuilt from what the key fields hold at the moment, so it has to be
    // refilled after a field changes.
    dialog.RefillProviders();
    EXPECT_EQ(dialog.cboMapProviders->findText("Google Maps"), -1) << "offered once its key is filled";
    google->setText("g-secret-123");
    dialog.RefillProviders();
    dialog.cboMapProviders->setCurrentIndex(dialog.cboMapProviders->findText("Google Maps"));
    // Accepting stores the chosen service in the settings and the keys in TZMMapKeys, which is why
    // the two are checked in different places.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MapsSettings().Service, msGoogle);
    EXPECT_EQ(TZMMapKeys::Instance().Key(msGoogle), "g-secret-123");
    const QByteArray ini = ZMTest::ReadFile(SettingsFilePath);
    // The service is written as its number, msGoogle being 4, so renumbering the constants would
    // change the meaning of existing settings files.
    EXPECT_TRUE(ini.contains("StaticMapsService=4"));
    EXPECT_FALSE(ini.contains("g-secret-123"));

    // A key an older version left in the file moves out of it.
    TZMMapKeys::Instance().SetKey(msHERE, QString());
    {
        auto file = OpenIniWithRetry(SettingsFilePath);
        ASSERT_TRUE(file);
        file->WriteString("Maps", "HEREMaps", "old-here-key");
        file->UpdateFile();
        // Loading has to come first: it moves the key into TZMMapKeys, and the save then drops it
        // from the file. UpdateFile writes the result to disk.
        LoadMapsSettings(file.get());
        SaveMapsSettings(file.get());
        file->UpdateFile();
    }
    EXPECT_EQ(TZMMapKeys::Instance().Key(msHERE), "old-here-key");
    EXPECT_FALSE(ZMTest::ReadFile(SettingsFilePath).contains("old-here-key"));
    // This test runs without the MapPanel fixture, so nothing else resets the service it chose.
    MapsSettings().Service = msOpenStreetMap;
}

} // namespace

namespace {

TEST(MapTilesCache, CleanedOfMonthOldTilesAtMostWeekly)
{
    const QString folder = MapTilesCacheFolder();
    // Three files tell the two conditions apart: an old tile, a new tile, and an old file that is
    // no tile. The last two must survive. The content "x" is enough, as pruning goes by name and
    // age.
    const QString old = folder + "0/1/2/13.png", fresh = folder + "0/1/3/13.png", other = folder + "0/1/4/notes.txt";
    for (const QString &path : {old, fresh, other})
        ASSERT_TRUE(ZMTest::WriteFile(path, "x"));
    for (const QString &path : {old, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
    }
    const QDateTime recent = QDateTime::currentDateTime().addDays(-6);
    // The return value is the time of the last cleaning, for the caller to pass in next time. Six
    // days is under a week, so the given time comes back unchanged.
    EXPECT_EQ(CleanMapTilesCache(recent), recent) << "cleaned less than a week ago";
    // Files may still be going after the call has returned, so a short wait gives an unwanted
    // cleaning time to show.
    QTest::qWait(200);
    EXPECT_TRUE(QFile::exists(old));

    const QDateTime cleaned = CleanMapTilesCache(QDateTime::currentDateTime().addDays(-8));
    EXPECT_LT(cleaned.secsTo(QDateTime::currentDateTime()), 5);
    // Polls up to 2.5 seconds for the old tile to go, for the same reason.
    for (int i = 0; i < 50 && QFile::exists(old); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(other)) << "only tiles are pruned";
}

} // namespace

/*
 * Shows a small map for a file's position and opens the place in the browser on a click. ShowMapOf
 * checks the coordinates, empties the panel and starts a request, which waits if the service needs
 * a key that is not loaded yet. The answer comes back later through the requester's signals and is
 * dropped when its file path is no longer the shown one. A map that passes is composed in a fixed
 * order (pin, cut, inversion, mark) and put in the label with its attribution.
 */
#include "viewer/uZMMapPanel.h"

#include "UtilsUI/uDarkStyle.h"
#include "lang/uLang.h"

#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int PinSize = 16;
const QSize DefaultMapSize(256, 200);

// The pin: a red dot with a white ring, centred on its image.
const QImage &PinImage()
{
    // Drawn once, on the first call, and reused for every map.
    static const QImage pin = [] {
        QImage image(PinSize, PinSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(60, 0, 0), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1, 1, PinSize - 2, PinSize - 2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 30, 30));
        // The white disc is 14 pixels across and the red one 8, which leaves a ring 3 pixels wide.
        painter.drawEllipse(QRectF(4, 4, PinSize - 8, PinSize - 8));
        return image;
    }();
    return pin;
}

// The OpenStreetMap mark its tiles carry in a corner.
void DrawOsmMark(QImage &picture)
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QString text = QStringLiteral("OSM");
    const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
    // The text's bounding box starts at the baseline, not at 0,0, so its own left and top are
    // taken off; the mark then ends 2 pixels from the right and bottom edges.
    const QRect placed = box.translated(picture.width() - box.width() - 2 - box.left(),
                                        picture.height() - box.height() - 2 - box.top());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRoundedRect(placed, 3, 3);
    painter.setPen(QColor(40, 90, 40));
    painter.drawText(placed, Qt::AlignCenter, text);
}

// Start of a window of the control's size around the point, inside the picture.
int WindowStart(int point, int control, int picture)
{
    if (control >= picture)
        return 0;
    // Centres the window on the point, then pushes it back inside. For a control of 200 and a
    // picture of 256, point 128 starts at 28, point 50 at 0, and point 240 at 56 instead of 140.
    const int start = std::max(0, point - control / 2);
    return start + control > picture ? picture - control : start;
}

} // namespace

QPoint MapPinPoint(const QImage &map, const TZMMapRequest &request)
{
    if (!request.Mercator)
        return {map.width() / 2, map.height() / 2};
    const auto part = [](double ext, int size) {
        // The fraction of the tile coordinate is the place inside the tile, rounded to hundredths:
        // 34.567 on a 256 pixel tile gives 57 * 256 / 100 = 145. A fraction that rounds up to 100
        // gives the tile's far edge.
        return int(std::lround((ext - std::floor(ext)) * 100)) * size / 100;
    };
    return {part(request.Tile.ColumnExt, map.width()), part(request.Tile.RowExt, map.height())};
}

QImage ComposeMapPicture(const QImage &map, const TZMMapRequest &request, const QSize &control)
{
    // A PNG may decode to an indexed format, which QPainter cannot draw on.
    QImage picture = map.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPoint point = MapPinPoint(picture, request);
    {
        QPainter painter(&picture);
        // Half the pin is taken off so that its centre, not its corner, lies on the point.
        painter.drawImage(point - QPoint(PinSize / 2, PinSize / 2), PinImage());
    }
    if (control.width() < picture.width() || control.height() < picture.height()) {
        const QRect window(WindowStart(point.x(), control.width(), picture.width()),
                           WindowStart(point.y(), control.height(), picture.height()),
                           std::min(control.width(), picture.width()), std::min(control.height(), picture.height()));
        picture = picture.copy(window);
    }
    // The pin is already in the picture and is inverted with it: its red (220, 30, 30) turns into
    // (35, 225, 225).
    if (request.ForceDarkMode)
        picture.invertPixels();
    // Drawn last: before the cut it could be cut away with the corner, and before the inversion it
    // would change colour.
    if (request.Service == msOpenStreetMap)
        DrawOsmMark(picture);
    return picture;
}

TZMMapPanel::TZMMapPanel(QWidget *parent)
    : QWidget(parent), FRequester(new TZMMapRequester(this)), FPicture(new QLabel(this)),
      FAttribution(new QLabel(this))
{
    setObjectName(QStringLiteral("pnlMap"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setMinimumSize(DefaultMapSize);
    FPicture->setCursor(Qt::PointingHandCursor);
    FAttribution->setOpenExternalLinks(true);
    FAttribution->setTextFormat(Qt::RichText);
    FAttribution->setAlignment(Qt::AlignRight);
    FAttribution->hide();
    layout->addWidget(FPicture);
    auto *bottom = new QHBoxLayout;
    auto *provider = new QToolButton(this);
    provider->setObjectName(QStringLiteral("btnMapProvider"));
    provider->setText(ZMText("ZMViewMapProvider"));
    provider->setAutoRaise(true);
    connect(provider, &QToolButton::clicked, this, &TZMMapPanel::ProviderButtonClicked);
    bottom->addWidget(provider);
    bottom->addWidget(FAttribution, 1);
    layout->addLayout(bottom);
    // Stays hidden until ShowMapOf gets a valid position.
    hide();
    connect(FRequester, &TZMMapRequester::MapReady, this, &TZMMapPanel::OnMapReady);
    connect(FRequester, &TZMMapRequester::MapFailed, this, [this](const TZMMapRequest &request) {
        if (IsShown(request.FilePath))
            emit MapFailed();
    });
    connect(FRequester, &TZMMapRequester::AttributionReady, this, [this](const QString &filePath, const QString &text) {
        if (IsShown(filePath))
            SetAttribution(text, QString());
    });
    connect(&TZMMapKeys::Instance(), &TZMMapKeys::KeysReady, this, [this] {
        // The keys are shared, so the signal can come when this panel waits for nothing. The
        // request uses the current file and coordinates, so if the file changed during the wait,
        // the latest one gets its map.
        if (FWaitingForKeys) {
            FWaitingForKeys = false;
            StartRequest();
        }
    });
}

bool TZMMapPanel::IsShown(const QString &filePath) const
{
    // Without a ShownPath callback, the file last passed to ShowMapOf counts as the shown one.
    return filePath == (ShownPath ? ShownPath() : FFilePath);
}

bool TZMMapPanel::ShowMapOf(const QString &filePath, const QString &latitude, const QString &longitude)
{
    FFilePath = filePath;
    // The second argument is the largest absolute value in degrees: 90 for latitude, 180 for
    // longitude. An empty result means no valid position.
    FLatitude = FormatCoordinate(latitude, 90);
    FLongitude = FormatCoordinate(longitude, 180);
    if (FLatitude.isEmpty() || FLongitude.isEmpty()) {
        HideMap();
        return false;
    }
    LoadMapsSettings();
    // The old map goes at once, so the previous file's picture does not stand beside the new file
    // while the request runs.
    FShown = QImage();
    FPicture->clear();
    SetAttribution(QString(), QString());
    show();
    FLink = MapBrowserLink(MapsSettings().Service, FLatitude, FLongitude);
    FPicture->setToolTip(FLink);
    // Started from here, never from a nested event loop: the info pane may
    // be in the middle of its own update.
    StartRequest();
    return true;
}

void TZMMapPanel::HideMap()
{
    // Cleared so that keys arriving later do not start a request for a panel that has been hidden.
    FWaitingForKeys = false;
    FRequester->Cancel();
    FShown = QImage();
    // Already hidden and empty (every file without a place): clearing the
    // picture again would lay the whole window out once more.
    if (isHidden() && FPicture->pixmap().isNull() && FPicture->text().isEmpty())
        return;
    FPicture->clear();
    hide();
}

void TZMMapPanel::StartRequest()
{
    const int service = MapsSettings().Service;
    const TZMMapProvider &provider = MapProviders().at(service);
    TZMMapKeys &keys = TZMMapKeys::Instance();
    if (provider.NeedsKey && !keys.Ready()) {
        // Set before Load, so that an answer given during the call would still find the flag;
        // KeysReady then calls this method again.
        FWaitingForKeys = true; // the secret store answers soon
        keys.Load();
        return;
    }
    // Before the first layout the label may have no size yet.
    const QSize size = FPicture->size().isEmpty() ? DefaultMapSize : FPicture->size();
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    TZMMapPlace place;
    place.Latitude = FLatitude;
    place.Longitude = FLongitude;
    // Converts the label's size to 96 dpi units: 300 pixels at 144 dpi ask for a map 200 wide.
    place.Width = int(std::lround(size.width() * 96 / dpi));
    place.Height = int(std::lround(size.height() * 96 / dpi));
    const bool darkSkin = IsDarkSkin();
    place.Dark = darkSkin && provider.HasDark;
    TZMMapRequest request;
    request.Service = service;
    request.Mercator = provider.Tile;
    // Under a dark skin exactly one of the two applies: the service draws a dark map, or the
    // finished picture is inverted here. Under a light skin neither does.
    request.ForceDarkMode = darkSkin && !provider.HasDark;
    request.Zoom = provider.Zoom;
    request.Tile = LatLonToMercatorTile(FLatitude.toDouble(), FLongitude.toDouble(), provider.Zoom);
    // Travels with the request, so the answer can be checked against the file shown when it
    // arrives.
    request.FilePath = FFilePath;
    request.Url = MapRequestUrl(service, place, request.Tile, MapsSettings().Host(service), keys.Key(service));
    FRequester->Start(request);
}

void TZMMapPanel::OnMapReady(const TZMMapRequest &request, const QImage &map)
{
    if (!IsShown(request.FilePath))
        return; // another file is shown by now
    // Read again, because the label may have been resized since the request was sent.
    const QSize control = FPicture->size().isEmpty() ? DefaultMapSize : FPicture->size();
    FShown = ComposeMapPicture(map, request, control);
    FPicture->setPixmap(QPixmap::fromImage(FShown));
    // Taken from the request, not from the settings, which may name another service by now.
    const TZMMapProvider &provider = MapProviders().at(request.Service);
    SetAttribution(QString(), QString());
    // Azure's text depends on the tile and needs a second request, so the line stays hidden until
    // AttributionReady brings it.
    if (request.Service == msAzure)
        FRequester->RequestAttribution(request.FilePath,
                                       MapAttributionUrl(MapsSettings().Host(msAzure), request.Zoom, request.Tile.Column,
                                                         request.Tile.Row, TZMMapKeys::Instance().Key(msAzure)));
    else if (request.Service == msHERE)
        SetAttribution(QStringLiteral("© %1 HERE").arg(QDate::currentDate().year()), provider.AttributionLink);
    else
        SetAttribution(provider.AttributionText, provider.AttributionLink);
    emit MapShown();
}

void TZMMapPanel::SetAttribution(const QString &text, const QString &link)
{
    FAttributionText = text;
    // The label shows rich text, so characters such as & and < must be escaped; the plain text is
    // kept apart for AttributionText.
    const QString escaped = text.toHtmlEscaped();
    FAttribution->setText(link.isEmpty() ? escaped
                                         : QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), escaped));
    FAttribution->setVisible(!text.isEmpty());
}

void TZMMapPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The picture label does not handle the mouse itself, so its clicks arrive here in panel
    // coordinates, the same ones geometry() uses.
    if (event->button() == Qt::LeftButton && FPicture->geometry().contains(event->pos()) && !FLink.isEmpty())
        QDesktopServices::openUrl(QUrl(FLink));
    QWidget::mouseReleaseEvent(event);
}

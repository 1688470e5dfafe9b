#pragma once
// The info pane's map: a small map of the shown file's GPS position with a
// pin, from the service the user chose, and the service's attribution.
// Clicking the map opens the place in the browser.
//
// A map arrives after the request; it is drawn only while the panel's host
// still shows the file it was asked for (ShownPath), so a quick step through
// a folder of photos never shows one photo's map beside another.
//
// Thread rules: UI thread.
#include "viewer/uZMMapRequester.h"

#include <QWidget>

#include <functional>

class QLabel;

// The map picture as shown: pin at the position, cut to the control's size
// around it, inverted when the service has no dark look under a dark skin,
// the OpenStreetMap mark in the bottom-right corner.
QImage ComposeMapPicture(const QImage &map, const TZMMapRequest &request, const QSize &control);
// The pin's point in the picture: for tiles the position inside the tile,
// for static maps the centre.
QPoint MapPinPoint(const QImage &map, const TZMMapRequest &request);

class TZMMapPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TZMMapPanel(QWidget *parent = nullptr);

    // Shows the map of the position for the file (coordinates as the
    // metadata gives them); false, with the panel hidden, when they are no
    // valid position.
    bool ShowMapOf(const QString &filePath, const QString &latitude, const QString &longitude);
    void HideMap();

    // The file the host shows now; by default the one last asked for.
    std::function<QString()> ShownPath;

    TZMMapRequester &Requester() { return *FRequester; }
    QImage Picture() const { return FShown; }
    QString AttributionText() const { return FAttributionText; }
    QString BrowserLink() const { return FLink; }

signals:
    // A map was drawn, or the service gave none (for hosts and tests).
    void MapShown();
    void MapFailed();
    // The map-provider button: the host shows the maps settings.
    void ProviderButtonClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void StartRequest();
    void OnMapReady(const TZMMapRequest &request, const QImage &map);
    void SetAttribution(const QString &text, const QString &link);
    bool IsShown(const QString &filePath) const;

    TZMMapRequester *FRequester;
    QLabel *FPicture;
    QLabel *FAttribution;
    QImage FShown;
    QString FLink;
    QString FAttributionText;
    QString FFilePath;
    QString FLatitude, FLongitude;
    bool FWaitingForKeys = false;
};

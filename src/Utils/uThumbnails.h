#pragma once
// The thumbnail pipeline: a thumbnail of a file comes from the desktop's
// thumbnail cache or from our own image decoders, in the configured order,
// fitted into the requested box. The pipeline runs on any thread (the request
// engine's worker for pane items) and produces QImage only; pixmaps are made
// from it on the user-interface thread.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>

#include "Utils/uImageLists.h"

class QPainter;

// One thumbnail request and its result.
class TThumbRequestFormats
{
public:
    QImage Bitmap;          // the thumbnail, when one was made
    bool AllowIcon = true;  // the item's icon may stand in when it has no thumbnail
    int Height = 0;         // requested height; after success the result's
    int Width = 0;          // requested width; after success the result's
    int IconIndex = -1;     // set when the item's icon stands in: the picture
                            // is drawn from the image lists on the UI thread

    bool HasBitmap() const { return !Bitmap.isNull() || IconIndex >= 0; }
    bool IsIcon() const { return Bitmap.isNull() && IconIndex >= 0; }
    void Clear();
    // An icon-only thumbnail: starts reading on a worker the icon's picture
    // that MakePixmap() draws from (any thread).
    void ReadIconAhead() const;

    // --- user-interface thread --------------------------------------------
    // The picture to draw: the thumbnail, or the standing-in icon at the
    // requested size; null when there is none.
    QPixmap MakePixmap() const;
    // Draws the picture into the rectangle with its transparency; ghosted
    // (cut) items at half strength.
    void DrawWithTransparency(QPainter &aCanvas, int Left, int Top, int Width, int Height,
                              bool Ghosted) const;
    // An icon made of the picture.
    QIcon ConvertBmpToIcon() const;

private:
    TImgListStyle IconListStyle() const;
};

// [Thumbnails] "IExtractPrior", copied in by the pane model before it queues
// thumbnail requests: 0 desktop thumbnails first, 1 desktop thumbnails when
// our decoders fail, 2 never desktop thumbnails.
extern std::atomic<int> ThumbExtractOrder;

// The colour thumbnails of opaque decoders are drawn on (set on the UI thread
// from the palette; white by default).
void SetThumbnailBackground(const QColor &Color);
QColor ThumbnailBackground();

// The pipeline: true when the request got a picture.
bool GetItemThumbnail(const QString &Path, TThumbRequestFormats &Request);
// Desktop route: a valid thumbnail of the desktop's cache; with AllowIcon, the
// item's icon stands in when there is none.
bool GetShellThumbnailOfFile(const QString &Path, TThumbRequestFormats &Request);
// Our decoders (PNG, JPEG, GIF, BMP, WebP, TIFF, SVG and whatever image
// plug-ins are installed); SizeText gets "width x height" of the source.
bool GetImageFileThumbnail(const QString &Path, QString &SizeText, TThumbRequestFormats &Request);
// Lower-case extensions our decoders read.
QStringList PictureExtensionList();

// The fit of a source into a box: never enlarged, aspect kept, each side
// rounded half to even.
QSize ThumbnailFitSize(const QSize &Source, const QSize &Box);
// The source scaled (down only) to fit the target, centred in it; the target
// itself when either has no area.
QRect FitRectKeepingAspect(const QRect &Source, const QRect &Target);

// --- user-interface thread ------------------------------------------------
// The icon at a shared index from the list of a style, scaled down to the
// given size when that is smaller than the list's, on a transparent picture.
QPixmap GetSystemIconBitmapScaled(int Index, int Width, int Height, TImgListStyle Style);
QIcon GetSystemIconScaled(int Index, int Width, int Height, TImgListStyle Style);
// The primary screen's work area.
QRect GetDesktopWorkArea();
// The small elevation shield of the icon theme (null when the theme has none).
QIcon ShieldIcon();
// The program's own shield (green, with a tick) drawn on a transparent square.
void DrawShieldPicture(QPainter &Painter, const QRectF &Box);
// The small (16 px) elevation shield as PNG bytes: the theme's, else the
// program's own, so that a caller always has a picture.
QByteArray ShieldIconPNG();
// A 32-bit picture of Width x Height with the icon stretched over it from
// 0,0, transparent where the icon is; null for an empty size.
QImage IconToBitmap32(const QIcon &Icon, int Height, int Width);

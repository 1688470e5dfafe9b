/*
 * Turns a file path into a picture that fits a requested box, and scales or draws icons for
 * display. GetItemThumbnail tries the plug-ins, then the desktop route and our decoders as
 * ThumbExtractOrder says, and lets an icon index stand in last. The request object carries the box
 * in and the picture out; our two routes overwrite Width and Height only once they have a picture,
 * so the next one still finds the box after a failure. The order and the background colour are
 * atomics, since one thread may set them while another makes thumbnails.
 */
#include "Utils/uThumbnails.h"

#include "Utils/clsZMXPluginManagment.h"
#include "Utils/uDWGView.h"
#include "Utils/uImageFormats.h"
#include "platform/FreedesktopThumbnails.h"
#include "platform/uDesktopThumbnailers.h"
#include "platform/IconRegistry.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"
#include "platform/uUiThread.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>

std::atomic<int> ThumbExtractOrder{0};

namespace {
std::atomic<QRgb> GThumbBackground{qRgb(255, 255, 255)};

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double Value) { return int(std::nearbyint(Value)); }

} // namespace

void SetThumbnailBackground(const QColor &Color) { GThumbBackground.store(Color.rgb()); }
QColor ThumbnailBackground() { return QColor::fromRgb(GThumbBackground.load()); }

// ---------------------------------------------------------------------------
// TThumbRequestFormats

void TThumbRequestFormats::Clear()
{
    // Width, Height and AllowIcon stay, because they are the question: GetItemThumbnail clears the
    // request first and reads them afterwards.
    Bitmap = QImage();
    IconIndex = -1;
}

// The smallest icon list at least as big as the thumbnail.
TImgListStyle TThumbRequestFormats::IconListStyle() const
{
    // The longer side decides. The styles are tried from small upwards, and a request larger than
    // the first three gets the jumbo list even if that is still too small.
    const int wanted = std::max(Width, Height);
    for (const auto s : {TImgListStyle::ilsSmall, TImgListStyle::ilsLarge, TImgListStyle::ilsExtraLarge})
        if (TZMImageList::NominalSize(s) >= wanted)
            return s;
    return TImgListStyle::ilsJumbo;
}

QPixmap TThumbRequestFormats::MakePixmap() const
{
    // A bitmap wins over an icon index, the same rule IsIcon() follows.
    if (!Bitmap.isNull())
        return QPixmap::fromImage(Bitmap);
    if (IconIndex < 0)
        return QPixmap();
    return GetSystemIconBitmapScaled(IconIndex, Width, Height, IconListStyle());
}

void TThumbRequestFormats::ReadIconAhead() const
{
    // The size must be chosen just as MakePixmap() chooses it, or the picture read ahead would not
    // be the one drawn. Width and Height must therefore be final before this call.
    if (IsIcon())
        IconRegistry::Instance().PixmapAhead(IconIndex, TZMImageList::NominalSize(IconListStyle()));
}

void TThumbRequestFormats::DrawWithTransparency(QPainter &aCanvas, int Left, int Top, int Width,
                                                int Height, bool Ghosted) const
{
    // The parameters Width and Height hide the members here. MakePixmap() works from the members,
    // so the picture is stretched when the rectangle has another size.
    const QPixmap pixmap = MakePixmap();
    if (pixmap.isNull())
        return;
    aCanvas.save();
    aCanvas.setOpacity(Ghosted ? 127.0 / 255.0 : 1.0);
    aCanvas.setRenderHint(QPainter::SmoothPixmapTransform);
    aCanvas.drawPixmap(QRect(Left, Top, Width, Height), pixmap);
    aCanvas.restore();
}

QIcon TThumbRequestFormats::ConvertBmpToIcon() const
{
    const QPixmap pixmap = MakePixmap();
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// ---------------------------------------------------------------------------
// Fitting

QSize ThumbnailFitSize(const QSize &Source, const QSize &Box)
{
    const double w = Source.width(), h = Source.height();
    if (w <= 0 || h <= 0 || Box.width() <= 0 || Box.height() <= 0)
        return Source;
    // The divisor s starts at 1, so nothing grows; the width sets it first, and the height raises
    // it if the result is still too tall. For 1000 x 2000 in 256 x 256, s becomes 3.90625, which
    // leaves a height of 512, so s becomes 7.8125 and the result is 128 x 256.
    double s = 1;
    if (Box.width() < w)
        s = w / Box.width();
    if (h / s > Box.height())
        s = h / Box.height();
    // The lower bound of 1 keeps very flat pictures valid: 5000 x 2 in 100 x 100 has s = 50, and
    // its height of 0.04 would round to 0.
    return QSize(std::max(1, RoundHalfEven(w / s)), std::max(1, RoundHalfEven(h / s)));
}

QRect FitRectKeepingAspect(const QRect &Source, const QRect &Target)
{
    if (Source.width() <= 0 || Source.height() <= 0 || Target.width() <= 0
        || Target.height() <= 0)
        return Target;
    double scale = 1;
    if (Source.width() > Target.width() || Source.height() > Target.height()) {
        // The relatively wider of the two shapes tells which side limits the scale. A 400 x 200
        // source in a 100 x 100 target has aspect 2 against 1, so the width decides: scale 0.25,
        // size 100 x 50, placed 25 below the target's top.
        const double sourceAspect = double(Source.width()) / Source.height();
        const double targetAspect = double(Target.width()) / Target.height();
        scale = sourceAspect > targetAspect ? double(Target.width()) / Source.width()
                                            : double(Target.height()) / Source.height();
    }
    const int w = RoundHalfEven(Source.width() * scale);
    const int h = RoundHalfEven(Source.height() * scale);
    return QRect(Target.left() + (Target.width() - w) / 2, Target.top() + (Target.height() - h) / 2,
                 w, h);
}

// ---------------------------------------------------------------------------
// Our decoders

QStringList PictureExtensionList()
{
    // Built on the first call and kept. C++ makes this initialisation thread-safe, so the worker
    // and the user interface may both come here first.
    static const QStringList list = [] {
        QStringList exts = ReadableImageFormats();
        exts.append(QStringLiteral("jpe"));
        exts.removeDuplicates();
        exts.sort();
        return exts;
    }();
    return list;
}

namespace {
// Our decoders' result: the picture fitted into the request's box, opaque, on
// the window colour.
void SetOpaqueThumbnail(QImage Image, const QSize &Source, QString &SizeText,
                        TThumbRequestFormats &Request)
{
    // Source is the full size of the original, while Image may already have been reduced by the
    // reader. Both the fit and the size text need the original's numbers.
    const QSize fit = ThumbnailFitSize(Source, QSize(Request.Width, Request.Height));
    if (Image.size() != fit)
        Image = Image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(fit, QImage::Format_RGB32);
    // RGB32 has no alpha, so the background must be filled in before the picture is drawn;
    // transparent parts then show this colour.
    result.fill(ThumbnailBackground());
    {
        // The inner scope ends the painter before the image is handed to the request.
        QPainter painter(&result);
        painter.drawImage(0, 0, Image);
    }
    SizeText = QStringLiteral("%1 x %2").arg(Source.width()).arg(Source.height());
    Request.Bitmap = result;
    Request.IconIndex = -1;
    Request.Width = fit.width();
    Request.Height = fit.height();
}

// Drawings: the preview bitmap in their header area; none without one.
bool GetCADThumbnail(const QString &Path, QString &SizeText, TThumbRequestFormats &Request)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QImage preview = DWG::Read(file).Preview;
    if (preview.isNull())
        return false;
    // The size text gives the preview's dimensions, since no other size is taken from the drawing.
    SetOpaqueThumbnail(preview, preview.size(), SizeText, Request);
    return true;
}


bool IsDrawingExtension(const QString &Ext)
{
    return Ext == QLatin1String("dwg") || Ext == QLatin1String("dwf") || Ext == QLatin1String("dxf");
}

// Goes by the extension alone and opens nothing. It must accept the same extensions as
// GetImageFileThumbnail, because GetShellThumbnailOfFile uses it to decide whether the external
// thumbnailers are worth starting.
bool OurDecodersRead(const QString &Path)
{
    const QString ext = QFileInfo(Path).suffix().toLower();
    return IsDrawingExtension(ext) || (ext != QLatin1String("ico") && PictureExtensionList().contains(ext));
}
} // namespace

bool GetImageFileThumbnail(const QString &Path, QString &SizeText, TThumbRequestFormats &Request)
{
    if (!ZMPosix::IsRegularFile(Path)) // a pipe or a device is never opened
        return false;
    const QString ext = QFileInfo(Path).suffix().toLower();
    if (IsDrawingExtension(ext))
        return GetCADThumbnail(Path, SizeText, Request);
    if (ext == QLatin1String("ico") || !PictureExtensionList().contains(ext))
        return false;

    QFile file; // opened on the path's own bytes: the name need not be UTF-8
    if (!ZMPosix::OpenFile(file, Path, QIODevice::ReadOnly))
        return false;
    QImageReader reader(&file, ext.toLatin1());
    reader.setAutoTransform(true);
    // This is the stored size, before the automatic transform that read() applies.
    QSize source = reader.size();
    // The flag is a single bit that is also part of the 270 degree and the mirrored quarter turns,
    // so this test catches each transform that swaps width and height.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QImage image;
    if (source.isValid()) {
        // The box applies to the picture as shown, but the reader scales before it turns. A photo
        // stored as 4000 x 3000 with a quarter turn is shown as 3000 x 4000; in a 256 x 256 box it
        // fits as 192 x 256, so the reader is asked for 256 x 192.
        const QSize shown = turned ? source.transposed() : source;
        const QSize fit = ThumbnailFitSize(shown, QSize(Request.Width, Request.Height));
        // A format without this option is decoded at full size, and SetOpaqueThumbnail reduces it
        // afterwards.
        if (reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(turned ? fit.transposed() : fit);
        image = reader.read();
        source = shown;
    } else {
        // The format did not tell its size in advance. The decoded image is already turned, so its
        // size needs no swapping.
        image = reader.read();
        source = image.size();
    }
    if (image.isNull())
        return false;
    SetOpaqueThumbnail(image, source, SizeText, Request);
    return true;
}

// ---------------------------------------------------------------------------
// Desktop route and the pipeline

bool GetShellThumbnailOfFile(const QString &Path, TThumbRequestFormats &Request)
{
    // The cache and the thumbnailers take a single side length, so what they return still has to
    // be fitted into a box that may not be square.
    const int wanted = std::max(Request.Width, Request.Height);
    QImage cached = FreedesktopThumbnails::Lookup(Path, wanted);
    // The desktop's thumbnailers are programs that may take seconds: they run
    // only off the user-interface thread, and only for files our own decoders
    // cannot read.
    if (cached.isNull() && !ZMOnUserInterfaceThread() && !OurDecodersRead(Path))
        cached = DesktopThumbnailers::Generate(Path, wanted);
    if (!cached.isNull()) {
        const QSize fit = ThumbnailFitSize(cached.size(), QSize(Request.Width, Request.Height));
        // Keeps the transparency of the desktop's thumbnail, unlike our decoders' result, which is
        // made opaque.
        QImage image = cached.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.size() != fit)
            image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Request.Bitmap = image;
        Request.IconIndex = -1;
        Request.Width = fit.width();
        Request.Height = fit.height();
        return true;
    }
    // Only the index is stored, and Width and Height keep the requested size, from which
    // MakePixmap() later chooses the list and the scale.
    if (Request.AllowIcon) {
        Request.Bitmap = QImage();
        Request.IconIndex = IconRegistry::Instance().IndexForPath(Path);
        return true;
    }
    return false;
}

bool GetItemThumbnail(const QString &Path, TThumbRequestFormats &Request)
{
    Request.Clear();
    // Plug-ins first; what goes wrong in this route only ends it.
    try {
        QImage drawn;
        if (GetPluginThumbnail(Path, drawn, Request.Height, Request.Width)) {
            // The plug-in's picture is taken at the size it was drawn, without another fit, and
            // the request reports that size.
            Request.Bitmap = drawn.convertToFormat(QImage::Format_RGB32);
            Request.Width = Request.Bitmap.width();
            Request.Height = Request.Bitmap.height();
            return true;
        }
    } catch (...) {
    }
    // Icons are switched off while real thumbnails are tried. Otherwise, with order 0, the desktop
    // route would succeed with an icon and our decoders would never be asked.
    const bool allowIcon = Request.AllowIcon;
    Request.AllowIcon = false;
    QString sizeText;
    bool found = false;
    switch (ThumbExtractOrder.load()) {
    case 0:
        found = GetShellThumbnailOfFile(Path, Request)
                || GetImageFileThumbnail(Path, sizeText, Request);
        break;
    case 1:
        found = GetImageFileThumbnail(Path, sizeText, Request)
                || GetShellThumbnailOfFile(Path, Request);
        break;
    case 2:
        found = GetImageFileThumbnail(Path, sizeText, Request);
        break;
    default:
        break;
    }
    if (!found && allowIcon) {
        Request.AllowIcon = true;
        found = GetShellThumbnailOfFile(Path, Request);
    }
    return found;
}

// ---------------------------------------------------------------------------
// User-interface thread helpers

QPixmap GetSystemIconBitmapScaled(int Index, int Width, int Height, TImgListStyle Style)
{
    const TZMImageList *list = GetSystemImageList(Style);
    const QPixmap icon = list->Pixmap(Index);
    if (icon.isNull() || Width <= 0 || Height <= 0)
        return QPixmap();
    const int listSize = list->Width();
    // Icons are not enlarged: from a list of 32 pixels, a 48 x 48 request gives a 32 x 32 pixmap,
    // and a 16 x 16 request gives 16 x 16. Callers must not rely on getting the size they asked
    // for.
    const bool asDrawn = Width >= listSize && Height >= listSize;
    const QSize size = asDrawn ? QSize(listSize, listSize) : QSize(Width, Height);
    QPixmap canvas(size);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), icon);
    return canvas;
}

QIcon GetSystemIconScaled(int Index, int Width, int Height, TImgListStyle Style)
{
    const TZMImageList *list = GetSystemImageList(Style);
    const QPixmap icon = list->Pixmap(Index);
    if (icon.isNull() || Width <= 0 || Height <= 0)
        return QIcon();
    // Here too a larger request returns the list's own picture unscaled.
    if (Width >= list->Width() && Height >= list->Height())
        return QIcon(icon);
    return QIcon(icon.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QRect GetDesktopWorkArea()
{
    // Without a screen the result is an empty rectangle.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect();
}

QIcon ShieldIcon()
{
    return ZMThemeIcon(QStringLiteral("security-high"));
}

void DrawShieldPicture(QPainter &Painter, const QRectF &Box)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates are fractions of the box, so the shield keeps its shape at any size. The
    // outline runs clockwise from the top middle, and the second curve mirrors the first about cx.
    const qreal cx = Box.center().x(), w = Box.width(), h = Box.height();
    QPainterPath path;
    path.moveTo(cx, Box.top());
    path.lineTo(Box.right(), Box.top() + h * 0.18);
    path.cubicTo(Box.right(), Box.top() + h * 0.65, cx + w * 0.2, Box.bottom() - h * 0.08, cx, Box.bottom());
    path.cubicTo(cx - w * 0.2, Box.bottom() - h * 0.08, Box.left(), Box.top() + h * 0.65, Box.left(), Box.top() + h * 0.18);
    path.closeSubpath();
    Painter.fillPath(path, QColor(0x2E, 0x7D, 0x32));
    // The pen grows with the box: a 15 pixel wide shield gets a tick about 1.7 pixels thick.
    Painter.setPen(QPen(Qt::white, w / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Maps fractions to points in the box: with a 15 x 15 box at 0.5, 0.5, at(0.32, 0.5) is the
    // point 5.3, 8.0.
    const auto at = [&Box](qreal x, qreal y) { return QPointF(Box.left() + Box.width() * x, Box.top() + Box.height() * y); };
    Painter.drawPolyline(QPolygonF({at(0.32, 0.5), at(0.45, 0.63), at(0.68, 0.36)}));
    Painter.restore();
}

QByteArray ShieldIconPNG()
{
    constexpr int Size = 16;
    QImage picture;
    if (const QIcon theme = ShieldIcon(); !theme.isNull())
        picture = IconToBitmap32(theme, Size, Size);
    // Reached with a null picture when the theme has no shield, since the conversion was then
    // skipped.
    if (picture.isNull()) {
        picture = QImage(Size, Size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        // The half-pixel inset keeps the smoothed edges inside the 16 x 16 picture.
        DrawShieldPicture(painter, QRectF(0.5, 0.5, Size - 1.0, Size - 1.0));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Height comes before Width here, the reverse of the QImage constructor; swapped arguments compile
// unnoticed and show only with sizes that are not square.
QImage IconToBitmap32(const QIcon &Icon, int Height, int Width)
{
    if (Height <= 0 || Width <= 0)
        return QImage();
    QImage picture(Width, Height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // A null icon still gives a picture of the requested size, fully transparent.
    if (!Icon.isNull()) {
        // The largest picture the icon has, so that stretching loses least.
        const QList<QSize> sizes = Icon.availableSizes();
        // The requested size is the starting point, so only sizes with a larger area replace it.
        // For 32 x 32, an icon offering 16 and 64 is read at 64 and shrunk; one offering only 16
        // is asked for 32, and whatever it returns is stretched.
        QSize best = QSize(Width, Height);
        for (const QSize &size : sizes)
            if (size.width() * size.height() > best.width() * best.height())
                best = size;
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, Width, Height), Icon.pixmap(best));
    }
    return picture;
}

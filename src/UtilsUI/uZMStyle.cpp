#include "UtilsUI/uZMStyle.h"

#include "platform/uThemeIcon.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

#include <png.h>

namespace {

// A PNG file of the style's resources, decoded by libpng: through
// QImageReader, Qt loads every image-format plug-in to ask which reads PNG.
QImage DecodeStylePng(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return {};
    // QImage's ARGB32 is one 32-bit value per pixel: B, G, R, A in memory on little-endian machines.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage decoded(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (decoded.isNull()
        || !png_image_finish_read(&image, nullptr, decoded.bits(), png_int_32(decoded.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return decoded;
}

// The standard icons a window's first paint shows (the "more actions"
// button of a tool bar narrower than its actions, a pane's side buttons and
// view button) are decoded from the common style's own files, as Fusion shows
// them, without the plug-ins. A null icon for any other, or if one fails.
QIcon StyleFileIcon(QStyle::StandardPixmap which, bool rightToLeft)
{
    struct TFiles
    {
        QStyle::StandardPixmap Which;
        const char *Off; // "%1": the size
        const char *On;  // the open state's, if any
        std::initializer_list<int> Sizes;
    };
    static const TFiles table[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, "toolbar-ext-h-%1.png", nullptr, {8, 16, 32}},
        {QStyle::SP_ToolBarVerticalExtensionButton, "toolbar-ext-v-%1.png", nullptr, {5, 10, 20}},
        {QStyle::SP_DriveHDIcon, "harddrive-%1.png", nullptr, {16}},
        {QStyle::SP_FileDialogDetailedView, "viewdetailed-%1.png", nullptr, {16, 32, 128}},
        {QStyle::SP_DirIcon, "dirclosed-%1.png", "diropen-%1.png", {16, 32, 128}},
    };
    const auto files = std::find_if(std::begin(table), std::end(table), [&](const TFiles &f) { return f.Which == which; });
    if (files == std::end(table))
        return {};
    const QString base = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    QString off = QString::fromLatin1(files->Off);
    if (which == QStyle::SP_ToolBarHorizontalExtensionButton && rightToLeft)
        off = QStringLiteral("toolbar-ext-h-rtl-%1.png");
    QIcon icon;
    for (const int size : files->Sizes)
        for (const auto &[name, state] : {std::pair{off, QIcon::Off}, std::pair{QString::fromLatin1(files->On), QIcon::On}}) {
            if (name.isEmpty())
                continue;
            const QImage image = DecodeStylePng(base + name.arg(size));
            if (image.isNull())
                return {};
            icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
        }
    return icon;
}

// A standard icon of a style, asked of that style when it is first drawn or
// measured, with the option and widget it was asked with (the layout
// direction picks an arrow's side).
class TDeferredStandardIconEngine : public QIconEngine
{
public:
    TDeferredStandardIconEngine(QStyle *style, QStyle::StandardPixmap which, const QStyleOption *option,
                                const QWidget *widget)
        : FStyle(style)
        , FWhich(which)
        , FHasOption(option != nullptr)
        , FWidget(widget)
    {
        if (option)
            FOption = *option;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size is in device pixels here; QIcon wants it in logical ones.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addFile(fileName, size, mode, state);
    }
    // Asked while a window is laid out (a tool button's size), long before it
    // is drawn. The style has an image for each standard icon it names.
    bool isNull() override { return FIcon ? FIcon->isNull() : FStyle.isNull(); }
    QString key() const override { return QStringLiteral("ZMDeferredStandardIcon"); }
    QIconEngine *clone() const override { return new TDeferredStandardIconEngine(*this); }

private:
    QIcon &Icon()
    {
        if (!FIcon) {
            const bool rightToLeft = FHasOption ? FOption.direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
            if (QIcon icon = StyleFileIcon(FWhich, rightToLeft); !icon.isNull())
                FIcon = icon;
        }
        if (!FIcon) {
            FIcon = FStyle ? FStyle->standardIcon(FWhich, FHasOption ? &FOption : nullptr, FWidget) : QIcon();
            // Under a desktop's platform theme most standard icons are named
            // icons of the icon theme: the same files, read without loading
            // every image-format plug-in.
            if (const QString name = FIcon->name(); !name.isEmpty())
                if (const QIcon themed = ZMThemeIcon(name); !themed.isNull())
                    FIcon = themed;
        }
        return *FIcon;
    }

    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    // Only the common part of the option: the widget it came from may be gone.
    QStyleOption FOption;
    bool FHasOption;
    QPointer<const QWidget> FWidget;
    std::optional<QIcon> FIcon;
};

} // namespace

TZMStyle::TZMStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QIcon TZMStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    return QIcon(new TDeferredStandardIconEngine(baseStyle(), standardIcon, option, widget));
}

void UseZMStyle()
{
    if (!qobject_cast<TZMStyle *>(QApplication::style()))
        QApplication::setStyle(new TZMStyle);
}

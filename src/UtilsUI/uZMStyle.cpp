#include "UtilsUI/uZMStyle.h"

#include "platform/uThemeIcon.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <qdrawutil.h>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>
#include <span>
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

// The pictures of one icon of the common style, one file a size, decoded
// without the plug-ins. A null icon if one fails.
QIcon StylePictures(const QString &baseName, std::span<const int> sizes, const QString &onBaseName = {})
{
    const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    QIcon icon;
    for (const int size : sizes)
        for (const auto &[name, state] : {std::pair{baseName, QIcon::Off}, std::pair{onBaseName, QIcon::On}}) {
            if (name.isEmpty())
                continue;
            const QImage image = DecodeStylePng(folder + name + u'-' + QString::number(size) + QStringLiteral(".png"));
            if (image.isNull())
                return {};
            icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
        }
    return icon;
}

// Where Fusion finds the standard icons a window shows in its first paint
// (and a few near them): a name of the icon theme when the theme has it, else
// pictures of its own. Asking Fusion itself costs Qt's icon-theme index and,
// for its pictures, a load of every image-format plug-in.
struct TStandardIconSource
{
    QStyle::StandardPixmap Which;
    const char *ThemeName; // nullptr: Fusion asks no theme for it
    const char *Picture;   // its own picture's file name, less the size
    const char *OnPicture = nullptr;
    std::array<int, 3> Sizes = {16, 32, 128};
};
const TStandardIconSource StandardIconSources[] = {
    {QStyle::SP_DriveHDIcon, "drive-harddisk", "harddrive", nullptr, {16}},
    {QStyle::SP_FileIcon, "text-x-generic", "file"},
    {QStyle::SP_DirIcon, "folder", "dirclosed", "diropen"},
    {QStyle::SP_FileDialogNewFolder, "folder-new", "newdirectory"},
    {QStyle::SP_FileDialogDetailedView, "view-list-details", "viewdetailed"},
    {QStyle::SP_FileDialogInfoView, nullptr, "fileinfo"},
    {QStyle::SP_FileDialogContentsView, nullptr, "filecontents"},
    {QStyle::SP_FileDialogListView, "view-list-icons", "viewlist"},
    // "More..." of the open-with lists, on the viewer's bar of applications.
    {QStyle::SP_DialogOpenButton, "document-open", "standardbutton-open"},
};

// The icon as Fusion would give it, made without asking Fusion; null when
// the table does not know it.
QIcon KnownStandardIcon(QStyle::StandardPixmap which, bool rightToLeft)
{
    // The "more actions" button of a tool bar narrower than its actions is drawn in a window's first paint.
    static constexpr int horizontalSizes[] = {8, 16, 32}, verticalSizes[] = {5, 10, 20};
    if (which == QStyle::SP_ToolBarHorizontalExtensionButton)
        return StylePictures(rightToLeft ? QStringLiteral("toolbar-ext-h-rtl") : QStringLiteral("toolbar-ext-h"), horizontalSizes);
    if (which == QStyle::SP_ToolBarVerticalExtensionButton)
        return StylePictures(QStringLiteral("toolbar-ext-v"), verticalSizes);
    for (const TStandardIconSource &source : StandardIconSources) {
        if (source.Which != which)
            continue;
        if (source.ThemeName)
            if (QIcon themed = ZMThemeIcon(QString::fromLatin1(source.ThemeName)); !themed.isNull())
                return themed;
        const auto sizes = std::span(source.Sizes).first(size_t(std::count_if(source.Sizes.begin(), source.Sizes.end(),
                                                                                [](int size) { return size > 0; })));
        return StylePictures(QString::fromLatin1(source.Picture), sizes, QString::fromLatin1(source.OnPicture));
    }
    return {};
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
            if (QIcon icon = KnownStandardIcon(FWhich, rightToLeft); !icon.isNull())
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

QPixmap TZMStyle::generatedIconPixmap(QIcon::Mode iconMode, const QPixmap &pixmap, const QStyleOption *option) const
{
    const QPalette palette = option ? option->palette : QApplication::palette();
    if (iconMode != QIcon::Disabled || palette.color(QPalette::Window).lightness() >= 128)
        return QProxyStyle::generatedIconPixmap(iconMode, pixmap, option);
    constexpr int KeptAlphaPercent = 35;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * KeptAlphaPercent / 100);
        }
    }
    QPixmap faded = QPixmap::fromImage(image);
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    return faded;
}

void TZMStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == PE_PanelTipLabel && FToolTipFrame.isValid()) {
        const QBrush background = option->palette.toolTipBase();
        qDrawPlainRect(painter, option->rect, FToolTipFrame, 1, &background);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TZMStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    const bool hot = option->state & State_MouseOver;
    const bool pressed = option->state & State_Sunken;
    if (element == CE_HeaderSection && (hot || pressed)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        QColor tint = pressed ? option->palette.color(QPalette::Shadow) : option->palette.color(QPalette::Highlight);
        tint.setAlpha(pressed ? 56 : 40);
        painter->fillRect(option->rect, tint);
        return;
    }
    if (element == CE_HeaderLabel && hot && !pressed) {
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
            QStyleOptionHeader hotHeader = *header;
            hotHeader.palette.setColor(QPalette::ButtonText, FHeaderHotText.isValid()
                                                                 ? FHeaderHotText
                                                                 : option->palette.color(QPalette::Highlight));
            QProxyStyle::drawControl(element, &hotHeader, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

namespace {
int GHintWakeUpMs = -1;
int GHintHideMs = -1;
constexpr int PlatformHintHideMs = 10000; // what Qt gives its own tool tips
} // namespace

void SetHintDelays(int wakeUpMs, int hideMs)
{
    GHintWakeUpMs = wakeUpMs;
    GHintHideMs = hideMs;
}

int HintWakeUpDelay() { return GHintWakeUpMs; }

int HintHideDelay() { return GHintHideMs >= 0 ? GHintHideMs : PlatformHintHideMs; }

int TZMStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay && GHintWakeUpMs >= 0)
        return GHintWakeUpMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void UseZMStyle()
{
    if (!qobject_cast<TZMStyle *>(QApplication::style()))
        QApplication::setStyle(new TZMStyle);
}

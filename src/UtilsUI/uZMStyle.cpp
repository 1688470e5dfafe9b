#include "UtilsUI/uZMStyle.h"

#include "platform/uThemeIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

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

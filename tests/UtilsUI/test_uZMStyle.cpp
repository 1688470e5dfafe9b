#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Drawn(const QIcon &icon, int size) { return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

// Icons read when first drawn look exactly like Fusion's, the arrow of a
// right-to-left tool bar's extension button included, at every size.
TEST(ZMStyle, StandardIconsDrawAsFusionDraws)
{
    TZMStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption rtl;
    rtl.direction = Qt::RightToLeft;
    const struct
    {
        QStyle::StandardPixmap Which;
        const QStyleOption *Option;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, nullptr},
        {QStyle::SP_ToolBarHorizontalExtensionButton, &rtl},
        {QStyle::SP_ToolBarVerticalExtensionButton, nullptr},
        {QStyle::SP_MediaPlay, nullptr},
        {QStyle::SP_DialogOkButton, nullptr},
    };
    for (const auto &c : cases) {
        const QIcon ours = style.standardIcon(c.Which, c.Option);
        const QIcon theirs = fusion->standardIcon(c.Which, c.Option);
        ASSERT_FALSE(theirs.isNull()) << c.Which;
        EXPECT_FALSE(ours.isNull()) << c.Which;
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << c.Which;
        for (int size : {8, 16, 32})
            EXPECT_EQ(Drawn(ours, size), Drawn(theirs, size)) << c.Which << " at " << size;
    }
    EXPECT_NE(Drawn(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rtl), 16),
              Drawn(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16));
}

// An icon handed out keeps working after the widget it was asked for is gone.
TEST(ZMStyle, IconOutlivesTheWidgetItWasAskedFor)
{
    TZMStyle style;
    QIcon icon;
    {
        QToolBar bar;
        QStyleOption option;
        option.initFrom(&bar);
        icon = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, &bar);
    }
    EXPECT_FALSE(icon.pixmap(16).isNull());
}

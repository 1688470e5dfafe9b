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

QImage Drawn(const QIcon &icon, int size, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(size, size), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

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
        {QStyle::SP_DriveHDIcon, nullptr},
        {QStyle::SP_FileDialogDetailedView, nullptr},
        {QStyle::SP_DirIcon, nullptr},
        {QStyle::SP_MediaPlay, nullptr},
        {QStyle::SP_DialogOkButton, nullptr},
    };
    for (const auto &c : cases) {
        const QIcon ours = style.standardIcon(c.Which, c.Option);
        const QIcon theirs = fusion->standardIcon(c.Which, c.Option);
        ASSERT_FALSE(theirs.isNull()) << c.Which;
        EXPECT_FALSE(ours.isNull()) << c.Which;
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            EXPECT_EQ(ours.availableSizes(QIcon::Normal, state), theirs.availableSizes(QIcon::Normal, state)) << c.Which;
            for (int size : {8, 16, 32, 64})
                EXPECT_EQ(Drawn(ours, size, state), Drawn(theirs, size, state)) << c.Which << " at " << size << ", " << state;
        }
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

#include "UtilsUI/uZMStyle.h"

#include "platform/uIconTheme.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <gtest/gtest.h>
#include <zmTestProcess.h>

#include <memory>

namespace {

QImage Drawn(const QIcon &icon, int size, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(size, size), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The icons a main window draws in its first paint, and their neighbours.
const QStyle::StandardPixmap FirstPaintIcons[] = {
    QStyle::SP_DriveHDIcon,           QStyle::SP_FileIcon,           QStyle::SP_DirIcon,
    QStyle::SP_FileDialogNewFolder,   QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogInfoView,
    QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView,
};

void ExpectDrawnAsFusion(QStyle &ours, QStyle &fusion, QStyle::StandardPixmap which, bool sameSizes)
{
    const QIcon mine = ours.standardIcon(which);
    const QIcon theirs = fusion.standardIcon(which);
    ASSERT_FALSE(theirs.isNull()) << which;
    EXPECT_FALSE(mine.isNull()) << which;
    if (sameSizes)
        EXPECT_EQ(mine.availableSizes(), theirs.availableSizes()) << which;
    for (const int size : {12, 16, 22, 24, 32, 48, 128})
        for (const QIcon::State state : {QIcon::Off, QIcon::On})
            EXPECT_EQ(Drawn(mine, size, state), Drawn(theirs, size, state)) << which << " at " << size << " state " << state;
}

bool ImagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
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

// Without an icon theme Fusion draws its own pictures; ours are the same,
// read without loading an image-format plug-in (in a process where nothing
// set a theme or loaded one before).
TEST(ZMStyle, FirstPaintIconsWithoutThemeDrawAsFusionAndLoadNoPlugin)
{
    if (!ZMTest::RunsFirstInItsProcess())
        return;
    ASSERT_TRUE(QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) << "no theme";
    TZMStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which : FirstPaintIcons) {
        ASSERT_FALSE(style.standardIcon(which).pixmap(16).isNull()) << which;
        EXPECT_FALSE(ImagePluginLoaded()) << which;
    }
    for (const QStyle::StandardPixmap which : FirstPaintIcons)
        ExpectDrawnAsFusion(style, *fusion, which, true);
    // The check can see a plug-in: Fusion's own reading loads them.
    EXPECT_TRUE(ImagePluginLoaded());
}

// Under an icon theme Fusion takes the theme's icon where the theme has one
// and its own picture where it has none ("view-list-details" in Adwaita).
TEST(ZMStyle, FirstPaintIconsUnderThemeDrawAsFusion)
{
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder"))) << "the icon theme is needed to compare";
    TZMStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which : FirstPaintIcons)
        ExpectDrawnAsFusion(style, *fusion, which, false);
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

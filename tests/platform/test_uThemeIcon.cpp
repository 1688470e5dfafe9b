#include "platform/uIconTheme.h"
#include "platform/uThemeIcon.h"

#include "zmTestEnv.h"
#include "zmTestImages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QImage Drawn(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(size, size), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Painted(const QIcon &icon, int size)
{
    QImage canvas(size + 4, size + 4, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(2, 2, size, size));
    return canvas;
}

// Every name at every size comes out as Qt's own theme icons draw it: the
// same file chosen, scaled and greyed the same way.
void ExpectSameAsQt(const QStringList &names, const QList<int> &sizes)
{
    for (const QString &name : names) {
        const QIcon theirs = QIcon::fromTheme(name);
        const QIcon ours = ZMThemeIcon(name);
        EXPECT_EQ(ours.isNull(), theirs.isNull()) << qPrintable(name);
        EXPECT_EQ(ZMHasThemeIcon(name), QIcon::hasThemeIcon(name)) << qPrintable(name);
        EXPECT_EQ(ours.name(), theirs.name()) << qPrintable(name);
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << qPrintable(name);
        for (const int size : sizes) {
            EXPECT_EQ(ours.actualSize(QSize(size, size)), theirs.actualSize(QSize(size, size)))
                << qPrintable(name) << " at " << size;
            EXPECT_EQ(Drawn(ours, size), Drawn(theirs, size)) << qPrintable(name) << " at " << size;
            EXPECT_EQ(Drawn(ours, size, QIcon::Disabled), Drawn(theirs, size, QIcon::Disabled))
                << qPrintable(name) << " disabled at " << size;
            EXPECT_EQ(Painted(ours, size), Painted(theirs, size)) << qPrintable(name) << " painted at " << size;
        }
    }
}

QByteArray Png(const QColor &colour, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return ZMTest::EncodedImage(image);
}

QByteArray Svg(const char *colour)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                      "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"")
           + colour + "\"/></svg>";
}

} // namespace

// The theme the program runs with: the icons of its tool bars, panes and
// lists, at the sizes they are drawn, and names the theme lacks.
TEST(ThemeIcon, InstalledThemeDrawsAsQtDraws)
{
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder"))) << "the icon theme is needed to compare";
    ExpectSameAsQt({"folder", "go-up", "go-previous", "drive-harddisk", "user-trash", "edit-copy", "view-refresh",
                    "text-x-generic", "application-x-executable", "system-file-manager", "view-list-tree",
                    "go-up-symbolic", "document-new-unknown-suffix", "no-such-icon-anywhere"},
                   {8, 16, 20, 22, 24, 32, 48, 64, 96, 256});
}

// A theme of our own: inheritance, the shorter dashed name, Fixed, Threshold
// and Scalable folders, PNG before SVG, a stale cache ignored.
TEST(ThemeIcon, FixtureThemeChoosesTheFileQtChooses)
{
    const QString root = ZMTest::NewTempFolder("icons");
    const QString child = root + "zmchild/", parent = root + "zmparent/";
    ASSERT_TRUE(ZMTest::WriteFile(child + "index.theme",
                                  "[Icon Theme]\nName=child\nInherits=zmparent\n"
                                  "Directories=16x16/apps,24x24/apps,32x32/apps,scalable/apps\n\n"
                                  "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                                  "[24x24/apps]\nSize=24\nType=Threshold\nThreshold=4\n\n"
                                  "[32x32/apps]\nSize=32\n\n"
                                  "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=40\nMaxSize=512\n"));
    ASSERT_TRUE(ZMTest::WriteFile(parent + "index.theme",
                                  "[Icon Theme]\nName=parent\nDirectories=48x48/actions\n\n"
                                  "[48x48/actions]\nSize=48\nType=Fixed\n"));
    ZMTest::WriteFile(child + "16x16/apps/tool.png", Png(Qt::red, 16));
    ZMTest::WriteFile(child + "24x24/apps/tool.png", Png(Qt::green, 24));
    ZMTest::WriteFile(child + "scalable/apps/tool.svg", Svg("blue"));
    ZMTest::WriteFile(child + "32x32/apps/tool.svg", Svg("yellow"));
    ZMTest::WriteFile(child + "32x32/apps/tool.png", Png(Qt::magenta, 32)); // PNG wins over the SVG beside it
    ZMTest::WriteFile(child + "scalable/apps/vector-only.svg", Svg("black"));
    ZMTest::WriteFile(parent + "48x48/actions/inherited.png", Png(Qt::cyan, 48));
    ZMTest::WriteFile(parent + "48x48/actions/edit.png", Png(Qt::darkRed, 48));
    // A cache written before the folders changed says nothing of them.
    ZMTest::WriteFile(child + "icon-theme.cache", QByteArray(64, '\0'));
    QFile(child + "icon-theme.cache").setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName("zmchild");
    ExpectSameAsQt({"tool", "tool-extra-long", "inherited", "edit-cut", "vector-only", "absent"},
                   {8, 16, 18, 20, 24, 28, 30, 32, 40, 48, 100, 600});
    EXPECT_FALSE(ZMThemeIcon("tool").isNull());
    EXPECT_TRUE(ZMThemeIcon("absent").isNull());
    EXPECT_EQ(ZMThemeIcon("absent", ZMThemeIcon("tool")).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    // A change of theme is followed by icons made before it.
    const QIcon made = ZMThemeIcon("edit");
    EXPECT_FALSE(made.isNull());
    QIcon::setThemeName("zmparent");
    EXPECT_EQ(Drawn(made, 48), Drawn(QIcon::fromTheme("edit"), 48));
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    EXPECT_TRUE(made.isNull() == QIcon::fromTheme("edit").isNull());
}

// Drawing theme icons loads no image-format plug-in: the PNG files are read
// by the built-in reader. (Qt's own reading loads every plug-in at the first
// picture, to ask each whether it reads PNG.) Checked in a process of its own,
// as a test before it in this one may have drawn through Qt's reading.
bool ImageFormatPluginMapped()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(ThemeIcon, DrawingLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!EnsureIconTheme(QStringLiteral("Adwaita")))
                ::_exit(2);
            for (const char *name : {"folder", "go-up", "edit-copy"})
                for (const int size : {16, 24, 48})
                    if (ZMThemeIcon(QString::fromLatin1(name)).pixmap(size).isNull())
                        ::_exit(3);
            if (ImageFormatPluginMapped())
                ::_exit(4);
            // The check can see a plug-in: Qt's own reading loads them.
            if (QIcon::fromTheme("folder").pixmap(16).isNull() || !ImageFormatPluginMapped())
                ::_exit(5);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

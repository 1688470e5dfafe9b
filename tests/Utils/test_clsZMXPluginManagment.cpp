// Thumbnail plug-ins: which libraries are kept, which plug-in is asked for a
// file, and the plug-in route inside the thumbnail pipeline. The plug-ins are
// built by the tests (tests/plugins) in several kinds.
#include "Utils/clsZMXPluginManagment.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uThumbnails.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

QString PluginPath(const char *Kind)
{
    return QStringLiteral(ZM_BIN_DIR "/testplugins/") + QLatin1String(Kind) + ".zmx";
}

class PluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOrder = ThumbExtractOrder.load();
        ThumbExtractOrder = 2; // our decoders only: no desktop cache or icon
        FFolder = ZMTest::NewTempFolder();
    }
    void TearDown() override
    {
        SetZMPluginManagment(nullptr);
        ThumbExtractOrder = FOrder;
    }

    // A file whose first bytes name the colour the "file" plug-in paints.
    QString ColourFile(const QString &Name, QRgb Colour)
    {
        const char rgb[3] = {char(qRed(Colour)), char(qGreen(Colour)), char(qBlue(Colour))};
        const QString path = FFolder + Name;
        EXPECT_TRUE(ZMTest::WriteFile(path, QByteArray(rgb, 3) + "payload"));
        return path;
    }

    void UseHost(const QList<QPair<const char *, QStringList>> &Plugins)
    {
        auto host = std::make_unique<TZMPluginManagment>();
        for (const auto &[kind, exts] : Plugins)
            EXPECT_TRUE(host->TestAndHandleZMX(PluginPath(kind), exts)) << kind;
        SetZMPluginManagment(std::move(host));
    }

    int FOrder = 0;
    QString FFolder;
};

} // namespace

TEST_F(PluginTest, OnlyNamedPluginsOfOurKindAreKept)
{
    ASSERT_TRUE(QFile::exists(PluginPath("file")));
    TZMPluginManagment host;
    EXPECT_TRUE(host.TestAndHandleZMX(PluginPath("file"), {"xyz", ".Abc"}));
    EXPECT_FALSE(host.TestAndHandleZMX(PluginPath("notplugin"), {".abc"}));
    EXPECT_FALSE(host.TestAndHandleZMX(PluginPath("noname"), {".abc"}));
    EXPECT_FALSE(host.TestAndHandleZMX(FFolder + "missing.zmx", {".abc"}));
    EXPECT_FALSE(host.TestAndHandleZMX("file.zmx", {".abc"}));
    ASSERT_TRUE(ZMTest::WriteFile(FFolder + "text.zmx", "not a library"));
    EXPECT_FALSE(host.TestAndHandleZMX(FFolder + "text.zmx", {".abc"}));
    ASSERT_EQ(host.ZMPlugins.size(), 1u);
    const TZMPlugin &plugin = *host.ZMPlugins.front();
    EXPECT_EQ(plugin.ZMPIName, "file.zmx : Test plug-in file");
    EXPECT_EQ(plugin.Extensions, QStringList({".Abc", ".xyz"}));
    EXPECT_TRUE(plugin.IsLoaded());

    // Rejected libraries were unloaded again: none of their kind is mapped.
    const QByteArray maps = ZMTest::ReadFile(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.contains("testplugins/file.zmx"));
    EXPECT_FALSE(maps.contains("testplugins/notplugin.zmx"));
    EXPECT_FALSE(maps.contains("testplugins/noname.zmx"));
}

TEST_F(PluginTest, PipelineAsksTheFirstPluginForTheExtensionInAnyCase)
{
    UseHost({{"file", {".ABC"}}, {"blue", {".abc", ".two"}}});
    TThumbRequestFormats request;
    request.Width = 40;
    request.Height = 30;
    ASSERT_TRUE(GetItemThumbnail(ColourFile("x.abc", qRgb(200, 100, 50)), request));
    EXPECT_EQ(request.Bitmap.size(), QSize(40, 30));
    EXPECT_EQ(request.Bitmap.pixel(39, 29), qRgb(200, 100, 50));
    EXPECT_TRUE(request.AllowIcon); // a plug-in's success leaves it alone

    // The second plug-in answers for what only it is registered for.
    ASSERT_TRUE(GetItemThumbnail(ColourFile("y.TWO", qRgb(1, 2, 3)), request));
    EXPECT_EQ(request.Bitmap.pixel(0, 0), qRgb(0, 0, 255));

    // The first one failing (unreadable file) is not passed on to the second.
    QImage thumb(8, 8, QImage::Format_BGR888);
    EXPECT_FALSE(ZMPluginManagment()->GiveMeThumbForThisFile(FFolder + "gone.abc", thumb));
    EXPECT_FALSE(ZMPluginManagment()->GiveMeThumbForThisFile(FFolder + "noext", thumb));
}

TEST_F(PluginTest, FailingPluginsLetTheOtherRoutesRun)
{
    UseHost({{"throws", {".png"}}, {"noview", {".bmp"}}});
    TThumbRequestFormats request;
    for (const char *name : {"a.png", "b.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = FFolder + name;
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(qRgb(0, 255, 0));
        ASSERT_TRUE(QImageWriter(path).write(image));

        QImage thumb(8, 8, QImage::Format_BGR888);
        EXPECT_FALSE(ZMPluginManagment()->GiveMeThumbForThisFile(path, thumb));
        request = TThumbRequestFormats();
        request.Width = request.Height = 64;
        ASSERT_TRUE(GetItemThumbnail(path, request)); // from our decoders
        EXPECT_EQ(request.Bitmap.size(), QSize(20, 10));
        EXPECT_EQ(request.Bitmap.pixel(5, 5), qRgb(0, 255, 0));
    }
    // Without a host the route gives nothing.
    SetZMPluginManagment(nullptr);
    QImage bitmap;
    EXPECT_FALSE(GetPluginThumbnail(FFolder + "a.png", bitmap, 8, 8));
}

TEST_F(PluginTest, SettingsListIsLoadedFromThePluginsFolder)
{
    const QString program = ZMTest::NewTempFolder();
    ASSERT_TRUE(QDir().mkpath(program + "Plugins"));
    ASSERT_TRUE(QFile::copy(PluginPath("blue"), program + "Plugins/Blue.zmx"));
    LoadZMXPlugins({ZMXPlugins{"Blue.zmx", {".abc"}}, ZMXPlugins{PluginPath("file"), {".def"}},
                    ZMXPlugins{"absent.zmx", {".ghi"}}},
                   program);
    ASSERT_NE(ZMPluginManagment(), nullptr);
    ASSERT_EQ(ZMPluginManagment()->ZMPlugins.size(), 2u);
    EXPECT_EQ(ZMPluginManagment()->ZMPlugins[0]->ZMPIName, "Blue.zmx : Test plug-in blue");
    QImage bitmap;
    ASSERT_TRUE(GetPluginThumbnail(ColourFile("c.def", qRgb(9, 8, 7)), bitmap, 5, 6));
    EXPECT_EQ(bitmap.size(), QSize(6, 5));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(9, 8, 7));
}

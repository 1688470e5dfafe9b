/*
 * Checks which folders count as cloud sync roots and whether a file below one is online only or
 * held on the device. Roots come from ZMSettings::CloudSyncRoots and from the sync clients' own
 * configuration, and end up in shared state that the path queries read. A test therefore fills in
 * the setting first and then calls LoadSyncRoots or StartSyncRootsWatch. With a watch running, an
 * edit to a watched file reloads the roots and ends in SyncRootsChanged, which the tests wait for
 * before asking again.
 */
#include "Utils/uOnlineStorage.h"

#include "Utils/libFileQueries.h"
#include "Utils/uSettings.h"
#include "Utils/uThreadRequests.h"
#include "platform/TZMIniFile.h"
#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

void UseRoots(const QString &setting)
{
    // Assigning the setting alone leaves the loaded roots as they were; LoadSyncRoots turns the
    // new text into roots.
    ZMSettings::CloudSyncRoots = setting;
    LoadSyncRoots();
}

void MakeSparse(const QString &path, qint64 size)
{
    // Growing a file by resize writes no data, so on a file system with sparse files it has a
    // length but no allocated blocks, which is how a placeholder looks.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
}

} // namespace

TEST(OnlineStorage, SettingTextToRoots)
{
    // Parts are trimmed and given a closing slash before duplicates are dropped, so the second
    // "/a/Cloud/" merges with "/a/Cloud". The relative part and the empty one after the last bar
    // are left out.
    EXPECT_EQ(ParseSyncRootsSetting(QStringLiteral(" /a/Cloud | /b/x/ |relative|/a/Cloud/|")),
              (QStringList{"/a/Cloud/", "/b/x/"}));
    EXPECT_TRUE(ParseSyncRootsSetting(QString()).isEmpty());
}

TEST(OnlineStorage, RootsMatchWholeFolderNames)
{
    UseRoots(QString());
    EXPECT_FALSE(IsUnderSyncRoot(QStringLiteral("/a/Cloud/x")));
    EXPECT_FALSE(IsSyncRootFolder(QStringLiteral("/a/Cloud")));

    UseRoots(QStringLiteral("/a/Cloud|/b/Drive"));
    struct TCase { const char *Path; bool Under, Root; };
    // The slash that closes a root keeps "/a/CloudX" out of "/a/Cloud/". Matching is
    // case-sensitive, and a root counts as being under itself, with or without its slash.
    const TCase cases[] = {
        {"/a/Cloud", true, true},      {"/a/Cloud/", true, true},  {"/a/Cloud/doc.txt", true, false},
        {"/b/Drive/x/y", true, false}, {"/a/CloudX", false, false}, {"/a/cloud/doc", false, false},
        {"/a", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsUnderSyncRoot(QString::fromLatin1(c.Path)), c.Under) << c.Path;
        EXPECT_EQ(FileIsUnderSyncRoot(QString::fromLatin1(c.Path)), c.Under) << c.Path;
        EXPECT_EQ(IsSyncRootFolder(QString::fromLatin1(c.Path)), c.Root) << c.Path;
    }
}

TEST(OnlineStorage, PlaceholdersAreOnlineOnly)
{
    const QString cloud = ZMTest::NewTempFolder(QStringLiteral("Cloud"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("local"));
    UseRoots(cloud);
    MakeSparse(cloud + QStringLiteral("placeholder.bin"), 65536);
    ZMTest::WriteFile(cloud + QStringLiteral("local.txt"), QByteArray(8192, 'x'));
    ZMTest::WriteFile(cloud + QStringLiteral("empty.txt"), QByteArray());
    QDir().mkpath(cloud + QStringLiteral("folder"));
    MakeSparse(outside + QStringLiteral("sparse.bin"), 65536);

    struct TCase { QString Path; TOnlineStorageStatusIcons State; bool CloudOnly; };
    // Length without data marks a file as online only, so an empty file and a folder count as on
    // the device. A missing path has no state even inside a root.
    const TCase cases[] = {
        {cloud + QStringLiteral("placeholder.bin"), ossiAvailOnline, true},
        {cloud + QStringLiteral("local.txt"), ossiAvailOnDevice, false},
        {cloud + QStringLiteral("empty.txt"), ossiAvailOnDevice, false},
        {cloud + QStringLiteral("folder"), ossiAvailOnDevice, false},
        {cloud + QStringLiteral("missing"), ossiNothing, false},
        {outside + QStringLiteral("sparse.bin"), ossiNothing, false}, // sparse, but in no root
    };
    for (const auto &c : cases) {
        TOnlineStorageStatus status;
        // The old text must not survive the call: where the state is ossiNothing it has to come
        // back empty.
        status.TextValue = QStringLiteral("stale");
        GetOnlineStorageStatus(c.Path, status);
        EXPECT_EQ(status.FilePath, c.Path);
        EXPECT_EQ(status.NumericValue, c.State) << c.Path.toStdString();
        EXPECT_EQ(status.TextValue.isEmpty(), c.State == ossiNothing) << c.Path.toStdString();
        EXPECT_EQ(IsCloudOnlyFile(c.Path), c.CloudOnly) << c.Path.toStdString();
    }
}

TEST(OnlineStorage, RootAddedToTheSettingsFileCountsWithoutRestart)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("ini"));
    const QString fileName = folder + QStringLiteral("Zelmarosh.ini");
    {
        TZMIniFile ini(fileName);
        ini.WriteString(QStringLiteral("Files"), QStringLiteral("CloudSyncRoots"), QStringLiteral("/first"));
        ini.UpdateFile();
    }
    // Memory and file agree at the start, so the change seen later can only come from the
    // rewritten file.
    ZMSettings::CloudSyncRoots = QStringLiteral("/first");
    StartSyncRootsWatch(fileName);
    ASSERT_NE(SyncRootsWatch(), nullptr);
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/first/a")));
    EXPECT_FALSE(IsUnderSyncRoot(QStringLiteral("/second/a")));

    // The spy is connected before the file is saved, so the signal cannot be missed; wait then
    // runs the event loop for up to five seconds.
    QSignalSpy changed(SyncRootsWatch(), &TListOnlineStorageRoots::SyncRootsChanged);
    {
        TZMIniFile ini(fileName); // written by another process's options dialog
        ini.WriteString(QStringLiteral("Files"), QStringLiteral("CloudSyncRoots"), QStringLiteral("/first|/second"));
        ini.UpdateFile();
    }
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/second/a")));
    // The reload also updates the setting's text, not just the roots derived from it.
    EXPECT_EQ(ZMSettings::CloudSyncRoots, QStringLiteral("/first|/second"));

    // Still watched after the file was replaced by the save.
    {
        TZMIniFile ini(fileName);
        ini.WriteString(QStringLiteral("Files"), QStringLiteral("CloudSyncRoots"), QStringLiteral("/third"));
        ini.UpdateFile();
    }
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(IsUnderSyncRoot(QStringLiteral("/first/a")));
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/third/a")));
    StopSyncRootsWatch();
    EXPECT_EQ(SyncRootsWatch(), nullptr);
}

TEST(OnlineStorage, BackgroundRequestReadsTheState)
{
    const QString cloud = ZMTest::NewTempFolder(QStringLiteral("Cloud"));
    MakeSparse(cloud + QStringLiteral("placeholder.bin"), 4096);
    ZMSettings::CloudSyncRoots = cloud;
    // No settings file is written in this new folder, so the root has to come from the value
    // already in memory.
    StartSyncRootsWatch(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
    TOnlineStatusThreadRequest request;
    request.Path = cloud + QStringLiteral("placeholder.bin");
    // Called directly, the request does its work in the test's own thread, and its result can be
    // read at once.
    ASSERT_TRUE(request.HandleRequest());
    EXPECT_EQ(request.FOnlineStorageStatus, ossiAvailOnline);
    request.Path = cloud;
    ASSERT_TRUE(request.HandleRequest());
    EXPECT_EQ(request.FOnlineStorageStatus, ossiAvailOnDevice);
    StopSyncRootsWatch();
}

// The folders the sync clients name in their own configuration are roots as
// well, and a client that changes its list is followed without a restart.
TEST(OnlineStorage, SyncClientsFoldersCountAndAreFollowed)
{
    const QString config = ZMTest::NewTempFolder(QStringLiteral("clients"));
    // Points the configuration lookup at the private folder until the test ends. It has to be in
    // place before the watch starts, as the clients' files are looked up from there.
    const ZMTest::TScopedEnv configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    ZMTest::WriteFile(config + QStringLiteral("Nextcloud/nextcloud.cfg"),
                      "[Accounts]\n0\\Folders\\1\\localPath=/srv/Nextcloud/\n");
    // The folder exists but has no config yet, so the later write tests a file that appears after
    // the watch has started.
    QDir().mkpath(config + QStringLiteral("onedrive"));
    ZMSettings::CloudSyncRoots = QStringLiteral("/typed");
    StartSyncRootsWatch(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/srv/Nextcloud/a.txt")));
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/typed/a.txt")));
    EXPECT_FALSE(IsUnderSyncRoot(QStringLiteral("/srv/OneDrive/a.txt")));

    QSignalSpy changed(SyncRootsWatch(), &TListOnlineStorageRoots::SyncRootsChanged);
    ZMTest::WriteFile(config + QStringLiteral("onedrive/config"), "sync_dir = \"/srv/OneDrive\"\n");
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(IsUnderSyncRoot(QStringLiteral("/srv/OneDrive/a.txt")));
    EXPECT_TRUE(IsSyncRootFolder(QStringLiteral("/srv/Nextcloud")));
    StopSyncRootsWatch();
    // The roots are shared by the whole process, so the typed one is cleared for the tests that
    // follow.
    UseRoots(QString());
}

/*
 * Checks how the folders kept by file-syncing clients are gathered from a configuration folder, a
 * home folder and a list of mounts. The tests write small configuration files into temporary
 * folders and compare the whole list of roots, so order and trailing slashes count as well as
 * content.
 */
#include "platform/uSyncClients.h"

#include "zmTestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TMountEntry SyncMount(const char *point, const char *type)
{
    TMountEntry mount;
    mount.MountPoint = QString::fromUtf8(point);
    mount.FsType = type;
    return mount;
}

} // namespace

// Each client's own configuration, as the client writes it, names the roots.
TEST(SyncClients, RootsComeFromEachClientsOwnConfiguration)
{
    const QString config = ZMTest::NewTempFolder(QStringLiteral("cfg"));
    const QString home = QStringLiteral("/home/someone");
    // Only absolute localPath values become roots here: the relative one and the targetPath are
    // left out, whatever the account or folder number.
    ZMTest::WriteFile(config + QStringLiteral("Nextcloud/nextcloud.cfg"),
                      "[General]\nclientVersion=3.10\n\n[Accounts]\n0\\url=https://cloud.example\n"
                      "0\\Folders\\1\\localPath=/home/someone/Nextcloud/\n"
                      "0\\Folders\\1\\journalPath=.sync_1.db\n"
                      "0\\FoldersWithPlaceholders\\2\\localPath=/data/Team files\n"
                      "1\\Folders\\1\\localPath=relative/ignored\n"
                      "1\\Folders\\3\\targetPath=/not/a/root\n");
    ZMTest::WriteFile(config + QStringLiteral("ownCloud/owncloud.cfg"),
                      "[Accounts]\n0\\Folders\\1\\localPath=/home/someone/ownCloud\n");
    // The commented sync_dir must not count, and "~" in the live one stands for the home argument,
    // giving /home/someone/Work OneDrive/.
    ZMTest::WriteFile(config + QStringLiteral("onedrive/config"),
                      "# sync_dir = \"~/Old\"\nskip_file = \"~*|.~*\"\nsync_dir = \"~/Work OneDrive\"\n");
    // Of these mounts only the fuse.rclone one is a root; a FUSE type alone is not enough, as
    // fuse.sshfs shows.
    const QList<TMountEntry> mounts = {SyncMount("/", "ext4"), SyncMount("/mnt/gdrive/", "fuse.rclone"),
                                       SyncMount("/mnt/ssh/", "fuse.sshfs")};
    // Roots end in exactly one slash: "/data/Team files" gains one, while the Nextcloud path keeps
    // its own.
    EXPECT_EQ(SyncClientRoots(config, home, mounts),
              (QStringList{"/home/someone/Nextcloud/", "/data/Team files/", "/home/someone/ownCloud/",
                           "/home/someone/Work OneDrive/", "/mnt/gdrive/"}));
    EXPECT_EQ(SyncClientConfigFiles(config),
              (QStringList{config + "Nextcloud/nextcloud.cfg", config + "ownCloud/owncloud.cfg", config + "onedrive/config"}));
}

// The OneDrive client syncs ~/OneDrive unless told otherwise, once it was
// signed in; a user who never set up a client has no root.
TEST(SyncClients, OneDriveDefaultsOnlyOnceSignedIn)
{
    const QString home = QStringLiteral("/home/someone");
    const QString none = ZMTest::NewTempFolder(QStringLiteral("none"));
    EXPECT_TRUE(SyncClientRoots(none, home, {}).isEmpty());

    const QString token = ZMTest::NewTempFolder(QStringLiteral("token"));
    // No config file is written here, so the token file alone brings in the default folder.
    ZMTest::WriteFile(token + QStringLiteral("onedrive/refresh_token"), "secret");
    EXPECT_EQ(SyncClientRoots(token, home, {}), QStringList{"/home/someone/OneDrive/"});

    const QString noKey = ZMTest::NewTempFolder(QStringLiteral("nokey"));
    // A config file without sync_dir gives the default too, even with no token beside it.
    ZMTest::WriteFile(noKey + QStringLiteral("onedrive/config"), "monitor_interval = \"300\"\n");
    EXPECT_EQ(SyncClientRoots(noKey, home, {}), QStringList{"/home/someone/OneDrive/"});
}

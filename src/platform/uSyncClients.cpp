/*
 * Collects the folders that sync clients manage by reading their configuration files and picking
 * rclone mounts out of the mount table. Each client's reader passes the configured paths through
 * AbsoluteFolder, which brings them to one form so that equal folders compare equal when
 * duplicates are removed. The overload without arguments supplies the current user's places to the
 * one that does the work.
 */
#include "platform/uSyncClients.h"

#include "platform/uPosixFiles.h"
#include "platform/uZMUserFolders.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// The Nextcloud and ownCloud clients keep their folder list in a settings
// file of their own, one key per folder under [Accounts]:
// "<account>\Folders\<n>\localPath" (also "FoldersWithPlaceholders" for
// virtual files and "Multifolders").
const char *const FolderListClients[][2] = {{"Nextcloud", "nextcloud.cfg"}, {"ownCloud", "owncloud.cfg"}};

const char *const OneDriveFolder = "onedrive/";

// Expands a leading "~", then cleans the path and ends it with one "/": with home "/home/u",
// "~/Sync//" becomes "/home/u/Sync/". A path that is still relative, or empty, gives an empty
// string, which the callers drop.
QString AbsoluteFolder(const QString &path, const QString &home)
{
    QString folder = path.trimmed();
    if (folder == u'~' || folder.startsWith(QLatin1String("~/")))
        folder = home + folder.mid(1);
    if (!folder.startsWith(u'/'))
        return QString();
    // cleanPath strips a trailing slash except from the root itself, hence the test before one is
    // added.
    folder = QDir::cleanPath(folder);
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QStringList FolderListRoots(const QString &configFile, const QString &home)
{
    if (!ZMPosix::IsRegularFile(configFile))
        return {};
    QSettings settings(configFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Accounts"));
    QStringList roots;
    for (const QString &key : settings.allKeys()) {
        const QStringList parts = key.split(u'/');
        // QSettings turns the backslashes of an INI key into "/", so "0\Folders\1\localPath"
        // arrives as four parts. "olders" leaves out the first letter to match both "Folders" and
        // "Multifolders".
        if (parts.size() == 4 && parts[3] == QLatin1String("localPath") && parts[1].contains(QLatin1String("olders"))) {
            const QString root = AbsoluteFolder(settings.value(key).toString(), home);
            if (!root.isEmpty())
                roots << root;
        }
    }
    return roots;
}

// The OneDrive client reads "sync_dir = "<folder>"" from its config file;
// without the key, or with only its sign-in token written, it syncs
// "~/OneDrive".
QStringList OneDriveRoots(const QString &configHome, const QString &home)
{
    const QString folder = configHome + QLatin1String(OneDriveFolder);
    const QString config = folder + QStringLiteral("config");
    QString syncDir;
    QFile file(config);
    // A config that opens is enough to count the client as set up, even without a sync_dir line.
    // Only when it cannot be opened does the sign-in token decide.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'#') || !line.startsWith(QLatin1String("sync_dir")))
                continue;
            const qsizetype equal = line.indexOf(u'=');
            // The prefix test above also lets through longer keys that begin with "sync_dir";
            // comparing the whole name before "=" rejects them.
            if (equal < 0 || line.left(equal).trimmed() != QLatin1String("sync_dir"))
                continue;
            QString value = line.mid(equal + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            // The last sync_dir line wins, and an empty value falls back to the default folder
            // below.
            syncDir = value;
        }
    } else if (!ZMPosix::IsRegularFile(folder + QStringLiteral("refresh_token"))) {
        return {}; // the client was never set up for this user
    }
    const QString root = AbsoluteFolder(syncDir.isEmpty() ? QStringLiteral("~/OneDrive") : syncDir, home);
    return root.isEmpty() ? QStringList() : QStringList{root};
}

} // namespace

QStringList SyncClientConfigFiles(const QString &configHome)
{
    QStringList files;
    for (const auto &client : FolderListClients)
        files << configHome + QLatin1String(client[0]) + u'/' + QLatin1String(client[1]);
    files << configHome + QLatin1String(OneDriveFolder) + QStringLiteral("config");
    return files;
}

QStringList SyncClientRoots(const QString &configHome, const QString &home, const QList<TMountEntry> &mounts)
{
    QStringList roots;
    for (const auto &client : FolderListClients)
        roots << FolderListRoots(configHome + QLatin1String(client[0]) + u'/' + QLatin1String(client[1]), home);
    roots << OneDriveRoots(configHome, home);
    for (const TMountEntry &mount : mounts)
        if (mount.FsType == "fuse.rclone")
            roots << mount.MountPoint;
    roots.removeDuplicates();
    return roots;
}

QStringList SyncClientRoots()
{
    return SyncClientRoots(XdgConfigHome(), QDir::homePath(), CurrentMounts());
}

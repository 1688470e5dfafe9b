/*
 * Tells whether a path lies in a cloud-synced folder and whether its content is on the device. The
 * roots come from the CloudSyncRoots setting and from the sync clients, and are cached in gRoots
 * under gRootsLock, loaded on first use. A watch object follows the settings file and the clients'
 * configuration files; a change reloads the roots and emits SyncRootsChanged when they differ.
 * StartSyncRootsWatch also installs the reader that background status requests use.
 */
#include "Utils/uOnlineStorage.h"

#include "Utils/uSettings.h"
#include "Utils/uThreadRequests.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"
#include "platform/uPaths.h"
#include "platform/uSyncClients.h"
#include "platform/uZMUserFolders.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QReadWriteLock>

namespace {

QReadWriteLock gRootsLock;
QStringList gRoots;
bool gRootsLoaded = false;
// Becomes null by itself when the watch object is deleted, so stopping twice, or without a start,
// does nothing.
QPointer<TListOnlineStorageRoots> gWatch;

void EnsureLoaded()
{
    {
        // The inner block releases the read lock before LoadSyncRoots takes the write lock;
        // holding both in one thread would deadlock.
        QReadLocker lock(&gRootsLock);
        if (gRootsLoaded)
            return;
    }
    LoadSyncRoots();
}

} // namespace

QStringList ParseSyncRootsSetting(const QString &setting)
{
    // The setting " /a/b/ |c||/a/b" gives just /a/b/: c is not absolute, the empty part is
    // skipped, and the last part becomes a duplicate once cleaned.
    QStringList roots;
    for (const QString &part : setting.split(u'|', Qt::SkipEmptyParts)) {
        const QString folder = part.trimmed();
        if (folder.startsWith(u'/'))
            roots << IncludeTrailingSlash(QDir::cleanPath(folder));
    }
    roots.removeDuplicates();
    return roots;
}

void LoadSyncRoots()
{
    QStringList roots = ParseSyncRootsSetting(ZMSettings::CloudSyncRoots) + SyncClientRoots();
    roots.removeDuplicates();
    // Taken only after the list is complete, so readers do not wait while the clients' roots are
    // collected.
    QWriteLocker lock(&gRootsLock);
    gRoots = roots;
    gRootsLoaded = true;
}

QStringList SyncRoots()
{
    EnsureLoaded();
    QReadLocker lock(&gRootsLock);
    return gRoots;
}

bool IsUnderSyncRoot(const QString &path)
{
    EnsureLoaded();
    // The slash at the end makes the prefix test match whole folder names: the root /a/cloud/
    // covers /a/cloud and /a/cloud/x, but not /a/clouds.
    const QString candidate = IncludeTrailingSlash(path);
    QReadLocker lock(&gRootsLock);
    for (const QString &root : gRoots)
        if (candidate.startsWith(root))
            return true;
    return false;
}

bool IsSyncRootFolder(const QString &folder)
{
    EnsureLoaded();
    QReadLocker lock(&gRootsLock);
    return gRoots.contains(IncludeTrailingSlash(folder));
}

TOnlineStorageStatusIcons OnlineStorageState(const QString &path)
{
    if (path.isEmpty() || !IsUnderSyncRoot(path))
        return ossiNothing;
    const auto st = ZMPosix::EntryStat(path);
    if (!st)
        return ossiNothing;
    // A placeholder has its size but none of its blocks on the device.
    if (!st->IsFolder && !st->IsSymLink && st->Size > 0 && st->AllocatedBytes == 0)
        return ossiAvailOnline;
    // Folders, symbolic links and empty files end here too. An empty file may have no blocks
    // either, hence the size test above.
    return ossiAvailOnDevice;
}

void GetOnlineStorageStatus(const QString &path, TOnlineStorageStatus &status)
{
    status.FilePath = path;
    status.NumericValue = OnlineStorageState(path);
    switch (status.NumericValue) {
    case ossiAvailOnline: status.TextValue = ZMText("ZMCloudStateOnlineOnly"); break;
    case ossiAvailOnDevice: status.TextValue = ZMText("ZMCloudStateOnDevice"); break;
    default: status.TextValue.clear(); break;
    }
}

// --- watch of the setting ---------------------------------------------------

TListOnlineStorageRoots::TListOnlineStorageRoots(const QString &settingsFile, QObject *parent)
    : QObject(parent), FSettingsFile(settingsFile), FWatcher(new QFileSystemWatcher(this))
{
    // The file is replaced by a rename when saved: watch its folder as well.
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TListOnlineStorageRoots::OnChange);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TListOnlineStorageRoots::OnChange);
    WatchAgain();
}

// Called again after each change, because QFileSystemWatcher stops following a file that was
// removed or renamed. Watching the folder as well lets a file that does not exist yet be noticed
// when it appears.
void TListOnlineStorageRoots::WatchAgain()
{
    // The sync clients' own configuration files name roots too.
    for (const QString &file : QStringList{FSettingsFile} + SyncClientConfigFiles(XdgConfigHome())) {
        const QString folder = ParentFolderOf(file);
        if (ZMPosix::IsFolder(folder) && !FWatcher->directories().contains(folder))
            FWatcher->addPath(folder);
        if (ZMPosix::Exists(file) && !FWatcher->files().contains(file))
            FWatcher->addPath(file);
    }
}

void TListOnlineStorageRoots::OnChange()
{
    // Comes before the reading, so that the early return below still leaves a replaced file
    // watched.
    WatchAgain();
    if (ZMPosix::Exists(FSettingsFile)) {
        try {
            const TZMIniFile ini(FSettingsFile);
            ZMSettings::CloudSyncRoots = ini.ReadString(QStringLiteral("Files"), QStringLiteral("CloudSyncRoots"), QString());
        } catch (const EZMIniFileError &) {
            return; // being written: the next change notice brings the new text
        }
    }
    ReloadSyncRoots();
}

void ReloadSyncRoots()
{
    // Must be read before SyncRoots(), which loads the roots when needed and sets the flag.
    const bool loaded = gRootsLoaded;
    const QStringList before = SyncRoots();
    LoadSyncRoots();
    // When nothing was loaded before, the earlier list was itself read just now and would compare
    // equal, so that case signals without regard to the comparison.
    if ((!loaded || SyncRoots() != before) && gWatch)
        emit gWatch->SyncRootsChanged();
}

namespace {
// Gives the state as a quint8 through a plain function whose address can be handed to
// SetOnlineStatusReader.
quint8 ReadOnlineStorageState(const QString &path) { return OnlineStorageState(path); }
} // namespace

void StartSyncRootsWatch(const QString &settingsFile)
{
    SetOnlineStatusReader(&ReadOnlineStorageState); // background cloud-state requests
    // The watch object has no parent to delete it, so the old one must go before gWatch is
    // overwritten below.
    StopSyncRootsWatch();
    LoadSyncRoots();
    gWatch = new TListOnlineStorageRoots(settingsFile);
}

void StopSyncRootsWatch() { delete gWatch.data(); }

TListOnlineStorageRoots *SyncRootsWatch() { return gWatch.data(); }

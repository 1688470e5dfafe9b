#include "Utils/uOnlineStorage.h"

#include "Utils/uSettings.h"
#include "Utils/uThreadRequests.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"
#include "platform/uPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QReadWriteLock>

namespace {

QReadWriteLock gRootsLock;
QStringList gRoots;
bool gRootsLoaded = false;
QPointer<TListOnlineStorageRoots> gWatch;

void EnsureLoaded()
{
    {
        QReadLocker lock(&gRootsLock);
        if (gRootsLoaded)
            return;
    }
    LoadSyncRoots();
}

} // namespace

QStringList ParseSyncRootsSetting(const QString &setting)
{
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
    const QStringList roots = ParseSyncRootsSetting(ZMSettings::CloudSyncRoots);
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

void TListOnlineStorageRoots::WatchAgain()
{
    const QString folder = QFileInfo(FSettingsFile).absolutePath();
    if (QFileInfo(folder).isDir() && !FWatcher->directories().contains(folder))
        FWatcher->addPath(folder);
    if (QFileInfo::exists(FSettingsFile) && !FWatcher->files().contains(FSettingsFile))
        FWatcher->addPath(FSettingsFile);
}

void TListOnlineStorageRoots::OnChange()
{
    WatchAgain();
    if (!QFileInfo::exists(FSettingsFile))
        return;
    QString value;
    try {
        const TZMIniFile ini(FSettingsFile);
        value = ini.ReadString(QStringLiteral("Files"), QStringLiteral("CloudSyncRoots"), QString());
    } catch (const EZMIniFileError &) {
        return; // being written: the next change notice brings the new text
    }
    if (value == ZMSettings::CloudSyncRoots && gRootsLoaded)
        return;
    ZMSettings::CloudSyncRoots = value;
    LoadSyncRoots();
    emit SyncRootsChanged();
}

namespace {
quint8 ReadOnlineStorageState(const QString &path) { return OnlineStorageState(path); }
} // namespace

void StartSyncRootsWatch(const QString &settingsFile)
{
    SetOnlineStatusReader(&ReadOnlineStorageState); // background cloud-state requests
    StopSyncRootsWatch();
    LoadSyncRoots();
    gWatch = new TListOnlineStorageRoots(settingsFile);
}

void StopSyncRootsWatch() { delete gWatch.data(); }

TListOnlineStorageRoots *SyncRootsWatch() { return gWatch.data(); }

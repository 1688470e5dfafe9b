#pragma once
// Cloud storage: the folders a sync client keeps in step with its server
// (the sync roots: the setting [Files] "CloudSyncRoots" and the folders the
// sync clients' own configuration names), and
// the storage state of a file in them. A file inside a root that has a size
// but no blocks on the device is a placeholder whose content is online only.
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

// Values of the storage-provider state, in this order.
enum TOnlineStorageStatusIcons : quint8 {
    ossiNothing,
    ossiAvailOnline, // online only
    ossiAvailOnDevice,
    ossiAvailOnDeviceAlways, // pinned
    ossiSyncPendingUpload,
    ossiSyncPeindingDownload,
    ossiSyncing,
    ossiError,
    ossiWarning,
    ossiExcluded,
    ossiSynPending
};

struct TOnlineStorageStatus
{
    QString FilePath;
    TOnlineStorageStatusIcons NumericValue = ossiNothing;
    QString TextValue; // display text of the state in the user's language
};

// Folders of the setting text, separated by "|", each with a trailing "/".
QStringList ParseSyncRootsSetting(const QString &setting);

// Rebuilds the sync-root list: the folders of the setting, then those the
// desktop's sync clients name in their own configuration (uSyncClients.h).
void LoadSyncRoots();
// The same, telling the watch's listeners when the list changed.
void ReloadSyncRoots();
QStringList SyncRoots();
// The path, given a trailing "/", begins with one of the roots.
bool IsUnderSyncRoot(const QString &path);
// The folder, given a trailing "/", is one of the roots.
bool IsSyncRootFolder(const QString &folder);
void GetOnlineStorageStatus(const QString &path, TOnlineStorageStatus &status);
TOnlineStorageStatusIcons OnlineStorageState(const QString &path);

// Reloads the sync-root list whenever the settings file changes on disk (the
// options dialog of this or another process saved it), so a root added while
// the program runs counts at once. One instance, made by StartSyncRootsWatch.
class TListOnlineStorageRoots : public QObject
{
    Q_OBJECT
public:
    explicit TListOnlineStorageRoots(const QString &settingsFile, QObject *parent = nullptr);
    QString SettingsFile() const { return FSettingsFile; }

signals:
    void SyncRootsChanged();

private:
    void OnChange();
    void WatchAgain();
    QString FSettingsFile;
    QFileSystemWatcher *FWatcher;
};

// Start-up of the module (user-interface thread): loads the list, lets the
// request engine's cloud-state requests read states, and watches the file.
void StartSyncRootsWatch(const QString &settingsFile);
void StopSyncRootsWatch();
TListOnlineStorageRoots *SyncRootsWatch();

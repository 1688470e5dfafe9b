#pragma once
// "Open with": the applications the desktop offers for a MIME type, cached
// per type for the whole process. A list is read once (the .desktop files and
// mimeapps.list of the XDG folders) and kept until one of those files or
// folders changes, or the XDG variables name other folders; then every cached
// type is dropped and ExtInvalidated says which ones, so a shown tool bar can
// ask again.
//
// Threads: HandlersFor and CachedHandlers may be called from any thread (the
// cache is guarded by one lock); the manager itself, its watch and its
// signals live on the UI thread. A list is handed out as a shared snapshot:
// an invalidation drops the cache's reference, never a list a menu shows.
// Items carry the desktop id, so a list read again never starts another
// program than the one the user saw.
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>
#include <memory>

class QFileSystemWatcher;
class QIcon;
class QTimer;

struct TAssocHandler
{
    QString DesktopId; // what runs it, looked up again at the moment it runs
    QString Name;
    QString Program; // the program it starts, as a hint
    QString Icon;    // the entry's Icon key: a theme name or a file
    bool IsDefault = false; // the type's default application (listed first)
};
using TAssocHandlerList = std::shared_ptr<const QList<TAssocHandler>>;

// The icon of a desktop entry's Icon key (a theme name or a file), the
// generic program icon when it has none. UI thread.
QIcon DesktopEntryIcon(const QString &iconKey);

class TAssocHandlerManager : public QObject
{
    Q_OBJECT
public:
    static TAssocHandlerManager &Instance();

    // The handlers of the type, read now when they are not cached (the short
    // pause of a menu opening); never null.
    TAssocHandlerList HandlersFor(const QString &mimeType);
    // The cached list, or null.
    TAssocHandlerList CachedHandlers(const QString &mimeType) const;
    // Waits at most waitMs for the type's handlers, read on a worker since
    // LoadHandlersAsync, to be cached: the list, or null when they are not in time.
    TAssocHandlerList WaitForCachedHandlers(const QString &mimeType, int waitMs) const;
    // Reads the handlers off the UI thread when they are not cached and calls
    // onReady with them on context's thread (at once when cached), unless
    // context was destroyed meanwhile.
    void LoadHandlersAsync(const QString &mimeType, QObject *context,
                           std::function<void(const QString &mimeType, const TAssocHandlerList &handlers)> onReady);

    // The MIME type whose handlers open this file.
    static QString MimeTypeOfFile(const QString &path);
    // Starts the application with the files, each one argument; seOk or the
    // failure code of libShellExecute.h (the application may have gone).
    static int InvokeHandler(const QString &desktopId, const QStringList &files);

    void InvalidateCacheFor(const QString &mimeType);
    void InvalidateAllCache();

signals:
    void BeforeCacheClear();
    void AfterCacheClear();
    void CacheClearForExt(const QString &mimeType, bool clearingDone);
    void ExtInvalidated(const QString &mimeType);
    // A list was read from the files (not answered from the cache).
    void HandlersLoaded(const QString &mimeType);

private:
    TAssocHandlerManager();
    ~TAssocHandlerManager() override;
    static QList<TAssocHandler> ReadHandlers(const QString &mimeType);
    void Store(const QString &mimeType, const TAssocHandlerList &list, quint64 generation);
    void WatchSources();
    void SourcesChanged();
    // Starts afresh when the XDG variables differ from those the watch and
    // the cache were made under.
    void FollowEnvironment();

    mutable QMutex FLock;
    QHash<QString, TAssocHandlerList> FCache; // under FLock
    mutable QWaitCondition FStored;           // woken as a list is cached
    quint64 FGeneration = 0;                  // under FLock: counts invalidations
    QString FSourcesEnvironment;              // under FLock: the XDG variables watched
    QFileSystemWatcher *FWatcher;
    QTimer *FSettle; // folds the bursts of events one saved file makes
};

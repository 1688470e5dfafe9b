/*
 * Finds the applications that can open a MIME type and keeps the lists in a cache shared by all
 * threads under FLock. HandlersFor answers from the cache or reads the list and passes it to
 * Store; LoadHandlersAsync does the same in the background and hands the result to a callback. A
 * file watcher and a check of the environment clear the cache when the sources change. FGeneration
 * counts these clearings, so that a list read before one is not stored after it.
 */
#include "Utils/uAssocHandlers.h"

#include "Utils/libShellExecute.h"
#include "Utils/uZMJob.h"
#include "platform/uThemeIcon.h"
#include "platform/uXdgApps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QVariant>

Q_DECLARE_METATYPE(TAssocHandlerList)

QIcon DesktopEntryIcon(const QString &iconKey)
{
    // An absolute path is loaded as an image file; anything else is a theme icon name, with the
    // generic executable icon when the theme lacks it.
    if (iconKey.startsWith(u'/'))
        return QIcon(iconKey);
    return ZMThemeIcon(iconKey, ZMThemeIcon(QStringLiteral("application-x-executable")));
}

TAssocHandlerManager &TAssocHandlerManager::Instance()
{
    // The initialiser runs once even when several threads ask together. The manager is never
    // deleted, so background jobs may hold a bare pointer to it.
    static TAssocHandlerManager *instance = [] {
        auto *manager = new TAssocHandlerManager;
        // Its watch must run where an event loop runs, whoever asked first.
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *instance;
}

// The watcher and the timer are children of the manager, so moveToThread in Instance takes them
// along.
TAssocHandlerManager::TAssocHandlerManager()
    : FWatcher(new QFileSystemWatcher(this)), FSettle(new QTimer(this))
{
    qRegisterMetaType<TAssocHandlerList>();
    FSettle->setSingleShot(true);
    FSettle->setInterval(100);
    // Each change restarts the timer, so a burst leads to one clearing: changes at 0, 40 and 90 ms
    // fire it at 190 ms.
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, FSettle, qOverload<>(&QTimer::start));
    connect(FWatcher, &QFileSystemWatcher::fileChanged, FSettle, qOverload<>(&QTimer::start));
    connect(FSettle, &QTimer::timeout, this, &TAssocHandlerManager::SourcesChanged);
    FSourcesEnvironment = ZMXdgApps::SourcesEnvironment();
    WatchSources();
}

TAssocHandlerManager::~TAssocHandlerManager() = default;

void TAssocHandlerManager::WatchSources()
{
    // QFileSystemWatcher stops following a file that was removed or replaced, so the whole set is
    // built anew. Empty lists are kept from it because it warns about them.
    if (!FWatcher->files().isEmpty() || !FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->files() + FWatcher->directories());
    const QStringList paths = ZMXdgApps::SourcesToWatch();
    if (!paths.isEmpty())
        FWatcher->addPaths(paths);
}

void TAssocHandlerManager::SourcesChanged()
{
    WatchSources(); // a replaced file or a new folder is followed from now on
    InvalidateAllCache();
}

void TAssocHandlerManager::FollowEnvironment()
{
    const QString environment = ZMXdgApps::SourcesEnvironment();
    {
        // Comparing and storing under one lock lets a single reader act on a change. The lock must
        // be released before SourcesChanged, which takes it again while clearing the cache.
        QMutexLocker lock(&FLock);
        if (environment == FSourcesEnvironment)
            return;
        FSourcesEnvironment = environment;
    }
    // The watch lives on the manager's thread: a reader elsewhere hands the
    // change over to it.
    if (QThread::currentThread() == thread())
        SourcesChanged();
    else
        QMetaObject::invokeMethod(this, &TAssocHandlerManager::SourcesChanged, Qt::QueuedConnection);
}

QList<TAssocHandler> TAssocHandlerManager::ReadHandlers(const QString &mimeType)
{
    QList<TAssocHandler> handlers;
    // The reader lists the type's default application first.
    for (const TZMDesktopEntry &entry : ZMXdgApps::ApplicationsFor(mimeType)) {
        TAssocHandler handler;
        handler.DesktopId = entry.Id;
        handler.Name = entry.Name.isEmpty() ? entry.Id : entry.Name;
        handler.Program = ZMXdgApps::ExecProgram(entry);
        handler.Icon = entry.Icon;
        // True for the first entry only, while the list is still empty.
        handler.IsDefault = handlers.isEmpty();
        handlers << handler;
    }
    return handlers;
}

void TAssocHandlerManager::Store(const QString &mimeType, const TAssocHandlerList &list, quint64 generation)
{
    {
        QMutexLocker lock(&FLock);
        // A list read before an invalidation may be stale: hand it out, keep it not.
        if (generation != FGeneration || FCache.contains(mimeType))
            return;
        FCache.insert(mimeType, list);
        FStored.wakeAll();
    }
    // Emitted after the lock is released, since a directly connected slot may call the manager
    // again.
    emit HandlersLoaded(mimeType);
}

TAssocHandlerList TAssocHandlerManager::WaitForCachedHandlers(const QString &mimeType, int waitMs) const
{
    // A fixed end time: a wake-up for another type after 150 of 200 ms leaves 50 ms, not a new
    // 200. This starts no load itself, and a null list comes back when time runs out.
    const QDeadlineTimer deadline(waitMs);
    QMutexLocker lock(&FLock);
    while (!FCache.contains(mimeType))
        if (!FStored.wait(&FLock, deadline))
            break;
    return FCache.value(mimeType);
}

TAssocHandlerList TAssocHandlerManager::CachedHandlers(const QString &mimeType) const
{
    QMutexLocker lock(&FLock);
    return FCache.value(mimeType);
}

TAssocHandlerList TAssocHandlerManager::HandlersFor(const QString &mimeType)
{
    FollowEnvironment();
    quint64 generation;
    {
        QMutexLocker lock(&FLock);
        // Tests the pointer, not the content: an empty list is a valid cached answer, so a type
        // without applications is not read again.
        if (const TAssocHandlerList cached = FCache.value(mimeType))
            return cached;
        // Taken under the same lock as the failed lookup, so any clearing during the read below is
        // noticed. The read itself runs unlocked and does not hold up other threads.
        generation = FGeneration;
    }
    const auto list = std::make_shared<const QList<TAssocHandler>>(ReadHandlers(mimeType));
    Store(mimeType, list, generation);
    return list;
}

void TAssocHandlerManager::LoadHandlersAsync(
    const QString &mimeType, QObject *context,
    std::function<void(const QString &mimeType, const TAssocHandlerList &handlers)> onReady)
{
    if (!context || !onReady)
        return;
    FollowEnvironment();
    // With a cached list the callback runs before this function returns; otherwise it runs later,
    // so callers must cope with both orders.
    if (const TAssocHandlerList cached = CachedHandlers(mimeType)) {
        onReady(mimeType, cached); // outside the lock: it may ask the manager again
        return;
    }
    RunInBackground(
        context, [this, mimeType] { return QVariant::fromValue(HandlersFor(mimeType)); },
        [mimeType, onReady](const QVariant &value) { onReady(mimeType, value.value<TAssocHandlerList>()); });
}

QString TAssocHandlerManager::MimeTypeOfFile(const QString &path)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(path).name();
}

int TAssocHandlerManager::InvokeHandler(const QString &desktopId, const QStringList &files)
{
    const auto entry = ZMXdgApps::FindDesktopEntry(desktopId);
    // The application may have been removed since its list was read.
    if (!entry)
        return seFileNotFound;
    return StartDesktopEntryWithFiles(*entry, files);
}

void TAssocHandlerManager::InvalidateCacheFor(const QString &mimeType)
{
    emit CacheClearForExt(mimeType, false);
    bool dropped;
    {
        QMutexLocker lock(&FLock);
        dropped = FCache.remove(mimeType) > 0;
        // Raised even when nothing was cached, because a read of this type may be running. The
        // counter is shared, so running reads of other types are not stored either and are simply
        // repeated at the next request.
        ++FGeneration;
    }
    emit CacheClearForExt(mimeType, true);
    if (dropped)
        emit ExtInvalidated(mimeType);
}

void TAssocHandlerManager::InvalidateAllCache()
{
    emit BeforeCacheClear();
    QStringList types;
    {
        QMutexLocker lock(&FLock);
        // The keys are copied because InvalidateCacheFor takes the lock itself and changes the
        // map. With three cached types the generation rises by four; with none, the step here is
        // the only one.
        types = FCache.keys();
        ++FGeneration; // also a load running now is not kept
    }
    for (const QString &type : std::as_const(types))
        InvalidateCacheFor(type);
    emit AfterCacheClear();
}

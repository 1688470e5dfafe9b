#include "frmLV/clsBaseFrmLVModel.h"
#include "Utils/uZMJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Records a pool thread reads after the UI thread has let go of them: while
// one is held, no list is freed.
struct TRecordHolds
{
    std::mutex Lock;
    std::condition_variable Released;
    int Count = 0;

    static TRecordHolds &Self()
    {
        static TRecordHolds self;
        return self;
    }
    bool Any()
    {
        const std::lock_guard lock(Lock);
        return Count > 0;
    }
    void WaitNone()
    {
        std::unique_lock lock(Lock);
        Released.wait(lock, [this] { return Count == 0; });
    }
};

// Freeing a big folder's records takes tens of milliseconds per 100,000
// items, and the allocator now and then merges all the small blocks freed so
// far in one go, just when the user waits for the next folder. Lists that big
// are freed on a pool thread instead, once the events waiting then (which may
// still name a record) have been handled; nothing refers to a record once its
// list is gone.
// Thread rules: Free on any thread (other threads than the UI thread, and
// small lists, free at once).
class TDeferredItemFree
{
public:
    static constexpr qsizetype DeferFrom = 5000;

    static void Free(QList<PFSItem> items)
    {
        QCoreApplication *app = QCoreApplication::instance();
        const bool uiThread = app && QThread::currentThread() == app->thread();
        if (!uiThread || (items.size() < DeferFrom && !TRecordHolds::Self().Any())) {
            if (!uiThread)
                TRecordHolds::Self().WaitNone();
            FreeNow(std::move(items));
            return;
        }
        Self().FPending.append(std::move(items));
        Self().Schedule();
    }

private:
    static TDeferredItemFree &Self()
    {
        static TDeferredItemFree self;
        return self;
    }
    static void FreeNow(QList<PFSItem> items)
    {
        DeleteFSItems(std::move(items)); // every record of a list is the list's own
    }
    void Schedule()
    {
        if (FScheduled)
            return;
        FScheduled = true;
        QCoreApplication *app = QCoreApplication::instance();
        if (!FFlushAtExit) {
            FFlushAtExit = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { Self().FlushAll(); });
        }
        RunAfterPendingEvents(app, [] { Self().HandOver(); });
    }
    void HandOver()
    {
        FScheduled = false;
        // The pool is waited for when the application ends.
        RunInBackground(QCoreApplication::instance(), [lists = std::exchange(FPending, {})]() mutable {
            TRecordHolds::Self().WaitNone();
            for (QList<PFSItem> &items : lists)
                FreeNow(std::exchange(items, {}));
            return QVariant();
        }, {});
    }
    void FlushAll()
    {
        TRecordHolds::Self().WaitNone();
        for (QList<PFSItem> &items : FPending)
            FreeNow(std::exchange(items, {}));
        FPending.clear();
    }

    QList<QList<PFSItem>> FPending; // not handed to the pool yet
    bool FScheduled = false;
    bool FFlushAtExit = false;
};

} // namespace

TBaseFrmLVModel::~TBaseFrmLVModel()
{
    FreeItems();
}

void TBaseFrmLVModel::FreeItems()
{
    BoldedListItem = nullptr;
    TDeferredItemFree::Free(std::exchange(FItems, {}));
}

void TBaseFrmLVModel::FreeRecords(QList<PFSItem> items)
{
    TDeferredItemFree::Free(std::move(items));
}

std::shared_ptr<void> TBaseFrmLVModel::HoldRecords()
{
    TRecordHolds &holds = TRecordHolds::Self();
    {
        const std::lock_guard lock(holds.Lock);
        ++holds.Count;
    }
    return std::shared_ptr<void>(nullptr, [](void *) {
        TRecordHolds &holds = TRecordHolds::Self();
        {
            const std::lock_guard lock(holds.Lock);
            --holds.Count;
        }
        holds.Released.notify_all();
    });
}

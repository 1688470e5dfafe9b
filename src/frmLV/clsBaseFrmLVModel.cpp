#include "frmLV/clsBaseFrmLVModel.h"
#include "Utils/uZMJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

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
        if (items.size() < DeferFrom || !app || QThread::currentThread() != app->thread()) {
            FreeNow(items);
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
    static void FreeNow(const QList<PFSItem> &items)
    {
        qDeleteAll(items); // every record of a list is the list's own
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
        RunInBackground(QCoreApplication::instance(), [lists = std::exchange(FPending, {})] {
            for (const QList<PFSItem> &items : lists)
                FreeNow(items);
            return QVariant();
        }, {});
    }
    void FlushAll()
    {
        for (const QList<PFSItem> &items : std::as_const(FPending))
            FreeNow(items);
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

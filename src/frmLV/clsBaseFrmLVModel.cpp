#include "frmLV/clsBaseFrmLVModel.h"
#include "Utils/uZMJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// Freeing a big folder's records takes the UI thread tens of milliseconds
// per 100,000 items, just when the user waits for the next folder. Lists
// that big are freed in slices from the event loop instead, a few
// milliseconds at a time; nothing refers to a record once its list is gone.
// Thread rules: UI thread only (other threads free at once).
class TDeferredItemFree
{
public:
    static constexpr qsizetype DeferFrom = 5000;
    static constexpr int SliceMs = 4;

    static void Free(QList<PFSItem> items)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (items.size() < DeferFrom || !app || QThread::currentThread() != app->thread()) {
            FreeNow(items, 0);
            return;
        }
        // A self-managed record belongs to someone else, who may free it before
        // a slice comes: only the list's own records wait.
        items.removeIf([](PFSItem item) { return !item || item->SelfManaged; });
        Self().FPending.append(std::move(items));
        Self().Schedule();
    }

private:
    static TDeferredItemFree &Self()
    {
        static TDeferredItemFree self;
        return self;
    }
    static qsizetype FreeNow(const QList<PFSItem> &items, qsizetype from, int budgetMs = -1)
    {
        QElapsedTimer spent;
        spent.start();
        qsizetype i = from;
        for (; i < items.size(); ++i) {
            if (PFSItem item = items[i]; item && !item->SelfManaged)
                delete item; // the waiting lists hold only their own records
            if (budgetMs >= 0 && (i & 1023) == 1023 && spent.elapsed() >= budgetMs)
                return i + 1;
        }
        return i;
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
        RunAfterPendingEvents(app, [] { Self().Slice(); });
    }
    void Slice()
    {
        FScheduled = false;
        while (!FPending.isEmpty()) {
            FDone = FreeNow(FPending.first(), FDone, SliceMs);
            if (FDone < FPending.first().size()) {
                Schedule();
                return;
            }
            FPending.removeFirst();
            FDone = 0;
        }
    }
    void FlushAll()
    {
        for (const QList<PFSItem> &items : std::as_const(FPending)) {
            FreeNow(items, FDone);
            FDone = 0;
        }
        FPending.clear();
    }

    QList<QList<PFSItem>> FPending;
    qsizetype FDone = 0; // records of the first pending list already freed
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

#include "Utils/uThreadManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QtDebug>

#include <algorithm>

namespace {
// A delivery batch gives the event loop back after this long, so a flood of
// results never makes the user interface stutter.
constexpr qint64 DeliverySliceMs = 8;
// Results are handed over in batches gathered for this long: waking the user
// interface once per result would cost more than the work itself.
constexpr int DeliveryBatchMs = 5;
// A request that reports "not ready" is tried again after this pause, so the
// worker never spins on it.
constexpr unsigned long NotReadyPauseMs = 10;
// How long a stop waits for the request being handled. At the end of the
// process nobody waits for an icon or a thumbnail: the window is gone, only
// the process lingers. Disabling the engine while it runs may wait longer.
constexpr int StopWaitAtDestructionMs = 2400;
constexpr int StopWaitWhenDisabledMs = 40000;

std::atomic<int> GAbandonedWorkers{0};
} // namespace

int AbandonedRequestWorkers() { return GAbandonedWorkers.load(); }

// ---------------------------------------------------------------------------
// TCommonThreadRequest

void TCommonThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    ID = Source.ID;
    Priority = Source.Priority;
    Tag = Source.Tag;
    Window = Source.Window;
    Item = Source.Item;
    Generation = Source.Generation;
    RemainingRequests = Source.RemainingRequests;
}

void TCommonThreadRequest::Prioritize(QList<TCommonThreadRequest *> &) {}

TCommonThreadRequest *TCommonThreadRequest::Clone() const
{
    TCommonThreadRequest *copy = NewInstance();
    copy->Assign(*this);
    copy->FSerial = FSerial;
    copy->FControlSerial = FControlSerial;
    return copy;
}

void TCommonThreadRequest::AddRef() { FRefCount.fetch_add(1); }

void TCommonThreadRequest::Release()
{
    if (FRefCount.fetch_sub(1) <= 1) {
        FRefCount.store(0);
        delete this;
    }
}

// ---------------------------------------------------------------------------
// TCommonEventThread

TCommonEventThread::TCommonEventThread(TCommonThreadManager *Manager) : FManager(Manager)
{
    setObjectName(QStringLiteral("ZMRequestWorker"));
}

TCommonEventThread::~TCommonEventThread()
{
    // The owner terminates and joins first (an abandoned worker deletes itself
    // once it ended); this only guards mistakes.
    if (isRunning()) {
        if (!FAbandoned)
            Terminate();
        wait();
    }
}

void TCommonEventThread::Terminate()
{
    FTerminated.store(true);
    std::unique_lock lock(FManager->FQueueLock);
    FManager->FWakeUp.notify_all();
}

void TCommonEventThread::Abandon()
{
    FTerminated.store(true);
    {
        // Waits only for a pick or a hand-over in progress, never for a request.
        std::lock_guard link(FManagerLink);
        FManager = nullptr;
        GAbandonedWorkers.fetch_add(1); // under the link: the worker's end counts it off
    }
    FAbandoned = true;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished())
        deleteLater();
}

void TCommonEventThread::run()
{
    while (!FTerminated.load()) {
        try {
            RunOneTurn();
        } catch (...) {
            // A turn never ends the worker.
        }
    }
    FFinished.store(true);
    std::lock_guard link(FManagerLink);
    if (!FManager)
        GAbandonedWorkers.fetch_sub(1);
}

void TCommonEventThread::RunOneTurn()
{
    TCommonThreadRequest *copy = nullptr;
    {
        std::lock_guard link(FManagerLink);
        if (!FManager)
            return;
        std::unique_lock lock(FManager->FQueueLock);
        auto &queue = FManager->FRequestList;
        while (queue.isEmpty() && !FTerminated.load())
            FManager->FWakeUp.wait(lock);
        if (FTerminated.load())
            return;
        // Priorities are sorted in only every tenth turn: in between the
        // direction alone decides, which keeps the newest requests first. A
        // queue that only lost requests since the last sort is still sorted.
        if (FTurn % 10 == 0 && FManager->FQueueUnsorted) {
            FManager->FQueueUnsorted = false;
            std::stable_sort(queue.begin(), queue.end(),
                             [](const TCommonThreadRequest *a, const TCommonThreadRequest *b) {
                                 return a->Priority < b->Priority;
                             });
        }
        ++FTurn;
        const TCommonThreadRequest *picked =
            Direction == TCommonThreadDirection::etdFirstInLastOut ? queue.last() : queue.first();
        copy = picked->Clone();
    }
    copy->Thread = this;

    bool ready = false;
    bool raised = false;
    try {
        ready = copy->HandleRequest();
    } catch (...) {
        raised = true;
    }
    std::unique_lock link(FManagerLink);
    if (!FManager) {
        // Given up on while the request ran: nobody is there to take the result.
        delete copy;
        return;
    }
    if (raised) {
        // A request that raises would raise again: it is dropped, not retried.
        FManager->DropQueued(copy->FSerial);
        delete copy;
        return;
    }
    if (!ready) {
        link.unlock();
        delete copy;
        msleep(NotReadyPauseMs);
        return;
    }
    FManager->PostResult(copy);
}

// ---------------------------------------------------------------------------
// TCommonThreadManager

TCommonThreadManager::TCommonThreadManager(QObject *AOwner) : QObject(AOwner)
{
    FDeliveryTimer.setSingleShot(true);
    connect(&FDeliveryTimer, &QTimer::timeout, this, &TCommonThreadManager::DeliverResults);
}

TCommonThreadManager::~TCommonThreadManager()
{
    UnRegisterAll();
    StopWorker(StopWaitAtDestructionMs);
    std::unique_lock lock(FQueueLock);
    qDeleteAll(FRequestList);
    FRequestList.clear();
    qDeleteAll(FResults);
    FResults.clear();
}

int TCommonThreadManager::FindControl(QObject *Window) const
{
    for (int i = 0; i < FControlList.size(); ++i)
        if (FControlList[i].Window == Window)
            return i;
    return -1;
}

bool TCommonThreadManager::RegisterControl(QObject *Window, TResultHandler Handler)
{
    if (!Window || !Handler)
        return false;
    std::unique_lock lock(FControlLock);
    const int index = FindControl(Window);
    if (index >= 0) {
        FControlList[index].Handler = std::make_shared<TResultHandler>(std::move(Handler));
        return true;
    }
    TControlEntry entry;
    entry.Window = Window;
    entry.Guard = Window;
    entry.Handler = std::make_shared<TResultHandler>(std::move(Handler));
    entry.Serial = ++FNextControlSerial;
    entry.DestroyedLink = connect(Window, &QObject::destroyed, this,
                                  [this, Window] { UnRegisterControl(Window); });
    FControlList.append(std::move(entry));
    return true;
}

void TCommonThreadManager::UnRegisterControl(QObject *Window)
{
    std::unique_lock lock(FControlLock);
    const int index = FindControl(Window);
    if (index < 0)
        return;
    FlushAllMessageCache(Window, nullptr);
    disconnect(FControlList[index].DestroyedLink);
    FControlList.removeAt(index);
}

void TCommonThreadManager::UnRegisterAll()
{
    std::unique_lock lock(FControlLock);
    while (!FControlList.isEmpty())
        UnRegisterControl(FControlList.last().Window);
}

bool TCommonThreadManager::IsRegistered(QObject *Window) const
{
    std::unique_lock lock(FControlLock);
    return FindControl(Window) >= 0;
}

bool TCommonThreadManager::AddRequest(TCommonThreadRequest *Request, bool DoSetEvent)
{
    if (!Request)
        return false;
    quint64 controlSerial = 0;
    {
        std::unique_lock lock(FControlLock);
        const int index = FindControl(Request->Window);
        if (index < 0) {
            qWarning("Request engine: a request for a control that is not registered was refused");
            return false;
        }
        controlSerial = FControlList[index].Serial;
    }
    if (!FEnabled) {
        delete Request;
        return true;
    }
    Thread(); // the worker starts with the first request
    std::unique_lock lock(FQueueLock);
    Request->FControlSerial = controlSerial;
    Request->FSerial = ++FNextSerial;
    Request->FRefCount.store(0);
    FRequestList.append(Request);
    FQueueUnsorted = true;
    if (DoSetEvent)
        FWakeUp.notify_all();
    return true;
}

bool TCommonThreadManager::Matches(const TCommonThreadRequest *R, QObject *AWindow, quint32 AID,
                                   const void *AItem)
{
    return (!AWindow || R->Window == AWindow) && (AID == 0 || R->ID == AID)
           && (!AItem || R->Item == AItem);
}

void TCommonThreadManager::FlushMessageCache(QObject *AWindow, quint32 ARequestID, const void *AItem)
{
    std::unique_lock lock(FQueueLock);
    for (int i = FResults.size() - 1; i >= 0; --i)
        if (Matches(FResults[i], AWindow, ARequestID, AItem))
            delete FResults.takeAt(i);
    for (int i = FRequestList.size() - 1; i >= 0; --i)
        if (Matches(FRequestList[i], AWindow, ARequestID, AItem))
            delete FRequestList.takeAt(i);
}

void TCommonThreadManager::FlushAllMessageCache(QObject *AWindow, const void *AItem)
{
    FlushMessageCache(AWindow, 0, AItem);
}

int TCommonThreadManager::RequestCount() const
{
    if (!FEnabled)
        return 0;
    std::unique_lock lock(FQueueLock);
    return FRequestList.size();
}

int TCommonThreadManager::PendingResultCount() const
{
    std::unique_lock lock(FQueueLock);
    return FResults.size();
}

TCommonEventThread *TCommonThreadManager::Thread()
{
    if (!FThread) {
        FThread = CreateWorkerThread();
        FThread->start();
    }
    return FThread;
}

TCommonEventThread *TCommonThreadManager::CreateWorkerThread()
{
    return new TCommonEventThread(this);
}

void TCommonThreadManager::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    if (!Value) {
        StopWorker(StopWaitWhenDisabledMs);
        std::unique_lock lock(FQueueLock);
        qDeleteAll(FRequestList);
        FRequestList.clear();
    }
}

bool TCommonThreadManager::StopWorker(int maxWaitMs)
{
    if (!FThread)
        return true;
    FThread->Terminate();
    // Cooperative: the current request finishes, then the loop ends.
    const bool ended = FThread->wait(QDeadlineTimer(maxWaitMs));
    if (ended)
        delete FThread;
    else
        FThread->Abandon(); // a thread cannot be killed safely: it is left to end by itself
    FThread = nullptr;
    return ended;
}

void TCommonThreadManager::DropQueued(quint64 Serial)
{
    std::unique_lock lock(FQueueLock);
    for (int i = 0; i < FRequestList.size(); ++i)
        if (FRequestList[i]->FSerial == Serial) {
            delete FRequestList.takeAt(i);
            return;
        }
}

void TCommonThreadManager::PostResult(TCommonThreadRequest *Copy)
{
    std::unique_lock lock(FQueueLock);
    int index = -1;
    for (int i = 0; i < FRequestList.size(); ++i)
        if (FRequestList[i]->FSerial == Copy->FSerial) {
            index = i;
            break;
        }
    if (index < 0) {
        // Flushed (or unregistered) while it was being handled.
        delete Copy;
        return;
    }
    delete FRequestList.takeAt(index);
    Copy->RemainingRequests = FRequestList.size();
    FResults.append(Copy);
    if (!FDeliveryPosted) {
        FDeliveryPosted = true;
        QElapsedTimer gathering;
        gathering.start();
        QMetaObject::invokeMethod(this, [this, gathering] { DeliverWhenGathered(gathering.elapsed()); },
                                  Qt::QueuedConnection);
    }
}

// A batch is gathered from its first result on: results that waited for a
// user interface busy meanwhile (drawing the window's first picture) are
// handed over at once, not a whole batch time later.
void TCommonThreadManager::DeliverWhenGathered(qint64 gatheredMs)
{
    if (gatheredMs >= DeliveryBatchMs)
        DeliverResults();
    else
        FDeliveryTimer.start(int(DeliveryBatchMs - gatheredMs));
}

void TCommonThreadManager::DeliverResults()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        TCommonThreadRequest *request = nullptr;
        {
            std::unique_lock lock(FQueueLock);
            if (FResults.isEmpty()) {
                FDeliveryPosted = false;
                return;
            }
            if (slice.elapsed() >= DeliverySliceMs) {
                // Let the event loop breathe; the rest follows in the next call.
                QMetaObject::invokeMethod(this, [this] { DeliverResults(); }, Qt::QueuedConnection);
                return;
            }
            request = FResults.takeFirst();
            request->Prioritize(FRequestList);
        }
        DispatchRequest(request);
    }
}

void TCommonThreadManager::DispatchRequest(TCommonThreadRequest *Request)
{
    Request->FRefCount.store(1);
    std::shared_ptr<TResultHandler> handler;
    {
        std::unique_lock lock(FControlLock);
        const int index = FindControl(Request->Window);
        if (index >= 0 && FControlList[index].Serial == Request->FControlSerial
            && FControlList[index].Guard)
            handler = FControlList[index].Handler;
    }
    if (handler) {
        try {
            (*handler)(Request);
        } catch (const std::exception &e) {
            qWarning("Request engine: a result handler raised: %s", e.what());
        } catch (...) {
            qWarning("Request engine: a result handler raised");
        }
    }
    Request->Release();
}

// ---------------------------------------------------------------------------

namespace {
TCommonThreadManager *GSharedThreadManager = nullptr;

void FreeSharedThreadManager()
{
    delete GSharedThreadManager;
    GSharedThreadManager = nullptr;
}
} // namespace

TCommonThreadManager *SharedThreadManager()
{
    if (!GSharedThreadManager) {
        GSharedThreadManager = new TCommonThreadManager();
        GSharedThreadManager->SetEnabled(true);
        qAddPostRoutine(FreeSharedThreadManager);
    }
    return GSharedThreadManager;
}

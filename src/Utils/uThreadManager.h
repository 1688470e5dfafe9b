#pragma once
// The background request engine: one worker thread runs slow look-ups (icon
// indexes, thumbnails, cloud states) and hands every result back to the
// control that asked, on the user-interface thread, through a queued call.
//
// Ownership and safety rules:
// - A request is queued by the UI thread; the manager owns it from then on.
// - The worker runs HandleRequest on a private copy and never touches a
//   control or a pane's item record: results travel inside the request.
// - A control registers first; it is held through a QPointer and a
//   registration serial, so a destroyed or re-registered control is never
//   called with results meant for its predecessor.
// - The worker is stopped cooperatively. A request that does not end within
//   the stop's wait (a hung thumbnail reader, a stalled network mount) cannot
//   be killed safely: the worker is then cut off from its manager and left to
//   end on its own (or with the process), and the process ends without
//   waiting for it (AbandonedRequestWorkers).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>

class TCommonThreadManager;
class TCommonEventThread;

using TCommonThreadPriority = quint8; // 0..100, larger is served first

// One background job and, once handled, its result.
class TCommonThreadRequest
{
public:
    TCommonThreadRequest() = default;
    virtual ~TCommonThreadRequest() = default;
    TCommonThreadRequest(const TCommonThreadRequest &) = delete;
    TCommonThreadRequest &operator=(const TCommonThreadRequest &) = delete;

    // A new object of the same class (the worker's private copy).
    virtual TCommonThreadRequest *NewInstance() const = 0;
    // Copies the client fields; never the reference count or the worker.
    virtual void Assign(const TCommonThreadRequest &Source);
    // Does the work on the worker thread; true = the result is ready.
    virtual bool HandleRequest() = 0;
    // Called on the UI thread just before delivery, with the queue locked, so a
    // request class may reorder what is still waiting. Nothing by default.
    virtual void Prioritize(QList<TCommonThreadRequest *> &RequestList);

    // A clone made through NewInstance + Assign.
    TCommonThreadRequest *Clone() const;

    // Reference counting of a delivered result: the engine holds one reference
    // while the receiver runs; a receiver that keeps the result calls AddRef
    // and later Release. Release frees the object at zero.
    void AddRef();
    void Release();
    int RefCount() const { return FRefCount.load(); }

    quint32 ID = 0;                // the client's request kind (9990 icon, ...)
    TCommonThreadPriority Priority = 50;
    qint64 Tag = 0;                // client value, not used by the engine
    QObject *Window = nullptr;     // the registered control to notify; never
                                   // dereferenced by the worker
    const void *Item = nullptr;    // identity of what the result is for; never
                                   // dereferenced by the engine
    quint64 Generation = 0;        // the client's listing generation for Item
    qint32 RemainingRequests = 0;  // requests still queued when handled
    TCommonEventThread *Thread = nullptr; // the worker that handled this copy

private:
    friend class TCommonThreadManager;
    friend class TCommonEventThread;
    std::atomic<int> FRefCount{0};
    quint64 FSerial = 0;           // unique per queued request (set by the engine)
    quint64 FControlSerial = 0;    // registration the request was queued for
};

enum class TCommonThreadDirection { etdFirstInFirstOut, etdFirstInLastOut };

// The single worker thread of a manager.
class TCommonEventThread : public QThread
{
    Q_OBJECT
public:
    explicit TCommonEventThread(TCommonThreadManager *Manager);
    ~TCommonEventThread() override;

    // Asks the loop to end and wakes it; the owner then joins with wait().
    void Terminate();
    // After Terminate, when the owner gives up waiting: the worker touches its
    // manager no more, ends once its request returns, and deletes itself then
    // (when an event loop still runs). UI thread only.
    void Abandon();
    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const { return FFinished.load(); }
    // The request being handled may poll this to give up early.
    bool StopRequested() const { return FTerminated.load(); }

    // Which end of the queue is served (between sorts); may be set any time.
    std::atomic<TCommonThreadDirection> Direction{TCommonThreadDirection::etdFirstInLastOut};

protected:
    void run() override;

private:
    void RunOneTurn();
    // Held by the worker whenever it uses its manager, so the manager can cut
    // it off (Abandon) without pulling the manager away under it. Never held
    // while a request is handled.
    std::mutex FManagerLink;
    TCommonThreadManager *FManager;
    bool FAbandoned = false; // UI thread only
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    quint64 FTurn = 0;
};

// The engine. SharedThreadManager() is the one of the process.
class TCommonThreadManager : public QObject
{
    Q_OBJECT
public:
    // Called on the UI thread with each result of a registered control. The
    // request stays owned by the engine (AddRef to keep it).
    using TResultHandler = std::function<void(TCommonThreadRequest *Request)>;

    explicit TCommonThreadManager(QObject *AOwner = nullptr);
    ~TCommonThreadManager() override;

    // Registers a control with the handler that receives its results; a control
    // registered again only gets the new handler. A control that is destroyed
    // unregisters itself (its queued requests and results are dropped).
    bool RegisterControl(QObject *Window, TResultHandler Handler);
    void UnRegisterControl(QObject *Window);
    void UnRegisterAll();
    bool IsRegistered(QObject *Window) const;

    // Queues a request (the manager owns it from then on) and wakes the worker
    // when DoSetEvent. Returns false without taking ownership when the request
    // is null or its Window is not registered. While disabled the request is
    // freed at once (and true is returned: it was taken).
    bool AddRequest(TCommonThreadRequest *Request, bool DoSetEvent = true);

    // Drops queued requests and undelivered results: null AWindow, ID 0 and a
    // null AItem each mean "any".
    void FlushMessageCache(QObject *AWindow, quint32 ARequestID, const void *AItem);
    void FlushAllMessageCache(QObject *AWindow, const void *AItem);

    int RequestCount() const;
    int PendingResultCount() const;
    // The worker, created and started on first access.
    TCommonEventThread *Thread();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

protected:
    virtual TCommonEventThread *CreateWorkerThread();
    // Hands one result to its control (UI thread).
    virtual void DispatchRequest(TCommonThreadRequest *Request);

private:
    friend class TCommonEventThread;
    struct TControlEntry
    {
        QObject *Window = nullptr;
        QPointer<QObject> Guard;
        std::shared_ptr<TResultHandler> Handler; // shared: delivery copies no closure
        quint64 Serial = 0;
        QMetaObject::Connection DestroyedLink;
    };

    static bool Matches(const TCommonThreadRequest *R, QObject *AWindow, quint32 AID,
                        const void *AItem);
    int FindControl(QObject *Window) const;
    // Terminates the worker and waits for it at most maxWaitMs; a worker still
    // busy then is abandoned. True when it ended in time.
    bool StopWorker(int maxWaitMs);
    void DeliverResults();
    void DeliverWhenGathered(qint64 gatheredMs);
    // Worker side: a finished copy is stored for delivery; a request that
    // raised is dropped from the queue.
    void PostResult(TCommonThreadRequest *Copy);
    void DropQueued(quint64 Serial);

    mutable std::recursive_mutex FControlLock;
    QList<TControlEntry> FControlList;
    quint64 FNextControlSerial = 0;

    // The queue lock guards FRequestList, FResults and the worker's wake-up.
    mutable std::mutex FQueueLock;
    std::condition_variable FWakeUp;
    QList<TCommonThreadRequest *> FRequestList;
    QList<TCommonThreadRequest *> FResults;
    bool FDeliveryPosted = false;  // a delivery is scheduled or running
    QTimer FDeliveryTimer;         // gathers results into batches
    bool FQueueUnsorted = false; // requests were added since the last sort
    quint64 FNextSerial = 0;

    TCommonEventThread *FThread = nullptr;
    bool FEnabled = false;
};

// The process-wide manager: created on first use (on the UI thread), enabled,
// and destroyed with the application object.
TCommonThreadManager *SharedThreadManager();

// Workers that were abandoned while a request of theirs still ran and have
// not ended since. The process ends without running its static destructors
// while one runs (they would unload the code or free the data it uses).
int AbandonedRequestWorkers();

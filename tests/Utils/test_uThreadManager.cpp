// The background request engine: delivery on the UI thread, order of service,
// flushing, unregistering and requesters destroyed while work is in flight.
#include "Utils/uThreadManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Shared state of the test requests, reset by each test.
struct TTestLog
{
    QMutex Lock;
    QList<int> Handled;        // Value of each request, in the order handled
    QSemaphore Gate;           // a request with Blocking waits here
    QSemaphore Entered;        // released when a blocking request starts
    QAtomicInt Left;           // blocking requests that went on past the gate
    void Reset()
    {
        QMutexLocker l(&Lock);
        Handled.clear();
        Left = 0;
        Gate.acquire(Gate.available());
        Entered.acquire(Entered.available());
    }
    QList<int> HandledCopy()
    {
        QMutexLocker l(&Lock);
        return Handled;
    }
};
TTestLog GLog;

class TTestRequest : public TCommonThreadRequest
{
public:
    TCommonThreadRequest *NewInstance() const override { return new TTestRequest; }
    void Assign(const TCommonThreadRequest &Source) override
    {
        TCommonThreadRequest::Assign(Source);
        const auto &src = static_cast<const TTestRequest &>(Source);
        Value = src.Value;
        Blocking = src.Blocking;
        BlockAtMostMs = src.BlockAtMostMs;
        Raise = src.Raise;
        WaitForStop = src.WaitForStop;
    }
    bool HandleRequest() override
    {
        WorkerThread = QThread::currentThread();
        if (Blocking) {
            GLog.Entered.release();
            GLog.Gate.tryAcquire(1, BlockAtMostMs);
            GLog.Left.fetchAndAddOrdered(1);
        }
        if (WaitForStop)
            while (!Thread->StopRequested())
                QThread::msleep(5);
        if (Raise)
            throw std::runtime_error("decoder failure");
        {
            QMutexLocker l(&GLog.Lock);
            GLog.Handled.append(Value);
        }
        Result = Value * 2;
        return true;
    }

    int Value = 0;
    bool Blocking = false;
    int BlockAtMostMs = -1; // -1: until the gate opens
    bool Raise = false;
    bool WaitForStop = false;
    int Result = -1;
    QThread *WorkerThread = nullptr;
};

struct TDelivered
{
    QObject *Window;
    quint32 ID;
    const void *Item;
    int Value;
    int Result;
    bool OnUiThread;
    bool OnWorker;
};

class RequestEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLog.Reset();
        FManager = std::make_unique<TCommonThreadManager>();
        FManager->SetEnabled(true);
    }
    void TearDown() override
    {
        GLog.Gate.release(100); // never leave the worker waiting
        FManager.reset();
    }

    void Register(QObject *Window)
    {
        ASSERT_TRUE(FManager->RegisterControl(Window, [this, Window](TCommonThreadRequest *r) {
            auto *t = static_cast<TTestRequest *>(r);
            FDelivered.append({Window, r->ID, r->Item, t->Value, t->Result,
                               QThread::currentThread() == qApp->thread(),
                               t->WorkerThread && t->WorkerThread != qApp->thread()});
        }));
    }

    TTestRequest *Queue(QObject *Window, int Value, quint32 ID = 9990, const void *Item = nullptr,
                        TCommonThreadPriority Priority = 50)
    {
        auto *r = new TTestRequest;
        r->Window = Window;
        r->Value = Value;
        r->ID = ID;
        r->Item = Item;
        r->Priority = Priority;
        EXPECT_TRUE(FManager->AddRequest(r));
        return r;
    }

    // Queues a blocking request and waits until the worker sits in it.
    void BlockWorker(QObject *Window, int Value = -1, int BlockAtMostMs = -1)
    {
        auto *r = new TTestRequest;
        r->Window = Window;
        r->Value = Value;
        r->Blocking = true;
        r->BlockAtMostMs = BlockAtMostMs;
        ASSERT_TRUE(FManager->AddRequest(r));
        ASSERT_TRUE(GLog.Entered.tryAcquire(1, 5000));
    }

    bool WaitDelivered(int Count)
    {
        return QTest::qWaitFor([&] { return FDelivered.size() >= Count; }, 5000);
    }

    // Waits for results made by the worker without running the event loop, so
    // none of them is delivered meanwhile.
    bool WaitResultsMade(int Count)
    {
        for (int i = 0; i < 500 && FManager->PendingResultCount() < Count; ++i)
            QThread::msleep(10);
        return FManager->PendingResultCount() == Count;
    }

    QList<int> DeliveredValues() const
    {
        QList<int> v;
        for (const auto &d : FDelivered)
            v.append(d.Value);
        return v;
    }

    std::unique_ptr<TCommonThreadManager> FManager;
    QList<TDelivered> FDelivered;
};

TEST_F(RequestEngineTest, ResultsArriveOnTheUiThreadFromTheWorker)
{
    QObject pane;
    Register(&pane);
    for (int i = 1; i <= 20; ++i)
        Queue(&pane, i);
    ASSERT_TRUE(WaitDelivered(20));
    QTest::qWait(20);
    ASSERT_EQ(FDelivered.size(), 20); // each exactly once
    QSet<int> values;
    for (const auto &d : FDelivered) {
        EXPECT_TRUE(d.OnUiThread);
        EXPECT_TRUE(d.OnWorker);
        EXPECT_EQ(d.Result, d.Value * 2);
        values.insert(d.Value);
    }
    EXPECT_EQ(values.size(), 20);
    EXPECT_EQ(FManager->RequestCount(), 0);
}

// Results made while the user interface is busy (drawing a window's first
// picture) have gathered long enough once it is free: its next pass through
// the posted events hands them over, without waiting out a batch time then.
TEST_F(RequestEngineTest, ResultsThatWaitedForABusyInterfaceAreHandedOverAtOnce)
{
    QObject pane;
    Register(&pane);
    Queue(&pane, 7);
    ASSERT_TRUE(WaitResultsMade(1));
    QElapsedTimer busy; // the interface stays busy well past a batch time
    busy.start();
    while (busy.elapsed() <= 20)
        QThread::msleep(1);
    QCoreApplication::sendPostedEvents(FManager.get());
    EXPECT_EQ(DeliveredValues(), (QList<int>{7}));
}

TEST_F(RequestEngineTest, NewestFirstBetweenSortsThenHighestPriority)
{
    QObject pane;
    Register(&pane);
    BlockWorker(&pane, 100); // turn 0
    // Value 0 has priority 50, the rest priority 1, queued oldest first.
    Queue(&pane, 0, 9990, nullptr, 50);
    for (int i = 1; i <= 10; ++i)
        Queue(&pane, i, 9990, nullptr, 1);
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(12));
    // Turns 1..9 take the newest whatever the priority; turn 10 sorts the
    // two left, so the priority-50 request comes before the older priority-1.
    EXPECT_EQ(GLog.HandledCopy(), (QList<int>{100, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0, 1}));
}

TEST_F(RequestEngineTest, FirstInFirstOutDirection)
{
    QObject pane;
    Register(&pane);
    FManager->Thread()->Direction = TCommonThreadDirection::etdFirstInFirstOut;
    BlockWorker(&pane, 100);
    for (int i = 1; i <= 4; ++i)
        Queue(&pane, i);
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(5));
    EXPECT_EQ(GLog.HandledCopy(), (QList<int>{100, 1, 2, 3, 4}));
}

TEST_F(RequestEngineTest, FlushDropsExactlyTheMatchingQueuedRequestsAndResults)
{
    QObject left, right;
    Register(&left);
    Register(&right);
    int itemA = 0, itemB = 0;

    // Results already made but not yet delivered (the event loop has not run).
    Queue(&left, 1, 9990, &itemA);
    Queue(&left, 2, 9990, &itemB);
    Queue(&left, 3, 9991, &itemA);
    Queue(&right, 4, 9990, &itemA);
    ASSERT_TRUE(WaitResultsMade(4));

    // And requests still queued behind a busy worker.
    BlockWorker(&right, 100);
    Queue(&left, 11, 9990, &itemA);
    Queue(&left, 12, 9990, &itemB);
    Queue(&left, 13, 9991, &itemA);
    Queue(&right, 14, 9990, &itemA);

    FManager->FlushMessageCache(&left, 9990, &itemA);
    EXPECT_EQ(FManager->RequestCount(), 3 + 1); // the blocker is still queued
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(7));
    QTest::qWait(50);
    QList<int> got = DeliveredValues();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<int>{2, 3, 4, 12, 13, 14, 100}));
}

TEST_F(RequestEngineTest, FlushWithWildcardsAndUnregister)
{
    QObject left, right;
    Register(&left);
    Register(&right);
    int itemA = 0;
    BlockWorker(&right, 100);
    Queue(&left, 1, 9990, &itemA);
    Queue(&left, 2, 9991);
    Queue(&right, 3, 9991);
    Queue(&right, 4, 9992);

    FManager->FlushMessageCache(nullptr, 9991, nullptr); // any window, one kind
    EXPECT_EQ(FManager->RequestCount(), 3);
    FManager->UnRegisterControl(&left);
    EXPECT_FALSE(FManager->IsRegistered(&left));
    EXPECT_EQ(FManager->RequestCount(), 2);
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(2));
    QTest::qWait(50);
    QList<int> got = DeliveredValues();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<int>{4, 100}));
}

TEST_F(RequestEngineTest, DestroyingARequesterMidFlightIsSafe)
{
    auto *pane = new QObject;
    bool called = false;
    ASSERT_TRUE(FManager->RegisterControl(pane, [&](TCommonThreadRequest *) { called = true; }));
    QObject other;
    Register(&other);

    // One result waiting for delivery, one request in the worker's hands and
    // more in the queue.
    Queue(pane, 1);
    ASSERT_TRUE(WaitResultsMade(1));
    BlockWorker(pane, 2);
    Queue(pane, 3);
    Queue(&other, 4);

    delete pane;
    EXPECT_EQ(FManager->RequestCount(), 1); // only other's: the pane's are gone
    EXPECT_EQ(FManager->PendingResultCount(), 0);
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(1));
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_EQ(DeliveredValues(), (QList<int>{4}));
    EXPECT_EQ(FManager->RequestCount(), 0);
    EXPECT_EQ(FManager->PendingResultCount(), 0);
}

TEST_F(RequestEngineTest, ARaisingRequestIsDroppedAndTheWorkerGoesOn)
{
    QObject pane;
    Register(&pane);
    BlockWorker(&pane, 100);
    auto *bad = Queue(&pane, 1);
    bad->Raise = true;
    Queue(&pane, 2);
    GLog.Gate.release();
    ASSERT_TRUE(WaitDelivered(2));
    QTest::qWait(50);
    QList<int> got = DeliveredValues();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<int>{2, 100}));
    EXPECT_EQ(FManager->RequestCount(), 0);
}

TEST_F(RequestEngineTest, RequestsForUnknownControlsOrWhileDisabled)
{
    QObject stranger;
    auto refused = std::make_unique<TTestRequest>();
    refused->Window = &stranger;
    EXPECT_FALSE(FManager->AddRequest(refused.get())); // stays ours
    EXPECT_FALSE(FManager->AddRequest(nullptr));

    QObject pane;
    Register(&pane);
    FManager->SetEnabled(false);
    Queue(&pane, 1); // taken and dropped
    EXPECT_EQ(FManager->RequestCount(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(FDelivered.isEmpty());
    FManager->SetEnabled(true);
    Queue(&pane, 2);
    ASSERT_TRUE(WaitDelivered(1));
    EXPECT_EQ(FDelivered[0].Value, 2);
}

TEST_F(RequestEngineTest, DisablingStopsTheWorkerCooperatively)
{
    QObject pane;
    Register(&pane);
    auto *r = new TTestRequest;
    r->Window = &pane;
    r->WaitForStop = true; // runs until the worker is asked to stop
    ASSERT_TRUE(FManager->AddRequest(r));
    Queue(&pane, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FManager->Thread() && FManager->Thread()->isRunning(); }, 5000));
    FManager->SetEnabled(false); // joins; returns once the request gave up
    EXPECT_EQ(FManager->RequestCount(), 0);
    FManager->SetEnabled(true);
    EXPECT_TRUE(FManager->Thread()->isRunning());
}

// A request that hangs (a thumbnail reader that never answers) does not hold
// the engine's end up: the worker is cut off and left to end by itself, and
// once its request returns it ends and deletes itself, touching nothing of the
// engine that is gone.
TEST_F(RequestEngineTest, AHungRequestDoesNotHoldTheEnginesEndUp)
{
    QObject pane;
    Register(&pane);
    // Ends by itself after 30 s at most: an end that waited for it would then
    // find it gone past its gate.
    BlockWorker(&pane, 1, 30000);
    QPointer<TCommonEventThread> worker = FManager->Thread();
    FManager.reset();
    EXPECT_EQ(GLog.Left.loadAcquire(), 0) << "the end waited for the hung request";
    EXPECT_EQ(AbandonedRequestWorkers(), 1);
    EXPECT_FALSE(worker.isNull());

    GLog.Gate.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000)) << "the abandoned worker never went";
    EXPECT_EQ(GLog.Left.loadAcquire(), 1);
    EXPECT_EQ(AbandonedRequestWorkers(), 0);
    EXPECT_TRUE(FDelivered.isEmpty());
}

TEST_F(RequestEngineTest, AReceiverMayKeepAResult)
{
    QObject pane;
    TCommonThreadRequest *kept = nullptr;
    ASSERT_TRUE(FManager->RegisterControl(&pane, [&](TCommonThreadRequest *r) {
        if (kept)
            kept->Release();
        r->AddRef();
        kept = r;
        // Queuing from inside a handler is allowed.
        if (static_cast<TTestRequest *>(r)->Value == 1)
            Queue(&pane, 2);
    }));
    Queue(&pane, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept && static_cast<TTestRequest *>(kept)->Value == 2; }, 5000));
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(static_cast<TTestRequest *>(kept)->Result, 4);
    EXPECT_EQ(kept->RemainingRequests, 0);
    kept->Release();
}

} // namespace

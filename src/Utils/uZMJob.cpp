/*
 * Runs one piece of work on a thread of its own and lets other threads watch, pause, cancel and
 * answer it. The worker reports through counters and the progress record, and stops at CheckPoint
 * or Ask, where it sleeps on FWake until the other side changes the state under FLock. Its result
 * is stored once by Finish, and Finished is emitted once, either from the event loop or earlier by
 * DeliverFinishedNow. Two free functions run smaller tasks without a job object.
 */
#include "Utils/uZMJob.h"

#include <QFutureWatcher>
#include <QMetaType>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {
// Runs during static initialization, so that both types are registered before a signal carries one
// to another thread.
const int RegisteredTypes = [] {
    qRegisterMetaType<TZMJobResult>();
    qRegisterMetaType<TZMQuestion>();
    return 0;
}();
} // namespace

TZMJob::TZMJob(QObject *parent) : QObject(parent)
{
    (void)RegisteredTypes;
    // Progress() may be called before Start, and it needs a running clock.
    FClock.start();
}

TZMJob::~TZMJob()
{
    // The owner must not drop a running job; if it does, stop the worker
    // cooperatively and join it rather than leave it touching freed memory.
    if (FThread) {
        // Cancel also wakes a worker sleeping in a pause or a question; without it the wait below
        // might not end.
        Cancel();
        FThread->wait();
        delete FThread;
    }
}

void TZMJob::Cancel()
{
    {
        // The flag is atomic, yet it is set under the lock: otherwise the worker could test it,
        // miss the wake-up and then go to sleep.
        std::lock_guard lock(FLock);
        FCancelled = true;
    }
    FWake.notify_all();
}

void TZMJob::SetPaused(bool paused)
{
    {
        std::lock_guard lock(FLock);
        if (FPaused.load() == paused)
            return;
        FPaused = paused;
        const qint64 now = FClock.elapsed();
        if (paused) {
            FPauseStartMs = now;
        } else if (FPauseStartMs >= 0) {
            // Paused at 10000 ms and resumed at 14000, the job adds 4000 here; at 20000 Progress()
            // then reports 16000 ms elapsed.
            FPausedMs += now - FPauseStartMs;
            FPauseStartMs = -1;
        }
    }
    FWake.notify_all();
    // Emitted after the lock is released, because a directly connected slot may call Progress(),
    // which takes it.
    emit PausedChanged(paused);
}

TZMJobProgress TZMJob::Progress() const
{
    std::lock_guard lock(FLock);
    TZMJobProgress copy = FProgress;
    // These counters live outside FProgress so that workers can raise them without the lock; the
    // copy is completed here.
    copy.DoneBytes = FDoneBytes.load(std::memory_order_relaxed);
    copy.DoneItems = FDoneItems.load(std::memory_order_relaxed);
    copy.CurrentSize = FCurrentSize.load(std::memory_order_relaxed);
    const qint64 now = FClock.elapsed();
    // A pause still going on is not yet in FPausedMs, so its length so far is taken off too and
    // the elapsed time stands still.
    const qint64 pausedNow = FPauseStartMs >= 0 ? now - FPauseStartMs : 0;
    copy.ElapsedMs = now - FPausedMs - pausedNow;
    copy.Paused = FPaused.load();
    return copy;
}

TZMJobResult TZMJob::Result() const
{
    std::lock_guard lock(FLock);
    return FResult;
}

bool TZMJob::Start(TWork work)
{
    // A job runs once: FThread stays set after the work ends, so a second call is refused.
    if (FThread || FFinished)
        return false;
    FClock.restart();
    FThread = QThread::create([this, work = std::move(work)] {
        TZMJobResult result;
        try {
            result = work(*this);
        } catch (const std::exception &e) {
            result = TZMJobResult::Error(QString::fromUtf8(e.what()));
        }
        // Work that returns with Running leaves the verdict to this line; any other code is kept,
        // even after a cancel.
        if (result.Code == TZMJobCode::Running)
            result.Code = IsCancelled() ? TZMJobCode::Cancelled : TZMJobCode::Done;
        Finish(result);
    });
    FThread->setObjectName(QStringLiteral("ZMJob"));
    FThread->start();
    return true;
}

void TZMJob::Answer(const TZMAnswer &answer)
{
    {
        std::lock_guard lock(FLock);
        // An answer that comes after the question was closed, for instance by a cancel, is dropped
        // and cannot serve the next question.
        if (!FQuestionOpen)
            return;
        FAnswer = answer;
        FAnswerReady = true;
    }
    FWake.notify_all();
}

bool TZMJob::Wait(int timeoutMs)
{
    // True means that the work has ended, not that Finished was emitted: that still needs the
    // event loop or DeliverFinishedNow.
    if (!FThread)
        return FFinished.load();
    return timeoutMs < 0 ? FThread->wait() : FThread->wait(QDeadlineTimer(timeoutMs));
}

void TZMJob::SetTotals(qint64 bytes, qint64 items)
{
    {
        std::lock_guard lock(FLock);
        FProgress.TotalBytes = bytes;
        FProgress.TotalItems = items;
    }
    MaybeEmitProgress();
}

void TZMJob::AddTotals(qint64 bytes, qint64 items)
{
    {
        std::lock_guard lock(FLock);
        FProgress.TotalBytes += bytes;
        FProgress.TotalItems += items;
    }
    MaybeEmitProgress();
}

void TZMJob::AddProcessed(qint64 bytes, qint64 items)
{
    // Counted for every file and every step of a large one: no lock.
    FDoneBytes.fetch_add(bytes, std::memory_order_relaxed);
    FDoneItems.fetch_add(items, std::memory_order_relaxed);
    MaybeEmitProgress();
}

void TZMJob::SetCurrent(const QString &item, const QString &target)
{
    {
        std::lock_guard lock(FLock);
        FProgress.CurrentItem = item;
        FProgress.CurrentTarget = target;
        // The count at the moment the item is named: with 700 here and DoneBytes at 950 later, 250
        // bytes have been processed since.
        FProgress.CurrentStartBytes = FDoneBytes.load(std::memory_order_relaxed);
    }
    MaybeEmitProgress();
}

void TZMJob::SetCurrentSize(qint64 bytes) { FCurrentSize.store(bytes, std::memory_order_relaxed); }

void TZMJob::NameCurrent(const QString &item, const QString &target, qint64 bytes)
{
    {
        std::lock_guard lock(FLock);
        FProgress.CurrentItem = item;
        FProgress.CurrentTarget = target;
        FProgress.CurrentStartBytes = FDoneBytes.load(std::memory_order_relaxed);
        // Stored under the lock together with the names, so Progress() cannot pair a new name with
        // the old size.
        FCurrentSize.store(bytes, std::memory_order_relaxed);
    }
    // With a positive interval no signal is sent; the new name shows with the next one that is
    // due.
    if (FProgressIntervalMs <= 0)
        emit ProgressChanged();
}

bool TZMJob::CheckPoint()
{
    // Called per item by workers: while the job simply runs on, no lock is needed.
    if (!FPaused.load() && !FCancelled.load())
        return true;
    std::unique_lock lock(FLock);
    // FHeld is true only while the worker waits out a pause; a cancelled job passes straight
    // through.
    FHeld = !FCancelled.load();
    // Cancelling ends the wait even if the job is still paused, and the result is then false: the
    // worker must stop.
    FWake.wait(lock, [this] { return !FPaused.load() || FCancelled.load(); });
    FHeld = false;
    return !FCancelled.load();
}

TZMAnswer TZMJob::Ask(const TZMQuestion &question)
{
    // Asking on the job's own thread would block the thread whose event loop has to deliver the
    // question.
    Q_ASSERT(QThread::currentThread() != thread());
    {
        std::lock_guard lock(FLock);
        if (FCancelled)
            return {ZMJobAnswerCancel, {}};
        // Opened before the signal goes out, so that an answer given at once is accepted; the wait
        // below then ends immediately.
        FQuestionOpen = true;
        FAnswerReady = false;
    }
    emit QuestionAsked(question);
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return FAnswerReady || FCancelled.load(); });
    FQuestionOpen = false;
    // When an answer and a cancel have both arrived, the answer is returned; the next CheckPoint
    // reports the cancel.
    if (!FAnswerReady)
        return {ZMJobAnswerCancel, {}};
    FAnswerReady = false;
    return FAnswer;
}

void TZMJob::Finish(const TZMJobResult &result)
{
    {
        std::lock_guard lock(FLock);
        if (FFinished)
            return;
        FResult = result;
        FFinished = true;
    }
    // Sent regardless of the interval, so that listeners can read the last figures.
    emit ProgressChanged();
    // Queued to the job's own thread, so listeners there see it after the
    // progress they already got, and never from inside the worker.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (TakeDelivery())
                emit Finished(result);
        },
        Qt::QueuedConnection);
}

bool TZMJob::TakeDelivery()
{
    std::lock_guard lock(FLock);
    // The first caller gets true and all later ones false, which keeps Finished to a single
    // emission.
    return !std::exchange(FDelivered, true);
}

bool TZMJob::DeliverFinishedNow()
{
    // FFinished is tested first: a call made too early must not use up the delivery.
    if (!FFinished || !TakeDelivery())
        return false;
    emit Finished(Result());
    return true;
}

void TZMJob::MaybeEmitProgress()
{
    const qint64 now = FClock.elapsed();
    qint64 last = FLastProgressMs.load();
    if (now - last < FProgressIntervalMs)
        return;
    // Several threads may find the signal due. With an interval of 100 and last at 1000, those
    // arriving at 1120 all try to replace 1000; one succeeds and emits, the others stay silent.
    if (FLastProgressMs.compare_exchange_strong(last, now))
        emit ProgressChanged();
}

void RunInBackground(QObject *context, std::function<QVariant()> work,
                     std::function<void(const QVariant &)> done)
{
    auto *watcher = new QFutureWatcher<QVariant>();
    QPointer<QObject> guard(context);
    // With context as the receiver, done runs on the context's thread, and not at all once the
    // context is destroyed.
    QObject::connect(watcher, &QFutureWatcher<QVariant>::finished, context,
                     [watcher, guard, done = std::move(done)] {
                         if (guard && done)
                             done(watcher->result());
                         watcher->deleteLater();
                     });
    // If the context dies first the connection is gone: free the watcher
    // when the work ends all the same.
    QObject::connect(watcher, &QFutureWatcher<QVariant>::finished, watcher, [watcher, guard] {
        if (!guard)
            watcher->deleteLater();
    });
    // Set after both connections are made, so that work ending at once is not missed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void RunAfterPendingEvents(QObject *context, std::function<void()> slice)
{
    // QTimer::singleShot(0, ...) would post the call; a timer object waits
    // for the window system's queue.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, slice = std::move(slice)] {
        // Scheduled before the slice runs: the slice may destroy the context and with it the
        // timer, its child.
        timer->deleteLater();
        slice();
    });
    timer->start();
}

// The meta-object here, not in the library-wide moc file: linking the job
// does not pull in every other class of the layer.
#include "moc_uZMJob.cpp"

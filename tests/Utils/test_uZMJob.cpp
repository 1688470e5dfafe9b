// The long-work shape: progress, pause, cancel, questions answered on the UI
// thread, one result delivered once, and one-off background work.
#include "Utils/uZMJob.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs the event loop until Finished arrives, then joins the worker. The spy sees only signals
// emitted after it is made, so call this before the event loop has had a chance to deliver
// Finished.
TZMJobResult WaitForResult(TZMJob &job)
{
    QSignalSpy finished(&job, &TZMJob::Finished);
    if (!job.IsFinished() || finished.isEmpty())
        finished.wait(5000);
    // Once the worker has ended, locals that its lambda captured by reference can be read without
    // a lock.
    EXPECT_TRUE(job.Wait(5000));
    return job.Result();
}

TEST(ZMJob, CountsProgressAndEndsOnceWithTheWorkersResult)
{
    TZMJob job;
    job.SetProgressInterval(0);
    QSignalSpy finished(&job, &TZMJob::Finished);
    job.Start([](TZMJob &j) {
        j.SetTotals(300, 3);
        for (int i = 0; i < 3; ++i) {
            j.SetCurrent(QString::number(i));
            j.AddProcessed(100, 1);
        }
        j.Finish(TZMJobResult::Error(QStringLiteral("late")));
        return TZMJobResult::Done(); // ignored: the job already ended
    });
    ASSERT_TRUE(finished.wait(5000));
    // Keeps the event loop running a little longer, so that a second Finished, from the returned
    // Done, would show up in the count.
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(job.Result().Code, TZMJobCode::Error);
    // Three rounds of 100 bytes and 1 item add up to 300 and 3, and the last SetCurrent was given
    // i = 2.
    const TZMJobProgress p = job.Progress();
    EXPECT_EQ(p.DoneBytes, 300);
    EXPECT_EQ(p.DoneItems, 3);
    EXPECT_EQ(p.TotalItems, 3);
    EXPECT_EQ(p.CurrentItem, QStringLiteral("2"));
}

// An owner that needs the result before the event loop brings it has
// Finished delivered at once, once the worker has ended; the event loop then
// delivers nothing more. While the worker runs, nothing is delivered early.
TEST(ZMJob, FinishedDeliveredAtOnceIsNotDeliveredAgain)
{
    TZMJob job;
    QSignalSpy finished(&job, &TZMJob::Finished);
    // Holds the worker inside its work, so the first DeliverFinishedNow is certain to come before
    // the end.
    QSemaphore go;
    job.Start([&go](TZMJob &) {
        go.acquire();
        return TZMJobResult::Error(QStringLiteral("told"));
    });
    EXPECT_FALSE(job.DeliverFinishedNow()) << "the worker still runs";
    go.release();
    ASSERT_TRUE(job.Wait(5000)); // ended: its result waits among the posted events
    EXPECT_TRUE(job.DeliverFinishedNow());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(job.Result().Text, QStringLiteral("told"));
    EXPECT_FALSE(job.DeliverFinishedNow());
    // Handles the queued calls still posted to this job right here, so a leftover delivery would
    // be counted by the next line.
    QCoreApplication::sendPostedEvents(&job, QEvent::MetaCall);
    EXPECT_EQ(finished.count(), 1) << "delivered again by the event loop";
}

TEST(ZMJob, ExceptionOfTheWorkIsAnErrorResult)
{
    TZMJob job;
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void.
    job.Start([](TZMJob &) -> TZMJobResult { throw std::runtime_error("disk on fire"); });
    const TZMJobResult r = WaitForResult(job);
    EXPECT_EQ(r.Code, TZMJobCode::Error);
    EXPECT_EQ(r.Text, QStringLiteral("disk on fire"));
}

TEST(ZMJob, PauseHoldsTheWorkerAndCancelReleasesIt)
{
    TZMJob job;
    std::atomic<int> steps{0};
    // Paused before Start, so the worker is held at its first CheckPoint and steps stays 0.
    job.SetPaused(true);
    job.Start([&](TZMJob &j) {
        // CheckPoint blocks while the job is paused and returns false once it is cancelled, which
        // is what ends this loop.
        while (j.CheckPoint())
            ++steps;
        return TZMJobResult::Cancelled();
    });
    QTest::qWait(50);
    EXPECT_EQ(steps.load(), 0) << "a paused job must not run";
    job.SetPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.load() > 0; }, 5000));
    job.Cancel();
    EXPECT_EQ(WaitForResult(job).Code, TZMJobCode::Cancelled);
}

TEST(ZMJob, QuestionsCrossToTheUiThreadAndTheAnswerReturns)
{
    TZMJob job;
    QList<QString> asked;
    Qt::HANDLE askedOn = nullptr;
    // With the job as context object, the handler runs on the job's thread although the worker
    // raises the question.
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&](const TZMQuestion &q) {
        asked << q.Text;
        askedOn = QThread::currentThreadId();
        // Answered later from the event loop, as a non-modal window would.
        QMetaObject::invokeMethod(&job, [&job] { job.Answer({10, QStringLiteral("/x/new name")}); },
                                  Qt::QueuedConnection);
    });
    TZMAnswer got;
    job.Start([&](TZMJob &j) {
        // The worker waits in Ask until the event loop runs the posted Answer.
        got = j.Ask({3, 715, QStringLiteral("exists"), QStringLiteral("/x/a"), {}});
        return TZMJobResult::Done();
    });
    EXPECT_EQ(WaitForResult(job).Code, TZMJobCode::Done);
    EXPECT_EQ(asked, QList<QString>{QStringLiteral("exists")});
    // currentThreadId is static and gives the id of the calling thread, here the one running the
    // test.
    EXPECT_EQ(askedOn, QCoreApplication::instance()->thread()->currentThreadId());
    EXPECT_EQ(got.Code, 10);
    EXPECT_EQ(got.RenamedPath, QStringLiteral("/x/new name"));
}

TEST(ZMJob, CancelWhileAQuestionWaitsAnswersCancel)
{
    TZMJob job;
    // No Answer is ever given, so only Cancel can release the worker from Ask.
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&](const TZMQuestion &) { job.Cancel(); });
    TZMAnswer got{-1, {}};
    job.Start([&](TZMJob &j) {
        got = j.Ask({});
        return TZMJobResult::Cancelled();
    });
    EXPECT_EQ(WaitForResult(job).Code, TZMJobCode::Cancelled);
    EXPECT_EQ(got.Code, ZMJobAnswerCancel);
}

TEST(ZMJob, BackgroundWorkReportsToALivingContextOnly)
{
    QObject context;
    QVariant value;
    RunInBackground(&context, [] { return QVariant(42); }, [&](const QVariant &v) { value = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return value.toInt() == 42; }, 5000)) << value.toInt();

    bool called = false;
    {
        // Destroyed at the end of this scope, while the work still sleeps its 50 ms, so the result
        // finds its context gone.
        QObject shortLived;
        RunInBackground(&shortLived, [] {
            QThread::msleep(50);
            return QVariant(1);
        }, [&](const QVariant &) { called = true; });
    }
    // Waits well past the 50 ms of work with the event loop running, so a wrongly delivered result
    // would have set called.
    QTest::qWait(150);
    EXPECT_FALSE(called);
}

} // namespace

// The operation service beyond the plain request: a caller's work around the
// engine on its job, the rename of one entry, and a request a location performs.
#include "zmFileOpsTestKit.h"
#include "zmOperationServiceScope.h"
#include "zmTestEnv.h"

#include "Utils/uOperationService.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uFileOperationService.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace ZMFileOpsTest;

namespace {

// Starts the request and waits for its end; none when it did not start or end.
std::optional<TZMJobResult> RunToEnd(TZMOperationRequest request)
{
    auto end = std::make_shared<std::optional<TZMJobResult>>();
    request.Callbacks.OnFinished = [end](const TZMJobResult &result) { *end = result; };
    if (!StartOperation(request) || !QTest::qWaitFor([end] { return end->has_value(); }, 10000))
        return std::nullopt;
    QTest::qWait(50); // the engine and its window go once their job ended
    return *end;
}

} // namespace

// A tool checks its items on the job, leaves some out, names each copy and
// looks at what the engine did; the engine takes the list the tool settled on.
TEST(OperationService, TheCallersWorkSettlesTheListAroundTheEngineOnItsJob)
{
    const ZMTest::TOperationServiceScope service;
    const QString root = ZMTest::NewTempFolder("around");
    MakeTree(root, {{"src/a.txt", "file:a"}, {"src/b.txt", "file:b"}, {"dst", "dir"}});
    TZMOperationRequest request;
    request.Kind = okMove;
    request.Start = TZMOperationStart::Confirmed;
    request.Sources = {root + "src/a.txt", root + "src/b.txt"};
    request.Target = root + "dst";
    bool onTheJob = false;
    std::optional<TZMJobResult> engineEnd;
    request.Around = [&](TZMJob &, QStringList &sources, QStringList &destinations,
                         const std::function<TZMJobResult()> &runEngine) {
        onTheJob = QThread::currentThread() != QCoreApplication::instance()->thread();
        sources = {root + "src/a.txt"};
        destinations = {root + "dst/renamed.txt"};
        engineEnd = runEngine();
        return TZMJobResult::Error(QStringLiteral("b was left out"));
    };
    const std::optional<TZMJobResult> end = RunToEnd(request);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(onTheJob);
    ASSERT_TRUE(engineEnd.has_value());
    EXPECT_EQ(engineEnd->Code, TZMJobCode::Done) << engineEnd->Text.toStdString();
    EXPECT_EQ(end->Text, QStringLiteral("b was left out")); // the caller's result is the job's
    EXPECT_EQ(ZMTest::ReadFile(root + "dst/renamed.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(root + "src/a.txt"));
    EXPECT_EQ(ZMTest::ReadFile(root + "src/b.txt"), "b");

    // Destinations that do not pair with the sources: the engine does nothing.
    request.Around = [&](TZMJob &, QStringList &sources, QStringList &destinations,
                         const std::function<TZMJobResult()> &runEngine) {
        sources = {root + "src/b.txt"};
        destinations = {root + "dst/1.txt", root + "dst/2.txt"};
        return runEngine();
    };
    const std::optional<TZMJobResult> refused = RunToEnd(request);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Code, TZMJobCode::Error);
    EXPECT_EQ(ZMTest::ReadFile(root + "src/b.txt"), "b");
    EXPECT_FALSE(QFileInfo::exists(root + "dst/1.txt"));
}

TEST(OperationService, RenameReplacesOnlyWhenToldAndStaysInItsFolder)
{
    const ZMTest::TOperationServiceScope service;
    struct TCase
    {
        const char *What;
        QByteArray To; // relative to the folder
        bool Replace;
        bool Done;
        QByteArray CContent; // c.txt afterwards
        int Errno;           // of a failure
    };
    const TCase cases[] = {
        {"a free name", "b.txt", false, true, "c", 0},
        {"a name that is not UTF-8", "na\xefve.txt", false, true, "c", 0},
        {"a taken name, not to be replaced", "c.txt", false, false, "c", EEXIST},
        {"a taken name, confirmed", "c.txt", true, true, "a", 0},
        {"out of its folder", "sub/a.txt", false, false, "c", EINVAL},
        {"the parent's name", "..", false, false, "c", EINVAL},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString root = ZMTest::NewTempFolder("rename");
        MakeTree(root, {{"a.txt", "file:a"}, {"c.txt", "file:c"}, {"sub", "dir"}});
        const QString to = ZMPathFromBytes(ZMPathToBytes(root) + c.To);
        const TZMJobResult result = RenameThroughService(root + "a.txt", to, c.Replace);
        EXPECT_EQ(result.IsDone(), c.Done) << result.Text.toStdString();
        EXPECT_EQ(QFileInfo::exists(root + "a.txt"), !c.Done);
        EXPECT_EQ(ZMTest::ReadFile(root + "c.txt"), c.CContent);
        if (c.Done)
            EXPECT_TRUE(ZMPosix::Exists(to));
        else
            EXPECT_EQ(result.Text, ZMPosix::ErrorText(c.Errno));
    }
}

TEST(OperationService, WithoutAServiceARenameFailsAndTouchesNothing)
{
    TZMOperationService *const before = OperationService();
    SetOperationService(nullptr);
    const QString root = ZMTest::NewTempFolder("noservice");
    MakeTree(root, {{"a.txt", "file:a"}});
    const TZMJobResult result = RenameThroughService(root + "a.txt", root + "b.txt", false);
    SetOperationService(before);
    EXPECT_FALSE(result.IsDone());
    EXPECT_FALSE(result.Text.isEmpty());
    EXPECT_EQ(ZMTest::ReadFile(root + "a.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(root + "b.txt"));
}

namespace {

// A location that performs its operations with a job that waits until it is
// let go; it records the requests it was asked to perform.
class TGatedLocation : public TZMOperationPerformer
{
public:
    bool PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach) override
    {
        Asked << request.Kind;
        if (Refuse)
            return false;
        auto *job = new TZMJob;
        QObject::connect(job, &TZMJob::Finished, job, &QObject::deleteLater);
        Answered = attach(*job, job);
        Job = job;
        return job->Start([this](TZMJob &) {
            while (!Go.load())
                QThread::msleep(1);
            return TZMJobResult::Done();
        });
    }
    QList<TOperationKind> Asked;
    bool Refuse = false;
    bool Answered = false;
    QPointer<TZMJob> Job;
    std::atomic<bool> Go{false};
};

} // namespace

// A request that names a location is performed by that location, not by the
// engine: the service watches its job with a progress window of the request's
// kind (or with the watcher a test gives) and tells the caller's callbacks; a
// location that refuses starts nothing and tells nobody.
TEST(OperationService, ALocatedRequestIsPerformedByItsLocationAndWatched)
{
    TFileOperationService service;
    TZMOperationService *previous = OperationService();
    SetOperationService(&service);
    const auto restore = qScopeGuard([previous] { SetOperationService(previous); });

    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched);
        TGatedLocation location;
        QList<TOperationKind> watchedKinds;
        service.WatchLocatedJob = nullptr;
        if (watched)
            service.WatchLocatedJob = [&](TZMJob &, const TZMOperationRequest &r) {
                watchedKinds << r.Kind;
                return false;
            };
        TZMOperationRequest request;
        request.Kind = okUpload;
        request.Location = &location;
        request.Sources << QStringLiteral("/nowhere/local.txt");
        QObject *created = nullptr, *launched = nullptr;
        std::optional<TZMJobResult> end;
        request.Callbacks.OnCreated = [&](QObject *o) { created = o; };
        request.Callbacks.OnLaunched = [&](QObject *o) { launched = o; };
        request.Callbacks.OnFinished = [&](const TZMJobResult &r) { end = r; };
        const int windows = TfrmFileOpProgr::ProgressWindowCount();

        ASSERT_TRUE(StartOperation(request));
        EXPECT_EQ(location.Asked, QList<TOperationKind>{okUpload});
        ASSERT_TRUE(location.Job);
        EXPECT_EQ(created, location.Job.data());
        EXPECT_EQ(launched, location.Job.data());
        EXPECT_EQ(location.Answered, !watched); // the window answers the job's questions
        EXPECT_EQ(watchedKinds, watched ? QList<TOperationKind>{okUpload} : QList<TOperationKind>{});
        if (!watched) {
            TfrmFileOpProgr *window = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<TfrmFileOpProgr *>(widget); progress && progress->Job() == location.Job)
                    window = progress;
            ASSERT_TRUE(window);
            window->ShowDesktopAlert = false;
        }
        EXPECT_FALSE(end.has_value());
        location.Go = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, 10000));
        EXPECT_TRUE(end->IsDone());
        EXPECT_TRUE(QTest::qWaitFor([&] { return TfrmFileOpProgr::ProgressWindowCount() == windows; }, 10000));

        location.Refuse = true;
        created = launched = nullptr;
        end.reset();
        EXPECT_FALSE(StartOperation(request));
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(launched, nullptr);
        EXPECT_FALSE(end.has_value());
    }
}

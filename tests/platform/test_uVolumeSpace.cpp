#include "platform/uFileSystem.h"
#include "platform/uMounts.h"
#include "platform/uVolumeSpace.h"

#include "zmTestEnv.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two volumes: the sandbox folder stands for a mount of its own beside "/".
class VolumeSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Mount = ZMTest::NewTempFolder(QStringLiteral("mnt"));
        SetMountTableOverride(QList<TMountEntry>{{QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", 1, false},
                                                 {Mount, QStringLiteral("server:/export"), "nfs4", 2, false}});
        ZMVolumeSpace::Invalidate();
        ZMFs::ClearFaults(); // counts the calls from here
    }
    void TearDown() override
    {
        ZMFs::ClearFaults();
        SetMountTableOverride(std::nullopt);
        ZMVolumeSpace::Invalidate();
    }
    // Every statvfs below the mount hangs for ms, as a dead server makes it.
    void HangMount(int ms)
    {
        ZMFs::SetFaults({ZMFs::TFsFault{ZMFs::TFsOp::StatVfs, 0, 0, -1, Mount, ms}});
    }
    QString Mount;
};

} // namespace

TEST_F(VolumeSpaceTest, AnswersAndCachesLiveVolumes)
{
    EXPECT_FALSE(ZMVolumeSpace::Cached(Mount).has_value());
    const ZMVolumeSpace::TSpace space = ZMVolumeSpace::Query(Mount);
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->Total, 0);
    EXPECT_LE(space->AvailableToUser, space->Total);
    // The next question is answered from the cache, without a system call.
    const int calls = ZMFs::CallCount(ZMFs::TFsOp::StatVfs);
    ASSERT_TRUE(ZMVolumeSpace::Cached(Mount).has_value());
    EXPECT_EQ(ZMVolumeSpace::Query(Mount)->Total, space->Total);
    EXPECT_EQ(ZMFs::CallCount(ZMFs::TFsOp::StatVfs), calls);
    // A path that is not there is not ready, and quickly.
    EXPECT_FALSE(ZMVolumeSpace::Query(Mount + QStringLiteral("gone/")).has_value());
    // A mount change forgets what was known.
    ZMVolumeSpace::Invalidate();
    EXPECT_FALSE(ZMVolumeSpace::Cached(Mount).has_value());
}

TEST_F(VolumeSpaceTest, HangingMountIsNotReadyWithinTheTimeOutAndKeepsOneThread)
{
    // Long enough that the answer "not ready" comes before the volume's own
    // also on a loaded machine.
    HangMount(4000);
    const int calls = ZMFs::CallCount(ZMFs::TFsOp::StatVfs);
    EXPECT_FALSE(ZMVolumeSpace::Query(Mount).has_value());
    EXPECT_FALSE(ZMVolumeSpace::Cached(Mount).has_value()) << "answered before the volume did";
    // Once known stuck, further questions do not wait at all: they start no
    // thread and ask the volume nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMFs::CallCount(ZMFs::TFsOp::StatVfs) > calls; }, 5000));
    const int asked = ZMFs::CallCount(ZMFs::TFsOp::StatVfs);
    const int threads = ZMVolumeSpace::ThreadCount();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ZMVolumeSpace::Query(Mount + QStringLiteral("sub%1/").arg(i)).has_value());
    EXPECT_EQ(ZMVolumeSpace::ThreadCount(), threads);
    EXPECT_EQ(ZMFs::CallCount(ZMFs::TFsOp::StatVfs), asked);
    // The other volume answers meanwhile, on a thread of its own.
    const std::vector<ZMVolumeSpace::TSpace> both = ZMVolumeSpace::QueryAll({QStringLiteral("/"), Mount});
    EXPECT_TRUE(both[0].has_value());
    EXPECT_FALSE(both[1].has_value());
    EXPECT_FALSE(ZMVolumeSpace::Cached(Mount).has_value()) << "answered before the volume did";
    // The late answer is kept for the next question once the server is back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMVolumeSpace::Cached(Mount).has_value(); }, 30000));
    EXPECT_TRUE(ZMVolumeSpace::Cached(Mount)->has_value());
}

TEST_F(VolumeSpaceTest, RequestAnswersOnceAndDropsLateAnswers)
{
    QObject context;
    struct TCase { int HangMs; bool Ready; };
    for (const TCase c : {TCase{0, true}, TCase{1200, false}}) {
        ZMVolumeSpace::Invalidate();
        if (c.HangMs)
            HangMount(c.HangMs);
        QList<bool> answers;
        ZMVolumeSpace::Request(Mount, &context, [&](const ZMVolumeSpace::TSpace &s) { answers << s.has_value(); });
        EXPECT_TRUE(answers.isEmpty()); // never inside the call
        // A hang is answered "not ready" after the wait, long before the volume's answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 10000));
        // The hanging call ends later; its answer reaches no one.
        QTest::qWait(c.HangMs + 200);
        EXPECT_EQ(answers, QList<bool>{c.Ready}) << c.HangMs;
        ZMFs::ClearFaults();
    }
    // A context that is gone gets nothing.
    ZMVolumeSpace::Invalidate();
    bool called = false;
    {
        QObject shortLived;
        ZMVolumeSpace::Request(Mount, &shortLived, [&](const ZMVolumeSpace::TSpace &) { called = true; });
    }
    QTest::qWait(100);
    EXPECT_FALSE(called);
}

TEST_F(VolumeSpaceTest, ProbeStandsInForTheSystem)
{
    ZMVolumeSpace::SetProbe([](const QString &path) -> ZMVolumeSpace::TSpace {
        if (path.endsWith(QLatin1String("full/")))
            return ZMPosix::TZMVolumeSpace{1000, 0};
        return std::nullopt;
    });
    EXPECT_EQ(ZMVolumeSpace::Query(QStringLiteral("/full/"))->AvailableToUser, 0);
    EXPECT_FALSE(ZMVolumeSpace::Query(QStringLiteral("/other/")).has_value());
    ZMVolumeSpace::SetProbe({});
    EXPECT_TRUE(ZMVolumeSpace::Query(Mount).has_value());
}

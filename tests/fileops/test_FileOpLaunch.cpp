// A pane's file operation started through the engine and its progress window.
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOpLaunch.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(FileOpLaunch, APaneRequestRunsOnTheEngineAndReportsItsEnd)
{
    const QString from = ZMTest::NewTempFolder(QStringLiteral("from"));
    const QString to = ZMTest::NewTempFolder(QStringLiteral("to"));
    ZMTest::WriteFile(from + "moved.txt", "payload");
    TZMFileOpRequest request;
    request.Kind = opMoveRename;
    request.Sources = {from + "moved.txt"};
    request.Target = to;
    request.Silent = true;
    QObject *created = nullptr;
    bool destroyed = false;
    // The launch has to call this before it returns, because created is checked right after it
    // with no event loop run in between.
    request.Callbacks.OnCreated = [&](QObject *op) { created = op; };
    request.Callbacks.OnDestroyed = [&](QObject *) { destroyed = true; };
    InstallFileOpLauncher();
    ASSERT_TRUE(LaunchFileOpRequest(request));
    ASSERT_NE(created, nullptr);
    // The end is reported while the event loop runs, so the test waits in steps of 10 ms, at most
    // 500 of them or about 5 seconds, and leaves as soon as OnDestroyed has been called.
    for (int i = 0; i < 500 && !destroyed; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ZMTest::ReadFile(to + "moved.txt"), QByteArray("payload"));
    EXPECT_FALSE(QFile::exists(from + "moved.txt"));

    TOperationKind kind;
    EXPECT_FALSE(OperationKindOf(opArchive, kind)); // archives are the archive models' work
    request.Kind = opArchive;
    EXPECT_FALSE(LaunchFileOpRequest(request));
    // Takes the launcher out again so that it does not stay installed for tests run later in the
    // same process.
    SetFileOpLauncher(nullptr);
}

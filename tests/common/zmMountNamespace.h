#pragma once
// For a test that mounts and unmounts volumes: the running test again, whole,
// in a process of its own in a private mount namespace (unshare, as root of a
// new user namespace), where a tmpfs it mounts is seen by no other process
// and goes with it. Root and plain users alike, where the system lets users
// make namespaces.
#include "zmRerunTest.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace ZMTest {

inline bool InOwnMountNamespace() { return qEnvironmentVariableIsSet("ZM_TEST_OWN_MOUNT_NAMESPACE"); }

// True inside the namespace (the test goes on); otherwise the test is run
// there, its result reported here, and false (the caller returns). Skipped
// where no namespace can be made.
inline bool RunCurrentTestInOwnMountNamespace()
{
    if (InOwnMountNamespace())
        return true;
    const QStringList unshare{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                              QStringLiteral("--propagation"), QStringLiteral("private")};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), unshare + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        [] { GTEST_SKIP() << "no private mount namespace can be made here"; }();
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_TEST_OWN_MOUNT_NAMESPACE"), QStringLiteral("1"));
    std::string output;
    EXPECT_TRUE(RunThisTestAgain(env, output, QStringLiteral("unshare"), unshare))
        << "in a mount namespace of its own:\n" << output;
    return false;
}

} // namespace ZMTest

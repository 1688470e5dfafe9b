// Every test process works in a private tree under the temporary folder, and
// the tree goes with the process whatever the tests left in it: names that
// are not UTF-8 (the file-operation tests make many), and links, which are
// removed as links and never followed out of the tree.
#include "zmTestEnv.h"

#include "platform/uPathBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the leftovers test puts the folder its links point to; set by the
// test that runs it in a process of its own.
constexpr char KOutsideVariable[] = "ZMTEST_SANDBOX_OUTSIDE";

} // namespace

TEST(TestSandbox, HoldsLeftoversOfEveryKind)
{
    QString outside = qEnvironmentVariable(KOutsideVariable);
    if (outside.isEmpty())
        outside = ZMTest::NewTempFolder(QStringLiteral("outside"));
    const QString root = ZMTest::NewTempFolder(QStringLiteral("leftovers"));
    const QByteArray at = ZMPathToBytes(root);
    enum TKind { Folder, File, Link };
    const struct
    {
        TKind Kind;
        QByteArray Name;
    } leftovers[] = {
        {File, "caf\xe9.txt"},
        {Folder, "caf\xe9"},
        {Folder, "caf\xe9/inner"},
        {File, "caf\xe9/inner/na\xefve.txt"},
        {Link, "link-to-outside"},
        {Link, "caf\xe9/link"},
    };
    for (const auto &l : leftovers) {
        const QByteArray path = at + l.Name;
        switch (l.Kind) {
        case Folder: ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData(); break;
        case File: ASSERT_TRUE(ZMTest::WriteFile(ZMPathFromBytes(path), "left behind")) << path.constData(); break;
        case Link: ASSERT_EQ(::symlink(ZMPathToBytes(outside).constData(), path.constData()), 0); break;
        }
    }
}

TEST(TestSandbox, GoesWithItsProcessWhateverItHolds)
{
    QTemporaryDir temp(ZMTest::NewTempFolder(QStringLiteral("tmpdir")) + QStringLiteral("XXXXXX"));
    QTemporaryDir outside(ZMTest::NewTempFolder(QStringLiteral("kept")) + QStringLiteral("XXXXXX"));
    ASSERT_TRUE(temp.isValid() && outside.isValid());
    ASSERT_TRUE(ZMTest::WriteFile(outside.filePath(QStringLiteral("kept.txt")), "kept"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QString::fromLatin1(KOutsideVariable), outside.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestSandbox.HoldsLeftoversOfEveryKind")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    // The child's tree is gone, and what its links pointed to is not.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << qPrintable(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", "));
    EXPECT_EQ(ZMTest::ReadFile(outside.filePath(QStringLiteral("kept.txt"))), QByteArray("kept"));
}

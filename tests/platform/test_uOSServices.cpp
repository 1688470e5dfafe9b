/*
 * Checks the process, path and version services against the running system: real child programs
 * are started, ended and asked about, and what they leave on disk is compared. Detached programs
 * give no exit to wait for, so those tests poll for a file the program makes, for up to five
 * seconds. Several folder and file names hold a lone byte such as E9, which is not valid UTF-8, so
 * a detour through text would lose them. The version tests work as a pair, one starting this same
 * executable again to run the other.
 */
#include "platform/clsCEVersionInfo.h"
#include "platform/uOSServices.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include "zmBuildInfo.h"
#include "zmTestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(OSServices, LinuxClassifiesAsTheNewestKindWithoutWow64)
{
    EXPECT_EQ(GetOSVersionKind(), osvWin11);
    EXPECT_EQ(CurrentOSVersionKind, osvWin11);
    EXPECT_TRUE(IsWindowsNT);
    EXPECT_EQ(OSVersionKindName(osvUnknown), QStringLiteral("?"));
    EXPECT_EQ(OSVersionKindName(osvWinServer2008R2), QStringLiteral("Windows Server 2008 R2"));
    EXPECT_EQ(OSVersionKindName(osvWinNT), QStringLiteral("Windows NT"));
    EXPECT_EQ(OSVersionKindName(static_cast<TOSVersionKind>(200)), QStringLiteral("?"));
    EXPECT_FALSE(GetOSVersionName().isEmpty());
    EXPECT_FALSE(IsRunningUnderWow64());
    // Zero is the value handed out when nothing was switched off, and giving it back must be
    // harmless.
    EXPECT_EQ(DisableWow64Redirection(), 0u);
    EXPECT_NO_THROW(RevertWow64Redirection(0));
    // The SID is built from the numeric user id under the S-1-22-1 prefix that Samba uses for Unix
    // users: uid 1000 gives S-1-22-1-1000.
    EXPECT_EQ(GetCurrentUserSid(), QStringLiteral("S-1-22-1-%1").arg(::getuid()));
}

// The child is looked into while it lives, then ended, then reaped, and only then asked about
// again. The sleep of 30 seconds outlasts the checks, so an earlier end comes from the call under
// test.
TEST(OSServices, InspectsAndEndsAProcess)
{
    const QString sleepProgram = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleepProgram.isEmpty());
    QProcess child;
    child.start(sleepProgram, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const pid_t pid = static_cast<pid_t>(child.processId());

    // The found program may be a link, while the image path names the file it leads to, hence the
    // canonical path.
    EXPECT_EQ(GetProcessImagePath(pid), QFileInfo(sleepProgram).canonicalFilePath());
    const QString owner = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    // Only the part from the backslash on is compared; what stands before it is left open.
    EXPECT_TRUE(GetProcessUserName(pid).endsWith(QLatin1Char('\\') + owner)) << GetProcessUserName(pid).toStdString();
    EXPECT_TRUE(TerminateProcessById(pid));
    // Waiting also reaps the child. Until then it would remain as a zombie and its id would still
    // name a process.
    ASSERT_TRUE(child.waitForFinished(5000));
    // QProcess reports a death by signal as a crash, which tells this end from sleep running out.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Reaped: the id names no process any more.
    EXPECT_FALSE(TerminateProcessById(pid));
    EXPECT_TRUE(GetProcessImagePath(pid).isEmpty());
    EXPECT_TRUE(GetProcessUserName(pid).isEmpty());
    // Root is left out because the call could then succeed and really hit process 1.
    if (::geteuid() != 0) // a process of another user cannot be looked into or ended
        EXPECT_FALSE(TerminateProcessById(1));
}

TEST(OSServices, DetachedProgramGetsTheBytesOfItsArguments)
{
    const QByteArray folder = ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("spawn")));
    const QByteArray source = folder + "caf\xe9.txt", target = folder + "copie \xe8";
    ASSERT_TRUE(ZMPosix::CreateFileExclusive(ZMPathFromBytes(source)));
    int error = 0;
    ASSERT_TRUE(StartDetachedProcess(QStringLiteral("/bin/cp"), {ZMPathFromBytes(source), ZMPathFromBytes(target)}, &error))
        << error;
    // The copy runs on its own after the start returns, so the target may appear a little later.
    QElapsedTimer clock;
    clock.start();
    while (!ZMPosix::Exists(ZMPathFromBytes(target)) && clock.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_TRUE(ZMPosix::Exists(ZMPathFromBytes(target)));

    // A program that cannot be run is a failed start with its errno, not a success followed by
    // silence.
    EXPECT_FALSE(StartDetachedProcess(QStringLiteral("/no/such/program"), {}, &error));
    EXPECT_EQ(error, ENOENT);
    ::unlink(source.constData());
    ::unlink(target.constData());
}

TEST(OSServices, DetachedProgramStartsInAFolderNamedByItsBytes)
{
    const QByteArray folder = ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("spawn"))) + "dossier \xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    int error = 0;
    // A relative name lands in the working folder, not in ours.
    ASSERT_TRUE(StartDetachedProcess(QStringLiteral("/usr/bin/touch"), {QStringLiteral("made-here")}, &error,
                                     ZMPathFromBytes(folder)))
        << error;
    // This folder was named without a closing slash, so the separator is added here.
    const QString made = ZMPathFromBytes(folder + "/made-here");
    QElapsedTimer clock;
    clock.start();
    while (!ZMPosix::Exists(made) && clock.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_TRUE(ZMPosix::Exists(made));

    EXPECT_FALSE(StartDetachedProcess(QStringLiteral("/usr/bin/touch"), {QStringLiteral("x")}, &error,
                                      ZMPathFromBytes(folder + "/missing")));
    EXPECT_EQ(error, ENOENT) << "a folder it cannot enter is reported, nothing runs elsewhere";
}

// Extra variables reach the program on top of ours; one of an existing name
// takes that variable's place.
TEST(OSServices, DetachedProgramGetsTheExtraEnvironmentOnTopOfOurs)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("spawnenv"));
    qputenv("ZM_TEST_KEPT", "ours");
    qputenv("ZM_TEST_REPLACED", "old");
    int error = 0;
    // The shell writes to out.tmp and renames it when done, so the loop below, which waits for
    // out.txt, cannot read a half-written file. The three values come out as ours|new|1: kept,
    // replaced and added.
    ASSERT_TRUE(StartDetachedProcess(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), QStringLiteral("printf '%s|%s|%s' \"$ZM_TEST_KEPT\" "
                                                                         "\"$ZM_TEST_REPLACED\" \"$ZM_TEST_ADDED\" > out.tmp"
                                                                         " && mv out.tmp out.txt")},
                                     &error, folder, {QStringLiteral("ZM_TEST_REPLACED=new"), QStringLiteral("ZM_TEST_ADDED=1")}))
        << error;
    // Taken out of this process again so that later tests and their children do not inherit them.
    qunsetenv("ZM_TEST_KEPT");
    qunsetenv("ZM_TEST_REPLACED");
    const QString out = folder + QStringLiteral("out.txt");
    QElapsedTimer clock;
    clock.start();
    while (!ZMPosix::Exists(out) && clock.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(ZMTest::ReadFile(out), QByteArray("ours|new|1"));
}

TEST(OSServices, RelativePathsAreTakenAgainstTheCurrentFolderByItsBytes)
{
    const QByteArray folder = ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("cwd"))) + "caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    std::vector<char> previous(4096);
    ASSERT_TRUE(::getcwd(previous.data(), previous.size()));
    // The working folder belongs to the whole process, so the results are only collected here and
    // checked after the way back; a failing check in between could leave later tests in the wrong
    // folder.
    ASSERT_EQ(::chdir(folder.constData()), 0);
    const QString current = ZMPosix::CurrentFolder();
    const QString relative = ZMPosix::AbsoluteFromCurrent(QStringLiteral("a.txt"));
    const QString absolute = ZMPosix::AbsoluteFromCurrent(QStringLiteral("/etc/hosts"));
    ASSERT_EQ(::chdir(previous.data()), 0);
    EXPECT_EQ(ZMPathToBytes(current), folder);
    EXPECT_EQ(ZMPathToBytes(relative), folder + "/a.txt");
    EXPECT_EQ(absolute, QStringLiteral("/etc/hosts"));
}

// Run by the test below in a process started from a link of its own, which
// it removes and then replaces, as an upgrade does under a running program.
TEST(VersionInfo, ChildWhoseFileIsReplaced)
{
    // Set only by the parent test. In an ordinary run it is empty and the test is skipped, since
    // it deletes the file at that path.
    const QString path = qEnvironmentVariable("ZM_VERSION_CHILD_PATH");
    if (path.isEmpty())
        GTEST_SKIP() << "run by VersionInfo.TheRunningProgramKnowsItsVersionOnceItsFileIsReplaced";
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(TCEVersionInfo(path).ProductVersion, QStringLiteral(ZM_VERSION_TEXT)) << "file removed";
    EXPECT_EQ(TCEVersionInfo(QStringLiteral("/proc/self/exe")).ProductVersion, QStringLiteral(ZM_VERSION_TEXT));
    ASSERT_TRUE(ZMTest::WriteFile(path, "the next version"));
    EXPECT_EQ(TCEVersionInfo(path).ProductVersion, QStringLiteral(ZM_VERSION_TEXT)) << "file replaced";
    // Another program's file gives no version, so the answers above are not simply handed out for
    // whatever path is asked.
    EXPECT_TRUE(TCEVersionInfo(QStandardPaths::findExecutable(QStringLiteral("sh"))).ProductVersion.isEmpty());
}

// The title, the about box and the update check name the running version
// also after the executable's file was replaced while the program ran.
TEST(VersionInfo, TheRunningProgramKnowsItsVersionOnceItsFileIsReplaced)
{
    const QString self = QCoreApplication::applicationFilePath();
    // The second name lies in a folder of its own, so the child can remove and rewrite it while
    // the real test executable stays.
    const QString started = ZMTest::NewTempFolder(QStringLiteral("replaced")) + QFileInfo(self).fileName();
    // A link costs nothing; another file system takes a copy.
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(started).constData()) != 0)
        ASSERT_TRUE(QFile::copy(self, started));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZM_VERSION_CHILD_PATH"), started);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(started, {QStringLiteral("--gtest_filter=VersionInfo.ChildWhoseFileIsReplaced")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // Exit code 0 is not enough: a skipped test or a filter that matches nothing also ends with 0.
    // This line shows that the one test ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(VersionInfo, OwnExecutableFromTheBuildOthersEmpty)
{
    const TCEVersionInfo own(QCoreApplication::applicationFilePath());
    EXPECT_EQ(own.ProductName, QStringLiteral("Zelmarosh"));
    EXPECT_EQ(own.ProductVersion, QStringLiteral(ZM_VERSION_TEXT));
    EXPECT_EQ(own.MajorVersion, QString::number(ZM_VERSION_MAJOR));
    EXPECT_EQ(own.Build, QString::number(ZM_VERSION_BUILD));

    const TCEVersionInfo other(QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_TRUE(other.ProductName.isEmpty());
    EXPECT_TRUE(other.FileVersion.isEmpty());
    EXPECT_TRUE(other.MajorVersion.isEmpty());

    struct TCase { const char *Text, *Major, *Minor, *Release, *Build; };
    // Dots and commas both separate, and blanks after a comma are kept. A fifth part stays with
    // the last field, so 1.2.3.4.5 ends in 4.5, while a text with no separator, such as 3, fills
    // no field at all.
    const TCase cases[] = {{"25.12.5.0", "25", "12", "5", "0"}, {"1, 2, 3, 4", "1", " 2", " 3", " 4"},
                           {"7.1", "7", "1", "", ""}, {"7.1.2", "7", "1", "2", ""},
                           {"1.2.3.4.5", "1", "2", "3", "4.5"}, {"3", "", "", "", ""}};
    for (const TCase &c : cases) {
        // The braces matter: with round brackets after QString this line would declare a function
        // instead of an object.
        TCEVersionInfo info(QString{});
        info.FileVersion = QString::fromLatin1(c.Text);
        info.SplitFileVersion();
        EXPECT_EQ(info.MajorVersion + '|' + info.MinorVersion + '|' + info.Release + '|' + info.Build,
                  QStringLiteral("%1|%2|%3|%4").arg(c.Major, c.Minor, c.Release, c.Build)) << c.Text;
    }
}

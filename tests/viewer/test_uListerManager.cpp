// The main instance and its viewer processes: real processes started with
// -ZMViewerIPC, fed their file, told to change, empty and replace it; a
// process with a wrong token and a process of another user get nothing.
#include "viewer/uListerManager.h"

#include "platform/uLocalChannel.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"

#include "zmTestEnv.h"
#include "zmViewerTrace.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TTrace = ZMTest::TViewerTrace;

TEST(ViewerProcesses, AnEmbeddedViewerFollowsItsHostsFileAndIsReplaced)
{
    TTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        ZMTest::WriteFile(dir + name, name);
    TZMListerManager manager;
    manager.ExecutablePath = ZMTest::ExecutablePath();
    QWidget host;
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "a.txt"}, "100needle", &host, false));
    ASSERT_TRUE(trace.WaitFor("shown: " + dir + "a.txt")) << qPrintable(trace.Lines().join('\n'));
    EXPECT_TRUE(manager.ContainsChild(&host));
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.IsProcessEmbedded(0); }, 5000));
    manager.EmbeddedChangeFile(&host, dir + "b.txt");
    EXPECT_TRUE(trace.WaitFor("shown: " + dir + "b.txt")) << qPrintable(trace.Lines().join('\n'));
    manager.EmbeddedChangeFile(&host, QString());
    EXPECT_TRUE(trace.WaitFor("cleared"));
    // A new viewer for the same host ends the first one.
    QSignalSpy ended(&manager, &TZMListerManager::OnEmbeddedProcessTerminate);
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "c.txt"}, QString(), &host, false));
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_TRUE(trace.WaitFor("shown: " + dir + "c.txt"));
    // Closing from the manager: the process ends.
    QProcess *last = manager.Process(0)->JvProcess.get();
    QSignalSpy finished(last, &QProcess::finished);
    manager.Clear();
    EXPECT_TRUE(finished.count() > 0 || finished.wait(5000));
    EXPECT_EQ(manager.Count(), 0);
}

// The main window's skin and language reach a viewer that runs already:
// switched to Dark, its text view turns dark.
TEST(ViewerProcesses, SkinAndLanguageChangesReachARunningViewer)
{
    TTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha");
    TZMListerManager manager;
    manager.ExecutablePath = ZMTest::ExecutablePath();
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "a.txt"}, QString(), nullptr, false));
    ASSERT_TRUE(trace.WaitFor("shown: " + dir + "a.txt")) << qPrintable(trace.Text());
    manager.UpdateSkin("Dark");
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.Text().contains("skin: Dark"); }, 10000)) << qPrintable(trace.Text());
    const QString line = trace.Lines().filter("skin: Dark").first();
    EXPECT_LT(QColor(line.section(' ', 2, 2)).lightness(), 100) << qPrintable(line);
    manager.UpdateLang(1036);
    EXPECT_TRUE(trace.WaitFor("language: 1036")) << qPrintable(trace.Text());
    manager.Clear();
}

// The host's focus moves on before its new viewer has said a word: the
// viewer shows the latest file, not the one it was started for.
TEST(ViewerProcesses, AFileChangeMadeBeforeTheViewerAnswersIsNotLost)
{
    TTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    for (const char *name : {"first.txt", "latest.txt"})
        ZMTest::WriteFile(dir + name, name);
    TZMListerManager manager;
    manager.ExecutablePath = ZMTest::ExecutablePath();
    QWidget host;
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "first.txt"}, QString(), &host, false));
    manager.EmbeddedChangeFile(&host, dir + "latest.txt");
    ASSERT_TRUE(trace.WaitFor("shown: " + dir + "latest.txt")) << qPrintable(trace.Text());
    EXPECT_FALSE(trace.Text().contains("first.txt")) << qPrintable(trace.Text());
}

TEST(ViewerProcesses, AWrongTokenGetsNoFiles)
{
    TTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "secret.txt", "secret");
    TZMListerManager manager;
    manager.ExecutablePath = ZMTest::ExecutablePath();
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "secret.txt"}, QString(), nullptr, false));
    ASSERT_TRUE(trace.WaitFor("shown: " + dir + "secret.txt"));
    QFile::remove(trace.Path);
    QProcess intruder;
    intruder.start(ZMTest::ExecutablePath(),
                   {"-ZMViewerIPC", "0", manager.ServerName(), ZMRandomToken(), "0"});
    ASSERT_TRUE(trace.WaitFor("list: ")) << qPrintable(trace.Lines().join('\n'));
    EXPECT_FALSE(trace.Lines().join('\n').contains("secret")) << qPrintable(trace.Lines().join('\n'));
    intruder.kill();
    intruder.waitForFinished(5000);
}

// A child that becomes "nobody", connects to the server's socket and asks for
// a viewer's list: 0 when it got nothing back, 1 when it was answered, 2 when
// it could not connect.
int AskAsNobody(const QString &socketPath, const QByteArray &request)
{
    // Everything the child needs is made before the fork: the child of a
    // process with threads may not allocate (another thread may have held
    // the allocator's lock at the fork; under the sanitizers the child then
    // spun for good and the test with it).
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(qMin<qsizetype>(path.size(), sizeof(addr.sun_path) - 1)));
    QByteArray frame(request.size() + 5, '\0');
    const quint32 length = quint32(request.size() + 1);
    frame[0] = char(length >> 24), frame[1] = char(length >> 16), frame[2] = char(length >> 8), frame[3] = char(length);
    frame[4] = 'R';
    std::memcpy(frame.data() + 5, request.constData(), size_t(request.size()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0)
            ::_exit(2);
        (void)!::write(fd, frame.constData(), size_t(frame.size()));
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char answer[16];
        ::_exit(::read(fd, answer, sizeof(answer)) > 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ViewerProcesses, AnotherUserGetsNothingEvenWhereTheFolderLetsItIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "a");
    TZMListerManager manager;
    manager.ExecutablePath = "/bin/true"; // the record is all this test needs
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "a.txt"}, QString(), nullptr, false));
    const QString token = manager.Process(0)->ID;
    const QString socket = ZMChannelFolder() + manager.ServerName();
    const QByteArray request = TZMIPCMessage{token, {{"list", "ready"}}}.Encode();
    // The private folder keeps the other user out.
    EXPECT_EQ(AskAsNobody(socket, request), 2);
    // With the folder and socket opened up, the server itself refuses the peer.
    // Every folder on the way lets others pass for this part of the test.
    QList<QPair<QByteArray, mode_t>> opened;
    for (QString folder = ZMChannelFolder(); folder.size() > 1; folder = QFileInfo(folder).absolutePath()) {
        folder = QFileInfo(folder).absoluteFilePath();
        struct stat st {};
        const QByteArray native = QFile::encodeName(folder);
        if (::stat(native.constData(), &st) == 0 && (st.st_mode & 0011) != 0011) {
            opened.append({native, st.st_mode & 07777});
            ::chmod(native.constData(), (st.st_mode & 07777) | 0011);
        }
        if (folder == "/")
            break;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    std::atomic<int> result{-1};
    std::thread asker([&] { result = AskAsNobody(socket, request); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != -1; }, 20000));
    asker.join();
    for (const auto &[path, mode] : opened)
        ::chmod(path.constData(), mode);
    EXPECT_EQ(result.load(), 0) << "no answer to another user (1: answered, 2: could not connect, 3: could not become nobody)";
}

} // namespace

namespace {

// The main instance's exiftool serves the viewers it starts: they read
// through the pipe ends they inherit.
TEST(ViewerProcesses, AViewerReadsMetadataThroughTheSharedExiftool)
{
    if (ZMFindProgram("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    ZMTest::TViewerTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "notes.txt", "some notes\n");
    TZMListerManager manager;
    manager.ExecutablePath = ZMTest::ExecutablePath();
    manager.StartMasterExifToolStayOpen();
    ASSERT_NE(manager.MasterExifTool(), nullptr);
    const qint64 shared = manager.MasterExifTool()->InternalProcess();
    ASSERT_GT(shared, 0);
    ASSERT_TRUE(manager.CreateNewZMLister({dir + "notes.txt"}, QString(), nullptr, false));
    EXPECT_TRUE(trace.WaitFor(QStringLiteral("info: exiftool %1 read the file").arg(shared)))
        << qPrintable(trace.Text());
    // The main instance still reads through it between the viewer's turns.
    EXPECT_TRUE(manager.MasterExifTool()->GetExifInfo(dir + "notes.txt"));
    manager.Clear();
}

} // namespace

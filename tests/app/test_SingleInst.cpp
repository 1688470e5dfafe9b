// The single-instance gate: its message, and real second starts of the
// program against a first instance played by this test process.
#include "app/uSingleInst.h"
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"
#include "Utils/uSettingsFiles.h"

#include "zmBuildInfo.h"
#include "zmMainWindowFixture.h"
#include "frmLV/frmFrame2.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Encoder and decoder must be given the same tag. The tests use this value for both and Tag + 1 to
// stand for a foreign sender.
constexpr quint32 Tag = 0x5A4D5349;

// --- the message -------------------------------------------------------------

TEST(SingleInstMessage, RoundTripKeepsEveryByteAndEveryArgumentWhole)
{
    TForwardedStart start;
    start.WorkingFolder = ZMPathFromBytes("/home/u/caf\xE9");  // not UTF-8
    // The list mixes what a joined or re-parsed command line would lose: inner quotes and spaces,
    // an empty argument, a percent sequence and a byte that is not UTF-8. Each one has to come
    // back as its own element.
    start.Arguments = {"/usr/bin/zelmarosh", "-ZMLeft", "a b \"c\"", "", "%2", ZMPathFromBytes("x\xFFy")};
    start.ActivationToken = "kwin-123_TIME456";
    const auto back = DecodeForwardedStart(Tag, EncodeForwardedStart(Tag, start));
    ASSERT_TRUE(back);
    // Compared as bytes, because two strings could be equal after both had lost the odd byte to
    // the same replacement character.
    EXPECT_EQ(ZMPathToBytes(back->WorkingFolder), QByteArray("/home/u/caf\xE9"));
    EXPECT_EQ(back->Arguments, start.Arguments);
    EXPECT_EQ(ZMPathToBytes(back->Arguments.last()), QByteArray("x\xFFy"));
    EXPECT_EQ(back->ActivationToken, start.ActivationToken);
}

TEST(SingleInstMessage, ForeignOrDamagedMessagesAreRefused)
{
    TForwardedStart start;
    start.WorkingFolder = "/tmp";
    start.Arguments = {"zelmarosh", "-ZMLeft", "dir"};
    const QByteArray good = EncodeForwardedStart(Tag, start);
    // With no arguments the count is the last thing in the message, so changing the final byte
    // alters the count and nothing else.
    QByteArray lyingCount = EncodeForwardedStart(Tag, TForwardedStart{"/", {}, {}});
    lyingCount.chop(1); // the count field "0" ...
    lyingCount += "9";  // ... now claims nine arguments that are not there
    // The cuts are measured from the end, where the last argument "dir" lies: one byte less
    // shortens its 3 characters, while 5 bytes less removes them and reaches into the length in
    // front. The oversized length is 0xFFFFFFF0, near the top of the 32-bit range, so an unguarded
    // "offset + length" in 32 bits would wrap round.
    struct TCase
    {
        const char *Name;
        QByteArray Message;
    } cases[] = {
        {"another tag", EncodeForwardedStart(Tag + 1, start)},
        {"empty", QByteArray()},
        {"cut inside a length", good.left(good.size() - 5)},
        {"cut inside the last argument", good.left(good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"argument count beyond the message", lyingCount},
        {"a length larger than the message", good.left(4) + QByteArray("\xFF\xFF\xFF\xF0", 4)},
    };
    for (const TCase &c : cases)
        EXPECT_FALSE(DecodeForwardedStart(Tag, c.Message)) << c.Name;
    // The control: the undamaged message decodes, so the refusals above come from the damage and
    // not from the sample itself.
    EXPECT_TRUE(DecodeForwardedStart(Tag, good));
}

// --- second starts of the real program --------------------------------------

// The first instance, played by the test: a gate under the program's channel
// name (or another version's) that records what it is handed.
class TTestGate : public TSingleInst
{
public:
    explicit TTestGate(const QString &version = QStringLiteral(ZM_VERSION_TEXT)) : FVersion(version) {}
    // The version is part of the name, so a gate made with "9.9.9" listens on a different channel
    // from the program's. The socket tests also append this name to ZMChannelFolder() to get the
    // socket's path.
    QString GetMainWindowClassName() const override { return QStringLiteral("Zelmarosh.") + FVersion; }
    QString FVersion;
};

// Gives each test a settings file, a start folder containing "rel/dir" and a path for the window
// picture. The second start is a real child process while the first instance lives in this one, so
// a test must not block this process's event loop while the child waits for an answer.
class SingleInstTwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSettingsPaths();
        QDir().mkpath(IniFolder);
        // The setting goes through a file because the child is a separate process and cannot see
        // variables set here. TearDown removes it so that it does not carry over into other tests.
        ZMTest::WriteFile(SettingsFilePath, "[General]\nRunOnce=1\n");
        FStartFolder = ZMTest::NewTempFolder("cwd");
        QDir().mkpath(FStartFolder + "rel/dir");
        // Only the folder is made here. The picture must not exist yet, since its presence after a
        // run is what counts as "opened its own window".
        FGrab = ZMTest::NewTempFolder("grab") + "window.png";
    }
    void TearDown() override { QFile::remove(SettingsFilePath); }

    struct TRun
    {
        // The defaults describe a run that did not finish, which is also what a test gets when it
        // uses TRun{} in place of a start.
        bool Finished = false;
        int ExitCode = -1;
        qint64 Ms = 0;
        bool OwnWindow = false; // it painted a main window of its own
    };

    // Starts the program in the start folder and keeps this process's event
    // loop running (the first instance answers from it) until it ends.
    TRun SecondStart(const QStringList &arguments, const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        QProcess process;
        process.setWorkingDirectory(FStartFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZM_GRAB_WINDOW", FGrab); // a window of its own saves a picture and ends
        // Hand-over tests expect exactly this text to arrive as the ActivationToken.
        env.insert("DESKTOP_STARTUP_ID", "test-launcher_TIME42");
        // Runs after the defaults above, so a test can replace or remove any of them.
        if (adjust)
            adjust(env);
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(ZMTest::ExecutablePath(), arguments);
        TRun run;
        // qWaitFor keeps handling events while it waits. A blocking waitForFinished() here would
        // stop the gate in this process from answering, and the child would give up and open its
        // own window.
        run.Finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
        run.Ms = clock.elapsed();
        run.ExitCode = process.exitCode();
        // The picture is checked and then deleted at once, because the table test reuses the same
        // path and a leftover would make the next case look as if it had opened a window.
        run.OwnWindow = QFile::exists(FGrab);
        QFile::remove(FGrab);
        if (!run.Finished) {
            process.kill();
            process.waitForFinished();
        }
        return run;
    }

    QString FStartFolder;
    QString FGrab;
};

TEST_F(SingleInstTwoProcesses, SecondStartHandsOverOrOpensItsOwnWindow)
{
    enum TFirst { Accepts, Refuses, NeverAnswers, OtherVersion, Nobody };
    struct TCase
    {
        const char *Name;
        TFirst First;
        QStringList Arguments;
        bool HandedOver;
    } cases[] = {
        {"a folder after -ZMLeft goes to the running window", Accepts, {"-ZMLeft", "rel/dir"}, true},
        {"both sides", Accepts, {"-ZMRight", "/tmp", "-ZMLeft", "rel/dir"}, true},
        {"a file alone is handed over too (the window ignores it)", Accepts, {"some.txt"}, true},
        {"no argument only brings the window forward", Accepts, {}, true},
        {"-New bypasses the gate", Accepts, {"-New", "-ZMLeft", "rel/dir"}, false},
        {"-New after Qt's options bypasses it too", Accepts, {"-style", "fusion", "-New"}, false},
        {"-New further on is a folder's name, not the switch", Accepts, {"-ZMLeft", "-New"}, true},
        {"a tool's switch without its argument is the main window's", Accepts, {"-ZMHash"}, true},
        {"a window that refuses", Refuses, {"-ZMLeft", "rel/dir"}, false},
        {"another version is not seen", OtherVersion, {"-ZMLeft", "rel/dir"}, false},
        {"no running window", Nobody, {"-ZMLeft", "rel/dir"}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TForwardedStart> received;
        TTestGate gate(c.First == OtherVersion ? QStringLiteral("9.9.9") : QStringLiteral(ZM_VERSION_TEXT));
        // A refusing window is a gate that listens without a handler. The other-version gate does
        // get one, so a message that reached it by mistake would show up in the list and fail the
        // case.
        if (c.First == Accepts || c.First == OtherVersion)
            gate.OnProcessParam = [&received](const TForwardedStart &start) { received << start; };
        if (c.First != Nobody)
            ASSERT_TRUE(gate.Listen());

        const TRun run = SecondStart(c.Arguments);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0);
        // Exactly one of the two outcomes must happen: a start that hands over opens no window,
        // and one that does not hand over must still open its own.
        EXPECT_EQ(run.OwnWindow, !c.HandedOver);
        if (!c.HandedOver) {
            EXPECT_TRUE(received.isEmpty());
            continue;
        }
        ASSERT_EQ(received.size(), 1);
        // The child's working folder is reported with symbolic links resolved and no trailing
        // slash, so the expected path is put in the same form.
        EXPECT_EQ(received[0].WorkingFolder, QDir(FStartFolder).canonicalPath());
        // Element 0 is the program's own name. The rest must arrive unchanged: "rel/dir" stays
        // relative, which is why the working folder travels with it.
        EXPECT_EQ(received[0].Arguments.mid(1), c.Arguments);
        EXPECT_EQ(received[0].ActivationToken, "test-launcher_TIME42");
    }
}

TEST_F(SingleInstTwoProcesses, AFirstInstanceThatNeverAnswersHoldsTheSecondUpAbout3s)
{
    // Listens under the program's name but never answers a request.
    TZMChannelServer silent;
    ASSERT_TRUE(silent.Listen(TTestGate().GetMainWindowClassName()));
    const TRun run = SecondStart({"-ZMLeft", "rel/dir"});
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.OwnWindow);
    // Only a lower bound, slightly under 3 s to allow for timer slack. The measured time also
    // includes starting the program and painting its window, which depends on the machine.
    EXPECT_GE(run.Ms, 2900) << "it waited for the answer";
}

TEST_F(SingleInstTwoProcesses, TheHandOverComesBeforeAnyDisplayIsOpened)
{
    // An X11 start with no X server to reach: building the application object
    // would end the process, so only a gate that runs before it hands over.
    TTestGate gate;
    QList<TForwardedStart> received;
    gate.OnProcessParam = [&received](const TForwardedStart &start) { received << start; };
    ASSERT_TRUE(gate.Listen());
    // "xcb" replaces the "offscreen" that SecondStart sets by default.
    const TRun run = SecondStart({"-ZMLeft", "rel/dir"}, [](QProcessEnvironment &env) {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
    });
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].Arguments.mid(1), QStringList({"-ZMLeft", "rel/dir"}));
}

// Becomes another user that keeps only the right to pass folder permissions,
// so it can reach and write the private channel folder.
bool BecomeForeignUser()
{
    ::prctl(PR_SET_KEEPCAPS, 1);
    // The groups are changed first, because after the user change the process may no longer alter
    // them. PR_SET_KEEPCAPS preserves the permitted capabilities across that change, but the
    // effective ones are still cleared, so they are set again below.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of this interface takes two 32-bit halves. CAP_DAC_OVERRIDE lies in the first, and
    // the zeroed rest drops every other capability.
    __user_cap_data_struct data[2]{};
    data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(SingleInstTwoProcesses, AServerOfAnotherUserIsNotBelieved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Another user's process in the program's place, answering "1" to anything.
    const QByteArray socketPath = ZMPathToBytes(ZMChannelFolder() + TTestGate().GetMainWindowClassName());
    ::unlink(socketPath.constData());
    // The child writes one byte once it is listening, so the second start cannot run before there
    // is something to connect to.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        ::close(ready[0]);
        if (!BecomeForeignUser())
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        // Serves until the parent kills it. The reply is a full positive answer of 6 bytes: the
        // big-endian length 2, then 'A' and '1'.
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[4096];
            (void)!::recv(peer, buffer, sizeof(buffer), 0);
            (void)!::send(peer, "\0\0\0\2A1", 6, MSG_NOSIGNAL);
            ::close(peer);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child exits early, read() returns 0
    // instead of blocking for good.
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // The assertions wait until the child is killed and reaped and the socket removed, because a
    // failing ASSERT leaves the function at once and would skip that cleanup.
    const TRun run = listening ? SecondStart({"-ZMLeft", "rel/dir"}) : TRun{};
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    ::unlink(socketPath.constData());
    ASSERT_TRUE(listening);
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.OwnWindow);
}

// --- what the running window does with a hand-over -------------------------

QString AsFolder(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// Adds nothing to the fixture but a suite name of its own. These tests call the window directly,
// without a second process.
class SingleInstWindow : public TMainWindowFixture
{
};

TEST_F(SingleInstWindow, HandedOverPathsOpenAgainstTheSendersFolder)
{
    auto window = NewActiveWindow({});
    const QString senderFolder = QDir(FLeft).absolutePath(); // holds "sub"
    QDir().mkdir(FRight + "deeper");
    // The cases run in order on one window and the panes are not reset between them. The last two
    // expect FRight + "deeper/" on the right because the second case left it there.
    struct TCase
    {
        const char *Name;
        QStringList CommandLine;
        QString Left, Right; // where the panes end
    } cases[] = {
        {"relative path after -ZMLeft: the sender's folder, not ours", {"zm", "-ZMLeft", "sub"}, FLeft + "sub/", FRight},
        {"both sides, right first", {"zm", "-ZMRight", FRight + "deeper", "-ZMLeft", FLeft}, FLeft, FRight + "deeper/"},
        {"-ZMLeft as the last argument changes nothing", {"zm", "-ZMLeft"}, FLeft, FRight + "deeper/"},
        {"a file path alone is ignored", {"zm", "file.txt"}, FLeft, FRight + "deeper/"},
    };
    window->Frame21()->ChangePath(FLeft);
    window->Frame22()->ChangePath(FRight);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        window->ProcessCommandLine(c.CommandLine, senderFolder);
        for (auto [pane, expected] : {std::pair{window->Frame21(), c.Left}, std::pair{window->Frame22(), c.Right}}) {
            // A path change may finish later, so the test waits for both the path and the end of
            // the refresh before the next case starts. The comparison after it repeats the check
            // to print both paths on failure.
            EXPECT_TRUE(QTest::qWaitFor([&] { return AsFolder(pane->ReturnPath()) == expected && !pane->IsRefreshing(); }, 5000));
            EXPECT_EQ(AsFolder(pane->ReturnPath()), expected);
        }
    }
}

TEST_F(SingleInstWindow, TheRestoreBringsTheWindowBackFromTheTaskbar)
{
    auto window = NewActiveWindow({});
    window->showMinimized();
    // The minimised state may arrive through the event loop, and restoring before that would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000));
    window->RestoreMainWindow(QStringLiteral("launcher_TIME1"));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    window->hide(); // as in the tray
    window->RestoreMainWindow(QString());
    EXPECT_TRUE(window->isVisible());
}

// --- peers the receiver refuses ----------------------------------------------

// Connects from a forked child, optionally as another user that keeps only
// the right to pass folder permissions (so it reaches the private socket and
// SO_PEERCRED names the foreign uid), sends the bytes and reports whether the
// answer "1" came back.
int ChildSends(const QByteArray &socketPath, const QByteArray &bytes, bool foreignUid)
{
    // The parent gets the child's pid back at once, and the result comes later as the exit status:
    // 1 for the answer "1", 0 for none, 3 or 4 when the set-up failed. A broken set-up therefore
    // cannot pass for a refusal.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (foreignUid && !BecomeForeignUser())
        ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        ::_exit(4);
    // A large message may go out in several pieces. MSG_NOSIGNAL turns a closed connection into an
    // error return, where SIGPIPE would kill the child and lose its exit status.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the receiver dropped us
        sent += n;
    }
    char answer[6] = {};
    pollfd wait{fd, POLLIN, 0};
    // A connection closed early gives fewer than 6 bytes and counts as no answer. The 5 s limit
    // stays well inside the 15 s the parent waits.
    if (::poll(&wait, 1, 5000) > 0 && ::recv(fd, answer, sizeof(answer), MSG_WAITALL) == 6 && answer[5] == '1')
        ::_exit(1);
    ::_exit(0);
}

QByteArray Frame(const QByteArray &payload, quint32 announced = 0)
{
    QByteArray frame(4, '\0');
    // The length counts the 'R' as well as the payload, so 20 payload bytes announce 21 and make a
    // frame of 25. A non-zero "announced" replaces the true length.
    qToBigEndian<quint32>(announced ? announced : quint32(payload.size() + 1), frame.data());
    return frame + 'R' + payload;
}

TEST(SingleInstPeers, OtherUsersAndOversizedMessagesAreRefusedUnread)
{
    TTestGate gate;
    QList<TForwardedStart> received;
    gate.OnProcessParam = [&received](const TForwardedStart &start) { received << start; };
    ASSERT_TRUE(gate.Listen());
    const QByteArray socketPath = ZMPathToBytes(ZMChannelFolder() + gate.GetMainWindowClassName());
    const QByteArray message = EncodeForwardedStart(gate.GetCopyDataTag(), TForwardedStart{"/", {"zm", "-ZMLeft", "/"}, {}});
    // The argument alone is already MaxMessage characters long, so the folder, tag and lengths
    // around it push the message over the limit.
    const QByteArray big = EncodeForwardedStart(gate.GetCopyDataTag(),
                                                TForwardedStart{"/", {"zm", QString(TSingleInst::MaxMessage, 'x')}, {}});
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        bool ForeignUid;
        bool Accepted;
    } cases[] = {
        {"this user, a good message", Frame(message), false, true},
        {"another user, the same message", Frame(message), true, false},
        {"this user, a message over the limit", Frame(big), false, false},
        {"this user, a frame that only announces a huge length", Frame("x", 0x7FFFFFF0), false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Leaves out just this case, where GTEST_SKIP would end the test and lose the cases that
        // need no root.
        if (c.ForeignUid && ::geteuid() != 0) {
            std::cout << "skipped (needs root to act as another user): " << c.Name << "\n";
            continue;
        }
        received.clear();
        const pid_t child = ChildSends(socketPath, c.Bytes, c.ForeignUid);
        int status = 0;
        // Polls with WNOHANG because the gate answers from this process's event loop; a blocking
        // waitpid() would keep the child from ever getting its answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.Accepted ? 1 : 0);
        EXPECT_EQ(received.size(), c.Accepted ? 1 : 0);
    }
}

} // namespace

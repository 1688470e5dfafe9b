// Our FTP client against a scripted server (odd replies no real server
// sends) and against pyftpdlib on 127.0.0.1: login, listings, transfers,
// the operations as jobs with their questions answered from a table, FTPS.
#include "fileops/uFileOpTypes.h"
#include "lang/uLang.h"
#include "nonwinfs/trdFTP.h"
#include "nonwinfs/uFTPClient.h"
#include "platform/uFileSystem.h"
#include "zmFTPKit.h"
#include "zmTestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <deque>

using ZMFTPKit::TPyFtpd;
using ZMFTPKit::TVsftpd;
using ZMFTPKit::TScriptedServer;

namespace {

// Plain login options for a server on this machine. The time-out of 5 seconds bounds how long a
// failing test can hang; tests about time-outs, TLS or other users change the returned copy.
TFTPConnectOptions Options(quint16 port, const QString &password = QStringLiteral("secret"))
{
    TFTPConnectOptions o;
    o.Host = QStringLiteral("127.0.0.1");
    o.Port = port;
    o.UserName = QStringLiteral("user");
    o.Password = password;
    o.TimeoutMs = 5000;
    return o;
}

// Builds the PASV reply, in which the port travels as two bytes. Port 50000 is sent as 195,80,
// since 195 * 256 + 80 = 50000. The host uses commas too, and may be given to name some other
// machine.
QByteArray Pasv(quint16 port, const char *host = "127,0,0,1")
{
    return QByteArray("227 Entering Passive Mode (") + host + ',' + QByteArray::number(port / 256) + ','
           + QByteArray::number(port % 256) + ").\r\n";
}

// Logged in on a scripted server with FEAT answered multi-line and split.
void ScriptLogin(TScriptedServer &server)
{
    // The replies that a successful login needs. Where a test wants another answer to one of these
    // commands, it adds its own rule before calling this, and the earlier rule counts.
    server.Rule("USER", "331 password please\r\n");
    server.Rule("PASS", "230 in\r\n");
    server.Rule("SYST", "215 UNIX Type: L8\r\n");
    server.Rule({"FEAT", {"211-Features:\r\n MDTM\r\n ML", "SD\r\n SIZE\r\n", "211 End\r\n"}, {}, true, false});
    server.Rule("TYPE", "200 binary\r\n");
}

// Covers replies in odd shapes: a greeting of several lines, a feature list cut in the middle of a
// word, and a PASV reply naming a foreign host. The same session then shows that bad names are
// stopped before they reach the wire.
TEST(FTPClient, ScriptedRepliesSplitAndMultiLine)
{
    TScriptedServer server("220-Welcome\r\n220-to the\r\n220 scripted server\r\n");
    ScriptLogin(server);
    // Refusing EPSV makes the client fall back to PASV, the reply this test is about.
    server.Rule("EPSV", "500 no EPSV\r\n");
    // The PASV reply names another host: the data connection still goes to
    // the control connection's peer.
    TScriptedServer::TRule pasv{"PASV", {}, {}, true, false};
    server.Rule("CWD", "250 ok\r\n");
    ASSERT_TRUE(server.Start());
    // The data port is asked for after Start, so this rule cannot be written along with the others
    // above.
    pasv.Parts << Pasv(server.DataPort(), "10,1,2,3");
    server.Rule(pasv);
    // The first line is the folder's own entry (type=cdir). It must be dropped, which leaves one
    // entry.
    server.Rule({"MLSD", {"150 here\r\n"}, "type=cdir; .\r\ntype=file;size=3; a.txt\r\n", true, false});

    const auto session = TZMFTPSend::Create(Options(server.Port()));
    TZMFTPSend &client = *session;
    QStringList log;
    // Set before Login, so that the log holds the login from its first line.
    client.OnLog = [&](const QString &line) { log << line; };
    ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
    EXPECT_TRUE(client.UsesMLSD()); // found although "MLSD" came in two pieces
    TFTPListing listing;
    ASSERT_TRUE(client.List(QString(), listing)) << client.LastError().toStdString();
    ASSERT_EQ(listing.Entries.size(), 1);
    EXPECT_EQ(listing.Entries[0].Name, QStringLiteral("a.txt"));
    // The log shows that a password was sent, once, without showing it; the next check looks for
    // the password itself in the whole log.
    EXPECT_TRUE(log.filter(QStringLiteral("PASS <hidden>")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral("secret")).isEmpty());
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("<user@127.0.0.1 ")));

    // A name with a line break or NUL is never sent.
    const int before = server.Received().size();
    for (const QString &bad : {QStringLiteral("a\r\nDELE x"), QStringLiteral("b\nc"), QString(QChar(0)) + u'x'})
        EXPECT_FALSE(client.ChangeDir(bad));
    EXPECT_EQ(server.Received().size(), before);
    // Refusing a name is a local matter and must not cost the connection.
    EXPECT_TRUE(client.IsConnected());
}

// A transfer whose server goes away after 1000 bytes must fail, even though the data that came was
// taken without trouble.
TEST(FTPClient, CloseMidTransferFails)
{
    TScriptedServer server;
    ScriptLogin(server);
    server.Rule("EPSV", "500 no\r\n");
    ASSERT_TRUE(server.Start());
    // Added after Start, which is when the data port is known.
    server.Rule("PASV", Pasv(server.DataPort()));
    server.Rule({"RETR", {"150 sending\r\n"}, QByteArray(1000, 'x'), false, true});
    const auto session = TZMFTPSend::Create(Options(server.Port()));
    TZMFTPSend &client = *session;
    ASSERT_TRUE(client.Login());
    QByteArray got;
    // The sink accepts each block, so the false result can only come from the way the transfer
    // ended.
    EXPECT_FALSE(client.Retrieve(QStringLiteral("big"), [&](const char *d, qint64 n) {
        got.append(d, n);
        return true;
    }));
    // The client must notice that the control connection is gone as well, and not offer it for
    // further commands.
    EXPECT_FALSE(client.IsConnected());
}

// However the replies to an abort come, the client reads them all: the
// transfer's own reply (226 when it had ended, 426 when cut, or none) and
// ABOR's (one or two), and the next command reads its own reply.
TEST(FTPClient, RepliesStayInStepWhateverAnAbortBrings)
{
    // TransferReply is what the server says when the data ends, and AborReplies what ABOR brings.
    // Reading too few replies leaves one behind for the next command; waiting for one too many
    // stalls until the time-out.
    const struct
    {
        const char *Name;
        QByteArray TransferReply;
        QList<QByteArray> AborReplies;
    } cases[] = {
        {"transfer ended, then ABOR", "226 done\r\n", {"226 aborted\r\n"}},
        {"transfer cut, then ABOR", "426 cut\r\n", {"226 aborted\r\n"}},
        {"ABOR alone", {}, {"225 no transfer\r\n"}},
        {"both from ABOR, in one write", {}, {"426 cut\r\n226 aborted\r\n"}},
        {"both from ABOR, apart", {}, {"426 cut\r\n", "226 aborted\r\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        ScriptLogin(server);
        server.Rule("EPSV", "500 no\r\n");
        // NOOP is given a reply, so that a client using it to find its place in the replies gets a
        // plain 200.
        server.Rule("NOOP", "200 ok\r\n");
        server.Rule({"ABOR", c.AborReplies, {}, true, false});
        server.Rule("PWD", "257 \"/home\"\r\n");
        ASSERT_TRUE(server.Start());
        server.Rule("PASV", Pasv(server.DataPort()));
        // The data is 64 KiB, while the sink below gives up at the first block, so the transfer is
        // broken off by the client and not by the server.
        TScriptedServer::TRule retr{"RETR", {"150 sending\r\n"}, QByteArray(64 * 1024, 'x'), true, false};
        // Sent once the data is over; empty in the rows where only ABOR is answered.
        retr.DataEnd = c.TransferReply;
        server.Rule(retr);
        server.Rule({"MLSD", {"150 here\r\n"}, "type=file;size=3; a.txt\r\n", true, false});
        const auto session = TZMFTPSend::Create(Options(server.Port()));
        TZMFTPSend &client = *session;
        ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
        // The sink refuses the first block (a write failure): the transfer is aborted.
        EXPECT_FALSE(client.Retrieve(QStringLiteral("file"), [](const char *, qint64) { return false; }));
        // Refusing data is no reason to drop the connection: the checks below go on using this
        // session.
        ASSERT_TRUE(client.IsConnected()) << client.LastError().toStdString();
        TFTPListing listing;
        // A listing takes several commands and replies. With a reply left over from the abort, one
        // of them would be read as the answer to another, and the listing would fail or come out
        // wrong.
        ASSERT_TRUE(client.List(QString(), listing)) << client.LastError().toStdString();
        ASSERT_EQ(listing.Entries.size(), 1);
        EXPECT_EQ(listing.Entries[0].Name, QStringLiteral("a.txt"));
        QString folder;
        // PWD comes last to show that the listing, too, left no reply behind: a stray 226 here
        // would not give a folder.
        EXPECT_TRUE(client.PrintDir(folder));
        EXPECT_EQ(folder, QStringLiteral("/home"));
    }
}

// The end of a session is logged: the server took QUIT, or it did not; a
// connection that never logged in has no session to end.
TEST(FTPClient, LogoutSaysHowTheSessionEnded)
{
    // The table type has a name because its rows hold a whole scripted rule for QUIT.
    struct TCase
    {
        const char *Name;
        bool LoginRefused;
        TScriptedServer::TRule Quit;
        QString Expected; // the end of the last log line; empty: no LOGOUT line
    };
    const TCase cases[] = {
        {"answered", false, {"QUIT", {"221 bye\r\n"}, {}, true, false}, QStringLiteral(" : LOGOUT from user@127.0.0.1")},
        {"no answer", false, {"QUIT", {}, {}, true, true}, QStringLiteral(" : LOGOUT FAILED!")},
        {"never in", true, {"QUIT", {"221 bye\r\n"}, {}, true, false}, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        // Added before ScriptLogin, whose own PASS rule accepts the password: the first rule for a
        // command is the one that counts.
        if (c.LoginRefused)
            server.Rule("PASS", "530 no\r\n");
        ScriptLogin(server);
        server.Rule(c.Quit);
        ASSERT_TRUE(server.Start());
        const auto session = TZMFTPSend::Create(Options(server.Port()));
        TZMFTPSend &client = *session;
        QStringList log;
        client.OnLog = [&log](const QString &line) { log << line; };
        EXPECT_EQ(client.Login(), !c.LoginRefused) << client.LastError().toStdString();
        // Called in the refused case as well, where it must add no LOGOUT line to the log.
        client.Logout();
        ASSERT_FALSE(log.isEmpty());
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(log.filter(QStringLiteral("LOGOUT")).isEmpty()) << log.join(u'\n').toStdString();
            continue;
        }
        EXPECT_TRUE(log.last().endsWith(c.Expected)) << log.last().toStdString();
        // Stamped like the login lines: "yyyy-MM-dd hh:mm:ss : ...".
        EXPECT_TRUE(QDateTime::fromString(log.last().left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    }
}

// With TLS asked for, a server that refuses AUTH must end the login. Going on without it would
// send the name and password in the clear.
TEST(FTPClient, AuthTlsRefusedSendsNoUser)
{
    TScriptedServer server;
    server.Rule("AUTH", "500 no TLS here\r\n");
    ScriptLogin(server);
    ASSERT_TRUE(server.Start());
    TFTPConnectOptions o = Options(server.Port());
    o.AutoTLS = true;
    const auto session = TZMFTPSend::Create(o);
    TZMFTPSend &client = *session;
    EXPECT_FALSE(client.Login());
    // The server's own words are passed on, so the user learns why the login failed.
    EXPECT_TRUE(client.LastError().contains(QStringLiteral("no TLS here"))) << client.LastError().toStdString();
    // Gives a USER command that was sent after all time to reach the server, before the list of
    // received lines is read.
    QTest::qWait(100);
    for (const QByteArray &line : server.Received())
        EXPECT_FALSE(line.startsWith("USER")) << line.constData();
    EXPECT_FALSE(client.IsConnected());
}

TEST(FTPClient, SilentServerTimesOut)
{
    TScriptedServer server(""); // accepts, never greets
    ASSERT_TRUE(server.Start());
    TFTPConnectOptions o = Options(server.Port());
    // Shorter than the usual 5 seconds, to keep the test quick.
    o.TimeoutMs = 500;
    const auto session = TZMFTPSend::Create(o);
    TZMFTPSend &client = *session;
    EXPECT_FALSE(client.Login()); // without its time-out it waits for good
}

// ---------------------------------------------------------------- against pyftpdlib

struct TServerTree
{
    // Ends with a slash, like the other temporary folders, so names are appended directly. It is
    // set before the constructor's body runs, which fills it.
    QString Root = ZMTest::NewTempFolder(QStringLiteral("ftproot"));
    // Fills the server's folder with one example of each case the operations must handle: a file
    // at the top, nested files, an empty folder and a link to a folder.
    TServerTree()
    {
        ZMTest::WriteFile(Root + QStringLiteral("top.txt"), "top");
        ZMTest::WriteFile(Root + QStringLiteral("dir/one.txt"), "one");
        ZMTest::WriteFile(Root + QStringLiteral("dir/sub/two.bin"), QByteArray(300000, 'b'));
        QDir().mkpath(Root + QStringLiteral("dir/empty"));
        QDir().mkpath(Root + QStringLiteral("elsewhere"));
        ZMTest::WriteFile(Root + QStringLiteral("elsewhere/secret.txt"), "s");
        // The link leads out of dir to a folder with a file of its own. If a download or a
        // deletion of dir followed it, secret.txt would be copied or lost.
        QFile::link(Root + QStringLiteral("elsewhere"), Root + QStringLiteral("dir/link"));
    }
};

// Runs the same steps twice, with the server offering MLSD and without it, since the client reads
// two different listing formats.
TEST(FTPClient, ListsAndTransfersWithPyftpdlib)
{
    for (const bool mlsd : {true, false}) {
        TServerTree tree;
        // The second option takes MLSD away from the server. The client must notice this by itself
        // and list the folder the older way.
        TPyFtpd server(tree.Root, {false, !mlsd});
        ASSERT_TRUE(server.Running());
        const auto session = TZMFTPSend::Create(Options(server.Port));
        TZMFTPSend &client = *session;
        ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
        EXPECT_EQ(client.UsesMLSD(), mlsd);
        ASSERT_TRUE(client.ChangeDir(QStringLiteral("/dir")));
        TFTPListing listing;
        ASSERT_TRUE(client.List(QString(), listing));
        QStringList names;
        // Folders get a slash, so that a file and a folder of the same name would be told apart in
        // the checks below.
        for (const TFTPListEntry &e : listing.Entries)
            names << e.Name + (e.IsFolder ? QStringLiteral("/") : QString());
        names.sort();
        // Counts the matches, so a file listed twice would fail too.
        EXPECT_EQ(names.filter(QStringLiteral("one.txt")).size(), 1);
        EXPECT_TRUE(names.contains(QStringLiteral("sub/")));
        EXPECT_TRUE(names.contains(QStringLiteral("empty/")));
        EXPECT_FALSE(names.contains(QStringLiteral("./")));
        EXPECT_FALSE(names.contains(QStringLiteral("../")));

        QByteArray got;
        // An absolute path while the session stands in /dir: the path must be taken as given, not
        // joined to the current folder.
        ASSERT_TRUE(client.Retrieve(QStringLiteral("/dir/sub/two.bin"), [&](const char *d, qint64 n) {
            got.append(d, n);
            return true;
        }));
        EXPECT_EQ(got, QByteArray(300000, 'b'));
        QByteArray up(700000, 'u');
        qint64 at = 0;
        // The client asks for data until it has none left. Each call copies at most capacity bytes
        // and moves the position on; at the end the difference is 0, and returning 0 ends the
        // upload.
        ASSERT_TRUE(client.Store(QStringLiteral("/up.bin"), up.size(), [&](char *buffer, qint64 capacity) {
            const qint64 n = qMin(capacity, qint64(up.size()) - at);
            memcpy(buffer, up.constData() + at, size_t(n));
            at += n;
            return n;
        }));
        EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("up.bin")), up);
        // The size goes ahead of the file, and the server (which can resume)
        // is told the upload starts at 0.
        const QString served = server.ServerLog();
        // Each search starts where the one before it ended, so the three commands must come in
        // this order. The check that allo was found comes first, because a search started from -1
        // would begin at the end of the text.
        const qsizetype allo = served.indexOf(QStringLiteral("<- ALLO 700000"));
        const qsizetype rest = served.indexOf(QStringLiteral("<- REST 0"), allo);
        EXPECT_TRUE(allo >= 0 && rest > allo && served.indexOf(QStringLiteral("<- STOR /up.bin"), rest) > rest)
            << served.toStdString();
        QString pwd;
        ASSERT_TRUE(client.PrintDir(pwd));
        // The transfers by absolute path must have left the current folder as ChangeDir set it.
        EXPECT_EQ(pwd, QStringLiteral("/dir"));
        client.Logout();
    }
}

// Before STOR the client announces the size with ALLO, whose answer does not
// matter, and, to a server that announced REST, says REST 0, which must be
// taken: a server that will not start at 0 gets no STOR.
TEST(FTPClient, AnUploadAnnouncesItsSizeAndStartsAtZero)
{
    // The uploaded file is empty, so the size announced is 0 and the table can hold the commands
    // in full. The last row stops at REST 0: a server that might append or write at another place
    // must not be sent the data.
    const struct
    {
        const char *Name;
        QByteArray Features;
        QByteArray Allo, Rest; // the replies; empty: "502 not scripted"
        QList<QByteArray> Sent; // from ALLO on
        bool Stored;
    } cases[] = {
        {"no REST, ALLO refused", "211-Features:\r\n SIZE\r\n211 End\r\n", {}, {}, {"ALLO 0", "STOR up.bin"}, true},
        {"REST announced", "211-Features:\r\n REST STREAM\r\n SIZE\r\n211 End\r\n", "202 no need\r\n",
         "350 restarting at 0\r\n", {"ALLO 0", "REST 0", "STOR up.bin"}, true},
        {"REST announced but refused", "211-Features:\r\n REST STREAM\r\n211 End\r\n", "202 no need\r\n",
         "554 not now\r\n", {"ALLO 0", "REST 0"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        server.Rule("USER", "331 password please\r\n");
        server.Rule("PASS", "230 in\r\n");
        server.Rule("SYST", "215 UNIX Type: L8\r\n");
        server.Rule("FEAT", c.Features);
        server.Rule("TYPE", "200 binary\r\n");
        server.Rule("EPSV", "500 no\r\n");
        // Without a rule the server answers that the command is not scripted, which is how the
        // first row has ALLO refused.
        if (!c.Allo.isEmpty())
            server.Rule("ALLO", c.Allo);
        if (!c.Rest.isEmpty())
            server.Rule("REST", c.Rest);
        ASSERT_TRUE(server.Start());
        server.Rule("PASV", Pasv(server.DataPort()));
        server.Rule({"STOR", {"150 send it\r\n"}, QByteArray(""), true, false});
        const auto session = TZMFTPSend::Create(Options(server.Port()));
        TZMFTPSend &client = *session;
        ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
        // A source that returns 0 at its first call is an empty file, which still has to be
        // created with STOR.
        EXPECT_EQ(client.Store(QStringLiteral("up.bin"), 0, [](char *, qint64) { return qint64(0); }), c.Stored)
            << client.LastError().toStdString();
        const QList<QByteArray> received = server.Received();
        const qsizetype allo = received.indexOf("ALLO 0");
        ASSERT_GE(allo, 0);
        // One command more than expected is taken, so that an extra one shows up. In the refused
        // row a STOR after REST 0 would make the list three long instead of two.
        EXPECT_EQ(received.mid(allo, c.Sent.size() + 1), c.Sent);
        if (!c.Stored)
            EXPECT_TRUE(client.LastError().startsWith(QStringLiteral("554"))) << client.LastError().toStdString();
    }
}

// The server's refusal, with its code 530, must reach the caller through LastError.
TEST(FTPClient, WrongPasswordFails)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const auto session = TZMFTPSend::Create(Options(server.Port, QStringLiteral("wrong")));
    TZMFTPSend &client = *session;
    EXPECT_FALSE(client.Login());
    EXPECT_TRUE(client.LastError().contains(QStringLiteral("530"))) << client.LastError().toStdString();
}

// ---------------------------------------------------------------- operations as jobs

// Runs an operation on a job, answering its questions from a list (Yes when
// the list is empty) and noting them.
struct TOperationRun
{
    // Button codes for the coming questions, used up from the front. Once empty, the answer is
    // Yes.
    std::deque<int> Answers;
    // The notes grow from one Run to the next, so a test that runs several operations with one
    // object clears them before counting.
    QStringList Questions;
    QStringList Logs; // the log each question offers
    QList<quint32> Buttons;
    QList<int> Types;
    QStringList Log;
    // Cancels as soon as some bytes have moved, so that the cancel meets a transfer in progress
    // and not the login.
    bool CancelOnFirstProgress = false;
    // Paused from the transfer itself once its first bytes moved; once the
    // pause holds the worker, the user resumes or cancels.
    enum class TPause { None, ThenResume, ThenCancel } Pause = TPause::None;
    qint64 HeldAt = -1; // bytes moved when the pause held the worker; -1: never held

    // Starts the operation on the job's worker and keeps this thread's events running until it
    // ends. Questions come to this thread through the event loop, so waiting without events would
    // leave the worker without its answer.
    TZMJobResult Run(const TFTPOperationRequest &request)
    {
        TZMJob job;
        // Atomic because the handler below runs in the thread that reports the progress, not in
        // the test's own.
        std::atomic<bool> paused{false};
        if (Pause != TPause::None) {
            // With no interval between reports, the first bytes are reported at once. Otherwise
            // the file might have moved before the pause is asked for.
            job.SetProgressInterval(0);
            // The direct connection runs the handler inside the transfer's own report, so the
            // pause is set before more data is moved. A queued one would wait for this thread
            // while the transfer ran on.
            QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&] {
                // The exchange returns the old value, so the pause is set a single time. Without
                // it, the first progress after resuming would pause the job again, with nobody
                // left to release it.
                if (job.Progress().DoneBytes > 0 && !paused.exchange(true))
                    job.SetPaused(true);
            }, Qt::DirectConnection);
        }
        // Queued, so the answer is given from this thread while the worker waits. The question is
        // noted before it is answered, so the notes are complete when the worker goes on.
        QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&](const TZMQuestion &q) {
            Questions << q.Text;
            Logs << q.Title;
            Buttons << q.Buttons;
            Types << q.Type;
            int code = dmmrYes;
            if (!Answers.empty()) {
                code = Answers.front();
                Answers.pop_front();
            }
            job.Answer({code, {}});
        }, Qt::QueuedConnection);
        if (CancelOnFirstProgress)
            QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&] {
                // Progress can be reported before any data has come; cancelling then would test
                // the end of the login instead of an abort.
                if (job.Progress().DoneBytes > 0)
                    job.Cancel();
            }, Qt::QueuedConnection);
        // Guards Log, which is filled from the callback of the operation while the job runs in its
        // own thread.
        std::mutex lock;
        // The lambda refers to the request and to the local lock, so Run must not return before
        // the worker is done. The Wait below sees to that.
        job.Start([&](TZMJob &j) {
            return RunFTPOperation(j, request, [&](const QString &line) {
                std::lock_guard guard(lock);
                Log << line;
            });
        });
        if (Pause != TPause::None) {
            // Also ends when the job finishes without being held. HeldAt then stays at -1, and the
            // test that asked for the pause fails on it and not on a time-out.
            EXPECT_TRUE(QTest::qWaitFor([&] { return job.IsHeld() || job.IsFinished(); }, 60000));
            if (job.IsHeld())
                HeldAt = job.Progress().DoneBytes;
            // The cancel comes before the release. The other way round, the worker could move on
            // and even finish the file before it saw the cancel.
            if (Pause == TPause::ThenCancel)
                job.Cancel();
            job.SetPaused(false);
        }
        // Waits with events running, as questions may still come. The limit of 60 seconds turns a
        // stuck operation into a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return job.IsFinished(); }, 60000));
        job.Wait();
        // Delivers the signals still queued from the worker while the job and the captured
        // variables exist.
        QCoreApplication::processEvents();
        return job.Result();
    }
};

// Downloads a whole tree, then repeats part of it onto files that are there already.
TEST(FTPOperations, DownloadFolderSkipsLinksAndKeepsEmptyFolders)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("dl"));
    TFTPOperationRequest r;
    r.Kind = okDownload;
    r.Connection = Options(server.Port);
    // A folder and a single file in one request: the folder is walked, and the file lands directly
    // in the local folder.
    r.Remote << TFTPRemoteItem{QStringLiteral("/dir"), true, false, 0}
             << TFTPRemoteItem{QStringLiteral("/top.txt"), false, false, 3};
    r.LocalFolder = dst;
    TOperationRun run;
    const TZMJobResult result = run.Run(r);
    // The link is left out and not treated as an error, but the result is Skipped rather than
    // Done, so the user can see that the copy is not complete.
    EXPECT_EQ(result.Code, TZMJobCode::Skipped) << result.Text.toStdString(); // the link
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/one.txt")), QByteArray("one"));
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/sub/two.bin")).size(), 300000);
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("top.txt")), QByteArray("top"));
    // Written privately, the file ends with the mode of any new file.
    EXPECT_EQ(QFileInfo(dst + QStringLiteral("top.txt")).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_TRUE(QFileInfo(dst + QStringLiteral("dir/empty")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("dir/link")));
    // The log names what was left out, once.
    EXPECT_EQ(run.Log.filter(QStringLiteral("dir/link")).size(), 1);
    // No temporary name is left behind.
    EXPECT_TRUE(QDir(dst + QStringLiteral("dir")).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("zmpart")).isEmpty());

    // Again: every file collides; No keeps the first, Yes to all the rest.
    ZMTest::WriteFile(dst + QStringLiteral("top.txt"), "mine");
    // Changed on the server, so that a file replaced by the second download can be told from one
    // left alone.
    ZMTest::WriteFile(tree.Root + QStringLiteral("dir/one.txt"), "ONE");
    run.Answers = {dmmrNo, dmmrYesToAll};
    // The same run object is used again, and its notes still hold whatever the first download
    // asked.
    run.Questions.clear();
    r.Remote = {TFTPRemoteItem{QStringLiteral("/top.txt"), false, false, 3},
                TFTPRemoteItem{QStringLiteral("/dir/one.txt"), false, false, 3}};
    // Both files now go into dir, where one.txt is left from the first download and top.txt is put
    // by the next line, so both collide.
    r.LocalFolder = dst + QStringLiteral("dir/");
    ZMTest::WriteFile(dst + QStringLiteral("dir/top.txt"), "mine");
    run.Run(r);
    // The first No stands for its own file alone, so the second file is asked about as well.
    EXPECT_EQ(run.Questions.size(), 2);
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/top.txt")), QByteArray("mine"));
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/one.txt")), QByteArray("ONE"));
}

// A download takes the files the mask names, walking every folder, and
// gives each the modification time the server listed.
TEST(FTPOperations, DownloadTakesTheMaskAndKeepsTheServerTimes)
{
    TServerTree tree;
    // A time in the past, set on the server's file, cannot be confused with the time of the
    // download.
    const QDateTime inFolder(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
        // The block closes the file before the server starts, so the time set here is the one that
        // will be listed.
        QFile file(tree.Root + QStringLiteral("dir/one.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(inFolder, QFileDevice::FileModificationTime));
    }
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("dltimes"));
    // The pane hands its entries with the time of its own listing.
    const QDateTime listed(QDate(2019, 1, 2), QTime(3, 4, 5), Qt::UTC);
    TFTPOperationRequest r;
    r.Kind = okDownload;
    r.Connection = Options(server.Port);
    // The folder comes without a time, and its files get theirs from the listing made on the way.
    // The single file carries the 2019 time, which differs from that of the file on the server, so
    // the check shows which one was used.
    r.Remote << TFTPRemoteItem{QStringLiteral("/dir"), true, false, 0, {}}
             << TFTPRemoteItem{QStringLiteral("/top.txt"), false, false, 3, listed};
    r.LocalFolder = dst;
    // The mask applies to files. The folder dir does not match "*.txt" and is still entered, while
    // two.bin inside it is left out.
    r.Mask = QStringLiteral("*.txt");
    TOperationRun run;
    run.Run(r);
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/one.txt")), QByteArray("one"));
    EXPECT_EQ(QFileInfo(dst + QStringLiteral("dir/one.txt")).lastModified().toUTC(), inFolder);
    EXPECT_EQ(QFileInfo(dst + QStringLiteral("top.txt")).lastModified().toUTC(), listed);
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("dir/sub/two.bin")));
    // The operation's own connection ends in the log.
    EXPECT_EQ(run.Log.filter(QStringLiteral(" : LOGOUT from user@127.0.0.1")).size(), 1) << run.Log.join(u'\n').toStdString();
}

// One of three uploaded items exists on the server. Each row gives another answer to the question
// about it, and then looks at what became of that file and of the others.
TEST(FTPOperations, UploadCollisionAnswers)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString src = ZMTest::NewTempFolder(QStringLiteral("up"));
    ZMTest::WriteFile(src + QStringLiteral("top.txt"), "new top");
    ZMTest::WriteFile(src + QStringLiteral("b.txt"), "b");
    ZMTest::WriteFile(src + QStringLiteral("tree/deeper/file.txt"), "deep");
    struct TCase
    {
        // Copied into the run for each row, because a run uses its answers up.
        std::deque<int> Answers;
        QByteArray Top;      // top.txt on the server afterwards
        TZMJobCode Code;
        bool CancelLogged = false; // "Cancel operation" in the connection's log
    };
    const TCase cases[] = {
        {{dmmrNo}, "top", TZMJobCode::Skipped},
        {{dmmrYes}, "new top", TZMJobCode::Done},
        {{dmmrNoToAll}, "top", TZMJobCode::Skipped},
        {{dmmrCancel}, "top", TZMJobCode::Cancelled, true},
    };
    for (const TCase &c : cases) {
        // Puts the server back as it was: top.txt with its old content, and the other two gone, so
        // that top.txt is the sole collision in each row.
        ZMTest::WriteFile(tree.Root + QStringLiteral("top.txt"), "top");
        QFile::remove(tree.Root + QStringLiteral("b.txt"));
        QDir(tree.Root + QStringLiteral("tree")).removeRecursively();
        TFTPOperationRequest r;
        r.Kind = okUpload;
        r.Connection = Options(server.Port);
        r.Local << src + QStringLiteral("top.txt") << src + QStringLiteral("b.txt") << src + QStringLiteral("tree");
        r.RemoteFolder = QStringLiteral("/");
        TOperationRun run;
        run.Answers = c.Answers;
        const TZMJobResult result = run.Run(r);
        EXPECT_EQ(result.Code, c.Code) << result.Text.toStdString();
        EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("top.txt")), c.Top);
        // Neither b.txt nor the folder exists on the server, so there is nothing else to ask
        // about.
        EXPECT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Buttons.value(0), Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll));
        EXPECT_EQ(run.Log.contains(QStringLiteral("Cancel operation")), c.CancelLogged) << run.Log.join(u'\n').toStdString();
        // After a cancel the remaining items are not sent, so their files are looked for in the
        // other rows alone.
        if (c.Code != TZMJobCode::Cancelled) {
            EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("b.txt")), QByteArray("b"));
            EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("tree/deeper/file.txt")), QByteArray("deep"));
        }
    }
}

// A file chosen for upload and gone before it is read: the question names it
// as not found; OK sends the rest, Cancel stops there.
TEST(FTPOperations, AnUploadSourceGoneIsAskedAboutAsNotFound)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString src = ZMTest::NewTempFolder(QStringLiteral("upgone"));
    ZMTest::WriteFile(src + QStringLiteral("b.txt"), "b");
    const struct
    {
        // One answer is enough: the second file exists and raises no question.
        int Answer;
        TZMJobCode Code;
        bool RestSent;
    } cases[] = {{dmmrOK, TZMJobCode::Skipped, true}, {dmmrCancel, TZMJobCode::Cancelled, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        // Left by the row before, it would bring a collision question and hide whether this row
        // sent it.
        QFile::remove(tree.Root + QStringLiteral("b.txt"));
        TFTPOperationRequest r;
        r.Kind = okUpload;
        r.Connection = Options(server.Port);
        // The missing file comes first, so that the file after it shows whether the operation went
        // on.
        r.Local << src + QStringLiteral("gone.txt") << src + QStringLiteral("b.txt");
        r.RemoteFolder = QStringLiteral("/");
        TOperationRun run;
        run.Answers = {c.Answer};
        const TZMJobResult result = run.Run(r);
        EXPECT_EQ(result.Code, c.Code) << result.Text.toStdString();
        ASSERT_EQ(run.Questions.size(), 1);
        // The question gives the full local path on a line of its own, below the reason.
        EXPECT_EQ(run.Questions.first(), ZMText("ZMErrFileNotFound") + QStringLiteral("\r\n") + src + QStringLiteral("gone.txt"));
        EXPECT_EQ(run.Buttons.first(), Btn(btOK) | Btn(btCancel) | Btn(btViewLog));
        // The log offered along with the question shows the login, with the password hidden there
        // too.
        EXPECT_TRUE(run.Logs.first().contains(QStringLiteral("PASS <hidden>"))) << run.Logs.first().toStdString();
        EXPECT_EQ(QFileInfo::exists(tree.Root + QStringLiteral("b.txt")), c.RestSent);
        EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("gone.txt")));
    }
}

// An upload or a new folder refused by the server: after the question for
// each item, the user is offered the connection's log before the job ends.
TEST(FTPOperations, AFailedUploadOffersTheConnectionLog)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString src = ZMTest::NewTempFolder(QStringLiteral("refused"));
    ZMTest::WriteFile(src + QStringLiteral("new.txt"), "new");
    // The request is filled for both kinds at once: the upload reads Local, and the new folder
    // reads NewName.
    for (const TOperationKind kind : {okUpload, okCreateFolder}) {
        SCOPED_TRACE(int(kind));
        TFTPOperationRequest r;
        r.Kind = kind;
        r.Connection = Options(server.Port, QString());
        r.Connection.UserName = QStringLiteral("anonymous"); // may read only
        r.Local << src + QStringLiteral("new.txt");
        r.RemoteFolder = QStringLiteral("/");
        r.NewName = QStringLiteral("made");
        TOperationRun run;
        // No answers are queued, so both questions get a Yes.
        const TZMJobResult result = run.Run(r);
        EXPECT_EQ(result.Code, TZMJobCode::Error);
        // First the question about the refused item, then the offer to see the log. Going on after
        // the first does not make the failure forgotten: the result is still Error.
        ASSERT_EQ(run.Questions.size(), 2);
        EXPECT_TRUE(run.Questions[0].endsWith(QStringLiteral("/new.txt\r\n\r\n") + ZMText("ZMListConfirmContinueFTPafterErr"))
                    || run.Questions[0].endsWith(QStringLiteral("/made\r\n\r\n") + ZMText("ZMListConfirmContinueFTPafterErr")))
            << run.Questions[0].toStdString();
        EXPECT_TRUE(run.Questions[0].startsWith(QStringLiteral("550"))) << run.Questions[0].toStdString();
        EXPECT_EQ(run.Buttons[0], Btn(btYes) | Btn(btNo)); // a change to the server is decided item by item
        EXPECT_EQ(run.Types[0], int(dtError));
        EXPECT_EQ(run.Questions[1], ZMText("ZMOpsTrdErrViewLog"));
        // The log offered at the end contains the refusal itself, which is what the user would
        // look for in it.
        EXPECT_TRUE(run.Logs[1].contains(QStringLiteral("550"))) << run.Logs[1].toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("new.txt")));
    EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("made")));
}

// Takes one server through the operations that change it, each step building on the files the one
// before it left.
TEST(FTPOperations, DeleteRenameMakeDirAndFailuresCount)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    TOperationRun run;
    TFTPOperationRequest r;
    r.Connection = Options(server.Port);

    r.Kind = okKill;
    r.Remote = {TFTPRemoteItem{QStringLiteral("/dir"), true, false, 0}};
    // With the empty answer list a question would be met with Yes. The result Done shows that the
    // tree, its empty folder and its link all went without a failure.
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Done);
    EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("dir")));
    // The tree went, but not through its link.
    EXPECT_TRUE(QFileInfo::exists(tree.Root + QStringLiteral("elsewhere/secret.txt")));

    r.Kind = okRename;
    r.Remote = {TFTPRemoteItem{QStringLiteral("/top.txt"), false, false, 3}};
    r.NewName = QStringLiteral("renamed.txt");
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Done);
    EXPECT_TRUE(QFileInfo::exists(tree.Root + QStringLiteral("renamed.txt")));

    r.Kind = okCreateFolder;
    r.RemoteFolder = QStringLiteral("/");
    // Neither part exists yet, so the outer folder has to be made before the inner one.
    r.NewName = QStringLiteral("a/b");
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Done);
    EXPECT_TRUE(QFileInfo(tree.Root + QStringLiteral("a/b")).isDir());

    // A failure answered "continue" still ends the operation in error.
    r.Kind = okKill;
    // The missing file comes first. The file after it is deleted only if the operation really went
    // on after the Yes.
    r.Remote = {TFTPRemoteItem{QStringLiteral("/missing.txt"), false, false, 0},
                TFTPRemoteItem{QStringLiteral("/renamed.txt"), false, false, 0}};
    run.Answers = {dmmrYes};
    // Cleared so that the counts below belong to this run alone; the object is shared by the whole
    // test.
    run.Questions.clear();
    run.Buttons.clear();
    const TZMJobResult result = run.Run(r);
    EXPECT_EQ(result.Code, TZMJobCode::Error);
    EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("renamed.txt")));
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(run.Buttons[0], Btn(btYes) | Btn(btNo));
    EXPECT_EQ(run.Types[0], int(dtError));
    // The path stands on a line of its own, between the server's reply and the question whether to
    // go on.
    EXPECT_TRUE(run.Questions[0].contains(QStringLiteral("\r\n/missing.txt\r\n\r\n"))) << run.Questions[0].toStdString();

    // A refused rename is told with OK: there is nothing left to go on with.
    r.Kind = okRename;
    r.Remote = {TFTPRemoteItem{QStringLiteral("/gone.txt"), false, false, 0}};
    r.NewName = QStringLiteral("other.txt");
    run.Questions.clear();
    run.Buttons.clear();
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Error);
    ASSERT_EQ(run.Questions.size(), 1);
    // With OK as the single button, the question just informs. The queue is empty and the helper
    // answers Yes, and the operation still ends in error.
    EXPECT_EQ(run.Buttons[0], Btn(btOK));
    EXPECT_TRUE(run.Questions[0].startsWith(QStringLiteral("550"))) << run.Questions[0].toStdString();
    EXPECT_TRUE(run.Questions[0].endsWith(QStringLiteral("\r\n/gone.txt."))) << run.Questions[0].toStdString();
}

// The question window answers "Yes to all" while its apply box is ticked,
// whatever the question offers. Where the question has no such button the
// answer is a plain Yes: a rename onto a file replaces it, and a change to the
// server goes on with the next failure still asked about.
TEST(FTPOperations, YesWithTheApplyBoxIsAPlainYesWhereNoYesToAllIsOffered)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    TOperationRun run;
    TFTPOperationRequest r;
    r.Connection = Options(server.Port);

    // Both files exist, so the rename would overwrite one. The contents differ, which shows
    // afterwards that old.txt is the former new.txt.
    ZMTest::WriteFile(tree.Root + QStringLiteral("old.txt"), "old");
    ZMTest::WriteFile(tree.Root + QStringLiteral("new.txt"), "new");
    r.Kind = okRename;
    r.Remote = {TFTPRemoteItem{QStringLiteral("/new.txt"), false, false, 3}};
    r.NewName = QStringLiteral("old.txt");
    // Tells the operation that the new name is taken, which is what brings the question before the
    // rename.
    r.ReplacesFile = true;
    run.Answers = {dmmrYesToAll};
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Done);
    ASSERT_EQ(run.Buttons.size(), 1);
    EXPECT_EQ(run.Buttons[0], Btn(btYes) | Btn(btNo));
    EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("old.txt")), QByteArray("new"));

    ZMTest::WriteFile(tree.Root + QStringLiteral("kept.txt"), "kept");
    r.Kind = okKill;
    r.Remote = {TFTPRemoteItem{QStringLiteral("/missing1.txt"), false, false, 0},
                TFTPRemoteItem{QStringLiteral("/missing2.txt"), false, false, 0},
                TFTPRemoteItem{QStringLiteral("/kept.txt"), false, false, 0}};
    // One answer for each missing file. If the first were taken as standing for the rest, the
    // second would go unused and one question would be noted instead of two.
    run.Answers = {dmmrYesToAll, dmmrYesToAll};
    run.Questions.clear();
    run.Buttons.clear();
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Error);
    EXPECT_EQ(run.Questions.size(), 2) << "each failure of a change to the server is asked about";
    // The third item is deleted, so both answers let the operation go on.
    EXPECT_FALSE(QFileInfo::exists(tree.Root + QStringLiteral("kept.txt")));
}

// A chosen file that cannot be downloaded: while others follow, the question
// asks whether to go on; for the last one there is nothing to go on with.
TEST(FTPOperations, ADownloadFailureAsksToGoOnUnlessItIsTheLastFile)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const TFTPRemoteItem missing{QStringLiteral("/missing.txt"), false, false, 1};
    const TFTPRemoteItem top{QStringLiteral("/top.txt"), false, false, 3};
    // The same two files in both orders. Missing first, there is still a file to go on with, and
    // Yes to all is offered as well; missing last, the question has just OK.
    const struct
    {
        QList<TFTPRemoteItem> Remote;
        quint32 Buttons;
        bool AsksToGoOn;
    } cases[] = {{{missing, top}, Btn(btYes) | Btn(btNo) | Btn(btYesToAll), true}, {{top, missing}, Btn(btOK), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.AsksToGoOn);
        const QString dst = ZMTest::NewTempFolder(QStringLiteral("dlfail"));
        TFTPOperationRequest r;
        r.Kind = okDownload;
        r.Connection = Options(server.Port);
        r.Remote = c.Remote;
        r.LocalFolder = dst;
        TOperationRun run;
        EXPECT_EQ(run.Run(r).Code, TZMJobCode::Error);
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Buttons.first(), c.Buttons);
        // A failed download is a warning, whereas a refused change to the server is shown as an
        // error.
        EXPECT_EQ(run.Types.first(), int(dtWarning));
        EXPECT_TRUE(run.Questions.first().contains(QStringLiteral("\r\n/missing.txt"))) << run.Questions.first().toStdString();
        EXPECT_EQ(run.Questions.first().contains(ZMText("ZMListConfirmContinueFTPafterErr")), c.AsksToGoOn);
        // The good file arrives in both orders, whether it comes before or after the failure.
        EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("top.txt")), QByteArray("top"));
    }
}

// A file that comes longer or shorter than the server announced is kept as
// it came, and the log and the result name the difference; a listing older
// than the file is no difference when the server's SIZE agrees with the data.
TEST(FTPOperations, ADownloadOfAnotherLengthThanAnnouncedSaysSo)
{
    // Each item is listed with 10 bytes. In the third row SIZE is refused and the listed 10
    // counts; in the last, SIZE gives 100000, which matches the data and overrules the outdated
    // listing.
    const struct
    {
        const char *Name;
        QByteArray Size; // the SIZE reply
        QByteArray Data;
        bool Differs;
    } cases[] = {
        {"longer than SIZE says", "213 10\r\n", QByteArray(100000, 'm'), true},
        {"shorter than SIZE says", "213 10\r\n", "four", true},
        {"no SIZE: longer than listed", "502 no\r\n", QByteArray(100000, 'm'), true},
        {"listed before it grew", "213 100000\r\n", QByteArray(100000, 'm'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        ScriptLogin(server);
        server.Rule("EPSV", "500 no\r\n");
        server.Rule("SIZE", c.Size);
        ASSERT_TRUE(server.Start());
        server.Rule("PASV", Pasv(server.DataPort()));
        server.Rule({"RETR", {"150 sending\r\n"}, c.Data, true, false});
        const QString dst = ZMTest::NewTempFolder(QStringLiteral("dlsize"));
        TFTPOperationRequest r;
        r.Kind = okDownload;
        r.Connection = Options(server.Port());
        // The last value is the size from the pane's listing, which may be older than the file.
        r.Remote = {TFTPRemoteItem{QStringLiteral("/liar.bin"), false, false, 10}};
        r.LocalFolder = dst;
        TOperationRun run;
        const TZMJobResult result = run.Run(r);
        EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("liar.bin")), c.Data);
        if (!c.Differs) {
            EXPECT_EQ(result.Code, TZMJobCode::Done) << result.Text.toStdString();
            continue;
        }
        // The message takes the local path, the announced size and the size that came, in this
        // order; for the second row that is 10 and 4.
        const QString difference = ZMText("ZMFTPSizeDiffers")
                                       .arg(dst + QStringLiteral("liar.bin"), QStringLiteral("10"), QString::number(c.Data.size()));
        EXPECT_EQ(result.Code, TZMJobCode::Error);
        // The result may hold several lines, so the message is looked for as one whole line of it.
        EXPECT_TRUE(result.Text.split(u'\n').contains(difference)) << result.Text.toStdString();
        EXPECT_EQ(run.Log.count(difference), 1) << run.Log.join(u'\n').toStdString();
        EXPECT_TRUE(run.Questions.isEmpty()) << "the file is there: nothing to decide";
    }
}

// Cancelling in the middle of a download must tell the server, and must leave neither the file nor
// its temporary copy.
TEST(FTPOperations, CancelSendsAbor)
{
    TServerTree tree;
    // At 16 MiB the file is large enough for the cancel, which comes through the event loop, to
    // arrive before the end.
    ZMTest::WriteFile(tree.Root + QStringLiteral("big.bin"), QByteArray(16 * 1024 * 1024, 'z'));
    TPyFtpd server(tree.Root, {false, false, 0, 2 * 1024 * 1024});
    ASSERT_TRUE(server.Running());
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("abor"));
    TFTPOperationRequest r;
    r.Kind = okDownload;
    r.Connection = Options(server.Port);
    r.Remote = {TFTPRemoteItem{QStringLiteral("/big.bin"), false, false, 16u * 1024 * 1024}};
    r.LocalFolder = dst;
    TOperationRun run;
    run.CancelOnFirstProgress = true;
    EXPECT_EQ(run.Run(r).Code, TZMJobCode::Cancelled);
    // Exactly one ABOR: the cancel must not be sent a second time while its replies are being
    // read.
    EXPECT_EQ(run.Log.filter(QStringLiteral(" : ABOR")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("big.bin")));
    EXPECT_TRUE(QDir(dst).entryList(QDir::Hidden | QDir::Files).isEmpty()); // no temporary left
}

// A pause holds a transfer in its middle, with its data connection open:
// nothing more moves until the user resumes (the file then comes whole) or
// cancels (ABOR, nothing left behind). The abort question holds it the same way.
TEST(FTPOperations, APauseHoldsTheTransferUntilResumedOrCancelled)
{
    TServerTree tree;
    const qint64 size = 16 * 1024 * 1024;
    QByteArray content(size, 'p');
    // Marks the start of each 4096-byte block with a letter, going from a to z and round again. A
    // block lost or sent twice around the pause would then shift the letters, which plain repeated
    // bytes would hide unless the length changed.
    for (qint64 i = 0; i < size; i += 4096)
        content[i] = char('a' + (i / 4096) % 26);
    ZMTest::WriteFile(tree.Root + QStringLiteral("big.bin"), content);
    const QString src = ZMTest::NewTempFolder(QStringLiteral("pause-up"));
    ZMTest::WriteFile(src + QStringLiteral("up.bin"), content);
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    using TPause = TOperationRun::TPause;
    const struct
    {
        TOperationKind Kind;
        TPause Then;
        TZMJobCode Code;
    } cases[] = {
        {okDownload, TPause::ThenResume, TZMJobCode::Done},
        {okDownload, TPause::ThenCancel, TZMJobCode::Cancelled},
        {okUpload, TPause::ThenResume, TZMJobCode::Done},
    };
    for (const auto &c : cases) {
        // Gives each row its own number: 10 for the resumed download, 20 for the cancelled one and
        // 11 for the resumed upload.
        SCOPED_TRACE(int(c.Then) * 10 + int(c.Kind == okUpload));
        const QString dst = ZMTest::NewTempFolder(QStringLiteral("pause"));
        // Removed so that no collision question comes up and no file from an earlier row is taken
        // for this one's.
        QFile::remove(tree.Root + QStringLiteral("up.bin"));
        TFTPOperationRequest r;
        r.Kind = c.Kind;
        r.Connection = Options(server.Port);
        if (c.Kind == okDownload) {
            r.Remote = {TFTPRemoteItem{QStringLiteral("/big.bin"), false, false, quint64(size)}};
            r.LocalFolder = dst;
        } else {
            r.Local << src + QStringLiteral("up.bin");
            r.RemoteFolder = QStringLiteral("/");
        }
        TOperationRun run;
        run.Pause = c.Then;
        EXPECT_EQ(run.Run(r).Code, c.Code);
        EXPECT_GT(run.HeldAt, 0) << "the pause never held the transfer";
        EXPECT_LT(run.HeldAt, size) << "held only once the file had moved";
        // A download makes its file in the local folder, an upload in the server's.
        const QString made = c.Kind == okDownload ? dst + QStringLiteral("big.bin") : tree.Root + QStringLiteral("up.bin");
        if (c.Code == TZMJobCode::Done) {
            EXPECT_EQ(ZMTest::ReadFile(made), content);
        } else {
            // Cancelling out of a pause takes the same way as cancelling a running transfer: one
            // ABOR, and no file or temporary name left.
            EXPECT_EQ(run.Log.filter(QStringLiteral(" : ABOR")).size(), 1);
            EXPECT_FALSE(QFileInfo::exists(made));
            EXPECT_TRUE(QDir(dst).entryList(QDir::Hidden | QDir::Files).isEmpty());
        }
    }
}

// ---------------------------------------------------------------- FTPS

TEST(FTPS, TrustedCertificateProtectsEverything)
{
    TServerTree tree;
    // The first option turns TLS on; the second leaves MLSD available.
    TPyFtpd server(tree.Root, {true, false});
    ASSERT_TRUE(server.Running());
    TFTPConnectOptions o = Options(server.Port);
    o.AutoTLS = true;
    o.ExtraCAs = {ZMTest::ReadFile(server.CAFile())};
    // Checks the certificate file by itself first. If it could not be read, the login would fail
    // as well, and the cause would be harder to see.
    ASSERT_EQ(QSslCertificate::fromData(o.ExtraCAs.first()).size(), 1);
    const auto session = TZMFTPSend::Create(o);
    TZMFTPSend &client = *session;
    ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
    TFTPListing listing;
    // The listing is tried only if the change of folder worked, so LastError belongs to the step
    // that failed.
    ASSERT_TRUE(client.ChangeDir(QStringLiteral("/dir")) && client.List(QString(), listing))
        << client.LastError().toStdString();
    EXPECT_FALSE(listing.Entries.isEmpty());
    QByteArray got;
    ASSERT_TRUE(client.Retrieve(QStringLiteral("/dir/sub/two.bin"), [&](const char *d, qint64 n) {
        got.append(d, n);
        return true;
    })) << client.LastError().toStdString();
    EXPECT_EQ(got.size(), 300000);
}

// vsftpd refuses data connections that do not resume the control session,
// and ends every transfer with close_notify while keeping the socket open.
TEST(FTPS, VsftpdTransfersWithResumedSessionsEndOnCloseNotify)
{
    TServerTree tree;
    TVsftpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    TFTPConnectOptions o = Options(server.Port);
    // The server is used without an account, so the name and password from Options are replaced.
    o.UserName = QStringLiteral("anonymous");
    o.Password.clear();
    o.AutoTLS = true;
    o.ExtraCAs = {ZMTest::ReadFile(server.CAFile())};
    const auto session = TZMFTPSend::Create(o);
    TZMFTPSend &client = *session;
    ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
    TFTPListing listing;
    ASSERT_TRUE(client.List(QStringLiteral("dir"), listing)) << client.LastError().toStdString();
    EXPECT_FALSE(listing.Entries.isEmpty());
    QByteArray got;
    ASSERT_TRUE(client.Retrieve(QStringLiteral("dir/sub/two.bin"), [&](const char *d, qint64 n) {
        got.append(d, n);
        return true;
    })) << client.LastError().toStdString();
    EXPECT_EQ(got.size(), 300000);
    // A TLS record holds at most 16384 bytes, so 70000 bytes take at least five, and an upload cut
    // off after the first would be noticed.
    const QByteArray sent(70000, 'u');
    qint64 at = 0;
    // Called until it returns 0; each call gives at most as much as there is room for, starting
    // where the last one stopped.
    ASSERT_TRUE(client.Store(QStringLiteral("up.bin"), sent.size(), [&](char *buffer, qint64 room) {
        const qint64 n = std::min(room, sent.size() - at);
        memcpy(buffer, sent.constData() + at, size_t(n));
        at += n;
        return n;
    })) << client.LastError().toStdString();
    EXPECT_EQ(ZMTest::ReadFile(tree.Root + QStringLiteral("up.bin")), sent);
}

// Two ways in which TLS can fail: a certificate from an unknown authority, and a server without
// TLS. In both, the login must end before the user name is sent.
TEST(FTPS, UntrustedCertificateAndPlainServerAreRefused)
{
    TServerTree tree;
    {
        TPyFtpd server(tree.Root, {true, false});
        ASSERT_TRUE(server.Running());
        TFTPConnectOptions o = Options(server.Port);
        o.AutoTLS = true; // the test's CA is not trusted
        const auto session = TZMFTPSend::Create(o);
        TZMFTPSend &client = *session;
        EXPECT_FALSE(client.Login());
        EXPECT_TRUE(client.LastError().startsWith(QStringLiteral("TLS refused"))) << client.LastError().toStdString();
        // The server's log is written by another process, so a USER command would need a moment to
        // appear in it.
        QTest::qWait(200);
        EXPECT_FALSE(server.ServerLog().contains(QStringLiteral("USER"))) << server.ServerLog().toStdString();
    }
    {
        // Started without options, this server has no TLS to offer, though the client asks for it.
        TPyFtpd plain(tree.Root);
        ASSERT_TRUE(plain.Running());
        TFTPConnectOptions o = Options(plain.Port);
        o.AutoTLS = true;
        const auto session = TZMFTPSend::Create(o);
        TZMFTPSend &client = *session;
        EXPECT_FALSE(client.Login());
        QTest::qWait(200);
        EXPECT_FALSE(plain.ServerLog().contains(QStringLiteral("USER"))) << plain.ServerLog().toStdString();
    }
}

} // namespace

// ---------------------------------------------------------------- peers that never stop

namespace {
// The most memory this process has held so far, in bytes.
qint64 PeakMemory()
{
    // The VmHWM line gives the peak in kB. Dropping its 6-character label and taking the first
    // word leaves the number, so "2048 kB" becomes 2097152 bytes. The peak belongs to the whole
    // process and does not go down, so it also includes the tests that ran before.
    for (const QByteArray &line : ZMTest::ReadFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    // Reached where the system gives no such line.
    return -1;
}
// 1 GiB. It lies below what the endless peers would send in full, so keeping all of their data
// would go past it. The cast makes the shift 64-bit.
constexpr qint64 MemoryLimit = qint64(1) << 30;
} // namespace

// A listing that goes on and on ends with its reason once it is far past
// any real folder's, by size or by lines; the connection stays usable.
TEST(FTPClient, EndlessListingEndsWithItsReason)
{
    // A valid entry of 76 bytes. Being well formed, it cannot be refused for its syntax, so only
    // the amount can end the listing.
    const QByteArray line = "type=file;size=1; name-that-is-long-enough-to-fill-the-listing-quickly.txt\r\n";
    const struct
    {
        const char *Name;
        QByteArray Block;
        qint64 Repeat;
    } cases[] = {
        {"bytes", line.repeated(1024 * 1024 / line.size()), 1200}, // 1.2 GB if nothing stops it
        {"lines", QByteArray("\n").repeated(1024 * 1024), 20},      // 20 million empty lines
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        ScriptLogin(server);
        server.Rule("EPSV", "500 no\r\n");
        // The client gives up in the middle of the data and has to abort, so ABOR needs an answer.
        server.Rule("ABOR", "226 aborted\r\n");
        server.Rule("NOOP", "200 ok\r\n");
        ASSERT_TRUE(server.Start());
        server.Rule("PASV", Pasv(server.DataPort()));
        TScriptedServer::TRule mlsd{"MLSD", {"150 here\r\n"}, c.Block, true, false};
        mlsd.Repeat = c.Repeat;
        server.Rule(mlsd);
        const auto session = TZMFTPSend::Create(Options(server.Port()));
        TZMFTPSend &client = *session;
        ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
        TFTPListing listing;
        EXPECT_FALSE(client.List(QString(), listing));
        // The error must name the limit. A plain failure could also come from the time-out or from
        // a lost connection.
        EXPECT_TRUE(client.LastError().contains(QStringLiteral("listing longer than"))) << client.LastError().toStdString();
        // Checked after the listing has failed: the client must have stopped reading early, not
        // collected the data and refused it afterwards.
        EXPECT_LT(PeakMemory(), MemoryLimit);
    }
}

// A reply line without end is cut off at a length no real reply reaches and
// the connection ends with the reason, well before the time-out.
TEST(FTPClient, EndlessReplyLineEndsTheConnection)
{
    TScriptedServer server;
    ScriptLogin(server);
    // The reply starts like a proper answer to PWD and then goes on without the closing quote or a
    // line end.
    TScriptedServer::TRule pwd{"PWD", {"257 \"", QByteArray(1024 * 1024, 'x')}, {}, true, false};
    pwd.Repeat = 1000; // 1 GB in one line if nothing stops it
    server.Rule(pwd);
    ASSERT_TRUE(server.Start());
    TFTPConnectOptions options = Options(server.Port());
    // Far longer than the usual 5 seconds, so that the length limit ends the reply before the
    // time-out can.
    options.TimeoutMs = 60000;
    const auto session = TZMFTPSend::Create(options);
    TZMFTPSend &client = *session;
    ASSERT_TRUE(client.Login()) << client.LastError().toStdString();
    QString path;
    EXPECT_FALSE(client.PrintDir(path));
    EXPECT_TRUE(client.LastError().contains(QStringLiteral("reply line longer than 64 KiB")))
        << client.LastError().toStdString();
    // Unlike an endless listing, this breaks the control connection itself: the rest of the line
    // is still on its way, and no later reply could be told from it.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_LT(PeakMemory(), MemoryLimit);
}

// A download that fills the disk says so, in the question, the result and
// its cause; the server's file and the partial copy are not left behind.
TEST(FTPOperations, FullDiskSaysSo)
{
    TServerTree tree;
    TPyFtpd server(tree.Root);
    ASSERT_TRUE(server.Running());
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("full"));
    TFTPOperationRequest r;
    r.Kind = okDownload;
    r.Connection = Options(server.Port);
    r.Remote << TFTPRemoteItem{QStringLiteral("/dir/sub/two.bin"), false, false, 300000};
    r.LocalFolder = dst;
    TOperationRun run;
    run.Answers = {dmmrYes}; // go on past the failure: the operation ends in error
    // Makes each write through the file layer fail as on a full disk, without filling one. It is
    // set just before the run, once the server's files are written.
    ZMFs::SetFaults({{ZMFs::TFsOp::Write, ENOSPC, 0, -1, {}}});
    const TZMJobResult result = run.Run(r);
    // Lifted before the checks, so that no later write, in this test or the next, meets the fault.
    ZMFs::ClearFaults();
    EXPECT_EQ(result.Code, TZMJobCode::Error);
    // The cause is kept apart from the text, so that callers can tell a full disk without reading
    // the message.
    EXPECT_EQ(result.Cause, TZMErrorCause::NoSpace);
    EXPECT_TRUE(result.Text.contains(QStringLiteral("No space left on the destination"))) << result.Text.toStdString();
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_TRUE(run.Questions[0].contains(QStringLiteral("No space left on the destination")))
        << run.Questions[0].toStdString();
    // Hidden files are listed too, since the partial copy might be kept under a hidden name.
    EXPECT_TRUE(QDir(dst).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

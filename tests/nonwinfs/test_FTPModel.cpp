// An FTP server in a pane's model, against pyftpdlib on 127.0.0.1: the
// login, browsing on a job, the log, a dead server that never freezes the
// caller, a lost connection and the question to reconnect, operations.
#include "zmListedRows.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uFileOpTypes.h"
#include "fileops/uFileOperationService.h"
#include "Utils/libFileUtils.h"
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsZMColumnHeader.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModelFTP.h"
#include "nonwinfs/trdFTP.h"
#include "platform/ShellFolder.h"
#include "zmFTPKit.h"
#include "../frmLV/zmFakeModel.h"
#include "Utils/libShellNew.h"
#include "zmRecordingOperations.h"
#include "zmTestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>
#include <gtest/gtest.h>

using ZMFTPKit::TPyFtpd;
using ZMFTPKit::TScriptedServer;

namespace {

TFTPSettings Settings(quint16 port, const QString &password = QStringLiteral("secret"))
{
    TFTPSettings s;
    s.TargetHost = QStringLiteral("127.0.0.1");
    s.TargetPort = QString::number(port);
    s.UserName = QStringLiteral("user");
    s.Password = password;
    s.Timeout = 5000;
    return s;
}

class FTPModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZMTest::WriteFile(Root + QStringLiteral("top.txt"), "top");
        ZMTest::WriteFile(Root + QStringLiteral("dir/one.txt"), "one");
        QDir().mkpath(Root + QStringLiteral("dir/empty"));
        Model.InitFS(nullptr, nullptr);
        Server->OnError = [this](const QString &text) { Errors << text; };
        Server->OnInformation = [this](const QString &text) { Informations << text; };
        Server->Beep = [this] { ++Beeps; };
        Server->AskReconnect = [this] {
            ++ReconnectQuestions;
            return ReconnectAnswer;
        };
        Server->OnLeave = [this] { ++Quits; };
        SetOperationService(&Service);
    }
    void TearDown() override
    {
        Model.CloseFS();
        SetOperationService(Previous);
    }
    // The operations' questions answered by answer, in place of their
    // progress windows; ended counts the jobs that ended.
    void AnswerJobs(std::function<int(const TZMQuestion &)> answer, int &ended)
    {
        Service.WatchLocatedJob = [answer, &ended](TZMJob &job, const TZMOperationRequest &) {
            QObject::connect(&job, &TZMJob::QuestionAsked, &job,
                             [&job, answer](const TZMQuestion &q) { job.Answer({answer(q), {}}); },
                             Qt::QueuedConnection);
            QObject::connect(&job, &TZMJob::Finished, &job, [&ended](const TZMJobResult &) { ++ended; });
            return true;
        };
    }

    bool Listed()
    {
        return QTest::qWaitFor([this] { return !Model.IsListingInProgress(); }, 20000);
    }
    QStringList Names()
    {
        QStringList names;
        for (PFSItem item : Model.Items())
            if (!item->IsUpDir)
                names << item->DisplayName;
        names.sort();
        return names;
    }

    QString Root = ZMTest::NewTempFolder(QStringLiteral("ftpmodel"));
    TFileOperationService Service;
    TZMOperationService *Previous = OperationService();
    // The pane's model over the server's location, as the program makes it.
    TFTPLocation *Server = new TFTPLocation;
    TCommonFrmLVModel Model{std::unique_ptr<TLocationSource>(Server)};
    QStringList Log;
    QStringList Errors, Informations;
    int Beeps = 0;
    int ReconnectQuestions = 0;
    bool ReconnectAnswer = true;
    int Quits = 0;
};

TEST_F(FTPModel, LogsInBrowsesAndKeepsThePasswordOutOfSight)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log)) << Errors.join(u'\n').toStdString();
    ASSERT_TRUE(Listed());
    const QString name = QStringLiteral("ftp://user@127.0.0.1:%1").arg(server.Port);
    EXPECT_EQ(Server->SourceName(), name);
    EXPECT_EQ(Model.Path, name + u'/');
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("dir"), QStringLiteral("top.txt")}));
    // Only this server's texts are its paths: a longer port or host that
    // begins as its own does is another server.
    const qsizetype portColon = name.lastIndexOf(u':');
    // A path from the root is the server's when its first folder is not
    // found on this machine; one that begins with a folder here stays ours.
    const QString serverOnly = QStringLiteral("/zm-only-on-the-server-%1").arg(QCoreApplication::applicationPid());
    ASSERT_FALSE(QFileInfo::exists(serverOnly));
    const QString here = QDir::tempPath(); // a folder of this machine
    const std::pair<QString, bool> paths[] = {{name + "/dir", true},
                                              {name.toUpper() + "/dir", true},
                                              {name + "0/dir", false},
                                              {name.left(portColon) + "0" + name.mid(portColon) + "/dir", false},
                                              {serverOnly + "/dir", true},
                                              {serverOnly, true},
                                              {here + "/dir", false},
                                              {QStringLiteral("/"), false}};
    for (const auto &[text, ours] : paths) {
        QString path = text;
        EXPECT_EQ(static_cast<TLocationSource *>(Server)->IsAbsolutePath(path, false), ours) << qPrintable(text);
    }

    ASSERT_TRUE(Model.SetPath(QStringLiteral("/dir"), false));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Model.Path, name + QStringLiteral("/dir/"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("empty"), QStringLiteral("one.txt")}));
    // Each row's type is its extension's, as an archive entry's.
    EXPECT_TRUE(Model.Cells()->QueryText(ZMTest::ListedRowOfCaption(&Model, QStringLiteral("one.txt")), FTPColumnType).startsWith(QStringLiteral("[.txt] ")));
    // The first row goes up, typed as the FTP plug-in's.
    ASSERT_GE(Model.Count(), 1);
    EXPECT_TRUE(Model.GetFSItem(0)->IsUpDir);
    EXPECT_EQ(Model.Cells()->QueryText(0, dcName), QStringLiteral(".."));
    EXPECT_EQ(Model.Cells()->QueryText(0, FTPColumnType), ZMText("ZMListUpDirType") + QStringLiteral(" ZM-FTP"));
    // Sizes as an archive's entries show theirs: in the pane's unit, a folder
    // as one, nothing on the first row.
    Model.SizeFormat = 1; // kilobytes
    EXPECT_EQ(Model.Cells()->QueryText(ZMTest::ListedRowOfCaption(&Model, QStringLiteral("one.txt")), FTPColumnSize), FormatFileSize(1, 3));
    EXPECT_EQ(Model.Cells()->QueryText(ZMTest::ListedRowOfCaption(&Model, QStringLiteral("empty")), FTPColumnSize), ZMText("ZMListDirType"));
    EXPECT_EQ(Model.Cells()->QueryText(0, FTPColumnSize), QString());
    Model.SizeFormat = 0;
    // Pointed at, the first row says where it leads; a file names itself, its
    // type and its size, a folder itself and its type.
    EXPECT_EQ(Model.GetHintText(0), ZMText("ZMListParentFolder"));
    for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("empty")}) {
        const int row = ZMTest::ListedRowOfCaption(&Model, name);
        QStringList lines{name, Model.Cells()->QueryText(row, FTPColumnType)};
        if (name.endsWith(QLatin1String(".txt")))
            lines << FormatFileSize(ZMSizeFormatDynamic, 3);
        EXPECT_EQ(Model.GetHintText(row).split(QStringLiteral("\r\n")), lines) << name.toStdString();
    }
    // The connection's own text, typed with a folder, goes there too.
    ASSERT_TRUE(Model.SetPath(name + QStringLiteral("/dir/empty"), false));
    ASSERT_TRUE(Listed());
    EXPECT_TRUE(Names().isEmpty());
    Model.Back();
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Model.Path, name + QStringLiteral("/dir/"));

    // A folder that is not there: the error, and the pane stays where it was.
    Model.SetPath(QStringLiteral("/nowhere"), false);
    ASSERT_TRUE(Listed());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Errors.isEmpty(); }, 5000));
    EXPECT_EQ(Server->ServerFolder(), QStringLiteral("/dir/"));

    // The last log lines arrive through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Log.filter(QStringLiteral("LOGIN SUCCEEDED")).isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Log.filter(QStringLiteral("PASS <hidden>")).isEmpty(); }, 5000));
    EXPECT_TRUE(Log.filter(QStringLiteral("secret")).isEmpty());
    EXPECT_FALSE(Model.Path.contains(QStringLiteral("secret")));

    // Back at the root asks to close the connection: No stays, Yes leaves.
    int closeQuestions = 0;
    bool close = false;
    Server->AskClose = [&] {
        ++closeQuestions;
        return close;
    };
    Model.Back();
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Model.Path, name + u'/');
    EXPECT_EQ(closeQuestions, 0);
    Model.Back();
    EXPECT_EQ(closeQuestions, 1);
    close = true;
    Model.Back();
    EXPECT_EQ(closeQuestions, 2);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Quits == 1; }, 5000));
}

// A location without a folder opens where the server put the user at login,
// on a new connection and on the open one; a typed location's folder is
// percent-decoded on both; a name holding "%" travels through the pane's
// texts and back unchanged.
TEST_F(FTPModel, TheLoginFolderAndPercentEncodedFolders)
{
    ZMTest::WriteFile(Root + QStringLiteral("A & B/in.txt"), "in");
    ZMTest::WriteFile(Root + QStringLiteral("dir/100%25 & 5%/deep.txt"), "deep");
    TPyFtpd server(Root, TPyFtpd::TOptions{.StartIn = QStringLiteral("dir")});
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log)) << Errors.join(u'\n').toStdString();
    ASSERT_TRUE(Listed());
    const QString name = QStringLiteral("ftp://user@127.0.0.1:%1").arg(server.Port);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Server->ServerFolder() == QLatin1String("/dir/"); }, 20000))
        << Server->ServerFolder().toStdString();
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Model.Path, name + QStringLiteral("/dir/"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("100%25 & 5%"), QStringLiteral("empty"), QStringLiteral("one.txt")}));

    ASSERT_TRUE(Model.SetPath(name + QStringLiteral("/A%20%26%20B/"), false));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Server->ServerFolder(), QStringLiteral("/A & B/"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("in.txt")});
    EXPECT_TRUE(Log.filter(QStringLiteral("%20")).isEmpty()) << Log.join(u'\n').toStdString();

    // The connection's name and "/": the root, as the bar's first segment
    // opens it; the name alone: the login folder again.
    ASSERT_TRUE(Model.SetPath(name + u'/', false));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Server->ServerFolder(), QStringLiteral("/"));
    EXPECT_TRUE(Names().contains(QStringLiteral("A & B"))) << Names().join(u'|').toStdString();
    ASSERT_TRUE(Model.SetPath(name, false));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Listed() && Server->ServerFolder() == QLatin1String("/dir/"); }, 20000))
        << Server->ServerFolder().toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    // Into the folder whose name holds "%" and "%25" by its row's own path.
    const int row = ZMTest::ListedRowOfCaption(&Model, QStringLiteral("100%25 & 5%"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(Model.SetPath(Model.GetFSItem(row)->FullPath(), false));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Server->ServerFolder(), QStringLiteral("/dir/100%25 & 5%/"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("deep.txt")});
    // Back to it from the root by its segment in the address bar.
    const TLocationCrumbs crumbs = Server->Crumbs();
    ASSERT_TRUE(Model.SetPath(name + u'/', false));
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(Model.SetPath(crumbs.Opens(crumbs.Segments.last().Path), false));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Server->ServerFolder(), QStringLiteral("/dir/100%25 & 5%/"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// Leaving the server: the logout runs in the background, and its exchange
// and its line reach the pane's log before the log's end.
TEST_F(FTPModel, LeavingLogsTheLogoutBeforeTheLogEnds)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    QObject pane; // keeps the log, as the pane's frame does
    Model.InitFS(nullptr, &pane);
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Log.filter(QStringLiteral("LOGIN SUCCEEDED")).isEmpty(); }, 5000));
    Model.CloseFS();
    const QString end = QStringLiteral("END ZM FTP LOG:");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log.contains(end); }, 20000));
    const auto lineWith = [this](const QString &text) {
        for (qsizetype i = 0; i < Log.size(); ++i)
            if (Log[i].contains(text))
                return i;
        return qsizetype(-1);
    };
    const qsizetype quit = lineWith(QStringLiteral(" : QUIT"));
    const qsizetype logout = lineWith(QStringLiteral(" : LOGOUT from user@127.0.0.1"));
    EXPECT_GE(quit, 0) << Log.join(u'\n').toStdString();
    EXPECT_GT(logout, quit) << Log.join(u'\n').toStdString();
    EXPECT_EQ(Log.indexOf(end), Log.size() - 1);
    EXPECT_EQ(Log.count(end), 1);
}

TEST_F(FTPModel, LoginQuestion)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    QString presetUser;
    Server->AskLogin = [&](const QString &, QString &user, QString &password) {
        presetUser = user;
        password = QStringLiteral("secret");
        return true;
    };
    ASSERT_TRUE(Server->Connect(Settings(server.Port, QString()), &Log));
    EXPECT_EQ(presetUser, QStringLiteral("user"));
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Names().size(), 2);

    auto *refusing = new TFTPLocation;
    TCommonFrmLVModel refused{std::unique_ptr<TLocationSource>(refusing)};
    refused.InitFS(nullptr, nullptr);
    refusing->AskLogin = [](const QString &, QString &, QString &) { return false; };
    EXPECT_FALSE(refusing->Connect(Settings(server.Port, QString()), &Log));
}

TEST_F(FTPModel, WrongPasswordIsReported)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    Model.FirstRowsWaitMs = 5000; // the answer comes within the wait
    EXPECT_FALSE(Server->Connect(Settings(server.Port, QStringLiteral("wrong")), &Log));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("530"))) << Errors.first().toStdString();
}

TEST_F(FTPModel, DeadServerNeverHoldsTheCaller)
{
    TScriptedServer server(""); // accepts and never says a word
    ASSERT_TRUE(server.Start());
    TFTPSettings s = Settings(server.Port());
    s.Timeout = 5000;
    Model.FirstRowsWaitMs = 50; // the program's wait (tests wait longer by default)
    const bool started = Server->Connect(s, &Log);
    // The caller is back while the server still has time to answer: the
    // listing goes on in the background, and its end is reported later.
    EXPECT_TRUE(started);
    EXPECT_TRUE(Model.IsListingInProgress());
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Quits, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Quits > 0; }, 30000));
    EXPECT_EQ(Errors.size(), 1);
}

TEST_F(FTPModel, LostConnectionAsksToReconnect)
{
    auto server = std::make_unique<TPyFtpd>(Root);
    ASSERT_TRUE(server->Running());
    const quint16 port = server->Port;
    ASSERT_TRUE(Server->Connect(Settings(port), &Log));
    ASSERT_TRUE(Listed());
    server.reset(); // the server goes away ...
    server = std::make_unique<TPyFtpd>(Root, TPyFtpd::TOptions{false, false, port}); // ... and comes back
    ASSERT_TRUE(server->Running());
    Model.FirstRowsWaitMs = 5000;
    Model.SetPath(QStringLiteral("/dir"), false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ReconnectQuestions == 1 && !Model.IsListingInProgress(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Names().contains(QStringLiteral("one.txt")); }, 10000));
    EXPECT_EQ(Quits, 0);

    // Refused: the pane leaves the connection.
    ReconnectAnswer = false;
    server.reset();
    Model.SetPath(QStringLiteral("/"), false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Quits == 1; }, 10000));
    EXPECT_EQ(ReconnectQuestions, 2);
}

TEST_F(FTPModel, OperationsRefreshTheListing)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    int ended = 0;
    AnswerJobs([](const TZMQuestion &) { return dmmrYes; }, ended);

    EXPECT_TRUE(Model.CreateNewDir(QString(), QStringLiteral("made")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1 && Names().contains(QStringLiteral("made")); }, 10000));
    EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("made"))); // there already: the user is told
    EXPECT_EQ(Informations, QStringList{ZMText("ZMOpsTrdConfirmDirExists")});

    // A local file dropped in: an upload into the folder shown.
    const QString local = ZMTest::NewTempFolder(QStringLiteral("drop")) + QStringLiteral("dropped.txt");
    ZMTest::WriteFile(local, "dropped");
    ASSERT_TRUE(Model.MakeJob({.Kind = okCopy, .Items = {AbsoluteListOfPath(local)}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2 && Names().contains(QStringLiteral("dropped.txt")); }, 10000));
    EXPECT_EQ(ZMTest::ReadFile(Root + QStringLiteral("dropped.txt")), QByteArray("dropped"));
    // Dropped onto a folder's row, into that folder; the pane stays where it was.
    const QString onto = ZMTest::NewTempFolder(QStringLiteral("drop")) + QStringLiteral("onto.txt");
    ZMTest::WriteFile(onto, "onto");
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(onto)});
    ZMFakeModel::TFakeViewSync view; // what lies under the drop point
    view.HitIndex = ZMTest::ListedRowOfCaption(&Model, QStringLiteral("dir"));
    ASSERT_GE(view.HitIndex, 0);
    Model.LVSync = &view;
    const auto noView = qScopeGuard([this] { Model.LVSync = nullptr; });
    int effect = DROPEFFECT_COPY;
    Model.DoDrop(&dragged, {}, QPoint(5, 5), effect, true, {});
    ASSERT_NE(effect, int(DROPEFFECT_NONE)) << Model.LastRefusal.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 3; }, 10000));
    EXPECT_EQ(ZMTest::ReadFile(Root + QStringLiteral("dir/onto.txt")), QByteArray("onto"));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("onto.txt")));
    EXPECT_TRUE(Names().contains(QStringLiteral("dropped.txt")));

    // The selection out to a local folder: a download.
    for (PFSItem item : Model.Items())
        item->Selected = item->DisplayName == QStringLiteral("dir");
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("get"));
    TZMJobResult result;
    TFileOpCallbacks callbacks;
    callbacks.OnFinished = [&](const TZMJobResult &r) { result = r; };
    ASSERT_TRUE(Model.MakeJob({.Kind = okCopy, .Target = AbsoluteListOfPath(dst), .Callbacks = callbacks}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 4; }, 10000));
    EXPECT_EQ(result.Code, TZMJobCode::Done) << result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("dir/one.txt")), QByteArray("one"));
    EXPECT_TRUE(QFileInfo(dst + QStringLiteral("dir/empty")).isDir());

    // Entries named by their paths come down silently, not the selection.
    const int top = ZMTest::ListedRowOfCaption(&Model, QStringLiteral("top.txt"));
    ASSERT_GE(top, 0);
    const QString named = ZMTest::NewTempFolder(QStringLiteral("named"));
    ASSERT_TRUE(Model.MakeJob({.Kind = okCopy,
                               .Target = AbsoluteListOfPath(named),
                               .Entries = {Model.GetFSItem(top)->FullPath()},
                               .Silent = true,
                               .Callbacks = callbacks}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 5; }, 10000));
    EXPECT_EQ(result.Code, TZMJobCode::Done) << result.Text.toStdString();
    EXPECT_EQ(QDir(named).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"top.txt"});

    // Deleted, then renamed.
    ASSERT_TRUE(Model.MakeJob({.Kind = okKill}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 6 && !Names().contains(QStringLiteral("dir")); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("dir")));
    const int index = ZMTest::ListedRowOfCaption(&Model, QStringLiteral("top.txt"));
    ASSERT_GE(index, 0);
    EXPECT_FALSE(Model.RenameItem(index, QStringLiteral("TOP.TXT"))); // only the case differs: a beep
    EXPECT_EQ(Beeps, 1);
    EXPECT_TRUE(Model.RenameItem(index, QStringLiteral("renamed.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 7 && Names().contains(QStringLiteral("renamed.txt")); }, 10000));
}

// What the "Create file or folder" dialog asks of a server pane: a folder is
// made (also two levels at once), a file type is refused and the user told.
TEST_F(FTPModel, NewItemsAreFolders)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    int ended = 0;
    AnswerJobs([](const TZMQuestion &) { return dmmrYes; }, ended);
    EXPECT_FALSE(Model.CreateShortcut(ZMNewFolder, QString(), QStringLiteral("made")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1 && Names().contains(QStringLiteral("made")); }, 10000));
    EXPECT_FALSE(Model.CreateShortcut(ZMNewFolder, QStringLiteral("two"), QStringLiteral("levels")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2 && Names().contains(QStringLiteral("two")); }, 10000));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("two/levels")).isDir());
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Model.CreateShortcut(ZMNewSimpleFile, QString(), QStringLiteral("file.txt")).isEmpty());
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("file.txt")));
}

// The progress window of a download or an upload is titled by what it does.
TEST_F(FTPModel, ProgressWindowsAreTitledByWhatTheyDo)
{
    const QString local = ZMTest::NewTempFolder(QStringLiteral("up")) + QStringLiteral("up.txt");
    ZMTest::WriteFile(local, "up");
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    for (PFSItem item : Model.Items())
        item->Selected = item->DisplayName == QStringLiteral("top.txt");
    const QString dst = ZMTest::NewTempFolder(QStringLiteral("titled"));
    const struct
    {
        const char *Title;
        std::function<bool(const TFileOpCallbacks &)> Launch;
    } cases[] = {
        {"ZMOpsTrdDownload",
         [&](const TFileOpCallbacks &c) {
             return Model.MakeJob({.Kind = okCopy, .Target = AbsoluteListOfPath(dst), .Callbacks = c});
         }},
        {"ZMOpsTrdUpload",
         [&](const TFileOpCallbacks &c) {
             return Model.MakeJob({.Kind = okCopy, .Items = {AbsoluteListOfPath(local)}, .Callbacks = c});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        QString title;
        bool ended = false;
        TFileOpCallbacks callbacks;
        callbacks.OnCreated = [&](QObject *created) {
            auto *job = qobject_cast<TZMJob *>(created);
            ASSERT_NE(job, nullptr);
            QWidget *window = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<TfrmFileOpProgr *>(widget); progress && progress->Job() == job)
                    window = progress;
            ASSERT_NE(window, nullptr);
            // After the window's own handler: the title it ended with.
            QObject::connect(job, &TZMJob::Finished, job, [&title, &ended, window] {
                title = window->windowTitle();
                ended = true;
            });
        };
        ASSERT_TRUE(c.Launch(callbacks));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        EXPECT_TRUE(title.startsWith(ZMText(c.Title))) << title.toStdString();
    }
    EXPECT_EQ(ZMTest::ReadFile(dst + QStringLiteral("top.txt")), QByteArray("top"));
    EXPECT_EQ(ZMTest::ReadFile(Root + QStringLiteral("up.txt")), QByteArray("up"));
}

// Each operation of the pane reaches the service as one request of the one
// kind of what it does, naming the server's location, which performs it.
TEST_F(FTPModel, OperationsAreRequestsThatNameTheLocation)
{
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    const QString local = ZMTest::NewTempFolder(QStringLiteral("req")) + QStringLiteral("l.txt");
    ZMTest::WriteFile(local, "l");
    const QString top = QStringLiteral("ftp://user@127.0.0.1:%1/top.txt").arg(server.Port);
    for (PFSItem item : Model.Items())
        item->Selected = item->DisplayName == QStringLiteral("top.txt");
    QList<TZMOperationRequest> requests;
    {
        TRecordingOperations recorder(requests);
        recorder.Accept = false; // nothing runs: each refusal reaches the pane
        const QString dst = ZMTest::NewTempFolder(QStringLiteral("reqdst"));
        EXPECT_FALSE(Model.MakeJob({.Kind = okCopy, .Target = AbsoluteListOfPath(dst)}));
        EXPECT_FALSE(Model.MakeJob({.Kind = okMove, .Items = {AbsoluteListOfPath(local)}}));
        EXPECT_FALSE(Model.MakeJob({.Kind = okRecycle}));
        EXPECT_FALSE(Model.RenameItem(ZMTest::ListedRowOfCaption(&Model, QStringLiteral("top.txt")), QStringLiteral("new.txt")));
        EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("made")));
        EXPECT_EQ(Model.LastRefusal, ZMText("ZMOpsTrdErrUnk"));
    }
    ASSERT_EQ(requests.size(), 5);
    const TOperationKind kinds[] = {okDownload, okUpload, okKill, okRename, okCreateFolder};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].Kind, kinds[i]) << i;
        EXPECT_EQ(requests[i].Location, static_cast<TZMOperationPerformer *>(Server)) << i;
    }
    EXPECT_EQ(requests[0].Sources, QStringList{top});
    EXPECT_EQ(requests[1].Sources, QStringList{local});
    EXPECT_EQ(requests[2].Sources, QStringList{top});
    EXPECT_EQ(requests[3].Destinations, QStringList{top.chopped(7) + QStringLiteral("new.txt")});
    // Nothing reached the server.
    EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("top.txt")));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("made")));

    // A request the location cannot do is refused before any job.
    TZMOperationRequest odd;
    odd.Kind = okCreateShortcut;
    odd.Location = Server;
    odd.Sources << top;
    EXPECT_FALSE(StartOperation(odd));
}

// A rename onto a file's name asks first and replaces it only on Yes; onto
// a folder's name it is refused before anything reaches the server.
TEST_F(FTPModel, RenameOntoAnExistingName)
{
    ZMTest::WriteFile(Root + QStringLiteral("other.txt"), "other");
    TPyFtpd server(Root);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(Server->Connect(Settings(server.Port), &Log));
    ASSERT_TRUE(Listed());
    QList<int> answers{dmmrNo, dmmrYes};
    QStringList questions;
    int ended = 0;
    AnswerJobs([&](const TZMQuestion &q) {
        questions << q.Text;
        return answers.takeFirst();
    }, ended);
    const auto renameTop = [this](const QString &name) {
        return Model.RenameItem(ZMTest::ListedRowOfCaption(&Model, QStringLiteral("top.txt")), name);
    };

    EXPECT_FALSE(renameTop(QStringLiteral("dir")));
    EXPECT_EQ(Model.LastRefusal, FTPText("ZMOpsTrdErrCreateFileCollision", QStringLiteral("dir")));
    EXPECT_EQ(Errors, QStringList{Model.LastRefusal}); // and the user is told

    ASSERT_TRUE(renameTop(QStringLiteral("other.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1 && !Model.IsListingInProgress(); }, 10000));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], FTPText("ZMOpsTrdErrCreateCollision", QStringLiteral("other.txt")));
    EXPECT_EQ(ZMTest::ReadFile(Root + QStringLiteral("other.txt")), QByteArray("other")); // No: nothing changed
    EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("top.txt")));

    ASSERT_TRUE(renameTop(QStringLiteral("other.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2 && !Names().contains(QStringLiteral("top.txt")); }, 10000));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(ZMTest::ReadFile(Root + QStringLiteral("other.txt")), QByteArray("top"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("dir"), QStringLiteral("other.txt")}));
}

} // namespace

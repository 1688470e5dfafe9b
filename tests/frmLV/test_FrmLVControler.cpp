// The pane controller with the archive and FTP kinds as the program installs
// them: which model shows a location, FTP locations, models asking to be
// left, settings applied to every model.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uNonFSModelIntf.h"
#include "frmLV/frmSearchFS.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "Utils/uPIDL.h"
#include "zmFakeModel.h"
#include "zmLocationWrites.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ZMFakeModel::TFakeNonFSLocation;

class FrmLVControler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Root = ZMTest::NewTempFolder(QStringLiteral("ctl"));
        QDir(Root).mkpath(QStringLiteral("sub"));
        QDir(Root).mkpath(QStringLiteral("mirror ftp:/host"));
        ZMTest::WriteFile(Root + "a.txt", "a");
        ZMTest::WriteFile(Root + "pack.zip", "PK");
        TFrmLVModelMakers makers;
        makers.NewArchiveModel = [this] { return ZMFakeModel::FakeNonFSModel(QStringLiteral("archive"), &Archive); };
        makers.NewFTPLocation = [this]() -> std::unique_ptr<TNonFSLocation> {
            auto made = std::make_unique<ZMFakeModel::TFakeNonFSLocation>(QStringLiteral("ftp"));
            LastFTP = made.get();
            LastFTP->ConnectOk = NextConnectOk;
            return made;
        };
        makers.RegisterKinds = [](TLocationRegistry &kinds) { kinds.Register(TFrmSearchFS::Kind()); };
        makers.TlsAvailable = [this] { return Tls; };
        Ctl = std::make_unique<TFrmLVControler>(&Views, nullptr, makers);
        Ctl->OnMessage = [this](const QString &text, unsigned) {
            Messages << text;
            return 1;
        };
        Ctl->SetPath(Root, false);
    }

    QString Root;
    ZMFakeModel::TFakeViewSync Views;
    std::unique_ptr<TFrmLVControler> Ctl;
    TFakeNonFSLocation *Archive = nullptr;
    TFakeNonFSLocation *LastFTP = nullptr;
    bool NextConnectOk = true;
    bool Tls = false;
    QStringList Messages;
};

TEST_F(FrmLVControler, EachLocationGoesToItsModel)
{
    enum TWho { Shell, Arch, Ftp };
    struct Case
    {
        QString Text;
        TWho Model;
        QString ShellPath; // for the shell: Path afterwards, or the virtual folder's list
        ItemIdList List;
        QString Focused;
        int MessagesAdded;
    };
    const ItemIdList computer = ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Computer));
    const ItemIdList trash = ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash));
    const Case cases[] = {
        {Root + "sub", Shell, Root + "sub/", {}, {}, 0},
        {Root + "a.txt", Shell, Root, {}, "a.txt", 0}, // a file: its folder, the file focused
        {Root + "sub/./../sub", Shell, Root + "sub/", {}, {}, 0},
        {"..", Shell, Root, {}, {}, 0},
        {VirtualParsingName(ShellGuids::Computer), Shell, {}, computer, {}, 0},
        {VirtualParsingName(ShellGuids::Trash), Shell, {}, trash, {}, 0},
        {VirtualParsingName(ShellGuids::Desktop), Shell, {}, ItemIdList::Desktop(), {}, 0},
        {Root + "pack.zip", Arch, {}, {}, {}, 0},
        {Root + "pack.zip/inner/dir", Arch, {}, {}, {}, 0},
        {"ftp://bob:s3cret@example.org:2121/pub", Ftp, {}, {}, {}, 0},
        {"sftp://example.org/", Shell, {}, {}, {}, 1},
        {Root + "mirror ftp://host", Shell, Root + "mirror ftp:/host/", {}, {}, 0}, // "ftp://" inside a folder path
        {"ftps://example.org/", Shell, {}, {}, {}, 1}, // no TLS library
        {Root + "missing/deeper", Shell, Root, {}, {}, 0}, // the nearest existing folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Ctl->SetPath(Root + "sub", false);
        if (c.Text == "..")
            Ctl->SetPath(Root + "sub", false);
        Messages.clear();
        Ctl->SetPath(c.Text, false);
        EXPECT_EQ(Messages.size(), c.MessagesAdded);
        switch (c.Model) {
        case Shell:
            EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
            if (!c.ShellPath.isEmpty())
                EXPECT_EQ(Ctl->ModelInUse()->Path, c.ShellPath);
            if (!c.List.IsNone())
                EXPECT_EQ(Ctl->ModelInUse()->FullPIDL, c.List);
            if (!c.Focused.isEmpty())
                EXPECT_EQ(Ctl->ModelInUse()->GetFSItemFocused()->DisplayName, c.Focused);
            break;
        case Arch:
            ASSERT_EQ(Ctl->ModelInUse(), Ctl->KindModel(QStringLiteral("archive")));
            EXPECT_EQ(Archive->Source, Root + "pack.zip");
            EXPECT_EQ(Archive->Visited.last(), c.Text.endsWith("dir") ? QStringLiteral("inner/dir") : QStringLiteral("<root>"));
            // The model left keeps its folder and rows for the way back.
            EXPECT_EQ(Ctl->ModelInUseForThisFS()->Path, Root + "sub/");
            EXPECT_GT(Ctl->ModelInUseForThisFS()->Count(), 0);
            break;
        case Ftp:
            ASSERT_EQ(Ctl->ModelInUse(), Ctl->KindModelShown(QStringLiteral("ftp")));
            EXPECT_EQ(LastFTP->Settings.UserName, QStringLiteral("bob"));
            EXPECT_EQ(LastFTP->Settings.Password, QStringLiteral("s3cret"));
            EXPECT_EQ(LastFTP->Settings.TargetHost, QStringLiteral("example.org"));
            EXPECT_EQ(LastFTP->Settings.TargetPort, QStringLiteral("2121"));
            EXPECT_EQ(LastFTP->Settings.InitDir, QStringLiteral("/pub"));
            break;
        }
    }
    // The connection is still open: typing its location switches back to it.
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 1);
    Ctl->SetPath("ftp://bob@example.org:2121/", false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->KindModelShown(QStringLiteral("ftp")));
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 1);
    EXPECT_EQ(Ctl->ConnectionLog, QStringList{QStringLiteral("USER bob")});
}

TEST_F(FrmLVControler, FtpLocationsAreParsedAsUrls)
{
    struct Case
    {
        QString Text;
        bool Ok;
        QString User, Password, Host, Port, InitDir;
        bool Tls;
    };
    const Case cases[] = {
        {"ftp://u:p@host/start/dir", true, "u", "p", "host", "21", "/start/dir", false},
        {"ftp://host", true, "anonymous", "", "host", "21", "", false},
        {"ftps://host:990/", true, "anonymous", "", "host", "990", "/", true}, // the root, named
        {"ftp://host/%E9t%C3%A9%25", true, "anonymous", "", "host", "21", "/" + ZMPathFromBytes("\xE9t\xC3\xA9%"), false},
        {"ftp://me%40mail.org:p%3Ass@w%20rd@host:21/a%20b", true, "me@mail.org", "p:ss@w rd", "host", "21", "/a b", false},
        {"ftp://user:pa@ss@host", true, "user", "pa@ss", "host", "21", "", false}, // the last "@" of the authority
        {"ftp://host/dir@x", true, "anonymous", "", "host", "21", "/dir@x", false},
        {"ftp://[::1]:2100/", true, "anonymous", "", "::1", "2100", "/", false},
        {"ftp://host:99999/", false, {}, {}, {}, {}, {}, false},
        {"ftp://host:abc/", false, {}, {}, {}, {}, {}, false},
        {"ftp://u:p@/", false, {}, {}, {}, {}, {}, false},
        {"ftp://user:p/ss@host/", false, {}, {}, {}, {}, {}, false}, // "/" ends the authority: the port is "p"
        {"ftp://us%0D%0APASS%20x:p@host/", false, {}, {}, {}, {}, {}, false},
        {"ftp://u:p%0Aw@host/", false, {}, {}, {}, {}, {}, false},
        {"ftp://host/dir%0D%0ADELE%20x", false, {}, {}, {}, {}, {}, false},
        {"ftp://host/dir\nDELE x", false, {}, {}, {}, {}, {}, false},
        {"/not/ftp", false, {}, {}, {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const auto s = ParseFTPLocation(c.Text);
        ASSERT_EQ(s.has_value(), c.Ok);
        if (!s)
            continue;
        EXPECT_EQ(s->UserName, c.User);
        EXPECT_EQ(s->Password, c.Password);
        EXPECT_EQ(s->TargetHost, c.Host);
        EXPECT_EQ(s->TargetPort, c.Port);
        EXPECT_EQ(s->InitDir, c.InitDir);
        EXPECT_EQ(s->AutoTLS, c.Tls);
    }
    EXPECT_EQ(LocationWithoutPassword("ftp://u:secret@host/d"), QStringLiteral("ftp://u@host/d"));
    EXPECT_EQ(LocationWithoutPassword("ftps://u:a@b@host/"), QStringLiteral("ftps://u@host/"));
    EXPECT_EQ(LocationWithoutPassword("/home/u:secret@x"), QStringLiteral("/home/u:secret@x"));
    EXPECT_EQ(LocationWithoutPassword("ftp://user:p/ss@host/"), QStringLiteral("ftp://user@host/"));
    EXPECT_EQ(LocationWithoutPassword("ftp://user:p/s@s@host/d"), QStringLiteral("ftp://user@host/d"));
    EXPECT_EQ(LocationWithoutPassword("ftp://host:21/dir@x"), QStringLiteral("ftp://host:21/dir@x"));
    // An open connection's name against the texts typed while it is open.
    const struct
    {
        const char *Text, *Connection;
        bool Same;
    } places[] = {
        {"ftp://u@host/dir", "ftp://u@host", true},
        {"ftp://u@host", "ftp://u@host", true},
        {"FTP://U@Host:21/dir", "ftp://u@host", true},
        {"ftp://u:secret@host/dir", "ftp://u@host", true},
        {"ftp://host/", "ftp://anonymous@host", true},
        {"ftp://u@host2/dir", "ftp://u@host", false},
        {"ftp://u@host:2121/dir", "ftp://u@host", false},
        {"ftp://u@host:21210/", "ftp://u@host:2121", false},
        {"ftp://u2@host/", "ftp://u@host", false},
        {"ftps://u@host/", "ftp://u@host", false},
        {"/home/u@host", "ftp://u@host", false},
    };
    for (const auto &p : places)
        EXPECT_EQ(IsOnFTPConnection(QString::fromUtf8(p.Text), QString::fromUtf8(p.Connection)), p.Same) << p.Text << " on " << p.Connection;
}

TEST_F(FrmLVControler, ModelsThatAskToBeLeftAndAnArchiveThatVanished)
{
    Ctl->SetPath(Root + "pack.zip", false);
    ASSERT_EQ(Ctl->ModelInUse(), Ctl->KindModel(QStringLiteral("archive")));
    Archive->OnLeave();
    ASSERT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root);
    EXPECT_EQ(Ctl->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("pack.zip"));

    Ctl->SetPath(Root + "pack.zip", false);
    ASSERT_TRUE(QFile::remove(Root + "pack.zip"));
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root);

    // A connection that drops: back to the model in use before it.
    Ctl->SetPath("ftp://host/", false);
    ASSERT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 1);
    QList<TConnectionAction> actions;
    Ctl->OnConnectionChange = [&](QObject *, const QString &, int, TConnectionAction a) { actions << a; };
    LastFTP->OnLeave();
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 0);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(actions, QList<TConnectionAction>{TConnectionAction::Closed});

    // A connection that fails leaves the location as it was.
    NextConnectOk = false;
    Ctl->SetPath("ftp://down.example/", false);
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 0);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
}

TEST_F(FrmLVControler, ForcedArchiveAndSearch)
{
    // A file no handler reads, forced as an archive: nothing changes.
    Ctl->ForceItemKind();
    Ctl->SetPath(Root + "a.txt", false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root);
    // Forcing holds for one navigation: after a folder, a file's list shows its folder.
    Ctl->ForceItemKind();
    Ctl->SetPath(Root + "sub", false);
    const ItemIdList file = AbsoluteListOfPath(Root + "a.txt");
    Ctl->SetPath(file, file, 0);
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root);
    EXPECT_EQ(Ctl->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("a.txt"));

    // The search requests are the search model's alone.
    for (void (TFrmLVControler::*request)() :
         {&TFrmLVControler::SearchFrameStart, &TFrmLVControler::SearchFrameAbort, &TFrmLVControler::SearchFrameQuit})
        EXPECT_THROW((Ctl.get()->*request)(), EZMControlerError);
    Ctl->SearchFrameShow();
    TFrmSearchFS *results = Ctl->SearchResults();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->KindModel(QString::fromLatin1(TFrmSearchFS::KindName)));
    EXPECT_NO_THROW(Ctl->SearchFrameQuit());
    // Started through the controller, the search lists what its criteria find.
    int finished = 0;
    results->OnSearchFinish = [&finished] { ++finished; };
    results->FindFileObject()->Criteria.Files.Location = Root;
    results->FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
    Ctl->SearchFrameStart();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished == 1; }, 20000));
    ASSERT_EQ(Ctl->ModelInUse()->Count(), 1);
    EXPECT_EQ(Ctl->ModelInUse()->GetFSItem(0)->DisplayName, QStringLiteral("a.txt"));
    EXPECT_NO_THROW(Ctl->SearchFrameAbort()); // nothing running: nothing to stop
    // Once the shell shows again, the results' requests are refused again.
    Ctl->SetPath(Root, false);
    EXPECT_THROW(Ctl->SearchFrameStart(), EZMControlerError);
}

TEST_F(FrmLVControler, ModelsMadeLaterTakeThePanesSortSettingsAndAKindKeepsItsOwnRules)
{
    Ctl->SetSortColumn(3);
    Ctl->SetSortOrderAsc(false);
    Ctl->SetFolderMustBeSorted(false);
    Ctl->SetSortWithLogicalOrder(false);
    Ctl->SetPath("ftp://host/", false);
    Ctl->SearchFrameShow();
    TCommonFrmLVModel *server = Ctl->KindModelShown(QStringLiteral("ftp"));
    TCommonFrmLVModel *results = Ctl->ModelInUse();
    ASSERT_NE(server, nullptr);
    for (TCommonFrmLVModel *m : {server, results}) {
        EXPECT_EQ(m->SortColumnIndex(), 3);
        EXPECT_FALSE(m->SortOrderAsc());
    }
    EXPECT_FALSE(server->bSortFolders());
    EXPECT_FALSE(server->SortWithLogicalOrder());
    // Search results always put folders first, in logical order.
    EXPECT_TRUE(results->bSortFolders());
    EXPECT_TRUE(results->SortWithLogicalOrder());
    Ctl->SetFolderMustBeSorted(false);
    Ctl->SetSortWithLogicalOrder(false);
    EXPECT_TRUE(results->bSortFolders());
    EXPECT_TRUE(results->SortWithLogicalOrder());
    Ctl->SetFolderMustBeSorted(true);
    EXPECT_TRUE(server->bSortFolders());
}

TEST_F(FrmLVControler, EachConnectionIsAModelUnderItsName)
{
    QList<std::pair<int, TConnectionAction>> told;
    Ctl->OnConnectionChange = [&](QObject *, const QString &, int index, TConnectionAction a) { told.append({index, a}); };
    Ctl->SetPath("ftp://one.example/", false);
    TCommonFrmLVModel *one = Ctl->ModelInUse();
    TFakeNonFSLocation *oneServer = LastFTP;
    Ctl->SetPath(Root, false);
    Ctl->SetPath("ftp://two.example/pub", false);
    TCommonFrmLVModel *two = Ctl->ModelInUse();
    ASSERT_NE(one, two);
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 2);
    // A text under a connection's name goes to its model, not a new one.
    Ctl->SetPath("ftp://ANONYMOUS@one.example:21/sub", false);
    EXPECT_EQ(Ctl->ModelInUse(), one);
    EXPECT_EQ(Ctl->KindModelShown(QStringLiteral("ftp")), one);
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 2);
    // The first one drops: the second is the first of those left.
    oneServer->OnLeave();
    EXPECT_EQ(Ctl->KindModelCount(QStringLiteral("ftp")), 1);
    EXPECT_EQ(Ctl->KindModelShown(QStringLiteral("ftp")), nullptr);
    Ctl->SetPath("ftp://anonymous@two.example:21/", false);
    EXPECT_EQ(Ctl->ModelInUse(), two);
    const QList<std::pair<int, TConnectionAction>> expected = {{0, TConnectionAction::Opened},
                                                                  {1, TConnectionAction::Opened},
                                                                  {0, TConnectionAction::Closed}};
    EXPECT_EQ(told, expected);
}

TEST_F(FrmLVControler, SettingsReachEveryModelAndEnterOpensThroughTheRoute)
{
    Ctl->SetSortColumn(3);
    Ctl->SetSortOrderAsc(false);
    Ctl->SetFolderMustBeSorted(false);
    for (TCommonFrmLVModel *m : {static_cast<TCommonFrmLVModel *>(Ctl->ModelInUseForThisFS()),
                               static_cast<TCommonFrmLVModel *>(Ctl->KindModel(QStringLiteral("archive")))}) {
        EXPECT_EQ(m->SortColumnIndex(), 3);
        EXPECT_FALSE(m->SortOrderAsc());
        EXPECT_FALSE(m->bSortFolders());
    }
    Ctl->SetShowHiddenAndSystem(true);
    EXPECT_TRUE(Ctl->ModelInUseForThisFS()->bShowHiddenSystem);
    EXPECT_FALSE(Ctl->KindModel(QStringLiteral("archive"))->bShowHiddenSystem); // the model in use only

    // Enter on an archive opens it in the archive model; on a folder enters it.
    Ctl->SetSortColumn(0);
    Ctl->SetSortOrderAsc(true);
    Ctl->ReReadSource();
    ASSERT_TRUE(Ctl->ModelInUse()->SetFocusedByFileName(QStringLiteral("pack.zip")));
    Ctl->KeyDown(Qt::Key_Return, {});
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->KindModel(QStringLiteral("archive")));
    Archive->OnLeave();
    ASSERT_TRUE(Ctl->ModelInUse()->SetFocusedByFileName(QStringLiteral("sub")));
    Ctl->KeyDown(Qt::Key_Return, {});
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root + "sub/");
    Ctl->KeyDown(Qt::Key_Backspace, {});
    EXPECT_EQ(Ctl->ModelInUse()->Path, Root);
    EXPECT_TRUE(Ctl->SetFocusedByParenthood(AbsoluteListOfPath(Root + "sub", true)));
    EXPECT_EQ(Ctl->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("sub"));
}

// A kind of location registered by the pane: a scheme of its own, shown by
// the shared model over the location the kind makes; anything else stays
// with the kinds that claimed it before.
class TSchemeLocation : public ZMLocationWrites::TBareLocation
{
public:
    QString Folder;
    bool OpenFolder(const QString &path) override
    {
        if (!path.startsWith(QStringLiteral("mem://")))
            return false;
        Folder = path;
        return true;
    }
    QString FolderText() const override { return Folder; }
};

TEST(LocationRegistry, ClaimsBySchemePrefixAndItemLatestFirst)
{
    TLocationRegistry kinds;
    TLocationKind mem;
    mem.Name = QStringLiteral("mem");
    mem.Schemes = {QStringLiteral("mem://")};
    kinds.Register(mem);
    TLocationKind mounted;
    mounted.Name = QStringLiteral("mounted");
    mounted.PathPrefix = QStringLiteral("/media/cloud");
    kinds.Register(mounted);
    TLocationKind files;
    files.Name = QStringLiteral("files");
    files.ClaimsItem = [](const ItemIdList &, bool force) { return force; };
    kinds.Register(files);

    const struct
    {
        QString Text;
        const char *Kind; // nullptr: none claims it
    } cases[] = {
        {QStringLiteral("mem://a/b"), "mem"},      {QStringLiteral("MEM://A"), "mem"},
        {QStringLiteral("/x/mem://a"), nullptr},   {QStringLiteral("/media/cloud"), "mounted"},
        {QStringLiteral("/media/cloud/x/"), "mounted"}, {QStringLiteral("/media/cloudy"), nullptr},
        {QStringLiteral("/media/cloud/../x"), nullptr}, {QStringLiteral("media/cloud/x"), nullptr},
    };
    for (const auto &c : cases) {
        const TLocationKind *kind = kinds.ForText(c.Text);
        EXPECT_EQ(kind ? kind->Name : QString(), c.Kind ? QString::fromLatin1(c.Kind) : QString()) << c.Text.toStdString();
    }
    EXPECT_EQ(kinds.ForItem(ItemIdList::Desktop(), false), nullptr);
    ASSERT_NE(kinds.ForItem(ItemIdList::Desktop(), true), nullptr);
    EXPECT_EQ(kinds.ForItem(ItemIdList::Desktop(), true)->Name, QStringLiteral("files"));

    // The same name registered again replaces the kind, and is asked first.
    TLocationKind other;
    other.Name = QStringLiteral("mem");
    other.Schemes = {QStringLiteral("/media/cloud/inner")};
    kinds.Register(other);
    EXPECT_EQ(kinds.Count(), 3);
    EXPECT_EQ(kinds.ForText(QStringLiteral("mem://a")), nullptr);
    EXPECT_EQ(kinds.ForText(QStringLiteral("/media/cloud/inner/x"))->Name, QStringLiteral("mem"));
}

TEST_F(FrmLVControler, AKindRegisteredByThePaneShowsItsSchemeThroughTheSharedModel)
{
    TFrmLVModelMakers makers;
    TSchemeLocation *made = nullptr;
    makers.RegisterKinds = [&made](TLocationRegistry &kinds) {
        TLocationKind mem;
        mem.Name = QStringLiteral("mem");
        mem.Schemes = {QStringLiteral("mem://")};
        mem.MakeLocation = [&made] {
            auto location = std::make_unique<TSchemeLocation>();
            made = location.get();
            return std::unique_ptr<TLocationSource>(std::move(location));
        };
        kinds.Register(std::move(mem));
    };
    TFrmLVControler ctl(&Views, nullptr, makers);
    ctl.SetPath(Root, false);
    ASSERT_EQ(ctl.ModelInUse(), ctl.ModelInUseForThisFS());

    ctl.SetPath(QStringLiteral("mem://shelf"), false);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(ctl.ModelInUse(), ctl.ModelInUseForThisFS());
    EXPECT_EQ(ctl.ModelInUse()->Path, QStringLiteral("mem://shelf"));
    ASSERT_EQ(ctl.ModelInUse()->Count(), 2);
    EXPECT_TRUE(ctl.ModelInUse()->GetFSItem(0)->IsUpDir);
    EXPECT_EQ(ctl.ModelInUse()->GetFSItem(1)->DisplayName, QStringLiteral("only"));

    // The same kind again: its one model moves, no second location is made.
    TSchemeLocation *first = made;
    ctl.SetPath(QStringLiteral("mem://attic"), false);
    EXPECT_EQ(made, first);
    EXPECT_EQ(ctl.ModelInUse()->Path, QStringLiteral("mem://attic"));

    // A folder of the disk is the shell's again.
    ctl.SetPath(Root + "sub", false);
    EXPECT_EQ(ctl.ModelInUse(), ctl.ModelInUseForThisFS());
    EXPECT_EQ(ctl.ModelInUse()->Path, Root + "sub/");

    // Back at the kind's root leaves it for the folder of the disk shown before.
    ctl.SetPath(QStringLiteral("mem://shelf"), false);
    ASSERT_NE(ctl.ModelInUse(), ctl.ModelInUseForThisFS());
    ctl.Back();
    EXPECT_EQ(ctl.ModelInUse(), ctl.ModelInUseForThisFS());
    EXPECT_EQ(ctl.ModelInUse()->Path, Root + "sub/");
}

} // namespace

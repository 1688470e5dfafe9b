#include "zmMainWindowFixture.h"

#include "app/uAppBar.h"
#include "app/uAppBarHost.h"
#include "app/uZMFavList.h"
#include "Utils/libShellExecute.h"
#include "Utils/uOperationService.h"
#include "UtilsUI/frmChooseApp.h"
#include "frmLV/uFileClipboard.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"

#include <QAction>
#include <QCryptographicHash>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolBar>
#include <zmRecorder.h>

namespace {

QList<TLaunchPlan> Started;
int RecordPlan(const TLaunchPlan &plan)
{
    Started << plan;
    return seOk;
}

class RecordingOperations : public TZMOperationService
{
public:
    RecordingOperations() { SetOperationService(this); }
    ~RecordingOperations() override { SetOperationService(nullptr); }
    bool StartOperation(const TZMOperationRequest &request) override
    {
        Requests << request;
        return true;
    }
    QList<TZMOperationRequest> Requests;
};

class AppBar : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        QFile::remove(FavoritesIniPath());
        QDir(TAppBar::SmallIconFolder()).removeRecursively();
        QDir(TAppBar::LargeIconFolder()).removeRecursively();
        FPrograms = ZMTest::NewTempFolder(QStringLiteral("programs"));
        for (const char *name : {"one", "two"})
            MakeProgram(FPrograms + QLatin1String(name));
        Started.clear();
        SetLaunchRunner(&RecordPlan);
    }
    void TearDown() override { SetLaunchRunner(nullptr); }

    static void MakeProgram(const QString &path)
    {
        ZMTest::WriteFile(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static QStringList Paths(const TAppBar &bar)
    {
        QStringList paths;
        for (int i = 0; i < bar.Count(); ++i)
            paths << (bar.Record(i).IsSeparator() ? QStringLiteral("|") : bar.Record(i).Path);
        return paths;
    }
    static QMimeData *Drag(const QStringList &paths)
    {
        QList<QByteArray> bytes;
        for (const QString &p : paths)
            bytes << ZMPathToBytes(p);
        return MakeFileMimeData(bytes, false);
    }
    // The point in the empty right end of the bar, and the middle of a button.
    static QPoint RightEnd(const QToolBar *bar) { return QPoint(bar->width() - 3, bar->height() / 2); }
    static QPoint On(const TAppBar &bar, int index) { return bar.Bar()->actionGeometry(bar.ButtonOf(index)).center(); }

    QString FPrograms;
};

QString Pidl(const QString &path) { return PIDLToString(PathToPIDL(path)); }

} // namespace

TEST_F(AppBar, SectionLoadsAsStoredAndSavesTheSame)
{
    const QString one = FPrograms + "one", two = FPrograms + "two";
    ZMTest::WriteFile(FavoritesIniPath(),
                      ("[AppBar]\nPIDL0-1=" + Pidl(one) + "\nPersonalHint0=first\x01second\nParameters0=-x\n"
                       "PIDL1-1=#\nPIDL2-1=#\nPIDL3-1=#1#2#bad\nPIDL4-1=" + Pidl(two) + "\nClickable4=0\nRunAs4=1\n")
                          .toUtf8());
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.LoadFromIni();
    EXPECT_EQ(Paths(bar), (QStringList{one, "|", two})) << "two separators load as one; a bad entry is skipped";
    EXPECT_EQ(bar.Record(0).PersonalHint, QStringLiteral("first\nsecond"));
    EXPECT_EQ(bar.Record(0).ShowCmd, 1);
    EXPECT_EQ(bar.Record(0).SysIconID, -1);
    EXPECT_TRUE(bar.Record(0).Clickable);
    EXPECT_FALSE(bar.Record(2).Clickable);
    EXPECT_TRUE(bar.Record(2).RunAs);
    EXPECT_TRUE(bar.Record(2).IsExecutable);
    EXPECT_EQ(toolbar.actions().size(), 3);

    ASSERT_TRUE(bar.SaveToIni());
    TAppBar again(new QToolBar(&toolbar));
    again.LoadFromIni();
    EXPECT_EQ(Paths(again), Paths(bar));
    EXPECT_EQ(again.Record(0).PersonalHint, bar.Record(0).PersonalHint);
    EXPECT_EQ(again.Record(0).Parameters, QStringLiteral("-x"));
    TZMIniFile ini(FavoritesIniPath());
    EXPECT_EQ(ini.ReadString("AppBar", "PIDL1-1", ""), QStringLiteral("#"));
    EXPECT_FALSE(ini.ValueExists("AppBar", "Path1")) << "a separator has no other key";

    // Separators never follow each other; an empty section stays empty.
    EXPECT_FALSE(bar.InsertIntoBar(ItemIdList(), 2)) << "after one";
    EXPECT_FALSE(bar.InsertIntoBar(ItemIdList(), 1)) << "before one";
    EXPECT_TRUE(bar.AppendAppToBar(ItemIdList()));
    EXPECT_FALSE(bar.AppendAppToBar(ItemIdList()));
    ZMTest::WriteFile(FavoritesIniPath(), "[AppBar]\n");
    bar.LoadFromIni();
    EXPECT_EQ(bar.Count(), 0);
}

TEST_F(AppBar, IconsAreCachedByTheDigestOfPathAndIconPath)
{
    TRecAppBar rec;
    rec.Path = QStringLiteral("/a");
    rec.IconFilePath = QStringLiteral("b");
    EXPECT_EQ(TAppBar::GetIconCacheName(rec),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("/\0a\0b\0", 6), QCryptographicHash::Md5).toHex().toUpper()));

    QToolBar toolbar;
    TAppBar bar(&toolbar);
    ASSERT_TRUE(bar.AppendAppToBar(PathToPIDL(FPrograms + "one")));
    ASSERT_TRUE(bar.SaveToIni());
    const QString name = TAppBar::GetIconCacheName(bar.Record(0)) + ".ico";
    EXPECT_TRUE(QFile::exists(TAppBar::SmallIconFolder() + name));
    EXPECT_TRUE(QFile::exists(TAppBar::LargeIconFolder() + name));
    // A button that changes its path leaves its old icons behind until the next load.
    {
        TZMIniFile ini(FavoritesIniPath());
        ini.WriteString("AppBar", "Path0", FPrograms + "renamed");
        ini.UpdateFile();
    }
    bar.LoadFromIni();
    EXPECT_FALSE(QFile::exists(TAppBar::SmallIconFolder() + name));
    EXPECT_TRUE(QFile::exists(TAppBar::SmallIconFolder() + TAppBar::GetIconCacheName(bar.Record(0)) + ".ico"));
}

TEST_F(AppBar, ClickRunsProgramsWithTheirParametersInTheirFolder)
{
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.AppendAppToBar(PathToPIDL(FPrograms + "one"));
    bar.AppendAppToBar(PathToPIDL(FLeft + "sub"));
    bar.Record(0).Parameters = QStringLiteral("-a \"b c\"");
    bar.Record(0).StartDir = FLeft;
    ItemIdList browsed;
    bar.OnFolderToBrowse = [&](const ItemIdList &folder, const ItemIdList &) { browsed = folder; };
    ASSERT_TRUE(bar.ExecuteApp(0));
    ASSERT_EQ(Started.size(), 1);
    EXPECT_EQ(Started[0].Program, FPrograms + "one");
    EXPECT_EQ(Started[0].Arguments, (QStringList{"-a", "b c"}));
    EXPECT_EQ(Started[0].WorkingFolder, FLeft);
    ASSERT_TRUE(bar.ExecuteApp(1));
    EXPECT_EQ(browsed, PathToPIDL(FLeft + "sub")) << "a folder opens in the pane";
    EXPECT_EQ(Started.size(), 1);
}

TEST_F(AppBar, DropsAddButtonsRunProgramsAndFillFolders)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TAppBarHost *host = window->AppBarHost();
    ASSERT_TRUE(host);
    TAppBar &bar = host->AppBar();
    host->Bar()->show();
    host->Bar()->resize(600, 40);

    // Two programs dropped into the empty right end: two buttons, saved.
    std::unique_ptr<QMimeData> programs(Drag({FPrograms + "one", FPrograms + "two"}));
    EXPECT_EQ(host->DropHitTest(RightEnd(host->Bar()), Qt::NoModifier, nullptr), Qt::LinkAction);
    ASSERT_TRUE(host->DropOnBar(programs.get(), RightEnd(host->Bar()), Qt::NoModifier));
    EXPECT_EQ(Paths(bar), (QStringList{FPrograms + "one", FPrograms + "two"}));
    TAppBar saved(new QToolBar(window.get()));
    saved.LoadFromIni();
    EXPECT_EQ(Paths(saved), Paths(bar));

    // Files dropped on a desktop program: each one argument, however it is named.
    const QString out = FPrograms + "args.txt";
    const QString entry = FPrograms + "rec.desktop";
    ZMTest::WriteFile(entry, ("[Desktop Entry]\nType=Application\nName=Rec\nExec=\"" + ZMTest::MakeRecorder(FPrograms, out)
                              + "\" --open %F\n").toUtf8());
    std::unique_ptr<QMimeData> entryDrag(Drag({entry}));
    ASSERT_TRUE(host->DropOnBar(entryDrag.get(), RightEnd(host->Bar()), Qt::NoModifier));
    ASSERT_EQ(bar.Count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 2)) == bar.ButtonOf(2); }, 5000));
    const QStringList files{FLeft + "a b.txt", FLeft + "it's \"q\".txt", FLeft + "%2 $(id).txt"};
    for (const QString &f : files)
        ZMTest::WriteFile(f, "x");
    SetLaunchRunner(nullptr); // a real start
    std::unique_ptr<QMimeData> fileDrag(Drag(files));
    EXPECT_EQ(host->DropHitTest(On(bar, 2), Qt::NoModifier, nullptr), Qt::CopyAction);
    ASSERT_TRUE(host->DropOnBar(fileDrag.get(), On(bar, 2), Qt::NoModifier));
    EXPECT_EQ(ZMTest::WaitForLines(out), QStringList{"--open"} + files);

    // On a folder button: copied there, moved with Shift, through the operation service.
    RecordingOperations operations;
    bar.AppendAppToBar(PathToPIDL(FRight));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 3)) == bar.ButtonOf(3); }, 5000));
    ASSERT_TRUE(host->DropOnBar(fileDrag.get(), On(bar, 3), Qt::ShiftModifier));
    ASSERT_EQ(operations.Requests.size(), 1);
    EXPECT_EQ(operations.Requests[0].Kind, opMoveRename);
    EXPECT_EQ(operations.Requests[0].Target, FRight);
    EXPECT_EQ(operations.Requests[0].Sources, files);
}

TEST_F(AppBar, AddProgramsListsInstalledOnesAndAddsTheChecked)
{
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    qputenv("XDG_DATA_DIRS", QFile::encodeName(ZMTest::NewTempFolder("nodata")));
    ZMTest::WriteFile(apps + "alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\nExec=true\n");
    ZMTest::WriteFile(apps + "beta.desktop", "[Desktop Entry]\nType=Application\nName=Beta\nExec=true %F\n");
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TAppBarHost *host = window->AppBarHost();
    host->AppBar().AppendAppToBar(PathToPIDL(apps + "alpha.desktop"));

    TfrmChooseApp *dialog = host->ShowAddPrograms();
    QSignalSpy shown(dialog, &TfrmChooseApp::ListShown);
    ASSERT_TRUE(dialog->Initialized() || shown.wait(5000));
    ASSERT_EQ(dialog->AppList().size(), 2);
    EXPECT_TRUE(dialog->AppList()[0].PreSelected) << "Alpha is on the bar";
    dialog->SetCheckedAt(1, true);
    dialog->accept();
    EXPECT_EQ(Paths(host->AppBar()), (QStringList{apps + "alpha.desktop", apps + "beta.desktop"}));
    TAppBar saved(new QToolBar(window.get()));
    saved.LoadFromIni();
    EXPECT_EQ(Paths(saved), Paths(host->AppBar()));
}

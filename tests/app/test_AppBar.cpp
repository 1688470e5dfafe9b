/*
 * Tests the application bar in three layers: the bar object with its stored section and icon
 * cache, its host in a main window with drops and menus, and the dialog that edits the buttons. A
 * typical test builds a bar on a toolbar, changes or loads it, then compares its records as a flat
 * list of paths and reads the stored section back through a second bar. Program starts are caught
 * in GStarted instead of being run, unless a test switches that off. The tests share process-wide
 * state (environment variables, the favorites file, the icon folders, the launch runner), so the
 * fixture resets it before each test. Default applications arrive from a background job, so tests
 * that need them must run the event loop or take the result themselves.
 */
#include "zmMainWindowFixture.h"
#include "zmPathHistory.h"

#include "app/frmAppBarParams.h"
#include "app/uAppBar.h"
#include "app/uAppBarHost.h"
#include "app/uZMFavList.h"
#include "Utils/libShellExecute.h"
#include "Utils/uOperationService.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/frmChooseApp.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uTaskDialog.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtEndian>
#include <QCryptographicHash>
#include <QBuffer>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolBar>
#include <zmRecorder.h>

namespace {

// Stands in for the operation service while it is in scope: the constructor registers the object
// and the destructor sets the service back to null. It only notes each request, so no file is
// copied or moved, and returns true so that the caller takes the operation as started.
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

// Gives each test an empty stored section, empty icon folders, two small programs named "one" and
// "two", and no installed applications. Static helpers turn bars, paths and button positions into
// values the tests can compare or drop on.
class AppBar : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The favorites file and both icon folders outlive a bar, so buttons or icons stored by
        // one test would otherwise be loaded by the next.
        QFile::remove(FavoritesIniPath());
        QDir(TAppBar::SmallIconFolder()).removeRecursively();
        QDir(TAppBar::LargeIconFolder()).removeRecursively();
        // The machine's own applications stay out of the bars the tests load.
        FDataDirs = qgetenv("XDG_DATA_DIRS");
        // The file types stay known: a program is told by its type.
        const QString noApplications = ZMTest::NewTempFolder(QStringLiteral("nodata"));
        // Replacing XDG_DATA_DIRS hides the system's type database along with its applications, so
        // the link brings back just the "mime" folder.
        QFile::link(QStringLiteral("/usr/share/mime"), noApplications + QStringLiteral("mime"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(noApplications));
        // XDG_DATA_HOME is searched besides XDG_DATA_DIRS, so entries that a test wrote there have
        // to go as well.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/applications").removeRecursively();
        FPrograms = ZMTest::NewTempFolder(QStringLiteral("programs"));
        for (const char *name : {"one", "two"})
            MakeProgram(FPrograms + QLatin1String(name));
        // From here a start is recorded in GStarted instead of running a program. The list is
        // global, so it is emptied for tests that count its entries.
        GStarted.clear();
        SetLaunchRunner(&CatchPlan);
    }
    void TearDown() override
    {
        SetLaunchRunner(nullptr);
        // An empty saved value covers both an unset and an empty variable. Both are restored as
        // unset, which the XDG standard treats alike: the default folders apply.
        if (FDataDirs.isEmpty())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", FDataDirs);
    }

    // Writes a script that ends at once with success. The owner's execute bit is set explicitly
    // because the bar is expected to report such a file as executable.
    static void MakeProgram(const QString &path)
    {
        ZMTest::WriteFile(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Flattens a bar into one string per record, with "|" for a separator. A single comparison
    // with, say, {one, "|", two} thus checks the count, the order and the places of the
    // separators.
    static QStringList Paths(const TAppBar &bar)
    {
        QStringList paths;
        for (int i = 0; i < bar.Count(); ++i)
            paths << (bar.Record(i).IsSeparator() ? QStringLiteral("|") : bar.Record(i).Path);
        return paths;
    }
    // Builds the data of a file drag from paths in their raw byte form. The caller owns the
    // result; the tests hold it in a unique_ptr.
    static QMimeData *Drag(const QStringList &paths)
    {
        QList<QByteArray> bytes;
        for (const QString &p : paths)
            bytes << ZMPathToBytes(p);
        return MakeFileMimeData(bytes, false);
    }
    // The desktop's only application a terminal running program "two": its entry's path.
    QString OnlyATerminalInstalled() const
    {
        // This replaces the data folders set in SetUp, and TearDown puts back the value saved
        // before both. Call it before the bar is loaded, since the search for applications depends
        // on the variable.
        const QString data = ZMTest::NewTempFolder("data");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
        const QString entry = data + "applications/term.desktop";
        ZMTest::WriteFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Term\n"
                                                "Categories=TerminalEmulator;\nExec=%1\n")
                                     .arg(FPrograms + "two").toUtf8());
        return entry;
    }
    // The point in the empty right end of the bar, and the middle of a button.
    static QPoint RightEnd(const QToolBar *bar) { return QPoint(bar->width() - 3, bar->height() / 2); }
    // The position is only right once the toolbar has laid the button out. Tests that add a button
    // therefore wait until actionAt(On(bar, i)) finds that button before they drop on it.
    static QPoint On(const TAppBar &bar, int index) { return bar.Bar()->actionGeometry(bar.ButtonOf(index)).center(); }

    // Ends with a slash, so a program's path is made by appending its bare name.
    QString FPrograms;
    // XDG_DATA_DIRS as it was before the test, put back by TearDown.
    QByteArray FDataDirs;
};

// Gives a path the text form that the PIDL keys of the stored section hold, so that tests can
// write such a section by hand.
QString Pidl(const QString &path) { return PIDLToString(PathToPIDL(path)); }

} // namespace

TEST_F(AppBar, SectionLoadsAsStoredAndSavesTheSame)
{
    const QString one = FPrograms + "one", two = FPrograms + "two";
    // Five stored entries: a program, two separators ("#"), a malformed list and a second program.
    // The byte \x01 stores a line break inside the hint; the escape ends there because "s" is no
    // hexadecimal digit.
    ZMTest::WriteFile(FavoritesIniPath(),
                      ("[AppBar]\nPIDL0-1=" + Pidl(one) + "\nPersonalHint0=first\x01second\nParameters0=-x\n"
                       "PIDL1-1=#\nPIDL2-1=#\nPIDL3-1=#1#2#bad\nPIDL4-1=" + Pidl(two) + "\nClickable4=0\nRunAs4=1\n")
                          .toUtf8());
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.LoadFromIni();
    // Records are numbered anew as they load: stored entry 4 becomes record 2, since one separator
    // is merged and entry 3 is dropped. The checks of record 2 below therefore read Clickable4 and
    // RunAs4.
    EXPECT_EQ(Paths(bar), (QStringList{one, "|", two})) << "two separators load as one; a bad entry is skipped";
    EXPECT_EQ(bar.Record(0).PersonalHint, QStringLiteral("first\nsecond"));
    EXPECT_EQ(bar.Record(0).ShowCmd, 1);
    EXPECT_EQ(bar.Record(0).SysIconID, -1);
    EXPECT_TRUE(bar.Record(0).Clickable);
    EXPECT_FALSE(bar.Record(2).Clickable);
    EXPECT_TRUE(bar.Record(2).RunAs);
    EXPECT_TRUE(bar.Record(2).IsExecutable);
    // A separator takes an action of its own on the toolbar, so the actions match the records one
    // to one.
    EXPECT_EQ(toolbar.actions().size(), 3);

    ASSERT_TRUE(bar.SaveToIni());
    // The second bar gets a toolbar of its own, owned by the first toolbar, so that it shows what
    // was stored and not what the first bar holds in memory.
    TAppBar again(new QToolBar(&toolbar));
    again.LoadFromIni();
    EXPECT_EQ(Paths(again), Paths(bar));
    EXPECT_EQ(again.Record(0).PersonalHint, bar.Record(0).PersonalHint);
    EXPECT_EQ(again.Record(0).Parameters, QStringLiteral("-x"));
    TZMIniFile ini(FavoritesIniPath());
    // Saving writes the indexes of the loaded records, so the single separator left is now entry
    // 1.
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
    // The name is the MD5 digest, in upper-case hexadecimal, of the path followed by the icon
    // path, both as little-endian UTF-16: "/a" and "b" give six bytes. The length is passed
    // because the bytes contain zeros, at which a plain C string would end.
    EXPECT_EQ(TAppBar::GetIconCacheName(rec),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("/\0a\0b\0", 6), QCryptographicHash::Md5).toHex().toUpper()));

    QToolBar toolbar;
    TAppBar bar(&toolbar);
    ASSERT_TRUE(bar.AppendAppToBar(PathToPIDL(FPrograms + "one")));
    ASSERT_TRUE(bar.SaveToIni());
    const QString name = TAppBar::GetIconCacheName(bar.Record(0)) + ".ico";
    // Saving writes the icon in both sizes under the same name, one file in each folder.
    EXPECT_TRUE(QFile::exists(TAppBar::SmallIconFolder() + name));
    EXPECT_TRUE(QFile::exists(TAppBar::LargeIconFolder() + name));
    // A button that changes its path leaves its old icons behind until the next load.
    {
        TZMIniFile ini(FavoritesIniPath());
        // Only the stored path changes; PIDL0-1 still leads to program "one". The record then has
        // a new digest, so the file under the old name belongs to no button and loading removes
        // it.
        ini.WriteString("AppBar", "Path0", FPrograms + "renamed");
        ini.UpdateFile();
    }
    bar.LoadFromIni();
    EXPECT_FALSE(QFile::exists(TAppBar::SmallIconFolder() + name));
    const QString renamed = TAppBar::GetIconCacheName(bar.Record(0)) + ".ico";
    EXPECT_TRUE(QFile::exists(TAppBar::SmallIconFolder() + renamed));

    // A button with its target's own icon never shows a cached copy of it: a
    // stale one in the cache is passed over.
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Both cached sizes are overwritten with plain red under the name the button looks for. If
    // loading took its icon from the cache, the middle pixel checked below would be red.
    ASSERT_TRUE(red.scaled(16, 16).save(TAppBar::SmallIconFolder() + renamed, "ICO"));
    ASSERT_TRUE(red.save(TAppBar::LargeIconFolder() + renamed, "ICO"));
    bar.LoadFromIni();
    ASSERT_EQ(bar.Count(), 1);
    const QImage shown = bar.Record(0).Icon.pixmap(16).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_NE(shown.pixelColor(8, 8), QColor(Qt::red));
}

// Where the icon cache cannot be made, the buttons show their icons all the
// same and the user is told once, naming the data folder.
TEST_F(AppBar, AnIconCacheThatCannotBeMadeIsToldOnce)
{
    const QString blocked = ZMTest::NewTempFolder(QStringLiteral("blocked"));
    // A plain file with this name keeps the folders below it from being created, whatever rights
    // the user running the test has.
    ZMTest::WriteFile(blocked + QStringLiteral("Resources"), "a file where the cache's folders would go");
    const QString previous = DataFolder;
    DataFolder = blocked;
    // DataFolder is global. The guard restores it even when a failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { DataFolder = previous; });
    QStringList told;
    QTimer answer;
    // The message is modal and holds up the call that shows it, so it has to be answered from
    // inside its own event loop. The timer looks for it every 20 ms, notes title and text, and
    // closes it. A second message would add a second entry to the list.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            told << form->findChild<QLabel *>(QStringLiteral("lblInstruction"))->text() + u'|'
                        + form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
            form->done(mrOk);
        }
    });
    answer.start(20);
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    ASSERT_TRUE(bar.AppendAppToBar(PathToPIDL(FPrograms + "one")));
    ASSERT_TRUE(bar.AppendAppToBar(PathToPIDL(FPrograms + "two")));
    bar.SaveToIni();
    // Exactly one entry is expected, although two buttons were added and then saved.
    EXPECT_EQ(told, QStringList{ZMText("ZMIniErrWriteTitle") + u'|'
                                + ZMText("ZMIniErrWriteCaption").arg(ZMPathForDisplay(blocked))});
    for (int i = 0; i < bar.Count(); ++i)
        EXPECT_FALSE(bar.Record(i).Icon.isNull()) << i;
}

// A button's tooltip names its target: the description (else the item's
// name), and on the bar a path too long for a tooltip cut in its middle,
// whole in the dialog's preview.
TEST_F(AppBar, HintsNameTheTargetAndShortenLongPathsOnTheBar)
{
    QString deep = FPrograms;
    // Twelve nested folders add 338 characters to the path: ten names of 28 and two of 29, slashes
    // included. That is far too long for a tooltip, yet each name stays within the file system's
    // limit.
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("a-rather-long-folder-name-%1/").arg(i);
    MakeProgram(deep + "tool");
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    ASSERT_TRUE(bar.AppendAppToBar(PathToPIDL(deep + "tool")));
    // Without a description the tooltip has to fall back to the item's name. The toolbar is
    // rebuilt because the record is changed directly, behind the button's back.
    bar.Record(0).Hint.clear();
    bar.RebuildToolbar();
    const QString onBar = bar.ButtonOf(0)->toolTip();
    EXPECT_TRUE(onBar.startsWith(QStringLiteral("tool"))) << onBar.toStdString();
    EXPECT_FALSE(onBar.contains(deep + "tool")) << onBar.toStdString();
    EXPECT_TRUE(onBar.contains(QStringLiteral("tool\n"))) << "the path keeps its end: " << onBar.toStdString();
    EXPECT_TRUE(TAppBar::CreateHint(bar.Record(0)).contains(deep + "tool"));
}

TEST_F(AppBar, ClickRunsProgramsWithTheirParametersInTheirFolder)
{
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.AppendAppToBar(PathToPIDL(FPrograms + "one"));
    bar.AppendAppToBar(PathToPIDL(FLeft + "sub"));
    // The quotes group words and are not passed on: this text becomes the two arguments "-a" and
    // "b c".
    bar.Record(0).Parameters = QStringLiteral("-a \"b c\"");
    bar.Record(0).StartDir = FLeft;
    ItemIdList browsed;
    // The bar opens no folder itself; it hands the folder to this callback, which stands for the
    // pane here.
    bar.OnFolderToBrowse = [&](const ItemIdList &folder, const ItemIdList &) { browsed = folder; };
    ASSERT_TRUE(bar.ExecuteApp(0));
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Program, FPrograms + "one");
    EXPECT_EQ(GStarted[0].Arguments, (QStringList{"-a", "b c"}));
    EXPECT_EQ(GStarted[0].WorkingFolder, FLeft);
    ASSERT_TRUE(bar.ExecuteApp(1));
    EXPECT_EQ(browsed, PathToPIDL(FLeft + "sub")) << "a folder opens in the pane";
    // Still the one start of the program: clicking the folder launched nothing.
    EXPECT_EQ(GStarted.size(), 1);
}

// An application's entry on the bar, as installed (no execute bit), starts
// its application on a click, with the button's parameters, and with the
// parameters then the files dropped on it; never opened as a text.
TEST_F(AppBar, AnApplicationsEntryStartsItsApplicationWithParametersAndFiles)
{
    const QString entry = FLeft + QStringLiteral("app.desktop");
    // %F is the place for the file list and disappears when there are no files, which leaves just
    // "--open". The button's parameters come before the files: "zz" with a.txt gives --open, zz,
    // a.txt.
    ZMTest::WriteFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=%1 --open %F\n")
                                 .arg(FPrograms + "one")
                                 .toUtf8());
    // Removes the execute permission, so the entry can only be recognised by its type and not by
    // its mode.
    QFile::setPermissions(entry, QFile::ReadOwner | QFile::WriteOwner);
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.AppendAppToBar(PathToPIDL(entry));
    ASSERT_EQ(Paths(bar), QStringList{entry});
    struct Case
    {
        QString Parameters;
        QStringList Dropped;
        QStringList Arguments;
    };
    const QString dropped = FLeft + QStringLiteral("a.txt");
    const Case cases[] = {
        {QString(), {}, {"--open"}},
        {QStringLiteral("zz"), {}, {"--open", "zz"}},
        {QString(), {dropped}, {"--open", dropped}},
        {QStringLiteral("zz"), {dropped}, {"--open", "zz", dropped}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Parameters.toStdString() + " " + c.Dropped.join(u' ').toStdString());
        // Each case expects exactly one start, so the start of the case before must not be
        // counted.
        GStarted.clear();
        bar.Record(0).Parameters = c.Parameters;
        if (c.Dropped.isEmpty())
            EXPECT_TRUE(bar.ExecuteApp(0));
        else
            bar.ExecuteAppWithParams(0, c.Dropped);
        ASSERT_EQ(GStarted.size(), 1);
        EXPECT_EQ(GStarted[0].Program, FPrograms + "one");
        EXPECT_EQ(GStarted[0].Arguments, c.Arguments);
    }
}

TEST_F(AppBar, DropsAddButtonsRunProgramsAndFillFolders)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TAppBarHost *host = window->AppBarHost();
    ASSERT_TRUE(host);
    TAppBar &bar = host->AppBar();
    host->Bar()->show();
    // 600 pixels are more than a few buttons need, which leaves the empty right end that the drops
    // below aim at.
    host->Bar()->resize(600, 40);

    // Two programs dropped into the empty right end: two buttons, saved.
    std::unique_ptr<QMimeData> programs(Drag({FPrograms + "one", FPrograms + "two"}));
    // A link action over the empty end announces that a button will be made for the file and the
    // file itself stays where it is. Over a program button, further below, the action is a copy
    // instead.
    EXPECT_EQ(host->DropHitTest(RightEnd(host->Bar()), Qt::NoModifier, nullptr), Qt::LinkAction);
    ASSERT_TRUE(host->DropOnBar(programs.get(), RightEnd(host->Bar()), Qt::NoModifier));
    EXPECT_EQ(Paths(bar), (QStringList{FPrograms + "one", FPrograms + "two"}));
    // A fresh bar reads the favorites file, so equal paths show that the drop itself saved the
    // buttons; the test makes no call to save.
    TAppBar saved(new QToolBar(window.get()));
    saved.LoadFromIni();
    EXPECT_EQ(Paths(saved), Paths(bar));

    // Left of every button: before the first when it is a few pixels on,
    // else at the end.
    MakeProgram(FPrograms + "three");
    std::unique_ptr<QMimeData> three(Drag({FPrograms + "three"}));
    // The toolbar places new buttons later, from the event loop. Until then the geometry read
    // below would be out of date.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 0)) == bar.ButtonOf(0); }, 5000));
    const QRect first = bar.Bar()->actionGeometry(bar.ButtonOf(0));
    // The first drop lands 10 pixels left of the button, so at least 11 are needed for the point
    // to stay inside the bar.
    ASSERT_GE(first.left(), 11) << "the bar's handle lies left of its buttons";
    ASSERT_TRUE(host->DropOnBar(three.get(), QPoint(first.left() - 10, first.center().y()), Qt::NoModifier));
    EXPECT_EQ(Paths(bar), (QStringList{FPrograms + "one", FPrograms + "two", FPrograms + "three"}));
    // Back to the two buttons, so the second drop starts from the same bar and differs only in its
    // distance: 10 pixels away appends, 3 pixels away inserts before the first.
    bar.RemoveAppFromBar(2, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 1)) == bar.ButtonOf(1); }, 5000));
    ASSERT_TRUE(host->DropOnBar(three.get(), QPoint(first.left() - 3, first.center().y()), Qt::NoModifier));
    EXPECT_EQ(Paths(bar), (QStringList{FPrograms + "three", FPrograms + "one", FPrograms + "two"}));
    bar.RemoveAppFromBar(0, true);

    // Files dropped on a desktop program: each one argument, however it is named.
    const QString out = FPrograms + "args.txt";
    const QString entry = FPrograms + "rec.desktop";
    // The entry runs a helper that writes its arguments to the file "out", one on each line. Its
    // path is quoted in the Exec line, as a path with spaces would need.
    ZMTest::WriteFile(entry, ("[Desktop Entry]\nType=Application\nName=Rec\nExec=\"" + ZMTest::MakeRecorder(FPrograms, out)
                              + "\" --open %F\n").toUtf8());
    std::unique_ptr<QMimeData> entryDrag(Drag({entry}));
    ASSERT_TRUE(host->DropOnBar(entryDrag.get(), RightEnd(host->Bar()), Qt::NoModifier));
    ASSERT_EQ(bar.Count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 2)) == bar.ButtonOf(2); }, 5000));
    // Names with a space, both kinds of quotes, a percent code and a command substitution. Each
    // would be split or replaced if it went through a shell or were expanded again as part of the
    // Exec line.
    const QStringList files{FLeft + "a b.txt", FLeft + "it's \"q\".txt", FLeft + "%2 $(id).txt"};
    for (const QString &f : files)
        ZMTest::WriteFile(f, "x");
    SetLaunchRunner(nullptr); // a real start
    std::unique_ptr<QMimeData> fileDrag(Drag(files));
    EXPECT_EQ(host->DropHitTest(On(bar, 2), Qt::NoModifier, nullptr), Qt::CopyAction);
    ASSERT_TRUE(host->DropOnBar(fileDrag.get(), On(bar, 2), Qt::NoModifier));
    // The helper runs as a separate process, so its output has to be waited for. Three files must
    // give exactly three lines after "--open", in the order dropped.
    EXPECT_EQ(ZMTest::WaitForLines(out), QStringList{"--open"} + files);

    // On a folder button: copied there, moved with Shift, through the operation service.
    RecordingOperations operations;
    bar.AppendAppToBar(PathToPIDL(FRight));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 3)) == bar.ButtonOf(3); }, 5000));
    ASSERT_TRUE(host->DropOnBar(fileDrag.get(), On(bar, 3), Qt::ShiftModifier));
    ASSERT_EQ(operations.Requests.size(), 1);
    EXPECT_EQ(operations.Requests[0].Kind, okMove);
    EXPECT_EQ(operations.Requests[0].Target, FRight);
    EXPECT_EQ(operations.Requests[0].Sources, files);

    // The focused pane keeps its selection aside, as when it starts an
    // operation itself: "Restore selection" brings it back.
    TFrame2 *pane = window->FrmLVFocused();
    ASSERT_NE(pane, nullptr);
    // Counts the selected items of the pane, leaving out the entry that leads to the parent
    // folder.
    const auto selected = [pane] {
        int count = 0;
        for (PFSItem item : pane->Controler()->ModelInUse()->Items())
            count += item->Selected && !item->IsUpDir;
        return count;
    };
    // The pane reads its folder in the background, so the items have to be there before they can
    // be selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->Count() >= 3; }, 5000));
    pane->Controler()->ModelInUse()->SelectAll(true);
    const int before = selected();
    // With something selected before the drop, the zero after it and the restored count cannot
    // agree by chance.
    ASSERT_GE(before, 2);
    ASSERT_TRUE(host->DropOnBar(fileDrag.get(), On(bar, 3), Qt::NoModifier));
    EXPECT_EQ(operations.Requests.size(), 2);
    EXPECT_EQ(selected(), 0);
    pane->Selection()->RestoreSelection();
    EXPECT_EQ(selected(), before);
}

// A bar with nothing on it starts with the desktop's terminal, text editor
// and file search tool, then a separator; other applications stay off.
TEST_F(AppBar, AnEmptyBarStartsWithTheEverydayApplications)
{
    const QString data = ZMTest::NewTempFolder("data");
    const QString apps = data + "applications/";
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    // Writes one application entry into the test's own data folder and returns its path, which is
    // what the bar's record is expected to hold.
    const auto entry = [&](const char *id, const char *name, const char *categories, const QString &program) {
        ZMTest::WriteFile(apps + id, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nCategories=%2\nExec=%3\n")
                                         .arg(QLatin1String(name), QLatin1String(categories), program).toUtf8());
        return apps + id;
    };
    // The game is there to be left out. The other three are written in a different order from the
    // one expected on the bar, so neither file order nor name order could give the right result:
    // terminal, editor, search tool.
    entry("a-game.desktop", "A Game", "Game;", FPrograms + "one");
    const QString search = entry("finder.desktop", "File Search", "Utility;FileTools;", FPrograms + "one");
    const QString editor = entry("notes.desktop", "Notes", "Utility;TextEditor;", FPrograms + "two");
    const QString terminal = entry("term.desktop", "Term", "System;TerminalEmulator;", FPrograms + "two");
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.LoadFromIni();
    // Found on a worker: the bar shows at once, and fills when they are found.
    EXPECT_TRUE(bar.GatheringDefaults());
    EXPECT_EQ(bar.Count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.GatheringDefaults(); }, 20000));
    EXPECT_EQ(Paths(bar), (QStringList{terminal, editor, search, "|"}));
    // Three applications and the separator after them.
    EXPECT_EQ(toolbar.actions().size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(bar.Record(i).Icon.isNull()) << i;
    // Nothing is saved of the defaults, so a start writes no icons for them.
    for (const QString &folder : {TAppBar::SmallIconFolder(), TAppBar::LargeIconFolder()})
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << qPrintable(folder);

    // Saved with them (a user's change), each button's icon is cached as the bar loads.
    ASSERT_TRUE(bar.SaveToIni());
    TAppBar saved(&toolbar);
    saved.LoadFromIni();
    EXPECT_EQ(Paths(saved), Paths(bar));
    // One file for each application; the separator has no icon to cache.
    EXPECT_EQ(QDir(TAppBar::SmallIconFolder()).entryList(QDir::Files).size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(saved.Record(i).Icon.isNull()) << i;

    // What the user placed there is loaded as it is, without additions.
    ZMTest::WriteFile(FavoritesIniPath(), ("[AppBar]\nPIDL0-1=" + Pidl(FPrograms + "one") + "\n").toUtf8());
    bar.LoadFromIni();
    EXPECT_FALSE(bar.GatheringDefaults());
    EXPECT_EQ(Paths(bar), (QStringList{FPrograms + "one"}));
}

// The everyday applications found for an empty bar are dropped when the bar
// changed or was loaded again before they came: the user's buttons stay alone.
TEST_F(AppBar, EverydayApplicationsFoundLateLeaveAChangedBarAlone)
{
    const QString terminal = OnlyATerminalInstalled();
    const QString saved = "[AppBar]\nPIDL0-1=" + Pidl(FPrograms + "two") + "\n";
    // Each case makes its change after the search has started and before its result is applied,
    // because the event loop does not run in between.
    const struct {
        const char *Name;
        std::function<void(TAppBar &)> Change;
        QStringList Expected;
    } cases[] = {
        {"a button added", [&](TAppBar &bar) { bar.AppendAppToBar(PathToPIDL(FPrograms + "one")); }, {FPrograms + "one"}},
        {"a button added and removed", [&](TAppBar &bar) {
             // Adding and removing leaves the bar as empty as before, yet the defaults must still
             // be dropped. It is not enough to check for an empty bar when they arrive; the change
             // itself has to count.
             bar.AppendAppToBar(PathToPIDL(FPrograms + "one"));
             bar.RemoveAppFromBar(0, false);
         }, {}},
        {"loaded again with saved buttons", [&](TAppBar &bar) {
             ZMTest::WriteFile(FavoritesIniPath(), saved.toUtf8());
             bar.LoadFromIni();
         }, {FPrograms + "two"}},
    };
    for (const auto &c : cases) {
        QFile::remove(FavoritesIniPath());
        QToolBar toolbar;
        TAppBar bar(&toolbar);
        bar.LoadFromIni();
        ASSERT_TRUE(bar.GatheringDefaults()) << c.Name;
        // The search runs as a job owned by the bar. The guarded pointer turns null when the job
        // is deleted, which shows that its result has been dealt with.
        const QPointer<TZMJob> job = bar.findChild<TZMJob *>();
        ASSERT_TRUE(job) << c.Name;
        c.Change(bar);
        // The job is gone once its result was delivered (and applied or dropped).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !job && !bar.GatheringDefaults(); }, 20000)) << c.Name;
        EXPECT_EQ(Paths(bar), c.Expected) << c.Name;
    }
    // Loaded again while empty, the bar is filled once, for the last load.
    QFile::remove(FavoritesIniPath());
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    // Each load starts a search of its own, hence the two jobs below. Only the result for the last
    // load may be used; taking both would put the terminal on the bar twice.
    bar.LoadFromIni();
    bar.LoadFromIni();
    QList<QPointer<TZMJob>> jobs;
    for (TZMJob *job : bar.findChildren<TZMJob *>())
        jobs << job;
    ASSERT_EQ(jobs.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs[0] && !jobs[1]; }, 20000));
    EXPECT_EQ(Paths(bar), (QStringList{terminal, "|"}));
}

// Everyday applications found by the time the window is about to show are
// taken then, without the event loop, so the window's first picture has
// them; their result arriving later adds nothing. Taken so, they still leave
// a bar changed meanwhile alone.
TEST_F(AppBar, EverydayApplicationsFoundAheadAreTakenBeforeTheirResultArrives)
{
    const QString terminal = OnlyATerminalInstalled();
    const struct {
        const char *Name;
        std::function<void(TAppBar &)> Change;
        QStringList Expected;
    } cases[] = {
        {"unchanged", [](TAppBar &) {}, {terminal, "|"}},
        {"a button added", [&](TAppBar &bar) { bar.AppendAppToBar(PathToPIDL(FPrograms + "one")); }, {FPrograms + "one"}},
    };
    for (const auto &c : cases) {
        QFile::remove(FavoritesIniPath());
        QToolBar toolbar;
        TAppBar bar(&toolbar);
        bar.LoadFromIni();
        const QPointer<TZMJob> job = bar.findChild<TZMJob *>();
        ASSERT_TRUE(job) << c.Name;
        c.Change(bar);
        ASSERT_TRUE(job->Wait(20000)) << c.Name; // the worker has ended; its result waits in the event queue
        // Takes the finished result directly from the job, with no event processed since it ended.
        // GatheringDefaults is false at once, although the job's own delivery is still waiting.
        bar.TakeGatheredApplications();
        EXPECT_FALSE(bar.GatheringDefaults()) << c.Name;
        EXPECT_EQ(Paths(bar), c.Expected) << c.Name;
        EXPECT_EQ(toolbar.actions().size(), c.Expected.size()) << c.Name;
        // Waiting runs the event loop, so the queued result is delivered now. The same list is
        // checked again afterwards because adding it twice is the mistake this order of steps
        // invites.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !job; }, 20000)) << c.Name;
        EXPECT_EQ(Paths(bar), c.Expected) << c.Name << ": the result arriving later";
    }
}

TEST_F(AppBar, AddProgramsListsInstalledOnesAndAddsTheChecked)
{
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    // With an empty system folder, the two entries written below are the only applications to be
    // listed.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(ZMTest::NewTempFolder("nodata")));
    ZMTest::WriteFile(apps + "alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\nExec=true\n");
    ZMTest::WriteFile(apps + "beta.desktop", "[Desktop Entry]\nType=Application\nName=Beta\nExec=true %F\n");
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TAppBarHost *host = window->AppBarHost();
    // Added before the dialog opens, so that the dialog finds it on the bar and marks it as
    // preselected.
    host->AppBar().AppendAppToBar(PathToPIDL(apps + "alpha.desktop"));

    TfrmChooseApp *dialog = host->ShowAddPrograms();
    QSignalSpy shown(dialog, &TfrmChooseApp::ListShown);
    // The list may already be complete before the spy exists, in which case no further signal
    // would come. The flag is therefore asked first, and the signal is awaited only if it is not
    // set.
    ASSERT_TRUE(dialog->Initialized() || shown.wait(5000));
    ASSERT_EQ(dialog->AppList().size(), 2);
    EXPECT_TRUE(dialog->AppList()[0].PreSelected) << "Alpha is on the bar";
    dialog->SetCheckedAt(1, true);

    // "&Browse" shows hidden files when the panes do; the program chosen is
    // added at the end, checked.
    const bool showHidden = ZMSettings::ShowHiddenSystem;
    // The setting is global and is read while the click below opens the picker. It can be put back
    // right after the click, before the picker is examined.
    ZMSettings::ShowHiddenSystem = true;
    MakeProgram(FPrograms + ".hidden-tool");
    QPushButton *browse = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == ZMText("frmChooseAppBrowse"))
            browse = button;
    ASSERT_NE(browse, nullptr);
    browse->click();
    ZMSettings::ShowHiddenSystem = showHidden;
    auto *picker = dialog->findChild<QFileDialog *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->filter() & QDir::Hidden);
    picker->selectFile(FPrograms + ".hidden-tool");
    // QFileDialog declares accept() protected, while QDialog's is public. The cast only makes the
    // call possible; it is virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(picker)->accept(); // as its Open button does
    ASSERT_EQ(dialog->AppList().size(), 3);
    EXPECT_EQ(dialog->AppList()[2].AppPath, FPrograms + ".hidden-tool");
    EXPECT_TRUE(dialog->AppList()[2].Checked);

    dialog->accept();
    // Alpha was on the bar already and is not added a second time. Beta, checked by the test, and
    // the browsed program follow in the order of the list.
    EXPECT_EQ(Paths(host->AppBar()),
              (QStringList{apps + "alpha.desktop", apps + "beta.desktop", FPrograms + ".hidden-tool"}));
    TAppBar saved(new QToolBar(window.get()));
    saved.LoadFromIni();
    EXPECT_EQ(Paths(saved), Paths(host->AppBar()));
}

// ------------------------------------------------------------ the settings dialog

namespace {

// An .ico file of several images of the given sizes (each one written alone
// by Qt, then joined under one directory).
QByteArray IcoWithImages(const QList<int> &sizes)
{
    QList<QByteArray> singles;
    for (int side : sizes) {
        QImage image(side, side, QImage::Format_ARGB32);
        // The hue depends on the size (112 for 16, 168 for 24, 224 for 32), so the images differ
        // in colour as well as in size.
        image.fill(QColor::fromHsv(side * 7 % 360, 200, 200));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "ico").write(image);
        singles << buffer.data();
    }
    // The header is 6 bytes long: zero, the type 1 for icons, and the number of images, each as a
    // little-endian 16-bit value.
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(quint16(singles.size()), out.data() + 4);
    // The image data starts after the header and one 16-byte directory entry per image: with three
    // images at 6 + 48 = 54. Each image then moves the offset on by its own size.
    quint32 offset = 6 + 16 * quint32(singles.size());
    QByteArray data;
    for (const QByteArray &single : singles) {
        // In a file with one image, the only directory entry starts at byte 6. Its size field, 8
        // bytes in, still holds; its offset field, 12 bytes in, is rewritten for the joined file.
        QByteArray entry = single.mid(6, 16);
        const quint32 size = qFromLittleEndian<quint32>(entry.constData() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        out += entry;
        // The old offset is read from the untouched single file, at byte 6 + 12 = 18, and not from
        // the entry, which already holds the new one.
        data += single.mid(qFromLittleEndian<quint32>(single.constData() + 18), size);
        offset += size;
    }
    return out + data;
}

// The text of the task message the dialog opened last (and closes it).
QString TakeMessage()
{
    // Returns title and text joined by " / ", without the empty ones, or an empty string when no
    // message is open; tests use that to check that nothing was reported. Closing the form matters
    // as much as reading it: a message left open would be found again by the next call.
    QString text;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(w); form && form->isVisible()) {
            for (const char *name : {"lblInstruction", "lblBody"})
                if (auto *label = form->findChild<QLabel *>(name); label && !label->text().isEmpty())
                    text += (text.isEmpty() ? "" : " / ") + label->text();
            form->done(mrOk);
        }
    return text;
}

// Presses the button of the open question whose name ends in the given result code, such as mrYes.
// A failed ASSERT leaves only this helper, so the test itself goes on after it.
void Answer(TformAppBarParams &dialog, int button)
{
    ASSERT_TRUE(dialog.OpenQuestion()) << "a question is asked";
    dialog.OpenQuestion()->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(button))->click();
}

// Finds a control of the dialog by its object name. The result is null when the name or the type
// does not match, and callers use it unchecked, so both must be those of the form.
template <typename T> T *Field(TformAppBarParams &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

// Adds a bar holding "one", a separator and "two", and the dialog that edits it. The dialog works
// on a copy of the records, so the tests compare three things: the boxes, the copy and the bar.
class AppBarParams : public AppBar
{
protected:
    void SetUp() override
    {
        AppBar::SetUp();
        FToolbar = std::make_unique<QToolBar>();
        FBar = std::make_unique<TAppBar>(FToolbar.get());
        FBar->AppendAppToBar(PathToPIDL(FPrograms + "one"));
        FBar->AppendAppToBar(ItemIdList());
        FBar->AppendAppToBar(PathToPIDL(FPrograms + "two"));
        FDialog = std::make_unique<TformAppBarParams>(*FBar, nullptr);
    }
    void TearDown() override
    {
        // Closes a message that a test left open, so that it is not taken for one of the next
        // test.
        TakeMessage();
        AppBar::TearDown();
    }
    QLineEdit *Edit(const char *name) { return Field<QLineEdit>(*FDialog, name); }

    // The order of these three matters: members are destroyed in reverse, so the dialog goes
    // before the bar it refers to, and the bar before its toolbar.
    std::unique_ptr<QToolBar> FToolbar;
    std::unique_ptr<TAppBar> FBar;
    std::unique_ptr<TformAppBarParams> FDialog;
};

} // namespace

TEST_F(AppBarParams, EditsReachTheBarAsStoredFields)
{
    const QString ico = FPrograms + "two.ico";
    ZMTest::WriteFile(ico, IcoWithImages({16, 24, 32}));
    // The value ends with a slash, so "${ZM_TEST_PROGRAMS}two" in a box becomes the full path of
    // program "two".
    qputenv("ZM_TEST_PROGRAMS", FPrograms.toUtf8());
    struct Case
    {
        const char *what;
        int button;
        std::function<void(TformAppBarParams &)> edit;
        QStringList paths;                               // the bar afterwards ("|": a separator)
        std::function<void(const TRecAppBar &)> expect; // of the edited button, when it is one
    };
    const QString one = FPrograms + "one", two = FPrograms + "two";
    const Case cases[] = {
        {"parameters and start folder are trimmed", 0,
         [](TformAppBarParams &d) {
             Field<QLineEdit>(d, "SpTBXEdParams")->setText("  -v \"a b\"  ");
             Field<QLineEdit>(d, "TntEdStartDir")->setText(" /tmp ");
         },
         {one, "|", two},
         [](const TRecAppBar &r) {
             EXPECT_EQ(r.Parameters, "-v \"a b\"");
             EXPECT_EQ(r.StartDir, "/tmp");
         }},
        {"window mode, Run As and a two-line info-tip", 2,
         [](TformAppBarParams &d) {
             Field<QComboBox>(d, "TntCbWindowMode")->setCurrentIndex(3);
             Field<QCheckBox>(d, "SpTBXChkRunAs")->setChecked(true);
             Field<QPlainTextEdit>(d, "TntMemoPersonalHint")->setPlainText("first\nsecond");
         },
         {one, "|", two},
         [](const TRecAppBar &r) {
             EXPECT_EQ(r.ShowCmd, 3);
             EXPECT_TRUE(r.RunAs);
             EXPECT_EQ(r.PersonalHint, "first\nsecond");
         }},
        {"a target with a variable is expanded", 0,
         [](TformAppBarParams &d) { Field<QLineEdit>(d, "SpTBXBEdPath")->setText("${ZM_TEST_PROGRAMS}two"); },
         {two, "|", two},
         [two](const TRecAppBar &r) { EXPECT_EQ(PIDLToPath(r.FullPidl), two); }},
        {"an icon file and one of its images", 0,
         [ico](TformAppBarParams &d) {
             Field<QLineEdit>(d, "TntEdIconPath")->setText(ico);
             d.IconFileChosen(ico);
             // The file holds images of 16, 24 and 32 pixels in this order, so index 2 is the 32
             // pixel image expected below.
             Field<QComboBox>(d, "TntCbImgIndex")->setCurrentIndex(2);
         },
         {one, "|", two},
         [ico](const TRecAppBar &r) {
             EXPECT_EQ(r.IconFilePath, ico);
             EXPECT_EQ(r.SysIconID, 2);
             EXPECT_EQ(r.Icon.availableSizes().value(0), QSize(32, 32)) << "the chosen image is the button's";
         }},
        {"a cleared target becomes a separator, and two in a row one", 2,
         [](TformAppBarParams &d) { Field<QLineEdit>(d, "SpTBXBEdPath")->clear(); },
         {one, "|"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FBar->ClearAppBar(false);
        // Every case starts from the same three buttons, whatever the case before applied. A
        // default record is a separator.
        FBar->ReplaceRecords({TAppBar::RecordForPath(one), TRecAppBar(), TAppBar::RecordForPath(two)});
        FDialog->ShowFor(c.button);
        // A new spy for each case, so one Apply must give exactly one signal.
        QSignalSpy applied(FDialog.get(), &TformAppBarParams::Applied);
        c.edit(*FDialog);
        // EditsDiffer compares the boxes with the record shown and is true before Apply.
        // CopyDiffers, checked after it, compares the dialog's list with the bar.
        EXPECT_TRUE(FDialog->EditsDiffer());
        ASSERT_TRUE(FDialog->Apply());
        EXPECT_EQ(applied.size(), 1);
        EXPECT_EQ(Paths(*FBar), c.paths);
        if (c.expect)
            c.expect(FBar->Record(c.button));
        EXPECT_FALSE(FDialog->CopyDiffers()) << "the dialog shows the bar as applied";
        EXPECT_EQ(TakeMessage(), QString());
        FDialog->done(QDialog::Accepted);
    }
    // What was applied last is what the bar saves and loads.
    FBar->Record(0).PersonalHint = "a\nb";
    ASSERT_TRUE(FBar->SaveToIni());
    TAppBar loaded(new QToolBar(FToolbar.get()));
    loaded.LoadFromIni();
    EXPECT_EQ(Paths(loaded), Paths(*FBar));
    EXPECT_EQ(loaded.Record(0).PersonalHint, "a\nb");
}

// The target, start folder and icon boxes complete what is typed; the start
// folder's offers folders only.
TEST_F(AppBarParams, PathBoxesCompleteFromTheFileSystem)
{
    ASSERT_TRUE(QDir().mkpath(FPrograms + "tools"));
    FDialog->ShowFor(0);
    FDialog->show();
    const struct
    {
        const char *Box;
        QStringList Proposals;
    } cases[] = {{"SpTBXBEdPath", {FPrograms + "one", FPrograms + "tools/", FPrograms + "two"}},
                 {"TntEdStartDir", {FPrograms + "tools/"}},
                 {"TntEdIconPath", {FPrograms + "one", FPrograms + "tools/", FPrograms + "two"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Box);
        QLineEdit *box = Edit(c.Box);
        // Typed text is inserted into what the box already holds, so the shown record's path has
        // to go first.
        box->clear();
        QTest::keyClicks(box, FPrograms + "t");
        // The proposals are those of the whole folder and are not narrowed by the typed "t", which
        // is why "one" is among them. Folders end with a slash.
        EXPECT_EQ(ZMTest::CompletionProposals(box), c.Proposals);
    }
}

TEST_F(AppBarParams, RefusesMissingTargetsAndIconsAndKeepsTheRecord)
{
    FDialog->ShowFor(0);
    Edit("SpTBXBEdPath")->setText("$ZM_NOT_SET_ANYWHERE/nothing");
    // Choosing another button first stores the boxes into the copy. That fails for a target that
    // does not exist, so the choice is refused.
    EXPECT_FALSE(FDialog->SelectButton(2));
    EXPECT_EQ(FDialog->Selected(), 0) << "the selection stays on the faulty record";
    // Reading the message also closes it, so the one checked after Apply must be a new one.
    EXPECT_EQ(TakeMessage(), ZMText("frmAppBarNoPathItem"));
    EXPECT_FALSE(FDialog->Apply());
    EXPECT_EQ(TakeMessage(), ZMText("frmAppBarNoPathItem"));
    EXPECT_EQ(Paths(*FBar), (QStringList{FPrograms + "one", "|", FPrograms + "two"})) << "the bar is untouched";

    // The target is made valid again, so that the icon is the only thing left to refuse.
    Edit("SpTBXBEdPath")->setText(FPrograms + "one");
    Edit("TntEdIconPath")->setText(FPrograms + "missing.png");
    EXPECT_FALSE(FDialog->Apply());
    EXPECT_EQ(TakeMessage(), ZMText("frmAppBarNoPathIcon"));

    // A file without images is no icon: the previous path comes back.
    const QString ico = FPrograms + "multi.ico", notIcon = FPrograms + "text.ico";
    ZMTest::WriteFile(ico, IcoWithImages({16, 32}));
    ZMTest::WriteFile(notIcon, "not an image");
    // The good file is entered first because it is the path that must come back when the chosen
    // file turns out to hold no image.
    Edit("TntEdIconPath")->setText(ico);
    FDialog->IconFileChosen(notIcon);
    EXPECT_EQ(TakeMessage(), ZMText("frmAppBarErrorIconTitle") + " / " + ZMText("frmAppBarErrorIcon"));
    EXPECT_EQ(Edit("TntEdIconPath")->text(), ico);
    ASSERT_TRUE(FDialog->Apply());
    EXPECT_EQ(FBar->Record(0).IconFilePath, ico);

    // A stored -1 (the whole file) is offered as an entry of its own.
    FBar->Record(0).SysIconID = -1;
    // The bar's record was changed directly, so the dialog has to take a new copy before it can
    // show the -1.
    FDialog->RefreshFromBar();
    auto *images = Field<QComboBox>(*FDialog, "TntCbImgIndex");
    // Two images in the file and the extra entry for -1. Showing this entry must not count as an
    // edit, or closing the dialog would ask about changes the user did not make.
    ASSERT_EQ(images->count(), 3);
    EXPECT_EQ(images->currentText(), "-1");
    EXPECT_FALSE(FDialog->EditsDiffer());
}

TEST_F(AppBarParams, ClosingAsksAboutUnappliedChangesCancelNever)
{
    const QStringList before = Paths(*FBar);
    // The order after button 2 is moved left once: "two" changes places with the separator before
    // it.
    const QStringList moved{FPrograms + "one", FPrograms + "two", "|"};

    // Cancel discards without a question.
    FDialog->ShowFor(2);
    FDialog->MoveLeft();
    Field<QPushButton>(*FDialog, "TBXBtnCancel")->click();
    EXPECT_FALSE(FDialog->OpenQuestion());
    EXPECT_FALSE(FDialog->isVisible());
    EXPECT_EQ(Paths(*FBar), before);

    // Moved, then OK: asked; "Cancel" keeps the dialog, "No" discards.
    FDialog->ShowFor(2);
    FDialog->MoveLeft();
    // The click returns with the question still open, so the test can answer it in the next step.
    // The dialog stays visible until the answer allows it to close.
    Field<QPushButton>(*FDialog, "TBXBtnOk")->click();
    Answer(*FDialog, mrCancel);
    EXPECT_TRUE(FDialog->isVisible());
    FDialog->reject(); // Escape asks the same
    Answer(*FDialog, mrNo);
    EXPECT_FALSE(FDialog->isVisible());
    EXPECT_EQ(Paths(*FBar), before);

    // An edit stored by choosing another button still counts; "Yes" applies.
    FDialog->ShowFor(0);
    Edit("SpTBXEdParams")->setText("--fast");
    // Choosing another button moves the typed parameters from the box into the copy. The box then
    // shows another record, so comparing the boxes alone would miss this change.
    ASSERT_TRUE(FDialog->SelectButton(2));
    FDialog->MoveLeft();
    QSignalSpy applied(FDialog.get(), &TformAppBarParams::Applied);
    FDialog->accept();
    Answer(*FDialog, mrYes);
    EXPECT_FALSE(FDialog->isVisible());
    // The edit and the move reach the bar together, in a single Apply.
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(Paths(*FBar), moved);
    EXPECT_EQ(FBar->Record(0).Parameters, "--fast");

    // Nothing changed: OK closes at once.
    FDialog->ShowFor(1);
    // Opened anew, the dialog starts from the bar as applied above, so there is nothing left to
    // ask about.
    FDialog->accept();
    EXPECT_FALSE(FDialog->OpenQuestion());
    EXPECT_FALSE(FDialog->isVisible());
}

TEST_F(AppBarParams, AddAndRemoveWorkOnTheCopyUntilApplied)
{
    FDialog->ShowFor(0);
    // The new record goes in at the selected position and becomes the selected one; the three
    // others move up by one.
    FDialog->AddEmpty();
    EXPECT_EQ(FDialog->Selected(), 0);
    EXPECT_TRUE(FDialog->ClonedAppBarList()[0].IsSeparator()) << "a new record has no target yet";
    EXPECT_FALSE(Edit("SpTBXEdParams")->isEnabled());
    Edit("SpTBXBEdPath")->setText(FLeft + "file.txt");
    // Index 3 is "two", the last of now four records.
    ASSERT_TRUE(FDialog->SelectButton(3)); // stores the new target
    FDialog->RemoveSelected();
    // Index 3 went away with the removed record, so the selection falls back to the new last one,
    // the separator at 2.
    EXPECT_EQ(FDialog->Selected(), 2) << "the selection stays within the list";
    EXPECT_EQ(FBar->Count(), 3) << "nothing reaches the bar before Apply";
    ASSERT_TRUE(FDialog->Apply());
    EXPECT_EQ(Paths(*FBar), (QStringList{FLeft + "file.txt", FPrograms + "one", "|"}));
    // The target picker's choice replaces the record, keeping its info-tip.
    FBar->Record(0).PersonalHint = "mine";
    // The info-tip was set on the bar's record directly, so the copy must be read again before a
    // new target is chosen for it.
    FDialog->RefreshFromBar();
    FDialog->SelectButton(0);
    FDialog->TargetFileChosen(FPrograms + "two");
    EXPECT_EQ(Edit("SpTBXBEdPath")->text(), FPrograms + "two");
    EXPECT_EQ(FDialog->ClonedAppBarList()[0].PersonalHint, "mine");
}

TEST_F(AppBar, PropertiesFromTheContextMenuOpenOnTheButtonAndSave)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TAppBarHost *host = window->AppBarHost();
    TAppBar &bar = host->AppBar();
    host->Bar()->show();
    bar.AppendAppToBar(PathToPIDL(FPrograms + "one"));
    bar.AppendAppToBar(PathToPIDL(FPrograms + "two"));
    // The popup below takes its button from a position, so the layout has to be done first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Bar()->actionAt(On(bar, 1)) == bar.ButtonOf(1); }, 5000));
    host->ContextPopup(On(bar, 1));
    QMenu *menu = host->ContextMenu();
    QAction *properties = menu->findChild<QAction *>("AppBarProperties");
    ASSERT_TRUE(properties && properties->isVisible());
    EXPECT_EQ(menu->actions().last(), properties);
    menu->hide();
    properties->trigger();
    // The dialog is looked up as a child of the window, which shows that the menu entry created
    // and opened it. It must start on the button under the popup, index 1.
    auto *dialog = window->findChild<TformAppBarParams *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->Selected(), 1);
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SpTBXBEdPath")->text(), FPrograms + "two");

    // The dialog's box follows the window's command, both ways.
    auto *big = dialog->findChild<QCheckBox *>("chkBigIcons");
    // The click has to reach the bar through the window's command. The command is then triggered
    // on its own and has to clear the box again.
    big->click();
    EXPECT_TRUE(bar.BigIcons());
    window->Action(TActionId::DisplayAppBarWithBigIcons)->trigger();
    EXPECT_FALSE(big->isChecked());

    dialog->findChild<QLineEdit *>("SpTBXEdParams")->setText("-q");
    dialog->findChild<QPushButton *>("TBXBtnApply")->click();
    // Read back from the favorites file: the Apply button must store the bar as well as change it,
    // without a separate save.
    TAppBar saved(new QToolBar(window.get()));
    saved.LoadFromIni();
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Record(1).Parameters, "-q") << "Apply saves the bar";
    dialog->findChild<QPushButton *>("TBXBtnCancel")->click();
}

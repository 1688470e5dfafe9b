// The main window in process (offscreen) and the executable in each role.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"
#include "zmLaunchRecorder.h"
#include "zmViewerTrace.h"
#include "zmTestEnv.h"
#include "zmTimeLimits.h"
#include "zmRecorder.h"
#include "zmTestProcess.h"
#include "zmXvfb.h"
#include "zmFileSizeLimit.h"

#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uTaskDialog.h"
#include "fileops/frmFileOperationsProgress.h"
#include "UtilsUI/uZMHintWindow.h"
#include "UtilsUI/uZMStyle.h"
#include "app/frmMainGui.h"
#include "app/frmOptions.h"
#include "app/uCommandLineSwitches.h"
#include "app/uStartup.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/uLVViewTypes.h"
#include "platform/TZMIniFile.h"
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"
#include "platform/uMountWatch.h"
#include "platform/uPosixFiles.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFilter.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uContextMenuRequest.h"
#include "frmLV/uLVDragDrop.h"
#include "fileops/uDesktopAlert.h"
#include "viewer/uListerManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include "nonwinfs/frmCreateArchive.h"
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QListView>
#include <QSplitter>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString Folder(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// A pane lists on a thread of its own: its folder, once it shows it (or what it shows after 5 s).
std::string PathOf(TFrame2 *pane, const QString &expected)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return Folder(pane->ReturnPath()) == expected && !pane->IsRefreshing(); }, 5000));
    return Folder(pane->ReturnPath()).toStdString();
}
#define EXPECT_PANE_AT(pane, folder) EXPECT_EQ(PathOf(pane, folder), QString(folder).toStdString())

// The executable in a role, quitting as soon as its event loop runs: its exit
// code and standard error ("timed out" when it did not end by itself).
struct TRoleRun
{
    bool TimedOut = false;
    int ExitCode = -1;
    QString StdErr;
};

TRoleRun RunRole(const QStringList &args, const QString &exe = ZMTest::ExecutablePath(),
                 const QProcessEnvironment &extraEnv = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZM_EXIT_AFTER_INIT", "1");
    env.insert(extraEnv);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(exe, args);
    TRoleRun run;
    if (!process.waitForFinished(ZMTest::TimeLimit(15000))) {
        run.TimedOut = true;
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.StdErr = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Each role switch starts its window or says it is not available; a tool
// switch that needs an argument starts the main window when alone.
TEST(MainRoles, EachRoleStartsItsWindowOrSaysItIsNotAvailable)
{
    const QString file = ZMTest::NewTempFolder() + "a.txt";
    ZMTest::WriteFile(file, "a");
    enum TOutcome { Runs, NotAvailable, OwnError };
    const struct
    {
        QStringList Args;
        TOutcome Outcome;
    } cases[] = {
        {{}, Runs},
        {{"-New"}, Runs},
        {{"-ZMOperation"}, Runs},
        {{"-ZMHash"}, Runs},
        {{"-ZMDupFinder"}, Runs},
        {{"-ZMViewer", file}, Runs},
        {{"-zmviewerIPC", "x"}, OwnError}, // too few arguments: its own box
        {{"-zmdiff", file, file}, Runs},
        {{"-ZMHash", file}, Runs},
        {{"-ZMDupFinder", file}, Runs},
        {{"-ZMVisualiser"}, Runs},
        // The visualiser helper without its player's channel: its own error, told on stderr.
        {{"-ZMVisualiser", "zmvis_nobody"}, OwnError},
        // The runner reads its command from standard input: nothing there is
        // its own error, told in its box, not a missing role.
        {{"-ZMOperation", "-"}, OwnError},
    };
    for (const auto &c : cases) {
        const TRoleRun run = RunRole(c.Args);
        const QString label = c.Args.join(' ');
        ASSERT_FALSE(run.TimedOut) << qPrintable(label);
        const bool saysNotAvailable = run.StdErr.contains("not available");
        switch (c.Outcome) {
        case Runs:
            EXPECT_EQ(run.ExitCode, 0) << qPrintable(label) << ": " << qPrintable(run.StdErr);
            break;
        case NotAvailable:
            EXPECT_NE(run.ExitCode, 0) << qPrintable(label);
            EXPECT_TRUE(saysNotAvailable && run.StdErr.contains(c.Args[0], Qt::CaseInsensitive))
                << qPrintable(label) << ": " << qPrintable(run.StdErr);
            continue;
        case OwnError:
            EXPECT_NE(run.ExitCode, 0) << qPrintable(label);
            break;
        }
        EXPECT_FALSE(saysNotAvailable) << qPrintable(label);
    }
}

// The pixels of a window as the X server holds them; empty when the server
// has no picture of it (the window is not mapped).
QByteArray PictureOnX(xcb_connection_t *x, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    if (!geometry)
        return {};
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u), nullptr);
    free(geometry);
    if (!image)
        return {};
    const QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image));
    free(image);
    return pixels;
}

// The program started as a user starts it, on an X server: while its main
// window is built, the splash is on the screen, drawn, and drawn anew with
// each of its four status texts. The program waits at each status
// (ZM_SPLASH_TRACE) until this test has read the splash's window back from
// the X server.
TEST(MainRoles, TheSplashIsSeenWithEachStatusWhileTheWindowIsBuilt)
{
    ZMTest::TXvfb xvfb;
    if (!xvfb.Running())
        GTEST_SKIP() << "needs Xvfb";
    const QString trace = ZMTest::NewTempFolder("splash") + "trace.txt";
    const QString home = ZMTest::NewTempFolder("splashhome");
    const QString shown = ZMTest::NewTempFolder("shown");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "config");
    env.insert("ZM_SPLASH_TRACE", trace);
    env.insert("ZM_EXIT_AFTER_FIRST_PAINT", "1");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(ZMTest::ExecutablePath(), {"-New", "-ZMLeft", shown, "-ZMRight", shown});
    const auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    const auto disconnect = qScopeGuard([x] { xcb_disconnect(x); });

    QStringList texts;
    QList<QByteArray> pictures;
    const auto lines = [&] { return QString::fromUtf8(ZMTest::ReadFile(trace)).split('\n', Qt::SkipEmptyParts); };
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() >= n || program.state() == QProcess::NotRunning; },
                                    ZMTest::TimeLimit(30000)));
        ASSERT_GE(lines().size(), n) << "the program ended: " << program.readAllStandardError().toStdString();
        const QStringList fields = lines().at(n - 1).split('\t');
        ASSERT_EQ(fields.size(), 3) << lines().at(n - 1).toStdString();
        texts << fields.at(2);
        pictures << PictureOnX(x, fields.at(1).toUInt());
        ASSERT_TRUE(ZMTest::WriteFile(trace + '.' + QString::number(n), "")); // looked at: the start goes on
    }
    EXPECT_EQ(texts, QStringList({ZMText("frmSplashLoadSettings"), ZMText("frmSplashInitAppl"),
                                  ZMText("frmSplashInitLists"), ZMText("frmSplashApplySettings")}));
    for (int n = 0; n < pictures.size(); ++n) {
        SCOPED_TRACE(texts.value(n).toStdString());
        ASSERT_FALSE(pictures[n].isEmpty()) << "the splash is not on the screen";
        // Drawn: more than the one colour of a window nobody painted.
        EXPECT_GT(QSet<char>(pictures[n].cbegin(), pictures[n].cend()).size(), 2);
        if (n > 0)
            EXPECT_NE(pictures[n], pictures[n - 1]) << "the new status is not on the screen";
    }
    ASSERT_TRUE(program.waitForFinished(ZMTest::TimeLimit(60000)));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// Settings that can be written nowhere: the per-user folder cannot be made
// and the program's own folder cannot take an "Ini" folder. The program says
// so once, runs, and leaves nothing beside the executable.
TEST(MainRoles, SettingsThatCanBeWrittenNowhereAreToldOnceAndLeaveNoTrace)
{
    const QString root = ZMTest::NewTempFolder("install");
    const QString bin = root + "bin/";
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::copy(ZMTest::ExecutablePath(), bin + "zelmarosh"));
    ASSERT_TRUE(ZMTest::WriteFile(bin + "Ini", "a file where the settings folder would go"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "config", "not a folder"));
    QProcessEnvironment env;
    env.insert("XDG_CONFIG_HOME", root + "config/sub");
    const QString left = ZMTest::NewTempFolder("left");

    const TRoleRun run = RunRole({"-New", "-ZMLeft", left}, bin + "zelmarosh", env);
    ASSERT_FALSE(run.TimedOut) << "the notice must not hold up the start";
    EXPECT_EQ(run.ExitCode, 0) << qPrintable(run.StdErr);
    EXPECT_EQ(run.StdErr.count("cannot be saved"), 1) << qPrintable(run.StdErr);
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"Ini", "zelmarosh"}));
    EXPECT_TRUE(QFileInfo(bin + "Ini").isFile());
}

// A portable copy drops the files older versions left beside it when any of
// its roles ends, not only the main window; other files stay.
TEST(MainRoles, APortableCopyDropsWhatOlderVersionsLeftWhenAToolEnds)
{
    const QString root = ZMTest::NewTempFolder("portable");
    ASSERT_TRUE(QFile::copy(ZMTest::ExecutablePath(), root + "zelmarosh"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "Ini/Portable.ini", ""));
    for (const char *file : {"Skins/Dark.skn", "Skins/Mine.skn", "Resources/MediaInfo/old.so"})
        ASSERT_TRUE(ZMTest::WriteFile(root + file, "x")) << file;

    const TRoleRun run = RunRole({"-ZMDiff"}, root + "zelmarosh");
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0) << qPrintable(run.StdErr);
    EXPECT_FALSE(QFileInfo::exists(root + "Skins/Dark.skn"));
    EXPECT_FALSE(QFileInfo::exists(root + "Resources/MediaInfo"));
    EXPECT_TRUE(QFileInfo::exists(root + "Skins/Mine.skn"));
}

// Each role started as the desktop starts it, on a private X server: the
// name the window system shows for its window (what the taskbar and the
// window list read) is the window's own caption, once, with no application
// name added after it.
TEST(MainRoles, EachRoleTitlesItsWindowOnX)
{
    ZMTest::TXvfb xvfb;
    if (!xvfb.Running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    const QString dir = ZMTest::NewTempFolder("titles");
    ZMTest::WriteFile(dir + "a.txt", "alpha\n");
    ZMTest::WriteFile(dir + "b.txt", "beta\n");
    const auto whole = [](const QString &title) { return QRegularExpression(u'^' + QRegularExpression::escape(title) + u'$'); };
    const struct
    {
        QStringList Args;
        QRegularExpression Title;
    } cases[] = {
        // "[<folder> - ]Zelmarosh[ <version>][ (marks)]": the program's own
        // title, the folder of the focused pane before it once a pane has the keys.
        {{"-New", "-ZMLeft", dir}, QRegularExpression("^(" + QRegularExpression::escape(dir) + " - )?"
                                                      + QRegularExpression::escape(ZMText("ZMTitle")) + "( [0-9.]+)?( \\(.*\\))?$")},
        {{"-ZMDiff", dir + "a.txt", dir + "b.txt"}, whole("a.txt <> b.txt")},
        {{"-ZMHash", dir + "a.txt"}, whole(ZMText("ZMHashCaption"))},
        {{"-ZMDupFinder", dir}, whole(ZMText("ZMDupFinderTitle"))},
        // The viewer's window is named by the file it shows.
        {{"-ZMViewer", dir + "a.txt"}, whole("a.txt")},
        // The runner with nothing to run says so in a box of its own title.
        {{"-ZMOperation", "-"}, whole(ZMText("ZMTitleOperation"))},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const auto &c : cases) {
        const QString label = c.Args.join(u' ');
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(ZMTest::ExecutablePath(), c.Args);
        ASSERT_TRUE(process.waitForStarted(ZMTest::TimeLimit(10000))) << qPrintable(label);
        const QString pid = QString::number(process.processId());
        // The names of the process's windows, once one has the title.
        QString names;
        const bool titled = QTest::qWaitFor(
            [&] {
                const auto xdotool = [](const QStringList &arguments) {
                    QProcess xdo;
                    xdo.start(QStringLiteral("xdotool"), arguments);
                    return xdo.waitForFinished(10000) ? QString::fromUtf8(xdo.readAllStandardOutput()) : QString();
                };
                QStringList lines;
                for (const QString &window : xdotool({"search", "--pid", pid}).split(u'\n', Qt::SkipEmptyParts))
                    lines << xdotool({"getwindowname", window}).trimmed();
                names = lines.join(u'|');
                return std::any_of(lines.begin(), lines.end(), [&c](const QString &name) { return c.Title.match(name).hasMatch(); });
            },
            ZMTest::TimeLimit(60000));
        EXPECT_TRUE(titled) << qPrintable(label) << ": wanted " << qPrintable(c.Title.pattern()) << ", shown: " << qPrintable(names)
                            << (process.state() == QProcess::Running ? "" : ", ended: ")
                            << qPrintable(QString::fromLocal8Bit(process.readAllStandardError()));
        process.terminate();
        if (!process.waitForFinished(ZMTest::TimeLimit(10000))) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

TEST(MainRoles, RequestedRoleFollowsTheSwitchTable)
{
    EXPECT_EQ(RequestedRole({"zm"}), nullptr);
    EXPECT_STREQ(RequestedRole({"zm", "-zmviewer"}), "-ZMViewer");
    EXPECT_EQ(RequestedRole({"zm", "-ZMHash"}), nullptr);
    EXPECT_STREQ(RequestedRole({"zm", "-ZMHASH", "f"}), "-ZMHash");
    EXPECT_EQ(RequestedRole({"zm", "-New", "-ZMDiff"}), nullptr);
}

// Every file or folder a command line names, for every role that takes one,
// is made absolute against the folder the program was started in, once at
// start-up; what is no path (a skin, a tile, a Qt option's value, an internal
// role's arguments) and what is absolute or a server location stays.
TEST(MainRoles, EveryPathOfTheCommandLineIsMadeAbsoluteAgainstTheStartingFolder)
{
    const QString start = ZMTest::NewTempFolder("cwd");
    const QString before = ZMPosix::CurrentFolder();
    ASSERT_EQ(::chdir(QFile::encodeName(start).constData()), 0);
    const auto back = qScopeGuard([&] { (void)!::chdir(QFile::encodeName(before).constData()); });
    const QString here = ZMPosix::CurrentFolder() + u'/';
    const struct
    {
        const char *Name;
        QStringList Given, Expected; // after the program's name
    } cases[] = {
        {"viewer: the file; the skin and the tile stay", {"-ZMViewer", "photo.jpg", "Dark", "1/2"},
         {"-ZMViewer", here + "photo.jpg", "Dark", "1/2"}},
        {"viewer without a file asks for one", {"-ZMViewer", ""}, {"-ZMViewer", ""}},
        {"\".\" parts and doubled slashes go, \"..\" stays", {"-zmviewer", "./sub//./a.txt"}, {"-zmviewer", here + "sub/a.txt"}},
        {"..", {"-ZMViewer", "../up.txt"}, {"-ZMViewer", here + "../up.txt"}},
        {"comparison: both sides, its skin stays", {"-ZMDiff", "a.txt", "dir/b.txt", "Dark"},
         {"-ZMDiff", here + "a.txt", here + "dir/b.txt", "Dark"}},
        {"hash", {"-ZMHash", "list.md5"}, {"-ZMHash", here + "list.md5"}},
        {"duplicates", {"-ZMDupFinder", "photos/"}, {"-ZMDupFinder", here + "photos/"}},
        {"panes, a server location and an absolute path stay",
         {"-zmleft", "sub", "-ZMRight", "ftp://host/dir", "-ZMLeft", "/etc"},
         {"-zmleft", here + "sub", "-ZMRight", "ftp://host/dir", "-ZMLeft", "/etc"}},
        {"a Qt option's value is no path", {"-style", "fusion", "-ZMRight", "r"}, {"-style", "fusion", "-ZMRight", here + "r"}},
        {"-New, then a pane", {"-New", "-ZMLeft", "-New"}, {"-New", "-ZMLeft", here + "-New"}},
        {"a file alone is no pane's", {"file.txt"}, {"file.txt"}},
        {"the operation runner's arguments are its own", {"-ZMOperation", "-"}, {"-ZMOperation", "-"}},
        {"the embedded viewer's too", {"-ZMViewerIPC", "0", "srv", "tok", "1"}, {"-ZMViewerIPC", "0", "srv", "tok", "1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList made = AbsoluteCommandLine(QStringList{"zelmarosh"} + c.Given, ZMPosix::CurrentFolder());
        EXPECT_EQ(made, QStringList{"zelmarosh"} + c.Expected);
    }
}

class MainWindow : public TMainWindowFixture
{
protected:

    std::unique_ptr<TfrmMainGui> NewWindow(const QStringList &extra = {}) { return NewActiveWindow(extra); }

    std::unique_ptr<TfrmMainGui> NewWindowOnBoth()
    {
        return NewWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    }

    // Both panes listed, the left one focused; viewers are this build's executable.
    std::unique_ptr<TfrmMainGui> NewWindowWithViewers()
    {
        auto window = NewWindowOnBoth();
        window->ListerManager().ExecutablePath = ZMTest::ExecutablePath();
        EXPECT_PANE_AT(window->Frame21(), FLeft);
        FocusPane(window->Frame21());
        return window;
    }

    static void FocusPane(TFrame2 *pane)
    {
        pane->setFocus();
        QApplication::processEvents();
    }

    static bool Trigger(TfrmMainGui &window, const char *name)
    {
        QAction *action = ActionNamed(&window, QString::fromLatin1(name));
        if (!action)
            return false;
        action->trigger();
        QApplication::processEvents();
        return true;
    }

};

TEST_F(MainWindow, CommandLinePathsOpenInTheirPanesAndFocusIsTracked)
{
    auto window = NewWindowOnBoth();
    EXPECT_PANE_AT(window->Frame21(), FLeft);
    EXPECT_PANE_AT(window->Frame22(), FRight);
    FocusPane(window->Frame22());
    EXPECT_EQ(window->FrmLVFocused(), window->Frame22());
    EXPECT_EQ(window->GetOppositePane(), window->Frame21());
    // Leaving the panes for another control keeps the last pane focused.
    window->EventLog()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(window->FrmLVFocused(), window->Frame22());
    FocusPane(window->Frame21());
    EXPECT_EQ(window->GetOppositePane(), window->Frame22());
}

// The times a folder itself is opened (a listing reads it through an open),
// seen through inotify from the moment this is made. Its closes are watched
// too: two opens in a row would come as one event.
class TFolderOpens
{
public:
    explicit TFolderOpens(const QString &folder)
        : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FFd >= 0)
            inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE);
    }
    ~TFolderOpens()
    {
        if (FFd >= 0)
            close(FFd);
    }
    bool Watching() const { return FFd >= 0; }
    // The opens of the folder itself so far (not those of its files).
    int Count()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = read(FFd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len == 0)
                    ++FCount;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        return FCount;
    }

private:
    int FFd;
    int FCount = 0;
};

// A start with a folder for the left pane reads that folder alone: the
// folder the pane was left on is not read first, and Back goes there; a start
// on the folder it was left on has nothing to go back to.
TEST_F(MainWindow, AStartOnAFolderReadsThatFolderAloneAndBackGoesWhereThePaneWasLeft)
{
    ZMSettings::AllWaysSameDirLV1 = -1;
    const auto start = [this](const QString &leftOn) {
        ZMSettings::CheminLV1 = PIDLToString(PathToPIDL(leftOn.chopped(1)));
        ZMSettings::CheminLV2.clear(); // the right pane starts on Computer
        return NewWindow({"-ZMLeft", FLeft});
    };
    {
        TFolderOpens leftOn(FRight), given(FLeft);
        ASSERT_TRUE(leftOn.Watching() && given.Watching());
        auto window = start(FRight);
        TFrame2 *pane = window->Frame21();
        EXPECT_PANE_AT(pane, FLeft);
        QApplication::processEvents();
        EXPECT_EQ(given.Count(), 1);
        EXPECT_EQ(leftOn.Count(), 0) << "the folder the pane was left on was read before the given one";
        EXPECT_TRUE(pane->History().CanGoBackward());
        QTest::mouseClick(pane, Qt::BackButton);
        EXPECT_PANE_AT(pane, FRight);
        EXPECT_EQ(leftOn.Count(), 1);
    }
    {
        TFolderOpens given(FLeft);
        auto window = start(FLeft);
        EXPECT_PANE_AT(window->Frame21(), FLeft);
        QApplication::processEvents();
        EXPECT_EQ(given.Count(), 1) << "the folder shown at the start was read again for the command line";
        EXPECT_FALSE(window->Frame21()->History().CanGoBackward());
    }
    // A pane with nothing stored starts on Computer (the right one): Back
    // from the given folder lists it.
    ZMSettings::AllWaysSameDirLV2 = -1;
    ZMSettings::CheminLV2.clear();
    auto window = NewWindow({"-ZMRight", FRight});
    TFrame2 *right = window->Frame22();
    EXPECT_PANE_AT(right, FRight);
    QTest::mouseClick(right, Qt::BackButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->FullPIDL() == ItemIdList::RootItem(TItemRoot::Computer) && !right->IsRefreshing(); }, 5000));
    EXPECT_GT(right->Controler()->ModelInUse()->Count(), 0) << "Computer lists the volumes";
}

// Unsuffixed commands act on the focused pane, L and R variants on their own.
TEST_F(MainWindow, CommandsGoToTheFocusedPaneAndVariantsToTheirSide)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame22());
    ASSERT_TRUE(Trigger(*window, "ActReportLarge"));
    EXPECT_EQ(window->Frame22()->ViewMode(), vmReportLarge);
    EXPECT_EQ(window->Frame21()->ViewMode(), vmReport);
    EXPECT_TRUE(window->Action(TActionId::ReportLarge, TActionSide::Right)->isChecked());
    EXPECT_FALSE(window->Action(TActionId::Report, TActionSide::Right)->isChecked()) << "one view checked per side";
    EXPECT_TRUE(window->Action(TActionId::Flow, TActionSide::Left)->isChecked()) << "the other side keeps its check";
    EXPECT_TRUE(window->Frame21()->AltView()->ThumbFlowShown()) << "a new left pane shows the Thumb Flow";

    ASSERT_TRUE(Trigger(*window, "ActIconsL"));
    EXPECT_EQ(window->Frame21()->ViewMode(), vmIcon);
    EXPECT_FALSE(window->Frame21()->AltView()->ThumbFlowShown()) << "another view of its side closes the flow";
    EXPECT_EQ(window->Frame22()->ViewMode(), vmReportLarge);
    auto *icons = qobject_cast<QListView *>(window->Frame21()->Views()->CurrentListView());
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->viewMode(), QListView::IconMode);
    EXPECT_EQ(window->FrmLVFocused(), window->Frame22()) << "the focus stays where it was";

    // The Thumb Flow of the right side: over the details view, its action checked.
    ASSERT_TRUE(Trigger(*window, "ActFlowR"));
    EXPECT_TRUE(window->Frame22()->AltView()->ThumbFlowShown());
    EXPECT_EQ(window->Frame22()->ViewMode(), vmReport);
    EXPECT_TRUE(window->Action(TActionId::Flow, TActionSide::Right)->isChecked());
    EXPECT_FALSE(window->Action(TActionId::ReportLarge, TActionSide::Right)->isChecked());
    ASSERT_TRUE(Trigger(*window, "ActReportLargeR"));
    EXPECT_FALSE(window->Frame22()->AltView()->ThumbFlowShown());

    ASSERT_TRUE(Trigger(*window, "ActGoUpDir"));
    EXPECT_PANE_AT(window->Frame22(), Folder(QFileInfo(FRight + "..").canonicalFilePath()));
    EXPECT_PANE_AT(window->Frame21(), FLeft);
    ASSERT_TRUE(Trigger(*window, "ActGoUpDirL"));
    EXPECT_PANE_AT(window->Frame21(), Folder(QFileInfo(FLeft + "..").canonicalFilePath()));
}

// The item commands follow what the focused item allows: nothing to cut,
// copy, bin or rename on the ".." row, but its folder still takes a paste.
TEST_F(MainWindow, ItemCommandsFollowTheFocusedItem)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    const char *const itemCommands[] = {"ActCutItems", "ActCopyItems", "ActRecycle", "ActKill", "ActRename",
                                        "ActCopyToOtherList"};
    for (const bool onFile : {false, true}) {
        ASSERT_TRUE(onFile ? left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt") : left->Controler()->ModelInUse()->SetFocusedItem(0, false));
        ASSERT_EQ(left->FocusedItem()->IsUpDir, !onFile);
        QApplication::processEvents();
        for (const char *name : itemCommands)
            EXPECT_EQ(ActionNamed(window, name)->isEnabled(), onFile) << name << (onFile ? " on a file" : " on ..");
        EXPECT_TRUE(window->Action(TActionId::PasteItems)->isEnabled());
        EXPECT_TRUE(window->Action(TActionId::MakeDir)->isEnabled());
    }
    // In Computer nothing can be created, neither an item nor a shortcut;
    // back in a folder both can.
    left->ChangePath(quint8(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnIsPathVirtual() && !left->IsRefreshing(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Action(TActionId::MakeDir)->isEnabled(); }, 3000));
    EXPECT_FALSE(window->Action(TActionId::MakeShortcut)->isEnabled());
    left->ChangePath(FLeft);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Action(TActionId::MakeDir)->isEnabled(); }, 5000));
}

// Space in the window measures the focused folder and selects it, as the pane's own key does.
TEST_F(MainWindow, SpaceMeasuresTheFocusedFolderAndSelectsIt)
{
    ZMTest::WriteFile(FLeft + "sub/inner.bin", QByteArray(700, 'x'));
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("sub"));
    ASSERT_TRUE(Trigger(*window, "ActCalcOneDirSize"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->Menus()->DirSizeBanner()->isVisible(); }, 5000));
    EXPECT_EQ(left->FocusedItem()->LVSize, 700);
    EXPECT_TRUE(left->FocusedItem()->Selected);
}

// When a re-read takes the focused item away, the commands follow the item focused instead.
TEST_F(MainWindow, ItemCommandsFollowTheFocusAfterAReRead)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QApplication::processEvents();
    ASSERT_TRUE(window->Action(TActionId::CopyItems)->isEnabled());
    // The focused file goes (moved away), another takes its row.
    ASSERT_TRUE(QFile::rename(FLeft + "file.txt", FRight + "file.txt"));
    ZMTest::WriteFile(FLeft + "later.txt", "x");
    left->tbToolRefreshClick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && left->Controler()->ModelInUse()->Count() == 3; }, 5000));
    QApplication::processEvents();
    ASSERT_TRUE(left->FocusedItem());
    ASSERT_EQ(left->FocusedItem()->DisplayName, QStringLiteral("later.txt"));
    for (const char *name : {"ActCopyItems", "ActMoveToOtherList", "ActRecycle", "ActRename"})
        EXPECT_TRUE(ActionNamed(window, name)->isEnabled()) << name;
}

// Check actions start from their settings and store every flip at once.
TEST_F(MainWindow, OptionActionsStoreTheirSettings)
{
    ZMSettings::ShowCheckBoxes = false;
    auto window = NewWindowOnBoth();
    const std::pair<const char *, bool *> options[] = {
        {"ActLVCheckBoxes", &ZMSettings::ShowCheckBoxes},
        {"ActLVRectangleMarquee", &ZMSettings::ShowRectangleMarquee},
        {"ActThumbInInfoTip", &ZMSettings::ThumbnailInInfotip},
        {"ActLVAutoShowInfotip", &ZMSettings::AutoShowInfotip},
        {"ActShowHideHiddenItems", &ZMSettings::ShowHiddenSystem},
        {"ActSortFolder", &ZMSettings::SortFolders},
    };
    for (const auto &[name, setting] : options) {
        QAction *action = ActionNamed(window, name);
        ASSERT_TRUE(action) << name;
        EXPECT_EQ(action->isChecked(), *setting) << name;
        const bool before = *setting;
        action->trigger();
        EXPECT_EQ(*setting, !before) << name;
        EXPECT_EQ(action->isChecked(), !before) << name;
    }
    // Names have no 8.3 form here: the "(8.3)" copy gives the name itself.
    FocusPane(window->Frame21());
    EXPECT_PANE_AT(window->Frame21(), FLeft);
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    ASSERT_TRUE(Trigger(*window, "ActCopyFileName83"));
    EXPECT_EQ(QApplication::clipboard()->text(), "file.txt");
}

// The sorting rules of the View menu sort the lists again at once, not at the
// next header click: logical order puts "file2" before "file10", and folders
// follow the sort direction only while "Sort folders" is on.
TEST_F(MainWindow, SortingRulesSortTheListsAgainAtOnce)
{
    ZMSettings::SortWithLogicalOrder = true;
    ZMSettings::SortFolders = false;
    const auto restore = qScopeGuard([] {
        ZMSettings::SortWithLogicalOrder = true;
        ZMSettings::SortFolders = false;
    });
    for (const char *name : {"file2.txt", "file10.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(FLeft + name, "x"));
    for (const char *name : {"alpha", "beta"})
        ASSERT_TRUE(QDir().mkpath(FLeft + name));
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    TCommonFrmLVModel *model = left->Controler()->ModelInUse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && ZMTest::ListedRowOfFile(model, "beta") >= 0; }, 10000));
    left->SortList(0, false, true); // by name, descending
    const auto before = [&](const char *first, const char *second) {
        return ZMTest::ListedRowOfFile(model, first) < ZMTest::ListedRowOfFile(model, second);
    };
    EXPECT_TRUE(before("file10.txt", "file2.txt"));
    EXPECT_TRUE(before("alpha", "beta")) << "folders in name order";

    ASSERT_TRUE(Trigger(*window, "ActSortWithLogicalOrder"));
    EXPECT_FALSE(ZMSettings::SortWithLogicalOrder);
    EXPECT_TRUE(before("file2.txt", "file10.txt")) << "character order, descending";
    ASSERT_TRUE(Trigger(*window, "ActSortFolder"));
    EXPECT_TRUE(ZMSettings::SortFolders);
    EXPECT_TRUE(before("beta", "alpha")) << "folders follow the direction";
}

// Up from the Desktop leads nowhere: Backspace there beeps and the Desktop stays.
TEST_F(MainWindow, BackspaceAtTheDesktopBeeps)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    int beeps = 0;
    left->Controler()->ShellLocation()->Beep = [&] { ++beeps; };
    left->ChangePath(quint8(1)); // the Desktop
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return left->Controler()->ModelInUse()->FullPIDL.IsDesktop() && !left->IsRefreshing();
    }, 15000));
    EXPECT_EQ(beeps, 0);
    left->Views()->setFocus(); // the keys go to the list, as after a click into it
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(left->Controler()->ModelInUse()->FullPIDL.IsDesktop());
}

TEST_F(MainWindow, CtrlRightOpensTheLeftFolderInTheRightPane)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft);
    ASSERT_TRUE(window->Frame22()->FocusedItem());
    EXPECT_EQ(window->Frame22()->FocusedItem()->FullPath(), FLeft + "file.txt") << "the file is preselected";

    // A folder item opens itself; the right variant does nothing while the left pane is focused.
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("sub"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft + "sub/");
}

TEST_F(MainWindow, DelSendsTheFocusedItemToTheTrash)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    const QString trashed = QDir::homePath() + "/.local/share/Trash/files/file.txt";
    const QString trashRoot = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + "file.txt"); }, 8000));
    EXPECT_TRUE(!QDir(trashRoot).entryList({"file*.txt"}).isEmpty() || QFile::exists(trashed));
    CloseDesktopAlert();
}

// The editor borrows the window's keys; every way it closes gives them back:
// a rename that went through, one given up, and one left by changing the view.
// After a rename, Del bins the renamed file.
TEST_F(MainWindow, KeysComeBackAfterEveryRenameAndDelBinsTheRenamedFile)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    auto editor = [&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
    const auto beginRename = [&](const QString &name) {
        EXPECT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        return QTest::qWaitFor([&] { return left->Views()->IsEditing() && editor(); }, 3000);
    };

    ASSERT_TRUE(beginRename("file.txt"));
    EXPECT_FALSE(window->StandardShortcutsSet());
    editor()->setText("renamed.txt");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FLeft + "renamed.txt"); }, 3000));
    EXPECT_FALSE(left->Views()->IsEditing());
    EXPECT_TRUE(window->StandardShortcutsSet());
    for (const char *name : {"ActRecycle", "ActSelAllItems", "ActCopyItems", "ActCutItems", "ActPasteItems"})
        EXPECT_FALSE(ActionNamed(window, name)->shortcut().isEmpty()) << name;

    ASSERT_TRUE(beginRename("renamed.txt"));
    window->Action(TActionId::Icons, TActionSide::Left)->trigger(); // the view changes under the editor
    EXPECT_TRUE(window->StandardShortcutsSet());
    ASSERT_TRUE(beginRename("renamed.txt"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(window->StandardShortcutsSet());

    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("renamed.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + "renamed.txt"); }, 8000));
    const QString trashRoot = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    EXPECT_FALSE(QDir(trashRoot).entryList({"renamed*.txt"}).isEmpty());
    CloseDesktopAlert();
}

// A file arriving on disk while the rename editor is open (F2 pressed a moment
// after a change) shows in the list, and the editor stays with the keys; once
// it is left (Escape), the keys are on the list, never on the control that
// follows it (the status bar's view button), and Up moves the focus in the list.
TEST_F(MainWindow, AChangeOnDiskUnderTheRenameEditorLeavesTheKeysOnTheList)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    QAbstractItemView *list = left->Views()->CurrentListView();
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->Views()->IsEditing(); }, 3000));

    ZMTest::WriteFile(FLeft + "arrived.txt", "new");
    const auto listed = [&] {
        for (int i = 0; i < left->Controler()->ModelInUse()->Count(); ++i)
            if (left->Controler()->ModelInUse()->GetItemName(i, false) == "arrived.txt")
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() && !left->IsRefreshing(); }, 8000));
    ASSERT_TRUE(left->Views()->IsEditing()) << "the change closes no editor";
    ASSERT_EQ(QApplication::focusWidget(), left->Views()->LabelEditor());
    QTest::keyClick(left->Views()->LabelEditor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->Views()->IsEditing(); }, 3000));
    ASSERT_EQ(QApplication::focusWidget(), list)
        << "the keys went to " << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing");
    const int renamed = left->Controler()->GetFocusedItemIndex();
    ASSERT_EQ(left->Controler()->ModelInUse()->GetItemName(renamed, false), "file.txt");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(left->Controler()->GetFocusedItemIndex(), renamed - 1);
    EXPECT_TRUE(window->StandardShortcutsSet());
}

// Num + asks for a mask and selects what matches, Num - deselects by it;
// "Filter settings" shows only what matches. Each side keeps its last rule.
TEST_F(MainWindow, TheFilterDialogSelectsAndFiltersByMask)
{
    ZMTest::WriteFile(FLeft + "b.log", "b");
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    const auto namesIn = [](TFrame2 *pane, bool selectedOnly) {
        QStringList found;
        for (int i = 0; i < pane->Controler()->ModelInUse()->Count(); ++i)
            if (const PFSItem it = pane->Controler()->ModelInUse()->GetFSItem(i); !it->IsUpDir && (it->Selected || !selectedOnly))
                found << it->DisplayName;
        found.sort();
        return found;
    };
    const auto names = [&](bool selectedOnly) { return namesIn(left, selectedOnly); };
    const auto answer = [&](int key, const QString &mask) {
        // The window's keys work once it is active again after the last dialog.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        FocusPane(left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeypadModifier);
        auto *dialog = window->findChild<TfrmFilterSettings *>();
        if (!dialog || !dialog->isVisible())
            return false;
        dialog->TntChkFileName->setChecked(true);
        dialog->TntEdFilterName->setEditText(mask);
        dialog->btnOK->click();
        QApplication::processEvents();
        return true;
    };
    ASSERT_TRUE(answer(Qt::Key_Plus, "*.txt;*.log"));
    EXPECT_EQ(names(true), QStringList({"b.log", "file.txt"}));
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV1, "*.txt;*.log");
    EXPECT_EQ(ZMSettings::FilterHistory.value(0), "*.txt;*.log");
    ASSERT_TRUE(answer(Qt::Key_Minus, "*.log"));
    EXPECT_EQ(names(true), QStringList({"file.txt"}));

    window->Action(TActionId::FilterSetting)->trigger();
    auto *dialog = window->findChild<TfrmFilterSettings *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->TntEdFilterName->currentText(), "*.log") << "the side's last rule";
    dialog->btnOK->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names(false) == QStringList({"b.log", "sub"}); }, 5000))
        << qPrintable(names(false).join(','));
    EXPECT_TRUE(left->DirIsFiltered());
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV2, "*") << "the other side keeps its own";

    // The next start reads the rules back and lists each side through its own.
    window.reset();
    LoadSettings(SettingsFilePath);
    ASSERT_EQ(ZMSettings::CurrentFilterNameLV1, "*.log");
    ZMTest::WriteFile(FRight + "c.txt", "c");
    auto again = NewWindowOnBoth();
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesIn(again->Frame21(), false) == QStringList({"b.log", "sub"}); }, 10000))
        << qPrintable(namesIn(again->Frame21(), false).join(','));
    EXPECT_TRUE(again->Frame21()->DirIsFiltered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesIn(again->Frame22(), false) == QStringList({"c.txt"}); }, 10000))
        << qPrintable(namesIn(again->Frame22(), false).join(','));
    EXPECT_FALSE(again->Frame22()->DirIsFiltered());
}

// The first start shows a virtual folder by its name, not its parsing name.
TEST_F(MainWindow, TheTitleNamesAVirtualFolderByItsName)
{
    auto window = NewWindow();
    TFrame2 *left = window->Frame21();
    FocusPane(left);
    left->ChangePath(quint8(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnIsPathVirtual() && !left->IsRefreshing(); }, 5000));
    const QString name = GetPIDLDisplayName(left->FullPIDL());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().startsWith(name + " - "); }, 3000))
        << qPrintable(window->windowTitle());
    EXPECT_FALSE(window->windowTitle().contains("::{"));
}

// The commands that open a pane's menus from the keyboard, move the folder
// tabs and close the tab of the tab menu.
TEST_F(MainWindow, PaneMenusAndFolderTabCommands)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    const auto popupOf = [&](const char *action) {
        QString shown;
        QTimer::singleShot(100, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = menu->objectName();
                menu->close();
            }
        });
        ActionNamed(window, action)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 2000));
        return shown;
    };
    EXPECT_EQ(popupOf("ActShowPopupLst"), left->Menus()->PopupFolder()->objectName());
    EXPECT_EQ(popupOf("ActHistoryL"), "popHistoryOfPane");

    // Tabs above the path bar, then below the list.
    QWidget *tabs = left->TabBar()->parentWidget();
    const auto tabsBelowList = [&] { return tabs->y() > left->Views()->mapTo(left, QPoint(0, 0)).y(); };
    window->Action(TActionId::FolderTabBottom)->setChecked(true);
    window->Action(TActionId::FolderTabBottom)->trigger(); // unchecks: above
    QApplication::processEvents();
    EXPECT_FALSE(ZMSettings::DisplayFolderTabAtBottom);
    EXPECT_FALSE(tabsBelowList());
    window->Action(TActionId::FolderTabBottom)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(ZMSettings::DisplayFolderTabAtBottom);
    EXPECT_TRUE(tabsBelowList());

    // "Close this tab" of the tab menu closes the tab the menu was opened on.
    left->Tabs()->NewPageClick();
    left->Tabs()->NewPageClick();
    ASSERT_EQ(left->TabBar()->count(), 3);
    left->TabFolder()->TabUnderPopup = 0;
    window->Action(TActionId::TCFDeleteByMenu)->trigger();
    EXPECT_EQ(left->TabBar()->count(), 2);
}

// Each pane notification and its answer.
// One watch refreshes both panes; one per pane read every volume list twice a change.
TEST_F(MainWindow, OneMountWatchServesBothPanes)
{
    auto window = NewWindowOnBoth();
    EXPECT_EQ(window->findChildren<TMountWatch *>().size(), 1);
}

// The options dialog names the viewer's modes as the viewer's own buttons do:
// a language that renames a button renames the mode there too.
TEST(ViewerModeNames, FollowTheViewersCaptionsInTheCurrentLanguage)
{
    const struct
    {
        int Mode;
        const char *Key;
        QString Builtin;
    } cases[] = {{0, "ZMViewModeText", "Text"},   {2, "ZMViewModeHexa", "Hexa"},
                 {7, "ZMViewModeOLE", "Preview"}, {8, "ZMViewModeWeb", "Web"},
                 {9, "ZMViewModeDocument", "Document"}};
    TZMLanguageTable &table = TZMLanguageTable::Instance();
    const auto restore = qScopeGuard([&] { table.ResetToBuiltin(); });
    QHash<QString, QString> texts;
    for (const auto &c : cases) {
        EXPECT_EQ(AllViewerModeCaptions().value(c.Mode), c.Builtin) << c.Key;
        texts.insert(c.Key, QStringLiteral("translated %1").arg(c.Mode));
    }
    table.SetLanguageTexts(texts);
    for (const auto &c : cases)
        EXPECT_EQ(AllViewerModeCaptions().value(c.Mode), QStringLiteral("translated %1").arg(c.Mode)) << c.Key;
}

TEST_F(MainWindow, PaneNotificationsAreAnswered)
{
    auto window = NewWindowOnBoth();
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(window->StandardShortcutsSet());

    emit right->PropertyChanged(pcFrame2Focused, false);
    EXPECT_FALSE(window->StandardShortcutsSet());
    EXPECT_TRUE(window->Action(TActionId::Recycle)->shortcut().isEmpty());
    emit right->PropertyChanged(pcFrame2Focused, true);
    EXPECT_EQ(window->Action(TActionId::Recycle)->shortcut(), QKeySequence(Qt::Key_Delete));
    emit right->PropertyChanged(pcFileOperation, true);
    EXPECT_FALSE(window->StandardShortcutsSet());
    emit right->PropertyChanged(pcFileOperation, false);
    EXPECT_TRUE(window->StandardShortcutsSet());

    emit right->PropertyChanged(pcBeginDrag, true);
    EXPECT_TRUE(DragDropFromThisApp());
    emit window->Frame21()->PropertyChanged(pcEndDrag, true);
    EXPECT_FALSE(DragDropFromThisApp());

    emit right->PropertyChanged(pcBackWard, false);
    emit right->PropertyChanged(pcForward, true);
    EXPECT_FALSE(window->Action(TActionId::Backward, TActionSide::Right)->isEnabled());
    EXPECT_TRUE(window->Action(TActionId::Forward, TActionSide::Right)->isEnabled());
    EXPECT_TRUE(window->Action(TActionId::Backward, TActionSide::Left)->isEnabled()) << "only the sending side";

    right->SetViewMode(vmList);
    emit right->PropertyChanged(pcViewStyleWithThumb, true);
    EXPECT_TRUE(window->Action(TActionId::List, TActionSide::Right)->isChecked());

    right->ChangePath(quint8(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->FullPIDL().IsDesktop(); }, 5000));
    emit right->PropertyChanged(pcPathChanged, true);
    EXPECT_FALSE(window->Action(TActionId::GoUpDir, TActionSide::Right)->isEnabled());
    right->ChangePath(FRight);
    PathOf(right, FRight);
    emit right->PropertyChanged(pcPathChanged, true);
    EXPECT_TRUE(window->Action(TActionId::GotoRoot, TActionSide::Right)->isEnabled());

    // A rename where both panes show the folder: the other pane re-reads it.
    right->ChangePath(FLeft);
    PathOf(right, FLeft);
    ZMTest::WriteFile(FLeft + "new.txt", "n");
    emit window->Frame21()->PropertyChanged(pcRenamedNode, true);
    EXPECT_TRUE(right->Controler()->ModelInUse()->SetFocusedByFileName("new.txt"));
}

TEST_F(MainWindow, EscapeHidesTheInfoTipThenEndsPathEditing)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    left->InfoTips()->DisplayItemInfoTip(left->Controler()->ModelInUse()->FocusedIndex, false);
    QApplication::processEvents();
    auto visibleHint = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<TZMHintWindow *>(top) && top->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(visibleHint());
    window->Action(TActionId::Escape)->trigger();
    EXPECT_FALSE(visibleHint());
    // Without a hint, Escape gives up a path being typed.
    left->CrumbBar()->SetEditing(true);
    window->Action(TActionId::Escape)->trigger();
    EXPECT_FALSE(left->CrumbBar()->Editing());
}

TEST_F(MainWindow, WindowPanesAndTabsSurviveARestart)
{
    // Stored column settings shorter than the eight columns: the rest keep theirs.
    ZMSettings::ColOrderLV2 = "21";
    ZMSettings::ColumnsWidthLV1 = {300, 26};
    int treeWidth = 0;
    {
        auto window = NewWindowOnBoth();
        FocusPane(window->Frame22());
        window->Frame22()->Tabs()->NewPageClick();
        window->Frame22()->ChangePath(FLeft + "sub/");
        window->showNormal();
        window->setGeometry(40, 50, 900, 600);
        window->SetSplitterPercent(30);
        QApplication::processEvents();
        // The left pane's folder tree, opened with its button and widened by its splitter.
        TFrame2 *left = window->Frame21();
        QTest::mouseClick(left->SidePanels()->TreeButton(), Qt::LeftButton);
        ASSERT_TRUE(left->SidePanels()->TreeOpen());
        QSplitter *splitter = nullptr;
        for (QSplitter *candidate : left->findChildren<QSplitter *>())
            if (candidate->isAncestorOf(left->SidePanels()->ShellTree()))
                splitter = candidate;
        ASSERT_NE(splitter, nullptr);
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(40, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));
        treeWidth = left->SidePanels()->TreeOpenedWidth();
        ASSERT_GT(treeWidth, 0);
    }
    EXPECT_EQ(StringToPIDL(ZMSettings::CheminLV1), PathToPIDL(FLeft.chopped(1)));
    LoadSettings(SettingsFilePath);
    EXPECT_EQ(ZMSettings::SplitterPercent, 30);
    auto window = NewWindow();
    EXPECT_PANE_AT(window->Frame21(), FLeft);
    EXPECT_PANE_AT(window->Frame22(), FLeft + "sub/");
    EXPECT_EQ(window->Frame22()->TabFolder()->Count(), 2);
    EXPECT_EQ(window->SplitterPercent(), 30);
    EXPECT_EQ(window->normalGeometry().size(), QSize(900, 600));
    EXPECT_EQ(ZMSettings::ColOrderLV2, "21034567");
    ASSERT_GE(ZMSettings::ColumnsWidthLV1.size(), 3);
    EXPECT_EQ(ZMSettings::ColumnsWidthLV1[0], 300);
    EXPECT_EQ(ZMSettings::ColumnsWidthLV1[2], 90) << "a width not stored keeps its default";
    // The details view was built in that order, not just the setting kept.
    EXPECT_EQ(window->Frame22()->Views()->ZMColumnHeaders()->GetColumnsArrayAsString(), "21034567");
    // The left tree comes back open at its width; the right one stays closed.
    EXPECT_TRUE(window->Frame21()->SidePanels()->TreeOpen());
    EXPECT_TRUE(window->Frame21()->SidePanels()->TreeButton()->isChecked());
    EXPECT_EQ(window->Frame21()->SidePanels()->TreeOpenedWidth(), treeWidth);
    EXPECT_FALSE(window->Frame22()->SidePanels()->TreeOpen());
}

// The file keeps the window's place at 96 DPI: on a screen of twice that
// density the window opens at twice the stored place and size, and closing it
// stores them as they were.
TEST_F(MainWindow, ThePlacementFollowsTheScreensScale)
{
    OverrideSettingsScreen(TSettingsScreen{192, QRect(0, 0, 1600, 1200), QRect(0, 0, 1600, 1200)});
    const auto restore = qScopeGuard([] { OverrideSettingsScreen(std::nullopt); });
    {
        TZMIniFile ini(SettingsFilePath);
        for (auto [key, value] : {std::pair{"WinLeft", 20}, {"WinTop", 10}, {"WinWidth", 300}, {"WinHeight", 200}})
            ini.WriteInteger(QStringLiteral("General"), QLatin1String(key), value);
        ini.WriteBool(QStringLiteral("General"), QStringLiteral("WinMaximized"), false);
        ini.UpdateFile();
    }
    LoadSettings(SettingsFilePath);
    {
        auto window = NewWindow();
        // The place is the frame's corner, the size the client's.
        EXPECT_EQ(window->windowHandle()->framePosition(), QPoint(40, 20));
        EXPECT_EQ(window->normalGeometry().size(), QSize(600, 400));
    }
    TZMIniFile ini(SettingsFilePath);
    for (auto [key, value] : {std::pair{"WinLeft", 20}, {"WinTop", 10}, {"WinWidth", 300}, {"WinHeight", 200}})
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QLatin1String(key), -1), value) << key;
}

// The window binds exactly the standard keys and Ctrl+Page Down; no control
// under it holds a live binding of the same key (it would make it ambiguous).
TEST_F(MainWindow, OnlyTheGivenKeysAreBound)
{
    auto window = NewWindowOnBoth();
    const QMultiMap<QString, QKeySequence> expected = {
        {"ActExitZM", QKeySequence("Alt+F4")},         {"ActGoUpDir", QKeySequence(Qt::Key_Backspace)},
        {"ActCutItems", QKeySequence("Ctrl+X")},        {"ActCopyItems", QKeySequence("Ctrl+C")},
        {"ActPasteItems", QKeySequence("Ctrl+V")},      {"ActRecycle", QKeySequence(Qt::Key_Delete)},
        {"ActCalcOneDirSize", QKeySequence(Qt::Key_Space)}, {"ActOpenInOppositePaneL", QKeySequence("Ctrl+Right")},
        {"ActOpenInOppositePaneR", QKeySequence("Ctrl+Left")}, {"ActRename", QKeySequence(Qt::Key_F2)},
        {"ActEscape", QKeySequence(Qt::Key_Escape)},    {"ActSelAllItems", QKeySequence("Ctrl+A")},
        {"ActForceInArchive", QKeySequence("Ctrl+PgDown")}, {"ActEdit", QKeySequence(Qt::Key_F4)},
        {"ActEdit", QKeySequence("Shift+F4")},
        {"actFilterSelection", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        {"actFilterDeselection", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
    };
    QMultiMap<QString, QKeySequence> bound;
    for (QAction *action : window->findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            bound.insert(action->objectName(), key);
    EXPECT_EQ(bound, expected);
    for (QShortcut *shortcut : window->findChildren<QShortcut *>())
        if (shortcut->isEnabled())
            EXPECT_FALSE(std::find(expected.begin(), expected.end(), shortcut->key()) != expected.end())
                << qPrintable(shortcut->key().toString()) << " also bound under " << qPrintable(shortcut->parent()->objectName());

    // While a text field needs the keys they are all gone, but Ctrl+Page Down.
    window->ClearStandardShortcuts();
    bound.clear();
    for (QAction *action : window->findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            bound.insert(action->objectName(), key);
    EXPECT_EQ(bound.keys(), QStringList{"ActForceInArchive"});
}

// F4 ("Edit") starts the editor configured for the file's mask with an argument
// list: a name holding "%2" and blanks reaches it whole, in the pane's folder.
TEST_F(MainWindow, EditStartsTheConfiguredEditorWithTheNameIntact)
{
    const QString tools = ZMTest::NewTempFolder("editor");
    const QString script = tools + "fake editor.sh";
    const QString out = tools + "args.txt";
    ASSERT_TRUE(ZMTest::WriteFile(script, "#!/bin/sh\npwd > '" + out.toUtf8() + ".tmp'\nprintf '%s\\n' \"$@\" >> '"
                                              + out.toUtf8() + ".tmp'\nmv '" + out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString name = "50%2 off $(x).txt";
    ZMTest::WriteFile(FLeft + name, "x");
    using ZMSettings::EditFiles;
    const QList<TEditFile> saved = EditFiles;
    EditFiles = {{"*.*", "never-started"}, {"*.txt", "\"" + script + "\" --line 3 \"%1\""}};

    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName(name));
    QTest::keyClick(window->Frame21()->Views()->CurrentListView(), Qt::Key_F4);
    const bool ran = QTest::qWaitFor([&] { return QFile::exists(out); }, 5000);
    EditFiles = saved;
    ASSERT_TRUE(ran);
    EXPECT_EQ(QString::fromUtf8(ZMTest::ReadFile(out)).split('\n'),
              QStringList({FLeft.chopped(1), "--line", "3", FLeft + name, ""}));
}

// With no editor chosen, F4 opens the desktop's application for plain text,
// also for a new empty file, which has no type of its own.
TEST_F(MainWindow, EditWithoutAChosenEditorOpensTheDesktopsTextEditor)
{
    ZMTest::WriteFile(FLeft + "empty", "");
    using ZMSettings::EditFiles;
    const QList<TEditFile> saved = EditFiles;
    EditFiles = {{"*.*", ""}};
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("empty"));

    const QString root = ZMTest::NewTempFolder("desktop");
    const ZMTest::TScopedEnv data("XDG_DATA_HOME", QFile::encodeName(root + "data"));
    const ZMTest::TScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(root + "config"));
    const QString out = root + "args.txt";
    ZMTest::WriteFile(root + "data/applications/zm-texted.desktop",
                      "[Desktop Entry]\nType=Application\nName=Texted\nExec=" + ZMTest::MakeRecorder(root, out).toUtf8()
                          + " --edit %f\nMimeType=text/plain;\n");
    ZMTest::WriteFile(root + "config/mimeapps.list", "[Default Applications]\ntext/plain=zm-texted.desktop\n");
    QTest::keyClick(window->Frame21()->Views()->CurrentListView(), Qt::Key_F4);
    const QStringList received = ZMTest::WaitForLines(out);
    EditFiles = saved;
    EXPECT_EQ(received, QStringList({"--edit", FLeft + "empty"}));
}

TEST_F(MainWindow, StartupNoticeIsAWarningBoxOverTheRunningWindow)
{
    auto window = NewWindowOnBoth();
    ShowNotice(window.get(), "settings are kept nowhere");
    auto *box = window->findChild<TZMTaskDialogForm *>("frmStartupNotice");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    auto *body = box->findChild<QLabel *>("lblBody");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().contains("settings are kept nowhere"));
    QPointer<TZMTaskDialogForm> watched = box;
    ASSERT_TRUE(box->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrOk)));
    box->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrOk))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000)) << "OK closes and frees the box";
}

// The user closes the window while the disk is full: the settings file keeps
// what it held, and the reason is in the Events Log and in a box that stays
// up after the window until the user has read it.
TEST_F(MainWindow, ClosingOnAFullDiskKeepsTheSettingsFileAndSaysWhy)
{
    auto window = NewWindowOnBoth();
    ASSERT_TRUE(SaveSettings(SettingsFilePath));
    const QByteArray before = ZMTest::ReadFile(SettingsFilePath);
    ASSERT_FALSE(before.isEmpty());
    {
        ZMTest::TFileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        EXPECT_TRUE(window->close());
    }
    EXPECT_EQ(ZMTest::ReadFile(SettingsFilePath), before);
    const QString reason = QString::fromLocal8Bit(strerror(EFBIG));
    EXPECT_TRUE(window->EventLog()->toPlainText().contains(reason)) << window->EventLog()->toPlainText().toStdString();
    TZMTaskDialogForm *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == "frmStartupNotice" && top->isVisible())
            box = qobject_cast<TZMTaskDialogForm *>(top);
    ASSERT_TRUE(box) << "no box says the settings were not saved";
    EXPECT_EQ(box->parentWidget(), nullptr) << "the box outlives the closed window";
    const QLabel *body = box->findChild<QLabel *>("lblBody");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().contains(reason)) << body->text().toStdString();
    EXPECT_TRUE(body->text().contains(ZMPathForDisplay(SettingsFilePath))) << body->text().toStdString();
    QPointer<TZMTaskDialogForm> watched = box;
    box->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrOk))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000));
}

// The right pane's own Display submenu (a right click on its column headers)
// runs the right side's view commands with their pictures: "Large Report"
// there checks the side's command and stores the view, as the ribbon's does.
TEST_F(MainWindow, APanesDisplaySubmenuRunsItsSidesViewCommands)
{
    auto window = NewWindowOnBoth();
    TFrame2 *right = window->Frame22();
    auto *folderMenu = right->findChild<QMenu *>(QStringLiteral("PopupFolder"));
    ASSERT_NE(folderMenu, nullptr);
    QMenu *display = nullptr;
    for (QAction *entry : folderMenu->actions())
        if (entry->objectName() == "Affichage1")
            display = entry->menu();
    ASSERT_NE(display, nullptr);
    for (QAction *entry : display->actions())
        EXPECT_FALSE(entry->icon().isNull()) << entry->objectName().toStdString();
    auto *large = display->findChild<QAction *>(QStringLiteral("DetailLarge"));
    ASSERT_NE(large, nullptr);
    ZMSettings::StyleLV2 = 0;
    large->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->ViewMode() == vmReportLarge; }, 3000));
    EXPECT_TRUE(window->Action(TActionId::ReportLarge, TActionSide::Right)->isChecked());
    EXPECT_FALSE(window->Action(TActionId::ReportLarge, TActionSide::Left)->isChecked());
    EXPECT_EQ(ZMSettings::StyleLV2, 1);
}

// Hints come after the pointer rested 200 ms on a control and stay 3 s: the
// delays the window sets for the whole program (its own hint window and the
// tool tips of the controls alike).
TEST_F(MainWindow, HintsWakeUpQuicklyAndHideSoon)
{
    auto window = NewWindowOnBoth();
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
    // A control under a style sheet asks through the sheet's style.
    auto *toggle = window->RibbonMenus()->Ribbon()->ToggleButton();
    EXPECT_EQ(toggle->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, toggle), 200);
    EXPECT_EQ(HintHideDelay(), 3000);
}

// The settings folder replaced by a file while the program ran: it cannot be
// made again, and closing says so (the Events Log, a box naming the folder)
// instead of ending without a word.
TEST_F(MainWindow, ClosingWhereTheSettingsFolderCannotBeMadeAgainSaysWhy)
{
    auto window = NewWindowOnBoth();
    const QString folder = IniFolder.endsWith(u'/') ? IniFolder.chopped(1) : IniFolder;
    const auto restore = qScopeGuard([&] {
        QFile::remove(folder);
        QDir().mkpath(folder);
    });
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(ZMTest::WriteFile(folder, "a file where the settings folder was"));
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFileInfo(folder).isFile());
    EXPECT_TRUE(window->EventLog()->toPlainText().contains(ZMPathForDisplay(IniFolder)))
        << window->EventLog()->toPlainText().toStdString();
    TZMTaskDialogForm *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == "frmStartupNotice" && top->isVisible())
            box = qobject_cast<TZMTaskDialogForm *>(top);
    ASSERT_TRUE(box) << "no box says the settings were not saved";
    const QLabel *body = box->findChild<QLabel *>("lblBody");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().contains(ZMPathForDisplay(IniFolder))) << body->text().toStdString();
    QPointer<TZMTaskDialogForm> watched = box;
    box->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrOk))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000));
}

// Started on a damaged settings file, the program says so on stderr and over
// its window, keeps the file beside as ".bad", runs on its defaults and
// leaves a sound file on exit.
TEST_F(MainWindow, ADamagedSettingsFileIsSaidKeptAsideAndReplaced)
{
    const QByteArray junk = "[Colors]\nColorBackground=255\n" + QByteArray(8192, '\0');
    ASSERT_TRUE(ZMTest::WriteFile(SettingsFilePath, junk));
    const QString bad = SettingsFilePath + ".bad";
    QFile::remove(bad);
    const QString grab = ZMTest::NewTempFolder("grab") + "window.png";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZM_GRAB_WINDOW", grab); // the window lists its panes and notices, and ends
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ZMTest::ExecutablePath(), {"-New", "-ZMLeft", FLeft, "-ZMRight", FRight});
    ASSERT_TRUE(process.waitForFinished(ZMTest::TimeLimit(30000)));
    EXPECT_EQ(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(err.count(ZMPathForDisplay(bad)), 1) << "said once on stderr: " << err.toStdString();
    const QString panes = QString::fromUtf8(ZMTest::ReadFile(grab + ".panes"));
    const QStringList notices = panes.split('\n').filter(QRegularExpression("^notice\t"));
    ASSERT_EQ(notices.size(), 1) << panes.toStdString();
    EXPECT_TRUE(notices.first().contains(ZMPathForDisplay(bad))) << panes.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(bad), junk);
    const TZMIniFile saved(SettingsFilePath);
    EXPECT_EQ(int(saved.Damage()), int(TZMIniDamage::None));
    EXPECT_NE(saved.ReadString("Colors", "ColorBackground", "255"), "255") << "the defaults were used and saved";
    QFile::remove(bad);
}

// "Close to tray" where the desktop has no tray: closing minimises and keeps
// the window; "Exit" still ends it.
TEST_F(MainWindow, CloseToTrayWithoutATrayMinimises)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    auto window = NewWindowOnBoth();
    window->Action(TActionId::CloseToTray)->setChecked(true);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000));
    window->Action(TActionId::ExitZM)->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Action(TActionId::CloseToTray)->isChecked());
}

// A change of font restarts the program: a window that closes to the tray
// ends all the same, after its successor was started.
TEST_F(MainWindow, ARestartEndsTheProgramThatClosesToTheTray)
{
    auto window = NewWindowOnBoth();
    window->Action(TActionId::CloseToTray)->setChecked(true);
    GStarted.clear();
    SetLaunchRunner(&CatchPlan);
    const auto noCatch = qScopeGuard([] { SetLaunchRunner(nullptr); });
    QTimer::singleShot(0, qApp, [] { RestartMainWindow(); });
    QTimer stuck; // a loop the restart did not end
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    stuck.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Arguments, QStringList{"-New"});
}

// The system asks the program to end (a SIGTERM when the session ends): the
// window closes as at the end of a session, closing to the tray or not, and
// keeps its panes' folders.
TEST_F(MainWindow, ASigtermEndsTheProgramAndKeepsThePanesFolders)
{
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("General"), QStringLiteral("PutInSysTrayOnClose"), true);
        ini.UpdateFile();
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(ZMTest::ExecutablePath(), {"-New", "-ZMLeft", FLeft + "sub", "-ZMRight", FRight});
    ASSERT_TRUE(program.waitForStarted(30000));
    const auto ended = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    // Its channel for viewers is made as its window is built: it hears the signal from then on.
    const QString channel = ZMChannelFolder() + QStringLiteral("ZM_") + QString::number(program.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(channel); }, 60000));
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    LoadSettings(SettingsFilePath);
    EXPECT_EQ(StringToPIDL(ZMSettings::CheminLV1), PathToPIDL(FLeft + "sub"));
    EXPECT_EQ(StringToPIDL(ZMSettings::CheminLV2), PathToPIDL(FRight.chopped(1)));
}

// A thumbnail reader that never answers keeps no process alive: once the
// window closed and the settings are saved, the program ends (cleanly, with
// its exit code) while the reader still hangs.
TEST_F(MainWindow, AHungThumbnailReaderDoesNotKeepTheProgramAlive)
{
    ZMTest::WriteFile(FLeft + "picture.hng", "any");
    const QString entered = FLeft + "picture.hng.entered";
    const auto release = qScopeGuard([this] { ZMTest::WriteFile(FLeft + "picture.hng.release", ""); });
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteString(QStringLiteral("PluginsZMX"), QStringLiteral("PIPlugin001"),
                        QStringLiteral(ZM_BIN_DIR "/testplugins/hangs.zmx"));
        ini.WriteString(QStringLiteral("PluginsZMX"), QStringLiteral("PIAssoc001"), QStringLiteral("hng"));
        ini.WriteInteger(QStringLiteral("LeftPane"), QStringLiteral("StyleLV1"), vmThumbs);
        ini.UpdateFile();
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(ZMTest::ExecutablePath(), {"-New", "-ZMLeft", FLeft, "-ZMRight", FRight});
    ASSERT_TRUE(program.waitForStarted(30000));
    const auto ended = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(entered); }, 60000)) << "the reader was never asked";
    ::kill(pid_t(program.processId()), SIGTERM);
    // The reader waits a minute before it gives up: an end that waited for it comes after that.
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program waited for the hung reader";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    LoadSettings(SettingsFilePath);
    EXPECT_EQ(StringToPIDL(ZMSettings::CheminLV1), PathToPIDL(FLeft.chopped(1)));
}

TEST_F(MainWindow, TheEventLogStaysUnderAThousandLines)
{
    auto window = NewWindowOnBoth();
    for (int i = 0; i < 300; ++i)
        window->LogEvent(QStringLiteral("failure %1").arg(i), "TTest");
    EXPECT_LE(window->EventLog()->document()->lineCount(), 1000);
    EXPECT_TRUE(window->EventLog()->toPlainText().contains("failure 299"));
    EXPECT_FALSE(window->EventLog()->toPlainText().contains("failure 0\n"));
}

// "View with" on a file starts a viewer window of its own, listed in the
// viewers menu, whose entry brings it to the front; a folder starts none;
// "Close all viewers" ends the viewer.
TEST_F(MainWindow, ViewWithStartsAnExternalViewerThatCloseAllEnds)
{
    ZMTest::TViewerTrace trace;
    auto window = NewWindowWithViewers();
    TZMListerManager &viewers = window->ListerManager();
    TFrame2 *left = window->Frame21();
    EXPECT_FALSE(window->Action(TActionId::CloseAllListers)->isEnabled());

    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("sub"));
    ASSERT_TRUE(Trigger(*window, "ActQuickViewOut"));
    EXPECT_EQ(viewers.Count(), 0);

    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    ASSERT_TRUE(Trigger(*window, "ActQuickViewOut"));
    ASSERT_EQ(viewers.Count(), 1);
    EXPECT_EQ(viewers.Process(0)->FileList, QStringList{FLeft + "file.txt"});
    EXPECT_FALSE(viewers.Process(0)->EmbedParent);
    QProcess *viewer = viewers.Process(0)->JvProcess.get();
    ASSERT_TRUE(viewer->waitForStarted(ZMTest::TimeLimit(10000)));
    QSignalSpy finished(viewer, &QProcess::finished);

    QMenu menu;
    window->FillExternalViewerList(&menu);
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0]->isEnabled());
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), "file.txt");
    ASSERT_TRUE(trace.WaitFor("shown: " + FLeft + "file.txt")) << qPrintable(trace.Text());
    entries[2]->trigger();
    EXPECT_TRUE(trace.WaitFor("activated: " + FLeft + "file.txt")) << qPrintable(trace.Text());

    entries[0]->trigger(); // "Close all"
    EXPECT_EQ(viewers.Count(), 0);
    EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_FALSE(window->Action(TActionId::CloseAllListers)->isEnabled());
    window->FillExternalViewerList(&menu);
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

// An entry of the open viewers' menu names one viewer: when another one ended
// while the menu was open, the entry still brings the viewer it names forward.
TEST_F(MainWindow, AViewersEntryReachesItsViewerAfterAnEarlierOneEnded)
{
    ZMTest::TViewerTrace trace;
    ZMTest::WriteFile(FLeft + "second.txt", "second");
    auto window = NewWindowWithViewers();
    TZMListerManager &viewers = window->ListerManager();
    TFrame2 *left = window->Frame21();
    for (const char *name : {"file.txt", "second.txt"}) {
        ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName(name)) << name;
        ASSERT_TRUE(Trigger(*window, "ActQuickViewOut")) << name;
        ASSERT_TRUE(trace.WaitFor("shown: " + FLeft + name)) << qPrintable(trace.Text());
    }
    ASSERT_EQ(viewers.Count(), 2);
    QMenu menu;
    window->FillExternalViewerList(&menu);
    QAction *second = nullptr;
    for (QAction *entry : menu.actions())
        if (entry->text() == "second.txt")
            second = entry;
    ASSERT_TRUE(second) << "no entry for the second viewer";

    viewers.DeleteProcess(0, false); // the first viewer ends; the second moves up
    ASSERT_EQ(viewers.Count(), 1);
    second->trigger();
    EXPECT_TRUE(trace.WaitFor("activated: " + FLeft + "second.txt")) << qPrintable(trace.Text());
    viewers.Clear();
}

// The Preview of the right side shows the left pane's focused file in a real
// viewer process: chosen from the item menu, it follows the focus once the
// focus rests, never opens "..", lets go of a file before it is renamed,
// and the viewer's own close gives the side its pane back.
TEST_F(MainWindow, ThePreviewFollowsTheOtherPanesFocusAndLetsGoOfARenamedFile)
{
    ZMTest::TViewerTrace trace;
    ZMTest::WriteFile(FLeft + "second.txt", "second");
    {
        // The Info pane reads through exiftool and waits for its answers; on
        // a loaded machine that would pace the viewer, which is not on trial here.
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), false);
        ini.UpdateFile();
    }
    auto window = NewWindowWithViewers();
    TZMListerManager &viewers = window->ListerManager();
    TFrame2 *left = window->Frame21();
    QTabWidget *right = window->RightTabs();
    QWidget *preview = window->PreviewSheet(false);
    ASSERT_EQ(right->indexOf(preview), 1);

    // "View" of the item menu on a file: the right side turns to its Preview.
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    left->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdProgram0, QString());
    EXPECT_EQ(right->currentWidget(), preview);
    ASSERT_EQ(viewers.Count(), 1);
    EXPECT_EQ(viewers.Process(0)->EmbedParent, preview);
    ASSERT_TRUE(trace.WaitFor("shown: " + FLeft + "file.txt")) << qPrintable(trace.Text());
    EXPECT_EQ(window->FrmLVFocused(), left);

    // The focus resting on another file moves the Preview along, in the same process.
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("second.txt"));
    EXPECT_TRUE(trace.WaitFor("shown: " + FLeft + "second.txt")) << qPrintable(trace.Text());
    EXPECT_EQ(viewers.Count(), 1);

    // A rename of the shown file: the viewer lets go first, then follows the new name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewers.IsProcessEmbedded(0); }, 5000));
    const qsizetype before = trace.Lines().size();
    FocusPane(left);
    QTest::keyClick(left->Views()->CurrentListView(), Qt::Key_F2);
    ASSERT_TRUE(left->Views()->IsEditing());
    left->Views()->LabelEditor()->setText("renamed.txt");
    QTest::keyClick(left->Views()->LabelEditor(), Qt::Key_Return);
    // The host lets go before the rename. Whether the viewer logs "cleared" depends on
    // whether it asks for the name before the focus settles on the new one, which a
    // loaded machine decides; the host's side is what must hold.
    EXPECT_TRUE(viewers.Process(0)->EmbedFilename.isEmpty()) << "the host let go of the old name";
    EXPECT_TRUE(QFile::exists(FLeft + "renamed.txt"));
    EXPECT_TRUE(trace.WaitFor("shown: " + FLeft + "renamed.txt")) << qPrintable(trace.Text());
    EXPECT_FALSE(trace.Since(before).contains("shown: " + FLeft + "second.txt"));
    EXPECT_EQ(viewers.Count(), 1) << "the embedded viewer stays";

    // ".." never opens a viewer: the Preview keeps its file.
    // (The Info pane's own lines arrive when exiftool answers; they are not opens.)
    const auto opens = [&] { return trace.Lines().filter(QRegularExpression(QStringLiteral("^(shown|cleared|list)"))).size(); };
    const qsizetype shown = opens();
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedItem(0, false));
    ASSERT_TRUE(left->FocusedItem() && left->FocusedItem()->IsUpDir);
    QTest::qWait(900);
    EXPECT_EQ(opens(), shown) << qPrintable(trace.Text());

    // The viewer asks to close (Escape): it lets go and the right side shows its pane.
    QProcess *process = viewers.Process(0)->JvProcess.get();
    window->Action(TActionId::CloseAllListers)->trigger();
    EXPECT_EQ(viewers.Count(), 1) << "\"Close all viewers\" leaves the Preview's viewer";
    const qsizetype open = trace.Lines().size();
    emit viewers.OnEmbeddedProcessCloseQuery(preview); // what the manager raises when the viewer asks
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.Since(open).contains("cleared"); }, ZMTest::TimeLimit(10000)));
    EXPECT_EQ(right->currentIndex(), 0);
    EXPECT_EQ(process->state(), QProcess::Running);

    // Back to the Preview by its tab: the left pane's focused file shows again.
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("renamed.txt"));
    const qsizetype again = trace.Lines().size();
    right->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.Since(again).contains("shown: " + FLeft + "renamed.txt"); }, ZMTest::TimeLimit(10000)))
        << qPrintable(trace.Text());

    // The viewer ending by itself gives the side its pane back.
    QSignalSpy finished(process, &QProcess::finished);
    process->terminate();
    EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->currentIndex() == 0; }, 5000));
    EXPECT_EQ(viewers.Count(), 0);
}

// An entry of an archive shows in the Preview as a copy of its own, made
// without a desktop alert, which is deleted once the Preview shows the next
// entry or its viewer ends, however it ends; the item's tip goes first.
TEST_F(MainWindow, ThePreviewShowsArchiveEntriesAsCopiesItDeletesWhenDone)
{
    ZMTest::TViewerTrace trace;
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), false);
        ini.UpdateFile();
    }
    ASSERT_TRUE(ZipNamedFiles(FLeft + "a.zip", {"one.txt", "two.txt", "three.txt"}));
    auto window = NewWindow({"-ZMLeft", FLeft + "a.zip", "-ZMRight", FRight});
    window->ListerManager().ExecutablePath = ZMTest::ExecutablePath();
    TZMListerManager &viewers = window->ListerManager();
    TFrame2 *left = window->Frame21();
    TCommonFrmLVModel *model = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        model = left->Controler()->ModelInUse();
        return !left->IsRefreshing() && ZMTest::ListedRowOfFile(model, "three.txt") >= 0;
    }, 20000));
    FocusPane(left);

    // The copy a trace line names for an entry; empty until it showed.
    const auto copyShown = [&](const QString &name) {
        const QRegularExpression line(QStringLiteral("^shown: (/.*/") + QRegularExpression::escape(name) + ")$");
        for (const QString &text : trace.Lines())
            if (const auto match = line.match(text); match.hasMatch() && !match.captured(1).startsWith(FLeft))
                return match.captured(1);
        return QString();
    };
    QString first, second, third;
    ASSERT_TRUE(model->SetFocusedByFileName("one.txt"));
    left->InfoTips()->DisplayItemInfoTip(model->FocusedIndex, false);
    QApplication::processEvents();
    const auto visibleHint = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<TZMHintWindow *>(top) && top->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(visibleHint());
    ASSERT_TRUE(Trigger(*window, "ActQuickView"));
    EXPECT_FALSE(visibleHint()) << "the tip does not stay over the viewer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(first = copyShown("one.txt")).isEmpty(); }, ZMTest::TimeLimit(20000)))
        << qPrintable(trace.Text());
    ASSERT_EQ(viewers.Count(), 1);
    EXPECT_TRUE(viewers.Process(0)->DeleteFileOnExit);
    EXPECT_EQ(ZMTest::ReadFile(first), "one.txt");

    // The Preview follows the focus: each next entry is a new copy, the one shown before goes.
    ASSERT_TRUE(model->SetFocusedByFileName("two.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(second = copyShown("two.txt")).isEmpty(); }, ZMTest::TimeLimit(20000)))
        << qPrintable(trace.Text());
    EXPECT_EQ(ZMTest::ReadFile(second), "two.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(first); }, ZMTest::TimeLimit(10000))) << qPrintable(first);
    ASSERT_TRUE(model->SetFocusedByFileName("three.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(third = copyShown("three.txt")).isEmpty(); }, ZMTest::TimeLimit(20000)))
        << qPrintable(trace.Text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(second); }, ZMTest::TimeLimit(10000))) << qPrintable(second);
    EXPECT_TRUE(QFile::exists(third));
    EXPECT_EQ(viewers.Count(), 1) << "the same viewer shows each entry";
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TZMDesktopAlert *>(top) && top->isVisible()) << "a copy for the Preview ends unannounced";

    // A viewer that ends without cleaning up (killed) leaves no copy behind either.
    QProcess *process = viewers.Process(0)->JvProcess.get();
    QSignalSpy finished(process, &QProcess::finished);
    process->kill();
    EXPECT_TRUE(finished.count() > 0 || finished.wait(ZMTest::TimeLimit(10000)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewers.Count() == 0; }, 5000));
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_TRUE(QFile::exists(FLeft + "a.zip"));
}

// Escape closes the Preview that shows the focused pane's file; from a search
// pane the Preview opposite to it closes first, then the search tab.
TEST_F(MainWindow, EscapeClosesThePreviewThenTheSearchTab)
{
    ZMTest::TViewerTrace trace;
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), false);
        ini.UpdateFile();
    }
    auto window = NewWindowWithViewers();
    TFrame2 *left = window->Frame21();
    QTabWidget *right = window->RightTabs();
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QTabBar *tabs = right->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(right->currentWidget(), window->PreviewSheet(false));
    ASSERT_TRUE(trace.WaitFor("shown: " + FLeft + "file.txt")) << qPrintable(trace.Text());
    const qsizetype shown = trace.Lines().size();
    FocusPane(left);
    QTest::keyClick(left->Views()->CurrentListView(), Qt::Key_Escape);
    EXPECT_EQ(right->currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.Since(shown).contains("cleared"); }, ZMTest::TimeLimit(10000))) << qPrintable(trace.Text());

    // A search pane on the left, the right Preview showing again.
    window->SearchInFolder(left, {FLeft});
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    FocusPane(search);
    search->Views()->CurrentListView()->setFocus();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(right->currentIndex(), 1);
    QTest::keyClick(search->Views()->CurrentListView(), Qt::Key_Escape);
    EXPECT_EQ(right->currentIndex(), 0) << "the Preview goes first";
    EXPECT_EQ(window->SearchPaneOn(window->LeftTabs()), search) << "the search tab stays";
    QTest::keyClick(search->Views()->CurrentListView(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(window->LeftTabs()) == nullptr; }, 3000));
}

// "Create archive" packs the focused item into the other pane's folder
// through the creation dialog.
TEST_F(MainWindow, CreateArchiveCommandPacksIntoTheOtherPane)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    EXPECT_PANE_AT(left, FLeft);
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    window->Action(TActionId::CreateArchive)->trigger();
    TformCreateArchive *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<TformCreateArchive *>(top); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }, 5000));
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), QStringLiteral("file.7z"));
    dialog->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "file.7z"); }, 20000));
    EXPECT_TRUE(QFile::exists(FLeft + "file.txt")); // the source stays
    CloseDesktopAlert();
}

} // namespace

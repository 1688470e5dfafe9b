// The main window in process (offscreen) and the executable in each role.
#include "zmTestEnv.h"

#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uZMHintWindow.h"
#include "app/frmMainGui.h"
#include "app/uStartup.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmBreadcrumb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Folder(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// A pane lists on a thread of its own: its folder, once it shows it (or what it shows after 5 s).
std::string PathOf(TFrame2 *pane, const QString &expected)
{
    QTest::qWaitFor([&] { return Folder(pane->ReturnPath()) == expected && !pane->IsRefreshing(); }, 5000);
    return Folder(pane->ReturnPath()).toStdString();
}
#define EXPECT_PANE_AT(pane, folder) EXPECT_EQ(PathOf(pane, folder), QString(folder).toStdString())

// The executable in a role: its exit code and standard error, or "running"
// when its window stayed up (it is then ended).
struct TRoleRun
{
    bool StillRunning = false;
    int ExitCode = -1;
    QString StdErr;
};

TRoleRun RunRole(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZM_EXIT_AFTER_INIT", "1");
    process.setProcessEnvironment(env);
    process.start(ZMTest::ExecutablePath(), args);
    TRoleRun run;
    if (!process.waitForFinished(15000)) {
        run.StillRunning = true;
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.ExitCode = process.exitCode();
    run.StdErr = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Each role switch starts its window or says it is not available; a tool
// switch that needs an argument starts the main window when alone.
TEST(MainRoles, EachRoleStartsItsWindowOrSaysItIsNotAvailable)
{
    const QString file = ZMTest::NewTempFolder() + "a.txt";
    ZMTest::WriteFile(file, "a");
    const struct
    {
        QStringList Args;
        const char *Role; // nullptr: the main window
    } cases[] = {
        {{}, nullptr},
        {{"-New"}, nullptr},
        {{"-ZMOperation"}, nullptr},
        {{"-ZMHash"}, nullptr},
        {{"-ZMDupFinder"}, nullptr},
        {{"-ZMViewer", file}, "-ZMViewer"},
        {{"-ZMViewerIPC", "x"}, "-ZMViewerIPC"},
        {{"-zmdiff", file, file}, "-ZMDiff"},
        {{"-ZMOperation", file}, "-ZMOperation"},
        {{"-ZMDupFinder", file}, "-ZMDupFinder"},
    };
    for (const auto &c : cases) {
        const TRoleRun run = RunRole(c.Args);
        const QString label = c.Args.join(' ');
        if (!c.Role) {
            EXPECT_FALSE(run.StillRunning) << qPrintable(label);
            EXPECT_EQ(run.ExitCode, 0) << qPrintable(label) << qPrintable(run.StdErr);
            continue;
        }
        if (run.StillRunning || run.ExitCode == 0)
            continue; // the role's own window ran
        EXPECT_NE(run.ExitCode, 0) << qPrintable(label);
        EXPECT_TRUE(run.StdErr.contains(QLatin1String(c.Role)) && run.StdErr.contains("not available"))
            << qPrintable(label) << ": " << qPrintable(run.StdErr);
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

class MainWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitSettingsPaths();
        InitSpecialFolderPIDLs();
    }

    void SetUp() override
    {
        QFile::remove(SettingsFilePath);
        QFile::remove(IniFolder + "ZMToolBars.ini");
        LoadSettings(SettingsFilePath);
        FLeft = ZMTest::NewTempFolder("left");
        FRight = ZMTest::NewTempFolder("right");
        ZMTest::WriteFile(FLeft + "file.txt", "left");
        QDir().mkdir(FLeft + "sub");
    }

    std::unique_ptr<TfrmMainGui> NewWindow(const QStringList &extra = {})
    {
        auto window = std::make_unique<TfrmMainGui>(QStringList{"zelmarosh"} + extra);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    std::unique_ptr<TfrmMainGui> NewWindowOnBoth()
    {
        return NewWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    }

    static void FocusPane(TFrame2 *pane)
    {
        pane->setFocus();
        QApplication::processEvents();
    }

    static bool Trigger(TfrmMainGui &window, const char *name)
    {
        QAction *action = window.Action(QString::fromLatin1(name));
        if (!action)
            return false;
        action->trigger();
        QApplication::processEvents();
        return true;
    }

    QString FLeft, FRight;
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

// Unsuffixed commands act on the focused pane, L and R variants on their own.
TEST_F(MainWindow, CommandsGoToTheFocusedPaneAndVariantsToTheirSide)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame22());
    ASSERT_TRUE(Trigger(*window, "ActReportLarge"));
    EXPECT_EQ(window->Frame22()->ViewMode(), vmReportLarge);
    EXPECT_EQ(window->Frame21()->ViewMode(), vmReport);
    EXPECT_TRUE(window->Action("ActReportLargeR")->isChecked());
    EXPECT_FALSE(window->Action("ActReportR")->isChecked()) << "one view checked per side";
    EXPECT_TRUE(window->Action("ActReportL")->isChecked()) << "the other side keeps its check";

    ASSERT_TRUE(Trigger(*window, "ActIconsL"));
    EXPECT_EQ(window->Frame21()->ViewMode(), vmIcon);
    EXPECT_EQ(window->Frame22()->ViewMode(), vmReportLarge);

    ASSERT_TRUE(Trigger(*window, "ActGoUpDir"));
    EXPECT_PANE_AT(window->Frame22(), Folder(QFileInfo(FRight + "..").canonicalFilePath()));
    EXPECT_PANE_AT(window->Frame21(), FLeft);
    ASSERT_TRUE(Trigger(*window, "ActGoUpDirL"));
    EXPECT_PANE_AT(window->Frame21(), Folder(QFileInfo(FLeft + "..").canonicalFilePath()));
}

TEST_F(MainWindow, CtrlRightOpensTheLeftFolderInTheRightPane)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->SetFocusedByFileName("file.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft);
    ASSERT_TRUE(window->Frame22()->FocusedItem());
    EXPECT_EQ(window->Frame22()->FocusedItem()->FullPath(), FLeft + "file.txt") << "the file is preselected";

    // A folder item opens itself; the right variant does nothing while the left pane is focused.
    ASSERT_TRUE(window->Frame21()->Controler()->SetFocusedByFileName("sub"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_PANE_AT(window->Frame22(), FLeft + "sub/");
}

TEST_F(MainWindow, DelSendsTheFocusedItemToTheTrash)
{
    auto window = NewWindowOnBoth();
    FocusPane(window->Frame21());
    ASSERT_TRUE(window->Frame21()->Controler()->SetFocusedByFileName("file.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    const QString trashed = QDir::homePath() + "/.local/share/Trash/files/file.txt";
    const QString trashRoot = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + "file.txt"); }, 8000));
    EXPECT_TRUE(!QDir(trashRoot).entryList({"file*.txt"}).isEmpty() || QFile::exists(trashed));
}

// Each pane notification and its answer.
TEST_F(MainWindow, PaneNotificationsAreAnswered)
{
    auto window = NewWindowOnBoth();
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(window->StandardShortcutsSet());

    emit right->PropertyChanged(pcFrame2Focused, false);
    EXPECT_FALSE(window->StandardShortcutsSet());
    EXPECT_TRUE(window->Action("ActRecycle")->shortcut().isEmpty());
    emit right->PropertyChanged(pcFrame2Focused, true);
    EXPECT_EQ(window->Action("ActRecycle")->shortcut(), QKeySequence(Qt::Key_Delete));
    emit right->PropertyChanged(pcFileOperation, true);
    EXPECT_FALSE(window->StandardShortcutsSet());
    emit right->PropertyChanged(pcFileOperation, false);
    EXPECT_TRUE(window->StandardShortcutsSet());

    emit right->PropertyChanged(pcBackWard, false);
    emit right->PropertyChanged(pcForward, true);
    EXPECT_FALSE(window->Action("ActBackwardR")->isEnabled());
    EXPECT_TRUE(window->Action("ActForwardR")->isEnabled());
    EXPECT_TRUE(window->Action("ActBackwardL")->isEnabled()) << "only the sending side";

    right->SetViewMode(vmList);
    emit right->PropertyChanged(pcViewStyleWithThumb, true);
    EXPECT_TRUE(window->Action("ActListR")->isChecked());

    right->ChangePath(quint8(1));
    QTest::qWaitFor([&] { return right->FullPIDL().IsDesktop(); }, 5000);
    emit right->PropertyChanged(pcPathChanged, true);
    EXPECT_FALSE(window->Action("ActGoUpDirR")->isEnabled());
    right->ChangePath(FRight);
    PathOf(right, FRight);
    emit right->PropertyChanged(pcPathChanged, true);
    EXPECT_TRUE(window->Action("ActGotoRootR")->isEnabled());

    // A rename where both panes show the folder: the other pane re-reads it.
    right->ChangePath(FLeft);
    PathOf(right, FLeft);
    ZMTest::WriteFile(FLeft + "new.txt", "n");
    emit window->Frame21()->PropertyChanged(pcRenamedNode, true);
    EXPECT_TRUE(right->Controler()->SetFocusedByFileName("new.txt"));
}

TEST_F(MainWindow, EscapeHidesTheInfoTipThenEndsPathEditing)
{
    auto window = NewWindowOnBoth();
    TFrame2 *left = window->Frame21();
    FocusPane(left);
    ASSERT_TRUE(left->Controler()->SetFocusedByFileName("file.txt"));
    left->DisplayItemInfoTip(left->Controler()->ModelInUse()->FocusedIndex, false);
    QApplication::processEvents();
    auto visibleHint = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<TZMHintWindow *>(top) && top->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(visibleHint());
    window->Action("ActEscape")->trigger();
    EXPECT_FALSE(visibleHint());
    // Without a hint, Escape gives up a path being typed.
    left->CrumbBar()->SetEditing(true);
    window->Action("ActEscape")->trigger();
    EXPECT_FALSE(left->CrumbBar()->Editing());
}

TEST_F(MainWindow, WindowPanesAndTabsSurviveARestart)
{
    {
        auto window = NewWindowOnBoth();
        FocusPane(window->Frame22());
        window->Frame22()->NewPageClick();
        window->Frame22()->ChangePath(FLeft + "sub/");
        window->showNormal();
        window->setGeometry(40, 50, 900, 600);
        window->SetSplitterPercent(30);
        QApplication::processEvents();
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

} // namespace

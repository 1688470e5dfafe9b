// The comparison tool as the program runs it: the executable started in its
// "-ZMDiff" role on two folders, two files, or a file and a folder; the
// window reports what it compared and saves its settings when it closes.
#include "Utils/uSettingsFiles.h"
#include "frmDiff/frmDiffDir.h"
#include "frmDiff/frmDiffText.h"
#include "UtilsUI/uSkins.h"
#include "frmDiff/uFormDiffs.h"
#include "platform/TZMIniFile.h"
#include "zmTestEnv.h"
#include "zmTestProcess.h"
#include "zmTimeLimits.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QDockWidget>
#include <QMainWindow>
#include <QProcess>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

struct TRun
{
    int ExitCode = -1;
    QStringList Facts;    // window title, mode, status texts
    QByteArray Messages;
    QImage Picture;
};

TRun RunDiffProgram(const QStringList &arguments)
{
    const QString snapshot = ZMTest::NewTempFolder(QStringLiteral("snap")) + QStringLiteral("shot");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZM_DIFF_SNAPSHOT"), snapshot);
    process.setProcessEnvironment(env);
    process.start(ZMTest::ExecutablePath(), QStringList{QStringLiteral("-ZMDiff")} + arguments);
    TRun run;
    if (!process.waitForFinished(ZMTest::TimeLimit(20000))) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Facts = QString::fromUtf8(ZMTest::ReadFile(snapshot + QStringLiteral(".txt"))).split(QLatin1Char('\n'));
    run.Messages = ZMTest::ReadFile(snapshot + QStringLiteral(".messages"));
    run.Picture.load(snapshot + QStringLiteral(".png"));
    return run;
}

} // namespace

TEST(FormDiffs, ComparesTwoFoldersTwoFilesAndNothingElse)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("tool"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("A/same.txt"), "s"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("B/same.txt"), "s"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("A/left.txt"), "l"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("B/sub/right.txt"), "r"));
    // Changed, but not in size: the default options find it all the same.
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("A/changed.txt"), "aaaa"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("B/changed.txt"), "bbbb"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("one.txt"), "a\nb\nc\n"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("two.txt"), "a\nx\nc\nd\n"));

    const TRun folders = RunDiffProgram({root + QStringLiteral("A"), root + QStringLiteral("B")});
    EXPECT_EQ(folders.ExitCode, 0);
    ASSERT_GE(folders.Facts.size(), 3);
    EXPECT_EQ(folders.Facts.at(0), QStringLiteral("A <> B"));
    EXPECT_EQ(folders.Facts.at(1), QStringLiteral("1")); // folder mode
    EXPECT_TRUE(folders.Facts.at(2).contains(QStringLiteral("Left only: 1"))) << folders.Facts.at(2).toStdString();
    EXPECT_TRUE(folders.Facts.at(2).contains(QStringLiteral("Right only: 2"))) << folders.Facts.at(2).toStdString();
    EXPECT_TRUE(folders.Facts.at(2).contains(QStringLiteral("Modified: 1"))) << folders.Facts.at(2).toStdString();
    EXPECT_FALSE(folders.Picture.isNull());

    const TRun files = RunDiffProgram({root + QStringLiteral("one.txt"), root + QStringLiteral("two.txt")});
    EXPECT_EQ(files.ExitCode, 0);
    ASSERT_GE(files.Facts.size(), 2);
    EXPECT_EQ(files.Facts.at(0), QStringLiteral("one.txt <> two.txt"));
    EXPECT_EQ(files.Facts.at(1), QStringLiteral("0")); // file mode
    EXPECT_TRUE(files.Messages.isEmpty()) << files.Messages.constData();

    // A fourth argument names the window's skin; one that is not known
    // gives the default skin.
    for (const auto &[given, taken] : {std::pair{"Dark", "Dark"}, std::pair{"NoSuchSkin", "Default"}}) {
        const TRun skinned = RunDiffProgram({root + QStringLiteral("one.txt"), root + QStringLiteral("two.txt"),
                                             QLatin1String(given)});
        ASSERT_GE(skinned.Facts.size(), 4);
        EXPECT_EQ(skinned.Facts.at(3), QLatin1String(taken));
    }

    // A file and a folder: the window opens without comparing.
    const TRun mixed = RunDiffProgram({root + QStringLiteral("one.txt"), root + QStringLiteral("A")});
    EXPECT_EQ(mixed.ExitCode, 0);
    EXPECT_EQ(mixed.Facts, QStringList({QString()}));
}

TEST(FormDiffs, FolderOptionsWrittenAtCloseAreReadAtTheNextStart)
{
    InitSettingsPaths();
    const QString root = ZMTest::NewTempFolder(QStringLiteral("toolsettings"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("A/a.txt"), "1"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("B/a.txt"), "1"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("B/sub/b.txt"), "1"));
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("FolderComparison"), QStringLiteral("Recursive"), false);
        ini.WriteBool(QStringLiteral("FolderComparison"), QStringLiteral("ShowSimilar"), false);
        ini.WriteInteger(QStringLiteral("Comparison"), QStringLiteral("WinWidth"), 0);
        ini.UpdateFile();
    }
    const TRun run = RunDiffProgram({root + QStringLiteral("A"), root + QStringLiteral("B")});
    ASSERT_GE(run.Facts.size(), 3);
    // Without subfolders the folder on the right has no status and nothing below it is listed.
    EXPECT_TRUE(run.Facts.at(2).contains(QStringLiteral("Right only: 0"))) << run.Facts.at(2).toStdString();
    TZMIniFile after(SettingsFilePath);
    EXPECT_FALSE(after.ReadBool(QStringLiteral("FolderComparison"), QStringLiteral("Recursive"), true));
    EXPECT_FALSE(after.ReadBool(QStringLiteral("FolderComparison"), QStringLiteral("ShowSimilar"), true));
    EXPECT_FALSE(after.ReadBool(QStringLiteral("FolderComparison"), QStringLiteral("IgnoreContent"), true))
        << "the content is compared unless the user said otherwise";
    EXPECT_GT(after.ReadInteger(QStringLiteral("Comparison"), QStringLiteral("WinWidth"), 0), 0);
}

TEST(FormDiffs, ToolbarsAndOptionPanelsStayWhereTheUserPutThem)
{
    InitSettingsPaths();
    QFile::remove(ToolBarsIniPath());
    // The window in folder mode with what the user can move: the folder
    // frame's two option panels and toolbar, and the window's toolbar.
    struct TParts
    {
        std::unique_ptr<TFormDiffs> Window = std::make_unique<TFormDiffs>(QStringList());
        QDockWidget *Display = Window->FrameDiffDir1->findChild<QDockWidget *>(QStringLiteral("dpResultDisplay"));
        QDockWidget *Options = Window->FrameDiffDir1->findChild<QDockWidget *>(QStringLiteral("dpCompareOptions"));
        QToolBar *FrameBar = Window->FrameDiffDir1->findChild<QToolBar *>(QStringLiteral("tbMainDiffDir"));
        QToolBar *WindowBar = Window->findChild<QToolBar *>(QStringLiteral("tbMainDiff"));
        QMainWindow *Docks = Display ? qobject_cast<QMainWindow *>(Display->parentWidget()) : nullptr;
        bool Shown()
        {
            Window->SetDiffMode(dmFolders);
            Window->show();
            return Docks && Options && FrameBar && WindowBar && QTest::qWaitForWindowExposed(Window.get());
        }
    };
    {
        TParts first;
        ASSERT_TRUE(first.Shown());
        EXPECT_EQ(first.Docks->dockWidgetArea(first.Display), Qt::RightDockWidgetArea);
        EXPECT_EQ(first.Docks->dockWidgetArea(first.Options), Qt::RightDockWidgetArea);
        EXPECT_EQ(first.Docks->toolBarArea(first.FrameBar), Qt::TopToolBarArea);
        EXPECT_FALSE(first.Display->features() & QDockWidget::DockWidgetClosable);
        // What a drag does: the result panel goes left, the frame's toolbar
        // down, the window's toolbar to the left edge.
        first.Docks->addDockWidget(Qt::LeftDockWidgetArea, first.Display);
        first.Docks->addToolBar(Qt::BottomToolBarArea, first.FrameBar);
        first.Window->addToolBar(Qt::LeftToolBarArea, first.WindowBar);
        first.Window->close();
    }
    TParts again;
    ASSERT_TRUE(again.Shown());
    EXPECT_EQ(again.Docks->dockWidgetArea(again.Display), Qt::LeftDockWidgetArea);
    EXPECT_EQ(again.Docks->dockWidgetArea(again.Options), Qt::RightDockWidgetArea);
    EXPECT_EQ(again.Docks->toolBarArea(again.FrameBar), Qt::BottomToolBarArea);
    EXPECT_EQ(again.Window->toolBarArea(again.WindowBar), Qt::LeftToolBarArea);
    EXPECT_TRUE(again.Display->isVisible() && again.Options->isVisible());
}

// Whatever the mode, the window's buttons stand at its bottom: in image mode,
// which shows no frame, they once floated in the middle of an empty window.
TEST(FormDiffs, TheButtonsKeepToTheBottomInEveryMode)
{
    InitSettingsPaths();
    TFormDiffs window{QStringList()};
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPushButton *cancel = window.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    ASSERT_NE(cancel, nullptr);
    for (const char *mode : {"actImageMode", "actFolderMode", "actFileMode", "actImageMode"}) {
        QAction *action = window.findChild<QAction *>(QLatin1String(mode));
        ASSERT_NE(action, nullptr) << mode;
        action->trigger();
        window.centralWidget()->layout()->activate();
        const int gap = window.centralWidget()->height() - cancel->geometry().bottom();
        EXPECT_LT(gap, 12) << mode << ": the Cancel button stands " << gap << " px above the bottom";
    }
}

// Without a settings file it can open, the window still takes its default
// place: three quarters of the screen, at its corner.
TEST(FormDiffs, WithoutSettingsTheWindowTakesItsDefaultPlace)
{
    InitSettingsPaths();
    const QString saved = SettingsFilePath;
    const auto restore = qScopeGuard([&] { SettingsFilePath = saved; });
    SettingsFilePath = ZMTest::NewTempFolder(QStringLiteral("nosettings")); // a folder: no settings file opens
    TFormDiffs window{QStringList()};
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.size(), QSize(desktop.width() * 3 / 4, desktop.height() * 3 / 4));
    EXPECT_EQ(window.pos(), desktop.topLeft());
}

// The report's save dialog and the file choosers start on the desktop while
// no folder is known yet; where the user has no desktop folder, in the home
// folder (not wherever the program was started from).
TEST(FormDiffs, ChoosersWithoutAFolderStartOnTheDesktopElseAtHome)
{
    InitSettingsPaths();
    const QString home = ZMTest::NewTempFolder(QStringLiteral("home"));
    ZMTest::TScopedEnv homeEnv("HOME", QFile::encodeName(home));
    ZMTest::TScopedEnv configEnv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral(".config")));
    const QString desktop = home + QStringLiteral("Desktop");
    for (const bool hasDesktop : {false, true}) {
        SCOPED_TRACE(hasDesktop ? "with a desktop folder" : "without one");
        if (hasDesktop)
            ASSERT_TRUE(QDir().mkpath(desktop));
        const QString expected = QDir(hasDesktop ? desktop : home).canonicalPath();
        TFormDiffs window{QStringList()};
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const char *name : {"actSaveDiffReport", "actSelectFileA"}) {
            QAction *action = window.findChild<QAction *>(QLatin1String(name));
            ASSERT_NE(action, nullptr) << name;
            QString started;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    started = QDir(dialog->directory().absolutePath()).canonicalPath();
                    dialog->reject();
                }
            });
            answer.start(20);
            action->trigger(); // returns once the dialog was answered
            answer.stop();
            EXPECT_EQ(started.toStdString(), expected.toStdString()) << name;
        }
    }
}

namespace {
// The window as the program opens it, with its skin, on two files whose
// lines differ in their last character only: the highlight of each side lies
// over that character as drawn. The skin's style sheet kept the views'
// viewports in the application's font, so the text was drawn in that font
// while the highlights were measured in the text font, and lay beside it.
TEST(FormDiffs, TheInLineMarkupLiesOverTheCharactersThatDiffer)
{
    InitSettingsPaths();
    TZMSkinManager::Instance().SetCurrentSkin(QStringLiteral("Default"));
    const auto noSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    const QString root = ZMTest::NewTempFolder(QStringLiteral("markup"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("one.txt"), "version abc\n"));
    ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("two.txt"), "version abd\n"));
    TFormDiffs window{{QStringLiteral("zelmarosh"), QStringLiteral("-ZMDiff"), root + QStringLiteral("one.txt"),
                       root + QStringLiteral("two.txt")}};
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TFrameDiffTxt *frame = window.FrameDiffTxt1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->Rows().empty(); }, 10000));
    // A text font unlike the application's, as the program's monospace one is.
    QFont text(QStringLiteral("DejaVu Sans Mono"));
    text.setPointSize(QApplication::font().pointSize() + 3);
    frame->SetTextFont(text);
    for (TDiffSide side : {dsLeft, dsRight}) {
        QTreeView *view = frame->TextView(side);
        view->clearSelection();
        view->setCurrentIndex({});
        QApplication::processEvents();
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        const QImage picture = view->viewport()->grab().toImage();
        const QColor marked = frame->ColorDeleted();
        // The ink of the text: its last column is the differing character's.
        int lastInk = -1, markLeft = -1, markRight = -1;
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.lightness() < 100)
                    lastInk = x;
                if (pixel == marked) {
                    markLeft = markLeft < 0 ? x : markLeft;
                    markRight = x;
                }
            }
        ASSERT_GE(lastInk, 0);
        ASSERT_GE(markLeft, 0) << "side " << side << " has no highlight";
        EXPECT_LE(markLeft, lastInk) << "side " << side << ": the highlight starts after the text";
        EXPECT_GE(markRight, lastInk) << "side " << side << ": the highlight ends before the last character";
        const int glyph = QFontMetrics(text).horizontalAdvance(QLatin1Char('c'));
        EXPECT_LE(markRight - markLeft, 2 * glyph) << "side " << side << ": more than the one character is highlighted";
    }
}
} // namespace

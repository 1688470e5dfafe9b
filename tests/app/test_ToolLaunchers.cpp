// The comparison, hash and duplicate tools started from the main window:
// which items each gets, and that each is a process of its own started with
// an argument list. The plans are caught before they start (the roles
// themselves are started for real in test_frmMainGui's MainRoles).
#include "zmMainWindowFixture.h"
#include "zmTestProcess.h"
#include "zmTimeLimits.h"

#include "Utils/libFileUtils.h"
#include "Utils/libShellExecute.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/frmRibbon.h"
#include "app/uToolLaunchers.h"
#include "frmDiff/uFormDiffs.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsShellContextMenu.h"
#include "hashdup/uHashFiles.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

// Every error box is read and closed, so that none holds a test up.
QStringList GLauncherBoxTexts;
void CloseBoxes()
{
    if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
        for (QLabel *label : form->findChildren<QLabel *>())
            GLauncherBoxTexts << label->text();
        form->done(mrOk);
    }
}

class ToolLaunchers : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        ZMTest::WriteFile(FRight + "file.txt", "right");
        ZMTest::WriteFile(FLeft + "other.txt", "other");
        GStarted.clear();
        GLauncherBoxTexts.clear();
        SetLaunchRunner(&CatchPlan);
        FBoxCloser.callOnTimeout(&CloseBoxes);
        FBoxCloser.start(50);
        Window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
        for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()})
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->IsRefreshing() && pane->Controler()->ModelInUse()->Count() > 1; }, 5000));
    }
    void TearDown() override
    {
        SetLaunchRunner(nullptr);
        ZMSettings::UseInternalDiffTool = true;
        ZMSettings::PathOfExternalDiffTool.clear();
        ZMSettings::ParamsOfExternalDiffTool = "%1 %2";
    }

    void Focus(TFrame2 *pane, const QString &name)
    {
        pane->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(pane->Controler()->ModelInUse()->SetFocusedByFileName(name)) << qPrintable(name);
    }
    void Select(TFrame2 *pane, const QStringList &names)
    {
        for (const QString &name : names) {
            ASSERT_TRUE(pane->Controler()->ModelInUse()->SetFocusedByFileName(name));
            pane->FocusedItem()->Selected = true;
        }
    }
    // The right pane shown on the archive, once it lists more than the given
    // number of rows; none when it does not.
    TFrame2 *RightOnArchive(const QString &zip, int rows)
    {
        TFrame2 *right = Window->Frame22();
        right->ChangePath(zip);
        const bool listed = QTest::qWaitFor(
            [&] { return !right->IsRefreshing() && right->Controler()->ModelInUse()->Count() > rows; }, 10000);
        return listed ? right : nullptr;
    }
    // What one command started: the program and its arguments.
    QStringList Run(const char *action)
    {
        GStarted.clear();
        ActionNamed(Window, QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
        if (GStarted.size() != 1)
            return {QStringLiteral("started %1 plans").arg(GStarted.size()), GLauncherBoxTexts.join('|')};
        EXPECT_EQ(GStarted[0].Program, QCoreApplication::applicationFilePath());
        return GStarted[0].Arguments;
    }

    std::unique_ptr<TfrmMainGui> Window;
    QTimer FBoxCloser;
};

} // namespace

// "Compare items": two selected in one pane, one on each side, or the focused
// file and the other pane's file of the same name; the left side comes first.
TEST_F(ToolLaunchers, CompareItemsPicksTwoItemsLeftSideFirst)
{
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    const QString leftFile = FLeft + "file.txt", rightFile = FRight + "file.txt";

    Focus(right, "file.txt");
    EXPECT_EQ(Run("actDiff"), QStringList({"-ZMDiff", leftFile, rightFile})) << "focused right, same name on the left";

    Focus(left, "other.txt");
    Select(left, {"file.txt", "other.txt"});
    EXPECT_EQ(Run("actDiff"), QStringList({"-ZMDiff", leftFile, FLeft + "other.txt"})) << "two in one pane";

    left->Selection()->DeselectAll();
    Focus(right, "file.txt");
    Select(left, {"other.txt"});
    EXPECT_EQ(Run("actDiff"), QStringList({"-ZMDiff", FLeft + "other.txt", rightFile})) << "one on the other side";

    // A folder against a file is refused, with nothing started.
    left->Selection()->DeselectAll();
    Focus(left, "sub");
    GStarted.clear();
    Window->Action(TActionId::Diff)->trigger();
    EXPECT_TRUE(GStarted.isEmpty());
    EXPECT_TRUE(GLauncherBoxTexts.contains(ZMText("ZMDiffErrNotSameType"))) << qPrintable(GLauncherBoxTexts.join('|'));
}

// Both panes on one folder: each pane's focused file is compared, left first,
// and neither focus moves (the namesake of a file there is the file itself).
TEST_F(ToolLaunchers, CompareItemsOnOneFolderTakesEachPanesFocusedFile)
{
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    right->ChangePath(FLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return IncludeTrailingSlash(right->ReturnPath()) == FLeft && !right->IsRefreshing() &&
               right->Controler()->ModelInUse()->Count() > 2;
    }, 5000));
    Focus(left, "file.txt");
    Focus(right, "other.txt");
    EXPECT_EQ(Run("actDiff"), QStringList({"-ZMDiff", FLeft + "file.txt", FLeft + "other.txt"}));
    EXPECT_EQ(left->FocusedItem()->DisplayName, "file.txt");
    Focus(left, "file.txt"); // and from the left side
    EXPECT_EQ(Run("actDiff"), QStringList({"-ZMDiff", FLeft + "file.txt", FLeft + "other.txt"}));
    EXPECT_EQ(right->FocusedItem()->DisplayName, "other.txt");
}

// "Compare listed paths" gives the two panes' folders, left first; a
// configured comparison program gets its own parameters, each path one
// argument; one that does not exist falls back to the built-in tool.
TEST_F(ToolLaunchers, CompareFoldersAndTheConfiguredComparisonProgram)
{
    Window->Frame22()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Run("actDiffPaths"), QStringList({"-ZMDiff", FLeft, FRight}));

    const QString tool = ZMTest::NewTempFolder("difftool") + "my diff";
    ZMTest::WriteFile(tool, "#!/bin/sh\n");
    ZMSettings::UseInternalDiffTool = false;
    const struct
    {
        QString Path, Params;
        QStringList Expected;
    } cases[] = {
        {tool, "-x", {tool, "-x", FLeft, FRight}},
        {tool, "--left=%1 --right %2 -q", {tool, "--left=" + FLeft, "--right", FRight, "-q"}},
        {tool + ".missing", "-x", {QCoreApplication::applicationFilePath(), "-ZMDiff", FLeft, FRight}},
    };
    for (const auto &c : cases) {
        ZMSettings::PathOfExternalDiffTool = c.Path;
        ZMSettings::ParamsOfExternalDiffTool = c.Params;
        GStarted.clear();
        Window->Action(TActionId::DiffPaths)->trigger();
        ASSERT_EQ(GStarted.size(), 1);
        EXPECT_EQ(QStringList{GStarted[0].Program} + GStarted[0].Arguments, c.Expected) << qPrintable(c.Params);
    }
}

// An archive shown in a pane is compared through a private copy of its
// listing; an extraction that fails starts nothing.
TEST_F(ToolLaunchers, CompareFoldersExtractsAnArchiveListingFirst)
{
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(PackZip(zip, "inside.txt", "packed"));
    TFrame2 *right = RightOnArchive(zip, 1);
    ASSERT_NE(right, nullptr);

    GStarted.clear();
    Window->Action(TActionId::DiffPaths)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !GStarted.isEmpty(); }, 10000)) << qPrintable(GLauncherBoxTexts.join('|'));
    const QStringList arguments = GStarted[0].Arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[1], FLeft);
    EXPECT_NE(arguments[2], zip);
    EXPECT_EQ(ZMTest::ReadFile(IncludeTrailingSlash(arguments[2]) + "inside.txt"), "packed");

    // The archive goes away under the pane: nothing can be extracted, nothing starts.
    GStarted.clear();
    GLauncherBoxTexts.clear();
    QFile::remove(zip);
    Window->Action(TActionId::DiffPaths)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !GLauncherBoxTexts.isEmpty(); }, 10000));
    QTest::qWait(200);
    EXPECT_TRUE(GStarted.isEmpty());
}

// "Compare items" on an entry of an archive compares a private copy of it,
// extracted as the command is given; an entry that cannot be extracted is
// reported and nothing starts. The command is given by its ribbon button.
TEST_F(ToolLaunchers, CompareItemsExtractsAnArchiveEntryFirst)
{
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(PackZip(zip, "file.txt", "packed"));
    TFrame2 *right = RightOnArchive(zip, 1);
    ASSERT_NE(right, nullptr);
    Focus(right, "file.txt");

    // The ribbon's button of the command, on the tab that holds it.
    QToolButton *button = nullptr;
    TZMRibbon *ribbon = Window->RibbonMenus()->Ribbon();
    for (int tab = 0; tab < ribbon->Tabs()->count() && !button; ++tab) {
        QTest::mouseClick(ribbon->Tabs(), Qt::LeftButton, {}, ribbon->Tabs()->tabRect(tab).center());
        for (QToolButton *b : ribbon->findChildren<QToolButton *>())
            if (b->defaultAction() == Window->Action(TActionId::Diff) && b->isVisible())
                button = b;
    }
    ASSERT_NE(button, nullptr);
    right->setFocus();
    QApplication::processEvents();

    GStarted.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !GStarted.isEmpty() || !GLauncherBoxTexts.isEmpty(); }, 10000));
    ASSERT_EQ(GStarted.size(), 1) << qPrintable(GLauncherBoxTexts.join('|'));
    const QStringList arguments = GStarted[0].Arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[1], FLeft + "file.txt") << "the left side first";
    EXPECT_FALSE(arguments[2].startsWith(zip));
    EXPECT_TRUE(arguments[2].endsWith("/file.txt"));
    EXPECT_EQ(ZMTest::ReadFile(arguments[2]), "packed");

    // The archive goes away under the pane: the extraction fails, is told,
    // nothing starts and no folder made for the copy is left.
    GStarted.clear();
    GLauncherBoxTexts.clear();
    QFile::remove(zip);
    const auto copyFolders = [] { return QDir(GetProgramTempFolder()).entryList({"Tmp*"}, QDir::Dirs); };
    const QStringList before = copyFolders();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !GLauncherBoxTexts.isEmpty(); }, 10000));
    QTest::qWait(200);
    EXPECT_TRUE(GStarted.isEmpty());
    EXPECT_TRUE(GLauncherBoxTexts.contains(ZMText("ZMOpsEndError"))) << qPrintable(GLauncherBoxTexts.join('|'));
    EXPECT_EQ(copyFolders(), before);
}

// The comparison window as its role opens it on the arguments of a plan;
// compared, then closed by its Cancel button and gone.
void OpenAndCloseCompareWindow(const QStringList &arguments)
{
    auto window = std::make_unique<TFormDiffs>(QStringList{QCoreApplication::applicationFilePath()} + arguments);
    QSignalSpy compared(window.get(), &TFormDiffs::OnCompared);
    window->show();
    ASSERT_TRUE(compared.wait(10000)) << qPrintable(arguments.join('|'));
    QPushButton *cancel = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == ZMText("ZMDiffCancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
}

// The copies "Compare items" and "Compare listed paths" make of an archive's
// entries go with the comparison window they were handed to, and when the
// tool cannot start; the files of the disk compared beside them stay, and a
// window the tool opens on files of a copied folder leaves them to it.
TEST_F(ToolLaunchers, ComparisonCopiesGoWithTheComparisonWindow)
{
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(PackZip(zip, "file.txt", "packed"));
    TFrame2 *right = RightOnArchive(zip, 1);
    ASSERT_NE(right, nullptr);
    const auto started = [&](const char *action) {
        GStarted.clear();
        GLauncherBoxTexts.clear();
        ActionNamed(Window, QString::fromLatin1(action))->trigger();
        EXPECT_TRUE(QTest::qWaitFor([] { return !GStarted.isEmpty() || !GLauncherBoxTexts.isEmpty(); }, 10000));
        return GStarted.size() == 1 ? GStarted[0].Arguments : QStringList{GLauncherBoxTexts.join('|')};
    };

    Focus(right, "file.txt");
    const QStringList items = started("actDiff");
    ASSERT_EQ(items.size(), 3) << qPrintable(items.join('|'));
    ASSERT_EQ(items[1], FLeft + "file.txt");
    const QString copiedFile = items[2];
    ASSERT_EQ(ZMTest::ReadFile(copiedFile), "packed");
    OpenAndCloseCompareWindow(items);
    EXPECT_FALSE(QFile::exists(QFileInfo(copiedFile).path())) << "the copy and its folder";
    EXPECT_TRUE(QFile::exists(FLeft + "file.txt"));

    right->setFocus();
    QApplication::processEvents();
    const QStringList folders = started("actDiffPaths");
    ASSERT_EQ(folders.size(), 3) << qPrintable(folders.join('|'));
    ASSERT_EQ(folders[1], FLeft);
    ASSERT_EQ(ZMTest::ReadFile(IncludeTrailingSlash(folders[2]) + "file.txt"), "packed");
    // A window opened by the tool on a file of the copied folder borrows it.
    qputenv("ZM_DIFF_BORROWED_COPIES", "1");
    OpenAndCloseCompareWindow({"-ZMDiff", FLeft + "file.txt", IncludeTrailingSlash(folders[2]) + "file.txt"});
    qunsetenv("ZM_DIFF_BORROWED_COPIES");
    EXPECT_TRUE(QFile::exists(IncludeTrailingSlash(folders[2]) + "file.txt"));
    OpenAndCloseCompareWindow(folders);
    EXPECT_FALSE(QFile::exists(folders[2])) << "the copied listing";
    EXPECT_TRUE(QFile::exists(FLeft + "file.txt"));
    EXPECT_TRUE(QFile::exists(FLeft + "other.txt"));

    // A tool that could not be started takes no copy: none is left.
    SetLaunchRunner([](const TLaunchPlan &plan) {
        GStarted << plan;
        return int(seFileNotFound);
    });
    for (const char *action : {"actDiff", "actDiffPaths"}) {
        right->setFocus();
        QApplication::processEvents();
        const QStringList failed = started(action);
        ASSERT_EQ(failed.size(), 3) << action << ": " << qPrintable(failed.join('|'));
        // The folder made for the copy: the copied file's, or the copied listing.
        const QString made = QByteArray(action) == "actDiff" ? QFileInfo(failed[2]).path() : failed[2];
        ASSERT_TRUE(made.startsWith(GetProgramTempFolder()) && made.size() > GetProgramTempFolder().size()) << qPrintable(made);
        EXPECT_TRUE(QTest::qWaitFor([] { return !GLauncherBoxTexts.isEmpty(); }, 5000)) << action << ": the failure is told";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(made); }, 5000)) << action;
    }
    EXPECT_TRUE(QFile::exists(FLeft + "file.txt"));
}

// "Hash Tool" inside an archive: the focused entry, then the selected ones,
// go to the tool as copies on the disk.
TEST_F(ToolLaunchers, HashToolGetsCopiesOfArchiveEntries)
{
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(ZipNamedFiles(zip, {"one.txt", "two.txt"}));
    TFrame2 *right = RightOnArchive(zip, 2);
    ASSERT_NE(right, nullptr);
    const auto started = [&] {
        GStarted.clear();
        Window->Action(TActionId::Hash)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([] { return !GStarted.isEmpty() || !GLauncherBoxTexts.isEmpty(); }, 10000));
        return GStarted.size() == 1 ? GStarted[0].Arguments : QStringList{GLauncherBoxTexts.join('|')};
    };
    Focus(right, "one.txt");
    const QStringList one = started();
    ASSERT_EQ(one.size(), 2) << qPrintable(one.join('|'));
    EXPECT_FALSE(one[1].startsWith(zip));
    EXPECT_TRUE(one[1].endsWith("/one.txt"));
    EXPECT_EQ(ZMTest::ReadFile(one[1]), "one.txt");

    Select(right, {"one.txt", "two.txt"});
    const QStringList both = started();
    ASSERT_EQ(both.size(), 2) << qPrintable(both.join('|'));
    QStringList contents;
    for (const QString &copy : ReadHashListFile(both[1]))
        contents << QString::fromUtf8(ZMTest::ReadFile(copy));
    contents.sort();
    EXPECT_EQ(contents, QStringList({"one.txt", "two.txt"}));

    // A tool that could not be started takes no copy: none is left.
    SetLaunchRunner([](const TLaunchPlan &plan) {
        GStarted << plan;
        return int(seFileNotFound);
    });
    right->Selection()->DeselectAll();
    Focus(right, "two.txt");
    const QStringList failed = started();
    ASSERT_EQ(failed.size(), 2) << qPrintable(failed.join('|'));
    ASSERT_TRUE(failed[1].endsWith("/two.txt"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !GLauncherBoxTexts.isEmpty(); }, 5000)) << "the failure is told";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QFileInfo(failed[1]).path()); }, 5000))
        << "the copy and its folder";
}

// The tool's own process as the launcher starts it, its window leaving as
// soon as it is built; seOk when it ended well.
int RunToolProcess(const TLaunchPlan &plan)
{
    GStarted << plan;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZM_EXIT_AFTER_INIT"), QStringLiteral("1"));
    tool.setProcessEnvironment(env);
    tool.start(ZMTest::ExecutablePath(), plan.Arguments);
    const bool ended = tool.waitForFinished(ZMTest::TimeLimit(20000));
    if (!ended)
        tool.kill(), tool.waitForFinished(5000);
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 ? int(seOk) : int(seFileNotFound);
}

// Without a runtime folder the hash tool, a process of its own, still knows
// the copies of archive entries the main window handed it, alone or listed:
// they go with the tool's window and nothing of the hand-over is left.
TEST_F(ToolLaunchers, WithoutARuntimeFolderTheHashToolTakesTheMainWindowsCopies)
{
    const ZMTest::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", QByteArray());
    const QString tmp = ZMTest::NewTempFolder(QStringLiteral("tmp"));
    const ZMTest::TScopedEnv tmpEnv("TMPDIR", QFile::encodeName(tmp));
    const QString shared = tmp + QStringLiteral("ZMTmp-%1/").arg(::geteuid());
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(ZipNamedFiles(zip, {"one.txt", "two.txt"}));
    TFrame2 *right = RightOnArchive(zip, 2);
    ASSERT_NE(right, nullptr);
    SetLaunchRunner(&RunToolProcess);
    const auto handedOver = [&] {
        GStarted.clear();
        GLauncherBoxTexts.clear();
        Window->Action(TActionId::Hash)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([] { return !GStarted.isEmpty() || !GLauncherBoxTexts.isEmpty(); }, 20000));
        return GStarted.size() == 1 ? GStarted[0].Arguments.value(1) : GLauncherBoxTexts.join('|');
    };
    Focus(right, "one.txt");
    const QString copy = handedOver();
    ASSERT_TRUE(copy.startsWith(tmp) && copy.endsWith("/one.txt")) << qPrintable(copy);
    EXPECT_FALSE(QFile::exists(copy)) << "the tool took the copy";
    Select(right, {"one.txt", "two.txt"});
    const QString list = handedOver();
    ASSERT_TRUE(list.startsWith(tmp) && list.endsWith("/ZMHash.lst")) << qPrintable(list);
    EXPECT_FALSE(QFile::exists(list)) << "the tool took the list";
    EXPECT_TRUE(GLauncherBoxTexts.isEmpty()) << qPrintable(GLauncherBoxTexts.join('|'));
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // A link planted in its place: nothing is copied through it, and the
    // user is told which folder was refused and why.
    const QString elsewhere = ZMTest::NewTempFolder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir(shared).removeRecursively());
    ASSERT_TRUE(QFile::link(ExcludeTrailingSlash(elsewhere), ExcludeTrailingSlash(shared)));
    Focus(right, "one.txt");
    const QString told = handedOver();
    EXPECT_TRUE(GStarted.isEmpty());
    EXPECT_TRUE(told.contains(ZMText("ZMOpsMngrErrTmpFolderFailed"))) << qPrintable(told);
    EXPECT_TRUE(told.contains(ZMText("ZMErrPrivateFolderRefused").arg(ExcludeTrailingSlash(shared)))) << qPrintable(told);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    ASSERT_TRUE(QFile::remove(ExcludeTrailingSlash(shared)));
}

// "Hash Tool": one item goes directly; several go through "ZMHash.lst" in a
// new folder of the program's private temporary folder, names that are not
// UTF-8 kept whole. The item menu's "Hashes" entry starts the same.
TEST_F(ToolLaunchers, HashToolGetsOneFileOrAListInAFolderOfItsOwn)
{
    TFrame2 *left = Window->Frame21();
    Focus(left, "file.txt");
    EXPECT_EQ(Run("actHash"), QStringList({"-ZMHash", FLeft + "file.txt"}));

    const QString raw = ZMPathFromBytes(FLeft.toUtf8() + "caf\xE9.txt");
    ASSERT_TRUE(QFile::copy(FLeft + "file.txt", FLeft + "x")); // a name QFile can make
    ASSERT_EQ(::rename(QFile::encodeName(FLeft + "x").constData(), ZMPathToBytes(raw).constData()), 0);
    left->tbToolRefreshClick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing(); }, 5000));
    Focus(left, "file.txt");
    Select(left, {"file.txt", "sub", ZMPathFromBytes("caf\xE9.txt")});
    const QStringList first = Run("actHash");
    const QStringList second = Run("actHash");
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(first[0], "-ZMHash");
    const QFileInfo list(first[1]);
    EXPECT_EQ(list.fileName(), "ZMHash.lst");
    EXPECT_EQ(QFileInfo(list.path()).path() + '/', GetProgramTempFolder()) << "in a folder of its own";
    EXPECT_NE(list.path(), QFileInfo(second[1]).path()) << "each hand-over has its own folder";
    const QByteArray bytes = ZMTest::ReadFile(first[1]);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 with its byte-order mark";
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
    QStringList expected{FLeft + "file.txt", FLeft + "sub/", raw};
    QStringList read = ReadHashListFile(first[1]);
    for (QString &path : read)
        if (path == FLeft + "sub")
            path += '/';
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);

    // The item menu's entry: the same command on that pane.
    left->Selection()->DeselectAll();
    Focus(left, "file.txt");
    GStarted.clear();
    TShellContextMenu::ChooseForTests() = [](QMenu *menu) {
        for (QAction *a : menu->actions())
            if (a->text() == ZMText("ZMGetHashAndVT"))
                return a;
        return static_cast<QAction *>(nullptr);
    };
    left->ContextPopup(true, false);
    TShellContextMenu::ChooseForTests() = nullptr;
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Arguments, QStringList({"-ZMHash", FLeft + "file.txt"}));
}

// The item menu offers only what the window can do: no "View with" on a
// file while the window has no viewer, no favourites entry without favourites.
TEST_F(ToolLaunchers, ItemMenuShowsOnlyEntriesThatAct)
{
    Focus(Window->Frame21(), "file.txt");
    QStringList seen;
    TShellContextMenu::ChooseForTests() = [&seen](QMenu *menu) {
        for (QAction *a : menu->actions())
            seen << a->text();
        return static_cast<QAction *>(nullptr);
    };
    Window->Frame21()->ContextPopup(true, false);
    Focus(Window->Frame21(), "sub");
    Window->Frame21()->ContextPopup(true, false);
    TShellContextMenu::ChooseForTests() = nullptr;
    EXPECT_TRUE(seen.contains(ZMText("ZMGetHashAndVT")));
    EXPECT_EQ(seen.count(ZMText("ZMViewWithZM")), 2) << "the file goes to a viewer, the folder opens";
    EXPECT_TRUE(seen.contains(ZMText("ZMListAddToZMFav"))) << "the window takes favourites";
}

// "Duplicates Finder" on the focused pane's folder, refused on a virtual one.
TEST_F(ToolLaunchers, DupFinderGetsTheFocusedFolder)
{
    Window->Frame22()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Run("actDupFinder"), QStringList({"-ZMDupFinder", FRight}));

    Window->Frame22()->ChangePath(quint8(2)); // Computer
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Frame22()->ReturnIsPathVirtual(); }, 5000));
    GStarted.clear();
    Window->Action(TActionId::DupFinder)->trigger();
    EXPECT_TRUE(GStarted.isEmpty());
    EXPECT_TRUE(GLauncherBoxTexts.contains(ZMText("ZMDiffErrVirtualFolder"))) << qPrintable(GLauncherBoxTexts.join('|'));
}

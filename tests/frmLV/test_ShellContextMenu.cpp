// The context menu of shell items, its manager and the properties dialog.
#include "fileops/uFileOperationService.h"
#include "frmLV/clsContextMenuManager.h"
#include "Utils/uAssocHandlers.h"
#include "frmLV/clsShellContextMenu.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgDirs.h"
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/uPIDL.h"
#include "zmEngineQuestions.h"
#include "zmTestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include "zmLaunchRecorder.h"

#include <gtest/gtest.h>

namespace {

// The visible entries of a menu, separators as "-".
QStringList Entries(QMenu *menu)
{
    QStringList names;
    // A separator wins over everything, then the object name, then the shown text. Submenus are
    // listed by their own action only, not opened up.
    for (QAction *a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
    return names;
}

// The result a host's menu gives (the choice made by the test's hook).
int PopupResult(TShellContextMenu &host, bool noRename = false)
{
    // Starts at -2, which is no menu answer (a dismissed menu gives -1), so a callback that has
    // not run by the return shows up as a mismatch.
    int result = -2;
    // The callback writes to a local by reference, so it must run before Popup returns. That holds
    // while ChooseForTests is set. Without the hook the answer comes after this function has
    // ended, and the reference would be dead.
    host.Popup(0, 0, noRename, [&result](int r) { result = r; });
    return result;
}

// Searches depth first: an action's own name is compared before its submenu is entered, and the
// first match ends the search. Gives nullptr when no level has the name, so callers check the
// result or let the menu take nullptr as a cancel.
QAction *Find(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (a->menu())
            if (QAction *inner = Find(a->menu(), name))
                return inner;
    }
    return nullptr;
}

// Gives each test a fresh folder tree and a launch runner that records instead of starting
// programs. Tests that open a real menu rely on TearDown having removed the choice hook of the
// test before.
class ShellContextMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Root = ZMTest::NewTempFolder(QStringLiteral("menu"));
        ZMTest::WriteFile(Root + "one.txt", "1");
        ZMTest::WriteFile(Root + "two words.txt", "22");
        // Makes both levels at once, and has to come before the files written into them below.
        QDir(Root).mkpath("folder/inner");
        // 1000 bytes here and 24 in the inner folder make the 1024 that the properties test builds
        // its folder total on.
        ZMTest::WriteFile(Root + "folder/x.bin", QByteArray(1000, 'x'));
        ZMTest::WriteFile(Root + "folder/inner/y.bin", QByteArray(24, 'y'));
        // The record is shared by the whole program, so it is emptied here to let a test index its
        // first launch as 0.
        GStarted.clear();
        SetLaunchRunner(&CatchPlan);
    }
    void TearDown() override
    {
        SetLaunchRunner(nullptr);
        // The hook is static and applies to every host. Left set, it would answer the menus of
        // later tests before they could be opened for real.
        TShellContextMenu::ChooseForTests() = nullptr;
    }
    ItemIdList L(const QString &name) { return AbsoluteListOfPath(Root + name, true); }

    // Ends with a slash, so names are appended directly and the bare folder path is
    // Root.chopped(1).
    QString Root;
};

TEST_F(ShellContextMenu, ProgramCommandsOnTopThenTheShellEntries)
{
    TShellContextMenu host(nullptr, nullptr);
    ASSERT_TRUE(host.Init(L("one.txt")));
    // The caller owns the menu that BuildMenu returns. The argument is the no-rename flag: true
    // below leaves out cmd_rename.
    std::unique_ptr<QMenu> plain(host.BuildMenu(false));
    const QStringList entries = Entries(plain.get());
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first(), QStringLiteral("cmd_open")); // no separator before the shell's part
    for (const char *verb : {"cmd_cut", "cmd_copy", "cmd_link", "cmd_delete", "cmd_rename", "cmd_properties"})
        EXPECT_TRUE(entries.contains(verb)) << verb;
    EXPECT_FALSE(entries.contains("cmd_paste")); // only on a folder

    // The empty caption in the middle gets no entry, yet the numbering follows the slots: slots 0
    // and 2 give program0 and program2, then a separator comes before the shell's first entry.
    host.ItemStringsToAdd = {QStringLiteral("View"), QString(), QStringLiteral("Hashes")};
    std::unique_ptr<QMenu> withProgram(host.BuildMenu(true));
    EXPECT_EQ(Entries(withProgram.get()).mid(0, 4), (QStringList{"program0", "program2", "-", "cmd_open"}));
    EXPECT_FALSE(Entries(withProgram.get()).contains("cmd_rename"));

    // Init clears the captions.
    ASSERT_TRUE(host.Init(L("one.txt")));
    EXPECT_TRUE(host.ItemStringsToAdd[0].isEmpty());
}

TEST_F(ShellContextMenu, ResultsAndHandedBackCommands)
{
    TShellContextMenu host(nullptr, nullptr);
    ASSERT_TRUE(host.Init({L("one.txt"), L("two words.txt")}));
    // Set after Init, because Init empties the captions.
    host.ItemStringsToAdd[1] = QStringLiteral("Favourite");
    struct Case
    {
        QString Action;
        int Result;
    };
    const Case cases[] = {
        {QString(), ZMCtxtCmdNone},                // cancelled
        {"program1", ZMCtxtCmdProgram1},
        {"cmd_delete", ZMCtxtCmdDelete},           // handed back, nothing deleted
    };
    for (const Case &c : cases) {
        // Returning nullptr stands for a dismissed menu. The hook refers to the loop's case, so it
        // is set anew each round.
        TShellContextMenu::ChooseForTests() = [&](QMenu *m) { return c.Action.isEmpty() ? nullptr : Find(m, c.Action); };
        // The same host is popped up three times. The caption in slot 1 is still there in the
        // second round, so a popup that was cancelled does not use it up.
        EXPECT_EQ(PopupResult(host), c.Result) << c.Action.toStdString();
    }
    EXPECT_TRUE(QFile::exists(Root + "one.txt"));
    EXPECT_TRUE(QFile::exists(Root + "two words.txt"));

    ASSERT_TRUE(host.Init(L("one.txt")));
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return Find(m, "cmd_rename"); };
    EXPECT_EQ(PopupResult(host), ZMCtxtCmdRename);
    // With no items there is nothing to act on, and the verb reports false.
    EXPECT_FALSE(ExecuteContextMenuVerb(nullptr, nullptr, QStringLiteral("open"), {}));
}

TEST_F(ShellContextMenu, OpenWithStartsTheChosenProgramWithTheSelectedFiles)
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/";
    // Handlers listed by tests before are forgotten once the watch sees the new application.
    QSignalSpy forgotten(&TAssocHandlerManager::Instance(), &TAssocHandlerManager::AfterCacheClear);
    // The spy above exists before the file is written, so the signal cannot slip by unseen. %F in
    // the Exec line stands for all selected files, each as an argument of its own.
    ASSERT_TRUE(ZMTest::WriteFile(apps + "zm-fake-viewer.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Fake Viewer\n"
                                  "Exec=/bin/echo --view %F\nMimeType=text/plain;\n"));
    ASSERT_TRUE(forgotten.wait(5000));
    TShellContextMenu host(nullptr, nullptr);
    ASSERT_TRUE(host.Init({L("one.txt"), L("two words.txt")}));
    std::unique_ptr<QMenu> menu(host.BuildMenu(false));
    // The object name is "cmd_" and the verb, here "openwith:" with the desktop file's name.
    // VerbOf gives the same string without the "cmd_".
    QAction *viewer = Find(menu.get(), "cmd_openwith:zm-fake-viewer.desktop");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->text(), QStringLiteral("Fake Viewer"));
    // ResultOf carries out the action as well as giving its number: the launch is recorded by the
    // time it returns.
    const int result = host.ResultOf(viewer);
    EXPECT_EQ(host.VerbOf(result), QStringLiteral("openwith:zm-fake-viewer.desktop"));
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Program, QStringLiteral("/bin/echo"));
    // %F has become two arguments after --view. The space in "two words.txt" does not split it,
    // since the arguments are kept as a list and not as one command line.
    EXPECT_EQ(GStarted[0].Arguments, (QStringList{"--view", Root + "one.txt", Root + "two words.txt"}));
    // The application folder is outside Root, so the fake viewer has to be taken away by hand or
    // it would be offered in later menus.
    QFile::remove(apps + "zm-fake-viewer.desktop");
}

// The menu's Paste and Delete run on the operation engine: a name taken in
// the folder is asked about in the engine's progress window before anything
// is replaced, and a deleted file goes to the Trash.
TEST_F(ShellContextMenu, PasteAndDeleteRunOnTheEngineWithItsQuestions)
{
    // Paste and Delete below need the service in place. It is taken out again at the end so that
    // other tests start without it.
    InstallOperationService();
    // Same name as a copied file but other content: "old" against "1" tells whether the
    // replacement has happened.
    ZMTest::WriteFile(Root + "folder/one.txt", "old");
    ASSERT_TRUE(ExecuteContextMenuVerb(nullptr, nullptr, QStringLiteral("copy"), {L("one.txt"), L("two words.txt")}));
    const TZMClipFiles clip = ReadFileMimeData(QApplication::clipboard()->mimeData());
    EXPECT_FALSE(clip.Cut);
    EXPECT_EQ(clip.Paths.size(), 2);

    TShellContextMenu folder(nullptr, nullptr);
    ASSERT_TRUE(folder.Init(L("folder")));
    std::unique_ptr<QMenu> menu(folder.BuildMenu(false));
    QAction *paste = Find(menu.get(), "cmd_paste");
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_NE(Find(menu.get(), "menuNew"), nullptr);
    // Only starts the paste. The question comes up later and is waited for below.
    folder.ResultOf(paste);

    // A guarded pointer, as the dialog belongs to the engine and may be deleted once it is
    // answered.
    QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
    ASSERT_FALSE(question.isNull());
    const QString taken = Root + "folder/one.txt";
    EXPECT_EQ(question->TextLabel()->text(), ZMText("ZMOpsTrdErrCreateCollision").replace(QStringLiteral("%s"), taken));
    EXPECT_TRUE(question->Button(btRename)->isVisible());
    EXPECT_EQ(ZMTest::ReadFile(taken), QByteArray("old")); // nothing replaced before the answer
    QTest::mouseClick(question->Button(btYes), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(taken) == "1"; }, 5000));
    // This name was free in the folder, so it arrives without a question of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(Root + "folder/two words.txt") == "22"; }, 5000));
    EXPECT_TRUE(QFile::exists(Root + "one.txt")); // copied, not moved

    // Delete: to the Trash, without a question.
    ASSERT_TRUE(ExecuteContextMenuVerbOnItem(nullptr, nullptr, QStringLiteral("delete"), L("two words.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(Root + "two words.txt"); }, 5000));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/";
    EXPECT_EQ(ZMTest::ReadFile(trash + "files/two words.txt"), QByteArray("22"));

    // Create shortcut: a link beside the item.
    ASSERT_TRUE(ExecuteContextMenuVerbOnItem(nullptr, nullptr, QStringLiteral("link"), L("one.txt")));
    // The link's name comes from the translated text with the item's name filled in, so the check
    // holds in any language.
    EXPECT_EQ(QFileInfo(Root + ZMText("ZMCtxtShortcutName").arg("one.txt")).symLinkTarget(), Root + "one.txt");
    SetOperationService(nullptr);
}

TEST_F(ShellContextMenu, TheManagerShowsInProcessAndReportsThroughItsCallback)
{
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, nullptr);
    ASSERT_EQ(manager, GetShellCtxtMenuManager(qApp, nullptr)); // one manager
    int calls = 0;
    int seen = 0;
    // The manager is shared by the tests, so items and captions from an earlier one are dropped
    // first.
    manager->Clear();
    manager->OnShellCtxtMenuReturned = [&](TShellCtxtMenuManager *m) {
        ++calls;
        // LastResult has to be read inside the callback: after ShowMenu it is back to
        // ZMCtxtCmdNone, as checked at the end.
        seen = m->LastResult();
    };
    manager->ShowMenu(10, 10); // no items: nothing at all
    EXPECT_EQ(calls, 0);

    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return Find(m, "program0"); };
    TZMContextMenuRequest request;
    request.Items << L("one.txt");
    request.StringsToAdd[0] = QStringLiteral("View");
    manager->AddRequest(request);
    manager->ShowMenu(20, 30);
    // With the hook set the answer arrives within ShowMenu, so no waiting is needed.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, ZMCtxtCmdProgram0);
    EXPECT_EQ(manager->TopLeft(), QPoint(20, 30));
    EXPECT_TRUE(manager->PidlArray().isEmpty()); // cleared after the menu
    EXPECT_EQ(manager->LastResult(), ZMCtxtCmdNone);
}

// A special folder is added by its number: the user's own folder from the
// XDG user dirs, nothing for one this system has not.
TEST_F(ShellContextMenu, TheManagerAddsSpecialFoldersFromTheUserDirs)
{
    QDir(Root).mkpath("My Documents");
    QDir(Root).mkpath("Images");
    SetXdgUserDirsOverride(QHash<QString, QString>{{"DOCUMENTS", Root + "My Documents/"}, {"PICTURES", Root + "Images/"}});
    // Restores the real user dirs on every way out, including an ASSERT that returns early.
    const auto restore = qScopeGuard([] { SetXdgUserDirsOverride(std::nullopt); });
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, nullptr);
    manager->Clear();
    manager->AddCSIDL(CSIDL_PERSONAL);
    manager->AddCSIDL(CSIDL_CONTROLS); // no Control Panel here
    manager->AddCSIDL(CSIDL_MYPICTURES);
    // Three numbers were added but two items are kept. The unknown one leaves no empty slot, so
    // the pictures folder sits at index 1.
    ASSERT_EQ(manager->PidlArray().size(), 2);
    // The override ends with a slash, the item's path does not.
    EXPECT_EQ(PIDLToPath(manager->PidlArray()[0]), Root + "My Documents");
    EXPECT_EQ(PIDLToPath(manager->PidlArray()[1]), Root + "Images");

    // The menu opens on them, as on any item.
    int seen = -2;
    manager->OnShellCtxtMenuReturned = [&](TShellCtxtMenuManager *m) { seen = m->LastResult(); };
    manager->StringsToAdd[0] = QStringLiteral("View");
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return Find(m, "program0"); };
    manager->ShowMenu(5, 5);
    EXPECT_EQ(seen, ZMCtxtCmdProgram0);
    // The callback refers to a local of this test, while the manager lives on.
    manager->OnShellCtxtMenuReturned = nullptr;
}

// The menu as a user meets it: ShowMenu returns while it is open (no event
// loop of its own), and its answer comes through the callback once it has
// closed: an entry chosen with the keys, or -1 when Escape dismissed it.
TEST_F(ShellContextMenu, TheMenuAnswersAfterItClosesWithoutWaitingInShowMenu)
{
    // Matches on visibility as well as name, so a menu already hidden in an earlier round is not
    // taken for the new one.
    const auto openMenu = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible() && menu->objectName() == "ZMShellContextMenu")
                return menu;
        // The cast gives both returns the type QMenu*, which the lambda's deduced return type
        // requires.
        return static_cast<QMenu *>(nullptr);
    };
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, nullptr);
    struct Case
    {
        const char *Entry; // nullptr: Escape
        int Result;
    };
    // No choice hook is set here, so each round opens a real menu. The shared manager is cleared
    // and filled again, since its items are gone after a menu.
    for (const Case &c : {Case{"program0", ZMCtxtCmdProgram0}, Case{"cmd_rename", ZMCtxtCmdRename}, Case{nullptr, ZMCtxtCmdNone}}) {
        SCOPED_TRACE(c.Entry ? c.Entry : "Escape");
        int calls = 0;
        int seen = -2;
        manager->Clear();
        manager->OnShellCtxtMenuReturned = [&](TShellCtxtMenuManager *m) {
            ++calls;
            seen = m->LastResult();
        };
        TZMContextMenuRequest request;
        request.Items << L("one.txt");
        request.StringsToAdd[0] = QStringLiteral("View");
        manager->AddRequest(request);
        manager->ShowMenu(20, 30);
        EXPECT_EQ(calls, 0) << "answered before the menu closed";
        QMenu *menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = openMenu()) != nullptr; }, 5000));
        if (c.Entry) {
            QAction *entry = Find(menu, QString::fromLatin1(c.Entry));
            ASSERT_NE(entry, nullptr);
            // Makes the entry current, so that Return triggers it wherever it stands in the menu.
            menu->setActiveAction(entry);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        // Runs the event loop until the answer comes. The count is then checked to be exactly one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, c.Result);
        EXPECT_TRUE(manager->PidlArray().isEmpty()); // cleared after the menu
        EXPECT_TRUE(QFile::exists(Root + "one.txt")); // a handed-back command ran nothing
    }
    manager->OnShellCtxtMenuReturned = nullptr;
}

// The window a menu was shown over may close before the menu's answer is
// read (the answer comes a turn after the menu hides): the answer still
// comes, and the menu, gone with its window, is not touched again.
TEST_F(ShellContextMenu, AWindowClosedAsItsMenuHidesLeavesTheAnswerSound)
{
    // Made with new and without a parent because the test deletes it itself, in the middle of the
    // menu's closing.
    auto *window = new QWidget;
    TShellContextMenu host(nullptr, window);
    ASSERT_TRUE(host.Init(L("one.txt")));
    int calls = 0;
    int seen = -2;
    host.Popup(20, 30, false, [&](int r) {
        ++calls;
        seen = r;
    });
    QPointer<QMenu> menu;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The menu is found as a child of the window, which is why deleting the window takes the
        // menu along and empties the guarded pointer.
        menu = window->findChild<QMenu *>(QStringLiteral("ZMShellContextMenu"));
        return menu && menu->isVisible();
    }, 5000));
    // Escape hides the menu, but the answer still waits for the event loop. Nothing between this
    // line and the delete may turn that loop, or the case would no longer be tested.
    QTest::keyClick(menu, Qt::Key_Escape);
    delete window; // before the event loop turns again
    EXPECT_TRUE(menu.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, ZMCtxtCmdNone);
}

TEST_F(ShellContextMenu, PropertiesOfAFileAndOfAFolderWithTotalsFromAWorker)
{
    // Sets the mode outright so that the umask has no say: read and write for the owner (4+2),
    // read for group and others (4 each) make 644.
    QFile::setPermissions(Root + "one.txt",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TfrmItemProperties file({L("one.txt")});
    EXPECT_EQ(file.FieldText("lblPermissions"), QStringLiteral("rw-r--r-- (644)"));
    EXPECT_TRUE(file.FieldText("lblSize").contains(QStringLiteral("(1 B)")));
    EXPECT_EQ(file.FieldText("lblLocation"), Root.chopped(1));

    // The first argument is the target and the second the new link, placed in the inner folder so
    // that the walk meets it.
    ASSERT_TRUE(QFile::link(Root + "folder/x.bin", Root + "folder/inner/link"));
    TfrmItemProperties folder({L("folder")});
    // Waits only while the worker is still counting. Once the totals are in, no further signal
    // would come and the wait would time out.
    if (folder.IsComputing()) {
        QSignalSpy ready(&folder, &TfrmItemProperties::TotalsReady);
        ASSERT_TRUE(ready.wait(5000));
    }
    // A link counts with its own size, the length in bytes of the path it holds, not with the 1000
    // bytes of its target. With a target path of 30 bytes the total is 1000 + 24 + 30 = 1054.
    const qint64 linkSize = QFileInfo(Root + "folder/inner/link").symLinkTarget().isEmpty()
                                ? 0
                                : qint64(QFile::encodeName(Root + "folder/x.bin").size());
    EXPECT_TRUE(folder.FieldText("lblSize").contains(QStringLiteral("(%1 B)").arg(QLocale().toString(1024 + linkSize))))
        << folder.FieldText("lblSize").toStdString();
    // Three files (x.bin, y.bin and the link) and one folder (inner). The folder shown is not
    // counted among its own contents.
    EXPECT_EQ(folder.FieldText("lblContains"), ZMText("ZMPropContainsText").arg(3).arg(1));

    TfrmItemProperties several({L("one.txt"), L("folder")});
    if (several.IsComputing()) {
        QSignalSpy ready(&several, &TfrmItemProperties::TotalsReady);
        ASSERT_TRUE(ready.wait(5000));
    }
    // With several items the selected ones count too: one.txt makes four files, and "folder"
    // itself joins inner as the second folder.
    EXPECT_EQ(several.FieldText("lblContains"), ZMText("ZMPropContainsText").arg(4).arg(2));
}

} // namespace

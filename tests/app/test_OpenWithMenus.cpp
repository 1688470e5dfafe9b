/*
 * Follows one file in a pane from desktop entries on disk to the command a menu choice would
 * start. The entries have to be in place before the menu is filled, and CatchPlan stands in for
 * real launches, so what would have run is read from GStarted. The ribbon button and the File menu
 * entry are watched as the focus moves, while FillOpenWithMenu is called directly on a menu owned
 * by the test.
 */
#include "zmMainWindowFixture.h"
#include "zmTestProcess.h"

#include "app/uOpenWithMenus.h"
#include "Utils/libShellExecute.h"
#include "lang/uLang.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

TEST_F(TMainWindowFixture, OpenItemDropDownListsTheFocusedFilesApplications)
{
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    const QString system = ZMTest::NewTempFolder("sys");
    // XDG_DATA_DIRS is about to name this folder alone, so the link keeps the system's MIME
    // definitions within reach.
    QFile::link("/usr/share/mime", system + "mime");
    // Only this test's applications; the tests after it (and the programs
    // they start) find the system's data folders again.
    const ZMTest::TScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(system));
    ZMTest::WriteFile(apps + "zm-notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=true %f\nMimeType=text/plain;\n");
    ZMTest::WriteFile(apps + "zm-pad.desktop", "[Desktop Entry]\nType=Application\nName=Pad\nExec=true --pad %F\nMimeType=text/plain;\n");
    ZMTest::WriteFile(apps + "zm-alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\nExec=true --alpha %f\nMimeType=text/plain;\n");
    ZMTest::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list", "[Default Applications]\ntext/plain=zm-pad.desktop\n");
    GStarted.clear();
    SetLaunchRunner(&CatchPlan);
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *left = window->Frame21();
    // The pane lists its folder in the background; focusing by name needs the rows to be there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && left->Controler()->ModelInUse()->Count() > 1; }, 5000));
    left->setFocus();
    QApplication::processEvents();

    // The ribbon's "Open item" button carries the drop-down for an existing
    // file only; the File menu's "Open with" shows with it.
    auto *button = window->findChild<QToolButton *>(QStringLiteral("ribActExecuteShell"));
    ASSERT_TRUE(button);
    QMenu *menuEntry = nullptr;
    for (QObject *shown : window->Action(TActionId::ExecuteShell)->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(shown))
            if (auto *sub = m->findChild<QMenu *>(QStringLiteral("menuOpenWith"), Qt::FindDirectChildrenOnly))
                menuEntry = sub;
    ASSERT_TRUE(menuEntry);
    const auto dropsDown = [&] {
        return button->menu() && button->popupMode() == QToolButton::MenuButtonPopup && menuEntry->menuAction()->isVisible();
    };
    // Not the negation of dropsDown: button and menu entry must both have gone back, so one left
    // behind fails.
    const auto plain = [&] { return !button->menu() && !menuEntry->menuAction()->isVisible(); };
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("sub"));
    EXPECT_TRUE(QTest::qWaitFor(plain, 3000)) << "a folder focused";
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    EXPECT_TRUE(QTest::qWaitFor(dropsDown, 3000)) << "a file focused";

    QMenu menu;
    FillOpenWithMenu(&menu, window.get());
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? "-" : a->text() + (a->font().bold() ? "*" : ""));
    // The label, the default application and a separator, the others by name, "More...".
    EXPECT_EQ(texts, (QStringList{ZMText("ZMOpenWithMenu"), "Pad*", "-", "Alpha", "Notes", "-", ZMText("ZMDriveMoreFav")}));
    EXPECT_FALSE(menu.actions().last()->icon().isNull()) << "\"More...\" has its picture";
    // Index 4 is Notes, after the label, Pad, a separator and Alpha. Its Exec has just %f behind
    // the program, so the file's path is the single argument; Alpha would have brought --alpha
    // along.
    menu.actions().at(4)->trigger();
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Arguments, QStringList{FLeft + "file.txt"});

    // A folder has no list; a file gone since the menu opened starts nothing.
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("sub"));
    // The menu still holds the seven actions of the first fill, so an empty one shows that filling
    // clears it first.
    FillOpenWithMenu(&menu, window.get());
    EXPECT_TRUE(menu.actions().isEmpty());
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    FillOpenWithMenu(&menu, window.get());
    QFile::remove(FLeft + "file.txt");
    // Index 1 is Pad, the default. The count stays at the one start Notes made.
    menu.actions().at(1)->trigger();
    EXPECT_EQ(GStarted.size(), 1);
    SetLaunchRunner(nullptr);
}

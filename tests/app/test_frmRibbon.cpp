// The ribbon and the classic menus of the main window, offscreen: what each
// button and menu item is bound to, the side they follow, the collapsed
// ribbon's drop-down, the menus that fill when they open, and skins.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"
#include "zmTestEnv.h"

#include "Utils/libFileUtils.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uSkins.h"
#include "platform/TZMIniFile.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/frmMainGui.h"
#include "app/frmRibbon.h"
#include "app/uFavoritesBar.h"
#include "fileops/frmFileOperations.h"
#include "fileops/uFileOperationService.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmPaneStatusBar.h"
#include "lang/uLang.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

#include <memory>

#include <unistd.h>

namespace {

QString Slashed(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

class Ribbon : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        QDir().mkdir(FRight + "inner");
    }
    void Open()
    {
        Window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
        ASSERT_TRUE(Window->isActiveWindow());
        Menus = Window->findChild<TfrmRibbonMenus *>();
        ASSERT_NE(Menus, nullptr);
        for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()})
            EXPECT_TRUE(QTest::qWaitFor([pane] { return !pane->IsRefreshing() && !pane->ReturnPath().isEmpty(); }, 5000))
                << "a pane shows its folder";
    }
    void Focus(TFrame2 *pane)
    {
        pane->Views()->CurrentListView()->setFocus();
        // The binding follows the focus once the window has seen it: a call
        // queued behind the window's own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->FrmLVFocused() == pane; }, 5000));
        QCoreApplication::sendPostedEvents();
    }
    // Picks a language as its entry in the languages menu does.
    bool ChooseLanguage(int id)
    {
        QMenu menu;
        Menus->FillLanguagesMenu(&menu);
        for (QAction *entry : menu.actions())
            if (entry->data().toInt() == id) {
                entry->trigger();
                return true;
            }
        return false;
    }
    QToolButton *Button(const char *name) const
    {
        return Menus->Ribbon()->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    // Opens a menu's dynamic parts as the user would, then closes it.
    static void Show(QMenu *menu)
    {
        emit menu->aboutToShow();
    }
    bool IsWindowAction(QAction *action) const
    {
        TActionId id;
        TActionSide side;
        return action && FindActionByName(action->objectName(), &id, &side) && Window->Action(id, side) == action;
    }
    // Every entry of a menu tree is a separator, a submenu, an entry the menu
    // made as it filled, or an action of the window.
    void ExpectBound(QMenu *menu, const QString &where) const
    {
        Show(menu);
        for (QAction *entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            if (entry->menu()) {
                ExpectBound(entry->menu(), where + " > " + entry->text());
                continue;
            }
            EXPECT_TRUE(IsWindowAction(entry) || entry->property("zmDynamicEntry").toBool())
                << (where + " > " + entry->text()).toStdString();
        }
    }

    std::unique_ptr<TfrmMainGui> Window;
    TfrmRibbonMenus *Menus = nullptr;
};

TEST_F(Ribbon, EveryButtonAndMenuItemShowsAnActionOfTheWindow)
{
    QStringList missing;
    static QStringList *gMissing = &missing;
    gMissing = &missing;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.startsWith(QLatin1String("ribbon: no action")))
            gMissing->append(m);
    });
    Open();
    for (int tag = 1; tag <= 5; ++tag)
        ClickRibbonTab(Window.get(), tag);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();

    int buttons = 0;
    for (int tag = 1; tag <= 5; ++tag) {
        QToolBar *bar = Menus->Ribbon()->TabToolBar(tag);
        ASSERT_NE(bar, nullptr);
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (button->objectName().startsWith(QLatin1String("qt_")))
                continue; // the toolbar's own extension button
            ++buttons;
            const std::string name = button->objectName().toStdString();
            if (button->defaultAction())
                EXPECT_TRUE(IsWindowAction(button->defaultAction())) << name;
            else
                ASSERT_NE(button->menu(), nullptr) << name << ": neither an action nor a menu";
            if (button->menu())
                ExpectBound(button->menu(), QString::fromStdString(name));
        }
    }
    EXPECT_GT(buttons, 40);
    ExpectBound(Menus->Ribbon()->FileButton()->menu(), "File button");
    ExpectBound(Menus->Ribbon()->HelpButton()->menu(), "Help button");
    for (QAction *top : Menus->MainMenu()->actions())
        ExpectBound(top->menu(), top->text());
    EXPECT_EQ(Menus->MainMenu()->actions().size(), 8); // seven menus by Tag and Help

    // No menu lists one caption twice: two entries that read alike but act
    // differently leave the user guessing.
    std::function<void(QMenu *)> expectDistinct = [&](QMenu *menu) {
        QStringList captions;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            EXPECT_FALSE(captions.contains(a->text())) << qPrintable(menu->title()) << ": " << qPrintable(a->text());
            captions << a->text();
            if (a->menu())
                expectDistinct(a->menu());
        }
    };
    for (QAction *top : Menus->MainMenu()->actions())
        expectDistinct(top->menu());
}

// The side-bound buttons and items take the focused pane's variant, and a
// click acts on that pane only.
TEST_F(Ribbon, SideBoundCommandsFollowTheFocusedPane)
{
    Open();
    struct TSide
    {
        TFrame2 *Pane;
        TFrame2 *Other;
        QChar Suffix;
    };
    for (const TSide &side : {TSide{Window->Frame22(), Window->Frame21(), u'R'},
                              TSide{Window->Frame21(), Window->Frame22(), u'L'}}) {
        SCOPED_TRACE(std::string(1, char(side.Suffix.unicode())));
        Focus(side.Pane);
        ASSERT_EQ(Window->FrmLVFocused(), side.Pane);
        // Their buttons sit on Home, Manage and View.
        for (int tag : {2, 4, 1})
            ClickRibbonTab(Window.get(), tag);
        for (const char *base : {"ActGoUpDir", "ActGotoRoot", "ActRefresh", "ActBackward", "ActForward",
                                 "actShowHideFolderTab", "ActOpenInOppositePane"}) {
            QToolButton *button = Button((QByteArray("rib") + base).constData());
            ASSERT_NE(button, nullptr) << base;
            EXPECT_EQ(button->defaultAction(), ActionNamed(Window, QString::fromLatin1(base) + side.Suffix)) << base;
            EXPECT_FALSE(button->actions().contains(
                ActionNamed(Window, QString::fromLatin1(base) + (side.Suffix == u'L' ? u'R' : u'L'))))
                << base << ": the other side's variant stays out of its drop-down";
        }
        // The view drop-down and the classic View menu hold this side's views only.
        QMenu *views = Button("ribViewMode")->menu();
        QMenu *viewMenu = Menus->Menu(4);
        Show(viewMenu);
        for (const char *base : {"ActReport", "ActReportLarge", "ActIcons", "ActList", "ActThumbs"}) {
            QAction *mine = ActionNamed(Window, QString::fromLatin1(base) + side.Suffix);
            QAction *theirs = ActionNamed(Window, QString::fromLatin1(base) + (side.Suffix == u'L' ? u'R' : u'L'));
            EXPECT_TRUE(views->actions().contains(mine) && viewMenu->actions().contains(mine)) << base;
            EXPECT_FALSE(views->actions().contains(theirs) || viewMenu->actions().contains(theirs)) << base;
        }
        // "Large Report" from the drop-down switches this pane and the button shows it.
        const TLVViewMode otherMode = side.Other->ViewMode();
        ActionNamed(Window, QStringLiteral("ActReportLarge") + side.Suffix)->trigger();
        EXPECT_EQ(side.Pane->ViewMode(), vmReportLarge);
        EXPECT_EQ(side.Other->ViewMode(), otherMode);
        EXPECT_EQ(Button("ribViewMode")->defaultAction(), ActionNamed(Window, QStringLiteral("ActReportLarge") + side.Suffix));

        // "Go up" from the ribbon moves this pane only.
        const QString otherPath = side.Other->ReturnPath();
        const QString expected = Slashed(QFileInfo(side.Pane->ReturnPath() + "..").canonicalFilePath());
        Button("ribActGoUpDir")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Slashed(side.Pane->ReturnPath()) == expected; }, 5000))
            << qPrintable(side.Pane->ReturnPath()) << " is not " << qPrintable(expected);
        EXPECT_EQ(side.Other->ReturnPath(), otherPath);
    }
    // A side's sheet commands wait for its Exploration sheet.
    Window->RightTabs()->setCurrentWidget(Window->EventLog());
    for (const char *name : {"actShowHideFolderTabR", "ActThumbsR", "ActFlowR", "ActShowHideTreeR", "ActShowHideDrivePaneR"})
        EXPECT_FALSE(ActionNamed(Window, name)->isEnabled()) << name;
    EXPECT_TRUE(Window->Action(TActionId::ShowHideFolderTab, TActionSide::Left)->isEnabled());
    Window->RightTabs()->setCurrentIndex(0);
    EXPECT_TRUE(Window->Action(TActionId::ShowHideFolderTab, TActionSide::Right)->isEnabled());
}

// The commands on a browsed folder are unavailable while a search pane has
// the focus, the "New item", "Current path" and "Current item" menus hidden;
// a main pane focused again makes them available.
TEST_F(Ribbon, FolderCommandsWaitForAMainPane)
{
    Open();
    const QStringList commands{"ActShowCtxtMenuDir", "ActPropDir", "ActGotoRoot", "ActGotoRootL", "ActGotoRootR",
                               "ActGoUpDir", "ActGoUpDirL", "ActGoUpDirR", "ActRefresh", "ActRefreshL", "ActRefreshR",
                               "ActMakeDir", "ActHistory", "ActHistoryL", "ActHistoryR", "actTCFNew", "actTCFNewBack",
                               "actTCFDelete", "actTCFDeleteByMenu", "actTCFShowHideTabFolders", "actShowHideFolderTab",
                               "ActEditPath", "ActLeftIsRight", "ActInvertLists", "ActThumbs", "ActFlow",
                               "ActCalcDirsSizes", "ActCalcOneDirSize", "ActShowTooltip"};
    const auto available = [&](bool expected) {
        for (const QString &name : commands)
            if (QAction *action = ActionNamed(Window, name))
                EXPECT_EQ(action->isEnabled(), expected) << name.toStdString();
        for (QMenu *menu : {Menus->NewItemMenu(), Menus->CurrentPathMenu(), Menus->CurrentItemMenu()})
            EXPECT_EQ(menu->menuAction()->isVisible(), expected) << menu->objectName().toStdString();
    };
    Focus(Window->Frame21());
    available(true);
    Window->SearchInFolder(Window->Frame21(), {FLeft});
    TFrame2 *search = Window->SearchPaneOn(Window->LeftTabs());
    ASSERT_NE(search, nullptr);
    Focus(search);
    available(false);
    Focus(Window->Frame22());
    available(true);
}

// "Copy to" and "Move to" from the ribbon open the operation dialog on the
// focused pane's selection with the other pane's folder as target; confirmed,
// the file lands there.
// The view button's label follows the pane's view; every button of the View
// tab stays where it is, so the same spot keeps hitting the same command.
TEST_F(Ribbon, TheViewTabStaysPutWhenTheViewButtonsLabelChanges)
{
    Open();
    Focus(Window->Frame21());
    ClickRibbonTab(Window.get(), 4); // View
    QToolBar *bar = Menus->Ribbon()->TabToolBar(4);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, 5000));
    const auto places = [bar] {
        bar->layout()->activate();
        QStringList out;
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            if (button->isVisible() && button->objectName().startsWith(u"rib"))
                out << button->objectName() + u'@' + QString::number(button->mapTo(bar, QPoint()).x());
        return out;
    };
    QToolButton *viewButton = Button("ribViewMode");
    ASSERT_NE(viewButton, nullptr);
    const QStringList before = places();
    ASSERT_GT(before.size(), 5);
    QStringList labels;
    for (const char *base : {"ActThumbs", "ActReportLarge", "ActList", "ActIcons", "ActReport"}) {
        QAction *view = ActionNamed(Window, QString::fromLatin1(base) + u'L');
        view->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewButton->text() == view->text(); }, 5000)) << base;
        labels << viewButton->text();
        EXPECT_EQ(places(), before) << base;
    }
    labels.removeDuplicates();
    EXPECT_GT(labels.size(), 3) << "the label changed with the view";
}

TEST_F(Ribbon, CopyToAndMoveToGoThroughTheOperationDialog)
{
    ZMTest::WriteFile(FLeft + "move.txt", "move");
    InstallOperationService();
    Open();
    TFrame2 *left = Window->Frame21();
    left->tbToolRefreshClick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && left->Controler()->ModelInUse()->SetFocusedByFileName("move.txt"); }, 5000));
    Focus(left);
    const struct
    {
        const char *Button;
        const char *File;
        const char *Content;
        bool SourceStays;
    } steps[] = {{"ribActCopyToOtherList", "file.txt", "left", true},
                 {"ribActMoveToOtherList", "move.txt", "move", false}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Button);
        for (PFSItem item : left->Controler()->ModelInUse()->Items())
            item->Selected = item->DisplayName == QLatin1String(step.File);
        Button(step.Button)->click();
        QPointer<TformFileOp> dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = Window->findChild<TformFileOp *>()) && dialog->isVisible(); }, 3000))
            << "the operation dialog opens";
        EXPECT_EQ(Slashed(PathOfAbsoluteList(dialog->PIDLTarget)), FRight);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + step.File); }, 8000));
        EXPECT_EQ(ZMTest::ReadFile(FRight + step.File), QByteArray(step.Content));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FLeft + step.File) == step.SourceStays; }, 5000))
            << "the source " << (step.SourceStays ? "stays" : "goes");
        // The dialog closes itself once its operation started.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000));
    }
    SetOperationService(nullptr);
}

TEST_F(Ribbon, CollapsedRibbonDropsTheTabToolBarDown)
{
    Open();
    TZMRibbon *ribbon = Menus->Ribbon();
    ribbon->Tabs()->setCurrentIndex(1); // Manage
    ribbon->itToggleRibbonCollapseClick();
    ASSERT_FALSE(ribbon->Expanded());
    EXPECT_FALSE(ZMSettings::ShowRibbonExpanded);
    const int collapsedHeight = ribbon->sizeHint().height();
    // No tab stands out on the collapsed ribbon.
    const auto noTabCurrent = [&] { return !ribbon->Tabs()->isTabVisible(ribbon->Tabs()->currentIndex()); };
    EXPECT_TRUE(noTabCurrent()) << ribbon->Tabs()->currentIndex();

    // Clicking "View" drops its toolbar down in the pop-up.
    ribbon->tabRibbonClick(4);
    ASSERT_TRUE(ribbon->PopupForm()->isVisible());
    EXPECT_EQ(ribbon->PopupTag(), 4);
    EXPECT_EQ(ribbon->TabToolBar(4)->window(), ribbon->PopupForm());
    EXPECT_EQ(ribbon->PopupForm()->width(), ribbon->width());
    // Clicking it again leaves it open; clicking "Tools" moves the pop-up there.
    ribbon->tabRibbonClick(4);
    EXPECT_EQ(ribbon->PopupTag(), 4);
    ribbon->tabRibbonClick(5);
    QApplication::processEvents();
    EXPECT_EQ(ribbon->PopupTag(), 5);
    EXPECT_EQ(ribbon->TabToolBar(5)->window(), ribbon->PopupForm());
    EXPECT_EQ(ribbon->TabToolBar(4)->window(), Window.get()) << "the View toolbar went back to its sheet";

    // A command run from the pop-up closes it.
    Window->Action(TActionId::SortFolder)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->PopupForm()->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->TabToolBar(5)->window() == Window.get(); }, 5000));
    ribbon->tabRibbonClick(5);
    ASSERT_TRUE(ribbon->PopupForm()->isVisible());

    // Closed with the mouse elsewhere: nothing reopens, the toolbar is home.
    ribbon->PopupForm()->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->TabToolBar(5)->window() == Window.get(); }, 5000));
    EXPECT_FALSE(ribbon->PopupForm()->isVisible());
    EXPECT_EQ(ribbon->SavRibbonActiveTab(), 5);
    EXPECT_TRUE(noTabCurrent()) << "the pop-up closed, its tab no longer stands out";
    // Closed by a press on another tab: that tab's toolbar drops down.
    ribbon->tabRibbonClick(2);
    ribbon->PopupForm()->hide();
    ribbon->popFrmRibbonOnClosePopup(3);
    EXPECT_EQ(ribbon->PopupTag(), 3);
    ribbon->PopupForm()->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->TabToolBar(3)->window() == Window.get(); }, 5000));

    // Expanding restores the full height with the last tab shown.
    ribbon->itToggleRibbonCollapseClick();
    EXPECT_TRUE(ribbon->Expanded());
    EXPECT_TRUE(ZMSettings::ShowRibbonExpanded);
    EXPECT_EQ(ribbon->Tabs()->currentIndex() + 1, ribbon->SavRibbonActiveTab());
    EXPECT_GT(ribbon->sizeHint().height(), collapsedHeight + 20);
    EXPECT_TRUE(ribbon->TabToolBar(ribbon->SavRibbonActiveTab())->isVisible());
}

// A start builds the buttons of the tab in view only; another tab's fill the
// first time it shows, bound to the focused pane's side, also when the
// collapsed ribbon drops it down.
TEST_F(Ribbon, HiddenTabsFillWhenFirstShown)
{
    const auto commands = [this](int tag) {
        int count = 0;
        for (QToolButton *button : Menus->Ribbon()->TabToolBar(tag)->findChildren<QToolButton *>())
            count += !button->objectName().startsWith(QLatin1String("qt_"));
        return count;
    };
    Open();
    EXPECT_GT(commands(1), 0);
    for (int tag = 2; tag <= 5; ++tag)
        EXPECT_EQ(commands(tag), 0) << tag;
    // Filling a tab leaves the ribbon's height, and so the panes, where they are.
    QApplication::processEvents();
    const int height = Menus->Ribbon()->height();
    for (int tag : {2, 3, 5, 1}) {
        ClickRibbonTab(Window.get(), tag);
        QApplication::processEvents();
        EXPECT_EQ(Menus->Ribbon()->height(), height) << tag;
    }
    Focus(Window->Frame22());
    ClickRibbonTab(Window.get(), 4); // View
    QApplication::processEvents();
    EXPECT_EQ(Menus->Ribbon()->height(), height);
    QToolButton *opposite = Button("ribActOpenInOppositePane");
    ASSERT_NE(opposite, nullptr);
    EXPECT_TRUE(opposite->isVisible());
    EXPECT_EQ(opposite->defaultAction(), Window->Action(TActionId::OpenInOppositePane, TActionSide::Right));
    ASSERT_NE(Button("ribViewMode"), nullptr);
    EXPECT_TRUE(Button("ribViewMode")->defaultAction()->objectName().endsWith(u'R'));

    Window.reset();
    ZMSettings::ShowRibbonExpanded = false;
    Open();
    for (int tag = 1; tag <= 5; ++tag)
        EXPECT_EQ(commands(tag), 0) << "collapsed: " << tag;
    ClickRibbonTab(Window.get(), 5); // Tools
    ASSERT_EQ(Menus->Ribbon()->PopupTag(), 5);
    ASSERT_NE(Button("ribactDiff"), nullptr);
    EXPECT_TRUE(Button("ribactDiff")->isVisible());
}

TEST_F(Ribbon, ClassicMenusReplaceTheRibbonAndBack)
{
    Open();
    EXPECT_TRUE(Menus->Ribbon()->isVisible());
    EXPECT_FALSE(Menus->MainMenu()->isVisible());
    EXPECT_FALSE(Window->MainToolBar()->isVisible());
    Menus->Ribbon()->SwitchToMenusButton()->click();
    EXPECT_FALSE(Menus->Ribbon()->isVisible());
    EXPECT_TRUE(Menus->MainMenu()->isVisible());
    EXPECT_TRUE(Window->MainToolBar()->isVisible());
    EXPECT_TRUE(ZMSettings::ShowOldToolbars);

    // The choice survives a restart.
    Window->SaveEverything();
    Window.reset();
    LoadSettings(SettingsFilePath);
    ASSERT_TRUE(ZMSettings::ShowOldToolbars);
    Open();
    EXPECT_TRUE(Menus->MainMenu()->isVisible());
    EXPECT_FALSE(Menus->Ribbon()->isVisible());

    QAction *toRibbon = Menus->Menu(3)->findChild<QAction *>(QStringLiteral("itSwitchToRibbonUI"));
    ASSERT_NE(toRibbon, nullptr);
    toRibbon->trigger();
    EXPECT_TRUE(Menus->Ribbon()->isVisible());
    EXPECT_FALSE(Menus->MainMenu()->isVisible());
    EXPECT_FALSE(ZMSettings::ShowOldToolbars);
}

// In classic-menu mode the ribbon is gone: each of its commands and each of
// its drop-down menus has a place in the menu bar's menus (or, for the
// history, on the main toolbar that shows with them).
TEST_F(Ribbon, EveryRibbonCommandHasAPlaceInTheClassicMenus)
{
    Open();
    const auto idOf = [this](QAction *action, TActionId *id) {
        TActionSide side;
        return IsWindowAction(action) && FindActionByName(action->objectName(), id, &side);
    };
    QSet<TActionId> onRibbon;
    QStringList ribbonMenus;
    for (int tag = 1; tag <= 5; ++tag) {
        ClickRibbonTab(Window.get(), tag);
        for (QToolButton *button : Menus->Ribbon()->TabToolBar(tag)->findChildren<QToolButton *>()) {
            TActionId id;
            if (idOf(button->defaultAction(), &id))
                onRibbon.insert(id);
            if (QMenu *menu = button->menu()) {
                if (!menu->title().isEmpty())
                    ribbonMenus << menu->title();
                Show(menu);
                for (QAction *entry : menu->actions())
                    if (idOf(entry, &id))
                        onRibbon.insert(id);
            }
        }
    }
    ASSERT_GT(onRibbon.size(), 40);

    Menus->Ribbon()->SwitchToMenusButton()->click();
    ASSERT_TRUE(Menus->MainMenu()->isVisible());
    QSet<TActionId> inMenus;
    QStringList classicMenus;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        Show(menu);
        classicMenus << menu->title();
        for (QAction *entry : menu->actions()) {
            TActionId id;
            if (idOf(entry, &id)) // also one with a drop-down (Backward's history)
                inMenus.insert(id);
            if (entry->menu())
                walk(entry->menu());
        }
    };
    for (QAction *top : Menus->MainMenu()->actions())
        walk(top->menu());
    // The main toolbar shows with them: its back and forward buttons drop the history down.
    ASSERT_TRUE(Window->MainToolBar()->isVisible());
    for (QToolButton *button : Window->MainToolBar()->findChildren<QToolButton *>())
        if (button->menu())
            walk(button->menu());
    for (const TActionId id : onRibbon)
        EXPECT_TRUE(inMenus.contains(id)) << ActionSpec(id).Name << " is on the ribbon only";
    for (const QString &title : ribbonMenus)
        EXPECT_TRUE(classicMenus.contains(title)) << title.toStdString() << " is on the ribbon only";
}

// With classic menus, what the ribbon's View and Tools tabs and the current
// path offer stays reachable: the focused side's tree and drive panel
// (checked as they are), disk properties, and the focused side's "Add ...
// path to Favorites".
TEST_F(Ribbon, ClassicMenusReachTheTreeTheDrivesDiskPropertiesAndFavorites)
{
    ZMSettings::ShowOldToolbars = true;
    Open();
    ASSERT_TRUE(Menus->MainMenu()->isVisible());
    Focus(Window->Frame22());
    QMenu *view = Menus->Menu(4);
    Show(view);
    QAction *tree = Window->Action(TActionId::ShowHideTree, TActionSide::Right);
    EXPECT_TRUE(view->actions().contains(tree));
    EXPECT_TRUE(view->actions().contains(Window->Action(TActionId::ShowHideDrivePane, TActionSide::Right)));
    EXPECT_FALSE(view->actions().contains(Window->Action(TActionId::ShowHideTree, TActionSide::Left)));
    EXPECT_FALSE(tree->isChecked());
    tree->trigger();
    EXPECT_TRUE(Window->Frame22()->SidePanels()->TreeOpen());
    EXPECT_FALSE(Window->Frame21()->SidePanels()->TreeOpen());
    Show(view);
    EXPECT_TRUE(tree->isChecked());

    QMenu *tools = Menus->Menu(3);
    Show(tools);
    QAction *disk = Window->Action(TActionId::DiskProperties);
    EXPECT_TRUE(tools->actions().contains(disk));
    EXPECT_TRUE(disk->isEnabled()) << "a folder on a mounted volume";

    auto *path = Window->findChild<QMenu *>(QStringLiteral("ZMCurrentMainDir1"));
    ASSERT_NE(path, nullptr);
    Show(Menus->Menu(0));
    Show(path);
    QAction *addLeft = Window->Action(TActionId::AddLeftPathToFav);
    QAction *addRight = Window->Action(TActionId::AddRightPathToFav);
    EXPECT_TRUE(path->actions().contains(addRight));
    EXPECT_TRUE(addRight->isVisible());
    EXPECT_FALSE(addLeft->isVisible()) << "only the focused side's";
    emit path->aboutToHide();
    EXPECT_TRUE(addLeft->isVisible()) << "the favourites menus show both again";

    // Navigate > Favorites lists the favourites after its commands: "index alias".
    ASSERT_TRUE(Window->Favorites()->List().AddFav(PathToPIDL(FRight + "inner"), QString(), QStringLiteral("In&ner")));
    Window->Favorites()->ListChanged();
    auto *favorites = Menus->Menu(5)->findChild<QMenu *>(QStringLiteral("MenuFavorites"));
    ASSERT_NE(favorites, nullptr);
    const auto listed = [&] {
        QList<QAction *> found;
        for (QAction *entry : favorites->actions())
            if (entry->text() == QString::number(entry->data().toInt()) + QStringLiteral(" In&&ner"))
                found << entry;
        return found;
    };
    Show(Menus->Menu(5));
    ASSERT_EQ(listed().size(), 1);
    Show(Menus->Menu(5)); // opened again, the list is not doubled
    ASSERT_EQ(listed().size(), 1);
    Focus(Window->Frame21());
    listed().first()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slashed(Window->Frame21()->ReturnPath()) == FRight + "inner/"; }, 5000));
}

TEST(RibbonMenuCaption, AmpersandsDoubledAndLongTextsCut)
{
    const struct
    {
        QString Text;
        QString Caption;
    } cases[] = {
        {"/home/me/R&D", "/home/me/R&&D"},
        {QString(60, u'x'), QString(60, u'x')},
        {QString(70, u'y'), QString(50, u'y') + "..."},
        {QString(59, u'a') + "&", QString(50, u'a') + "..."}, // 61 once doubled
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmRibbonMenus::MenuCaption(c.Text), c.Caption) << c.Text.toStdString();
}

// What the "››" of a narrow ribbon drops down, as the menu shows it: its
// entries' captions, "|" for a separator between two entries.
QStringList OverflowEntries(QToolButton *overflow)
{
    emit overflow->menu()->aboutToShow();
    QStringList shown;
    for (QAction *entry : overflow->menu()->actions()) {
        if (!entry->isSeparator())
            shown << entry->text();
        else if (!shown.isEmpty() && shown.last() != u"|")
            shown << QStringLiteral("|");
    }
    if (!shown.isEmpty() && shown.last() == u"|")
        shown.removeLast();
    return shown;
}

// The commands cut off a narrow ribbon are dropped down by its "››",
// whether a button, a column of buttons or a menu button holds them, also
// when nothing but such widgets is cut off.
TEST(RibbonOverflow, DropsDownTheCommandsCutOff)
{
    TZMRibbon ribbon;
    QToolBar *bar = ribbon.TabToolBar(1);
    QAction first(QStringLiteral("First")), upper(QStringLiteral("Upper")), lower(QStringLiteral("Lower")),
        last(QStringLiteral("Last"));
    auto button = [](QWidget *parent, QAction *action) {
        auto *made = new QToolButton(parent);
        made->setDefaultAction(action);
        return made;
    };
    // Wider than the ribbon's tab row, so that the bar can run out of room.
    auto *wide = new QWidget(bar);
    wide->setFixedWidth(600);
    bar->addWidget(wide);
    bar->addWidget(button(bar, &first));
    bar->addSeparator();
    auto *column = new QWidget(bar);
    auto *stacked = new QVBoxLayout(column);
    stacked->addWidget(button(column, &upper));
    stacked->addWidget(button(column, &lower));
    bar->addWidget(column);
    bar->addSeparator();
    auto *themesButton = new QToolButton(bar);
    themesButton->setText(QStringLiteral("Themes"));
    auto *themes = new QMenu(themesButton);
    themes->addAction(QStringLiteral("Dark"));
    themesButton->setMenu(themes);
    bar->addWidget(themesButton);
    QToolButton *lastButton = button(bar, &last);
    bar->addWidget(lastButton);
    ribbon.resize(1800, ribbon.sizeHint().height());
    ribbon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ribbon));
    QToolButton *overflow = ribbon.OverflowButton(1);
    ASSERT_NE(overflow, nullptr);
    ASSERT_NE(overflow->menu(), nullptr);
    EXPECT_FALSE(overflow->isVisible()) << "everything fits";

    const struct
    {
        QWidget *FirstCut;
        QStringList Listed;
    } cases[] = {
        {lastButton, {"Last"}},
        {themesButton, {"Themes", "Last"}},
        {column, {"Upper", "Lower", "|", "Themes", "Last"}},
    };
    for (const auto &c : cases) {
        // Narrowed until that widget is cut off.
        for (int width = ribbon.width(); width > 50 && !c.FirstCut->isHidden(); --width)
            ribbon.resize(width, ribbon.height());
        const std::string where = c.Listed.first().toStdString();
        ASSERT_TRUE(overflow->isVisible()) << where;
        EXPECT_TRUE(overflow->isEnabled()) << where;
        EXPECT_EQ(OverflowEntries(overflow), c.Listed) << where;
    }
    // A menu button's entry opens its menu; a button's entry is its action.
    QAction *themesEntry = nullptr;
    for (QAction *entry : overflow->menu()->actions())
        if (entry->text() == u"Themes")
            themesEntry = entry;
    ASSERT_NE(themesEntry, nullptr);
    EXPECT_EQ(themesEntry->menu(), themes);
    EXPECT_TRUE(overflow->menu()->actions().contains(&last));
}

// In a narrow window the Tools tab's last commands, Preferences among them,
// are one click away: the "››" pop-up opens and lists them.
TEST_F(Ribbon, NarrowWindowReachesPreferencesThroughTheOverflow)
{
    Open();
    TZMRibbon *ribbon = Menus->Ribbon();
    ribbon->Tabs()->setCurrentIndex(4); // Tools
    Window->resize(640, Window->height());
    QToolButton *preferences = Button("ribActPreferences");
    ASSERT_NE(preferences, nullptr);
    QToolButton *overflow = ribbon->OverflowButton(5);
    ASSERT_NE(overflow, nullptr);
    // The bar is laid out anew for the width: what the event loop has to do
    // for it is done before each look.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return preferences->isHidden() && overflow->isVisible();
    }, 5000)) << "the window is narrow enough to cut it off";
    ASSERT_TRUE(overflow->isVisible());
    ASSERT_TRUE(overflow->isEnabled());

    QPointer<QMenu> popup = overflow->menu();
    bool shown = false;
    QSize size;
    QList<QAction *> entries;
    QTimer::singleShot(50, [&] {
        shown = popup->isVisible();
        size = popup->size();
        entries = popup->actions();
        popup->close();
    });
    overflow->showMenu();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(entries.contains(Window->Action(TActionId::Preferences)));
    QStringList submenus;
    for (QAction *entry : entries)
        if (entry->menu())
            submenus << entry->menu()->objectName();
    EXPECT_TRUE(submenus.contains(QStringLiteral("popMenuThemes"))) << submenus.join(u',').toStdString();
    EXPECT_TRUE(submenus.contains(QStringLiteral("popMenuLanguages"))) << submenus.join(u',').toStdString();
    // Tall enough for every entry, not the empty pop-up's stub.
    EXPECT_GT(size.height(), 3 * QFontMetrics(popup->font()).height()) << size.height();
    EXPECT_FALSE(entries.contains(Window->Action(TActionId::Diff))) << "shown on the bar already";
}

// File menu: the focused pane's path and item, and the "New item" menu built
// at the first idle moment.
TEST_F(Ribbon, FileMenuShowsThePaneAndNewItemsAreBuiltWhenIdle)
{
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menus->ShellNewBuilt(); }, 10000)) << "built once the start has settled";
    EXPECT_FALSE(Menus->NewItemMenu()->actions().isEmpty());

    Focus(Window->Frame21());
    Window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName(QStringLiteral("file.txt"));
    Menus->MainMenuClick(0);
    EXPECT_EQ(Menus->CurrentPathMenu()->title(), TfrmRibbonMenus::MenuCaption(Window->Frame21()->ReturnPath()));
    EXPECT_EQ(Menus->CurrentItemMenu()->title(), QStringLiteral("file.txt"));

    // A new item goes into the focused pane's folder.
    Focus(Window->Frame22());
    const auto entryOf = [&](int choice) -> QAction * {
        for (QAction *entry : Menus->NewItemMenu()->actions())
            if (!entry->isSeparator() && entry->data().toInt() == choice)
                return entry;
        return nullptr;
    };
    QAction *folder = entryOf(ZMNewFolder);
    ASSERT_NE(folder, nullptr);
    const auto entries = [](const QString &path) { return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList leftBefore = entries(FLeft);
    folder->trigger();
    EXPECT_TRUE(entries(FRight).contains(ZMText("ZMNewFolderName"))) << entries(FRight).join(u',').toStdString();
    EXPECT_EQ(entries(FLeft), leftBefore);
    // A shortcut points to the focused pane's focused item.
    ASSERT_TRUE(Window->Frame22()->Controler()->ModelInUse()->SetFocusedByFileName(QStringLiteral("inner")));
    ASSERT_NE(entryOf(ZMNewShortcut), nullptr);
    entryOf(ZMNewShortcut)->trigger();
    EXPECT_EQ(QFileInfo(Slashed(FRight) + "inner (2)").symLinkTarget(), Slashed(FRight) + "inner");

    // A virtual folder is named by its name, not its parsing name, and takes no new item.
    Focus(Window->Frame21());
    Window->Frame21()->ChangePath(quint8(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Frame21()->ReturnIsPathVirtual() && !Window->Frame21()->IsRefreshing(); }, 5000));
    Menus->MainMenuClick(0);
    EXPECT_EQ(Menus->CurrentPathMenu()->title(), TfrmRibbonMenus::MenuCaption(GetPIDLDisplayName(Window->Frame21()->FullPIDL())));
    EXPECT_FALSE(Menus->CurrentPathMenu()->title().contains("::{"));
    EXPECT_FALSE(Menus->NewItemMenu()->menuAction()->isVisible());
}

TEST_F(Ribbon, SortColumnsHistoryAndLanguagesFillWhenOpened)
{
    Open();
    TFrame2 *right = Window->Frame22();
    Focus(right);
    QMenu menu;
    Menus->FillSortColumnMenu(&menu, right);
    QHeaderView *header = right->Views()->ReportHeader();
    int visible = 0;
    for (int i = 0; i < header->count(); ++i)
        visible += header->isSectionHidden(i) ? 0 : 1;
    ASSERT_EQ(menu.actions().size(), visible);
    const int sorted = right->Controler()->SortColumn();
    for (QAction *entry : menu.actions())
        EXPECT_EQ(entry->isChecked(), entry->data().toInt() == sorted) << entry->text().toStdString();
    // Sorting by another column sorts the right pane only.
    QAction *other = menu.actions().value(sorted == 0 ? 1 : 0);
    const int leftSort = Window->Frame21()->Controler()->SortColumn();
    other->trigger();
    EXPECT_EQ(right->Controler()->SortColumn(), other->data().toInt());
    EXPECT_EQ(Window->Frame21()->Controler()->SortColumn(), leftSort);

    // Backward entries carry their history index and go back there.
    right->ChangePath(FRight + "inner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Slashed(right->ReturnPath()) == FRight + "inner/"; }, 5000));
    Menus->FillHistoryMenu(&menu, right, QStringLiteral("Backward"));
    ASSERT_FALSE(menu.actions().isEmpty());
    QAction *back = menu.actions().first();
    EXPECT_EQ(Slashed(back->statusTip()), FRight);
    EXPECT_EQ(back->text(), QDir(FRight).dirName()) << "captioned with the folder's display name";
    EXPECT_EQ(back->data().toInt(), right->History().CurrentIndex() - 1);
    back->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slashed(right->ReturnPath()) == FRight; }, 5000))
        << qPrintable(right->ReturnPath()) << " is not " << qPrintable(FRight);
    // The main toolbar's Forward drops the same entries down, now the way back.
    auto *forward = qobject_cast<QToolButton *>(Window->MainToolBar()->widgetForAction(Window->Action(TActionId::Forward)));
    ASSERT_TRUE(forward && forward->menu());
    Show(forward->menu());
    ASSERT_EQ(forward->menu()->actions().size(), 1);
    EXPECT_EQ(Slashed(forward->menu()->actions().first()->statusTip()), FRight + "inner/");
    Menus->FillHistoryMenu(&menu, right, QStringLiteral("History"));
    int checked = 0;
    for (QAction *entry : menu.actions())
        checked += entry->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1) << "the current path is checked";

    // Languages: the language in force is checked.
    ZMSettings::LanguageID = ZMBuiltinLangID;
    Menus->FillLanguagesMenu(&menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().first()->data().toInt(), ZMBuiltinLangID);
    EXPECT_TRUE(menu.actions().first()->isChecked());
}

// The Back drop-down's entry for the Desktop, which no path leads back to,
// is named as the Desktop is and goes back to the Desktop itself.
TEST_F(Ribbon, ABackwardEntryOfTheDesktopIsNamedSoAndGoesBackToIt)
{
    Open();
    TFrame2 *right = Window->Frame22();
    Focus(right);
    right->ChangePath(quint8(1)); // the Desktop
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->FullPIDL().IsDesktop() && !right->IsRefreshing(); }, 5000));
    right->ChangePath(FRight + "inner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Slashed(right->ReturnPath()) == FRight + "inner/"; }, 5000));
    QMenu menu;
    Menus->FillHistoryMenu(&menu, right, QStringLiteral("Backward"));
    ASSERT_FALSE(menu.actions().isEmpty());
    QAction *desktop = menu.actions().first();
    EXPECT_EQ(desktop->text(), GetPIDLDisplayName(ItemIdList::Desktop())) << desktop->toolTip().toStdString();
    desktop->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->FullPIDL().IsDesktop() && !right->IsRefreshing(); }, 5000))
        << qPrintable(right->ReturnPath());
    EXPECT_TRUE(right->History().CanGoForward());
}

// Choosing a language from its menu gives the ribbon, the menus and the
// commands their texts in it, and choosing the built-in one gives them back.
TEST_F(Ribbon, LanguageMenuRetranslates)
{
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng", "[Language]\nID=1036\nName=Testish\n[Texts]\nRibbonHome=Maison\n"
                                           "MenuView=&Vue\nMenuSplitter=Partage\nActGoUpDir=Monter\n"
                                           "ZMCommSimpleFile=Fichier simple\n");
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    Open();
    const auto newItemTexts = [this] {
        QStringList texts;
        for (const QAction *entry : Menus->NewItemMenu()->actions())
            texts << entry->text();
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menus->ShellNewBuilt(); }, 10000));
    ASSERT_TRUE(newItemTexts().contains(QStringLiteral("Simple file"))) << newItemTexts().join(u',').toStdString();
    ASSERT_TRUE(ChooseLanguage(1036));
    // The new-item entries, made once the start had settled, follow too.
    EXPECT_TRUE(newItemTexts().contains(QStringLiteral("Fichier simple"))) << newItemTexts().join(u',').toStdString();
    EXPECT_EQ(ZMSettings::LanguageID, 1036);
    EXPECT_EQ(Menus->Ribbon()->Tabs()->tabText(0), QStringLiteral("Maison"));
    EXPECT_EQ(Menus->Menu(4)->title(), QStringLiteral("&Vue"));
    EXPECT_EQ(Window->Action(TActionId::GoUpDir, TActionSide::Right)->text(), QStringLiteral("Monter"));
    QStringList titles;
    for (const QMenu *sub : Menus->Menu(4)->findChildren<QMenu *>())
        titles << sub->title();
    EXPECT_TRUE(titles.contains(QStringLiteral("Partage"))) << titles.join(u',').toStdString();

    ASSERT_TRUE(ChooseLanguage(ZMBuiltinLangID));
    EXPECT_EQ(Menus->Ribbon()->Tabs()->tabText(0), QStringLiteral("Home"));
    EXPECT_EQ(Window->Action(TActionId::GoUpDir, TActionSide::Right)->text(), QStringLiteral("Go up"));
}

// Choosing a language from its menu re-labels at once what the window shows
// beside its commands: the sheet tabs of both sides, the title, the
// favourites bar's manager button, the panes' folder names and the size
// units in their status lines; and the built-in language gives them back.
TEST_F(Ribbon, LanguageMenuRelabelsTheSheetsTitleFavouritesAndPaneTexts)
{
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng",
                      QStringLiteral("[Language]\nID=1043\nName=Testisch\n[Texts]\nMainTabExploration=Erkundung\n"
                                     "MainTabPreview=Vorschau\nMainTabEventsLog=Ereignisse\nZMAdminInstance=Verwalter\n"
                                     "ActFavoritesManager=Lesezeichenverwaltung\nZMShellFileSystemRoot=Dateisystem\n"
                                     "ZMShellHome=Zuhause\nZMShellComputer=Rechner\nZMUnitByte=Oktett\n")
                          .toUtf8());
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    Open();
    QAction *managerButton = Window->Favorites()->Bar()->findChild<QAction *>(QStringLiteral("tbFavManager"));
    ASSERT_NE(managerButton, nullptr);
    const auto texts = [this, managerButton] {
        QStringList shown;
        for (QTabWidget *tabs : {Window->LeftTabs(), Window->RightTabs()})
            for (int index = 0; index < tabs->count(); ++index)
                shown << tabs->tabText(index);
        shown << managerButton->text();
        for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()})
            shown << pane->CrumbBar()->SegmentCaption(0) << pane->StatusBars()->SelectionStats()->text();
        return shown.join(u'|');
    };
    const QString english = texts();
    ASSERT_TRUE(english.contains(QStringLiteral("Events Log"))) << english.toStdString();

    ASSERT_TRUE(ChooseLanguage(1043));
    const QString german = texts();
    EXPECT_EQ(german.count(QStringLiteral("Erkundung")), 2) << german.toStdString();
    EXPECT_EQ(german.count(QStringLiteral("Vorschau")), 2) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("|Ereignisse|"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("|Lesezeichenverwaltung|"))) << german.toStdString();
    for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()}) {
        const QString root = pane->CrumbBar()->SegmentCaption(0);
        EXPECT_TRUE(QStringList({QStringLiteral("Rechner"), QStringLiteral("Dateisystem"), QStringLiteral("Zuhause")})
                        .contains(root))
            << root.toStdString();
        const QString selection = pane->StatusBars()->SelectionStats()->text();
        EXPECT_TRUE(selection.contains(QStringLiteral("0 Oktett"))) << selection.toStdString();
    }
    EXPECT_EQ(Window->windowTitle().contains(QStringLiteral("Verwalter")), UserIsAdministrator())
        << Window->windowTitle().toStdString();

    ASSERT_TRUE(ChooseLanguage(ZMBuiltinLangID));
    EXPECT_EQ(texts(), english);
    EXPECT_FALSE(Window->windowTitle().contains(QStringLiteral("Verwalter"))) << Window->windowTitle().toStdString();
}

// The type texts of a folder listed before a language is chosen (folder,
// link to a folder, link to nothing) follow the language at once, and come
// back with the built-in one, without the folder being listed again.
TEST_F(Ribbon, TheTypesOfAListedFolderFollowTheLanguageChosen)
{
    ASSERT_EQ(::symlink("inner", QFile::encodeName(FRight + "to-inner").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(FRight + "to-nowhere").constData()), 0);
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng", "[Language]\nID=1050\nName=Typish\n[Texts]\nZMShellFileFolder=Dossier\n"
                                           "ZMShellTypeOfLink=%1 (lien)\nZMShellBrokenLink=Lien vers rien\n");
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    Open();
    TFrame2 *right = Window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const auto rowTexts = [&](const char *name) {
        const int row = ZMTest::ListedRowOfFile(model, QString::fromLatin1(name));
        QStringList texts;
        for (int column = 0; column < right->Views()->CurrentListView()->model()->columnCount(); ++column)
            texts << right->Views()->QueryText(row, column);
        return texts;
    };
    const struct
    {
        const char *Name;
        QString English, French;
    } cases[] = {{"inner", QStringLiteral("Folder"), QStringLiteral("Dossier")},
                 {"to-inner", QStringLiteral("Folder (link)"), QStringLiteral("Dossier (lien)")},
                 {"to-nowhere", QStringLiteral("Link to nothing"), QStringLiteral("Lien vers rien")}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(model, QStringLiteral("to-nowhere")) >= 0; }, 5000));
    for (const auto &c : cases)
        ASSERT_TRUE(rowTexts(c.Name).contains(c.English)) << c.Name << ": " << rowTexts(c.Name).join(u'|').toStdString();

    ASSERT_TRUE(ChooseLanguage(1050));
    for (const auto &c : cases)
        EXPECT_TRUE(rowTexts(c.Name).contains(c.French)) << c.Name << ": " << rowTexts(c.Name).join(u'|').toStdString();
    ASSERT_TRUE(ChooseLanguage(ZMBuiltinLangID));
    for (const auto &c : cases)
        EXPECT_TRUE(rowTexts(c.Name).contains(c.English)) << c.Name << ": " << rowTexts(c.Name).join(u'|').toStdString();
}

// Answers the next task dialog with the given button.
void AnswerNextDialog(int result)
{
    QTimer::singleShot(0, [result] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget()))
            form->done(result);
    });
}

TEST_F(Ribbon, SkinsLoadFromFiles)
{
    Open();
    const QString folder = ZMTest::NewTempFolder("skins");
    ZMTest::WriteFile(folder + "noname.skn", "[Skin]\nDark=1\n");
    ZMTest::WriteFile(folder + "ocean.skn", "[Skin]\nName=Ocean\nBase=Dark\n[Colors]\nBackground=#103050\n");
    TZMSkinManager &skins = TZMSkinManager::Instance();

    AnswerNextDialog(mrOk);
    EXPECT_TRUE(Menus->LoadSkinFromFile(folder + "noname.skn").isEmpty());

    EXPECT_EQ(Menus->LoadSkinFromFile(folder + "ocean.skn"), QStringLiteral("Ocean"));
    EXPECT_EQ(skins.CurrentSkinName(), QStringLiteral("Ocean"));
    const QString copy = DataFolder + "Skins/ocean.skn";
    EXPECT_EQ(ZMTest::ReadFile(copy), ZMTest::ReadFile(folder + "ocean.skn"));

    // Loaded already: No switches to the loaded one and copies nothing.
    skins.SetCurrentSkin(QStringLiteral("Default"));
    ZMTest::WriteFile(folder + "ocean.skn", "[Skin]\nName=Ocean\n[Colors]\nBackground=#ffffff\n");
    AnswerNextDialog(mrNo);
    EXPECT_EQ(Menus->LoadSkinFromFile(folder + "ocean.skn"), QStringLiteral("Ocean"));
    EXPECT_EQ(skins.CurrentSkinName(), QStringLiteral("Ocean"));
    EXPECT_EQ(skins.Skin("Ocean").Colors[skBackground], QColor("#103050"));
    EXPECT_TRUE(ZMTest::ReadFile(copy).contains("#103050")) << "an existing copy is not overwritten";

    QMenu themes;
    Menus->FillSkinsMenu(&themes);
    ASSERT_GE(themes.actions().size(), 3);
    EXPECT_EQ(themes.actions().first()->text(), QStringLiteral("Dark"));
    // A skin chosen is kept in the settings file at once, not only at the end.
    themes.actions().first()->trigger();
    EXPECT_EQ(skins.CurrentSkinName(), QStringLiteral("Dark"));
    EXPECT_EQ(TZMIniFile(SettingsFilePath).ReadString("General", "LastTheme", {}), QStringLiteral("Dark"));
    skins.SetCurrentSkin(QStringLiteral("Default"));
    EXPECT_EQ(TZMIniFile(SettingsFilePath).ReadString("General", "LastTheme", {}), QStringLiteral("Default"));
}

} // namespace

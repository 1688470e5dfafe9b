// The action table: every command's name resolves, no key is bound twice
// where it acts, the ribbon, the menus and the bars show what the table
// places, and a pane's list hands its command keys to the table once.
#include "zmMainWindowFixture.h"

#include "app/uActionTable.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"

#include <QSet>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

std::string StdText(const QString &text) { return text.toStdString(); }

bool HasFocusedVariant(TActionId id) { return ActionSpec(id).Sides != TActionSides::Pair; }
bool HasSideVariants(TActionId id) { return ActionSpec(id).Sides != TActionSides::One; }

TEST(ActionTable, EveryVariantHasANameOfItsOwnThatResolves)
{
    std::set<QString> seen;
    for (const TActionSpec &spec : ActionSpecs()) {
        ASSERT_EQ(&ActionSpec(spec.Id), &spec) << spec.Name;
        for (const TActionSide side : ActionVariants(spec.Id)) {
            const QString name = ActionName(spec.Id, side);
            EXPECT_FALSE(name.contains(u'%')) << StdText(name);
            EXPECT_TRUE(seen.insert(name).second) << StdText(name) << " names two commands";
            TActionId id;
            TActionSide found;
            ASSERT_TRUE(FindActionByName(name, &id, &found)) << StdText(name);
            EXPECT_TRUE(id == spec.Id && found == side) << StdText(name);
        }
    }
    TActionId id;
    TActionSide side;
    EXPECT_FALSE(FindActionByName(QStringLiteral("ActGoUpDirX"), &id, &side));
    EXPECT_FALSE(FindActionByName(QStringLiteral("ActRenameL"), &id, &side)) << "a command of one action has no sides";
    // The pair's variants fill in the side where the name asks for it.
    EXPECT_EQ(ActionName(TActionId::ShowListTB, TActionSide::Left), QStringLiteral("ActShowLListTB"));
    EXPECT_EQ(ActionName(TActionId::OpenInOppositePane, TActionSide::Right), QStringLiteral("ActOpenInOppositePaneR"));
}

// A place shows a command's focused action or its side's variant; a command
// without the variant an entry asks for cannot be placed there.
TEST(ActionTable, EveryPlacedEntryNamesACommandWithThatVariant)
{
    for (int index = 0; index < int(TPlace::Count); ++index) {
        const TPlaceSpec &place = PlaceSpec(TPlace(index));
        ASSERT_EQ(int(place.Place), index);
        EXPECT_FALSE(place.Entries.empty()) << index;
        for (const TPlaced &entry : place.Entries) {
            switch (entry.Kind) {
            case TPlacedKind::Action:
            case TPlacedKind::Large:
                ASSERT_LT(int(entry.Id), ActionCount) << "place " << index;
                EXPECT_TRUE(HasFocusedVariant(entry.Id)) << ActionSpec(entry.Id).Name;
                EXPECT_TRUE(PlacesOf(entry.Id).contains(place.Place));
                break;
            case TPlacedKind::Side:
            case TPlacedKind::LargeSide:
                ASSERT_LT(int(entry.Id), ActionCount) << "place " << index;
                EXPECT_TRUE(HasSideVariants(entry.Id)) << ActionSpec(entry.Id).Name;
                break;
            case TPlacedKind::Submenu:
                ASSERT_LT(int(entry.Sub), int(TPlace::Count));
                EXPECT_NE(PlaceSpec(entry.Sub).TextKey, nullptr) << "a submenu has a title";
                break;
            case TPlacedKind::Dynamic:
                EXPECT_NE(entry.Key, nullptr);
                break;
            case TPlacedKind::Column:
            case TPlacedKind::Separator:
                break;
            }
        }
    }
}

// Every command is somewhere a user finds it: a ribbon tab, a menu, a toolbar
// or a key. The exceptions are reached otherwise, as said beside each.
TEST(ActionTable, EveryCommandCanBeReached)
{
    const QSet<QString> elsewhere{
        "actDummy", "ActDummySort",                       // placeholders, no effect
        "actTCFDeleteByMenu", "actTCFShowHideTabFolders", // the pane's folder-tab menu
        "ActLVCheckBoxes", "ActLVRectangleMarquee", "ActThumbInInfoTip", "ActLVAutoShowInfotip", // the Options dialog
        "ActCloseAllListers", // "Close all" of the viewers menus
        "ActHistory",         // its list is the History drop-down of the ribbon and of Navigate
        // Short (8.3) names: none of the file systems here has them.
        "ActCopyFileName83", "ActCopyFileNameList83", "ActCopyFileDir83", "ActCopyFileDirList83",
        "ActCopyFilePath83", "ActCopyFilePathList83",
    };
    for (const TActionSpec &spec : ActionSpecs()) {
        bool keyed = false;
        for (const TActionKey &key : spec.Keys)
            keyed = keyed || key.IsSet();
        bool placed = !PlacesOf(spec.Id).isEmpty();
        for (int index = 0; index < int(TPlace::Count) && !placed; ++index)
            for (const TPlaced &entry : PlaceSpec(TPlace(index)).Entries)
                placed = placed || (entry.Id == spec.Id && entry.Kind != TPlacedKind::Dynamic);
        EXPECT_TRUE(keyed || placed || elsewhere.contains(QString::fromLatin1(spec.Name))) << spec.Name;
    }
}

// The window's keys act wherever the window has the focus, a pane list's keys
// while the list has it (and the window's with them): none of them twice.
TEST(ActionTable, NoKeyIsBoundTwiceInOneContext)
{
    std::map<QKeyCombination, std::string, bool (*)(QKeyCombination, QKeyCombination)> window(
        [](QKeyCombination a, QKeyCombination b) { return a.toCombined() < b.toCombined(); });
    auto list = window;
    int bound = 0;
    for (const TActionSpec &spec : ActionSpecs())
        for (const TActionKey &key : spec.Keys) {
            if (!key.IsSet())
                continue;
            ++bound;
            EXPECT_TRUE(ActionVariants(spec.Id).contains(key.Side)) << spec.Name << ": its key sits on no variant";
            const std::string name = StdText(ActionName(spec.Id, key.Side));
            auto &context = key.Context == TKeyContext::PaneList ? list : window;
            const auto [at, added] = context.emplace(key.Key, name);
            EXPECT_TRUE(added) << StdText(QKeySequence(key.Key).toString()) << " binds " << at->second << " and " << name;
        }
    for (const auto &[key, name] : list)
        EXPECT_FALSE(window.contains(key)) << StdText(QKeySequence(key).toString()) << " of the list's " << name
                                           << " is the window's " << window.at(key) << " too";
    // The keys the pane's list used to bind by hand are the table's now.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_F2), QKeyCombination(Qt::Key_Backspace),
                                      QKeyCombination(Qt::Key_F5), Qt::ALT | Qt::Key_Up, Qt::ALT | Qt::Key_Left,
                                      Qt::ALT | Qt::Key_Right})
        EXPECT_TRUE(window.contains(key) || list.contains(key)) << StdText(QKeySequence(key).toString());
    EXPECT_GE(bound, 20);
}

class ActionTableWindow : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        QDir().mkpath(FLeft + "sub/deeper");
        Window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    }

    // The pane's list with the focus, the pane showing the folder.
    bool ListFocusedAt(TFrame2 *pane, const QString &folder)
    {
        pane->ChangePath(folder);
        QAbstractItemView *list = pane->Views()->CurrentListView();
        list->setFocus();
        return QTest::qWaitFor([&] { return ShowsFolder(pane, folder) && list->hasFocus(); }, 5000);
    }

    static bool ShowsFolder(TFrame2 *pane, QString folder)
    {
        if (!folder.endsWith(u'/'))
            folder += u'/';
        QString shown = pane->ReturnPath();
        if (!shown.endsWith(u'/'))
            shown += u'/';
        return shown == folder && !pane->IsRefreshing();
    }

    std::unique_ptr<TfrmMainGui> Window;
};

TEST_F(ActionTableWindow, RibbonMenusAndBarsShowWhatTheTablePlaces)
{
    for (const TActionSpec &spec : ActionSpecs())
        EXPECT_TRUE(Window->HasHandler(spec.Id)) << spec.Name << " runs nothing";

    // The ribbon: a tab's toolbar fills as it is first shown.
    TfrmRibbonMenus *menus = Window->RibbonMenus();
    const TPlace tabs[] = {TPlace::RibbonHome, TPlace::RibbonManage, TPlace::RibbonSelection, TPlace::RibbonView,
                           TPlace::RibbonTools};
    for (int tag = 1; tag <= 5; ++tag) {
        ClickRibbonTab(Window.get(), tag);
        QToolBar *bar = menus->Ribbon()->TabToolBar(tag);
        for (const TPlaced &entry : PlaceSpec(tabs[tag - 1]).Entries) {
            if (entry.Id == TActionId::Count)
                continue;
            const QString button = QStringLiteral("rib") + QString::fromLatin1(ActionSpec(entry.Id).Name);
            auto *shown = bar->findChild<QToolButton *>(button);
            ASSERT_NE(shown, nullptr) << StdText(button) << " on tab " << tag;
            const bool side = entry.Kind == TPlacedKind::Side || entry.Kind == TPlacedKind::LargeSide;
            EXPECT_TRUE(side ? shown->defaultAction() == Window->Action(entry.Id, TActionSide::Left)
                                   || shown->defaultAction() == Window->Action(entry.Id, TActionSide::Right)
                             : shown->defaultAction() == Window->Action(entry.Id))
                << StdText(button);
        }
    }

    // The classic menus and the bars hold the commands in the table's order.
    const auto commandsOf = [&](TPlace place) {
        QList<QAction *> wanted;
        for (const TPlaced &entry : PlaceSpec(place).Entries)
            if (entry.Kind == TPlacedKind::Action)
                wanted << Window->Action(entry.Id);
        return wanted;
    };
    const auto shownCommands = [&](const QList<QAction *> &actions) {
        QList<QAction *> shown;
        for (QAction *action : actions) {
            TActionId id;
            TActionSide side;
            if (FindActionByName(action->objectName(), &id, &side) && side == TActionSide::Focused)
                shown << action;
        }
        return shown;
    };
    const std::pair<int, TPlace> classic[] = {{1, TPlace::MenuEdit}, {2, TPlace::MenuManage}, {3, TPlace::MenuTools},
                                              {4, TPlace::MenuView}, {5, TPlace::MenuNavigate}};
    for (const auto &[tag, place] : classic)
        EXPECT_EQ(shownCommands(menus->Menu(tag)->actions()), commandsOf(place)) << "menu " << tag;
    EXPECT_EQ(shownCommands(Window->MainToolBar()->actions()), commandsOf(TPlace::MainToolBar));
    EXPECT_EQ(shownCommands(Window->CenterToolBar()->actions()), commandsOf(TPlace::CentreBar));
    for (const bool left : {true, false}) {
        QList<QAction *> navigation;
        for (const TPlaced &entry : PlaceSpec(TPlace::PaneToolBarNavigation).Entries)
            navigation << Window->Action(entry.Id, left ? TActionSide::Left : TActionSide::Right);
        EXPECT_EQ(Window->PaneToolBar(left)->actions().mid(0, navigation.size()), navigation);
    }
}

// Backspace and Alt+Up go up one folder, not two: the pane no longer acts on
// them beside the window. F5, Alt+Left and Alt+Right reach the table from the
// list; F2 opens the editor, where it keeps the editor's own meaning.
TEST_F(ActionTableWindow, PaneListHandsItsCommandKeysToTheTableOnce)
{
    TFrame2 *left = Window->Frame21();
    // The commands on the focused pane's folder are offered from the start.
    for (const TActionId id : {TActionId::GoUpDir, TActionId::Refresh, TActionId::GotoRoot})
        for (const TActionSide side : ActionVariants(id))
            EXPECT_TRUE(Window->Action(id, side)->isEnabled()) << StdText(ActionName(id, side));
    ASSERT_TRUE(ListFocusedAt(left, FLeft + "sub/deeper"));
    const auto list = [&] { return left->Views()->CurrentListView(); };

    QTest::keyClick(list(), Qt::Key_Backspace);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(left, FLeft + "sub"); }, 5000)) << StdText(left->ReturnPath());
    ASSERT_TRUE(ListFocusedAt(left, FLeft + "sub/deeper"));
    QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(left, FLeft + "sub"); }, 5000)) << StdText(left->ReturnPath());

    // The history: deeper, sub, deeper, sub.
    QTest::keyClick(list(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(left, FLeft + "sub/deeper"); }, 5000))
        << StdText(left->ReturnPath());
    QTest::keyClick(list(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(left, FLeft + "sub"); }, 5000)) << StdText(left->ReturnPath());

    QSignalSpy refreshed(Window->Action(TActionId::Refresh), &QAction::triggered);
    QTest::keyClick(list(), Qt::Key_F5);
    EXPECT_EQ(refreshed.count(), 1);

    ASSERT_TRUE(ListFocusedAt(left, FLeft));
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName(QStringLiteral("file.txt")));
    QSignalSpy renamed(Window->Action(TActionId::Rename), &QAction::triggered);
    QTest::keyClick(list(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->Views()->IsEditing(); }, 3000));
    EXPECT_EQ(renamed.count(), 1);
    QLineEdit *editor = left->Views()->LabelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("file")); // the name without its extension
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_TRUE(left->Views()->IsEditing());
    EXPECT_NE(editor->selectedText(), QStringLiteral("file")) << "F2 in the editor moves its selection on";
    EXPECT_EQ(renamed.count(), 1);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !left->Views()->IsEditing(); }, 3000));
}

} // namespace

/*
 * Holds the command table and the place layouts as compile-time arrays, and answers lookups over
 * them. Both tables are indexed directly by the integer value of their enum, so row order is part
 * of the contract and compile-time checks enforce it. A command row gives the base name, icons,
 * keys and needs; a place row points to a list of entries that name commands by identifier. Object
 * names and text keys are not stored per side: ActionName() derives them from the base name and
 * the side, and FindActionByName() reverses this by trying each variant that ActionVariants()
 * reports. The tables are constant and nothing here keeps changing state.
 */
#include "app/uActionTable.h"

#include "frmLV/clsFolderTabs.h"

// A namespace of its own: the unity build puts other files of the folder
// into the same unit, and the command names must not reach them.
namespace ZMActionRows {

using enum TActionId;
using TS = TActionSides;

// Builds a key that acts in the window and is given up while a text field needs it, which matters
// for plain keys such as Backspace, Delete and Space. The side says which variant carries the key:
// OpenInOppositePane has no focused variant, so it passes Left for Ctrl+Right and Right for
// Ctrl+Left. ForceInArchive spells its key out instead, because it needs the WindowFixed context.
constexpr TActionKey WindowKey(QKeyCombination key, TActionSide side = TActionSide::Focused)
{
    return {key, TKeyContext::Window, side};
}
// Builds a key that a pane's list hands to the table while it has the focus, carried by the
// focused variant. A command may mix both kinds: GoUpDir has Backspace for the window and Alt+Up
// for the list.
constexpr TActionKey PaneKey(QKeyCombination key) { return {key, TKeyContext::PaneList, TActionSide::Focused}; }

// For commands that need a main pane in focus; on a command with side variants, this flag alone
// puts no such condition on the left and right ones.
constexpr quint8 PathCommand = anMainPane;
// The value is 1 | 2 = 3: the second flag extends the main pane condition to the left and right
// variants, so it has a use only on commands that have them.
constexpr quint8 SidePathCommand = anMainPane | anMainPaneSides;

// In the order of TActionId.
constexpr TActionSpec Specs[] = {
    {ExitZM, "ActExitZM", "application-exit", "application-exit", {WindowKey(Qt::ALT | Qt::Key_F4)}},
    {GotoRoot, "ActGotoRoot", "go-top", "go-top", {}, TS::Sides, SidePathCommand},
    {GoUpDir, "ActGoUpDir", "go-up", "go-up",
     {WindowKey(QKeyCombination(Qt::Key_Backspace)), PaneKey(Qt::ALT | Qt::Key_Up)}, TS::Sides, SidePathCommand},
    {Refresh, "ActRefresh", "view-refresh", "view-refresh", {PaneKey(QKeyCombination(Qt::Key_F5))}, TS::Sides,
     SidePathCommand},
    {Backward, "ActBackward", "go-previous", "go-previous", {PaneKey(Qt::ALT | Qt::Key_Left)}, TS::Sides},
    {Forward, "ActForward", "go-next", "go-next", {PaneKey(Qt::ALT | Qt::Key_Right)}, TS::Sides},
    {RefreshBoth, "ActRefreshBoth", nullptr, "view-refresh"},
    {CutItems, "ActCutItems", "edit-cut", "edit-cut", {WindowKey(Qt::CTRL | Qt::Key_X)}, TS::One, anNone,
     TCapabilityNeed::MovableToClipboard},
    {CopyItems, "ActCopyItems", "edit-copy", "edit-copy", {WindowKey(Qt::CTRL | Qt::Key_C)}, TS::One, anNone,
     TCapabilityNeed::CopiableToClipboard},
    {PasteItems, "ActPasteItems", "edit-paste", "edit-paste", {WindowKey(Qt::CTRL | Qt::Key_V)}, TS::One, anNone,
     TCapabilityNeed::PasteTarget},
    {Recycle, "ActRecycle", "user-trash", "user-trash", {WindowKey(QKeyCombination(Qt::Key_Delete))}, TS::One, anNone,
     TCapabilityNeed::RecyclableOrDeletable},
    {Kill, "ActKill", "edit-delete", "edit-delete", {}, TS::One, anNone, TCapabilityNeed::Deletable},
    {TrashRestore, "ActTrashRestore", "edit-undo", "edit-undo", {}, TS::One, anNone, TCapabilityNeed::InTrash},
    {TrashEmpty, "ActTrashEmpty", "user-trash-full", "user-trash-full"},
    {CopyToOtherList, "ActCopyToOtherList", "edit-copy", "document-send", {}, TS::One, anNone, TCapabilityNeed::Copiable},
    {MoveToOtherList, "ActMoveToOtherList", "go-jump", "go-jump", {}, TS::One, anNone, TCapabilityNeed::Movable},
    {MakeShortcut, "ActMakeShortcut", "insert-link", "insert-link", {}, TS::One, PathCommand, TCapabilityNeed::Target},
    {CreateArchive, "actCreateArchive", "package-x-generic", "package-x-generic"},
    {UnArchive, "actUnArchive", "package-x-generic", "package-x-generic"},
    {Rename, "ActRename", "edit-rename", "accessories-text-editor", {WindowKey(QKeyCombination(Qt::Key_F2))}, TS::One,
     anNone, TCapabilityNeed::Renamable},
    {CalcOneDirSize, "ActCalcOneDirSize", nullptr, "drive-harddisk", {WindowKey(QKeyCombination(Qt::Key_Space))},
     TS::One, PathCommand},
    {CalcDirsSizes, "ActCalcDirsSizes", nullptr, "drive-multidisk", {}, TS::One, PathCommand},
    {SelAllItems, "ActSelAllItems", "edit-select-all", "edit-select-all", {WindowKey(Qt::CTRL | Qt::Key_A)}},
    {SelOnlyFiles, "ActSelOnlyFiles", nullptr, "text-x-generic"},
    {DeselAll, "ActDeselAll", nullptr, "edit-clear"},
    {InvertSel, "ActInvertSel", nullptr, "object-flip-vertical"},
    {RestoreSelection, "ActRestoreSelection", nullptr, "edit-undo"},
    {CopyFileName, "ActCopyFileName", nullptr, "edit-copy"},
    {CopyFileNameList, "ActCopyFileNameList", nullptr, "edit-copy"},
    {CopyFileName83, "ActCopyFileName83", nullptr, nullptr},
    {CopyFileNameList83, "ActCopyFileNameList83", nullptr, nullptr},
    {CopyFileDir, "ActCopyFileDir", nullptr, "edit-copy"},
    {CopyFileDirList, "ActCopyFileDirList", nullptr, "edit-copy"},
    {CopyFileDir83, "ActCopyFileDir83", nullptr, nullptr},
    {CopyFileDirList83, "ActCopyFileDirList83", nullptr, nullptr},
    {CopyFilePath, "ActCopyFilePath", nullptr, "edit-copy"},
    {CopyFilePathList, "ActCopyFilePathList", nullptr, "edit-copy"},
    {CopyFilePath83, "ActCopyFilePath83", nullptr, nullptr},
    {CopyFilePathList83, "ActCopyFilePathList83", nullptr, nullptr},
    {ShowPropItem, "ActShowPropItem", "document-properties", "document-properties"},
    {PropDir, "ActPropDir", nullptr, "document-properties", {}, TS::One, PathCommand},
    {ExecuteShell, "ActExecuteShell", "document-open", "document-open"},
    // Shift+F4 is a key of its own to Qt, not F4 with Shift held: bound too,
    // it lets Shift pick the default editor over the one set for the file.
    {Edit, "ActEdit", "document-edit", nullptr, {WindowKey(QKeyCombination(Qt::Key_F4)), WindowKey(Qt::SHIFT | Qt::Key_F4)}},
    {ForceInArchive, "ActForceInArchive", nullptr, nullptr,
     {TActionKey{Qt::CTRL | Qt::Key_PageDown, TKeyContext::WindowFixed, TActionSide::Focused}}},
    {EditPath, "ActEditPath", nullptr, "edit-find-replace", {}, TS::One, PathCommand},
    {ShowHideHiddenItems, "ActShowHideHiddenItems", nullptr, "system-search", {}, TS::One, anNone, TCapabilityNeed::None,
     true},
    {SortFolder, "ActSortFolder", nullptr, "folder", {}, TS::One, anNone, TCapabilityNeed::None, true},
    {SortWithLogicalOrder, "ActSortWithLogicalOrder", nullptr, "view-sort-ascending", {}, TS::One, anNone,
     TCapabilityNeed::None, true},
    {LVCheckBoxes, "ActLVCheckBoxes", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {LVRectangleMarquee, "ActLVRectangleMarquee", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {ThumbInInfoTip, "ActThumbInInfoTip", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {LVAutoShowInfotip, "ActLVAutoShowInfotip", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {ShowTooltip, "ActShowTooltip", nullptr, nullptr, {}, TS::One, PathCommand},
    {Dummy, "actDummy", nullptr, nullptr},
    {DummySort, "ActDummySort", nullptr, nullptr},
    {Report, "ActReport", "view-list-details", nullptr, {}, TS::BySide, anNone, TCapabilityNeed::None, true},
    {ReportLarge, "ActReportLarge", "view-list-text", nullptr, {}, TS::BySide, anNone, TCapabilityNeed::None, true},
    {Icons, "ActIcons", "view-list-icons", nullptr, {}, TS::BySide, anNone, TCapabilityNeed::None, true},
    {List, "ActList", "view-list-compact", nullptr, {}, TS::BySide, anNone, TCapabilityNeed::None, true},
    {Thumbs, "ActThumbs", "view-preview", nullptr, {}, TS::BySide, anMainPane | anExplorationSheet, TCapabilityNeed::None,
     true},
    {Flow, "ActFlow", "view-preview", nullptr, {}, TS::BySide, anMainPane | anExplorationSheet, TCapabilityNeed::None,
     true},
    {OpenInOppositePane, "ActOpenInOppositePane", nullptr, "go-last",
     {WindowKey(Qt::CTRL | Qt::Key_Right, TActionSide::Left), WindowKey(Qt::CTRL | Qt::Key_Left, TActionSide::Right)},
     TS::Pair},
    {LeftIsRight, "ActLeftIsRight", nullptr, "format-justify-fill", {}, TS::One, PathCommand},
    {InvertLists, "ActInvertLists", "object-flip-horizontal", "object-flip-horizontal", {}, TS::One, PathCommand},
    {TCFNew, "actTCFNew", "tab-new", "tab-new", {}, TS::One, PathCommand},
    {TCFNewBack, "actTCFNewBack", nullptr, "list-add", {}, TS::One, PathCommand},
    {TCFDelete, "actTCFDelete", "tab-close", "window-close", {}, TS::One, PathCommand},
    {TCFScrollLeft, "actTCFScrollLeft", nullptr, nullptr, {}, TS::One, PathCommand},
    {TCFScrollRight, "actTCFScrollRight", nullptr, nullptr, {}, TS::One, PathCommand},
    {TCFToggleLock, "actTCFToggleLock", nullptr, ZMTabLockIconName, {}, TS::One, PathCommand},
    {TCFAllUnlocked, "actTCFAllUnlocked", nullptr, "changes-allow", {}, TS::One, PathCommand},
    {ShowHideFolderTab, "actShowHideFolderTab", nullptr, "folder-visiting", {}, TS::Sides,
     anMainPane | anExplorationSheet},
    {MakeDir, "ActMakeDir", "folder-new", nullptr, {}, TS::One, PathCommand, TCapabilityNeed::Target},
    {DiskProperties, "ActDiskProperties", "drive-harddisk", nullptr},
    {ShowHideTree, "ActShowHideTree", "view-list-tree", nullptr, {}, TS::Sides, anExplorationSheet},
    {ShowHideDrivePane, "ActShowHideDrivePane", "drive-harddisk", nullptr, {}, TS::Sides, anExplorationSheet},
    {TCFShowHideTabFolders, "actTCFShowHideTabFolders", nullptr, nullptr, {}, TS::One, PathCommand},
    {TCFDeleteByMenu, "actTCFDeleteByMenu", nullptr, nullptr, {}, TS::One, PathCommand},
    {EqualizeBothPanels, "actEqualizeBothPanels", nullptr, nullptr},
    {MaximizeLeft, "actMaximizeLeft", nullptr, nullptr},
    {MaximizeRight, "actMaximizeRight", nullptr, nullptr},
    {Split20_80, "act20_80", nullptr, nullptr},
    {Split30_70, "act30_70", nullptr, nullptr},
    {Split40_60, "act40_60", nullptr, nullptr},
    {Split50_50, "act50_50", nullptr, nullptr},
    {Split60_40, "act60_40", nullptr, nullptr},
    {Split70_30, "act70_30", nullptr, nullptr},
    {Split80_20, "act80_20", nullptr, nullptr},
    {Escape, "ActEscape", nullptr, nullptr, {WindowKey(QKeyCombination(Qt::Key_Escape))}},
    {CmdLine, "ActCmdLine", "utilities-terminal", "utilities-terminal"},
    {CmdLineAdmin, "ActCmdLineAdmin", "utilities-terminal", nullptr},
    {NewInstance, "actNewInstance", "window-new", "window-new"},
    {NewInstanceAdmin, "actNewInstanceAdmin", "window-new", nullptr},
    {Diff, "actDiff", "edit-find-replace", nullptr},
    {DiffPaths, "actDiffPaths", "folder-open", nullptr},
    {Preferences, "ActPreferences", "preferences-system", nullptr},
    {Hash, "actHash", "security-high", nullptr},
    {DupFinder, "actDupFinder", "edit-copy", nullptr},
    {QuickView, "ActQuickView", "view-preview", nullptr},
    {QuickViewOut, "ActQuickViewOut", "document-preview", nullptr},
    {CloseAllListers, "ActCloseAllListers", "window-close", nullptr},
    {ShowCtxtItem, "ActShowCtxtItem", nullptr, nullptr},
    {ShowCtxtMenuDir, "ActShowCtxtMenuDir", nullptr, nullptr, {}, TS::One, PathCommand},
    {ShowPopupLst, "ActShowPopupLst", nullptr, nullptr},
    {History, "ActHistory", "document-open-recent", nullptr, {}, TS::Sides, SidePathCommand},
    {SearchForShellItem, "ActSearchForShellItem", "edit-find", nullptr, {}, TS::One, PathCommand},
    {FilterSetting, "actFilterSetting", "view-filter", nullptr, {}, TS::One, PathCommand},
    {FilterSelection, "actFilterSelection", nullptr, nullptr, {WindowKey(Qt::KeypadModifier | Qt::Key_Plus)}},
    {FilterDeselection, "actFilterDeselection", nullptr, nullptr, {WindowKey(Qt::KeypadModifier | Qt::Key_Minus)}},
    {FolderTabBottom, "ActFolderTabBottom", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {ImmersiveTheme, "ActImmersiveTheme", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {SendToTray, "ActSendToTray", nullptr, "go-bottom", {}, TS::One, anNone, TCapabilityNeed::None, true},
    {CloseToTray, "ActCloseToTray", nullptr, "window-close", {}, TS::One, anNone, TCapabilityNeed::None, true},
    {ShowMainTB, "ActShowMainTB", nullptr, nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {ShowHideCentreBar, "ActShowHideCentreBar", nullptr, "format-justify-center", {}, TS::One, anNone,
     TCapabilityNeed::None, true},
    {ShowListTB, "ActShow%1ListTB", "configure-toolbars", nullptr, {}, TS::Pair, anExplorationSheet, TCapabilityNeed::None,
     true},
    {ShowHideFavtab, "ActShowHideFavtab", "user-bookmarks", nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {FavoritesManager, "ActFavoritesManager", "bookmarks-organize", nullptr},
    {AddLeftPathToFav, "ActAddLeftPathToFav", "bookmark-new", nullptr},
    {AddRightPathToFav, "ActAddRightPathToFav", "bookmark-new", nullptr},
    {OpenThisItem, "ActOpenThisItem", "document-open", nullptr},
    {DeleteThisItem, "ActDeleteThisItem", "list-remove", nullptr},
    {DeleteAll, "ActDeleteAll", "edit-clear-all", nullptr},
    {DeleteUnexistingPaths, "ActDeleteUnexistingPaths", "edit-clear", nullptr},
    {InvertSort, "ActInvertSort", "view-sort-descending", nullptr},
    {ShowHideAppBar, "ActShowHideAppBar", "applications-other", nullptr, {}, TS::One, anNone, TCapabilityNeed::None, true},
    {DisplayAppBarWithBigIcons, "ActDisplayAppBarWithBigIcons", "zoom-in", nullptr, {}, TS::One, anNone,
     TCapabilityNeed::None, true},
    {AppBarAddPrograms, "AppBarAddPrograms", "list-add", nullptr},
};
// The array takes its length from its rows, so a command added to TActionId without a row, or a
// row without a command, stops the build here. Otherwise the last identifiers would index past the
// end.
static_assert(std::size(Specs) == ActionCount, "one row per command");

// Checks that each row sits at the index of its own identifier, which ActionSpec() relies on. The
// row count alone would not notice two swapped rows.
constexpr bool RowsInOrder()
{
    // If the rows of CutItems (7) and CopyItems (8) were swapped, Specs[7].Id would be 8, the
    // comparison at i = 7 would fail and the build would stop.
    for (int i = 0; i < ActionCount; ++i)
        if (int(Specs[i].Id) != i)
            return false;
    return true;
}
// To add a command, put its identifier and its row at the same position; this check rejects any
// other arrangement.
static_assert(RowsInOrder(), "the rows follow the order of TActionId");

// ------------------------------------------------------------- placements

constexpr TPlaced A(TActionId id) { return {TPlacedKind::Action, id}; }
// Shows the left or right variant according to the focused pane. The command must have side
// variants: with TActionSides::One there is no such action to show. A Pair command needs this form
// rather than A(), since it has no focused variant.
constexpr TPlaced S(TActionId id) { return {TPlacedKind::Side, id}; }
// A large button for the command's focused variant, so it suits commands of the kinds One, Sides
// and BySide but not Pair.
constexpr TPlaced L(TActionId id) { return {TPlacedKind::Large, id}; }
// Combines the large button with the side's variant, so the same rule as for S() applies: the
// command must have left and right variants.
constexpr TPlaced LS(TActionId id) { return {TPlacedKind::LargeSide, id}; }
// Refers to another place by identifier instead of copying its entries, so a change to that place
// reaches each list that embeds it. The Id stays TActionId::Count, which marks the entry as
// carrying no command.
constexpr TPlaced Sub(TPlace place) { return {TPlacedKind::Submenu, TActionId::Count, place}; }
// Only the pointer to the key is kept, so the text must live as long as the table; string literals
// do. Id and Sub stay at Count because the entry names neither a command nor a place.
constexpr TPlaced Dyn(const char *key) { return {TPlacedKind::Dynamic, TActionId::Count, TPlace::Count, key}; }
// Carries no data beyond its kind, so one constant serves every column. Like Sep, it keeps
// TActionId::Count as its Id and so matches no real command in PlacesOf().
constexpr TPlaced Col{TPlacedKind::Column};
constexpr TPlaced Sep{TPlacedKind::Separator};

// Entries are read in sequence: Col opens a column for the small entries after it, and Sep parts
// the groups. Across the ribbon tabs, no column holds more than three small commands. Backward and
// Forward use LS() and the three commands after them S(), so the whole navigation group refers to
// the side in focus.
constexpr TPlaced RibbonHomeEntries[] = {
    L(PasteItems), Col, A(CopyItems), A(CutItems), A(MakeShortcut), Sep,
    L(CopyToOtherList), L(MoveToOtherList), L(CreateArchive), L(UnArchive), Sep,
    L(Recycle), Col, A(Kill), A(Rename), A(MakeDir), Col, A(TrashRestore), A(TrashEmpty), Sep,
    Col, A(ExecuteShell), A(ShowPropItem), A(PropDir), L(SearchForShellItem), Sep,
    LS(Backward), LS(Forward), Col, S(GoUpDir), S(GotoRoot), S(Refresh), Dyn("MenuHistory"),
};
// The copy commands for single texts stand in the column, and their list versions come from the
// embedded MenuCopyTexts place. ShowHideFolderTab uses S() because it exists per side, while the
// TCF commands around it have one action each.
constexpr TPlaced RibbonManageEntries[] = {
    L(CalcOneDirSize), L(CalcDirsSizes), Sep,
    Col, A(CopyFileName), A(CopyFileDir), A(CopyFilePath), Sub(TPlace::MenuCopyTexts), Sep,
    L(EditPath), Sep,
    L(TCFNew), Col, A(TCFNewBack), A(TCFDelete), S(ShowHideFolderTab), Col, A(TCFToggleLock), A(TCFAllUnlocked),
};
// All of these commands are of the kind One, so A() and L() are the only forms that fit them.
constexpr TPlaced RibbonSelectionEntries[] = {
    L(SelAllItems), Col, A(SelOnlyFiles), A(DeselAll), A(InvertSel), Sep,
    L(RestoreSelection), Sep,
    Col, A(FilterSelection), A(FilterDeselection),
};
// The view button comes last: its label names the pane's view and changes
// with it, and no other command of the tab moves when it does.
constexpr TPlaced RibbonViewEntries[] = {
    Dyn("MenuColumnSorting"), Col, A(ShowHideHiddenItems), A(SortFolder), A(SortWithLogicalOrder),
    Col, A(FilterSetting), A(FolderTabBottom), A(ImmersiveTheme), Sep,
    L(InvertLists), Col, A(LeftIsRight), S(OpenInOppositePane), Sep,
    Sub(TPlace::MenuSplitter), Col, A(ShowHideCentreBar), S(ShowHideTree), S(ShowHideDrivePane),
    Col, A(ShowHideFavtab), A(FavoritesManager), Col, A(ShowHideAppBar), A(DisplayAppBarWithBigIcons),
    A(AppBarAddPrograms), Col, S(ShowListTB), Sep,
    Dyn("ViewMode"),
};
// The Dyn entries carry just a text key here; their contents are not part of the table, so
// PlacesOf() cannot report anything shown inside them.
constexpr TPlaced RibbonToolsEntries[] = {
    L(Diff), L(DiffPaths), L(Hash), L(DupFinder), L(QuickView), L(QuickViewOut), Dyn("MenuExternalViewers"), Sep,
    L(CmdLine), L(NewInstance), Col, A(CmdLineAdmin), A(NewInstanceAdmin),
    Col, A(RefreshBoth), A(SendToTray), A(CloseToTray), L(DiskProperties), Sep,
    L(Preferences), Dyn("MenuThemes"), Dyn("MenuLanguages"),
};
constexpr TPlaced MenuFileEntries[] = {A(NewInstance), A(NewInstanceAdmin), Sep, A(ExitZM)};
// None of these commands has side variants, so each entry is a plain A() acting through the
// focused variant.
constexpr TPlaced MenuEditEntries[] = {
    A(CutItems), A(CopyItems), A(PasteItems), Sep, A(SelAllItems), A(SelOnlyFiles), A(DeselAll), A(InvertSel),
    A(RestoreSelection), Sep, A(FilterSelection), A(FilterDeselection),
};
// The deletion commands look alike but differ in what enables them: Recycle needs an item that can
// be recycled or deleted, Kill one that can be deleted, TrashRestore one lying in the Trash, and
// TrashEmpty states no capability at all.
constexpr TPlaced MenuManageEntries[] = {
    A(CopyToOtherList), A(MoveToOtherList), A(MakeShortcut), A(CreateArchive), A(UnArchive), Sep, A(Recycle),
    A(Kill), A(Rename), A(MakeDir), A(TrashRestore), A(TrashEmpty), Sep, A(CalcOneDirSize), A(CalcDirsSizes), Sep, A(CopyFileName),
    A(CopyFileDir), A(CopyFilePath), Sub(TPlace::MenuCopyTexts),
};
constexpr TPlaced MenuToolsEntries[] = {
    A(SearchForShellItem), Sep, A(Diff), A(DiffPaths), A(Hash), A(DupFinder), A(QuickView), A(QuickViewOut), Sep, A(CmdLine),
    A(CmdLineAdmin),
    A(NewInstance), A(NewInstanceAdmin), A(RefreshBoth), Sep, A(SendToTray), A(CloseToTray), Sep,
    A(DiskProperties), Sep, A(Preferences), Sep, Dyn("MenuLanguages"), Sep, Dyn("MenuSwitchToRibbon"),
};
// The view commands stand here as side variants. The same six entries make up
// MenuViewModesEntries, so a change to the set of views has to be made in both lists.
constexpr TPlaced MenuViewEntries[] = {
    S(Report), S(ReportLarge), S(Icons), S(List), S(Thumbs), S(Flow), Sep, S(ShowHideFolderTab),
    A(ShowHideHiddenItems), A(SortFolder), A(SortWithLogicalOrder), A(FilterSetting), A(FolderTabBottom),
    A(ImmersiveTheme), Dyn("MenuColumnSorting"), Dyn("MenuExternalViewers"), Sep, A(ShowMainTB),
    A(ShowHideCentreBar), S(ShowHideTree), S(ShowHideDrivePane), A(ShowHideFavtab), A(ShowHideAppBar),
    A(DisplayAppBarWithBigIcons), A(AppBarAddPrograms), S(ShowListTB), Sub(TPlace::MenuSplitter),
};
// Commands that exist per side use S(), while EditPath, LeftIsRight and InvertLists have a single
// action and use A(). The favourites and folder tab submenus are embedded only from this list.
constexpr TPlaced MenuNavigateEntries[] = {
    S(Backward), S(Forward), S(GoUpDir), S(GotoRoot), S(Refresh), Dyn("MenuHistory"), Sep,
    A(EditPath), A(LeftIsRight), A(InvertLists), S(OpenInOppositePane), Sub(TPlace::MenuFavorites),
    Sub(TPlace::MenuFolderTabs),
};
// Of the two favourites commands the menu shows the focused side's.
constexpr TPlaced MenuCurrentPathEntries[] = {A(PropDir), A(ShowCtxtMenuDir), A(ShowPopupLst), A(EditPath),
                                              A(CalcDirsSizes), A(CopyFileDir), Sep, A(LeftIsRight), Sep,
                                              A(AddLeftPathToFav), A(AddRightPathToFav)};
// OpenInOppositePane must be S(): it is a Pair, so a plain A() would ask for a focused action that
// the command does not have.
constexpr TPlaced MenuCurrentItemEntries[] = {A(ExecuteShell), A(ShowPropItem), A(ShowCtxtItem), A(ShowTooltip),
                                              A(Rename), Sep, A(CopyFileName), A(CopyFilePath), S(OpenInOppositePane)};
// The same texts for every selected item, one a line.
constexpr TPlaced MenuCopyTextsEntries[] = {A(CopyFileNameList), A(CopyFileDirList), A(CopyFilePathList)};
// Embedded both in the View menu and in the View ribbon tab. That is why its row in Places has an
// icon for the ribbon button, as MenuCopyTexts does; the submenus used only by the Navigate menu
// have none.
constexpr TPlaced MenuSplitterEntries[] = {
    A(EqualizeBothPanels), A(MaximizeLeft), A(MaximizeRight), Sep, A(Split20_80), A(Split30_70), A(Split40_60),
    A(Split50_50), A(Split60_40), A(Split70_30), A(Split80_20),
};
// Holds the favourites commands that need no particular favourite. OpenThisItem, DeleteThisItem
// and DeleteAll appear only in FavoritesMenuEntries.
constexpr TPlaced MenuFavoritesEntries[] = {A(FavoritesManager), A(AddLeftPathToFav), A(AddRightPathToFav), Sep,
                                            A(DeleteUnexistingPaths), A(InvertSort)};
constexpr TPlaced MenuFolderTabsEntries[] = {A(TCFNew), A(TCFNewBack), A(TCFDelete), Sep, A(TCFScrollLeft),
                                             A(TCFScrollRight), A(TCFToggleLock), A(TCFAllUnlocked)};
// A place with no text key in its row, so it cannot serve as a Sub() entry, which is shown under
// the text of its place.
constexpr TPlaced MenuViewModesEntries[] = {S(Report), S(ReportLarge), S(Icons), S(List), S(Thumbs), S(Flow)};
// Uses A() where the menus use S(): one button stays in place and acts on whichever pane has the
// focus. For the view commands, which are BySide, the focused action runs its side's variant.
constexpr TPlaced MainToolBarEntries[] = {
    A(Backward), A(Forward), A(GoUpDir), A(GotoRoot), A(Refresh), Sep, A(Report), A(ReportLarge), A(Icons),
    A(List), A(Thumbs), Sep, A(TCFNew), A(InvertLists), Sep, A(CmdLine), A(NewInstance), Sep,
    Dyn("MenuExternalViewers"),
};
constexpr TPlaced CentreBarEntries[] = {A(CopyToOtherList), A(MoveToOtherList), A(MakeShortcut), Sep, A(Recycle),
                                        A(Kill), A(Rename), Sep, A(LeftIsRight), A(EqualizeBothPanels)};
// S() is possible here because all five commands have left and right variants, which lets each
// pane's bar show the actions of its own side.
constexpr TPlaced PaneToolBarNavigationEntries[] = {S(Backward), S(Forward), S(GoUpDir), S(GotoRoot), S(Refresh)};
// These commands exist once, with no left or right action, so the bar can only list the focused
// variant.
constexpr TPlaced PaneToolBarItemsEntries[] = {A(CutItems), A(CopyItems), A(PasteItems), Sep, A(Recycle), A(Kill)};
// Shares the add, clean-up and sort commands with MenuFavoritesEntries, but in its own order; the
// two lists are maintained separately.
constexpr TPlaced FavoritesMenuEntries[] = {
    A(OpenThisItem), Sep, A(AddLeftPathToFav), A(AddRightPathToFav), Sep, A(DeleteThisItem), A(DeleteAll),
    A(DeleteUnexistingPaths), Sep, A(InvertSort), A(ShowHideFavtab),
};

// In the order of TPlace.
constexpr TPlaceSpec Places[] = {
    {TPlace::RibbonHome, "RibbonHome", nullptr, RibbonHomeEntries},
    {TPlace::RibbonManage, "RibbonManage", nullptr, RibbonManageEntries},
    {TPlace::RibbonSelection, "RibbonSelection", nullptr, RibbonSelectionEntries},
    {TPlace::RibbonView, "RibbonView", nullptr, RibbonViewEntries},
    {TPlace::RibbonTools, "RibbonTools", nullptr, RibbonToolsEntries},
    {TPlace::MenuFile, "MenuFile", nullptr, MenuFileEntries},
    {TPlace::MenuEdit, "MenuEdit", nullptr, MenuEditEntries},
    {TPlace::MenuManage, "MenuManage", nullptr, MenuManageEntries},
    {TPlace::MenuTools, "MenuTools", nullptr, MenuToolsEntries},
    {TPlace::MenuView, "MenuView", nullptr, MenuViewEntries},
    {TPlace::MenuNavigate, "MenuNavigate", nullptr, MenuNavigateEntries},
    {TPlace::MenuCurrentPath, "MenuCurrentPath", nullptr, MenuCurrentPathEntries},
    {TPlace::MenuCurrentItem, "MenuCurrentItem", nullptr, MenuCurrentItemEntries},
    {TPlace::MenuCopyTexts, "MenuCopyTexts", "edit-copy", MenuCopyTextsEntries},
    {TPlace::MenuSplitter, "MenuSplitter", "preferences-system-windows", MenuSplitterEntries},
    {TPlace::MenuFavorites, "MenuFavorites", nullptr, MenuFavoritesEntries},
    {TPlace::MenuFolderTabs, "MenuFolderTabs", nullptr, MenuFolderTabsEntries},
    {TPlace::MenuViewModes, nullptr, nullptr, MenuViewModesEntries},
    {TPlace::MainToolBar, "MainToolBarViewAndTools", nullptr, MainToolBarEntries},
    {TPlace::CentreBar, "MainToolBarMainActions", nullptr, CentreBarEntries},
    {TPlace::PaneToolBarNavigation, nullptr, nullptr, PaneToolBarNavigationEntries},
    {TPlace::PaneToolBarItems, nullptr, nullptr, PaneToolBarItemsEntries},
    {TPlace::FavoritesMenu, nullptr, nullptr, FavoritesMenuEntries},
};
// Guards PlaceSpec() as the check on Specs guards ActionSpec(): a place added to TPlace without a
// row would otherwise be read past the end of the array.
static_assert(std::size(Places) == int(TPlace::Count), "one row per place");

// Checks each row against its index. A misplaced row would make PlaceSpec() return another place's
// entries without any error at run time.
constexpr bool PlacesInOrder()
{
    for (int i = 0; i < int(TPlace::Count); ++i)
        if (int(Places[i].Place) != i)
            return false;
    return true;
}
static_assert(PlacesInOrder(), "the rows follow the order of TPlace");

} // namespace ZMActionRows


// Indexes the table directly, with no range check, so the identifier must be a real command and
// never TActionId::Count, which is one past the last row. The reference stays valid for the whole
// run.
const TActionSpec &ActionSpec(TActionId id) { return ZMActionRows::Specs[int(id)]; }

// The span views the static table without copying it, so callers may keep it. Rows come in the
// order of TActionId, so the position of a row equals its identifier.
std::span<const TActionSpec> ActionSpecs() { return ZMActionRows::Specs; }

// Derives the object name of a variant. GoUpDir gives "ActGoUpDir" for Focused, "ActGoUpDirL" for
// Left and "ActGoUpDirR" for Right; ShowListTB, whose name holds a placeholder, gives
// "ActShowLListTB" for Left. It does not check that the command has the variant asked for.
QString ActionName(TActionId id, TActionSide side)
{
    const QString name = QString::fromLatin1(ActionSpec(id).Name);
    // The base name goes back untouched, so for ShowListTB the "%1" is still in it. That command
    // is a Pair, and callers must pass Left or Right to get the name of an action.
    if (side == TActionSide::Focused)
        return name;
    // Focused has already returned, so anything other than Left is Right here.
    const QChar letter = side == TActionSide::Left ? u'L' : u'R';
    // The test is needed because arg() on a text without a placeholder leaves it unchanged, and
    // both sides would then end up with the same name.
    return name.contains(QLatin1String("%1")) ? name.arg(letter) : name + letter;
}

// Gives the key under which the language table holds the text. Both sides of GoUpDir share
// "ActGoUpDir", while OpenInOppositePane, a Pair, has "ActOpenInOppositePaneL" and
// "ActOpenInOppositePaneR". For a Pair, pass Left or Right: the default side yields the bare name.
QString ActionTextKey(TActionId id, TActionSide side)
{
    // A pair's variants each have a text of their own.
    return ActionSpec(id).Sides == TActionSides::Pair ? ActionName(id, side) : ActionName(id);
}

// Lists the sides for which the command has an action. FindActionByName() tries exactly these, so
// a name built for a side missing from the list is never found.
QList<TActionSide> ActionVariants(TActionId id)
{
    switch (ActionSpec(id).Sides) {
    case TActionSides::One:
        return {TActionSide::Focused};
    case TActionSides::Pair:
        return {TActionSide::Left, TActionSide::Right};
    // Covers Sides and BySide, which have the same three variants and differ only in what the
    // focused action runs. A new value of TActionSides would also land here unless it gets a case.
    default:
        return {TActionSide::Focused, TActionSide::Left, TActionSide::Right};
    }
}

// Turns an object name back into a command and a side: "ActGoUpDirR" gives GoUpDir and Right. The
// comparison is exact, including case, and names of variants that do not exist are not found. Both
// pointers must be valid, since a match writes through them without a test.
bool FindActionByName(const QString &name, TActionId *id, TActionSide *side)
{
    // Scans the rows in order and builds up to three names for each, so the cost grows with the
    // table. The first match wins, so every variant needs a name of its own to be reachable.
    for (const TActionSpec &spec : ZMActionRows::Specs)
        for (const TActionSide variant : ActionVariants(spec.Id))
            if (ActionName(spec.Id, variant) == name) {
                *id = spec.Id;
                *side = variant;
                return true;
            }
    // Without a match neither output has been written, so callers must look at the result before
    // they use them.
    return false;
}

// Like ActionSpec(), a direct index without a range check: TPlace::Count, the default of
// TPlaced::Sub, must not be passed. Follow Sub only for entries of the kind Submenu.
const TPlaceSpec &PlaceSpec(TPlace place) { return ZMActionRows::Places[int(place)]; }

// Finds the places that list the command themselves, in the order of TPlace. Rename gives
// RibbonHome, MenuManage, MenuCurrentItem and CentreBar; Edit stands in no place and gives an
// empty list. The identifier must be a real command, because separators, columns, submenus and
// dynamic entries all carry TActionId::Count.
QList<TPlace> PlacesOf(TActionId id)
{
    QList<TPlace> places;
    // Submenu entries are not followed: CopyFileNameList gives only MenuCopyTexts, although
    // RibbonManage and MenuManage embed that place. The contains() test keeps a place from being
    // reported twice if it lists the command more than once.
    for (const TPlaceSpec &place : ZMActionRows::Places)
        for (const TPlaced &entry : place.Entries)
            if (entry.Id == id && !places.contains(place.Place))
                places << place.Place;
    return places;
}

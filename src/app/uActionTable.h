#pragma once
// The main window's commands in one table: each command's identifier, the
// name its action carries (which is also the key of its text in the
// language table), its icon, its keys, whether it exists once per side, and
// what the pane and its location must offer for it to be enabled. Beside the
// rows, each place that shows commands (a ribbon tab with its groups, a
// classic menu, the main toolbar, the centre bar, the pane toolbars) lists
// them in its order: a command stands in several places, in a different
// order in each, and PlacesOf() tells where. The window makes its actions
// from the table and binds what each runs, the ribbon, the menus and the bars
// lay themselves out from it, the enabled states follow what it says a
// command needs, and a pane's list hands its command keys to it. A command
// is named by its identifier: a misspelt one does not compile.
#include <QKeyCombination>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <span>

class QAction;

enum class TActionId : quint8 {
    ExitZM,
    GotoRoot,
    GoUpDir,
    Refresh,
    Backward,
    Forward,
    RefreshBoth,
    CutItems,
    CopyItems,
    PasteItems,
    Recycle,
    Kill,
    TrashRestore,
    TrashEmpty,
    CopyToOtherList,
    MoveToOtherList,
    MakeShortcut,
    CreateArchive,
    UnArchive,
    Rename,
    CalcOneDirSize,
    CalcDirsSizes,
    SelAllItems,
    SelOnlyFiles,
    DeselAll,
    InvertSel,
    RestoreSelection,
    CopyFileName,
    CopyFileNameList,
    CopyFileName83,
    CopyFileNameList83,
    CopyFileDir,
    CopyFileDirList,
    CopyFileDir83,
    CopyFileDirList83,
    CopyFilePath,
    CopyFilePathList,
    CopyFilePath83,
    CopyFilePathList83,
    ShowPropItem,
    PropDir,
    ExecuteShell,
    Edit,
    ForceInArchive,
    EditPath,
    ShowHideHiddenItems,
    SortFolder,
    SortWithLogicalOrder,
    LVCheckBoxes,
    LVRectangleMarquee,
    ThumbInInfoTip,
    LVAutoShowInfotip,
    ShowTooltip,
    Dummy,
    DummySort,
    Report,
    ReportLarge,
    Icons,
    List,
    Thumbs,
    Flow,
    OpenInOppositePane,
    LeftIsRight,
    InvertLists,
    TCFNew,
    TCFNewBack,
    TCFDelete,
    TCFScrollLeft,
    TCFScrollRight,
    TCFToggleLock,
    TCFAllUnlocked,
    ShowHideFolderTab,
    MakeDir,
    DiskProperties,
    ShowHideTree,
    ShowHideDrivePane,
    TCFShowHideTabFolders,
    TCFDeleteByMenu,
    EqualizeBothPanels,
    MaximizeLeft,
    MaximizeRight,
    Split20_80,
    Split30_70,
    Split40_60,
    Split50_50,
    Split60_40,
    Split70_30,
    Split80_20,
    Escape,
    CmdLine,
    CmdLineAdmin,
    NewInstance,
    NewInstanceAdmin,
    Diff,
    DiffPaths,
    Preferences,
    Hash,
    DupFinder,
    QuickView,
    QuickViewOut,
    CloseAllListers,
    ShowCtxtItem,
    ShowCtxtMenuDir,
    ShowPopupLst,
    History,
    SearchForShellItem,
    FilterSetting,
    FilterSelection,
    FilterDeselection,
    FolderTabBottom,
    ImmersiveTheme,
    SendToTray,
    CloseToTray,
    ShowMainTB,
    ShowHideCentreBar,
    ShowListTB,
    // The favourites bar's commands.
    ShowHideFavtab,
    FavoritesManager,
    AddLeftPathToFav,
    AddRightPathToFav,
    OpenThisItem,
    DeleteThisItem,
    DeleteAll,
    DeleteUnexistingPaths,
    InvertSort,
    // The application bar's commands.
    ShowHideAppBar,
    DisplayAppBarWithBigIcons,
    AppBarAddPrograms,
    Count
};
constexpr int ActionCount = int(TActionId::Count);

// The five views of a side, by view mode.
inline constexpr TActionId PaneViewActions[] = {TActionId::Report, TActionId::ReportLarge, TActionId::Icons,
                                                TActionId::List, TActionId::Thumbs};

// The variants of a command.
enum class TActionSides : quint8 {
    One,    // one action
    Sides,  // the focused pane's action, and one fixed for the left and one for the right pane
    BySide, // as Sides; the focused pane's action runs its side's variant (none from a search pane)
    Pair,   // only the left and the right pane's actions
};
enum class TActionSide : quint8 { Focused, Left, Right };

// Where a key acts.
enum class TKeyContext : quint8 {
    Window,      // the window's standard keys, given up while a text field of a pane needs them
    WindowFixed, // the window's, always
    PaneList,    // a pane's list with the focus hands the key to the table
};

struct TActionKey
{
    QKeyCombination Key{};
    TKeyContext Context = TKeyContext::Window;
    TActionSide Side = TActionSide::Focused; // the variant that carries the key
    constexpr bool IsSet() const { return Key.key() != Qt::Key_unknown; }
};

// What the pane must offer for a command to be enabled.
enum TActionNeed : quint8 {
    anNone = 0,
    anMainPane = 1,          // the focused pane is a main pane (not a search pane)
    anMainPaneSides = 2,     // and the left and right variants follow it too
    anExplorationSheet = 4,  // a side's variant needs its Exploration sheet in front
};

// What the focused item and the location it lies in must be able to do for
// the command to be enabled, as the location's capabilities say.
enum class TCapabilityNeed : quint8 {
    None,
    Movable,
    Copiable,
    MovableToClipboard,  // movable, by a location that puts items on the clipboard
    CopiableToClipboard, // copiable, likewise
    RecyclableOrDeletable, // where there is no Trash, Del asks to delete for good
    Deletable,
    Renamable,
    PasteTarget, // the location takes what the clipboard holds
    Target,      // the location can be the target of an operation
    InTrash,     // deletable, and the pane shows the Trash
};

struct TActionSpec
{
    TActionId Id;
    const char *Name;       // the action's object name; "%1" stands for the side of a Pair
    const char *Icon;       // from the icon theme, the style's picture where it has none
    const char *RibbonIcon; // preferred where the icon theme has it
    std::array<TActionKey, 2> Keys{};
    TActionSides Sides = TActionSides::One;
    quint8 Needs = anNone; // TActionNeed flags
    TCapabilityNeed Capability = TCapabilityNeed::None;
    bool Checkable = false;
};

// Gives a command of the table what it runs; returns its action.
using TActionBinder = std::function<QAction *(TActionId, const std::function<void()> &)>;

const TActionSpec &ActionSpec(TActionId id);
std::span<const TActionSpec> ActionSpecs();
// The object name of a variant: the name itself, or with "L" or "R" appended
// (put in place of "%1" where the name has it).
QString ActionName(TActionId id, TActionSide side = TActionSide::Focused);
// The key of the language table that gives the command's text.
QString ActionTextKey(TActionId id, TActionSide side = TActionSide::Focused);
// The variants the command has.
QList<TActionSide> ActionVariants(TActionId id);
// The command whose variant carries the name, if any.
bool FindActionByName(const QString &name, TActionId *id, TActionSide *side);

// ------------------------------------------------------------- placements

enum class TPlace : quint8 {
    RibbonHome,
    RibbonManage,
    RibbonSelection,
    RibbonView,
    RibbonTools,
    MenuFile, // the classic File menu and the ribbon's File button, below their submenus
    MenuEdit,
    MenuManage,
    MenuTools,
    MenuView,
    MenuNavigate,
    MenuCurrentPath,
    MenuCurrentItem,
    MenuCopyTexts,
    MenuSplitter,
    MenuFavorites,
    MenuFolderTabs,
    MenuViewModes,
    MainToolBar,
    CentreBar,
    PaneToolBarNavigation, // the side's own variants
    PaneToolBarItems,      // the focused pane's commands, run on the side's pane
    FavoritesMenu,         // the menu of a favourite on the favourites bar
    Count
};

enum class TPlacedKind : quint8 {
    Action,    // the command (a small button on the ribbon)
    Side,      // the variant of the focused pane's side
    Large,     // a large ribbon button
    LargeSide, // a large ribbon button showing the focused side's variant
    Column,    // starts a column of small ribbon buttons
    Separator,
    Submenu,   // the entries of another place, under its text
    Dynamic,   // a menu the builder fills as it opens, by its text key
};

struct TPlaced
{
    TPlacedKind Kind;
    TActionId Id = TActionId::Count;
    TPlace Sub = TPlace::Count;
    const char *Key = nullptr; // the text key of a Dynamic entry
};

struct TPlaceSpec
{
    TPlace Place;
    const char *TextKey; // of a submenu
    const char *Icon;    // of a submenu's ribbon button
    std::span<const TPlaced> Entries;
};

const TPlaceSpec &PlaceSpec(TPlace place);
// The places that show the command.
QList<TPlace> PlacesOf(TActionId id);

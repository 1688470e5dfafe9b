#pragma once
// The main window: two file panes side by side in a splitter, the toolbars,
// the status bar, the tray icon where the desktop has one, and the event log.
// Every command is an action made from the action table (uActionTable.h);
// most act on the focused pane, some exist fixed for the left and the right
// pane as well (names ending in "L" and "R").
// The panes never call the window: it answers their signals.
#include "app/uActionTable.h"
#include "Utils/libShellExecute.h"
#include "Utils/uMainWindowServices.h"
#include "Utils/uOperationService.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/uFilterAttributes.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QMenu;
class TAppBarHost;
struct TFileManagerRequest;
struct TItemCapabilities;
class TFavoritesBar;
class TZMListerManager;
class TfrmFilterSettings;
class TformCreateItem;
class TfrmRibbonMenus;
class TFrmAbout;
class TRSSFeedFetcher;
class TUpdateCheck;

class TfrmMainGui : public QMainWindow, public TMainWindowServices
{
    Q_OBJECT
public:
    // Builds the window, applies the settings and then the command line's
    // "-ZMLeft" / "-ZMRight" paths.
    explicit TfrmMainGui(const QStringList &commandLine, QWidget *parent = nullptr);
    ~TfrmMainGui() override;

    TFrame2 *Frame21() const { return FFrame21; }
    TFrame2 *Frame22() const { return FFrame22; }
    // The pane that last had the focus (it stays so when the focus leaves it).
    TFrame2 *FrmLVFocused() const { return FFocused; }
    // The other side's pane; the left pane counts as focused when none is.
    TFrame2 *GetOppositePane();
    // A command's action, or its variant for a side.
    QAction *Action(TActionId id, TActionSide side = TActionSide::Focused) const;
    // The window's error sound; commands that can do nothing beep through it.
    std::function<void()> OnBeep = [] { QApplication::beep(); };
    void Beep() const { if (OnBeep) OnBeep(); }
    // Whether the window runs something when the command is triggered.
    bool HasHandler(TActionId id) const { return FHandled[int(id)]; }
    TFavoritesBar *Favorites() const { return FFavorites; }
    TAppBarHost *AppBarHost() const { return FAppBarHost; }
    // The viewer processes this window started.
    TZMListerManager &ListerManager() const { return *FListerManager; }
    // "Close all", a separator, then one entry per viewer of its own window.
    void FillExternalViewerList(QMenu *menu);
    // The Preview sheet of a side: the second tab of its tab control; it shows
    // the focused item of the other side's pane.
    QWidget *PreviewSheet(bool left) const { return left ? FLVisual : FRVisual; }
    QTabWidget *LeftTabs() const { return FPcLeft; }
    // The embedded viewer: the focused item in the other side's Preview. Run
    // with a Preview sheet when that sheet was chosen.
    void ActQuickView(QWidget *sender);

    // Opens the paths after "-ZMLeft" and "-ZMRight" of a later start's
    // command line; relative ones are taken against the base folder (the
    // starting process's), else the current one.
    void ProcessCommandLine(const QStringList &commandLine, const QString &baseFolder = QString());
    // Brings the window back from the tray or the taskbar and asks for the
    // focus with the launcher's activation token of the start that asked.
    void RestoreMainWindow(const QString &activationToken);
    // The session ends (or the system asks the program to end): the window
    // closes and keeps everything, "Close to tray" or not.
    void CloseForSessionEnd();
    // A request of the desktop's file manager interface: the folders in the
    // panes, items selected in their folder, or the items' properties; then
    // the window comes forward with the caller's startup id.
    // Without "one instance" each request opens a window of its own, unless
    // inThisWindow (the window the bus started for the request).
    void ShowFileManagerRequest(const TFileManagerRequest &request, bool inThisWindow = false);
    // The items a window of this program asked the new one to show (the
    // environment of its start), shown and forgotten; false when none.
    bool ShowItemsOfStart();
    // "Preferences": the options dialog on the whole window's settings.
    void ShowPreferences();

    // ---- the web site's services (frmMainGuiWeb.cpp)
    // "Check for updates" (manual), or the automatic check when it is due.
    void CheckForUpdates(bool manual);
    // "About": the about box, made at the first use and kept.
    void ShowAbout();
    // What the program does at its first idle moment with the web site: the
    // automatic update check (looked at again every hour) and the news.
    // The main-window role starts them; a window alone stays off the network.
    void StartWebServices();
    // The news beside Help, as "GetNewsRSS" says: fetched once per process,
    // shown once there, hidden when the setting is off.
    void RefreshNewsMenu();
    TfrmRibbonMenus *RibbonMenus() const { return FRibbonMenus; }
    TUpdateCheck *UpdateCheckService() const { return FUpdateCheck; }
    TFrmAbout *AboutBox() const { return FAbout; }
    void FramePropertyChanged(TFrame2 *pane, TPropertyChanged code, bool flag);
    // The keys of the standard commands; cleared while a text field of a pane
    // needs them.
    void SetStandardShortcuts();
    void ClearStandardShortcuts();
    bool StandardShortcutsSet() const { return FStandardKeysSet; }

    // One entry of the event log ("date - text", message, class, dashes); the
    // log is emptied before it would pass 1000 lines.
    void LogEvent(const QString &message, const QString &className);
    QPlainTextEdit *EventLog() const { return FEventLog; }
    QTabWidget *RightTabs() const { return FPcRight; }
    QToolBar *MainToolBar() const { return FTbMain; }
    QToolBar *CenterToolBar() const { return FTbCenter; }
    // The toolbar above a side's tab control.
    QToolBar *PaneToolBar(bool left) const { return left ? FTbListL : FTbListR; }
    // Both pane toolbars shown or hidden, their commands checked to match.
    void ShowPaneToolBars(bool shown);
    QLabel *HintLabel() const { return FHint; }
    // Each command's caption and the hint the status bar shows for it while
    // the pointer rests on it (on a button, a menu entry), in the language in force.
    void ApplyActionTexts();

    // Left tab control's share of both panes' width, in percent.
    int SplitterPercent() const;
    void SetSplitterPercent(int percent);
    // Captures the window and both panes into the settings and writes them,
    // the toolbar layout and the panes' tabs (done once; also on destruction).
    void SaveEverything();
    // Saves the settings; a failure is said on stderr and in the Events Log
    // and kept in FSettingsNotSaved. True when they were saved.
    bool SaveSettingsOrSayWhy();
    // Whether the settings folder can take the settings, made again when it
    // is gone; when it cannot, and could at start, the reason is said as for
    // a failed save.
    bool SettingsFolderReady();

    // The window that owns every error box and progress window of the program.
    static TfrmMainGui *Instance();

    // TMainWindowServices
    QWidget *MainWindowWidget() override { return this; }
    void HandleAppCommand(int command) override;
    bool ExecuteDetailsViewCommand() override;
    void HandleDriveChange() override;
    void RefreshPanesAfterElevatedOperation() override;
    void AppendToEventLog(const QString &entry) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // Tab and Shift+Tab in a pane's list go to the list of the other side.
    bool focusNextPrevChild(bool next) override;

    // The create-item dialog for a pane (type index -3 file, -2 folder,
    // -1 shortcut, 0.. templates) and the disk properties of its volume.
    void FrameQueryShellNew(TFrame2 *pane, int typeIndex);
    void FrameQueryMoreDiskInfos(TFrame2 *pane);
    // A drop on a pane of a drag started in the other pane; true when the
    // window ran it (from an archive or a server into local files).
    bool DropSourceDrop(TFrame2 *target, QObject *source);

private:
    TFrame2 *CreatePane(QTabWidget *tabs, const QString &name);
    void GiveStandardKeysToWindow(TFrame2 *pane);

    // ---- the folder tree with the keys (frmMainGuiTreeKeys.cpp)
    // The window's keys in the pane's tree: its item commands act on the
    // tree's folder, the list's other commands do nothing there.
    void WatchTreeKeys(TFrame2 *pane);
    bool TreeKey(TFrame2 *pane, QKeyEvent *event, bool override);
    // The command the window's keys bind to the key now, and its variant.
    bool WindowKeyCommand(QKeyCombination key, TActionId *id, TActionSide *side) const;
    // The focused pane when its folder tree has the focus.
    TFrame2 *TreeFocusedPane() const;
    // The folder of the tree's node on the disk; empty for a virtual one.
    QString TreeNodeFolder(TFrame2 *pane) const;
    // Runs an item command on the tree's node while the tree has the focus;
    // false when the tree has no focus or the command has no meaning there.
    bool RunOnTreeNode(TActionId id, TActionSide side);
    // What the item commands may do with the tree's node (they are offered so).
    TItemCapabilities TreeNodeCapabilities(TFrame2 *pane) const;
    TItemCapabilities FocusedItemCapabilities(TFrame2 *pane) const;
    TFileOpCallbacks RefreshTreeWhenDone(TFrame2 *pane) const;

    // ---- search tabs, one per side (uSearchTabs.cpp)
public:
    // Searches in the given paths: files give their names as masks, folders
    // are searched (none: the pane's folder). Ignored from a search pane.
    void SearchInFolder(TFrame2 *pane, const QStringList &paths);
    void SearchForShellItem();
    // Closes the focused pane's search tab.
    void CloseSearchTab();
    // The search pane of a side, if it has one.
    TFrame2 *SearchPaneOn(QTabWidget *tabs) const;
private:
    // The steps of the constructor, in their order.
    void ReadStartFoldersAhead(const QList<std::pair<bool, QString>> &given);
    void FollowSkinAndLanguage();
    void SetWindowIdentity();
    void BuildPanesAndStatusBar();
    void BuildCommandBars();
    void ConnectWindowSignals();
    void InitPaneLists();
    void ApplyUserSettings();
    void RestoreToolBars();
    void OpenStartLocations(const QList<std::pair<bool, QString>> &given);
    void FinishStart();
    QTabWidget *TabsOf(TFrame2 *pane) const;
    void SearchPaneOpenFolder(TFrame2 *pane, const ItemIdList &folder, const ItemIdList &preselected);
    void BuildActions();
    // Parts of BuildActions (frmMainGuiActions.cpp).
    void BindListActions();
    void BindPaneActions();
    void BindPaneDisplayMenus();
    void BindWindowActions();
    void BuildToolBars();
    // The commands a place lists, in its order.
    void FillToolBar(QToolBar *bar, TPlace place);
    void BuildPaneToolBars();
    // The pane a side shows: its main pane or its search pane; none behind a Preview.
    TFrame2 *ShownPaneOfSide(bool left) const;
    // Gives the keys to the pane the side shows; false when it shows none
    // that can take them (the toolbar's command then does nothing).
    bool FocusPaneOfToolBar(bool left);
    void UpdatePaneToolBar(TFrame2 *pane, const TItemCapabilities &caps);
    void BuildTray();
    void BuildListSelectionMenu();
    // The actions of every command of the table, with their texts and icons.
    void MakeActions();
    // What a command (or its variant) runs when triggered.
    QAction *OnAction(TActionId id, const std::function<void()> &run);
    QAction *OnAction(TActionId id, TActionSide side, const std::function<void()> &run);
    // A command with side variants: each runs on its pane, the focused-pane
    // action on the focused pane (by side: through its side's variant).
    void OnSideAction(TActionId id, const std::function<void(TFrame2 *)> &run, bool walksHistory = false);
    TFrame2 *PaneOfSide(TActionSide side) const;
    // A key of a pane's list: the table's command bound to it in the pane's
    // context runs; false when none is.
    bool RunPaneKey(TFrame2 *pane, QKeyCombination key);
    void SetWindowKeys(TKeyContext context, bool set);
    static bool ItemAllows(TCapabilityNeed need, const TItemCapabilities &caps, bool inTrash);
    void GetUserSettings();
    void SetUserSettings();
    void ApplyColumnSettings(TFrame2 *pane, const QString &order, const QList<int> &widths);
    void CaptureColumnSettings(TFrame2 *pane, QString &order, QList<int> &widths);
    void ApplyStartFolder(TFrame2 *pane, int rule, const QString &fixedDir, const QString &storedPIDL, bool left,
                          bool mayReconnect);
    void FocusChanged(QWidget *old, QWidget *now);
    void PaneEnter(TFrame2 *pane);
    void PaneExit(TFrame2 *pane);
    TFrame2 *PaneOf(QWidget *widget) const;
    // The pane lies in the left tab control (the left main pane or the left search pane).
    bool IsLeft(TFrame2 *pane) const;
    bool IsMainPane(TFrame2 *pane) const { return pane && (pane == FFrame21 || pane == FFrame22); }
    void UpdateItemCommandStates(TFrame2 *pane);
    void UpdateTitle();
    void RelabelSheets(); // the sheet tabs of both sides, in the language in force
    void ApplyGuiFont();
    void ShowBarsInBold(); // the favourites bar and the status bar
    void HideToTray();
    void RestoreFromTray();
    void ApplyPreferences();

    // Commands
    void RunEscapeCascade();
    void RecycleOrKill(TOperationKind kind); // okRecycle or okKill
    void RestoreFromTrash();
    void EmptyTrash();
    // Paths of the focused pane's selection that name files.
    QStringList FocusedSelectionPaths() const;
    // Refreshes the panes once an operation is over.
    TFileOpCallbacks RefreshWhenDone(const QList<TFrame2 *> &panes) const;
    void OperationToPane(TOperationKind operation, bool toOwnFolder);
    void OpenInOppositePane(TFrame2 *side);
    void SetThumbFlow(TFrame2 *pane);
    void SetViewMode(TFrame2 *pane, int mode);
    void CopyItemTexts(int what, bool list);
    void Paste();
    void CalcFolderSize(bool all);
    void ArrangePanes(int percentLeft);
    void OpenTerminal(bool elevated);
    void EditFocusedFile();
    void EditWithConfiguredEditor(const QString &file);
    void RefreshBoth();
    void ShowHistoryMenu(TFrame2 *pane);
    void SetFolderTabsAtBottom(bool bottom);
    // The filter dialog for the focused pane: filter the list, select or
    // deselect by the rule; each side keeps its last rule in the settings.
    // The filter dialog for a pane (none: the focused one).
    void ShowFilterDialog(TFilterUsage usage, TFrame2 *pane = nullptr);
    void ApplyFilterDialog(TFrame2 *pane, TFilterUsage usage);
    void ApplyStoredFilters();

    // The tools, each a process of its own.
    void CompareItems();
    // Makes one side of a comparison a path on the disk, then calls on with
    // it (an empty text when there is none) and whether it is a copy made for
    // the comparison.
    using TOnDisk = std::function<void(const QString &, bool)>;
    using TOnDiskMaker = std::function<void(const TOnDisk &)>;
    // Both sides on the disk, the first one first; then the comparison tool,
    // or the error when either has none. The copies made are the tool's to
    // delete; those no tool took are deleted here.
    void CompareOnDisk(const TOnDiskMaker &first, const TOnDiskMaker &second);
    void CompareFolders();
    void StartHashTool();
    void StartDupFinder();
    // The real files of the focused pane's selection in a viewer window of their own.
    void StartExternalViewer();
    void ExternalViewerTerminated();
    // Hides the item tips and tool tips: a viewer is about to show.
    static void HideHintWindows();
    // The Preview sheets and what keeps their viewers in step with the panes.
    void BuildPreviewSheets();
    void PreviewTabChanged(QTabWidget *tabs, int index);
    void FrameFocusLastFor500ms(TFrame2 *pane);
    void EmbeddedViewerCloseQuery(QWidget *host);
    void EmbeddedViewerTerminated(QWidget *host);
    void RefocusAfterQuickView();
    // Viewers let go of the files a rename or a delete is about to change.
    void ReleaseViewedFiles(TFrame2 *pane, bool wholeSelection);
    void PreviewsOnActivate();
    // This program again, "-New", as it is or through pkexec.
    void StartNewInstance(bool elevated);
    // Starts the plan; a failure is told in an error box.
    // False when the plan could not be started (the user was told).
    bool LaunchTool(const TLaunchPlan &plan);
    void ShowError(const char *textKey);
    // ShowError; when no copy could be made because the program's temporary
    // folder was refused, that refusal and its reason instead.
    void ShowCopyError(const char *textKey);

    TFrame2 *FFrame21 = nullptr;
    TFrame2 *FFrame22 = nullptr;
    QPointer<TFrame2> FFocused;
    QPointer<TFrame2> FEntered;
    QTabWidget *FPcLeft = nullptr;
    QTabWidget *FPcRight = nullptr;
    QSplitter *FSplitter = nullptr;
    QToolBar *FTbMain = nullptr;
    QToolBar *FTbCenter = nullptr;
    QToolBar *FTbListL = nullptr;
    QToolBar *FTbListR = nullptr;
    QList<QAction *> FPaneCommandsL; // cut, copy, paste, recycle, kill
    QList<QAction *> FPaneCommandsR;
    QPlainTextEdit *FEventLog = nullptr;
    QLabel *FHint = nullptr;
    QSystemTrayIcon *FTray = nullptr;
    TfrmRibbonMenus *FRibbonMenus = nullptr;
    TFavoritesBar *FFavorites = nullptr;
    TAppBarHost *FAppBarHost = nullptr;
    TfrmFilterSettings *FFilterDialog = nullptr; // made at first use, kept
    TformCreateItem *FCreateItem = nullptr;      // made at first use, kept
    TFrmAbout *FAbout = nullptr;                 // made at first use, kept
    TUpdateCheck *FUpdateCheck = nullptr;
    TRSSFeedFetcher *FNewsFeed = nullptr;        // made when the news is first wanted
    bool FWebServicesStarted = false;
    std::unique_ptr<TZMListerManager> FListerManager;
    QWidget *FLVisual = nullptr;
    QWidget *FRVisual = nullptr;
    // The focused file of each side last sent to the other side's Preview.
    QString FEmbeddedViewFilePathLeft;
    QString FEmbeddedViewFilePathRight;
    QPointer<QWidget> FLastFocusedCtrlBeforeQuickView;
    QTimer *FQuickViewRefocus = nullptr;
    std::array<std::array<QAction *, 3>, ActionCount> FActions{}; // by command and TActionSide
    std::array<bool, ActionCount> FHandled{};
    std::array<std::array<std::function<void()>, 3>, ActionCount> FRuns; // what each variant runs
    bool FStandardKeysSet = false;
    bool FSaved = false;
    bool FSessionEnding = false;
    QString FSettingsNotSaved; // why the last save of the settings failed
    bool FSettingsFolderWritableAtStart = false;
    int FSplitterPercent = 50;
};

// A warning said once, in a task-dialog box over the window that does not
// hold the program up; without a window the box stands on its own, and the
// program ends only once it is closed.
void ShowNotice(QWidget *window, const QString &text);
// A notice for stderr and the log: one line.
QString NoticeLine(const QString &text);


// The main window of a start, built at once while the splash shows (the
// splash is not drawn before: nothing runs the event loop); the splash is
// gone when it returns.
std::unique_ptr<TfrmMainGui> BuildMainWindowUnderSplash(const QStringList &args);
// Start-up of the main-window role: puts the splash on the screen, builds the
// window under it once the event loop has drawn it, runs the event loop,
// returns the exit code.
int RunMainWindowRole(const QStringList &args);
// A location of the panes that has no folder on the disk.
bool IsVirtualLocationPane(TFrame2 *pane);
// Whether the settings folder can be written: one that cannot keeps its
// files as they are.
bool SettingsFolderWritable();
// An item of a pane as a file or folder on the disk: itself, or for an entry
// of an archive or a server a copy extracted or downloaded alone into a
// private temporary folder (a job that ends later). Calls back with the path,
// or an empty text when there is none, and whether it is such a copy.
void ForceFSItemToRealShellAndReturnList(TFrame2 *pane, const QString &path,
                                         const std::function<void(const QString &, bool)> &then);
// The files of a pane a viewer or the hash tool reads: its selected files
// (else its focused one), or the focused file alone; for the entries of an
// archive or a server, copies extracted or downloaded into a private
// temporary folder (a job that ends later; an entry that could not be copied
// is left out). Calls back with the paths and whether they are such copies.
// Folders count only on the disk, and only when asked for. True when the
// pane shows such a listing.
bool RealFilesOfPane(TFrame2 *pane, bool focusedOnly, const std::function<void(const QStringList &, bool)> &then,
                     bool foldersOnDisk = false);
// Whether the item is a folder, asked of the disk or of the pane's listing.
bool ItemIsFolder(TFrame2 *pane, const QString &path);
// Where a search of an archive's or a server's listing looks: its selected
// entries (else all it lists) copied into a private temporary folder, and that
// folder too unless a folder is among them (a job that ends later). Calls
// back with the paths; nothing for another location or when the copy failed.
// False for a pane that does not show such a listing.
bool ListingCopiedForSearch(TFrame2 *pane, const std::function<void(const QStringList &)> &then);
// The caption of every viewer mode, by mode number.
QStringList AllViewerModeCaptions();

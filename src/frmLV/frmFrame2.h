#pragma once
// The file pane: one frame that shows one location (folder, archive, FTP
// location) and lets the user act on it. It holds no items: its controller
// picks the list model for a location and answers every question of the view
// frame; the pane adds the pane-level policy on that road (navigation,
// history, folder tabs, refresh with focus, selection and scroll kept, status
// bars, info tips) and reports upward through its signals.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsNavHistory.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/uLVViewTypes.h"
#include "frmLV/uPaneHost.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <QHash>

#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QSplitter;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TCommonThreadRequest;
class TDirectoryWatch;
class TDragHoverOpener;
class TPaneDropTargets;
class TfrmPanelDrive2;
class TframeShellTree;
class TTabFolder;
class TfrmLVSyncsManager;
class TPaneStatusBars;
class TZMCrumbBar;
class TZMHintWindow;

// The wait cursor for the length of a scope.
class TOverrideCursor
{
public:
    TOverrideCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TOverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    TOverrideCursor(const TOverrideCursor &) = delete;
    TOverrideCursor &operator=(const TOverrideCursor &) = delete;
};

// Colour of a line of the FTP log on the list's background: server replies
// green, error replies (4xx, 5xx) red, both readable on a light or a dark
// skin; commands and other lines have none (the normal text colour).
QColor FTPLogLineColor(const QString &line, const QColor &background);

// Cloud state of an item (its OnlineStorageStatus, top bit ignored) as the
// index of its status icon; -1 for none.
int OnlineStatusIconIndex(quint8 status);
// Draws status icon index in rect (a coloured mark of our own per index).
void DrawOnlineStatusIcon(QPainter &painter, const QRect &rect, int index);
QColor OnlineStatusIconColor(int index);

class TFrame2 : public QWidget, public TPaneHost
{
    Q_OBJECT
public:
    explicit TFrame2(QWidget *parent = nullptr);
    ~TFrame2() override;

    // Second-stage initialisation, once the owner has set the object name
    // ("Frame21" / "Frame22": the tab section) and connected its signals.
    // makers: how the controller makes archive, FTP and search models (the
    // layers above provide them; without one that kind is not offered).
    void LVInit(const QString &settingsFile = QString(), TFrmLVModelMakers makers = {});
    void LVClose();

    // ---- navigation
    void ChangePath(const QString &pathToBrowse);
    void ChangePath(const ItemIdList &pidlToBrowse, const ItemIdList &preselectID);
    void ChangePath(quint8 idl); // 1 desktop, 2 computer, 3 network
    // Opens the folder with the named items selected and the first focused
    // (once the folder is listed, when it arrives in parts).
    void ShowItemsSelected(const QString &folder, const QStringList &names);
    void GoUpDir() override;
    // A volume's button of the drives panel: the last folder the pane showed
    // on that volume, else the volume's root.
    void DriveButtonClick(const ItemIdList &button);
    void tbToolRootClick();
    void tbHistPrevClick();
    void tbHistNextClick();
    // A drop-down menu entry of the history ("path%index").
    void PrevClick(const QString &entry);
    void ExecuteFocusedItem() override;
    void UpdateAfterPathChange();

    // ---- refresh
    void tbToolRefreshClick(bool forceRefresh) override;
    void RefreshListIfChangeInFolder() override;
    // Saves the selection's names and deselects every row; false when none
    // was selected. rowsLeave: the rows are let go of next (the folder is read
    // again), so a big selection's names are read on a pool thread.
    bool SaveCurrentSelection(bool rowsLeave = false);
    // Gives the saved selection back: a big list's in slices between events
    // (IsRestoringSelection meanwhile), finished at once before user input
    // or a command that reads or changes the selection.
    void RestoreSelection();
    bool IsRestoringSelection() const;
    void FinishSelectionRestore();
    // Rows of a selection given back per turn of the event loop: as many as
    // this many milliseconds allow (256 at least).
    static inline int SelectionRestoreSliceMs = 8;
    // From this many rows (or while the folder is still being read) the folder watch is set at the next turn.
    static inline int WatchLaterFrom = 10000;
    // From this many selected items the names of a saved selection are read on a pool thread.
    static inline int SelectionNamesOnPoolFrom = 5000;

    // ---- queries
    QString ReturnPath() const;
    bool ReturnIsPathVirtual() const;
    ItemIdList FullPIDL() const;
    PFSItem FocusedItem() const;
    QString QueryFocusedFilePath() const;
    QStringList QuerySelectedFilePathList(bool includeNonSelectedFocusedIfNoHit) const;
    TFrmLVControler *Controler() const override { return FControler.get(); }
    TfrmLVSyncsManager *Views() const override { return FViews; }
    TZMCrumbBar *CrumbBar() const override { return FCrumbBar; }
    TTabFolder *TabFolder() const override { return FTabFolder.get(); }
    QTabBar *TabBar() const override { return FTabBar; }
    TPaneStatusBars *StatusBars() const { return FStatusBars; }
    QListWidget *FTPLogList() const { return FFTPLog; }
    TDragHoverOpener *DragHoverOpener() const { return FDragHover; }
    THistorique &History() { return FHistory; }
    bool IsRefreshing() const override { return FIsRefreshing; }
    // The owner marks a refresh of its own: once it says the refresh is over,
    // refresh requests of the next half second are taken as done by it.
    void SetIsRefreshing(bool value);
    bool ChangeInFolder() const { return FChangeInFolder; }
    bool WatchCanRefresh() const { return FWatchCanRefresh; }
    TDirectoryWatch *DirectoryWatch() const { return FWatch; }

    // ---- commands
    TLVViewMode ViewMode() const override;
    void SetViewMode(TLVViewMode mode);
    bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
    void SetShowSystemAndHidden(bool value);
    // The menu a right click on an item's check box opens (owned by the caller).
    QMenu *ListsCheckBoxPopup() const;
    void SetListsCheckBoxPopup(QMenu *menu);
    void SortList(int columnIndex, bool ascending, bool applyImmediately);
    void SortListItems(int column);
    // Sorting rules changed in the menus: the list is sorted again at once.
    void SetSortFolders(bool value);
    void SetSortWithLogicalOrder(bool value);
    void LVQueryHeaderClick(int column, Qt::MouseButton button);
    void RenameFocused();
    void SelectAll(bool withFolders);
    void DeselectAll();
    void Inverserlaselection();
    // The display filter and the select-by-filter rule; a name mask of only
    // "*" (or "*.*") counts as no name rule.
    void ResetFilter(const TFilterAttributes &filter);
    void ResetSelFilter(const TFilterAttributes &filter);
    bool DirIsFiltered() const { return FDirIsFiltered; }
    void SelectByFilter();
    void DeSelectByFilter();
    void SetAppHintToSelectionState() override;
    void DisplayItemInfoTip(int itemIndex, bool atCursorPos);
    // Where an item's info tip goes (screen coordinates): under the item, or
    // beside the cursor (in the details view under the item's row), kept
    // within the view's right edge and the desktop's.
    struct TInfoTipPlace
    {
        QRect Item;    // the item's rectangle; empty for an index outside the list
        QPoint Cursor;
        bool AtCursor = false;
        bool Report = false;
        QRect View;
        QRect Desktop;
    };
    static QRect ComputeInfoTipPosition(QRect tip, const TInfoTipPlace &place);
    // Where a cloud item's state icon is drawn in a cell of the view mode:
    // centred in the details view, else at the cell's top left (in the list
    // past the item's icon); 12 pixels at 96 DPI.
    static QRect OnlineStatusIconRect(TLVViewMode mode, const QRect &cell, int dpi);
    void HideInfoTip() override;
    void HideInfoTipFollowingMouse() override;
    void InfoTipAtMouseMove(int underMouse) override;
    TZMHintWindow *InfoTip() const;
    // The list scrolls (a scroll thumb held, the wheel turning), in whatever
    // view mode: no info tip shows meanwhile, and the details views' rows
    // passing by ask for no thumbnail.
    bool ListviewIsScrolling() const { return FListviewIsScrolling; }
    void EditCrumb();
    // What the location shown can do (the neutral answers before the pane has one).
    bool Can(bool TLocationCapabilities::*capability) const
    {
        return FControler ? FControler->Can(capability) : TLocationCapabilities{}.*capability;
    }
    // A pane made for a search tab (set before LVInit): it keeps no folder
    // tabs of its own.
    void SetSearchMode() { FSearchMode = true; }
    // Turns the pane into a search pane, or refreshes one: the search panel
    // above the list, with masks and base folders (none: keep them).
    void SearchShow(const QStringList *itemMasks, const QStringList *baseDirs, TSearchLiteSetting lite);
    TfrmSearchPanel *SearchPanel() const { return FSearchPanel; }

    // ---- alternative view (the cover flow): docked above the list
    // The pane shows the widget, and the controller feeds the view the items;
    // the pane owns the widget from here. A shown one is hidden first.
    void ShowAlternativeView(QWidget *widget, TLVAlterView *view);
    // Hides it; the widget is freed once the current event is done (it may
    // be the one asking to close).
    void HideAlternativeView();
    QWidget *AlternativeFrmLV() const { return FAltWidget; }
    // The Thumb Flow over the details view; clicking a picture focuses its item.
    void ShowThumbFlow();
    void HideThumbFlow();
    bool ThumbFlowShown() const;
    QWidget *AlternativeViewDock() const { return FAltDock; }
    // Application commands (1 back, 2 forward, 3 refresh; media commands go to
    // the main window): true when the pane handled it.
    bool AppCommand(int command);

    // ---- context menus, clipboard, properties, folder sizes
    // The item menu (or the folder's own with forParentFolder) at the cursor,
    // or where the keyboard user is.
    void ContextPopup(bool invokedThroughKeyboard, bool forParentFolder) override;
    // What the user chose in a shell context menu (its result code): on the
    // folder menuFolder when the menu was a crumb's, else on the list's items.
    void ShellCtxtMenuReturned(int result, const QString &createdPath, const ItemIdList &menuFolder = ItemIdList());
    // Whether the owner shows files in a viewer of its own (the item menu's
    // "View with" entry for files); the program's entries whose request no
    // one answers are left out of the menu.
    void SetQuickViewAvailable(bool available) { FQuickViewAvailable = available; }
    bool ContextMenuReturnsForParentFolder() const { return FContextMenuReturnsForParentFolder; }
    // The breadcrumb's menu: a crumb's shell menu, or the folder's own elsewhere.
    void ZMCrumbContextPopup(const QPoint &globalPos, int segment);
    QMenu *PopupFolder() const { return FPopupFolder; }
    QMenu *PopupCtxtNonFS() const { return FPopupCtxtNonFS; }
    // The owner names this entry of the pane's menus from now on: a change of
    // language leaves its text to the owner.
    void LeaveMenuTextToOwner(const QAction *entry);
    void ShowPopupFolder(const QPoint &globalPos);
    void MenuSort(int column);
    void tbClipCutFileClick();
    void tbClipCopyFileClick();
    void tbClipPasteFileClick();
    void ShowDirProperties();
    void proprietesFocusedClick();
    // Recycle or delete of the selection, through the file-operation engine.
    bool QueryFileOpOnSelection(TOperationKind operation);
    // Sizes of the focused folder or of all folders, in the details view.
    void CalcDirSize(bool allFolders) override;
    QLabel *DirSizeBanner() const { return FDirSizeBanner; }

    // ---- folder tabs
    void StoreStateInTab(int index, bool createNewTab, bool createTabBackgrnd);
    void RestoreStateFromTab(int index);
    void NewPageClick();
    void NewPageBackGroundClick();
    void CloseThisPage(int index);
    void CloseAllUnlockedPageClick();
    void ToggleLockPage(int index);
    // Asks for a new caption of a tab.
    void RenameTabPage(int index);
    void ShowHideTabFoldersClick();
    // The folder tabs below the list, or above the path bar.
    void SetFolderTabsAtBottom(bool bottom);
    void TCFScrollLeftExecute();
    void TCFScrollRightExecute();
    QString TabSection() const;

    QWidget *PaneWidget() override { return this; }
    void NotifyPane(TPropertyChanged name, bool value) override { Notify(name, value); }

    // Size format of the size column texts (set by the owner).
    void SetFormatSizeSetting(int value);

    // ---- side panels: the drives panel and the folder tree (frmFrame2SidePanels.cpp)
    // Each is made when it is first opened: none until then.
    TfrmPanelDrive2 *DrivePanel() const { return FDrivePanel; }
    TframeShellTree *ShellTree() const { return FShellTree; }
    QToolButton *TreeButton() const { return FSpShellTree; }
    QToolButton *DrivesButton() const { return FSpShellDrives; }
    bool TreeOpen() const;
    bool DrivesPaneOpen() const;
    void spShellTreeClick();
    void spShellDrivesClick();
    void SetTreeOpen(bool open);
    // The tree as the settings keep it: shown or not, and its width when
    // shown; restored without taking the focus (the tree follows the
    // pane's folder once it has one).
    int TreeOpenedWidth() const { return FTreeOpenedWidth; }
    void RestoreTree(bool open, int width);
    void ShowDrivesPane();
    void HideDrivesPane();
    // Volumes were mounted or unmounted: the Computer listing, the drives
    // panel and the tree's top node are read again.
    void UpdateVolumeList();

    // The keys of the list the pane's owner binds to its commands (going up,
    // refreshing, renaming, ...): the owner runs the command and answers true.
    std::function<bool(QKeyCombination)> OnCommandKey;
    // A drop on the list of a drag this program started (dragSource: the
    // widget it started from): the owner answers true when it handled it
    // itself, and the list then drops nothing.
    std::function<bool(QObject *dragSource)> OnQueryDropFromOwnDrag;

signals:
    void PropertyChanged(TPropertyChanged name, bool value);
    void QueryMoreDiskInfos();
    void FocusLastFor500ms(int focusIndex);
    void QueryFocusedItemChanged();
    void QueryAddToFavorites(const ItemIdList &fullPidl, const QString &alias);
    void QueryHashVT();
    // A "New" choice (-2: the create-item dialog).
    void QueryShellNew(int shellNewItemIndex);
    void QuerySearch(const QStringList &folderPaths);
    void SearchQueryOpenFolder(const ItemIdList &folderFullID, const ItemIdList &preselected);
    // The search pane's "Exit": the owner closes its tab.
    void SearchQuit();
    // A failure that ended a search, for the owner's event log.
    void SearchFailed(const QString &text);
    // A media command for the main window's player.
    void AppCommandForMainWindow(int command);
    // The drives panel opened (only one is open at a time).
    void DisplayDrivesPane();
    // The folder tree was made (on its first open).
    void ShellTreeMade();
    // "More..." of the drives panel: the favourites manager.
    void QueryFavorites();
    // The crumb bar's filter button (shown while the list is filtered): the
    // owner's filter settings for this pane.
    void DirIsFilteredButtonClick();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The model of the location shown: every question about what the pane
    // shows goes to it (the controller keeps which one that is).
    TCommonFrmLVModel *Shown() const { return FControler->ModelInUse(); }
    void BuildWidgets();
    QWidget *BuildSidePanels();
    void InitSidePanels();
    void SidePanelsFollowPath();
    void HideSidePanels();
    void TreeNodeSelected(const ItemIdList &pidl);
    void FTPConnectionChange(const QString &ftpName, int index, TConnectionAction action);
    void BindViewEvents();
    void BindModelCallbacks();
    void BindShellModelCallbacks(TIShellFolderList *model);
    void BuildSearchPanel();
    void BindShortcuts();
    void Notify(TPropertyChanged name, bool value);
    void WatchChanged();
    // A watched change in a big folder: only what changed is read into the
    // list. False where the folder is to be read again whole.
    bool ReReadChangesOnly();
    void UpdateCrumbHint();
    // The breadcrumb bar shows the segments the location shown gives.
    void ShowLocationInCrumbs();
    QImage TipThumbnail(const PFSItem &item) const;
    void ThumbnailToInfoTip(const TCommonThreadRequest *request);
    void BuildMenus();
    QAction *AddEntry(QMenu *menu, const char *name, const char *captionKey);
    // Gives a control its hint in the language of the moment, and again after each change of language.
    void SetHintText(QWidget *control, const char *hintKey);
    void LanguageChanged();
    void BindHeaderMenu();
    QAction *MenuEntry(QMenu *menu, const QString &name) const;
    void PopupFolderPopup();
    void PopupCtxtNonFSPopup();
    void NonFSGoToParentClick();
    void ShellNewChosen(int choice);
    // Focuses the item just made and opens its name for editing.
    void NameNewItemAtOnce(const QString &created);
    void BrowseOnIdle();
    TFileOpCallbacks FileOpCallbacks();
    void DirSizeProgress();
    void UpdateFTPLog();
    void MakeFTPLog();
    void MakeShellTree();
    void MakeDrivesPane();
    void WatchDragHover();
    TZMContextMenuRequest WithoutUnansweredEntries(TZMContextMenuRequest request) const;
    void ApplyListColors();
    void ApplyTreeColors();
    void FitAlternativeDock();
    void PaintOnlineStatus(int index, QPainter *painter, const QRect &cell, int column);
    void AbortDirSize();
    void BeginRenameLater(const ItemIdList &id);
    void FocusList();
    void ListingProgress();
    // The status bar's figures of the whole list (not of its selection).
    void ShowFolderStats();
    void TabActivated(int index);
    void TabContextMenu(const QPoint &pos);
    static qint64 ReturnLastModificationDate(const QString &path);

    TfrmLVSyncsManager *FViews = nullptr;
    TZMCrumbBar *FCrumbBar = nullptr;
    QWidget *FTabPanel = nullptr;
    QTabBar *FTabBar = nullptr;
    QToolButton *FNewTabButton = nullptr;
    TPaneStatusBars *FStatusBars = nullptr;
    TDirectoryWatch *FWatch = nullptr;
    std::unique_ptr<TFrmLVControler> FControler;
    std::unique_ptr<TTabFolder> FTabFolder;
    THistorique FHistory;
    // The panes share one tip window: a tip of one pane takes it over from
    // the other, so two tips are never up at once and none is left behind.
    // Each pane that used it holds it; the last one gone deletes it.
    std::shared_ptr<TZMHintWindow> FInfoTip;
    // The shared window shows this pane's tip (its tag is an index of ours).
    bool ShowsOwnInfoTip() const;
    // Where the info tip of the item goes: at the pointer or below the item,
    // kept inside the views.
    QRect ComputeInfoTipPosition(QRect tip, int itemIndex, bool atCursorPos) const;
    bool FListviewIsScrolling = false;
    // The last folder shown on each volume, by mount point (for this run only).
    QHash<QString, QString> FDriveMemory;
    void RememberFolderOfVolume();
    QTimer FFocusTimer;
    QTimer FListingTimer;
    QTimer FDirSizeTimer;
    QMenu *FPopupFolder = nullptr;
    QMenu *FPopupCtxtNonFS = nullptr;
    QMenu *FNewMenu = nullptr;
    QMenu *FSortMenu = nullptr;
    QMenu *FDisplayMenu = nullptr;
    QAction *FNewSeparator = nullptr;
    // Menu entries and their language keys, texted again when the language changes.
    QList<QPair<QPointer<QAction>, const char *>> FMenuTexts;
    QList<QPair<QPointer<QWidget>, const char *>> FHintTexts;
    QLabel *FDirSizeBanner = nullptr;
    QListWidget *FFTPLog = nullptr; // made when a server is first shown
    QSplitter *FSplitFTP = nullptr;
    TDragHoverOpener *FDragHover = nullptr;
    TPaneDropTargets *FDropTargets = nullptr;
    QWidget *FSvTree = nullptr;
    QWidget *FSvDrives = nullptr;
    QSplitter *FSplTree = nullptr;
    QWidget *FSideButtons = nullptr; // the strip of the two buttons below
    QToolButton *FSpShellTree = nullptr;
    QToolButton *FSpShellDrives = nullptr;
    TfrmPanelDrive2 *FDrivePanel = nullptr;
    TframeShellTree *FShellTree = nullptr;
    // The servers connected, as the drives panel lists them (kept also while it is not made).
    QStringList FFTPConnections;
    int FTreeOpenedWidth = 220;
    QWidget *FAltDock = nullptr;
    QPointer<QWidget> FAltWidget;
    bool FContextMenuReturnsForParentFolder = false;
    bool FSearchMode = false;
    TfrmSearchPanel *FSearchPanel = nullptr;
    ItemIdList FPIDLToBrowseOnIdle;
    QString FSettingsFile;
    int FFormatSizeSetting = 0;

    QString FPath;
    bool FPrevClicked = false;
    bool FChangeInFolder = false;
    bool FWatchCanRefresh = true;
    bool FIsRefreshing = false;
    bool FShowSystemAndHidden = false;
    bool FDirIsFiltered = false;
    QVBoxLayout *FColumn = nullptr; // tabs, path bar, list, status bars
    bool FQuickViewAvailable = true;
    bool FInitialised = false;
    qint64 FCurrentLastModificationDate = -1;
    qint64 FLastRefreshTime = -1; // steady clock, in ms; -1 none
    int FColumnToSort = 0;
    bool FSortOrderAsc = true;
    // The names selected before a re-read or an operation, and the folder they
    // were in; their set is built off the UI thread while the folder is read.
    std::shared_ptr<struct TSavedSelection> FSavSelectionBeforeOperation;
    struct TSelectionRestore;
    std::shared_ptr<TSelectionRestore> FRestoring; // a selection being given back
    void GiveSelectionBack(bool whole);
    // Focus, selection and scroll of a re-read, applied once the folder is complete.
    std::function<void()> FPendingRestore;
    // What a re-read gives back once the folder is complete.
    struct TRefreshRestore
    {
        QPoint Offset;
        int FocusedIndex = 0;
        QString FocusedName; // a display name when ByDisplayName
        bool ByDisplayName = false;
        bool Saved = false; // a selection was saved
    };
    // The re-read whose restore FPendingRestore is (none for another's).
    std::optional<TRefreshRestore> FAwaitedRefresh;
    // The renamed item, found again by its ID list after a re-read.
    ItemIdList FRenamedID;
};

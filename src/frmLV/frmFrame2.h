#pragma once
// The file pane: one frame that shows one location (folder, archive, FTP
// location) and lets the user act on it. It holds no items: its controller
// picks the list model for a location and answers every question of the view
// frame; the pane adds the pane-level policy on that road (navigation,
// history, refresh with focus and scroll kept, status bars) and reports
// upward through its signals. Its parts, each in files of its own: the view
// binding (frmFrame2Bindings.cpp), the refresh (frmFrame2Refresh.cpp), the
// commands (frmFrame2Commands.cpp), the menus (frmFrame2Menus.cpp), the search
// panel (frmFrame2Search.cpp), and the classes of the folder tabs, the side
// panels, the alternative view, the info tips, the selection, the connection
// log (uPaneConnectionLog.h) and the drive memory (uDriveMemory.h).
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsNavHistory.h"
#include "frmLV/frmFrame2AltView.h"
#include "frmLV/frmFrame2InfoTips.h"
#include "frmLV/frmFrame2Menus.h"
#include "frmLV/frmFrame2Selection.h"
#include "frmLV/frmFrame2SidePanels.h"
#include "frmLV/frmFrame2Tabs.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/uPaneConnectionLog.h"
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
class TPaneConnectionLog;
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

// Cloud state of an item (its OnlineStorageStatus, top bit ignored) as the
// index of its status icon; -1 for none.
int OnlineStatusIconIndex(quint8 status);
// Draws status icon index in rect (a coloured mark of our own per index).
void DrawOnlineStatusIcon(QPainter &painter, const QRect &rect, int index);
QColor OnlineStatusIconColor(int index);
// Where a cloud item's state icon is drawn in a cell of the view mode:
// centred in the details view, else at the cell's top left (in the list
// past the item's icon); 12 pixels at 96 DPI.
QRect OnlineStatusIconRect(TLVViewMode mode, const QRect &cell, int dpi);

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

    // ---- navigation (open)
    void ChangePath(const QString &pathToBrowse);
    void ChangePath(const ItemIdList &pidlToBrowse, const ItemIdList &preselectID);
    void ChangePath(quint8 idl); // 1 desktop, 2 computer, 3 network
    // Opens the folder with the named items selected and the first focused
    // (once the folder is listed, when it arrives in parts).
    void ShowItemsSelected(const QString &folder, const QStringList &names);
    void GoUpDir() override;
    void tbToolRootClick();
    void tbHistPrevClick();
    void tbHistNextClick();
    // A drop-down menu entry of the history ("path%index").
    void PrevClick(const QString &entry);
    void ExecuteFocusedItem() override;
    void UpdateAfterPathChange();

    // ---- refresh (frmFrame2Refresh.cpp)
    void tbToolRefreshClick(bool forceRefresh) override;
    void RefreshListIfChangeInFolder() override;
    // From this many rows (or while the folder is still being read) the folder watch is set at the next turn.
    static inline int WatchLaterFrom = 10000;

    // ---- queries (the selection's paths)
    QString ReturnPath() const;
    bool ReturnIsPathVirtual() const;
    ItemIdList FullPIDL() const;
    PFSItem FocusedItem() const;
    QString QueryFocusedFilePath() const;
    QStringList QuerySelectedFilePathList(bool includeNonSelectedFocusedIfNoHit) const;
    TFrmLVControler *Controler() const override { return FControler.get(); }
    TfrmLVSyncsManager *Views() const override { return FViews; }
    TZMCrumbBar *CrumbBar() const override { return FCrumbBar; }
    TTabFolder *TabFolder() const override { return FTabs->Folder(); }
    QTabBar *TabBar() const override { return FTabs->TabBar(); }
    TPaneStatusBars *StatusBars() const { return FStatusBars; }
    QListWidget *FTPLogList() const;
    TDragHoverOpener *DragHoverOpener() const { return FDragHover; }
    THistorique &History() { return FHistory; }
    bool IsRefreshing() const override { return FIsRefreshing; }
    bool WatchCanRefresh() const { return FWatchCanRefresh; }
    TDirectoryWatch *DirectoryWatch() const { return FWatch; }

    // ---- the pane's parts
    TPaneFolderTabs *Tabs() const { return FTabs; }
    TPaneSidePanels *SidePanels() const { return FSidePanels; }
    TPaneAlternativeView *AltView() const { return FAltView; }
    TPaneInfoTips *InfoTips() override { return &FInfoTips; }
    TPaneSelection *Selection() { return &FSelection; }
    TPaneMenus *Menus() const { return FMenus; }

    // ---- commands (frmFrame2Commands.cpp)
    TLVViewMode ViewMode() const override;
    void SetViewMode(TLVViewMode mode);
    void SetShowSystemAndHidden(bool value);
    // The menu a right click on an item's check box opens (owned by the caller).
    void SetListsCheckBoxPopup(QMenu *menu);
    void SortList(int columnIndex, bool ascending, bool applyImmediately);
    void SortListItems(int column);
    // Sorting rules changed in the menus: the list is sorted again at once.
    void SetSortFolders(bool value);
    void SetSortWithLogicalOrder(bool value);
    void RenameFocused();
    // The display filter; a name mask of only "*" (or "*.*") counts as no name rule.
    void ResetFilter(const TFilterAttributes &filter);
    bool DirIsFiltered() const { return FDirIsFiltered; }
    void SetAppHintToSelectionState() override;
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
    // Application commands (1 back, 2 forward, 3 refresh; media commands go to
    // the main window): true when the pane handled it.
    bool AppCommand(int command);

    // ---- context menus, clipboard, properties, folder sizes: Menus()
    // The item menu (or the folder's own with forParentFolder) at the cursor,
    // or where the keyboard user is.
    void ContextPopup(bool invokedThroughKeyboard, bool forParentFolder) override;
    // Sizes of the focused folder or of all folders, in the details view.
    void CalcDirSize(bool allFolders) override;

    QWidget *PaneWidget() override { return this; }
    void NotifyPane(TPropertyChanged name, bool value) override { Notify(name, value); }

    // Size format of the size column texts (set by the owner).
    void SetFormatSizeSetting(int value);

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

private:
    // The parts are the pane's own: they reach its widgets and its model.
    friend class TPaneFolderTabs;
    friend class TPaneSidePanels;
    friend class TPaneAlternativeView;
    friend class TPaneInfoTips;
    friend class TPaneSelection;
    friend class TPaneMenus;

    // The model of the location shown: every question about what the pane
    // shows goes to it (the controller keeps which one that is).
    TCommonFrmLVModel *Shown() const { return FControler->ModelInUse(); }
    bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
    // The owner marks a refresh of its own: once it says the refresh is over,
    // refresh requests of the next half second are taken as done by it.
    void SetIsRefreshing(bool value);
    void BuildWidgets();
    void BuildColumn(QWidget *host);
    void InitControler(TFrmLVModelMakers makers);
    void BindCrumbBar();
    // The bar shows in the active colours while the keys are in this pane.
    void FollowFocusInCrumbBar();

    // ---- view binding (frmFrame2Bindings.cpp)
    void BindViewEvents();
    void BindViewPainting();
    void BindViewSelection();
    void BindViewInput();
    void BindViewRenaming();
    void RenameEdited(QString &name);
    void BindModelCallbacks();
    void BindShellModelCallbacks(TIShellFolderList *model);
    void BindShortcuts();
    void WatchDragHover();
    void PaintThumbnail(int index, const QRect &cell, QPainter *painter);
    void PaintOnlineStatus(int index, QPainter *painter, const QRect &cell, int column);

    void BuildSearchPanel();
    void Notify(TPropertyChanged name, bool value);

    // ---- refresh (frmFrame2Refresh.cpp)
    // What a re-read gives back once the folder is complete.
    struct TRefreshRestore
    {
        QPoint Offset;
        int FocusedIndex = 0;
        QString FocusedName; // a display name when ByDisplayName
        bool ByDisplayName = false;
        bool Saved = false; // a selection was saved
    };
    // The pane shows another folder: its history, its watch.
    void FollowNewFolder();
    void WatchFolder();
    // The vanished folder's nearest reachable ancestor is shown; false when the folder is there.
    bool LeaveVanishedFolder();
    TRefreshRestore StateBeforeReRead();
    void RestoreAfterReRead(const TRefreshRestore &state);
    void WatchChanged();
    // A watched change in a big folder: only what changed is read into the
    // list. False where the folder is to be read again whole.
    bool ReReadChangesOnly();
    void ChangesReRead(bool applied, TCommonFrmLVModel *shell);
    static qint64 ReturnLastModificationDate(const QString &path);

    void UpdateCrumbHint();
    // The breadcrumb bar shows the segments the location shown gives.
    void ShowLocationInCrumbs();
    void BeginRenameLater(const ItemIdList &id);
    void FocusList();
    void ListingProgress();
    // The status bar's figures of the whole list (not of its selection).
    void ShowFolderStats();
    void UpdateFTPLog();
    void ApplyListColors();

    void LVQueryHeaderClick(int column, Qt::MouseButton button);
    // Gives a control its hint in the language of the moment, and again after each change of language.
    void SetHintText(QWidget *control, const char *hintKey);
    void LanguageChanged();
    TFileOpCallbacks FileOpCallbacks();

    TfrmLVSyncsManager *FViews = nullptr;
    TZMCrumbBar *FCrumbBar = nullptr;
    TPaneStatusBars *FStatusBars = nullptr;
    TDirectoryWatch *FWatch = nullptr;
    std::unique_ptr<TFrmLVControler> FControler;
    THistorique FHistory;
    TPaneSidePanels *FSidePanels = nullptr;
    TPaneFolderTabs *FTabs = nullptr;
    TPaneAlternativeView *FAltView = nullptr;
    TPaneConnectionLog *FConnectionLog = nullptr;
    TPaneInfoTips FInfoTips{*this};
    TPaneSelection FSelection{*this};
    bool FListviewIsScrolling = false;
    QTimer FFocusTimer;
    QTimer FListingTimer;
    TPaneMenus *FMenus = nullptr;
    // Controls and the language keys of their hints, texted again when the language changes.
    QList<QPair<QPointer<QWidget>, const char *>> FHintTexts;
    TDragHoverOpener *FDragHover = nullptr;
    TPaneDropTargets *FDropTargets = nullptr;
    bool FSearchMode = false;
    TfrmSearchPanel *FSearchPanel = nullptr;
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
    bool FInitialised = false;
    qint64 FCurrentLastModificationDate = -1;
    qint64 FLastRefreshTime = -1; // steady clock, in ms; -1 none
    int FColumnToSort = 0;
    bool FSortOrderAsc = true;
    // Focus, selection and scroll of a re-read, applied once the folder is complete.
    std::function<void()> FPendingRestore;
    // The re-read whose restore FPendingRestore is (none for another's).
    std::optional<TRefreshRestore> FAwaitedRefresh;
    // The renamed item, found again by its ID list after a re-read.
    ItemIdList FRenamedID;
};

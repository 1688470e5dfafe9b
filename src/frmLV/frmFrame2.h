#pragma once
// The file pane: one frame that shows one location (folder, archive, FTP
// location) and lets the user act on it. It holds no items: its controller
// picks the list model for a location and answers every question of the view
// frame; the pane adds the pane-level policy on that road (navigation,
// history, folder tabs, refresh with focus, selection and scroll kept, status
// bars, info tips) and reports upward through its signals.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsNavHistory.h"
#include "frmLV/uLVViewTypes.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QTabBar;
class QToolButton;
class TDirectoryWatch;
class TTabFolder;
class TfrmLVSyncsManager;
class TPaneStatusBars;
class TZMCrumbBar;
class TZMHintWindow;

// The notifications a pane sends to its owner; the values are fixed.
enum TPropertyChanged : quint8 {
    pcFrame2Focused = 0,
    pcFileOperation = 1,
    pcBeginDrag = 2,
    pcEndDrag = 3,
    pcPathChanged = 4,
    pcQueryQuickView = 5,
    pcBackWard = 6,
    pcForward = 7,
    pcViewStyleWithThumb = 8,
    pcRenamedNode = 9,
    pcBeforeRename = 10,
    pcBeforeDelete = 11
};

class TFrame2 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame2(QWidget *parent = nullptr);
    ~TFrame2() override;

    // Second-stage initialisation, once the owner has set the object name
    // ("Frame21" / "Frame22": the tab section) and connected its signals.
    void LVInit(const QString &settingsFile = QString());
    void LVClose();

    // ---- navigation
    void ChangePath(const QString &pathToBrowse);
    void ChangePath(const ItemIdList &pidlToBrowse, const ItemIdList &preselectID);
    void ChangePath(quint8 idl); // 1 desktop, 2 computer, 3 network
    void GoUpDir();
    void tbToolRootClick();
    void tbHistPrevClick();
    void tbHistNextClick();
    // A drop-down menu entry of the history ("path%index").
    void PrevClick(const QString &entry);
    void ExecuteFocusedItem();
    void UpdateAfterPathChange();

    // ---- refresh
    void tbToolRefreshClick(bool forceRefresh);
    void RefreshListIfChangeInFolder();
    bool SaveCurrentSelection();
    void RestoreSelection();

    // ---- queries
    QString ReturnPath() const;
    bool ReturnIsPathVirtual() const;
    ItemIdList FullPIDL() const;
    PFSItem FocusedItem() const;
    QString QueryFocusedFilePath() const;
    QStringList QuerySelectedFilePathList(bool includeNonSelectedFocusedIfNoHit) const;
    TFrmLVControler *Controler() const { return FControler.get(); }
    TfrmLVSyncsManager *Views() const { return FViews; }
    TZMCrumbBar *CrumbBar() const { return FCrumbBar; }
    TTabFolder *TabFolder() const { return FTabFolder.get(); }
    QTabBar *TabBar() const { return FTabBar; }
    TPaneStatusBars *StatusBars() const { return FStatusBars; }
    THistorique &History() { return FHistory; }
    bool IsRefreshing() const { return FIsRefreshing; }
    bool ChangeInFolder() const { return FChangeInFolder; }
    bool WatchCanRefresh() const { return FWatchCanRefresh; }
    TDirectoryWatch *DirectoryWatch() const { return FWatch; }

    // ---- commands
    TLVViewMode ViewMode() const;
    void SetViewMode(TLVViewMode mode);
    bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
    void SetShowSystemAndHidden(bool value);
    void SortList(int columnIndex, bool ascending, bool applyImmediately);
    void SortListItems(int column);
    void LVQueryHeaderClick(int column, Qt::MouseButton button);
    void RenameFocused();
    void SelectAll(bool withFolders);
    void DeselectAll();
    void Inverserlaselection();
    void SetAppHintToSelectionState();
    void DisplayItemInfoTip(int itemIndex, bool atCursorPos);
    void HideInfoTip();
    void EditCrumb();

    // ---- folder tabs
    void StoreStateInTab(int index, bool createNewTab, bool createTabBackgrnd);
    void RestoreStateFromTab(int index);
    void NewPageClick();
    void NewPageBackGroundClick();
    void CloseThisPage(int index);
    void CloseAllUnlockedPageClick();
    void ToggleLockPage(int index);
    void ShowHideTabFoldersClick();
    void TCFScrollLeftExecute();
    void TCFScrollRightExecute();
    QString TabSection() const;

    // Size format of the size column texts (set by the owner).
    int FormatSizeSetting = 0;

signals:
    void PropertyChanged(TPropertyChanged name, bool value);
    void QueryMoreDiskInfos();
    void FocusLastFor500ms(int focusIndex);
    void QueryFocusedItemChanged();

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWidgets();
    void BindViewEvents();
    void BindModelCallbacks();
    void BindShortcuts();
    void Notify(TPropertyChanged name, bool value);
    void WatchChanged();
    void UpdateCrumbHint();
    void MenuReturned(int result, const QString &createdPath);
    void BeginRenameLater(const ItemIdList &id);
    void FocusList();
    void ListingProgress();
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
    QPointer<TZMHintWindow> FInfoTip;
    QTimer FFocusTimer;
    QTimer FListingTimer;
    QString FSettingsFile;

    QString FPath;
    bool FPrevClicked = false;
    bool FChangeInFolder = false;
    bool FWatchCanRefresh = true;
    bool FIsRefreshing = false;
    bool FShowSystemAndHidden = false;
    bool FIgnoreKeyboardPressWhenFocusChanges = false;
    bool FDirIsFiltered = false;
    bool FInitialised = false;
    qint64 FCurrentLastModificationDate = -1;
    qint64 FLastRefreshTime = 0;
    int FColumnToSort = 0;
    bool FSortOrderAsc = true;
    QStringList FSavSelectionBeforeOperation;
    // Focus, selection and scroll of a re-read, applied once the folder is complete.
    std::function<void()> FPendingRestore;
    // The renamed item, found again by its ID list after a re-read.
    ItemIdList FRenamedID;
};

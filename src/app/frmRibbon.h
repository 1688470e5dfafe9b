#pragma once
// The main window's commands as a ribbon (a tab row whose five tabs each hold
// one toolbar, collapsible to its tab row with a drop-down pop-up) or as
// classic menus with the main toolbar ([General] "ShowOldToolbars"). Every
// button and menu item shows an action of the window; the side-bound ones
// take the left or right variant of the focused pane. Menus fill their
// dynamic parts when they open; the "New item" menu is built at the first
// idle moment.
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "app/uActionTable.h"
#include "app/uRSSFeed.h"

#include <array>
#include <functional>

class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFrame2;
class TfrmMainGui;

// The borderless form the collapsed ribbon drops a tab's toolbar down in.
class TfrmEmptyForFlyingRibbon : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmEmptyForFlyingRibbon(QWidget *owner);
    // When the window system saw the last press on the pop-up or outside it
    // (which closes it), in its own milliseconds.
    ulong LastPressTime() const { return FLastPressTime; }
signals:
    void Closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ulong FLastPressTime = 0;
};

// The ribbon itself: the File button, the tab row with the collapse and the
// classic-menus buttons, and one toolbar per tab (Tags 1 to 5).
class TZMRibbon : public QWidget
{
    Q_OBJECT
public:
    explicit TZMRibbon(QWidget *parent = nullptr);

    QTabBar *Tabs() const { return FTabs; }
    QToolBar *TabToolBar(int tag) const; // tbSimpRibHome .. tbSimpRibTools
    // The "››" button a toolbar shows when the ribbon is too narrow for it;
    // its menu lists the commands cut off.
    QToolButton *OverflowButton(int tag) const;
    QToolButton *FileButton() const { return FFileButton; }
    QToolButton *HelpButton() const { return FHelpButton; }
    QLabel *LastPostsLabel() const { return FLastPosts; }          // lblLastPosts
    QToolButton *NewsButton() const { return FRSSDropDown; }        // btnRSSDropDown
    QToolButton *ToggleButton() const { return FToggle; }
    QToolButton *SwitchToMenusButton() const { return FSwitchToMenus; }
    TfrmEmptyForFlyingRibbon *PopupForm() const { return FPopup; }

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    // The Tag of the tab whose toolbar the pop-up shows, 0 when it is closed.
    int PopupTag() const;
    int SavRibbonActiveTab() const { return FSavRibbonActiveTab; }

    void tabRibbonClick(int tag);
    void itToggleRibbonCollapseClick();
    // After the pop-up closed: the tab to reopen when the left button went
    // down on another tab (0 for none).
    void popFrmRibbonOnClosePopup(int reopenTag);

    // Runs when a tab is clicked on the expanded ribbon (the pane's list takes
    // the focus).
    std::function<void()> OnTabClickedExpanded;
    std::function<void(bool expanded)> OnExpandedChanged;
    // Fills a tab's toolbar the first time it is about to show, so that a
    // start builds only the tab in view.
    std::function<void(int tag)> OnFillToolBar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowSheetOf(int tag);
    void FillToolBarOnce(int tag);
    int TabUnderCursor() const;

    QToolButton *FFileButton = nullptr;
    QToolButton *FHelpButton = nullptr;
    QLabel *FLastPosts = nullptr;
    QToolButton *FRSSDropDown = nullptr;
    QToolButton *FToggle = nullptr;
    QToolButton *FSwitchToMenus = nullptr;
    QTabBar *FTabs = nullptr;
    QStackedWidget *FSheets = nullptr;
    QList<QToolBar *> FToolBars;
    QList<bool> FToolBarFilled;
    TfrmEmptyForFlyingRibbon *FPopup = nullptr;
    bool FExpanded = true;
    int FSavRibbonActiveTab = 1;
    int FPopupTag = 0;
    int FNoTab = -1; // the hidden tab current while the ribbon is collapsed
    ulong FTabPressTime = 0;    // the window system's time of the last press on a tab
    ulong FPopupOpenedAt = 0;   // that of the press that dropped the pop-up down, 0 for none
    QElapsedTimer FToggledByDoubleClick; // since a double click on a collapsed tab expanded the ribbon
    bool FInDoubleClick = false;         // the tab bar is handling a double click
};

// Builds the ribbon, the classic menu bar and their dynamic menus for the
// window and keeps them bound to its focused pane. Owned by the window.
class TfrmRibbonMenus : public QObject
{
    Q_OBJECT
public:
    explicit TfrmRibbonMenus(TfrmMainGui *window);

    TZMRibbon *Ribbon() const { return FRibbon; }
    QMenuBar *MainMenu() const { return FMenuBar; }
    QMenu *Menu(int tag) const { return FMenus.value(tag); } // classic menus by Tag, 0 .. 6
    QMenu *NewItemMenu() const { return FNewItemMenu; }
    QMenu *CurrentPathMenu() const { return FCurrentPath; }
    QMenu *CurrentItemMenu() const { return FCurrentItem; }
    bool ShellNewBuilt() const { return FShellNewBuilt; }

    // The side-bound buttons and menu items take the focused pane's variants.
    void BindRibbonToFocusedPane();
    void MainMenuClick(int tag);
    void itSwitchToMenuUIClick();
    void itSwitchToRibbonUIClick();
    // One item per visible column of the pane's details header; the current
    // sort column is checked with the direction's arrow.
    void FillSortColumnMenu(QMenu *menu, TFrame2 *pane);
    // The Navigate menu's favourites after its fixed commands, one a favourite.
    void FillFavoritesEntries(QMenu *menu);
    // The history, back or forward entries of a side ("History", "Backward"
    // or "Forward"), each clicking through the pane.
    void FillHistoryMenu(QMenu *menu, TFrame2 *pane, const QString &kind);
    void FillLanguagesMenu(QMenu *menu);
    void FillSkinsMenu(QMenu *menu);
    void FillExternalViewersMenu(QMenu *menu);
    // Every viewers menu (the main toolbar's, the ribbon's, the View menu's)
    // filled again after a viewer started or ended: a menu and its button are
    // available only while an external viewer runs.
    void RefreshExternalViewerList();
    // "Load from disk": the skin file is read, added and copied into the data
    // folder's "Skins" folder. Returns the skin selected, empty when none.
    QString LoadSkinFromFile(const QString &fileName);
    // Every text of the ribbon, the menus and the window's commands again,
    // in the language now in force.
    void ApplyTexts();
    // The first idle moment: the "New item" menu from the desktop's templates.
    void IdleSetUp();

    // The news beside Help, on the ribbon and on the classic menu bar: the
    // newest title on the button, up to seven posts and "Visit website" in
    // its menu. No entries hide the news.
    void FillNews(const TRSSFeedRec &entries);
    void HideNews();
    bool NewsShown() const { return FNewsShown; }
    QLabel *ClassicLastPostsLabel() const { return FLastPosts1; } // lblLastPosts1
    QToolButton *ClassicNewsButton() const { return FRSSDropDown1; } // btnRSSDropDown1
    QMenu *NewsMenu() const { return FNewsMenu; }

    // The menu caption of a path or name: "&" doubled, past 60 characters
    // its first 50 and "...".
    static QString MenuCaption(const QString &text);

private:
    // The File and Help buttons' menus; the tabs' toolbars fill when first shown.
    void BuildRibbon();
    void FillRibbonToolBar(int tag);
    // A ribbon tab's toolbar as the action table places its commands.
    void FillRibbonPlace(QToolBar *bar, TPlace place);
    // The view button: the pane's view, its menu the six views.
    void AddViewModeButton(QToolBar *bar);
    // A classic menu (or a ribbon button's menu) as the table places its entries.
    void FillMenu(QMenu *menu, TPlace place);
    // What fills a menu named by its text key as it opens.
    std::function<void(QMenu *)> DynamicFill(const QString &key);
    // The side-bound buttons and the view button take the pane's side.
    void BindButtonsToPane(TFrame2 *pane);
    void BuildMainMenu();
    void BuildHelpMenu(QMenu *menu);
    // "Backward" or "Forward": the button drops the focused pane's entries down.
    void AddHistoryDropDown(QToolButton *button, const QString &kind);
    QMenu *NewDynamicMenu(const QString &textKey, QWidget *parent, const std::function<void(QMenu *)> &fill);
    // A command's button; side-bound, it shows the focused side's variant.
    QToolButton *MakeButton(QWidget *parent, TActionId id, bool side, bool large);
    QToolButton *AddMenuButton(QToolBar *bar, const QString &textKey, const char *icon, QMenu *menu);
    QAction *AddSideItem(QMenu *menu, TActionId id);
    // The main toolbar's submenus, placed where its table of entries puts them.
    void AddMainToolBarMenus();
    TFrame2 *FocusedOrLeft() const;
    bool IsLeft(TFrame2 *pane) const;
    bool IsMainPane(TFrame2 *pane) const; // the left or the right main pane, not a search pane
    void PathCommandsAvailable(bool available);
    // Ribbon, or classic menus with the main toolbar, as "ShowOldToolbars" says.
    void ApplyInterfaceMode();

    TfrmMainGui *FWindow;
    TZMRibbon *FRibbon = nullptr;
    QMenuBar *FMenuBar = nullptr;
    QHash<int, QMenu *> FMenus;
    QMenu *FNewItemMenu = nullptr;
    QMenu *FCurrentPath = nullptr;
    QMenu *FCurrentItem = nullptr;
    QAction *FNewItemEntry = nullptr;
    QAction *FCurrentPathEntry = nullptr;
    QAction *FCurrentItemEntry = nullptr;
    // Buttons bound to a side: the command of their actions.
    QHash<QToolButton *, TActionId> FSideButtons;
    // A menu entry standing for a left/right pair: the focused side's action,
    // swapped in place when the focus changes side.
    struct TSideSlot
    {
        QPointer<QMenu> Menu;
        QAction *Current = nullptr;
        TActionId Id;
    };
    QList<TSideSlot> FSideSlots;
    QList<QPointer<QMenu>> FViewerMenus; // the viewers menus made so far
    QList<QPointer<QMenu>> FHistoryMenus;         // the focused pane's history drop-downs made so far
    QList<QPointer<QToolButton>> FHistoryButtons; // and the ribbon's buttons holding them
    QToolButton *FViewModeButton = nullptr;
    // The left and right sheet controls (their first sheet shows the pane).
    std::array<QPointer<QTabWidget>, 2> FSideTabs;
    QString FLastSkinFolder;
    bool FShellNewBuilt = false;
    QPointer<TFrame2> FBoundPane;
    QPointer<TFrame2> FButtonsPane; // the main pane the side-bound buttons show
    QLabel *FLastPosts1 = nullptr;
    QToolButton *FRSSDropDown1 = nullptr;
    QMenu *FNewsMenu = nullptr;
    TRSSFeedRec FNews;
    bool FNewsShown = false;
};

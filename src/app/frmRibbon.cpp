/*
 * Builds the main window's two command surfaces, a tabbed ribbon and a classic menu bar, over one
 * shared set of actions, so that a state set on an action shows in both. Place tables say which
 * commands go where; toolbars are filled from them the first time their tab is needed, and the
 * changing menus each time they open. While the ribbon is collapsed, a tab's toolbar moves from
 * its sheet into a pop-up and back again. Buttons and menu items that exist per side are rebound
 * to the focused pane's side. The fill handler has to be set before the ribbon is first expanded,
 * and the File button's menu has to exist before the main menu is built.
 */
#include "app/frmRibbon.h"

#include "Utils/uWebAddresses.h"
#include "app/frmMainGui.h"
#include "app/uPaneQueries.h"
#include "app/uFavoritesBar.h"

#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/libShellNewMenus.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uMounts.h"
#include "platform/uPaths.h"
#include "platform/uThemeIcon.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The order is shared: entry i is tab i, sheet i and toolbar i, and the tag passed around is i +
// 1. The toolbar names below and the places in FillRibbonToolBar follow the same order, and
// popFrmRibbonOnClosePopup knows the range 2 to 5, so a new tab touches all of them.
const char *const RibbonTabKeys[] = {"RibbonHome", "RibbonManage", "RibbonSelection", "RibbonView", "RibbonTools"};
const char *const RibbonToolBarNames[] = {"tbSimpRibHome", "tbSimpRibManage", "tbSimpRibSelection", "tbSimpRibView",
                                          "tbSimpRibTools"};
// Menu entries made while a menu fills carry this property; every other
// entry is an action of the window.
constexpr char DynamicEntry[] = "zmDynamicEntry";

// The menus a ribbon button or a menu entry fills as they open, with the
// picture of their ribbon button.
const struct
{
    // Compared with the key of a table entry. A key listed here also needs its branch in
    // DynamicFill, which supplies the menu's contents.
    const char *Key;
    const char *Icon;
    // Applied to ribbon buttons, over the 32 pixels AddMenuButton sets; the main toolbar's buttons
    // take the picture but not this size.
    int IconSide;
} RibbonDynamicMenus[] = {
    {"MenuHistory", "document-open-recent", 24},        {"MenuColumnSorting", "view-sort-ascending", 32},
    {"MenuExternalViewers", "window-duplicate", 32},    {"MenuThemes", "preferences-desktop-theme", 32},
    {"MenuLanguages", "preferences-desktop-locale", 32},
};

TActionSide SideOfPane(bool left) { return left ? TActionSide::Left : TActionSide::Right; }

// Whether the pane's folder lies on a mounted volume ("Disk properties" shows it).
bool PaneHasVolume(TFrame2 *pane)
{
    // Virtual folders, locations without local paths and paths that are not absolute drop out
    // here, before the list of mounts is asked for.
    if (pane->ReturnIsPathVirtual() || !pane->Can(&TLocationCapabilities::LocalPaths) || !pane->ReturnPath().startsWith(u'/'))
        return false;
    return MountOfPath(VisibleMounts(), pane->ReturnPath()).has_value();
}

QIcon StyleIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

QIcon NamedIcon(const char *name, QStyle::StandardPixmap fallback)
{
    // A theme may lack the name: the null icon is then replaced by the style's own picture, so the
    // caller still gets one to show.
    QIcon icon = ZMThemeIcon(QString::fromLatin1(name));
    return icon.isNull() ? StyleIcon(fallback) : icon;
}

// The text of a key for an object, remembered so that a change of language
// can give it again.
constexpr char TextKey[] = "zmTextKey";
// Returns the text without setting it, so the caller passes the result to setText or setTitle
// itself. ApplyTexts later finds the object by this property among the window's children; an
// object outside that tree would keep its old language.
QString Keyed(QObject *object, const QString &key)
{
    object->setProperty(TextKey, key);
    return ZMText(key);
}

// A button shows one action: the one it showed before leaves it (a button
// holding several offers the others in a drop-down).
void Rebind(QToolButton *button, QAction *action)
{
    QAction *previous = button->defaultAction();
    if (previous == action)
        return;
    // setDefaultAction adds the new action to the button but leaves the old one in its list, so
    // the old one has to be taken out by hand.
    if (previous)
        button->removeAction(previous);
    button->setDefaultAction(action);
}

// The entry belongs to the menu. The property lets FillFavoritesEntries tell the entries of the
// last opening from the fixed commands beside them, and remove just those.
QAction *AddDynamic(QMenu *menu, const QString &text)
{
    QAction *entry = menu->addAction(text);
    entry->setProperty(DynamicEntry, true);
    return entry;
}

// Whether the button's menu offers the button's own command among its
// choices (the view button's menu of view modes); a drop-down of something
// else (a history) leaves the button's command its own.
bool MenuOffersTheCommand(const QToolButton *button, const QAction *action)
{
    if (!button->menu())
        return false;
    // The text is compared as well as the pointer, so a choice with the same caption but a
    // different action object still counts as the button's command.
    for (const QAction *choice : button->menu()->actions())
        if (choice == action || choice->text() == action->text())
            return true;
    return false;
}

// A command widget's entries for a menu: a button gives its action, or its
// menu as a submenu under its caption (also a button showing one of its
// menu's choices); a column gives its buttons' entries.
void AddCommandsOf(QWidget *widget, QMenu *menu)
{
    auto *button = qobject_cast<QToolButton *>(widget);
    if (!button) {
        // A column of small buttons is a plain widget holding tool buttons as direct children;
        // they come back in the order they were added, which keeps the order seen on the bar.
        for (QToolButton *inner : widget->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            AddCommandsOf(inner, menu);
        return;
    }
    // Three cases follow: a button whose menu repeats its command becomes a submenu, a button with
    // another command gives that action alone, and a button without a command gives its menu.
    if (QAction *action = button->defaultAction(); action && MenuOffersTheCommand(button, action)) {
        // A menu of its own with the same choices: the button's menu, made a
        // submenu here, would take this entry's caption as its title. It goes
        // when the pop-up is filled again.
        auto *choices = new QMenu(action->text(), menu);
        choices->setIcon(action->icon());
        choices->addActions(button->menu()->actions());
        menu->addMenu(choices);
        // This runs while aboutToShow is being emitted, and Qt does not call a connection made
        // during an emission in that same emission. The submenu therefore lives through this
        // opening and is deleted at the next one, when Fill makes a new one.
        QObject::connect(menu, &QMenu::aboutToShow, choices, &QObject::deleteLater);
    } else if (action) {
        // The action itself is added, not a copy, so its enabled and checked states follow and
        // triggering it here is the same as pressing the button.
        menu->addAction(action);
    } else if (button->menu()) {
        QAction *submenu = menu->addAction(button->icon(), button->text());
        submenu->setMenu(button->menu());
    }
}

// The toolbar's own "››" button drops down only plain actions, and every
// ribbon command sits in a widget: its menu is filled, as it opens, with the
// commands of the widgets cut off, and the button stays usable when nothing
// but widgets is cut off (the toolbar disables it then).
class TRibbonOverflow : public QObject
{
public:
    // The toolbar is the parent, so this helper lives as long as the bar whose button it watches.
    // Without a menu on the button just the enabling part works.
    TRibbonOverflow(QToolBar *bar, QToolButton *button) : QObject(bar), FBar(bar), FButton(button)
    {
        FButton->installEventFilter(this);
        if (QMenu *menu = FButton->menu())
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { Fill(menu); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The toolbar switches the button off and this switches it on again at once. setEnabled
        // sends a further EnabledChange, but by then the attribute is cleared, so the filter does
        // not call itself without end. The event is passed on and not consumed.
        if (watched == FButton && event->type() == QEvent::EnabledChange && FButton->testAttribute(Qt::WA_Disabled))
            FButton->setEnabled(true);
        return QObject::eventFilter(watched, event);
    }

private:
    // Rebuilt at each opening, because the commands cut off depend on the width of the bar at that
    // moment.
    void Fill(QMenu *menu) const
    {
        menu->clear();
        for (QAction *item : FBar->actions()) {
            QWidget *widget = FBar->widgetForAction(item);
            // An item whose action is visible while its widget is hidden is one the toolbar's
            // layout had no room for. Separators have widgets of their own and pass the same test,
            // so a separator cut off appears in the menu too.
            if (!widget || !item->isVisible() || !widget->isHidden())
                continue; // on the bar, or not offered at all
            if (item->isSeparator())
                menu->addSeparator();
            else
                AddCommandsOf(widget, menu);
        }
    }

    QToolBar *FBar;
    QToolButton *FButton;
};

} // namespace

// ------------------------------------------------------------- pop-up host

TfrmEmptyForFlyingRibbon::TfrmEmptyForFlyingRibbon(QWidget *owner)
    : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmEmptyForFlyingRibbon"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_WindowPropagation); // the main window's font, also when it changes
    // The layout starts empty: tabRibbonClick moves a toolbar into it and ShowSheetOf moves it out
    // again. The margins of 1 above and below match the 2 that tabRibbonClick adds to the
    // toolbar's height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
}

void TfrmEmptyForFlyingRibbon::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base class sees the press. A press outside a pop-up makes Qt close it from
    // within that call, which leads to hideEvent and Closed, and the handler of Closed reads this
    // time.
    FLastPressTime = event->timestamp();
    QFrame::mousePressEvent(event);
}

// Each way of closing ends here: a press outside, the Escape key or a call of hide(). The owner so
// has one place to put the toolbar back.
void TfrmEmptyForFlyingRibbon::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit Closed();
}

// ------------------------------------------------------------------ ribbon

TZMRibbon::TZMRibbon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tcRibbon"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(2, 2, 2, 0);
    row->setSpacing(2);
    FFileButton = new QToolButton(this);
    FFileButton->setObjectName(QStringLiteral("itRibbonFile"));
    FFileButton->setText(Keyed(FFileButton, QStringLiteral("RibbonFile")));
    FFileButton->setPopupMode(QToolButton::InstantPopup);
    FFileButton->setAutoRaise(false);
    // White on the skin's accent: the File button stands apart from the tabs.
    FFileButton->setStyleSheet(QStringLiteral("QToolButton{padding:2px 12px;font-weight:bold;color:white;"
                                              "background-color:palette(highlight);border:none;border-radius:2px;}"
                                              "QToolButton::menu-indicator{image:none;}"));
    row->addWidget(FFileButton);

    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("tcRibbonTabs"));
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    // The filter notes the time of each press on the tabs, which tabBarClicked does not tell and
    // the double click test needs.
    FTabs->installEventFilter(this);
    for (const char *key : RibbonTabKeys)
        FTabs->addTab(ZMText(key));
    // A tab bar always has a current tab: the collapsed ribbon, which has
    // none active, makes a hidden one current.
    FNoTab = FTabs->addTab(QString());
    FTabs->setTabVisible(FNoTab, false);
    row->addWidget(FTabs);
    row->addStretch(1);

    FSwitchToMenus = new QToolButton(this);
    FSwitchToMenus->setObjectName(QStringLiteral("itSwitchToMenuUI"));
    FSwitchToMenus->setText(Keyed(FSwitchToMenus, QStringLiteral("RibbonSwitchToMenus")));
    FSwitchToMenus->setToolTip(ZMText("RibbonSwitchToMenus"));
    FSwitchToMenus->setAutoRaise(true);
    row->addWidget(FSwitchToMenus);
    FLastPosts = new QLabel(this);
    FLastPosts->setObjectName(QStringLiteral("lblLastPosts"));
    FLastPosts->setText(Keyed(FLastPosts, QStringLiteral("ZMLastPosts")));
    FLastPosts->hide();
    row->addWidget(FLastPosts);
    FRSSDropDown = new QToolButton(this);
    FRSSDropDown->setObjectName(QStringLiteral("btnRSSDropDown"));
    FRSSDropDown->setPopupMode(QToolButton::MenuButtonPopup);
    FRSSDropDown->setAutoRaise(true);
    FRSSDropDown->hide();
    row->addWidget(FRSSDropDown);
    FHelpButton = new QToolButton(this);
    FHelpButton->setObjectName(QStringLiteral("itRibbonHelp"));
    FHelpButton->setText(Keyed(FHelpButton, QStringLiteral("MenuHelp")));
    FHelpButton->setIcon(NamedIcon("help-browser", QStyle::SP_MessageBoxQuestion));
    FHelpButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHelpButton->setPopupMode(QToolButton::InstantPopup);
    FHelpButton->setAutoRaise(true);
    row->addWidget(FHelpButton);
    FToggle = new QToolButton(this);
    FToggle->setObjectName(QStringLiteral("itToggleRibbonCollapse"));
    FToggle->setToolTip(ZMText("RibbonToggleCollapse"));
    FToggle->setArrowType(Qt::UpArrow);
    FToggle->setAutoRaise(true);
    row->addWidget(FToggle);
    column->addLayout(row);

    FSheets = new QStackedWidget(this);
    FSheets->setObjectName(QStringLiteral("tcRibbonSheets"));
    // One page and one empty toolbar per name. The commands come later through FillToolBarOnce, so
    // a tab that is not opened costs no buttons.
    for (const char *name : RibbonToolBarNames) {
        auto *page = new QWidget(FSheets);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QToolBar(page);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(24, 24));
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        pageLayout->addWidget(bar);
        FSheets->addWidget(page);
        FToolBars << bar;
        FToolBarFilled << false;
        // The list has just grown by this bar, so its size is the bar's tag: after the first bar
        // it is 1, after the fifth it is 5.
        if (QToolButton *overflow = OverflowButton(int(FToolBars.size())))
            new TRibbonOverflow(bar, overflow);
    }
    column->addWidget(FSheets);

    FPopup = new TfrmEmptyForFlyingRibbon(this);
    // What the cursor and the mouse button say is read here, at the moment of closing, because
    // both may have changed by the time the zero timer runs. The timer then acts on the two values
    // captured.
    connect(FPopup, &TfrmEmptyForFlyingRibbon::Closed, this, [this] {
        const int under = TabUnderCursor();
        // Pressing another tab while the pop-up is open just closes the pop-up, which takes the
        // press; the tab bar may not hear of it. With the button held over tab 3 while tab 2 is
        // dropped down, reopen becomes 3; over tab 2 itself or off the tabs it is 0.
        const int reopen = (QGuiApplication::mouseButtons() & Qt::LeftButton) && under > 0 && under != FPopupTag ? under : 0;
        // The pop-up takes the second press of a double click on the tab
        // that dropped it down: the gesture toggles the ribbon. Told by the
        // presses' own times, not by the button still held: a loaded machine
        // handles them late, after the button is up again.
        const qint64 apart = qint64(FPopup->LastPressTime()) - qint64(FPopupOpenedAt);
        // Zero means that no press is known and rules the gesture out. With the tab pressed at
        // 10000 ms, a press on the pop-up at 10180 is 180 apart and counts if the interval is 400;
        // one at 10700 does not. A press left from an earlier opening gives a negative difference
        // and is refused.
        const bool doubleClick = under > 0 && under == FPopupTag && FPopupOpenedAt != 0 && FPopup->LastPressTime() != 0
                                 && apart >= 0 && apart < QApplication::doubleClickInterval();
        // The close event may still be on its way: the reopening waits for it.
        QTimer::singleShot(0, this, [this, reopen, doubleClick] {
            // The toolbar goes back to its sheet first, so that the toggle below starts from a
            // closed pop-up.
            popFrmRibbonOnClosePopup(reopen);
            if (doubleClick) {
                // Started so that tabBarDoubleClicked, should Qt deliver it as well for the same
                // gesture, does not toggle the ribbon back.
                FToggledByDoubleClick.start();
                itToggleRibbonCollapseClick();
            }
        });
    });
    connect(FTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // Qt presses the tab once more after a double click: part of that gesture.
        if (std::exchange(FInDoubleClick, false))
            return;
        // A click beside the tabs comes with index -1 and is ignored; a tab's index becomes its
        // tag by adding 1.
        if (index >= 0)
            tabRibbonClick(index + 1);
    });
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
        // Covers changes of the current tab in the expanded ribbon, by mouse or keyboard. The
        // toolbar is filled before its sheet comes to the front, so an empty bar is not shown.
        // Where this class sets the tab itself it blocks the signal and does this work directly.
        if (FExpanded && index >= 0) {
            FillToolBarOnce(index + 1);
            FSheets->setCurrentIndex(index);
        }
    });
    connect(FTabs, &QTabBar::tabBarDoubleClicked, this, [this] {
        FInDoubleClick = true;
        // The flag lasts until control returns to the event loop. The extra press comes from
        // within the handling of the double click, so it is still caught, while the user's next
        // real click is not swallowed.
        QTimer::singleShot(0, this, [this] { FInDoubleClick = false; });
        // Toggled already when the pop-up took the second press.
        if (FToggledByDoubleClick.isValid() && FToggledByDoubleClick.elapsed() < QApplication::doubleClickInterval())
            return;
        itToggleRibbonCollapseClick();
    });
    connect(FToggle, &QToolButton::clicked, this, [this] { itToggleRibbonCollapseClick(); });
}

bool TZMRibbon::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the tab bar handles the press, so the time is already there when
    // tabBarClicked leads to tabRibbonClick. The press is passed on.
    if (watched == FTabs && event->type() == QEvent::MouseButtonPress)
        FTabPressTime = static_cast<QMouseEvent *>(event)->timestamp();
    return QWidget::eventFilter(watched, event);
}

// Tags count from 1. Tag 0, which stands for no pop-up toolbar, and tags past the last give null,
// and ShowSheetOf relies on that.
QToolBar *TZMRibbon::TabToolBar(int tag) const { return FToolBars.value(tag - 1); }

// The button is found by the object name Qt gives it inside its toolbar. If it is not found the
// result is null, and the constructor then makes no overflow helper for that bar.
QToolButton *TZMRibbon::OverflowButton(int tag) const
{
    QToolBar *bar = TabToolBar(tag);
    return bar ? bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

// Does nothing for a tag out of range or a toolbar already filled. While no handler is set the bar
// stays marked as unfilled, so a later call can still fill it.
void TZMRibbon::FillToolBarOnce(int tag)
{
    if (tag < 1 || tag > FToolBarFilled.size() || FToolBarFilled[tag - 1] || !OnFillToolBar)
        return;
    // Marked before the handler runs, so a call for the same tag from within the handler does not
    // add the buttons twice.
    FToolBarFilled[tag - 1] = true;
    OnFillToolBar(tag);
    // A toolbar filled while the window is not shown yet does not tell its
    // page that it grew: the ribbon would be laid out at the empty bar's
    // height, and the whole window again after its first paint.
    if (QToolBar *bar = TabToolBar(tag))
        bar->updateGeometry();
}

int TZMRibbon::PopupTag() const { return FPopup->isVisible() ? FPopupTag : 0; }

// Returns a tag, counted from 1, or -1 when the cursor is on no tab; callers test for greater than
// 0.
int TZMRibbon::TabUnderCursor() const
{
    const int index = FTabs->tabAt(FTabs->mapFromGlobal(QCursor::pos()));
    return index < 0 ? -1 : index + 1;
}

// Takes the toolbar back from the pop-up into its page. With tag 0, or a bar already at home,
// nothing happens, so callers may call it without checking.
void TZMRibbon::ShowSheetOf(int tag)
{
    QToolBar *bar = TabToolBar(tag);
    if (bar && bar->parentWidget() != FSheets->widget(tag - 1)) {
        FSheets->widget(tag - 1)->layout()->addWidget(bar);
        // Changing a widget's parent hides it, so it has to be shown again.
        bar->show();
    }
}

// An expanded ribbon just remembers the tab and gives the focus away; a collapsed one drops the
// tab's toolbar down below the tabs.
void TZMRibbon::tabRibbonClick(int tag)
{
    if (tag < 1 || tag > FToolBars.size())
        return;
    if (FExpanded) {
        // The tab clicked: the bar makes it current after telling of the click.
        FSavRibbonActiveTab = tag;
        if (OnTabClickedExpanded)
            OnTabClickedExpanded();
        return;
    }
    // The toolbar is already dropped down, so it is not closed and opened again.
    if (FPopup->isVisible() && FPopupTag == tag)
        return;
    if (FPopup->isVisible())
        FPopup->hide(); // its close handler puts the other toolbar back first
    // The close handler works through a zero timer, and by then the pop-up is visible again and
    // popFrmRibbonOnClosePopup returns at once. The previous toolbar therefore has to go back to
    // its page here, while FPopupTag still names it.
    ShowSheetOf(FPopupTag);
    FSavRibbonActiveTab = tag;
    FPopupTag = tag;
    // Before the size is asked for below: the height of the pop-up comes from the toolbar's size
    // hint, which for an empty bar would be too small.
    FillToolBarOnce(tag);
    QToolBar *bar = TabToolBar(tag);
    FPopup->layout()->addWidget(bar);
    bar->show();
    // As wide as the ribbon and as high as the filled toolbar.
    FPopup->resize(width(), bar->sizeHint().height() + 2);
    const QPoint below = mapToGlobal(QPoint(0, FTabs->geometry().bottom() + 1));
    FPopup->move(below);
    // Marks the tab as current without telling the listeners of currentChanged; the sheets behind
    // stay as they are.
    FTabs->blockSignals(true);
    FTabs->setCurrentIndex(tag - 1);
    FTabs->blockSignals(false);
    FPopup->show();
    // The time of the press that opened the pop-up, with which the close handler compares the next
    // press. Opened without a press on the tabs it is 0, and no double click is then recognised.
    FPopupOpenedAt = FTabPressTime;
    FTabPressTime = 0; // a later call without a press has none
}

void TZMRibbon::popFrmRibbonOnClosePopup(int reopenTag)
{
    if (FPopup->isVisible())
        return; // already shown again for another tab
    if (FPopupTag > 0)
        FSavRibbonActiveTab = FPopupTag;
    // FPopupTag is cleared after this line, since it says which toolbar has to go home.
    ShowSheetOf(FPopupTag);
    FPopupTag = 0;
    if (!FExpanded) {
        FTabs->blockSignals(true);
        FTabs->setCurrentIndex(FNoTab); // none stands out while no toolbar shows
        FTabs->blockSignals(false);
    }
    // Tags 2 to 5 are reopened as they are and any other positive one falls back to the first tab.
    // An expanded ribbon shows its sheet and needs no pop-up.
    if (reopenTag > 0 && !FExpanded)
        tabRibbonClick(reopenTag >= 2 && reopenTag <= 5 ? reopenTag : 1);
}

// Sets the state without calling OnExpandedChanged, so restoring the stored state at the start
// does not write the setting again. Calling it with the present state is allowed and just applies
// it once more.
void TZMRibbon::SetExpanded(bool expanded)
{
    FPopupOpenedAt = 0; // its closing now is no second click on its tab
    if (FPopup->isVisible())
        FPopup->hide();
    // Done at once and not left to the close handler, which runs later, finds tag 0 and has no
    // toolbar left to move.
    ShowSheetOf(FPopupTag);
    FPopupTag = 0;
    FExpanded = expanded;
    FTabs->blockSignals(true);
    if (expanded) {
        // The tab used last comes back; with nothing remembered, 0, the first tab is taken.
        const int tag = FSavRibbonActiveTab > 0 ? FSavRibbonActiveTab : 1;
        // The signals are blocked, so the handler of currentChanged does not fill the toolbar or
        // turn the sheet here; these lines do both.
        FillToolBarOnce(tag);
        FTabs->setCurrentIndex(tag - 1);
        FSheets->setCurrentIndex(tag - 1);
    } else {
        // Moving between tabs by keyboard does not pass through tabRibbonClick, so the current tab
        // is read here: index 3 is remembered as tag 4. If the hidden tab is current the ribbon
        // was collapsed already, and the remembered tag stays.
        if (FTabs->currentIndex() != FNoTab)
            FSavRibbonActiveTab = FTabs->currentIndex() + 1;
        FTabs->setCurrentIndex(FNoTab);
    }
    FTabs->blockSignals(false);
    FSheets->setVisible(expanded);
    FToggle->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
}

// The path for the user's own toggling, by the arrow button or a double click. Unlike SetExpanded
// alone it reports the new state, which the owner stores in the settings.
void TZMRibbon::itToggleRibbonCollapseClick()
{
    SetExpanded(!FExpanded);
    if (OnExpandedChanged)
        OnExpandedChanged(FExpanded);
}

// -------------------------------------------------------- ribbon and menus

TfrmRibbonMenus::TfrmRibbonMenus(TfrmMainGui *window) : QObject(window), FWindow(window)
{
    setObjectName(QStringLiteral("RibbonMenus"));
    auto *top = new QWidget(window);
    top->setObjectName(QStringLiteral("TBXMainDock"));
    auto *layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FMenuBar = new QMenuBar(top);
    FMenuBar->setObjectName(QStringLiteral("SpTBXTlbMainMenu"));
    FRibbon = new TZMRibbon(top);
    layout->addWidget(FMenuBar);
    layout->addWidget(FRibbon);
    // Menu bar and ribbon share the place of the window's menu; ApplyInterfaceMode shows one of
    // them and hides the other.
    window->setMenuWidget(top);
    auto *news = new QWidget(FMenuBar);
    auto *newsRow = new QHBoxLayout(news);
    newsRow->setContentsMargins(0, 0, 4, 0);
    FLastPosts1 = new QLabel(news);
    FLastPosts1->setObjectName(QStringLiteral("lblLastPosts1"));
    FLastPosts1->setText(Keyed(FLastPosts1, QStringLiteral("ZMLastPosts")));
    FRSSDropDown1 = new QToolButton(news);
    FRSSDropDown1->setObjectName(QStringLiteral("btnRSSDropDown1"));
    FRSSDropDown1->setPopupMode(QToolButton::MenuButtonPopup);
    FRSSDropDown1->setAutoRaise(true);
    newsRow->addWidget(FLastPosts1);
    newsRow->addWidget(FRSSDropDown1);
    FMenuBar->setCornerWidget(news, Qt::TopRightCorner);
    // One menu serves the news button of the ribbon and that of the menu bar, so FillNews fills it
    // once for both.
    FNewsMenu = new QMenu(FRibbon);
    FNewsMenu->setObjectName(QStringLiteral("popRSSNews"));
    for (QToolButton *button : {FRibbon->NewsButton(), FRSSDropDown1}) {
        button->setMenu(FNewsMenu);
        // The button itself opens the newest post.
        connect(button, &QToolButton::clicked, this, [this] {
            if (!FNews.isEmpty())
                OpenWebAddress(FNews.first().Link);
        });
    }
    HideNews();

    // Has to come before BuildMainMenu, which takes the File button's menu made here and adds its
    // entries.
    BuildRibbon();
    BuildMainMenu();
    // Set before SetExpanded below, which fills the first toolbar to show and would pass it over
    // without a handler. A bar filled later has buttons on their left variants, so they are bound
    // at once to the pane the others already follow.
    FRibbon->OnFillToolBar = [this](int tag) {
        FillRibbonToolBar(tag);
        if (FButtonsPane)
            BindButtonsToPane(FButtonsPane);
    };
    AddMainToolBarMenus();
    // The main toolbar's back and forward buttons drop their history down too.
    if (QToolBar *main = FWindow->MainToolBar())
        for (const TActionId id : {TActionId::Backward, TActionId::Forward})
            AddHistoryDropDown(qobject_cast<QToolButton *>(main->widgetForAction(FWindow->Action(id))),
                               ActionName(id).mid(3));

    // A click on a tab takes the keyboard focus from the file list; it is given back to the list
    // of the focused pane, if that list can take it.
    FRibbon->OnTabClickedExpanded = [this] {
        if (TFrame2 *pane = FWindow->FrmLVFocused())
            if (QWidget *list = pane->Views() ? pane->Views()->CurrentListView() : nullptr)
                if (CanFocusControl(list))
                    list->setFocus();
    };
    FRibbon->OnExpandedChanged = [](bool expanded) { ZMSettings::ShowRibbonExpanded = expanded; };
    connect(FRibbon->SwitchToMenusButton(), &QToolButton::clicked, this, [this] { itSwitchToMenuUIClick(); });
    FRibbon->SetExpanded(ZMSettings::ShowRibbonExpanded);
    ApplyInterfaceMode();
    // An action run from the dropped-down toolbar closes the pop-up.
    for (QAction *action : FWindow->actions())
        connect(action, &QAction::triggered, this, [this] {
            if (FRibbon->PopupForm()->isVisible())
                FRibbon->PopupForm()->hide();
        });

    // The focused pane, its view and its sheets decide the binding.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] {
        ApplyTexts();
        // The new-item entries are made, not keyed: made again in the new language.
        if (FShellNewBuilt) {
            // Cleared so that IdleSetUp does its work again. If the menu was not built yet nothing
            // is needed: it will be built in the new language.
            FShellNewBuilt = false;
            IdleSetUp();
        }
    });

    // Queued: the window settles its focused pane first.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Focus also moves between controls of one pane. Comparing with the pane bound last avoids
        // a new binding for each of those moves.
        if (FWindow->FrmLVFocused() != FBoundPane)
            BindRibbonToFocusedPane();
    }, Qt::QueuedConnection);
    // Index 0 is the left side and 1 the right. Either may be null, and the users of the array
    // test for it.
    FSideTabs[0] = FWindow->findChild<QTabWidget *>(QStringLiteral("PCLeft"));
    FSideTabs[1] = FWindow->findChild<QTabWidget *>(QStringLiteral("PcRight"));
    for (QTabWidget *tabs : FSideTabs)
        if (tabs)
            connect(tabs, &QTabWidget::currentChanged, this, [this] { BindRibbonToFocusedPane(); });
    for (const TPlaced &entry : PlaceSpec(TPlace::MenuViewModes).Entries)
        for (const TActionSide side : {TActionSide::Left, TActionSide::Right}) {
            // Both sides' variants are watched, since a view can be changed by the action of
            // either side.
            QAction *view = FWindow->Action(entry.Id, side);
            // Checked before the window applies the view, triggered after: both rebind.
            for (auto signal : {&QAction::toggled, &QAction::triggered})
                connect(view, signal, this, [this, view] { if (view->isChecked()) BindRibbonToFocusedPane(); });
        }
    // The window names its focused pane and restores its toolbars once it is
    // built; the interface mode then has the last word.
    QTimer::singleShot(0, this, [this] {
        ApplyInterfaceMode();
        BindRibbonToFocusedPane();
    });

    // The first idle moment after the window is painted builds the "New item" menu.
    ZMWhenQuietAfterFirstPaint(FWindow, [this] { IdleSetUp(); });
}

// The default action gives the button its text, picture, tooltip and state. Large buttons have
// their text below a 32 pixel picture, small ones beside a 16 pixel one.
QToolButton *TfrmRibbonMenus::MakeButton(QWidget *parent, TActionId id, bool side, bool large)
{
    // A side-bound button shows the left variant until a pane is focused.
    QAction *action = FWindow->Action(id, side ? TActionSide::Left : TActionSide::Focused);
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("rib") + QString::fromLatin1(ActionSpec(id).Name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    if (!large)
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Registered so that BindButtonsToPane can give it the variant of the side in use; other
    // buttons keep their action for good.
    if (side)
        FSideButtons.insert(button, id);
    return button;
}

void TfrmRibbonMenus::FillRibbonPlace(QToolBar *bar, TPlace place)
{
    // Small buttons stack up to three in a column.
    QWidget *column = nullptr;
    // Puts the collected column on the bar, if there is one. Each kind of entry that goes on the
    // bar itself calls this first, or it would land before the small buttons that precede it in
    // the table.
    auto endColumn = [&] {
        if (!column)
            return;
        static_cast<QVBoxLayout *>(column->layout())->addStretch(1);
        bar->addWidget(column);
        column = nullptr;
    };
    for (const TPlaced &entry : PlaceSpec(place).Entries) {
        switch (entry.Kind) {
        case TPlacedKind::Column: {
            endColumn();
            column = new QWidget(bar);
            auto *layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            break;
        }
        case TPlacedKind::Action:
        case TPlacedKind::Side:
            // A small button needs a Column entry before it in the table. The number per column is
            // not checked here; the table has to start a new column in time.
            Q_ASSERT(column);
            column->layout()->addWidget(MakeButton(column, entry.Id, entry.Kind == TPlacedKind::Side, false));
            break;
        case TPlacedKind::Large:
        case TPlacedKind::LargeSide: {
            endColumn();
            QToolButton *button = MakeButton(bar, entry.Id, entry.Kind == TPlacedKind::LargeSide, true);
            bar->addWidget(button);
            // Back and forward drop their history down.
            if (entry.Id == TActionId::Backward || entry.Id == TActionId::Forward)
                AddHistoryDropDown(button, ActionName(entry.Id).mid(3));
            break;
        }
        case TPlacedKind::Separator:
            endColumn();
            bar->addSeparator();
            break;
        case TPlacedKind::Submenu: {
            endColumn();
            const TPlaceSpec &sub = PlaceSpec(entry.Sub);
            auto *menu = new QMenu(bar);
            // Drops the first four characters of the text key, so a key "MenuX" gives the name
            // "popX".
            menu->setObjectName(QStringLiteral("pop") + QString::fromLatin1(sub.TextKey).mid(4));
            FillMenu(menu, entry.Sub);
            AddMenuButton(bar, QString::fromLatin1(sub.TextKey), sub.Icon, menu);
            break;
        }
        case TPlacedKind::Dynamic:
            endColumn();
            // The view button has a command of its own besides its menu, so it is built apart from
            // the buttons that just drop a menu down.
            if (QLatin1String(entry.Key) == QLatin1String("ViewMode")) {
                AddViewModeButton(bar);
                break;
            }
            for (const auto &dynamic : RibbonDynamicMenus)
                if (qstrcmp(dynamic.Key, entry.Key) == 0) {
                    const QString key = QString::fromLatin1(entry.Key);
                    AddMenuButton(bar, key, dynamic.Icon, NewDynamicMenu(key, bar, DynamicFill(key)))
                        ->setIconSize(QSize(dynamic.IconSide, dynamic.IconSide));
                }
            break;
        }
    }
    // A table may end with small buttons; without this their column would be left off the bar.
    endColumn();
}

void TfrmRibbonMenus::AddViewModeButton(QToolBar *bar)
{
    // Made as a button without a side, which keeps it out of FSideButtons: its action depends on
    // the view mode as well as on the side, and BindButtonsToPane picks it separately.
    FViewModeButton = MakeButton(bar, TActionId::Report, false, true);
    FViewModeButton->setDefaultAction(FWindow->Action(TActionId::Report, TActionSide::Left));
    FViewModeButton->setObjectName(QStringLiteral("ribViewMode")); // bound by the pane's view mode
    auto *views = new QMenu(FViewModeButton);
    views->setObjectName(QStringLiteral("popViewModes"));
    FillMenu(views, TPlace::MenuViewModes);
    FViewModeButton->setMenu(views);
    FViewModeButton->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(FViewModeButton);
}

// Returns the function that fills the menu with this key. The pane is looked up when that function
// runs, so one menu serves whichever pane is focused as it opens.
std::function<void(QMenu *)> TfrmRibbonMenus::DynamicFill(const QString &key)
{
    if (key == QLatin1String("MenuHistory"))
        return [this](QMenu *menu) { FillHistoryMenu(menu, FocusedOrLeft(), QStringLiteral("History")); };
    if (key == QLatin1String("MenuColumnSorting"))
        return [this](QMenu *menu) { FillSortColumnMenu(menu, FocusedOrLeft()); };
    if (key == QLatin1String("MenuExternalViewers"))
        return [this](QMenu *menu) { FillExternalViewersMenu(menu); };
    if (key == QLatin1String("MenuThemes"))
        return [this](QMenu *menu) { FillSkinsMenu(menu); };
    if (key == QLatin1String("MenuLanguages"))
        return [this](QMenu *menu) { FillLanguagesMenu(menu); };
    Q_ASSERT_X(false, "DynamicFill", "a menu without a filler");
    return {};
}

// Follows a place table and calls itself for submenus. Large and small entries look the same in a
// menu, and Column entries, which concern the ribbon's layout, are passed over.
void TfrmRibbonMenus::FillMenu(QMenu *menu, TPlace place)
{
    for (const TPlaced &entry : PlaceSpec(place).Entries) {
        switch (entry.Kind) {
        case TPlacedKind::Separator:
            menu->addSeparator();
            break;
        case TPlacedKind::Side:
        case TPlacedKind::LargeSide:
            AddSideItem(menu, entry.Id);
            break;
        case TPlacedKind::Action:
        case TPlacedKind::Large:
            menu->addAction(FWindow->Action(entry.Id));
            break;
        case TPlacedKind::Submenu: {
            const TPlaceSpec &sub = PlaceSpec(entry.Sub);
            // Made with an empty title, since Keyed needs the finished menu to store its key on.
            // The object name is the key itself, by which MainMenuClick finds the favourites
            // submenu.
            QMenu *submenu = menu->addMenu(QString());
            submenu->setTitle(Keyed(submenu, QString::fromLatin1(sub.TextKey)));
            submenu->setObjectName(QString::fromLatin1(sub.TextKey));
            FillMenu(submenu, entry.Sub);
            break;
        }
        case TPlacedKind::Dynamic: {
            const QString key = QString::fromLatin1(entry.Key);
            if (key == QLatin1String("MenuSwitchToRibbon")) {
                QAction *toRibbon = AddDynamic(menu, QString());
                toRibbon->setText(Keyed(toRibbon, key));
                toRibbon->setObjectName(QStringLiteral("itSwitchToRibbonUI"));
                connect(toRibbon, &QAction::triggered, this, [this] { itSwitchToRibbonUIClick(); });
            } else {
                menu->addMenu(NewDynamicMenu(key, menu, DynamicFill(key)));
            }
            break;
        }
        case TPlacedKind::Column:
            break;
        }
    }
}

QToolButton *TfrmRibbonMenus::AddMenuButton(QToolBar *bar, const QString &textKey, const char *icon, QMenu *menu)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("rib") + textKey);
    button->setText(Keyed(button, textKey));
    button->setIcon(ZMThemeIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setMenu(menu);
    // Remembered because a button with an instant menu has no action to disable;
    // PathCommandsAvailable switches the button itself.
    if (textKey == QLatin1String("MenuHistory"))
        FHistoryButtons << button;
    bar->addWidget(button);
    return button;
}

// The kind is "Backward" or "Forward", cut from the action's name, and FillHistoryMenu chooses its
// list by it. The button keeps its command: just its arrow opens the menu. A null button, from a
// toolbar that lacks the command, is accepted.
void TfrmRibbonMenus::AddHistoryDropDown(QToolButton *button, const QString &kind)
{
    if (!button)
        return;
    button->setMenu(NewDynamicMenu(QStringLiteral("Menu") + kind, button,
                                   [this, kind](QMenu *menu) { FillHistoryMenu(menu, FocusedOrLeft(), kind); }));
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmRibbonMenus::FillExternalViewersMenu(QMenu *menu)
{
    FWindow->FillExternalViewerList(menu);
    for (QAction *entry : menu->actions())
        entry->setProperty(DynamicEntry, true);
    // A button dropping the menu down is available as the menu is.
    const bool available = menu->menuAction()->isEnabled();
    // Buttons are found by the menu they hold, so one search covers the ribbon, the main toolbar
    // and others in the window. An InstantPopup button does not take over the state of its menu by
    // itself.
    for (QToolButton *button : FWindow->findChildren<QToolButton *>())
        if (button->menu() == menu)
            button->setEnabled(available);
}

void TfrmRibbonMenus::RefreshExternalViewerList()
{
    // The list holds guarded pointers, which turn null when their menu is destroyed; those are
    // dropped before the loop uses the rest.
    FViewerMenus.removeAll(nullptr);
    for (QMenu *menu : std::as_const(FViewerMenus))
        if (!menu->isVisible()) // an open menu keeps what the user is choosing from
            FillExternalViewersMenu(menu);
}

void TfrmRibbonMenus::AddMainToolBarMenus()
{
    QToolBar *bar = FWindow->MainToolBar();
    if (!bar)
        return;
    const std::span<const TPlaced> entries = PlaceSpec(TPlace::MainToolBar).Entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Kind != TPlacedKind::Dynamic)
            continue;
        // Before the command that follows it in the table, else at the end.
        QAction *before = nullptr;
        // Looks for the next plain action in the table. With A, menu 1, menu 2, B both menus are
        // inserted before B, the first and then the second, so the table's order is kept.
        for (std::size_t k = i + 1; k < entries.size() && !before; ++k)
            if (entries[k].Kind == TPlacedKind::Action)
                before = FWindow->Action(entries[k].Id);
        const QString key = QString::fromLatin1(entries[i].Key);
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("tb") + key);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        for (const auto &dynamic : RibbonDynamicMenus)
            if (qstrcmp(dynamic.Key, entries[i].Key) == 0)
                button->setIcon(ZMThemeIcon(QString::fromLatin1(dynamic.Icon)));
        button->setMenu(NewDynamicMenu(key, button, DynamicFill(key)));
        // The caption has a key of its own: "MenuHistory" becomes "MainToolBarHistory".
        button->setText(Keyed(button, QStringLiteral("MainToolBar") + key.mid(4)));
        button->setToolTip(button->text());
        if (before)
            bar->insertWidget(before, button);
        else
            bar->addWidget(button);
    }
    // The buttons now hold their menus, so the availability of the viewers can reach them too.
    RefreshExternalViewerList();
}

// The menu stays empty until aboutToShow calls the given function, which fills it afresh at each
// opening. The history and viewer menus are also listed, because their availability changes while
// they are closed.
QMenu *TfrmRibbonMenus::NewDynamicMenu(const QString &textKey, QWidget *parent,
                                       const std::function<void(QMenu *)> &fill)
{
    auto *menu = new QMenu(parent);
    menu->setTitle(Keyed(menu, textKey));
    menu->setObjectName(QStringLiteral("pop") + textKey);
    connect(menu, &QMenu::aboutToShow, this, [menu, fill] { fill(menu); });
    if (textKey == QLatin1String("MenuHistory"))
        FHistoryMenus << menu;
    if (textKey == QLatin1String("MenuExternalViewers")) {
        FViewerMenus << menu;
        // Its button is made next: the menu takes its state once that exists.
        QTimer::singleShot(0, menu, [this, menu] { FillExternalViewersMenu(menu); });
    }
    return menu;
}

// Starts with the left variant and records a slot of menu, action and id, through which
// BindRibbonToFocusedPane later exchanges the action for the other side's.
QAction *TfrmRibbonMenus::AddSideItem(QMenu *menu, TActionId id)
{
    QAction *action = FWindow->Action(id, TActionSide::Left);
    menu->addAction(action);
    FSideSlots.append({menu, action, id});
    return action;
}

TFrame2 *TfrmRibbonMenus::FocusedOrLeft() const
{
    return FWindow->FrmLVFocused() ? FWindow->FrmLVFocused() : FWindow->Frame21();
}

// Whatever is not found on the right counts as left.
bool TfrmRibbonMenus::IsLeft(TFrame2 *pane) const
{
    // The right side holds its main pane and, on a sheet of its own, its search pane.
    return pane != FWindow->Frame22() && !(FSideTabs[1] && FSideTabs[1]->isAncestorOf(pane));
}

bool TfrmRibbonMenus::IsMainPane(TFrame2 *pane) const
{
    return pane && (pane == FWindow->Frame21() || pane == FWindow->Frame22());
}

// Tag 1 fills from the first place and tag 5 from the last; other tags are ignored.
void TfrmRibbonMenus::FillRibbonToolBar(int tag)
{
    static constexpr TPlace tabs[] = {TPlace::RibbonHome, TPlace::RibbonManage, TPlace::RibbonSelection,
                                      TPlace::RibbonView, TPlace::RibbonTools};
    QToolBar *bar = FRibbon->TabToolBar(tag);
    if (bar && tag >= 1 && tag <= int(std::size(tabs)))
        FillRibbonPlace(bar, tabs[tag - 1]);
}

void TfrmRibbonMenus::BuildRibbon()
{
    // The File button: new item, current path and item, instances, exit.
    auto *file = new QMenu(FRibbon->FileButton());
    file->setObjectName(QStringLiteral("popRibbonFile"));
    // Opening the File button prepares the same entries as opening the classic File menu, tag 0.
    connect(file, &QMenu::aboutToShow, this, [this] { MainMenuClick(0); });
    FRibbon->FileButton()->setMenu(file);
    auto *help = new QMenu(FRibbon->HelpButton());
    BuildHelpMenu(help);
    FRibbon->HelpButton()->setMenu(help);
}

// Called twice, for the ribbon's Help button and for the menu bar. Each call makes its own
// entries, and their keys let ApplyTexts translate both sets.
void TfrmRibbonMenus::BuildHelpMenu(QMenu *menu)
{
    menu->setObjectName(QStringLiteral("popHelp"));
    const struct
    {
        const char *Caption;
        TWebAddress Address;
    } pages[] = {{"MenuHelpDoc", waDoc},       {"MenuHelpChangeLog", waChangeLog},
                 {"MenuHelpDonate", waDonate}, {"MenuHelpReport", waReport},
                 {"MenuHelpWebSite", waSite}};
    for (const auto &page : pages) {
        QAction *entry = AddDynamic(menu, QString());
        entry->setText(Keyed(entry, QString::fromLatin1(page.Caption)));
        const QString address = WebAddress(page.Address);
        connect(entry, &QAction::triggered, this, [address] { OpenWebAddress(address); });
    }
    menu->addSeparator();
    QAction *check = AddDynamic(menu, QString());
    check->setText(Keyed(check, QStringLiteral("MenuHelpCheckUpdates")));
    check->setObjectName(QStringLiteral("itCheckForUpdates"));
    connect(check, &QAction::triggered, FWindow, [this] { FWindow->CheckForUpdates(true); });
    QAction *about = AddDynamic(menu, QString());
    about->setText(Keyed(about, QStringLiteral("MenuHelpAbout")));
    about->setObjectName(QStringLiteral("itAbout"));
    connect(about, &QAction::triggered, FWindow, [this] { FWindow->ShowAbout(); });
}

void TfrmRibbonMenus::BuildMainMenu()
{
    const char *const titles[] = {"MenuFile", "MenuEdit", "MenuManage", "MenuTools", "MenuView", "MenuNavigate",
                                  "MenuThemes"};
    // The tag is the position in the titles above and the key in FMenus; the cases of
    // MainMenuClick use the same numbers, so a title moved here changes what they refer to.
    for (int tag = 0; tag < 7; ++tag) {
        QMenu *menu = FMenuBar->addMenu(QString());
        menu->setTitle(Keyed(menu, QString::fromLatin1(titles[tag])));
        menu->setObjectName(QString::fromLatin1(titles[tag]));
        FMenus.insert(tag, menu);
        connect(menu, &QMenu::aboutToShow, this, [this, tag] { MainMenuClick(tag); });
    }

    // File: the three dynamic submenus fill this menu and the File button's.
    FNewItemMenu = new QMenu(FMenuBar);
    FNewItemMenu->setTitle(Keyed(FNewItemMenu, QStringLiteral("MenuNewItem")));
    FNewItemMenu->setObjectName(QStringLiteral("NewItem"));
    FNewItemMenu->setIcon(ZMThemeIcon(QStringLiteral("document-new")));
    FCurrentPath = new QMenu(ZMText("MenuCurrentPath"), FMenuBar);
    FCurrentPath->setObjectName(QStringLiteral("ZMCurrentMainDir1"));
    FillMenu(FCurrentPath, TPlace::MenuCurrentPath);
    // The focused side's "Add ... path to Favorites" only; the favourites
    // menus show both again.
    connect(FCurrentPath, &QMenu::aboutToShow, this, [this] {
        const bool left = IsLeft(FocusedOrLeft());
        FWindow->Action(TActionId::AddLeftPathToFav)->setVisible(left);
        FWindow->Action(TActionId::AddRightPathToFav)->setVisible(!left);
    });
    // The two actions are shared with other menus, so hiding one for this menu has to be undone
    // when it closes.
    connect(FCurrentPath, &QMenu::aboutToHide, this, [this] {
        for (const TActionId id : {TActionId::AddLeftPathToFav, TActionId::AddRightPathToFav})
            FWindow->Action(id)->setVisible(true);
    });
    FCurrentItem = new QMenu(ZMText("MenuCurrentItem"), FMenuBar);
    FCurrentItem->setObjectName(QStringLiteral("ZMCurrentSHItem1"));
    FillMenu(FCurrentItem, TPlace::MenuCurrentItem);
    QMenu *file = FMenus[0];
    // These are the submenus' own actions. The same three are added to the File button's menu
    // below, so their title, visibility and enabled state change in both places at once.
    FNewItemEntry = file->addMenu(FNewItemMenu);
    FCurrentPathEntry = file->addMenu(FCurrentPath);
    FCurrentItemEntry = file->addMenu(FCurrentItem);
    file->addSeparator();
    FillMenu(file, TPlace::MenuFile);
    QMenu *ribbonFile = FRibbon->FileButton()->menu();
    ribbonFile->addAction(FNewItemEntry);
    ribbonFile->addAction(FCurrentPathEntry);
    ribbonFile->addAction(FCurrentItemEntry);
    ribbonFile->addSeparator();
    FillMenu(ribbonFile, TPlace::MenuFile);

    static constexpr TPlace menus[] = {TPlace::MenuEdit, TPlace::MenuManage, TPlace::MenuTools, TPlace::MenuView,
                                       TPlace::MenuNavigate};
    // Tags 1 to 5 take places 0 to 4. File, tag 0, was filled above, and the themes menu, tag 6,
    // is filled as it opens.
    for (int tag = 1; tag <= int(std::size(menus)); ++tag)
        FillMenu(FMenus[tag], menus[tag - 1]);

    // The Tools menu offers "Disk properties" for a folder on a volume only;
    // the ribbon's button asks for the volume of any folder.
    connect(FMenus[3], &QMenu::aboutToHide, this, [this] { FWindow->Action(TActionId::DiskProperties)->setEnabled(true); });
    connect(FMenus[6], &QMenu::aboutToShow, this, [this] { FillSkinsMenu(FMenus[6]); });
    QMenu *help = FMenuBar->addMenu(QString());
    help->setTitle(Keyed(help, QStringLiteral("MenuHelp")));
    BuildHelpMenu(help);
}

// ------------------------------------------------------------------ binding

void TfrmRibbonMenus::PathCommandsAvailable(bool available)
{
    // A pane that is not a main pane has no folder of its own for these commands, so the entries
    // vanish from both File menus.
    for (QAction *entry : {FNewItemEntry, FCurrentPathEntry, FCurrentItemEntry})
        entry->setVisible(available);
    // The history drop-downs, as the history commands: a ribbon button holds
    // its menu, a classic menu its entry.
    for (const QPointer<QMenu> &history : std::as_const(FHistoryMenus))
        if (history)
            history->menuAction()->setEnabled(available);
    for (const QPointer<QToolButton> &button : std::as_const(FHistoryButtons))
        if (button)
            button->setEnabled(available);
    // The commands on the focused pane's folder need a main pane.
    for (const TActionSpec &spec : ActionSpecs()) {
        if (!(spec.Needs & anMainPane))
            continue;
        // One that the focused item allows or not keeps what the item said.
        QAction *action = FWindow->Action(spec.Id);
        // When not available the action is disabled in any case. When available, one without a
        // capability need is enabled, and one with such a need stays as it was: enabled stays
        // enabled, disabled stays disabled.
        action->setEnabled(available && (spec.Capability == TCapabilityNeed::None || action->isEnabled()));
        if (spec.Needs & anMainPaneSides)
            for (const TActionSide side : {TActionSide::Left, TActionSide::Right})
                FWindow->Action(spec.Id, side)->setEnabled(available);
    }
}

void TfrmRibbonMenus::BindRibbonToFocusedPane()
{
    TFrame2 *pane = FWindow->FrmLVFocused();
    // Recorded even when null, since the focus handler compares with it to decide whether to bind
    // again.
    FBoundPane = pane;
    const bool mainPane = IsMainPane(pane);
    PathCommandsAvailable(mainPane);
    // A side's sheet commands need its Exploration sheet in front.
    for (int index = 0; index < 2; ++index) {
        // Sheet 0 is the Exploration sheet. A side without a tab widget counts as exploring, so
        // its commands stay available.
        const bool exploring = !FSideTabs[index] || FSideTabs[index]->currentIndex() == 0;
        for (const TActionSpec &spec : ActionSpecs())
            if (spec.Needs & anExplorationSheet)
                FWindow->Action(spec.Id, SideOfPane(index == 0))->setEnabled(exploring);
    }
    if (!pane)
        return;
    // The menus' side items follow the focused pane's side; a search pane's
    // sheet, in front, leaves its side's items unavailable.
    const TActionSide side = SideOfPane(IsLeft(pane));
    for (TSideSlot &slot : FSideSlots) {
        QAction *wanted = FWindow->Action(slot.Id, side);
        if (!slot.Menu || wanted == slot.Current)
            continue;
        // Inserted before the old action is removed, because the old one marks the position; in
        // the other order the new item would go to the end of the menu. Slots whose menu is gone
        // or whose action is already right were skipped above.
        slot.Menu->insertAction(slot.Current, wanted);
        slot.Menu->removeAction(slot.Current);
        slot.Current = wanted;
    }
    // With a search pane focused the ribbon's buttons stay bound to the main pane they served
    // last.
    if (mainPane)
        BindButtonsToPane(pane);
}

void TfrmRibbonMenus::BindButtonsToPane(TFrame2 *pane)
{
    if (!IsMainPane(pane))
        return;
    // Kept for toolbars filled later: the fill handler binds their new buttons to this pane.
    FButtonsPane = pane;
    const TActionSide side = SideOfPane(IsLeft(pane));
    for (auto it = FSideButtons.cbegin(); it != FSideButtons.cend(); ++it)
        Rebind(it.key(), FWindow->Action(it.value(), side));
    // The Thumb Flow, the sixth view, shows over the details view.
    const int mode = pane->AltView()->ThumbFlowShown() ? 5 : std::clamp(int(pane->ViewMode()), 0, 4);
    // Null until the toolbar with the view button has been filled.
    if (FViewModeButton)
        Rebind(FViewModeButton, FWindow->Action(PlaceSpec(TPlace::MenuViewModes).Entries[mode].Id, side));
}

void TfrmRibbonMenus::ApplyTexts()
{
    // The tabs are not objects of their own and cannot carry a key, so their texts are set by
    // position. The hidden last tab has none.
    for (int index = 0; index < int(std::size(RibbonTabKeys)); ++index)
        FRibbon->Tabs()->setTabText(index, ZMText(RibbonTabKeys[index]));
    FRibbon->SwitchToMenusButton()->setToolTip(ZMText("RibbonSwitchToMenus"));
    FRibbon->ToggleButton()->setToolTip(ZMText("RibbonToggleCollapse"));
    const QList<QObject *> keyed = FWindow->findChildren<QObject *>(); // menus own their entries
    for (QObject *object : keyed) {
        const QString key = object->property(TextKey).toString();
        if (key.isEmpty())
            continue;
        // The type decides the setter, since a menu has a title and the others a text. Objects of
        // another type that carry a key would be passed over.
        if (auto *menu = qobject_cast<QMenu *>(object))
            menu->setTitle(ZMText(key));
        else if (auto *button = qobject_cast<QToolButton *>(object))
            button->setText(ZMText(key));
        else if (auto *label = qobject_cast<QLabel *>(object))
            label->setText(ZMText(key));
        else if (auto *action = qobject_cast<QAction *>(object))
            action->setText(ZMText(key));
    }
    FWindow->ApplyActionTexts();
    // The menus whose title shows the pane follow on their next opening.
    FCurrentPath->setTitle(ZMText("MenuCurrentPath"));
    FCurrentItem->setTitle(ZMText("MenuCurrentItem"));
}

void TfrmRibbonMenus::ApplyInterfaceMode()
{
    // One setting decides for all: classic shows the menu bar and main toolbar and hides the
    // ribbon, otherwise the reverse.
    const bool classic = ZMSettings::ShowOldToolbars;
    FRibbon->setVisible(!classic);
    FMenuBar->setVisible(classic);
    if (QToolBar *main = FWindow->MainToolBar())
        main->setVisible(classic);
    // Keeps the check mark of the command in step with the toolbar shown or hidden above.
    if (QAction *showMain = FWindow->Action(TActionId::ShowMainTB))
        showMain->setChecked(classic);
}

void TfrmRibbonMenus::itSwitchToMenuUIClick()
{
    ZMSettings::ShowOldToolbars = true;
    ApplyInterfaceMode();
}

void TfrmRibbonMenus::itSwitchToRibbonUIClick()
{
    ZMSettings::ShowOldToolbars = false;
    // The stored state is applied before the ribbon is shown, so it appears expanded or collapsed
    // as it was left.
    FRibbon->SetExpanded(ZMSettings::ShowRibbonExpanded);
    ApplyInterfaceMode();
}

// ------------------------------------------------------------ dynamic menus

QString TfrmRibbonMenus::MenuCaption(const QString &text)
{
    // Doubling "&" keeps Qt from reading it as the mark of a shortcut letter. The length is taken
    // after that: a caption of 60 characters stays, one of 61 is cut to 50 and three dots, 53 in
    // all.
    QString caption = text;
    caption.replace(u'&', QStringLiteral("&&"));
    if (caption.size() > 60)
        caption = caption.left(50) + QStringLiteral("...");
    return caption;
}

// Runs just before a menu opens and brings its shared actions up to date with the pane; tags
// without a case need no preparation.
void TfrmRibbonMenus::MainMenuClick(int tag)
{
    TFrame2 *pane = FocusedOrLeft();
    switch (tag) {
    case 0: {
        // Opening the File menu before the idle moment builds the new-item entries now; otherwise
        // this returns at once.
        IdleSetUp(); // unless the idle moment did it already
        // New items go into a main pane's folder of the file system only.
        FNewItemEntry->setVisible(IsMainPane(pane) && !pane->ReturnIsPathVirtual());
        if (!pane)
            break;
        const QString path = PaneDisplayPath(pane);
        FCurrentPath->setTitle(path.isEmpty() ? ZMText("MenuCurrentPath") : MenuCaption(path));
        const PFSItem item = pane->FocusedItem();
        FCurrentItem->setTitle(item && !item->IsUpDir ? MenuCaption(item->DisplayName) : ZMText("MenuCurrentItem"));
        // The entry for going up a folder is no item to act on, so it counts like having no
        // focused item.
        FCurrentItemEntry->setEnabled(item && !item->IsUpDir);
        break;
    }
    case 3:
        // The volume of the focused pane's folder; a virtual folder has none.
        FWindow->Action(TActionId::DiskProperties)->setEnabled(pane && PaneHasVolume(pane));
        break;
    case 4:
        // Tests whether the bar was hidden explicitly. isVisible would also say no while the
        // window itself is not on the screen.
        if (QAction *centre = FWindow->Action(TActionId::ShowHideCentreBar))
            centre->setChecked(FWindow->CenterToolBar() && !FWindow->CenterToolBar()->isHidden());
        BindRibbonToFocusedPane();
        RefreshExternalViewerList();
        if (pane) {
            // The focused side's tree and drive panel, checked as they are.
            const TActionSide side = SideOfPane(IsLeft(pane));
            for (const auto &[id, open] : {std::pair{TActionId::ShowHideTree, pane->SidePanels()->TreeOpen()},
                                           std::pair{TActionId::ShowHideDrivePane, pane->SidePanels()->DrivesPaneOpen()}}) {
                // The action of the pane's own side is marked, and the binding above has already
                // put that one into the menu.
                QAction *shown = FWindow->Action(id, side);
                shown->setCheckable(true);
                shown->setChecked(open);
            }
        }
        break;
    case 5:
        BindRibbonToFocusedPane();
        // The submenu is found by the name FillMenu gave it, its text key. It is filled as its
        // parent menu opens, not as it opens itself.
        if (auto *favorites = FMenus[5]->findChild<QMenu *>(QStringLiteral("MenuFavorites")))
            FillFavoritesEntries(favorites);
        break;
    default:
        break;
    }
}

void TfrmRibbonMenus::FillFavoritesEntries(QMenu *menu)
{
    // The favourites follow the fixed commands: "index alias", each opened as
    // its button on the favourites bar opens it.
    for (QAction *entry : menu->actions())
        if (entry->property(DynamicEntry).toBool()) {
            // The loop runs over a copy of the list, so entries can be removed on the way. They
            // are deleted later, from the event loop, and not in the middle of the menu's opening.
            menu->removeAction(entry);
            entry->deleteLater();
        }
    TFavoritesBar *bar = FWindow->Favorites();
    if (!bar || bar->List().Count() == 0)
        return;
    AddDynamic(menu, QString())->setSeparator(true);
    for (int i = 0; i < bar->List().Count(); ++i) {
        // The number shown is the position in the list, from 0, and the same number opens the
        // favourite. Positions may shift when the list changes, which is why the entries are made
        // again at each opening.
        QAction *entry = AddDynamic(menu, QString::number(i) + u' ' + bar->List().GetAlias(i).replace(u'&', QStringLiteral("&&")));
        entry->setStatusTip(bar->List().GetHint(i));
        entry->setData(i);
        connect(entry, &QAction::triggered, bar, [bar, i] { bar->OpenFavorite(i); });
    }
}

void TfrmRibbonMenus::FillSortColumnMenu(QMenu *menu, TFrame2 *pane)
{
    // Left empty when the pane has no header or the header has no model.
    menu->clear();
    if (!pane)
        pane = FWindow->Frame21();
    QHeaderView *header = pane->Views() ? pane->Views()->ReportHeader() : nullptr;
    if (!header || !header->model())
        return;
    const int sorted = pane->Controler()->SortColumn();
    const bool ascending = pane->Controler()->SortOrderAsc();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Entries follow the order on the screen but carry the logical number. If column 3 was
        // dragged to the front it is listed first, and choosing it still sorts by column 3.
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        QAction *entry = AddDynamic(menu, header->model()->headerData(column, Qt::Horizontal).toString());
        entry->setData(column);
        entry->setCheckable(true);
        entry->setChecked(column == sorted);
        if (column == sorted)
            entry->setIcon(StyleIcon(ascending ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        // The main pane of the given pane's side is sorted. The guarded pointer covers a pane
        // destroyed while the menu is still there.
        QPointer<TFrame2> target = IsLeft(pane) ? FWindow->Frame21() : FWindow->Frame22();
        connect(entry, &QAction::triggered, this, [target, column] {
            if (target)
                target->SortListItems(column);
        });
    }
}

void TfrmRibbonMenus::FillHistoryMenu(QMenu *menu, TFrame2 *pane, const QString &kind)
{
    menu->clear();
    if (!pane)
        return;
    // Looking up the names can take time. The early return is above this line, so each cursor set
    // here is restored at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool history = kind == QLatin1String("History");
    QStringList entries;
    if (history)
        pane->History().GetHistoryItems(entries);
    else
        entries = kind == QLatin1String("Backward") ? pane->History().GetPreviousItems()
                                                     : pane->History().GetNextItems();
    const QScreen *screen = FWindow->screen() ? FWindow->screen() : QGuiApplication::primaryScreen();
    // A third of the screen's width, 640 pixels on a screen of 1920, or 400 if no screen is known.
    const int maxWidth = screen ? screen->geometry().width() / 3 : 400;
    const QFontMetrics metrics(menu->font());
    const QString current = ExcludeTrailingSlash(pane->ReturnPath());
    QPointer<TFrame2> target = pane;
    for (const QString &entry : std::as_const(entries)) {
        // Back and forward entries end in "%" and a number. The last "%" is sought because a path
        // may contain the sign itself: in "/a%b%012" the tag is 12. Entries of the full history
        // are plain paths, and a "%" in them means nothing.
        const int mark = entry.lastIndexOf(u'%');
        const QString path = history || mark < 0 ? entry : THistorique::PathOfEntry(entry);
        const int tag = history || mark < 0 ? 0 : entry.mid(mark + 1, 3).toInt();
        QString caption = path;
        // A back or forward entry is named by the item it stored (the
        // Desktop has no path that names it); others by the item of their
        // path, a virtual folder's ("::{...}") too.
        const ItemIdList stored = history || mark < 0 ? ItemIdList() : pane->History().PIDLAt(tag);
        if (!stored.IsNone()) {
            if (const QString name = GetPIDLDisplayName(stored); !name.isEmpty())
                caption = name;
        } else {
            const ItemIdList list = PathToPIDL(path);
            const QString name = list.IsNone() ? QString() : GetPIDLDisplayName(list);
            if (!name.isEmpty())
                caption = name;
        }
        // Shortened before "&" is doubled, so that the width is measured on the text as it will be
        // seen and a doubled sign is not cut in half.
        caption = metrics.elidedText(caption, Qt::ElideMiddle, maxWidth).replace(u'&', QStringLiteral("&&"));
        QAction *item = AddDynamic(menu, caption);
        item->setStatusTip(path); // the status bar's hint line takes "&" as it is
        item->setData(tag);
        if (history) {
            item->setCheckable(true);
            // The present folder is checked whether or not the stored path ends in a slash and
            // whatever its case.
            item->setChecked(ExcludeTrailingSlash(path).compare(current, Qt::CaseInsensitive) == 0);
            connect(item, &QAction::triggered, this, [target, path] { if (target) target->ChangePath(path); });
        } else {
            // The whole entry goes back, with its number, and not just the path shown.
            connect(item, &QAction::triggered, this, [target, entry] { if (target) target->PrevClick(entry); });
        }
    }
    QApplication::restoreOverrideCursor();
}

void TfrmRibbonMenus::FillLanguagesMenu(QMenu *menu)
{
    menu->clear();
    TZMLanguageTable &table = TZMLanguageTable::Instance();
    // The built-in language comes first and needs no file. A file with the same number is passed
    // over below, so that the language is not listed twice.
    QList<QPair<int, QString>> languages{{ZMBuiltinLangID, ZMText("MenuLanguageBuiltin")}};
    for (const TZMLanguageFile &file : table.LanguageFiles())
        if (file.LangID != ZMBuiltinLangID)
            languages.append({file.LangID, file.Name});
    for (const auto &[id, name] : languages) {
        QAction *entry = AddDynamic(menu, name);
        entry->setData(id);
        entry->setCheckable(true);
        // A language with a negative number is listed but not marked as the current one.
        entry->setChecked(id >= 0 && id == ZMSettings::LanguageID);
        connect(entry, &QAction::triggered, this, [id = id] { SelectInterfaceLanguage(id); });
    }
}

void TfrmRibbonMenus::FillSkinsMenu(QMenu *menu)
{
    menu->clear();
    TZMSkinManager &skins = TZMSkinManager::Instance();
    QStringList names = skins.SkinNames();
    // Dark goes to the front if the manager knows it; the others keep the manager's order.
    if (names.removeAll(QStringLiteral("Dark")) > 0)
        names.prepend(QStringLiteral("Dark"));
    for (const QString &name : std::as_const(names)) {
        QAction *entry = AddDynamic(menu, name);
        entry->setCheckable(true);
        entry->setChecked(name == skins.CurrentSkinName());
        connect(entry, &QAction::triggered, this, [name] { TZMSkinManager::Instance().SetCurrentSkin(name); });
    }
    menu->addSeparator();
    QAction *fromDisk = AddDynamic(menu, ZMText("ZMSkinFromDisk"));
    fromDisk->setObjectName(QStringLiteral("ZMSkinFromDisk"));
    connect(fromDisk, &QAction::triggered, this, [this] {
        // Starts in the folder of the last skin chosen, else in the Skins folder of the data
        // folder, made if needed, else in the data folder itself.
        QString start = FLastSkinFolder;
        if (start.isEmpty()) {
            start = DataFolder + QStringLiteral("Skins");
            if (!QDir().mkpath(start))
                start = DataFolder;
        }
        QFileDialog dialog(FWindow, QString(), start,
                           ZMText("ZMDialogFiltersSkins") + QStringLiteral(" (*.skn *.ini);;")
                               + ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ZMSettings::ShowHiddenSystem)
            dialog.setFilter(dialog.filter() | QDir::Hidden);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString chosen = dialog.selectedFiles().constFirst();
        FLastSkinFolder = QFileInfo(chosen).absolutePath();
        LoadSkinFromFile(chosen);
    });
}

// Returns the name of the skin now in use, or an empty string if the file does not exist, names no
// skin or cannot be added. A missing file ends quietly; the other two show a message.
QString TfrmRibbonMenus::LoadSkinFromFile(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {};
    QString name;
    if (const auto ini = OpenIniWithRetry(fileName, 0))
        name = ini->ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), QString()).trimmed();
    // A file that cannot be opened and one without a name in its Skin section both leave the name
    // empty and end here.
    if (name.isEmpty()) {
        TaskMessageBox(ZMText("frmMainSkinError"), MB_OK | MB_ICONERROR);
        return {};
    }
    TZMSkinManager &skins = TZMSkinManager::Instance();
    if (skins.HasSkin(name)
        && TaskMessageBox(ZMText("frmMainSkinAlreadyLoaded").arg(name), MB_YESNO | MB_ICONQUESTION) != mrYes) {
        // The user declined to load it again: the skin already loaded under that name is used, and
        // the call still counts as a success.
        skins.SetCurrentSkin(name);
        return name;
    }
    // Adding replaces a loaded skin of the same name.
    if (!skins.AddSkinFromFile(fileName)) {
        TaskMessageBox(ZMText("frmMainSkinError"), MB_OK | MB_ICONERROR);
        return {};
    }
    skins.SetCurrentSkin(name);
    const QString folder = DataFolder + QStringLiteral("Skins/");
    const QString copy = folder + QFileInfo(fileName).fileName();
    // A file of the same name already in the Skins folder is kept and not overwritten, also when a
    // skin loaded from elsewhere has just replaced the one in memory. DataFolder is joined without
    // a separator, so it has to end in one.
    if (QDir().mkpath(folder) && !QFileInfo::exists(copy))
        QFile::copy(fileName, copy);
    return name;
}

void TfrmRibbonMenus::HideNews()
{
    // Both surfaces are handled together, the ribbon's label and button and the menu bar's, so
    // switching the interface finds the same state.
    for (QWidget *control : std::initializer_list<QWidget *>{FRibbon->LastPostsLabel(), FRibbon->NewsButton(),
                                                            FLastPosts1, FRSSDropDown1})
        control->hide();
    FNewsShown = false;
}

void TfrmRibbonMenus::FillNews(const TRSSFeedRec &entries)
{
    // Without posts there is no first one for the caption and the hint below, which both rely on
    // the list having an entry.
    if (entries.isEmpty()) {
        HideNews();
        return;
    }
    // Kept because a click on the button itself opens the first post of this list.
    FNews = entries;
    const auto hintOf = [](const TRSSFeedEntryRec &entry) {
        return entry.Title + u'\n' + entry.PubDate + u'\n' + entry.Link;
    };
    const QString caption = QString(entries.first().Title).replace(u'&', QStringLiteral("&&"));
    FNewsMenu->clear();
    constexpr qsizetype MaxNewsItems = 7;
    // At most seven posts are listed: with ten entries the positions 0 to 6, with three all of
    // them.
    for (qsizetype index = 0; index < std::min(entries.size(), MaxNewsItems); ++index) {
        const TRSSFeedEntryRec &entry = entries.at(index);
        QAction *item = FNewsMenu->addAction(QString(entry.Title).replace(u'&', QStringLiteral("&&")));
        item->setToolTip(hintOf(entry));
        // Copied for the handler, which runs long after this call and must not depend on the list
        // passed in.
        const QString link = entry.Link;
        connect(item, &QAction::triggered, this, [link] { OpenWebAddress(link); });
    }
    FNewsMenu->setToolTipsVisible(true);
    FNewsMenu->addSeparator();
    QAction *visit = FNewsMenu->addAction(QString());
    visit->setObjectName(QStringLiteral("itRSSVisitWebsite"));
    visit->setText(Keyed(visit, QStringLiteral("MenuHelpWebSite")));
    visit->setToolTip(WebAddress(waSite));
    connect(visit, &QAction::triggered, this, [] { OpenWebAddress(WebAddress(waSite)); });
    for (QToolButton *button : {FRibbon->NewsButton(), FRSSDropDown1}) {
        button->setText(caption);
        button->setToolTip(hintOf(entries.first()));
        button->show();
    }
    FRibbon->LastPostsLabel()->show();
    FLastPosts1->show();
    FNewsShown = true;
}

void TfrmRibbonMenus::IdleSetUp()
{
    if (FShellNewBuilt)
        return;
    // Set before the work, so that a second call on the way, such as the File menu opening, does
    // not fill the menu twice.
    FShellNewBuilt = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FNewItemMenu->clear();
    // The function runs when an entry is chosen and looks up the pane then, so the new item goes
    // to the pane in use at that time and not to the one focused when the menu was built.
    FillNewItemSubmenu(FNewItemMenu, [this](int choice) {
        TFrame2 *pane = FocusedOrLeft();
        // New items need a real folder: without a pane, in a virtual folder or with an empty path
        // the choice does nothing.
        if (!pane || pane->ReturnIsPathVirtual() || pane->ReturnPath().isEmpty())
            return;
        // A shortcut points to the pane's focused item: the pane's location
        // makes it, or says there is no item to point to.
        if (choice == ZMNewShortcut) {
            pane->Controler()->ModelInUse()->CreateShortcut(choice, QString(), QString());
            return;
        }
        QString created;
        // The list is refreshed if something was made: both a successful return and a name in
        // created are needed.
        if (CreateShellNewItem(FWindow, choice, pane->ReturnPath(), created) && !created.isEmpty())
            pane->tbToolRefreshClick(true);
    });
    for (QAction *entry : FNewItemMenu->actions())
        entry->setProperty(DynamicEntry, true);
    QApplication::restoreOverrideCursor();
}

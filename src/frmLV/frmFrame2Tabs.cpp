// A pane's folder tabs: each tab keeps a folder with how it was shown; the
// active one follows the pane's folder.
#include "frmLV/frmFrame2Tabs.h"

#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Builds only the strip: the tab bar, the "+" button and the empty space after them. The tabs
// themselves come with Load; until then FTabFolder is null, and most methods test for that. The
// strip belongs to the given parent, this object to the pane.
TPaneFolderTabs::TPaneFolderTabs(TFrame2 &pane, QWidget *parent) : QObject(&pane), FPane(pane)
{
    FTabPanel = new QWidget(parent);
    FTabPanel->setObjectName(QStringLiteral("SpTBXPnlTabFolder"));
    auto *tabRow = new QHBoxLayout(FTabPanel);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    FTabBar = new TFolderTabBar(FTabPanel);
    FTabBar->setObjectName(QStringLiteral("TCFolderTabs"));
    FTabBar->setDocumentMode(true);
    FTabBar->setExpanding(false);
    FTabBar->setElideMode(Qt::ElideRight);
    FTabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    FTabBar->installEventFilter(this);
    FTabPanel->installEventFilter(this); // the empty part of the strip, beside the "+" button
    FNewTabButton = new QToolButton(FTabPanel);
    FNewTabButton->setObjectName(QStringLiteral("SpTBXSpeedButton1"));
    FNewTabButton->setText(QStringLiteral("+"));
    FNewTabButton->setAutoRaise(true);
    pane.SetHintText(FNewTabButton, "ZMTabNewTabHint");
    tabRow->addWidget(FTabBar);
    tabRow->addWidget(FNewTabButton);
    tabRow->addStretch(1);
}

// Defined here, where TTabFolder is a complete type, as the unique_ptr needs to delete it.
TPaneFolderTabs::~TPaneFolderTabs() = default;

// The section ends in the last character of the pane's object name: a name ending in 2 gives
// "TabFolder2", no name gives "TabFolder1". Panes sharing a settings file need different last
// characters, or they would write over each other's tabs.
QString TPaneFolderTabs::TabSection() const
{
    const QString name = FPane.objectName();
    return QStringLiteral("TabFolder") + (name.isEmpty() ? QStringLiteral("1") : name.right(1));
}

// Also used to start afresh after a failed load. The connection goes with the old object, so it
// has to be made again for each new one.
void TPaneFolderTabs::MakeFolder()
{
    FTabFolder = std::make_unique<TTabFolder>(FTabBar);
    connect(FTabFolder.get(), &TTabFolder::ActiveTabChanged, this, &TPaneFolderTabs::TabActivated);
}

void TPaneFolderTabs::Load(const QString &settingsFile)
{
    MakeFolder();
    // These connections are made here and not in MakeFolder, which may run twice in one load and
    // would then double them.
    connect(FTabBar, &QTabBar::tabCloseRequested, this, &TPaneFolderTabs::CloseThisPage);
    connect(FTabBar, &QWidget::customContextMenuRequested, this, &TPaneFolderTabs::TabContextMenu);
    connect(FNewTabButton, &QToolButton::clicked, this, [this] {
        NewPageClick();
        FPane.FocusList();
    });
    // A tab clicked gives the keys to this pane's list, once it shows the tab.
    connect(FTabBar, &QTabBar::tabBarClicked, this, [this](int index) {
        // The bar reports the click before it changes its current tab, so the focus waits for the
        // next turn of the event loop. A click beside the tabs gives -1.
        if (index >= 0)
            QTimer::singleShot(0, &FPane, [this] { FPane.FocusList(); });
    });
    // With no file the folder stays without tabs, and the first FollowFolder makes one.
    if (!settingsFile.isEmpty() && ZMPosix::Exists(settingsFile)) {
        try {
            // Another instance may be saving: wait for it rather than lose the tabs.
            if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(settingsFile))
                FTabFolder->LoadFromIni(*ini, TabSection());
        } catch (const std::exception &) {
            MakeFolder(); // a damaged section: one tab on the location
        }
    }
    // Read after the load, which may have changed it.
    FTabPanel->setVisible(FTabFolder->Visible);
}

// Saves the tabs and lets them go. A second call returns at once, and later calls of FollowFolder
// find no folder and do nothing.
void TPaneFolderTabs::Close(const QString &settingsFile)
{
    if (!FTabFolder)
        return;
    // The active tab takes the pane's present state first, so that the view mode and focused item
    // are saved as they are now.
    StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    if (!settingsFile.isEmpty()) {
        try {
            if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(settingsFile)) {
                FTabFolder->SaveToIni(*ini, TabSection());
                ini->UpdateFile();
            }
        } catch (const std::exception &) {
            // Tabs that cannot be written are lost, never the rest of the settings.
        }
    }
    FTabFolder.reset();
}

void TPaneFolderTabs::FollowFolder()
{
    if (!FTabFolder)
        return;
    // The first folder shown makes the first tab; after that the active tab is rewritten with each
    // change.
    if (FTabFolder->Count() == 0)
        StoreStateInTab(0, true, false);
    else
        StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
}

// Writes the pane's present state into the tab at index, or into a new one. A negative index,
// which stands for no current tab, is ignored.
void TPaneFolderTabs::StoreStateInTab(int index, bool createNewTab, bool createTabBackgrnd)
{
    TFrmLVControler *controler = FPane.Controler();
    if (index < 0 || !FTabFolder || !controler)
        return;
    TCommonFrmLVModel *shown = FPane.Shown();
    QString focused;
    if (shown->Count() > 0) {
        // Without a focused item the first row stands in for it; an empty list stores an empty
        // name, which the restore skips.
        const PFSItem it = FPane.FocusedItem() ? FPane.FocusedItem() : shown->GetFSItem(0);
        focused = it ? it->DisplayName : QString();
    }
    int over = -1;
    // The tab a new one is placed by: the one under the context menu if there is one, else index.
    // With the menu on tab 2 and tab 0 active it is 2; after the "+" button it is 0; with no tabs
    // yet it is -1.
    if (createNewTab) {
        over = FTabFolder->IsValidIndex(FTabFolder->TabUnderPopup) ? FTabFolder->TabUnderPopup
               : FTabFolder->IsValidIndex(index)                ? index
                                                                : -1;
        // Used once, so that the next new tab does not go by an old menu position.
        FTabFolder->TabUnderPopup = -1;
    }
    // A location that keeps folder IDs is stored with its ID and no caption; another gets an empty
    // ID and a caption made from its display name. RestoreStateFromTab tells the two apart by the
    // empty ID.
    const bool byID = controler->Can(&TLocationCapabilities::KeepFolderIDs);
    const QString caption = byID ? QString() : TTabFolder::TabText(shown->DisplayName);
    FTabFolder->SetTabInfos(index, byID ? shown->FullPIDL : ItemIdList(), shown->Path, focused, caption,
                            controler->SortColumn(), 0, controler->SortOrderAsc(), int(FPane.ViewMode()),
                            FPane.Views()->IsViewModeWithThumbs(), createNewTab, createTabBackgrnd, over);
}

// Brings the pane to what a tab holds. The order matters: the folder has to be shown before its
// rows can be sorted, and sorted before the focus and the scroll offset are set.
void TPaneFolderTabs::RestoreStateFromTab(int index)
{
    TFolderItem tab;
    if (index < 0 || !FTabFolder || !FTabFolder->GetTabInfos(index, tab))
        return;
    // The style may come from the settings file, so its range is checked before it is cast to a
    // view mode.
    if (tab.ViewStyle != int(FPane.ViewMode()) && tab.ViewStyle >= vmReport && tab.ViewStyle <= vmThumbs)
        FPane.SetViewMode(TLVViewMode(tab.ViewStyle));
    // The navigation stores its state into this tab, also when it is locked.
    const bool locked = tab.Lock;
    if (locked)
        FTabFolder->ToggleLockPage(index);
    // The stored path is used when there is no ID, and also when the ID leads to a regular file
    // and not to a folder.
    if (!tab.FullPIDL.IsNone() && !ZMPosix::IsRegularFile(PIDLToPath(tab.FullPIDL)))
        FPane.Controler()->SetPath(tab.FullPIDL, ItemIdList(), 0);
    else
        FPane.Controler()->SetPath(tab.Path, true);
    FPane.UpdateAfterPathChange();
    // Locked again only after UpdateAfterPathChange, when the pane's state has been stored.
    if (locked)
        FTabFolder->ToggleLockPage(index);
    FPane.SortList(tab.SortColIndex, tab.AscendingSort, true);
    if (!tab.FocusedItem.isEmpty())
        FPane.Shown()->SetFocusedByCaption(tab.FocusedItem);
    FPane.Views()->SetVertOffset(tab.OffsetY);
}

void TPaneFolderTabs::TabActivated(int index)
{
    TOverrideCursor busy;
    // The tab being left is stored while it is still the current one; after TabFolderChoose the
    // same call would write its folder into the chosen tab.
    StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    FTabFolder->TabFolderChoose(index);
    RestoreStateFromTab(index);
}

void TPaneFolderTabs::NewPageClick()
{
    // With the strip hidden no tabs are added, except a first one when there are none.
    if (!FTabFolder || !(FTabFolder->Visible || FTabFolder->Count() == 0))
        return;
    // The tab left behind keeps its view mode and focused item as they are
    // now, not as they were at its last change of folder.
    const int under = FTabFolder->TabUnderPopup;
    StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    // Put back in case the first store changed it: the second one places the new tab by it.
    FTabFolder->TabUnderPopup = under;
    // With no current tab the index is raised to 0, as a negative one would make the store return
    // without a new tab.
    StoreStateInTab(qMax(0, FTabFolder->CurrentUsedByClient()), true, false);
}

void TPaneFolderTabs::NewPageBackGroundClick()
{
    // The pane stays on its present tab, so unlike NewPageClick this does not store that tab
    // first.
    if (FTabFolder && (FTabFolder->Visible || FTabFolder->Count() == 0))
        StoreStateInTab(qMax(0, FTabFolder->CurrentUsedByClient()), true, true);
}

void TPaneFolderTabs::CloseThisPage(int index)
{
    if (!FTabFolder || !FTabFolder->Visible || index < 0 || index >= FTabFolder->Count())
        return;
    // The last tab cannot be closed; the user gets a message instead.
    if (FTabFolder->Count() == 1) {
        TaskMessageBox(ZMText("ZMListTabFolderEmptyTitle") + QStringLiteral("\n\n") + ZMText("ZMListTabFolderEmptyCaption"),
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (FTabFolder->Item(index).Lock) {
        const int answer = MessageDlgRemembered(QStringLiteral("List_TabRemoveLocked"), ZMText("ZMListTabFolderRemoveLocked"),
                                                ZMText("ZMMsgRememberChoice"), tiQuestion,
                                                CommonButton(cbYes) | CommonButton(cbNo));
        // Any answer but yes, a dismissed question included, keeps the locked tab.
        if (answer != mrYes)
            return;
    }
    // Both are read before the deletion, which changes the indexes. Closing tab 3 while tab 1 is
    // active passes 1 and leaves the pane alone; closing the active tab passes -1, and the pane
    // then shows the tab that became current.
    const bool active = index == FTabFolder->CurrentUsedByClient();
    const int next = active ? -1 : FTabFolder->CurrentUsedByClient();
    FTabFolder->TabFolderDelete(index, next);
    if (active)
        RestoreStateFromTab(FTabFolder->CurrentUsedByClient());
}

void TPaneFolderTabs::CloseAllUnlockedPageClick()
{
    if (!FTabFolder || !FTabFolder->Visible)
        return;
    FTabFolder->CloseAllUnlockedPageClick();
    // The active tab may be among those closed, so the pane is brought to whichever tab is current
    // now.
    RestoreStateFromTab(FTabFolder->CurrentUsedByClient());
}

void TPaneFolderTabs::ToggleLockPage(int index)
{
    if (FTabFolder && FTabFolder->Visible)
        FTabFolder->ToggleLockPage(index);
}

void TPaneFolderTabs::SetFolderTabsAtBottom(bool bottom)
{
    QVBoxLayout *column = FPane.FColumn;
    // Taken out before the status bars are looked up, so that their index is right for the
    // insertion. From tabs, list, status the removal leaves the status at 1, and inserting there
    // gives list, tabs, status.
    column->removeWidget(FTabPanel);
    column->insertWidget(bottom ? column->indexOf(FPane.StatusBars()) : 0, FTabPanel);
    FTabBar->setShape(bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
}

void TPaneFolderTabs::ShowHideTabFoldersClick()
{
    FTabPanel->setVisible(!FTabPanel->isVisible());
    // The tab commands test Visible and not the widget, so the two have to change together.
    FTabFolder->Visible = FTabPanel->isVisible();
}

void TPaneFolderTabs::TCFScrollLeftExecute()
{
    if (!FTabFolder || !FTabFolder->Visible || FTabFolder->Count() < 2)
        return;
    // Goes to the next higher index and wraps round: of three tabs, 2 is followed by 0.
    TabActivated((FTabFolder->CurrentUsedByClient() + 1) % FTabFolder->Count());
}

void TPaneFolderTabs::TCFScrollRightExecute()
{
    if (!FTabFolder || !FTabFolder->Visible || FTabFolder->Count() < 2)
        return;
    // The count is added before the remainder, which C++ would otherwise make negative: from tab 0
    // of three, (0 - 1 + 3) % 3 gives 2.
    TabActivated((FTabFolder->CurrentUsedByClient() - 1 + FTabFolder->Count()) % FTabFolder->Count());
}

void TPaneFolderTabs::RenameTabPage(int index)
{
    if (!FTabFolder || !FTabFolder->IsValidIndex(index))
        return;
    auto *dialog = new QInputDialog(&FPane);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("dlgRenameTabPage"));
    dialog->setWindowTitle(ZMText("ZMTabRenamePage"));
    dialog->setLabelText(ZMText("ZMTabRenamePageLabel"));
    // A tab's caption holds each ampersand doubled, since Qt takes a single one as a shortcut
    // mark: "R&&D" is offered for editing as "R&D". The replacement works on a copy, so the tab is
    // unchanged until the dialog is accepted.
    dialog->setTextValue(QString(FTabFolder->Item(index).DisplayName).replace(QLatin1String("&&"), QLatin1String("&")));
    // The tab is found again by its stamp: tabs may have been closed meanwhile.
    const quint32 stamp = FTabFolder->Item(index).Tag;
    connect(dialog, &QInputDialog::textValueSelected, this, [this, stamp](const QString &caption) {
        // The dialog does not block, so the folder may be gone when the answer comes; it is tested
        // on each pass, and a stamp no longer there renames nothing.
        for (int i = 0; FTabFolder && i < FTabFolder->Count(); ++i)
            if (FTabFolder->Item(i).Tag == stamp)
                FTabFolder->RenameTab(i, caption);
    });
    dialog->open();
}

void TPaneFolderTabs::TabContextMenu(const QPoint &pos)
{
    // -1 on the empty part of the bar, where the commands that need a tab are greyed.
    const int under = FTabBar->tabAt(pos);
    QMenu menu(&FPane);
    menu.addAction(ZMText("ZMTabNewPage"), this, &TPaneFolderTabs::NewPageClick);
    menu.addAction(ZMText("ZMTabNewPageBackground"), this, &TPaneFolderTabs::NewPageBackGroundClick);
    menu.addSeparator();
    menu.addAction(ZMText("ZMTabRenamePage"), this, [this, under] { RenameTabPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabToggleLock"), this, [this, under] { ToggleLockPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabClosePage"), this, [this, under] { CloseThisPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabCloseAllUnlocked"), this, &TPaneFolderTabs::CloseAllUnlockedPageClick);
    menu.addSeparator();
    menu.addAction(ZMText("ZMTabShowHide"), this, &TPaneFolderTabs::ShowHideTabFoldersClick);
    // The two new-tab commands take no index and find their place through this field, so it is set
    // before the menu runs. exec returns after the chosen command has run; the field is then
    // cleared, also when the menu was dismissed.
    FTabFolder->TabUnderPopup = under;
    menu.exec(FTabBar->mapToGlobal(pos));
    FTabFolder->TabUnderPopup = -1;
    FPane.FocusList();
}

bool TPaneFolderTabs::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click or the middle button on the strip: on a tab it closes
    // the tab, on the empty part it opens a new one, as the "+" button does.
    if ((watched == FTabBar || watched == FTabPanel) && FTabFolder &&
        (event->type() == QEvent::MouseButtonDblClick ||
         (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton))) {
        // The event's position is relative to the widget that got it, the bar or the panel. Taking
        // it to the panel and then to the bar serves both; a point outside the tabs gives -1.
        const QPoint at = static_cast<QWidget *>(watched)->mapTo(FTabPanel, static_cast<QMouseEvent *>(event)->position().toPoint());
        const int under = FTabBar->tabAt(FTabBar->mapFrom(FTabPanel, at));
        if (under >= 0) {
            CloseThisPage(under);
        } else {
            NewPageClick();
            FPane.FocusList();
        }
        // The event stops here, so the tab bar does not handle the same click as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

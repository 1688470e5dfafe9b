/*
 * Keeps a favourites list, its tool bar and the commands that change it in step. The constructor
 * loads and sorts the list, registers the commands and builds the bar. The commands that change
 * which favourites there are, or their order, edit the shared list and then go through
 * ListChanged, which sorts, rebuilds the buttons and saves. Buttons and the context menu refer to
 * a favourite by its position in the list, so a position holds only until the next sort or
 * deletion.
 */
#include "app/uFavoritesBar.h"

#include "app/frmFavorites.h"
#include "app/frmMainGui.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"
#include "UtilsUI/uZMCommons.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString KSection = QStringLiteral("Favorites");

} // namespace

TFavoritesBar::TFavoritesBar(
    TfrmMainGui *window, const TActionBinder &addAction)
    : QObject(window), FWindow(window)
{
    const bool firstStart = !ZMPosix::Exists(FavoritesIniPath());
    FList.LoadFromIni(FavoritesIniPath(), KSection);
    // Sorted before the first buttons are made, as each button keeps its favourite's position.
    FList.SortList();
    // The defaults of a first start are kept at once: the application bar
    // may write the file before the favourites ever change, and a file that
    // exists gives no defaults again. Not told when it fails, as nothing the
    // user made is lost.
    if (firstStart && FList.Count() > 0)
        FList.SaveToIni(FavoritesIniPath(), KSection);
    FBar = new QToolBar(ZMText("tbFavTabs"), window);
    FBar->setObjectName(QStringLiteral("tbFavTabs"));
    FBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With this policy a right click emits customContextMenuRequested instead of opening a menu of
    // Qt's own.
    FBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FBar, &QWidget::customContextMenuRequested, this, &TFavoritesBar::ContextPopup);
    BuildActions(addAction);
    FManagerButton = FBar->addAction(FWindow->Action(TActionId::FavoritesManager)->icon(),
                                     ZMText("ActFavoritesManager"));
    FManagerButton->setObjectName(QStringLiteral("tbFavManager"));
    connect(FManagerButton, &QAction::triggered, this, [this] { ShowManager(FWindow->Frame21()); });
    // Favourite buttons need no new text here: theirs are the aliases from the list, not language
    // keys.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] {
        FBar->setWindowTitle(ZMText("tbFavTabs"));
        FManagerButton->setText(ZMText("ActFavoritesManager"));
    });
    TbFavTabsUpdate();
    FBar->setVisible(FList.Visible);
    FWindow->Action(TActionId::ShowHideFavtab)->setChecked(FList.Visible);
}

TFavoritesBar::~TFavoritesBar() = default;

void TFavoritesBar::BuildActions(
    const TActionBinder &add)
{
    add(TActionId::ShowHideFavtab, [this] {
        FList.Visible = FWindow->Action(TActionId::ShowHideFavtab)->isChecked();
        // An empty bar stays hidden; asked to show, it says why.
        FBar->setVisible(FList.Visible && FList.Count() > 0);
        // Only the visibility changed, so there is nothing to sort or rebuild. The wish is saved
        // even when the list is empty and the bar stays hidden; AddFromPane finds the action
        // checked later and shows the bar with the first favourite.
        Save();
        if (FList.Visible && FList.Count() == 0)
            TaskMessageBox(ZMText("ZMNoFavorites"), MB_OK | MB_ICONERROR);
    });
    add(TActionId::FavoritesManager, [this] { ShowManager(FWindow->Frame21()); });
    add(TActionId::AddLeftPathToFav, [this] { AddPanePath(FWindow->Frame21()); });
    add(TActionId::AddRightPathToFav, [this] { AddPanePath(FWindow->Frame22()); });
    add(TActionId::OpenThisItem, [this] { OpenFavorite(FPopupIndex); });
    add(TActionId::DeleteThisItem, [this] {
        // The index dates from the last context menu and the list may have shrunk since, hence the
        // range check.
        if (FPopupIndex >= 0 && FPopupIndex < FList.Count()) {
            FList.DeleteFavItem(FPopupIndex);
            ListChanged();
        }
    });
    add(TActionId::DeleteAll, [this] {
        FList.Clear();
        ListChanged();
    });
    add(TActionId::DeleteUnexistingPaths, [this] {
        // When nothing was removed, the bar is not rebuilt and the file is not written.
        if (FList.DeleteUnreachable() > 0)
            ListChanged();
    });
    add(TActionId::InvertSort, [this] {
        FList.SetSortOrder(FList.SortOrder() == TZMFavList::soAscending ? TZMFavList::soDescending
                                                                       : TZMFavList::soAscending);
        ListChanged();
    });
}

void TFavoritesBar::WatchPane(TFrame2 *pane)
{
    connect(pane, &TFrame2::QueryAddToFavorites, this, &TFavoritesBar::AddFromPane);
}

void TFavoritesBar::AddPanePath(TFrame2 *pane)
{
    if (!pane || pane->FullPIDL().IsNone())
        return;
    if (FList.AddFav(pane->FullPIDL(), QString(), QString()))
        ListChanged();
}

void TFavoritesBar::AddFromPane(const ItemIdList &pidl, const QString &alias)
{
    if (!FList.AddFav(pidl, QString(), alias))
        return;
    // The new favourite is already in the list, so a count of 1 means it was empty before.
    // Triggering the unchecked action checks it and runs its command, which then finds one
    // favourite, shows the bar and gives no message.
    if (FList.Count() == 1 && !FBar->isVisible()) {
        QAction *show = FWindow->Action(TActionId::ShowHideFavtab);
        if (show->isChecked())
            FBar->setVisible(true); // it was hidden for being empty
        else
            show->trigger();
    }
    ListChanged();
}

void TFavoritesBar::OpenFavorite(int index)
{
    const ItemIdList pidl = FList.GetPIDL(index);
    if (pidl.IsNone())
        return;
    // The focused pane when it browses folders, else the opposite one.
    TFrame2 *focused = FWindow->FrmLVFocused() ? FWindow->FrmLVFocused() : FWindow->Frame21();
    // With search results focused, for example, a list that cannot browse folders, the favourite
    // opens in the other pane. If that one cannot browse either, nothing happens.
    TFrame2 *target = focused->Can(&TLocationCapabilities::BrowseFolders) ? focused : FWindow->GetOppositePane();
    if (target && target->Can(&TLocationCapabilities::BrowseFolders))
        target->ChangePath(pidl, ItemIdList());
}

void TFavoritesBar::ShowManager(TFrame2 *callingFrame)
{
    // The dialog is made on first use and works on this same list, reporting its changes through
    // ListChanged. The QPointer turns null if the dialog is deleted, and the next call then makes
    // a new one.
    if (!FManager)
        FManager = new TfrmFavorites(FList, [this] { ListChanged(); }, FWindow);
    // Set on each call, since a kept dialog may be opened for another pane than last time.
    FManager->CallingFrame = callingFrame;
    FManager->open();
}

void TFavoritesBar::ListChanged()
{
    // Sorting comes first because the buttons take their positions from the sorted list.
    FList.SortList();
    TbFavTabsUpdate();
    Save();
}

void TFavoritesBar::TbFavTabsUpdate()
{
    const QList<QAction *> actions = FBar->actions();
    for (QAction *action : actions)
        if (action != FManagerButton) {
            // Removing an action only detaches it from the bar, so it must be deleted too;
            // deleteLater leaves it alive until control is back in the event loop, in case its own
            // signal is still being delivered.
            FBar->removeAction(action);
            action->deleteLater();
        }
    for (int i = 0; i < FList.Count(); ++i) {
        // A single ampersand would mark a shortcut letter and vanish from the text: "R&D" is
        // passed as "R&&D" and shows as "R&D".
        QAction *button = FBar->addAction(FList.GetAlias(i).replace(u'&', QStringLiteral("&&")));
        button->setToolTip(FList.GetHint(i));
        button->setObjectName(QStringLiteral("fav%1").arg(i));
        // ContextPopup reads this position back to know which favourite was clicked.
        button->setData(i);
        button->setIcon(ZMThemeIcon(QStringLiteral("folder")));
        connect(button, &QAction::triggered, this, [this, i] { OpenFavorite(i); });
        // In the bar's font (bold): under the skin's style sheet a button made
        // now does not take it from the bar.
        if (QWidget *shown = FBar->widgetForAction(button))
            shown->setFont(FBar->font());
    }
}

bool TFavoritesBar::Save()
{
    QString error;
    const bool saved = FList.SaveToIni(FavoritesIniPath(), KSection, &error);
    TellSaveResult(saved, error, FLastSaveError);
    return saved;
}

void TFavoritesBar::ContextPopup(const QPoint &pos)
{
    QAction *under = FBar->actionAt(pos);
    if (!under || under == FManagerButton)
        return; // only a favourite has a menu
    // Stays set after the menu closes, as popup below returns at once and the chosen command reads
    // it later.
    FPopupIndex = under->data().toInt();
    if (!FPopup) {
        FPopup = new QMenu(FBar);
        FPopup->setObjectName(QStringLiteral("PopUpFavTnt"));
        for (const TPlaced &entry : PlaceSpec(TPlace::FavoritesMenu).Entries) {
            if (entry.Kind == TPlacedKind::Separator)
                FPopup->addSeparator();
            else
                FPopup->addAction(FWindow->Action(entry.Id));
        }
    }
    // Set at each opening, since the order may have changed: the icon shows the order a click
    // would give, so descending while the list is ascending.
    FWindow->Action(TActionId::InvertSort)
        ->setIcon(ZMThemeIcon(FList.SortOrder() == TZMFavList::soAscending ? QStringLiteral("view-sort-descending")
                                                                              : QStringLiteral("view-sort-ascending")));
    FPopup->popup(FBar->mapToGlobal(pos));
}

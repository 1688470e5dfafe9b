// The pane's menus: the item and folder context menus and what their results
// do, the folder menu of the header, the menu of items that have no shell
// menu, the breadcrumb's menu, the clipboard and properties commands, and
// folder sizes.
#include "frmLV/clsContextMenuManager.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFrame2Menus.h"

#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "Utils/libShellLink.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/libShellNewMenus.h"
#include "UtilsUI/uTaskDialog.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

namespace {

// The lowest answer of a model that shows no shell menu (TBaseFrmLVModel::CtxtNonFS*).
constexpr int CtxtNonFSFirst = 0xFFFC;

} // namespace

// The pane is the QObject parent, so this object and its connections end with the pane. Menus and
// banner are built once here; later code relies on them being there.
TPaneMenus::TPaneMenus(TFrame2 &pane) : QObject(&pane), FPane(pane)
{
    BuildMenus();
    BuildDirSizeBanner();
}

// Two registrations happen here. The object name lets MenuEntry find the action again, and the
// caption key in FMenuTexts lets LanguageChanged translate it, so an entry added by other means
// misses both.
QAction *TPaneMenus::AddEntry(QMenu *menu, const char *name, const char *captionKey)
{
    QAction *a = menu->addAction(ZMText(captionKey));
    a->setObjectName(QString::fromLatin1(name));
    FMenuTexts.append({a, captionKey});
    return a;
}

// Drops the action from the translation list. From then on a language change leaves its text
// alone, so a caption set by the owner is not overwritten.
void TPaneMenus::LeaveMenuTextToOwner(const QAction *entry)
{
    FMenuTexts.removeIf([entry](const auto &named) { return named.first == entry; });
}

QMenu *TPaneMenus::BuildDisplayMenu(QMenu *parent)
{
    QMenu *display = parent->addMenu(ZMText("ZMMenuDisplay"));
    FMenuTexts.append({display->menuAction(), "ZMMenuDisplay"});
    display->menuAction()->setObjectName(QStringLiteral("Affichage1"));
    // The Thumb Flow entry carries no view mode (-1): it shows over the details view.
    connect(display, &QMenu::aboutToShow, this, [this, display] {
        // The ticks are worked out at each opening, because the mode can change by other ways than
        // this menu. With Thumb Flow shown, just the entry with negative data is ticked, whatever
        // the mode beneath it is.
        for (QAction *a : display->actions())
            a->setChecked(FPane.FAltView->ThumbFlowShown() ? a->data().toInt() < 0 : a->data().toInt() == int(FPane.ViewMode()));
    });
    // The group is exclusive by default, so ticking one view unticks the others.
    auto *modes = new QActionGroup(display);
    const struct { const char *Name; const char *Caption; TLVViewMode Mode; } views[] = {
        {"Details", "ActReport", vmReport}, {"DetailLarge", "ActReportLarge", vmReportLarge},
        {"Icons", "ActIcons", vmIcon},      {"List", "ActList", vmList},
        {"Thumbs", "ActThumbs", vmThumbs},
    };
    for (const auto &v : views) {
        QAction *a = AddEntry(display, v.Name, v.Caption);
        a->setCheckable(true);
        a->setData(int(v.Mode));
        modes->addAction(a);
        // The mode is captured as a copy: the array it comes from is local and gone by the time
        // the entry is chosen.
        connect(a, &QAction::triggered, this, [this, mode = v.Mode] {
            // Thumb Flow lies over the list, so it is taken away first; otherwise the new mode
            // would be set beneath it.
            FPane.FAltView->HideThumbFlow();
            FPane.SetViewMode(mode);
        });
    }
    QAction *flow = AddEntry(display, "Flow", "ActFlow");
    flow->setCheckable(true);
    flow->setData(-1);
    modes->addAction(flow);
    connect(flow, &QAction::triggered, this, [this] { FPane.FAltView->ShowThumbFlow(); });
    return display;
}

void TPaneMenus::BuildMenus()
{
    // Folder menu: the report header's and that of the folder itself.
    FPopupFolder = new QMenu(&FPane);
    FPopupFolder->setObjectName(QStringLiteral("PopupFolder"));
    FDisplayMenu = BuildDisplayMenu(FPopupFolder);
    connect(AddEntry(FPopupFolder, "PasteL1", "ZMCtxtPaste"), &QAction::triggered, this,
            &TPaneMenus::tbClipPasteFileClick);
    // Kept in a field because it is shown and hidden together with the "New" submenu, so no stray
    // line remains.
    FNewSeparator = FPopupFolder->addSeparator();
    FNewSeparator->setObjectName(QStringLiteral("Nouveau1"));
    FNewMenu = FPopupFolder->addMenu(ZMText("ZMCtxtNew"));
    FMenuTexts.append({FNewMenu->menuAction(), "ZMCtxtNew"});
    FNewMenu->menuAction()->setObjectName(QStringLiteral("Nouveau2"));
    FSortMenu = FPopupFolder->addMenu(ZMText("ZMMenuSortBy"));
    FMenuTexts.append({FSortMenu->menuAction(), "ZMMenuSortBy"});
    FSortMenu->menuAction()->setObjectName(QStringLiteral("Trier1"));
    FPopupFolder->addSeparator();
    connect(AddEntry(FPopupFolder, "Rafraichir1", "ActRefresh"), &QAction::triggered, this,
            [this] { FPane.tbToolRefreshClick(true); });
    connect(AddEntry(FPopupFolder, "proprits1", "ZMCtxtProperties"), &QAction::triggered, this,
            &TPaneMenus::ShowDirProperties);
    // What depends on the folder, the columns or the clipboard is settled at opening time, not
    // here.
    connect(FPopupFolder, &QMenu::aboutToShow, this, &TPaneMenus::PopupFolderPopup);
    BuildNonFSMenu();
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TPaneMenus::LanguageChanged);
}

// The entries under "Sort by" and "New" are not in the list: they are rebuilt with fresh texts at
// each opening. The pane is told last, when the menus and the banner already carry the new
// language.
void TPaneMenus::LanguageChanged()
{
    for (const auto &[action, key] : std::as_const(FMenuTexts))
        if (action)
            action->setText(ZMText(key));
    FDirSizeBanner->setText(ZMText("ZMListCalcDirSizeBanner"));
    FPane.LanguageChanged();
}

void TPaneMenus::BuildNonFSMenu()
{
    // Items of locations without a shell menu (archives, FTP, search results).
    FPopupCtxtNonFS = new QMenu(&FPane);
    FPopupCtxtNonFS->setObjectName(QStringLiteral("PopupCtxtNonFS"));
    connect(AddEntry(FPopupCtxtNonFS, "NonFSGoToParent", "ZMListParentFolder"), &QAction::triggered, this,
            &TPaneMenus::NonFSGoToParentClick);
    AddEntry(FPopupCtxtNonFS, "NonFSGet", "ZMCtxtCopy");
    FPopupCtxtNonFS->addSeparator();
    connect(AddEntry(FPopupCtxtNonFS, "NonFSRename", "ZMCtxtRename"), &QAction::triggered, &FPane,
            &TFrame2::RenameFocused);
    // Shift is read at the moment of the choice: held, it deletes for good; otherwise the items go
    // to the recycle bin.
    connect(AddEntry(FPopupCtxtNonFS, "NonFSDelete", "ZMCtxtDelete"), &QAction::triggered, this,
            [this] { QueryFileOpOnSelection(QApplication::keyboardModifiers() & Qt::ShiftModifier ? okKill : okRecycle); });
    FPopupCtxtNonFS->addSeparator();
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCutToClipBoard", "ZMMenuCutToClipboard"), &QAction::triggered,
            this, &TPaneMenus::tbClipCutFileClick);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCopyToClipBoard", "ZMMenuCopyToClipboard"), &QAction::triggered,
            this, &TPaneMenus::tbClipCopyFileClick);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSPasteFromClipBoard", "ZMMenuPasteFromClipboard"),
            &QAction::triggered, this, &TPaneMenus::tbClipPasteFileClick);
    // One path per line, with no line break after the last one.
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCopyPathToClipBoard", "ZMMenuCopyAsPath"), &QAction::triggered,
            this, [this] { QApplication::clipboard()->setText(FPane.QuerySelectedFilePathList(true).join(u'\n')); });
    FPopupCtxtNonFS->addSeparator();
    AddEntry(FPopupCtxtNonFS, "NonFSQuickView", "ZMMenuView");
    AddEntry(FPopupCtxtNonFS, "NonFSGetInfos", "ZMMenuInformations");
    connect(FPopupCtxtNonFS, &QMenu::aboutToShow, this, &TPaneMenus::PopupCtxtNonFSPopup);
    // The main window binds the view and information entries; until it does they stay off.
    for (const char *name : {"NonFSGet", "NonFSQuickView", "NonFSGetInfos"})
        FPopupCtxtNonFS->findChild<QAction *>(QString::fromLatin1(name))->setEnabled(false);
}

void TPaneMenus::BindHeaderMenu()
{
    if (QHeaderView *header = FPane.FViews->ReportHeader()) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the header's coordinates and the menu wants screen coordinates.
        // The header may be captured as a plain pointer because it is also the sender, so the
        // connection ends with it.
        connect(header, &QWidget::customContextMenuRequested, this,
                [this, header](const QPoint &pos) { ShowPopupFolder(header->mapToGlobal(pos)); });
    }
}

void TPaneMenus::ShowPopupFolder(const QPoint &globalPos)
{
    FPane.FInfoTips.HideInfoTip();
    // Remembered for later: ProgramEntryChosen reads it to choose between the shown folder and the
    // focused item. Each way of opening a menu must therefore set it anew.
    FContextMenuReturnsForParentFolder = true;
    FPopupFolder->popup(globalPos);
}

// Finds an entry by the object name given in AddEntry. An unknown name gives null and the callers
// use the result directly, so a renamed entry has to be renamed at its callers too.
QAction *TPaneMenus::MenuEntry(QMenu *menu, const QString &name) const { return menu->findChild<QAction *>(name); }

void TPaneMenus::PopupFolderPopup()
{
    // The sort entries follow the visible columns in their display order.
    FSortMenu->clear();
    // Without a header or a model the sort submenu simply stays empty.
    if (QHeaderView *header = FPane.FViews->ReportHeader(); header && header->model()) {
        for (int visual = 0; visual < header->count(); ++visual) {
            // The visual place is turned into the model's column number. If the user dragged
            // column 2 to the front, visual 0 gives 2, and the first entry sorts by column 2.
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            QAction *a = FSortMenu->addAction(header->model()->headerData(column, Qt::Horizontal).toString());
            a->setCheckable(true);
            a->setChecked(column == FPane.FControler->SortColumn());
            a->setData(column);
            // This goes the same way as a header click, so choosing the ticked column reverses its
            // direction, and a running search refuses it with a beep.
            connect(a, &QAction::triggered, this, [this, column] { MenuSort(column); });
        }
    }
    // "New" where the folder is a real one, or a location that takes new items.
    const QString folder = FPane.Shown()->Path;
    const bool onDisk = FPane.FControler->Can(&TLocationCapabilities::NewFromTemplates);
    const bool browses = FPane.FControler->Can(&TLocationCapabilities::BrowseFolders);
    // Three cases: a location that does not browse folders offers nothing; one that works with
    // templates needs a path that is an existing directory; for the others the model decides.
    const bool canCreate = browses
                           && (onDisk ? !folder.isEmpty() && QFileInfo(folder).isDir()
                                       : FPane.Shown()->CanCreateNewItems());
    // Emptied even when nothing can be created, so entries made for the previous folder do not
    // survive or appear twice.
    FNewMenu->clear();
    if (canCreate)
        FillNewItemSubmenu(FNewMenu, [this](int choice) { ShellNewChosen(choice); });
    // A link made inside a location would point nowhere.
    for (QAction *a : FNewMenu->actions())
        if (a->data().toInt() == ZMNewShortcut)
            a->setVisible(onDisk);
    FNewMenu->menuAction()->setVisible(canCreate);
    FNewSeparator->setVisible(canCreate);
    // The clipboard may give no data object at all, hence the test before reading. Paste needs at
    // least one path in it; text alone leaves the entry off.
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    MenuEntry(FPopupFolder, QStringLiteral("PasteL1"))
        ->setEnabled(browses && clip && !ReadFileMimeData(clip).Paths.isEmpty());
    for (const char *name : {"Rafraichir1", "proprits1"})
        MenuEntry(FPopupFolder, QString::fromLatin1(name))->setEnabled(browses);
    FDisplayMenu->menuAction()->setEnabled(browses);
}

void TPaneMenus::PopupCtxtNonFSPopup()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    QAction *paste = MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSPasteFromClipBoard"));
    // A flat list gathered from many folders takes nothing pasted; it opens
    // a found item's own folder instead.
    const bool browses = FPane.FControler->Can(&TLocationCapabilities::BrowseFolders);
    // Hidden rather than greyed out, unlike the paste entry of the folder menu. This entry and "go
    // to parent" depend on browsing in opposite ways, so they do not appear together.
    paste->setVisible(browses && clip && !ReadFileMimeData(clip).Paths.isEmpty());
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSGoToParent"))->setVisible(!browses);
}

void TPaneMenus::NonFSGoToParentClick()
{
    // Works on the focused item, not on the selection. The conditions are tested again because the
    // entry's visibility is settled only when the menu opens.
    const PFSItem it = FPane.FocusedItem();
    if (FPane.FControler->Can(&TLocationCapabilities::BrowseFolders) || !it || it->FullID().IsNone())
        return;
    // The item's ID travels with its parent's, so the receiver knows which item the folder is
    // opened for.
    emit FPane.SearchQueryOpenFolder(it->FullID().Parent(), it->FullID());
}

void TPaneMenus::MenuSort(int column) { FPane.LVQueryHeaderClick(column, Qt::LeftButton); }

void TPaneMenus::ShellNewChosen(int choice)
{
    // The owner may offer its own dialog; without one the item is made here and named at once.
    if (FPane.isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryShellNew))) {
        // A connected owner takes over completely: nothing is created, refreshed or named here.
        emit FPane.QueryShellNew(choice);
        return;
    }
    // A shortcut points to the focused item, which only the location knows.
    if (choice == ZMNewShortcut || !FPane.FControler->Can(&TLocationCapabilities::NewFromTemplates)) {
        // The location makes, names and focuses the item itself.
        FPane.Shown()->CreateShortcut(choice, QString(), QString());
        return;
    }
    QString created;
    // A false result means there is no new item, so neither the refresh nor the naming follows.
    if (!CreateShellNewItem(&FPane, choice, FPane.Shown()->Path, created))
        return;
    // The list must be read again first, since NameNewItemAtOnce looks the new item up in it.
    FPane.tbToolRefreshClick(true);
    NameNewItemAtOnce(created);
}

void TPaneMenus::NameNewItemAtOnce(const QString &created)
{
    // A folder may be reported with a slash at its end: "/home/u/New/" is looked up as
    // "/home/u/New". An empty path, or one the list does not hold, starts no renaming.
    const QString name = created.endsWith(u'/') ? created.chopped(1) : created;
    if (!name.isEmpty() && FPane.Shown()->SetFocusedByFullPath(name))
        if (const PFSItem it = FPane.Shown()->GetFSItemFocused())
            FPane.BeginRenameLater(it->FullID());
}

// ---------------------------------------------------------------- context menus

TZMContextMenuRequest TPaneMenus::WithoutUnansweredEntries(TZMContextMenuRequest request) const
{
    // "View with" on a file needs the viewer; a folder or ".." is simply opened.
    const PFSItem item = request.Items.size() == 1 ? FPane.Shown()->GetFSItem(request.Items.first()) : nullptr;
    const bool opensItself = request.ForParentFolder || (item && (item->IsFolder || item->IsUpDir));
    // The request is a copy, so blanking a caption affects this one menu. Slot 0 is viewing, slot
    // 1 the favourites and slot 2 the hashes or item creation; ProgramEntryChosen handles the
    // answers in the same order.
    if (!FQuickViewAvailable && !opensItself)
        request.StringsToAdd[0].clear();
    if (!FPane.isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryAddToFavorites)))
        request.StringsToAdd[1].clear();
    // The text has to be compared because slot 2 has two uses. The caption for creating an item
    // stays, as this class handles that itself.
    if (request.StringsToAdd[2] == ZMText("ZMGetHashAndVT")
        && !FPane.isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryHashVT)))
        request.StringsToAdd[2].clear();
    return request;
}

void TPaneMenus::ContextPopup(bool invokedThroughKeyboard, bool forParentFolder)
{
    if (!FPane.FControler)
        return;
    FPane.FInfoTips.HideInfoTip();
    FContextMenuReturnsForParentFolder = forParentFolder;
    // The pointer's place serves for a mouse click. From the keyboard the pointer may be anywhere,
    // so the menu opens at the views' corner for the folder, or below the focused item.
    QPoint at = QCursor::pos();
    if (invokedThroughKeyboard && forParentFolder)
        at = FPane.FViews->ClientToScreen(QPoint(1, 1));
    else if (invokedThroughKeyboard)
        at = FPane.FViews->ClientToScreen(FPane.FViews->GetDisplayRect(FPane.FViews->FocusedItemIndex()).bottomLeft());
    // A location without a menu of its own answers with the pane's menu it needs.
    const int answer = FPane.Shown()->ContextMenuPopup(at, forParentFolder, &FPane);
    // Answers from CtxtNonFSFirst upwards ask for the pane's own menu; anything lower ends the
    // work here.
    if (answer < CtxtNonFSFirst)
        return; // a shell menu: its choice arrives through ShellCtxtMenuReturned
    const bool changeable = answer == TBaseFrmLVModel::CtxtNonFSChangeable;
    for (const char *name : {"NonFSRename", "NonFSDelete"})
        MenuEntry(FPopupCtxtNonFS, QString::fromLatin1(name))->setEnabled(changeable);
    // Copy and Cut where the location puts its items on the clipboard.
    const bool clipboard = FPane.FControler->Can(&TLocationCapabilities::Clipboard);
    // Cutting needs both conditions, because it takes the item away as well as putting it on the
    // clipboard. Copying needs the clipboard alone.
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSCutToClipBoard"))->setEnabled(changeable && clipboard);
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSCopyToClipBoard"))->setEnabled(clipboard);
    FPopupCtxtNonFS->popup(at);
}

// Program entries are tried first and end the matter when they match. What remains counts as a
// shell command only from 1 to ZMCtxtLastShellCmd; other values are ignored without a refresh.
void TPaneMenus::ShellCtxtMenuReturned(int result, const QString &createdPath, const ItemIdList &menuFolder)
{
    if (!FPane.FControler)
        return;
    if (result == ZMCtxtCmdNone || ProgramEntryChosen(result, FPane.FocusedItem(), menuFolder))
        return;
    if (result <= 0 || result > ZMCtxtLastShellCmd)
        return;
    // A shell command ran: the folder may have changed, and an item it made
    // is named at once where the pane makes new items itself.
    FPane.FWatchCanRefresh = true;
    if (!FPane.FControler->Can(&TLocationCapabilities::NewFromTemplates))
        return;
    FPane.tbToolRefreshClick(true);
    // The path is empty when the command made nothing; then the call does nothing.
    NameNewItemAtOnce(createdPath);
}

// True means the choice was dealt with, even when it had no effect, such as renaming without a
// focused item. False lets ShellCtxtMenuReturned go on to test for a shell command. The focused
// item may be null in each case.
bool TPaneMenus::ProgramEntryChosen(int result, PFSItem focused, const ItemIdList &menuFolder)
{
    // A crumb's menu acts on the crumb's folder, never on the list's items.
    const bool forCrumb = !menuFolder.IsNone();
    switch (result) {
    // ".." goes up, and a folder is opened. A file is opened too when nobody listens to
    // PropertyChanged, as the viewing request would reach no one.
    case ZMCtxtCmdProgram0: // view
        if (focused && focused->IsUpDir)
            FPane.GoUpDir();
        else if ((focused && focused->IsFolder) || !FPane.isSignalConnected(QMetaMethod::fromSignal(&TFrame2::PropertyChanged)))
            FPane.ExecuteFocusedItem();
        else
            FPane.Notify(pcQueryQuickView, true);
        return true;
    case ZMCtxtCmdProgram1: { // add to favourites
        const ItemIdList pidl = FContextMenuReturnsForParentFolder ? FPane.Shown()->FullPIDL
                                : focused                          ? focused->FullID()
                                                                   : ItemIdList();
        // An empty ID covers the case without a focused item, so the item's name is read below
        // only when there is an item.
        if (!pidl.IsNone())
            emit FPane.QueryAddToFavorites(pidl, FContextMenuReturnsForParentFolder ? GetPIDLDisplayName(pidl) : focused->DisplayName);
        return true;
    }
    case ZMCtxtCmdProgram2: // create an item, or hashes
        // The caption now in slot 2 tells which of its two meanings was chosen. Creation waits for
        // the event loop, so the menu's call has returned before a dialog can open.
        if (GetShellCtxtMenuManager(qApp, &FPane)->StringsToAdd[2] == ZMText("ZMListCreateItem"))
            QTimer::singleShot(0, this, [this] { ShellNewChosen(-2); });
        else
            emit FPane.QueryHashVT();
        return true;
    case ZMCtxtCmdRename:
        // The focused item has nothing to do with a crumb's folder, so a crumb's menu must not
        // start renaming it.
        if (focused && !forCrumb)
            FPane.BeginRenameLater(focused->FullID());
        return true;
    case ZMCtxtCmdFind:
        if (forCrumb)
            emit FPane.QuerySearch({PIDLToPath(menuFolder)});
        else if (focused)
            emit FPane.QuerySearch({FPane.Shown()->GetItemName(focused, true)});
        return true;
    case ZMCtxtCmdDelete:
        DeleteChosen(menuFolder);
        return true;
    case ZMCtxtCmdNewShortcut:
        // To the focused item; the location says so when there is none.
        NameNewItemAtOnce(FPane.Shown()->CreateShortcut(ZMNewShortcut, QString(), QString()));
        return true;
    case ZMCtxtCmdOpenContaining:
        OpenContainingChosen(focused, menuFolder);
        return true;
    default:
        return false;
    }
}

// The listeners hear of the deletion at once, while the deletion itself waits for the event loop,
// after the menu has returned.
void TPaneMenus::DeleteChosen(const ItemIdList &menuFolder)
{
    FPane.Notify(pcBeforeDelete, true);
    // Shift is read now and handed to the timers: by the time they run, the user may have released
    // the key.
    const TOperationKind op = QApplication::keyboardModifiers() & Qt::ShiftModifier ? okKill : okRecycle;
    if (!menuFolder.IsNone()) {
        // The folder is captured by value because the reference may be gone when the timer fires.
        // The controller is tested inside for the same reason: the pane may have lost it in
        // between.
        QTimer::singleShot(0, this, [this, op, menuFolder] {
            if (FPane.FControler)
                FPane.FControler->LaunchShellOperation(ItemIdList(), {menuFolder}, op, {}, true, FPane.FileOpCallbacks());
        });
        return;
    }
    // Without a crumb the selection is deleted, as it stands when the timer runs.
    QTimer::singleShot(0, this, [this, op] { QueryFileOpOnSelection(op); });
}

void TPaneMenus::OpenContainingChosen(PFSItem focused, const ItemIdList &menuFolder)
{
    const bool forCrumb = !menuFolder.IsNone();
    // For a crumb its own folder is resolved, otherwise the focused link. An ordinary item, or a
    // link without a target, leaves the pane where it is.
    if ((focused && focused->IsLink) || forCrumb) {
        const ItemIdList target = GetShellLinkTargetPIDLOfItem(forCrumb ? menuFolder : focused->FullID());
        if (!target.IsNone()) {
            // The target waits in a field. A second choice before the timer runs replaces the
            // first, and the later call then finds the field empty.
            FPIDLToBrowseOnIdle = target;
            QTimer::singleShot(0, this, &TPaneMenus::BrowseOnIdle);
        }
    }
}

void TPaneMenus::BrowseOnIdle()
{
    // Taken and cleared in one step, so one target is browsed once even if several calls are
    // waiting.
    const ItemIdList target = std::exchange(FPIDLToBrowseOnIdle, ItemIdList());
    if (target.IsNone() || !FPane.FControler)
        return;
    FPane.FControler->SetPath(target, target, 0); // a file: its folder, with it focused
    FPane.UpdateAfterPathChange();
}

void TPaneMenus::ZMCrumbContextPopup(const QPoint &globalPos, int segment)
{
    // While the path is being typed the bar is an editor, and the folder's menu would get in its
    // way.
    if (FPane.FCrumbBar->Editing())
        return;
    FContextMenuReturnsForParentFolder = true;
    // A negative segment means the click met no crumb. The ID then stays empty and the menu of the
    // shown folder opens instead.
    const ItemIdList crumb = segment >= 0 ? FPane.FCrumbBar->SegmentPIDL(segment) : ItemIdList();
    if (!crumb.IsNone()) {
        // The crumb's own shell menu, without the program's entries.
        TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, &FPane);
        // Emptied before it is filled, so that items and captions of an earlier menu do not mix
        // with the crumb.
        manager->Clear();
        // The crumb's folder is not in the list, where it would be renamed.
        manager->NoRenameInMenu = true;
        // Set before ShowMenu, so the answer finds its receiver. The crumb is captured by value
        // and handed on as the menu's folder, which keeps the commands away from the list's
        // focused item.
        manager->OnShellCtxtMenuReturned = [this, crumb](TShellCtxtMenuManager *sender) {
            ShellCtxtMenuReturned(sender->LastResult(), sender->CreatedPath, crumb);
        };
        manager->AddFullPidl(crumb);
        manager->ShowMenu(globalPos.x(), globalPos.y());
    } else {
        // The position (-1, -1) stands for a call from the keyboard; ContextPopup then chooses the
        // place itself.
        ContextPopup(globalPos == QPoint(-1, -1), true);
    }
    FPane.FWatchCanRefresh = true;
}

// ---------------------------------------------------------------- clipboard, properties, operations

void TPaneMenus::tbClipCutFileClick()
{
    TOverrideCursor busy;
    // When the model has nothing to cut it gives null, and the clipboard keeps its content.
    // Otherwise the clipboard takes ownership of the data, so it must not be deleted here.
    if (QMimeData *data = FPane.Shown()->CutItemsToClipboard())
        QApplication::clipboard()->setMimeData(data);
}

void TPaneMenus::tbClipCopyFileClick()
{
    TOverrideCursor busy;
    if (QMimeData *data = FPane.Shown()->CopyItemsToClipboard())
        QApplication::clipboard()->setMimeData(data);
}

void TPaneMenus::tbClipPasteFileClick()
{
    FPane.FWatchCanRefresh = true; // also when the paste fails
    {
        // The inner block ends the busy cursor before the refresh starts.
        TOverrideCursor busy;
        FPane.Shown()->PasteItemFromClipboard(QApplication::clipboard()->mimeData());
    }
    FPane.tbToolRefreshClick(true);
}

void TPaneMenus::ShowDirProperties() { FPane.Shown()->ShowProperties(true); }
void TPaneMenus::proprietesFocusedClick() { FPane.Shown()->ShowProperties(false); }

// Tells whether an operation was started. A failed start beeps only if the model left a refusal
// text; without one the call returns false in silence.
bool TPaneMenus::QueryFileOpOnSelection(TOperationKind operation)
{
    FPane.FInfoTips.HideInfoTip();
    const bool started = FPane.FControler->LaunchOnSelection(operation, FPane.FileOpCallbacks());
    if (!started && !FPane.Shown()->LastRefusal.isEmpty())
        QApplication::beep(); // this location cannot do it
    return started;
}

// ---------------------------------------------------------------- folder sizes

void TPaneMenus::BuildDirSizeBanner()
{
    FDirSizeBanner = new QLabel(ZMText("ZMListCalcDirSizeBanner"), &FPane);
    FDirSizeBanner->setObjectName(QStringLiteral("PanelInfoSizeDir"));
    FDirSizeBanner->setFrameShape(QFrame::Box);
    FDirSizeBanner->setWordWrap(true);
    FDirSizeBanner->setMargin(12);
    FDirSizeBanner->setFixedWidth(360);
    FDirSizeBanner->setAutoFillBackground(true);
    // The banner must be able to hold the focus: losing it is the signal that stops the
    // computation, caught by the event filter below.
    FDirSizeBanner->setFocusPolicy(Qt::StrongFocus);
    FDirSizeBanner->installEventFilter(this);
    FDirSizeBanner->hide();
    // The end of the work is found by asking ten times a second while the banner is up.
    FDirSizeTimer.setInterval(100);
    connect(&FDirSizeTimer, &QTimer::timeout, this, &TPaneMenus::DirSizeProgress);
}

bool TPaneMenus::eventFilter(QObject *watched, QEvent *event)
{
    // Stopping is put off until the focus change is complete, since it hides the banner and moves
    // the focus itself. The event still goes on to the base class.
    if (watched == FDirSizeBanner && event->type() == QEvent::FocusOut)
        QTimer::singleShot(0, this, &TPaneMenus::AbortDirSize);
    return QObject::eventFilter(watched, event);
}

// One command with two effects: it measures folders or toggles the focused item's selection. The
// visible banner serves as the mark of a running computation, so a second call meanwhile does
// nothing.
void TPaneMenus::CalcDirSize(bool allFolders)
{
    TCommonFrmLVModel *shown = FPane.Shown();
    if (FDirSizeBanner->isVisible())
        return; // one computation at a time
    const PFSItem focused = FPane.FocusedItem();
    const int focusedIndex = FPane.FViews->FocusedItemIndex();
    // The item and its index are captured together at the start, so the item changed and the row
    // repainted are the same one.
    auto toggleFocused = [this, focused, focusedIndex] {
        if (focused && !focused->IsUpDir) {
            focused->Selected = !focused->Selected;
            FPane.FViews->RepaintItem(focusedIndex);
            FPane.SetAppHintToSelectionState();
        }
    };
    // In the details view an unselected focused folder goes on to be measured, while the same
    // folder already selected is just unselected. Outside the details view every call toggles,
    // even one for all folders.
    if (FPane.ViewMode() != vmReport || (!allFolders && (!focused || !focused->IsFolder || focused->Selected))) {
        toggleFocused();
        return;
    }
    if (!shown->CanCalcDirSize() || (!allFolders && (!focused || focused->IsUpDir)))
        return;
    FDirSizeBanner->adjustSize();
    // Centres the banner over the views. With their centre at (400, 300) and a banner of 360 by
    // 80, whose own centre is (179, 39), it goes to (221, 261).
    FDirSizeBanner->move(FPane.FViews->geometry().center() - FDirSizeBanner->rect().center());
    // Showing comes before taking the focus, because a hidden widget cannot hold it. Without the
    // focus the banner could not report its loss.
    FDirSizeBanner->show();
    FDirSizeBanner->raise();
    FDirSizeBanner->setFocus();
    const int first = allFolders ? 0 : focusedIndex;
    const int last = allFolders ? int(shown->Count()) - 1 : focusedIndex;
    // For a single folder both bounds are equal and the loop runs once. It ends early when DirSize
    // answers false or when the banner is no longer visible.
    for (int i = first; i <= last && FDirSizeBanner->isVisible(); ++i) {
        const PFSItem it = shown->GetFSItem(i);
        if (it && it->IsFolder && it->IsFileSystem && !it->IsUpDir && !shown->DirSize(i))
            break;
    }
    if (!allFolders)
        toggleFocused(); // a folder whose size is asked becomes selected
    // Started even when no folder needed measuring: the first tick then finds nothing running and
    // takes the banner away.
    FDirSizeTimer.start();
}

// Reached from the timer and from AbortDirSize. After an abort the banner is already hidden, so
// the wait is skipped and the tidying up follows at once.
void TPaneMenus::DirSizeProgress()
{
    // The sizes arrive from workers; the banner stays until the last one.
    if (FPane.FControler && FDirSizeBanner->isVisible() && FPane.FControler->IsCalcDirSizeRunning())
        return;
    FDirSizeTimer.stop();
    // Read before hiding, as it tells the two endings apart: still visible means finished, hidden
    // means aborted.
    const bool done = FDirSizeBanner->isVisible();
    FDirSizeBanner->hide();
    if (!FPane.FControler)
        return;
    FPane.FViews->RepaintAll();
    FPane.FocusList();
    // New sizes change the order only when the list is sorted by size. After an abort the sizes
    // are incomplete and the order is left alone.
    if (done && FPane.Shown()->ColumnIsSize(FPane.FControler->SortColumn()))
        FPane.SortList(FPane.FControler->SortColumn(), FPane.FControler->SortOrderAsc(), true);
}

// Hiding the banner at a normal end also takes its focus away and leads here; the visibility test
// stops that second pass.
void TPaneMenus::AbortDirSize()
{
    // The banner lost the focus: the computation stops.
    if (!FDirSizeBanner->isVisible())
        return;
    // Hidden first, so that DirSizeProgress neither waits for the workers nor sorts by partial
    // sizes.
    FDirSizeBanner->hide();
    if (FPane.FControler) {
        FPane.FControler->AbortCalcDirSize();
        FPane.FControler->AbortCalcDirSizeOnDisk();
    }
    DirSizeProgress();
}

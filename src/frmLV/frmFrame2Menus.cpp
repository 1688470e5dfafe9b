// The pane's menus: the item and folder context menus and what their results
// do, the folder menu of the header, the menu of items that have no shell
// menu, the breadcrumb's menu, the clipboard and properties commands, and
// folder sizes.
#include "frmLV/clsContextMenuManager.h"
#include "frmLV/frmBreadcrumb.h"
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

QAction *TFrame2::AddEntry(QMenu *menu, const char *name, const char *captionKey)
{
    QAction *a = menu->addAction(ZMText(captionKey));
    a->setObjectName(QString::fromLatin1(name));
    FMenuTexts.append({a, captionKey});
    return a;
}

void TFrame2::SetHintText(QWidget *control, const char *hintKey)
{
    control->setToolTip(ZMText(hintKey));
    FHintTexts.append({control, hintKey});
}

void TFrame2::LeaveMenuTextToOwner(const QAction *entry)
{
    FMenuTexts.removeIf([entry](const auto &named) { return named.first == entry; });
}

void TFrame2::LanguageChanged()
{
    for (const auto &[action, key] : std::as_const(FMenuTexts))
        if (action)
            action->setText(ZMText(key));
    FDirSizeBanner->setText(ZMText("ZMListCalcDirSizeBanner"));
    for (const auto &[control, key] : std::as_const(FHintTexts))
        if (control)
            control->setToolTip(ZMText(key));
    FStatusBars->ViewModeButton()->setToolTip(ZMText("ZMViewModeHint"));
    if (FSearchPanel)
        FSearchPanel->LanguageChanged();
    if (!FControler)
        return;
    Shown()->LanguageHasChanged();
    // A search pane's status labels are the search's.
    if (FSearchMode && FSearchPanel) {
        FSearchPanel->RestateStatus();
        return;
    }
    FStatusBars->ShowDiskSpace(Shown()->PathIsVirtualFolder ? QString() : Shown()->Path);
    ShowLocationInCrumbs(); // the names of the root folders are the language's
    UpdateCrumbHint(); // and the selection and folder statistics
}

QMenu *TFrame2::BuildDisplayMenu(QMenu *parent)
{
    QMenu *display = parent->addMenu(ZMText("ZMMenuDisplay"));
    FMenuTexts.append({display->menuAction(), "ZMMenuDisplay"});
    display->menuAction()->setObjectName(QStringLiteral("Affichage1"));
    // The Thumb Flow entry carries no view mode (-1): it shows over the details view.
    connect(display, &QMenu::aboutToShow, this, [this, display] {
        for (QAction *a : display->actions())
            a->setChecked(FAltView->ThumbFlowShown() ? a->data().toInt() < 0 : a->data().toInt() == int(ViewMode()));
    });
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
        connect(a, &QAction::triggered, this, [this, mode = v.Mode] {
            FAltView->HideThumbFlow();
            SetViewMode(mode);
        });
    }
    QAction *flow = AddEntry(display, "Flow", "ActFlow");
    flow->setCheckable(true);
    flow->setData(-1);
    modes->addAction(flow);
    connect(flow, &QAction::triggered, this, [this] { FAltView->ShowThumbFlow(); });
    return display;
}

void TFrame2::BuildMenus()
{
    // Folder menu: the report header's and that of the folder itself.
    FPopupFolder = new QMenu(this);
    FPopupFolder->setObjectName(QStringLiteral("PopupFolder"));
    FDisplayMenu = BuildDisplayMenu(FPopupFolder);
    connect(AddEntry(FPopupFolder, "PasteL1", "ZMCtxtPaste"), &QAction::triggered, this,
            &TFrame2::tbClipPasteFileClick);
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
            [this] { tbToolRefreshClick(true); });
    connect(AddEntry(FPopupFolder, "proprits1", "ZMCtxtProperties"), &QAction::triggered, this,
            &TFrame2::ShowDirProperties);
    connect(FPopupFolder, &QMenu::aboutToShow, this, &TFrame2::PopupFolderPopup);
    BuildNonFSMenu();
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TFrame2::LanguageChanged);
}

void TFrame2::BuildNonFSMenu()
{
    // Items of locations without a shell menu (archives, FTP, search results).
    FPopupCtxtNonFS = new QMenu(this);
    FPopupCtxtNonFS->setObjectName(QStringLiteral("PopupCtxtNonFS"));
    connect(AddEntry(FPopupCtxtNonFS, "NonFSGoToParent", "ZMListParentFolder"), &QAction::triggered, this,
            &TFrame2::NonFSGoToParentClick);
    AddEntry(FPopupCtxtNonFS, "NonFSGet", "ZMCtxtCopy");
    FPopupCtxtNonFS->addSeparator();
    connect(AddEntry(FPopupCtxtNonFS, "NonFSRename", "ZMCtxtRename"), &QAction::triggered, this,
            &TFrame2::RenameFocused);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSDelete", "ZMCtxtDelete"), &QAction::triggered, this,
            [this] { QueryFileOpOnSelection(QApplication::keyboardModifiers() & Qt::ShiftModifier ? okKill : okRecycle); });
    FPopupCtxtNonFS->addSeparator();
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCutToClipBoard", "ZMMenuCutToClipboard"), &QAction::triggered,
            this, &TFrame2::tbClipCutFileClick);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCopyToClipBoard", "ZMMenuCopyToClipboard"), &QAction::triggered,
            this, &TFrame2::tbClipCopyFileClick);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSPasteFromClipBoard", "ZMMenuPasteFromClipboard"),
            &QAction::triggered, this, &TFrame2::tbClipPasteFileClick);
    connect(AddEntry(FPopupCtxtNonFS, "NonFSCopyPathToClipBoard", "ZMMenuCopyAsPath"), &QAction::triggered,
            this, [this] { QApplication::clipboard()->setText(QuerySelectedFilePathList(true).join(u'\n')); });
    FPopupCtxtNonFS->addSeparator();
    AddEntry(FPopupCtxtNonFS, "NonFSQuickView", "ZMMenuView");
    AddEntry(FPopupCtxtNonFS, "NonFSGetInfos", "ZMMenuInformations");
    connect(FPopupCtxtNonFS, &QMenu::aboutToShow, this, &TFrame2::PopupCtxtNonFSPopup);
    // The main window binds the view and information entries; until it does they stay off.
    for (const char *name : {"NonFSGet", "NonFSQuickView", "NonFSGetInfos"})
        FPopupCtxtNonFS->findChild<QAction *>(QString::fromLatin1(name))->setEnabled(false);
}

void TFrame2::BindHeaderMenu()
{
    if (QHeaderView *header = FViews->ReportHeader()) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this,
                [this, header](const QPoint &pos) { ShowPopupFolder(header->mapToGlobal(pos)); });
    }
}

void TFrame2::ShowPopupFolder(const QPoint &globalPos)
{
    FInfoTips.HideInfoTip();
    FContextMenuReturnsForParentFolder = true;
    FPopupFolder->popup(globalPos);
}

QAction *TFrame2::MenuEntry(QMenu *menu, const QString &name) const { return menu->findChild<QAction *>(name); }

void TFrame2::PopupFolderPopup()
{
    // The sort entries follow the visible columns in their display order.
    FSortMenu->clear();
    if (QHeaderView *header = FViews->ReportHeader(); header && header->model()) {
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            QAction *a = FSortMenu->addAction(header->model()->headerData(column, Qt::Horizontal).toString());
            a->setCheckable(true);
            a->setChecked(column == FControler->SortColumn());
            a->setData(column);
            connect(a, &QAction::triggered, this, [this, column] { MenuSort(column); });
        }
    }
    // "New" where the folder is a real one, or a location that takes new items.
    const QString folder = Shown()->Path;
    const bool onDisk = FControler->Can(&TLocationCapabilities::NewFromTemplates);
    const bool browses = FControler->Can(&TLocationCapabilities::BrowseFolders);
    const bool canCreate = browses
                           && (onDisk ? !folder.isEmpty() && QFileInfo(folder).isDir()
                                       : Shown()->CanCreateNewItems());
    FNewMenu->clear();
    if (canCreate)
        FillNewItemSubmenu(FNewMenu, [this](int choice) { ShellNewChosen(choice); });
    // A link made inside a location would point nowhere.
    for (QAction *a : FNewMenu->actions())
        if (a->data().toInt() == ZMNewShortcut)
            a->setVisible(onDisk);
    FNewMenu->menuAction()->setVisible(canCreate);
    FNewSeparator->setVisible(canCreate);
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    MenuEntry(FPopupFolder, QStringLiteral("PasteL1"))
        ->setEnabled(browses && clip && !ReadFileMimeData(clip).Paths.isEmpty());
    for (const char *name : {"Rafraichir1", "proprits1"})
        MenuEntry(FPopupFolder, QString::fromLatin1(name))->setEnabled(browses);
    FDisplayMenu->menuAction()->setEnabled(browses);
}

void TFrame2::PopupCtxtNonFSPopup()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    QAction *paste = MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSPasteFromClipBoard"));
    // A flat list gathered from many folders takes nothing pasted; it opens
    // a found item's own folder instead.
    const bool browses = FControler->Can(&TLocationCapabilities::BrowseFolders);
    paste->setVisible(browses && clip && !ReadFileMimeData(clip).Paths.isEmpty());
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSGoToParent"))->setVisible(!browses);
}

void TFrame2::NonFSGoToParentClick()
{
    const PFSItem it = FocusedItem();
    if (FControler->Can(&TLocationCapabilities::BrowseFolders) || !it || it->FullID().IsNone())
        return;
    emit SearchQueryOpenFolder(it->FullID().Parent(), it->FullID());
}

void TFrame2::MenuSort(int column) { LVQueryHeaderClick(column, Qt::LeftButton); }

void TFrame2::ShellNewChosen(int choice)
{
    // The owner may offer its own dialog; without one the item is made here and named at once.
    if (isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryShellNew))) {
        emit QueryShellNew(choice);
        return;
    }
    // A shortcut points to the focused item, which only the location knows.
    if (choice == ZMNewShortcut || !FControler->Can(&TLocationCapabilities::NewFromTemplates)) {
        // The location makes, names and focuses the item itself.
        Shown()->CreateShortcut(choice, QString(), QString());
        return;
    }
    QString created;
    if (!CreateShellNewItem(this, choice, Shown()->Path, created))
        return;
    tbToolRefreshClick(true);
    NameNewItemAtOnce(created);
}

void TFrame2::NameNewItemAtOnce(const QString &created)
{
    const QString name = created.endsWith(u'/') ? created.chopped(1) : created;
    if (!name.isEmpty() && Shown()->SetFocusedByFullPath(name))
        if (const PFSItem it = Shown()->GetFSItemFocused())
            BeginRenameLater(it->FullID());
}

// ---------------------------------------------------------------- context menus

void TFrame2::ContextPopup(bool invokedThroughKeyboard, bool forParentFolder)
{
    if (!FControler)
        return;
    FInfoTips.HideInfoTip();
    FContextMenuReturnsForParentFolder = forParentFolder;
    QPoint at = QCursor::pos();
    if (invokedThroughKeyboard && forParentFolder)
        at = FViews->ClientToScreen(QPoint(1, 1));
    else if (invokedThroughKeyboard)
        at = FViews->ClientToScreen(FViews->GetDisplayRect(FViews->FocusedItemIndex()).bottomLeft());
    // A location without a menu of its own answers with the pane's menu it needs.
    const int answer = Shown()->ContextMenuPopup(at, forParentFolder, this);
    if (answer < CtxtNonFSFirst)
        return; // a shell menu: its choice arrives through ShellCtxtMenuReturned
    const bool changeable = answer == TBaseFrmLVModel::CtxtNonFSChangeable;
    for (const char *name : {"NonFSRename", "NonFSDelete"})
        MenuEntry(FPopupCtxtNonFS, QString::fromLatin1(name))->setEnabled(changeable);
    // Copy and Cut where the location puts its items on the clipboard.
    const bool clipboard = FControler->Can(&TLocationCapabilities::Clipboard);
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSCutToClipBoard"))->setEnabled(changeable && clipboard);
    MenuEntry(FPopupCtxtNonFS, QStringLiteral("NonFSCopyToClipBoard"))->setEnabled(clipboard);
    FPopupCtxtNonFS->popup(at);
}

void TFrame2::ShellCtxtMenuReturned(int result, const QString &createdPath, const ItemIdList &menuFolder)
{
    if (!FControler)
        return;
    if (result == ZMCtxtCmdNone || ProgramEntryChosen(result, FocusedItem(), menuFolder))
        return;
    if (result <= 0 || result > ZMCtxtLastShellCmd)
        return;
    // A shell command ran: the folder may have changed, and an item it made
    // is named at once where the pane makes new items itself.
    FWatchCanRefresh = true;
    if (!FControler->Can(&TLocationCapabilities::NewFromTemplates))
        return;
    tbToolRefreshClick(true);
    NameNewItemAtOnce(createdPath);
}

bool TFrame2::ProgramEntryChosen(int result, PFSItem focused, const ItemIdList &menuFolder)
{
    // A crumb's menu acts on the crumb's folder, never on the list's items.
    const bool forCrumb = !menuFolder.IsNone();
    switch (result) {
    case ZMCtxtCmdProgram0: // view
        if (focused && focused->IsUpDir)
            GoUpDir();
        else if ((focused && focused->IsFolder) || !isSignalConnected(QMetaMethod::fromSignal(&TFrame2::PropertyChanged)))
            ExecuteFocusedItem();
        else
            Notify(pcQueryQuickView, true);
        return true;
    case ZMCtxtCmdProgram1: { // add to favourites
        const ItemIdList pidl = FContextMenuReturnsForParentFolder ? Shown()->FullPIDL
                                : focused                          ? focused->FullID()
                                                                   : ItemIdList();
        if (!pidl.IsNone())
            emit QueryAddToFavorites(pidl, FContextMenuReturnsForParentFolder ? GetPIDLDisplayName(pidl) : focused->DisplayName);
        return true;
    }
    case ZMCtxtCmdProgram2: // create an item, or hashes
        if (GetShellCtxtMenuManager(qApp, this)->StringsToAdd[2] == ZMText("ZMListCreateItem"))
            QTimer::singleShot(0, this, [this] { ShellNewChosen(-2); });
        else
            emit QueryHashVT();
        return true;
    case ZMCtxtCmdRename:
        if (focused && !forCrumb)
            BeginRenameLater(focused->FullID());
        return true;
    case ZMCtxtCmdFind:
        if (forCrumb)
            emit QuerySearch({PIDLToPath(menuFolder)});
        else if (focused)
            emit QuerySearch({Shown()->GetItemName(focused, true)});
        return true;
    case ZMCtxtCmdDelete:
        DeleteChosen(menuFolder);
        return true;
    case ZMCtxtCmdNewShortcut:
        // To the focused item; the location says so when there is none.
        NameNewItemAtOnce(Shown()->CreateShortcut(ZMNewShortcut, QString(), QString()));
        return true;
    case ZMCtxtCmdOpenContaining:
        OpenContainingChosen(focused, menuFolder);
        return true;
    default:
        return false;
    }
}

void TFrame2::DeleteChosen(const ItemIdList &menuFolder)
{
    Notify(pcBeforeDelete, true);
    const TOperationKind op = QApplication::keyboardModifiers() & Qt::ShiftModifier ? okKill : okRecycle;
    if (!menuFolder.IsNone()) {
        QTimer::singleShot(0, this, [this, op, menuFolder] {
            if (FControler)
                FControler->LaunchShellOperation(ItemIdList(), {menuFolder}, op, {}, true, FileOpCallbacks());
        });
        return;
    }
    QTimer::singleShot(0, this, [this, op] { QueryFileOpOnSelection(op); });
}

void TFrame2::OpenContainingChosen(PFSItem focused, const ItemIdList &menuFolder)
{
    const bool forCrumb = !menuFolder.IsNone();
    if ((focused && focused->IsLink) || forCrumb) {
        const ItemIdList target = GetShellLinkTargetPIDLOfItem(forCrumb ? menuFolder : focused->FullID());
        if (!target.IsNone()) {
            FPIDLToBrowseOnIdle = target;
            QTimer::singleShot(0, this, &TFrame2::BrowseOnIdle);
        }
    }
}

void TFrame2::BrowseOnIdle()
{
    const ItemIdList target = std::exchange(FPIDLToBrowseOnIdle, ItemIdList());
    if (target.IsNone() || !FControler)
        return;
    FControler->SetPath(target, target, 0); // a file: its folder, with it focused
    UpdateAfterPathChange();
}

void TFrame2::ZMCrumbContextPopup(const QPoint &globalPos, int segment)
{
    if (FCrumbBar->Editing())
        return;
    FContextMenuReturnsForParentFolder = true;
    const ItemIdList crumb = segment >= 0 ? FCrumbBar->SegmentPIDL(segment) : ItemIdList();
    if (!crumb.IsNone()) {
        // The crumb's own shell menu, without the program's entries.
        TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, this);
        manager->Clear();
        // The crumb's folder is not in the list, where it would be renamed.
        manager->NoRenameInMenu = true;
        manager->OnShellCtxtMenuReturned = [this, crumb](TShellCtxtMenuManager *sender) {
            ShellCtxtMenuReturned(sender->LastResult(), sender->CreatedPath, crumb);
        };
        manager->AddFullPidl(crumb);
        manager->ShowMenu(globalPos.x(), globalPos.y());
    } else {
        ContextPopup(globalPos == QPoint(-1, -1), true);
    }
    FWatchCanRefresh = true;
}

// ---------------------------------------------------------------- clipboard, properties, operations

void TFrame2::tbClipCutFileClick()
{
    TOverrideCursor busy;
    if (QMimeData *data = Shown()->CutItemsToClipboard())
        QApplication::clipboard()->setMimeData(data);
}

void TFrame2::tbClipCopyFileClick()
{
    TOverrideCursor busy;
    if (QMimeData *data = Shown()->CopyItemsToClipboard())
        QApplication::clipboard()->setMimeData(data);
}

void TFrame2::tbClipPasteFileClick()
{
    FWatchCanRefresh = true; // also when the paste fails
    {
        TOverrideCursor busy;
        Shown()->PasteItemFromClipboard(QApplication::clipboard()->mimeData());
    }
    tbToolRefreshClick(true);
}

void TFrame2::ShowDirProperties() { Shown()->ShowProperties(true); }
void TFrame2::proprietesFocusedClick() { Shown()->ShowProperties(false); }

TFileOpCallbacks TFrame2::FileOpCallbacks()
{
    QPointer<TFrame2> self(this);
    TFileOpCallbacks callbacks;
    callbacks.OnCreated = [self](QObject *) {
        if (self)
            self->Notify(pcFileOperation, true);
    };
    callbacks.OnLaunched = [self](QObject *) {
        if (self)
            self->FSelection.SaveCurrentSelection();
    };
    callbacks.OnDestroyed = [self](QObject *) {
        if (!self)
            return;
        self->Notify(pcFileOperation, false);
        self->FWatchCanRefresh = true;
    };
    return callbacks;
}

bool TFrame2::QueryFileOpOnSelection(TOperationKind operation)
{
    FInfoTips.HideInfoTip();
    const bool started = FControler->LaunchOnSelection(operation, FileOpCallbacks());
    if (!started && !Shown()->LastRefusal.isEmpty())
        QApplication::beep(); // this location cannot do it
    return started;
}

// ---------------------------------------------------------------- folder sizes

void TFrame2::CalcDirSize(bool allFolders)
{
    TCommonFrmLVModel *shown = Shown();
    if (FDirSizeBanner->isVisible())
        return; // one computation at a time
    const PFSItem focused = FocusedItem();
    const int focusedIndex = FViews->FocusedItemIndex();
    auto toggleFocused = [this, focused, focusedIndex] {
        if (focused && !focused->IsUpDir) {
            focused->Selected = !focused->Selected;
            FViews->RepaintItem(focusedIndex);
            SetAppHintToSelectionState();
        }
    };
    if (ViewMode() != vmReport || (!allFolders && (!focused || !focused->IsFolder || focused->Selected))) {
        toggleFocused();
        return;
    }
    if (!shown->CanCalcDirSize() || (!allFolders && (!focused || focused->IsUpDir)))
        return;
    FDirSizeBanner->adjustSize();
    FDirSizeBanner->move(FViews->geometry().center() - FDirSizeBanner->rect().center());
    FDirSizeBanner->show();
    FDirSizeBanner->raise();
    FDirSizeBanner->setFocus();
    const int first = allFolders ? 0 : focusedIndex;
    const int last = allFolders ? int(shown->Count()) - 1 : focusedIndex;
    for (int i = first; i <= last && FDirSizeBanner->isVisible(); ++i) {
        const PFSItem it = shown->GetFSItem(i);
        if (it && it->IsFolder && it->IsFileSystem && !it->IsUpDir && !shown->DirSize(i))
            break;
    }
    if (!allFolders)
        toggleFocused(); // a folder whose size is asked becomes selected
    FDirSizeTimer.start();
}

void TFrame2::DirSizeProgress()
{
    // The sizes arrive from workers; the banner stays until the last one.
    if (FControler && FDirSizeBanner->isVisible() && FControler->IsCalcDirSizeRunning())
        return;
    FDirSizeTimer.stop();
    const bool done = FDirSizeBanner->isVisible();
    FDirSizeBanner->hide();
    if (!FControler)
        return;
    FViews->RepaintAll();
    FocusList();
    if (done && Shown()->ColumnIsSize(FControler->SortColumn()))
        SortList(FControler->SortColumn(), FControler->SortOrderAsc(), true);
}

void TFrame2::AbortDirSize()
{
    // The banner lost the focus: the computation stops.
    if (!FDirSizeBanner->isVisible())
        return;
    FDirSizeBanner->hide();
    if (FControler) {
        FControler->AbortCalcDirSize();
        FControler->AbortCalcDirSizeOnDisk();
    }
    DirSizeProgress();
}

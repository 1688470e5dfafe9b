/*
 * Runs one file pane: folder tabs, path bar, list, connection log and status bars in a column,
 * with side panels around it. Navigation commands set a path on the controller and then call
 * UpdateAfterPathChange, through which the other parts follow. The widgets exist from the
 * constructor on, but LVInit creates the controller and LVClose drops it; the plain queries allow
 * for its absence, while the navigation methods need it. Reports to the main window leave as
 * signals, with Notify for changes of state.
 */
#include "frmLV/frmFrame2.h"
#include "frmLV/frmFrame2Menus.h"

#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/uPaneConnectionLog.h"
#include "frmLV/uPaneDropTargets.h"
#include "frmLV/uPaneInput.h"
#include "lang/uLang.h"
#include "platform/uDirectoryWatch.h"
#include "Utils/libFileUtils.h"
#include "Utils/uMainWindowServices.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uThreadManager.h"
#include "Utils/uThreadRequests.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

TFrame2::TFrame2(QWidget *parent) : QWidget(parent)
{
    BuildWidgets();
    // Starting a running timer begins the half second anew, so while the focus keeps moving the
    // signal is put off until it has rested for 500 ms.
    FFocusTimer.setSingleShot(true);
    FFocusTimer.setInterval(500);
    connect(&FFocusTimer, &QTimer::timeout, this, [this] { emit FocusLastFor500ms(FViews->FocusedItemIndex()); });
    FListingTimer.setInterval(250);
    connect(&FListingTimer, &QTimer::timeout, this, &TFrame2::ListingProgress);
}

TFrame2::~TFrame2()
{
    // Keys the search panel held go back to the window with it.
    if (FSearchPanel && FSearchPanel->isAncestorOf(QApplication::focusWidget()))
        Notify(pcFrame2Focused, true);
    // Returns at once if the pane was closed earlier, as the controller is gone then; the owner
    // may thus call LVClose itself before deleting the pane.
    LVClose();
    // The views go after this body, with the children: what they report then
    // must not reach a pane that is partly gone; nor must the focus a
    // child loses as it goes.
    FViews->UnbindEvents();
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TFrame2::BuildWidgets()
{
    // Each part is made in the widget it stands in: one moved there later
    // would have its whole tree styled again by the application's style sheet.
    FSidePanels = new TPaneSidePanels(*this);
    // The side panels are made first because they supply the widget that the column is built in.
    BuildColumn(FSidePanels->Column());
    FWatch = new TDirectoryWatch(this);
    // This and the lines below use the list and the status bars, which exist only after
    // BuildColumn.
    setFocusProxy(FViews);
    FMenus = new TPaneMenus(*this);
    FStatusBars->ViewModeButton()->setMenu(FMenus->DisplayMenu());
}

void TFrame2::BuildColumn(QWidget *host)
{
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FColumn = column;
    FTabs = new TPaneFolderTabs(*this, host);
    column->addWidget(FTabs->Strip());

    FCrumbBar = new TZMCrumbBar(host);
    SetHintText(FCrumbBar->FilterButton(), "frmLVCrumbFilterHint");
    SetHintText(FCrumbBar->LocationButton(), "ZMCrumbEditHint");
    column->addWidget(FCrumbBar);
    // The FTP log sits above the list while an FTP location is shown.
    auto *split = new QSplitter(Qt::Vertical, host);
    FViews = new TfrmLVSyncsManager(split);
    FViews->setObjectName(QStringLiteral("frmLVSyncsManager1"));
    // The dock of an alternative view (the cover flow), above the list.
    FAltView = new TPaneAlternativeView(*this, host);
    // The order of the addWidget calls is the order on the screen: the dock goes in before the
    // splitter and so stands above the list.
    column->addWidget(FAltView->AlternativeViewDock());
    split->setObjectName(QStringLiteral("SplitterFTP"));
    split->setChildrenCollapsible(false);
    split->addWidget(FViews);
    // The stretch goes to the list while it is the first and sole widget of the splitter. Qt
    // stores it in that widget's size policy, so the list keeps it when the log joins the
    // splitter.
    split->setStretchFactor(0, 1);
    FConnectionLog = new TPaneConnectionLog(split, [this] { FocusList(); });
    // The splitter is the one part with a stretch, so extra height goes to the list area and the
    // bars keep theirs.
    column->addWidget(split, 1);
    FStatusBars = new TPaneStatusBars(host);
    column->addWidget(FStatusBars);
}

void TFrame2::LVInit(const QString &settingsFile, TFrmLVModelMakers makers)
{
    // A second call has no effect. LVClose does not clear the flag, so a pane that was closed is
    // not set up again by calling this.
    if (FInitialised)
        return;
    FInitialised = true;
    FSettingsFile = settingsFile.isEmpty() ? SettingsFilePath : settingsFile;
    // The pane is registered before its controller exists, so the handler checks for it. A request
    // goes to the controller first and then to the info tips, which may be waiting for the same
    // thumbnail.
    SharedThreadManager()->RegisterControl(this, [this](TCommonThreadRequest *request) {
        if (!FControler)
            return;
        FControler->WMCommonThreadCallback(request);
        FInfoTips.ThumbnailToInfoTip(request);
    });
    // The controller comes before the bindings below: the crumb bar takes its model from it, and
    // the connection log is coloured only when there is one.
    InitControler(std::move(makers));
    ApplyListColors();
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, &TFrame2::ApplyListColors);
    FViews->SetShowGridLineInReport(ZMSettings::GridLine);
    BindModelCallbacks();
    BindViewEvents();
    BindShortcuts();
    new TPaneInput(this); // keys, mouse, selection and drags of the views
    FDropTargets = new TPaneDropTargets(this);
    FDropTargets->Callbacks = [this] { return FileOpCallbacks(); };
    FSidePanels->Init();
    FViews->SetViewMode(vmReport);
    FMenus->BindHeaderMenu();
    BindCrumbBar();
    connect(FStatusBars->Gauge(), &TDiskGauge::Clicked, this, &TFrame2::QueryMoreDiskInfos);
    connect(FWatch, &TDirectoryWatch::Changed, this, &TFrame2::WatchChanged);
    // Folder tabs from the settings section named after the pane; a search
    // pane keeps its tabs to itself: the sections are the two file panes'.
    FTabs->Load(FSearchMode ? QString() : FSettingsFile);
    SetAppHintToSelectionState();
}

void TFrame2::InitControler(TFrmLVModelMakers makers)
{
    // The makers are moved into the controller, so they can be used for this one creation only.
    FControler = std::make_unique<TFrmLVControler>(FViews, this, std::move(makers));
    // The pane keeps the size format itself, so a value set before the controller existed takes
    // effect here.
    FControler->SetSizeFormat(FFormatSizeSetting);
    FControler->SetImageSortAscIdx(TfrmLVSyncsManager::SortAscendingImage);
    FControler->SetImageSortDescIdx(TfrmLVSyncsManager::SortDescendingImage);
    FControler->SetShowHiddenAndSystem(FShowSystemAndHidden);
    FControler->SetFolderMustBeSorted(ZMSettings::SortFolders);
    FControler->SetSortWithLogicalOrder(ZMSettings::SortWithLogicalOrder);
    FControler->OnMessage = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    FControler->OnPathUnreachable = [](const QString &text) {
        TaskMessageDlg(text, ZMText("ZMListCannotBrowseTitle"), CommonButton(cbOK), tiError);
        QApplication::beep();
    };
    FControler->OnConnectionLogChanged = [this] { UpdateFTPLog(); };
    // The bar, the tab, the status bar and the side panels follow the folder
    // shown again, also when the location left after the key was handled.
    FControler->OnLocationLeft = [this] {
        UpdateAfterPathChange();
        emit QueryFocusedItemChanged();
    };
}

void TFrame2::BindCrumbBar()
{
    // Needs the controller, so this runs after InitControler.
    FCrumbBar->ShellModel = FControler->ModelInUseForThisFS();
    FCrumbBar->ShowHidden = FShowSystemAndHidden;
    connect(FCrumbBar, &TZMCrumbBar::NewPath, this, [this](const QString &path, const ItemIdList &pidl) {
        if (!pidl.IsNone()) {
            // The old location has to be read before SetPath replaces it. If the new one is an
            // ancestor, the item that leads back gets the focus: going from /home/u/docs to /home
            // focuses the folder u. The same location is no ancestor of itself and leaves the
            // focus alone.
            const ItemIdList old = FullPIDL();
            const bool ancestor = !old.IsNone() && old != pidl && old.StartsWith(pidl);
            FControler->SetPath(pidl, ItemIdList(), 0);
            if (ancestor)
                FControler->SetFocusedByParenthood(old);
        } else {
            QString p = path;
            if (p.size() > 1 && p.endsWith(u'/') && p.startsWith(u'/'))
                p.chop(1);
            FControler->SetPath(p, false);
        }
        FocusList();
        FViews->MakeVisible(FViews->FocusedItemIndex(), false);
        Notify(pcFrame2Focused, true);
        UpdateAfterPathChange();
    });
    connect(FCrumbBar, &TZMCrumbBar::CrumbContextPopup, FMenus, &TPaneMenus::ZMCrumbContextPopup);
    connect(FCrumbBar, &TZMCrumbBar::FilterClicked, this, &TFrame2::DirIsFilteredButtonClick);
    FollowFocusInCrumbBar();
    // While the path is being typed the pane reports that it does not have the keys; when the edit
    // ends it reports them back and the list takes the focus.
    connect(FCrumbBar, &TZMCrumbBar::BeginEdit, this, [this] { Notify(pcFrame2Focused, false); });
    connect(FCrumbBar, &TZMCrumbBar::EndEdit, this, [this] {
        Notify(pcFrame2Focused, true);
        FocusList();
    });
}

void TFrame2::FollowFocusInCrumbBar()
{
    // The bar shows in the active colours while the keys are in this pane,
    // in the inactive ones once another part of the window has them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // With no focus widget at all, as when another application comes to the front, the bar
        // keeps the colours it has. A search pane does not follow the focus either.
        if (!now || FSearchMode)
            return;
        // The widget may be the pane, something inside it, or another part of the same window. A
        // widget in another window, such as a dialog, matches neither test and changes nothing.
        if (now == this || isAncestorOf(now))
            FCrumbBar->SetActive(true);
        else if (now->window() == window())
            FCrumbBar->SetActive(false);
    });
}

void TFrame2::LVClose()
{
    // Covers both a pane that was never set up and one already closed, so a repeated call does no
    // harm.
    if (!FInitialised || !FControler)
        return;
    FInfoTips.Release();
    FListingTimer.stop();
    // Unregistered while the controller still exists, so that late thread requests are no longer
    // sent to this pane.
    SharedThreadManager()->UnRegisterControl(this);
    FTabs->Close(FSearchMode ? QString() : FSettingsFile);
    FWatch->SetActive(false);
    // The list is emptied before the controller goes, or the views could still ask for rows of a
    // model that no longer exists.
    FViews->SetItemsCount(0);
    FControler.reset();
}

void TFrame2::ApplyListColors()
{
    // The skin's, the user's or the system's colours, as the settings choose;
    // odd lines take their colour as it is chosen.
    FViews->SetColorWindowBackground(GetSkinColor(skBackground));
    FViews->SetColorTexte(GetSkinColor(skText));
    FViews->SetColorSelection(GetSkinColor(skSelectedText));
    FViews->SetColorBackgrSelection(GetSkinColor(skSelectedBackground));
    FViews->SetColorCurrTexte(GetSkinColor(skFocusedText));
    FViews->SetColorCurrBckGrTexte(GetSkinColor(skFocusedBackground));
    FViews->SetColorOdd(GetSkinColor(skOddLines));
    FViews->SetColorCompressed(GetSkinColor(skCompressed));
    FViews->RepaintAll();
    FSidePanels->ApplyTreeColors();
    FCrumbBar->SetColors(GetSkinColor(skFocusedBackground), GetSkinColor(skBackground), GetSkinColor(skFocusedText),
                         GetSkinColor(skText));
    // Runs at setup and again on each change of skin. That signal stays connected after LVClose,
    // so the controller may be missing here, as may the log's list.
    if (FConnectionLog->List() && FControler)
        UpdateFTPLog(); // its colours suit the list's background
}

void TFrame2::SetFormatSizeSetting(int value)
{
    // The value is kept even without a controller; InitControler passes it on later.
    FFormatSizeSetting = value;
    if (FControler)
        FControler->SetSizeFormat(value);
    FViews->RepaintAll();
}

void TFrame2::Notify(TPropertyChanged name, bool value) { emit PropertyChanged(name, value); }

void TFrame2::FocusList()
{
    // There may be no current view, or a disabled one; the focus then stays where it is.
    if (QAbstractItemView *view = FViews->CurrentListView(); view && view->isEnabled())
        view->setFocus();
}

void TFrame2::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FAltView->Fit();
    // Centres a visible banner on the list: with a list of 800 by 600 at 0,0 the centre is
    // 399,299, a banner of 200 by 40 has its own at 99,19, and so it moves to 300,280.
    if (QLabel *banner = FMenus->DirSizeBanner(); banner->isVisible())
        banner->move(FViews->geometry().center() - banner->rect().center());
}

bool TFrame2::AppCommand(int command)
{
    switch (command) {
    case 1: tbHistPrevClick(); return true;
    case 2: tbHistNextClick(); return true;
    case 3: tbToolRefreshClick(true); return true;
    default:
        // A media command is passed to the main window, yet the result is false, so the caller
        // still gives the event to the base class. True is returned for back, forward and refresh,
        // which the pane has dealt with.
        if (IsMediaAppCommand(command))
            emit AppCommandForMainWindow(command);
        return false;
    }
}

void TFrame2::keyPressEvent(QKeyEvent *e)
{
    // The keyboard's browser and media keys arrive here when the list leaves them.
    static const QHash<int, int> commands{{Qt::Key_Back, 1},           {Qt::Key_Forward, 2},
                                          {Qt::Key_Refresh, 3},        {Qt::Key_MediaNext, acMediaNextTrack},
                                          {Qt::Key_MediaPrevious, acMediaPreviousTrack},
                                          {Qt::Key_MediaStop, acMediaStop},
                                          {Qt::Key_MediaTogglePlayPause, acMediaPlayPause},
                                          {Qt::Key_MediaPlay, acMediaPlay},
                                          {Qt::Key_MediaPause, acMediaPause}};
    // The key is turned into a command number first: Key_Back gives 1 and so goes one step back. A
    // key that is not in the table goes to the base class.
    const auto command = commands.constFind(e->key());
    if (command != commands.cend() && AppCommand(*command))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void TFrame2::mouseReleaseEvent(QMouseEvent *e)
{
    // The mouse's back and forward buttons give the same numbers 1 and 2 as the keys. Other
    // buttons give 0, which stands for no command.
    const int command = e->button() == Qt::BackButton ? 1 : e->button() == Qt::ForwardButton ? 2 : 0;
    if (command && AppCommand(command))
        e->accept();
    else
        QWidget::mouseReleaseEvent(e);
}

void TFrame2::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    FocusList();
}

// ---------------------------------------------------------------- navigation

void TFrame2::ChangePath(const QString &pathToBrowse)
{
    FControler->ForceItemKind();
    FControler->SetPath(pathToBrowse, true);
    UpdateAfterPathChange();
}

void TFrame2::ChangePath(const ItemIdList &pidlToBrowse, const ItemIdList &preselectID)
{
    FControler->ForceItemKind();
    // Folders and places outside the file system are opened by their item-ID list, which also
    // allows an item to be preselected. For a file the path is used and preselectID is not.
    if (PIDLIsFolder(pidlToBrowse) || !PIDLIsFileSystem(pidlToBrowse))
        FControler->SetPath(pidlToBrowse, preselectID, 0);
    else
        FControler->SetPath(PIDLToPath(pidlToBrowse), true); // a file (an archive) opens through the archive handlers
    UpdateAfterPathChange();
}

void TFrame2::ShowItemsSelected(const QString &folder, const QStringList &names)
{
    // A selection restore still under way is completed while its own folder is shown, before the
    // path changes.
    FSelection.FinishSelectionRestore();
    ChangePath(folder);
    // The names are captured by value because this may run long after the method has returned,
    // when the listing ends.
    auto select = [this, names] {
        TCommonFrmLVModel *shown = Shown();
        shown->DeselectAll();
        for (int i = 0; i < shown->Count(); ++i)
            if (const PFSItem it = shown->GetFSItem(i); it && !it->IsUpDir)
                it->Selected = names.contains(shown->GetItemName(i, false));
        if (!names.isEmpty())
            shown->SetFocusedByFileName(names.first());
        FViews->RepaintAll();
        SetAppHintToSelectionState();
        emit QueryFocusedItemChanged();
    };
    FAwaitedRefresh.reset();
    // If rows are still arriving, the selection waits in FPendingRestore until the listing ends;
    // done now, it would miss the items yet to come. With the list complete it is made at once.
    if (FControler->ListingEndIsAwaited())
        FPendingRestore = select;
    else
        select();
}

void TFrame2::ChangePath(quint8 idl)
{
    // 1 opens the Desktop, 2 the Computer and 3 the Network. Another number leaves the location as
    // it is, though the pane is still brought up to date below.
    switch (idl) {
    case 1:
        FControler->SetPath(ItemIdList::Desktop(), ItemIdList(), 0);
        break;
    case 2:
        FControler->SetPath(ItemIdList::RootItem(TItemRoot::Computer), ItemIdList(), 0);
        break;
    case 3:
        FControler->SetPath(ItemIdList::RootItem(TItemRoot::Network), ItemIdList(), 0);
        break;
    default:
        break;
    }
    UpdateAfterPathChange();
}

void TFrame2::GoUpDir()
{
    FInfoTips.HideInfoTip();
    // The busy cursor lasts until the end of the method and so covers the update of the pane as
    // well.
    TOverrideCursor busy;
    FControler->Back();
    UpdateAfterPathChange();
}

void TFrame2::tbToolRootClick()
{
    QString root = QStringLiteral("/");
    // Kept before the path changes, since the last line uses it to focus the item at the root that
    // leads back to the old location.
    const ItemIdList old = Shown()->FullPIDL;
    const bool localPaths = FControler->Can(&TLocationCapabilities::LocalPaths);
    // There are three targets. A local folder goes to "/", a virtual folder among the local places
    // goes to the Desktop, and a location without local paths goes to its own path with a slash
    // added, or to "/" if its item-ID list is not reachable.
    if (!localPaths && PIDLIsReachable(old))
        root = PIDLToPath(old) + u'/';
    if (Shown()->PathIsVirtualFolder && localPaths)
        FControler->SetPath(ItemIdList::Desktop(), ItemIdList(), 0);
    else
        FControler->SetPath(root, true);
    UpdateAfterPathChange();
    FControler->SetFocusedByParenthood(old);
}

void TFrame2::tbHistPrevClick()
{
    if (!FHistory.CanGoBackward())
        return;
    // The location being left is handed to SetPath as the item to preselect, so that after going
    // back from a subfolder the user stands on that subfolder.
    const ItemIdList current = Shown()->FullPIDL;
    const ItemIdList target = FHistory.GetPreviousID();
    // Marks the change as a step within the history while SetPath and UpdateAfterPathChange run.
    // It must be cleared afterwards, or the next ordinary change would carry the mark too.
    FPrevClicked = true;
    if (!target.IsNone())
        FControler->SetPath(target, current, 0);
    else
        FControler->SetPath(FHistory.CurrentPath(), true); // a location without item-ID list
    UpdateAfterPathChange();
    FPrevClicked = false;
}

void TFrame2::tbHistNextClick()
{
    if (!FHistory.CanGoForward())
        return;
    // GetNextID comes before CurrentPath, which is read below only if the entry has no item-ID
    // list. Unlike the step back, nothing is preselected.
    const ItemIdList target = FHistory.GetNextID();
    FPrevClicked = true;
    if (!target.IsNone())
        FControler->SetPath(target, ItemIdList(), 0);
    else
        FControler->SetPath(FHistory.CurrentPath(), true);
    UpdateAfterPathChange();
    FPrevClicked = false;
}

void TFrame2::PrevClick(const QString &entry)
{
    const QString path = THistorique::PathOfEntry(entry);
    // An entry that the history does not find ends the call here, with the location unchanged.
    // Otherwise CurrentIndex, read below, is taken as the chosen entry.
    if (!FHistory.ChosenPathTagIndex(entry))
        return;
    // The entry's own item-ID list where it has one, as Back goes there: a
    // virtual folder (the Desktop) has no path that leads back to it.
    const ItemIdList target = FHistory.PIDLAt(FHistory.CurrentIndex());
    if (!target.IsNone())
        FControler->SetPath(target, ItemIdList(), 0);
    else
        FControler->SetPath(path, true);
    FPrevClicked = true;
    UpdateAfterPathChange();
    FPrevClicked = false;
}

void TFrame2::ExecuteFocusedItem()
{
    FInfoTips.HideInfoTip();
    TOverrideCursor busy;
    FControler->EnterOrDblClickPressed(FControler->GetFocusedItemIndex());
    // Called whatever the item was: entering a folder changes the location, while opening a file
    // may leave it the same.
    UpdateAfterPathChange();
}

void TFrame2::EditCrumb() { FCrumbBar->SetEditing(true); }

// ---------------------------------------------------------------- queries

QString TFrame2::ReturnPath() const { return FControler ? Shown()->Path : QString(); }
// Like its neighbours this can be asked before LVInit and after LVClose; without a controller the
// answers are false, an empty path and an empty item-ID list.
bool TFrame2::ReturnIsPathVirtual() const { return FControler && Shown()->PathIsVirtualFolder; }
ItemIdList TFrame2::FullPIDL() const { return FControler ? Shown()->FullPIDL : ItemIdList(); }

PFSItem TFrame2::FocusedItem() const
{
    // Null without a controller or when no item stands at the focused index, so callers must test
    // the result.
    return FControler ? Shown()->GetFSItem(FViews->FocusedItemIndex()) : nullptr;
}

QString TFrame2::QueryFocusedFilePath() const
{
    const int i = FViews->FocusedItemIndex();
    // The item is looked up first, so with an empty list the result is an empty string.
    return FControler && Shown()->GetFSItem(i) ? Shown()->GetItemName(i, true) : QString();
}

QStringList TFrame2::QuerySelectedFilePathList(bool includeNonSelectedFocusedIfNoHit) const
{
    const_cast<TFrame2 *>(this)->FSelection.FinishSelectionRestore(); // a command asks: it acts on the whole selection
    QStringList list = Shown()->SelectedItemNames(true);
    // The focused item stands in only if nothing is selected and the caller allows it. The row for
    // the parent folder does not count, so the list can still come back empty.
    if (list.isEmpty() && includeNonSelectedFocusedIfNoHit)
        if (const PFSItem it = FocusedItem(); it && !it->IsUpDir)
            list << QueryFocusedFilePath();
    return list;
}

QListWidget *TFrame2::FTPLogList() const { return FConnectionLog->List(); }

// Uses the controller unchecked, so callers must know that there is one, as ApplyListColors makes
// sure. The flag tells whether this kind of location keeps a connection log at all.
void TFrame2::UpdateFTPLog() { FConnectionLog->Show(FControler->Can(&TLocationCapabilities::ConnectionLog), FControler->ConnectionLog); }

void TFrame2::SetHintText(QWidget *control, const char *hintKey)
{
    control->setToolTip(ZMText(hintKey));
    // The key is kept along with the control so that LanguageChanged can fetch the text again.
    // Meant to be called once per control: a second call adds another entry, and the later one
    // wins.
    FHintTexts.append({control, hintKey});
}

void TFrame2::LanguageChanged()
{
    // A control may have been deleted since its hint was set, so the entry is tested before use.
    for (const auto &[control, key] : std::as_const(FHintTexts))
        if (control)
            control->setToolTip(ZMText(key));
    FStatusBars->ViewModeButton()->setToolTip(ZMText("ZMViewModeHint"));
    if (FSearchPanel)
        FSearchPanel->LanguageChanged();
    // The hints above change even in a pane that is not set up; from here on the model is needed.
    if (!FControler)
        return;
    Shown()->LanguageHasChanged();
    // A search pane's status labels are the search's.
    if (FSearchMode && FSearchPanel) {
        FSearchPanel->RestateStatus();
        return;
    }
    // A virtual folder lies on no disk of its own, so an empty path is passed for it.
    FStatusBars->ShowDiskSpace(Shown()->PathIsVirtualFolder ? QString() : Shown()->Path);
    ShowLocationInCrumbs(); // the names of the root folders are the language's
    UpdateCrumbHint(); // and the selection and folder statistics
}

TFileOpCallbacks TFrame2::FileOpCallbacks()
{
    // A file operation can outlast the pane that started it. The callbacks therefore hold a
    // guarded pointer, which turns null when the pane is deleted, and then do nothing.
    QPointer<TFrame2> self(this);
    TFileOpCallbacks callbacks;
    callbacks.OnCreated = [self](QObject *) {
        if (self)
            self->Notify(pcFileOperation, true);
    };
    callbacks.OnLaunched = [self](QObject *) {
        // The selection is saved at the launch, before the operation can change the list.
        if (self)
            self->FSelection.SaveCurrentSelection();
    };
    callbacks.OnDestroyed = [self](QObject *) {
        if (!self)
            return;
        // Answers the true sent by OnCreated. An operation that is created but never launched
        // still gets this notice when it is destroyed.
        self->Notify(pcFileOperation, false);
        self->FWatchCanRefresh = true;
    };
    return callbacks;
}

// ---------------------------------------------------------------- status bars

void TFrame2::SetAppHintToSelectionState()
{
    // There is nothing to count before LVInit or after LVClose.
    if (!FControler)
        return;
    const TSelectionStats s = Shown()->ReturnSelectionStats();
    const QString selectedSize = FormatFileSize(ZMSizeFormatDynamic, s.SizeFiles + s.SizeFolders);
    const QString text = SelectionStatsText(s);
    // The texts go from long to short for the label to choose from, and the tooltip holds the long
    // one.
    FStatusBars->SelectionStats()->SetForms(
        {text, ZMText("ZMListStatsSelectionShort").arg(QString::number(s.NbShellItems), selectedSize)});
    FStatusBars->SelectionStats()->setToolTip(text);
    ShowFolderStats();
}

// Folder statistics follow the list.
void TFrame2::ShowFolderStats()
{
    TCommonFrmLVModel *shown = Shown();
    qint64 count = shown->Count();
    // The row for the parent folder, if there is one, stands first and is not counted: 13 rows
    // with it make 12 items.
    if (count > 0 && shown->GetFSItem(0)->IsUpDir)
        --count;
    QStringList forms;
    // While the listing runs, the totals of folders, files and sizes are not final, so only the
    // number of items read so far is shown.
    if (FControler->IsListingInProgress()) {
        forms << ZMText("ZMListStatsReading").arg(count);
    } else {
        const QString size = FormatFileSize(ZMSizeFormatDynamic, shown->TotFileSize);
        forms << ZMText("ZMListStatsOf").arg(ZMCountText("ZMCountItems", count),
                                             ZMCountText("ZMCountFolders", shown->NbrOfFolders),
                                             ZMCountText("ZMCountFiles", shown->NbrOfFiles), size)
              << ZMText("ZMListStatsShortOf").arg(ZMCountText("ZMCountItems", count), size);
    }
    // The bare count is the shortest form and is added in both cases. The longest stands first and
    // also serves as the tooltip.
    forms << ZMCountText("ZMCountItems", count);
    const QString stats = forms.first();
    FStatusBars->FolderStats()->SetForms(forms);
    FStatusBars->FolderStats()->setToolTip(stats + u'\n' + ZMText("ZMListStatsHint"));
}

void TFrame2::ListingProgress()
{
    // Rows that arrive are not selected: while they do, only the count
    // changes (the selection's figures go through every row).
    if (FControler && FControler->IsListingInProgress()) {
        ShowFolderStats();
        return;
    }
    // The first tick after the end of the listing stops the timer and works out the full figures,
    // this time with the selection.
    FListingTimer.stop();
    SetAppHintToSelectionState();
}

void TFrame2::ShowLocationInCrumbs()
{
    TCommonFrmLVModel *model = Shown();
    TLocationSource *location = model->Location();
    // A model without a location source gives an empty set of crumbs; the bar then has the path
    // and the model to go by.
    FCrumbBar->SetLocation(location ? location->Crumbs() : TLocationCrumbs(), model->Path, model);
}

void TFrame2::UpdateCrumbHint()
{
    QString hint = ZMText("ZMListCurPath") + u'\n';
    // A virtual folder among the local places also shows its address before the path in brackets.
    // For an ordinary folder the second line is just the path, as in [/home/u].
    if (Shown()->PathIsVirtualFolder && FControler->Can(&TLocationCapabilities::LocalPaths))
        hint += Shown()->Address;
    hint += u'[' + Shown()->Path + u']';
    FCrumbBar->setToolTip(hint);
    // The figures are renewed here too, so LanguageChanged needs no call of its own for them.
    SetAppHintToSelectionState();
}

void TFrame2::ContextPopup(bool invokedThroughKeyboard, bool forParentFolder)
{
    FMenus->ContextPopup(invokedThroughKeyboard, forParentFolder);
}

void TFrame2::CalcDirSize(bool allFolders) { FMenus->CalcDirSize(allFolders); }

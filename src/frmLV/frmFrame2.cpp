#include "frmLV/frmFrame2.h"

#include "frmLV/clsContextMenuManager.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVAlterCoverFlow.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/uDragHoverOpen.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uNonFSModelIntf.h"
#include "frmLV/uPaneDropTargets.h"
#include "frmLV/uPaneInput.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/IconRegistry.h"
#include "platform/TZMIniFile.h"
#include "platform/uDirectoryWatch.h"
#include "platform/uMounts.h"
#include "platform/uPosixFiles.h"
#include "Utils/libFileQueries.h"
#include "Utils/libFileUtils.h"
#include "Utils/libShellExecute.h"
#include "Utils/uColorWord.h"
#include "Utils/uMainWindowServices.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uThreadManager.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputDialog>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QLocale>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>

TFrame2::TFrame2(QWidget *parent) : QWidget(parent)
{
    BuildWidgets();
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
    QWidget *host = BuildSidePanels();
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    FTabPanel = new QWidget(host);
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
    SetHintText(FNewTabButton, "ZMTabNewTabHint");
    tabRow->addWidget(FTabBar);
    tabRow->addWidget(FNewTabButton);
    tabRow->addStretch(1);
    column->addWidget(FTabPanel);

    FCrumbBar = new TZMCrumbBar(host);
    SetHintText(FCrumbBar->FilterButton(), "frmLVCrumbFilterHint");
    SetHintText(FCrumbBar->LocationButton(), "ZMCrumbEditHint");
    column->addWidget(FCrumbBar);
    // The FTP log sits above the list while an FTP location is shown.
    auto *split = new QSplitter(Qt::Vertical, host);
    FViews = new TfrmLVSyncsManager(split);
    FViews->setObjectName(QStringLiteral("frmLVSyncsManager1"));
    // The dock of an alternative view (the cover flow), above the list.
    FAltDock = new QWidget(host);
    FAltDock->setObjectName(QStringLiteral("dckpnlAltView"));
    auto *dockLayout = new QVBoxLayout(FAltDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    FAltDock->hide();
    column->addWidget(FAltDock);
    split->setObjectName(QStringLiteral("SplitterFTP"));
    split->setChildrenCollapsible(false);
    split->addWidget(FViews);
    split->setStretchFactor(0, 1);
    FSplitFTP = split;
    column->addWidget(split, 1);
    FStatusBars = new TPaneStatusBars(host);
    column->addWidget(FStatusBars);
    FColumn = column;
    FWatch = new TDirectoryWatch(this);
    setFocusProxy(FViews);
    BuildMenus();
    FStatusBars->ViewModeButton()->setMenu(FDisplayMenu);

    FDirSizeBanner = new QLabel(ZMText("ZMListCalcDirSizeBanner"), this);
    FDirSizeBanner->setObjectName(QStringLiteral("PanelInfoSizeDir"));
    FDirSizeBanner->setFrameShape(QFrame::Box);
    FDirSizeBanner->setWordWrap(true);
    FDirSizeBanner->setMargin(12);
    FDirSizeBanner->setFixedWidth(360);
    FDirSizeBanner->setAutoFillBackground(true);
    FDirSizeBanner->setFocusPolicy(Qt::StrongFocus);
    FDirSizeBanner->installEventFilter(this);
    FDirSizeBanner->hide();
    FDirSizeTimer.setInterval(100);
    connect(&FDirSizeTimer, &QTimer::timeout, this, &TFrame2::DirSizeProgress);
}

void TFrame2::LVInit(const QString &settingsFile, TFrmLVModelMakers makers)
{
    if (FInitialised)
        return;
    FInitialised = true;
    FSettingsFile = settingsFile.isEmpty() ? SettingsFilePath : settingsFile;
    SharedThreadManager()->RegisterControl(this, [this](TCommonThreadRequest *request) {
        if (!FControler)
            return;
        FControler->WMCommonThreadCallback(request);
        ThumbnailToInfoTip(request);
    });
    FControler = std::make_unique<TFrmLVControler>(FViews, this, std::move(makers));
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
    ApplyListColors();
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, &TFrame2::ApplyListColors);
    FViews->SetShowGridLineInReport(ZMSettings::GridLine);
    BindModelCallbacks();
    BindViewEvents();
    BindShortcuts();
    new TPaneInput(this); // keys, mouse, selection and drags of the views
    FDropTargets = new TPaneDropTargets(this);
    FDropTargets->Callbacks = [this] { return FileOpCallbacks(); };
    InitSidePanels();
    FViews->SetViewMode(vmReport);
    BindHeaderMenu();

    FCrumbBar->ShellModel = FControler->ModelInUseForThisFS();
    FCrumbBar->ShowHidden = FShowSystemAndHidden;
    connect(FCrumbBar, &TZMCrumbBar::NewPath, this, [this](const QString &path, const ItemIdList &pidl) {
        if (!pidl.IsNone()) {
            const ItemIdList old = Shown()->FullPIDL;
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
    connect(FCrumbBar, &TZMCrumbBar::CrumbContextPopup, this, &TFrame2::ZMCrumbContextPopup);
    connect(FCrumbBar, &TZMCrumbBar::FilterClicked, this, &TFrame2::DirIsFilteredButtonClick);
    // The bar shows in the active colours while the keys are in this pane,
    // in the inactive ones once another part of the window has them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || FSearchMode)
            return;
        if (now == this || isAncestorOf(now))
            FCrumbBar->SetActive(true);
        else if (now->window() == window())
            FCrumbBar->SetActive(false);
    });
    connect(FCrumbBar, &TZMCrumbBar::BeginEdit, this, [this] { Notify(pcFrame2Focused, false); });
    connect(FCrumbBar, &TZMCrumbBar::EndEdit, this, [this] {
        Notify(pcFrame2Focused, true);
        FocusList();
    });
    connect(FStatusBars->Gauge(), &TDiskGauge::Clicked, this, &TFrame2::QueryMoreDiskInfos);
    connect(FWatch, &TDirectoryWatch::Changed, this, &TFrame2::WatchChanged);

    // Folder tabs from the settings section named after the pane.
    FTabFolder = std::make_unique<TTabFolder>(FTabBar);
    connect(FTabFolder.get(), &TTabFolder::ActiveTabChanged, this, &TFrame2::TabActivated);
    connect(FTabBar, &QTabBar::tabCloseRequested, this, &TFrame2::CloseThisPage);
    connect(FTabBar, &QWidget::customContextMenuRequested, this, &TFrame2::TabContextMenu);
    connect(FNewTabButton, &QToolButton::clicked, this, [this] {
        NewPageClick();
        FocusList();
    });
    // A tab clicked gives the keys to this pane's list, once it shows the tab.
    connect(FTabBar, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            QTimer::singleShot(0, this, &TFrame2::FocusList);
    });
    // A search pane keeps its tabs to itself: the sections are the two file panes'.
    if (!FSearchMode && !FSettingsFile.isEmpty() && QFileInfo::exists(FSettingsFile)) {
        try {
            // Another instance may be saving: wait for it rather than lose the tabs.
            if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(FSettingsFile))
                FTabFolder->LoadFromIni(*ini, TabSection());
        } catch (const std::exception &) {
            FTabFolder = std::make_unique<TTabFolder>(FTabBar); // a damaged section: one tab on the location
            connect(FTabFolder.get(), &TTabFolder::ActiveTabChanged, this, &TFrame2::TabActivated);
        }
    }
    FTabPanel->setVisible(FTabFolder->Visible);
    SetAppHintToSelectionState();
}

QString TFrame2::TabSection() const
{
    const QString name = objectName();
    return QStringLiteral("TabFolder") + (name.isEmpty() ? QStringLiteral("1") : name.right(1));
}

void TFrame2::LVClose()
{
    if (!FInitialised || !FControler)
        return;
    HideInfoTip();
    FInfoTip.reset();
    FListingTimer.stop();
    SharedThreadManager()->UnRegisterControl(this);
    if (FTabFolder) {
        StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
        if (!FSearchMode && !FSettingsFile.isEmpty()) {
            try {
                if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(FSettingsFile)) {
                    FTabFolder->SaveToIni(*ini, TabSection());
                    ini->UpdateFile();
                }
            } catch (const std::exception &) {
                // Tabs that cannot be written are lost, never the rest of the settings.
            }
        }
        FTabFolder.reset();
    }
    FWatch->SetActive(false);
    FViews->SetItemsCount(0);
    FControler.reset();
}

// ---------------------------------------------------------------- model and view bindings

void TFrame2::BindModelCallbacks()
{
    TIShellFolderList *m = FControler->ShellLocation();
    BindShellModelCallbacks(m);
    FControler->ModelInUseForThisFS()->OnErrorMessage = m->OnErrorMessage;
    FControler->BindEveryModel([this, columnsChanged = m->OnColumnsChanged](TCommonFrmLVModel &model) {
        model.OnListingComplete = [this] {
            FListingTimer.stop();
            FAwaitedRefresh.reset();
            if (const auto restore = std::exchange(FPendingRestore, nullptr))
                restore();
            UpdateCrumbHint();
        };
        // After a change a location makes itself (inside an archive, on a
        // server: added, deleted, renamed) the status bar, the selection and
        // the commands follow the list.
        model.ActToPerformAfterOperation = [this, shown = &model] {
            if (!FControler || Shown() != shown)
                return;
            UpdateAfterPathChange();
            emit QueryFocusedItemChanged();
        };
        if (TNonFSLocation *location = NonFSLocationOf(&model)) {
            location->ColumnHeaders = FViews->ZMColumnHeaders();
            location->OnColumnsChanged = columnsChanged;
        }
    });
    auto *dragDrop = new TLVDragDrop(FViews, [this] { return FControler ? Shown() : nullptr; }, this);
    dragDrop->OnItemsChanged = [this] { tbToolRefreshClick(true); };
    dragDrop->Callbacks = [this] { return FileOpCallbacks(); };
    dragDrop->OnDropTakenOver = [this](QObject *source) {
        return OnQueryDropFromOwnDrag && OnQueryDropFromOwnDrag(source);
    };
    WatchDragHover();
}

void TFrame2::BindShellModelCallbacks(TIShellFolderList *m)
{
    m->ColumnHeaders = FViews->ZMColumnHeaders();
    m->OnOpenFile = [this](const QString &path) { ShellExecuteFile(this, path, QString()); };
    m->OnErrorMessage = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONWARNING); };
    m->OnRenameError = m->OnErrorMessage;
    m->OnAskUser = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    m->OnColumnsChanged = [this] { FViews->SetViewMode(FViews->ViewMode()); };
    m->OnShowProperties = [this](const QList<ItemIdList> &items) { ShowItemProperties(this, items); };
    m->OnContextMenu = [this](const TZMContextMenuRequest &request) {
        TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, this);
        manager->Clear();
        manager->OnShellCtxtMenuReturned = [this](TShellCtxtMenuManager *sender) {
            ShellCtxtMenuReturned(sender->LastResult(), sender->CreatedPath);
        };
        manager->AddRequest(WithoutUnansweredEntries(request));
        manager->ShowMenu(request.TopLeft.x(), request.TopLeft.y());
        return manager->LastResult();
    };
}

TZMContextMenuRequest TFrame2::WithoutUnansweredEntries(TZMContextMenuRequest request) const
{
    // "View with" on a file needs the viewer; a folder or ".." is simply opened.
    const PFSItem item = request.Items.size() == 1 ? Shown()->GetFSItem(request.Items.first()) : nullptr;
    const bool opensItself = request.ForParentFolder || (item && (item->IsFolder || item->IsUpDir));
    if (!FQuickViewAvailable && !opensItself)
        request.StringsToAdd[0].clear();
    if (!isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryAddToFavorites)))
        request.StringsToAdd[1].clear();
    if (request.StringsToAdd[2] == ZMText("ZMGetHashAndVT")
        && !isSignalConnected(QMetaMethod::fromSignal(&TFrame2::QueryHashVT)))
        request.StringsToAdd[2].clear();
    return request;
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
    ApplyTreeColors();
    FCrumbBar->SetColors(GetSkinColor(skFocusedBackground), GetSkinColor(skBackground), GetSkinColor(skFocusedText),
                         GetSkinColor(skText));
    if (FFTPLog && FControler)
        UpdateFTPLog(); // its colours suit the list's background
}

void TFrame2::WatchDragHover()
{
    // A drag resting on a folder of the list opens it; on a folder tab, activates it.
    // A found folder opens on the Exploration tab, which would take the list
    // away from under the drag: search results only take the drop.
    FDragHover = new TDragHoverOpener(this);
    FDragHover->Watch(
        FViews,
        [this](const QPoint &global, const QObject *source) {
            if (!Can(&TLocationCapabilities::BrowseFolders))
                return -1;
            QAbstractItemView *view = FViews->CurrentListView();
            const int i = view ? FViews->GetItemAt(view->viewport()->mapFromGlobal(global)) : -1;
            const PFSItem it = FControler ? Shown()->GetFSItem(i) : nullptr;
            if (!it || !it->IsFolder || it->IsUpDir)
                return -1;
            // A drag from this list carries its selection and the focused
            // item (the model's action items): none of them is a target.
            const auto *from = qobject_cast<const QWidget *>(source);
            const bool fromHere = from && (from == FViews || FViews->isAncestorOf(from));
            return fromHere && (it->Selected || it == Shown()->GetFSItemFocused()) ? -1 : i;
        },
        [this](int i) {
            if (!FControler || !Shown()->GetFSItem(i))
                return;
            Shown()->SetFocusedItem(i, false);
            ExecuteFocusedItem();
        });
    FDragHover->Watch(
        FTabPanel,
        [this](const QPoint &global, const QObject *) {
            const int tab = FTabBar->tabAt(FTabBar->mapFromGlobal(global));
            return tab != FTabBar->currentIndex() ? tab : -1;
        },
        [this](int tab) {
            if (tab < FTabBar->count())
                FTabBar->setCurrentIndex(tab);
        });
}

void TFrame2::SetFormatSizeSetting(int value)
{
    FFormatSizeSetting = value;
    if (FControler)
        FControler->SetSizeFormat(value);
    FViews->RepaintAll();
}

void TFrame2::BindViewEvents()
{
    TFrmLVControler *c = FControler.get();
    TfrmLVSyncsManager *v = FViews;
    // Cell texts, icons and states come from the model in use (the controller
    // hands it to the views); the pane adds thumbnails and cloud marks.
    auto item = [this](int i) { return Shown()->GetFSItem(i); };
    v->OnLVQueryThumbnail = [this, c, item](int i, const QRect &r, QPainter *p) {
        const PFSItem it = item(i);
        if (!it)
            return;
        // Rows of the details views passing by while they scroll ask for nothing.
        const bool detailsScrolling = FListviewIsScrolling && (ViewMode() == vmReport || ViewMode() == vmReportLarge);
        if (!detailsScrolling && !(it->ThumbRqstFrmt && it->ThumbRqstFrmt->HasBitmap()))
            Shown()->GenerateThumbnail(i, true);
        if (const TThumbRequestFormats *thumb = it->ThumbRqstFrmt.get(); thumb && thumb->HasBitmap()) {
            // At its own size (smaller when the cell is), centred: a picture
            // keeps its shape.
            const QSize own = thumb->IsIcon() ? QSize(thumb->Width, thumb->Height) : thumb->Bitmap.size();
            const QRect at = FitRectKeepingAspect(QRect(QPoint(0, 0), own), r);
            thumb->DrawWithTransparency(*p, at.left(), at.top(), at.width(), at.height(), it->IsGhosted);
        } else {
            // Until the thumbnail arrives the item's icon stands in.
            const int image = c->ItemImageIndex(i);
            const int size = qMin(r.width(), r.height()) / 2;
            const QPixmap pm = IconRegistry::Instance().Pixmap(image, size);
            if (!pm.isNull())
                p->drawPixmap(r.center() - QPoint(size / 2, size / 2), pm);
        }
        // A frame of two pixels along the cell's edges.
        p->save();
        p->setPen(QPen(palette().color(QPalette::Dark), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        p->restore();
    };
    // The large details rows show the item's info-tip text beside the thumbnail.
    v->OnLVQueryGetTooltip = [c](int i, QString &hint) { hint = c->ModelInUse()->GetHintText(i); };
    v->OnLVQueryDisplayInfotip = [this](int i) {
        if (ZMSettings::AutoShowInfotip)
            DisplayItemInfoTip(i, true);
    };
    v->OnLVExit = [this](QObject *) { HideInfoTip(); };
    v->OnLVQueryStateChange = [this](bool scrolling) {
        FListviewIsScrolling = scrolling;
        if (!scrolling)
            FViews->RepaintAll(); // the rows now shown ask for their thumbnails
    };
    v->OnQueryAfterNodePaint = [this](int i, QPainter *p, const QRect &cell, int column) {
        PaintOnlineStatus(i, p, cell, column);
    };
    v->OnLVEnter = [this](QObject *) {
        if (!ReturnIsPathVirtual() && !FPath.isEmpty() && FPath.startsWith(u'/') && !QFileInfo(FPath).isDir()) {
            FChangeInFolder = true;
            RefreshListIfChangeInFolder();
        }
    };
    v->OnLVItemCheckClicked = [this, v, item](int i) {
        if (const PFSItem it = item(i); it && !it->IsUpDir) {
            it->Selected = !it->Selected;
            v->RepaintItem(i);
            SetAppHintToSelectionState();
        }
    };
    v->OnLVItemSelChngdByList = [this, item](int i, bool &selected) {
        if (const PFSItem it = item(i); it && !it->IsUpDir && it->Selected != selected) {
            it->Selected = selected;
            FViews->RepaintItem(i);
            SetAppHintToSelectionState();
        }
    };
    v->OnQuerySelectionSnapShot = [this](QVector<bool> &snapshot) {
        TCommonFrmLVModel *shown = Shown();
        snapshot.resize(int(shown->Count()));
        for (int i = 0; i < shown->Count(); ++i)
            snapshot[i] = shown->GetFSItem(i)->Selected;
    };
    v->OnLVFocusChanged = [this](QWidget *, int, int newIndex) {
        if (FIsRefreshing)
            return;
        // A tip shown below an item (not at the pointer) moves on with the focus.
        if (ShowsOwnInfoTip() && !FInfoTip->FollowMouse && newIndex >= 0)
            DisplayItemInfoTip(newIndex, false);
        FFocusTimer.start();
        emit QueryFocusedItemChanged();
    };
    v->OnLVItemDblClick = [this, c](int i) {
        if (i < 0)
            return;
        Shown()->SetFocusedItem(i, false);
        FFocusTimer.stop();
        ExecuteFocusedItem();
        // The item still focused counts as resting from the double-click on.
        if (FViews->FocusedItemIndex() >= 0)
            FFocusTimer.start();
        SetAppHintToSelectionState();
    };
    v->OnLVQueryItemLongPress = [this](int i) {
        if (i >= 0)
            RenameFocused();
    };
    v->OnLVQueryHeaderClick = [this](int column, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        LVQueryHeaderClick(column, button);
    };
    v->OnLVQueryKeyDown = [this, v](int &key, Qt::KeyboardModifiers mods) {
        if (v->IsEditing())
            return;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            ExecuteFocusedItem();
        else if (!OnCommandKey || !OnCommandKey(QKeyCombination(mods, Qt::Key(key))))
            return;
        key = 0;
    };
    v->OnQueryEdited = [this, c, v](int, QString &name) {
        HideInfoTip();
        // The renamed item, found again by its ID list (a re-read may have moved it).
        const PFSItem it = FRenamedID.IsNone() ? Shown()->GetFSItemFocused() : Shown()->GetFSItem(FRenamedID);
        const int i = it ? c->IndexOfItem(it) : -1;
        if (i < 0) {
            v->EditStop();
            return;
        }
        if (name == Shown()->GetItemName(i, false)) {
            v->EditStop();
            FocusList();
            return;
        }
        Notify(pcBeforeRename, true);
        if (Shown()->RenameItem(i, name)) {
            v->EditStop();
            FocusList();
            // Found items are renamed in their rows (reading the list again
            // would search again); a folder is read again with the new name.
            if (c->Can(&TLocationCapabilities::BrowseFolders)) {
                tbToolRefreshClick(true);
                Shown()->SetFocusedByFileName(name);
            }
            Notify(pcRenamedNode, true);
        } else if (c->LastRenameCancelled()) {
            v->EditStop();
            FocusList();
        }
    };
    v->OnEditionAborted = [this](QObject *) { FocusList(); };
    // The window's keys were lent to the editor; they come back on every way out.
    v->OnEditionEnded = [this] { Notify(pcFrame2Focused, true); };
    // The context-menu request of the views is TPaneInput's (keys and mouse).
}

void TFrame2::BindShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &action) {
        auto *s = new QShortcut(keys, FViews);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Copy, [this] { tbClipCopyFileClick(); });
    shortcut(QKeySequence::Cut, [this] { tbClipCutFileClick(); });
    shortcut(QKeySequence::Paste, [this] { tbClipPasteFileClick(); });
    shortcut(QKeySequence::Delete, [this] { ShellCtxtMenuReturned(ZMCtxtCmdDelete, QString()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { NewPageClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { CloseThisPage(FTabBar->currentIndex()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { EditCrumb(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { TCFScrollLeftExecute(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { TCFScrollRightExecute(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll(true); });
}

void TFrame2::BeginRenameLater(const ItemIdList &id)
{
    // Once the closed menu has given the focus back, or the editor would lose it at once.
    QTimer::singleShot(0, this, [this, id] {
        if (!FControler)
            return;
        if (const PFSItem again = Shown()->GetFSItem(id)) {
            Shown()->SetFocusedItem(again->IndexInList, false);
            RenameFocused();
        }
    });
}

void TFrame2::Notify(TPropertyChanged name, bool value) { emit PropertyChanged(name, value); }

void TFrame2::FocusList()
{
    if (QAbstractItemView *view = FViews->CurrentListView(); view && view->isEnabled())
        view->setFocus();
}

void TFrame2::ShowAlternativeView(QWidget *widget, TLVAlterView *view)
{
    if (!widget)
        return;
    HideAlternativeView();
    FAltWidget = widget;
    widget->setParent(FAltDock);
    FAltDock->layout()->addWidget(widget);
    widget->show();
    FAltDock->show();
    FitAlternativeDock();
    if (FControler)
        FControler->SetAlternativeView(view);
}

void TFrame2::HideAlternativeView()
{
    if (!FAltWidget)
        return;
    FAltDock->hide();
    if (FControler)
        FControler->SetAlternativeView(nullptr);
    QWidget *old = FAltWidget;
    FAltWidget = nullptr;
    // The list takes the focus back only from the view that goes, never from the other pane.
    const bool hadFocus = old->isAncestorOf(QApplication::focusWidget());
    old->hide();
    old->deleteLater(); // after the click that may have asked for it
    if (hadFocus)
        FocusList();
}

void TFrame2::ShowThumbFlow()
{
    SetViewMode(vmReport);
    if (ThumbFlowShown())
        return;
    auto *flow = new TfrmLVAlterCoverFlow;
    flow->SetParentLV(FControler.get());
    flow->OnFocusedItemChanged = [this](TfrmLVAlterBase *, int index) {
        if (Shown()->SetFocusedItem(index, false))
            FViews->MakeVisible(index, false);
        // The item picked is the one the keys act on next: this pane's list
        // takes them, also from the other pane.
        FocusList();
    };
    flow->OnCloseRequest = [this](TfrmLVAlterBase *) {
        HideThumbFlow();
        Notify(pcViewStyleWithThumb, false);
    };
    ShowAlternativeView(flow, flow);
    Notify(pcViewStyleWithThumb, false);
}

void TFrame2::HideThumbFlow()
{
    if (ThumbFlowShown())
        HideAlternativeView();
}

bool TFrame2::ThumbFlowShown() const { return qobject_cast<TfrmLVAlterCoverFlow *>(FAltWidget) != nullptr; }

void TFrame2::FitAlternativeDock()
{
    // A third of the pane at most, else one and a half thumbnails high (the
    // thumbnail size is held at the screen's resolution already).
    const int thumbs = qRound(1.5 * ZMSettings::Size);
    FAltDock->setFixedHeight(qMin(height() / 3, thumbs));
}

void TFrame2::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (FAltWidget)
        FitAlternativeDock();
    if (FDirSizeBanner && FDirSizeBanner->isVisible())
        FDirSizeBanner->move(FViews->geometry().center() - FDirSizeBanner->rect().center());
}

bool TFrame2::AppCommand(int command)
{
    switch (command) {
    case 1: tbHistPrevClick(); return true;
    case 2: tbHistNextClick(); return true;
    case 3: tbToolRefreshClick(true); return true;
    default:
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
    const auto command = commands.constFind(e->key());
    if (command != commands.cend() && AppCommand(*command))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void TFrame2::mouseReleaseEvent(QMouseEvent *e)
{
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
    if (PIDLIsFolder(pidlToBrowse) || !PIDLIsFileSystem(pidlToBrowse))
        FControler->SetPath(pidlToBrowse, preselectID, 0);
    else
        FControler->SetPath(PIDLToPath(pidlToBrowse), true); // a file (an archive) opens through the archive handlers
    UpdateAfterPathChange();
}

void TFrame2::ShowItemsSelected(const QString &folder, const QStringList &names)
{
    FinishSelectionRestore();
    ChangePath(folder);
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
    if (FControler->ListingEndIsAwaited())
        FPendingRestore = select;
    else
        select();
}

void TFrame2::ChangePath(quint8 idl)
{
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

void TFrame2::RememberFolderOfVolume()
{
    TCommonFrmLVModel *m = FControler->ModelInUse();
    if (!FControler->InShellModel() || m->PathIsVirtualFolder || !m->Path.startsWith(u'/'))
        return;
    if (const std::optional<TMountEntry> mount = MountOfPath(CurrentMounts(), m->Path))
        FDriveMemory.insert(mount->MountPoint, m->Path);
}

void TFrame2::DriveButtonClick(const ItemIdList &button)
{
    // A volume's button goes back to the last folder this pane showed on it.
    const QString path = PIDLToPath(button);
    QString root = path.endsWith(u'/') ? path : path + u'/';
    if (const auto last = FDriveMemory.constFind(root); !path.isEmpty() && last != FDriveMemory.cend()) {
        FControler->SetPath(*last, true);
        UpdateAfterPathChange();
    } else {
        ChangePath(button, ItemIdList());
    }
}

void TFrame2::GoUpDir()
{
    HideInfoTip();
    TOverrideCursor busy;
    FControler->Back();
    UpdateAfterPathChange();
}

void TFrame2::tbToolRootClick()
{
    QString root = QStringLiteral("/");
    const ItemIdList old = Shown()->FullPIDL;
    const bool localPaths = FControler->Can(&TLocationCapabilities::LocalPaths);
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
    const ItemIdList current = Shown()->FullPIDL;
    const ItemIdList target = FHistory.GetPreviousID();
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
    HideInfoTip();
    TOverrideCursor busy;
    FControler->EnterOrDblClickPressed(FControler->GetFocusedItemIndex());
    UpdateAfterPathChange();
}

void TFrame2::EditCrumb() { FCrumbBar->SetEditing(true); }

qint64 TFrame2::ReturnLastModificationDate(const QString &path)
{
    // Full resolution; a path with a trailing slash (a root) is never found.
    if (path.isEmpty() || path.endsWith(u'/'))
        return -1;
    FindData data;
    if (!GetFindData(path, data) || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return qint64(data.ftLastWriteTime);
}

int OnlineStatusIconIndex(quint8 status)
{
    switch (status & 0x7F) {
    case ossiAvailOnline: return 1;
    case ossiAvailOnDevice: return 0;
    case ossiAvailOnDeviceAlways: return 3;
    case ossiSyncPendingUpload:
    case ossiSyncPeindingDownload:
    case ossiSyncing:
    case ossiSynPending: return 4;
    case ossiError: return 2;
    case ossiWarning: return 5;
    default: return -1;
    }
}

QColor OnlineStatusIconColor(int index)
{
    static const QColor colors[] = {QColor(0x2e, 0x9d, 0x3f), QColor(0x2a, 0x7f, 0xd4), QColor(0xd4, 0x2a, 0x2a),
                                    QColor(0x1e, 0x7a, 0x2c), QColor(0x2a, 0x7f, 0xd4), QColor(0xe0, 0x9a, 0x10)};
    return index >= 0 && index < int(std::size(colors)) ? colors[index] : QColor();
}

void DrawOnlineStatusIcon(QPainter &painter, const QRect &rect, int index)
{
    const QColor color = OnlineStatusIconColor(index);
    if (!color.isValid())
        return;
    // On the device: a ring; online only and syncing: an open disc; pinned,
    // error and warning: a full disc.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect).adjusted(1, 1, -1, -1);
    const bool full = index == 2 || index == 3 || index == 5;
    painter.setPen(QPen(color, qMax(1.5, r.width() / 6)));
    painter.setBrush(full ? QBrush(color) : index == 0 ? QBrush(Qt::NoBrush) : QBrush(color.lighter(170)));
    painter.drawEllipse(r);
    painter.restore();
}

void TFrame2::PaintOnlineStatus(int index, QPainter *painter, const QRect &cell, int column)
{
    TCommonFrmLVModel *shown = Shown();
    // Only a folder under a cloud's sync root shows its items' states.
    if (!shown->OnlineStorageFolder)
        return;
    const TLVViewMode mode = ViewMode();
    if ((mode == vmReport && column != 1) || (mode == vmReportLarge && column != 0))
        return;
    const PFSItem item = shown->GetFSItem(index);
    if (item && item->OnlineStorageStatus == OnlineStatusNotAsked && !item->OnlineStatusIsExtracting) {
        shown->CreateRightIcone(index); // the state is asked once the item shows; it repaints when known
        return;
    }
    const int icon = item ? OnlineStatusIconIndex(item->OnlineStorageStatus) : -1;
    if (icon < 0)
        return;
    DrawOnlineStatusIcon(*painter, OnlineStatusIconRect(mode, cell, logicalDpiX()), icon);
}

QRect TFrame2::OnlineStatusIconRect(TLVViewMode mode, const QRect &cell, int dpi)
{
    const auto scaled = [dpi](int pixels) { return pixels * dpi / 96; };
    const QSize size(scaled(12), scaled(12));
    if (mode == vmReport)
        return QRect(cell.center() - QPoint(size.width() / 2, size.height() / 2), size);
    // In the list the item's own icon comes first in the cell.
    const int left = mode == vmList ? scaled(18) : scaled(2);
    return QRect(cell.topLeft() + QPoint(left, scaled(2)), size);
}

QColor FTPLogLineColor(const QString &line, const QColor &background)
{
    if (!line.startsWith(u'<'))
        return QColor();
    const qsizetype colon = line.indexOf(QLatin1String(" : "));
    const QChar code = colon >= 0 && colon + 3 < line.size() ? line.at(colon + 3) : QChar();
    const bool failed = code == u'4' || code == u'5';
    // Deep colours on a light list, light ones on a dark skin's list.
    if (background.lightness() < 128)
        return failed ? QColor(255, 170, 170) : QColor(140, 225, 140);
    return failed ? QColor(192, 0, 0) : QColor(0, 110, 0);
}

void TFrame2::MakeFTPLog()
{
    if (FFTPLog)
        return;
    FFTPLog = new QListWidget(FSplitFTP);
    FFTPLog->setObjectName(QStringLiteral("spTBXlbFTPLog"));
    FFTPLog->setUniformItemSizes(true);
    FFTPLog->setFocusPolicy(Qt::NoFocus);
    // The log keeps no keys of its own: a click on it enters its pane as a
    // click on the list does, so the window's commands and the list's keys
    // (F5, Enter, ...) then act on the server, not on the other pane.
    FFTPLog->viewport()->installEventFilter(this);
    FSplitFTP->insertWidget(0, FFTPLog);
    FFTPLog->show();
    // A few lines high; the list keeps the rest.
    FSplitFTP->setSizes({90, qMax(100, FSplitFTP->height() - 90)});
}

void TFrame2::UpdateFTPLog()
{
    const bool shown = FControler->Can(&TLocationCapabilities::ConnectionLog);
    if (!shown) {
        if (FFTPLog)
            FFTPLog->hide();
        return;
    }
    MakeFTPLog();
    FFTPLog->show();
    QStringList &log = FControler->ConnectionLog;
    if (log.size() > 200)
        log.erase(log.begin(), log.end() - 200);
    FFTPLog->clear();
    for (const QString &line : std::as_const(log)) {
        auto *item = new QListWidgetItem(line, FFTPLog);
        if (const QColor color = FTPLogLineColor(line, FFTPLog->palette().color(QPalette::Base)); color.isValid())
            item->setForeground(color);
    }
    FFTPLog->setCurrentRow(FFTPLog->count() - 1);
}

void TFrame2::UpdateAfterPathChange()
{
    if (!FControler)
        return;
    UpdateFTPLog();
    TFrmLVControler *c = FControler.get();
    TCommonFrmLVModel *shown = Shown();
    if (FViews->FocusedItemIndex() < 0 && shown->Count() > 0) {
        shown->SetFocusedItem(0, false);
    }
    FCrumbBar->SetEditing(false);
    HideInfoTip();
    // The drives panel is a way to another folder: once there, it closes,
    // however the pane got there (a key, the ribbon, a button of its own).
    if (DrivesPaneOpen())
        HideDrivesPane();
    if (FViews->IsEditing())
        FViews->EditStop();
    AbortDirSize();
    c->AbortCalcDirSize();
    if (shown->Path != FPath)
        shown->DeselectAll();

    ShowLocationInCrumbs();
    FCrumbBar->SetFilteredButtonVisible(FDirIsFiltered);
    RememberFolderOfVolume();

    FStatusBars->ShowDiskSpace(shown->PathIsVirtualFolder ? QString() : shown->Path);
    SidePanelsFollowPath();
    SetAppHintToSelectionState();
    UpdateCrumbHint();
    if (c->IsListingInProgress())
        FListingTimer.start(); // a big folder, or a server that takes its time

    if (!shown->DisplayName.trimmed().isEmpty() && FTabFolder) {
        if (FTabFolder->Count() == 0)
            StoreStateInTab(0, true, false);
        else
            StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    }
    if (!FPath.isEmpty())
        Notify(pcPathChanged, true);

    if (Shown()->Path.compare(FPath, Qt::CaseInsensitive) != 0 || Shown()->Path != FPath) {
        FPath = Shown()->Path;
        FPendingRestore = nullptr; // another folder: nothing of the last one comes back
        FAwaitedRefresh.reset();
        FCurrentLastModificationDate = ReturnLastModificationDate(FPath);
        if (!FPrevClicked) {
            if (c->Can(&TLocationCapabilities::KeepFolderIDs))
                FHistory.AddPIDL(Shown()->FullPIDL);
            else
                FHistory.AddPath(FPath);
        }
        if (Shown()->PathIsVirtualFolder) {
            FWatch->SetActive(false);
        } else if (QFileInfo(FPath).isDir()) {
            // Watching a folder costs the system a pass over the entries it
            // holds in memory (all of a folder just listed): a big folder's
            // watch is set at the next turn, and a change made meanwhile
            // (the folder's date moved) is read then.
            if (!c->IsListingInProgress() && shown->Count() < WatchLaterFrom) {
                FWatch->SetDirectory(FPath);
                FWatch->SetActive(true);
            } else {
                FWatch->SetActive(false);
                const QString folder = ZMPosix::CleanPath(FPath); // its date, also when shown with a slash
                RunAfterPendingEvents(this, [this, path = FPath, folder, date = ReturnLastModificationDate(folder)] {
                    if (!FControler || FPath != path || Shown()->PathIsVirtualFolder)
                        return;
                    FWatch->SetDirectory(path);
                    FWatch->SetActive(true);
                    if (ReturnLastModificationDate(folder) != date)
                        WatchChanged();
                });
            }
        }
        FWatchCanRefresh = true; // a new folder: its first outside change shows at once
    }
    // Also when the folder stayed: a pick from the history may lead to the
    // folder shown, from another place in the history.
    Notify(pcBackWard, FHistory.CanGoBackward());
    Notify(pcForward, FHistory.CanGoForward());
}

// ---------------------------------------------------------------- refresh

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void TFrame2::SetIsRefreshing(bool value)
{
    FIsRefreshing = value;
    if (!value)
        FLastRefreshTime = SteadyMs();
}

void TFrame2::tbToolRefreshClick(bool forceRefresh)
{
    if (FIsRefreshing || !FControler)
        return;
    if (FLastRefreshTime >= 0 && SteadyMs() - FLastRefreshTime < 500)
        return; // the owner's own refresh has just read the folder
    FIsRefreshing = true;
    HideInfoTip();
    const qint64 date = ReturnLastModificationDate(FPath);
    if (forceRefresh || Shown()->PathIsVirtualFolder || date != FCurrentLastModificationDate || date == -1)
        FChangeInFolder = true;
    FIsRefreshing = false;
    RefreshListIfChangeInFolder();
}

void TFrame2::RefreshListIfChangeInFolder()
{
    if (!FControler || FIsRefreshing)
        return;
    FIsRefreshing = true;
    TFrmLVControler *c = FControler.get();
    const ItemIdList full = Shown()->FullPIDL;
    if (c->Can(&TLocationCapabilities::BrowseFolders) && !full.IsNone() && !PIDLIsReachable(full)) {
        // The folder vanished: its nearest reachable ancestor, with it preselected.
        ItemIdList up = full;
        while (!up.IsDesktop() && !PIDLIsReachable(up))
            up = up.Parent();
        c->SetPath(up, full, 0);
        FIsRefreshing = false;
        UpdateAfterPathChange();
        FocusList();
        return;
    }
    if (!FChangeInFolder) {
        FIsRefreshing = false;
        return;
    }
    TRefreshRestore state;
    TCommonFrmLVModel *shown = Shown();
    if (FAwaitedRefresh && FPendingRestore && c->ListingEndIsAwaited()) {
        // Read again while the rows of the last read still come: what that
        // read is to give back still is, not the state of the rows so far
        // (unless some were selected meanwhile).
        state = *FAwaitedRefresh;
        state.Saved = SaveCurrentSelection(true) || state.Saved;
    } else {
        state.Offset = FViews->OffsetXY();
        if (const int fi = FViews->FocusedItemIndex(); fi >= 0 && shown->GetFSItem(fi)) {
            state.FocusedIndex = fi;
            state.FocusedName = shown->GetItemName(fi, false);
            if (state.FocusedName.isEmpty()) {
                state.FocusedName = shown->GetFSItem(fi)->DisplayName;
                state.ByDisplayName = true;
            }
        }
        state.Saved = SaveCurrentSelection(true);
    }
    FViews->BeginUpdate();
    c->ReReadSource();
    UpdateAfterPathChange();
    // Focus, selection and scroll position come back once the folder is
    // complete (a big folder arrives in parts).
    auto restore = [this, state] {
        TCommonFrmLVModel *shown = Shown();
        bool found = false;
        if (!state.FocusedName.isEmpty()) {
            // The list has mostly focused it by its item ID already: a big
            // folder is not searched for it again.
            const PFSItem now = shown->GetFSItemFocused();
            found = now && !now->IsUpDir
                    && (state.ByDisplayName ? now->DisplayName : now->FileData.cFileName) == state.FocusedName;
            if (!found)
                found = state.ByDisplayName ? shown->SetFocusedByCaption(state.FocusedName)
                                            : shown->SetFocusedByFileName(state.FocusedName);
        }
        if (!found && shown->Count() > 0) {
            shown->SetFocusedItem(int(qMin<qint64>(state.FocusedIndex, shown->Count() - 1)), false);
        }
        // A big folder is still being sorted: its selection comes back in
        // the final order, where the saved names are met in turn.
        if (state.Saved && shown->IsSortPending())
            shown->RunWhenSorted(this, [this, shown] {
                if (FControler && Shown() == shown)
                    RestoreSelection();
            });
        else if (state.Saved)
            RestoreSelection();
        FViews->SetOffsetXY(state.Offset);
        // The focus may rest on another item now (the old one went): its commands follow it.
        emit QueryFocusedItemChanged();
    };
    FAwaitedRefresh.reset();
    if (c->ListingEndIsAwaited()) {
        FPendingRestore = restore;
        FAwaitedRefresh = state;
    } else {
        restore();
    }
    FViews->EndUpdate();
    FViews->SetOffsetXY(state.Offset);
    FChangeInFolder = false;
    FWatchCanRefresh = true; // the watch stays armed: the next outside change shows too
    FWatch->Rearm();
    FCurrentLastModificationDate = ReturnLastModificationDate(FPath);
    FIsRefreshing = false;
}

void TFrame2::WatchChanged()
{
    FChangeInFolder = true;
    if (!FWatchCanRefresh)
        return;
    // Changes come in bursts: one re-read once the burst has settled.
    FWatchCanRefresh = false;
    QTimer::singleShot(100, this, [this] {
        if (FChangeInFolder && !ReReadChangesOnly())
            tbToolRefreshClick(false);
        FWatchCanRefresh = true;
    });
}

bool TFrame2::ReReadChangesOnly()
{
    if (FIsRefreshing || !FControler || !FControler->InShellModel())
        return false;
    FinishSelectionRestore(); // the rows compared carry their whole selection
    TCommonFrmLVModel *shell = Shown();
    if (shell->IsReReadingByDifference())
        return true; // the change is read once this re-read has ended
    if (shell->IsSortPending()) {
        // A big folder's order is still being made: reading it whole now
        // would stall the window and throw that order away; compare once the
        // order is applied.
        QTimer::singleShot(100, this, [this] {
            if (FChangeInFolder)
                WatchChanged();
        });
        return true;
    }
    const bool started = shell->ReReadByDifference([this, shell](bool applied) {
        if (!applied) {
            FChangeInFolder = true;
            if (shell->IsSortPending())
                WatchChanged(); // a new order came meanwhile: compared again once it is applied
            else
                tbToolRefreshClick(false); // too much changed, or the folder went: read it whole
            return;
        }
        FCurrentLastModificationDate = ReturnLastModificationDate(FPath);
        // An open rename editor stays on the row of the item it renames.
        if (FViews->IsEditing() && !FRenamedID.IsNone())
            if (const PFSItem renamed = shell->GetFSItem(FRenamedID))
                FViews->EditFollow(FControler->IndexOfItem(renamed));
        UpdateCrumbHint();
        emit QueryFocusedItemChanged();
        if (FChangeInFolder)
            WatchChanged(); // changed again meanwhile
    });
    if (!started)
        return false;
    FChangeInFolder = false;
    FWatch->Rearm();
    return true;
}

// The names of a saved selection in the list's order, and where each of them
// is in it. That look-up, which a whole big folder makes costly, is built on a
// pool thread, and so are the names of a big selection, read from its records
// (held from being freed meanwhile); the selection waits for them when it
// comes back, which is seldom before the folder has been read again. It keeps each name's hash beside its
// position, so that a name that is not there (most rows, when a few were
// selected) is told from one place in memory, without reading other names.
struct TSavedSelection
{
    QString Folder;
    QStringList Names;
    std::mutex Lock;
    std::condition_variable Built;
    bool Ready = false;
    struct TSlot
    {
        size_t Hash = 0;
        qsizetype Position = -1; // -1: empty
    };
    std::vector<TSlot> Slots; // open addressing, a power of two, at most half full
    size_t Mask = 0;

    void BuildPositions()
    {
        std::vector<TSlot> table(std::bit_ceil(size_t(std::max<qsizetype>(8, Names.size() * 2))));
        const size_t mask = table.size() - 1;
        for (qsizetype i = 0; i < Names.size(); ++i) {
            const size_t hash = qHash(Names.at(i));
            size_t at = hash & mask;
            while (table[at].Position >= 0)
                at = (at + 1) & mask;
            table[at] = {hash, i};
        }
        {
            const std::lock_guard lock(Lock);
            Slots = std::move(table);
            Mask = mask;
            Ready = true;
        }
        Built.notify_all();
    }

    // Names and Slots are read once they are built.
    void WaitBuilt()
    {
        std::unique_lock lock(Lock);
        Built.wait(lock, [this] { return Ready; });
    }

    // Where the name is among the saved ones, -1 when it is not.
    qsizetype PositionOf(const QString &name)
    {
        WaitBuilt();
        const size_t hash = qHash(name);
        for (size_t at = hash & Mask; Slots[at].Position >= 0; at = (at + 1) & Mask)
            if (Slots[at].Hash == hash && Names.at(Slots[at].Position) == name)
                return Slots[at].Position;
        return -1;
    }
};

bool TFrame2::SaveCurrentSelection(bool rowsLeave)
{
    FinishSelectionRestore();
    TCommonFrmLVModel *shown = Shown();
    QList<PFSItem> selected = shown->TakeSelection();
    const bool any = !selected.isEmpty();
    if (any) {
        // The selection saved before, a big folder's names, is freed on the pool.
        if (FSavSelectionBeforeOperation)
            RunInBackground(this, [old = std::move(FSavSelectionBeforeOperation)]() mutable {
                old.reset();
                return QVariant();
            }, nullptr);
        auto saved = std::make_shared<TSavedSelection>();
        saved->Folder = FPath;
        std::shared_ptr<void> hold;
        if (!rowsLeave || selected.size() < SelectionNamesOnPoolFrom) {
            saved->Names.reserve(selected.size());
            for (const PFSItem item : std::as_const(selected))
                saved->Names << shown->GetItemName(item, false);
            selected.clear();
        } else {
            hold = TBaseFrmLVModel::HoldRecords(); // the re-read lets go of them at once
        }
        RunInBackground(this, [saved, selected, hold, read = shown->ItemNameReader()]() mutable {
            if (!selected.isEmpty()) {
                saved->Names.reserve(selected.size());
                for (const PFSItem item : std::as_const(selected))
                    saved->Names << read(item);
                selected.clear();
                hold.reset();
            }
            saved->BuildPositions();
            return QVariant();
        }, nullptr);
        FSavSelectionBeforeOperation = std::move(saved);
    }
    FViews->RepaintAll();
    return any;
}

// A saved selection given back to a big list in slices between events. User
// input that reaches any widget meanwhile first lets it finish, so that no
// command acts on a selection given back in part.
struct TFrame2::TSelectionRestore : QObject
{
    TFrame2 *Pane = nullptr;
    std::shared_ptr<TSavedSelection> Saved;
    TCommonFrmLVModel *In = nullptr;
    int Row = 0;          // the next row to give its state
    qsizetype Next = 0;   // the saved name after the last one found
    int Count = 0;        // the rows when the restore began or last went on
    PFSItem Last = nullptr; // the record of row Row - 1
    bool Queued = false;
    bool Filtering = false; // it watches the application's input

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (IsUserInputEvent(event->type()))
            Pane->FinishSelectionRestore();
        return false;
    }
};

void TFrame2::RestoreSelection()
{
    if (FRestoring)
        qApp->removeEventFilter(FRestoring.get());
    FRestoring.reset();
    TCommonFrmLVModel *shown = Shown();
    if (!FSavSelectionBeforeOperation || FSavSelectionBeforeOperation->Folder != FPath) {
        shown->DeselectAll();
        FViews->RepaintAll();
        SetAppHintToSelectionState();
        return;
    }
    auto restore = std::make_unique<TSelectionRestore>();
    restore->Pane = this;
    restore->Saved = FSavSelectionBeforeOperation;
    restore->In = shown;
    restore->Count = shown->Count();
    FRestoring = std::move(restore);
    GiveSelectionBack(false);
}

bool TFrame2::IsRestoringSelection() const { return FRestoring != nullptr; }

void TFrame2::FinishSelectionRestore()
{
    if (FRestoring)
        GiveSelectionBack(true);
}

void TFrame2::GiveSelectionBack(bool whole)
{
    TSelectionRestore &r = *FRestoring;
    TCommonFrmLVModel *shown = Shown();
    if (!FControler || shown != r.In) {
        // Another list is shown: the selection was of the one before.
        qApp->removeEventFilter(&r);
        FRestoring.reset();
        return;
    }
    // Rows taken out, put in or ordered anew since the last slice: every row
    // is given its state again.
    if (shown->Count() != r.Count || (r.Row > 0 && (r.Row > shown->Count() || shown->GetFSItem(r.Row - 1) != r.Last))) {
        r.Row = 0;
        r.Next = 0;
        r.Count = shown->Count();
    }
    TSavedSelection &saved = *r.Saved;
    saved.WaitBuilt();
    const QStringList &names = saved.Names;
    // The rows mostly come in the order their names were saved in (the
    // folder read again, or shown through a filter): the name after the last
    // one found is tried first, then the look-up.
    QElapsedTimer spent;
    spent.start();
    const int first = r.Row;
    int i = first;
    for (; i < r.Count; ++i) {
        if (!whole && (i - first) % 256 == 0 && i > first && spent.elapsed() >= SelectionRestoreSliceMs)
            break;
        const PFSItem it = shown->GetFSItem(i);
        if (!it)
            continue;
        if (it->IsUpDir) {
            it->Selected = false;
            continue;
        }
        const QString name = shown->GetItemName(i, false);
        const qsizetype found = r.Next < names.size() && names.at(r.Next) == name ? r.Next : saved.PositionOf(name);
        it->Selected = found >= 0;
        if (found >= 0)
            r.Next = found + 1;
    }
    r.Row = i;
    r.Last = i > 0 ? shown->GetFSItem(i - 1) : nullptr;
    if (i < r.Count) {
        if (!r.Queued) {
            r.Queued = true;
            if (!r.Filtering) {
                r.Filtering = true;
                qApp->installEventFilter(&r);
            }
            RunAfterPendingEvents(&r, [this] {
                FRestoring->Queued = false;
                GiveSelectionBack(false);
            });
        }
        return;
    }
    qApp->removeEventFilter(&r);
    FRestoring.reset();
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

// ---------------------------------------------------------------- queries

QString TFrame2::ReturnPath() const { return FControler ? Shown()->Path : QString(); }
bool TFrame2::ReturnIsPathVirtual() const { return FControler && Shown()->PathIsVirtualFolder; }
ItemIdList TFrame2::FullPIDL() const { return FControler ? Shown()->FullPIDL : ItemIdList(); }

PFSItem TFrame2::FocusedItem() const
{
    return FControler ? Shown()->GetFSItem(FViews->FocusedItemIndex()) : nullptr;
}

QString TFrame2::QueryFocusedFilePath() const
{
    const int i = FViews->FocusedItemIndex();
    return FControler && Shown()->GetFSItem(i) ? Shown()->GetItemName(i, true) : QString();
}

QStringList TFrame2::QuerySelectedFilePathList(bool includeNonSelectedFocusedIfNoHit) const
{
    const_cast<TFrame2 *>(this)->FinishSelectionRestore(); // a command asks: it acts on the whole selection
    QStringList list = Shown()->SelectedItemNames(true);
    if (list.isEmpty() && includeNonSelectedFocusedIfNoHit)
        if (const PFSItem it = FocusedItem(); it && !it->IsUpDir)
            list << QueryFocusedFilePath();
    return list;
}

// ---------------------------------------------------------------- commands

TLVViewMode TFrame2::ViewMode() const { return FViews->ViewMode(); }

void TFrame2::SetViewMode(TLVViewMode mode)
{
    FViews->SetViewMode(mode);
    const QStyle::StandardPixmap icon = mode == vmList                       ? QStyle::SP_FileDialogListView
                                        : mode == vmIcon || mode == vmThumbs ? QStyle::SP_FileDialogContentsView
                                                                             : QStyle::SP_FileDialogDetailedView;
    FStatusBars->ViewModeButton()->setIcon(style()->standardIcon(icon));
    Notify(pcViewStyleWithThumb, mode == vmReportLarge || mode == vmThumbs);
}

QMenu *TFrame2::ListsCheckBoxPopup() const { return FViews->CheckBoxPopupMenu(); }

void TFrame2::SetListsCheckBoxPopup(QMenu *menu) { FViews->SetCheckBoxPopupMenu(menu); }

void TFrame2::SetShowSystemAndHidden(bool value)
{
    if (value == FShowSystemAndHidden)
        return;
    FShowSystemAndHidden = value;
    if (!FControler)
        return;
    FControler->SetShowHiddenAndSystem(value);
    FCrumbBar->ShowHidden = value;
    // The folder tree lists the same folders as the list.
    if (FShellTree)
        FShellTree->SetShowHidden(value);
    FControler->SetPath(Shown()->FullPIDL, ItemIdList(), 0);
    UpdateAfterPathChange();
}

void TFrame2::SortList(int columnIndex, bool ascending, bool applyImmediately)
{
    FControler->SetSortOrderAsc(ascending);
    FControler->SetSortColumn(columnIndex);
    FSortOrderAsc = ascending;
    FColumnToSort = columnIndex;
    if (applyImmediately) {
        Shown()->SortList(columnIndex);
        FViews->RepaintAll();
    }
}

void TFrame2::SetSortFolders(bool value)
{
    FControler->SetFolderMustBeSorted(value);
    SortList(FControler->SortColumn(), FControler->SortOrderAsc(), true);
}

void TFrame2::SetSortWithLogicalOrder(bool value)
{
    FControler->SetSortWithLogicalOrder(value);
    SortList(FControler->SortColumn(), FControler->SortOrderAsc(), true);
}

void TFrame2::SortListItems(int column)
{
    if (FViews->IsEditing())
        FViews->EditStop();
    bool ascending = true;
    if (column == FControler->SortColumn())
        ascending = !FControler->SortOrderAsc();
    else
        ascending = !Shown()->ColumnIsDate(column); // dates start with the newest
    SortList(column, ascending, true);
}

void TFrame2::LVQueryHeaderClick(int column, Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        return;
    // Found items still arrive: they are sorted once the search is over.
    if (FSearchPanel && FSearchPanel->Searching()) {
        QApplication::beep();
        return;
    }
    SortListItems(column);
}

void TFrame2::RenameFocused()
{
    HideInfoTip();
    FocusList();
    const int i = FViews->FocusedItemIndex();
    const PFSItem it = Shown()->GetFSItem(i);
    if (!it || it->IsUpDir) {
        QApplication::beep();
        return;
    }
    if (!Shown()->IsItemRenamable(i)) {
        // A read-only folder or a virtual item: say why rather than only beep.
        if (FControler->OnMessage)
            FControler->OnMessage(Shown()->RenameRefusalText(i), MB_OK | MB_ICONWARNING);
        else
            QApplication::beep();
        return;
    }
    FRenamedID = it->FullID();
    FViews->EditBegin(i, Shown()->GetDisplaynameForRenaming(i));
    Notify(pcFrame2Focused, false);
}

void TFrame2::SelectAll(bool withFolders)
{
    FinishSelectionRestore();
    Shown()->SelectAll(withFolders);
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

namespace {

// "*" and "*.*" name no files the list would not show anyway.
TFilterAttributes WithoutEmptyMask(TFilterAttributes filter)
{
    QString rest = filter.CurFilterFN;
    rest.remove(u'*');
    rest = rest.trimmed();
    if (rest.isEmpty() || rest == QLatin1String("."))
        filter.bFilterOnFN = false;
    return filter;
}

} // namespace

void TFrame2::ResetFilter(const TFilterAttributes &filter)
{
    const TFilterAttributes rule = WithoutEmptyMask(filter);
    FDirIsFiltered = rule.bFilterOnFN || rule.bFilterOnModDate || rule.bFilterOnCreatDate
                     || rule.bFilterOnLastAccDate || rule.bFilterOnAttr;
    Shown()->FilterAttrs = rule;
}

void TFrame2::ResetSelFilter(const TFilterAttributes &filter) { Shown()->SelectionAttrs = WithoutEmptyMask(filter); }

void TFrame2::SelectByFilter()
{
    FinishSelectionRestore();
    Shown()->SelectByFilter();
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::DeSelectByFilter()
{
    FinishSelectionRestore();
    Shown()->DeselectByFilter();
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::DeselectAll()
{
    SaveCurrentSelection();
    Shown()->DeselectAll();
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::Inverserlaselection()
{
    FinishSelectionRestore();
    Shown()->InvertSelection();
    FViews->RepaintAll();
    SetAppHintToSelectionState();
}

// ---------------------------------------------------------------- status bars and info tips

void TFrame2::SetAppHintToSelectionState()
{
    if (!FControler)
        return;
    TCommonFrmLVModel *shown = Shown();
    const TSelectionStats s = shown->ReturnSelectionStats();
    const QLocale locale;
    const QString selectedSize = FormatFileSize(ZMSizeFormatDynamic, s.SizeFiles + s.SizeFolders);
    const QString text = ZMText("ZMListStatsSelectionOf")
                             .arg(ZMCountText("ZMCountItems", s.NbShellItems), QString::number(s.NbFiles),
                                  QString::number(s.NbFolders), QString::number(s.NbVirtuals), selectedSize,
                                  locale.toString(s.SizeFiles + s.SizeFolders));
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
    if (count > 0 && shown->GetFSItem(0)->IsUpDir)
        --count;
    QStringList forms;
    if (FControler->IsListingInProgress()) {
        forms << ZMText("ZMListStatsReading").arg(count);
    } else {
        const QString size = FormatFileSize(ZMSizeFormatDynamic, shown->TotFileSize);
        forms << ZMText("ZMListStatsOf").arg(ZMCountText("ZMCountItems", count),
                                             ZMCountText("ZMCountFolders", shown->NbrOfFolders),
                                             ZMCountText("ZMCountFiles", shown->NbrOfFiles), size)
              << ZMText("ZMListStatsShortOf").arg(ZMCountText("ZMCountItems", count), size);
    }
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
    FListingTimer.stop();
    SetAppHintToSelectionState();
}

void TFrame2::ShowLocationInCrumbs()
{
    TCommonFrmLVModel *model = Shown();
    TLocationSource *location = model->Location();
    FCrumbBar->SetLocation(location ? location->Crumbs() : TLocationCrumbs(), model->Path, model);
}

void TFrame2::UpdateCrumbHint()
{
    QString hint = ZMText("ZMListCurPath") + u'\n';
    if (Shown()->PathIsVirtualFolder && FControler->Can(&TLocationCapabilities::LocalPaths))
        hint += Shown()->Address;
    hint += u'[' + Shown()->Path + u']';
    FCrumbBar->setToolTip(hint);
    SetAppHintToSelectionState();
}

namespace {
// The one tip window of all panes and the pane whose item it shows.
std::weak_ptr<TZMHintWindow> SharedInfoTip;
QPointer<const TFrame2> InfoTipShownBy;

std::shared_ptr<TZMHintWindow> AcquireSharedInfoTip(TFrame2 *firstUser, bool followMouse)
{
    std::shared_ptr<TZMHintWindow> tip = SharedInfoTip.lock();
    if (!tip) {
        tip = std::shared_ptr<TZMHintWindow>(new TZMHintWindow(firstUser), [](TZMHintWindow *w) { delete w; });
        tip->FollowMouse = followMouse;
        SharedInfoTip = tip;
    }
    return tip;
}
} // namespace

TZMHintWindow *TFrame2::InfoTip() const { return SharedInfoTip.lock().get(); }

bool TFrame2::ShowsOwnInfoTip() const
{
    return FInfoTip && FInfoTip->isVisible() && InfoTipShownBy == this;
}

void TFrame2::HideInfoTip()
{
    // Another pane's tip is not ours to hide: a refresh here must not take
    // away the tip the user rests on over there.
    if (ShowsOwnInfoTip())
        FInfoTip->Hide();
}

void TFrame2::HideInfoTipFollowingMouse()
{
    if (ShowsOwnInfoTip() && FInfoTip->FollowMouse)
        FInfoTip->Hide();
}

void TFrame2::DisplayItemInfoTip(int itemIndex, bool atCursorPos)
{
    if (!FControler || FListviewIsScrolling)
        return;
    if (ShowsOwnInfoTip() && FInfoTip->Tag == itemIndex)
        return;
    const TSelectionStats s = Shown()->ReturnSelectionStats();
    // The thumbnail joins the tip when the view does not show it already; one
    // still to be made arrives later (ThumbnailToInfoTip).
    QImage thumb;
    const PFSItem item = Shown()->GetFSItem(itemIndex);
    if (ZMSettings::ThumbnailInInfotip && item && !FViews->IsViewModeWithThumbs()) {
        if (!item->IsFolder && !(item->ThumbRqstFrmt && item->ThumbRqstFrmt->HasBitmap()))
            Shown()->GenerateThumbnail(itemIndex, false);
        thumb = TipThumbnail(item);
    }
    QString text = Shown()->GetHintText(itemIndex);
    if (text.isEmpty() && thumb.isNull() && s.NbShellItems > 0)
        text = ZMText("ZMListNoInfoTip");
    if (text.isEmpty() && (thumb.isNull() || !item || item->IsFolder)) {
        HideInfoTip();
        return;
    }
    if (!FInfoTip)
        FInfoTip = AcquireSharedInfoTip(this, atCursorPos);
    InfoTipShownBy = this;
    FInfoTip->Tag = itemIndex;
    FInfoTip->Header = s.NbShellItems > 0 ? ZMText("ZMListStatsSelectionOf")
                                                .arg(ZMCountText("ZMCountItems", s.NbShellItems), QString::number(s.NbFiles),
                                                     QString::number(s.NbFolders), QString::number(s.NbVirtuals),
                                                     FormatFileSize(ZMSizeFormatDynamic, s.SizeFiles + s.SizeFolders),
                                                     QLocale().toString(s.SizeFiles + s.SizeFolders))
                                          : QString();
    FInfoTip->UpdateBitmap(thumb);
    FInfoTip->ActivateHint(ComputeInfoTipPosition(FInfoTip->CalcHintRect(500, text), itemIndex, atCursorPos), text);
}

QRect TFrame2::ComputeInfoTipPosition(QRect tip, int itemIndex, bool atCursorPos) const
{
    TInfoTipPlace place;
    if (const QRect itemRect = FViews->GetDisplayRect(itemIndex); itemRect.isValid())
        place.Item = QRect(FViews->ClientToScreen(itemRect.topLeft()), itemRect.size());
    place.Cursor = QCursor::pos();
    place.AtCursor = atCursorPos;
    place.Report = ViewMode() == vmReport;
    place.View = QRect(FViews->mapToGlobal(QPoint(0, 0)), FViews->size());
    const QScreen *screen = FViews->screen();
    place.Desktop = screen ? screen->virtualGeometry() : QRect();
    return ComputeInfoTipPosition(tip, place);
}

QRect TFrame2::ComputeInfoTipPosition(QRect tip, const TInfoTipPlace &place)
{
    if (!place.Item.isValid())
        tip.moveTopLeft(place.View.topLeft());
    else if (place.AtCursor)
        tip.moveTopLeft(QPoint(place.Cursor.x() + 15, place.Report ? place.Item.bottom() + 1 : place.Cursor.y() + 15));
    else
        tip.moveTopLeft(QPoint(place.Item.left(), place.Item.bottom() + 1));
    if (tip.right() > place.View.right())
        tip.moveRight(place.View.right());
    if (tip.width() > place.View.width())
        tip.moveLeft(place.View.left());
    if (place.Desktop.isValid() && tip.right() > place.Desktop.right())
        tip.moveRight(place.Desktop.right());
    return tip;
}

void TFrame2::InfoTipAtMouseMove(int underMouse)
{
    const TZMHintWindow *shown = InfoTip();
    if (!shown || !shown->isVisible())
        return;
    if (!ShowsOwnInfoTip()) {
        // The pointer came over from the other pane: its tip is stale on an
        // item here, or on the empty part when it follows the pointer.
        if (underMouse >= 0 || shown->FollowMouse)
            SharedInfoTip.lock()->Hide();
        return;
    }
    if (underMouse >= 0 && underMouse != FInfoTip->Tag) {
        FInfoTip->Hide(); // the pointer went on to another item
    } else if (FInfoTip->FollowMouse) {
        if (underMouse < 0)
            FInfoTip->Hide();
        else
            FInfoTip->move(ComputeInfoTipPosition(FInfoTip->geometry(), underMouse, true).topLeft());
    }
}

QImage TFrame2::TipThumbnail(const PFSItem &item) const
{
    if (!item || item->IsFolder || item->ThumbIsForViewOnly || !item->ThumbRqstFrmt)
        return QImage();
    return item->ThumbRqstFrmt->Bitmap;
}

void TFrame2::ThumbnailToInfoTip(const TCommonThreadRequest *request)
{
    if (!ShowsOwnInfoTip() || request->ID != ZMRequestThumbnail || FViews->IsViewModeWithThumbs()
        || !ZMSettings::ThumbnailInInfotip)
        return;
    const PFSItem item = Shown()->GetFSItem(FInfoTip->Tag);
    if (!item || request->Item != item)
        return; // another item's thumbnail
    if (const QImage thumb = TipThumbnail(item); !thumb.isNull())
        FInfoTip->UpdateBitmap(thumb);
}

// ---------------------------------------------------------------- folder tabs

void TFrame2::StoreStateInTab(int index, bool createNewTab, bool createTabBackgrnd)
{
    if (index < 0 || !FTabFolder || !FControler)
        return;
    QString focused;
    if (Shown()->Count() > 0) {
        const PFSItem it = FocusedItem() ? FocusedItem() : Shown()->GetFSItem(0);
        focused = it ? it->DisplayName : QString();
    }
    int over = -1;
    if (createNewTab) {
        over = FTabFolder->IsValidIndex(FTabFolder->TabUnderPopup) ? FTabFolder->TabUnderPopup
               : FTabFolder->IsValidIndex(index)                ? index
                                                                : -1;
        FTabFolder->TabUnderPopup = -1;
    }
    const bool byID = FControler->Can(&TLocationCapabilities::KeepFolderIDs);
    const QString caption = byID ? QString() : TTabFolder::TabText(Shown()->DisplayName);
    FTabFolder->SetTabInfos(index, byID ? Shown()->FullPIDL : ItemIdList(), Shown()->Path, focused, caption,
                            FControler->SortColumn(), 0, FControler->SortOrderAsc(), int(ViewMode()),
                            FViews->IsViewModeWithThumbs(), createNewTab, createTabBackgrnd, over);
}

void TFrame2::RestoreStateFromTab(int index)
{
    TFolderItem tab;
    if (index < 0 || !FTabFolder || !FTabFolder->GetTabInfos(index, tab))
        return;
    if (tab.ViewStyle != int(ViewMode()) && tab.ViewStyle >= vmReport && tab.ViewStyle <= vmThumbs)
        SetViewMode(TLVViewMode(tab.ViewStyle));
    // The navigation stores its state into this tab, also when it is locked.
    const bool locked = tab.Lock;
    if (locked)
        FTabFolder->ToggleLockPage(index);
    if (!tab.FullPIDL.IsNone() && !QFileInfo(PIDLToPath(tab.FullPIDL)).isFile())
        FControler->SetPath(tab.FullPIDL, ItemIdList(), 0);
    else
        FControler->SetPath(tab.Path, true);
    UpdateAfterPathChange();
    if (locked)
        FTabFolder->ToggleLockPage(index);
    SortList(tab.SortColIndex, tab.AscendingSort, true);
    if (!tab.FocusedItem.isEmpty())
        Shown()->SetFocusedByCaption(tab.FocusedItem);
    FViews->SetVertOffset(tab.OffsetY);
}

void TFrame2::TabActivated(int index)
{
    TOverrideCursor busy;
    StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    FTabFolder->TabFolderChoose(index);
    RestoreStateFromTab(index);
}

void TFrame2::NewPageClick()
{
    if (!FTabFolder || !(FTabFolder->Visible || FTabFolder->Count() == 0))
        return;
    // The tab left behind keeps its view mode and focused item as they are
    // now, not as they were at its last change of folder.
    const int under = FTabFolder->TabUnderPopup;
    StoreStateInTab(FTabFolder->CurrentUsedByClient(), false, false);
    FTabFolder->TabUnderPopup = under;
    StoreStateInTab(qMax(0, FTabFolder->CurrentUsedByClient()), true, false);
}

void TFrame2::NewPageBackGroundClick()
{
    if (FTabFolder && (FTabFolder->Visible || FTabFolder->Count() == 0))
        StoreStateInTab(qMax(0, FTabFolder->CurrentUsedByClient()), true, true);
}

void TFrame2::CloseThisPage(int index)
{
    if (!FTabFolder || !FTabFolder->Visible || index < 0 || index >= FTabFolder->Count())
        return;
    if (FTabFolder->Count() == 1) {
        TaskMessageBox(ZMText("ZMListTabFolderEmptyTitle") + QStringLiteral("\n\n") + ZMText("ZMListTabFolderEmptyCaption"),
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (FTabFolder->Item(index).Lock) {
        const int answer = MessageDlgRemembered(QStringLiteral("List_TabRemoveLocked"), ZMText("ZMListTabFolderRemoveLocked"),
                                                ZMText("ZMMsgRememberChoice"), tiQuestion,
                                                CommonButton(cbYes) | CommonButton(cbNo));
        if (answer != mrYes)
            return;
    }
    const bool active = index == FTabFolder->CurrentUsedByClient();
    const int next = active ? -1 : FTabFolder->CurrentUsedByClient();
    FTabFolder->TabFolderDelete(index, next);
    if (active)
        RestoreStateFromTab(FTabFolder->CurrentUsedByClient());
}

void TFrame2::CloseAllUnlockedPageClick()
{
    if (!FTabFolder || !FTabFolder->Visible)
        return;
    FTabFolder->CloseAllUnlockedPageClick();
    RestoreStateFromTab(FTabFolder->CurrentUsedByClient());
}

void TFrame2::ToggleLockPage(int index)
{
    if (FTabFolder && FTabFolder->Visible)
        FTabFolder->ToggleLockPage(index);
}

void TFrame2::SetFolderTabsAtBottom(bool bottom)
{
    FColumn->removeWidget(FTabPanel);
    FColumn->insertWidget(bottom ? FColumn->indexOf(FStatusBars) : 0, FTabPanel);
    FTabBar->setShape(bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
}

void TFrame2::ShowHideTabFoldersClick()
{
    FTabPanel->setVisible(!FTabPanel->isVisible());
    FTabFolder->Visible = FTabPanel->isVisible();
}

void TFrame2::TCFScrollLeftExecute()
{
    if (!FTabFolder || !FTabFolder->Visible || FTabFolder->Count() < 2)
        return;
    TabActivated((FTabFolder->CurrentUsedByClient() + 1) % FTabFolder->Count());
}

void TFrame2::TCFScrollRightExecute()
{
    if (!FTabFolder || !FTabFolder->Visible || FTabFolder->Count() < 2)
        return;
    TabActivated((FTabFolder->CurrentUsedByClient() - 1 + FTabFolder->Count()) % FTabFolder->Count());
}

void TFrame2::RenameTabPage(int index)
{
    if (!FTabFolder || !FTabFolder->IsValidIndex(index))
        return;
    auto *dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("dlgRenameTabPage"));
    dialog->setWindowTitle(ZMText("ZMTabRenamePage"));
    dialog->setLabelText(ZMText("ZMTabRenamePageLabel"));
    dialog->setTextValue(QString(FTabFolder->Item(index).DisplayName).replace(QLatin1String("&&"), QLatin1String("&")));
    // The tab is found again by its stamp: tabs may have been closed meanwhile.
    const quint32 stamp = FTabFolder->Item(index).Tag;
    connect(dialog, &QInputDialog::textValueSelected, this, [this, stamp](const QString &caption) {
        for (int i = 0; FTabFolder && i < FTabFolder->Count(); ++i)
            if (FTabFolder->Item(i).Tag == stamp)
                FTabFolder->RenameTab(i, caption);
    });
    dialog->open();
}

void TFrame2::TabContextMenu(const QPoint &pos)
{
    const int under = FTabBar->tabAt(pos);
    QMenu menu(this);
    menu.addAction(ZMText("ZMTabNewPage"), this, &TFrame2::NewPageClick);
    menu.addAction(ZMText("ZMTabNewPageBackground"), this, &TFrame2::NewPageBackGroundClick);
    menu.addSeparator();
    menu.addAction(ZMText("ZMTabRenamePage"), this, [this, under] { RenameTabPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabToggleLock"), this, [this, under] { ToggleLockPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabClosePage"), this, [this, under] { CloseThisPage(under); })->setEnabled(under >= 0);
    menu.addAction(ZMText("ZMTabCloseAllUnlocked"), this, &TFrame2::CloseAllUnlockedPageClick);
    menu.addSeparator();
    menu.addAction(ZMText("ZMTabShowHide"), this, &TFrame2::ShowHideTabFoldersClick);
    FTabFolder->TabUnderPopup = under;
    menu.exec(FTabBar->mapToGlobal(pos));
    FTabFolder->TabUnderPopup = -1;
    FocusList();
}

bool TFrame2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FDirSizeBanner && event->type() == QEvent::FocusOut)
        QTimer::singleShot(0, this, &TFrame2::AbortDirSize);
    if (FFTPLog && event->type() == QEvent::MouseButtonPress && watched->parent() == FFTPLog)
        FocusList(); // the log's viewport
    // A double-click or the middle button on the strip: on a tab it closes
    // the tab, on the empty part it opens a new one, as the "+" button does.
    if ((watched == FTabBar || watched == FTabPanel) && FTabFolder &&
        (event->type() == QEvent::MouseButtonDblClick ||
         (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton))) {
        const QPoint at = static_cast<QWidget *>(watched)->mapTo(FTabPanel, static_cast<QMouseEvent *>(event)->position().toPoint());
        const int under = FTabBar->tabAt(FTabBar->mapFrom(FTabPanel, at));
        if (under >= 0) {
            CloseThisPage(under);
        } else {
            NewPageClick();
            FocusList();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

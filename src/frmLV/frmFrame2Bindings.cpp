// The pane's view binding: what the views ask of the pane (thumbnails, cloud
// marks, tips, selection, renaming, keys), the models' callbacks, the
// shortcuts of the list and a drag resting on a folder or a tab.
#include "frmLV/frmFrame2.h"
#include "frmLV/frmFrame2Menus.h"

#include "frmLV/clsContextMenuManager.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uDragHoverOpen.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uNonFSModelIntf.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uPosixFiles.h"
#include "Utils/libShellExecute.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uSettings.h"
#include "Utils/uThumbnails.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMetaMethod>
#include <QPainter>
#include <QShortcut>
#include <QTabBar>

// ---------------------------------------------------------------- models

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
            FMenus->ShellCtxtMenuReturned(sender->LastResult(), sender->CreatedPath);
        };
        manager->AddRequest(FMenus->WithoutUnansweredEntries(request));
        manager->ShowMenu(request.TopLeft.x(), request.TopLeft.y());
        return manager->LastResult();
    };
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
        FTabs->Strip(),
        [this](const QPoint &global, const QObject *) {
            const int tab = TabBar()->tabAt(TabBar()->mapFromGlobal(global));
            return tab != TabBar()->currentIndex() ? tab : -1;
        },
        [this](int tab) {
            if (tab < TabBar()->count())
                TabBar()->setCurrentIndex(tab);
        });
}

// ---------------------------------------------------------------- views

void TFrame2::BindViewEvents()
{
    // Cell texts, icons and states come from the model in use (the controller
    // hands it to the views); the pane adds thumbnails and cloud marks.
    BindViewPainting();
    BindViewSelection();
    BindViewInput();
    BindViewRenaming();
    // The context-menu request of the views is TPaneInput's (keys and mouse).
}

void TFrame2::PaintThumbnail(int i, const QRect &r, QPainter *p)
{
    const PFSItem it = Shown()->GetFSItem(i);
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
        const int image = FControler->ItemImageIndex(i);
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
}

void TFrame2::BindViewPainting()
{
    TFrmLVControler *c = FControler.get();
    TfrmLVSyncsManager *v = FViews;
    v->OnLVQueryThumbnail = [this](int i, const QRect &r, QPainter *p) { PaintThumbnail(i, r, p); };
    // The large details rows show the item's info-tip text beside the thumbnail.
    v->OnLVQueryGetTooltip = [c](int i, QString &hint) { hint = c->ModelInUse()->GetHintText(i); };
    v->OnLVQueryDisplayInfotip = [this](int i) {
        if (ZMSettings::AutoShowInfotip)
            FInfoTips.DisplayItemInfoTip(i, true);
    };
    v->OnLVExit = [this](QObject *) { FInfoTips.HideInfoTip(); };
    v->OnLVQueryStateChange = [this](bool scrolling) {
        FListviewIsScrolling = scrolling;
        if (!scrolling)
            FViews->RepaintAll(); // the rows now shown ask for their thumbnails
    };
    v->OnQueryAfterNodePaint = [this](int i, QPainter *p, const QRect &cell, int column) {
        PaintOnlineStatus(i, p, cell, column);
    };
}

void TFrame2::BindViewSelection()
{
    TfrmLVSyncsManager *v = FViews;
    auto item = [this](int i) { return Shown()->GetFSItem(i); };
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
        FInfoTips.FollowFocus(newIndex);
        FFocusTimer.start();
        emit QueryFocusedItemChanged();
    };
}

void TFrame2::BindViewInput()
{
    TfrmLVSyncsManager *v = FViews;
    v->OnLVEnter = [this](QObject *) {
        if (!ReturnIsPathVirtual() && !FPath.isEmpty() && FPath.startsWith(u'/') && !ZMPosix::IsFolder(FPath)) {
            FChangeInFolder = true;
            RefreshListIfChangeInFolder();
        }
    };
    v->OnLVItemDblClick = [this](int i) {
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
}

void TFrame2::BindViewRenaming()
{
    FViews->OnQueryEdited = [this](int, QString &name) { RenameEdited(name); };
    FViews->OnEditionAborted = [this](QObject *) { FocusList(); };
    // The window's keys were lent to the editor; they come back on every way out.
    FViews->OnEditionEnded = [this] { Notify(pcFrame2Focused, true); };
}

void TFrame2::RenameEdited(QString &name)
{
    TFrmLVControler *c = FControler.get();
    TfrmLVSyncsManager *v = FViews;
    FInfoTips.HideInfoTip();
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
}

void TFrame2::BindShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &action) {
        auto *s = new QShortcut(keys, FViews);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Copy, [this] { FMenus->tbClipCopyFileClick(); });
    shortcut(QKeySequence::Cut, [this] { FMenus->tbClipCutFileClick(); });
    shortcut(QKeySequence::Paste, [this] { FMenus->tbClipPasteFileClick(); });
    shortcut(QKeySequence::Delete, [this] { FMenus->ShellCtxtMenuReturned(ZMCtxtCmdDelete, QString()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { FTabs->NewPageClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { FTabs->CloseThisPage(TabBar()->currentIndex()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { EditCrumb(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { FTabs->TCFScrollLeftExecute(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { FTabs->TCFScrollRightExecute(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FSelection.SelectAll(true); });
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

// ---------------------------------------------------------------- cloud states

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

QRect OnlineStatusIconRect(TLVViewMode mode, const QRect &cell, int dpi)
{
    const auto scaled = [dpi](int pixels) { return pixels * dpi / 96; };
    const QSize size(scaled(12), scaled(12));
    if (mode == vmReport)
        return QRect(cell.center() - QPoint(size.width() / 2, size.height() / 2), size);
    // In the list the item's own icon comes first in the cell.
    const int left = mode == vmList ? scaled(18) : scaled(2);
    return QRect(cell.topLeft() + QPoint(left, scaled(2)), size);
}

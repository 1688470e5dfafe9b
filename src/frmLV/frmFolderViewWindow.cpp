/*
 * Puts together a window around one file list: a view frame, a list model and a binding that joins
 * the two, coloured and sorted by the saved settings. The model reaches the desktop through
 * callbacks set here, for opening files, messages, properties and the context menu. Menu results
 * and the Delete key both end in MenuReturned, which launches the operation, starts a rename or
 * rereads the folder. The callbacks are in place before the first path is set, and the binding is
 * deleted before the model it was given.
 */
#include "frmLV/frmFolderViewWindow.h"

#include "frmLV/clsContextMenuManager.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uLVModelBinding.h"
#include "lang/uLang.h"
#include "Utils/libFileQueries.h"
#include "platform/uPathBytes.h"
#include "Utils/libShellExecute.h"
#include "Utils/uColorWord.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uZMCommons.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QShortcut>
#include <QTimer>

TfrmFolderViewWindow::TfrmFolderViewWindow(const QString &startPath, QWidget *parent)
    : QMainWindow(parent), FModel(std::make_unique<TIShellFolderList>())
{
    FFrame = new TfrmLVSyncsManager(this);
    setCentralWidget(FFrame);
    FBinding = new TLVModelBinding(FFrame, FModel.get(), this);
    FModel->ColumnHeaders = FFrame->ZMColumnHeaders();
    FModel->SetImageSortAscIdx(TfrmLVSyncsManager::SortAscendingImage);
    FModel->SetImageSortDescIdx(TfrmLVSyncsManager::SortDescendingImage);
    FFrame->SetColorWindowBackground(ColorWordToQColor(ZMSettings::ColorBackground));
    FFrame->SetColorTexte(ColorWordToQColor(ZMSettings::ColorTexte));
    FFrame->SetColorSelection(ColorWordToQColor(ZMSettings::ColorSelection));
    FFrame->SetColorBackgrSelection(ColorWordToQColor(ZMSettings::ColorBackgrSelection));
    FFrame->SetColorCurrTexte(ColorWordToQColor(ZMSettings::ColorCurrTexte));
    FFrame->SetColorCurrBckGrTexte(ColorWordToQColor(ZMSettings::ColorCurrBckGrTexte));
    FFrame->SetColorOdd(ColorWordToQColor(ZMSettings::ColorOdd));
    FFrame->SetColorCompressed(ColorWordToQColor(ZMSettings::ColorCompressed));
    FFrame->SetShowGridLineInReport(ZMSettings::GridLine);
    FModel->bShowHiddenSystem = ZMSettings::ShowHiddenSystem;
    FModel->SetbSortFolders(ZMSettings::SortFolders);
    FModel->SetSortWithLogicalOrder(ZMSettings::SortWithLogicalOrder);
    // The callbacks must be set before the first SetPath, so that an error with the start path
    // already has a message box to go to.
    BindUserActions();
    FModel->SetPath(startPath, true);
    // The caption is set by hand this once, because the signal that keeps it up to date is
    // connected only on the next line.
    UpdateCaption();
    connect(FBinding, &TLVModelBinding::LocationMayHaveChanged, this, &TfrmFolderViewWindow::UpdateCaption);
}

TfrmFolderViewWindow::~TfrmFolderViewWindow()
{
    // As a child of the window the binding would be deleted in the base class's destructor, after
    // FModel has gone. It was given the bare model pointer, so it has to go first.
    delete FBinding;
    FModel->CloseFS();
}

void TfrmFolderViewWindow::BindUserActions()
{
    TIShellFolderList *m = FModel.get();
    m->OnOpenFile = [this](const QString &path) { ShellExecuteFile(this, path, QString()); };
    m->OnErrorMessage = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONWARNING); };
    // Takes over the handler just set, so this line must stay below the one that sets
    // OnErrorMessage.
    m->OnRenameError = m->OnErrorMessage;
    m->OnAskUser = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    // The mode stays the same; it is set once more so that the frame goes through its setup again
    // with the changed columns.
    m->OnColumnsChanged = [this] { FFrame->SetViewMode(FFrame->ViewMode()); };
    m->OnShowProperties = [this](const QList<ItemIdList> &items) { ShowItemProperties(this, items); };
    m->OnContextMenu = [this](const TZMContextMenuRequest &request) {
        // Old requests are cleared before the new one is added, and the return handler is set
        // before the menu is shown. The result is used twice: the handler passes it to
        // MenuReturned, and the model gets it as the return value.
        TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, this);
        manager->Clear();
        manager->OnShellCtxtMenuReturned = [this](TShellCtxtMenuManager *sender) {
            MenuReturned(sender->LastResult(), sender->CreatedPath);
        };
        manager->AddRequest(request);
        manager->ShowMenu(request.TopLeft.x(), request.TopLeft.y());
        return manager->LastResult();
    };
    FBinding->OnErrorMessage = m->OnErrorMessage;
    auto *dragDrop = new TLVDragDrop(FFrame, m, this);
    dragDrop->OnItemsChanged = [this] {
        FModel->ReReadSource();
        UpdateCaption();
    };
    FBinding->RenameWasDeclined = [m] { return m->LastRenameOutcome == TIShellFolderList::TRenameOutcome::Cancelled; };
    FFrame->OnLVContextPopup = [this, m](int index, const QPoint &pos) {
        const PFSItem item = m->GetFSItem(index);
        // A click on an item outside the selection drops the selection and focuses that item, so
        // that the menu does not act on items elsewhere. A click on a selected item keeps the
        // whole selection. Where no item was hit, the selection also stays and the second argument
        // of ContextMenuPopup is true.
        if (item && !item->Selected) {
            m->DeselectAll();
            m->SetFocusedItem(index, false);
        }
        m->ContextMenuPopup(FFrame->ClientToScreen(pos), !item, nullptr);
    };

    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &action) {
        auto *s = new QShortcut(keys, FFrame);
        // The keys work while the focus is in the frame or one of its children; elsewhere in the
        // window they keep their usual meaning.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Copy, [m] {
        // A null result leaves the clipboard as it was. Otherwise the clipboard takes ownership of
        // the data, so it must not be deleted here.
        if (QMimeData *data = m->CopyItemsToClipboard())
            QApplication::clipboard()->setMimeData(data);
    });
    shortcut(QKeySequence::Cut, [m] {
        if (QMimeData *data = m->CutItemsToClipboard())
            QApplication::clipboard()->setMimeData(data);
    });
    shortcut(QKeySequence::Paste, [m] {
        m->PasteItemFromClipboard(QApplication::clipboard()->mimeData());
        // After a copy or a failed paste the clipboard keeps its content, so the user can paste
        // again.
        if (m->LastPasteOk && m->LastPasteWasCut)
            QApplication::clipboard()->clear(); // the cut files now live here
    });
    shortcut(QKeySequence::Delete, [this] { MenuReturned(ZMCtxtCmdDelete, QString()); });
}

void TfrmFolderViewWindow::MenuReturned(int result, const QString &createdPath)
{
    TIShellFolderList *m = FModel.get();
    if (result == ZMCtxtCmdRename) {
        if (const PFSItem focused = m->GetFSItemFocused())
            BeginRenameLater(focused->IndexInList);
        return;
    }
    if (result == ZMCtxtCmdDelete) {
        // To the Trash, through the file-operation engine (the list follows when it is done).
        m->LaunchFileOperation(ItemIdList(), {}, opRecycle, true, false, false);
        return;
    }
    // Rename and delete have returned by now without rereading the folder. Results from 1 to
    // ZMCtxtLastShellCmd may have changed it, so for these the list is read again.
    if (result <= 0 || result > ZMCtxtLastShellCmd)
        return; // nothing chosen, or a program command this window does not offer
    m->ReReadSource();
    // A new folder may be reported with a slash at its end: "/home/u/New/" is looked up as
    // "/home/u/New". The lookup comes after the reread, since the item was not in the list before.
    const QString created = createdPath.endsWith(u'/') ? createdPath.chopped(1) : createdPath;
    if (!created.isEmpty() && m->SetFocusedByFullPath(created)) {
        if (const PFSItem item = m->GetFSItemFocused())
            BeginRenameLater(item->IndexInList); // a new item is named at once
    }
    UpdateCaption();
}

void TfrmFolderViewWindow::BeginRenameLater(int index)
{
    // Once the closed menu has given the focus back, or the editor would lose it at once.
    const PFSItem item = FModel->GetFSItem(index);
    // The ID is kept and not the index, because the list may change before the timer fires and the
    // index could then mean another item. If the item has gone by then, no editor opens.
    const ItemIdList id = item ? item->FullID() : ItemIdList();
    QTimer::singleShot(0, this, [this, id] {
        if (const PFSItem again = FModel->GetFSItem(id)) {
            FFrame->CurrentListView()->setFocus();
            FBinding->BeginRename(again->IndexInList);
        }
    });
}

void TfrmFolderViewWindow::UpdateCaption()
{
    const QString caption = FModel->Address.isEmpty() ? ZMText("ZMTitle")
                                                      : ZMPathForDisplay(FModel->Address) + QStringLiteral(" - ") + ZMText("ZMTitle");
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

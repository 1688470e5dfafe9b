/*
 * Fills the frame's callbacks with lambdas over the model's items. The constructor registers for
 * background results, lets the model initialise, and then sets the query and action handlers. The
 * lambdas hold plain pointers, so the model must live as long as the frame may call them. A rename
 * spans several events: BeginRename notes which item is meant, and the edit handler looks up its
 * row again before it renames.
 */
#include "frmLV/uLVModelBinding.h"

#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/frmLVSyncsManager.h"
#include "platform/IconRegistry.h"
#include "Utils/uColorWord.h"
#include "Utils/uSettings.h"
#include "Utils/uThreadManager.h"
#include "Utils/uThumbnails.h"

#include <QAbstractItemView>
#include <QPainter>

TLVModelBinding::TLVModelBinding(TfrmLVSyncsManager *frame, TBaseFrmLVModel *model, QObject *parent)
    : QObject(parent), FFrame(frame), FModel(model)
{
    // This object is the key for registration, InitFS and removal alike; registering first means
    // that a result asked for during InitFS finds its callback.
    SharedThreadManager()->RegisterControl(this, [this](TCommonThreadRequest *request) {
        FModel->WMCommonThreadCallback(request);
    });
    FModel->InitFS(frame, this);
    BindQueries();
    BindActions();
}

TLVModelBinding::~TLVModelBinding()
{
    // The registered callback captures this, so it must go before the object does.
    SharedThreadManager()->UnRegisterControl(this);
}

void TLVModelBinding::BindQueries()
{
    TBaseFrmLVModel *m = FModel;
    // An index without an item gives null, and the state handlers below then leave the caller's
    // value as it came in.
    auto item = [m](int i) { return m->GetFSItem(i); };
    FFrame->OnLVQueryGetText = [m](int i, int col, QString &text) {
        text = m->ListviewGetText(i, col, ZMSettings::FormatSize);
    };
    FFrame->OnLVQueryImageIndex = [m](int i, int col, bool overlay, bool &ghosted, int &image) {
        m->ListviewGetImageIndex(i, col, overlay, ghosted, image);
    };
    FFrame->OnLVQueryInitItem = [m](int i) { m->InitFSItems(i, i); };
    FFrame->OnQuerySelectedState = [item](int i, bool &v) {
        if (const PFSItem it = item(i))
            v = it->Selected;
    };
    FFrame->OnQueryBoldedState = [item](int i, bool &v) {
        if (const PFSItem it = item(i))
            v = it->Bolded;
    };
    FFrame->OnQueryFolderState = [item](int i, bool &v) {
        if (const PFSItem it = item(i))
            v = it->IsFolder;
    };
    FFrame->OnQueryIsUpDirDotDot = [item](int i, bool &v) {
        if (const PFSItem it = item(i))
            v = it->IsUpDir;
    };
    FFrame->OnQueryIsNTFSCompressed = [item](int i, bool &v) {
        if (const PFSItem it = item(i))
            v = it->IsNTFSCompressed;
    };
    FFrame->OnLVQueryCustomColor = [m](int i, QColor &c) {
        const TColor color = m->GetItemTextColor(i);
        // An invalid QColor stands for an item without a colour of its own.
        c = color == clNone ? QColor() : ColorWordToQColor(color);
    };
    FFrame->OnLVQueryThumbnail = [m, item](int i, const QRect &r, QPainter *p) {
        m->GenerateThumbnail(i, true);
        const PFSItem it = item(i);
        if (!it)
            return;
        if (it->ThumbRqstFrmt && it->ThumbRqstFrmt->HasBitmap()) {
            it->ThumbRqstFrmt->DrawWithTransparency(*p, r.left(), r.top(), r.width(), r.height(), it->IsGhosted);
            return;
        }
        // Until the thumbnail arrives the item's icon stands in.
        bool ghosted = false;
        int image = -1;
        m->ListviewGetImageIndex(i, 0, false, ghosted, image);
        // The icon takes half the shorter side: a 120 by 96 cell gives 48 pixels, drawn from 24
        // left of and above the centre.
        const int size = qMin(r.width(), r.height()) / 2;
        const QPixmap pm = IconRegistry::Instance().Pixmap(image, size);
        if (!pm.isNull())
            p->drawPixmap(r.center() - QPoint(size / 2, size / 2), pm);
    };
}

void TLVModelBinding::BindActions()
{
    TBaseFrmLVModel *m = FModel;
    TfrmLVSyncsManager *f = FFrame;
    // The row that leads up is skipped, here and in the check box handler.
    FFrame->OnLVItemSelChngdByList = [m](int i, bool &selected) {
        if (const PFSItem it = m->GetFSItem(i); it && !it->IsUpDir)
            it->Selected = selected;
    };
    FFrame->OnQuerySelectionSnapShot = [m](QVector<bool> &snapshot) {
        snapshot.resize(m->Count());
        for (int i = 0; i < m->Count(); ++i)
            snapshot[i] = m->Item(i)->Selected;
    };
    FFrame->OnLVItemCheckClicked = [m, f](int i) {
        if (const PFSItem it = m->GetFSItem(i); it && !it->IsUpDir) {
            it->Selected = !it->Selected;
            f->RepaintItem(i);
        }
    };
    FFrame->OnLVItemDblClick = [this, m](int i) {
        if (i < 0)
            return;
        // ListViewDblClick takes no row, so the focus is moved to the clicked one first.
        m->SetFocusedItem(i, false);
        m->ListViewDblClick();
        emit LocationMayHaveChanged();
    };
    // The key comes by reference and is set to 0 once handled; F2 counts as handled even when the
    // rename is refused.
    FFrame->OnLVQueryKeyDown = [this, m, f](int &key, Qt::KeyboardModifiers mods) {
        if (key == Qt::Key_F2 && !f->IsEditing()) {
            const int i = f->FocusedItemIndex();
            BeginRename(i);
            key = 0;
        } else if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter) {
            m->ListViewKeyDown(key, mods);
            key = 0;
            emit LocationMayHaveChanged();
        }
    };
    FFrame->OnQueryEdited = [this, m, f](int, QString &name) {
        // The row handed in is ignored, since a re-read may have moved the item while the editor
        // was open.
        const int i = RenamedItemIndex();
        if (i < 0) {
            f->EditStop(); // the item left the list meanwhile
            return;
        }
        const bool renamed = m->RenameItem(i, name);
        // When neither holds, the editor stays open and the user can try another name.
        if (renamed || (RenameWasDeclined && RenameWasDeclined())) {
            // Done (or the user kept the existing file): the editor closes, also
            // when the window is not active and the focus cannot move.
            f->EditStop();
            f->CurrentListView()->setFocus();
        }
    };
    FFrame->OnLVQueryHeaderClick = [m](int column, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button != Qt::LeftButton)
            return;
        // A click on the column already sorted by flips the direction before sorting; a click on
        // another column leaves the direction alone here.
        if (column == m->SortColumnIndex())
            m->SetSortOrderAsc(!m->SortOrderAsc());
        m->SortList(column);
    };
}

void TLVModelBinding::BeginRename(int index)
{
    const PFSItem item = FModel->GetFSItem(index);
    if (!item)
        return;
    if (!FModel->IsItemRenamable(index)) {
        if (OnErrorMessage)
            OnErrorMessage(FModel->RenameRefusalText(index));
        return;
    }
    // The identity is stored before the editor opens, because the edit handler finds the row by
    // it.
    FRenamedItem = item;
    FRenamedID = item->FullID();
    FRenamedName = FModel->GetDisplaynameForRenaming(index);
    FFrame->EditBegin(index, FRenamedName);
}

int TLVModelBinding::RenamedItemIndex() const
{
    // Listed items are found again by their ID list (a re-read makes new
    // records); entries without one by their record, whose address a new
    // record may reuse: the name must match too.
    const QList<PFSItem> &items = std::as_const(*FModel).Items();
    // If the record of "a.txt" is freed and its address goes to "b.txt", indexOf still finds a
    // row, but the names differ and the result is -1.
    const PFSItem item = FRenamedID.IsNone() ? FRenamedItem : FModel->GetFSItem(FRenamedID);
    const int index = int(items.indexOf(item));
    if (index < 0 || FModel->GetDisplaynameForRenaming(index) != FRenamedName)
        return -1;
    return index;
}

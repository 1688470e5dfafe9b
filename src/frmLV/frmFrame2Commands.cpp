// The pane's commands on the list: view mode, hidden items, sorting,
// renaming and the display filter.
#include "frmLV/frmFrame2.h"

#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uTaskDialog.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>

TLVViewMode TFrame2::ViewMode() const { return FViews->ViewMode(); }

// The view changes first, then the tool button and the listeners are brought in line with it.
// vmReport and vmReportLarge share the detailed icon as the fallback case.
void TFrame2::SetViewMode(TLVViewMode mode)
{
    FViews->SetViewMode(mode);
    const QStyle::StandardPixmap icon = mode == vmList                       ? QStyle::SP_FileDialogListView
                                        : mode == vmIcon || mode == vmThumbs ? QStyle::SP_FileDialogContentsView
                                                                             : QStyle::SP_FileDialogDetailedView;
    FStatusBars->ViewModeButton()->setIcon(style()->standardIcon(icon));
    // The flag does not follow the icon groups: vmThumbs and vmIcon share an icon, yet vmThumbs
    // sends true and vmIcon false.
    Notify(pcViewStyleWithThumb, mode == vmReportLarge || mode == vmThumbs);
}

void TFrame2::SetListsCheckBoxPopup(QMenu *menu) { FViews->SetCheckBoxPopupMenu(menu); }

void TFrame2::SetShowSystemAndHidden(bool value)
{
    if (value == FShowSystemAndHidden)
        return;
    // Stored before the controller is tested, so a call without a controller still records the
    // choice.
    FShowSystemAndHidden = value;
    if (!FControler)
        return;
    FControler->SetShowHiddenAndSystem(value);
    FCrumbBar->ShowHidden = value;
    FSidePanels->SetShowHidden(value);
    // Setting the path to the folder already shown lists it again under the new rule. This comes
    // after the controller, the crumb bar and the side panels have received the value.
    FControler->SetPath(Shown()->FullPIDL, ItemIdList(), 0);
    UpdateAfterPathChange();
}

// Needs a controller. With applyImmediately false the column and direction are only recorded, and
// the rows stay as they are.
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
    // Sorting again by the current column and direction puts the new flag into effect without
    // changing what the user chose.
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
    // Sorting moves rows, so an open name editor is closed before its row can shift under it.
    if (FViews->IsEditing())
        FViews->EditStop();
    bool ascending = true;
    // A second click on the sorted column reverses it: ascending becomes descending. A newly
    // chosen name column starts ascending, a newly chosen date column descending.
    if (column == FControler->SortColumn())
        ascending = !FControler->SortOrderAsc();
    else
        ascending = !Shown()->ColumnIsDate(column); // dates start with the newest
    SortList(column, ascending, true);
}

void TFrame2::LVQueryHeaderClick(int column, Qt::MouseButton button)
{
    // The right button belongs to the header's own menu, so it must not sort as well.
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
    FInfoTips.HideInfoTip();
    FocusList();
    const int i = FViews->FocusedItemIndex();
    const PFSItem it = Shown()->GetFSItem(i);
    // The index may match no item, and ".." cannot be renamed; both end in a beep before
    // IsItemRenamable is asked.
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
    // The item is remembered by its full ID rather than its index, because an index stops naming
    // the same item once the list is sorted or read again.
    FRenamedID = it->FullID();
    FViews->EditBegin(i, Shown()->GetDisplaynameForRenaming(i));
    Notify(pcFrame2Focused, false);
}

void TFrame2::ResetFilter(const TFilterAttributes &filter)
{
    // The flags are read from the cleaned rule, not from the argument, so FDirIsFiltered agrees
    // with the rule the model receives.
    const TFilterAttributes rule = WithoutEmptyMask(filter);
    FDirIsFiltered = rule.bFilterOnFN || rule.bFilterOnModDate || rule.bFilterOnCreatDate
                     || rule.bFilterOnLastAccDate || rule.bFilterOnAttr;
    Shown()->FilterAttrs = rule;
}

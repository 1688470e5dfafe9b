// The pane follows its folder: what changes when another folder is shown,
// the refresh with focus, selection and scroll kept, and the folder watch.
#include "frmLV/frmFrame2.h"
#include "frmLV/frmFrame2Menus.h"

#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "platform/FindData.h"
#include "platform/uDirectoryWatch.h"
#include "platform/uPosixFiles.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"


#include <chrono>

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
    FInfoTips.HideInfoTip();
    // The drives panel is a way to another folder: once there, it closes,
    // however the pane got there (a key, the ribbon, a button of its own).
    if (FSidePanels->DrivesPaneOpen())
        FSidePanels->HideDrivesPane();
    if (FViews->IsEditing())
        FViews->EditStop();
    FMenus->AbortDirSize();
    c->AbortCalcDirSize();
    if (shown->Path != FPath)
        shown->DeselectAll();

    ShowLocationInCrumbs();
    FCrumbBar->SetFilteredButtonVisible(FDirIsFiltered);
    FStatusBars->ShowDiskSpace(shown->PathIsVirtualFolder ? QString() : shown->Path);
    FSidePanels->FollowPath();
    SetAppHintToSelectionState();
    UpdateCrumbHint();
    if (c->IsListingInProgress())
        FListingTimer.start(); // a big folder, or a server that takes its time

    if (!shown->DisplayName.trimmed().isEmpty())
        FTabs->FollowFolder();
    if (!FPath.isEmpty())
        Notify(pcPathChanged, true);
    // The owner has heard of the path: the model shown is asked again.
    if (Shown()->Path.compare(FPath, Qt::CaseInsensitive) != 0 || Shown()->Path != FPath)
        FollowNewFolder();
    // Also when the folder stayed: a pick from the history may lead to the
    // folder shown, from another place in the history.
    Notify(pcBackWard, FHistory.CanGoBackward());
    Notify(pcForward, FHistory.CanGoForward());
}

void TFrame2::FollowNewFolder()
{
    FPath = Shown()->Path;
    FPendingRestore = nullptr; // another folder: nothing of the last one comes back
    FAwaitedRefresh.reset();
    FCurrentLastModificationDate = ReturnLastModificationDate(FPath);
    if (!FPrevClicked) {
        if (FControler->Can(&TLocationCapabilities::KeepFolderIDs))
            FHistory.AddPIDL(Shown()->FullPIDL);
        else
            FHistory.AddPath(FPath);
    }
    if (Shown()->PathIsVirtualFolder)
        FWatch->SetActive(false);
    else if (ZMPosix::IsFolder(FPath))
        WatchFolder();
    FWatchCanRefresh = true; // a new folder: its first outside change shows at once
}

void TFrame2::WatchFolder()
{
    // Watching a folder costs the system a pass over the entries it
    // holds in memory (all of a folder just listed): a big folder's
    // watch is set at the next turn, and a change made meanwhile
    // (the folder's date moved) is read then.
    if (!FControler->IsListingInProgress() && Shown()->Count() < WatchLaterFrom) {
        FWatch->SetDirectory(FPath);
        FWatch->SetActive(true);
        return;
    }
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
    FInfoTips.HideInfoTip();
    const qint64 date = ReturnLastModificationDate(FPath);
    if (forceRefresh || Shown()->PathIsVirtualFolder || date != FCurrentLastModificationDate || date == -1)
        FChangeInFolder = true;
    FIsRefreshing = false;
    RefreshListIfChangeInFolder();
}

bool TFrame2::LeaveVanishedFolder()
{
    const ItemIdList full = Shown()->FullPIDL;
    if (!FControler->Can(&TLocationCapabilities::BrowseFolders) || full.IsNone() || PIDLIsReachable(full))
        return false;
    // The folder vanished: its nearest reachable ancestor, with it preselected.
    ItemIdList up = full;
    while (!up.IsDesktop() && !PIDLIsReachable(up))
        up = up.Parent();
    FControler->SetPath(up, full, 0);
    FIsRefreshing = false;
    UpdateAfterPathChange();
    FocusList();
    return true;
}

TFrame2::TRefreshRestore TFrame2::StateBeforeReRead()
{
    TRefreshRestore state;
    TCommonFrmLVModel *shown = Shown();
    if (FAwaitedRefresh && FPendingRestore && FControler->ListingEndIsAwaited()) {
        // Read again while the rows of the last read still come: what that
        // read is to give back still is, not the state of the rows so far
        // (unless some were selected meanwhile).
        state = *FAwaitedRefresh;
        state.Saved = FSelection.SaveCurrentSelection(true) || state.Saved;
        return state;
    }
    state.Offset = FViews->OffsetXY();
    if (const int fi = FViews->FocusedItemIndex(); fi >= 0 && shown->GetFSItem(fi)) {
        state.FocusedIndex = fi;
        state.FocusedName = shown->GetItemName(fi, false);
        if (state.FocusedName.isEmpty()) {
            state.FocusedName = shown->GetFSItem(fi)->DisplayName;
            state.ByDisplayName = true;
        }
    }
    state.Saved = FSelection.SaveCurrentSelection(true);
    return state;
}

void TFrame2::RestoreAfterReRead(const TRefreshRestore &state)
{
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
                FSelection.RestoreSelection();
        });
    else if (state.Saved)
        FSelection.RestoreSelection();
    FViews->SetOffsetXY(state.Offset);
    // The focus may rest on another item now (the old one went): its commands follow it.
    emit QueryFocusedItemChanged();
}

void TFrame2::RefreshListIfChangeInFolder()
{
    if (!FControler || FIsRefreshing)
        return;
    FIsRefreshing = true;
    if (LeaveVanishedFolder())
        return;
    if (!FChangeInFolder) {
        FIsRefreshing = false;
        return;
    }
    const TRefreshRestore state = StateBeforeReRead();
    FViews->BeginUpdate();
    FControler->ReReadSource();
    UpdateAfterPathChange();
    // Focus, selection and scroll position come back once the folder is
    // complete (a big folder arrives in parts).
    FAwaitedRefresh.reset();
    if (FControler->ListingEndIsAwaited()) {
        FPendingRestore = [this, state] { RestoreAfterReRead(state); };
        FAwaitedRefresh = state;
    } else {
        RestoreAfterReRead(state);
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
    FSelection.FinishSelectionRestore(); // the rows compared carry their whole selection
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
    if (!shell->ReReadByDifference([this, shell](bool applied) { ChangesReRead(applied, shell); }))
        return false;
    FChangeInFolder = false;
    FWatch->Rearm();
    return true;
}

void TFrame2::ChangesReRead(bool applied, TCommonFrmLVModel *shell)
{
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
}

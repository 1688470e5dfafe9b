// What the window's commands run, bound to their actions (BuildActions).
#include "app/frmMainGui.h"

#include "app/frmRibbon.h"
#include "Utils/uSettings.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/uElevation.h"
#include "viewer/uListerManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTabBar>
#include <QToolBar>

namespace {

// Panes that move through folders (not search results) can swap or share them.
bool BothBrowseFolders(const TFrame2 *one, const TFrame2 *other)
{
    return one->Can(&TLocationCapabilities::BrowseFolders) && other->Can(&TLocationCapabilities::BrowseFolders);
}

} // namespace

// The list's commands: going places, the clipboard, operations, selection, sorting.
void TfrmMainGui::BindListActions()
{
    OnAction(TActionId::ExitZM, [this] {
        Action(TActionId::CloseToTray)->setChecked(false);
        close();
    });
    OnSideAction(TActionId::GotoRoot, [](TFrame2 *p) { p->tbToolRootClick(); });
    OnSideAction(TActionId::GoUpDir, [](TFrame2 *p) { p->GoUpDir(); });
    OnSideAction(TActionId::Refresh, [](TFrame2 *p) { p->tbToolRefreshClick(true); });
    OnSideAction(TActionId::Backward, [](TFrame2 *p) { p->tbHistPrevClick(); });
    OnSideAction(TActionId::Forward, [](TFrame2 *p) { p->tbHistNextClick(); });
    OnAction(TActionId::RefreshBoth, [this] { RefreshBoth(); });
    OnAction(TActionId::CutItems, [this] {
        if (FFocused)
            if (QMimeData *data = FFocused->Controler()->ModelInUse()->CutItemsToClipboard())
                QApplication::clipboard()->setMimeData(data);
    });
    OnAction(TActionId::CopyItems, [this] {
        if (FFocused)
            if (QMimeData *data = FFocused->Controler()->ModelInUse()->CopyItemsToClipboard())
                QApplication::clipboard()->setMimeData(data);
    });
    OnAction(TActionId::PasteItems, [this] { Paste(); });
    OnAction(TActionId::Recycle, [this] { RecycleOrKill(okRecycle); });
    OnAction(TActionId::Kill, [this] { RecycleOrKill(okKill); });
    OnAction(TActionId::TrashRestore, [this] { RestoreFromTrash(); });
    OnAction(TActionId::TrashEmpty, [this] { EmptyTrash(); });
    OnAction(TActionId::CopyToOtherList, [this] {
        OperationToPane(okCopy, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    OnAction(TActionId::MoveToOtherList, [this] {
        OperationToPane(okMove, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    OnAction(TActionId::MakeShortcut, [this] {
        OperationToPane(okCreateShortcut, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    OnAction(TActionId::CreateArchive, [this] {
        OperationToPane(okPack, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    OnAction(TActionId::UnArchive, [this] {
        OperationToPane(okExtract, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    OnAction(TActionId::Rename, [this] {
        if (FFocused && FFocused->FocusedItem())
            FFocused->RenameFocused();
    });
    OnAction(TActionId::CalcOneDirSize, [this] { CalcFolderSize(false); });
    OnAction(TActionId::CalcDirsSizes, [this] { CalcFolderSize(true); });
    OnAction(TActionId::SelAllItems, [this] { if (FFocused) FFocused->SelectAll(true); });
    OnAction(TActionId::SelOnlyFiles, [this] { if (FFocused) FFocused->SelectAll(false); });
    OnAction(TActionId::DeselAll, [this] { if (FFocused) FFocused->DeselectAll(); });
    OnAction(TActionId::InvertSel, [this] { if (FFocused) FFocused->Inverserlaselection(); });
    OnAction(TActionId::RestoreSelection, [this] { if (FFocused) FFocused->RestoreSelection(); });
    // Names, folders or full paths of the focused item or of the list. Names
    // here have no 8.3 form: the "(8.3)" commands copy the names as they are.
    // Each of the three texts has four commands: one, a list, and both again as "(8.3)".
    const TActionId copyTexts[] = {TActionId::CopyFileName, TActionId::CopyFileDir, TActionId::CopyFilePath};
    for (int what = 0; what < 3; ++what)
        for (int variant = 0; variant < 4; ++variant)
            OnAction(TActionId(int(copyTexts[what]) + variant),
                     [this, what, list = variant % 2 == 1] { CopyItemTexts(what, list); });
    OnAction(TActionId::ShowPropItem, [this] { if (FFocused) FFocused->Controler()->ModelInUse()->ShowProperties(false); });
    OnAction(TActionId::PropDir, [this] { if (FFocused) FFocused->Controler()->ModelInUse()->ShowProperties(true); });
    OnAction(TActionId::ExecuteShell, [this] { if (FFocused) FFocused->ExecuteFocusedItem(); });
    OnAction(TActionId::Edit, [this] { EditFocusedFile(); });
    OnAction(TActionId::ForceInArchive, [this] {
        if (!FFocused || !FFocused->Controler())
            return;
        FFocused->Controler()->ForceInArchive(); // the next opening tries the file as an archive
        FFocused->ExecuteFocusedItem();
    });
    OnAction(TActionId::EditPath, [this] { if (FFocused) FFocused->EditCrumb(); });
    OnAction(TActionId::ShowHideHiddenItems, [this] {
        ZMSettings::ShowHiddenSystem = Action(TActionId::ShowHideHiddenItems)->isChecked();
        for (TFrame2 *p : {FFrame21, FFrame22})
            p->SetShowSystemAndHidden(ZMSettings::ShowHiddenSystem);
    });
    OnAction(TActionId::SortFolder, [this] {
        ZMSettings::SortFolders = Action(TActionId::SortFolder)->isChecked();
        for (TFrame2 *p : {FFrame21, FFrame22})
            p->Controler()->SetFolderMustBeSorted(ZMSettings::SortFolders);
    });
    OnAction(TActionId::SortWithLogicalOrder, [this] {
        ZMSettings::SortWithLogicalOrder = Action(TActionId::SortWithLogicalOrder)->isChecked();
        for (TFrame2 *p : {FFrame21, FFrame22})
            p->Controler()->SetSortWithLogicalOrder(ZMSettings::SortWithLogicalOrder);
    });

    // Pane options the panes read as they draw and act: stored at once.
    const std::pair<TActionId, bool *> paneOptions[] = {
        {TActionId::LVCheckBoxes, &ZMSettings::ShowCheckBoxes},
        {TActionId::LVRectangleMarquee, &ZMSettings::ShowRectangleMarquee},
        {TActionId::ThumbInInfoTip, &ZMSettings::ThumbnailInInfotip},
        {TActionId::LVAutoShowInfotip, &ZMSettings::AutoShowInfotip},
    };
    for (const auto &[id, setting] : paneOptions) {
        // Run when checked from the code too (the settings applied).
        QAction *action = OnAction(id, {});
        connect(action, &QAction::toggled, this, [this, setting = setting](bool on) {
            *setting = on;
            for (TFrame2 *p : {FFrame21, FFrame22})
                p->Views()->RepaintAll();
        });
    }
    OnAction(TActionId::ShowTooltip, [this] {
        if (FFocused && FFocused->Controler())
            FFocused->DisplayItemInfoTip(FFocused->Controler()->GetFocusedItemIndex(), false);
    });
    // Placeholders the menus bind to.
    OnAction(TActionId::Dummy, [] {});
    OnAction(TActionId::DummySort, [] {});
}

// Commands between the panes, their folder tabs, side panels and arrangement.
void TfrmMainGui::BindPaneActions()
{
    OnAction(TActionId::OpenInOppositePane, TActionSide::Left, [this] { OpenInOppositePane(FFrame21); });
    OnAction(TActionId::OpenInOppositePane, TActionSide::Right, [this] { OpenInOppositePane(FFrame22); });
    OnAction(TActionId::LeftIsRight, [this] {
        TFrame2 *other = GetOppositePane();
        if (!FFocused || !other || !BothBrowseFolders(FFocused, other)) {
            QApplication::beep();
            return;
        }
        FFocused->ChangePath(other->FullPIDL(), ItemIdList());
    });
    OnAction(TActionId::InvertLists, [this] {
        TFrame2 *other = GetOppositePane();
        if (!FFocused || !other || !BothBrowseFolders(FFocused, other)) {
            QApplication::beep();
            return;
        }
        const ItemIdList mine = FFocused->FullPIDL();
        const ItemIdList theirs = other->FullPIDL();
        FFocused->ChangePath(theirs, ItemIdList());
        other->ChangePath(mine, ItemIdList());
    });

    // Folder tabs of the focused pane.
    OnAction(TActionId::TCFNew, [this] { if (FFocused) FFocused->NewPageClick(); });
    OnAction(TActionId::TCFNewBack, [this] { if (FFocused) FFocused->NewPageBackGroundClick(); });
    OnAction(TActionId::TCFDelete, [this] {
        if (FFocused)
            FFocused->CloseThisPage(FFocused->TabBar()->currentIndex());
    });
    OnAction(TActionId::TCFScrollLeft, [this] { if (FFocused) FFocused->TCFScrollLeftExecute(); });
    OnAction(TActionId::TCFScrollRight, [this] { if (FFocused) FFocused->TCFScrollRightExecute(); });
    OnAction(TActionId::TCFToggleLock, [this] {
        if (FFocused)
            FFocused->ToggleLockPage(FFocused->TabBar()->currentIndex());
    });
    OnAction(TActionId::TCFAllUnlocked, [this] { if (FFocused) FFocused->CloseAllUnlockedPageClick(); });
    OnSideAction(TActionId::ShowHideFolderTab, [](TFrame2 *p) { p->ShowHideTabFoldersClick(); });
    OnAction(TActionId::MakeDir, [this] { if (FFocused) FrameQueryShellNew(FFocused, -2); });
    OnAction(TActionId::DiskProperties, [this] { if (FFocused) FrameQueryMoreDiskInfos(FFocused); });
    OnSideAction(TActionId::ShowHideTree, [](TFrame2 *p) { p->spShellTreeClick(); });
    OnSideAction(TActionId::ShowHideDrivePane, [](TFrame2 *p) { p->ShowDrivesPane(); });
    OnAction(TActionId::TCFShowHideTabFolders, [this] {
        if (FFocused && FFocused->Can(&TLocationCapabilities::BrowseFolders))
            FFocused->ShowHideTabFoldersClick();
    });
    OnAction(TActionId::TCFDeleteByMenu, [this] {
        if (FFocused && FFocused->TabFolder() && FFocused->TabFolder()->TabUnderPopup >= 0)
            FFocused->CloseThisPage(FFocused->TabFolder()->TabUnderPopup);
    });

    // Pane arrangement.
    OnAction(TActionId::EqualizeBothPanels, [this] { ArrangePanes(50); });
    OnAction(TActionId::MaximizeLeft, [this] { ArrangePanes(100); });
    OnAction(TActionId::MaximizeRight, [this] { ArrangePanes(0); });
    for (int percent = 20; percent <= 80; percent += 10)
        OnAction(TActionId(int(TActionId::Split20_80) + percent / 10 - 2), [this, percent] { ArrangePanes(percent); });
}

// The window's own commands: tools, menus, dialogs and what it shows.
void TfrmMainGui::BindWindowActions()
{
    OnAction(TActionId::Escape, [this] { RunEscapeCascade(); });
    OnAction(TActionId::CmdLine, [this] { OpenTerminal(false); });
    OnAction(TActionId::CmdLineAdmin, [this] { OpenTerminal(true); });
    OnAction(TActionId::NewInstance, [this] { StartNewInstance(false); });
    OnAction(TActionId::NewInstanceAdmin, [this] { StartNewInstance(true); });
    // Without pkexec nothing runs as administrator: say so rather than fail.
    if (ZMElevation::PkexecPath().isEmpty())
        for (const TActionId id : {TActionId::CmdLineAdmin, TActionId::NewInstanceAdmin}) {
            Action(id)->setEnabled(false);
            Action(id)->setToolTip(ZMText("frmMainNoElevation"));
        }

    // The tools, each started as a process of its own.
    OnAction(TActionId::Diff, [this] { CompareItems(); });
    OnAction(TActionId::DiffPaths, [this] { CompareFolders(); });
    OnAction(TActionId::Preferences, [this] { ShowPreferences(); });
    OnAction(TActionId::Hash, [this] { StartHashTool(); });
    OnAction(TActionId::DupFinder, [this] { StartDupFinder(); });
    OnAction(TActionId::QuickView, [this] { ActQuickView(nullptr); });
    OnAction(TActionId::QuickViewOut, [this] { StartExternalViewer(); });
    OnAction(TActionId::CloseAllListers, [this] {
        FListerManager->ClearButEmbedded();
        ExternalViewerTerminated();
    });
    ExternalViewerTerminated(); // none runs yet

    // Menus of the focused pane, opened from the keyboard.
    OnAction(TActionId::ShowCtxtItem, [this] { if (FFocused) FFocused->ContextPopup(true, false); });
    OnAction(TActionId::ShowCtxtMenuDir, [this] {
        if (FFocused && FFocused->Can(&TLocationCapabilities::BrowseFolders))
            FFocused->ZMCrumbContextPopup(QPoint(-1, -1), -1);
    });
    OnAction(TActionId::ShowPopupLst, [this] {
        if (FFocused)
            FFocused->ShowPopupFolder(FFocused->Views()->mapToGlobal(QPoint(0, 0)));
    });
    OnSideAction(TActionId::History, [this](TFrame2 *p) {
        if (p->Can(&TLocationCapabilities::BrowseFolders))
            ShowHistoryMenu(p);
    });

    // The filter dialog in its three uses.
    OnAction(TActionId::SearchForShellItem, [this] { SearchForShellItem(); });
    OnAction(TActionId::FilterSetting, [this] { ShowFilterDialog(fuFilterList); });
    OnAction(TActionId::FilterSelection, [this] { ShowFilterDialog(fuSelect); });
    OnAction(TActionId::FilterDeselection, [this] { ShowFilterDialog(fuDeselect); });

    OnAction(TActionId::FolderTabBottom, [this] {
        SetFolderTabsAtBottom(Action(TActionId::FolderTabBottom)->isChecked());
    });
    OnAction(TActionId::SendToTray, [this] {
        ZMSettings::PutInSysTray = Action(TActionId::SendToTray)->isChecked();
    });
    OnAction(TActionId::CloseToTray, [this] {
        ZMSettings::PutInSysTrayOnClose = Action(TActionId::CloseToTray)->isChecked();
    });
    OnAction(TActionId::ShowMainTB, [this] {
        FTbMain->setVisible(Action(TActionId::ShowMainTB)->isChecked());
    });
    OnAction(TActionId::ShowHideCentreBar, [this] {
        ZMSettings::CentralToolBarVisible = Action(TActionId::ShowHideCentreBar)->isChecked();
        FTbCenter->setVisible(ZMSettings::CentralToolBarVisible);
    });
}

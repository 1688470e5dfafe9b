// The window's actions: made from the action table, bound to what each
// command runs (BuildActions), and the commands the bindings call.
#include "app/frmMainGui.h"

#include "Utils/libFileUtils.h"

#include "app/frmRibbon.h"
#include "app/uFrame2OperationManager.h"
#include "app/uToolLaunchers.h"
#include "Utils/libShellExecute.h"
#include "Utils/uOperationService.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uTrashCommands.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/uElevation.h"
#include "platform/uOSServices.h"
#include "platform/uPaths.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uProgramSearch.h"
#include "platform/uThemeIcon.h"
#include "viewer/uListerManager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

namespace {

// A theme icon, or the style's own picture where the desktop has no icon
// theme. Only an icon with such a picture is looked up in the theme now; the
// others are looked up where they are first drawn.
QIcon ThemeIcon(const char *name)
{
    static const QHash<QString, QStyle::StandardPixmap> fallbacks = {
        {"go-previous", QStyle::SP_ArrowBack},        {"go-next", QStyle::SP_ArrowForward},
        {"go-up", QStyle::SP_FileDialogToParent},     {"go-top", QStyle::SP_DriveHDIcon},
        {"view-refresh", QStyle::SP_BrowserReload},   {"view-list-details", QStyle::SP_FileDialogDetailedView},
        {"view-list-text", QStyle::SP_FileDialogInfoView}, {"view-list-icons", QStyle::SP_FileDialogContentsView},
        {"view-list-compact", QStyle::SP_FileDialogListView}, {"view-preview", QStyle::SP_FileIcon},
        {"tab-new", QStyle::SP_FileDialogNewFolder},  {"object-flip-horizontal", QStyle::SP_BrowserReload},
        {"user-trash", QStyle::SP_TrashIcon},         {"edit-delete", QStyle::SP_DialogDiscardButton},
        {"utilities-terminal", QStyle::SP_ComputerIcon}, {"window-new", QStyle::SP_TitleBarNormalButton},
        {"application-exit", QStyle::SP_DialogCloseButton}, {"document-open", QStyle::SP_DialogOpenButton},
    };
    const QString key = QString::fromLatin1(name);
    QIcon icon = ZMThemeIcon(key);
    if (const auto fallback = fallbacks.constFind(key); fallback != fallbacks.cend() && icon.isNull())
        icon = QApplication::style()->standardIcon(fallback.value());
    return icon;
}

// A command's icon: the ribbon's picture where the icon theme has it, else
// its own. The theme is asked now only where the two differ.
QIcon ActionIcon(const TActionSpec &spec)
{
    if (!spec.Icon)
        return spec.RibbonIcon ? ZMThemeIcon(QString::fromLatin1(spec.RibbonIcon)) : QIcon();
    if (spec.RibbonIcon && qstrcmp(spec.RibbonIcon, spec.Icon) != 0)
        if (const QIcon preferred = ZMThemeIcon(QString::fromLatin1(spec.RibbonIcon)); !preferred.isNull())
            return preferred;
    return ThemeIcon(spec.Icon);
}

// Panes that move through folders (not search results) can swap or share them.
bool BothBrowseFolders(const TFrame2 *one, const TFrame2 *other)
{
    return one->Can(&TLocationCapabilities::BrowseFolders) && other->Can(&TLocationCapabilities::BrowseFolders);
}

// A caption without its mnemonic marks ("&&" is an ampersand of the text).
QString WithoutMnemonics(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        text += caption.at(i);
    }
    return text;
}

} // namespace

// ----------------------------------------------------------------- actions

void TfrmMainGui::MakeActions()
{
    for (const TActionSpec &spec : ActionSpecs()) {
        const QIcon icon = ActionIcon(spec);
        for (const TActionSide side : ActionVariants(spec.Id)) {
            auto *action = new QAction(ZMText(ActionTextKey(spec.Id, side)), this);
            action->setObjectName(ActionName(spec.Id, side));
            action->setIcon(icon);
            // A view's state shows on its sides' variants.
            action->setCheckable(spec.Checkable && (spec.Sides != TActionSides::BySide || side != TActionSide::Focused));
            addAction(action);
            FActions[int(spec.Id)][int(side)] = action;
        }
    }
    ApplyActionTexts();
}

void TfrmMainGui::ApplyActionTexts()
{
    // A command's hint is its text of the language table ("...Hint" after the
    // caption's key); a command that has none is described by its caption,
    // which its tool tip shows too.
    const TZMLanguageTable &table = TZMLanguageTable::Instance();
    for (const TActionSpec &spec : ActionSpecs())
        for (const TActionSide side : ActionVariants(spec.Id)) {
            const QString key = ActionTextKey(spec.Id, side);
            QAction *action = Action(spec.Id, side);
            if (table.HasKey(key))
                action->setText(ZMText(key));
            const QString hintKey = key + QStringLiteral("Hint");
            action->setStatusTip(table.HasKey(hintKey) ? ZMText(hintKey) : WithoutMnemonics(action->text()));
        }
}

QAction *TfrmMainGui::Action(TActionId id, TActionSide side) const
{
    QAction *action = FActions[int(id)][int(side)];
    Q_ASSERT_X(action, "TfrmMainGui::Action", "a variant the command does not have");
    return action;
}

QAction *TfrmMainGui::OnAction(TActionId id, TActionSide side, const std::function<void()> &run)
{
    QAction *action = Action(id, side);
    // While a pane's folder tree has the focus, an item command acts on the
    // tree's folder, wherever it was chosen.
    const std::function<void()> guarded = run ? std::function<void()>([this, id, side, run] {
        if (!RunOnTreeNode(id, side))
            run();
    }) : std::function<void()>();
    if (guarded)
        connect(action, &QAction::triggered, this, guarded);
    FRuns[int(id)][int(side)] = guarded;
    FHandled[int(id)] = true;
    return action;
}

QAction *TfrmMainGui::OnAction(TActionId id, const std::function<void()> &run)
{
    return OnAction(id, TActionSide::Focused, run);
}

TFrame2 *TfrmMainGui::PaneOfSide(TActionSide side) const
{
    return side == TActionSide::Left ? FFrame21 : side == TActionSide::Right ? FFrame22 : FFocused.data();
}

// The focused-pane action and its fixed left and right variants. By side, the
// focused-pane action runs the variant of the focused pane and beeps without one.
// A command that walks the history runs the variant of a main pane's side
// while it is enabled, and beeps when that side has no way to go.
void TfrmMainGui::OnSideAction(TActionId id, const std::function<void(TFrame2 *)> &run, bool walksHistory)
{
    const bool bySide = ActionSpec(id).Sides == TActionSides::BySide;
    OnAction(id, [this, run, bySide, walksHistory, id] {
        // By side: a search pane has no variant of its own. Its results are
        // no place of a history: Back and Forward do nothing there.
        if (!FFocused || ((bySide || walksHistory) && !IsMainPane(FFocused))) {
            if (bySide)
                Beep();
            return;
        }
        if (walksHistory) {
            QAction *variant = Action(id, IsLeft(FFocused) ? TActionSide::Left : TActionSide::Right);
            if (variant->isEnabled())
                variant->trigger();
            else
                Beep();
            return;
        }
        if (bySide)
            Action(id, IsLeft(FFocused) ? TActionSide::Left : TActionSide::Right)->trigger();
        else
            run(FFocused);
    });
    // A side's variant acts on its pane while the side shows it: behind a
    // search or Preview sheet the folder would change unseen.
    for (const TActionSide side : {TActionSide::Left, TActionSide::Right})
        OnAction(id, side, [this, run, side, bySide] {
            TFrame2 *pane = PaneOfSide(side);
            if (bySide || (side == TActionSide::Left ? FPcLeft : FPcRight)->currentWidget() == pane)
                run(pane);
        });
}

bool TfrmMainGui::RunPaneKey(TFrame2 *pane, QKeyCombination key)
{
    // The keypad's arrows are the arrows.
    const QKeyCombination plain(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
    for (const TActionSpec &spec : ActionSpecs())
        for (const TActionKey &bound : spec.Keys)
            if (bound.Context == TKeyContext::PaneList && (bound.Key == key || bound.Key == plain)) {
                FFocused = pane;
                // The list's keys act on the list's pane as they always did,
                // also where the window's bars offer the command to no pane
                // (a search pane).
                QAction *action = Action(spec.Id, bound.Side);
                if (action->isEnabled())
                    action->trigger();
                else if (const auto &run = FRuns[int(spec.Id)][int(bound.Side)])
                    run();
                return true;
            }
    // Copy and Cut with nothing they can take (".." focused, nothing
    // selected) are disabled, so their keys reach the list: the key still
    // says why nothing went to the clipboard. (Where the location offers no
    // clipboard for its items, the key stays silent.)
    TCommonFrmLVModel *shown = pane->Controler() ? pane->Controler()->ModelInUse() : nullptr;
    const bool nothingToTake = shown && shown->ActionItems().isEmpty();
    for (const TActionSpec &spec : ActionSpecs())
        if (nothingToTake && (spec.Id == TActionId::CopyItems || spec.Id == TActionId::CutItems))
            for (const TActionKey &bound : spec.Keys)
                if (bound.Context == TKeyContext::Window && (bound.Key == key || bound.Key == plain)
                    && !Action(spec.Id, bound.Side)->isEnabled()) {
                    FFocused = pane;
                    if (const auto &run = FRuns[int(spec.Id)][int(bound.Side)])
                        run();
                    return true;
                }
    // The window's keypad keys (Num + and Num -) reach the list as keys: the
    // window's shortcuts do not tell them from + and - under X11.
    if (key.keyboardModifiers().testFlag(Qt::KeypadModifier) && FStandardKeysSet)
        for (const TActionSpec &spec : ActionSpecs())
            for (const TActionKey &bound : spec.Keys)
                if (bound.Context == TKeyContext::Window && bound.Key == key) {
                    FFocused = pane;
                    Action(spec.Id, bound.Side)->trigger();
                    return true;
                }
    return false;
}

void TfrmMainGui::BuildActions()
{
    MakeActions();
    BindListActions();

    // Views: by side; each side's five views form one radio group.
    for (int mode = 0; mode < 5; ++mode)
        OnSideAction(PaneViewActions[mode], [this, mode](TFrame2 *p) { SetViewMode(p, mode); });
    // The Thumb Flow shows over the details view; it is the sixth view of a side.
    OnSideAction(TActionId::Flow, [this](TFrame2 *p) { SetThumbFlow(p); });
    for (const TActionSide side : {TActionSide::Left, TActionSide::Right}) {
        auto *group = new QActionGroup(this);
        for (const TActionId view : PaneViewActions)
            group->addAction(Action(view, side));
        group->addAction(Action(TActionId::Flow, side));
    }

    BindPaneActions();
    BindWindowActions();
    OnAction(TActionId::ImmersiveTheme, [this] {
        ZMSettings::ImmersiveSkin = Action(TActionId::ImmersiveTheme)->isChecked();
        if (!(SettingsFolderReady() && SaveSettingsOrSayWhy()) && !FSettingsNotSaved.isEmpty())
            ShowNotice(this, FSettingsNotSaved);
        // Selecting the skin again tells every window to repaint in it.
        TZMSkinManager::Instance().SetCurrentSkin(TZMSkinManager::Instance().CurrentSkinName());
        for (TFrame2 *p : {FFrame21, FFrame22})
            p->Views()->RepaintAll();
    });
}

// ----------------------------------------------------------------- bindings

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
    OnSideAction(TActionId::Backward, [](TFrame2 *p) { p->tbHistPrevClick(); }, true);
    OnSideAction(TActionId::Forward, [](TFrame2 *p) { p->tbHistNextClick(); }, true);
    OnAction(TActionId::RefreshBoth, [this] { RefreshBoth(); });
    OnAction(TActionId::CutItems, [this] { if (FFocused) FFocused->Menus()->tbClipCutFileClick(); });
    OnAction(TActionId::CopyItems, [this] { if (FFocused) FFocused->Menus()->tbClipCopyFileClick(); });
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
    OnAction(TActionId::SelAllItems, [this] { if (FFocused) FFocused->Selection()->SelectAll(true); });
    OnAction(TActionId::SelOnlyFiles, [this] { if (FFocused) FFocused->Selection()->SelectAll(false); });
    OnAction(TActionId::DeselAll, [this] { if (FFocused) FFocused->Selection()->DeselectAll(); });
    OnAction(TActionId::InvertSel, [this] { if (FFocused) FFocused->Selection()->Inverserlaselection(); });
    OnAction(TActionId::RestoreSelection, [this] { if (FFocused) FFocused->Selection()->RestoreSelection(); });
    // Names, folders or full paths of the focused item or of the list. Names
    // here have no 8.3 form: the "(8.3)" commands copy the names as they are.
    // Each of the three texts has four commands: one, a list, and both again as "(8.3)".
    const TActionId copyTexts[] = {TActionId::CopyFileName, TActionId::CopyFileDir, TActionId::CopyFilePath};
    for (int what = 0; what < 3; ++what)
        for (int variant = 0; variant < 4; ++variant)
            OnAction(TActionId(int(copyTexts[what]) + variant),
                     [this, what, list = variant % 2 == 1] { CopyItemTexts(what, list); });
    OnAction(TActionId::ShowPropItem, [this] { if (FFocused) FFocused->Menus()->proprietesFocusedClick(); });
    OnAction(TActionId::PropDir, [this] { if (FFocused) FFocused->Menus()->ShowDirProperties(); });
    OnAction(TActionId::ExecuteShell, [this] { if (FFocused) FFocused->ExecuteFocusedItem(); });
    OnAction(TActionId::Edit, [this] { EditFocusedFile(); });
    OnAction(TActionId::ForceInArchive, [this] {
        if (!FFocused || !FFocused->Controler())
            return;
        FFocused->Controler()->ForceItemKind(); // the next opening tries the file as an archive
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
            p->SetSortFolders(ZMSettings::SortFolders);
    });
    OnAction(TActionId::SortWithLogicalOrder, [this] {
        ZMSettings::SortWithLogicalOrder = Action(TActionId::SortWithLogicalOrder)->isChecked();
        for (TFrame2 *p : {FFrame21, FFrame22})
            p->SetSortWithLogicalOrder(ZMSettings::SortWithLogicalOrder);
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
            FFocused->InfoTips()->DisplayItemInfoTip(FFocused->Controler()->GetFocusedItemIndex(), false);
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
            Beep();
            return;
        }
        FFocused->ChangePath(other->FullPIDL(), ItemIdList());
    });
    OnAction(TActionId::InvertLists, [this] {
        TFrame2 *other = GetOppositePane();
        if (!FFocused || !other || !BothBrowseFolders(FFocused, other)) {
            Beep();
            return;
        }
        const ItemIdList mine = FFocused->FullPIDL();
        const ItemIdList theirs = other->FullPIDL();
        FFocused->ChangePath(theirs, ItemIdList());
        other->ChangePath(mine, ItemIdList());
    });

    // Folder tabs of the focused pane.
    OnAction(TActionId::TCFNew, [this] { if (FFocused) FFocused->Tabs()->NewPageClick(); });
    OnAction(TActionId::TCFNewBack, [this] { if (FFocused) FFocused->Tabs()->NewPageBackGroundClick(); });
    OnAction(TActionId::TCFDelete, [this] {
        if (FFocused)
            FFocused->Tabs()->CloseThisPage(FFocused->TabBar()->currentIndex());
    });
    OnAction(TActionId::TCFScrollLeft, [this] { if (FFocused) FFocused->Tabs()->TCFScrollLeftExecute(); });
    OnAction(TActionId::TCFScrollRight, [this] { if (FFocused) FFocused->Tabs()->TCFScrollRightExecute(); });
    OnAction(TActionId::TCFToggleLock, [this] {
        if (FFocused)
            FFocused->Tabs()->ToggleLockPage(FFocused->TabBar()->currentIndex());
    });
    OnAction(TActionId::TCFAllUnlocked, [this] { if (FFocused) FFocused->Tabs()->CloseAllUnlockedPageClick(); });
    OnSideAction(TActionId::ShowHideFolderTab, [](TFrame2 *p) { p->Tabs()->ShowHideTabFoldersClick(); });
    OnAction(TActionId::MakeDir, [this] { if (FFocused) FrameQueryShellNew(FFocused, -2); });
    OnAction(TActionId::DiskProperties, [this] { if (FFocused) FrameQueryMoreDiskInfos(FFocused); });
    OnSideAction(TActionId::ShowHideTree, [](TFrame2 *p) { p->SidePanels()->spShellTreeClick(); });
    OnSideAction(TActionId::ShowHideDrivePane, [](TFrame2 *p) { p->SidePanels()->ShowDrivesPane(); });
    OnAction(TActionId::TCFShowHideTabFolders, [this] {
        if (FFocused && FFocused->Can(&TLocationCapabilities::BrowseFolders))
            FFocused->Tabs()->ShowHideTabFoldersClick();
    });
    OnAction(TActionId::TCFDeleteByMenu, [this] {
        if (FFocused && FFocused->TabFolder() && FFocused->TabFolder()->TabUnderPopup >= 0)
            FFocused->Tabs()->CloseThisPage(FFocused->TabFolder()->TabUnderPopup);
    });

    // Pane arrangement.
    OnAction(TActionId::EqualizeBothPanels, [this] { ArrangePanes(50); });
    OnAction(TActionId::MaximizeLeft, [this] { ArrangePanes(100); });
    OnAction(TActionId::MaximizeRight, [this] { ArrangePanes(0); });
    for (int percent = 20; percent <= 80; percent += 10)
        OnAction(TActionId(int(TActionId::Split20_80) + percent / 10 - 2), [this, percent] { ArrangePanes(percent); });
}

// Each pane's own Display submenu (a right click on its column headers) runs
// that side's view commands, which store the view and rebind the ribbon, and
// shows their pictures.
void TfrmMainGui::BindPaneDisplayMenus()
{
    const char *const entries[] = {"Details", "DetailLarge", "Icons", "List", "Thumbs", "Flow"};
    for (TFrame2 *pane : {FFrame21, FFrame22}) {
        const TActionSide side = pane == FFrame21 ? TActionSide::Left : TActionSide::Right;
        auto *folderMenu = pane->findChild<QMenu *>(QStringLiteral("PopupFolder"));
        QMenu *display = nullptr;
        for (QAction *entry : folderMenu ? folderMenu->actions() : QList<QAction *>())
            if (entry->objectName() == QLatin1String("Affichage1"))
                display = entry->menu();
        if (!display)
            continue;
        for (int mode = 0; mode < int(std::size(entries)); ++mode) {
            auto *own = display->findChild<QAction *>(QString::fromLatin1(entries[mode]), Qt::FindDirectChildrenOnly);
            if (!own)
                continue;
            QAction *command = Action(mode < int(std::size(PaneViewActions)) ? PaneViewActions[mode] : TActionId::Flow, side);
            disconnect(own, &QAction::triggered, pane, nullptr);
            connect(own, &QAction::triggered, command, &QAction::trigger);
            own->setIcon(command->icon());
        }
    }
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
            FFocused->Menus()->ZMCrumbContextPopup(QPoint(-1, -1), -1);
    });
    OnAction(TActionId::ShowPopupLst, [this] {
        if (FFocused)
            FFocused->Menus()->ShowPopupFolder(FFocused->Views()->mapToGlobal(QPoint(0, 0)));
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

// ----------------------------------------------------------------- commands

void TfrmMainGui::RunEscapeCascade()
{
    if (!FFocused)
        return;
    // A folder being measured: its banner gives the keys back to the list.
    if (FFocused->Menus()->DirSizeBanner() && FFocused->Menus()->DirSizeBanner()->isVisible()) {
        if (CanFocusControl(FFocused->Views()))
            FFocused->setFocus();
        return;
    }
    // The program's hint window, unless it follows the mouse.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *hint = qobject_cast<TZMHintWindow *>(top); hint && hint->isVisible() && !hint->FollowMouse) {
            hint->hide();
            return;
        }
    // A running search is aborted.
    TfrmSearchPanel *panel = FFocused->SearchPanel();
    if (panel && panel->Searching()) {
        panel->btnExitClick();
        return;
    }
    // The Preview opposite to the pane closes first; then an idle search
    // pane closes its tab, and any other Preview that shows closes.
    QTabWidget *oppositeTabs = IsLeft(FFocused) ? FPcRight : FPcLeft;
    QWidget *oppositePreview = PreviewSheet(oppositeTabs == FPcLeft);
    const bool previewShown = FPcLeft->currentWidget() == FLVisual || FPcRight->currentWidget() == FRVisual;
    if (oppositeTabs->currentWidget() == oppositePreview || (previewShown && !panel)) {
        EmbeddedViewerCloseQuery(oppositePreview);
        return;
    }
    if (panel) {
        CloseSearchTab();
        return;
    }
    // A name being typed into the breadcrumb bar is given up.
    if (FFocused->CrumbBar() && FFocused->CrumbBar()->Editing()) {
        FFocused->CrumbBar()->SetEditing(false);
        FFocused->setFocus();
        return;
    }
    if (FFocused->SidePanels()->DrivesPaneOpen())
        FFocused->SidePanels()->HideDrivesPane();
}

QStringList TfrmMainGui::FocusedSelectionPaths() const
{
    QStringList real;
    for (const QString &path : FFocused->QuerySelectedFilePathList(true))
        if (path.startsWith(u'/'))
            real << ExcludeTrailingSlash(path);
    return real;
}

TFileOpCallbacks TfrmMainGui::RefreshWhenDone(const QList<TFrame2 *> &panes) const
{
    QList<QPointer<TFrame2>> watched(panes.cbegin(), panes.cend());
    TFileOpCallbacks callbacks;
    callbacks.OnDestroyed = [watched](QObject *) {
        for (const QPointer<TFrame2> &pane : watched)
            if (pane)
                pane->tbToolRefreshClick(true);
    };
    return callbacks;
}

void TfrmMainGui::RecycleOrKill(TOperationKind kind)
{
    if (!FFocused)
        return;
    FramePropertyChanged(FFocused, pcBeforeDelete, true);
    // Items of an archive or a server are deleted there, never as local paths.
    if (!FFocused->Can(&TLocationCapabilities::LocalPaths)) {
        auto pane = std::make_shared<TFrame2OperationPane>(FFocused);
        pane->QueryFileOpFromOuterFrame(pane->Folder(), kind, {}, [pane](const TZMJobResult &) {});
        return;
    }
    TZMOperationRequest request;
    request.Kind = kind;
    request.Sources = FocusedSelectionPaths();
    if (request.Sources.isEmpty())
        return;
    request.Callbacks = RefreshWhenDone({FFocused});
    StartOperation(request);
}

void TfrmMainGui::RestoreFromTrash()
{
    if (!FFocused || !StartRestoreFromTrash(FocusedSelectionPaths(), RefreshWhenDone({FFrame21, FFrame22})))
        Beep();
}

void TfrmMainGui::EmptyTrash()
{
    if (!StartEmptyTrash(RefreshWhenDone({FFrame21, FFrame22})))
        Beep(); // nothing in it
}

void TfrmMainGui::OperationToPane(TOperationKind operation, bool toOwnFolder)
{
    if (!FFocused)
        return;
    TFrame2 *target = toOwnFolder ? FFocused.data() : GetOppositePane();
    // Search results have no folder of their own to take the items.
    if (!target || (toOwnFolder && !target->Can(&TLocationCapabilities::BrowseFolders))) {
        Beep();
        return;
    }
    if ((operation == okExtract || operation == okPack) && !target->Can(&TLocationCapabilities::BrowseFolders)) {
        Beep();
        return;
    }
    if (!StartPaneRoute(FFocused, target, operation))
        Beep();
}

void TfrmMainGui::OpenInOppositePane(TFrame2 *side)
{
    if (side != FFocused || !FFrame21->isVisible() || !FFrame22->isVisible())
        return;
    const PFSItem item = side->FocusedItem();
    if (!item)
        return;
    TFrame2 *other = side == FFrame21 ? FFrame22 : FFrame21;
    if (item->IsFolder && !item->IsUpDir)
        other->ChangePath(item->FullID(), ItemIdList());
    else
        other->ChangePath(side->FullPIDL(), item->IsUpDir ? ItemIdList() : item->FullID());
}

void TfrmMainGui::SetThumbFlow(TFrame2 *pane)
{
    pane->AltView()->ShowThumbFlow();
    if (!IsMainPane(pane))
        return;
    Action(TActionId::Flow, IsLeft(pane) ? TActionSide::Left : TActionSide::Right)->setChecked(true);
    (IsLeft(pane) ? ZMSettings::StyleLV1 : ZMSettings::StyleLV2) = vmReport;
}

void TfrmMainGui::SetViewMode(TFrame2 *pane, int mode)
{
    pane->AltView()->HideThumbFlow();
    pane->SetViewMode(TLVViewMode(mode));
    if (!IsMainPane(pane))
        return; // a search pane's view is its own
    Action(PaneViewActions[mode], IsLeft(pane) ? TActionSide::Left : TActionSide::Right)->setChecked(true);
    (IsLeft(pane) ? ZMSettings::StyleLV1 : ZMSettings::StyleLV2) = mode;
}

void TfrmMainGui::CopyItemTexts(int what, bool list)
{
    if (!FFocused)
        return;
    QStringList paths;
    if (list)
        paths = FFocused->QuerySelectedFilePathList(true);
    else if (const PFSItem item = FFocused->FocusedItem())
        paths << item->FullPath();
    QStringList lines;
    for (const QString &raw : paths) {
        const QString path = ExcludeTrailingSlash(raw);
        const qsizetype cut = path.lastIndexOf(u'/');
        lines << (what == 0 ? path.mid(cut + 1) : what == 1 ? path.left(cut + 1) : path);
    }
    if (lines.isEmpty())
        return;
    // The text is the names' own bytes: a name that is not UTF-8 still names
    // its file when pasted (QClipboard::setText would put "?" in its place).
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), ZMPathToBytes(lines.join(u'\n')));
    QApplication::clipboard()->setMimeData(data);
}

void TfrmMainGui::Paste()
{
    if (!FFocused)
        return;
    FFocused->Menus()->tbClipPasteFileClick();
}

void TfrmMainGui::CalcFolderSize(bool all)
{
    if (FFocused && FFocused->Controler())
        FFocused->CalcDirSize(all); // the pane's routine: banner, abort, selection of the measured folder
}

void TfrmMainGui::EditFocusedFile()
{
    const PFSItem item = FFocused ? FFocused->FocusedItem() : PFSItem();
    if (!item || item->IsFolder || item->IsUpDir)
        return;
    for (const QString &path : FFocused->QuerySelectedFilePathList(true))
        if (path.startsWith(u'/') && ZMPosix::IsRegularFile(path)) {
            EditWithConfiguredEditor(path);
            return;
        }
}

void TfrmMainGui::EditWithConfiguredEditor(const QString &file)
{
    // Program and arguments, the file put in place of "%1" in one pass: no
    // shell ever sees the name.
    const QString folder = FFocused ? ExcludeTrailingSlash(FFocused->ReturnPath()) : QString();
    // Shift as the key or click that started the command found it: by the
    // time the command runs the key may be up again.
    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    EditFileWithEditor(this, file, shift, ZMPosix::IsFolder(folder) ? folder : QString());
}

void TfrmMainGui::OpenTerminal(bool elevated)
{
    // The nearest existing folder of the focused pane; no shell in between.
    QString folder = FFocused ? ExcludeTrailingSlash(FFocused->ReturnPath()) : QString();
    while (!folder.isEmpty() && !ZMPosix::IsFolder(folder)) {
        const QString parent = ParentFolderOf(folder);
        folder = parent == folder ? QString() : parent;
    }
    const QString terminal = QStringLiteral("x-terminal-emulator");
    const QString program = ZMFindProgram(terminal);
    if (elevated) {
        // pkexec starts in root's home: the terminal is told the folder.
        const QString pkexec = ZMElevation::PkexecPath();
        if (program.isEmpty() || pkexec.isEmpty()) {
            ShowError(program.isEmpty() ? "frmMainTerminalFailed" : "frmMainNoElevation");
            return;
        }
        const QStringList shell{QStringLiteral("--working-directory=") + folder};
        LaunchTool({pkexec, ZMElevation::ElevatedArguments(program, folder.isEmpty() ? QStringList() : shell), seOk});
        return;
    }
    if (program.isEmpty() || !StartDetachedProcess(program, {}, nullptr, folder))
        ShowError("frmMainTerminalFailed");
}

void TfrmMainGui::StartNewInstance(bool elevated)
{
    const TLaunchPlan plan = OwnRolePlan(QStringLiteral("-New"), {});
    if (!elevated) {
        LaunchTool(plan);
        return;
    }
    const QString pkexec = ZMElevation::PkexecPath();
    if (pkexec.isEmpty()) {
        ShowError("frmMainNoElevation");
        return;
    }
    LaunchTool({pkexec, ZMElevation::ElevatedArguments(plan.Program, plan.Arguments), seOk});
}

bool TfrmMainGui::LaunchTool(const TLaunchPlan &plan)
{
    const int code = StartLaunchPlan(plan);
    if (code != seOk)
        ReportShellExecuteError(this, code);
    return code == seOk;
}

void TfrmMainGui::ShowError(const char *textKey) { TaskMessageBox(ZMText(textKey), MB_OK | MB_ICONERROR); }

void TfrmMainGui::ShowCopyError(const char *textKey)
{
    // No copy could be made when the program's temporary folder was refused: that is said, and why.
    if (GetProgramTempFolder().isEmpty())
        TaskMessageBox(TempFolderFailedText(), MB_OK | MB_ICONERROR);
    else
        ShowError(textKey);
}

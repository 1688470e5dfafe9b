// Search tabs: one search pane per side, on a tab of its own beside the
// side's Exploration tab. A second search on that side reuses it.
#include "app/frmMainGui.h"
#include "app/uArchivePanes.h"

#include "UtilsUI/uZMCommons.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "frmLV/frmSearchFS.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>

namespace {

// Added to the tab widget's object name to name a search pane; SearchPaneOn recognises the pane by
// it.
const QString SearchSheetSuffix = QStringLiteral("_ZMSearch");

void FocusMaskBox(TFrame2 *pane)
{
    TfrmSearchPanel *panel = pane->SearchPanel();
    QWidget *box = panel->IsLite() ? static_cast<QWidget *>(panel->cboFileMasksLite) : panel->cboFileMasks;
    if (box->isVisible() && box->isEnabled())
        box->setFocus();
}

// The found items' menu stands for the window's commands: each entry shows
// the caption and picture of the command it does, also after a change of
// language; going to the parent folder keeps its own caption.
void BindFoundItemsMenu(const TfrmMainGui &window, TFrame2 *search)
{
    const struct
    {
        const char *Entry;
        TActionId Command;
        bool Named;
    } entries[] = {
        {"NonFSGoToParent", TActionId::GoUpDir, false},
        {"NonFSGet", TActionId::CopyToOtherList, true},
        {"NonFSRename", TActionId::Rename, true},
        {"NonFSDelete", TActionId::Recycle, true},
        {"NonFSCutToClipBoard", TActionId::CutItems, true},
        {"NonFSCopyToClipBoard", TActionId::CopyItems, true},
        {"NonFSPasteFromClipBoard", TActionId::PasteItems, true},
        {"NonFSCopyPathToClipBoard", TActionId::CopyFilePathList, true},
        {"NonFSQuickView", TActionId::QuickViewOut, true},
        {"NonFSGetInfos", TActionId::ShowPropItem, true},
    };
    QMenu *menu = search->Menus()->PopupCtxtNonFS();
    for (const auto &e : entries) {
        QAction *entry = menu->findChild<QAction *>(QLatin1String(e.Entry));
        const QAction *command = window.Action(e.Command);
        if (!entry || !command)
            continue;
        // Both pointers are captured by value, as the function outlives this loop and runs again
        // at each change of the command.
        const auto follow = [entry, command, named = e.Named] {
            if (named)
                entry->setText(command->text());
            // A command without a picture leaves the entry the one it has.
            if (!command->icon().isNull())
                entry->setIcon(command->icon());
        };
        if (e.Named)
            search->Menus()->LeaveMenuTextToOwner(entry);
        follow();
        // The entry is the connection's context: when it is destroyed the connection ends, so the
        // window's longer-lived command never reaches a deleted entry.
        QObject::connect(command, &QAction::changed, entry, follow);
    }
}

} // namespace

// A pane that is not in the left tabs counts as right, also one already taken out of its tabs.
QTabWidget *TfrmMainGui::TabsOf(TFrame2 *pane) const { return FPcLeft->indexOf(pane) >= 0 ? FPcLeft : FPcRight; }

TFrame2 *TfrmMainGui::SearchPaneOn(QTabWidget *tabs) const
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName().contains(SearchSheetSuffix))
            return qobject_cast<TFrame2 *>(tabs->widget(i));
    return nullptr;
}

// Searches in the focused pane's selection, or in its folder when nothing is selected.
void TfrmMainGui::SearchForShellItem()
{
    if (!FFocused || !FFocused->Can(&TLocationCapabilities::BrowseFolders))
        return;
    // An archive's entries are searched in a copy on the disk.
    const QPointer<TfrmMainGui> self = this;
    // True means the callback delivers the paths, perhaps after this method has returned; hence
    // the guarded pointers to window and pane.
    if (ListingCopiedForSearch(FFocused, [self, pane = QPointer<TFrame2>(FFocused)](const QStringList &paths) {
            if (!self || !pane)
                return;
            if (paths.isEmpty())
                self->ShowCopyError("ZMOpsEndError");
            else
                self->SearchInFolder(pane, paths);
        }))
        return;
    QStringList paths = FFocused->QuerySelectedFilePathList(false);
    if (paths.isEmpty())
        paths << FFocused->ReturnPath();
    SearchInFolder(FFocused, paths);
}

// Splits the paths into folders to search in and file names to search for, then shows them in the
// side's search pane, which is created when there is none. A path that no longer exists is
// dropped.
void TfrmMainGui::SearchInFolder(TFrame2 *pane, const QStringList &paths)
{
    if (!pane || !pane->Can(&TLocationCapabilities::BrowseFolders))
        return;
    QStringList masks, folders;
    for (const QString &path : paths) {
        if (ZMPosix::IsFolder(path)) {
            if (!folders.contains(path))
                folders << path;
        } else if (ZMPosix::Exists(path)) {
            // A file becomes a mask by its last part: "/data/x.txt" gives "x.txt".
            masks << path.section(u'/', -1);
        }
    }
    folders.sort();
    // With files alone selected, say "/data/x.txt" and "/data/y.txt", the masks are "x.txt" and
    // "y.txt" and the search runs in the pane's folder.
    if (folders.isEmpty())
        folders << pane->ReturnPath();
    // Null stands for no masks given. It points at the local list, which lives until this method
    // returns.
    const QStringList *givenMasks = masks.isEmpty() ? nullptr : &masks;

    QTabWidget *tabs = TabsOf(pane);
    if (TFrame2 *search = SearchPaneOn(tabs)) {
        // The tab comes to the front first, because FocusMaskBox passes over a box that is not
        // visible.
        tabs->setCurrentWidget(search);
        search->SearchShow(givenMasks, &folders, slsKeepAsItIs);
        FocusMaskBox(search);
        return;
    }
    TFrame2 *search = CreatePane(tabs, tabs->objectName() + SearchSheetSuffix);
    // The pane's own click has to end before its tab goes.
    connect(search, &TFrame2::SearchQuit, this, [this, search] {
        QMetaObject::invokeMethod(
            this,
            [this, search = QPointer<TFrame2>(search)] {
                if (search) {
                    // CloseSearchTab works on the focused pane, so the search pane is made that
                    // one first.
                    FFocused = search;
                    CloseSearchTab();
                }
            },
            Qt::QueuedConnection);
    });
    connect(search, &TFrame2::SearchQueryOpenFolder, this,
            [this, search](const ItemIdList &folder, const ItemIdList &preselected) {
                SearchPaneOpenFolder(search, folder, preselected);
            });
    connect(search, &TFrame2::SearchFailed, this,
            [this](const QString &text) { LogEvent(text, QStringLiteral("TFrmSearchFS")); });
    search->SetShowSystemAndHidden(ZMSettings::ShowHiddenSystem);
    search->SetFormatSizeSetting(ZMSettings::FormatSize);
    search->SetSearchMode();
    TFrmLVModelMakers makers;
    makers.RegisterKinds = [](TLocationRegistry &kinds) { kinds.Register(TFrmSearchFS::Kind()); };
    search->LVInit(SettingsFilePath, std::move(makers));
    BindArchiveMenuEntries(search, [this, search] {
        // OperationToPane is given no source pane; making the search pane the focused one first
        // names it as the source.
        FFocused = search;
        OperationToPane(okCopy, false);
    });
    BindFoundItemsMenu(*this, search);
    // "View" of found files is the window's "External viewer"; "Copy full path"
    // is the window's too, which copies a name that is no UTF-8 as its bytes.
    if (QAction *view = search->Menus()->PopupCtxtNonFS()->findChild<QAction *>(QStringLiteral("NonFSQuickView"))) {
        // Cuts the entry's connections to the window, whichever slot they call. It has to stand
        // before the connect below, which has the same receiver and would be cut as well.
        disconnect(view, &QAction::triggered, this, nullptr);
        connect(view, &QAction::triggered, this, [this, search] {
            FFocused = search;
            StartExternalViewer();
        });
    }
    if (QAction *paths = search->Menus()->PopupCtxtNonFS()->findChild<QAction *>(QStringLiteral("NonFSCopyPathToClipBoard"))) {
        // The receiver cut off here is the pane, whose own handler would otherwise run beside the
        // window's at each click.
        disconnect(paths, &QAction::triggered, search, nullptr);
        connect(paths, &QAction::triggered, this, [this, search] {
            FFocused = search;
            CopyItemTexts(2, true);
        });
    }
    GiveStandardKeysToWindow(search);
    const int index = tabs->addTab(search, ZMText("frmMainSearchTabCaption"));
    tabs->setTabToolTip(index, ZMText("frmMainSearchTabHint"));
    tabs->setCurrentIndex(index);
    // A new pane starts in the lite form, while a reused one above keeps the form it has.
    search->SearchShow(givenMasks, &folders, slsForceLite);
    FocusMaskBox(search);
}

// Removes the focused search pane's tab and moves the focus to the main pane of the same side.
void TfrmMainGui::CloseSearchTab()
{
    // Whatever the search pane shows, its Exit closes it; a main pane has no Exit.
    if (!FFocused || IsMainPane(FFocused) || !FFocused->SearchPanel())
        return;
    TFrame2 *search = FFocused;
    // Asked before the tab is removed: afterwards TabsOf would no longer find the pane on the left
    // and would answer right.
    QTabWidget *tabs = TabsOf(search);
    tabs->setCurrentIndex(0);
    tabs->removeTab(tabs->indexOf(search));
    // Moved on before the pane is deleted, so FFocused does not keep pointing at it.
    FFocused = tabs == FPcLeft ? FFrame21 : FFrame22;
    if (CanFocusControl(FFocused))
        FFocused->setFocus();
    // removeTab takes the page out without deleting it. The deletion waits for the event loop, so
    // calls still running in the pane can finish.
    search->deleteLater();
}

// Opens a found item's folder in the main pane of the search pane's side; the search tab stays,
// with its results, behind the first tab.
void TfrmMainGui::SearchPaneOpenFolder(TFrame2 *pane, const ItemIdList &folder, const ItemIdList &preselected)
{
    QTabWidget *tabs = TabsOf(pane);
    tabs->setCurrentIndex(0);
    TFrame2 *main = tabs == FPcLeft ? FFrame21 : FFrame22;
    main->ChangePath(folder, preselected);
    if (CanFocusControl(main))
        main->setFocus();
}

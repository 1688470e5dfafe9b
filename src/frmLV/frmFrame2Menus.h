#pragma once
// A pane's menus and the commands they run: the item and folder context
// menus and what their results do, the folder menu of the header, the menu
// of items that have no shell menu, the breadcrumb's menu, the clipboard and
// properties commands, the operations on the selection and folder sizes.
#include "frmLV/uContextMenuRequest.h"
#include "Utils/uOperationKind.h"
#include "Utils/uPIDL.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class TFrame2;
class TFSItem;

class TPaneMenus : public QObject
{
public:
    explicit TPaneMenus(TFrame2 &pane);

    // The item menu (or the folder's own with forParentFolder) at the cursor,
    // or where the keyboard user is.
    void ContextPopup(bool invokedThroughKeyboard, bool forParentFolder);
    // What the user chose in a shell context menu (its result code): on the
    // folder menuFolder when the menu was a crumb's, else on the list's items.
    void ShellCtxtMenuReturned(int result, const QString &createdPath, const ItemIdList &menuFolder = ItemIdList());
    // Whether the owner shows files in a viewer of its own (the item menu's
    // "View with" entry for files); the program's entries whose request no
    // one answers are left out of the menu.
    void SetQuickViewAvailable(bool available) { FQuickViewAvailable = available; }
    TZMContextMenuRequest WithoutUnansweredEntries(TZMContextMenuRequest request) const;
    bool ContextMenuReturnsForParentFolder() const { return FContextMenuReturnsForParentFolder; }
    // The breadcrumb's menu: a crumb's shell menu, or the folder's own elsewhere.
    void ZMCrumbContextPopup(const QPoint &globalPos, int segment);
    QMenu *PopupFolder() const { return FPopupFolder; }
    QMenu *PopupCtxtNonFS() const { return FPopupCtxtNonFS; }
    // The view modes' menu (the status bar's button shows it too).
    QMenu *DisplayMenu() const { return FDisplayMenu; }
    // The owner names this entry of the pane's menus from now on: a change of
    // language leaves its text to the owner.
    void LeaveMenuTextToOwner(const QAction *entry);
    void ShowPopupFolder(const QPoint &globalPos);
    // The header of the details view opens the folder menu (once the views are bound).
    void BindHeaderMenu();
    void tbClipCutFileClick();
    void tbClipCopyFileClick();
    void tbClipPasteFileClick();
    void ShowDirProperties();
    void proprietesFocusedClick();
    // Recycle or delete of the selection, through the file-operation engine.
    bool QueryFileOpOnSelection(TOperationKind operation);
    // Sizes of the focused folder or of all folders, in the details view.
    void CalcDirSize(bool allFolders);
    QLabel *DirSizeBanner() const { return FDirSizeBanner; }
    // The folder shown changed or the banner lost the focus: the computation stops.
    void AbortDirSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    QMenu *BuildDisplayMenu(QMenu *parent);
    void BuildNonFSMenu();
    void BuildDirSizeBanner();
    QAction *AddEntry(QMenu *menu, const char *name, const char *captionKey);
    void LanguageChanged();
    QAction *MenuEntry(QMenu *menu, const QString &name) const;
    void PopupFolderPopup();
    void PopupCtxtNonFSPopup();
    void NonFSGoToParentClick();
    void MenuSort(int column);
    void ShellNewChosen(int choice);
    // Focuses the item just made and opens its name for editing.
    void NameNewItemAtOnce(const QString &created);
    // The program's own entries of the item menu (view, favourites, hashes, ...): true when it was one.
    bool ProgramEntryChosen(int result, TFSItem *focused, const ItemIdList &menuFolder);
    void DeleteChosen(const ItemIdList &menuFolder);
    void OpenContainingChosen(TFSItem *focused, const ItemIdList &menuFolder);
    void BrowseOnIdle();
    void DirSizeProgress();

    TFrame2 &FPane;
    QMenu *FPopupFolder = nullptr;
    QMenu *FPopupCtxtNonFS = nullptr;
    QMenu *FNewMenu = nullptr;
    QMenu *FSortMenu = nullptr;
    QMenu *FDisplayMenu = nullptr;
    QAction *FNewSeparator = nullptr;
    // Menu entries and their language keys, texted again when the language changes.
    QList<QPair<QPointer<QAction>, const char *>> FMenuTexts;
    QLabel *FDirSizeBanner = nullptr;
    QTimer FDirSizeTimer;
    bool FContextMenuReturnsForParentFolder = false;
    bool FQuickViewAvailable = true;
    ItemIdList FPIDLToBrowseOnIdle;
};

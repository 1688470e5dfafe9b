#pragma once
// The list model of a folder of the shell namespace: file-system folders, the
// Desktop, Computer, Network and Trash. It lists a folder (from a path text or
// an item-ID list) into item records, answers the views (cell texts, icons,
// thumbnails, hints), sorts, goes up and opens items.
//
// Icons that need the file, thumbnails and cloud states are computed by the
// background request engine; each result carries the listing generation and
// the item's identity and is applied only when both still match.
// Folder sizes are summed on a worker that never follows symlinks and can be
// cancelled; a size is applied only when the folder is still listed.
#include "frmLV/clsCommonFrmLVModel.h"

#include <functional>
#include <memory>

class TZMColumnHeader;

#include "Utils/uThreadRequests.h"

// Request kinds of the background engine used by the shell models.
enum : quint32 {
    RequestShellIcon = ZMRequestIcon,
    RequestThumbnail = ZMRequestThumbnail,
    RequestOnlineStatus = ZMRequestOnlineStatus,
};

// An operation the model asks the layer above to confirm and run (the
// operation dialog registers itself at start-up).
struct TFileOpLaunch
{
    ItemIdList Target;
    TFileOpCallbacks Callbacks;
    QList<ItemIdList> Items;
    TOperationBetweenFrames OperationType = opCopy;
    Qt::KeyboardModifiers Shift;
    bool BackGround = false;
    bool Silent = false;
    QString CurrentDirectory; // the folder the items come from
};
using TFileOpLauncher = std::function<bool(const TFileOpLaunch &request)>;
void SetFileOperationLauncher(TFileOpLauncher launcher);

class TIShellFolderList : public TCommonFrmLVModel
{
public:
    TIShellFolderList();
    ~TIShellFolderList() override;

    void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator) override;
    void CloseFS() override;
    void ClearItems() override;

    // Shows the location a text names: an absolute path, a path relative to
    // the folder shown ("..", "sub/dir"), "~/..." or a virtual "::{GUID}".
    // False when that location could not be shown (a parent, or nothing, is
    // shown instead).
    bool SetPath(const QString &path, bool silent) override;
    // Shows a folder (a file's list shows its folder with the file focused),
    // focuses SelectPosition, then the preselected item. False when the folder
    // could not be shown.
    bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition) override;
    void ReReadSource() override;
    void Back() override;
    void SortList(int column) override;

    QString GetSortText(PFSItem item, int column) override;
    quint64 GetSortDate(PFSItem item, int column) override;
    qint64 GetSortSize(PFSItem item, int column) override;
    bool ColumnIsDate(int column) override;
    bool ColumnIsSize(int column) override;
    bool ColumnsAreShell() override;
    int ComparePIDLs(int column, const ItemIdList &a, const ItemIdList &b) override;

    QString GetItemName(bool fullPath) override;
    QString GetItemName(int index, bool fullPath) override;
    QString GetItemName(PFSItem item, bool fullPath) override;
    void InitFSItems(int startIndex, int endIndex) override;
    QString ListviewGetText(int index, int column, int formatSizeSetting) override;
    void ListViewDblClick() override;
    void ListViewKeyDown(int key, Qt::KeyboardModifiers shift) override;
    bool GenerateThumbnail(int index, bool allowIcons) override;
    void CreateRightIcone(int index) override;
    QString GetHintText(int index) override;
    bool RenameItem(int index, const QString &newName) override;
    bool IsItemRenamable(int index) override;
    QString GetDisplaynameForRenaming(int index) override;
    bool DirSize(int index) override;
    // The operation dialog on the given items; false when no dialog is
    // registered or there is nothing to work on.
    bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                             const QList<ItemIdList> &items, TOperationBetweenFrames operationType,
                             Qt::KeyboardModifiers shift, bool backGround, bool silent) override;
    // The same on the selection, else the focused item, or the folder itself.
    bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                             TOperationBetweenFrames operationType, bool backGround, bool silent,
                             bool srcIsParentFolder) override;
    bool IsThisPathRelative(QString &path, bool mayRewrite) override;
    bool IsThisPathAbsolute(QString &path, bool mayRewrite) override;
    bool IsPathStillAvailable() override;
    void WMCommonThreadCallback(TCommonThreadRequest *request) override;
    bool EnumeratePIDL(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists) override;
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       QStringList &paths) override;
    bool HasSubFolder(const QString &path) override;
    void LanguageHasChanged() override;

    // Stops a running folder-size computation; its result is dropped.
    void AbortCalcDirSize();
    bool IsCalcDirSizeRunning() const;

    // The column model of the pane's details view (owned by the view frame).
    TZMColumnHeader *ColumnHeaders = nullptr;
    // Told when the set of columns changed kind (default <-> folder's own).
    std::function<void()> OnColumnsChanged;
    // Shows an error text to the user (a message box in the pane).
    std::function<void(const QString &)> OnErrorMessage;
    // Opens a file with its default application.
    std::function<void(const QString &path)> OnOpenFile;
    // Renaming failed: the error text for the user.
    std::function<void(const QString &)> OnRenameError;

    ShellFolderPtr FIShellFolder;
    ShellFolderPtr FIParentFolder;
    bool ContainsAtLeast1Virtual = false;
    bool OnlineStorageFolder = false;
    // Increases with every listing; background results of older listings are dropped.
    quint64 ListingGeneration() const { return FItemRequests.Generation(); }

    // A file-system folder is read on a worker. When it takes longer than
    // FirstRowsWaitMs, SetPath shows what was read so far and the rest follows
    // as it arrives; the list is sorted again when the folder is complete.
    int FirstRowsWaitMs = 150;
    bool IsListingInProgress() const { return bool(FListing); }
    // Told when a listing shown in parts is complete.
    std::function<void()> OnListingComplete;

protected:
    bool IsComputerFolder() const override;

private:
    struct TListingJob;
    enum class TEnumResult { Failed, Complete, InProgress };
    TEnumResult EnumerateFolder(const ShellFolderPtr &folder, const ItemIdList &list);
    void ResetListing(const ShellFolderPtr &folder, const ItemIdList &list);
    void ShowListed(const ItemIdList &work, const ItemIdList &pre, int selectPosition, bool inProgress);
    bool StartListing(const ShellFolderPtr &folder, const ItemIdList &list, bool &complete);
    void TakeListedItems(bool *done);
    void ListingProgress(TListingJob *job);
    void StopListing();
    void AdoptItem(PFSItem item);
    PFSItem AddShellItem(const ShellFolderPtr &parent, const ItemIdList &child, const FindData &data,
                         bool nameFromShell);
    PFSItem MakeUpDirItem(const ItemIdList &parentList);
    void SetupColumns();
    void QueueOnlineStatus(PFSItem item);
    bool ShowFolderOrParent(const ItemIdList &list, const ItemIdList &preselected, int selectPosition);
    QString ResolvePathText(const QString &text) const;
    void ShowError(const QString &text);

    std::unique_ptr<TListingJob> FListing;
    ItemIdList FListingPreselected;
    std::unique_ptr<QObject> FNotifier; // lives on the UI thread; workers post to it
    struct TDirSizeRun;
    std::unique_ptr<TDirSizeRun> FDirSizeRun;
};

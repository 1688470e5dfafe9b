#pragma once
// The location of the shell namespace: file-system folders and the virtual
// folders (Desktop, Computer, Network, Trash), each a ShellFolder. It is its
// own location behind the shared pane model, which moves and lists through
// it as through any location: it moves to a folder (from a path text or an
// item-ID list, or to the nearest readable one instead), lists it into item
// records and gives their texts and hints; it keeps the model operations a
// shell folder does its own way (renaming, clipboard, drops, menus).
//
// Icons that need the file, thumbnails and cloud states are computed by the
// shared model's request helper; each result carries the listing generation
// and the item's identity and is applied only when both still match.
// Folder sizes are summed on a worker that never follows symlinks and can be
// cancelled; a size is applied only when the folder is still listed.
#include "frmLV/uLocationSource.h"
#include "frmLV/uContextMenuRequest.h"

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

class TIShellFolderList : public TLocationSource, public TLocationRows, public TLocationExtras
{
public:
    TIShellFolderList();
    ~TIShellFolderList() override;

    // ---- the location
    // Moves to the folder a text names: an absolute path, a path relative to
    // the folder shown ("..", "sub/dir"), "~/..." or a virtual "::{GUID}"; a
    // file's path names its folder, with the file focused.
    bool OpenFolder(const QString &path) override;
    // A file's list names its folder, with the file focused. A folder that
    // cannot be bound (gone meanwhile) beeps and leaves the folder shown.
    bool OpenFolderID(const ItemIdList &list, ItemIdList &focus) override;
    // Up from the Desktop: there is nothing above it, the user hears so.
    void LeaveRoot() override;
    ItemIdList FolderID() const override { return FFolderID; }
    bool OpenFallbackFolder(ItemIdList &focus) override;
    TLocationFolderView FolderView() override;
    QString FolderText() const override { return FFolderText; }
    // Reads the file-system folder shown (a virtual folder lists at once).
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override;
    // A file-system folder read from the disk is compared row by row; the
    // Computer folder lists drives; a folder with columns of its own (not
    // the Trash's) sorts by them.
    TLocationCapabilities Capabilities() const override;
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    TLocationAnswer MakeJob(const TLocationRequest &request) override;
    void Attach(TLVViewSync *views, QObject *callbackDestinator) override;
    void Detach() override;
    TLocationAnswer Enter(PFSItem item) override;
    TLocationAnswer Rename(PFSItem item, const QString &newName) override;
    bool IsRelativePath(QString &path, bool mayRewrite) override;
    bool IsAbsolutePath(QString &path, bool mayRewrite) override;
    bool IsStillAvailable() override;
    TLocationRows *Rows() override { return this; }
    TLocationExtras *Extras() override { return this; }

    // ---- its rows
    QString ItemHint(PFSItem item) override;
    TLocationColumnKind ColumnKind(int column) override;
    QString SortText(PFSItem item, int column) override;
    quint64 SortDate(PFSItem item, int column) override;
    qint64 SortSize(PFSItem item, int column) override;
    void ItemAdopted(PFSItem item) override;
    int CompareIDs(int column, const ItemIdList &a, const ItemIdList &b) override;
    // Objects of the shell that are no file or folder of the disk count as virtual.
    TItemCount CountsAs(PFSItem item) override;
    // Readies a record's texts, overlay and size for the views.
    void PrepareItem(TFSItem &item) override;
    void EnsureTypeName(TFSItem &item);
    QString NameForRenaming(PFSItem item) override;
    void LanguageChanged() override;

    // ---- its extras
    bool FolderSize(PFSItem item) override;
    bool EnumerateIDs(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists) override;
    bool EnumeratePaths(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                        QStringList &paths) override;
    bool FolderHasSubFolder(const QString &path) override;

    // Actions on the items (clsShellFolderActions.cpp).
    QString RenameRefusal(PFSItem item) override;
    TLocationAnswer CreateFolder(const QString &folderPath, const QString &name) override;
    TLocationAnswer CreateNewItem(int senderTag, const QString &folderPath, const QString &name,
                                  QString &made) override;
    TItemCapabilities ItemCapabilities(PFSItem item) override;
    QMimeData *ClipboardData(const QList<PFSItem> &items, bool cut) override;
    QMimeData *DragData(const QList<PFSItem> &items) override;
    bool DragEnded(Qt::DropAction action) override;
    TLocationAnswer Paste(const QMimeData *data) override;
    int DropEffect(const QMimeData *data, PFSItem target, const TZMShiftState &shift) override;
    TLocationAnswer Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                         bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;
    void ShowItemProperties(bool forParentFolder) override;
    int ContextMenu(const QPoint &topLeft, bool forParentFolder, QObject *callback) override;

    // Starts an operation of the service on items (absolute lists) into a
    // folder (target); the shell folder tells its own reasons when it refuses.
    bool StartOperationOn(const ItemIdList &target, const TFileOpCallbacks &callbacks, const QList<ItemIdList> &items,
                          TOperationKind operationType, bool backGround, bool silent);

    // Renames one record of this location (also one shown elsewhere, as a
    // found item); LastRenameOutcome says how it ended.
    bool RenameRecord(PFSItem item, const QString &newName);
    // The clipboard data of items (their files; false with the reason told
    // through error when one cannot be copied or moved), and the data a drag
    // of them carries.
    static QMimeData *ItemsMime(const QList<PFSItem> &items, bool cut, const std::function<void(const QString &)> &error);
    static QMimeData *DragMime(const QList<PFSItem> &items);
    // A drop onto one record of this location (also one shown elsewhere, as
    // a found folder): the effect it would have, and the drop itself. With
    // no record, onto the folder shown.
    int DropEffectOnRecord(const QMimeData *data, PFSItem item, Qt::KeyboardModifiers keys);
    void DropOnRecord(const QMimeData *data, PFSItem item, const TZMShiftState &shift, int &effect,
                      bool dragDropFromThisApp, const TFileOpCallbacks &callbacks);
    // Records of file-system entries, made on any thread (listing and search workers).
    static TFSItemParentPtr MakeListedParent(const ShellFolderPtr &folder, const ItemIdList &list);
    static PFSItem MakeListedFileItem(const TFSItemParentPtr &parent, FindData data);
    // Copies, moves or links files into a folder of the file system (a drop
    // or a paste) through the operation service; true once it started.
    // Sources are system paths.
    bool StartTransfer(const QList<QByteArray> &sources, const QString &targetFolder, int dropEffect,
                          bool backGround = true, const TFileOpCallbacks &callbacks = {});

    // Real files for the selection (or the focused item alone): file-system
    // items as they are, items of virtual folders (the Trash) copied into
    // destFolder by an operation of the service. done gets the sorted paths
    // once that copy ended (at once when nothing had to be copied); false,
    // and done is not called, when the copy could not start.
    bool ExtractSelectionFromVirtual2FileSystem(const QString &destFolder, bool skipFolders, bool focusedFileOnly,
                                                std::function<void(const QStringList &paths)> done);

    // How the last rename ended.
    enum class TRenameOutcome { Renamed, Unchanged, Cancelled, Failed };
    TRenameOutcome LastRenameOutcome = TRenameOutcome::Failed;
    // How the last paste ended: true when every item arrived; whether it was a cut.
    bool LastPasteOk = false;
    bool LastPasteWasCut = false;
    // Asks the user (message-box flags; answers 1 OK, 2 Cancel, 6 Yes, 7 No).
    // Unset: every question is declined.
    std::function<int(const QString &text, unsigned flags)> OnAskUser;
    // Shows the properties of items (absolute lists); the pane opens its dialog.
    std::function<void(const QList<ItemIdList> &items)> OnShowProperties;
    // Shows the context menu of the items at a screen point; the answer is
    // the menu's result code. Set by the pane (the menu is a widget).
    std::function<int(const TZMContextMenuRequest &request)> OnContextMenu;
    // Shows an error text, where no model shows this location (found items
    // come from it); a model shows the errors of the location it shows.
    std::function<void(const QString &)> OnErrorMessage;
    // The folder would be listed again, where no model shows this location.
    std::function<void()> OnListAgain;
    // Whether the entry a confirmed rename replaced (its path) has a row of
    // its own, which then goes with a new listing; unset: it has one. A
    // rename that replaced nothing shown renames its row in place.
    std::function<bool(const QString &path)> ReplacedEntryShown;

    // Stops a running folder-size computation; its result is dropped.
    void AbortCalcDirSize();
    bool IsCalcDirSizeRunning() const;

    // The column model of the pane's details view (owned by the view frame).
    TZMColumnHeader *ColumnHeaders = nullptr;
    // Told when the set of columns changed kind (default <-> folder's own).
    std::function<void()> OnColumnsChanged;
    // Opens a file with its default application.
    std::function<void(const QString &path)> OnOpenFile;
    // Renaming failed: the error text for the user.
    std::function<void(const QString &)> OnRenameError;
    // The bell of a move that goes nowhere (the desktop's bell by default).
    std::function<void()> Beep;

    ShellFolderPtr FIShellFolder;
    ShellFolderPtr FIParentFolder;
    bool ContainsAtLeast1Virtual = false;

private:
    // The folder shown has no path of the file system (the Desktop, Computer, the Trash).
    bool IsVirtualFolder() const;
    // The items an action works on, and the focused item, in the model showing this location.
    QList<PFSItem> ActionItems() const;
    PFSItem FocusedItem() const;
    void ShowError(const QString &text) const;
    // The folder is listed again (focusing an item, when one is named).
    void ListAgain();
    void ListAgainFocusing(const ItemIdList &focus);
    bool ShowHidden() const;
    // Binds the folder a list names and makes it the one shown; false when it cannot be bound.
    bool MoveTo(const ItemIdList &list);
    static ItemIdList ListOfPathText(const QString &text);
    bool OpenFolderIDQuietly(const ItemIdList &list, ItemIdList &focus);
    // The work that reads a file-system folder in parts, side by side.
    TZMJob::TWork FolderReadingWork(const ShellFolderPtr &folder, const ItemIdList &list, TLocationBatchSink sink);
    PFSItem AddShellItem(const ShellFolderPtr &parent, const ItemIdList &child, const FindData &data,
                         bool nameFromShell);
    PFSItem MakeUpDirItem(const ItemIdList &parentList);
    void SetupColumns(bool online);
    // The Trash's own columns: where each item was and when it was deleted.
    bool ShowsTrashColumns() const;
    // The folder's own columns are shown (sorted by the engine's keys).
    bool ShowsOwnColumns() const;
    // A file-system folder read from the disk (not through the shell).
    bool ReadsByDifferenceNow() const;
    void EnsureTrashDetails(TFSItem &item);
    bool TrashOwnText(PFSItem item, int &column, QString &text);
    QString ResolvePathText(const QString &text) const;

    ItemIdList FFolderID;
    QString FFolderText;
    QObject *FCallbackDestinator = nullptr;
    // Where to go when the folder asked for cannot be shown, in order, and
    // what to focus there; the folder shown before, to go back to when none is.
    QList<ItemIdList> FFallbacks;
    ItemIdList FFallbackFocus;
    ItemIdList FShownBefore;
    ItemIdList FOpenedFor; // the file a path named, focused once its folder is listed

    TFSItemParentPtr FLastItemParent; // shared by the items AddShellItem makes in one folder
    std::unique_ptr<QObject> FNotifier; // lives on the UI thread; folder-size workers post to it
    struct TDirSizeRun;
    std::unique_ptr<TDirSizeRun> FDirSizeRun;
    class TTrashColumns;
    std::unique_ptr<TTrashColumns> FTrashColumns;
};

// The folders a window is about to list first are read while it is still
// being built: a file-system folder's entries and their type texts, on a
// worker. The listing of that folder that comes next takes them instead of
// reading the folder again, provided the folder is unchanged since the read
// began (its own modification time and link count are the same) and the read
// is recent; any other listing reads the folder itself. Interface thread (the
// type texts come from the language table there). Nothing is read for a path
// that is not a folder.
void ZMReadFolderAhead(const QString &path);
// Whether the read of that folder started ahead has ended (read or not); false
// when none was started or it was taken. For tests.
bool ZMFolderReadAheadEnded(const QString &path);

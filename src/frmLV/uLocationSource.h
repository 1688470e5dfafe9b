#pragma once
// A location: what one pane shows (a file-system folder, a virtual folder,
// an archive, an FTP server, search results) as a narrow back-end behind the
// shared pane model (TCommonFrmLVModel). The model keeps what every location
// shares: the items, sorting, filtering, selection, columns of the views and
// the icon, thumbnail and cloud-state requests.
//
// The contract comes in roles:
// - TLocationSource, the core every location is: it moves to one of its
//   folders and lists its children as batches of item records on a job, gives
//   the folder's view (title, address, crumbs), says what it can do (the
//   capability records are the one place each question is asked), gives an
//   item's column texts, and acts on its items through one MakeJob.
// - TLocationRows, optional: how its rows show and sort beyond the column
//   texts (hints, icons, sort keys, counts, names, rows made ready late).
// - TLocationExtras, optional: its menus, properties, clipboard, drag and drop
//   data, new items, folder sizes and the folder lists of the tree and the
//   drop-down list.
// A location that implements an optional role answers it from Rows() or
// Extras(); without it the model answers with the role's defaults over the
// core (TLocationRows and TLocationExtras as they are).
//
// The first block of the core is what every location writes. Everything else
// has a working default: an action the location cannot do is refused with a
// reason for the user, a question it cannot answer gets the neutral answer.
// All calls are made on the UI thread, except the work ListingWork returns.
// The model that shows a location is its host (Host(), a TLocationHost): a
// location reads the rows, the selection and the focus through it and asks it
// to move, to list again or to show an error; it never writes the model.
// The model owns every record a listing hands it; the location asks to be
// left (OnLeave) and the pane's controller leaves it.
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "Utils/uZMJob.h"
#include "frmLV/uFSItem.h"
#include "frmLV/uLVViewTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QObject;
class QPoint;
class TLVViewSync;
struct TDroppedData;
struct TFilterAttributes;

// What can be done with one item, whether its location accepts drops, and
// whether a paste into the folder shown would be carried out (a location may
// take items dropped onto some of its items and still have no folder to
// paste into). By default each follows what the location declares
// (TLocationCapabilities): nothing declared, nothing can be done.
struct TItemCapabilities
{
    bool Renamable = false;
    bool Movable = false;
    bool Copiable = false;
    bool Recyclable = false;
    bool Deletable = false;
    bool ParentIsTarget = false;
    bool ParentIsPasteTarget = false;
    // Its location puts items on the clipboard (TLocationCapabilities::Clipboard):
    // Copy and Cut are offered where the item is copiable or movable.
    bool Clipboard = false;
};

// What a location can do with its items.
struct TLocationCapabilities
{
    bool Rename = false;
    bool Delete = false;
    // Its items can be copied out (Copy to the other pane): its MakeJob takes them.
    bool CopyOut = false;
    // Its items go on the clipboard (Copy, Cut) as its ClipboardData gives
    // them; without it Copy and Cut are not offered.
    bool Clipboard = false;
    bool CreateFolder = false;
    // The "New" menu's files and folders are made by the location in the
    // folder shown (CreateNewItem).
    bool NewItems = false;
    bool AcceptDrops = false;
    bool RunItems = false; // open a file (folders are always entered)
    // Its items are files and folders of this machine, named by their paths:
    // the file engine, the tools and the comparisons take them as they are.
    bool LocalPaths = false;
    // What is deleted can go to the Trash; elsewhere it is deleted for good.
    bool MoveToTrash = false;
    // It packs files of this computer into new archives and unpacks archive
    // files into folders: a pane's Pack and Unpack go through the location
    // that can, whichever the pane shows.
    bool PacksFiles = false;
    // The pane moves through its folders: it keeps a history and folder tabs,
    // offers the folder's menu, searches in the folder, and takes what is
    // opened, packed or extracted into it. Search results are a flat list
    // gathered from many folders instead.
    bool BrowseFolders = true;
    // The pane makes new files (from the templates) and links in the folder
    // shown itself; elsewhere the location makes its new items.
    bool NewFromTemplates = false;
    // The history and the folder tabs keep its folders by item-ID list
    // (elsewhere by their text).
    bool KeepFolderIDs = false;
    // A connection to a server: its exchange with the server is shown beside
    // the list.
    bool ConnectionLog = false;
    // The pane sums the sizes of its folders (a server's would cost a
    // listing of every folder below).
    bool FolderSizes = true;
    // The location decides which items it lists (a search's criteria): the
    // pane hides none of them, hidden or not.
    bool ShowsAllItsItems = false;
    // Rows show as they are found, without the first wait for a screenful.
    bool RowsAsFound = false;
    // Its root is a place of its own that Back leaves (an archive, a server,
    // any kind the registry names): Back where ParentFolder is empty calls
    // LeaveRoot, and its folders show a ".." row. The file system, whose
    // folders have item IDs and a parent above each, and a flat result list
    // say false.
    bool LeftAtItsRoot = true;
    // The columns are the folder's own (not the default set): they sort by
    // CompareIDs.
    bool OwnColumns = false;
    // The folder shown lists drives, which sort by their own rules.
    bool ShowsDrives = false;
    // The folder shown may be read again and compared with the rows shown
    // (its ListingWork reads it as it is now, on the job's thread alone).
    bool ReadsByDifference = false;
};

// How an action ended: done, or refused with a text for the user.
struct TLocationAnswer
{
    bool Ok = true;
    QString Reason;

    static TLocationAnswer Done() { return {}; }
    static TLocationAnswer Refused(const QString &reason) { return {false, reason}; }
};

// One operation on items of a location or into it, whatever its kind: a
// copy or move into the folder shown or out of it, a deletion, a link, or
// packing or unpacking. It names the items one of three ways: files of this
// computer handed to the location (Items), the location's own items by their
// full paths (Entries), or, with neither, the pane's selection (or the folder
// shown itself).
struct TLocationRequest
{
    TOperationKind Kind = okCopy;
    ItemIdList Target;       // none: the folder shown
    QList<ItemIdList> Items; // files of this computer
    // The location's own items, where they are no files of this computer (an
    // archive's or a server's entries; a location of local paths is handed
    // its files as Items).
    QStringList Entries;
    bool SourceIsParentFolder = false; // the folder shown instead of the selection
    Qt::KeyboardModifiers Shift;
    bool BackGround = true;
    bool Silent = false; // one step of a longer route: no question of the location's own
    TFileOpCallbacks Callbacks;
};

// How the pane shows a folder just listed: its title, the address bar's
// text, and what the location adds of its own.
struct TLocationFolderView
{
    // The folder's own name, as its tab shows it.
    QString DisplayName;
    QString Address;
    bool Virtual = false;         // no file-system folder (nothing is created in it)
    bool Online = false;          // a folder in the cloud: its items' states are asked for
    bool UpRow = false;           // a ".." row above the items (the model makes it)...
    PFSItem UpItem = nullptr;     // ... or this one, with what it names; the list owns it then
    ItemIdList Focus;             // the item the folder was opened for (a file a path named)
};

// The icon of a ".." row, shared by every pane (set by the pane model's
// SetUpDirIcons): an index of the icon registry, -1 when none.
int UpDirIconIndex();

// One segment of the address bar. It opens a folder of the file system by its
// item-ID list (the pane's file-system model lists the sub-folders), or,
// without one, a folder of the location by its path in the location's own
// notation: the location's EnumeratePaths and FolderHasSubFolder list it, and
// the pane opens it as the text TLocationCrumbs::Opens gives.
struct TLocationCrumb
{
    QString Caption;
    ItemIdList Folder;
    QString Path;
};

// What the address bar shows of the folder shown: its segments, outermost
// first, and the location's icon.
struct TLocationCrumbs
{
    QList<TLocationCrumb> Segments;
    // An index of the icon registry; -1: a plain folder's.
    int IconIndex = -1;
    // The text a path of the location's own is opened by: this prefix, then
    // the path (the archive file's path, the server connection's name).
    QString OpenPrefix;
    QString Opens(const QString &path) const { return OpenPrefix + path; }
    // The segments of a folder of the file system and of each folder above it
    // (the desktop only when it is the folder itself), with its icon.
    static TLocationCrumbs OfFolderID(const ItemIdList &folder);
};

// How a column sorts: by its text, its date, or its number (SortSize); a
// Size column holds sizes, a Number column another number (a checksum).
enum class TLocationColumnKind { Text, Date, Size, Number };

// How an item counts in the status bar's selection figures.
enum class TItemCount { File, Folder, Virtual };

// Hands over records made by a listing (from the job's thread). The model
// owns what it receives: a location never keeps, reads or frees a record it
// handed over (one that keeps records of its own hands over copies).
using TLocationBatchSink = std::function<void(QList<PFSItem> &&batch)>;

// What a location reads of the pane that shows it.
struct TLocationHostState
{
    // The item-ID list the pane keeps for the folder shown: the folder's own,
    // or the file a location opened (an archive's).
    ItemIdList FolderID;
    // The folder text shown (FolderText as the last listing gave it).
    QString Path;
    bool ShowHidden = false;        // hidden and system items are listed
    bool ListsThroughShell = false; // file-system folders are read through the shell's folder objects
    bool Online = false;            // the folder shown is in the cloud
    bool Listing = false;           // a listing (or a re-read) is under way
    int SelectedCount = 0;
    int SortColumn = 0;
    TLVViewMode ViewMode = vmReport; // how the pane's views show the rows
    bool SortPending = false; // a sort on a job is not in place yet
    const TFilterAttributes *Filter = nullptr; // the pane's filter (the model's)
    // Increases with every listing: work started for an older one is dropped.
    quint64 Generation = 0;
};

// What the pane model showing a location does for it. The model owns the rows
// and its own state: a location reads them here and asks for what the pane
// does, and never reaches into the model itself.
class TLocationHost
{
public:
    virtual ~TLocationHost() = default;

    // The rows shown, in their order (records the model owns: read, never kept).
    virtual const QList<PFSItem> &ShownItems() const = 0;
    // The items an action works on: the selected ones, else the focused one (never "..").
    virtual QList<PFSItem> ActionItems() = 0;
    virtual PFSItem FocusedItem() = 0;
    // Focuses the row of an item-ID list or, without one, the row named so
    // (by its file name, else by its caption); neither: the first row. False
    // when no row matches.
    virtual bool FocusItem(const ItemIdList &id, const QString &name) = 0;
    // Moves the location to a folder (by its text, or by its item-ID list with
    // an item to focus there) and lists it; false when it cannot be shown.
    virtual bool ShowFolder(const QString &text, bool silent) = 0;
    virtual bool ShowFolderID(const ItemIdList &folder, const ItemIdList &focus) = 0;
    // Back: the folder above, or out of the location at its root.
    virtual void GoUp() = 0;
    // Lists the folder shown again, keeping the focused row focused.
    virtual void ListAgain() = 0;
    // What the pane does once an operation's change is shown (its counts,
    // selection and focus follow); none when nothing is to be done. A copy:
    // it may run after the pane has gone.
    virtual std::function<void()> AfterOperation() const = 0;
    virtual void ShowError(const QString &text) = 0;
    // A row is about to change in place (a rename): a comparison of the rows
    // with the folder on disk under way stops (the change is seen next time).
    virtual void ChangingRow() = 0;
    // A row changed in place (a folder's size summed, an entry read): it is
    // painted again and sorts by its new keys. None: every row.
    virtual void RowChanged(PFSItem row) = 0;
    // The rows are sorted again (a renamed row takes its place), the row of
    // focus focused.
    virtual void SortAgain(const ItemIdList &focus) = 0;
    // Runs then once no sort is pending (see TCommonFrmLVModel::RunWhenSorted).
    virtual void RunWhenSorted(QObject *context, std::function<void()> then) = 0;
    // Entries read after listing added this many bytes to the folder's total.
    virtual void SizeRead(qint64 bytes) = 0;
    // Stops the listing under way and drops every row (their store is replaced).
    virtual void DropRows() = 0;
    virtual TLocationHostState HostState() const = 0;
};

class TLocationRows;
class TLocationExtras;

// The core of a location: what the pane needs of every kind.
class TLocationSource
{
public:
    virtual ~TLocationSource() = default;

    // The model showing this location (set by the model; none while no model
    // shows it).
    TLocationHost *Host() const { return FHost; }
    void SetHost(TLocationHost *host) { FHost = host; }

    // ---- what every location writes
    // Moves to the folder a text names: what the user typed (scheme
    // included), the full path of an item entered, or what ParentFolder gave;
    // empty for the root. False when it cannot be shown; the location stays.
    virtual bool OpenFolder(const QString &path) = 0;
    // The folder shown, as the address bar, history and tabs keep it (never
    // with a password).
    virtual QString FolderText() const = 0;
    // The work that lists the children of the folder shown. Called on the UI
    // thread; the work runs on a job's thread, hands records over through sink
    // and checks the job's CheckPoint to stop early.
    virtual TZMJob::TWork ListingWork(TLocationBatchSink sink) = 0;
    // What it can do, for the folder shown: every question of the pane about
    // the location is a field of this record.
    virtual TLocationCapabilities Capabilities() const = 0;
    // Text of an item in a column of the details view (sizes in sizeFormat).
    virtual QString ItemText(PFSItem item, int column, int sizeFormat) = 0;

    // ---- the folder shown (defaults: a location without item IDs)
    // Moves to the folder an item-ID list names. focus may get an item to
    // focus there (a file's list names its folder, with the file focused).
    // Default: the root.
    virtual bool OpenFolderID(const ItemIdList &list, ItemIdList &focus);
    // The item-ID list of the folder shown; none for a location without IDs.
    virtual ItemIdList FolderID() const;
    // The folder just asked for cannot be shown (it does not open or cannot
    // be listed): moves on to the one shown instead (a parent, the folder
    // shown before, a root), with focus on what to focus there. False when
    // none is left; the location is back at the folder shown before.
    virtual bool OpenFallbackFolder(ItemIdList &focus);
    // The name, address and extras of the folder just listed. Default: the
    // folder text's last name (FolderName) and the folder text, a ".." row at
    // a root of its own.
    virtual TLocationFolderView FolderView();
    // The address bar's segments of the folder shown. Default: those of its
    // item-ID list, or one segment that opens FolderText.
    virtual TLocationCrumbs Crumbs();
    // The folder above the one shown, for going up; empty at the root.
    virtual QString ParentFolder() const;
    // Whether a typed text names a folder relative to the one shown, or an
    // absolute one this location shows; mayRewrite lets it tidy the text.
    virtual bool IsRelativePath(QString &path, bool mayRewrite);
    virtual bool IsAbsolutePath(QString &path, bool mayRewrite);
    // The folder shown is still there (a removed drive, a lost connection).
    virtual bool IsStillAvailable();
    // The place its folders are in where the folder text does not name it
    // (a server's connection), or the file they are in (an archive's path);
    // never with a password. Default: none.
    virtual QString SourceName() const;

    // ---- moving (defaults: a location without a parent above its root)
    // An item was entered (double-click, Enter): a folder is shown, ".." goes
    // up. Default: a file is refused.
    virtual TLocationAnswer Enter(PFSItem item);
    // Back was asked for at the root. Default: asks to be left (OnLeave).
    virtual void LeaveRoot();
    // Set by the pane's controller for every location it shows: the location
    // asks to be left for the folder the pane showed before (Back at its
    // root, a connection lost or closed). A location may be gone once it
    // returns.
    std::function<void()> OnLeave;
    // A re-read of the folder shown (a refresh, a change on disk) that the
    // location makes itself: one that must be opened again (an archive
    // changed on disk) does it through its host and answers true. Default:
    // false, the model lists the folder again.
    virtual bool ReRead();

    // ---- acting (defaults: what Capabilities declares, refused otherwise)
    virtual TItemCapabilities ItemCapabilities(PFSItem item);
    // Makes the job of an operation on this location's items or into it and
    // starts it through the program's operation service (every kind goes
    // here: the operation route between two panes, the keys, drops and
    // pastes). Refused with the reason when the location cannot do it.
    virtual TLocationAnswer MakeJob(const TLocationRequest &request);
    virtual TLocationAnswer Rename(PFSItem item, const QString &newName);
    // A folder made in folderPath (empty: the folder shown).
    virtual TLocationAnswer CreateFolder(const QString &folderPath, const QString &name);

    // ---- attaching (defaults: nothing to do)
    // The pane starts showing this location through its model: the views and
    // the object background results are posted to.
    virtual void Attach(TLVViewSync *views, QObject *callbackDestinator);
    // The pane stops showing it: running work of its own stops.
    virtual void Detach();

    // ---- the optional roles (defaults: none; the model answers with the
    // role's defaults over this core)
    virtual TLocationRows *Rows();
    virtual TLocationExtras *Extras();

    // The reason every refusal of an action a location cannot do gives.
    static QString NotSupportedText();
    // The last name in a folder text ("deep" of "dav://host/docs/deep" or of
    // "/data/a.zip/docs/deep"); the text itself where it names no folder
    // below a root ("dav://", "/").
    static QString FolderName(const QString &text);

private:
    TLocationHost *FHost = nullptr;
};

// How a location's rows show and sort beyond their column texts. A location
// that answers any of it derives from this role too and returns itself from
// Rows(); each operation has the default the model uses without the role.
class TLocationRows
{
public:
    // core: the location this role is of (a location of its own: this).
    explicit TLocationRows(TLocationSource *core) : FCore(*core) {}
    virtual ~TLocationRows() = default;

    // ---- texts and icons (defaults: the name, no hint, no icon of its own)
    virtual QString ItemHint(PFSItem item);
    // The icon of an item when the shared requests cannot find one: an index
    // of the icon registry, -1 for none.
    virtual int ItemIconIndex(PFSItem item);
    // An item's name, or its full path.
    virtual QString ItemName(PFSItem item, bool fullPath);
    // An item's name as ItemName gives it without the path, read from the
    // record alone: a pool thread may call it while the record lives.
    using TNameReader = QString (*)(PFSItem item);
    virtual TNameReader NameReader() const;
    // The name the rename editor starts with.
    virtual QString NameForRenaming(PFSItem item);
    // Why an item cannot be renamed, for the user.
    virtual QString RenameRefusal(PFSItem item);
    // The user interface language changed (the items' texts are made anew).
    virtual void LanguageChanged();

    // ---- sort keys (defaults: the column's text, the find data)
    virtual TLocationColumnKind ColumnKind(int column);
    virtual QString SortText(PFSItem item, int column);
    virtual quint64 SortDate(PFSItem item, int column);
    virtual qint64 SortSize(PFSItem item, int column);
    // The order of two items in a column of the folder's own
    // (TLocationCapabilities::OwnColumns).
    virtual int CompareIDs(int column, const ItemIdList &a, const ItemIdList &b);

    // ---- the rows (defaults: what the find data gives)
    // Fills what a row shows of an item not made ready yet (item.Empty).
    virtual void PrepareItem(TFSItem &item);
    // What PrepareItem does by default: the hidden flag and the size.
    static void PrepareFromFindData(TFSItem &item);
    // How an item counts: a folder or a file (default, by IsFolder), or an
    // object that is neither (a virtual item of the shell).
    virtual TItemCount CountsAs(PFSItem item);
    // Before a selection rule judges the rows by what their entries give
    // (dates, attributes): a location that lists rows whose entries are not
    // read yet reads them now. By default every row's entry is read.
    virtual void ReadEntriesFor(const TFilterAttributes &rule);
    // A listed record was taken into the list.
    virtual void ItemAdopted(PFSItem item);
    // A listing shown in parts ended, well or not.
    virtual void ListingEnded(bool ok);

protected:
    TLocationSource &Core() const { return FCore; }

private:
    TLocationSource &FCore;
};

// A location's menus, properties, clipboard and drag data, new items, folder
// sizes and folder lists. A location that offers any of it derives from this
// role too and returns itself from Extras(); each operation has the default
// the model uses without the role.
class TLocationExtras
{
public:
    explicit TLocationExtras(TLocationSource *core) : FCore(*core) {}
    virtual ~TLocationExtras() = default;

    // ---- menus and properties
    // The item menu at a screen point; the answer is the menu's code. Default:
    // the pane's menu for items that can or cannot change.
    virtual int ContextMenu(const QPoint &topLeft, bool forParentFolder, QObject *callback);
    // The properties of the items an action works on, or of the folder shown.
    // Default: none.
    virtual void ShowItemProperties(bool forParentFolder);

    // ---- clipboard, drag and drop (defaults: nothing leaves, copies come in
    // through MakeJob when the location accepts drops)
    // The data of the items for the clipboard (cut: to be moved) or for a
    // drag; null when they cannot leave (the reason told to the user).
    virtual QMimeData *ClipboardData(const QList<PFSItem> &items, bool cut);
    virtual QMimeData *DragData(const QList<PFSItem> &items);
    // A drag of this location's items ended in a drop: whether the drop target
    // did the work.
    virtual bool DragEnded(Qt::DropAction action);
    virtual TLocationAnswer Paste(const QMimeData *data);
    // The effect of dropping onto an item (none: the folder shown).
    virtual int DropEffect(const QMimeData *data, PFSItem target, const TZMShiftState &shift);
    // A drop onto an item (none: the folder shown); effect is what happened.
    virtual TLocationAnswer Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                                 bool dragDropFromThisApp, const TFileOpCallbacks &callbacks);

    // ---- new items and folder sizes (defaults: refused)
    // An item of the "New" menu (senderTag says which) made in folderPath;
    // made gets what was made (TLocationCapabilities::NewItems).
    virtual TLocationAnswer CreateNewItem(int senderTag, const QString &folderPath, const QString &name,
                                          QString &made);
    // Sums the size of a folder item in the background.
    virtual bool FolderSize(PFSItem item);

    // ---- folder lists for the tree and the drop-down list (defaults: none)
    virtual bool EnumerateIDs(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists);
    virtual bool EnumeratePaths(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                QStringList &paths);
    virtual bool FolderHasSubFolder(const QString &path);

    // The codes of the pane's own item menus (ContextMenu).
    static constexpr int PaneMenuChangeable = 0xFFFF;
    static constexpr int PaneMenuReadOnly = 0xFFFD;

protected:
    TLocationSource &Core() const { return FCore; }

private:
    TLocationSource &FCore;
};

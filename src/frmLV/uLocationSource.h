#pragma once
// A location: what one pane shows (a file-system folder, a virtual folder,
// an archive, an FTP server, search results) as a narrow back-end behind the
// shared pane model (TCommonFrmLVModel). The model keeps what every location
// shares: the items, sorting, filtering, selection, columns of the views and
// the icon, thumbnail and cloud-state requests. A location only
// - moves to one of its folders and lists its children as batches of item
//   records on a job,
// - says what it can do with its items,
// - gives an item's texts and icon,
// - acts on its items, starting long work through the operation service.
//
// The first block is what every location writes. Everything after it has a
// working default: an action the location cannot do is refused with a reason
// for the user, a question it cannot answer gets the neutral answer.
// All calls are made on the UI thread, except the work ListingWork returns.
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "Utils/uZMJob.h"
#include "frmLV/uFSItem.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

// What a location can do with its items.
struct TLocationCapabilities
{
    bool Rename = false;
    bool Delete = false;
    bool CreateFolder = false;
    bool AcceptDrops = false;
    bool RunItems = false; // open a file (folders are always entered)
    // Its items are files and folders of this machine, named by their paths:
    // the file engine, the tools and the comparisons take them as they are.
    bool LocalPaths = false;
    // What is deleted can go to the Trash; elsewhere it is deleted for good.
    bool MoveToTrash = false;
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
};

// How an action ended: done, or refused with a text for the user.
struct TLocationAnswer
{
    bool Ok = true;
    QString Reason;

    static TLocationAnswer Done() { return {}; }
    static TLocationAnswer Refused(const QString &reason) { return {false, reason}; }
};

// An operation on items of a location or into it.
struct TLocationOperation
{
    ItemIdList Target;       // none: the folder shown
    QList<ItemIdList> Items; // none: the pane's selection
    TOperationKind Kind = okCopy;
    Qt::KeyboardModifiers Shift;
    bool BackGround = true;
    bool Silent = false;
    bool SourceIsParentFolder = false; // the folder shown itself is the source
};

// How the pane shows a folder just listed: its title, the address bar's
// text, and what the location adds of its own.
struct TLocationFolderView
{
    QString DisplayName;
    QString Address;
    bool Virtual = false;         // no file-system folder (nothing is created in it)
    bool Online = false;          // a folder in the cloud: its items' states are asked for
    PFSItem UpItem = nullptr;     // the ".." row above the items; the list owns it then
    ItemIdList Focus;             // the item the folder was opened for (a file a path named)
};

// How a column sorts.
enum class TLocationColumnKind { Text, Date, Size };

// Hands over records made by a listing (from the job's thread). The model
// owns what it receives, except records marked SelfManaged.
using TLocationBatchSink = std::function<void(QList<PFSItem> &&batch)>;

class TLocationSource
{
public:
    virtual ~TLocationSource() = default;

    // ---- what every location writes
    // Moves to the folder path names (relative to the location's root; empty
    // for the root). False when it cannot be shown; the location stays.
    virtual bool OpenFolder(const QString &path) = 0;
    // The folder shown, as the address bar, history and tabs keep it (never
    // with a password).
    virtual QString FolderText() const = 0;
    // The work that lists the children of the folder shown. Called on the UI
    // thread; the work runs on a job's thread, hands records over through sink
    // and checks the job's CheckPoint to stop early.
    virtual TZMJob::TWork ListingWork(TLocationBatchSink sink) = 0;
    virtual TLocationCapabilities Capabilities() const = 0;
    // Text of an item in a column of the details view (sizes in sizeFormat).
    virtual QString ItemText(PFSItem item, int column, int sizeFormat) = 0;

    // ---- item-ID navigation (defaults: a location without item IDs)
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
    // The title, address and extras of the folder just listed. Default: the
    // folder text for both texts, no ".." row.
    virtual TLocationFolderView FolderView();

    // ---- texts and columns (defaults: the name, find data and no hint)
    virtual QString ItemHint(PFSItem item);
    // The icon of an item when the shared requests cannot find one: an index
    // of the icon registry, -1 for none.
    virtual int ItemIconIndex(PFSItem item);
    virtual TLocationColumnKind ColumnKind(int column);
    virtual QString SortText(PFSItem item, int column);
    virtual quint64 SortDate(PFSItem item, int column);
    virtual qint64 SortSize(PFSItem item, int column);
    // The folder above the one shown, for going up; empty at the root.
    virtual QString ParentFolder() const;

    // ---- actions (defaults: refused, with the reason)
    virtual TLocationAnswer Rename(PFSItem item, const QString &newName);
    // The name the rename editor starts with.
    virtual QString NameForRenaming(PFSItem item);
    virtual TLocationAnswer CreateFolder(const QString &name);
    virtual TLocationAnswer RunItem(PFSItem item);
    // Starts an operation on this location's items or into it, through the
    // program's operation service.
    virtual TLocationAnswer LaunchOperation(const TLocationOperation &operation, const TFileOpCallbacks &callbacks);

    // The reason every refusal of an action a location cannot do gives.
    static QString NotSupportedText();
};

#pragma once
// TFSItem: the record of one entry shown in a file pane (a file, a folder, a
// virtual shell object, an archive or FTP entry, a search hit, or the
// up-folder entry ".."). Every list model is a list of pointers to such
// records; the views never hold items of their own.
//
// Ownership: a model owns every record in its list and frees it when it
// clears the list. A location that keeps records of its own (an archive
// handler's entries) hands the list copies, so that what it drops, at any
// time, is never a row shown.
#include "Utils/uColorWord.h"
#include "Utils/uOnlineStorage.h"
#include "platform/FindData.h"
#include "platform/ItemIdList.h"
#include "platform/ShellFolder.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <memory>

class TThumbRequestFormats;

// Cloud storage state of an item: a TOnlineStorageStatusIcons value stored as a
// byte; 255 = not yet asked.
constexpr quint8 OnlineStatusNotAsked = 255;

enum TThumbExtractionStatus : quint8 { tesNothing, tesExtracting, tesExtractedIfAny };

// Sentinel values of TFSItem::LVSize; a size of 0 or more is a byte count.
constexpr qint64 LVSizeNotComputed = -10;
constexpr qint64 LVSizeFolder = -1;
constexpr qint64 LVSizeNone = -2;

// "No custom colour" (also "not computed yet").
constexpr TColor clNone = 0x1FFFFFFF;

// Key and button state of a drag, as a drop effect was computed with it.
struct TZMShiftState
{
    Qt::KeyboardModifiers Keys;
    Qt::MouseButtons Buttons;
    bool operator==(const TZMShiftState &other) const = default;
    bool IsEmpty() const { return !Keys && !Buttons; }
};

// Added to a drop effect while the list may scroll under the cursor.
constexpr int DROPEFFECT_SCROLL = int(0x80000000u);

// The folder the items of one listing sit in. Its items share one record,
// so that an item keeps only what is its own: its name, or its ID where the
// name does not make it.
struct TFSItemParent
{
    ShellFolderPtr Folder; // through which the shell is asked about the items
    ItemIdList ID;         // the folder's absolute item-ID list
    QString Path;          // its file-system path with a trailing "/"; empty for virtual folders
};
using TFSItemParentPtr = std::shared_ptr<const TFSItemParent>;

// How an item's absolute item-ID list is made.
enum class TFSItemIDForm : quint8 {
    Absolute, // OwnID is the whole list (none for archive and FTP entries)
    Relative, // the parent's list + OwnID
    FromName, // the parent's list + an entry of the file name's bytes
};

// What only some items carry (archive and FTP entries, virtual objects, an
// item whose info tip was asked for), kept apart so that the record of a
// plain file stays small: a big folder or a search holds one per entry.
struct TFSItemExtra
{
    ItemIdList OwnID;
    // The for-parsing name where it is not the parent's path + the file name
    // (virtual objects, archive and FTP entries); null otherwise.
    QString OwnPath;
    QString sInfoTip;
    QStringList VirtColDetails;
    // Archive and FTP entries: the attribute text they show, and the archive's own fields.
    QString LVAttrs;
    QString HostOS;
    QString Method;
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    qint64 UnpVer = 0;
    qint64 FileCRC = 0;
    quint64 FileTime = 0; // UTC file time
};

// Owns an item's extra fields; a copy of the item copies them.
class TFSItemExtraHolder
{
public:
    TFSItemExtraHolder() = default;
    TFSItemExtraHolder(const TFSItemExtraHolder &other)
        : FExtra(other.FExtra ? std::make_unique<TFSItemExtra>(*other.FExtra) : nullptr) {}
    TFSItemExtraHolder &operator=(const TFSItemExtraHolder &other)
    {
        if (this != &other)
            FExtra = other.FExtra ? std::make_unique<TFSItemExtra>(*other.FExtra) : nullptr;
        return *this;
    }
    TFSItemExtraHolder(TFSItemExtraHolder &&) noexcept = default;
    TFSItemExtraHolder &operator=(TFSItemExtraHolder &&) noexcept = default;

    const TFSItemExtra *Get() const { return FExtra.get(); }
    TFSItemExtra &GetOrMake()
    {
        if (!FExtra)
            FExtra = std::make_unique<TFSItemExtra>();
        return *FExtra;
    }

private:
    std::unique_ptr<TFSItemExtra> FExtra;
};

struct TFSItem
{
    // The folder the item is listed in; null for archive and FTP entries.
    TFSItemParentPtr Parent;
    FindData FileData;
    QString DisplayName;
    QString TypeName;
    qint64 LVSize = LVSizeNotComputed;
    // The item's thumbnail request and result; shared so that a queued
    // request never outlives what it points to.
    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
    int ImageIndex = -1;
    int OpenImageIndex = -1;
    int ClosedImageIndex = -1;
    int IndexInList = 0;
    TColor TextColor = clNone;
    quint8 OnlineStorageStatus = OnlineStatusNotAsked;
    // The small fields share bytes with the flags: a record per row found.
    TFSItemIDForm IDForm : 2 = TFSItemIDForm::Absolute;
    TThumbExtractionStatus ThumbExtractionStatus : 2 = tesNothing;
    qint8 OverlayIndex : 2 = 0; // -1 none, 0 shared, 1 link
    bool IsUpDir : 1 = false;
    bool Empty : 1 = true; // display fields not yet computed (dates are formatted when a row is painted)
    bool Selected : 1 = false;
    bool Focused : 1 = false;
    bool Bolded : 1 = false; // current drop target while dragging over the list
    bool GotTypeName : 1 = false;
    bool IsFolder : 1 = false;
    bool IsShared : 1 = false;
    bool IsLink : 1 = false;
    bool IsFileSystem : 1 = false;
    bool IsGhosted : 1 = false;
    bool IsNTFSCompressed : 1 = false;
    bool IconIsExtracting : 1 = false;
    bool OnlineStatusIsExtracting : 1 = false;
    bool ThumbIsForViewOnly : 1 = false;
    bool sInfoTipOnlyForToolTip : 1 = false;
    bool DirSizeComputed : 1 = false;
    // Found by name alone and not read yet: FileData holds the name, the kind
    // and the attributes those give; the rest is read when the row is shown.
    bool EntryUnread : 1 = false;

    // The rarely used fields: read them through Extra() (empty values when
    // the item has none), write them through ExtraToWrite().
    const TFSItemExtra &Extra() const;
    TFSItemExtra &ExtraToWrite() { return FExtra.GetOrMake(); }

    // Parent folder of the item, through which the shell is asked about it.
    ShellFolderPtr ShellFolder() const { return Parent ? Parent->Folder : nullptr; }
    // Absolute item-ID list; none for archive and FTP entries.
    ItemIdList FullID() const;
    // The item's ID relative to ShellFolder: the last element of FullID.
    ItemIdList ID() const;
    // For-parsing name: a path, or "::{...}" for virtual objects.
    QString FullPath() const;
    // Items that stand on their own: the whole list, the whole name.
    void SetFullID(const ItemIdList &list);
    void SetFullPath(const QString &path);

    // A listing or a search makes one record per entry, often on a worker:
    // records come from slabs shared by all lists (uZMBlockPool.h).
    static void *operator new(size_t size);
    static void operator delete(void *item, size_t size);

private:
    TFSItemExtraHolder FExtra;
};

// Every entry of a listing is one such record: keep it small (a plain file
// needs no extra fields).
static_assert(sizeof(void *) != 8 || sizeof(TFSItem) <= 192, "TFSItem grew: move rarely used fields to TFSItemExtra");

// Finds the item of one absolute item-ID list among many without making
// each item's list: file-system entries are matched by parent and name.
class TFSItemMatcher
{
public:
    explicit TFSItemMatcher(const ItemIdList &list);
    bool Matches(const TFSItem &item) const;

private:
    ItemIdList FList;
    ItemIdList FParentList;
    QString FName; // the last entry's name, when the last item is an entry
    mutable const TFSItemParent *FLastParent = nullptr;
    mutable bool FLastParentMatches = false;
};

using PFSItem = TFSItem *;

// Frees the records of a list dropped whole (each the list's own; null
// entries are skipped). A long list is freed in the order of the records'
// memory, not of its rows: each slab is emptied in one run and the names,
// made beside their records, go back to the heap side by side, so that the
// next records and names made (a search run again) lie together again. Each
// record and its name are asked for some records ahead: the freeing waits on
// memory, not on one record at a time.
void DeleteFSItems(QList<PFSItem> items);

// Makes an archive or FTP handler's entry ready for a pane's list: a plain
// file without attributes gets the normal attribute (so that name filters
// apply to it), the find data takes the full 64-bit unpacked size and the
// handler's name text, and the entry has no item-ID list.
void PrepareHandlerEntryForListing(TFSItem &item, const QString &nameText);
// The list's own record of a handler's entry, made ready as above (the
// entry stays the handler's).
PFSItem HandlerEntryForListing(TFSItem &entry, const QString &nameText);

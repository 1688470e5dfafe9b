/*
 * Supplies the default behaviour of the location roles, so that a new location need write only the
 * core's pure virtual methods. The defaults build on one another: the folder view and crumbs come
 * from FolderText, FolderID and Capabilities, while pastes and drops end in the core's MakeJob,
 * which refuses until it is overridden. The extras reach the core through virtual calls, so a
 * capability a location declares changes its menu code and drop effect too. Enter works through
 * the host and needs one to be set; the extras also cope with none.
 */
#include "frmLV/uLocationSource.h"

#include "frmLV/uDroppedData.h"
#include "lang/uLang.h"
#include "Utils/libShellLink.h"
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"

#include <QMimeData>

QString TLocationSource::NotSupportedText() { return ZMText("ZMLocationNotSupported"); }

QString TLocationSource::FolderName(const QString &text)
{
    const QString below = IsSchemeAddress(text) ? text.mid(text.indexOf(QLatin1String("://")) + 3) : text;
    const QString name = below.section(u'/', -1, -1, QString::SectionSkipEmpty);
    return name.isEmpty() ? text : name;
}

// ---------------------------------------------------------------- the core

bool TLocationSource::OpenFolderID(const ItemIdList & /*list*/, ItemIdList & /*focus*/) { return OpenFolder(QString()); }

// While this gives none, Crumbs builds its single text segment; an override that returns a list
// switches the address bar to item-ID segments.
ItemIdList TLocationSource::FolderID() const { return {}; }

bool TLocationSource::OpenFallbackFolder(ItemIdList & /*focus*/) { return false; }

TLocationFolderView TLocationSource::FolderView()
{
    TLocationFolderView view;
    view.Address = FolderText();
    view.DisplayName = FolderName(view.Address);
    // A location with its own root gets the row in every folder, the root included, where going up
    // means leaving.
    view.UpRow = Capabilities().LeftAtItsRoot;
    return view;
}

TLocationCrumbs TLocationCrumbs::OfFolderID(const ItemIdList &folder)
{
    TLocationCrumbs crumbs;
    if (folder.IsNone())
        return crumbs;
    // Walks from the folder up to the desktop and prepends, which puts the outermost folder first.
    for (ItemIdList l = folder; !l.IsDesktop(); l = l.Parent())
        crumbs.Segments.prepend({GetPIDLDisplayName(l), l, PIDLToPath(l)});
    // Nothing was collected only when the folder is the desktop itself, which the loop stops at;
    // the bar still needs a segment.
    if (crumbs.Segments.isEmpty())
        crumbs.Segments.append({GetPIDLDisplayName(folder), folder, PIDLToPath(folder)});
    crumbs.IconIndex = TZMImageList::GetSystemIconIndex(folder);
    return crumbs;
}

TLocationCrumbs TLocationSource::Crumbs()
{
    if (const ItemIdList folder = FolderID(); !folder.IsNone())
        return TLocationCrumbs::OfFolderID(folder);
    TLocationCrumbs crumbs;
    // The segment's path is empty, so Opens gives the prefix alone, which is the full folder text.
    crumbs.OpenPrefix = FolderText();
    crumbs.Segments.append({FolderText(), ItemIdList(), QString()});
    return crumbs;
}

QString TLocationSource::ParentFolder() const { return {}; }

bool TLocationSource::IsRelativePath(QString & /*path*/, bool /*mayRewrite*/) { return false; }

bool TLocationSource::IsAbsolutePath(QString & /*path*/, bool /*mayRewrite*/) { return false; }

bool TLocationSource::IsStillAvailable() { return true; }

QString TLocationSource::SourceName() const { return {}; }

TLocationAnswer TLocationSource::Enter(PFSItem item)
{
    // Tested before IsFolder, so that a parent row marked as a folder too goes up instead of being
    // opened by its path.
    if (item->IsUpDir) {
        FHost->GoUp();
        return TLocationAnswer::Done();
    }
    if (item->IsFolder) {
        FHost->ShowFolder(item->FullPath(), false);
        return TLocationAnswer::Done();
    }
    return TLocationAnswer::Refused(NotSupportedText());
}

void TLocationSource::LeaveRoot()
{
    // Keep this call last: the handler may destroy the location, so no member may be touched
    // afterwards.
    if (OnLeave)
        OnLeave();
}

bool TLocationSource::ReRead() { return false; }

TItemCapabilities TLocationSource::ItemCapabilities(PFSItem item)
{
    const TLocationCapabilities caps = Capabilities();
    TItemCapabilities result;
    // Set before the item is looked at, because these describe the folder: with no item, or on
    // "..", a paste may still be possible.
    result.ParentIsTarget = result.ParentIsPasteTarget = caps.AcceptDrops;
    result.Clipboard = caps.Clipboard;
    if (!item || item->IsUpDir)
        return result;
    result.Renamable = caps.Rename;
    result.Copiable = caps.CopyOut;
    // Moving takes the item away from here, so it needs the same right as deleting. Recyclable
    // stays false, so a location with a trash must override this.
    result.Movable = result.Deletable = caps.Delete;
    return result;
}

TLocationAnswer TLocationSource::MakeJob(const TLocationRequest & /*request*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

TLocationAnswer TLocationSource::Rename(PFSItem /*item*/, const QString & /*newName*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

TLocationAnswer TLocationSource::CreateFolder(const QString & /*folderPath*/, const QString & /*name*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

void TLocationSource::Attach(TLVViewSync * /*views*/, QObject * /*callbackDestinator*/) {}

void TLocationSource::Detach() {}

TLocationRows *TLocationSource::Rows() { return nullptr; }

TLocationExtras *TLocationSource::Extras() { return nullptr; }

// ---------------------------------------------------------------- rows

QString TLocationRows::ItemHint(PFSItem /*item*/) { return {}; }

int TLocationRows::ItemIconIndex(PFSItem /*item*/) { return -1; }

QString TLocationRows::ItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    // Calls the reader that NameReader returns, so overriding that one method also changes the
    // plain name given here.
    return fullPath ? item->FullPath() : NameReader()(item);
}

TLocationRows::TNameReader TLocationRows::NameReader() const
{
    // Captures nothing and so converts to a plain function pointer; it must read only the record,
    // since it may run on a pool thread.
    return [](PFSItem item) {
        // Entries of a location without folder records may carry no file name.
        const bool entryWithoutName = !item->Parent && item->Extra().OwnID.IsNone() && item->FileData.cFileName.isEmpty();
        return entryWithoutName ? item->DisplayName : item->FileData.cFileName;
    };
}

QString TLocationRows::NameForRenaming(PFSItem item) { return item->DisplayName; }

QString TLocationRows::RenameRefusal(PFSItem item)
{
    return ZMText("ZMListCannotRename").arg(item ? item->DisplayName : QString());
}

void TLocationRows::LanguageChanged() {}

// Overriding SortDate or SortSize does not change the kind: a location with such columns has to
// name them here as well.
TLocationColumnKind TLocationRows::ColumnKind(int /*column*/) { return TLocationColumnKind::Text; }

QString TLocationRows::SortText(PFSItem item, int column)
{
    // Other columns sort by the text they show, with size format 0.
    return column == 0 ? item->DisplayName : FCore.ItemText(item, column, 0);
}

quint64 TLocationRows::SortDate(PFSItem item, int /*column*/) { return item->FileData.ftLastWriteTime; }

qint64 TLocationRows::SortSize(PFSItem item, int /*column*/)
{
    // All folders share one marker as their key, so by default a folder's summed size does not
    // affect this order.
    return item->IsFolder ? LVSizeFolder : qint64(item->FileData.nFileSize);
}

// Zero makes all items equal, so a location that declares OwnColumns has to override this for its
// columns to sort.
int TLocationRows::CompareIDs(int /*column*/, const ItemIdList & /*a*/, const ItemIdList & /*b*/) { return 0; }

void TLocationRows::PrepareItem(TFSItem &item) { PrepareFromFindData(item); }

void TLocationRows::PrepareFromFindData(TFSItem &item)
{
    // Empty guards against a second run, so values set on a prepared row are not overwritten.
    if (!item.Empty)
        return;
    item.IsGhosted = item.FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
    // A size already worked out is kept; only the marker for a missing one is replaced.
    if (item.LVSize == LVSizeNotComputed)
        item.LVSize = GetFindDataSize(item.FileData, false);
    item.Empty = false;
}

TItemCount TLocationRows::CountsAs(PFSItem item) { return item->IsFolder ? TItemCount::Folder : TItemCount::File; }

void TLocationRows::ReadEntriesFor(const TFilterAttributes & /*rule*/) {}

void TLocationRows::ItemAdopted(PFSItem /*item*/) {}

void TLocationRows::ListingEnded(bool /*ok*/) {}

// ---------------------------------------------------------------- extras

int TLocationExtras::ContextMenu(const QPoint &, bool, QObject *)
{
    const TLocationCapabilities caps = FCore.Capabilities();
    // Either right is enough for the changeable menu, so a location that can only delete gets it
    // too.
    return caps.Rename || caps.Delete ? PaneMenuChangeable : PaneMenuReadOnly;
}

void TLocationExtras::ShowItemProperties(bool /*forParentFolder*/) {}

QMimeData *TLocationExtras::ClipboardData(const QList<PFSItem> & /*items*/, bool /*cut*/)
{
    // Copy and Cut are not offered where a location declares no clipboard;
    // a key that reaches it all the same tells the user, so that Copy does
    // not look done.
    if (TLocationHost *host = FCore.Host())
        host->ShowError(ZMText("ZMLocationNoClipboard"));
    return nullptr;
}

QMimeData *TLocationExtras::DragData(const QList<PFSItem> & /*items*/) { return nullptr; }

bool TLocationExtras::DragEnded(Qt::DropAction /*action*/) { return false; }

TLocationAnswer TLocationExtras::Paste(const QMimeData *data)
{
    // Null data is refused here, before DraggedItems reads it.
    if (!data || !FCore.Capabilities().AcceptDrops)
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    TLocationRequest request;
    // Without a host the target stays none, which MakeJob takes as the folder shown. Kind is left
    // at its default, so a paste is a copy.
    request.Target = FCore.Host() ? FCore.Host()->HostState().FolderID : ItemIdList();
    request.Items = DraggedItems(data);
    return FCore.MakeJob(request);
}

int TLocationExtras::DropEffect(const QMimeData * /*data*/, PFSItem /*target*/, const TZMShiftState & /*shift*/)
{
    // Neither the target nor the modifier keys count: holding a key does not turn the default copy
    // into a move.
    return FCore.Capabilities().AcceptDrops ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

TLocationAnswer TLocationExtras::Drop(const QMimeData *data, PFSItem /*target*/, const TZMShiftState &shift,
                                      int &effect, bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    // Asks the virtual DropEffect, so an override decides here too. It is passed no target, as
    // this default always drops into the folder shown and not onto the item under the pointer.
    effect = DropEffect(data, nullptr, shift);
    if (effect == DROPEFFECT_NONE)
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    TLocationRequest request;
    request.Target = FCore.Host() ? FCore.Host()->HostState().FolderID : ItemIdList();
    request.Items = DraggedItems(data);
    // Only a drag begun in this program runs in the background.
    request.BackGround = dragDropFromThisApp;
    request.Callbacks = callbacks;
    const TLocationAnswer answer = FCore.MakeJob(request);
    // A refused job must not report a copy, or the caller would take the drop as carried out.
    if (!answer.Ok)
        effect = DROPEFFECT_NONE;
    return answer;
}

TLocationAnswer TLocationExtras::CreateNewItem(int, const QString &, const QString &, QString &made)
{
    // Cleared first, so a refusal leaves no earlier name in the caller's string.
    made.clear();
    return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
}

bool TLocationExtras::FolderSize(PFSItem /*item*/) { return false; }

bool TLocationExtras::EnumerateIDs(const ItemIdList &, bool, bool, QList<ItemIdList> &) { return false; }

// The output list is left as it was, so the caller must go by the result and not by the list being
// empty.
bool TLocationExtras::EnumeratePaths(const QString &, bool, bool, bool, QStringList &) { return false; }

bool TLocationExtras::FolderHasSubFolder(const QString &) { return false; }

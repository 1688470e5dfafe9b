#include "frmLV/uLocationSource.h"

#include "frmLV/uDroppedData.h"
#include "lang/uLang.h"
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"

#include <QMimeData>

QString TLocationSource::NotSupportedText() { return ZMText("ZMLocationNotSupported"); }

bool TLocationSource::OpenFolderID(const ItemIdList & /*list*/, ItemIdList & /*focus*/) { return OpenFolder(QString()); }

ItemIdList TLocationSource::FolderID() const { return {}; }

bool TLocationSource::OpenFallbackFolder(ItemIdList & /*focus*/) { return false; }

TLocationFolderView TLocationSource::FolderView()
{
    TLocationFolderView view;
    view.DisplayName = view.Address = FolderText();
    view.UpRow = LeftAtItsRoot();
    return view;
}

TLocationCrumbs TLocationCrumbs::OfFolderID(const ItemIdList &folder)
{
    TLocationCrumbs crumbs;
    if (folder.IsNone())
        return crumbs;
    for (ItemIdList l = folder; !l.IsDesktop(); l = l.Parent())
        crumbs.Segments.prepend({GetPIDLDisplayName(l), l, PIDLToPath(l)});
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
    crumbs.OpenPrefix = FolderText();
    crumbs.Segments.append({FolderText(), ItemIdList(), QString()});
    return crumbs;
}

QString TLocationSource::ItemHint(PFSItem /*item*/) { return {}; }

int TLocationSource::ItemIconIndex(PFSItem /*item*/) { return -1; }

TLocationColumnKind TLocationSource::ColumnKind(int /*column*/) { return TLocationColumnKind::Text; }

QString TLocationSource::SortText(PFSItem item, int column)
{
    return column == 0 ? item->DisplayName : ItemText(item, column, 0);
}

quint64 TLocationSource::SortDate(PFSItem item, int /*column*/) { return item->FileData.ftLastWriteTime; }

qint64 TLocationSource::SortSize(PFSItem item, int /*column*/)
{
    return item->IsFolder ? LVSizeFolder : qint64(item->FileData.nFileSize);
}

QString TLocationSource::ParentFolder() const { return {}; }

TLocationAnswer TLocationSource::Rename(PFSItem /*item*/, const QString & /*newName*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

QString TLocationSource::NameForRenaming(PFSItem item) { return item->DisplayName; }

TLocationAnswer TLocationSource::CreateFolder(const QString & /*name*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

TLocationAnswer TLocationSource::RunItem(PFSItem /*item*/) { return TLocationAnswer::Refused(NotSupportedText()); }

TLocationAnswer TLocationSource::MakeJob(const TLocationRequest & /*request*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

// ---------------------------------------------------------------- attaching

void TLocationSource::Attach(TLVViewSync * /*views*/, QObject * /*callbackDestinator*/) {}

void TLocationSource::Detach() {}

void TLocationSource::LanguageChanged() {}

void TLocationSource::ListingEnded(bool /*ok*/) {}

void TLocationSource::ItemAdopted(PFSItem /*item*/) {}

bool TLocationSource::ReadsByDifference() { return false; }

// ---------------------------------------------------------------- the rows shown

void TLocationSource::PrepareItem(TFSItem &item) { PrepareFromFindData(item); }

void TLocationSource::ReadEntriesFor(const TFilterAttributes & /*rule*/) {}

void TLocationSource::PrepareFromFindData(TFSItem &item)
{
    if (!item.Empty)
        return;
    item.IsGhosted = item.FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
    if (item.LVSize == LVSizeNotComputed)
        item.LVSize = GetFindDataSize(item.FileData, false);
    item.Empty = false;
}

QString TLocationSource::ItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    if (fullPath)
        return item->FullPath();
    // Entries of a location without folder records may carry no file name.
    const bool entryWithoutName = !item->Parent && item->Extra().OwnID.IsNone() && item->FileData.cFileName.isEmpty();
    return entryWithoutName ? item->DisplayName : item->FileData.cFileName;
}

bool TLocationSource::OwnColumns() { return false; }

int TLocationSource::CompareIDs(int /*column*/, const ItemIdList & /*a*/, const ItemIdList & /*b*/) { return 0; }

bool TLocationSource::ShowsDrives() const { return false; }

TItemCount TLocationSource::CountsAs(PFSItem item) { return item->IsFolder ? TItemCount::Folder : TItemCount::File; }

// ---------------------------------------------------------------- moving

TLocationAnswer TLocationSource::Enter(PFSItem item)
{
    if (item->IsUpDir) {
        FHost->GoUp();
        return TLocationAnswer::Done();
    }
    if (item->IsFolder) {
        FHost->ShowFolder(item->FullPath(), false);
        return TLocationAnswer::Done();
    }
    return RunItem(item);
}

void TLocationSource::LeaveRoot()
{
    if (OnLeave)
        OnLeave();
}

bool TLocationSource::LeftAtItsRoot() const { return Capabilities().BrowseFolders && FolderID().IsNone(); }

bool TLocationSource::ReRead() { return false; }

bool TLocationSource::IsRelativePath(QString & /*path*/, bool /*mayRewrite*/) { return false; }

bool TLocationSource::IsAbsolutePath(QString & /*path*/, bool /*mayRewrite*/) { return false; }

bool TLocationSource::IsStillAvailable() { return true; }

bool TLocationSource::EnumerateIDs(const ItemIdList &, bool, bool, QList<ItemIdList> &) { return false; }

bool TLocationSource::EnumeratePaths(const QString &, bool, bool, bool, QStringList &) { return false; }

bool TLocationSource::FolderHasSubFolder(const QString &) { return false; }

// ---------------------------------------------------------------- what can be done

TItemCapabilities TLocationSource::ItemCapabilities(PFSItem item)
{
    const TLocationCapabilities caps = Capabilities();
    TItemCapabilities result;
    result.ParentIsTarget = result.ParentIsPasteTarget = caps.AcceptDrops;
    if (!item || item->IsUpDir)
        return result;
    result.Renamable = caps.Rename;
    result.Copiable = true; // what a pane shows can be copied out of it
    result.Movable = result.Deletable = caps.Delete;
    return result;
}

bool TLocationSource::CanRename(PFSItem item) { return item && !item->IsUpDir && Capabilities().Rename; }

QString TLocationSource::RenameRefusal(PFSItem item)
{
    return ZMText("ZMListCannotRename").arg(item ? item->DisplayName : QString());
}

bool TLocationSource::CanCreateFolder() { return Capabilities().CreateFolder; }

bool TLocationSource::OffersNewItems() { return false; }

// ---------------------------------------------------------------- more actions

TLocationAnswer TLocationSource::CreateFolderIn(const QString & /*folderPath*/, const QString &name)
{
    return CreateFolder(name);
}

TLocationAnswer TLocationSource::CreateNewItem(int, const QString &, const QString &, QString &made)
{
    made.clear();
    return TLocationAnswer::Refused(NotSupportedText());
}

bool TLocationSource::FolderSize(PFSItem /*item*/) { return false; }

void TLocationSource::ShowItemProperties(bool /*forParentFolder*/) {}

int TLocationSource::ContextMenu(const QPoint &, bool, QObject *)
{
    const TLocationCapabilities caps = Capabilities();
    return caps.Rename || caps.Delete ? PaneMenuChangeable : PaneMenuReadOnly;
}

// ---------------------------------------------------------------- clipboard, drag and drop

QMimeData *TLocationSource::ClipboardData(const QList<PFSItem> & /*items*/, bool /*cut*/) { return nullptr; }

QMimeData *TLocationSource::DragData(const QList<PFSItem> & /*items*/) { return nullptr; }

bool TLocationSource::DragEnded(Qt::DropAction /*action*/) { return false; }

TLocationAnswer TLocationSource::Paste(const QMimeData *data)
{
    if (!data || !Capabilities().AcceptDrops)
        return TLocationAnswer::Refused(NotSupportedText());
    TLocationRequest request;
    request.Target = FHost ? FHost->HostState().FolderID : ItemIdList();
    request.Items = DraggedItems(data);
    return MakeJob(request);
}

int TLocationSource::DropEffect(const QMimeData * /*data*/, PFSItem /*target*/, const TZMShiftState & /*shift*/)
{
    return Capabilities().AcceptDrops ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

TLocationAnswer TLocationSource::Drop(const QMimeData *data, PFSItem /*target*/, const TZMShiftState &shift,
                                      int &effect, bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    effect = DropEffect(data, nullptr, shift);
    if (effect == DROPEFFECT_NONE)
        return TLocationAnswer::Refused(NotSupportedText());
    TLocationRequest request;
    request.Target = FHost ? FHost->HostState().FolderID : ItemIdList();
    request.Items = DraggedItems(data);
    request.BackGround = dragDropFromThisApp;
    request.Callbacks = callbacks;
    const TLocationAnswer answer = MakeJob(request);
    if (!answer.Ok)
        effect = DROPEFFECT_NONE;
    return answer;
}

// What a user does to the items of a shell folder: rename, open, new folders
// and items, capabilities, clipboard, drag and drop, properties and the
// context menu. Every action on a file-system item names it by the raw bytes
// its item-ID list keeps, so names that are not UTF-8 work like any other.
#include "frmLV/clsIShellFolderList.h"

#include "frmLV/uDroppedData.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/uPaths.h"
#include "platform/uEntryBytes.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "Utils/libFileQueries.h"
#include "Utils/libShellExecute.h"
#include "Utils/libShellLink.h"
#include "Utils/libShellNew.h"
#include "Utils/uOperationService.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"

#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <cerrno>

namespace {

// The answer of OnAskUser that counts as Yes; anything else, including the 0 used when no handler
// is set, is a No.
constexpr int AnswerYes = 6;

// The item's path as the system knows it: its folder and the raw name of its ID.
QByteArray ItemPathBytes(const TFSItem &item)
{
    // The raw name is used only when the ID is a single Entry below a folder that has a path. The
    // two are joined without a separator, so FileSystemPath has to end with "/". All other items
    // fall back to the bytes of their full path.
    const QString folder = item.ShellFolder() ? item.ShellFolder()->FileSystemPath() : QString();
    const ItemIdList id = item.ID();
    if (!folder.isEmpty() && id.Count() == 1 && id.Kind(0) == TItemKind::Entry)
        return ZMPathToBytes(folder) + id.EntryName(0);
    return ZMPathToBytes(item.FullPath());
}

bool IsValidNewName(const QString &name)
{
    // An entry name on a Unix file system cannot hold "/" or a zero character, and "." and ".."
    // are taken by the folder itself and its parent.
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

QString WithSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

bool IsTrash(const ItemIdList &absolute) { return absolute == ItemIdList::RootItem(TItemRoot::Trash); }

// The absolute lists of the paths that exist.
QList<ItemIdList> ListsOfPaths(const QList<QByteArray> &paths)
{
    // Paths that no longer lead anywhere are dropped without a message, so the result can be
    // shorter than the input, or empty.
    QList<ItemIdList> lists;
    for (const QByteArray &path : paths)
        if (const ItemIdList list = AbsoluteListOfPath(ZMPathFromBytes(path), true); !list.IsNone())
            lists << list;
    return lists;
}

// The folder a link leads to (a symlink or a .desktop link); empty for any other item.
QString LinkedFolder(const QString &path)
{
    if (!IsShellLink(path))
        return {};
    // A link to a file or to nothing also gives an empty string, so callers need only test for
    // that.
    const QString target = GetShellLinkTarget(path);
    return !target.isEmpty() && QFileInfo(target).isDir() ? target : QString();
}

// The virtual folder a desktop link leads to (trash:///, computer:///); none for any other link.
ItemIdList LinkedVirtualFolder(const QString &path)
{
    // A link with a path as its target is left to LinkedFolder; only one without a path is asked
    // for an item-ID list.
    if (!IsShellLink(path) || !GetShellLinkTarget(path).isEmpty())
        return {};
    const ItemIdList target = GetShellLinkTargetPIDL(path);
    return !target.IsNone() && PIDLIsVirtualFolder(target) ? target : ItemIdList();
}

} // namespace

// ---------------------------------------------------------------- opening

TLocationAnswer TIShellFolderList::Enter(PFSItem item)
{
    // Refuses only when there is no host. A broken link or an unreadable folder is reported to the
    // user here and still answered as done, so the caller shows no second message.
    TLocationHost *host = Host();
    if (!host)
        return TLocationAnswer::Refused(NotSupportedText());
    // The parent row comes before the other cases, since the host knows where up leads and the
    // row's own paths are not needed.
    if (item->IsUpDir) {
        host->GoUp();
        return TLocationAnswer::Done();
    }
    if (!item->IsFileSystem) {
        if (item->IsFolder)
            host->ShowFolderID(item->FullID(), ItemIdList());
        else if (OnOpenFile && !item->FullPath().isEmpty())
            OnOpenFile(item->FullPath());
        return TLocationAnswer::Done();
    }
    const QByteArray bytes = ItemPathBytes(*item);
    const QString path = ZMPathFromBytes(bytes);
    // A link counts as broken only when both tests fail. The added "/." makes the system follow
    // the link and fits only a folder, and it works on the raw bytes; QFileInfo covers a link to a
    // file.
    if (item->IsLink && !ZMEntryBytes::Identity(bytes + "/.").has_value() && !QFileInfo::exists(path)) {
        ShowError(ZMText("ZMListBrokenLink").arg(item->DisplayName, QFileInfo(path).symLinkTarget()));
        return TLocationAnswer::Done();
    }
    // A .desktop file is an ordinary file to the system and need not have IsLink set, so it is
    // known by its suffix.
    if (item->IsLink || path.endsWith(QLatin1String(".desktop"))) {
        const QString folder = LinkedFolder(path);
        if (!folder.isEmpty()) {
            // Browsed through the link, so ".." leads back here.
            host->ShowFolder(item->IsLink ? path : folder, false);
            return TLocationAnswer::Done();
        }
        // Asked only after LinkedFolder found no real folder. A launcher that leads to neither
        // kind goes on and is opened as a file.
        if (const ItemIdList virtualFolder = LinkedVirtualFolder(path); !virtualFolder.IsNone()) {
            host->ShowFolderID(virtualFolder, ItemIdList());
            return TLocationAnswer::Done();
        }
    }
    const bool isFolder = item->IsFolder || (item->IsLink && QFileInfo(path).isDir());
    if (isFolder) {
        int error = 0;
        // Tested before the host is asked to move, so a folder that cannot be read leaves the
        // present listing in place and the user gets the system's reason.
        if (!ZMEntryBytes::FolderReadable(bytes, &error)) {
            ShowError(ZMText("ZMListCannotOpenFolder").arg(item->DisplayName, ZMPosix::ErrorText(error)));
            return TLocationAnswer::Done();
        }
        host->ShowFolderID(item->FullID(), ItemIdList());
        return TLocationAnswer::Done();
    }
    if (OnOpenFile)
        OnOpenFile(path);
    return TLocationAnswer::Done();
}

// ---------------------------------------------------------------- renaming

QString TIShellFolderList::RenameRefusal(PFSItem item)
{
    if (!item || item->IsUpDir)
        return ZMText("ZMListCannotRename").arg(QStringLiteral(".."));
    const QString folder = item->ShellFolder() ? item->ShellFolder()->FileSystemPath() : QString();
    // Renaming changes the folder that holds the entry, so it is that folder's write permission
    // that counts, not the item's own.
    if (item->IsFileSystem && !folder.isEmpty() && !ZMEntryBytes::FolderWritable(ZMPathToBytes(folder)))
        return ZMText("ZMListRenameReadOnlyFolder").arg(item->DisplayName, folder);
    return ZMText("ZMListCannotRename").arg(item->DisplayName);
}

QString TIShellFolderList::NameForRenaming(PFSItem item)
{
    // The name in the find data is the one to edit; the display name serves only when there is
    // none.
    return item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
}

// The shell folder tells its own reasons when it refuses.
TLocationAnswer TIShellFolderList::Rename(PFSItem item, const QString &newName)
{
    // The refusal carries no text because RenameRecord has already reported its reason through
    // OnRenameError; LastRenameOutcome tells a cancelled rename from a failed one.
    return RenameRecord(item, newName) ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
}

bool TIShellFolderList::RenameRecord(PFSItem item, const QString &newName)
{
    // Set before any check, so every early return leaves Failed unless it sets another outcome
    // itself.
    LastRenameOutcome = TRenameOutcome::Failed;
    if (!item || item->IsUpDir || !item->ShellFolder())
        return false;
    auto fail = [&](const QString &reason) {
        if (OnRenameError)
            OnRenameError(ZMText("ZMListRenameFailed").arg(item->DisplayName, reason));
        return false;
    };
    if (!IsValidNewName(newName))
        return fail(ZMText("ZMListRenameBadName"));
    // The host is told before the first field of the record changes, while its row still matches
    // the old name.
    if (Host())
        Host()->ChangingRow(); // the record is renamed in place below
    const QString folder = item->ShellFolder()->FileSystemPath();
    ItemIdList newChild;
    bool replaced = false;
    // An entry of the file system is renamed by its raw paths through the operation service; any
    // other item is left to its shell folder's SetNameOf.
    if (item->IsFileSystem && !folder.isEmpty()) {
        const QByteArray from = ItemPathBytes(*item);
        const QByteArray to = ZMPathToBytes(folder) + ZMPathToBytes(newName);
        // Equal bytes mean there is nothing to do, which counts as success. A change from "a.txt"
        // to "A.txt" differs here and goes on.
        if (from == to) {
            LastRenameOutcome = TRenameOutcome::Unchanged;
            return true;
        }
        // The entry may have gone since the folder was listed; that is reported before the user is
        // asked about replacing anything.
        const auto source = ZMEntryBytes::Identity(from);
        if (!source)
            return fail(ZMPosix::ErrorText(ENOENT));
        const auto target = ZMEntryBytes::Identity(to);
        // The same entry under another spelling (a volume that ignores case) is no collision.
        if (target && !(*target == *source)) {
            // Only a file may replace a file. A folder in the way gives EISDIR, and a folder
            // renamed onto an existing file gives EEXIST, both without a question.
            if (target->IsFolder || source->IsFolder)
                return fail(ZMPosix::ErrorText(target->IsFolder ? EISDIR : EEXIST));
            // The question names the file that would be replaced, with its folder.
            const QString question = ZMTextWithName("ZMOpsTrdErrCreateCollision", ZMPathFromBytes(to));
            if ((OnAskUser ? OnAskUser(question, MB_YESNO | MB_ICONWARNING) : 0) != AnswerYes) {
                // The user's own No is told apart from a failure and shows no error.
                LastRenameOutcome = TRenameOutcome::Cancelled;
                return false;
            }
            replaced = true;
        }
        // Only a confirmed overwrite may replace: the target is never deleted first.
        const TZMJobResult result = RenameThroughService(ZMPathFromBytes(from), ZMPathFromBytes(to), replaced);
        if (!result.IsDone())
            return fail(result.Text);
        newChild = ItemIdList::EntryItem(ZMPathToBytes(newName));
    } else {
        int error = 0;
        // The shell folder may give the item an ID other than the typed name, so the answer is
        // kept for the steps below; none means it refused.
        newChild = item->ShellFolder()->SetNameOf(item->ID(), newName, &error);
        if (newChild.IsNone())
            return fail(ZMPosix::ErrorText(error));
    }
    LastRenameOutcome = TRenameOutcome::Renamed;
    // Worked out while the record still has its old ID: the parent stays and only the last part is
    // exchanged. It serves to find the row again after listing or sorting.
    const ItemIdList newFull = item->FullID().Parent().Appended(newChild);
    // Without a ReplacedEntryShown handler the replaced entry is taken to have been shown.
    // Updating the record alone would then leave two rows for one file, so the folder is listed
    // again and the record is not touched.
    if (replaced && (!ReplacedEntryShown || ReplacedEntryShown(ZMPathFromBytes(ZMPathToBytes(folder) + ZMPathToBytes(newName))))) {
        // The replaced entry had its own row: list again, the renamed item focused.
        ListAgainFocusing(newFull);
        return true;
    }
    const bool fromName = item->IDForm == TFSItemIDForm::FromName;
    FindData data;
    // Fresh data is preferred, as a rename can change more than the name; if it cannot be read,
    // only the name is updated.
    if (item->ShellFolder()->GetFindDataOf(newChild, data))
        item->FileData = data;
    else
        item->FileData.cFileName = newName;
    item->DisplayName = item->ShellFolder()->GetDisplayNameOf(newChild, SHGDN_INFOLDER);
    // A file-system entry's ID and path follow its name; others keep their own.
    if (fromName && newChild == ItemIdList::EntryItem(ZMPathToBytes(item->FileData.cFileName))) {
        item->SetFullPath(QString());
    } else {
        // This ID cannot be had from the file name, so the record keeps its own copy and takes its
        // path from the shell folder.
        item->IDForm = TFSItemIDForm::Relative;
        item->ExtraToWrite().OwnID = newChild;
        item->SetFullPath(item->ShellFolder()->GetDisplayNameOf(newChild, SHGDN_FORPARSING));
    }
    item->Empty = true; // the type may change with the extension
    // The icon, the tip and the thumbnail state belong to the old name and are reset, so that none
    // of them is shown for the new one.
    item->ImageIndex = -1;
    if (!item->Extra().sInfoTip.isEmpty())
        item->ExtraToWrite().sInfoTip.clear();
    item->ThumbExtractionStatus = tesNothing;
    item->ThumbRqstFrmt.reset();
    // The renamed item takes its place in the sort order and keeps the focus.
    if (Host())
        Host()->SortAgain(newFull);
    return true;
}

// ---------------------------------------------------------------- new folders and items

// The shell folder tells its own reasons when it refuses.
TLocationAnswer TIShellFolderList::CreateFolder(const QString &folderPath, const QString &name)
{
    const TLocationAnswer refused = TLocationAnswer::Refused(QString());
    // A name may contain "/" to make nested folders, so unlike in a rename only an empty name or a
    // zero character is turned down, without a message.
    if (name.isEmpty() || name.contains(QChar(0)))
        return refused;
    const bool absolute = name.startsWith(u'/');
    QString folder;
    if (!absolute) {
        // A given folder wins over the shown one. A virtual folder has no path of its own to
        // create in, so without a given folder it ends in the message below.
        folder = folderPath.isEmpty() ? (IsVirtualFolder() ? QString() : FFolderText) : folderPath;
        if (folder.isEmpty()) {
            ShowError(ZMText("ZMListCannotCreateHere"));
            return refused;
        }
        folder = WithSlash(folder);
    }
    const QString full = folder + name;
    // Making sure that a folder exists would also succeed for one already there, so that case is
    // told to the user first.
    if (QFileInfo(full).isDir()) {
        ShowError(ZMText("ZMOpsTrdConfirmDirExists"));
        return refused;
    }
    if (EnsureFolderExists(full) != 0) {
        ShowError(ZMTextWithName("ZMOpsTrdErrCreateDir", full));
        return refused;
    }
    ListAgainFocusing({});
    const ItemIdList created = AbsoluteListOfPath(full, true);
    // For "a/b/c" the new folder itself has no row in the listing, so focusing it by ID fails and
    // the first part, "a", is focused instead. An absolute path falls back to its last part.
    if (TLocationHost *host = Host(); host && (created.IsNone() || !host->FocusItem(created, {})))
        host->FocusItem({}, absolute ? LastComponentOf(full) : name.section(u'/', 0, 0));
    return TLocationAnswer::Done();
}

TLocationAnswer TIShellFolderList::CreateNewItem(int senderTag, const QString &folderPath, const QString &name,
                                                 QString &made)
{
    const TLocationAnswer refused = TLocationAnswer::Refused(QString());
    made.clear();
    if (senderTag == ZMNewFolder) {
        // CreateFolder shows its own errors, lists again and sets the focus, so only the path made
        // is left to work out.
        if (!CreateFolder(folderPath, name).Ok)
            return refused;
        made = name.startsWith(u'/') ? name : WithSlash(folderPath.isEmpty() ? FFolderText : folderPath) + name;
        return TLocationAnswer::Done();
    }
    // A virtual folder is refused only when no folder was given, because the shown folder's text
    // would then be needed as a path.
    if (IsVirtualFolder() && folderPath.isEmpty()) {
        ShowError(ZMText("ZMListCannotCreateHere"));
        return refused;
    }
    const QString folder = WithSlash(folderPath.isEmpty() ? FFolderText : folderPath);
    // A new shortcut points to the focused item; without one (or on "..")
    // the creation below tells the user to choose the item first.
    QString linkTarget;
    if (senderTag == ZMNewShortcut)
        if (const PFSItem focused = FocusedItem(); focused && !focused->IsUpDir)
            linkTarget = focused->FullPath();
    QString created;
    QString error;
    // Success without a created path is treated like a refusal, and silently when there is no
    // error text, so made stays empty.
    if (!CreateShellNewItem(nullptr, senderTag, folder, created, name, linkTarget, &error) || created.isEmpty()) {
        if (!error.isEmpty())
            ShowError(error);
        return refused;
    }
    ListAgainFocusing({});
    // The "/" at the end of a folder's path is cut off before its last component is taken as the
    // name to focus.
    if (Host())
        Host()->FocusItem({}, LastComponentOf(created.endsWith(u'/') ? created.chopped(1) : created));
    made = created;
    return TLocationAnswer::Done();
}

// ---------------------------------------------------------------- capabilities

TItemCapabilities TIShellFolderList::ItemCapabilities(PFSItem item)
{
    TItemCapabilities caps;
    caps.Clipboard = true;
    // The desktop has no parent to ask, so it is accepted outright; elsewhere the parent folder is
    // asked about the shown folder's own ID, and without a parent the answer is no.
    caps.ParentIsTarget = FFolderID.IsDesktop()
                          || (FIParentFolder && ShellItemIsDropTarget(FIParentFolder, FFolderID.Last()));
    // A paste copies into a folder of the file system (see Paste).
    caps.ParentIsPasteTarget = caps.ParentIsTarget && !IsVirtualFolder() && !FFolderText.isEmpty();
    // A missing host counts as nothing selected. The parent row alone offers no item capabilities,
    // but with a selection the queries below still run and only renaming stays ruled out for it.
    const bool nothingSelected = !Host() || Host()->HostState().SelectedCount == 0;
    if (!item || (item->IsUpDir && nothingSelected) || !item->ShellFolder())
        return caps;
    const quint32 a = item->ShellFolder()->GetAttributesOf(item->ID(), SFGAO_CANMOVE | SFGAO_CANCOPY | SFGAO_CANDELETE
                                                                          | SFGAO_CANRENAME);
    caps.Movable = a & SFGAO_CANMOVE;
    caps.Copiable = a & SFGAO_CANCOPY;
    // Deleting and moving to the Trash rest on the same attribute, so the two flags are always
    // equal.
    caps.Deletable = caps.Recyclable = a & SFGAO_CANDELETE;
    caps.Renamable = (a & SFGAO_CANRENAME) && !item->IsUpDir;
    return caps;
}

// ---------------------------------------------------------------- clipboard

QMimeData *TIShellFolderList::ItemsMime(const QList<PFSItem> &items, bool cut, const std::function<void(const QString &)> &error)
{
    // Takes all the items or none: the first one without a file path or without the needed
    // attribute is named in the error and ends the call with nullptr, so a cut or copy never
    // covers part of a selection.
    if (items.isEmpty()) {
        error(ZMText("ZMErrNoItemSelected"));
        return nullptr;
    }
    QList<QByteArray> paths;
    for (PFSItem item : items) {
        const quint32 needed = cut ? SFGAO_CANMOVE : SFGAO_CANCOPY;
        if (!item->IsFileSystem || !item->ShellFolder() || !(item->ShellFolder()->GetAttributesOf(item->ID(), needed) & needed)) {
            error(ZMText(cut ? "ZMOpsTrdErrMoveItem" : "ZMOpsTrdErrCopyItem").arg(item->DisplayName));
            return nullptr;
        }
        paths << ItemPathBytes(*item);
    }
    return MakeFileMimeData(paths, cut);
}

QMimeData *TIShellFolderList::ClipboardData(const QList<PFSItem> &items, bool cut)
{
    return ItemsMime(items, cut, [this](const QString &text) { ShowError(text); });
}

// The shell folder tells its own reasons when it refuses.
TLocationAnswer TIShellFolderList::Paste(const QMimeData *data)
{
    // Cleared first, so that a refused paste does not leave the success of an earlier one behind.
    LastPasteOk = false;
    const TZMClipFiles files = ReadFileMimeData(data);
    LastPasteWasCut = files.Cut;
    if (files.Paths.isEmpty()) {
        // Data that failed to read brings its own reason; otherwise the clipboard simply held no
        // files.
        ShowError(files.Failure.isEmpty() ? ZMText("ZMListPasteNothing") : files.Failure);
        return TLocationAnswer::Refused(QString());
    }
    if (IsVirtualFolder() || FFolderText.isEmpty()) {
        ShowError(ZMText("ZMListCannotPasteHere"));
        return TLocationAnswer::Refused(QString());
    }
    TFileOpCallbacks callbacks;
    // The callbacks are completed before the transfer starts and are passed along with it.
    ForgetCutWhenMoved(callbacks, files);
    // True means that the operation was started, not that the files have arrived.
    LastPasteOk =
        StartTransfer(files.Paths, FFolderText, files.Cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY, true, callbacks);
    ListAgain();
    return LastPasteOk ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
}

bool TIShellFolderList::StartOperationOn(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                         const QList<ItemIdList> &items, TOperationKind operationType,
                                         bool backGround, bool silent)
{
    // Every item must allow the operation before anything happens.
    quint32 needed = 0;
    // Names the message for an item that does not allow the operation; kinds without a needed
    // attribute leave it null and use the general one.
    const char *refusal = nullptr;
    switch (operationType) {
    case okCopy: needed = SFGAO_CANCOPY; refusal = "ZMOpsTrdErrCopyItem"; break;
    case okMove: needed = SFGAO_CANMOVE; refusal = "ZMOpsTrdErrMoveItem"; break;
    case okRecycle:
    case okKill: needed = SFGAO_CANDELETE; refusal = "ZMOpsTrdErrSuppressItem"; break;
    default: break;
    }
    // Whatever lands on the Trash goes to the Trash.
    if (IsTrash(target) && (operationType == okCopy || operationType == okMove))
        operationType = okRecycle;
    // The needed attribute was chosen from the kind asked for, before the Trash turned it into
    // okRecycle: a move onto the Trash asks for SFGAO_CANMOVE.
    TZMOperationRequest request;
    request.Kind = operationType;
    // A step of a route runs silently, a foreground command from outside (a
    // drop from another program) is confirmed in the operation dialog.
    request.Start = silent       ? TZMOperationStart::Silent
                    : backGround ? TZMOperationStart::Foreground
                                 : TZMOperationStart::Dialog;
    request.BackGround = backGround;
    // A virtual folder has no path that could serve as the current directory, so the field stays
    // empty there.
    request.CurrentDirectory = IsVirtualFolder() ? QString() : FFolderText;
    for (const ItemIdList &item : items) {
        ShellFolderPtr folder;
        ItemIdList child;
        const bool bound = BindToParentFolder(item, folder, child);
        // A shortcut is made to a virtual folder too (the Trash), by its parsing name.
        const QString path = operationType == okCreateShortcut ? ShortcutTargetOf(item) : PathOfAbsoluteList(item);
        // One item that cannot be bound, has no path or lacks the attribute stops the whole
        // request, and nothing has been started by then. Comparing with needed asks for all its
        // bits; with needed at 0 the attributes are not queried.
        if (!bound || path.isEmpty() || (needed && (folder->GetAttributesOf(child, needed) & needed) != needed)) {
            if (!silent)
                ShowError(ZMText(refusal ? refusal : "ZMOpsTrdErrUnk").arg(bound ? folder->GetDisplayNameOf(child, SHGDN_INFOLDER) : path));
            return false;
        }
        request.Sources << path;
    }
    if (request.Sources.isEmpty())
        return false;
    // Judged after the change of kind above, so a drop on the Trash needs no target path, which
    // the Trash could not give as an ordinary folder does.
    const bool needsTarget = operationType == okCopy || operationType == okMove || operationType == okCreateShortcut;
    request.Target = needsTarget ? PathOfAbsoluteList(target) : QString();
    if (!request.Target.isEmpty())
        request.Target = WithSlash(request.Target); // a folder path keeps its "/"
    if (needsTarget && request.Target.isEmpty()) {
        if (!silent)
            ShowError(ZMText("ZMOpsTrdErrUnk"));
        return false;
    }
    // The listing follows once the operation is over.
    QPointer<QObject> notifier(FNotifier.get());
    request.Callbacks = callbacks;
    // The caller's handler is copied before its slot is taken over, so that it still runs, and
    // runs first.
    const auto destroyed = callbacks.OnDestroyed;
    // The notifier stands in for this list: if it is gone when the operation ends, the list is not
    // touched. The listing is queued on the notifier, so it runs after the operation's destruction
    // and is dropped if the notifier goes before its turn.
    request.Callbacks.OnDestroyed = [this, notifier, destroyed](QObject *operation) {
        if (destroyed)
            destroyed(operation);
        if (notifier)
            QMetaObject::invokeMethod(notifier, [this] { ListAgain(); }, Qt::QueuedConnection);
    };
    return StartOperation(request);
}

bool TIShellFolderList::StartTransfer(const QList<QByteArray> &sources, const QString &targetFolder, int dropEffect,
                                      bool backGround, const TFileOpCallbacks &callbacks)
{
    // Sources that have vanished are left out; if none remains, StartOperationOn finds no items
    // and answers false.
    const QList<ItemIdList> items = ListsOfPaths(sources);
    // Expects a single effect: a combination of several matches none of the three and gives
    // okNone.
    const TOperationKind kind = dropEffect == DROPEFFECT_COPY   ? okCopy
                                         : dropEffect == DROPEFFECT_MOVE ? okMove
                                         : dropEffect == DROPEFFECT_LINK ? okCreateShortcut
                                                                         : okNone;
    return StartOperationOn(AbsoluteListOfPath(targetFolder, true), callbacks, items, kind, backGround, false);
}

bool TIShellFolderList::ExtractSelectionFromVirtual2FileSystem(const QString &destFolder, bool skipFolders,
                                                               bool focusedFileOnly,
                                                               std::function<void(const QStringList &paths)> done)
{
    QList<PFSItem> items;
    // The selection is used unless only the focused file is wanted. When it yields nothing the
    // focused item takes its place, but the parent row never does.
    if (!focusedFileOnly && Host())
        for (PFSItem item : std::as_const(Host()->ShownItems()))
            if (item->Selected && !item->IsUpDir && !(skipFolders && item->IsFolder))
                items << item;
    if (items.isEmpty())
        if (const PFSItem focused = FocusedItem(); focused && !focused->IsUpDir)
            items << focused;
    QStringList answer;
    QStringList virtuals;
    for (PFSItem item : std::as_const(items)) {
        // Items with a real path need no copy and go straight into the answer. The others are
        // copied from the path behind their ID list, and an item with neither is left out.
        if (item->IsFileSystem && item->FullPath().startsWith(u'/') && !IsVirtualFolder())
            answer << item->FullPath();
        else if (const QString backing = PathOfAbsoluteList(item->FullID()); !backing.isEmpty())
            virtuals << backing;
    }
    // With nothing to copy, done runs before this function returns; otherwise it runs later, when
    // the job finishes. Callers have to be ready for both.
    if (virtuals.isEmpty()) {
        answer.sort();
        done(answer);
        return true;
    }
    // The copies are made by a job; what lands in the folder is listed once it ended.
    TZMOperationRequest request;
    request.Kind = okCopy;
    request.Start = TZMOperationStart::Silent;
    request.Sources = virtuals;
    request.Target = WithSlash(destFolder);
    // The paths come from listing the destination, not from the names of the sources. A job that
    // skipped something is still listed for what it did copy; after any other failure only the
    // real paths are handed on.
    request.Callbacks.OnFinished = [answer, destFolder, done = std::move(done)](const TZMJobResult &result) mutable {
        if (result.IsDone() || result.Code == TZMJobCode::Skipped)
            answer += ListFolderEntries(WithSlash(destFolder), QStringLiteral("*"), true, {}, true, true, true);
        answer.sort();
        done(answer);
    };
    return StartOperation(request);
}

// ---------------------------------------------------------------- drag and drop

QMimeData *TIShellFolderList::DragData(const QList<PFSItem> &items) { return DragMime(items); }

QMimeData *TIShellFolderList::DragMime(const QList<PFSItem> &items)
{
    QList<QByteArray> paths;
    QList<ItemIdList> lists;
    for (PFSItem item : items) {
        // Only file-system items add a path, while each item adds its ID list, so virtual items
        // can be dragged too.
        if (item->IsFileSystem)
            paths << ItemPathBytes(*item);
        lists << item->FullID();
    }
    if (lists.isEmpty())
        return nullptr;
    // Without a path there is no file data to start from, so an empty object carries the ID lists
    // alone. The caller gets nullptr only when there were no items.
    QMimeData *data = paths.isEmpty() ? new QMimeData : MakeFileMimeData(paths, false);
    AddItemIdListsToMime(data, lists);
    return data;
}

bool TIShellFolderList::DragEnded(Qt::DropAction) { return true; }

// The effect of dropping the data onto an absolute list with the keys held.
static int DropEffectOnList(const QMimeData *data, const ItemIdList &target, Qt::KeyboardModifiers keys)
{
    const TZMClipFiles files = ReadFileMimeData(data);
    if (files.Paths.isEmpty()) // a link or contents: stored as a file in the folder
        return DroppedLinkFromMime(data).Url.isEmpty() && !OffersDroppedContents(data)
                   ? DROPEFFECT_NONE
                   : DROPEFFECT_COPY;
    // The first path alone stands for the whole drag when the effect is worked out; its count is
    // passed separately.
    const ItemIdList first = AbsoluteListOfPath(ZMPathFromBytes(files.Paths.first()), true);
    return int(GetDropEffectOnShellItem(data, int(files.Paths.size()), keys, target, first));
}

int TIShellFolderList::DropEffect(const QMimeData *data, PFSItem target, const TZMShiftState &shift)
{
    // A row under the pointer decides for itself; only a drop beside the rows falls to the shown
    // folder.
    if (target)
        return DropEffectOnRecord(data, target, shift.Keys);
    // Among virtual folders the Trash takes drops, as does a listing without a folder ID; the
    // others refuse them before the data is read.
    const bool takesDrops = !IsVirtualFolder() || FFolderID.IsNone() || IsTrash(FFolderID);
    return takesDrops ? DropEffectOnList(data, FFolderID, shift.Keys) : int(DROPEFFECT_NONE);
}

int TIShellFolderList::DropEffectOnRecord(const QMimeData *data, PFSItem item, Qt::KeyboardModifiers keys)
{
    // An item takes nothing of a drag that carries it: released where it was
    // picked up, the drag does nothing.
    if (item->IsFileSystem && ReadFileMimeData(data).Paths.contains(ItemPathBytes(*item)))
        return DROPEFFECT_NONE;
    // A link to a folder is treated as the folder it leads to, so the effect is asked for the
    // link's target instead of the link.
    const QString linked = item->IsFileSystem ? LinkedFolder(item->FullPath()) : QString();
    if (item->IsFolder || !linked.isEmpty()) {
        const ItemIdList target = linked.isEmpty() ? item->FullID() : AbsoluteListOfPath(linked, true);
        return DropEffectOnList(data, target, keys);
    }
    // A program or a launcher takes the files as arguments.
    const bool files = !ReadFileMimeData(data).Paths.isEmpty();
    // The remaining items are not folders. An ordinary document takes nothing, and a dropped link
    // or contents have no paths to pass as arguments.
    const QFileInfo info(item->FullPath());
    return files && item->IsFileSystem && (info.isExecutable() || info.suffix() == QLatin1String("desktop"))
               ? DROPEFFECT_COPY
               : DROPEFFECT_NONE;
}

// The shell folder tells its own reasons when it refuses.
TLocationAnswer TIShellFolderList::Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                                        bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    // The answer is done whatever happened; whether something was dropped is told by effect, which
    // becomes DROPEFFECT_NONE on failure.
    DropOnRecord(data, target, shift, effect, dragDropFromThisApp, callbacks);
    return TLocationAnswer::Done();
}

void TIShellFolderList::DropOnRecord(const QMimeData *data, PFSItem item, const TZMShiftState &shift, int &effect,
                                     bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    const TZMClipFiles files = ReadFileMimeData(data);
    if (files.Paths.isEmpty()) {
        const TDroppedContents contents = DroppedContentsFromMime(data);
        // Contents win over a link when the data offers both, so the thing itself is stored and
        // not a pointer to it.
        const TDroppedData dropped = contents.Data.Streams.isEmpty() ? DroppedLinkFromMime(data) : contents.Data;
        QString error;
        if (dropped.Url.isEmpty() && dropped.Streams.isEmpty()) {
            effect = DROPEFFECT_NONE;
            return;
        }
        // Dropped on a file or beside the rows, the data is stored in the shown folder.
        const ItemIdList target = item && item->IsFolder ? item->FullID() : FFolderID;
        const bool stored = !StoreDroppedData(dropped, PathOfAbsoluteList(target), &error).isEmpty();
        if (!stored && !error.isEmpty())
            ShowError(error);
        effect = stored ? DROPEFFECT_COPY : DROPEFFECT_NONE; // the source keeps its data
        ListAgain();
        return;
    }
    // The effect is worked out again from the data and the keys, whatever value the caller passed
    // in.
    effect = DropEffect(data, item, shift);
    if (effect == DROPEFFECT_NONE || effect == DROPEFFECT_SCROLL)
        return;
    // No listing is asked for here, since StartOperationOn lists again when its operation ends.
    if (const ItemIdList target = item ? item->FullID() : FFolderID; IsTrash(target)) {
        if (!StartOperationOn(target, callbacks, ListsOfPaths(files.Paths), okRecycle, dragDropFromThisApp, false))
            effect = DROPEFFECT_NONE;
        return;
    }
    QString folder;
    if (!item) {
        folder = FFolderText;
    } else if (item->IsFolder) {
        // The parent row's path comes from its full ID list; any other folder is named by its raw
        // bytes, so a name that is not UTF-8 is still reached.
        folder = item->IsUpDir ? PathOfAbsoluteList(item->FullID()) : ZMPathFromBytes(ItemPathBytes(*item));
    } else if (item->IsFileSystem) {
        folder = LinkedFolder(item->FullPath());
        // Neither a folder nor a link to one: the file gets the dropped paths as arguments.
        // Nothing is copied into this folder, so the listing is left alone.
        if (folder.isEmpty()) {
            QStringList paths;
            for (const QByteArray &p : files.Paths)
                paths << ZMPathFromBytes(p);
            if (!DropOnFileViaDropHandler(paths, ZMPathFromBytes(ItemPathBytes(*item))))
                effect = DROPEFFECT_NONE;
            return;
        }
    }
    // Reached for an item without a place in the file system, or beside the rows when the shown
    // folder has no path.
    if (folder.isEmpty()) {
        effect = DROPEFFECT_NONE;
        return;
    }
    // A drag of this application runs in the background, one from another
    // program is confirmed in the foreground.
    if (!StartTransfer(files.Paths, folder, effect, dragDropFromThisApp, callbacks))
        effect = DROPEFFECT_NONE;
    ListAgain();
}

// ---------------------------------------------------------------- properties and menu

void TIShellFolderList::ShowItemProperties(bool forParentFolder)
{
    QList<ItemIdList> items;
    if (forParentFolder) {
        items << FFolderID;
    } else {
        // The items an action applies to come first; the focused one is used only when there are
        // none, and without that either nothing is shown.
        for (PFSItem item : ActionItems())
            items << item->FullID();
        if (items.isEmpty()) {
            if (const PFSItem focused = FocusedItem())
                items << focused->FullID(); // ".." shows the parent folder
        }
    }
    if (!items.isEmpty() && OnShowProperties)
        OnShowProperties(items);
}

int TIShellFolderList::ContextMenu(const QPoint &topLeft, bool forParentFolder, QObject *)
{
    // Answers 0 once the request is handed to OnContextMenu and -1 when there is no handler or no
    // item. The command chosen is not part of this answer.
    if (!OnContextMenu)
        return -1;
    TZMContextMenuRequest request;
    request.TopLeft = topLeft;
    request.ForParentFolder = forParentFolder;
    request.NoRenameInMenu = forParentFolder;
    request.NewShortcutByOwner = true; // an item's menu too: the pane links its focused item
    const PFSItem focused = FocusedItem();
    if (forParentFolder) {
        request.Items << FFolderID;
    } else {
        for (PFSItem item : ActionItems())
            request.Items << item->FullID();
        // Only the parent row stands in for missing items here; any other focused row without
        // action items gives no menu.
        if (request.Items.isEmpty() && focused && focused->IsUpDir)
            request.Items << focused->FullID();
    }
    if (request.Items.isEmpty())
        return -1;
    // Each text has a fixed slot, and TShellContextMenu makes the result code from the slot
    // number, so a slot left empty does not shift the others.
    if (request.Items.size() == 1 && !forParentFolder)
        request.StringsToAdd[0] = ZMText("ZMViewWithZM");
    // The focused item decides here, even when several items are selected.
    if ((focused && focused->IsFolder) || forParentFolder) {
        request.StringsToAdd[1] = ZMText("ZMListAddToZMFav");
        if (forParentFolder)
            request.StringsToAdd[2] = ZMText("ZMListCreateItem");
    } else if (focused && focused->IsFileSystem) {
        // Slot 2 holds another command in the folder's own menu, so its code has to be read
        // together with ForParentFolder.
        request.StringsToAdd[2] = ZMText("ZMGetHashAndVT");
    }
    OnContextMenu(request);
    return 0;
}

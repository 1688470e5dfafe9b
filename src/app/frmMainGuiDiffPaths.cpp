// "Compare listed paths": the folders of both panes side by side in the
// comparison tool. An archive's or a server's listing is first copied into a
// private temporary folder (extracted or downloaded); when that fails
// nothing is started.
#include "app/frmMainGui.h"

#include "Utils/libFileUtils.h"
#include "app/uToolLaunchers.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/uNonFSModelIntf.h"
#include "platform/ShellFolder.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"

#include <memory>

namespace {

// The pane's listing of a location whose items are no files of this computer
// (an archive, a server): its entries are copied to the disk before they are
// compared; none for other locations.
TCommonFrmLVModel *ArchiveListing(TFrame2 *pane)
{
    if (!pane || !pane->Controler() || pane->Can(&TLocationCapabilities::LocalPaths))
        return nullptr;
    return pane->Controler()->ModelInUse();
}

// Copies entries of the listing into a new private temporary folder; calls
// back with that folder, or an empty text when it could not be made or filled.
void ExtractForComparison(TCommonFrmLVModel *archive, const QStringList &entries,
                          const std::function<void(const QString &)> &then)
{
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty()) {
        then(QString());
        return;
    }
    if (entries.isEmpty()) { // an empty archive compares as an empty folder
        then(folder);
        return;
    }
    TLocationRequest request;
    request.Entries = entries;
    request.Target = AbsoluteListOfPath(folder, true);
    request.Silent = true;
    request.BackGround = false;
    // What a failed or cancelled copy left is no one's.
    request.Callbacks.OnFinished = [folder, then](const TZMJobResult &result) {
        if (result.Code != TZMJobCode::Done)
            RemoveTreeNoFollow(folder);
        then(result.Code == TZMJobCode::Done ? folder : QString());
    };
    if (!archive->MakeJob(request)) {
        RemoveTreeNoFollow(folder);
        then(QString());
    }
}

PFSItem ArchiveItemOf(TCommonFrmLVModel *archive, const QString &path)
{
    if (archive)
        for (PFSItem item : archive->Items())
            if (!item->IsUpDir && archive->GetItemName(item, true) == path)
                return item;
    return nullptr;
}

// A pane's folder on the disk: its own, or its archive's or server's listing
// copied.
// Calls back with the folder, or an empty text when there is none, and
// whether it is such a copy.
void GetPaneFolderForDiff(TFrame2 *pane, const std::function<void(const QString &, bool)> &then)
{
    TCommonFrmLVModel *archive = ArchiveListing(pane);
    if (!archive) {
        const bool onDisk = pane->Controler() && pane->Can(&TLocationCapabilities::LocalPaths) && !pane->ReturnIsPathVirtual()
                            && ZMPosix::IsFolder(pane->ReturnPath());
        then(onDisk ? pane->ReturnPath() : QString(), false);
        return;
    }
    QStringList entries;
    for (PFSItem item : archive->Items())
        if (!item->IsUpDir)
            entries << item->FullPath();
    ExtractForComparison(archive, entries, [then](const QString &folder) { then(folder, !folder.isEmpty()); });
}

} // namespace

void TfrmMainGui::CompareOnDisk(const TOnDiskMaker &first, const TOnDiskMaker &second)
{
    const QPointer<TfrmMainGui> self = this;
    first([self, second](const QString &firstPath, bool firstCopied) {
        const QStringList firstCopies = firstCopied ? QStringList{firstPath} : QStringList();
        if (!self || firstPath.isEmpty()) {
            DeleteHandedOverCopies(firstCopies, true);
            if (self)
                self->ShowCopyError("ZMOpsEndError");
            return;
        }
        second([self, firstPath, firstCopies](const QString &secondPath, bool secondCopied) {
            const QStringList copies = firstCopies + (secondCopied ? QStringList{secondPath} : QStringList());
            if (!self || secondPath.isEmpty()) {
                DeleteHandedOverCopies(copies, true);
                if (self)
                    self->ShowCopyError("ZMOpsEndError");
            } else if (!self->LaunchTool(ComparisonPlan(firstPath, secondPath))) {
                DeleteHandedOverCopies(copies, true);
            }
        });
    });
}

void ForceFSItemToRealShellAndReturnList(TFrame2 *pane, const QString &path,
                                         const std::function<void(const QString &, bool)> &then)
{
    // An entry of the pane's archive or server is copied; anything else must
    // be a file or folder of this computer (a server's "ftp://..." is never
    // taken for a name in the current folder).
    TCommonFrmLVModel *archive = ArchiveListing(pane);
    const PFSItem item = ArchiveItemOf(archive, path);
    if (!item) {
        const bool onDisk = path.startsWith(u'/') && (ZMPosix::IsRegularFile(path) || ZMPosix::IsFolder(path));
        then(onDisk ? path : QString(), false);
        return;
    }
    ExtractForComparison(archive, {item->FullPath()}, [then, name = item->DisplayName](const QString &folder) {
        const QString copy = folder.isEmpty() ? QString() : folder + u'/' + name;
        if (ZMPosix::Exists(copy)) {
            then(copy, true);
            return;
        }
        if (!folder.isEmpty())
            RemoveTreeNoFollow(folder); // the entry was not among what came out
        then(QString(), false);
    });
}

bool RealFilesOfPane(TFrame2 *pane, bool focusedOnly, const std::function<void(const QStringList &, bool)> &then,
                     bool foldersOnDisk)
{
    TCommonFrmLVModel *archive = ArchiveListing(pane);
    if (!archive) {
        // On the disk: the items themselves, folders only when asked for.
        QStringList files;
        const QStringList paths =
            focusedOnly ? QStringList{pane->FocusedItem() && !pane->FocusedItem()->IsUpDir ? pane->QueryFocusedFilePath()
                                                                                           : QString()}
                        : pane->QuerySelectedFilePathList(true);
        for (const QString &path : paths)
            if (!path.isEmpty() && (ZMPosix::IsRegularFile(path) || (foldersOnDisk && ZMPosix::IsFolder(path))))
                files << path;
        then(files, false);
        return false;
    }
    // The selected entries (else the focused one), files only, copied.
    QList<PFSItem> items;
    if (!focusedOnly)
        for (PFSItem item : archive->Items())
            if (item->Selected && !item->IsUpDir && !item->IsFolder)
                items << item;
    if (items.isEmpty())
        if (const PFSItem focused = pane->FocusedItem(); focused && !focused->IsUpDir && !focused->IsFolder)
            items << focused;
    if (items.isEmpty()) {
        then({}, true);
        return true;
    }
    QStringList entries, names;
    for (PFSItem item : items) {
        entries << item->FullPath();
        names << item->DisplayName;
    }
    ExtractForComparison(archive, entries, [then, names](const QString &folder) {
        QStringList copies;
        if (!folder.isEmpty())
            for (const QString &name : names)
                if (ZMPosix::IsRegularFile(folder + u'/' + name))
                    copies << folder + u'/' + name; // what could not be copied is left out
        if (copies.isEmpty() && !folder.isEmpty())
            RemoveTreeNoFollow(folder);
        then(copies, true);
    });
    return true;
}

bool ListingCopiedForSearch(TFrame2 *pane, const std::function<void(const QStringList &)> &then)
{
    TCommonFrmLVModel *archive = ArchiveListing(pane);
    if (!archive)
        return false;
    QStringList selected, all, names;
    for (PFSItem item : archive->Items())
        if (!item->IsUpDir) {
            all << item->FullPath();
            if (item->Selected) {
                selected << item->FullPath();
                names << item->DisplayName;
            }
        }
    ExtractForComparison(archive, selected.isEmpty() ? all : selected, [then, names](const QString &folder) {
        if (folder.isEmpty()) {
            then({});
            return;
        }
        QStringList paths;
        bool folderAmongThem = false;
        for (const QString &name : names) {
            paths << folder + u'/' + name;
            folderAmongThem = folderAmongThem || ZMPosix::IsFolder(paths.last());
        }
        // The copied folder stands for the listing's folder: searched when
        // no folder was selected.
        if (!folderAmongThem)
            paths << folder;
        then(paths);
    });
    return true;
}

bool ItemIsFolder(TFrame2 *pane, const QString &path)
{
    if (const PFSItem item = ArchiveItemOf(ArchiveListing(pane), path))
        return item->IsFolder;
    return ZMPosix::IsFolder(path);
}

void TfrmMainGui::CompareFolders()
{
    if (!FFocused)
        return;
    TFrame2 *opposite = GetOppositePane();
    for (TFrame2 *pane : {FFocused.data(), opposite})
        if (!ArchiveListing(pane) && IsVirtualLocationPane(pane)) {
            ShowError("ZMDiffErrVirtualFolder");
            return;
        }
    TFrame2 *left = IsLeft(FFocused) ? FFocused.data() : opposite;
    TFrame2 *right = left == FFocused ? opposite : FFocused.data();
    const auto folderOf = [](TFrame2 *pane) -> TOnDiskMaker {
        return [pane = QPointer<TFrame2>(pane)](const TOnDisk &then) {
            if (pane)
                GetPaneFolderForDiff(pane, then);
            else
                then(QString(), false);
        };
    };
    // The left side's folder first.
    CompareOnDisk(folderOf(left), folderOf(right));
}

// "Compare listed paths": the folders of both panes side by side in the
// comparison tool. An archive's listing is extracted into a private
// temporary folder first; when that fails nothing is started.
#include "app/frmMainGui.h"

#include "Utils/libFileUtils.h"
#include "app/uToolLaunchers.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "platform/uPosixFiles.h"

#include <memory>

namespace {

TNonFSFolderList *ArchiveListing(TFrame2 *pane)
{
    return pane && pane->Controler() ? dynamic_cast<TNonFSFolderList *>(pane->Controler()->ModelInUse()) : nullptr;
}

// A pane's folder on the disk: its own, or its archive listing extracted.
// Calls back with the folder, or an empty text when there is none.
void FolderForComparison(TFrame2 *pane, const std::function<void(const QString &)> &then)
{
    TNonFSFolderList *archive = ArchiveListing(pane);
    if (!archive) {
        const TBaseFrmLVModel *model = pane->Controler() ? pane->Controler()->ModelInUse() : nullptr;
        const bool onDisk = model && model->IsWindowsFS() && !pane->ReturnIsPathVirtual() && ZMPosix::IsFolder(pane->ReturnPath());
        then(onDisk ? pane->ReturnPath() : QString());
        return;
    }
    QStringList entries;
    for (PFSItem item : archive->Items())
        if (!item->IsUpDir)
            entries << item->FullPath();
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty()) {
        then(QString());
        return;
    }
    TFileOpCallbacks callbacks;
    callbacks.OnFinished = [folder, then](const TZMJobResult &result) {
        then(result.Code == TZMJobCode::Done ? folder : QString());
    };
    if (entries.isEmpty()) { // an empty archive compares as an empty folder
        then(folder);
        return;
    }
    const TLocationAnswer answer = archive->ExtractItems(entries, folder, true, false, false, callbacks);
    if (!answer.Ok)
        then(QString());
}

} // namespace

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
    const QPointer<TFrame2> left = IsLeft(FFocused) ? FFocused.data() : opposite;
    const QPointer<TFrame2> right = left == FFocused ? opposite : FFocused.data();
    const QPointer<TfrmMainGui> self = this;
    // The left side's folder first; both ready, the tool starts.
    FolderForComparison(left, [self, right](const QString &leftFolder) {
        if (!self)
            return;
        if (leftFolder.isEmpty() || !right) {
            self->ShowError("ZMOpsEndError");
            return;
        }
        FolderForComparison(right, [self, leftFolder](const QString &rightFolder) {
            if (!self)
                return;
            if (rightFolder.isEmpty())
                self->ShowError("ZMOpsEndError");
            else
                self->LaunchTool(ComparisonPlan(leftFolder, rightFolder));
        });
    });
}

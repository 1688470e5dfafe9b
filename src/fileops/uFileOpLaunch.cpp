/*
 * Starts the file operations that the panes request. A request is first mapped to an engine kind,
 * then offered to the operation dialog; if the dialog does not take it, an engine is built from
 * the request and started with its progress window. The caller's callbacks are served around that
 * start: created before it, launched after it.
 */
#include "fileops/uFileOpLaunch.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "frmLV/clsIShellFolderList.h"
#include "platform/ShellFolder.h"

// When it returns false, out is left unset, so callers must test the result before they read it.
bool OperationKindOf(TOperationBetweenFrames kind, TOperationKind &out)
{
    switch (kind) {
    case opCopy: out = okCopy; return true;
    case opMoveRename: out = okMove; return true;
    case opRecycle: out = okRecycle; return true;
    case opKill: out = okKill; return true;
    case opLink: out = okCreateShortcut; return true;
    default: return false; // archives go to the archive models
    }
}

namespace {

// A command the user gave in the foreground is confirmed in the operation
// dialog first; drops, pastes and silent requests start at once.
bool ConfirmInDialog(const TZMFileOpRequest &request)
{
    // False here means "not handled by the dialog", not failure: LaunchFileOpDialog then starts
    // the engine itself.
    if (request.Silent || request.BackGround)
        return false;
    TFileOpLaunch launch;
    for (const QString &source : request.Sources) {
        // One source that cannot be turned into an item list keeps the whole request out of the
        // dialog, so it never shows only part of the selection.
        const ItemIdList item = AbsoluteListOfPath(source, true);
        if (item.IsNone())
            return false;
        launch.Items << item;
    }
    if (!request.Target.isEmpty())
        launch.Target = AbsoluteListOfPath(request.Target, true);
    launch.Callbacks = request.Callbacks;
    launch.OperationType = request.Kind;
    launch.CurrentDirectory = request.CurrentDirectory;
    return LaunchFileOperationDialog(launch);
}

} // namespace

bool LaunchFileOpDialog(const TZMFileOpRequest &request)
{
    TOperationKind kind;
    if (!OperationKindOf(request.Kind, kind) || request.Sources.isEmpty())
        return false;
    if (ConfirmInDialog(request))
        return true;
    auto *operation = new TtrdFileOperations;
    operation->OperationKind = kind;
    operation->ListPaths = request.Sources;
    operation->DestPath = request.Target;
    operation->SetCurDir(request.CurrentDirectory);
    // The caller sees the operation fully set up but not yet running, so it can still attach to it
    // without missing anything.
    if (request.Callbacks.OnCreated)
        request.Callbacks.OnCreated(operation);
    if (request.Callbacks.OnDestroyed) {
        // The callback is copied into the connection because the operation can outlive the
        // request, which is only a reference here.
        const auto destroyed = request.Callbacks.OnDestroyed;
        QObject::connect(operation, &QObject::destroyed, [destroyed](QObject *gone) { destroyed(gone); });
    }
    TfrmFileOpProgr *window = StartFileOperation(operation);
    if (request.Silent && window)
        window->ShowDesktopAlert = false;
    if (request.Callbacks.OnLaunched)
        request.Callbacks.OnLaunched(operation);
    return true;
}

void InstallFileOpLauncher() { SetFileOpLauncher(&LaunchFileOpDialog); }

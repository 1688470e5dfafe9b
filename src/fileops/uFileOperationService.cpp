#include "fileops/uFileOperationService.h"

#include "fileops/frmFileOperations.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "platform/uTrash.h"

bool OperationKindOf(TOperationBetweenFrames kind, TOperationKind &out)
{
    switch (kind) {
    case opCopy: out = okCopy; return true;
    case opMoveRename: out = okMove; return true;
    case opRecycle: out = okRecycle; return true;
    case opKill: out = okKill; return true;
    case opLink: out = okCreateShortcut; return true;
    default: return false;
    }
}

namespace {

TActionOnQuestion ExistingDestinationPolicy(TZMExistingDestination action)
{
    switch (action) {
    case TZMExistingDestination::Skip: return aqSilent;
    case TZMExistingDestination::Overwrite: return aqConfirmOnce;
    case TZMExistingDestination::Ask: break;
    }
    return aqConfirmAll;
}

} // namespace

TtrdFileOperations *NewOperationFor(const TZMOperationRequest &request, TOperationKind kind)
{
    // What the Trash holds is deleted for good, and its window says so from the start.
    if (kind == okRecycle && AreInsideTrash(request.Sources))
        kind = okKill;
    auto *operation = new TtrdFileOperations;
    operation->OperationKind = kind;
    operation->ListPaths = request.Sources;
    if (!request.Destinations.isEmpty()) {
        operation->SrcAndDstPopulatedByCaller = true;
        operation->ListPaths.clear();
        for (qsizetype i = 0; i < request.Sources.size(); ++i)
            operation->ListPaths << request.Sources[i] << request.Destinations.value(i);
    }
    operation->Policies.ActOnExistingDestination = ExistingDestinationPolicy(request.OnExistingDestination);
    operation->DestPath = request.Target;
    operation->Filter = request.Filter;
    operation->SetCurDir(request.CurrentDirectory);
    operation->RestoreFromTrash = request.RestoreFromTrash && kind == okMove;
    // Deleting for good is confirmed first, unless a route runs it as one of its steps.
    operation->ConfirmPermanentDeletion = kind == okKill && (request.Start == TZMOperationStart::Foreground || request.Kind == opRecycle);
    return operation;
}

void ReportOperationEnd(TtrdFileOperations *operation, const TFileOpCallbacks &callbacks)
{
    if (const auto finished = callbacks.OnFinished)
        QObject::connect(&operation->Job(), &TZMJob::Finished, operation,
                         [finished](const TZMJobResult &result) { finished(result); });
}

bool TFileOperationService::StartOperation(const TZMOperationRequest &request)
{
    TOperationKind kind;
    if (!OperationKindOf(request.Kind, kind) || request.Sources.isEmpty())
        return false;
    const bool pairs = !request.Destinations.isEmpty();
    if (pairs && (request.Destinations.size() != request.Sources.size() || (kind != okCopy && kind != okMove)))
        return false;
    if (request.Start == TZMOperationStart::Dialog && !request.RestoreFromTrash && !pairs) {
        OpenFileOperationDialog(request);
        return true;
    }
    TtrdFileOperations *operation = NewOperationFor(request, kind);
    if (request.Callbacks.OnCreated)
        request.Callbacks.OnCreated(operation);
    if (const auto destroyed = request.Callbacks.OnDestroyed)
        QObject::connect(operation, &QObject::destroyed, operation, [destroyed](QObject *gone) { destroyed(gone); });
    ReportOperationEnd(operation, request.Callbacks);
    TfrmFileOpProgr *window = StartFileOperation(operation);
    if (request.Start == TZMOperationStart::Silent && window)
        window->ShowDesktopAlert = false;
    if (request.Callbacks.OnLaunched)
        request.Callbacks.OnLaunched(operation);
    return true;
}

void InstallOperationService()
{
    static TFileOperationService service;
    SetOperationService(&service);
}

/*
 * Keeps one pointer to the registered service and forwards requests to it, answering false while
 * none is set; a rename is wrapped into a synchronous call that returns its result.
 */
#include "Utils/uOperationService.h"

#include "Utils/uOperationRoute.h"

#include "lang/uLang.h"

namespace {
TZMOperationService *GService = nullptr; // UI thread only
} // namespace

TZMOperationService *OperationService() { return GService; }

void SetOperationService(TZMOperationService *service) { GService = service; }

bool StartOperation(const TZMOperationRequest &request) { return GService && GService->StartOperation(request); }

bool TZMOperationService::StartRoute(TZMOperationRoute route) { return RunOperationRoute(std::move(route)); }

bool StartRoute(TZMOperationRoute route) { return GService && GService->StartRoute(std::move(route)); }

TZMJobResult RenameThroughService(const QString &from, const QString &to, bool replace)
{
    TZMOperationRequest request;
    request.Kind = okRename;
    request.Sources << from;
    request.Destinations << to;
    request.OnExistingDestination = replace ? TZMExistingDestination::Overwrite : TZMExistingDestination::Skip;
    // Stays the answer if OnFinished never runs, as when no service is registered.
    TZMJobResult result = TZMJobResult::Error(ZMText("ZMOpsTrdErrUnk"));
    // Captures a local by reference, which holds only because a rename ends before StartOperation
    // returns.
    request.Callbacks.OnFinished = [&result](const TZMJobResult &end) { result = end; };
    StartOperation(request);
    return result;
}

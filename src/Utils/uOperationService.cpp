#include "Utils/uOperationService.h"

namespace {
TZMOperationService *GService = nullptr; // UI thread only
} // namespace

TZMOperationService *OperationService() { return GService; }

void SetOperationService(TZMOperationService *service) { GService = service; }

bool StartOperation(const TZMOperationRequest &request) { return GService && GService->StartOperation(request); }

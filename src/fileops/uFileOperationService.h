#pragma once
// The operation service of the program: a request opens the operation dialog
// or starts the engine on its own thread with its progress window listening.
#include "Utils/uOperationService.h"
#include "fileops/uFileOpTypes.h"

class TtrdFileOperations;

class TFileOperationService : public TZMOperationService
{
public:
    bool StartOperation(const TZMOperationRequest &request) override;
};

// Registers the one service of this process (at start-up, every role).
void InstallOperationService();
// The engine's kind for a pane's operation kind; false when it has none
// (archives go to the archive models).
bool OperationKindOf(TOperationBetweenFrames kind, TOperationKind &out);
// Hands the end of the operation's job to the callbacks' OnFinished.
void ReportOperationEnd(TtrdFileOperations *operation, const TFileOpCallbacks &callbacks);
// The engine, set up for the request but not started.
TtrdFileOperations *NewOperationFor(const TZMOperationRequest &request, TOperationKind kind);

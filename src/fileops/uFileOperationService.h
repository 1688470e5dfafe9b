#pragma once
// The operation service of the program: a request opens the operation dialog
// or starts the engine on its own thread with its progress window listening.
#include "Utils/uOperationService.h"
#include "fileops/uFileOpTypes.h"

#include <QByteArray>

class TtrdFileOperations;

class TFileOperationService : public TZMOperationService
{
public:
    bool StartOperation(const TZMOperationRequest &request) override;
};

// Registers the one service of this process (at start-up, every role).
void InstallOperationService();
// Whether the engine does the kind (archives go to the archive models).
bool IsEngineKind(TOperationKind kind);
// Hands the end of the operation's job to the callbacks' OnFinished.
void ReportOperationEnd(TtrdFileOperations *operation, const TFileOpCallbacks &callbacks);
// The one place an engine is made. The engine, set up for the request but not
// started; the second form replays a command of an elevated replay.
TtrdFileOperations *NewOperationFor(const TZMOperationRequest &request);
TtrdFileOperations *NewOperationFor(const QByteArray &command);

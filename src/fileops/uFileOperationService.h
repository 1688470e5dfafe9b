#pragma once
// The operation service of the program: a request opens the operation dialog
// or starts the engine on its own thread with its progress window listening;
// a request that names a location has it make the job, watched the same way.
#include "Utils/uOperationService.h"
#include "fileops/uFileOpTypes.h"

#include <QByteArray>

#include <functional>

class TtrdFileOperations;

class TFileOperationService : public TZMOperationService
{
public:
    bool StartOperation(const TZMOperationRequest &request) override;
    // Watches the job of a located operation in place of its progress window
    // (a test that answers the questions itself); true when it answers them.
    // None: the progress window, titled by the request's kind.
    std::function<bool(TZMJob &job, const TZMOperationRequest &request)> WatchLocatedJob;

private:
    bool StartLocated(const TZMOperationRequest &request);
};

// Registers the one service of this process (at start-up, every role).
void InstallOperationService();
// Whether the engine does the kind (archives and servers perform their own).
bool IsEngineKind(TOperationKind kind);
// Hands the end of the operation's job to the callbacks' OnFinished.
void ReportOperationEnd(TtrdFileOperations *operation, const TFileOpCallbacks &callbacks);
// The one place an engine is made. The engine, set up for the request but not
// started; the second form replays a command of an elevated replay.
TtrdFileOperations *NewOperationFor(const TZMOperationRequest &request);
TtrdFileOperations *NewOperationFor(const QByteArray &command);

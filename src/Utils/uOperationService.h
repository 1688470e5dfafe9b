#pragma once
// The one way a file operation starts: a pane's keys, its menus, a drop, a
// paste, the ribbon and the routes between the two panes all describe the
// operation here and hand it to the service. The operation layer implements
// the service (its dialog, its engine and progress window) and registers it at
// start-up; a process without it (a test that records requests, a tool role)
// gets false from StartOperation.
//
// Thread rules: UI thread only.
#include "Utils/libFileQueries.h" // TOperationBetweenFrames
#include "Utils/uZMJob.h"           // TZMJobResult

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Notifications of one started operation; each receives the operation object.
struct TFileOpCallbacks
{
    std::function<void(QObject *operation)> OnCreated;
    std::function<void(QObject *operation)> OnLaunched;
    std::function<void(QObject *operation)> OnDestroyed;
    // The engine's job ended (once, on the UI thread), whether the engine was
    // started at once or from the operation dialog.
    std::function<void(const TZMJobResult &result)> OnFinished;
};

// How the service starts an operation.
enum class TZMOperationStart {
    Dialog,     // the operation dialog first: the user may change the kind and destination
    Foreground, // the engine at once, with its questions and progress window
    Silent,     // one step of a longer route: no confirmation of ours, no desktop alert
};

// What the engine does with a destination that exists already.
enum class TZMExistingDestination {
    Ask,       // the collision question, item by item
    Skip,      // leave the source where it is
    Overwrite, // replace the destination without asking
};

struct TZMOperationRequest
{
    TOperationBetweenFrames Kind = opNone;
    // Absolute paths as byte-preserving text (platform/uPathBytes.h); the
    // one form sources travel in from a pane to the engine.
    QStringList Sources;
    QString Target;           // destination folder (copy, move, link)
    // Copy and move: empty, or the full path of each source's copy, index
    // for index (Target is then the folder they go to). No dialog is shown.
    QStringList Destinations;
    TZMExistingDestination OnExistingDestination = TZMExistingDestination::Ask;
    QString CurrentDirectory; // the folder the sources come from
    QString Filter;           // names to take inside folders; empty = all
    // opMoveRename of items of the Trash back to where each was deleted
    // from; Target is not used and no dialog is shown.
    bool RestoreFromTrash = false;
    TZMOperationStart Start = TZMOperationStart::Foreground;
    bool BackGround = false; // the dialog stays modeless
    TFileOpCallbacks Callbacks;
};

class TZMOperationService
{
public:
    virtual ~TZMOperationService() = default;
    // Opens the dialog or starts the engine. False when the request cannot
    // start (no sources, a kind the engine does not do); a started operation
    // reports its end through the callbacks and its job, never here.
    virtual bool StartOperation(const TZMOperationRequest &request) = 0;
};

// The registered service, or nullptr. Registered once at start-up; tests
// register a fake or the real one and remove it (nullptr) afterwards.
TZMOperationService *OperationService();
void SetOperationService(TZMOperationService *service);
// Starts the request through the registered service; false without one.
bool StartOperation(const TZMOperationRequest &request);

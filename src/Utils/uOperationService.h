#pragma once
// The one way an operation on items starts: a pane's keys, its menus, a drop,
// a paste, the ribbon and the routes between the two panes all describe the
// operation here and hand it to the service. The operation layer implements
// the service (its dialog, its engine and progress window) and registers it at
// start-up; a process without it (a test that records requests, a tool role)
// gets false from StartOperation. Files of this computer go to the engine; an
// operation on a location that is no folder of this computer (an archive, a
// server) names that location, which makes the job, and the service watches
// it as it watches the engine: its progress window, the caller's callbacks.
//
// Thread rules: UI thread only.
#include "Utils/libFileQueries.h" // TOperationKind
#include "Utils/uZMJob.h"           // TZMJobResult

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;
class TZMOperationPerformer;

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
    Confirmed,  // the engine at once; the caller's own window asked already (a tool's dialog)
};

// What the engine does with a destination that exists already.
enum class TZMExistingDestination {
    Ask,       // the collision question, item by item
    Skip,      // leave the source where it is
    Overwrite, // replace the destination without asking
};

struct TZMOperationRequest
{
    TOperationKind Kind = okNone;
    // The location that performs the operation; none: the engine, on files
    // of this computer.
    TZMOperationPerformer *Location = nullptr;
    // Absolute paths as byte-preserving text (platform/uPathBytes.h); the
    // one form sources travel in from a pane to the engine. Items of a
    // location are named by their paths there (an item's full path).
    QStringList Sources;
    QString Target;           // destination folder (copy, move, link, extract, download, upload, new folder)
    // Empty, or one entry per source, index for index: the full path of each
    // source's copy (copy and move; Target is then the folder they go to), an
    // empty text for a deletion. Each source is then an item of its own: what
    // a folder holds is not gathered with it, the caller lists it. No dialog
    // is shown.
    QStringList Destinations;
    TZMExistingDestination OnExistingDestination = TZMExistingDestination::Ask;
    QString CurrentDirectory; // the folder the sources come from
    QString Filter;           // names to take inside folders; empty = all
    // What only the performing location reads (a new archive's format).
    QVariant LocationOptions;
    // okMove of items of the Trash back to where each was deleted
    // from; Target is not used and no dialog is shown.
    bool RestoreFromTrash = false;
    TZMOperationStart Start = TZMOperationStart::Foreground;
    bool BackGround = false; // the dialog stays modeless
    // A deletion leaves a folder that holds anything in place, without asking.
    bool LeaveFoldersWithContent = false;
    // The desktop's file service takes the list when the settings choose it.
    bool AllowDesktopService = false;
    bool ProgressOnTop = false;
    // The progress window's parent: a modal tool dialog that would otherwise
    // block it. nullptr: a window of its own.
    QWidget *ProgressOwner = nullptr;
    // The caller's work around the engine, on the operation's job thread: it
    // may check the sources, leave some out and set their destinations, then
    // runs the engine through runEngine and may look at what was done. Empty:
    // the engine alone.
    std::function<TZMJobResult(TZMJob &job, QStringList &sources, QStringList &destinations,
                               const std::function<TZMJobResult()> &runEngine)>
        Around;
    TFileOpCallbacks Callbacks;
};

// Attaches the watchers of a located operation's job before it runs (the
// progress window, the caller's callbacks); operation is the object whose
// life is the operation's. True when somebody answers the job's questions.
using TZMJobAttach = std::function<bool(TZMJob &job, QObject *operation)>;

// A location that performs operations on its items or into it (an archive,
// a server).
class TZMOperationPerformer
{
public:
    virtual ~TZMOperationPerformer() = default;
    // Makes the request's job, hands it to attach and starts it. False when
    // nothing started (the location keeps why, for its caller).
    virtual bool PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach) = 0;
};

class TZMOperationService
{
public:
    virtual ~TZMOperationService() = default;
    // Opens the dialog or starts the engine, or has the location of the
    // request perform it. False when the request cannot start (no sources, a
    // kind the engine does not do, a location that refused); a started operation
    // reports its end through the callbacks and its job, never here. A rename
    // (okRename: one source, its new full path as the one destination) is one
    // call of the system: it ends, OnFinished included, before this returns.
    virtual bool StartOperation(const TZMOperationRequest &request) = 0;
};

// The registered service, or nullptr. Registered once at start-up; tests
// register a fake or the real one and remove it (nullptr) afterwards.
TZMOperationService *OperationService();
void SetOperationService(TZMOperationService *service);
// Starts the request through the registered service; false without one.
bool StartOperation(const TZMOperationRequest &request);
// Renames one entry through the service: to is the full path of its new name
// in the same folder. An existing entry there is replaced only with replace;
// otherwise the rename fails. The result of the rename, an error without a
// service.
TZMJobResult RenameThroughService(const QString &from, const QString &to, bool replace);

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
// An operation between two locations (the two panes') names both; the
// service picks the work from what each can do (copy, upload, download,
// extract or pack) and runs it as a route of steps.
//
// Thread rules: UI thread only.
#include "Utils/libFileQueries.h" // TOperationKind
#include "Utils/uZMJob.h"           // TZMJobResult
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class TZMOperationPerformer;
struct TZMOperationRoute;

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
    // Starts the route between the request's two locations: the service picks
    // copy, upload, download, extract or pack from what each can do, and each
    // step is a request to the registered service (Utils/uOperationRoute.h). The route
    // keeps both sides until it ends; a side's call that raises ends it with
    // its message shown, a step the user cancelled ends it silently. False
    // (nothing started, nothing called) when the route lacks a side.
    bool StartRoute(TZMOperationRoute route);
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

// ------------------------------------------------ between two locations

// How one step of a route ends: called once, on the UI thread, with the
// result of the step's work (at once when the work needed no job). A step
// that raises calls nothing; the route ends with the exception's message.
using TStepDone = std::function<void(const TZMJobResult &result)>;

// How one step of a route runs.
struct TStepOptions
{
    bool BackGround = false;        // the operation's dialog stays modeless
    bool PartOfSerie = false;       // one step of a longer route: silent, without the callbacks
    bool SrcIsParentFolder = false; // the folder shown instead of its selection
};

// One side of an operation between two locations: what the service asks of
// the location (the pane shows it) and the steps it has it run.
class TOperationSide
{
public:
    virtual ~TOperationSide() = default;

    // The location's items are files and folders of this computer (its
    // LocalPaths capability): a route goes straight between two such
    // locations, and through a temporary folder otherwise.
    virtual bool LocalPaths() const = 0;
    // The location as the user reads it (for the questions).
    virtual QString LocationText() const = 0;
    // The folder shown.
    virtual ItemIdList Folder() const = 0;

    // The steps. Each ends through done, exactly once unless it raises.
    // The selection (or the folder shown) into the other side's location /
    // into a folder.
    virtual void QueryFileOpFromOuterFrame(TOperationSide &target, TOperationKind operation,
                                           const TStepOptions &options, TStepDone done) = 0;
    virtual void QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation,
                                           const TStepOptions &options, TStepDone done) = 0;
    // Files of this computer taken into the location's folder target (added
    // to an archive, uploaded to a server).
    virtual void TakeItems(const ItemIdList &target, const QList<ItemIdList> &items, TOperationKind operation,
                           const TStepOptions &options, TStepDone done) = 0;
    // The selection packed into a new archive in target / unpacked into it
    // (unpacking takes the selection, never the folder shown).
    virtual void DoArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) = 0;
    virtual void UnArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) = 0;
    // The same for given files; a side showing an archive or a server hands
    // them to its own location (into it, or a new archive elsewhere).
    virtual void DoArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                                TStepDone done) = 0;
    virtual void UnArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                                TStepDone done) = 0;

    virtual bool CanCreateDir() const = 0;
    // The location renames its items (a format of one file renames that file).
    virtual bool RenamesItems() const = 0;
    virtual qint64 NbrOfFiles() const = 0;
    virtual void RefreshListIfChangeInFolder() = 0;
};

// How a route talks to the user. Confirm answers true to go on (Yes or OK).
struct TOperationUser
{
    std::function<bool(const QString &text, bool okCancel)> Confirm;
    std::function<void(const QString &text)> Error;
    std::function<void()> Beep;
};

// One operation between two locations: the source side's selection (or the
// folder it shows) copied, moved, linked, packed or unpacked into the folder
// the target side shows.
struct TZMOperationRoute
{
    std::shared_ptr<TOperationSide> Source;
    std::shared_ptr<TOperationSide> Target;
    TOperationKind Kind = okCopy;
    bool SrcIsParentFolder = false;
    TOperationUser User;
    // Called once when the route has ended: true when its last step succeeded.
    std::function<void(bool done)> Finished;
};

// Starts the route through the registered service; returns at once. False
// (and nothing called) without a service or without both sides.
bool StartRoute(TZMOperationRoute route);

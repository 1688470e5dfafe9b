/*
 * Receives operation requests and picks the route for each. A request with a location goes to that
 * location, which makes the job and hands it back through an attach callback; a rename is carried
 * out at once; the rest opens the dialog or becomes an engine with a progress window.
 * NewOperationFor translates the request into engine settings, and a caller's own work can be
 * wrapped around the engine's run. Callbacks for the end and the destruction are connected before
 * an engine starts, so that a quick operation cannot end unnoticed.
 */
#include "fileops/uFileOperationService.h"

#include "fileops/frmFileOperations.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "Utils/uSettings.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uEntryBytes.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"

#include <cerrno>

// Rename is not among the kinds: StartOperation carries it out before it asks this.
bool IsEngineKind(TOperationKind kind)
{
    return kind == okCopy || kind == okMove || kind == okRecycle || kind == okKill || kind == okCreateShortcut;
}

namespace {

// Skip becomes the silent negative answer and Overwrite the silent positive one; anything else
// asks each time.
TActionOnQuestion ExistingDestinationPolicy(TZMExistingDestination action)
{
    switch (action) {
    case TZMExistingDestination::Skip: return aqSilent;
    case TZMExistingDestination::Overwrite: return aqConfirmOnce;
    case TZMExistingDestination::Ask: break;
    }
    return aqConfirmAll;
}

// The sources and destinations of the engine's list, as the request gives them.
void SplitPairs(const QStringList &list, QStringList &sources, QStringList &destinations)
{
    // Takes two entries a step, so the list a, b, c, d gives sources a, c and destinations b, d.
    // An odd last entry is left out.
    for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
        sources << list[i];
        destinations << list[i + 1];
    }
}

// The engine has one list for both forms: plain sources, or source and destination in turn.
// SrcAndDstPopulatedByCaller tells which form it holds and must change together with the list.
void SetList(TtrdFileOperations &operation, const QStringList &sources, const QStringList &destinations)
{
    operation.SrcAndDstPopulatedByCaller = !destinations.isEmpty();
    if (destinations.isEmpty()) {
        operation.ListPaths = sources;
        return;
    }
    operation.ListPaths.clear();
    for (qsizetype i = 0; i < sources.size(); ++i)
        operation.ListPaths << sources[i] << destinations.value(i);
}

// The caller's work runs on the job and hands the engine the list it settled on.
void WrapInCallersWork(TtrdFileOperations &operation, const TZMOperationRequest &request)
{
    // The lambda is stored in the engine it points to, so the raw pointer lasts as long as the
    // lambda. The request may be gone by then, hence the copy of Around.
    operation.Work = [engine = &operation, around = request.Around](TZMJob &job) {
        QStringList sources, destinations;
        if (engine->SrcAndDstPopulatedByCaller)
            SplitPairs(engine->ListPaths, sources, destinations);
        else
            sources = engine->ListPaths;
        // The inner function holds references to the two local lists and the job, so the caller's
        // work must call it before it returns. It may change the lists first; they are read again
        // when the call comes.
        return around(job, sources, destinations, [&] {
            // Unequal lists would pair sources with empty destinations in SetList, so the run ends
            // with an error before the engine starts.
            if (!destinations.isEmpty() && destinations.size() != sources.size())
                return TZMJobResult::Error(ZMText("ZMOpsTrdErrUnk"));
            SetList(*engine, sources, destinations);
            return engine->Run(job);
        });
    };
}

TtrdFileOperations *NewEngine() { return new TtrdFileOperations; }

// The callers' notices of one started operation, after its watchers.
void TellCreated(TZMJob &job, QObject *operation, const TFileOpCallbacks &callbacks)
{
    // Both connections are made before OnCreated, so whatever that callback sets off is already
    // being listened to.
    if (const auto finished = callbacks.OnFinished)
        QObject::connect(&job, &TZMJob::Finished, operation, [finished](const TZMJobResult &result) { finished(result); });
    if (const auto destroyed = callbacks.OnDestroyed)
        QObject::connect(operation, &QObject::destroyed, operation, [destroyed](QObject *gone) { destroyed(gone); });
    if (callbacks.OnCreated)
        callbacks.OnCreated(operation);
}

// The progress window of a location's job: it answers the job's questions.
bool ShowLocatedProgress(TZMJob &job, const TZMOperationRequest &request)
{
    auto *window = new TfrmFileOpProgr(&job, request.Kind, request.ProgressOwner);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, request.ProgressOnTop);
    // Renaming and deleting entries of an archive or a server end without an
    // alert, and their window comes after 100 ms: they are short and awaited.
    const bool entryChange = request.Kind == okRename || request.Kind == okKill || request.Kind == okRecycle;
    window->ShowDesktopAlert = request.Start != TZMOperationStart::Silent && !entryChange;
    if (entryChange)
        window->SetFirstRefresh(100);
    window->SetItemsToDoAtLeastOne(true);
    return true;
}

// One entry to a new name in its own folder: a single call of the system,
// made on the spot.
TZMJobResult RenameNow(const TZMOperationRequest &request)
{
    // value(0) gives an empty string for an empty list, so the paths can be taken before the
    // counts are checked below.
    const QByteArray from = ZMPathToBytes(request.Sources.value(0));
    const QByteArray to = ZMPathToBytes(request.Destinations.value(0));
    const qsizetype slash = from.lastIndexOf('/');
    // The folder keeps its slash: from /a/b.txt it is /a/, so /a/c.txt is accepted, while
    // /ab/c.txt and /b/c.txt are refused. The rest of the new path must also pass as an entry
    // name.
    const QByteArray folder = from.left(slash + 1);
    if (request.Sources.size() != 1 || request.Destinations.size() != 1 || slash < 0 || !to.startsWith(folder)
        || !IsSafeEntryName(to.mid(folder.size())))
        return TZMJobResult::Error(ZMPosix::ErrorText(EINVAL));
    int error = 0;
    const bool replace = request.OnExistingDestination == TZMExistingDestination::Overwrite;
    // Equal names count as done without a system call; otherwise the no-replace rule could trip
    // over the entry itself.
    if (from != to && !ZMEntryBytes::Rename(from, to, !replace, &error))
        return TZMJobResult::Error(ZMPosix::ErrorText(error));
    return TZMJobResult::Done();
}

} // namespace

TtrdFileOperations *NewOperationFor(const TZMOperationRequest &request)
{
    TOperationKind kind = request.Kind;
    // What the Trash holds is deleted for good, and its window says so from the start.
    if (kind == okRecycle && AreInsideTrash(request.Sources))
        kind = okKill;
    TtrdFileOperations *operation = NewEngine();
    operation->OperationKind = kind;
    SetList(*operation, request.Sources, request.Destinations);
    operation->Policies.ActOnExistingDestination = ExistingDestinationPolicy(request.OnExistingDestination);
    if (request.LeaveFoldersWithContent)
        operation->Policies.ActOnDirNotEmpty = aqSilent;
    operation->DestPath = request.Target;
    operation->Filter = request.Filter;
    operation->SetCurDir(request.CurrentDirectory);
    // Restoring applies to moves only; with any other kind the request's flag is dropped.
    operation->RestoreFromTrash = request.RestoreFromTrash && kind == okMove;
    operation->UseSystemForFileOperations = request.AllowDesktopService && ZMSettings::UseSystemForFileOperationsForVistaUp;
    operation->ProgressOnTop = request.ProgressOnTop;
    // Deleting for good is confirmed first, unless a route runs it as one of
    // its steps or the caller's window asked already.
    operation->ConfirmPermanentDeletion =
        kind == okKill && request.Start != TZMOperationStart::Confirmed
        && (request.Start == TZMOperationStart::Foreground || request.Kind == okRecycle);
    if (request.Around)
        WrapInCallersWork(*operation, request);
    return operation;
}

// Kind and work list stay unset here, as the command data carries them.
TtrdFileOperations *NewOperationFor(const QByteArray &command)
{
    TtrdFileOperations *operation = NewEngine();
    operation->UseCmdFile = true;
    operation->CmdData = command;
    return operation;
}

void ReportOperationEnd(TtrdFileOperations *operation, const TFileOpCallbacks &callbacks)
{
    if (const auto finished = callbacks.OnFinished)
        QObject::connect(&operation->Job(), &TZMJob::Finished, operation,
                         [finished](const TZMJobResult &result) { finished(result); });
}

bool TFileOperationService::StartLocated(const TZMOperationRequest &request)
{
    QObject *started = nullptr;
    // The callback refers to locals of this call, so PerformOperation has to use it before it
    // returns. The watcher goes first, so the job's questions have someone to answer them before
    // the caller hears of the operation.
    const TZMJobAttach attach = [&](TZMJob &job, QObject *operation) {
        started = operation;
        const bool answered = WatchLocatedJob ? WatchLocatedJob(job, request) : ShowLocatedProgress(job, request);
        TellCreated(job, operation, request.Callbacks);
        return answered;
    };
    if (request.Kind == okNone || !request.Location->PerformOperation(request, attach))
        return false;
    // A location may accept the request without calling attach; started is then null and there is
    // nothing to report as launched.
    if (started && request.Callbacks.OnLaunched)
        request.Callbacks.OnLaunched(started);
    return true;
}

bool TFileOperationService::StartOperation(const TZMOperationRequest &request)
{
    if (request.Location)
        return StartLocated(request);
    if (request.Kind == okRename) {
        const TZMJobResult result = RenameNow(request);
        // A rename reports success or failure only through OnFinished, before this call returns.
        // The true below means that the request was handled, and the other callbacks are not
        // called.
        if (request.Callbacks.OnFinished)
            request.Callbacks.OnFinished(result);
        return true;
    }
    if (!IsEngineKind(request.Kind) || request.Sources.isEmpty())
        return false;
    const bool pairs = !request.Destinations.isEmpty();
    // Destinations must match the sources one for one: three sources with two destinations are
    // refused, and shortcuts take no pairs at all.
    if (pairs && (request.Destinations.size() != request.Sources.size() || request.Kind == okCreateShortcut))
        return false;
    // The dialog is opened only for plain requests. A restore, explicit pairs or a caller's own
    // work go straight to the engine even when the dialog was asked for.
    if (request.Start == TZMOperationStart::Dialog && !request.RestoreFromTrash && !pairs && !request.Around) {
        OpenFileOperationDialog(request);
        return true;
    }
    TtrdFileOperations *operation = NewOperationFor(request);
    if (request.Callbacks.OnCreated)
        request.Callbacks.OnCreated(operation);
    if (const auto destroyed = request.Callbacks.OnDestroyed)
        QObject::connect(operation, &QObject::destroyed, operation, [destroyed](QObject *gone) { destroyed(gone); });
    ReportOperationEnd(operation, request.Callbacks);
    TfrmFileOpProgr *window = StartFileOperation(operation, request.ProgressOwner);
    if (request.Start == TZMOperationStart::Silent && window)
        window->ShowDesktopAlert = false;
    if (request.Callbacks.OnLaunched)
        request.Callbacks.OnLaunched(operation);
    return true;
}

void InstallOperationService()
{
    // A function-local static is built once and lives until the process ends, so the registered
    // pointer stays valid.
    static TFileOperationService service;
    SetOperationService(&service);
}

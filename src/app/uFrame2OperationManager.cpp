#include "app/uFrame2OperationManager.h"

#include "Utils/libFileUtils.h"
#include "Utils/uOperationService.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsIShellFolderList.h"
#include "fileops/trdFileOperations.h"
#include "frmLV/frmFrame2.h"
#include "fileops/uDeletionQuestion.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uZMRemoval.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <QPointer>

#include <stdexcept>

// ------------------------------------------------------------ controller pane

namespace {

// Yes or No with No as the default: a stray Enter deletes nothing.
bool AskYesDefaultNo(const QString &text)
{
    PlayIconSound(tiQuestion);
    TTaskDialog dialog;
    dialog.WindowCaption = QGuiApplication::applicationDisplayName().isEmpty() ? ZMText("ZMTitle")
                                                                               : QGuiApplication::applicationDisplayName();
    dialog.BodyText = text;
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
    options.MainIcon = tiQuestion;
    options.DefaultButton = mrNo;
    return ShowTaskDialog(dialog, options) == mrYes;
}

// One step's end, reported once whatever reports it.
struct TStepEnd
{
    TStepDone Done;
    bool Started = false; // the call started a job: its end is the result
    void Report(const TZMJobResult &result)
    {
        if (TStepDone done = std::exchange(Done, nullptr))
            done(result);
    }
};

// Runs a model or service call as a step. A call that starts a job says so
// through OnCreated and ends with OnFinished; any other call worked at once
// and its answer is the result.
void RunStep(const std::function<bool(const TFileOpCallbacks &)> &launch, TStepDone done)
{
    auto end = std::make_shared<TStepEnd>();
    end->Done = std::move(done);
    TFileOpCallbacks callbacks;
    callbacks.OnCreated = [end](QObject *) { end->Started = true; };
    callbacks.OnFinished = [end](const TZMJobResult &result) { end->Report(result); };
    const bool ok = launch(callbacks);
    if (!ok || !end->Started)
        end->Report(ok ? TZMJobResult::Done() : TZMJobResult::Error({}));
}

// Has a pane's model make the request's job, as a step.
void RunRequest(TCommonFrmLVModel *model, TLocationRequest request, TStepDone done)
{
    RunStep([&](const TFileOpCallbacks &callbacks) {
        request.Callbacks = callbacks;
        return model && model->MakeJob(request);
    }, std::move(done));
}

} // namespace

bool TControlerOperationPane::InNonFSModel() const { return !FControler->Can(&TLocationCapabilities::LocalPaths); }

TLocationCapabilities TControlerOperationPane::Capabilities() const { return FControler->Capabilities(); }

QString TControlerOperationPane::LocationText() const
{
    const QString path = FControler->ModelInUse()->Path;
    const TNonFSLocation *location = InNonFSModel() ? NonFSLocationOf(FControler->ModelInUse()) : nullptr;
    // An archive's location already starts with the archive; a server's
    // folder does not name the connection.
    if (!location || path.startsWith(location->SourceName()))
        return path;
    return location->SourceName() + path;
}

ItemIdList TControlerOperationPane::Folder() const { return FControler->ModelInUse()->FullPIDL; }

QList<ItemIdList> TControlerOperationPane::SelectedItems(bool srcIsParentFolder) const
{
    TCommonFrmLVModel *model = FControler->ModelInUse();
    if (srcIsParentFolder)
        return {model->FullPIDL};
    QList<ItemIdList> items;
    for (PFSItem item : model->Items())
        if (item->Selected && !item->IsUpDir)
            items << item->FullID();
    if (items.isEmpty())
        if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
            items << focused->FullID();
    return items;
}

QString TControlerOperationPane::DeleteForGoodQuestion(bool srcIsParentFolder) const
{
    // The items SelectedItems gives, by their names in the list.
    TCommonFrmLVModel *model = FControler->ModelInUse();
    QStringList names;
    qsizetype count = 0;
    const auto take = [&](PFSItem item) {
        if (++count <= DeletionQuestionNames)
            names << item->DisplayName;
    };
    if (srcIsParentFolder) {
        count = 1;
        names << GetPIDLDisplayName(model->FullPIDL);
    } else {
        for (PFSItem item : model->Items())
            if (item->Selected && !item->IsUpDir)
                take(item);
        if (count == 0)
            if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
                take(focused);
    }
    return PermanentDeletionQuestion(count, names);
}

void TControlerOperationPane::QueryFileOpFromOuterFrame(TOperationPane &target, TOperationKind operation,
                                                        const TStepOptions &options, TStepDone done)
{
    // Into an archive or a server, the target's model takes the files.
    if (!InNonFSModel() && !target.Capabilities().LocalPaths && target.Controler()) {
        TLocationRequest request;
        request.Kind = operation;
        request.Target = target.Folder();
        request.Items = SelectedItems(options.SrcIsParentFolder);
        request.Shift = QGuiApplication::queryKeyboardModifiers();
        request.BackGround = options.BackGround;
        request.Silent = options.PartOfSerie;
        RunRequest(request.Items.isEmpty() ? nullptr : target.Controler()->ModelInUse(), request, std::move(done));
        return;
    }
    QueryFileOpFromOuterFrame(target.Folder(), operation, options, std::move(done));
}

void TControlerOperationPane::QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation,
                                                        const TStepOptions &options, TStepDone done)
{
    // An archive or a server has no Trash: what goes to the Trash elsewhere
    // is deleted for good, and the question says so and names the items.
    if ((operation == okKill || operation == okRecycle) && !FControler->Can(&TLocationCapabilities::MoveToTrash)
        && ConfirmDeletion
        && !ConfirmDeletion(DeleteForGoodQuestion(options.SrcIsParentFolder))) {
        done(TZMJobResult::Refused());
        return;
    }
    // A command between folders is confirmed in the operation dialog, also
    // when it is to run in the background (the engine's own launcher starts
    // background requests, drops and pastes, without it).
    TCommonFrmLVModel *model = FControler->ModelInUse();
    if (!options.PartOfSerie && !InNonFSModel()
        && (operation == okCopy || operation == okMove || operation == okCreateShortcut)) {
        TZMOperationRequest request;
        request.Kind = operation;
        request.Start = TZMOperationStart::Dialog;
        request.BackGround = options.BackGround;
        request.Target = PathOfAbsoluteList(target);
        request.CurrentDirectory = model->PathIsVirtualFolder ? QString() : model->Path;
        for (const ItemIdList &item : SelectedItems(options.SrcIsParentFolder))
            if (const QString path = PathOfAbsoluteList(item); !path.isEmpty())
                request.Sources << path;
        // Handed to the dialog, the operation is the user's from here on:
        // the route ends once it is open.
        if (StartOperation(request)) {
            done(TZMJobResult::Done());
            return;
        }
    }
    TLocationRequest request;
    request.Kind = operation;
    request.Target = target;
    request.BackGround = options.BackGround;
    request.Silent = options.PartOfSerie;
    request.SourceIsParentFolder = options.SrcIsParentFolder;
    RunRequest(model, request, std::move(done));
}

void TControlerOperationPane::ArchiveStep(const ItemIdList &target, const QList<ItemIdList> &items,
                                          TOperationKind operation, const TStepOptions &options, bool givenItems,
                                          TStepDone done)
{
    TCommonFrmLVModel *model = FControler->ModelInUse();
    TCommonFrmLVModel *packer = FControler->ModelInUseForNonWinFS();
    if (InNonFSModel()) {
        // An archive or server pane packs nothing of its own selection; given
        // files are added to its location.
        if (!givenItems) {
            if (model == packer)
                throw std::runtime_error(ZMText(operation == okPack ? "ZMListErrDoArcFromNonFS"
                                                                       : "ZMListErrUnArcFromNonFS").toStdString());
            packer = nullptr;
        } else {
            packer = model;
        }
    }
    TLocationRequest request;
    request.Kind = operation;
    request.Target = target;
    request.Items = items;
    request.BackGround = options.BackGround;
    request.Silent = options.PartOfSerie;
    RunRequest(items.isEmpty() ? nullptr : packer, request, std::move(done));
}

void TControlerOperationPane::DoArchiveSelected(const ItemIdList &target, const TStepOptions &options,
                                                TStepDone done)
{
    ArchiveStep(target, SelectedItems(options.SrcIsParentFolder), okPack, options, false, std::move(done));
}

void TControlerOperationPane::UnArchiveSelected(const ItemIdList &target, const TStepOptions &options,
                                                TStepDone done)
{
    ArchiveStep(target, SelectedItems(false), okExtract, options, false, std::move(done));
}

namespace {

QList<ItemIdList> ListsOfPaths(const QStringList &paths)
{
    QList<ItemIdList> lists;
    for (const QString &path : paths) {
        const ItemIdList list = AbsoluteListOfPath(path, true);
        if (!list.IsNone())
            lists << list;
    }
    return lists;
}

} // namespace

void TControlerOperationPane::DoArchiveItems(const ItemIdList &target, const QStringList &items,
                                             const TStepOptions &options, TStepDone done)
{
    ArchiveStep(target, ListsOfPaths(items), okPack, options, true, std::move(done));
}

void TControlerOperationPane::UnArchiveItems(const ItemIdList &target, const QStringList &items,
                                             const TStepOptions &options, TStepDone done)
{
    ArchiveStep(target, ListsOfPaths(items), okExtract, options, true, std::move(done));
}

bool TControlerOperationPane::CanCreateDir() const { return FControler->ModelInUse()->CanCreateDir(); }
bool TControlerOperationPane::IsItemRenamable(int index) const { return FControler->ModelInUse()->IsItemRenamable(index); }
qint64 TControlerOperationPane::NbrOfFiles() const { return FControler->ModelInUse()->NbrOfFiles; }

void TControlerOperationPane::RefreshListIfChangeInFolder()
{
    if (OnRefresh)
        OnRefresh();
    else
        FControler->ReReadSource();
}

TFrame2OperationPane::TFrame2OperationPane(TFrame2 *pane) : TControlerOperationPane(pane->Controler())
{
    // A route may end after its pane was closed.
    OnRefresh = [pane = QPointer<TFrame2>(pane)] {
        if (pane)
            pane->RefreshListIfChangeInFolder();
    };
    ConfirmDeletion = [](const QString &text) { return AskYesDefaultNo(text); };
}

// ------------------------------------------------------------------ the user

TOperationUser DialogOperationUser()
{
    TOperationUser user;
    user.Confirm = [](const QString &text, bool okCancel) {
        const int answer = TaskMessageBox(text, (okCancel ? MB_OKCANCEL : MB_YESNO) | MB_ICONQUESTION);
        return answer == mrYes || answer == mrOk;
    };
    user.Error = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONERROR); };
    user.Beep = [] { QApplication::beep(); };
    return user;
}

// ------------------------------------------------------------------ the route

namespace {

// The private temporary folder of one route: made fresh (0700, by us) and
// removed with everything in it when the route lets go of it.
class TRouteTempFolder
{
public:
    TRouteTempFolder() : FPath(CreateUniqueTempFolder())
    {
        if (!FPath.isEmpty())
            FList = AbsoluteListOfPath(FPath, true);
    }
    ~TRouteTempFolder()
    {
        if (!FPath.isEmpty())
            RemoveTreeNoFollow(FPath);
    }
    TRouteTempFolder(const TRouteTempFolder &) = delete;
    TRouteTempFolder &operator=(const TRouteTempFolder &) = delete;

    bool Ok() const { return !FPath.isEmpty() && !FList.IsNone(); }
    const ItemIdList &List() const { return FList; }
    // Everything the route put there, hidden names too: the folder is ours.
    QStringList Entries() const { return ListFolderEntries(FPath, QStringLiteral("*"), true, {}, true, true, true); }

private:
    QString FPath;
    ItemIdList FList;
};

// The question a route asks before it works where one side is no folder of
// this computer (OK/Cancel when the source is an archive or a server, Yes/No
// otherwise); none: it starts at once.
const char *RouteQuestion(TOperationKind kind, bool sourceLocal, bool targetLocal)
{
    struct TQuestion
    {
        TOperationKind Kind;
        bool SourceLocal, TargetLocal;
        const char *Key;
    };
    static constexpr TQuestion questions[] = {
        {okCopy, true, false, "ZMOpsMngrCopyFS2NonFS"},     {okMove, true, false, "ZMOpsMngrNoMove2NonFS"},
        {okPack, true, false, "ZMOpsMngrArcFS2NonFS"},      {okExtract, true, false, "ZMOpsMngrUnarcFS2NonFS"},
        {okPack, false, true, "ZMOpsMngrArcNonFS2FS"},      {okExtract, false, true, "ZMOpsMngrUnarcNonFS2FS"},
        {okCopy, false, false, "ZMOpsMngrCopyNonFS2NonFS"}, {okMove, false, false, "ZMOpsMngrNoMove2NonFS"},
        {okPack, false, false, "ZMOpsMngrArcNonFS2NonFS"},  {okExtract, false, false, "ZMOpsMngrUnarcNonFS2NonFS"},
    };
    for (const TQuestion &question : questions)
        if (question.Kind == kind && question.SourceLocal == sourceLocal && question.TargetLocal == targetLocal)
            return question.Key;
    return nullptr;
}

QString Say(const char *key, const TOperationPane &target) { return ZMText(key).arg(target.LocationText()); }

// What the target shows after the last step.
enum class TRefresh { Never, IfDone, Always };

// The one route between two panes' locations. What it does is picked from
// what each location can do (its capabilities), never from what kind it is:
// - between two locations of local paths, the source pane's own operation
//   (the operation dialog, the engine, an archive made or unpacked there);
// - local files into an archive or a server: the target's location takes
//   them (added, uploaded); packed or unpacked first in the route's
//   temporary folder;
// - out of an archive or a server into a folder: the source's location
//   copies them out (extraction, download), then deletes them for a move;
//   through the temporary folder first to be packed or unpacked;
// - between two archives or servers: out into the temporary folder, then in.
// Held by the continuations of its steps: it lives until the last of them
// has run, and ends exactly once.
class TPaneRoute : public std::enable_shared_from_this<TPaneRoute>
{
public:
    using TStart = std::function<void(TStepDone done)>;
    using TEntriesNext = std::function<void(const QStringList &entries)>;

    TPaneRoute(TPaneOperationRequest request, const TOperationUser &user, TRouteFinished finished)
        : FRequest(std::move(request)), Source(*FRequest.Source), Target(*FRequest.Target), User(user),
          FFinished(std::move(finished))
    {
    }

    void Start()
    {
        Guarded([&] {
            FSourceLocal = Source.Capabilities().LocalPaths;
            FTargetLocal = Target.Capabilities().LocalPaths;
            switch (FRequest.Kind) {
            case okCopy:
            case okMove:
                return Transfer();
            case okCreateShortcut: // links are made between folders only
                return FSourceLocal && FTargetLocal ? Transfer() : Refuse();
            case okPack:
            case okExtract:
                return Convert();
            default:
                return Refuse();
            }
        });
    }

private:
    // Copy, move or link.
    void Transfer();
    // Pack or unpack.
    void Convert();

    // Runs a piece of the route; what it raises ends the route with its message.
    void Guarded(const std::function<void()> &piece)
    {
        try {
            piece();
        } catch (const std::exception &e) {
            User.Error(QString::fromUtf8(e.what()));
            End(false);
        }
    }
    // Starts a step; once it succeeded, next runs. A failure ends the route,
    // with failKey's message unless the user cancelled or the step had no key.
    void Step(const TStart &start, const char *failKey, std::function<void()> next)
    {
        Guarded([&] {
            start([self = shared_from_this(), failKey, next = std::move(next)](const TZMJobResult &result) {
                self->Guarded([&] {
                    if (result.IsDone() || result.Code == TZMJobCode::Skipped)
                        next();
                    else if (result.Code == TZMJobCode::Cancelled || !failKey)
                        self->End(false);
                    else
                        self->Fail(failKey);
                });
            });
        });
    }
    // The last step: the route ends with its result.
    void Last(const TStart &start, TRefresh refresh = TRefresh::Never)
    {
        Guarded([&] {
            start([self = shared_from_this(), refresh](const TZMJobResult &result) {
                const bool done = result.IsDone() || result.Code == TZMJobCode::Skipped;
                self->Guarded([&] {
                    if (refresh == TRefresh::Always || (refresh == TRefresh::IfDone && done))
                        self->Target.RefreshListIfChangeInFolder();
                    self->End(done);
                });
            });
        });
    }
    // The last step of a copy; a move's items then leave the source.
    void LastThenDeleteIfMove(const TStart &put, TRefresh refresh, bool deleteInBackground)
    {
        if (FRequest.Kind != okMove)
            return Last(put, refresh);
        Step(put, nullptr, [this, refresh, deleteInBackground] {
            Last([this, deleteInBackground](TStepDone done) {
                Source.QueryFileOpFromOuterFrame(Source.Folder(), okKill, {.BackGround = deleteInBackground}, done);
            }, refresh);
        });
    }

    void Fail(const char *key)
    {
        User.Error(ZMText(key));
        End(false);
    }
    // The temporary folder goes first, then the caller hears of the end.
    void End(bool done)
    {
        if (FEnded)
            return;
        FEnded = true;
        FTemp.reset();
        if (FFinished)
            FFinished(done);
    }
    void Refuse()
    {
        User.Beep();
        End(false);
    }
    // The question of a route with an archive or a server on one side.
    bool Confirmed()
    {
        const char *question = RouteQuestion(FRequest.Kind, FSourceLocal, FTargetLocal);
        if (!question || User.Confirm(Say(question, Target), !FSourceLocal))
            return true;
        End(false);
        return false;
    }
    // Why the target takes no archive packed for it; nullptr when it does.
    const char *PackRefusal() const
    {
        if (FRequest.Kind != okPack || FTargetLocal)
            return nullptr;
        // A single-file archive format (renamable, no folders) that already
        // holds a file takes no second one.
        if (!FSourceLocal)
            return Target.Capabilities().Rename && !Target.CanCreateDir() && Target.NbrOfFiles() > 0
                       ? "ZMErrArcOnlyOneFile"
                       : nullptr;
        return Target.CanCreateDir() ? nullptr : "ZMErrNonFSReadOnly";
    }
    // What the target shows once packing or unpacking ended: a new archive
    // made of extracted items, and whatever came between two archives or
    // servers, always; what was unpacked on one side only, when it worked.
    TRefresh ConvertRefresh() const
    {
        if (FRequest.Kind == okPack)
            return FSourceLocal ? TRefresh::Never : TRefresh::Always;
        if (FSourceLocal && FTargetLocal)
            return TRefresh::Never;
        return FSourceLocal || FTargetLocal ? TRefresh::IfDone : TRefresh::Always;
    }

    // ---- the one temporary folder of the route
    bool MakeTemp()
    {
        if (FTemp)
            return true;
        FTemp = std::make_unique<TRouteTempFolder>();
        if (FTemp->Ok())
            return true;
        Fail("ZMOpsMngrErrTmpFolderFailed");
        return false;
    }
    const ItemIdList &Temp() const { return FTemp->List(); }
    // What a step left in the temporary folder; nothing there ends the route.
    void ListTemp(const char *failKey, const TEntriesNext &next)
    {
        const QStringList entries = FTemp->Entries();
        if (entries.isEmpty())
            Fail(failKey);
        else
            next(entries);
    }
    // The source's selection copied out of its archive or server into the
    // temporary folder, then what came out.
    void Stage(TEntriesNext next)
    {
        if (!MakeTemp())
            return;
        Step([this](TStepDone done) { Source.QueryFileOpFromOuterFrame(Temp(), okCopy, {.PartOfSerie = true}, done); },
             "ZMOpsMngrErrUnArcFailed", [this, next = std::move(next)] { ListTemp("ZMOpsMngrErrUnArcFailed", next); });
    }
    // Given files added to the target's archive or server.
    TStart AddToTarget(const QStringList &entries)
    {
        return [this, entries](TStepDone done) { Target.DoArchiveItems(Target.Folder(), entries, {}, done); };
    }

    TPaneOperationRequest FRequest;
    TOperationPane &Source;
    TOperationPane &Target;
    const TOperationUser User;
    TRouteFinished FFinished;
    bool FSourceLocal = true;
    bool FTargetLocal = true;
    std::unique_ptr<TRouteTempFolder> FTemp;
    bool FEnded = false;
};

void TPaneRoute::Transfer()
{
    if (!Confirmed())
        return;
    const bool copy = FRequest.Kind != okMove;
    if (FSourceLocal) {
        // The source pane's own operation: into a folder through the
        // operation dialog, into an archive or a server through the target's
        // location, a move there as one silent step of a route.
        return Last([this, copy](TStepDone done) {
            Source.QueryFileOpFromOuterFrame(Target, FRequest.Kind,
                                             {.BackGround = copy || FTargetLocal,
                                              .PartOfSerie = !copy && !FTargetLocal,
                                              .SrcIsParentFolder = FRequest.SrcIsParentFolder},
                                             done);
        });
    }
    if (FTargetLocal) {
        // Out of the archive or server by its own extraction or download: a
        // copy's runs in the background, a move's in the foreground (the
        // items leave the source only once they are out).
        return LastThenDeleteIfMove([this, copy](TStepDone done) {
            Source.QueryFileOpFromOuterFrame(Target, okCopy, {.BackGround = copy}, done);
        }, TRefresh::Never, true);
    }
    Stage([this](const QStringList &entries) { LastThenDeleteIfMove(AddToTarget(entries), TRefresh::IfDone, false); });
}

void TPaneRoute::Convert()
{
    // Local files meet a read-only target before the question; extracted
    // items meet a full single-file archive after it.
    const char *refusal = PackRefusal();
    if (refusal && FSourceLocal)
        return Fail(refusal);
    if (!Confirmed())
        return;
    if (refusal)
        return Fail(refusal);
    const bool pack = FRequest.Kind == okPack;
    const char *failKey = pack ? "ZMOpsMngrErrTmpArcFailed" : "ZMOpsMngrErrUnArcFailed";
    // An empty temporary folder after packing local files is the packing's
    // failure; after items came out of an archive or server, the unpacking's.
    const char *emptyKey = pack && FSourceLocal ? failKey : "ZMOpsMngrErrUnArcFailed";
    // Packed or unpacked into the target's folder, or into the temporary
    // folder for an archive or a server to take. The source packs; the target
    // unpacks what came out of an archive or server.
    const auto convert = [this, pack](const QStringList &entries, const ItemIdList &into) -> TStart {
        if (FSourceLocal)
            return [this, pack, into](TStepDone done) {
                const TStepOptions options{.BackGround = FTargetLocal, .SrcIsParentFolder = FRequest.SrcIsParentFolder};
                pack ? Source.DoArchiveSelected(into, options, done)
                     : Source.UnArchiveSelected(into, {.BackGround = FTargetLocal}, done);
            };
        return [this, pack, entries, into](TStepDone done) {
            pack ? Source.DoArchiveItems(into, entries, {}, done) : Target.UnArchiveItems(into, entries, {}, done);
        };
    };
    const auto run = [this, convert, failKey, emptyKey](const QStringList &entries) {
        if (FTargetLocal)
            return Last(convert(entries, Target.Folder()), ConvertRefresh());
        if (!MakeTemp())
            return;
        // What came out of the source makes room for the output.
        Step(convert(entries, Temp()), failKey, [this, entries, emptyKey] {
            for (const QString &entry : entries)
                RemoveTreeNoFollow(entry);
            ListTemp(emptyKey, [this](const QStringList &output) { Last(AddToTarget(output), ConvertRefresh()); });
        });
    };
    if (FSourceLocal)
        return run({});
    Stage(run);
}

} // namespace

void DispatchPaneOperation(TPaneOperationRequest request, const TOperationUser &user, TRouteFinished finished)
{
    auto route = std::make_shared<TPaneRoute>(std::move(request), user, std::move(finished));
    route->Start();
}

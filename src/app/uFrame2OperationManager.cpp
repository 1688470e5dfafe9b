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

// ------------------------------------------------------------------ the routes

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

QString Say(const char *key, const TOperationPane &target) { return ZMText(key).arg(target.LocationText()); }

// What the target shows after the last step.
enum class TRefresh { Never, IfDone, Always };

// One route between the panes. Held by the continuations of its steps: it
// lives until the last of them has run, and ends exactly once.
class TPaneRoute : public std::enable_shared_from_this<TPaneRoute>
{
public:
    using TStart = std::function<void(TStepDone done)>;
    using TEntriesNext = std::function<void(const QStringList &entries)>;

    TPaneRoute(std::shared_ptr<TOperationPane> source, std::shared_ptr<TOperationPane> target,
               const TOperationUser &user, TRouteFinished finished)
        : FSourceHold(std::move(source)), FTargetHold(std::move(target)), Source(*FSourceHold),
          Target(*FTargetHold), User(user), FFinished(std::move(finished))
    {
    }

    void Start(TOperationKind operation, bool srcIsParentFolder)
    {
        Guarded([&] {
            const bool targetLocal = Target.Capabilities().LocalPaths;
            if (Source.Capabilities().LocalPaths)
                targetLocal ? FS2FS(operation, srcIsParentFolder) : FS2NonFS(operation, srcIsParentFolder);
            else
                targetLocal ? NonFS2FS(operation) : NonFS2NonFS(operation);
        });
    }

private:
    void FS2FS(TOperationKind operation, bool srcIsParentFolder);
    void FS2NonFS(TOperationKind operation, bool srcIsParentFolder);
    void NonFS2FS(TOperationKind operation);
    void NonFS2NonFS(TOperationKind operation);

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
    bool Confirm(const char *question, bool okCancel)
    {
        if (User.Confirm(Say(question, Target), okCancel))
            return true;
        End(false);
        return false;
    }
    bool MakeTemp()
    {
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
    // A step that fills the temporary folder, then what it holds.
    void IntoTemp(const TStart &start, const char *failKey, const char *listFailKey, TEntriesNext next)
    {
        if (!MakeTemp())
            return;
        Step(start, failKey, [this, listFailKey, next = std::move(next)] { ListTemp(listFailKey, next); });
    }
    // The source's selection extracted into the temporary folder.
    void Extract(TEntriesNext next)
    {
        IntoTemp([this](TStepDone done) { Source.QueryFileOpFromOuterFrame(Temp(), okCopy, {.PartOfSerie = true}, done); },
                 "ZMOpsMngrErrUnArcFailed", "ZMOpsMngrErrUnArcFailed", std::move(next));
    }
    // An OK/Cancel question, the extraction, then the last step on what came out.
    void ConfirmExtractThen(const char *question, TRefresh refresh,
                            std::function<void(const QStringList &entries, TStepDone done)> last)
    {
        if (!Confirm(question, true))
            return;
        Extract([this, refresh, last = std::move(last)](const QStringList &entries) {
            Last([entries, last](TStepDone done) { last(entries, std::move(done)); }, refresh);
        });
    }
    // Extracted entries packed or unpacked in the temporary folder: the
    // originals make room for the output, which goes into the target.
    void ConvertInTempThenAdd(const QStringList &entries, const char *failKey, const TStart &convert)
    {
        Step(convert, failKey, [this, entries] {
            RemoveEntries(entries);
            ListTemp("ZMOpsMngrErrUnArcFailed",
                     [this](const QStringList &output) { Last(AddToTarget(output), TRefresh::Always); });
        });
    }
    // Given files added to the target's location.
    TStart AddToTarget(const QStringList &entries)
    {
        return [this, entries](TStepDone done) { Target.DoArchiveItems(Target.Folder(), entries, {}, done); };
    }
    // The source's selection deleted once it is safe elsewhere.
    TStart DeleteFromSource(bool backGround)
    {
        return [this, backGround](TStepDone done) {
            Source.QueryFileOpFromOuterFrame(Source.Folder(), okKill, {.BackGround = backGround}, done);
        };
    }
    static void RemoveEntries(const QStringList &entries)
    {
        for (const QString &entry : entries)
            RemoveTreeNoFollow(entry);
    }
    void Refuse()
    {
        User.Beep();
        End(false);
    }

    std::shared_ptr<TOperationPane> FSourceHold, FTargetHold;
    TOperationPane &Source;
    TOperationPane &Target;
    const TOperationUser User;
    TRouteFinished FFinished;
    std::unique_ptr<TRouteTempFolder> FTemp;
    bool FEnded = false;
};

void TPaneRoute::FS2FS(TOperationKind operation, bool srcIsParentFolder)
{
    switch (operation) {
    case okCopy:
    case okMove:
    case okCreateShortcut:
        return Last([=, this](TStepDone done) {
            Source.QueryFileOpFromOuterFrame(Target, operation,
                                             {.BackGround = true, .SrcIsParentFolder = srcIsParentFolder}, done);
        });
    case okPack:
        return Last([=, this](TStepDone done) {
            Source.DoArchiveSelected(Target.Folder(), {.BackGround = true, .SrcIsParentFolder = srcIsParentFolder},
                                     done);
        });
    case okExtract:
        return Last([this](TStepDone done) { Source.UnArchiveSelected(Target.Folder(), {.BackGround = true}, done); });
    default:
        return End(false);
    }
}

void TPaneRoute::FS2NonFS(TOperationKind operation, bool srcIsParentFolder)
{
    switch (operation) {
    case okCopy:
    case okMove: {
        const bool copy = operation == okCopy;
        if (!Confirm(copy ? "ZMOpsMngrCopyFS2NonFS" : "ZMOpsMngrNoMove2NonFS", false))
            return;
        return Last([=, this](TStepDone done) {
            // A copy into an archive or a server runs like any other; a move
            // runs as one step of a route, silently.
            Source.QueryFileOpFromOuterFrame(
                Target, operation,
                {.BackGround = copy, .PartOfSerie = !copy, .SrcIsParentFolder = srcIsParentFolder}, done);
        });
    }
    case okPack:
        if (!Target.CanCreateDir())
            return Fail("ZMErrNonFSReadOnly");
        if (!Confirm("ZMOpsMngrArcFS2NonFS", false))
            return;
        return IntoTemp([=, this](TStepDone done) {
            Source.DoArchiveSelected(Temp(), {.SrcIsParentFolder = srcIsParentFolder}, done);
        }, "ZMOpsMngrErrTmpArcFailed", "ZMOpsMngrErrTmpArcFailed", [this](const QStringList &entries) {
            Last(AddToTarget(entries));
        });
    case okExtract:
        if (!Confirm("ZMOpsMngrUnarcFS2NonFS", false))
            return;
        return IntoTemp([this](TStepDone done) { Source.UnArchiveSelected(Temp(), {}, done); },
                        "ZMOpsMngrErrUnArcFailed", "ZMOpsMngrErrUnArcFailed",
                        [this](const QStringList &entries) { Last(AddToTarget(entries), TRefresh::IfDone); });
    default:
        return Refuse();
    }
}

void TPaneRoute::NonFS2FS(TOperationKind operation)
{
    switch (operation) {
    case okCopy:
    case okMove: {
        const bool copy = operation == okCopy;
        const TStart out = [=, this](TStepDone done) {
            // A copy's extraction runs in the background; a move's is the
            // first of its two steps and runs in the foreground.
            Source.QueryFileOpFromOuterFrame(Target, okCopy, {.BackGround = copy}, done);
        };
        if (copy)
            return Last(out);
        // The items leave the archive or server only once they are out.
        return Step(out, nullptr, [this] { Last(DeleteFromSource(true)); });
    }
    case okPack:
        return ConfirmExtractThen("ZMOpsMngrArcNonFS2FS", TRefresh::Always,
                                  [this](const QStringList &entries, TStepDone done) {
                                      Source.DoArchiveItems(Target.Folder(), entries, {}, done);
                                  });
    case okExtract:
        return ConfirmExtractThen("ZMOpsMngrUnarcNonFS2FS", TRefresh::IfDone,
                                  [this](const QStringList &entries, TStepDone done) {
                                      Target.UnArchiveItems(Target.Folder(), entries, {}, done);
                                  });
    default:
        return Refuse();
    }
}

void TPaneRoute::NonFS2NonFS(TOperationKind operation)
{
    switch (operation) {
    case okCopy:
    case okMove: {
        const bool copy = operation == okCopy;
        if (!Confirm(copy ? "ZMOpsMngrCopyNonFS2NonFS" : "ZMOpsMngrNoMove2NonFS", true))
            return;
        return Extract([this, copy](const QStringList &entries) {
            if (copy)
                return Last(AddToTarget(entries), TRefresh::IfDone);
            Step(AddToTarget(entries), nullptr, [this] { Last(DeleteFromSource(false), TRefresh::IfDone); });
        });
    }
    case okPack:
        if (!Confirm("ZMOpsMngrArcNonFS2NonFS", true))
            return;
        // A single-file archive format (renamable, no folders) that already
        // holds a file takes no second one.
        if (Target.IsItemRenamable(0) && !Target.CanCreateDir() && Target.NbrOfFiles() > 0)
            return Fail("ZMErrArcOnlyOneFile");
        return Extract([this](const QStringList &entries) {
            ConvertInTempThenAdd(entries, "ZMOpsMngrErrTmpArcFailed", [this, entries](TStepDone done) {
                Source.DoArchiveItems(Temp(), entries, {}, done);
            });
        });
    case okExtract:
        if (!Confirm("ZMOpsMngrUnarcNonFS2NonFS", true))
            return;
        return Extract([this](const QStringList &entries) {
            ConvertInTempThenAdd(entries, "ZMOpsMngrErrUnArcFailed", [this, entries](TStepDone done) {
                Target.UnArchiveItems(Temp(), entries, {}, done);
            });
        });
    default:
        return Refuse();
    }
}

} // namespace

void DispatchPaneOperation(std::shared_ptr<TOperationPane> source, std::shared_ptr<TOperationPane> target,
                           bool srcIsParentFolder, TOperationKind operation, const TOperationUser &user,
                           TRouteFinished finished)
{
    auto route = std::make_shared<TPaneRoute>(std::move(source), std::move(target), user, std::move(finished));
    route->Start(operation, srcIsParentFolder);
}

#include "Utils/uOperationRoute.h"

#include "Utils/libFileQueries.h"
#include "Utils/libFileUtils.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uZMRemoval.h"

#include <exception>
#include <memory>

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

QString Say(const char *key, const TOperationSide &target) { return ZMText(key).arg(target.LocationText()); }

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
class TLocationsRoute : public std::enable_shared_from_this<TLocationsRoute>
{
public:
    using TStart = std::function<void(TStepDone done)>;
    using TEntriesNext = std::function<void(const QStringList &entries)>;

    explicit TLocationsRoute(TZMOperationRoute request)
        : FRequest(std::move(request)), Source(*FRequest.Source), Target(*FRequest.Target), User(FRequest.User)
    {
    }

    void Start()
    {
        Guarded([&] {
            FSourceLocal = Source.LocalPaths();
            FTargetLocal = Target.LocalPaths();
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

    void Fail(const char *key) { Fail(ZMText(key)); }
    void Fail(const QString &text)
    {
        User.Error(text);
        End(false);
    }
    // The temporary folder goes first, then the caller hears of the end.
    void End(bool done)
    {
        if (FEnded)
            return;
        FEnded = true;
        FTemp.reset();
        if (FRequest.Finished)
            FRequest.Finished(done);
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
            return Target.RenamesItems() && !Target.CanCreateDir() && Target.NbrOfFiles() > 0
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
        Fail(TempFolderFailedText());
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

    TZMOperationRoute FRequest;
    TOperationSide &Source;
    TOperationSide &Target;
    const TOperationUser User;
    bool FSourceLocal = true;
    bool FTargetLocal = true;
    std::unique_ptr<TRouteTempFolder> FTemp;
    bool FEnded = false;
};

void TLocationsRoute::Transfer()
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

void TLocationsRoute::Convert()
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

bool RunOperationRoute(TZMOperationRoute route)
{
    if (!route.Source || !route.Target)
        return false;
    if (!route.User.Confirm)
        route.User.Confirm = [](const QString &, bool) { return false; };
    if (!route.User.Error)
        route.User.Error = [](const QString &) {};
    if (!route.User.Beep)
        route.User.Beep = [] {};
    auto steps = std::make_shared<TLocationsRoute>(std::move(route));
    steps->Start();
    return true;
}

/*
 * Runs one archive or FTP operation on a job's thread and carries its questions and outcome back
 * to the UI. Start launches the job, whose body calls Execute; that picks a handler and hands it
 * to RunSingle, which turns the operation kind into a handler call and exceptions into a result.
 * The worker fills the failure text and log, which the code connected to Finished reads once the
 * job is over. Request fields must be set before Start, because the worker reads them without a
 * lock.
 */
#include "nonwinfs/trdNonFS.h"

#include "Utils/uMainWindowServices.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"

#include <QFileInfo>

namespace {

constexpr TBtnTypes ButtonsNoDiskSpace =
    Btn(btOK) | Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll);

} // namespace

TTrdNonFS::TTrdNonFS(std::unique_ptr<TBaseNonWinFS> handler, TOperationKind operation, QObject *parent)
    : QObject(parent), Operation(operation), FHandler(std::move(handler)), FJob(new TZMJob(this))
{
    // Connected first: whoever else hears of the end finds the pane's
    // handler told and the change listed.
    connect(FJob, &TZMJob::Finished, this, [this](const TZMJobResult &result) {
        // The failure is logged first, while the text and log gathered by the worker still exist;
        // the end handler and the caller's action may then use this object, which goes last.
        LogFailure(result);
        if (EndHandler)
            EndHandler->OperationThreadTerminated(this);
        if (ActionToPerformAtTerminate)
            ActionToPerformAtTerminate();
        // Deferred because the job that is emitting this signal is a child of this object: a
        // direct delete would destroy the sender in the middle of its own signal.
        deleteLater();
    });
}

TTrdNonFS::~TTrdNonFS()
{
    // The worker uses the handler, so it has to be stopped and waited for before the handler is
    // closed and the members go. The handler is null for TTrdMultiArc, which makes its own.
    FJob->Cancel();
    FJob->Wait();
    if (FHandler)
        FHandler->CloseNonWinFS();
}

bool TTrdNonFS::Start()
{
    // The failure is told inside the job's body, so Finished comes only after the user has
    // answered that question.
    return FJob->Start([this](TZMJob &) {
        const TZMJobResult result = Execute();
        TellFailure(result);
        return result;
    });
}

void TTrdNonFS::TellFailure(const TZMJobResult &result)
{
    if (result.Code != TZMJobCode::Error || !TellFailures)
        return;
    // A body may return an error without setting the failure text, as the early returns of
    // TTrdMultiArc do; the result's text is then adopted, and LogFailure uses it too.
    if (FFailureText.isEmpty())
        FFailureText = result.Text;
    if (!FFailureText.isEmpty())
        DisplayMessage(msgError, {}, {}, nullptr, FFailureText);
}

void TTrdNonFS::LogFailure(const TZMJobResult &result) const
{
    TMainWindowServices *window = MainWindowServices();
    if (result.Code != TZMJobCode::Error || !window)
        return;
    QString entry = sOperation;
    if (!aContainerPath.isEmpty())
        entry += (entry.isEmpty() ? QString() : QStringLiteral(" - ")) + aContainerPath;
    const QString reason = FFailureText.isEmpty() ? result.Text : FFailureText;
    // The reason goes first, then the log, each only if the entry doesn't contain it yet: when the
    // log holds just the reason, the text appears once.
    for (const QString &part : {reason, dmLog})
        if (!part.isEmpty() && !entry.contains(part))
            entry += (entry.isEmpty() ? QString() : QStringLiteral("\r\n")) + part;
    window->AppendToEventLog(entry);
}

int TTrdNonFS::DisplayMessage(TMsgReason reason, const QString &fileName, const QString &, QString *renamedPath,
                              const QString &anyMessage)
{
    TZMQuestion question;
    // The log travels in the title field; the plain message and error cases offer View log only
    // when there is one.
    question.Title = dmLog;
    switch (reason) {
    case msgExistingDestination:
        question.Type = dtConfirmation;
        question.Text = ZMTextWithName("ZMOpsTrdErrCreateCollision", fileName);
        question.Buttons = ZMButtons::YesNoCancelAllRename;
        question.FileToRenameIfNeeded = fileName;
        break;
    case msgNoDiskSpace:
        question.Type = dtError;
        question.Text = ZMTextWithName("ZMOpsTrdErrFileDiskFullHint", fileName);
        question.Buttons = ButtonsNoDiskSpace;
        question.FileToRenameIfNeeded = fileName;
        break;
    case msgSimpleMessageOK:
        question.Type = dtInformation;
        question.Text = anyMessage;
        question.Buttons = Btn(btOK) | (dmLog.isEmpty() ? 0 : Btn(btViewLog));
        break;
    case msgConfirmation:
        question.Type = dtConfirmation;
        question.Text = anyMessage;
        question.Buttons = Btn(btYes) | Btn(btNo);
        break;
    case msgError:
        question.Type = dtError;
        question.Text = anyMessage;
        question.Buttons = Btn(btOK) | Btn(btCancel) | (dmLog.isEmpty() ? 0 : Btn(btViewLog));
        break;
    }
    const TZMAnswer answer = FJob->Ask(question);
    if (renamedPath)
        *renamedPath = answer.RenamedPath;
    return AnswerWithinItsSet(answer.Code, question.Buttons);
}

bool TTrdNonFS::AskPassword(QString &password)
{
    // A password set by the caller or given earlier is returned without a question, so the user is
    // asked at most once per job.
    if (!Password.isEmpty()) {
        password = Password;
        return true;
    }
    // The progress window asks with a password field; the answer's text is
    // the password.
    TZMQuestion question;
    question.Type = dtPassword;
    question.Buttons = Btn(btOK) | Btn(btCancel);
    const QString archive = FHandler ? FHandler->CurrentFileDealingWith : aContainerPath;
    question.Text = ZMTextWithName("ZMArcPasswordPrompt", archive);
    question.FileToRenameIfNeeded = archive;
    const TZMAnswer answer = FJob->Ask(question);
    // OK with an empty field counts as a cancel. Cancelling the job here makes RunSingle report
    // Cancelled even if the handler then throws.
    if (answer.Code != dmmrOK || answer.RenamedPath.isEmpty()) {
        FJob->Cancel();
        return false;
    }
    Password = answer.RenamedPath;
    password = Password;
    return true;
}

void TTrdNonFS::AppendLog(const QString &line)
{
    if (!dmLog.isEmpty())
        dmLog += QStringLiteral("\r\n");
    dmLog += line;
}

void TTrdNonFS::NoteSkipped(const QString &line)
{
    // A count above zero is what turns an otherwise successful RunSingle into Skipped.
    ++SkippedEntries;
    AppendLog(line);
}

TZMJobResult TTrdNonFS::RunSingle(TBaseNonWinFS &handler)
{
    try {
        switch (Operation) {
        case okExtract:
            // A null list stands for every entry, which differs from a list that is present but
            // empty.
            handler.ThreadExtract(this, aSrcFullPath ? &*aSrcFullPath : nullptr, aContainerPath, adstFullPath,
                                  aNonFSRootDir);
            break;
        case okPack:
            handler.ThreadInsert(this, aSrcFullPath ? &*aSrcFullPath : nullptr, aContainerPath, adstFullPath);
            break;
        case okRename:
            handler.ThreadRename(this, aSrcFullPath && !aSrcFullPath->isEmpty() ? aSrcFullPath->first() : QString(),
                                 adstFullPath);
            break;
        case okKill:
            handler.ThreadDelete(this, aSrcFullPath ? &*aSrcFullPath : nullptr);
            break;
        case okAddToArchive:
        case okCreateFolder:
            handler.ThreadAddOrCreateDir(this, aSrcFullPath ? &*aSrcFullPath : nullptr, Operation == okCreateFolder);
            break;
        // Thrown inside the try, so an unsupported kind ends as an ordinary error through the
        // catch below.
        default: throw EZMNonWinFSError(ZMText("ZMOpsTrdErrUnk"));
        }
    } catch (const EZMNonWinFSError &e) {
        // Checked before the error is recorded: a handler may leave a cancelled operation by
        // throwing, and that must not be told as a failure.
        if (Cancelled())
            return TZMJobResult::Cancelled();
        LastOperOnError = true;
        FFailureText = e.Message();
        // The log is appended only when it adds something to the message; a failure with no
        // recorded cause is given as IO.
        return TZMJobResult::Error(dmLog.isEmpty() || dmLog == e.Message() ? e.Message()
                                                                           : e.Message() + QStringLiteral("\r\n") + dmLog,
                                   FailureCause == TZMErrorCause::None ? TZMErrorCause::IO : FailureCause);
    }
    if (Cancelled())
        return TZMJobResult::Cancelled();
    return SkippedEntries > 0 ? TZMJobResult{TZMJobCode::Skipped, dmLog} : TZMJobResult::Done();
}

TZMJobResult TTrdNonFS::Execute()
{
    TZMJobResult result = RunSingle(*FHandler);
    // Closed on the worker as soon as the work ends. The destructor closes the same handler again,
    // so CloseNonWinFS must stand a second call.
    FHandler->CloseNonWinFS();
    return result;
}

TTrdMultiArc::TTrdMultiArc(QList<TArcToUnarc> arcs, THandlerMaker makeHandler, QObject *parent)
    : TTrdNonFS(nullptr, okExtract, parent), ArcsToUnPack(std::move(arcs)), FMakeHandler(std::move(makeHandler))
{
}

TZMJobResult TTrdMultiArc::Execute()
{
    if (Operation == okPack) {
        // Archives are created by the built-in handler only: a packer
        // plug-in writes nothing here.
        if (CompressionInfos.ArcType != nwtARCZMX)
            return TZMJobResult::Error(ZMText("ZMErrNonFSPluginUnsupported"), TZMErrorCause::NotSupported);
        std::unique_ptr<TBaseNonWinFS> handler = FMakeHandler ? FMakeHandler(TArcToUnarc{}) : nullptr;
        if (!handler)
            return TZMJobResult::Error(ZMText("ZMArcErrCreateOutArchive"));
        return RunSingle(*handler);
    }
    // A destination that is an existing file means its folder: "/data/a.zip" gives "/data/".
    QString base = adstFullPath;
    if (ZMPosix::IsRegularFile(base))
        base = QFileInfo(base).path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Set once before the loop, not per archive, so a change made while one archive is extracted
    // holds for the following ones.
    ActOnExistingDestination = aqConfirmAll;
    QStringList failed;
    for (const TArcToUnarc &arc : std::as_const(ArcsToUnPack)) {
        if (Cancelled())
            break;
        std::unique_ptr<TBaseNonWinFS> handler = FMakeHandler ? FMakeHandler(arc) : nullptr;
        if (!handler)
            continue;
        QString destination = base;
        if (CreateFolderToUnArc) {
            const QString name = QFileInfo(arc.ArcPath).completeBaseName();
            destination = base + name;
            // Finds a free folder name: for "a.tar.gz" the base name is "a.tar", and if that
            // exists "a.tar[1]" is tried, then "a.tar[2]". An existing folder is therefore never
            // extracted into.
            for (int n = 1; ZMPosix::Exists(destination); ++n)
                destination = base + name + QStringLiteral("[%1]").arg(n);
            destination += QLatin1Char('/');
        }
        // Passed before opening, since a listing may need it. An answer stored by AskPassword
        // during one archive thus reaches the next ones.
        handler->Password = Password;
        try {
            // Opening lies outside RunSingle's own catch, so its failure is caught here and the
            // loop goes on.
            handler->OpenNonWinFS(arc.ArcPath);
        } catch (const EZMNonWinFSError &e) {
            failed << arc.ArcPath + QStringLiteral(" - ") + e.Message();
            continue;
        }
        // RunSingle reads its arguments from these fields, so they are rewritten for each archive;
        // no source list means the whole archive is extracted.
        aSrcFullPath.reset();
        aContainerPath = arc.ArcPath;
        adstFullPath = destination;
        aNonFSRootDir.clear();
        const TZMJobResult one = RunSingle(*handler);
        handler->CloseNonWinFS();
        // A cancel ends the whole run at once, while an error is only noted and the next archive
        // follows.
        if (one.Code == TZMJobCode::Cancelled)
            return one;
        if (one.Code == TZMJobCode::Error)
            failed << arc.ArcPath + QStringLiteral(" - ") + one.Text;
    }
    if (Cancelled())
        return TZMJobResult::Cancelled();
    if (!failed.isEmpty()) {
        LastOperOnError = true;
        // Replaces the text RunSingle left for the last failing archive, so the message and the
        // event log list all the failures gathered.
        FFailureText = ZMText("ZMArcErrArchivesFailed") + QStringLiteral("\r\n") + failed.join(QStringLiteral("\r\n"));
        return TZMJobResult::Error(FFailureText);
    }
    return TZMJobResult::Done();
}

// The meta-object here, not in the library-wide moc file: linking the job
// does not pull in the windows of this folder.
#include "moc_trdNonFS.cpp"

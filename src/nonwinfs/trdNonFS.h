#pragma once
// The operation jobs of the archive and FTP back-ends. A TTrdNonFS owns the
// handler it works on (a second handler on the same source, never the
// pane's) and a TZMJob: the worker asks its questions (collisions, errors,
// passwords) through the job, a progress window listens to the job, and the
// caller goes on from the job's Finished signal, never from a wait.
#include "fileops/uFileOpTypes.h"
#include "nonwinfs/clsBaseNonWinFS.h"
#include "nonwinfs/uCompressionInfo.h"
#include "Utils/uZMJob.h"
#include "platform/uErrorCause.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TTrdNonFS : public QObject
{
    Q_OBJECT
public:
    // operation: okExtract, okPack (a new archive), okAddToArchive, okRename,
    // okKill or okCreateFolder.
    TTrdNonFS(std::unique_ptr<TBaseNonWinFS> handler, TOperationKind operation, QObject *parent = nullptr);
    ~TTrdNonFS() override;

    TZMJob &Job() { return *FJob; }
    TBaseNonWinFS *NonWinFSObject() const { return FHandler.get(); }

    // --- Request (UI thread, before Start) ------------------------------------
    TOperationKind Operation;
    QString sOperation; // the operation's name in the event log
    std::optional<QStringList> aSrcFullPath; // none: every entry
    QString aContainerPath;
    QString adstFullPath;
    QString aNonFSRootDir;
    TActionOnQuestion ActOnExistingDestination = aqConfirmAll;
    TActionToEnd ActionToPerformAtTerminate;
    QString Password;
    // The options of new archives (okPack).
    TCompressionInfo CompressionInfos;
    // Told on the UI thread when the job has ended (the pane's handler).
    TBaseNonWinFS *EndHandler = nullptr;
    // Somebody answers the job's questions (its progress window): a failure
    // is then told in a question of its own, with the log.
    bool TellFailures = false;

    // Runs the operation on the job's thread; the object deletes itself
    // after Finished has been delivered.
    bool Start();

    // --- Worker side ----------------------------------------------------------
    // Asks the question of a reason (the buttons and kind of each reason are
    // fixed); the answer code. A Rename answer gives the chosen path.
    int DisplayMessage(TMsgReason reason, const QString &fileName, const QString &dstFolder,
                       QString *renamedPath = nullptr, const QString &anyMessage = {});
    // The password of the archive; false when the user cancelled (the
    // operation is then cancelled).
    bool AskPassword(QString &password);
    bool Cancelled() const { return FJob->IsCancelled(); }
    void AppendLog(const QString &line);
    // An entry left out on purpose (a device node): logged, and the job ends
    // as Skipped with the log as its text.
    void NoteSkipped(const QString &line);
    QString Log() const { return dmLog; }
    void ClearLog() { dmLog.clear(); }
    // Why the job failed, as the user is told (empty while it has not).
    QString FailureText() const { return FFailureText; }

    std::atomic<bool> LastOperOnError{false};
    // The cause of the first failure with a system error (a full disk says
    // so at the end); IO when a failure had none.
    TZMErrorCause FailureCause = TZMErrorCause::None;
    std::atomic<int> SkippedEntries{0};

protected:
    // The body, on the job's thread.
    virtual TZMJobResult Execute();
    TZMJobResult RunSingle(TBaseNonWinFS &handler);
    std::unique_ptr<TBaseNonWinFS> FHandler;
    QString FFailureText;

private:
    // A failed job says why, with its log behind View log.
    void TellFailure(const TZMJobResult &result);
    // The failure and its log in the main window's event log (UI thread).
    void LogFailure(const TZMJobResult &result) const;

    TZMJob *FJob;
    QString dmLog;
};

// Extracts several archives in a row, each with a handler of its own; an
// archive that cannot be opened is reported and the next one follows. With
// okPack it creates the archives of CompressionInfos instead, with one
// handler made for an empty TArcToUnarc.
class TTrdMultiArc : public TTrdNonFS
{
    Q_OBJECT
public:
    using THandlerMaker = std::function<std::unique_ptr<TBaseNonWinFS>(const TArcToUnarc &arc)>;
    TTrdMultiArc(QList<TArcToUnarc> arcs, THandlerMaker makeHandler, QObject *parent = nullptr);

    QList<TArcToUnarc> ArcsToUnPack;
    bool CreateFolderToUnArc = false;

protected:
    TZMJobResult Execute() override;

private:
    THandlerMaker FMakeHandler;
};

#pragma once
// What the operation-engine benchmarks share: one operation through the
// engine, every question answered Yes, run to its end on the job's thread
// while the event loop of the benchmark's process waits for it.
#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QObject>

// True when the operation completed.
inline bool RunEngineOperation(TOperationKind kind, const QString &dest, const QStringList &sources)
{
    TtrdFileOperations op;
    op.OperationKind = kind;
    op.DestPath = dest;
    op.ListPaths = sources;
    TZMJob &job = op.Job();
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&job](const TZMQuestion &) { job.Answer({5 /*Yes*/, {}}); });
    bool done = false;
    QObject::connect(&job, &TZMJob::Finished, qApp, [&done](const TZMJobResult &r) {
        done = r.IsDone();
        qApp->exit();
    });
    op.Start(false);
    qApp->exec();
    return done;
}

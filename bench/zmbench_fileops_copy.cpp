// Copies items into a folder through the operation engine, every question
// answered Yes; to be timed side by side with cp -a on the same data, from
// the start of the process to the end of the copy.
// Usage: zmbench_fileops_copy DESTINATION SOURCE...
// DESTINATION must be empty (or missing), as it is for cp -a into a fresh
// folder: a filled one would time the replace path instead. Empty it before
// each run, for both programs, e.g.
//   sh -c 'rm -rf D && mkdir D && exec zmbench_fileops_copy D TREE'
//   sh -c 'rm -rf D && mkdir D && exec cp -a TREE D/'
#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s DESTINATION SOURCE...\n", argv[0]);
        return 2;
    }
    if (!QDir(QString::fromLocal8Bit(argv[1])).isEmpty()) {
        fprintf(stderr, "%s is not empty: the copy would replace files instead of making them\n", argv[1]);
        return 2;
    }
    TtrdFileOperations op;
    op.OperationKind = okCopy;
    op.DestPath = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
        op.ListPaths << QString::fromLocal8Bit(argv[i]);
    TZMJob &job = op.Job();
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&job](const TZMQuestion &) { job.Answer({5 /*Yes*/, {}}); });
    QObject::connect(&job, &TZMJob::Finished, &app, [&app](const TZMJobResult &r) { app.exit(r.IsDone() ? 0 : 1); });
    op.Start(false);
    return app.exec();
}

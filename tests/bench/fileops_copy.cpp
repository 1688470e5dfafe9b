// Copies (or with --move, moves) items into a folder through the operation
// engine, every question answered Yes; to be timed side by side with cp -a on
// the same data, or killed at random moments (fileops_kill9.py).
// Usage: zmbench_fileops_copy [--move] DESTINATION SOURCE...
#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool move = argc > 1 && qstrcmp(argv[1], "--move") == 0;
    const int first = move ? 2 : 1;
    if (argc < first + 2) {
        fprintf(stderr, "usage: %s [--move] DESTINATION SOURCE...\n", argv[0]);
        return 2;
    }
    TtrdFileOperations op;
    op.OperationKind = move ? okMove : okCopy;
    op.DestPath = QString::fromLocal8Bit(argv[first]);
    for (int i = first + 1; i < argc; ++i)
        op.ListPaths << QString::fromLocal8Bit(argv[i]);
    TZMJob &job = op.Job();
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&job](const TZMQuestion &) { job.Answer({5 /*Yes*/, {}}); });
    QObject::connect(&job, &TZMJob::Finished, &app, [&app](const TZMJobResult &r) { app.exit(r.IsDone() ? 0 : 1); });
    op.Start(false);
    return app.exec();
}

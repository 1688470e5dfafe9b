#pragma once
// What the archive benchmarks share: running one job of the archive handler
// to its end while the event loop runs.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

// Starts the job (start returns whether it started) and waits for its end;
// the exit code: 0 done, 1 failed or refused, with the reason on stderr.
inline int RunArchiveJob(QCoreApplication &app, TArcSevenZipNonWinFS &handler, const std::function<bool()> &start)
{
    int code = 1;
    handler.OnOperationStarted = [&](TTrdNonFS *thread) {
        QObject::connect(&thread->Job(), &TZMJob::Finished, &app, [&](const TZMJobResult &result) {
            if (!result.IsDone())
                std::fprintf(stderr, "%s\n", qPrintable(result.Text));
            code = result.IsDone() ? 0 : 1;
            app.quit();
        });
    };
    if (!start()) {
        std::fprintf(stderr, "%s\n", qPrintable(handler.GetLastErrorMsg()));
        return 1;
    }
    app.exec();
    return code;
}

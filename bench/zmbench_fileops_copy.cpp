// Copies items into a folder through the operation engine, every question
// answered Yes; to be timed side by side with cp -a on the same data, from
// the start of the process to the end of the copy.
// Usage: zmbench_fileops_copy [--runs N | --filled] DESTINATION SOURCE...
// DESTINATION must be empty (or missing), as it is for cp -a into a fresh
// folder: a filled one would time the replace path instead. Give each run of
// both programs a new empty folder, and remove them all after the series:
//   sh -c 'd=$(mktemp -d -p OUT) && exec zmbench_fileops_copy "$d" TREE'
//   sh -c 'd=$(mktemp -d -p OUT) && exec cp -a TREE "$d"/'
// (Removing the last run's copy inside the timed command would add the same
// removal to both sides and bring their ratio closer to 1 than the copies are.)
// The program links the operation engine without any window code, so its
// start costs what the engine needs.
// With --runs N the process copies N times, each into a new empty folder
// DESTINATION/<run> that is removed again after it was timed, and prints on
// stderr the time of each copy inside the running program, from the
// request to the end of the job (no process start, no library loading), and
// their median: the wait a user has in the program's own window.
// With --filled (first), DESTINATION may hold files already: the kill series
// copies into the folder a killed copy left, to see its temporaries go.
#include "zmBenchFileOps.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool CopyOnce(const QString &dest, const QStringList &sources) { return RunEngineOperation(okCopy, dest, sources); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int first = 1, runs = 0;
    const bool filled = argc > 1 && std::strcmp(argv[1], "--filled") == 0;
    if (filled)
        first = 2;
    else if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::atoi(argv[2]);
        first = 3;
    }
    if (argc - first < 2 || (first == 3 && runs < 1)) {
        fprintf(stderr, "usage: %s [--runs N | --filled] DESTINATION SOURCE...\n", argv[0]);
        return 2;
    }
    const QString dest = QString::fromLocal8Bit(argv[first]);
    if (!filled && !QDir(dest).isEmpty()) {
        fprintf(stderr, "%s is not empty: the copy would replace files instead of making them\n", argv[first]);
        return 2;
    }
    QStringList sources;
    for (int i = first + 1; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    if (runs == 0)
        return CopyOnce(dest, sources) ? 0 : 1;

    std::vector<double> ms;
    for (int run = 1; run <= runs; ++run) {
        const QString folder = dest + '/' + QString::number(run);
        QDir().mkpath(folder);
        QElapsedTimer timer;
        timer.start();
        if (!CopyOnce(folder, sources))
            return 1;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        fprintf(stderr, "run %d: %.1f ms\n", run, ms.back());
        QDir(folder).removeRecursively();
    }
    std::sort(ms.begin(), ms.end());
    fprintf(stderr, "inside the program, %d runs: min %.1f median %.1f max %.1f ms\n", runs, ms.front(),
            ms[ms.size() / 2], ms.back());
    return 0;
}

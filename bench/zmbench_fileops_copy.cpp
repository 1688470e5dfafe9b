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
// With --runs N --vs-cp, each run is paired with a cp -a of the same sources
// into a new empty folder DESTINATION/cp<run>, started from this process and
// timed by the same clock (their order turns from pair to pair), and the
// medians of the pairs' ratios are printed: wall, user and user + system
// time. This is the like-for-like figure against cp -a: timed from outside,
// a copy would also pay this program's start (loading Qt and the engine's
// libraries, some 8 ms), which a user copying in the running window never
// pays, while cp -a's own start (about a millisecond) is part of cp's run
// here as it is for its user.
#include "zmBenchFileOps.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

bool CopyOnce(const QString &dest, const QStringList &sources) { return RunEngineOperation(okCopy, dest, sources); }

// Wall, user and user + system milliseconds of one copy.
struct TTimes
{
    double Wall = 0, User = 0, Cpu = 0;
};

double Ms(const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// The CPU this process (who: RUSAGE_SELF) or its waited-for children used so far.
TTimes CpuSoFar(int who)
{
    rusage u{};
    getrusage(who, &u);
    return {0, Ms(u.ru_utime), Ms(u.ru_utime) + Ms(u.ru_stime)};
}

// Times work; the CPU is the process's own (who: RUSAGE_SELF) or its children's.
template <typename TWork>
bool Timed(int who, TTimes &times, TWork work)
{
    const TTimes before = CpuSoFar(who);
    QElapsedTimer timer;
    timer.start();
    const bool ok = work();
    times.Wall = double(timer.nsecsElapsed()) / 1e6;
    const TTimes after = CpuSoFar(who);
    times.User = after.User - before.User;
    times.Cpu = after.Cpu - before.Cpu;
    return ok;
}

// cp -a SOURCES... FOLDER/, run and waited for.
bool CpOnce(const QString &folder, const QStringList &sources)
{
    std::vector<QByteArray> args{"cp", "-a"};
    for (const QString &s : sources)
        args.push_back(s.toLocal8Bit());
    args.push_back((folder + '/').toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int first = 1, runs = 0;
    bool vsCp = false;
    const bool filled = argc > 1 && std::strcmp(argv[1], "--filled") == 0;
    if (filled)
        first = 2;
    else if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::atoi(argv[2]);
        first = 3;
        vsCp = argc > 3 && std::strcmp(argv[3], "--vs-cp") == 0;
        if (vsCp)
            first = 4;
    }
    if (argc - first < 2 || (first >= 3 && runs < 1)) {
        fprintf(stderr, "usage: %s [--runs N [--vs-cp] | --filled] DESTINATION SOURCE...\n", argv[0]);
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

    std::vector<double> ms, wallRatio, userRatio, cpuRatio;
    for (int run = 1; run <= runs; ++run) {
        const QString folder = dest + '/' + QString::number(run);
        const QString cpFolder = dest + "/cp" + QString::number(run);
        QDir().mkpath(folder);
        TTimes ours, cp;
        const auto copyOurs = [&] { return Timed(RUSAGE_SELF, ours, [&] { return CopyOnce(folder, sources); }); };
        const auto copyCp = [&] {
            QDir().mkpath(cpFolder);
            return Timed(RUSAGE_CHILDREN, cp, [&] { return CpOnce(cpFolder, sources); });
        };
        // Pair by pair the other side goes first, so neither always finds
        // the caches as the other left them.
        const bool cpFirst = vsCp && run % 2 == 0;
        if ((cpFirst && !copyCp()) || !copyOurs() || (vsCp && !cpFirst && !copyCp()))
            return 1;
        ms.push_back(ours.Wall);
        if (vsCp) {
            wallRatio.push_back(ours.Wall / cp.Wall);
            userRatio.push_back(cp.User > 0 ? ours.User / cp.User : 0);
            cpuRatio.push_back(cp.Cpu > 0 ? ours.Cpu / cp.Cpu : 0);
            fprintf(stderr, "run %d: %.1f ms (user %.1f, cpu %.1f), cp -a %.1f ms (user %.1f, cpu %.1f)\n", run,
                    ours.Wall, ours.User, ours.Cpu, cp.Wall, cp.User, cp.Cpu);
        } else {
            fprintf(stderr, "run %d: %.1f ms (user %.1f, cpu %.1f)\n", run, ours.Wall, ours.User, ours.Cpu);
        }
        QDir(folder).removeRecursively();
        QDir(cpFolder).removeRecursively();
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    fprintf(stderr, "inside the program, %d runs: min %.1f median %.1f max %.1f ms\n", runs, sorted.front(),
            sorted[sorted.size() / 2], sorted.back());
    if (vsCp)
        fprintf(stderr, "against cp -a, medians of %d pairs: wall %.3fx user %.3fx cpu %.3fx\n", runs,
                Median(wallRatio), Median(userRatio), Median(cpuRatio));
    return 0;
}

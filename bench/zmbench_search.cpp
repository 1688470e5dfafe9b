// A file search in a search pane, up to the finished list shown in its final
// order, timed two ways beside find and grep:
//
// Whole process (no --runs): one search in a new process, to be timed from
// outside beside find or grep. That time holds this program's own start
// (loading Qt, making the pane and its window, about 80 ms on the benchmark
// machine) besides the search, which a user searching in the running window
// never pays; the start is measured on its own (the program's start-up). A
// probe timer of 2 ms on the UI thread measures the longest stall while
// results arrive.
//
// Inside the program (--runs N): the same search N times in the same pane,
// each started as the user starts it (the Search button) and timed from the
// click to the finished list in its final order, by a clock of this process
// and its own CPU (every thread's). With --vs-find (name search) each run is
// paired with two finds: one writing the names (-print), and one reading each
// match's entry for the size and date the list shows (-printf '%s %T@ %p\n');
// with --vs-grep (content search) with grep. Each is started from here
// (fork/exec, waited for) and its output read from a pipe to its end, as the
// list holds every match; pair by pair the other side goes first. An uncounted pair first warms both. Before each pair the pane
// has finished reading the entries of the rows it did not show yet (work
// after the end point that would otherwise run beside the next pair); how
// long after the end that took is printed too. A run
// whose search did not finish, or that found another count than its peer,
// ends the benchmark with an error. Each run replaces the list of the run
// before, as a search made again in the same pane does (freeing the old
// records is part of its cost); with --empty-first (after N) each run's
// search starts in an empty pane instead, as a pane's first search does (a
// search of an empty folder, outside the timed pair, releases the list
// before). Printed: each pair, min/median/max of
// both sides, the medians of the pairs' ratios of wall, user and user +
// system time. This is the like-for-like figure: find's own start (about a
// millisecond) is in its run, as it is for its user.
//
// Usage: zmbench_search --make ROOT N [BYTES] N files in folders of 500, a line
//                                           of text each (about BYTES each when
//                                           given); one in 50 holds "needle"
//        zmbench_search [--runs N [--empty-first] [--vs-find|--vs-grep]] ROOT name MASK
//                                           (masks ignore case, as find -iname;
//                                           several joined by ';' are find's
//                                           ( -iname A -o -iname B ... ))
//        zmbench_search [--runs N [--empty-first] [--vs-grep]] ROOT content PHRASE
//                                           (case-sensitive, as grep -rlF)
//        zmbench_search [--runs N [--empty-first] [--vs-grep]] ROOT icontent PHRASE
//                                           (ignoring case, as grep -rliF)
// Prints on stderr: matches, longest UI stall (ms), and in --runs mode the
// figures above.
// The content search is timed beside grep on the same tree, e.g.
//   zmbench_search --make DIR 200000
//   zmbench_search DIR content needle  vs  grep -rlF needle DIR
//   zmbench_search --runs 9 --vs-grep DIR content needle
// (4,000 files hold the phrase; every file is under 500 bytes, one read).
// The name search's trees are made by search_data.sh.
//
// Measured beside find -iname (search_data.sh's trees, 200,000 files;
// medians of 11 pairs, every side on the same two cores of a loaded machine;
// the ratios are the figures, not the times). "Whole process" is this
// program started for one search, timed from outside (its start of some
// 80 ms included); "first search" is --runs 11 --empty-first, a search in an
// empty pane; "search again" is --runs 11, the pane replacing a list as long
// as the new one:
//   tree  matches  whole process  first search  search again
//   f50   100%     1.32x          1.21x         2.43x
//   f50    50%     0.78x          0.49x         0.88x
//   f50     1%     0.90x          0.53x         0.52x
//   deep  100%     1.20x          0.74x         1.88x
//   deep   50%     0.56x          0.39x         0.72x
//   deep    1%     0.90x          0.45x         0.45x
//   flat  100%     1.00x          0.61x         1.75x
//   flat   50%     0.46x          0.32x         0.62x
//   flat    1%     0.46x          0.31x         0.29x
// (wall time. 50% is five masks, which find tests one after the other.)
// Searching again costs more with many matches: the records of the list
// before are freed on a pool thread while the new walk makes its own, on the
// same two cores, and the walkers then take their blocks from the freed ones.
// Those records are now freed in the order of their memory, a slab at a time
// and each asked for ahead, so that the new records and names lie together
// again: at f50 100% searching again measured 1.91x find (three series of 11
// pairs: 1.86-2.01x; 3.16x, 2.77-3.37x, before), a first search 1.54x and the
// whole process 2.02x in the same series (on a machine more loaded than the
// table's: compare within a series, not with the table).
#include "frmLV/frmFrame2.h"
#include "frmLV/frmSearchFS.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uFSItem.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static int MakeTree(const QString &root, int count, qsizetype bytes)
{
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 5000).arg(i / 500);
        if (i % 500 == 0 && !QDir().mkpath(folder))
            return 1;
        QFile f(QStringLiteral("%1/f%2%3").arg(folder).arg(i).arg(i % 4 == 0 ? ".txt" : ".dat"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray line = "line of plain text number " + QByteArray::number(i) + " with some words in it\n";
        const QByteArray text = line.repeated(bytes > 0 ? 1 + bytes / line.size() : 1 + i % 8);
        f.write(i % 50 == 0 ? "an old needle here\n" + (bytes > 0 ? text : line) : text);
    }
    return 0;
}

// Runs a function once, in the event loop after the watched widget's first paint.
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(std::function<void()> then) : FThen(std::move(then)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && FThen)
            QTimer::singleShot(0, this, std::exchange(FThen, nullptr));
        return false;
    }

private:
    std::function<void()> FThen;
};

namespace {

double Ms(const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// Wall, user and user + system milliseconds of one side of a pair.
struct TTimes
{
    double Wall = 0, User = 0, Cpu = 0;
};

// The CPU this process (who: RUSAGE_SELF, every thread) or its waited-for
// children used so far.
TTimes CpuSoFar(int who)
{
    rusage u{};
    getrusage(who, &u);
    return {0, Ms(u.ru_utime), Ms(u.ru_utime) + Ms(u.ru_stime)};
}

TTimes Since(const TTimes &before, int who, const QElapsedTimer &clock)
{
    const TTimes after = CpuSoFar(who);
    return {double(clock.nsecsElapsed()) / 1e6, after.User - before.User, after.Cpu - before.Cpu};
}

// One program a search is paired with: its command line, its name in the
// figures, and its figures.
struct TPeer
{
    std::vector<QByteArray> Command;
    const char *Name;
    TTimes Times;
    qint64 Lines = 0;
    std::vector<double> Wall, WallRatio, UserRatio, CpuRatio;
};

// The peers' command lines for the search asked: for a name search find
// writing the names (masks joined by ';' become -iname tests joined by -o),
// and the same find reading each match's entry for its size and date as the
// list shows them; grep for a content search. None, with the reason in
// error, where the peer has no like form.
std::vector<TPeer> Peers(const QString &root, const QString &kind, const QString &text, QString &error)
{
    if (kind == QLatin1String("name")) {
        // A mask with exclusions (|) has no one-to-one find form.
        if (text.contains(u'|')) {
            error = QStringLiteral("a mask with exclusions has no find form");
            return {};
        }
        // -mindepth 1: the folder searched is not one of the search's matches.
        std::vector<QByteArray> command{"find", root.toLocal8Bit(), "-mindepth", "1", "("};
        const QStringList masks = text.split(u';', Qt::SkipEmptyParts);
        for (const QString &mask : masks) {
            if (command.back() != "(")
                command.push_back("-o");
            command.push_back("-iname");
            command.push_back(mask.trimmed().toLocal8Bit());
        }
        if (masks.isEmpty()) {
            error = QStringLiteral("no mask");
            return {};
        }
        command.push_back(")");
        std::vector<QByteArray> statting = command;
        command.push_back("-print");
        statting.insert(statting.end(), {"-printf", "%s %T@ %p\n"});
        return {{command, "find"}, {statting, "find-stat"}};
    }
    return {{{"grep", kind == QLatin1String("content") ? "-rlF" : "-rliF", "--", text.toLocal8Bit(), root.toLocal8Bit()},
             "grep"}};
}

// Runs command with its output read from a pipe to its end; lines gets the
// lines it wrote (one per match). False when it could not run, or failed
// (grep finding nothing, its status 1, is no failure).
bool RunPeer(const std::vector<QByteArray> &command, qint64 &lines)
{
    std::vector<QByteArray> args = command;
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    lines = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        lines += std::count(buffer, buffer + got, '\n');
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || (WEXITSTATUS(status) == 1 && lines == 0));
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintSpread(const char *what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::fprintf(stderr, "%s, %zu runs: min %.1f median %.1f max %.1f ms\n", what, v.size(), v.front(), v[v.size() / 2],
                 v.back());
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) // offscreen unless a display is asked for
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("--make"))
        return MakeTree(args[2], args[3].toInt(), args.size() == 5 ? args[4].toLongLong() : 0);
    int runs = 0;
    bool vsPeer = false, emptyFirst = false;
    const bool runsAsked = args.size() > 2 && args[1] == QLatin1String("--runs");
    if (runsAsked) {
        runs = args[2].toInt();
        args.remove(1, 2);
        if (args.size() > 1 && args[1] == QLatin1String("--empty-first")) {
            emptyFirst = true;
            args.remove(1);
        }
        if (args.size() > 1 && (args[1] == QLatin1String("--vs-find") || args[1] == QLatin1String("--vs-grep"))) {
            const bool wantsFind = args[1] == QLatin1String("--vs-find");
            vsPeer = true;
            args.remove(1);
            if (args.size() == 4 && wantsFind != (args[2] == QLatin1String("name"))) {
                std::fprintf(stderr, "--vs-find goes with a name search, --vs-grep with a content search\n");
                return 2;
            }
        }
    }
    if (args.size() != 4 || (args[2] != QLatin1String("name") && args[2] != QLatin1String("content")
                             && args[2] != QLatin1String("icontent")) || (runsAsked && runs < 1)) {
        std::fprintf(stderr, "usage: zmbench_search [--runs N [--empty-first] [--vs-find|--vs-grep]] ROOT name|content|icontent TEXT"
                             "  |  --make ROOT N [BYTES]\n");
        return 2;
    }
    const QString root = QDir(args[1]).absolutePath();
    QString peerError;
    std::vector<TPeer> peers = vsPeer ? Peers(root, args[2], args[3], peerError) : std::vector<TPeer>();
    if (vsPeer && peers.empty()) {
        std::fprintf(stderr, "no peer for this search: %s\n", qPrintable(peerError));
        return 2;
    }
    InitSpecialFolderPIDLs();
    UseZMStyle(); // the program's own style, as its windows have it
    TFrame2 pane;
    pane.SetSearchMode();
    TFrmLVModelMakers makers;
    makers.RegisterKinds = [](TLocationRegistry &kinds) { kinds.Register(TFrmSearchFS::Kind()); };
    pane.LVInit(QStringLiteral("/dev/null/none.ini"), std::move(makers));
    pane.resize(900, 700);
    pane.show();
    const QStringList folders{root};
    pane.SearchShow(nullptr, &folders, slsForceAdvanced);
    TfrmSearchPanel *panel = pane.SearchPanel();
    if (args[2] == QLatin1String("content") || args[2] == QLatin1String("icontent")) {
        panel->cboFileMasks->setEditText(QStringLiteral("*"));
        panel->cboFileContent->setEditText(args[3]);
        panel->chkCaseSensitive->setChecked(args[2] == QLatin1String("content"));
    } else {
        panel->cboFileMasks->setEditText(args[3]);
    }

    qint64 longest = 0, longestEnded = 0;
    QElapsedTimer sinceProbe, sinceStart;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (const qint64 stall = sinceProbe.restart(); stall > longest) {
            longest = stall;
            longestEnded = sinceStart.elapsed();
        }
    });
    TCommonFrmLVModel *model = pane.Controler()->KindModel(QString::fromLatin1(TFrmSearchFS::KindName));
    TFrmSearchFS *search = pane.Controler()->SearchResults();

    // Inside the program: the pairs, run one after the other from the event
    // loop. Pair 0 warms both sides and is not counted.
    int run = 0;
    TTimes ours, cpuAtClick;
    QElapsedTimer clock;
    bool peerFirst = false;
    std::vector<double> ourWall;
    // The peers one after the other, in an order that turns with the runs.
    const auto runPeers = [&] {
        for (size_t k = 0; k < peers.size(); ++k) {
            TPeer &peer = peers[(k + size_t(run)) % peers.size()];
            const TTimes before = CpuSoFar(RUSAGE_CHILDREN);
            QElapsedTimer peerClock;
            peerClock.start();
            if (!RunPeer(peer.Command, peer.Lines)) {
                std::fprintf(stderr, "run %d: %s failed\n", run, peer.Name);
                std::fflush(stderr);
                std::_Exit(1);
            }
            peer.Times = Since(before, RUSAGE_CHILDREN, peerClock);
        }
    };
    const auto startSearch = [&] {
        longest = 0;
        sinceProbe.start();
        sinceStart.start();
        probe.start();
        cpuAtClick = CpuSoFar(RUSAGE_SELF);
        clock.start();
        panel->btnSearch->click();
    };
    std::function<void()> nextPair;
    // The pane's entries of the rows not shown are read after the end point:
    // the next pair waits for them, so that neither side runs beside them.
    // An entry that cannot be read (its file gone) stays unread: the wait is
    // bounded, and said.
    QTimer settled;
    QElapsedTimer settling;
    std::vector<double> readAfter; // from each counted run's end to its entries read
    settled.setInterval(5);
    QObject::connect(&settled, &QTimer::timeout, &app, [&] {
        for (int i = 0, n = int(model->Count()); i < n; ++i)
            if (const PFSItem item = model->GetFSItem(i); item && item->EntryUnread) {
                if (settling.elapsed() < 30000)
                    return;
                std::fprintf(stderr, "entries still unread after 30 s: the next pair starts beside their reading\n");
                break;
            }
        settled.stop();
        if (run > 1) // a counted run has just ended
            readAfter.push_back(double(settling.elapsed()));
        nextPair();
    });
    // With --empty-first, a search of an empty folder before each pair
    // releases the list of the one before, and the pair waits until its
    // records are freed (on a pool thread): each timed search then starts in
    // an empty pane, as a pane's first search does.
    std::optional<QTemporaryDir> emptyFolder;
    if (emptyFirst)
        emptyFolder.emplace();
    // The program ends with _Exit, which runs no destructor: the empty
    // folder is removed first.
    const auto endNow = [&](int status) {
        if (emptyFolder)
            emptyFolder->remove();
        std::fflush(stderr);
        std::_Exit(status);
    };
    bool clearing = false, cleared = false;
    const auto clearList = [&] {
        clearing = true;
        panel->edFolderList->setText(emptyFolder->path());
        panel->btnSearch->click();
    };
    const auto listCleared = [&] {
        clearing = false;
        cleared = true;
        panel->edFolderList->setText(root);
        QTimer::singleShot(20, &app, [&] {
            QThreadPool::globalInstance()->waitForDone();
            nextPair();
        });
    };
    nextPair = [&] {
        if (emptyFirst && !cleared && model->Count() > 0) {
            clearList();
            return;
        }
        cleared = false;
        if (run > runs) {
            PrintSpread("inside the program", ourWall);
            if (!readAfter.empty())
                PrintSpread("the entries of the rows not shown read after the end", readAfter);
            for (const TPeer &peer : peers) {
                PrintSpread(peer.Name, peer.Wall);
                std::fprintf(stderr, "against %s, medians of %d pairs: wall %.3fx user %.3fx cpu %.3fx\n", peer.Name, runs,
                             Median(peer.WallRatio), Median(peer.UserRatio), Median(peer.CpuRatio));
            }
            endNow(0);
        }
        peerFirst = vsPeer && run % 2 == 1;
        if (peerFirst)
            runPeers();
        startSearch();
    };
    const auto searchEnded = [&] {
        probe.stop();
        const TTimes mine = Since(cpuAtClick, RUSAGE_SELF, clock);
        if (const qint64 last = sinceProbe.elapsed(); last > longest)
            longest = last;
        const bool aborted = search && search->FindFileObject() && search->FindFileObject()->Aborted();
        if (aborted) {
            std::fprintf(stderr, "run %d: the search did not finish\n", run);
            endNow(1);
        }
        if (vsPeer && !peerFirst)
            runPeers();
        const qint64 found = model->Count();
        for (const TPeer &peer : peers)
            if (found != peer.Lines) {
                std::fprintf(stderr, "run %d: the search found %lld, %s %lld\n", run, found, peer.Name, peer.Lines);
                endNow(1);
            }
        ours = mine;
        QString peerTimes;
        for (const TPeer &peer : peers)
            peerTimes += QStringLiteral(", %1 %2 ms (user %3, cpu %4)")
                             .arg(QLatin1String(peer.Name))
                             .arg(peer.Times.Wall, 0, 'f', 1)
                             .arg(peer.Times.User, 0, 'f', 1)
                             .arg(peer.Times.Cpu, 0, 'f', 1);
        if (run == 0) {
            std::fprintf(stderr, "warm-up: %.1f ms%s\n", ours.Wall, qPrintable(peerTimes));
        } else if (vsPeer) {
            ourWall.push_back(ours.Wall);
            for (TPeer &peer : peers) {
                peer.Wall.push_back(peer.Times.Wall);
                peer.WallRatio.push_back(ours.Wall / peer.Times.Wall);
                peer.UserRatio.push_back(peer.Times.User > 0 ? ours.User / peer.Times.User : 0);
                peer.CpuRatio.push_back(peer.Times.Cpu > 0 ? ours.Cpu / peer.Times.Cpu : 0);
            }
            std::fprintf(stderr, "run %d: %lld matches, %.1f ms (user %.1f, cpu %.1f, longest UI stall %lld ms)%s%s\n", run,
                         found, ours.Wall, ours.User, ours.Cpu, longest, qPrintable(peerTimes),
                         peerFirst ? ", they first" : "");
        } else {
            ourWall.push_back(ours.Wall);
            std::fprintf(stderr, "run %d: %lld matches, %.1f ms (user %.1f, cpu %.1f, longest UI stall %lld ms)\n", run, found,
                         ours.Wall, ours.User, ours.Cpu, longest);
        }
        ++run;
        settling.start();
        settled.start();
    };

    // The end: the search has finished and its list shows in its final order
    // (a long list is sorted off the UI thread once the last match is in).
    QTimer sorted;
    sorted.setInterval(1);
    QObject::connect(panel, &TfrmSearchPanel::SearchFinishedShown, &sorted, qOverload<>(&QTimer::start));
    QObject::connect(&sorted, &QTimer::timeout, &app, [&] {
        if (model->IsSortPending())
            return;
        sorted.stop();
        if (clearing) {
            probe.stop();
            listCleared();
            return;
        }
        if (runs > 0) {
            searchEnded();
            return;
        }
        probe.stop();
        // The last stall holds the final sort of the list, after every result arrived.
        if (const qint64 last = sinceProbe.elapsed(); last > longest) {
            longest = last;
            longestEnded = sinceStart.elapsed();
        }
        std::fprintf(stderr, "matches %lld, longest UI stall %lld ms, ended at %lld of %lld ms\n", model->Count(), longest,
                     longestEnded, sinceStart.elapsed());
        // Shown: a pane keeps the rows it shows, and their release at the end
        // of the program is no work a user waits for.
        endNow(0);
    });
    // The search starts once the window has painted itself: the probe
    // measures the search, not the start of the program.
    TFirstPaint firstPaint([&] {
        if (runs > 0)
            nextPair();
        else
            startSearch();
    });
    pane.installEventFilter(&firstPaint);
    return app.exec();
}

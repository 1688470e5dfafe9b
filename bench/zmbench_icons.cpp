// Benchmark of the background request engine: icons for 10,000 files.
// Queues one icon request per file from the UI thread, receives every result
// there and makes the small-list pixmap of each new index, as a pane does.
// Reports per round: the UI thread's busy time (its CPU time from the first
// request to the last result), the total wall time, and the longest stall of
// the UI thread seen by a 2 ms timer. Built, never run by ctest.
//
//   zmbench_icons [files=10000] [rounds=5]
#include "Utils/uImageLists.h"
#include "Utils/uThreadRequests.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct TRound
{
    double UiBusyMs, QueueingMs, TotalMs, LongestStallMs;
};

TRound RunRound(const QStringList &Paths)
{
    QObject pane;
    TCommonThreadManager *engine = SharedThreadManager();
    std::vector<int> icons(Paths.size(), -1);
    int received = 0;
    QSet<int> drawn;
    engine->RegisterControl(&pane, [&](TCommonThreadRequest *r) {
        auto *icon = static_cast<TShellIconThreadRequest *>(r);
        const qsizetype slot = static_cast<const int *>(r->Item) - icons.data();
        if (slot >= 0 && slot < qsizetype(icons.size()) && r->Generation == 1) {
            icons[size_t(slot)] = icon->ImageIndex;
            if (!drawn.contains(icon->ImageIndex)) { // a pane paints the new icon
                drawn.insert(icon->ImageIndex);
                GetSystemImageListSmall()->Pixmap(icon->ImageIndex);
            }
        }
        ++received;
    });

    // The stall probe: a 2 ms timer that notes how late it fires.
    QElapsedTimer probeClock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ThreadCpuMs();
    for (int i = 0; i < Paths.size(); ++i) {
        auto *r = new TShellIconThreadRequest;
        r->Window = &pane;
        r->Item = &icons[size_t(i)];
        r->Generation = 1;
        r->Path = Paths[i];
        r->Priority = 1;
        engine->AddRequest(r);
    }
    const double queueing = ThreadCpuMs() - cpu0;
    probeClock.start();
    probe.start(2);
    while (received < Paths.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = ThreadCpuMs() - cpu0;
    const double total = wall.nsecsElapsed() / 1e6;
    probe.stop();
    engine->UnRegisterControl(&pane);
    const bool complete = std::none_of(icons.begin(), icons.end(), [](int i) { return i < 0; });
    if (!complete)
        std::fprintf(stderr, "some icons missing\n");
    return {cpu, queueing, total, longestStall / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    const char *exts[] = {"txt", "png", "jpg", "pdf", "zip", "tar.gz", "cpp", "h", "mp3", "mkv",
                          "odt", "html", "json", "svg", "sh", "py", "md", "csv", "iso", "bin"};
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(exts[i % 20]));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            return 1;
        }
        f.write("x");
        paths << path;
    }

    std::vector<double> busy, queueing, total, stall;
    for (int r = 0; r < rounds; ++r) {
        const TRound t = RunRound(paths);
        std::printf("round %d: UI busy %.1f ms (queueing %.1f ms), total %.1f ms, "
                    "longest UI stall %.1f ms\n",
                    r + 1, t.UiBusyMs, t.QueueingMs, t.TotalMs, t.LongestStallMs);
        busy.push_back(t.UiBusyMs);
        queueing.push_back(t.QueueingMs);
        total.push_back(t.TotalMs);
        stall.push_back(t.LongestStallMs);
    }
    std::printf("median of %d rounds for %d files: UI busy %.1f ms (queueing %.1f ms), "
                "total %.1f ms, longest UI stall %.1f ms\n",
                rounds, files, Median(busy), Median(queueing), Median(total), Median(stall));
    return 0;
}

// A pane showing a very big folder: lists it, then sorts it by name, date,
// size and type while a 2 ms probe timer runs on the UI thread, and reports
// the longest stall of each step and the time of each step.
//
// What it times: the listing from the call that opens the folder until the
// last entry was read ("read") and until the final sort was applied and the
// rows were painted ("listed", the 200 ms settle after it taken off); each
// sort from the header's request until its order is applied and painted.
// Memory is the process's resident size (RSS, which holds what the allocator
// keeps as well as the live heap) per listed item: at idle once the listing
// settled, and at its peak. The kernel's listing (readdir + statx of every
// entry, median of five, in this process) runs on one thread while the pane
// lists on several: its CPU time is given beside the pane's, which is the
// fairer ratio.
//
// Usage:
//   zmbench_bigfolder make DIR COUNT   create COUNT files in DIR (once)
//   zmbench_bigfolder kernel DIR       readdir + statx of every entry, nothing else
//   zmbench_bigfolder pane DIR         the pane: listing and the four sorts
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmFrame2.h"
#include "Utils/uPIDL.h"
#include "platform/uProcessMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

int MakeFiles(const char *dir, int count)
{
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const char *const words[] = {"report", "Photo", "invoice", "draft", "Backup", "notes", "scan", "Track"};
    const char *const exts[] = {".txt", ".jpg", ".pdf", ".docx", ".mp3", ".tar.gz", ".cpp", ""};
    char path[4096];
    for (int i = 0; i < count; ++i) {
        std::snprintf(path, sizeof path, "%s/%s %d%s", dir, words[i % 8], (i * 7919) % count, exts[(i / 8) % 8]);
        const int fd = ::open(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return 1;
        if (i % 3 == 0) // sizes and dates that order differently from names
            (void)!::write(fd, path, size_t(i % 97));
        const timespec times[2] = {{1700000000 + (i * 31337) % 86400000, 0}, {1700000000 + (i * 7717) % 86400000, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    return 0;
}

// What the kernel alone costs for a listing: every name and its statx.
// Returns the entries listed, -1 when the folder cannot be read.
long KernelEntries(const char *dir, unsigned long long &bytes)
{
    const int dirFd = ::open(dir, O_RDONLY | O_DIRECTORY);
    DIR *d = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!d)
        return -1;
    long entries = 0;
    bytes = 0;
    while (dirent *e = ::readdir(d)) {
        struct statx sx;
        if (::statx(dirFd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            ++entries;
            bytes += sx.stx_size;
        }
    }
    ::closedir(d);
    return entries;
}

int KernelListing(const char *dir)
{
    unsigned long long bytes = 0;
    const long entries = KernelEntries(dir, bytes);
    if (entries < 0)
        return 1;
    std::printf("kernel: %ld entries, %llu bytes\n", entries, bytes);
    return 0;
}

// The kernel's cost of the same listing in this process, wall and CPU
// milliseconds: the median of five.
struct TKernelCost
{
    double WallMs = 0, CpuMs = 0;
};

TKernelCost KernelListingCost(const char *dir)
{
    std::vector<double> walls, cpus;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 cpu = ProcessCpuMicroseconds();
        unsigned long long bytes = 0;
        KernelEntries(dir, bytes);
        walls.push_back(t.nsecsElapsed() / 1e6);
        cpus.push_back((ProcessCpuMicroseconds() - cpu) / 1e3);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[2], cpus[2]};
}

// The longest gap between two ticks of a 2 ms timer on the UI thread.
struct TStallProbe
{
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Longest = 0;

    TStallProbe()
    {
        Timer.setTimerType(Qt::PreciseTimer);
        Timer.setInterval(2);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
        Clock.start();
        Timer.start();
    }
    void Tick()
    {
        const qint64 now = Clock.nsecsElapsed();
        Longest = std::max(Longest, now - Last);
        Last = now;
    }
    void Reset()
    {
        Last = Clock.nsecsElapsed();
        Longest = 0;
    }
};

void WaitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Let the rows that show be painted too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int Pane(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitSpecialFolderPIDLs();
    TFrame2 pane;
    pane.resize(900, 700);
    pane.LVInit(QStringLiteral("/dev/null/none.ini")); // no tabs kept
    TCommonFrmLVModel &model = *pane.Controler()->ModelInUseForThisFS();
    pane.show();
    TStallProbe probe;
    WaitUntil([] { return true; });

    const TKernelCost kernel = KernelListingCost(argv[2]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const qint64 residentBefore = ProcessResidentBytes();
    const qint64 cpuBefore = ProcessCpuMicroseconds();
    probe.Reset();
    QElapsedTimer step;
    step.start();
    if (!model.SetPath(dir, false))
        return 1;
    qint64 read = -1; // when the last entry was taken in, before the final sort
    WaitUntil([&] {
        if (read < 0 && !model.IsListingInProgress())
            read = step.elapsed();
        return read >= 0 && !model.IsSortPending();
    });
    const qint64 listed = step.elapsed() - 200;
    const double cpuMs = (ProcessCpuMicroseconds() - cpuBefore) / 1e3;
    const int items = std::max(1, model.Count());
    const double idlePerItem = double(ProcessResidentBytes() - residentBefore) / items;
    const double peakPerItem = double(ProcessPeakResidentBytes() - residentBefore) / items;
    std::printf("list: %d items in %lld ms, read in %lld ms; kernel's readdir+statx on one thread %.0f ms "
                "(ratios %.2f and %.2f); CPU %.0f ms against the kernel's %.0f ms (ratio %.2f); "
                "longest UI stall %.1f ms; resident bytes per item %.0f at idle, %.0f at peak\n",
                model.Count(), listed, read, kernel.WallMs, listed / kernel.WallMs, read / kernel.WallMs, cpuMs,
                kernel.CpuMs, cpuMs / std::max(0.001, kernel.CpuMs), probe.Longest / 1e6, idlePerItem, peakPerItem);

    const struct { const char *Name; int Column; } steps[] = {
        {"date", dcModified}, {"size", dcSize}, {"type", dcType}, {"name", dcName}};
    for (const auto &s : steps) {
        probe.Reset();
        step.restart();
        model.SortList(s.Column);
        WaitUntil([&] { return !model.IsSortPending(); });
        std::printf("sort by %s: %lld ms, longest UI stall %.1f ms\n", s.Name, step.elapsed() - 200,
                    probe.Longest / 1e6);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0)
        return MakeFiles(argv[2], std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "kernel") == 0)
        return KernelListing(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "pane") == 0)
        return Pane(argc, argv);
    std::fprintf(stderr, "usage: zmbench_bigfolder make DIR COUNT | kernel DIR | pane DIR\n");
    return 2;
}

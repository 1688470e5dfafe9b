// Lists or extracts an archive through the archive handler, the way a pane
// does, for side-by-side timing with `7z l` and `7z x`.
//   zmbench_archive list ARCHIVE          prints one line per entry
//   zmbench_archive extract ARCHIVE DEST  extracts everything, overwriting
#include "zmBenchArchiveJob.h"
#include "platform/uProcessMemory.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    // The program's start grows its heap ahead (src/main.cpp), and a pane
    // lists an archive on the UI thread, from that heap: so does this. A
    // heap grown a page at a time took a page fault every few entries, twice
    // the faults of the whole listing.
    GrowMainHeapAhead(24 << 20);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] == QLatin1String("extract") && args.size() < 4)) {
        std::fprintf(stderr, "usage: %s list ARCHIVE | extract ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    TArcSevenZipNonWinFS handler;
    try {
        handler.OpenNonWinFS(args[2]);
    } catch (const EZMNonWinFSError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    if (args[1] == QLatin1String("list")) {
        for (const auto &item : handler.AllItems())
            std::printf("%lld %s\n", static_cast<long long>(item->Extra().UnpSize), item->FullPath().toUtf8().constData());
        // Listed: a pane keeps the items it shows, and their release one by
        // one is no work a user waits for.
        std::fflush(stdout);
        std::_Exit(0);
    }
    const int code =
        RunArchiveJob(app, handler, [&] { return handler.GetFiles({}, args[2], args[3], {}, {}, {}, true, true); });
    // Extracted: the files are written and closed when the job ends; the
    // pane's listing is kept as for a listing.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

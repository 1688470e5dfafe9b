// The longest pause of the UI thread while a pane works on a big folder.
// A 2 ms timer on the UI thread records the largest gap between its ticks
// during each step:
//   list    from ChangePath to the listing's end (plus the settle window);
//   sort    a click on the size column's header, then the settle window;
//   reread  another program appends to a listed file; the folder watch
//           re-reads the folder; until that listing ends, plus the window;
//   leave   ChangePath to a small folder, until its listing ends, plus the
//           window (the big folder's records are freed in this step).
// The settle window (SETTLE_MS, 1500 by default) lets work that follows the
// step (background sort, freeing) show up in the gap.
//   zmbench_ui_stall FOLDER [COUNT]
// FOLDER is filled with COUNT empty files (100000) when it holds fewer.
#include "frmLV/frmLVSyncsManager.h"
#include "zmBenchPane.h"

#include <QHeaderView>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void RunFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool WaitListed(TFrame2 &pane, int settleMs)
{
    RunFor(20);
    const bool listed = WaitPaneListed(pane, 120000);
    RunFor(settleMs);
    return listed;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunPaneBench(argc, argv, "", [](TFrame2 &pane, const TPaneBenchArgs &args) {
        const QString folder = args.Folder;
        const int settle = qEnvironmentVariableIsSet("SETTLE_MS") ? qEnvironmentVariableIntValue("SETTLE_MS") : 1500;
        RunFor(200);

        TGapProbe probe;
        auto step = [&](const char *name, auto &&action) {
            probe.Start();
            action();
            const bool ok = WaitListed(pane, settle);
            std::printf("%-7s largest UI gap %5lld ms%s\n", name, qlonglong(probe.Stop()), ok ? "" : " (timed out)");
            std::fflush(stdout);
        };
        step("list", [&] { pane.ChangePath(folder); });
        std::printf("        %lld items\n", qlonglong(pane.Controler()->Count()));
        step("sort", [&] {
            QHeaderView *header = pane.Views()->ReportHeader();
            if (header)
                emit header->sectionClicked(2);
    });
    step("reread", [&] {
        const int fd = ::open(PaneBenchFile(folder, 7).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, "appended\n", 9);
            ::close(fd);
        }
        RunFor(600); // the watch gathers writes before it reports them
    });
    step("leave", [&] { pane.ChangePath(folder + QStringLiteral("/small")); });
    return 0;
    });
}

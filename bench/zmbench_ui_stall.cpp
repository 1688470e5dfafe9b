// The longest pause of the UI thread while a pane works on a big folder, seen
// from inside: a 2 ms timer on the UI thread records the largest gap between
// its ticks during each step. The pane is set up as the left pane is by
// default (details view with the Thumb Flow over it). Each step is timed from
// the event that starts it until its work has ended, plus a settle window
// (SETTLE_MS, 1500 by default) in which what follows it (a background sort,
// records freed on a pool thread) shows up in the gap:
//   list    ChangePath to FOLDER until the listing and its sort have ended;
//   sort-size, sort-type, sort-date, sort-name
//           a mouse click on that column's header;
//   reread  another program appends to a listed file; the folder watch sees
//           it and the pane re-reads the folder; until the re-read has ended
//           (the step says "change not shown" when the file's record kept its
//           old size);
//   select  all items selected, as Ctrl+A does in the window;
//   typeahead  keys typed in the list, each its own event (the list's search
//           jumps to the next name that starts so), five steps of one name:
//           "file0099" from the top with the events between the keys handled,
//           "file0149" typed slowly (300 ms apart), "file0199" typed at once
//           (the keys wait for the search before them), "zzz" that nothing
//           starts with, and "file00" from near the end (the search goes
//           round); each says the name it ended on;
//   filter  the display filter set to "*9*" and the folder shown through it,
//           then the filter taken off again (two steps);
//   view    the list, icons, thumbnails, large details and details views in
//           turn (one step each);
//   leave   Backspace in the list: the pane goes up to FOLDER's parent (keep
//           that folder small: its own listing is timed too) and frees the
//           big folder's records;
//   arrive  the pane shows an empty folder beside FOLDER (FOLDER.arrive),
//           into which another thread writes ARRIVE small files (10000), as
//           an extraction into the other pane's folder does; the folder
//           watch sees them and the pane re-reads the folder; until every
//           file is shown (the step says "files not shown" otherwise). The
//           files and the folder are removed at the end.
//   zmbench_ui_stall FOLDER [COUNT [ARRIVE]]
// FOLDER is filled with COUNT empty files (100000) when it holds fewer. The
// exit status is 3 when the change was not shown, the pane did not go up or
// the arrived files were not shown.
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmLVSyncsManager.h"
#include "zmBenchPane.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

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

// A press and release of the left button on a column's header, as the user clicks it.
void ClickHeader(TFrame2 &pane, int column)
{
    QHeaderView *header = pane.Views()->ReportHeader();
    if (!header || header->isSectionHidden(column))
        return;
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    const QPointF local(at), global(header->viewport()->mapToGlobal(at));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &e);
    }
}

void PressKey(TFrame2 &pane, Qt::Key key, const QString &text = {})
{
    QWidget *list = pane.Views()->CurrentListView();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(list, &e);
    }
}

qint64 ShownSize(TFrame2 &pane, const QString &name)
{
    TFrmLVControler *c = pane.Controler();
    for (int i = 0; i < c->ModelInUse()->Count(); ++i)
        if (c->ModelInUse()->GetItemName(i, false) == name)
            return qint64(c->ModelInUse()->GetFSItem(i)->FileData.nFileSize);
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunPaneBench(argc, argv, "", [](TFrame2 &pane, const TPaneBenchArgs &args) {
        const QString folder = args.Folder;
        const int settle = qEnvironmentVariableIsSet("SETTLE_MS") ? qEnvironmentVariableIntValue("SETTLE_MS") : 1500;
        pane.AltView()->ShowThumbFlow();
        RunFor(200);

        TGapProbe probe;
        auto step = [&](const char *name, auto &&action) {
            probe.Start();
            action();
            const bool ok = WaitListed(pane, settle);
            std::printf("%-7s largest UI gap %5lld ms%s\n", name, qlonglong(probe.Stop()), ok ? "" : " (timed out)");
            std::fflush(stdout);
        };
        const QString changed = QFile::decodeName(PaneBenchFile(folder, 1)).section(u'/', -1);
        step("list", [&] { pane.ChangePath(folder); });
        std::printf("        %lld items\n", qlonglong(pane.Controler()->ModelInUse()->Count()));
        step("sort-size", [&] { ClickHeader(pane, dcSize); });
        step("sort-type", [&] { ClickHeader(pane, dcType); });
        step("sort-date", [&] { ClickHeader(pane, dcModified); });
        step("sort-name", [&] { ClickHeader(pane, dcName); });
        const qint64 before = ShownSize(pane, changed);
        probe.Start();
        const int fd = ::open(PaneBenchFile(folder, 1).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, "appended\n", 9);
            ::close(fd);
        }
        RunFor(600); // the watch gathers writes before it reports them
        const bool ok = WaitListed(pane, settle);
        const qint64 gap = probe.Stop();
        const bool seen = ShownSize(pane, changed) > before;
        std::printf("%-7s largest UI gap %5lld ms%s%s\n", "reread", qlonglong(gap), ok ? "" : " (timed out)",
                    seen ? "" : " (change not shown)");
        std::fflush(stdout);
        step("select", [&] { pane.Selection()->SelectAll(true); });
        TFrmLVControler *controler = pane.Controler();
        const auto type = [&](const QString &keys, int pauseMs, int from) {
            RunFor(1200); // the pause after which typing starts a new text
            if (from >= 0)
                controler->ModelInUse()->SetFocusedItem(from, true);
            step("typeahead", [&] {
                for (const QChar c : keys) {
                    PressKey(pane, Qt::Key(c.toUpper().unicode()), QString(c));
                    if (pauseMs > 0)
                        RunFor(pauseMs);
                    else if (pauseMs == 0)
                        QCoreApplication::processEvents();
                }
            });
            std::printf("        typed \"%s\": on %s\n", qPrintable(keys),
                        qPrintable(controler->ModelInUse()->GetItemName(pane.Views()->FocusedItemIndex(), false)));
        };
        type(QStringLiteral("file0099"), 0, 0);
        type(QStringLiteral("file0149"), 300, 0);
        type(QStringLiteral("file0199"), -1, 0);
        type(QStringLiteral("zzz"), 0, 0);
        type(QStringLiteral("file00"), 0, controler->ModelInUse()->Count() - 100);
        TFilterAttributes filter;
        filter.CurFilterFN = QStringLiteral("*9*");
        filter.bFilterOnFN = true;
        step("filter", [&] {
            pane.ResetFilter(filter);
            pane.tbToolRefreshClick(true);
        });
        const int filtered = pane.Controler()->ModelInUse()->Count();
        step("filter", [&] {
            pane.ResetFilter(TFilterAttributes());
            pane.tbToolRefreshClick(true);
        });
        std::printf("        %d items through the filter, %lld without\n", filtered,
                    qlonglong(pane.Controler()->ModelInUse()->Count()));
        for (const TLVViewMode mode : {vmList, vmIcon, vmThumbs, vmReportLarge, vmReport})
            step("view", [&] { pane.SetViewMode(mode); });
        const QString from = pane.Controler()->ModelInUse()->Path;
        step("leave", [&] { PressKey(pane, Qt::Key_Backspace); });
        const bool left = pane.Controler()->ModelInUse()->Path != from;
        if (!left)
            std::printf("        the pane did not leave the folder\n");

        const int arriving = args.More.isEmpty() ? 10000 : args.More.first().toInt();
        const QString arrive = folder + QStringLiteral(".arrive");
        QDir(arrive).removeRecursively();
        QDir().mkpath(arrive);
        pane.ChangePath(arrive);
        WaitListed(pane, 300);
        probe.Start();
        std::thread writer([&] {
            for (int i = 0; i < arriving; ++i) {
                const int fd = ::open(PaneBenchFile(arrive, i).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, "extracted\n", 10);
                    ::close(fd);
                }
            }
        });
        QElapsedTimer waited;
        waited.start();
        bool arrived = false;
        while (!(arrived = pane.Controler()->ModelInUse()->Count() >= arriving) && waited.elapsed() < 120000)
            WaitListed(pane, 20);
        writer.join();
        RunFor(settle);
        std::printf("%-7s largest UI gap %5lld ms%s\n", "arrive", qlonglong(probe.Stop()),
                    arrived ? "" : " (files not shown)");
        std::fflush(stdout);
        pane.ChangePath(folder);
        WaitListed(pane, 0);
        QDir(arrive).removeRecursively();
        return seen && left && arrived ? 0 : 3;
    });
}

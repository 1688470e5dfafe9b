// Lists a folder into the details view and reports, on stdout:
//   first rows painted (ms): from the call that opens the folder until the
//     rows it has at once are painted;
//   complete listing (ms): from the same call until every entry is read, the
//     final sort (made in the background for a big folder) is applied and
//     the rows are painted again;
//   items, and memory per item (bytes): the growth of the process's resident
//     size from before the call to that complete moment.
// Usage: zmbench_listing FOLDER [--make N]   (--make first fills FOLDER with N files)
//        zmbench_listing FOLDER --quiet      (for timing the whole process)
//        --scroll: then scrolls through the whole list a page at a time,
//                  painting every page (reports the time it took)
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmFrame2.h"
#include "Utils/uPIDL.h"
#include "platform/uProcessMemory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextStream>

#include <cstdio>

static int MakeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const char *exts[] = {".txt", ".png", ".cpp", ".pdf", ".tar.gz", ".mp3", "", ".json"};
    for (int i = 0; i < count; ++i) {
        QFile f(QStringLiteral("%1/file%2%3").arg(folder).arg(i, 6, 10, QChar(u'0')).arg(QLatin1String(exts[i % 8])));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArray(i % 4096, 'x'));
    }
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zmbench_listing FOLDER [--make N | --quiet]\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + u'/';
    if (args.size() > 3 && args[2] == QLatin1String("--make"))
        return MakeFiles(folder, args[3].toInt());
    const bool quiet = args.contains(QStringLiteral("--quiet"));
    const bool scroll = args.contains(QStringLiteral("--scroll"));

    InitSpecialFolderPIDLs();
    TFrame2 pane;
    pane.LVInit(QStringLiteral("/dev/null/none.ini")); // no tabs kept
    TfrmLVSyncsManager &frame = *pane.Views();
    TCommonFrmLVModel &model = *pane.Controler()->ModelInUseForThisFS();
    pane.resize(1000, 700);
    pane.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    const qint64 before = ProcessResidentBytes();
    clock.start();
    if (!model.SetPath(folder, true))
        return 1;
    const int firstCount = model.Count();
    frame.CurrentListView()->viewport()->repaint();
    const qint64 painted = clock.nsecsElapsed();
    // A big folder keeps arriving after SetPath, and is sorted in the
    // background once all of it is there: complete means sorted.
    while (model.IsListingInProgress() || model.IsSortPending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 listed = clock.nsecsElapsed();
    frame.CurrentListView()->viewport()->repaint();
    const qint64 after = ProcessResidentBytes();
    qint64 scrolled = 0;
    if (scroll) {
        QAbstractItemView *view = frame.CurrentListView();
        QScrollBar *bar = view->verticalScrollBar();
        QElapsedTimer scrollClock;
        scrollClock.start();
        for (int value = bar->minimum(); ; value += qMax(1, bar->pageStep())) {
            bar->setValue(qMin(value, bar->maximum()));
            view->viewport()->repaint();
            if (value >= bar->maximum())
                break;
        }
        scrolled = scrollClock.nsecsElapsed();
    }
    if (!quiet) {
        QTextStream out(stdout);
        out << "items " << model.Count() << " (" << firstCount << " shown first)\n"
            << "first rows painted ms " << painted / 1e6 << "\n"
            << "complete listing ms " << listed / 1e6 << "\n"
            << "memory per item bytes " << (after - before) / qMax(1, model.Count()) << "\n";
        if (scroll)
            out << "full scroll ms " << scrolled / 1e6 << "\n";
    }
    return 0;
}

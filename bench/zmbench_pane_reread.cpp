// Re-reading a big folder in the pane after one file changed, against the
// first listing of the same folder in the same process.
//   zmbench_pane_reread FOLDER [COUNT] [first|reread]
// FOLDER is filled with COUNT files (100000) when it holds fewer. "first" only
// lists it; "reread" (the default) lists it, focuses an item in the middle,
// scrolls there, changes one file and re-reads. Prints the times of both steps
// and whether the focused item and the scroll position stayed.
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/clsIShellFolderList.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

void Fill(const QString &folder, int count)
{
    QDir().mkpath(folder);
    if (int(QDir(folder).entryList(QDir::Files).size()) >= count)
        return;
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("x");
    }
}

bool WaitListed(TFrame2 &pane)
{
    QElapsedTimer waited;
    waited.start();
    while (pane.Controler()->ModelInUseForThisFS()->IsListingInProgress()) {
        if (waited.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [COUNT] [first|reread]\n", argv[0]);
        return 2;
    }
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    const int count = argc > 2 ? atoi(argv[2]) : 100000;
    const bool reread = argc <= 3 || QByteArray(argv[3]) != "first";
    Fill(folder, count);
    InitSpecialFolderPIDLs();

    TFrame2 pane;
    pane.resize(900, 700);
    pane.LVInit(QStringLiteral("/nonexistent/settings.ini"));
    pane.show();

    QElapsedTimer timer;
    timer.start();
    pane.ChangePath(folder);
    if (!WaitListed(pane))
        return 1;
    const qint64 firstMs = timer.elapsed();
    std::printf("first listing: %lld ms, %lld items\n", firstMs, qlonglong(pane.Controler()->Count()));
    if (!reread)
        return 0;

    const int middle = int(pane.Controler()->Count() / 2);
    pane.Controler()->SetFocusedItem(middle);
    pane.Views()->MakeVisible(middle, false);
    const QString focused = pane.Controler()->ItemFileName(middle);
    const QPoint offset = pane.Views()->OffsetXY();
    QFile touched(folder + QStringLiteral("/file000007.txt"));
    if (touched.open(QIODevice::Append))
        touched.write("y");
    touched.close();

    timer.restart();
    pane.tbToolRefreshClick(true);
    if (!WaitListed(pane))
        return 1;
    const qint64 rereadMs = timer.elapsed();
    const PFSItem now = pane.FocusedItem();
    const bool focusKept = now && now->FileData.cFileName == focused;
    const bool scrollKept = pane.Views()->OffsetXY() == offset;
    std::printf("re-read: %lld ms (%.2f of the first listing); focus kept: %s; scroll kept: %s\n", rereadMs,
                firstMs > 0 ? double(rereadMs) / double(firstMs) : 0.0, focusKept ? "yes" : "no", scrollKept ? "yes" : "no");
    return focusKept && scrollKept ? 0 : 3;
}

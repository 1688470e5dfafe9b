// Re-reading a big folder in the pane after one file changed, against the
// first listing of the same folder in the same process.
//   zmbench_pane_reread FOLDER [COUNT] [first|reread]
// FOLDER is filled with COUNT files (100000) when it holds fewer. "first" only
// lists it; "reread" (the default) lists it, focuses an item in the middle,
// scrolls there, changes one file and re-reads. Prints the times of both steps
// and whether the focused item and the scroll position stayed.
#include "frmLV/frmLVSyncsManager.h"
#include "zmBenchPane.h"

int main(int argc, char *argv[])
{
    return RunPaneBench(argc, argv, " [first|reread]", [](TFrame2 &pane, const TPaneBenchArgs &args) {
        const QString folder = args.Folder;
        const bool reread = args.More.value(0) != QLatin1String("first");
        QElapsedTimer timer;
        timer.start();
        pane.ChangePath(folder);
        if (!WaitPaneListed(pane, 60000))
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
        QFile touched(QFile::decodeName(PaneBenchFile(folder, 7)));
        if (touched.open(QIODevice::Append))
            touched.write("y");
        touched.close();

        timer.restart();
        pane.tbToolRefreshClick(true);
        if (!WaitPaneListed(pane, 60000))
            return 1;
        const qint64 rereadMs = timer.elapsed();
        const PFSItem now = pane.FocusedItem();
        const bool focusKept = now && now->FileData.cFileName == focused;
        const bool scrollKept = pane.Views()->OffsetXY() == offset;
        std::printf("re-read: %lld ms (%.2f of the first listing); focus kept: %s; scroll kept: %s\n", rereadMs,
                    firstMs > 0 ? double(rereadMs) / double(firstMs) : 0.0, focusKept ? "yes" : "no", scrollKept ? "yes" : "no");
        return focusKept && scrollKept ? 0 : 3;
    });
}

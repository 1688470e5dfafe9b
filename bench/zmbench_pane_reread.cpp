// Re-reading a big folder in the pane after another program changed it, as
// the user meets it: the pane lists FOLDER, focuses an item in the middle,
// scrolls there and selects two items; then a file is created in FOLDER and
// another appended to, and the folder watch re-reads the folder. Timed from
// the change on the disk until the pane shows the new file with the re-read
// ended; the largest gap of a 2 ms timer on the UI thread over the same span
// is the stall the user feels. Also says whether focus, selection and scroll
// position stayed.
//   zmbench_pane_reread FOLDER [COUNT]
// FOLDER is filled with COUNT files (100000) when it holds fewer. The file
// created is removed at the end.
#include "frmLV/frmLVSyncsManager.h"
#include "zmBenchPane.h"

#include <QFileInfo>

int main(int argc, char *argv[])
{
    return RunPaneBench(argc, argv, "", [](TFrame2 &pane, const TPaneBenchArgs &args) {
        const QString folder = args.Folder;
        QElapsedTimer timer;
        timer.start();
        pane.ChangePath(folder);
        if (!WaitPaneListed(pane, 120000))
            return 1;
        const qint64 firstMs = timer.elapsed();
        TFrmLVControler *c = pane.Controler();
        const qint64 before = c->ModelInUse()->Count();
        std::printf("first listing: %lld ms, %lld items\n", firstMs, qlonglong(before));

        const int middle = int(before / 2);
        c->ModelInUse()->SetFocusedItem(middle, false);
        pane.Views()->MakeVisible(middle, false);
        const QString focused = c->ModelInUse()->GetItemName(middle, false);
        const QStringList selected{c->ModelInUse()->GetItemName(middle - 1, false), c->ModelInUse()->GetItemName(middle + 1, false)};
        for (int i : {middle - 1, middle + 1})
            c->ModelInUse()->GetFSItem(i)->Selected = true;
        const QPoint offset = pane.Views()->OffsetXY();

        const QString added = folder + QStringLiteral("/added-%1.txt").arg(QCoreApplication::applicationPid());
        TGapProbe probe;
        probe.Start();
        timer.restart();
        QFile created(added);
        if (!created.open(QIODevice::WriteOnly))
            return 1;
        created.close();
        QFile touched(QFile::decodeName(PaneBenchFile(folder, 7)));
        if (touched.open(QIODevice::Append))
            touched.write("y");
        touched.close();
        // The watch gathers the changes, then the pane re-reads.
        bool shown = false;
        while (!shown && timer.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            shown = c->ModelInUse()->Count() == before + 1 && WaitPaneListed(pane, 120000);
        }
        const qint64 rereadMs = timer.elapsed();
        const qint64 gapMs = probe.Stop();
        QFile::remove(added);
        if (!shown) {
            std::printf("the new file was not shown\n");
            return 1;
        }

        bool selectionKept = true;
        int selectedNow = 0;
        for (int i = 0; i < c->ModelInUse()->Count(); ++i)
            if (const PFSItem item = c->ModelInUse()->GetFSItem(i); item && item->Selected) {
                ++selectedNow;
                selectionKept = selectionKept && selected.contains(c->ModelInUse()->GetItemName(i, false));
            }
        selectionKept = selectionKept && selectedNow == selected.size();
        const PFSItem now = pane.FocusedItem();
        const bool focusKept = now && now->FileData.cFileName == focused;
        const bool scrollKept = pane.Views()->OffsetXY() == offset;
        std::printf("re-read: %lld ms from the change until shown (%.2f of the first listing); largest UI gap %lld ms; "
                    "focus kept: %s; selection kept: %s; scroll kept: %s\n",
                    rereadMs, firstMs > 0 ? double(rereadMs) / double(firstMs) : 0.0, gapMs, focusKept ? "yes" : "no",
                    selectionKept ? "yes" : "no", scrollKept ? "yes" : "no");
        return focusKept && selectionKept && scrollKept ? 0 : 3;
    });
}

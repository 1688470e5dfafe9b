// Sorts a pane's list of 100,000 items by name (natural order), modification
// date, size or type, the way a listing does, with the shell folder model's
// own sort keys. Usage:
//   zmbench_sort name|date|size|type|none [count]
// "none" builds the same list without sorting (the baseline for the cost of
// building it). Prints the time spent in the sort itself, then the time the
// model takes to prepare every row for painting (what a sort once did first).
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/clsZMColumnHeader.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

const char *const Words[] = {"report", "Photo", "invoice", "draft", "Backup", "notes", "scan", "Track"};
const char *const Extensions[] = {".txt", ".jpg", ".pdf", ".docx", ".mp3", ".tar.gz"};

void Fill(TCommonFrmLVModel &model, int count)
{
    QRandomGenerator random(20261213);
    for (int i = 0; i < count; ++i) {
        auto *item = new TFSItem;
        const bool folder = random.bounded(20) == 0;
        item->DisplayName = QStringLiteral("%1 %2%3")
                                .arg(QLatin1String(Words[random.bounded(8)]))
                                .arg(random.bounded(100000))
                                .arg(folder ? QString() : QLatin1String(Extensions[random.bounded(6)]));
        item->FileData.cFileName = item->DisplayName;
        item->FileData.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        item->FileData.ftLastWriteTime = 133'000'000'000'000'000ull + random.bounded(1'000'000'000u) * 10'000ull;
        item->IsFolder = folder;
        item->FileData.nFileSize = folder ? 4096 : random.bounded(1 << 30);
        item->IsFileSystem = true;
        // The listing worker gives each file its type text.
        item->TypeName = folder ? QStringLiteral("Folder") : QStringLiteral("[%1]  Type").arg(QLatin1String(Extensions[random.bounded(6)]));
        item->GotTypeName = true;
        model.Items().append(item);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "name";
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    // The pane's model over the shell location, as the pane makes it.
    TCommonFrmLVModel model(std::make_unique<TIShellFolderList>());
    model.PathIsVirtualFolder = false;
    Fill(model, count);
    if (std::strcmp(mode, "none") == 0)
        return model.Count() == count ? 0 : 1;
    const int column = std::strcmp(mode, "date") == 0   ? dcModified
                       : std::strcmp(mode, "size") == 0 ? dcSize
                       : std::strcmp(mode, "type") == 0 ? dcType
                                                        : dcName;
    model.SetSortColumnIndex(column);
    QElapsedTimer timer;
    timer.start();
    model.SortItems();
    const qint64 elapsed = timer.nsecsElapsed();
    timer.restart();
    model.InitFSItems(0, model.Count() - 1);
    const qint64 prepared = timer.nsecsElapsed();
    std::printf("sorted %d items by %s in %.1f ms; every row prepared in %.1f ms\n", model.Count(), mode,
                elapsed / 1e6, prepared / 1e6);
    return 0;
}

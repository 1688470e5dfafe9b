// Sorts a pane's list of 100,000 items by name (natural order) or by
// modification date, the way a listing does. Usage:
//   zmbench_sort name|date|none [count]
// "none" builds the same list without sorting (the baseline for the cost of
// building it). Prints the time spent in the sort itself.
#include "frmLV/clsCommonFrmLVModel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

class TBenchModel : public TCommonFrmLVModel
{
public:
    QString GetSortText(PFSItem item, int) override { return item->DisplayName; }
    quint64 GetSortDate(PFSItem item, int) override { return item->FileData.ftLastWriteTime; }
    qint64 GetSortSize(PFSItem item, int) override { return item->LVSize; }
    bool ColumnIsDate(int column) override { return column == 4; }
    bool ColumnIsSize(int column) override { return column == 2; }
    bool ColumnsAreShell() override { return false; }
    void InitFSItems(int, int) override {}
};

const char *const Words[] = {"report", "Photo", "invoice", "draft", "Backup", "notes", "scan", "Track"};
const char *const Extensions[] = {".txt", ".jpg", ".pdf", ".docx", ".mp3", ".tar.gz"};

void Fill(TBenchModel &model, int count)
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
        item->IsFileSystem = true;
        item->Empty = false;
        item->LVSize = folder ? LVSizeFolder : random.bounded(1 << 30);
        model.Items().append(item);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "name";
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    TBenchModel model;
    model.PathIsVirtualFolder = false;
    Fill(model, count);
    if (std::strcmp(mode, "none") == 0)
        return model.Count() == count ? 0 : 1;
    model.SetSortColumnIndex(std::strcmp(mode, "date") == 0 ? 4 : 0);
    QElapsedTimer timer;
    timer.start();
    model.SortItems();
    const qint64 elapsed = timer.nsecsElapsed();
    std::printf("sorted %d items by %s in %.1f ms\n", model.Count(), mode, elapsed / 1e6);
    return 0;
}

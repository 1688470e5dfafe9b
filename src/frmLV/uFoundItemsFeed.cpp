#include "frmLV/uFoundItemsFeed.h"

#include "frmLV/clsIShellFolderList.h"
#include "platform/FindData.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uFolderScan.h"
#include "platform/uXdgDirs.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A batch of matches goes to the list when it is this big, or this old.
constexpr qsizetype FoundBatchSize = 1024;
constexpr qint64 FoundBatchMs = 40;

// Lives on the engine's walking threads while a search runs.
struct TFoundItemsFeed
{
    bool TargetsMayOverlap = false; // several target folders: a file may be reached twice
    QMutex ListedLock;
    QSet<QString> Listed; // full paths already listed then
    struct TWalkerBatch
    {
        QString LastFolder;
        TFSItemParentPtr LastParent;
        QList<PFSItem> Pending;
        QElapsedTimer SinceFlush;
    };
    std::vector<TWalkerBatch> Walkers; // one for each walking thread
    TLocationBatchSink Sink;

    bool IsListedAlready(const QString &fullPath)
    {
        QMutexLocker lock(&ListedLock);
        if (Listed.contains(fullPath))
            return true;
        Listed.insert(fullPath);
        return false;
    }
    void Flush(TWalkerBatch &walker)
    {
        if (!walker.Pending.isEmpty())
            Sink(std::move(walker.Pending));
        walker.Pending.clear();
        walker.SinceFlush.restart();
    }
    void Take(TFoundBatch &batch)
    {
        TWalkerBatch &walker = Walkers[size_t(TFindFileW::CurrentWalker())];
        if (walker.LastFolder != batch.Folder) {
            walker.LastParent = TIShellFolderList::MakeListedParent(FileSystemShellFolder(batch.FolderID, batch.Folder),
                                                                    batch.FolderID);
            walker.LastFolder = batch.Folder;
        }
        for (TFoundEntry &found : batch.Entries) {
            if (TargetsMayOverlap && IsListedAlready(batch.Folder + found.Data.cFileName))
                continue; // reached again through another target folder
            PFSItem item = TIShellFolderList::MakeListedFileItem(walker.LastParent, std::move(found.Data));
            item->EntryUnread = !found.Read;
            walker.Pending << item;
        }
        if (walker.Pending.size() >= FoundBatchSize || walker.SinceFlush.elapsed() >= FoundBatchMs)
            Flush(walker);
    }
    ~TFoundItemsFeed()
    {
        for (TWalkerBatch &walker : Walkers)
            qDeleteAll(walker.Pending); // a walk that stopped before they were handed over
    }
};

} // namespace

TZMJob::TWork FoundItemsListingWork(TFindFileWZM &engine, TLocationBatchSink sink, std::shared_ptr<QString> failure)
{
    auto feed = std::make_shared<TFoundItemsFeed>();
    feed->Sink = std::move(sink);
    feed->Walkers.resize(size_t(std::max(1, engine.Walkers)));
    for (TFoundItemsFeed::TWalkerBatch &walker : feed->Walkers)
        walker.SinceFlush.start();
    feed->TargetsMayOverlap = engine.Criteria.Files.TargetPaths(HomeFolder()).size() > 1;
    // A folder's matches are shown once it is walked: the next one may take
    // long to read (a big one, a slow mount), and a thread may find no more.
    engine.OnFolderDone = [feed] { feed->Flush(feed->Walkers[size_t(TFindFileW::CurrentWalker())]); };
    engine.OnMatchBatch = [feed](TFoundBatch &batch) { feed->Take(batch); };
    return [walk = engine.WalkWork(), feed, failure](TZMJob &job) {
        const TZMJobResult result = walk(job);
        // The walk has ended, stopped or not: what it found is listed.
        for (TFoundItemsFeed::TWalkerBatch &walker : feed->Walkers)
            feed->Flush(walker);
        if (result.Code == TZMJobCode::Error && failure)
            *failure = result.Text;
        return result;
    };
}

// ---------------------------------------------------------------- entries read later

qint64 TUnreadEntries::Read(TFSItem &item)
{
    if (!item.EntryUnread)
        return 0;
    item.EntryUnread = false;
    if (!item.Parent)
        return 0;
    TZMFolderHandle folder;
    FindData data;
    return folder.Open(ZMPathToBytes(item.Parent->Path))
                   && folder.Stat(ZMPathToBytes(item.FileData.cFileName).constData(), data)
               ? Take(item, data)
               : 0;
}

qint64 TUnreadEntries::Take(TFSItem &item, const FindData &read)
{
    item.EntryUnread = false;
    FindData data = read;
    data.cFileName = item.FileData.cFileName;
    item.FileData = data;
    item.IsFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    item.IsLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    item.LVSize = LVSizeNotComputed;
    item.Empty = true;
    return item.IsFolder ? 0 : qint64(data.nFileSize);
}

// One reading: each unread item's folder and name, as the list had them when
// they were taken, so that the worker never reads a record the list may
// change meanwhile.
struct TUnreadEntries::TReads
{
    TItemsNow ItemsNow;
    std::function<void(const TRead &read)> Done;
    std::vector<PFSItem> Items;
    std::vector<std::pair<TFSItemParentPtr, QString>> Names;
    qsizetype Next = 0;         // the list's next row to take
    qsizetype ListSize = 0;     // the list's size at the last slice
    PFSItem LastTaken = nullptr; // the row before Next then
    TRead Read;
};

void TUnreadEntries::ReadInBackground(TItemsNow items, std::function<void(const TRead &read)> done)
{
    Stop();
    auto reads = std::make_shared<TReads>();
    reads->ItemsNow = std::move(items);
    reads->Done = std::move(done);
    FSlices = std::make_unique<QObject>();
    // The first slice too waits for the events pending now: the list just
    // ordered is painted first.
    RunAfterPendingEvents(FSlices.get(), [this, reads] { TakeNames(reads); });
}

void TUnreadEntries::TakeNames(const std::shared_ptr<TReads> &reads)
{
    const QList<PFSItem> *items = reads->ItemsNow();
    if (!items)
        return;
    // A list that changed between two slices is taken again from its first
    // row: a row taken twice is read twice, and its record takes it once.
    if (reads->Next > 0
        && (reads->Next > items->size() || items->size() != reads->ListSize || items->at(reads->Next - 1) != reads->LastTaken))
        reads->Next = 0;
    QElapsedTimer spent;
    spent.start();
    qsizetype i = reads->Next;
    for (; i < items->size(); ++i) {
        if (i - reads->Next >= NamesSliceRows || (i > reads->Next && (i & 255) == 0 && spent.elapsed() >= NamesSliceMs))
            break;
        if (i + 8 < items->size()) // records lie apart: each is asked for some rows ahead
            __builtin_prefetch(&items->at(i + 8)->IndexInList);
        const PFSItem item = items->at(i);
        if (item->EntryUnread && item->Parent) {
            reads->Items.push_back(item);
            reads->Names.emplace_back(item->Parent, item->FileData.cFileName);
        }
    }
    reads->Next = i;
    reads->ListSize = items->size();
    reads->LastTaken = i > 0 ? items->at(i - 1) : nullptr;
    if (i < items->size()) {
        RunAfterPendingEvents(FSlices.get(), [this, reads] { TakeNames(reads); });
        return;
    }
    StartReading(reads);
}

void TUnreadEntries::ReadNamesByFolder(TReads &reads, TZMJob &job)
{
    // The names in the order of their folders: each folder is opened once
    // and its entries read relative to it.
    const size_t count = reads.Names.size();
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&names = reads.Names](quint32 a, quint32 b) {
        const TFSItemParent *pa = names[a].first.get(), *pb = names[b].first.get();
        return pa != pb ? std::less<>()(pa, pb) : a < b;
    });
    // Reading an entry is mostly the kernel's work: long lists are read in
    // runs side by side, one per processor (up to four).
    const size_t parts = std::clamp<size_t>(count / 4096, 1, size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
    std::vector<TRead> read(parts);
    const auto readPart = [&](size_t part) {
        TZMFolderHandle folder;
        const TFSItemParent *opened = nullptr;
        const size_t end = count * (part + 1) / parts;
        read[part].reserve(end - count * part / parts);
        for (size_t k = count * part / parts; k < end; ++k) {
            if ((k & 255) == 0 && job.IsCancelled())
                return;
            const auto &[parent, name] = reads.Names[order[k]];
            if (parent.get() != opened) {
                opened = parent.get();
                folder.Open(ZMPathToBytes(parent->Path));
            }
            FindData data;
            if (folder.IsOpen() && folder.Stat(ZMPathToBytes(name).constData(), data))
                read[part].emplace_back(reads.Items[order[k]], std::move(data)); // the record keeps its own name (Take)
        }
    };
    std::vector<std::thread> others;
    for (size_t part = 1; part < parts; ++part)
        others.emplace_back(readPart, part);
    readPart(0);
    for (std::thread &t : others)
        t.join();
    reads.Read = std::move(read[0]);
    for (size_t part = 1; part < parts; ++part)
        reads.Read.insert(reads.Read.end(), std::make_move_iterator(read[part].begin()),
                          std::make_move_iterator(read[part].end()));
}

void TUnreadEntries::StartReading(const std::shared_ptr<TReads> &reads)
{
    if (reads->Items.empty()) {
        // Every entry was read already (found with it, or shown): the
        // totals are whole now.
        if (reads->Done)
            reads->Done({});
        return;
    }
    FJob = std::make_unique<TZMJob>();
    TZMJob *job = FJob.get();
    QObject::connect(job, &TZMJob::Finished, job, [this, job, reads](const TZMJobResult &result) {
        if (FJob.get() == job && result.IsDone() && reads->Done)
            reads->Done(reads->Read);
        // What was read is the list's now: the job, kept until the next
        // reading, holds none of it (a long list's would be freed as the next
        // search starts, on the UI thread).
        reads->Read = {};
        reads->Items = {};
    });
    job->Start([reads](TZMJob &running) {
        ReadNamesByFolder(*reads, running);
        reads->Names = {}; // read: freed here, not on the UI thread
        return running.IsCancelled() ? TZMJobResult::Cancelled() : TZMJobResult::Done();
    });
}

void TUnreadEntries::Stop()
{
    FSlices.reset(); // the slices still to come
    if (!FJob)
        return;
    FJob->Cancel();
    FJob->Wait();
    FJob.reset();
}

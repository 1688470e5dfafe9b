#pragma once
// The search engine's matches on their way into a pane's list: the work of a
// listing that walks with the engine and hands the matches over as records.
//
// Matches become records on the engine's walking threads. A file reached
// through two overlapping target folders is listed once (paths compare byte
// for byte). Each walking thread gathers its records and hands them over in
// batches, a folder's at the latest once it is walked: one wake-up of the
// window per batch, not per match.
#include "Utils/uFindFileW.h"
#include "frmLV/uLocationSource.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The engine's criteria, walkers and ReportUnreadMatches as they are now are
// the search's; the engine's OnMatchBatch and OnFolderDone are set here, and
// the engine outlives the work. failure gets the walk's error text, to be
// read once the listing has ended.
TZMJob::TWork FoundItemsListingWork(TFindFileWZM &engine, TLocationBatchSink sink,
                                    std::shared_ptr<QString> failure);

// The entries of matches found by name alone (TFSItem::EntryUnread): read
// when a row shows or a sort needs one, and the rest once the search has
// ended, on a job of their own.
class TUnreadEntries
{
public:
    ~TUnreadEntries() { Stop(); }
    // Reads the entry of an unread match (one gone since it was found stays as
    // found). Both give the bytes the list's total grows by.
    static qint64 Read(TFSItem &item);
    static qint64 Take(TFSItem &item, const FindData &read);
    // Reads the entries of the unread ones among the list's items on a job;
    // done gets them on the UI thread, each with what was read (the list may
    // have changed meanwhile: the caller takes only its own records). Their
    // names are taken from the list on the UI thread a slice per turn of its
    // event loop, so that a long list never holds the window up; items gives
    // the list as it is then (none once it is gone).
    using TRead = std::vector<std::pair<PFSItem, FindData>>;
    using TItemsNow = std::function<const QList<PFSItem> *()>;
    void ReadInBackground(TItemsNow items, std::function<void(const TRead &read)> done);
    void Stop();
    // One slice of names takes at most this many rows, and once past 256
    // rows no more than NamesSliceMs on the UI thread.
    qsizetype NamesSliceRows = 65536;
    static constexpr int NamesSliceMs = 4;

private:
    struct TReads;
    void TakeNames(const std::shared_ptr<TReads> &reads);
    void StartReading(const std::shared_ptr<TReads> &reads);
    static void ReadNamesByFolder(TReads &reads, TZMJob &job);
    std::unique_ptr<QObject> FSlices; // the turns of a gathering; gone with it
    std::unique_ptr<TZMJob> FJob;
};

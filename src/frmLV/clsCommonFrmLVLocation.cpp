// The shared pane model's side that its location answers: listing on a job,
// the views' cell queries, the icon/thumbnail/cloud requests, and every action,
// which the location does or refuses with a reason.
#include "frmLV/clsCommonFrmLVModel.h"

#include "frmLV/uDroppedData.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "Utils/uColorWord.h"
#include "Utils/uPIDL.h"
#include "Utils/uThumbnails.h"
#include "Utils/uZMJob.h"
#include "Utils/uSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

namespace {

// Icons of these extensions (and of files without one) come from the file itself.
bool ExtensionNeedsOwnIcon(const QString &upperExt)
{
    static const QStringList list{QString(), QStringLiteral(".EXE"), QStringLiteral(".ANI"), QStringLiteral(".ICO"),
                                  QStringLiteral(".CUR"), QStringLiteral(".MSG")};
    return list.contains(upperExt);
}

QString UpperExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot).toUpper() : QString();
}


} // namespace

// ---------------------------------------------------------------- listing on a job

TCommonFrmLVModel::TListingJob::~TListingJob()
{
    Job.Cancel();
    Job.Wait();
    qDeleteAll(Ready);
    for (qsizetype i = HeldAt; i < Held.size(); ++i)
        delete Held.at(i);
}

bool TCommonFrmLVModel::StartListing(const std::function<TZMJob::TWork(TLocationBatchSink)> &makeWork,
                                     const std::function<void()> &reset, bool &complete)
{
    auto job = std::make_unique<TListingJob>();
    TListingJob *j = job.get();
    j->Folder = FLocation ? FLocation->FolderText() : QString();
    j->Started.start();
    // A folder that was slower than the wait the last time it was read is so
    // again: the UI thread does not sit the wait out, its rows come by events.
    const int waitMs = !j->Folder.isEmpty() && j->Folder == FSlowFolder ? 0 : FirstRowsWaitMs;
    TLocationBatchSink sink = MakeSink(j);
    // The end is told at once, also while a take waits for its turn.
    const auto notify = [this, j, notifier = FListingNotifier.get()] {
        j->NotifyPending = true;
        QMetaObject::invokeMethod(notifier, [this, j] { ListingProgress(j); }, Qt::QueuedConnection);
    };
    TZMJob::TWork work = makeWork(sink);
    j->Job.Start([j, work, notify](TZMJob &running) {
        const TZMJobResult result = work(running);
        {
            QMutexLocker lock(&j->Lock);
            j->Done = true;
            j->Ok = result.IsDone();
        }
        j->Changed.wakeAll();
        notify();
        return result;
    });

    // Small folders are complete by now; a big one shows what was read so far.
    bool ok = true;
    {
        QElapsedTimer waited;
        waited.start();
        QMutexLocker lock(&j->Lock);
        while (!j->Done) {
            const qint64 left = waitMs - waited.elapsed();
            if (left <= 0)
                break;
            j->Changed.wait(&j->Lock, QDeadlineTimer(left));
        }
        complete = j->Done;
        ok = j->Ok;
    }
    if (complete && !ok)
        return false; // unreadable: the job and its records go
    reset();
    FListing = std::move(job);
    FListing->CountTold.start();
    bool done = false;
    TakeListedItems(&done, complete); // a folder read whole by now is shown whole
    if (done) {
        NoteListingTime(*FListing);
        FListing.reset();
    }
    complete = done;
    return true;
}

TLocationBatchSink TCommonFrmLVModel::MakeSink(TListingJob *j)
{
    if (!FListingNotifier)
        FListingNotifier = std::make_unique<QObject>();
    QObject *notifier = FListingNotifier.get();
    return [this, j, notifier](QList<PFSItem> &&batch) {
        bool many = false;
        if (!batch.isEmpty()) {
            QMutexLocker lock(&j->Lock);
            j->Ready += batch;
            many = j->Ready.size() >= ListingTakeRows;
        }
        batch.clear();
        j->Changed.wakeAll();
        if (many && !j->ManyPending.exchange(true))
            QMetaObject::invokeMethod(notifier, [this, j] { ListingProgress(j, true); }, Qt::QueuedConnection);
        else if (!j->NotifyPending.exchange(true))
            QMetaObject::invokeMethod(notifier, [this, j] { ListingProgress(j); }, Qt::QueuedConnection);
    };
}

void TCommonFrmLVModel::AnnounceCount(TListingJob *job)
{
    if (!LVSync || Count() == LVSync->ItemsCount())
        return;
    const qint64 since = job->CountTold.isValid() ? job->CountTold.elapsed() : CountAnnounceIntervalMs;
    if (LVSync->ItemsCount() == 0 || since >= CountAnnounceIntervalMs) {
        LVSync->SetItemsCount(Count());
        job->CountTold.restart();
        return;
    }
    // Rows that arrive within the second are told when it is over, also when
    // no more follow by then.
    if (job->AnnounceQueued)
        return;
    job->AnnounceQueued = true;
    QTimer::singleShot(int(CountAnnounceIntervalMs - since), FListingNotifier.get(), [this, job] {
        if (!FListing || FListing.get() != job)
            return;
        job->AnnounceQueued = false;
        AnnounceCount(job);
    });
}

void TCommonFrmLVModel::TakeListedItems(bool *done, bool whole)
{
    TListingJob &j = *FListing;
    if (j.HeldAt >= j.Held.size()) {
        // Copied, not swapped: the worker's list keeps its buffer. Freeing
        // memory the worker allocated would wait here for its allocator's
        // lock, which it holds while it pages in new records.
        QMutexLocker lock(&j.Lock);
        j.Held = QList<PFSItem>(j.Ready.cbegin(), j.Ready.cend());
        j.Ready.clear();
        j.HeldAt = 0;
        j.HeldAll = j.Done;
    }
    // Takes that follow each other at once (several posted in one turn of
    // the event loop) share one slice of time; the rows beyond it wait for
    // the next turn, after input and painting. The take of that next turn
    // starts a slice of its own (it comes at once too when nothing else
    // waits, and taking nothing there would only queue the next one), and
    // adopts rows whatever the slice.
    const bool sameTurn = j.TurnEnded.isValid() && j.TurnEnded.nsecsElapsed() < 1000000;
    const qint64 before = sameTurn ? j.TurnSpentMs : 0;
    QElapsedTimer spent;
    spent.start();
    const qsizetype from = Count();
    QList<PFSItem> left; // the filter's rejects: freed where they cost the UI thread nothing
    qsizetype i = j.HeldAt;
    constexpr qsizetype ahead = 8; // records were made on other threads: each is asked for some rows ahead
    for (; i < j.Held.size(); ++i) { // the list grows by doubling, not by batches
        const qsizetype taken = i - j.HeldAt;
        if (!whole && (taken > 0 || sameTurn) && taken % 256 == 0 && before + spent.elapsed() >= ListingTakeSliceMs)
            break;
        if (i + ahead < j.Held.size()) {
            const PFSItem next = j.Held.at(i + ahead);
            __builtin_prefetch(&next->FileData);
            __builtin_prefetch(&next->IndexInList, 1);
        }
        const PFSItem item = j.Held.at(i);
        const bool hidden = item->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
        if ((hidden && !bShowHiddenSystem) || !ItemPassesFilter(item->FileData, FilterAttrs))
            left << item;
        else
            AdoptItem(item);
    }
    j.HeldAt = i;
    FreeRecords(std::move(left));
    AddListedEntries(from);
    j.TurnSpentMs = before + spent.elapsed();
    j.TurnEnded.restart();
    const bool held = j.HeldAt < j.Held.size();
    bool more = held; // rows, or the end, wait for a take
    if (!held) {
        j.Held.clear();
        if (!j.HeldAll) {
            // What the worker told while these rows were adopted (its end
            // too) found a take on its way: it is taken at the next turn.
            QMutexLocker lock(&j.Lock);
            more = !j.Ready.isEmpty() || j.Done;
        }
    }
    *done = !held && j.HeldAll;
    if (more && !j.SliceQueued) {
        j.SliceQueued = true;
        RunAfterPendingEvents(FListingNotifier.get(), [this, job = &j] {
            if (!FListing || FListing.get() != job)
                return;
            job->SliceQueued = false;
            job->TurnEnded.invalidate(); // a turn of its own
            ListingProgress(job, true);
        });
    }
}

void TCommonFrmLVModel::ListingProgress(TListingJob *job, bool due)
{
    if (!FListing || FListing.get() != job)
        return; // a listing that was stopped meanwhile
    bool ended = false;
    {
        QMutexLocker lock(&job->Lock);
        ended = job->Done;
    }
    if (!ended && !due && job->Taken.isValid() && job->Taken.elapsed() < ListingTakeIntervalMs) {
        // Taken a moment ago: the rows that come meanwhile wait for one
        // take (NotifyPending stays set, so that they post nothing).
        if (!job->TakeQueued) {
            job->TakeQueued = true;
            const int left = int(std::max<qint64>(0, ListingTakeIntervalMs - job->Taken.elapsed()));
            QTimer::singleShot(left, FListingNotifier.get(), [this, job] {
                if (!FListing || FListing.get() != job)
                    return;
                job->TakeQueued = false;
                ListingProgress(job, true);
            });
        }
        return;
    }
    job->NotifyPending = false;
    job->ManyPending = false;
    job->Taken.restart();
    bool done = false;
    TakeListedItems(&done);
    bool failed = false;
    {
        QMutexLocker lock(&job->Lock);
        failed = done && !job->Ok;
    }
    if (!done) {
        // A new row count makes the views lay out every row again: while rows
        // arrive they hear of them at most once a second.
        AnnounceCount(job);
        return;
    }
    NoteListingTime(*job);
    FListing.reset();
    const bool focusUntouched = !LVSync || LVSync->FocusedItemIndex() <= 0;
    if (LVSync)
        LVSync->SetItemsCount(Count());
    if (focusUntouched && !FListingPreselectedCaption.isEmpty())
        SetFocusedByCaption(FListingPreselectedCaption);
    if (!FListingPreselected.IsNone() && focusUntouched)
        SetFocusedByPidl(FListingPreselected);
    FListingPreselected = ItemIdList();
    FListingPreselectedCaption.clear();
    if (Count() > 1) {
        FSortingListed = true; // the entries made while the rows arrived serve this sort
        SortList(SortColumnIndex()); // keeps the focused item focused
        FSortingListed = false;
    }
    ForgetListedEntries();
    SettleMemory(); // a sort made in the background settles when it is applied
    // The alternative view takes every row: it is filled at the next turn,
    // after input and painting, unless another listing began meanwhile.
    RunAfterPendingEvents(FListingNotifier.get(), [this, generation = ListingGeneration()] {
        if (!FListing && generation == ListingGeneration() && (!LVSync || LVSync->Shows(&FCells)))
            UpdateAlternativeView();
    });
    if (OnListingComplete)
        OnListingComplete();
    if (FLocation)
        LocationRows()->ListingEnded(!failed);
}

void TCommonFrmLVModel::NoteListingTime(const TListingJob &job)
{
    if (job.Started.elapsed() > FirstRowsWaitMs)
        FSlowFolder = job.Folder;
    else if (job.Folder == FSlowFolder)
        FSlowFolder.clear();
}

void TCommonFrmLVModel::StopListing()
{
    FListing.reset(); // cancels and joins the worker, frees records not taken
    FDiffReRead.reset();
}

void TCommonFrmLVModel::StopReReadByDifference()
{
    FDiffReRead.reset(); // cancels and joins the worker
}

// ---------------------------------------------------------------- re-read by difference

TCommonFrmLVModel::TDiffReRead::~TDiffReRead()
{
    Job.Cancel();
    Job.Wait();
    qDeleteAll(Fresh);
    qDeleteAll(Diff.Added);
    for (const auto &pair : Diff.Changed)
        delete pair.second;
}

void TCommonFrmLVModel::StartDiffReRead(const std::function<TZMJob::TWork(TLocationBatchSink)> &makeWork,
                                        std::function<void(bool applied)> done)
{
    StopListing();
    if (!FListingNotifier)
        FListingNotifier = std::make_unique<QObject>();
    FDiffReRead = std::make_unique<TDiffReRead>();
    TDiffReRead *d = FDiffReRead.get();
    d->Done = std::move(done);
    d->Shown.assign(FItems.cbegin(), FItems.cend());
    TZMJob::TWork work = makeWork([d](QList<PFSItem> &&batch) {
        QMutexLocker lock(&d->Lock);
        d->Fresh += batch;
        batch.clear();
    });
    QObject::connect(&d->Job, &TZMJob::Finished, FListingNotifier.get(), [this, d](const TZMJobResult &) {
        // Applied after the signal has returned: the job goes with it.
        QMetaObject::invokeMethod(FListingNotifier.get(), [this, d] {
            if (FDiffReRead.get() == d)
                FinishDiffReRead();
        }, Qt::QueuedConnection);
    });
    d->Job.Start([d, work](TZMJob &running) {
        const TZMJobResult result = work(running);
        if (!result.IsDone())
            return result;
        QList<PFSItem> fresh;
        {
            QMutexLocker lock(&d->Lock);
            fresh = std::exchange(d->Fresh, {});
        }
        d->Diff = DiffListings(d->Shown, std::move(fresh));
        return result;
    });
}

bool TCommonFrmLVModel::ReReadByDifference(std::function<void(bool applied)> done)
{
    if (!FLocation || !FLocation->Capabilities().ReadsByDifference || IsListingInProgress() || IsSortPending())
        return false;
    StartDiffReRead([location = FLocation](TLocationBatchSink sink) { return location->ListingWork(std::move(sink)); },
                    std::move(done));
    return true;
}

void TCommonFrmLVModel::FinishDiffReRead()
{
    const std::unique_ptr<TDiffReRead> d = std::move(FDiffReRead);
    const bool applied = d->Job.Result().IsDone() && ApplyDifference(d->Diff);
    if (applied)
        d->Diff = {}; // the list owns the fresh records now
    if (d->Done)
        d->Done(applied);
}

bool TCommonFrmLVModel::ShowsListedItem(PFSItem item)
{
    const bool hidden = item->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
    return (!hidden || bShowHiddenSystem) && ItemPassesFilter(item->FileData, FilterAttrs);
}

void TCommonFrmLVModel::CountListedItem(PFSItem item, int sign)
{
    (item->IsFolder ? NbrOfFolders : NbrOfFiles) += sign;
    if (!(item->FileData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && item->FileData.dwFileAttributes != 0)
        TotFileSize += sign * qint64(item->FileData.nFileSize);
}

void TCommonFrmLVModel::TakeAddedRecords(const std::vector<PFSItem> &added, std::vector<PFSItem> &into)
{
    for (PFSItem item : added) {
        if (ShowsListedItem(item)) {
            CountListedItem(item, +1);
            into.push_back(item);
        } else {
            delete item;
        }
    }
}

bool TCommonFrmLVModel::ApplyDifference(TListingDiff &diff)
{
    // Row by row while that is cheaper than placing every row again, and
    // only into a list that stands in its order; many changes at once.
    const size_t limit = 256;
    if (FSortPending)
        return false;
    if (diff.Added.size() + diff.Removed.size() + diff.Changed.size() > limit) {
        ApplyDifferenceAtOnce(diff);
        return true;
    }
    const auto shows = [this](PFSItem item) { return ShowsListedItem(item); };
    const auto count = [this](PFSItem item, int sign) { CountListedItem(item, sign); };
    std::vector<PFSItem> out = std::move(diff.Removed); // rows to take out
    std::vector<PFSItem> back;                          // of those, changed records to put in again
    QList<PFSItem> freed;
    for (const auto &[old, now] : diff.Changed) {
        if (!shows(now)) {
            delete now;
            out.push_back(old);
            continue;
        }
        // The fresh record takes the old one's place and what the user set on it.
        const int row = old->IndexInList;
        now->IndexInList = row;
        now->Selected = old->Selected;
        now->Focused = old->Focused;
        FItems[row] = now;
        count(old, -1);
        count(now, +1);
        freed << old;
        const bool inOrder = (row == 0 || CompareItems(FItems[row - 1], now) <= 0)
                             && (row + 1 >= FItems.size() || CompareItems(now, FItems[row + 1]) <= 0);
        if (inOrder) {
            if (LVSync)
                LVSync->RepaintItem(row);
        } else {
            out.push_back(now);
            back.push_back(now);
        }
    }
    for (PFSItem item : out)
        if (std::find(back.cbegin(), back.cend(), item) == back.cend()) {
            count(item, -1);
            freed << item;
        }
    const int focusedRow = LVSync ? LVSync->FocusedItemIndex() : FocusedIndex;
    const PFSItem focused = focusedRow >= 0 && focusedRow < Count() ? FItems.at(focusedRow) : nullptr;

    qsizetype renumberFrom = FItems.size();
    if (!out.empty())
        renumberFrom = RemoveRows(out);
    std::vector<PFSItem> in = std::move(back);
    TakeAddedRecords(diff.Added, in);
    for (PFSItem item : in)
        renumberFrom = std::min(renumberFrom, InsertSorted(item));
    for (qsizetype i = renumberFrom; i < FItems.size(); ++i)
        FItems[i]->IndexInList = int(i);

    // The focus stays on its record; when that is gone (deleted, or renamed
    // from outside), on the row it was on: the next file, or the last row
    // when it was the last.
    const bool focusGone = focused && freed.contains(focused);
    const int focusRow = focused && !focusGone ? focused->IndexInList
                         : focusGone            ? std::min(focusedRow, int(Count()) - 1)
                         : LVSync               ? LVSync->FocusedItemIndex()
                                                : -1;
    FocusedIndex = focusRow;
    if (focusRow >= 0 && (focusGone || !LVSync || LVSync->FocusedItemIndex() != focusRow))
        SetFocusedItem(focusRow, false);
    if (freed.contains(BoldedListItem))
        BoldedListItem = nullptr;
    FreeRecords(freed);
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        UpdateAlternativeView();
    return true;
}

void TCommonFrmLVModel::ApplyDifferenceAtOnce(TListingDiff &diff)
{
    // Thousands of files an extraction wrote, or a folder emptied: the
    // records the worker read take their places in one pass and the list is
    // sorted again as at the end of a listing (a big one in the background).
    // The folder is not read a second time, and the window never waits for
    // its reading.
    const int focusedRow = LVSync ? LVSync->FocusedItemIndex() : FocusedIndex;
    PFSItem focused = focusedRow >= 0 && focusedRow < Count() ? FItems.at(focusedRow) : nullptr;
    std::vector<bool> gone(size_t(FItems.size()), false);
    QList<PFSItem> freed;
    for (PFSItem item : diff.Removed) {
        gone[size_t(item->IndexInList)] = true;
        CountListedItem(item, -1);
        freed << item;
    }
    for (const auto &[old, now] : diff.Changed) {
        CountListedItem(old, -1);
        freed << old;
        if (ShowsListedItem(now)) {
            // The fresh record takes the old one's place and what the user set on it.
            now->Selected = old->Selected;
            now->Focused = old->Focused;
            FItems[old->IndexInList] = now;
            CountListedItem(now, +1);
            if (focused == old)
                focused = now;
        } else {
            gone[size_t(old->IndexInList)] = true;
            delete now;
        }
    }
    if (focused && freed.contains(focused))
        focused = nullptr;
    std::vector<PFSItem> items;
    items.reserve(size_t(FItems.size()) + diff.Added.size());
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (!gone[size_t(i)])
            items.push_back(FItems[i]);
    TakeAddedRecords(diff.Added, items);
    diff = {}; // the list owns the fresh records now
    FItems = QList<PFSItem>(items.cbegin(), items.cend());
    for (qsizetype i = 0; i < FItems.size(); ++i)
        FItems[i]->IndexInList = int(i);
    if (freed.contains(BoldedListItem))
        BoldedListItem = nullptr;
    if (LVSync)
        LVSync->SetItemsCount(Count());
    // The focus stays on its record; when that is gone, on the row it was on.
    const int row = focused ? focused->IndexInList : std::min(focusedRow, int(Count()) - 1);
    FocusedIndex = row;
    if (row >= 0)
        SetFocusedItem(row, false);
    if (Count() > 1)
        SortList(SortColumnIndex()); // keeps the focused item focused
    FreeRecords(freed);
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        UpdateAlternativeView();
}

qsizetype TCommonFrmLVModel::RemoveRows(const std::vector<PFSItem> &gone)
{
    std::vector<int> rows;
    rows.reserve(gone.size());
    for (PFSItem item : gone)
        rows.push_back(item->IndexInList);
    std::sort(rows.begin(), rows.end());
    // From the last run of rows to the first, so the rows before keep their numbers.
    for (size_t end = rows.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin], n = int(end - begin);
        FItems.remove(first, n);
        if (LVSync)
            LVSync->ItemsRemoved(first, n);
        end = begin;
    }
    return rows.front();
}

qsizetype TCommonFrmLVModel::InsertSorted(PFSItem item)
{
    // The first row that sorts after the new record.
    qsizetype low = 0, high = FItems.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (CompareItems(FItems[mid], item) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    FItems.insert(low, item);
    if (LVSync)
        LVSync->ItemsInserted(int(low), 1);
    return low;
}

void TCommonFrmLVModel::AdoptItem(PFSItem item)
{
    if (item->IsFolder)
        ++NbrOfFolders;
    else
        ++NbrOfFiles;
    if (!(item->FileData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && item->FileData.dwFileAttributes != 0)
        TotFileSize += qint64(item->FileData.nFileSize);
    item->IndexInList = Count();
    FItems.append(item);
    if (FLocation)
        LocationRows()->ItemAdopted(item);
}

bool TCommonFrmLVModel::SetPath(const QString &path, bool silent)
{
    if (!Answered(FLocation ? TLocationAnswer::Done() : TLocationAnswer::Refused(TLocationSource::NotSupportedText())))
        return false;
    const QString before = FLocation->FolderText();
    TListingFocus focus;
    const bool opened = FLocation->OpenFolder(path);
    FollowLocationID();
    if (opened) {
        // Going up focuses the folder we came from.
        focus.Caption = FolderLeftBelow(FLocation->FolderText(), before);
    } else if (!OpenFallbackFolder(focus.Item)) {
        return false;
    } else {
        focus.Exact = false;
    }
    return ListOpenedFolder(focus, silent ? QString() : path);
}

QString TCommonFrmLVModel::FolderLeftBelow(const QString &folder, const QString &left)
{
    // "/a/left" is not below "/a/le": only a whole name continues a path.
    if (folder.isEmpty() || left.size() <= folder.size() || !left.startsWith(folder))
        return {};
    if (!folder.endsWith(u'/') && left[folder.size()] != u'/')
        return {};
    return left.mid(folder.size()).section(u'/', 0, 0, QString::SectionSkipEmpty);
}

bool TCommonFrmLVModel::SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition)
{
    if (!Answered(FLocation ? TLocationAnswer::Done() : TLocationAnswer::Refused(TLocationSource::NotSupportedText())))
        return false;
    TListingFocus focus;
    focus.Position = selectPosition;
    const bool opened = FLocation->OpenFolderID(list, focus.Item);
    FollowLocationID();
    // A location without item IDs of its own opened the file the list names
    // (an archive): the pane keeps that list for it.
    if (opened && FLocation->FolderID().IsNone())
        FullPIDL = list;
    if (!opened) {
        // The old list stays, unless a location that could not open left for
        // another model meanwhile: the views show that one's items then.
        if (LVSync && LVSync->Shows(&FCells))
            LVSync->SetItemsCount(Count());
        return false;
    }
    if (!preselected.IsNone())
        focus.Item = preselected;
    return ListOpenedFolder(focus, QString());
}

void TCommonFrmLVModel::FollowLocationID()
{
    // A location with item IDs names its folder by one at once; the others
    // leave the model's as its owner set it.
    if (const ItemIdList folder = FLocation->FolderID(); !folder.IsNone())
        FullPIDL = folder;
}

bool TCommonFrmLVModel::OpenFallbackFolder(ItemIdList &focus)
{
    const bool opened = FLocation->OpenFallbackFolder(focus);
    FollowLocationID();
    return opened;
}

void TCommonFrmLVModel::EmptyForNewListing()
{
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearItems();
    NbrOfFolders = NbrOfFiles = TotFileSize = 0;
    NbrOfSelectedItems = TotSelectedItemSize = 0;
    BoldedListItem = nullptr;
    FocusedIndex = 0;
    OnlineStorageFolder = false;
    FListingPreselected = ItemIdList();
    FListingPreselectedCaption.clear();
}

bool TCommonFrmLVModel::ListOpenedFolder(TListingFocus focus, const QString &reportAs)
{
    FOpenedAFolder = true;
    StopListing();
    FItemRequests.FlushPending();
    const auto work = [this](TLocationBatchSink sink) { return FLocation->ListingWork(std::move(sink)); };
    const auto reset = [this] { EmptyForNewListing(); };
    bool complete = false;
    while (!StartListing(work, reset, complete)) {
        // Unreadable: the location offers the folder to show instead.
        focus = TListingFocus();
        focus.Exact = false;
        if (!OpenFallbackFolder(focus.Item)) {
            if (LVSync && LVSync->Shows(&FCells))
                LVSync->SetItemsCount(Count()); // the old list stays
            return false;
        }
    }
    ShowLocationListed(!complete, focus);
    if (!focus.Exact && !reportAs.isEmpty())
        ShowError(ZMText("ZMListPathNotShown").arg(reportAs));
    return focus.Exact;
}

void TCommonFrmLVModel::ShowLocationListed(bool inProgress, const TListingFocus &focus)
{
    const TLocationFolderView view = FLocation->FolderView();
    Path = FLocation->FolderText();
    Address = view.Address;
    DisplayName = view.DisplayName;
    PathIsVirtualFolder = view.Virtual;
    OnlineStorageFolder = view.Online;
    if (view.UpItem || view.UpRow) {
        FItems.insert(0, view.UpItem ? view.UpItem : NewUpRow());
        for (int i = 0; i < Count(); ++i)
            FItems[i]->IndexInList = i;
    }
    ShowSortedFromTheTop();
    SetFocusedItem(focus.Position, true);
    if (!focus.Caption.isEmpty() && !SetFocusedByCaption(focus.Caption) && inProgress)
        FListingPreselectedCaption = focus.Caption; // not read yet: focused when the folder is complete
    const ItemIdList item = focus.Item.IsNone() ? view.Focus : focus.Item; // a file a path named comes first
    if (!item.IsNone() && !SetFocusedByPidl(item) && inProgress)
        FListingPreselected = item; // not read yet: focused when the folder is complete
    if (!inProgress)
        UpdateAlternativeView();
}

PFSItem TCommonFrmLVModel::NewUpRow()
{
    auto *up = new TFSItem; // no item-ID list: it names the folder above
    up->IsUpDir = true;
    up->IsFolder = true;
    up->DisplayName = QStringLiteral("..");
    up->LVSize = LVSizeNone;
    up->FileData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    up->OverlayIndex = -1;
    return up;
}

void TCommonFrmLVModel::ShowSortedFromTheTop()
{
    if (Count() > 1)
        SortList(SortColumnIndex());
    else
        SetHeaderIcon(SortColumnIndex(), SortOrderAsc());
    if (LVSync) {
        LVSync->SetItemsCount(Count());
        if (Count() > 0)
            SetFocusedItem(0, true);
    }
}

bool TCommonFrmLVModel::FocusItem(const ItemIdList &id, const QString &name)
{
    if (!id.IsNone())
        return SetFocusedByPidl(id);
    if (name.isEmpty())
        return SetFocusedItem(0, true);
    return SetFocusedByFileName(name) || SetFocusedByCaption(name);
}

void TCommonFrmLVModel::RowChanged(PFSItem row)
{
    ForgetListedEntries(); // what it sorts by may have changed
    if (!LVSync)
        return;
    if (row)
        LVSync->RepaintItem(row->IndexInList);
    else
        LVSync->RepaintAll();
}

void TCommonFrmLVModel::SortAgain(const ItemIdList &focus)
{
    SetFocusedByPidl(focus);
    SortList(SortColumnIndex());
    SetFocusedByPidl(focus);
}

void TCommonFrmLVModel::DropRows()
{
    StopListing();
    ClearItems();
}

TLocationHostState TCommonFrmLVModel::HostState() const
{
    TLocationHostState state;
    state.FolderID = FullPIDL;
    state.Path = Path;
    state.ShowHidden = bShowHiddenSystem;
    state.ListsThroughShell = EnumFileSystemTroughShell;
    state.Online = OnlineStorageFolder;
    state.Listing = IsListingInProgress();
    state.SelectedCount = int(NbrOfSelectedItems);
    state.SortColumn = SortColumnIndex();
    state.ViewMode = LVSync ? LVSync->ViewMode() : vmReport;
    state.SortPending = IsSortPending();
    state.Filter = &FilterAttrs;
    state.Generation = ListingGeneration();
    return state;
}

void TCommonFrmLVModel::ReReadSource()
{
    if (!FLocation || FLocation->ReRead())
        return;
    const ItemIdList folder = FLocation->FolderID();
    if (folder.IsNone()) {
        SetPath(FLocation->FolderText(), true);
        return;
    }
    const PFSItem focused = GetFSItem(FocusedIndex);
    SetPath(folder, focused ? focused->FullID() : ItemIdList(), 0);
}

void TCommonFrmLVModel::Back()
{
    if (!FLocation)
        return;
    if (FLocation->Capabilities().LeftAtItsRoot && FLocation->ParentFolder().isEmpty()) {
        FLocation->LeaveRoot();
        return;
    }
    const ItemIdList folder = FLocation->FolderID();
    if (folder.IsNone()) {
        if (!FLocation->FolderText().isEmpty())
            SetPath(FLocation->ParentFolder(), true); // focuses the folder we came from
        else
            FLocation->LeaveRoot();
    } else if (!folder.IsDesktop()) {
        SetPath(folder.Parent(), folder, 0);
    } else {
        FLocation->LeaveRoot();
    }
}

bool TCommonFrmLVModel::IsThisPathRelative(QString &path, bool mayRewrite)
{
    return FLocation && FLocation->IsRelativePath(path, mayRewrite);
}

bool TCommonFrmLVModel::IsThisPathAbsolute(QString &path, bool mayRewrite)
{
    return FLocation && FLocation->IsAbsolutePath(path, mayRewrite);
}

bool TCommonFrmLVModel::IsPathStillAvailable() { return FLocation && FLocation->IsStillAvailable(); }

bool TCommonFrmLVModel::EnumeratePIDL(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists)
{
    return FLocation && LocationExtras()->EnumerateIDs(root, onlyFolder, showHidden, lists);
}

bool TCommonFrmLVModel::EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                      QStringList &paths)
{
    return FLocation && LocationExtras()->EnumeratePaths(rootPath, onlyFolder, sorted, showHidden, paths);
}

bool TCommonFrmLVModel::HasSubFolder(const QString &path) { return FLocation && LocationExtras()->FolderHasSubFolder(path); }

QString TCommonFrmLVModel::ListviewGetText(int index, int column, int formatSizeSetting)
{
    const PFSItem item = GetFSItem(index);
    if (!item)
        return {};
    if (item->Empty)
        InitFSItems(index, index);
    if (!FLocation)
        return column == 0 ? item->DisplayName : QString();
    return FLocation->ItemText(item, column, formatSizeSetting);
}

QString TCommonFrmLVModel::GetHintText(int index)
{
    const PFSItem item = GetFSItem(index);
    return item && FLocation ? LocationRows()->ItemHint(item) : QString();
}

void TCommonFrmLVModel::InitFSItems(int startIndex, int endIndex)
{
    const int last = qMin(endIndex, Count() - 1);
    for (int i = qMax(0, startIndex); i <= last; ++i) {
        TFSItem &item = *FItems[i];
        if (!item.Empty)
            continue;
        if (FLocation)
            LocationRows()->PrepareItem(item);
        else
            TLocationRows::PrepareFromFindData(item);
    }
}

QString TCommonFrmLVModel::GetSortText(PFSItem item, int column)
{
    return FLocation ? LocationRows()->SortText(item, column) : item->DisplayName;
}

quint64 TCommonFrmLVModel::GetSortDate(PFSItem item, int column)
{
    return FLocation ? LocationRows()->SortDate(item, column) : item->FileData.ftLastWriteTime;
}

qint64 TCommonFrmLVModel::GetSortSize(PFSItem item, int column)
{
    return FLocation ? LocationRows()->SortSize(item, column) : qint64(item->FileData.nFileSize);
}

bool TCommonFrmLVModel::ColumnIsDate(int column)
{
    return FLocation && LocationRows()->ColumnKind(column) == TLocationColumnKind::Date;
}

bool TCommonFrmLVModel::ColumnIsSize(int column)
{
    return FLocation && LocationRows()->ColumnKind(column) == TLocationColumnKind::Size;
}

bool TCommonFrmLVModel::ColumnIsNumber(int column)
{
    return FLocation && LocationRows()->ColumnKind(column) == TLocationColumnKind::Number;
}

bool TCommonFrmLVModel::ColumnsAreShell() { return FLocation && FLocation->Capabilities().OwnColumns; }

int TCommonFrmLVModel::ComparePIDLs(int column, const ItemIdList &a, const ItemIdList &b)
{
    return FLocation ? LocationRows()->CompareIDs(column, a, b) : 0;
}

void TCommonFrmLVModel::SortList(int column)
{
    if (FItems.isEmpty())
        return;
    SetSortColumnIndex(column);
    SetHeaderIcon(column, SortOrderAsc());
    SortItemsKeepingFocus([this] {
        if (LVSync)
            LVSync->RepaintAll();
    });
}

QString TCommonFrmLVModel::GetItemName(bool fullPath) { return GetItemName(GetFSItemFocused(), fullPath); }

QString TCommonFrmLVModel::GetItemName(int index, bool fullPath) { return GetItemName(GetFSItem(index), fullPath); }

QString TCommonFrmLVModel::GetItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    if (FLocation)
        return LocationRows()->ItemName(item, fullPath);
    return fullPath ? item->FullPath() : item->DisplayName;
}

void TCommonFrmLVModel::LanguageHasChanged()
{
    if (FLocation)
        LocationRows()->LanguageChanged();
    if (LVSync)
        LVSync->RepaintAll();
}

// ---------------------------------------------------------------- icons, thumbnails, cloud states

void TCommonFrmLVModel::CreateRightIcone(int index)
{
    const PFSItem item = GetFSItem(index);
    if (!item)
        return;
    if (item->ImageIndex >= 0 || item->IconIsExtracting) {
        QueueOnlineStatus(item); // also for items that have their icon
        return;
    }
    IconRegistry &icons = IconRegistry::Instance();
    // A location that knows its items' icons (an archive, a server) names
    // them; its links wear the link overlay, its folders an open picture.
    if (const int own = FLocation ? LocationRows()->ItemIconIndex(item) : -1; own >= 0) {
        item->ImageIndex = item->ClosedImageIndex = own;
        item->OpenImageIndex = item->IsFolder && !item->IsUpDir ? icons.IndexForFileName(item->DisplayName, true, true) : own;
        item->OverlayIndex = item->IsLink ? 1 : -1;
        return;
    }
    const QString &name = item->FileData.cFileName;
    const QString ext = name.isEmpty() ? QFileInfo(item->FullPath()).suffix() : UpperExtension(name);
    item->ImageIndex = name.isEmpty() ? -1 : icons.IndexForFileName(name, item->IsFolder);
    const bool own = ExtensionNeedsOwnIcon(ext) || item->IsFolder || !item->IsFileSystem || item->IsLink
                     || PathIsVirtualFolder || item->ImageIndex < 0;
    if (own && FThreadCallbackDestinator) {
        item->OverlayIndex = item->IsLink ? 1 : -1;
        item->ClosedImageIndex = item->ImageIndex;
        item->OpenImageIndex = item->IsFolder ? icons.IndexForFileName(name, true, true) : -1;
        FItemRequests.QueueIcon(item);
    } else {
        if (own && item->ImageIndex < 0)
            item->ImageIndex = item->IsFileSystem ? icons.IndexForPath(item->FullPath()) : GetSystemIconIndexOfPIDL(item->FullID());
        item->OpenImageIndex = item->ClosedImageIndex = item->ImageIndex;
    }
    QueueOnlineStatus(item);
}

void TCommonFrmLVModel::QueueOnlineStatus(PFSItem item)
{
    if (!OnlineStorageFolder || item->IsUpDir || item->OnlineStorageStatus != OnlineStatusNotAsked
        || item->OnlineStatusIsExtracting || !FThreadCallbackDestinator)
        return;
    FItemRequests.QueueOnlineStatus(item);
}

bool TCommonFrmLVModel::GenerateThumbnail(int index, bool allowIcons)
{
    const PFSItem item = GetFSItem(index);
    if (!item)
        return false;
    if (item->ThumbExtractionStatus != tesNothing)
        return true;
    item->ThumbIsForViewOnly = false;
    // Thumbnails are read from files: items without one keep their icon.
    if (item->IsUpDir || !item->IsFileSystem || (item->IsFolder && !ZMSettings::ExtractForFolder)
        || !FThreadCallbackDestinator)
        return false;
    ThumbExtractOrder = ZMSettings::IExtractPrior;
    FItemRequests.QueueThumbnail(item, qMax(16, ZMSettings::Size), allowIcons);
    return true;
}

void TCommonFrmLVModel::WMCommonThreadCallback(TCommonThreadRequest *request)
{
    PFSItem item = nullptr;
    bool changesShown = false;
    switch (FItemRequests.Apply(request, FItems, item, &changesShown)) {
    case TLVItemRequests::TResult::Icon: {
        // The icon the row already draws (the one its extension gave it, as
        // for most files) is not drawn again. A thumbnail that is the item's
        // icon shows the item's icon: one that differs, found after the
        // thumbnail was made, replaces it there too.
        const bool thumbnailFollows = item->ThumbIsForViewOnly && item->ThumbRqstFrmt
                                      && item->ThumbRqstFrmt->IconIndex != item->ImageIndex;
        if (thumbnailFollows)
            item->ThumbRqstFrmt->IconIndex = item->ImageIndex;
        if (changesShown)
            IconGenerated(item);
        if (thumbnailFollows)
            ThumbGenerated(item);
        break;
    }
    case TLVItemRequests::TResult::OnlineStatus:
        if (changesShown && LVSync)
            LVSync->RepaintItem(item->IndexInList);
        break;
    case TLVItemRequests::TResult::Thumbnail:
        if (item->ThumbIsForViewOnly) { // no picture: the icon stands in
            if (item->ImageIndex < 0)
                CreateRightIcone(item->IndexInList);
            // While the item's own icon is being looked up, the icon the
            // worker found for the file stands in: the same look-up, so the
            // icon that comes next changes nothing the thumbnail shows.
            if (!item->IconIsExtracting || item->ThumbRqstFrmt->IconIndex < 0)
                item->ThumbRqstFrmt->IconIndex = item->ImageIndex;
        }
        if (item->ThumbRqstFrmt->HasBitmap())
            ThumbGenerated(item);
        break;
    case TLVItemRequests::TResult::None:
        break;
    }
}

// ---------------------------------------------------------------- actions

bool TCommonFrmLVModel::Answered(const TLocationAnswer &answer)
{
    LastRefusal = answer.Ok ? QString() : answer.Reason;
    return answer.Ok;
}

TLocationCapabilities TCommonFrmLVModel::LocationCapabilities() const
{
    return FLocation ? FLocation->Capabilities() : TLocationCapabilities{};
}

void TCommonFrmLVModel::ListViewDblClick()
{
    const PFSItem item = GetFSItemFocused();
    if (item && FLocation)
        Answered(FLocation->Enter(item));
}

void TCommonFrmLVModel::ListViewKeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Backspace)
        Back();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ListViewDblClick();
}

bool TCommonFrmLVModel::IsItemRenamable(int index)
{
    const PFSItem item = GetFSItem(index);
    return item && FLocation && FLocation->ItemCapabilities(item).Renamable;
}

bool TCommonFrmLVModel::RenameItem(int index, const QString &newName)
{
    const PFSItem item = GetFSItem(index);
    if (!item || !FLocation)
        return Answered(TLocationAnswer::Refused(RenameRefusalText(index)));
    return Answered(FLocation->Rename(item, newName));
}

QString TCommonFrmLVModel::GetDisplaynameForRenaming(int index)
{
    const PFSItem item = GetFSItem(index);
    if (!item)
        return {};
    return FLocation ? LocationRows()->NameForRenaming(item) : item->DisplayName;
}

QString TCommonFrmLVModel::RenameRefusalText(int index)
{
    const PFSItem item = GetFSItem(index);
    if (FLocation)
        return LocationRows()->RenameRefusal(item);
    return ZMText("ZMListCannotRename").arg(item ? item->DisplayName : QString());
}

bool TCommonFrmLVModel::CanCreateDir() { return FLocation && FLocation->Capabilities().CreateFolder; }

bool TCommonFrmLVModel::CanCreateNewItems() { return FLocation && FLocation->Capabilities().NewItems; }

bool TCommonFrmLVModel::CreateNewDir(const QString &newDirPath, const QString &newDirName)
{
    if (!FLocation)
        return Answered(TLocationAnswer::Refused(TLocationSource::NotSupportedText()));
    return Answered(FLocation->CreateFolder(newDirPath, newDirName));
}

QString TCommonFrmLVModel::CreateShortcut(int senderTag, const QString &filePath, const QString &fileName)
{
    QString made;
    if (!FLocation)
        Answered(TLocationAnswer::Refused(TLocationSource::NotSupportedText()));
    else if (!Answered(LocationExtras()->CreateNewItem(senderTag, filePath, fileName, made)))
        made.clear();
    return made;
}

int TCommonFrmLVModel::ContextMenuPopup(const QPoint &topLeft, bool forParentFolder, QObject *callback)
{
    if (!FLocation)
        return TLocationExtras::PaneMenuReadOnly;
    return LocationExtras()->ContextMenu(topLeft, forParentFolder, callback);
}

void TCommonFrmLVModel::ShowProperties(bool forParentFolder)
{
    if (FLocation)
        LocationExtras()->ShowItemProperties(forParentFolder);
}

bool TCommonFrmLVModel::DirSize(int index)
{
    const PFSItem item = GetFSItem(index);
    return item && FLocation && LocationExtras()->FolderSize(item);
}

TItemCapabilities TCommonFrmLVModel::GetItemCapabilities(int index)
{
    return FLocation ? FLocation->ItemCapabilities(GetFSItem(index)) : TItemCapabilities{};
}

bool TCommonFrmLVModel::MakeJob(const TLocationRequest &request)
{
    if (!FLocation)
        return Answered(TLocationAnswer::Refused(TLocationSource::NotSupportedText()));
    return Answered(FLocation->MakeJob(request));
}

void TCommonFrmLVModel::GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &,
                                            int &effect)
{
    effect = FLocation ? LocationExtras()->DropEffect(data, nullptr, shift) : int(DROPEFFECT_NONE);
}

void TCommonFrmLVModel::GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift,
                                            const QPoint &, int &effect)
{
    effect = FLocation ? LocationExtras()->DropEffect(data, GetFSItem(index), shift) : int(DROPEFFECT_NONE);
}

QMimeData *TCommonFrmLVModel::CutItemsToClipboard()
{
    return FLocation ? LocationExtras()->ClipboardData(ActionItems(), true) : nullptr;
}

QMimeData *TCommonFrmLVModel::CopyItemsToClipboard()
{
    return FLocation ? LocationExtras()->ClipboardData(ActionItems(), false) : nullptr;
}

QMimeData *TCommonFrmLVModel::BeginDrag() { return FLocation ? LocationExtras()->DragData(ActionItems()) : nullptr; }

void TCommonFrmLVModel::PasteItemFromClipboard(const QMimeData *data)
{
    Answered(FLocation ? LocationExtras()->Paste(data) : TLocationAnswer::Refused(TLocationSource::NotSupportedText()));
}

void TCommonFrmLVModel::DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                               bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    if (!FLocation) {
        effect = DROPEFFECT_NONE;
        Answered(TLocationAnswer::Refused(TLocationSource::NotSupportedText()));
        return;
    }
    // The item under the point takes the drop; the folder shown where there is none.
    const int index = LVSync ? LVSync->GetItemAt(point) : -1;
    Answered(LocationExtras()->Drop(data, GetFSItem(index), shift, effect, dragDropFromThisApp, callbacks));
}

bool TCommonFrmLVModel::DoDragSourceOnDrop(Qt::DropAction dragType)
{
    return FLocation && LocationExtras()->DragEnded(dragType);
}

/*
 * Compares two folder trees as a cancellable job and delivers the matched items as a tree of
 * pairs. Both sides are listed at the same time into flat lists, sorted by one shared key, and
 * walked together so that each item meets its counterpart. The pairs are then judged on several
 * threads, linked to the pairs of their parent folders, and sorted. The job object is shared by
 * all these threads and carries progress and cancellation. A cancelled run still returns a result,
 * marked as aborted, whose lists, pairs and tree may be incomplete.
 */
#include "frmDiff/trdCompare.h"

#include "Utils/libFileQueries.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uZMMask.h"
#include "platform/FindData.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uVolumeFacts.h"

#include <QCollator>
#include <QtConcurrent/QtConcurrentMap>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_map>

namespace {

// Lists one side into its item list.
class TSideLister
{
public:
    // The options, the job and the target list are kept as references, so they must outlive the
    // lister. A blank include mask becomes "*". A blank exclude mask is remembered as absent and
    // not consulted.
    TSideLister(const TDirCompareOptions &options, TZMJob &job, std::vector<std::unique_ptr<TFolderItem>> &target)
        : FOptions(options), FJob(job), FTarget(target),
          FMask(options.Mask.trimmed().isEmpty() ? QStringLiteral("*") : options.Mask),
          FExclude(options.MaskExclude), FHasExclude(!options.MaskExclude.trimmed().isEmpty())
    {
    }

    // Complete only after ListRoot returns. Hidden entries and files rejected by the masks are not
    // counted.
    TDirSideTotals Totals;

    void ListRoot(const QString &root)
    {
        // The root counts as visited before listing starts, so a link further down that leads back
        // to it is not listed again.
        if (const auto id = ZMPosix::FileIdentity(root))
            FVisited.insert({id->Device, id->Inode});
        // Top-level items get a null ParentItem, which later makes their pairs roots of the result
        // tree.
        ListFolder(root, QString(), nullptr);
    }

private:
    // False when the folder cannot be opened.
    bool ListFolder(const QString &folder, const QString &relativePrefix, TFolderItem *parent)
    {
        // Raw pointers into FTarget stay valid while recursion appends more items, because the
        // vector holds unique_ptrs and moves only those, not the items.
        std::vector<TFolderItem *> subFolders;
        const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        int unreported = 0; // entries seen since the last count
        // Counts reach the job in batches of 256 to keep calls to it rare. With 600 kept entries
        // it is told 256 and 256 during the read, and the remaining 88 by the call after it.
        const auto report = [&] {
            FJob.AddTotals(0, unreported);
            unreported = 0;
        };
        const bool opened = ReadFolderEntries(folder, false, [&](const QByteArray &, const FindData &data) {
            if (!FJob.CheckPoint())
                return false;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                return true;
            const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            const bool isLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            // The masks apply to files only. Folders are kept whatever their name, otherwise
            // matching files below them would be lost.
            if (!isFolder && (!FMask.Matches(data.cFileName) || (FHasExclude && FExclude.Matches(data.cFileName))))
                return true;
            auto item = std::make_unique<TFolderItem>();
            item->Name = data.cFileName;
            item->AbsolutePath = base + data.cFileName;
            item->RelativePath = relativePrefix + data.cFileName;
            // The leading slash keeps a folder from being paired with a file of the same name:
            // folder "docs" has the key "/docs", file "docs" the key "docs". Sorting and pairing
            // use this key, while RelativePath stays free of the mark.
            item->RelativePathForCompare = isFolder ? QLatin1Char('/') + item->RelativePath : item->RelativePath;
            item->IsFolder = isFolder;
            item->IsLink = isLink;
            item->ParentItem = parent;
            item->ModDate = data.ftLastWriteTime;
            // Folders and links count as having one hard link, so IgnoreHardLinks has no effect on
            // them.
            item->HardLinks = isFolder || isLink ? 1 : data.nNumberOfLinks;
            if (isLink && !FOptions.IgnoreReparse) {
                // Links are followed here: the target's time and size count.
                const QString real = ZMPosix::CanonicalPath(item->AbsolutePath);
                FindData target;
                if (!real.isEmpty() && GetFindData(real, target)) {
                    item->ModDate = target.ftLastWriteTime;
                    if (!isFolder)
                        item->Size = qint64(target.nFileSize);
                }
            }
            if (isFolder) {
                // A fixed size for folders makes the later size comparison equal when both sides
                // are folders.
                item->Size = -1;
                ++Totals.Folders;
            } else {
                // For a followed link the target's size was taken above and must not be
                // overwritten with the size of the link itself.
                if (!(isLink && !FOptions.IgnoreReparse))
                    item->Size = qint64(data.nFileSize);
                ++Totals.Files;
                Totals.Bytes += item->Size;
            }
            // Subfolders are only collected here and listed after this folder's read has ended. A
            // folder that is not collected never has FolderCrawled set by this class, and its pair
            // then ends up as esUnk.
            if (isFolder && FOptions.Recursive && !(isLink && FOptions.IgnoreReparse))
                subFolders.push_back(item.get());
            FTarget.push_back(std::move(item));
            if (++unreported == 256)
                report();
            return true;
        });
        report();
        for (TFolderItem *sub : subFolders) {
            if (FJob.IsCancelled())
                break;
            // Each folder is listed once, so a link loop ends.
            const auto id = ZMPosix::FileIdentity(sub->AbsolutePath);
            // A folder whose identity cannot be read is skipped as well. If a folder and a link to
            // it are both in the tree, whichever is reached first gets the contents and the other
            // stays uncrawled.
            if (!id || !FVisited.insert({id->Device, id->Inode}).second)
                continue;
            // The result tells a listed empty folder from one that could not be opened; both have
            // no children, but only the first can get a definite status.
            sub->FolderCrawled = ListFolder(sub->AbsolutePath, sub->RelativePath + QLatin1Char('/'), sub);
        }
        return opened;
    }

    const TDirCompareOptions &FOptions;
    TZMJob &FJob;
    std::vector<std::unique_ptr<TFolderItem>> &FTarget;
    TZMMask FMask, FExclude;
    bool FHasExclude;
    // Device and inode of each folder already entered. Each side has its own lister and set, so a
    // folder reachable from both roots is still listed on both.
    std::set<std::pair<quint64, quint64>> FVisited;
};

// Orders by key without regard to case, then by exact key, giving a fixed order to names such as
// "README" and "Readme". PairItems relies on the first criterion and must compare in the same way,
// or its runs would break apart.
bool KeyLess(const std::unique_ptr<TFolderItem> &a, const std::unique_ptr<TFolderItem> &b)
{
    const int c = a->RelativePathForCompare.compare(b->RelativePathForCompare, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a->RelativePathForCompare < b->RelativePathForCompare;
}

class TPairComparer
{
public:
    TPairComparer(const TDirCompareOptions &options, const QString &root1, const QString &root2)
        : FOptions(options), FCloudLeft(MayHoldCloudFiles(root1)), FCloudRight(MayHoldCloudFiles(root2))
    {
    }

    // Fills in the status of one pair from its one or two items. It runs on several threads at
    // once, so it may write only to this pair and its own items; no item belongs to two pairs.
    void Compare(TFolderDiffItem &pair) const
    {
        pair.Existence = esUnk;
        pair.Modified = false;
        pair.ContentError = false;
        pair.CommentID = cidLeftPresent;
        pair.ParentItem = nullptr;
        TFolderItem *left = pair.FolderItem1;
        TFolderItem *right = pair.FolderItem2;
        if (left && right) {
            left->InternalHit = right->InternalHit = true;
            pair.IsFolder = right->IsFolder;
            pair.DisplayName = right->Name;
            // Two files are simply present on both sides. Two folders need both listings, since an
            // unlisted one could hold anything.
            pair.Existence = !right->IsFolder || (left->FolderCrawled && right->FolderCrawled) ? esBoth : esUnk;
            if (!FOptions.IgnoreDate && left->ModDate != right->ModDate)
                Flag(pair, cidDate);
            if (left->Size != right->Size)
                Flag(pair, cidSize);
            // The whole relative path is compared, so "Docs/a.txt" against "docs/a.txt" is flagged
            // although the file names themselves are equal.
            if (!FOptions.IgnoreNameCase && left->RelativePath != right->RelativePath)
                Flag(pair, cidNameCase);
            // This comes last because it is the only step that reads file contents, and it is
            // skipped when the sizes already differ.
            if (ShouldCompareContent(pair)) {
                switch (CompareFileContents(left->AbsolutePath, right->AbsolutePath)) {
                case ccSame: break;
                case ccDifferent: Flag(pair, cidContent); break;
                case ccError:
                    // A failed read counts as a modification, so the pair does not pass for equal,
                    // but it sets ContentError and not the content flag.
                    pair.ContentError = true;
                    pair.Modified = true;
                    break;
                }
            }
        } else if (left) {
            left->InternalHit = true;
            pair.IsFolder = left->IsFolder;
            pair.DisplayName = left->Name;
            pair.Existence = left->IsFolder && !left->FolderCrawled ? esUnk : esLeft;
            pair.CommentID = cidLeftOnly;
        } else if (right) {
            right->InternalHit = true;
            pair.IsFolder = right->IsFolder;
            pair.DisplayName = right->Name;
            pair.Existence = right->IsFolder && !right->FolderCrawled ? esUnk : esRight;
            pair.CommentID = cidRightOnly;
        }
    }

private:
    // Whether any sync root covers the tree or lies in it; when none does,
    // no file in it is asked about its online state.
    static bool MayHoldCloudFiles(const QString &root)
    {
        // The added slash keeps the tree "/data" from matching a sync root "/database". A sync
        // root equal to the tree still matches, as "/data/" starts with "/data".
        const QString tree = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        const QStringList syncRoots = SyncRoots();
        return std::any_of(syncRoots.begin(), syncRoots.end(), [&](const QString &syncRoot) {
            return tree.startsWith(syncRoot) || syncRoot.startsWith(tree);
        });
    }

    static void Flag(TFolderDiffItem &pair, quint8 flag)
    {
        pair.CommentID |= flag;
        pair.Modified = true;
    }

    bool ShouldCompareContent(TFolderDiffItem &pair) const
    {
        const TFolderItem *left = pair.FolderItem1;
        const TFolderItem *right = pair.FolderItem2;
        if (FOptions.IgnoreContent || left->IsFolder || right->IsFolder || left->Size != right->Size)
            return false;
        // These pairs have equal sizes, but an option forbids reading them. The skipped flag is
        // set without Modified, so the pair shows that its contents were not compared. The online
        // check stands last and runs only for a side that may hold such files.
        if ((FOptions.IgnoreReparse && (left->IsLink || right->IsLink))
            || (FOptions.IgnoreHardLinks && (left->HardLinks > 1 || right->HardLinks > 1))
            || (FOptions.IgnoreOnlineOnly
                && ((FCloudLeft && IsCloudOnlyFile(left->AbsolutePath))
                    || (FCloudRight && IsCloudOnlyFile(right->AbsolutePath))))) {
            pair.CommentID |= cidContentSkipped;
            return false;
        }
        return true;
    }

    const TDirCompareOptions &FOptions;
    const bool FCloudLeft, FCloudRight;
};

// Pairs each left item with its right item: the exact key first, then, when
// foldCase, a key that differs in letter case only. Both lists are sorted by
// KeyLess, so the keys equal without regard to case form one run on each side,
// walked side by side. Returns the right partner per left item.
std::vector<TFolderItem *> PairItems(const std::vector<std::unique_ptr<TFolderItem>> &left,
                                     const std::vector<std::unique_ptr<TFolderItem>> &right, bool foldCase)
{
    std::vector<TFolderItem *> partner(left.size(), nullptr);
    const auto folded = [](const TFolderItem *a, const TFolderItem *b) {
        return a->RelativePathForCompare.compare(b->RelativePathForCompare, Qt::CaseInsensitive);
    };
    std::size_t l = 0, r = 0;
    while (l < left.size() && r < right.size()) {
        const int c = folded(left[l].get(), right[r].get());
        if (c < 0) {
            ++l;
            continue;
        }
        if (c > 0) {
            ++r;
            continue;
        }
        // Both positions now stand on keys equal without regard to case; lEnd and rEnd are moved
        // just past the end of that run on each side.
        std::size_t lEnd = l + 1, rEnd = r + 1;
        while (lEnd < left.size() && folded(left[lEnd].get(), left[l].get()) == 0)
            ++lEnd;
        while (rEnd < right.size() && folded(right[rEnd].get(), right[r].get()) == 0)
            ++rEnd;
        std::vector<bool> taken(rEnd - r, false);
        // Exact matches are settled for the whole run before any loose match. With "README" and
        // "Readme" on the left and only "Readme" on the right, the exact pair wins and "README"
        // stays alone; a single pass would have given the partner to "README".
        for (std::size_t i = l; i < lEnd; ++i)
            for (std::size_t k = r; k < rEnd; ++k)
                if (!taken[k - r] && left[i]->RelativePathForCompare == right[k]->RelativePathForCompare) {
                    partner[i] = right[k].get();
                    taken[k - r] = true;
                    break;
                }
        for (std::size_t i = l; i < lEnd && foldCase; ++i) {
            if (partner[i])
                continue;
            for (std::size_t k = r; k < rEnd; ++k)
                if (!taken[k - r]) {
                    partner[i] = right[k].get();
                    taken[k - r] = true;
                    break;
                }
        }
        l = lEnd;
        r = rEnd;
    }
    return partner;
}

// Covers a folder listed on one side only: its children look one-sided, although the other side is
// merely unknown. Only Existence is changed; flags and comments stay as they were.
void MarkUnknownBelow(TFolderDiffItem *pair)
{
    for (TFolderDiffItem *child : pair->ChildrenItems) {
        child->Existence = esUnk;
        MarkUnknownBelow(child);
    }
}

} // namespace

// Returns each parent before its children, using a stack instead of recursion. Roots and children
// are pushed in reverse, so the first one is popped first.
std::vector<TFolderDiffItem *> TDirComparison::TreeOrder() const
{
    std::vector<TFolderDiffItem *> order;
    order.reserve(Pairs.size());
    std::vector<TFolderDiffItem *> stack(Roots.rbegin(), Roots.rend());
    while (!stack.empty()) {
        TFolderDiffItem *pair = stack.back();
        stack.pop_back();
        order.push_back(pair);
        stack.insert(stack.end(), pair->ChildrenItems.rbegin(), pair->ChildrenItems.rend());
    }
    return order;
}

TRootsCheck CheckCompareRoots(const QString &root1, const QString &root2)
{
    if (root1.isEmpty() || !ZMPosix::IsFolder(root1))
        return rcLeftInvalid;
    if (root2.isEmpty() || !ZMPosix::IsFolder(root2))
        return rcRightInvalid;
    // Canonical paths are compared so that a root reached through a link is still recognised as
    // the same folder or as nested.
    const QString canonical1 = ZMPosix::CanonicalPath(root1), canonical2 = ZMPosix::CanonicalPath(root2);
    if (canonical1 == canonical2)
        return rcSame;
    // The slash makes "/data" contain "/data/x" but not "/database". The root "/" already ends in
    // one and must not get a second.
    const auto inside = [](const QString &inner, const QString &outer) {
        return inner.startsWith(outer == QLatin1String("/") ? outer : outer + QLatin1Char('/'));
    };
    if (inside(canonical1, canonical2) || inside(canonical2, canonical1))
        return rcNested;
    return rcOk;
}

TContentCompare CompareFileContents(const QString &file1, const QString &file2)
{
    switch (ZMPosix::CompareFileBytes(file1, file2)) {
    case 1: return ccSame;
    case 0: return ccDifferent;
    default: return ccError; // never taken for equal content
    }
}

std::unique_ptr<TDirComparison> CompareFolders(const QString &root1, const QString &root2,
                                               const TDirCompareOptions &options, TZMJob &job)
{
    auto result = std::make_unique<TDirComparison>();
    result->Root1 = ExcludeTrailingSlash(root1);
    result->Root2 = ExcludeTrailingSlash(root2);
    const auto aborted = [&] {
        result->Aborted = !job.CheckPoint();
        return result->Aborted;
    };

    // The two sides are listed and sorted at the same time, the right one on
    // a thread of its own; each lister touches only its own side.
    const auto listSide = [&](const QString &root, std::vector<std::unique_ptr<TFolderItem>> &items,
                              TDirSideTotals &totals) {
        TSideLister lister(options, job, items);
        lister.ListRoot(root);
        totals = lister.Totals;
        if (!job.IsCancelled())
            std::sort(items.begin(), items.end(), KeyLess);
    };
    // std::ref and std::cref are needed because a thread copies its arguments. The lists passed
    // here must not be read before the join below.
    std::jthread rightSide(listSide, // joined also when the left side throws
                           std::cref(result->Root2), std::ref(result->Items2), std::ref(result->Totals2));
    listSide(result->Root1, result->Items1, result->Totals1);
    rightSide.join();
    if (aborted())
        return result;
    // Replaces the running counts of the listers with the exact number of items, so both listers
    // must have finished.
    job.SetTotals(0, qint64(result->Items1.size() + result->Items2.size()));

    // Where both file systems tell "Docs" from "docs", they are two folders.
    const bool foldCase = !ZMPathHonoursNameCase(result->Root1) || !ZMPathHonoursNameCase(result->Root2);
    const std::vector<TFolderItem *> partner = PairItems(result->Items1, result->Items2, foldCase);
    const TPairComparer comparer(options, result->Root1, result->Root2);
    auto &pairs = result->Pairs;
    pairs.reserve(result->Items1.size() + result->Items2.size());
    for (std::size_t i = 0; i < result->Items1.size(); ++i) {
        auto pair = std::make_unique<TFolderDiffItem>();
        pair->FolderItem1 = result->Items1[i].get();
        pair->FolderItem2 = partner[i];
        // The hit marks set here tell the next loop which right items are taken. With 3 left
        // items, 4 right items and 2 matches, this loop makes 3 pairs and the next one adds 2.
        pair->FolderItem1->InternalHit = true;
        if (partner[i])
            partner[i]->InternalHit = true;
        pairs.push_back(std::move(pair));
    }
    for (const auto &item : result->Items2) {
        if (!item->InternalHit) {
            auto pair = std::make_unique<TFolderDiffItem>();
            pair->FolderItem2 = item.get();
            pairs.push_back(std::move(pair));
        }
    }
    // Pairs are independent of each other: their contents are compared on
    // several threads, which keeps more than one read in flight.
    // They go out in runs of a few, each run counted once.
    constexpr std::size_t RunLength = 16;
    std::vector<std::size_t> runStarts;
    // 40 pairs give the starts 0, 16 and 32; the last run ends at 39 because the end is capped at
    // the number of pairs.
    for (std::size_t i = 0; i < pairs.size(); i += RunLength)
        runStarts.push_back(i);
    QtConcurrent::blockingMap(runStarts, [&](std::size_t start) {
        qint64 done = 0;
        for (std::size_t i = start; i < std::min(start + RunLength, pairs.size()) && job.CheckPoint(); ++i) {
            TFolderDiffItem &pair = *pairs[i];
            comparer.Compare(pair);
            // Counts items, not pairs, to agree with the total set above: a two-sided pair adds 2,
            // a one-sided pair 1.
            done += (pair.FolderItem1 ? 1 : 0) + (pair.FolderItem2 ? 1 : 0);
        }
        job.AddProcessed(0, done);
    });
    if (aborted())
        return result;

    // The tree: a pair's parent is the pair of its left item's folder, else
    // that of its right item's folder.
    std::unordered_map<const TFolderItem *, TFolderDiffItem *> pairOf;
    // Both items of a pair lead to the same pair, so a child found on one side only still lands
    // under the folder shared by both sides.
    for (const auto &pair : pairs) {
        if (pair->FolderItem1)
            pairOf[pair->FolderItem1] = pair.get();
        if (pair->FolderItem2)
            pairOf[pair->FolderItem2] = pair.get();
    }
    const auto parentPair = [&](const TFolderItem *item) -> TFolderDiffItem * {
        if (!item || !item->ParentItem)
            return nullptr;
        const auto it = pairOf.find(item->ParentItem);
        return it == pairOf.end() ? nullptr : it->second;
    };
    for (const auto &pair : pairs) {
        TFolderDiffItem *parent = parentPair(pair->FolderItem1);
        if (!parent)
            parent = parentPair(pair->FolderItem2);
        if (parent) {
            pair->ParentItem = parent;
            pair->Row = int(parent->ChildrenItems.size());
            parent->ChildrenItems.push_back(pair.get());
        }
    }

    // Folders first, then by name in the user's collation (one sort key per pair).
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Moving the unique_ptrs leaves the pairs at their addresses, so the parent and child pointers
    // set above stay valid. Until they are moved back, the entries of pairs are null and must not
    // be read.
    std::vector<std::pair<QCollatorSortKey, std::unique_ptr<TFolderDiffItem>>> keyed;
    keyed.reserve(pairs.size());
    for (auto &pair : pairs) {
        QCollatorSortKey key = collator.sortKey(pair->DisplayName);
        keyed.emplace_back(std::move(key), std::move(pair));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.second->IsFolder != b.second->IsFolder)
            return a.second->IsFolder;
        return a.first.compare(b.first) < 0;
    });
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = std::move(keyed[i].second);
    for (const auto &pair : pairs) {
        if (!pair->ParentItem) {
            pair->Row = int(result->Roots.size());
            result->Roots.push_back(pair.get());
        }
    }
    // Below an unlisted folder nothing has a status.
    for (const auto &pair : pairs)
        if (pair->Existence == esUnk)
            MarkUnknownBelow(pair.get());
    return result;
}

// ---------------------------------------------------------------------------

TTrdCompare::TTrdCompare(const QString &root1, const QString &root2, const TDirCompareOptions &options,
                         QObject *parent)
    : QObject(parent), FRoot1(root1), FRoot2(root2), FOptions(options), FJob(new TZMJob(this))
{
    FJob->SetProgressInterval(500);
}

bool TTrdCompare::Start()
{
    // The work captures this, so the object must stay alive while the job runs. FResult is written
    // inside the job and may be read only after it has ended; an aborted comparison is reported as
    // cancelled, not done.
    return FJob->Start([this](TZMJob &job) {
        FResult = CompareFolders(FRoot1, FRoot2, FOptions, job);
        return FResult->Aborted ? TZMJobResult::Cancelled() : TZMJobResult::Done();
    });
}

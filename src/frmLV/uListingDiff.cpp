/*
 * Compares two sets of folder records by name in one pass over each. A hash of the fresh names
 * finds the counterpart of a shown record, and fresh records left unmatched are the new ones.
 */
#include "frmLV/uListingDiff.h"

#include <QHash>

namespace {

// A file rewritten at the same length still differs here through its write time; contents are
// never read.
bool SameFile(const FindData &a, const FindData &b)
{
    return a.nFileSize == b.nFileSize && a.ftLastWriteTime == b.ftLastWriteTime
           && a.dwFileAttributes == b.dwFileAttributes && a.dwUnixMode == b.dwUnixMode;
}

} // namespace

TListingDiff DiffListings(const std::vector<PFSItem> &shown, QList<PFSItem> fresh)
{
    QHash<QString, qsizetype> byName; // a fresh record's place in fresh
    byName.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        byName.insert(fresh[i]->FileData.cFileName, i);
    std::vector<bool> matched(size_t(fresh.size()), false);
    TListingDiff diff;
    for (PFSItem old : shown) {
        if (old->IsUpDir)
            continue;
        const auto it = byName.constFind(old->FileData.cFileName);
        if (it == byName.cend()) {
            diff.Removed.push_back(old);
            continue;
        }
        // Marked before the comparison: an unchanged fresh record is freed just below, and the
        // mark keeps its dead pointer out of Added.
        matched[size_t(it.value())] = true;
        PFSItem now = fresh[it.value()];
        if (SameFile(old->FileData, now->FileData))
            delete now;
        else
            diff.Changed.emplace_back(old, now);
    }
    // In the listing's order, so the result does not depend on the hash's.
    for (qsizetype i = 0; i < fresh.size(); ++i)
        if (!matched[size_t(i)])
            diff.Added.push_back(fresh[i]);
    return diff;
}

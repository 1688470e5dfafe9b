#include "frmLV/uFSItem.h"

#include "Utils/uZMBlockPool.h"
#include "platform/uPathBytes.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

ItemIdList EntryOfName(const QString &name)
{
    return ItemIdList::EntryItem(ZMPathToBytes(name));
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define ZM_FSITEMS_FROM_HEAP 1 // the sanitizer sees each record's own allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZM_FSITEMS_FROM_HEAP 1
#endif
#endif

namespace {

#ifndef ZM_FSITEMS_FROM_HEAP
// Never destroyed: records may still be freed while the program ends.
TZMBlockPool &FSItemPool()
{
    static TZMBlockPool *pool = new TZMBlockPool(sizeof(TFSItem));
    return *pool;
}

// Each thread takes its records' blocks a few dozen at a time: walkers that
// make records side by side do not meet at the pool's lock for each one. The
// blocks a thread has not used yet go back when it ends.
struct TFSItemBlocksAtHand
{
    static constexpr size_t Most = 64;
    void *Blocks[Most];
    size_t Next = 0;
    size_t Count = 0;

    void *Take()
    {
        if (Next == Count) {
            Count = FSItemPool().AllocateMany(Blocks, Most);
            Next = 0;
        }
        return Blocks[Next++];
    }
    ~TFSItemBlocksAtHand()
    {
        for (; Next < Count; ++Next)
            FSItemPool().Free(Blocks[Next]);
    }
};

thread_local TFSItemBlocksAtHand tFSItemBlocks;
#endif

} // namespace

void *TFSItem::operator new(size_t size)
{
#ifdef ZM_FSITEMS_FROM_HEAP
    return ::operator new(size);
#else
    if (size != sizeof(TFSItem))
        return ::operator new(size);
    return tFSItemBlocks.Take();
#endif
}

void TFSItem::operator delete(void *item, size_t size)
{
#ifdef ZM_FSITEMS_FROM_HEAP
    ::operator delete(item, size);
#else
    if (size != sizeof(TFSItem))
        ::operator delete(item, size);
    else
        FSItemPool().Free(item);
#endif
}

namespace {

// Orders records by the 256 KiB of memory they lie in (a slab of the pool),
// rows in the same keeping their order: a radix sort of two passes over the
// address bits above a slab's.
void OrderByMemory(QList<PFSItem> &items)
{
    constexpr int digitBits = 16, firstBit = 18;
    constexpr size_t digits = size_t(1) << digitBits;
    std::vector<PFSItem> other(size_t(items.size()));
    PFSItem *from = items.data(), *to = other.data();
    const size_t n = size_t(items.size());
    std::vector<size_t> start(digits);
    for (int shift = firstBit; shift < firstBit + 2 * digitBits; shift += digitBits) {
        const auto digit = [shift](PFSItem item) { return size_t(reinterpret_cast<std::uintptr_t>(item) >> shift) & (digits - 1); };
        std::fill(start.begin(), start.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++start[digit(from[i])];
        if (start[digit(from[0])] == n)
            continue; // one digit for all: this pass would change nothing
        size_t sum = 0;
        for (size_t &s : start)
            sum += std::exchange(s, sum);
        for (size_t i = 0; i < n; ++i)
            to[start[digit(from[i])]++] = from[i];
        std::swap(from, to);
    }
    if (from != items.data())
        std::copy(from, from + n, items.data());
}

} // namespace

void DeleteFSItems(QList<PFSItem> items)
{
    // Below this the order of the rows serves as well as any.
    constexpr qsizetype orderFrom = 4096;
    if (items.size() >= orderFrom)
        OrderByMemory(items);
    const qsizetype n = items.size();
    const PFSItem *at = items.constData();
    constexpr qsizetype recordAhead = 16, nameAhead = 8;
#ifndef ZM_FSITEMS_FROM_HEAP
    constexpr size_t batch = 64;
    void *blocks[batch];
    size_t held = 0;
#endif
    for (qsizetype i = 0; i < n; ++i) {
        if (i + recordAhead < n) {
            if (const char *record = reinterpret_cast<const char *>(at[i + recordAhead])) {
                __builtin_prefetch(record, 1);
                __builtin_prefetch(record + 64, 1);
                __builtin_prefetch(record + 128, 1);
            }
        }
        if (i + nameAhead < n) {
            if (const PFSItem next = at[i + nameAhead])
                __builtin_prefetch(next->FileData.cFileName.data_ptr().d_ptr(), 1);
        }
        const PFSItem item = at[i];
        if (!item)
            continue;
#ifdef ZM_FSITEMS_FROM_HEAP
        delete item;
#else
        item->~TFSItem();
        blocks[held++] = item;
        if (held == batch) {
            FSItemPool().FreeMany(blocks, held);
            held = 0;
        }
#endif
    }
#ifndef ZM_FSITEMS_FROM_HEAP
    if (held > 0)
        FSItemPool().FreeMany(blocks, held);
#endif
}

const TFSItemExtra &TFSItem::Extra() const
{
    static const TFSItemExtra none;
    return FExtra.Get() ? *FExtra.Get() : none;
}

ItemIdList TFSItem::FullID() const
{
    switch (IDForm) {
    case TFSItemIDForm::Relative: return Parent ? Parent->ID.Appended(Extra().OwnID) : Extra().OwnID;
    case TFSItemIDForm::FromName: return Parent ? Parent->ID.Appended(EntryOfName(FileData.cFileName)) : ItemIdList();
    case TFSItemIDForm::Absolute: break;
    }
    return Extra().OwnID;
}

ItemIdList TFSItem::ID() const
{
    switch (IDForm) {
    case TFSItemIDForm::Relative: return Extra().OwnID;
    case TFSItemIDForm::FromName: return EntryOfName(FileData.cFileName);
    case TFSItemIDForm::Absolute: break;
    }
    return Extra().OwnID.Last();
}

QString TFSItem::FullPath() const
{
    const QString &ownPath = Extra().OwnPath;
    if (ownPath.isNull() && IDForm == TFSItemIDForm::FromName && Parent && !Parent->Path.isEmpty())
        return Parent->Path + FileData.cFileName;
    return ownPath;
}

void TFSItem::SetFullID(const ItemIdList &list)
{
    IDForm = TFSItemIDForm::Absolute;
    if (list.IsNone() && !FExtra.Get())
        return; // none is what an item without extra fields reads
    ExtraToWrite().OwnID = list;
}

void TFSItem::SetFullPath(const QString &path)
{
    if (path.isNull() && !FExtra.Get())
        return; // null is what an item without extra fields reads
    ExtraToWrite().OwnPath = path;
}

TFSItemMatcher::TFSItemMatcher(const ItemIdList &list) : FList(list)
{
    if (list.Count() > 0 && list.Kind(list.Count() - 1) == TItemKind::Entry) {
        FParentList = list.Parent();
        FName = ZMPathFromBytes(list.EntryName(list.Count() - 1));
    }
}

bool TFSItemMatcher::Matches(const TFSItem &item) const
{
    if (FList.IsNone())
        return false;
    if (item.IDForm != TFSItemIDForm::FromName || !item.Parent)
        return item.FullID() == FList;
    if (FName.isNull() || item.FileData.cFileName != FName)
        return false;
    if (item.Parent.get() != FLastParent) { // siblings share their parent: compared once
        FLastParent = item.Parent.get();
        FLastParentMatches = item.Parent->ID == FParentList;
    }
    return FLastParentMatches;
}

void PrepareHandlerEntryForListing(TFSItem &item, const QString &nameText)
{
    if (item.FileData.dwFileAttributes == 0)
        item.FileData.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    item.FileData.nFileSize = quint64(std::max<qint64>(item.Extra().UnpSize, 0));
    item.FileData.cFileName = nameText;
    item.SetFullID(ItemIdList());
}

PFSItem HandlerEntryForListing(TFSItem &entry, const QString &nameText)
{
    PrepareHandlerEntryForListing(entry, nameText);
    return new TFSItem(entry);
}

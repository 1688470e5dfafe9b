/*
 * Hands out equal blocks carved from large aligned slabs and takes them back from any thread under
 * one lock. Slabs that still have a free block form a doubly linked list from whose head blocks
 * are taken; a full slab is in no list and returns to it with its first freed block. A slab whose
 * last block comes back is kept as the single spare, or given back to the system when there is a
 * spare already.
 */
#include "Utils/uZMBlockPool.h"

#include "platform/uProcessMemory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

// A slab starts with this header; its blocks follow. Slabs are aligned to
// their size, so a block finds its slab by masking its address.
struct TZMBlockPool::TSlab
{
    TSlab *Prev = nullptr;
    TSlab *Next = nullptr;
    void *FreeList = nullptr; // freed blocks, each holding the next one's address
    char *Unused = nullptr;   // the first block never handed out
    char *End = nullptr;      // after the last block
    size_t Live = 0;          // blocks handed out and not freed
    bool WithRoom = false;    // linked in FWithRoom

    char *First() { return reinterpret_cast<char *>(this) + HeaderBytes; }
    static constexpr size_t HeaderBytes = 64;
};

static_assert(sizeof(TZMBlockPool::SlabBytes) && (TZMBlockPool::SlabBytes & (TZMBlockPool::SlabBytes - 1)) == 0,
              "slabs are found by masking: their size is a power of two");

namespace {

// At least a pointer must fit, because a freed block stores the next one's address in itself. A
// size of 100 gives 115 & ~15 = 112.
size_t RoundedBlockSize(size_t size) { return (std::max(size, sizeof(void *)) + 15) & ~size_t(15); }

} // namespace

// FBlocksPerSlab is computed from FBlockSize, so FBlockSize must stay declared first. Blocks of
// 112 bytes give (262144 - 64) / 112 = 2340 per slab.
TZMBlockPool::TZMBlockPool(size_t blockSize)
    : FBlockSize(RoundedBlockSize(blockSize)), FBlocksPerSlab((SlabBytes - TSlab::HeaderBytes) / FBlockSize)
{
    static_assert(sizeof(TSlab) <= TSlab::HeaderBytes);
}

TZMBlockPool::~TZMBlockPool()
{
    FreePresentSlab(FKept, SlabBytes);
    for (TSlab *slab = FWithRoom; slab;) {
        // The link lies inside the slab, so it is read before the memory goes.
        TSlab *next = slab->Next;
        if (slab->Live == 0)
            FreePresentSlab(slab, SlabBytes);
        slab = next;
    }
}

void *TZMBlockPool::NewSlabMemory()
{
    void *memory = AllocatePresentSlab(SlabBytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

TZMBlockPool::TSlab *TZMBlockPool::AdoptSlab(void *memory)
{
    auto *slab = new (memory) TSlab;
    slab->Unused = slab->First();
    slab->End = slab->First() + FBlocksPerSlab * FBlockSize;
    ++FSlabs;
    return slab;
}

void TZMBlockPool::LinkWithRoom(TSlab *slab)
{
    slab->Prev = nullptr;
    slab->Next = FWithRoom;
    if (FWithRoom)
        FWithRoom->Prev = slab;
    FWithRoom = slab;
    slab->WithRoom = true;
}

void TZMBlockPool::UnlinkWithRoom(TSlab *slab)
{
    (slab->Prev ? slab->Prev->Next : FWithRoom) = slab->Next;
    if (slab->Next)
        slab->Next->Prev = slab->Prev;
    slab->Prev = slab->Next = nullptr;
    slab->WithRoom = false;
}

void *TZMBlockPool::Allocate()
{
    void *block = nullptr;
    AllocateMany(&block, 1);
    return block;
}

size_t TZMBlockPool::AllocateMany(void **blocks, size_t count)
{
    std::unique_lock lock(FLock);
    size_t taken = 0;
    while (taken < count) {
        TSlab *slab = FWithRoom;
        if (!slab && FKept) {
            slab = std::exchange(FKept, nullptr);
            LinkWithRoom(slab);
        } else if (!slab) {
            if (taken > 0)
                break; // what is at hand serves; the next call makes the slab
            lock.unlock();
            void *memory = NewSlabMemory(); // may throw: nothing taken yet
            lock.lock();
            // Other threads may have freed blocks or added slabs while the lock was open; the new
            // slab is simply put in front of theirs.
            slab = AdoptSlab(memory);
            LinkWithRoom(slab);
        }
        while (taken < count && slab->FreeList) {
            blocks[taken++] = slab->FreeList;
            slab->FreeList = *static_cast<void **>(slab->FreeList);
            ++slab->Live;
        }
        while (taken < count && slab->Unused != slab->End) {
            blocks[taken++] = slab->Unused;
            slab->Unused += FBlockSize;
            ++slab->Live;
        }
        // Only slabs with a block to give may stay in the list: the loop relies on the head
        // yielding at least one.
        if (!slab->FreeList && slab->Unused == slab->End)
            UnlinkWithRoom(slab);
    }
    return taken;
}

void TZMBlockPool::Free(void *block)
{
    if (!block)
        return;
    std::lock_guard lock(FLock);
    FreeLocked(block);
}

void TZMBlockPool::FreeMany(void *const *blocks, size_t count)
{
    std::lock_guard lock(FLock);
    for (size_t i = 0; i < count; ++i)
        if (blocks[i])
            FreeLocked(blocks[i]);
}

void TZMBlockPool::FreeLocked(void *block)
{
    // Works only for blocks of this pool, whose slabs start at multiples of 256 KiB: clearing the
    // low 18 bits gives the header.
    auto *slab = reinterpret_cast<TSlab *>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(SlabBytes - 1));
    *static_cast<void **>(block) = slab->FreeList;
    slab->FreeList = block;
    if (--slab->Live > 0) {
        if (!slab->WithRoom)
            LinkWithRoom(slab);
        return;
    }
    // A slab of a single block goes from full to empty at once and was not linked.
    if (slab->WithRoom)
        UnlinkWithRoom(slab);
    if (FKept) {
        FreePresentSlab(slab, SlabBytes);
        --FSlabs;
        return;
    }
    // With nothing in use the old chain is dropped and carving starts over from the first block.
    slab->FreeList = nullptr;
    slab->Unused = slab->First();
    FKept = slab;
}

size_t TZMBlockPool::SlabCount() const
{
    std::lock_guard lock(FLock);
    return FSlabs;
}

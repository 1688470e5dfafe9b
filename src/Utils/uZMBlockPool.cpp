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

size_t RoundedBlockSize(size_t size) { return (std::max(size, sizeof(void *)) + 15) & ~size_t(15); }

} // namespace

TZMBlockPool::TZMBlockPool(size_t blockSize)
    : FBlockSize(RoundedBlockSize(blockSize)), FBlocksPerSlab((SlabBytes - TSlab::HeaderBytes) / FBlockSize)
{
    static_assert(sizeof(TSlab) <= TSlab::HeaderBytes);
}

TZMBlockPool::~TZMBlockPool()
{
    FreePresentSlab(FKept, SlabBytes);
    for (TSlab *slab = FWithRoom; slab;) {
        TSlab *next = slab->Next;
        if (slab->Live == 0)
            FreePresentSlab(slab, SlabBytes);
        slab = next;
    }
}

TZMBlockPool::TSlab *TZMBlockPool::NewSlab()
{
    void *memory = AllocatePresentSlab(SlabBytes);
    if (!memory)
        throw std::bad_alloc();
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
    std::lock_guard lock(FLock);
    TSlab *slab = FWithRoom;
    if (!slab) {
        slab = FKept ? std::exchange(FKept, nullptr) : NewSlab();
        LinkWithRoom(slab);
    }
    void *block;
    if (slab->FreeList) {
        block = slab->FreeList;
        slab->FreeList = *static_cast<void **>(block);
    } else {
        block = slab->Unused;
        slab->Unused += FBlockSize;
    }
    ++slab->Live;
    if (!slab->FreeList && slab->Unused == slab->End)
        UnlinkWithRoom(slab);
    return block;
}

void TZMBlockPool::Free(void *block)
{
    if (!block)
        return;
    auto *slab = reinterpret_cast<TSlab *>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(SlabBytes - 1));
    std::lock_guard lock(FLock);
    *static_cast<void **>(block) = slab->FreeList;
    slab->FreeList = block;
    if (--slab->Live > 0) {
        if (!slab->WithRoom)
            LinkWithRoom(slab);
        return;
    }
    if (slab->WithRoom)
        UnlinkWithRoom(slab);
    if (FKept) {
        FreePresentSlab(slab, SlabBytes);
        --FSlabs;
        return;
    }
    slab->FreeList = nullptr;
    slab->Unused = slab->First();
    FKept = slab;
}

size_t TZMBlockPool::SlabCount() const
{
    std::lock_guard lock(FLock);
    return FSlabs;
}

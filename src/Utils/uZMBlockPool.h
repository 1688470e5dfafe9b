#pragma once
// Blocks of one size for records made by the hundred thousand (a listing's or
// a search's rows), carved from large slabs instead of one heap allocation
// each: no allocator header per block, and a worker that makes many of them
// does not grow its heap a page at a time, with a system call and a page
// fault every few records (a slab's pages are made present at once). A slab
// with no block in use any more goes back to the system, but one kept for the
// next records.
//
// Thread rules: Allocate and Free may be called from any thread; a block may
// be freed on another thread than the one that allocated it.
#include <cstddef>
#include <mutex>

class TZMBlockPool
{
public:
    // blockSize is rounded up to 16 bytes; a block is aligned to 16.
    explicit TZMBlockPool(size_t blockSize);
    ~TZMBlockPool(); // every block must have been freed
    TZMBlockPool(const TZMBlockPool &) = delete;
    TZMBlockPool &operator=(const TZMBlockPool &) = delete;

    void *Allocate(); // throws std::bad_alloc when no slab can be had
    // Up to count blocks at once, under one lock (a thread that makes many
    // records keeps a few at hand): gives how many it wrote to blocks, at
    // least one; throws std::bad_alloc when not even one can be had.
    size_t AllocateMany(void **blocks, size_t count);
    void Free(void *block);
    // Frees count blocks under one lock (a list of records dropped at once).
    void FreeMany(void *const *blocks, size_t count);

    // Slabs held now, in use or kept.
    size_t SlabCount() const;
    size_t BlocksPerSlab() const { return FBlocksPerSlab; }
    static constexpr size_t SlabBytes = 256 * 1024;

private:
    struct TSlab;
    // A new slab's pages are made present before the lock is taken, so that
    // other threads go on taking blocks meanwhile.
    static void *NewSlabMemory();
    TSlab *AdoptSlab(void *memory);
    void LinkWithRoom(TSlab *slab);
    void UnlinkWithRoom(TSlab *slab);
    void FreeLocked(void *block);

    const size_t FBlockSize;
    const size_t FBlocksPerSlab;
    mutable std::mutex FLock;
    TSlab *FWithRoom = nullptr; // slabs with a free block, the one to take from first
    TSlab *FKept = nullptr;     // an empty slab kept for the next blocks
    size_t FSlabs = 0;
};

#pragma once
// The memory of this process as the system sees it, and giving back what the
// allocator keeps after big transient allocations.
// Any thread.
#include <QtGlobal>

#include <memory>

// Bytes of this process resident in memory (its RSS); 0 when unknown.
qint64 ProcessResidentBytes();
// The most this process has had resident since it started.
qint64 ProcessPeakResidentBytes();
// User and system CPU time this process has used so far, in microseconds,
// all its threads together.
qint64 ProcessCpuMicroseconds();
// Hands the free memory every allocator arena keeps back to the system, on a
// pooled thread (the walk over the free blocks of a big heap takes tens of
// milliseconds); a request while one runs is dropped. The allocator keeps
// freed blocks for reuse, and after a big listing and its sort most of the
// transient copies would stay resident for nothing: call it once the big
// allocations have settled, not per item.
void ReleaseFreedHeap();

// Memory for an allocator of many small records: bytes (a power of two, a
// multiple of the page size) aligned to their own size, with every page made
// present at once: a slab filled record by record would otherwise take a page
// fault every few records. Null when the system gives none.
void *AllocatePresentSlab(size_t bytes);
void FreePresentSlab(void *slab, size_t bytes);
// A block in a mapping of its own, for a buffer that grows by doubling to
// megabytes as it is written: made with block null, grown (or shrunk) with
// its current size in bytes. Its pages move to the larger range as they are,
// where the allocator would copy them into fresh memory whose every page is
// then written (and faulted) at once, in the heap's large pages. The pages
// beyond what was written cost nothing until they are. Null when the system
// gives none (the block is then unchanged).
void *ResizeMappedBlock(void *block, size_t bytes, size_t newBytes);
void FreeMappedBlock(void *block, size_t bytes);

// Memory about to be written from end to end (a text's lines) would take a
// page fault every few kilobytes. LargePagesFor asks for large pages for a
// range that holds one, where the system offers them for the asking, and
// gives their size (0: none asked for); MakeMemoryPresent then makes the
// whole pages of a part present at once, a part at a time as the writing
// goes on, so that a part never written costs nothing. Only hints: nothing
// changes where they fail.
size_t LargePagesFor(void *start, size_t bytes);
void MakeMemoryPresent(void *start, size_t bytes);

// The same on a thread of the global pool, for memory that is written whole a
// moment later (a window's picture before its first paint), a part at a time:
// its pages are made present and read once by the process itself (some
// virtual machines map a page for the process only at its first touch from
// it, made present or not); nothing in them changes. Stop() ends the work at
// the part being done and waits for it: from then on the range is not
// touched, and its owner may write to it, free or unmap it. The destructor
// stops too.
class TMemoryPresentAhead
{
public:
    TMemoryPresentAhead(void *start, size_t bytes);
    ~TMemoryPresentAhead();
    TMemoryPresentAhead(const TMemoryPresentAhead &) = delete;
    TMemoryPresentAhead &operator=(const TMemoryPresentAhead &) = delete;

    void Stop();

private:
    struct TWork;
    std::shared_ptr<TWork> FWork; // shared with the worker, which may outlive the stop
};

// A window's start makes megabytes of small allocations in the main heap,
// which grows a little at a time, each new page taking a fault. Called first
// thing, this grows the heap by bytes (under 32 MiB) at once and asks large
// pages for it, so that the start takes a fault per 2 MiB. The space not
// written costs no memory.
void GrowMainHeapAhead(size_t bytes);

#pragma once
// The memory of this process as the system sees it, and giving back what the
// allocator keeps after big transient allocations.
// Any thread.
#include <QtGlobal>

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

// Makes the whole pages within [start, start + bytes) present at once, in
// large pages where the range holds one and the system offers them for the
// asking: memory about to be written from end to end (a text's lines) would
// otherwise take a page fault every few kilobytes. Only a hint: nothing
// changes where it fails.
void MakeMemoryPresent(void *start, size_t bytes);

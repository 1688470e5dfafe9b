#include "platform/uProcessMemory.h"

#include <QByteArray>
#include <QList>
#include <QThreadPool>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {
// The text of a small file of /proc, empty when it cannot be read.
QByteArray ProcText(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    return got > 0 ? QByteArray(text, qsizetype(got)) : QByteArray();
}
} // namespace

qint64 ProcessResidentBytes()
{
    // Second field of statm: resident pages.
    const QList<QByteArray> fields = ProcText("/proc/self/statm").split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

qint64 ProcessPeakResidentBytes()
{
    // "VmHWM:   123456 kB": the high-water mark, current to the moment it is read.
    const QByteArray status = ProcText("/proc/self/status");
    const qsizetype at = status.indexOf("\nVmHWM:");
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at + 1);
    return status.mid(at + 7, end - at - 7).replace("kB", "").trimmed().toLongLong() * 1024;
}

qint64 ProcessCpuMicroseconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    auto micros = [](const timeval &t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void ReleaseFreedHeap()
{
    static std::atomic<bool> running{false};
    if (running.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        ::malloc_trim(0);
        running = false;
    });
}

void *AllocatePresentSlab(size_t bytes)
{
    // Twice the size, then the parts before and after the aligned slab go back.
    const size_t mapped = bytes * 2;
    void *memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + bytes - 1) & ~uintptr_t(bytes - 1);
    if (aligned > start)
        ::munmap(memory, aligned - start);
    if (const size_t after = start + mapped - (aligned + bytes))
        ::munmap(reinterpret_cast<void *>(aligned + bytes), after);
    // One call for all its pages; a kernel without it faults them one by one.
    MakeMemoryPresent(reinterpret_cast<void *>(aligned), bytes);
    return reinterpret_cast<void *>(aligned);
}

void FreePresentSlab(void *slab, size_t bytes)
{
    if (slab)
        ::munmap(slab, bytes);
}

namespace {
size_t WholePagesOf(size_t bytes)
{
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    return (std::max<size_t>(bytes, 1) + page - 1) & ~(page - 1);
}
} // namespace

void *ResizeMappedBlock(void *block, size_t bytes, size_t newBytes)
{
    void *moved = block ? ::mremap(block, WholePagesOf(bytes), WholePagesOf(newBytes), MREMAP_MAYMOVE)
                        : ::mmap(nullptr, WholePagesOf(newBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return moved == MAP_FAILED ? nullptr : moved;
}

void FreeMappedBlock(void *block, size_t bytes)
{
    if (block)
        ::munmap(block, WholePagesOf(bytes));
}

namespace {
constexpr uintptr_t LargePageBytes = 2 * 1024 * 1024;

// The whole pages within [start, start + bytes); false when there is none.
bool WholePages(void *start, size_t bytes, uintptr_t &first, uintptr_t &end)
{
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    first = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
    return end > first;
}
} // namespace

size_t LargePagesFor(void *start, size_t bytes)
{
    uintptr_t first = 0, end = 0;
    // Asked for a smaller range, the system would split the allocator's heap
    // into areas of their own for nothing.
    if (!WholePages(start, bytes, first, end) || end - first < LargePageBytes)
        return 0;
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    return LargePageBytes;
}

void MakeMemoryPresent(void *start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    uintptr_t first = 0, end = 0;
    if (WholePages(start, bytes, first, end))
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

void GrowMainHeapAhead(size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // glibc serves a block this big from a mapping of its own, and once such
    // a block is freed it serves blocks up to its size (32 MiB at most) from
    // the heap: its documented dynamic threshold. The second block therefore
    // grows the heap by the whole size in one step and, freed, stays as free
    // space at the heap's top, where the small allocations are carved from.
    const auto keep = [](void *block) { asm volatile("" : : "r"(block) : "memory"); }; // not optimised away
    void *mapped = std::malloc(bytes);
    keep(mapped);
    std::free(mapped);
    const auto before = reinterpret_cast<uintptr_t>(::sbrk(0));
    void *fromHeap = std::malloc(bytes);
    keep(fromHeap);
    const auto after = reinterpret_cast<uintptr_t>(::sbrk(0));
    // Asked before anything but the block's two ends is written: a large
    // page is only given to a range that has no small page in it yet.
    const uintptr_t first = (before + LargePageBytes - 1) & ~(LargePageBytes - 1);
    const uintptr_t end = after & ~(LargePageBytes - 1);
    if (after > before && end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    std::free(fromHeap);
#else
    (void)bytes;
#endif
}

struct TMemoryPresentAhead::TWork
{
    std::mutex Lock; // held while a part is done
    bool Stopped = false;
};

namespace {
constexpr uintptr_t PresentAheadPart = 256 * 1024;

void ReadEachPage(uintptr_t first, uintptr_t end)
{
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    for (uintptr_t at = first; at < end; at += page)
        (void)*reinterpret_cast<const volatile unsigned char *>(at);
}
} // namespace

TMemoryPresentAhead::TMemoryPresentAhead(void *start, size_t bytes) : FWork(std::make_shared<TWork>())
{
    uintptr_t first = 0, end = 0;
    if (!WholePages(start, bytes, first, end))
        return;
    QThreadPool::globalInstance()->start([work = FWork, first, end] {
        for (uintptr_t at = first; at < end; at += PresentAheadPart) {
            const std::lock_guard lock(work->Lock);
            if (work->Stopped)
                return;
            const uintptr_t partEnd = std::min(end, at + PresentAheadPart);
            MakeMemoryPresent(reinterpret_cast<void *>(at), partEnd - at);
            ReadEachPage(at, partEnd);
        }
    });
}

TMemoryPresentAhead::~TMemoryPresentAhead() { Stop(); }

void TMemoryPresentAhead::Stop()
{
    const std::lock_guard lock(FWork->Lock);
    FWork->Stopped = true;
}

#include "platform/uProcessMemory.h"
#include "zmTestProcess.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr qint64 OneMiB = 1024 * 1024;

TEST(ProcessMemory, ResidentSizeFollowsTouchedMemory)
{
    const qint64 before = ProcessResidentBytes();
    ASSERT_GT(before, 0);
    const qint64 cpuBefore = ProcessCpuMicroseconds();
    std::vector<char> block(size_t(64 * OneMiB));
    std::memset(block.data(), 1, block.size()); // touched, so resident
    EXPECT_GE(ProcessResidentBytes() - before, 60 * OneMiB);
    EXPECT_GE(ProcessPeakResidentBytes(), ProcessResidentBytes());
    EXPECT_GT(ProcessCpuMicroseconds(), cpuBefore);
}

TEST(ProcessMemory, FreedSmallBlocksGoBackToTheSystemWhenReleased)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed blocks in quarantine: the C library's heap is not in use";
#endif
    // Small blocks come from the heap, which keeps them once freed; block
    // after block freed leaves no top to shrink, only holes to give back.
    std::vector<std::unique_ptr<char[]>> blocks(200000);
    for (auto &block : blocks) {
        block.reset(new char[300]);
        std::memset(block.get(), 1, 300);
    }
    for (size_t i = 0; i + 1 < blocks.size(); ++i) // the last one pins the heap's top
        blocks[i].reset();
    const qint64 kept = ProcessResidentBytes();

    ReleaseFreedHeap();
    QElapsedTimer waited;
    waited.start();
    while (ProcessResidentBytes() > kept - 40 * OneMiB && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_LE(ProcessResidentBytes(), kept - 40 * OneMiB);
}
// Pages of [start, start + bytes) resident in memory.
size_t ResidentPages(void *start, size_t bytes)
{
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (::mincore(start, bytes, resident.data()) != 0)
        return 0;
    size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

void *MapBytes(size_t bytes)
{
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

TEST(ProcessMemory, MemoryMadePresentAheadIsPresentWhole)
{
    const size_t bytes = 8 * OneMiB + 12345; // the last part is a short one
    void *memory = MapBytes(bytes);
    ASSERT_TRUE(memory);
    {
        TMemoryPresentAhead ahead(memory, bytes);
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    }
    EXPECT_EQ(ResidentPages(memory, bytes), bytes / size_t(::sysconf(_SC_PAGESIZE)));
    ::munmap(memory, bytes);
}

TEST(ProcessMemory, AMappedBlockKeepsWhatItHoldsAsItGrowsAndTakesNoPagesItDidNotWrite)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    size_t bytes = 32 * 1024 + 8; // not whole pages
    auto *block = static_cast<unsigned char *>(ResizeMappedBlock(nullptr, 0, bytes));
    ASSERT_TRUE(block);
    for (size_t i = 0; i < bytes; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    // Doubled up to 8 MiB, as a buffer written row by row grows: each time
    // the new half gets a row at its start only.
    while (bytes < 8 * OneMiB) {
        const size_t larger = bytes * 2;
        auto *grown = static_cast<unsigned char *>(ResizeMappedBlock(block, bytes, larger));
        ASSERT_TRUE(grown);
        block = grown;
        block[bytes] = 0xA5;
        bytes = larger;
    }
    for (size_t i = 0; i < 32 * 1024 + 8; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
    for (size_t at = 32 * 1024 + 8; at < bytes; at *= 2)
        EXPECT_EQ(block[at], 0xA5) << at;
    // The written pages only (the first 32 KiB and one per doubling), not 8
    // MiB; a system that gives large pages unasked gives 2 MiB per write.
    std::string largePages;
    if (FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re")) {
        char text[128] = {};
        largePages = std::fgets(text, sizeof text, f) ? text : "";
        std::fclose(f);
    }
    if (largePages.find("[always]") == std::string::npos)
        EXPECT_LT(ResidentPages(block, bytes), 128 * 1024 / page);
    FreeMappedBlock(block, bytes);
}

TEST(ProcessMemory, MemoryMadePresentAheadIsNotTouchedOnceStoppedAndMayBeUnmapped)
{
    // A worker that went on after the stop would make more pages present,
    // or crash on the range unmapped right after it.
    const size_t bytes = 64 * OneMiB;
    for (int round = 0; round < 8; ++round) {
        void *memory = MapBytes(bytes);
        ASSERT_TRUE(memory);
        auto ahead = std::make_unique<TMemoryPresentAhead>(memory, bytes);
        QElapsedTimer waited;
        waited.start();
        while (ResidentPages(memory, bytes) == 0 && waited.elapsed() < 30000)
            QThread::yieldCurrentThread();
        ahead->Stop();
        const size_t atStop = ResidentPages(memory, bytes);
        EXPECT_GT(atStop, 0u);
        if (round % 2 == 0) { // the owner unmaps at once
            ::munmap(memory, bytes);
            ahead.reset();
            continue;
        }
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        EXPECT_EQ(ResidentPages(memory, bytes), atStop);
        ahead.reset();
        ::munmap(memory, bytes);
    }
}

// The flags the system keeps for the mapping that holds address, from /proc.
std::string FlagsOfMappingAt(uintptr_t address)
{
    std::string smaps;
    const int fd = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    char chunk[65536];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        smaps.append(chunk, size_t(got));
    if (fd >= 0)
        ::close(fd);
    bool inside = false;
    for (size_t at = 0, end; at < smaps.size(); at = end + 1) {
        end = smaps.find('\n', at);
        const std::string line = smaps.substr(at, end - at);
        if (char *dash = nullptr; std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos) {
            const uintptr_t low = std::strtoull(line.c_str(), &dash, 16);
            const uintptr_t high = std::strtoull(dash + 1, nullptr, 16);
            inside = low <= address && address < high;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
        if (end == std::string::npos)
            break;
    }
    return {};
}

TEST(ProcessMemory, TheHeapGrownAheadServesSmallAllocationsAndAsksLargePages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not use the C library's heap";
#endif
    // In a process of its own, where no other test has allocated and freed
    // (a big block freed raises the allocator's threshold for good), and
    // there in a child, so that the checks see only their own allocations.
    if (!ZMTest::RunsFirstInItsProcess())
        return;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uintptr_t MiB = 1024 * 1024;
        const auto before = reinterpret_cast<uintptr_t>(::sbrk(0));
        GrowMainHeapAhead(24 * MiB);
        const auto grown = reinterpret_cast<uintptr_t>(::sbrk(0));
        if (grown - before < 24 * MiB)
            ::_exit(1);
        for (int i = 0; i < 8 * 1024; ++i) // 8 MiB of small blocks, written
            std::memset(std::malloc(1000), 1, 1000);
        if (reinterpret_cast<uintptr_t>(::sbrk(0)) != grown)
            ::_exit(2);
        const bool largePages = ::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0;
        const uintptr_t firstLargePage = (before + 2 * MiB - 1) & ~(2 * MiB - 1);
        if (largePages && FlagsOfMappingAt(firstLargePage).find(" hg") == std::string::npos)
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the heap did not grow by the size; 2: the small blocks grew it again;
    // 3: no large pages were asked for the grown part.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
} // namespace

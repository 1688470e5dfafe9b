#include "platform/uProcessMemory.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
} // namespace

// Blocks carved from slabs: each block is its own (no two overlap, across
// slabs and threads), freed blocks are taken again, and slabs left empty go
// back to the system but one.
#include "Utils/uZMBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Fills each block with a byte of its own, then checks every one still holds it.
void ExpectBlocksApart(const std::vector<void *> &blocks, size_t size)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], int(i % 251), size);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto *bytes = static_cast<const unsigned char *>(blocks[i]);
        ASSERT_TRUE(std::all_of(bytes, bytes + size, [&](unsigned char b) { return b == i % 251; }))
            << "block " << i << " of " << size << " bytes was overwritten";
    }
}

} // namespace

TEST(ZMBlockPool, BlocksOfEverySizeAreAlignedAndApartOverSeveralSlabs)
{
    for (const size_t size : {size_t(1), size_t(24), size_t(216), size_t(4000)}) {
        SCOPED_TRACE(size);
        TZMBlockPool pool(size);
        std::vector<void *> blocks(pool.BlocksPerSlab() * 2 + 3);
        for (void *&block : blocks) {
            block = pool.Allocate();
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        }
        EXPECT_EQ(pool.SlabCount(), 3u);
        ExpectBlocksApart(blocks, size);
        for (void *block : blocks)
            pool.Free(block);
    }
}

TEST(ZMBlockPool, FreedBlocksAreTakenAgainAndEmptySlabsGoBackButOne)
{
    TZMBlockPool pool(216);
    std::vector<void *> blocks(pool.BlocksPerSlab() * 4);
    for (void *&block : blocks)
        block = pool.Allocate();
    ASSERT_EQ(pool.SlabCount(), 4u);

    // A hole in a full slab is filled before a new slab is made.
    void *hole = blocks[pool.BlocksPerSlab() + 5];
    pool.Free(hole);
    EXPECT_EQ(pool.Allocate(), hole);
    EXPECT_EQ(pool.SlabCount(), 4u);

    // Every second block freed: no slab is empty, none goes.
    for (size_t i = 0; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.SlabCount(), 4u);
    for (size_t i = 1; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.SlabCount(), 1u) << "one empty slab is kept, the others go back";

    // The kept slab serves the next blocks, from its start.
    std::vector<void *> again(pool.BlocksPerSlab());
    for (void *&block : again)
        block = pool.Allocate();
    EXPECT_EQ(pool.SlabCount(), 1u);
    ExpectBlocksApart(again, 216);
    for (void *block : again)
        pool.Free(block);
}

TEST(ZMBlockPool, BlocksMadeOnSeveralThreadsAreFreedOnAnother)
{
    TZMBlockPool pool(216);
    constexpr int Threads = 4;
    const size_t perThread = pool.BlocksPerSlab() * 3 / 2;
    std::vector<std::vector<void *>> made(Threads);
    std::vector<std::thread> makers;
    for (int t = 0; t < Threads; ++t)
        makers.emplace_back([&, t] {
            for (size_t i = 0; i < perThread; ++i) {
                void *block = pool.Allocate();
                std::memset(block, t, 216);
                made[size_t(t)].push_back(block);
            }
        });
    for (std::thread &maker : makers)
        maker.join();

    std::set<void *> distinct;
    for (int t = 0; t < Threads; ++t)
        for (void *block : made[size_t(t)]) {
            distinct.insert(block);
            EXPECT_EQ(*static_cast<unsigned char *>(block), t);
        }
    EXPECT_EQ(distinct.size(), Threads * perThread);

    std::thread([&] {
        for (const auto &blocks : made)
            for (void *block : blocks)
                pool.Free(block);
    }).join();
    EXPECT_EQ(pool.SlabCount(), 1u);
}

TEST(ZMBlockPool, BlocksTakenManyAtOnceOnSeveralThreadsAreApartAndAllGoBack)
{
    TZMBlockPool pool(216);
    constexpr int Threads = 4;
    constexpr size_t AtOnce = 50; // no divisor of a slab's blocks: runs cross slab ends
    const size_t perThread = pool.BlocksPerSlab() * 2;
    std::vector<std::vector<void *>> made(Threads);
    std::vector<std::thread> makers;
    for (int t = 0; t < Threads; ++t)
        makers.emplace_back([&, t] {
            std::vector<void *> &mine = made[size_t(t)];
            void *run[AtOnce];
            while (mine.size() < perThread) {
                const size_t got = pool.AllocateMany(run, AtOnce);
                ASSERT_GE(got, 1u);
                ASSERT_LE(got, AtOnce);
                mine.insert(mine.end(), run, run + got);
            }
        });
    for (std::thread &maker : makers)
        maker.join();

    std::vector<void *> all;
    for (const auto &blocks : made)
        all.insert(all.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(std::set<void *>(all.begin(), all.end()).size(), all.size());
    ExpectBlocksApart(all, 216);

    // A hole is filled first, also when taken in a run.
    pool.Free(all[7]);
    void *one[3];
    ASSERT_EQ(pool.AllocateMany(one, 1), 1u);
    EXPECT_EQ(one[0], all[7]);

    for (void *block : all)
        pool.Free(block);
    EXPECT_EQ(pool.SlabCount(), 1u) << "every block taken in a run was counted, and freed";
}

// A list dropped whole frees its blocks many at once, in any order and with
// holes (null entries) among them: each is counted once, the slabs left empty
// go back but one, and what stays in use is untouched.
TEST(ZMBlockPool, BlocksFreedManyAtOnceGoBackAsIfFreedOneByOne)
{
    TZMBlockPool pool(216);
    const size_t perSlab = pool.BlocksPerSlab();
    std::vector<void *> blocks(perSlab * 3 + 10);
    for (void *&block : blocks)
        block = pool.Allocate();
    ASSERT_EQ(pool.SlabCount(), 4u);

    // Every block but the last slab's few, in an order across slabs, with nulls.
    std::vector<void *> dropped;
    std::vector<void *> kept(blocks.end() - 10, blocks.end());
    for (size_t i = 0; i < perSlab; ++i)
        for (size_t slab = 0; slab < 3; ++slab) {
            dropped.push_back(blocks[slab * perSlab + i]);
            if (i % 100 == 0)
                dropped.push_back(nullptr);
        }
    for (size_t at = 0; at < dropped.size(); at += 64)
        pool.FreeMany(dropped.data() + at, std::min<size_t>(64, dropped.size() - at));
    EXPECT_EQ(pool.SlabCount(), 2u) << "three emptied slabs: one kept, two gone; the one still in use stays";
    ExpectBlocksApart(kept, 216);

    // The next blocks come from what was freed: no new slab is made.
    std::vector<void *> again(perSlab);
    for (void *&block : again)
        block = pool.Allocate();
    EXPECT_EQ(pool.SlabCount(), 2u);
    std::vector<void *> live = again;
    live.insert(live.end(), kept.begin(), kept.end());
    EXPECT_EQ(std::set<void *>(live.begin(), live.end()).size(), live.size());
    ExpectBlocksApart(live, 216);
    pool.FreeMany(live.data(), live.size());
    EXPECT_EQ(pool.SlabCount(), 1u);
}

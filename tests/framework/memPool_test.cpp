/*
 * Exercises a fixed-size pool that carves blocks out of one region and keeps them on a free list
 * and a used list. Each case builds its own pool, calls Init before allocating and then reads the
 * lists and block headers directly. Sizes are checked through the arithmetic of rounding to 8 plus
 * one header per block, and freed neighbours are expected to merge until the region is a single
 * block again.
 */
#include "framework/memPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "support/fatalCapture.h"

namespace {

// Distance from the start of a block to its data. It may exceed sizeof(block_s), so address
// arithmetic has to use this value.
constexpr int H = zavMemoryPool::HEADER_SIZE;

int FreeBlocks(const zavMemoryPool &pool) {
    int n = 0;
    for (const zavMemoryPool::block_s *b = pool.FreeHead(); b; b = b->next) {
        n++;
    }
    return n;
}

int UsedBlocks(const zavMemoryPool &pool) {
    int n = 0;
    for (const zavMemoryPool::block_s *b = pool.UsedHead(); b; b = b->next) {
        n++;
    }
    return n;
}

// Inverse of the data pointer: steps back one header. It checks nothing, so it must be given an
// address returned by Malloc.
zavMemoryPool::block_s *BlockOf(void *p) {
    return reinterpret_cast<zavMemoryPool::block_s *>(static_cast<char *>(p) - H);
}

}  // namespace

TEST(MemoryPool, HeaderIsComputedForThisPlatform) {
    EXPECT_GE(H, static_cast<int>(sizeof(zavMemoryPool::block_s)));
    // With headers and rounded sizes both multiples of 8, each block that follows another stays
    // aligned to 8.
    EXPECT_EQ(H % 8, 0);
}

TEST(MemoryPool, InitMakesOneFreeBlock) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(4096));
    const zavMemoryPool::block_s *b = pool.FreeHead();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, pool.FreeTail());
    EXPECT_EQ(b->tag, 0x03151983u);
    EXPECT_EQ(b->data, reinterpret_cast<const char *>(b) + H);
    // One header is already taken from the region, so a pool never offers its full size.
    EXPECT_EQ(b->size, 4096 - H);
    EXPECT_EQ(pool.UsedHead(), nullptr);
    EXPECT_EQ(pool.Usage(), 0);
}

TEST(MemoryPool, InitRefusesARegionWithoutRoom) {
    zavMemoryPool pool;
    EXPECT_FALSE(pool.Init(0));
    // A region of exactly one header would leave a block of zero bytes; 8 more give the smallest
    // size a request can round to.
    EXPECT_FALSE(pool.Init(H));
    EXPECT_TRUE(pool.Init(H + 8));
}

TEST(MemoryPool, RequestsRoundToEightPlusAHeader) {
    struct Case {
        int asked, rounded;
    };
    // Exact multiples stay as they are, others go up: 9 becomes 16, and 100 becomes 13 * 8 = 104.
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {100, 104}};
    for (const Case &c : cases) {
        zavMemoryPool pool;
        ASSERT_TRUE(pool.Init(4096));
        const int freeBefore = pool.FreeHead()->size;
        void *p = pool.Malloc(c.asked, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(BlockOf(p)->size, c.rounded) << c.asked;
        EXPECT_EQ(BlockOf(p)->data, p);
        // Splitting costs the rounded size plus a header for the new block: asking for 9 shrinks
        // the free block by 16 + H.
        EXPECT_EQ(pool.FreeHead()->size, freeBefore - c.rounded - H) << c.asked;
        EXPECT_EQ(pool.Usage(), c.rounded);
    }
}

TEST(MemoryPool, BadSizesAndExhaustion) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(1024));
    EXPECT_FATAL(pool.Malloc(0, "f.cpp", 1), "Assertion failed: size > 0, file ");
    EXPECT_FATAL(pool.Malloc(-5, "f.cpp", 1), "Assertion failed: size > 0, file ");
    // 2000 is already a multiple of 8, so the rounded size named in the message equals the
    // request.
    EXPECT_EQ(zavCatchFatal([&] { pool.Malloc(2000, "f.cpp", 3); }),
              "zavMemoryPool::Malloc: failed on allocation of 2000 bytes (f.cpp:3)");
    // Rounding INT_MAX up must not wrap into a small request.
    EXPECT_EQ(zavCatchFatal([&] { pool.Malloc(INT_MAX, "f.cpp", 4); }),
              "zavMemoryPool::Malloc: failed on allocation of 2147483648 bytes (f.cpp:4)");
    // A pool without Init has no region and reports an ordinary failed allocation.
    zavMemoryPool never;
    EXPECT_EQ(zavCatchFatal([&] { never.Malloc(8, "f.cpp", 5); }),
              "zavMemoryPool::Malloc: failed on allocation of 8 bytes (f.cpp:5)");
}

TEST(MemoryPool, FreeRejectsForeignAndDamagedPointers) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(1024));
    EXPECT_FATAL(pool.Free(nullptr, "f.cpp", 1), "Assertion failed: addr != NULL, file ");
    int outside = 0;
    EXPECT_EQ(zavCatchFatal([&] { pool.Free(&outside, "f.cpp", 2); }),
              "zavMemoryPool::Free: tried to free a pointer without a tag ID (f.cpp:2)");
    char *p = static_cast<char *>(pool.Malloc(64, "f.cpp", 3));
    EXPECT_EQ(zavCatchFatal([&] { pool.Free(p + 16, "f.cpp", 4); }),
              "zavMemoryPool::Free: tried to free a pointer without a tag ID (f.cpp:4)");
    char *saved = BlockOf(p)->data;
    // The tag stays intact here; only the data pointer no longer matches the block's address,
    // which is a separate check with its own message.
    BlockOf(p)->data = p + 8;
    EXPECT_EQ(zavCatchFatal([&] { pool.Free(p, "f.cpp", 5); }), "zavMemoryPool::Free: failed (f.cpp:5)");
    // Once repaired, the block frees normally and merges with the rest of the region, leaving one
    // free block.
    BlockOf(p)->data = saved;
    pool.Free(p, "f.cpp", 6);
    EXPECT_EQ(FreeBlocks(pool), 1);
}

TEST(MemoryPool, NeighboursMergeInEitherOrder) {
    // Three blocks a, b, c in address order; free two neighbours, then the rest.
    struct Case {
        const char *order;  // indices into {a, b, c}
        int freeAfterTwo;
    };
    // With "01", a and b join while c, still in use, keeps them from the remainder: 2 free blocks.
    // With "12", b, c and the remainder become 1. With "02", c joins the remainder and a stays
    // alone: 2.
    const Case cases[] = {{"01", 2}, {"10", 2}, {"12", 1}, {"21", 1}, {"02", 2}};
    for (const Case &c : cases) {
        zavMemoryPool pool;
        ASSERT_TRUE(pool.Init(2048));
        void *blocks[3];
        for (void *&b : blocks) {
            b = pool.Malloc(40, __FILE__, __LINE__);
        }
        pool.Free(blocks[c.order[0] - '0'], __FILE__, __LINE__);
        pool.Free(blocks[c.order[1] - '0'], __FILE__, __LINE__);
        // The region's remainder after c is free too; freeing next to it merges.
        EXPECT_EQ(FreeBlocks(pool), c.freeAfterTwo) << c.order;
        for (const zavMemoryPool::block_s *b = pool.FreeHead(); b && b->next; b = b->next) {
            EXPECT_LT(b->data, b->next->data) << "free list keeps address order";
        }
        pool.FreeAll(__FILE__, __LINE__);
        EXPECT_EQ(FreeBlocks(pool), 1) << c.order;
        // The full size returns only if each merge also gives back the header of the block it
        // swallowed.
        EXPECT_EQ(pool.FreeHead()->size, 2048 - H) << c.order;
        EXPECT_EQ(pool.FreeHead(), pool.FreeTail());
    }
}

TEST(MemoryPool, FirstFitReusesAFreedHole) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(4096));
    void *a = pool.Malloc(200, __FILE__, __LINE__);
    void *b = pool.Malloc(16, __FILE__, __LINE__);
    (void)b;
    pool.Free(a, __FILE__, __LINE__);
    // The remainder at the end has room as well, but the hole left by a comes first in address
    // order and is taken.
    void *c = pool.Malloc(64, __FILE__, __LINE__);
    EXPECT_EQ(c, a);
    // 64 rather than 200: the hole is split, and what is left of it stays free.
    EXPECT_EQ(pool.Usage(), 16 + 64);
    EXPECT_EQ(UsedBlocks(pool), 2);
}

TEST(MemoryPool, FreeAllEmptiesTheUsedList) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(4096));
    for (int i = 1; i <= 10; i++) {
        pool.Malloc(i * 10, __FILE__, __LINE__);
    }
    EXPECT_EQ(UsedBlocks(pool), 10);
    pool.FreeAll(__FILE__, __LINE__);
    EXPECT_EQ(UsedBlocks(pool), 0);
    EXPECT_EQ(pool.Usage(), 0);
    EXPECT_EQ(FreeBlocks(pool), 1);
}

TEST(MemoryPool, DamagedNeighbourTagStopsTheMerge) {
    zavMemoryPool pool;
    ASSERT_TRUE(pool.Init(1024));
    void *a = pool.Malloc(32, __FILE__, __LINE__);
    void *b = pool.Malloc(32, __FILE__, __LINE__);
    pool.Free(a, __FILE__, __LINE__);
    // a lies directly below b and is free, so freeing b has to read this header to merge the two.
    zavMemoryPool::block_s *freeA = BlockOf(a);
    freeA->tag = 0;
    EXPECT_EQ(zavCatchFatal([&] { pool.Free(b, "m.cpp", 9); }),
              "zavMemoryPool::Free: Found a pointer without a tag ID (m.cpp:9)");
}

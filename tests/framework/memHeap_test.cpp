/*
 * Exercises the tagged, linked-list heaps through their public calls, the header in front of each
 * block, the statistics overlay and the operator new of heap objects. Most cases allocate from two
 * private heaps, which the fixture purges afterwards, so list contents do not carry over from case
 * to case; the allocation counter does survive a purge and is compared relatively. Fatal errors
 * are caught as message strings, so one case can provoke several and go on. The statistics cases
 * add a recording host and a text cursor that must be installed before drawing and detached
 * afterwards.
 */
#include "framework/memHeap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "support/fatalCapture.h"
#include "support/frameworkFakes.h"
#include "support/heapHolds.h"

#if defined(ZAV_SANITIZE) || defined(__SANITIZE_ADDRESS__)
// Selects which double-free case is built: AddressSanitizer aborts the process on the read of a
// freed header, so the ordinary check of the fatal message cannot run under it.
#define ZAV_TEST_ASAN 1
#else
#define ZAV_TEST_ASAN 0
#endif

namespace {

// Declaration order counts here: the first heap is expected to get id 10 and the second id 11,
// right behind the ten engine heaps.
zavHeap s_testHeap("test");
zavHeap s_otherHeap("test-other");

// Allocated by a static initialiser: the engine's heaps must already be usable
// (and must not be reset afterwards by a later initialisation).
void *s_earlyBlock = zavMalloc(24, &g_heapStatic);

// What the heap held of it when the tests began: a case that purges the
// static heap (the console variables' own) may run first in a shuffled run.
struct EarlyBlockAtStart : ::testing::Environment {
    // googletest calls this before the first test, whatever order the tests run in. The index -1
    // steps back from the block's memory to the header in front of it, and is read only when the
    // heap still holds the block.
    void SetUp() override {
        held = s_earlyBlock != nullptr && HeapHolds(&g_heapStatic, s_earlyBlock);
        size = held ? static_cast<zavHeapBlock *>(s_earlyBlock)[-1].size : -1;
    }
    bool held = false;
    int64_t size = -1;
};
// Registered from a static initialiser so that it is in place before the tests run. googletest
// owns and deletes the object; this pointer only lets a test read the recorded values.
EarlyBlockAtStart *const s_earlyAtStart =
    static_cast<EarlyBlockAtStart *>(::testing::AddGlobalTestEnvironment(new EarlyBlockAtStart));

// The header lies directly before the memory handed out, so this is valid only for pointers that
// came from a heap allocation, not for pointers into a block.
zavHeapBlock *HeaderOf(void *ptr) { return static_cast<zavHeapBlock *>(ptr) - 1; }

class HeapTest : public ::testing::Test {
protected:
    // Purging also drops blocks that a case leaves allocated on purpose. A case that damages a
    // header or link has to repair it first, because Purge checks the tags.
    void TearDown() override {
        zavPurge(&s_testHeap);
        zavPurge(&s_otherHeap);
    }
};

}  // namespace

TEST(HeapRegistry, EngineHeapsInOrderWithIds) {
    // The position in this table is the expected id, so "static" is 0 and "render" is 9.
    const char *names[] = {"static", "auto",  "file",  "object", "animation",
                           "world",  "model", "sound", "script", "render"};
    zavHeap *h = zavHeap::First();
    // Stops after the ten engine heaps, since the two test heaps follow them in the same chain.
    for (int i = 0; i < 10; i++) {
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h->Name(), names[i]);
        EXPECT_EQ(h->Id(), i);
        h = h->Next();
    }
    EXPECT_EQ(&g_heapStatic, zavHeap::First());
    EXPECT_EQ(&g_heapScript, zavHeap::Find("script"));
    EXPECT_EQ(&g_heapRender, zavHeap::Find("render"));
    EXPECT_EQ(nullptr, zavHeap::Find("nope"));
}

TEST(HeapRegistry, LaterHeapsAppendAtTheTail) {
    EXPECT_EQ(g_heapRender.Next(), &s_testHeap);
    EXPECT_EQ(s_testHeap.Next(), &s_otherHeap);
    // Holds only while no other heap is constructed after these two in the test program.
    EXPECT_EQ(s_otherHeap.Next(), nullptr);
    EXPECT_EQ(s_testHeap.Id(), 10);
    EXPECT_EQ(s_otherHeap.Id(), 11);
}

TEST(HeapRegistry, AllocationDuringStaticInitialisationSurvives) {
    ASSERT_NE(s_earlyBlock, nullptr);
    EXPECT_TRUE(s_earlyAtStart->held) << "the block allocated before main was gone when the tests began";
    EXPECT_EQ(s_earlyAtStart->size, 24);
}

TEST_F(HeapTest, MallocFillsHeaderAndLinksNewestFirst) {
    // The counter is not reset between cases, so only the difference from here is meaningful.
    const int before = s_testHeap.AllocCount();
    void *a = zavHeap::Malloc(10, &s_testHeap, "a.cpp", 1);
    void *b = zavHeap::Malloc(20, &s_testHeap, "b.cpp", 2);
    zavHeapBlock *hb = HeaderOf(b);
    EXPECT_EQ(hb->tag, 0x03151983u);
    EXPECT_EQ(hb->heapId, s_testHeap.Id());
    EXPECT_EQ(hb->size, 20);
    EXPECT_EQ(hb->heap, &s_testHeap);
    EXPECT_EQ(hb->reference, nullptr);
    EXPECT_EQ(hb->prev, nullptr);
    // New blocks go in at the head: b, allocated last, points on to a, and a points back to b.
    EXPECT_EQ(hb->next, HeaderOf(a));
    EXPECT_EQ(HeaderOf(a)->prev, hb);
    EXPECT_EQ(s_testHeap.FirstBlock(), hb);
    EXPECT_EQ(s_testHeap.AllocCount(), before + 2);
    // Usage sums the requested sizes, 10 + 20 = 30, without the headers.
    EXPECT_EQ(zavHeap::Usage(&s_testHeap), 30);
    zavHeap::CheckBlocks(__FILE__, __LINE__);
}

TEST_F(HeapTest, BlocksStaySixteenByteAligned) {
    // A header whose size is a multiple of 16 keeps the memory behind it as aligned as the start
    // of the block; a new header field must preserve that.
    EXPECT_EQ(sizeof(zavHeapBlock) % 16, 0u);
    for (int size = 1; size <= 100; size++) {
        void *p = zavMalloc(size, &s_testHeap);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    }
}

TEST_F(HeapTest, CallocZeroesAReusedDirtyBlock) {
    // Dirty a block, give it back, and take one of the same size.
    void *dirty = zavMalloc(200, &s_testHeap);
    // The pattern makes stale contents visible: if the allocator hands the same memory out again,
    // zeros can come only from Calloc's own clearing.
    std::memset(dirty, 0xAB, 200);
    zavFree(dirty);
    auto *p = static_cast<unsigned char *>(zavCalloc(200, &s_testHeap));
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(p[i], 0) << i;
    }
}

TEST_F(HeapTest, SizeMustBePositive) {
    // Zero is refused like the negative sizes, and INT_MIN covers the far end of the range.
    for (int size : {0, -1, INT_MIN}) {
        EXPECT_FATAL(zavMalloc(size, &s_testHeap), "Assertion failed: size > 0, file ");
        EXPECT_FATAL(zavCalloc(size, &s_testHeap), "Assertion failed: size > 0, file ");
    }
    // Realloc has the looser check, size >= 0, because a size of zero is its way of freeing a
    // block.
    EXPECT_FATAL(zavRealloc(zavMalloc(4, &s_testHeap), -1, &s_testHeap), "Assertion failed: size >= 0, file ");
}

TEST(HeapSizes, SizePlusHeaderNeverWraps) {
    // The sum has to be made in size_t: INT_MAX plus the header does not fit in an int and would
    // turn into a small or negative request.
    EXPECT_EQ(zavHeap::BlockBytes(INT_MAX), static_cast<size_t>(INT_MAX) + sizeof(zavHeapBlock));
    EXPECT_GT(zavHeap::BlockBytes(INT_MAX), static_cast<size_t>(INT_MAX));
    EXPECT_EQ(zavHeap::BlockBytes(1), 1 + sizeof(zavHeapBlock));
}

TEST_F(HeapTest, FreeUnlinksAnyPosition) {
    // Which of three blocks (0 newest) to free, and the order left behind.
    struct Case {
        int freed;
        std::vector<int> left;
    };
    // Frees the head, the middle and the tail of the list in turn, as each needs different links
    // repaired.
    const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const Case &c : cases) {
        void *blocks[3];
        // Filled from the highest index down, so that blocks[0] is the newest and therefore the
        // head of the list.
        blocks[2] = zavMalloc(1, &s_testHeap);
        blocks[1] = zavMalloc(2, &s_testHeap);
        blocks[0] = zavMalloc(3, &s_testHeap);
        // Taken after the three allocations; freeing must leave it alone, since the counter tells
        // how many allocations were made, not how many blocks are live.
        const int count = s_testHeap.AllocCount();
        zavFree(blocks[c.freed]);
        EXPECT_EQ(s_testHeap.AllocCount(), count) << "Free does not count";
        std::vector<int> left;
        for (const zavHeapBlock *b = s_testHeap.FirstBlock(); b; b = b->next) {
            for (int i = 0; i < 3; i++) {
                // One header past b is the address that Malloc returned, which turns a list node
                // back into its index.
                if (b + 1 == blocks[i]) {
                    left.push_back(i);
                }
            }
        }
        EXPECT_EQ(left, c.left) << "freed " << c.freed;
        zavHeap::CheckBlocks(__FILE__, __LINE__);
        zavPurge(&s_testHeap);
    }
}

TEST_F(HeapTest, FreeOfNullDoesNothing) {
    // The capture helper returns this fixed text when the body ends without a fatal error.
    EXPECT_EQ(zavCatchFatal([] { zavFree(nullptr); }), "<no fatal error>");
}

TEST_F(HeapTest, ForeignPointersFailTheTagCheck) {
    // Static, so the lambdas can use it without capturing it. Pointing 128 bytes in keeps the look
    // back for a header inside the array, where the tag reads as zero.
    alignas(16) static unsigned char foreign[256];
    std::memset(foreign, 0, sizeof(foreign));
    const std::string expected = "zavHeap::GetBlock: found a pointer without heap tag (caller.cpp:42)";
    EXPECT_EQ(zavCatchFatal([] { zavHeap::Free(foreign + 128, "caller.cpp", 42); }), expected);
    EXPECT_EQ(zavCatchFatal([] { zavHeap::Realloc(foreign + 128, 8, &s_testHeap, "caller.cpp", 42); }), expected);
    EXPECT_EQ(zavCatchFatal([] { zavHeap::GetRef(foreign + 128, "caller.cpp", 42); }), expected);
    // Misaligned: a pointer into the middle of a block.
    char *p = static_cast<char *>(zavMalloc(64, &s_testHeap));
    // Both pointers lie inside a real block, but the look back lands at the wrong distance from
    // its start. One is off by a byte, the other keeps 16-byte alignment, so alignment alone would
    // not tell it apart.
    EXPECT_EQ(zavCatchFatal([&] { zavHeap::Free(p + 1, "caller.cpp", 42); }), expected);
    EXPECT_EQ(zavCatchFatal([&] { zavHeap::Free(p + 16, "caller.cpp", 42); }), expected);
}

TEST_F(HeapTest, OverwrittenHeaderFailsTheTagCheck) {
    void *p = zavMalloc(32, &s_testHeap);
    // One damaged tag serves all three checks below, because each of them stops before it changes
    // the list.
    HeaderOf(p)->tag = 0x12345678;
    EXPECT_EQ(zavCatchFatal([&] { zavHeap::Free(p, "over.cpp", 7); }),
              "zavHeap::GetBlock: found a pointer without heap tag (over.cpp:7)");
    EXPECT_EQ(zavCatchFatal([] { zavHeap::CheckBlocks("check.cpp", 9); }),
              "zavHeap::CheckBlocks: found block without heap tag (check.cpp:9)");
    EXPECT_EQ(zavCatchFatal([] { zavHeap::Purge(&s_testHeap, "purge.cpp", 3); }),
              "zavHeap::Purge: Purging without heap tag (purge.cpp:3)");
    // Without the repair, the purge in TearDown would raise the same fatal error.
    HeaderOf(p)->tag = ZAV_HEAP_TAG;
}

TEST_F(HeapTest, BrokenLinksAreFound) {
    void *a = zavMalloc(8, &s_testHeap);
    void *b = zavMalloc(8, &s_testHeap);
    (void)b;
    // a is the older block, so its prev is the header of b. Clearing it leaves b pointing to a
    // while a no longer points back, which is the disagreement CheckBlocks looks for.
    zavHeapBlock *saved = HeaderOf(a)->prev;
    HeaderOf(a)->prev = nullptr;
    EXPECT_EQ(zavCatchFatal([] { zavHeap::CheckBlocks("links.cpp", 11); }),
              "zavHeap::CheckBlocks: bad link list found (links.cpp:11)");
    // Restored both for the purge in TearDown and to show that the check passes again once the
    // links agree.
    HeaderOf(a)->prev = saved;
    EXPECT_EQ(zavCatchFatal([] { zavHeap::CheckBlocks("links.cpp", 11); }), "<no fatal error>");
}

#if ZAV_TEST_ASAN
// The body of EXPECT_DEATH runs in a child process, so neither the abort nor the allocation
// touches the heaps of the test program itself.
TEST(HeapDeathTest, DoubleFreeIsCaught) {
    // AddressSanitizer stops at the read of the freed header.
    EXPECT_DEATH(
        {
            void *p = zavMalloc(64, &g_heapAuto);
            zavFree(p);
            zavFree(p);
        },
        "use-after-free|double-free");
}
#else
TEST_F(HeapTest, DoubleFreeFailsTheTagCheck) {
    void *p = zavMalloc(64, &s_testHeap);
    zavHeap::Free(p, "first.cpp", 1);
    EXPECT_EQ(zavCatchFatal([&] { zavHeap::Free(p, "second.cpp", 2); }),
              "zavHeap::GetBlock: found a pointer without heap tag (second.cpp:2)");
    EXPECT_EQ(s_testHeap.FirstBlock(), nullptr);
}
#endif

TEST_F(HeapTest, ReallocOfNullAllocates) {
    void *p = zavRealloc(nullptr, 16, &s_testHeap);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HeapHolds(&s_testHeap, p));
    EXPECT_EQ(HeaderOf(p)->size, 16);
}

TEST_F(HeapTest, ReallocToZeroFrees) {
    void *p = zavMalloc(16, &s_testHeap);
    // A null result here means the block was freed, not that an allocation failed.
    EXPECT_EQ(zavRealloc(p, 0, &s_testHeap), nullptr);
    EXPECT_EQ(s_testHeap.FirstBlock(), nullptr);
}

TEST_F(HeapTest, ReallocMovesIntoTheNamedHeapAndKeepsData) {
    // Allocated first, so it sits behind p in the list; when p moves away, this block has to
    // become the head.
    char *keep = static_cast<char *>(zavMalloc(8, &s_testHeap));
    char *p = static_cast<char *>(zavMalloc(100, &s_testHeap));
    for (int i = 0; i < 100; i++) {
        p[i] = static_cast<char>(i);
    }
    const int otherCount = s_otherHeap.AllocCount();
    // Growing into another heap must copy the old 100 bytes, link the new block into s_otherHeap
    // and unlink the old one from s_testHeap.
    char *q = static_cast<char *>(zavRealloc(p, 5000, &s_otherHeap));
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(q[i], static_cast<char>(i));
    }
    EXPECT_TRUE(HeapHolds(&s_otherHeap, q));
    EXPECT_EQ(HeaderOf(q)->heap, &s_otherHeap);
    EXPECT_EQ(HeaderOf(q)->heapId, s_otherHeap.Id());
    EXPECT_EQ(HeaderOf(q)->size, 5000);
    // The move counts as one allocation in the receiving heap.
    EXPECT_EQ(s_otherHeap.AllocCount(), otherCount + 1);
    EXPECT_EQ(s_testHeap.FirstBlock(), HeaderOf(keep));
    EXPECT_EQ(HeaderOf(keep)->prev, nullptr);
    // Only the 8 bytes of keep remain here; the 100 of p have left.
    EXPECT_EQ(zavHeap::Usage(&s_testHeap), 8);
    zavHeap::CheckBlocks(__FILE__, __LINE__);
}

TEST_F(HeapTest, ReferencesAreClearedByFreeReallocAndPurge) {
    // The ways a block can go away. The lambdas capture nothing, so they convert to plain function
    // pointers, and the heap they name is a global.
    struct Case {
        const char *name;
        void (*release)(void *block);
    };
    const Case cases[] = {
        {"free", [](void *block) { zavFree(block); }},
        {"realloc", [](void *block) { (void)zavRealloc(block, 64, &s_testHeap); }},
        {"purge", [](void *) { zavPurge(&s_testHeap); }},
    };
    for (const Case &c : cases) {
        void *owner = zavMalloc(16, &s_testHeap);
        // Registers the address of owner with the block, so that the heap can set owner to null
        // when the block goes away.
        zavSetRef(&owner);
        EXPECT_EQ(zavHeap::GetRef(owner, __FILE__, __LINE__), &owner) << c.name;
        // A separate copy is passed on, because owner itself is about to be cleared.
        void *block = owner;
        c.release(block);
        EXPECT_EQ(owner, nullptr) << c.name;
        // The realloc case leaves its new 64-byte block behind; this removes it before the next
        // round.
        zavPurge(&s_testHeap);
    }
}

TEST_F(HeapTest, PurgeEmptiesTheListButKeepsTheCounter) {
    for (int i = 0; i < 5; i++) {
        (void)zavMalloc(8 + i, &s_testHeap);
    }
    const int count = s_testHeap.AllocCount();
    zavPurge(&s_testHeap);
    EXPECT_EQ(s_testHeap.FirstBlock(), nullptr);
    EXPECT_EQ(s_testHeap.LiveBlocks(), 0);
    EXPECT_EQ(zavHeap::Usage(&s_testHeap), 0);
    EXPECT_EQ(s_testHeap.AllocCount(), count);
}

TEST_F(HeapTest, PurgeClearsOwnersThatLiveInFreedBlocks) {
    // Older than the owner, so it is still waiting in the list when the owner's block is released.
    // Clearing its reference only at its own turn would write into memory already given back; the
    // references must be dealt with earlier.
    void *target = zavMalloc(16, &s_testHeap);
    void **owner = static_cast<void **>(zavMalloc(sizeof(void *), &s_testHeap));  // newer: freed first
    *owner = target;
    zavSetRef(owner);
    zavPurge(&s_testHeap);  // AddressSanitizer would flag a write into the freed owner
    EXPECT_EQ(s_testHeap.FirstBlock(), nullptr);
}

namespace {

// The text is copied into a string, so a record stays valid after the caller reuses its buffer.
struct DrawnText {
    std::string text;
    float x, y;
    uint8_t rgba[4];
};
std::vector<DrawnText> s_drawn;

// Stands in for the session host and keeps each overlay text with its position and colour instead
// of drawing it.
class RecordingHost : public zavFakeSessionHost {
public:
    void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) override {
        DrawnText d{text, x, y, {rgba[0], rgba[1], rgba[2], rgba[3]}};
        s_drawn.push_back(d);
    }
};

// Exact comparison of floats works because the positions used here are small whole numbers. The
// result points into s_drawn and is invalid once that vector is cleared or grows; null means
// nothing was drawn there.
const DrawnText *FindDrawn(float x, float y) {
    for (const DrawnText &d : s_drawn) {
        if (d.x == x && d.y == y) {
            return &d;
        }
    }
    return nullptr;
}

// Adds to the heap fixture what DrawStats needs: a host to draw through and a cursor that holds
// the height of the next line.
class HeapStatsTest : public HeapTest {
protected:
    void SetUp() override {
        s_drawn.clear();
        sessionHost.Install(&m_host);
        zavHeap::SetStatLineCursor(&m_cursor);
    }
    // The host slot and the cursor are globals that point into this fixture, so they must be
    // detached before it is destroyed. The shown flag is reset so that the next case finds the
    // overlay off.
    void TearDown() override {
        zavHeap::SetStatsShown(false);
        sessionHost.Install(nullptr);
        zavHeap::SetStatLineCursor(nullptr);
        // This override replaces the parent's TearDown, so the purge of the test heaps has to be
        // called explicitly.
        HeapTest::TearDown();
    }
    // Counted from the chain rather than fixed, so the layout checks still hold when a heap is
    // added.
    int HeapCount() const {
        int n = 0;
        for (zavHeap *h = zavHeap::First(); h; h = h->Next()) {
            n++;
        }
        return n;
    }
    float m_cursor = 32.0f;
    RecordingHost m_host;
};

}  // namespace

TEST_F(HeapStatsTest, OffByDefaultAndToggledByTheCommand) {
    EXPECT_FALSE(zavHeap::StatsShown());
    // While hidden, drawing neither emits text nor moves the cursor, so no gap is left on the
    // overlay.
    zavHeap::DrawStats();
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(m_cursor, 32.0f);
    zavHeap::Cmd_StatHeap_f();
    EXPECT_TRUE(zavHeap::StatsShown());
    zavHeap::Cmd_StatHeap_f();
    EXPECT_FALSE(zavHeap::StatsShown());
    // The same toggle again, this time reached by name through the command system.
    Cmd_Execute("statheap");
    EXPECT_TRUE(zavHeap::StatsShown());
    Cmd_Execute("statheap");
    EXPECT_FALSE(zavHeap::StatsShown());
}

TEST_F(HeapStatsTest, DrawsOneLinePerHeap) {
    // The purge empties the list but not the counter, which may still hold allocations from
    // earlier cases; the draw below brings it down to the live count, here 0.
    zavPurge(&s_testHeap);
    zavHeap::SetStatsShown(true);
    zavHeap::DrawStats();  // settles the counters
    s_drawn.clear();
    m_cursor = 32.0f;

    // Sizes around 1024: after a is freed, 1024 + 1025 = 2049 bytes are left, which is one byte
    // over two kilobytes.
    void *a = zavMalloc(1023, &s_testHeap);
    void *b = zavMalloc(1024, &s_testHeap);
    void *c = zavMalloc(1025, &s_testHeap);
    zavFree(a);
    (void)b;
    (void)c;
    zavHeap::DrawStats();

    const int heaps = HeapCount();
    // Four texts make up a line: name, kilobytes, allocations and frees.
    EXPECT_EQ(static_cast<int>(s_drawn.size()), heaps * 4);
    // Each heap advances the cursor by 16, and a further 16 follows the table. With 12 heaps that
    // gives 32 + 192 + 16 = 240.
    EXPECT_EQ(m_cursor, 32.0f + 16.0f * heaps + 16.0f);

    // Lines follow the order of the ids, so the heap with id 10 is drawn at 32 + 160 = 192.
    const float y = 32.0f + 16.0f * s_testHeap.Id();
    const DrawnText *name = FindDrawn(32.0f, y);
    const DrawnText *kb = FindDrawn(128.0f, y);
    const DrawnText *allocated = FindDrawn(192.0f, y);
    const DrawnText *freed = FindDrawn(320.0f, y);
    ASSERT_TRUE(name && kb && allocated && freed);
    EXPECT_EQ(name->text, "test");
    EXPECT_EQ((std::vector<int>{name->rgba[0], name->rgba[1], name->rgba[2], name->rgba[3]}),
              (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ((std::vector<int>{kb->rgba[0], kb->rgba[1], kb->rgba[2], kb->rgba[3]}),
              (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(kb->text, ": 2kb");  // 2049 bytes, headers not counted, rounded down
    EXPECT_EQ(allocated->text, " allocated: 3");
    EXPECT_EQ(freed->text, " freed: 1");
    // Drawing sets the counter back to the live blocks. It stood at 3 with 2 blocks live, hence
    // the one shown as freed, and it goes on from 2.
    EXPECT_EQ(s_testHeap.AllocCount(), 2);

    // Nothing happened since: allocated shows the live blocks, nothing freed.
    s_drawn.clear();
    m_cursor = 32.0f;
    zavHeap::DrawStats();
    EXPECT_EQ(FindDrawn(192.0f, y)->text, " allocated: 2");
    EXPECT_EQ(FindDrawn(320.0f, y)->text, " freed: 0");
}

TEST_F(HeapStatsTest, KilobytesRoundDown) {
    zavHeap::SetStatsShown(true);
    (void)zavMalloc(1023, &s_testHeap);
    zavHeap::DrawStats();
    // 1023 bytes is one short of a kilobyte and shows as 0; adding the header or rounding up would
    // give 1.
    EXPECT_EQ(FindDrawn(128.0f, 32.0f + 16.0f * s_testHeap.Id())->text, ": 0kb");
}

TEST_F(HeapStatsTest, ShownWithoutADrawerFailsItsCheck) {
    sessionHost.Install(nullptr);
    zavHeap::DrawStats();  // hidden: nothing to draw
    zavHeap::SetStatsShown(true);
    EXPECT_FATAL(zavHeap::DrawStats(), "Program wiring: call through the empty slot session.host");
    // The cursor has not moved, so the failed call through the slot came before any advance.
    EXPECT_EQ(m_cursor, 32.0f);
}

TEST_F(HeapStatsTest, SkipStatLineAdvancesWithoutDrawing) {
    zavHeap::SkipStatLine();
    EXPECT_EQ(m_cursor, 48.0f);
    EXPECT_TRUE(s_drawn.empty());
}

namespace {

// The constructor is written out and empty, so a plain new expression does not initialise the
// members and any zeros seen must come from operator new.
struct Zeroed : zavHeapObject {
    Zeroed() {}  // leaves the members to the allocator's zero fill
    int a;
    double b;
    char text[40];
};

}  // namespace

TEST(HeapObject, ComesZeroedFromTheStaticHeap) {
    // Hand the allocator a dirty chunk of the right size first.
    const size_t bytes = zavHeap::BlockBytes(static_cast<int>(sizeof(Zeroed)));
    void *dirty = std::malloc(bytes);
    std::memset(dirty, 0xCD, bytes);
    std::free(dirty);

    Zeroed *z = new Zeroed;
    EXPECT_TRUE(HeapHolds(&g_heapStatic, z));
    // The members are copied out one by one because the padding between them carries no guaranteed
    // value.
    unsigned char copy[sizeof(z->text) + sizeof(int) + sizeof(double)];
    std::memcpy(copy, &z->a, sizeof(int));
    std::memcpy(copy + sizeof(int), &z->b, sizeof(double));
    std::memcpy(copy + sizeof(int) + sizeof(double), z->text, sizeof(z->text));
    for (unsigned char byte : copy) {
        ASSERT_EQ(byte, 0);
    }
    delete z;
    EXPECT_FALSE(HeapHolds(&g_heapStatic, z));
}

TEST(HeapObject, ArraysAndNull) {
    Zeroed *arr = new Zeroed[3];
    EXPECT_EQ(arr[2].a, 0);
    delete[] arr;
    Zeroed *none = nullptr;
    // The language allows operator delete to be called for a null pointer, so the heap's version
    // has to accept one.
    EXPECT_EQ(zavCatchFatal([&] { delete none; }), "<no fatal error>");
}

namespace {

// The heap is chosen by the template argument, so the class itself needs no allocation code.
struct InModelHeap : zavHeapObjectIn<&g_heapModel> {
    int value;
};

// One MiB each, so that a modest element count already exceeds what an int can express as a size.
struct Huge : zavHeapObject {
    char bytes[1 << 20];
};

}  // namespace

TEST(HeapObject, LivesInTheHeapItNames) {
    const int64_t before = zavHeap::Usage(&g_heapModel);
    InModelHeap *m = new InModelHeap;
    EXPECT_TRUE(HeapHolds(&g_heapModel, m));
    EXPECT_FALSE(HeapHolds(&g_heapStatic, m));
    // The growth is exactly the object's size: a single new adds no array bookkeeping, and the
    // header is not counted.
    EXPECT_EQ(zavHeap::Usage(&g_heapModel), before + static_cast<int64_t>(sizeof(InModelHeap)));
    delete m;
    EXPECT_EQ(zavHeap::Usage(&g_heapModel), before);
}

TEST(HeapObject, AFailedAllocationNamesTheNewExpression) {
    // 4096 MiB is beyond any block a heap can hand out: the message must
    // name this file, where the new expression stands, not the heap's own.
    const std::string message = zavCatchFatal([] {
        // Volatile keeps the compiler from knowing the count, so the oversized request is made at
        // run time instead of being judged during compilation.
        volatile size_t count = 4096;
        Huge *h = new Huge[count];
        delete[] h;
    });
    EXPECT_NE(message.find("failed on allocation"), std::string::npos) << message;
#if !defined(__clang__)
    // Clang gives the operator a new expression calls no source location
    // (the message then says ":0"): only a GCC build can name the file.
    EXPECT_NE(message.find("memHeap_test.cpp:"), std::string::npos) << message;
#endif
    // The heap's own source name must not appear, or the message would point at the allocator
    // instead of at the caller.
    EXPECT_EQ(message.find("memHeap.cpp:"), std::string::npos) << message;
}

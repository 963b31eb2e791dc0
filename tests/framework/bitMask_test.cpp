/*
 * Exercises zavBitMask: how a requested size becomes bytes, which heap supplies them, how a bit
 * index maps to a byte and which misuse ends in a fatal error. Tests free the masks they manage to
 * create, and the helpers look at the raw bytes and their heap block instead of relying on the
 * mask's own Check. Fatal errors are caught and compared as text, so the wording of the assertions
 * is part of what is tested.
 */
#include "framework/bitMask.h"
#include "support/fatalCapture.h"

#include <climits>
#include <vector>

namespace {

// Reads the owning heap from the block behind the bytes, so the mask must have been created first.
// The const_cast only satisfies GetBlock's parameter; nothing is written here.
zavHeap *HeapOf(const zavBitMask &m) {
    return zavHeap::GetBlock(const_cast<uint8_t *>(m.Mask()), __FILE__, __LINE__)->heap;
}

// True for a mask of size 0 as well, so it does not show that a mask exists.
bool AllClear(const zavBitMask &m) {
    for (unsigned i = 0; i < m.Size(); i++) {
        if (m.Mask()[i] != 0)
            return false;
    }
    return true;
}

}  // namespace

TEST(BitMask, SizeFromBitCountIsWholeWords) {
    struct Case {
        int count;
        unsigned bytes;
    };
    // Counts round up to 64-bit words: 65 bits take two words, 16 bytes, and 1000 bits take 16
    // words, 128 bytes.
    const Case cases[] = {{1, 8}, {63, 8}, {64, 8}, {65, 16}, {128, 16}, {129, 24}, {1000, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        zavBitMask m;
        m.Create(c.count, &g_heapWorld);
        EXPECT_EQ(m.Size(), c.bytes);
        EXPECT_EQ(m.Bits(), c.bytes * 8);
        EXPECT_EQ(HeapOf(m), &g_heapWorld);
        EXPECT_TRUE(AllClear(m));
        m.Free();
    }
}

TEST(BitMask, SizeFromBytesComesFromStatic) {
    zavBitMask m;
    // Byte sizes are not rounded: 3 bytes hold 24 bits, so 23 is the last valid index and 24 is
    // fatal.
    m.CreateBytes(3);
    EXPECT_EQ(m.Size(), 3u);
    EXPECT_EQ(HeapOf(m), &g_heapStatic);
    EXPECT_TRUE(AllClear(m));
    m.Set(23);
    EXPECT_TRUE(m.Check(23));
    EXPECT_FATAL(m.Set(24), "Assertion failed: index < bits, file ");
    m.Free();
}

TEST(BitMask, EmptyMasksAreRefused) {
    zavBitMask m;
    for (int count : {0, -1, INT_MIN}) {
        SCOPED_TRACE(count);
        EXPECT_FATAL(m.Create(count, &g_heapStatic), "Assertion failed: count > 0, file ");
        EXPECT_FATAL(m.CreateBytes(count), "Assertion failed: size > 0, file ");
    }
    EXPECT_EQ(m.Mask(), nullptr);
}

TEST(BitMask, BitsLiveInBytesLowBitFirst) {
    struct Case {
        int bit;
        unsigned byte;
        uint8_t value;
    };
    // The byte is bit / 8 and the value 1 << (bit % 8): bit 100 falls in byte 12 with remainder 4,
    // giving 0x10.
    const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {9, 1, 0x02}, {63, 7, 0x80}, {100, 12, 0x10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit);
        zavBitMask m;
        m.Create(128, &g_heapStatic);
        m.Set(c.bit);
        EXPECT_TRUE(m.Check(c.bit));
        for (unsigned i = 0; i < m.Size(); i++) {
            EXPECT_EQ(m.Mask()[i], i == c.byte ? c.value : 0) << "byte " << i;
        }
        EXPECT_FALSE(m.Check(c.bit + 1));
        m.Set(c.bit);  // setting twice keeps it set
        m.Unset(c.bit);
        EXPECT_FALSE(m.Check(c.bit));
        EXPECT_TRUE(AllClear(m));
        m.Free();
    }
}

TEST(BitMask, ClearZeroesEveryByte) {
    zavBitMask m;
    m.Create(100, &g_heapStatic);
    for (int i = 0; i < 100; i += 3)
        m.Set(i);
    m.Clear();
    EXPECT_TRUE(AllClear(m));
    m.Free();
}

TEST(BitMask, NegativeIndicesAreIgnored) {
    zavBitMask none;
    // No mask is touched, so none is needed.
    EXPECT_EQ(zavCatchFatal([&] {
                  // A negative index is dropped without needing a mask, unlike index 0 in
                  // OperationsNeedAMask, which is fatal without one.
                  none.Set(-1);
                  none.Unset(-5);
                  EXPECT_FALSE(none.Check(-1));
                  EXPECT_FALSE(none.Check(INT_MIN));
              }),
              "<no fatal error>");

    zavBitMask m;
    m.Create(8, &g_heapStatic);
    m.Set(-1);
    EXPECT_TRUE(AllClear(m));
    m.Free();
}

TEST(BitMask, OperationsNeedAMask) {
    zavBitMask m;
    EXPECT_FATAL(m.Clear(), "Assertion failed: m_pMask, file ");
    EXPECT_FATAL(m.Set(0), "Assertion failed: m_pMask, file ");
    EXPECT_FATAL(m.Unset(0), "Assertion failed: m_pMask, file ");
    EXPECT_FATAL(m.Check(0), "Assertion failed: m_pMask, file ");
    std::string msg = zavCatchFatal([&] { m.Set(0); });
    EXPECT_NE(msg.find("framework/bitMask.h, line "), std::string::npos) << msg;
}

// Indices beyond the mask used to read and write past its bytes.
TEST(BitMask, IndicesBeyondTheMaskAreChecked) {
    zavBitMask m;
    m.Create(1, &g_heapStatic);  // 64 bits
    m.Set(63);
    EXPECT_TRUE(m.Check(63));
    // Create(1) rounded up to 64 bits, so 64 is the first index refused.
    for (int bit : {64, 65, 1000, INT_MAX}) {
        SCOPED_TRACE(bit);
        EXPECT_FATAL(m.Set(bit), "Assertion failed: index < bits, file ");
        EXPECT_FATAL(m.Unset(bit), "Assertion failed: index < bits, file ");
        EXPECT_FATAL(m.Check(bit), "Assertion failed: index < bits, file ");
    }
    m.Free();
}

TEST(BitMask, FreeAndRecreateGiveTheBytesBack) {
    const int64_t before = zavHeap::Usage(&g_heapWorld);
    zavBitMask m;
    m.Create(64, &g_heapWorld);
    EXPECT_EQ(zavHeap::Usage(&g_heapWorld), before + 8);
    m.Create(256, &g_heapWorld);  // replaces the first mask
    // 32 more bytes than before, not 40: the first mask's 8 were given back.
    EXPECT_EQ(zavHeap::Usage(&g_heapWorld), before + 32);
    m.Free();
    EXPECT_EQ(zavHeap::Usage(&g_heapWorld), before);
    EXPECT_EQ(m.Mask(), nullptr);
    EXPECT_EQ(m.Size(), 0u);
    m.Free();  // twice is harmless
}

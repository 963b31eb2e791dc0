/*
 * Checks two flat binary containers: lumps, which hold blocks of differing size behind a table of
 * offsets, and chunk files, which hold records of one size behind a size and a count. Either kind
 * can own a buffer that it grows or wrap bytes that belong to someone else, and much of the
 * testing turns on that difference. SetData with a length validates outside bytes before they are
 * used. The last tests write files below a scratch folder that is set through a cvar.
 */
#include "framework/lumpFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/zipFixture.h"
#include "support/fatalCapture.h"

namespace {

int32_t At(const uint8_t *p, int offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Words keep the machine's byte order, which is also how At reads them, so headers can be written
// as plain numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int32_t> words) {
    std::vector<uint8_t> out(words.size() * 4);
    int i = 0;
    for (int32_t w : words) {
        std::memcpy(out.data() + 4 * i++, &w, 4);
    }
    return out;
}

// The header is a count and one offset more than there are blocks, the last being the total size;
// header and blocks are padded to 8 bytes. One block needs 4 + 2 * 4 = 12, padded to 16, and five
// bytes from there end at 21, padded to 24.
TEST(LumpFile, AddBlockLaysOutPaddedBlocks) {
    zavLumpFile lump;
    lump.Create();
    EXPECT_EQ(lump.GetBlockCount(), 0);
    EXPECT_EQ(lump.GetSize(), 8);
    EXPECT_EQ(lump.AddBlock("abcde", 5), 0);
    const uint8_t *p = lump.GetBlock(0) - 16;
    EXPECT_EQ(At(p, 0), 1);
    EXPECT_EQ(At(p, 4), 16);
    EXPECT_EQ(At(p, 8), 24);
    EXPECT_EQ(lump.GetSize(), 24);
    EXPECT_EQ(std::memcmp(p + 16, "abcde", 5), 0);
    EXPECT_EQ(p[21] | p[22] | p[23], 0);

    // The second block lengthens the header from 12 to 16 bytes, which the padding already
    // covered, so block 0 stays at 16.
    EXPECT_EQ(lump.AddBlock("12345678", 8), 1);
    EXPECT_EQ(lump.GetBlockCount(), 2);
    EXPECT_EQ(lump.GetBlockOffset(0), 16);
    EXPECT_EQ(lump.GetBlockOffset(1), 24);
    EXPECT_EQ(lump.GetSize(), 32);
    EXPECT_EQ(std::memcmp(lump.GetBlock(0), "abcde", 5), 0);
    EXPECT_EQ(std::memcmp(lump.GetBlock(1), "12345678", 8), 0);

    EXPECT_EQ(lump.AddBlock("", 0), 2);  // an empty block: two equal offsets
    EXPECT_EQ(lump.GetBlockCount(), 3);
    EXPECT_EQ(lump.GetBlockOffset(0), 24);  // header 4 + 16 bytes, padded to 24
    EXPECT_EQ(lump.GetBlockSize(2), 0);
}

TEST(LumpFile, ChecksOfIndexAndOwnership) {
    zavLumpFile lump;
    lump.Create();
    lump.AddBlock("x", 1);
    EXPECT_FATAL(lump.GetBlockOffset(1), "Assertion failed: block < GetBlockCount()");
    EXPECT_FATAL(lump.GetBlockOffset(-1), "Assertion failed: block >= 0");
    EXPECT_FATAL(lump.AddBlock(nullptr, 1), "Assertion failed: chunk");
    // Shares the buffer of lump without owning it. A lump refuses to grow such a buffer, whereas a
    // chunk file moves to one of its own.
    zavLumpFile wrapped;
    void *data;
    int size;
    lump.GetData(data, size);
    wrapped.SetData(data);
    EXPECT_FATAL(wrapped.AddBlock("y", 1), "Assertion failed: m_bAllocated");
    EXPECT_FATAL(wrapped.SetData(nullptr), "Assertion failed: m_pData");
}

TEST(LumpFile, CopyOwnsItsBytesAndIgnoresItself) {
    zavLumpFile a;
    a.Create();
    a.AddBlock("hello", 5);
    zavLumpFile b(a);
    EXPECT_TRUE(b.IsAllocated());
    EXPECT_NE(b.GetBlock(0), a.GetBlock(0));
    EXPECT_EQ(std::memcmp(b.GetBlock(0), "hello", 5), 0);
    // Copying onto itself must not release the bytes before they are read.
    b.Copy(b);
    const zavLumpFile &sameB = b;
    b = sameB;
    EXPECT_EQ(std::memcmp(b.GetBlock(0), "hello", 5), 0);
    b.AddBlock("more", 4);
    EXPECT_EQ(a.GetBlockCount(), 1);
    EXPECT_EQ(b.GetBlockCount(), 2);
}

TEST(ChunkFile, RecordsOfOneSize) {
    zavChunkFile chunks;
    chunks.Create();
    EXPECT_EQ(chunks.GetSize(), 8);
    const char rec[13] = "abcdefghijkl";
    // The first record fixes the size for those after it. Three records of 12 behind an 8-byte
    // header make 44 bytes, and size 13 is then refused.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(chunks.AddChunk(rec, 12), i);
    }
    EXPECT_EQ(chunks.GetChunkSize(), 12);
    EXPECT_EQ(chunks.GetChunkCount(), 3);
    EXPECT_EQ(chunks.GetSize(), 44);
    EXPECT_FATAL(chunks.AddChunk(rec, 13), "Assertion failed: GetChunkSize() == size");
    EXPECT_FATAL(chunks.AddChunk(rec, 0), "Assertion failed: size > 0");
}

TEST(ChunkFile, GrowingAWrappedBufferLeavesItAlone) {
    // A foreign buffer (say, a block of a file) must not be freed by AddChunk.
    std::vector<uint8_t> foreign = Bytes({4, 1, 0x11223344});
    zavChunkFile chunks;
    chunks.SetData(foreign.data());
    const int32_t rec = 0x55667788;
    // Growing carries the old record over to a buffer the container owns, so the new one gets
    // index 1.
    EXPECT_EQ(chunks.AddChunk(&rec, 4), 1);
    EXPECT_EQ(chunks.GetChunkCount(), 2);
    EXPECT_EQ(At(chunks.GetChunk(0), 0), 0x11223344);
    EXPECT_EQ(At(chunks.GetChunk(1), 0), 0x55667788);
    EXPECT_EQ(At(foreign.data(), 4), 1);  // the foreign header is untouched
}

TEST(ChunkFile, ReadCursorFollowsItsRecords) {
    zavChunkFile a;
    a.Create();
    const int32_t one = 1, two = 2;
    a.AddChunk(&one, 4);
    a.m_pReadData += 4;  // a reader took the first record
    // The cursor is a raw pointer into the buffer, so a move has to carry it to the same offset in
    // the new one. It stood 4 bytes past the first record, where the first of the 40 lands.
    for (int i = 0; i < 40; i++) {
        a.AddChunk(&two, 4);  // moves the buffer several times
    }
    EXPECT_EQ(At(a.m_pReadData, 0), 2);
    zavChunkFile b;
    b.Create();
    b.AddChunk(&one, 4);
    b.Copy(a);  // b's cursor pointed into the buffer Copy replaces
    EXPECT_EQ(b.m_pReadData, b.GetChunk(0));
    zavChunkFile fresh;
    fresh.Copy(a);
    EXPECT_EQ(fresh.m_pReadData, nullptr);  // not moved
    fresh.AddChunk(&two, 4);
    EXPECT_EQ(fresh.m_pReadData, nullptr);
}

TEST(ChunkFile, CopyIsSafeAgainstItself) {
    zavChunkFile a;
    a.Create();
    const int32_t rec = 7;
    a.AddChunk(&rec, 4);
    a.Copy(a);
    const zavChunkFile &sameA = a;
    a = sameA;
    EXPECT_EQ(At(a.GetChunk(0), 0), 7);
    zavChunkFile b;
    b.Copy(a);
    EXPECT_NE(b.GetChunk(0), a.GetChunk(0));
    EXPECT_EQ(At(b.GetChunk(0), 0), 7);
}

TEST(LumpFile, NestedContainersWrapAgain) {
    zavChunkFile inner;
    inner.Create();
    const int32_t rec[2] = {1, 2};
    inner.AddChunk(rec, 8);
    inner.AddChunk(rec, 8);

    zavLumpFile lump;
    lump.Create();
    lump.AddBlock("head", 4);
    EXPECT_EQ(lump.AddChunkFile(inner), 1);

    zavChunkFile again;
    // The inner file takes 8 + 2 * 8 = 24 bytes as block 1. SetData puts the read cursor on the
    // first record, whose second int is 2.
    ASSERT_TRUE(again.SetData(lump.GetBlock(1), lump.GetBlockSize(1)));
    EXPECT_EQ(again.GetChunkCount(), 2);
    EXPECT_EQ(At(again.m_pReadData, 4), 2);

    zavChunkFile outer;
    outer.Create();
    // The whole lump becomes a single record, so the record size is the lump's length: 16 for the
    // header, 8 for the padded "head" and 24 for the inner file, 48 in all.
    EXPECT_EQ(outer.AddLumpFile(lump), 0);
    zavLumpFile back;
    ASSERT_TRUE(back.SetData(outer.GetChunk(0), outer.GetChunkSize()));
    EXPECT_EQ(back.GetBlockCount(), 2);
    EXPECT_EQ(std::memcmp(back.GetBlock(0), "head", 4), 0);
}

TEST(LumpFile, ValidationRefusesBadOutsideData) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool good;
    };
    // Count 1000 would need a header of 4 + 1001 * 4 = 4008 bytes, but 8 are given. With one
    // block, offset 12 lies past the 12 header bytes yet inside their padding to 16, so it is
    // refused too. For 0x7FFFFFFF, count + 1 no longer fits in an int.
    const Case cases[] = {
        {"empty lump", Bytes({0, 8}), true},
        {"one block", Bytes({1, 16, 24, 0, 0, 0}), true},
        {"too short", Bytes({0}), false},
        {"negative count", Bytes({-1, 8}), false},
        {"count beyond data", Bytes({1000, 8}), false},
        {"offset inside header", Bytes({1, 4, 12}), false},
        {"offset inside header padding", Bytes({1, 12, 12, 0}), false},
        {"offsets decreasing", Bytes({2, 16, 24, 20, 0, 0, 0, 0}), false},
        {"total beyond data", Bytes({1, 16, 4096, 0}), false},
        {"huge count overflow", Bytes({0x7FFFFFFF, 8}), false},
    };
    zavPrintCapture prints;
    for (const Case &c : cases) {
        std::vector<uint8_t> copy = c.bytes;
        zavLumpFile lump;
        EXPECT_EQ(lump.SetData(copy.data(), static_cast<int>(copy.size())), c.good) << c.what;
        if (c.good) {
            EXPECT_LE(lump.GetSize(), static_cast<int>(copy.size())) << c.what;
            zavLumpFile grown(lump);  // an owned copy grows like a created one
            const int added = grown.AddBlock("new", 3);
            EXPECT_EQ(added, grown.GetBlockCount() - 1) << c.what;
            EXPECT_EQ(std::memcmp(grown.GetBlock(grown.GetBlockCount() - 1), "new", 3), 0) << c.what;
        }
    }
    EXPECT_TRUE(prints.Contains("zavLumpFile::SetData: bad lump file"));
}

TEST(ChunkFile, ValidationRefusesBadOutsideData) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool good;
    };
    // 0x10000 * 0x10000 is 2 to the 32nd, which is 0 when cut to 32 bits and would pass for an
    // empty file. Three records of 4 need 8 + 12 = 20 bytes where 16 are given.
    const Case cases[] = {
        {"empty", Bytes({0, 0}), true},
        {"two records", Bytes({4, 2, 1, 2}), true},
        {"too short", Bytes({4}), false},
        {"records beyond data", Bytes({4, 3, 1, 2}), false},
        {"negative size", Bytes({-4, 1, 0}), false},
        {"product overflows int", Bytes({0x10000, 0x10000, 0}), false},
    };
    zavPrintCapture prints;
    for (const Case &c : cases) {
        std::vector<uint8_t> copy = c.bytes;
        zavChunkFile chunks;
        EXPECT_EQ(chunks.SetData(copy.data(), static_cast<int>(copy.size())), c.good) << c.what;
    }
    EXPECT_TRUE(prints.Contains("zavChunkFile::SetData: bad chunk file"));
}

class LumpFileWrite : public ::testing::Test {
protected:
    // The folder is a member and so outlives TearDown, which keeps the cvar's path usable for the
    // whole test.
    void SetUp() override { Cvar_Set("zf_basepath", dir.Path().c_str()); }
    void TearDown() override { Cvar_Set("zf_basepath", ""); }
    zavScratchDir dir;
};

TEST_F(LumpFileWrite, WrittenLumpReadsBackByteForByte) {
    zavLumpFile lump;
    lump.Create();
    lump.AddBlock("one", 3);
    lump.AddBlock("twotwo", 6);
    ASSERT_FALSE(std::filesystem::exists(dir / "saves"));
    ASSERT_TRUE(lump.WriteFile("saves/x.sav"));  // the writer makes the folder
    EXPECT_TRUE(std::filesystem::is_directory(dir / "saves"));
    EXPECT_FALSE(std::filesystem::exists(dir / "saves\\x.sav"));
    std::string bytes = ReadAll(dir / "saves/x.sav");
    // Wraps the string's own bytes, so bytes must stay alive and unchanged while back is in use.
    zavLumpFile back;
    ASSERT_TRUE(back.SetData(bytes.data(), static_cast<int>(bytes.size())));
    void *a;
    int asize;
    lump.GetData(a, asize);
    ASSERT_EQ(asize, static_cast<int>(bytes.size()));
    EXPECT_EQ(std::memcmp(a, bytes.data(), bytes.size()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "saves/x.sav.tmp"));

    zavChunkFile chunks;
    chunks.Create();
    chunks.AddChunk("abcd", 4);
    ASSERT_TRUE(chunks.WriteFile("saves/c.bin"));
    EXPECT_EQ(ReadAll(dir / "saves/c.bin").size(), 12u);
}

TEST_F(LumpFileWrite, FailedWriteKeepsTheOldFile) {
    WriteAll(dir / "good.sav", "previous contents");
    // A folder in the temporary file's place makes the write fail.
    std::filesystem::create_directories(dir / "good.sav.tmp");
    zavLumpFile lump;
    lump.Create();
    lump.AddBlock("new", 3);
    zavPrintCapture prints;
    // The new contents go to good.sav.tmp first, so a failure there leaves good.sav as it was. A
    // name that climbs out of the base folder is refused with a printed message.
    EXPECT_FALSE(lump.WriteFile("good.sav"));
    EXPECT_EQ(ReadAll(dir / "good.sav"), "previous contents");
    EXPECT_FALSE(lump.WriteFile("../escape.sav"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/../escape.sav"));
    EXPECT_TRUE(prints.Contains("refusing ../escape.sav"));
}

}  // namespace

/*
 * Checks the zavCRC functions against zlib, a bit-by-bit CRC written here and known constants. The
 * parameterised CrcPaths tests run once with the tables forced and once without: SetUp makes the
 * choice, Expect compares results and TearDown lifts the force, so the plain Crc tests run with
 * nothing forced. CrcPaths compares Update, which takes a running value, while the Crc tests
 * compare Compute, which takes a signed length. Bulk input comes from Pattern, so a failure
 * repeats with the same bytes.
 */
#include "framework/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One bit at a time: the definition itself.
uint32_t BitwiseCrc(const unsigned char *p, size_t n) {
    // The register starts as all ones and is inverted on return, so an empty block gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; bit++) {
            // Bits leave at the low end, and the polynomial is mixed in only when the bit that
            // falls out is 1.
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> v(n);
    uint32_t x = 0x12345678u;
    for (unsigned char &b : v) {
        // The seed is fixed and unsigned arithmetic wraps, so a given length yields the same bytes
        // on every run. The top byte is taken because the low bits of such a generator repeat
        // after short cycles.
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

// crc32_z takes a size_t length, so the large blocks need no narrowing to uInt.
uint32_t ZlibCrc(uint32_t crc, const unsigned char *p, size_t n) { return static_cast<uint32_t>(crc32_z(crc, p, n)); }

// Every case runs on the tables and on the carry-less fold (where the
// processor has it; the tables otherwise). Mismatches name the path, the
// start and the length; a run stops reporting after a few.
class CrcPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { zavCRC::ForceTables(Tables()); }
    void TearDown() override { zavCRC::ForceTables(false); }
    bool Tables() const { return GetParam(); }

    void Expect(uint32_t got, uint32_t want, const std::string &what) {
        // The count rises only on a mismatch, because && stops at an equal pair. googletest builds
        // a new fixture for each test, so each starts again with eight reports.
        if (got != want && m_failures++ < 8) {
            ADD_FAILURE() << (Tables() ? "tables" : "carry-less") << " path, " << what << ": got 0x" << std::hex << got
                          << ", zlib gives 0x" << want;
        }
    }

private:
    int m_failures = 0;
};

std::string At(size_t start, size_t length) {
    return "start " + std::to_string(start) + ", length " + std::to_string(length);
}

}  // namespace

TEST_P(CrcPaths, PathIsTheOneAskedFor) {
    bool canFold = false;
#if defined(__x86_64__)
    canFold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif
    // Both paths should give equal CRCs, so the comparisons below could not show that the wrong
    // one ran. Only this test does.
    EXPECT_EQ(zavCRC::Carryless(), canFold && !Tables());
}

TEST_P(CrcPaths, MatchesZlibForEveryShortLengthAtEveryStart) {
    // 0..300 covers no fold, the fold's shortest block (64), every tail of
    // 0..15 bytes after it and several 64-byte steps.
    alignas(64) unsigned char buffer[300 + 16];
    const std::vector<unsigned char> data = Pattern(sizeof(buffer));
    std::memcpy(buffer, data.data(), sizeof(buffer));
    // The furthest read ends at 15 + 300 = 315, inside the 316 bytes of the buffer.
    for (size_t start = 0; start < 16; start++) {
        for (size_t length = 0; length <= 300; length++) {
            const unsigned char *p = buffer + start;
            Expect(zavCRC::Update(0, p, length), ZlibCrc(0, p, length), At(start, length));
        }
    }
}

TEST_P(CrcPaths, MatchesZlibOnLargeBlocks) {
    const std::vector<unsigned char> data = Pattern((8u << 20) + 64);
    // The odd 13 and 7 leave tails after the 64-byte steps. The 64 spare bytes in the data cover
    // the largest start, 15, with the full 8 MB length.
    for (size_t length : {size_t(1) << 12, (size_t(256) << 10) + 13, (size_t(1) << 20) + 7, size_t(8) << 20}) {
        for (size_t start : {0u, 1u, 7u, 8u, 15u}) {
            const unsigned char *p = data.data() + start;
            Expect(zavCRC::Update(0, p, length), ZlibCrc(0, p, length), At(start, length));
        }
    }
}

TEST_P(CrcPaths, ChainedPiecesGiveTheWholeBlocksCrc) {
    const std::vector<unsigned char> data = Pattern(1000);
    const unsigned char *p = data.data();
    const uint32_t whole = ZlibCrc(0, p, data.size());
    // Splits 0 and 1000 leave one piece empty, which must pass the running value through
    // unchanged. 63, 64 and 65 surround the fold's shortest block for the first piece, and 936
    // leaves exactly 64 bytes for the second.
    for (size_t split : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 100u, 500u, 936u, 999u, 1000u}) {
        const uint32_t first = zavCRC::Update(0, p, split);
        Expect(zavCRC::Update(first, p + split, data.size() - split), whole, "split at " + std::to_string(split));
        // Either side may carry on from the other's value.
        Expect(zavCRC::Update(ZlibCrc(0, p, split), p + split, data.size() - split), whole,
               "zlib's first piece, split at " + std::to_string(split));
    }
    // The package reader's way: 256 KB pieces of an entry.
    const std::vector<unsigned char> big = Pattern((1u << 20) + 3);
    uint32_t crc = 0;
    // The size is 1048579 bytes: four full pieces, then one of 3 that std::min cuts to fit.
    for (size_t at = 0; at < big.size(); at += 256u << 10) {
        crc = zavCRC::Update(crc, big.data() + at, std::min<size_t>(256u << 10, big.size() - at));
    }
    Expect(crc, ZlibCrc(0, big.data(), big.size()), "256 KB pieces");
}

INSTANTIATE_TEST_SUITE_P(Crc, CrcPaths, ::testing::Values(true, false), [](const ::testing::TestParamInfo<bool> &info) {
    return info.param ? "Tables" : "Carryless";
});

TEST(Crc, EmptyAndNegativeLengthsGiveZero) {
    const char text[] = "abc";
    EXPECT_EQ(zavCRC::Compute(text, 0), 0u);
    EXPECT_EQ(zavCRC::Compute(text, -3), 0u);
    EXPECT_EQ(zavCRC::Compute(nullptr, 0), 0u);
}

TEST(Crc, CheckValueAtEveryAlignment) {
    alignas(16) char buffer[32];
    for (int offset = 0; offset < 8; offset++) {
        std::memcpy(buffer + offset, "123456789", 9);
        EXPECT_EQ(zavCRC::Compute(buffer + offset, 9), 0xCBF43926u) << offset;
    }
}

TEST(Crc, TablesAreTheSlicingTables) {
    EXPECT_EQ(zavCRC::Table(0, 1), 0x77073096u);
    EXPECT_EQ(zavCRC::Table(0, 0), 0u);
    // Entry i of table k is entry i of table k - 1 advanced by one zero byte. Each table is
    // checked from the one before it, so an error in table 0 would spread; the two values above
    // pin that one down.
    for (int k = 1; k < 8; k++) {
        for (int i = 0; i < 256; i++) {
            const uint32_t prev = zavCRC::Table(k - 1, i);
            ASSERT_EQ(zavCRC::Table(k, i), (prev >> 8) ^ zavCRC::Table(0, prev & 0xFF)) << k << "," << i;
        }
    }
}

TEST(Crc, ShortLengthsAgreeAtEveryAlignment) {
    // Lengths 1..16 at starts 0..3 run the byte path, the block path or both.
    alignas(16) unsigned char buffer[64];
    const std::vector<unsigned char> data = Pattern(sizeof(buffer));
    std::memcpy(buffer, data.data(), sizeof(buffer));
    for (int align = 0; align < 4; align++) {
        for (int len = 1; len <= 16; len++) {
            const unsigned char *p = buffer + align;
            // The reference here is BitwiseCrc, so this check does not depend on zlib.
            EXPECT_EQ(zavCRC::Compute(p, len), BitwiseCrc(p, static_cast<size_t>(len))) << align << "," << len;
        }
    }
}

TEST(Crc, MatchesZlibOnLargeMisalignedBuffers) {
    const std::vector<unsigned char> data = Pattern((1 << 20) + 16);
    for (size_t offset : {0u, 1u, 3u, 5u}) {
        for (int len : {4, 48, 4096, 1 << 20}) {
            const unsigned char *p = data.data() + offset;
            // A starting value of 0 is zlib's own for a new CRC, which matches Compute, where no
            // running value is passed.
            const uLong expected = crc32(0L, p, static_cast<uInt>(len));
            EXPECT_EQ(zavCRC::Compute(p, len), static_cast<uint32_t>(expected)) << offset << "," << len;
        }
    }
}

TEST(Crc, AlignUpRoundsToTheNextMultipleOfFour) {
    // Multiples of four, 0 included, must stay as they are: 4 gives 4, but 5 gives 8.
    const uintptr_t cases[][2] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {0x1003, 0x1004}};
    for (const auto &c : cases) {
        EXPECT_EQ(zavCRC::AlignUp(c[0]), c[1]);
    }
}

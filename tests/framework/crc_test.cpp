#include "framework/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One bit at a time: the definition itself.
uint32_t BitwiseCrc(const unsigned char *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> v(n);
    uint32_t x = 0x12345678u;
    for (unsigned char &b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

}  // namespace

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
            EXPECT_EQ(zavCRC::Compute(p, len), BitwiseCrc(p, static_cast<size_t>(len))) << align << "," << len;
        }
    }
}

TEST(Crc, MatchesZlibOnLargeMisalignedBuffers) {
    const std::vector<unsigned char> data = Pattern((1 << 20) + 16);
    for (size_t offset : {0u, 1u, 3u, 5u}) {
        for (int len : {4, 48, 4096, 1 << 20}) {
            const unsigned char *p = data.data() + offset;
            const uLong expected = crc32(0L, p, static_cast<uInt>(len));
            EXPECT_EQ(zavCRC::Compute(p, len), static_cast<uint32_t>(expected)) << offset << "," << len;
        }
    }
}

TEST(Crc, AlignUp) {
    const uintptr_t cases[][2] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {0x1003, 0x1004}};
    for (const auto &c : cases) {
        EXPECT_EQ(zavCRC::AlignUp(c[0]), c[1]);
    }
}

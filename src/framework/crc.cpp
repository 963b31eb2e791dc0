#include "framework/crc.h"

#include <cstring>

namespace {

struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables BuildTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) {
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; k++) {
        for (int i = 0; i < 256; i++) {
            const uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kTables = BuildTables();
static_assert(kTables.t[0][1] == 0x77073096u, "standard CRC-32 table");

inline uint32_t LoadLE32(const unsigned char *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
#else
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#endif
}

inline uint32_t Byte(uint32_t crc, unsigned char b) { return (crc >> 8) ^ kTables.t[0][(crc & 0xFF) ^ b]; }

}  // namespace

uint32_t zavCRC::Table(int k, int i) { return kTables.t[k & 7][i & 0xFF]; }

uint32_t zavCRC::Compute(const void *data, int length) {
    if (length <= 0) {
        return 0;
    }
    const auto *p = static_cast<const unsigned char *>(data);
    size_t n = static_cast<size_t>(length);
    uint32_t crc = 0xFFFFFFFFu;

    const size_t lead = static_cast<size_t>(AlignUp(reinterpret_cast<uintptr_t>(p)) - reinterpret_cast<uintptr_t>(p));
    if (n <= lead) {
        while (n--) {
            crc = Byte(crc, *p++);
        }
        return ~crc;
    }
    for (size_t i = 0; i < lead; i++) {
        crc = Byte(crc, *p++);
    }
    n -= lead;

    const uint32_t(&t)[8][256] = kTables.t;
    for (size_t blocks = n / 8; blocks; blocks--) {
        const uint32_t w0 = LoadLE32(p) ^ crc;
        const uint32_t w1 = LoadLE32(p + 4);
        crc = t[7][w0 & 0xFF] ^ t[6][(w0 >> 8) & 0xFF] ^ t[5][(w0 >> 16) & 0xFF] ^ t[4][w0 >> 24] ^ t[3][w1 & 0xFF] ^
              t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
        p += 8;
    }
    for (n &= 7; n; n--) {
        crc = Byte(crc, *p++);
    }
    return ~crc;
}

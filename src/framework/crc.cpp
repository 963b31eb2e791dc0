#include "framework/crc.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAV_CRC_CARRYLESS 1
#include <immintrin.h>
#endif

namespace {

struct crcTables_s {
    uint32_t t[8][256];
};

constexpr crcTables_s BuildTables() {
    crcTables_s tables{};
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

constexpr crcTables_s TABLES = BuildTables();
static_assert(TABLES.t[0][1] == 0x77073096u, "standard CRC-32 table");

inline uint32_t LoadLE32(const unsigned char *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
#else
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#endif
}

inline uint32_t Byte(uint32_t crc, unsigned char b) { return (crc >> 8) ^ TABLES.t[0][(crc & 0xFF) ^ b]; }

// The running (uninverted) register over n bytes, eight at a time.
uint32_t Tables(uint32_t crc, const unsigned char *p, size_t n) {
    const size_t lead =
        static_cast<size_t>(zavCRC::AlignUp(reinterpret_cast<uintptr_t>(p)) - reinterpret_cast<uintptr_t>(p));
    if (n <= lead) {
        while (n--) {
            crc = Byte(crc, *p++);
        }
        return crc;
    }
    for (size_t i = 0; i < lead; i++) {
        crc = Byte(crc, *p++);
    }
    n -= lead;

    const uint32_t(&t)[8][256] = TABLES.t;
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
    return crc;
}

// Below this the tables win: the fold's set-up and final reduction cost
// about as much as 64 bytes through them.
constexpr size_t FOLD_MIN = 64;

std::atomic<bool> s_forceTables{false};

#ifdef ZAV_CRC_CARRYLESS

bool CpuCanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#define ZAV_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

ZAV_FOLD_TARGET inline __m128i Load16(const unsigned char *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// a times x^(128 or 512, by k) plus the next 16 bytes.
ZAV_FOLD_TARGET inline __m128i Fold16(__m128i a, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The running register over n bytes, n a multiple of 16 and at least 64:
// four 128-bit lanes each multiplied forward by x^512 per 64-byte step, then
// folded into one, then reduced to 32 bits (Barrett). The constants are
// powers of x modulo the polynomial P, bit-reflected, in the bit-reflected
// domain the table path works in (Gopal et al., Intel, 2009).
ZAV_FOLD_TARGET uint32_t Fold(uint32_t crc, const unsigned char *p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);  // low x^(512+32), high x^(512-32)
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // low x^(128+32), high x^(128-32)
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);               // x^64
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);  // low P, high x^64 / P
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x0 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load16(p + 16);
    __m128i x2 = Load16(p + 32);
    __m128i x3 = Load16(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x0 = Fold16(x0, k1k2, Load16(p));
        x1 = Fold16(x1, k1k2, Load16(p + 16));
        x2 = Fold16(x2, k1k2, Load16(p + 32));
        x3 = Fold16(x3, k1k2, Load16(p + 48));
    }
    x0 = Fold16(x0, k3k4, x1);
    x0 = Fold16(x0, k3k4, x2);
    x0 = Fold16(x0, k3k4, x3);
    for (; n >= 16; n -= 16, p += 16) {
        x0 = Fold16(x0, k3k4, Load16(p));
    }

    // 128 bits to 64, then Barrett to 32.
    __m128i t = _mm_clmulepi64_si128(x0, k3k4, 0x10);
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
    t = _mm_srli_si128(x0, 4);
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), k5, 0x00), t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
}

#else

bool CpuCanFold() { return false; }

uint32_t Fold(uint32_t crc, const unsigned char *p, size_t n) { return Tables(crc, p, n); }

#endif

}  // namespace

uint32_t zavCRC::Table(int k, int i) { return TABLES.t[k & 7][i & 0xFF]; }

bool zavCRC::Carryless() { return CpuCanFold() && !s_forceTables.load(std::memory_order_relaxed); }

void zavCRC::ForceTables(bool tables) { s_forceTables.store(tables, std::memory_order_relaxed); }

uint32_t zavCRC::Update(uint32_t crc, const void *data, size_t length) {
    const auto *p = static_cast<const unsigned char *>(data);
    crc = ~crc;
    if (length >= FOLD_MIN && Carryless()) {
        const size_t folded = length & ~static_cast<size_t>(15);
        crc = Fold(crc, p, folded);
        p += folded;
        length -= folded;
    }
    return ~Tables(crc, p, length);
}

uint32_t zavCRC::Compute(const void *data, int length) {
    if (length <= 0) {
        return 0;
    }
    return Update(0, data, static_cast<size_t>(length));
}

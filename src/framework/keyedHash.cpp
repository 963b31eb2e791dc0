#include "framework/keyedHash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct sipState_s {
    uint64_t v0, v1, v2, v3;

    sipState_s(uint64_t k0, uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575ull),
          v1(k1 ^ 0x646f72616e646f6dull),
          v2(k0 ^ 0x6c7967656e657261ull),
          v3(k1 ^ 0x7465646279746573ull) {}

    void Round() {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    }
    void Word(uint64_t m) {
        v3 ^= m;
        Round();
        v0 ^= m;
    }
    uint64_t Finish(uint64_t last) {
        Word(last);
        v2 ^= 0xff;
        Round();
        Round();
        Round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

inline uint64_t Load64(const unsigned char *p) {
    uint64_t m;
    std::memcpy(&m, p, sizeof(m));
    return m;  // little-endian hosts only, as everything else here
}

// 'A' to 'Z' taken as 'a' to 'z' in each byte of a word at once: a byte
// below 0x80 gets its 0x20 bit when it lies in 'A'..'Z'.
inline uint64_t Lower(uint64_t m) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t high = 0x8080808080808080ull;
    const uint64_t low = m & ~high;
    const uint64_t fromA = low + ones * (0x80 - 'A');
    const uint64_t pastZ = low + ones * (0x80 - 'Z' - 1);
    const uint64_t upper = fromA & ~pastZ & ~m & high;
    return m | (upper >> 2);
}

// The last 0 to 7 bytes as a word, the first lowest: two loads that may
// overlap (a copy of variable length is a loop).
inline uint64_t Tail(const unsigned char *p, size_t left) {
    if (left >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + left - 4, 4);
        return low | (static_cast<uint64_t>(high) << (8 * (left - 4)));
    }
    if (left == 0) {
        return 0;
    }
    return static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[left / 2]) << (8 * (left / 2))) |
           (static_cast<uint64_t>(p[left - 1]) << (8 * (left - 1)));
}

// SipHash-1-3 of size bytes: whole words loaded at once, the last few bytes
// with the length in the top byte.
template <bool fold>
uint64_t HashBytes(uint64_t k0, uint64_t k1, const unsigned char *p, size_t size) {
    sipState_s st(k0, k1);
    size_t left = size;
    for (; left >= 8; left -= 8, p += 8) {
        const uint64_t m = Load64(p);
        st.Word(fold ? Lower(m) : m);
    }
    const uint64_t m = Tail(p, left);
    return st.Finish((fold ? Lower(m) : m) | (static_cast<uint64_t>(size) << 56));
}

// A C string hashes as its bytes up to the terminator; the C library's
// search for the terminator costs less than a test on every byte.
template <bool fold>
uint64_t HashString(uint64_t k0, uint64_t k1, const char *s) {
    const char *text = s != nullptr ? s : "";
    return HashBytes<fold>(k0, k1, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

}  // namespace

zavKeyedHash zavKeyedHash::Random() {
    uint64_t key[2] = {0, 0};
    if (getrandom(key, sizeof(key), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(key))) {
        // No entropy yet: the clock, the process and a counter still keep
        // the key out of an outsider's reach in practice.
        static std::atomic<uint64_t> s_counter{0};
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const zavKeyedHash mix(static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30),
                               static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&s_counter));
        key[0] = mix.Int(s_counter.fetch_add(1) * 2);
        key[1] = mix.Int(s_counter.fetch_add(1) * 2 + 1);
    }
    return zavKeyedHash(key[0], key[1]);
}

uint64_t zavKeyedHash::Bytes(const void *data, size_t size) const {
    return HashBytes<false>(k0, k1, static_cast<const unsigned char *>(data), size);
}

uint64_t zavKeyedHash::operator()(const char *s) const { return HashString<false>(k0, k1, s); }

uint64_t zavKeyedHash::NoCase(const char *s) const { return HashString<true>(k0, k1, s); }

const zavKeyedHash &zavKeyedHash::Process() {
    static const zavKeyedHash key = Random();
    return key;
}

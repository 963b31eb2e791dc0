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

inline unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// A string walked eight bytes at a time without knowing its length first.
template <bool fold>
uint64_t HashString(uint64_t k0, uint64_t k1, const char *s) {
    sipState_s st(k0, k1);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s != nullptr ? s : "");
    uint64_t length = 0;
    for (;;) {
        uint64_t m = 0;
        int n = 0;
        for (; n < 8 && p[n] != 0; n++) {
            m |= static_cast<uint64_t>(fold ? Lower(p[n]) : p[n]) << (8 * n);
        }
        length += static_cast<uint64_t>(n);
        if (n < 8) {
            return st.Finish(m | (length << 56));
        }
        st.Word(m);
        p += 8;
    }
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
    sipState_s st(k0, k1);
    const unsigned char *p = static_cast<const unsigned char *>(data);
    size_t left = size;
    for (; left >= 8; left -= 8, p += 8) {
        st.Word(Load64(p));
    }
    uint64_t m = static_cast<uint64_t>(size) << 56;
    for (size_t i = 0; i < left; i++) {
        m |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    return st.Finish(m);
}

uint64_t zavKeyedHash::operator()(const char *s) const { return HashString<false>(k0, k1, s); }

uint64_t zavKeyedHash::NoCase(const char *s) const { return HashString<true>(k0, k1, s); }

const zavKeyedHash &zavKeyedHash::Process() {
    static const zavKeyedHash key = Random();
    return key;
}

// zavKeyedHash: SipHash-1-3 of a name under a secret key.
//
// Tables keyed by names that packages, maps, definitions, configs or scripts
// supply hash them with a key drawn at random: nobody outside the process can
// pick names that share a bucket, so a lookup costs the same whatever the
// names. A table that still meets a long run (by bad luck) draws a new key
// and rehashes.
//
//   zavKeyedHash hash = zavKeyedHash::Random();
//   uint64_t h = hash("models/grunt.zmd");
//
// Never stored nor shown: the same name hashes differently in every run, so
// nothing the game does may follow a table's hash order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// SipHash-1-3's steps, written here so that Bytes inlines into a table's
// lookup (a package lookup is mostly this hash).
namespace zavSipHash {

inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct state_s {
    uint64_t v0, v1, v2, v3;

    state_s(uint64_t k0, uint64_t k1)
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
inline uint64_t Hash(uint64_t k0, uint64_t k1, const unsigned char *p, size_t size) {
    state_s st(k0, k1);
    size_t left = size;
    for (; left >= 8; left -= 8, p += 8) {
        const uint64_t m = Load64(p);
        st.Word(fold ? Lower(m) : m);
    }
    const uint64_t m = Tail(p, left);
    return st.Finish((fold ? Lower(m) : m) | (static_cast<uint64_t>(size) << 56));
}

}  // namespace zavSipHash

class zavKeyedHash {
public:
    // A fixed key; tests that need a repeatable hash use it.
    constexpr zavKeyedHash(uint64_t key0, uint64_t key1) : k0(key0), k1(key1) {}
    // A fresh key from the system's random source on every call.
    static zavKeyedHash Random();
    // One key drawn for the whole process, for fixed tables of chains.
    static const zavKeyedHash &Process();

    uint64_t Bytes(const void *data, size_t size) const {
        return zavSipHash::Hash<false>(k0, k1, static_cast<const unsigned char *>(data), size);
    }
    // A C string up to its terminator; null hashes as "".
    uint64_t operator()(const char *s) const;
    // The same with 'A' to 'Z' taken as 'a' to 'z'.
    uint64_t NoCase(const char *s) const;
    uint64_t Int(uint64_t value) const { return Bytes(&value, sizeof(value)); }

private:
    uint64_t k0;
    uint64_t k1;
};

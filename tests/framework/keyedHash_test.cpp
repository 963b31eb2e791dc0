// The keyed hash against SipHash-1-3 written out from its definition a byte at
// a time, so that loading whole words and folding case a word at once keep
// every value the tables were filled with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/keyedHash.h"

namespace {

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3: one compression round a word, three to finish; the last word
// holds the bytes left over and the length modulo 256 in its top byte.
uint64_t Reference(uint64_t k0, uint64_t k1, const std::string &bytes) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = k1 ^ 0x7465646279746573ull;
    auto round = [&] {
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
    };
    auto compress = [&](uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    };
    const size_t whole = bytes.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int b = 0; b < 8; b++) {
            m |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
        }
        compress(m);
    }
    uint64_t last = static_cast<uint64_t>(bytes.size() & 0xff) << 56;
    for (size_t i = whole; i < bytes.size(); i++) {
        last |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - whole));
    }
    compress(last);
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

std::string AsciiLower(std::string s) {
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Every length across three words, each byte of a word tried with the
// characters around 'A' and 'Z' and the ones whose low seven bits are letters.
std::vector<std::string> Names() {
    const std::string edges = std::string("@AMZ[`amz{09/._") + "\xc1\xda\xe1\xff\x80\x7f";
    std::vector<std::string> names;
    for (size_t length = 0; length <= 24; length++) {
        for (size_t e = 0; e < edges.size(); e++) {
            std::string s;
            for (size_t i = 0; i < length; i++) {
                s.push_back(edges[(e + i * 7) % edges.size()]);
            }
            names.push_back(s);
        }
    }
    names.push_back("models/Grunt/GRUNT_Skin.zmd");
    names.push_back(std::string(300, 'Q'));  // past 255 bytes the length wraps
    return names;
}

}  // namespace

TEST(KeyedHash, EveryEntryPointGivesSipHash13OfTheBytes) {
    struct key_s {
        uint64_t k0, k1;
    };
    for (const key_s key :
         {key_s{0, 0}, key_s{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull}, key_s{0x9E3779B97F4A7C15ull, 42}}) {
        const zavKeyedHash hash(key.k0, key.k1);
        for (const std::string &name : Names()) {
            SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes: " + name);
            EXPECT_EQ(hash.Bytes(name.data(), name.size()), Reference(key.k0, key.k1, name));
            EXPECT_EQ(hash(name.c_str()), Reference(key.k0, key.k1, name));
            EXPECT_EQ(hash.NoCase(name.c_str()), Reference(key.k0, key.k1, AsciiLower(name)));
        }
        EXPECT_EQ(hash(nullptr), Reference(key.k0, key.k1, ""));
        EXPECT_EQ(hash.NoCase(nullptr), Reference(key.k0, key.k1, ""));
        const uint64_t value = 0x1122334455667788ull;
        EXPECT_EQ(hash.Int(value), Reference(key.k0, key.k1, std::string(reinterpret_cast<const char *>(&value), 8)));
    }
}

// A name whose last bytes end a page: the string entry points read no byte
// past the terminator that could fault (the sanitizer build sees any other).
TEST(KeyedHash, NameAtTheEndOfItsBufferIsReadToItsEndOnly) {
    for (size_t length = 0; length <= 17; length++) {
        std::vector<char> buffer(length + 1, 'K');
        buffer[length] = '\0';
        const std::string name(buffer.data(), length);
        const zavKeyedHash hash(3, 4);
        EXPECT_EQ(hash(buffer.data()), Reference(3, 4, name)) << length;
        EXPECT_EQ(hash.NoCase(buffer.data()), Reference(3, 4, AsciiLower(name))) << length;
    }
}

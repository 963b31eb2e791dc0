// SHA-256 against the published test vectors (FIPS 180-4's examples and the
// million 'a'), whole and given in uneven pieces that cross the 64-byte blocks;
// HMAC-SHA256 against RFC 4231's, keys shorter than a block and longer.
#include <gtest/gtest.h>

#include <string>

#include "framework/sha256.h"

namespace {

// Writes the high four bits of a byte first, so 0xba becomes "ba". The published digests are
// stored in the same lowercase form, so plain string equality is enough.
std::string Hex(const zavSha256::digest_t &d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

struct Vector {
    std::string input;
    const char *digest;
};

// The lengths exercise different paddings. SHA-256 appends a marker byte and eight length bytes:
// 56 + 9 = 65 spills into a second block, 112 + 9 = 121 still fits in two, and 1000000 is exactly
// 15625 blocks, so its padding takes a block of its own.
const Vector VECTORS[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    for (const Vector &v : VECTORS) {
        EXPECT_EQ(Hex(zavSha256::Of(v.input.data(), v.input.size())), v.digest) << v.input.size() << " bytes";
        // After a piece of 63 one byte of the block is free, so the next piece is split 1 + 62; 65
        // fills a block and carries one byte over.
        for (size_t piece : {1u, 3u, 63u, 65u, 1000u}) {
            zavSha256 h;
            // For the empty input the body does not run, so Final must give the right digest
            // without any Update before it.
            for (size_t at = 0; at < v.input.size(); at += piece) {
                h.Update(v.input.data() + at, std::min(piece, v.input.size() - at));
            }
            EXPECT_EQ(Hex(h.Final()), v.digest) << v.input.size() << " bytes in pieces of " << piece;
        }
    }
}

struct MacVector {
    std::string key;
    std::string data;
    const char *mac;
};

TEST(Sha256, HmacPublishedVectors) {
    // The 25 bytes 0x01 to 0x19, used as a key below.
    std::string counting;
    for (char c = 1; c <= 25; c++) {
        counting += c;
    }
    const MacVector vectors[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // HMAC first hashes a key longer than the 64-byte block, so the 131-byte keys take a different
    // path from the others.
    for (const MacVector &v : vectors) {
        EXPECT_EQ(Hex(zavSha256::Hmac(v.key.data(), v.key.size(), v.data.data(), v.data.size())), v.mac)
            << v.key.size() << "-byte key, " << v.data.size() << " bytes";
    }
}

}  // namespace

// SHA-256 against the published test vectors (FIPS 180-4's examples and the
// million 'a'), whole and given in uneven pieces that cross the 64-byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "framework/sha256.h"

namespace {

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
        for (size_t piece : {1u, 3u, 63u, 65u, 1000u}) {
            zavSha256 h;
            for (size_t at = 0; at < v.input.size(); at += piece) {
                h.Update(v.input.data() + at, std::min(piece, v.input.size() - at));
            }
            EXPECT_EQ(Hex(h.Final()), v.digest) << v.input.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace

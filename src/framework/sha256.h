// SHA-256 (FIPS 180-4): a digest that two different inputs do not share in
// practice, for keys that must tell apart any two texts (a kept build of the
// game's scripts is used only for the exact text it was made from) and for
// checking that a file the game wrote comes back whole. Hmac (RFC 2104) seals
// what only the holder of a secret key could have written.
//
//   zavSha256 h;
//   h.Update(part, partSize);       // once per piece, in order
//   zavSha256::digest_t d = h.Final();
//   zavSha256::digest_t e = zavSha256::Of(data, size);
//   zavSha256::digest_t m = zavSha256::Hmac(key, keySize, data, size);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class zavSha256 {
public:
    using digest_t = std::array<uint8_t, 32>;

    zavSha256();
    void Update(const void *data, size_t length);
    // The digest of everything given; the object is spent afterwards.
    digest_t Final();
    static digest_t Of(const void *data, size_t length);
    // HMAC-SHA256 of data under key (a key longer than a block is hashed first).
    static digest_t Hmac(const void *key, size_t keyLength, const void *data, size_t length);

private:
    void Block(const uint8_t *block);

    uint32_t m_state[8];
    uint64_t m_length = 0;  // bytes given so far
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
};

/*
 * Computes SHA-256 digests and, on top of them, keyed HMACs. Update cuts its input into 64-byte
 * blocks for Block, which folds each into m_state; a partial block waits in m_buffer for the next
 * call. Final sends its padding through Update as well, then reads the digest out of m_state, so
 * an object serves one message. Of and Hmac run the whole sequence on local objects.
 */
#include "framework/sha256.h"

#include <cstring>

namespace {

const uint32_t ROUND[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

zavSha256::zavSha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void zavSha256::Block(const uint8_t *block) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++) {
        // Shifts build the word high byte first whatever the host's byte order; the casts keep a
        // byte of 128 or more from overflowing int at << 24.
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) | (uint32_t(block[4 * i + 2]) << 8) |
               uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; i++) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; i++) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + ROUND[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Moved from h down, so each variable is copied before it is overwritten; t1 and t2
        // already hold what they need of the old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void zavSha256::Update(const void *data, size_t length) {
    const auto *p = static_cast<const uint8_t *>(data);
    m_length += length;
    while (length > 0) {
        // Whole blocks skip the copy, but only with an empty buffer, or they would overtake bytes
        // already waiting. With 10 buffered and 100 given, 54 complete a block and 46 stay.
        if (m_buffered == 0 && length >= 64) {
            Block(p);
            p += 64;
            length -= 64;
            continue;
        }
        const size_t take = length < 64 - m_buffered ? length : 64 - m_buffered;
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        length -= take;
        if (m_buffered == 64) {
            Block(m_buffer);
            m_buffered = 0;
        }
    }
}

zavSha256::digest_t zavSha256::Final() {
    // Taken before the padding, which Update also adds to m_length.
    const uint64_t bits = m_length * 8;
    const uint8_t one = 0x80;
    Update(&one, 1);
    const uint8_t zero = 0;
    // Stops at 56 to leave room for the 8 length bytes. A 3-byte message gets 0x80 and 52 zeros;
    // with 60 bytes buffered, the zeros run through into another block.
    while (m_buffered != 56) {
        Update(&zero, 1);
    }
    uint8_t tail[8];
    for (int i = 0; i < 8; i++) {
        tail[i] = uint8_t(bits >> (56 - 8 * i));
    }
    Update(tail, 8);
    digest_t out;
    for (int i = 0; i < 8; i++) {
        out[4 * i] = uint8_t(m_state[i] >> 24);
        out[4 * i + 1] = uint8_t(m_state[i] >> 16);
        out[4 * i + 2] = uint8_t(m_state[i] >> 8);
        out[4 * i + 3] = uint8_t(m_state[i]);
    }
    return out;
}

zavSha256::digest_t zavSha256::Of(const void *data, size_t length) {
    zavSha256 h;
    h.Update(data, length);
    return h.Final();
}

zavSha256::digest_t zavSha256::Hmac(const void *key, size_t keyLength, const void *data, size_t length) {
    constexpr size_t BLOCK = sizeof(m_buffer);
    uint8_t padded[BLOCK] = {};
    // A key of exactly 64 bytes is used as it is; a shorter or hashed one keeps zeros behind it.
    if (keyLength > BLOCK) {
        const digest_t hashed = Of(key, keyLength);
        std::memcpy(padded, hashed.data(), hashed.size());
    } else if (keyLength > 0) {
        std::memcpy(padded, key, keyLength);
    }
    uint8_t pad[BLOCK];
    for (size_t i = 0; i < BLOCK; i++) {
        pad[i] = padded[i] ^ 0x36;
    }
    zavSha256 inner;
    inner.Update(pad, BLOCK);
    inner.Update(data, length);
    const digest_t innerDigest = inner.Final();
    // Starts again from padded, since pad still holds the inner mask.
    for (size_t i = 0; i < BLOCK; i++) {
        pad[i] = padded[i] ^ 0x5c;
    }
    zavSha256 outer;
    outer.Update(pad, BLOCK);
    outer.Update(innerDigest.data(), innerDigest.size());
    return outer.Final();
}

// RIFF WAVE files written in memory: any chunks in any order, the format
// chunk in its plain, longer and extensible forms. Shared by the sound tests
// and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline void PutLE16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void PutLE32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

inline void AppendLE(std::vector<uint8_t> &v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; i++) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

// One RIFF chunk: its four-letter id and its body.
using RiffChunk = std::pair<std::string, std::vector<uint8_t>>;

// A RIFF WAVE file of the chunks in order, each padded to an even size
// except, when padLast is false, the last (many writers leave it off).
inline std::vector<uint8_t> RiffWave(const std::vector<RiffChunk> &chunks, bool padLast = true) {
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (size_t i = 0; i < chunks.size(); i++) {
        const RiffChunk &c = chunks[i];
        v.insert(v.end(), c.first.begin(), c.first.begin() + 4);
        AppendLE(v, static_cast<uint32_t>(c.second.size()), 4);
        v.insert(v.end(), c.second.begin(), c.second.end());
        if ((c.second.size() & 1) && (padLast || i + 1 < chunks.size())) {
            v.push_back(0);
        }
    }
    PutLE32(v, 4, static_cast<uint32_t>(v.size() - 8));
    return v;
}

// The body of a fmt chunk: the 16 bytes every format has, then, when extra is
// given, the size of the extension (cbSize) and extra zero bytes.
inline std::vector<uint8_t> FmtBody(uint16_t tag, int channels, int rate, int bits, int extra = -1) {
    std::vector<uint8_t> v;
    AppendLE(v, tag, 2);
    AppendLE(v, channels, 2);
    AppendLE(v, rate, 4);
    AppendLE(v, rate * channels * bits / 8, 4);
    AppendLE(v, channels * bits / 8, 2);
    AppendLE(v, bits, 2);
    if (extra >= 0) {
        AppendLE(v, extra, 2);
        v.resize(v.size() + extra);
    }
    return v;
}

// WAVE_FORMAT_EXTENSIBLE's 40-byte fmt body, its sample format subTag.
inline std::vector<uint8_t> ExtensibleFmt(uint16_t subTag, int channels, int rate, int bits) {
    std::vector<uint8_t> v = FmtBody(0xFFFE, channels, rate, bits);
    AppendLE(v, 22, 2);
    AppendLE(v, bits, 2);                  // valid bits
    AppendLE(v, (1u << channels) - 1, 4);  // channel mask
    AppendLE(v, subTag, 4);
    const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    v.insert(v.end(), tail, tail + 12);
    return v;
}

// dataBytes bytes of a ramp.
inline std::vector<uint8_t> Ramp(uint32_t dataBytes) {
    std::vector<uint8_t> v(dataBytes);
    for (uint32_t i = 0; i < dataBytes; i++) {
        v[i] = static_cast<uint8_t>(i * 7);
    }
    return v;
}

// A WAV file with the fixed 44-byte header and dataBytes bytes of a ramp.
inline std::vector<uint8_t> MakeWav(int channels, int bits, int rate, uint32_t dataBytes) {
    return RiffWave({{"fmt ", FmtBody(1, channels, rate, bits)}, {"data", Ramp(dataBytes)}});
}

// Byte order of values read from or written to files, reached through
// `endianSys`. The host is little-endian: the LE forms return their argument,
// the BE forms reverse the bytes.
//
//   uint32_t size = endianSys.SwapLE32(header.size);
#pragma once

#include <cstdint>

class zavEndian {
public:
    uint16_t SwapLE16(uint16_t value) const;
    uint16_t SwapBE16(uint16_t value) const;
    uint32_t SwapLE32(uint32_t value) const;
    uint32_t SwapBE32(uint32_t value) const;
};

extern const zavEndian endianSys;

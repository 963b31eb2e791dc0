// Byte order of values read from or written to files.
//
// An abstract service with one SDL implementation, reached through `endianSys`.
// The host is little-endian: the LE forms return their argument, the BE forms
// reverse the bytes.
//
//   uint32_t size = endianSys->SwapLE32(header.size);
#pragma once

#include <cstdint>

class zavEndian {
public:
    virtual ~zavEndian() = default;

    virtual uint16_t SwapLE16(uint16_t value) = 0;
    virtual uint16_t SwapBE16(uint16_t value) = 0;
    virtual uint32_t SwapLE32(uint32_t value) = 0;
    virtual uint32_t SwapBE32(uint32_t value) = 0;
};

extern zavEndian *endianSys;

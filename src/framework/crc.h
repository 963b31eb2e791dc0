// CRC-32, as in zlib, PNG and Ethernet (reflected polynomial 0xEDB88320,
// start 0xFFFFFFFF, final inversion).
//
// Eight bytes per step from constant tables; used to fold render states into
// one key, so it must be quick on short blocks too.
//
//   uint32_t key = zavCRC::Compute(&state, sizeof(state));
#pragma once

#include <cstdint>

class zavCRC {
public:
    // The CRC-32 of length bytes; 0 for a length of 0 or less.
    static uint32_t Compute(const void *data, int length);
    // address rounded up to a multiple of 4.
    static uintptr_t AlignUp(uintptr_t address) { return (address + 3) & ~static_cast<uintptr_t>(3); }
    // Table k, entry i (k 0..7).
    static uint32_t Table(int k, int i);
};

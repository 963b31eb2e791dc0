// CRC-32, as in zlib, PNG, zip and Ethernet (reflected polynomial 0xEDB88320,
// start 0xFFFFFFFF, final inversion); the same value as zlib's crc32().
//
// Eight bytes per step from constant tables; blocks of 64 bytes or more fold
// 64 bytes per step with carry-less multiplication where the processor has
// it (x86-64 PCLMULQDQ, checked once at run time). Used to fold render
// states into one key, so it stays quick on short blocks too, and to check
// package entries, so it keeps up with inflate on long ones.
//
//   uint32_t key = zavCRC::Compute(&state, sizeof(state));
//   uint32_t crc = 0;
//   crc = zavCRC::Update(crc, piece, pieceSize);  // once per piece, in order
#pragma once

#include <cstddef>
#include <cstdint>

class zavCRC {
public:
    // The CRC-32 of length bytes; 0 for a length of 0 or less.
    static uint32_t Compute(const void *data, int length);
    // The CRC-32 of the bytes crc covers followed by these: Update(Update(0,
    // a), b) is the CRC-32 of a then b. Starts from 0, as zlib's crc32().
    static uint32_t Update(uint32_t crc, const void *data, size_t length);
    // Whether long blocks take the carry-less multiplication path.
    static bool Carryless();
    // Tests only: keep every block on the tables (true) or let long ones
    // fold where the processor can (false, the default).
    static void ForceTables(bool tables);
    // address rounded up to a multiple of 4.
    static uintptr_t AlignUp(uintptr_t address) { return (address + 3) & ~static_cast<uintptr_t>(3); }
    // Table k, entry i (k 0..7).
    static uint32_t Table(int k, int i);
};

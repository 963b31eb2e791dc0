/*
 * Checks the 16- and 32-bit swaps of endianSys on a little-endian host: the BE forms turn the
 * bytes round, the LE forms hand the value back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/endian.h"

TEST(Endian, BigEndianFormsReverseTheBytes) {
    EXPECT_EQ(endianSys.SwapBE16(0x1234), 0x3412);
    EXPECT_EQ(endianSys.SwapBE16(0x00FF), 0xFF00);
    EXPECT_EQ(endianSys.SwapBE32(0x12345678u), 0x78563412u);
    EXPECT_EQ(endianSys.SwapBE32(0x000000FFu), 0xFF000000u);
}

TEST(Endian, LittleEndianFormsReadFileBytesAsTheyStand) {
    const unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    uint32_t v32;
    uint16_t v16;
    std::memcpy(&v32, bytes, 4);
    // Takes 78 56 only, which a little-endian host loads as 0x5678.
    std::memcpy(&v16, bytes, 2);
    EXPECT_EQ(endianSys.SwapLE32(v32), 0x12345678u);
    EXPECT_EQ(endianSys.SwapLE16(v16), 0x5678);
    // A big-endian field of the same bytes.
    EXPECT_EQ(endianSys.SwapBE32(v32), 0x78563412u);
    EXPECT_EQ(endianSys.SwapBE16(v16), 0x7856);
}

// The SDL implementation of the byte-order service (little-endian host).
#pragma once

#include "platform/endian.h"

class zavEndianSDL : public zavEndian {
public:
    uint16_t SwapLE16(uint16_t value) override;
    uint16_t SwapBE16(uint16_t value) override;
    uint32_t SwapLE32(uint32_t value) override;
    uint32_t SwapBE32(uint32_t value) override;
};

// The byte-order helpers on SDL's swaps.
#include "platform/endian.h"

#include <SDL.h>

const zavEndian endianSys;

uint16_t zavEndian::SwapLE16(uint16_t value) const { return SDL_SwapLE16(value); }

uint32_t zavEndian::SwapLE32(uint32_t value) const { return SDL_SwapLE32(value); }

// SDL_Swap16 reverses the bytes on any host, which is right for big-endian data on a little-endian
// one: 0x1234 becomes 0x3412.
uint16_t zavEndian::SwapBE16(uint16_t value) const { return SDL_Swap16(value); }

uint32_t zavEndian::SwapBE32(uint32_t value) const { return SDL_Swap32(value); }

#include "platform/sdl/endianSDL.h"

#include <SDL.h>

namespace {
zavEndianSDL s_endianSDL;
}  // namespace

zavEndian *endianSys = &s_endianSDL;

uint16_t zavEndianSDL::SwapLE16(uint16_t value) { return SDL_SwapLE16(value); }

uint32_t zavEndianSDL::SwapLE32(uint32_t value) { return SDL_SwapLE32(value); }

uint16_t zavEndianSDL::SwapBE16(uint16_t value) { return SDL_Swap16(value); }

uint32_t zavEndianSDL::SwapBE32(uint32_t value) { return SDL_Swap32(value); }

/*
 * Implements the timer service on SDL's millisecond ticks and its high-resolution counter.
 */
#include "platform/sdl/timerSDL.h"

#include <SDL.h>

namespace {
zavTimerSDL s_timerSDL;
// Shared by every caller of GetMS; 0 until the first call.
uint32_t s_startMS = 0;
}  // namespace

zavTimer *timerSys = &s_timerSDL;

void zavTimerSDL::Init() { SDL_Init(SDL_INIT_TIMER); }

// A negative ms would turn into a wait of weeks in the unsigned cast, so it counts as 0.
void zavTimerSDL::Sleep(int ms) { SDL_Delay(ms > 0 ? static_cast<Uint32>(ms) : 0); }

uint32_t zavTimerSDL::GetMS() {
    uint32_t ticks = GetTicks();
    if (s_startMS == 0) {
        s_startMS = ticks;
        return 0;
    }
    // Time since the first call: with that one at tick 500, a call at tick 750 gives 250.
    return ticks - s_startMS;
}

uint64_t zavTimerSDL::GetPerformanceCounter() { return SDL_GetPerformanceCounter(); }

double zavTimerSDL::MeasureMS(uint64_t counts) {
    return static_cast<double>(counts) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
}

uint32_t zavTimerSDL::GetTicks() { return SDL_GetTicks(); }

int zavTimerSDL::AddTimer(uint32_t interval, zavTimerCallback callback, void *data) {
    return SDL_AddTimer(interval, callback, data);
}

void zavTimerSDL::RemoveTimer(int id) { SDL_RemoveTimer(id); }

// zavNoiseEvents: the player's noises of the current tick (the pawn's steps,
// jumps, landings and shots), heard by every AI in the same tick. The pawn
// and the scripts add them, the AI's think reads them and the play loop
// clears them once per tick; past MAX_EVENTS a tick they are dropped.
//
//   noiseEvents.Add(AINOISE_LOUD, pawn->m_vOrigin, pawn->AreaID());
//   for (int i = 0; i < noiseEvents.Num(); i++) { const aiNoiseEvent_s &ev = noiseEvents.At(i); ... }
//   noiseEvents.Clear();      // once per play-loop tick
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "math/mathlib.h"

// Noise event types.
enum : int32_t {
    AINOISE_QUIET = 0,
    AINOISE_LOUD = 1,
};

// One noise of the player's.
struct aiNoiseEvent_s {
    int32_t type;
    zavVec3 point;
    int32_t source;
};
static_assert(sizeof(aiNoiseEvent_s) == 20, "noise events are 20-byte records");

class zavNoiseEvents {
public:
    static constexpr int MAX_EVENTS = 20;

    zavNoiseEvents() = default;
    zavNoiseEvents(const zavNoiseEvents &) = delete;
    zavNoiseEvents &operator=(const zavNoiseEvents &) = delete;

    void Add(int32_t type, const zavVec3 &point, int32_t source);
    void Clear() { m_events.Reset(); }
    int Num() const { return static_cast<int>(m_events.CurrentLength()); }
    // Event index, 0 .. Num() - 1.
    const aiNoiseEvent_s &At(int index) const;

private:
    zavStack<aiNoiseEvent_s> m_events;
};

extern zavNoiseEvents noiseEvents;

// The player's noises of the tick.
#include "game/actors/noiseEvents.h"

#include "core/fatal.h"

zavNoiseEvents noiseEvents;

void zavNoiseEvents::Add(int32_t type, const zavVec3 &point, int32_t source) {
    // Once 20 are stored the 21st is dropped, so a tick's earliest noises are the ones kept.
    if (m_events.CurrentLength() >= static_cast<unsigned>(MAX_EVENTS)) {
        return;
    }
    aiNoiseEvent_s ev;
    ev.type = type;
    ev.point = point;
    ev.source = source;
    m_events.Push(ev);
}

const aiNoiseEvent_s &zavNoiseEvents::At(int index) const {
    // Checked while still signed; a negative index would turn huge as unsigned.
    zavCheck(index >= 0 && index < Num());
    return m_events[static_cast<unsigned>(index)];
}

// zavAnimStateTestAccess: the animation state's stepping fields, for tests
// that put a state into a given moment before stepping or starting it.
//
//   zavAnimStateTestAccess::Fields(s).deltaTime = 0.7f;
//   zavAnimStateTestAccess::Fields(s).flags |= zavAnimState::ANF_NOINTERRUPT;
//
// Code outside the tests goes through the state's methods.
#pragma once

#include <cstdint>

#include "game/actors/animState.h"

struct zavAnimStateTestAccess {
    struct fields_s {
        int32_t &frame;
        int32_t &nextFrame;
        float &deltaTime;
        float &playTime;
        float &blendLinear;
        int32_t &currentFrame;
        uint32_t &flags;
        uint32_t &prevFlags;
    };
    static fields_s Fields(zavAnimState &s) {
        return {s.frame, s.nextFrame, s.deltaTime, s.playTime, s.blendLinear, s.currentFrame, s.flags, s.prevFlags};
    }
};

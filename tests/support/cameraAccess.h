// zavCameraTestAccess: the camera's fields, for tests that put the camera into
// a given moment of a cinematic (a state, a fade, flags, a skip) before
// stepping it or reading what the game makes of it.
//
//   zavCameraTestAccess::Fields(camera).state = CINSTATE_RUNNING;
//
// Code outside the tests goes through the camera's methods.
#pragma once

#include <cstdint>

#include "game/view/camera.h"

struct zavCameraTestAccess {
    struct fields_s {
        zavVec3 &origin;
        float &yaw;
        float &pitch;
        float &roll;
        float &fov;
        float &lookZOffset;
        zavVec3 &rotateEye;
        const zavSector *&drawDistanceSource;
        zavVec3 &tremor;
        bool &userInterrupted;
        bool &active;
        int32_t &state;
        float &fade;
        uint32_t &flags;
        bool &savedFlag;
        zavViewTrack (&tracks)[MAX_VIEW_TRACKS];
    };
    static fields_s Fields(zavCamera &c) {
        return {c.origin,    c.yaw,
                c.pitch,     c.roll,
                c.fov,       c.lookZOffset,
                c.rotateEye, c.drawDistanceSource,
                c.tremor,    c.userInterrupted,
                c.active,    c.state,
                c.fade,      c.flags,
                c.savedFlag, c.tracks};
    }
};

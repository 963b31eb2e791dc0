// What the scene reads of an area record: its two fog sets, sky value, fog
// transition time and static-mesh group mask. The world keeps the record as
// read (bytes[8], values[8]); these accessors are the one place that says
// which field is which for drawing.
//
//   sceneFogSet_s fog = SceneArea_Fog(area, underwater);
#pragma once

#include <cstdint>

#include "game/world/sector.h"

struct sceneFogSet_s {
    uint8_t rgb[3];
    float farDist;
    float nearDist;
};

// Field positions inside zavArea (bytes[] and values[]).
enum {
    SCENE_AREA_FOG_RGB = 0,         // bytes 0..2
    SCENE_AREA_UNDERWATER_RGB = 3,  // bytes 3..5
    SCENE_AREA_MASK = 6,            // byte 6
    SCENE_AREA_SKY = 0,             // values[0]
    SCENE_AREA_FOG_NEAR = 1,
    SCENE_AREA_UNDERWATER_NEAR = 2,
    SCENE_AREA_FOG_FAR = 3,  // the draw distance the camera reads too
    SCENE_AREA_UNDERWATER_FAR = 5,
    SCENE_AREA_FOG_TIME = 6,
};

inline sceneFogSet_s SceneArea_Fog(const zavArea &area, bool underwater) {
    sceneFogSet_s s;
    const int rgb = underwater ? SCENE_AREA_UNDERWATER_RGB : SCENE_AREA_FOG_RGB;
    for (int i = 0; i < 3; i++) {
        s.rgb[i] = area.bytes[rgb + i];
    }
    s.farDist = area.values[underwater ? SCENE_AREA_UNDERWATER_FAR : SCENE_AREA_FOG_FAR];
    s.nearDist = area.values[underwater ? SCENE_AREA_UNDERWATER_NEAR : SCENE_AREA_FOG_NEAR];
    return s;
}

inline float SceneArea_SkyValue(const zavArea &area) { return area.values[SCENE_AREA_SKY]; }

inline float SceneArea_FogTransitionTime(const zavArea &area) { return area.values[SCENE_AREA_FOG_TIME]; }

inline uint32_t SceneArea_MaskByte(const zavArea &area) { return area.bytes[SCENE_AREA_MASK]; }

// zavPlayerTestAccess: the player object's private statistics, field by
// field, for tests that set a state up or look at one he keeps to himself.
//
//   PlayerFields().lives = 3;
//   PlayerFields().armor = 50;
//
// Code outside the tests goes through the player's methods.
#pragma once

#include <cstdint>

#include "game/player/player.h"

struct zavPlayerTestAccess {
    explicit zavPlayerTestAccess(zavPlayer &p)
        : health(p.health),
          armor(p.armor),
          bBackpack(p.bBackpack),
          spiritualTime(p.spiritualTime),
          lives(p.lives),
          spiritualTimeBlendOut(p.spiritualTimeBlendOut),
          bInSpiritMode(p.bInSpiritMode) {}

    int16_t &health;
    int16_t &armor;
    bool &bBackpack;
    float &spiritualTime;
    int32_t &lives;
    float &spiritualTimeBlendOut;
    bool &bInSpiritMode;
};

inline zavPlayerTestAccess PlayerFields(zavPlayer &p = gamePlayer) { return zavPlayerTestAccess(p); }

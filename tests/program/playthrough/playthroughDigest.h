// The game's state as the playthrough reads it: the level and the player's
// body, the actors of a kind, the HUD's lines and the menu shown; the digest
// line written after each step, which two runs of one game must agree on
// line for line; and what the player holds (playerState), which a saved
// game, a pickup and a rebirth are checked against.
//
//   Report("digest %s %d %s", step, tick, StateDigest().c_str());
//   const playerState before = playerState::Now();  // ... later: now.SameHolding(before)
#pragma once

#include <string>
#include <vector>

#include "math/mathlib.h"

class zavActor;
class zavPuppet;

namespace zavPlaythrough {

bool InLevel(int mapId);
zavPuppet *Pawn();
bool Alive(zavActor *a);
// Every live (not stale) actor of a type, in the order of the object list.
std::vector<zavActor *> ActorsOfType(int type);
// The type of a demo actor by its catalogue name; -1 for none.
int DemoType(const char *name);
// Whether one of the HUD's message lines shows the translated string.
bool HudShows(const char *stringName);
// The enemies of the demo: every actor of the two enemy types, in the
// object list's order.
std::vector<zavActor *> Enemies();
// The menu shown; -1 for none.
int MenuId();

// The game's state in one line, to compare two runs step by step: the map,
// the player's position, health, armour and ammunition, and each enemy's
// type, health and position.
std::string StateDigest();

// What a saved game must bring back: the map, where the player stands, its
// health and armour, the weapons it owns, every kind of ammunition, the
// hub's keys and the secrets found.
struct playerState {
    std::string map;
    zavVec3 origin;
    int health = 0, armour = 0, secrets = 0, keyCount = 0, remainingKeys = 0, keyBits = 0;
    int lifeForce = 0, backpack = 0, spirit = 0;
    std::vector<int> weapons, ammo, altAmmo;

    static playerState Now();
    // What a pickup may give: everything held but the position and map.
    bool SameGifts(const playerState &o) const;
    std::string Text() const;
    // Everything but the position, which a load may take from a save point.
    bool SameHolding(const playerState &o) const;
};

}  // namespace zavPlaythrough

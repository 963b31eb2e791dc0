// zavPlayerTestAccess: the player object's private statistics, field by
// field, for tests that set a state up or look at one he keeps to himself.
//
//   PlayerFields().lives = 3;
//   PlayerFields().armor = 50;
//   PlayerFields().weaponOwned[2] = 1;
//
// Code outside the tests goes through the player's methods.
#pragma once

#include <cstdint>

#include "game/player/player.h"

// Gives tests direct read and write access to the player's fields through references, each bound
// to one member of a given zavPlayer. It holds no values of its own: an assignment lands in the
// player at once, without running any of the player's methods, so whatever they would update
// alongside is left alone. The player must outlive the struct.
struct zavPlayerTestAccess {
    explicit zavPlayerTestAccess(zavPlayer &p)
        : health(p.health),
          armor(p.armor),
          bBackpack(p.bBackpack),
          spiritualTime(p.spiritualTime),
          lives(p.lives),
          spiritualTimeBlendOut(p.spiritualTimeBlendOut),
          bInSpiritMode(p.bInSpiritMode),
          m_pWeapons(p.m_pWeapons),
          extraHealth(p.extraHealth),
          secretCount(p.secretCount),
          coins(p.coins),
          currentCheckpoint(p.currentCheckpoint),
          currentCheckpointMap(p.currentCheckpointMap),
          bEnteredSaveGameSector(p.bEnteredSaveGameSector),
          bVictoryWarp(p.bVictoryWarp),
          victoryWarpTID(p.victoryWarpTID),
          victoryWarpMapID(p.victoryWarpMapID),
          currentWeapon(p.currentWeapon),
          pendingWeapon(p.pendingWeapon),
          prevWeaponOnLand(p.prevWeaponOnLand),
          weaponSwitchTime(p.weaponSwitchTime),
          weaponOwned(p.weaponOwned),
          bInfiniteLivesNotice(p.bInfiniteLivesNotice) {}

    int16_t &health;
    int16_t &armor;
    bool &bBackpack;
    float &spiritualTime;
    int32_t &lives;
    float &spiritualTimeBlendOut;
    bool &bInSpiritMode;
    // A reference to the player's array itself, not a copy: changing its size or a slot changes
    // the player's. The elements are plain pointers.
    zavArray<zavActor *> &m_pWeapons;
    int16_t &extraHealth;
    int16_t &secretCount;
    int32_t &coins;
    int32_t &currentCheckpoint;
    int32_t &currentCheckpointMap;
    bool &bEnteredSaveGameSector;
    bool &bVictoryWarp;
    int32_t &victoryWarpTID;
    int32_t &victoryWarpMapID;
    int32_t &currentWeapon;
    int32_t &pendingWeapon;
    int32_t &prevWeaponOnLand;
    int32_t &weaponSwitchTime;
    zavArray<uint8_t> &weaponOwned;
    bool &bInfiniteLivesNotice;
};

// The temporary returned may die at the end of the statement, as the writes have already reached
// the player: after PlayerFields().lives = 3, p.lives stays 3.
inline zavPlayerTestAccess PlayerFields(zavPlayer &p = gamePlayer) { return zavPlayerTestAccess(p); }

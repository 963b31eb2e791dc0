// The layout of a save file: its blocks in file order, the version it
// carries and the player's part of it. The save games (saveGame.h) read and
// write the file; the player object fills and takes back its own part.
//
//   ReadInto(lump, SAVE_BLOCK_HEALTH, health);
//   gamePlayer.GetSavedState(state);   // blocks 6 to 15
#pragma once

#include <cstdint>

// Blocks of a save file, in file order.
enum zavSaveBlock : int {
    SAVE_BLOCK_VERSION = 0,         // 2 records of 4 bytes: 1, 4
    SAVE_BLOCK_DESCRIPTION = 1,     // string: asctime text of the moment of saving
    SAVE_BLOCK_MAPID = 2,           // 1 record of 2 bytes
    SAVE_BLOCK_RESERVED = 3,        // 1 record of 4 bytes, 0; not read back
    SAVE_BLOCK_TICKS = 4,           // 1 record of 4 bytes; not read back
    SAVE_BLOCK_GAMEVARS = 5,        // lump of buckets, each a lump of key/value strings
    SAVE_BLOCK_HEALTH = 6,          // 2 bytes
    SAVE_BLOCK_EXTRAHEALTH = 7,     // 2 bytes
    SAVE_BLOCK_ARMOR = 8,           // 2 bytes
    SAVE_BLOCK_COINS = 9,           // 4 bytes
    SAVE_BLOCK_LIVES = 10,          // 4 bytes
    SAVE_BLOCK_BACKPACK = 11,       // 4 bytes, 1 or 0
    SAVE_BLOCK_CHECKPOINT = 12,     // 4 bytes
    SAVE_BLOCK_CHECKPOINTMAP = 13,  // 4 bytes
    SAVE_BLOCK_WEAPON = 14,         // 4 bytes
    SAVE_BLOCK_SECRETCOUNT = 15,    // 2 bytes
    SAVE_BLOCK_CHEATS = 16,         // 4 bytes: 1 when cheats were used
    SAVE_BLOCK_WEAPONS = 17,        // 1 byte per weapon: owned
    SAVE_BLOCK_AMMO = 18,           // 2 x 4 bytes per weapon: ammo, alternate ammo
    SAVE_BLOCK_KEYS = 19,           // 4 bytes per hub: collected key bits
    SAVE_BLOCK_REMAININGKEYS = 20,  // 4 bytes per hub
    SAVE_BLOCK_SECRETS = 21,        // lump, per hub: 4 bytes per secret word
    SAVE_BLOCK_PERSIST = 22,        // lump, per hub: lump {sectors, actors}, each a lump of byte masks
    SAVE_NUM_BLOCKS = 23,
};

constexpr int32_t SAVE_VERSION_MAJOR = 1;
constexpr int32_t SAVE_VERSION_MINOR = 4;

// The player's part of a save (blocks 6 to 15).
struct zavSavePlayerState {
    int16_t health = 0;
    int16_t extraHealth = 0;
    int16_t armor = 0;
    int16_t secretCount = 0;
    int32_t coins = 0;
    int32_t lives = 0;
    bool backpack = false;
    int32_t currentCheckpoint = -1;
    int32_t currentCheckpointMap = 0;
    int32_t currentWeapon = 0;
};

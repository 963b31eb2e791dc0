// Save games: the state of a running game in one of 16 slots on disk
// ("saves/save_%02d.sav" under the base path), and the way back.
//
//   saveGames->CreateSaveDirectory();           // start-up
//   saveGames->SaveGame(3);                     // in a level, with a player
//   if (saveGames->CheckSaveGame(3) == 1) {     // the load menu asks first
//       saveGames->LoadGame(3);                 // request: reads, asks for the saved map
//   }
//   // the map load, first thing:
//   if (saveGames->LoadRequested()) saveGames->ApplySaveGame();
//   bool loaded = world.LoadMap(name);
//   saveGames->FinishMapLoad(loaded);           // puts the player at the checkpoint
//
// A save file is a lump file of exactly 23 blocks (zavSaveBlock); most are
// chunk files of fixed-size records, a few are nested lumps. Save files come
// from outside: every block, count, record size and index is checked against
// the running game before anything is applied, and a file that does not fit
// is refused whole with one warning line. Main thread only.
//
// What the save reads and writes is the game object's (variables, hubs,
// cheats, map), the play loop's, the player object's and its pawn's.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/str.h"

class zavActor;
struct zavHubInfo;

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

constexpr int MAX_SAVE_GAMES = 16;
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

// Where the player stands: a level restart puts it back there.
struct zavSavePlace {
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;     // a placement's yaw, as checkpoints and warp destinations give it
    int32_t sector = -1;  // index in the world's sector list
};

class zavSaveGames {
public:
    virtual ~zavSaveGames() = default;

    // Start-up: no load pending; makes "saves" under the base path when
    // missing (a warning when that fails; the game goes on).
    virtual void CreateSaveDirectory() = 0;
    // 1 when the slot's file is in the saves folder, 0 when not, -1 for a bad
    // slot or a folder that cannot be listed.
    virtual int SaveGameExists(int slot) = 0;
    // The hub title of the saved map and the save's description, for the menus.
    virtual bool GetSaveGameInfo(int slot, zavStr &hubTitle, zavStr &description) = 0;
    // Writes the slot's file (beside, then renamed over the old one). False
    // for a bad slot (silently), with no player, or when the write failed.
    virtual bool SaveGame(int slot) = 0;
    // -1 bad slot or no readable file; -2 not a save file of this game (block
    // count, or blocks that do not fit the running game); 0 unexpected version
    // values; 1 valid.
    virtual int CheckSaveGame(int slot) = 0;
    // The load request, in a level or from the title: reads and checks the
    // file, keeps it and asks for the saved map. A second request replaces a pending one.
    virtual bool LoadGame(int slot) = 0;

    // From the request until FinishMapLoad after a map that loaded.
    virtual bool LoadRequested() const = 0;
    // A read save is waiting for ApplySaveGame.
    virtual bool LoadPending() const = 0;
    // First thing in the map load: restores everything but the map and drops
    // the kept file. Nothing happens without a pending save.
    virtual void ApplySaveGame() = 0;
    // After the world's map load: when it loaded and a load was requested, the
    // player goes to the checkpoint and the request ends. A failed load keeps
    // the request for the next one.
    virtual void FinishMapLoad(bool loaded) = 0;
    // Drops a pending load (game stop).
    virtual void CancelLoad() = 0;

    // Per hub: remaining keys back to the definition's count, no keys, no
    // secrets, persistent masks zeroed (masks without bytes stay so).
    virtual void ResetHubPersistentData() = 0;

    // Every level start: the game as the level began (what a save holds, the
    // map's file name and where the player stands), kept in memory in place
    // of the last one. Nothing is kept without a player.
    virtual void KeepLevelStart(const char *mapName) = 0;
    // A load request of the kept level start, as a load of a save would ask
    // (the toggle cheats stay); the map load then puts the player back where
    // the level began. False when nothing is kept or the request was refused.
    virtual bool RestartLevel() = 0;
};

extern zavSaveGames *saveGames;

// "saves/save_%02d.sav" of a slot 0..15; null for any other.
const char *SaveGame_FileName(int slot);
// The checkpoint actor (type 4000) with that target id in the loaded world;
// null for a negative id or when there is none.
zavActor *SaveGame_FindCheckpoint(int32_t tid);

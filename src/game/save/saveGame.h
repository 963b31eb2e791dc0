// Save games: the state of a running game in one of 16 slots on disk
// ("saves/save_%02d.sav" under the base path), and the way back.
//
//   saveGames.CreateSaveDirectory();           // start-up
//   saveGames.SaveGame(3);                     // in a level, with a player
//   if (saveGames.CheckSaveGame(3) == 1) {     // the load menu asks first
//       saveGames.LoadGame(3);                 // request: reads, asks for the saved map
//   }
//   // the map load, first thing:
//   if (saveGames.LoadRequested()) saveGames.ApplySaveGame();
//   bool loaded = world.LoadMap(name);
//   saveGames.FinishMapLoad(loaded);           // puts the player at the checkpoint
//
// A save file is a lump file of exactly 23 blocks (zavSaveBlock); most are
// chunk files of fixed-size records, a few are nested lumps. Save files come
// from outside: every block, count, record size and index is checked against
// the running game before anything is applied, and a file that does not fit
// is refused whole with one warning line. Main thread only.
//
// What the save reads and writes is the game object's (variables, cheats),
// the hub table's (hubs, map), the play loop's, the player object's and its pawn's.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/array.h"
#include "framework/lumpFile.h"
#include "framework/str.h"
#include "game/base/saveFormat.h"

class zavActor;
struct zavHubInfo;

constexpr int MAX_SAVE_GAMES = 16;

// Where the player stands: a level restart puts it back there.
struct zavSavePlace {
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;     // a placement's yaw, as checkpoints and warp destinations give it
    int32_t sector = -1;  // index in the world's sector list
};

// Everything a save file holds that a load restores, read out of the file
// and checked against the running game.
struct zavSaveGameData {
    struct Hub {
        int32_t keys = 0;
        int32_t remainingKeys = 0;
        zavArray<uint16_t> secrets;           // one per secret word of the hub
        zavArray<zavArray<uint8_t>> sectors;  // one mask per persistent record
        zavArray<zavArray<uint8_t>> actors;
    };

    uint16_t mapId = 0;
    zavStr description;
    zavArray<std::pair<zavStr, zavStr>> gameVariables;  // in file order
    zavSavePlayerState player;
    bool cheatsUsed = false;
    zavArray<bool> weaponsOwned;
    zavArray<int32_t> ammo;  // two per weapon: ammo, alternate ammo
    zavArray<Hub> hubs;
};

class zavSaveGames {
public:
    zavSaveGames();
    ~zavSaveGames();
    zavSaveGames(const zavSaveGames &) = delete;
    zavSaveGames &operator=(const zavSaveGames &) = delete;

    // Start-up: no load pending; makes "saves" under the base path when
    // missing (a warning when that fails; the game goes on).
    void CreateSaveDirectory();
    // 1 when the slot's file is in the saves folder, 0 when not, -1 for a bad
    // slot or a folder that cannot be listed.
    int SaveGameExists(int slot);
    // The hub title of the saved map and the save's description, for the menus.
    bool GetSaveGameInfo(int slot, zavStr &hubTitle, zavStr &description);
    // Writes the slot's file (beside, then renamed over the old one). False
    // for a bad slot (silently), with no player, or when the write failed.
    bool SaveGame(int slot);
    // -1 bad slot or no readable file; -2 not a save file of this game (block
    // count, or blocks that do not fit the running game); 0 unexpected version
    // values; 1 valid.
    int CheckSaveGame(int slot);
    // The load request, in a level or from the title: reads and checks the
    // file, keeps it and asks for the saved map. A second request replaces a pending one.
    bool LoadGame(int slot);

    // From the request until FinishMapLoad after a map that loaded.
    bool LoadRequested() const { return m_bLoadSaveGameRequested; }
    // A read save is waiting for ApplySaveGame.
    bool LoadPending() const { return m_pSaveGameBuffer != nullptr; }
    // First thing in the map load: restores everything but the map and drops
    // the kept file. Nothing happens without a pending save.
    void ApplySaveGame();
    // After the world's map load: when it loaded and a load was requested, the
    // player goes to the checkpoint and the request ends. A failed load keeps
    // the request for the next one.
    void FinishMapLoad(bool loaded);
    // Drops a pending load (game stop).
    void CancelLoad();

    // Per hub: remaining keys back to the definition's count, no keys, no
    // secrets, persistent masks zeroed (masks without bytes stay so).
    void ResetHubPersistentData();

    // Every level start: the game as the level began (what a save holds, the
    // map's file name and where the player stands), kept in memory in place
    // of the last one. Nothing is kept without a player.
    void KeepLevelStart(const char *mapName);
    // A load request of the kept level start, as a load of a save would ask
    // (the toggle cheats stay); the map load then puts the player back where
    // the level began. False when nothing is kept or the request was refused.
    bool RestartLevel();

    // --- In-memory forms ---
    // The save of the running game as a lump; false without a player or
    // when memory runs out.
    bool BuildSave(zavLumpFile &out);
    // CheckSaveGame over bytes: -1 for none, -2, 0 or 1.
    int CheckBuffer(uint8_t *data, int size);
    // GetSaveGameInfo over bytes.
    bool ReadInfo(uint8_t *data, int size, zavStr &hubTitle, zavStr &description);
    // The load request over bytes (copied); name only labels the messages.
    bool LoadBuffer(const uint8_t *data, int size, const char *name);

    // Reads and checks a whole save against a game of numWeapons weapons and
    // these hubs (null: none). On a bad file: false and why says what is wrong.
    static bool Parse(uint8_t *data, int size, int numWeapons, const zavArray<zavHubInfo> *hubs, zavSaveGameData &out,
                      zavStr &why);
    // Only the blocks the menus show (map id, description); same checks.
    static bool ParseSummary(uint8_t *data, int size, uint16_t &mapId, zavStr &description, zavStr &why);

private:
    // Restores a checked save into the game.
    void Apply(const zavSaveGameData &save);
    // The load request over checked bytes: the map to load, and whether the
    // toggle cheats go (a load from a slot) or stay (a level restart).
    bool Request(const uint8_t *data, int size, const char *name, const char *mapName, bool clearCheats);
    // A save file read by a load request, applied by the next map load.
    std::unique_ptr<zavLumpFile> m_pSaveGameBuffer;
    // The applied save, kept until its map has loaded: the player's part
    // goes in only then.
    std::unique_ptr<zavLumpFile> m_pPlayerState;
    zavStr m_pendingName;
    bool m_bLoadSaveGameRequested = false;
    // The pending load is a level restart: the player goes back to this place.
    bool m_bRestartPlace = false;
    zavSavePlace m_restartPlace;
    // The game as the current level began.
    zavArray<uint8_t> m_levelStart;
    zavStr m_levelStartMap;
    zavSavePlace m_levelStartPlace;
};

extern zavSaveGames saveGames;

// "saves/save_%02d.sav" of a slot 0..15; null for any other.
const char *SaveGame_FileName(int slot);
// The checkpoint actor (type 4000) with that target id in the loaded world;
// null for a negative id or when there is none.
zavActor *SaveGame_FindCheckpoint(int32_t tid);

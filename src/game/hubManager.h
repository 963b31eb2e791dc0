// zavHubManager: the hubs and the map changes. A hub is a group of maps
// under one title (one block of "defs/mapInfo.txt"); each of its maps keeps
// a persistent record (which actors and sectors are spent) for as long as
// the game runs, and the hub keeps its keys and its maps' secrets. The hub
// manager asks the game object for a map load, loads the map when the game
// object's state machine gets there, starts new games and restarts, and
// marks the loaded map's persistent bits.
//
//   hubManager.BuildHubTable();             // start-up, after the definitions
//   hubManager.ChangeMap("maps/map01.map");  // loaded by the next game tick
//   hubManager.StartNewGame();               // the map g_startmap names
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/array.h"
#include "framework/str.h"

struct zavSpawnRecord;
struct zavWorldPersistentMasks;

// A hub: maps grouped under one title, from one block of "defs/mapInfo.txt".
struct zavHubInfo {
    zavStr title;
    zavArray<zavStr> maps;
    zavArray<zavStr> scripts;
    zavArray<uint16_t> mapIds;
    zavArray<uint16_t> secrets;  // per map
    int32_t keyCount = 0;
    int32_t remainingKeys = 0;
    int32_t keyBits = 0;
    zavArray<float> drawDistances;  // "maxDistance", may be fewer than the maps
    // One persistent record per map, filled by the map load.
    std::unique_ptr<zavWorldPersistentMasks[]> persistData;
    uint32_t numPersistData = 0;

    zavHubInfo();
    ~zavHubInfo();
    zavHubInfo(zavHubInfo &&) noexcept;
    zavHubInfo &operator=(zavHubInfo &&) noexcept;
};

class zavHubManager {
public:
    // Hub indices from outside data stop here.
    static constexpr int MAX_HUBS = 1024;

    zavHubManager() = default;
    ~zavHubManager();
    zavHubManager(const zavHubManager &) = delete;
    zavHubManager &operator=(const zavHubManager &) = delete;

    // --- The hub table ---
    // One hub per block of the map definitions; the current hub is none.
    void BuildHubTable();
    // The game's stop: the hubs' persistent records go (their blocks are
    // "static", which goes at quit).
    void Clear();
    std::vector<zavHubInfo> &HubInfoList() { return m_hubInfoList; }
    zavHubInfo *CurrentHub() const { return m_pCurrentHub; }
    uint16_t CurrentMapId() const { return m_currentMapId; }
    // File name of the first hub map with the id (else the first hub's first
    // map); title of the first hub listing it (else the first hub's).
    const char *GetMapNameFromID(uint16_t id) const;
    const char *GetHubNameFromID(uint16_t id) const;
    // False for an index past the hub list.
    bool GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const;
    // Per-map secrets 0, keys back to the hub's count, key bits and both
    // persistent masks of every map cleared.
    void ResetHubPersistence();
    // With g_extendeddrawdistance on: the current map's "maxDistance"; else 0.
    float ExtendedDrawDistance() const;
    float ExtendedDrawDistanceSquared() const;

    // --- Map changes ---
    // Requests the map for the next tick (the game's GS_LOADMAP).
    void ChangeMap(const char *mapName);
    const zavStr &PendingMapName() const { return m_pendingMapName; }
    // The GS_LOADMAP tick's load: hub and persistent record of the pending
    // map, the world's load; the game's pending state GS_LEVEL, or the level
    // abandoned.
    void LoadNewMap();
    // The hub listing mapName becomes the current one, with its map id and
    // the map's persistent record; none when no hub keeps a record for it.
    void EnterHubOf(const char *mapName);
    // The map of the running level (the last one loaded); empty before any.
    const zavStr &CurrentMapName() const { return m_currentMapName; }
    // The first hub map with the id (hubs and their ids in order); no match:
    // nothing.
    void ChangeMapFromID(uint16_t id);
    // Closes every menu, resets the hubs for a new game, sets "g_newgame",
    // runs the scripts' newgame() and requests the map that the game
    // variable names (in a level through the play loop's fade). With
    // orCurrentMap, a variable that names no map ("none", empty) starts the
    // current map again.
    void NewGame(const char *variable, bool orCurrentMap = false);
    void StartNewGame() { NewGame("g_startmap"); }
    void StartTraining() { NewGame("g_trainingmap"); }
    // A new game at the map "g_restartmap" names. Without one, "Restart
    // level" starts the level being played again as it began, with what the
    // player had then (else, with no level start kept, as a new game).
    void Restart();
    // Game over: a new game at "g_restartmap"; when that names no map, at
    // the map the game being played began on (a level restart would give
    // back the level with no life left), else at "g_startmap", else at the
    // current map.
    void RestartAfterGameOver();
    // Where the game being played began, for game over: a new game records
    // its map itself; a -runmap start gives its map. A save does not keep it:
    // a loaded game began, as far as can be told, on the first map of the hub
    // holding the save's map (that map itself when no hub lists it).
    void SetGameStartMap(const char *mapName) { m_gameStartMap = mapName != nullptr ? mapName : ""; }
    void SetGameStartMapOfSave(uint16_t mapId);
    const zavStr &GameStartMap() const { return m_gameStartMap; }

    // --- Persistent bits ---
    // The current map's persistent bits of spawn records. Nothing happens
    // (and nothing reads as set) without persistent data, for a record that
    // is not one of the loaded map's, or for a bit beyond the mask.
    void MarkPersistentBit(const zavSpawnRecord *record, bool clear);
    bool IsPersistentMarked(const zavSpawnRecord *record) const;

    // The current map's persistent data; null when it has none.
    zavWorldPersistentMasks *m_pPersistentData = nullptr;

private:
    // Game variables name no map with "none" or nothing.
    static bool NamesMap(const zavStr &value);
    // NewGame, going to instead when the variable names no map.
    void BeginNewGame(const char *variable, const zavStr &instead, bool orCurrentMap);

    std::vector<zavHubInfo> m_hubInfoList;
    zavHubInfo *m_pCurrentHub = nullptr;
    uint16_t m_currentMapId = 0xFFFF;
    zavStr m_pendingMapName;
    zavStr m_currentMapName;
    // The map the game being played began on; empty before any game.
    zavStr m_gameStartMap;
};

extern zavHubManager hubManager;

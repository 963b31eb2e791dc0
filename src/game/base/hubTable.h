// zavHubTable: the hubs and the maps as every room reads them. A hub is a
// group of maps under one title (one block of "defs/mapInfo.txt"); each of
// its maps keeps a persistent record (which actors and sectors are spent)
// for as long as the game runs, and the hub keeps its keys and its maps'
// secrets. The table also knows the map being played, the map requested for
// the next tick and the map the game being played began on. The hub manager
// (the game's flow) loads the requested map and starts new games and
// restarts; the world marks the persistent bits of the loaded map.
//
//   hubTable.Build();                        // start-up, after the definitions
//   hubTable.ChangeMap("maps/map01.map");    // loaded by the next game tick
//   if (const zavHubInfo *hub = hubTable.CurrentHub()) { ... }
//   hubTable.TakeKey(key.hub, key.bit);      // play changes the records through methods
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/array.h"
#include "framework/bitMask.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "game/base/gameRun.h"

// A map's persistent data as gameplay keeps it: one bit per spawn record and
// one per sector. A mask that does not exist yet (size 0) is created by the
// map's load, sized for the map, from the heap "static".
struct zavWorldPersistentMasks : zavHeapObjectIn<&g_heapStatic> {
    zavBitMask actorMask;
    zavBitMask sectorMask;
};

// A hub: maps grouped under one title, from one block of "defs/mapInfo.txt".
struct zavHubInfo {
    bool defined = false;  // a block of defs/mapInfo.txt has its number (the list has gaps)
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

class zavHubTable : public zavRunObject {
public:
    // Hub indices from outside data stop here.
    static constexpr int MAX_HUBS = 1024;

    zavHubTable() : zavRunObject("zavHubTable") {}
    ~zavHubTable();
    zavHubTable(const zavHubTable &) = delete;
    zavHubTable &operator=(const zavHubTable &) = delete;

    // --- The hubs ---
    // One hub per block of the map definitions; the current hub is none.
    void Build();
    // Every hub goes with its persistent records; the current hub is none.
    // The run's end does it too (the records' blocks are "static", which
    // goes at quit, after the run).
    void Clear();
    const zavArray<zavHubInfo> &HubInfoList() const { return m_hubInfoList; }
    const zavHubInfo *CurrentHub() const { return m_pCurrentHub; }
    uint16_t CurrentMapId() const { return m_currentMapId; }
    // File name of the first hub map with the id (else the first hub's first
    // map); title of the first hub listing it (else the first hub's).
    const char *GetMapNameFromID(uint16_t id) const;
    const char *GetHubNameFromID(uint16_t id) const;
    // False, leaving the outputs as they were, for an index that no block of
    // defs/mapInfo.txt has (a gap of the list, the demo's 0, one past it).
    bool GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const;
    // Per-map secrets 0, keys back to the hub's count, key bits and both
    // persistent masks of every map cleared.
    void ResetHubPersistence();

    // --- What play changes in the hubs' records ---
    // A key of hub (its bit) is found: held from now on, and the hub being
    // played has one key fewer to find (a hub's keys may lie in another's
    // maps); a key already held changes nothing. False, changing nothing,
    // without a current hub or for a hub out of range.
    bool TakeKey(int hub, uint32_t bit);
    // The cheat: every hub holds its keys and has none left to find.
    void GiveAllKeys();
    // Secret bit of the current map is found: false when it was found before
    // or the map keeps no secrets.
    bool FindSecret(uint16_t bit);
    // Map index map of hub forgets what was done there (its persistent masks
    // cleared); nothing for an index out of range.
    void ForgetMap(int hub, int map);
    // A save's record of hub index hub: its keys, secrets and persistent
    // masks (bytes of each record's sector and actor bits); what the table
    // has no room for is left out.
    void RestoreHub(unsigned hub, int32_t keyBits, int32_t remainingKeys, const zavArray<uint16_t> &secrets,
                    const zavArray<zavArray<uint8_t>> &sectors, const zavArray<zavArray<uint8_t>> &actors);
    // With g_extendeddrawdistance on: the current map's "maxDistance"; else 0.
    float ExtendedDrawDistance() const;
    float ExtendedDrawDistanceSquared() const;
    // The hub listing mapName becomes the current one, with its map id and
    // the map's persistent record; none when no hub keeps a record for it.
    void EnterHubOf(const char *mapName);

    // --- The maps ---
    // Requests the map for the next tick (the game's GS_LOADMAP).
    void ChangeMap(const char *mapName);
    const zavStr &PendingMapName() const { return m_pendingMapName; }
    // The first hub map with the id (hubs and their ids in order); no match:
    // nothing.
    void ChangeMapFromID(uint16_t id);
    // The map of the running level (the last one loaded); empty before any.
    const zavStr &CurrentMapName() const { return m_currentMapName; }
    void SetCurrentMapName(const zavStr &mapName) { m_currentMapName = mapName; }
    // Where the game being played began, for game over: a new game records
    // its map itself; a -runmap start gives its map. A save does not keep it:
    // a loaded game began, as far as can be told, on the first map of the hub
    // holding the save's map (that map itself when no hub lists it).
    void SetGameStartMap(const char *mapName) { m_gameStartMap = mapName != nullptr ? mapName : ""; }
    void SetGameStartMapOfSave(uint16_t mapId);
    const zavStr &GameStartMap() const { return m_gameStartMap; }

    // The current map's persistent data, which the world marks as the map is
    // played; null when it has none.
    zavWorldPersistentMasks *PersistentData() const { return m_pPersistentData; }

private:
    // Tests and fuzzers lay hubs out by hand (tests/support/hubTableAccess.h).
    friend struct zavHubTableTestAccess;

    zavWorldPersistentMasks *m_pPersistentData = nullptr;
    zavArray<zavHubInfo> m_hubInfoList;
    zavHubInfo *m_pCurrentHub = nullptr;
    uint16_t m_currentMapId = 0xFFFF;
    zavStr m_pendingMapName;
    zavStr m_currentMapName;
    // The map the game being played began on; empty before any game.
    zavStr m_gameStartMap;
};

extern zavHubTable &hubTable;

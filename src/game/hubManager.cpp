// The hubs: the hub table and map ids, map changes and loads, new games and
// restarts, hub keys and draw distances, and the persistent bits of the
// loaded map.
#include "game/hubManager.h"

#include <cstring>

#include "framework/bitMask.h"
#include "framework/cvar.h"
#include "game/gameCvars.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/gameScripts.h"
#include "game/menu/menuStack.h"
#include "game/playLoop.h"
#include "game/runState.h"
#include "game/saveGame.h"
#include "game/world/world.h"
#include "platform/system.h"

// --- Records ---

zavHubInfo::zavHubInfo() = default;
zavHubInfo::~zavHubInfo() = default;
zavHubInfo::zavHubInfo(zavHubInfo &&) noexcept = default;
zavHubInfo &zavHubInfo::operator=(zavHubInfo &&) noexcept = default;

zavHubManager hubManager;

zavHubManager::~zavHubManager() { m_hubInfoList.clear(); }

namespace {

// The largest index of an indexed manager's blocks, -1 without any.
int LargestIndex(const zavIndexDefManager &defs) {
    // Indexes may have gaps, so the result is not a count: entries 0, 2 and 5 give 5.
    int largest = -1;
    defs.GetEntries().ForEach([&](const zavHashList<zavDict>::hashKey_t &node) {
        if (node.index > largest) {
            largest = node.index;
        }
    });
    return largest;
}

}  // namespace

// Rebuilds the table from the map definitions. A hub's position in the list is its definition
// index, and the current-hub pointers are dropped first because they point into the records being
// cleared.
void zavHubManager::BuildHubTable() {
    m_hubInfoList.clear();
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;

    int largest = LargestIndex(gameDefs.MapDefs());
    // An index of 1 or more is needed for a table; with entry 0 alone, or none, the list stays
    // empty and the lookups use their fallbacks.
    if (largest < 1) {
        return;
    }
    if (largest >= MAX_HUBS) {
        sys->Warning("zavHubManager::BuildHubTable: hubs past %i in defs/mapInfo.txt are ignored\n", MAX_HUBS - 1);
        largest = MAX_HUBS - 1;
    }
    // Sized once, before any record is filled: m_pCurrentHub later points into this list, and a
    // resize could move its records. A largest index of 5 makes six records, 0 to 5.
    m_hubInfoList.resize(static_cast<size_t>(largest) + 1);
    for (int i = 0; i <= largest; i++) {
        const zavDict *dict = gameDefs.MapDefs().GetEntry(i);
        // A gap in the numbering keeps its empty record, so later hubs stay at their own index and
        // the searches find nothing in it.
        if (dict == nullptr) {
            continue;
        }
        zavHubInfo &hub = m_hubInfoList[static_cast<size_t>(i)];
        dict->GetString("title", hub.title);
        dict->GetStringArray("map", hub.maps);
        dict->GetStringArray("script", hub.scripts);
        zavArray<int16_t> ids;
        dict->GetShortArray("mapid", ids);
        hub.mapIds.Resize(ids.Length());
        for (unsigned k = 0; k < ids.Length(); k++) {
            // The dictionary reads signed 16-bit values, while ids are compared as unsigned: a
            // stored -1 becomes 65535 and -25536 becomes 40000.
            hub.mapIds[k] = static_cast<uint16_t>(ids[k]);
        }
        dict->GetInt("keys", hub.keyCount, 0);
        hub.remainingKeys = hub.keyCount;
        hub.keyBits = 0;
        dict->GetFloatArray("maxDistance", hub.drawDistances);

        // The three lists run in parallel but may differ in length. The longest sets the number of
        // per-map records, so a position valid in one of them has a record: 3 maps, 2 scripts and
        // 4 ids give 4.
        unsigned total = hub.maps.Length();
        if (hub.scripts.Length() > total) {
            total = hub.scripts.Length();
        }
        if (hub.mapIds.Length() > total) {
            total = hub.mapIds.Length();
        }
        if (total == 0) {
            // Broken data: a hub without maps keeps no per-map records.
            sys->Warning("zavHubManager::BuildHubTable: hub %i has no map, script or mapid\n", i);
            continue;
        }
        hub.persistData.reset(new zavWorldPersistentMasks[total]);
        hub.numPersistData = total;
        hub.secrets.Resize(total);
        for (unsigned k = 0; k < total; k++) {
            hub.secrets[k] = 0;
        }
    }
}

// Ids and maps pair by position, and the first match wins. An unknown id, or one past the end of
// its hub's maps, falls back to the first map of hub 0, then to "". The text belongs to the table,
// so it must not be kept across a rebuild or Clear.
const char *zavHubManager::GetMapNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length() && k < hub.maps.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.maps[k].c_str();
            }
        }
    }
    if (!m_hubInfoList.empty() && m_hubInfoList[0].maps.Length() > 0) {
        return m_hubInfoList[0].maps[0].c_str();
    }
    return "";
}

// Unlike the map lookup, this accepts an id with no map at its position, since the title belongs
// to the whole hub. Unknown ids get hub 0's title.
const char *zavHubManager::GetHubNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.title.c_str();
            }
        }
    }
    return m_hubInfoList.empty() ? "" : m_hubInfoList[0].title.c_str();
}

void zavHubManager::Clear() {
    m_hubInfoList.clear();
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;
}

// --- Map changes ---

void zavHubManager::ChangeMap(const char *mapName) {
    // Only records the name; the load happens when the game's state switch calls LoadNewMap. A
    // second request before then replaces the first, and null becomes an empty name.
    m_pendingMapName = mapName != nullptr ? mapName : "";
    runState.SetPendingState(GS_LOADMAP);
}

// Points the current hub and persistent record at the first exact, case-sensitive match. Without a
// match both stay null and m_currentMapId keeps its former value.
void zavHubManager::EnterHubOf(const char *mapName) {
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;
    for (zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.maps.Length(); k++) {
            if (std::strcmp(hub.maps[k].c_str(), mapName) != 0) {
                continue;
            }
            if (k < hub.numPersistData) {
                // A map beyond the end of the id list still gets its persistent record, with
                // 0xFFFF as its id.
                m_currentMapId = k < hub.mapIds.Length() ? hub.mapIds[k] : 0xFFFF;
                m_pCurrentHub = &hub;
                m_pPersistentData = &hub.persistData[k];
            }
            break;
        }
        if (m_pPersistentData != nullptr) {
            break;
        }
    }
}

// Runs inside the state switch, which has already cleared the pending state, so the state set here
// is the one the next tick acts on. The save is applied before the pending map name is read.
void zavHubManager::LoadNewMap() {
    const bool saveGame = saveGames.LoadRequested();
    if (saveGame) {
        saveGames.ApplySaveGame();
    }
    EnterHubOf(m_pendingMapName.c_str());
    // Not fatal: the map is still loaded, but MarkPersistentBit then does nothing and
    // IsPersistentMarked answers false.
    if (m_pPersistentData == nullptr) {
        sys->Warning(
            "zavHubManager::LoadNewMap: No hub/persistent data associated with this map. Save games will not "
            "work\n");
    }
    const bool loaded = world.LoadMap(m_pendingMapName.c_str());
    if (loaded) {
        // Updated only on success, so after a failed load this still names the last map that did
        // load.
        m_currentMapName = m_pendingMapName;
        runState.SetPendingState(GS_LEVEL);
    } else {
        sys->Warning("zavHubManager::LoadNewMap: %s could not be loaded\n", m_pendingMapName.c_str());
        gameLocal.AbandonLevel();
    }
    // Uses the answer taken at the top, so an applied save is always finished, and told of a
    // failed load too.
    if (saveGame) {
        saveGames.FinishMapLoad(loaded);
    }
}

// Has no fallback, unlike GetMapNameFromID: an unknown id leaves the pending map and state alone.
void zavHubManager::ChangeMapFromID(uint16_t id) {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] != id) {
                continue;
            }
            // An id without a file name of its own requests nothing.
            if (k < hub.maps.Length()) {
                ChangeMap(hub.maps[k].c_str());
            }
            return;
        }
    }
}

// Returns keys, secrets and masks to their state at the start of a game while keeping the
// definitions, so the table needs no rebuild and pointers into it stay valid.
void zavHubManager::ResetHubPersistence() {
    for (zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.secrets.Length(); k++) {
            hub.secrets[k] = 0;
        }
        hub.remainingKeys = hub.keyCount;
        hub.keyBits = 0;
        // Masks are made by the first load of their map.
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            for (zavBitMask *mask : {&hub.persistData[k].actorMask, &hub.persistData[k].sectorMask}) {
                if (mask->Size() > 0) {
                    mask->Clear();
                }
            }
        }
    }
}

// An empty value and "none" both mean that no map is set. The comparison is case-sensitive, so
// "None" would count as a map name.
bool zavHubManager::NamesMap(const zavStr &value) {
    return value.Length() > 0 && std::strcmp(value.c_str(), "none") != 0;
}

void zavHubManager::NewGame(const char *variable, bool orCurrentMap) { BeginNewGame(variable, zavStr(), orCurrentMap); }

// Clears the old game's state, runs the script's newgame(), then picks the map: the variable's
// value first, then instead, then the current map if orCurrentMap allows it. With "none" in the
// variable and "a" as instead, the game starts on "a".
void zavHubManager::BeginNewGame(const char *variable, const zavStr &instead, bool orCurrentMap) {
    zavDict &variables = runState.GameVariables();
    menuStack.CloseMenu(true);
    ResetHubPersistence();
    saveGames.ResetHubPersistentData();
    variables.SetValue("g_newgame", "1");
    if (!gameScripts->CallFunction("void newgame(void)")) {
        // The script may come from a mod: its failure (already named) ends
        // this new game on the title, not the program.
        variables.SetValue("g_newgame", "0");
        sys->Warning("zavHubManager::NewGame: newgame() failed; the game is not started\n");
        gameLocal.AbandonNewGame();
        return;
    }
    // Looked up only after newgame() has run, so a value the script sets counts. If the variable
    // is null or missing, no map is requested here, and instead is not tried.
    const zavKeyValue *kv = variable != nullptr ? variables.Find(variable) : nullptr;
    if (kv == nullptr) {
        return;
    }
    // A copy: the script or the request may touch the dictionary.
    zavStr map(kv->value);
    if (!NamesMap(map) && NamesMap(instead)) {
        map = instead;
    }
    if (orCurrentMap && !NamesMap(map) && m_currentMapName.Length() > 0) {
        map = m_currentMapName;
    }
    m_gameStartMap = map;
    // In a level the request goes through the play loop, whose requests the game's tick collects;
    // elsewhere the pending state is set directly.
    if (runState.GameState() == GS_LEVEL) {
        playLoop.ChangeMap(map.c_str());
    } else {
        ChangeMap(map.c_str());
    }
}

void zavHubManager::Restart() {
    const zavKeyValue *kv = runState.GameVariables().Find("g_restartmap");
    // The level itself is restarted only while in one and when g_restartmap exists but names no
    // map. With "none" there, RestartLevel is tried; with a map name, a new game begins on that
    // map.
    if (kv == nullptr || NamesMap(kv->value) || runState.GameState() != GS_LEVEL) {
        NewGame("g_restartmap", true);
        return;
    }
    menuStack.CloseMenu(true);
    if (!saveGames.RestartLevel()) {
        NewGame("g_restartmap", true);
    }
}

// Takes the first map of the hub that holds the id, not the saved map itself: a save made in a
// hub's third map records its first. An id found in no such hub gets GetMapNameFromID's fallback.
void zavHubManager::SetGameStartMapOfSave(uint16_t mapId) {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] == mapId && hub.maps.Length() > 0) {
                m_gameStartMap = hub.maps[0];
                return;
            }
        }
    }
    m_gameStartMap = GetMapNameFromID(mapId);
}

void zavHubManager::RestartAfterGameOver() {
    // Copies: the new game records its own map, and its script may set the variable.
    zavStr instead = m_gameStartMap;
    const zavKeyValue *start = runState.GameVariables().Find("g_startmap");
    // g_startmap only stands in when no start map was recorded. The full order is g_restartmap,
    // the recorded start map, g_startmap, then the current map.
    if (!NamesMap(instead) && start != nullptr) {
        instead = start->value;
    }
    BeginNewGame("g_restartmap", instead, true);
}

bool zavHubManager::GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const {
    // For a hub outside the table the three outputs are left untouched, so the caller must check
    // the result.
    if (hub < 0 || static_cast<size_t>(hub) >= m_hubInfoList.size()) {
        return false;
    }
    const zavHubInfo &h = m_hubInfoList[static_cast<size_t>(hub)];
    keyCount = h.keyCount;
    remainingKeys = h.remainingKeys;
    keyBits = h.keyBits;
    return true;
}

float zavHubManager::ExtendedDrawDistance() const {
    if (m_pCurrentHub == nullptr || g_extendeddrawdistance.GetInt() <= 0) {
        return 0.0f;
    }
    const zavHubInfo &hub = *m_pCurrentHub;
    for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
        if (hub.mapIds[k] == m_currentMapId) {
            // Distances pair with ids by position; a list shorter than the ids gives 0 for the
            // rest, the same answer as when the setting is off or no hub is current.
            return k < hub.drawDistances.Length() ? hub.drawDistances[k] : 0.0f;
        }
    }
    return 0.0f;
}

float zavHubManager::ExtendedDrawDistanceSquared() const {
    const float d = ExtendedDrawDistance();
    return d * d;
}

// --- Persistent bits ---

namespace {

// Bit number of a record of the loaded map in the persistent actor mask; -1
// for anything else.
int PersistentIndex(const zavWorldPersistentMasks *data, const zavSpawnRecord *record) {
    if (data == nullptr || record == nullptr) {
        return -1;
    }
    const zavSpawnRecord *first = world.SpawnRecords();
    // The bit number is the record's position in the world's contiguous array, so a pointer from
    // elsewhere must be turned away before the subtraction. The eighth record gives bit 7.
    if (first == nullptr || record < first || record >= first + world.NumActors()) {
        return -1;
    }
    const long index = record - first;
    // Also rejects every record while the mask has no bits yet.
    if (static_cast<unsigned long>(index) >= data->actorMask.Bits()) {
        return -1;
    }
    return static_cast<int>(index);
}

}  // namespace

void zavHubManager::MarkPersistentBit(const zavSpawnRecord *record, bool clear) {
    const int index = PersistentIndex(m_pPersistentData, record);
    // A negative index covers a null m_pPersistentData as well, so the mask is reached only when
    // it exists.
    if (index < 0) {
        return;
    }
    if (clear) {
        m_pPersistentData->actorMask.Unset(index);
    } else {
        m_pPersistentData->actorMask.Set(index);
    }
}

bool zavHubManager::IsPersistentMarked(const zavSpawnRecord *record) const {
    const int index = PersistentIndex(m_pPersistentData, record);
    // The order matters: the index test must come first, as it keeps a null m_pPersistentData from
    // being followed.
    return index >= 0 && m_pPersistentData->actorMask.Check(index);
}

// The hub table: the hubs and their map ids, keys and draw distances, the
// map being played, the requested map and the map the game began on.
#include "game/base/hubTable.h"

#include <cstring>

#include "framework/cvar.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "platform/system.h"

// Declaring the move operations leaves a hub without copy operations, so its persistent records
// have one owner. A moved-from hub keeps its numPersistData while its persistData is null, so it
// must not be read as a hub afterwards.
zavHubInfo::zavHubInfo() = default;
zavHubInfo::~zavHubInfo() = default;
zavHubInfo::zavHubInfo(zavHubInfo &&) noexcept = default;
zavHubInfo &zavHubInfo::operator=(zavHubInfo &&) noexcept = default;

ZAV_RUN_OBJECT(zavHubTable, hubTable);

zavHubTable::~zavHubTable() { m_hubInfoList.Reset(); }

namespace {

// The largest index of an indexed manager's blocks, -1 without any.
int LargestIndex(const zavIndexDefManager &defs) {
    // Starting at -1 keeps "no blocks" apart from "only block 0"; Build turns both away with its
    // test for less than 1.
    int largest = -1;
    defs.GetEntries().ForEach([&](const zavHashList<zavDict>::hashKey_t &node) {
        if (node.index > largest) {
            largest = node.index;
        }
    });
    return largest;
}

}  // namespace

// Rebuilds the list from the definitions, with the block number as the list index. The current hub
// and record pointers point into the list, so they are nulled along with it; EnterHubOf must run
// again before there is a current hub.
void zavHubTable::Build() {
    m_hubInfoList.Reset();
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;

    int largest = LargestIndex(gameDefs.MapDefs());
    if (largest < 1) {
        return;
    }
    if (largest >= MAX_HUBS) {
        sys->Warning("zavHubTable::Build: hubs past %i in defs/mapInfo.txt are ignored\n", MAX_HUBS - 1);
        largest = MAX_HUBS - 1;
    }
    // One entry per number up to the largest, gaps included: blocks 1, 2 and 5 give six entries,
    // of which 0, 3 and 4 keep defined at false.
    m_hubInfoList.Resize(static_cast<unsigned>(largest) + 1);
    for (int i = 0; i <= largest; i++) {
        const zavDict *dict = gameDefs.MapDefs().GetEntry(i);
        if (dict == nullptr) {
            continue;
        }
        zavHubInfo &hub = m_hubInfoList[static_cast<unsigned>(i)];
        hub.defined = true;
        dict->GetString("title", hub.title);
        dict->GetStringArray("map", hub.maps);
        dict->GetStringArray("script", hub.scripts);
        zavArray<int16_t> ids;
        dict->GetShortArray("mapid", ids);
        hub.mapIds.Resize(ids.Length());
        for (unsigned k = 0; k < ids.Length(); k++) {
            // The ids are read as signed shorts, and the cast brings back the unsigned value: -2
            // becomes 65534.
            hub.mapIds[k] = static_cast<uint16_t>(ids[k]);
        }
        dict->GetInt("keys", hub.keyCount, 0);
        hub.remainingKeys = hub.keyCount;
        hub.keyBits = 0;
        dict->GetFloatArray("maxDistance", hub.drawDistances);

        // The longest of the three lists sets the number of records, so an index valid in any one
        // of them has a record and a secrets entry: 3 maps, 2 scripts and 4 ids give 4.
        unsigned total = hub.maps.Length();
        if (hub.scripts.Length() > total) {
            total = hub.scripts.Length();
        }
        if (hub.mapIds.Length() > total) {
            total = hub.mapIds.Length();
        }
        if (total == 0) {
            // Broken data: a hub without maps keeps no per-map records.
            sys->Warning("zavHubTable::Build: hub %i has no map, script or mapid\n", i);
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

// The returned text belongs to the table and is good until the next Build or Clear. An id past the
// end of the hub's map list has no file name, so the search passes over it.
const char *zavHubTable::GetMapNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length() && k < hub.maps.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.maps[k].c_str();
            }
        }
    }
    if (m_hubInfoList.Length() > 0 && m_hubInfoList[0].maps.Length() > 0) {
        return m_hubInfoList[0].maps[0].c_str();
    }
    return "";
}

const char *zavHubTable::GetHubNameFromID(uint16_t id) const {
    for (const zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.title.c_str();
            }
        }
    }
    return m_hubInfoList.Length() == 0 ? "" : m_hubInfoList[0].title.c_str();
}

void zavHubTable::Clear() {
    m_hubInfoList.Reset();
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;
}

// Only notes the name and sets the pending state; nothing is loaded here. A null name is stored as
// an empty one.
void zavHubTable::ChangeMap(const char *mapName) {
    m_pendingMapName = mapName != nullptr ? mapName : "";
    runState.SetPendingState(GS_LOADMAP);
}

// Matches the file name exactly, case included, and mapName must not be null. The pointers are
// cleared first, so an unknown map leaves no current hub.
void zavHubTable::EnterHubOf(const char *mapName) {
    m_pCurrentHub = nullptr;
    m_pPersistentData = nullptr;
    for (zavHubInfo &hub : m_hubInfoList) {
        for (unsigned k = 0; k < hub.maps.Length(); k++) {
            if (std::strcmp(hub.maps[k].c_str(), mapName) != 0) {
                continue;
            }
            if (k < hub.numPersistData) {
                // A map listed without an id of its own gets 0xFFFF, the same value the table
                // starts with.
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

// The first hub entry with the id decides, and the search ends there even if it has no file name.
// Unlike GetMapNameFromID, an unknown id does not fall back to the first map.
void zavHubTable::ChangeMapFromID(uint16_t id) {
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

// Works on the records in place, so the current hub and its persistent record stay valid across
// the reset.
void zavHubTable::ResetHubPersistence() {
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

// The bit goes to the hub the key belongs to, the count to the hub being played. With hub 2
// current and 5 keys left, taking bit 4 of hub 3 sets that bit in hub 3 and leaves hub 2 with 4.
bool zavHubTable::TakeKey(int hub, uint32_t bit) {
    if (m_pCurrentHub == nullptr || hub < 0 || static_cast<unsigned>(hub) >= m_hubInfoList.Length()) {
        return false;
    }
    zavHubInfo &keyHub = m_hubInfoList[static_cast<unsigned>(hub)];
    const uint32_t bits = static_cast<uint32_t>(keyHub.keyBits);
    if ((bits & bit) == 0) {
        keyHub.keyBits = static_cast<int32_t>(bits | bit);
        m_pCurrentHub->remainingKeys--;
    }
    return true;
}

void zavHubTable::GiveAllKeys() {
    for (zavHubInfo &hub : m_hubInfoList) {
        // Marks the low 16 key bits as held, so a later TakeKey with one of them finds it held and
        // does not take the count below 0.
        hub.keyBits |= 0xFFFF;
        hub.remainingKeys = 0;
    }
}

bool zavHubTable::FindSecret(uint16_t bit) {
    zavHubInfo *hub = m_pCurrentHub;
    if (hub == nullptr) {
        return false;
    }
    // The ids and secrets run in parallel, so the entry with the current id holds the map's bits.
    // With 0x0001 stored, finding 0x0004 stores 0x0005.
    for (unsigned k = 0; k < hub->mapIds.Length() && k < hub->secrets.Length(); k++) {
        if (hub->mapIds[k] != m_currentMapId || (hub->secrets[k] & bit) != 0) {
            continue;
        }
        hub->secrets[k] = static_cast<uint16_t>(hub->secrets[k] | bit);
        return true;
    }
    return false;
}

// Clears just the two masks; the map's secrets and the hub's keys stay as they are.
void zavHubTable::ForgetMap(int hub, int map) {
    if (hub < 0 || static_cast<unsigned>(hub) >= m_hubInfoList.Length() || map < 0) {
        return;
    }
    zavHubInfo &h = m_hubInfoList[static_cast<unsigned>(hub)];
    if (static_cast<uint32_t>(map) < h.numPersistData) {
        for (zavBitMask *mask : {&h.persistData[map].actorMask, &h.persistData[map].sectorMask}) {
            if (mask->Size() > 0) {
                mask->Clear();
            }
        }
    }
}

namespace {

// A saved mask's bytes into a record's mask, made to the saved size when the
// map has not been loaded yet.
void RestoreMask(zavBitMask &mask, const zavArray<uint8_t> &bytes) {
    // No saved bytes means the mask is left alone, not cleared.
    if (bytes.Length() == 0) {
        return;
    }
    if (mask.Size() == 0) {
        mask.CreateBytes(static_cast<int>(bytes.Length()));
    }
    // Checked by the parse; bit by bit, as the mask hands out no writable bytes.
    const unsigned n = bytes.Length() < mask.Size() ? bytes.Length() : mask.Size();
    for (unsigned i = 0; i < n; i++) {
        for (int bit = 0; bit < 8; bit++) {
            const int index = static_cast<int>(i * 8) + bit;
            // The lowest bit of a byte comes first: bit 3 of byte 1 is index 11. Zero bits are
            // unset explicitly, since an existing mask may hold marks from play.
            if (bytes[i] & (1u << bit)) {
                mask.Set(index);
            } else {
                mask.Unset(index);
            }
        }
    }
}

}  // namespace

void zavHubTable::RestoreHub(unsigned hub, int32_t keyBits, int32_t remainingKeys, const zavArray<uint16_t> &secrets,
                             const zavArray<zavArray<uint8_t>> &sectors, const zavArray<zavArray<uint8_t>> &actors) {
    if (hub >= m_hubInfoList.Length()) {
        return;
    }
    zavHubInfo &h = m_hubInfoList[hub];
    for (unsigned j = 0; j < h.secrets.Length() && j < secrets.Length(); j++) {
        h.secrets[j] = secrets[j];
    }
    h.keyBits = keyBits;
    h.remainingKeys = remainingKeys;
    // Record k is restored only if both saved lists reach it, so a longer sector list alone
    // restores nothing extra.
    for (uint32_t k = 0; k < h.numPersistData && k < sectors.Length() && k < actors.Length(); k++) {
        RestoreMask(h.persistData[k].sectorMask, sectors[k]);
        RestoreMask(h.persistData[k].actorMask, actors[k]);
    }
}

// Takes the first map of the hub listing the id: for the third map of a hub, the result is still
// that hub's map 0.
void zavHubTable::SetGameStartMapOfSave(uint16_t mapId) {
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

bool zavHubTable::GetHubKeyInfo(int hub, int &keyCount, int &remainingKeys, int &keyBits) const {
    if (hub < 0 || static_cast<unsigned>(hub) >= m_hubInfoList.Length()) {
        return false;
    }
    const zavHubInfo &h = m_hubInfoList[static_cast<unsigned>(hub)];
    if (!h.defined) {
        return false;
    }
    keyCount = h.keyCount;
    remainingKeys = h.remainingKeys;
    keyBits = h.keyBits;
    return true;
}

float zavHubTable::ExtendedDrawDistance() const {
    if (m_pCurrentHub == nullptr || g_extendeddrawdistance.GetInt() <= 0) {
        return 0.0f;
    }
    const zavHubInfo &hub = *m_pCurrentHub;
    for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
        if (hub.mapIds[k] == m_currentMapId) {
            // Distances pair with the maps by position, and a map past the end of a shorter list
            // gets 0.
            return k < hub.drawDistances.Length() ? hub.drawDistances[k] : 0.0f;
        }
    }
    return 0.0f;
}

float zavHubTable::ExtendedDrawDistanceSquared() const {
    const float d = ExtendedDrawDistance();
    return d * d;
}

// Save files over random bytes, against the running game object with 3
// weapons and 2 hubs. The check, the summary and the load request must never read outside
// the file; a save that is taken must apply without changing the shape of
// the game (hub tables, mask sizes beyond what the file held) and without
// leaving the game's arrays.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/save/saveGame.h"
#include "game/world/world.h"
#include "support/hubTableAccess.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

constexpr int NUM_WEAPONS = 3;
constexpr uint32_t PERSIST[2] = {2, 1};
constexpr unsigned SECRETS[2] = {2, 3};
// Map ids 0 to 99 are hub 0's maps.
constexpr int NUM_MAPS = 100;

void ParseDefs(zavDefManager &defs, const char *text) {
    const int size = static_cast<int>(std::strlen(text));
    char *buf = static_cast<char *>(zavMalloc(size + 1, &g_heapStatic));
    std::memcpy(buf, text, static_cast<size_t>(size) + 1);
    defs.Clear();
    defs.Parse(zavParser::OpenBuffer("defs/fuzz.txt", buf, size));
    zavParser::Close();
}

// The running game, made once: 3 weapons (the gun with two counters, the
// rifle with one, the fist with none) and 2 hubs.
void MakeGame() {
    ParseDefs(gameDefs.AmmoDefs(), "bullets { max 500 } grenades { max 500 } shells { max 500 }");
    gameDefs.BuildAmmoTable();
    ParseDefs(gameDefs.WeaponDefs(),
              "gun 0 { ammo \"bullets\" altAmmo \"grenades\" }\n"
              "rifle 1 { ammo \"shells\" }\nfist 2 { }\n");
    gamePlayer.SetupWeapons(NUM_WEAPONS);
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    hubs.Resize(2);
    for (int i = 0; i < 2; i++) {
        zavHubInfo &hub = hubs[static_cast<size_t>(i)];
        hub.keyCount = 4;
        hub.secrets.Resize(SECRETS[i]);
        hub.persistData.reset(new zavWorldPersistentMasks[PERSIST[i]]);
        hub.numPersistData = PERSIST[i];
    }
    for (int id = 0; id < NUM_MAPS; id++) {
        hubs[0].maps.Push(zavStr("maps/map01.map"));
        hubs[0].mapIds.Push(static_cast<uint16_t>(id));
    }
}

// Each input starts from the same game: no map change pending, hub 0's
// first sector mask made (8 bytes, as a visited map's), every other mask
// unmade.
void ResetGame() {
    runState.SetPendingState(0);
    runState.GameVariables().Empty();
    runState.GameVariables().Add("g_difficulty", "1");
    runState.GameVariables().Add("veskPieceFlags", "0");
    for (zavHubInfo &hub : zavHubTableTestAccess::Hubs(hubTable)) {
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            hub.persistData[k].sectorMask.Free();
            hub.persistData[k].actorMask.Free();
        }
    }
    zavHubTableTestAccess::Hubs(hubTable)[0].persistData[0].sectorMask.CreateBytes(8);
}

zavSaveGames &Saves() {
    static zavSaveGames s_saves;
    return s_saves;
}

volatile size_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    static const bool s_made = (MakeGame(), true);
    (void)s_made;
    zavSaveGames &saves = Saves();
    ResetGame();
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);

    std::vector<uint8_t> bytes(data, data + size);
    const int check = saves.CheckBuffer(bytes.data(), static_cast<int>(size));
    Check(check >= -2 && check <= 1);

    zavStr title;
    zavStr description;
    if (saves.ReadInfo(bytes.data(), static_cast<int>(size), title, description)) {
        g_sink = g_sink + static_cast<size_t>(title.Length() + description.Length());
    }

    const bool taken = saves.LoadBuffer(data, static_cast<int>(size), "fuzz.sav");
    // The check and the request agree on what fits the game.
    Check(!taken || check >= 0);
    if (taken) {
        saves.ApplySaveGame();
        saves.FinishMapLoad(true);
        Check(!saves.LoadRequested() && !saves.LoadPending());
        Check(hubs.Length() == 2);
        for (int i = 0; i < 2; i++) {
            const zavHubInfo &hub = hubs[static_cast<size_t>(i)];
            Check(hub.secrets.Length() == SECRETS[i]);
            Check(hub.numPersistData == PERSIST[i]);
        }
        Check(gamePlayer.NumWeapons() == NUM_WEAPONS && gamePlayer.WeaponsOwned().Length() == NUM_WEAPONS);
        // A made mask keeps its size.
        Check(hubs[0].persistData[0].sectorMask.Size() == 8);
        const zavDict &vars = runState.GameVariables();
        for (unsigned k = 0; k < vars.BucketCount(); k++) {
            const zavArray<zavKeyValue> &bucket = vars.Bucket(k);
            for (unsigned j = 0; j < bucket.Length(); j++) {
                g_sink = g_sink + static_cast<size_t>(bucket[j].value.Length());
            }
        }
    } else {
        Check(!saves.LoadPending());
    }
    saves.CancelLoad();
    return 0;
}

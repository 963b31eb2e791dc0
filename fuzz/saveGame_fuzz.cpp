// Save files over random bytes, against a running game of 3 weapons and 2
// hubs. The check, the summary and the load request must never read outside
// the file; a save that is taken must apply without changing the shape of
// the game (hub tables, mask sizes beyond what the file held) and without
// leaving the game's arrays.
#include <cstdint>
#include <vector>

#include "framework/dict.h"
#include "fuzzCommon.h"
#include "game/gameLocal.h"
#include "game/saveGameLocal.h"
#include "game/world.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

class FuzzGame : public zavSaveGameHooks {
public:
    static constexpr int NUM_WEAPONS = 3;
    static constexpr uint32_t PERSIST[2] = {2, 1};
    static constexpr unsigned SECRETS[2] = {2, 3};

    FuzzGame() {
        hubs.resize(2);
        for (int i = 0; i < 2; i++) {
            zavHubInfo &hub = hubs[static_cast<size_t>(i)];
            hub.keyCount = 4;
            hub.secrets.Resize(SECRETS[i]);
            hub.persistData.reset(new zavWorldPersistentMasks[PERSIST[i]]);
            hub.numPersistData = PERSIST[i];
        }
    }

    // Each input starts from the same game: hub 0's first sector mask made
    // (8 bytes, as a visited map's), every other mask unmade.
    void Reset() {
        vars.Empty();
        vars.Add("g_difficulty", "1");
        vars.Add("veskPieceFlags", "0");
        for (zavHubInfo &hub : hubs) {
            for (uint32_t k = 0; k < hub.numPersistData; k++) {
                hub.persistData[k].sectorMask.Free();
                hub.persistData[k].actorMask.Free();
            }
        }
        hubs[0].persistData[0].sectorMask.CreateBytes(8);
        checkpointMoves = 0;
    }

    uint16_t CurrentMapId() override { return 0xFFFF; }
    const char *MapNameFromId(uint16_t id) override { return id < 100 ? "maps/map01.map" : nullptr; }
    const char *HubTitleFromMapId(uint16_t) override { return "Hub"; }
    zavDict *GameVariables() override { return &vars; }
    std::vector<zavHubInfo> *Hubs() override { return &hubs; }
    int NumWeapons() override { return NUM_WEAPONS; }
    bool CheatsUsed() override { return false; }
    void SetCheatsUsed(bool) override {}
    void ClearCheatFlags() override {}
    int32_t PlayLoopTicks() override { return 0; }
    bool ChangeMap(const char *) override { return true; }
    bool GetPlayerState(zavSavePlayerState &) override { return false; }
    void RestorePlayerState(const zavLumpFile &) override {}
    bool WeaponOwned(int) override { return false; }
    void SetWeaponOwned(int weapon, bool) override { Check(weapon >= 0 && weapon < NUM_WEAPONS); }
    int32_t *AmmoCounter(int weapon, bool alternate) override {
        Check(weapon >= 0 && weapon < NUM_WEAPONS);
        return alternate && weapon == 2 ? nullptr : &ammo[alternate][weapon];
    }
    void MoveToCheckpoint() override { checkpointMoves++; }
    bool GetPlayerPlace(zavSavePlace &) override { return false; }
    void PlacePlayer(const zavSavePlace &) override {}

    zavDict vars;
    std::vector<zavHubInfo> hubs;
    int32_t ammo[2][NUM_WEAPONS] = {};
    int checkpointMoves = 0;
};

FuzzGame &Game() {
    static FuzzGame s_game;
    return s_game;
}

zavSaveGamesLocal &Saves() {
    static zavSaveGamesLocal s_saves;
    return s_saves;
}

volatile size_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    FuzzGame &game = Game();
    zavSaveGamesLocal &saves = Saves();
    saves.SetHooks(&game);
    game.Reset();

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
        Check(game.checkpointMoves == 1);
        Check(!saves.LoadRequested() && !saves.LoadPending());
        Check(game.hubs.size() == 2);
        for (int i = 0; i < 2; i++) {
            const zavHubInfo &hub = game.hubs[static_cast<size_t>(i)];
            Check(hub.secrets.Length() == FuzzGame::SECRETS[i]);
            Check(hub.numPersistData == FuzzGame::PERSIST[i]);
        }
        // A made mask keeps its size.
        Check(game.hubs[0].persistData[0].sectorMask.Size() == 8);
        for (unsigned k = 0; k < game.vars.BucketCount(); k++) {
            const zavArray<zavKeyValue> &bucket = game.vars.Bucket(k);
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

// The save games' implementation, with the in-memory forms of its file
// operations (tests and the fuzz harness use those without touching disk).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/lumpFile.h"
#include "game/saveGame.h"

// Everything a save file holds that a load restores, read out of the file
// and checked against the running game.
struct zavSaveGameData {
    struct Hub {
        int32_t keys = 0;
        int32_t remainingKeys = 0;
        std::vector<uint16_t> secrets;              // one per secret word of the hub
        std::vector<std::vector<uint8_t>> sectors;  // one mask per persistent record
        std::vector<std::vector<uint8_t>> actors;
    };

    uint16_t mapId = 0;
    zavStr description;
    std::vector<std::pair<zavStr, zavStr>> gameVariables;  // in file order
    zavSavePlayerState player;
    bool cheatsUsed = false;
    std::vector<bool> weaponsOwned;
    std::vector<int32_t> ammo;  // two per weapon: ammo, alternate ammo
    std::vector<Hub> hubs;
};

class zavSaveGamesLocal : public zavSaveGames {
public:
    zavSaveGamesLocal();
    ~zavSaveGamesLocal() override;
    zavSaveGamesLocal(const zavSaveGamesLocal &) = delete;
    zavSaveGamesLocal &operator=(const zavSaveGamesLocal &) = delete;

    void CreateSaveDirectory() override;
    int SaveGameExists(int slot) override;
    bool GetSaveGameInfo(int slot, zavStr &hubTitle, zavStr &description) override;
    bool SaveGame(int slot) override;
    int CheckSaveGame(int slot) override;
    bool LoadGame(int slot) override;
    bool LoadRequested() const override { return m_bLoadSaveGameRequested; }
    bool LoadPending() const override { return m_pSaveGameBuffer != nullptr; }
    void ApplySaveGame() override;
    void FinishMapLoad(bool loaded) override;
    void CancelLoad() override;
    void ResetHubPersistentData() override;
    void KeepLevelStart(const char *mapName) override;
    bool RestartLevel() override;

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
    static bool Parse(uint8_t *data, int size, int numWeapons, const std::vector<zavHubInfo> *hubs,
                      zavSaveGameData &out, zavStr &why);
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
    std::vector<uint8_t> m_levelStart;
    zavStr m_levelStartMap;
    zavSavePlace m_levelStartPlace;
};

extern zavSaveGamesLocal saveGamesLocal;

// Explicit fakes of the links the game's pieces reach each other through,
// for tests that run a piece without the rest of the game. Each answers as
// a game with no level, no player, no fonts and no save games; the ones
// that keep a word (cheat flags, pause) keep it themselves.
// Tests derive from them to record or answer what they check.
//
//   zavGameObjectFakes fakes;
//   fakes.Install();
//   ...
//   zavGameObjectFakes::Uninstall();
#pragma once

#include <cstdint>

#include "framework/cvar.h"
#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/game.h"
#include "game/gameCommands.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"
#include "game/playLoop.h"
#include "game/saveGame.h"
#include "support/gameSceneFakes.h"
#include "support/gameScriptFakes.h"

// The console commands' game: outside a level, without a player.
class zavFakeCommandLink : public zavGameCommandLink {
public:
    int GameState() override { return GS_NONE; }
    bool HasPlayer() override { return false; }
    bool Paused() override { return m_paused; }
    void SetPaused(bool paused) override { m_paused = paused; }
    void SetGameSpeed(float) override {}
    void ResetGameSpeed() override {}
    uint32_t CheatFlags() override { return m_cheatFlags; }
    void SetCheatFlags(uint32_t flags) override { m_cheatFlags = flags; }
    bool CheatsUsed() override { return m_cheatsUsed; }
    void SetCheatsUsed(bool used) override { m_cheatsUsed = used; }
    const zavDefManager *AmmoDefs() override { return nullptr; }
    const zavDefManager *WeaponDefs() override { return nullptr; }
    const zavDefManager *ActorDefs() override { return nullptr; }
    zavDict *GameVariables() override { return nullptr; }
    const zavDict *MapDef(int) override { return nullptr; }
    const zavDict *BossWarpDef(int) override { return nullptr; }
    int HubCount() override { return 0; }
    void SetHubKeys(int, int32_t, int32_t) override {}
    void ClearMapPersistence(int, int) override {}
    void PlayLoopChangeMap(const char *) override {}
    void RequestMap(const char *) override {}
    void WarpToMap(int, int) override {}
    void WarpToBoss(int, int, int) override {}
    void StartCredits(const char *) override {}
    int SectorCount() override { return 0; }
    void MovePlayer(const float[3], int, float, float, float) override {}
    bool ToggleNoClip() override { return false; }
    bool ToggleGod() override { return false; }
    void SetPlayerFly(bool) override {}
    void SetPlayerGod(bool) override {}
    void SetPlayerShowEnemies(bool) override {}
    void SetPlayerMapAll(bool) override {}
    bool PlayerInSpiritMode() override { return false; }
    void ClearPlayerSpiritMode() override {}
    void SetStaticMeshDebugColors(bool) override {}
    int WeaponCount() override { return 0; }
    void GiveWeapon(int, int) override {}
    bool OwnsWeapon(int) override { return false; }
    int CurrentWeapon() override { return -1; }
    void SwitchWeapon(int) override {}
    zavAmmoRef WeaponAmmo(int, bool) override { return zavAmmoRef(); }
    bool HasBackpack() override { return false; }
    void HudMessage(const char *, int) override {}
    void RefreshKeyDisplay() override {}
    bool CameraNormal() override { return true; }
    void ToggleAutomap() override {}
    void SaveGame(int) override {}
    void LoadGame(int) override {}

private:
    uint32_t m_cheatFlags = 0;
    bool m_cheatsUsed = false;
    bool m_paused = false;
};

// The game object's fakes and the scene's, installed together by a fixture that runs
// the game object without the program's pieces.
struct zavGameObjectFakes {
    void Install() {
        gameScripts.Install(&scripts);
        gameScene.Install(&scene);
    }
    static void Uninstall() {
        gameScripts.Install(nullptr);
        gameScene.Install(nullptr);
    }

    zavFakeGameScripts scripts;
    zavFakeGameScene scene;
};

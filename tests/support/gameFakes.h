// Explicit fakes of the links the game's pieces reach each other through,
// for tests that run a piece without the rest of the game. Each answers as
// a game with no level, no player, no fonts and no save games; the ones
// that keep a word (cheat flags, pause, menu flags) keep it themselves.
// Tests derive from them to record or answer what they check.
//
//   zavFakeMenuLink menus;
//   Menu_SetGameLink(&menus);
//   ...
//   Menu_SetGameLink(nullptr);
#pragma once

#include <cstdint>

#include "framework/cvar.h"
#include "framework/str.h"
#include "game/game.h"
#include "game/gameLocal.h"
#include "game/gameCommands.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuGameLink.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuSettingsLink.h"
#include "game/menu/menuTitle.h"
#include "game/pickup.h"
#include "game/puppet.h"
#include "game/saveGame.h"
#include "game/playLoop.h"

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

// The menus' game: no menu stack and no fonts; the dialogs are filled before
// they are "opened".
class zavFakeMenuLink : public zavMenuGameLink {
public:
    void ShowMenu(int) override {}
    void CloseMenu(bool) override {}
    void ShowConfirmMenu(const zavStr &key1, const zavStr &key2, zavMenuCallback yes) override {
        zavMenuConfirm::Fill(key1, key2, yes);
        ShowMenu(MENU_CONFIRM);
    }
    void ShowMessageBox(const zavStr &key1, const zavStr &key2) override {
        zavMenuMessageBox::Fill(key1, key2);
        ShowMenu(MENU_MESSAGEBOX);
    }
    void PlaySound(const char *) override {}
    zavFont *BigFont() override { return nullptr; }
    zavFont *SmallFont() override { return nullptr; }
    void DrawBigText(const char *, float, float, float, bool, uint32_t, uint32_t) override {}
    void DrawSmallText(const char *, float, float, float, bool, uint32_t, uint32_t) override {}
    uint32_t MenuFlags() override { return m_menuFlags; }
    void SetMenuFlags(uint32_t flags) override { m_menuFlags = flags; }

private:
    uint32_t m_menuFlags = 0;
};

// The settings pages' gameplay: registered cvars, no game variables.
class zavFakeSettingsLink : public zavMenuSettingsLink {
public:
    zavCvar *GameplayCvar(const char *name) override { return Cvar_Find(name); }
    const char *GameVariable(const char *) override { return nullptr; }
    void SetGameVariable(const char *, const char *) override {}
};

// The save pages' save games: none at all.
class zavFakeMenuSaveGames : public zavMenuSaveGames {
public:
    int SaveGameExists(int) override { return -1; }
    bool GetSaveGameInfo(int, zavStr &, zavStr &) override { return false; }
    void SaveGame(int) override {}
    int CheckSaveGame(int) override { return -1; }
    void LoadGame(int) override {}
};

// The title menus' game starts: nothing starts and nothing quits.
class zavFakeTitleHooks : public zavMenuTitleHooks {
public:
    void StartNewGame() override {}
    void StartTraining() override {}
    void Restart() override {}
    void Quit() override {}
};

// The game object's script manager: no scripts at all.
class zavFakeGameScriptHooks : public zavGameScriptHooks {
public:
    void Init() override {}
    void ClearLevelScript() override {}
    void DrawStats() override {}
    bool CallFunction(const char *) override { return true; }
    bool LoadLevelScript(const char *) override { return true; }
    void CallDelayedMapScript(int, zavActor *, float) override {}
    void CallMapScript(int, zavActor *) override {}
    void UpdateScriptThreads() override {}
};

// The game object's player object: none; three lives kept here, the view
// from the game's pawn.
class zavFakeGamePlayerHooks : public zavGamePlayerHooks {
public:
    zavPlayer *Player() override { return nullptr; }
    zavWorldObject *Puppet() override { return nullptr; }
    void BuildCommand() override {}
    void ClearTickCommand() override {}
    void SetMouseMotion(int, int) override {}
    void SetJoystickAxes(const gameEvent *) override {}
    void SetupWeapons(int) override {}
    void ResetForNewGame() override {}
    void Shutdown() override {}
    void PrintInfo(FILE *) override {}
    void NewGameReset() override {}
    void LevelStart() override {}
    void LevelEnd() override {}
    void RebornReset() override {}
    bool PlaceAtCheckpoint() override { return false; }
    void Think() override {}
    void SetupView(zavRenderView &view) override { PlayLoop_PawnView(view); }
    int Lives() override { return m_lives; }
    void SetLives(int lives) override { m_lives = lives; }
    int CheckpointMap() override { return -1; }
    void SetLocked(bool) override {}

protected:
    int m_lives = 3;
};

// The level without a scene: the game's play loop runs, nothing is drawn.
class zavFakeGameLevelHooks : public zavGameLevelHooks {
public:
    zavGameLoop *PlayLoop() override { return &playLoop; }
    void TickPausedHud() override { playLoop.TickPausedHud(); }
    void ShutdownScene() override {}
    void SetupScene(zavRenderView &) override {}
    void DrawScene(zavRenderView &) override {}
    void SetFlashFx(zavFx *) override {}
};

// The map load's save games: a request word only, ended by a load that
// worked; nothing is applied.
class zavFakeGameSaveHooks : public zavGameSaveHooks {
public:
    bool LoadRequested() override { return requested; }
    void ApplySaveGame() override {}
    void FinishMapLoad(bool loaded) override {
        if (loaded) {
            requested = false;
        }
    }
    void KeepLevelStart(const char *) override {}
    bool RestartLevel() override { return false; }
    bool requested = false;
};

// The game object's four fakes, installed together by a fixture that runs
// the game object without the program's pieces.
struct zavGameObjectFakes {
    void Install() {
        zavGame::cLocal.SetScriptHooks(&scripts);
        zavGame::cLocal.SetPlayerHooks(&player);
        zavGame::cLocal.SetLevelHooks(&level);
        zavGame::cLocal.SetSaveHooks(&saves);
    }
    static void Uninstall() {
        zavGame::cLocal.SetScriptHooks(nullptr);
        zavGame::cLocal.SetPlayerHooks(nullptr);
        zavGame::cLocal.SetLevelHooks(nullptr);
        zavGame::cLocal.SetSaveHooks(nullptr);
    }

    zavFakeGameScriptHooks scripts;
    zavFakeGamePlayerHooks player;
    zavFakeGameLevelHooks level;
    zavFakeGameSaveHooks saves;
};

// Pickups that give nothing: a pawn has a player object when it names one,
// yet nothing is taken; the backpack and the armour are kept here; no
// message, flash, view, tick or effect.
class zavFakePickupHooks : public zavPickupHooks {
public:
    bool HasPlayer(zavPuppet *pawn) override { return pawn != nullptr && pawn->m_pPlayer != nullptr; }
    bool GiveLifeForce(zavPuppet *, int) override { return false; }
    bool GiveWeapon(zavPuppet *, int, int) override { return false; }
    bool GiveHealth(zavPuppet *, int, bool) override { return false; }
    bool &Backpack(zavPuppet *) override { return m_backpack; }
    int16_t &Armor(zavPuppet *) override { return m_armor; }
    void StartSpiritMode(zavPuppet *, float, float) override {}
    void AddMessage(const char *, int) override {}
    void SetPickupFlash(int) override {}
    zavVec3 ViewOrigin() override { return zavVec3(0.0f, 0.0f, 0.0f); }
    int PlayTicks() override { return 0; }
    void SpawnFx(const zavStr &, zavPickup *, const zavVec3 &, const zavQuat &, zavSector *) override {}

private:
    bool m_backpack = false;
    int16_t m_armor = 0;
};

// The save games' game: no level, no player and no tables.
class zavFakeSaveGameHooks : public zavSaveGameHooks {
public:
    uint16_t CurrentMapId() override { return 0xFFFF; }
    const char *MapNameFromId(uint16_t) override { return nullptr; }
    const char *HubTitleFromMapId(uint16_t) override { return ""; }
    zavDict *GameVariables() override { return nullptr; }
    std::vector<zavHubInfo> *Hubs() override { return nullptr; }
    int NumWeapons() override { return 0; }
    bool CheatsUsed() override { return false; }
    void SetCheatsUsed(bool) override {}
    void ClearCheatFlags() override {}
    int32_t PlayLoopTicks() override { return 0; }
    bool ChangeMap(const char *) override { return false; }
    bool GetPlayerState(zavSavePlayerState &) override { return false; }
    void RestorePlayerState(const zavLumpFile &) override {}
    bool WeaponOwned(int) override { return false; }
    void SetWeaponOwned(int, bool) override {}
    int32_t *AmmoCounter(int, bool) override { return nullptr; }
    void MoveToCheckpoint() override {}
    bool GetPlayerPlace(zavSavePlace &) override { return false; }
    void PlacePlayer(const zavSavePlace &) override {}
};

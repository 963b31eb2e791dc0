#include "game/gameLinks.h"

#include <typeinfo>

#include "framework/cmd.h"
#include "framework/dict.h"
#include "game/actorFactory.h"
#include "game/actorRenderModel.h"
#include "game/animActions.h"
#include "game/camera.h"
#include "game/cmodel.h"
#include "game/fx.h"
#include "game/fxManager.h"
#include "game/gameCommands.h"
#include "game/gameLocal.h"
#include "game/hud.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"
#include "game/pickup.h"
#include "game/playLoop.h"
#include "game/player.h"
#include "game/playerWeapon.h"
#include "game/puppet.h"
#include "game/saveGame.h"
#include "game/soundShaderPlay.h"
#include "game/sector.h"
#include "game/trail.h"
#include "game/translation.h"
#include "game/world.h"
#include "game/worldObject.h"
#include "system/sound.h"

namespace {

zavGameLocal &Game() { return zavGame::cLocal; }
zavPuppet *Pawn() { return gamePlayer.Pawn(); }

// The player object of a pawn, or null.
zavPlayer *PlayerOf(zavPuppet *pawn) { return pawn != nullptr ? pawn->m_pPlayer : nullptr; }

// --- The player object's flashes and weapon wheel on the game's HUD ---

class zavGamePlayerHudLinks : public zavPlayerHudHooks {
public:
    void SetArmorFlash(int value) override { GameHud().SetArmorFlash(value); }
    void SetDamageFlash(int value) override { GameHud().SetDamageFlash(value); }
    void WeaponWheelTurn(bool forward) override { GameHud().WeaponWheel().PrepareTurn(forward ? 1 : 0); }
};

// --- Pickups: the touching pawn's player object and the HUD ---

class zavGamePickupLinks : public zavPickupHooks {
public:
    bool HasPlayer(zavPuppet *pawn) override { return PlayerOf(pawn) != nullptr; }
    bool GiveLifeForce(zavPuppet *pawn, int amount) override {
        zavPlayer *p = PlayerOf(pawn);
        return p != nullptr && p->GiveLifeForce(amount);
    }
    bool GiveWeapon(zavPuppet *pawn, int weapon, int ammo) override {
        zavPlayer *p = PlayerOf(pawn);
        return p != nullptr && p->GiveWeapon(weapon, ammo);
    }
    bool GiveHealth(zavPuppet *pawn, int amount, bool mortalWound) override {
        zavPlayer *p = PlayerOf(pawn);
        return p != nullptr && p->GiveHealth(amount, mortalWound);
    }
    bool &Backpack(zavPuppet *pawn) override {
        zavPlayer *p = PlayerOf(pawn);
        return p != nullptr ? p->bBackpack : m_noPlayerBackpack;
    }
    int16_t &Armor(zavPuppet *pawn) override {
        zavPlayer *p = PlayerOf(pawn);
        return p != nullptr ? p->armor : PuppetHooks()->Armor();
    }
    void StartSpiritMode(zavPuppet *pawn, float time, float blendOut) override {
        if (zavPlayer *p = PlayerOf(pawn)) {
            p->bInSpiritMode = true;
            p->spiritualTime = time;
            p->spiritualTimeBlendOut = blendOut;
        }
    }
    void AddMessage(const char *text, int ticks) override { GameHud().AddMessage(text, ticks); }
    void SetPickupFlash(int value) override { GameHud().SetPickupFlash(value); }
    zavVec3 ViewOrigin() override { return playLoop.RenderView().origin; }
    int PlayTicks() override { return playLoop.Ticks(); }
    void SpawnFx(const zavStr &file, zavPickup *source, const zavVec3 &position, const zavQuat &rotation,
                 zavSector *sector) override {
        fxManager.Spawn(file, source, zavVec3(0.0f, 0.0f, 0.0f), position, rotation, sector, nullptr, true);
    }

private:
    // A pawn without a player object keeps its backpack here.
    bool m_noPlayerBackpack = false;
};

// --- Collision: the player's puppet and particle effects ---

// --- Sound: the reverb follows the pawn's surroundings ---

class zavGameSoundPlayer : public zavSoundPlayerSource {
public:
    bool GetPlayerState(zavSoundPlayerState &out) override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr) {
            return false;
        }
        out.movementState = pawn->m_moveState;
        out.effectTimer = gamePlayer.spiritualTime;
        const zavSector *sector = pawn->Sector();
        out.areaEnvironment = sector != nullptr && sector->area != nullptr ? sector->area->AmbientSet() : 0;
        const zavArray<zavEnvironmentInfo> &envs = Game().Environments();
        m_reverbs.resize(envs.Length());
        for (unsigned i = 0; i < envs.Length(); i++) {
            m_reverbs[i] = envs[i].reverbType;
        }
        out.environmentReverbs = m_reverbs.data();
        out.numEnvironments = static_cast<int>(m_reverbs.size());
        return true;
    }

private:
    std::vector<int32_t> m_reverbs;
};

// --- Console commands ---

class zavGameCommandLinks : public zavGameCommandLink {
public:
    int GameState() override { return Game().GameState(); }
    bool HasPlayer() override { return Pawn() != nullptr; }
    bool Paused() override { return playLoop.WorldPaused(); }
    void SetPaused(bool paused) override { playLoop.SetWorldPaused(paused); }
    void SetGameSpeed(float speed) override { Game().SetGameSpeed(speed, 4.0f); }
    void ResetGameSpeed() override { Game().SetGameSpeed(1.0f, 1.0f); }

    uint32_t CheatFlags() override { return Game().m_cheatFlags; }
    void SetCheatFlags(uint32_t flags) override { Game().m_cheatFlags = flags; }
    // One bit with zavGameLocal::EnableCheats.
    bool CheatsUsed() override { return Game().CheatsUsed(); }
    void SetCheatsUsed(bool used) override { Game().SetCheatsUsed(used); }

    const zavDefManager *AmmoDefs() override { return &Game().AmmoDefs(); }
    const zavDefManager *WeaponDefs() override { return &Game().WeaponDefs(); }
    const zavDefManager *ActorDefs() override { return &Game().ActorDefs(); }
    zavDict *GameVariables() override { return &Game().GameVariables(); }
    const zavDict *MapDef(int index) override { return Game().MapDefs().GetEntry(index); }
    const zavDict *BossWarpDef(int index) override { return Game().BossWarpDefs().GetEntry(index); }
    int HubCount() override { return static_cast<int>(Game().HubInfoList().size()); }
    void SetHubKeys(int hub, int32_t keyBits, int32_t remainingKeys) override {
        if (zavHubInfo *h = Hub(hub)) {
            h->keyBits |= keyBits;
            h->remainingKeys = remainingKeys;
        }
    }
    void ClearMapPersistence(int hub, int mapNum) override {
        zavHubInfo *h = Hub(hub);
        if (h == nullptr || mapNum < 0 || static_cast<uint32_t>(mapNum) >= h->numPersistData) {
            return;
        }
        for (zavBitMask *mask : {&h->persistData[mapNum].actorMask, &h->persistData[mapNum].sectorMask}) {
            if (mask->Size() > 0) {
                mask->Clear();
            }
        }
    }

    void PlayLoopChangeMap(const char *map) override { playLoop.ChangeMap(map); }
    void RequestMap(const char *map) override { Game().ChangeMap(map); }
    void WarpToMap(int mapId, int warpTid) override {
        if (zavPuppet *pawn = Pawn()) {
            playLoop.StartWarp(pawn, warpTid, mapId);
        }
    }
    void WarpToBoss(int hubId, int mapNum, int warpTid) override {
        // The boss-warp table is outside data: a map number past the hub's
        // list warps nowhere.
        zavHubInfo *h = Hub(hubId);
        if (h == nullptr || mapNum < 0 || static_cast<unsigned>(mapNum) >= h->mapIds.Length()) {
            return;
        }
        WarpToMap(h->mapIds[static_cast<unsigned>(mapNum)], warpTid);
    }
    void StartCredits(const char *map) override {
        if (Game().GameState() == GS_LEVEL) {
            playLoop.ChangeMap(map);
        }
    }

    int SectorCount() override { return world != nullptr ? static_cast<int>(world->NumSectors()) : 0; }
    void MovePlayer(const float origin[3], int sector, float yaw, float pitch, float roll) override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr) {
            return;
        }
        pawn->m_vOrigin.Set(origin[0], origin[1], origin[2]);
        if (sector >= 0) {
            pawn->SetSector(static_cast<uint32_t>(sector));
        }
        pawn->Yaw() = yaw;
        pawn->Pitch() = pitch;
        pawn->Roll() = roll;
        pawn->m_playerFlags |= PF_FLY;
    }
    bool ToggleNoClip() override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr) {
            return false;
        }
        const bool on = TogglePlayerFlag(pawn, PF_NOCLIP);
        // Only a climb ends, and only then comes the weapon back up.
        if (on && pawn->m_moveState == PMS_CLIMB) {
            Puppet_StopClimbing(pawn);
            if (zavActor *weapon = gamePlayer.Weapon(gamePlayer.currentWeapon)) {
                PlayerWeaponHooks()->Raise(weapon);
            }
        }
        return on;
    }
    bool ToggleGod() override {
        zavPuppet *pawn = Pawn();
        return pawn != nullptr && TogglePlayerFlag(pawn, PF_GOD);
    }
    void SetPlayerFly(bool on) override { Puppet_SetFly(Pawn(), on); }
    void SetPlayerGod(bool on) override {
        if (zavPuppet *pawn = Pawn()) {
            pawn->m_playerFlags = on ? (pawn->m_playerFlags | PF_GOD) : (pawn->m_playerFlags & ~PF_GOD);
        }
    }
    void SetPlayerShowEnemies(bool on) override { playLoop.Automap().SetShowEnemies(on); }
    void SetPlayerMapAll(bool on) override { playLoop.Automap().SetMapAll(on); }
    bool PlayerInSpiritMode() override { return gamePlayer.bInSpiritMode; }
    void ClearPlayerSpiritMode() override {
        gamePlayer.bInSpiritMode = false;
        gamePlayer.spiritualTime = 0.0f;
        gamePlayer.spiritualTimeBlendOut = 0.0f;
    }
    void SetStaticMeshDebugColors(bool on) override {
        if (world != nullptr) {
            world->SetStaticMeshDebugColors(on ? 1 : 0);
        }
    }
    int WeaponCount() override { return gamePlayer.NumWeapons(); }
    void GiveWeapon(int weapon, int ammo) override { gamePlayer.GiveWeapon(weapon, ammo); }
    bool OwnsWeapon(int weapon) override { return gamePlayer.HasWeapon(weapon); }
    int CurrentWeapon() override { return gamePlayer.currentWeapon; }
    // The wheel turns forwards from where it stands, as for the next weapon.
    void SwitchWeapon(int weapon) override {
        PlayerHudHooks()->WeaponWheelTurn(true);
        gamePlayer.SelectWeapon(weapon);
    }
    zavAmmoRef WeaponAmmo(int weapon, bool alternate) override {
        zavAmmoRef ref;
        ammoInfo_t *ammo = alternate ? PlayerWeaponHooks()->AltAmmo(weapon) : PlayerWeaponHooks()->Ammo(weapon);
        if (ammo != nullptr) {
            ref.amount = &ammo->amount;
            ref.max = ammo->max;
            ref.maxBackpack = ammo->maxBackpack;
        }
        return ref;
    }
    bool HasBackpack() override { return gamePlayer.bBackpack; }
    void HudMessage(const char *text, int ticks) override {
        if (text == nullptr) {
            return;
        }
        const char *translated = translation != nullptr ? translation->Translate(text) : nullptr;
        GameHud().AddMessage(translated != nullptr ? translated : text, ticks);
    }
    void RefreshKeyDisplay() override { playLoop.CheckKeys(); }
    bool CameraNormal() override { return camera.CinematicState() < 1; }
    void ToggleAutomap() override { playLoop.Automap().SetOpen(!playLoop.Automap().IsOpen()); }

    void SaveGame(int slot) override { saveGames->SaveGame(slot); }
    void LoadGame(int slot) override { saveGames->LoadGame(slot); }

private:
    static zavHubInfo *Hub(int hub) {
        std::vector<zavHubInfo> &hubs = Game().HubInfoList();
        return hub >= 0 && static_cast<size_t>(hub) < hubs.size() ? &hubs[static_cast<size_t>(hub)] : nullptr;
    }
    // Flips the flag; either way the pawn stops, and off it finds its sector again.
    static bool TogglePlayerFlag(zavPuppet *pawn, uint32_t flag) {
        pawn->m_playerFlags ^= flag;
        const bool on = (pawn->m_playerFlags & flag) != 0;
        if (on) {
            pawn->m_vVelocity.Clear();
        } else {
            pawn->UpdateSectorAtPosition();
        }
        return on;
    }
};

// --- Save games: the game object, the play loop and the player object ---

class zavGameSaveLinks : public zavSaveGameHooks {
public:
    uint16_t CurrentMapId() override { return Game().CurrentMapId(); }
    // Only a map that a hub lists: a save of an unknown map is refused.
    const char *MapNameFromId(uint16_t id) override {
        for (const zavHubInfo &hub : Game().HubInfoList()) {
            for (unsigned k = 0; k < hub.mapIds.Length() && k < hub.maps.Length(); k++) {
                if (hub.mapIds[k] == id) {
                    return hub.maps[k].c_str();
                }
            }
        }
        return nullptr;
    }
    const char *HubTitleFromMapId(uint16_t id) override { return Game().GetHubNameFromID(id); }
    zavDict *GameVariables() override { return &Game().GameVariables(); }
    std::vector<zavHubInfo> *Hubs() override { return &Game().HubInfoList(); }
    int NumWeapons() override { return gamePlayer.NumWeapons(); }
    bool CheatsUsed() override { return Game().CheatsUsed(); }
    void SetCheatsUsed(bool used) override { Game().SetCheatsUsed(used); }
    void ClearCheatFlags() override { Game().m_cheatFlags = 0; }

    int32_t PlayLoopTicks() override { return playLoop.Ticks(); }
    bool ChangeMap(const char *mapName) override {
        if (Game().PendingState() == GS_LOADMAP) {
            return false;
        }
        if (Game().GameState() == GS_LEVEL) {
            playLoop.ChangeMap(mapName);
        } else {
            Game().ChangeMap(mapName);
        }
        return true;
    }

    bool GetPlayerState(zavSavePlayerState &out) override {
        if (Pawn() == nullptr) {
            return false;
        }
        gamePlayer.GetSavedState(out);
        return true;
    }
    void RestorePlayerState(const zavLumpFile &save) override { gamePlayer.RestoreSavedState(save); }
    bool WeaponOwned(int weapon) override {
        return weapon >= 0 && static_cast<unsigned>(weapon) < gamePlayer.weaponOwned.Length() &&
               gamePlayer.weaponOwned[static_cast<unsigned>(weapon)] != 0;
    }
    void SetWeaponOwned(int weapon, bool owned) override {
        if (weapon >= 0 && static_cast<unsigned>(weapon) < gamePlayer.weaponOwned.Length()) {
            gamePlayer.weaponOwned[static_cast<unsigned>(weapon)] = owned ? 1 : 0;
        }
    }
    int32_t *AmmoCounter(int weapon, bool alternate) override {
        ammoInfo_t *ammo = alternate ? PlayerWeaponHooks()->AltAmmo(weapon) : PlayerWeaponHooks()->Ammo(weapon);
        return ammo != nullptr ? &ammo->amount : nullptr;
    }
    void MoveToCheckpoint() override {
        zavPuppet *pawn = Pawn();
        zavActor *checkpoint = SaveGame_FindCheckpoint(gamePlayer.currentCheckpoint);
        if (pawn != nullptr && checkpoint != nullptr) {
            pawn->PlaceAt(checkpoint->m_vOrigin, checkpoint->m_yaw, checkpoint->Sector());
        }
    }
    bool GetPlayerPlace(zavSavePlace &out) override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr) {
            return false;
        }
        out.origin[0] = pawn->m_vOrigin.x;
        out.origin[1] = pawn->m_vOrigin.y;
        out.origin[2] = pawn->m_vOrigin.z;
        // As PlaceAt takes it: it turns the pawn half a turn from there.
        out.yaw = pawn->m_yaw - zavMath::pi;
        out.sector = world != nullptr && pawn->Sector() != nullptr ? world->SectorIndex(pawn->Sector()) : -1;
        return true;
    }
    void PlacePlayer(const zavSavePlace &place) override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr || world == nullptr) {
            return;
        }
        // The same map again, so the index names the same sector; one
        // outside the list leaves the pawn at the map's start.
        zavSector *sector = place.sector >= 0 && static_cast<uint32_t>(place.sector) < world->NumSectors()
                                ? world->GetSector(place.sector)
                                : nullptr;
        if (sector != nullptr) {
            pawn->PlaceAt(zavVec3(place.origin[0], place.origin[1], place.origin[2]), place.yaw, sector);
        }
    }
};

// The save and load menus' slots: the game's save games.
class zavGameMenuSaveLinks : public zavMenuSaveGames {
public:
    int SaveGameExists(int slot) override { return saveGames->SaveGameExists(slot); }
    bool GetSaveGameInfo(int slot, zavStr &hubName, zavStr &description) override {
        return saveGames->GetSaveGameInfo(slot, hubName, description);
    }
    void SaveGame(int slot) override { saveGames->SaveGame(slot); }
    int CheckSaveGame(int slot) override { return saveGames->CheckSaveGame(slot); }
    void LoadGame(int slot) override { saveGames->LoadGame(slot); }
};

// The title and pause menus' game starts; quitting is the console's.
class zavGameTitleLinks : public zavMenuTitleHooks {
public:
    void StartNewGame() override { Game().StartNewGame(); }
    void StartTraining() override { Game().StartTraining(); }
    void Restart() override { Game().Restart(); }
    void Quit() override { Cmd_Execute("quit"); }
};

zavGamePlayerHudLinks s_playerHudLinks;
zavGameSoundPlayer s_soundPlayer;
zavGamePickupLinks s_pickupLinks;
zavGameCommandLinks s_commandLinks;
zavGameSaveLinks s_saveLinks;
zavGameMenuSaveLinks s_menuSaveLinks;
zavGameTitleLinks s_titleLinks;

}  // namespace

zavPlayerHudHooks &Game_PlayerHudLinks() { return s_playerHudLinks; }
zavGameCommandLink &Game_CommandLinks() { return s_commandLinks; }
zavSoundPlayerSource &Game_SoundPlayer() { return s_soundPlayer; }

void Game_InstallLinks() {
    PlayerWeapon_Link();
    Pickups_Link();

    playLoop.SetHud(&GameHud());
    GameHud().SetHooks(&Hud_GameHooks());
    // The game object's player object and save games; the world's actor
    // factory and its objects' collision.
    InstallPlayerHooks();
    zavGame::cLocal.SetSaveHooks(&Game_SaveHooks());
    world->SetActorSpawner(&actorFactory);
    SetWorldObjectCollision(CModelCollision());
    AnimActions_Install();
    SetTrailHooks(&Trail_GameHooks());
    SetGameObjectSounds(Snd_GameObjectSounds());
    SetPlayerHudHooks(&s_playerHudLinks);
    PlayerWeapon_InstallHooks();
    SetPickupHooks(&s_pickupLinks);
    Game_SetCommandLink(&s_commandLinks);
    saveGames->SetHooks(&s_saveLinks);
    Menu_SetSaveGames(&s_menuSaveLinks);
    Menu_SetTitleHooks(&s_titleLinks);
    zavGameLocal::InstallMenuLinks();
}

/*
 * Carries the console commands' requests and the reverb's questions to the running game, and
 * installs the links at start-up. Most methods of the command link forward to the game object, the
 * player, the play loop, the heads-up display, the camera or the save games, adding index and null
 * checks where the target may be absent. The pawn, a hub by its index and the flip of a pawn flag
 * come from small helpers that several methods share. The command link keeps no state of its own,
 * so each call sees the game as it stands. Game_InstallLinks() has to run before the first console
 * command that needs the link.
 */
#include "game/gameLinks.h"

#include <typeinfo>

#include "framework/dict.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/gameCommands.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/saveGame.h"
#include "game/translation.h"
#include "game/view/camera.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "sound/sound.h"

namespace {

zavGameLocal &Game() { return zavGame::cLocal; }
// May be null. It is fetched anew for each request and not kept, as the player's pawn can change
// between two commands.
zavPuppet *Pawn() { return gamePlayer.Pawn(); }

// --- Collision: the player's puppet and particle effects ---

// --- Sound: the reverb follows the pawn's surroundings ---

class zavGameSoundPlayer : public zavSoundPlayerSource {
public:
    bool GetPlayerState(zavSoundPlayerState &out) override {
        zavPuppet *pawn = Pawn();
        // False tells the caller that out was not filled.
        if (pawn == nullptr) {
            return false;
        }
        out.movementState = pawn->m_moveState;
        out.effectTimer = gamePlayer.spiritualTime;
        const zavSector *sector = pawn->Sector();
        // Both a pawn without a sector and a sector without an area fall back to environment 0.
        out.areaEnvironment = sector != nullptr && sector->area != nullptr ? sector->area->AmbientSet() : 0;
        const zavArray<zavEnvironmentInfo> &envs = Game().Environments();
        m_reverbs.resize(envs.Length());
        for (unsigned i = 0; i < envs.Length(); i++) {
            m_reverbs[i] = envs[i].reverbType;
        }
        // Borrowed from m_reverbs: the list is a member so that it outlives this call, but the
        // next call rewrites it.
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
        // A hub index out of range is ignored. The new bits join those already there, so 0x1 with
        // 0x6 gives 0x7, while the remaining keys are overwritten, not added up.
        if (zavHubInfo *h = Hub(hub)) {
            h->keyBits |= keyBits;
            h->remainingKeys = remainingKeys;
        }
    }
    void ClearMapPersistence(int hub, int mapNum) override {
        zavHubInfo *h = Hub(hub);
        // Map numbers run from 0 to numPersistData - 1: with three entries, 2 goes on and 3
        // returns.
        if (h == nullptr || mapNum < 0 || static_cast<uint32_t>(mapNum) >= h->numPersistData) {
            return;
        }
        for (zavBitMask *mask : {&h->persistData[mapNum].actorMask, &h->persistData[mapNum].sectorMask}) {
            // Each mask is tested on its own, since one may have no bits allotted while the other
            // has; an empty one is left alone.
            if (mask->Size() > 0) {
                mask->Clear();
            }
        }
    }

    void PlayLoopChangeMap(const char *map) override { playLoop.ChangeMap(map); }
    void RequestMap(const char *map) override { Game().ChangeMap(map); }
    void WarpToMap(int mapId, int warpTid) override {
        if (zavPuppet *pawn = Pawn()) {
            // StartWarp() takes the tag before the map id, the reverse of this method's order;
            // both are plain ints, so a swap would compile unnoticed.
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
        // The table counts maps within the hub, while a warp needs the map's id: with mapIds of
        // 10, 11, 12, mapNum 1 warps to map 11.
        WarpToMap(h->mapIds[static_cast<unsigned>(mapNum)], warpTid);
    }
    void StartCredits(const char *map) override {
        // Outside a level the request is dropped, not kept for later.
        if (Game().GameState() == GS_LEVEL) {
            playLoop.ChangeMap(map);
        }
    }

    // Without a world the count is 0, so a caller's test of sector < SectorCount() lets no sector
    // from 0 up through.
    int SectorCount() override { return world != nullptr ? static_cast<int>(world->NumSectors()) : 0; }
    void MovePlayer(const float origin[3], int sector, float yaw, float pitch, float roll) override {
        zavPuppet *pawn = Pawn();
        if (pawn == nullptr) {
            return;
        }
        // The position is written directly, without a move through the world. Origin and sector
        // are taken as given, so the caller has to pass a pair that belongs together; a negative
        // sector leaves the link as it was.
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
        // The helper has already stopped the pawn and flipped the flag here; the climb below
        // matters only when no-clip has just come on.
        const bool on = TogglePlayerFlag(pawn, PF_NOCLIP);
        // Only a climb ends, and only then comes the weapon back up.
        if (on && pawn->m_moveState == PMS_CLIMB) {
            Puppet_StopClimbing(pawn);
            gamePlayer.RaiseWeapon();
        }
        return on;
    }
    bool ToggleGod() override {
        zavPuppet *pawn = Pawn();
        // Without a pawn this is false, the same answer as for god mode just switched off.
        return pawn != nullptr && TogglePlayerFlag(pawn, PF_GOD);
    }
    void SetPlayerFly(bool on) override { Puppet_SetFly(Pawn(), on); }
    void SetPlayerGod(bool on) override {
        if (zavPuppet *pawn = Pawn()) {
            // Sets or clears the bit without TogglePlayerFlag(), so the pawn's velocity and sector
            // stay as they are, and repeating the same value changes nothing.
            pawn->m_playerFlags = on ? (pawn->m_playerFlags | PF_GOD) : (pawn->m_playerFlags & ~PF_GOD);
        }
    }
    // The play loop's automap holds this switch and the next one, so neither needs a pawn.
    void SetPlayerShowEnemies(bool on) override { playLoop.Automap().SetShowEnemies(on); }
    void SetPlayerMapAll(bool on) override { playLoop.Automap().SetMapAll(on); }
    bool PlayerInSpiritMode() override { return gamePlayer.bInSpiritMode; }
    // The flag and both times go together, so no rest of the effect time stays behind. The game
    // speed is not touched here; ResetGameSpeed() puts that back.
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
        // Has to run before SelectWeapon() changes the current weapon, or the wheel would start
        // its turn from the new one.
        GameHud().WeaponWheel().PrepareTurn(1);
        gamePlayer.SelectWeapon(weapon);
    }
    zavAmmoRef WeaponAmmo(int weapon, bool alternate) override {
        zavAmmoRef ref;
        ammoInfo_t *ammo = alternate ? zavPlayerWeapon::AltAmmoForIndex(weapon) : zavPlayerWeapon::AmmoForIndex(weapon);
        if (ammo != nullptr) {
            // Points at the live counter, so a write through the reference changes the ammunition
            // itself. Without such ammunition the reference keeps its defaults: a null amount and
            // limits of 0.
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
        // With no translation table, or no entry for the text, the text is shown as it came.
        const char *translated = translation != nullptr ? translation->Translate(text) : nullptr;
        GameHud().AddMessage(translated != nullptr ? translated : text, ticks);
    }
    void RefreshKeyDisplay() override { playLoop.CheckKeys(); }
    bool CameraNormal() override { return camera.CinematicState() < 1; }
    void ToggleAutomap() override { playLoop.Automap().SetOpen(!playLoop.Automap().IsOpen()); }

    void SaveGame(int slot) override { saveGames->SaveGame(slot); }
    void LoadGame(int slot) override { saveGames->LoadGame(slot); }

private:
    // The bounds check for hub numbers used by the methods above: null when out of range. The
    // pointer leads into the vector, so it must not be kept across a change of the hub list.
    static zavHubInfo *Hub(int hub) {
        std::vector<zavHubInfo> &hubs = Game().HubInfoList();
        return hub >= 0 && static_cast<size_t>(hub) < hubs.size() ? &hubs[static_cast<size_t>(hub)] : nullptr;
    }
    // Flips the flag; either way the pawn stops, and off it finds its sector again.
    static bool TogglePlayerFlag(zavPuppet *pawn, uint32_t flag) {
        // XOR flips just this bit: 0x5 with flag 0x4 gives 0x1 and reports off, and a second call
        // gives 0x5 again and reports on. The flag has to be a single bit for the result to mean
        // one state.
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

zavGameSoundPlayer s_soundPlayer;
zavGameCommandLinks s_commandLinks;

}  // namespace

zavGameCommandLink &Game_CommandLinks() { return s_commandLinks; }
zavSoundPlayerSource &Game_SoundPlayer() { return s_soundPlayer; }

void Game_InstallLinks() {
    PlayerWeapon_Link();
    Pickups_Link();

    // The game object's player object.
    InstallPlayerHooks();
    // The link is borrowed, which a static object allows: it lives until the program ends.
    Game_SetCommandLink(&s_commandLinks);
    zavGameLocal::InstallMenuLinks();
}

// Explicit fakes of what the pawn and the player object call through, for
// tests that run them without the rest of the game: a pawn without a player
// object, weapons without actors, no HUD, no scene, no script objects.
// Tests derive from them to record or answer what they check.
//
//   zavFakePuppetHooks puppet;
//   SetPuppetHooks(&puppet);
//   ...
//   SetPuppetHooks(nullptr);
//
//   zavPlayerFakes player;         // weapons, HUD, scene and scripts
//   player.Install();
//   ...
//   zavPlayerFakes::Uninstall();
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "game/gameLocal.h"
#include "game/player.h"
#include "game/playerWeapon.h"
#include "game/puppet.h"
#include "support/gameSceneFakes.h"

// A pawn on its own: no player object, an empty command, full health, the
// armour and the lock kept here; no weapons, play loop, camera, world or
// music.
class zavFakePuppetHooks : public zavPuppetHooks {
public:
    zavPlayer *Player() override { return nullptr; }
    const playerCommand &Command() override { return m_command; }
    int16_t PlayerHealth() override { return 100; }
    int16_t &Armor() override { return m_armor; }
    float SpiritualTime() override { return 0.0f; }
    bool Locked() override { return m_locked; }
    void SetLocked(bool locked) override { m_locked = locked; }
    void HolsterWeapon() override {}
    void RaiseWeapon() override {}
    void SelectUnderwaterWeapon() override {}
    void RestoreLandWeapon() override {}
    void HandlePlayerDeath(bool) override {}
    void PlayCinematic(int, uint32_t) override {}
    void TriggerArea(zavPuppet *) override {}
    void StopMusic() override {}
    void PlayMusic(const char *, bool) override {}

protected:
    playerCommand m_command = {};
    int16_t m_armor = 0;
    bool m_locked = false;
};

// Weapons without actors: the ammunition tables are the weapon module's own
// (from the definitions), "allowUnderwater" is the definition's, a raise
// shows the actor; every weapon rests idle.
class zavFakePlayerWeaponHooks : public zavPlayerWeaponHooks {
public:
    void SetupAmmo(int count) override { zavPlayerWeapon::SetupAmmo(count); }
    ammoInfo_t *Ammo(int index) override { return zavPlayerWeapon::AmmoForIndex(index); }
    ammoInfo_t *AltAmmo(int index) override { return zavPlayerWeapon::AltAmmoForIndex(index); }
    zavActor *Spawn(int, zavDict *, int, int) override { return nullptr; }
    bool AllowUnderwater(int index, zavActor *) override {
        return zavPlayerWeapon::DefinitionAllowsUnderwater(zavGame::cLocal.WeaponDefs().GetEntry(index));
    }
    int FireState(zavActor *) override { return PWS_IDLE; }
    void UpdateFire(zavActor *) override {}
    void Raise(zavActor *weapon) override {
        if (weapon != nullptr) {
            weapon->m_flags &= ~AF_HIDDEN;
        }
    }
    void Holster(zavActor *) override {}
};

// No HUD: no flash, no wheel.
class zavFakePlayerHudHooks : public zavPlayerHudHooks {
public:
    void SetArmorFlash(int) override {}
    void SetDamageFlash(int) override {}
    void WeaponWheelTurn(bool) override {}
};

// No script objects: the pawn makes its own, callbacks do nothing.
class zavFakePlayerScriptHooks : public zavPlayerScriptHooks {
public:
    zavActorScript *CreateScriptObject(zavPuppet *, const zavStr &) override { return nullptr; }
    void OnPickup(zavActorScript *, zavActor *) override {}
    bool OnArmorDamage(zavActorScript *, zavActor *, zavDict *, int) override { return true; }
    void OnEnterWater(zavActorScript *) override {}
};

// The player object's four fakes, installed together.
struct zavPlayerFakes {
    void Install() {
        SetPlayerWeaponHooks(&weapons);
        SetPlayerHudHooks(&hud);
        gameScene.Install(&scene);
        SetPlayerScriptHooks(&scripts);
    }
    static void Uninstall() {
        SetPlayerWeaponHooks(nullptr);
        SetPlayerHudHooks(nullptr);
        gameScene.Install(nullptr);
        SetPlayerScriptHooks(nullptr);
    }

    zavFakePlayerWeaponHooks weapons;
    zavFakePlayerHudHooks hud;
    zavFakeGameScene scene;
    zavFakePlayerScriptHooks scripts;
};

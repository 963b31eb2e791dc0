// Explicit fakes of what the pawn and the player object call through, for
// tests that run them without the rest of the game: a pawn without a player
// object, no scene, no script objects.
// Tests derive from them to record or answer what they check.
//
//   zavFakePuppetHooks puppet;
//   SetPuppetHooks(&puppet);
//   ...
//   SetPuppetHooks(nullptr);
//
//   zavPlayerFakes player;         // scene and scripts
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

// No scene: the collision display off, the view not handed over.
class zavFakePlayerSceneHooks : public zavPlayerSceneHooks {
public:
    bool ShowCollision() override { return false; }
    void SceneSetupView(zavRenderView &, const zavQuat &) override {}
};

// No script objects: the pawn makes its own, callbacks do nothing.
class zavFakePlayerScriptHooks : public zavPlayerScriptHooks {
public:
    zavActorScript *CreateScriptObject(zavPuppet *, const zavStr &) override { return nullptr; }
    void OnPickup(zavActorScript *, zavActor *) override {}
    bool OnArmorDamage(zavActorScript *, zavActor *, zavDict *, int) override { return true; }
    void OnEnterWater(zavActorScript *) override {}
};

// The player object's two fakes, installed together.
struct zavPlayerFakes {
    void Install() {
        SetPlayerSceneHooks(&scene);
        SetPlayerScriptHooks(&scripts);
    }
    static void Uninstall() {
        SetPlayerSceneHooks(nullptr);
        SetPlayerScriptHooks(nullptr);
    }

    zavFakePlayerSceneHooks scene;
    zavFakePlayerScriptHooks scripts;
};

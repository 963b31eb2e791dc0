// Explicit fakes of what the player object calls through, for tests that
// run it without the rest of the game: no scene, no script objects.
// Tests derive from them to record or answer what they check.
//
//   zavPlayerFakes player;         // scene and scripts
//   player.Install();
//   ...
//   zavPlayerFakes::Uninstall();
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "support/gameSceneFakes.h"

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
        gameScene.Install(&scene);
        SetPlayerScriptHooks(&scripts);
    }
    static void Uninstall() {
        gameScene.Install(nullptr);
        SetPlayerScriptHooks(nullptr);
    }

    zavFakeGameScene scene;
    zavFakePlayerScriptHooks scripts;
};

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
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "support/gameSceneFakes.h"
#include "support/gameScriptFakes.h"

// The player object's two fakes, installed together.
struct zavPlayerFakes {
    void Install() {
        gameScene.Install(&scene);
        gameScripts.Install(&scripts);
    }
    static void Uninstall() {
        gameScene.Install(nullptr);
        gameScripts.Install(nullptr);
    }

    zavFakeGameScene scene;
    zavFakeGameScripts scripts;
};

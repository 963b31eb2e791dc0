// The stand-ins of the libraries above the game (the scene and the scripts)
// that a test of the game object installs together.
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
#include "game/flow/gameCommands.h"
#include "game/flow/playLoop.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"
#include "game/save/saveGame.h"
#include "support/gameSceneFakes.h"
#include "support/gameScriptFakes.h"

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

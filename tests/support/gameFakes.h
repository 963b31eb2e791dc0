// Explicit fakes of the links the game's pieces reach each other through,
// for tests that run a piece without the rest of the game. Each answers as
// a game with no level, no player, no fonts and no save games; the player
// hooks keep their lives themselves.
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

// The game object's fakes and the scene's, installed together by a fixture that runs
// the game object without the program's pieces.
struct zavGameObjectFakes {
    void Install() {
        gameScripts.Install(&scripts);
        zavGame::cLocal.SetPlayerHooks(&player);
        gameScene.Install(&scene);
    }
    static void Uninstall() {
        gameScripts.Install(nullptr);
        zavGame::cLocal.SetPlayerHooks(nullptr);
        gameScene.Install(nullptr);
    }

    zavFakeGameScripts scripts;
    zavFakeGamePlayerHooks player;
    zavFakeGameScene scene;
};

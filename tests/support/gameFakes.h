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
#include "game/actors/puppet.h"
#include "game/game.h"
#include "game/gameCommands.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuGameLink.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"
#include "game/playLoop.h"
#include "game/saveGame.h"
#include "support/gameSceneFakes.h"
#include "support/gameScriptFakes.h"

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

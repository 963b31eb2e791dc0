// The game's flow between levels: the requested map's load, new games,
// restarts and the title after a level.
#include "game/flow/hubManager.h"

#include <cstring>

#include "game/base/flowEvents.h"
#include "game/base/gameRun.h"
#include "game/base/gameScripts.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "platform/system.h"

zavHubManager hubManager;

void zavHubManager::TakeRequests() {
    menuStack.TakeRequests();
    // Each cleared before it runs: a restart's script may ask again.
    if (flowRequests.restart) {
        flowRequests.restart = false;
        Restart();
    }
    if (flowRequests.newGame) {
        flowRequests.newGame = false;
        StartNewGame();
    }
    if (flowRequests.training) {
        flowRequests.training = false;
        StartTraining();
    }
}

namespace {

// The message box over the title after a level could not be played.
const char *const LEVEL_FAILED_TITLE = "$str_150";
const char *const LEVEL_FAILED_TEXT = "$str_151";

}  // namespace

void zavHubManager::LoadNewMap() {
    const bool saveGame = saveGames.LoadRequested();
    if (saveGame) {
        saveGames.ApplySaveGame();
    }
    hubTable.EnterHubOf(hubTable.PendingMapName().c_str());
    if (hubTable.PersistentData() == nullptr) {
        sys->Warning(
            "zavHubManager::LoadNewMap: No hub/persistent data associated with this map. Save games will not "
            "work\n");
    }
    // What the level makes from here goes with its end (the play loop's stop).
    gameLevel.BeginSaying("zavHubManager::LoadNewMap");
    const bool loaded = world.LoadMap(hubTable.PendingMapName().c_str());
    if (loaded) {
        // Before a save's player state and the level's start read the pawn.
        gamePlayer.TakePawn();
        hubTable.SetCurrentMapName(hubTable.PendingMapName());
        runState.SetPendingState(GS_LEVEL);
    } else {
        sys->Warning("zavHubManager::LoadNewMap: %s could not be loaded\n", hubTable.PendingMapName().c_str());
        runState.AbandonLevel();
    }
    if (saveGame) {
        saveGames.FinishMapLoad(loaded);
    }
    if (!loaded) {
        // No level plays: none to stop.
        gameLevel.EndSaying("zavHubManager::LoadNewMap");
    }
}

bool zavHubManager::NamesMap(const zavStr &value) {
    return value.Length() > 0 && std::strcmp(value.c_str(), "none") != 0;
}

void zavHubManager::NewGame(const char *variable, bool orCurrentMap) { BeginNewGame(variable, zavStr(), orCurrentMap); }

void zavHubManager::BeginNewGame(const char *variable, const zavStr &instead, bool orCurrentMap) {
    zavDict &variables = runState.GameVariables();
    menuStack.CloseMenu(true);
    hubTable.ResetHubPersistence();
    saveGames.ResetHubPersistentData();
    variables.SetValue("g_newgame", "1");
    if (!gameScripts->CallFunction("void newgame(void)")) {
        // The script may come from a mod: its failure (already named) ends
        // this new game on the title, not the program.
        variables.SetValue("g_newgame", "0");
        sys->Warning("zavHubManager::NewGame: newgame() failed; the game is not started\n");
        AbandonNewGame();
        return;
    }
    const zavKeyValue *kv = variable != nullptr ? variables.Find(variable) : nullptr;
    if (kv == nullptr) {
        return;
    }
    // A copy: the script or the request may touch the dictionary.
    zavStr map(kv->value);
    if (!NamesMap(map) && NamesMap(instead)) {
        map = instead;
    }
    if (orCurrentMap && !NamesMap(map) && hubTable.CurrentMapName().Length() > 0) {
        map = hubTable.CurrentMapName();
    }
    hubTable.SetGameStartMap(map.c_str());
    if (runState.GameState() == GS_LEVEL) {
        levelRules.ChangeMap(map.c_str());
    } else {
        hubTable.ChangeMap(map.c_str());
    }
}

void zavHubManager::AbandonNewGame() {
    if (runState.GameState() == GS_LEVEL) {
        runState.AbandonLevel();
        return;
    }
    runState.SetLevelFailed(true);
    ShowTitleAfterLevel();
}

void zavHubManager::ShowTitleAfterLevel() {
    // Out of a level nothing but a menu reads input: without one the
    // player would face a black screen that ignores every key.
    if (menuStack.CurrentMenu() == nullptr) {
        menuStack.ShowMenu(MENU_MAIN);
    }
    if (runState.LevelFailed()) {
        runState.SetLevelFailed(false);
        menuStack.ShowMessageBox(LEVEL_FAILED_TITLE, LEVEL_FAILED_TEXT);
    }
}

void zavHubManager::Restart() {
    const zavKeyValue *kv = runState.GameVariables().Find("g_restartmap");
    if (kv == nullptr || NamesMap(kv->value) || runState.GameState() != GS_LEVEL) {
        NewGame("g_restartmap", true);
        return;
    }
    menuStack.CloseMenu(true);
    if (!saveGames.RestartLevel()) {
        NewGame("g_restartmap", true);
    }
}

void zavHubManager::RestartAfterGameOver() {
    // Copies: the new game records its own map, and its script may set the variable.
    zavStr instead = hubTable.GameStartMap();
    const zavKeyValue *start = runState.GameVariables().Find("g_startmap");
    if (!NamesMap(instead) && start != nullptr) {
        instead = start->value;
    }
    BeginNewGame("g_restartmap", instead, true);
}

// zavHubManager: the game's flow between levels. It loads the map the hub
// table (hubTable) holds as requested when the game object's state machine
// gets there (the player object takes the new map's pawn), starts new games
// and restarts, and brings up the title after a level. The hubs themselves, the current and requested maps and the map
// the game began on are the hub table's.
//
//   hubTable.ChangeMap("maps/map01.map");    // the next tick's LoadNewMap
//   hubManager.StartNewGame();               // the map g_startmap names
//
// Main thread only.
#pragma once

#include "framework/str.h"

class zavHubManager {
public:
    zavHubManager() = default;
    zavHubManager(const zavHubManager &) = delete;
    zavHubManager &operator=(const zavHubManager &) = delete;

    // The GS_LOADMAP tick's load: hub and persistent record of the pending
    // map, the world's load; the game's pending state GS_LEVEL, or the level
    // abandoned.
    void LoadNewMap();
    // Closes every menu, resets the hubs for a new game, sets "g_newgame",
    // runs the scripts' newgame() and requests the map that the game
    // variable names (in a level through the play loop's fade). With
    // orCurrentMap, a variable that names no map ("none", empty) starts the
    // current map again.
    void NewGame(const char *variable, bool orCurrentMap = false);
    void StartNewGame() { NewGame("g_startmap"); }
    void StartTraining() { NewGame("g_trainingmap"); }
    // Out of a level with no menu open: the title, and the failure box when
    // the level was abandoned.
    void ShowTitleAfterLevel();
    // A new game at the map "g_restartmap" names. Without one, "Restart
    // level" starts the level being played again as it began, with what the
    // player had then (else, with no level start kept, as a new game).
    void Restart();
    // Game over: a new game at "g_restartmap"; when that names no map, at
    // the map the game being played began on (a level restart would give
    // back the level with no life left), else at "g_startmap", else at the
    // current map.
    void RestartAfterGameOver();
    // The menus' requests, then a restart, a new game or the training the
    // rooms below asked for (flowRequests); the game object and the play
    // loop call it after each step that may ask.
    void TakeRequests();

private:
    // Game variables name no map with "none" or nothing.
    static bool NamesMap(const zavStr &value);
    // NewGame, going to instead when the variable names no map.
    void BeginNewGame(const char *variable, const zavStr &instead, bool orCurrentMap);
    // A new game whose script failed: in a level the level is abandoned,
    // else the title shows the failure box at once.
    void AbandonNewGame();
};

extern zavHubManager hubManager;

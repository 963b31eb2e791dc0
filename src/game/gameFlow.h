// The calls the rooms below the game's flow make up to it: a map change
// through the play loop's fade, the pawn's death, warps, HUD messages, the
// end of the credits, restarts and new games. The play loop and the hub manager, which stand
// above every room that makes these calls, fill in their own when they are
// made at program start-up, so each is set before the game runs.
//
//   gameFlow.handlePlayerDeath(false);   // the pawn fell out of the world
//   gameFlow.restart();                  // "Restart level"
//
// Main thread only.
#pragma once

class zavActor;

struct zavGameFlow {
    // The play loop's: a map change through the camera's fade (ignored
    // while a load is pending), the pawn's death (lives, unless loseLife is
    // false, then the checkpoint map again) and the credits roll's end.
    void (*changeMapThroughFade)(const char *mapName) = nullptr;
    void (*handlePlayerDeath)(bool loseLife) = nullptr;
    void (*creditsFinished)() = nullptr;
    // A warp of the actor to the destination (actor type 4000) with tag in
    // map mapId; nothing without a sector or for the tag in progress.
    void (*startWarp)(zavActor *actor, int tag, int mapId) = nullptr;
    // A translated HUD message ("$str_" key) for ticks.
    void (*addMessage)(const char *key, int ticks) = nullptr;
    // The hub manager's: "Restart level", a new game at "g_startmap" and
    // the training at "g_trainingmap".
    void (*restart)() = nullptr;
    void (*startNewGame)() = nullptr;
    void (*startTraining)() = nullptr;
};

extern zavGameFlow gameFlow;

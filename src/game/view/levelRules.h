// zavLevelRules: the running level's rules, one object, levelRules. The
// pawn's death with a life lost or game over, map changes through the
// camera's fade, warps (to a tagged destination or a free position), the key
// pickup shot's three phases and the hub's key lines, and the cinematic
// lock. Its state is in levelState (the rooms below read it there); the HUD
// hears it through hudEvents. The cinematics, the hub manager, saved games,
// console commands and scripts call it directly; the actors and the player,
// below it, ask for its death, warp and shots through levelRequests, which
// TakeRequests carries out in order (the hub manager's take, right after
// each step of the tick). The play loop steps the warp's fade and the
// game-over wait and calls FinishWarp.
//
//   levelRules.HandlePlayerDeath();           // a life, then the checkpoint map
//   levelRules.StartWarp(pawn, 12, 3);        // fade, place, fade back
//   levelRules.ChangeMap("maps/map02.map");   // through the camera's fade
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "game/base/flowEvents.h"
#include "game/base/levelState.h"
#include "math/mathlib.h"

class zavActor;
class zavKeyPickup;

class zavLevelRules {
public:
    // Lines of CheckKeys stay this many ticks; the key pickup's line.
    static constexpr int KEY_MESSAGE_TICKS = 480;
    static constexpr int KEY_PICKUP_MESSAGE_TICKS = 240;
    // Actor type of warp destinations.
    static constexpr int WARP_DESTINATION_TYPE = 4000;

    zavLevelRules() = default;
    zavLevelRules(const zavLevelRules &) = delete;
    zavLevelRules &operator=(const zavLevelRules &) = delete;

    // No warp, death or game over, nothing asked (the game's start, tests).
    void Reset();
    // What the actors and the player asked for (levelRequests), in order: a
    // warp is the pawn's. A request made while they run is taken too.
    void TakeRequests();

    // Lives (unless loseLife is false or infinite lives), then the checkpoint
    // map again; once per death. Below no life left: game over.
    void HandlePlayerDeath(bool loseLife = true);
    // The game-over wait begins (the play loop restarts after it).
    void GameOver();
    // Two HUD lines about the current hub's keys; nothing without keys.
    void CheckKeys();

    // Map change through the camera's fade; ignored while a load is pending.
    void ChangeMap(const char *mapName);
    // Warps: to the destination actor (type 4000) with tag in map mapId, or
    // to a free position; a tag warp needs the actor in a sector and a tag
    // other than the one in progress.
    void StartWarp(zavActor *actor, int tag, int mapId);
    void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId);
    // Places the pawn at the warp's destination, or starts its map's load.
    void FinishWarp();

    // The key pickup shot: the message naming the key's hub and the pawn's
    // pickup state, then after the shot's wait the key's exit warp, when it
    // has one for this map. Nothing without a touched key.
    void KeyPickupStart(zavActor *player);
    void KeyPickupWarp();
    // The line that a key of the named map was found, in the current
    // language: its sentence ("$str_007") with the name where it has "%s".
    static zavStr KeyFoundMessage(const char *mapTitle);

    // The cinematic lock (the player cannot act), also the player object's.
    bool CinematicLock() const { return levelState.PlayLoop().cinematicLock; }
    void SetCinematicLock(bool on);
    // A built-in shot (zavLevelShot), locking the game while it runs.
    void PlayShot(int shot);

    // The warp's state.
    bool WarpActive() const { return levelState.PlayLoop().warpActive; }
    bool WarpArrived() const { return levelState.PlayLoop().warpArrived; }
    bool WarpMapChange() const { return levelState.PlayLoop().warpMapChange; }
    int WarpMapID() const { return levelState.PlayLoop().warpMapID; }
    const zavLevelState::freeWarp_s &FreeWarp() const { return levelState.PlayLoop().freeWarp; }
    float GameOverTime() const { return levelState.PlayLoop().gameOverTime; }
};

// The running level's rules.
extern zavLevelRules levelRules;

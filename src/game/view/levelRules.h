// zavLevelRules: the running level's rules, one object, levelRules. The
// pawn's death with a life lost or game over, map changes through the
// camera's fade, warps (to a tagged destination or a free position) with
// their fade, the key pickup and the hub's key lines, the game-over wait
// and the end of the game's last help text. Its state is its own: the
// other rooms read it through the accessors and change it only by asking.
// The HUD hears it through hudEvents, the game-over picture included.
//
// The actors, the player and the HUD, below it or beside it, ask for its
// death, warps, shots, keys and the game's end through levelRequests; the
// built-in shots report their phases to the camera (started, over, ended,
// at black). TakeRequests takes both, in the order they came; the play
// loop's one take after each step of its tick calls it. The rules keep
// their own clock: the play loop hands them its tick once (Tick), and they
// step the game-over wait, run the level's tick, and step the warp's fade
// out while the world waits or back once it has run; the play loop acts on
// what they report. Consoles, scripts, saved games and the flow call the
// rest directly.
//
//   levelRules.TakeRequests();                // after a step: its requests and the shots' phases
//   if (levelRules.Tick(level) == RULESTICK_RESTART) { ... restart the game ... }
//   levelRules.StartWarp(pawn, 12, 3);        // fade, place, fade back
//   levelRules.ChangeMap("maps/map02.map");   // through the camera's fade
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "game/base/flowEvents.h"
#include "game/base/gameRun.h"
#include "math/mathlib.h"

class zavActor;
struct zavShotReport;

// The level's tick as the rules' clock runs it (the play loop's): the
// level's own part first, then the world's step when the rules let the
// world run.
class zavLevelTick {
public:
    // The part of the tick before the world (the menu key, the automap);
    // false ends the tick there.
    virtual bool BeginTick() = 0;
    // Whether the world may step (the level has settled and is not paused).
    virtual bool WorldMayStep() const = 0;
    virtual void StepWorld() = 0;

protected:
    ~zavLevelTick() = default;
};

// What a tick of the rules reports.
enum zavRulesTick : int32_t {
    RULESTICK_PLAYED,   // the level's tick ran
    RULESTICK_ENDED,    // the level ended its tick before the world
    RULESTICK_RESTART,  // the game-over wait ran out and game over ended: the game restarts
};

// What a press during the game-over wait does.
enum zavRulesPress : int32_t {
    RULESPRESS_NONE,     // no game over past its first second: the press is not the rules'
    RULESPRESS_HELD,     // a shot is in the way: the press is taken by nobody
    RULESPRESS_RESTART,  // game over ended: the game restarts
};

class zavLevelRules : public zavRunObject {
public:
    // Lines of CheckKeys stay this many ticks; the key pickup's line.
    static constexpr int KEY_MESSAGE_TICKS = 480;
    static constexpr int KEY_PICKUP_MESSAGE_TICKS = 240;
    // Actor type of warp destinations.
    static constexpr int WARP_DESTINATION_TYPE = 4000;
    // Seconds of the game-over wait before the restart, and before a key
    // press may restart.
    static constexpr float GAME_OVER_RESTART = 4.0f;
    static constexpr float GAME_OVER_KEY_WAIT = 1.0f;
    // Warp fade: per tick and full.
    static constexpr float WARP_FADE_STEP = 2.0f;
    static constexpr float WARP_FADE_FULL = 60.0f;

    // Where a free warp puts the pawn.
    struct freeWarp_s {
        zavVec3 origin;
        float yaw = 0.0f;
        int32_t sector = 0;
    };

    zavLevelRules() : zavRunObject("zavLevelRules") {}
    zavLevelRules(const zavLevelRules &) = delete;
    zavLevelRules &operator=(const zavLevelRules &) = delete;

    // How the pawn comes into a level that starts.
    enum pawnEntry : int32_t {
        ENTRY_NEW,     // afresh (a new game, a map change, a load)
        ENTRY_REBORN,  // reborn after a death
        ENTRY_WARP,    // by a warp's map change
    };

    // No warp, death, game over or key, nothing asked (the game's start, tests).
    void Reset();
    // What the shots reported and the rooms below asked for
    // (levelRequests), in order; a request made while they run is taken too.
    void TakeRequests();
    // The game-over picture that began since the last take, told to the HUD
    // (hudEvents); true when told, for the HUD to hear it at once, after what
    // it heard before: the picture shows from the take after the step that
    // ended the game.
    bool TellGameOver();
    // One tick of the level: the game-over wait, then the level's own part
    // and the world's step, or the warp's fade out while the world waits
    // (the warp's end at full), then its fade back and the arrival's sound
    // once the world has run.
    zavRulesTick Tick(zavLevelTick &level);
    // A key, mouse or joystick button press during the game-over wait.
    zavRulesPress GameOverPress();

    // --- The level's start and end (the play loop's) ---
    // A level starts: no game over; how the pawn comes in (a rebirth is
    // told once).
    pawnEntry BeginLevel();
    // The level has begun (its map script 0 has run): a warp's map change
    // puts the pawn at its destination.
    void LevelBegun();
    // The level ends: no game over, the last key forgotten.
    void EndLevel();

    // --- Death and game over ---
    // Lives (unless loseLife is false or infinite lives), then the checkpoint
    // map again; once per death. Below no life left: game over.
    void HandlePlayerDeath(bool loseLife = true);
    // The game-over wait begins (the game restarts after it); the HUD shows
    // its picture from the next take of the requests.
    void GameOver();
    // Two HUD lines about the current hub's keys; nothing without keys.
    void CheckKeys();

    // --- Map changes and warps ---
    // Map change through the camera's fade; ignored while a load is pending.
    void ChangeMap(const char *mapName);
    // Warps: to the destination actor (type 4000) with tag in map mapId, or
    // to a free position; a tag warp needs the actor in a sector and a tag
    // other than the one in progress.
    void StartWarp(zavActor *actor, int tag, int mapId);
    void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId);
    // The warp's fade over the frame: white over the player's view, blue
    // over a shot; nothing below a whole step.
    void Draw();

    // The line that a key of the named map was found, in the current
    // language: its sentence ("$str_007") with the name where it has "%s".
    static zavStr KeyFoundMessage(const char *mapTitle);
    // A built-in shot (zavLevelShot), locking the game while it runs.
    void PlayShot(int shot);

    // --- What the other rooms read ---
    bool PlayerReborn() const { return m_bPlayerReborn; }
    bool IsGameOver() const { return m_bGameOver; }
    float GameOverTime() const { return m_gameOverTime; }
    const zavStr &PendingMap() const { return m_pendingMap; }
    int WarpTag() const { return m_warpTID; }
    float WarpFade() const { return m_warpFade; }
    bool WarpActive() const { return m_bWarpActive; }
    bool WarpArrived() const { return m_bWarpArrived; }
    bool WarpMapChange() const { return m_bWarpMapChange; }
    int WarpMapID() const { return m_warpMapID; }
    const freeWarp_s &FreeWarp() const { return m_freeWarp; }

private:
    // The warp's fade out while the world waits, one tick (FinishWarp at
    // full); its fade back and the arrival sound once the world runs again.
    void StepWarpFadeOut();
    void StepWarpFadeBack();
    // Places the pawn at the warp's destination, or starts its map's load.
    void FinishWarp();
    void TakeRequest(const levelRequest_s &r);
    void TakeShotReports();
    void TakeShotReport(const zavShotReport &report);
    // The key pickup: the hub's records, then the shot; its message at the
    // shot's start and its exit warp at the shot's end.
    void TakeKey(const levelKey_s &key);
    void KeyShotStarted();
    void KeyShotOver();
    // The warp is over or refused: no tag, map or free position left.
    void ClearWarpTarget();

    // The tag of the warp in progress (-1 none) and its fade, 0 to 60.
    int32_t m_warpTID = -1;
    float m_warpFade = 0.0f;
    // The game-over wait runs, and for how long; the pawn's death is being
    // handled.
    bool m_bGameOver = false;
    float m_gameOverTime = 0.0f;
    bool m_bPlayerReborn = false;
    // The game-over picture is still to be told to the HUD.
    bool m_bGameOverUntold = false;
    // The map a change through the camera's fade loads.
    zavStr m_pendingMap;
    // The warp: fading out, just arrived, free, loading its map, and the
    // map id it goes to (-1 none); the fade's colour last drawn.
    bool m_bWarpActive = false;
    bool m_bWarpArrived = false;
    bool m_bFreeWarpActive = false;
    bool m_bWarpMapChange = false;
    int32_t m_warpMapID = -1;
    freeWarp_s m_freeWarp;
    uint8_t m_fadeColor[3] = {0, 0, 0};
    // The last key picked up in this level (its shot may play again).
    levelKey_s m_key;
    bool m_bHasKey = false;
};

// The running level's rules.
extern zavLevelRules &levelRules;

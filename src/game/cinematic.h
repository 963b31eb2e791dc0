// Cinematics: camera-driven interludes framed by fades to and from black,
// with letterbox bars while they run. The state lives in the camera
// (state 0..6, fade, flags); this file runs the state machine each camera
// tick, draws the overlay, and holds the six built-in cinematics (death,
// second death, fall to death, the play loop's, key pickup, victory).
//
//   camera.StartCinematic(CINF_LOCKGAME | CINF_UNLOCKATEND);   // a script's shot
//   camera.PlayCinematic(CINEMATIC_DEATH, CINF_LOCKGAME | CINF_UNLOCKATEND);
//   camera.Tick();    // each game tick: fade, built-in tick, credits
//   camera.Draw();    // each frame while the state is 1 or more
//
// States: 0 idle; 1 fading to black; 2 fading in to the shot; 3 running;
// 4 fading to black; 5 fading back to the game; 6 done (back to 0).
//
// Gameplay and the play loop (the player, lives, warps, map changes, the big
// text, the cheat menu) are reached through zavCinematicGame; each entry may
// be null and then gives the neutral answer noted beside it. Main thread only.
#pragma once

#include <cstdint>

#include "math/mathlib.h"

class zavActor;
class zavCamera;
class zavFont;

// Cinematic flags (kept in zavCamera::flags).
enum : uint32_t {
    CINF_BEGINBLACK = 0x1,      // skip the first fade
    CINF_NOBARS = 0x2,          // no letterbox bars
    CINF_LOCKGAME = 0x4,        // set the play loop's lock, stop the player's looping sounds
    CINF_UNLOCKATEND = 0x8,     // clear the lock at the end, restore the saved display flag
    CINF_FADEBACKONLY = 0x10,   // only fade from black back to the game
    CINF_CREDITS = 0x20,        // run the credits roll
    CINF_CHANGEMAP = 0x40,      // at full black clear the screen and change map
    CINF_CULL = 0x80,           // read by the scene renderer's culling
    CINF_SCRIPTDEFAULT = CINF_LOCKGAME | CINF_UNLOCKATEND,
};

enum zavCinematicMode : int {
    CINEMATIC_DEATH = 0,
    CINEMATIC_DEATH2 = 1,
    CINEMATIC_FALLDEATH = 2,
    CINEMATIC_PLAYLOOP = 3,
    CINEMATIC_KEYPICKUP = 4,
    CINEMATIC_VICTORY = 5,
    NUM_CINEMATICS = 6,
};

enum zavCinematicState : int32_t {
    CINSTATE_IDLE = 0,
    CINSTATE_FADEOUT_GAME = 1,
    CINSTATE_FADEIN_SHOT = 2,
    CINSTATE_RUNNING = 3,
    CINSTATE_FADEOUT_SHOT = 4,
    CINSTATE_FADEIN_GAME = 5,
    CINSTATE_DONE = 6,
};

// Opacity change per tick of a fade.
constexpr float CINEMATIC_FADE_STEP = 1.0f / 24.0f;

struct zavCinematic;
using zavCinematicFunc = void (*)(zavCinematic &rec, zavCamera &cam);

struct zavCinematicEntry {
    zavCinematicFunc start;   // at full black
    zavCinematicFunc end;     // at full black after the shot
    zavCinematicFunc tick;    // states 2, 3 and 5
};

// The running built-in cinematic; all zero when none runs.
struct zavCinematic {
    int32_t done;             // "once" latch; the play loop's shot number for mode 3
    float time;               // seconds
    const zavCinematicEntry *entry;
    bool running;
};

extern zavCinematic builtinCinematic;
extern const zavCinematicEntry cinematicTable[NUM_CINEMATICS];

// What the cinematics and the credits roll take from gameplay and the play
// loop. Installed by gameplay at start-up.
struct zavCinematicGame {
    // A level is being played (testcinematic runs only then). null: false.
    bool (*levelPlaying)() = nullptr;
    // The local player's puppet. null: no player; the built-ins then only run
    // their clock.
    zavActor *(*player)() = nullptr;
    // The play loop's display flag saved across a cinematic. null: false / nothing.
    bool (*displayFlag)() = nullptr;
    void (*setDisplayFlag)(bool on) = nullptr;
    // The play loop's cinematic-lock flag. null: nothing.
    void (*setCinematicLock)(bool on) = nullptr;
    // The pending map change at full black. null: nothing.
    void (*changeMap)() = nullptr;
    // Removes every particle effect. null: nothing.
    void (*removeAllEffects)() = nullptr;
    // The death cinematic's room probe above the player. null: clear.
    bool (*roomClear)(zavActor *player, float height) = nullptr;
    // The player's probe of that length; true with the point it found.
    // null: nothing found (the player stays where it is).
    bool (*probe)(zavActor *player, float distance, zavVec3 &point) = nullptr;
    // The play loop's death handling (lives, checkpoint reload; its map
    // change fades the shot out). null: the shot just fades out.
    void (*deathHandling)() = nullptr;
    // Key pickup: finds the key, shows the message, sets the player's state.
    void (*keyPickupStart)(zavActor *player) = nullptr;
    // Key pickup after 4 seconds: the key's exit warp, when it has one (the
    // shot fades out either way). null: no warp.
    void (*keyPickupWarp)() = nullptr;
    // Key status lines at the end of the key pickup. null: nothing.
    void (*checkKeys)() = nullptr;
    // The play loop's cinematic end: settles its two blend records. null: nothing.
    void (*settleBlends)() = nullptr;
    // Victory at 5 seconds; false makes the shot fade out. null: false.
    bool (*startVictoryWarp)() = nullptr;
    // Victory end: a short step of the play loop. null: nothing.
    void (*victoryEnd)() = nullptr;
    // Big text with a drop shadow; colours red in the low byte. null: nothing drawn.
    void (*drawBigText)(const char *text, float x, float y, float scale, bool centre, uint32_t color,
                        uint32_t color2) = nullptr;
    // The font drawBigText uses. null: the cached "halvofont", if any.
    zavFont *(*bigFont)() = nullptr;
    // A value of the game's variable dictionary, or null when absent. null: absent.
    const char *(*gameVariable)(const char *name) = nullptr;
    // The cheat menu's unlock bytes and their count. null: none.
    uint8_t *(*cheatUnlocks)(int &count) = nullptr;
    // The roll has finished: credits-finished flag and companion set, credits
    // timer 0. null: nothing.
    void (*creditsFinished)() = nullptr;
};

// Installs the hooks (a copy); returns the previous set.
zavCinematicGame SetCinematicGame(const zavCinematicGame &game);
const zavCinematicGame &CinematicGame();

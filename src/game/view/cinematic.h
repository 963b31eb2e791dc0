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
// The shots move the game's pawn, lock the player while a shot with
// CINF_LOCKGAME runs, close the automap and open it again (in levelState),
// and raise the HUD's counters as hudEvents (the HUD reads the camera, so
// the cinematics do not include it). What the game does about a shot (the
// death it shows, the key's message and warp, the map change at black, the
// game-over picture's end after the victory) they only report through the
// camera (ReportShot): the level's rules take the reports and act. Main
// thread only.
#pragma once

#include <cstdint>

#include "game/base/gameRun.h"
#include "math/mathlib.h"

class zavCamera;

// Cinematic flags (kept in zavCamera::flags).
enum : uint32_t {
    CINF_BEGINBLACK = 0x1,     // skip the first fade
    CINF_NOBARS = 0x2,         // no letterbox bars
    CINF_LOCKGAME = 0x4,       // lock the player (the camera's lock), stop the player's looping sounds
    CINF_UNLOCKATEND = 0x8,    // clear the lock at the end, restore the saved display flag
    CINF_FADEBACKONLY = 0x10,  // only fade from black back to the game
    CINF_CREDITS = 0x20,       // run the credits roll
    CINF_CHANGEMAP = 0x40,     // at full black clear the screen, report it for the map change
    CINF_CULL = 0x80,          // read by the scene renderer's culling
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
    zavCinematicFunc start;  // at full black
    zavCinematicFunc end;    // at full black after the shot
    zavCinematicFunc tick;   // states 2, 3 and 5
};

// The running built-in cinematic; all zero when none runs. The level's own:
// its load makes it afresh and its end drops it, so no shot plays on into
// the next level.
struct zavCinematic : zavLevelObject {
    zavCinematic() : zavLevelObject("zavCinematic") {}
    int32_t done = 0;   // "once" latch; the play loop's shot number for mode 3
    float time = 0.0f;  // seconds
    const zavCinematicEntry *entry = nullptr;
    bool running = false;
};

extern zavCinematic &builtinCinematic;
extern const zavCinematicEntry cinematicTable[NUM_CINEMATICS];

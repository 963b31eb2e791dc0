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
// text, the cheat menu) are reached through zavCinematicGame. Main thread only.
#pragma once

#include <cstdint>

#include "math/mathlib.h"

class zavActor;
class zavCamera;
class zavFont;

// Cinematic flags (kept in zavCamera::flags).
enum : uint32_t {
    CINF_BEGINBLACK = 0x1,     // skip the first fade
    CINF_NOBARS = 0x2,         // no letterbox bars
    CINF_LOCKGAME = 0x4,       // set the play loop's lock, stop the player's looping sounds
    CINF_UNLOCKATEND = 0x8,    // clear the lock at the end, restore the saved display flag
    CINF_FADEBACKONLY = 0x10,  // only fade from black back to the game
    CINF_CREDITS = 0x20,       // run the credits roll
    CINF_CHANGEMAP = 0x40,     // at full black clear the screen and change map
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

// The running built-in cinematic; all zero when none runs.
struct zavCinematic {
    int32_t done;  // "once" latch; the play loop's shot number for mode 3
    float time;    // seconds
    const zavCinematicEntry *entry;
    bool running;
};

extern zavCinematic builtinCinematic;
extern const zavCinematicEntry cinematicTable[NUM_CINEMATICS];

// What the cinematics and the credits roll take from gameplay and the play
// loop. The play loop's implementation is installed by the program's wiring.
class zavCinematicGame {
public:
    virtual ~zavCinematicGame() = default;
    // A level is being played (testcinematic runs only then).
    virtual bool LevelPlaying() = 0;
    // The local player's puppet, or null; without one the built-ins only run
    // their clock.
    virtual zavActor *Player() = 0;
    // The play loop's display flag saved across a cinematic.
    virtual bool DisplayFlag() = 0;
    virtual void SetDisplayFlag(bool on) = 0;
    // The play loop's cinematic-lock flag.
    virtual void SetCinematicLock(bool on) = 0;
    // The pending map change at full black.
    virtual void ChangeMap() = 0;
    // Removes every particle effect.
    virtual void RemoveAllEffects() = 0;
    // The death cinematic's room probe height units above the player.
    virtual bool RoomClear(zavActor *player, float height) = 0;
    // The player's probe of that length along its facing (backwards when
    // negative); true with the point it found.
    virtual bool Probe(zavActor *player, float distance, zavVec3 &point) = 0;
    // The play loop's death handling (lives, checkpoint reload); its map
    // change fades the shot on cam out.
    virtual void DeathHandling(zavCamera &cam) = 0;
    // Key pickup: finds the key, shows the message, sets the player's state.
    virtual void KeyPickupStart(zavActor *player) = 0;
    // Key pickup after 4 seconds: the key's exit warp, when it has one (the
    // shot fades out either way).
    virtual void KeyPickupWarp() = 0;
    // Key status lines at the end of the key pickup.
    virtual void CheckKeys() = 0;
    // The play loop's cinematic end: settles its two blend records.
    virtual void SettleBlends() = 0;
    // Victory at 5 seconds; false makes the shot fade out.
    virtual bool StartVictoryWarp() = 0;
    // Victory end: a short step of the play loop.
    virtual void VictoryEnd() = 0;
    // Big text with a drop shadow; colours red in the low byte.
    virtual void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t color,
                             uint32_t color2) = 0;
    // The font DrawBigText uses, or null while none is loaded.
    virtual zavFont *BigFont() = 0;
    // A value of the game's variable dictionary, or null when absent.
    virtual const char *GameVariable(const char *name) = 0;
    // The cheat menu's unlock bytes and their count, or null.
    virtual uint8_t *CheatUnlocks(int &count) = 0;
    // The roll has finished: credits-finished flag and companion set, credits
    // timer 0.
    virtual void CreditsFinished() = 0;
};

// The slot starts empty; a cinematic or a credits roll without it fails its
// check.
void SetCinematicGame(zavCinematicGame *game);
zavCinematicGame &CinematicGame();

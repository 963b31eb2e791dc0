// The playthrough's driver: runs inside the real program, started the way
// main starts it (crash log, Program_Wire, Program_Main), and sits between
// the session and the real game and host. Once a tick it reads the game's
// state, checks what a player would see and injects the next tick's input as
// SDL events (keys and mouse buttons pushed into SDL's queue, the look stick
// of a virtual joystick), so the run is counted in ticks, not in time. Each
// frame it may read the back buffer before the swap for a screenshot check.
//
// It writes one line per step, check and measurement to the report:
//   step <name> <tick>
//   check <name> ok|FAIL <detail>
//   metric <name> <value> <unit>
// and quits through the menus at the end; a step that runs out of ticks is a
// failed check, and the program is quit at once.
//
// A scripted run's timer gives the game one fixed tick count, seedTicks, to
// seed its random numbers from (it takes the count over 16): each seed is
// one fixed game. extraDraws more random numbers drawn as each level starts
// shift its course a little further: the same route must still be won.
//
//   Playthrough_Run(argv, "/tmp/x/report.txt", PLAYTHROUGH_SCRIPTED, PLAYTHROUGH_SEED);  // never returns
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum playthroughMode {
    // Plays the episode with scripted input.
    PLAYTHROUGH_SCRIPTED,
    // A short walk through the training map, chosen from the title menu.
    PLAYTHROUGH_TRAINING,
    // Injects nothing: reports the title menu's items in window pixels, the
    // selection, a menu faded in, whether the frames draw the pointer and the
    // loaded map, for input from outside (xdotool).
    PLAYTHROUGH_OBSERVE,
    // Observes, then throws an exception out of the tick once the title menu
    // shows, as a fault in the game would: it reaches main's handler, which
    // writes the crash report ("fault at the title menu in process PID").
    PLAYTHROUGH_FAULT,
};

// The seed the episode was first played with.
constexpr uint32_t PLAYTHROUGH_SEED = 0x2A5C0;

[[noreturn]] void Playthrough_Run(const std::vector<std::string> &args, const std::string &reportPath,
                                  playthroughMode mode, uint32_t seedTicks = PLAYTHROUGH_SEED, int extraDraws = 0);

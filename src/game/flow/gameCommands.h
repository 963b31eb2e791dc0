// The gameplay console commands: cheats, debug toggles, definition listings,
// map and warp requests, save and load, and the menu navigation commands.
//
// The commands check their arguments, print their texts and count cheats,
// and act on the game object (gameLocal), the player object, the play
// loop, the camera and the save games directly; the menu commands act on the
// menu stack (menuStack) and its flag word.
//
//   Cmd_Execute("god");                 // in a level: toggles god mode
//   Cmd_Execute("menu_select 1");       // the game's menu flags |= MCF_SELECT_RELEASED
//   if (gameCommandFlags.statSound) { ... }
//
// Cheat toggles show their state on the heads-up display, not the console;
// usage texts and listings go to the console. "In a level" below means the
// game state is GS_LEVEL and the player has a pawn; some commands need only
// GS_LEVEL. Main thread only.
#pragma once

#include <cstdint>

// Display and debug switches toggled by their commands; the game object
// reads them ("statplayloop" toggles the play loop's own overlay).
struct zavGameCommandFlags {
    bool statSound = false;   // "statsound": sound statistics
    bool statObject = false;  // "statobject": object statistics
};
extern zavGameCommandFlags gameCommandFlags;

// Heads-up display ticks of a cheat's on/off text.
constexpr int CHEAT_MESSAGE_TICKS = 120;

// The game's links: the real implementations of the hook interfaces through
// which the game's pieces reach each other (HUD, player object, cinematics).
// The program's wiring installs them; a test of the real game does the same.
//
//   Game_InstallLinks();              // the program's wiring runs it
//
// Main thread only.
#pragma once

#include "game/player/player.h"

class zavSoundPlayerSource;
// What the sound system's reverb reads of the pawn (the program's wiring
// installs it).
zavSoundPlayerSource &Game_SoundPlayer();

// Installs every link.
void Game_InstallLinks();

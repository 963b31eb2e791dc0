// What the game hands to the program's wiring: its view of the pawn for the
// sound system's reverb, and the anchors that keep the classes the game
// creates by name (weapons, pickups) in a static link.
//
//   soundPlayer.Install(&Game_SoundPlayer());   // the program's wiring
//   Game_KeepClasses();
//
// Main thread only.
#pragma once

class zavSoundPlayerSource;
// What the sound system's reverb reads of the pawn (the program's wiring
// installs it).
zavSoundPlayerSource &Game_SoundPlayer();

// References the classes created only by name.
void Game_KeepClasses();

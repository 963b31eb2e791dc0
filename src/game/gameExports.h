// What the game hands to the libraries above it: its view of the pawn for
// the sound system's reverb and the records the scene renderer draws from.
//
//   soundPlayer.Install(&Game_SoundPlayer());   // the program's wiring
//   Game_RenderRecords().FillFrame(frame);      // the scene, once a frame
//
// Main thread only.
#pragma once

class zavRenderRecordSource;
class zavSoundPlayerSource;
// What the sound system's reverb reads of the pawn (the program's wiring
// installs it).
zavSoundPlayerSource &Game_SoundPlayer();

// Fills the scene's records from the player object, the game object, the
// camera, the session and the actors in play.
zavRenderRecordSource &Game_RenderRecords();

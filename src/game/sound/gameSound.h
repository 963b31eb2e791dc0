// The game's sounds that have no source in the world: menu clicks and
// script sounds at full volume, music by its number in the music list, and
// the stop of everything playing (a level's end, the game's stop).
//
//   Game_PlayShader("sounds/shaders/menu_step.zsnd");
//   Game_PlayMusicByIndex(3);   // entry 3 of the music list, looping
//
// Main thread only.
#pragma once

// Every sound shader instance, then every sound source.
void Game_StopAllSounds();
// A sound shader with no source at full volume; nothing for null. asker:
// who plays it, named when the shader is missing.
void Game_PlayShader(const char *shader, const char *asker);
// Starts entry index of the music list, looping; nothing for an entry
// outside the list or an empty one. A missing track is named with the
// entry and the map that asked.
void Game_PlayMusicByIndex(int index);

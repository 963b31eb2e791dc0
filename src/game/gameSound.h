// The game's sounds that have no source in the world: menu clicks and
// script sounds at full volume, music by its number in the music list, and
// the stop of everything playing (a level's end, the game's stop).
//
//   GameSound_Play("sounds/shaders/menu_step.zsnd");
//   GameSound_PlayMusicByIndex(3);   // entry 3 of the music list, looping
//
// Main thread only.
#pragma once

// Every sound shader instance, then every sound source.
void GameSound_StopAll();
// A sound shader with no source at full volume; nothing for null.
void GameSound_Play(const char *shader);
// Starts entry index of the music list, looping; nothing for an entry
// outside the list or an empty one.
void GameSound_PlayMusicByIndex(int index);

// The game's start-up registrations, in one list: the classes that maps and
// definitions make by name (pickups, the player's weapon, emitters,
// ambiences, AI) and the menu table. The game object's Init calls it first;
// a test that uses these without Init calls it itself. Calling it again
// changes nothing.
//
//   Game_RegisterClasses();
//
// Main thread only.
#pragma once

void Game_RegisterClasses();

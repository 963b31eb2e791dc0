// The game's start-up registrations, in one list: every run-time class the
// game makes (the actors and the pawn, pickups, the player's weapon,
// emitters, ambiences, AI, effects and trails, the actors' render models,
// the menu's widgets) and the menu table. None registers itself before main. The game object's Init calls it first;
// a test that uses these without Init calls it itself. Calling it again
// changes nothing.
//
//   Game_RegisterClasses();
//
// Main thread only.
#pragma once

void Game_RegisterClasses();

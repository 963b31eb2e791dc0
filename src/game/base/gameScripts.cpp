// The script manager's slot, beside its interface: the actors, the player's
// weapons and the play loop reach the scripts through it without the game's
// top.
#include "game/base/gameScripts.h"

zavSlot<zavGameScripts> gameScripts("game.scripts");

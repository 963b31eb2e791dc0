// The scene renderer's slot, beside its interface: every floor of the game
// that draws through it links this file, not the game's top.
#include "game/gameScene.h"

zavSlot<zavGameScene> gameScene("game.scene");

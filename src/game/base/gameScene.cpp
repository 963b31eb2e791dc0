// The scene renderer's slot, beside its interface: every floor of the game
// that draws through it links this file, not the game's top.
#include "game/base/gameScene.h"

zavSlot<zavGameScene> gameScene("game.scene");

// The calls up to the game's flow, empty until their rooms fill them in.
#include "game/gameFlow.h"

zavGameFlow gameFlow;

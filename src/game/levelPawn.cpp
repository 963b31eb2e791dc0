// The player's body in the running level.
#include "game/levelPawn.h"

zavLevelPawn levelPawn;

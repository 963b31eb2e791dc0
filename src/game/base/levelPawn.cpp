// The player's body in the running level.
#include "game/base/levelPawn.h"

zavLevelPawn levelPawn;

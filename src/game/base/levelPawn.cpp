// The player's body in the running level.
#include "game/base/levelPawn.h"

ZAV_RUN_OBJECT(zavLevelPawn, levelPawn);

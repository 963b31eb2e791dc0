// The game-wide objects as scripts see them (zGame, zActorFactory,
// zPlayLoop, zPlayer, zWorld, zCamera, zCModel and GameVariables): their
// bindings call the game object, the play loop, the player object, the
// effect manager and the world directly. Weapon numbers from scripts are
// checked against the player's weapons before the player object sees them.
// Main thread only.
#pragma once

#include "math/mathlib.h"

// The rotation of zGame's SpawnFx forms that take a yaw and a pitch: about
// z by -yaw, then about x by -pitch.
zavQuat ScriptYawPitchRotation(float yaw, float pitch);

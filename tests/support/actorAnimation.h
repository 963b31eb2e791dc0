// AnimationOf: an actor's animation state, for tests that set one up or step
// it by hand. It is the door the script API opens ("zAnimState &AnimState()"),
// so a test reaches no more of the actor than a script can; the game itself
// goes through the actor's animation methods.
//
//   zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = zavAnimState::ANF_STOPPED;
#pragma once

#include "game/actors/actor.h"
#include "support/animStateAccess.h"

inline zavAnimState &AnimationOf(zavActor *actor) { return zavActor::ScriptFields::AnimState(actor); }
inline zavAnimState &AnimationOf(zavActor &actor) { return zavActor::ScriptFields::AnimState(&actor); }

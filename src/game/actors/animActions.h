// zavAnimActions: what the game does when an animation passes a key
// frame that carries an action. A few action types are built in (footsteps,
// sounds and effects from the game's lookup lists, area blocking, removing
// the actor); every other type is a script action, resolved through the
// game's animation action definitions ("defs/animActions.txt", keyed by type
// number, key "decl") to a function of the level script:
//
//   void Kick(zActor@ self, const float a, const float b, const float c, const float d)
//
// The animation state fires them; the game hands over its definitions:
//
//   SetAnimActionDefinitions(&animActionDefs);     // once the definitions are read
//
// Action arguments come from animation files: indices are checked against
// the lookup lists, and a script action of an unknown type only prints (in
// developer mode) "Unknown animation action type (%i) for %s". Main thread only.
#pragma once

#include "game/actors/animState.h"

class zavActor;
class zavIndexDefManager;
struct animAction_s;

class zavAnimActions {
public:
    // Built-in action types.
    static constexpr int ACTION_NONE = 0;
    static constexpr int ACTION_FOOTSTEP = 55;
    static constexpr int ACTION_UNBLOCKAREA = 232;
    static constexpr int ACTION_BLOCKAREA = 233;
    static constexpr int ACTION_SOUND = 248;
    static constexpr int ACTION_REMOVE = 407;
    static constexpr int ACTION_FX = 900;

    // One action of the state's animation, by its type.
    void ExecuteAction(zavAnimState &state, const animAction_s &action);

    // The area-blocking point of types 232 and 233: the offset turned by the
    // owner's yaw plus half a turn about z, from the owner's origin.
    static zavVec3 BlockPoint(const zavActor *owner, const zavVec3 &offset);

private:
    static void SetAreaBlock(zavActor *owner, const animAction_s &action, bool set);
    static void PlaySound(zavActor *owner, const animAction_s &action);
    static void SpawnFx(zavActor *owner, const animAction_s &action);
    static void RunScript(zavActor *owner, const animAction_s &action);
};

// The animation state runs its actions through this one.
extern zavAnimActions animActions;

// The game's animation action definitions that script objects' own lookup
// reads (zavActorScript::CallAnimAction); null (the start) makes every script
// action unknown.
void SetAnimActionDefinitions(const zavIndexDefManager *defs);
const zavIndexDefManager *AnimActionDefinitions();

/*
 * Runs one key frame action for the actor that owns an animation state. ExecuteAction picks a
 * handler by type number. Sounds and effects take a list index from the first argument, while the
 * other three arguments form an offset from the actor. A type that isn't built in goes to the
 * actor's script object. Apart from the definitions pointer, nothing is kept between calls.
 */
#include "game/actors/animActions.h"

#include "core/fatal.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/sound/soundShaderPlay.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/system.h"

zavAnimActions animActions;

namespace {

// Only the pointer is stored, so the definitions must outlive their use here.
const zavIndexDefManager *s_defs = nullptr;

constexpr float SOUND_VOLUME = 1.0f;

// The entry of a lookup list that args[0], truncated toward zero, names;
// false for an index outside the list (NaN included).
bool LookupIndex(float value, unsigned length, unsigned &index) {
    // Both tests are negated so that NaN fails them, and they come before the cast because
    // converting an out-of-range float to int is undefined. With 5 entries, 4.9 gives 4, -0.5
    // gives 0 and 5.0 is refused.
    if (!(value > -1.0f) || !(value < static_cast<float>(length))) {
        return false;
    }
    const int i = static_cast<int>(value);
    // Still needed for an empty list: -0.5 passes the float tests against a length of 0, truncates
    // to 0 and is refused here.
    if (i < 0 || static_cast<unsigned>(i) >= length) {
        return false;
    }
    index = static_cast<unsigned>(i);
    return true;
}

zavVec3 Offset(const animAction_s &action) { return zavVec3(action.args[1], action.args[2], action.args[3]); }

}  // namespace

void SetAnimActionDefinitions(const zavIndexDefManager *defs) { s_defs = defs; }
const zavIndexDefManager *AnimActionDefinitions() { return s_defs; }

// Yaw is in radians. At yaw 0 an offset of (10, 0, 0) lands about 10 units from the origin on the
// -x side, and z is unaffected.
zavVec3 zavAnimActions::BlockPoint(const zavActor *owner, const zavVec3 &offset) {
    const float angle = zavAngle::Wrap(static_cast<float>(owner->Yaw()) + zavMath::pi);
    return owner->Origin() + zavMatrix(angle, 2).TransformVector(offset);
}

// An action may start another animation on this same state, so callers must compare the state's
// animation after each call.
void zavAnimActions::ExecuteAction(zavAnimState &state, const animAction_s &action) {
    zavActor *owner = state.Owner();
    if (owner == nullptr) {
        return;
    }
    switch (action.type) {
        case ACTION_NONE:
            break;
        case ACTION_FOOTSTEP:
            owner->PlayFootstep();
            break;
        case ACTION_UNBLOCKAREA:
            SetAreaBlock(owner, action, false);
            break;
        case ACTION_BLOCKAREA:
            SetAreaBlock(owner, action, true);
            break;
        case ACTION_SOUND:
            PlaySound(owner, action);
            break;
        case ACTION_REMOVE:
            // Freed later by the stale sweep, so the state stays valid here.
            owner->Remove();
            break;
        case ACTION_FX:
            SpawnFx(owner, action);
            break;
        default:
            RunScript(owner, action);
            break;
    }
}

void zavAnimActions::SetAreaBlock(zavActor *owner, const animAction_s &action, bool set) {
    const zavVec3 point = BlockPoint(owner, Offset(action));
    zavSector *sector = owner->FindSectorAtPoint(point, 0);
    world.FloodMatchingAreaFlags(sector, AAF_BLOCK, set);
}

void zavAnimActions::PlaySound(zavActor *owner, const animAction_s &action) {
    if (owner->Flags() & AF_IGNORESOUNDEVENTS) {
        return;
    }
    const zavArray<zavStr> &sounds = gameDefs.SoundLookup();
    unsigned index = 0;
    if (!LookupIndex(action.args[0], sounds.Length(), index)) {
        return;
    }
    const zavVec3 position = owner->GetTransformedVector(Offset(action));
    SoundShader_PlayShader(sounds[index], SOUND_VOLUME, owner, &position.x, false, false);
}

void zavAnimActions::SpawnFx(zavActor *owner, const animAction_s &action) {
    const zavArray<zavStr> &fx = gameDefs.FxLookup();
    unsigned index = 0;
    if (!LookupIndex(action.args[0], fx.Length(), index)) {
        return;
    }
    owner->SpawnFx(fx[index], Offset(action));
}

void zavAnimActions::RunScript(zavActor *owner, const animAction_s &action) {
    zavActorScript *script = owner->ScriptObject();
    if (script == nullptr) {
        return;
    }
    if (script->CallAnimAction(action, owner)) {
        return;
    }
    // The render model's name is preferred in the message; the actor's own model name stands in
    // when there is none.
    const char *model = ActorRenderModel_ModelName(owner);
    if (model == nullptr) {
        model = owner->ModelName().c_str();
    }
    sys->DPrintf("Unknown animation action type (%i) for %s\n", action.type, model);
}

// The AI's debugging aids: "debugai" picks the AI under the player's view,
// "cleardebugai" drops it, and the inspector draws its fields each frame.
#include <cmath>

#include "framework/cmd.h"
#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "renderer/renderUtils.h"

namespace {

// A plain pointer and the object id it had: it is only followed once the
// same object is found in the game's object list.
zavAI *s_inspected = nullptr;
// Set together with the pointer by AI_SetInspectedAI; it is 0 while nothing is picked.
int32_t s_inspectedID = 0;

constexpr float EYE_HEIGHT = 40.96f;

// Takes the rows when AI_DrawInspector is called with a null output.
zavAIInspectorOutput s_screenOutput;

// One inspector row per AI flag; bit is the mask tested against AIFlags().
struct zavFlagRow {
    const char *label;
    uint32_t bit;
};
const zavFlagRow s_flagRows[] = {
    {"Flag: Attacking", AIF_ATTACKING},
    {"Flag: First Attack", AIF_FIRSTATTACK},
    {"Flag: Blown Away", AIF_BLOWNAWAY},
    {"Flag: Go Back To Leash", AIF_GOBACKTOLEASH},
    {"Flag: Ressurect", AIF_RESURRECT},
    {"Flag: See Target", AIF_SEETARGET},
    {"Flag: Regenerate Anim", AIF_REGENERATEANIM},
    {"Flag: No Think", AIF_NOTHINK},
    {"Flag: Running", AIF_RUNNING},
    {"Flag: Get Attention", AIF_GETATTENTION},
    {"Flag: Regen Delay", AIF_REGENDELAY},
    {"Flag: Teleporting", AIF_TELEPORTING},
    {"Flag: Teleport Move Slow", AIF_TELEPORTMOVESLOW},
    {"Flag: Teleport Away", AIF_TELEPORTAWAY},
    {"Flag: Heard Quiet Noise", AIF_HEARDQUIETNOISE},
    {"Flag: Heard Loud Noise", AIF_HEARDLOUDNOISE},
    {"Flag: Away From Leash", AIF_AWAYFROMLEASH},
    {"Flag: Wait For Cycle", AIF_WAITFORCYCLE},
    {"Flag: Damage Panic", AIF_DAMAGEPANIC},
};

float Root(float squared) { return squared > 0.0f ? std::sqrt(squared) : 0.0f; }

void Cmd_ClearDebugAI() { AI_SetInspectedAI(nullptr); }

void Cmd_DebugAI() {
    if (runState.GameState() != GS_LEVEL) {
        return;
    }
    // The old pick goes first, so a view with no AI in it, or a missing player puppet, ends with
    // nothing shown.
    AI_SetInspectedAI(nullptr);
    zavActor *player = levelPawn.Puppet();
    if (player == nullptr) {
        return;
    }
    const zavVec3 start(player->Origin().x, player->Origin().y, player->Origin().z + EYE_HEIGHT);
    // The unrotated view direction is +Y; the puppet's rotation turns it into world space.
    const zavVec3 dir = zavVec3(0.0f, 1.0f, 0.0f) * player->Rotation();
    float best = 1e30f;
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        // The type test has to pass before the static_cast below, which does no check of its own.
        if (obj->IsStale() || !obj->InstanceOf(&zavAI::Type)) {
            continue;
        }
        auto *ai = static_cast<zavAI *>(obj);
        float fraction = 0.0f;
        // The box is moved by the AI's origin before the ray test. Hits with a negative fraction
        // are refused, and each nearer hit replaces the last: fractions of 300, 120 and 500 in
        // list order leave the AI at 120 picked.
        if ((ai->BBox() + ai->Origin()).RayIntersect(start, dir, fraction) && fraction >= 0.0f && fraction < best) {
            AI_SetInspectedAI(ai);
            best = fraction;
        }
    }
}

ZAV_COMMAND(s_cmdClearDebugAI, "cleardebugai", Cmd_ClearDebugAI, "stops showing the enemy that debugai picked");
ZAV_COMMAND(s_cmdDebugAI, "debugai", Cmd_DebugAI,
            "in a level: shows the fields (health, ranges, flags, target) of the enemy in the view");

}  // namespace

void zavAIInspectorOutput::Row(const char *label, const char *value) {
    zavRenderUtils::DrawStatLine(label, "%s", value);
}

void zavAIInspectorOutput::Gap() { zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f); }

// Walks the object list and compares addresses, so s_inspected itself isn't followed until a list
// entry matches it. The id test then catches a new object that was given the old one's address.
zavAI *AI_InspectedAI() {
    if (s_inspected == nullptr) {
        return nullptr;
    }
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        if (obj == s_inspected && obj->ObjID() == s_inspectedID) {
            return s_inspected;
        }
    }
    return nullptr;
}

// The id is read from the object here, so ai must be null or a live object. Null clears both
// values.
void AI_SetInspectedAI(zavAI *ai) {
    s_inspected = ai;
    s_inspectedID = ai != nullptr ? ai->ObjID() : 0;
}

void AI_DrawInspector(zavAIInspectorOutput *out) {
    // With no pick, the list walk in AI_InspectedAI is skipped.
    if (s_inspected == nullptr) {
        return;
    }
    zavAI *ai = AI_InspectedAI();
    if (ai == nullptr || ai->IsStale()) {
        // Dropping the pick makes later frames stop at the first test instead of searching the
        // list again.
        AI_SetInspectedAI(nullptr);
        return;
    }
    if (out == nullptr) {
        out = &s_screenOutput;
    }
    // Ids, counts and bools share this helper. The value is narrowed to int to match %i, and a
    // bool shows as 1 or 0.
    auto I = [out](const char *label, long long v) { out->Row(label, zavStr::Format("%i", static_cast<int>(v))); };
    auto F = [out](const char *label, float v) { out->Row(label, zavStr::Format("%f", static_cast<double>(v))); };
    auto V = [out](const char *label, const zavVec3 &v) { out->Row(label, v.ToString().c_str()); };

    V("Origin", ai->Origin());
    V("Velocity", ai->Velocity());
    I("Health", ai->Health());
    F("Yaw", ai->Yaw());
    I("Sector", world.SectorIndex(ai->Sector()));
    I("Anim", ai->AnimState().PlayingID());
    I("Collided With Wall", (ai->Flags() & AF_COLLIDEDWITHWALL) != 0);
    I("On Ground", ai->OnGround());
    // The sector can be null; testing that first shows 0 instead of calling through a null
    // pointer.
    I("Inside Sector", ai->Sector() != nullptr && ai->Sector()->ContainsPoint(ai->Origin()));
    out->Gap();

    F("Desired Yaw", ai->DesiredYaw());
    I("Desired Anim", ai->AnimState().PlayingID());
    I("Anim Blending", ai->AnimState().Blending());
    I("Agitation", ai->Agitation());
    F("Teleport Time", ai->TeleportTime());
    I("Regenerate", ai->Regenerate());
    F("Regenerate Time", ai->RegenerateTime());
    F("Regenerate Delay Time", ai->RegenDelayTime());
    F("Decay Time", ai->DecayTime());
    F("Dead Threshold", ai->DeadThreshold());
    V("Leash Origin", ai->LeashOrigin());
    out->Gap();

    for (const zavFlagRow &r : s_flagRows) {
        // Comparing with 0 shows 1 for a set flag instead of the mask's own value.
        I(r.label, (ai->AIFlags() & r.bit) != 0);
    }
    out->Gap();

    F("Melee Range", Root(ai->MeleeRange()));
    F("Attack Range", Root(ai->AttackRange()));
    F("Sight Range", Root(ai->SightRange()));
    F("Loud Range", Root(ai->LoudRange()));
    F("Quiet Range", Root(ai->QuietRange()));
    F("Leash Range", Root(ai->LeashRadius()));
    out->Gap();

    I("Alt Stance", ai->AltStance());
    I("No Knockback", ai->NoKnockBack());
    I("Can Teleport", ai->CanTeleport());
    I("Teleport Move", ai->MovesToTeleport());
    I("No Sharp Turning", ai->NoSharpTurning());
    I("Chase In Water", ai->ChaseInWater());
    out->Gap();
}

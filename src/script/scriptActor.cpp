// The things that live in the world, as scripts see them: zAnimState,
// zRenderModel, zScriptObject and the actor in its four script types (zActor,
// zPuppet, zWeapon, zAI), with their enumerations.
//
// All seven are uncounted handles on engine objects. The four actor types
// share one list of methods bound to the actor base class; what only the
// player's pawn and weapon have is read from the pawn and the weapon actor.
#include <string>

#include "game/actors/actor.h"
#include "game/actors/animState.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/levelPawn.h"
#include "game/player/playerWeapon.h"
#include "renderer/renderModel.h"
#include "script/objectTypes.h"
#include "script/scriptObject.h"
#include "script/scriptString.h"

namespace {

// --- zRenderModel ---

void Model_SetModel(const zavScriptString &model, const zavScriptString &anim, zavRenderModel *self) {
    zavScriptStrView m(model);
    zavScriptStrView a(anim);
    self->SetModel(*m, *a);
}

void Model_AddTrailEffect(const zavScriptString &name, int node, zavRenderModel *self) {
    zavScriptStrView n(name);
    self->AddTrailEffect(*n, node);
}

// --- actors ---

// The player's body and weapons are read by the player every tick; a script
// may not take them from under it.
void Actor_Remove(zavActor *self) {
    const char *refused = nullptr;
    if (self->InstanceOf(&zavPuppet::Type) && levelPawn.Object() == self) {
        refused = "The player's pawn cannot be removed";
    } else if (self->InstanceOf(&zavPlayerWeapon::Type)) {
        refused = "A weapon of the player cannot be removed";
    }
    if (refused == nullptr) {
        self->Remove();
    } else if (asIScriptContext *ctx = asGetActiveContext()) {
        ctx->SetException(refused);
    }
}

void Actor_SetTarget(zavActor *target, zavActor *self) { self->SetTarget(target); }

// The target may be any game object; scripts only ever get an actor.
zavActor *Actor_GetTarget(zavActor *self) {
    zavGameObject *target = self->GetTarget();
    if (target && target->InstanceOf(&zavActor::Type)) {
        return static_cast<zavActor *>(target);
    }
    return nullptr;
}

bool Actor_InstanceOf(const zavScriptString &name, const zavActor *self) {
    zavScriptStrView n(name);
    return self->InstanceOf(*n);
}

// Through the virtual slot, so the object's own class plays it.
void Actor_PlaySound(const zavScriptString &shader, zavActor *self) {
    zavScriptStrView s(shader);
    self->PlaySound(*s);
}

bool Actor_CanSee(zavActor *other, uint32_t clipFlags, zavActor *self) { return self->CanSee(other, clipFlags); }

zavScriptObject *Actor_ScriptObject(zavActor *self) {
    // An actor made before the script system started holds a plain
    // callback-less object, not a script object.
    return dynamic_cast<zavScriptObject *>(self->ScriptObject());
}

zavActor *Actor_CastToActor(zavActor *self) { return self; }

// A zAI handle must only ever hold an enemy.
zavAI *Actor_CastToAI(zavActor *self) { return self->InstanceOf(&zavAI::Type) ? static_cast<zavAI *>(self) : nullptr; }

void Actor_SpawnProjectile(const zavScriptString &file, const zavVec3 &offset, const zavVec3 &target, float maxAngle,
                           zavActor *self) {
    zavScriptStrView f(file);
    self->SpawnProjectile(*f, offset, target, maxAngle);
}

void Actor_MeleeObject(const zavScriptString &damage, const zavVec3 &offset, float radius, zavActor *self) {
    zavScriptStrView d(damage);
    self->MeleeObject(*d, offset, radius);
}

void Actor_SpawnFx(const zavScriptString &file, const zavVec3 &offset, zavActor *self) {
    zavScriptStrView f(file);
    self->SpawnFx(*f, offset);
}

void Actor_SpawnFxRotated(const zavScriptString &file, const zavVec3 &offset, const zavQuat &rotation, zavActor *self) {
    zavScriptStrView f(file);
    self->SpawnFx(*f, offset, rotation);
}

void Actor_InflictGenericDamage(zavActor *instigator, int amount, zavActor *self) {
    self->InflictGenericDamage(instigator, amount);
}

void Actor_InteractActorsAtPosition(const zavVec3 &position, const zavScriptString &function, float a, float b, float c,
                                    float d, zavActor *self) {
    zavScriptStrView f(function);
    self->InteractActorsAtPosition(position, *f, a, b, c, d);
}

void Actor_RunFxEvent(const zavScriptString &name, zavActor *self) { self->RunFxEvent(name.c_str()); }

void Actor_SetHeadTrackTarget(zavActor *target, zavActor *self) { self->SetHeadTrackTarget(target); }

// --- zPuppet ---

// A script may hold any actor as a zPuppet or a zWeapon: the pawn's fields of
// another actor are scratch values, a weapon's position is the actor's own
// (or the offset as it is) and nothing fires.
zavPuppet *AsPuppet(zavActor *actor) {
    return actor != nullptr && actor->InstanceOf(&zavPuppet::Type) ? static_cast<zavPuppet *>(actor) : nullptr;
}

zavPlayerWeapon *AsWeapon(zavActor *actor) {
    return actor != nullptr && actor->InstanceOf(&zavPlayerWeapon::Type) ? static_cast<zavPlayerWeapon *>(actor)
                                                                         : nullptr;
}

float s_scratchViewHeight = 0.0f;
float s_scratchRecoilPitch = 0.0f;
uint32_t s_scratchPlayerFlags = 0;

float &Puppet_ViewHeight(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? p->m_viewHeight : s_scratchViewHeight;
}
float &Puppet_RecoilPitch(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? p->m_recoilPitch : s_scratchRecoilPitch;
}
float Puppet_LandingViewOffset(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? p->m_landingViewOffset : 0.0f;
}
uint32_t &Puppet_PlayerFlags(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? p->m_playerFlags : s_scratchPlayerFlags;
}

// The enemies hear the pawn's noises of this tick where it stands.
void Puppet_QuietNoiseAlert(zavActor *self) { noiseEvents.Add(AINOISE_QUIET, self->m_vOrigin, self->AreaID()); }
void Puppet_LoudNoiseAlert(zavActor *self) { noiseEvents.Add(AINOISE_LOUD, self->m_vOrigin, self->AreaID()); }

// --- zWeapon ---

// The weapon's origin, or offset, carried into its owner's world position.
zavVec3 Weapon_TransformToOwner(zavActor *self) {
    zavPlayerWeapon *w = AsWeapon(self);
    return w != nullptr ? w->TransformToOwnerPosition() : self->m_vOrigin;
}

zavVec3 Weapon_TransformOffsetToOwner(const zavVec3 &offset, zavActor *self) {
    zavPlayerWeapon *w = AsWeapon(self);
    return w != nullptr ? w->TransformToOwnerPosition(offset) : offset;
}

void Weapon_FireProjectile(const zavScriptString &file, float x, float y, float z, bool flag, zavActor *self) {
    if (zavPlayerWeapon *w = AsWeapon(self)) {
        zavScriptStrView f(file);
        w->FireProjectile(*f, x, y, z, flag);
    }
}

// --- zAI ---

uint32_t &AI_Flags(zavAI *self) { return self->m_aiFlags; }

// --- registration ---

void RegisterAnimState(zavScriptBinder &b) {
    const char *t = "zAnimState";
    b.ObjectType(t, 0, zavScriptTypeFlags<zavAnimState>(STK_NOCOUNT_REF));
    b.Method(t, "void Blend(const int, float, float, int)", asMETHOD(zavAnimState, Blend));
    b.Method(t, "void Set(const int, float, int)", asMETHOD(zavAnimState, Set));
    b.Method(t, "const int CurrentFrame(void)", asMETHOD(zavAnimState, CurrentFrame));
    b.Method(t, "const int NumFrames(void)", asMETHOD(zavAnimState, NumFrames));
    b.Method(t, "const float PlayTime(void)", asMETHOD(zavAnimState, PlayTime));
    b.Method(t, "const float TrackTime(void)", asMETHOD(zavAnimState, TrackTime));
    b.Method(t, "bool IsPlaying(const int)", asMETHOD(zavAnimState, IsPlaying));
    b.Method(t, "bool CheckAnimID(const int)", asMETHOD(zavAnimState, CheckAnimID));
    b.Method(t, "const int PlayingID(void) const", asMETHOD(zavAnimState, PlayingID));
    b.Method(t, "void Stop(void)", asMETHOD(zavAnimState, Stop));
    b.Method(t, "void Pause(void)", asMETHOD(zavAnimState, Pause));
    b.Method(t, "void Resume(void)", asMETHOD(zavAnimState, Resume));
    b.Method(t, "const bool Stopped(void) const", asMETHOD(zavAnimState, Stopped));
    b.Method(t, "const bool Blending(void) const", asMETHOD(zavAnimState, Blending));
    b.Method(t, "const bool Looping(void) const", asMETHOD(zavAnimState, Looping));
    b.Method(t, "const bool CycleCompleted(void) const", asMETHOD(zavAnimState, CycleCompleted));
    b.Method(t, "void ChangeSpeed(const float)", asMETHOD(zavAnimState, ChangeSpeed));
    b.Method(t, "void SetLastFrame(const bool = false)", asMETHOD(zavAnimState, SetLastFrame));
    b.Property(t, "int flags", asOFFSET(zavAnimState, flags));
}

void RegisterRenderModel(zavScriptBinder &b) {
    const char *t = "zRenderModel";
    b.ObjectType(t, 0, zavScriptTypeFlags<zavRenderModel>(STK_NOCOUNT_REF));
    b.MethodConv(t, "void SetModel(const zStr &in, const zStr &in)", asFUNCTION(Model_SetModel), asCALL_CDECL_OBJLAST);
    b.Method(t, "void SetRotationOffset(const int, const float, const float, const float, const float)",
             asMETHOD(zavRenderModel, SetNodeRotation));
    b.Method(t, "void SetRotationOffset(const int, const zQuat &in)", asMETHOD(zavRenderModel, SetNodeQuaternion));
    b.Method(t, "void SetTexture(const int, const int)", asMETHOD(zavRenderModel, SetTexture));
    b.Method(t, "void SetVisibility(const int, const bool)", asMETHOD(zavRenderModel, SetVisibility));
    b.Method(t, "void HideSection(const int, const int, const bool)", asMETHOD(zavRenderModel, HideSection));
    b.MethodConv(t, "void AddTrailEffect(const zStr &in, const int)", asFUNCTION(Model_AddTrailEffect),
                 asCALL_CDECL_OBJLAST);
    b.Method(t, "void RemoveTrailEffect(void)", asMETHOD(zavRenderModel, RemoveTrailEffect));
    b.Method(t, "const int GetNumAttachedTrails(void)", asMETHOD(zavRenderModel, GetNumAttachedTrails));
    b.Method(t, "zVec3 &Offset(void)", asMETHOD(zavRenderModel, Offset));
}

// The common list, the same engine functions for each actor type.
void RegisterActorMethods(zavScriptBinder &b, const char *t) {
    auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.Method(t, "const bool IsStale(void) const", asMETHOD(zavActor, IsStale));
    b.Method(t, "zAngle &Yaw(void)", asMETHOD(zavActor, Yaw));
    b.Method(t, "zAngle &Pitch(void)", asMETHOD(zavActor, Pitch));
    b.Method(t, "zAngle &Roll(void)", asMETHOD(zavActor, Roll));
    b.Method(t, "zVec3 &Origin(void)", asMETHOD(zavActor, Origin));
    b.Method(t, "zVec3 &Scale(void)", asMETHOD(zavActor, Scale));
    b.Method(t, "zVec3 &PrevOrigin(void)", asMETHOD(zavActor, PrevOrigin));
    conv("void SetTarget(zActor@)", asFUNCTION(Actor_SetTarget));
    conv("zActor @GetTarget(void)", asFUNCTION(Actor_GetTarget));
    b.Method(t, "void SetSector(const uint)", asMETHOD(zavActor, SetSector));
    conv("void Remove(void)", asFUNCTION(Actor_Remove));
    b.Method(t, "zVec3 &Velocity(void)", asMETHOD(zavActor, Velocity));
    b.Method(t, "zVec3 &Movement(void)", asMETHOD(zavActor, Movement));
    b.Method(t, "zQuat &Rotation(void)", asMETHOD(zavActor, Rotation));
    b.Method(t, "int16 &Health(void)", asMETHOD(zavActor, Health));
    b.Method(t, "int &Type(void)", asMETHOD(zavActor, ActorType));
    b.Method(t, "int &ImpactType(void)", asMETHOD(zavActor, ImpactType));
    b.Method(t, "int &ModelVariation(void)", asMETHOD(zavActor, ModelVariation));
    b.Method(t, "uint &Flags(void)", asMETHOD(zavActor, Flags));
    b.Method(t, "const uint SpawnFlags1(void) const", asMETHOD(zavActor, SpawnFlags1));
    b.Method(t, "const uint SpawnFlags2(void) const", asMETHOD(zavActor, SpawnFlags2));
    b.Method(t, "const uint SpawnFlags3(void) const", asMETHOD(zavActor, SpawnFlags3));
    b.Method(t, "const int TID(void) const", asMETHOD(zavActor, TID));
    b.Method(t, "float &Radius(void)", asMETHOD(zavActor, Radius));
    b.Method(t, "float &Height(void)", asMETHOD(zavActor, Height));
    b.Method(t, "float &StepHeight(void)", asMETHOD(zavActor, StepHeight));
    b.Method(t, "float &WallRadius(void)", asMETHOD(zavActor, WallRadius));
    b.Method(t, "float &Gravity(void)", asMETHOD(zavActor, Gravity));
    b.Method(t, "float &Friction(void)", asMETHOD(zavActor, Friction));
    b.Method(t, "float &AnimSpeed(void)", asMETHOD(zavActor, AnimSpeed));
    b.Method(t, "float &BounceDamp(void)", asMETHOD(zavActor, BounceDamp));
    b.Method(t, "float &FloorHeight(void)", asMETHOD(zavActor, FloorHeight));
    b.Method(t, "float &CeilingHeight(void)", asMETHOD(zavActor, CeilingHeight));
    b.Method(t, "const int SectorIndex(void)", asMETHOD(zavActor, SectorIndex));
    b.Method(t, "const int AreaID(void) const", asMETHOD(zavActor, AreaID));
    conv("bool InstanceOf(const zStr &in) const", asFUNCTION(Actor_InstanceOf));
    conv("void PlaySound(const zStr &in)", asFUNCTION(Actor_PlaySound));
    b.Method(t, "void PlaySoundWithLookupID(const int)", asMETHOD(zavActor, PlaySoundByIndex));
    b.Method(t, "void StopSound(void)", asMETHOD(zavActor, StopSounds));
    b.Method(t, "void StopLoopingSounds(void)", asMETHOD(zavActor, StopLoopingSounds));
    b.Method(t, "const int GameTicks(void) const", asMETHOD(zavActor, GameTicks));
    b.Method(t, "zAnimState &AnimState(void)", asMETHOD(zavActor, AnimState));
    b.Method(t, "zRenderModel @RenderModel(void)", asMETHOD(zavActor, RenderModel));
    b.Method(t, "const bool InWater(void)", asMETHOD(zavActor, InWater));
    b.Method(t, "bool CheckPosition(const zVec3 &in)", asMETHODPR(zavActor, CheckPosition, (const zavVec3 &), bool));
    b.Method(t, "bool CheckPosition(const float, const float)",
             asMETHODPR(zavActor, CheckPosition, (float, float), bool));
    b.Method(t, "float GetTurnYaw(const zVec3 &in)", asMETHOD(zavActor, GetTurnYaw));
    b.Method(t, "float GetAvoidanceAngle(const zVec3 &in, const float)", asMETHOD(zavActor, GetAvoidanceAngle));
    b.Method(t, "const float GetWaterHeight(void)", asMETHOD(zavActor, GetWaterHeight));
    conv("const bool CanSee(zActor@, const uint = 0)", asFUNCTION(Actor_CanSee));
    b.Method(t, "uint &ClipFlags(void)", asMETHOD(zavActor, ClipFlags));
    b.Method(t, "zDictMem @Definition(void)", asMETHOD(zavActor, Definition));
    b.Method(t, "bool OnGround(void)", asMETHOD(zavActor, OnGround));
    b.Method(t, "const int GetWaterLevel(void)", asMETHOD(zavActor, GetWaterLevel));
    conv("zActor @CastToActor(void)", asFUNCTION(Actor_CastToActor));
    conv("zAI @CastToAI(void)", asFUNCTION(Actor_CastToAI));
    conv("void SpawnProjectile(const zStr &in, const zVec3 &in, const zVec3 &in, const float)",
         asFUNCTION(Actor_SpawnProjectile));
    conv("void MeleeObject(const zStr &in, const zVec3 &in, const float)", asFUNCTION(Actor_MeleeObject));
    conv("void SpawnFx(const zStr &in, const zVec3 &in)", asFUNCTION(Actor_SpawnFx));
    conv("void SpawnFx(const zStr &in, const zVec3 &in, const zQuat &in)", asFUNCTION(Actor_SpawnFxRotated));
    b.Method(t, "zVec3 GetTransformedVector(const zVec3 &in)", asMETHOD(zavActor, GetTransformedVector));
    // Squared, as the engine compares it: a radius r is met by "< r * r".
    static const char *const kDistanceHelp =
        "the squared distance from the centre (origin raised by half the height) to the point";
    b.Method(t, "float DistanceToPoint(const zVec3 &in)",
             asMETHODPR(zavActor, DistanceToPoint, (const zavVec3 &) const, float), kDistanceHelp);
    b.Method(t, "float DistanceToPoint(const float, const float, const float)",
             asMETHODPR(zavActor, DistanceToPoint, (float, float, float) const, float), kDistanceHelp);
    conv("void InflictGenericDamage(zActor@, const int)", asFUNCTION(Actor_InflictGenericDamage));
    conv(
        "void InteractActorsAtPosition(const zVec3 &in, const zStr &in, const float = 0, const float = 0, "
        "const float = 0, const float = 0)",
        asFUNCTION(Actor_InteractActorsAtPosition));
    conv("zScriptObject @ScriptObject(void)", asFUNCTION(Actor_ScriptObject));
    b.Method(t, "void MoveToPosition(const float, const float)", asMETHOD(zavActor, MoveToPosition));
    b.Method(t, "bool RandomDecision(const int)", asMETHOD(zavActor, RandomDecision));
    b.Method(t, "void SetPosition(const zVec3 &in)", asMETHOD(zavActor, SetPosition));
    b.Method(t, "const int16 SpawnParams(const int) const", asMETHOD(zavActor, SpawnParams));
    b.Method(t, "const float GetCeilingHeight(void)", asMETHOD(zavActor, GetCeilingHeight));
    b.Method(t, "const float GetFloorHeight(void)", asMETHOD(zavActor, GetFloorHeight));
    conv("void RunFxEvent(const zStr &in)", asFUNCTION(Actor_RunFxEvent));
    b.Method(t, "const int GetSectorIndexAtLocation(const zVec3 &in, uint = 0)",
             asMETHOD(zavActor, GetSectorIndexAtLocation));
    b.Method(t, "void MarkPersistentBit(const bool)", asMETHOD(zavActor, MarkPersistentBit));
    b.Method(t, "const bool IsPersistentMarked(void)", asMETHOD(zavActor, IsPersistentMarked));
    conv("void SetHeadTrackTarget(zActor@)", asFUNCTION(Actor_SetHeadTrackTarget));
}

const scriptEnumValue_s s_animStateFlags[] = {
    {"ANF_BLEND", 1},       {"ANF_LOOP", 2},    {"ANF_STOPPED", 4},         {"ANF_NOINTERRUPT", 8},
    {"ANF_ROOTMOTION", 16}, {"ANF_PAUSED", 32}, {"ANF_CYCLECOMPLETED", 64},
};

const scriptEnumValue_s s_actorFlags[] = {
    {"AF_SOLID", 1},
    {"AF_DORMANT", 2},
    {"AF_SNAPTOFLOOR", 4},
    {"AF_WOUNDEDMORTALLY", 16},
    {"AF_CASTSHADOW", 32},
    {"AF_TRIGGERSTUFF", 64},
    {"AF_HIDDEN", 128},
    {"AF_ACTIVATED", 256},
    {"AF_DISABLED", 512},
    {"AF_ENTEREDAREAEVENT", 1024},
    {"AF_REMOVEONCOMPLETION", 2048},
    {"AF_NOBLOOD", 4096},
    {"AF_AVOIDWATER", 8192},
    {"AF_FLOATINWATERONDEATH", 16384},
    {"AF_DEAD", 32768},
    {"AF_STATIONARY", 65536},
    {"AF_ALIGNTOFLOOR", 131072},
    {"AF_NODRAW", 262144},
    {"AF_NONSHOOTABLE", 524288},
    {"AF_FULLVOLUME", 1048576},
    {"AF_CANBETOUCHED", 2097152},
    {"AF_IGNORESOUNDEVENTS", 4194304},
    {"AF_TRIGGERANIMATION", 8388608},
    {"AF_HOLDTRIGGERANIM", 16777216},
    {"AF_TRIGGERNAIMDELAY", 33554432},
    {"AF_STAYINWATER", 67108864},
    {"AF_ALWAYSACTIVE", 134217728},
    {"AF_COLLIDEDWITHWALL", 268435456},
    {"AF_INVINCIBLE", 536870912},
    {"AF_ALLOWTINYENEMYCHEAT", 1073741824},
    // Bit 31, the sign bit of the int the enumeration holds.
    {"AF_NOMOVEMENT", static_cast<int>(0x80000000u)},
};

const scriptEnumValue_s s_playerFlags[] = {
    {"PF_NOCLIP", 1},
    {"PF_FLY", 2},
    {"PF_DEAD", 4},
    {"PF_GOD", 8},
    {"PF_JUMPING", 16},
    {"PF_HASJUMPED", 32},
    {"PF_INWARPAREA", 64},
    {"PF_CLIMBTHRUST", 128},
    {"PF_NOAIRFRICTION", 256},
    {"PF_CRAWLING", 512},
    {"PF_PREVENTDEATHCAM", 1024},
    {"PF_FIREDPROJECTILE", 2048},
};

const scriptEnumValue_s s_impactTypes[] = {
    {"IT_DEFAULT", 0},        {"IT_WATER", 1},        {"IT_METAL", 2}, {"IT_STONE", 3}, {"IT_FLESH_HUMAN", 4},
    {"IT_FLESH_CREATURE", 5}, {"IT_FLESH_UNDEAD", 6}, {"IT_LAVA", 7},  {"IT_SLIME", 8}, {"IT_FORCEFIELD", 9},
};

}  // namespace

void RegisterActorTypes() {
    zavScriptBinder b;
    RegisterAnimState(b);
    RegisterRenderModel(b);

    b.ObjectType("zScriptObject", 0, zavScriptTypeFlags<zavScriptObject>(STK_NOCOUNT_REF));
    b.Property("zScriptObject", "ref @obj", zavScriptObject::HandleOffset());

    const char *actorTypes[] = {"zActor", "zPuppet", "zWeapon", "zAI"};
    for (const char *t : actorTypes) {
        b.ObjectType(t, 0, zavScriptTypeFlags<zavActor>(STK_NOCOUNT_REF));
    }
    for (const char *t : actorTypes) {
        RegisterActorMethods(b, t);
    }

    const auto conv = [&](const char *t, const char *decl, const asSFuncPtr &f) {
        b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST);
    };
    conv("zWeapon", "zVec3 TransformToOwnerPosition(void)", asFUNCTION(Weapon_TransformToOwner));
    conv("zWeapon", "zVec3 TransformToOwnerPosition(const zVec3 &in)", asFUNCTION(Weapon_TransformOffsetToOwner));
    conv("zWeapon", "void FireProjectile(const zStr &in, const float, const float, const float, const bool = false)",
         asFUNCTION(Weapon_FireProjectile));

    conv("zActor", "const bool CanSee(zPuppet@, const uint = 0)", asFUNCTION(Actor_CanSee));

    conv("zPuppet", "float &ViewHeight(void)", asFUNCTION(Puppet_ViewHeight));
    conv("zPuppet", "float &RecoilPitch(void)", asFUNCTION(Puppet_RecoilPitch));
    conv("zPuppet", "const float LandingViewOffset(void) const", asFUNCTION(Puppet_LandingViewOffset));
    conv("zPuppet", "uint &PlayerFlags(void)", asFUNCTION(Puppet_PlayerFlags));
    conv("zPuppet", "void QuietNoiseAlert(void)", asFUNCTION(Puppet_QuietNoiseAlert));
    conv("zPuppet", "void LoudNoiseAlert(void)", asFUNCTION(Puppet_LoudNoiseAlert));

    conv("zAI", "uint &AIFlags(void)", asFUNCTION(AI_Flags));

    b.Enum("EnumAnimStateFlags", s_animStateFlags);
    b.Enum("EnumActorFlags", s_actorFlags);
    b.Enum("EnumPlayerFlags", s_playerFlags);
    b.Enum("EnumAIFlags");
    for (const zavAIScriptFlag &f : aiScriptFlags) {
        b.EnumValue("EnumAIFlags", f.name, static_cast<int>(f.value));
    }
    b.Enum("EnumImpactType", s_impactTypes);
}

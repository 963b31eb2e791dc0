// The things that live in the world, as scripts see them: zAnimState,
// zRenderModel, zScriptObject and the actor in its four script types (zActor,
// zPuppet, zWeapon, zAI), with their enumerations.
//
// All seven are counted handles: a handle keeps its actor's memory (not its
// place in the world) until the script lets go of it. zRenderModel is the
// actor seen through its model, zAnimState the state the actor embeds, and
// zScriptObject the script object the actor made, so none of them outlives
// what it reaches. Once the world has released the actor every call through
// a kept handle raises "The actor has left the world" (IsStale alone
// answers, true). The four actor types share one list of methods bound to
// the actor base class; what only the player's pawn and weapon have is read
// from the pawn and the weapon actor.
#include <string>
#include <tuple>
#include <type_traits>

#include "game/actors/actor.h"
#include "game/actors/animState.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/levelPawn.h"
#include "game/effects/fxManager.h"
#include "game/player/playerWeapon.h"
#include "game/world/objectManager.h"
#include "game/world/worldObject.h"
#include "renderer/renderModel.h"
#include "script/objectTypes.h"
#include "script/scriptObject.h"
#include "script/scriptString.h"
#include "script/scriptSystem.h"

// The script API's flags property is the state's word itself.
struct zavAnimState::ScriptFields {
    static int FlagsOffset() { return asOFFSET(zavAnimState, flags); }
};

namespace {

// --- refused calls ---

// What a refused call returns; the script stops at the exception, so a
// reference is to scratch nobody reads.
template <typename R>
R Refused() {
    if constexpr (std::is_reference_v<R>) {
        static std::remove_cv_t<std::remove_reference_t<R>> scratch{};
        return scratch;
    } else if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

// The actor's model, or null (and a script exception) when the actor has
// left the world or its model went with Remove.
zavRenderModel *ModelOf(zavActor *self) {
    if (zavScriptGone(self)) {
        return nullptr;
    }
    zavRenderModel *m = self->RenderModel();
    if (m == nullptr) {
        if (asIScriptContext *ctx = asGetActiveContext()) {
            ctx->SetException("The actor's model is gone");
        }
    }
    return m;
}

// The object a method of C runs on, reached from what the script holds.
template <typename C>
C *Reach(zavActor *self) {
    if constexpr (std::is_same_v<C, zavRenderModel>) {
        return ModelOf(self);
    } else {
        return zavScriptGone(self) ? nullptr : static_cast<C *>(self);
    }
}
template <typename C>
C *Reach(zavAnimState *self) {
    return zavScriptGone(self->Owner()) ? nullptr : self;
}

// Binds a method of the engine as a call through a checked handle: an actor
// method on the actor, a model method on the actor's model, an animation
// method on the state (its actor checked).
template <auto M>
struct zavChecked;
template <typename C>
using zavHeld = std::conditional_t<std::is_same_v<C, zavAnimState>, zavAnimState, zavActor>;
template <typename R, typename C, typename... A, R (C::*M)(A...)>
struct zavChecked<M> {
    static R Call(A... a, zavHeld<C> *self) {
        C *obj = Reach<C>(self);
        return obj != nullptr ? (obj->*M)(a...) : Refused<R>();
    }
};
template <typename R, typename C, typename... A, R (C::*M)(A...) const>
struct zavChecked<M> {
    static R Call(A... a, zavHeld<C> *self) {
        C *obj = Reach<C>(self);
        return obj != nullptr ? (obj->*M)(a...) : Refused<R>();
    }
};
// A function of ours whose last parameter is the actor.
template <typename R, typename... A, R (*F)(A...)>
struct zavChecked<F> {
    static R Call(A... a) {
        const zavActor *self = std::get<sizeof...(A) - 1>(std::tie(a...));
        return zavScriptGone(self) ? Refused<R>() : F(a...);
    }
};

// A field of the world object the script API hands out by reference, on the
// actor the script holds.
template <auto F>
auto &zavObjectField(zavActor *self) {
    return F(self);
}

// A method or function of ours bound through zavChecked.
#define ZAV_CHECKED(f) asFUNCTION(zavChecked<f>::Call)

// --- zRenderModel ---

void Model_SetModel(const zavScriptString &model, const zavScriptString &anim, zavActor *self) {
    if (zavRenderModel *m = ModelOf(self)) {
        zavScriptStrView md(model);
        zavScriptStrView a(anim);
        m->SetModel(*md, *a);
    }
}

void Model_AddTrailEffect(const zavScriptString &name, int node, zavActor *self) {
    if (zavRenderModel *m = ModelOf(self)) {
        zavScriptStrView n(name);
        m->AddTrailEffect(*n, node);
    }
}

// --- counting ---

void Actor_AddRef(zavActor *self) { self->AddScriptRef(); }
// The last handle of an actor out of the world frees it.
void DropScriptRef(zavGameObject *obj) {
    obj->ReleaseScriptRef();
    objectManager.FreeIfUnheld(obj);
}
void Actor_Release(zavActor *self) { DropScriptRef(self); }
// The state lives in its actor, which the handle keeps.
void Anim_AddRef(zavAnimState *self) {
    if (self->Owner() != nullptr) {
        self->Owner()->AddScriptRef();
    }
}
void Anim_Release(zavAnimState *self) {
    if (self->Owner() != nullptr) {
        DropScriptRef(self->Owner());
    }
}
void ScriptObject_AddRef(zavScriptObject *self) { self->AddScriptRef(); }
void ScriptObject_Release(zavScriptObject *self) { self->ReleaseScriptRef(); }

void Counted(zavScriptBinder &b, const char *t, const asSFuncPtr &addRef, const asSFuncPtr &release) {
    b.Behaviour(t, asBEHAVE_ADDREF, "void f()", addRef, asCALL_CDECL_OBJLAST);
    b.Behaviour(t, asBEHAVE_RELEASE, "void f()", release, asCALL_CDECL_OBJLAST);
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

void Actor_SetTarget(zavActor *target, zavActor *self) {
    if (!zavScriptGone(target)) {
        self->SetTarget(target);
    }
}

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

// An id without an entry is named with the script's line.
void Actor_PlaySoundWithLookupID(int id, zavActor *self) {
    const zavStr asker = zavStr("zActor.PlaySoundWithLookupID in ") + zavScriptManager::Where();
    self->PlaySoundByIndex(id, asker.c_str());
}

bool Actor_CanSee(zavActor *other, uint32_t clipFlags, zavActor *self) {
    return !zavScriptGone(other) && self->CanSee(other, clipFlags);
}

// The handle counts on the script object itself, which outlives its actor's
// Remove while held (its obj then null).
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
    if (fxManager.RoomForScriptFx(file.c_str())) {
        self->SpawnProjectile(*f, offset, target, maxAngle);
    }
}

void Actor_MeleeObject(const zavScriptString &damage, const zavVec3 &offset, float radius, zavActor *self) {
    zavScriptStrView d(damage);
    self->MeleeObject(*d, offset, radius);
}

void Actor_SpawnFx(const zavScriptString &file, const zavVec3 &offset, zavActor *self) {
    zavScriptStrView f(file);
    if (fxManager.RoomForScriptFx(file.c_str())) {
        self->SpawnFx(*f, offset);
    }
}

void Actor_SpawnFxRotated(const zavScriptString &file, const zavVec3 &offset, const zavQuat &rotation, zavActor *self) {
    zavScriptStrView f(file);
    if (fxManager.RoomForScriptFx(file.c_str())) {
        self->SpawnFx(*f, offset, rotation);
    }
}

void Actor_InflictGenericDamage(zavActor *instigator, int amount, zavActor *self) {
    if (!zavScriptGone(instigator)) {
        self->InflictGenericDamage(instigator, amount);
    }
}

void Actor_InteractActorsAtPosition(const zavVec3 &position, const zavScriptString &function, float a, float b, float c,
                                    float d, zavActor *self) {
    zavScriptStrView f(function);
    self->InteractActorsAtPosition(position, *f, a, b, c, d);
}

void Actor_RunFxEvent(const zavScriptString &name, zavActor *self) { self->RunFxEvent(name.c_str()); }

void Actor_SetHeadTrackTarget(zavActor *target, zavActor *self) {
    if (!zavScriptGone(target)) {
        self->SetHeadTrackTarget(target);
    }
}

// A model handle is the actor, while it has a model.
zavActor *Actor_RenderModel(zavActor *self) { return self->RenderModel() != nullptr ? self : nullptr; }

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
    return p != nullptr ? zavPuppet::ScriptFields::ViewHeight(p) : s_scratchViewHeight;
}
float &Puppet_RecoilPitch(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? zavPuppet::ScriptFields::RecoilPitch(p) : s_scratchRecoilPitch;
}
float Puppet_LandingViewOffset(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? p->LandingViewOffset() : 0.0f;
}
uint32_t &Puppet_PlayerFlags(zavActor *self) {
    zavPuppet *p = AsPuppet(self);
    return p != nullptr ? zavPuppet::ScriptFields::PlayerFlags(p) : s_scratchPlayerFlags;
}

// The enemies hear the pawn's noises of this tick where it stands.
void Puppet_QuietNoiseAlert(zavActor *self) { noiseEvents.Add(AINOISE_QUIET, self->Origin(), self->AreaID()); }
void Puppet_LoudNoiseAlert(zavActor *self) { noiseEvents.Add(AINOISE_LOUD, self->Origin(), self->AreaID()); }

// --- zWeapon ---

// The weapon's origin, or offset, carried into its owner's world position.
zavVec3 Weapon_TransformToOwner(zavActor *self) {
    zavPlayerWeapon *w = AsWeapon(self);
    return w != nullptr ? w->TransformToOwnerPosition() : self->Origin();
}

zavVec3 Weapon_TransformOffsetToOwner(const zavVec3 &offset, zavActor *self) {
    zavPlayerWeapon *w = AsWeapon(self);
    return w != nullptr ? w->TransformToOwnerPosition(offset) : offset;
}

void Weapon_FireProjectile(const zavScriptString &file, float x, float y, float z, bool flag, zavActor *self) {
    zavPlayerWeapon *w = AsWeapon(self);
    if (w != nullptr && fxManager.RoomForScriptFx(file.c_str())) {
        zavScriptStrView f(file);
        w->FireProjectile(*f, x, y, z, flag);
    }
}

// --- zAI ---

uint32_t &AI_Flags(zavAI *self) { return zavAI::ScriptFields::AIFlags(self); }

// --- registration ---

void RegisterAnimState(zavScriptBinder &b) {
    const char *t = "zAnimState";
    auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.ObjectType(t, 0, zavScriptTypeFlags<zavAnimState>(STK_COUNTED_REF));
    Counted(b, t, asFUNCTION(Anim_AddRef), asFUNCTION(Anim_Release));
    conv("void Blend(const int, float, float, int)", ZAV_CHECKED(&zavAnimState::Blend));
    conv("void Set(const int, float, int)", ZAV_CHECKED(&zavAnimState::Set));
    conv("const int CurrentFrame(void)", ZAV_CHECKED(&zavAnimState::CurrentFrame));
    conv("const int NumFrames(void)", ZAV_CHECKED(&zavAnimState::NumFrames));
    conv("const float PlayTime(void)", ZAV_CHECKED(&zavAnimState::PlayTime));
    conv("const float TrackTime(void)", ZAV_CHECKED(&zavAnimState::TrackTime));
    conv("bool IsPlaying(const int)", ZAV_CHECKED(&zavAnimState::IsPlaying));
    conv("bool CheckAnimID(const int)", ZAV_CHECKED(&zavAnimState::CheckAnimID));
    conv("const int PlayingID(void) const", ZAV_CHECKED(&zavAnimState::PlayingID));
    conv("void Stop(void)", ZAV_CHECKED(&zavAnimState::Stop));
    conv("void Pause(void)", ZAV_CHECKED(&zavAnimState::Pause));
    conv("void Resume(void)", ZAV_CHECKED(&zavAnimState::Resume));
    conv("const bool Stopped(void) const", ZAV_CHECKED(&zavAnimState::Stopped));
    conv("const bool Blending(void) const", ZAV_CHECKED(&zavAnimState::Blending));
    conv("const bool Looping(void) const", ZAV_CHECKED(&zavAnimState::Looping));
    conv("const bool CycleCompleted(void) const", ZAV_CHECKED(&zavAnimState::CycleCompleted));
    conv("void ChangeSpeed(const float)", ZAV_CHECKED(&zavAnimState::ChangeSpeed));
    conv("void SetLastFrame(const bool = false)", ZAV_CHECKED(&zavAnimState::SetLastFrame));
    b.Property(t, "int flags", zavAnimState::ScriptFields::FlagsOffset());
}

void RegisterRenderModel(zavScriptBinder &b) {
    const char *t = "zRenderModel";
    auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.ObjectType(t, 0, zavScriptTypeFlags<zavActor>(STK_COUNTED_REF));
    Counted(b, t, asFUNCTION(Actor_AddRef), asFUNCTION(Actor_Release));
    conv("void SetModel(const zStr &in, const zStr &in)", asFUNCTION(Model_SetModel));
    conv("void SetRotationOffset(const int, const float, const float, const float, const float)",
         ZAV_CHECKED(&zavRenderModel::SetNodeRotation));
    conv("void SetRotationOffset(const int, const zQuat &in)", ZAV_CHECKED(&zavRenderModel::SetNodeQuaternion));
    conv("void SetTexture(const int, const int)", ZAV_CHECKED(&zavRenderModel::SetTexture));
    conv("void SetVisibility(const int, const bool)", ZAV_CHECKED(&zavRenderModel::SetVisibility));
    conv("void HideSection(const int, const int, const bool)", ZAV_CHECKED(&zavRenderModel::HideSection));
    conv("void AddTrailEffect(const zStr &in, const int)", asFUNCTION(Model_AddTrailEffect));
    conv("void RemoveTrailEffect(void)", ZAV_CHECKED(&zavRenderModel::RemoveTrailEffect));
    conv("const int GetNumAttachedTrails(void)", ZAV_CHECKED(&zavRenderModel::GetNumAttachedTrails));
    conv("zVec3 &Offset(void)", ZAV_CHECKED(&zavRenderModel::Offset));
}

// The common list, the same engine functions for each actor type.
void RegisterActorMethods(zavScriptBinder &b, const char *t) {
    auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.Method(t, "const bool IsStale(void) const", asMETHOD(zavActor, IsStale));
    conv("zAngle &Yaw(void)", ZAV_CHECKED(&zavObjectField<&zavGameObject::ScriptFields::Yaw>));
    conv("zAngle &Pitch(void)", ZAV_CHECKED(&zavObjectField<&zavGameObject::ScriptFields::Pitch>));
    conv("zAngle &Roll(void)", ZAV_CHECKED(&zavObjectField<&zavGameObject::ScriptFields::Roll>));
    conv("zVec3 &Origin(void)", ZAV_CHECKED(&zavObjectField<&zavGameObject::ScriptFields::Origin>));
    conv("zVec3 &Scale(void)", ZAV_CHECKED(&zavObjectField<&zavGameObject::ScriptFields::Scale>));
    conv("zVec3 &PrevOrigin(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::PrevOrigin>));
    conv("void SetTarget(zActor@+)", ZAV_CHECKED(&Actor_SetTarget));
    conv("zActor @+GetTarget(void)", ZAV_CHECKED(&Actor_GetTarget));
    conv("void SetSector(const uint)", ZAV_CHECKED(&zavActor::SetSector));
    conv("void Remove(void)", ZAV_CHECKED(&Actor_Remove));
    conv("zVec3 &Velocity(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Velocity>));
    conv("zVec3 &Movement(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Movement>));
    conv("zQuat &Rotation(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Rotation>));
    conv("int16 &Health(void)", ZAV_CHECKED(&zavActor::ScriptFields::Health));
    conv("int &Type(void)", ZAV_CHECKED(&zavActor::ScriptFields::ActorType));
    conv("int &ImpactType(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::ImpactType>));
    conv("int &ModelVariation(void)", ZAV_CHECKED(&zavActor::ScriptFields::ModelVariation));
    conv("uint &Flags(void)", ZAV_CHECKED(&zavActor::ScriptFields::Flags));
    conv("const uint SpawnFlags1(void) const", ZAV_CHECKED(&zavActor::SpawnFlags1));
    conv("const uint SpawnFlags2(void) const", ZAV_CHECKED(&zavActor::SpawnFlags2));
    conv("const uint SpawnFlags3(void) const", ZAV_CHECKED(&zavActor::SpawnFlags3));
    conv("const int TID(void) const", ZAV_CHECKED(&zavActor::TID));
    conv("float &Radius(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Radius>));
    conv("float &Height(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Height>));
    conv("float &StepHeight(void)", ZAV_CHECKED(&zavActor::ScriptFields::StepHeight));
    conv("float &WallRadius(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::WallRadius>));
    conv("float &Gravity(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Gravity>));
    conv("float &Friction(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::Friction>));
    conv("float &AnimSpeed(void)", ZAV_CHECKED(&zavActor::ScriptFields::AnimSpeed));
    conv("float &BounceDamp(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::BounceDamp>));
    conv("float &FloorHeight(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::FloorHeight>));
    conv("float &CeilingHeight(void)", ZAV_CHECKED(&zavObjectField<&zavWorldObject::ScriptFields::CeilingHeight>));
    conv("const int SectorIndex(void)", ZAV_CHECKED(&zavActor::SectorIndex));
    conv("const int AreaID(void) const", ZAV_CHECKED(&zavActor::AreaID));
    conv("bool InstanceOf(const zStr &in) const", ZAV_CHECKED(&Actor_InstanceOf));
    conv("void PlaySound(const zStr &in)", ZAV_CHECKED(&Actor_PlaySound));
    conv("void PlaySoundWithLookupID(const int)", ZAV_CHECKED(&Actor_PlaySoundWithLookupID));
    conv("void StopSound(void)", ZAV_CHECKED(&zavActor::StopSounds));
    conv("void StopLoopingSounds(void)", ZAV_CHECKED(&zavActor::StopLoopingSounds));
    conv("const int GameTicks(void) const", ZAV_CHECKED(&zavActor::GameTicks));
    conv("zAnimState &AnimState(void)", ZAV_CHECKED(&zavActor::ScriptFields::AnimState));
    conv("zRenderModel @+RenderModel(void)", ZAV_CHECKED(&Actor_RenderModel));
    conv("const bool InWater(void)", ZAV_CHECKED(&zavActor::InWater));
    b.MethodConv(
        t, "bool CheckPosition(const zVec3 &in)",
        asFUNCTION((zavChecked<static_cast<bool (zavActor::*)(const zavVec3 &)>(&zavActor::CheckPosition)>::Call)),
        asCALL_CDECL_OBJLAST,
        "a trial of the move straight from the actor's origin to the point, sliding off walls and actors as its "
        "moves do; true when the trial's last slide went its whole way, as one into a wall head-on does (nothing "
        "is left to slide): it does not say the point is reached. The actor stays where it is");
    b.MethodConv(
        t, "bool CheckPosition(const float, const float)",
        asFUNCTION((zavChecked<static_cast<bool (zavActor::*)(float, float)>(&zavActor::CheckPosition)>::Call)),
        asCALL_CDECL_OBJLAST,
        "CheckPosition of the point toward the yaw (radians, 0 along +y, as Yaw()) the second number times the "
        "actor's radius away, on the level of its origin");
    conv("float GetTurnYaw(const zVec3 &in)", ZAV_CHECKED(&zavActor::GetTurnYaw));
    conv("float GetAvoidanceAngle(const zVec3 &in, const float)", ZAV_CHECKED(&zavActor::GetAvoidanceAngle));
    conv("const float GetWaterHeight(void)", ZAV_CHECKED(&zavActor::GetWaterHeight));
    conv("const bool CanSee(zActor@+, const uint = 0)", ZAV_CHECKED(&Actor_CanSee));
    conv("uint &ClipFlags(void)", ZAV_CHECKED(&zavActor::ScriptFields::ClipFlags));
    conv("zDictMem @Definition(void)", ZAV_CHECKED(&zavActor::Definition));
    conv("bool OnGround(void)", ZAV_CHECKED(&zavActor::OnGround));
    conv("const int GetWaterLevel(void)", ZAV_CHECKED(&zavActor::GetWaterLevel));
    conv("zActor @+CastToActor(void)", ZAV_CHECKED(&Actor_CastToActor));
    conv("zAI @+CastToAI(void)", ZAV_CHECKED(&Actor_CastToAI));
    conv("void SpawnProjectile(const zStr &in, const zVec3 &in, const zVec3 &in, const float)",
         ZAV_CHECKED(&Actor_SpawnProjectile));
    conv("void MeleeObject(const zStr &in, const zVec3 &in, const float)", ZAV_CHECKED(&Actor_MeleeObject));
    conv("void SpawnFx(const zStr &in, const zVec3 &in)", ZAV_CHECKED(&Actor_SpawnFx));
    conv("void SpawnFx(const zStr &in, const zVec3 &in, const zQuat &in)", ZAV_CHECKED(&Actor_SpawnFxRotated));
    conv("zVec3 GetTransformedVector(const zVec3 &in)", ZAV_CHECKED(&zavActor::GetTransformedVector));
    // Squared, as the engine compares it: a radius r is met by "< r * r".
    static const char *const DISTANCE_HELP =
        "the squared distance from the centre (origin raised by half the height) to the point";
    b.MethodConv(t, "float DistanceToPoint(const zVec3 &in)",
                 asFUNCTION((zavChecked<static_cast<float (zavWorldObject::*)(const zavVec3 &) const>(
                                 &zavWorldObject::DistanceToPoint)>::Call)),
                 asCALL_CDECL_OBJLAST, DISTANCE_HELP);
    b.MethodConv(t, "float DistanceToPoint(const float, const float, const float)",
                 asFUNCTION((zavChecked<static_cast<float (zavWorldObject::*)(float, float, float) const>(
                                 &zavWorldObject::DistanceToPoint)>::Call)),
                 asCALL_CDECL_OBJLAST, DISTANCE_HELP);
    conv("void InflictGenericDamage(zActor@+, const int)", ZAV_CHECKED(&Actor_InflictGenericDamage));
    conv(
        "void InteractActorsAtPosition(const zVec3 &in, const zStr &in, const float = 0, const float = 0, "
        "const float = 0, const float = 0)",
        ZAV_CHECKED(&Actor_InteractActorsAtPosition));
    conv("zScriptObject @+ScriptObject(void)", ZAV_CHECKED(&Actor_ScriptObject));
    conv("void MoveToPosition(const float, const float)", ZAV_CHECKED(&zavActor::MoveToPosition));
    conv("bool RandomDecision(const int)", ZAV_CHECKED(&zavActor::RandomDecision));
    conv("void SetPosition(const zVec3 &in)", ZAV_CHECKED(&zavActor::SetPosition));
    conv("const int16 SpawnParams(const int) const", ZAV_CHECKED(&zavActor::SpawnParams));
    conv("const float GetCeilingHeight(void)", ZAV_CHECKED(&zavActor::GetCeilingHeight));
    conv("const float GetFloorHeight(void)", ZAV_CHECKED(&zavActor::GetFloorHeight));
    conv("void RunFxEvent(const zStr &in)", ZAV_CHECKED(&Actor_RunFxEvent));
    // The trace stops at walls, so a point outside the level answers with
    // the sector the way toward it ends in, as a spawn there needs.
    b.MethodConv(t, "const int GetSectorIndexAtLocation(const zVec3 &in, uint = 0)",
                 ZAV_CHECKED(&zavActor::GetSectorIndexAtLocation), asCALL_CDECL_OBJLAST,
                 "the sector a straight move of the actor from its origin toward the point ends in: the point's "
                 "own when nothing stops it, else the one where a wall or step stops it; never -1 for an actor in "
                 "a sector, even for a point outside the level; the CF_ bits given are taken out of its clip mask");
    conv("void MarkPersistentBit(const bool)", ZAV_CHECKED(&zavActor::MarkPersistentBit));
    conv("const bool IsPersistentMarked(void)", ZAV_CHECKED(&zavActor::IsPersistentMarked));
    conv("void SetHeadTrackTarget(zActor@+)", ZAV_CHECKED(&Actor_SetHeadTrackTarget));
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

    b.ObjectType("zScriptObject", 0, zavScriptTypeFlags<zavScriptObject>(STK_COUNTED_REF));
    Counted(b, "zScriptObject", asFUNCTION(ScriptObject_AddRef), asFUNCTION(ScriptObject_Release));
    b.Property("zScriptObject", "ref @obj", zavScriptObject::HandleOffset());

    const char *actorTypes[] = {"zActor", "zPuppet", "zWeapon", "zAI"};
    for (const char *t : actorTypes) {
        b.ObjectType(t, 0, zavScriptTypeFlags<zavActor>(STK_COUNTED_REF));
        Counted(b, t, asFUNCTION(Actor_AddRef), asFUNCTION(Actor_Release));
    }
    for (const char *t : actorTypes) {
        RegisterActorMethods(b, t);
    }

    const auto conv = [&](const char *t, const char *decl, const asSFuncPtr &f) {
        b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST);
    };
    conv("zWeapon", "zVec3 TransformToOwnerPosition(void)", ZAV_CHECKED(&Weapon_TransformToOwner));
    conv("zWeapon", "zVec3 TransformToOwnerPosition(const zVec3 &in)", ZAV_CHECKED(&Weapon_TransformOffsetToOwner));
    conv("zWeapon", "void FireProjectile(const zStr &in, const float, const float, const float, const bool = false)",
         ZAV_CHECKED(&Weapon_FireProjectile));

    conv("zActor", "const bool CanSee(zPuppet@+, const uint = 0)", ZAV_CHECKED(&Actor_CanSee));

    conv("zPuppet", "float &ViewHeight(void)", ZAV_CHECKED(&Puppet_ViewHeight));
    conv("zPuppet", "float &RecoilPitch(void)", ZAV_CHECKED(&Puppet_RecoilPitch));
    conv("zPuppet", "const float LandingViewOffset(void) const", ZAV_CHECKED(&Puppet_LandingViewOffset));
    conv("zPuppet", "uint &PlayerFlags(void)", ZAV_CHECKED(&Puppet_PlayerFlags));
    conv("zPuppet", "void QuietNoiseAlert(void)", ZAV_CHECKED(&Puppet_QuietNoiseAlert));
    conv("zPuppet", "void LoudNoiseAlert(void)", ZAV_CHECKED(&Puppet_LoudNoiseAlert));

    conv("zAI", "uint &AIFlags(void)", ZAV_CHECKED(&AI_Flags));

    b.Enum("EnumAnimStateFlags", s_animStateFlags);
    b.Enum("EnumActorFlags", s_actorFlags);
    b.Enum("EnumPlayerFlags", s_playerFlags);
    b.Enum("EnumAIFlags");
    for (const zavAIScriptFlag &f : aiScriptFlags) {
        b.EnumValue("EnumAIFlags", f.name, static_cast<int>(f.value));
    }
    b.Enum("EnumImpactType", s_impactTypes);
}

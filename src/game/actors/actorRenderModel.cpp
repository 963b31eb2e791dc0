/*
 * Connects an actor to the model that draws it. A render model works through an owner object, and
 * the one implemented here holds the actor and reads its transform, flags, head turn and animation
 * state afresh on each query, so the model has no actor state to keep in step. Requests also go
 * the other way: the model can start an animation or add and remove trails on the actor.
 * CreateActorRenderModel builds the model and owner as a pair and DestroyActorRenderModel takes
 * both apart, so a model made by the first should end in the second.
 */
#include "game/actors/actorRenderModel.h"

#include <climits>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "framework/object.h"
#include "game/actors/actor.h"
#include "game/animation/animation.h"
#include "game/base/runState.h"
#include "game/effects/trailManager.h"
#include "game/world/sector.h"
#include "renderer/modelManager.h"

// The render model keeps its own copies of these bits; they must agree.
static_assert(zavRenderModelOwner::OWNER_DISABLED == AF_DISABLED, "actor flag");
static_assert(zavRenderModelOwner::OWNER_STATIONARY == AF_STATIONARY, "actor flag");
static_assert(zavRenderModelOwner::OWNER_ALLOWTINYENEMYCHEAT == AF_ALLOWTINYENEMYCHEAT, "actor flag");
static_assert(zavRenderModelOwner::CHEAT_BIGHEADS == GCF_BIGHEADS, "cheat flag");
static_assert(zavRenderModelOwner::CHEAT_TINYENEMIES == GCF_TINYENEMIES, "cheat flag");
static_assert(zavRenderModelOwner::ANIM_BLEND == zavAnimState::ANF_BLEND, "animation flag");
static_assert(zavRenderModelOwner::ANIM_LOOP == zavAnimState::ANF_LOOP, "animation flag");
static_assert(zavRenderModelOwner::ANIM_ROOTMOTION == zavAnimState::ANF_ROOTMOTION, "animation flag");
static_assert(zavRenderModelOwner::HEAD_REVERSECONCAT == HTN_REVERSECONCAT &&
                  zavRenderModelOwner::HEAD_TURNFLIPDIR == HTN_TURNFLIPDIR &&
                  zavRenderModelOwner::HEAD_TURNAXIS_X == HTN_TURNAXIS_X &&
                  zavRenderModelOwner::HEAD_TURNAXIS_Y == HTN_TURNAXIS_Y &&
                  zavRenderModelOwner::HEAD_TURNAXIS_Z == HTN_TURNAXIS_Z &&
                  zavRenderModelOwner::HEAD_TILTFLIPDIR == HTN_TILTFLIPDIR &&
                  zavRenderModelOwner::HEAD_TILTAXIS_X == HTN_TILTAXIS_X &&
                  zavRenderModelOwner::HEAD_TILTAXIS_Y == HTN_TILTAXIS_Y &&
                  zavRenderModelOwner::HEAD_TILTAXIS_Z == HTN_TILTAXIS_Z,
              "head-track node flags");

namespace {

// Frame counts are unsigned in the animation but int in the pose. A plain cast could turn a huge
// count negative; here 3000000000 becomes 2147483647.
int ClampFrames(uint32_t n) { return n > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

// ---- the owner ----

void *zavActorRenderOwner::operator new(size_t size) {
    // zavMalloc takes an int, so a larger size would be changed by the cast and the block would
    // not match the object.
    zavCheck(size <= static_cast<size_t>(INT_MAX));
    return zavMalloc(static_cast<int>(size), &g_heapObject);
}

void zavActorRenderOwner::operator delete(void *ptr) { zavFree(ptr); }

zavQuat zavActorRenderOwner::Rotation() const { return m_pActor->Rotation(); }

zavVec3 zavActorRenderOwner::Origin() const { return m_pActor->Origin(); }

zavVec3 zavActorRenderOwner::Scale() const {
    // fxScale starts as zero and gets the actor's scale only when an event starts, so it may be
    // used only while bFxActive is set. An event that never scales therefore leaves the size
    // unchanged.
    return m_pActor->FxState().bFxActive ? m_pActor->FxState().fxScale : m_pActor->Scale();
}

uint32_t zavActorRenderOwner::Flags() const { return m_pActor->Flags(); }

uint32_t zavActorRenderOwner::CheatFlags() const { return runState.CheatFlags(); }

bool zavActorRenderOwner::Deformation(float &value) const { return m_pActor->BodyDecay(value); }

bool zavActorRenderOwner::HasSpawnRecord() const { return m_pActor->SpawnRecord() != nullptr; }

int zavActorRenderOwner::SpawnTextureVariant() const {
    // Zero is also the answer without a spawn record; HasSpawnRecord tells the two cases apart.
    return m_pActor->SpawnRecord() != nullptr ? m_pActor->SpawnRecord()->TextureVariant() : 0;
}

int zavActorRenderOwner::SpawnActivation() const {
    return m_pActor->SpawnRecord() != nullptr ? m_pActor->SpawnRecord()->Activation() : 0;
}

int zavActorRenderOwner::ModelVariation() const { return m_pActor->ModelVariation(); }

bool zavActorRenderOwner::HeadTrack(zavRenderHeadTrack &out) const {
    const headTrackInfo_s *info = m_pActor->HeadTrack();
    if (info == nullptr) {
        return false;
    }
    out.minNode = info->minHeadNode;
    out.maxNode = info->maxHeadNode;
    // Borrowed, not copied: the pointer is good only while the actor's head-track info keeps this
    // array unchanged.
    out.nodeFlags = info->nodeFlags.Data();
    out.numNodeFlags = static_cast<int>(info->nodeFlags.Length());
    out.bigHeadScale = info->bigHeadScale;
    out.turn = m_pActor->HeadTurnAngle();
    out.tilt = m_pActor->HeadTiltAngle();
    out.blend = m_pActor->HeadTrackBlend();
    return true;
}

// On false nothing in out has been written, so the caller must not read it.
bool zavActorRenderOwner::AnimPose(zavRenderAnimPose &out) const {
    const zavAnimState &s = m_pActor->AnimState();
    if (s.Anim() == nullptr) {
        return false;
    }
    out.frame = s.CurrentFrame();
    out.nextFrame = s.NextFrame();
    out.numFrames = ClampFrames(s.Anim()->numFrames);
    out.deltaTime = s.DeltaTime();
    // The previous-frame fields below are filled in either way; they describe a real animation
    // only when this is true.
    out.hasPrevious = s.PrevAnim() != nullptr;
    out.prevFrame = s.PrevFrame();
    out.prevNextFrame = s.PrevNextFrame();
    out.blendFactor = s.BlendFactor();
    out.flags = s.Flags();
    out.prevFlags = s.PrevFlags();
    return true;
}

// With previous set, the lookup goes to the animation being blended from, which may be absent; a
// default quaternion is then returned instead of following a null pointer.
zavQuat zavActorRenderOwner::AnimRotation(bool previous, int frame, int node) const {
    const zavAnimState &s = m_pActor->AnimState();
    const zavAnimation *a = previous ? s.PrevAnim() : s.Anim();
    return a != nullptr ? a->GetFrameRotation(frame, node) : zavQuat();
}

zavVec3 zavActorRenderOwner::AnimTranslation(bool previous, int frame, int node) const {
    const zavAnimState &s = m_pActor->AnimState();
    const zavAnimation *a = previous ? s.PrevAnim() : s.Anim();
    return a != nullptr ? a->GetFrameTranslation(frame, node) : zavVec3(0.0f, 0.0f, 0.0f);
}

animBlock_s *zavActorRenderOwner::LoadAnimFile(const zavStr &name) { return zavAnimManager::Load(name.c_str()); }

bool zavActorRenderOwner::FirstAnimId(const animBlock_s *file, int &id) const {
    // The tests run left to right, so file is known to be non-null before its fields are read, and
    // entry 0 exists once all have passed. On false, id keeps its old value.
    if (file == nullptr || !file->loaded || file->numAnimations <= 0 || file->animations == nullptr) {
        return false;
    }
    id = file->animations[0].id;
    return true;
}

void zavActorRenderOwner::StartFirstAnim(const animBlock_s *file, uint32_t animFlags) {
    if (file == nullptr || file->numAnimations <= 0 || file->animations == nullptr) {
        return;
    }
    m_pActor->StartAnimation(&file->animations[0], m_pActor->AnimSpeed(), animFlags);
}

void zavActorRenderOwner::AddTrail(const zavStr &name, int node) {
    if (m_pActor->SpawnFlags2() & SF2_NOTRAILS) {
        return;
    }
    trailManager.SpawnTrail(name, m_pActor, node);
}

int zavActorRenderOwner::NumAttachedTrails() const { return zavTrailManager::NumAttachedTrails(m_pActor); }

void zavActorRenderOwner::RemoveAttachedTrails() { trailManager.RemoveAttachedTrails(m_pActor); }

// ---- the animation state's hook ----

animBlock_s *ActorRenderModel_AnimFile(const zavActor *owner) {
    // An actor may have no render model, so callers must be ready for null even with a valid
    // owner.
    const zavRenderModel *rm = owner != nullptr ? owner->RenderModel() : nullptr;
    return rm != nullptr ? rm->InitialAnim() : nullptr;
}

const char *ActorRenderModel_ModelName(const zavActor *owner) {
    const zavRenderModel *rm = owner != nullptr ? owner->RenderModel() : nullptr;
    // The text belongs to the model's name string; callers must not free it.
    return rm != nullptr && rm->Model() != nullptr ? rm->Model()->Name().c_str() : nullptr;
}

void ActorRenderModel_RemoveTrailEffect(zavActor *owner) {
    zavRenderModel *rm = owner != nullptr ? owner->RenderModel() : nullptr;
    if (rm != nullptr) {
        rm->RemoveTrailEffect();
    }
}

// ---- creation ----

zavRenderModel *CreateActorRenderModel(zavActor *actor, const char *className, const zavStr &model,
                                       const zavStr &anim) {
    zavObject *object = zavRTTI::CreateObject(className);
    if (object == nullptr) {
        return nullptr;
    }
    // The class name can produce any registered object, and the static_cast below is valid only
    // for a zavRenderModel. Anything else is deleted here, since nobody else holds it.
    if (!object->InstanceOf(&zavRenderModel::Type)) {
        delete object;
        return nullptr;
    }
    auto *rm = static_cast<zavRenderModel *>(object);
    // The owner goes in before SetModel, so a query made while the model is being set up already
    // has an actor to answer it.
    rm->SetOwner(new zavActorRenderOwner(actor));
    rm->SetModel(model, anim);
    return rm;
}

void DestroyActorRenderModel(zavRenderModel *&model) {
    if (model == nullptr) {
        return;
    }
    zavRenderModel *rm = model;
    // The parameter refers to the caller's own pointer. Clearing it first means that code reached
    // during the teardown finds null there, and a repeated call returns early.
    model = nullptr;
    // Fetched before SetOwner(nullptr) drops the link; otherwise the owner could no longer be
    // found to delete. It stays attached through Clear and is deleted last, after the model that
    // uses it.
    zavRenderModelOwner *owner = rm->Owner();
    rm->Clear();
    rm->SetOwner(nullptr);
    delete rm;
    delete owner;
}

zavActor *RenderModelActor(const zavRenderModel *model) {
    if (model == nullptr) {
        return nullptr;
    }
    // The cast gives null for a model with no owner or with another kind of owner, so such models
    // simply have no actor.
    const auto *owner = dynamic_cast<const zavActorRenderOwner *>(model->Owner());
    return owner != nullptr ? owner->Actor() : nullptr;
}

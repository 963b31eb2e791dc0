// The actor's side of its render model. The render model (renderer/renderModel.h)
// reads its owner only through zavRenderModelOwner; zavActorRenderOwner is
// that owner for an actor: placement, scale (actor effects, tiny enemies, AI
// squash), spawn record, head tracking, the animation state's poses, the
// initial animation and attached trails. The animation state reads the actor's
// render model through the ActorRenderModel_ functions below.
//
//   zavRenderModel *rm = CreateActorRenderModel(actor, "zavRenderModel", model, anim);
//   ...
//   DestroyActorRenderModel(rm);        // Clear, delete, owner gone; rm = null
//   zavActor *a = RenderModelActor(rm);   // the actor of an actor's render model
//
// Main thread only.
#pragma once

#include <cstddef>

#include "framework/str.h"
#include "game/actors/animState.h"
#include "renderer/renderModel.h"

class zavActor;

// Reads one actor for its render model; owned with the render model by
// CreateActorRenderModel / DestroyActorRenderModel.
class zavActorRenderOwner : public zavRenderModelOwner {
public:
    explicit zavActorRenderOwner(zavActor *actor) : m_pActor(actor) {}

    // From the "object" heap, like the render model it serves.
    static void *operator new(size_t size);
    static void operator delete(void *ptr);

    zavQuat Rotation() const override;
    zavVec3 Origin() const override;
    zavVec3 Scale() const override;
    uint32_t Flags() const override;
    uint32_t CheatFlags() const override;
    // The actor's BodyDecay: only the AI's bodies decay.
    bool Deformation(float &value) const override;
    bool HasSpawnRecord() const override;
    int SpawnTextureVariant() const override;
    int SpawnActivation() const override;
    int ModelVariation() const override;
    bool HeadTrack(zavRenderHeadTrack &out) const override;
    bool AnimPose(zavRenderAnimPose &out) const override;
    zavQuat AnimRotation(bool previous, int frame, int node) const override;
    zavVec3 AnimTranslation(bool previous, int frame, int node) const override;
    animBlock_s *LoadAnimFile(const zavStr &name) override;
    bool FirstAnimId(const animBlock_s *file, int &id) const override;
    void StartFirstAnim(const animBlock_s *file, uint32_t animFlags) override;
    // Nothing when bit 0x4 of the actor's second spawn flag word is set.
    void AddTrail(const zavStr &name, int node) override;
    int NumAttachedTrails() const override;
    void RemoveAttachedTrails() override;

    zavActor *Actor() const { return m_pActor; }

private:
    zavActor *m_pActor;
};

// What the animation state reads of an actor's render model: its initial
// animation file (null without one), its model's name (null without a
// render model or model), and the removal of its trails.
animBlock_s *ActorRenderModel_AnimFile(const zavActor *owner);
const char *ActorRenderModel_ModelName(const zavActor *owner);
void ActorRenderModel_RemoveTrailEffect(zavActor *owner);

// A render model of class className ("zavRenderModel" or
// "zavRenderModelMorph") owned by actor, with SetModel (model, anim) done;
// null when the class cannot be created.
zavRenderModel *CreateActorRenderModel(zavActor *actor, const char *className, const zavStr &model, const zavStr &anim);
// Clears and deletes a render model made by CreateActorRenderModel with its
// owner; model becomes null. Nothing for null.
void DestroyActorRenderModel(zavRenderModel *&model);
// The actor owning a render model made by CreateActorRenderModel, else null.
zavActor *RenderModelActor(const zavRenderModel *model);

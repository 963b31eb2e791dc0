// zavActor: the world object the game places and drives. Everything spawned
// from a map's actor records or by class name is an actor or a subclass of
// it. It carries a definition (the actor type's key/value block), health,
// type and flag words, clip flags for the collision model, the map spawn
// record with its flags and parameters, an animation state, a render model,
// a script object whose callbacks it calls at fixed points, footstep sounds,
// head tracking, a delayed activation and the damage, death, activation and
// level events.
//
//   zavActor *a = zavActorFactory::Spawn(12, x, y, z, yaw);   // definition read
//   a->OnBeginLevel();                 // for every actor when the level starts
//   zavWorldObject::InflictDamageByName("bullet", a, shooter);
//   a->Tick();                         // once per game tick, from the object loop
//   if (a->CheckPosition(goal)) ...    // a trial move; the actor stays put
//   a->Remove();                       // model, script and references go at once
//
// Definitions and spawn records come from outside (mods, maps): missing keys
// keep their defaults and nothing read from them is used as an index
// unchecked. Moves go through the world objects' collision hook; the tick
// reads the game's extended draw distance and the render model's bounds.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/str.h"
#include "game/actors/actorFx.h"
#include "game/actors/animState.h"
#include "game/collision/cmodel.h"
#include "game/world/worldObject.h"

class zavActor;
class zavRenderModel;
struct zavSpawnRecord;

// Bits of the spawn record's second flag word (spawnFlags2) read after the spawn.
enum : uint32_t {
    SF2_NOTRAILS = 0x4,             // the animation's trail actions spawn no trail
    SF2_HIDDENINCINEMATIC = 0x800,  // not drawn while the view is a cinematic camera's
};

// One clip flag and the definition key that sets it.
struct zavClipFlagKey {
    uint32_t bit;
    const char *key;
};
// The 26 keys, in the order they are read.
extern const zavClipFlagKey actorClipFlagKeys[26];

// Shared head-tracking limits and nodes, one per "headTrackDefinition" name.
// nodeFlags holds one HTN_ word per node from minHeadNode up.
struct headTrackInfo_s {
    float eyeHeight = 0;
    float turnOffset = 0;
    float maxTurn = 0;
    float maxTurnSpeed = 0;
    float minLookUp = 0;
    float minLookDown = 0;
    float minLookSpeed = 0;
    float bigHeadScale = 0;
    int minHeadNode = 0;
    int maxHeadNode = 0;
    zavArray<uint32_t> nodeFlags;
    zavStr name;
};

enum : uint32_t {
    HTN_REVERSECONCAT = 0x1,
    HTN_TURNFLIPDIR = 0x2,
    HTN_TURNAXIS_X = 0x4,
    HTN_TURNAXIS_Y = 0x8,
    HTN_TURNAXIS_Z = 0x10,
    HTN_TILTFLIPDIR = 0x20,
    HTN_TILTAXIS_X = 0x40,
    HTN_TILTAXIS_Y = 0x80,
    HTN_TILTAXIS_Z = 0x100,
};

// The game's head-tracking records; they live until the game's stop.
zavHashList<headTrackInfo_s> &HeadTrackTable();
// The HTN_ word of one "nodeInfo" entry: the flag names it lists, separated by
// blanks, commas or '|'; unknown words are ignored.
uint32_t ParseHeadTrackNodeFlags(const char *text);

// The script object bound to an actor; the script system's objects are made
// by the script system through the game.scripts slot. An object whose script class
// lacks a callback does nothing when it is called. The pawn's and the weapons'
// callbacks do nothing here: the script system's pawn and weapon kinds
// override them.
class zavActorScript {
public:
    virtual ~zavActorScript() = default;
    // Lets go of the script instance before the object is disposed of.
    virtual void ReleaseInstance() = 0;
    // The actor is done with the object: deleted, unless a script still holds
    // it by handle (the script system's objects then go with the last one).
    virtual void Dispose() { delete this; }

    virtual void OnTick() = 0;
    virtual void OnBeginLevel() = 0;
    virtual void OnSpawn() = 0;
    virtual void OnPostBeginLevel() = 0;
    virtual void OnEndLevel() = 0;
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() = 0;
    virtual void OnDamage(zavActor *instigator, zavDict *def, int amount) = 0;
    virtual void OnDeath(zavActor *killer, zavDict *def) = 0;
    virtual void OnSleep() = 0;
    virtual void OnWake() = 0;
    virtual void OnTouch(zavActor *toucher) = 0;
    virtual void OnRestore() = 0;
    virtual void OnCollide(zavCModel *cmodel) = 0;

    // The function "void name(zActor@, float, float, float, float)" of the
    // module the script object's class lives in, found by name (the name
    // comes from data: it is never parsed); null when the module has none.
    virtual void *FindModuleFunction(const char *name) = 0;
    // Calls a function FindModuleFunction returned with (actor, a, b, c, d);
    // false when it could not be executed.
    virtual bool CallModuleFunction(void *function, zavActor *actor, float a, float b, float c, float d) = 0;

    // An animation action whose type names a script function: whether it
    // names one (it was called when it did). Here the game's own lookup: the
    // type's definition (SetAnimActionDefinitions) names decl, and
    // the module's function decl (FindModuleFunction) is called with the owner and the action's four arguments.
    virtual bool CallAnimAction(const animAction_s &action, zavActor *owner);

    // The pawn's callbacks. OnArmorDamage: true when the callback ran or the
    // script has none; false when the call failed.
    virtual void OnPickup(zavActor * /*pickup*/) {}
    virtual bool OnArmorDamage(zavActor * /*instigator*/, zavDict * /*def*/, int /*amount*/) { return true; }
    virtual void OnEnterWater() {}

    // The player's weapons' callbacks.
    virtual void OnBeginFire() {}
    virtual void OnFire() {}
    virtual void OnEndFire() {}
    virtual void OnLower() {}
    virtual void OnRaise() {}
    virtual void OnHoldster() {}
};

// What a trial move of an actor comes to (CheckPosition): whether it gets
// all the way, and the clip result bits of the move. An actor asks the
// collision model unless one of these is put on it (AnswerTrialMovesWith).
class zavTrialMoves {
public:
    virtual ~zavTrialMoves() = default;
    virtual bool Clear(zavActor *actor, const zavVec3 &movement, uint32_t mask, uint32_t &hitFlags) = 0;
};

class zavActor : public zavWorldObject {
    ZAV_CLASS_PROTOTYPE(zavActor);

public:
    static constexpr int NUM_ACTOR_PARAMS = 8;
    static constexpr int NUM_FOOTSTEP_SOUNDS = 10;

    zavActor();
    // Drops the activator and head-track target references (and a script
    // object that Remove never released).
    ~zavActor() override;

    // Spawn routine: reads the definition, makes the script object, calls
    // OnSpawn, sets the rotation and head tracking.
    void Spawn();

    // Per-tick life: sleeping beyond the player's view, actor effects,
    // movement and head tracking, world bounds, the delayed activation, the
    // rotation, floor alignment, animation, bbox, the script's OnTick.
    void Tick() override;
    void Remove() override;
    void PrintInfo(FILE *f) override;
    // "actor of type 10 (zavAI, defs/actors/enemies.txt)".
    zavStr Describe() const override;

    void OnTouch(zavWorldObject *toucher) override;
    void OnDamage(zavWorldObject *instigator, zavDict *def, int amount) override;
    void OnActivate(zavWorldObject *instigator) override;
    void OnDeactivate(zavWorldObject *instigator) override;
    bool OnCollide(zavCModel *cmodel) override;
    void OnOutOfBounds() override;
    // 0 also in shallow water.
    int GetWaterLevel() override;
    // Adds the spawn flags' masks and the clip flags' wall radius and
    // restricted areas.
    uint32_t MoveToMask(uint32_t mask) const override;
    zavBBox SweepBox() const override { return m_bbox; }
    bool RidesMovingFloor() const override;
    uint32_t ActorFlags() const override { return m_flags; }
    float SweepBottom() const override { return m_bottomOffset; }
    float FloorSnapHeight() const override { return m_stepHeight; }
    float CeilingFitHeight() const override { return m_baseHeight; }
    bool HasHeadTrack() const override { return m_pHeadTrack != nullptr; }
    // The line of sight through the collision model (CanSee).
    bool Sees(zavGameObject *other, int clipFlags) override;

    virtual void OnDeath(zavWorldObject *killer, zavDict *def);
    virtual void OnBeginLevel();
    virtual void OnPostBeginLevel();
    virtual void OnEndLevel();
    // Friction, gravity, sliding and bouncing, then the move when the actor
    // is fast enough.
    virtual void UpdateMovement();
    virtual void OnSleep();
    virtual void OnWake();
    virtual void OnRestore();
    // The time a dead body has lain, which flattens it as it decays; false
    // for actors whose bodies do not decay (all but the AI's).
    virtual bool BodyDecay(float & /*time*/) const { return false; }
    // Replaces any script object the actor had.
    virtual void CreateScriptObject(const zavStr &className);
    // CreateScriptObject of a kind with a script factory of its own: takes
    // script (made by that factory) in place of any script object the actor
    // had; without one the actor makes its own kind.
    void AdoptScriptObject(zavActorScript *script, const zavStr &className);

    // Definition readers (called by Spawn).
    void ParseClipFlags();
    void ReadFootstepSounds();
    void ReadHeadTrackDefinition();
    // The actor flags the spawn flag words grant (solid, snap to floor,
    // shadow ...): from a map's record, or from the definition's
    // spawnFlags1..3 for an actor that no map placed.
    void ApplySpawnFlags();

    // Takes the placement of a map actor record; also remembers the record.
    void InitFromSpawnRecord(zavSpawnRecord *record);
    // Flags and the held first pose of a triggered actor, at level begin.
    void SetupActivation();
    // The world's trigger: activates now or after the record's delay.
    void Trigger(zavWorldObject *activator);
    // The footstep sound of the surface under the actor.
    void PlayFootstep();
    // Pushes the actor away from 'from'.
    void ApplyKnockback(float force, const zavVec3 &from);
    // Makes the actor effect event of that name current (fxScale starts from
    // vScale); an unknown name leaves the running event alone.
    void StartFxEvent(const char *name);
    // One tick of the running actor effect; nothing when stale or idle.
    void UpdateFx();

    // Movement (actorMove.cpp).
    // One move by vMovement through the collision model.
    void Move();
    // Turns qRotation toward the floor's slope (AF_ALIGNTOFLOOR).
    void AlignToFloor();
    // Turns and tilts the head toward the head-track target, or relaxes it.
    void UpdateHeadTrack();
    // Sleeps beyond the player's view plus sleepRange, wakes inside it.
    void UpdateSleep();

    // Script helpers.
    // A local offset scaled, turned by yaw and ground rotation, in the world.
    zavVec3 GetTransformedVector(const zavVec3 &offset) const;
    void SpawnFx(const zavStr &name, const zavVec3 &offset);
    void SpawnFx(const zavStr &name, const zavVec3 &offset, const zavQuat &rotation);
    // Where and how SpawnProjectile starts its effect: at the point where the
    // sweep from the actor toward the transformed offset stopped (never beyond
    // a wall), in the sector it reached, aimed at 30.72 above target with the
    // pitch held to maxPitch.
    struct projectileStart_s {
        zavVec3 origin;
        zavQuat rotation;
        zavSector *sector;
    };
    projectileStart_s ProjectileStart(const zavVec3 &offset, const zavVec3 &target, float maxPitch);
    void SpawnProjectile(const zavStr &name, const zavVec3 &offset, const zavVec3 &target, float maxPitch);
    // Damages the solid actors of other types within radius (x 10.24) of the offset.
    void MeleeObject(const zavStr &damageName, const zavVec3 &offset, float radius);
    // Calls the script function "void name(zActor@, float x4)" for every
    // solid actor around position.
    void InteractActorsAtPosition(const zavVec3 &position, const zavStr &function, float a = 0, float b = 0,
                                  float c = 0, float d = 0);
    // Whether the actor can move straight to position; the actor stays put.
    bool CheckPosition(const zavVec3 &position);
    // Answers the actor's trial moves in place of the collision model, for
    // a test's geometry of its own: walls and actors only turn a trial move
    // aside. Null: the collision model.
    void AnswerTrialMovesWith(zavTrialMoves *moves) { m_pTrialMoves = moves; }
    // The collision model's answer to a trial move by movement with mask,
    // which CheckPosition asks when no trial answers are put on the actor;
    // the actor stays put (filed again where it stands).
    bool ModelTrialMove(const zavVec3 &movement, uint32_t mask, uint32_t &hitFlags);
    // Toward angle, distance radii away.
    bool CheckPosition(float angle, float distance);
    // Where a move by movement would take the actor, which stays put; false
    // when it would not get away from its origin at all.
    bool ProbeMove(const zavVec3 &movement, zavVec3 &reached);
    bool IsAreaBlocked(const zavVec3 &point, float radius);
    bool IsAreaBlockedAtOrigin(float radius) { return IsAreaBlocked(m_vOrigin, radius); }
    // Writes the first clear spot on rings around the origin and returns
    // false; writes the origin and returns true when there is none.
    bool FindClearSpot(zavVec3 &out, float distance);
    // Signed turn in [-pi, pi] from the yaw to the heading toward point.
    float GetTurnYaw(const zavVec3 &point) const;
    float GetAvoidanceAngle(const zavVec3 &point, float distance);
    // Advances the game's random seed; bits 1 is always true.
    bool RandomDecision(int bits);
    void InflictGenericDamage(zavWorldObject *instigator, int amount) { OnDamage(instigator, nullptr, amount); }
    void RunFxEvent(const char *name) { StartFxEvent(name); }

    // Keeps the first model set: later calls do nothing.
    void SetModel(const zavStr &model, const zavStr &anim);
    bool HasModel() const { return m_bHasModel; }
    const zavStr &ModelName() const { return m_modelName; }
    const zavStr &ModelAnim() const { return m_modelAnim; }
    // "zavRenderModelMorph" or "zavRenderModel": the render model class SetModel chose.
    const char *ModelClass() const { return m_modelClass; }

    // What the actor is, for reading.
    int16_t Health() const { return m_health; }
    // Script "int &Type(void)" (Type is the class record here).
    int ActorType() const { return m_type; }
    int ModelVariation() const { return m_modelVariation; }
    uint32_t Flags() const { return m_flags; }
    uint32_t SpawnFlags1() const { return m_spawnFlags1; }
    uint32_t SpawnFlags2() const { return m_spawnFlags2; }
    uint32_t SpawnFlags3() const { return m_spawnFlags3; }
    // The spawn record's target id; -1 without a record.
    int TID() const;
    float StepHeight() const { return m_stepHeight; }
    float AnimSpeed() const { return m_animSpeed; }
    int GameTicks() const { return m_gameTicks; }
    const zavAnimState &AnimState() const { return m_animState; }
    zavRenderModel *RenderModel() override { return m_pRenderModel; }
    const zavRenderModel *RenderModel() const { return m_pRenderModel; }
    uint32_t ClipFlags() const { return m_clipFlags; }
    zavDict *Definition() const { return m_pDefinition; }
    const zavBBox &BBox() const { return m_bbox; }
    float BaseHeight() const { return m_baseHeight; }
    float TriggerDelay() const { return m_triggerDelay; }
    bool IsTriggering() const { return m_bTriggering; }
    float SleepRange() const { return m_sleepRange; }
    const actorFxState_s &FxState() const { return m_fxState; }
    float HeadTrackBlend() const { return m_headTrackBlend; }
    float HeadTurnAngle() const { return m_headTurnAngle; }
    float HeadTiltAngle() const { return m_headTiltAngle; }
    const zavQuat &LerpRotation() const { return m_qLerpRotation; }
    const zavQuat &GroundRotation() const { return m_qGroundRotation; }
    // One of the NUM_FOOTSTEP_SOUNDS surface sounds; empty out of range.
    const zavStr &FootstepSound(int index) const;
    zavActor *CastToActor() { return this; }
    zavActorScript *ScriptObject() const { return m_pScriptObject; }
    // Parameter 0 to 7; -1 for any other index.
    int16_t SpawnParams(int index) const;
    // false sets the record's persistent bit, true clears it; nothing without a record.
    void MarkPersistentBit(bool clear);
    bool IsPersistentMarked() const;
    // Only for an actor with head tracking; counted.
    void SetHeadTrackTarget(zavActor *target);

    zavActor *HeadTrackTarget() const { return m_pHeadTrackTarget; }
    zavWorldObject *Activator() const { return m_pActivator; }
    const headTrackInfo_s *HeadTrack() const { return m_pHeadTrack; }
    zavSpawnRecord *SpawnRecord() const { return m_pSpawnRecord; }

    // What other rooms change, each saying what the change means.
    // The definition Spawn reads (set before it; not owned).
    void UseDefinition(zavDict *def) { m_pDefinition = def; }
    // The actor type the factory spawned it as.
    void SetActorType(int type) { m_type = type; }
    // Health set outright (a spawn's, a cheat's, a restore's).
    void SetHealth(int health) { m_health = static_cast<int16_t>(health); }
    // Raises and lowers AF_ bits; ReplaceFlags puts a whole saved word back.
    void RaiseFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    void ReplaceFlags(uint32_t flags) { m_flags = flags; }
    void Hide() { RaiseFlags(AF_HIDDEN); }
    void Show() { ClearFlags(AF_HIDDEN); }
    void RaiseClipFlags(uint32_t bits) { m_clipFlags |= bits; }
    void ReplaceClipFlags(uint32_t flags) { m_clipFlags = flags; }
    void SetStepHeight(float height) { m_stepHeight = height; }
    void SetAnimSpeed(float speed) { m_animSpeed = speed; }
    void SetModelVariation(int variation) { m_modelVariation = variation; }
    void SetBBox(const zavBBox &box) { m_bbox = box; }
    void SetBottomOffset(float offset) { m_bottomOffset = offset; }
    void SetBaseHeight(float height) { m_baseHeight = height; }
    void SetSleepRange(float squared) { m_sleepRange = squared; }
    // The map record the actor stands for (not owned); InitFromSpawnRecord
    // also takes its placement.
    void AttachSpawnRecord(zavSpawnRecord *record) { m_pSpawnRecord = record; }
    void SetSpawnFlags1(uint32_t flags) { m_spawnFlags1 = flags; }
    void SetSpawnFlags2(uint32_t flags) { m_spawnFlags2 = flags; }
    void SetSpawnFlags3(uint32_t flags) { m_spawnFlags3 = flags; }
    // Parameter index (0 to 7) as a record gives it; nothing for another index.
    void SetSpawnParam(int index, int16_t value) {
        if (index >= 0 && index < NUM_ACTOR_PARAMS) {
            m_spawnParams[index] = value;
        }
    }
    // The sound a step on surface index plays (0: any surface without one).
    void SetFootstepSound(int index, const zavStr &sound) {
        if (index >= 0 && index < NUM_FOOTSTEP_SOUNDS) {
            m_footstepSounds[index] = sound;
        }
    }
    // The shared head-tracking record the actor turns its head by (not owned).
    void UseHeadTrack(const headTrackInfo_s *info) { m_pHeadTrack = info; }
    // The head's pose as head tracking leaves it: blend, turn and tilt.
    void PoseHead(float blend, float turn, float tilt) {
        m_headTrackBlend = blend;
        m_headTurnAngle = turn;
        m_headTiltAngle = tilt;
    }
    // The floor's tilt the body has turned toward (AF_ALIGNTOFLOOR).
    void SetGroundRotation(const zavQuat &rotation) { m_qGroundRotation = rotation; }
    // The ticks the actor has lived.
    void SetGameTicks(int ticks) { m_gameTicks = ticks; }
    // Takes model (owned) in place of the model SetModel made, which goes.
    void ReplaceRenderModel(zavRenderModel *model);
    // Animation: starts, blends and stops the actor's animation state.
    void SetAnimation(int id, float speed, uint32_t flags) { m_animState.Set(id, speed, flags); }
    void BlendAnimation(int id, float speed, float blendTime, uint32_t flags) {
        m_animState.Blend(id, speed, blendTime, flags);
    }
    void StartAnimation(const zavAnimation *anim, float speed, uint32_t flags) {
        m_animState.Start(anim, speed, flags);
    }
    // Puts back an actor effect's state (a restored game's; a test's look).
    void SetFxState(const actorFxState_s &state) { m_fxState = state; }

    // The fields the script API hands out by reference ("int16 &Health()",
    // "uint &Flags()" ..., docs/script-api.md): scripts change them in place.
    // Only the script binder reaches them; the game goes through the methods.
    struct ScriptFields {
        static int16_t &Health(zavActor *a) { return a->m_health; }
        static int &ActorType(zavActor *a) { return a->m_type; }
        static int &ModelVariation(zavActor *a) { return a->m_modelVariation; }
        static uint32_t &Flags(zavActor *a) { return a->m_flags; }
        static float &StepHeight(zavActor *a) { return a->m_stepHeight; }
        static float &AnimSpeed(zavActor *a) { return a->m_animSpeed; }
        static zavAnimState &AnimState(zavActor *a) { return a->m_animState; }
        static uint32_t &ClipFlags(zavActor *a) { return a->m_clipFlags; }
    };

protected:
    zavDict *m_pDefinition;  // not owned
    float m_stepHeight;
    // Added to the origin's z where the collision model first tests an
    // actor's vertical span; the scene's shadows and radius display take the
    // same offset.
    float m_bottomOffset = 0.0f;
    int16_t m_health;
    zavBBox m_bbox;
    zavSpawnRecord *m_pSpawnRecord;  // the map's, not owned
    int32_t m_gameTicks;
    int32_t m_type;
    uint32_t m_flags;
    zavAnimState m_animState;
    zavRenderModel *m_pRenderModel;  // owned; made by SetModel, gone with Remove
    float m_triggerDelay;
    float m_animSpeed;
    uint32_t m_clipFlags;
    int32_t m_modelVariation;
    float m_baseHeight;
    uint32_t m_spawnFlags1;
    uint32_t m_spawnFlags2;  // the record's second flag word (SF2_ bits)
    uint32_t m_spawnFlags3;
    int16_t m_spawnParams[NUM_ACTOR_PARAMS];
    actorFxState_s m_fxState;
    zavActorScript *m_pScriptObject;  // owned
    float m_headTrackBlend;
    float m_headTurnAngle;
    float m_headTiltAngle;
    zavActor *m_pHeadTrackTarget;         // counted
    const headTrackInfo_s *m_pHeadTrack;  // shared, not owned
    zavQuat m_qLerpRotation;
    zavQuat m_qGroundRotation;
    bool m_bTriggering;
    zavWorldObject *m_pActivator;  // counted
    zavStr m_footstepSounds[NUM_FOOTSTEP_SOUNDS];
    float m_sleepRange;  // squared once read from the definition

private:
    // Drops a counted reference held in ptr.
    template <typename T>
    static void Release(T *&ptr);
    void DestroyScriptObject();
    // Runs commands from fxCommand until one waits or the event ends.
    void RunFxCommands();
    // The steps of Tick after the world object's.
    void UpdateTrigger();
    void UpdateBBox();
    // A dead actor's push down a steep floor.
    void SlideDownSlope(float gravity);
    // Moves by movement with mask, then puts back what the move changed;
    // the trace's fraction, and where the move ended in reached.
    float TrialMove(const zavVec3 &movement, uint32_t mask, zavVec3 &reached);
    // CheckPosition, also writing the clip result bits of the move it asked about.
    bool CheckPosition(const zavVec3 &position, uint32_t &hitFlags);

    // See AnswerTrialMovesWith.
    zavTrialMoves *m_pTrialMoves = nullptr;
    bool m_bHasModel = false;
    // Spawned by a script: counted against the scripts' cap while it lives.
    bool m_bScriptSpawned = false;
    friend class zavActorFactory;
    zavStr m_modelName;
    zavStr m_modelAnim;
    const char *m_modelClass = nullptr;
};

// The object as an actor; null for any other object and for null.
inline zavActor *AsActor(zavGameObject *obj) {
    return obj != nullptr && obj->InstanceOf(&zavActor::Type) ? static_cast<zavActor *>(obj) : nullptr;
}

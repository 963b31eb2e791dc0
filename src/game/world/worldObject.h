// zavWorldObject: a game object that occupies space in the map. It has a
// collision cylinder (radius, height), physical constants, a velocity and a
// per-tick movement, a rotation, the sector it stands in with the floor and
// ceiling heights cached there, a place in the world's object tree and in
// its sector's object list, and a list of attached objects that go with it.
// Actors and particle effects derive from it.
//
//   obj->SetPosition(zavVec3(100, 200, 0));   // finds the sector, files the tree link
//   if (obj->OnGround() && !obj->InWater()) ...
//   zavWorldObject::InflictDamageByName("fall", victim, nullptr);
//
// The class is abstract; its Tick keeps the object inside the world's
// bounds and subclasses call it from their own. Moves and traces go through
// the collision model (cmodel); they are defined beside it, in
// collision/worldObjectTraces.cpp, and the model writes what a move found
// through the methods below. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/linkList.h"
#include "game/base/gameObject.h"
#include "game/world/objectTree.h"

class zavCModel;
class zavDict;
class zavRenderModel;
struct zavSector;

class zavWorldObject : public zavGameObject {
    ZAV_CLASS_PROTOTYPE(zavWorldObject);

public:
    // Beyond this distance from the world's origin an object is out of bounds.
    static constexpr float WORLD_BOUNDS = 20480.0f;

    zavWorldObject();
    // Also leaves the tree, the sector and the attachments, so a stray delete
    // never leaves a node pointing at freed memory.
    ~zavWorldObject() override;

    // Spawn routine (after zavGameObject::Spawn): previous origin, no velocity,
    // cached heights when a sector is already set, then the object tree.
    void Spawn();

    // Pulls an object beyond WORLD_BOUNDS back onto that sphere and calls
    // OnOutOfBounds.
    void Tick() override;
    // Removes the attachments, leaves the tree, the sector and the object
    // list, drops the target.
    void Unlink() override;
    void PrintInfo(FILE *f) override;
    // The object's own sounds, through the sound shaders: played at its
    // origin with it as the source.
    void PlaySound(const zavStr &shader) override;
    void StopSounds() override;
    void StopLoopingSounds() override;

    // Events; the world object ignores them.
    virtual void OnTouch(zavWorldObject *toucher);
    virtual void OnDamage(zavWorldObject *instigator, zavDict *def, int amount);
    virtual void OnActivate(zavWorldObject *instigator);
    virtual void OnDeactivate(zavWorldObject *instigator);
    // Whether the collision should count; true here.
    virtual bool OnCollide(zavCModel *cmodel);
    virtual void OnOutOfBounds();
    // WLT_ value of the object against the water of its area.
    virtual int GetWaterLevel();
    // The model drawn for the object (an actor's); null here.
    virtual zavRenderModel *RenderModel();
    // The clip mask of MoveToPosition from its plain mask; an actor adds its
    // spawn and clip flags.
    virtual uint32_t MoveToMask(uint32_t mask) const;
    // Whether a floor moving under the object carries it along; an actor
    // that is solid, snaps to the floor or can be touched does.
    virtual bool RidesMovingFloor() const;
    // The box a sweep meets, about the origin (an actor's bbox); here the
    // cube of the radius.
    virtual zavBBox SweepBox() const;
    // What collision and explosions read of an actor (where a sweep first
    // meets it above the origin, the highest drop a move snaps down to the
    // floor, the height kept under a ceiling); a plain world object has its
    // own height. Its flags and head track are the game object's.
    virtual float SweepBottom() const;
    virtual float FloorSnapHeight() const;
    virtual float CeilingFitHeight() const;
    // Where the player's puppet differs (what never changes is in Traits):
    // only a living puppet touches, explosions hurt it by this share, and
    // only a puppet swims under water (its move state; the level's music
    // stops meanwhile).
    virtual bool TouchesActors() const;
    virtual float RadiusDamageScale() const;
    virtual bool SwimsUnderwater() const;
    // A particle effect's source (null here): its sweeps pass through it, and
    // its explosion spares it.
    virtual zavWorldObject *EffectSource() const;

    // Links.
    void LinkToGrid();
    // Writes the object's footprint (an actor's box and circle across the
    // x/y plane; nothing a sweep can hit for others) into its tree record.
    // LinkToGrid does it; code that moves a filed object in x or y, or
    // changes an actor's box or radius, without filing it again calls it.
    void RefreshTreeRecord();
    void UnlinkFromGrid();
    // Relinks sectorLink into the current sector's list (after m_pSector changed).
    void LinkToSector();
    void UnlinkFromSector();
    // An index at or beyond the world's sector count is ignored.
    void SetSector(uint32_t index);
    // Files link at the deepest node of tree that holds box whole.
    static void ObjectTreeLink(zavObjectTree &tree, const zavBBox &box, zavObjectTreeLink &link);

    // Sector and height queries; 0, -1 or false without a sector.
    float GetFloorHeight() const;
    float GetCeilingHeight() const;
    bool UpdateSectorAtPosition();
    void SetPosition(const zavVec3 &pos);
    // -1 without a sector.
    int SectorIndex() const;
    int AreaID() const;
    float GetWaterHeight() const;
    bool InWater();
    bool OnGround() const;
    zavQuat GetFloorRotation() const;
    // Squared distance from the cylinder's centre to the point.
    float DistanceToPoint(float x, float y, float z) const;
    float DistanceToPoint(const zavVec3 &p) const { return DistanceToPoint(p.x, p.y, p.z); }

    // Moves and traces through the collision model; each leaves the object
    // where it was unless it says otherwise.
    zavSector *FindSectorAtPoint(const zavVec3 &point, uint32_t clipFlags);
    // -1 when the sweep reaches no sector.
    int GetSectorIndexAtLocation(const zavVec3 &pos, uint32_t clipFlags = 0);
    bool CanSee(zavWorldObject *other, uint32_t clipFlags = 0);
    // Sweeps the object from start along movement with the clip mask, then
    // puts its origin, floor height, movement and sector (and the sector's
    // list it was in) back; the collision model keeps the sweep's results.
    // The origin and sector the sweep reached.
    struct sweepEnd_s {
        zavVec3 origin;
        zavSector *sector;
    };
    sweepEnd_s TrialSweep(const zavVec3 &start, const zavVec3 &movement, uint32_t mask);
    // A horizontal move that keeps the height above the floor.
    void MoveToPosition(float x, float y);

    // Aim from 'from' at the target (an emitter without one aims at the player).
    zavQuat GetRotationToTarget(const zavVec3 &from) const;

    // Applies one damage definition to victim; nothing for a null definition
    // or victim.
    static void InflictDamage(zavDict *def, zavWorldObject *victim, zavWorldObject *instigator);
    static void InflictDamageByName(const zavStr &name, zavWorldObject *victim, zavWorldObject *instigator);

    const zavVec3 &Velocity() const { return m_vVelocity; }
    const zavVec3 &Movement() const { return m_vMovement; }
    const zavQuat &Rotation() const { return m_qRotation; }
    const zavVec3 &PrevOrigin() const { return m_vPrevOrigin; }
    float Radius() const { return m_radius; }
    float Height() const { return m_height; }
    float WallRadius() const { return m_wallRadius; }
    float Gravity() const { return m_gravity; }
    float Friction() const { return m_friction; }
    float AirFriction() const { return m_airFriction; }
    float WaterFriction() const { return m_waterFriction; }
    float Mass() const { return m_mass; }
    float BounceDamp() const { return m_bounceDamp; }
    float FloorHeight() const { return m_floorHeight; }
    float CeilingHeight() const { return m_ceilingHeight; }
    int ImpactType() const { return m_impactType; }
    zavSector *Sector() const { return m_pSector; }
    const zavObjectTreeLink &TreeLink() const { return m_treeLink; }
    // The next object in the list of the sector this one is filed in.
    zavWorldObject *NextInSector() const { return m_sectorLink.Next(); }
    // What hangs on the object (trails); the scene draws them from it.
    const zavLinkList<zavWorldObject> &Attachments() const { return m_attachments; }
    // Whether the object is filed in its sector's list.
    bool InSectorList() const { return m_sectorLink.InList(); }
    // The guess the given slide of the next probe tries first (see m_probeSeeds).
    struct probeSeed_s {
        int32_t node = -1;
        uint32_t record = 0;
    };
    static constexpr int PROBE_SEEDS = 5;
    const probeSeed_s &ProbeSeed(int slide) const { return m_probeSeeds[slide]; }
    // The same answer as InstanceOf(&zavActor::Type), without the class walk:
    // collision asks it of every object near a sweep.
    bool IsActor() const { return m_traits.actor; }

    // What other rooms change.
    // Files the object in sector's object list (out of any list without one).
    void EnterSector(zavSector *sector);
    // A floor that moved under the object: the cached floor height follows,
    // and an object not rising within snap of it stands on it.
    void RideMovingFloor(float floorHeight, float snap);
    // Faces rotation at once (an effect as it spawns).
    void TurnTo(const zavQuat &rotation) { m_qRotation = rotation; }
    // Hangs link (an attached object's node: a trail's) on the object;
    // Unlink removes what hangs there. DetachAll lets go of all of them
    // without removing them.
    void Attach(zavLinkList<zavWorldObject> &link) { link.AddToEnd(m_attachments); }
    void DetachAll() { m_attachments.Clear(); }
    // Leaves the sector's object list, whatever sector is set.
    void LeaveSectorList() { m_sectorLink.Remove(); }
    // Takes sector as the one the object stands in without filing it in the
    // sector's list (collision's sweeps do the same while they try a move).
    void AssumeSector(zavSector *sector) { m_pSector = sector; }
    // The motion state: speed, this tick's move, the last tick's origin.
    void SetVelocity(const zavVec3 &velocity) { m_vVelocity = velocity; }
    void SetMovement(const zavVec3 &movement) { m_vMovement = movement; }
    void SetPrevOrigin(const zavVec3 &origin) { m_vPrevOrigin = origin; }
    // The body and its physical constants, as a definition gives them.
    void SetRadius(float radius) { m_radius = radius; }
    void SetHeight(float height) { m_height = height; }
    void SetWallRadius(float radius) { m_wallRadius = radius; }
    void SetGravity(float gravity) { m_gravity = gravity; }
    void SetFriction(float friction) { m_friction = friction; }
    void SetAirFriction(float friction) { m_airFriction = friction; }
    void SetMass(float mass) { m_mass = mass; }
    void SetBounceDamp(float damp) { m_bounceDamp = damp; }
    void SetImpactType(int type) { m_impactType = type; }
    // The heights cached from the sector where the object stands.
    void SetFloorHeight(float height) { m_floorHeight = height; }
    // Plants the same guess for every slide of the next probe (which checks
    // a guess against the tree before it reads it).
    void SeedProbes(int32_t node, uint32_t record) {
        for (probeSeed_s &seed : m_probeSeeds) {
            seed.node = node;
            seed.record = record;
        }
    }
    // The node the object is filed at in the world's object tree, set
    // without filing it (a tree the caller rebuilds).
    void SetTreeNode(zavObjectTreeNode *node) { m_treeLink.node = node; }
    // The death fall's cinematic holds the pawn's speed down.
    void HoldFallSpeed(float zVelocity) { m_vVelocity.z = zVelocity; }
    // The animation's root motion: this tick's move in the plane.
    void SetRootMotion(const zavVec3 &movement) { m_vMovement = movement; }
    // The height the animation's pose gives the body.
    void FitHeightToPose(float height) { m_height = height; }
    // The model's node transforms as they are without the object's rotation
    // (a head in model space); the rotation is back on return.
    void UpdateNodesUnrotated(zavRenderModel *model);

    // What the collision model's moves write (collision/cmodel*.cpp).
    // Files the object in sector's list, with the floor and ceiling heights
    // cached at (x, y).
    void EnterSectorAt(zavSector *sector, float x, float y);
    // The floor height of sector (the one the move began in) cached under
    // the origin.
    void CacheFloorHeight(const zavSector *sector);
    void SetProbeSeed(int slide, const probeSeed_s &seed) { m_probeSeeds[slide] = seed; }

protected:
    zavObjectTreeLink m_treeLink;  // list owner is this object
    // Where the actor that each slide of this object's last probe met was
    // filed (node index, record), tried first by the same slide of its next
    // probe: a guess, checked against the tree before it is read.
    probeSeed_s m_probeSeeds[PROBE_SEEDS];
    float m_radius;
    float m_height;
    float m_wallRadius;
    float m_friction;
    float m_airFriction;
    float m_waterFriction;
    float m_gravity;
    float m_mass;
    float m_bounceDamp;
    zavVec3 m_vVelocity;
    zavVec3 m_vMovement;
    zavQuat m_qRotation;
    zavSector *m_pSector;
    zavLinkList<zavWorldObject> m_sectorLink;
    float m_floorHeight;
    float m_ceilingHeight;

private:
    zavVec3 m_vPrevOrigin;
    // Objects attached to this one; Unlink removes them.
    zavLinkList<zavWorldObject> m_attachments;

protected:
    int32_t m_impactType;

public:
    // The fields the script API hands out by reference ("zVec3 &Velocity()",
    // "float &Radius()" ..., docs/script-api.md): scripts change them in
    // place. Only the script binder reaches them.
    struct ScriptFields {
        static zavVec3 &Velocity(zavWorldObject *o) { return o->m_vVelocity; }
        static zavVec3 &Movement(zavWorldObject *o) { return o->m_vMovement; }
        static zavQuat &Rotation(zavWorldObject *o) { return o->m_qRotation; }
        static zavVec3 &PrevOrigin(zavWorldObject *o) { return o->m_vPrevOrigin; }
        static float &Radius(zavWorldObject *o) { return o->m_radius; }
        static float &Height(zavWorldObject *o) { return o->m_height; }
        static float &WallRadius(zavWorldObject *o) { return o->m_wallRadius; }
        static float &Gravity(zavWorldObject *o) { return o->m_gravity; }
        static float &Friction(zavWorldObject *o) { return o->m_friction; }
        static float &BounceDamp(zavWorldObject *o) { return o->m_bounceDamp; }
        static float &FloorHeight(zavWorldObject *o) { return o->m_floorHeight; }
        static float &CeilingHeight(zavWorldObject *o) { return o->m_ceilingHeight; }
        static int &ImpactType(zavWorldObject *o) { return o->m_impactType; }
    };
};

// Floor and ceiling height of a sector at (x, y).
float Sector_FloorHeight(const zavSector *sector, float x, float y);
float Sector_CeilingHeight(const zavSector *sector, float x, float y);

// zavCModel: the collision model. It moves one world object at a time
// through the map: the object's cylinder is swept from its origin along its
// movement against sector floors, ceilings and walls, static objects, static
// meshes and actors; it slides along what it hits, follows slopes, steps
// down, keeps the object inside its sector and above its floor, and reports
// the nearest contact. With CF_HITSCAN the same sweep is a ray trace.
//
//   obj->m_vMovement = step;
//   if (cmodel.MoveObject(CF_CLIPEDGES | CF_DROPOFF, obj) && (cmodel.ClipResult() & CLIPRESULT_WALL)) ...
//   zavWorldObject *hit = cmodel.ContactObject(); // the actor hit last, or null
//
// There is one model (cmodel); every call overwrites its state, so the
// results describe the last call only; world objects, actors and effects
// move through it and read them. Main thread only and not
// reentrant: OnCollide and OnTouch handlers must not start another move.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "math/mathlib.h"

class zavWorldObject;
struct zavSector;
struct zavStaticMesh;
class zavRayCircle;
struct zavObjectTreeNode;

// Clip mask bits that only engine callers set.
// Clip flags handed to the collision model (script EnumClipFlags names the
// first 21); each is set from the definition key "clipFlag." + a name.
enum zavClipFlags : uint32_t {
    CF_CLIPEDGES = 0x1,
    CF_IGNOREBLOCKERS = 0x2,
    CF_DROPOFF = 0x4,
    CF_NOENTERWATER = 0x8,
    CF_NOEXITWATER = 0x10,
    CF_NOCLIPSTATICS = 0x20,
    CF_NOCLIPACTORS = 0x40,
    CF_WALKWALLS = 0x80,
    CF_COLLIDEFLOORS = 0x100,
    CF_HITSCAN = 0x200,
    CF_ALLOWCLIMB = 0x400,
    CF_ALLOWCRAWL = 0x800,
    CF_NOSTEPDOWN = 0x1000,
    CF_NOSLOPESTEP = 0x2000,
    CF_COLLIDEHEIGHT = 0x4000,
    CF_COLLIDECORPSES = 0x8000,
    CF_NOEXITWALLS = 0x10000,
    CF_NOCOLLIDEFUNC = 0x20000,
    CF_NOFLOORADJUST = 0x40000,
    CF_NOCEILINGADJUST = 0x80000,
    CF_COLLIDEWATER = 0x100000,
    // Not seen by scripts.
    CF_USEWALLRADIUS = 0x200000,
    CF_COLLIDETRIGGERS = 0x800000,
    CF_STANDONOBJECTS = 0x1000000,
    CF_GREASESLIDEOBJECTS = 0x2000000,
    CF_ALLOWRESTRICTEDAREAS = 0x4000000,
};

enum zavClipMaskBits : uint32_t {
    CLIP_WALLRADIUS = 0x200000,    // keep the wall radius off blocking edges
    CLIP_IGNORETARGET = 0x400000,  // the move object's target is not collided with
    CLIP_AVOIDEVENTS = 0x800000,   // sectors of AAF_EVENT areas may not be entered
    CLIP_ACTORTOPS = 0x1000000,    // actor tops and bottoms also without CF_HITSCAN
    CLIP_DEFLECT = 0x2000000,      // deflect sideways around cylinders hit
    CLIP_RESTRICTED = 0x4000000,   // sectors of AAF_RESTRICTED areas may be entered
    CLIP_STEEPFLOORS = 0x8000000,  // steep floors collide; rises into steep sectors allowed
    CLIP_BRIDGES = 0x10000000,     // bridge sectors are considered
    CLIP_FREETRACE = 0x20000000,   // no slope, ceiling or sector keeping; tree actors, meshes
};

// What a call hit (ClipResult).
enum zavClipResult : uint32_t {
    CLIPRESULT_FLOOR = 0x1,
    CLIPRESULT_CEILING = 0x2,
    CLIPRESULT_WALL = 0x4,
    CLIPRESULT_ACTOR = 0x8,
    CLIPRESULT_STATIC = 0x10,
    CLIPRESULT_ADJUSTED = 0x20,  // the floor or ceiling fix-up moved the origin
    CLIPRESULT_WALLRADIUS = 0x40,
};

class zavCModel {
public:
    static constexpr int MAX_BUMPS = 5;

    zavCModel();
    zavCModel(const zavCModel &) = delete;
    zavCModel &operator=(const zavCModel &) = delete;

    // Moves (or, with CF_HITSCAN, traces) obj by its movement under the clip
    // mask. False for an object without a sector (nothing changes), and for a
    // zero movement when the origin was outside its sector.
    bool MoveObject(uint32_t mask, zavWorldObject *obj);

    // What a move of obj by movement under the mask would come to, found
    // without making it: the same sweeps against the same walls, heights,
    // steps, statics and actors, and the same slides off what they meet, on
    // a model of its own. obj stays where it is and filed as it was, no
    // OnCollide runs (each counts as an actor's does, true) nor OnTouch, and
    // this model's results stay the last move's. Writes whether the last
    // sweep went the whole way (the move's Fraction() 1) and the clip result
    // bits of the sweeps (the move adds those of its floor and ceiling
    // fix-ups). False, writing nothing, for what it does not answer: hit-
    // scans, no sector, a zero move, and movers other than actors or with
    // a handler of their own (the player's puppet).
    static bool QueryMove(uint32_t mask, zavWorldObject *obj, const zavVec3 &movement, bool &clear,
                          uint32_t &clipResult);
    // How many of the object tree's records a sweep tests at once: 16 with
    // AVX-512, 8 with AVX2, else 4, chosen at run time; the order and the
    // exact test stay the same. Tests set a narrower one (0: the machine's
    // again) and get the width in effect.
    static int ScanLanes();
    static int SetScanLanes(int lanes);
    // The model the last query that was answered ran on, with its results.
    static const zavCModel &LastQuery();

    // Results of the last call.
    zavVec3 &InterceptVector() { return m_intercept; }
    zavVec3 &ContactNormal() { return m_contactNormal; }
    const float &Fraction() const { return m_fraction; }
    uint32_t ClipResult() const { return m_clipResult; }
    // The actor hit last, or null (only actors are contacts).
    zavWorldObject *ContactObject() const { return m_pContactObject; }
    zavSector *EndSector() const { return m_pEndSector; }
    const zavLine2D *ContactEdge() const { return m_pContactEdge; }
    zavWorldObject *MoveObjectPtr() const { return m_pMoveObject; }
    const zavVec3 &Start() const { return m_start; }
    const zavVec3 &End() const { return m_end; }
    const zavVec3 &Movement() const { return m_movement; }
    float SectorFraction() const { return m_sectorFraction; }
    uint32_t ClipFlags() const { return m_clipFlags; }
    const zavBBox &SweepBox() const { return m_sweepBox; }
    const zavBBox &WallBox() const { return m_wallBox; }

    // The steps of a move, public so that each can be run on its own after
    // Begin. Begin resets the result and loads obj (start = origin, end =
    // start + movement, sweep box of that movement).
    void Begin(uint32_t mask, zavWorldObject *obj);
    void SlideMove();
    void ApplyMove();
    bool AdjustFloorAndCeiling(zavWorldObject *obj);
    bool ClampToSector(zavWorldObject *obj);
    void StepDown(bool onGround, bool startSteep);

    // Sector tests (cmodelSectors.cpp). The bool tests return false to stop the walk.
    void TraceSectors(zavSector *sector);
    bool TraceCeiling(zavSector *sector);
    bool TraceFloor(zavSector *sector);
    // Where the trace meets the sector's ceiling or floor plane (normal n,
    // distance dist) inside the sector and nearer than any contact so far:
    // the contact, with clipResult (CLIPRESULT_CEILING or _FLOOR), and the
    // collide callback's answer; true where it meets none.
    bool HitSectorPlane(zavSector *sector, const zavVec3 &n, float dist, uint32_t clipResult);
    bool TraceEdges(zavSector *sector);
    zavSector *CanCrossEdge(zavSector *sector, int edge);
    zavSector *FindBridgeSector(zavSector *sector, const zavVec3 &point);
    bool SegmentCrossesEdge(const zavSector *sector, int edge) const;
    void TraceWallRadius();
    bool CheckSlopeFollow(zavSector *sector);
    bool FollowFloorSlope(const zavSector *sector, const zavVec3 &start, zavVec3 &end, zavVec3 &movement);

    // Object tests (cmodelObjects.cpp).
    void TraceStaticObjects();
    void TraceActors();
    void TraceStaticMeshes();
    // True: stop testing further objects (OnCollide said so). moverIsEffect:
    // the mover is a zavFx, asked once a sweep, not once a thing met.
    bool TraceActor(zavWorldObject *other, bool moverIsEffect);
    bool TraceActorCylinder(zavWorldObject *other);
    bool RayCircleFraction(float radius, const zavVec3 &center, float &fraction) const;
    bool TraceCylinder(const zavVec3 &center, float radius, bool limitHeight, float top, float bottom);
    void PushOutOfCircle(const zavVec3 &center, float radius);
    void DeflectAround(const zavVec3 &center);

    // Sector predicates with the collision model's rules.
    static bool IsSteep(const zavSector *sector);
    static bool PointInside(const zavSector *sector, const zavVec3 &point);
    static bool CheckSteepSlope(const zavSector *sector, float angle);
    static float GetEdgeAngle(const zavSector *sector, int edge);
    // The plane crossing rule: both ends behind (fraction 0), or a front to
    // back crossing at fraction in [0, 1]. Inline: every sweep asks it of
    // each edge it walks.
    static bool CrossPlane(const zavVec3 &normal, float dist, const zavVec3 &start, const zavVec3 &end,
                           float &fraction) {
        return CrossDistances(PlaneDistance(normal, dist, start), PlaneDistance(normal, dist, end), fraction);
    }
    // The same rule from the two ends' distances.
    static bool CrossDistances(float ds, float de, float &fraction) {
        if (ds <= 0.0f && de <= 0.0f) {
            fraction = 0.0f;
            return true;
        }
        if (de < ds && ds >= 0.0f && de <= 0.0f) {
            const float t = ds / (ds - de);
            if (t >= 0.0f && t <= 1.0f) {
                fraction = t;
                return true;
            }
        }
        return false;
    }
    // The signed distance of a point from a plane as the crossing rule takes it.
    static float PlaneDistance(const zavVec3 &n, float dist, const zavVec3 &p) {
        return static_cast<float>(static_cast<double>(n.x) * p.x + static_cast<double>(n.y) * p.y +
                                  static_cast<double>(n.z) * p.z - static_cast<double>(dist));
    }

private:
    // CanCrossEdge without the check of the edge number.
    zavSector *CrossWalkedEdge(zavSector *sector, int edge);
    // CanCrossEdge past its plain case.
    zavSector *CrossEdgeLookingCloser(zavSector *sector, int edge);
    // The start of a move after Begin: the slope fix-up of the movement.
    // False for a zero movement.
    bool PrepareMove(zavWorldObject *obj, bool &onGround, bool &startSteep, bool &steepFloor);
    // One sweep of the current movement against everything.
    void Sweep();
    // The sector the sweeps start their walks from: the object's, which a
    // move's sector walk updates, and which a query tracks on its own.
    zavSector *MoverSector() const;
    void BuildSweepBox();
    bool CallOnCollide();
    bool Flag(uint32_t bit) const { return (m_clipFlags & bit) != 0; }
    // What the sweep has found so far, kept aside while the actors' scan
    // tries a seed.
    struct found_s {
        float fraction;
        zavVec3 intercept, normal;
        zavWorldObject *contact;
        uint32_t clipResult;
    };
    found_s Found() const;
    void Restore(const found_s &found);
    // Whether the actors' scan may pass over what lies past the contact
    // found so far: no handler can run and nothing deflects (a query, or a
    // sweep without handlers that touches nothing).
    bool ActorScanNarrows() const;
    // A seed's test as tried: from the fraction found before it, what it
    // left found.
    struct seedTried_s {
        const zavWorldObject *seed;
        float from;
        found_s found;
    };
    // The actors' scan from the tree's root, narrowed from the start to
    // contacts no further than seedFraction (SEEDLESS: none). tried: the
    // seed's test, which the scan takes again where it meets the seed with
    // nothing found since.
    static constexpr float SEEDLESS = 2.0f;
    void ScanActorTree(const zavRayCircle &circle, float seedFraction, const seedTried_s *tried = nullptr);
    // Its parts: one scan's settings and reach, the nodes the sweep's box
    // reaches (into reached, their count returned), and one node's records
    // (true: a handler stopped the sweep).
    struct actorScan_s;
    unsigned ReachActorNodes(zavObjectTreeNode *root, const actorScan_s &scan, zavObjectTreeNode **reached) const;
    bool ScanActorNode(zavObjectTreeNode &node, actorScan_s &scan);
    // TraceActors past the hit-scans' walk, with the sweep's circle made once.
    void TraceActorsInTree(const zavRayCircle &circle);

    zavStack<zavSector *> m_sectorStack;
    zavWorldObject *m_pMoveObject;
    zavWorldObject *m_pContactObject;
    zavSector *m_pEndSector;
    const zavLine2D *m_pContactEdge;
    zavVec3 m_intercept;
    zavVec3 m_start;
    zavVec3 m_end;
    zavVec3 m_movement;
    zavVec3 m_contactNormal;
    zavBBox m_sweepBox;
    zavBBox m_wallBox;
    float m_radius;
    float m_height;
    float m_wallRadius;
    float m_fraction;
    float m_sectorFraction;
    uint32_t m_clipFlags;
    uint32_t m_clipResult;
    bool m_bQuery = false;  // the instance QueryMove runs on
    int m_bump = 0;         // the slide SlideMove is sweeping

    // Handlers (OnCollide, OnTouch) run so far: a scan goes on with the lanes
    // it has read while none runs, since only a handler re-files things.
    uint32_t m_handlerCalls = 0;
    zavSector *m_pQuerySector = nullptr;
    // The sweep's circle test, made once, while a scan that neither runs
    // handlers nor deflects holds it: nothing then changes the sweep, and
    // each actor's test reads it instead of making it again. Null otherwise.
    const zavRayCircle *m_pSweepCircle = nullptr;
};

extern zavCModel cmodel;

/*
 * Moves objects through the sector world and answers trial moves. MoveObject loads the object's
 * position, size and movement into the model's members, sweeps and slides until the path is free,
 * writes the result back to the object, then corrects it against sector edges, ceiling and floor.
 * The steps share their state through these members, so Begin must come first, and the contact
 * results stay readable after the call. QueryMove runs just the loading and sliding on a second
 * instance, without calling collision handlers or moving the object's origin.
 */
#include "game/collision/cmodel.h"

#include <cmath>

#include "core/fatal.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"

zavCModel cmodel;

namespace {

// A sector that is null or has no area reads as no flags, so callers can test bits directly.
uint32_t AreaFlags(const zavSector *s) { return s != nullptr && s->area != nullptr ? s->area->flags : 0; }

// The instance QueryMove runs on, so that the global model's results stay
// those of the last move.
zavCModel &QueryModel() {
    // One instance serves every query, so what LastQuery returns is overwritten by the next
    // QueryMove.
    static zavCModel query;
    return query;
}

}  // namespace

zavCModel::zavCModel()
    : m_pMoveObject(nullptr),
      m_pContactObject(nullptr),
      m_pEndSector(nullptr),
      m_pContactEdge(nullptr),
      m_radius(0.0f),
      m_height(0.0f),
      m_wallRadius(0.0f),
      m_fraction(1.0f),
      m_sectorFraction(1.0f),
      m_clipFlags(0),
      m_clipResult(0) {
    m_sweepBox.Clear();
    m_wallBox.Clear();
}

// A query uses the sector noted by QueryMove; a real move asks the object again at each call.
zavSector *zavCModel::MoverSector() const { return m_bQuery ? m_pQuerySector : m_pMoveObject->Sector(); }

bool zavCModel::CallOnCollide() {
    // A query calls no handler and takes the answer an actor's gives.
    if (m_bQuery) {
        return true;
    }
    m_handlerCalls++;
    return m_pMoveObject->OnCollide(this);
}

// Clears the last move's results and loads the object's values. The intercept starts at the
// origin, so a move of zero length still reports a valid point.
void zavCModel::Begin(uint32_t mask, zavWorldObject *obj) {
    m_fraction = 1.0f;
    m_sectorFraction = 1.0f;
    m_clipResult = 0;
    m_pContactObject = nullptr;
    m_pEndSector = nullptr;
    m_pContactEdge = nullptr;
    m_intercept = obj->Origin();
    m_contactNormal.Clear();
    m_clipFlags = mask;
    // Loaded here already, so that the fix-ups of a zero move never call a
    // previous call's object.
    m_pMoveObject = obj;
    m_radius = obj->Radius();
    m_height = obj->Height();
    m_wallRadius = obj->WallRadius();
    m_movement = obj->Movement();
    m_start = obj->Origin();
    m_end = m_start + m_movement;
    BuildSweepBox();
}

// Bounds the volume covered by the whole movement, with one unit of slack on the side it moves
// towards. Radius 16, height 56, start 0 and movement (10, 0, -4) give x -16 to 27, y -16 to 17
// and z -6 to 56.
void zavCModel::BuildSweepBox() {
    m_sweepBox.min = m_start + zavVec3(-m_radius, -m_radius, -1.0f);
    m_sweepBox.max = m_start + zavVec3(m_radius, m_radius, m_height);
    for (int i = 0; i < 3; i++) {
        const float m = m_movement[i];
        if (m >= 0.0f) {
            m_sweepBox.max[i] += m + 1.0f;
        } else {
            m_sweepBox.min[i] += m - 1.0f;
        }
    }
}

// Returns false for a zero movement and then leaves the three flags as the caller set them. The
// flags describe the object before it moves; MoveObject needs them again after the slide.
bool zavCModel::PrepareMove(zavWorldObject *obj, bool &onGround, bool &startSteep, bool &steepFloor) {
    const zavVec3 &mv = obj->Movement();
    if (mv.x * mv.x + mv.y * mv.y + mv.z * mv.z == 0.0f) {
        return false;
    }
    onGround = obj->OnGround();
    startSteep = IsSteep(obj->Sector());
    steepFloor = obj->Sector()->floorPlane.c <= 0.5f;
    if (!Flag(CF_HITSCAN) && onGround && !startSteep && steepFloor) {
        FollowFloorSlope(obj->Sector(), m_start, m_end, m_movement);
    }
    m_intercept = m_end;
    // Saved before the origin changes: ClampToSector falls back to this point's x and y.
    obj->SetPrevOrigin(m_start);
    return true;
}

// False means no object or no sector. A zero move returns ClampToSector's answer; any other move
// returns true even when it was blocked, so the contact results tell what happened.
bool zavCModel::MoveObject(uint32_t mask, zavWorldObject *obj) {
    if (obj == nullptr || obj->Sector() == nullptr) {
        return false;
    }
    Begin(mask, obj);

    bool onGround = false;
    bool startSteep = false;
    bool steepFloor = false;
    if (!PrepareMove(obj, onGround, startSteep, steepFloor)) {
        AdjustFloorAndCeiling(obj);
        return ClampToSector(obj);
    }
    const bool hitscan = Flag(CF_HITSCAN);

    SlideMove();

    // The slide can end over a steep floor when the start was not over one. PrepareMove did not
    // follow the slope then, so it is done here, with the end point rebuilt from the clipped
    // movement.
    if (!hitscan && onGround && !startSteep && !steepFloor && obj->Sector()->floorPlane.c <= 0.5f) {
        m_end = m_start + m_movement;
        FollowFloorSlope(obj->Sector(), m_start, m_end, m_movement);
    }

    // The corrections below read the object's own origin, so the move has to be written first.
    // StepDown goes last because it compares the corrected height with the floor.
    ApplyMove();
    ClampToSector(obj);
    AdjustFloorAndCeiling(obj);
    StepDown(onGround, startSteep);

    if (!hitscan) {
        obj->LinkToGrid();
    }
    return true;
}

const zavCModel &zavCModel::LastQuery() { return QueryModel(); }

// Returns false when there is no answer, including for a zero movement; clear and clipResult are
// then left untouched.
bool zavCModel::QueryMove(uint32_t mask, zavWorldObject *obj, const zavVec3 &movement, bool &clear,
                          uint32_t &clipResult) {
    zavCModel &query = QueryModel();
    // Only an actor's handler is known to let every contact count; the
    // player's puppet's also climbs and pushes.
    if (obj == nullptr || obj->Sector() == nullptr || (mask & CF_HITSCAN) != 0 || !obj->Traits().queryableMoves) {
        return false;
    }
    const zavVec3 savedMovement = obj->Movement();
    // Begin and PrepareMove read the movement from the object, so the trial one is lent to it and
    // the saved one put back below.
    obj->SetMovement(movement);
    query.m_bQuery = true;
    query.m_pQuerySector = obj->Sector();
    query.Begin(mask, obj);
    bool onGround = false;
    bool startSteep = false;
    bool steepFloor = false;
    // PrepareMove also leaves the previous origin where a trial move leaves it.
    const bool answered = query.PrepareMove(obj, onGround, startSteep, steepFloor);
    if (answered) {
        // The move's fraction is its last sweep's: what follows the slide
        // (clamping, floor fix-ups, stepping down) never changes it.
        query.SlideMove();
        // Clear refers to the last sweep: a first sweep stopped at 0.4 and a second reaching 1
        // count as clear. The clip result is not reset between sweeps, so it can still hold the
        // earlier contact.
        clear = query.m_fraction >= 1.0f;
        clipResult = query.m_clipResult;
    }
    obj->SetMovement(savedMovement);
    return answered;
}

// Traces the current movement from m_start afresh. Everything but m_clipResult is reset first, so
// a contact of the previous bump cannot pass for one of this sweep.
void zavCModel::Sweep() {
    m_fraction = 1.0f;
    m_sectorFraction = 1.0f;
    m_end = m_start + m_movement;
    m_intercept = m_end;
    BuildSweepBox();
    m_pContactObject = nullptr;
    m_pEndSector = nullptr;
    m_pContactEdge = nullptr;
    m_contactNormal.Clear();
    // Once after anything changed them: the walks below read them per edge.
    if (!world.PlainEntriesFresh()) {
        world.RefreshPlainEntries();
    }

    CheckSlopeFollow(MoverSector());
    TraceWallRadius();
    TraceSectors(MoverSector());
    TraceStaticObjects();
    TraceActors();
    TraceStaticMeshes();
}

// Sweeps, clips the movement against every plane met so far, and sweeps again, at most MAX_BUMPS
// times. A free sweep ends it early.
void zavCModel::SlideMove() {
    zavVec3 planes[MAX_BUMPS];
    int numPlanes = 0;

    for (int bump = 0; bump < MAX_BUMPS; bump++) {
        m_bump = bump;
        Sweep();
        if (m_fraction >= 1.0f) {
            return;
        }
        // A hitscan stops at its first contact and never slides.
        if (Flag(CF_HITSCAN)) {
            if (!Flag(CF_NOCOLLIDEFUNC) && m_pContactObject != nullptr) {
                CallOnCollide();
            }
            return;
        }

        if (m_pContactObject != nullptr) {
            PushOutOfCircle(m_pContactObject->Origin(), m_pContactObject->Radius());
        }
        // Both ends of a wall edge count as circles of the wall radius, so corners are handled
        // like round objects.
        if (m_pContactEdge != nullptr) {
            const zavLine2D &e = *m_pContactEdge;
            PushOutOfCircle(zavVec3(e.start.x, e.start.y, 0.0f), m_wallRadius);
            PushOutOfCircle(zavVec3(e.end.x, e.end.y, 0.0f), m_wallRadius);
        }

        planes[numPlanes++] = m_contactNormal;
        // A stop at fraction 0.75 gives 0.35: a movement of -8 along a unit normal gets 2.8 back
        // and becomes -5.2. At fraction 0 the factor is 1.1, which turns -8 into 0.8, away from
        // the plane.
        const float overbounce = (1.0f - m_fraction) + 0.1f;

        for (int i = 0; i < numPlanes; i++) {
            const float d = planes[i].Dot(m_movement);
            if (!(d < 0.0f)) {
                continue;
            }
            m_movement -= planes[i] * (d * overbounce);
            for (int j = 0; j < numPlanes; j++) {
                if (j == i) {
                    continue;
                }
                const float d2 = planes[j].Dot(m_movement);
                if (d2 < 0.0f) {
                    m_movement -= planes[j] * (d2 * overbounce);
                    if (planes[i].Dot(m_movement) < 0.0f) {
                        // Into both: along the crease.
                        zavVec3 dir = planes[i].Cross(planes[j]);
                        // The projection needs a unit direction. Along a crease of (0, 0, 1), a
                        // movement of (3, 4, -2) becomes (0, 0, -2).
                        dir *= zavMath::InvSqrt(dir.UnitSq());
                        m_movement = dir * dir.Dot(m_movement);
                    }
                }
            }
        }
    }
}

// A hitscan ends at its intercept and keeps its movement. Other objects take the full clipped
// movement, since the slide has already shortened it.
void zavCModel::ApplyMove() {
    zavWorldObject *obj = m_pMoveObject;
    if (Flag(CF_HITSCAN)) {
        obj->SetOrigin(m_intercept);
        return;
    }
    obj->SetOrigin(m_start + m_movement);
    obj->SetMovement(m_movement);
}

// Returns true when the height was left alone, false when it was corrected or the area is a death
// pit.
bool zavCModel::AdjustFloorAndCeiling(zavWorldObject *obj) {
    if (Flag(CLIP_BRIDGES)) {
        zavSector *bridge = FindBridgeSector(obj->Sector(), obj->Origin());
        if (bridge != nullptr) {
            obj->EnterSectorAt(bridge, obj->Origin().x, obj->Origin().y);
        }
    }
    // Read after the bridge check, which may have put the object in another sector.
    zavSector *s = obj->Sector();
    if (AreaFlags(s) & AAF_DEATHPIT) {
        return false;
    }
    bool moved = false;
    // A copy, written back before a handler can look and read again after.
    zavVec3 origin = obj->Origin();

    if ((s->flags & AAF_CEILING) && !Flag(CF_NOCEILINGADJUST)) {
        // The vertical movement counts on top of the current height. Ceiling 150, origin 100,
        // movement 6 and fit height 48 give -4, so the origin drops to 96.
        float gap = Sector_CeilingHeight(s, origin.x, origin.y) - (origin.z + m_movement.z);
        if (Flag(CF_COLLIDEHEIGHT)) {
            gap -= obj->CeilingFitHeight();
        }
        if (gap < 0.0f) {
            origin.z += gap;
            obj->SetOrigin(origin);
            m_intercept = origin;
            if (!Flag(CF_HITSCAN)) {
                m_clipResult |= CLIPRESULT_ADJUSTED;
                const zavVec3 n = s->ceilingPlane.Normal();
                // Takes out slightly more than the whole part along the ceiling normal: -5 along a
                // unit normal ends as 0.12.
                m_movement -= n * (n.Dot(m_movement) * 1.024f);
            }
            m_clipResult |= CLIPRESULT_CEILING;
            moved = true;
            if (!Flag(CF_NOCOLLIDEFUNC)) {
                CallOnCollide();
                origin = obj->Origin();
            }
        }
    }

    // Comes after the ceiling, so where both corrections apply and the room is too low, the floor
    // height wins.
    if (!Flag(CF_NOFLOORADJUST) && !Flag(CF_HITSCAN)) {
        obj->CacheFloorHeight(s);
        if (origin.z < obj->FloorHeight()) {
            origin.z = obj->FloorHeight();
            obj->SetOrigin(origin);
            m_intercept = origin;
            m_clipResult |= CLIPRESULT_ADJUSTED | CLIPRESULT_FLOOR;
            moved = true;
            if (!Flag(CF_NOCOLLIDEFUNC)) {
                CallOnCollide();
            }
        }
    }
    return !moved;
}

// Returns true when nothing had to be done, false when the origin was outside its sector and was
// pulled back.
bool zavCModel::ClampToSector(zavWorldObject *obj) {
    if (Flag(CF_HITSCAN) || Flag(CLIP_FREETRACE)) {
        return true;
    }
    const zavSector *s = obj->Sector();
    zavVec3 origin = obj->Origin();
    if (PointInside(s, origin)) {
        return true;
    }

    int edge = 0;
    // The lowest distance belongs to the edge overstepped furthest. At -3, subtracting the normal
    // times -3 moves the origin 3 units inwards.
    float worst = s->edgePlane[0].Distance(origin);
    for (int i = 1; i < 3; i++) {
        const float d = s->edgePlane[i].Distance(origin);
        if (d < worst) {
            worst = d;
            edge = i;
        }
    }
    const zavPlane &plane = s->edgePlane[edge];
    origin -= plane.Normal() * worst;

    if (IsSteep(s)) {
        obj->SetOrigin(origin);
        return false;
    }
    // Rounding can leave the point just outside. Each push overshoots: -0.01 becomes about 0.0105
    // on the inner side.
    for (int i = 0; i < 6; i++) {
        const float d = plane.Distance(origin);
        if (d >= 0.0f) {
            break;
        }
        origin -= plane.Normal() * (d * 2.048f);
    }

    // Being inside one edge does not put the point inside the other two, so the previous position
    // is tried next.
    if (!PointInside(s, origin)) {
        origin.x = obj->PrevOrigin().x;
        origin.y = obj->PrevOrigin().y;
        if (!PointInside(s, origin)) {
            const zavLine2D &line = s->edge[edge];
            // The share of the way to the triangle's centre grows with the distance from the edge
            // line. At 0.05 units it is 0.0501, or 5.01 units towards a centre 100 away; the cap
            // at 1 stops it at the centre.
            float f = std::fabs(line.normal.x * (origin.x - line.start.x) + line.normal.y * (origin.y - line.start.y)) +
                      0.0001f;
            if (f > 1.0f) {
                f = 1.0f;
            }
            const zavMapVertex *const *v = s->vertex;
            const float cx = (v[0]->x + v[1]->x + v[2]->x) / 3.0f;
            const float cy = (v[0]->y + v[1]->y + v[2]->y) / 3.0f;
            origin.x += (cx - origin.x) * f;
            origin.y += (cy - origin.y) * f;
            origin.z = obj->FloorHeight();
            obj->SetPrevOrigin(origin);
        }
    }
    obj->SetOrigin(origin);
    return false;
}

// Keeps a walking object on a floor that drops away. With a snap height of 24, a floor 20 below
// takes the object down and one 30 below leaves it in the air. Rising objects and changes between
// steep and level ground are left alone.
void zavCModel::StepDown(bool onGround, bool startSteep) {
    zavWorldObject *obj = m_pMoveObject;
    const zavSector *s = obj->Sector();
    const bool steep = IsSteep(s);
    if ((AreaFlags(s) & AAF_DEATHPIT) || (Flag(CF_WALKWALLS) && steep) || Flag(CF_NOSTEPDOWN) || Flag(CF_HITSCAN)) {
        return;
    }
    const float step = obj->FloorSnapHeight();
    const zavVec3 origin = obj->Origin();
    const float floor = Sector_FloorHeight(s, origin.x, origin.y);
    if (m_movement.z <= 0.0f && onGround && steep == startSteep && origin.z - floor <= step) {
        obj->SetOrigin(zavVec3(origin.x, origin.y, floor));
    }
}

// Sector predicates.

bool zavCModel::IsSteep(const zavSector *s) { return s->IsSteep(); }

// Tests x and y only. Inside is to the right of each edge's direction, with y up: for an edge
// running along +x from 0, the point (0, -2) gives 2 and passes. Points on an edge count as
// inside.
bool zavCModel::PointInside(const zavSector *s, const zavVec3 &p) {
    for (int i = 0; i < 3; i++) {
        const zavLine2D &e = s->edge[i];
        if (!(e.dir.y * (p.x - e.start.x) - e.dir.x * (p.y - e.start.y) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

// True for a steep, climbable floor whose normal leans back against the given direction. Angle 0
// looks along +y, so b must be 0 or less.
bool zavCModel::CheckSteepSlope(const zavSector *s, float angle) {
    const zavPlane &n = s->floorPlane;
    return n.c <= 0.5f && (s->flags & AAF_CLIMB) != 0 && -std::sin(angle) * n.a - std::cos(angle) * n.b >= 0.0f;
}

// Passes a before b to match CheckSteepSlope, where the sine goes with a and the cosine with b.
float zavCModel::GetEdgeAngle(const zavSector *s, int edge) {
    zavCheck(edge >= 0 && edge < 3);
    return zavMath::ATan2(s->edgePlane[edge].a, s->edgePlane[edge].b);
}

// The collision model's tests against sector triangles: the sector walk with
// its floor, ceiling and edge contacts, the rules for crossing an edge, the
// wall-radius test and slope following.
#include <cmath>

#include "game/collision/cmodel.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"

namespace {

// Follows a movement from m_start to m_end through linked sector triangles and records contacts in
// shared members. TraceSectors tests a sector's ceiling and floor, then its edges; the edge the
// movement leaves by goes through the crossing rules, and the sector they return joins the work
// list. TraceWallRadius floods outward with the same rules to collect blocking edges, then tests
// the mover's radius against them. m_sectorFraction is where the movement leaves the current
// sector, m_fraction where it meets a contact. Both walks use m_sectorStack and the world's sector
// marks, so one must finish before the other begins.
uint32_t AreaFlags(const zavSector *s) { return s != nullptr && s->area != nullptr ? s->area->flags : 0; }

// Edges that block the wall radius; a work list shared by every call.
zavStack<const zavLine2D *> s_blockingEdges;

// Whether n's links name the sector of index.
bool LinksBack(const zavSector *n, int index) {
    return n->link[0] == index || n->link[1] == index || n->link[2] == index;
}

// Whether box lies within bounds grown by reach in x and y.
bool WithinReach(const zavBBox &box, const zavBBox &bounds, double reach) {
    // A reach of zero or less fails at once, so the caller may subtract a margin from its reach
    // without checking the sign.
    return reach > 0.0 && box.min.x >= bounds.min.x - reach && box.max.x <= bounds.max.x + reach &&
           box.min.y >= bounds.min.y - reach && box.max.y <= bounds.max.y + reach;
}

// Boxes that merely touch count as overlapping.
bool BoundsOverlap2D(const zavBBox &a, const zavBBox &b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

}  // namespace

// CanCrossEdge for the walks here, whose edge numbers are 0 to 2. Most edges
// a walk asks about join two plain sectors: nothing in the closer look could
// refuse the neighbour or put another in its place.
inline zavSector *zavCModel::CrossWalkedEdge(zavSector *s, int edge) {
    zavSector *const plain = s->neighbour[edge];
    // Each condition matches a rule of the closer look that could still matter: a one-sided sector
    // may lead elsewhere than its neighbour, leaving water can be refused, and CF_NOEXITWALLS
    // refuses sectors that are not steep. The plainEntry marks count only while the world reports
    // them fresh.
    if (plain != nullptr && plain->plainEntry && world.PlainEntriesFresh() &&
        (s->flags & (AAF_ONESIDED | AAF_WATER)) == 0 && !Flag(CF_NOEXITWALLS)) {
        return plain;
    }
    return CrossEdgeLookingCloser(s, edge);
}

// The stack serves as a queue: TraceEdges pushes the next sector while the index moves up, so the
// length must be read afresh on each pass. A false return from a test ends the walk but not this
// method; the end position is still settled below.
void zavCModel::TraceSectors(zavSector *sector) {
    m_sectorStack.Reset();
    m_sectorStack.Push(sector);
    world.ClearSectorMarks();

    for (unsigned i = 0; i < m_sectorStack.CurrentLength(); i++) {
        zavSector *s = m_sectorStack[i];
        // Must go back to 1 for each sector, as TraceEdges accepts only crossings at or below it.
        m_sectorFraction = 1.0f;
        if (world.IsSectorMarked(s)) {
            continue;
        }
        world.MarkSector(s);
        if (!TraceCeiling(s) || !TraceFloor(s) || !TraceEdges(s)) {
            break;
        }
        if (m_sectorFraction <= 0.0f && m_fraction <= 0.0f) {
            break;
        }
    }

    if (m_pEndSector == nullptr) {
        return;
    }
    if (!Flag(CF_HITSCAN)) {
        // CheckSlopeFollow writes m_end and m_movement itself when it succeeds, so the plain sum
        // is used only when it was not asked or returned false.
        if (!(Flag(CF_WALKWALLS) && CheckSlopeFollow(m_pEndSector))) {
            m_end = m_start + m_movement;
        }
    } else {
        m_end = m_intercept;
    }
    // A query leaves the object where it stands; its sweeps read no more of
    // the object's place than the sector, which it keeps itself.
    if (m_bQuery) {
        m_pQuerySector = m_pEndSector;
        return;
    }
    zavWorldObject *obj = m_pMoveObject;
    obj->EnterSectorAt(m_pEndSector, m_end.x, m_end.y);
}

bool zavCModel::TraceCeiling(zavSector *s) {
    if (Flag(CLIP_FREETRACE) || (s->flags & AAF_CEILING) == 0) {
        return true;
    }
    const zavVec3 n = s->ceilingPlane.Normal();
    if (n.Dot(m_movement) >= 0.0f) {
        return true;
    }
    // The planes hold n.p = d. A ray meets the ceiling itself, while a body meets the plane
    // through corner 0, lowered by its height if CF_COLLIDEHEIGHT is set. With a level ceiling at
    // 300, a normal of (0, 0, -1) and a height of 80, the plane moves from z 300 to 220 and dist
    // becomes -220.
    float dist = s->ceilingPlane.d;
    if (!Flag(CF_HITSCAN)) {
        const zavMapVertex *v = s->vertex[0];
        float z = v->ceilingZ;
        if (Flag(CF_COLLIDEHEIGHT)) {
            z -= m_height;
        }
        dist = n.Dot(zavVec3(v->x, v->y, z));
    }
    return HitSectorPlane(s, n, dist, CLIPRESULT_CEILING);
}

bool zavCModel::TraceFloor(zavSector *s) {
    // Most sweeps ask for no floor: known before the slope is.
    if (!Flag(CF_COLLIDEFLOORS) && !Flag(CLIP_STEEPFLOORS)) {
        return true;
    }
    // Past here a sweep without collide floors asks for steep ones.
    const bool steep = IsSteep(s);
    if (!Flag(CF_COLLIDEFLOORS) && !steep) {
        return true;
    }
    const zavVec3 n = s->floorPlane.Normal();
    if (!(n.Dot(m_movement) < 0.0f)) {
        return true;
    }
    // A body touches none but steep floors here; a walkable floor stops rays alone. The floor of a
    // death pit stops neither.
    if ((!Flag(CF_HITSCAN) && !steep) || (AreaFlags(s) & AAF_DEATHPIT)) {
        return true;
    }
    return HitSectorPlane(s, n, s->floorPlane.d, CLIPRESULT_FLOOR);
}

// Records a contact if the plane is met before the nearest one so far and the point lies inside
// the triangle, since the plane itself has no bounds. The edges are tested after the planes, so
// m_sectorFraction is still 1 during the walk. The contact members are filled before CallOnCollide
// runs, and its result decides whether the walk goes on.
bool zavCModel::HitSectorPlane(zavSector *s, const zavVec3 &n, float dist, uint32_t clipResult) {
    float t;
    if (!CrossPlane(n, dist, m_start, m_end, t) || !(t <= m_sectorFraction) || !(t < m_fraction)) {
        return true;
    }
    const zavVec3 point = m_start + (m_end - m_start) * t;
    if (!PointInside(s, point)) {
        return true;
    }
    m_intercept = point;
    m_contactNormal = n;
    m_clipResult |= clipResult;
    m_fraction = t;
    if (!Flag(CF_NOCOLLIDEFUNC)) {
        return CallOnCollide();
    }
    return true;
}

// Finds the edge the movement leaves by, then either queues the sector beyond or records a wall.
// Returning false ends the walk, as happens when the movement ends inside this triangle.
bool zavCModel::TraceEdges(zavSector *s) {
    if (!Flag(CF_CLIPEDGES)) {
        return true;
    }
    int edge = -1;
    for (int i = 0; i < 3; i++) {
        // A move along the edge's own line (a body standing on a tile's
        // border walking along it) does not leave through it; taken at
        // fraction 0 it would hide the edge the move really leaves by, and
        // the body would stop where the line ends.
        const zavPlane &plane = s->edgePlane[i];
        const float ds = PlaneDistance(plane.Normal(), plane.d, m_start);
        const float de = PlaneDistance(plane.Normal(), plane.d, m_end);
        if (ds == 0.0f && de == 0.0f) {
            continue;
        }
        float t;
        // Keeps the earliest crossing. On a tie, as at a corner, the later edge wins.
        if (CrossDistances(ds, de, t) && t <= m_sectorFraction) {
            m_sectorFraction = t;
            edge = i;
        }
    }
    if (edge < 0) {
        return false;
    }

    zavSector *n = CrossWalkedEdge(s, edge);
    if (n == nullptr) {
        // A free trace passes over the outer border without a contact. Nothing is pushed, so the
        // walk runs out of sectors.
        if (Flag(CLIP_FREETRACE) && s->neighbour[edge] == nullptr) {
            return true;
        }
        if (m_sectorFraction < m_fraction) {
            // The fraction drops even if the segment test below turns the edge down; the
            // intercept, normal, result flag and callback depend on that test.
            m_fraction = m_sectorFraction;
            if (SegmentCrossesEdge(s, edge)) {
                m_intercept = m_start + (m_end - m_start) * m_fraction;
                m_contactNormal = s->edgePlane[edge].Normal();
                m_clipResult |= CLIPRESULT_WALL;
                if (!Flag(CF_NOCOLLIDEFUNC) && !CallOnCollide()) {
                    return false;
                }
            }
        }
        return true;
    }

    m_sectorStack.Push(n);
    // The end sector advances only while the crossing comes no later than the nearest contact.
    // With a floor hit at 0.4 and a crossing at 0.6 the neighbour is still queued, but the mover
    // ends in the sector before it.
    if (m_sectorFraction <= m_fraction) {
        m_pEndSector = n;
    }
    // A climbable sector can report a collision although its edge is open. It must have a floor at
    // least as high under m_end as the mover's own sector, lie less than 71.68 below m_end, and
    // face against the movement.
    if (!Flag(CF_NOCOLLIDEFUNC) && Flag(CF_ALLOWCLIMB) && (n->flags & AAF_CLIMB)) {
        const float a = m_end.z - Sector_FloorHeight(n, m_end.x, m_end.y);
        const float b = m_end.z - Sector_FloorHeight(MoverSector(), m_end.x, m_end.y);
        if (a <= b && a < 71.68f && n->floorPlane.Normal().Dot(m_movement) < 0.0f) {
            if (!CallOnCollide()) {
                // Moves the start up to the edge, so whatever reads m_start afterwards measures
                // from the crossing.
                m_start += (m_end - m_start) * m_sectorFraction;
                return false;
            }
        }
    }
    return true;
}

// Works in x and y alone; heights play no part.
bool zavCModel::SegmentCrossesEdge(const zavSector *s, int edge) const {
    zavCheck(edge >= 0 && edge < 3);
    zavLine2D move;
    move.Set(m_start.x, m_start.y, m_end.x, m_end.y);
    const zavLine2D &e = s->edge[edge];
    // Only a movement leaving the sector through the edge (the edge's
    // inward perpendicular against it) meets the wall.
    if (!(move.perp.Dot(e.dir) >= 0.0f)) {
        return false;
    }
    return e.Intersects(move);
}

// The answer depends on the current m_start, m_end and m_sectorFraction, which give the crossing
// point, so these must be set before the call.
zavSector *zavCModel::CanCrossEdge(zavSector *s, int edge) {
    zavCheck(edge >= 0 && edge < 3);
    return CrossWalkedEdge(s, edge);
}

// Returns the sector entered, which may be a bridge or a looked-up sector instead of the
// neighbour, or null if the edge blocks. The first half settles which sector lies beyond; the
// refusals after it must run on that final choice. The steepness rules come last.
zavSector *zavCModel::CrossEdgeLookingCloser(zavSector *s, int edge) {
    const zavVec3 p = m_start + (m_end - m_start) * m_sectorFraction;
    zavSector *n = nullptr;

    // With no link, the only way on is off a one-sided sector, and only with CLIP_BRIDGES. The
    // sector is then looked up at the height of m_end, and one with a ceiling must have an opening
    // to s.
    if (s->link[edge] < 0) {
        if (!((s->flags & AAF_ONESIDED) && Flag(CLIP_BRIDGES))) {
            return nullptr;
        }
        zavSector *f = world.FindSector(s, zavVec3(p.x, p.y, m_end.z));
        if (f == nullptr || ((f->flags & AAF_CEILING) && !f->HasOpening(*s))) {
            return nullptr;
        }
        n = f;
    } else {
        n = s->neighbour[edge];
        if (n != nullptr) {
            if (n->numBridges > 0) {
                // A bridge over the neighbour takes its place when it is the nearer floor. Finding
                // s itself is ignored, or the walk would cross back into the sector it is leaving.
                zavSector *b = FindBridgeSector(n, p);
                if (b != nullptr && b != s) {
                    n = b;
                }
            }
        } else {
            n = FindBridgeSector(s, p);
            if (n == nullptr) {
                return nullptr;
            }
        }
    }

    // The neighbour of a one-sided sector may neither link back nor contain the crossing point.
    // The sector is then looked up again, this time at the starting height.
    if ((s->flags & AAF_ONESIDED) && n->neighbour[0] != s && n->neighbour[1] != s && n->neighbour[2] != s &&
        !PointInside(n, p)) {
        zavSector *f = world.FindSector(s, zavVec3(p.x, p.y, m_start.z));
        if (f == nullptr || ((f->flags & AAF_CEILING) && !f->HasOpening(*s))) {
            return nullptr;
        }
        n = f;
    }

    const uint32_t nArea = AreaFlags(n);
    if (Flag(CLIP_AVOIDEVENTS) && (nArea & AAF_EVENT)) {
        return nullptr;
    }
    if ((nArea & AAF_RESTRICTED) && !Flag(CLIP_RESTRICTED)) {
        return nullptr;
    }
    if ((n->flags & AAF_BLOCK) && !Flag(CF_IGNOREBLOCKERS)) {
        return nullptr;
    }
    // Applies when coming from a sector without a ceiling. With a ceiling at 300 and a height of
    // 80, a body at z 230 leaves 300 - 230 - 80 = -10 and is refused, unless the floor it comes
    // from is above 300, as when it walks onto the roof.
    if ((n->flags & AAF_CEILING) && !(s->flags & AAF_CEILING)) {
        const float c = Sector_CeilingHeight(n, p.x, p.y);
        if (Flag(CF_HITSCAN)) {
            if (p.z > c) {
                return nullptr;
            }
        } else if (c - p.z - m_height < 0.0f && Sector_FloorHeight(s, p.x, p.y) <= c) {
            return nullptr;
        }
    }
    const bool sWater = (s->flags & AAF_WATER) != 0;
    const bool nWater = (n->flags & AAF_WATER) != 0;
    if (sWater && !nWater && Flag(CF_NOEXITWATER)) {
        return nullptr;
    }
    if (!sWater && nWater && !(nArea & AAF_SHALLOWWATER) && Flag(CF_NOENTERWATER)) {
        return nullptr;
    }
    if ((n->flags & AAF_CRAWL) && !Flag(CF_ALLOWCRAWL)) {
        return nullptr;
    }

    const bool nSteep = IsSteep(n);
    const bool sSteep = IsSteep(s);
    // Comes before the other slope rules, so with this flag a walkable sector is refused whatever
    // the rest would say.
    if (Flag(CF_NOEXITWALLS)) {
        return nSteep ? n : nullptr;
    }
    if (Flag(CF_CLIPEDGES) && sSteep) {
        if (!nSteep) {
            return n;
        }
        // From a climbable slope to one that is not: refused while the movement ends below, or
        // less than 1.024 above, the slope being left.
        if ((s->flags & AAF_CLIMB) && !(n->flags & AAF_CLIMB) &&
            m_end.z < Sector_FloorHeight(s, m_end.x, m_end.y) + 1.024f) {
            return nullptr;
        }
    }
    if (!nSteep || sSteep) {
        return n;
    }

    // Into a steep sector from a walkable one.
    if (!Flag(CF_HITSCAN) && !Flag(CF_WALKWALLS) && !Flag(CF_DROPOFF)) {
        return nullptr;
    }
    bool climbing = false;
    // Climbing needs the mover's yaw within 40 degrees of the edge's angle turned by half a
    // circle. CF_ALLOWCLIMB therefore requires m_pMoveObject to be set.
    if (Flag(CF_ALLOWCLIMB) && (n->flags & AAF_CLIMB)) {
        const float facing = zavAngle::Wrap(GetEdgeAngle(s, edge) + zavMath::pi);
        const float diff = zavAngle::Wrap(static_cast<float>(m_pMoveObject->Yaw()) - facing);
        climbing = std::fabs(diff) <= zavMath::Deg2Rad(40.0f);
    }
    if ((climbing || Flag(CF_WALKWALLS)) && Flag(CF_DROPOFF)) {
        return n;
    }
    if (Sector_FloorHeight(n, m_end.x, m_end.y) > Sector_FloorHeight(s, m_start.x, m_start.y)) {
        if (climbing || Flag(CF_WALKWALLS) || Flag(CLIP_STEEPFLOORS)) {
            return n;
        }
        // A steep sector may still be entered uphill if it is just a small bump. From z 100,
        // corners at 100.5, 100.9 and 101 are all under 101.024 and pass; a single corner at 102
        // refuses it.
        const float top = m_start.z + 1.024f;
        if (n->vertex[0]->floorZ < top && n->vertex[1]->floorZ < top && n->vertex[2]->floorZ < top) {
            return n;
        }
        return nullptr;
    }
    // Level or downhill onto a steep sector.
    return Flag(CF_DROPOFF) ? n : nullptr;
}

zavSector *zavCModel::FindBridgeSector(zavSector *s, const zavVec3 &point) {
    if (!Flag(CLIP_BRIDGES) || s == nullptr || s->numBridges == 0 || s->bridges == nullptr) {
        return nullptr;
    }
    // The ground floor sets the distance to beat, so a bridge is chosen only when its floor is
    // nearer to the point. If the point is below the ground floor this starts negative and no
    // bridge can win.
    float best = point.z - Sector_FloorHeight(s, point.x, point.y);
    zavSector *result = nullptr;
    for (uint32_t i = 0; i < s->numBridges; i++) {
        zavSector *b = s->bridges[i];
        if (b == nullptr || (b->flags & AAF_ONESIDED) == 0 || !PointInside(b, point)) {
            continue;
        }
        float d = point.z - Sector_FloorHeight(b, point.x, point.y);
        if (!Flag(CF_HITSCAN)) {
            // A body may be up to 30.72 under a bridge and still be put on it. At z 100 over
            // ground at 0, a bridge at 110 gives d = -10, taken as 10, and beats 100. A ray at the
            // same point is refused, as it must be at or above the bridge.
            if (d > -30.72f) {
                d = std::fabs(d);
                if (d < best) {
                    best = d;
                    result = b;
                }
            }
        } else if (d >= 0.0f && d < best) {
            best = d;
            result = b;
        }
    }
    return result;
}

// Floods from the mover's sector through open edges, collects the edges that block, then tests the
// movement against each as two round corners and a flat side.
void zavCModel::TraceWallRadius() {
    zavSector *const sector = MoverSector();
    if (!Flag(CLIP_WALLRADIUS) || !(m_wallRadius > 0.0f) || sector == nullptr) {
        return;
    }
    const zavVec3 r(m_wallRadius, m_wallRadius, m_wallRadius);
    m_wallBox.min = m_start - r;
    m_wallBox.max = m_start + r;
    for (int i = 0; i < 3; i++) {
        const float m = m_movement[i];
        if (m >= 0.0f) {
            // Stretches the box along the movement with one unit to spare. From x 0 with radius 30
            // and a movement of 50, it spans -30 to 81.
            m_wallBox.max[i] += m + 1.0f;
        } else {
            m_wallBox.min[i] += m - 1.0f;
        }
    }
    // In the open the walk below would only cross plain edges and find none
    // that blocks: a unit short of the nearest sector that could block, or
    // with no such sector under the box, the box has nothing to meet.
    if (!Flag(CF_NOEXITWALLS) && world.PlainEntriesFresh() &&
        (WithinReach(m_wallBox, sector->bounds, world.PlainReach(sector) - 1.0) ||
         world.OnlyPlainUnder(sector, m_wallBox))) {
        return;
    }

    s_blockingEdges.Reset();
    m_sectorStack.Reset();
    m_sectorStack.Push(sector);
    world.ClearSectorMarks();
    for (unsigned i = 0; i < m_sectorStack.CurrentLength(); i++) {
        zavSector *s = m_sectorStack[i];
        if (world.IsSectorMarked(s)) {
            continue;
        }
        world.MarkSector(s);
        for (int e = 0; e < 3; e++) {
            zavSector *n = CrossWalkedEdge(s, e);
            if (n == nullptr) {
                // Points into the sector's own edge array, so the list is good only while the
                // sectors stay in place.
                s_blockingEdges.Push(&s->edge[e]);
                continue;
            }
            // Merely saves work: a sector can still be queued twice before it is marked, and the
            // check at the head of the loop drops the second.
            if (world.IsSectorMarked(n)) {
                continue;
            }
            // From a one-sided sector the flood goes on only to sectors that link back to it,
            // which keeps it from spreading into ones that were merely looked up.
            const bool linked = !(s->flags & AAF_ONESIDED) || LinksBack(n, world.SectorIndex(s));
            if (linked && BoundsOverlap2D(n->bounds, m_wallBox)) {
                m_sectorStack.Push(n);
            }
        }
    }

    for (unsigned i = 0; i < s_blockingEdges.CurrentLength(); i++) {
        const zavLine2D *line = s_blockingEdges[i];
        if (TraceCylinder(zavVec3(line->start.x, line->start.y, 0.0f), m_wallRadius, false, 0.0f, 0.0f)) {
            m_clipResult |= CLIPRESULT_WALL | CLIPRESULT_WALLRADIUS;
        }
        if (TraceCylinder(zavVec3(line->end.x, line->end.y, 0.0f), m_wallRadius, false, 0.0f, 0.0f)) {
            m_clipResult |= CLIPRESULT_WALL | CLIPRESULT_WALLRADIUS;
        }
        const zavVec3 n(line->normal.x, line->normal.y, 0.0f);
        if (!(n.x * m_movement.x + n.y * m_movement.y < 0.0f)) {
            continue;
        }
        const zavVec2 end2(m_end.x, m_end.y);
        // The flat side counts only if the movement ends abreast of it; past either end the
        // cylinders above cover the corner. On an edge from 0 to 100, an end at 40 gives 40 and 60
        // and passes, while one at 120 gives 120 and -20 and is skipped.
        if (!(line->dir.Dot(end2 - line->start) >= 0.0f && line->dir.Dot(line->end - end2) >= 0.0f)) {
            continue;
        }
        // Moves the wall out by the radius so that the mover can be tested as a point. A wall at x
        // 100 with normal (-1, 0) and radius 30 gives -100 + 30 = -70, the plane at x 70.
        const float dist = n.x * line->start.x + n.y * line->start.y + m_wallRadius;
        float t;
        if (CrossPlane(n, dist, m_start, m_end, t)) {
            m_clipResult |= CLIPRESULT_WALL | CLIPRESULT_WALLRADIUS;
            m_intercept = m_start + (m_end - m_start) * t;
            m_pContactEdge = line;
            m_contactNormal = n;
            m_fraction = t;
        }
    }
}

// Returns true when m_end and m_movement have been laid along the floor of s. Mere wall walking
// needs a steep floor; a climber also goes through the test for passing over the top.
bool zavCModel::CheckSlopeFollow(zavSector *s) {
    if (s == nullptr || Flag(CF_HITSCAN) || Flag(CF_NOSLOPESTEP) || Flag(CLIP_FREETRACE) ||
        (AreaFlags(s) & AAF_DEATHPIT)) {
        return false;
    }
    const bool steepWalk = Flag(CF_WALKWALLS) && IsSteep(s);
    const bool climbable = Flag(CF_ALLOWCLIMB) && CheckSteepSlope(s, m_pMoveObject->Yaw());
    if (!climbable) {
        return steepWalk ? FollowFloorSlope(s, m_start, m_end, m_movement) : false;
    }
    const zavPlane &f = s->floorPlane;
    const float ds = f.Distance(m_start);
    const float de = f.Distance(m_end);
    // Finds where the movement comes down through the floor plane. If that is higher than all
    // three corners, the mover passes above the slope and must not be drawn onto it. With ds 20
    // and de -10, t is 2/3; from z 100 to 70 that gives 80, above corners that reach 75.
    if (ds > de && ds >= 0.0f && de <= 0.0f) {
        const float t = ds / (ds - de);
        if (t >= 0.0f && t <= 1.0f) {
            const float z = m_start.z + (m_end.z - m_start.z) * t;
            if (z > s->vertex[0]->floorZ && z > s->vertex[1]->floorZ && z > s->vertex[2]->floorZ) {
                return false;
            }
        }
    }
    return FollowFloorSlope(s, m_start, m_end, m_movement);
}

bool zavCModel::FollowFloorSlope(const zavSector *s, const zavVec3 &start, zavVec3 &end, zavVec3 &movement) {
    const zavPlane &f = s->floorPlane;
    // An end above the floor is left alone.
    if (!(f.Distance(end) <= 0.0f)) {
        return false;
    }
    const float h0 = Sector_FloorHeight(s, start.x, start.y);
    const float h1 = Sector_FloorHeight(s, end.x, end.y);
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float dz = h1 - h0;
    const float flat = dx * dx + dy * dy;
    const float all = flat + dz * dz;
    // Without horizontal movement there is no slope to follow, and the division below would be by
    // zero.
    if (!(all > 0.0f)) {
        end.z = h0;
        return false;
    }
    // Shortens the step so that its length along the slope equals the flat distance asked for.
    // With 30 across and 40 up, the scale is sqrt(900 / 2500) = 0.6, giving 18 across and 24 up,
    // which is again 30 long.
    const float scale = std::sqrt(flat / all);
    end.Set(start.x + dx * scale, start.y + dy * scale, h0 + dz * scale);
    const float below = f.Distance(end);
    // Lifts an end that is still under the plane back onto it along the normal. The movement is
    // taken afterwards, so that start plus movement still gives end.
    if (below < 0.0f) {
        end -= f.Normal() * below;
    }
    movement = end - start;
    return true;
}

/*
 * Works out a triangle sector's planes, edges and bounds from its shared vertices and answers
 * point, height and passage questions. ComputeGeometry must run again once a vertex moves, as
 * ContainsPoint and FloorHeight use the planes it stored. RefreshPlainEntry comes after it,
 * because the steepness test may read the floor plane.
 */
#include "game/world/sector.h"

#include <cmath>
#include <type_traits>

// Map arrays live in the heap "world" and go with its purge: nothing in them
// may need a destructor.
static_assert(std::is_trivially_destructible<zavSector>::value, "sectors are purged, not destroyed");
static_assert(std::is_trivially_destructible<zavStaticMesh>::value, "static meshes are purged, not destroyed");

namespace {

zavVec3 FloorPoint(const zavMapVertex *v) { return zavVec3(v->x, v->y, v->floorZ); }
zavVec3 CeilingPoint(const zavMapVertex *v) { return zavVec3(v->x, v->y, v->ceilingZ); }

// Vertical plane of an edge running along d, its normal d x up (fast
// inverse square root), through point.
zavPlane EdgePlane(const zavVec3 &d, const zavVec3 &point) {
    zavVec3 n = d.Cross(vecUp);
    const float sq = n.UnitSq();
    // An edge of no length across x/y keeps a zero normal instead of dividing by zero.
    if (sq != 0.0f) {
        n *= zavMath::InvSqrt(sq);
    }
    return zavPlane(n, point);
}

// Plane with the normal a x b (exact length) through point.
zavPlane ExactPlane(const zavVec3 &a, const zavVec3 &b, const zavVec3 &point) {
    zavVec3 n = a.Cross(b);
    const float sq = n.UnitSq();
    if (sq != 0.0f) {
        n *= 1.0f / std::sqrt(sq);
    }
    return zavPlane(n, point);
}

}  // namespace

zavSector::zavSector()
    : area(nullptr),
      flags(0),
      vertex{nullptr, nullptr, nullptr},
      link{-1, -1, -1},
      edge{},
      neighbour{nullptr, nullptr, nullptr},
      bounds(vecZero, vecZero),
      bridges(nullptr),
      numBridges(0),
      geometryChanged(false),
      plainEntry(false),
      walkMark(0),
      index(-1),
      plainReach(-1.0),
      automapGroup(0) {
    // The owner is this object's address, so a sector must stay where it was constructed.
    treeLink.list.SetOwner(this);
}

void zavSector::ComputeGeometry() {
    const zavVec3 v0 = FloorPoint(vertex[0]);
    const zavVec3 v1 = FloorPoint(vertex[1]);
    const zavVec3 v2 = FloorPoint(vertex[2]);

    edge[0].Set(v0.x, v0.y, v2.x, v2.y);
    edge[1].Set(v1.x, v1.y, v0.x, v0.y);
    edge[2].Set(v2.x, v2.y, v1.x, v1.y);

    // Each edge runs against the counter-clockwise order of the corners, which makes d x up point
    // inward.
    edgePlane[0] = EdgePlane(v2 - v0, v2);
    edgePlane[1] = EdgePlane(v0 - v1, v0);
    edgePlane[2] = EdgePlane(v1 - v2, v1);

    // The unit length matters: IsSteep compares the normal's c with 0.5, the cosine of 60 degrees.
    floorPlane = ExactPlane(v1 - v0, v2 - v1, v0);
    const zavVec3 c0 = CeilingPoint(vertex[0]);
    const zavVec3 c1 = CeilingPoint(vertex[1]);
    const zavVec3 c2 = CeilingPoint(vertex[2]);
    ceilingPlane = ExactPlane(c2 - c0, c1 - c2, c0);

    bounds.Clear();
    bounds.AddPoint(v0);
    bounds.AddPoint(v1);
    bounds.AddPoint(v2);
}

void zavSector::RefreshPlainEntry() {
    // AAF_EVENT lies above the 16 bits a sector keeps, so it has to be read from the area.
    const uint32_t areaFlags = area != nullptr ? area->flags : 0;
    plainEntry = numBridges == 0 && (flags & (AAF_BLOCK | AAF_CEILING | AAF_WATER | AAF_CRAWL)) == 0 &&
                 (areaFlags & (AAF_EVENT | AAF_RESTRICTED)) == 0 && !IsSteep();
}

bool zavSector::ContainsPoint(const zavVec3 &p) const {
    for (int i = 0; i < 3; i++) {
        // Written as a negated test so that a NaN distance counts as outside.
        if (!(edgePlane[i].Distance(p) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

float zavSector::FloorHeight(const zavVec3 &p) const {
    const zavPlane &n = floorPlane;
    if (n.c == 0.0f) {
        return (vertex[0]->floorZ + vertex[1]->floorZ + vertex[2]->floorZ) / 3.0f;
    }
    const zavMapVertex *v0 = vertex[0];
    // Solves the plane through V0 for z; p.z is not used. With normal (-0.6, 0, 0.8), V0 at x 0
    // and floor 10, a point at x 4 gives (2.4 + 8) / 0.8 = 13.
    return (n.a * (v0->x - p.x) + n.b * (v0->y - p.y) + n.c * v0->floorZ) / n.c;
}

bool zavSector::HasOpening(const zavSector &other) const {
    for (int i = 0; i < 3; i++) {
        const float z = other.vertex[i]->floorZ;
        // With ceilings of 128, 128 and 160, a floor corner at 150 leaves the way open and one at
        // 160 closes it.
        if (z >= vertex[0]->ceilingZ && z >= vertex[1]->ceilingZ && z >= vertex[2]->ceilingZ) {
            return false;
        }
    }
    return true;
}

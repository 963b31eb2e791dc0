// The player against the walls of every demo map: the collision model's
// walls are the walls the scene draws (the static meshes' surfaces), each
// way round; and the pawn the package defines, spawned by the actor factory
// from the map's own player record and moved by its movement code from
// player commands, walks into every wall edge and every corner, straight on
// and with a strafe, and stops its wall radius short of each without passing
// through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "demoPawnFixture.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "game/world/sector.h"
#include "renderer/material.h"

namespace {

// How far inside the wall radius a walk may end: float rounding of the
// slide, nothing a view could see.
constexpr float SLACK = 0.05f;
// How far beyond the wall radius a walk into a wall must come to rest.
// The slide leaves a tenth of the tick's movement into the wall between the
// pawn and the wall radius.
constexpr float REACH = 6.0f;
constexpr int WALK_TICKS = 120;

// A wall edge (a sector edge no move may cross), its unit normal pointing
// into the map, and the sector it bounds.
struct wall_s {
    zavVec2 a;
    zavVec2 b;
    zavVec2 n;
    const zavSector *sector;
};

// A triangle the scene draws, in world space.
struct drawnTri_s {
    zavVec3 p[3];
};

std::string Point(const zavVec2 &p) {
    char text[64];
    // + 0 shows -0 as 0.
    std::snprintf(text, sizeof(text), "(%g, %g)", static_cast<double>(p.x) + 0.0, static_cast<double>(p.y) + 0.0);
    return text;
}

float DistanceToSegment(const zavVec2 &p, const wall_s &w) {
    const zavVec2 d = w.b - w.a;
    float t = (p - w.a).Dot(d) / d.Dot(d);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const zavVec2 q = w.a + d * t - p;
    return std::sqrt(q.Dot(q));
}

zavVec2 Unit(const zavVec2 &v) { return v * (1.0f / std::sqrt(v.Dot(v))); }

zavVec2 Flat(const zavVec3 &v) { return zavVec2(v.x, v.y); }

float Cross2(const zavVec2 &a, const zavVec2 &b) { return a.x * b.y - a.y * b.x; }

// Barycentric weights of p in the triangle a b c (2-D); false when p lies
// outside it by more than a hair.
bool Barycentric(const zavVec2 &p, const zavVec2 &a, const zavVec2 &b, const zavVec2 &c, float w[3]) {
    const float area = Cross2(b - a, c - a);
    if (std::fabs(area) < 1e-6f) {
        return false;
    }
    w[1] = Cross2(p - a, c - a) / area;
    w[2] = Cross2(b - a, p - a) / area;
    w[0] = 1.0f - w[1] - w[2];
    return w[0] >= -1e-4f && w[1] >= -1e-4f && w[2] >= -1e-4f;
}

// Every triangle of the map's static meshes whose material draws, placed
// by its mesh's transform (row vectors, as the scene submits them).
std::vector<drawnTri_s> DrawnTriangles(const zavWorld &world) {
    std::vector<drawnTri_s> out;
    for (uint32_t c = 0; c < world.NumGridCells(); c++) {
        const zavGridCell &cell = world.GridCells()[c];
        for (uint32_t i = 0; i < cell.meshCount; i++) {
            const zavStaticMesh &mesh = cell.meshes[i];
            const zavHalvoModel *model = mesh.model;
            if (model == nullptr || model->Nodes().Length() == 0 || model->Nodes()[0].objects.Length() == 0) {
                continue;
            }
            const float *m = mesh.transform.m;
            const zavArray<modelSurface_s> &surfaces = model->Nodes()[0].objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                const modelSurface_s &surf = surfaces[s];
                const zavMaterial *mat = surf.material.Get();
                if (mat == nullptr || mat->IsNoDraw()) {
                    continue;
                }
                for (int k = 0; k + 2 < surf.numIndices; k += 3) {
                    drawnTri_s t;
                    for (int j = 0; j < 3; j++) {
                        const float *v = surf.vertices[surf.indices[k + j]].xyz;
                        t.p[j] = zavVec3(v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12],
                                         v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13],
                                         v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + m[14]);
                    }
                    out.push_back(t);
                }
            }
        }
    }
    return out;
}

// A standing triangle of the drawing: its footprint runs from a to b.
struct drawnWall_s {
    const drawnTri_s *tri;
    zavVec2 a;
    zavVec2 b;
};

// The drawing split into standing triangles (walls) and lying ones (floors,
// ceilings, water).
struct drawing_s {
    std::vector<drawnTri_s> tris;
    std::vector<drawnWall_s> walls;
    std::vector<const drawnTri_s *> flats;

    explicit drawing_s(const zavWorld &world) : tris(DrawnTriangles(world)) {
        for (const drawnTri_s &t : tris) {
            const zavVec3 n = (t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]);
            const float length = n.Unit();
            if (length < 1e-3f) {
                continue;
            }
            if (std::fabs(n.z) < 0.01f * length) {
                // The footprint's ends: the two corners farthest apart in the plane.
                int ia = 0, ib = 1;
                float best = -1.0f;
                for (int i = 0; i < 3; i++) {
                    for (int j = i + 1; j < 3; j++) {
                        const zavVec2 d = Flat(t.p[j]) - Flat(t.p[i]);
                        if (d.Dot(d) > best) {
                            best = d.Dot(d);
                            ia = i;
                            ib = j;
                        }
                    }
                }
                if (best > 1.0f) {
                    walls.push_back({&t, Flat(t.p[ia]), Flat(t.p[ib])});
                }
            } else if (std::fabs(n.z) > 0.5f * length) {
                flats.push_back(&t);
            }
        }
    }

    // The drawn floor under p: the lowest lying surface there.
    bool FloorAt(const zavVec2 &p, float &z) const {
        bool found = false;
        for (const drawnTri_s *t : flats) {
            float w[3];
            if (Barycentric(p, Flat(t->p[0]), Flat(t->p[1]), Flat(t->p[2]), w)) {
                const float h = w[0] * t->p[0].z + w[1] * t->p[1].z + w[2] * t->p[2].z;
                z = found && z < h ? z : h;
                found = true;
            }
        }
        return found;
    }

    // Whether the standing triangle w holds the point p (2-D) at height z.
    static bool Holds(const drawnWall_s &w, const zavVec2 &p, float z) {
        const zavVec2 d = Unit(w.b - w.a);
        if (std::fabs(Cross2(d, p - w.a)) > 0.5f) {
            return false;
        }
        zavVec2 in[3];
        for (int k = 0; k < 3; k++) {
            in[k] = zavVec2((Flat(w.tri->p[k]) - w.a).Dot(d), w.tri->p[k].z);
        }
        float weights[3];
        return Barycentric(zavVec2((p - w.a).Dot(d), z), in[0], in[1], in[2], weights);
    }

    bool WallAt(const zavVec2 &p, float z) const {
        for (const drawnWall_s &w : walls) {
            if (Holds(w, p, z)) {
                return true;
            }
        }
        return false;
    }
};

// Points spread along a-b, clear of its ends, one every 32 units or so.
std::vector<zavVec2> Along(const zavVec2 &a, const zavVec2 &b) {
    const zavVec2 d = b - a;
    const int n = std::max(4, static_cast<int>(std::sqrt(d.Dot(d)) / 32.0f));
    std::vector<zavVec2> out;
    for (int i = 0; i < n; i++) {
        out.push_back(a + d * ((static_cast<float>(i) + 0.5f) / static_cast<float>(n)));
    }
    return out;
}

// The yaw whose forward direction (sin yaw, cos yaw) is dir.
float YawOf(const zavVec2 &dir) { return std::atan2(dir.x, dir.y); }

class DemoWalls : public DemoPawnTest {
protected:
    void SetUp() override {
        DemoPawnTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The radius the definition asks for, not the one the pawn ended
        // up with: a record or spawn that lost it must fail here.
        const zavDict *def = pawn->Definition();
        ASSERT_NE(def, nullptr);
        ASSERT_TRUE(def->GetFloat("wallRadius", radius, 0.0f));
        ASSERT_GT(radius, 0.0f);
        ASSERT_TRUE(def->GetFloat("height", height, 0.0f));
        ASSERT_TRUE(def->GetFloat("stepHeight", stepHeight, 0.0f));
        ASSERT_GT(height, stepHeight + 16.0f);
        for (uint32_t i = 0; i < w.NumSectors(); i++) {
            const zavSector &s = w.Sectors()[i];
            for (int k = 0; k < 3; k++) {
                if (s.link[k] < 0) {
                    const zavLine2D &e = s.edge[k];
                    walls.push_back({e.start, e.end, Unit(e.perp), &s});
                }
            }
        }
    }

    // The nearest wall to p and its distance.
    float Nearest(const zavVec2 &p, const wall_s **which = nullptr) const {
        float best = 1e30f;
        for (const wall_s &wall : walls) {
            const float d = DistanceToSegment(p, wall);
            if (d < best) {
                best = d;
                if (which != nullptr) {
                    *which = &wall;
                }
            }
        }
        return best;
    }

    // Whether p lies on an edge between two sectors whose floors there are
    // more than a step apart: a ledge, which stops a walker from below as a
    // wall does.
    bool StepAt(const zavVec2 &p) const {
        for (uint32_t i = 0; i < w.NumSectors(); i++) {
            const zavSector &s = w.Sectors()[i];
            for (int k = 0; k < 3; k++) {
                const zavSector *other = w.GetSector(s.link[k]);
                const zavLine2D &e = s.edge[k];
                if (other == nullptr || DistanceToSegment(p, {e.start, e.end, e.perp, &s}) >= 0.5f) {
                    continue;
                }
                const zavVec3 at(p.x, p.y, 0.0f);
                if (std::fabs(other->FloorHeight(at) - s.FloorHeight(at)) > stepHeight) {
                    return true;
                }
            }
        }
        return false;
    }

    // The sector holding p, within float rounding of its edges (a walk
    // along a tile's diagonal runs on the edge its two triangles share).
    const zavSector *SectorAt(const zavVec2 &p) const {
        for (uint32_t i = 0; i < w.NumSectors(); i++) {
            const zavSector &s = w.Sectors()[i];
            bool inside = true;
            for (const zavLine2D &e : s.edge) {
                inside = inside && Unit(e.perp).Dot(p - e.start) >= -0.01f;
            }
            if (inside) {
                return &s;
            }
        }
        return nullptr;
    }

    // The first of the distances along dir from origin that is a point of
    // the map with room to stand clear of every wall. A few units aside from
    // the line: a tile's centre lies on the edge its two triangles share,
    // where the world's sector search finds neither.
    bool StartPoint(const zavVec2 &origin, const zavVec2 &dir, std::initializer_list<float> distances,
                    zavVec3 &out) const {
        const zavVec2 aside(dir.y * 4.0f, -dir.x * 4.0f);
        for (float d : distances) {
            const zavVec2 p = origin + dir * d + aside;
            const zavSector *s = w.FindSector(nullptr, zavVec3(p.x, p.y, 1e4f));
            if (s != nullptr && Nearest(p) >= radius + 2.0f * REACH) {
                out = zavVec3(p.x, p.y, s->FloorHeight(zavVec3(p.x, p.y, 0.0f)));
                return true;
            }
        }
        return false;
    }

    struct walk_s {
        float closest = 1e30f;  // to any wall, over the whole walk
        std::string closestWall;
        int tick = -1;
        bool left = false;  // the origin left every sector
        zavVec2 end;
    };

    // The pawn at start facing yaw, buttons held for the walk's ticks.
    walk_s Walk(const zavVec3 &start, float yaw, uint32_t buttons) {
        PlacePawn(start, yaw);
        gamePlayer.cmd.buttons = buttons;
        walk_s out;
        for (int tick = 0; tick < WALK_TICKS; tick++) {
            pawn->Tick();
            const zavVec2 p(pawn->Origin().x, pawn->Origin().y);
            if (pawn->Sector() == nullptr || SectorAt(p) == nullptr) {
                out.left = true;
            }
            const wall_s *which = nullptr;
            const float d = Nearest(p, &which);
            if (d < out.closest) {
                out.closest = d;
                out.closestWall = Point(which->a) + "-" + Point(which->b);
                out.tick = tick;
            }
        }
        out.end = zavVec2(pawn->Origin().x, pawn->Origin().y);
        return out;
    }

    // Fails the walk named what when the pawn came inside the wall radius
    // or out of the map.
    void ExpectClear(const walk_s &walk, const std::string &what) const {
        EXPECT_GE(walk.closest, radius - SLACK)
            << GetParam() << ": " << what << " came " << walk.closest << " from the wall " << walk.closestWall
            << " (wall radius " << radius << ") at tick " << walk.tick;
        EXPECT_FALSE(walk.left) << GetParam() << ": " << what << " left the map, ending at " << Point(walk.end);
    }

    float radius = 0.0f;
    float height = 0.0f;      // the player's
    float stepHeight = 0.0f;  // what the player steps up without a jump
    std::vector<wall_s> walls;
};

// The collision model against the drawing, each way round. Every wall edge
// has a drawn wall along its whole length where a player standing by it has
// his body (above a step, below his height); and every drawn wall that a
// player on a drawn floor beside it would walk into lies on a wall edge, or
// on the edge of a ledge more than a step up from his side. A tile drawn as
// a wall but walkable, or an edge that stops players where nothing is drawn,
// fails naming where.
TEST_P(DemoWalls, CollisionWallsAreTheDrawnWalls) {
    const drawing_s drawing(w);
    ASSERT_FALSE(drawing.walls.empty()) << GetParam() << ": nothing standing is drawn";
    ASSERT_FALSE(drawing.flats.empty()) << GetParam() << ": no floor is drawn";
    const float body[2] = {stepHeight + 8.0f, height - 8.0f};

    for (const wall_s &wall : walls) {
        for (const zavVec2 &p : Along(wall.a, wall.b)) {
            const float floor = wall.sector->FloorHeight(zavVec3(p.x, p.y, 0.0f));
            bool drawn = true;
            for (float z : body) {
                drawn = drawn && drawing.WallAt(p, floor + z);
            }
            if (!drawn) {
                ADD_FAILURE() << GetParam() << ": the wall edge " << Point(wall.a) << "-" << Point(wall.b)
                              << " (facing " << Point(wall.n) << ") stops players where no wall is drawn, at "
                              << Point(p) << " (floor " << floor << ")";
                break;
            }
        }
    }

    std::set<std::string> open;  // each drawn wall once, not once a triangle
    for (const drawnWall_s &dw : drawing.walls) {
        const zavVec2 d = Unit(dw.b - dw.a);
        const zavVec2 n(-d.y, d.x);
        for (const zavVec2 &p : Along(dw.a, dw.b)) {
            bool blocks = false;
            for (const zavVec2 &side : {p + n * 2.0f, p - n * 2.0f}) {
                float floor = 0.0f;
                if (!drawing.FloorAt(side, floor)) {
                    continue;
                }
                for (float z : body) {
                    blocks = blocks || drawing_s::Holds(dw, p, floor + z);
                }
            }
            if (!blocks || Nearest(p) < 0.5f || StepAt(p)) {
                continue;
            }
            const zavVec2 lo(std::min(dw.a.x, dw.b.x), std::min(dw.a.y, dw.b.y));
            const zavVec2 hi(std::max(dw.a.x, dw.b.x), std::max(dw.a.y, dw.b.y));
            const std::string where = Point(lo) + "-" + Point(hi);
            if (open.insert(where).second) {
                ADD_FAILURE() << GetParam() << ": the wall drawn at " << where
                              << " is not solid: no wall edge of the collision model there, at " << Point(p)
                              << " (nearest wall edge " << Nearest(p) << " away)";
            }
            break;
        }
    }
}

// Straight at the middle of every wall edge: the walk ends a wall radius
// from that wall, no nearer to any.
TEST_P(DemoWalls, EveryWallEdgeStopsTheWallRadiusShort) {
    ASSERT_FALSE(walls.empty());
    for (const wall_s &wall : walls) {
        const zavVec2 mid = (wall.a + wall.b) * 0.5f;
        const std::string what = "the walk into the wall " + Point(wall.a) + "-" + Point(wall.b);
        zavVec3 start;
        if (!StartPoint(mid, wall.n, {64.0f, 96.0f, 128.0f, 192.0f}, start)) {
            ADD_FAILURE() << GetParam() << ": no room to start " << what;
            continue;
        }
        const walk_s walk = Walk(start, YawOf(wall.n * -1.0f), BC_FORWARD);
        ExpectClear(walk, what);
        const float rest = (walk.end - wall.a).Dot(wall.n);
        EXPECT_GE(rest, radius - SLACK) << GetParam() << ": " << what << " ended " << rest
                                        << " in front of it (behind it when below 0), at " << Point(walk.end);
        EXPECT_LE(rest, radius + REACH) << GetParam() << ": " << what << " stopped " << rest << " from it";
    }
}

// Into every corner two wall edges make: facing it, and facing one wall
// while strafing toward the other. An inside corner holds the pawn a wall
// radius from both walls; an outside one (a door post) is passed or slid
// round, never nearer than the wall radius.
TEST_P(DemoWalls, EveryCornerStopsTheWallRadiusShort) {
    int corners = 0;
    for (size_t i = 0; i < walls.size(); i++) {
        for (size_t j = 0; j < walls.size(); j++) {
            const wall_s &a = walls[i];
            const wall_s &b = walls[j];
            // Each corner once: where a ends and b begins, at an angle.
            if (!(a.b == b.a) || std::fabs(a.n.x * b.n.y - a.n.y * b.n.x) < 0.01f) {
                continue;
            }
            corners++;
            const zavVec2 corner = a.b;
            const bool inside = (b.b - corner).Dot(a.n) > 0.0f;
            const zavVec2 into = Unit(a.n + b.n);
            const std::string what = std::string(inside ? "inside" : "outside") + " corner " + Point(corner);
            zavVec3 start;
            if (!StartPoint(corner, into, {90.51f, 128.0f, 181.02f, 256.0f}, start)) {
                ADD_FAILURE() << GetParam() << ": no room to start into the " << what;
                continue;
            }
            const float facingA = YawOf(a.n * -1.0f);
            // Strafe right moves along (cos yaw, -sin yaw).
            const zavVec2 right(std::cos(facingA), -std::sin(facingA));
            const uint32_t strafe = right.Dot(b.n) < 0.0f ? BC_STRAFERIGHT : BC_STRAFELEFT;
            const struct {
                const char *how;
                float yaw;
                uint32_t buttons;
            } walks[] = {
                {"facing the ", YawOf(into * -1.0f), BC_FORWARD},
                {"along the wall into the ", facingA, BC_FORWARD | strafe},
            };
            for (const auto &kind : walks) {
                const walk_s walk = Walk(start, kind.yaw, kind.buttons);
                const std::string name = std::string("the walk ") + kind.how + what;
                ExpectClear(walk, name);
                if (inside) {
                    for (const wall_s *wall : {&a, &b}) {
                        const float rest = (walk.end - wall->a).Dot(wall->n);
                        EXPECT_LE(rest, radius + REACH) << GetParam() << ": " << name << " stopped " << rest
                                                        << " from the wall " << Point(wall->a) << "-" << Point(wall->b);
                    }
                }
            }
        }
    }
    EXPECT_GE(corners, 4) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoWalls, ::testing::ValuesIn(DEMO_MAPS), DemoMapTestName);

}  // namespace

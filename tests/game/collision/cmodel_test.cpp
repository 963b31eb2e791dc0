// The collision model: moves and slides against walls and corners, steps,
// ceilings, floors, water and other edge rules, slope following, the wall
// radius, hit-scans, static objects, actors, the circle helpers and the
// world objects' hook.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "../world/worldEventsFixture.h"
#include "../world/worldFixture.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/world/worldObject.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/puppetAccess.h"
#include "writers/modelWriter.h"

// A world object that counts its collisions and can refuse them.
class zavCModelThing : public zavWorldObject {
    ZAV_CLASS_PROTOTYPE(zavCModelThing);

public:
    bool OnCollide(zavCModel *model) override {
        collisions++;
        lastResult = model->ClipResult();
        if (onCollide) {
            onCollide(model);
        }
        return collideAnswer;
    }

    int collisions = 0;
    uint32_t lastResult = 0;
    bool collideAnswer = true;
    std::function<void(zavCModel *)> onCollide;  // what else the handler does
};
ZAV_CLASS_DECLARATION(zavWorldObject, zavCModelThing)

// An actor that counts touches and collisions.
class zavCModelTestActor : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavCModelTestActor);

public:
    void OnTouch(zavWorldObject *toucher) override {
        touches++;
        lastToucher = toucher;
    }
    bool OnCollide(zavCModel *) override {
        collisions++;
        return true;
    }

    int touches = 0;
    int collisions = 0;
    zavWorldObject *lastToucher = nullptr;
};
ZAV_CLASS_DECLARATION(zavActor, zavCModelTestActor)

namespace {

constexpr float EPS = 0.01f;
// Edge planes and circle tests use the one-step fast inverse square root
// (errors up to about 0.2 %), so normals and fractions carry that much.
constexpr float NORMAL_EPS = 3e-3f;

// Two sectors over the square 0..1024: sector 0 (V0 V1 V2) below the
// diagonal x = y, sector 1 above it with its own copies of the shared
// corners, so that its floor (floor1) may differ. Edge 0 of sector 0 and
// edge 1 of sector 1 are the diagonal; every other edge is a wall.
struct roomCase {
    float floor1 = 0.0f;
    uint32_t flags0 = 0;
    uint32_t flags1 = 0;
    uint32_t area0Flags = 0;
    uint32_t area1Flags = 0;
    float ceiling = 256.0f;
};

writtenMap_s TwoRooms(const roomCase &r) {
    writtenMap_s m;
    const float c = r.ceiling;
    m.vertices = {{0, 0, 0, c},        {1024, 0, 0, c},           {1024, 1024, 0, c},
                  {0, 0, r.floor1, c}, {1024, 1024, r.floor1, c}, {0, 1024, r.floor1, c}};
    m.areas.resize(2);
    m.areas[0].flags = r.area0Flags;
    m.areas[1].flags = r.area1Flags;
    m.sectors.resize(2);
    m.sectors[0].area = 0;
    m.sectors[0].flags = r.flags0;
    m.sectors[0].v[0] = 0;
    m.sectors[0].v[1] = 1;
    m.sectors[0].v[2] = 2;
    m.sectors[0].link[0] = 1;
    m.sectors[1].area = 1;
    m.sectors[1].flags = r.flags1;
    m.sectors[1].v[0] = 3;
    m.sectors[1].v[1] = 4;
    m.sectors[1].v[2] = 5;
    m.sectors[1].link[1] = 0;
    m.cells.resize(1);
    m.cells[0].max[0] = 1024;
    m.cells[0].max[1] = 1024;
    m.actors.resize(1);  // a map places at least one actor (no spawner: none is made)
    return m;
}

// The same square as one slope rising 2 units per unit of y (floor normal
// z about 0.447: steep by geometry, but without the steep flags).
writtenMap_s SlopeRoom() {
    writtenMap_s m;
    m.vertices = {{0, 0, 0, 8192}, {1024, 0, 0, 8192}, {1024, 1024, 2048, 8192}, {0, 1024, 2048, 8192}};
    m.areas.resize(1);
    m.sectors.resize(2);
    m.sectors[0].v[0] = 0;
    m.sectors[0].v[1] = 1;
    m.sectors[0].v[2] = 2;
    m.sectors[0].link[0] = 1;
    m.sectors[1].v[0] = 0;
    m.sectors[1].v[1] = 2;
    m.sectors[1].v[2] = 3;
    m.sectors[1].link[1] = 0;
    m.cells.resize(1);
    m.cells[0].max[0] = 1024;
    m.cells[0].max[1] = 1024;
    m.actors.resize(1);  // a map places at least one actor (no spawner: none is made)
    return m;
}

// The sector of TwoRooms under a point: 0 below the diagonal, 1 above.
int RoomSectorOf(const zavVec3 &p) { return p.y < p.x ? 0 : 1; }

class CModelTest : public WorldTest {
protected:
    void TearDown() override {
        actors.clear();
        things.clear();
        puppets.clear();
        effects.clear();
    }

    zavCModelThing *Thing(const zavVec3 &origin, int sector, const zavVec3 &movement = zavVec3()) {
        things.push_back(std::make_unique<zavCModelThing>());
        return Place(things.back().get(), origin, sector, movement);
    }
    // The player's puppet and a particle effect, placed as Thing places.
    zavPuppet *Puppet(const zavVec3 &origin, int sector, const zavVec3 &movement) {
        puppets.push_back(std::make_unique<zavPuppet>());
        return Place(puppets.back().get(), origin, sector, movement);
    }
    zavFx *Effect(const zavVec3 &origin, int sector, const zavVec3 &movement) {
        effects.push_back(std::make_unique<zavFx>());
        return Place(effects.back().get(), origin, sector, movement);
    }

    template <class T>
    T *Place(T *t, const zavVec3 &origin, int sector, const zavVec3 &movement) {
        t->SetOrigin(origin);
        t->SetPrevOrigin(origin);
        t->SetMovement(movement);
        if (sector >= 0) {
            t->AssumeSector(w.GetSector(sector));
            t->LinkToSector();
            t->SetFloorHeight(t->GetFloorHeight());
        }
        return t;
    }

    zavCModelTestActor *Actor(const zavVec3 &origin, int sector, uint32_t flags, float radius = 20.0f,
                              float height = 64.0f) {
        actors.push_back(std::make_unique<zavCModelTestActor>());
        zavCModelTestActor *a = actors.back().get();
        a->SetOrigin(origin);
        a->ReplaceFlags(flags);
        a->SetRadius(radius);
        a->SetHeight(height);
        a->SetBBox(zavBBox(zavVec3(-radius, -radius, 0.0f), zavVec3(radius, radius, height)));
        a->AssumeSector(w.GetSector(sector));
        a->LinkToSector();
        a->LinkToGrid();
        return a;
    }

    zavSector *Sector(int i) { return w.GetSector(i); }

    // Two rooms, with the object tree's root split across y at 512: the
    // scan's order tests place their things on either side of it.
    void LoadTwoRoomsSplitAcrossY(const zavObjectTreeNode *&root) {
        ASSERT_TRUE(Load(TwoRooms({})));
        root = w.ObjectTree().Root();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->axis, 1);
        ASSERT_EQ(root->split, 512.0f);
    }

    // One more of a randomCrowd.
    template <class Crowd>
    zavCModelTestActor *SpawnInCrowd(Crowd &crowd) {
        static const uint32_t kinds[] = {AF_SOLID, AF_SOLID, AF_SOLID, 0, AF_CANBETOUCHED, AF_SOLID | AF_HIDDEN};
        const zavVec3 at = crowd.Spot();
        const uint32_t kind = kinds[static_cast<int>(crowd.Uniform(0, 5.99f))];
        const float radius = crowd.Uniform(8, 40);
        return Actor(at, RoomSectorOf(at), kind, radius, crowd.Uniform(30, 90));
    }

    std::vector<std::unique_ptr<zavCModelThing>> things;
    std::vector<std::unique_ptr<zavPuppet>> puppets;
    std::vector<std::unique_ptr<zavFx>> effects;
    std::vector<std::unique_ptr<zavCModelTestActor>> actors;
};

// ---------------------------------------------------------------------------
// Entry and zero movement

TEST_F(CModelTest, ObjectWithoutSectorIsRefusedAndNothingChanges) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(10, 0, 0));
    ASSERT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, t));
    const float fraction = cmodel.Fraction();
    zavCModelThing *loose = Thing(zavVec3(600, 200, 0), -1, zavVec3(10, 0, 0));
    EXPECT_FALSE(cmodel.MoveObject(CF_CLIPEDGES, loose));
    EXPECT_EQ(loose->Origin(), zavVec3(600, 200, 0));
    EXPECT_EQ(cmodel.MoveObjectPtr(), t);
    EXPECT_EQ(cmodel.Fraction(), fraction);
}

TEST_F(CModelTest, ZeroMovementRunsOnlyTheFixUps) {
    roomCase room;
    room.flags0 = AAF_CEILING;
    ASSERT_TRUE(Load(TwoRooms(room)));
    struct Case {
        const char *name;
        zavVec3 origin;
        bool inside;
        zavVec3 after;
        uint32_t result;
        int collisions;
    };
    const Case cases[] = {
        {"resting on the floor", {600, 200, 0}, true, {600, 200, 0}, 0, 0},
        {"below the floor is raised", {600, 200, -5}, true, {600, 200, 0}, 0x21, 1},
        {"above the ceiling is lowered", {600, 200, 300}, true, {600, 200, 256}, 0x22, 1},
        {"outside the sector is pulled back", {600, 700, 0}, false, {0, 0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelThing *t = Thing(c.origin, 0);
        t->SetPrevOrigin(zavVec3(600, 200, 0));
        EXPECT_EQ(cmodel.MoveObject(CF_CLIPEDGES, t), c.inside);
        EXPECT_EQ(cmodel.Fraction(), 1.0f);
        EXPECT_EQ(cmodel.ClipResult(), c.result);
        EXPECT_EQ(t->collisions, c.collisions);
        if (c.inside) {
            EXPECT_NEAR(t->Origin().x, c.after.x, EPS);
            EXPECT_NEAR(t->Origin().y, c.after.y, EPS);
            EXPECT_NEAR(t->Origin().z, c.after.z, EPS);
            if (c.result == 0) {
                EXPECT_EQ(cmodel.InterceptVector(), c.origin);
            }
        } else {
            EXPECT_TRUE(zavCModel::PointInside(Sector(0), t->Origin()));
        }
    }
}

// ---------------------------------------------------------------------------
// Moves, walls and sliding

TEST_F(CModelTest, MovesAndWallHitsTable) {
    ASSERT_TRUE(Load(TwoRooms({})));
    struct Case {
        const char *name;
        zavVec3 origin;
        zavVec3 movement;
        uint32_t mask;
        zavVec3 after;
        int sector;
        uint32_t resultBits;  // bits that must be set
    };
    const Case cases[] = {
        {"free move inside", {600, 200, 0}, {100, 0, 0}, CF_CLIPEDGES, {700, 200, 0}, 0, 0},
        {"across the diagonal", {600, 400, 0}, {-200, 200, 0}, CF_CLIPEDGES, {400, 600, 0}, 1, 0},
        // t = 0.24, overbounce 0.86: 100 - 86 = 14 units kept.
        {"straight into a wall", {1000, 500, 0}, {100, 0, 0}, CF_CLIPEDGES, {1014, 500, 0}, 0, CLIPRESULT_WALL},
        {"sliding along a wall", {1000, 500, 0}, {100, 50, 0}, CF_CLIPEDGES, {1014, 550, 0}, 0, CLIPRESULT_WALL},
        // Two vertical walls: the crease is vertical, so nothing is left.
        {"into a corner", {1000, 20, 0}, {100, -100, 0}, CF_CLIPEDGES, {1000, 20, 0}, 0, CLIPRESULT_WALL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelThing *t = Thing(c.origin, 0, c.movement);
        EXPECT_TRUE(cmodel.MoveObject(c.mask, t));
        EXPECT_NEAR(t->Origin().x, c.after.x, 0.5f);
        EXPECT_NEAR(t->Origin().y, c.after.y, 0.5f);
        EXPECT_NEAR(t->Origin().z, c.after.z, EPS);
        EXPECT_EQ(t->SectorIndex(), c.sector);
        EXPECT_EQ(cmodel.ClipResult() & c.resultBits, c.resultBits);
        EXPECT_EQ(t->PrevOrigin(), c.origin);
        EXPECT_NEAR(t->Movement().x, t->Origin().x - c.origin.x, EPS);
        EXPECT_NEAR(t->Movement().y, t->Origin().y - c.origin.y, EPS);
        EXPECT_EQ(cmodel.ContactObject(), nullptr);
    }
}

TEST_F(CModelTest, WallContactReportsNormalAndCallsOnCollide) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(1000, 500, 0), 0, zavVec3(100, 0, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_NEAR(cmodel.Fraction(), 0.24f, 1e-5f);
    EXPECT_NEAR(cmodel.ContactNormal().x, -1.0f, NORMAL_EPS);
    EXPECT_NEAR(cmodel.InterceptVector().x, 1024.0f, EPS);
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_WALL);
    EXPECT_EQ(t->collisions, 1);
    EXPECT_EQ(cmodel.EndSector(), nullptr);

    t->collisions = 0;
    cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_EQ(t->collisions, 0);
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_WALL);
}

TEST_F(CModelTest, WithoutClipEdgesTheWalkNeverLeavesTheSector) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(600, 400, 0), 0, zavVec3(-200, 200, 0));
    cmodel.Begin(0, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_EQ(cmodel.EndSector(), nullptr);
    EXPECT_EQ(cmodel.Fraction(), 1.0f);

    // The whole move: no wall stops it, and the clamp keeps it in sector 0.
    EXPECT_TRUE(cmodel.MoveObject(0, t));
    EXPECT_EQ(t->SectorIndex(), 0);
    EXPECT_EQ(cmodel.ClipResult() & CLIPRESULT_WALL, 0u);
    EXPECT_TRUE(zavCModel::PointInside(Sector(0), t->Origin()));
}

TEST_F(CModelTest, TwoEdgesAtTheSameFractionTakeTheLaterOne) {
    ASSERT_TRUE(Load(TwoRooms({})));
    // Through corner V1 (1024, 0): edge 1 (y = 0) and edge 2 (x = 1024) at t = 0.5.
    zavCModelThing *t = Thing(zavVec3(1000, 24, 0), 0, zavVec3(48, -48, 0));
    cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_FLOAT_EQ(cmodel.Fraction(), 0.5f);
    EXPECT_NEAR(cmodel.ContactNormal().x, -1.0f, NORMAL_EPS);
    EXPECT_NEAR(cmodel.ContactNormal().y, 0.0f, 1e-6f);
}

TEST_F(CModelTest, BlockedEdgeMissedByTheLineLowersOnlyTheFraction) {
    roomCase room;
    room.flags1 = AAF_BLOCK;
    ASSERT_TRUE(Load(TwoRooms(room)));
    // Filed in sector 0 but standing beyond its diagonal: both ends behind
    // edge 0 (fraction 0) and moving along +x, away from the sector.
    zavCModelThing *t = Thing(zavVec3(500, 600, 0), 0, zavVec3(10, 0, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_EQ(cmodel.Fraction(), 0.0f);
    EXPECT_EQ(cmodel.ContactNormal(), zavVec3(0, 0, 0));
    EXPECT_EQ(cmodel.ClipResult(), 0u);
    EXPECT_EQ(t->collisions, 0);
}

// ---------------------------------------------------------------------------
// Edge rules

TEST_F(CModelTest, EdgeCrossingRulesTable) {
    struct Case {
        const char *name;
        roomCase room;
        uint32_t mask;
        bool crosses;
        float turnDeg = 0.0f;  // the mover's yaw from facing the edge (climbing)
    };
    auto room = [](uint32_t flags1, uint32_t area1, float floor1 = 0.0f, uint32_t flags0 = 0, uint32_t area0 = 0) {
        roomCase r;
        r.flags1 = flags1;
        r.area1Flags = area1;
        r.floor1 = floor1;
        r.flags0 = flags0;
        r.area0Flags = area0;
        return r;
    };
    const uint32_t E = CF_CLIPEDGES;
    const Case cases[] = {
        {"plain neighbour", room(0, 0), E, true},
        {"blocker", room(AAF_BLOCK, 0), E, false},
        {"blocker ignored", room(AAF_BLOCK, 0), E | CF_IGNOREBLOCKERS, true},
        {"into water", room(AAF_WATER, AAF_WATER), E, true},
        {"into water refused", room(AAF_WATER, AAF_WATER), E | CF_NOENTERWATER, false},
        {"into shallow water", room(AAF_WATER, AAF_WATER | AAF_SHALLOWWATER), E | CF_NOENTERWATER, true},
        {"out of water refused", room(0, 0, 0, AAF_WATER, AAF_WATER), E | CF_NOEXITWATER, false},
        {"out of water", room(0, 0, 0, AAF_WATER, AAF_WATER), E | CF_NOENTERWATER, true},
        {"crawl space", room(AAF_CRAWL, 0), E, false},
        {"crawl space allowed", room(AAF_CRAWL, 0), E | CF_ALLOWCRAWL, true},
        {"restricted area", room(0, AAF_RESTRICTED), E, false},
        {"restricted area allowed", room(0, AAF_RESTRICTED), E | CLIP_RESTRICTED, true},
        {"event area", room(0, AAF_EVENT), E, true},
        {"event area avoided", room(0, AAF_EVENT), E | CLIP_AVOIDEVENTS, false},
        {"steep drop", room(AAF_CLIFF, 0, -30), E, false},
        {"steep drop allowed", room(AAF_CLIFF, 0, -30), E | CF_DROPOFF, true},
        {"steep rise", room(AAF_CLIFF, 0, 30), E | CF_DROPOFF, false},
        {"steep rise walking walls", room(AAF_CLIFF, 0, 30), E | CF_WALKWALLS, true},
        {"steep rise with steep floors", room(AAF_CLIFF, 0, 30), E | CF_DROPOFF | CLIP_STEEPFLOORS, true},
        {"steep rise below 1.024", room(AAF_CLIFF, 0, 0.5f), E | CF_DROPOFF, true},
        {"only walls", room(0, 0), E | CF_NOEXITWALLS, false},
        {"only walls, steep", room(AAF_CLIFF, 0, -30), E | CF_NOEXITWALLS, true},
        {"low ceiling", room(AAF_CEILING, 0), E, true},
        {"climbing, facing the wall", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, true},
        {"climbing, turned 35", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, true, 35.0f},
        {"climbing, turned -35", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, true, -35.0f},
        {"climbing, turned 50", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, false, 50.0f},
        {"climbing, facing away", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, false, 180.0f},
        {"climbable, not allowed", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_DROPOFF, false},
        {"allowed, not climbable", room(AAF_CLIFF, 0, 30), E | CF_DROPOFF | CF_ALLOWCLIMB, false},
        {"climbing without drop-off", room(AAF_CLIFF | AAF_CLIMB, 0, 30), E | CF_ALLOWCLIMB, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(TwoRooms(c.room)));
        zavCModelThing *t = Thing(zavVec3(600, 400, 0), 0, zavVec3(-200, 200, 0));
        const float facing = zavCModel::GetEdgeAngle(Sector(0), 0) + zavMath::pi;
        t->SetYaw(zavAngle::Wrap(facing + zavMath::Deg2Rad(c.turnDeg)));
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        // Straight after the load, and again with the sectors' plain entries
        // worked out, as every sweep has them.
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(0), 0) != nullptr, c.crosses) << "after the load";
        world.RefreshPlainEntries();
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(0), 0) != nullptr, c.crosses) << "with plain entries";
        things.clear();
    }
}

TEST_F(CModelTest, AnEdgeIsCrossedByWhatItsSectorsAreNowNotByWhatTheyWere) {
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"area flag", [] { world.ChangeAreaFlag(1, AAF_RESTRICTED, true); }},
        {"flood fill", [] { world.FloodFillAreaFlags(1, AAF_TOGGLE | AAF_BLOCK, true); }},
        {"matching flood", [] { world.FloodMatchingAreaFlags(1, AAF_BLOCK, true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        roomCase room;
        room.flags1 = AAF_TOGGLE;  // what a flood fill looks for
        ASSERT_TRUE(Load(TwoRooms(room)));
        zavCModelThing *t = Thing(zavVec3(600, 400, 0), 0, zavVec3(-200, 200, 0));
        cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
        world.RefreshPlainEntries();
        ASSERT_EQ(cmodel.CanCrossEdge(Sector(0), 0), Sector(1));
        c.change();
        cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(0), 0), nullptr) << "straight after the change";
        // A sweep works the plain entries out again before its walks.
        cmodel.MoveObject(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
        EXPECT_TRUE(world.PlainEntriesFresh());
        cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(0), 0), nullptr) << "after a sweep";
        things.clear();
    }
}

TEST_F(CModelTest, LowCeilingRefusesATallObject) {
    roomCase room;
    room.flags1 = AAF_CEILING;
    room.ceiling = 50.0f;
    ASSERT_TRUE(Load(TwoRooms(room)));
    zavCModelThing *t = Thing(zavVec3(600, 400, 0), 0, zavVec3(-200, 200, 0));
    t->SetHeight(40.0f);
    cmodel.Begin(CF_CLIPEDGES, t);
    EXPECT_NE(cmodel.CanCrossEdge(Sector(0), 0), nullptr);
    t->SetHeight(60.0f);
    cmodel.Begin(CF_CLIPEDGES, t);
    EXPECT_EQ(cmodel.CanCrossEdge(Sector(0), 0), nullptr);
}

TEST_F(CModelTest, BadEdgeNumberIsFatal) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(10, 0, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    EXPECT_FATAL(cmodel.SegmentCrossesEdge(Sector(0), 3), "Assertion failed: edge >= 0 && edge < 3");
    EXPECT_FATAL(cmodel.CanCrossEdge(Sector(0), -1), "Assertion failed: edge >= 0 && edge < 3");
}

// ---------------------------------------------------------------------------
// Steps, floors, ceilings

TEST_F(CModelTest, StepsFloorsAndCeilingsStopOrLetTheMoveThrough) {
    struct Case {
        const char *name;
        float floor1;
        uint32_t mask;
        float z;
        uint32_t resultBits;
    };
    const Case cases[] = {
        {"steps down a small drop", -8, CF_CLIPEDGES, -8, 0},
        {"no step down", -8, CF_CLIPEDGES | CF_NOSTEPDOWN, 0, 0},
        {"a deep drop is left to gravity", -50, CF_CLIPEDGES, 0, 0},
        {"raised onto a small rise", 8, CF_CLIPEDGES, 8, 0x21},
        {"no floor adjust on a rise", 8, CF_CLIPEDGES | CF_NOFLOORADJUST | CF_NOSTEPDOWN, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        roomCase room;
        room.floor1 = c.floor1;
        ASSERT_TRUE(Load(TwoRooms(room)));
        zavCModelThing *t = Thing(zavVec3(600, 400, 0), 0, zavVec3(-200, 200, 0));
        EXPECT_TRUE(cmodel.MoveObject(c.mask, t));
        EXPECT_EQ(t->SectorIndex(), 1);
        EXPECT_NEAR(t->Origin().z, c.z, EPS);
        EXPECT_EQ(cmodel.ClipResult() & c.resultBits, c.resultBits);
        things.clear();
    }
}

TEST_F(CModelTest, CeilingStopsAnUpwardMove) {
    roomCase room;
    room.flags0 = AAF_CEILING;
    ASSERT_TRUE(Load(TwoRooms(room)));
    zavCModelThing *t = Thing(zavVec3(600, 200, 200), 0, zavVec3(0, 0, 100));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_NEAR(cmodel.Fraction(), 0.56f, 1e-4f);
    EXPECT_NEAR(cmodel.InterceptVector().z, 256.0f, EPS);
    EXPECT_NEAR(cmodel.ContactNormal().z, -1.0f, 1e-4f);
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_CEILING);

    // With the object's height the plane is lowered by it.
    t->SetHeight(40.0f);
    cmodel.Begin(CF_CLIPEDGES | CF_COLLIDEHEIGHT, t);
    cmodel.TraceSectors(Sector(0));
    EXPECT_NEAR(cmodel.Fraction(), 0.16f, 1e-4f);

    // The whole move ends below the ceiling.
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, t));
    EXPECT_NE(cmodel.ClipResult() & CLIPRESULT_CEILING, 0u);
    EXPECT_LT(t->Origin().z, 256.0f);
    EXPECT_LE(t->Movement().z, 100.0f);
}

TEST_F(CModelTest, FloorsCollideOnlyWhenAsked) {
    ASSERT_TRUE(Load(TwoRooms({})));
    struct Case {
        const char *name;
        uint32_t mask;
        bool hits;
    };
    const Case cases[] = {
        {"a move ignores a walkable floor", CF_CLIPEDGES | CF_COLLIDEFLOORS, false},
        {"a hit-scan meets it", CF_CLIPEDGES | CF_COLLIDEFLOORS | CF_HITSCAN, true},
        {"not without collide floors", CF_CLIPEDGES | CF_HITSCAN, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelThing *t = Thing(zavVec3(600, 200, 50), 0, zavVec3(0, 0, -100));
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_TRUE(cmodel.TraceFloor(Sector(0)));
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_FLOOR) != 0, c.hits);
        if (c.hits) {
            EXPECT_NEAR(cmodel.Fraction(), 0.5f, 1e-4f);
            EXPECT_NEAR(cmodel.ContactNormal().z, 1.0f, 1e-4f);
        }
    }
    // Steep floors asked for, without the rest: a cliff's floor stops a
    // move, a walkable one does not.
    for (const bool cliff : {false, true}) {
        SCOPED_TRACE(cliff ? "steep floors meet a cliff's" : "steep floors pass a walkable one");
        roomCase r;
        r.flags0 = cliff ? static_cast<uint32_t>(AAF_CLIFF) : 0u;
        // Gone before the map they stand in.
        things.clear();
        ASSERT_TRUE(Load(TwoRooms(r)));
        zavCModelThing *t = Thing(zavVec3(600, 200, 50), 0, zavVec3(0, 0, -100));
        cmodel.Begin(CF_CLIPEDGES | CLIP_STEEPFLOORS | CF_NOCOLLIDEFUNC, t);
        EXPECT_TRUE(cmodel.TraceFloor(Sector(0)));
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_FLOOR) != 0, cliff);
        things.clear();
    }
}

// ---------------------------------------------------------------------------
// Slopes

TEST_F(CModelTest, WalkableButSteepFloorIsFollowed) {
    ASSERT_TRUE(Load(SlopeRoom()));
    zavCModelThing *t = Thing(zavVec3(800, 100, 200), 0, zavVec3(0, 10, 0));
    ASSERT_TRUE(t->OnGround());
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, t));
    // Re-aimed along the slope: the same length over the ground.
    const float s = std::sqrt(100.0f / 500.0f);
    EXPECT_NEAR(t->Origin().x, 800.0f, EPS);
    EXPECT_NEAR(t->Origin().y, 100.0f + 10.0f * s, EPS);
    EXPECT_NEAR(t->Origin().z, 200.0f + 20.0f * s, EPS);
    EXPECT_NEAR(t->Origin().z, t->GetFloorHeight(), EPS);
}

TEST_F(CModelTest, FollowFloorSlopeCases) {
    ASSERT_TRUE(Load(SlopeRoom()));
    zavCModelThing *t = Thing(zavVec3(800, 100, 200), 0);
    cmodel.Begin(0, t);
    struct Case {
        const char *name;
        zavVec3 start;
        zavVec3 end;
        bool follows;
        zavVec3 endAfter;
    };
    const float s = std::sqrt(100.0f / 500.0f);
    const Case cases[] = {
        {"end above the floor: untouched", {800, 100, 200}, {800, 110, 300}, false, {800, 110, 300}},
        {"uphill", {800, 100, 200}, {800, 110, 200}, true, {800, 100 + 10 * s, 200 + 20 * s}},
        {"no horizontal move: onto the start floor", {800, 100, 200}, {800, 100, 150}, false, {800, 100, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavVec3 end = c.end;
        zavVec3 movement = c.end - c.start;
        const zavVec3 before = movement;
        EXPECT_EQ(cmodel.FollowFloorSlope(Sector(0), c.start, end, movement), c.follows);
        EXPECT_NEAR(end.x, c.endAfter.x, EPS);
        EXPECT_NEAR(end.y, c.endAfter.y, EPS);
        EXPECT_NEAR(end.z, c.endAfter.z, EPS);
        if (c.follows) {
            EXPECT_EQ(movement, end - c.start);
        } else {
            EXPECT_EQ(movement, before);
        }
    }
}

TEST_F(CModelTest, SlopesAreFollowedWhenWalkingWallsOrClimbingFacingUphill) {
    struct Case {
        const char *name;
        uint32_t sectorFlags, areaFlags, mask;
        float yaw;
        bool follows;
    };
    const Case cases[] = {
        {"walking walls on a steep slope", AAF_CLIFF, 0, CF_WALKWALLS, 0.0f, true},
        {"steep, not walking walls", AAF_CLIFF, 0, 0, 0.0f, false},
        {"walking walls, not steep", 0, 0, CF_WALKWALLS, 0.0f, false},
        {"climbing, facing uphill", AAF_CLIMB, 0, CF_ALLOWCLIMB, 0.0f, true},
        {"climbing, facing downhill", AAF_CLIMB, 0, CF_ALLOWCLIMB, zavMath::pi, false},
        {"climbable, not allowed", AAF_CLIMB, 0, 0, 0.0f, false},
        {"death pit", AAF_CLIFF, AAF_DEATHPIT, CF_WALKWALLS, 0.0f, false},
        {"a trace", AAF_CLIFF, 0, CF_WALKWALLS | CF_HITSCAN, 0.0f, false},
        {"no slope steps", AAF_CLIFF, 0, CF_WALKWALLS | CF_NOSLOPESTEP, 0.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = SlopeRoom();  // rising toward +y
        m.sectors[0].flags = c.sectorFlags;
        m.areas[0].flags = c.areaFlags;
        ASSERT_TRUE(Load(m));
        zavCModelThing *t = Thing(zavVec3(800, 100, 200), 0, zavVec3(0, 10, 0));
        t->SetYaw(c.yaw);
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.CheckSlopeFollow(Sector(0)), c.follows);
        if (c.follows) {
            // Re-aimed up the slope: the same length over the ground.
            const float s = std::sqrt(100.0f / 500.0f);
            EXPECT_NEAR(cmodel.End().y, 100.0f + 10.0f * s, EPS);
            EXPECT_NEAR(cmodel.End().z, 200.0f + 20.0f * s, EPS);
        }
        things.clear();
    }
}

// ---------------------------------------------------------------------------
// Wall radius

TEST_F(CModelTest, WallRadiusKeepsTheBodyOffTheWall) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(980, 500, 0), 0, zavVec3(30, 0, 0));
    t->SetWallRadius(30.72f);
    cmodel.Begin(CF_CLIPEDGES | CLIP_WALLRADIUS | CF_NOCOLLIDEFUNC, t);
    cmodel.TraceWallRadius();
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_WALL | CLIPRESULT_WALLRADIUS);
    EXPECT_NEAR(cmodel.Fraction(), (1024.0f - 30.72f - 980.0f) / 30.0f, NORMAL_EPS);
    EXPECT_EQ(cmodel.ContactEdge(), &Sector(0)->edge[2]);
    EXPECT_NEAR(cmodel.ContactNormal().x, -1.0f, NORMAL_EPS);

    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES | CLIP_WALLRADIUS, t));
    EXPECT_LE(t->Origin().x, 1024.0f - 30.72f);
    EXPECT_GT(t->Origin().x, 980.0f);

    // Without the bit, or without a wall radius, nothing.
    t->SetOrigin(zavVec3(980, 500, 0));
    t->SetMovement(zavVec3(30, 0, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceWallRadius();
    EXPECT_EQ(cmodel.ClipResult(), 0u);
    t->SetWallRadius(0.0f);
    cmodel.Begin(CF_CLIPEDGES | CLIP_WALLRADIUS, t);
    cmodel.TraceWallRadius();
    EXPECT_EQ(cmodel.ClipResult(), 0u);
}

// Six by six squares of 256: each sector along the border has an edge into
// nothing, a wall; every other one only plain neighbours, and a walk from it
// may pass over the open around it.
TEST_F(CModelTest, TheWallRadiusMeetsTheBorderFromTheOpenAsFromBesideIt) {
    ASSERT_TRUE(Load(GridMap(6, 6, 256, 1, [](int) { return 0; })));
    const float R = 30.72f;
    struct Case {
        const char *name;
        zavVec3 start, movement;
        float fraction;  // 1: no wall met
        zavVec3 normal;
    };
    const Case cases[] = {
        {"in the open", {640, 640, 0}, {300, 0, 0}, 1.0f, {}},
        {"in the open, towards a corner", {700, 650, 0}, {-300, -300, 0}, 1.0f, {}},
        {"along the wall", {800, 100, 0}, {400, 0, 0}, 1.0f, {}},
        {"from the open into the near wall", {640, 640, 0}, {-700, 0, 0}, (640 - R) / 700, {1, 0, 0}},
        {"from the open into the far wall", {640, 700, 0}, {960, 0, 0}, (1536 - R - 640) / 960, {-1, 0, 0}},
        {"from beside the far wall into it", {1300, 700, 0}, {300, 0, 0}, (1536 - R - 1300) / 300, {-1, 0, 0}},
        {"into the top wall at a slant", {830, 1300, 0}, {60, 300, 0}, (1536 - R - 1300) / 300, {0, -1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As every sweep has them: the walk may pass over the open.
        w.RefreshPlainEntries();
        zavSector *s = w.FindSector(nullptr, c.start);
        ASSERT_NE(s, nullptr);
        zavCModelThing *t = Thing(c.start, w.SectorIndex(s), c.movement);
        t->SetWallRadius(R);
        cmodel.Begin(CF_CLIPEDGES | CLIP_WALLRADIUS | CF_NOCOLLIDEFUNC, t);
        cmodel.TraceWallRadius();
        EXPECT_NEAR(cmodel.Fraction(), c.fraction, NORMAL_EPS);
        EXPECT_EQ(cmodel.ClipResult(), c.fraction < 1.0f ? CLIPRESULT_WALL | CLIPRESULT_WALLRADIUS : 0u);
        EXPECT_NEAR(cmodel.ContactNormal().x, c.normal.x, NORMAL_EPS);
        EXPECT_NEAR(cmodel.ContactNormal().y, c.normal.y, NORMAL_EPS);
        things.clear();
    }
}

// ---------------------------------------------------------------------------
// Hit-scans

TEST_F(CModelTest, HitScanEndsAtTheInterceptAndKeepsItsMovement) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(500, 200, 10), 0, zavVec3(1000, 0, 0));
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES | CF_HITSCAN, t));
    EXPECT_NEAR(cmodel.Fraction(), 0.524f, 1e-4f);
    EXPECT_NEAR(t->Origin().x, 1024.0f, EPS);
    EXPECT_NEAR(t->Origin().z, 10.0f, EPS);
    EXPECT_EQ(t->Movement(), zavVec3(1000, 0, 0));
    EXPECT_EQ(t->collisions, 1);

    t->SetOrigin(zavVec3(500, 200, 10));
    t->collisions = 0;
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES | CF_HITSCAN | CF_NOCOLLIDEFUNC, t));
    EXPECT_EQ(t->collisions, 0);
    EXPECT_NE(cmodel.ClipResult() & CLIPRESULT_WALL, 0u);
}

TEST_F(CModelTest, HitScanAcrossSectorsReachesTheFarSector) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(600, 400, 10), 0, zavVec3(-200, 200, 0));
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES | CF_HITSCAN, t));
    EXPECT_EQ(cmodel.Fraction(), 1.0f);
    EXPECT_EQ(t->SectorIndex(), 1);
    EXPECT_EQ(cmodel.EndSector(), Sector(1));
    EXPECT_NEAR(t->Origin().x, 400.0f, EPS);
    EXPECT_NEAR(t->Origin().y, 600.0f, EPS);
}

// ---------------------------------------------------------------------------
// Circle helpers

TEST_F(CModelTest, RayCircleFractionTable) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(100, 100, 0), 0, zavVec3(100, 0, 0));
    cmodel.Begin(0, t);
    struct Case {
        const char *name;
        zavVec3 center;
        float radius;
        bool hits;
        float fraction;
    };
    const Case cases[] = {
        // R = 10 + 1.024; along 50: (50 - 11.024) / 100.
        {"head on", {150, 100, 0}, 10, true, (50.0f - 11.024f) / 100.0f},
        {"behind the start", {50, 100, 0}, 10, false, 1.0f},
        {"passes beside", {150, 130, 0}, 10, false, 1.0f},
        {"grazing within 1.024", {150, 110.5f, 0}, 10, true, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float f = -1.0f;
        EXPECT_EQ(cmodel.RayCircleFraction(c.radius, c.center, f), c.hits);
        if (c.hits && c.fraction > 0.0f) {
            EXPECT_NEAR(f, c.fraction, NORMAL_EPS);
        }
        if (!c.hits) {
            EXPECT_EQ(f, 1.0f);
        }
    }
}

TEST_F(CModelTest, PushOutOfCircleMovesTheEndOut) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(100, 100, 0), 0, zavVec3(100, 0, 0));
    cmodel.Begin(0, t);
    // End (200, 100) lies 5 from the centre: pushed out to R + 0.1.
    cmodel.PushOutOfCircle(zavVec3(200, 95, 0), 10);
    EXPECT_NEAR(cmodel.Movement().x, 100.0f, EPS);
    EXPECT_NEAR(cmodel.Movement().y, (10.0f + 1.024f - 5.0f) + 0.1f, EPS);
    // Outside the circle: nothing.
    cmodel.Begin(0, t);
    cmodel.PushOutOfCircle(zavVec3(200, 50, 0), 10);
    EXPECT_EQ(cmodel.Movement(), zavVec3(100, 0, 0));
}

// ---------------------------------------------------------------------------
// Static objects

TEST_F(CModelTest, StaticObjectsTable) {
    writtenMap_s m = TwoRooms({});
    writtenStaticMesh_s pillar;
    pillar.origin[0] = 700;
    pillar.origin[1] = 200;
    pillar.flags = STATICMESH_SOLID;
    pillar.radius = 20;
    pillar.height = 100;
    m.cells[0].meshes.push_back(pillar);
    ASSERT_TRUE(Load(m));

    // Head on: stopped before the pillar.
    zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(200, 0, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceStaticObjects();
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_STATIC);
    EXPECT_NEAR(cmodel.Fraction(), (100.0f - 21.024f) / 200.0f, NORMAL_EPS);
    EXPECT_NEAR(cmodel.ContactNormal().x, -1.0f, NORMAL_EPS);
    EXPECT_EQ(t->collisions, 1);
    EXPECT_EQ(cmodel.ContactObject(), nullptr);

    // The player's puppet: the pillar widens by the puppet's radius.
    zavPuppet *p = Puppet(zavVec3(600, 200, 0), 0, zavVec3(200, 0, 0));
    ASSERT_GT(p->Radius(), 1.0f);
    cmodel.Begin(CF_CLIPEDGES, p);
    cmodel.TraceStaticObjects();
    EXPECT_EQ(cmodel.ClipResult(), CLIPRESULT_STATIC);
    EXPECT_NEAR(cmodel.Fraction(), (100.0f - 21.024f - p->Radius()) / 200.0f, NORMAL_EPS)
        << "a puppet keeps its radius off the pillar";

    // Ignored with the flag.
    cmodel.Begin(CF_CLIPEDGES | CF_NOCLIPSTATICS, t);
    cmodel.TraceStaticObjects();
    EXPECT_EQ(cmodel.ClipResult(), 0u);

    // Above its height: not tested.
    t->SetOrigin(zavVec3(t->Origin().x, t->Origin().y, 150));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceStaticObjects();
    EXPECT_EQ(cmodel.ClipResult(), 0u);
}

TEST_F(CModelTest, GrazedStaticObjectPushesTheEndOut) {
    writtenMap_s m = TwoRooms({});
    writtenStaticMesh_s post;
    post.origin[0] = 915;
    post.origin[1] = 300;
    post.flags = STATICMESH_SOLID;
    post.radius = 10;
    post.height = 100;
    m.cells[0].meshes.push_back(post);
    ASSERT_TRUE(Load(m));
    // The centre lies behind the start, so the ray misses; the end
    // (907, 303) is still inside R = 11.024 and is pushed out to R + 0.1.
    zavCModelThing *t = Thing(zavVec3(907, 302, 0), 0, zavVec3(0, 1, 0));
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceStaticObjects();
    EXPECT_EQ(cmodel.ClipResult(), 0u);
    const float dx = 907.0f - 915.0f;
    const float dy = 303.0f - 300.0f;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float push = (10.0f + 1.024f - dist) + 0.1f;
    EXPECT_NEAR(cmodel.Movement().x, dx / dist * push, EPS);
    EXPECT_NEAR(cmodel.Movement().y, 1.0f + dy / dist * push, EPS);
    const float ex = 907.0f + cmodel.Movement().x - 915.0f;
    const float ey = 302.0f + cmodel.Movement().y - 300.0f;
    EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 11.124f, 0.01f);
}

// ---------------------------------------------------------------------------
// Actors

TEST_F(CModelTest, ActorsBlockMovesByTheirFlagsAndTheMask) {
    struct Case {
        const char *name;
        uint32_t actorFlags;
        uint32_t mask;
        bool hits;
    };
    const uint32_t E = CF_CLIPEDGES;
    const Case cases[] = {
        {"solid", AF_SOLID, E, true},
        {"not solid", 0, E, false},
        {"hidden", AF_SOLID | AF_HIDDEN, E, false},
        {"actors ignored", AF_SOLID, E | CF_NOCLIPACTORS, false},
        {"corpse", AF_DEAD, E, false},
        {"corpse collided", AF_DEAD, E | CF_COLLIDECORPSES, true},
        {"solid, hit-scan", AF_SOLID, E | CF_HITSCAN, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(TwoRooms({})));
        zavCModelTestActor *a = Actor(zavVec3(700, 200, 0), 0, c.actorFlags);
        zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(200, 0, 0));
        t->LinkToGrid();
        cmodel.Begin(c.mask, t);
        cmodel.TraceActors();
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_ACTOR) != 0, c.hits);
        EXPECT_EQ(cmodel.ContactObject(), c.hits ? a : nullptr);
        if (c.hits) {
            // R = 20 + 10.24 + 1.024 from 100 away.
            EXPECT_NEAR(cmodel.Fraction(), (100.0f - 31.264f) / 200.0f, NORMAL_EPS);
            EXPECT_EQ(t->collisions, (c.mask & CF_HITSCAN) ? 0 : 1);
        }
        actors.clear();
        things.clear();
    }
}

// Two actors in one place, met at the same fraction: the one met first is
// the contact, and a sweep meets a node's things in the order they were
// filed. The crowd straddles the tree's first split, so all of it sits at
// the root, spread over blocks of four, between things the sweep passes over
// (boxes away from its box) and things it looks at and turns away (behind
// the mover, not solid).
TEST_F(CModelTest, OfTwoEqualContactsTheOneFiledFirstIsMet) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    const zavVec3 filler[] = {zavVec3(300, 512, 0), zavVec3(585, 512, 0), zavVec3(900, 512, 0), zavVec3(700, 512, 0),
                              zavVec3(560, 520, 0)};
    const uint32_t fillerFlags[] = {AF_SOLID, AF_SOLID, AF_SOLID, 0, AF_SOLID};
    for (int i = 0; i < 5; i++) {
        Actor(filler[i], 0, fillerFlags[i]);
    }
    zavCModelTestActor *first = Actor(zavVec3(700, 516, 0), 0, AF_SOLID);
    Actor(zavVec3(702, 512, 0), 0, 0);
    zavCModelTestActor *second = Actor(zavVec3(700, 516, 0), 0, AF_SOLID);
    for (const auto &a : actors) {
        ASSERT_EQ((a.get())->TreeLink().node, root);
    }
    zavCModelThing *t = Thing(zavVec3(600, 512, 0), 0, zavVec3(200, 0, 0));
    const auto contact = [&] {
        cmodel.Begin(CF_CLIPEDGES, t);
        cmodel.TraceActors();
        return cmodel.ContactObject();
    };
    EXPECT_EQ(contact(), first);
    const float fraction = cmodel.Fraction();
    EXPECT_LT(fraction, 1.0f);
    // Filed again, the first goes last: the other one is met first now.
    first->LinkToGrid();
    EXPECT_EQ(contact(), second);
    EXPECT_EQ(cmodel.Fraction(), fraction);
    // Filed elsewhere: the first is the only one left in the way.
    second->SetOrigin(zavVec3(second->Origin().x, 300.0f, second->Origin().z));
    second->LinkToGrid();
    EXPECT_NE(second->TreeLink().node, root);
    EXPECT_EQ(contact(), first);
}

// A handler that files the thing it met again (last in the node's list):
// the sweep goes on from the thing that was next, as a walk along the list
// would, and meets each of three nearer and nearer things in turn.
TEST_F(CModelTest, AHandlerThatFilesWhatItMetAgainLetsTheScanGoOnFromTheNextOne) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    // Filed in this order, each nearer the mover than the one before.
    zavCModelTestActor *far = Actor(zavVec3(850, 516, 0), 0, AF_SOLID);
    zavCModelTestActor *middle = Actor(zavVec3(780, 508, 0), 0, AF_SOLID);
    zavCModelTestActor *near = Actor(zavVec3(700, 512, 0), 0, AF_SOLID);
    for (const auto &a : actors) {
        ASSERT_EQ((a.get())->TreeLink().node, root);
    }
    zavCModelThing *t = Thing(zavVec3(600, 512, 0), 0, zavVec3(300, 0, 0));
    std::vector<zavWorldObject *> met;
    t->onCollide = [&](zavCModel *model) {
        zavWorldObject *o = model->ContactObject();
        met.push_back(o);
        o->LinkToGrid();
    };
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceActors();
    EXPECT_EQ(met, (std::vector<zavWorldObject *>{far, middle, near}));
    EXPECT_EQ(cmodel.ContactObject(), near);
}

// A handler may ask a query (a script's OnCollide asking CheckPosition)
// while the move's scan has other branches of the tree still to walk: the
// query's walk leaves them alone. The move runs from the upper right toward
// the lower left corner; the tree's order meets the farthest actor first
// (the lower half's branch), whose handler asks a query in the upper right
// quarter, and then the nearest, filed where the upper half's split crosses
// it.
TEST_F(CModelTest, AQueryAskedInAHandlerLeavesTheMovesScanWhereItWas) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    zavCModelTestActor *nearest = Actor(zavVec3(512, 759, 0), 1, AF_SOLID);
    zavCModelTestActor *middle = Actor(zavVec3(425, 620, 0), 1, AF_SOLID);
    zavCModelTestActor *farthest = Actor(zavVec3(225, 300, 0), 1, AF_SOLID);
    zavCModelTestActor *prober = Actor(zavVec3(800, 900, 0), 1, AF_SOLID);
    // Where each is filed: the nearest at the upper half's node, across its
    // split; the others in leaves below the halves.
    const auto filed = [](zavCModelTestActor *a) { return a->TreeLink().node->bounds; };
    ASSERT_EQ(nearest->TreeLink().node, root->child[0]);
    EXPECT_GE(filed(middle).min.y, 512.0f);
    EXPECT_LE(filed(middle).max.x, 512.0f);
    EXPECT_LE(filed(farthest).max.y, 512.0f);
    EXPECT_GE(filed(prober).min.x, 512.0f);
    EXPECT_GE(filed(prober).min.y, 512.0f);

    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks ? "the handler asks a query" : "the handler asks nothing");
        zavCModelThing *t = Thing(zavVec3(600, 900, 0), 1, zavVec3(-500, -800, 0));
        std::vector<zavWorldObject *> met;
        int queries = 0;
        t->onCollide = [&](zavCModel *model) {
            met.push_back(model->ContactObject());
            if (asks) {
                bool clear = false;
                uint32_t clip = 0;
                EXPECT_TRUE(zavCModel::QueryMove(CF_CLIPEDGES, prober, zavVec3(50, 0, 0), clear, clip));
                EXPECT_TRUE(clear);
                queries++;
            }
        };
        cmodel.Begin(CF_CLIPEDGES, t);
        cmodel.TraceActors();
        EXPECT_EQ(met, (std::vector<zavWorldObject *>{farthest, nearest}));
        EXPECT_EQ(cmodel.ContactObject(), nearest);
        EXPECT_EQ(queries, asks ? 2 : 0);
    }
}

// A handler that files a thing on the sweep's way, in a part of the tree the
// scan has not come to yet and that held nothing near the sweep, has it met
// there, as a walk along the lists meets it.
TEST_F(CModelTest, AThingAHandlerFilesAheadOfTheScanIsMetWhereItIsFiled) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    // The lower half is scanned before the upper: the one met first lies
    // far along the sweep, below the split.
    zavCModelTestActor *first = Actor(zavVec3(200, 300, 0), 1, AF_SOLID);
    zavCModelTestActor *late = Actor(zavVec3(900, 950, 0), 1, AF_SOLID);
    const zavObjectTreeNode *lateWasAt = late->TreeLink().node;
    ASSERT_LE(first->TreeLink().node->sides.max.y, 512.0f);
    ASSERT_GE(lateWasAt->sides.min.y, 512.0f);

    zavCModelThing *t = Thing(zavVec3(200, 900, 0), 1, zavVec3(0, -800, 0));
    std::vector<zavWorldObject *> met;
    t->onCollide = [&](zavCModel *model) {
        met.push_back(model->ContactObject());
        if (model->ContactObject() == first) {
            late->SetOrigin(zavVec3(200, 700, 0));
            late->LinkToGrid();
        }
    };
    cmodel.Begin(CF_CLIPEDGES, t);
    cmodel.TraceActors();
    ASSERT_NE(late->TreeLink().node, lateWasAt);
    EXPECT_EQ(met, (std::vector<zavWorldObject *>{first, late}));
    EXPECT_EQ(cmodel.ContactObject(), late);
}

// A crowd filed at the root, many blocks of four deep, met by sweeps along,
// across and through it: every scan width the processor has meets the same
// actor at the same fraction as four at a time, grazes and ties included;
// and again as the crowd grows by a block at a time, so that a wide scan's
// last group holds one, two and three blocks of four.
TEST_F(CModelTest, EveryScanWidthMeetsTheCrowdAsFourAtATime) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    const auto spot = [](int i) {
        return zavVec3(150.0f + 17.0f * static_cast<float>(i), 512.0f + static_cast<float>((i * 7) % 11) - 5.0f, 0);
    };
    // Every fifth not solid: looked at and turned away.
    for (int i = 0; i < 45; i++) {
        Actor(spot(i), 0, i % 5 == 4 ? 0u : static_cast<uint32_t>(AF_SOLID));
    }
    // Two on one spot, filed far apart: a tie.
    Actor(spot(22), 0, AF_SOLID);
    for (const auto &a : actors) {
        ASSERT_EQ((a.get())->TreeLink().node, root);
    }
    ASSERT_GE(root->quads.size(), 8u);
    const struct {
        zavVec3 start, movement;
    } sweeps[] = {
        {zavVec3(100, 512, 0), zavVec3(900, 0, 0)},    {zavVec3(100, 560, 0), zavVec3(900, 0, 0)},
        {zavVec3(100, 548, 0), zavVec3(900, 0, 0)},    {zavVec3(640, 400, 0), zavVec3(0, 200, 0)},
        {zavVec3(913, 620, 0), zavVec3(-10, -200, 0)}, {zavVec3(660, 440, 0), zavVec3(300, 120, 0)},
        {zavVec3(960, 512, 0), zavVec3(-900, 0, 0)},   {zavVec3(300, 470, 0), zavVec3(4, 0, 0)},
        {zavVec3(524, 430, 0), zavVec3(0, 160, 0)},
    };
    // With the mover's handler, the scan reads the lanes again after each
    // contact; without, it reads each group once and narrows.
    const auto run = [&](int lanes, uint32_t handlers) {
        zavCModel::SetScanLanes(lanes);
        std::vector<std::pair<zavWorldObject *, float>> met;
        for (const auto &s : sweeps) {
            zavCModelThing *t = Thing(s.start, 0, s.movement);
            cmodel.Begin(CF_CLIPEDGES | handlers, t);
            cmodel.TraceActors();
            met.emplace_back(cmodel.ContactObject(), cmodel.Fraction());
        }
        zavCModel::SetScanLanes(0);
        return met;
    };
    std::set<size_t> lastGroups;
    for (int grown = 0; grown < 4; grown++) {
        if (grown > 0) {
            // Four more on the split, each four nearer the last sweep's start
            // than the ones before: the third, on its line, is what it meets,
            // in the wide scan's last group.
            const float offsets[4] = {5.0f, -4.0f, 0.0f, 3.0f};
            for (float dy : offsets) {
                Actor(zavVec3(895.0f + 10.0f * static_cast<float>(grown), 512.0f + dy, 0), 0, AF_SOLID);
                ASSERT_EQ((actors.back().get())->TreeLink().node, root);
            }
        }
        lastGroups.insert(root->quads.size() % 4);
        for (const uint32_t handlers : {0u, static_cast<uint32_t>(CF_NOCOLLIDEFUNC)}) {
            SCOPED_TRACE(testing::Message() << root->records.size() << " records at the root, "
                                            << (handlers == 0 ? "with" : "without") << " handlers");
            const auto four = run(4, handlers);
            int hits = 0;
            for (const auto &m : four) {
                hits += m.first != nullptr ? 1 : 0;
            }
            EXPECT_GE(hits, 6);
            if (grown > 0) {
                EXPECT_EQ(four[6].first, actors[actors.size() - 2].get()) << "the newest four's third, on the line";
            }
            for (int lanes : {8, 16}) {
                SCOPED_TRACE(testing::Message() << lanes << " lanes");
                const auto wide = run(lanes, handlers);
                for (size_t i = 0; i < std::size(sweeps); i++) {
                    EXPECT_EQ(wide[i].first, four[i].first) << "sweep " << i;
                    EXPECT_EQ(wide[i].second, four[i].second) << "sweep " << i;
                }
            }
        }
    }
    EXPECT_EQ(lastGroups, (std::set<size_t>{0, 1, 2, 3})) << "a last group of each size";
}

// A crowd of actors of every kind and size in TwoRooms, from a fixed
// sequence of random numbers: most of it around the centre, on the root's
// split.
struct randomCrowd {
    uint32_t seed = 12345u;
    float Uniform(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    }
    zavVec3 Spot() {
        const bool thick = Uniform(0, 1) < 0.7f;
        const float x = thick ? Uniform(300, 724) : Uniform(40, 984);
        const float y = thick ? Uniform(440, 584) : Uniform(40, 984);
        return zavVec3(x, y, 0);
    }
};

// What the scan meets against every filed actor tried in the tree's order
// (a node's records in their list's order, then its second child's subtree,
// then its first's: the scan's own depth-first order), none passed over:
// random crowds, thick across the root's split, moving between nodes,
// spawned and removed between the sweeps; sweeps long and short, with the
// mover's handler run at every contact, without handlers (as a query runs),
// and with handlers and the movement deflected at each contact, so that the
// actors after a contact are tried along the new movement. The contact, its
// fraction, point and normal, the movement and the clip result must be the
// same.
TEST_F(CModelTest, TheScanMeetsWhatTryingEveryActorInTheTreesOrderMeets) {
    ASSERT_TRUE(Load(TwoRooms({})));
    const zavObjectTreeNode *root = w.ObjectTree().Root();
    ASSERT_NE(root, nullptr);
    randomCrowd crowd;
    const auto uniform = [&crowd](float lo, float hi) { return crowd.Uniform(lo, hi); };
    const auto spot = [&crowd] { return crowd.Spot(); };
    const auto spawn = [&] { SpawnInCrowd(crowd); };
    for (int i = 0; i < 160; i++) {
        spawn();
    }
    std::vector<zavWorldObject *> order;
    const std::function<void(const zavObjectTreeNode *)> walk = [&](const zavObjectTreeNode *node) {
        if (node == nullptr) {
            return;
        }
        for (const zavObjectTreeRecord &r : node->records) {
            order.push_back(static_cast<zavWorldObject *>(r.owner));
        }
        if (!node->IsLeaf()) {
            walk(node->child[1]);
            walk(node->child[0]);
        }
    };
    struct Met {
        zavWorldObject *contact;
        float fraction;
        zavVec3 intercept, normal, movement;
        uint32_t clipResult;
        int collisions;
    };
    const auto met = [&](zavCModelThing *t) {
        return Met{cmodel.ContactObject(), cmodel.Fraction(), cmodel.InterceptVector(),
                   cmodel.ContactNormal(), cmodel.Movement(), cmodel.ClipResult(),
                   t->collisions};
    };
    int contacts = 0;
    int sweeps = 0;
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A third move (most to another node), a few go, a few come.
        for (const auto &a : actors) {
            if (uniform(0, 1) < 0.33f) {
                a->SetOrigin(spot());
                (a.get())->AssumeSector(Sector(RoomSectorOf(a->Origin())));
                a->LinkToSector();
                a->LinkToGrid();
            }
        }
        for (int i = 0; i < 6 && !actors.empty(); i++) {
            actors.erase(actors.begin() + static_cast<int>(uniform(0, static_cast<float>(actors.size()) - 0.01f)));
        }
        for (int i = 0; i < 6; i++) {
            spawn();
        }
        order.clear();
        walk(root);
        ASSERT_GE(order.size(), actors.size());
        // The split's crowd many blocks deep, so that the widest scan's
        // groups of sixteen are read more than once.
        ASSERT_GE(root->records.size(), 30u);
        for (int s = 0; s < 60; s++) {
            const zavVec3 start = spot();
            const float length = uniform(0, 1) < 0.5f ? uniform(1, 60) : uniform(100, 900);
            const float angle = uniform(0, 6.2831853f);
            const zavVec3 movement(std::sin(angle) * length, std::cos(angle) * length, 0);
            // Handlers, none, or handlers and a movement that each contact deflects.
            const int kind = s % 3;
            const uint32_t mask = CF_CLIPEDGES | (kind == 1 ? static_cast<uint32_t>(CF_NOCOLLIDEFUNC) : 0u) |
                                  (kind == 2 ? static_cast<uint32_t>(CLIP_DEFLECT) : 0u);
            SCOPED_TRACE(testing::Message() << "sweep " << s << " from " << start.x << ", " << start.y << " by "
                                            << movement.x << ", " << movement.y
                                            << (kind == 0   ? " with handlers"
                                                : kind == 1 ? " without handlers"
                                                            : " with handlers, deflecting"));
            zavCModelThing *t = Thing(start, RoomSectorOf(start), movement);
            cmodel.Begin(mask, t);
            cmodel.TraceActors();
            const Met scan = met(t);
            t->collisions = 0;
            cmodel.Begin(mask, t);
            for (zavWorldObject *o : order) {
                if (o != nullptr && cmodel.TraceActor(o, false)) {
                    break;
                }
            }
            const Met every = met(t);
            EXPECT_EQ(scan.contact, every.contact);
            EXPECT_EQ(scan.fraction, every.fraction);
            EXPECT_EQ(scan.intercept, every.intercept);
            EXPECT_EQ(scan.normal, every.normal);
            EXPECT_EQ(scan.movement, every.movement);
            EXPECT_EQ(scan.clipResult, every.clipResult);
            EXPECT_EQ(scan.collisions, every.collisions);
            contacts += every.contact != nullptr ? 1 : 0;
            sweeps++;
            things.clear();
        }
    }
    // The crowd stood in the way of many sweeps and let many pass.
    EXPECT_GT(contacts, sweeps / 4);
    EXPECT_LT(contacts, sweeps * 9 / 10);
}

// What a probe answers: whether the move is clear, the bits its sweeps set,
// and where its last sweep ended and against what.
struct probeAnswer {
    bool clear;
    uint32_t bits;
    zavWorldObject *contact;
    float fraction;
    zavVec3 movement, end;
    bool operator==(const probeAnswer &o) const {
        return clear == o.clear && bits == o.bits && contact == o.contact && fraction == o.fraction &&
               movement == o.movement && end == o.end;
    }
};

std::ostream &operator<<(std::ostream &os, const probeAnswer &a) {
    return os << (a.clear ? "clear" : "blocked") << " bits " << a.bits << " contact " << a.contact << " fraction "
              << a.fraction << " movement " << a.movement.x << ", " << a.movement.y << " end " << a.end.x << ", "
              << a.end.y;
}

// The same guess for each of the mover's slides: where the actor at node,
// record is filed (node -1: none).
void SeedProbes(zavWorldObject *mover, int32_t node, uint32_t record) { mover->SeedProbes(node, record); }

probeAnswer Probe(zavWorldObject *mover, const zavVec3 &movement) {
    probeAnswer a{};
    EXPECT_TRUE(zavCModel::QueryMove(CF_CLIPEDGES, mover, movement, a.clear, a.bits));
    const zavCModel &q = zavCModel::LastQuery();
    a.contact = q.ContactObject();
    a.fraction = q.Fraction();
    a.movement = q.Movement();
    a.end = q.End();
    return a;
}

// A probe tries first, for each of its slides, the actor its mover's last
// probe met there, to bound its scan of the actors from the start. The
// guess must change nothing but the cost: in random crowds, every probe
// answers as the same probe without a guess, with the right guess, with
// another actor's place as the guess (of every kind, met or not) and with
// places that hold nothing any more.
TEST_F(CModelTest, AProbeAnswersTheSameWhateverActorItTriesFirst) {
    ASSERT_TRUE(Load(TwoRooms({})));
    const zavObjectTree &tree = w.ObjectTree();
    ASSERT_NE(tree.Root(), nullptr);
    randomCrowd crowd;
    crowd.seed = 777u;
    for (int i = 0; i < 160; i++) {
        SpawnInCrowd(crowd);
    }
    int met = 0;
    int probes = 0;
    for (int p = 0; p < 150; p++) {
        zavCModelTestActor *mover = actors[static_cast<size_t>(crowd.Uniform(0, 159.99f))].get();
        if ((mover->Flags() & AF_SOLID) == 0) {
            continue;
        }
        const float length = crowd.Uniform(0, 1) < 0.3f ? crowd.Uniform(5, 60) : crowd.Uniform(100, 900);
        const float angle = crowd.Uniform(0, 6.2831853f);
        const zavVec3 movement(std::sin(angle) * length, std::cos(angle) * length, 0);
        SCOPED_TRACE(testing::Message() << "probe " << p << " from " << mover->Origin().x << ", " << mover->Origin().y
                                        << " by " << movement.x << ", " << movement.y);
        // The first probe files the mover again, last in its node, where
        // the probes after it leave it.
        Probe(mover, movement);
        SeedProbes(mover, -1, 0);
        const probeAnswer without = Probe(mover, movement);
        met += mover->ProbeSeed(0).node >= 0 ? 1 : 0;
        EXPECT_EQ(Probe(mover, movement), without) << "with the right guess";
        for (int k = 0; k < 8; k++) {
            const zavWorldObject *other = actors[static_cast<size_t>(crowd.Uniform(0, 159.99f))].get();
            const zavObjectTreeNode *node = other->TreeLink().node;
            ASSERT_NE(node, nullptr);
            SeedProbes(mover, node->index, static_cast<uint32_t>(other->TreeLink().record));
            EXPECT_EQ(Probe(mover, movement), without)
                << "with the guess of the actor at " << other->Origin().x << ", " << other->Origin().y;
        }
        const zavObjectTreeNode *own = mover->TreeLink().node;
        const struct {
            const char *name;
            int32_t node;
            uint32_t record;
        } stale[] = {
            {"a node past the tree's", static_cast<int32_t>(tree.NumNodes()) + 3, 0},
            {"a record past its node's", own->index, static_cast<uint32_t>(own->records.size()) + 2},
            {"the mover itself", own->index, static_cast<uint32_t>(mover->TreeLink().record)},
        };
        for (const auto &g : stale) {
            SeedProbes(mover, g.node, g.record);
            EXPECT_EQ(Probe(mover, movement), without) << "with " << g.name;
        }
        probes++;
    }
    // The crowd stood in the way of many probes' first sweeps and let many
    // pass.
    EXPECT_GT(met, probes / 4);
    EXPECT_LT(met, probes * 9 / 10);
}

// Two actors on one spot meet a probe at the same fraction: the contact is
// the one the tree's order meets first, as in a scan that narrows nothing,
// whichever of the two the probe tries first.
TEST_F(CModelTest, ATieGoesToTheTreesFirstWhicheverActorTheProbeTriesFirst) {
    ASSERT_TRUE(Load(TwoRooms({})));
    // Two solid actors on one spot, 30 units beside the line: met at one
    // fraction to the last bit.
    const zavVec3 start(300, 150, 0);
    const zavVec3 movement(400, 0, 0);
    const zavVec3 spot(500, 180, 0);
    zavCModelTestActor *a = Actor(spot, RoomSectorOf(spot), AF_SOLID);
    zavCModelTestActor *b = Actor(spot, RoomSectorOf(spot), AF_SOLID);
    zavCModelTestActor *mover = Actor(start, RoomSectorOf(start), AF_SOLID);
    // The tie, each actor on its own.
    float alone[2] = {};
    zavCModelTestActor *pair[2] = {a, b};
    for (int i = 0; i < 2; i++) {
        mover->SetMovement(movement);
        cmodel.Begin(CF_CLIPEDGES, mover);
        ASSERT_FALSE(cmodel.TraceActor(pair[i], false));
        ASSERT_EQ(cmodel.ContactObject(), pair[i]);
        alone[i] = cmodel.Fraction();
    }
    ASSERT_EQ(alone[0], alone[1]);
    ASSERT_LT(alone[0], 1.0f);
    // The first probe files the mover again; the scan with its handler runs
    // after it, in the same tree.
    Probe(mover, movement);
    mover->SetMovement(movement);
    cmodel.Begin(CF_CLIPEDGES, mover);
    cmodel.TraceActors();
    zavWorldObject *first = cmodel.ContactObject();
    ASSERT_TRUE(first == a || first == b);
    SeedProbes(mover, -1, 0);
    const probeAnswer without = Probe(mover, movement);
    for (zavCModelTestActor *guess : pair) {
        SCOPED_TRACE(guess == first ? "the first tried first" : "the second tried first");
        SeedProbes(mover, guess->TreeLink().node->index, static_cast<uint32_t>(guess->TreeLink().record));
        EXPECT_EQ(Probe(mover, movement), without);
        // The first slide's contact, which the probe slides on past.
        EXPECT_EQ(mover->ProbeSeed(0).node, first->TreeLink().node->index);
        EXPECT_EQ(mover->ProbeSeed(0).record, first->TreeLink().record);
    }
}

// A sweep without handlers narrows to the contact it has found; a thing met
// later in the tree's order whose contact lies just short of it still takes
// the contact, as in a sweep with handlers: beside the line by any share of
// the reach, and in a node past a split that the narrowed sweep's end stops
// just short of.
TEST_F(CModelTest, ASweepThatNarrowsKeepsAContactJustShortOfTheOneFound) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    const zavVec3 start(200, 100, 0);
    const zavVec3 movement(0, 900, 0);
    const float reach = 20.0f + 20.0f + 1.024f;  // both radii and the circle test's allowance
    // Where a circle beside the line by offset is reached: along is how far
    // from the start, and the centre lies that far plus the rest of the reach.
    const auto centreY = [&](float along, float offset) {
        return start.y + along + std::sqrt(reach * reach - offset * offset);
    };
    const struct {
        const char *name;
        float firstOffset, firstAlong;    // straddling the root's split: scanned first
        float secondOffset, secondAlong;  // below or above it, met later, reached first
    } cases[] = {
        {"head on, below", 0, 393 - reach, 0, 391.5f - reach},
        {"half beside the line, below", 0, 393 - reach, 0.5f * reach, 391.5f - reach},
        {"grazing, below", 0, 393 - reach, 0.95f * reach, 391.5f - reach},
        {"all but missed, below", 0, 393 - reach, 0.999f * reach, 391.5f - reach},
        // Its circle starts 1 unit above the split; the first is reached
        // 3 units later, about 17 units short of the split.
        {"head on, across the split", std::sqrt(reach * reach - 17.0f * 17.0f), 395, 0, 392},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        actors.clear();
        zavCModelTestActor *first =
            Actor(zavVec3(200 + c.firstOffset, centreY(c.firstAlong, c.firstOffset), 0), 1, AF_SOLID);
        zavCModelTestActor *second =
            Actor(zavVec3(200 + c.secondOffset, centreY(c.secondAlong, c.secondOffset), 0), 1, AF_SOLID);
        ASSERT_EQ(first->TreeLink().node, root);
        ASSERT_NE(second->TreeLink().node, root);
        const auto sweep = [&](uint32_t mask) {
            zavCModelThing *t = Thing(start, 1, movement);
            t->SetRadius(20.0f);
            cmodel.Begin(mask, t);
            cmodel.TraceActors();
            return std::make_tuple(cmodel.ContactObject(), cmodel.Fraction(), cmodel.ContactNormal());
        };
        const auto handlers = sweep(CF_CLIPEDGES);
        EXPECT_EQ(std::get<0>(handlers), second) << "the case does not put the second's contact first";
        EXPECT_EQ(sweep(CF_CLIPEDGES | CF_NOCOLLIDEFUNC), handlers) << "the narrowed sweep met another contact";
        things.clear();
    }
}

// A sweep without handlers narrows to the contacts it has found, passing
// over the tree's nodes by their splits. A thing moved and not filed again
// (its record says where it stands, its filing where it was) must still be
// met as a sweep with handlers, which narrows nothing, meets it.
TEST_F(CModelTest, ASweepThatNarrowsMeetsAThingMovedWithoutBeingFiledAgain) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    const zavObjectTree &tree = w.ObjectTree();
    // Met first in the tree's order (the lower half is scanned before the
    // upper), at about a sixth of the sweep.
    zavCModelTestActor *ahead = Actor(zavVec3(200, 300, 0), 1, AF_SOLID);
    // Filed in the upper half, then moved into the sweep before the first.
    zavCModelTestActor *moved = Actor(zavVec3(200, 800, 0), 1, AF_SOLID);
    ASSERT_GE(moved->TreeLink().node->sides.min.y, 512.0f);
    ASSERT_LE(ahead->TreeLink().node->sides.max.y, 512.0f);
    moved->SetOrigin(zavVec3(200, 200, 0));
    moved->RefreshTreeRecord();
    EXPECT_EQ(tree.StrayRecords(), 1);

    const zavVec3 start(200, 100, 0);
    const zavVec3 movement(0, 900, 0);
    const auto sweep = [&](uint32_t mask) {
        zavCModelThing *t = Thing(start, 1, movement);
        cmodel.Begin(mask, t);
        cmodel.TraceActors();
        return std::make_pair(cmodel.ContactObject(), cmodel.Fraction());
    };
    const auto handlers = sweep(CF_CLIPEDGES);
    const auto none = sweep(CF_CLIPEDGES | CF_NOCOLLIDEFUNC);
    EXPECT_EQ(handlers.first, moved);
    EXPECT_EQ(none.first, handlers.first) << "the narrowed sweep met the wrong thing";
    EXPECT_EQ(none.second, handlers.second);

    // Filed again, it is met where it stands, with nothing stray left.
    moved->LinkToGrid();
    EXPECT_EQ(tree.StrayRecords(), 0);
    EXPECT_EQ(sweep(CF_CLIPEDGES | CF_NOCOLLIDEFUNC).first, moved);
    // Gone, the one ahead is met by both.
    moved->UnlinkFromGrid();
    EXPECT_EQ(sweep(CF_CLIPEDGES).first, ahead);
    EXPECT_EQ(sweep(CF_CLIPEDGES | CF_NOCOLLIDEFUNC).first, ahead);
}

// A living puppet touches what its sweep's end lies in, whatever the sweep
// met before; so its sweep narrows nothing, with or without handlers.
TEST_F(CModelTest, APuppetsSweepWithoutHandlersTouchesPastItsContact) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelTestActor *solid = Actor(zavVec3(650, 200, 0), 0, AF_SOLID);
    zavCModelTestActor *touchable = Actor(zavVec3(700, 200, 0), 0, AF_CANBETOUCHED);
    zavPuppet *p = Puppet(zavVec3(600, 200, 0), 0, zavVec3(95, 0, 0));
    cmodel.Begin(CF_CLIPEDGES | CF_NOCOLLIDEFUNC, p);
    cmodel.TraceActors();
    EXPECT_EQ(cmodel.ContactObject(), solid);
    EXPECT_EQ(touchable->touches, 1) << "the touch past the contact was passed over";
}

// Things that are not actors (effects, projectiles, plain world objects) are
// filed in the tree's lists but keep no record, so a sweep never scans them:
// the sweeps meet the same actor at the same fraction with them filed as
// without them, the hit-scans that test no boxes included.
TEST_F(CModelTest, ThingsThatAreNotActorsAreFiledButNeverScanned) {
    const zavObjectTreeNode *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTwoRoomsSplitAcrossY(root));
    // Actors and other things interleaved across the root's split, each thing
    // right in front of an actor.
    std::vector<zavWorldObject *> others;
    for (int i = 0; i < 4; i++) {
        const float x = 650.0f + 60.0f * static_cast<float>(i);
        zavWorldObject *other = i % 2 == 0 ? static_cast<zavWorldObject *>(Thing(zavVec3(x - 25, 512, 0), 0))
                                           : static_cast<zavWorldObject *>(Effect(zavVec3(x - 25, 512, 0), 0, {}));
        other->SetRadius(16.0f);
        other->LinkToGrid();
        others.push_back(other);
        Actor(zavVec3(x, 512 + static_cast<float>(i), 0), 0, i == 0 ? 0u : static_cast<uint32_t>(AF_SOLID));
    }
    size_t listed = 0;
    for (const zavLinkList<void> *l = root->links.NextNode(); l != &root->links; l = l->NextNode()) {
        listed++;
    }
    EXPECT_EQ(listed, 8u);
    ASSERT_EQ(root->records.size(), actors.size());
    for (const zavObjectTreeRecord &r : root->records) {
        EXPECT_TRUE(static_cast<zavWorldObject *>(r.owner)->IsActor());
    }
    const struct {
        const char *name;
        zavVec3 start, movement;
        uint32_t mask;
    } sweeps[] = {
        {"along the row", zavVec3(560, 512, 0), zavVec3(400, 0, 0), CF_CLIPEDGES},
        {"across the row", zavVec3(770, 400, 0), zavVec3(0, 200, 0), CF_CLIPEDGES},
        {"short of the row", zavVec3(560, 512, 0), zavVec3(40, 0, 0), CF_CLIPEDGES},
        {"a free hit-scan along it", zavVec3(560, 514, 10), zavVec3(400, 0, 0), CF_HITSCAN | CLIP_FREETRACE},
    };
    const auto run = [&] {
        std::vector<std::pair<zavWorldObject *, float>> met;
        for (const auto &s : sweeps) {
            zavCModelThing *t = Thing(s.start, 0, s.movement);
            cmodel.Begin(s.mask, t);
            cmodel.TraceActors();
            met.emplace_back(cmodel.ContactObject(), cmodel.Fraction());
        }
        return met;
    };
    const auto filed = run();
    EXPECT_EQ(filed[0].first, actors[1].get());
    EXPECT_EQ(filed[1].first, actors[2].get());
    EXPECT_EQ(filed[2].first, nullptr);
    for (zavWorldObject *o : others) {
        o->UnlinkFromGrid();
    }
    ASSERT_EQ(root->records.size(), actors.size());
    const auto unfiled = run();
    for (size_t i = 0; i < std::size(sweeps); i++) {
        EXPECT_EQ(filed[i].first, unfiled[i].first) << sweeps[i].name;
        EXPECT_EQ(filed[i].second, unfiled[i].second) << sweeps[i].name;
    }
}

// How far off the sweep's line an actor is still met: up to both radii and
// the circle test's 1.024 (20 + 10.24 + 1.024 = 31.264), before its start,
// along it, and short of its end; a sweep passes over the rest by their
// footprints alone, so those must not turn away a graze.
TEST_F(CModelTest, ASweepMeetsTheActorsItGrazesAndNoOthers) {
    const struct {
        float x, offset;
        bool hits;
    } cases[] = {
        {700, 0, true},   {700, 20, true},    {700, 30.5f, true}, {700, -29.5f, true}, {700, 32, false},
        {700, 45, false}, {615, 30.5f, true}, {790, 30.5f, true}, {840, 0, false},     {560, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "actor at " << c.x << ", " << c.offset << " off the line");
        ASSERT_TRUE(Load(TwoRooms({})));
        zavCModelTestActor *a = Actor(zavVec3(c.x, 300 + c.offset, 0), 0, AF_SOLID);
        zavCModelThing *t = Thing(zavVec3(600, 300, 0), 0, zavVec3(200, 0, 0));
        cmodel.Begin(CF_CLIPEDGES, t);
        cmodel.TraceActors();
        EXPECT_EQ(cmodel.ContactObject(), c.hits ? a : nullptr);
        actors.clear();
        things.clear();
    }
}

TEST_F(CModelTest, HitScanCallsOnCollideOnceForAnActorAtTheEnd) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelTestActor *a = Actor(zavVec3(700, 200, 0), 0, AF_SOLID);
    zavCModelThing *t = Thing(zavVec3(600, 200, 10), 0, zavVec3(200, 0, 0));
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES | CF_HITSCAN, t));
    EXPECT_EQ(cmodel.ContactObject(), a);
    EXPECT_EQ(t->collisions, 1);
    EXPECT_LT(t->Origin().x, 700.0f - 20.0f);
}

TEST_F(CModelTest, MovingIntoAnActorStopsAndSlides) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelTestActor *a = Actor(zavVec3(700, 200, 0), 0, AF_SOLID);
    zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(100, 0, 0));
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, t));
    EXPECT_NE(cmodel.ClipResult() & CLIPRESULT_ACTOR, 0u);
    const float dx = t->Origin().x - a->Origin().x;
    const float dy = t->Origin().y - a->Origin().y;
    EXPECT_GE(std::sqrt(dx * dx + dy * dy), a->Radius() + t->Radius());
}

TEST_F(CModelTest, PuppetTouchesATouchableActorWithoutStopping) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelTestActor *a = Actor(zavVec3(700, 200, 0), 0, AF_CANBETOUCHED);
    zavPuppet *p = Puppet(zavVec3(600, 200, 0), 0, zavVec3(95, 0, 0));
    EXPECT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, p));
    EXPECT_GE(a->touches, 1);
    EXPECT_EQ(a->lastToucher, p);
    EXPECT_EQ(cmodel.ClipResult() & CLIPRESULT_ACTOR, 0u);
    EXPECT_NEAR(p->Origin().x, 695.0f, EPS);

    // A dead puppet, or anyone else, touches nothing.
    a->touches = 0;
    PawnFields(p).m_playerFlags = PF_DEAD;
    p->SetOrigin(zavVec3(600, 200, 0));
    p->SetMovement(zavVec3(95, 0, 0));
    cmodel.MoveObject(CF_CLIPEDGES, p);
    EXPECT_EQ(a->touches, 0);
    zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(95, 0, 0));
    t->SetOrigin(zavVec3(600, 200, 0));
    t->SetMovement(zavVec3(95, 0, 0));
    cmodel.MoveObject(CF_CLIPEDGES, t);
    EXPECT_EQ(a->touches, 0);
}

TEST_F(CModelTest, ParticleSkipsItsSource) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelTestActor *a = Actor(zavVec3(700, 200, 0), 0, AF_SOLID);
    zavFx *fx = Effect(zavVec3(600, 200, 0), 0, zavVec3(200, 0, 0));
    fx->SetSource(a);
    cmodel.Begin(CF_CLIPEDGES, fx);
    cmodel.TraceActors();
    EXPECT_EQ(cmodel.ClipResult(), 0u);
    // Another effect's source is in the way.
    fx->SetSource(nullptr);
    cmodel.Begin(CF_CLIPEDGES, fx);
    cmodel.TraceActors();
    EXPECT_NE(cmodel.ClipResult() & CLIPRESULT_ACTOR, 0u);
    fx->SetSource(nullptr);
}

// ---------------------------------------------------------------------------
// World objects' sweeps

TEST_F(CModelTest, WorldObjectsSweepThroughTheModel) {
    ASSERT_TRUE(Load(TwoRooms({})));
    zavCModelThing *t = Thing(zavVec3(600, 400, 10), 0);
    EXPECT_EQ(t->FindSectorAtPoint(zavVec3(400, 600, 10), 0), Sector(1));
    EXPECT_EQ(t->SectorIndex(), 0);
    EXPECT_EQ(t->Origin(), zavVec3(600, 400, 10));

    t->SetMovement(zavVec3(100, 0, 0));
    cmodel.MoveObject(CF_CLIPEDGES, t);
    EXPECT_NEAR(t->Origin().x, 700.0f, EPS);
    EXPECT_EQ(cmodel.ClipResult(), 0u);
    EXPECT_EQ(cmodel.Fraction(), 1.0f);

    t->SetMovement(zavVec3(1000, 0, 0));
    cmodel.MoveObject(CF_CLIPEDGES, t);
    EXPECT_NE(cmodel.ClipResult() & CLIPRESULT_WALL, 0u);
}

// ---------------------------------------------------------------------------
// The query against the move it stands in for

// Each situation asked twice of a fresh room: first the query, which must
// leave everything as it was, then the move itself. Where the query answers,
// it answers as the move ends (clear or not) with the bits its sweeps set.
TEST_F(CModelTest, QueryMoveAgreesWithTheMoveTable) {
    enum Other { NONE, SOLID_ACTOR, LOOSE_ACTOR, TOUCHABLE_ACTOR };
    struct Case {
        const char *name;
        roomCase room;
        zavVec3 origin;
        zavVec3 movement;
        uint32_t mask;
        Other other;
        zavVec3 otherAt;
        bool puppet;  // the mover is the player's puppet
        bool answered;
        uint32_t hitBits;  // the clip result bits of the sweeps
    };
    const uint32_t E = CF_CLIPEDGES;
    const uint32_t WALL = CLIPRESULT_WALL;
    const uint32_t ACTOR = CLIPRESULT_ACTOR;
    roomCase lowCeiling;
    lowCeiling.flags1 = AAF_CEILING;
    lowCeiling.ceiling = 50.0f;
    roomCase cliff;
    cliff.flags1 = AAF_CLIFF;
    cliff.floor1 = 200.0f;
    roomCase blocker;
    blocker.flags1 = AAF_BLOCK;
    roomCase water;
    water.flags1 = AAF_WATER;
    roomCase climb;
    climb.flags1 = AAF_CLIMB;
    climb.floor1 = 30.0f;
    const zavVec3 across(-200, 200, 0);
    const Case cases[] = {
        {"open floor", {}, {600, 200, 0}, {200, 0, 0}, E, NONE, {}, false, true, 0},
        {"across into the next sector", {}, {600, 400, 0}, across, E, NONE, {}, false, true, 0},
        {"far across the room", {}, {1000, 20, 0}, {-980, 980, 0}, E, NONE, {}, false, true, 0},
        {"a wall ahead", {}, {900, 500, 0}, {200, 0, 0}, E, NONE, {}, false, true, WALL},
        {"a wall, edges not clipped", {}, {900, 500, 0}, {200, 0, 0}, 0, NONE, {}, false, true, 0},
        {"a wall kept at the wall radius",
         {},
         {950, 500, 0},
         {200, 30, 0},
         E | CLIP_WALLRADIUS,
         NONE,
         {},
         false,
         true,
         WALL | CLIPRESULT_WALLRADIUS},
        {"into a corner", {}, {1000, 20, 0}, {100, -100, 0}, E, NONE, {}, false, true, WALL},
        {"a ceiling too low", lowCeiling, {600, 400, 0}, across, E, NONE, {}, false, true, WALL},
        {"a cliff up ahead", cliff, {600, 400, 0}, across, E, NONE, {}, false, true, WALL},
        {"a blocking sector", blocker, {600, 400, 0}, across, E, NONE, {}, false, true, WALL},
        {"blockers ignored", blocker, {600, 400, 0}, across, E | CF_IGNOREBLOCKERS, NONE, {}, false, true, 0},
        {"water it may not enter", water, {600, 400, 0}, across, E | CF_NOENTERWATER, NONE, {}, false, true, WALL},
        {"water it may enter", water, {600, 400, 0}, across, E, NONE, {}, false, true, 0},
        {"a solid actor in the way", {}, {600, 200, 0}, {200, 0, 0}, E, SOLID_ACTOR, {700, 200, 0}, false, true, ACTOR},
        {"actors not clipped",
         {},
         {600, 200, 0},
         {200, 0, 0},
         E | CF_NOCLIPACTORS,
         SOLID_ACTOR,
         {700, 200, 0},
         false,
         true,
         0},
        // 48.5 from the line, 41.024 reached, inside the sweep's box.
        {"a solid actor beside the line",
         {},
         {300, 100, 0},
         {400, 100, 0},
         E,
         SOLID_ACTOR,
         {500, 200, 0},
         false,
         true,
         0},
        {"a solid actor grazed", {}, {300, 100, 0}, {400, 100, 0}, E, SOLID_ACTOR, {500, 190, 0}, false, true, ACTOR},
        // 40.5 from the line: beyond the radii, inside the circle test's 1.024.
        {"a solid actor at the circle test's margin",
         {},
         {300, 100, 0},
         {400, 0, 0},
         E,
         SOLID_ACTOR,
         {500, 140.5f, 0},
         false,
         true,
         ACTOR},
        {"a solid actor beyond the end", {}, {300, 100, 0}, {200, 0, 0}, E, SOLID_ACTOR, {560, 100, 0}, false, true, 0},
        {"a solid actor behind the start",
         {},
         {300, 100, 0},
         {200, 0, 0},
         E,
         SOLID_ACTOR,
         {250, 100, 0},
         false,
         true,
         0},
        {"a loose actor in the way", {}, {600, 200, 0}, {200, 0, 0}, E, LOOSE_ACTOR, {700, 200, 0}, false, true, 0},
        {"a touchable actor on the way",
         {},
         {600, 200, 0},
         {95, 0, 0},
         E,
         TOUCHABLE_ACTOR,
         {700, 200, 0},
         false,
         true,
         0},
        {"a climbable step", climb, {600, 400, 40}, {-200, 200, -10}, E | CF_ALLOWCLIMB, NONE, {}, false, true, 0},
        // Not answered: a hit-scan, a zero move, the puppet with its own handler.
        {"a hit-scan", {}, {600, 200, 0}, {200, 0, 0}, E | CF_HITSCAN, NONE, {}, false, false, 0},
        {"a zero move", {}, {600, 200, 0}, {0, 0, 0}, E, NONE, {}, false, false, 0},
        {"the player's puppet", {}, {600, 200, 0}, {95, 0, 0}, E, TOUCHABLE_ACTOR, {700, 200, 0}, true, false, 0},
    };
    // Bits only the move's floor and ceiling fix-ups add.
    const uint32_t fixUps = CLIPRESULT_ADJUSTED | CLIPRESULT_FLOOR | CLIPRESULT_CEILING;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(TwoRooms(c.room)));
        if (c.puppet) {
            zavPuppet *pawn = Puppet(c.origin, RoomSectorOf(c.origin), zavVec3(0, 0, 0));
            bool clear = false;
            uint32_t bits = 0xDEAD;
            EXPECT_FALSE(zavCModel::QueryMove(c.mask, pawn, c.movement, clear, bits));
            EXPECT_EQ(bits, 0xDEADu);
            puppets.clear();
            things.clear();
            continue;
        }
        zavCModelTestActor *other = nullptr;
        if (c.other != NONE) {
            uint32_t flags = 0;
            if (c.other == SOLID_ACTOR) {
                flags = AF_SOLID;
            } else if (c.other == TOUCHABLE_ACTOR) {
                flags = AF_CANBETOUCHED;
            }
            other = Actor(c.otherAt, RoomSectorOf(c.otherAt), flags);
        }
        zavCModelTestActor *mover = Actor(c.origin, RoomSectorOf(c.origin), 0);
        mover->SetFloorHeight(mover->GetFloorHeight());
        // Some other move's results, which the query must leave alone.
        zavCModelThing *before = Thing(zavVec3(600, 200, 0), 0, zavVec3(1000, 0, 0));
        cmodel.MoveObject(E, before);
        const uint32_t lastResult = cmodel.ClipResult();
        const float lastFraction = cmodel.Fraction();
        const zavObjectTreeNode *node = mover->TreeLink().node;
        const zavVec3 movement(7, 8, 9);
        mover->SetMovement(movement);

        bool clear = false;
        uint32_t bits = 0xDEAD;
        ASSERT_EQ(zavCModel::QueryMove(c.mask, mover, c.movement, clear, bits), c.answered);
        EXPECT_EQ(mover->Origin(), c.origin);
        EXPECT_EQ(mover->Movement(), movement);
        EXPECT_EQ(mover->Sector(), Sector(RoomSectorOf(c.origin)));
        EXPECT_EQ(mover->TreeLink().node, node);
        EXPECT_EQ(mover->collisions, 0);
        if (other != nullptr) {
            EXPECT_EQ(other->touches, 0);
        }
        EXPECT_EQ(cmodel.MoveObjectPtr(), before);
        EXPECT_EQ(cmodel.ClipResult(), lastResult);
        EXPECT_EQ(cmodel.Fraction(), lastFraction);

        mover->SetMovement(c.movement);
        cmodel.MoveObject(c.mask, mover);
        if (c.answered) {
            EXPECT_EQ(bits & ~fixUps, c.hitBits);
            EXPECT_EQ(clear, cmodel.Fraction() >= 1.0f);
            EXPECT_EQ(bits & ~fixUps, cmodel.ClipResult() & ~fixUps);
        } else {
            EXPECT_EQ(bits, 0xDEADu);
        }
        actors.clear();
        things.clear();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// A projectile starts where the actor's sweep toward its muzzle stopped

namespace {

zavQuat AxisTurn(float angle, int axis) {
    const float s = std::sin(angle * 0.5f);
    const float c = std::cos(angle * 0.5f);
    return axis == 0 ? zavQuat(s, 0.0f, 0.0f, c) : zavQuat(0.0f, 0.0f, s, c);
}

TEST_F(CModelTest, ProjectileStartsAtTheSweepsInterceptNeverBeyondAWall) {
    ASSERT_TRUE(Load(TwoRooms({})));
    struct Case {
        const char *name;
        zavVec3 origin;
        int sector;  // -1: the actor has none
        zavVec3 offset;
        float maxPitch;
        bool blocked;     // the muzzle lies beyond a wall
        zavVec3 start;    // expected when not blocked
        int startSector;  // -1: none
    };
    const Case cases[] = {
        {"open room", {600, 200, 0}, 0, {100, 0, 20}, 1.0f, false, {700, 200, 20}, 0},
        {"across into the next sector", {600, 400, 0}, 0, {-200, 200, 20}, 1.0f, false, {400, 600, 20}, 1},
        {"muzzle beyond the wall", {1000, 500, 0}, 0, {100, 0, 20}, 1.0f, true, {}, 0},
        {"pitch held to the maximum", {600, 200, 0}, 0, {100, 0, 20}, -0.2f, false, {700, 200, 20}, 0},
        {"actor without a sector", {600, 200, 0}, -1, {100, 0, 20}, 1.0f, false, {700, 200, 20}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelTestActor *a = Actor(c.origin, 0, AF_SOLID);
        a->SetScale(zavVec3(1.0f, 1.0f, 1.0f));
        if (c.sector < 0) {
            a->AssumeSector(nullptr);
            a->LeaveSectorList();
        }
        // An unrelated trace first: its intercept must not leak into the start.
        zavCModelThing *t = Thing(zavVec3(100, 50, 0), 0, zavVec3(0, 5, 0));
        ASSERT_TRUE(cmodel.MoveObject(CF_CLIPEDGES, t));

        // Aimed level along +x: the effect aims 30.72 above the target.
        const zavVec3 muzzle = c.origin + c.offset;
        const zavVec3 target(5000.0f, muzzle.y, muzzle.z - 30.72f);
        const zavActor::projectileStart_s s = a->ProjectileStart(c.offset, target, c.maxPitch);
        if (c.blocked) {
            EXPECT_EQ(s.origin, cmodel.InterceptVector());
            // On the wall, not at the muzzle behind it (x 1100).
            EXPECT_LE(s.origin.x, 1024.0f);
            EXPECT_GT(s.origin.x, c.origin.x);
            EXPECT_TRUE(zavCModel::PointInside(Sector(0), s.origin));
        } else {
            EXPECT_NEAR(s.origin.x, c.start.x, EPS);
            EXPECT_NEAR(s.origin.y, c.start.y, EPS);
            EXPECT_NEAR(s.origin.z, c.start.z, EPS);
        }
        EXPECT_EQ(s.sector, c.startSector < 0 ? nullptr : Sector(c.startSector));
        // The actor itself stays where it was.
        EXPECT_EQ(a->Origin(), c.origin);
        EXPECT_EQ(a->Sector(), c.sector < 0 ? nullptr : Sector(0));

        if (c.blocked) {
            continue;  // aimed from the wall: the rotation is the formula's own
        }
        // Yaw a quarter turn (toward +x); pitch 0 unless held below it.
        const float pitch = std::fmin(0.0f, c.maxPitch);
        const zavQuat want = AxisTurn(-pitch, 0) * AxisTurn(1.5707964f, 2);
        EXPECT_NEAR(s.rotation.x, want.x, 1e-3f);
        EXPECT_NEAR(s.rotation.y, want.y, 1e-3f);
        EXPECT_NEAR(s.rotation.z, want.z, 1e-3f);
        EXPECT_NEAR(s.rotation.w, want.w, 1e-3f);
    }
}

// ---------------------------------------------------------------------------
// Climbing, bridges and death pits

TEST_F(CModelTest, StepsOntoAClimbableSectorReportACollision) {
    struct Case {
        const char *name;
        uint32_t flags1;
        uint32_t mask;
        float startZ;
        int collisions;
    };
    const uint32_t E = CF_CLIPEDGES;
    const Case cases[] = {
        {"onto a climbable floor", AAF_CLIMB, E | CF_ALLOWCLIMB, 40.0f, 1},
        {"not a climbable floor", 0, E | CF_ALLOWCLIMB, 40.0f, 0},
        {"not allowed to climb", AAF_CLIMB, E, 40.0f, 0},
        {"too far above it", AAF_CLIMB, E | CF_ALLOWCLIMB, 120.0f, 0},
        {"no collide calls", AAF_CLIMB, E | CF_ALLOWCLIMB | CF_NOCOLLIDEFUNC, 40.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        roomCase r;
        r.flags1 = c.flags1;
        r.floor1 = 30.0f;
        ASSERT_TRUE(Load(TwoRooms(r)));
        // Downward, so that the movement meets the floor it steps onto.
        zavCModelThing *t = Thing(zavVec3(600, 400, c.startZ), 0, zavVec3(-200, 200, -10));
        cmodel.Begin(c.mask, t);
        cmodel.TraceSectors(Sector(0));
        EXPECT_EQ(t->collisions, c.collisions);
        things.clear();
    }
}

TEST_F(CModelTest, ARefusedClimbStopsTheWalkAtTheEdge) {
    roomCase r;
    r.flags1 = AAF_CLIMB;
    r.floor1 = 30.0f;
    ASSERT_TRUE(Load(TwoRooms(r)));
    zavCModelThing *t = Thing(zavVec3(600, 400, 40), 0, zavVec3(-200, 200, -10));
    t->collideAnswer = false;
    cmodel.Begin(CF_CLIPEDGES | CF_ALLOWCLIMB, t);
    EXPECT_FALSE(cmodel.TraceEdges(Sector(0)));
    EXPECT_EQ(t->collisions, 1);
    // The start moved up to the diagonal, where the climb begins.
    EXPECT_NEAR(cmodel.Start().x, 500.0f, 0.5f);
    EXPECT_NEAR(cmodel.Start().y, 500.0f, 0.5f);
}

// The two rooms with a one-sided bridge 64 above sector 0 (sector 2),
// sharing no corner with it.
writtenMap_s BridgeRooms() {
    writtenMap_s m = TwoRooms({});
    const float c = 256.0f;
    m.vertices.push_back({300, 100, 64, c});
    m.vertices.push_back({900, 100, 64, c});
    m.vertices.push_back({900, 700, 64, c});
    m.areas.resize(3);
    m.areas[2].flags = AAF_ONESIDED;  // both the area and the sector are one-sided
    writtenSector_s bridge;
    bridge.area = 2;
    bridge.flags = AAF_ONESIDED;
    bridge.v[0] = 6;
    bridge.v[1] = 7;
    bridge.v[2] = 8;
    m.sectors.push_back(bridge);
    return m;
}

TEST_F(CModelTest, ABridgeIsFoundOnlyWhenNearerInHeightThanTheGround) {
    ASSERT_TRUE(Load(BridgeRooms()));
    ASSERT_EQ(Sector(0)->numBridges, 1u);
    ASSERT_EQ(Sector(0)->bridges[0], Sector(2));
    struct Case {
        const char *name;
        uint32_t mask;
        zavVec3 point;
        int want;  // sector index, -1 none
    };
    const uint32_t B = CLIP_BRIDGES;
    const Case cases[] = {
        {"on the bridge", B, zavVec3(700, 200, 70), 2},
        {"a little below its floor", B, zavVec3(700, 200, 40), 2},
        {"far below it: the ground", B, zavVec3(700, 200, 20), -1},
        {"just past the 30.72 limit", B, zavVec3(700, 200, 33), -1},
        {"beside the bridge", B, zavVec3(200, 50, 70), -1},
        {"bridges not considered", 0, zavVec3(700, 200, 70), -1},
        {"a trace above it", B | CF_HITSCAN, zavVec3(700, 200, 70), 2},
        {"a trace below it", B | CF_HITSCAN, zavVec3(700, 200, 60), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(10, 0, 0));
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.FindBridgeSector(Sector(0), c.point), c.want < 0 ? nullptr : Sector(c.want));
        things.clear();
    }
}

TEST_F(CModelTest, WalkingOffABridgesOneSidedEdgeNeedsClipBridges) {
    ASSERT_TRUE(Load(BridgeRooms()));
    struct Case {
        uint32_t mask;
        int want;
    };
    const Case cases[] = {{CF_CLIPEDGES | CLIP_BRIDGES, 0}, {CF_CLIPEDGES, -1}};
    for (const Case &c : cases) {
        // Across the bridge's edge 0 (from (300, 100) to (900, 700)) onto the ground.
        zavCModelThing *t = Thing(zavVec3(700, 200, 64), 2, zavVec3(-200, 200, 0));
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(2), 0), c.want < 0 ? nullptr : Sector(c.want)) << c.mask;
        things.clear();
    }
}

// The neighbour across an edge is not always the sector a crossing enters:
// a bridge over it at the end's height takes its place, and a one-sided
// sector whose neighbour does not link back leads only where the end lies.
TEST_F(CModelTest, EdgeCrossingsThatLeadElsewhereThanTheNeighbour) {
    struct Case {
        const char *name;
        bool bridges;  // BridgeRooms, else TwoRooms with a one-sided sector 0
        int from;
        int edge;
        zavVec3 start;
        zavVec3 movement;
        uint32_t mask;
        int want;  // sector index, -1 none
    };
    const uint32_t E = CF_CLIPEDGES;
    const Case cases[] = {
        {"onto the bridge over the neighbour", true, 1, 1, zavVec3(400, 700, 64), zavVec3(300, -500, 6),
         E | CLIP_BRIDGES, 2},
        {"under the bridge without bridges", true, 1, 1, zavVec3(400, 700, 64), zavVec3(300, -500, 6), E, 0},
        {"one-sided, ending in the neighbour", false, 0, 0, zavVec3(700, 200, 0), zavVec3(-500, 500, 0), E, 1},
        {"one-sided, ending past the neighbour", false, 0, 0, zavVec3(700, 200, 0), zavVec3(-800, 800, 0), E, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = BridgeRooms();
        if (!c.bridges) {
            roomCase r;
            r.flags0 = AAF_ONESIDED;
            m = TwoRooms(r);
            m.sectors[1].link[1] = -1;  // the neighbour does not lead back
        }
        ASSERT_TRUE(Load(m));
        ASSERT_EQ(Sector(c.from == 0 ? 1 : 0)->numBridges, c.bridges ? 1u : 0u);
        ASSERT_EQ(Sector(c.from)->neighbour[c.edge], Sector(c.from == 0 ? 1 : 0));
        zavCModelThing *t = Thing(c.start, c.from, c.movement);
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.CanCrossEdge(Sector(c.from), c.edge), c.want < 0 ? nullptr : Sector(c.want));
        things.clear();
    }
}

TEST_F(CModelTest, ADeathPitsFloorNeverStopsATrace) {
    struct Case {
        uint32_t areaFlags;
        bool hits;
    };
    const Case cases[] = {{0, true}, {AAF_DEATHPIT, false}};
    for (const Case &c : cases) {
        roomCase r;
        r.area0Flags = c.areaFlags;
        ASSERT_TRUE(Load(TwoRooms(r)));
        zavCModelThing *t = Thing(zavVec3(600, 200, 50), 0, zavVec3(0, 0, -100));
        cmodel.Begin(CF_CLIPEDGES | CF_COLLIDEFLOORS | CF_HITSCAN | CF_NOCOLLIDEFUNC, t);
        EXPECT_TRUE(cmodel.TraceFloor(Sector(0)));
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_FLOOR) != 0, c.hits) << c.areaFlags;
        // Nor is its slope followed.
        cmodel.Begin(CF_CLIPEDGES | CF_WALKWALLS, t);
        EXPECT_EQ(cmodel.CheckSlopeFollow(Sector(0)), false) << c.areaFlags;
        things.clear();
    }
}

TEST_F(CModelTest, VerticalMovesMeetActorTopsAndBottomsOnlyWhenAsked) {
    struct Case {
        const char *name;
        uint32_t mask;
        float actorZ;
        zavVec3 start, movement;
        bool hits;
        float fraction, normalZ;
    };
    // The thing is 32 tall; the actor 64 tall with radius 20.
    const Case cases[] = {
        {"falling onto its top", CLIP_ACTORTOPS, 0.0f, zavVec3(700, 200, 300), zavVec3(0, 0, -300), true,
         (300.0f - 64.0f) / 300.0f, 1.0f},
        {"a trace onto its top", CF_HITSCAN, 0.0f, zavVec3(700, 200, 300), zavVec3(0, 0, -300), true,
         (300.0f - 64.0f) / 300.0f, 1.0f},
        {"tops not asked for", 0, 0.0f, zavVec3(700, 200, 300), zavVec3(0, 0, -300), false, 1.0f, 0.0f},
        {"rising into its bottom", CLIP_ACTORTOPS, 200.0f, zavVec3(700, 200, 0), zavVec3(0, 0, 300), true,
         (200.0f - 32.0f) / 300.0f, -1.0f},
        {"falling beside it", CLIP_ACTORTOPS, 0.0f, zavVec3(760, 200, 300), zavVec3(0, 0, -300), false, 1.0f, 0.0f},
        {"falling short of its top", CLIP_ACTORTOPS, 0.0f, zavVec3(700, 200, 300), zavVec3(0, 0, -200), false, 1.0f,
         0.0f},
    };
    ASSERT_TRUE(Load(TwoRooms({})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelTestActor *a = Actor(zavVec3(700, 200, c.actorZ), 0, AF_SOLID);
        zavCModelThing *t = Thing(c.start, 0, c.movement);
        t->SetHeight(32.0f);
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        EXPECT_EQ(cmodel.TraceActorCylinder(a), c.hits);
        if (c.hits) {
            EXPECT_NEAR(cmodel.Fraction(), c.fraction, NORMAL_EPS);
            EXPECT_EQ(cmodel.ContactNormal(), zavVec3(0.0f, 0.0f, c.normalZ));
            EXPECT_NEAR(cmodel.InterceptVector().z, c.start.z + c.movement.z * c.fraction, 1e-2f);
        }
        // The scan of the tree meets the top as the test of the one actor
        // does, though the move runs through the middle of its circle.
        cmodel.Begin(c.mask | CF_NOCOLLIDEFUNC, t);
        cmodel.TraceActors();
        EXPECT_EQ(cmodel.ContactObject() == a, c.hits) << "through the scan";
        actors.clear();
        things.clear();
    }
}

TEST_F(CModelTest, DeflectionTurnsAQuarterOfTheSpeedSideways) {
    struct Case {
        const char *name;
        zavVec3 intercept, center;
        float wantX, wantY;
    };
    const Case cases[] = {
        // side = (40 + 5, 0 - 20), normalised, times 100 / 4.
        {"met ahead", zavVec3(40, 0, 0), zavVec3(60, 5, 0), 100.0f + 25.0f * 45.0f / 49.2443f,
         -25.0f * 20.0f / 49.2443f},
        // side = (-10, 0) points back: turned forward.
        {"met from the side", zavVec3(0, 0, 0), zavVec3(0, -10, 0), 125.0f, 0.0f},
    };
    ASSERT_TRUE(Load(TwoRooms({})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCModelThing *t = Thing(zavVec3(600, 200, 0), 0, zavVec3(100, 0, 0));
        cmodel.Begin(CF_NOCOLLIDEFUNC, t);
        // In the thing's own frame: start at the origin of the case.
        const zavVec3 origin(600, 200, 0);
        cmodel.InterceptVector() = origin + c.intercept;
        cmodel.DeflectAround(origin + c.center);
        EXPECT_NEAR(cmodel.Movement().x, c.wantX, 0.1f);
        EXPECT_NEAR(cmodel.Movement().y, c.wantY, 0.1f);
        EXPECT_EQ(cmodel.Movement().z, 0.0f);
        things.clear();
    }
}

// ---------------------------------------------------------------------------
// Static meshes

// A wall triangle across x in model space, its front facing -y: 200 wide at
// the bottom (z -100), 300 high.
std::string WallModel() {
    writtenSurface_s wall;
    wall.material = "";
    wall.indices = {0, 1, 2};
    wall.vertices = {testVertex{-100, 0, -100, 0, 0, 0, -1, 0}, testVertex{100, 0, -100, 1, 0, 0, -1, 0},
                     testVertex{0, 0, 200, 0.5f, 1, 0, -1, 0}};
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects.push_back({{wall}});
    return WriteModel(m);
}

// The two rooms with wall meshes at y = each of ys, x = 600.
writtenMap_s WallRooms(std::initializer_list<float> ys) {
    writtenMap_s m = TwoRooms({});
    for (float y : ys) {
        writtenStaticMesh_s mesh;
        mesh.origin[0] = 600;
        mesh.origin[1] = y;
        mesh.origin[2] = 100;
        mesh.boundsMin[0] = -100, mesh.boundsMin[1] = -1, mesh.boundsMin[2] = -100;
        mesh.boundsMax[0] = 100, mesh.boundsMax[1] = 1, mesh.boundsMax[2] = 200;
        mesh.model = "models/cmodel/wall.bin";
        m.cells[0].meshes.push_back(mesh);
    }
    return m;
}

TEST_F(CModelTest, AStaticMeshStopsATraceFromTheFrontOnlyWithOneCollision) {
    MountedPak pak({{"models/cmodel/wall.bin", WallModel()}});
    ASSERT_TRUE(pak.ok);
    struct Case {
        const char *name;
        std::initializer_list<float> walls;
        zavVec3 start, movement;
        uint32_t mask;
        bool hits;
        float fraction;
        int collisions;
    };
    const uint32_t T = CF_HITSCAN | CLIP_FREETRACE;
    const Case cases[] = {
        {"from the front", {300}, zavVec3(600, 100, 100), zavVec3(0, 400, 0), T, true, 0.5f, 1},
        {"two walls: the nearer, one collision",
         {300, 400},
         zavVec3(600, 100, 100),
         zavVec3(0, 400, 0),
         T,
         true,
         0.5f,
         1},
        {"seen from behind", {300}, zavVec3(600, 500, 100), zavVec3(0, -400, 0), T, false, 1.0f, 0},
        {"not a free trace", {300}, zavVec3(600, 100, 100), zavVec3(0, 400, 0), CF_HITSCAN, false, 1.0f, 0},
        {"beside the wall", {300}, zavVec3(800, 100, 100), zavVec3(0, 400, 0), T, false, 1.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(WallRooms(c.walls)));
        ASSERT_NE(w.GridCells()[0].meshes[0].model, nullptr);
        zavCModelThing *t = Thing(c.start, 0, c.movement);
        cmodel.Begin(c.mask, t);
        cmodel.TraceStaticMeshes();
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_WALL) != 0, c.hits);
        EXPECT_NEAR(cmodel.Fraction(), c.fraction, 1e-3f);
        EXPECT_EQ(t->collisions, c.collisions);
        if (c.hits) {
            EXPECT_NEAR(cmodel.ContactNormal().y, -1.0f, NORMAL_EPS);
            // A wall's intercept is pushed 20.48 back along its normal.
            EXPECT_NEAR(cmodel.InterceptVector().y, 300.0f - 20.48f, 0.05f);
        }
        things.clear();
    }
}

}  // namespace

// The world's events and area changes: actors by target id, area events,
// the two area flag floods, area values and moving sector floors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/world/objectManager.h"
#include "support/puppetAccess.h"
#include "worldEventsFixture.h"

namespace {

class WorldEvents : public WorldEventsTest {
protected:
    // Every sector's floor plane agrees with its corners.
    void ExpectPlanesMatchCorners() {
        for (uint32_t i = 0; i < w.NumSectors(); i++) {
            const zavSector &s = w.Sectors()[i];
            for (const zavMapVertex *v : s.vertex) {
                EXPECT_NEAR(s.FloorHeight(zavVec3(v->x, v->y, 0)), v->floorZ, 1e-3f) << "sector " << i;
            }
        }
    }
};

// --- Actors by target id ---

TEST_F(WorldEvents, GetActorByTIDFindsTheNewestOfTypeAndId) {
    ASSERT_TRUE(Load(GridMap(2, 2, 512, 1, [](int) { return 0; })));
    zavRecordingActor *older = SpawnActor(zavVec3(100, 50, 0), 0, 5, 12);
    zavRecordingActor *newer = SpawnActor(zavVec3(300, 50, 0), 0, 5, 3);
    SpawnActor(zavVec3(400, 50, 0), 0, NO_RECORD, 3);  // no record: never found
    zavRecordingActor *other = SpawnActor(zavVec3(500, 50, 0), 0, 6, 3);
    const struct {
        int tid;
        int type;
        zavActor *expected;
    } cases[] = {
        {5, -1, newer}, {5, 12, older},   {5, 3, newer},     {5, 4, nullptr},
        {6, -1, other}, {7, -1, nullptr}, {-1, -1, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(w.GetActorByTID(c.tid, c.type), c.expected) << "tid " << c.tid << " type " << c.type;
    }
}

TEST_F(WorldEvents, TriggerActorsByTIDActivatesEachWaitingActorOnce) {
    ASSERT_TRUE(Load(GridMap(2, 2, 512, 1, [](int) { return 0; })));
    zavRecordingActor *player = SpawnActor(zavVec3(50, 50, 0), 0, 7);
    zavRecordingActor *a = SpawnActor(zavVec3(100, 50, 0), 0, 7);
    zavRecordingActor *b = SpawnActor(zavVec3(200, 50, 0), 0, 7);
    zavRecordingActor *done = SpawnActor(zavVec3(300, 50, 0), AF_ACTIVATED | AF_HIDDEN, 7);
    zavRecordingActor *elsewhere = SpawnActor(zavVec3(400, 50, 0), AF_HIDDEN, 8);

    EXPECT_FALSE(w.TriggerActorsByTID(player, 9));
    EXPECT_TRUE(w.TriggerActorsByTID(player, 7));
    EXPECT_TRUE(a->Flags() & AF_ACTIVATED);
    EXPECT_TRUE(b->Flags() & AF_ACTIVATED);
    EXPECT_FALSE(player->Flags() & AF_ACTIVATED) << "the instigator is never triggered";
    EXPECT_TRUE(done->Flags() & AF_HIDDEN) << "an activated actor is left alone";
    EXPECT_TRUE(elsewhere->Flags() & AF_HIDDEN);
    // Everyone with id 7 is activated now.
    EXPECT_FALSE(w.TriggerActorsByTID(player, 7));
    EXPECT_FALSE(w.TriggerActorsWithTID(player, 7));
    EXPECT_TRUE(w.TriggerActorsWithTID(nullptr, 7)) << "without an instigator the player's actor counts";
}

// --- Area events ---

TEST_F(WorldEvents, TriggerAreaRunsTheScriptWhenNoActorHasTheId) {
    writtenMap_s m = GridMap(1, 1, 512, 1, [](int) { return 0; });
    m.areas[0].flags = AAF_EVENT | AAF_EVENTSOUND;
    m.areas[0].args[1] = 4;  // sound
    m.areas[0].args[3] = 7;  // target id and script number
    ASSERT_TRUE(Load(m));
    zavRecordingActor *player = SpawnActor(zavVec3(300, 100, 0));

    for (int call = 0; call < 3; call++) {
        w.TriggerArea(player);
    }
    EXPECT_EQ(player->soundIndices, std::vector<int>{4}) << "the sound plays on entering only";
    EXPECT_EQ(link.scripts, (std::vector<int>{7, 7, 7})) << "the script runs on every call";
    EXPECT_EQ(link.lastScriptInstigator, player);
    EXPECT_TRUE(player->Flags() & AF_ENTEREDAREAEVENT);
}

TEST_F(WorldEvents, TriggerAreaTriggersTheActorsOfTheId) {
    writtenMap_s m = GridMap(1, 1, 512, 1, [](int) { return 0; });
    m.areas[0].flags = AAF_EVENT;
    m.areas[0].args[3] = 7;
    ASSERT_TRUE(Load(m));
    zavRecordingActor *player = SpawnActor(zavVec3(300, 100, 0));
    zavRecordingActor *door = SpawnActor(zavVec3(100, 300, 0), AF_HIDDEN, 7);

    w.TriggerArea(player);
    EXPECT_TRUE(door->Flags() & AF_ACTIVATED);
    EXPECT_TRUE(link.scripts.empty());
    EXPECT_TRUE(player->soundIndices.empty()) << "no AAF_EVENTSOUND";
    // The door is activated now: the next tick in the area finds nobody and runs the script.
    w.TriggerArea(player);
    EXPECT_EQ(link.scripts, std::vector<int>{7});
}

TEST_F(WorldEvents, TriggerAreaOutsideAnEventAreaClearsTheEnteredFlag) {
    writtenMap_s m = GridMap(1, 1, 512, 2, [](int s) { return s; });  // sector 0 area 0, sector 1 area 1
    m.areas[1].flags = AAF_EVENT | AAF_EVENTSOUND;
    m.areas[1].args[1] = 2;
    m.areas[1].args[3] = 3;
    ASSERT_TRUE(Load(m));
    zavRecordingActor *player = SpawnActor(zavVec3(100, 300, 0), AF_SOLID);  // sector 1
    ASSERT_EQ(player->SectorIndex(), 1);
    w.TriggerArea(player);
    player->SetPosition(zavVec3(300, 100, 0));  // sector 0
    w.TriggerArea(player);
    EXPECT_EQ(player->Flags(), static_cast<uint32_t>(AF_SOLID));
    player->SetPosition(zavVec3(100, 300, 0));
    w.TriggerArea(player);
    EXPECT_EQ(player->soundIndices, (std::vector<int>{2, 2})) << "re-entering plays the sound again";
    EXPECT_EQ(link.scripts, (std::vector<int>{3, 3}));

    zavRecordingActor *nowhere = SpawnActor(zavVec3(5000, 5000, 0));
    ASSERT_EQ(nowhere->Sector(), nullptr);
    w.TriggerArea(nowhere);
    w.TriggerArea(nullptr);
    EXPECT_EQ(link.scripts.size(), 2u);
}

// --- Area flag floods ---

// A strip of 4 squares (sectors 0..7): areas 0 0 1 1 0 0 0 0 by sector, so
// sectors 4..7 are area 0 again but only reachable through area 1. Along the
// strip the links run 1 - 0 - 3 - 2 - 5 - 4 - 7 - 6: position p is sector p ^ 1.
writtenMap_s StripMap() {
    return GridMap(4, 1, 256, 2, [](int s) { return s == 2 || s == 3 ? 1 : 0; });
}

TEST_F(WorldEvents, FloodMatchingAreaFlagsStaysInTheConnectedPartOfTheArea) {
    writtenMap_s m = StripMap();
    for (writtenSector_s &s : m.sectors) {
        s.flags = 0x10;  // every sector carries the bit
    }
    ASSERT_TRUE(Load(m));
    w.FloodMatchingAreaFlags(0, 0x10010, false);
    const uint16_t expected[8] = {0, 0, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(w.Sectors()[i].flags, expected[i]) << "sector " << i;
    }
    EXPECT_EQ(w.Areas()[1].flags, 0u) << "area 1 untouched (no AAF_ flag loaded)";

    w.FloodMatchingAreaFlags(1, 0x10040, true);
    EXPECT_EQ(w.Areas()[0].flags, 0x10040u) << "the area gets all 32 bits";
    EXPECT_EQ(w.Sectors()[0].flags, 0x40) << "a sector only the low 16";
    EXPECT_EQ(w.Sectors()[2].flags, 0x10);
    EXPECT_EQ(w.Sectors()[4].flags, 0x10) << "same area, not connected through it";

    w.FloodMatchingAreaFlags(-1, 0x40, false);
    w.FloodMatchingAreaFlags(8, 0x40, false);
    w.FloodMatchingAreaFlags(static_cast<zavSector *>(nullptr), 0x40, false);
    EXPECT_EQ(w.Sectors()[0].flags, 0x40);
}

TEST_F(WorldEvents, FloodFillAreaFlagsFollowsTheSectorsCarryingTheBits) {
    // Flags by position along the strip; the walk starts at position 0.
    struct Case {
        const char *name;
        uint16_t flags[8];
        uint32_t bits;
        bool set;
        uint16_t expected[8];
    };
    const Case cases[] = {
        {"clear a run, stop at a sector without the bit", {1, 1, 1, 0, 1, 1, 1, 1}, 1, false, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"clear crosses areas", {1, 1, 1, 1, 1, 1, 1, 1}, 1, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"either of two bits lets the walk in", {1, 2, 1, 2, 0, 2, 2, 2}, 3, false, {0, 0, 0, 0, 0, 2, 2, 2}},
        {"set does not loop between linked sectors", {1, 1, 1, 1, 0, 1, 1, 1}, 5, true, {5, 5, 5, 5, 0, 1, 1, 1}},
        {"start without the bits", {0, 1, 1, 1, 1, 1, 1, 1}, 1, false, {0, 1, 1, 1, 1, 1, 1, 1}},
        {"bits above 16 never match", {1, 1, 1, 1, 1, 1, 1, 1}, 0x10000, true, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = StripMap();
        for (int p = 0; p < 8; p++) {
            m.sectors[static_cast<size_t>(p ^ 1)].flags = c.flags[p];
        }
        ASSERT_TRUE(Load(m));
        w.FloodFillAreaFlags(1, c.bits, c.set);
        for (int p = 0; p < 8; p++) {
            EXPECT_EQ(w.Sectors()[p ^ 1].flags, c.expected[p]) << "position " << p;
        }
    }
}

TEST_F(WorldEvents, FloodFillSetChangesTheAreasOfTheSectorsWalked) {
    writtenMap_s m = StripMap();
    for (int i = 0; i < 6; i++) {
        m.sectors[static_cast<size_t>(i)].flags = 0x4;
    }
    ASSERT_TRUE(Load(m));
    w.FloodFillAreaFlags(7, 0x4, true);  // sectors 6, 7 lack the bit: nothing
    EXPECT_EQ(w.Areas()[0].flags, 0u);
    w.FloodFillAreaFlags(0, 0x10004, true);
    EXPECT_EQ(w.Areas()[0].flags, 0x10004u);
    EXPECT_EQ(w.Areas()[1].flags, 0x10004u);
    w.FloodFillAreaFlags(-1, 0x4, false);
    w.FloodFillAreaFlags(8, 0x4, false);
    EXPECT_EQ(w.Sectors()[0].flags, 0x4);
}

TEST_F(WorldEvents, FloodFillAtAPointIsTheMatchingFlood) {
    ASSERT_TRUE(Load(StripMap()));                         // no sector carries a bit
    w.FloodFillAreaFlags(zavVec3(100, 50, 0), 0x8, true);  // sector 0
    const uint16_t expected[8] = {8, 8, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(w.Sectors()[i].flags, expected[i]) << "sector " << i;
    }
    w.FloodFillAreaFlags(zavVec3(5000, 50, 0), 0x8, false);  // no sector there
    EXPECT_EQ(w.Sectors()[0].flags, 8);
}

TEST_F(WorldEvents, FloodFillOverALargeMapTerminates) {
    writtenMap_s m = GridMap(40, 40, 64, 1, [](int) { return 0; });
    for (writtenSector_s &s : m.sectors) {
        s.flags = 0x1;
    }
    ASSERT_TRUE(Load(m));
    w.FloodFillAreaFlags(0, 0x3, true);
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        ASSERT_EQ(w.Sectors()[i].flags, 0x3) << i;
    }
    w.FloodFillAreaFlags(1234, 0x3, false);
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        ASSERT_EQ(w.Sectors()[i].flags, 0) << i;
    }
}

// --- Area values ---

TEST_F(WorldEvents, AreaValuesIgnoreIndicesOutsideTheArrays) {
    writtenMap_s m = GridMap(1, 1, 512, 2, [](int) { return 0; });
    m.areas[1].flags = 0x5;
    m.areas[1].args[5] = 77;
    ASSERT_TRUE(Load(m));

    w.ChangeAreaFlag(1, 0x80000002, true);
    EXPECT_EQ(w.GetAreaFlags(1), 0x80000007u);
    w.ChangeAreaFlag(1, 0x3, false);
    EXPECT_EQ(w.GetAreaFlags(1), 0x80000004u);
    w.ChangeAreaFlag(2, 0x1, true);
    w.ChangeAreaFlag(-1, 0x1, true);
    EXPECT_EQ(w.GetAreaFlags(0), 0u);
    EXPECT_EQ(w.GetAreaFlags(2), 0u);
    EXPECT_EQ(w.GetAreaFlags(-1), 0u);

    w.ChangeAreaWaterHeight(1, 48.0f);
    w.ChangeAreaWaterHeight(2, 99.0f);
    EXPECT_EQ(w.Areas()[1].WaterHeight(), 48.0f);
    EXPECT_EQ(w.Areas()[0].WaterHeight(), 0.0f);

    const struct {
        int area;
        int index;
        int16_t expected;
    } reads[] = {{1, 5, 77}, {1, 0, 0}, {1, 6, 0}, {1, -1, 0}, {2, 5, 0}, {-1, 0, 0}};
    for (const auto &r : reads) {
        EXPECT_EQ(w.GetAreaArg(r.area, r.index), r.expected) << r.area << "/" << r.index;
    }
    w.ChangeAreaArg(1, 2, -300);
    w.ChangeAreaArg(1, -1, 5);
    w.ChangeAreaArg(1, 6, 5);
    w.ChangeAreaArg(5, 0, 5);
    const int16_t expectedArgs[6] = {0, 0, -300, 0, 0, 77};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(w.Areas()[1].args[i], expectedArgs[i]) << i;
        EXPECT_EQ(w.Areas()[0].args[i], 0) << i;
    }
}

// --- Moving floors ---

// Three squares in a row; the middle one (sectors 2 and 3) is the platform, area 1.
writtenMap_s PlatformMap() {
    return GridMap(3, 1, 256, 2, [](int s) { return s == 2 || s == 3 ? 1 : 0; });
}

TEST_F(WorldEvents, ChangeSectorHeightMovesTheWholePlatform) {
    ASSERT_TRUE(Load(PlatformMap()));
    w.ChangeSectorHeight(2, 64.0f);
    // Vertices 1, 2 (bottom) and 5, 6 (top) belong to the middle square.
    for (uint32_t v = 0; v < w.NumVertices(); v++) {
        const bool platform = v == 1 || v == 2 || v == 5 || v == 6;
        EXPECT_EQ(w.Vertices()[v].floorZ, platform ? 64.0f : 0.0f) << "vertex " << v;
        EXPECT_EQ(w.Vertices()[v].ceilingZ, 256.0f);
    }
    for (uint32_t s = 0; s < w.NumSectors(); s++) {
        EXPECT_TRUE(w.Sectors()[s].geometryChanged) << "sector " << s;
    }
    ExpectPlanesMatchCorners();
    EXPECT_NEAR(w.Sectors()[3].floorPlane.c, 1.0f, 1e-6f);
    EXPECT_NEAR(w.Sectors()[2].FloorHeight(zavVec3(384, 100, 0)), 64.0f, 1e-3f);
    // The left square now slopes up to the platform.
    EXPECT_NEAR(w.Sectors()[0].FloorHeight(zavVec3(192, 10, 0)), 48.0f, 1e-3f);
    EXPECT_NEAR(w.Sectors()[1].bounds.max.z, 64.0f, 1e-3f);
}

TEST_F(WorldEvents, ChangeSectorHeightToTheSameHeightOnlyRecomputesPlanes) {
    ASSERT_TRUE(Load(GridMap(4, 1, 256, 1, [](int) { return 0; })));
    w.ChangeSectorHeight(0, 0.0f);
    for (uint32_t v = 0; v < w.NumVertices(); v++) {
        EXPECT_EQ(w.Vertices()[v].floorZ, 0.0f);
    }
    EXPECT_TRUE(w.Sectors()[0].geometryChanged);
    EXPECT_TRUE(w.Sectors()[1].geometryChanged) << "neighbour";
    EXPECT_FALSE(w.Sectors()[6].geometryChanged) << "far away";
    EXPECT_FALSE(w.Sectors()[7].geometryChanged);
    ExpectPlanesMatchCorners();
}

TEST_F(WorldEvents, ChangeSectorHeightOfALoneSlopedSectorLevelsItsPlane) {
    writtenMap_s m = GridMap(1, 1, 256, 2, [](int s) { return s; });
    m.sectors[0].link[0] = -1;  // two triangles of their own corners
    m.sectors[1].link[1] = -1;
    for (int k = 0; k < 3; k++) {
        m.vertices.push_back(m.vertices[static_cast<size_t>(m.sectors[1].v[k])]);
        m.sectors[1].v[k] = static_cast<int>(m.vertices.size()) - 1;
    }
    m.vertices[1].floorZ = 100;  // a slope
    ASSERT_TRUE(Load(m));
    zavRecordingActor *a = SpawnActor(zavVec3(200, 20, 90), AF_SOLID);
    ASSERT_EQ(a->SectorIndex(), 0);
    w.ChangeSectorHeight(0, 32.0f);
    ExpectPlanesMatchCorners();
    EXPECT_NEAR(w.Sectors()[0].FloorHeight(zavVec3(200, 20, 0)), 32.0f, 1e-3f);
    EXPECT_NEAR(a->FloorHeight(), 32.0f, 1e-3f) << "the level floor, not the old slope";
    EXPECT_EQ(a->Origin().z, 90.0f) << "too far above to be carried";
    EXPECT_FALSE(w.Sectors()[1].geometryChanged);
}

TEST_F(WorldEvents, ChangeSectorHeightCarriesTheActorsStandingOnIt) {
    ASSERT_TRUE(Load(PlatformMap()));
    struct Case {
        const char *name;
        uint32_t flags;
        float z;
        float velocityZ;
        bool puppet;
        float expectedZ;
        float expectedFloor;  // cached floor height afterwards
    };
    const Case cases[] = {
        {"solid on the floor", AF_SOLID, 0, 0, false, 16, 16},
        {"snaps to floor", AF_SNAPTOFLOOR, 0, 0, false, 16, 16},
        {"can be touched", AF_CANBETOUCHED, 0, 0, false, 16, 16},
        {"falling", AF_SOLID, 2, -1, false, 16, 16},
        {"none of the carried flags", AF_HIDDEN, 0, 0, false, 0, 0},
        {"rising keeps its height", AF_SOLID, 0, 5, false, 0, 16},
        {"too far above", AF_SOLID, 40, 0, false, 40, 16},
        {"just within reach", AF_SOLID, 36.4f, 0, false, 16, 16},
        {"puppet standing", AF_SOLID, 0, 0, true, 16, 16},
        {"puppet jumping is left alone", AF_SOLID, 0, 5, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(PlatformMap()));
        // A puppet is in its jumping state.
        zavActor *a = nullptr;
        if (c.puppet) {
            zavRecordingPuppet *p = SpawnActor<zavRecordingPuppet>(zavVec3(400, 50, c.z), c.flags);
            PawnFields(p).m_moveState = 1;
            a = p;
        } else {
            a = SpawnActor(zavVec3(400, 50, c.z), c.flags);
        }
        ASSERT_EQ(a->SectorIndex(), 2);
        a->SetVelocity(zavVec3(a->Velocity().x, a->Velocity().y, c.velocityZ));
        w.ChangeSectorHeight(2, 16.0f);
        EXPECT_NEAR(a->Origin().z, c.expectedZ, 1e-4f);
        EXPECT_NEAR(a->FloorHeight(), c.expectedFloor, 1e-4f);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(WorldEvents, ChangeSectorHeightIgnoresBadSectors) {
    ASSERT_TRUE(Load(PlatformMap()));
    w.ChangeSectorHeight(-1, 50.0f);
    w.ChangeSectorHeight(6, 50.0f);
    w.ChangeSectorHeight(static_cast<zavSector *>(nullptr), 50.0f);
    for (uint32_t s = 0; s < w.NumSectors(); s++) {
        EXPECT_FALSE(w.Sectors()[s].geometryChanged);
    }
}

TEST_F(WorldEvents, IndexFormsDoNothingWithoutAMap) {
    EXPECT_FALSE(w.IsLoaded());
    w.ChangeSectorHeight(0, 1.0f);
    w.FloodMatchingAreaFlags(0, 1, true);
    w.FloodFillAreaFlags(0, 1, true);
    w.FloodFillAreaFlags(zavVec3(0, 0, 0), 1, true);
    w.ChangeAreaFlag(0, 1, true);
    w.ChangeAreaArg(0, 0, 1);
    w.ChangeAreaWaterHeight(0, 1.0f);
    EXPECT_EQ(w.GetAreaFlags(0), 0u);
    EXPECT_EQ(w.GetAreaArg(0, 0), 0);
    EXPECT_EQ(w.GetActorByTID(0), nullptr);
}

}  // namespace

namespace {

// Whether a sector's walk can meet a wall there: an edge into nothing or into
// a sector of a restricted area.
bool CouldBlock(const zavSector &s) {
    for (const zavSector *n : s.neighbour) {
        if (n == nullptr || (n->area->flags & AAF_RESTRICTED) != 0) {
            return true;
        }
    }
    return false;
}

// By brute force: the least growth of from's bounds that touches a sector
// that could block. On a grid without holes the squares between lead there.
double NearestBlockerGap(const zavWorld &w, const zavSector &from) {
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        if (!CouldBlock(s)) {
            continue;
        }
        const double dx =
            std::max({0.0, double(s.bounds.min.x) - from.bounds.max.x, double(from.bounds.min.x) - s.bounds.max.x});
        const double dy =
            std::max({0.0, double(s.bounds.min.y) - from.bounds.max.y, double(from.bounds.min.y) - s.bounds.max.y});
        best = std::min(best, std::max(dx, dy));
    }
    return best;
}

}  // namespace

TEST_F(WorldEventsTest, ThePlainReachIsTheGrowthToTheNearestSectorThatCouldBlock) {
    // Eight by eight squares of 256; square (5, 4)'s first sector in area 1.
    const int restricted = 2 * (4 * 8 + 5);
    ASSERT_TRUE(Load(GridMap(8, 8, 256, 2, [&](int s) { return s == restricted ? 1 : 0; })));
    // Squares (i, j): the border, the middle, beside the one that becomes
    // restricted, and that one.
    const int squares[][2] = {{0, 0}, {3, 0}, {3, 3}, {4, 3}, {4, 4}, {2, 5}, {5, 4}, {6, 6}};
    for (const bool restrictedNow : {false, true}) {
        SCOPED_TRACE(restrictedNow ? "area 1 restricted" : "as loaded");
        if (restrictedNow) {
            w.RefreshPlainEntries();
            w.ChangeAreaFlag(1, AAF_RESTRICTED, true);
            EXPECT_FALSE(w.PlainEntriesFresh());
        }
        w.RefreshPlainEntries();
        ASSERT_TRUE(w.PlainEntriesFresh());
        for (const auto &sq : squares) {
            for (int k = 0; k < 2; k++) {
                const int index = 2 * (sq[1] * 8 + sq[0]) + k;
                zavSector &s = w.Sectors()[index];
                EXPECT_EQ(w.PlainReach(&s), NearestBlockerGap(w, s)) << "sector " << index;
            }
        }
    }
    zavSector stranger;
    EXPECT_EQ(w.PlainReach(&stranger), 0.0);
}

TEST_F(WorldEventsTest, AWideRoomsPlainReachStopsShortOfItsWalls) {
    // Far more sectors around the middle than the reach takes in.
    ASSERT_TRUE(Load(GridMap(40, 40, 64, 1, [](int) { return 0; })));
    w.RefreshPlainEntries();
    zavSector &middle = w.Sectors()[2 * (20 * 40 + 20)];
    const double reach = w.PlainReach(&middle);
    EXPECT_GT(reach, 0.0);
    EXPECT_LT(reach, NearestBlockerGap(w, middle));
}

namespace {

// By brute force: whether a walk from start over box could meet only sectors
// with no edge that could block (start and every sector whose bounds overlap
// box, edges included).
bool NothingCouldBlockUnder(const zavWorld &w, const zavSector &start, const zavBBox &box) {
    if (CouldBlock(start)) {
        return false;
    }
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        const bool overlaps = s.bounds.min.x <= box.max.x && box.min.x <= s.bounds.max.x &&
                              s.bounds.min.y <= box.max.y && box.min.y <= s.bounds.max.y;
        if (overlaps && CouldBlock(s)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(WorldEventsTest, OnlyPlainUnderABoxThatNoSectorThatCouldBlockLiesUnder) {
    // Eight by eight squares of 256, square (5, 4)'s first sector in area 1.
    const int restricted = 2 * (4 * 8 + 5);
    ASSERT_TRUE(Load(GridMap(8, 8, 256, 2, [&](int s) { return s == restricted ? 1 : 0; })));
    EXPECT_FALSE(w.OnlyPlainUnder(&w.Sectors()[27], zavBBox(zavVec3(900, 900, 0), zavVec3(910, 910, 0))))
        << "before the plain entries were worked out";
    uint32_t seed = 12345;
    const auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const bool restrictedNow : {false, true}) {
        SCOPED_TRACE(restrictedNow ? "area 1 restricted" : "as loaded");
        if (restrictedNow) {
            w.ChangeAreaFlag(1, AAF_RESTRICTED, true);
        }
        w.RefreshPlainEntries();
        ASSERT_TRUE(w.PlainEntriesFresh());
        // Never clear where a sector that could block lies under the box; clear
        // for most boxes where none does (the grid's cells may take in a few
        // units more than a sector's bounds, and the map's border beyond it).
        int open = 0;
        int shut = 0;
        int openSeen = 0;
        for (int k = 0; k < 4000; k++) {
            // As a walk's box: around a point of its start's square, thin,
            // square or long, some reaching off the map.
            const zavSector &start = w.Sectors()[static_cast<uint32_t>(next(0.0f, 127.99f))];
            const float x = next(start.bounds.min.x, start.bounds.max.x);
            const float y = next(start.bounds.min.y, start.bounds.max.y);
            const float reach = k % 2 == 0 ? 60.0f : 1200.0f;
            const zavBBox box(zavVec3(x - next(0.0f, reach), y - next(0.0f, reach), 0),
                              zavVec3(x + next(0.0f, reach), y + next(0.0f, reach), 64));
            const bool expected = NothingCouldBlockUnder(w, start, box);
            const bool answer = w.OnlyPlainUnder(&start, box);
            ASSERT_TRUE(expected || !answer)
                << "clear over a sector that could block: start " << w.SectorIndex(&start) << ", box " << box.min.x
                << " " << box.min.y << " - " << box.max.x << " " << box.max.y;
            (expected ? open : shut)++;
            openSeen += answer ? 1 : 0;
        }
        EXPECT_GT(open, 200);
        EXPECT_GT(shut, 200);
        EXPECT_GE(openSeen * 10, open * 8) << openSeen << " of " << open << " clear boxes seen clear";
        // A box that only touches a sector that could block, edge to edge, is
        // under it: square (3, 0) lies on the map's border.
        const zavSector &middle = w.Sectors()[2 * (3 * 8 + 3)];
        const zavBBox touching(zavVec3(800, 256, 0), zavVec3(850, 300, 0));
        EXPECT_FALSE(NothingCouldBlockUnder(w, middle, touching));
        EXPECT_FALSE(w.OnlyPlainUnder(&middle, touching));
        const zavBBox clear(zavVec3(800, 320, 0), zavVec3(850, 360, 0));
        EXPECT_TRUE(NothingCouldBlockUnder(w, middle, clear));
        EXPECT_TRUE(w.OnlyPlainUnder(&middle, clear));
        // A walk starts in its start whatever box it walks (a slide's start
        // sector may lie away from its box): one on the border could block.
        const zavSector &corner = w.Sectors()[0];
        ASSERT_TRUE(CouldBlock(corner));
        EXPECT_FALSE(w.OnlyPlainUnder(&corner, clear));
    }
    const zavSector &middle = w.Sectors()[2 * (3 * 8 + 2)];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(w.OnlyPlainUnder(&middle, zavBBox(zavVec3(nan, 700, 0), zavVec3(720, 720, 0))));
    zavSector stranger;
    EXPECT_FALSE(w.OnlyPlainUnder(&stranger, zavBBox(zavVec3(700, 700, 0), zavVec3(720, 720, 0))));
    w.ChangeAreaFlag(1, AAF_RESTRICTED, false);
    EXPECT_FALSE(w.OnlyPlainUnder(&middle, zavBBox(zavVec3(700, 700, 0), zavVec3(720, 720, 0))))
        << "after a flag change, before the plain entries are worked out again";
}

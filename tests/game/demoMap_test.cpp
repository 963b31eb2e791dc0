// The demo level in the generated data package: its map loads into the world,
// its rooms are closed and connected, and the definitions a new game needs to
// start on it are there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "worldFixture.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

const char *const DEMO_MAP = "maps/demo.map";

class RecordingSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &record, const char *, const char *) override {
        spawned.push_back(record);
        return true;
    }
    std::vector<zavSpawnRecord> spawned;
};

class DemoMap : public WorldTest {
protected:
    static void SetUpTestSuite() {
        struct stat st;
        s_present = stat(ZAV_GAME_PAK, &st) == 0;
        if (s_present) {
            zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
        }
    }
    void SetUp() override {
        if (!s_present) {
            GTEST_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        w.SetActorSpawner(&spawner);
        ASSERT_TRUE(w.LoadMap(DEMO_MAP));
    }
    static std::string Read(const char *name) {
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
        if (size < 0 || data == nullptr) {
            return std::string();
        }
        std::string text(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
        zavFree(data);
        return text;
    }
    // The two map vertices edge k of a sector joins (edge 0: v0-v2, 1: v0-v1, 2: v1-v2).
    static std::set<const zavMapVertex *> Edge(const zavSector &s, int k) {
        static const int ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
        return {s.vertex[ends[k][0]], s.vertex[ends[k][1]]};
    }

    static inline bool s_present = false;
    RecordingSpawner spawner;
};

TEST_F(DemoMap, LoadsTwoRoomsAPlayerStartAndAPickup) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(w.NumVertices(), 6u);
    EXPECT_EQ(w.NumAreas(), 2u);
    EXPECT_EQ(w.NumSectors(), 4u);
    EXPECT_EQ(w.NumGridCells(), 1u);
    EXPECT_EQ(w.NumStaticMeshes(), 0u);
    ASSERT_EQ(w.NumActors(), 2u);
    ASSERT_EQ(spawner.spawned.size(), 2u);
    const int types[] = {0, 1};   // the player, the health vial
    for (size_t i = 0; i < spawner.spawned.size(); i++) {
        const zavSpawnRecord &r = spawner.spawned[i];
        EXPECT_EQ(r.type, types[i]) << "actor " << i;
        const zavSector *sector = w.GetSector(r.sector);
        ASSERT_NE(sector, nullptr) << "actor " << i;
        EXPECT_TRUE(sector->ContainsPoint(zavVec3(r.origin[0], r.origin[1], r.origin[2]))) << "actor " << i;
    }
}

TEST_F(DemoMap, SectorsAreCounterClockwiseWithRoomToStand) {
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        const zavMapVertex &a = *s.vertex[0];
        const zavMapVertex &b = *s.vertex[1];
        const zavMapVertex &c = *s.vertex[2];
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "sector " << i;
        for (const zavMapVertex *v : {&a, &b, &c}) {
            EXPECT_GE(v->ceilingZ - v->floorZ, 128.0f) << "sector " << i;
        }
    }
}

// Every link is returned across the same two vertices, and every sector can
// be walked to from the start's: the rooms are one closed space.
TEST_F(DemoMap, LinksAreMutualAndReachEverySector) {
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        for (int k = 0; k < 3; k++) {
            if (s.link[k] < 0) {
                continue;
            }
            const zavSector *n = w.GetSector(s.link[k]);
            ASSERT_NE(n, nullptr) << "sector " << i << " edge " << k;
            int back = -1;
            for (int j = 0; j < 3; j++) {
                if (n->link[j] == static_cast<int>(i)) {
                    back = j;
                }
            }
            ASSERT_GE(back, 0) << "sector " << i << " edge " << k;
            EXPECT_EQ(Edge(s, k), Edge(*n, back)) << "sector " << i << " edge " << k;
        }
    }
    std::set<int> reached = {spawner.spawned.at(0).sector};
    std::vector<int> open(reached.begin(), reached.end());
    while (!open.empty()) {
        const zavSector &s = *w.GetSector(open.back());
        open.pop_back();
        for (int k = 0; k < 3; k++) {
            if (s.link[k] >= 0 && reached.insert(s.link[k]).second) {
                open.push_back(s.link[k]);
            }
        }
    }
    EXPECT_EQ(reached.size(), w.NumSectors());
}

// What a new game reads: the player's actor, at least one weapon, a hub that
// holds the map, and the start map the new-game script names.
TEST_F(DemoMap, DefinitionsStartANewGameOnIt) {
    zavIndexDefManager actors;
    actors.LoadDirectory("defs/actors/");
    const zavDict *player = actors.GetEntry(spawner.spawned.at(0).type);
    ASSERT_NE(player, nullptr);
    zavStr className;
    EXPECT_TRUE(player->GetString("classname", className));
    EXPECT_STREQ(className.c_str(), "zavPuppet");
    float viewHeight = 0.0f;
    float height = 0.0f;
    EXPECT_TRUE(player->GetFloat("player.viewHeight", viewHeight, 0.0f));
    EXPECT_TRUE(player->GetFloat("height", height, 0.0f));
    EXPECT_GT(viewHeight, 0.0f);
    EXPECT_LE(viewHeight, height);

    const zavDict *vial = actors.GetEntry(spawner.spawned.at(1).type);
    ASSERT_NE(vial, nullptr);
    EXPECT_TRUE(vial->GetString("classname", className));
    EXPECT_STREQ(className.c_str(), "zavHealthPickup");

    zavIndexDefManager weapons;
    weapons.LoadFile("defs/weaponInfo.txt");
    EXPECT_GE(weapons.GetNames().Length(), 1u);
    ASSERT_NE(weapons.GetEntry(0), nullptr);

    zavIndexDefManager maps;
    maps.LoadFile("defs/mapInfo.txt");
    bool listed = false;
    for (int hub = 1; hub < 8; hub++) {
        const zavDict *d = maps.GetEntry(hub);
        zavArray<zavStr> names;
        if (d != nullptr && d->GetStringArray("map", names)) {
            for (unsigned k = 0; k < names.Length(); k++) {
                listed = listed || std::string(names[k].c_str()) == DEMO_MAP;
                EXPECT_TRUE(zavPakFile::FileExists(names[k].c_str())) << names[k].c_str();
            }
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_NE(Read("scripts/main.txt").find(std::string("\"g_startmap\", \"") + DEMO_MAP + "\""), std::string::npos);
    EXPECT_TRUE(zavPakFile::FileExists("defs/fileLookup.txt"));
}

}  // namespace

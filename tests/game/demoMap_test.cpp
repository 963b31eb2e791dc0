// The demo level in the generated data package: its map loads into the world,
// its rooms are closed and connected, every floor, ceiling and wall is a static
// mesh the scene can draw, and the definitions a new game needs to start on
// it are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "actors/puppetFixture.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/player/player.h"
#include "game/world/objectManager.h"
#include "renderer/fakeRHI.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "scene/sceneArea.h"
#include "support/gamePak.h"
#include "support/skip.h"
#include "world/worldFixture.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

const char *const DEMO_MAP = "maps/demo.map";

class DemoMap : public WorldTest {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        w.SetActorSpawner(&spawner);
        ASSERT_TRUE(w.LoadMap(DEMO_MAP));
    }
    // The meshes' models, materials and textures go while the fake interface
    // that made them is still there.
    void TearDown() override {
        w.UnloadMap();
        zavModelManager::PurgeUnused();
    }
    std::vector<const zavStaticMesh *> Meshes() const {
        std::vector<const zavStaticMesh *> all;
        for (uint32_t c = 0; c < w.NumGridCells(); c++) {
            const zavGridCell &cell = w.GridCells()[c];
            for (uint32_t i = 0; i < cell.meshCount; i++) {
                all.push_back(&cell.meshes[i]);
            }
        }
        return all;
    }
    // A mesh whose world bounds hold every point and are flat along axis
    // (-1: any shape).
    bool Covered(const std::vector<zavVec3> &points, int flatAxis) const {
        for (const zavStaticMesh *m : Meshes()) {
            if (flatAxis >= 0 && m->bounds.min[flatAxis] != m->bounds.max[flatAxis]) {
                continue;
            }
            bool all = true;
            for (const zavVec3 &p : points) {
                for (int k = 0; k < 3; k++) {
                    // Within float rounding of points offset from the sectors.
                    all = all && p[k] >= m->bounds.min[k] - 0.01f && p[k] <= m->bounds.max[k] + 0.01f;
                }
            }
            if (all) {
                return true;
            }
        }
        return false;
    }
    static std::string Read(const char *name) { return ReadPakEntry(name); }
    // The two map vertices edge k of a sector joins (edge 0: v0-v2, 1: v0-v1, 2: v1-v2).
    static std::set<const zavMapVertex *> Edge(const zavSector &s, int k) {
        static const int ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
        return {s.vertex[ends[k][0]], s.vertex[ends[k][1]]};
    }

    static inline bool s_present = false;
    FakeRHI rhi;  // after the world fixture has cleared the interface
    CopyingSpawner spawner;
};

TEST_F(DemoMap, LoadsTwoRoomsAPlayerStartAndAPickup) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(w.NumVertices(), 6u);
    EXPECT_EQ(w.NumAreas(), 2u);
    EXPECT_EQ(w.NumSectors(), 4u);
    EXPECT_EQ(w.NumGridCells(), 1u);
    EXPECT_EQ(w.NumStaticMeshes(), 10u);  // per room a floor, a ceiling and three walls
    ASSERT_EQ(w.NumActors(), 2u);
    ASSERT_EQ(spawner.spawned.size(), 2u);
    const int types[] = {0, 1};  // the player, the health vial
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

// The scene draws only static meshes: each sector's floor and ceiling and
// each wall edge (no link) lie inside a mesh, flat where the surface is, so
// the collision's walls are the drawn ones.
TEST_F(DemoMap, MeshesCoverEveryFloorCeilingAndWall) {
    static const int ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    int walls = 0;
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        zavVec3 centre(0, 0, 0);
        float floorZ = 0.0f;
        float ceilingZ = 0.0f;
        for (const zavMapVertex *v : s.vertex) {
            centre += zavVec3(v->x, v->y, 0.0f) / 3.0f;
            floorZ = v->floorZ;
            ceilingZ = v->ceilingZ;
        }
        EXPECT_TRUE(Covered({zavVec3(centre.x, centre.y, floorZ)}, 2)) << "floor of sector " << i;
        EXPECT_TRUE(Covered({zavVec3(centre.x, centre.y, ceilingZ)}, 2)) << "ceiling of sector " << i;
        for (int k = 0; k < 3; k++) {
            if (s.link[k] >= 0) {
                continue;
            }
            walls++;
            const zavMapVertex &a = *s.vertex[ends[k][0]];
            const zavMapVertex &b = *s.vertex[ends[k][1]];
            const int flat = a.x == b.x ? 0 : 1;
            EXPECT_TRUE(Covered({zavVec3(a.x, a.y, a.floorZ), zavVec3(a.x, a.y, a.ceilingZ),
                                 zavVec3(b.x, b.y, b.floorZ), zavVec3(b.x, b.y, b.ceilingZ)},
                                flat))
                << "sector " << i << " edge " << k;
        }
    }
    EXPECT_EQ(walls, 6);
}

// Every mesh is in the draw group of every area (the scene skips a mesh whose
// mask misses the viewer's area), is not solid (the sectors' edges are the
// walls) and shows no texture variant.
TEST_F(DemoMap, MeshesAreDrawnFromEveryAreaAndDoNotCollide) {
    ASSERT_EQ(Meshes().size(), w.NumStaticMeshes());
    for (const zavStaticMesh *m : Meshes()) {
        for (uint32_t a = 0; a < w.NumAreas(); a++) {
            EXPECT_NE(m->drawMask & SceneArea_MaskByte(w.Areas()[a]), 0u) << "mesh " << m->index << " area " << a;
            EXPECT_GT(SceneArea_Fog(w.Areas()[a], false).farDist, 2048.0f) << "area " << a << " sees across both rooms";
        }
        EXPECT_EQ(m->flags & STATICMESH_SOLID, 0u) << "mesh " << m->index;
        EXPECT_EQ(m->word2, 0u) << "mesh " << m->index;
    }
}

// Each mesh's model loads through the model manager (the cached object the
// map holds) with triangles, and its materials and textures come from the
// package: named blocks with the world program and a texture on unit 0.
TEST_F(DemoMap, MeshModelsMaterialsAndTexturesLoad) {
    std::set<std::string> models;
    std::set<std::string> materials;
    for (const zavStaticMesh *m : Meshes()) {
        ASSERT_NE(m->model, nullptr) << "mesh " << m->index;
        const std::string name = m->model->Name().c_str();
        models.insert(name);
        EXPECT_EQ(zavModelManager::Load(name.c_str(), false), m->model) << name;
        ASSERT_EQ(m->model->Nodes().Length(), 1u) << name;
        ASSERT_GE(m->model->Nodes()[0].objects.Length(), 1u) << name;
        const zavArray<modelSurface_s> &surfaces = m->model->Nodes()[0].objects[0].surfaces;
        ASSERT_GE(surfaces.Length(), 1u) << name;
        for (unsigned s = 0; s < surfaces.Length(); s++) {
            const modelSurface_s &surf = surfaces[s];
            EXPECT_GT(surf.numIndices, 0) << name;
            EXPECT_GT(surf.numVerts, 0) << name;
            const zavMaterial *mat = surf.material.Get();
            ASSERT_NE(mat, nullptr) << name;
            ASSERT_NE(mat, materialManager.defaultMaterial.Get()) << name;
            materials.insert(mat->Name());
            EXPECT_NE(mat->GetProgram(), nullptr) << mat->Name();
            EXPECT_FALSE(mat->IsNoDraw()) << mat->Name();
            EXPECT_EQ(mat->GetSort(), 0) << mat->Name();
            EXPECT_NE(mat->GetSampler(0).texture.Get(), nullptr) << mat->Name();
            // The surface lies inside the model's bounds.
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(surf.bounds[k], m->model->Bounds()[k]) << name;
                EXPECT_LE(surf.bounds[3 + k], m->model->Bounds()[3 + k]) << name;
            }
        }
    }
    EXPECT_EQ(models.size(), 5u);
    EXPECT_EQ(materials.size(), 5u);
    EXPECT_NE(std::find(rhi.shaders.compiled.begin(), rhi.shaders.compiled.end(), "progs/world"),
              rhi.shaders.compiled.end());
}

// The health vial's record names its model (a map actor's model is not read
// from its definition), which loads with a package material, and the record's
// bounds, which the scene culls it by, hold the model.
TEST_F(DemoMap, PickupModelLoadsWithinTheRecordsBounds) {
    ASSERT_EQ(spawner.models.size(), 2u);
    EXPECT_EQ(spawner.models[0], "") << "the player has no map model";
    const std::string name = spawner.models[1];
    ASSERT_FALSE(name.empty());
    zavHalvoModel *model = zavModelManager::Load(name.c_str(), false);
    ASSERT_NE(model, nullptr) << name;
    ASSERT_GE(model->Nodes().Length(), 1u) << name;
    ASSERT_GE(model->Nodes()[0].objects.Length(), 1u) << name;
    const zavArray<modelSurface_s> &surfaces = model->Nodes()[0].objects[0].surfaces;
    ASSERT_EQ(surfaces.Length(), 1u) << name;
    EXPECT_GT(surfaces[0].numIndices, 0) << name;
    const zavMaterial *mat = surfaces[0].material.Get();
    ASSERT_NE(mat, nullptr);
    EXPECT_NE(mat, materialManager.defaultMaterial.Get());
    EXPECT_STREQ(mat->Name(), "materials/demo/health_vial");
    EXPECT_NE(mat->GetSampler(0).texture.Get(), nullptr);

    const zavSpawnRecord &r = spawner.spawned[1];
    for (int k = 0; k < 3; k++) {
        EXPECT_LE(r.values[k], model->Bounds()[k]) << "axis " << k;
        EXPECT_GE(r.values[3 + k], model->Bounds()[3 + k]) << "axis " << k;
    }
    EXPECT_GT(r.values[5] - r.values[2], 8.0f) << "tall enough to see";
    EXPECT_LE(r.values[5] - r.values[2], 32.0f) << "small enough to be a pickup";
}

// What a game on it reads: the player's actor, at least one weapon and a hub
// that holds the map.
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
    // A map actor takes its size from its record: the player's must be the
    // definition's, or it would collide as a point.
    float radius = 0.0f;
    EXPECT_TRUE(player->GetFloat("radius", radius, 0.0f));
    const zavSpawnRecord &start = spawner.spawned.at(0);
    EXPECT_FLOAT_EQ(start.values[6], radius);
    EXPECT_FLOAT_EQ(start.values[8], height);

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
    // A hub lists it, so -runmap reaches it; a new game starts in the episode's
    // hub (demoWorld_test).
    EXPECT_TRUE(listed);
    EXPECT_TRUE(zavPakFile::FileExists("defs/fileLookup.txt"));
}

}  // namespace

namespace {

// Distance in the plane from point to the nearest drawn wall: a mesh with
// height, flat in x or in y, whose span the point faces.
float DistanceToDrawnWalls(const std::vector<const zavStaticMesh *> &meshes, const zavVec3 &p) {
    float nearest = 1e30f;
    for (const zavStaticMesh *m : meshes) {
        const zavBBox &b = m->bounds;
        if (!(b.max.z > b.min.z)) {
            continue;
        }
        for (int flat = 0; flat < 2; flat++) {
            const int along = 1 - flat;
            if (b.min[flat] != b.max[flat] || p[along] < b.min[along] || p[along] > b.max[along]) {
                continue;
            }
            nearest = std::min(nearest, std::fabs(p[flat] - b.min[flat]));
        }
    }
    return nearest;
}

}  // namespace

// The player walks from its start into the walls at several angles, straight
// on, sliding and into corners: the real collision stops its centre its wall
// radius short of every drawn wall, so its eye never looks through one.
TEST_F(DemoMap, WalkingIntoWallsStopsTheRadiusShort) {
    RecordingPuppetScripts scripts;
    RecordingShaderSounds sounds;
    gameScripts.Install(&scripts);
    sounds.Install();
    levelState.SetTicks(1);
    const zavSpawnRecord &start = spawner.spawned.at(0);
    const float wallRadius = start.values[7];
    ASSERT_GT(wallRadius, 0.0f);
    const std::vector<const zavStaticMesh *> meshes = Meshes();
    // The player's definition: its clip flags ask for the wall radius.
    zavIndexDefManager actors;
    actors.LoadDirectory("defs/actors/");
    zavDict *player = actors.GetEntry(start.type);
    ASSERT_NE(player, nullptr);

    const float quarter = zavMath::halfPi;
    const struct {
        const char *name;
        float yaw;  // facing (sin yaw, cos yaw)
    } cases[] = {
        {"east end wall", quarter},
        {"north side wall", 0.0f},
        {"west wall", -quarter},
        {"south side wall", 2 * quarter},
        {"north-east corner", quarter / 2},
        {"glancing east", quarter - 0.15f},
        {"south-west corner", -1.5f * quarter},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *p = new zavPuppet;
        p->UseDefinition(player);
        p->CallSpawn();
        gamePlayer.TakePawn();
        p->SetRadius(start.values[6]);
        p->SetWallRadius(wallRadius);
        p->SetHeight(start.values[8]);
        p->SetPosition(zavVec3(start.origin[0], start.origin[1], start.origin[2]));
        p->SetFloorHeight(p->GetFloorHeight());
        p->SetYaw(c.yaw);
        gamePlayer.cmd = {};
        gamePlayer.cmd.buttons = BC_FORWARD;
        float nearest = 1e30f;
        for (int tick = 0; tick < 1800; tick++) {
            p->UpdateMovement();
            nearest = std::min(nearest, DistanceToDrawnWalls(meshes, p->Origin()));
        }
        EXPECT_GE(nearest, wallRadius - 0.01f);
        EXPECT_LE(nearest, wallRadius + 1.0f) << "the walk reached a wall";
        p->Remove();
        objectManager.RemoveAllObjects();
    }
    gamePlayer.cmd = {};
    gameScripts.Install(nullptr);
    sounds.Uninstall();
    levelState.SetTicks(0);
}

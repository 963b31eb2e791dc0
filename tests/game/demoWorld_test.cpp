// The demo episode's maps in the generated data package, loaded through the
// real world loader: closed and connected sectors with room to stand, area
// events that name map scripts the level scripts define, water, sky and sun,
// reverb and music per area, and the actors by their definitions.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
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

struct episodeMap {
    const char *file;
    const char *script;  // its level script
    int mapId;
    bool sky;  // has areas under the open sky
    bool water;
};

const episodeMap MAPS[] = {
    {"maps/hub.map", "maps/hub.txt", 1, true, true},
    {"maps/arena.map", "maps/arena.txt", 2, true, false},
    {"maps/training.map", "maps/training.txt", 3, false, true},
};

constexpr float PLAYER_HEIGHT = 81.92f;
constexpr int WARP_DESTINATION_TYPE = 4000;
constexpr int ARENA_ENTRY_TID = 100;

class DemoWorld : public WorldTest, public ::testing::WithParamInterface<episodeMap> {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        actors.LoadDirectory("defs/actors/");
        w.SetActorSpawner(&spawner);
        ASSERT_TRUE(w.LoadMap(GetParam().file));
    }
    void TearDown() override {
        w.UnloadMap();
        zavModelManager::PurgeUnused();
    }
    // The definition name of a placed actor's type; "" when none.
    std::string DefinitionOf(int type) const {
        const zavArray<zavStr> &names = actors.GetNames();
        for (unsigned i = 0; i < names.Length(); i++) {
            if (actors.GetEntries().GetIndex(names[i].c_str()) == type) {
                return names[i].c_str();
            }
        }
        return "";
    }
    std::multiset<std::string> PlacedNames() const {
        std::multiset<std::string> out;
        for (const zavSpawnRecord &r : spawner.spawned) {
            out.insert(DefinitionOf(r.type));
        }
        return out;
    }
    const zavSpawnRecord *Placed(const char *definition) const {
        for (const zavSpawnRecord &r : spawner.spawned) {
            if (DefinitionOf(r.type) == definition) {
                return &r;
            }
        }
        return nullptr;
    }
    // The map script numbers its level script defines.
    std::set<int> ScriptNumbers() const {
        const std::string text = ReadPakEntry(GetParam().script);
        std::set<int> out;
        const std::regex re("\\$script\\s+([0-9]+)");
        for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
            out.insert(std::stoi((*it)[1].str()));
        }
        return out;
    }

    static inline bool s_present = false;
    FakeRHI rhi;
    CopyingSpawner spawner;
    zavIndexDefManager actors;
};

// Every sector winds counter-clockwise with room for the player to stand,
// every link comes back across the same edge, and the whole map can be
// walked to from the player's start.
TEST_P(DemoWorld, SectorsAreClosedConnectedAndTallEnough) {
    static const int ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (uint32_t i = 0; i < w.NumSectors(); i++) {
        const zavSector &s = w.Sectors()[i];
        const zavMapVertex &a = *s.vertex[0], &b = *s.vertex[1], &c = *s.vertex[2];
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "sector " << i;
        for (const zavMapVertex *v : s.vertex) {
            EXPECT_GE(v->ceilingZ - v->floorZ, PLAYER_HEIGHT + 16.0f) << "sector " << i;
        }
        EXPECT_GT(s.floorPlane.c, 0.5f) << "sector " << i << " is walkable";
        for (int k = 0; k < 3; k++) {
            if (s.link[k] < 0) {
                continue;
            }
            const zavSector *n = w.GetSector(s.link[k]);
            ASSERT_NE(n, nullptr);
            int back = -1;
            for (int j = 0; j < 3; j++) {
                back = n->link[j] == static_cast<int>(i) ? j : back;
            }
            ASSERT_GE(back, 0) << "sector " << i << " edge " << k;
            const std::set<const zavMapVertex *> mine = {s.vertex[ends[k][0]], s.vertex[ends[k][1]]};
            const std::set<const zavMapVertex *> theirs = {n->vertex[ends[back][0]], n->vertex[ends[back][1]]};
            EXPECT_EQ(mine, theirs) << "sector " << i << " edge " << k;
        }
    }
    const zavSpawnRecord *start = Placed("player");
    ASSERT_NE(start, nullptr);
    std::set<int> reached = {start->sector};
    std::vector<int> open = {start->sector};
    while (!open.empty()) {
        const zavSector &s = *w.GetSector(open.back());
        open.pop_back();
        for (int link : s.link) {
            if (link >= 0 && reached.insert(link).second) {
                open.push_back(link);
            }
        }
    }
    EXPECT_EQ(reached.size(), w.NumSectors());
}

// Every actor stands on the floor of its sector, by a definition of the
// package, with its definition's size; enemies are solid.
TEST_P(DemoWorld, ActorsStandOnTheFloorByTheirDefinitions) {
    ASSERT_EQ(spawner.spawned.size(), w.NumActors());
    for (size_t i = 0; i < spawner.spawned.size(); i++) {
        const zavSpawnRecord &r = spawner.spawned[i];
        const std::string name = DefinitionOf(r.type);
        ASSERT_FALSE(name.empty()) << "actor " << i << " type " << r.type;
        const zavSector *s = w.GetSector(r.sector);
        ASSERT_NE(s, nullptr) << name;
        const zavVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
        EXPECT_TRUE(s->ContainsPoint(origin)) << name;
        EXPECT_NEAR(s->FloorHeight(origin), origin.z, 0.01f) << name;
        const zavDict *def = actors.GetEntry(r.type);
        ASSERT_NE(def, nullptr) << name;
        float radius = 0.0f, height = 0.0f;
        def->GetFloat("radius", radius, 0.0f);
        def->GetFloat("height", height, 0.0f);
        EXPECT_FLOAT_EQ(r.values[6], radius) << name;
        EXPECT_FLOAT_EQ(r.values[8], height) << name;
        zavStr model;
        if (def->GetString("initialModel", model)) {
            EXPECT_EQ(spawner.models[i], model.c_str()) << name;
        }
        zavStr className;
        def->GetString("classname", className);
        if (std::string(className.c_str()).find("AI") != std::string::npos) {
            EXPECT_NE(r.words0[0] & 0x1u, 0u) << name << " is solid";
            // Without a sight range in its record an enemy never wakes.
            EXPECT_GT(r.values[13], 0.0f) << name << " sees";
            EXPECT_GT(r.shorts[0], 0) << name << " has health";
            // One spawned by name takes its first flag word from the
            // definition: the same enemy as the placed one.
            int flags1 = 0;
            def->GetInt("spawnFlags1", flags1, 0);
            EXPECT_EQ(r.words0[0], static_cast<uint32_t>(flags1))
                << name << ": the record's spawnFlags1 against its definition's";
        }
    }
}

// Each event area runs a map script its level script defines (or triggers
// actors of that target id), and the level script has a level-start script.
TEST_P(DemoWorld, AreaEventsRunScriptsTheLevelScriptDefines) {
    const std::set<int> scripts = ScriptNumbers();
    EXPECT_EQ(scripts.count(0), 1u) << "a level-start script";
    int events = 0;
    for (uint32_t a = 0; a < w.NumAreas(); a++) {
        const zavArea &area = w.Areas()[a];
        if ((area.flags & AAF_EVENT) == 0) {
            continue;
        }
        events++;
        const int id = area.args[3];
        EXPECT_GT(id, 0) << "area " << a;
        EXPECT_EQ(scripts.count(id), 1u) << "area " << a << " runs map script " << id;
        for (const zavSpawnRecord &r : spawner.spawned) {
            EXPECT_NE(r.TargetId(), id) << "area " << a << "'s event would trigger an actor instead";
        }
        // The player can stand in it.
        bool sector = false;
        for (uint32_t s = 0; s < w.NumSectors(); s++) {
            sector = sector || w.Sectors()[s].area == &area;
        }
        EXPECT_TRUE(sector) << "area " << a;
    }
    EXPECT_GE(events, 2);
}

// Water areas hold water above the floor of their deepest sector and below
// every rim, deep enough to swim; open areas draw sky and sun, and the map
// names a sky material that loads with the sky program.
TEST_P(DemoWorld, WaterSkyAndSun) {
    int water = 0, sky = 0;
    for (uint32_t a = 0; a < w.NumAreas(); a++) {
        const zavArea &area = w.Areas()[a];
        sky += (area.flags & (AAF_DRAWSKY | AAF_DRAWSUN)) == (AAF_DRAWSKY | AAF_DRAWSUN) ? 1 : 0;
        if ((area.flags & AAF_WATER) == 0) {
            continue;
        }
        water++;
        float lowest = 1e30f, highest = -1e30f;
        for (uint32_t s = 0; s < w.NumSectors(); s++) {
            if (w.Sectors()[s].area != &area) {
                continue;
            }
            for (const zavMapVertex *v : w.Sectors()[s].vertex) {
                lowest = std::min(lowest, v->floorZ);
                highest = std::max(highest, v->floorZ);
            }
        }
        EXPECT_GT(area.WaterHeight() - lowest, PLAYER_HEIGHT) << "area " << a << " deep enough to swim";
        EXPECT_LT(area.WaterHeight(), highest) << "area " << a << " has a dry rim";
        const sceneFogSet_s under = SceneArea_Fog(area, true);
        EXPECT_GT(under.farDist, under.nearDist) << "area " << a;
    }
    EXPECT_EQ(water > 0, GetParam().water);
    EXPECT_EQ(sky > 0, GetParam().sky);
    if (!GetParam().sky) {
        return;
    }
    ASSERT_GT(w.SkyMaterial().Length(), 0);
    zavRefPtr<zavMaterial> mat;
    ASSERT_TRUE(materialManager.Find(w.SkyMaterial(), mat)) << w.SkyMaterial().c_str();
    ASSERT_NE(mat.Get(), materialManager.defaultMaterial.Get());
    EXPECT_NE(mat->GetSampler(0).texture.Get(), nullptr);
    EXPECT_NE(std::find(rhi.shaders.compiled.begin(), rhi.shaders.compiled.end(), "progs/sky"),
              rhi.shaders.compiled.end());
    EXPECT_TRUE(zavPakFile::FileExists("lensflares/sunflare.zlf"));
}

// The level's surfaces: each static mesh's model loads with package
// materials, the water areas' surface sorts as water, and every area sees
// the meshes (its mask byte) across fog deeper than the map.
TEST_P(DemoWorld, SurfacesLoadAndWaterSortsAsWater) {
    bool waterSurface = false;
    for (uint32_t c = 0; c < w.NumGridCells(); c++) {
        const zavGridCell &cell = w.GridCells()[c];
        for (uint32_t i = 0; i < cell.meshCount; i++) {
            const zavStaticMesh &m = cell.meshes[i];
            ASSERT_NE(m.model, nullptr);
            const zavArray<modelSurface_s> &surfaces = m.model->Nodes()[0].objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                const zavMaterial *mat = surfaces[s].material.Get();
                ASSERT_NE(mat, nullptr);
                ASSERT_NE(mat, materialManager.defaultMaterial.Get()) << m.model->Name().c_str();
                EXPECT_NE(mat->GetSampler(0).texture.Get(), nullptr) << mat->Name();
                waterSurface = waterSurface || mat->GetSort() == SORT_WATER;
            }
            for (uint32_t a = 0; a < w.NumAreas(); a++) {
                EXPECT_NE(m.drawMask & SceneArea_MaskByte(w.Areas()[a]), 0u) << "area " << a;
            }
        }
    }
    EXPECT_EQ(waterSurface, GetParam().water);
    const float across = std::max(w.ExtentSize().x, w.ExtentSize().y);
    for (uint32_t a = 0; a < w.NumAreas(); a++) {
        const sceneFogSet_s fog = SceneArea_Fog(w.Areas()[a], false);
        EXPECT_GT(fog.farDist, across) << "area " << a;
        EXPECT_LT(fog.nearDist, fog.farDist) << "area " << a;
    }
}

// Reverb and ambience per area: each area names an environment of
// defs/environmentInfo.txt with a reverb preset and sound shaders in the
// package, and a music entry of defs/fileLookup.txt.
TEST_P(DemoWorld, AreasHaveReverbAmbienceAndMusic) {
    zavIndexDefManager environments;
    environments.LoadFile("defs/environmentInfo.txt");
    const std::string lookup = ReadPakEntry("defs/fileLookup.txt");
    std::set<int> music;
    const std::regex re("\\$([0-9]+)\\s*=\\s*\"(music/[^\"]+)\"");
    for (std::sregex_iterator it(lookup.begin(), lookup.end(), re), end; it != end; ++it) {
        music.insert(std::stoi((*it)[1].str()));
    }
    for (uint32_t a = 0; a < w.NumAreas(); a++) {
        const zavArea &area = w.Areas()[a];
        const int set = area.tail[2];
        ASSERT_GE(set, 1) << "area " << a;
        const zavDict *env = environments.GetEntry(set - 1);
        ASSERT_NE(env, nullptr) << "area " << a;
        int reverb = -1;
        env->GetInt("reverbType", reverb, -1);
        EXPECT_GE(reverb, 0) << "area " << a;
        EXPECT_LE(reverb, 5) << "area " << a;
        zavArray<zavStr> sounds;
        ASSERT_TRUE(env->GetStringArray("sound", sounds)) << "area " << a;
        for (unsigned k = 0; k < sounds.Length(); k++) {
            EXPECT_TRUE(zavPakFile::FileExists(sounds[k].c_str())) << sounds[k].c_str();
        }
        EXPECT_EQ(music.count(area.tail[4]), 1u) << "area " << a << " music " << int(area.tail[4]);
    }
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoWorld, ::testing::ValuesIn(MAPS),
                         [](const ::testing::TestParamInfo<episodeMap> &info) {
                             std::string name = info.param.file;
                             return name.substr(5, name.size() - 9);
                         });

using DemoHub = DemoWorld;

// The hub places the player, the beacon bound to its script class, every
// pickup kind and both enemy kinds; the gold key lies on the gallery.
TEST_P(DemoHub, PlacesEveryKindOfThing) {
    const std::multiset<std::string> placed = PlacedNames();
    const char *const wanted[] = {"player",       "healthVial",     "armourShard", "ammoPistol", "ammoLauncher",
                                  "weaponPistol", "weaponLauncher", "keyGold",     "backpack",   "spiritOrb",
                                  "lifeForce",    "demoGrunt",      "demoSpitter", "demoBeacon"};
    for (const char *name : wanted) {
        EXPECT_NE(actors.Find(name), nullptr) << name;
        EXPECT_GT(placed.count(name), 0u) << name;
    }
    EXPECT_EQ(placed.count("player"), 1u);
    const zavDict *beacon = actors.Find("demoBeacon");
    ASSERT_NE(beacon, nullptr);
    zavStr scriptClass;
    EXPECT_TRUE(beacon->GetString("scriptClass", scriptClass));
    EXPECT_NE(ReadPakEntry("scripts/world.txt").find(std::string("class ") + scriptClass.c_str() + " : ScriptObject"),
              std::string::npos);
    EXPECT_NE(ReadPakEntry("scripts/main.txt").find("#include \"scripts/world.txt\""), std::string::npos);
    const zavSpawnRecord *key = Placed("keyGold");
    ASSERT_NE(key, nullptr);
    EXPECT_GT(key->origin[2], 64.0f) << "up the ramp";
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoHub, ::testing::Values(MAPS[0]),
                         [](const ::testing::TestParamInfo<episodeMap> &) { return std::string("hub"); });

using DemoArena = DemoWorld;

// The gold key belongs to the hub and its exit warp, taken in the hub, lands
// in the arena: a warp destination with the target id the key's definition
// names, and a player start.
TEST_P(DemoArena, HoldsTheKeysWarpDestination) {
    const zavSpawnRecord *dest = nullptr;
    for (const zavSpawnRecord &r : spawner.spawned) {
        dest = r.type == WARP_DESTINATION_TYPE && r.TargetId() == ARENA_ENTRY_TID ? &r : dest;
    }
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(DefinitionOf(WARP_DESTINATION_TYPE), "warpDestination");
    EXPECT_NE(Placed("player"), nullptr);
    const zavDict *key = actors.Find("keyGold");
    ASSERT_NE(key, nullptr);
    int warp = 0, fromMap = -1, tid = -1, toMap = -1;
    key->GetInt("pickup.key.bExitWarp", warp, 0);
    key->GetInt("pickup.key.exitWarpFromMap", fromMap, -1);
    key->GetInt("pickup.key.exitWarpTID", tid, -1);
    key->GetInt("pickup.key.exitWarpToMap", toMap, -1);
    EXPECT_EQ(warp, 1);
    EXPECT_EQ(fromMap, MAPS[0].mapId);
    EXPECT_EQ(tid, ARENA_ENTRY_TID);
    EXPECT_EQ(toMap, MAPS[1].mapId);
    zavStr hub;
    EXPECT_TRUE(key->GetString("pickup.key.mapDef", hub));
    EXPECT_STREQ(hub.c_str(), "demo");
}

// The arena has the episode's save area: an area the player can stand in
// that offers to save, whose checkpoint tag names a warp destination there,
// where a load of the game puts the player.
TEST_P(DemoArena, HasASaveAreaWithACheckpointTag) {
    int saveAreas = 0;
    for (uint32_t a = 0; a < w.NumAreas(); a++) {
        const zavArea &area = w.Areas()[a];
        if ((area.flags & AAF_SAVEGAME) == 0) {
            continue;
        }
        saveAreas++;
        const int tag = area.args[0];
        EXPECT_NE(tag, 0) << "area " << a;
        const zavSpawnRecord *checkpoint = nullptr;
        for (const zavSpawnRecord &r : spawner.spawned) {
            checkpoint = r.type == WARP_DESTINATION_TYPE && r.TargetId() == tag ? &r : checkpoint;
        }
        ASSERT_NE(checkpoint, nullptr) << "area " << a << " tag " << tag;
        const zavSector *at =
            w.FindSector(nullptr, zavVec3(checkpoint->origin[0], checkpoint->origin[1], checkpoint->origin[2]));
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->area, &area) << "the checkpoint stands in the save area";
        EXPECT_EQ(area.flags & AAF_EVENT, 0u) << "area " << a;
        bool sector = false;
        for (uint32_t s = 0; s < w.NumSectors(); s++) {
            sector = sector || w.Sectors()[s].area == &area;
        }
        EXPECT_TRUE(sector) << "area " << a;
    }
    EXPECT_EQ(saveAreas, 1);
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoArena, ::testing::Values(MAPS[1]),
                         [](const ::testing::TestParamInfo<episodeMap> &) { return std::string("arena"); });

// The hub definition lists the episode's maps with their ids and level
// scripts; a new game starts in the hub and the title menu's training map
// is the training map.
TEST(DemoEpisode, HubDefinitionAndStartMaps) {
    if (!MountGamePak(ZAV_GAME_PAK)) {
        ZAV_SKIP() << "no generated package";
    }
    // Packages outlive a run: out again whatever this case asserts.
    struct Unmount {
        ~Unmount() { zavPakFile::Shutdown(); }
    } unmount;
    zavIndexDefManager maps;
    maps.LoadFile("defs/mapInfo.txt");
    std::map<std::string, std::pair<int, std::string>> listed;
    for (int hub = 1; hub < 8; hub++) {
        const zavDict *d = maps.GetEntry(hub);
        if (d == nullptr) {
            continue;
        }
        zavArray<zavStr> names, scripts;
        zavArray<int> ids;
        d->GetStringArray("map", names);
        d->GetStringArray("script", scripts);
        d->GetIntArray("mapid", ids);
        for (unsigned k = 0; k < names.Length(); k++) {
            listed[names[k].c_str()] = {k < ids.Length() ? ids[k] : -1, k < scripts.Length() ? scripts[k].c_str() : ""};
        }
    }
    for (const episodeMap &m : MAPS) {
        ASSERT_EQ(listed.count(m.file), 1u) << m.file;
        EXPECT_EQ(listed[m.file].first, m.mapId) << m.file;
        EXPECT_EQ(listed[m.file].second, m.script) << m.file;
        EXPECT_TRUE(zavPakFile::FileExists(m.script)) << m.script;
    }
    const std::string main = ReadPakEntry("scripts/main.txt");
    EXPECT_NE(main.find("\"g_startmap\", \"maps/hub.map\""), std::string::npos);
    EXPECT_NE(main.find("\"g_trainingmap\", \"maps/training.map\""), std::string::npos);
}

}  // namespace

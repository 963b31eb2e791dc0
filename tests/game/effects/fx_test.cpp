// Particle effect objects: the spawn rules (blood and violence, the random
// gate, one effect per source, the live cap), the draw list's order, the
// pool, the console commands, and what a live effect does each tick: life,
// fade, scale, motion, bounces, bullets, water surfaces and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/parser.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/player/player.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "game/world/worldEventsFixture.h"
#include "platform/system.h"
#include "renderer/fakeRHI.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "renderer/sprite.h"
#include "support/fatalCapture.h"
#include "support/gameFakes.h"
#include "support/gameSceneFakes.h"
#include "support/printedLines.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

// A world object that counts the damage it takes.
class zavFxTestVictim : public zavWorldObject {
    // Pairs with the ZAV_CLASS_DECLARATION below the class, which names zavWorldObject as the
    // parent. Both macros must name the same class.
    ZAV_CLASS_PROTOTYPE(zavFxTestVictim);

public:
    void Tick() override {}
    void OnDamage(zavWorldObject *instigator, zavDict *, int) override {
        // Counts calls, not amounts: the damage dictionary and the number are ignored. A test that
        // expects 1 therefore means one delivery of damage, however large.
        damaged++;
        lastInstigator = instigator;
    }
    int damaged = 0;
    zavWorldObject *lastInstigator = nullptr;
};
ZAV_CLASS_DECLARATION(zavWorldObject, zavFxTestVictim)

namespace {

// The level's scene: the effect it was handed for its flash.
class FlashLevel : public zavFakeGameScene {
public:
    // Keeps only the bare pointer, for SetupTakesDirectionSpeedOffsetTrailsAndFlash to compare
    // with the effect it spawned.
    void SetFlashFx(zavFx *fx) override { flash = fx; }
    zavFx *flash = nullptr;
};

using TestSounds = zavRecordingShaderSounds;

// Held outside the fixture because the capture hook is a plain function with no room for a context
// pointer. Each print call adds one string, so the size of the vector is the number of calls, not
// of lines.
std::vector<std::string> g_printed;
void CapturePrint(uint32_t, const char *text) { g_printed.push_back(text); }

// The one sector of the loaded map (see LoadRoom) and its area.
struct TestSector {
    // Binds references to sector 0 and its area, so a map must be loaded before one is
    // constructed; NewSector sees to that. Several TestSector objects in one test are views of the
    // same sector, not separate sectors.
    TestSector() : sector(*world.GetSector(0)), area(*sector.area) {}
    // Changes the loaded area itself, so the water stays for the rest of the test, whichever
    // TestSector set it.
    void Water(float height) {
        area.flags |= AAF_WATER;
        area.values[zavArea::WATER_HEIGHT] = height;
    }
    zavSector &sector;
    zavArea &area;
};

const zavVec3 ZERO(0.0f, 0.0f, 0.0f);
const zavQuat IDENTITY(0.0f, 0.0f, 0.0f, 1.0f);

class FxTest : public ::testing::Test {
protected:
    // The renderer parts come up before the sprites, and TearDown releases them in the reverse
    // order. The view, clock, time scale, violence level and per-polygon switch are globals that
    // tests change, so each is put back to a known value here.
    void SetUp() override {
        renderResources.Init();
        materialManager.Init();
        zavSprite::Init();
        levelState.RenderView() = zavRenderView();
        gameScene.Install(&level);
        levelState.SetTicks(1);
        sounds.Install();
        zavRecordingShaderSounds::Mount({"ric", "metal", "default", "bang"});
        g_violencelevel.Set(0);
        runState.SetTimeScale(1.0f);
        // A fixed seed makes the random gates draw the same numbers on each run, which is what
        // lets InstancesAndTheirRandomGate check counts against fixed bounds.
        zavMath::SetSeed(1234);
        fxManager.ResetObjects();
        fxManager.SetPerPolyCollision(false);
        g_printed.clear();
    }
    void TearDown() override {
        // Live effects go first, while the victims, bystanders, sectors and definitions they point
        // at still exist. An effect holds a counted reference to its source, so clearing the
        // victims earlier would leave it with a dangling one.
        objectManager.RemoveAllObjects();
        fxManager.Shutdown();
        // The manager was given the address of m_damage, so it has to let go before m_damage is
        // cleared below and destroyed with the fixture.
        fxManager.SetDamageDefinitions(nullptr);
        trailManager.Clear();
        trailManager.FreePools();
        levelPawn.Set(nullptr);
        levelState.RenderView() = zavRenderView();
        gameScene.Install(nullptr);
        // Objects linked into the world's sectors leave before the map frees them.
        m_victims.clear();
        m_bystanders.clear();
        world.UnloadMap();
        levelState.SetTicks(0);
        sounds.Uninstall();
        // Some tests leave the capture on, and a failed ASSERT returns before a test can turn it
        // off. Resetting it here keeps later tests from printing into g_printed.
        zavSetConsoleCapture(nullptr);
        g_violencelevel.Set(0);
        m_damage.Clear();
        zavSprite::Shutdown();
        materialManager.Release();
        renderResources.Release();
        zavPakFile::Shutdown();
    }

    // Mounts "fx [n] = { {entry} ... }" under a fresh name and returns the name.
    static std::string File(const std::vector<std::string> &entries, std::vector<zipItem> extra = {}) {
        // The manager finds definitions by name in a cache, so a repeated name could return an
        // earlier test's file. The counter is static and goes on rising from one test to the next
        // in the same process.
        static int s_count = 0;
        const std::string name = "fx/objects" + std::to_string(s_count++) + ".zfx";
        std::string text = "fx [" + std::to_string(entries.size()) + "] = {\n";
        for (const std::string &e : entries) {
            // Without instances a definition never spawns.
            const bool counted = e.find("instances =") != std::string::npos;
            // File({"scale = 1"}) writes "fx [1] = { { instances = 1 scale = 1 } }", apart from
            // line breaks. The search text includes " =", so an entry that sets only
            // instancesRandom still gets the default of one instance.
            text += "{ " + (counted ? e : "instances = 1 " + e) + " }\n";
        }
        text += "}\n";
        extra.push_back({name, text});
        MountedPak pak(extra);
        EXPECT_TRUE(pak.ok);
        // The file is loaded here, while the pak object still exists. Afterwards the tests reach
        // the definition by its name alone.
        EXPECT_TRUE(fxManager.Load(name.c_str())->bLoaded);
        return name;
    }

    // Hands back a single pointer even when the file makes several effects, and null when none was
    // made. Tests with more than one entry or instance walk DrawList to reach the rest.
    static zavFx *Spawn(const std::string &name, zavWorldObject *source = nullptr, zavSector *sector = nullptr,
                        const zavVec3 &pos = ZERO, bool bloodAllowed = true) {
        return fxManager.Spawn(zavStr(name.c_str()), source, ZERO, pos, IDENTITY, sector, nullptr, bloodAllowed);
    }

    // Counts the draw list. An effect that has ended but has not been through the next update is
    // still in it, so the count can include stale effects.
    static int LiveEffects() { return fxManager.DrawList().Num(); }

    // Ticks the game objects until fx is released (or max ticks); the ticks run.
    static int TicksUntilGone(zavFx *fx, int max) {
        for (int i = 1; i <= max; i++) {
            objectManager.UpdateGameObjects();
            // Reads fx after its release, which works because released effects go back to the
            // manager's pool instead of being freed. The result is counted from 1: an effect
            // released by the first update gives 1, and one that outlasts max gives -1.
            if (!fx->m_drawLink.InList()) {
                return i;
            }
        }
        return -1;
    }

    // Fills the fixture's own definition manager from text of the form "name { key value }" and
    // points the effect manager at it. Tests that compare damage classes look them up again in
    // m_damage.
    void UseDamage(const std::string &text) {
        MountedPak pak({{"defs/damageInfo.txt", text}});
        m_damage.LoadFile("defs/damageInfo.txt");
        fxManager.SetDamageDefinitions(&m_damage);
    }

    // Sectors and victims outlive the effects linked to them: the effects go
    // in TearDown, these after it.
    TestSector &NewSector() {
        // Must come before the emplace_back, whose constructor takes references into the loaded
        // world.
        LoadRoom();
        return m_sectors.emplace_back();
    }
    zavFxTestVictim &NewVictim() { return m_victims.emplace_back(); }
    // A map of one flat triangle sector covering (-4096, -4096) .. (4096,
    // 4096), floor at z 0, ceiling at z 1024, with its own area, loaded into
    // the world (once) without the map's own actors.
    static void LoadRoom() {
        // Later calls in the same test do nothing, since the map stays until TearDown unloads it.
        // The first call also empties the object manager, so it has to come before a test spawns
        // effects it wants to keep.
        if (world.NumSectors() == 0) {
            writtenMap_s m;
            m.cells.resize(1);
            m.cells[0].min[0] = m.cells[0].min[1] = -4096.0f;
            m.cells[0].max[0] = m.cells[0].max[1] = 8192.0f;
            // Each vertex is x, y, floor and ceiling. The long side runs along x + y = 4096, so a
            // point is inside when its sum is below that: (200, 120), with 320, is well within, as
            // are the other positions the tests use.
            m.vertices = {{-4096, -4096, 0, 1024}, {8192, -4096, 0, 1024}, {-4096, 8192, 0, 1024}};
            m.areas.resize(1);
            m.sectors.resize(1);
            m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
            m.actors.resize(1);
            const std::string map = WriteMap(m);
            EXPECT_TRUE(world.LoadMapBuffer("test.map", map.data(), static_cast<int>(map.size())));
            // The written map carries one actor of its own. Removing it leaves the object manager
            // with nothing but what the test adds.
            objectManager.RemoveAllObjects();
        }
    }
    // An actor standing at pos in a loaded world, where the world's radius
    // damage finds it.
    zavRecordingActor &Bystander(const zavVec3 &pos) {
        LoadRoom();
        zavRecordingActor &a = m_bystanders.emplace_back();
        // Replaces the whole flag word, so the actor is left with AF_SOLID and no other flag.
        a.ReplaceFlags(AF_SOLID);
        a.SetPosition(pos);
        // SetPosition has to find a sector under pos. A position outside the triangle fails here
        // instead of later, as a blast that seems to miss.
        EXPECT_NE(a.Sector(), nullptr);
        return a;
    }

    // These are deques because adding at the end of one does not move the elements already there.
    // Tests hold references from NewSector, NewVictim and Bystander, and effects hold pointers to
    // victims and bystanders, across further additions.
    std::deque<TestSector> m_sectors;
    std::deque<zavFxTestVictim> m_victims;
    std::deque<zavRecordingActor> m_bystanders;
    FakeRHI rhi;
    FlashLevel level;
    TestSounds sounds;
    zavDefManager m_damage;
};

// ---------------------------------------------------------------------------
// Spawn rules.

struct BloodCase {
    const char *what;
    int violence;
    bool noBloodSource;
    bool bloodAllowed;
    int expectBlood;  // of the two blood definitions
    int expectSmoke;
};

TEST_F(FxTest, BloodDefinitionsFollowTheViolenceLevelAndTheirReplacementsStandIn) {
    const BloodCase cases[] = {
        {"level 0 shows blood, not its replacement", 0, false, true, 2, 0},
        {"level 1 still shows blood", 1, false, true, 2, 0},
        {"level 2 shows only the replacement", 2, false, true, 0, 1},
        {"a source without blood suppresses it at level 0", 0, true, true, 0, 1},
        {"a caller may forbid blood", 0, false, false, 0, 1},
    };
    // The third entry has no bBlood and stands in for the two before it. A case therefore ends
    // with two blood effects or with one other effect, never with a mixture.
    const std::string file =
        File({"bBlood = 1 scale = 1 lifeTime = 10", "bBlood = 1 scale = 2 lifeTime = 10", "scale = 3 lifeTime = 10"});
    // Declared outside the loop and used as the source in each case. The RemoveAllObjects at the
    // end of a pass drops the effects' references, so none outlives this local actor.
    zavActor source;
    for (const BloodCase &c : cases) {
        SCOPED_TRACE(c.what);
        g_violencelevel.Set(c.violence);
        source.ReplaceFlags(c.noBloodSource ? static_cast<uint32_t>(AF_NOBLOOD) : 0u);
        Spawn(file, &source, nullptr, ZERO, c.bloodAllowed);
        int blood = 0, smoke = 0;
        for (zavFx *fx = fxManager.DrawList().Next(); fx; fx = fx->m_drawLink.Next()) {
            (fx->Definition()->bBlood ? blood : smoke)++;
        }
        EXPECT_EQ(blood, c.expectBlood);
        EXPECT_EQ(smoke, c.expectSmoke);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(FxTest, ViolenceLevelOneSwapsRedAndGreenOfBlood) {
    const std::string file =
        File({"bBlood = 1 scale = 1 lifeTime = 10 whiteColor = { 1 0.5 0 } blackColor = { 0.2 1 0 }"});
    // Set after File has loaded the definition, so the swap has to happen at spawn. Red and green
    // change places in both colours: (1, 0.5, 0) becomes (0.5, 1, 0), and (0.2, 1, 0) becomes (1,
    // 0.2, 0).
    g_violencelevel.Set(1);
    zavFx *fx = Spawn(file);
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->m_bBloodRecolored);
    EXPECT_NEAR(fx->m_color1.x, 0.5f, 1e-6f);
    EXPECT_NEAR(fx->m_color1.y, 1.0f, 1e-6f);
    EXPECT_NEAR(fx->m_color2.x, 1.0f, 1e-6f);
    EXPECT_NEAR(fx->m_color2.y, 0.2f, 1e-6f);
}

TEST_F(FxTest, InstancesAndTheirRandomGate) {
    struct Case {
        const char *entry;
        // Bounds around the expected share of 400 calls. Three in four is 300, so 270 to 330 is
        // allowed; one in three is about 133, so 120 to 150. The seed is set once per test, so
        // reordering the rows changes which numbers each one draws.
        int spawnsOutOf400Min, spawnsOutOf400Max;  // spawn calls that made effects
        int effectsPerSpawn;
    };
    const Case cases[] = {
        {"instances = 0 instancesRandom = 0", 0, 0, 0},
        {"instances = 0 instancesRandom = 3", 270, 330, 1},  // three times out of four
        {"instances = 3", 400, 400, 3},
        {"instances = 1 instancesRandom = -2", 120, 150, 1},  // 1 - (r mod 3) > 0: one in three
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string file = File({std::string(c.entry) + " scale = 1 lifeTime = 10 bProjectile = 1"});
        int spawned = 0;
        for (int i = 0; i < 400; i++) {
            const int before = LiveEffects();
            if (Spawn(file) != nullptr) {
                spawned++;
                // Checked only for calls that made something, so the 0 of the first row is never
                // compared; its bounds of 0 and 0 do the work there.
                EXPECT_EQ(LiveEffects() - before, c.effectsPerSpawn);
            }
            // Gone again: 400 spawns would pass the projectiles' cap.
            objectManager.RemoveAllObjects();
        }
        EXPECT_GE(spawned, c.spawnsOutOf400Min);
        EXPECT_LE(spawned, c.spawnsOutOf400Max);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(FxTest, ActorInstanceRestartsTheLiveEffectInsteadOfSpawningAgain) {
    const std::string file = File({"bActorInstance = 1 scale = 1 lifeTime = 2"});
    zavFxTestVictim &source = NewVictim();
    zavFx *first = Spawn(file, &source);
    ASSERT_NE(first, nullptr);
    // A null result here means no new effect, not a failure: the live effect of the same
    // definition and source is marked for a restart instead.
    EXPECT_EQ(Spawn(file, &source), nullptr);
    EXPECT_TRUE(first->m_bRestart);
    EXPECT_EQ(LiveEffects(), 1);
    // Another source gets its own.
    zavFxTestVictim &other = NewVictim();
    EXPECT_NE(Spawn(file, &other), nullptr);

    // Life 2 frame units = 8 ticks; the restart gives it another 2 (and 1 tick more to go below 0).
    for (int i = 0; i < 9; i++) {
        objectManager.UpdateGameObjects();
    }
    EXPECT_FALSE(first->IsStale());
    EXPECT_FALSE(first->m_bRestart);
    // Eight ticks of 0.25 take life from 2 to 0, and the ninth would take it below 0 and end the
    // effect. The pending restart is used up at that point and sets life back to 2, so the next
    // check again counts 9 ticks.
    EXPECT_FLOAT_EQ(first->m_life, 2.0f);
    EXPECT_EQ(TicksUntilGone(first, 20), 9);
    objectManager.RemoveAllObjects();
}

TEST_F(FxTest, TheLiveCapOf200SparesProjectilesAndBullets) {
    const std::string capped = File({"scale = 1 lifeTime = 10 instances = 201"});
    const std::string bullets = File({"scale = 1 lifeTime = 10 instances = 201 bBullet = 1"});
    const std::string projectiles = File({"scale = 1 lifeTime = 10 instances = 201 bProjectile = 1"});
    Spawn(capped);
    EXPECT_EQ(fxManager.Load(capped.c_str())->entries[0].liveCount, 200);
    // With the definition already at 200 there is no room for even one instance, so the call
    // reports null.
    EXPECT_EQ(Spawn(capped), nullptr);
    Spawn(bullets);
    EXPECT_EQ(fxManager.Load(bullets.c_str())->entries[0].liveCount, 201);
    // The two together would pass the projectiles' cap of 256.
    for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        if (fx->m_pFile == fxManager.FindCached(bullets.c_str())) {
            // Remove leaves the draw link in place until the next update, which is why the loop
            // can still step on from this effect. The update after the loop does the release and
            // lowers the counts.
            fx->Remove();
        }
    }
    objectManager.UpdateGameObjects();
    Spawn(projectiles);
    EXPECT_EQ(fxManager.Load(projectiles.c_str())->entries[0].liveCount, 201);
    objectManager.RemoveAllObjects();
    EXPECT_EQ(fxManager.Load(capped.c_str())->entries[0].liveCount, 0);
    EXPECT_EQ(LiveEffects(), 0);
}

// Every way an effect is made passes the same counts, each instance of a
// definition one of them: a mod's "instances = 5000" or 64 definitions of 200
// once made all they asked for in one spawn. Past a cap the rest is cut, with
// that cap's one warning.
TEST_F(FxTest, EveryInstanceCountsAgainstTheCapsWithOneWarning) {
    // The caps of the guide's limits table.
    const std::string effects = "zavFxManager::Spawn: at most 8192 effects alive";
    const std::string projectiles = "zavFxManager::Spawn: at most 256 projectiles and bullets alive";
    // 64 x 200 asks for 12800 effects, of which 8192 stay. Each definition sits exactly at its own
    // limit of 200, so the cap on all effects is the only one this case can pass.
    std::vector<std::string> wide(64, "scale = 1 lifeTime = 100 instances = 200");
    const struct {
        const char *what;
        std::vector<std::string> entries;
        int spawns;
        int alive;
        const std::string &warning;
    } cases[] = {
        {"64 definitions of 200 instances", wide, 1, 8192, effects},
        {"a projectile of 5000 instances",
         {"scale = 1 lifeTime = 100 instances = 5000 bProjectile = 1"},
         1,
         256,
         projectiles},
        {"a bullet of 300 instances, twice",
         {"scale = 1 lifeTime = 100 instances = 300 bBullet = 1"},
         2,
         256,
         projectiles},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = File(c.entries);
        // Cleared after File, so anything printed while loading is not counted and the size check
        // below covers the spawns alone.
        g_printed.clear();
        zavSetConsoleCapture(CapturePrint);
        for (int i = 0; i < c.spawns; i++) {
            // The bullet case gets here twice. The first call fills all 256 places and warns; the
            // second adds nothing and must not warn again.
            Spawn(file);
        }
        EXPECT_EQ(LiveEffects(), c.alive);
        // The projectile and bullet cases share one warning text, and each expects to see it once.
        // The warning must therefore be able to appear again after the previous case's effects
        // have been removed.
        EXPECT_EQ(zavTest::LinesContaining(g_printed, c.warning), 1);
        EXPECT_EQ(g_printed.size(), 1u);
        zavSetConsoleCapture(nullptr);
        objectManager.RemoveAllObjects();
        // A count left over from this case would take places from the next one, which expects the
        // full 256.
        EXPECT_EQ(fxManager.NumLiveProjectiles(), 0);
    }
}

// Effects made by effects (an expiring one's child) meet the same counts:
// 300 parents each leaving a projectile leave 256.
TEST_F(FxTest, ChildrenOfEffectsMeetTheProjectileCap) {
    const std::string child = File({"scale = 1 lifeTime = 100 bProjectile = 1"});
    const std::string event = " onExpire { fx = \"" + child + "\" }";
    // Two definitions of 150 make the 300 parents, because a single definition with 300 instances
    // would be cut at 200.
    const std::string parents =
        File({"scale = 1 lifeTime = 1 instances = 150" + event, "scale = 1 lifeTime = 1 instances = 150" + event});
    g_printed.clear();
    zavSetConsoleCapture(CapturePrint);
    Spawn(parents);
    ASSERT_EQ(LiveEffects(), 300);
    // A parent's life of 1 reaches 0 after four ticks and falls below it on the fifth, so eight
    // updates are enough for all of them to expire. The children have a life of 100 and are still
    // there to be counted.
    for (int i = 0; i < 8; i++) {
        objectManager.UpdateGameObjects();
    }
    int children = 0;
    for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        children += fx->m_pFile == fxManager.FindCached(child.c_str()) ? 1 : 0;
    }
    EXPECT_EQ(children, 256);
    // Equal to the number of children, so no parent is left in the list and the other 44 children
    // were not made.
    EXPECT_EQ(LiveEffects(), 256);
    EXPECT_EQ(zavTest::LinesContaining(g_printed, "at most 256 projectiles and bullets alive"), 1);
    zavSetConsoleCapture(nullptr);
}

TEST_F(FxTest, NearAndFarSpawnRules) {
    struct Case {
        const char *flag;
        float distance;
        bool spawns;
    };
    // Both flags change over between 204.7 and 205 units from the view, which stands at the origin
    // here. bNoSpawnNear refuses the nearer side and bNoSpawnFar the farther one.
    const Case cases[] = {
        {"bNoSpawnNear", 100.0f, false}, {"bNoSpawnNear", 204.7f, false}, {"bNoSpawnNear", 205.0f, true},
        {"bNoSpawnFar", 100.0f, true},   {"bNoSpawnFar", 205.0f, false},  {"bNoSpawnFar", 1000.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " at " + std::to_string(c.distance));
        const std::string file = File({std::string(c.flag) + " = 1 scale = 1 lifeTime = 5"});
        EXPECT_EQ(Spawn(file, nullptr, nullptr, zavVec3(c.distance, 0.0f, 0.0f)) != nullptr, c.spawns);
    }
}

TEST_F(FxTest, AMissingFileSpawnsNothing) {
    EXPECT_EQ(fxManager.Spawn(zavStr("fx/none.zfx"), nullptr, ZERO, ZERO, IDENTITY, nullptr, nullptr, true), nullptr);
    EXPECT_EQ(LiveEffects(), 0);
}

// ---------------------------------------------------------------------------
// Draw list and pool.

TEST_F(FxTest, DrawListKeepsEachDefinitionTogetherFarToNear) {
    const std::string file = File({"scale = 1 lifeTime = 5", "scale = 2 lifeTime = 5"});
    const std::string bottom = File({"scale = 3 lifeTime = 5 bDrawOnBottom = 1"});
    zavFx *near = Spawn(file, nullptr, nullptr, zavVec3(100.0f, 0.0f, 0.0f));  // two effects, one per definition
    zavFx *far = Spawn(file, nullptr, nullptr, zavVec3(300.0f, 0.0f, 0.0f));
    zavFx *mid = Spawn(file, nullptr, nullptr, zavVec3(200.0f, 0.0f, 0.0f));
    // Spawned last and at distance 0, yet expected at the end of the list because of
    // bDrawOnBottom. The other three spawns come in the order near, far, mid, so the expected
    // order cannot arise from spawn order alone.
    zavFx *last = Spawn(bottom);
    ASSERT_TRUE(near && far && mid && last);

    // The scale serves as a label for the definition. Within a file the later definition comes
    // first in the list, so the pairs with scale 2 stand before those with scale 1.
    std::vector<std::pair<float, float>> order;  // (definition scale, distance)
    for (zavFx *fx = fxManager.DrawList().Next(); fx; fx = fx->m_drawLink.Next()) {
        order.push_back({fx->Definition()->scale, std::sqrt(fx->m_viewDistSq)});
    }
    const std::vector<std::pair<float, float>> expected = {
        {2.0f, 300.0f}, {2.0f, 200.0f}, {2.0f, 100.0f}, {1.0f, 300.0f}, {1.0f, 200.0f}, {1.0f, 100.0f}, {3.0f, 0.0f}};
    ASSERT_EQ(order.size(), expected.size());
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(order[i].first, expected[i].first) << i;
        EXPECT_NEAR(order[i].second, expected[i].second, 0.01f) << i;
    }
}

TEST_F(FxTest, ReleasedEffectsArePooledAndReused) {
    const std::string file = File({"scale = 1 lifeTime = 5"});
    zavFxTestVictim &source = NewVictim();
    zavFx *fx = Spawn(file, &source);
    ASSERT_NE(fx, nullptr);
    // The effect takes exactly one reference on its source and gives it back on release, as the
    // check for 0 further down shows.
    EXPECT_EQ(source.RefCount(), 1);
    EXPECT_FLOAT_EQ(fx->Radius(), 8.0f);
    EXPECT_EQ(fx->m_renderMode, 2);
    fx->Remove();
    objectManager.UpdateGameObjects();
    // Counts effects that were released and wait for reuse, not the whole pool: it is 1 here while
    // PoolSize is 128.
    EXPECT_EQ(fxManager.NumFreeFx(), 1u);
    EXPECT_EQ(fxManager.PoolSize(), 128u);
    EXPECT_EQ(source.RefCount(), 0);
    EXPECT_EQ(fxManager.Load(file.c_str())->entries[0].liveCount, 0);
    EXPECT_EQ(LiveEffects(), 0);

    zavFx *again = Spawn(file);
    // The same object comes back, so what the last use left behind must have been reset. The
    // checks below look at the stale mark and the source.
    EXPECT_EQ(again, fx);
    EXPECT_EQ(fxManager.NumFreeFx(), 0u);
    EXPECT_FALSE(again->IsStale());
    EXPECT_EQ(again->Source(), nullptr);
    EXPECT_EQ(LiveEffects(), 1);

    fxManager.RemoveAll();
    // RemoveAll marks the effect as ended; releasing it is left to an update.
    EXPECT_TRUE(again->IsStale());
}

TEST_F(FxTest, ShutdownLeavesNoEffectPointingAtFreedDefinitions) {
    const std::string file = File({"scale = 1 lifeTime = 50"});
    zavFx *fx = Spawn(file);
    ASSERT_NE(fx, nullptr);
    // The effect is still with the object manager when the definitions are freed. Shutdown has to
    // clear its definition pointer, and the effect's next tick has to cope with finding none.
    fxManager.Shutdown();
    EXPECT_EQ(fx->Definition(), nullptr);
    objectManager.UpdateGameObjects();  // ends itself, pooled
    EXPECT_EQ(fxManager.NumFreeFx(), 1u);
}

// ---------------------------------------------------------------------------
// Commands.

TEST_F(FxTest, SpawnfxNeedsExactlyOneArgument) {
    const std::string file = File({"scale = 1 lifeTime = 5"});
    zavSetConsoleCapture(CapturePrint);
    // One line has no argument and the other has two, so both sides of "exactly one" are covered.
    // The second names a real file, which shows that the count alone is enough to refuse it.
    for (const std::string &line : {std::string("spawnfx"), "spawnfx " + file + " extra"}) {
        SCOPED_TRACE(line);
        g_printed.clear();
        Cmd_Execute(line.c_str());
        // An ASSERT, because the next line indexes the first entry and would read past the end of
        // an empty vector.
        ASSERT_EQ(g_printed.size(), 1u);
        EXPECT_EQ(g_printed[0], "spawnfx <file>\n");
        EXPECT_EQ(LiveEffects(), 0);
    }
}

TEST_F(FxTest, SpawnfxPlacesTheEffectInFrontOfTheView) {
    const std::string file = File({"scale = 1 lifeTime = 5"});
    TestSector &s = NewSector();
    // The player's pawn stands in the sector; the view looks from the eye.
    zavPuppet pawn;
    pawn.AssumeSector(&s.sector);
    levelPawn.Set(&pawn);
    levelState.RenderView().origin = zavVec3(10.0f, 20.0f, 30.0f);
    // A quarter turn about z: local forward (0, 1, 0) becomes (1, 0, 0).
    const float h = std::sqrt(0.5f);
    levelState.RenderView().rotation = zavQuat(0.0f, 0.0f, h, h);
    ASSERT_NEAR((zavVec3(0.0f, 1.0f, 0.0f) * levelState.RenderView().rotation).x, 1.0f, 1e-6f);
    Cmd_Execute(("spawnfx " + file).c_str());
    ASSERT_EQ(LiveEffects(), 1);
    zavFx *fx = fxManager.DrawList().Next();
    // The forward step of (0, 409.6, 0) turns into (409.6, 0, 0), and adding the view origin (10,
    // 20, 30) gives (419.6, 20, 30).
    EXPECT_NEAR(fx->Origin().x, 10.0f + 409.6f, 0.01f);
    EXPECT_NEAR(fx->Origin().y, 20.0f, 0.01f);
    EXPECT_NEAR(fx->Origin().z, 30.0f, 0.01f);
    EXPECT_EQ(fx->Sector(), &s.sector);
    // The effect takes its sector from the pawn and heads that sector's object list. The pawn
    // itself was only given the sector, not linked into it.
    EXPECT_EQ(s.sector.objects.Next(), fx);
    // The effect goes and the level lets go of the pawn before this scope ends, because pawn is a
    // local object and levelPawn holds its address.
    objectManager.RemoveAllObjects();
    levelPawn.Set(nullptr);
}

TEST_F(FxTest, StatfxCommandTogglesTheOverlay) {
    // The test compares with the value it found instead of assuming off. Toggling twice also
    // leaves the setting as it was, which matters because SetUp does not reset it.
    const bool before = fxManager.StatFx();
    Cmd_Execute("statfx");
    EXPECT_NE(fxManager.StatFx(), before);
    Cmd_Execute("statfx");
    EXPECT_EQ(fxManager.StatFx(), before);
}

// ---------------------------------------------------------------------------
// Set-up.

TEST_F(FxTest, SetupTakesDirectionSpeedOffsetTrailsAndFlash) {
    {
        MountedPak trails({{"trails/fx.txt",
                            "a { lifeTime 9 edge_1 e }\nb { lifeTime 9 edge_1 e }\n"
                            "c { lifeTime 9 edge_1 e }\ne { }\n"}});
        ASSERT_TRUE(trails.ok);
        trailManager.Init();
    }
    const std::string file =
        File({"scale = 2 lifeTime = 30 translation = { 0 1 0 } forwardSpeed = 60 "
              "offset = { 0 0 5 } trailDefinition_1 = \"a\" trailDefinition_3 = \"c\" "
              "bFlash = 1 friction = 0.25 waterFriction = 0.5 mass = 0.3 gravity = 3072"});
    const float h = std::sqrt(0.5f);
    // Calls the manager directly because the Spawn helper always passes the identity rotation. The
    // quarter turn about z takes the translation (0, 1, 0) to (1, 0, 0).
    zavFx *fx = fxManager.Spawn(zavStr(file.c_str()), nullptr, ZERO, zavVec3(1.0f, 2.0f, 3.0f),
                                zavQuat(0.0f, 0.0f, h, h), nullptr, nullptr, true);
    ASSERT_NE(fx, nullptr);
    // Turned by the spawn rotation; unit length to the fast square root's precision.
    EXPECT_NEAR(fx->Velocity().x, 1.0f, 1e-2f);
    EXPECT_NEAR(fx->Velocity().y, 0.0f, 1e-3f);
    // The spawn height of 3 plus the offset's 5. The offset lies along z, which a turn about z
    // leaves alone.
    EXPECT_NEAR(fx->Origin().z, 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fx->m_scale, 2.0f);
    EXPECT_FLOAT_EQ(fx->m_life, 30.0f);
    // The entry's friction is what is lost and the stored value is what is kept: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(fx->Friction(), 0.75f);
    EXPECT_FLOAT_EQ(fx->WaterFriction(), 0.5f);
    EXPECT_FLOAT_EQ(fx->BounceDamp(), 0.3f);
    EXPECT_FLOAT_EQ(fx->Gravity(), 1.0f);
    EXPECT_FLOAT_EQ(fx->m_alpha1, 1.0f);
    EXPECT_FLOAT_EQ(fx->m_eventTimer, 1.0f);
    EXPECT_NEAR(fx->m_initialSpeedSq, 1.0f, 1e-2f);
    // Trails "a" and "c" follow the effect; "b" is not named.
    std::vector<const trailInfo_s *> trails;
    for (zavTrail *t = trailManager.ActiveList().Next(); t != nullptr; t = t->m_activeLink.Next()) {
        EXPECT_EQ(t->Owner(), fx);
        EXPECT_TRUE(t->m_bFollowOrigin);
        trails.push_back(t->Definition());
    }
    // Slots 1 and 3 are filled and slot 2 is left out, so this also shows that a gap does not stop
    // the later slots from being used. Definitions are compared by address.
    EXPECT_EQ(trails, (std::vector<const trailInfo_s *>{trailManager.Load("a"), trailManager.Load("c")}));
    EXPECT_EQ(level.flash, fx);
}

TEST_F(FxTest, HueSaturationAndBrightnessShiftColours) {
    const zavVec3 c(200.0f, 100.0f, 50.0f);
    EXPECT_EQ(zavFx::Hue(c, 0), c);
    EXPECT_EQ(zavFx::Saturation(c, 0), c);
    EXPECT_EQ(zavFx::Brightness(c, 0), c);
    // Full saturation pulls every channel to the largest.
    EXPECT_EQ(zavFx::Saturation(c, 127), zavVec3(200.0f, 149.0f, 124.0f));
    // A shift of 127 halves each channel, so a positive value darkens. The saturation shift above
    // goes about half the way to the largest channel: 100 rises to 149 and 50 to 124, toward 200.
    EXPECT_EQ(zavFx::Brightness(c, 127), zavVec3(100.0f, 50.0f, 25.0f));
    // A hue shift of 85 turns red to blue, -85 to green, keeping the largest channel.
    EXPECT_EQ(zavFx::Hue(zavVec3(255.0f, 0.0f, 0.0f), 85), zavVec3(0.0f, 0.0f, 255.0f));
    EXPECT_EQ(zavFx::Hue(zavVec3(255.0f, 0.0f, 0.0f), -85), zavVec3(0.0f, 255.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Tick.

TEST_F(FxTest, LifeTime60LastsFourSecondsPlusTheStartDelay) {
    const std::string file = File({"scale = 1 lifeTime = 60"});
    zavFx *fx = Spawn(file);
    // Life falls by 0.25 a tick; it ends once below 0: 240 ticks and one more.
    EXPECT_EQ(TicksUntilGone(fx, 400), 241);

    const std::string delayed = File({"scale = 1 lifeTime = 60 restart = 8"});
    zavMath::SetSeed(7);
    fx = Spawn(delayed);
    // Read before the ticks begin to use the delay up. It falls by the same 0.25 a tick as life,
    // so a delay of 2.3 would take 9.2 ticks, rounded up to 10, before the 241 of the life itself.
    const int delayTicks = static_cast<int>(std::ceil(fx->m_startDelay * 4.0f));
    EXPECT_EQ(TicksUntilGone(fx, 400), 241 + delayTicks);
}

TEST_F(FxTest, AnEffectWithoutScaleEndsOnItsFirstTick) {
    // The entry gives no scale, and that ends the effect at once although it has a life of 60.
    const std::string file = File({"lifeTime = 60"});
    zavFx *fx = Spawn(file);
    EXPECT_EQ(TicksUntilGone(fx, 10), 1);
}

TEST_F(FxTest, FadeOutRunsOverTheLastFrameUnits) {
    const std::string file = File({"scale = 1 lifeTime = 20 fadeOutTime = 10"});
    zavFx *fx = Spawn(file);
    struct Step {
        int ticks;
        float alpha;
    };
    // Before the tick's life step: life 20 - ticks / 4; alpha = life x 255 / 11 while life < 10.
    const Step steps[] = {{1, 1.0f}, {40, 1.0f}, {41, 255}, {45, 231}, {77, 23}, {80, 0}};
    int done = 0;
    for (const Step &s : steps) {
        while (done < s.ticks) {
            objectManager.UpdateGameObjects();
            done++;
        }
        // Tick n fades with the life from before its own step, hence the n - 1. Tick 41 sees
        // exactly 10, which is not below 10, and stays opaque. Tick 45 sees 9: 9 x 255 / 11 is
        // 208.6, cut to 208, so alpha is 208 / 255.
        const float life = 20.0f - 0.25f * static_cast<float>(s.ticks - 1);
        const float expected =
            life < 10.0f ? static_cast<float>(static_cast<int>(life * 255.0f / 11.0f)) / 255.0f : 1.0f;
        EXPECT_NEAR(fx->m_alpha1, expected, 1e-6f) << s.ticks;
        EXPECT_EQ(fx->m_alpha1, fx->m_alpha2);
    }
}

TEST_F(FxTest, FadeInStartsTransparent) {
    const std::string file = File({"scale = 1 lifeTime = 20 fadeInTime = 4"});
    zavFx *fx = Spawn(file);
    // Checked before any update: the spawn itself must leave the effect transparent, or it would
    // show at full strength until its first tick.
    EXPECT_EQ(fx->m_alpha1, 0.0f);
    objectManager.UpdateGameObjects();
    EXPECT_NEAR(fx->m_alpha1, 25.0f / 255.0f, 1e-6f);  // (255 / 5) / 2
}

TEST_F(FxTest, ScaleGrowsTowardItsDestinationOrLinearly) {
    const std::string file =
        File({"scale = 2 scaleDest = 2 lifeTime = 20", "scale = 2 scaleDest = 1 lifeTime = 20 bScaleLerp = 1"});
    Spawn(file);
    // The definition listed last in the file comes first in the draw list, so the bScaleLerp
    // effect is the head and the other one follows it.
    zavFx *lerp = fxManager.DrawList().Next();
    zavFx *approach = lerp->m_drawLink.Next();
    ASSERT_TRUE(lerp->Definition()->bScaleLerp);
    objectManager.UpdateGameObjects();
    // scaleDest is a factor on scale, so the target is 2 x 2 = 4. One tick covers a quarter of the
    // way from 2, giving 2.5; the steps shrink as the scale gets closer.
    EXPECT_FLOAT_EQ(approach->m_scale, 2.0f + (4.0f - 2.0f) * 0.25f);
    EXPECT_FLOAT_EQ(lerp->m_scale, 2.0f + 2.56f);
}

TEST_F(FxTest, WithoutCollisionResponsesAnEffectMovesByItsVelocity) {
    const std::string file = File({"scale = 1 lifeTime = 20 translation = { 1 0 0 } forwardSpeed = 120"});
    TestSector &s = NewSector();
    runState.SetTimeScale(0.5f);  // not applied to this move
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
    // Clears the collision model's record of its last move. Without this, the pointer check at the
    // end could be answered by an earlier move.
    ForgetLastMove();
    objectManager.UpdateGameObjects();
    objectManager.UpdateGameObjects();
    // Twice the velocity (2 units a tick, to the fast square root's precision).
    EXPECT_NEAR(fx->Origin().x, 2.0f * fx->Velocity().x, 1e-5f);
    // forwardSpeed 120 is 2 units a tick, so two ticks give 4. Had the time scale of 0.5 been
    // applied, the result would be 2.
    EXPECT_NEAR(fx->Origin().x, 4.0f, 1e-2f);
    EXPECT_NE(cmodel.MoveObjectPtr(), fx) << "moved through the collision model";
}

TEST_F(FxTest, ClipMaskOfTheMove) {
    struct Case {
        const char *entry;
        bool perPoly;
        uint32_t mask;
    };
    // Against the first row, an actor response or bBullet adds 0x10000000 and drops 0x60. Leaving
    // out the wall response drops 0x1, and leaving out the floor response drops 0x100.
    // bPerPolyCollision adds 0x20000000, but only while the manager's switch is on too, which is
    // why its entry appears twice.
    const Case cases[] = {
        {"onCollideWall = 1 onCollideFloor = 1", false, 0x0C089365},
        {"onCollideActor = 1 onCollideWall = 1 onCollideFloor = 1", false, 0x1C089305},
        {"bBullet = 1 onCollideWall = 1 onCollideFloor = 1", false, 0x1C089305},
        {"onCollideFloor = 1", false, 0x0C089364},
        {"onCollideWall = 1", false, 0x0C089265},
        {"onCollideWall = 1 onCollideFloor = 1 bPerPolyCollision = 1", true, 0x2C089365},
        {"onCollideWall = 1 onCollideFloor = 1 bPerPolyCollision = 1", false, 0x0C089365},
    };
    TestSector &s = NewSector();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        fxManager.SetPerPolyCollision(c.perPoly);
        const std::string file =
            File({std::string(c.entry) + " scale = 1 lifeTime = 20 translation = { 1 0 0 } forwardSpeed = 120"});
        zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
        ForgetLastMove();
        // Called directly instead of through an update, so one single move reaches the collision
        // model and its recorded flags belong to it.
        fx->Move();
        EXPECT_EQ(cmodel.MoveObjectPtr(), fx) << "no move through the collision model";
        EXPECT_EQ(cmodel.ClipFlags(), c.mask);
        EXPECT_EQ(fx->ClipMask(), c.mask);
        // Moving straight up drops the edge clipping.
        fx->SetVelocity(zavVec3(0.0f, 0.0f, 2.0f));
        // The mask follows the current velocity and is not fixed at spawn. With no sideways motion
        // the bits 0x1 and 0x4 go, so 0x0C089365 becomes 0x0C089360.
        EXPECT_EQ(fx->ClipMask(), c.mask & ~0x5u);
        fx->Remove();
    }
}

TEST_F(FxTest, BouncesReflectWithTheMassFactor) {
    struct Case {
        const char *mass;
        float vz;  // after hitting the floor at (1, 0, -2)
    };
    // All three rows fit 2 x (mass + 0.05) for an impact speed of 2: 0.95 gives 2.0, 0.5 gives 1.1
    // and 0 gives 0.1. A mass of 0.95 therefore loses no speed, and a mass of 0 still leaves a
    // small rebound.
    const Case cases[] = {{"0.95", 2.0f}, {"0", 0.1f}, {"0.5", 1.1f}};
    TestSector &s = NewSector();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mass);
        const std::string file =
            File({std::string("scale = 1 lifeTime = 20 onCollideFloor = 2 onCollideWall = 3 mass = ") + c.mass});
        zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
        fx->SetVelocity(zavVec3(1.0f, 0.0f, -2.0f));
        zavFxContact floor;
        floor.clipResult = 0x1;
        // Deliberately away from the effect's position, so the origin check below can tell whether
        // the effect was moved to the contact point.
        floor.intercept = zavVec3(5.0f, 0.0f, 0.0f);
        EXPECT_FALSE(fx->HandleContact(floor));
        EXPECT_NEAR(fx->Velocity().x, 1.0f, 1e-5f);
        EXPECT_NEAR(fx->Velocity().z, c.vz, 1e-5f);
        // Not a bullet: back to where it was.
        EXPECT_EQ(fx->Origin(), zavVec3(0.0f, 0.0f, 50.0f));
        EXPECT_FALSE(fx->IsStale());
        fx->Remove();
    }
}

TEST_F(FxTest, ContactsWithoutAResponseBitChangeNothing) {
    const std::string file = File({"scale = 1 lifeTime = 20 onCollideFloor = 1"});
    TestSector &s = NewSector();
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
    zavFxContact none;
    none.intercept = zavVec3(9.0f, 9.0f, 9.0f);
    // True means the move goes on because nothing responded; the handled contacts in the other
    // tests return false. The intercept differs from the origin, so a wrong move to it would show
    // in the next check.
    EXPECT_TRUE(fx->HandleContact(none));
    EXPECT_EQ(fx->Origin(), zavVec3(0.0f, 0.0f, 50.0f));
    EXPECT_EQ(fx->Sector(), &s.sector);
    EXPECT_TRUE(fx->OnCollide(nullptr));  // no reader installed
}

TEST_F(FxTest, ABulletIsRemovedAtItsThirdWallHit) {
    const std::string file =
        File({"scale = 1 lifeTime = 200 bBullet = 1 onCollideWall = 2 mass = 0.95 "
              "onImpact { sound = \"ric\" }"});
    TestSector &s = NewSector();
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
    zavFxContact wall;
    wall.clipResult = 0x4;
    wall.normal = zavVec3(-1.0f, 0.0f, 0.0f);
    wall.intercept = zavVec3(7.0f, 0.0f, 50.0f);
    for (int hit = 1; hit <= 3; hit++) {
        // The direction alternates, and the wall's normal with it, so each hit comes at the wall
        // from its front. With mass 0.95 the speed stays at 2, which keeps the bullet from ending
        // through loss of speed instead of through its hit count.
        fx->SetVelocity(zavVec3(hit % 2 ? 2.0f : -2.0f, 0.0f, 0.0f));
        wall.normal.x = hit % 2 ? -1.0f : 1.0f;
        EXPECT_FALSE(fx->HandleContact(wall));
        EXPECT_EQ(fx->m_bounceCount, hit);
        EXPECT_EQ(fx->IsStale(), hit == 3) << hit;
        EXPECT_NEAR(fx->Velocity().x, hit % 2 ? -2.0f : 2.0f, 1e-5f);
    }
    // A bullet stays at the intercept; every counted bounce ran the impact event.
    EXPECT_EQ(fx->Origin(), wall.intercept);
    // The third hit ends the bullet but is still a full bounce: the velocity is reflected and the
    // impact event runs, so there are three sounds and not two.
    EXPECT_EQ(sounds.played.size(), 3u);
}

TEST_F(FxTest, ABulletThatLosesSpeedEnds) {
    // forwardSpeed 60 gives a starting speed of about 1 unit a tick, and so a squared starting
    // speed of about 1. Slowing to 0.8 leaves 0.8 x 0.8 = 0.64 of it.
    const std::string file = File({"scale = 1 lifeTime = 200 bBullet = 1 translation = { 1 0 0 } forwardSpeed = 60"});
    zavFx *fx = Spawn(file);
    fx->SetVelocity(zavVec3(0.8f, 0.0f, 0.0f));  // 0.64 < 0.65
    fx->Move();
    EXPECT_TRUE(fx->IsStale());
}

TEST_F(FxTest, DestroyOnAWallRunsTheImpactEventOfTheAreasWallType) {
    const std::string child = File({"scale = 1 lifeTime = 5"});
    const std::string file = File(
        {"scale = 1 lifeTime = 20 onCollideWall = 1 onImpact { fx = \"" + child + "\" [2] { sound = \"metal\" } }"});
    TestSector &s = NewSector();
    // The wall and floor types differ on purpose. With the same number in both, the test could not
    // tell whether a wall hit reads the wall's entry.
    s.area.tail[1] = 2;  // metal walls
    s.area.tail[0] = 3;  // stone floors
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
    zavFxContact wall;
    wall.clipResult = 0x4;
    wall.normal = zavVec3(0.0f, -1.0f, 0.0f);
    EXPECT_FALSE(fx->HandleContact(wall));
    EXPECT_TRUE(fx->IsStale());
    EXPECT_EQ(sounds.played, std::vector<std::string>{"metal"});
    // Slot 2 has no effect of its own.
    EXPECT_EQ(LiveEffects(), 1);
}

TEST_F(FxTest, HittingAnActorDamagesItAndUsesItsImpactSlot) {
    UseDamage("hurt { damage 5 }\nboom { damage 5 bExplode 1 }\n");
    const std::string child = File({"scale = 1 lifeTime = 5"});
    const std::string file = File({"scale = 1 lifeTime = 20 onCollideActor = 1 onImpact { [4] { fx = \"" + child +
                                   "\" damageClass = \"hurt\" } }"});
    TestSector &s = NewSector();
    zavFxTestVictim &victim = NewVictim();
    victim.SetImpactType(4);
    // Stands on the effect's own spot, where a radius blast could hardly miss it. An empty damage
    // list then shows that there was none.
    zavRecordingActor &bystander = Bystander(zavVec3(200.0f, 100.0f, 50.0f));
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(200.0f, 100.0f, 50.0f));
    zavFxContact hit;
    hit.clipResult = 0x8;
    hit.contact = &victim;
    hit.normal = zavVec3(0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(fx->HandleContact(hit));
    EXPECT_EQ(victim.damaged, 1);
    // The effect is the instigator of the damage; it was spawned without a source.
    EXPECT_EQ(victim.lastInstigator, fx);
    EXPECT_TRUE(fx->IsStale());
    EXPECT_EQ(LiveEffects(), 2);  // the child from slot 4
    EXPECT_TRUE(bystander.damage.empty()) << "a hit is no blast";
    objectManager.RemoveAllObjects();
    EXPECT_EQ(victim.RefCount(), 0);
}

TEST_F(FxTest, ImpactTypesOutsideTheSlotsUseTheDefault) {
    const std::string file = File({"scale = 1 lifeTime = 20 onCollideActor = 1 onImpact { sound = \"default\" }"});
    TestSector &s = NewSector();
    zavFxTestVictim &victim = NewVictim();
    // Far beyond the impact slots, so using it as an index unchecked would read outside them. The
    // event's own sound, outside any numbered slot, has to be played instead.
    victim.SetImpactType(250);
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 50.0f));
    fx->HitActor(&victim, zavVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(sounds.played, std::vector<std::string>{"default"});
}

TEST_F(FxTest, EnteringWaterRunsTheWaterImpactOnceButNotForABulletFromBelow) {
    const std::string splash = File({"scale = 1 lifeTime = 5"});
    struct Case {
        const char *what;
        const char *extra;
        float z, vz;
        int splashes;
    };
    const Case cases[] = {
        {"falling effect", "", 60.0f, -4.0f, 1},
        {"bullet from below", "bBullet = 1", 20.0f, 4.0f, 0},
        {"bullet from above", "bBullet = 1", 60.0f, -4.0f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSector &s = NewSector();
        s.Water(40.0f);
        const std::string file = File({std::string("scale = 1 lifeTime = 200 onCollideFloor = 1 ") + c.extra +
                                       " onWaterImpact { fx = \"" + splash + "\" }"});
        zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, c.z));
        fx->SetVelocity(zavVec3(0.0f, 0.0f, c.vz));
        // The velocity was set by hand after the spawn, so the starting speed is set to match: 4 x
        // 4 = 16. Bullets are ended by comparing their speed with it.
        fx->m_initialSpeedSq = 16.0f;
        // At 4 units a tick the surface at 40 is reached after about five ticks, from 60 downward
        // or from 20 upward. A splash has a life of 5, which lasts 20 ticks, so one made on the
        // way is still listed when the loop ends.
        for (int i = 0; i < 20; i++) {
            objectManager.UpdateGameObjects();
        }
        int splashes = 0;
        for (zavFx *e = fxManager.DrawList().Next(); e; e = e->m_drawLink.Next()) {
            if (e != fx) {
                splashes++;
                EXPECT_FLOAT_EQ(e->Origin().z, 40.0f);  // on the surface
                // A water impact's child keeps its parent, since the effect lives on. An expiring
                // effect's child is an orphan instead.
                EXPECT_EQ(e->Parent(), fx);
            }
        }
        EXPECT_EQ(splashes, c.splashes);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(FxTest, TickDamageHitsAtMostOnceEveryEightPlayTicks) {
    UseDamage("burn { damage 1 range 2 }\n");
    const std::string file = File({"scale = 1 lifeTime = 200 onTick { damageClass = \"burn\" }"});
    TestSector &s = NewSector();
    zavFx *fx = Spawn(file, nullptr, &s.sector, zavVec3(0.0f, 0.0f, 0.0f));
    zavFxTestVictim &nearVictim = NewVictim();
    zavFxTestVictim &farVictim = NewVictim();
    nearVictim.SetOrigin(zavVec3(20.0f, 0.0f, 0.0f));
    farVictim.SetOrigin(zavVec3(100.0f, 0.0f, 0.0f));
    for (zavFxTestVictim *v : {&nearVictim, &farVictim}) {
        // The victims are placed by SetOrigin, which is not relied on to find a sector, so each is
        // given one and linked into it by hand.
        v->AssumeSector(&s.sector);
        v->LinkToSector();
    }
    for (int t = 1; t <= 32; t++) {
        // The clock has to move along with the updates, because the spacing of the damage is
        // counted in play ticks. 32 ticks at one hit in eight give the 4 hits expected of the near
        // victim.
        levelState.SetTicks(t);
        objectManager.UpdateGameObjects();
    }
    EXPECT_FALSE(fx->IsStale());
    EXPECT_EQ(nearVictim.damaged, 4);
    EXPECT_EQ(farVictim.damaged, 0);
    objectManager.RemoveAllObjects();
}

// Two blasts: one of a class without bNoDamageSource (as a launcher shell's,
// which hurts the one who fired it), one of a class with it (which spares
// him). Which class reached whom tells them apart.
TEST_F(FxTest, ExpireDamagesAroundSparingTheSourceOnlyByItsClassAndSpawnsAnOrphanChild) {
    UseDamage(
        "blast { damage 10 bExplode 1 radius 10 }\n"
        "sparing { damage 10 bExplode 1 bNoDamageSource 1 radius 10 }\n");
    const std::string child = File({"scale = 1 lifeTime = 5"});
    const std::string file =
        File({"scale = 1 lifeTime = 1 onExpire { fx = \"" + child + "\" damageClass = \"blast\" sound = \"bang\" }",
              "scale = 1 lifeTime = 1 onExpire { damageClass = \"sparing\" }"});
    // The source and a bystander stand by the effects in the world.
    TestSector &s = NewSector();
    // The source stands 20 units from the effects along x and the bystander 20 units along y.
    // Being equally far away, they can differ in the damage they take only because of who they
    // are.
    zavRecordingActor &source = Bystander(zavVec3(220.0f, 100.0f, 0.0f));
    zavRecordingActor &bystander = Bystander(zavVec3(200.0f, 120.0f, 0.0f));
    Spawn(file, &source, &s.sector, zavVec3(200.0f, 100.0f, 0.0f));
    // Five updates are exactly enough: a life of 1 falls below 0 on the fifth. Both effects are
    // released in that same update, so the child is the only one left below.
    for (int i = 0; i < 5; i++) {
        objectManager.UpdateGameObjects();
    }
    // Turns the recorded classes into names by comparing addresses with m_damage, with "?" for a
    // class that is neither. Sorting keeps the result independent of which of the two effects
    // ticks first.
    const auto names = [this](const std::vector<const zavDict *> &classes) {
        std::vector<std::string> out;
        for (const zavDict *c : classes) {
            out.push_back(c == m_damage.Find("blast") ? "blast" : c == m_damage.Find("sparing") ? "sparing" : "?");
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Both blasts came from the effects and reached the bystander.
    ASSERT_EQ(names(bystander.damageClasses), (std::vector<std::string>{"blast", "sparing"}))
        << "the bystander took other blasts than both";
    EXPECT_TRUE(bystander.lastInstigator->InstanceOf(&zavFx::Type));
    EXPECT_EQ(names(source.damageClasses), std::vector<std::string>{"blast"})
        << "the source took the wrong blasts: one whose class lacks bNoDamageSource (\"blast\") must hurt its "
           "source, one whose class has it (\"sparing\") must spare it";
    ASSERT_EQ(LiveEffects(), 1);
    zavFx *orphan = fxManager.DrawList().Next();
    // The parent is being released as the child is made, so the child must not point to it. It
    // does keep the source, and with it a reference that has to be returned before the final
    // RefCount check.
    EXPECT_EQ(orphan->Parent(), nullptr);
    EXPECT_EQ(orphan->Source(), &source);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.sources[0], orphan);  // the child plays the event's sound
    objectManager.RemoveAllObjects();
    EXPECT_EQ(source.RefCount(), 0);
}

TEST_F(FxTest, SpriteAnimationByAnimType) {
    const std::vector<zipItem> sprite = {
        {"sprites/anim3_sprite.txt",
         "texture \"sprites/anim3.tga\"\nsprite 0 0 0 4 4\nsprite 1 4 0 4 4\nsprite 2 8 0 4 4\n"},
        {"sprites/anim3.tga", SolidTGA(16, 4, 24, 9, 9, 9)}};
    struct Case {
        int animType;
        // The first row lists two frames only, because type 0 ends the effect on the third update.
        // Type 1 holds the last frame, 2 starts over, 3 runs back and forth, and 6 stays on the
        // first.
        std::vector<int> frames;  // after each of 6 ticks (animSpeed 15: one frame a tick)
        bool endsAtLast;
    };
    const Case cases[] = {
        {0, {1, 2}, true},
        {1, {1, 2, 2, 2, 2, 2}, false},
        {2, {1, 2, 0, 1, 2, 0}, false},
        {3, {1, 2, 1, 0, 1, 2}, false},
        {6, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.animType);
        const std::string file = File(
            {"scale = 1 lifeTime = 100 sprite = \"anim3\" animSpeed = 15 animType = " + std::to_string(c.animType)},
            sprite);
        zavFx *fx = Spawn(file);
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fx->Definition()->sprite, nullptr);
        EXPECT_TRUE(fx->m_bAnimating);
        // Starts each row from the same timer value, so that the first update is sure to advance
        // exactly as the table says.
        fx->m_animTimer = 0;
        for (size_t i = 0; i < c.frames.size(); i++) {
            objectManager.UpdateGameObjects();
            EXPECT_EQ(fx->m_frame, c.frames[i]) << i;
        }
        if (c.endsAtLast) {
            objectManager.UpdateGameObjects();
            // Looks at the object after its release, which the pool permits.
            EXPECT_FALSE(fx->m_drawLink.InList());
        }
        objectManager.RemoveAllObjects();
    }
}

TEST_F(FxTest, EffectsDrawFacingTheViewOrFlatOnTheFloor) {
    const std::string file = File({"scale = 1 lifeTime = 10 drawType = 1", "scale = 1 lifeTime = 10 drawType = 4"});
    Spawn(file);
    // The later definition heads the list, so this is the one with drawType 4 and the next is the
    // one with drawType 1.
    zavFx *rotated = fxManager.DrawList().Next();
    zavFx *floor = rotated->m_drawLink.Next();
    ASSERT_EQ(floor->Definition()->drawType, 1);
    const zavMatrix &m = floor->GetDrawMatrix();
    // Elements 5, 6 and 9 are those of a quarter turn about the x axis, which lays an upright
    // sprite flat.
    EXPECT_NEAR(m.m[5], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[6], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[9], -1.0f, 1e-6f);

    const float h = std::sqrt(0.5f);
    rotated->TurnTo(zavQuat(0.0f, 0.0f, h, h));
    // Turned after the spawn, so the matrix has to come from the current rotation and not from one
    // stored at set-up.
    EXPECT_EQ(rotated->GetDrawMatrix(), rotated->Rotation().ToMatrix());
    zavMatrix t;
    rotated->GetTransform(&t);
    EXPECT_EQ(t, zavMatrix(-0.0f, 0) * rotated->Rotation().ToMatrix());
}

// ---------------------------------------------------------------------------
// Effects an actor spawns.

// The only live effect.
zavFx *OnlyEffect() {
    // A wrong count is reported but does not stop the test, and an empty list yields null, so
    // callers check the pointer before using it.
    EXPECT_EQ(fxManager.DrawList().Num(), 1);
    return fxManager.DrawList().Next();
}

TEST_F(FxTest, AnActorsEffectStartsAtItsTurnedOffsetWithTheActorAsSource) {
    const std::string file = File({"scale = 2 lifeTime = 30"});
    const float h = std::sqrt(0.5f);
    struct {
        float yaw;
        zavVec3 offset, want;  // want: by hand at yaw 0, else the actor's own transform
        bool explicitRotation;
    } cases[] = {
        {0.0f, zavVec3(0, 10, 5), zavVec3(100, 210, 15), false},
        {1.5707964f, zavVec3(0, 10, 5), zavVec3(), true},
    };
    for (const auto &c : cases) {
        zavActor actor;
        actor.SetOrigin(zavVec3(100, 200, 10));
        actor.SetYaw(c.yaw);
        // At yaw 0 this quarter turn disagrees with the yaw. The offset (0, 10, 5) must still land
        // at (100, 210, 15), so it is turned by the yaw and not by this rotation, while the effect
        // takes the rotation as its own unless one is given.
        actor.TurnTo(zavQuat(0.0f, 0.0f, h, h));
        actor.SetMovement(zavVec3(0, 0, 0));
        const zavQuat given(h, 0.0f, 0.0f, h);
        if (c.explicitRotation) {
            actor.SpawnFx(zavStr(file.c_str()), c.offset, given);
        } else {
            actor.SpawnFx(zavStr(file.c_str()), c.offset);
        }
        zavFx *fx = OnlyEffect();
        ASSERT_NE(fx, nullptr);
        const zavVec3 want = c.yaw == 0.0f ? c.want : actor.GetTransformedVector(c.offset);
        EXPECT_NEAR(fx->Origin().x, want.x, 1e-3f) << c.yaw;
        EXPECT_NEAR(fx->Origin().y, want.y, 1e-3f) << c.yaw;
        EXPECT_NEAR(fx->Origin().z, want.z, 1e-3f) << c.yaw;
        EXPECT_EQ(fx->Source(), &actor);
        EXPECT_EQ(fx->Rotation(), c.explicitRotation ? given : actor.Rotation()) << c.yaw;
        // The effects hold a reference to actor, which is destroyed at the end of this pass, so
        // they have to go first.
        objectManager.RemoveAllObjects();
    }
}

TEST_F(FxTest, AnActorsProjectileStartsWhereTheSweepEndsAimedAtTheTarget) {
    const std::string file = File({"scale = 2 lifeTime = 30"});
    zavActor actor;
    actor.SetOrigin(zavVec3(0, 0, 0));
    const zavVec3 offset(0, 0, 40);
    const zavVec3 target(0, 500, 40 - 30.72f);  // level with the muzzle once raised
    // Worked out separately with the same arguments, so the checks below compare the spawned
    // effect with the actor's own answer. The target's height of 9.28 plus the raise of 30.72 is
    // 40, the height of the offset, which is why no pitch is expected.
    const zavActor::projectileStart_s start = actor.ProjectileStart(offset, target, 1.0f);
    actor.SpawnProjectile(zavStr(file.c_str()), offset, target, 1.0f);
    zavFx *fx = OnlyEffect();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->Origin(), start.origin);
    EXPECT_EQ(fx->Rotation(), start.rotation);
    EXPECT_EQ(fx->Source(), &actor);
    // Straight ahead along +y: no yaw, no pitch.
    EXPECT_NEAR(start.rotation.x, 0.0f, 1e-4f);
    EXPECT_NEAR(start.rotation.y, 0.0f, 1e-4f);
    EXPECT_NEAR(start.rotation.z, 0.0f, 1e-4f);
    // The absolute value is used because a quaternion and its negative describe the same rotation,
    // so w may be 1 or -1.
    EXPECT_NEAR(std::fabs(start.rotation.w), 1.0f, 1e-4f);
    objectManager.RemoveAllObjects();  // the effect holds the actor
}

}  // namespace

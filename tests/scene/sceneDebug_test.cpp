// The scene's variables and debug commands, the statistics overlay and the
// debug draws: what each command flips, the registered variables, the
// overlay's lines, the collision display's colours and state, and which
// objects get bounds, origins and radii. No GPU: a recording render state and
// maps built in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "game/actors/actor.h"
#include "game/effects/fx.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "scene/renderScene.h"
#include "scene/sceneDebug.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordRHI.h"
#include "writers/mapWriter.h"

namespace {

// ---------------------------------------------------------------------------
// Commands and variables

TEST(SceneDebugCommands, EachCommandFlipsItsOwnSwitch) {
    // The member pointer lets one loop both read a command's own switch and check it against the
    // rest. Each row must name a different field, because the inner loop recognises its own row by
    // comparing fields and would skip a duplicate without checking it.
    struct Case {
        const char *command;
        bool zavSceneDebug::*field;
    };
    const Case cases[] = {
        {"statscene", &zavSceneDebug::statScene},
        {"showcollision", &zavSceneDebug::showCollision},
        {"showbounds", &zavSceneDebug::showBounds},
        {"showstaticbounds", &zavSceneDebug::showStaticBounds},
        {"showorigins", &zavSceneDebug::showOrigins},
        {"hidedrawmeshes", &zavSceneDebug::hideDrawMeshes},
        {"hidedrawactors", &zavSceneDebug::hideDrawActors},
        {"hidedrawfx", &zavSceneDebug::hideDrawFx},
        {"disableanimation", &zavSceneDebug::disableAnimation},
        {"showgridbounds", &zavSceneDebug::showGridBounds},
        {"showobjectradius", &zavSceneDebug::showObjectRadius},
        {"showlinkedareanodes", &zavSceneDebug::showLinkedAreaNodes},
    };
    for (const Case &c : cases) {
        // The commands act on the global renderScene, so the test cannot use a scene of its own.
        // Resetting it for each row means that a switch left on by one command is not blamed on
        // the next.
        renderScene.debug = zavSceneDebug();
        Cmd_Execute(c.command);
        EXPECT_TRUE(renderScene.debug.*c.field) << c.command;
        // Every other switch stays off.
        for (const Case &other : cases) {
            if (other.field != c.field) {
                EXPECT_FALSE(renderScene.debug.*other.field) << c.command << " touched " << other.command;
            }
        }
        // Typing it again restores the switch.
        Cmd_Execute(c.command);
        EXPECT_FALSE(renderScene.debug.*c.field) << c.command;
    }
    // The scene is shared with the other tests in the program, so the defaults go back before
    // leaving.
    renderScene.debug = zavSceneDebug();
}

TEST(SceneDebugCommands, ExtraArgumentsStillToggle) {
    renderScene.debug = zavSceneDebug();
    // The argument is not read as a value: from off, "showbounds 0" turns the switch on, and
    // "showbounds 1" then turns it off.
    Cmd_Execute("showbounds 0");
    EXPECT_TRUE(renderScene.debug.showBounds);
    Cmd_Execute("showbounds 1");
    EXPECT_FALSE(renderScene.debug.showBounds);
}

TEST(SceneVariables, RegisteredWithDefaultsFlagsAndRanges) {
    struct Case {
        const char *name, *value;
        uint32_t flags;
        float min, max;
        const char *description;
    };
    const Case cases[] = {
        {"r_fov", "74.0", CVF_FLOAT | CVF_ARCHIVE, 0.0f, 1.0f, "Field of view"},
        {"r_useocclusionquery", "1", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f, "TODO"},
        {"r_gridboundocclusionmultiplier", "10.0", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f,
         "Multiplies the threshold to re-issue an occlusion query for grid bounds"},
        {"r_waterplaneocclusionmultiplier", "10.0", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f,
         "Multiplies the threshold to re-issue an occlusion query for water planes"},
        {"r_maxocclusionunit", "0.01", CVF_FLOAT | CVF_ARCHIVE, 0.0f, 1.0f,
         "Determines the threshold to re-issue an occlusion query"},
        {"r_simpleactorshadows", "1", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f, "Renders simple character shadows"},
        {"r_testspiritcolors", "0", CVF_BOOL, 0.0f, 1.0f, "Activates spirit mode lighting"},
    };
    for (const Case &c : cases) {
        zavCvar *cv = Cvar_Find(c.name);
        // This has to be an ASSERT, since the lines below dereference cv. They are EXPECTs so that
        // one run reports each property that differs.
        ASSERT_NE(cv, nullptr) << c.name;
        // The default is compared as text, so "74" would not match "74.0" even though the numbers
        // are equal.
        EXPECT_STREQ(cv->GetDefault(), c.value) << c.name;
        // The whole flag word must match, so an extra flag fails as well as a missing one. This is
        // what tells r_testspiritcolors, the one row without CVF_ARCHIVE, from its neighbours.
        EXPECT_EQ(cv->GetFlags(), c.flags) << c.name;
        EXPECT_FLOAT_EQ(cv->GetMin(), c.min) << c.name;
        EXPECT_FLOAT_EQ(cv->GetMax(), c.max) << c.name;
        EXPECT_STREQ(cv->GetDescription(), c.description) << c.name;
    }
}

TEST(SceneVariables, ReadersSeeTheRegisteredValues) {
    // Each variable is set to the opposite of its registered default first and to the default
    // second, so the readers are seen to follow a change and the variables end at 1 and 0 as they
    // were registered.
    Cvar_Set("r_useocclusionquery", "0");
    EXPECT_FALSE(RenderScene_UseOcclusionQuery());
    Cvar_Set("r_useocclusionquery", "1");
    EXPECT_TRUE(RenderScene_UseOcclusionQuery());
    Cvar_Set("r_testspiritcolors", "1");
    EXPECT_TRUE(RenderScene_TestSpiritColors());
    Cvar_Set("r_testspiritcolors", "0");
    EXPECT_FALSE(RenderScene_TestSpiritColors());
}

TEST(SceneVariables, TheDrawSequenceRunsThesePasses) {
    // A newly built scene is used rather than the global one, so the pointers can only come from
    // construction. Just the addresses are compared; no pass is run.
    zavRenderScene scene;
    EXPECT_EQ(scene.Passes().debugDraws, &SceneDebug_DrawDebug);
    EXPECT_EQ(scene.Passes().statistics, &SceneDebug_DrawStats);
}

// ---------------------------------------------------------------------------
// Range and sector colours

TEST(SceneDebugRange, BelowFourThousandNinetySixUnits) {
    struct Case {
        zavVec3 point;
        bool want;
    };
    // The eye is kept away from the world origin on purpose. The point 4095 units along x is
    // (4195, 200, 300), in range of the eye but more than 4096 from the origin, so a distance
    // taken from the wrong point would fail.
    const zavVec3 eye(100.0f, 200.0f, 300.0f);
    // The cases cover offsets of both signs and all three axes. The diagonal one has each axis at
    // 3000, below the limit, so it fails a check that looks at the axes one by one instead of the
    // length, sqrt(3000² + 3000²).
    const Case cases[] = {
        {eye, true},
        {eye + zavVec3(4095.0f, 0.0f, 0.0f), true},
        {eye + zavVec3(0.0f, 0.0f, -4095.99f), true},
        {eye + zavVec3(4096.0f, 0.0f, 0.0f), false},  // exactly the range is out
        {eye + zavVec3(0.0f, 4096.5f, 0.0f), false},
        {eye + zavVec3(3000.0f, 3000.0f, 0.0f), false},  // 4242.6 diagonally
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SceneDebug_WithinRange(eye, c.point), c.want) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST(SceneDebugCollision, SectorColourIsTheFirstRuleThatMatches) {
    struct Case {
        const char *name;
        uint32_t areaFlags;
        uint16_t sectorFlags;
        int who;  // 0 another sector, 1 the player's, 2 the player's neighbour
        uint8_t r, g, b;
    };
    // Apart from the last rows, each case sets the flag of its own rule together with one that a
    // later rule looks for, so the table proves the order as well as the colours. For example 0x10
    // | 0x100 must give the climb colour, and 0x100 | 0x80 then shows that 0x100 beats 0x80. A new
    // rule needs a row here and its flag added to the row before it.
    const Case cases[] = {
        {"player's own beats every flag", 0xFFFFFFFF, 0xFFFF, 1, 224, 224, 224},
        {"neighbour beats every flag", 0xFFFFFFFF, 0xFFFF, 2, 80, 80, 80},
        {"numbered area", 0x800 | 0x1000 | 0x1, 0, 0, 0, 128, 255},
        {"restricted", 0x1000 | 0x10, 0x2000, 0, 0, 0, 0},
        {"steep sector", 0x10, 0x2000, 0, 128, 128, 128},
        {"climb", 0x10 | 0x100, 0, 0, 255, 0, 255},
        {"enter crawl", 0x100 | 0x80, 0, 0, 255, 128, 0},
        {"crawl", 0x80, 0x8, 0, 208, 176, 128},
        {"cliff sector", 0, 0x8 | 0x2, 0, 255, 192, 128},
        {"block sector", 0x10000, 0x2, 0, 64, 255, 192},
        {"event", 0x10000 | 0x20000000, 0, 0, 0, 255, 0},
        {"shallow water", 0x20000000 | 0x1, 0, 0, 192, 192, 255},
        {"water", 0x1 | 0x20, 0, 0, 64, 64, 255},
        {"one-sided", 0x20 | 0x4000, 0, 0, 0, 255, 255},
        {"death pit", 0x4000 | 0x80000, 0, 0, 128, 128, 0},
        {"damage", 0x80000, 0, 0, 255, 0, 0},
        {"plain", 0, 0, 0, 255, 128, 128},
        {"area flag 0x2 is not the sector's", 0x2, 0, 0, 255, 128, 128},
    };
    for (const Case &c : cases) {
        zavArea area{};
        area.flags = c.areaFlags;
        zavSector sector;
        sector.area = &area;
        sector.flags = c.sectorFlags;
        zavSector player;
        zavSector other;
        // The slot is filled in either case, with an unrelated sector when the tested one is not a
        // neighbour. The rule therefore has to compare pointers; finding the slot occupied is not
        // enough.
        player.neighbour[1] = c.who == 2 ? &sector : &other;
        // For the player's own sector both arguments are the same object, so the match is by
        // identity and not by equal flags or area.
        const zavSector *p = c.who == 1 ? &sector : &player;
        // No row expects 1, 2 or 3 in these places, so a channel that the function leaves
        // unwritten shows up as a failure.
        uint8_t rgb[3] = {1, 2, 3};
        SceneDebug_SectorColor(sector, p, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.name;
        EXPECT_EQ(rgb[1], c.g) << c.name;
        EXPECT_EQ(rgb[2], c.b) << c.name;
    }
}

TEST(SceneDebugCollision, NoPlayerAndNoAreaUseTheFlagRules) {
    zavSector sector;
    // With neither an area nor a player, only the sector's own flags are left to decide. Flag 0x8
    // must still give the cliff colour, the same as in the table above, without either null
    // pointer being followed.
    sector.area = nullptr;
    sector.flags = 0x8;
    uint8_t rgb[3];
    SceneDebug_SectorColor(sector, nullptr, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 192);
    EXPECT_EQ(rgb[2], 128);
}

// ---------------------------------------------------------------------------
// Fixture: a loaded map, a recording render state, a scripted record source

// A player stand-in: any concrete world object will do.
class PlayerGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return player; }
    uint32_t CheatFlags() override { return 0; }
    bool CinematicRunning() override { return false; }
    int SessionTime() override { return 0; }
    // The answer is the same for whichever actor is asked about: the defaults, with only the
    // vertical offset taken from the test. The radius test uses it to raise its circles.
    void ActorLook(zavActor *, fakeActorLook_s &out) override {
        out = fakeActorLook_s();
        out.verticalOffset = verticalOffset;
    }
    // The fixture's destructor deletes this pointer. A test that stores an object belonging to the
    // object list must set it back to null before it ends.
    zavWorldObject *player = nullptr;
    float verticalOffset = 0.0f;
};

void OpenPlanes(zavRenderView &v) {
    for (zavVec4 &p : v.planes) {
        // With a zero normal and a distance of 1, each point evaluates to 0x + 0y + 0z + 1 = 1,
        // which is on the kept side of the plane, so nothing is culled until a test replaces a
        // plane.
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Three sectors: 0 and 1 share an edge, 2 is a water sector with a ceiling.
writtenMap_s ThreeSectorMap() {
    writtenMap_s m;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    // The cell reaches 512 on both axes, which covers the sectors, whose vertices end at x = 200,
    // and leaves room for the static mesh that a later test puts at x = 300.
    m.cells[0].max[0] = 512;
    m.cells[0].max[1] = 512;
    // Each vertex holds x, y, the floor height and the ceiling height. The floor is flat at 0 and
    // the ceiling flat at 256, and the collision test relies on both numbers.
    m.vertices = {{0, 0, 0, 256}, {100, 0, 0, 256}, {100, 100, 0, 256}, {0, 100, 0, 256}, {200, 0, 0, 256}};
    m.areas.resize(2);
    m.areas[1].flags = AAF_WATER | AAF_CEILING;
    m.areas[1].values[4] = 10.0f;  // water height
    m.sectors.resize(3);
    m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
    m.sectors[0].link[0] = 1;
    m.sectors[1].v[0] = 0, m.sectors[1].v[1] = 2, m.sectors[1].v[2] = 3;
    m.sectors[1].link[2] = 0;
    m.sectors[2].area = 1;
    m.sectors[2].flags = AAF_WATER | AAF_CEILING;
    // This triangle touches sector 0 along vertices 1 and 2, but no link is written between them.
    // It therefore does not count as the player's neighbour and shows its water colour instead of
    // the neighbour grey.
    m.sectors[2].v[0] = 1, m.sectors[2].v[1] = 4, m.sectors[2].v[2] = 2;
    m.actors.resize(1);
    return m;
}

class SceneDebug : public ::testing::Test {
protected:
    // The tests work on the global scene through a reference, so whatever an earlier test left in
    // it is reset here. The render state in place before the test is remembered, because Load
    // replaces it.
    SceneDebug() : m_savedState(rhiState) {
        rhiMatrixStack.Init();
        scene.SetRecordSource(&game);
        scene.SetWorld(&world);
        scene.debug = zavSceneDebug();
        scene.viewSector = nullptr;
        OpenPlanes(view);
    }
    // The order matters. Objects go while the map they were placed in is still loaded, the scene
    // shuts down while a recorder and the world still exist, and only then are the recorder and
    // the map released and the earlier render state put back.
    ~SceneDebug() override {
        objectManager.RemoveAllObjects();
        delete game.player;
        // A test that never got through Load has no recorder, so one is made for the shutdown to
        // run against.
        if (!rhi) {
            rhi = std::make_unique<SceneRecordRHI>();
        }
        scene.ShutdownScene();
        scene.SetRecordSource(nullptr);
        scene.debug = zavSceneDebug();
        rhi.reset();
        world.UnloadMap();
        rhiState = m_savedState;
        // Clearing the printer keeps CollectLine from receiving the lines of later tests.
        SceneDebug_SetStatPrinter(nullptr);
    }

    void Load(const writtenMap_s &m) {
        // The map is loaded with no render state, and the recorder is created only at the end. The
        // draws and calls a test counts therefore start from nothing. Tests must call Load before
        // they touch rhi.
        rhiState = nullptr;
        const std::string bytes = WriteMap(m);
        ASSERT_TRUE(world.LoadMapBuffer("debug.map", bytes.data(), static_cast<int>(bytes.size())));
        // The tests draw actors of their own: what the map's records became goes.
        objectManager.RemoveAllObjects();
        rhi = std::make_unique<SceneRecordRHI>();
    }

    // The box is relative to the origin, 16 units wide and deep and 32 high. Origin, type and box
    // are set before CallSpawn so that spawning sees them. The object manager keeps the actor, and
    // the fixture removes it; a test must not delete it.
    static zavActor *NewActor(const zavVec3 &origin, int type = 0) {
        auto *a = static_cast<zavActor *>(objectManager.ConstructObject("zavActor"));
        a->SetOrigin(origin);
        a->SetActorType(type);
        a->SetBBox(zavBBox(zavVec3(-8, -8, 0), zavVec3(8, 8, 32)));
        a->CallSpawn();
        return a;
    }

    // The colour of the first vertex of each draw.
    std::vector<std::vector<int>> DrawColours() const {
        std::vector<std::vector<int>> out;
        for (const FakeDraw &d : rhi->draws) {
            if (d.vertices.empty()) {
                // A draw without vertices still gets an entry, so that index i here is always
                // index i in rhi->draws.
                out.push_back({});
            } else {
                const zavBatchVertex &v = d.vertices[0];
                out.push_back({v.r, v.g, v.b, v.a});
            }
        }
        return out;
    }

    zavRenderScene &scene = renderScene;
    PlayerGame game;
    zavRenderView view;
    std::unique_ptr<SceneRecordRHI> rhi;

private:
    zavRHIState *m_savedState;
};

// ---------------------------------------------------------------------------
// Statistics overlay

std::vector<std::pair<std::string, std::string>> g_lines;

// The printer is a plain function pointer with no room for context, which is why the lines land in
// a global that the test clears itself. Null becomes an empty string, because building a
// std::string from a null pointer is undefined.
void CollectLine(const char *label, const char *value) {
    g_lines.emplace_back(label != nullptr ? label : "", value != nullptr ? value : "");
}

TEST_F(SceneDebug, StatisticsOverlayListsCountsAndTimes) {
    Load(ThreeSectorMap());
    g_lines.clear();
    SceneDebug_SetStatPrinter(CollectLine);
    // The counters live in the global scene and may hold numbers from another test, so they are
    // zeroed before exact text is compared.
    scene.numVisibleCells = 0;
    scene.numVisibleMeshes = 0;
    scene.meshDrawTime = 0;
    scene.fxDrawTime = 0;

    scene.FillFrame();
    SceneDebug_DrawStats(scene, view);  // statscene off
    EXPECT_TRUE(g_lines.empty());

    scene.debug.statScene = true;
    zavRenderUtils::SetStatLineCursor(32.0f);
    scene.FillFrame();
    SceneDebug_DrawStats(scene, view);
    // The model count depends on what the program has loaded by now, so it is asked for at this
    // point instead of being written down. The other rows follow from the zeroed counters.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Visible Cells", "0"},
        {"Visible Meshes", "0"},
        {"", ""},
        {"Allocated Models", std::to_string(zavModelManager::NumModels())},
        {"", ""},
        {"Draw Mesh Time", "0.000000ms"},
        {"Draw Fx Time", "0.000000ms"},
        {"", ""},
    };
    EXPECT_EQ(g_lines, want);
    // The blank lines move the cursor themselves.
    EXPECT_FLOAT_EQ(zavRenderUtils::GetStatLineCursor(), 32.0f + 3 * 16.0f);

    g_lines.clear();
    scene.numVisibleCells = 12;
    scene.numVisibleMeshes = 345;
    scene.FillFrame();
    SceneDebug_DrawStats(scene, view);
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].second, "12");
    EXPECT_EQ(g_lines[1].second, "345");
}

TEST_F(SceneDebug, StatisticsOverlayDrawsEightRowsOnScreen) {
    Load(ThreeSectorMap());
    scene.debug.statScene = true;
    zavRenderUtils::SetStatLineCursor(0.0f);
    scene.FillFrame();
    SceneDebug_DrawStats(scene, view);
    // No printer is set here, so the text rows move the cursor too: five with text and three
    // blank, eight steps of 16, or 128. With a printer set, as in the test above, only the three
    // blanks do.
    EXPECT_FLOAT_EQ(zavRenderUtils::GetStatLineCursor(), 8 * 16.0f);
}

// ---------------------------------------------------------------------------
// Collision display

TEST_F(SceneDebug, CollisionDisplayColoursFillsWiresNormalsAndWater) {
    Load(ThreeSectorMap());
    zavFx *player = new zavFx();
    // Being in sector 0 is what makes that sector the player's own and sector 1, linked from it,
    // the neighbour. The fixture deletes the player.
    player->AssumeSector(world.GetSector(0));
    game.player = player;

    scene.FillFrame();
    SceneDebug_DrawCollision(scene, view);  // off
    EXPECT_TRUE(rhi->draws.empty());
    EXPECT_TRUE(rhi->calls.empty());

    scene.debug.showCollision = true;
    scene.FillFrame();
    SceneDebug_DrawCollision(scene, view);
    ASSERT_EQ(rhi->draws.size(), 4u);

    // Fills: the player's sector, its neighbour, the water sector and its ceiling.
    const FakeDraw &fill = rhi->draws[0];
    EXPECT_FALSE(fill.bLines);
    // Three floor triangles and one ceiling triangle, three vertices each. Triangle t starts at
    // vertex 3t, so the ceiling begins at vertex 9.
    ASSERT_EQ(fill.vertices.size(), 12u);
    const int want[4][4] = {{224, 224, 224, 255}, {80, 80, 80, 255}, {64, 64, 255, 255}, {192, 255, 192, 255}};
    for (int t = 0; t < 4; t++) {
        const zavBatchVertex &v = fill.vertices[static_cast<size_t>(t * 3)];
        EXPECT_EQ(v.r, want[t][0]) << t;
        EXPECT_EQ(v.g, want[t][1]) << t;
        EXPECT_EQ(v.b, want[t][2]) << t;
        EXPECT_EQ(v.a, want[t][3]) << t;
    }
    // The ceiling triangle sits at the ceiling heights.
    EXPECT_FLOAT_EQ(fill.vertices[9].z, 256.0f);
    EXPECT_FLOAT_EQ(fill.vertices[0].z, 0.0f);

    // Wire outlines in white, the same four triangles.
    const FakeDraw &wire = rhi->draws[1];
    ASSERT_EQ(wire.vertices.size(), 12u);
    for (const zavBatchVertex &v : wire.vertices) {
        EXPECT_EQ(v.r + v.g + v.b + v.a, 4 * 255);
    }

    // A 4-unit normal per sector from its centre.
    const FakeDraw &normals = rhi->draws[2];
    EXPECT_TRUE(normals.bLines);
    // Two vertices for each of the three sectors; the ceiling gets no normal of its own. Sector 0
    // has its centre at x = (0 + 100 + 100) / 3 and y = (0 + 0 + 100) / 3, and as its floor is
    // flat the normal points straight up.
    ASSERT_EQ(normals.vertices.size(), 6u);
    EXPECT_NEAR(normals.vertices[0].x, 200.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(normals.vertices[0].y, 100.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(normals.vertices[1].z - normals.vertices[0].z, 4.0f, 1e-4f);

    // The water sector at its area's water height, translucent blue.
    const FakeDraw &water = rhi->draws[3];
    ASSERT_EQ(water.vertices.size(), 3u);
    for (const zavBatchVertex &v : water.vertices) {
        EXPECT_FLOAT_EQ(v.z, 10.0f);
        EXPECT_EQ(v.r, 32);
        EXPECT_EQ(v.g, 32);
        EXPECT_EQ(v.b, 224);
        EXPECT_EQ(v.a, 128);
    }

    // Wire mode with a pulled-in depth range, then back; culling off for the
    // wide normal lines, then back on.
    const std::vector<std::string> modes = rhi->Calls("polygonmode");
    // The complete lists are compared, so each state must be changed once and put back once.
    // Anything not restored would carry over into whatever is drawn next.
    EXPECT_EQ(modes, (std::vector<std::string>{"polygonmode 1", "polygonmode 0"}));
    EXPECT_EQ(rhi->Calls("depthrange"), (std::vector<std::string>{"depthrange 0 0.999992", "depthrange 0 1"}));
    EXPECT_EQ(rhi->Calls("linewidth"), (std::vector<std::string>{"linewidth 2", "linewidth 1"}));
    EXPECT_EQ(rhi->Last("cull "), "cull 1");
    EXPECT_EQ(rhi->Last("depthmask"), "depthmask 1");
}

TEST_F(SceneDebug, CollisionDisplaySkipsSectorsOutsideTheView) {
    Load(ThreeSectorMap());
    scene.debug.showCollision = true;
    // Everything lies at x <= 200: a plane keeping x >= 1000 culls it all.
    view.planes[VIEW_PLANE_LEFT] = zavVec4(1.0f, 0.0f, 0.0f, -1000.0f);
    scene.FillFrame();
    SceneDebug_DrawCollision(scene, view);
    for (const FakeDraw &d : rhi->draws) {
        // Both no draw at all and a draw with zero vertices count as skipped.
        EXPECT_EQ(d.nVertices, 0);
    }
}

// ---------------------------------------------------------------------------
// Bounds, origins, radii

TEST_F(SceneDebug, ActorBoundsByTypeModelAndRange) {
    Load(ThreeSectorMap());
    view.origin = zavVec3(0.0f, 0.0f, 0.0f);
    NewActor(zavVec3(100.0f, 0.0f, 0.0f));        // no render model: red
    NewActor(zavVec3(0.0f, 200.0f, 0.0f), 4000);  // type 4000: blue
    NewActor(zavVec3(4096.0f, 0.0f, 0.0f));       // out of range

    scene.FillFrame();
    SceneDebug_DrawBounds(scene, view);  // off
    EXPECT_TRUE(rhi->draws.empty());

    scene.debug.showBounds = true;
    scene.FillFrame();
    SceneDebug_DrawBounds(scene, view);
    ASSERT_EQ(rhi->draws.size(), 2u);
    // gameObjectList is newest first.
    EXPECT_EQ(DrawColours()[0], (std::vector<int>{0, 192, 255, 255}));
    EXPECT_EQ(DrawColours()[1], (std::vector<int>{224, 32, 0, 255}));
    // The box is the actor's bounds moved to its origin.
    float minX = 1e9f, maxX = -1e9f;
    for (const zavBatchVertex &v : rhi->draws[1].vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    // The box runs from -8 to 8 around the origin at x = 100, which gives 92 and 108. Taking the
    // extremes avoids depending on the order of the vertices.
    EXPECT_FLOAT_EQ(minX, 92.0f);
    EXPECT_FLOAT_EQ(maxX, 108.0f);
}

TEST_F(SceneDebug, OriginsOfWorldObjectsInRange) {
    Load(ThreeSectorMap());
    NewActor(zavVec3(10.0f, 20.0f, 30.0f));
    NewActor(zavVec3(5000.0f, 0.0f, 0.0f));
    scene.FillFrame();
    // The showOrigins switch is still off here and the origin is drawn all the same: this function
    // does not look at it, and the debug pass decides whether to call it.
    SceneDebug_DrawOrigins(scene, view);
    ASSERT_EQ(rhi->draws.size(), 1u);
    ASSERT_EQ(rhi->draws[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(rhi->draws[0].vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(rhi->draws[0].vertices[1].x, 42.0f);  // 32 units along x
}

TEST_F(SceneDebug, DebugPassCallsOriginsAndNodesOnlyWhenOn) {
    Load(ThreeSectorMap());
    NewActor(zavVec3(10.0f, 20.0f, 30.0f));
    scene.FillFrame();
    SceneDebug_DrawDebug(scene, view);
    EXPECT_TRUE(rhi->draws.empty());
    // The call list is checked as well, so with the switches off the pass may not even change
    // render state.
    EXPECT_TRUE(rhi->calls.empty());

    scene.debug.showOrigins = true;
    scene.FillFrame();
    SceneDebug_DrawDebug(scene, view);
    EXPECT_EQ(rhi->draws.size(), 1u);
}

TEST_F(SceneDebug, ObjectRadiusOfActorsOtherThanThePlayer) {
    Load(ThreeSectorMap());
    zavActor *a = NewActor(zavVec3(50.0f, 60.0f, 70.0f));
    a->SetRadius(16.0f);
    a->SetHeight(40.0f);
    a->SetBaseHeight(24.0f);
    // This actor is in the object list and in range just like the first. If it were not skipped,
    // its circles would add to the two expected below.
    zavActor *player = NewActor(zavVec3(0.0f, 0.0f, 0.0f));
    game.player = nullptr;
    game.verticalOffset = 5.0f;
    scene.debug.showObjectRadius = true;

    // The player is skipped.
    game.player = player;
    scene.FillFrame();
    SceneDebug_DrawObjectRadius(scene, view);
    // This comes before the assertion because a failed ASSERT leaves the test at once. The
    // destructor would then delete an actor that the object list has already removed.
    game.player = nullptr;  // owned by the object list, not the test

    // DrawRadius draws its circle right away: two circles for the one actor.
    ASSERT_EQ(rhi->draws.size(), 2u);
    const zavBatchVertex &outer = rhi->draws[0].vertices[0];
    EXPECT_EQ(outer.r, 255);
    EXPECT_EQ(outer.g, 128);
    EXPECT_FLOAT_EQ(outer.z, 75.0f);  // origin z + vertical offset
    // The first two vertices are the bottom and top of the shape: 70 + 5 = 75 at the bottom, and
    // the actor's height of 40 above it. The inner circle below uses the base height, 24, in the
    // same way.
    EXPECT_FLOAT_EQ(rhi->draws[0].vertices[1].z, 75.0f + 40.0f);
    EXPECT_NEAR(outer.x, 50.0f + 16.0f, 1e-4f);
    const zavBatchVertex &inner = rhi->draws[1].vertices[0];
    EXPECT_EQ(inner.r, 128);
    EXPECT_EQ(inner.g, 255);
    EXPECT_NEAR(inner.x, 50.0f + 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rhi->draws[1].vertices[1].z, 75.0f + 24.0f);
}

TEST_F(SceneDebug, LinkedAreaNodesInFrontOfEverything) {
    Load(ThreeSectorMap());
    // The number of nodes depends on how the tree was built for this map, so it is read from the
    // tree.
    const uint32_t nodes = world.ObjectTree().NumNodes();
    ASSERT_GT(nodes, 0u);
    scene.FillFrame();
    SceneDebug_DrawLinkedAreaNodes(scene, view);
    EXPECT_EQ(rhi->draws.size(), nodes);
    for (const std::vector<int> &c : DrawColours()) {
        EXPECT_EQ(c, (std::vector<int>{64, 128, 255, 255}));
    }
    // A depth range of 0 to 0 puts every fragment at the nearest depth, so the world cannot hide
    // the boxes. The full range must follow.
    EXPECT_EQ(rhi->Calls("depthrange"), (std::vector<std::string>{"depthrange 0 0", "depthrange 0 1"}));

    // The player's own node once more, in red.
    rhi->draws.clear();
    zavFx *player = new zavFx();
    player->SetTreeNode(world.ObjectTree().Root());
    game.player = player;
    scene.FillFrame();
    SceneDebug_DrawLinkedAreaNodes(scene, view);
    // The node is detached before the assertion, so the player no longer refers to the tree when
    // the fixture deletes it, even if the test stops early.
    player->SetTreeNode(nullptr);
    ASSERT_EQ(rhi->draws.size(), nodes + 1);
    // The root is drawn twice, once in blue with the others and once in red at the end, so the red
    // box lies on top.
    EXPECT_EQ(DrawColours().back(), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(SceneDebug, StaticMeshesOfShownCells) {
    writtenMap_s m = ThreeSectorMap();
    writtenStaticMesh_s mesh;
    mesh.origin[0] = 40.0f;
    mesh.origin[1] = 50.0f;
    mesh.flags = STATICMESH_SOLID;
    mesh.radius = 10.0f;
    mesh.height = 20.0f;
    m.cells[0].meshes.push_back(mesh);
    mesh.origin[0] = 300.0f;
    mesh.flags = 0;  // not solid: no radius
    // push_back copies the struct, so the second mesh keeps radius 10 and height 20 and differs
    // only in origin and flags. The missing circle can then only be due to the solid flag.
    m.cells[0].meshes.push_back(mesh);
    Load(m);
    // The cell draws walk the cell list that SetupScene fills, so it has to run after Load and
    // before them.
    scene.SetupScene(view);
    ASSERT_EQ(scene.NumCellQueries(), 1u);
    ASSERT_EQ(scene.cellQueries[0].cell->meshCount, 2u);

    scene.debug.showGridBounds = true;
    scene.FillFrame();
    SceneDebug_DrawGridBounds(scene, view);
    ASSERT_EQ(rhi->draws.size(), 1u);
    EXPECT_EQ(DrawColours()[0], (std::vector<int>{255, 128, 0, 255}));

    rhi->draws.clear();
    scene.debug.showStaticBounds = true;
    scene.FillFrame();
    SceneDebug_DrawStaticBounds(scene, view);
    ASSERT_EQ(rhi->draws.size(), 2u);
    EXPECT_EQ(DrawColours()[1], (std::vector<int>{192, 192, 0, 255}));

    rhi->draws.clear();
    scene.debug.showObjectRadius = true;
    scene.FillFrame();
    SceneDebug_DrawObjectRadius(scene, view);
    ASSERT_EQ(rhi->draws.size(), 1u);
    // The solid mesh stands at x = 40 with radius 10, so its circle starts at 50. Unlike an actor,
    // it gets a single circle.
    EXPECT_NEAR(rhi->draws[0].vertices[0].x, 50.0f, 1e-4f);  // origin x + radius
    EXPECT_FLOAT_EQ(rhi->draws[0].vertices[1].z - rhi->draws[0].vertices[0].z, 20.0f);

    // Out of range: no circle, the bounds stay.
    rhi->draws.clear();
    // The eye is now exactly 4096 from the solid mesh along x, which already counts as out. The
    // second mesh is only 3836 away but is not solid, so it adds nothing.
    view.origin = zavVec3(40.0f + 4096.0f, 50.0f, 0.0f);
    scene.FillFrame();
    SceneDebug_DrawObjectRadius(scene, view);
    EXPECT_TRUE(rhi->draws.empty());
}

TEST_F(SceneDebug, CellDrawsNeedCellsAndReturnWhenOff) {
    Load(ThreeSectorMap());
    scene.SetupScene(view);  // one cell, no meshes
    scene.FillFrame();
    SceneDebug_DrawGridBounds(scene, view);
    scene.FillFrame();
    SceneDebug_DrawStaticBounds(scene, view);
    // The draw list is never cleared in this test, so the check at the end covers the switched-off
    // calls again along with the switched-on ones.
    EXPECT_TRUE(rhi->draws.empty());
    scene.debug.showGridBounds = true;
    scene.debug.showStaticBounds = true;
    scene.FillFrame();
    SceneDebug_DrawGridBounds(scene, view);  // the cell holds no mesh
    scene.FillFrame();
    SceneDebug_DrawStaticBounds(scene, view);
    EXPECT_TRUE(rhi->draws.empty());
}

}  // namespace

// The scene object and its visibility: the eye copy, the water planes, the
// fog easing, the grid walk order, the occlusion policy and culling, static
// mesh acceptance and the translucent sort. No GPU: a recording render
// state with scripted occlusion queries, and maps built in memory.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/world.h"
#include "renderer/fakeRHI.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"
#include "rhi/randomTable.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiOcclusionQuery.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"
#include "support/cameraAccess.h"
#include "support/fakeRHIResources.h"
#include "writers/mapWriter.h"

namespace {

// A query whose answers the test sets.
class ScriptedQuery : public zavFakeRHIOcclusionQuery {
public:
    using zavFakeRHIOcclusionQuery::zavFakeRHIOcclusionQuery;

    // The order of the checks decides the answer. No support gives false, a set skip flag costs
    // one false and clears itself, a query read before and pending again gives false, and one
    // never issued gives true. Past those, the scripted count is stored and compared: with
    // threshold 10, the default 100 samples give false and 0 give true. The culling cases show
    // that true hides a cell.
    bool GetResult(int threshold) override {
        if (!supported)
            return false;
        if (m_bSkipResult) {
            m_bSkipResult = false;
            return false;
        }
        if (m_lastSamples >= 0 && pending)
            return false;
        if (m_bNotIssued)
            return true;
        m_lastSamples = samples;
        return samples <= threshold;
    }
    bool IsSupported() override { return supported; }
    bool IsPending() override { return pending; }
    void Begin() override { begins++; }
    // Ending a query marks it as issued, so the next GetResult can get past the never-issued
    // answer and compare samples.
    void End() override { m_bNotIssued = false; }

    // Puts the query in the state left by an earlier frame without running one. The policy cases
    // pass -1 for a query that was never read, and 0 or more for one that was.
    void SetRead(int lastSamples, float coverage) {
        m_lastSamples = lastSamples;
        m_coverage = coverage;
    }
    // Has the same effect as End but leaves the begins count alone, so culling cases can age a
    // query without faking a draw.
    void SetIssued() { m_bNotIssued = false; }
    // Reads the flag without clearing it, which GetResult would do.
    bool SkipSet() const { return m_bSkipResult; }

    bool supported = true;
    bool pending = false;
    int samples = 100;
    int begins = 0;
};

// Hands out scripted queries and remembers them in creation order, so a test can reach the query
// of one cell by index after SetupScene. The made vector holds plain pointers and deletes nothing.
class SceneRHI : public FakeRHI {
public:
    zavRHIOcclusionQuery *CreateOcclusionQuery() override {
        ScriptedQuery *q = new ScriptedQuery(queryList);
        made.push_back(q);
        return q;
    }
    // The queries are built on this list, so the scene has to let go of them before the fake is
    // destroyed. That is why the tests call ShutdownScene before they reset rhi.
    zavLinkList<zavRefResource> queryList;
    std::vector<ScriptedQuery *> made;
};

// No player, no cheats, no cinematic.
class QuietGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return nullptr; }
    uint32_t CheatFlags() override { return 0; }
    bool CinematicRunning() override { return false; }
    int SessionTime() override { return 0; }
};

// The world sizes its grid from the static meshes: withExtent puts a small
// mesh in the first and last cell so the grid spans the cells.
writtenMap_s GridMap(int columns, int rows, float cellSize, bool withExtent = false) {
    writtenMap_s m;
    m.columns = columns;
    m.rows = rows;
    m.cells.resize(static_cast<size_t>(columns * rows));
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            // Cells are stored row by row: in a grid 3 columns wide, column 2 of row 1 is cell 1 *
            // 3 + 2 = 5.
            writtenCell_s &cell = m.cells[static_cast<size_t>(r * columns + c)];
            cell.min[0] = c * cellSize;
            cell.min[1] = r * cellSize;
            cell.max[0] = (c + 1) * cellSize;
            cell.max[1] = (r + 1) * cellSize;
        }
    }
    // The smallest geometry that loads: one dry triangle over the grid.
    const float w = columns * cellSize, h = rows * cellSize;
    m.vertices = {{0, 0, 0, 256}, {w, 0, 0, 256}, {w, h, 0, 256}};
    m.areas.resize(1);
    m.sectors.resize(1);
    m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
    m.actors.resize(1);
    if (withExtent) {
        // The box is one unit wide and sits at the grid's origin first. The same record is then
        // moved to w - 1, h - 1, so on a 3 by 3 grid of 100-unit cells it reaches from 299 to 300,
        // the far edge.
        writtenStaticMesh_s corner;
        corner.boundsMin[0] = corner.boundsMin[1] = 0;
        corner.boundsMax[0] = corner.boundsMax[1] = 1;
        m.cells.front().meshes.push_back(corner);
        corner.origin[0] = w - 1;
        corner.origin[1] = h - 1;
        m.cells.back().meshes.push_back(corner);
    }
    return m;
}

// Planes that every box passes; the near plane's normal sets the walk order.
void OpenPlanes(zavRenderView &v, float nx, float ny) {
    // With a zero normal and w of 1 the plane equation gives 1 at every point, so the position of
    // a box has no influence on these planes.
    for (zavVec4 &p : v.planes) {
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // Only the direction matters to the walk: the larger of nx and ny, with its sign, picks the
    // main axis, and the other one picks which side comes first across it.
    v.planes[VIEW_PLANE_NEAR] = zavVec4(nx, ny, 0.0f, 1.0f);
}

// Runs each case on the global renderScene with a map built in memory and a fake render state.
// Because the scene, the camera and the cvars outlive a case, the constructor sets the fields the
// cases read and the destructor undoes what they may have left behind. A test calls Load first,
// then SetupScene if it needs cell queries, and then the pass it checks.
class Scene : public ::testing::Test {
protected:
    Scene() : m_savedState(rhiState) {
        // The cases count on queries on, the default; a suite before that made
        // a GL context with no config file on a software GL ran the package's
        // safe-mode settings, which turn them off.
        Cvar_Set("r_useocclusionquery", "1");
        rhiMatrixStack.Init();
        scene.SetRecordSource(&game);
        scene.SetWorld(&world);
        // The scene is global, so debug switches such as showCollision would otherwise carry over
        // from the case that ran before.
        scene.debug = zavSceneDebug();
        scene.passMode = SCENE_PASS_NORMAL;
        scene.areaMask = 0xFF;
        scene.viewSector = nullptr;
        scene.viewHeight = 0.0f;
        scene.fogFar = scene.fogNear = scene.skyHeight = 0.0f;
        scene.fogColor = zavVec3(0, 0, 0);
        scene.numVisibleCells = scene.numVisibleMeshes = 0;
    }
    // Takes things down from user to owner. A case that never loaded, or that reset rhi at the end
    // of its loop, gets a new fake here so that ShutdownScene still runs with a render state in
    // place.
    ~Scene() override {
        if (!rhi) {
            rhi = std::make_unique<SceneRHI>();
        }
        scene.ShutdownScene();
        // The record source is a member of this fixture and is about to be destroyed, so the
        // global scene must not keep its address.
        scene.SetRecordSource(nullptr);
        rhi.reset();
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        // Restored only after the fake is gone, so that the state found at the start is what the
        // next suite sees.
        rhiState = m_savedState;
        Cvar_Set("r_useocclusionquery", "1");
        zavCameraTestAccess::Fields(camera).active = false;
        // One fog case points this at a sector of the map, which is unloaded by now.
        zavCameraTestAccess::Fields(camera).drawDistanceSource = nullptr;
    }

    // Loads without a render state (no GPU buffers), then puts the fake in.
    void Load(const writtenMap_s &m) {
        rhiState = nullptr;
        const std::string bytes = WriteMap(m);
        // ASSERT_TRUE returns from the enclosing function, which is why Load returns void. On a
        // failed load the fake is not created.
        ASSERT_TRUE(world.LoadMapBuffer("scene.map", bytes.data(), static_cast<int>(bytes.size())));
        // Assignment builds the new fake before it destroys an old one, so a test that loads in a
        // loop resets rhi itself before the next Load.
        rhi = std::make_unique<SceneRHI>();
    }

    // A reference to the global, not a scene of its own. Its initializer runs before the
    // constructor body, which already uses it.
    zavRenderScene &scene = renderScene;
    QuietGame game;
    std::unique_ptr<SceneRHI> rhi;

private:
    // Borrowed from whoever set it; the fixture only puts it back.
    zavRHIState *m_savedState;
};

// ---------------------------------------------------------------------------
// The eye copy

TEST(SceneSetupView, CopiesTheEyeAndNegatesPitchAndRoll) {
    struct Case {
        float pitch, roll, wantPitch, wantRoll;
    };
    // The second row shows plain negation of both angles. The third needs the wrap: 4 becomes -4,
    // which is below -pi, so a full turn is added and about 2.283 comes out.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, -0.25f, -0.5f, 0.25f},
        {4.0f, 0.0f, -4.0f + 6.2831855f, 0.0f},  // -4 wraps into [-pi, pi]
    };
    for (const Case &c : cases) {
        zavRenderView src;
        src.fov = 70.0f;
        src.zNear = 0.1f;
        src.zFar = 512.0f;
        src.width = 640.0f;
        src.height = 480.0f;
        src.aspect = 4.0f / 3.0f;
        src.yaw = 1.0f;
        src.origin = zavVec3(1, 2, 3);
        src.pitch = c.pitch;
        src.roll = c.roll;
        zavRenderScene &s = renderScene;
        s.SetupView(src, zavQuat());
        EXPECT_FLOAT_EQ(s.view.fov, 70.0f);
        EXPECT_FLOAT_EQ(s.view.zFar, 512.0f);
        EXPECT_FLOAT_EQ(s.view.aspect, 4.0f / 3.0f);
        EXPECT_EQ(s.view.origin, zavVec3(1, 2, 3));
        EXPECT_FLOAT_EQ(s.view.yaw, 1.0f);
        EXPECT_NEAR(s.view.pitch, c.wantPitch, 1e-5f) << c.pitch;
        EXPECT_NEAR(s.view.roll, c.wantRoll, 1e-5f) << c.roll;
    }
}

TEST(SceneSetupView, RotationIsPitchThenYawThenExtra) {
    zavRenderView src;
    src.yaw = 0.0f;
    src.pitch = 0.0f;
    renderScene.SetupView(src, zavQuat());
    // Yaw 0 turns half a turn about z: (0, 0, sin(pi/2), cos(pi/2)).
    EXPECT_NEAR(renderScene.view.rotation.z, 1.0f, 1e-6f);
    EXPECT_NEAR(renderScene.view.rotation.w, 0.0f, 1e-6f);

    // Pitch a about x, then yaw: (sin(a/2), 0, 0, cos(a/2)) x (0, 0, 1, 0).
    src.pitch = 0.6f;
    renderScene.SetupView(src, zavQuat());
    // Quaternions use half the angle, so 0.6 gives the sine and cosine of 0.3. In the product, the
    // pitch x times the yaw z lands in y with a minus sign, and the pitch w times the yaw z lands
    // in z, which leaves (0, -s, c, 0).
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    const zavQuat &q = renderScene.view.rotation;
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, -s, 1e-6f);
    EXPECT_NEAR(q.z, c, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);

    // An extra quarter turn about z multiplies on the right.
    src.pitch = 0.0f;
    // The sine and cosine of 45 degrees, half of the quarter turn. Multiplying (0, 0, 1, 0) by (0,
    // 0, h, h) gives z = 1 * h and w = -(1 * h), hence the negative w below.
    const float h = std::sqrt(0.5f);
    renderScene.SetupView(src, zavQuat(0.0f, 0.0f, h, h));
    EXPECT_NEAR(renderScene.view.rotation.z, h, 1e-6f);
    EXPECT_NEAR(renderScene.view.rotation.w, -h, 1e-6f);
}

// ---------------------------------------------------------------------------
// Occlusion policy

TEST(SceneOcclusionPolicy, DecidesFromSupportPendingAndCoverage) {
    // Declared outside the loop so that it outlives the queries, which are built on it and
    // destroyed at the end of each pass.
    zavLinkList<zavRefResource> list;
    struct Case {
        const char *name;
        bool supported, pending;
        int lastSamples;
        float coverage, unit, multiplier;
        bool forceRandom;  // compare with the table's next entry
        bool want;
    };
    // The rows follow the order of precedence: support first, then a pending result, then the unit
    // and the coverage. Pending blocks a new query only when an earlier result exists; with
    // lastSamples at -1 the query still goes out.
    const Case cases[] = {
        {"unsupported", false, false, -1, 0.0f, 0.01f, 10.0f, false, false},
        {"read and still pending", true, true, 10, 0.0f, 0.01f, 10.0f, false, false},
        {"pending but never read", true, true, -1, 0.0f, 0.01f, 10.0f, false, true},
        {"unit 0 issues every frame", true, false, 10, 1.0f, 0.0f, 10.0f, false, true},
        {"negative unit issues", true, false, 10, 1.0f, -1.0f, 10.0f, false, true},
        {"no coverage issues", true, false, 10, 0.0f, 0.01f, 10.0f, false, true},
        {"full coverage draws", true, false, 10, 1.0f, 0.01f, 10.0f, true, false},
    };
    for (const Case &c : cases) {
        ScriptedQuery q(list);
        q.supported = c.supported;
        q.pending = c.pending;
        q.SetRead(c.lastSamples, c.coverage);
        bool want = c.want;
        // The expected answer has to be worked out before ShouldIssueQuery runs, because that call
        // may take the entry and move the cursor. A cursor at the end of the table stands for
        // entry 0.
        if (c.forceRandom) {
            const int cursor = zavRandomTable::Cursor() >= zavRandomTable::SIZE ? 0 : zavRandomTable::Cursor();
            // The 1.0 is the row's coverage and 0.1 is its multiplier 10 times its unit 0.01. An
            // entry of 0.05 would issue the query, an entry of 0.5 would not.
            want = zavRandomTable::Entry(cursor) * 1.0f < 0.1f;
        }
        EXPECT_EQ(zavRenderScene::ShouldIssueQuery(c.multiplier, c.unit, &q), want) << c.name;
        // Leaves out the refusals that come from missing support or from a result still on its
        // way. A query held back by the random draw must have its skip flag set, so that its next
        // GetResult answers false and the cell stays visible.
        if (!want && c.supported && !(c.pending && c.lastSamples >= 0)) {
            EXPECT_TRUE(q.SkipSet()) << c.name << ": the frame between counts as visible";
        }
    }
    // A missing query is refused rather than read.
    EXPECT_FALSE(zavRenderScene::ShouldIssueQuery(10.0f, 0.01f, nullptr));
}

// ---------------------------------------------------------------------------
// Water planes

writtenMap_s WaterMap() {
    // Two separate triangles, each in its own water area with the surface at 10. The first has its
    // floor at 0 and so a depth of 10, the second at -20 and so a depth of 30. Area 0 stays dry.
    // The cases change one height or flag to get the variant they need.
    writtenMap_s m = GridMap(1, 1, 1024.0f);
    m.vertices = {{0, 0, 0, 256},     {100, 0, 0, 256},   {100, 100, 0, 256},
                  {200, 0, -20, 256}, {300, 0, -20, 256}, {300, 100, -20, 256}};
    m.areas.resize(3);
    m.areas[1].flags = AAF_WATER;
    m.areas[1].values[zavArea::WATER_HEIGHT] = 10.0f;
    m.areas[2].flags = AAF_WATER;
    m.areas[2].values[zavArea::WATER_HEIGHT] = 10.0f;
    m.sectors.resize(2);
    m.sectors[0].area = 1;
    m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
    m.sectors[1].area = 2;
    m.sectors[1].v[0] = 3, m.sectors[1].v[1] = 4, m.sectors[1].v[2] = 5;
    return m;
}

// Covers both ways for an area to drop out: area 1 loses its water flag, while area 2 keeps it but
// carries the extra bit that rules out a plane.
TEST_F(Scene, MapWithoutWaterHasNoPlanes) {
    writtenMap_s m = WaterMap();
    m.areas[1].flags = 0;
    m.areas[2].flags = AAF_WATER | 0x1000000;  // no water effects there
    Load(m);
    scene.BuildWaterPlanes();
    EXPECT_EQ(scene.waterPlanes.CurrentLength(), 0u);
}

TEST_F(Scene, WaterUnderACeilingGivesNoPlane) {
    writtenMap_s m = WaterMap();
    // Takes the second area out of play, so a count of 0 can only come from the ceiling over the
    // first.
    m.areas[2].flags = 0;
    m.sectors[0].flags = AAF_CEILING;
    // The first three vertices are the corners of sector 0, so the whole sector has its ceiling
    // under the water.
    for (int i = 0; i < 3; i++) {
        m.vertices[static_cast<size_t>(i)].ceilingZ = 5.0f;  // below the water height 10
    }
    Load(m);
    scene.BuildWaterPlanes();
    EXPECT_EQ(scene.waterPlanes.CurrentLength(), 0u);
}

TEST_F(Scene, OneWaterPlaneCoversItsSectorsDownToTheirDepth) {
    writtenMap_s m = WaterMap();
    m.areas[2].values[zavArea::WATER_HEIGHT] = 50.0f;  // a different height: no merge
    Load(m);
    scene.BuildWaterPlanes();
    // An assertion rather than an expectation, since the lines below index both planes.
    ASSERT_EQ(scene.waterPlanes.CurrentLength(), 2u);
    const waterPlane_s &p = scene.waterPlanes[0];
    // The plane refers to the world's own area record, so it is only meaningful while this map
    // stays loaded.
    EXPECT_EQ(p.area, &world.Areas()[1]);
    EXPECT_EQ(p.bounds.min, zavVec3(-5, -5, -5));  // depth 10 below water at 10, widened by 5
    EXPECT_EQ(p.bounds.max, zavVec3(105, 105, 15));
    EXPECT_EQ(p.normal, zavVec3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.dist, 10.0f);
    // Second area: floors at -20 under water at 50 -> depth 70.
    EXPECT_FLOAT_EQ(scene.waterPlanes[1].bounds.min.z, 50.0f - 70.0f - 5.0f);
}

TEST_F(Scene, PlanesAtTheSameHeightShareTheirDepthRange) {
    Load(WaterMap());
    scene.BuildWaterPlanes();
    ASSERT_EQ(scene.waterPlanes.CurrentLength(), 2u);
    const waterPlane_s &a = scene.waterPlanes[0];
    const waterPlane_s &b = scene.waterPlanes[1];
    // a: [0, 10] widened to [-5, 15]; b: [-20, 10] merged with a to
    // [-20, 15], then widened to [-25, 20]; a took the merged range too.
    EXPECT_FLOAT_EQ(b.bounds.min.z, -25.0f);
    EXPECT_FLOAT_EQ(b.bounds.max.z, 20.0f);
    // Plane a was widened before b was built. It then takes over the merged range as it is,
    // without a second widening, so it ends 5 units short of b at both ends.
    EXPECT_FLOAT_EQ(a.bounds.min.z, -20.0f);
    EXPECT_FLOAT_EQ(a.bounds.max.z, 15.0f);
}

// ---------------------------------------------------------------------------
// Fog

TEST_F(Scene, FogSwitchesAtOnceOrEasesByTheTransitionTime) {
    struct Case {
        float time;
        float wantFar;
    };
    // Zero and negative times both jump straight to the target. With a time of 1, this one step
    // covers a fifteenth of the way: from 0 towards 1000, that is about 66.67.
    const Case cases[] = {{0.0f, 1000.0f}, {-1.0f, 1000.0f}, {1.0f, 1000.0f * 0.06666667f}};
    for (const Case &c : cases) {
        writtenMap_s m = GridMap(1, 1, 1024.0f);
        m.vertices = {{0, 0, 0, 256}, {1024, 0, 0, 256}, {1024, 1024, 0, 256}};
        m.areas.resize(1);
        m.areas[0].values[3] = 1000.0f;  // fog far
        m.areas[0].values[6] = c.time;   // fog transition time
        // A full byte is a colour of 1.0, so the red expected below is the same fraction as the
        // distance: 1.0 after a jump, about 0.067 after the eased step.
        m.areas[0].bytes[0] = 255;       // fog red
        m.areas[0].bytes[6] = 0x3;       // group mask
        m.sectors.resize(1);
        m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
        Load(m);
        // Starting from zero makes the eased value equal to the fraction covered, and keeps the
        // result of the previous row out of this one.
        scene.fogFar = 0.0f;
        scene.fogColor = zavVec3(0, 0, 0);
        zavCameraTestAccess::Fields(camera).active = true;
        // The active camera supplies the view sector through this field. With a sector found,
        // viewHeight takes the eye's z of 40; the next test shows it stay at 0 without one.
        zavCameraTestAccess::Fields(camera).drawDistanceSource = &world.Sectors()[0];
        zavRenderView v;
        v.origin = zavVec3(900, 100, 40);
        scene.FillFrame();
        // Has to come before SetupEnvironment, which takes the fog and the area mask from the
        // sector found here.
        scene.SetupViewSector(v);
        EXPECT_FLOAT_EQ(scene.viewHeight, 40.0f);
        scene.FillFrame();
        scene.SetupEnvironment(v);
        EXPECT_NEAR(scene.fogFar, c.wantFar, 1e-2f) << c.time;
        EXPECT_NEAR(scene.fogColor.x, c.wantFar / 1000.0f, 1e-5f) << c.time;
        EXPECT_EQ(scene.areaMask, 0x3u);
        // The material side must see the value after easing, not the target stored in the area.
        EXPECT_FLOAT_EQ(materialEnvironment.fogFar, scene.fogFar);
        zavCameraTestAccess::Fields(camera).active = false;
        // Cleared before UnloadMap, because it points into the sectors of the map that is about to
        // go.
        zavCameraTestAccess::Fields(camera).drawDistanceSource = nullptr;
        scene.ShutdownScene();
        rhi.reset();
        world.UnloadMap();
    }
}

TEST_F(Scene, WithoutSectorFogKeepsItsValuesAndNearFollowsZNear) {
    Load(GridMap(1, 1, 1024.0f));
    scene.fogFar = 0.0f;
    // An unlikely starting value, so that 0.25 at the end proves fogNear was written from zNear
    // and not left over.
    scene.fogNear = 77.0f;
    zavRenderView v;
    v.zNear = 0.25f;
    scene.FillFrame();
    scene.SetupViewSector(v);
    EXPECT_EQ(scene.viewSector, nullptr);
    EXPECT_FLOAT_EQ(scene.viewHeight, 0.0f);
    scene.FillFrame();
    scene.SetupEnvironment(v);
    EXPECT_EQ(scene.areaMask, 0xFFu);
    EXPECT_FLOAT_EQ(scene.fogNear, 0.25f);
}

// ---------------------------------------------------------------------------
// Grid walk

TEST_F(Scene, GridIsWalkedFrontToBackForEachDirection) {
    struct Case {
        const char *name;
        float nx, ny;
        std::vector<std::pair<int, int>> want;  // (column, row)
    };
    // The eye is in cell (1, 1). For +x the walk finishes a row before it changes rows, and within
    // a row takes the eye's column, then the one ahead, then the one behind: 1, 2, 0. Rows follow
    // the sign of ny, so 0.2 gives 1, 2, 0. A cross component of exactly 0 counts as negative,
    // which is why -x visits rows 1, 0, 2.
    const Case cases[] = {
        {"+x", 1, 0.2f, {{1, 1}, {2, 1}, {0, 1}, {1, 2}, {2, 2}, {0, 2}, {1, 0}, {2, 0}, {0, 0}}},
        {"-x", -1, 0, {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {0, 0}, {2, 0}, {1, 2}, {0, 2}, {2, 2}}},
        {"+y", 0, 1, {{1, 1}, {1, 2}, {1, 0}, {0, 1}, {0, 2}, {0, 0}, {2, 1}, {2, 2}, {2, 0}}},
        {"-y", 0.3f, -1, {{1, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {2, 2}, {0, 1}, {0, 0}, {0, 2}}},
    };
    Load(GridMap(3, 3, 100.0f, true));
    for (const Case &c : cases) {
        zavRenderView v;
        // At 100 units a cell, 150 falls in column 1 and row 1, the middle of the grid, so there
        // are cells ahead and behind in each direction.
        v.origin = zavVec3(150, 150, 10);
        OpenPlanes(v, c.nx, c.ny);
        std::vector<std::pair<int, int>> got;
        // The callback captures nothing; the vector it fills travels through the ctx pointer
        // instead.
        scene.ForEachCellInOrder(
            v,
            [](void *ctx, int column, int row) {
                static_cast<std::vector<std::pair<int, int>> *>(ctx)->push_back({column, row});
            },
            &got);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(Scene, CollisionViewWalksNothing) {
    Load(GridMap(3, 3, 100.0f));
    // Not reset here, as the fixture's constructor clears the debug switches for the next case.
    scene.debug.showCollision = true;
    zavRenderView v;
    OpenPlanes(v, 1, 0);
    int calls = 0;
    scene.ForEachCellInOrder(
        v, [](void *ctx, int, int) { ++*static_cast<int *>(ctx); }, &calls);
    EXPECT_EQ(calls, 0);
}

// A view outside the map (through a wall, far beyond it, in no sector) walks
// each cell once and accepts no cell twice: its work is bounded by the map.
TEST_F(Scene, AViewOutsideTheMapVisitsEachCellOnce) {
    Load(GridMap(3, 3, 100.0f, true));
    zavRenderView setup;
    scene.SetupScene(setup);
    // With queries on, the never-issued ones would hide cells and the count below would say
    // nothing about double visits. The fixture's destructor turns them back on.
    Cvar_Set("r_useocclusionquery", "0");
    const struct {
        const char *name;
        zavVec3 eye;
        float nx, ny;
    } cases[] = {
        {"just past the east edge", zavVec3(300.5f, 150, 10), 1, 0},
        {"far east looking back", zavVec3(1e7f, 150, 10), -1, 0},
        {"far south-west", zavVec3(-1e9f, -1e9f, 10), 0.3f, 1},
        {"above the map", zavVec3(150, 150, 1e6f), 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavRenderView v;
        v.origin = c.eye;
        OpenPlanes(v, c.nx, c.ny);
        std::vector<std::pair<int, int>> visited;
        scene.ForEachCellInOrder(
            v,
            [](void *ctx, int column, int row) {
                static_cast<std::vector<std::pair<int, int>> *>(ctx)->push_back({column, row});
            },
            &visited);
        // std::unique only finds equal neighbours, so the list is sorted first. Nine entries
        // without a repeat on a 3 by 3 grid mean one visit to each cell.
        std::sort(visited.begin(), visited.end());
        EXPECT_EQ(visited.size(), 9u);
        EXPECT_EQ(std::unique(visited.begin(), visited.end()), visited.end());
        scene.numVisibleCells = 0;
        scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
        // Only an upper limit: the point is that no cell is counted twice, not how many pass the
        // planes.
        EXPECT_LE(scene.numVisibleCells, 9u);
    }
}

// ---------------------------------------------------------------------------
// Occlusion culling of cells

TEST_F(Scene, UnissuedQueriesCullFarCellsUntilTheyHaveAResult) {
    Load(GridMap(5, 1, 100.0f, true));
    zavRenderView v;
    scene.SetupScene(v);
    // One query per cell, made by SetupScene. The cases below rely on it when they pick queries by
    // cell number.
    ASSERT_EQ(scene.NumCellQueries(), 5u);
    v.origin = zavVec3(50, 50, 10);
    OpenPlanes(v, 1, 0);

    // No query has been issued, so GetResult answers true and the cells it is asked about are
    // hidden. The eye's cell 0 and its neighbour 1 are accepted all the same, which leaves 2 of
    // the 5.
    scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
    EXPECT_EQ(scene.numVisibleCells, 2u) << "own cell and its neighbour only";

    scene.numVisibleCells = 0;
    Cvar_Set("r_useocclusionquery", "0");
    scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
    EXPECT_EQ(scene.numVisibleCells, 5u) << "occlusion off culls nothing";
    Cvar_Set("r_useocclusionquery", "1");

    // From here on the answer depends on the samples. The default of 100 keeps a cell visible, so
    // only a query whose count is changed can hide one.
    for (ScriptedQuery *q : rhi->made) {
        q->SetIssued();
    }
    rhi->made[4]->samples = 0;  // the far cell was hidden
    scene.numVisibleCells = 0;
    scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
    EXPECT_EQ(scene.numVisibleCells, 4u);
}

// The counterpart to the case above: these queries were never issued either, but missing support
// is checked first and answers false. All 5 cells stay, where supported queries would leave 2.
TEST_F(Scene, UnsupportedQueriesCullNothing) {
    Load(GridMap(5, 1, 100.0f, true));
    zavRenderView v;
    scene.SetupScene(v);
    for (ScriptedQuery *q : rhi->made) {
        q->supported = false;
    }
    v.origin = zavVec3(50, 50, 10);
    OpenPlanes(v, 1, 0);
    scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
    EXPECT_EQ(scene.numVisibleCells, 5u);
}

// ---------------------------------------------------------------------------
// The query pass

// A render context that reports occlusion queries as supported or not.
class QueryContext : public zavFakeRHIContext {
public:
    void Init() override {}
    // Hardware support is asked of the context here, apart from the support flag each query
    // reports for itself.
    bool SupportsOcclusionQuery() const override { return supported; }
    bool supported = true;
};

TEST_F(Scene, TheQueryPassQueriesEveryCellAwayFromTheEyeWhenQueriesWork) {
    struct Case {
        const char *name;
        bool supported;
        const char *useQueries;
        int passMode;
        int begins;  // cells 1..4: the eye's own cell is never queried
    };
    const Case cases[] = {
        {"queries work", true, "1", SCENE_PASS_NORMAL, 4},
        {"no hardware support", false, "1", SCENE_PASS_NORMAL, 0},
        {"switched off", true, "0", SCENE_PASS_NORMAL, 0},
    };
    // The replacement lives on this test's stack, so the global pointer must be put back before
    // the test returns.
    zavRHIContext *savedContext = rhiContext;
    QueryContext context;
    rhiContext = &context;
    Cvar_Set("r_maxocclusionunit", "0");  // every query that is not pending goes out
    for (const Case &c : cases) {
        Load(GridMap(5, 1, 100.0f, true));
        zavRenderView v;
        scene.SetupScene(v);
        v.origin = zavVec3(50, 50, 10);
        OpenPlanes(v, 1, 0);
        // Set after SetupScene, so the queries exist in each row and a count of 0 means that the
        // pass held them back.
        context.supported = c.supported;
        Cvar_Set("r_useocclusionquery", c.useQueries);
        scene.IssueOcclusionQueries(v);
        int begins = 0;
        for (ScriptedQuery *q : rhi->made) {
            begins += q->begins;
        }
        EXPECT_EQ(begins, c.begins) << c.name;
        // One solid box per query.
        EXPECT_EQ(static_cast<int>(rhi->draws.size()), c.begins) << c.name;
        // Switched back on before the next row loads and sets up its scene, so a row that turns
        // queries off does not affect the one after it.
        Cvar_Set("r_useocclusionquery", "1");
        scene.ShutdownScene();
        rhi.reset();
        world.UnloadMap();
    }
    Cvar_Set("r_maxocclusionunit", "0.01");
    rhiContext = savedContext;
}

// ---------------------------------------------------------------------------
// Static meshes

TEST_F(Scene, StaticMeshesAreAcceptedByMaskModelAndCinematicFlag) {
    struct Case {
        const char *name;
        uint32_t drawMask, flags;
        bool hasModel;
        uint32_t areaMask;
        int cameraState;
        uint32_t cameraFlags;
        uint32_t want;
    };
    // A mesh group of 2 shares no bit with an area mask of 1, so that mesh is refused. Flag 0x4
    // hides a mesh only while the camera state is 3, and CINF_CULL lifts that again; in state 1
    // the flag has no effect.
    const Case cases[] = {
        {"plain", 1, 0, true, 0xFF, 0, 0, 1},
        {"no model", 1, 0, false, 0xFF, 0, 0, 0},
        {"group not drawn", 2, 0, true, 0x1, 0, 0, 0},
        {"hidden in camera view", 1, 0x4, true, 0xFF, 3, 0, 0},
        {"camera view with cull flag", 1, 0x4, true, 0xFF, 3, CINF_CULL, 1},
        {"camera not viewing", 1, 0x4, true, 0xFF, 1, 0, 1},
    };
    for (const Case &c : cases) {
        writtenMap_s m = GridMap(1, 1, 1024.0f);
        writtenStaticMesh_s mesh;
        mesh.drawMask = c.drawMask;
        mesh.flags = c.flags;
        // The map is built without extent meshes, so this is the only mesh in the cell and the
        // visible count can only be 0 or 1.
        m.cells[0].meshes.push_back(mesh);
        Load(m);
        zavStaticMesh &sm = world.GridCells()[0].meshes[0];
        // Whether loading gave the mesh a model is left open; these two branches force the state
        // the row asks for. The reference is released before the pointer is cleared, or the count
        // would stay one too high.
        if (!c.hasModel && sm.model != nullptr) {
            sm.model->Release();
            sm.model = nullptr;
        }
        if (c.hasModel && sm.model == nullptr) {
            zavHalvoModel *model = new zavHalvoModel("test.bin");
            // The mesh holds a counted reference to its model, so the hand-made one needs its
            // count raised before it is stored.
            model->AddRef();
            sm.model = model;
        }
        zavRenderView v;
        scene.SetupScene(v);
        // Puts the eye inside the only cell. The eye's own cell is not culled by its query, so the
        // result depends on the mesh rules alone.
        v.origin = zavVec3(50, 50, 10);
        OpenPlanes(v, 1, 0);
        scene.areaMask = c.areaMask;
        zavCameraTestAccess::Fields(camera).state = c.cameraState;
        zavCameraTestAccess::Fields(camera).flags = c.cameraFlags;
        scene.numVisibleMeshes = 0;
        scene.FillFrame();
        scene.VisitGrid(v, &zavRenderScene::AddCellMeshes);
        EXPECT_EQ(scene.numVisibleMeshes, c.want) << c.name;
        // The fixture's destructor resets other camera fields but not these two, so they are put
        // back by hand for the cases that follow.
        zavCameraTestAccess::Fields(camera).state = 0;
        zavCameraTestAccess::Fields(camera).flags = 0;
        scene.ShutdownScene();
        rhi.reset();
        world.UnloadMap();
    }
}

// ---------------------------------------------------------------------------
// Sorting

TEST(SceneSort, TranslucentListsDrawFarthestFirst) {
    // The boxes are the same and centred on zero, so only the translation in each record's matrix
    // sets them apart. From an eye at the origin the distances are 10, 300 and 50, and farthest
    // first gives the surfaces 1, 2, 0.
    modelSurface_s surfaces[3];
    for (modelSurface_s &s : surfaces) {
        const float b[6] = {-1, -1, -1, 1, 1, 1};
        std::copy(b, b + 6, s.bounds);
    }
    zavRenderView eye;
    eye.origin = zavVec3(0, 0, 0);
    zavDrawList list;
    list.Init(SCENE_STACK_STEP);
    const float xs[3] = {10.0f, 300.0f, 50.0f};
    for (int i = 0; i < 3; i++) {
        drawSurface_s *d = list.Alloc();
        *d = drawSurface_s();
        d->pSurface = &surfaces[i];
        // Element 12 holds the x translation of the matrix.
        d->matrix.m[12] = xs[i];
        // Each record carries its own view, and the sort measures distance from that view's eye,
        // so the pointer must be set before sorting.
        d->view = &eye;
    }
    zavRenderScene::SortList(list, SORT_TRANSLUCENT);
    EXPECT_EQ(list[0].pSurface, &surfaces[1]);
    EXPECT_EQ(list[1].pSurface, &surfaces[2]);
    EXPECT_EQ(list[2].pSurface, &surfaces[0]);
}

TEST(SceneSort, ASingleRecordIsLeftAlone) {
    modelSurface_s surface;
    zavDrawList list;
    list.Init(SCENE_STACK_STEP);
    drawSurface_s *d = list.Alloc();
    *d = drawSurface_s();
    d->pSurface = &surface;  // no view: a sort would read it
    zavRenderScene::SortList(list, SORT_TRANSLUCENT);
    EXPECT_EQ(list.CurrentLength(), 1u);
}

// The box starts inside out, with its minimum at 1e30 and its maximum at -1e30, so the first point
// added replaces both: x = 5 would give a box from 5 to 5. A box starting at zero would wrongly
// take in the origin.
TEST(SceneLists, NewEntryHasIdentityMatrixAndEmptyBox) {
    drawSurface_s d;
    EXPECT_EQ(d.matrix.m[0], 1.0f);
    EXPECT_EQ(d.matrix.m[15], 1.0f);
    EXPECT_EQ(d.color, zavVec4(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(d.bounds.min.x, 1e30f);
    EXPECT_FLOAT_EQ(d.bounds.max.x, -1e30f);
    waterPlane_s w;
    EXPECT_FLOAT_EQ(w.bounds.min.z, 1e30f);
    EXPECT_FLOAT_EQ(w.dist, 0.0f);
}

}  // namespace

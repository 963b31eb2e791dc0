// The sky passes: the sun's position, the sky projection and layer planes,
// the cloud layer geometry, the sun's visibility easing and the light-scatter
// source's state sequence, on a recording render state; then the shipped
// sunspot and black programs on a real OpenGL context (skipped without one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/session.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "renderer/batchedVertices.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordShader.h"
#include "scene/sceneSky.h"
#include "support/fakeRHIResources.h"
#include "writers/mapWriter.h"

namespace {

// Writes the state changes the passes make to the log.
class RecRHI : public FakeRHI {
public:
    // log is declared before manager, so it already exists when the manager takes its address.
    // Compile logging is off, which keeps the program lookups made while setting up a test out of
    // the log; NoViewSectorTouchesNothing relies on that when it expects an empty log.
    RecRHI() : manager(&log, false) { rhiShaderManager = &manager; }
    // The base class still gets the call, so its own blend handling keeps working beside the log.
    // A bool goes through to_string as an int and reads "0" or "1".
    void SetBlend(bool e) override {
        FakeRHI::SetBlend(e);
        log.push_back("blend " + std::to_string(e));
    }
    void SetDepthTest(bool e) override { log.push_back("depthtest " + std::to_string(e)); }
    void SetDepthMask(int v) override { log.push_back("depthmask " + std::to_string(v)); }
    void SetColorMask(int v) override { log.push_back("colormask " + std::to_string(v)); }
    void SetCull(bool e) override { log.push_back("cull " + std::to_string(e)); }
    void SetBlendFunc(int s, int d) override {
        log.push_back("blendfunc " + std::to_string(s) + " " + std::to_string(d));
    }
    void SetClearColor(float r, float g, float b, float a) override {
        log.push_back("clearcolor " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
    }
    void Clear(int bits) override { log.push_back("clear " + std::to_string(bits)); }
    void SetViewport(int x, int y, int w, int h) override {
        log.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    }
    void ResetViewport() override { log.push_back("resetviewport"); }
    // The target is logged by its size, which is how the tests recognise the 64x48 target of the
    // fixture without comparing pointers.
    void BindRenderTarget(zavRHIRenderTarget *t) override {
        log.push_back("target " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }
    void UnbindRenderTarget() override { log.push_back("untarget"); }
    void ResetTextureBinding() override {
        FakeRHI::ResetTextureBinding();
        log.push_back("resettextures");
    }
    // The base call fills rhi.draws with the geometry; the log keeps just the vertex count, to
    // place the draw among the state changes. The sun's quad shows as "draw 4", a cloud layer
    // would show as "draw 12".
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int c, int s, int is) override {
        FakeRHI::DrawElements(bLines, v, i, nv, ni, c, s, is);
        log.push_back("draw " + std::to_string(nv));
    }

    Log log;
    RecShaderManager manager;
};

// Stands in for the game behind the scene. Tests flip cinematic and then call FillFrame again
// before they draw.
class SkyGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return nullptr; }
    uint32_t CheatFlags() override { return 0; }
    bool CinematicRunning() override { return cinematic; }
    int SessionTime() override { return 0; }
    bool cinematic = false;
};

// Loads a one-cell level whose lighting block gives the light direction and
// names the cloud material (none when empty), without a render state.
bool LoadLighting(const zavVec3 &light, const std::string &sky = std::string()) {
    writtenMap_s m = OneCellMap();
    m.lightDirection[0] = light.x, m.lightDirection[1] = light.y, m.lightDirection[2] = light.z;
    m.skyMaterial = sky;
    const std::string bytes = WriteMap(m);
    // The global state is null just for the load. The result is held in a local so that the
    // pointer is put back before returning, whether the load succeeded or not; the fixture uses
    // rhiState right after this call.
    zavRHIState *const saved = rhiState;
    rhiState = nullptr;
    const bool loaded = world.LoadMapBuffer("sky.map", bytes.data(), static_cast<int>(bytes.size()));
    rhiState = saved;
    return loaded;
}

// Scaled by 8192 this puts the sun 4096 units along x and -2048 along y from the eye. With the
// fixture's eye at (10, 20, 30) and sky height 100 the sun is at (4106, -2028, 8371.872).
const zavVec3 LIGHT_DIRECTION(0.5f, -0.25f, 0.0f);

// Planes that pass everything, or (behind) that pass nothing.
void SetPlanes(zavRenderView &v, bool behind) {
    for (zavVec4 &p : v.planes) {
        // With a zero normal the distance of a point to the plane is w alone, wherever the point
        // lies: 1 is in front, -1e9 is so far behind that an allowance for an object's radius
        // can't bring it back.
        p = zavVec4(0.0f, 0.0f, 0.0f, behind ? -1e9f : 1.0f);
    }
}

// Sets up the global scene, world and render resources for one sun and sky, and undoes it
// afterwards, because these globals outlive each test. Tests choose the area flags, then call
// FillFrame and one of the sky passes, and read the outcome from rhi.log, rhi.draws and the
// scene's lightScatter values.
class Sky : public ::testing::Test {
protected:
    Sky() {
        rhiMatrixStack.Init();
        area.flags = 0;
        sector.area = &area;
        scene.SetRecordSource(&game);
        scene.viewSector = &sector;
        scene.skyHeight = 100.0f;
        scene.fogColor = zavVec3(0.25f, 0.5f, 0.75f);
        scene.passMode = SCENE_PASS_NORMAL;
        // Visibility is eased from the value of the frame before, so a leftover from another test
        // would shift the results.
        for (float &f : scene.lightScatter) {
            f = 0.0f;
        }
        scene.sunFlare = nullptr;
        EXPECT_TRUE(LoadLighting(LIGHT_DIRECTION));
        // Forgets a sky material looked up for an earlier level. Tests that load a second level
        // don't repeat this, since no sky has been drawn yet and so nothing has been looked up.
        zavSceneSky::ReleaseLevel();
        // The step that the visibility cases are worked out for. Their values fit moving by 0.4 of
        // the remaining distance in a frame: 0 rises to 0.4, and 0.5 falls to 0.3.
        session.m_deltaTime = 0.1f;
        // The manager owns both programs and makes one per name, so a later Get with the same name
        // returns the very object the passes use.
        renderResources.sunspotProgram = rhi.manager.Get("progs/sunspot");
        renderResources.blackProgram = rhi.manager.Get("progs/black");
        // The size differs from the 640x480 view on purpose of the checks: a viewport of 64x48 in
        // the log can come from the target alone. renderResources gets a plain pointer, and the
        // reference held in target keeps the object alive.
        target = rhiState->CreateRenderTarget(0, 64, 48, true, 1, 1, false);
        renderResources.renderTargetFullOwn = target.Get();
        view.fov = 90.0f;
        view.width = 640.0f;
        view.height = 480.0f;
        view.aspect = 640.0f / 480.0f;
        view.origin = zavVec3(10.0f, 20.0f, 30.0f);
        SetPlanes(view, false);
        r_lightscatter.Set("1");
    }
    // The cached sky material is let go before the material manager releases its materials, so no
    // pointer to a released one stays behind. The program and target pointers are cleared as well,
    // because their objects belong to this fixture and die with it.
    ~Sky() override {
        zavSceneSky::ReleaseLevel();
        world.UnloadMap();
        materialManager.Release();
        renderResources.sunspotProgram = nullptr;
        renderResources.blackProgram = nullptr;
        renderResources.renderTargetFullOwn = nullptr;
        target = nullptr;
        scene.viewSector = nullptr;
        scene.sunFlare = nullptr;
        scene.passMode = SCENE_PASS_NORMAL;
        for (float &f : scene.lightScatter) {
            f = 0.0f;
        }
        scene.SetRecordSource(nullptr);
        r_lightscatter.Set(r_lightscatter.GetDefault());
        session.m_deltaTime = 0.0f;
    }

    // A reference, so that a test can set the starting value and read the eased one through the
    // same call.
    float &Visibility() { return scene.lightScatter[SCENE_SUN_VISIBILITY]; }
    // Counts whole lines that match exactly, not prefixes; each comparison adds 0 or 1.
    int Count(const std::string &line) const {
        int n = 0;
        for (const std::string &l : rhi.log) {
            n += l == line;
        }
        return n;
    }

    // The order of the members matters: rhi comes first, so it is built before the constructor
    // asks rhiState for a target, and it is destroyed after the target reference below.
    RecRHI rhi;
    zavRenderScene &scene = renderScene;
    SkyGame game;
    zavArea area{};
    zavSector sector;
    zavRenderView view;
    zavRefPtr<zavRHIRenderTarget> target;
};

// ---------------------------------------------------------------------------
// Positions and matrices

TEST(SkyMath, SunSitsAbove8192UnitsAlongTheLightDirection) {
    struct Case {
        zavVec3 origin, light;
        float skyHeight;
        zavVec3 want;
    };
    // x and y are the eye's position plus the light direction times 8192: in the second row 100 +
    // 1 * 8192 = 8292. z is sky height + 79.872 + 8192 and leaves the eye out, as the third row
    // shows with an eye at z 500.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0.0f, {0, 0, 79.872f + 8192.0f}},
        {{100, -50, 30}, {1, 0, -1}, 0.0f, {8292, -50, 79.872f + 8192.0f}},  // z of the light is unused
        {{0, 0, 500}, {0.5f, 0.5f, 0}, 200.0f, {4096, 4096, 200.0f + 79.872f + 8192.0f}},
    };
    zavRenderScene &scene = renderScene;
    for (const Case &c : cases) {
        ASSERT_TRUE(LoadLighting(c.light));
        scene.skyHeight = c.skyHeight;
        zavRenderView v;
        v.origin = c.origin;
        const zavVec3 sun = zavSceneSky::GetSunPosition(scene, v);
        EXPECT_NEAR(sun.x, c.want.x, 1e-3f);
        EXPECT_NEAR(sun.y, c.want.y, 1e-3f);
        // Near 8272 neighbouring floats are about 0.001 apart, so z needs a wider tolerance than x
        // and y, whose wanted values are whole numbers that a float holds exactly.
        EXPECT_NEAR(sun.z, c.want.z, 1e-2f);
    }
    world.UnloadMap();
    // The scene is global and this test has no fixture to reset it.
    scene.skyHeight = 0.0f;
}

// The two depth terms follow from near 0.1 and far 12000: -(12000 + 0.1) / (12000 - 0.1) =
// -1.0000167 and -2 * 12000 * 0.1 / (12000 - 0.1) = -0.2000017. An endless far plane would give -1
// and -0.2, which the 1e-6 tolerance tells apart. The far distance has to hold the sun: one at
// (8192, 0, 8272) from the eye is about 11642 units away.
TEST(SkyMath, SkyProjectionIsTheFrustumWithFar12000) {
    const zavMatrix m = zavSceneSky::SkyProjection(90.0f, 2.0f);
    EXPECT_NEAR(m.m[10], -1.0000167f, 1e-6f);
    EXPECT_NEAR(m.m[14], -0.20000167f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[11], -1.0f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-5f);  // tan(45) = 1
    EXPECT_NEAR(m.m[0], 0.5f, 1e-5f);  // aspect 2
}

// The fourth component is the normal times the point (0, 0, h) on the layer, which is -|h| on both
// sides: 1 * -100 = -100 below the eye and -1 * 250 = -250 above it. The plane is thus in the form
// normal * p = w, not normal * p + w = 0.
TEST(SkyMath, SkyPlaneFacesTheEyeFromEitherSide) {
    struct Case {
        float h;
        zavVec4 want;
    };
    const Case cases[] = {
        {-100.0f, {0, 0, 1, -100}},  // below the eye: sign +1
        {0.0f, {0, 0, -1, -0.0f}},   // exactly 0 counts as above
        {250.0f, {0, 0, -1, -250}},
    };
    for (const Case &c : cases) {
        const zavVec4 p = zavSceneSky::SkyPlane(zavMatrix(), c.h);
        EXPECT_EQ(p, c.want) << c.h;
    }
    // The rotation turns the normal: 90 degrees about x takes z to -y or y.
    const zavVec4 turned = zavSceneSky::SkyPlane(zavMatrix(1.5707964f, 1), 100.0f);
    // The absolute value leaves the turning direction of the matrix open. What counts is that the
    // whole normal has moved from z to y while the distance stays -100.
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(turned.w, -100.0f);
}

// ---------------------------------------------------------------------------
// Cloud layer geometry

struct LayerCase {
    // One layer and the geometry expected for it. The layer is a rectangle around the eye made of
    // four triangles that meet in the centre, so the half sizes of one corner and the centre's
    // texture coordinate are enough to describe it.
    const char *name;
    float scale, height, yaw;
    zavVec3 origin;
    float halfX, halfY;  // of corner 0 before rotation: (-halfX, -halfY)
    float cu, cv;        // centre texture coordinate
};

TEST(SkyLayer, TwelveVerticesAroundAnOpaqueCentre) {
    // The half sizes 960 and 1280 grow by |height| / 768, but not below 1: 500 keeps them and
    // -1536 doubles them. The centre coordinate is (2, 3) divided by the scale, plus a scroll from
    // the eye's position: in the last row (2, 3) / 2 = (1, 1.5), and the eye adds (1, -2), which
    // gives (2, -0.5).
    const LayerCase cases[] = {
        {"low layer", 1.0f, 500.0f, 0.0f, {0, 0, 0}, 960.0f, 1280.0f, 2.0f, 3.0f},
        {"exactly 768 scales by 1", 1.0f, 768.0f, 0.0f, {0, 0, 0}, 960.0f, 1280.0f, 2.0f, 3.0f},
        {"twice 768 doubles", 1.0f, -1536.0f, 0.0f, {0, 0, 0}, 1920.0f, 2560.0f, 2.0f, 3.0f},
        {"scale 4 shrinks spans", 4.0f, 500.0f, 0.0f, {0, 0, 0}, 960.0f, 1280.0f, 0.5f, 0.75f},
        {"scrolls with the eye", 2.0f, 500.0f, 0.0f, {1280, -2560, 0}, 960.0f, 1280.0f, 2.0f, -0.5f},
    };
    for (const LayerCase &c : cases) {
        // A new fake for each case, so draws holds this layer alone.
        FakeRHI rhi;
        zavRenderView v;
        v.origin = c.origin;
        v.yaw = c.yaw;
        zavSceneSky::DrawSkyLayer(v, c.scale, c.height, 200.0f);
        ASSERT_EQ(rhi.draws.size(), 1u) << c.name;
        const FakeDraw &d = rhi.draws[0];
        ASSERT_EQ(d.vertices.size(), 12u) << c.name;
        ASSERT_EQ(d.indices.size(), 12u) << c.name;
        // The indices just count up: the triangles share no vertices, and corners on a common edge
        // are stored twice.
        for (uint16_t i = 0; i < 12; i++) {
            EXPECT_EQ(d.indices[i], i);
        }
        // Vertices come in threes: two rim corners with alpha 0, then the centre with the alpha
        // passed in. The blend between them lets the layer fade out toward its border, so the edge
        // of the rectangle can't be seen.
        for (int t = 0; t < 4; t++) {
            const zavBatchVertex &a = d.vertices[t * 3], &b = d.vertices[t * 3 + 1], &m = d.vertices[t * 3 + 2];
            EXPECT_EQ(a.a, 0);
            EXPECT_EQ(b.a, 0);
            EXPECT_EQ(m.a, 200);
            EXPECT_EQ(m.x, 0.0f);
            EXPECT_EQ(m.y, 0.0f);
            EXPECT_FLOAT_EQ(m.z, c.height);
            EXPECT_NEAR(m.u, c.cu, 1e-5f) << c.name;
            EXPECT_NEAR(m.v, c.cv, 1e-5f) << c.name;
            // The second corner of one triangle is the first of the next.
            const zavBatchVertex &next = d.vertices[((t + 1) % 4) * 3];
            EXPECT_EQ(b.x, next.x);
            EXPECT_EQ(b.y, next.y);
        }
        EXPECT_NEAR(d.vertices[0].x, -c.halfX, 1e-2f) << c.name;
        EXPECT_NEAR(d.vertices[0].y, -c.halfY, 1e-2f) << c.name;
    }
}

// Corner 0 starts at (-960, -1280), as a height of 100 doesn't enlarge the layer, and turns to
// (-1280, 960). The texture has to turn with it: its offset (-2, -3) becomes (-3, 2), and around
// (2, 3) that gives (-1, 5). If just the positions turned, the clouds would rotate with the
// camera.
TEST(SkyLayer, TurnsAgainstTheYaw) {
    FakeRHI rhi;
    zavRenderView v;
    v.yaw = 1.5707964f;  // angle -pi/2: (x, y) -> (y, -x)
    zavSceneSky::DrawSkyLayer(v, 1.0f, 100.0f, 80.0f);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const zavBatchVertex &c0 = rhi.draws[0].vertices[0];
    EXPECT_NEAR(c0.x, -1280.0f, 1e-2f);
    EXPECT_NEAR(c0.y, 960.0f, 1e-2f);
    // Texture offset (-2, -3) turns the same way around the centre (2, 3).
    EXPECT_NEAR(c0.u, 2.0f - 3.0f, 1e-4f);
    EXPECT_NEAR(c0.v, 3.0f + 2.0f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Sun visibility

TEST_F(Sky, VisibilityFollowsTheAreaTheSwitchAndTheFrustum) {
    struct Case {
        const char *name;
        uint32_t flags;
        bool lightScatter, sunspot, behind;
        float start, want;
        bool drawn;
    };
    // The checks apply in a fixed order. An area without a sun fades the value first, even with
    // the switch off, so that no old glow stays. Then a switched-off effect or an absent program
    // leaves the value alone. After that the frustum decides whether it rises or falls, and a
    // result of 0.01 or less becomes 0: 0.015 * 0.6 = 0.009 and 0.012 * 0.6 = 0.0072 both do.
    const Case cases[] = {
        {"no sun in the area fades even with scatter off", 0, false, true, false, 0.5f, 0.3f, false},
        {"fading snaps to 0 at 0.01", 0, true, true, false, 0.015f, 0.0f, false},
        {"scatter off keeps the value", AAF_DRAWSUN, false, true, false, 0.5f, 0.5f, false},
        {"no sunspot program keeps the value", AAF_DRAWSUN, true, false, false, 0.5f, 0.5f, false},
        {"sun in view rises toward 1", AAF_DRAWSUN, true, true, false, 0.0f, 0.4f, true},
        {"sun out of view fades but still draws", AAF_DRAWSUN, true, true, true, 0.5f, 0.3f, true},
        {"sun out of view snapping to 0 draws nothing", AAF_DRAWSUN, true, true, true, 0.012f, 0.0f, false},
    };
    for (const Case &c : cases) {
        rhi.log.clear();
        area.flags = c.flags;
        r_lightscatter.Set(c.lightScatter ? "1" : "0");
        // Each case sets the program again, so the null of one case doesn't carry over to the
        // next.
        renderResources.sunspotProgram = c.sunspot ? rhi.manager.Get("progs/sunspot") : nullptr;
        SetPlanes(view, c.behind);
        Visibility() = c.start;
        scene.FillFrame();
        zavSceneSky::DrawLightScatterSource(scene, view);
        EXPECT_NEAR(Visibility(), c.want, 1e-6f) << c.name;
        // Binding the 64x48 target stands for the whole draw. An out-of-view sun still needs it
        // while its visibility is above 0, because the glow has yet to fade out.
        EXPECT_EQ(Count("target 64x48"), c.drawn ? 1 : 0) << c.name;
        // Holds for the early exits too: a pass mode left changed would affect the scene passes
        // that follow.
        EXPECT_EQ(scene.passMode, SCENE_PASS_NORMAL) << c.name;
    }
}

// Unlike an area without a sun, which fades 0.5 to 0.3, a missing sector leaves the value where it
// was. Neither pass may change any render state in that case.
TEST_F(Sky, NoViewSectorTouchesNothing) {
    scene.viewSector = nullptr;
    Visibility() = 0.5f;
    scene.FillFrame();
    zavSceneSky::DrawLightScatterSource(scene, view);
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    EXPECT_FLOAT_EQ(Visibility(), 0.5f);
    EXPECT_TRUE(rhi.log.empty());
    EXPECT_TRUE(rhi.draws.empty());
}

// The default planes put the sun in view, so visibility rises from 0 to 0.4 in this one call and
// the drawing goes ahead.
TEST_F(Sky, LightScatterSourceDrawsTheSunThenBlackOccluders) {
    area.flags = AAF_DRAWSUN;
    scene.FillFrame();
    zavSceneSky::DrawLightScatterSource(scene, view);
    const zavVec3 sun = zavSceneSky::GetSunPosition(scene, view);
    const zavVec3 p = zavRenderView::ProjectPoint(sun, view);
    // The screen position is stored as fractions of the view's 640x480, so it stays usable with a
    // target of another size. The depth is kept as ProjectPoint returns it.
    EXPECT_FLOAT_EQ(scene.lightScatter[SCENE_SUN_SCREEN_X], p.x / 640.0f);
    EXPECT_FLOAT_EQ(scene.lightScatter[SCENE_SUN_SCREEN_Y], p.y / 480.0f);
    EXPECT_FLOAT_EQ(scene.lightScatter[SCENE_SUN_SCREEN_Z], p.z);

    // The full sequence, compared as a whole, so an extra, absent or reordered call fails. The
    // target is cleared to the fog colour and the viewport set to the target's size. The sun's
    // quad is drawn blended, without depth test or depth writes, so it can't hide anything. The
    // black program then runs unmasked and masked; this level gives it nothing to draw. From
    // "untarget" on, the state is handed back for the next pass, ending with the default shader.
    const Log want = {
        "target 64x48",
        "clearcolor 0.25 0.5 0.75 1",
        "clear 7",
        "viewport 0 0 64 48",
        "bind progs/sunspot",
        "mat4 uCameraTransform N",
        "vec3 uOrigin " + Num(sun.x) + " " + Num(sun.y) + " " + Num(sun.z),
        "blend 1",
        "depthtest 0",
        "cull 0",
        "blendfunc 4 5",
        "depthmask 0",
        "colormask 1",
        "draw 4",
        "bind progs/black",
        "int uDiffuse 0",
        "int uIsMasked 0",
        "int uIsMasked 1",
        "depthmask 1",
        "resettextures",
        "untarget",
        "depthmask 1",
        "colormask 1",
        "resetviewport",
        "default",
    };
    EXPECT_EQ(rhi.log, want);
    EXPECT_EQ(scene.passMode, SCENE_PASS_NORMAL);
}

// Four different values, so that two swapped fields would show.
TEST_F(Sky, PostProcessingReadsTheScenesSun) {
    scene.lightScatter[SCENE_SUN_SCREEN_X] = 0.25f;
    scene.lightScatter[SCENE_SUN_SCREEN_Y] = 0.75f;
    scene.lightScatter[SCENE_SUN_SCREEN_Z] = 0.5f;
    Visibility() = 0.8f;
    zavPostProcessSun sun;
    zavSceneSky::FillPostProcessSun(sun);
    EXPECT_EQ(sun.target, target.Get());
    EXPECT_FLOAT_EQ(sun.screen[0], 0.25f);
    EXPECT_FLOAT_EQ(sun.screen[1], 0.75f);
    EXPECT_FLOAT_EQ(sun.screen[2], 0.5f);
    EXPECT_FLOAT_EQ(sun.visibility, 0.8f);
}

// ---------------------------------------------------------------------------
// Sky and sun

TEST_F(Sky, SkyWithoutAMaterialNameStillDrawsTheSun) {
    // The level names no sky material, so the sky flag adds no layers and the single draw is the
    // sun's quad: 4 vertices, not the 12 of a cloud layer.
    area.flags = AAF_DRAWSKY | AAF_DRAWSUN;
    const zavMatrix before = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    ASSERT_EQ(rhi.draws.size(), 1u);
    EXPECT_EQ(rhi.draws[0].nVertices, 4);
    EXPECT_EQ(Count("bind progs/sunspot"), 1);
    // The sky is drawn with a projection of its own, so the caller's must be back afterwards, just
    // as depth writes must be on again; later passes depend on both.
    EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), before);
    EXPECT_EQ(rhi.log.back(), "depthmask 1");
    EXPECT_EQ(zavSceneSky::CachedSkyMaterial(), nullptr);
}

TEST_F(Sky, ThreeCloudLayersWithTheirPlanesAndDepthPowers) {
    // Creating the material puts it in the manager's cache, where the level's sky name finds it
    // without a file. Its program comes from the recording manager, which is why the uniforms of
    // the layers end up in rhi.log.
    zavMaterial *clouds = materialManager.CreateFromText("material clouds { shader \"progs/sky\" }", "clouds");
    ASSERT_NE(clouds, nullptr);
    ASSERT_NE(clouds->GetProgram(), nullptr);
    ASSERT_TRUE(LoadLighting(LIGHT_DIRECTION, "clouds"));  // found in the cache
    area.flags = AAF_DRAWSKY;
    scene.skyHeight = 1000.0f;
    view.origin.z = 100.0f;
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    EXPECT_EQ(zavSceneSky::CachedSkyMaterial(), clouds);
    ASSERT_EQ(rhi.draws.size(), 3u);  // no sun: the area lacks AAF_DRAWSUN
    // With the eye at 100 the layers lie at 989.936, 816.88 and 770.8. Each moves down by half of
    // the eye's height plus an offset of its own, so they shift against the camera as it climbs.
    const float heights[3] = {1000.0f - (100.0f - 79.872f) * 0.5f, 1000.0f - (100.0f + 266.24f) * 0.5f,
                              1000.0f - (100.0f + 358.4f) * 0.5f};
    const int alphas[3] = {200, 128, 80};
    Log uniforms;
    // Keeps two uniforms of each layer and drops the other calls; rfind with position 0 matches at
    // the start of the line only. The order is kept, so the comparison also shows which plane goes
    // with which power.
    for (const std::string &l : rhi.log) {
        if (l.rfind("vec4 uSkyPlane", 0) == 0 || l.rfind("float uDepthPower", 0) == 0) {
            uniforms.push_back(l);
        }
    }
    Log want;
    const char *powers[3] = {"6", "4", "2"};
    for (int i = 0; i < 3; i++) {
        // Vertex 0 is on the rim and has the layer's height; vertex 2 is the first triangle's
        // centre, the one that has the alpha. The layers are above the eye, so each plane has
        // normal -1 and distance -height, for example "0 0 -1 -989.936".
        EXPECT_FLOAT_EQ(rhi.draws[static_cast<size_t>(i)].vertices[0].z, heights[i]);
        EXPECT_EQ(rhi.draws[static_cast<size_t>(i)].vertices[2].a, alphas[i]);
        want.push_back("vec4 uSkyPlane 0 0 -1 " + Num(-heights[i]));
        want.push_back(std::string("float uDepthPower ") + powers[i]);
    }
    EXPECT_EQ(uniforms, want);
}

TEST_F(Sky, AMissingSkyMaterialIsLookedUpOncePerLevel) {
    // An empty pak, so the lookup finds no file. Mounted before the drawing, as is the print log
    // below.
    MountedPak pak(std::vector<zipItem>{});
    ASSERT_TRUE(LoadLighting(LIGHT_DIRECTION, "sky/missing"));
    area.flags = AAF_DRAWSKY;
    PrintLog prints;
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    EXPECT_EQ(zavSceneSky::CachedSkyMaterial(), nullptr);
    // Two frames are drawn. More than one message about the file would mean that a failed lookup
    // isn't remembered and is repeated each frame.
    int warnings = 0;
    for (const std::string &t : PrintLog::Texts()) {
        warnings += t.find("sky.zmat") != std::string::npos;
    }
    EXPECT_LE(warnings, 1);
    EXPECT_TRUE(rhi.draws.empty());
}

// The flare file is loaded at the first draw that needs it, so the pointer stays null through the
// first frame. The file lists no flares, which is enough to load it. FillFrame is called again
// after the flag changes, before the second draw.
TEST_F(Sky, TheSunFlareIsDrawnOnlyDuringACinematic) {
    MountedPak pak({{"lensflares/sunflare.zlf", "numlensflares 0\n"}});
    area.flags = AAF_DRAWSUN;
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    EXPECT_EQ(scene.sunFlare, nullptr);
    game.cinematic = true;
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    ASSERT_NE(scene.sunFlare, nullptr);
    EXPECT_STREQ(scene.sunFlare->Name(), "lensflares/sunflare.zlf");
    // Shuts the flares down while the pak is still mounted; the fixture then clears
    // scene.sunFlare.
    zavLensFlares::Shutdown();
}

TEST_F(Sky, ABrokenSunspotProgramDrawsNoSun) {
    area.flags = AAF_DRAWSUN | AAF_DRAWSKY;
    // Marks the very program that renderResources points to. A program that exists but failed to
    // link counts like an absent one: no draw from either pass, and visibility stays at 0.5. No
    // sky material is named, so there are no layers to count.
    rhi.manager.Get("progs/sunspot")->SetLinkError(true);
    Visibility() = 0.5f;
    scene.FillFrame();
    zavSceneSky::DrawSky(scene, view);
    scene.FillFrame();
    zavSceneSky::DrawLightScatterSource(scene, view);
    EXPECT_TRUE(rhi.draws.empty());
    EXPECT_FLOAT_EQ(Visibility(), 0.5f);
}

// ---------------------------------------------------------------------------
// The shipped programs on a real context

std::string ReadProg(const std::string &file) {
    const std::filesystem::path dir = std::filesystem::path(ZAV_SOURCE_DIR) / "tools/mkpak/pak/progs";
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SkyGL, SunspotAndBlackCompileAndTheSunGlowsAtItsOrigin) {
    GLWindow gl(64, 64);
    if (!gl.ok) {
        ZAV_SKIP() << "no OpenGL context: " << gl.why;
    }
    // Both stages of the three programs go into a pak, so they are loaded by name in the same way
    // as in the game.
    std::vector<zipItem> items;
    for (const char *name : {"sunspot", "black", "sky"}) {
        for (const char *ext : {".vert", ".frag"}) {
            items.push_back({std::string("progs/") + name + ext, ReadProg(std::string(name) + ext)});
        }
    }
    MountedPak pak(items);
    ASSERT_TRUE(pak.ok);
    // Comes after the mount, because the programs used below are looked up in the pak.
    renderResources.Init();
    for (const char *name : {"progs/sunspot", "progs/black", "progs/sky"}) {
        zavRHIShader *p = rhiShaderManager->Compile(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->HasLinkError()) << name;
        // The default shader would also be non-null and linked, so it has to be ruled out
        // separately.
        EXPECT_NE(p, rhiShaderManager->DefaultShader()) << name;
    }

    // An eye at the origin looking down -z (identity model-view); the sun
    // straight ahead, its quad filling a narrow view: bright in the middle,
    // nothing in the corners.
    rhiState->SetScissorTest(false);
    // Black, so whatever the corner pixel shows beyond it was added by the sun's quad.
    rhiState->SetClearColor(0, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    zavMatrix proj;
    // Half of 10 degrees at a distance of 8192 is about 717 units to each side, so a quad reaching
    // 768 covers the view. The corners of the view are about 1014 units from the centre, where the
    // round glow has to have ended.
    proj.SetPerspective(10.0f, 1.0f, 0.1f, -1.0f);
    rhiMatrixStack.SetProjectionMatrix(proj);
    rhiMatrixStack.SetModelViewMatrix(zavMatrix());
    zavRHIShader *sunspot = renderResources.sunspotProgram;
    sunspot->Bind();
    sunspot->SetUniformMatrix4ByName("uCameraTransform", zavMatrix(), false);
    sunspot->SetUniformVec3ByName("uOrigin", zavVec3(0.0f, 0.0f, -8192.0f));
    zavTexture::Bind(renderResources.whiteTexture.Get());
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    zavRenderUtils::AddQuadIndexed(-768.0f, 0.0f, 768.0f, 0.0f, -768.0f, 768.0f, 255, 255, 255);
    const std::vector<uint8_t> img = gl.Read();
    // Wide limits on the red channel, as exact values differ between drivers: the centre pixel
    // must be nearly white and the corner nearly black.
    EXPECT_GT(GLWindow::At(img, 64, 32, 32)[0], 200);
    EXPECT_LT(GLWindow::At(img, 64, 0, 0)[0], 20);

    // The programs are deleted here, while the context still exists, and nothing draws with them
    // afterwards.
    for (const char *name : {"progs/sunspot", "progs/black", "progs/sky"}) {
        delete rhiShaderManager->Compile(name);
    }
    renderResources.Release();
}

}  // namespace

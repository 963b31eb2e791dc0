// The water pass: the plane choice, the scale and alpha rules, and the
// whole pass as the sequence of state changes, targets and quads it issues
// on a recording render state; then the shipped refraction program on a real
// OpenGL context (skipped without one).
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

#include "game/world/sector.h"
#include "game/world/world.h"
#include "renderer/batchedVertices.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiMatrixStack.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordShader.h"
#include "scene/sceneWater.h"
#include "support/fakeRHIResources.h"

namespace {

// Stands in for each texture the fake render state makes, so a test can count framebuffer copies
// that never reach the call log.
class CountingTexture : public FakeRHITexture {
public:
    using FakeRHITexture::FakeRHITexture;
    void CopyFramebuffer(zavRHIRenderTarget *source) override {
        copies++;
        // Only the last copy is remembered: true when it read from a render target, false when the
        // source was null, which stands for the frame itself.
        copiedFromTarget = source != nullptr;
    }
    int copies = 0;
    bool copiedFromTarget = false;
};

class FakeBuffer : public zavFakeRHIBuffer {
public:
    FakeBuffer(zavLinkList<zavRefResource> &head, int count, int elementSize) : zavFakeRHIBuffer(head) {
        // The size in bytes and the element size together give the element count, and the surface
        // checks depend on that. The fixture's vertex buffer is 4 x 64 = 256 bytes, so a surface
        // that claims 5 vertices does not fit it.
        m_size = count * elementSize;
        m_elementSize = elementSize;
    }
};

// Writes the state changes the pass makes to the log.
class WaterRHI : public FakeRHI {
public:
    void SetBlend(bool e) override { log.push_back("blend " + std::to_string(e)); }
    void SetDepthTest(bool e) override { log.push_back("depthtest " + std::to_string(e)); }
    void SetDepthMask(int v) override { log.push_back("depthmask " + std::to_string(v)); }
    void SetColorMask(int v) override { log.push_back("colormask " + std::to_string(v)); }
    void SetCull(bool e) override { log.push_back("cull " + std::to_string(e)); }
    void SetCullFace(int f) override { log.push_back("cullface " + std::to_string(f)); }
    void SetBlendFunc(int s, int d) override {
        log.push_back("blendfunc " + std::to_string(s) + " " + std::to_string(d));
    }
    void Clear(int bits) override { log.push_back("clear " + std::to_string(bits)); }
    void SetStencilTest(bool e) override { log.push_back("stenciltest " + std::to_string(e)); }
    void SetStencilMask(uint32_t m) override { log.push_back("stencilmask " + std::to_string(m)); }
    void SetClearStencil(int v) override { log.push_back("clearstencil " + std::to_string(v)); }
    void SetStencil(int f, int ref, uint32_t mask, int a, int b, int c) override {
        log.push_back("stencil " + std::to_string(f) + " " + std::to_string(ref) + " " + std::to_string(mask) + " " +
                      std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void SetTextureUnit(int u) override { log.push_back("unit " + std::to_string(u)); }
    void SetViewport(int x, int y, int w, int h) override {
        log.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    }
    void ResetViewport() override { log.push_back("resetviewport"); }
    void SetClipPlane(int i, bool e) override {
        // One flag serves every plane index, and IsClipPlaneEnabled ignores its index too. That is
        // enough while the tests use plane 0 alone.
        clip = e;
        log.push_back("clip " + std::to_string(i) + " " + std::to_string(e));
    }
    bool IsClipPlaneEnabled(int) const override { return clip; }
    void BindRenderTarget(zavRHIRenderTarget *t) override {
        log.push_back("target " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }
    void UnbindRenderTarget() override { log.push_back("untarget"); }
    void BindRenderTargetTexture(zavRHIRenderTarget *t) override {
        log.push_back("rttex " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }
    void UnbindRenderTargetTexture(zavRHIRenderTarget *t) override {
        log.push_back("unrttex " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }
    void ResetTextureBinding() override { log.push_back("resettextures"); }
    void DrawElementsFromBuffers(bool, zavRHIBuffer *, zavRHIBuffer *, int components) override {
        log.push_back("drawbuffers " + std::to_string(components));
        // The matrix is taken at the moment of the draw, because the stack is expected to be back
        // at its old value once the surfaces are done.
        lastModelView = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
    }
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int c, int s, int is) override {
        FakeRHI::DrawElements(bLines, v, i, nv, ni, c, s, is);
        // Client-memory draws are taken to be batched quads, so the vertices are read as
        // zavBatchVertex and at least one must be present. The first vertex's v coordinate tells
        // which way up the quad samples its texture, and its alpha tells the composite strength.
        const auto *verts = static_cast<const zavBatchVertex *>(v);
        log.push_back("quad " + std::to_string(nv) + " t0 " + Num(verts[0].v) + " a " + std::to_string(verts[0].a));
    }
    zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pf, int inf, int w, int h) override {
        // Every texture made through this render state is a CountingTexture, which is what makes
        // the static_cast in Water::Framebuffer valid.
        CountingTexture *t = new CountingTexture(textures, pixels, wrap, filter, pf, inf, w, h);
        texturesMade.push_back(t);
        return t;
    }
    void BindTexture(zavRHITexture *t) override {
        FakeRHI::BindTexture(t);
        log.push_back(t == nullptr ? "texture null" : "texture");
    }

    Log log;
    bool clip = false;
    zavMatrix lastModelView;
    zavLinkList<zavRefResource> bufferList;
};

// One water area at height wh over a 1000 x 1000 square, 40 deep.
waterPlane_s Plane(zavArea *area, float x0, float y0, float size, float wh, float depth = 40.0f) {
    // The size argument sets the side of the square, and the depth is carried only by the z extent
    // of the bounds. With wh = 20 and the default depth, the box runs from z = -20 to z = 20, and
    // dist is 20 with the normal straight up.
    waterPlane_s p;
    p.area = area;
    p.bounds = zavBBox(zavVec3(x0, y0, wh - depth), zavVec3(x0 + size, y0 + size, wh));
    p.normal = zavVec3(0.0f, 0.0f, 1.0f);
    p.dist = wh;
    return p;
}

// Replaces each frustum plane with (0, 0, 0, 1), whose distance is 1 for any point, so nothing is
// culled. A test that wants culling then overwrites a single plane and knows that it alone
// decides.
void OpenWaterPlanes(zavRenderView &v) {
    for (zavVec4 &p : v.planes) {
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Answers the pass's questions about the game with fixed values: no player, no cheats, no
// cinematic and a session time of 0. Results therefore do not vary with the clock or with game
// state.
class QuietGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return nullptr; }
    uint32_t CheatFlags() override { return 0; }
    bool CinematicRunning() override { return false; }
    int SessionTime() override { return 0; }
};

// Captures the scene's state while the reflection re-runs the sky pass.
struct ReflectionSeen {
    int runs = 0;
    int passMode = -1;
    float eyeZ = 0.0f;
    bool clip = false;
};
// At file scope because the replacement sky pass is a lambda without captures and has nowhere else
// to write. The fixture's constructor clears it, so runs counts one test only.
ReflectionSeen s_seen;

// Runs the pass on the global renderScene with a recording render state in place of the real one.
// The constructor clears the scene's lists, replaces the sky pass with a probe and turns off
// effects and trails. The destructor must undo this, since the scene, the render resources and the
// cvars outlive the test.
class Water : public ::testing::Test {
protected:
    Water() {
        rhiMatrixStack.Init();
        renderResources.Init();
        // As the frame's prepare pass does with the water on.
        renderResources.PrepareWater();
        // Set after Init and PrepareWater, so that the pass binds this recorder and its uniform
        // calls land in rhi.log among the state changes.
        renderResources.refractionProgram = &refraction;
        for (zavArea *a : {&areaA, &areaB}) {
            *a = zavArea{};
            a->flags = AAF_WATER;
            a->values[4] = 0.0f;
        }
        scene.SetWorld(nullptr);
        scene.SetRecordSource(&game);
        scene.debug = zavSceneDebug();
        scene.viewSector = nullptr;
        scene.passMode = SCENE_PASS_NORMAL;
        scene.skyHeight = 0.0f;
        scene.waterPlanes.Reset();
        for (int i = 0; i < SCENE_NUM_LISTS; i++) {
            scene.worldLists[i].Reset();
            scene.viewModelLists[i].Reset();
        }
        saved = scene.Passes();
        zavScenePasses passes = saved;
        // The mirrored view arrives as a parameter, while the pass mode and clip state are read
        // from the globals. All of them must be sampled here, because the pass puts the mode and
        // the clip plane back before DrawWater returns.
        passes.sky = [](zavRenderScene &s, const zavRenderView &v) {
            s_seen.runs++;
            s_seen.passMode = s.passMode;
            s_seen.eyeZ = v.origin.z;
            s_seen.clip = rhiState->IsClipPlaneEnabled(0);
        };
        passes.effects = nullptr;
        passes.trails = nullptr;
        scene.SetPasses(passes);
        s_seen = ReflectionSeen();
        // The refraction time is static and would otherwise carry over from the test before.
        zavSceneWater::SetRefractionTime(0.0f);

        view.fov = 90.0f;
        view.width = 640.0f;
        view.height = 480.0f;
        view.aspect = 640.0f / 480.0f;
        view.zNear = 0.1f;
        view.zFar = 1000.0f;
        // The eye is above the middle of a 1000 x 1000 plane at the origin and 100 units up, so
        // its height over the water is 100 minus the plane's height.
        view.origin = zavVec3(500.0f, 500.0f, 100.0f);
        zavRenderView::SetupMatrices(view);
        zavRenderView::MakeClipPlanes(view);
        // Must follow MakeClipPlanes, which would otherwise put the real frustum back. The copy
        // into scene.view comes last so that it has the open planes as well.
        OpenWaterPlanes(view);
        scene.view = view;

        surface.numVerts = 4;
        surface.numIndices = 6;
        surface.vertexBuffer = new FakeBuffer(rhi.bufferList, 4, 64);
        surface.indexBuffer = new FakeBuffer(rhi.bufferList, 6, 4);
        // Drops what the setup itself logged, so the expected sequences start with the first call
        // of the pass.
        rhi.log.clear();
    }
    ~Water() override {
        // Tests set a switch and leave it set. Going back to the defaults here keeps it from
        // leaking into the next test, even when an assertion has failed.
        for (zavCvar *cv : {&r_water_refraction, &r_water_reflection}) {
            cv->Set(cv->GetDefault());
        }
        scene.SetPasses(saved);
        scene.waterPlanes.Reset();
        for (int i = 0; i < SCENE_NUM_LISTS; i++) {
            scene.worldLists[i].Reset();
        }
        scene.passMode = SCENE_PASS_NORMAL;
        // The reflection leaves its clip plane in the scene after it has finished, so it is
        // cleared here.
        scene.clipPlane = zavPlane();
        scene.SetWorld(&::world);
        scene.SetRecordSource(nullptr);
        // The buffer references are let go while rhi, which owns the list the buffers are linked
        // in, is still alive.
        surface.vertexBuffer = nullptr;
        surface.indexBuffer = nullptr;
        renderResources.Release();
    }

    // Queues one more draw of the shared four-vertex surface. The entry points at the fixture's
    // view rather than copying it, so planes changed after this call still apply.
    void AddSurface(const zavBBox &bounds) {
        drawSurface_s *d = scene.worldLists[SORT_WATER].Alloc();
        *d = drawSurface_s();
        d->pSurface = &surface;
        d->bounds = bounds;
        d->view = &view;
    }
    void AddPlane(const waterPlane_s &p) { scene.waterPlanes.Push(p); }
    CountingTexture *Framebuffer() {
        return static_cast<CountingTexture *>(renderResources.framebufferTexture->RHITexture());
    }
    // Counts log lines equal to the whole text, not a prefix, so "rttex 160x120" does not also
    // count "unrttex 160x120".
    int Count(const std::string &line) const {
        int n = 0;
        for (const std::string &l : rhi.log) {
            n += l == line;
        }
        return n;
    }

    WaterRHI rhi;
    // Declared after rhi because it is built from rhi's shader list and log. Members are destroyed
    // in reverse order, so it also goes away before them.
    RecShader refraction{rhi.shaders.list, "progs/refraction", &rhi.log};
    zavRenderScene &scene = renderScene;
    zavScenePasses saved;
    QuietGame game;
    zavArea areaA{}, areaB{};
    zavRenderView view;
    modelSurface_s surface;
};

// ---------------------------------------------------------------------------
// Rules

TEST(WaterRules, RefractionScaleStaysWithinAQuarterAndAHalf) {
    struct Case {
        float h, far, want;
    };
    // The rows fit half of 1 - h / (0.8 x far), with the fraction held between 0.5 and 1. For h =
    // 200 and far = 1000 that is 200 / 800 = 0.25, then 0.75, halved to 0.375. At h = 5000 the
    // fraction is negative and is raised to 0.5, which gives 0.25.
    const Case cases[] = {
        {0.0f, 1000.0f, 0.5f},      // at the surface: full
        {400.0f, 1000.0f, 0.25f},   // 1 - 0.5 = 0.5 -> 0.25
        {200.0f, 1000.0f, 0.375f},  // 0.75 -> 0.375
        {5000.0f, 1000.0f, 0.25f},  // far above: clamped low
        {0.0f, 0.0f, 0.25f},        // NaN from a zero far takes the low end
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(zavSceneWater::RefractionScale(c.h, c.far), c.want) << c.h << " " << c.far;
    }
}

TEST(WaterRules, DepthAlphaGrowsShallowWaterAndClamps) {
    zavArea area{};
    struct Case {
        float depth, want;
    };
    // Depth times 0.35 gives a base that is boosted less as it grows: 20 deep gives 7, then 28; 60
    // gives 21, then 42; 120 gives 42, then 63. At 300 deep the base of 105 stands, and 1000 gives
    // 350, cut to 128.
    const Case cases[] = {
        {20.0f, 20.0f * 0.35f * 4.0f},    // 7 < 12: x4
        {60.0f, 60.0f * 0.35f * 2.0f},    // 21 < 32: x2
        {120.0f, 120.0f * 0.35f * 1.5f},  // 42 < 56: x1.5
        {300.0f, 105.0f},                 // 105 as it is
        {1000.0f, 128.0f},                // clamped
    };
    for (const Case &c : cases) {
        const waterPlane_s p = Plane(&area, 0, 0, 10, 0.0f, c.depth);
        EXPECT_NEAR(zavSceneWater::DepthAlpha(p), c.want, 1e-3f) << c.depth;
    }
    // The surface scale is the depth alpha over 34000, held between 0.00001 and 0.0025. An alpha
    // of 34 gives exactly 0.001, while 128 would give about 0.0038 and meets the upper limit.
    EXPECT_FLOAT_EQ(zavSceneWater::SurfaceScale(0.0f), 0.00001f);
    EXPECT_FLOAT_EQ(zavSceneWater::SurfaceScale(34.0f), 0.001f);
    EXPECT_FLOAT_EQ(zavSceneWater::SurfaceScale(128.0f), 0.0025f);
}

TEST(WaterRules, ReflectionAlphaByTheAreaFlags) {
    struct Case {
        const char *name;
        uint32_t flags;
        float skyHeight, depth, want;
    };
    // The sky term counts only when H - 255 is above 0 and below 255. H = 300 gives 45 x 0.8 = 36,
    // so 50 becomes 86. H = 355 gives 80, and the sum of 130 is cut to 128. H = 1000 gives 745,
    // which is out of range and adds nothing.
    const Case cases[] = {
        {"plain water keeps the depth alpha", AAF_WATER, 1000.0f, 50.0f, 50.0f},
        {"shallow water is always 32", AAF_WATER | AAF_SHALLOWWATER | AAF_DRAWSUN, 1000.0f, 100.0f, 32.0f},
        {"open sky adds (H - 255) x 0.8", AAF_WATER | AAF_DRAWSUN, 355.0f, 50.0f, 128.0f},
        {"a small sky term", AAF_WATER | AAF_DRAWSUN, 300.0f, 50.0f, 50.0f + 45.0f * 0.8f},
        {"a ceiling blocks it", AAF_WATER | AAF_DRAWSUN | AAF_CEILING, 300.0f, 50.0f, 50.0f},
        {"sky term out of range is ignored", AAF_WATER | AAF_DRAWSUN, 255.0f, 50.0f, 50.0f},
        {"sky term of 255 or more is ignored", AAF_WATER | AAF_DRAWSUN, 1000.0f, 50.0f, 50.0f},
    };
    for (const Case &c : cases) {
        zavArea area{};
        area.flags = c.flags;
        // The plane keeps its default depth of 40, whose own depth alpha would be 28. Expecting 50
        // for plain water shows that the alpha passed in is used and not worked out again from the
        // plane.
        const waterPlane_s p = Plane(&area, 0, 0, 10, 0.0f);
        EXPECT_NEAR(zavSceneWater::ReflectionAlpha(p, c.depth, c.skyHeight), c.want, 1e-3f) << c.name;
    }
}

TEST_F(Water, ThePlaneUnderTheEyeWinsElseTheNearestCentre) {
    zavArea dry{};
    dry.flags = 0;
    struct Case {
        const char *name;
        std::vector<waterPlane_s> planes;
        zavVec3 eye;
        int want;  // index, -1 none
    };
    // In the margin case the eye at x = 1020 is 20 units past the first plane's edge and still
    // counts as over it. In the nearest-centre case the centres are (5050, 5050) and (2050, 50),
    // so the second is closer to an eye at the origin.
    const Case cases[] = {
        {"eye below every plane", {Plane(&areaA, 0, 0, 1000, 200.0f)}, {500, 500, 100}, -1},
        {"eye on the surface counts as above", {Plane(&areaA, 0, 0, 1000, 100.0f)}, {500, 500, 100}, 0},
        {"first plane within the margin wins over a nearer later one",
         {Plane(&areaA, 0, 0, 1000, 0.0f), Plane(&areaB, 400, 400, 200, 0.0f)},
         {1020, 500, 100},
         0},
        {"outside every margin: the nearest centre",
         {Plane(&areaA, 5000, 5000, 100, 0.0f), Plane(&areaB, 2000, 0, 100, 0.0f)},
         {0, 0, 100},
         1},
        {"a dry area is skipped", {Plane(&dry, 0, 0, 1000, 0.0f), Plane(&areaB, 3000, 0, 10, 0.0f)}, {500, 500, 10}, 1},
        {"no planes", {}, {0, 0, 0}, -1},
    };
    for (const Case &c : cases) {
        scene.waterPlanes.Reset();
        for (const waterPlane_s &p : c.planes) {
            AddPlane(p);
        }
        view.origin = c.eye;
        const waterPlane_s *got = zavSceneWater::ChoosePlane(scene, view);
        // The chosen plane is turned into an index by pointer difference, which works because
        // ChoosePlane returns a pointer into the scene's own list and not a copy.
        const int index = got == nullptr ? -1 : static_cast<int>(got - &scene.waterPlanes[0]);
        EXPECT_EQ(index, c.want) << c.name;
    }
    // A plane outside the frustum is not considered.
    scene.waterPlanes.Reset();
    AddPlane(Plane(&areaA, 0, 0, 1000, 0.0f));
    // This plane gives a distance of -1 for any point, so it rejects everything. The eye is over
    // the water and above it, so the frustum is the only reason left for a null result.
    view.planes[0] = zavVec4(0.0f, 0.0f, 0.0f, -1.0f);
    view.origin = zavVec3(500, 500, 100);
    EXPECT_EQ(zavSceneWater::ChoosePlane(scene, view), nullptr);
}

// ---------------------------------------------------------------------------
// The pass

TEST_F(Water, NothingRunsWhenSwitchedOffOrNothingToDraw) {
    struct Case {
        const char *name;
        bool refraction, reflection, showCollision, surface, plane;
    };
    const Case cases[] = {
        {"both switches off", false, false, false, true, true},
        {"showcollision", true, true, true, true, true},
        {"no water surfaces", true, true, false, false, true},
        {"no water planes", true, true, false, true, false},
    };
    // All rows share one scene and one framebuffer texture, so each starts by emptying the log and
    // both lists.
    for (const Case &c : cases) {
        rhi.log.clear();
        scene.waterPlanes.Reset();
        scene.worldLists[SORT_WATER].Reset();
        r_water_refraction.Set(c.refraction ? "1" : "0");
        r_water_reflection.Set(c.reflection ? "1" : "0");
        scene.debug.showCollision = c.showCollision;
        if (c.surface)
            AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
        if (c.plane)
            AddPlane(Plane(&areaA, 0, 0, 1000, 0.0f));
        // The copy count runs on across the rows, so each row compares against its own starting
        // value.
        const int copies = Framebuffer()->copies;
        scene.FillFrame();
        zavSceneWater::DrawWater(scene, view);
        // Not even the depth test may be touched, so the early return has to come before the first
        // state change.
        EXPECT_TRUE(rhi.log.empty()) << c.name;
        EXPECT_EQ(Framebuffer()->copies, copies) << c.name;
    }
}

TEST_F(Water, AnEyeBelowTheWaterCopiesTheFrameButDrawsNothing) {
    r_water_refraction.Set("1");
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    // The water lies at 500 with the eye at 100, so ChoosePlane finds nothing. The frame copy is
    // made before that is known, and it shows up in the counter and not in the log.
    AddPlane(Plane(&areaA, 0, 0, 1000, 500.0f));
    scene.FillFrame();
    zavSceneWater::DrawWater(scene, view);
    EXPECT_EQ(Framebuffer()->copies, 1);
    EXPECT_FALSE(Framebuffer()->copiedFromTarget);
    EXPECT_EQ(rhi.log, Log{"depthtest 1"});
}

// Only refraction is switched on. The test relies on reflection being off by default, which the
// expected zero sky runs would otherwise contradict.
TEST_F(Water, RefractionOnlyMarksRefractsAndCompositesTheFrame) {
    r_water_refraction.Set("1");
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    AddPlane(Plane(&areaA, 0, 0, 1000, 0.0f));  // h = 100, far 1000
    scene.FillFrame();
    zavSceneWater::DrawWater(scene, view);
    // With h = 100 and far = 1000 this is (2 - 100 / 350) x 8, about 13.71. It assumes the time
    // started at 0, as the fixture sets it.
    const float time = (2.0f - 100.0f / (1000.0f * 0.35f)) * 16.0f * 0.5f;
    EXPECT_FLOAT_EQ(zavSceneWater::RefractionTime(), time);
    const float depth = 40.0f * 0.35f * 2.0f;  // 14 -> 28
    // Comparing the whole log pins the order as well as the calls. The surfaces are first drawn
    // with colour and depth writes off, leaving only a stencil mark of 1. They are drawn again
    // with stage 0 into the full-size target. Stage 1 then draws one screen quad, with the frame
    // on unit 0 and the target on unit 1, and the stencil limits it to the marked pixels. Each
    // surface pass has two drawbuffers lines because two surfaces were queued.
    const Log want = {
        "depthtest 1",
        // stencil mark
        "resettextures",
        "stenciltest 1",
        "stencilmask 255",
        "clearstencil 0",
        "clear 4",
        "cull 1",
        "cullface 2",
        "depthmask 0",
        "colormask 0",
        "stencil 6 1 255 0 1 0",
        "texture",
        "drawbuffers 3",
        "drawbuffers 3",
        "colormask 1",
        "depthmask 1",
        "stenciltest 0",
        // refraction target
        "resettextures",
        "bind progs/refraction",
        "int uDiffuse 0",
        "int uRefractionStage 0",
        "float uRefractionTime " + Num(time),
        "float uReflectionScale " + Num(0.5f * (1.0f - 100.0f / 800.0f)),
        "blend 0",
        "cull 1",
        "cullface 2",
        "target 640x480",
        "clear 3",
        "colormask 1",
        "depthmask 0",
        "unit 0",
        "viewport 0 0 640 480",
        "drawbuffers 3",
        "drawbuffers 3",
        "untarget",
        "depthmask 1",
        "resetviewport",
        // composite
        "blend 1",
        "bind progs/refraction",
        "int uDiffuse 0",
        "int uRefractionMap 1",
        "int uRefractionStage 1",
        "float uReflectionScale " + Num(depth / 34000.0f),
        "unit 1",
        "rttex 640x480",
        "unit 0",
        "blendfunc 4 5",
        "stenciltest 1",
        "stencil 2 1 255 1 1 1",
        "stencilmask 0",
        "cull 0",
        "texture",
        "quad 4 t0 1 a 255",
        "depthmask 1",
        "stenciltest 0",
    };
    EXPECT_EQ(rhi.log, want);
    EXPECT_EQ(Framebuffer()->copies, 1);
    EXPECT_EQ(scene.passMode, SCENE_PASS_NORMAL);
    EXPECT_EQ(s_seen.runs, 0);
}

TEST_F(Water, ReflectionMirrorsTheEyeClipsAndCompositesWithTheAreaAlpha) {
    r_water_reflection.Set("1");
    areaA.flags = AAF_WATER | AAF_SHALLOWWATER;
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    AddPlane(Plane(&areaA, 0, 0, 1000, 20.0f));  // h = 80
    scene.FillFrame();
    zavSceneWater::DrawWater(scene, view);

    // With refraction switched off the frame is not copied, although the refraction target is
    // still drawn, because the reflection composite needs it for its distortion.
    EXPECT_EQ(Framebuffer()->copies, 0);
    EXPECT_EQ(s_seen.runs, 1);
    EXPECT_EQ(s_seen.passMode, SCENE_PASS_REFLECTION);
    // The eye is mirrored in the water plane: 80 above a surface at 20 becomes 80 below it, at z =
    // -60.
    EXPECT_FLOAT_EQ(s_seen.eyeZ, 20.0f - 80.0f);
    EXPECT_TRUE(s_seen.clip);
    // The clip plane must be off again after the pass, or later drawing would lose everything on
    // its far side.
    EXPECT_FALSE(rhi.clip);
    EXPECT_EQ(scene.passMode, SCENE_PASS_NORMAL);
    EXPECT_EQ(scene.clipPlane, zavPlane(0.0f, 0.0f, 1.0f, 20.0f));
    // The eye-space plane: the mirrored view's rotation turns (0, 0, 1).
    const zavVec4 n(scene.view.rotationView.m[8], scene.view.rotationView.m[9], scene.view.rotationView.m[10], 0);
    EXPECT_NEAR(scene.waterWords[0], n.x, 1e-5f);
    EXPECT_NEAR(scene.waterWords[1], n.y, 1e-5f);
    EXPECT_NEAR(scene.waterWords[2], n.z, 1e-5f);
    // The eye-space distance is 4 minus the height over the water, here -76.
    EXPECT_FLOAT_EQ(scene.waterWords[3], 4.0f - 80.0f);

    // A quarter of the 640 x 480 view on each axis.
    EXPECT_EQ(Count("target 160x120"), 1);  // the quarter-size reflection
    EXPECT_EQ(Count("target 640x480"), 1);  // the refraction is still made
    EXPECT_EQ(Count("clip 0 1"), 1);
    EXPECT_EQ(Count("clip 0 0"), 1);
    // Only the reflection quad is composited, alpha 32 for shallow water,
    // texture coordinates from 0 at the top.
    Log quads;
    for (const std::string &l : rhi.log) {
        if (l.rfind("quad", 0) == 0)
            quads.push_back(l);
    }
    EXPECT_EQ(quads, Log{"quad 4 t0 0 a 32"});
    // A depth of 40 gives an alpha of 28, so r is about 0.00082. The reflection multiplies it by
    // m, here (0.16 + 1) x 2 = 2.32, so the distortion grows with the eye's height.
    const float r = 40.0f * 0.35f * 2.0f / 34000.0f;
    const float m = (80.0f / 500.0f + 1.0f) * 2.0f;
    EXPECT_EQ(Count("float uReflectionScale " + Num(m * r)), 1);
    EXPECT_EQ(Count("rttex 160x120"), 1);
    EXPECT_EQ(Count("unrttex 160x120"), 1);
}

// Queues three surfaces of which one may be drawn. The second claims more vertices than its buffer
// holds, and the third lies wholly at x < 0, behind the one frustum plane that is set.
TEST_F(Water, SurfacesOutsideTheViewAndWithBadBuffersAreNotDrawn) {
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    modelSurface_s broken;
    broken.numVerts = 5;  // the buffer holds 4
    broken.vertexBuffer = surface.vertexBuffer;
    broken.indexBuffer = surface.indexBuffer;
    drawSurface_s *d = scene.worldLists[SORT_WATER].Alloc();
    *d = drawSurface_s();
    d->pSurface = &broken;
    d->bounds = zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10));
    view.planes[0] = zavVec4(1.0f, 0.0f, 0.0f, 0.0f);  // x >= 0 in view
    AddSurface(zavBBox(zavVec3(-20, 0, 0), zavVec3(-10, 10, 10)));
    scene.FillFrame();
    zavSceneWater::DrawWaterSurfaces(scene, view);
    EXPECT_EQ(Count("drawbuffers 3"), 1);
    // The broken surface shares the fixture's buffers, so it gives up its references before it
    // goes out of scope.
    broken.vertexBuffer = nullptr;
    broken.indexBuffer = nullptr;
}

TEST_F(Water, SurfacesAreDrawnEightUnitsLower) {
    AddSurface(zavBBox(zavVec3(0, 0, 0), zavVec3(10, 10, 10)));
    // Elements 12 to 14 hold the translation. Only z may change, from 50 to 42, while the 3 in x
    // shows that the surface's own matrix is still applied.
    scene.worldLists[SORT_WATER][0].matrix.m[12] = 3.0f;
    scene.worldLists[SORT_WATER][0].matrix.m[14] = 50.0f;
    rhiMatrixStack.SetModelViewMatrix(zavMatrix());
    scene.FillFrame();
    zavSceneWater::DrawWaterSurfaces(scene, view);
    EXPECT_EQ(Count("drawbuffers 3"), 1);
    EXPECT_FLOAT_EQ(rhi.lastModelView.m[12], 3.0f);
    EXPECT_FLOAT_EQ(rhi.lastModelView.m[14], 42.0f);
    // The stack is back where it was.
    EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW), zavMatrix());
}

// ---------------------------------------------------------------------------
// The shipped program on a real context

std::string ReadWaterProg(const std::string &file) {
    // Reads from the source tree, so the test covers the program as it ships. A file that cannot
    // be opened yields an empty string here, with no error of its own.
    const std::filesystem::path dir = std::filesystem::path(ZAV_SOURCE_DIR) / "tools/mkpak/pak/progs";
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WaterGL, RefractionCompilesAndStageOneCopiesItsSourceWithTheQuadAlpha) {
    constexpr int W = 64, H = 48;
    GLWindow gl(W, H);
    if (!gl.ok) {
        ZAV_SKIP() << "no OpenGL context: " << gl.why;
    }
    MountedPak pak({{"progs/refraction.vert", ReadWaterProg("refraction.vert")},
                    {"progs/refraction.frag", ReadWaterProg("refraction.frag")}});
    ASSERT_TRUE(pak.ok);
    renderResources.Init();
    renderResources.PrepareWater();
    zavRHIShader *p = renderResources.refractionProgram;
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->HasLinkError());
    // A failed load could fall back to the default shader, which links without errors, so the link
    // check alone would not be enough.
    ASSERT_NE(p, rhiShaderManager->DefaultShader());

    // The frame: red; the refraction map: a flat 0.5 (no shift).
    rhiState->SetScissorTest(false);
    rhiState->SetClearColor(1, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    // Red must be copied before the screen is cleared to blue below. After that, any red in the
    // result can only have come through the program from the copied frame.
    renderResources.framebufferTexture->RHITexture()->CopyFramebuffer(nullptr);
    zavRHIRenderTarget *map = renderResources.renderTargetFull.Get();
    rhiState->BindRenderTarget(map);
    rhiState->SetClearColor(0.5f, 0.5f, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->UnbindRenderTarget();
    rhiState->SetClearColor(0, 0, 1, 1);
    rhiState->Clear(RHI_CLEAR_ALL);

    p->Bind();
    p->SetUniformIntByName("uDiffuse", 0);
    p->SetUniformIntByName("uRefractionMap", 1);
    p->SetUniformIntByName("uRefractionStage", 1);
    p->SetUniformFloatByName("uReflectionScale", 0.0025f);
    rhiState->SetTextureUnit(1);
    rhiState->BindRenderTargetTexture(map);
    // Back to unit 0, so that the framebuffer texture bound below lands on the unit uDiffuse reads
    // and does not replace the map on unit 1.
    rhiState->SetTextureUnit(0);
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    zavTexture::Bind(renderResources.framebufferTexture.Get());
    // An alpha of 128 is about 0.502, so red comes out near 128 and the blue behind it near 127.
    // Both the frame and the map are flat colours, so the pixel chosen does not matter.
    zavBatchedVertices::AddQuad(0, 0, 0, W, H, 0, 1, 1, 0, 255, 255, 255, 128);
    zavBatchedVertices::DrawTriangles();
    const std::vector<uint8_t> img = gl.Read();
    const std::vector<uint8_t> px = GLWindow::At(img, W, W / 2, H / 2);
    EXPECT_NEAR(px[0], 128, 3);  // half red over blue
    EXPECT_NEAR(px[2], 127, 3);

    // Another program is bound first, so the one deleted next is not in use.
    rhiShaderManager->BindDefaultShader();
    delete rhiShaderManager->Compile("progs/refraction");
    renderResources.Release();
}

}  // namespace

// One frame of the scene: the pass order of Draw (post-processing included),
// the fog background, the simple shadows' alpha, the first-person weapons'
// projection, the lighting with spirit colours and the light effect, and the
// actor pass. No GPU: a recording render state and a map built in memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/effects/fx.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordRHI.h"
#include "scene/sceneWater.h"
#include "support/cameraAccess.h"
#include "support/childProcess.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"
#include "writers/mapWriter.h"
#include "writers/modelWriter.h"

namespace {

// A buffer of count elements, for the surfaces' checks; kept past the render state.
zavRHIBuffer *MakeSizedBuffer(int count, int elementSize);

// Gives the actor's effect that translucency, as a running event would.
void TintFx(zavActor *a, float trans) {
    // The whole effect state is copied, one field is changed and the copy is set back, so the
    // effect's colour and the rest of the state survive. FakeSceneGame::ActorLook later reads this
    // field, clamps it to 0 to 255 and uses it as the actor's alpha.
    actorFxState_s look = a->FxState();
    look.fxTrans = trans;
    a->SetFxState(look);
}

// The recording state with the stencil steps and every draw in the same log.
class FrameRHI : public SceneRecordRHI {
public:
    // With makeBuffers the models loaded get buffers the draw lists accept.
    zavRHIBuffer *CreateVertexBuffer(const void *, int count, int elementSize, int) override {
        // With makeBuffers off this returns null, which is enough for the cases that only count
        // draw records. The flag has to be raised before a model is loaded, as the buffers are
        // made during the load.
        return makeBuffers ? MakeSizedBuffer(count, elementSize) : nullptr;
    }
    zavRHIBuffer *CreateIndexBuffer(const void *, int count, int elementSize, int) override {
        return makeBuffers ? MakeSizedBuffer(count, elementSize) : nullptr;
    }
    void SetStencilTest(bool enable) override { calls.push_back(std::string("stenciltest ") + (enable ? "1" : "0")); }
    void SetColorMask(int enable) override { calls.push_back("colormask " + std::to_string(enable)); }
    void Clear(int bits) override { calls.push_back("clear " + std::to_string(bits)); }
    // Clear colours go to a list of their own and leave no line in the log, so the comparisons of
    // the call order don't have to carry colour values.
    void SetClearColor(float r, float g, float b, float a) override { clearColors.push_back(zavVec4(r, g, b, a)); }
    void SetClearStencil(int value) override { calls.push_back("clearstencil " + std::to_string(value)); }
    void SetStencilMask(uint32_t mask) override { calls.push_back("stencilmask " + std::to_string(mask)); }
    void DrawElements(bool bLines, const void *pVertices, const void *pIndices, int nVertices, int nIndices,
                      int components, int stride, int indexSize) override {
        // The base keeps the vertices in draws, where the tests read them back; the line pushed
        // after it gives the draw its place among the stencil steps and passes.
        SceneRecordRHI::DrawElements(bLines, pVertices, pIndices, nVertices, nIndices, components, stride, indexSize);
        calls.push_back("draw");
    }
    void DrawElementsFromBuffers(bool, zavRHIBuffer *vertices, zavRHIBuffer *, int) override {
        // A draw from buffers is logged as "list draw" and keeps its vertex buffer, so a test can
        // tell the draw lists' work from quads and boxes drawn from memory, and tell which surface
        // was drawn.
        bufferDraws.push_back(vertices);
        calls.push_back("list draw");
    }
    void SetClipPlane(int n, bool enable) override {
        // Plane 0 is the one tracked. Enabling another plane leaves no trace, and
        // IsClipPlaneEnabled answers false for it.
        if (n == 0) {
            clipPlane0 = enable;
        }
    }
    bool IsClipPlaneEnabled(int n) const override { return n == 0 && clipPlane0; }
    std::vector<const zavRHIBuffer *> bufferDraws;
    std::vector<zavVec4> clearColors;
    bool clipPlane0 = false;
    bool makeBuffers = false;
};

// A program that keeps the vector uniforms set by name.
class ClipShader : public zavFakeRHIShader {
public:
    using zavFakeRHIShader::zavFakeRHIShader;
    void SetUniformVec4ByName(const char *name, const zavVec4 &v) override { vec4s.emplace_back(name, v); }
    std::vector<std::pair<std::string, zavVec4>> vec4s;
};

// Whatever name is asked for, Compile hands out the same program, so a test can look in one place
// for the uniforms the material's program was given. There is no default shader: BindDefaultShader
// does nothing and DefaultShader gives null.
class ClipShaderManager : public zavRHIShaderManager {
public:
    void Init() override {}
    void Shutdown() override {}
    zavRHIShader *Compile(const char *) override { return &program; }
    void BindDefaultShader() override {}
    zavRHIShader *DefaultShader() const override { return nullptr; }
    // Declared before program because members are built in declaration order and the program's
    // constructor is given this list.
    zavLinkList<zavResource> list;
    ClipShader program{list, "frame/clip"};
};

// A buffer of a size and element size, for the surfaces' checks.
class SizedBuffer : public zavFakeRHIBuffer {
public:
    // The size is in bytes and is set together with the element size, as a surface's vertex and
    // index counts are checked against both: three vertices of 32 bytes need a size of 96.
    SizedBuffer(zavLinkList<zavRefResource> &head, int size, int elementSize) : zavFakeRHIBuffer(head) {
        m_size = size;
        m_elementSize = elementSize;
    }
};

zavRHIBuffer *MakeSizedBuffer(int count, int elementSize) {
    // The list is static so that it outlives a FrameRHI: a model can still hold its buffers after
    // the test's recorder has been reset.
    static zavLinkList<zavRefResource> s_buffers;
    return new SizedBuffer(s_buffers, count * elementSize, elementSize);
}

// The game as each test sets it.
class FrameGame : public FakeSceneGame {
public:
    float SpiritModeTime() override { return spiritTime; }
    uint32_t CheatFlags() override { return cheats; }
    int SessionTime() override { return time; }
    float ExtendedDrawDistance() override { return drawDistance; }
    // The null check matters because weapon is null by default: without it a null actor would
    // compare equal to "no weapon" and count as one.
    bool IsPlayerWeapon(zavActor *actor) override { return actor != nullptr && actor == weapon; }
    void ActorLook(zavActor *actor, fakeActorLook_s &out) override {
        // The base goes first because it resets the whole look and derives the alpha from the
        // actor's effect. The two values written after it are the same for whichever actor is
        // asked about.
        FakeSceneGame::ActorLook(actor, out);
        out.verticalOffset = verticalOffset;
        out.fade = fade;
    }

    float spiritTime = 0.0f;
    uint32_t cheats = 0;
    int time = 0;
    float drawDistance = 0.0f;
    zavActor *weapon = nullptr;
    float verticalOffset = 0.0f;
    float fade = 0.0f;
};

// The pass functions write their name into the render state's log.
const char *const PASS_NAMES[] = {"lightscatter", "sky",         "effects", "trails", "flares",
                                  "water",        "postprocess", "debug",   "stats",  "prepare"};
// A pass is a plain function pointer and can carry no data, so the name's index is a template
// argument and each index gives a function of its own. The order of PASS_NAMES therefore has to
// match the indices in the SceneFrame constructor and the slots table of the quit test. The cast
// needs the current render state to be a SceneRecordRHI.
template <int I>
void RecordPass(zavRenderScene & /*scene*/, const zavRenderView & /*view*/) {
    static_cast<SceneRecordRHI *>(FakeRHI::Current())->calls.push_back(std::string("pass ") + PASS_NAMES[I]);
}

// The pass a quit signal comes in: it runs, then SIGTERM is raised (only in
// a child whose quit signals are caught).
zavScenePassFn g_passBeforeQuit = nullptr;
void RaiseQuitAfterPass(zavRenderScene &scene, const zavRenderView &view) {
    // The wrapped pass runs first so that its name is in the log before the signal, which is the
    // mark the test searches for. The signal goes to the process itself; without a handler SIGTERM
    // would end it here.
    g_passBeforeQuit(scene, view);
    kill(getpid(), SIGTERM);
}

// Planes every box passes.
void OpenPlanesFacingX(zavRenderView &v) {
    // A zero normal makes the plane's value the constant 1 wherever the point lies, so a box can't
    // fall behind it. The near plane is then given a real normal along +x, which sets the
    // direction the view looks in.
    for (zavVec4 &p : v.planes) {
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    v.planes[VIEW_PLANE_NEAR] = zavVec4(1.0f, 0.0f, 0.0f, 1.0f);
}

// The scene under test is the process's own renderScene, so the fixture borrows it: the
// constructor saves its settings and installs the fake game, the world and the recording passes,
// and the destructor puts the saved settings back. A test then either calls Load for a map with a
// recorder, or makes the recorder itself when it needs no map. Tests fill the frame before calling
// a single pass function, as those work from the records.
class SceneFrame : public ::testing::Test {
protected:
    // The saved copies are taken in the initialiser list, before the body overwrites the same
    // fields. A setting that a new test changes on the scene needs a saved copy here and its
    // return in the destructor.
    SceneFrame()
        : m_savedState(rhiState),
          m_savedPasses(renderScene.Passes()),
          m_savedDebug(renderScene.debug),
          m_savedFogColor(renderScene.fogColor),
          m_savedFogFar(renderScene.fogFar),
          m_savedFogNear(renderScene.fogNear) {
        rhiMatrixStack.Init();
        scene.SetRecordSource(&game);
        scene.SetWorld(&world);
        scene.debug = zavSceneDebug();
        scene.passMode = SCENE_PASS_NORMAL;
        scene.fogColor = zavVec3(0, 0, 0);
        scene.fogFar = scene.fogNear = 0.0f;
        // Each of the ten passes gets a recording function, so that a full frame runs none of the
        // real ones. A test that wants a real pass copies this table, changes one entry and sets
        // it again.
        zavScenePasses p;
        p.lightScatterSource = RecordPass<0>;
        p.sky = RecordPass<1>;
        p.effects = RecordPass<2>;
        p.trails = RecordPass<3>;
        p.lensFlares = RecordPass<4>;
        p.water = RecordPass<5>;
        p.postProcess = RecordPass<6>;
        p.debugDraws = RecordPass<7>;
        p.statistics = RecordPass<8>;
        p.prepare = RecordPass<9>;
        scene.SetPasses(p);
        OpenPlanesFacingX(view);
        // The eye stands level with the actors most cases place at (200, 100, 50), which puts them
        // 100 in front of it along x. Distances in the cases are counted from this x of 100.
        view.origin = zavVec3(100, 100, 50);
    }
    ~SceneFrame() override {
        // Actors made through NewActor are released here. Actors that a map brought in are not in
        // this list, so the test that loads them removes them itself.
        for (zavActor *a : m_actors) {
            objectManager.ReleaseObject(a);
        }
        // A case that made no recorder still gets one here, so the scene's shutdown below has a
        // render state to work with.
        if (!rhi) {
            rhi = std::make_unique<FrameRHI>();
        }
        scene.SetFlashFx(nullptr);
        scene.ShutdownScene();
        scene.SetPasses(m_savedPasses);
        scene.SetRecordSource(nullptr);
        // The process's scene: a case's hidden actors or fog would cull the
        // actors of the cases after it.
        scene.debug = m_savedDebug;
        scene.fogColor = m_savedFogColor;
        scene.fogFar = m_savedFogFar;
        scene.fogNear = m_savedFogNear;
        rhi.reset();
        world.UnloadMap();
        // The purge comes after the unload because the map's models are in use until then. Models
        // left loaded would be found by the next case with the buffers, or the lack of them, that
        // this case gave them.
        zavModelManager::PurgeUnused();
        rhiState = m_savedState;
        // The shadow setting and the camera's active flag are globals that some cases change, so
        // they go back to the values the other cases expect: shadows on, camera not active.
        Cvar_Set("r_simpleactorshadows", "1");
        zavCameraTestAccess::Fields(camera).active = false;
    }

    // Loads without a render state (no GPU buffers; the recorder's programs
    // serve the materials of the map's models), then puts the recorder in.
    void Load(const writtenMap_s &map = OneCellMap()) {
        rhi = std::make_unique<FrameRHI>();
        rhiState = nullptr;
        const std::string bytes = WriteMap(map);
        const bool loaded = world.LoadMapBuffer("frame.map", bytes.data(), static_cast<int>(bytes.size()));
        // The recorder is put back before the assertion, because a failed ASSERT returns from Load
        // alone and the test body goes on running. It must not go on with a null render state.
        rhiState = rhi.get();
        ASSERT_TRUE(loaded);
    }

    // Makes an actor that is 16 wide, 32 tall, stands on its origin and is fully opaque. It is not
    // in the object list yet, so FillFrame makes no record for it until the test files it with
    // EnterObjectList or Spawn.
    zavActor *NewActor(const zavVec3 &origin) {
        auto *a = static_cast<zavActor *>(objectManager.ConstructObject("zavActor"));
        m_actors.push_back(a);
        a->SetOrigin(origin);
        a->SetBBox(zavBBox(zavVec3(-8, -8, 0), zavVec3(8, 8, 32)));
        TintFx(a, 255.0f);
        return a;
    }

    zavRenderScene &scene = renderScene;
    FrameGame game;
    zavRenderView view;
    std::unique_ptr<FrameRHI> rhi;

private:
    zavRHIState *m_savedState;
    zavScenePasses m_savedPasses;
    zavSceneDebug m_savedDebug;
    zavVec3 m_savedFogColor;
    float m_savedFogFar, m_savedFogNear;
    std::vector<zavActor *> m_actors;
};

// ---------------------------------------------------------------------------
// The pass order

TEST_F(SceneFrame, DrawRunsThePassesInOrderWithPostProcessingUnlessTheCollisionViewIsOn) {
    // The fog background and the shadows' stencil cleared together before the
    // first draw; the shadow pass clears nothing between draws.
    const std::vector<std::string> before = {"pass prepare",      "clear 5",       "pass sky",
                                             "pass lightscatter", "stenciltest 1", "stenciltest 0"};
    const std::vector<std::string> after = {"pass effects", "pass trails", "pass flares",
                                            "pass water",   "pass debug",  "pass stats"};
    // The collision view takes post-processing out and the shadow setting takes the stencil work
    // out. The two are varied one at a time against the first case, where both parts run.
    struct {
        bool collisionView;
        bool shadows;
    } cases[] = {{false, true}, {true, true}, {false, false}};
    Load();
    for (const auto &c : cases) {
        scene.debug.showCollision = c.collisionView;
        Cvar_Set("r_simpleactorshadows", c.shadows ? "1" : "0");
        rhi->calls.clear();
        scene.DrawScene(view);

        // The effects' resources before anything is drawn, the fog
        // background first, the sky after the opaque world, the shadows after
        // the light-scatter source, post-processing after the water and
        // before the debug draws.
        std::vector<std::string> want = before;
        // Without shadows the stencil test pair at the end of the list goes, and the clear loses
        // its stencil bit: 5 is colour (1) with stencil (4), so 1 is left.
        if (!c.shadows) {
            want.resize(4);
            want[1] = "clear 1";
        }
        want.insert(want.end(), after.begin(), after.end());
        if (!c.collisionView) {
            // The expected list ends with the debug and statistics passes, so two places from the
            // end is between the water and the debug draws. With shadows on this makes 13 entries,
            // without the collision view.
            want.insert(want.end() - 2, "pass postprocess");
        }
        // The map has no actor here, so the "draw" filter expects nothing and would expose a stray
        // quad. The space in "clear " keeps the "clearstencil" lines out of the comparison.
        EXPECT_EQ(rhi->Calls({"draw", "pass", "stenciltest", "clear "}), want)
            << "collision view " << c.collisionView << ", shadows " << c.shadows;
        EXPECT_EQ(scene.passMode, SCENE_PASS_NORMAL);
    }
}

// Start-up makes no render target and compiles no program for an effect
// that is off (a software renderer clears every target it is given); the
// frame after an effect is turned on makes them, and the frame after a video
// mode change makes them again at the new size.
TEST_F(SceneFrame, EffectTargetsAndProgramsAreMadeWhenTheirEffectIsTurnedOn) {
    Load();
    // Only the prepare pass is swapped for the real one; the others still just log their names.
    // Targets and programs seen in this test therefore come from the preparation, not from an
    // effect being drawn.
    zavScenePasses passes = scene.Passes();
    passes.prepare = RenderScene_PrepareEffects;
    scene.SetPasses(passes);
    zavRenderResources &r = renderResources;
    zavRenderPostProcess &post = *renderPostProcess;
    struct Made {
        zavRHIRenderTarget *target;
        int w, h;
    };
    struct Case {
        zavCvar *effect;
        std::vector<std::string> programs;
        // A function and not a list, because the pointers are null until a frame has made the
        // targets and change when they are made again. The lambdas hold the resource objects by
        // reference and read the current pointers at each call.
        std::function<std::vector<Made>(int w, int h)> targets;
        bool framebufferCopy;
    };
    const Case cases[] = {
        {&r_water_reflection,
         {"progs/refraction"},
         [&](int w, int h) {
             return std::vector<Made>{{r.renderTargetQuarter, w >> 2, h >> 2}, {r.renderTargetFull, w, h}};
         },
         true},
        {&r_water_refraction,
         {"progs/refraction"},
         [&](int w, int h) {
             return std::vector<Made>{{r.renderTargetQuarter, w >> 2, h >> 2}, {r.renderTargetFull, w, h}};
         },
         true},
        {&r_lightscatter,
         {"progs/black", "progs/lightScatter"},
         [&](int w, int h) {
             return std::vector<Made>{{r.renderTargetFullOwn, w, h}};
         },
         false},
        {&r_bloom,
         {"progs/blur", "progs/bloom"},
         [&](int w, int h) {
             // For a 640 by 480 window this gives 640x480, 320x240 and 80x60; after the change to
             // 800 by 600 the smallest is 100x75.
             return std::vector<Made>{
                 {post.sceneTarget, w, h}, {post.halfTarget, w >> 1, h >> 1}, {post.eighthTarget, w >> 3, h >> 3}};
         },
         true},
        {&r_fxaa, {"progs/fxaa"}, [](int, int) { return std::vector<Made>{}; }, true},
        {&r_saturation, {"progs/saturation"}, [](int, int) { return std::vector<Made>{}; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effect->GetName());
        rhi->windowWidth = 640;
        rhi->windowHeight = 480;
        // The renderer's start-up, as the program runs it.
        r.Init();
        post.Init();
        rhi->shaders.compiled.clear();
        rhi->targetsMade.clear();
        // The first frame runs with the effects at their defaults, which have to be off for these
        // checks to hold. It shows that Init itself and an ordinary frame make nothing.
        scene.DrawScene(view);
        EXPECT_TRUE(rhi->targetsMade.empty());
        EXPECT_TRUE(rhi->shaders.compiled.empty());
        EXPECT_EQ(r.framebufferTexture.Get(), nullptr);
        EXPECT_EQ(r.depthbufferTexture.Get(), nullptr);
        for (zavRHIShader *program : {r.refractionProgram, r.blackProgram, post.fxaaProgram, post.blurProgram,
                                      post.bloomProgram, post.saturationProgram, post.lightScatterProgram}) {
            EXPECT_EQ(program, nullptr);
        }
        for (zavRHIRenderTarget *target :
             {r.renderTargetQuarter.Get(), r.renderTargetFull.Get(), r.renderTargetFullOwn.Get(),
              post.sceneTarget.Get(), post.halfTarget.Get(), post.eighthTarget.Get()}) {
            EXPECT_EQ(target, nullptr);
        }

        c.effect->Set("1");
        scene.DrawScene(view);
        std::vector<std::string> compiled = rhi->shaders.compiled;
        // Both lists are sorted since the order in which an effect compiles its programs is not
        // part of the rule; a missing, extra or repeated program still makes them differ.
        std::sort(compiled.begin(), compiled.end());
        std::vector<std::string> programs = c.programs;
        std::sort(programs.begin(), programs.end());
        EXPECT_EQ(compiled, programs);
        const std::vector<Made> made = c.targets(640, 480);
        EXPECT_EQ(rhi->targetsMade.size(), made.size());
        for (const Made &m : made) {
            ASSERT_NE(m.target, nullptr);
            EXPECT_EQ(m.target->Width(), m.w);
            EXPECT_EQ(m.target->Height(), m.h);
        }
        // This stops the test on a mismatch because the texture is dereferenced below when a copy
        // of the frame is expected. The light scatter is the one case here that has no use for the
        // copy.
        ASSERT_EQ(r.framebufferTexture.Get() != nullptr, c.framebufferCopy);

        // Another frame at the same size makes nothing more.
        scene.DrawScene(view);
        EXPECT_EQ(rhi->targetsMade.size(), made.size());
        EXPECT_EQ(rhi->shaders.compiled.size(), c.programs.size());

        rhi->windowWidth = 800;
        rhi->windowHeight = 600;
        scene.DrawScene(view);
        // The log of targets is not cleared between frames, so it holds both rounds: bloom goes
        // from 3 to 6, while an effect without targets stays at 0. From here made serves for its
        // count alone; its pointers belong to the first round, so the loop below asks for them
        // again.
        EXPECT_EQ(rhi->targetsMade.size(), 2 * made.size());
        for (const Made &m : c.targets(800, 600)) {
            ASSERT_NE(m.target, nullptr);
            EXPECT_EQ(m.target->Width(), m.w);
            EXPECT_EQ(m.target->Height(), m.h);
        }
        if (c.framebufferCopy) {
            EXPECT_EQ(r.framebufferTexture->RHITexture()->Width(), 800);
            EXPECT_EQ(r.framebufferTexture->RHITexture()->Height(), 600);
        }
        // A new window size leaves the programs as they are: the count is still that of the first
        // frame with the effect on.
        EXPECT_EQ(rhi->shaders.compiled.size(), c.programs.size());

        // The effect goes off and the resources are given up, post-processing first and the shared
        // ones after it, in the reverse of the start-up. The next case depends on this, as it
        // begins by checking that the pointers are null.
        c.effect->Set(c.effect->GetDefault());
        post.Shutdown();
        r.Release();
    }
}

TEST_F(SceneFrame, WithoutAMapNothingIsDrawnAndTheCountersStay) {
    rhi = std::make_unique<FrameRHI>();
    // Values a frame would not produce by chance: had DrawScene reset or counted before finding
    // that there is no map, 7 and 3 would be gone.
    scene.numVisibleCells = 7;
    scene.numVisibleMeshes = 3;
    scene.DrawScene(view);
    EXPECT_TRUE(rhi->calls.empty());
    EXPECT_TRUE(rhi->draws.empty());
    EXPECT_EQ(scene.numVisibleCells, 7u);
    EXPECT_EQ(scene.numVisibleMeshes, 3u);
}

// ---------------------------------------------------------------------------
// The fog background

// A clear, not a quad: a software rasterizer shades every pixel of a quad
// and fills a cleared tile almost for free. The colour is the byte a quad of
// the fog colour would draw; the next frame's first clear keeps the fog colour.
TEST_F(SceneFrame, FogBackgroundIsAClearInTheFogColour) {
    // The bytes show clamping and then truncation, not rounding: 0.5 * 255 is 127.5 and gives 127,
    // 0.999 * 255 is 254.7 and gives 254, while -0.5 and 2.0 end at 0 and 255.
    struct {
        zavVec3 fog;
        uint8_t r, g, b;
        bool shadows;
    } cases[] = {
        {zavVec3(1.0f, 0.5f, 0.0f), 255, 127, 0, true},
        {zavVec3(-0.5f, 2.0f, 0.999f), 0, 255, 254, false},
    };
    rhi = std::make_unique<FrameRHI>();
    for (const auto &c : cases) {
        rhi->draws.clear();
        rhi->calls.clear();
        rhi->clearColors.clear();
        Cvar_Set("r_simpleactorshadows", c.shadows ? "1" : "0");
        scene.fogColor = c.fog;
        // Taken by value, so the comparison at the end is with the matrix as it was before the
        // clear and not with the stack's current one.
        const zavMatrix projection = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
        scene.ClearToFogColor();

        EXPECT_TRUE(rhi->draws.empty());
        // With the shadows on, their stencil goes with it, the mask opened for it.
        EXPECT_EQ(rhi->Calls({"clear", "stencilmask"}),
                  c.shadows
                      ? (std::vector<std::string>{"stencilmask 255", "clearstencil 0", "clear 5", "stencilmask 0"})
                      : (std::vector<std::string>{"clear 1"}));
        // The first colour is the byte divided back, so a fog of 0.5 is cleared with 127 / 255,
        // about 0.498. The second is the fog colour as set, with values outside 0 to 1 left as
        // they are.
        ASSERT_EQ(rhi->clearColors.size(), 2u);
        EXPECT_EQ(rhi->clearColors[0], zavVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
        EXPECT_EQ(rhi->clearColors[1], zavVec4(c.fog.x, c.fog.y, c.fog.z, 1.0f));
        // Depth test and writes stay off for what follows; the matrices are untouched.
        EXPECT_EQ(rhi->Calls({"depth"}), (std::vector<std::string>{"depthtest 0", "depthmask 0"}));
        EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), projection);
    }
}

// ---------------------------------------------------------------------------
// Simple shadows

TEST_F(SceneFrame, SimpleShadowsFadeWithTheHeightAboveTheFloor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The alpha is 255 less the height above the floor, held between 0 and 192 and cut to a whole
    // number. With z 40 and an offset of 30.5 the height is 70.5, and 184.5 becomes 184. The cap
    // applies up to a height of 63. A height that is not a number gives 0, so the comparison has
    // to be written to send it there.
    struct {
        const char *name;
        float z, floor, offset;
        int alpha;
    } cases[] = {
        {"on the floor: capped", 0.0f, 0.0f, 0.0f, 192},
        {"100 above", 100.0f, 0.0f, 0.0f, 155},
        {"offset counts", 40.0f, 0.0f, 30.5f, 184},
        {"floor raised", 300.0f, 200.0f, 0.0f, 155},
        {"too high", 300.0f, 0.0f, 0.0f, 0},
        {"below the floor: capped", -50.0f, 0.0f, 0.0f, 192},
        {"no height", nan, 0.0f, 0.0f, 0},
    };
    rhi = std::make_unique<FrameRHI>();
    for (const auto &c : cases) {
        zavActor *a = NewActor(zavVec3(10.0f, 20.0f, c.z));
        a->RaiseFlags(AF_CASTSHADOW);
        a->SetRadius(16.0f);
        a->SetFloorHeight(c.floor);
        // An actor without the shadow flag, listed ahead of the one that casts. The count of two
        // draws below then shows both that it draws nothing and that the loop goes on past it.
        zavActor *noShadow = NewActor(zavVec3(0.0f, 0.0f, 0.0f));
        noShadow->ClearFlags(AF_CASTSHADOW);
        noShadow->SetRadius(16.0f);
        game.verticalOffset = c.offset;
        // Filed in the object list, where the game's records come from.
        for (zavActor *filed : {a, noShadow}) {
            filed->EnterObjectList();
        }
        scene.FillFrame();
        // The visible list is set by hand, past the culling in AddActors. Its entries point into
        // the frame's records, so they have to be pushed after FillFrame. Actors of the earlier
        // cases are still in the object list and have records too, but they are not visible here.
        scene.visibleActors.Reset();
        scene.visibleActors.Push(RecordOf(scene.Frame(), noShadow));
        scene.visibleActors.Push(RecordOf(scene.Frame(), a));
        rhi->draws.clear();
        rhi->calls.clear();
        scene.DrawSimpleShadows(view);

        // One stencil box, then one quad of 2r across in white with the alpha.
        ASSERT_EQ(rhi->draws.size(), 2u) << c.name;
        const FakeDraw &quad = rhi->draws[1];
        ASSERT_EQ(quad.vertices.size(), 4u) << c.name;
        // The corners are given around the actor and not in the world: they run from -16 to 16,
        // although the actor stands at x 10.
        float minX = 1e9f, maxX = -1e9f;
        for (const zavBatchVertex &v : quad.vertices) {
            EXPECT_EQ(v.r, 255) << c.name;
            EXPECT_EQ(v.a, c.alpha) << c.name;
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        }
        EXPECT_EQ(minX, -16.0f) << c.name;
        EXPECT_EQ(maxX, 16.0f) << c.name;
        // The colour mask is off while the box marks the stencil, or the box itself would show,
        // and on again for the quad. The stencil test ends with the shadow, so later draws are not
        // limited to the marked area.
        EXPECT_EQ(rhi->Calls({"stenciltest", "colormask"}),
                  (std::vector<std::string>{"stenciltest 1", "colormask 0", "colormask 1", "stenciltest 0"}))
            << c.name;
    }
}

// ---------------------------------------------------------------------------
// First-person weapons

TEST_F(SceneFrame, ViewModelsUseTheirOwnProjectionAndAreSkippedUnderTheCamera) {
    rhi = std::make_unique<FrameRHI>();
    zavCameraTestAccess::Fields(camera).active = true;
    // The count of changes is compared and not the matrix, so setting the projection and putting
    // it back would be noticed too.
    const uint32_t changes = rhiMatrixStack.ChangeCount(RHI_MATRIX_PROJECTION);
    scene.FillFrame();
    scene.DrawViewModels();
    EXPECT_EQ(rhiMatrixStack.ChangeCount(RHI_MATRIX_PROJECTION), changes);
    EXPECT_TRUE(rhi->calls.empty());

    zavCameraTestAccess::Fields(camera).active = false;
    // The frame is filled again because the camera's state is read into it; without this
    // DrawViewModels would still see the camera as active. No weapon is set, so the check is on
    // the matrices, which are set up even with nothing to draw.
    scene.FillFrame();
    scene.DrawViewModels();
    const zavMatrix &p = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
    // Half the height of the view at a distance of 32: the tangent is about 0.44, so h is about
    // 14.08. Element 5 is then 64 / 28.16, about 2.273, and element 0 is that divided by the 4:3
    // aspect, about 1.705. The elements not named in the switch must be zero.
    const float h = 32.0f * std::tan(0.4145157f);
    const float aspect = 640.0f / 480.0f;
    for (int i = 0; i < 16; i++) {
        float want = 0.0f;
        switch (i) {
            case 0:
                want = 64.0f / (2.0f * aspect * h);
                break;
            case 5:
                want = 64.0f / (2.0f * h);
                break;
            case 10:
                want = 0.9394527f;
                break;
            case 11:
                want = -1.0f;
                break;
            case 14:
                want = -1.9375132f;
                break;
            default:
                break;
        }
        EXPECT_FLOAT_EQ(p.m[i], want) << "projection element " << i;
    }
    // The transpose of the matrix of a quarter turn down about x.
    const zavMatrix &mv = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
    const float want[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(mv.m[i], want[i], 1e-6f) << "model-view element " << i;
    }
    // Depth writes are left on at the end, as the clear and the passes after this one would
    // otherwise leave the depth buffer untouched.
    EXPECT_EQ(rhi->Last("depthmask"), "depthmask 1");
}

// ---------------------------------------------------------------------------
// Lighting

TEST_F(SceneFrame, LightingTakesTheWorldLightAndSpiritColoursWhenAsked) {
    Load();
    struct {
        const char *name;
        float spirit;
        uint32_t cheats;
        bool spiritColours, fogFollows;
    } cases[] = {
        {"plain", 0.0f, 0, false, false},
        {"spirit mode", 2.0f, 0, true, true},
        {"disco", 0.0f, 0x80, true, false},
    };
    const int time = 1234;
    const float k = 0.017453292f;
    for (const auto &c : cases) {
        game.spiritTime = c.spirit;
        game.cheats = c.cheats;
        game.time = time;
        // Set anew for each case because spirit mode overwrites it. The values are 0.1 * (i + 1),
        // which the disco case below checks to be unchanged.
        scene.fogColor = zavVec3(0.1f, 0.2f, 0.3f);
        scene.FillFrame();
        scene.SetupLighting(view);
        const zavMaterialEnvironment &env = materialEnvironment;
        // Without spirit colours the world's three light values are taken over exactly, so these
        // are compared for equality and the waves below are skipped.
        if (!c.spiritColours) {
            EXPECT_EQ(env.lightDirection, world.LightDirection()) << c.name;
            EXPECT_EQ(env.lightDirectionColor, world.LightDirectionColor()) << c.name;
            EXPECT_EQ(env.lightAmbience, world.LightAmbience()) << c.name;
            continue;
        }
        const bool disco = c.cheats != 0;
        const float speed = disco ? 2.5f : 1.0f, gain = disco ? 2.0f : 1.0f;
        for (int i = 0; i < 3; i++) {
            // k turns degrees into radians. In spirit mode at time 1234 the first channel's angle
            // is 2 * 1234 * 0.005 * 4 = 49.36 degrees, whose sine is about 0.759. That gives an
            // ambience of (12.1 + 64) / 255, about 0.299, and a light colour of (48.6 + 190) /
            // 255, about 0.936. The other channels run at 3 and 4 times the base rate; disco runs
            // 2.5 times faster and doubles the swing of the ambience, not that of the light
            // colour.
            const float s = std::sin((i + 2) * speed * time * 0.005f * 4.0f * k);
            EXPECT_NEAR(env.lightAmbience[i], (s * gain * 16.0f + 64.0f) / 255.0f, 1e-5f) << c.name << i;
            EXPECT_NEAR(env.lightDirectionColor[i], (s * 64.0f + 190.0f) / 255.0f, 1e-5f) << c.name << i;
            EXPECT_NEAR(scene.fogColor[i], c.fogFollows ? env.lightDirectionColor[i] : 0.1f * (i + 1), 1e-5f)
                << c.name << i;
        }
        // Each axis turns at its own rate, at this time 370.2, 617 and 493.6 degrees, and the
        // result is brought to unit length. The wider tolerance leaves room for an approximate
        // normalisation in the code under test.
        const zavVec3 dir(std::sin(time * 0.05f * 6.0f * k), std::cos(time * 0.05f * 10.0f * k),
                          std::sin(time * 0.05f * 8.0f * k));
        const zavVec3 want = dir * (1.0f / std::sqrt(dir.Dot(dir)));
        EXPECT_NEAR(env.lightDirection.x, want.x, 2e-3f) << c.name;
        EXPECT_NEAR(env.lightDirection.y, want.y, 2e-3f) << c.name;
        EXPECT_NEAR(env.lightDirection.z, want.z, 2e-3f) << c.name;
    }
}

TEST_F(SceneFrame, TheLightEffectTurnsAndTintsTheLightUntilItGoesStale) {
    Load();
    zavFx flash;
    flash.SetOrigin(zavVec3(0.0f, 0.0f, 100.0f));  // above the eye: the light falls from above
    fxInfo_s definition;
    definition.whiteColor = zavVec3(1.0f, 0.0f, 0.0f);
    definition.blackColor = zavVec3(0.0f, 0.0f, 1.0f);
    flash.m_pDefinition = &definition;
    scene.SetFlashFx(&flash);
    scene.FillFrame();
    scene.SetupLighting(view);

    const zavMaterialEnvironment &env = materialEnvironment;
    // (0, 0.6, -0.8) + (0, 0, -1), normalised.
    const zavVec3 sum(0.0f, 0.6f, -1.8f);
    // The sum's length is the root of 0.36 + 3.24, about 1.897, so the light comes out near (0,
    // 0.316, -0.949): steeper than the world's own, but still leaning along y.
    const zavVec3 dir = sum * (1.0f / std::sqrt(sum.Dot(sum)));
    EXPECT_NEAR(env.lightDirection.x, dir.x, 2e-3f);
    EXPECT_NEAR(env.lightDirection.y, dir.y, 2e-3f);
    EXPECT_NEAR(env.lightDirection.z, dir.z, 2e-3f);
    // The colour leans to the effect's red, the ambience to its blue.
    EXPECT_GT(env.lightDirectionColor.x, env.lightDirectionColor.y);
    EXPECT_GT(env.lightAmbience.z, env.lightAmbience.x);
    EXPECT_EQ(scene.LightFx(), &flash);

    // A removed effect is dropped by the next frame: the scene forgets it, gives its reference
    // back and returns to the world's light. The count has to reach 0 because the effect is a
    // local of this test and goes when the test ends.
    flash.Remove();
    scene.FillFrame();
    scene.SetupLighting(view);
    EXPECT_EQ(scene.LightFx(), nullptr);
    EXPECT_EQ(flash.RefCount(), 0);
    EXPECT_EQ(env.lightDirection, world.LightDirection());
}

// ---------------------------------------------------------------------------
// The actor pass

class SceneActors : public SceneFrame {
protected:
    // The model and its material are mounted as the fixture is built, ahead of the test body, so
    // Load and SetModel find them by name.
    SceneActors() : m_pak({{"models/frame/actor.bin", ActorModel()}, {"models/frame.zmat", "material skin { }"}}) {}

    // One node with one object of one triangle surface: an accepted actor adds exactly one draw
    // record, which lets the tests count actors by counting records.
    static std::string ActorModel() {
        writtenModel_s m;
        m.nodes.resize(1);
        m.nodes[0].objects.push_back({{TriangleSurface("models/frame/skin")}});
        return WriteModel(m);
    }

    zavActor *ModelActor(const zavVec3 &origin) {
        zavActor *a = NewActor(origin);
        a->SetModel(zavStr("models/frame/actor.bin"), zavStr(""));
        EXPECT_NE(a->RenderModel(), nullptr);
        // The qualified call runs the base class's Spawn itself and leaves out an override in a
        // more derived class.
        a->zavGameObject::Spawn();  // into the object list the pass walks
        return a;
    }

    // Adds up the lists of each sort kind, so a count does not depend on where an actor's material
    // placed it. Tests that care about the kind look at one list directly.
    int Records(const zavDrawList *lists) const {
        int n = 0;
        for (int i = 0; i < SCENE_NUM_LISTS; i++) {
            n += static_cast<int>(lists[i].CurrentLength());
        }
        return n;
    }

private:
    MountedPak m_pak;
};

TEST_F(SceneActors, ActorsAreAcceptedByFlagsDistanceAndKind) {
    struct {
        const char *name;
        uint32_t flags;
        float x;
        bool weapon;
        int visible, world, viewModels;
    } cases[] = {
        {"plain", 0, 200.0f, false, 1, 1, 0},
        {"no draw", AF_NODRAW, 200.0f, false, 0, 0, 0},
        {"disabled", AF_DISABLED, 200.0f, false, 0, 0, 0},
        {"hidden", AF_HIDDEN, 200.0f, false, 0, 0, 0},
        {"beyond the fog and draw distance", 0, 100.0f + 1024.0f + 600.0f, false, 0, 0, 0},
        {"inside the fog and draw distance", 0, 100.0f + 1024.0f + 400.0f, false, 1, 1, 0},
        {"player weapon", 0, 200.0f, true, 0, 0, 1},
    };
    Load();
    scene.fogFar = 300.0f;
    // The limit comes to 1524 from the eye at x 100. The actor at x 1724 is 1624 away and left
    // out; the one at 1524 is 1424 away and kept. Both are 100 from the limit, so the size of the
    // box does not decide the case.
    game.drawDistance = 200.0f;  // D = 200 + 300 + 1024
    for (const auto &c : cases) {
        zavActor *a = ModelActor(zavVec3(c.x, 100.0f, 50.0f));
        a->RaiseFlags(c.flags);
        // A player weapon goes to the view model lists and is not counted among the visible
        // actors, so it takes no part in what is done with those, such as the simple shadows.
        game.weapon = c.weapon ? a : nullptr;
        scene.EmptyLists();
        scene.FillFrame();
        scene.AddActors(view);
        EXPECT_EQ(static_cast<int>(scene.visibleActors.CurrentLength()), c.visible) << c.name;
        EXPECT_EQ(Records(scene.worldLists), c.world) << c.name;
        EXPECT_EQ(Records(scene.viewModelLists), c.viewModels) << c.name;
        a->RaiseFlags(AF_HIDDEN);  // out of the next case
    }
    // The new actor matches the first case, which was accepted, so an empty visible list can only
    // come from the debug switch.
    scene.debug.hideDrawActors = true;
    ModelActor(zavVec3(200.0f, 100.0f, 50.0f));
    scene.EmptyLists();
    scene.FillFrame();
    scene.AddActors(view);
    EXPECT_EQ(scene.visibleActors.CurrentLength(), 0u);
}

TEST_F(SceneActors, AFadingActorGoesToTheTranslucentListWithItsAlphaScaled) {
    // A fade of 1 leaves the actor opaque, one of 20 takes 85 off 255 and leaves 170 / 255, about
    // 0.667. The effect's translucency multiplies that: at 127.5 about 0.333 is left.
    struct {
        float fade, trans;
        bool translucent;
        float alpha;
    } cases[] = {
        {0.0f, 255.0f, false, 1.0f},
        {1.0f, 255.0f, false, 1.0f},
        {20.0f, 255.0f, true, (255.0f - 85.0f) / 255.0f},
        {20.0f, 127.5f, true, 0.5f * (255.0f - 85.0f) / 255.0f},
    };
    Load();
    zavActor *a = ModelActor(zavVec3(200.0f, 100.0f, 50.0f));
    for (const auto &c : cases) {
        game.fade = c.fade;
        TintFx(a, c.trans);
        scene.EmptyLists();
        scene.FillFrame();
        scene.AddActors(view);
        // One record in total before looking at the translucent list: an actor that was listed as
        // both opaque and translucent would be drawn twice.
        ASSERT_EQ(Records(scene.worldLists), 1) << c.fade;
        const zavDrawList &translucent = scene.worldLists[SORT_TRANSLUCENT];
        if (c.translucent) {
            ASSERT_EQ(translucent.CurrentLength(), 1u) << c.fade;
            EXPECT_NEAR(translucent[0].color.w, c.alpha, 1e-5f) << c.fade;
        } else {
            EXPECT_EQ(translucent.CurrentLength(), 0u) << c.fade;
        }
    }
}

// The sky is depth-tested against the opaque world, and a translucent
// surface (which writes no depth) in front of it is blended over it: opaque
// surfaces are drawn before the sky pass, translucent ones after.
TEST_F(SceneActors, TheSkyIsDrawnBetweenTheOpaqueAndTheTranslucentWorld) {
    struct {
        const char *name;
        float fade;
        std::vector<std::string> order;
    } cases[] = {
        {"opaque", 0.0f, {"list draw", "pass sky"}},
        {"fading, so translucent", 20.0f, {"pass sky", "list draw"}},
    };
    Load();
    // Between Load and ModelActor on purpose: Load makes a new recorder with the flag off, and the
    // actor's model gets its buffers when it is loaded on the next line. Without buffers there
    // would be no "list draw" to place.
    rhi->makeBuffers = true;
    ModelActor(zavVec3(200.0f, 100.0f, 50.0f));
    for (const auto &c : cases) {
        game.fade = c.fade;
        rhi->calls.clear();
        scene.DrawScene(view);
        EXPECT_EQ(rhi->Calls({"list draw", "pass sky"}), c.order) << c.name;
    }
}

// A quit signalled during a pass: the passes after it and the world's draws
// after it are not run, for the frame is never shown. Each case in a child of
// its own: the quit stays signalled for the process.
TEST_F(SceneActors, AQuitSignalInsideAPassLeavesTheRestOfTheFrameUndrawn) {
    struct {
        const char *pass;  // the one the signal comes in
        float fade;        // 20: the actor is drawn with the translucent world
        bool weapon;       // drawn as the first-person weapon, after the water
        int index;         // into PASS_NAMES
    } cases[] = {
        {"prepare", 0.0f, false, 9},
        {"sky", 20.0f, false, 1},
        {"lightscatter", 0.0f, false, 0},
        {"water", 0.0f, true, 5},
    };
    Load();
    rhi->makeBuffers = true;
    zavActor *actor = ModelActor(zavVec3(200.0f, 100.0f, 50.0f));
    // The table with the recording passes is kept as the starting point for each child. A child
    // changes its own copy, so the scene in this process goes on with the plain recording passes.
    const zavScenePasses recording = scene.Passes();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pass);
        game.fade = c.fade;
        game.weapon = c.weapon ? actor : nullptr;
        // The whole frame as it is drawn without a quit: the pass and more after it.
        rhi->calls.clear();
        scene.DrawScene(view);
        const std::string raised = std::string("pass ") + c.pass;
        const std::vector<std::string> whole = rhi->Calls({"list draw", "draw", "pass", "stenciltest"});
        const auto at = std::find(whole.begin(), whole.end(), raised);
        // These two checks keep a case from passing for nothing: the pass has to run in an
        // ordinary frame and something has to follow it, or an empty rest after the quit would
        // prove nothing.
        ASSERT_NE(at, whole.end());
        ASSERT_NE(at + 1, whole.end()) << "nothing comes after the pass: the case shows nothing";

        int code = -1;
        const std::string out = zavTest::ChildOutput(
            [&] {
                // Before the frame is drawn, as an uncaught SIGTERM would end the child inside the
                // pass and leave no report.
                zavSystem::CatchQuitSignals();
                zavScenePasses passes = recording;
                // In the order of PASS_NAMES, so that a case's index picks the slot of the pass it
                // names.
                zavScenePassFn *slots[] = {
                    &passes.lightScatterSource, &passes.sky,    &passes.effects,     &passes.trails,
                    &passes.lensFlares,         &passes.water,  &passes.postProcess, &passes.debugDraws,
                    &passes.statistics,         &passes.prepare};
                // The recording function is saved before its slot is overwritten;
                // RaiseQuitAfterPass calls it, and in the other order it would call itself without
                // end.
                g_passBeforeQuit = *slots[c.index];
                *slots[c.index] = RaiseQuitAfterPass;
                scene.SetPasses(passes);
                rhi->calls.clear();
                scene.DrawScene(view);
                std::string after;
                bool seen = false;
                // The flag is updated after the append, so the pass that raised the signal is not
                // counted among the calls that came after it.
                for (const std::string &call : rhi->Calls({"list draw", "draw", "pass", "stenciltest"})) {
                    if (seen) {
                        after += call + "; ";
                    }
                    seen = seen || call == raised;
                }
                std::printf("after the quit: [%s]\n", after.c_str());
                // _exit does not flush the standard streams, so without this the line could be
                // lost with the buffer. _exit is used so that the child leaves here, without
                // running the test program's own clean-up.
                std::fflush(stdout);
                _exit(!seen ? 2 : zavSystem::QuitSignalled() ? 0 : 1);
            },
            "the scene's child", &code);
        ASSERT_EQ(code, 0) << "the pass did not run (2) or its quit signal was not caught (1): " << out;
        EXPECT_NE(out.find("after the quit: []"), std::string::npos) << "drawn after the quit signal:\n" << out;
    }
}

TEST_F(SceneActors, TheReflectionKeepsOnlyActorsOverWaterOrBelowTheMirror) {
    // The actor stands at (200, 100, 50). Water around x 200 spans 150 to 250 and lies under it;
    // water around x 600 starts at 550 and does not. In the last case the mirror is at height 500,
    // so the actor is below it and is kept although no water is under it.
    struct {
        const char *name;
        float waterX;
        float mirrorHeight;
        int records;
    } cases[] = {
        {"over the water", 200.0f, 0.0f, 1},
        {"beside the water", 600.0f, 0.0f, 0},
        {"below the mirror", 600.0f, 500.0f, 1},
    };
    Load();
    ModelActor(zavVec3(200.0f, 100.0f, 50.0f));
    for (const auto &c : cases) {
        scene.waterPlanes.Reset();
        waterPlane_s *w = scene.waterPlanes.Alloc();
        *w = waterPlane_s();
        w->bounds = zavBBox(zavVec3(c.waterX - 50.0f, 50.0f, 0.0f), zavVec3(c.waterX + 50.0f, 150.0f, 0.0f));
        scene.clipPlane = zavPlane(0.0f, 0.0f, 1.0f, c.mirrorHeight);
        // The water and mirror tests apply in the reflection pass, so the mode has to be set
        // before AddActors; it goes back to normal at the end.
        scene.passMode = SCENE_PASS_REFLECTION;
        scene.EmptyLists();
        scene.FillFrame();
        scene.AddActors(view);
        EXPECT_EQ(Records(scene.worldLists), c.records) << c.name;
    }
    scene.passMode = SCENE_PASS_NORMAL;
}

// The game's own link: two map actors, the first marked by its record's
// second flag word (0x800) as hidden in cinematic views. It is left out only
// while a camera shot is on screen and the cinematic does not ask for
// everything; its effect colour tints its draw record, and the collision's
// bottom offset lifts its shadow.
TEST_F(SceneActors, ThroughTheGamesRecordsAMarkedMapActorIsHiddenInCameraShotsAndTintedByItsEffect) {
    writtenMap_s m = OneCellMap();
    m.actors.resize(2);
    for (size_t i = 0; i < 2; i++) {
        writtenActor_s &a = m.actors[i];
        a.type = 5;  // no definition: a plain actor
        a.origin[0] = 200.0f + 100.0f * static_cast<float>(i);
        a.origin[1] = 100.0f;
        a.origin[2] = 100.0f;
        a.sector = 0;
        a.hasModel = true;
        a.model = "models/frame/actor.bin";
    }
    // The words differ in 0x800 alone, so the second actor serves as the control: it has to be
    // drawn in each case.
    m.actors[0].words0[1] = 0x800 | 0x4;
    m.actors[1].words0[1] = 0x4;
    scene.SetRecordSource(nullptr);  // the game's own records
    Load(m);
    zavActor *marked = nullptr;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        // The loader made the actors, so the marked one is found by its place. The type is checked
        // before the cast, as the object list can hold objects that are not actors.
        zavActor *a = o->InstanceOf(&zavActor::Type) ? static_cast<zavActor *>(o) : nullptr;
        if (a != nullptr && a->Origin().x == 200.0f) {
            marked = a;
        }
    }
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(marked->RenderModel(), nullptr);

    struct Case {
        const char *name;
        int cameraState;
        uint32_t cameraFlags;
        int drawn;
    };
    // Two records mean that both actors are drawn, one that the marked actor is left out. Fading
    // out of the game and back into it still count as the game's view; the three states of the
    // shot itself do not.
    const Case cases[] = {
        {"no cinematic", CINSTATE_IDLE, 0, 2},
        {"fading to the shot", CINSTATE_FADEOUT_GAME, 0, 2},
        {"shot fading in", CINSTATE_FADEIN_SHOT, 0, 1},
        {"shot running", CINSTATE_RUNNING, 0, 1},
        {"shot fading out", CINSTATE_FADEOUT_SHOT, 0, 1},
        {"shot asking for everything", CINSTATE_RUNNING, CINF_CULL, 2},
        {"back to the game", CINSTATE_FADEIN_GAME, 0, 2},
    };
    for (const Case &c : cases) {
        zavCameraTestAccess::Fields(camera).state = c.cameraState;
        zavCameraTestAccess::Fields(camera).flags = c.cameraFlags;
        scene.EmptyLists();
        scene.FillFrame();
        scene.AddActors(view);
        EXPECT_EQ(Records(scene.worldLists), c.drawn) << c.name;
    }
    // The camera is shared by the process, and the records filled below read it too: the marked
    // actor has to be drawn again for its colour to be checked.
    zavCameraTestAccess::Fields(camera).state = CINSTATE_IDLE;
    zavCameraTestAccess::Fields(camera).flags = 0;

    // color({255 128 0}, 127.5) and a translucency of 255.
    actorFxState_s look = marked->FxState();
    // The colour is scaled by its strength, both over 255: red becomes 1 * 0.5, green 128 / 255 *
    // 0.5, about 0.251, and blue stays 0. The strength does not touch the alpha, which follows the
    // translucency and comes to 1.
    look.fxColor = zavVec3(255.0f, 128.0f, 0.0f);
    look.fxColorW = 127.5f;
    look.fxTrans = 255.0f;
    marked->SetFxState(look);
    scene.EmptyLists();
    scene.FillFrame();
    scene.AddActors(view);
    bool found = false;
    for (int i = 0; i < SCENE_NUM_LISTS; i++) {
        for (unsigned r = 0; r < scene.worldLists[i].CurrentLength(); r++) {
            const drawSurface_s &d = scene.worldLists[i][r];
            // Element 12 holds the record's x position, which picks out the marked actor; the
            // other one stands at 300.
            if (d.matrix.m[12] != 200.0f) {
                continue;
            }
            found = true;
            EXPECT_NEAR(d.color.x, 0.5f, 1e-5f);
            EXPECT_NEAR(d.color.y, 128.0f / 255.0f * 0.5f, 1e-5f);
            EXPECT_NEAR(d.color.z, 0.0f, 1e-5f);
            EXPECT_NEAR(d.color.w, 1.0f, 1e-5f);
        }
    }
    // Without this a marked actor that was not drawn would pass, as the loop would then have
    // compared nothing.
    EXPECT_TRUE(found);

    // 100 above its floor: alpha 155; raised by a bottom offset of 30: 125.
    marked->RaiseFlags(AF_CASTSHADOW);
    marked->SetRadius(16.0f);
    marked->SetFloorHeight(0.0f);
    for (float offset : {0.0f, 30.0f}) {
        marked->SetBottomOffset(offset);
        // Filled again after the offset changes, because the shadow is drawn from the record and
        // not from the actor.
        scene.FillFrame();
        scene.visibleActors.Reset();
        scene.visibleActors.Push(RecordOf(scene.Frame(), marked));
        rhi->draws.clear();
        scene.DrawSimpleShadows(view);
        ASSERT_EQ(rhi->draws.size(), 2u) << offset;
        ASSERT_FALSE(rhi->draws[1].vertices.empty()) << offset;
        EXPECT_EQ(rhi->draws[1].vertices[0].a, offset == 0.0f ? 155 : 125) << offset;
    }

    scene.SetRecordSource(&game);
    // The map's actors were not made through NewActor, so the fixture does not know them and they
    // are removed here, once the fake game is the record source again.
    objectManager.RemoveAllObjects();
}

// ---------------------------------------------------------------------------
// Drawing one list

TEST_F(SceneFrame, AListDrawsItsRecordsWithTheirMaterialsAndSkipsWhatDoesNotFit) {
    rhi = std::make_unique<FrameRHI>();
    renderResources.Init();
    materialManager.Init();
    zavLinkList<zavResource> materials;
    zavLinkList<zavRefResource> buffers;
    zavRefPtr<zavMaterial> own(new zavMaterial(materials, "frame/own"));
    ASSERT_NE(materialManager.whiteAlphaMaterial.Get(), nullptr);

    // Three vertices and three indices; the odd one's vertex buffer holds four.
    auto surface = [&](int verticesHeld) {
        modelSurface_s s;
        s.material = own.Get();
        s.numVerts = 3;
        s.numIndices = 3;
        // A vertex takes 32 bytes and an index 4, so the fitting surfaces hold 96 and 12 bytes.
        // The odd one holds 128 for the same three vertices, and the list skips it because its
        // size is not the one the surface states.
        s.vertexBuffer = new SizedBuffer(buffers, verticesHeld * 32, 32);
        s.indexBuffer = new SizedBuffer(buffers, 3 * 4, 4);
        return s;
    };
    modelSurface_s fits = surface(3), flatFits = surface(3), odd = surface(4);
    // The two records that must be skipped are white. If the odd one were drawn with its material,
    // that material would end up white and the colour check below would fail as well as the list
    // of buffers.
    struct {
        const modelSurface_s *surface;
        bool flat;
        zavVec4 colour;
    } records[] = {
        {&fits, false, zavVec4(0.1f, 0.2f, 0.3f, 0.4f)},
        {&flatFits, true, zavVec4(0.5f, 0.6f, 0.7f, 0.8f)},
        {&odd, false, zavVec4(1, 1, 1, 1)},
        {nullptr, false, zavVec4(1, 1, 1, 1)},
    };
    zavDrawList list;
    list.Init(SCENE_STACK_STEP);
    for (const auto &r : records) {
        drawSurface_s *d = list.Alloc();
        *d = drawSurface_s();
        d->pSurface = r.surface;
        d->flat = r.flat ? 1 : 0;
        d->color = r.colour;
    }

    struct {
        int passMode;
        std::vector<const zavRHIBuffer *> drawn;
    } cases[] = {
        {SCENE_PASS_NORMAL, {fits.vertexBuffer.Get(), flatFits.vertexBuffer.Get()}},
        // The light-scatter source pass leaves flat records out.
        {SCENE_PASS_LIGHTSCATTER, {fits.vertexBuffer.Get()}},
    };
    for (const auto &c : cases) {
        rhi->bufferDraws.clear();
        // Both materials are zeroed before each pass, so a colour found afterwards was written by
        // this pass. In the light-scatter pass the white material has to stay at zero, as the flat
        // record that uses it is left out.
        own->SetDiffuseColor(zavVec4(0, 0, 0, 0));
        materialManager.whiteAlphaMaterial->SetDiffuseColor(zavVec4(0, 0, 0, 0));
        scene.passMode = c.passMode;
        scene.DrawSurfaceList(list);
        EXPECT_EQ(rhi->bufferDraws, c.drawn) << c.passMode;
        // Each record's colour went to the material it was drawn with.
        EXPECT_EQ(own->GetDiffuseColor(), zavVec4(0.1f, 0.2f, 0.3f, 0.4f)) << c.passMode;
        EXPECT_EQ(materialManager.whiteAlphaMaterial->GetDiffuseColor(),
                  c.drawn.size() == 2 ? zavVec4(0.5f, 0.6f, 0.7f, 0.8f) : zavVec4(0, 0, 0, 0))
            << c.passMode;
    }
    scene.passMode = SCENE_PASS_NORMAL;
    // The surfaces hold the material and the buffers, so they let go first, then the test's own
    // reference; the managers are released after that, in the reverse order of their start-up.
    fits = flatFits = odd = modelSurface_s();
    own = nullptr;
    materialManager.Release();
    renderResources.Release();
}

TEST_F(SceneFrame, AListGivesTheMirrorsClipPlaneToProgramsAndAdvancesAnimatedTextures) {
    rhi = std::make_unique<FrameRHI>();
    MountedPak pak({{"frame/a.tga", SolidTGA(2, 2, 24, 1, 1, 1)},
                    {"frame/b.tga", SolidTGA(2, 2, 24, 2, 2, 2)},
                    {"defs/textureSetInfo.txt",
                     "\"frame/a.tga\" { animated 1 speed 50 texture_1 \"frame/a.tga\" texture_2 \"frame/b.tga\" }\n"}});
    ASSERT_TRUE(pak.ok);
    ClipShaderManager shaders;
    // The members take the current values when the object is made, so it has to stand before the
    // two assignments below. Its destructor puts them back even when an ASSERT leaves the test
    // early, and it runs before the shader manager declared above it is destroyed.
    struct Restore {
        zavRHIShaderManager *shaders = rhiShaderManager;
        int time = session.m_time;
        ~Restore() {
            rhiShaderManager = shaders;
            session.m_time = time;
        }
    } restore;
    rhiShaderManager = &shaders;
    // The clock is set before the material is made, so the first change of the texture's frame is
    // counted from a known time.
    session.m_time = 1000;
    renderResources.Init();
    materialManager.Init();
    zavRefPtr<zavMaterial> mat(materialManager.CreateFromText(
        "material water {\nshader \"frame/clip\"\nsampler \"d\" 0 \"frame/a.tga\" { }\n}\n", "water"));
    ASSERT_NE(mat.Get(), nullptr);
    ASSERT_EQ(mat->GetProgram(), &shaders.program);
    ASSERT_TRUE(mat->GetFlags() & MF2_ANIMATED);

    zavLinkList<zavRefResource> buffers;
    modelSurface_s surface;
    surface.material = mat.Get();
    surface.numVerts = 3;
    surface.numIndices = 3;
    surface.vertexBuffer = new SizedBuffer(buffers, 3 * 32, 32);
    surface.indexBuffer = new SizedBuffer(buffers, 3 * 4, 4);
    zavDrawList list;
    list.Init(SCENE_STACK_STEP);
    drawSurface_s *d = list.Alloc();
    *d = drawSurface_s();
    d->pSurface = &surface;
    // The world plane (for the culling) and the plane in the mirrored eye's
    // space (for the programs, which see eye-space positions) differ.
    scene.clipPlane = zavPlane(0.0f, 0.0f, 1.0f, -64.0f);
    // The two planes share no number except the zero in x, so handing over the wrong one can't go
    // unnoticed.
    const float eyePlane[4] = {0.0f, 0.8f, -0.6f, -40.0f};
    std::copy(eyePlane, eyePlane + 4, scene.waterWords);

    // Only the mirror's pass with its clip plane on hands the eye-space plane over.
    struct {
        int passMode;
        bool clipOn;
        bool planeGiven;
    } cases[] = {
        {SCENE_PASS_REFLECTION, true, true},
        {SCENE_PASS_REFLECTION, false, false},
        {SCENE_PASS_NORMAL, true, false},
    };
    for (const auto &c : cases) {
        shaders.program.vec4s.clear();
        // The flag is written directly, without a call on the render state; DrawSurfaceList reads
        // it back through IsClipPlaneEnabled.
        rhi->clipPlane0 = c.clipOn;
        scene.passMode = c.passMode;
        scene.DrawSurfaceList(list);
        ASSERT_EQ(shaders.program.vec4s.size(), c.planeGiven ? 1u : 0u) << c.passMode << " " << c.clipOn;
        if (c.planeGiven) {
            EXPECT_EQ(shaders.program.vec4s[0].first, "uClipPlane0");
            EXPECT_EQ(shaders.program.vec4s[0].second, zavVec4(0.0f, 0.8f, -0.6f, -40.0f));
        }
    }

    // Drawn past its due time, the animated texture moves on one frame per
    // due time, however often the list draws it.
    scene.passMode = SCENE_PASS_NORMAL;
    rhi->clipPlane0 = false;
    // Still the first frame although the list was drawn three times above: the clock stood at 1000
    // throughout, and it is time that moves the texture on, not the number of draws.
    EXPECT_EQ(mat->GetCurrentFrame(), 0);
    session.m_time = 1051;
    scene.DrawSurfaceList(list);
    scene.DrawSurfaceList(list);
    EXPECT_EQ(mat->GetCurrentFrame(), 1);
    // Another 51 later the next change is due, and with two frames in the set the texture returns
    // to the first.
    session.m_time = 1102;
    scene.DrawSurfaceList(list);
    EXPECT_EQ(mat->GetCurrentFrame(), 0);

    // The surface and the test's reference give up the material before its manager is released,
    // while the shader manager it was made with is still in place.
    surface = modelSurface_s();
    mat = nullptr;
    materialManager.Release();
    renderResources.Release();
}

}  // namespace

// Post-processing: the console variables, the programs and targets made at
// start-up, and each pass as the exact sequence of state changes, uniforms
// and quads it issues on a recording render state; then the shipped
// programs on a real OpenGL context (a known picture in, pixels read back).
// The GL tests skip when no context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "game/world/world.h"
#include "renderer/batchedVertices.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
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

// A texture whose framebuffer copies show up in the recorder's log between the state changes
// around them, so a test can check that the frame is copied before the pass draws over it. The
// rest is the fake texture's own behaviour.
class RecTexture : public FakeRHITexture {
public:
    RecTexture(zavLinkList<zavRefResource> &head, const void *pixels, int wrap, int filter, int pf, int inf, int w,
               int h, Log *log)
        : FakeRHITexture(head, pixels, wrap, filter, pf, inf, w, h), m_log(log) {}
    // A null source stands for the back buffer. The base version is not called, so the copy leaves
    // a log line and moves no pixels.
    void CopyFramebuffer(zavRHIRenderTarget *source) override {
        m_log->push_back(source == nullptr ? "copy backbuffer" : "copy target");
    }

private:
    // Not owned: it points at the log of the RecRHI that made the texture, which has to outlive
    // it.
    Log *m_log;
};

// The recording render state: every call the passes make, one log line each.
// Textures and targets are logged by the names the test gives them.
class RecRHI : public FakeRHI {
public:
    // Installs its own shader manager in the global one, so programs compiled while this recorder
    // is in place are logged in the same list as the render state calls, in the order they happen.
    RecRHI() : recShaders(&log) { rhiShaderManager = &recShaders; }

    // Looks a texture or target up by address. A pointer nobody named gives "?", so an unexpected
    // resource shows up as a readable mismatch in the log comparison instead of stopping the test.
    std::string NameOf(const void *p) const {
        auto it = names.find(p);
        return it != names.end() ? it->second : "?";
    }
    void SetBlend(bool e) override { log.push_back(std::string("blend ") + (e ? "1" : "0")); }
    // The factors are logged as the raw integers the pass hands over, so a pair such as "4 5" in
    // an expected log is the caller's own two arguments.
    void SetBlendFunc(int s, int d) override {
        log.push_back("blendfunc " + std::to_string(s) + " " + std::to_string(d));
    }
    void SetDepthTest(bool e) override { log.push_back(std::string("depth ") + (e ? "1" : "0")); }
    void SetStencilTest(bool e) override { log.push_back(std::string("stencil ") + (e ? "1" : "0")); }
    void SetScissorTest(bool e) override { log.push_back(std::string("scissor ") + (e ? "1" : "0")); }
    void SetCull(bool e) override { log.push_back(std::string("cull ") + (e ? "1" : "0")); }
    void SetClearColor(float r, float g, float b, float a) override {
        log.push_back("clearcolor " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
    }
    void Clear(int bits) override { log.push_back("clear " + std::to_string(bits)); }
    void SetViewport(int x, int y, int w, int h) override {
        log.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    }
    void ResetViewport() override { log.push_back("resetviewport"); }
    void BindTexture(zavRHITexture *t) override {
        // Here and in DrawElements the base version still runs, so the fake keeps its own record
        // of the call; the plain state setters in this class replace it and write a log line
        // alone.
        FakeRHI::BindTexture(t);
        log.push_back("tex " + NameOf(t));
    }
    void BindRenderTarget(zavRHIRenderTarget *t) override { log.push_back("target " + NameOf(t)); }
    void UnbindRenderTarget() override { log.push_back("untarget"); }
    void BindRenderTargetTexture(zavRHIRenderTarget *t) override { log.push_back("targettex " + NameOf(t)); }
    void UnbindRenderTargetTexture(zavRHIRenderTarget *t) override { log.push_back("untargettex " + NameOf(t)); }
    // The destination comes first in the arguments, but the line is written source first: blitting
    // the scene target into the half target reads "blit scene > half".
    void BlitRenderTarget(zavRHIRenderTarget *t, zavRHIRenderTarget *s) override {
        log.push_back("blit " + NameOf(s) + " > " + NameOf(t));
    }
    zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pf, int inf, int w, int h) override {
        // Made as a RecTexture so that a later CopyFramebuffer on it is logged. It joins the
        // fake's list of live textures through its constructor and is also noted in texturesMade,
        // which holds a plain pointer and no reference.
        RecTexture *t = new RecTexture(textures, pixels, wrap, filter, pf, inf, w, h, &log);
        texturesMade.push_back(t);
        return t;
    }
    // A quad: its size, its grey and the t of its top edge.
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int comps, int stride,
                      int indexSize) override {
        // Has to come first: it appends the FakeDraw that draws.back() reads just below.
        FakeRHI::DrawElements(bLines, v, i, nv, ni, comps, stride, indexSize);
        const FakeDraw &d = draws.back();
        // A draw that is not one quad has no single size or fade to report, so its vertex count is
        // logged instead.
        if (d.vertices.size() != 4) {
            log.push_back("draw " + std::to_string(nv));
            return;
        }
        // Vertices 0 and 3 are opposite corners, so their differences give width and height. The
        // colour is taken from vertex 0 alone. A full-window pass logs "quad 640x480
        // c255,255,255,255 t1>0". The position is not logged, so a quad moved without being
        // resized gives the same line.
        const zavBatchVertex &a = d.vertices[0];
        const zavBatchVertex &b = d.vertices[3];
        log.push_back("quad " + Num(b.x - a.x) + "x" + Num(b.y - a.y) + " c" + std::to_string(a.r) + "," +
                      std::to_string(a.g) + "," + std::to_string(a.b) + "," + std::to_string(a.a) + " t" + Num(a.v) +
                      ">" + Num(b.v));
    }

    // Declared ahead of recShaders, which is built with its address, and so also destroyed after
    // it. The textures made by CreateTexture keep the same address.
    Log log;
    RecShaderManager recShaders;
    std::map<const void *, std::string> names;
};

// The variables both fixtures put back to their defaults in TearDown. They are globals, so one
// that a test changes and that is absent from this list would carry its value into the tests that
// run later.
zavCvar *const ALL_CVARS[] = {&r_fxaa,         &r_bloom,           &r_bloomthreshold,      &r_bloomalpha,
                              &r_saturation,   &r_saturationpower, &r_saturation_r,        &r_saturation_g,
                              &r_saturation_b, &r_lightscatter,    &r_lightscatterexposure};

// The sun as the scene leaves it for post-processing: its light-scatter
// words and the light-scatter target.
struct SceneSun {
    // The members are references and a pointer into the global scene and resources: setting
    // g_sun.target or g_sun.visibility changes what the light-scatter pass itself reads. A second
    // SceneSun is another view of the same state, not another sun.
    zavRefPtr<zavRHIRenderTarget> &target = renderResources.renderTargetFullOwn;
    float *screen = renderScene.lightScatter;
    // One of the words of the same array as screen, so the loop in Reset clears it too.
    float &visibility = renderScene.lightScatter[SCENE_SUN_VISIBILITY];
    // Drops this reference to the target and zeroes every word. With visibility 0 the
    // light-scatter pass draws nothing, so a test that wants it has to set visibility again after
    // a Reset.
    void Reset() {
        target = nullptr;
        for (float &f : renderScene.lightScatter) {
            f = 0.0f;
        }
    }
};
SceneSun g_sun;

// The scene pass ignores its scene and view; it gets stand-ins it never reads.
void RunScenePass() {
    // No scene or view is constructed here; the bytes merely give the two references something to
    // refer to. If the scene pass starts to use either argument, real objects are needed. The pass
    // works on the global renderPostProcess, so callers point that at their own instance first.
    alignas(64) static unsigned char storage[64];
    RenderPostProcess_ScenePass(*reinterpret_cast<zavRenderScene *>(storage),
                                *reinterpret_cast<zavRenderView *>(storage));
}

// Runs a zavRenderPostProcess against the recorder with a 640x480 window. rhi is the first member,
// so it is destroyed last, after post and sunTarget have let go of the targets it made.
class PostProcess : public ::testing::Test {
protected:
    // The order matters: the matrix stack and shared resources come up before the passes, and the
    // targets and the frame copy exist before NameThings takes their addresses.
    void SetUp() override {
        rhiMatrixStack.Init();
        renderResources.Init();
        // Same size as the window. The scene target is made unshared, so the sun's target and the
        // passes' scene target stay two objects and can carry two names in the log.
        sunTarget = rhi.CreateRenderTarget(0, 640, 480, true, 1, 1, true);
        g_sun.Reset();
        g_sun.target = sunTarget;
        post.Init();
        // Every pass's programs and targets, and the frame copy, as a frame
        // with the passes on would have them.
        post.ReloadFBOs();
        renderResources.PrepareFramebufferTexture();
        NameThings();
        // Leaves out the compile lines of the set-up, so a test's expected log starts at the first
        // call it makes itself.
        rhi.log.clear();
    }
    // Everything that holds a target or texture lets go while rhi is still alive. The variables
    // are reset at the end, so a test may change those in ALL_CVARS without cleaning up.
    void TearDown() override {
        post.Shutdown();
        g_sun.Reset();
        sunTarget = nullptr;
        renderResources.Release();
        for (zavCvar *cv : ALL_CVARS) {
            cv->Set(cv->GetDefault());
        }
    }
    // Names belong to addresses, not to roles: targets made by a later ReloadFBOs are new objects
    // and need naming again before a log can be compared by name.
    void NameThings() {
        rhi.names[post.sceneTarget.Get()] = "scene";
        rhi.names[post.halfTarget.Get()] = "half";
        rhi.names[post.eighthTarget.Get()] = "eighth";
        rhi.names[sunTarget.Get()] = "sun";
        rhi.names[renderResources.framebufferTexture->RHITexture()] = "framebuffer";
    }
    // at() throws for a program that was not compiled, so a misspelt name fails the test at once.
    // The manager keeps ownership of what is returned.
    RecShader *Program(const char *name) { return rhi.recShaders.programs.at(name).get(); }

    RecRHI rhi;
    zavRenderPostProcess post;
    zavRefPtr<zavRHIRenderTarget> sunTarget;
};

// --- console variables ------------------------------------------------------

TEST_F(PostProcess, ConsoleVariablesAreRegisteredWithTheirDefaultsAndRanges) {
    struct Case {
        const char *name, *value;
        uint32_t flags;
        float min, max;
        const char *description;
    };
    // Flags are compared as a whole, not masked, so a variable that gains or loses a flag fails
    // here. The archive flag is part of what is expected of all eleven.
    const uint32_t B = CVF_BOOL | CVF_ARCHIVE, F = CVF_FLOAT | CVF_ARCHIVE;
    // The defaults are compared as text, so "1.0" and "1" would differ. Red's default of 0 lies
    // below its own minimum of 0.03: the range is applied when the value is used, not when the
    // variable is registered.
    const Case cases[] = {
        {"r_fxaa", "0", B, 0, 1, "Enables fxaa"},
        {"r_bloom", "0", B, 0, 1, "Enables bloom"},
        {"r_bloomthreshold", "0.7", F, 0.625f, 1, "Sets bloom intensity"},
        {"r_bloomalpha", "1.0", F, 0.1f, 1, "Sets bloom opacity"},
        {"r_saturation", "0", B, 0, 1, "Enables saturation post process"},
        {"r_saturationpower", "1.5", F, 1, 4, "Saturation post process intensity"},
        {"r_saturation_r", "0", F, 0.03f, 1, "Set red tint for saturation post process"},
        {"r_saturation_g", "0", F, 0, 1, "Set green tint for saturation post process"},
        {"r_saturation_b", "0", F, 0, 1, "Set blue tint for saturation post process"},
        {"r_lightscatter", "0", B, 0, 1, "Enables light scatter post process"},
        {"r_lightscatterexposure", "0.25", F, 0, 1, "Sets the intensity of light scatter emitted by sunlight"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavCvar *cv = Cvar_Find(c.name);
        ASSERT_NE(cv, nullptr);
        EXPECT_STREQ(cv->GetDefault(), c.value);
        EXPECT_EQ(cv->GetFlags(), c.flags);
        EXPECT_FLOAT_EQ(cv->GetMin(), c.min);
        EXPECT_FLOAT_EQ(cv->GetMax(), c.max);
        EXPECT_STREQ(cv->GetDescription(), c.description);
    }
}

// --- start-up, reload and shutdown ------------------------------------------

TEST_F(PostProcess, ReloadCompilesTheFiveProgramsInOrderAndMakesTheThreeTargets) {
    // SetUp already made the sun's target and three for post; without this, the indices 0 to 2
    // checked below would point at those.
    rhi.targetsMade.clear();
    zavRenderPostProcess fresh;
    // Init by itself compiles nothing and makes no targets, which the two checks below hold it to;
    // both wait for ReloadFBOs.
    fresh.Init();
    EXPECT_TRUE(rhi.log.empty());
    EXPECT_TRUE(rhi.targetsMade.empty());
    fresh.ReloadFBOs();
    const Log expected = {"compile progs/fxaa", "compile progs/blur", "compile progs/bloom", "compile progs/saturation",
                          "compile progs/lightScatter"};
    EXPECT_EQ(rhi.log, expected);
    EXPECT_EQ(fresh.fxaaProgram, Program("progs/fxaa"));
    EXPECT_EQ(fresh.blurProgram, Program("progs/blur"));
    EXPECT_EQ(fresh.bloomProgram, Program("progs/bloom"));
    EXPECT_EQ(fresh.saturationProgram, Program("progs/saturation"));
    EXPECT_EQ(fresh.lightScatterProgram, Program("progs/lightScatter"));

    struct Case {
        const char *what;
        zavRHIRenderTarget *target;
        int w, h;
        bool depth, share;
    };
    ASSERT_EQ(rhi.targetsMade.size(), 3u);
    // For 640x480 the half target is 320x240 and the eighth 640 >> 3 by 480 >> 3, that is 80x60.
    // The scene target alone has depth, because the bright pass and the blur steps draw into it,
    // and it alone is not shared.
    const Case cases[] = {
        {"scene, made first", fresh.sceneTarget, 640, 480, true, false},
        {"half", fresh.halfTarget, 320, 240, false, true},
        {"eighth", fresh.eighthTarget, 80, 60, false, true},
    };
    for (size_t i = 0; i < 3; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        auto *t = static_cast<FakeRenderTarget *>(c.target);
        EXPECT_EQ(t, rhi.targetsMade[i]);
        EXPECT_EQ(t->Attachment(), 0);
        EXPECT_EQ(t->Width(), c.w);
        EXPECT_EQ(t->Height(), c.h);
        EXPECT_EQ(t->HasDepth(), c.depth);
        EXPECT_EQ(t->pixelFormat, RHI_PF_RGBA);
        EXPECT_EQ(t->internalFormat, RHI_IF_RGBA8);
        EXPECT_EQ(t->bReuse, c.share);
        // The one reference is the one fresh holds; the pointers in the table are plain and add
        // none. The fake makes new targets even where sharing is asked for, otherwise the half and
        // eighth would be counted for post as well.
        EXPECT_EQ(t->RefCount(), 1);
    }
    fresh.Shutdown();
}

TEST_F(PostProcess, TargetSizesAreIntegerShiftsOfTheWindow) {
    struct Case {
        int w, h;
        int halfW, halfH, eighthW, eighthH;
    };
    // Under 8 pixels the eighth target keeps one pixel: the blur divides by its size.
    const Case cases[] = {
        {1280, 720, 640, 360, 160, 90},
        {801, 601, 400, 300, 100, 75},
        {17, 9, 8, 4, 2, 1},
        {7, 5, 3, 2, 1, 1},
        {2, 2, 1, 1, 1, 1},
    };
    // For 801x601 the shifts drop the remainder: 801 >> 1 is 400 and 601 >> 3 is 75. For 7x5 a
    // shift by 3 gives 0 both ways, which is raised to 1. 2x2 is the smallest window a reload
    // accepts.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The window size is read when ReloadFBOs runs, so changing it here has no effect on the
        // targets until the call below.
        rhi.windowWidth = c.w;
        rhi.windowHeight = c.h;
        post.ReloadFBOs();
        EXPECT_EQ(post.sceneTarget->Width(), c.w);
        EXPECT_EQ(post.sceneTarget->Height(), c.h);
        EXPECT_EQ(post.halfTarget->Width(), c.halfW);
        EXPECT_EQ(post.halfTarget->Height(), c.halfH);
        EXPECT_EQ(post.eighthTarget->Width(), c.eighthW);
        EXPECT_EQ(post.eighthTarget->Height(), c.eighthH);
    }
}

TEST_F(PostProcess, ReloadReplacesTheTargetsAndFreesTheOldOnes) {
    // targets lists the live ones, so an unchanged count after the reload means the three old
    // targets were released as the three new ones were made.
    const int before = rhi.targets.Num();  // the three and the sun's
    zavRHIRenderTarget *oldScene = post.sceneTarget;
    rhi.windowWidth = 800;
    rhi.windowHeight = 600;
    post.ReloadFBOs();
    // oldScene serves for the comparison alone; the reload has already released what it points at,
    // so it must not be dereferenced.
    EXPECT_NE(post.sceneTarget.Get(), oldScene);
    EXPECT_EQ(post.sceneTarget->Width(), 800);
    EXPECT_EQ(rhi.targets.Num(), before);
    // TearDown calls Shutdown once more after this, so a second call on an already emptied
    // instance has to be harmless. Three targets go and the sun's stays, since the fixture still
    // holds it.
    post.Shutdown();
    EXPECT_EQ(rhi.targets.Num(), before - 3);
    EXPECT_EQ(post.sceneTarget.Get(), nullptr);
    EXPECT_EQ(post.halfTarget.Get(), nullptr);
    EXPECT_EQ(post.eighthTarget.Get(), nullptr);
    EXPECT_EQ(post.fxaaProgram, nullptr);
    EXPECT_EQ(post.lightScatterProgram, nullptr);
    // Shutdown forgets the programs; the shader manager still has them.
    for (const char *name : {"progs/fxaa", "progs/blur", "progs/bloom", "progs/saturation", "progs/lightScatter"}) {
        EXPECT_EQ(rhi.recShaders.programs.count(name), 1u) << name;
    }
}

TEST_F(PostProcess, BadVideoSizeWarnsAndChangesNothing) {
    struct Case {
        int w, h;
    };
    // Both sides must be at least 2: a single side of 1 is enough to refuse the size, and zero and
    // negative values are refused too. The check comes before any compiling, which is why the log
    // stays empty.
    const Case cases[] = {{1, 480}, {640, 1}, {0, 0}, {-5, 480}, {1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        rhi.windowWidth = c.w;
        rhi.windowHeight = c.h;
        zavRHIRenderTarget *scene = post.sceneTarget;
        zavRHIShader *fxaa = post.fxaaProgram;
        rhi.log.clear();
        // A new capture for each case, so the warning of an earlier size cannot satisfy the check
        // for this one.
        PrintLog prints;
        post.ReloadFBOs();
        EXPECT_TRUE(prints.Contains("zavRenderPostProcess::ReloadFBOs: Detected bad video resolution\n"));
        EXPECT_TRUE(rhi.log.empty());
        EXPECT_EQ(post.sceneTarget.Get(), scene);
        EXPECT_EQ(post.fxaaProgram, fxaa);
    }
}

TEST_F(PostProcess, AFreshInitWithABadVideoSizeLeavesEveryPassSkipped) {
    rhi.windowWidth = 1;
    zavRenderPostProcess fresh;
    // The sun is visible and the four switches are turned on below, so what keeps the passes quiet
    // is the lack of programs and targets and not a setting.
    g_sun.visibility = 1.0f;
    fresh.Init();
    EXPECT_EQ(fresh.sceneTarget.Get(), nullptr);
    EXPECT_EQ(fresh.bloomProgram, nullptr);
    for (zavCvar *cv : {&r_fxaa, &r_bloom, &r_saturation, &r_lightscatter}) {
        cv->Set("1");
    }
    rhi.log.clear();
    // Preparing at a bad size waits for a good one: nothing is made.
    fresh.Prepare();
    EXPECT_EQ(fresh.sceneTarget.Get(), nullptr);
    fresh.ApplyBloom();
    fresh.ApplySaturation();
    fresh.ApplyLightScatter();
    fresh.ApplyFXAA();
    EXPECT_TRUE(rhi.log.empty());
}

TEST(PostProcessGlobal, TheOneInstanceStartsEmpty) {
    // Uses no fixture: it looks at the global instance as it was constructed. It relies on tests
    // that redirect renderPostProcess putting the old pointer back.
    ASSERT_NE(renderPostProcess, nullptr);
    EXPECT_EQ(renderPostProcess->sceneTarget.Get(), nullptr);
    EXPECT_EQ(renderPostProcess->fxaaProgram, nullptr);
}

// --- the passes ---------------------------------------------------------------

TEST_F(PostProcess, WithEveryVariableAtItsDefaultNothingIsDrawn) {
    // A visible sun with a target leaves r_lightscatter's default of 0 as the reason the
    // light-scatter pass stays out.
    g_sun.visibility = 1.0f;
    // The scene pass reaches the passes through this global. It has to be restored, because post
    // belongs to the fixture and is gone when the test ends.
    zavRenderPostProcess *previous = renderPostProcess;
    renderPostProcess = &post;
    RunScenePass();
    renderPostProcess = previous;
    post.ApplyBloom();
    post.ApplySaturation();
    post.ApplyLightScatter();
    post.ApplyFXAA();
    EXPECT_TRUE(rhi.log.empty());
    EXPECT_TRUE(rhi.draws.empty());
}

TEST_F(PostProcess, FxaaPassDrawsTheFrameThroughItsProgram) {
    r_fxaa.Set("1");
    post.ApplyFXAA();
    // The frame is copied before the program is bound, since a pass cannot read the picture it is
    // drawing into. The quad's t runs from 1 at the top to 0 because the copied frame has its
    // origin at the bottom while window coordinates start at the top. Scissoring is switched off
    // for the full-window quad and on again afterwards.
    const Log expected = {
        "blendfunc 4 5",
        "scissor 0",
        "stencil 0",
        "depth 0",
        "copy backbuffer",
        "tex framebuffer",
        "bind progs/fxaa",
        "int uDiffuse 0",
        "int uViewWidth 640",
        "int uViewHeight 480",
        "float uMaxSpan 8",
        "float uReduceMax 8",
        "float uReduceMin 128",
        "cull 0",
        "quad 640x480 c255,255,255,255 t1>0",
        "scissor 1",
        "default",
    };
    EXPECT_EQ(rhi.log, expected);
}

// The range test further down reads the tint and the power at places 8 and 9 of this sequence, so
// a call added ahead of them moves both indices there.
TEST_F(PostProcess, SaturationPassUsesTheTintsClampedToTheirRange) {
    r_saturation.Set("1");
    post.ApplySaturation();
    // The red tint's default 0 lies below its range and is used as 0.03.
    const Log expected = {
        "blendfunc 4 5",
        "scissor 0",
        "stencil 0",
        "depth 0",
        "copy backbuffer",
        "tex framebuffer",
        "bind progs/saturation",
        "int uDiffuse 0",
        "vec3 uEnvironmentColor 0.03 0 0",
        "float uSaturationPower 1.5",
        "quad 640x480 c255,255,255,255 t1>0",
        "default",
        "scissor 1",
    };
    EXPECT_EQ(rhi.log, expected);
}

TEST_F(PostProcess, SaturationVariablesAreHeldInsideTheirRanges) {
    struct Case {
        const char *r, *g, *b, *power;
        const char *tint, *powerLine;
    };
    // Values are clamped when the pass reads them, each to its own range: green "-1" becomes 0,
    // power "9" becomes 4 and "0.5" becomes 1. Text that is not a number, such as "x", counts as
    // 0, which for green is already inside the range.
    const Case cases[] = {
        {"0", "0", "0", "1.5", "vec3 uEnvironmentColor 0.03 0 0", "float uSaturationPower 1.5"},
        {"0.5", "0.25", "1", "4", "vec3 uEnvironmentColor 0.5 0.25 1", "float uSaturationPower 4"},
        {"2", "-1", "1.5", "9", "vec3 uEnvironmentColor 1 0 1", "float uSaturationPower 4"},
        {"0.01", "x", "0", "0.5", "vec3 uEnvironmentColor 0.03 0 0", "float uSaturationPower 1"},
    };
    r_saturation.Set("1");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.r) + " " + c.g + " " + c.b + " " + c.power);
        r_saturation_r.Set(c.r);
        r_saturation_g.Set(c.g);
        r_saturation_b.Set(c.b);
        r_saturationpower.Set(c.power);
        rhi.log.clear();
        post.ApplySaturation();
        // Stops the case before the fixed indices below are read if the pass was skipped and left
        // a short log.
        ASSERT_GE(rhi.log.size(), 10u);
        EXPECT_EQ(rhi.log[8], c.tint);
        EXPECT_EQ(rhi.log[9], c.powerLine);
    }
}

TEST_F(PostProcess, BoolVariablesAreOnAboveZero) {
    struct Case {
        const char *value;
        bool on;
    };
    // The value is read as a whole number and has to be above 0: "0.9" is cut to 0 and stays off,
    // "abc" reads as 0, and "-1" is off although it is not zero.
    const Case cases[] = {{"0", false}, {"1", true}, {"2", true}, {"-1", false}, {"abc", false}, {"0.9", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        r_fxaa.Set(c.value);
        // Draws are counted instead of log lines; the pass issues exactly one quad when it is on.
        rhi.draws.clear();
        post.ApplyFXAA();
        EXPECT_EQ(rhi.draws.size(), c.on ? 1u : 0u);
    }
}

TEST_F(PostProcess, BloomBrightPassBlurAndScreenComposite) {
    r_bloom.Set("1");
    post.ApplyBloom();
    // The scene target holds the result throughout the blur. Every step copies it into a smaller
    // target and draws that copy back, so no step samples the target it is drawing into. Direction
    // 1 goes with the width (320, then 80) and direction 0 with the height (240, then 60). After
    // the last "untarget" the composite lands on the back buffer, where the original picture is
    // still in place.
    const Log expected = {
        // 1-2: state and the frame copy
        "blendfunc 4 5",
        "blend 1",
        "depth 0",
        "stencil 0",
        "scissor 0",
        "copy backbuffer",
        // 3-5: the bright parts into the scene target
        "target scene",
        "clearcolor 0 0 0 0",
        "clear 7",
        "viewport 0 0 640 480",
        "tex framebuffer",
        "bind progs/bloom",
        "int uDiffuse 0",
        "float uBloomThreshold 0.7",
        "quad 640x480 c255,255,255,255 t1>0",
        "untarget",
        "resetviewport",
        // 6: the blur, across then down from each smaller copy
        "bind progs/blur",
        "int uDiffuse 0",
        "int uBlurType 0",
        "float uBlurRadius 1",
        "blit scene > half",
        "target scene",
        "targettex half",
        "float uSize 320",
        "int uDirection 1",
        "quad 640x480 c255,255,255,255 t1>0",
        "untarget",
        "blit scene > half",
        "target scene",
        "targettex half",
        "float uSize 240",
        "int uDirection 0",
        "quad 640x480 c255,255,255,255 t1>0",
        "untarget",
        "blit scene > eighth",
        "target scene",
        "targettex eighth",
        "float uSize 80",
        "int uDirection 1",
        "quad 640x480 c255,255,255,255 t1>0",
        "untarget",
        "blit scene > eighth",
        "target scene",
        "targettex eighth",
        "float uSize 60",
        "int uDirection 0",
        "quad 640x480 c255,255,255,255 t1>0",
        "untarget",
        "default",
        // 7-8: screen-blended back over the picture
        "targettex scene",
        "blendfunc 3 1",
        "quad 640x480 c255,255,255,255 t1>0",
        // the blend function every material's blending takes for granted
        "blendfunc 4 5",
        "scissor 1",
    };
    EXPECT_EQ(rhi.log, expected);
}

TEST_F(PostProcess, BloomAlphaAndThresholdReachTheCompositeInsideTheirRanges) {
    struct Case {
        const char *alpha, *threshold;
        const char *composite, *thresholdLine;
    };
    // Alpha is held to 0.1..1 and then turned into a grey: "0" is raised to 0.1, and 0.1 * 255 =
    // 25.5 is cut to 25. "7" drops to 1 and gives 255. The threshold is held to 0.625..1, so "0.2"
    // becomes 0.625 and "3" becomes 1.
    const Case cases[] = {
        {"1.0", "0.7", "quad 640x480 c255,255,255,255 t1>0", "float uBloomThreshold 0.7"},
        {"0.1", "0.625", "quad 640x480 c25,25,25,255 t1>0", "float uBloomThreshold 0.625"},  // truncate(25.5)
        {"0.5", "1", "quad 640x480 c127,127,127,255 t1>0", "float uBloomThreshold 1"},
        {"0", "0.2", "quad 640x480 c25,25,25,255 t1>0", "float uBloomThreshold 0.625"},
        {"7", "3", "quad 640x480 c255,255,255,255 t1>0", "float uBloomThreshold 1"},
    };
    r_bloom.Set("1");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + " " + c.threshold);
        r_bloomalpha.Set(c.alpha);
        r_bloomthreshold.Set(c.threshold);
        rhi.log.clear();
        post.ApplyBloom();
        ASSERT_GE(rhi.log.size(), 4u);
        // Counted from the end, where the quad is followed by the restored blend function and the
        // scissor; the threshold is counted from the start, ahead of the blur's lines. A call
        // added at either end of the pass shifts these places.
        EXPECT_EQ(rhi.log[rhi.log.size() - 3], c.composite);
        EXPECT_EQ(rhi.log[13], c.thresholdLine);
    }
}

TEST_F(PostProcess, BlurAloneUsesTheWindowQuadAndItsRadius) {
    // The blur works on whichever target it is given, here the sun's, and goes through the passes'
    // own half and eighth targets.
    post.ApplyBlur(sunTarget, 2.5f);
    // Four lines to bind the program and set its fixed uniforms, four steps of seven lines each
    // from the blit to the untarget, and one to go back to the default program: 33 in all.
    ASSERT_EQ(rhi.log.size(), 4u + 4 * 7 + 1);
    EXPECT_EQ(rhi.log[3], "float uBlurRadius 2.5");
    EXPECT_EQ(rhi.log[4], "blit sun > half");
    EXPECT_EQ(rhi.log[5], "target sun");
    EXPECT_EQ(rhi.log.back(), "default");
    rhi.log.clear();
    // A null target is accepted and leaves the render state untouched.
    post.ApplyBlur(nullptr, 1.0f);
    EXPECT_TRUE(rhi.log.empty());
}

TEST_F(PostProcess, LightScatterPassDrawsFromTheSunsScreenPlace) {
    r_lightscatter.Set("1");
    // The middle of the screen, where the fade is at its full 255, so the quad below is plain
    // white.
    g_sun.screen[0] = 0.5f;
    g_sun.screen[1] = 0.5f;
    g_sun.screen[2] = 0.9f;
    g_sun.visibility = 1.0f;
    post.ApplyLightScatter();
    // Unlike the other passes this one copies no frame: it samples the sun's target and blends the
    // result over the picture with its own blend function, then puts "4 5" back. The three screen
    // words go to the program unchanged, and the exposure is 0.25 / 100.
    const Log expected = {
        "blendfunc 1 1",
        "scissor 0",
        "stencil 0",
        "blend 1",
        "depth 0",
        "bind progs/lightScatter",
        "int uDiffuse 0",
        "vec3 uLightCoordinate 0.5 0.5 0.9",
        "float uExposure 0.0025",
        "targettex sun",
        "quad 640x480 c255,255,255,255 t1>0",
        "blendfunc 4 5",
        "default",
        "scissor 1",
        "untargettex sun",
    };
    EXPECT_EQ(rhi.log, expected);
}

TEST_F(PostProcess, LightScatterIsSkippedWithoutAVisibleSun) {
    struct Case {
        const char *what;
        const char *on;
        float visibility;
        bool target;
    };
    // Each row breaks one condition and leaves the others met, so a missing check cannot hide
    // behind another one.
    const Case cases[] = {
        {"sun visibility 0", "1", 0.0f, true},
        {"negative visibility", "1", -0.5f, true},
        {"variable off", "0", 1.0f, true},
        {"no scatter target", "1", 1.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        r_lightscatter.Set(c.on);
        g_sun.visibility = c.visibility;
        // Clearing the global reference does not destroy the target, because the fixture's
        // sunTarget still holds it; a row that needs it can set it again.
        g_sun.target = c.target ? sunTarget.Get() : nullptr;
        rhi.log.clear();
        post.ApplyLightScatter();
        EXPECT_TRUE(rhi.log.empty());
    }
}

TEST_F(PostProcess, LightScatterExposureIsAHundredthOfTheVariable) {
    struct Case {
        const char *value;
        const char *line;
    };
    // The variable is held to 0..1 before it is divided, so "3" gives the same 0.01 as "1".
    const Case cases[] = {{"0.25", "float uExposure 0.0025"},
                          {"1", "float uExposure 0.01"},
                          {"0", "float uExposure 0"},
                          {"3", "float uExposure 0.01"}};
    r_lightscatter.Set("1");
    g_sun.visibility = 1.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        r_lightscatterexposure.Set(c.value);
        rhi.log.clear();
        post.ApplyLightScatter();
        ASSERT_GE(rhi.log.size(), 9u);
        EXPECT_EQ(rhi.log[8], c.line);
    }
}

TEST(PostProcessFade, LightScatterFadesWithTheSunsDistanceFromTheCentre) {
    struct Case {
        const char *what;
        float px, py, s;
        int grey;
    };
    // len is twice the distance from the centre in screen fractions: a corner is 0.5 away on both
    // axes, giving 1.414, and 0.5 + 0.875 gives 1.75. The grey is 255 times visibility times (1 -
    // f), cut to a whole number: at the corner 255 * 0.23 = 58.65 becomes 58, at the edge 127.5
    // becomes 127. The result is held to 0..255, as visibility 3 shows.
    const Case cases[] = {
        {"centre, full strength", 0.5f, 0.5f, 1.0f, 255},
        {"centre, half visible", 0.5f, 0.5f, 0.5f, 127},
        {"corner: len 1.414, f 0.77", 1.0f, 1.0f, 1.0f, 58},
        {"other corner", 0.0f, 0.0f, 1.0f, 58},
        {"edge middle: len 1, f 0.5", 1.0f, 0.5f, 1.0f, 127},
        {"len 1.75: f reaches 1", 0.5f + 0.875f, 0.5f, 1.0f, 0},
        {"far outside", 5.0f, -3.0f, 1.0f, 0},
        {"visibility above 1 is held at 255", 0.5f, 0.5f, 3.0f, 255},
        {"invisible", 0.5f, 0.5f, 0.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zavRenderPostProcess::LightScatterFade(c.px, c.py, c.s), c.grey);
    }
}

TEST_F(PostProcess, LightScatterQuadCarriesTheFade) {
    r_lightscatter.Set("1");
    g_sun.screen[0] = 1.0f;
    g_sun.screen[1] = 1.0f;
    g_sun.visibility = 1.0f;
    post.ApplyLightScatter();
    ASSERT_GE(rhi.log.size(), 11u);
    // The fade of the corner case above, carried to the quad as a grey in all three colours while
    // its alpha stays 255. Place 10 follows the uniforms and the binding of the sun's target.
    EXPECT_EQ(rhi.log[10], "quad 640x480 c58,58,58,255 t1>0");
}

TEST(PostProcessFade, BloomAlphaByte) {
    struct Case {
        float alpha;
        int grey;
    };
    // The helper limits its result to 0..255 and knows nothing of the variable's range: alpha 0
    // gives 0 here, while the pass, which first raises the value to 0.1, draws with 25.
    const Case cases[] = {{0.1f, 25}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(zavRenderPostProcess::BloomAlphaByte(c.alpha), c.grey);
    }
}

TEST_F(PostProcess, APassWhoseProgramFailedIsSkippedWhole) {
    struct Case {
        const char *failing;
        zavCvar *onlyOn;
        void (zavRenderPostProcess::*apply)();
    };
    // The passes are called through member pointers so that one loop covers them. Bloom appears
    // twice, since a failure of either of its programs has to stop it before its first state
    // change, not halfway through.
    const Case cases[] = {
        {"progs/fxaa", &r_fxaa, &zavRenderPostProcess::ApplyFXAA},
        {"progs/bloom", &r_bloom, &zavRenderPostProcess::ApplyBloom},
        {"progs/blur", &r_bloom, &zavRenderPostProcess::ApplyBloom},  // bloom needs the blur too
        {"progs/saturation", &r_saturation, &zavRenderPostProcess::ApplySaturation},
        {"progs/lightScatter", &r_lightscatter, &zavRenderPostProcess::ApplyLightScatter},
    };
    g_sun.visibility = 1.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        c.onlyOn->Set("1");
        // The flag is set on a program that post already holds. The pass therefore has to look at
        // it on each call; a result remembered from the reload would miss both this change and the
        // one back.
        Program(c.failing)->SetLinkError(true);
        rhi.log.clear();
        (post.*c.apply)();
        EXPECT_TRUE(rhi.log.empty());
        // The same pass runs once the program links.
        Program(c.failing)->SetLinkError(false);
        (post.*c.apply)();
        EXPECT_FALSE(rhi.log.empty());
        c.onlyOn->Set("0");
    }
}

TEST_F(PostProcess, MissingProgramsSkipTheirPasses) {
    for (const char *name : {"progs/fxaa", "progs/blur", "progs/bloom", "progs/saturation", "progs/lightScatter"}) {
        // SetUp compiled all five, so they are marked missing first and then asked for again by
        // the reload below.
        rhi.recShaders.missing[name] = 1;
    }
    post.ReloadFBOs();
    for (zavCvar *cv : {&r_fxaa, &r_bloom, &r_saturation, &r_lightscatter}) {
        cv->Set("1");
    }
    g_sun.visibility = 1.0f;
    // Drops what the reload itself logged, so that the check covers the passes alone.
    rhi.log.clear();
    post.ApplyBloom();
    post.ApplySaturation();
    post.ApplyLightScatter();
    post.ApplyFXAA();
    // Given a target that exists, so the missing program is what stops the blur.
    post.ApplyBlur(post.sceneTarget, 1.0f);
    EXPECT_TRUE(rhi.log.empty());
}

TEST_F(PostProcess, TheScenePassRunsBloomSaturationLightScatterFXAA) {
    for (zavCvar *cv : {&r_fxaa, &r_bloom, &r_saturation, &r_lightscatter}) {
        cv->Set("1");
    }
    g_sun.visibility = 1.0f;
    zavRenderPostProcess *previous = renderPostProcess;
    renderPostProcess = &post;
    RunScenePass();
    renderPostProcess = previous;
    Log binds;
    for (const std::string &line : rhi.log) {
        // Picks out program changes and cuts off the five characters of "bind ". Going back to the
        // default program is logged as "default" and does not count. The blur appears once because
        // its four steps share one binding.
        if (line.rfind("bind ", 0) == 0) {
            binds.push_back(line.substr(5));
        }
    }
    // Order decides what each pass sees. Saturation and FXAA copy the back buffer when they run,
    // so saturation works on the picture with bloom in it, and FXAA on the picture with all the
    // others applied.
    const Log expected = {"progs/bloom", "progs/blur", "progs/saturation", "progs/lightScatter", "progs/fxaa"};
    EXPECT_EQ(binds, expected);
}

// --- the shipped programs on a real context ---------------------------------

std::string ReadProg(const std::string &file) {
    // Reads from the source tree, in binary so the bytes arrive unchanged. A file that cannot be
    // opened gives an empty string without an error here; the fixture's checks on the compiled
    // programs are left to notice it.
    const std::filesystem::path dir = std::filesystem::path(ZAV_SOURCE_DIR) / "tools/mkpak/pak/progs";
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<zipItem> ShippedPrograms() {
    std::vector<zipItem> items;
    for (const char *name : {"fxaa", "blur", "bloom", "saturation", "lightScatter"}) {
        for (const char *ext : {".vert", ".frag"}) {
            const std::string file = std::string(name) + ext;
            // Stored under the name the passes compile by plus the extension, so "progs/blur"
            // finds progs/blur.vert and progs/blur.frag in the mounted package.
            items.push_back({"progs/" + file, ReadProg(file)});
        }
    }
    return items;
}

// Used to check the programs after set-up and to delete them afterwards, so it has to name the
// same five that ShippedPrograms packs.
const char *const PROGRAMS[] = {"progs/fxaa", "progs/blur", "progs/bloom", "progs/saturation", "progs/lightScatter"};

// Runs the passes with the shipped programs in a 64x48 window and judges them by the pixels read
// back. The context is made with the fixture, before SetUp, and the test is skipped when that
// fails.
class PostProcessGL : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 48;

    void SetUp() override {
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        // Mounted before ReloadFBOs, which compiles the programs out of it.
        pak = std::make_unique<MountedPak>(ShippedPrograms());
        ASSERT_TRUE(pak->ok);
        renderResources.Init();
        post.Init();
        post.ReloadFBOs();
        renderResources.PrepareFramebufferTexture();
        for (const char *name : PROGRAMS) {
            zavRHIShader *p = rhiShaderManager->Compile(name);
            ASSERT_NE(p, nullptr) << name;
            ASSERT_FALSE(p->HasLinkError()) << name;
            // The default program would still draw something, so without this check a program that
            // could not be loaded might show up merely as odd colours.
            ASSERT_NE(p, rhiShaderManager->DefaultShader()) << name << " fell back to the default program";
        }
        // Scissoring goes off first, since a clear is limited to the scissor rectangle. Each test
        // then starts from an opaque black window with blending and depth testing off.
        rhiState->SetScissorTest(false);
        rhiState->SetBlend(false);
        rhiState->SetDepthTest(false);
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, and then there is no context to release
        // anything in.
        if (gl.ok) {
            post.Shutdown();
            renderResources.Release();
            // The shader manager keeps compiled programs past its Shutdown;
            // the next test's context could not use them.
            for (const char *name : PROGRAMS) {
                delete rhiShaderManager->Compile(name);
            }
        }
        for (zavCvar *cv : ALL_CVARS) {
            cv->Set(cv->GetDefault());
        }
    }
    // Solid rectangles in window pixels (top-left origin), opaque.
    void Rect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        // Sets up everything it depends on, because the passes leave their own program and
        // projection behind. The white texture lets the vertex colour through as given. AddQuad
        // collects the quad and DrawTriangles sends it, so each rectangle is on screen before the
        // next call.
        zavRenderUtils::SetOrthoWindow();
        rhiShaderManager->BindDefaultShader();
        zavTexture::Bind(renderResources.whiteTexture);
        zavBatchedVertices::AddQuad(static_cast<float>(x), static_cast<float>(y), 0, static_cast<float>(w),
                                    static_cast<float>(h), 0, 0, 1, 1, r, g, b, 255);
        zavBatchedVertices::DrawTriangles();
    }
    std::vector<uint8_t> Px(const std::vector<uint8_t> &img, int x, int y) { return GLWindow::At(img, W, x, y); }
    // The weights add up to 1000, so white gives exactly 255 and a grey gives its own value.
    static int Luma(const std::vector<uint8_t> &p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000; }

    // First of the objects here, so the context is still there when post and pak are destroyed.
    GLWindow gl{W, H};
    std::unique_ptr<MountedPak> pak;
    zavRenderPostProcess post;
};

TEST_F(PostProcessGL, TargetsAreMadeAtTheWindowSizeAndTheSmallOnesShared) {
    EXPECT_EQ(post.sceneTarget->Width(), W);
    EXPECT_EQ(post.sceneTarget->Height(), H);
    EXPECT_TRUE(post.sceneTarget->HasDepth());
    EXPECT_EQ(post.halfTarget->Width(), W / 2);
    EXPECT_EQ(post.eighthTarget->Height(), H / 8);
    EXPECT_FALSE(post.halfTarget->HasDepth());
    // Asks for the half target's size and format with sharing on and has to get the very same
    // object back. What is drawn into one user's half target is therefore visible to the other.
    zavRefPtr<zavRHIRenderTarget> other = rhiState->CreateRenderTarget(0, W / 2, H / 2, false, 1, 1, true);
    EXPECT_EQ(other.Get(), post.halfTarget.Get());
}

TEST_F(PostProcessGL, SaturationPushesColoursFromGreyAndAddsTheTint) {
    // Left half grey, right half a muted orange; the picture keeps its
    // orientation (top stays top).
    Rect(0, 0, W / 2, H, 128, 128, 128);
    Rect(W / 2, 0, W / 2, H / 2, 200, 100, 50);
    Rect(W / 2, H / 2, W / 2, H / 2, 20, 40, 200);
    r_saturation.Set("1");
    r_saturationpower.Set("2");
    r_saturation_g.Set("0.5");
    post.ApplySaturation();
    const std::vector<uint8_t> img = gl.Read();

    // The program's sum worked out again on the CPU. For 200,100,50 luma is 124.2; at power 2, red
    // is 124.2 + 2 * 75.8 + 3.7, held at 255; green is 124.2 - 48.4 + 62.1 = 138 with its tint of
    // 0.5; blue falls to -24.2 and is held at 0.
    auto expect = [](std::vector<float> c, float power, const float tint[3]) {
        const float luma = c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
        std::vector<int> out;
        for (int i = 0; i < 3; i++) {
            float v = luma + (c[i] - luma) * power + tint[i] * luma;
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            out.push_back(static_cast<int>(v * 255.0f + 0.5f));
        }
        return out;
    };
    // Red was left at its default 0, which the pass raises to its minimum of 0.03.
    const float tint[3] = {0.03f, 0.5f, 0.0f};
    struct Case {
        const char *what;
        int x, y;
        std::vector<float> in;
    };
    const Case cases[] = {
        {"grey", 8, 24, {128 / 255.f, 128 / 255.f, 128 / 255.f}},
        {"orange, top right", 56, 8, {200 / 255.f, 100 / 255.f, 50 / 255.f}},
        {"blue, bottom right", 56, 40, {20 / 255.f, 40 / 255.f, 200 / 255.f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> want = expect(c.in, 2.0f, tint);
        const std::vector<uint8_t> got = Px(img, c.x, c.y);
        for (int i = 0; i < 3; i++) {
            // Two levels of slack for rounding on the GPU.
            EXPECT_NEAR(got[i], want[i], 2) << i;
        }
    }
}

TEST_F(PostProcessGL, FXAASoftensAStaircaseAndLeavesFlatAreas) {
    // A dark background with a bright staircase edge.
    Rect(0, 0, W, H, 20, 20, 20);
    for (int y = 0; y < H; y++) {
        // The bright part grows by two pixels every second row: 8 wide at the top, 32 at row 24
        // and 54 at the bottom row. That puts (2, 24) well inside the bright side and (60, 4) well
        // outside it.
        Rect(0, y, (y / 2) * 2 + 8, 1, 230, 230, 230);
    }
    const std::vector<uint8_t> before = gl.Read();
    r_fxaa.Set("1");
    post.ApplyFXAA();
    const std::vector<uint8_t> after = gl.Read();

    EXPECT_EQ(Px(after, 2, 24), Px(before, 2, 24));  // deep inside the bright side
    EXPECT_EQ(Px(after, 60, 4), Px(before, 60, 4));  // deep inside the dark side
    int blended = 0;
    for (int y = 4; y < H - 4; y++) {
        for (int x = 0; x < W; x++) {
            const int l = Luma(Px(after, x, y));
            // The input holds just the tones 20 and 230, so anything strictly between 40 and 210
            // was mixed by the pass.
            if (l > 40 && l < 210) {
                blended++;
            }
        }
    }
    EXPECT_GT(blended, H / 2);  // intermediate tones along the edge
}

TEST_F(PostProcessGL, BloomLeavesAPictureWithoutBrightPartsAlone) {
    Rect(0, 0, W, H, 30, 30, 30);
    Rect(4, 4, 24, 16, 100, 100, 100);  // under the threshold
    // The brightest channel is 150 / 255 = 0.59, still below the default threshold of 0.7, so the
    // bright pass should leave nothing to add.
    Rect(36, 20, 16, 16, 150, 60, 60);
    const std::vector<uint8_t> before = gl.Read();
    r_bloom.Set("1");
    post.ApplyBloom();
    const std::vector<uint8_t> after = gl.Read();
    int worst = 0;
    for (size_t i = 0; i < after.size(); i++) {
        // Skips alpha, the fourth byte of each pixel: the picture is judged by its colours.
        if (i % 4 != 3) {
            worst = std::max(worst, std::abs(after[i] - before[i]));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(PostProcessGL, BloomGlowsAroundBrightParts) {
    Rect(0, 0, W, H, 0, 0, 0);
    Rect(28, 20, 8, 8, 255, 255, 255);
    const std::vector<uint8_t> before = gl.Read();
    r_bloom.Set("1");
    post.ApplyBloom();
    const std::vector<uint8_t> after = gl.Read();

    EXPECT_EQ(Px(after, 31, 23)[0], 255);  // the bright square stays white
    // The square covers 28 to 35 across and 20 to 27 down, so this point and the next lie three
    // pixels outside its right and lower edges. Testing both shows that the blur spreads in both
    // directions.
    const int beside = Luma(Px(after, 38, 23));
    const int below = Luma(Px(after, 31, 30));
    const int far = Luma(Px(after, 62, 46));
    EXPECT_GT(beside, 10);
    EXPECT_GT(below, 10);
    EXPECT_LT(far, beside);  // the glow falls off with distance
    EXPECT_LE(far, 2);
    EXPECT_EQ(Luma(Px(before, 38, 23)), 0);

    // A weaker bloom glows less.
    rhiState->SetBlend(false);
    Rect(0, 0, W, H, 0, 0, 0);
    Rect(28, 20, 8, 8, 255, 255, 255);
    // 0.3 * 255 is cut to a grey of 76 for the composite, against 255 in the first run.
    r_bloomalpha.Set("0.3");
    post.ApplyBloom();
    EXPECT_LT(Luma(Px(gl.Read(), 38, 23)), beside);
}

TEST_F(PostProcessGL, LightScatterAddsRaysFromTheSunAndNothingWithoutIt) {
    // Not shared, so drawing the source picture into it cannot disturb a target the passes use.
    zavRefPtr<zavRHIRenderTarget> source = rhiState->CreateRenderTarget(0, W, H, true, 1, 1, false);
    // The source image: black with the sun in the upper left quarter.
    rhiState->BindRenderTarget(source);
    // The target needs its own viewport for Rect's window coordinates to land where they should;
    // both the target and the viewport are put back before the pass draws to the window.
    rhiState->SetViewport(0, 0, W, H);
    rhiState->SetClearColor(0, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    Rect(14, 10, 4, 4, 255, 255, 255);
    rhiState->UnbindRenderTarget();
    rhiState->ResetViewport();

    // The scene's sun: its light-scatter target and words.
    SceneSun sun;
    sun.target = source;
    // The 4x4 square starts at 14, 10, so its centre is 16, 12: 0.25 of the way across and down.
    sun.screen[0] = 16.0f / W;
    sun.screen[1] = 12.0f / H;
    sun.screen[2] = 0.9f;
    sun.visibility = 1.0f;
    r_lightscatter.Set("1");
    r_lightscatterexposure.Set("1");

    // The run without a sun comes first, while the window is still black from SetUp; the rays of
    // the second run would remain on screen.
    sun.visibility = 0.0f;
    post.ApplyLightScatter();
    std::vector<uint8_t> img = gl.Read();
    EXPECT_EQ(Luma(Px(img, 16, 12)), 0);

    sun.visibility = 1.0f;
    post.ApplyLightScatter();
    img = gl.Read();
    const int atSun = Luma(Px(img, 16, 12));
    // From the sun at 16, 12 this point lies 8 across and 6 down, on the straight line through the
    // centre of the window at 32, 24.
    const int onRay = Luma(Px(img, 24, 18));  // on the line away from the sun
    const int offRay = Luma(Px(img, 60, 4));  // a line that never crosses the sun
    EXPECT_GT(atSun, 100);
    EXPECT_GT(onRay, 10);
    EXPECT_LT(onRay, atSun);
    EXPECT_EQ(offRay, 0);
    // This fixture's TearDown does not touch the sun, so its target is released here while the
    // context is alive, and later tests find no sun.
    sun.Reset();
}

// A whole frame of the scene on the GPU: Draw clears to the fog colour and
// ends in the post-processing's own passes, so the saturation's tint reaches
// the picture on screen; with the pass's variable off the grey stays.
TEST_F(PostProcessGL, AFrameOfTheSceneEndsInTheRealPostProcessing) {
    const std::string bytes = WriteMap(OneCellMap());
    ASSERT_TRUE(world.LoadMapBuffer("frame.map", bytes.data(), static_cast<int>(bytes.size())));
    FakeSceneGame game;
    zavRenderScene &scene = renderScene;
    // Makes sure the scene would call the real pass and not a replacement, otherwise the pixels
    // below would say nothing about it.
    ASSERT_EQ(scene.Passes().postProcess, &RenderPostProcess_ScenePass);
    scene.SetRecordSource(&game);
    scene.SetWorld(&world);
    zavRenderPostProcess *previous = renderPostProcess;
    renderPostProcess = &post;
    // An eye outside every sector keeps the fog colour it is given.
    zavRenderView view;
    view.origin = zavVec3(-500.0f, -500.0f, 50.0f);
    scene.SetupScene(view);
    // At power 1 the distance from grey is unchanged, luma + (c - luma) = c, so the tint is the
    // one thing that can alter the picture.
    r_saturationpower.Set("1");
    r_saturation_g.Set("0.5");

    struct Case {
        const char *saturation;
        int red, green, blue;
    };
    // Grey 128: luma 0.502; the tint adds 0.03 and 0.5 of it to red and green.
    const Case cases[] = {{"0", 128, 128, 128}, {"1", 132, 192, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saturation);
        r_saturation.Set(c.saturation);
        // Black first, so the grey read back must come from DrawScene's own clear and not from the
        // previous case.
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
        scene.fogColor = zavVec3(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
        scene.DrawScene(view);
        const std::vector<uint8_t> px = Px(gl.Read(), W / 2, H / 2);
        EXPECT_NEAR(px[0], c.red, 3);
        EXPECT_NEAR(px[1], c.green, 3);
        EXPECT_NEAR(px[2], c.blue, 3);
    }

    // The scene is shut down before the things it points at go away: game is a local of this test,
    // post belongs to the fixture, and the map is unloaded last.
    scene.ShutdownScene();
    scene.SetRecordSource(nullptr);
    renderPostProcess = previous;
    world.UnloadMap();
}

}  // namespace

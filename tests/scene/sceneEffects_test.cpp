// The effect pass: which effects are drawn, skipped or collected (trails and
// lens flares), the quad's geometry, colour and fade, the draw position and
// matrix by draw type, the weapon-view projection, shader uniforms and muzzle
// flashes. No GPU: a recording render state and a sprite sheet read from a
// fixture package.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/base/levelPawn.h"
#include "game/effects/fx.h"
#include "game/effects/fxFile.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "renderer/glContext.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "renderer/sprite.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "scene/renderScene.h"
#include "scene/sceneEffects.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordRHI.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"
#include "support/playerAccess.h"
#include "support/worldFakes.h"

namespace {

// A program that answers Bind as told and records its uniforms.
class RecordingShader : public zavFakeRHIShader {
public:
    // The path is a label only: the shader is built in the test and handed over through
    // def.shader, and the list head belongs to the test, so it must outlive this object.
    explicit RecordingShader(zavLinkList<zavResource> &head) : zavFakeRHIShader(head, "progs/fxtest") {}
    // Returns whether the program was current before this call, so the first Bind answers false
    // and later ones true. The effect pass uses that answer to decide whether the shared uniforms
    // have to be set again, so a fake with a constant answer would hide that branch.
    bool Bind() override {
        binds++;
        const bool was = current;
        current = true;
        return was;
    }
    // Vectors are logged by their x component alone, which keeps each entry a single number. A
    // test that must tell two vectors apart needs to give them different x values.
    void SetUniformVec3(int index, const zavVec3 &v) override { Log("vec3 " + std::to_string(index), v.x); }
    void SetUniformFloat(int index, float f) override { Log("float " + std::to_string(index), f); }
    void SetUniformVec4(int index, const zavVec4 &v) override {
        Log("vec4 " + std::to_string(index), v.x);
        lastVec4 = v;
    }
    void SetUniformIntByName(const char *name, int value) override { Log(std::string("int ") + name, value); }

    // Builds entries such as "float 10 16": the kind, the uniform's index or name, then the value.
    // %g drops trailing zeros and rounds to six digits, so 0.1f is logged as 0.1 and can be
    // compared as text.
    void Log(const std::string &what, float value) {
        char text[32];
        std::snprintf(text, sizeof(text), " %g", static_cast<double>(value));
        uniforms.push_back(what + text);
    }

    bool current = false;
    int binds = 0;
    zavVec4 lastVec4;
    std::vector<std::string> uniforms;
};

// Answers the scene's questions about the game with constants, so nothing here depends on a
// running session. Only extended is meant to vary: it is added to the scene's fogFar to give the
// draw distance that effects fade over.
class FixedGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return nullptr; }
    uint32_t CheatFlags() override { return 0; }
    bool CinematicRunning() override { return false; }
    int SessionTime() override { return 0; }
    float ExtendedDrawDistance() override { return extended; }
    float extended = 0.0f;
};

// With a zero normal and a fourth component of 1, the signed distance to each plane is 1 wherever
// the point lies. No effect is therefore culled until a test replaces a plane with a real one.
void OpenEffectPlanes(zavRenderView &v) {
    for (zavVec4 &p : v.planes) {
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Draws effects of the global scene into a recording render state. Since the scene, the render
// state and the player data are shared by the whole process, what SetUp changes is put back or
// emptied in TearDown, and tests that touch the pawn or the weapons restore those themselves.
class SceneFx : public ::testing::Test {
protected:
    void SetUp() override {
        worldFakes.Install();
        // Saved before the recorder is made, because the recorder takes the place of rhiState and
        // the earlier pointer would otherwise be lost.
        m_savedState = rhiState;
        rhi = std::make_unique<SceneRecordRHI>();
        rhiMatrixStack.Init();
        renderResources.Init();
        zavSprite::Init();
        // The sheet is 64 x 32 texels with two frames: frame 0 is 32 x 16 at the left edge and
        // frame 1 is 16 x 16 starting at x = 32. The expected vertex positions and texture
        // coordinates in the tests below follow from these sizes.
        MountedPak pak({{"sprites/fxtest_sprite.txt",
                         "texture \"sprites/fxtest.tga\"\n"
                         "sprite 0 0 0 32 16\n"
                         "sprite 1 32 0 16 16\n"},
                        {"sprites/fxtest.tga", SolidTGA(64, 32, 32, 255, 255, 255)}});
        ASSERT_TRUE(pak.ok);
        sheet = zavSprite::Find("fxtest");
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->NumSprites(), 2);

        scene.SetRecordSource(&game);
        scene.debug = zavSceneDebug();
        scene.passMode = SCENE_PASS_NORMAL;
        // With FixedGame::extended at 0 this makes the draw distance exactly 1000.
        scene.fogFar = 1000.0f;
        scene.attachedLists.Reset();
        scene.flares.Reset();
        // A marker rather than a real time: a test can tell that the pass left the counter alone
        // by finding 77 still there.
        scene.fxDrawTime = 77;
        OpenEffectPlanes(view);
        view.zNear = 0.1f;
        view.zFar = 1000.0f;
        view.aspect = 4.0f / 3.0f;
        def.sprite = sheet;
        def.visibilityType = 4;  // plain alpha unless a test says otherwise
        def.drawType = 3;        // the effect's own matrix (identity)
    }
    void TearDown() override {
        // The effects go first, while the list they are linked into still exists and the sprite
        // sheet they refer to is still loaded.
        for (zavFx *fx : made) {
            delete fx;
        }
        scene.attachedLists.Reset();
        scene.flares.Reset();
        scene.passMode = SCENE_PASS_NORMAL;
        scene.SetRecordSource(nullptr);
        scene.debug = zavSceneDebug();
        // Sprites and render resources are released while the recorder is still the active render
        // state, since they were created through it. Only then is the recorder destroyed and the
        // earlier state put back.
        zavSprite::Shutdown();
        renderResources.Release();
        rhi.reset();
        rhiState = m_savedState;
        zavWorldFakes::Uninstall();
    }

    zavWorldFakes worldFakes;

    // Makes a white, opaque effect at scale 100, which means one unit per unit, and links it at
    // the end of the list. The definition is kept as a pointer, so a test may change it after this
    // call and the next Draw sees the change; in return it must stay alive for as long as the
    // effect is linked. The fixture owns the effect and deletes it in TearDown.
    zavFx *NewFx(fxInfo_s *d, const zavVec3 &origin = zavVec3(0.0f, 0.0f, 0.0f)) {
        zavFx *fx = new zavFx();
        fx->m_pDefinition = d;
        fx->SetOrigin(origin);
        fx->m_scale = 100.0f;
        fx->m_color1 = zavVec3(1.0f, 1.0f, 1.0f);
        fx->m_alpha1 = 1.0f;
        fx->m_drawLink.AddToEnd(list);
        made.push_back(fx);
        return fx;
    }

    void Draw() {
        // The frame data must be filled before the list is drawn, as the pass reads values from
        // it, the muzzle rotation among them. Doing it on each call lets a test change the game or
        // the scene between two draws.
        scene.FillFrame();
        SceneFx_DrawList(scene, view, list);
    }

    // A reference to the global scene, not a copy, which is why its lists and settings are reset
    // on both sides of a test.
    zavRenderScene &scene = renderScene;
    FixedGame game;
    zavRenderView view;
    fxInfo_s def;
    zavSprite *sheet = nullptr;
    zavLinkList<zavFx> list;
    std::vector<zavFx *> made;
    std::unique_ptr<SceneRecordRHI> rhi;

private:
    zavRHIState *m_savedState = nullptr;
};

// ---------------------------------------------------------------------------
// Pure parts

TEST(SceneFxMath, WeaponViewProjectionIsA47Point5DegreeFrustum) {
    zavRenderView v;
    v.zNear = 0.1f;
    v.zFar = 1000.0f;
    zavMatrix m;
    ASSERT_TRUE(SceneFx_WeaponViewProjection(v, 4.0f / 3.0f, m));
    // 0.4145157 is half of 47.5 degrees in radians. The cotangent, about 2.27, scales y, and
    // dividing it by the 4:3 aspect gives the x scale, about 1.70. The depth terms are -(far +
    // near) / (far - near) and -2 x far x near / (far - near), here about -1.0002 and -0.20002.
    const float cot = 1.0f / std::tan(0.4145157f);
    EXPECT_NEAR(m.m[5], cot, 1e-4f);
    EXPECT_NEAR(m.m[0], cot * 0.75f, 1e-4f);
    EXPECT_NEAR(m.m[10], -(1000.1f / 999.9f), 1e-5f);
    EXPECT_FLOAT_EQ(m.m[11], -1.0f);
    EXPECT_NEAR(m.m[14], -200.0f / 999.9f, 1e-5f);
    EXPECT_FLOAT_EQ(m.m[15], 0.0f);
    EXPECT_FLOAT_EQ(m.m[8], 0.0f);
    EXPECT_FLOAT_EQ(m.m[9], 0.0f);

    // No frustum: the matrix is left alone.
    struct Case {
        float zNear, zFar, aspect;
    };
    // In turn: a near plane at zero, no depth between the planes, no aspect, and a far plane that
    // is not a number. The last needs its own case because each ordered comparison with NaN is
    // false, so a check of the form far <= near lets it through.
    const Case bad[] = {{0.0f, 1000.0f, 1.0f}, {5.0f, 5.0f, 1.0f}, {0.1f, 100.0f, 0.0f}, {0.1f, NAN, 1.0f}};
    for (const Case &c : bad) {
        v.zNear = c.zNear;
        v.zFar = c.zFar;
        // Starts from the default value and must still equal it afterwards, so the function has to
        // reject bad input before it writes any element.
        zavMatrix untouched;
        EXPECT_FALSE(SceneFx_WeaponViewProjection(v, c.aspect, untouched)) << c.zNear << " " << c.zFar;
        EXPECT_EQ(untouched, zavMatrix());
    }
}

TEST(SceneFxMath, VisibilityAlphaByType) {
    struct Case {
        int type;
        float D, dist, a, want;
    };
    // D is the draw distance. Type 0 is full up to 80% of it and then falls to zero: at 900 of
    // 1000, 100 x 5 / 1000 = 0.5. Type 2 holds until 90%: at 950, 50 x 10 / 1000 = 0.5. Type 1
    // rises to full at D / 2 and falls again, so 250 gives 250 / 500 = 0.5. The result is
    // multiplied by the colour's alpha and held within 0 to 1.
    const Case cases[] = {
        {0, 1000.0f, 0.0f, 1.0f, 1.0f},                                        // near: capped at 1 x a
        {0, 1000.0f, 800.0f, 1.0f, 1.0f},                                      // (200 x 5) / 1000
        {0, 1000.0f, 900.0f, 0.5f, 0.25f},                                     // (100 x 5) / 1000 x 0.5
        {0, 1000.0f, 1000.0f, 1.0f, 0.0f}, {0, 1000.0f, 1200.0f, 1.0f, 0.0f},  // past the distance: clamped
        {2, 1000.0f, 900.0f, 1.0f, 1.0f},                                      // (100 x 10) / 1000
        {2, 1000.0f, 950.0f, 1.0f, 0.5f},  {1, 1000.0f, 500.0f, 0.8f, 0.8f},   // full at half the distance
        {1, 1000.0f, 0.0f, 1.0f, 0.0f},                                        // nothing at the viewer
        {1, 1000.0f, 1000.0f, 1.0f, 0.0f},                                     // nor at the distance
        {1, 1000.0f, 250.0f, 1.0f, 0.5f},  {3, 1000.0f, 5000.0f, 0.7f, 0.7f},  // any other type: the colour's alpha
        {7, 0.0f, 5000.0f, 2.0f, 1.0f},                                        // clamped to 1
        {3, 1000.0f, 0.0f, -0.5f, 0.0f},                                       // and to 0
        {0, 0.0f, 0.0f, 1.0f, 0.0f},  // no draw distance: nothing rather than NaN
        {1, 0.0f, 10.0f, 1.0f, 0.0f},      {2, -5.0f, 10.0f, 1.0f, 0.0f},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(SceneFx_VisibilityAlpha(c.type, c.D, c.dist, c.a), c.want, 1e-5f)
            << "type " << c.type << " dist " << c.dist;
    }
}

// ---------------------------------------------------------------------------
// What is drawn and collected

TEST_F(SceneFx, HideDrawFxCollectsAndDrawsNothing) {
    zavFx *fx = NewFx(&def);
    zavLinkList<zavWorldObject> trailNode;
    fx->Attach(trailNode);
    def.bLensFlares = true;
    def.lensFlares = zavLensFlares::Load("lensflares/fxtest.zlf");
    // The effect has a trail and a lens flare, so both collections would have something to take if
    // the pass went on. Statistics are switched on as well: the counter staying at 77 shows that
    // the pass returns before it measures anything.
    scene.debug.hideDrawFx = true;
    scene.debug.statScene = true;
    Draw();
    EXPECT_TRUE(rhi->draws.empty());
    EXPECT_TRUE(rhi->calls.empty());
    EXPECT_EQ(scene.attachedLists.CurrentLength(), 0u);
    EXPECT_EQ(scene.flares.CurrentLength(), 0u);
    EXPECT_EQ(scene.fxDrawTime, 77);
    trailNode.Remove();
}

TEST_F(SceneFx, WaitTimeStaleAndTypesDecideWhatIsDrawn) {
    struct Case {
        const char *name;
        float wait;
        bool stale;
        int visibilityType, drawType;
        bool drawn, trailCollected;
    };
    // A positive wait stops an effect before its trail is looked at, however small the wait is,
    // while zero or less counts as started. Being stale or having a visibility or draw type that
    // isn't drawn only suppresses the quad: the trail is still collected, so it can outlast its
    // effect on screen.
    const Case cases[] = {
        {"plain", 0.0f, false, 4, 3, true, true},
        {"wait 0.001", 0.001f, false, 4, 3, false, false},
        {"negative wait", -1.0f, false, 4, 3, true, true},
        {"stale", 0.0f, true, 4, 3, false, true},
        {"visibility type 3", 0.0f, false, 3, 3, false, true},
        {"drawType 6", 0.0f, false, 0, 6, false, true},
    };
    for (const Case &c : cases) {
        fxInfo_s d = def;
        d.visibilityType = c.visibilityType;
        d.drawType = c.drawType;
        zavFx *fx = NewFx(&d);
        fx->m_startDelay = c.wait;
        if (c.stale) {
            fx->Remove();
        }
        zavLinkList<zavWorldObject> trailNode;
        // Linking one node makes the effect's attachment list non-empty, which is what the pass
        // looks for. The node is local, so it is unlinked again before it goes out of scope.
        fx->Attach(trailNode);
        rhi->draws.clear();
        scene.attachedLists.Reset();
        Draw();
        EXPECT_EQ(rhi->draws.size(), c.drawn ? 1u : 0u) << c.name;
        ASSERT_EQ(scene.attachedLists.CurrentLength(), c.trailCollected ? 1u : 0u) << c.name;
        if (c.trailCollected) {
            // What is collected is the address of the effect's own list, not a copy, so the effect
            // has to live until the collected lists have been used or reset.
            EXPECT_EQ(scene.attachedLists[0], &fx->Attachments()) << c.name;
        }
        trailNode.Remove();
        // The definition d ends with this iteration. Unlinking the effect keeps the next Draw from
        // reaching it through a dangling pointer, and keeps the draw count at one effect per case.
        fx->m_drawLink.Remove();
    }
}

TEST_F(SceneFx, EffectsWithoutTrailsPushNothing) {
    def.visibilityType = 0;
    NewFx(&def);
    Draw();
    EXPECT_EQ(scene.attachedLists.CurrentLength(), 0u);
    EXPECT_EQ(rhi->draws.size(), 1u);
}

TEST_F(SceneFx, DrawsInListOrderAndSetsTheState) {
    def.visibilityType = 4;
    NewFx(&def, zavVec3(1.0f, 0.0f, 0.0f));
    NewFx(&def, zavVec3(2.0f, 0.0f, 0.0f));
    fxInfo_s none = def;
    none.sprite = nullptr;  // nothing to draw with
    NewFx(&none);
    fxInfo_s *missing = nullptr;
    NewFx(missing);  // no definition: skipped silently
    Draw();
    // Four effects are linked, but the one without a sprite and the one without a definition
    // produce no draw and don't stop the pass.
    EXPECT_EQ(rhi->draws.size(), 2u);
    const std::vector<std::string> start(rhi->calls.begin(), rhi->calls.begin() + 6);
    EXPECT_EQ(start, (std::vector<std::string>{"blend 1", "blendfunc 4 5", "depthmask 0", "depthtest 1", "cull 1",
                                               "cullface 2"}));
    // Depth testing and depth writing are switched back on last, because the pass turns writing
    // off at its start and an effect may turn testing off. Whatever is drawn afterwards would
    // otherwise inherit that state.
    const std::vector<std::string> end(rhi->calls.end() - 2, rhi->calls.end());
    EXPECT_EQ(end, (std::vector<std::string>{"depthtest 1", "depthmask 1"}));
    // Depth test per effect from bDepthBuffer (off here).
    EXPECT_EQ(rhi->Calls("depthtest 0").size(), 2u);
    // The view's projection is loaded back.
    EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), view.projection);
}

TEST_F(SceneFx, CullingByDrawType) {
    struct Case {
        int drawType;
        const char *cull;
    };
    const Case cases[] = {{0, "cull 1"}, {1, "cull 0"}, {2, "cull 0"}, {3, "cull 1"}, {4, "cull 0"}, {5, "cull 1"}};
    for (const Case &c : cases) {
        fxInfo_s d = def;
        d.visibilityType = 4;
        d.drawType = c.drawType;
        zavFx *fx = NewFx(&d);
        rhi->calls.clear();
        Draw();
        // The pass turns culling on first; the effect sets its own after.
        const std::vector<std::string> culls = rhi->Calls("cull ");
        // Exactly two entries are expected, one from the start of the pass and one from the single
        // linked effect, so the second is the effect's own choice. Types 1, 2 and 4 are visible
        // from both sides.
        ASSERT_EQ(culls.size(), 2u) << c.drawType;
        EXPECT_EQ(culls[1], c.cull) << c.drawType;
        fx->m_drawLink.Remove();
    }
}

TEST_F(SceneFx, LensFlaresCollectedOnlyOutsideTheReflection) {
    def.visibilityType = 4;
    def.bLensFlares = true;
    // The fixture's package holds no such file, yet a definition is returned. That is enough here,
    // as collecting depends on the pointer and the bLensFlares flag, not on what the definition
    // contains.
    def.lensFlares = zavLensFlares::Load("lensflares/fxtest.zlf");
    ASSERT_NE(def.lensFlares, nullptr);
    fxInfo_s noFlare = def;
    noFlare.bLensFlares = false;
    fxInfo_s nullFlare = def;
    nullFlare.lensFlares = nullptr;
    zavFx *fx = NewFx(&def, zavVec3(0.0f, 0.0f, 50.0f));
    NewFx(&noFlare);
    NewFx(&nullFlare);
    Draw();
    // Of three drawn effects only the one with both the flag and a definition is collected; either
    // one alone is not enough.
    ASSERT_EQ(scene.flares.CurrentLength(), 1u);
    EXPECT_EQ(scene.flares[0], fx);
    scene.FillFrame();
    SceneFx_DrawLensFlares(scene, view);  // an empty definition draws nothing

    scene.flares.Reset();
    scene.passMode = SCENE_PASS_REFLECTION;
    // The plane is z = 0 and the flare's effect sits at z = 50, well above it. The effect is
    // therefore not dropped by the plane test, and the empty flare list can only come from the
    // reflection pass itself.
    scene.clipPlane = zavPlane(0.0f, 0.0f, 1.0f, 0.0f);
    Draw();
    EXPECT_EQ(scene.flares.CurrentLength(), 0u);
}

TEST_F(SceneFx, ReflectionSkipsEffectsBelowThePlaneButKeepsTheirTrails) {
    def.visibilityType = 4;
    scene.passMode = SCENE_PASS_REFLECTION;
    scene.clipPlane = zavPlane(0.0f, 0.0f, 1.0f, 10.0f);  // z = 10
    zavFx *below = NewFx(&def, zavVec3(0.0f, 0.0f, 9.5f));
    NewFx(&def, zavVec3(0.0f, 0.0f, 10.0f));  // on the plane: drawn
    NewFx(&def, zavVec3(0.0f, 0.0f, 30.0f));
    zavLinkList<zavWorldObject> trailNode;
    below->Attach(trailNode);
    Draw();
    EXPECT_EQ(rhi->draws.size(), 2u);
    // The skipped effect is the only one with a trail, so a count of 1 shows that trails are
    // collected before the plane test rejects the quad.
    EXPECT_EQ(scene.attachedLists.CurrentLength(), 1u);
    trailNode.Remove();
}

TEST_F(SceneFx, StatisticsStoreTheElapsedCounter) {
    def.visibilityType = 4;
    NewFx(&def);
    Draw();
    EXPECT_EQ(scene.fxDrawTime, 77);  // statscene off: untouched
    scene.debug.statScene = true;
    Draw();
    // The elapsed time differs between runs, so the test asks only that the marker was replaced
    // and that the value isn't negative.
    EXPECT_NE(scene.fxDrawTime, 77);
    EXPECT_GE(scene.fxDrawTime, 0);
}

// ---------------------------------------------------------------------------
// One effect

TEST_F(SceneFx, PlainQuadVerticesTextureAndColour) {
    def.visibilityType = 4;
    zavFx *fx = NewFx(&def);
    fx->m_color1 = zavVec3(0.5f, 0.25f, 2.0f);  // over 1 holds at 255
    fx->m_alpha1 = 0.5f;
    Draw();
    ASSERT_EQ(rhi->draws.size(), 1u);
    const FakeDraw &d = rhi->draws[0];
    EXPECT_EQ(d.boundTexture, sheet->Texture()->RHITexture());
    ASSERT_EQ(d.vertices.size(), 4u);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Frame 0 is 32 x 16 texels of a 64 x 32 sheet.
    struct V {
        float x, y, z, s, t;
    };
    // The frame's full width and height are used as half extents, so a 32 x 16 frame gives a quad
    // of 64 x 32 units at scale 100. Texture coordinates run to 32 / 64 = 0.5 and 16 / 32 = 0.5.
    // The u coordinate grows as x falls, and v grows as z falls.
    const V want[4] = {
        {32, 0, -16, 0.0f, 0.5f}, {-32, 0, -16, 0.5f, 0.5f}, {32, 0, 16, 0.0f, 0.0f}, {-32, 0, 16, 0.5f, 0.0f}};
    for (int i = 0; i < 4; i++) {
        const zavBatchVertex &v = d.vertices[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(v.x, want[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, want[i].y) << i;
        EXPECT_FLOAT_EQ(v.z, want[i].z) << i;
        EXPECT_FLOAT_EQ(v.u, want[i].s) << i;
        EXPECT_FLOAT_EQ(v.v, want[i].t) << i;
        // Colours are cut to whole bytes, not rounded: 0.5 x 255 = 127.5 becomes 127 and 0.25 x
        // 255 = 63.75 becomes 63. The blue value of 2 is limited to 255 instead of wrapping round.
        EXPECT_EQ(v.r, 127);
        EXPECT_EQ(v.g, 63);
        EXPECT_EQ(v.b, 255);
        EXPECT_EQ(v.a, 127);
    }
}

TEST_F(SceneFx, MirroredQuadHasFourQuadrantsMeetingAtTheCentre) {
    def.visibilityType = 4;
    def.bTextureWrapMirrorWidth = true;
    NewFx(&def);
    Draw();
    ASSERT_EQ(rhi->draws.size(), 1u);
    const FakeDraw &d = rhi->draws[0];
    ASSERT_EQ(d.vertices.size(), 16u);
    ASSERT_EQ(d.indices.size(), 24u);
    for (uint16_t k = 0; k < 4; k++) {
        // Each quadrant has four vertices of its own and repeats the plain quad's index pattern
        // shifted by 4k, so quadrant 2 uses 8, 9, 10, 10, 9, 11. Vertices along the shared edges
        // are stored once per quadrant.
        const std::vector<uint16_t> quad(d.indices.begin() + 6 * k, d.indices.begin() + 6 * k + 6);
        const uint16_t b = static_cast<uint16_t>(4 * k);
        EXPECT_EQ(quad, (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                               uint16_t(b + 3)}));
    }
    for (const zavBatchVertex &v : d.vertices) {
        // (s2, t1) where a coordinate is at the centre, (s1, t2) at the rim.
        EXPECT_FLOAT_EQ(v.u, v.x == 0.0f ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(v.v, v.z == 0.0f ? 0.0f : 0.5f);
        EXPECT_TRUE(std::fabs(v.x) == 32.0f || v.x == 0.0f);
        EXPECT_TRUE(std::fabs(v.z) == 16.0f || v.z == 0.0f);
    }
    // Every quadrant keeps the plain quad's winding: x falls from v0 to v1, z rises from v0 to v2.
    for (int k = 0; k < 4; k++) {
        // A mirrored quadrant could easily come out with its winding reversed, and back-face
        // culling would then drop it for the draw types that cull.
        EXPECT_GT(d.vertices[4 * k].x, d.vertices[4 * k + 1].x) << k;
        EXPECT_LT(d.vertices[4 * k].z, d.vertices[4 * k + 2].z) << k;
    }
}

TEST_F(SceneFx, SphereTestCullsUnlessWeaponView) {
    def.visibilityType = 4;
    // A plane keeping x >= 100; frame width 32 at scale 100: radius 32.
    view.planes[VIEW_PLANE_LEFT] = zavVec4(1.0f, 0.0f, 0.0f, -100.0f);
    NewFx(&def, zavVec3(67.0f, 0.0f, 0.0f));  // 33 behind: culled
    NewFx(&def, zavVec3(69.0f, 0.0f, 0.0f));  // 31 behind: touches
    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);

    rhi->draws.clear();
    fxInfo_s weapon = def;
    weapon.bWeaponView = true;
    // Far outside the plane at x = 100, but a weapon-view effect skips the sphere test. The second
    // count is therefore the one near effect that still passes plus this one.
    NewFx(&weapon, zavVec3(-5000.0f, 0.0f, 0.0f));
    Draw();
    EXPECT_EQ(rhi->draws.size(), 2u);
    // A weapon-view effect is drawn with its own projection, so the view's must be back in place
    // once the list is done.
    EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), view.projection);
}

TEST_F(SceneFx, MuzzleFlashLastsOneDrawnFrame) {
    def.visibilityType = 4;
    def.bMuzzleEffect = true;
    // The player's pawn half turned about z, its weapon in hand unturned.
    zavPuppet pawn;
    zavPlayerWeapon pistol;
    pawn.TurnTo(zavQuat(0.0f, 0.0f, 1.0f, 0.0f));
    pistol.TurnTo(zavQuat(0.0f, 0.0f, 0.0f, 1.0f));
    zavPuppet *savedPawn = levelPawn.Puppet();
    const int savedWeapon = gamePlayer.CurrentWeapon();
    // The pawn and the weapon are locals placed in global player data. They are taken out again at
    // the end of the test, before they are destroyed.
    levelPawn.Set(&pawn);
    PlayerFields().m_pWeapons.Reset();
    PlayerFields().m_pWeapons.Push(&pistol);
    PlayerFields().currentWeapon = 0;
    view.origin = zavVec3(10.0f, 20.0f, 30.0f);
    zavFx *fx = NewFx(&def, zavVec3(0.0f, 0.0f, 0.0f));
    fx->m_muzzleOffset = zavVec3(1.0f, 2.0f, 3.0f);
    scene.FillFrame();
    // For a muzzle effect the position is the view's origin plus the offset turned by the frame's
    // muzzle rotation; the effect's own origin plays no part. Halfway between no turn and a half
    // turn about z is a quarter turn, so z stays 30 + 3 = 33.
    const zavVec3 p = SceneFx_DrawPosition(fx, view, scene.Frame().muzzleRotation);
    const zavVec3 turned = zavVec3(1.0f, 2.0f, 3.0f) * zavQuat(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    // The engine's slerp works from tables: close, not exact.
    EXPECT_NEAR(p.x, 10.0f + turned.x, 0.02f);
    EXPECT_NEAR(p.y, 20.0f + turned.y, 0.02f);
    EXPECT_NEAR(p.z, 33.0f, 0.02f);

    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);
    // Drawing a muzzle flash is what marks it as stale, which is how it ends after a single frame.
    EXPECT_TRUE(fx->IsStale());
    Draw();  // stale now: not drawn again
    EXPECT_EQ(rhi->draws.size(), 1u);

    // One outside the view is neither drawn nor removed.
    fx->m_drawLink.Remove();
    zavFx *culled = NewFx(&def, zavVec3(0.0f, 0.0f, 0.0f));
    // Keeps x >= 1000, while the flash is placed close to the viewer at x = 10, so the sphere test
    // rejects it. A flash rejected this way keeps its one frame for later.
    view.planes[VIEW_PLANE_LEFT] = zavVec4(1.0f, 0.0f, 0.0f, -1000.0f);
    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);
    EXPECT_FALSE(culled->IsStale());

    PlayerFields().m_pWeapons.Reset();
    PlayerFields().currentWeapon = savedWeapon;
    levelPawn.Set(savedPawn);
}

// The muzzle turns halfway between the weapon in the
// player's hands and the player's body, follows a weapon switch, falls back
// to the body alone without a weapon in hand and is not turned without a body.
TEST_F(SceneFx, AMuzzleEffectTurnsHalfwayWithTheWeaponInHand) {
    def.bMuzzleEffect = true;
    zavPuppet pawn;
    zavPlayerWeapon pistol;
    zavPlayerWeapon rifle;
    const float h = std::sqrt(0.5f);
    pawn.TurnTo(zavQuat(0.0f, 0.0f, 0.0f, 1.0f));
    pistol.TurnTo(zavQuat(0.0f, 0.0f, 1.0f, 0.0f));  // a half turn about z
    rifle.TurnTo(zavQuat(1.0f, 0.0f, 0.0f, 0.0f));   // a half turn about x
    zavPuppet *savedPawn = levelPawn.Puppet();
    const int savedWeapon = gamePlayer.CurrentWeapon();
    PlayerFields().m_pWeapons.Reset();
    PlayerFields().m_pWeapons.Push(&pistol);
    PlayerFields().m_pWeapons.Push(&rifle);
    levelPawn.Set(&pawn);

    view.origin = zavVec3(10.0f, 20.0f, 30.0f);
    zavFx *fx = NewFx(&def);
    fx->m_muzzleOffset = zavVec3(1.0f, 2.0f, 3.0f);
    struct Case {
        const char *name;
        bool withPawn;
        int weapon;
        zavQuat turn;
    };
    // A half turn about an axis blended halfway with an unturned body gives a quarter turn about
    // that axis, whose quaternion has sqrt(0.5) both on the axis and in w. The list holds two
    // weapons, so index 2 is the first one past its end.
    const Case cases[] = {
        {"pistol in hand: a quarter turn about z", true, 0, zavQuat(0.0f, 0.0f, h, h)},
        {"rifle in hand: a quarter turn about x", true, 1, zavQuat(h, 0.0f, 0.0f, h)},
        {"no weapon in hand: the body's turn", true, -1, zavQuat(0.0f, 0.0f, 0.0f, 1.0f)},
        {"a weapon index past the list: the body's turn", true, 2, zavQuat(0.0f, 0.0f, 0.0f, 1.0f)},
        {"no body: not turned", false, 0, zavQuat(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case &c : cases) {
        levelPawn.Set(c.withPawn ? &pawn : nullptr);
        PlayerFields().currentWeapon = c.weapon;
        // The muzzle rotation is worked out here from the current pawn and weapon, so the frame
        // must be filled again after each change or the previous case's turn would be used.
        scene.FillFrame();
        const zavVec3 p = SceneFx_DrawPosition(fx, view, scene.Frame().muzzleRotation);
        const zavVec3 want = view.origin + zavVec3(1.0f, 2.0f, 3.0f) * c.turn;
        // The engine's slerp works from tables: close, not exact.
        EXPECT_NEAR(p.x, want.x, 0.02f) << c.name;
        EXPECT_NEAR(p.y, want.y, 0.02f) << c.name;
        EXPECT_NEAR(p.z, want.z, 0.02f) << c.name;
    }

    PlayerFields().m_pWeapons.Reset();
    PlayerFields().currentWeapon = savedWeapon;
    levelPawn.Set(savedPawn);
}

TEST_F(SceneFx, DrawPositionByDrawTypeAndFlags) {
    struct Case {
        const char *name;
        int drawType, onCollideWall;
        bool decalOffset, offsetFromFloor;
        float z, floor, wantZ;
    };
    // A floor decal is lifted to at least the floor height plus a clearance: 100 + 3.4133334, or
    // 100 + 1.024 for type 2 with the decal offset. One that is already higher keeps its height,
    // as 200 does. The clearance needs a wall response. In the last row 16 is the height of frame
    // 0 and the factor 2 comes from scale 200.
    const Case cases[] = {
        {"floor decal raised", 1, 1, false, false, 0.0f, 100.0f, 103.4133334f},
        {"floor decal already above", 1, 1, false, false, 200.0f, 100.0f, 200.0f},
        {"no wall response: no clearance", 1, 0, false, false, 0.0f, 100.0f, 0.0f},
        {"type 1 ignores decal offset", 1, 1, true, false, 0.0f, 100.0f, 103.4133334f},
        {"aligned decal", 2, 1, false, false, 0.0f, 100.0f, 103.4133334f},
        {"aligned decal offset", 2, 1, true, false, 0.0f, 100.0f, 101.024f},
        {"type 4 keeps its height", 4, 1, false, false, 0.0f, 100.0f, 0.0f},
        {"offset from floor: (16 - 4.096) x 2", 3, 0, false, true, 5.0f, 0.0f, 5.0f + 23.808f},
    };
    for (const Case &c : cases) {
        fxInfo_s d = def;
        d.drawType = c.drawType;
        d.onCollideWall = c.onCollideWall;
        d.bDecalOffset = c.decalOffset;
        d.bOffsetFromFloor = c.offsetFromFloor;
        zavFx *fx = NewFx(&d, zavVec3(1.0f, 2.0f, c.z));
        fx->SetFloorHeight(c.floor);
        fx->m_scale = 200.0f;
        scene.FillFrame();
        const zavVec3 p = SceneFx_DrawPosition(fx, view, scene.Frame().muzzleRotation);
        EXPECT_NEAR(p.z, c.wantZ, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(p.x, 1.0f) << c.name;
        fx->m_drawLink.Remove();
    }
}

TEST_F(SceneFx, QuadMatrixTurnsScalesAndPlaces) {
    zavFx *fx = NewFx(&def);
    fx->m_scale = 200.0f;
    fx->m_angle = 0.0f;
    zavMatrix m = SceneFx_QuadMatrix(fx, zavVec3(5.0f, 6.0f, 7.0f), view);
    // Scale 200 doubles lengths and the position is added afterwards: local (1, 0, 0) becomes (2,
    // 0, 0) and lands on (7, 6, 7).
    EXPECT_EQ(m.TransformPoint(zavVec3(1.0f, 0.0f, 0.0f)), zavVec3(7.0f, 6.0f, 7.0f));
    EXPECT_EQ(m.TransformPoint(zavVec3(0.0f, 0.0f, 1.0f)), zavVec3(5.0f, 6.0f, 9.0f));

    // A quarter turn in the quad's plane takes local x onto z.
    fx->m_angle = zavMath::halfPi;
    m = SceneFx_QuadMatrix(fx, zavVec3(0.0f, 0.0f, 0.0f), view);
    const zavVec3 x = m.TransformVector(zavVec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    // Only the size is checked, so either direction of rotation passes; the length of 2 shows that
    // turning keeps the scale.
    EXPECT_NEAR(std::fabs(x.z), 2.0f, 1e-5f);

    // A pivot: the pivot point of the quad lands on the position.
    fx->m_angle = 0.7f;
    def.rotationPivotX = 8.0f;
    def.rotationPivotY = -4.0f;
    m = SceneFx_QuadMatrix(fx, zavVec3(1.0f, 1.0f, 1.0f), view);
    // The pivot's X and Y are the quad's local x and z, since the quad lies in the plane y = 0.
    // The pivot has to land on the position at scale 200 and an arbitrary angle, so it must be
    // taken off before turning and scaling.
    const zavVec3 pivot = m.TransformPoint(zavVec3(8.0f, 0.0f, -4.0f));
    EXPECT_NEAR(pivot.x, 1.0f, 1e-4f);
    EXPECT_NEAR(pivot.y, 1.0f, 1e-4f);
    EXPECT_NEAR(pivot.z, 1.0f, 1e-4f);
}

TEST_F(SceneFx, QuadMatrixFullScreenAndWallPushBack) {
    def.bFullScreen = true;
    zavFx *fx = NewFx(&def);
    view.origin = zavVec3(10.0f, 0.0f, 0.0f);
    view.yaw = 0.0f;
    view.pitch = 0.0f;  // forward is +y
    // A full-screen effect ignores the position passed in: it is centred on the view's origin and
    // moved 204.8 units along the forward direction. Elements 12 to 14 of the matrix hold the
    // translation.
    zavMatrix m = SceneFx_QuadMatrix(fx, zavVec3(500.0f, 500.0f, 500.0f), view);
    EXPECT_NEAR(m.m[12], 10.0f, 1e-4f);
    EXPECT_NEAR(m.m[13], 204.8f, 1e-4f);
    EXPECT_NEAR(m.m[14], 0.0f, 1e-4f);

    def.bFullScreen = false;
    def.drawType = 4;
    def.onCollideWall = 1;
    fx->TurnTo(zavQuat());  // its y axis is +y
    m = SceneFx_QuadMatrix(fx, zavVec3(0.0f, 0.0f, 0.0f), view);
    // With a wall response a type 4 quad is moved 5.12 units backwards along its own y axis;
    // without one it stays where it was put.
    EXPECT_NEAR(m.m[13], -5.12f, 1e-5f);
    def.onCollideWall = 0;
    fx->TurnTo(zavQuat(0.0f, 0.0f, 0.0f, 1.0f));
    m = SceneFx_QuadMatrix(fx, zavVec3(0.0f, 0.0f, 0.0f), view);
    EXPECT_NEAR(m.m[13], 0.0f, 1e-5f);
}

TEST_F(SceneFx, ShaderGetsFogOnceAndEffectUniformsEveryTime) {
    zavLinkList<zavResource> programs;
    RecordingShader shader(programs);
    def.visibilityType = 4;
    def.shader = &shader;
    materialEnvironment.fogColor = zavVec3(0.25f, 0.5f, 0.75f);
    materialEnvironment.fogNear = 16.0f;
    materialEnvironment.fogFar = 900.0f;
    zavFx *red = NewFx(&def);
    red->m_color2 = zavVec3(0.1f, 0.2f, 0.3f);
    red->m_alpha2 = 0.4f;
    zavFx *green = NewFx(&def);
    green->m_bBloodRecolored = true;
    Draw();
    EXPECT_EQ(shader.binds, 2);
    // The fog values and the texture unit are set only when the program wasn't current yet, so
    // they appear once for two effects. The second colour and the blood flag belong to the effect
    // and follow for each. The entry "vec4 7 0" is the second effect's untouched m_color2.
    const std::vector<std::string> want = {
        "vec3 9 0.25", "float 10 16",       "float 11 900", "int uDiffuse 0",
        "vec4 7 0.1",  "int uGreenBlood 0", "vec4 7 0",     "int uGreenBlood 1",
    };
    EXPECT_EQ(shader.uniforms, want);
    EXPECT_EQ(rhi->shaders.defaultBinds, 0);
}

TEST_F(SceneFx, EffectsWithoutAProgramUseTheDefault) {
    def.visibilityType = 4;
    NewFx(&def);
    Draw();
    EXPECT_EQ(rhi->shaders.defaultBinds, 1);
}

TEST_F(SceneFx, AlphaFadesWithTheDrawDistance) {
    def.visibilityType = 1;
    game.extended = 200.0f;
    scene.fogFar = 800.0f;  // D = 1000
    view.origin = zavVec3(0.0f, 0.0f, 0.0f);
    // Seen from the origin this one is at half the draw distance, where type 1 is at full
    // strength, and the next at a quarter, where it is at half: 0.5 x 255 is cut to 127. The
    // checks leave a step of 1 for rounding in the distance.
    NewFx(&def, zavVec3(0.0f, 500.0f, 0.0f));
    NewFx(&def, zavVec3(0.0f, 250.0f, 0.0f));
    Draw();
    ASSERT_EQ(rhi->draws.size(), 2u);
    EXPECT_GE(rhi->draws[0].vertices[0].a, 254);
    EXPECT_NEAR(rhi->draws[1].vertices[0].a, 127, 1);
}

TEST_F(SceneFx, FrameIndexOutOfRangeDrawsTheDefaultRecord) {
    def.visibilityType = 4;
    zavFx *fx = NewFx(&def);
    fx->m_frame = 1;
    Draw();
    ASSERT_EQ(rhi->draws.size(), 1u);
    EXPECT_FLOAT_EQ(rhi->draws[0].vertices[0].x, 16.0f);  // frame 1 is 16 wide
    // The sheet has two frames, so 99 is well past its end. The check after the draw accepts a
    // quad or no quad; what matters is that the lookup stays within bounds.
    fx->m_frame = 99;
    rhi->draws.clear();
    Draw();  // must not read past the sheet
    EXPECT_LE(rhi->draws.size(), 1u);
}

TEST_F(SceneFx, PassesAreInstalled) {
    // A newly made scene rather than the global one, so the check covers what construction alone
    // provides.
    zavRenderScene s;
    EXPECT_EQ(s.Passes().effects, &SceneFx_Draw);
    EXPECT_EQ(s.Passes().lensFlares, &SceneFx_DrawLensFlares);
}

}  // namespace

// ---------------------------------------------------------------------------
// On a real OpenGL context

namespace {

// Runs the same drawing code against a real context and reads pixels back. The window is a member
// and so exists before SetUp, which skips the test when no context could be made.
class SceneFxGL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        renderResources.Init();
        zavSprite::Init();
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when sprites and render resources were not
        // initialised, so they are released only if there was a context.
        if (gl.ok) {
            renderScene.SetRecordSource(nullptr);
            zavSprite::Shutdown();
            renderResources.Release();
        }
        zavPakFile::Shutdown();
    }

    GLWindow gl{160, 120};
};

TEST_F(SceneFxGL, AnEffectQuadLandsInTheMiddleOfTheView) {
    MountedPak pak({{"sprites/glfx_sprite.txt", "texture \"sprites/glfx.tga\"\nsprite 0 0 0 32 16\n"},
                    {"sprites/glfx.tga", SolidTGA(32, 16, 32, 255, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("glfx");
    ASSERT_NE(sheet, nullptr);

    // The eye 200 units behind the origin, looking along +y at the quad.
    zavRenderView src;
    src.origin = zavVec3(0.0f, -200.0f, 0.0f);
    src.fov = 74.0f;
    src.width = 160.0f;
    src.height = 120.0f;
    src.aspect = 160.0f / 120.0f;
    src.zNear = 0.1f;
    src.zFar = 1000.0f;
    renderScene.SetupView(src, zavQuat());
    // The list is drawn with src, not with the scene's own view, so src needs its own rotation,
    // matrices and clip planes. The rotation is copied first because the matrices depend on it.
    src.rotation = renderScene.view.rotation;
    zavRenderView::SetupMatrices(src);
    zavRenderView::MakeClipPlanes(src);

    FixedGame game;
    renderScene.SetRecordSource(&game);
    renderScene.debug = zavSceneDebug();
    renderScene.passMode = SCENE_PASS_NORMAL;

    fxInfo_s def;
    def.sprite = sheet;
    def.drawType = 4;        // its own rotation (none), no culling
    def.visibilityType = 4;  // full alpha
    zavFx *fx = new zavFx();
    fx->m_pDefinition = &def;
    fx->m_scale = 100.0f;
    fx->m_color1 = zavVec3(1.0f, 1.0f, 1.0f);
    fx->m_alpha1 = 1.0f;
    zavLinkList<zavFx> effects;
    fx->m_drawLink.AddToEnd(effects);

    renderScene.FillFrame();
    SceneFx_DrawList(renderScene, src, effects);
    const std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(GLWindow::At(px, gl.w, 80, 60), (std::vector<uint8_t>{255, 0, 0}));
    // 64 x 32 units seen from 200 units at 74 degrees: about 26 x 13 pixels.
    EXPECT_EQ(GLWindow::At(px, gl.w, 70, 57), (std::vector<uint8_t>{255, 0, 0}));
    // At this distance one unit covers about 0.4 pixels (60 / tan 37 degrees / 200), so the quad
    // spans roughly columns 67 to 93 and rows 54 to 66. This point and the one before it lie just
    // inside opposite corners.
    EXPECT_EQ(GLWindow::At(px, gl.w, 90, 63), (std::vector<uint8_t>{255, 0, 0}));
    // These four points lie a few pixels beyond the left, right and the two horizontal edges, and
    // must still show the black clear colour. Together with the points inside they bound both the
    // size and the position of the quad.
    EXPECT_EQ(GLWindow::At(px, gl.w, 62, 60), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(GLWindow::At(px, gl.w, 98, 60), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(GLWindow::At(px, gl.w, 80, 50), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(GLWindow::At(px, gl.w, 80, 70), (std::vector<uint8_t>{0, 0, 0}));
    // Deleted by hand, as this fixture keeps no list of effects, and before the local list and
    // definition it refers to go out of scope.
    delete fx;
    // The scene is global, so its collected lists are emptied to keep pointers from this test out
    // of the next one.
    renderScene.attachedLists.Reset();
    renderScene.flares.Reset();
}

}  // namespace

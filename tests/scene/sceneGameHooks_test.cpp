// What the scene reads of the game in the game's own records, and the passes
// the scene fills for its draw sequence.
#include <gtest/gtest.h>

#include "../game/ai/aiAccess.h"
#include "game/actors/actor.h"
#include "game/ai/ai.h"
#include "game/effects/fx.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"

namespace {

// The game's record of actor, filed in the object list for the fill.
renderActor_s Record(zavActor &actor) {
    actor.EnterObjectList();
    renderFrame_s frame;
    Game_RenderRecords().FillFrame(frame);
    const renderActor_s *r = RecordOf(frame, &actor);
    EXPECT_NE(r, nullptr);
    actor.LeaveObjectList();
    return r != nullptr ? *r : renderActor_s();
}

}  // namespace

TEST(SceneGameRecords, ActorLooksComeFromTheActorsEffectDecayRecordAndCollisionOffset) {
    renderActor_s look;

    // A plain actor: no colour command yet (tint and brightness 0, as the
    // static meshes draw), opaque, no fade, shown everywhere, no offset.
    zavActor plain;
    look = Record(plain);
    EXPECT_EQ(look.red, 0.0f);
    EXPECT_EQ(look.green, 0.0f);
    EXPECT_EQ(look.blue, 0.0f);
    EXPECT_EQ(look.brightness, 0.0f);
    EXPECT_EQ(look.alpha, 255.0f);
    EXPECT_EQ(look.fade, 0.0f);
    EXPECT_EQ(look.flags & RENDER_ACTOR_HIDDEN_IN_CINEMATIC, 0u);
    EXPECT_EQ(look.verticalOffset, 0.0f);

    // The colour command's (r, g, b) and w: tint and brightness; the
    // translucency is the alpha. Out-of-range values from effect files stay
    // inside 0..255.
    struct Case {
        zavVec3 color;
        float w, trans;
        float red, green, blue, brightness, alpha;
    };
    const Case cases[] = {
        {zavVec3(0.0f, 128.0f, 255.0f), 255.0f, 100.0f, 0.0f, 128.0f, 255.0f, 255.0f, 100.0f},
        {zavVec3(10.0f, 20.0f, 30.0f), 127.5f, 255.0f, 10.0f, 20.0f, 30.0f, 127.5f, 255.0f},
        {zavVec3(-50.0f, 400.0f, 0.0f), 900.0f, 900.0f, 0.0f, 255.0f, 0.0f, 255.0f, 255.0f},
        {zavVec3(1.0f, 2.0f, 3.0f), -4.0f, -1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        zavActor tinted;
        actorFxState_s tint = tinted.FxState();
        tint.fxColor = c.color;
        tint.fxColorW = c.w;
        tint.fxTrans = c.trans;
        tinted.SetFxState(tint);
        look = Record(tinted);
        EXPECT_EQ(look.red, c.red) << c.w;
        EXPECT_EQ(look.green, c.green) << c.w;
        EXPECT_EQ(look.blue, c.blue) << c.w;
        EXPECT_EQ(look.brightness, c.brightness) << c.w;
        EXPECT_EQ(look.alpha, c.alpha) << c.w;
    }

    // An AI body fades by how long it has lain.
    zavAI body;
    zavAITestAccess::Fields(&body).decayTime = 20.0f;
    look = Record(body);
    EXPECT_EQ(look.fade, 20.0f);

    // The spawn record's second flag word hides it in cinematic views (the
    // word's other bits do not); the collision's bottom offset raises its shadow.
    for (uint32_t word : {0x4u, 0x800u, 0xFFFFF7FFu}) {
        plain.SetSpawnFlags2(word);
        look = Record(plain);
        EXPECT_EQ((look.flags & RENDER_ACTOR_HIDDEN_IN_CINEMATIC) != 0, (word & 0x800u) != 0) << std::hex << word;
    }
    plain.SetBottomOffset(12.5f);
    look = Record(plain);
    EXPECT_EQ(look.verticalOffset, 12.5f);
}

TEST(ScenePasses, TheDrawSequenceHasEveryPassIncludingPostProcessing) {
    zavRenderScene scene;
    const zavScenePasses &p = scene.Passes();
    const zavScenePassFn passes[] = {p.lightScatterSource, p.sky,        p.effects,   p.trails, p.lensFlares, p.water,
                                     p.postProcess,        p.debugDraws, p.statistics};
    for (zavScenePassFn fn : passes) {
        EXPECT_NE(fn, nullptr);
    }
}

TEST(SceneLevelHooks, FlashEffectGoesToTheScene) {
    gameScene.Install(&renderScene);
    zavFx flash;
    gameScene->SetFlashFx(&flash);
    EXPECT_EQ(renderScene.LightFx(), &flash);
    EXPECT_EQ(flash.RefCount(), 1);  // the scene holds it while it lights

    gameScene->SetFlashFx(nullptr);
    EXPECT_EQ(renderScene.LightFx(), nullptr);
    EXPECT_EQ(flash.RefCount(), 0);
    gameScene.Install(nullptr);
}

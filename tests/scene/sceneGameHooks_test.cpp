// What the scene reads of the game through the program's own link, and the
// passes the scene fills for its draw sequence.
#include <gtest/gtest.h>

#include "game/actor.h"
#include "game/ai/ai.h"
#include "game/fx.h"
#include "game/gameLocal.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneGameHooks.h"

TEST(SceneGameLink, ActorLooksComeFromTheActorsEffectDecayAndFlags) {
    zavSceneGameLinkLocal link;
    zavSceneActorLook look;

    zavActor plain;
    link.ActorLook(&plain, look);
    EXPECT_EQ(look.red, 255.0f);
    EXPECT_EQ(look.green, 255.0f);
    EXPECT_EQ(look.blue, 255.0f);
    EXPECT_EQ(look.alpha, 255.0f);
    EXPECT_EQ(look.fade, 0.0f);
    EXPECT_FALSE(look.hiddenInCinematic);

    // The effect colour weighed by its fourth value; its translucency.
    zavActor tinted;
    tinted.m_fxState.fxColor = zavVec3(0.0f, 128.0f, 255.0f);
    tinted.m_fxState.fxColorW = 255.0f;
    tinted.m_fxState.fxTrans = 100.0f;
    link.ActorLook(&tinted, look);
    EXPECT_EQ(look.red, 0.0f);
    EXPECT_EQ(look.green, 128.0f);
    EXPECT_EQ(look.blue, 255.0f);
    EXPECT_EQ(look.alpha, 100.0f);
    tinted.m_fxState.fxColorW = 127.5f;
    link.ActorLook(&tinted, look);
    EXPECT_FLOAT_EQ(look.red, 127.5f);

    // Out-of-range values from effect files stay inside 0..255.
    tinted.m_fxState.fxTrans = 900.0f;
    tinted.m_fxState.fxColor = zavVec3(-50.0f, 400.0f, 0.0f);
    tinted.m_fxState.fxColorW = 255.0f;
    link.ActorLook(&tinted, look);
    EXPECT_EQ(look.alpha, 255.0f);
    EXPECT_EQ(look.red, 0.0f);
    EXPECT_EQ(look.green, 255.0f);

    // An AI body fades by how long it has lain.
    zavAI body;
    body.m_decayTime = 20.0f;
    link.ActorLook(&body, look);
    EXPECT_EQ(look.fade, 20.0f);

    plain.m_flags2 = ACTOR_FLAGS2_HIDDENINCINEMATIC;
    link.ActorLook(&plain, look);
    EXPECT_TRUE(look.hiddenInCinematic);
}

TEST(ScenePasses, TheDrawSequenceHasEveryPassIncludingPostProcessing) {
    zavRenderSceneLocal scene;
    const zavScenePasses &p = scene.Passes();
    const zavScenePassFn passes[] = {p.lightScatterSource, p.sky,         p.effects,    p.trails,    p.lensFlares,
                                     p.water,              p.postProcess, p.debugDraws, p.statistics};
    for (zavScenePassFn fn : passes) {
        EXPECT_NE(fn, nullptr);
    }
}

TEST(SceneLevelHooks, FlashEffectGoesToTheScene) {
    RenderScene_InstallGameHooks();
    zavFx flash;
    zavGame::cLocal.LevelHooks().SetFlashFx(&flash);
    EXPECT_EQ(renderSceneLocal.LightFx(), &flash);
    EXPECT_EQ(flash.RefCount(), 1);   // the scene holds it while it lights

    zavGame::cLocal.LevelHooks().SetFlashFx(nullptr);
    EXPECT_EQ(renderSceneLocal.LightFx(), nullptr);
    EXPECT_EQ(flash.RefCount(), 0);
    RenderScene_RemoveGameHooks();
}

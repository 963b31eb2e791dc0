// The scene's hooks into the game: the level hooks keep the game's play loop
// and add the scene; the game link reads the player object and draws the
// trails attached to actors.
#include <gtest/gtest.h>

#include <vector>

#include "framework/linkList.h"
#include "game/actor.h"
#include "game/gameLocal.h"
#include "game/playLoop.h"
#include "game/player.h"
#include "game/playerWeapon.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneGameHooks.h"

namespace {

class SceneGameHooksTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerWeapon_Link(); }
    void TearDown() override {
        for (zavGameObject *o : objects) {
            zavGame::cLocal.ReleaseObject(o);
        }
        RenderScene_RemoveGameHooks();
        renderSceneLocal.debug = zavSceneDebug();
        gamePlayer.spiritualTime = 0.0f;
    }
    template <typename T>
    T *Construct(const char *className) {
        auto *o = static_cast<T *>(zavGame::cLocal.ConstructObject(className));
        objects.push_back(o);
        return o;
    }

    std::vector<zavGameObject *> objects;
};

TEST_F(SceneGameHooksTest, InstallKeepsThePlayLoopAndAddsTheScene) {
    RenderScene_InstallGameHooks();
    zavGameLevelHooks &hooks = zavGame::cLocal.LevelHooks();
    EXPECT_NE(dynamic_cast<zavSceneLevelHooks *>(&hooks), nullptr);
    EXPECT_EQ(hooks.PlayLoop(), static_cast<zavGameLoop *>(&playLoop));
    EXPECT_NE(dynamic_cast<zavSceneGameLinkLocal *>(renderSceneLocal.GameLink()), nullptr);

    RenderScene_RemoveGameHooks();
    EXPECT_EQ(dynamic_cast<zavSceneLevelHooks *>(&zavGame::cLocal.LevelHooks()), nullptr);
    EXPECT_EQ(dynamic_cast<zavSceneGameLinkLocal *>(renderSceneLocal.GameLink()), nullptr);
}

TEST_F(SceneGameHooksTest, FlashEffectGoesToTheScene) {
    RenderScene_InstallGameHooks();
    zavGame::cLocal.LevelHooks().SetFlashFx(nullptr);
    EXPECT_EQ(renderSceneLocal.LightFx(), nullptr);
}

TEST_F(SceneGameHooksTest, ShowCollisionFollowsTheSceneSwitch) {
    for (bool on : {true, false}) {
        renderSceneLocal.debug.showCollision = on;
        EXPECT_EQ(RenderScene_ShowCollision(), on);
    }
}

TEST_F(SceneGameHooksTest, AttachedTrailsAreTheActorsAttachmentList) {
    zavSceneGameLink link;
    auto *actor = Construct<zavActor>("zavActor");
    EXPECT_EQ(link.AttachedTrails(actor), nullptr);
    EXPECT_EQ(link.AttachedTrails(nullptr), nullptr);

    zavLinkList<zavWorldObject> trailNode;   // a trail's node carries no owner
    trailNode.AddToEnd(actor->m_attachments);
    EXPECT_EQ(link.AttachedTrails(actor), static_cast<void *>(&actor->m_attachments));
    trailNode.Remove();
    EXPECT_EQ(link.AttachedTrails(actor), nullptr);
}

TEST_F(SceneGameHooksTest, GameLinkReadsThePlayerObject) {
    zavSceneGameLinkLocal link;
    gamePlayer.spiritualTime = 12.5f;
    EXPECT_FLOAT_EQ(link.SpiritModeTime(), 12.5f);
    EXPECT_FLOAT_EQ(link.ExtendedDrawDistance(), zavGame::cLocal.ExtendedDrawDistance());

    struct {
        const char *className;
        bool weapon;
    } cases[] = {{"zavActor", false}, {"zavPlayerWeapon", true}};
    for (const auto &c : cases) {
        EXPECT_EQ(link.IsPlayerWeapon(Construct<zavActor>(c.className)), c.weapon) << c.className;
    }
    EXPECT_FALSE(link.IsPlayerWeapon(nullptr));
}

}  // namespace

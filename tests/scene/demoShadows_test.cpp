// The demo's hovering spirit orb as the scene draws its simple shadow: the
// orb hovers over its origin in the model the package draws, and its
// definition's bottom offset starts its body there, so its shadow is as faint
// as the orb's own height above the courtyard's grass makes it (255 less that
// height, at most 192); a grunt standing on its floor casts the full one.
#include <gtest/gtest.h>

#include <algorithm>

#include "../game/demoLevelFixture.h"
#include "game/actors/actor.h"
#include "game/base/gameDefs.h"
#include "renderer/renderModel.h"
#include "rhi/rhiMatrixStack.h"
#include "scene/renderScene.h"
#include "scene/sceneFakes.h"
#include "scene/sceneRecordRHI.h"

namespace {

class DemoShadows : public DemoLevelFixture {
protected:
    void SetUp() override { StartDemoMap("maps/hub.map", {"player", "spiritOrb", "demoGrunt"}); }
    void TearDown() override {
        renderScene.visibleActors.Reset();
        renderScene.SetRecordSource(nullptr);
        DemoLevelFixture::TearDown();
    }

    zavActor *Find(const char *definition) const {
        const int type = gameDefs.ActorDefs().GetEntries().GetIndex(definition);
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavActor::Type) && static_cast<zavActor *>(o)->ActorType() == type) {
                return static_cast<zavActor *>(o);
            }
        }
        return nullptr;
    }
    // The alpha of the actor's shadow as the scene's simple shadows draw it
    // from the game's records; -1 when none is drawn.
    static int ShadowAlpha(zavActor *actor) {
        SceneRecordRHI recorder;
        rhiMatrixStack.Init();
        renderScene.SetRecordSource(nullptr);
        renderScene.FillFrame();
        renderScene.visibleActors.Reset();
        renderScene.visibleActors.Push(RecordOf(renderScene.Frame(), actor));
        renderScene.DrawSimpleShadows(zavRenderView());
        renderScene.visibleActors.Reset();
        if (recorder.draws.size() != 2 || recorder.draws[1].vertices.empty()) {
            return -1;
        }
        return recorder.draws[1].vertices[0].a;
    }
};

TEST_F(DemoShadows, TheHoveringSpiritOrbCastsAShadowAsFaintAsItIsHigh) {
    if (!Started()) {
        return;
    }
    zavActor *orb = Find("spiritOrb");
    zavActor *grunt = Find("demoGrunt");
    ASSERT_NE(orb, nullptr);
    ASSERT_NE(grunt, nullptr);
    ASSERT_NE(orb->RenderModel(), nullptr);
    // The drawn orb's lowest point, from the package's model.
    const float lowest = orb->RenderModel()->Bounds()[2];
    EXPECT_GT(lowest, 0.0f) << "the spirit orb does not hover";
    EXPECT_FLOAT_EQ(orb->SweepBottom(), lowest) << "the orb's body does not begin where it is drawn";

    const float height = orb->Origin().z + lowest - orb->FloorHeight();
    const int faint = std::clamp(static_cast<int>(255.0f - height), 0, 192);
    EXPECT_LT(faint, 192) << "an orb " << height << " above the floor would cast the full shadow";
    EXPECT_EQ(ShadowAlpha(orb), faint) << "the spirit orb hovers " << height << " above the floor";
    EXPECT_EQ(ShadowAlpha(grunt), 192) << "the grunt on its floor";
}

}  // namespace

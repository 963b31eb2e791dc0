// The collision model's link to the game's objects: a particle effect moved
// through the collision model passes through the actor that spawned it and
// stops at any other.
#include <gtest/gtest.h>

#include "../actors/puppetFixture.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/world/objectManager.h"

namespace {

class CollisionLinkTest : public PuppetTest {
protected:
    // A solid actor standing at (400, 300).
    zavActor *Solid() {
        auto *a = static_cast<zavActor *>(objectManager.ConstructObject("zavActor"));
        a->CallSpawn();
        a->RaiseFlags(AF_SOLID);
        a->SetRadius(32.0f);
        a->SetHeight(64.0f);
        a->SetBBox(zavBBox(zavVec3(-32, -32, 0), zavVec3(32, 32, 64)));
        a->SetPosition(zavVec3(400, 300, 0));
        return a;
    }
};

TEST_F(CollisionLinkTest, AnEffectPassesThroughItsSourceAndStopsAtAnyOtherActor) {
    for (bool fromSource : {true, false}) {
        SCOPED_TRACE(fromSource ? "its source" : "another actor");
        zavActor *a = Solid();
        auto *fx = static_cast<zavFx *>(objectManager.ConstructObject("zavFx"));
        fx->SetRadius(4.0f);
        fx->SetHeight(4.0f);
        fx->SetPosition(zavVec3(300, 300, 16));
        fx->SetSource(fromSource ? a : nullptr);
        fx->SetMovement(zavVec3(200, 0, 0));
        cmodel.MoveObject(CF_CLIPEDGES, fx);
        EXPECT_EQ((cmodel.ClipResult() & CLIPRESULT_ACTOR) != 0, !fromSource);
        if (fromSource) {
            EXPECT_NEAR(fx->Origin().x, 500.0f, 0.01f);
        } else {
            EXPECT_LT(fx->Origin().x, 400.0f - 32.0f);
        }
        fx->SetSource(nullptr);
        fx->Remove();
        a->Remove();
    }
}

}  // namespace

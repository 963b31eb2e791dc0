// The game without a scene: nothing is set up or drawn, the collision
// display is off and a view gets nothing more. Tests derive from it to
// record what they check.
#pragma once

#include "game/base/gameScene.h"

class zavFakeGameScene : public zavGameScene {
public:
    void SetupScene(zavRenderView &) override {}
    void DrawScene(const zavRenderView &) override {}
    void ShutdownScene() override {}
    void SetFlashFx(zavFx *) override {}
    bool ShowCollision() override { return false; }
    void SetupView(const zavRenderView &, const zavQuat &) override {}
};

// The scene renderer as the game calls it. The game library sits below the
// scene, so it reaches the scene through the game.scene slot (set-up at
// level start, a draw every frame, shut-down, the flash effect, the
// collision display and the views of the player and the camera). What the
// scene reads of the game comes in the game's records (game/renderRecords.h).
//
//   RenderScene_InstallGameHooks();        // program start, before the game starts
//   RenderScene_RemoveGameHooks();         // tests: the defaults back
//
// Main thread only.
#pragma once

#include "game/gameScene.h"
#include "scene/renderScene.h"

class zavQuat;
class zavRenderView;

// The game's view of the scene.
class zavSceneForGame final : public zavGameScene {
public:
    void SetupScene(zavRenderView &view) override;
    void DrawScene(zavRenderView &view) override;
    void ShutdownScene() override;
    void SetFlashFx(zavFx *fx) override;
    bool ShowCollision() override;
    void SetupView(zavRenderView &view, const zavQuat &tilt) override;
};

// Installs the game's view of the scene; Remove empties the slot again
// (tests).
void RenderScene_InstallGameHooks();
void RenderScene_RemoveGameHooks();

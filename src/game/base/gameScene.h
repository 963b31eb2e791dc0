// The game's view of the scene renderer, which sits above the game: the
// level's scene set-up, its draw every frame and its shut-down, the flash
// effect, the collision display and the hand-over of a view. The scene
// renderer implements it; the program installs `renderScene` into the
// "game.scene" slot.
//
//   gameScene->DrawScene(m_renderView);   // the play loop's draw
//
// Main thread only.
#pragma once

#include "core/slot.h"

class zavFx;
class zavQuat;
class zavRenderView;

class zavGameScene {
public:
    virtual ~zavGameScene() = default;
    // Level start: the scene's set-up for the loaded level.
    virtual void SetupScene(zavRenderView &view) = 0;
    // Every frame in a level: the 3-D scene from view.
    virtual void DrawScene(const zavRenderView &view) = 0;
    // Game stop and level end: the scene's per-level data.
    virtual void ShutdownScene() = 0;
    // The scene's flash effect (a counted reference the scene holds).
    virtual void SetFlashFx(zavFx *fx) = 0;
    // The "showcollision" switch: the player's view then ignores the area's
    // draw distance, the camera's far distance becomes a flag.
    virtual bool ShowCollision() = 0;
    // The scene's part of a view set up by the player (turned by the pawn's
    // ground tilt) or the camera (no tilt).
    virtual void SetupView(const zavRenderView &view, const zavQuat &tilt) = 0;
};

extern zavSlot<zavGameScene> gameScene;

// zavRenderScene: the 3-D pass. Turns the loaded level, its actors and its
// effects into a frame, once per frame, into the current frame buffer. One
// static implementation (zavRenderSceneLocal, renderSceneLocal.h) lives for
// the whole run and is reached through `renderScene`.
//
//   renderScene->Setup(view);                 // the play loop, when a level starts
//   ...every frame...
//   renderScene->SetupView(view, zavQuat());  // after the owner built its view
//   renderScene->Draw(view);                  // fog background, world, effects, water, post
//   ...
//   renderScene->Shutdown();                  // the play loop stops (and at game shutdown)
//
// The game reaches it through the game.scene slot (sceneGameHooks.h). Main
// thread only.
#pragma once

#include "math/mathlib.h"

class zavRenderView;

class zavRenderScene {
public:
    virtual ~zavRenderScene() = default;

    // Frees the per-level data (draw lists, water planes, occlusion queries)
    // and releases the sun flare and the light effect.
    virtual void Shutdown() = 0;
    // Renders one frame with a view whose matrices and planes are built;
    // nothing while no map is loaded.
    virtual void Draw(const zavRenderView &view) = 0;
    // Builds the per-level data from the loaded world; may set the view's
    // zFar to the player's fog distance.
    virtual void Setup(zavRenderView &view) = 0;
    // Copies the eye of a built view into the scene, turned by extra.
    virtual void SetupView(const zavRenderView &view, const zavQuat &extra) = 0;
};

extern zavRenderScene *renderScene;

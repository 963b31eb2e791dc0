// What the player object's view asks of the scene renderer, which sits above
// the game: whether the collision display is on (the view then ignores the
// area's draw distance), and the hand-over of the play view with the pawn's
// ground tilt. The scene renderer's are installed by the program's wiring;
// tests install a fake.
//
//   SetPlayerSceneHooks(&sceneHooks);
//   PlayerSceneHooks()->SceneSetupView(view, pawn->m_viewGroundTilt);
//
// Main thread only.
#pragma once

class zavQuat;
class zavRenderView;

class zavPlayerSceneHooks {
public:
    virtual ~zavPlayerSceneHooks() = default;
    virtual bool ShowCollision() = 0;
    virtual void SceneSetupView(zavRenderView &view, const zavQuat &tilt) = 0;
};

void SetPlayerSceneHooks(zavPlayerSceneHooks *hooks);
// The installed hooks; a failed check when none are.
zavPlayerSceneHooks *PlayerSceneHooks();

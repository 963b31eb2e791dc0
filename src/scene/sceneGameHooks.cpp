/*
 * Forwards the game's calls to the one global renderScene and keeps no state of its own; nothing
 * reaches it until the install function has put its object in the gameScene slot.
 */
#include "scene/sceneGameHooks.h"
#include "game/runState.h"

#include "scene/renderScene.h"

// --- The game's view ---

void zavSceneForGame::SetupScene(zavRenderView &view) { renderScene.Setup(view); }

void zavSceneForGame::DrawScene(zavRenderView &view) { renderScene.Draw(view); }

void zavSceneForGame::ShutdownScene() { renderScene.Shutdown(); }

void zavSceneForGame::SetFlashFx(zavFx *fx) { renderScene.SetLightFx(fx); }

bool zavSceneForGame::ShowCollision() { return renderScene.debug.showCollision; }

void zavSceneForGame::SetupView(zavRenderView &view, const zavQuat &tilt) { renderScene.SetupView(view, tilt); }

// --- Installation ---

namespace {

// Static, so the pointer handed to the slot stays valid between install and remove.
zavSceneForGame s_forGame;

}  // namespace

void RenderScene_InstallGameHooks() { gameScene.Install(&s_forGame); }

void RenderScene_RemoveGameHooks() { gameScene.Install(nullptr); }

/*
 * Connects the game and the scene renderer in both directions. The level hooks forward set-up,
 * drawing, the flash effect and shut-down to the scene, while the game link answers the scene's
 * questions from the player and game objects. Both are static objects of this unit, and
 * RenderScene_InstallGameHooks registers their addresses, so nothing is allocated or freed.
 * RenderScene_RemoveGameHooks sets both slots to null.
 */
#include "renderer/scene/sceneGameHooks.h"

#include "game/actor.h"
#include "game/player.h"
#include "game/playerWeapon.h"
#include "game/puppet.h"
#include "renderer/scene/renderScene.h"

// --- Level hooks ---

void zavSceneLevelHooks::ShutdownScene() { renderScene->Shutdown(); }

void zavSceneLevelHooks::SetupScene(zavRenderView &view) { renderScene->Setup(view); }

void zavSceneLevelHooks::DrawScene(zavRenderView &view) { renderScene->Draw(view); }

void zavSceneLevelHooks::SetFlashFx(zavFx *fx) { renderSceneLocal.SetLightFx(fx); }

// --- Game link ---

zavWorldObject *zavSceneGameLinkLocal::Player() {
    if (zavPuppet *pawn = gamePlayer.Pawn()) {
        return pawn;
    }
    return zavSceneGameLink::Player();
}

float zavSceneGameLinkLocal::SpiritModeTime() { return gamePlayer.spiritualTime; }

float zavSceneGameLinkLocal::ExtendedDrawDistance() { return zavGame::cLocal.ExtendedDrawDistance(); }

bool zavSceneGameLinkLocal::IsPlayerWeapon(zavActor *actor) {
    // The null test comes first, so a missing actor simply counts as no weapon.
    return actor != nullptr && actor->InstanceOf(&zavPlayerWeapon::Type);
}

// --- Installation ---

namespace {

zavSceneLevelHooks s_levelHooks;
zavSceneGameLinkLocal s_gameLink;

}  // namespace

void RenderScene_InstallGameHooks() {
    zavGame::cLocal.SetLevelHooks(&s_levelHooks);
    renderSceneLocal.SetGameLink(&s_gameLink);
}

void RenderScene_RemoveGameHooks() {
    zavGame::cLocal.SetLevelHooks(nullptr);
    renderSceneLocal.SetGameLink(nullptr);
}

bool RenderScene_ShowCollision() { return renderSceneLocal.debug.showCollision; }

void RenderScene_PlayerSetupView(zavRenderView &view, const zavQuat &tilt) { renderScene->SetupView(view, tilt); }

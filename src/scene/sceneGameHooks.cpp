#include "scene/sceneGameHooks.h"
#include "game/runState.h"

#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/effects/fx.h"
#include "game/effects/fxFile.h"
#include "game/hubManager.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/world.h"
#include "scene/renderScene.h"

// --- The game's view ---

void zavSceneForGame::SetupScene(zavRenderView &view) { renderScene.Setup(view); }

void zavSceneForGame::DrawScene(zavRenderView &view) { renderScene.Draw(view); }

void zavSceneForGame::ShutdownScene() { renderScene.Shutdown(); }

void zavSceneForGame::SetFlashFx(zavFx *fx) { renderScene.SetLightFx(fx); }

bool zavSceneForGame::ShowCollision() { return renderScene.debug.showCollision; }

void zavSceneForGame::SetupView(zavRenderView &view, const zavQuat &tilt) { renderScene.SetupView(view, tilt); }

// --- Game link ---

namespace {

// A 0..255 channel; NaN counts as 0.
float Channel(float v) { return v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f; }

}  // namespace

zavWorldObject *zavSceneGameLinkLocal::Player() { return gamePlayer.Pawn(); }

float zavSceneGameLinkLocal::SpiritModeTime() { return gamePlayer.spiritualTime; }

uint32_t zavSceneGameLinkLocal::CheatFlags() { return runState.m_cheatFlags; }

float zavSceneGameLinkLocal::ExtendedDrawDistance() { return hubManager.ExtendedDrawDistance(); }

bool zavSceneGameLinkLocal::CinematicRunning() { return camera.CinematicState() != CINSTATE_IDLE; }

int zavSceneGameLinkLocal::SessionTime() { return session.m_time; }

bool zavSceneGameLinkLocal::IsPlayerWeapon(zavActor *actor) {
    return actor != nullptr && actor->InstanceOf(&zavPlayerWeapon::Type);
}

void zavSceneGameLinkLocal::ActorLook(zavActor *actor, zavSceneActorLook &out) {
    out = zavSceneActorLook();
    if (actor == nullptr) {
        return;
    }
    // The actor effect's colour command (r, g, b, w) gives the tint and its
    // brightness, its translucency the alpha.
    const actorFxState_s &fx = actor->m_fxState;
    out.red = Channel(fx.fxColor.x);
    out.green = Channel(fx.fxColor.y);
    out.blue = Channel(fx.fxColor.z);
    out.brightness = Channel(fx.fxColorW);
    out.alpha = Channel(fx.fxTrans);
    if (actor->InstanceOf(&zavAI::Type)) {
        out.fade = static_cast<zavAI *>(actor)->m_decayTime;
    }
    out.hiddenInCinematic = (actor->m_spawnFlags2 & SF2_HIDDENINCINEMATIC) != 0;
    out.verticalOffset = actor->m_bottomOffset;
}

bool zavSceneGameLinkLocal::LightFxColors(zavFx *fx, zavVec4 &colour, zavVec4 &ambience) {
    const fxInfo_s *def = fx != nullptr ? fx->Definition() : nullptr;
    if (def == nullptr) {
        return false;
    }
    colour = zavVec4(def->whiteColor.x, def->whiteColor.y, def->whiteColor.z, 0.0f);
    ambience = zavVec4(def->blackColor.x, def->blackColor.y, def->blackColor.z, 0.0f);
    return true;
}

void *zavSceneGameLinkLocal::AttachedTrails(zavActor *actor) {
    if (actor == nullptr || actor->m_attachments.IsEmpty()) {
        return nullptr;
    }
    return &actor->m_attachments;
}

// --- Installation ---

namespace {

zavSceneForGame s_forGame;

}  // namespace

void RenderScene_InstallGameHooks() { gameScene.Install(&s_forGame); }

void RenderScene_RemoveGameHooks() { gameScene.Install(nullptr); }

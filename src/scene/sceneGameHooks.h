// The scene renderer as the game calls it. The game library sits below the
// scene, so it reaches the scene through the game.scene slot (set-up at
// level start, a draw every frame, shut-down, the flash effect, the
// collision display and the views of the player and the camera); the game
// link lets the scene read the player object, its weapons and the game's
// draw distance.
//
//   RenderScene_InstallGameHooks();        // program start, before the game starts
//   RenderScene_RemoveGameHooks();         // tests: the defaults back
//
// Main thread only.
#pragma once

#include "game/gameLocal.h"
#include "game/gameScene.h"
#include "scene/renderSceneLocal.h"
#include "scene/sceneEffects.h"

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

// What the scene reads of the player object and the game.
class zavSceneGameLinkLocal final : public zavSceneGameLink {
public:
    // The player's pawn, else the world's player actor.
    zavWorldObject *Player() override;
    float SpiritModeTime() override;
    uint32_t CheatFlags() override;
    float ExtendedDrawDistance() override;
    bool CinematicRunning() override;
    int SessionTime() override;
    bool IsPlayerWeapon(zavActor *actor) override;
    // The actor effect's colour as the tint, its fourth value as the
    // brightness and its translucency as the alpha (0..255 each), an AI
    // body's decay as its fade, the spawn record's second flag word's
    // cinematic hide and the collision's bottom offset for the shadow.
    void ActorLook(zavActor *actor, zavSceneActorLook &out) override;
    // The definition's white and black colours.
    bool LightFxColors(zavFx *fx, zavVec4 &colour, zavVec4 &ambience) override;
    void *AttachedTrails(zavActor *actor) override;
};

// The muzzle's turn: the player's current weapon object and the pawn.
class zavSceneFxLinkLocal final : public zavSceneFxLink {
public:
    bool MuzzleRotations(zavQuat &weapon, zavQuat &player) override;
};

// Installs these into the game and the scene; Remove empties the slots
// again (tests).
void RenderScene_InstallGameHooks();
void RenderScene_RemoveGameHooks();

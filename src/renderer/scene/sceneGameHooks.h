// The scene renderer as the game calls it. The game library sits below the
// scene, so it reaches the scene through hook objects the program installs:
// the level hooks (set-up at level start, a draw every frame, shut-down,
// the flash effect) keep the game's own play loop and add the scene calls;
// the game link lets the scene read the player object, its weapons and the
// game's draw distance; the player object's view asks the scene for the
// collision display and hands it the play view.
//
//   RenderScene_InstallGameHooks();        // program start, before the game starts
//   if (RenderScene_ShowCollision()) ...   // the player's view set-up
//   RenderScene_RemoveGameHooks();         // tests: the defaults back
//
// Main thread only.
#pragma once

#include "game/gameLocal.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneEffects.h"

class zavQuat;
class zavRenderView;

// The game's level hooks with the scene added; PlayLoop and TickPausedHud
// stay the game's own.
class zavSceneLevelHooks : public zavGameLevelHooks {
public:
    // The game's play loop and its paused heads-up display.
    zavGameLoop *PlayLoop() override;
    void TickPausedHud() override;
    void ShutdownScene() override;
    void SetupScene(zavRenderView &view) override;
    void DrawScene(zavRenderView &view) override;
    void SetFlashFx(zavFx *fx) override;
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

// Installs these into the game object, the player object and the scene;
// Remove empties the slots again (tests).
void RenderScene_InstallGameHooks();
void RenderScene_RemoveGameHooks();

// The scene's "showcollision" switch (the player's view skips its area
// checks while it is on).
bool RenderScene_ShowCollision();
// The player's view into the scene, turned by the pawn's ground tilt.
void RenderScene_PlayerSetupView(zavRenderView &view, const zavQuat &tilt);

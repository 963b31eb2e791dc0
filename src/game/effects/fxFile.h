// Particle effect definitions: what one ".zfx" file holds once it is read.
//
// A file is a list of effect definitions (fxInfo_s); spawning the file creates
// effects from each definition that passes its spawn rules. A definition keeps
// motion, look, life, collision responses and the events (fxEvent_s) its
// effects run on impact, every frame unit, at the end of life and at water
// surfaces. zavFxManager (fxManager.h) reads and caches the files; the effect
// objects and the scene renderer only read these records.
//
//   fxFile_s *file = fxManager.Load("fx/explosion.zfx");      // never null
//   for (const fxInfo_s &def : file->entries) {
//       if (def.bBlood) ...
//       const fxEvent_s &hit = def.onImpact[2]   // metal;
//   }
//
// Every field is zero, false, empty or null unless the file sets it.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "math/mathlib.h"

class zavDict;
class zavLensFlares;
class zavRHIShader;
class zavSprite;

// The onImpact slots, one per impact type of what an effect hits (the world
// object's impact type: 0 default, 1 water, 2 metal, 3 stone, 4 to 6 flesh,
// 7 lava, 8 slime, 9 force field). Hits that are not on an actor use slot 0.
constexpr int FX_IMPACT_SLOTS = 10;

// What an event does: spawn an effect file, play a sound shader, deal damage.
struct fxEvent_s {
    zavStr fx;                        // effect file spawned; empty for none
    zavStr sound;                     // sound shader played; empty for none
    const zavDict *damage = nullptr;  // damage definition, owned by gameplay
    bool bExplode = false;            // the damage definition's "bExplode"
};

// One effect definition.
struct fxInfo_s {
    static constexpr int NUM_TRAILS = 4;

    // Flags.
    bool bFadeout = false;
    bool bStopAnimOnImpact = false;
    bool bOffsetFromFloor = false;
    bool bTextureWrapMirrorWidth = false;
    bool bTextureWrapMirrorHeight = false;
    bool bLensFlares = false;
    bool bBlood = false;
    bool bAddOffset = false;
    bool bDepthBuffer = false;
    bool bScaleLerp = false;
    bool bActorInstance = false;
    bool bNoDirection = false;
    bool bFlash = false;
    bool bProjectile = false;
    bool bDestroyOnWaterSurface = false;
    bool bStickOnTarget = false;
    bool bBullet = false;
    bool bWeaponView = false;
    bool bFullScreen = false;
    bool bDecalOffset = false;
    bool bNoSpawnNear = false;
    bool bNoSpawnFar = false;
    bool bAttachSource = false;
    bool bDrawOnBottom = false;
    bool bSparkle = false;
    bool bCrossFade = false;
    bool bImpactEffect = false;
    bool bRestrictAim = false;
    bool bNoWallSpawn = false;
    bool bNoGroundSpawn = false;
    bool bRetainVelocity = false;
    bool bNoHitSource = false;
    bool bPerPolyCollision = false;
    bool bMuzzleEffect = false;

    // Motion and size. gravity and gravityRandomScale are stored divided by
    // 3072, forwardSpeed and forwardSpeedRandom multiplied by 1/60.
    float mass = 0.0f;
    float translationRandomGlobal = 0.0f;
    zavVec3 translation;
    zavVec3 translationRandom;
    float gravity = 0.0f;
    float gravityRandomScale = 0.0f;
    float friction = 0.0f;
    float airFriction = 0.0f;
    float waterFriction = 0.0f;
    float animFriction = 0.0f;
    zavVec3 muzzleOffset;
    float scale = 0.0f;
    float scaleRandom = 0.0f;
    float scaleDest = 0.0f;
    float scaleDestRandom = 0.0f;
    float forwardSpeed = 0.0f;
    float forwardSpeedRandom = 0.0f;
    zavVec3 offset;
    zavVec3 offsetRandom;
    float rotationOffset = 0.0f;
    float rotationOffsetRandom = 0.0f;
    float rotationSpeed = 0.0f;
    float rotationSpeedRandom = 0.0f;
    float rotationPivotX = 0.0f;
    float rotationPivotY = 0.0f;

    // Resources resolved at load (owned by their caches); trails stay names.
    zavSprite *sprite = nullptr;
    zavRHIShader *shader = nullptr;
    zavLensFlares *lensFlares = nullptr;
    zavStr trailFile;
    zavStr trailDefinition[NUM_TRAILS];

    // Life, look and collision responses.
    int32_t instances = 0;
    float instancesRandom = 0.0f;
    int32_t lifeTime = 0;
    float lifeTimeRandom = 0.0f;
    float restart = 0.0f;
    int32_t animSpeed = 0;
    int32_t priority = 0;
    int32_t onCollideActor = 0;
    int32_t onCollideWall = 0;
    int32_t onCollideFloor = 0;
    int32_t drawType = 0;
    int32_t animType = 0;
    int32_t visibilityType = 0;
    zavVec3 whiteColor;
    zavVec3 blackColor;
    float hueRandom = 0.0f;
    float saturationRandom = 0.0f;
    float brightnessRandom = 0.0f;
    int32_t fadeInTime = 0;
    int32_t fadeOutTime = 0;

    // Events; only onImpact has more than one slot.
    fxEvent_s onImpact[FX_IMPACT_SLOTS];
    fxEvent_s onTick[1];
    fxEvent_s onExpire[1];
    fxEvent_s onWaterImpact[1];
    fxEvent_s onWaterTick[1];
    fxEvent_s onWaterExpire[1];

    // Live effects spawned from this definition (kept by the effect objects).
    int32_t liveCount = 0;
};

// One effect file, cached by the name it was asked for by.
struct fxFile_s {
    zavArray<fxInfo_s> entries;  // in file order
    bool bLoaded = false;        // the file was read to its end
    zavStr fileName;
};

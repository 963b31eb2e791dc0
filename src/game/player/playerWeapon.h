// zavPlayerWeapon: one weapon the player can carry, an actor drawn in view
// space in front of the camera. The engine side runs the fire state machine
// from the attack button, raising and lowering on weapon switches,
// holstering on death, the idle / walk / run animations, sway and bob and
// projectile spawning; the weapon's script class (its "scriptClass") does the
// actual firing and effects through the callbacks OnBeginFire, OnFire,
// OnEndFire, OnLower, OnRaise and OnHoldster. The module also keeps the two
// ammunition tables that bind each weapon index to its ammunition records;
// they are the player object's, a run's (player.h), so a run starts without.
//
//   zavPlayerWeapon::SetupAmmo(numWeapons);       // game start, weapon table built
//   auto *w = zavPlayerWeapon::SpawnForIndex(i, def, type, sector, &player);
//   w->Raise();                                   // the weapon in hand comes up
//   w->UpdateFire();                              // player's tick, weapon in hand
//   w->Tick();                                    // every game tick (object list)
//   w->Holster();                                 // the pawn died without cinematic
//
// The weapon reads its owner, the player object, directly (command, lock,
// pending and current weapon, pawn); without an owner it acts as for no
// player. Its script object comes from the script system (which sits above
// the game) through the game.scripts slot (gameScripts.h); the fire, lower,
// raise and holster callbacks are that object's virtuals.
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/base/gameCvars.h"

class zavPlayer;
class zavPlayerWeapon;
class zavPuppet;
struct ammoInfo_s;
struct zavSector;

class zavPlayerWeapon : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavPlayerWeapon);

public:
    // Fire states.
    static constexpr int32_t FS_IDLE = 0;
    static constexpr int32_t FS_RAISING = 1;
    static constexpr int32_t FS_LOWERING = 2;
    static constexpr int32_t FS_FIRING = 3;
    static constexpr int32_t FS_HOLSTERED = 4;
    static constexpr int32_t FS_RELEASED = 7;

    // Animation ids.
    static constexpr int ANIM_IDLE = 39;
    static constexpr int ANIM_WALK = 40;
    static constexpr int ANIM_RUN = 41;
    static constexpr int ANIM_RAISE = 47;
    static constexpr int ANIM_LOWER = 48;
    static constexpr int ANIM_UNDERWATER_IDLE = 251;

    // Forward speeds from which the pawn walks and runs.
    static constexpr float WALK_SPEED = 0.1f;
    static constexpr float RUN_SPEED = 3.84f;
    // Sway limits (radians).
    static constexpr float MAX_SWAY = 0.06f;
    static constexpr float MAX_SWAY_ROLL = 0.03f;
    // Clip flags of the projectile start sweep.
    static constexpr uint32_t FIRE_CLIP_FLAGS = 250;

    zavPlayerWeapon();
    ~zavPlayerWeapon() override = default;

    // Spawn routine (after the actor's): the definition keys, then origin =
    // offset and AF_ALWAYSACTIVE.
    void Spawn();

    // Builds both ammunition tables: count null entries, then "ammo" and
    // "altAmmo" of each weapon definition from index 0 up to the first
    // missing one (and never past count).
    static void SetupAmmo(int count);
    // Entry index of the tables; null outside them or without ammunition.
    static ammoInfo_s *AmmoForIndex(int index);
    static ammoInfo_s *AltAmmoForIndex(int index);
    static int NumAmmoEntries();
    // A weapon definition's "allowUnderwater"; false without a definition.
    static bool DefinitionAllowsUnderwater(const zavDict *def);
    // Empties both tables (game stop, tests).
    static void ClearAmmo();

    // A hidden weapon actor for weapon index (definition def, the given type,
    // in sector), owned by owner, with the index's ammunition.
    static zavPlayerWeapon *SpawnForIndex(int index, zavDict *def, int type, int sector, zavPlayer *owner);

    // The player's tick, for the weapon in hand.
    void UpdateFire();
    void Raise();
    void Holster();
    // altAmmo when it holds more than 0, else ammo.
    ammoInfo_s *ActiveAmmo() const;
    // Sway, bob and landing dip; the end of every visible tick.
    void UpdateSway();

    // Script methods of zWeapon.
    void FireProjectile(const zavStr &fxName, float x, float y, float z, bool adjust = false);
    // Where FireProjectile starts its effect (and in which sector): the
    // pawn's eye plus (x, y, z) turned by its rotation, kept inside walls.
    // Marks the pawn PF_FIREDPROJECTILE. False (nothing changed) without a pawn.
    bool ProjectileStart(float x, float y, float z, bool adjust, zavVec3 &start, zavSector *&sector);
    zavVec3 TransformToOwnerPosition();
    zavVec3 TransformToOwnerPosition(const zavVec3 &offset);

    void Tick() override;
    // Sounds come from the owner's pawn.
    void PlaySound(const zavStr &shader) override;
    void StopSounds() override;
    void StopLoopingSounds() override;
    void CreateScriptObject(const zavStr &className) override;

    // The player object that carries the weapon, or null.
    zavPlayer *Owner() const { return m_pOwner; }
    void SetOwner(zavPlayer *owner) { m_pOwner = owner; }
    // The level's pawn (levelPawn) while the weapon has an owner, or null.
    zavPuppet *Pawn() const;
    // The idle animation for the pawn's situation (39, or 251 under water).
    int IdleAnim() const;

    float m_weaponAnimSpeed;
    zavPlayer *m_pOwner;   // not owned
    float m_bobOffset[2];  // horizontal, vertical
    float m_landingDip;
    int32_t m_fireState;
    zavVec3 m_vOffset;
    zavStr m_readySound;
    float m_holdTime;
    ammoInfo_s *m_pAmmo;  // the ammunition list's, not owned
    ammoInfo_s *m_pAltAmmo;
    bool m_bAllowUnderwater;

private:
    void BlendIdle(int idle);
    void StartLowering(float speed);
    void Hide();
    // The six weapon callbacks; nothing without a script object.
    void CallBeginFire();
    void CallFire();
    void CallEndFire();
    void CallLower();
    void CallRaise();
    void CallHoldster();
};

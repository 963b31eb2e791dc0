// What the script interface of the actors and of the game-wide objects
// (zPuppet, zWeapon, zGame, zPlayLoop, zPlayer) needs of gameplay. The
// script manager holds the game's (zavScriptGameplayLocal, over the game
// object, the play loop, the player object and its weapons); GameVariables
// is bound when the script engine starts.
//
// Weapon indices are checked against NumWeapons before any weapon hook is
// called, so an implementation never sees one out of range. Main thread only.
#pragma once

#include <cstdint>

#include "framework/dict.h"
#include "math/mathlib.h"

class zavActor;
class zavFx;
class zavStr;
class zavWorldObject;
struct zavSector;

class zavScriptGameplay {
public:
    virtual ~zavScriptGameplay() = default;

    // --- zGame ---
    // The game dictionary, seen by scripts as GameVariables; read once when
    // the script engine starts.
    virtual zavDict *GameVariables() = 0;
    // A sound shader without a source, at full volume.
    virtual void PlaySound(const zavStr &shader) = 0;
    // A new game at the map of g_restartmap.
    virtual void Restart() = 0;
    // text is already translated.
    virtual void PrintLine(const char *text, int line, int ticks) = 0;
    virtual void PrintHelp(const char *text, bool endGame) = 0;
    // Pending state "load map" with that name, no fade.
    virtual void ChangeMap(const char *name) = 0;
    virtual void ShowMenu(int menu) = 0;
    // -1 when no map has that name.
    virtual int GetMapNumberFromName(const char *name) = 0;
    virtual int GetCurrentMapID() = 0;
    // Hubs 0 .. NumHubs() - 1.
    virtual int NumHubs() = 0;
    virtual void HubKeyInfo(int hub, int &a, int &b, int &c) = 0;
    // The effect manager's spawn with no parent effect.
    virtual zavFx *SpawnFx(const zavStr &file, zavWorldObject *source, const zavVec3 &velocity, const zavVec3 &position,
                           const zavQuat &rotation, zavSector *sector) = 0;

    // --- zPlayLoop ---
    virtual int PlayLoopTicks() = 0;
    virtual void TagActorForBossBar(zavActor *actor) = 0;
    virtual void RemoveBossActor() = 0;
    virtual void CheckKeys() = 0;
    // With the fade; refused while a load is pending.
    virtual void PlayLoopChangeMap(const char *name) = 0;
    virtual void StartWarp(zavActor *actor, int a, int b) = 0;
    virtual void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId) = 0;
    virtual void HandlePlayerDeath(bool loseLife) = 0;

    // --- zPlayer ---
    virtual uint16_t Buttons() = 0;
    // The player's pawn, or null.
    virtual zavActor *PlayerPuppet() = 0;
    // Weapons 0 .. NumWeapons() - 1.
    virtual int NumWeapons() = 0;
    virtual void ConsumeAmmo(int amount) = 0;
    virtual int GetAmmo(int weapon) = 0;
    virtual int GetAltAmmo(int weapon) = 0;
    virtual bool HasAmmo(int weapon) = 0;
    virtual bool HasAltAmmo(int weapon) = 0;
    virtual bool HasWeapon(int weapon) = 0;
    virtual int CurrentWeapon() = 0;
    virtual bool GiveWeapon(int weapon, int ammo) = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual bool Locked() = 0;
    virtual int16_t &Armor() = 0;
    virtual void Victory(int a, int b) = 0;

    // --- zPuppet (the pawn's own fields) ---
    virtual float &ViewHeight(zavActor *puppet) = 0;
    virtual float &RecoilPitch(zavActor *puppet) = 0;
    virtual float LandingViewOffset(zavActor *puppet) = 0;
    virtual uint32_t &PlayerFlags(zavActor *puppet) = 0;

    // --- zWeapon ---
    // The weapon's origin, or offset, carried into its owner's world position.
    virtual zavVec3 TransformToOwnerPosition(zavActor *weapon) = 0;
    virtual zavVec3 TransformToOwnerPosition(zavActor *weapon, const zavVec3 &offset) = 0;
    virtual void FireProjectile(zavActor *weapon, const zavStr &file, float x, float y, float z, bool flag) = 0;
};

// The rotation of zGame's SpawnFx forms that take a yaw and a pitch: about
// z by -yaw, then about x by -pitch.
zavQuat ScriptYawPitchRotation(float yaw, float pitch);

// The script manager's (scriptManager.Gameplay()).
zavScriptGameplay *ScriptGameplay();

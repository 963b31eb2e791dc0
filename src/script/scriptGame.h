// HOOKS: what the script interface of the actors and of the game-wide objects
// (zPuppet, zWeapon, zGame, zPlayLoop, zPlayer) needs of gameplay. The base
// bodies answer: no map table, no hubs, no player, no weapons, nothing
// printed; the player's fields read and write scratch values of the hook
// object. The script system's game hooks install the real ones before the
// script manager starts (GameVariables is bound then):
//
//   class GameplayScripts : public zavScriptGameplay { ... };
//   SetScriptGameplay(&gameplayScripts);
//   scriptManager->Init();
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
    // the script engine starts. The default is a dictionary of this object.
    virtual zavDict *GameVariables() { return &m_gameVariables; }
    // A sound shader without a source, at full volume.
    virtual void PlaySound(const zavStr &shader);
    // A new game at the map of g_restartmap.
    virtual void Restart() {}
    // text is already translated.
    virtual void PrintLine(const char * /*text*/, int /*line*/, int /*ticks*/) {}
    virtual void PrintHelp(const char * /*text*/, bool /*endGame*/) {}
    // Pending state "load map" with that name, no fade.
    virtual void ChangeMap(const char * /*name*/) {}
    virtual void ShowMenu(int /*menu*/) {}
    // -1 when no map has that name.
    virtual int GetMapNumberFromName(const char * /*name*/) { return -1; }
    virtual int GetCurrentMapID() { return 0; }
    // Hubs 0 .. NumHubs() - 1.
    virtual int NumHubs() { return 0; }
    virtual void HubKeyInfo(int /*hub*/, int &a, int &b, int &c) { a = b = c = 0; }
    // The effect manager's spawn with no parent effect (the default calls it).
    virtual zavFx *SpawnFx(const zavStr &file, zavWorldObject *source, const zavVec3 &velocity,
                           const zavVec3 &position, const zavQuat &rotation, zavSector *sector);

    // --- zPlayLoop ---
    virtual int PlayLoopTicks();
    virtual void TagActorForBossBar(zavActor * /*actor*/) {}
    virtual void RemoveBossActor() {}
    virtual void CheckKeys() {}
    // With the fade; refused while a load is pending.
    virtual void PlayLoopChangeMap(const char * /*name*/) {}
    virtual void StartWarp(zavActor * /*actor*/, int /*a*/, int /*b*/) {}
    virtual void StartFreeWarp(zavActor * /*actor*/, const zavVec3 & /*position*/, float /*yaw*/, int /*sector*/,
                               int /*mapId*/) {}
    virtual void HandlePlayerDeath(bool /*loseLife*/) {}

    // --- zPlayer ---
    virtual uint16_t Buttons() { return 0; }
    // The player's pawn, or null.
    virtual zavActor *PlayerPuppet() { return nullptr; }
    // Weapons 0 .. NumWeapons() - 1.
    virtual int NumWeapons() { return 0; }
    virtual void ConsumeAmmo(int /*amount*/) {}
    virtual int GetAmmo(int /*weapon*/) { return 0; }
    virtual int GetAltAmmo(int /*weapon*/) { return 0; }
    virtual bool HasAmmo(int /*weapon*/) { return false; }
    virtual bool HasAltAmmo(int /*weapon*/) { return false; }
    virtual bool HasWeapon(int /*weapon*/) { return false; }
    virtual int CurrentWeapon() { return 0; }
    virtual bool GiveWeapon(int /*weapon*/, int /*ammo*/) { return false; }
    virtual void SetLocked(bool locked) { m_locked = locked; }
    virtual bool Locked() { return m_locked; }
    virtual int16_t &Armor() { return m_armor; }
    virtual void Victory(int /*a*/, int /*b*/) {}

    // --- zPuppet (the pawn's own fields) ---
    virtual float &ViewHeight(zavActor * /*puppet*/) { return m_viewHeight; }
    virtual float &RecoilPitch(zavActor * /*puppet*/) { return m_recoilPitch; }
    virtual float LandingViewOffset(zavActor * /*puppet*/) { return 0.0f; }
    virtual uint32_t &PlayerFlags(zavActor * /*puppet*/) { return m_playerFlags; }

    // --- zWeapon ---
    // The weapon's origin, or offset, carried into its owner's world position.
    virtual zavVec3 TransformToOwnerPosition(zavActor *weapon);
    virtual zavVec3 TransformToOwnerPosition(zavActor * /*weapon*/, const zavVec3 &offset) { return offset; }
    virtual void FireProjectile(zavActor * /*weapon*/, const zavStr & /*file*/, float /*x*/, float /*y*/,
                                float /*z*/, bool /*flag*/) {}

protected:
    zavDict m_gameVariables;
    int16_t m_armor = 0;
    bool m_locked = false;
    float m_viewHeight = 0.0f;
    float m_recoilPitch = 0.0f;
    uint32_t m_playerFlags = 0;
};

// The rotation of zGame's SpawnFx forms that take a yaw and a pitch: about
// z by -yaw, then about x by -pitch.
zavQuat ScriptYawPitchRotation(float yaw, float pitch);

// Null puts back the default.
void SetScriptGameplay(zavScriptGameplay *gameplay);
zavScriptGameplay *ScriptGameplay();

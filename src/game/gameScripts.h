// The game's view of the scripts, which sit above the game: the script
// manager's start-up, level and map scripts, statistics and core functions,
// the script objects of actors, of the pawn and of the player's weapons, the pawn's and
// the weapons' callbacks and the animation actions that name a script method. The script system
// installs its own into the "game.scripts" slot.
//
//   m_pScriptObject = gameScripts->CreateActorScript(this, className);
//
// Main thread only.
#pragma once

#include "core/slot.h"

class zavActor;
class zavActorScript;
class zavDict;
class zavPuppet;
class zavPlayerWeapon;
class zavStr;
struct animAction_s;

class zavGameScripts {
public:
    virtual ~zavGameScripts() = default;

    // Start-up, after localisation and the trails.
    virtual void Init() = 0;
    // Game stop: drops the level module and its map script threads.
    virtual void ClearLevelScript() = 0;
    // The script statistics overlay, every frame.
    virtual void DrawStats() = 0;
    // Runs a function of the core module by declaration; false when it
    // failed (the script manager has said why).
    virtual bool CallFunction(const char *decl) = 0;
    // Level start: builds the level module from the hub's script file; false
    // when the file is there but does not build.
    virtual bool LoadLevelScript(const char *file) = 0;
    // Runs map script id of the level module after delay seconds.
    virtual void CallDelayedMapScript(int id, zavActor *instigator, float delay) = 0;
    // Runs map script id of the level module now (an area event).
    virtual void CallMapScript(int id, zavActor *instigator) = 0;
    // Every world step: the map script threads.
    virtual void UpdateScriptThreads() = 0;

    // The script object of class className for owner, allocated with new.
    virtual zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) = 0;

    // Whether the action's type names a script function (it was called when
    // it did).
    virtual bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) = 0;

    // The player kind of script object ("(zPuppet@)" factory) for the pawn;
    // null lets the actor make its own.
    virtual zavActorScript *CreatePlayerScript(zavPuppet *owner, const zavStr &className) = 0;
    virtual void OnPickup(zavActorScript *script, zavActor *pickup) = 0;
    // True when the callback ran or the script has none; false when the call failed.
    virtual bool OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) = 0;
    virtual void OnEnterWater(zavActorScript *script) = 0;

    // The weapon kind of script object (factory "Class @Class(zWeapon@)");
    // null lets the actor make its own.
    virtual zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) = 0;
    // script is the weapon's script object (never null here).
    virtual void OnBeginFire(zavActorScript *script) = 0;
    virtual void OnFire(zavActorScript *script) = 0;
    virtual void OnEndFire(zavActorScript *script) = 0;
    virtual void OnLower(zavActorScript *script) = 0;
    virtual void OnRaise(zavActorScript *script) = 0;
    virtual void OnHoldster(zavActorScript *script) = 0;
};

extern zavSlot<zavGameScripts> gameScripts;

// The game's view of the scripts, which sit above the game: the script
// manager's start-up, level and map scripts, statistics and core functions,
// and the making of the script objects of actors, of the pawn and of the
// player's weapons. The script manager installs itself into the
// "game.scripts" slot. The script objects' callbacks (the pawn's and the
// weapons' among them) and their animation actions are virtuals of
// zavActorScript (actor.h), which the script system's objects override.
//
//   m_pScriptObject = gameScripts->CreateActorScript(this, className);
//
// Main thread only.
#pragma once

#include "core/slot.h"

class zavActor;
class zavActorScript;
class zavPuppet;
class zavPlayerWeapon;
class zavStr;

class zavGameScripts {
public:
    virtual ~zavGameScripts() = default;

    // Start-up, after localisation and the trails.
    virtual void Init() = 0;
    // Game stop: drops the level module and its map script threads.
    virtual void ClearLevelScript() = 0;
    // The game's quit: the engine goes with what its modules hold.
    virtual void Shutdown() = 0;
    // The script statistics overlay, every frame.
    virtual void DrawStats() = 0;
    // Runs a function of the core module by declaration; false when it
    // failed (the script manager has said why).
    virtual bool CallFunction(const char *decl) = 0;
    // Level start: builds the level module from the hub's script file; false
    // when there is no such file (no warning: a hub may name none) or it
    // does not build (a warning names it).
    virtual bool LoadLevelScript(const char *file) = 0;
    // Runs map script id of the level module after delay seconds.
    virtual void CallDelayedMapScript(int id, zavActor *instigator, float delay) = 0;
    // Runs map script id of the level module now (an area event).
    virtual void CallMapScript(int id, zavActor *instigator) = 0;
    // Every world step: the map script threads.
    virtual void UpdateScriptThreads() = 0;

    // The script object of class className for owner, allocated with new.
    virtual zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) = 0;
    // The player kind of script object ("(zPuppet@)" factory) for the pawn;
    // null lets the actor make its own.
    virtual zavActorScript *CreatePlayerScript(zavPuppet *owner, const zavStr &className) = 0;
    // The weapon kind of script object (factory "Class @Class(zWeapon@)");
    // null lets the actor make its own.
    virtual zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) = 0;
};

extern zavSlot<zavGameScripts> gameScripts;

// The game's view of the scripts, which sit above the game: the script
// objects of actors and of the player's weapons, the weapons' callbacks and
// the animation actions that name a script method. The script system
// installs its own into the "game.scripts" slot.
//
//   m_pScriptObject = gameScripts->CreateActorScript(this, className);
//
// Main thread only.
#pragma once

#include "framework/slot.h"

class zavActor;
class zavActorScript;
class zavPlayerWeapon;
class zavStr;
struct animAction_s;

class zavGameScripts {
public:
    virtual ~zavGameScripts() = default;

    // The script object of class className for owner, allocated with new.
    virtual zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) = 0;

    // Whether the action's type names a script function (it was called when
    // it did).
    virtual bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) = 0;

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

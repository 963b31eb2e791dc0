// The pawn's script object, which the script system (above the game) makes
// and calls: the player kind of script object and its pickup, armour-damage
// and enter-water callbacks. The script system's are installed by the
// program's wiring; tests install a fake.
//
//   SetPlayerScriptHooks(&scriptHooks);
//   zavActorScript *s = PlayerScriptHooks()->CreateScriptObject(pawn, "PlayerScript");
//   PlayerScriptHooks()->OnEnterWater(s);
//
// Main thread only.
#pragma once

class zavActor;
class zavActorScript;
class zavDict;
class zavPuppet;
class zavStr;

class zavPlayerScriptHooks {
public:
    virtual ~zavPlayerScriptHooks() = default;
    // The player kind of script object ("(zPuppet@)" factory); null lets the
    // actor make its own.
    virtual zavActorScript *CreateScriptObject(zavPuppet *owner, const zavStr &className) = 0;
    virtual void OnPickup(zavActorScript *script, zavActor *pickup) = 0;
    // True when the callback ran or the script has none; false when the call failed.
    virtual bool OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) = 0;
    virtual void OnEnterWater(zavActorScript *script) = 0;
};

void SetPlayerScriptHooks(zavPlayerScriptHooks *hooks);
// The installed hooks; a failed check when none are.
zavPlayerScriptHooks *PlayerScriptHooks();

// The script system plugged into the game. The game library sits below the
// scripts, so it calls them through hook objects the program installs at
// start-up (ScriptSystem_InstallGameHooks, declared in scriptSystem.h):
//
//   - the game object's script hooks: start-up, level scripts, map script
//     threads, statistics, core functions;
//   - the game's view of the scripts (zavScriptsForGame, the game.scripts
//     slot): actors', the pawn's and weapons' script objects, the pawn's and
//     the weapons' callbacks (the pawn's over the functions below), the
//     animation actions that name a script method;
//
// The script objects' view of the game object (zavScriptObjectGameLocal) is
// the script manager's own; the bindings of zGame, zPlayLoop, zPlayer,
// zPuppet and zWeapon call the game directly.
//
// Main thread only.
#pragma once

#include "game/gameScripts.h"

class zavActorScript;
class zavDict;
class zavPuppet;

class zavScriptsForGame final : public zavGameScripts {
public:
    void Init() override;
    void ClearLevelScript() override;
    void DrawStats() override;
    bool CallFunction(const char *decl) override;
    bool LoadLevelScript(const char *file) override;
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override;
    void CallMapScript(int id, zavActor *instigator) override;
    void UpdateScriptThreads() override;
    zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) override;
    bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) override;
    zavActorScript *CreatePlayerScript(zavPuppet *owner, const zavStr &className) override;
    void OnPickup(zavActorScript *script, zavActor *pickup) override;
    bool OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) override;
    void OnEnterWater(zavActorScript *script) override;
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) override;
    void OnBeginFire(zavActorScript *script) override;
    void OnFire(zavActorScript *script) override;
    void OnEndFire(zavActorScript *script) override;
    void OnLower(zavActorScript *script) override;
    void OnRaise(zavActorScript *script) override;
    void OnHoldster(zavActorScript *script) override;
};

// The player kind of script object ("(zPuppet@)" factory) for the pawn.
zavActorScript *ScriptSystem_CreatePlayerScript(zavPuppet *owner, const zavStr &className);
// The player kind's callbacks; nothing (OnArmorDamage: true) for a script
// object of another kind.
void ScriptSystem_OnPickup(zavActorScript *script, zavActor *pickup);
bool ScriptSystem_OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount);
void ScriptSystem_OnEnterWater(zavActorScript *script);

// Empties every slot ScriptSystem_InstallGameHooks filled.
void ScriptSystem_RemoveGameHooks();

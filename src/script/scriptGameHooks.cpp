/*
 * Passes the game's calls on to the script side. ScriptSystem_InstallGameHooks puts one static
 * object, s_forGame, in the gameScripts slot, and calls made through that slot land in the
 * zavScriptsForGame methods. Level and map script work goes on to scriptManager, while calls that
 * carry a zavActorScript first narrow it by dynamic_cast to the kind that has the callback. The
 * pawn's callbacks take one more hop, through the ScriptSystem_ functions further down. The
 * zavScriptObjectGameLocal methods run the other way, from scripts to the game's definitions and
 * run state.
 */
#include "script/scriptGameHooks.h"

#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/animation/animActions.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/player/playerWeapon.h"
#include "game/runState.h"
#include "script/scriptObject.h"
#include "script/scriptSystem.h"

namespace {

// Gives null both for a null script and for a script object of another kind, so each caller tests
// the result before using it.
zavScriptObjectPlayer *PlayerScript(zavActorScript *script) { return dynamic_cast<zavScriptObjectPlayer *>(script); }

// The slot is given this object's address, so it needs static storage to outlive the installation.
zavScriptsForGame s_forGame;

// The weapon callbacks reach only the weapon kind of script object.
void CallWeapon(zavActorScript *script, void (zavScriptObjectWeapon::*callback)()) {
    // A null script fails the cast as well, so a weapon without a script object drops the callback
    // silently.
    if (auto *w = dynamic_cast<zavScriptObjectWeapon *>(script)) {
        (w->*callback)();
    }
}

}  // namespace

void zavScriptsForGame::Init() { scriptManager.Init(); }
void zavScriptsForGame::ClearLevelScript() { scriptManager.ClearLevelScript(); }
void zavScriptsForGame::DrawStats() { scriptManager.DrawGCStats(); }
bool zavScriptsForGame::CallFunction(const char *decl) { return scriptManager.CallFunction(decl); }
bool zavScriptsForGame::LoadLevelScript(const char *file) {
    // A hub may name no script, or one that is not there: nothing to refuse.
    if (file == nullptr || !zavPakFile::FileExists(file)) {
        // True here means only that nothing failed: the caller cannot tell a skipped file from a
        // loaded one, and a level script already in place is not cleared on this path.
        return true;
    }
    return scriptManager.LoadLevelScript(file);
}
void zavScriptsForGame::CallDelayedMapScript(int id, zavActor *instigator, float delay) {
    scriptManager.CallDelayedMapScript(id, instigator, delay);
}
void zavScriptsForGame::CallMapScript(int id, zavActor *instigator) { scriptManager.CallMapScript(id, instigator); }
void zavScriptsForGame::UpdateScriptThreads() { scriptManager.UpdateScriptThreads(); }

zavActorScript *zavScriptsForGame::CreateActorScript(zavActor *owner, const zavStr &className) {
    return zavScriptObject::Create(owner, className);
}

// Script objects that are not the script system's keep the game's own lookup.
bool zavScriptsForGame::CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) {
    // A null object fails this cast too and takes the lookup by definition below. The owner
    // matters only on that path.
    if (auto *so = dynamic_cast<zavScriptObject *>(object)) {
        return zavScriptObject::CallAnimActionScript(so, action);
    }
    return AnimActions_CallByDefinition(object, action, owner);
}

zavActorScript *zavScriptsForGame::CreatePlayerScript(zavPuppet *owner, const zavStr &className) {
    return ScriptSystem_CreatePlayerScript(owner, className);
}
void zavScriptsForGame::OnPickup(zavActorScript *script, zavActor *pickup) { ScriptSystem_OnPickup(script, pickup); }
bool zavScriptsForGame::OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) {
    return ScriptSystem_OnArmorDamage(script, instigator, def, amount);
}
void zavScriptsForGame::OnEnterWater(zavActorScript *script) { ScriptSystem_OnEnterWater(script); }

zavActorScript *zavScriptsForGame::CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) {
    return zavScriptObject::CreateWeapon(owner, className);
}

void zavScriptsForGame::OnBeginFire(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnBeginFire); }
void zavScriptsForGame::OnFire(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnFire); }
void zavScriptsForGame::OnEndFire(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnEndFire); }
void zavScriptsForGame::OnLower(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnLower); }
void zavScriptsForGame::OnRaise(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnRaise); }
void zavScriptsForGame::OnHoldster(zavActorScript *script) { CallWeapon(script, &zavScriptObjectWeapon::OnHoldster); }

const zavDict *zavScriptObjectGameLocal::AnimActionDef(int actionId) {
    return gameDefs.AnimActionDefs().GetEntry(actionId);
}

int zavScriptObjectGameLocal::GameState() { return runState.GameState(); }

void zavScriptObjectGameLocal::EnableCheats() { runState.EnableCheats(); }

zavActorScript *ScriptSystem_CreatePlayerScript(zavPuppet *owner, const zavStr &className) {
    return zavScriptObject::CreatePlayer(owner, className);
}

void ScriptSystem_OnPickup(zavActorScript *script, zavActor *pickup) {
    if (zavScriptObjectPlayer *p = PlayerScript(script)) {
        p->OnPickup(pickup);
    }
}

// A script exception ends the program, so a call that returns has run.
bool ScriptSystem_OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) {
    // The result does not show whether a handler ran, since true comes back after the callback and
    // after a failed cast alike.
    if (zavScriptObjectPlayer *p = PlayerScript(script)) {
        p->OnArmorDamage(instigator, def, amount);
    }
    return true;
}

void ScriptSystem_OnEnterWater(zavActorScript *script) {
    if (zavScriptObjectPlayer *p = PlayerScript(script)) {
        p->OnEnterWater();
    }
}

void ScriptSystem_InstallGameHooks() { gameScripts.Install(&s_forGame); }

// Only the slot changes; s_forGame itself lives on, so the hooks can be installed again later.
void ScriptSystem_RemoveGameHooks() { gameScripts.Install(nullptr); }

#include "script/scriptGameHooks.h"

#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/animation/animActions.h"
#include "game/gameLocal.h"
#include "game/player/playerScriptHooks.h"
#include "game/player/playerWeapon.h"
#include "script/scriptObject.h"
#include "script/scriptSystem.h"

namespace {

// The game object reaches the script manager through these, since the script
// system sits above the game.
class zavScriptGameHooksLocal : public zavGameScriptHooks {
public:
    void Init() override { scriptManager->Init(); }
    void ClearLevelScript() override { scriptManager->ClearLevelScript(); }
    void DrawStats() override { scriptManager->DrawGCStats(); }
    bool CallFunction(const char *decl) override { return scriptManager->CallFunction(decl); }
    bool LoadLevelScript(const char *file) override {
        // A hub may name no script, or one that is not there: nothing to refuse.
        if (file == nullptr || !zavPakFile::FileExists(file)) {
            return true;
        }
        return scriptManager->LoadLevelScript(file);
    }
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override {
        scriptManager->CallDelayedMapScript(id, instigator, delay);
    }
    void CallMapScript(int id, zavActor *instigator) override { scriptManager->CallMapScript(id, instigator); }
    void UpdateScriptThreads() override { scriptManager->UpdateScriptThreads(); }
};

// Animation actions naming a method of the actor's script class. Script
// objects that are not the script system's keep the game's own lookup.
class zavScriptAnimActions : public zavAnimActionScripts {
public:
    bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) override {
        if (auto *so = dynamic_cast<zavScriptObject *>(object)) {
            return zavScriptObject::CallAnimActionScript(so, action);
        }
        return AnimActions_CallByDefinition(object, action, owner);
    }
};

// The player's weapons: the weapon kind of script object and its callbacks.
class zavScriptWeaponCalls : public zavPlayerWeaponScripts {
public:
    zavActorScript *CreateScriptObject(zavPlayerWeapon *owner, const zavStr &className) override {
        return zavScriptObject::CreateWeapon(owner, className);
    }
    void OnBeginFire(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnBeginFire();
        }
    }
    void OnFire(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnFire();
        }
    }
    void OnEndFire(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnEndFire();
        }
    }
    void OnLower(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnLower();
        }
    }
    void OnRaise(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnRaise();
        }
    }
    void OnHoldster(zavActorScript *script) override {
        if (auto *w = Weapon(script)) {
            w->OnHoldster();
        }
    }

private:
    static zavScriptObjectWeapon *Weapon(zavActorScript *script) {
        return dynamic_cast<zavScriptObjectWeapon *>(script);
    }
};

zavScriptObjectPlayer *PlayerScript(zavActorScript *script) { return dynamic_cast<zavScriptObjectPlayer *>(script); }

// The pawn's script object and its callbacks.
class zavScriptPlayerHooksLocal final : public zavPlayerScriptHooks {
public:
    zavActorScript *CreateScriptObject(zavPuppet *owner, const zavStr &className) override {
        return ScriptSystem_CreatePlayerScript(owner, className);
    }
    void OnPickup(zavActorScript *script, zavActor *pickup) override { ScriptSystem_OnPickup(script, pickup); }
    bool OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) override {
        return ScriptSystem_OnArmorDamage(script, instigator, def, amount);
    }
    void OnEnterWater(zavActorScript *script) override { ScriptSystem_OnEnterWater(script); }
};

zavScriptGameHooksLocal s_scriptGameHooks;
zavScriptAnimActions s_animActions;
zavScriptWeaponCalls s_weaponCalls;
zavScriptObjectCreator s_objectCreator;
zavScriptPlayerHooksLocal s_playerHooks;

}  // namespace

const zavDict *zavScriptObjectGameLocal::AnimActionDef(int actionId) {
    return zavGame::cLocal.AnimActionDefs().GetEntry(actionId);
}

int zavScriptObjectGameLocal::GameState() { return zavGame::cLocal.GameState(); }

void zavScriptObjectGameLocal::EnableCheats() { zavGame::cLocal.EnableCheats(); }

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

void ScriptSystem_InstallGameHooks() {
    zavGame::cLocal.SetScriptHooks(&s_scriptGameHooks);
    SetAnimActionScripts(&s_animActions);
    SetPlayerWeaponScripts(&s_weaponCalls);
    SetActorScriptCreator(&s_objectCreator);
    SetPlayerScriptHooks(&s_playerHooks);
}

void ScriptSystem_RemoveGameHooks() {
    zavGame::cLocal.SetScriptHooks(nullptr);
    SetAnimActionScripts(nullptr);
    SetPlayerWeaponScripts(nullptr);
    SetActorScriptCreator(nullptr);
    SetPlayerScriptHooks(nullptr);
}

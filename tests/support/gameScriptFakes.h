// The game's view of the scripts without the script system: no script
// manager (every call answers as for no scripts at all), every actor gets
// a zavFakeActorScript, animation actions go by the game's own lookup of the
// definitions, the pawn and weapons have no script objects (they make their
// own) and their callbacks do nothing. Tests derive
// from it to record what they check.
//
//   zavFakeGameScripts scripts;
//   gameScripts.Install(&scripts);
//   ...
//   gameScripts.Install(nullptr);
#pragma once

#include "framework/str.h"
#include "game/animation/animActions.h"
#include "game/gameScripts.h"
#include "support/actorScriptFakes.h"

class zavFakeGameScripts : public zavGameScripts {
public:
    void Init() override {}
    void ClearLevelScript() override {}
    void DrawStats() override {}
    bool CallFunction(const char *) override { return true; }
    bool LoadLevelScript(const char *) override { return true; }
    void CallDelayedMapScript(int, zavActor *, float) override {}
    void CallMapScript(int, zavActor *) override {}
    void UpdateScriptThreads() override {}
    zavActorScript *CreateActorScript(zavActor *, const zavStr &) override { return new zavFakeActorScript; }
    bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) override {
        return AnimActions_CallByDefinition(object, action, owner);
    }
    zavActorScript *CreatePlayerScript(zavPuppet *, const zavStr &) override { return nullptr; }
    void OnPickup(zavActorScript *, zavActor *) override {}
    bool OnArmorDamage(zavActorScript *, zavActor *, zavDict *, int) override { return true; }
    void OnEnterWater(zavActorScript *) override {}
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *, const zavStr &) override { return nullptr; }
    void OnBeginFire(zavActorScript *) override {}
    void OnFire(zavActorScript *) override {}
    void OnEndFire(zavActorScript *) override {}
    void OnLower(zavActorScript *) override {}
    void OnRaise(zavActorScript *) override {}
    void OnHoldster(zavActorScript *) override {}
};

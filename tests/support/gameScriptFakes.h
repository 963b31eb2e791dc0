// The game's view of the scripts without the script system: every actor gets
// a zavFakeActorScript, animation actions go by the game's own lookup of the
// definitions, weapons have no script objects and no callbacks. Tests derive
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
    zavActorScript *CreateActorScript(zavActor *, const zavStr &) override { return new zavFakeActorScript; }
    bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) override {
        return AnimActions_CallByDefinition(object, action, owner);
    }
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *, const zavStr &) override { return nullptr; }
    void OnBeginFire(zavActorScript *) override {}
    void OnFire(zavActorScript *) override {}
    void OnEndFire(zavActorScript *) override {}
    void OnLower(zavActorScript *) override {}
    void OnRaise(zavActorScript *) override {}
    void OnHoldster(zavActorScript *) override {}
};

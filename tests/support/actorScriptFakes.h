// An explicit fake of the actors' script objects, for game tests that make
// actors whose definitions name a script class without the script system: a
// script object whose class has no callbacks and no module functions. Tests
// derive from zavFakeActorScript to record what they check; zavFakeGameScripts
// (gameScriptFakes.h) makes them.
#pragma once

#include "framework/str.h"
#include "game/actors/actor.h"

class zavFakeActorScript : public zavActorScript {
public:
    void ReleaseInstance() override {}
    void OnTick() override {}
    void OnBeginLevel() override {}
    void OnSpawn() override {}
    void OnPostBeginLevel() override {}
    void OnEndLevel() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
    void OnDamage(zavActor *, zavDict *, int) override {}
    void OnDeath(zavActor *, zavDict *) override {}
    void OnSleep() override {}
    void OnWake() override {}
    void OnTouch(zavActor *) override {}
    void OnRestore() override {}
    void OnCollide(zavCModel *) override {}
    void *FindModuleFunction(const char *) override { return nullptr; }
    bool CallModuleFunction(void *, zavActor *, float, float, float, float) override { return false; }
};

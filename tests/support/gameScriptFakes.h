// The game's view of the scripts without the script system: no script
// manager (every call answers as for no scripts at all), every actor gets
// a zavFakeActorScript (its animation actions go by the game's own lookup of
// the definitions, its pawn and weapon callbacks do nothing), the pawn and
// weapons have no script objects of their own kind. Tests derive from it to
// record what they check.
//
//   zavFakeGameScripts scripts;
//   gameScripts.Install(&scripts);
//   ...
//   gameScripts.Install(nullptr);
#pragma once

#include "framework/str.h"
#include "game/base/gameScripts.h"
#include "support/actorScriptFakes.h"

class zavFakeGameScripts : public zavGameScripts {
public:
    void Init() override {}
    void ClearLevelScript() override {}
    void Shutdown() override {}
    void DrawStats() override {}
    bool CallFunction(const char *) override { return true; }
    bool LoadLevelScript(const char *) override { return true; }
    void CallDelayedMapScript(int, zavActor *, float) override {}
    void CallMapScript(int, zavActor *) override {}
    void UpdateScriptThreads() override {}
    zavActorScript *CreateActorScript(zavActor *, const zavStr &) override { return new zavFakeActorScript; }
    zavActorScript *CreatePlayerScript(zavPuppet *, const zavStr &) override { return nullptr; }
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *, const zavStr &) override { return nullptr; }
};

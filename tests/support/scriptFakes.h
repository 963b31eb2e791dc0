// Explicit fakes of the hooks the script library's objects and commands call
// into the game through, for tests that run scripts without the game object.
#pragma once

#include "script/scriptObject.h"

// The game object before any level: no animation-action definitions, game
// state 0, the cheat marker ignored.
class zavFakeScriptGameHooks : public zavScriptGameHooks {
public:
    const zavDict *AnimActionDef(int) override { return nullptr; }
    int GameState() override { return 0; }
    void EnableCheats() override {}
};

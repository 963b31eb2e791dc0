// Explicit fakes of the hooks the game world's objects, effects and AI call
// up through, for tests that run them without the play loop. Each answers as
// a loaded map with no play loop: the play loop's view at the origin and its
// tick at 0. Tests derive from them to record or answer what they check, and
// install them for the test's length with zavInstalled:
//
//   zavFakeCinematicGame cinematics;
//   zavInstalled<zavCinematicGame, SetCinematicGame> installed(&cinematics);
#pragma once

#include <functional>
#include <vector>

#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/animActions.h"
#include "game/actors/animState.h"
#include "game/ai/ai.h"
#include "game/base/gameObject.h"
#include "game/base/levelState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/trail.h"
#include "game/flow/playLoop.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "math/mathlib.h"
#include "support/actorScriptFakes.h"
#include "support/gameSceneFakes.h"
#include "support/gameScriptFakes.h"
#include "support/worldFakes.h"

// Installs hooks for its own lifetime, then empties the slot again.
template <class Hooks, void (*Set)(Hooks *)>
class zavInstalled {
public:
    explicit zavInstalled(Hooks *hooks) { Set(hooks); }
    ~zavInstalled() { Set(nullptr); }
    zavInstalled(const zavInstalled &) = delete;
    zavInstalled &operator=(const zavInstalled &) = delete;
};

// Makes the collision model's last move that of an object no test holds, so
// that cmodel.MoveObjectPtr() shows whether a step moved the test's object
// through the model. A plain world object: an effect would count against the
// effects' cap for the rest of the process.
inline void ForgetLastMove() {
    static zavWorldObject nobody;
    cmodel.Begin(0, &nobody);
}

// Answers an actor's trial moves by a rule of the test's own on where each
// would end, and records the movements asked about.
class zavRuledTrialMoves : public zavTrialMoves {
public:
    bool Clear(zavActor *actor, const zavVec3 &movement, uint32_t, uint32_t &hits) override {
        moves.push_back(movement);
        hits = hitFlags;
        return !(blocked && blocked(actor->Origin() + movement));
    }
    std::vector<zavVec3> moves;
    std::function<bool(const zavVec3 &)> blocked;
    uint32_t hitFlags = 0;
};

// The world fakes, installed together by a fixture that runs objects,
// effects or AI without the play loop; a test puts in its own over them.
struct zavWorldFakes {
    void Install() {
        // Effects and trails measure from the play loop's view: at the origin.
        levelState.RenderView() = zavRenderView();
        levelState.SetTicks(0);
        gameScripts.Install(&scripts);
        gameScene.Install(&cameraScene);
    }
    static void Uninstall() {
        levelState.RenderView() = zavRenderView();
        levelState.SetTicks(0);
        gameScripts.Install(nullptr);
        gameScene.Install(nullptr);
        world.SetActorSpawner(nullptr);
    }

    zavFakeGameScripts scripts;
    zavFakeGameScene cameraScene;
};

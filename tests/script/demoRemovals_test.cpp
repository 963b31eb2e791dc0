// Removal calls a hostile script can make on the objects the game still
// uses (the player's body and weapons, the camera's and the boss bar's
// actor, targets, sounds, effects, map script threads), each made twice and
// the whole table once forwards and once backwards, with game ticks after
// each: every call is refused with a script exception or leaves the game
// safe to tick, with the player's body still the player's. Then handles a
// script keeps past the world step that released what they reach (an actor
// in a global and in a script object's member, its model, its animation
// state, its script object) across a removal, a death and a map change,
// used every way a script can: each use raises a script exception or does
// nothing. Run under the sanitizers, a use of a freed object fails it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../renderer/rendererFixtures.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/player/player.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"
#include "trainingRoomFixture.h"

namespace {

// The script side: what each case calls. Near() spawns a grunt where the
// player stands.
const char MAIN[] = R"(#include "scripts/actors.txt"
#include "scripts/world.txt"
void main(void) {}
zActor @Near() {
    zPuppet @p = Player.Actor();
    return ActorFactory.Spawn("demoGrunt", p.Origin().x, p.Origin().y, p.Origin().z, 0, p.SectorIndex());
}
void removeGiven(zActor @a) { a.Remove(); }
void removeGivenTwice(zActor @a) { a.Remove(); a.Remove(); }
void pawn() { Player.Actor().Remove(); }
void pawnAsActor() { zActor @a = Player.Actor().CastToActor(); a.Remove(); }
void pawnFlags() {
    Player.Actor().Flags() |= AF_REMOVEONCOMPLETION;
    Player.Actor().AnimState().Stop();
}
void spawnedTwice() { zActor @a = Near(); a.Remove(); a.Remove(); }
void cameraTarget() { zActor @a = Near(); Camera.SetLookAtActor(a); a.Remove(); Camera.SetLookAtActor(a); }
void cameraPawn() { Camera.SetLookAtActor(Player.Actor().CastToActor()); Camera.ClearLookAtActor(); Camera.ClearLookAtActor(); }
void bossBar() { zActor @a = Near(); PlayLoop.TagActorForBossBar(a); a.Remove(); }
void bossBarCleared() {
    zActor @a = Near();
    PlayLoop.TagActorForBossBar(a);
    a.Remove();
    PlayLoop.RemoveBossActor();
    PlayLoop.RemoveBossActor();
    PlayLoop.TagActorForBossBar(a);
}
void targets() {
    zActor @a = Near();
    zActor @b = Near();
    a.SetTarget(b);
    a.SetHeadTrackTarget(b);
    b.Remove();
    b.SetTarget(a);
    a.Remove();
}
void pawnTargets() {
    zActor @a = Near();
    a.SetTarget(Player.Actor().CastToActor());
    Player.Actor().SetTarget(a);
    Player.Actor().SetHeadTrackTarget(a);
    a.Remove();
}
void sounds() {
    zActor @a = Near();
    a.PlaySound("sounds/shaders/player_pain.zsnd");
    a.Remove();
    a.StopSound();
    a.StopLoopingSounds();
    a.PlaySound("sounds/shaders/player_pain.zsnd");
}
void pawnSounds() { Player.Actor().StopSound(); Player.Actor().StopLoopingSounds(); Player.Actor().StopSound(); }
void effects() {
    zActor @a = Near();
    Game.SpawnFx("fx/none.fx", a, a.Origin(), 0, 0);
    a.Remove();
    Game.SpawnFx("fx/none.fx", a, a.Origin(), 0, 0);
}
void threads() {
    zActor @a = Near();
    Game.CallDelayedMapScript(1, a, 0.05f);
    a.Remove();
    Game.CallDelayedMapScript(2, a, 0);
    Game.HaltMapScript(1);
    Game.HaltMapScript(1);
}
void trail() { zActor @a = Near(); a.Remove(); a.RenderModel().RemoveTrailEffect(); }
// Handles kept past the world step that released their actor: keep*() fill
// the globals and the keeper's members, lose*() let the world release what
// they hold, and each use*() uses the kept handles one way.
class Keeper {
    zActor @actor;
    zRenderModel @model;
    zAnimState @anim;
    zScriptObject @object;
}
zActor @g;
zPuppet @gPawn;
Keeper keeper;
void keepSpawned() {
    @g = Near();
    @keeper.actor = g;
    @keeper.model = g.RenderModel();
    @keeper.anim = g.AnimState();
    @keeper.object = g.ScriptObject();
}
void keepPawn() {
    @gPawn = Player.Actor();
    @g = gPawn.CastToActor();
    @keeper.actor = g;
    @keeper.model = Near().RenderModel();  // the pawn has none; the map change takes this one too
    @keeper.anim = g.AnimState();
    @keeper.object = g.ScriptObject();
}
void loseRemoved() { g.Remove(); }
void loseKilled() { g.Flags() |= AF_REMOVEONCOMPLETION; g.InflictGenericDamage(Player.Actor().CastToActor(), 10000); }
void drop() { @g = null; @gPawn = null; @keeper.actor = null; @keeper.model = null; @keeper.anim = null; @keeper.object = null; }
bool isStale() { return g.IsStale() && keeper.actor.IsStale(); }
void useOrigin() { zVec3 o = g.Origin(); o.x += 1; g.Origin() = o; }
void useMember() { keeper.actor.Velocity().z = 5; }
void useRemove() { keeper.actor.Remove(); }
void useSetPosition() { g.SetPosition(zVec3(0, 0, 0)); }
void useSetSector() { g.SetSector(0); }
void useSound() { g.PlaySound("sounds/shaders/player_pain.zsnd"); }
void useTarget() { Player.Actor().SetTarget(g); }
void useOwnTarget() { g.SetTarget(Player.Actor().CastToActor()); }
void useHeadTrack() { Player.Actor().SetHeadTrackTarget(keeper.actor); }
void useCanSee() { Player.Actor().CanSee(g); }
void useDamage() { Player.Actor().InflictGenericDamage(g, 1); }
void useCamera() { Camera.SetLookAtActor(g); }
void useBossBar() { PlayLoop.TagActorForBossBar(g); }
void useFx() { Game.SpawnFx("fx/none.fx", g, zVec3(0, 0, 0), 0, 0); }
void useThread() { Game.CallDelayedMapScript(1, g, 0); }
void useTrigger() { World.TriggerActorsByTID(g, 1); }
void useWarp() { PlayLoop.StartWarp(g, 0, 0); }
void useModel() { keeper.model.SetVisibility(0, false); }
void useModelByName() { keeper.model.SetModel("models/none.zmdl", "none"); }
void useAnim() { keeper.anim.Stop(); }
void useObject() { if (keeper.object.obj !is null) { keeper.object.obj = null; } }
void useCast() { zAI @a = g.CastToAI(); }
void usePawnHandle() { gPawn.ViewHeight() = 1; }
void useCompare() { if (g is keeper.actor && g !is null) { zActor @h = g; @h = null; } }
)";

class DemoRemovals : public TrainingRoomFixture {
protected:
    static void SetUpTestSuite() {
        TrainingRoomFixture::SetUpTestSuite();
        MountOver({{"scripts/main.txt", MAIN}});
    }
    // The training room and its level script (its map scripts 1 to 3).
    void SetUp() override { StartTrainingRoom(); }

    // Runs a function of the core module, with an actor for its argument
    // when it takes one; the exception it raised, "" when it finished, and
    // the bool it returned in result.
    static std::string Call(const char *name, zavActor *arg = nullptr, bool *result = nullptr) {
        asIScriptFunction *fn = scriptManager.CoreModule()->GetFunctionByName(name);
        if (fn == nullptr) {
            return std::string("no function ") + name;
        }
        if (!scriptManager.PrepareFunction(fn)) {
            return "not prepared";
        }
        if (fn->GetParamCount() > 0) {
            scriptManager.Context()->SetArgObject(0, arg);
        }
        if (scriptManager.Execute()) {
            if (result != nullptr) {
                *result = scriptManager.Context()->GetReturnByte() != 0;
            }
            return "";
        }
        const char *text = scriptManager.Context()->GetExceptionString();
        return text != nullptr ? text : "aborted";
    }

    // The map played again, as a level's end and the next start.
    void ChangeMap() {
        hubTable.ChangeMap("maps/training.map");
        game.Tick();
        game.Tick();
        Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    }
};

TEST_F(DemoRemovals, RemovalsAreRefusedOrSafe) {
    if (!Started()) {
        return;
    }
    zavPuppet *const body = Pawn();
    zavActor *weapon = nullptr;
    for (int i = 0; i < 16 && weapon == nullptr; i++) {
        weapon = gamePlayer.Weapon(i);
    }
    ASSERT_NE(weapon, nullptr) << "the player has no weapon actor";

    const std::string pawnRefused = "The player's pawn cannot be removed";
    const std::string weaponRefused = "A weapon of the player cannot be removed";
    struct Case {
        const char *function;
        zavActor *arg;
        std::string refused;  // the exception, or "" for a call that finishes
    };
    const std::vector<Case> cases = {
        {"pawn", nullptr, pawnRefused},
        {"pawnAsActor", nullptr, pawnRefused},
        {"removeGiven", body, pawnRefused},
        {"removeGivenTwice", body, pawnRefused},
        {"removeGiven", weapon, weaponRefused},
        {"removeGivenTwice", weapon, weaponRefused},
        {"spawnedTwice", nullptr, ""},
        {"cameraTarget", nullptr, ""},
        {"cameraPawn", nullptr, ""},
        {"bossBar", nullptr, ""},
        {"bossBarCleared", nullptr, ""},
        {"targets", nullptr, ""},
        {"pawnTargets", nullptr, ""},
        {"sounds", nullptr, ""},
        {"pawnSounds", nullptr, ""},
        {"effects", nullptr, ""},
        {"threads", nullptr, ""},
        {"trail", nullptr, "Null pointer access"},
    };
    // Forwards, then backwards: each removal also meets the others' leftovers.
    for (int pass = 0; pass < 2; pass++) {
        for (size_t n = 0; n < cases.size(); n++) {
            const Case &c = cases[pass == 0 ? n : cases.size() - 1 - n];
            SCOPED_TRACE(std::string(c.function) + (pass == 0 ? " (forwards)" : " (backwards)"));
            for (int time = 0; time < 2; time++) {
                EXPECT_EQ(Call(c.function, c.arg), c.refused);
                Ticks(20);
            }
            ASSERT_EQ(Pawn(), body) << "the player lost the body";
            EXPECT_FALSE(body->IsStale());
            EXPECT_FALSE(weapon->IsStale());
        }
    }
    // Last, as it may take the body: a pawn the engine removes when its
    // animation ends leaves the player none, never a freed one.
    EXPECT_EQ(Call("pawnFlags"), "");
    Ticks(120);
    EXPECT_TRUE(Pawn() == body || Pawn() == nullptr);
}

TEST_F(DemoRemovals, KeptHandlesAreRefusedOrSafe) {
    if (!Started()) {
        return;
    }
    const std::string gone = "The actor has left the world";
    struct Use {
        const char *function;
        std::string raised;  // the exception, or "" for a use that finishes
    };
    // What a player of the level never sees: every use of a released actor
    // is refused, but the handle's own operations (compare, copy, null).
    const std::vector<Use> uses = {
        {"useOrigin", gone},    {"useMember", gone}, {"useRemove", gone},      {"useSetPosition", gone},
        {"useSetSector", gone}, {"useSound", gone},  {"useTarget", gone},      {"useOwnTarget", gone},
        {"useHeadTrack", gone}, {"useCanSee", gone}, {"useDamage", gone},      {"useCamera", gone},
        {"useBossBar", gone},   {"useFx", gone},     {"useThread", gone},      {"useTrigger", gone},
        {"useWarp", gone},      {"useModel", gone},  {"useModelByName", gone}, {"useAnim", gone},
        {"useCast", gone},      {"useObject", ""},   {"useCompare", ""},
    };
    struct Loss {
        const char *name;
        const char *keep;
        const char *lose;  // null: the map changes
        int ticks;
    };
    const std::vector<Loss> losses = {
        {"removed", "keepSpawned", "loseRemoved", 2},
        {"killed", "keepSpawned", "loseKilled", 600},
        {"spawned, map change", "keepSpawned", nullptr, 0},
        {"pawn, map change", "keepPawn", nullptr, 0},
    };
    for (const Loss &loss : losses) {
        SCOPED_TRACE(loss.name);
        ASSERT_EQ(Call(loss.keep), "");
        if (loss.lose != nullptr) {
            ASSERT_EQ(Call(loss.lose), "");
            Ticks(loss.ticks);
        } else {
            ChangeMap();
        }
        bool stale = false;
        ASSERT_EQ(Call("isStale", nullptr, &stale), "") << "IsStale answers on a released actor";
        EXPECT_TRUE(stale);
        for (const Use &u : uses) {
            SCOPED_TRACE(u.function);
            EXPECT_EQ(Call(u.function), u.raised);
            Ticks(2);
            ASSERT_NE(Pawn(), nullptr) << "the player lost the body";
            EXPECT_FALSE(Pawn()->IsStale());
        }
        if (std::string(loss.keep) == "keepPawn") {
            EXPECT_EQ(Call("usePawnHandle"), gone);
        }
        // The last handles go: the actor is freed then (a leak or a second
        // free shows under the sanitizers), and the game goes on.
        EXPECT_EQ(Call("drop"), "");
        scriptManager.Engine()->GarbageCollect();
        Ticks(20);
        ASSERT_NE(Pawn(), nullptr);
    }
}

}  // namespace

// Removal calls a hostile script can make on the objects the game still
// uses (the player's body and weapons, the camera's and the boss bar's
// actor, targets, sounds, effects, map script threads), each made twice and
// the whole table once forwards and once backwards, with game ticks after
// each: every call is refused with a script exception or leaves the game
// safe to tick, with the player's body still the player's. Run under the
// sanitizers, a use of a freed object fails it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game/demoLevelFixture.h"
#include "../renderer/rendererFixtures.h"
#include "game/actors/puppet.h"
#include "game/levelPawn.h"
#include "game/player/player.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"

namespace {

// The script side: what each case calls. Near() spawns a grunt where the
// player stands.
const char kMain[] = R"(#include "scripts/actors.txt"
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
)";

class DemoRemovals : public DemoLevelFixture {
protected:
    static void SetUpTestSuite() {
        DemoLevelFixture::SetUpTestSuite();
        static MountedPak main({{"scripts/main.txt", kMain}});
    }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        ASSERT_EQ(zavCatchFatal([] { scriptManager.Init(); }), "<no fatal error>");
        m_bScripts = true;
        levelScripts = &scriptManager;
        // The training room and its level script (its map scripts 1 to 3).
        StartDemoMap("maps/training.map", {"player"});
    }
    void TearDown() override {
        DemoLevelFixture::TearDown();
        if (m_bScripts) {
            scriptManager.Shutdown();
        }
    }

    // Runs a function of the core module, with an actor for its argument
    // when it takes one; the exception it raised, "" when it finished.
    static std::string Call(const char *name, zavActor *arg = nullptr) {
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
            return "";
        }
        const char *text = scriptManager.Context()->GetExceptionString();
        return text != nullptr ? text : "aborted";
    }

    bool m_bScripts = false;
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

}  // namespace

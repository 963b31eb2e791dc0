// The script system's hooks into the game: the script manager in the
// game.scripts slot, what script objects read of the game object, and the
// pawn's and the weapons' callbacks as the game calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

#include "core/slot.h"
#include "framework/dict.h"

#include "game/actors/actor.h"
#include "game/actors/animActions.h"
#include "game/actors/puppet.h"
#include "game/animation/animation.h"
#include "game/base/runState.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/objectManager.h"
#include "script/scriptObject.h"
#include "script/scriptSystem.h"
#include "scriptFixtures.h"
#include "support/playerAccess.h"

namespace {

class ScriptGameHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Game_RegisterClasses();
        gameScripts.Install(&scriptManager);
    }
    void TearDown() override {
        for (zavGameObject *o : objects) {
            objectManager.ReleaseObject(o);
        }
        gameScripts.Install(nullptr);
        PlayerFields().armor = 0;
        gamePlayer.Unlock();
        PlayerFields().currentWeapon = 0;
    }
    template <typename T>
    T *Construct(const char *className) {
        auto *o = static_cast<T *>(objectManager.ConstructObject(className));
        objects.push_back(o);
        return o;
    }

    std::vector<zavGameObject *> objects;
};

// What the wiring slot of that name holds; null when it is empty.
const std::type_info *SlotHolds(const char *name) {
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        if (std::strcmp(s->Name(), name) == 0) {
            return s->Installed();
        }
    }
    ADD_FAILURE() << "no slot " << name;
    return nullptr;
}

TEST_F(ScriptGameHooksTest, TheSlotHoldsTheScriptManagerUntilEmptied) {
    const char *const slots[] = {"game.scripts"};
    for (const char *slot : slots) {
        EXPECT_NE(SlotHolds(slot), nullptr) << slot;
    }
    EXPECT_EQ(gameScripts.Held(), &scriptManager);

    gameScripts.Install(nullptr);
    for (const char *slot : slots) {
        EXPECT_EQ(SlotHolds(slot), nullptr) << slot;
    }
}

// Nothing answers for an empty slot: the call fails a check that names it.
TEST_F(ScriptGameHooksTest, EmptySlotsFailTheirCheckAtTheCall) {
    gameScripts.Install(nullptr);
    zavActor actor;
    struct {
        const char *slot;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"game.scripts", [&] { actor.CreateScriptObject(zavStr("Thing")); },
         "Program wiring: call through the empty slot game.scripts"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SlotHolds(c.slot), nullptr) << c.slot;
        EXPECT_FATAL(c.call(), c.message);
    }
    EXPECT_EQ(actor.ScriptObject(), nullptr);
}

TEST_F(ScriptGameHooksTest, ScriptObjectsReadTheGameObject) {
    EXPECT_EQ(ScriptGameHooks()->GameState(), runState.GameState());
    // An id without a definition: no script method to look for.
    EXPECT_EQ(ScriptGameHooks()->AnimActionDef(-1), nullptr);
    EXPECT_EQ(ScriptGameHooks()->AnimActionDef(123456), nullptr);
}

// The player's weapons and pawn reach their script objects' callbacks through
// the game's view of a script object (zavActorScript); a script object of
// another kind is never called, even when its class has methods of those
// names.
std::vector<int> &s_hookRecorded = ScriptRecorded();

const char *const CALLBACK_SCRIPT = R"(
zActor @lastActor;
zDictMem @lastDef;
int lastAmount = -1;

class Plain {
    Plain(zActor @a) {}
    void OnBeginFire() { record(71); }
    void OnFire() { record(72); }
    void OnEndFire() { record(73); }
    void OnLower() { record(74); }
    void OnRaise() { record(75); }
    void OnHoldster() { record(76); }
    void OnPickup(zActor @a) { record(77); }
    void OnArmorDamage(zActor @i, zDictMem @d, const int amount) { record(78); }
    void OnEnterWater() { record(79); }
}
)";

class ScriptGameHooksCallbackTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        Game_RegisterClasses();
        gameScripts.Install(&scriptManager);
        StartWithCore(CALLBACK_SCRIPT);
        gun = Made(Make<zavScriptObjectWeapon>("Gun", m_owner));
        hero = Made(Make<zavScriptObjectPlayer>("Hero", m_owner));
        plain = Made(Make<zavScriptObject>("Plain", m_owner));
        s_hookRecorded.clear();
    }
    void TearDown() override {
        gameScripts.Install(nullptr);
        ScriptObjectFixture::TearDown();
    }

    template <typename T>
    static T *Made(T *o) {
        EXPECT_NE(o->Instance(), nullptr) << o->ClassName().c_str();
        return o;
    }
    // Scripts only hold and compare these handles.
    static zavActor *Fake(char *storage) { return reinterpret_cast<zavActor *>(storage); }

    zavScriptObjectWeapon *gun = nullptr;
    zavScriptObjectPlayer *hero = nullptr;
    zavScriptObject *plain = nullptr;
    StandInActor m_owner, m_actorA, m_actorB;
};

TEST_F(ScriptGameHooksCallbackTest, WeaponCallbacksReachOnlyTheWeaponKind) {
    struct {
        const char *name;
        void (zavActorScript::*call)();
        int recorded;
    } cases[] = {
        {"OnBeginFire", &zavActorScript::OnBeginFire, 21}, {"OnFire", &zavActorScript::OnFire, 22},
        {"OnEndFire", &zavActorScript::OnEndFire, 23},     {"OnLower", &zavActorScript::OnLower, 24},
        {"OnRaise", &zavActorScript::OnRaise, 25},         {"OnHoldster", &zavActorScript::OnHoldster, 26},
    };
    for (const auto &c : cases) {
        s_hookRecorded.clear();
        (static_cast<zavActorScript *>(gun)->*c.call)();
        EXPECT_EQ(s_hookRecorded, std::vector<int>{c.recorded}) << c.name;

        s_hookRecorded.clear();
        (static_cast<zavActorScript *>(hero)->*c.call)();
        (static_cast<zavActorScript *>(plain)->*c.call)();
        EXPECT_TRUE(s_hookRecorded.empty()) << c.name;
    }
}

TEST_F(ScriptGameHooksCallbackTest, PawnCallbacksReachOnlyThePlayerKindWithTheirArguments) {
    zavDict def;
    zavActorScript *pawn = hero;
    pawn->OnPickup(Fake(m_actorA));
    EXPECT_EQ(s_hookRecorded, std::vector<int>{31});
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorA);

    s_hookRecorded.clear();
    EXPECT_TRUE(pawn->OnArmorDamage(Fake(m_actorB), &def, 12));
    EXPECT_EQ(s_hookRecorded, std::vector<int>{32});
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorB);
    EXPECT_EQ(GlobalHandle("lastDef"), &def);
    EXPECT_EQ(GlobalInt("lastAmount"), 12);

    s_hookRecorded.clear();
    pawn->OnEnterWater();
    EXPECT_EQ(s_hookRecorded, std::vector<int>{33});

    // Other kinds: nothing runs; the armour damage still goes on (there is no
    // callback to fail).
    s_hookRecorded.clear();
    for (zavActorScript *other : {static_cast<zavActorScript *>(gun), static_cast<zavActorScript *>(plain)}) {
        other->OnPickup(Fake(m_actorA));
        EXPECT_TRUE(other->OnArmorDamage(Fake(m_actorA), &def, 5));
        other->OnEnterWater();
    }
    EXPECT_TRUE(s_hookRecorded.empty());
    EXPECT_EQ(GlobalInt("lastAmount"), 12);
}

// The game's own pawn and weapon make their script objects of the script
// system's kinds, so the game's calls reach the scripts' callbacks.
TEST_F(ScriptGameHooksCallbackTest, ThePawnAndWeaponsMakeTheScriptSystemsKinds) {
    zavPuppet *pawn = static_cast<zavPuppet *>(objectManager.ConstructObject("zavPuppet"));
    zavPlayerWeapon *weapon = static_cast<zavPlayerWeapon *>(objectManager.ConstructObject("zavPlayerWeapon"));
    ASSERT_NE(pawn, nullptr);
    ASSERT_NE(weapon, nullptr);
    pawn->CreateScriptObject(zavStr("Hero"));
    weapon->CreateScriptObject(zavStr("Gun"));
    EXPECT_NE(dynamic_cast<zavScriptObjectPlayer *>(pawn->ScriptObject()), nullptr);
    EXPECT_NE(dynamic_cast<zavScriptObjectWeapon *>(weapon->ScriptObject()), nullptr);
    s_hookRecorded.clear();
    pawn->RunOnEnterWater();
    weapon->ScriptObject()->OnLower();
    EXPECT_EQ(s_hookRecorded, (std::vector<int>{33, 24}));
    pawn->Remove();
    weapon->Remove();
    objectManager.ReleaseObject(pawn);
    objectManager.ReleaseObject(weapon);
}

TEST_F(ScriptGameHooksTest, AnimActionsOfOtherScriptObjectsKeepTheGameLookup) {
    zavFakeActorScript plain;
    animAction_s action = {};
    action.type = 987654;
    // No definition of that type: no script function was called.
    EXPECT_FALSE(plain.CallAnimAction(action, nullptr));
}

// The game's way to the script manager passes on what failed: a newgame()
// that raised, a hub script that is there but does not build. A hub that
// names no script, or one that is missing, loads none without a warning.
class ScriptGameHooksManagerTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        gameScripts.Install(&scriptManager);
    }
    void TearDown() override {
        gameScripts.Install(nullptr);
        ScriptTest::TearDown();
    }
};

TEST_F(ScriptGameHooksManagerTest, FailuresReachTheGame) {
    Mount({{"scripts/main.txt", "void newgame(void) { array<int> a; a[3] = 1; }\n"},
           {"maps/good.txt", "int n = 0;\n"},
           {"maps/bad.txt", "int n = ;\n"}});
    ASSERT_EQ(Init(), "<no fatal error>");
    zavGameScripts *hooks = gameScripts.Held();
    ASSERT_NE(hooks, nullptr);

    EXPECT_FALSE(hooks->CallFunction("void newgame(void)"));
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_NE(rec.warnings[0].find("Function: newgame\n"), std::string::npos) << rec.warnings[0];
    EXPECT_NE(rec.warnings[0].find("(scripts/main.txt)"), std::string::npos) << rec.warnings[0];
    EXPECT_TRUE(hooks->CallFunction("void absent(void)"));

    rec.warnings.clear();
    EXPECT_FALSE(hooks->LoadLevelScript(nullptr));
    EXPECT_FALSE(hooks->LoadLevelScript("maps/none.txt"));
    EXPECT_TRUE(rec.warnings.empty());
    EXPECT_FALSE(hooks->LoadLevelScript("maps/bad.txt"));
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Level script maps/bad.txt refused: ", 0), 0u) << rec.warnings[0];
    EXPECT_TRUE(hooks->LoadLevelScript("maps/good.txt"));
    hooks->ClearLevelScript();
}

}  // namespace

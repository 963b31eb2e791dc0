// Animation actions: the built-in types (footstep, area blocking, sound and
// effect lookups, removal), script actions through the action definitions,
// and actions fired by a playing animation as it passes key frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../world/worldEventsFixture.h"
#include "framework/cvar.h"
#include "framework/declManager.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/animActions.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "platform/system.h"
#include "renderer/rendererFixtures.h"
#include "support/actorAnimation.h"
#include "support/posedRenderModel.h"
#include "support/scratchBasePath.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

// Lines caught from the console while RecordLine is the installed capture. SetUp empties it, and a
// test that counts lines case by case has to clear it before each case.
std::vector<std::string> g_lines;
void RecordLine(uint32_t, const char *text) { g_lines.emplace_back(text); }

// One call that reached a module function. The four numbers are kept in the order they arrived, so
// a swapped pair of arguments shows up.
struct ActionCall {
    std::string decl;
    zavActor *actor;
    float a, b, c, d;
};

// A script object whose module has the functions named in `functions`.
class ActionScript : public zavFakeActorScript {
public:
    // Looks the name up in `functions` and hands back the address of the matching string as the
    // function handle, or null without a match. The handle points into the vector, so `functions`
    // must not be changed between this call and CallModuleFunction.
    void *FindModuleFunction(const char *decl) override {
        for (const std::string &f : functions) {
            if (f == decl) {
                return const_cast<std::string *>(&f);
            }
        }
        return nullptr;
    }
    // Turns the handle back into the string it points at, so `fn` must come from
    // FindModuleFunction above. The name is copied into `calls`, which therefore stays readable
    // when `functions` changes later.
    bool CallModuleFunction(void *fn, zavActor *actor, float a, float b, float c, float d) override {
        calls.push_back({*static_cast<std::string *>(fn), actor, a, b, c, d});
        return true;
    }
    // A kind of script object with its own way to script actions (the
    // script system's) takes every one.
    bool CallAnimAction(const animAction_s &action, zavActor *owner) override {
        // With the switch off the action goes to the base fake, the route on which the definition
        // tests expect FindModuleFunction and CallModuleFunction to be used.
        if (!takesActions) {
            return zavFakeActorScript::CallAnimAction(action, owner);
        }
        // Types and owners are pushed together, so the same index in both lists belongs to one
        // action.
        types.push_back(action.type);
        owners.push_back(owner);
        return true;
    }
    std::vector<std::string> functions;
    std::vector<ActionCall> calls;
    bool takesActions = false;
    std::vector<int> types;
    std::vector<zavActor *> owners;
};

// Builds an action by hand. For sounds and effects the first argument is the index into the lookup
// list and the other three are an offset from the owner. The frame matters to the tests that play
// an animation; Run hands the action over without playing one.
animAction_s Action(int type, float a0 = 0, float a1 = 0, float a2 = 0, float a3 = 0, int frame = 1) {
    animAction_s a;
    a.frame = frame;
    a.type = type;
    a.args[0] = a0;
    a.args[1] = a1;
    a.args[2] = a2;
    a.args[3] = a3;
    return a;
}

// Serves both as the file name inside the mounted pak and as an entry of the effect lookup, so the
// two cannot drift apart.
const char *const FX_NAME = "fx/anim_action.zfx";

// Two squares of 256 units side by side: square 0 (sectors 0, 1) is area 0,
// square 1 (sectors 2, 3) is area 1.
class AnimActionsTest : public WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load(GridMap(2, 1, 256.0f, 2, [](int s) { return s < 2 ? 0 : 1; })));
        sounds.Install();
        zavRecordingShaderSounds::Mount("step_default");
        fxManager.ResetObjects();
        // The lookup lists belong to the global gameDefs and outlive a test. They are emptied here
        // and again in TearDown, or the names of one test would answer the indexes of the next.
        gameDefs.SoundLookup().Reset();
        gameDefs.FxLookup().Reset();
        g_lines.clear();
    }
    void TearDown() override {
        // Actors are removed before the animation block is freed further down, because NewActor
        // hands them a pointer to `file`.
        objectManager.RemoveAllObjects();
        fxManager.Shutdown();
        gameScripts.Install(nullptr);
        // The global definitions pointer is dropped before `defs` is cleared, so it does not
        // outlast what it points to.
        SetAnimActionDefinitions(nullptr);
        sounds.Uninstall();
        gameDefs.SoundLookup().Reset();
        gameDefs.FxLookup().Reset();
        defs.Clear();
        file.Free();
        zavPakFile::Shutdown();
    }

    // An actor standing in square 0, with a render model of the fixture's
    // animation file.
    zavActor *NewActor(const zavVec3 &at = zavVec3(64.0f, 192.0f, 0.0f)) {
        auto *a = new zavActor;
        zavPosedRenderModel::Of(a).SetInitialAnim(&file);
        a->SetOrigin(at);
        // The sector is looked up from the position just set. A point outside the map can give no
        // sector, and then the linking below is skipped.
        a->AssumeSector(w.FindSector(nullptr, at));
        if (a->Sector() != nullptr) {
            a->LinkToSector();
        }
        a->CallSpawn();
        return a;
    }

    // Executes the action directly on the owner's animation state, so a test needs no playing
    // animation and no key frame to reach it.
    static void Run(zavActor *owner, const animAction_s &action) {
        animActions.ExecuteAction(AnimationOf(owner), action);
    }

    // Replaces the whole list, so a name's place in `names` is the index an action has to give.
    // The address comparison picks out the sound list, whose names must also be mounted as sound
    // shaders for the recorder.
    static void Lookup(zavArray<zavStr> &list, const std::vector<const char *> &names) {
        list.Reset();
        for (const char *n : names) {
            list.Push(zavStr(n));
            if (&list == &gameDefs.SoundLookup()) {
                zavRecordingShaderSounds::Mount(n);
            }
        }
    }

    // The pak lives only as long as this function; after LoadFile the tests work from `defs`. A
    // failed ASSERT_TRUE leaves this helper but not the test that called it.
    void UseDefinitions(const std::string &text) {
        MountedPak pak({{"defs/animActions.txt", text}});
        ASSERT_TRUE(pak.ok);
        defs.LoadFile("defs/animActions.txt");
        SetAnimActionDefinitions(&defs);
    }

    // The actor adopts the script object, so the caller must not delete it. The returned pointer
    // is for reading the records while the actor still holds the object.
    static ActionScript *GiveScript(zavActor *a, std::vector<std::string> functions) {
        auto *s = new ActionScript;
        s->functions = std::move(functions);
        a->AdoptScriptObject(s, "");
        return s;
    }

    // Walks the effect manager's draw list and keeps the effects whose source is the given object,
    // so effects started by something else do not count.
    static std::vector<zavFx *> EffectsOf(zavWorldObject *source) {
        std::vector<zavFx *> out;
        for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
            if (fx->Source() == source) {
                out.push_back(fx);
            }
        }
        return out;
    }

    zavRecordingShaderSounds sounds;
    zavIndexDefManager defs;
    animBlock_s file;
};

// The index arrives as a float and is cut toward zero before the lookup. An index outside the list
// has to be dropped silently.
TEST_F(AnimActionsTest, SoundActionsIndexTheSoundLookupTruncatingTowardZero) {
    Lookup(gameDefs.SoundLookup(), {"s0", "s1", "s2"});
    struct Case {
        float index;
        const char *expected;  // null: nothing plays
    };
    // 2.9 becomes 2 and plays "s2"; -0.5 becomes 0 and plays "s0", where rounding down would give
    // -1 and silence. The huge values, NaN and infinity have no int equivalent, and converting
    // them is undefined in C++, so they must be refused while still floats.
    const Case cases[] = {
        {0.0f, "s0"},
        {2.9f, "s2"},
        {-0.5f, "s0"},
        {1.0f, "s1"},
        {3.0f, nullptr},  // the list's length
        {-1.0f, nullptr},
        {1e10f, nullptr},
        {-1e10f, nullptr},
        {std::numeric_limits<float>::quiet_NaN(), nullptr},
        {std::numeric_limits<float>::infinity(), nullptr},
    };
    zavActor *a = NewActor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // One actor serves all cases, so the record is emptied to make a count of one mean this
        // case's sound.
        sounds.Clear();
        Run(a, Action(zavAnimActions::ACTION_SOUND, c.index));
        if (c.expected == nullptr) {
            EXPECT_TRUE(sounds.played.empty());
        } else {
            ASSERT_EQ(sounds.played.size(), 1u);
            EXPECT_EQ(sounds.plays[0].shader, c.expected);
        }
    }
}

// The actor gets a yaw, a scale and a position away from the origin, and the offset has three
// different components, so a step left out of the transform moves the expected point.
TEST_F(AnimActionsTest, SoundActionsPlayAtTheTransformedOffsetUnlessIgnored) {
    Lookup(gameDefs.SoundLookup(), {"growl"});
    zavActor *a = NewActor();
    a->SetYaw(0.7f);
    a->SetScale(zavVec3(2.0f, 2.0f, 2.0f));
    const zavVec3 offset(3.0f, 4.0f, 5.0f);
    Run(a, Action(zavAnimActions::ACTION_SOUND, 0.0f, offset.x, offset.y, offset.z));
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_FLOAT_EQ(sounds.plays[0].volume, 1.0f);
    EXPECT_EQ(sounds.plays[0].source, a);
    const zavVec3 expected = a->GetTransformedVector(offset);
    EXPECT_NEAR(sounds.plays[0].position.x, expected.x, 1e-4f);
    EXPECT_NEAR(sounds.plays[0].position.y, expected.y, 1e-4f);
    EXPECT_NEAR(sounds.plays[0].position.z, expected.z, 1e-4f);

    // The record is not cleared here: the count staying at one, from the first sound, is what
    // shows that the flag silenced the second.
    a->RaiseFlags(AF_IGNORESOUNDEVENTS);
    Run(a, Action(zavAnimActions::ACTION_SOUND, 0.0f));
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(AnimActionsTest, EffectActionsIndexTheFxLookup) {
    MountedPak pak({{FX_NAME, "fx [1] = { { instances = 1 lifeTime = 10 scale = 1 } }\n"}});
    ASSERT_TRUE(pak.ok);
    Lookup(gameDefs.FxLookup(), {"fx/missing.zfx", FX_NAME});
    struct Case {
        float index;
        size_t effects;
    };
    // 1.5 is cut to 1 and finds the effect in the pak. Index 2 equals the list's length, so it is
    // already outside, while 0 is a valid index whose file does not exist.
    const Case cases[] = {
        {1.5f, 1}, {0.0f, 0},  // a file that is not there spawns nothing
        {2.0f, 0}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    const zavVec3 offset(10.0f, 20.0f, 30.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // Clears away the last case's actor, so that the count below concerns the new one.
        objectManager.RemoveAllObjects();
        zavActor *a = NewActor();
        a->SetYaw(-1.2f);
        Run(a, Action(zavAnimActions::ACTION_FX, c.index, offset.x, offset.y, offset.z));
        const std::vector<zavFx *> fx = EffectsOf(a);
        ASSERT_EQ(fx.size(), c.effects);
        if (!fx.empty()) {
            const zavVec3 expected = a->GetTransformedVector(offset);
            EXPECT_NEAR(fx[0]->Origin().x, expected.x, 1e-3f);
            EXPECT_NEAR(fx[0]->Origin().y, expected.y, 1e-3f);
            EXPECT_NEAR(fx[0]->Origin().z, expected.z, 1e-3f);
        }
    }
}

// Surface 0 is given the sound that SetUp mounted, and the action must play it once with the actor
// as its source.
TEST_F(AnimActionsTest, FootstepPlaysTheSurfaceSound) {
    zavActor *a = NewActor();
    a->SetFootstepSound(0, "step_default");
    Run(a, Action(zavAnimActions::ACTION_FOOTSTEP));
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.plays[0].shader, "step_default");
    EXPECT_EQ(sounds.plays[0].source, a);
}

// The stale mark and the loss of the script object are checked right after the action, with no
// object update between. The actor's memory must still be there, since the test reads it.
TEST_F(AnimActionsTest, RemoveMarksTheOwnerStaleAtOnce) {
    zavActor *a = NewActor();
    a->AdoptScriptObject(new ActionScript, "");
    Run(a, Action(zavAnimActions::ACTION_REMOVE));
    EXPECT_TRUE(a->IsStale());
    EXPECT_EQ(a->ScriptObject(), nullptr);
}

TEST_F(AnimActionsTest, TypeZeroAndAMissingOwnerDoNothing) {
    Lookup(gameDefs.SoundLookup(), {"s0"});
    zavActor *a = NewActor();
    // Index 0 is valid and its sound is mounted, so silence here comes from the action type and
    // not from a failed lookup.
    Run(a, Action(zavAnimActions::ACTION_NONE, 0.0f));
    zavAnimState orphan;
    // The state has no owner. The list mixes types that act on an owner elsewhere in these tests,
    // such as 248 (a sound) and 407 (removal), with numbers that have no definition; each must
    // return without touching the missing owner.
    for (int type : {0, 55, 232, 233, 248, 407, 900, 1234}) {
        animActions.ExecuteAction(orphan, Action(type));
    }
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_FALSE(a->IsStale());
}

TEST_F(AnimActionsTest, AreaBlockingFloodsTheAreaBehindTheTurnedOffset) {
    // The offset is turned by yaw + pi: with yaw 0, (-256, 0) points at +x.
    struct Case {
        const char *what;
        float yaw;
        zavVec3 offset;
        int blockedArea;  // area whose sectors get AAF_BLOCK
    };
    const float pi = zavMath::pi;
    // The actor stands at (128, 160) and square 1 starts at x 256. With yaw 0 the turn is pi, so
    // (-256, 0) becomes (256, 0) and the point is (384, 160). With yaw pi the turn is a full
    // circle and (256, 0) stays as it is. With yaw pi/2 the turn is 3pi/2 and (0, 256) becomes
    // (256, 0) again.
    const Case cases[] = {
        {"yaw 0, offset -x reaches square 1", 0.0f, zavVec3(-256.0f, 0.0f, 0.0f), 1},
        {"yaw 0, offset +x stays in square 0", 0.0f, zavVec3(0.0f, 0.0f, 0.0f), 0},
        {"yaw pi, offset +x reaches square 1", pi, zavVec3(256.0f, 0.0f, 0.0f), 1},
        {"yaw pi/2, offset +y reaches square 1", pi / 2, zavVec3(0.0f, 256.0f, 0.0f), 1},
        {"yaw -pi/2, offset -y reaches square 1", -pi / 2, zavVec3(0.0f, -256.0f, 0.0f), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavActor *a = NewActor(zavVec3(128.0f, 160.0f, 0.0f));
        a->SetYaw(c.yaw);
        const int other = 1 - c.blockedArea;
        Run(a, Action(zavAnimActions::ACTION_BLOCKAREA, 0.0f, c.offset.x, c.offset.y, c.offset.z));
        // Both sectors of the area must carry the flag, not just the one under the point, and the
        // sectors of the other area must stay clear.
        for (int s = 0; s < 4; s++) {
            const bool inArea = (s < 2 ? 0 : 1) == c.blockedArea;
            EXPECT_EQ((w.Sectors()[s].flags & AAF_BLOCK) != 0, inArea) << "sector " << s;
        }
        EXPECT_NE(w.GetAreaFlags(c.blockedArea) & AAF_BLOCK, 0u);
        EXPECT_EQ(w.GetAreaFlags(other) & AAF_BLOCK, 0u);
        // The owner is left where it was.
        EXPECT_EQ(a->Origin(), zavVec3(128.0f, 160.0f, 0.0f));

        // The same offset from the same spot must find the same area and undo the blocking. The
        // map is not reloaded between cases, so a flag left behind would spoil the next one.
        Run(a, Action(zavAnimActions::ACTION_UNBLOCKAREA, 0.0f, c.offset.x, c.offset.y, c.offset.z));
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(w.Sectors()[s].flags & AAF_BLOCK, 0) << "sector " << s;
        }
        EXPECT_EQ(w.GetAreaFlags(c.blockedArea) & AAF_BLOCK, 0u);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(AnimActionsTest, ScriptActionsCallTheDeclaredFunction) {
    // The path runs from the type number to a definition, from its decl to a function name, and
    // from there to the script's module. 300 goes all the way, 301 stops at the missing decl, 302
    // at a name the script does not have, and 299 has no definition at all.
    UseDefinitions("kick 300 { decl \"Kick\" }\nnodecl 301 { other \"x\" }\nmissing 302 { decl \"NotThere\" }\n");
    // The definition's decl is the function's name, handed on as it is.
    const std::string kick = "Kick";
    // The line about an unknown type is printed in developer mode, so the cases need it on. The
    // end of the test switches it off to check the silence.
    cv_developer.Set("1");
    const zavConsoleCapture saved = zavSetConsoleCapture(RecordLine);

    struct Case {
        const char *what;
        int type;
        bool hasScript;
        bool called;
        const char *line;  // DPrintf, or null
    };
    const Case cases[] = {
        {"a declared function runs", 300, true, true, nullptr},
        {"no definition", 299, true, false, "Unknown animation action type (299) for models/imp.bin\n"},
        {"a definition without decl", 301, true, false, "Unknown animation action type (301) for models/imp.bin\n"},
        {"decl names no function", 302, true, false, "Unknown animation action type (302) for models/imp.bin\n"},
        {"no script object: nothing at all", 300, false, false, nullptr},
        {"no script object, unknown type: silent", 299, false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_lines.clear();
        zavActor *a = NewActor();
        zavPosedRenderModel::Of(a).SetModelName("models/imp.bin");
        // The script knows "Kick" and nothing else, which is why type 302 fails at its last step.
        ActionScript *script = c.hasScript ? GiveScript(a, {kick}) : nullptr;
        // Four different values, one of them negative, so that a changed order or a lost sign is
        // noticed.
        Run(a, Action(c.type, 1.5f, -2.0f, 3.25f, 4.0f));
        if (script != nullptr) {
            ASSERT_EQ(script->calls.size(), c.called ? 1u : 0u);
            if (c.called) {
                EXPECT_EQ(script->calls[0].decl, kick);
                EXPECT_EQ(script->calls[0].actor, a);
                EXPECT_FLOAT_EQ(script->calls[0].a, 1.5f);
                EXPECT_FLOAT_EQ(script->calls[0].b, -2.0f);
                EXPECT_FLOAT_EQ(script->calls[0].c, 3.25f);
                EXPECT_FLOAT_EQ(script->calls[0].d, 4.0f);
            }
        }
        if (c.line == nullptr) {
            EXPECT_TRUE(g_lines.empty());
        } else {
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], c.line);
        }
        EXPECT_TRUE(sounds.played.empty());
    }

    // Outside developer mode the line is not printed.
    cv_developer.Set("0");
    g_lines.clear();
    // The same unknown type and a script object as in the second case, so developer mode is the
    // one thing that can account for the silence.
    zavActor *a = NewActor();
    GiveScript(a, {});
    Run(a, Action(299));
    EXPECT_TRUE(g_lines.empty());

    zavSetConsoleCapture(saved);
}

TEST_F(AnimActionsTest, WithoutDefinitionsEveryScriptActionIsUnknown) {
    zavScratchBasePath base;  // developer mode looks for loose files there
    cv_developer.Set("1");
    const zavConsoleCapture saved = zavSetConsoleCapture(RecordLine);
    zavActor *a = NewActor();
    a->SetModel(zavStr("models/crate.bin"), zavStr(""));
    // The script does have a function, but no definition leads from the number 300 to a name, so
    // it cannot be found.
    GiveScript(a, {"void Kick(zActor@, const float, const float, const float, const float)"});
    Run(a, Action(300));
    // The capture and developer mode are put back before the assertions, because a failing ASSERT
    // leaves the test at once.
    zavSetConsoleCapture(saved);
    cv_developer.Set("0");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Unknown animation action type (300) for models/crate.bin\n");
}

// A script object whose CallAnimAction returns true has settled the action. The definitions are
// then not asked, so neither a module call nor an "unknown" line may follow, even for 999 or a
// negative type.
TEST_F(AnimActionsTest, AScriptObjectOfItsOwnKindCanTakeOverScriptActions) {
    cv_developer.Set("1");
    const zavConsoleCapture saved = zavSetConsoleCapture(RecordLine);
    zavActor *a = NewActor();
    ActionScript *script = GiveScript(a, {});
    script->takesActions = true;
    for (int type : {1, 56, 249, 999, -3}) {
        Run(a, Action(type));
    }
    // The sound lookup is empty, so this does nothing audible. The check is that 248 is missing
    // from the recorded types.
    Run(a, Action(248, 5.0f));  // built-in types never reach it
    zavSetConsoleCapture(saved);
    cv_developer.Set("0");
    EXPECT_EQ(script->types, (std::vector<int>{1, 56, 249, 999, -3}));
    EXPECT_EQ(script->owners, std::vector<zavActor *>(5, a));
    EXPECT_TRUE(script->calls.empty());
    EXPECT_TRUE(g_lines.empty());
}

// ---- actions fired by a playing animation ----

class AnimActionsPlayTest : public AnimActionsTest {
protected:
    // One animation, id 1, node 0 only.
    void MakeAnim(int numFrames, int restartFrame, const std::vector<animAction_s> &actions) {
        // The id is written to the animation and to the block's id table, and the actions keep the
        // order they are given in, which decides the order of firing within one frame.
        ASSERT_TRUE(file.Allocate(1));
        zavAnimation &an = file.animations[0];
        ASSERT_TRUE(an.Allocate(1, static_cast<uint32_t>(numFrames), static_cast<uint32_t>(actions.size())));
        an.id = 1;
        an.restartFrame = restartFrame;
        for (size_t i = 0; i < actions.size(); i++) {
            an.actions[i] = actions[i];
        }
        file.ids[0] = 1;
    }
    // Sound names played by each Update, one key frame per tick.
    std::vector<std::string> PlayTicks(zavActor *a, int ticks) {
        // Gives one string per update, made of the sound names in the order they played. Three
        // sounds in one tick read as "cba", so both the tick and the order can be compared.
        std::vector<std::string> out;
        for (int i = 0; i < ticks; i++) {
            sounds.Clear();
            AnimationOf(a).Update();
            std::string names;
            for (const zavRecordingShaderSounds::Played &s : sounds.plays) {
                names += s.shader;
            }
            out.push_back(names);
        }
        return out;
    }
};

TEST_F(AnimActionsPlayTest, ActionsFireWhenTheAnimationLeavesTheirFrame) {
    Lookup(gameDefs.SoundLookup(), {"a", "b", "c"});
    // Sound "a" at frame 2 (fires on the step 1 -> 2), "b" at frame 1 and "c" at frame 8.
    MakeAnim(8, 2,
             {Action(248, 0.0f, 0, 0, 0, 2), Action(248, 1.0f, 0, 0, 0, 1), Action(248, 2.0f, 0, 0, 0, 8),
              Action(248, 0.0f, 0, 0, 0, 0) /* frame 0 never fires */});
    zavActor *a = NewActor();
    // Just over one key frame per tick.
    AnimationOf(a).Set(1, 0.99f, zavAnimState::ANF_LOOP);
    const std::vector<std::string> played = PlayTicks(a, 14);
    // Ticks step to frames 1 2 3 4 5 6 7 2 3 4 5 6 7 2; the wrap from 7 walks
    // 7, 0 and 1 to reach the restart frame 2, so "c", "b" and "a" fire.
    const std::vector<std::string> expected = {"b", "a", "", "", "", "", "", "cba", "", "", "", "", "", "cba"};
    // An action for frame f fires on leaving frame f - 1. In the wrap, leaving 7 fires "c" of
    // frame 8, leaving 0 fires "b" of frame 1 and leaving 1 fires "a" of frame 2, which gives
    // "cba".
    EXPECT_EQ(played, expected);
}

TEST_F(AnimActionsPlayTest, RemoveDuringPlayLeavesTheOwnerStaleButValid) {
    Lookup(gameDefs.SoundLookup(), {"a"});
    // The removal stands before the sound in the same frame, so the sound runs on an owner already
    // marked stale. The first tick reaches frame 1 and fires nothing; the second reaches frame 2
    // and fires both.
    MakeAnim(4, 0, {Action(407, 0, 0, 0, 0, 2), Action(248, 0.0f, 0, 0, 0, 2)});
    zavActor *a = NewActor();
    AnimationOf(a).Set(1, 0.99f, 0);
    const std::vector<std::string> played = PlayTicks(a, 2);
    EXPECT_TRUE(a->IsStale());
    // The sound in the same frame still plays: the owner is freed only later.
    EXPECT_EQ(played, (std::vector<std::string>{"", "a"}));
}

}  // namespace

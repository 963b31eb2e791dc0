// Actor effects: ".zafx" files compiled into command lists, malformed files as
// fatal parser errors, loading at game start and freeing at game stop, and the
// per-tick interpreter that drives an actor's colour, translucency and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/actorFx.h"
#include "game/base/gameDefs.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

using RecordingSounds = zavRecordingShaderSounds;

// A missing event gives an empty vector. No compiled list is empty, since even an empty block
// holds its closing 11, so a missing event shows up as a failed comparison and not as a null
// access.
std::vector<float> Commands(const actorFxFile_s *event) {
    std::vector<float> out;
    if (event != nullptr) {
        out.assign(event->commands.begin(), event->commands.end());
    }
    return out;
}

class ActorFx : public ::testing::Test {
protected:
    void SetUp() override {
        worldFakes.Install();
        sounds.Install();
        zavRecordingShaderSounds::Mount({"tick", "zero", "one"});
    }
    // The effect manager, sound lookup and pak files are global, so each test has to empty them or
    // its events and sounds would be found by the next one.
    void TearDown() override {
        actorFxManager.Clear();
        gameDefs.SoundLookup().Reset();
        sounds.Uninstall();
        zavPakFile::Shutdown();
        zavWorldFakes::Uninstall();
    }
    zavWorldFakes worldFakes;

    // The counter is static and runs on across tests, so no two loads share a file name. That lets
    // a test tell from an event's fileName which load it came from.
    static std::string NextName() {
        static int s_count = 0;
        return "actorfx/test" + std::to_string(s_count++) + ".zafx";
    }

    // Mounts the text as a new file and loads it.
    static void LoadText(const std::string &text) {
        const std::string name = NextName();
        MountedPak pak({{name, text}});
        // A failed ASSERT returns only from this helper, not from the calling test, which would
        // then go on without the events.
        ASSERT_TRUE(pak.ok);
        actorFxManager.Load(name.c_str());
        EXPECT_EQ(zavParser::NumLexers(), 0);
    }

    // The warning of loading the text (a damaged file is never fatal) and
    // the file's name.
    static std::string LoadWarning(const std::string &text, std::string &name) {
        // The name is handed back because callers look for it both in the warning and in the
        // events that were read before the damage.
        name = NextName();
        MountedPak pak({{name, text}});
        return DamagedLoadWarning([&] { actorFxManager.Load(name.c_str()); });
    }

    // The actor after ticks of UpdateFx.
    static void Run(zavActor &a, int ticks) {
        // One UpdateFx call is one tick; the tick counts in the tests below are calls of this
        // kind.
        for (int i = 0; i < ticks; i++) {
            a.UpdateFx();
        }
    }

    RecordingSounds sounds;
};

TEST_F(ActorFx, CommandsCompileToOpcodesAndArguments) {
    // Commands become one flat list of floats: an opcode, then its arguments in source order, with
    // 11 closing the list. So $color({ 1 0.5 0 }, 2) is 5, the three components, then 2. The
    // interpreter finds the next opcode only by knowing how many arguments each one takes, so a
    // change of layout must be made on both sides.
    const struct {
        const char *body;
        std::vector<float> commands;
    } cases[] = {
        {"", {11}},
        {"$idle", {0, 11}},
        {"$wait(4)", {1, 4, 11}},
        {"$random_wait(1, 2.5)", {2, 1, 2.5f, 11}},
        {"$trans(128)", {3, 128, 11}},
        {"$fade_trans(0, 8)", {4, 0, 8, 11}},
        {"$color({ 1 0.5 0 }, 2)", {5, 1, 0.5f, 0, 2, 11}},
        {"$fade_color({ 1 2 3 }, 4, 5)", {6, 1, 2, 3, 4, 5, 11}},
        {"$scale({ 2 2 -1 }, 0.5)", {7, 2, 2, -1, 0.5f, 11}},
        {"$fade_scale({ 1 1 1 }, 0, 16)", {8, 1, 1, 1, 0, 16, 11}},
        {"$play_sound(3)", {9, 3, 11}},
        {"$repeat", {10, 11}},
        // Anything but '$' and '}' inside the block is skipped, so are the
        // closing parentheses of the commands that do not require one.
        {"x 1 \"s\" ; $wait(1 $trans(2) ( ) $repeat()", {1, 1, 3, 2, 10, 11}},
        {"// note\n$wait(2) /* $wait(9) */", {1, 2, 11}},
    };
    for (const auto &c : cases) {
        actorFxManager.Clear();
        LoadText(std::string("Ev {") + c.body + "}");
        EXPECT_EQ(Commands(actorFxManager.Find("Ev")), c.commands) << c.body;
    }
}

TEST_F(ActorFx, EventsAreNamedCaseSensitivelyAndTheLastReadWins) {
    // Numbers, strings and punctuation between events are skipped. "First" and "first" are
    // separate events, and the later file's "Second" replaces the earlier one, so its argument is
    // 9 and not 7.
    LoadText("5 \"skip\" ; First { $wait(1) } Second{$trans(7)}\nfirst { $idle }");
    LoadText("Second { $trans(9) }");
    EXPECT_EQ(Commands(actorFxManager.Find("First")), (std::vector<float>{1, 1, 11}));
    EXPECT_EQ(Commands(actorFxManager.Find("first")), (std::vector<float>{0, 11}));
    EXPECT_EQ(Commands(actorFxManager.Find("Second")), (std::vector<float>{3, 9, 11}));
    EXPECT_EQ(actorFxManager.Find("FIRST"), nullptr);
    EXPECT_EQ(actorFxManager.Find(nullptr), nullptr);
    const actorFxFile_s *first = actorFxManager.Find("First");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(std::string(first->fileName.c_str()).find("actorfx/test"), std::string::npos);
}

// A mod's damaged event is left out with a warning naming the file and the
// place: the events before it in its file are read, the older file's event
// of its name stays, and what follows it in its file is left out.
TEST_F(ActorFx, DamagedEventsAreLeftOutWithAWarning) {
    // The messages are matched as parts of the warning. They show that argument counts are strict:
    // two colour components fail on the "}" where a third float was due, and a fourth one fails
    // where the "}" was due.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"Ev $wait(1)", "Expected {, but found: $"},
        {"Ev", "Expected {, but found: "},
        {"Ev { $wait 1 }", "Expected (, but found: 1"},
        {"Ev { $wait() }", ") is not a float"},
        {"Ev { $wait(x) }", "x is not a float"},
        {"Ev { $random_wait(1 2) }", "Expected a comma, but found: 2"},
        {"Ev { $color(1, 2) }", "Expected {, but found: 1"},
        {"Ev { $color({ 1 2 }, 2) }", "} is not a float"},
        {"Ev { $color({ 1 2 3 4 }, 2) }", "Expected }, but found: 4"},
        {"Ev { $color({ 1 2 3 }, 2 }", "Expected ), but found: }"},
        {"Ev { $play_sound(1 }", "Expected ), but found: }"},
        {"Ev { $fade_scale({ 1 1 1 }, 2) }", "Expected a comma, but found: )"},
        {"Ev { $blink(1) }", "zavActorFxManager::Load: Unknown command: blink"},
        {"Ev { $Wait(1) }", "zavActorFxManager::Load: Unknown command: Wait"},
        {"Ev { $5 }", "zavActorFxManager::Load: Unknown command: 5"},
        {"Ev { $", "zavActorFxManager::Load: Unknown command: "},
        // A file that ends inside an event is an error, not an endless read.
        {"Ev { $wait(1)", "Expected }, but found: "},
        {"Ev {", "Expected }, but found: "},
        {"Ev { $wait(", " is not a float"},
    };
    // Gives the damaged versions of "Ev" something to replace; each case must leave this event
    // standing.
    LoadText("Ev { $trans(5) }");
    const actorFxFile_s *older = actorFxManager.Find("Ev");
    ASSERT_NE(older, nullptr);
    for (const auto &c : cases) {
        std::string name;
        // A file that ends inside the event has nothing after it.
        const std::string text(c.text);
        // "After" is a valid event, so its absence further down shows that reading stops at the
        // damage and does not pick up again at the next block.
        const std::string after = text.back() == '}' ? " After { $idle }" : "";
        const std::string warning = LoadWarning("Before { $wait(2) } " + text + after, name);
        EXPECT_NE(warning.find(name + " : "), std::string::npos) << c.text << "\n" << warning;
        EXPECT_NE(warning.find(c.message), std::string::npos) << c.text << "\n" << warning;
        // Holds for each case because the whole text is joined without a line break.
        EXPECT_NE(warning.find("line = 1"), std::string::npos) << warning;
        const actorFxFile_s *before = actorFxManager.Find("Before");
        ASSERT_NE(before, nullptr) << c.text;
        // "Before" is loaded again in each case, so the file name is what proves that it was read
        // from this damaged file and not left from the previous case.
        EXPECT_EQ(std::string(before->fileName.c_str()), name) << c.text;
        // Compares pointers, not contents: the older event must be the very same object after each
        // damaged load.
        EXPECT_EQ(actorFxManager.Find("Ev"), older) << c.text << ": the damaged event hid the older one";
        EXPECT_EQ(std::string(actorFxManager.Find("Ev")->fileName.c_str()), std::string(older->fileName.c_str()));
        EXPECT_EQ(actorFxManager.Find("After"), nullptr) << c.text;
    }
}

TEST_F(ActorFx, InitLoadsEveryZafxUnderActorFxAndShutdownFreesTheLists) {
    // Only a and b meet both conditions, the "actorfx/" folder and the ".zafx" extension; c fails
    // the second and d the first.
    MountedPak pak({{"actorfx/a.zafx", "A { $wait(1) }"},
                    {"actorfx/b.zafx", "B { $trans(1) }"},
                    {"actorfx/c.txt", "C { $trans(1) }"},
                    {"other/d.zafx", "D { $trans(1) }"}});
    ASSERT_TRUE(pak.ok);
    actorFxManager.Init();
    EXPECT_EQ(Commands(actorFxManager.Find("A")), (std::vector<float>{1, 1, 11}));
    EXPECT_EQ(Commands(actorFxManager.Find("B")), (std::vector<float>{3, 1, 11}));
    EXPECT_EQ(actorFxManager.Find("C"), nullptr);
    EXPECT_EQ(actorFxManager.Find("D"), nullptr);

    // An actor still running an event when the lists go simply stops.
    zavActor a;
    a.StartFxEvent("A");
    actorFxManager.Shutdown();
    // Shutdown empties the command lists but the events themselves can still be found. An actor in
    // the middle of an event therefore meets a list of length 0, and UpdateFx has to end the
    // effect instead of reading a command from it.
    ASSERT_NE(actorFxManager.Find("A"), nullptr);
    EXPECT_EQ(actorFxManager.Find("A")->commands.Length(), 0u);
    a.UpdateFx();
    EXPECT_FALSE(a.FxState().bFxActive);
}

TEST_F(ActorFx, MissingFileIsSkipped) {
    // A file that cannot be found is not an error, and no lexer is left open behind it.
    actorFxManager.Load("actorfx/nosuch.zafx");
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(ActorFx, StartSetsTheStateAndUnknownNamesChangeNothing) {
    LoadText("Run { $wait(4) $trans(9) } Other { $trans(1) }");
    zavActor a;
    a.SetScale(zavVec3(2, 3, 4));
    a.StartFxEvent("Nope");
    EXPECT_FALSE(a.FxState().bFxActive);

    a.StartFxEvent("Run");
    EXPECT_TRUE(a.FxState().bFxActive);
    // Starting only resets the state: the opcode stays 0 until the first UpdateFx reads a command.
    // The effect's scale is taken from the actor here, so it is right even for events without a
    // $scale.
    EXPECT_EQ(a.FxState().fxOp, 0);
    EXPECT_EQ(a.FxState().fxScale, zavVec3(2, 3, 4));
    Run(a, 3);
    EXPECT_EQ(a.FxState().fxOp, 1);
    const float timer = a.FxState().fxTimer;
    // An unknown name must not stop or restart the running event, hence the checks that opcode and
    // timer are as they were.
    a.StartFxEvent("Nope");
    EXPECT_TRUE(a.FxState().bFxActive);
    EXPECT_EQ(a.FxState().fxOp, 1);
    EXPECT_FLOAT_EQ(a.FxState().fxTimer, timer);

    // Starting another event replaces the running one.
    a.StartFxEvent("Other");
    // $trans takes no time, so one tick both applies it and reaches the end of the list, which
    // clears bFxActive.
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 1.0f);
    EXPECT_FALSE(a.FxState().bFxActive);
}

TEST_F(ActorFx, AWaitOfFourLastsSixteenTicks) {
    LoadText("W { $wait(4) $trans(10) }");
    zavActor a;
    a.StartFxEvent("W");
    a.UpdateFx();  // starts the wait
    // The first tick only sets the timer to 4; each later one takes off 0.25. After 15 of them
    // 0.25 is left and the translucency is still at its starting 255. The 16th reaches zero and
    // runs the $trans in the same tick.
    Run(a, 15);
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 255.0f);
    EXPECT_TRUE(a.FxState().bFxActive);
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 10.0f);
    EXPECT_FALSE(a.FxState().bFxActive);
}

TEST_F(ActorFx, ColourThenFadeTransEndsAfterThirtyTwoTicks) {
    LoadText("F { $color({ 1 0.5 0.25 }, 0.75) $fade_trans(0, 8) }");
    zavActor a;
    a.StartFxEvent("F");
    a.UpdateFx();
    EXPECT_EQ(a.FxState().fxColor, zavVec3(1, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(a.FxState().fxColorW, 0.75f);
    // $color is immediate, so the first tick goes straight on to the fade and stops there, with
    // opcode 4 current.
    EXPECT_EQ(a.FxState().fxOp, 4);
    Run(a, 16);
    // A length of 8 is 32 ticks, so 16 of them bring 255 halfway to 0, which is 127.5. The effect
    // is still active after 31 and ends on the 32nd.
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 127.5f);
    Run(a, 15);
    EXPECT_TRUE(a.FxState().bFxActive);
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 0.0f);
    EXPECT_FALSE(a.FxState().bFxActive);
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 0.0f);
}

TEST_F(ActorFx, ScaleAndColourFadesFollowTheActorScale) {
    LoadText("S { $scale({ 2 1 1 }, 1) $fade_scale({ 4 1 1 }, 3, 1) $fade_color({ 1 1 1 }, 1, 1) }");
    zavActor a;
    a.SetScale(zavVec3(1, 2, 3));
    a.StartFxEvent("S");
    a.UpdateFx();
    // Scale arguments multiply the actor's own scale by component: (2, 1, 1) on (1, 2, 3) gives
    // (2, 2, 3).
    EXPECT_EQ(a.FxState().fxScale, zavVec3(2, 2, 3));
    Run(a, 2);
    // The fade's target is (4, 1, 1) times (1, 2, 3), or (4, 2, 3), over 4 ticks. Halfway, x has
    // gone from 2 to 3 and the fourth value from 1 to 2.
    EXPECT_EQ(a.FxState().fxScale, zavVec3(3, 2, 3));
    EXPECT_FLOAT_EQ(a.FxState().fxScaleW, 2.0f);
    Run(a, 2);
    EXPECT_EQ(a.FxState().fxScale, zavVec3(4, 2, 3));
    // The tick that completes one fade also starts the next command, so opcode 6 is already
    // current.
    EXPECT_EQ(a.FxState().fxOp, 6);
    Run(a, 4);
    EXPECT_EQ(a.FxState().fxColor, zavVec3(1, 1, 1));
    EXPECT_FLOAT_EQ(a.FxState().fxColorW, 1.0f);
    EXPECT_FALSE(a.FxState().bFxActive);
}

TEST_F(ActorFx, FadesOfNoLengthJumpToTheirTarget) {
    // Lengths of 0 and below have no fraction of progress to work out, and a division by the
    // length could yield NaN. Each such fade instead reaches its target on the tick after it
    // starts: 10 on the second tick, 20 on the third.
    LoadText("Z { $fade_trans(10, 0) $fade_trans(20, -4) $wait(1) }");
    zavActor a;
    a.StartFxEvent("Z");
    a.UpdateFx();
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 10.0f);
    a.UpdateFx();
    EXPECT_FALSE(std::isnan(a.FxState().fxTrans));
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 20.0f);
}

TEST_F(ActorFx, RepeatLoopsUntilAnotherEventStarts) {
    LoadText("L { $trans(1) $wait(1) $trans(2) $wait(1) $repeat } Stop { $idle }");
    zavActor a;
    a.StartFxEvent("L");
    // Each $wait(1) is 4 ticks, so a pass takes about 8 and the loop goes round over a hundred
    // times.
    for (int i = 0; i < 1000; i++) {
        a.UpdateFx();
    }
    EXPECT_TRUE(a.FxState().bFxActive);
    a.StartFxEvent("Stop");
    // $idle does not keep an event alive; one tick carries it to the end of the list.
    a.UpdateFx();
    EXPECT_FALSE(a.FxState().bFxActive);
}

TEST_F(ActorFx, ARepeatWithoutWaitRunsOnePassPerTick) {
    // Nothing in this loop takes time, so $repeat itself has to end the tick at some point, or
    // UpdateFx would never return. Three ticks leave six entries in the played list, two for each
    // tick.
    LoadText("Spin { $play_sound(0) $repeat }");
    gameDefs.SoundLookup().Push(zavStr("tick"));
    zavActor a;
    a.StartFxEvent("Spin");
    Run(a, 3);
    EXPECT_TRUE(a.FxState().bFxActive);
    EXPECT_EQ(sounds.played.size(), 6u);
}

TEST_F(ActorFx, PlaySoundOnlyInsideTheLookupList) {
    // The float index is cut toward zero, so 1.9 plays entry 1 and -0.5 plays entry 0, while -1
    // and 2 fall outside the two entries. The huge value is far beyond int, where C++ leaves the
    // conversion undefined, and must also play nothing.
    const struct {
        const char *index;
        const char *played;
    } cases[] = {
        {"0", "zero"},  {"1.9", "one"},  {"-0.5", "zero"},
        {"2", nullptr}, {"-1", nullptr}, {"99999999999999999999", nullptr},
    };
    gameDefs.SoundLookup().Push(zavStr("zero"));
    gameDefs.SoundLookup().Push(zavStr("one"));
    for (const auto &c : cases) {
        actorFxManager.Clear();
        sounds.Clear();
        LoadText(std::string("P { $play_sound(") + c.index + ") }");
        zavActor a;
        a.StartFxEvent("P");
        a.UpdateFx();
        // A sound index outside the list skips the sound but not the rest of the event, which
        // still runs to its end.
        EXPECT_FALSE(a.FxState().bFxActive);
        if (c.played != nullptr) {
            EXPECT_EQ(sounds.played, std::vector<std::string>{c.played}) << c.index;
        } else {
            EXPECT_TRUE(sounds.played.empty()) << c.index;
        }
    }
}

TEST_F(ActorFx, RandomWaitWaitsWithinItsRange) {
    LoadText("R { $random_wait(2, 3) }");
    zavActor a;
    a.StartFxEvent("R");
    a.UpdateFx();
    // $random_wait draws its time once and then carries on as a plain wait, opcode 1. The tick
    // that starts it takes nothing off the timer, so the lower bound of 2 can be checked directly.
    EXPECT_EQ(a.FxState().fxOp, 1);
    EXPECT_GE(a.FxState().fxTimer, 2.0f);
    EXPECT_LE(a.FxState().fxTimer, 3.0f);
}

TEST_F(ActorFx, StaleActorsDoNotRunEffects) {
    LoadText("T { $trans(3) }");
    zavActor a;
    a.StartFxEvent("T");
    a.Remove();
    // After Remove, UpdateFx leaves the state alone altogether: the $trans is not applied and
    // bFxActive stays true, so that flag alone does not mean an effect is advancing.
    a.UpdateFx();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 255.0f);
    EXPECT_TRUE(a.FxState().bFxActive);
}

TEST_F(ActorFx, ActorTickRunsTheEffect) {
    LoadText("T { $trans(3) }");
    zavActor a;
    a.StartFxEvent("T");
    // The other tests call UpdateFx directly; here Tick must reach it, as it is what drives
    // effects in the game.
    a.Tick();
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 3.0f);
}

}  // namespace

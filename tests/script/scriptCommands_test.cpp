// The script console commands (call, callfile, scriptmem, statscripts, puke),
// their start-up registration, and g_dumpmapscripts.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/cmd.h"
#include "framework/memHeap.h"
#include "script/scriptObject.h"
#include "scriptFixtures.h"
#include "support/scriptFakes.h"

namespace {

// Script calls to record() end up here through RecordCommand. It lives at namespace scope and so
// outlasts a test, which is why SetUp, LoadLevel and the case loops clear it before the calls they
// check.
std::vector<int> s_commandRecorded;
// A free function, since it is registered with asFUNCTION and asCALL_CDECL and receives no object.
// That is why its result goes to a namespace variable and not to the fixture.
void RecordCommand(int value) { s_commandRecorded.push_back(value); }

// Records coloured prints as well.
class CommandSystem : public ScriptRecordingSystem {
public:
    std::vector<std::pair<uint32_t, std::string>> cprints;
    // vsnprintf cuts text that does not fit to 1023 characters and a terminator, so an overlong
    // line is recorded shortened. The colour is stored beside its text so a test can compare both
    // as one pair.
    void CPrintf(uint32_t colour, const char *format, ...) override {
        char text[1024];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
        cprints.push_back({colour, text});
    }
};

class GameHooks : public zavFakeScriptGameHooks {
public:
    // Tests choose the game state by assigning `state`. The default of 2 is the one in which the
    // puke cases run a script; with 1 or 3 the command is refused.
    int GameState() override { return state; }
    // Counts calls instead of setting a flag, so an expected 1 also shows that a command marks
    // cheating no more than once.
    void EnableCheats() override { cheats++; }
    int state = 2;
    int cheats = 0;
};

class ScriptCommands : public ScriptTest {
protected:
    // The order matters: output and hooks are redirected and the files are in place before Init,
    // and Engine() and CoreModule() are used after it. A fatal ASSERT here ends the set-up at that
    // point.
    void SetUp() override {
        ScriptTest::SetUp();
        sys = &out;
        s_commandRecorded.clear();
        scriptManager.SetGameHooks(&hooks);
        // Makes the scratch directory the base for loose files: "dev/a.txt" in a callfile command
        // is m_dir/dev/a.txt, and the script dump appears there as scriptout.txt.
        Cvar_Set("zf_basepath", m_dir.Path().c_str());
        // Each map script records 100 plus its own number, so the recorded value tells which one
        // ran. The gaps in the numbering leave numbers such as 9 free for the failing lookup.
        Mount({{"maps/level.txt", "$script 0 { record(100); }\n$script 5 { record(105); }\n"}});
        // record() can only be registered once the engine exists: the core
        // module is built after it.
        ASSERT_EQ(Init(), "<no fatal error>");
        // Map scripts are compiled to functions taking a `zActor @instigator`, so the type name
        // must be known before a level loads. asOBJ_NOCOUNT makes it a reference type without
        // AddRef and Release behaviours.
        Engine()->RegisterObjectType("zActor", 0, asOBJ_REF | asOBJ_NOCOUNT);
        Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(RecordCommand), asCALL_CDECL);
        const char *core = "void hello(void) { record(1); }\nvoid other(void) { record(2); }\n";
        asIScriptModule *module = scriptManager.CoreModule();
        module->AddScriptSection("main", core, std::strlen(core), 0);
        ASSERT_GE(scriptManager.BuildModule(module, "main"), 0);
        // Drops whatever start-up and the build printed, so the exact comparisons in the tests see
        // just their own command's output.
        out.prints.clear();
    }
    // Undoes process-wide state before the base class tears down. The hooks pointer refers to a
    // member of this fixture and would dangle once the test object is gone; the cvars and the
    // statistics flag would otherwise carry over into later tests.
    void TearDown() override {
        scriptManager.SetGameHooks(nullptr);
        Cvar_Set("zf_basepath", "");
        Cvar_Set("g_dumpmapscripts", "0");
        scriptManager.m_bDrawGCStats = false;
        ScriptTest::TearDown();
    }

    // A failed ASSERT returns from this helper, not from the test that called it. Values recorded
    // while loading are discarded, so a test counts just what its own commands run.
    void LoadLevel() {
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
        s_commandRecorded.clear();
    }

    // `sys` and the script manager hold plain pointers to `out` and `hooks`, so both must stay
    // alive as long as commands can run.
    CommandSystem out;
    GameHooks hooks;
    zavScratchDir m_dir;
};

TEST_F(ScriptCommands, RegisteredInOrderBeforeMain) {
    std::vector<std::string> names;
    for (zavCmd *c = Cmd_First(); c; c = c->Next()) {
        names.push_back(c->GetName());
    }
    const std::vector<std::string> expected = {"call", "callfile", "scriptmem", "statscripts", "puke"};
    // Other commands may stand before or after the group; what is fixed is that these five follow
    // one another directly, starting at "call".
    auto it = std::find(names.begin(), names.end(), "call");
    ASSERT_NE(it, names.end());
    // Guards the range below: with fewer than five names left, `it + 5` would run past the end of
    // the vector.
    ASSERT_GE(names.end() - it, 5);
    EXPECT_EQ(std::vector<std::string>(it, it + 5), expected);

    zavCvar *cvar = Cvar_Find("g_dumpmapscripts");
    ASSERT_NE(cvar, nullptr);
    EXPECT_STREQ(cvar->GetDefault(), "0");
    EXPECT_EQ(cvar->GetFlags(), CVF_BOOL | CVF_ARCHIVE);
    EXPECT_STREQ(cvar->GetDescription(), "Dumps compiled level scripts to disk");
    EXPECT_EQ(cvar->GetMin(), 0.0f);
    EXPECT_EQ(cvar->GetMax(), 1.0f);
}

TEST_F(ScriptCommands, CallRunsANamedScriptFunctionAndMarksCheating) {
    // `cheats` is the number of EnableCheats calls expected. A call with a name marks cheating
    // even if the function is not found, while the bare usage message does not.
    struct Case {
        const char *command;
        int cheats;
        std::vector<int> recorded;
        std::vector<std::string> prints;
    };
    // Words after the function name are ignored, as "call other extra" shows. A long name is
    // shortened in the message: the one of 99 characters appears as its first 64, followed by the
    // full length.
    const Case cases[] = {
        {"call", 0, {}, {"Usage: call <\"function name\">\n"}},
        {"call hello", 1, {1}, {}},
        {"call other extra", 1, {2}, {}},
        {"call nothere", 1, {}, {"call: the core scripts have no function void nothere()\n"}},
        // Typed text is never parsed as a declaration: what is not a name
        // finds nothing, however it is shaped.
        {"call \"hello(void); void x\"",
         1,
         {},
         {"call: the core scripts have no function void hello(void); void x()\n"}},
        {"call \"hello()\"", 1, {}, {"call: the core scripts have no function void hello()()\n"}},
        {"call \"f(array<array<array<array<array<array<array<array<array<array<array<array<int>>>>>>>>>>>> a) void g\"",
         1,
         {},
         {"call: the core scripts have no function void f(array<array<array<array<array<array<array<array<array<a"
          "rray<ar... (99 characters)()\n"}},
        {"call ::hello", 1, {}, {"call: the core scripts have no function void ::hello()\n"}},
    };
    for (const Case &c : cases) {
        hooks.cheats = 0;
        s_commandRecorded.clear();
        out.prints.clear();
        Cmd_Execute(c.command);
        EXPECT_EQ(hooks.cheats, c.cheats) << c.command;
        EXPECT_EQ(s_commandRecorded, c.recorded) << c.command;
        EXPECT_EQ(out.prints, c.prints) << c.command;
        // Warnings are not cleared inside the loop, so they must stay empty over all the cases: a
        // failed lookup is reported as a print.
        EXPECT_TRUE(out.warnings.empty()) << c.command;
    }
}

TEST_F(ScriptCommands, CallFileRunsALooseScriptFileAndMarksCheating) {
    WriteAll(m_dir / "dev/a.txt", "void go(void) { record(7); }\n");
    // A counter kept in a global of the file, as a newcomer tries it.
    WriteAll(m_dir / "dev/count.txt", "int calls = 0;\nvoid count(void) { calls++; record(calls); }\n");
    // The core module's functions are not the file's.
    WriteAll(m_dir / "dev/usecore.txt", "void go(void) { hello(); }\n");
    // `ref` is a type: no variable takes its name.
    WriteAll(m_dir / "dev/ref.txt", "void go(void) { int ref = 3; record(ref); }\n");
    // Prints and warnings are compared separately, which shows how far a command got. A missing
    // file gives a warning without the "Building" line, whereas a missing function gives both,
    // since the file was built before the lookup.
    struct Case {
        const char *command;
        int cheats;
        std::vector<int> recorded;
        std::vector<std::string> prints;
        std::vector<std::string> warnings;
    };
    const std::string usage = "Usage: callfile <\"file name\"> <\"function name\">\n";
    const std::string apart = "Building dev/a.txt apart from the game\n";
    const std::string countApart = "Building dev/count.txt apart from the game\n";
    const Case cases[] = {
        {"callfile", 0, {}, {usage}, {}},
        {"callfile dev/a.txt", 0, {}, {usage}, {}},
        // A loose file is built apart from the game first.
        {"callfile dev/a.txt go", 1, {7}, {apart}, {}},
        {"callfile dev/a.txt go", 1, {7}, {apart}, {}},  // built afresh
        {"callfile dev/missing.txt go", 1, {}, {}, {"No file named dev/missing.txt\n"}},
        {"callfile dev/a.txt stop", 1, {}, {apart}, {"dev/a.txt has no function void stop()\n"}},
        {"callfile dev/a.txt \"go(void)\"", 1, {}, {apart}, {"dev/a.txt has no function void go(void)()\n"}},
        // Each call builds the file afresh: its globals start again.
        {"callfile dev/count.txt count", 1, {1}, {countApart}, {}},
        {"callfile dev/count.txt count", 1, {1}, {countApart}, {}},
    };
    for (const Case &c : cases) {
        hooks.cheats = 0;
        s_commandRecorded.clear();
        out.prints.clear();
        out.warnings.clear();
        Cmd_Execute(c.command);
        EXPECT_EQ(hooks.cheats, c.cheats) << c.command;
        EXPECT_EQ(s_commandRecorded, c.recorded) << c.command;
        EXPECT_EQ(out.prints, c.prints) << c.command;
        EXPECT_EQ(out.warnings, c.warnings) << c.command;
    }
    // Files that do not build: each is refused with a warning naming it and
    // the compiler's complaint, and nothing of it runs.
    const struct {
        const char *command;
        const char *complaint;
    } refused[] = {
        {"callfile dev/usecore.txt go", "hello"},
        {"callfile dev/ref.txt go", "dev/ref.txt"},
    };
    // Prints and the cheat count are left unchecked here; what counts is that no function ran and
    // that the warnings carry the reason.
    for (const auto &r : refused) {
        s_commandRecorded.clear();
        out.warnings.clear();
        Cmd_Execute(r.command);
        EXPECT_TRUE(s_commandRecorded.empty()) << r.command;
        ASSERT_FALSE(out.warnings.empty()) << r.command;
        // The refusal and the compiler's message may arrive as separate warnings, so they are
        // joined before searching and their order does not matter.
        std::string all;
        for (const std::string &w : out.warnings) {
            all += w;
        }
        EXPECT_NE(all.find("not run"), std::string::npos) << r.command << ": " << all;
        EXPECT_NE(all.find(r.complaint), std::string::npos) << r.command << ": " << all;
    }
}

TEST_F(ScriptCommands, ScriptMemPrintsWholeKilobytes) {
    // Sampled before the command runs, so the comparison relies on the script heap not changing in
    // between.
    const int64_t usage = zavHeap::Usage(&g_heapScript);
    ASSERT_GT(usage, 0);
    Cmd_Execute("scriptmem");
    ASSERT_EQ(out.cprints.size(), 2u);
    EXPECT_EQ(out.cprints[0], (std::pair<uint32_t, std::string>{0xFFFFFF00u, "Script Memory Usage:\n"}));
    EXPECT_EQ(out.cprints[1].first, 0xFF00FFFFu);
    // The shift rounds down: 2047 bytes would print as 1kb.
    EXPECT_EQ(out.cprints[1].second, std::to_string(usage >> 10) + "kb\n");
    EXPECT_EQ(hooks.cheats, 0);

    // An empty heap.
    scriptManager.Shutdown();
    // Without this the indexes below would still refer to the first run's two lines.
    out.cprints.clear();
    Cmd_Execute("scriptmem");
    ASSERT_EQ(out.cprints.size(), 2u);
    EXPECT_EQ(out.cprints[1].second, "0kb\n");
}

// Two runs cover both directions of the switch. The command is silent and does not count as
// cheating.
TEST_F(ScriptCommands, StatScriptsToggles) {
    EXPECT_FALSE(scriptManager.m_bDrawGCStats);
    Cmd_Execute("statscripts");
    EXPECT_TRUE(scriptManager.m_bDrawGCStats);
    Cmd_Execute("statscripts");
    EXPECT_FALSE(scriptManager.m_bDrawGCStats);
    EXPECT_TRUE(out.prints.empty());
    EXPECT_TRUE(out.cprints.empty());
    EXPECT_EQ(hooks.cheats, 0);
}

TEST_F(ScriptCommands, PukeRunsALevelMapScriptAndMarksCheating) {
    LoadLevel();
    struct Case {
        int state;
        const char *command;
        int cheats;
        std::vector<int> recorded;
        std::vector<std::string> prints;
    };
    // The cases pin the order of the checks. The argument count comes first: a bare "puke" in
    // state 0 prints the usage, not the level message. The state comes next, then cheating is
    // marked, and the script number is looked up last, so "puke 9" still counts as a cheat.
    const Case cases[] = {
        {2, "puke 5", 1, {105}, {}},
        {2, "puke 0", 1, {100}, {}},
        {2, "puke abc", 1, {100}, {}},  // not a number: map script 0
        {2, "puke 9", 1, {}, {"puke: the level script has no map script 9\n"}},
        {2, "puke 1 2", 0, {}, {"puke <script number>\n"}},
        {2, "puke", 0, {}, {"puke <script number>\n"}},
        {1, "puke 5", 0, {}, {"puke: only in a level\n"}},
        {0, "puke", 0, {}, {"puke <script number>\n"}},
        {3, "puke 5", 0, {}, {"puke: only in a level\n"}},
    };
    for (const Case &c : cases) {
        hooks.state = c.state;
        hooks.cheats = 0;
        s_commandRecorded.clear();
        out.prints.clear();
        Cmd_Execute(c.command);
        EXPECT_EQ(hooks.cheats, c.cheats) << c.state << " " << c.command;
        EXPECT_EQ(s_commandRecorded, c.recorded) << c.state << " " << c.command;
        EXPECT_EQ(out.prints, c.prints) << c.state << " " << c.command;
    }
    scriptManager.ClearLevelScript();
}

// LoadLevel is not called, while the state stays at its default of 2. The command therefore gets
// past its checks and marks cheating before it finds nothing to run.
TEST_F(ScriptCommands, PukeWithoutALevelScriptDoesNothing) {
    Cmd_Execute("puke 5");
    EXPECT_TRUE(s_commandRecorded.empty());
    EXPECT_EQ(hooks.cheats, 1);
}

TEST_F(ScriptCommands, DumpMapScriptsWritesThePreprocessedLevel) {
    const std::string dump = m_dir / "scriptout.txt";
    LoadLevel();
    // The first load runs with the cvar at 0 and must leave no file; otherwise the later check
    // could be met by an old dump.
    EXPECT_FALSE(std::filesystem::exists(dump));
    scriptManager.ClearLevelScript();

    // Set before loading, because the dump is written during the load. The script number goes into
    // the function name: `$script 5` becomes mapscript_5_root.
    Cvar_Set("g_dumpmapscripts", "1");
    LoadLevel();
    ASSERT_TRUE(std::filesystem::exists(dump));
    EXPECT_EQ(ReadAll(dump),
              "void mapscript_0_root(zActor @instigator) { record(100); }\n"
              "void mapscript_5_root(zActor @instigator) { record(105); }\n");
    scriptManager.ClearLevelScript();
}

TEST_F(ScriptCommands, DumpMapScriptsInlinesIncludes) {
    Mount({{"maps/inc.txt", "// top\n#include \"maps/lib.txt\"\n$script 1 { $restart; }\n"},
           {"maps/lib.txt", "void lib() {}\n"}});
    Cvar_Set("g_dumpmapscripts", "1");
    // zavCatchFatal turns a fatal error into text, so a failed load shows up as a mismatch with
    // its message.
    EXPECT_EQ(zavCatchFatal([] { scriptManager.LoadLevelScript("maps/inc.txt"); }), "<no fatal error>");
    // The include line is replaced by the file's text. That text ends in a newline and the line's
    // own newline remains, hence the blank line after lib(). `$restart` becomes a delayed call of
    // the very function it stands in.
    EXPECT_EQ(ReadAll(m_dir / "scriptout.txt"),
              "// top\nvoid lib() {}\n\nvoid mapscript_1_root(zActor @instigator) { "
              "Game.CallDelayedMapScript(\"mapscript_1_root\", instigator, 0); }\n");
    scriptManager.ClearLevelScript();
}

}  // namespace

// The script manager: start-up and the core module, compile errors, calls and
// their nesting, script exceptions, loose script files, the preprocessor,
// level scripts and map script threads.
#include <cstring>

#include "framework/fatal.h"
#include "framework/memHeap.h"
#include "game/actor.h"
#include "game/gameLocal.h"
#include "renderer/renderUtils.h"
#include "scriptFixtures.h"

namespace {

std::vector<int> s_recorded;
void Record(int value) { s_recorded.push_back(value); }

// Reads the actor a waiting map script still holds.
void RecordHealth(zavActor *actor) { s_recorded.push_back(actor != nullptr ? actor->m_health : -1); }

void CallInner() { scriptManager->CallFunction("void inner(void)"); }

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

asIScriptEngine *Engine() { return scriptManagerLocal.Engine(); }

// Registrations the level scripts of these tests need: a stand-in zActor and
// the recorder.
void RegisterTestBindings() {
    Engine()->RegisterObjectType("zActor", 0, asOBJ_REF | asOBJ_NOCOUNT);
    Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(Record), asCALL_CDECL);
}

class ScriptManager : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        s_recorded.clear();
    }
};

TEST_F(ScriptManager, InitBuildsCoreAndRunsMain) {
    MountMain("int started = 0;\nvoid main(void) { started = 42; }\n");
    EXPECT_EQ(Init(), "<no fatal error>");
    ASSERT_NE(scriptManagerLocal.CoreModule(), nullptr);
    EXPECT_STREQ(scriptManagerLocal.CoreModule()->GetName(), "core");
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "started"), 42);
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
    EXPECT_EQ(zavScriptBinder::Failures(), 0);
}

// Registers the engine's types with two members this engine refuses: one
// before every group and one inside the vector type.
void RegisterWithRefusals() {
    zavScriptBinder b;
    b.GlobalFunction("void early(nosuchtype)", asFUNCTION(Record), asCALL_CDECL);
    zavRegisterEngineTypes();
    b.Method("zVec3", "float Length(", asMETHOD(zavVec3, Unit));
}

bool Warned(const ScriptRecordingSystem &rec, const std::string &part) {
    for (const std::string &w : rec.warnings) {
        if (Contains(w, part)) {
            return true;
        }
    }
    return false;
}

// A refused registration is a warning that names it; every other member is
// there, the core builds and runs, and only scripts using a refused member
// fail to build.
TEST_F(ScriptManager, ARefusedRegistrationIsAWarningAndOnlyItsUsersFail) {
    MountMain("int n = 0;\nvoid main() { zVec3 v(1, 2, 3); n = int(v.x + v.y + v.z); }\n");
    scriptManagerLocal.SetTypeRegistration(RegisterWithRefusals);
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "n"), 6);

    EXPECT_TRUE(Warned(rec, "Script registration refused (invalid declaration): function void early(nosuchtype)"));
    EXPECT_TRUE(Warned(rec, "method zVec3: float Length("));
    EXPECT_EQ(zavScriptBinder::Refused().size(), 0u);   // the pass that counts had none

    asIScriptModule *module = nullptr;
    EXPECT_NE(BuildModule("usesEarly", "void f() { early(1); }", &module), "<no fatal error>");
    EXPECT_EQ(BuildModule("others", "float f() { zVec3 v(3, 4, 0); return v.x + Math::Fabs(-1.0f); }\n"
                                    "int g() { int[] a = {1, 2}; return a.length(); }",
                          &module),
              "<no fatal error>");
}

TEST_F(ScriptManager, MissingMainFileAndMissingMainFunctionAreNotErrors) {
    EXPECT_EQ(Init(), "<no fatal error>");
    ASSERT_NE(scriptManagerLocal.CoreModule(), nullptr);
    EXPECT_EQ(scriptManagerLocal.CoreModule()->GetFunctionCount(), 0u);
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
    scriptManagerLocal.Shutdown();

    MountMain("void notMain() {}\n");
    EXPECT_EQ(Init(), "<no fatal error>");
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
}

TEST_F(ScriptManager, GameConstants) {
    MountMain(
        "float a, b, c, d, e;\n"
        "void main() { a = GAME_FRAME_TIME; b = GAME_DELTA_TIME; c = GAME_FRAME_UNIT;"
        " d = GAME_SECONDS; e = GAME_SCALE; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    struct Case {
        const char *name;
        float value;
    };
    const Case cases[] = {{"a", 0.25f}, {"b", 1.0f / 60.0f}, {"c", 4.0f}, {"d", 1.0f / 15.0f}, {"e", 10.24f}};
    for (const Case &c : cases) {
        EXPECT_EQ(Global<float>(scriptManagerLocal.CoreModule(), c.name), c.value) << c.name;
    }
    // They are read-only.
    asIScriptModule *module = nullptr;
    EXPECT_TRUE(Contains(BuildModule("w", "void f() { GAME_SCALE = 1; }", &module), "w (1, "));
}

TEST_F(ScriptManager, ScriptObjectInterfacesAreRegistered) {
    MountMain(
        "class W : ScriptObjectWeapon { void OnBeginFire() {} void OnFire() {} void OnEndFire() {}"
        " void OnLower() {} void OnRaise() {} void OnHoldster() {} }\n"
        "class O : ScriptObject { void OnTick() {} void OnSpawn() {} }\n"
        "class P : ScriptObjectPlayer {}\n");
    EXPECT_EQ(Init(), "<no fatal error>");
    EXPECT_EQ(zavScriptBinder::Failures(), 0);
}

// --- Compile errors ---

TEST_F(ScriptManager, CoreErrorOutsideDeveloperModeIsFatalWithFirstLine) {
    MountMain("void main() {\n  int x = ;\n  undefinedCall();\n}\n");
    const std::string message = Init();
    EXPECT_EQ(message.rfind("main (2, ", 0), 0u) << message;
    EXPECT_EQ(message.find("undefinedCall"), std::string::npos) << message;
    EXPECT_TRUE(rec.questions.empty());
}

TEST_F(ScriptManager, WarningsCountAsErrors) {
    MountMain("void main() { int x = 1; { int x = 2; } }\n");
    const std::string message = Init();
    EXPECT_TRUE(Contains(message, "Warnings are treated as errors")) << message;
}

TEST_F(ScriptManager, CoreErrorInDeveloperModeAsksAndRebuildsMendedFiles) {
    cv_developer.Set("1");
    MountMain("int v = 0;\nvoid main() { v = ; }\n");
    rec.answer = [this] {
        MountMain("int v = 0;\nvoid main() { v = 5; }\n");
        return 0;  // yes
    };
    ASSERT_EQ(Init(), "<no fatal error>");
    ASSERT_EQ(rec.questions.size(), 1u);
    const std::string &q = rec.questions[0];
    EXPECT_EQ(q.rfind("main (2, ", 0), 0u) << q;
    // The error lines, an empty line, the question.
    EXPECT_EQ(q.substr(q.size() - 13), "\n\n\nRecompile?");
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "v"), 5);
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
}

TEST_F(ScriptManager, CoreErrorInDeveloperModeAnsweredNoShutsDown) {
    cv_developer.Set("1");
    MountMain("void main() { x; }\n");
    rec.answer = [] { return 1; };
    Init();
    EXPECT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.shutdowns, 1);
}

TEST_F(ScriptManager, CoreErrorWithoutAnAnswerIsFatalInsteadOfAskingForEver) {
    cv_developer.Set("1");
    MountMain("void main() { x; }\n");
    rec.answer = [] { return -1; };
    const std::string message = Init();
    EXPECT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(message.rfind("main (1, ", 0), 0u) << message;
    EXPECT_FALSE(Contains(message, "Recompile?"));
}

TEST_F(ScriptManager, CompileMessagesOfLaterModulesAreFatalInDeveloperModeToo) {
    cv_developer.Set("1");
    ASSERT_EQ(Init(), "<no fatal error>");
    asIScriptModule *module = nullptr;
    const std::string message = BuildModule("later", "void f() { nothing(); }", &module);
    EXPECT_EQ(message.rfind("later (1, ", 0), 0u) << message;
    // The next build is clean again.
    EXPECT_EQ(BuildModule("later2", "void f() {}", &module), "<no fatal error>");
}

// --- Calls ---

TEST_F(ScriptManager, CallFunctionRunsCoreFunctionsAndIgnoresMissingOnes) {
    MountMain("int n = 0;\nvoid bump(void) { n++; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    scriptManager->CallFunction("void bump(void)");
    scriptManager->CallFunction("void bump()");
    scriptManager->CallFunction("void missing(void)");
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "n"), 2);
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(ScriptManager, PrepareAndExecuteWithArguments) {
    MountMain("int twice(int v) { return v * 2; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_FALSE(scriptManager->PrepareFunction(nullptr));
    EXPECT_FALSE(scriptManager->PrepareFunctionByDecl("int absent(int)"));
    ASSERT_TRUE(scriptManager->PrepareFunctionByDecl("int twice(int)"));
    scriptManager->Context()->SetArgDWord(0, 21);
    EXPECT_TRUE(scriptManager->Execute());
    EXPECT_EQ(scriptManager->Context()->GetReturnDWord(), 42u);
}

TEST_F(ScriptManager, NestedCallReturnsToOuterCallWithStateIntact) {
    MountMain("int inner_calls = 0;\nvoid inner(void) { int a = 100; inner_calls += a / 100; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    Engine()->RegisterGlobalFunction("void callInner()", asFUNCTION(CallInner), asCALL_CDECL);
    Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(Record), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("outer",
                          "int outer(int v) { int local = v + 1; callInner(); record(local);"
                          " callInner(); return local * 10; }",
                          &module),
              "<no fatal error>");
    ASSERT_TRUE(scriptManager->PrepareFunction(module->GetFunctionByDecl("int outer(int)")));
    scriptManager->Context()->SetArgDWord(0, 4);
    EXPECT_TRUE(scriptManager->Execute());
    EXPECT_EQ(scriptManager->Context()->GetReturnDWord(), 50u);
    EXPECT_EQ(s_recorded, std::vector<int>{5});
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "inner_calls"), 2);
    EXPECT_FALSE(scriptManager->Context()->IsNested());
}

TEST_F(ScriptManager, ExceptionOnMainContextIsFatalWithFullText) {
    MountMain(
        "class C { int v; }\n"
        "void boom(void) {\n"
        "  C@ c;\n"
        "  c.v = 1;\n"
        "}\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    const std::string message = zavCatchFatal([] { scriptManager->CallFunction("void boom(void)"); });
    EXPECT_EQ(message.rfind("Script exception has occured:\nException: Null pointer access\nFunction: boom\nLine: 4\n"
                            "Column: ",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.substr(message.size() - 14), "\nSection: main");
    // The main context is usable afterwards.
    EXPECT_TRUE(scriptManager->PrepareFunctionByDecl("void boom(void)"));
    scriptManager->Context()->Unprepare();
}

TEST_F(ScriptManager, ExceptionInMainIsFatal) {
    MountMain("void main() { int z = 0; int x = 1 / z; }\n");
    const std::string message = Init();
    EXPECT_TRUE(Contains(message, "Exception: Divide by zero\nFunction: main\nLine: 1\n")) << message;
}

// A fatal handler that keeps every message, so the first of a chain can be read.
std::vector<std::string> s_fatals;
[[noreturn]] void KeepFatal(const char *message) {
    s_fatals.push_back(message);
    throw zavFatalException(message);
}

TEST_F(ScriptManager, ExceptionInNestedCallbackIsFatalWithItsOwnText) {
    MountMain("class C { int v; }\nvoid inner(void) {\n  C@ c;\n  c.v = 2;\n}\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    Engine()->RegisterGlobalFunction("void callInner()", asFUNCTION(CallInner), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("outer", "void outer() { callInner(); }", &module), "<no fatal error>");
    s_fatals.clear();
    zavFatalHandler previous = zavSetFatalHandler(KeepFatal);
    try {
        if (scriptManager->PrepareFunction(module->GetFunctionByDecl("void outer()"))) {
            scriptManager->Execute();
        }
    } catch (const zavFatalException &) {
    }
    zavSetFatalHandler(previous);
    ASSERT_FALSE(s_fatals.empty());
    EXPECT_EQ(s_fatals[0].rfind("Script exception has occured:\nException: Null pointer access\nFunction: inner\n"
                                "Line: 4\n",
                                0),
              0u)
        << s_fatals[0];
}

// --- Loose script files ---

class ScriptFiles : public ScriptManager {
protected:
    void SetUp() override {
        ScriptManager::SetUp();
        Cvar_Set("zf_basepath", m_dir.path.c_str());
        MountMain("int core_value = 3;\n");
        ASSERT_EQ(Init(), "<no fatal error>");
        Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(Record), asCALL_CDECL);
    }
    void TearDown() override {
        Cvar_Set("zf_basepath", "");
        ScriptManager::TearDown();
    }
    void Write(const std::string &name, const std::string &text) { WriteAll(m_dir / name, text); }

    zavScratchDir m_dir;
};

TEST_F(ScriptFiles, RunsAFunctionAndBuildsAfreshEachTime) {
    Write("dev/test.txt", "int calls = 0;\nvoid go(void) { calls++; record(calls); }\n");
    scriptManager->CallFileFunction("dev/test.txt", "void go(void)");
    scriptManager->CallFileFunction("dev/test.txt", "void go(void)");
    EXPECT_EQ(s_recorded, (std::vector<int>{1, 1}));
    EXPECT_EQ(Engine()->GetModule("test", asGM_ONLY_IF_EXISTS), nullptr);
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(ScriptFiles, Warnings) {
    Write("a.txt", "void go(void) { record(1); }\n");
    struct Case {
        const char *file;
        const char *decl;
        const char *warning;
    };
    const Case cases[] = {
        {"missing.txt", "void go(void)", "No file named missing.txt\n"},
        {"a.txt", "void other(void)", "No function declared as void other(void)\n"},
        {"../a.txt", "void go(void)", "zavPakFile::ReadLooseFile: refusing ../a.txt\n"},
    };
    for (const Case &c : cases) {
        rec.warnings.clear();
        scriptManager->CallFileFunction(c.file, c.decl);
        ASSERT_FALSE(rec.warnings.empty()) << c.file;
        EXPECT_EQ(rec.warnings[0], c.warning);
    }
    EXPECT_TRUE(s_recorded.empty());
    // After a failure the same file still builds and runs.
    scriptManager->CallFileFunction("a.txt", "void go(void)");
    EXPECT_EQ(s_recorded, std::vector<int>{1});
}

TEST_F(ScriptFiles, AFileNamedLikeALoadedModuleLeavesThatModuleAlone) {
    Write("core.txt", "void go(void) { record(9); }\n");
    asIScriptModule *core = scriptManagerLocal.CoreModule();
    scriptManager->CallFileFunction("core.txt", "void go(void)");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(s_recorded.empty());
    EXPECT_EQ(Engine()->GetModule("core", asGM_ONLY_IF_EXISTS), core);
    EXPECT_EQ(Global<int>(core, "core_value"), 3);
}

TEST_F(ScriptFiles, CompileErrorIsFatalAndTheModuleIsGone) {
    Write("bad.txt", "void go(void) { nope(); }\n");
    const std::string message = zavCatchFatal([] { scriptManager->CallFileFunction("bad.txt", "void go(void)"); });
    EXPECT_EQ(message.rfind("externalSection (1, ", 0), 0u) << message;
    EXPECT_EQ(Engine()->GetModule("bad", asGM_ONLY_IF_EXISTS), nullptr);
}

TEST_F(ScriptFiles, ExceptionIsFatal) {
    Write("ex.txt", "void go(void) { int z = 0; record(1 / z); }\n");
    const std::string message = zavCatchFatal([] { scriptManager->CallFileFunction("ex.txt", "void go(void)"); });
    EXPECT_TRUE(Contains(message, "Exception: Divide by zero\nFunction: go\nLine: 1\n")) << message;
    EXPECT_TRUE(Contains(message, "\nSection: externalSection")) << message;
    EXPECT_EQ(Engine()->GetModule("ex", asGM_ONLY_IF_EXISTS), nullptr);
}

// --- Preprocessor ---

class Preprocessor : public ScriptManager {
protected:
    void SetUp() override {
        ScriptManager::SetUp();
        ASSERT_EQ(Init(), "<no fatal error>");
    }
    // The whole preprocessed text of a level script file, or the
    // preprocessor's fatal message (the build's own errors are not wanted).
    std::string Process(const std::string &file) {
        const std::string message = zavCatchFatal([&] { scriptManagerLocal.LoadLevelScript(file.c_str()); });
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        scriptManagerLocal.ClearLevelScript();
        if (message.rfind(file + " : ", 0) == 0) {
            return message;
        }
        return scriptManagerLocal.ScriptBuffer().c_str();
    }
};

TEST_F(Preprocessor, Directives) {
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"$script 3 {\n  $restart;\n}\n",
         "void mapscript_3_root(zActor @instigator) {\n  Game.CallDelayedMapScript(\"mapscript_3_root\", instigator, "
         "0);\n}\n"},
        {"$script 7{}", "void mapscript_7_root(zActor @instigator){}"},
        {"x $  other y", "x $other y"},
        {"plain text; // $script 2\n", "plain text; // void mapscript_2_root(zActor @instigator)\n"},
        {"a\x7f" "b", "ab"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "scripts/pp" + std::to_string(n++) + ".txt";
        Mount({{name, c.text}});
        EXPECT_EQ(Process(name), c.expected) << c.text;
    }
}

TEST_F(Preprocessor, FatalDirectives) {
    struct Case {
        const char *text;
        const char *part;
    };
    const Case cases[] = {
        {"#define X 1\n", "zavScriptManagerLocal::ProcessScript: unknown token: define\n"},
        {"// # not an include\n", "zavScriptManagerLocal::ProcessScript: unknown token: not\n"},
        {"#include other\n", "Expected a string, but found: other"},
        {"$script x {}", "x is not a number"},
        {"$script 1 { $restart }", "Expected a semicolon, but found: }"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "scripts/bad" + std::to_string(n++) + ".txt";
        Mount({{name, c.text}});
        const std::string message = Process(name);
        EXPECT_EQ(message.rfind(name + " : ", 0), 0u) << message;
        EXPECT_TRUE(Contains(message, c.part)) << message;
    }
}

TEST_F(Preprocessor, IncludesAreInlinedOnceWhereTheyStand) {
    Mount({{"scripts/top.txt", "A\n#include \"scripts/lib.txt\"\nB\n#include \"scripts/other.txt\"\nC\n"},
           {"scripts/lib.txt", "lib\n"},
           {"scripts/other.txt", "other\n#include \"lib.txt\"\n"}});
    EXPECT_EQ(Process("scripts/top.txt"), "A\nlib\n\nB\nother\n\n\nC\n");
}

TEST_F(Preprocessor, SelfIncludeEndsAtTheParsersNestingLimit) {
    Mount({{"scripts/loop.txt", "#include \"scripts/loop.txt\"\n"}});
    EXPECT_TRUE(Contains(Process("scripts/loop.txt"), "Reached max number of nested lexers"));
}

TEST_F(Preprocessor, CoreModuleGetsOneSectionPerFile) {
    scriptManagerLocal.Shutdown();
    Mount({{"scripts/main.txt", "#include \"scripts/util.txt\"\nint m = twice(2);\n"},
           {"scripts/util.txt", "int twice(int v) { return v * 2; }\n"}});
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "m"), 4);
    asIScriptFunction *twice = scriptManagerLocal.CoreModule()->GetFunctionByName("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(twice->GetScriptSectionName(), "util");
}

// --- Level scripts and map script threads ---

class MapScripts : public ScriptManager {
protected:
    void SetUp() override {
        ScriptManager::SetUp();
        ASSERT_EQ(Init(), "<no fatal error>");
        RegisterTestBindings();
    }
    bool Load(const std::string &text) {
        Mount({{"maps/level.txt", text}});
        return scriptManager->LoadLevelScript("maps/level.txt");
    }
    int Count() { return Global<int>(scriptManagerLocal.LevelModule(), "count"); }
    void Update(int n) {
        for (int i = 0; i < n; i++) {
            scriptManager->UpdateScriptThreads();
        }
    }
};

TEST_F(MapScripts, LoadLevelScript) {
    EXPECT_FALSE(scriptManager->LoadLevelScript(""));
    EXPECT_FALSE(scriptManager->LoadLevelScript("maps/none.txt"));
    EXPECT_EQ(scriptManagerLocal.LevelModule(), nullptr);
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { count++; }\n"));
    ASSERT_NE(scriptManagerLocal.LevelModule(), nullptr);
    EXPECT_NE(scriptManagerLocal.LevelModule()->GetFunctionByDecl("void mapscript_1_root(zActor@)"), nullptr);
    scriptManager->ClearLevelScript();
    EXPECT_EQ(scriptManagerLocal.LevelModule(), nullptr);
}

TEST_F(MapScripts, CompileErrorIsFatalEvenInDeveloperMode) {
    cv_developer.Set("1");
    std::string message = zavCatchFatal([&] { Load("$script 1 { nope(); }\n"); });
    EXPECT_EQ(message.rfind("level (1, ", 0), 0u) << message;
}

TEST_F(MapScripts, DelaysCountInTicks) {
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { count++; delay(0.5); count++; delay(1.0); count++;"
                     " delay(0); count++; }\n"));
    scriptManager->CallDelayedMapScript(1, nullptr, 0.0f);
    EXPECT_EQ(Count(), 0);
    Update(1);
    EXPECT_EQ(Count(), 1);
    Update(29);
    EXPECT_EQ(Count(), 1);
    Update(1);
    EXPECT_EQ(Count(), 2);
    Update(60);
    EXPECT_EQ(Count(), 2);
    Update(1);
    EXPECT_EQ(Count(), 3);
    Update(1);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 1);
    Update(1);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 0);
}

TEST_F(MapScripts, ScriptZeroRunsAtOnceOthersWait) {
    ASSERT_TRUE(Load("int count = 0;\n$script 0 { count += 1; }\n$script 4 { count += 10; }\n"));
    scriptManager->CallDelayedMapScript(0, nullptr, 5.0f);
    EXPECT_EQ(Count(), 1);
    scriptManager->CallDelayedMapScript(4, nullptr, 5.0f);
    Update(299);
    EXPECT_EQ(Count(), 1);
    Update(1);
    EXPECT_EQ(Count(), 11);
    scriptManager->CallMapScript(4, nullptr);
    EXPECT_EQ(Count(), 21);
}

TEST_F(MapScripts, HaltMatchesThePrefix) {
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { delay(0); count += 1; }\n$script 11 { delay(0); count += 10; }\n"));
    scriptManager->CallMapScript(1, nullptr);
    scriptManager->CallMapScript(11, nullptr);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 2);
    scriptManager->HaltMapScript(1);
    Update(1);
    EXPECT_EQ(Count(), 10);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 1);
}

TEST_F(MapScripts, ExceptionEndsOnlyTheThread) {
    ASSERT_TRUE(Load("int count = 0;\nclass C { int v; }\n$script 2 { C@ c; count++; c.v = 1; count++; }\n"));
    EXPECT_EQ(zavCatchFatal([] { scriptManager->CallMapScript(2, nullptr); }), "<no fatal error>");
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], "Null pointer access");
    Update(1);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 0);
}

TEST_F(MapScripts, MissingScriptHaltsSilentlyAndClearFreesWaitingThreads) {
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { delay(10); count++; }\n"));
    scriptManager->CallMapScript(9, nullptr);
    scriptManager->CallMapScript(1, nullptr);
    scriptManager->CallDelayedMapScript(1, nullptr, 3.0f);
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 3);
    EXPECT_TRUE(rec.warnings.empty());
    scriptManager->ClearLevelScript();
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 0);
    // Nothing happens without a level.
    scriptManager->CallMapScript(1, nullptr);
    scriptManager->UpdateScriptThreads();
    EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 0);
}

bool Listed(const zavGameObject *obj) {
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->m_link.Next()) {
        if (o == obj) {
            return true;
        }
    }
    return false;
}

// An instigator removed while its map script waits stays alive (stale) until
// the thread lets it go, however the thread ends.
TEST_F(MapScripts, AWaitingThreadHoldsItsInstigatorThroughARemoval) {
    ASSERT_GE(Engine()->RegisterGlobalFunction("void recordHealth(zActor@)", asFUNCTION(RecordHealth), asCALL_CDECL),
              0);
    ASSERT_TRUE(Load("$script 1 { recordHealth(instigator); delay(0.5); recordHealth(instigator); }\n"
                     "$script 2 { delay(10); recordHealth(instigator); }\n"));
    struct Case {
        const char *name;
        int script;
        bool clearLevel;   // the level ends while the script waits
        std::vector<int> recorded;
    };
    const Case cases[] = {
        {"the script resumes and finishes", 1, false, {42, 42}},
        {"the script is halted", 2, false, {}},
        {"the level script is cleared", 2, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!scriptManagerLocal.LevelModule()) {
            ASSERT_TRUE(Load("$script 1 { recordHealth(instigator); delay(0.5); recordHealth(instigator); }\n"
                             "$script 2 { delay(10); recordHealth(instigator); }\n"));
        }
        s_recorded.clear();
        auto *actor = new zavActor;
        actor->CallSpawn();
        actor->m_health = 42;
        scriptManager->CallMapScript(c.script, actor);
        EXPECT_EQ(actor->RefCount(), 1);

        actor->Remove();
        zavGame::cLocal.UpdateGameObjects();
        ASSERT_TRUE(Listed(actor));   // held: not freed
        if (c.clearLevel) {
            scriptManager->ClearLevelScript();
        } else {
            if (c.script == 2) {
                scriptManager->HaltMapScript(2);
            }
            Update(31);
        }
        EXPECT_EQ(scriptManagerLocal.NumScriptThreads(), 0);
        EXPECT_EQ(s_recorded, c.recorded);
        EXPECT_EQ(actor->RefCount(), 0);
        zavGame::cLocal.UpdateGameObjects();
        EXPECT_FALSE(Listed(actor));   // let go: freed by the next object tick
    }
}

TEST_F(MapScripts, DelayOnTheMainContextDoesNotWait) {
    Engine()->RegisterGlobalFunction("void callInner()", asFUNCTION(CallInner), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("m", "void f() { record(1); delay(1); record(2); }", &module), "<no fatal error>");
    ASSERT_TRUE(scriptManager->PrepareFunction(module->GetFunctionByDecl("void f()")));
    scriptManager->Execute();
    EXPECT_EQ(s_recorded, (std::vector<int>{1, 2}));
}

// --- Shut-down and statistics ---

TEST_F(ScriptManager, ShutdownEmptiesTheScriptHeapAndInitWorksAgain) {
    MountMain("int n = 1;\nvoid main() { n = 2; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_GT(zavHeap::Usage(&g_heapScript), 0);
    scriptManagerLocal.Shutdown();
    EXPECT_TRUE(rec.Printed("Shutting down scripting system\n"));
    EXPECT_EQ(zavHeap::Usage(&g_heapScript), 0);
    EXPECT_EQ(scriptManagerLocal.Engine(), nullptr);
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_EQ(Global<int>(scriptManagerLocal.CoreModule(), "n"), 2);
}

TEST_F(ScriptManager, GCStatsOffDrawsNothing) {
    ASSERT_EQ(Init(), "<no fatal error>");
    zavRenderUtils::SetStatLineCursor(48.0f);
    scriptManagerLocal.m_bDrawGCStats = false;
    scriptManager->DrawGCStats();
    EXPECT_EQ(zavRenderUtils::GetStatLineCursor(), 48.0f);
}

}  // namespace

// The script manager: start-up and the core module, compile errors, calls and
// their nesting, script exceptions, loose script files, the preprocessor,
// level scripts and map script threads.
#include <algorithm>
#include <cstring>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "game/actors/actor.h"
#include "game/world/objectManager.h"
#include "renderer/renderUtils.h"
#include "script/scriptArray.h"
#include "script/scriptString.h"
#include "scriptFixtures.h"
#include "support/scratchBasePath.h"

namespace {

std::vector<int> s_recorded;
void Record(int value) { s_recorded.push_back(value); }

// Reads the actor a waiting map script still holds.
void RecordHealth(zavActor *actor) { s_recorded.push_back(actor != nullptr ? actor->Health() : -1); }

void CallInner() { scriptManager.CallFunction("void inner(void)"); }

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

asIScriptEngine *Engine() { return scriptManager.Engine(); }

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
    ASSERT_NE(scriptManager.CoreModule(), nullptr);
    EXPECT_STREQ(scriptManager.CoreModule()->GetName(), "core");
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "started"), 42);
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
    scriptManager.SetTypeRegistration(RegisterWithRefusals);
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "n"), 6);

    EXPECT_TRUE(Warned(rec, "Script registration refused (invalid declaration): function void early(nosuchtype)"));
    EXPECT_TRUE(Warned(rec, "method zVec3: float Length("));
    EXPECT_EQ(zavScriptBinder::Refused().Length(), 0u);  // the pass that counts had none

    asIScriptModule *module = nullptr;
    EXPECT_NE(BuildModule("usesEarly", "void f() { early(1); }", &module), "<no fatal error>");
    EXPECT_EQ(BuildModule("others",
                          "float f() { zVec3 v(3, 4, 0); return v.x + Math::Fabs(-1.0f); }\n"
                          "int g() { int[] a = {1, 2}; return a.length(); }",
                          &module),
              "<no fatal error>");
}

TEST_F(ScriptManager, MissingMainFileAndMissingMainFunctionAreNotErrors) {
    EXPECT_EQ(Init(), "<no fatal error>");
    ASSERT_NE(scriptManager.CoreModule(), nullptr);
    EXPECT_EQ(scriptManager.CoreModule()->GetFunctionCount(), 0u);
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
    scriptManager.Shutdown();

    MountMain("void notMain() {}\n");
    EXPECT_EQ(Init(), "<no fatal error>");
    EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
}

TEST_F(ScriptManager, GameTimeConstantsHaveTheirValuesInScripts) {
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
        EXPECT_EQ(Global<float>(scriptManager.CoreModule(), c.name), c.value) << c.name;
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
    EXPECT_EQ(message.rfind("scripts/main.txt (2, ", 0), 0u) << message;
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
    EXPECT_EQ(q.rfind("scripts/main.txt (2, ", 0), 0u) << q;
    // The error lines, an empty line, the question.
    EXPECT_EQ(q.substr(q.size() - 13), "\n\n\nRecompile?");
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "v"), 5);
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
    EXPECT_EQ(message.rfind("scripts/main.txt (1, ", 0), 0u) << message;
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
    scriptManager.CallFunction("void bump(void)");
    scriptManager.CallFunction("void bump()");
    scriptManager.CallFunction("void missing(void)");
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "n"), 2);
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(ScriptManager, PrepareAndExecuteWithArguments) {
    MountMain("int twice(int v) { return v * 2; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_FALSE(scriptManager.PrepareFunction(nullptr));
    EXPECT_FALSE(scriptManager.PrepareFunctionByDecl("int absent(int)"));
    ASSERT_TRUE(scriptManager.PrepareFunctionByDecl("int twice(int)"));
    scriptManager.Context()->SetArgDWord(0, 21);
    EXPECT_TRUE(scriptManager.Execute());
    EXPECT_EQ(scriptManager.Context()->GetReturnDWord(), 42u);
}

// Garbage in cycles is what only the collector frees: the calls that make it
// leave it all there, and the world steps' collection frees it, however much
// each step adds, in steps: a few a world step for each object held, at least
// GC_MIN_STEPS a world step (more while the clock allows).
TEST_F(ScriptManager, CyclicGarbageStaysThroughCallsAndGoesAtTheWorldSteps) {
    MountMain(
        "class Node { Node@ next; }\n"
        "void cycles(int n) { for (int i = 0; i < n; i++) { Node a; @a.next = a; } }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    auto held = [] {
        asUINT size = 0;
        Engine()->GetGCStatistics(&size);
        return size;
    };
    auto make = [](int n) {
        ASSERT_TRUE(scriptManager.PrepareFunctionByDecl("void cycles(int)"));
        scriptManager.Context()->SetArgDWord(0, static_cast<asDWORD>(n));
        ASSERT_TRUE(scriptManager.Execute());
    };
    const asUINT live = held();
    for (int call = 0; call < 20; call++) {
        make(300);
    }
    EXPECT_EQ(held(), live + 6000u) << "the calls collected garbage themselves";
    // Measured on the library: a cycle takes under nine steps an object.
    const unsigned worldSteps = 9 * (live + 6000u) / zavScriptManager::GC_MIN_STEPS + 1;
    unsigned step = 0;
    while (step < worldSteps && held() > live + 10u) {
        scriptManager.UpdateScriptThreads();
        step++;
    }
    EXPECT_LE(held(), live + 10u) << worldSteps << " world steps with 6000 cycles held";
    // Steps that each add less than the slack, and fewer objects than the
    // least a world step frees: what is held stays within twice the slack
    // above what lives, and a cycle's worth.
    asUINT most = 0;
    for (int s = 0; s < 400; s++) {
        make(50);
        scriptManager.UpdateScriptThreads();
        most = std::max(most, held());
    }
    EXPECT_LE(most, live + 3 * zavScriptManager::GC_SLACK);
}

// A list of script objects dropped at once goes in steps, not in one
// world step: the collector's whole cycle takes it time that grows with the
// square of the list; its steps take a few an object.
TEST_F(ScriptManager, ALongDroppedListGoesOverWorldStepsInTimeLinearInIt) {
    MountMain(
        "class Node { Node@ next; }\n"
        "Node@ head;\n"
        "void build(int n) { for (int i = 0; i < n; i++) { Node a; @a.next = head; @head = a; } }\n"
        "void drop() { @head = null; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    asUINT live = 0;
    Engine()->GetGCStatistics(&live);
    ASSERT_TRUE(scriptManager.PrepareFunctionByDecl("void build(int)"));
    scriptManager.Context()->SetArgDWord(0, 80000);
    ASSERT_TRUE(scriptManager.Execute());
    ASSERT_TRUE(scriptManager.PrepareFunctionByDecl("void drop()"));
    ASSERT_TRUE(scriptManager.Execute());
    const unsigned worldSteps = 9 * 80000 / zavScriptManager::GC_MIN_STEPS + 8;
    asUINT size = 0;
    unsigned step = 0;
    do {
        scriptManager.UpdateScriptThreads();
        Engine()->GetGCStatistics(&size);
    } while (++step < worldSteps && size > live + 10u);
    EXPECT_LE(size, live + 10u) << "after " << step << " world steps";
}

// Objects whose destructor never ends, met every way the game meets them:
// as garbage the world steps collect, released one by one by engine code (an
// actor's script object as the actor goes), released inside a script's call.
// The first destructor of the class that runs past the line budget spends
// it, once: the class's destructors are not run again for the level (one
// warning names the class), the objects are freed all the same, and a world
// step after that spends no script lines on them. Another class's destructor
// met in the same world step runs at the next with a budget of its own. The
// next level runs the class's destructors again.
TEST_F(ScriptManager, ALoopingDestructorSpendsItsBudgetOnceForItsClass) {
    MountMain(
        "int spins = 0;\n"
        "int fine = 0;\n"
        "class Held { ~Held() { while (true) { spins++; } } }\n"
        "class Cycle { Cycle@ self; ~Cycle() { while (true) { spins++; } } }\n"
        "class Fine { Fine@ self; ~Fine() { fine++; } }\n"
        "Held@[] kept;\n"
        "void garbage(int n) { for (int i = 0; i < n; i++) { Cycle a; @a.self = a; Fine f; @f.self = f; } }\n"
        "void keep(int n) { for (int i = 0; i < n; i++) { kept.insertLast(Held()); } }\n"
        "int drop() { kept.resize(0); return 7; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    constexpr uint32_t BUDGET = 20000;
    scriptManager.SetLineBudget(BUDGET);
    asIScriptModule *core = scriptManager.CoreModule();
    int &spins = Global<int>(core, "spins");
    int &fine = Global<int>(core, "fine");
    auto *kept = static_cast<zavScriptArray *>(core->GetAddressOfGlobalVar(core->GetGlobalVarIndexByName("kept")));
    asITypeInfo *held = core->GetTypeInfoByName("Held");
    ASSERT_NE(held, nullptr);
    auto call = [](const char *decl, int n) {
        EXPECT_TRUE(scriptManager.PrepareFunctionByDecl(decl)) << decl;
        if (n >= 0) {
            scriptManager.Context()->SetArgDWord(0, static_cast<asDWORD>(n));
        }
        return scriptManager.Execute();
    };
    auto collected = [] {
        asUINT size = 0;
        Engine()->GetGCStatistics(&size);
        return size;
    };
    auto cutWarnings = [&](const char *className) {
        const std::string said = std::string("a destructor of class ") + className + " ran past its budget";
        return std::count_if(rec.warnings.begin(), rec.warnings.end(), [&](const std::string &w) {
            return Contains(w, said) && Contains(w, "scripts/main.txt");
        });
    };
    auto releaseByEngine = [&] {
        for (int i = 0; i < 300; i++) {
            Engine()->ReleaseScriptObject(Engine()->CreateScriptObject(held), held);
        }
    };

    struct Way {
        const char *name;
        const char *className;
        std::function<void()> meet;
    };
    const Way ways[] = {
        {"garbage the world steps collect", "Cycle",
         [&] {
             const asUINT live = collected();
             const int fineBefore = fine;
             ASSERT_TRUE(call("void garbage(int)", 1000));  // past the slack: a whole cycle
             // Enough world steps for the whole cycle's steps (under ten an
             // object, at least GC_MIN_STEPS a world step), so that it ends
             // before the next garbage comes.
             const unsigned steps = 10 * (collected() + 64) / zavScriptManager::GC_MIN_STEPS + 8;
             int spending = 0;
             for (unsigned step = 0; step < steps; step++) {
                 const int before = spins;
                 scriptManager.UpdateScriptThreads();
                 spending += spins != before ? 1 : 0;
             }
             EXPECT_LE(spending, 1) << "world steps that spent lines on the class's destructors";
             EXPECT_LE(collected(), live + 10) << "the garbage was not freed";
             EXPECT_EQ(fine - fineBefore, 1000) << "destructors of another class were skipped";
         }},
        {"released by engine code, one by one", "Held", releaseByEngine},
        {"released inside a script's call", "Held",
         [&] {
             ASSERT_TRUE(call("void keep(int)", 300));
             // Aborted, as a call that spends its budget in a destructor is.
             EXPECT_FALSE(call("int drop()", -1));
             EXPECT_EQ(kept->length(), 0u);
         }},
    };
    for (int level = 0; level < 2; level++) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(way.name) + (level == 0 ? "" : ", next level"));
            scriptManager.ClearLevelScript();
            spins = 0;
            rec.warnings.clear();
            way.meet();
            const int once = spins;
            EXPECT_GE(once, static_cast<int>(BUDGET) / 4) << "the first looping destructor did not run";
            way.meet();
            EXPECT_LE(spins, once + 2) << "the class's destructors ran again";
            EXPECT_EQ(cutWarnings(way.className), 1);
        }
    }
    // A release inside a call after the class was cut aborts the call at
    // once, with a warning.
    releaseByEngine();
    ASSERT_TRUE(call("void keep(int)", 300));
    const int before = spins;
    const size_t warned = rec.warnings.size();
    EXPECT_FALSE(call("int drop()", -1));
    EXPECT_EQ(spins, before);
    ASSERT_EQ(rec.warnings.size(), warned + 1);
    EXPECT_TRUE(Contains(rec.warnings.back(), "function ~Held")) << rec.warnings.back();
    EXPECT_EQ(kept->length(), 0u);
    scriptManager.SetLineBudget(0);
}

// A sort is one line of script but n log n steps of native work: past the
// line budget (STEPS_PER_LINE steps a line) it stops with every element
// still there, the call is aborted and one warning names the call; under a
// budget that holds it, it ends sorted.
TEST_F(ScriptManager, ASortPastTheLineBudgetStopsNamingTheCall) {
    MountMain(
        "int[] a;\n"
        "void fill(int n) { a.resize(0); uint s = 1; for (int i = 0; i < n; i++) { s = s * 1664525 + 1013904223; "
        "a.insertLast(int(s >> 4)); } }\n"
        "int sortThem() { a.sortAsc(); return 7; }\n"
        "int64 sum() { int64 t = 0; for (uint i = 0; i < a.length(); i++) t += a[i]; return t; }\n"
        "bool ordered() { for (uint i = 1; i < a.length(); i++) { if (a[i - 1] > a[i]) return false; } return true; "
        "}\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    asIScriptModule *core = scriptManager.CoreModule();
    auto run = [&](const char *decl, int n) {
        EXPECT_TRUE(scriptManager.PrepareFunctionByDecl(decl)) << decl;
        if (n >= 0) {
            scriptManager.Context()->SetArgDWord(0, static_cast<asDWORD>(n));
        }
        return scriptManager.Execute();
    };
    auto *a = static_cast<zavScriptArray *>(core->GetAddressOfGlobalVar(core->GetGlobalVarIndexByName("a")));
    constexpr int N = 200000;
    ASSERT_TRUE(run("void fill(int)", N));
    ASSERT_TRUE(run("int64 sum()", -1));
    const asQWORD total = scriptManager.Context()->GetReturnQWord();
    // 200,000 ints take about 200,000 * 18 steps; 10,000 lines are 640,000.
    scriptManager.SetLineBudget(10000);
    rec.warnings.clear();
    EXPECT_FALSE(run("int sortThem()", -1)) << "the sort ran to its end";
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(Contains(rec.warnings[0], "array.sortAsc stopped, more than 10000 lines in one call"))
        << rec.warnings[0];
    EXPECT_TRUE(Contains(rec.warnings[0], "scripts/main.txt")) << rec.warnings[0];
    scriptManager.SetLineBudget(0);
    ASSERT_EQ(a->length(), asUINT(N));
    ASSERT_TRUE(run("int64 sum()", -1));
    EXPECT_EQ(scriptManager.Context()->GetReturnQWord(), total) << "elements lost or doubled by the stop";
    ASSERT_TRUE(run("bool ordered()", -1));
    EXPECT_EQ(scriptManager.Context()->GetReturnByte(), 0) << "the stopped sort had ended";
    ASSERT_TRUE(run("int sortThem()", -1));
    ASSERT_TRUE(run("bool ordered()", -1));
    EXPECT_NE(scriptManager.Context()->GetReturnByte(), 0);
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
    ASSERT_TRUE(scriptManager.PrepareFunction(module->GetFunctionByDecl("int outer(int)")));
    scriptManager.Context()->SetArgDWord(0, 4);
    EXPECT_TRUE(scriptManager.Execute());
    EXPECT_EQ(scriptManager.Context()->GetReturnDWord(), 50u);
    EXPECT_EQ(s_recorded, std::vector<int>{5});
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "inner_calls"), 2);
    EXPECT_FALSE(scriptManager.Context()->IsNested());
}

TEST_F(ScriptManager, ExceptionOnMainContextIsAWarningWithFullText) {
    MountMain(
        "class C { int v; }\n"
        "void boom(void) {\n"
        "  C@ c;\n"
        "  c.v = 1;\n"
        "}\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    bool finished = true;
    EXPECT_EQ(zavCatchFatal([&] { finished = scriptManager.CallFunction("void boom(void)"); }), "<no fatal error>");
    EXPECT_FALSE(finished);
    ASSERT_EQ(rec.warnings.size(), 1u);
    const std::string &message = rec.warnings[0];
    EXPECT_EQ(message.rfind("Script exception has occured:\nException: Null pointer access\nFunction: boom\nLine: 4\n"
                            "Column: ",
                            0),
              0u)
        << message;
    EXPECT_TRUE(Contains(message, "\nSection: main (scripts/main.txt)\n")) << message;
    // The main context is usable afterwards.
    EXPECT_TRUE(scriptManager.PrepareFunctionByDecl("void boom(void)"));
    scriptManager.Context()->Unprepare();
}

// A string grown past the script string's limit, by doubling, appending or
// adding a number, is a script exception naming the script; the string stays
// as it was and the game goes on.
TEST_F(ScriptManager, AStringGrownTooLongIsAScriptException) {
    MountMain(
        "int doublings = 0;\n"
        "int appends = 0;\n"
        "void grow(void) {\n"
        "  zStr s = \"0123456789abcdef\";\n"
        "  for (int i = 0; i < 40; i++) {\n"
        "    s += s;\n"
        "    doublings++;\n"
        "  }\n"
        "}\n"
        "void sum(void) {\n"
        "  zStr s = \"0123456789abcdef\";\n"
        "  for (int i = 0; i < 40; i++) { s = s + s; doublings++; }\n"
        "}\n"
        "void number(void) {\n"
        "  zStr s = \"0123456789abcdef\";\n"
        "  for (int i = 0; i < 20; i++) { s += s; }\n"
        "  for (int i = 0; i < 40; i++) { s = s + 123456789; appends++; }\n"
        "}\n"
        "void fine(void) { zStr s = \"a\"; s += s; s = s + 1; doublings = s.IndexOf(\"1\"); }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    // Twenty doublings of 16 characters reach the limit, and stay inside it.
    ASSERT_EQ(16 << 20, zavScriptString::MAX_LENGTH);
    struct Case {
        const char *decl;
        const char *function;
        int line;
        int doublings;
    };
    const Case cases[] = {
        {"void grow(void)", "grow", 6, 20},
        {"void sum(void)", "sum", 12, 20},
        {"void number(void)", "number", 17, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decl);
        rec.warnings.clear();
        Global<int>(scriptManager.CoreModule(), "doublings") = 0;
        Global<int>(scriptManager.CoreModule(), "appends") = 0;
        bool finished = true;
        EXPECT_EQ(zavCatchFatal([&] { finished = scriptManager.CallFunction(c.decl); }), "<no fatal error>");
        EXPECT_FALSE(finished);
        ASSERT_EQ(rec.warnings.size(), 1u);
        const std::string &message = rec.warnings[0];
        EXPECT_TRUE(Contains(message, "Exception: String longer than " + std::to_string(zavScriptString::MAX_LENGTH) +
                                          " characters\nFunction: " + c.function + "\nLine: " + std::to_string(c.line) +
                                          "\n"))
            << message;
        EXPECT_TRUE(Contains(message, "\nSection: main (scripts/main.txt)\n")) << message;
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "doublings"), c.doublings);
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "appends"), 0);
    }
    // The next call runs.
    rec.warnings.clear();
    EXPECT_TRUE(scriptManager.CallFunction("void fine(void)"));
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "doublings"), 2);
    EXPECT_TRUE(rec.warnings.empty());
}

// What a mod's main() may do wrong: each is a warning naming the file and the
// function, and start-up goes on.
TEST_F(ScriptManager, AFailingMainIsAWarningAndStartUpGoesOn) {
    scriptManager.SetLineBudget(100000);
    const struct {
        const char *name;
        const char *text;
        const char *warning;
    } cases[] = {
        {"exception", "void main() { int z = 0; int x = 1 / z; }\n",
         "Exception: Divide by zero\nFunction: main\nLine: 1\n"},
        // As good as endless: without a budget it would still end, and the test fail.
        {"endless loop", "int n = 0;\nvoid main() {\n  for (int i = 0; i < 20000000; i++) { n++; }\n}\n",
         "Script scripts/main.txt, function main, line 3: more than 100000 lines in one call; the call is aborted\n"},
        {"endless recursion", "int down(int n) { return down(n + 1) + 1; }\nvoid main() { down(0); }\n",
         "Exception: Stack overflow\nFunction: down\nLine: 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec.warnings.clear();
        rec.prints.clear();
        MountMain(c.text);
        ASSERT_EQ(Init(), "<no fatal error>");
        EXPECT_TRUE(rec.Printed("Script System Initialized\n"));
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_TRUE(Contains(rec.warnings[0], c.warning)) << rec.warnings[0];
        scriptManager.Shutdown();
    }
    scriptManager.SetLineBudget(0);
}

TEST_F(ScriptManager, ARunawayCallIsAbortedWhereverItLoopsAndTheNextCallRuns) {
    MountMain(
        "int calls = 0;\n"
        "void spinLong() { calls++; for (int i = 0; i < 20000000; i++) {} }\n"
        "void spinWhile() { calls++; while (true) {} }\n"
        "void spinFor() { calls++; for (;;); }\n"
        "void spinDo() { calls++; do { int x = 1; } while (true); }\n"
        "void spinCallee() { calls++; spinWhile(); calls += 100; }\n"
        "void count() { for (int i = 0; i < 5000; i++) { calls++; } }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    scriptManager.SetLineBudget(50000);
    const struct {
        const char *decl;
        const char *function;
        int calls;
    } cases[] = {
        // First a loop that would end without the budget, so a missing budget
        // fails here rather than hanging on the endless ones.
        {"void spinLong()", "spinLong", 1},
        {"void spinWhile()", "spinWhile", 1},
        {"void spinFor()", "spinFor", 1},
        {"void spinDo()", "spinDo", 1},
        // Aborted inside the callee: the caller does not go on either.
        {"void spinCallee()", "spinWhile", 2},
    };
    int &calls = Global<int>(scriptManager.CoreModule(), "calls");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decl);
        rec.warnings.clear();
        calls = 0;
        ASSERT_FALSE(scriptManager.CallFunction(c.decl));
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_EQ(rec.warnings[0].rfind(std::string("Script scripts/main.txt, function ") + c.function + ", line ", 0),
                  0u)
            << rec.warnings[0];
        EXPECT_TRUE(Contains(rec.warnings[0], "more than 50000 lines in one call; the call is aborted\n"));
        // Each call from the engine has a budget of its own: a long but finite
        // one still finishes after an aborted one.
        calls = 0;
        EXPECT_TRUE(scriptManager.CallFunction("void count()"));
        EXPECT_EQ(calls, 5000);
    }
    scriptManager.SetLineBudget(0);
}

void CallSpin() { s_recorded.push_back(scriptManager.CallFunction("void spin(void)") ? 1 : 0); }

// A call nested in a running script shares the outer call's budget: the
// outer call is aborted with it, and said once.
TEST_F(ScriptManager, ARunawayNestedCallAbortsTheOuterCallToo) {
    MountMain("int after = 0;\nvoid spin(void) { for (int i = 0; i < 20000000; i++) {} }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    Engine()->RegisterGlobalFunction("void callSpin()", asFUNCTION(CallSpin), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(
        BuildModule("outer", "int after = 0;\nvoid outer() { callSpin(); after = 1; callSpin(); after = 2; }", &module),
        "<no fatal error>");
    scriptManager.SetLineBudget(20000);
    ASSERT_TRUE(scriptManager.PrepareFunction(module->GetFunctionByDecl("void outer()")));
    EXPECT_FALSE(scriptManager.Execute());
    scriptManager.SetLineBudget(0);
    EXPECT_EQ(s_recorded, std::vector<int>{0});
    EXPECT_EQ(Global<int>(module, "after"), 0);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Script scripts/main.txt, function spin, line 2: ", 0), 0u) << rec.warnings[0];
    EXPECT_FALSE(scriptManager.Context()->IsNested());
}

TEST_F(ScriptManager, RecursionIsLimitedInDepthAndDeepRecursionDoesNotRegrowTheCallStack) {
    MountMain("int depth(int n) { if (n <= 1) return 1; return depth(n - 1) + 1; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    const int limit = static_cast<int>(zavScriptManager::MAX_CALL_DEPTH);
    auto run = [](int n, int &result) {
        if (!scriptManager.PrepareFunctionByDecl("int depth(int)")) {
            return false;
        }
        scriptManager.Context()->SetArgDWord(0, static_cast<asDWORD>(n));
        const bool done = scriptManager.Execute();
        result = static_cast<int>(scriptManager.Context()->GetReturnDWord());
        return done;
    };
    int result = 0;
    ASSERT_TRUE(run(1, result));
    // Grown one call at a time, the engine's call stack would be reallocated
    // (and copied whole) on nearly every one of these calls.
    const int before = g_heapScript.AllocCount();
    ASSERT_TRUE(run(limit - 10, result));
    EXPECT_EQ(result, limit - 10);
    EXPECT_LT(g_heapScript.AllocCount() - before, 40) << "allocations of the script heap for one deep recursion";
    EXPECT_TRUE(rec.warnings.empty());

    EXPECT_FALSE(run(limit + 10, result));
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(Contains(rec.warnings[0], "Exception: Stack overflow\nFunction: depth\n")) << rec.warnings[0];
}

TEST_F(ScriptManager, ExceptionInNestedCallbackIsAWarningWithItsOwnTextAndTheOuterCallGoesOn) {
    MountMain("class C { int v; }\nvoid inner(void) {\n  C@ c;\n  c.v = 2;\n}\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    Engine()->RegisterGlobalFunction("void callInner()", asFUNCTION(CallInner), asCALL_CDECL);
    Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(Record), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("outer", "void outer() { callInner(); record(7); }", &module), "<no fatal error>");
    ASSERT_TRUE(scriptManager.PrepareFunction(module->GetFunctionByDecl("void outer()")));
    EXPECT_EQ(zavCatchFatal([] { EXPECT_TRUE(scriptManager.Execute()); }), "<no fatal error>");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Script exception has occured:\nException: Null pointer access\nFunction: inner\n"
                                    "Line: 4\n",
                                    0),
              0u)
        << rec.warnings[0];
    EXPECT_EQ(s_recorded, std::vector<int>{7});
}

// --- Loose script files ---

class ScriptFiles : public ScriptManager {
protected:
    void SetUp() override {
        ScriptManager::SetUp();
        Cvar_Set("zf_basepath", m_dir.Path().c_str());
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
    scriptManager.CallFileFunction("dev/test.txt", "go");
    scriptManager.CallFileFunction("dev/test.txt", "go");
    EXPECT_EQ(s_recorded, (std::vector<int>{1, 1}));
    EXPECT_EQ(Engine()->GetModule("test", asGM_ONLY_IF_EXISTS), nullptr);
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(ScriptFiles, UnrunnableFilesWarnWithTheirNameAndReason) {
    Write("a.txt", "void go(void) { record(1); }\n");
    // Nested deeper than the compiler's stack holds: refused before it.
    Write("deep.txt", "void go(void) {\n  int x = " + std::string(4000, '(') + "1" + std::string(4000, ')') + ";\n}\n");
    const std::string deep = "deep.txt not run: deep.txt (2, " + std::to_string(10 + zavScriptLimits::MAX_NESTING) +
                             ") : brackets nested deeper than " + std::to_string(zavScriptLimits::MAX_NESTING) + "\n";
    struct Case {
        const char *file;
        const char *function;
        const char *warning;
    };
    const Case cases[] = {
        {"deep.txt", "go", deep.c_str()},
        {"missing.txt", "go", "No file named missing.txt\n"},
        {"a.txt", "other", "a.txt has no function void other()\n"},
        // Only a name is looked up: a declaration finds nothing.
        {"a.txt", "void go(void)", "a.txt has no function void void go(void)()\n"},
        {"../a.txt", "go", "zavPakFile::ReadLooseFile: refusing ../a.txt: the name leads out of the game's folders\n"},
    };
    for (const Case &c : cases) {
        rec.warnings.clear();
        scriptManager.CallFileFunction(c.file, c.function);
        ASSERT_FALSE(rec.warnings.empty()) << c.file;
        EXPECT_EQ(rec.warnings[0], c.warning);
    }
    EXPECT_TRUE(s_recorded.empty());
    // After a failure the same file still builds and runs.
    scriptManager.CallFileFunction("a.txt", "go");
    EXPECT_EQ(s_recorded, std::vector<int>{1});
}

TEST_F(ScriptFiles, AFileNamedLikeALoadedModuleLeavesThatModuleAlone) {
    Write("core.txt", "void go(void) { record(9); }\n");
    asIScriptModule *core = scriptManager.CoreModule();
    scriptManager.CallFileFunction("core.txt", "go");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(s_recorded.empty());
    EXPECT_EQ(Engine()->GetModule("core", asGM_ONLY_IF_EXISTS), core);
    EXPECT_EQ(Global<int>(core, "core_value"), 3);
}

TEST_F(ScriptFiles, CompileErrorIsAWarningAndTheModuleIsGone) {
    Write("bad.txt", "void go(void) { nope(); }\n");
    EXPECT_EQ(zavCatchFatal([] { scriptManager.CallFileFunction("bad.txt", "go"); }), "<no fatal error>");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("bad.txt not run: bad.txt (1, ", 0), 0u) << rec.warnings[0];
    EXPECT_EQ(Engine()->GetModule("bad", asGM_ONLY_IF_EXISTS), nullptr);
}

TEST_F(ScriptFiles, ExceptionIsAWarning) {
    Write("ex.txt", "void go(void) { int z = 0; record(1 / z); }\n");
    EXPECT_EQ(zavCatchFatal([] { scriptManager.CallFileFunction("ex.txt", "go"); }), "<no fatal error>");
    ASSERT_EQ(rec.warnings.size(), 2u);
    EXPECT_TRUE(Contains(rec.warnings[0], "Exception: Divide by zero\nFunction: go\nLine: 1\n")) << rec.warnings[0];
    EXPECT_TRUE(Contains(rec.warnings[0], "\nSection: externalSection (ex.txt)")) << rec.warnings[0];
    EXPECT_EQ(rec.warnings[1], "Execution of go in ex.txt did not finish\n");
    EXPECT_EQ(Engine()->GetModule("ex", asGM_ONLY_IF_EXISTS), nullptr);
}

// --- Preprocessor ---

class Preprocessor : public ScriptManager {
protected:
    void SetUp() override {
        ScriptManager::SetUp();
        ASSERT_EQ(Init(), "<no fatal error>");
    }
    // The whole preprocessed text of a level script file, or the warning
    // that refused it for a malformed directive (the build's own errors are
    // not wanted).
    std::string Process(const std::string &file) {
        rec.warnings.clear();
        const bool loaded = scriptManager.LoadLevelScript(file.c_str());
        EXPECT_EQ(zavParser::NumLexers(), 0) << "every lexer closed";
        const std::string text = scriptManager.ScriptBuffer().c_str();
        const std::string refused = "Level script " + file + " refused: ";
        // What the preprocessor refuses a script for, as against the compiler.
        static const char *const preprocessorWords[] = {"includes ",      "directive",          " expects ",
                                                        "not terminated", "nested deeper than", "longer than",
                                                        "larger than",    "more than"};
        bool preprocessor = false;
        for (const char *word : preprocessorWords) {
            preprocessor = preprocessor || (!rec.warnings.empty() && rec.warnings[0].find(word) != std::string::npos);
        }
        if (!loaded && preprocessor && rec.warnings[0].rfind(refused + "scripts/", 0) == 0) {
            EXPECT_EQ(scriptManager.LevelModule(), nullptr);
            return rec.warnings[0].substr(refused.size());
        }
        scriptManager.ClearLevelScript();
        return text;
    }
};

TEST_F(Preprocessor, MapScriptDirectivesBecomeScriptFunctions) {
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
        {"a\x7f"
         "b",
         "ab"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "scripts/pp" + std::to_string(n++) + ".txt";
        Mount({{name, c.text}});
        EXPECT_EQ(Process(name), c.expected) << c.text;
    }
}

// A malformed directive in a level script refuses it with a warning naming
// the file and the place; nothing ends the program.
TEST_F(Preprocessor, MalformedDirectivesRefuseTheScript) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"#define X 1\n", "(1, 8) : unknown directive #define\n"},
        {"int a;\n// # not an include\n", "(2, 9) : unknown directive #not\n"},
        {"#include other\n", "(1, 15) : #include expects a file name in quotes, not other\n"},
        {"#include \"never closed\n", "(2, 1) : string is not terminated\n"},
        {"# + \n", "(1, 4) : unknown directive #+\n"},
        {"#", "(1, 2) : unknown directive #\n"},
        {"$script x {}", "(1, 10) : $script expects a number, not x\n"},
        {"$script 1 { $restart }", "(1, 23) : $restart expects a semicolon, not }\n"},
        {"$ \"open", "(1, 8) : string is not terminated\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "scripts/bad" + std::to_string(n++) + ".txt";
        SCOPED_TRACE(c.text);
        Mount({{name, c.text}});
        EXPECT_EQ(Process(name), name + " " + c.error);
    }
}

TEST_F(Preprocessor, UnknownDollarTokensAreKeptWhateverTheyAre) {
    Mount({{"scripts/dollar.txt", "a $+ b $\"quoted\" c $ 12 d $"}});
    EXPECT_EQ(Process("scripts/dollar.txt"), "a $+ b $quoted c $12 d $");
}

TEST_F(Preprocessor, IncludesAreInlinedOnceWhereTheyStand) {
    Mount({{"scripts/top.txt", "A\n#include \"scripts/lib.txt\"\nB\n#include \"scripts/other.txt\"\nC\n"},
           {"scripts/lib.txt", "lib\n"},
           {"scripts/other.txt", "other\n#include \"lib.txt\"\n"}});
    EXPECT_EQ(Process("scripts/top.txt"), "A\nlib\n\nB\nother\n\n\nC\n");
}

TEST_F(Preprocessor, IncludeCyclesRefuseTheScript) {
    Mount({{"scripts/loop.txt", "#include \"scripts/loop.txt\"\n"},
           {"scripts/ping.txt", "ping\n#include \"scripts/pong.txt\"\n"},
           {"scripts/pong.txt", "pong\n#include \"scripts/ping.txt\"\n"}});
    EXPECT_EQ(Process("scripts/loop.txt"), "scripts/loop.txt : includes itself\n");
    EXPECT_EQ(Process("scripts/ping.txt"), "scripts/ping.txt : includes itself\n");
}

// Brackets nested deeper than the compiler's stack holds are refused before
// the compiler sees them, with a warning naming the file and the place of the
// first bracket too many; brackets in strings and comments do not count.
TEST_F(Preprocessor, DeepNestingIsRefusedBeforeTheCompiler) {
    const int max = zavScriptLimits::MAX_NESTING;
    auto rep = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; i++) {
            out += s;
        }
        return out;
    };
    struct Case {
        std::string text;
        int line;  // of the refused bracket; 0: the script builds
        int column;
    };
    const std::vector<Case> cases = {
        {"int x = " + rep("(", max) + "1" + rep(")", max) + ";\n", 0, 0},
        {"int x = " + rep("(", max + 1) + "1" + rep(")", max + 1) + ";\n", 1, 9 + max},
        {"int x = " + rep("(", 4000) + "1" + rep(")", 4000) + ";\n", 1, 9 + max},
        {"void f() " + rep("{", max) + rep("}", max) + "\n", 0, 0},
        {"void f() " + rep("{", 64000) + rep("}", 64000) + "\n", 1, 10 + max},
        // Indexes have a limit of their own (see scriptLimits_test.cpp).
        {"void f()\n" + rep("{(", 150) + rep(")}", 150) + "\n", 2, max + 1},
        {"void f() { int x = 0; " + rep("{", 127) + "x = " + rep("(", 128) + "1" + rep(")", 128) + ";" + rep("}", 127) +
             "}\n",
         0, 0},
        // Closed brackets leave the depth where it was.
        {"void f() {" + rep("{}", 2000) + rep("(1);", 1000) + "}\n", 0, 0},
        // Strings and comments.
        {"zStr s = \"" + rep("(", 1000) + "\";\n", 0, 0},
        {"zStr s = '" + rep("[", 1000) + "';\n", 0, 0},
        {"zStr s = \"\\\"" + rep("{", 1000) + "\";\n", 0, 0},
        {"zStr s = \"\"\"\n" + rep("(", 1000) + "\n" + rep("{", 1000) + "\n\"\"\";\n", 0, 0},
        {"// " + rep("(", 1000) + "\nint x = 1;\n", 0, 0},
        {"/* " + rep("{", 500) + "\n" + rep("[", 500) + " */ int x = 1;\n", 0, 0},
        {"/* ((\n(( */\nzStr s = \"((\";\nint x = " + rep("(", max + 1) + "1" + rep(")", max + 1) + ";\n", 4, 9 + max},
        // A string ends at its line's end: what follows counts (its
        // assignment chained to the one before it, a level too).
        {"zStr s = \"open\nint x = " + rep("(", max + 1) + "1" + rep(")", max + 1) + ";\n", 2, 8 + max},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "scripts/deep" + std::to_string(n++) + ".txt";
        SCOPED_TRACE(name + ": " + c.text.substr(0, 60));
        Mount({{name, c.text}});
        rec.warnings.clear();
        const bool loaded = scriptManager.LoadLevelScript(name.c_str());
        scriptManager.ClearLevelScript();
        if (c.line == 0) {
            EXPECT_TRUE(loaded) << (rec.warnings.empty() ? "" : rec.warnings[0]);
            continue;
        }
        EXPECT_FALSE(loaded);
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_EQ(rec.warnings[0], "Level script " + name + " refused: " + name + " (" + std::to_string(c.line) + ", " +
                                       std::to_string(c.column) + ") : brackets nested deeper than " +
                                       std::to_string(max) + "\n");
    }
    // Each file of an include chain is counted on its own, and the warning
    // names the one too deep.
    Mount({{"scripts/outer.txt", "void f() {\n#include \"scripts/inner.txt\"\n}\n"},
           {"scripts/inner.txt", "int x = " + rep("(", max + 1) + "1" + rep(")", max + 1) + ";\n"}});
    EXPECT_EQ(Process("scripts/outer.txt"), "scripts/inner.txt (1, " + std::to_string(9 + max) +
                                                ") : brackets nested deeper than " + std::to_string(max) + "\n");
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

// Files that include one another in a chain longer than the parser can hold
// open are refused, not fatal.
TEST_F(Preprocessor, AnIncludeChainDeeperThanTheParserCanHoldIsRefused) {
    std::vector<zipItem> files;
    const int depth = zavParser::MAX_LEXERS + 5;
    for (int i = 0; i < depth; i++) {
        files.push_back(
            {"scripts/c" + std::to_string(i) + ".txt", "#include \"scripts/c" + std::to_string(i + 1) + ".txt\"\n"});
    }
    Mount(files);
    const std::string last = "scripts/c" + std::to_string(zavParser::MAX_LEXERS) + ".txt";
    EXPECT_EQ(Process("scripts/c0.txt"),
              last + " : includes nested deeper than " + std::to_string(zavParser::MAX_LEXERS) + " files\n");
}

// In the core module a malformed directive is a build error like any other:
// collected for the recompile question in developer mode.
TEST_F(Preprocessor, AMalformedDirectiveInTheCoreIsABuildError) {
    scriptManager.Shutdown();
    cv_developer.Set("1");
    MountMain("#pragma once\nvoid main() {}\n");
    rec.answer = [] { return 1; };
    Init();
    ASSERT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.questions[0].rfind("scripts/main.txt (1, 8) : unknown directive #pragma\n", 0), 0u)
        << rec.questions[0];
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(Preprocessor, CoreModuleGetsOneSectionPerFile) {
    scriptManager.Shutdown();
    Mount({{"scripts/main.txt", "#include \"scripts/util.txt\"\nint m = twice(2);\n"},
           {"scripts/util.txt", "int twice(int v) { return v * 2; }\n"}});
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "m"), 4);
    asIScriptFunction *twice = scriptManager.CoreModule()->GetFunctionByName("twice");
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
        return scriptManager.LoadLevelScript("maps/level.txt");
    }
    int Count() { return Global<int>(scriptManager.LevelModule(), "count"); }
    void Update(int n) {
        for (int i = 0; i < n; i++) {
            scriptManager.UpdateScriptThreads();
        }
    }
};

TEST_F(MapScripts, LoadLevelScript) {
    EXPECT_FALSE(scriptManager.LoadLevelScript(""));
    EXPECT_FALSE(scriptManager.LoadLevelScript("maps/none.txt"));
    EXPECT_EQ(scriptManager.LevelModule(), nullptr);
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { count++; }\n"));
    ASSERT_NE(scriptManager.LevelModule(), nullptr);
    EXPECT_NE(scriptManager.LevelModule()->GetFunctionByDecl("void mapscript_1_root(zActor@)"), nullptr);
    scriptManager.ClearLevelScript();
    EXPECT_EQ(scriptManager.LevelModule(), nullptr);
}

TEST_F(MapScripts, ACompileErrorRefusesTheLevelScriptWithAWarning) {
    zavScratchBasePath base;  // developer mode looks for loose files there
    for (const char *developer : {"0", "1"}) {
        SCOPED_TRACE(developer);
        cv_developer.Set(developer);
        rec.warnings.clear();
        bool loaded = true;
        EXPECT_EQ(zavCatchFatal([&] { loaded = Load("int count = 0;\n$script 1 { nope(); }\n"); }), "<no fatal error>");
        EXPECT_FALSE(loaded);
        EXPECT_EQ(scriptManager.LevelModule(), nullptr);
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_EQ(rec.warnings[0].rfind("Level script maps/level.txt refused: maps/level.txt (2, ", 0), 0u)
            << rec.warnings[0];
        // Its map scripts run nothing; a level script that builds loads again.
        scriptManager.CallMapScript(1, nullptr);
        EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
        ASSERT_TRUE(Load("int count = 0;\n$script 1 { count++; }\n"));
        scriptManager.CallMapScript(1, nullptr);
        EXPECT_EQ(Count(), 1);
        scriptManager.ClearLevelScript();
    }
}

// A map of the game's own loaded again finds its script's build kept: it
// loads that instead of compiling the same text, and runs as after the
// compile (globals set up once, anew; exceptions name the file and line).
TEST_F(MapScripts, ALevelScriptLoadedAgainRunsAsAfterItsCompile) {
    const std::string text =
        "int Start() { record(7); return 1; }\nint count = Start();\n"
        "$script 1 { count += 10; record(count); }\n"
        "$script 2 { int zero = 0; count = 1 / zero; }\n";
    std::vector<std::string> exceptions;
    const unsigned first = scriptManager.LevelCompiles();
    MountOwn({{"maps/level.txt", text}});
    for (int load = 1; load <= 3; load++) {
        SCOPED_TRACE(load);
        s_recorded.clear();
        rec.warnings.clear();
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
        EXPECT_EQ(scriptManager.LevelCompiles(), first + 1) << "the same text was compiled again";
        EXPECT_EQ(s_recorded, std::vector<int>({7})) << "global initialisers did not run once";
        EXPECT_EQ(Count(), 1);
        scriptManager.CallMapScript(1, nullptr);
        EXPECT_EQ(s_recorded, std::vector<int>({7, 11}));
        scriptManager.CallMapScript(2, nullptr);
        ASSERT_EQ(rec.warnings.size(), 1u);
        exceptions.push_back(rec.warnings[0]);
        scriptManager.ClearLevelScript();
    }
    EXPECT_TRUE(Contains(exceptions[0], "Line: 4\n")) << exceptions[0];
    EXPECT_TRUE(Contains(exceptions[0], "\nSection: level (maps/level.txt)\n")) << exceptions[0];
    EXPECT_EQ(exceptions[1], exceptions[0]);
    EXPECT_EQ(exceptions[2], exceptions[0]);
}

// Whatever the compiler would read differently is compiled again: a byte of
// the file or of an include, a registration made since; a refused script is
// refused again, with its warning.
TEST_F(MapScripts, ALevelScriptIsCompiledAgainWhenWhatItBuildsFromChanged) {
    const std::string level = "#include \"maps/inc.txt\"\n$script 1 { record(count + 1); }\n";
    const std::string inc = "int count = 10;\n";
    struct Case {
        const char *what;
        std::string level, inc;
        int recorded;
    };
    const Case cases[] = {
        {"the first load", level, inc, 11},
        {"the same text", level, inc, 11},
        {"a byte of the file", "#include \"maps/inc.txt\"\n$script 1 { record(count + 2); }\n", inc, 12},
        {"a byte of the include", level, "int count = 20;\n", 21},
        {"the first text again", level, inc, 11},
    };
    unsigned compiles = scriptManager.LevelCompiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool same = std::string(c.what) == "the same text" || std::string(c.what) == "the first text again";
        s_recorded.clear();
        MountOwn({{"maps/level.txt", c.level}, {"maps/inc.txt", c.inc}});
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
        compiles += same ? 0 : 1;
        EXPECT_EQ(scriptManager.LevelCompiles(), compiles);
        scriptManager.CallMapScript(1, nullptr);
        EXPECT_EQ(s_recorded, std::vector<int>({c.recorded}));
        scriptManager.ClearLevelScript();
    }
    // A registration since: the same text means something else.
    const unsigned before = scriptManager.LevelCompiles();
    Engine()->RegisterGlobalFunction("void recordTwice(int)", asFUNCTION(Record), asCALL_CDECL);
    ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
    EXPECT_EQ(scriptManager.LevelCompiles(), before + 1) << "a new registration served the old build";
    scriptManager.ClearLevelScript();
    // Refused each time, with a warning each time.
    for (int load = 1; load <= 2; load++) {
        SCOPED_TRACE(load);
        rec.warnings.clear();
        EXPECT_FALSE(Load("$script 1 { nope(); }\n"));
        EXPECT_EQ(rec.warnings.size(), 1u);
    }
}

// A mod's level script is compiled at every load, apart from the game first:
// code saved and loaded again runs in the game's process unchecked, and the
// library's reader sizes the buffer of an initialisation list ending in a
// comma short. Every load reads the list as the first compile did.
TEST_F(MapScripts, AModsLevelScriptIsCompiledAtEveryLoad) {
    const std::string text =
        "array<int> values = {1, 2, 3,};\n"
        "$script 1 { record(values.length()); for (uint i = 0; i < values.length(); i++) { record(values[i]); } }\n";
    MountOwn({{"maps/own.txt", "int own = 0;\n"}});
    Mount({{"maps/level.txt", text}});
    std::vector<int> first;
    const unsigned compiles = scriptManager.LevelCompiles();
    for (int load = 1; load <= 3; load++) {
        SCOPED_TRACE(load);
        s_recorded.clear();
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
        EXPECT_EQ(scriptManager.LevelCompiles(), compiles + static_cast<unsigned>(load)) << "a kept build was loaded";
        scriptManager.CallMapScript(1, nullptr);
        Update(1);
        if (load == 1) {
            first = s_recorded;
            ASSERT_GE(first.size(), 4u);
            EXPECT_EQ(std::vector<int>(first.begin() + 1, first.begin() + 4), std::vector<int>({1, 2, 3}));
        }
        EXPECT_EQ(s_recorded, first);
        scriptManager.ClearLevelScript();
    }
}

TEST_F(MapScripts, DelaysCountInTicks) {
    ASSERT_TRUE(
        Load("int count = 0;\n$script 1 { count++; delay(0.5); count++; delay(1.0); count++;"
             " delay(0); count++; }\n"));
    scriptManager.CallDelayedMapScript(1, nullptr, 0.0f);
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
    EXPECT_EQ(scriptManager.NumScriptThreads(), 1);
    Update(1);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
}

TEST_F(MapScripts, ScriptZeroRunsAtOnceOthersWait) {
    ASSERT_TRUE(Load("int count = 0;\n$script 0 { count += 1; }\n$script 4 { count += 10; }\n"));
    scriptManager.CallDelayedMapScript(0, nullptr, 5.0f);
    EXPECT_EQ(Count(), 1);
    scriptManager.CallDelayedMapScript(4, nullptr, 5.0f);
    Update(299);
    EXPECT_EQ(Count(), 1);
    Update(1);
    EXPECT_EQ(Count(), 11);
    scriptManager.CallMapScript(4, nullptr);
    EXPECT_EQ(Count(), 21);
}

TEST_F(MapScripts, HaltMatchesThePrefix) {
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { delay(0); count += 1; }\n$script 11 { delay(0); count += 10; }\n"));
    scriptManager.CallMapScript(1, nullptr);
    scriptManager.CallMapScript(11, nullptr);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 2);
    scriptManager.HaltMapScript(1);
    Update(1);
    EXPECT_EQ(Count(), 10);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 1);
}

TEST_F(MapScripts, ExceptionEndsOnlyTheThread) {
    ASSERT_TRUE(Load("int count = 0;\nclass C { int v; }\n$script 2 { C@ c; count++; c.v = 1; count++; }\n"));
    EXPECT_EQ(zavCatchFatal([] { scriptManager.CallMapScript(2, nullptr); }), "<no fatal error>");
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(Contains(rec.warnings[0], "Exception: Null pointer access\nFunction: mapscript_2_root\nLine: 3\n"))
        << rec.warnings[0];
    EXPECT_TRUE(Contains(rec.warnings[0], "\nSection: level (maps/level.txt)\n")) << rec.warnings[0];
    Update(1);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
}

// A map script that never yields is aborted and its thread ends; one that
// waits between its steps has a fresh budget at every resume and runs on.
TEST_F(MapScripts, ARunawayThreadEndsAndAWaitingOneRunsOn) {
    ASSERT_TRUE(
        Load("int count = 0;\nint steps = 0;\n"
             "$script 1 { count++; for (int i = 0; i < 20000000; i++) { count += 0; } }\n"
             "$script 2 { while (true) { for (int i = 0; i < 1000; i++) { steps++; } delay(0); } }\n"));
    scriptManager.SetLineBudget(10000);
    scriptManager.CallMapScript(2, nullptr);
    scriptManager.CallMapScript(1, nullptr);
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(
        rec.warnings[0].rfind("Script maps/level.txt, function mapscript_1_root, line 3: more than 10000 lines", 0), 0u)
        << rec.warnings[0];
    Update(5);
    scriptManager.SetLineBudget(0);
    EXPECT_EQ(Global<int>(scriptManager.LevelModule(), "steps"), 6 * 1000);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 1) << "the waiting thread";
    EXPECT_EQ(rec.warnings.size(), 1u);
}

TEST_F(MapScripts, MissingScriptHaltsSilentlyAndClearFreesWaitingThreads) {
    ASSERT_TRUE(Load("int count = 0;\n$script 1 { delay(10); count++; }\n"));
    scriptManager.CallMapScript(9, nullptr);
    scriptManager.CallMapScript(1, nullptr);
    scriptManager.CallDelayedMapScript(1, nullptr, 3.0f);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 3);
    EXPECT_TRUE(rec.warnings.empty());
    scriptManager.ClearLevelScript();
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
    // Nothing happens without a level.
    scriptManager.CallMapScript(1, nullptr);
    scriptManager.UpdateScriptThreads();
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
}

bool Listed(const zavGameObject *obj) {
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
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
    ASSERT_TRUE(
        Load("$script 1 { recordHealth(instigator); delay(0.5); recordHealth(instigator); }\n"
             "$script 2 { delay(10); recordHealth(instigator); }\n"));
    struct Case {
        const char *name;
        int script;
        bool clearLevel;  // the level ends while the script waits
        std::vector<int> recorded;
    };
    const Case cases[] = {
        {"the script resumes and finishes", 1, false, {42, 42}},
        {"the script is halted", 2, false, {}},
        {"the level script is cleared", 2, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!scriptManager.LevelModule()) {
            ASSERT_TRUE(
                Load("$script 1 { recordHealth(instigator); delay(0.5); recordHealth(instigator); }\n"
                     "$script 2 { delay(10); recordHealth(instigator); }\n"));
        }
        s_recorded.clear();
        auto *actor = new zavActor;
        actor->CallSpawn();
        actor->SetHealth(42);
        scriptManager.CallMapScript(c.script, actor);
        EXPECT_EQ(actor->RefCount(), 1);

        actor->Remove();
        objectManager.UpdateGameObjects();
        ASSERT_TRUE(Listed(actor));  // held: not freed
        if (c.clearLevel) {
            scriptManager.ClearLevelScript();
        } else {
            if (c.script == 2) {
                scriptManager.HaltMapScript(2);
            }
            Update(31);
        }
        EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
        EXPECT_EQ(s_recorded, c.recorded);
        EXPECT_EQ(actor->RefCount(), 0);
        objectManager.UpdateGameObjects();
        EXPECT_FALSE(Listed(actor));  // let go: freed by the next object tick
    }
}

zavActor *s_kept = nullptr;
zavActor *KeptActor() { return s_kept; }
void CallLater(int id, zavActor *instigator, float delay) { scriptManager.CallDelayedMapScript(id, instigator, delay); }

// A level's destructors that ask for map scripts as the level goes (a
// global's at the discard, a waiting thread's local as the thread is freed)
// start none: the warning names the script, the next level runs none of its
// scripts for them, and the actor they would have held is let go.
TEST_F(MapScripts, NoThreadStartsWhileTheLevelIsDiscarded) {
    ASSERT_GE(Engine()->RegisterGlobalFunction("zActor @kept()", asFUNCTION(KeptActor), asCALL_CDECL), 0);
    ASSERT_GE(
        Engine()->RegisterGlobalFunction("void callLater(int, zActor@, float)", asFUNCTION(CallLater), asCALL_CDECL),
        0);
    const std::string asks =
        "class Asker { int id; Asker() { id = 1; } ~Asker() { callLater(id, kept(), 3.0); callLater(id, kept(), 0); } "
        "}\n";
    struct Case {
        const char *name;
        std::string level;
        int id;  // the script the destructor asks for
    };
    const Case cases[] = {
        {"a global's destructor", asks + "Asker g;\n", 1},
        {"a global's destructor, a script the next level lacks", asks + "Asker g;\n", 9},
        {"a waiting thread's local", asks + "$script 1 { Asker a; delay(10); }\n", 1},
        {"a handle in a global", asks + "Asker @g = Asker();\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.warnings.clear();
        std::string level = c.level;
        const size_t at = level.find("id = 1");
        level.replace(at, 6, "id = " + std::to_string(c.id));
        ASSERT_TRUE(Load(level));
        auto *actor = new zavActor;
        actor->CallSpawn();
        s_kept = actor;
        if (level.find("$script 1") != std::string::npos) {
            scriptManager.CallMapScript(1, nullptr);
            ASSERT_EQ(scriptManager.NumScriptThreads(), 1);
        }
        scriptManager.ClearLevelScript();
        EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
        EXPECT_EQ(actor->RefCount(), 0) << "a thread holds the level's actor past the level";
        const std::string wanted = "map script mapscript_" + std::to_string(c.id) + "_root not started";
        EXPECT_TRUE(Warned(rec, wanted)) << wanted;
        EXPECT_TRUE(Warned(rec, "maps/level.txt")) << "the warning names the file";
        EXPECT_EQ(std::count_if(rec.warnings.begin(), rec.warnings.end(),
                                [](const std::string &w) { return Contains(w, "not started"); }),
                  1)
            << "said once a discard";

        // The next level: its scripts run for nobody the old one asked for.
        ASSERT_TRUE(Load("int count = 0;\n$script 1 { count++; }\n$script 2 { count++; }\n"));
        Update(400);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
        s_kept = nullptr;
        actor->Remove();
        objectManager.UpdateGameObjects();
        EXPECT_FALSE(Listed(actor));
        // Threads start again once the level is there.
        scriptManager.CallMapScript(1, nullptr);
        EXPECT_EQ(Count(), 1);
        scriptManager.ClearLevelScript();
    }
}

TEST_F(MapScripts, DelayOnTheMainContextDoesNotWait) {
    Engine()->RegisterGlobalFunction("void callInner()", asFUNCTION(CallInner), asCALL_CDECL);
    asIScriptModule *module = nullptr;
    ASSERT_EQ(BuildModule("m", "void f() { record(1); delay(1); record(2); }", &module), "<no fatal error>");
    ASSERT_TRUE(scriptManager.PrepareFunction(module->GetFunctionByDecl("void f()")));
    scriptManager.Execute();
    EXPECT_EQ(s_recorded, (std::vector<int>{1, 2}));
}

// --- Shut-down and statistics ---

TEST_F(ScriptManager, ShutdownEmptiesTheScriptHeapAndInitWorksAgain) {
    MountMain("int n = 1;\nvoid main() { n = 2; }\n");
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_GT(zavHeap::Usage(&g_heapScript), 0);
    scriptManager.Shutdown();
    EXPECT_TRUE(rec.Printed("Shutting down scripting system\n"));
    EXPECT_EQ(zavHeap::Usage(&g_heapScript), 0);
    EXPECT_EQ(scriptManager.Engine(), nullptr);
    ASSERT_EQ(Init(), "<no fatal error>");
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "n"), 2);
}

TEST_F(ScriptManager, GCStatsOffDrawsNothing) {
    ASSERT_EQ(Init(), "<no fatal error>");
    zavRenderUtils::SetStatLineCursor(48.0f);
    scriptManager.m_bDrawGCStats = false;
    scriptManager.DrawStats();
    EXPECT_EQ(zavRenderUtils::GetStatLineCursor(), 48.0f);
}

}  // namespace

// What one script may cost the compiler: every shape of nesting at the
// deepest the limits let through builds, on a stack a fraction of the build
// thread's; one link more, and the longest chain a mod could ship, are
// refused with a warning naming the file, the place and the limit; flat
// scripts past the length limits likewise; a mod's core scripts that do not
// build give way to the game's own.
#include <gtest/gtest.h>

#include <string>

#include "script/scriptLimits.h"
#include "scriptFixtures.h"
#include "scriptShapes.h"

namespace {

class ScriptLimits : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_EQ(Init(), "<no fatal error>");
    }
    void TearDown() override {
        scriptManager.SetBuildStackSize(0);
        ScriptTest::TearDown();
    }
    // Loads text as a level script; the first warning, or "" when it built.
    std::string Load(const std::string &text) {
        // Stored: large texts are written fast.
        Mount({{"maps/shape.txt", text, false}});
        rec.warnings.clear();
        const bool loaded = scriptManager.LoadLevelScript("maps/shape.txt");
        scriptManager.ClearLevelScript();
        if (loaded) {
            return rec.warnings.empty() ? "" : "built with a warning: " + rec.warnings[0];
        }
        return rec.warnings.empty() ? "refused without a warning" : rec.warnings[0];
    }
    static bool Refused(const std::string &warning, const std::string &reason, int limit) {
        const std::string start = "Level script maps/shape.txt refused: maps/shape.txt (";
        return warning.rfind(start, 0) == 0 && warning.find(") : ") != std::string::npos &&
               warning.find(reason) != std::string::npos &&
               (warning.find(" " + std::to_string(limit) + " ") != std::string::npos ||
                warning.find(" " + std::to_string(limit) + "\n") != std::string::npos);
    }
};

// The limit a refusal's reason names, by the limits' definitions.
int LimitOf(const std::string &reason) {
    if (reason.find("(?:)") != std::string::npos) {
        return zavScriptLimits::MAX_CONDITIONS;
    }
    if (reason.find("logical") != std::string::npos) {
        return zavScriptLimits::MAX_LOGICAL_OPERATORS;
    }
    if (reason.find("operators") != std::string::npos) {
        return zavScriptLimits::MAX_OPERATORS;
    }
    if (reason.find("assignments") != std::string::npos) {
        return zavScriptLimits::MAX_CHAINED_ASSIGNMENTS;
    }
    if (reason.find("indexes") != std::string::npos) {
        return zavScriptLimits::MAX_INDEX_NESTING;
    }
    if (reason.find("lambdas") != std::string::npos) {
        return zavScriptLimits::MAX_LAMBDA_NESTING;
    }
    if (reason.find("types") != std::string::npos) {
        return zavScriptLimits::MAX_TYPE_NESTING;
    }
    return zavScriptLimits::MAX_NESTING;
}

TEST_F(ScriptLimits, EveryShapeOfNestingBuildsToTheLimitAndIsRefusedPastIt) {
    // The build thread's stack holds the deepest shape many times over.
    scriptManager.SetBuildStackSize(zavScriptManager::BUILD_STACK_SIZE / 32);
    for (const scriptShapes::Shape &shape : scriptShapes::Nesting()) {
        SCOPED_TRACE(shape.name);
        const int limit = LimitOf(shape.refusal);
        const std::string deepest = Load(scriptShapes::InGo(shape.make(shape.deepest)));
        if (shape.builds) {
            EXPECT_EQ(deepest, "");
            // Side by side (four functions of it) they are no deeper: what each
            // closes is given back.
            EXPECT_EQ(Load(scriptShapes::InGo(shape.make(shape.deepest), 4)), "");
        } else {
            EXPECT_EQ(deepest.rfind("Level script maps/shape.txt refused: maps/shape.txt (", 0), 0u) << deepest;
            EXPECT_EQ(deepest.find("deeper than"), std::string::npos) << deepest;
        }
        const std::string past = Load(scriptShapes::InGo(shape.make(shape.deepest + 1)));
        EXPECT_TRUE(Refused(past, shape.refusal, limit)) << past;
        // The longest chain that a mod's script can hold.
        const std::string longest = Load(scriptShapes::InGo(shape.make(40000)));
        EXPECT_TRUE(Refused(longest, "", limit) || Refused(longest, "longer than", zavScriptLimits::MAX_TOKENS) ||
                    Refused(longest, "function longer than", zavScriptLimits::MAX_FUNCTION_TOKENS) ||
                    Refused(longest, "larger than", static_cast<int>(zavScriptLimits::MAX_BYTES)))
            << longest;
    }
}

TEST_F(ScriptLimits, ScriptsPastTheLengthLimitsAreRefused) {
    using scriptShapes::Repeat;
    struct Case {
        const char *what;
        std::string text;
        std::string reason;
    };
    const int functionStatements = zavScriptLimits::MAX_FUNCTION_TOKENS / 3;  // "x++;" is three tokens
    const int globals = zavScriptLimits::MAX_TOKENS / 5;                      // "int g1 = 1;" five
    const Case cases[] = {
        {"functions", scriptShapes::ManyFunctions(zavScriptLimits::MAX_FUNCTIONS + 1),
         "more than " + std::to_string(zavScriptLimits::MAX_FUNCTIONS) + " functions"},
        {"a long function", scriptShapes::ManyStatements(functionStatements + 1),
         "function longer than " + std::to_string(zavScriptLimits::MAX_FUNCTION_TOKENS) + " tokens"},
        {"methods count as functions",
         "class C {\n" + Repeat("void m() { int a = 0; a++; a++; a++; a++; a++; }\n", 1) + "void n() {" +
             Repeat("x++;", functionStatements + 1) + "}\n}\nint x;\n",
         "function longer than " + std::to_string(zavScriptLimits::MAX_FUNCTION_TOKENS) + " tokens"},
        {"many globals", scriptShapes::ManyGlobals(globals + 1),
         "script longer than " + std::to_string(zavScriptLimits::MAX_TOKENS) + " tokens"},
        {"a long comment", "int x;\n/*" + std::string(zavScriptLimits::MAX_BYTES, ' ') + "*/\n",
         "script text larger than " + std::to_string(zavScriptLimits::MAX_BYTES) + " bytes"},
        // The compiler's messages take no longer names: it crashed on one.
        {"a long name", "void f" + std::string(1100, 'x') + "() { int a = 1; }\n",
         "name longer than " + std::to_string(zavScriptLimits::MAX_NAME_LENGTH) + " characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string warning = Load(c.text);
        EXPECT_EQ(warning.rfind("Level script maps/shape.txt refused: maps/shape.txt ", 0), 0u) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
    }
    // Just within them: builds.
    EXPECT_EQ(Load(scriptShapes::ManyStatements(functionStatements - 10)), "");
    EXPECT_EQ(Load("void f" + std::string(zavScriptLimits::MAX_NAME_LENGTH - 1, 'x') + "() { int a = 1; }\n"), "");
}

// A chain of else-if branches is as long as a dialogue needs, not a nesting:
// a thousand of them build and pick their branch.
TEST_F(ScriptLimits, AThousandElseIfBranchesBuildAndRun) {
    Mount({{"maps/chain.txt", scriptShapes::InGo("v = 777;\n" + scriptShapes::ElseIfChain(1000))}});
    rec.warnings.clear();
    ASSERT_TRUE(scriptManager.LoadLevelScript("maps/chain.txt")) << (rec.warnings.empty() ? "" : rec.warnings[0]);
    asIScriptModule *level = scriptManager.LevelModule();
    ASSERT_TRUE(scriptManager.PrepareFunction(level->GetFunctionByDecl("void go0()")));
    ASSERT_TRUE(scriptManager.Execute());
    EXPECT_EQ(Global<int>(level, "x"), 777);
    scriptManager.ClearLevelScript();
}

}  // namespace

// A mod's core scripts that do not build: a warning naming the file and the
// line, and the game's own core scripts in their place.
TEST_F(ScriptTest, AModsBrokenCoreScriptsGiveWayToTheGamesOwn) {
    Mount({{"scripts/main.txt", "int own = 1;\n#include \"scripts/lib.txt\"\nvoid main() { own = 2; }\n"},
           {"scripts/lib.txt", "int lib = 3;\n"}});
    struct Case {
        const char *what;
        std::vector<zipItem> mod;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"in main",
         {{"scripts/main.txt", "int own = 1;\nvoid main() {\n  own = ;\n}\n"}},
         "Core scripts refused, the game's own are used: scripts/main.txt (3, 9) : Expected expression value\n"},
        {"in an include",
         {{"scripts/main.txt", "#include \"scripts/mymod.txt\"\nvoid main() {}\n"},
          {"scripts/mymod.txt", "int a = 1;\nint b = nothing;\n"}},
         "Core scripts refused, the game's own are used: scripts/mymod.txt (2, 9) : No matching symbol 'nothing'\n"},
        {"past a limit",
         {{"scripts/main.txt",
           "void main() { int x = " + scriptShapes::Repeat("(", 300) + "1" + scriptShapes::Repeat(")", 300) + "; }\n"}},
         "Core scripts refused, the game's own are used: scripts/main.txt (1, 278) : brackets nested deeper than "
         "256\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Mount(c.mod);
        rec.warnings.clear();
        ASSERT_EQ(Init(), "<no fatal error>");
        ASSERT_FALSE(rec.warnings.empty());
        EXPECT_EQ(rec.warnings[0], c.warning);
        EXPECT_TRUE(rec.questions.empty());
        // The game's own scripts, includes and all, and their main ran.
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "own"), 2);
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "lib"), 3);
        scriptManager.Shutdown();
    }
}

// Only the core gives way: the mod's level scripts, read after the game's
// own core took its place, are still the mod's.
TEST_F(ScriptTest, AModsLevelScriptsStayItsOwnWhenItsCoreGivesWay) {
    Mount({{"scripts/main.txt", "void main() {}\n"}, {"maps/x.txt", "int level = 1;\n"}});
    Mount({{"scripts/main.txt", "void main() {\n  int x = ;\n}\n"}, {"maps/x.txt", "int level = 2;\n"}});
    ASSERT_EQ(Init(), "<no fatal error>");
    ASSERT_FALSE(rec.warnings.empty());
    ASSERT_EQ(rec.warnings[0].rfind("Core scripts refused, the game's own are used: ", 0), 0u) << rec.warnings[0];
    ASSERT_TRUE(scriptManager.LoadLevelScript("maps/x.txt"));
    EXPECT_EQ(Global<int>(scriptManager.LevelModule(), "level"), 2) << "the game's own level script was read";
    scriptManager.ClearLevelScript();
}

// A mod's script is built first in a child process: what the script library
// cannot take (a crash, minutes of compiling, gigabytes, a module that fills
// the scripts' budget) is refused with a warning naming the file and why, and
// the game goes on; what builds there builds in the game and runs. The game's
// own scripts never go through a child. Every context the library runs by
// itself (destructors at the collector, at a level's end and at the engine's
// end, global variables) runs under the line budget.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "script/scriptSandbox.h"
#include "scriptFixtures.h"
#include "scriptShapes.h"

namespace {

using scriptShapes::ChainedClasses;
using scriptShapes::ChainedInterfaces;
using scriptShapes::Repeat;

class ScriptSandbox : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        Mount({{"scripts/main.txt", "void main() {}\n"}, {"maps/own.txt", "int x = 1;\nvoid go() { x = 2; }\n"}});
        ASSERT_EQ(Init(), "<no fatal error>");
    }
    void TearDown() override {
        zavScriptSandbox::SetLimits(0, 0, 0);
        zavScriptSandbox::SetChildHook(nullptr);
        scriptManager.SetLineBudget(0);
        ScriptTest::TearDown();
    }
    // Loads text as a mod's level script over the game's package; the first
    // warning, or "" when it built.
    std::string LoadMod(const std::string &text) {
        Mount({{"maps/mod.txt", text, false}});
        rec.warnings.clear();
        const bool loaded = scriptManager.LoadLevelScript("maps/mod.txt");
        if (loaded) {
            return rec.warnings.empty() ? "" : "built with a warning: " + rec.warnings[0];
        }
        return rec.warnings.empty() ? "refused without a warning" : rec.warnings[0];
    }
    bool WarnedOf(const std::string &text) const {
        for (const std::string &w : rec.warnings) {
            if (w.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(ScriptSandbox, AModsScriptThatBuildsThereBuildsInTheGameAndRuns) {
    const unsigned children = zavScriptSandbox::Children();
    ASSERT_EQ(LoadMod("int x = 1;\nvoid go() { x = 5; }\n"), "");
    EXPECT_EQ(zavScriptSandbox::Children(), children + 1) << "the mod's script was not built apart first";
    asIScriptModule *level = scriptManager.LevelModule();
    EXPECT_EQ(Global<int>(level, "x"), 1) << "its globals were not set up";
    ASSERT_TRUE(scriptManager.PrepareFunction(level->GetFunctionByDecl("void go()")));
    ASSERT_TRUE(scriptManager.Execute());
    EXPECT_EQ(Global<int>(level, "x"), 5);
    scriptManager.ClearLevelScript();

    // The game's own are trusted: no child.
    ASSERT_TRUE(scriptManager.LoadLevelScript("maps/own.txt"));
    EXPECT_EQ(zavScriptSandbox::Children(), children + 1) << "the game's own script went through a child";
}

// Each refusal names the file and why; the game's process goes on, and the
// next script builds.
TEST_F(ScriptSandbox, WhatTheCompilerCannotTakeIsRefusedNamingTheFile) {
    struct Case {
        const char *what;
        std::string text;
        std::string reason;
        int cpuSeconds;
        int64_t compileBytes;
        int64_t moduleBytes;
    };
    const Case cases[] = {
        {"a syntax error: the compiler's own message", "void go() {\n  int x = ;\n}\n", "maps/mod.txt (2, ", 0, 0, 0},
        // Names within the checker's limit that the compiler puts together
        // into one longer than its messages take.
        // Names within the checker's limit that make a declaration longer
        // than the compiler's messages take.
        {"a long declaration",
         "class " + std::string(250, 'a') + " {}\nvoid f(" + Repeat(std::string(250, 'a') + "@ p, ", 5) + "int z) {}\n",
         "maps/mod.txt : the script compiler crashed on it (", 0, 0, 0},
        {"interfaces chained: time that doubles fifteenfold", ChainedInterfaces(1500),
         "maps/mod.txt : the script compiler took more than 1 s", 1, 0, 0},
        // Time to spare: on a loaded machine the compile's CPU seconds grow,
        // and the time limit must not come first.
        {"classes chained: memory while compiling", ChainedClasses(6500),
         "maps/mod.txt : the script compiler needed more than 32 MiB", 120, int64_t(32) << 20, 0},
        {"a module that fills the budget", scriptShapes::ManyFunctions(2000), "MiB one script may", 0, 0,
         int64_t(1) << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavScriptSandbox::SetLimits(c.cpuSeconds, c.compileBytes, c.moduleBytes);
        const std::string warning = LoadMod(c.text);
        EXPECT_EQ(warning.rfind("Level script maps/mod.txt refused: ", 0), 0u) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        EXPECT_EQ(scriptManager.LevelModule(), nullptr);
        zavScriptSandbox::SetLimits(0, 0, 0);
        EXPECT_EQ(LoadMod("void go() {}\n"), "") << "the next script did not build";
        scriptManager.ClearLevelScript();
    }
}

// A fork takes the locks of the game's other threads as they stand: a child
// can wait for good on one held at that instant (the sanitizers' allocator
// does this now and then). Here a thread of the game holds a lock the child
// takes, on the tries the hook picks.
namespace {

std::mutex g_heldAtTheFork;
unsigned g_stallingTries = 0;

void LockWhatAThreadHeld(unsigned attempt) {
    if (attempt <= g_stallingTries) {
        g_heldAtTheFork.lock();
    }
}

}  // namespace

TEST_F(ScriptSandbox, AChildStuckOnALockFromTheForkIsForkedAgain) {
    std::mutex released;
    released.lock();
    std::thread holder([&released] {
        const std::lock_guard<std::mutex> hold(g_heldAtTheFork);
        const std::lock_guard<std::mutex> wait(released);
    });
    // The holder has the lock before any fork.
    while (g_heldAtTheFork.try_lock()) {
        g_heldAtTheFork.unlock();
        std::this_thread::yield();
    }
    zavScriptSandbox::SetChildHook(LockWhatAThreadHeld);

    g_stallingTries = 1;
    unsigned children = zavScriptSandbox::Children();
    EXPECT_EQ(LoadMod("int x = 1;\nvoid go() { x = 5; }\n"), "") << "a stalled child's script was not built";
    EXPECT_EQ(zavScriptSandbox::Children(), children + 2) << "the stalled child was not forked again once";
    EXPECT_NE(scriptManager.LevelModule(), nullptr);
    scriptManager.ClearLevelScript();

    g_stallingTries = zavScriptSandbox::STALL_TRIES;
    children = zavScriptSandbox::Children();
    EXPECT_EQ(LoadMod("void go() {}\n"),
              "Level script maps/mod.txt refused: maps/mod.txt : the script compiler's process stalled 3 times\n");
    EXPECT_EQ(zavScriptSandbox::Children(), children + zavScriptSandbox::STALL_TRIES);
    EXPECT_EQ(scriptManager.LevelModule(), nullptr);

    released.unlock();
    holder.join();
}

// Script code the library runs by itself, where no call from engine code is
// under way, still runs under the line budget: a destructor that never ends
// is aborted with a warning naming it, wherever the library calls it.
TEST_F(ScriptSandbox, DestructorsAndGlobalsTheLibraryRunsAreUnderTheBudget) {
    scriptManager.SetLineBudget(100000);
    const std::string looping = "class C { C@ o; ~C() { while (true) {} } }\n";

    // Dropped in a cycle: the collector's steps at the world step.
    ASSERT_EQ(LoadMod(looping + "void go() { C a; C b; @a.o = b; @b.o = a; }\n"), "");
    ASSERT_TRUE(scriptManager.PrepareFunction(scriptManager.LevelModule()->GetFunctionByDecl("void go()")));
    ASSERT_TRUE(scriptManager.Execute());
    auto stepUntilWarned = [this] {
        rec.warnings.clear();
        for (int step = 0; step < 64 && rec.warnings.empty(); step++) {
            scriptManager.UpdateScriptThreads();
        }
    };
    stepUntilWarned();
    EXPECT_TRUE(WarnedOf("function ~C")) << "collector";
    EXPECT_TRUE(WarnedOf("more than 100000 lines in one call")) << "collector";

    // Held by a global: after the level's end, when the library lets the
    // discarded module go.
    ASSERT_EQ(LoadMod(looping + "C g;\n"), "");
    scriptManager.ClearLevelScript();
    stepUntilWarned();
    EXPECT_TRUE(WarnedOf("function ~C")) << "level's end";

    // A global whose initialiser never ends: the script is refused.
    const std::string warning = LoadMod("int f() { while (true) {} return 1; }\nint g = f();\n");
    EXPECT_EQ(warning.rfind("Script maps/mod.txt, function f", 0), 0u) << warning;
    EXPECT_TRUE(WarnedOf("Level script maps/mod.txt refused: ")) << warning;

    // Held by a global at the engine's end.
    ASSERT_EQ(LoadMod(looping + "C g;\n"), "");
    rec.warnings.clear();
    scriptManager.Shutdown();
    EXPECT_TRUE(WarnedOf("function ~C")) << "engine's end";
}

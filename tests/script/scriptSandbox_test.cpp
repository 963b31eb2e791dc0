// A mod's script is built first in a child process: what the script library
// cannot take (a crash, minutes of compiling, gigabytes, a module that fills
// the scripts' budget) is refused with a warning naming the file and why, and
// the game goes on; what builds there builds in the game and runs. The game's
// own scripts never go through a child; a mod's exact text goes through one
// once while what it measured holds, and the game's own build of it is held
// to the child's limits. Every context the library runs by
// itself (destructors at the collector, at a level's end and at the engine's
// end, global variables) runs under the line budget.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "script/scriptSandbox.h"
#include "scriptFixtures.h"
#include "scriptShapes.h"
#include "support/childProcess.h"
#include "support/waitUntil.h"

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
        zavScriptManager::SetBuildHook(nullptr);
        scriptManager.SetBuildStackSize(0);
        scriptManager.SetLineBudget(0);
        ScriptTest::TearDown();
    }
    // Loads text as a mod's level script over the game's package; the first
    // warning, or "" when it built.
    std::string LoadMod(const std::string &text, const std::string &include = "") {
        Mount({{"maps/mod.txt", text, false}, {"maps/inc.txt", include, false}});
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
    std::atomic<bool> ended{false};
    std::thread holder([&released, &ended] {
        {
            const std::lock_guard<std::mutex> hold(g_heldAtTheFork);
            const std::lock_guard<std::mutex> wait(released);
        }
        ended = true;
    });
    // The holder has the lock before any fork.
    const bool held = zavTest::WaitUntil(
        [] {
            if (!g_heldAtTheFork.try_lock()) {
                return true;
            }
            g_heldAtTheFork.unlock();
            return false;
        },
        "the holder to take the lock");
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
    zavTest::JoinWithin(
        holder, [&] { return ended.load(); }, "the holder to let the locks go");
    ASSERT_TRUE(held);
}

// A child whose CPU time stood still is taken for one stuck on a lock only
// while it waits: on a machine whose cores are all busy a runnable child can
// go seconds without a core, and a fresh fork would only wait the same.
TEST_F(ScriptSandbox, OnlyAChildThatWaitsCountsAsStalled) {
    zavTest::ChildProcess spinning;
    zavTest::ChildProcess waiting;
    zavTest::ChildProcess stopped;
    ASSERT_TRUE(spinning.Start("", [] {
        for (volatile unsigned n = 0;; n = n + 1) {
        }
    }));
    ASSERT_TRUE(waiting.Start("", [] {
        for (;;) {
            pause();
        }
    }));
    ASSERT_TRUE(stopped.Start("", [] {
        raise(SIGSTOP);
        _exit(0);
    }));
    // Runnable from its fork on, with a core or without one.
    for (int i = 0; i < 200; i++) {
        ASSERT_FALSE(zavScriptSandbox::ChildWaits(spinning.Pid())) << "a spinning child was taken for a waiting one";
    }
    EXPECT_TRUE(zavTest::WaitUntil([&] { return zavScriptSandbox::ChildWaits(waiting.Pid()); },
                                   "a child asleep in pause() to count as waiting"));
    EXPECT_TRUE(zavTest::WaitUntil([&] { return zavScriptSandbox::ChildWaits(stopped.Pid()); },
                                   "a stopped child to count as waiting"));
    const pid_t gone = spinning.Pid();
    spinning.Kill();
    EXPECT_TRUE(zavScriptSandbox::ChildWaits(gone)) << "a child whose state cannot be read is not let run on";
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

// The children that reached their build, counted in memory they share with
// the game: what the game's own count of forks says is not taken on trust.
namespace {

unsigned *ChildrenSeen() {
    static unsigned *const seen = [] {
        void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : static_cast<unsigned *>(page);
    }();
    return seen;
}

void CountChild(unsigned) { __atomic_add_fetch(ChildrenSeen(), 1u, __ATOMIC_SEQ_CST); }

unsigned ChildrenSeenNow() { return __atomic_load_n(ChildrenSeen(), __ATOMIC_SEQ_CST); }

}  // namespace

// A mod's level script loaded again is built in the game alone once a child
// built that exact text within its limits: every byte the compiler reads
// (the file, an include), the build thread's stack and limits lowered below
// what the child measured send it through a child again; a refusal is not
// kept.
TEST_F(ScriptSandbox, AModsTextIsBuiltApartOnceWhileWhatTheChildMeasuredHolds) {
    ASSERT_NE(ChildrenSeen(), nullptr);
    zavScriptSandbox::SetChildHook(CountChild);
    const std::string a = "#include \"maps/inc.txt\"\nvoid go() { x += 5; }\n";
    const std::string b = "#include \"maps/inc.txt\"\nvoid go() { x += 6; }\n";
    const std::string one = "int x = 1;\n";
    const std::string two = "int x = 2;\n";
    const std::string broken = "void go() {\n  int x = ;\n}\n";
    struct Case {
        const char *what;
        std::string text, include;
        unsigned children;
        int x;                     // x after go(); 0: refused
        int64_t compileBytes = 0;  // the limit while it loads
        size_t stackBytes = 0;
    };
    const Case cases[] = {
        {"the first load", a, one, 1, 6},
        {"the same text", a, one, 0, 6},
        {"a byte of the file", b, one, 1, 7},
        {"the first text again, kept beside the second", a, one, 0, 6},
        {"a byte of the include", a, two, 1, 7},
        {"the same text on a smaller build stack", a, two, 1, 7, 0, size_t(64) << 20},
        {"the same text on the usual stack", a, two, 0, 7},
        {"a compile limit below what the child measured", a, two, 1, 0, 1},
        {"the limit back: the refusal was not kept either", a, two, 1, 7},
        {"a refused text", broken, one, 1, 0},
        {"the refused text again", broken, one, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavScriptSandbox::SetLimits(0, c.compileBytes, 0);
        scriptManager.SetBuildStackSize(c.stackBytes);
        const unsigned children = ChildrenSeenNow();
        const unsigned compiles = scriptManager.LevelCompiles();
        const std::string warning = LoadMod(c.text, c.include);
        EXPECT_EQ(ChildrenSeenNow() - children, c.children);
        // A mod's compiled code is never kept: each load is a compile.
        EXPECT_EQ(scriptManager.LevelCompiles() - compiles, 1u);
        if (c.x == 0) {
            EXPECT_EQ(warning.rfind("Level script maps/mod.txt refused: maps/mod.txt ", 0), 0u) << warning;
            EXPECT_EQ(scriptManager.LevelModule(), nullptr);
            continue;
        }
        ASSERT_EQ(warning, "");
        asIScriptModule *level = scriptManager.LevelModule();
        ASSERT_TRUE(scriptManager.PrepareFunction(level->GetFunctionByDecl("void go()")));
        ASSERT_TRUE(scriptManager.Execute());
        EXPECT_EQ(Global<int>(level, "x"), c.x);
        scriptManager.ClearLevelScript();
    }
}

// The game's build of a mod's text does the child's work again: measured the
// same way, past one of the child's limits it is refused as the child would
// refuse it, and the text goes through a child at its next load. A hook makes
// the game's build cost more than the child's did.
namespace {

constexpr size_t HOOK_BYTES = size_t(16) << 20;
void *g_heldByTheBuild = nullptr;

void AskForMemory() { asFreeMem(asAllocMem(HOOK_BYTES)); }

void HoldMemory() { g_heldByTheBuild = asAllocMem(HOOK_BYTES); }

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The build thread lives on from build to build: its clock is read from here.
void SpendCpu() {
    const double start = ThreadCpuSeconds();
    while (ThreadCpuSeconds() - start < 1.2) {
    }
}

}  // namespace

TEST_F(ScriptSandbox, TheGamesBuildOfAModsTextIsHeldToTheChildsLimits) {
    ASSERT_NE(ChildrenSeen(), nullptr);
    zavScriptSandbox::SetChildHook(CountChild);
    struct Case {
        const char *what;
        void (*hook)();
        int cpuSeconds;
        int64_t compileBytes;
        int64_t moduleBytes;
        std::string reason;
    };
    const Case cases[] = {
        {"time", SpendCpu, 1, 0, 0, "the script compiler took more than 1 s"},
        {"memory while compiling", AskForMemory, 0, int64_t(8) << 20, 0, "the script compiler needed more than 8 MiB"},
        {"memory the module holds", HoldMemory, 0, 0, int64_t(8) << 20,
         "the built script would hold 16 MiB, more than the 8 MiB one script may"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("int x = 1;\n// ") + c.what + "\nvoid go() { x = 5; }\n";
        zavScriptSandbox::SetLimits(c.cpuSeconds, c.compileBytes, c.moduleBytes);
        unsigned children = ChildrenSeenNow();
        ASSERT_EQ(LoadMod(text), "");
        EXPECT_EQ(ChildrenSeenNow() - children, 1u);
        scriptManager.ClearLevelScript();

        // The child's verdict is kept; the game's build alone passes the limit.
        zavScriptManager::SetBuildHook(c.hook);
        children = ChildrenSeenNow();
        EXPECT_EQ(LoadMod(text), "Level script maps/mod.txt refused: maps/mod.txt : " + c.reason + "\n");
        zavScriptManager::SetBuildHook(nullptr);
        asFreeMem(g_heldByTheBuild);
        g_heldByTheBuild = nullptr;
        EXPECT_EQ(ChildrenSeenNow() - children, 0u) << "the kept verdict was not used";
        EXPECT_EQ(scriptManager.LevelModule(), nullptr);

        children = ChildrenSeenNow();
        EXPECT_EQ(LoadMod(text), "");
        EXPECT_EQ(ChildrenSeenNow() - children, 1u) << "a build past the limits left its verdict kept";
        scriptManager.ClearLevelScript();
        zavScriptSandbox::SetLimits(0, 0, 0);
    }
}

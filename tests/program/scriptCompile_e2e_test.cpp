// The built program on the generated package with a mod whose core scripts
// are either as costly to compile as the limits allow or do not build, under
// an X server of its own. A quit signal during the compile ends the program
// cleanly (exit code 0, by the quit's own path) without waiting for the
// compile; a broken core script is a warning naming the file and line, and the
// game starts on its own scripts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "script/scriptLimits.h"
#include "script/scriptShapes.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

class ScriptCompile : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    // The game's package and the mod holding mainText; "" when ready, else why not.
    std::string Prepare(const std::string &mainText) {
        const std::string why = m_program.Prepare();
        if (!why.empty()) {
            return why;
        }
        m_scratch = std::make_unique<zavScratchDir>("zavscriptcompile");
        if (!m_scratch->Made()) {
            return "no scratch folder";
        }
        m_dir = m_scratch->Path();
        for (const std::string &d : {m_dir + "/base/mods", m_dir + "/run"}) {
            std::filesystem::create_directories(d);
        }
        WriteAll(m_dir + "/base/game.zpf", ReadAll(m_program.pak));
        return WriteZip(m_dir + "/base/mods/scripts.zpf", {{"scripts/main.txt", mainText}})
                   ? ""
                   : "the mod could not be written";
    }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt") + ReadAll(m_dir + "/run/stderr.txt"); }
    bool LogHas(const std::string &text) const { return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, {text}); }
    bool WaitForLine(const std::string &text) {
        return zavTest::WaitUntil([&] { return LogHas(text); }, [this] { return m_program.Running(); },
                                  "\"" + text + "\" in the log");
    }
    void TerminateAndExpectACleanQuit() {
        ASSERT_EQ(kill(m_program.pid, SIGTERM), 0);
        const int status = m_program.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
};

}  // namespace

// The costliest core script the limits let through: loops nested as deep as
// they may be, in as many functions as the module may hold. A quit signal
// once its build has begun ends the program by the quit's path.
TEST_F(ScriptCompile, AQuitSignalEndsTheStartUpDuringTheCompile) {
    const scriptShapes::Shape *loops = nullptr;
    for (const scriptShapes::Shape &shape : scriptShapes::Nesting()) {
        if (std::string(shape.name) == "for") {
            loops = &shape;
        }
    }
    ASSERT_NE(loops, nullptr);
    const std::string body = loops->make(loops->deepest);
    int copies = 1;
    for (int step = 1 << 10; step > 0; step /= 2) {
        zavScriptLimits limits;
        const std::string text = scriptShapes::InGo(body, copies + step) + "void main() {}\n";
        if (limits.AddSection("scripts/main.txt", text.data(), text.size())) {
            copies += step;
        }
    }
    const std::string why = Prepare(scriptShapes::InGo(body, copies) + "void main() {}\n");
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base"));
    ASSERT_TRUE(WaitForLine("Building the core scripts")) << Log();
    TerminateAndExpectACleanQuit();
    EXPECT_TRUE(LogHas("Quit signal while the scripts compile: start-up stops")) << Log();
    EXPECT_TRUE(LogHas("Quit signal during start-up: quitting")) << Log();
    EXPECT_FALSE(LogHas("Script System Initialized")) << Log();
}

// A mod's core script with a syntax error: a warning naming the file and the
// line, and the game runs on its own scripts, never asking to recompile.
TEST_F(ScriptCompile, ABrokenModCoreScriptStartsTheGameOnItsOwnScripts) {
    const std::string why = Prepare("void main() {\n  int x = ;\n}\n");
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base"));
    ASSERT_TRUE(WaitForLine("Running game session")) << Log();
    EXPECT_TRUE(LogHas("Core scripts refused, the game's own are used: scripts/main.txt (2, 11) : ")) << Log();
    EXPECT_TRUE(LogHas("Script System Initialized")) << Log();
    TerminateAndExpectACleanQuit();
}

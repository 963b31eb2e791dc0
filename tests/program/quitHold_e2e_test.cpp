// The built program on the generated package under an X server of its own,
// with the test hooks on (ZAV_TEST_HOOKS=1): a quit signal ends it whatever
// its main thread is doing. Held inside one call that never looks at the
// quit, it is ended by the watchdog after its grace, with the settings the
// player changed just before already on disk; not held, it takes the orderly
// quit, which writes the configuration again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

namespace {

// The lines config.cfg holds for the settings the test changes (the
// configuration's own forms: Key_WriteBindings, Cvar_WriteArchived).
const char *const FPS_LINE = "seta cl_maxfps \"31\"";
const char *const BIND_LINE = "bind k \"jump\"";

class QuitHold : public ::testing::Test {
protected:
    void SetUp() override { setenv("ZAV_TEST_HOOKS", "1", 1); }
    void TearDown() override {
        zavTest::EndRun(m_program);
        unsetenv("ZAV_TEST_HOOKS");
    }

    // The game's package and a mod of no consequence; "" when ready.
    std::string Prepare() {
        const std::string why =
            zavTest::PrepareModRun(m_program, m_scratch, "zavquithold", "plain.zpf", {{"readme.txt", "plain\n"}});
        m_dir = m_scratch != nullptr ? m_scratch->Path() : "";
        return why;
    }
    // The title menu in a small window, the console open.
    void StartAtTheConsole() {
        ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base",
                                    {"-skipintromovies", "-window", "-width", "320", "-height", "200"}));
        ASSERT_TRUE(WaitForLine("Running game session")) << Log();
        ASSERT_TRUE(m_program.WaitForWindow()) << "the program's window never appeared\n" << Log();
        m_program.keyboard.Tap('`');
    }
    std::string Config() const { return ReadAll(m_dir + "/base/config.cfg"); }
    bool ConfigHas(const std::string &line) const { return Config().find(line) != std::string::npos; }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt") + ReadAll(m_dir + "/run/stderr.txt"); }
    bool LogHas(const std::string &text) const {
        return ReadAll(m_dir + "/run/stdout.txt").find(text) != std::string::npos;
    }
    bool WaitForLine(const std::string &text) {
        return zavTest::WaitUntil([&] { return LogHas(text); }, [this] { return m_program.Running(); },
                                  "\"" + text + "\" in the log");
    }
    // SIGTERM, then the program's end (bounded by the hang guard); its status.
    int Terminate() {
        EXPECT_TRUE(m_program.Running()) << "the program ended before SIGTERM\n" << Log();
        m_program.Signal(SIGTERM);
        return m_program.WaitForExit();
    }
    void ExpectNoCrashAndNothingHalfWritten() {
        const std::string base = m_dir + "/base";
        EXPECT_FALSE(std::filesystem::exists(base + "/CRASHLOG.TXT")) << ReadAll(base + "/CRASHLOG.TXT");
        EXPECT_FALSE(std::filesystem::exists(base + "/config.cfg.tmp"));
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
};

}  // namespace

// A binding, then a cvar changed in the same console line as the hold: the
// main thread never comes back to see the quit, the watchdog ends the program
// with its line and the status of SIGTERM, and config.cfg holds both changes.
TEST_F(QuitHold, AQuitSignalEndsAProgramHeldInsideOneCall) {
    const std::string why = Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    StartAtTheConsole();
    m_program.TypeLine("bind k jump");
    m_program.TypeLine("seta cl_maxfps 31;holdmainthread 600");
    ASSERT_TRUE(WaitForLine("holdmainthread: the main thread is held")) << Log();
    const int status = Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "status " << status << "\n" << Log();
    EXPECT_TRUE(LogHas("Quit forced: SIGTERM came and the main thread did not begin the quit")) << Log();
    // The orderly quit never ran.
    EXPECT_FALSE(LogHas("Shutting down")) << Log();
    EXPECT_TRUE(ConfigHas(BIND_LINE)) << "config.cfg:\n" << Config();
    EXPECT_TRUE(ConfigHas(FPS_LINE)) << "config.cfg:\n" << Config();
    ExpectNoCrashAndNothingHalfWritten();
}

// The change is on disk as soon as it is made; the file is then taken away,
// and the orderly quit that SIGTERM starts writes it again: status 0, no
// forced end.
TEST_F(QuitHold, AQuitSignalWithoutAHoldTakesTheOrderlyQuit) {
    const std::string why = Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    StartAtTheConsole();
    m_program.TypeLine("seta cl_maxfps 31");
    ASSERT_TRUE(zavTest::WaitUntil([&] { return ConfigHas(FPS_LINE); }, [this] { return m_program.Running(); },
                                   "the changed setting in config.cfg"))
        << "config.cfg:\n"
        << Config() << Log();
    ASSERT_EQ(std::remove((m_dir + "/base/config.cfg").c_str()), 0);
    const int status = Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
    EXPECT_FALSE(LogHas("Quit forced")) << Log();
    EXPECT_TRUE(ConfigHas(FPS_LINE)) << "the quit wrote no config.cfg:\n" << Config();
    ExpectNoCrashAndNothingHalfWritten();
}

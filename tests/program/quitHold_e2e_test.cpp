// The built program on the generated package under an X server of its own,
// with the test hooks on (ZAV_TEST_HOOKS=1): a quit signal ends it whatever
// its main thread is doing. Held inside one call that never looks at the
// quit, it is ended by the watchdog after its grace, with the settings the
// player changed just before already on disk; not held, it takes the orderly
// quit, which writes the configuration again, also from inside a frame whose
// draws are slow.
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
    // The title menu (or what the arguments start) in a small window, the
    // console open once the phase's line is out.
    void StartAtTheConsole(const std::vector<std::string> &more = {},
                           const std::string &phase = "Running game session") {
        std::vector<std::string> args = {"-skipintromovies", "-window", "-width", "320", "-height", "200"};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base", args));
        ASSERT_TRUE(WaitForLine(phase)) << Log();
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
    // A setting changed, on disk as soon as it is made; the file is then
    // taken away, for the orderly quit to write again.
    void ChangeASettingAndTakeTheFileAway() {
        m_program.TypeLine("seta cl_maxfps 31");
        ASSERT_TRUE(zavTest::WaitUntil([&] { return ConfigHas(FPS_LINE); }, [this] { return m_program.Running(); },
                                       "the changed setting in config.cfg"))
            << "config.cfg:\n"
            << Config() << Log();
        ASSERT_EQ(std::remove((m_dir + "/base/config.cfg").c_str()), 0);
    }
    // Status 0, no forced end, the changed setting written again.
    void ExpectTheOrderlyQuit(int status) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
        EXPECT_FALSE(LogHas("Quit forced")) << Log();
        EXPECT_TRUE(ConfigHas(FPS_LINE)) << "the quit wrote no config.cfg:\n" << Config();
        ExpectNoCrashAndNothingHalfWritten();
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
    ASSERT_NO_FATAL_FAILURE(ChangeASettingAndTakeTheFileAway());
    ExpectTheOrderlyQuit(Terminate());
}

// A frame whose every draw is slow (a software GL's first draws of a level's
// new states, on a loaded machine): SIGTERM comes while one of its draws is
// under way (the hook holds it until then, and makes every later draw take
// 100 ms). The draws left are not made and the quit is the orderly one:
// status 0, config.cfg written again. Drawn on, the frame would outlast the
// watchdog's grace.
TEST_F(QuitHold, AQuitSignalInsideASlowFrameEndsItsDrawingAndTakesTheOrderlyQuit) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string phase;
    } cases[] = {
        {"the title menu", {}, "Running game session"},
        {"the hub",
         {"-runmap", "maps/hub.map", "-setvar", "developer", "1"},
         "zavPlayLoop::Start: maps/hub.map started"},
    };
    const std::string stopped = "Drawing stopped by the quit signal: ";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = Prepare();
        if (!why.empty()) {
            ZAV_SKIP() << why;
        }
        ASSERT_NO_FATAL_FAILURE(StartAtTheConsole(c.args, c.phase));
        ASSERT_NO_FATAL_FAILURE(ChangeASettingAndTakeTheFileAway());
        m_program.TypeLine("stalldraws 100");
        ASSERT_TRUE(WaitForLine("stalldraws: a frame is drawing, held until a quit signal")) << Log();
        ExpectTheOrderlyQuit(Terminate());
        EXPECT_FALSE(LogHas("stalldraws: a draw was made after the quit signal"))
            << "the frame went on drawing after the quit signal\n"
            << Log();
        const std::string out = ReadAll(m_dir + "/run/stdout.txt");
        const size_t at = out.find(stopped);
        ASSERT_NE(at, std::string::npos) << "no draw of the frame was left unmade\n" << Log();
        EXPECT_GT(std::atoi(out.c_str() + at + stopped.size()), 0) << Log();
        zavTest::EndRun(m_program);
        m_scratch.reset();
    }
}

// The built program on the generated package under an X server of its own,
// which is killed under the running game: a lost display is a quit like a
// window close (exit code 0, config.cfg written, no crash report), not Xlib's
// exit from inside the frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/execProgram.h"
#include "support/ownXServer.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

// Not a zavTest::ProgramWindow: its keyboard's own connection to the server
// would meet the loss too, and Xlib would end this test.
class LostDisplay : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Running() {
        int s = 0;
        if (m_pid > 0 && waitpid(m_pid, &s, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = s;
        }
        return m_pid > 0;
    }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt"); }
    bool LogHas(const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, texts);
    }

    zavTest::OwnXServer m_xserver;
    zavScratchDir m_scratch{"zavlostdisplay"};
    std::string m_dir = m_scratch.Path();
    pid_t m_pid = -1;
    int m_status = 0;
};

TEST_F(LostDisplay, AKilledXServerIsACleanQuit) {
    const std::string build = zavTest::BuildDir();
    const std::string exe = build + "/zav";
    const std::string pak = build + "/game.zpf";
    if (!zavTest::IsFile(exe) || !zavTest::IsFile(pak)) {
        ZAV_SKIP() << "the program or its generated package is not built: " << exe << ", " << pak;
    }
    const std::string display = m_xserver.Start();
    if (display.empty()) {
        ZAV_SKIP() << "no X server of its own: " << m_xserver.why;
    }
    ASSERT_TRUE(m_scratch.Made());
    const std::string base = m_dir + "/base";
    for (const std::string &d : {base, m_dir + "/run"}) {
        std::filesystem::create_directories(d);
    }
    WriteAll(base + "/game.zpf", ReadAll(pak));
    // A player's binding, which the configuration written at the quit keeps.
    WriteAll(base + "/config.cfg", "bind f11 \"quit\"\n");

    m_pid = fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir((m_dir + "/run").c_str()) != 0) {
            _exit(90);
        }
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        zavTest::ExecProgram({exe, "-basepath", base, "-skipintromovies", "-window", "-width", "480", "-height", "270",
                              "-runmap", "maps/hub.map", "-setvar", "developer", "1"});
    }
    // The hub's map loading (a developer line of its load): the game has started and runs its ticks.
    ASSERT_TRUE(zavTest::WaitUntil([&] { return LogHas({"zavWorld::LinkSectorBridges"}); }, [&] { return Running(); },
                                   "the hub's map load in the log"))
        << Log() << ReadAll(m_dir + "/run/stderr.txt");

    m_xserver.Stop();
    ASSERT_TRUE(zavTest::WaitUntil([&] { return !Running(); }, "the program to end"));
    const std::string log = Log();
    const std::string errors = ReadAll(m_dir + "/run/stderr.txt");
    EXPECT_TRUE(WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0) << "status " << m_status << "\n" << log << errors;
    EXPECT_TRUE(LogHas({"The display is gone"})) << log;
    EXPECT_FALSE(std::filesystem::exists(base + "/CRASHLOG.TXT")) << ReadAll(base + "/CRASHLOG.TXT");
    EXPECT_EQ(errors.find("pure virtual"), std::string::npos) << errors;
    const std::string config = ReadAll(base + "/config.cfg");
    EXPECT_NE(config.find("bind f11 \"quit\""), std::string::npos) << "config.cfg:\n" << config;
    EXPECT_NE(config.find("seta "), std::string::npos) << "config.cfg was not written anew:\n" << config;
    EXPECT_FALSE(std::filesystem::exists(base + "/config.cfg.tmp"));
}

}  // namespace

// Scratch folders of tests, fuzz runs and benchmarks go however the run ends:
// each planted ending runs in a child (this executable again, one disabled
// test), which writes its folder's name to a report; the folder must be gone.
#include "support/scratchDir.h"

#include "support/childProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes the folder's name where the parent reads it.
void Report(const zavScratchDir &dir) {
    const char *report = std::getenv("ZAV_PLANTED_REPORT");
    ASSERT_NE(report, nullptr);
    std::ofstream(report) << dir.Path();
    std::ofstream(dir / "log.txt") << "what a failed run leaves\n";
}

// The planted endings, run only in a child by the test below.
class ScratchPlanted : public ::testing::Test {
protected:
    zavScratchDir m_dir{"zavplanted"};
};

TEST_F(ScratchPlanted, DISABLED_FailsAnAssertion) {
    Report(m_dir);
    FAIL() << "planted failure";
}

TEST_F(ScratchPlanted, DISABLED_ExitsInTheMiddle) {
    Report(m_dir);
    std::exit(3);
}

TEST(ScratchPlantedLeak, DISABLED_NeverDestroysIt) {
    const zavScratchDir *dir = new zavScratchDir("zavplanted");  // as the fuzz runs and benchmarks hold theirs
    Report(*dir);
    std::exit(0);
}

// A quit signal from outside, as a killed test or benchmark gets, while it
// holds a folder with a folder inside.
TEST_F(ScratchPlanted, DISABLED_KilledBySigterm) {
    std::filesystem::create_directories(m_dir / "deeper/still");
    std::ofstream(m_dir / "deeper/still/file.txt") << "x\n";
    Report(m_dir);
    kill(getpid(), SIGTERM);
}

TEST_F(ScratchPlanted, DISABLED_InterruptedBySigint) {
    Report(m_dir);
    kill(getpid(), SIGINT);
}

TEST(ScratchDir, GoneHoweverTheRunEnds) {
    const struct {
        const char *ending;
        const char *test;
        bool failed;
        int signal;  // the signal the run must die of, or 0 for an exit
    } cases[] = {
        {"a failed assertion", "ScratchPlanted.DISABLED_FailsAnAssertion", true, 0},
        {"exit() in the middle of a test", "ScratchPlanted.DISABLED_ExitsInTheMiddle", true, 0},
        {"a folder whose owner is never destroyed", "ScratchPlantedLeak.DISABLED_NeverDestroysIt", false, 0},
        {"SIGTERM", "ScratchPlanted.DISABLED_KilledBySigterm", true, SIGTERM},
        {"SIGINT", "ScratchPlanted.DISABLED_InterruptedBySigint", true, SIGINT},
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    zavScratchDir reports("zavreports");
    ASSERT_TRUE(reports.Made());
    for (const auto &c : cases) {
        const std::string report = reports / "report.txt";
        std::filesystem::remove(report);
        zavTest::ChildProcess run;
        ASSERT_TRUE(run.Start("", [&] {
            setenv("ZAV_PLANTED_REPORT", report.c_str(), 1);
            unsetenv("ZAV_KEEP_SCRATCH");
            const std::string filter = std::string("--gtest_filter=") + c.test;
            execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests",
                  static_cast<char *>(nullptr));
            _exit(127);
        }));
        const int status = run.WaitExit(std::string("the planted run: ") + c.ending);
        ASSERT_NE(status, -1) << c.ending;
        if (c.signal != 0) {
            // Still the signal's death, for whoever waits on the run.
            ASSERT_TRUE(WIFSIGNALED(status)) << c.ending << ": status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << c.ending;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.ending << ": status " << status;
            EXPECT_EQ(WEXITSTATUS(status) != 0, c.failed) << c.ending << ": exit status " << WEXITSTATUS(status);
        }
        std::string folder;
        std::ifstream(report) >> folder;
        ASSERT_FALSE(folder.empty()) << c.ending << ": the planted run made no folder";
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.ending << ": " << folder << " is left behind";
        zavScratchDir::Remove(folder);
    }
}

TEST(ScratchDir, AForkedChildLeavesItsParentsFolder) {
    zavScratchDir dir("zavparent");
    ASSERT_TRUE(dir.Made());
    zavTest::ChildProcess child;
    ASSERT_TRUE(child.Start("", [] {
        std::exit(0);  // the exit handlers run in the child
    }));
    ASSERT_EQ(child.WaitExitCode("the child to exit"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path())) << "the child's exit removed " << dir.Path();
}

}  // namespace

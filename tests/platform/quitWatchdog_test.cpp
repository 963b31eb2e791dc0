// The quit's watchdog: it ends the program once a quit was asked and the
// main thread has not begun its orderly quit within the grace, and stands
// down for good once that quit has begun. Its thread runs under
// ThreadSanitizer in CI (tools/test.sh).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/quitWatchdog.h"
#include "support/childProcess.h"
#include "support/scratchDir.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

namespace {

// What the fake end saw: the signal it was given, how many times it ran.
std::atomic<int> g_endSignal{0};
std::atomic<int> g_ends{0};

void RecordEnd(int signal) {
    g_endSignal.store(signal);
    g_ends++;
}

// Far beyond any test's run: a watchdog with it fires only if it never
// stands down.
constexpr int HOUR_MS = 3600 * 1000;

class QuitWatchdog : public ::testing::Test {
protected:
    void SetUp() override {
        g_endSignal.store(0);
        g_ends.store(0);
    }
};

TEST_F(QuitWatchdog, EndsTheProgramWhenNoQuitBeginsWithinTheGrace) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        g_endSignal.store(0);
        g_ends.store(0);
        zavQuitWatchdog watchdog(1, RecordEnd);
        ASSERT_TRUE(watchdog.Start());
        watchdog.QuitAsked(signal);
        ASSERT_TRUE(zavTest::WaitUntil([] { return g_ends.load() > 0; }, "the watchdog's end after its grace"));
        EXPECT_EQ(g_endSignal.load(), signal);
        // The orderly quit, come too late, must not go on under the end.
        EXPECT_FALSE(watchdog.BeginShutdown());
        EXPECT_EQ(g_ends.load(), 1);
    }
}

// A signal that comes before the thread starts (during the start-up) is
// still watched once it starts; several signals give one end, for the first.
TEST_F(QuitWatchdog, ASignalBeforeTheStartAndAgainEndOnceForTheFirst) {
    zavQuitWatchdog watchdog(1, RecordEnd);
    watchdog.QuitAsked(SIGHUP);
    watchdog.QuitAsked(SIGTERM);
    ASSERT_TRUE(watchdog.Start());
    watchdog.QuitAsked(SIGINT);
    ASSERT_TRUE(zavTest::WaitUntil([] { return g_ends.load() > 0; }, "the watchdog's end after its grace"));
    EXPECT_FALSE(watchdog.BeginShutdown());
    EXPECT_EQ(g_ends.load(), 1);
    EXPECT_EQ(g_endSignal.load(), SIGHUP);
}

// The orderly quit has begun, after a signal the loop saw or for another
// reason (the menu's quit), and a second signal may come while it writes
// the settings: the watchdog's thread has ended when the quit goes on, and it
// never ends the program. Without a signal the grace is tiny: a watchdog that
// went on to its grace anyway would end the program at once.
TEST_F(QuitWatchdog, StandsDownOnceTheOrderlyQuitBegan) {
    const struct {
        const char *order;
        bool signalFirst;
        int graceMs;
    } cases[] = {{"a signal, then the quit", true, HOUR_MS}, {"the quit without a signal, then one", false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        g_ends.store(0);
        // Kept when it hangs: its thread would still use it.
        auto *watchdog = new zavQuitWatchdog(c.graceMs, RecordEnd);
        ASSERT_TRUE(watchdog->Start());
        if (c.signalFirst) {
            watchdog->QuitAsked(SIGTERM);
        }
        // Run apart: a watchdog that does not stand down holds it for the grace.
        std::atomic<int> began{-1};
        std::thread quit([&] {
            began.store(watchdog->BeginShutdown() ? 1 : 0);
            if (!c.signalFirst) {
                watchdog->QuitAsked(SIGTERM);
            }
        });
        if (!zavTest::WaitUntil([&] { return began.load() >= 0; }, "the watchdog to stand down at the quit")) {
            quit.detach();
            return;
        }
        quit.join();
        EXPECT_EQ(began.load(), 1) << "the orderly quit was refused";
        // Its thread has ended: nothing can fire from here on.
        delete watchdog;
        EXPECT_EQ(g_ends.load(), 0) << "the watchdog ended the program during an orderly quit";
    }
}

// The real end, in a child of the test: a main thread held in a loop that
// never looks at the quit is ended after the grace, with the line in the log
// (standard output) and the status 128 + the signal, through _exit (an
// atexit handler never runs); a main thread that begins its orderly quit
// leaves with its own status and no such line.
TEST_F(QuitWatchdog, TheForcedEndWritesItsLineAndExitsWithoutTheExitHandlers) {
    const struct {
        const char *mainThread;
        bool held;
    } cases[] = {{"held in one call", true}, {"taking the orderly quit", false}};
    zavScratchDir scratch("zavwatchdog");
    ASSERT_TRUE(scratch.Made());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mainThread);
        const std::string log = scratch.Path() + "/stdout.txt";
        const std::string marker = scratch.Path() + "/atexit.txt";
        std::remove(log.c_str());
        std::remove(marker.c_str());
        zavTest::ChildProcess child;
        ASSERT_TRUE(child.Start(scratch.Path(), [&] {
            const int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
                _exit(91);
            }
            std::atexit([] { close(open("atexit.txt", O_WRONLY | O_CREAT, 0644)); });
            // The orderly child's grace outlasts any pause between its two calls.
            static zavQuitWatchdog watchdog(c.held ? 1 : HOUR_MS);
            watchdog.Start();
            watchdog.QuitAsked(SIGTERM);
            if (!c.held) {
                std::exit(watchdog.BeginShutdown() ? 0 : 93);
            }
            for (;;) {
                pause();
            }
        }));
        const int status = child.WaitExit("the child to end");
        const std::string text = ReadAll(log);
        if (c.held) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == zavQuitWatchdog::FORCED_EXIT_BASE + SIGTERM)
                << "status " << status;
            EXPECT_NE(text.find("Quit forced: SIGTERM came and the main thread did not begin the quit"),
                      std::string::npos)
                << "log:\n"
                << text;
            EXPECT_FALSE(std::filesystem::exists(marker)) << "the forced end ran the exit handlers";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(text.find("Quit forced"), std::string::npos) << "log:\n" << text;
            EXPECT_TRUE(std::filesystem::exists(marker)) << "the orderly exit's handlers did not run";
        }
    }
}

}  // namespace

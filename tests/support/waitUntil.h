// Waiting on a program a test runs (or a thread it starts) by what it does,
// never by the clock: a wait ends when its condition holds or the program has
// ended, so a loaded machine only makes it longer. The one bound is a hang
// guard minutes long, far past what any machine needs: a program that never
// does it fails the test with what was awaited, before CTest's timeout kills
// the test without a word. A wait on a phase that itself takes minutes on a
// slow machine passes the longer guard (and its executable is listed in
// ZAV_LONG_PHASE_TESTS, tests/CMakeLists.txt, for a CTest timeout to match).
//
//   ASSERT_TRUE(zavTest::WaitUntil([&] { return zavTest::LogHasLine(log, 0, {"Running game session"}); },
//                                  [&] { return program.Running(); }, "\"Running game session\" in the log"));
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zavTest {

constexpr int HANG_GUARD_SECONDS = 300;
// Tens of thousands of records read under the sanitizers took over five
// minutes on two busy cores: four times that, for a machine twice as slow.
constexpr int LONG_PHASE_GUARD_SECONDS = 1200;

// Whether a line of the file past byte `from` holds every one of the texts.
inline bool LogHasLine(const std::string &path, size_t from, const std::vector<std::string> &texts) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    std::istringstream lines(log.substr(from < log.size() ? from : log.size()));
    for (std::string line; std::getline(lines, line);) {
        bool all = true;
        for (const std::string &t : texts) {
            all = all && line.find(t) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Polls until done() holds (true) or running() says the program has ended
// (false, unless done() holds after all). A wait past the hang guard (in
// seconds) fails the test, naming `what`, and gives false.
inline bool WaitUntil(const std::function<bool()> &done, const std::function<bool()> &running, const std::string &what,
                      std::chrono::milliseconds every = std::chrono::milliseconds(50),
                      int guardSeconds = HANG_GUARD_SECONDS) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!done()) {
        if (!running()) {
            return done();
        }
        if (std::chrono::steady_clock::now() > guard) {
            ADD_FAILURE() << "waited " << guardSeconds << " s for " << what << ": a hang";
            return false;
        }
        std::this_thread::sleep_for(every);
    }
    return true;
}

// The same for something in this process, which never ends by itself.
inline bool WaitUntil(const std::function<bool()> &done, const std::string &what,
                      std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
    return WaitUntil(
        done, [] { return true; }, what, every);
}

// Joins a thread the test started, once ended() holds. A thread still running
// past the hang guard fails the test, naming `what`, and ends the test
// process: a thread blocked for good can be neither joined nor left behind
// with the test's objects in its hands.
inline void JoinWithin(std::thread &thread, const std::function<bool()> &ended, const std::string &what) {
    if (!WaitUntil(ended, what, std::chrono::milliseconds(1))) {
        std::fprintf(stderr, "%s never came within %d s: the test process ends here\n", what.c_str(),
                     HANG_GUARD_SECONDS);
        std::fflush(stderr);
        std::abort();
    }
    thread.join();
}

// Runs a call that blocks until something happens (a wait without a bound of
// its own) on a thread of its own, under the hang guard.
inline void CallWithin(const std::function<void()> &call, const std::string &what) {
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        call();
        ended = true;
    });
    JoinWithin(
        thread, [&] { return ended.load(); }, what);
}

}  // namespace zavTest

// A start-up step on a second thread: its prints wait for the main thread's
// Finish and come out whole and in order, with or without a thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/printQueue.h"
#include "platform/sdl/systemSDL.h"
#include "platform/sdl/threadSDL.h"
#include "platform/startupTask.h"
#include "platform/thread.h"
#include "support/waitUntil.h"

namespace {

struct printed_s {
    uint32_t colour;
    std::string text;
};

std::vector<printed_s> s_console;
void Record(uint32_t colour, const char *text) { s_console.push_back({colour, text}); }

bool s_developerOn = false;
bool DeveloperOn() { return s_developerOn; }

// Gives no threads: the step runs inside Start.
class NoThreads : public zavThreadSDL {
public:
    void *CreateThread(const char *, void *, zavThreadFunction, size_t) override { return nullptr; }
};

// What the step prints, in this order.
const char *const LONG_LINE_MARK = "long ";

struct stepState_s {
    std::atomic<bool> done{false};
    std::string longLine;
};

void PrintingStep(void *data) {
    stepState_s *state = static_cast<stepState_s *>(data);
    sys->Printf("step %s\n", "one");
    sys->Warning("Warning: step %i\n", 2);
    sys->Log("step log only\n");
    sys->DPrintf("step developer\n");
    sys->CPrintf(0xff00ff00u, "step green\n");
    sys->Printf("%s%s\n", LONG_LINE_MARK, state->longLine.c_str());
    state->done = true;
}

class StartupTaskPrints : public ::testing::Test {
protected:
    void SetUp() override {
        s_console.clear();
        m_capture = zavSetConsoleCapture(Record);
        m_log = std::tmpfile();
        ASSERT_NE(m_log, nullptr);
        static_cast<zavSystemSDL *>(sys)->SetLogStream(m_log);
        zavSetDeveloperCheck(DeveloperOn);
        m_threads = threadSys;
    }
    void TearDown() override {
        threadSys = m_threads;
        zavSetDeveloperCheck(nullptr);
        static_cast<zavSystemSDL *>(sys)->SetLogStream(nullptr);
        std::fclose(m_log);
        zavSetConsoleCapture(m_capture);
    }
    std::string LogText() {
        std::fflush(m_log);
        std::rewind(m_log);
        std::string text;
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof(chunk), m_log)) > 0) {
            text.append(chunk, n);
        }
        return text;
    }
    zavConsoleCapture m_capture = nullptr;
    FILE *m_log = nullptr;
    zavThread *m_threads = nullptr;
};

TEST_F(StartupTaskPrints, AStepsLinesComeAtFinishAfterTheMainThreadsInOrder) {
    NoThreads noThreads;
    const struct {
        const char *name;
        zavThread *threads;
        bool developer;
    } cases[] = {
        {"on a thread", m_threads, false},
        {"on a thread, developer on", m_threads, true},
        {"without a thread", &noThreads, true},
    };
    // What one print of the long line gives on the main thread: the cut a
    // queued line must match.
    stepState_s probe;
    probe.longLine.assign(5000, 'x');
    sys->Printf("%s%s\n", LONG_LINE_MARK, probe.longLine.c_str());
    ASSERT_EQ(s_console.size(), 1u);
    const std::string cutLine = s_console[0].text;
    ASSERT_LT(cutLine.size(), probe.longLine.size());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        threadSys = c.threads;
        s_developerOn = c.developer;
        s_console.clear();
        const size_t logFrom = LogText().size();
        stepState_s state;
        state.longLine.assign(5000, 'x');
        zavStartupTask task;
        ASSERT_TRUE(task.Start("startup_test", PrintingStep, &state));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return state.done.load(); }, "the step to end"));
        sys->Printf("main line\n");
        // The step has printed everything, and none of it is out yet.
        ASSERT_EQ(s_console.size(), 1u);
        EXPECT_EQ(s_console[0].text, "main line\n");
        EXPECT_TRUE(task.Pending());

        EXPECT_TRUE(task.Finish());
        EXPECT_FALSE(task.Pending());
        std::vector<printed_s> want = {{ZAV_COLOUR_WHITE, "main line\n"},
                                       {ZAV_COLOUR_WHITE, "step one\n"},
                                       {ZAV_COLOUR_YELLOW, "Warning: step 2\n"}};
        if (c.developer) {
            want.push_back({ZAV_COLOUR_LIGHT_GREY, "step developer\n"});
        }
        want.push_back({0xff00ff00u, "step green\n"});
        want.push_back({ZAV_COLOUR_WHITE, cutLine});
        ASSERT_EQ(s_console.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(s_console[i].text, want[i].text) << i;
            EXPECT_EQ(s_console[i].colour, want[i].colour) << i;
        }
        // The log has the log-only line in its place, between the warning
        // and what follows it.
        const std::string log = LogText().substr(logFrom);
        const size_t warning = log.find("Warning: step 2\n");
        const size_t logOnly = log.find("step log only\n");
        const size_t green = log.find("step green\n");
        ASSERT_NE(warning, std::string::npos) << log;
        EXPECT_LT(log.find("main line\n"), warning) << log;
        EXPECT_LT(warning, logOnly) << log;
        EXPECT_LT(logOnly, green) << log;
        // A second Finish has nothing to print.
        EXPECT_FALSE(task.Finish());
        EXPECT_EQ(s_console.size(), want.size());
    }
}

TEST_F(StartupTaskPrints, OneStepAtATimeAndNoneLeftBehind) {
    stepState_s first;
    stepState_s second;
    {
        zavStartupTask task;
        ASSERT_TRUE(task.Start("startup_test", PrintingStep, &first));
        // Refused while the first is pending: the second never runs.
        EXPECT_FALSE(task.Start("startup_test", PrintingStep, &second));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return first.done.load(); }, "the step to end"));
        EXPECT_TRUE(s_console.empty());
    }
    // Gone with its lines printed.
    ASSERT_FALSE(s_console.empty());
    EXPECT_EQ(s_console[0].text, "step one\n");
    EXPECT_FALSE(second.done.load());
    // Once finished, the task takes the next step.
    zavStartupTask task;
    ASSERT_TRUE(task.Start("startup_test", PrintingStep, &first));
    task.Finish();
    ASSERT_TRUE(task.Start("startup_test", PrintingStep, &second));
    task.Finish();
    EXPECT_TRUE(second.done.load());
}

// The main thread prints all along while the step prints: neither's lines
// are lost or mixed, and the step's come out after the main thread's.
TEST_F(StartupTaskPrints, PrintsOfBothThreadsAtOnceStayWhole) {
    constexpr int LINES = 500;
    struct busy_s {
        std::atomic<bool> done{false};
    } busy;
    zavStartupTask task;
    ASSERT_TRUE(task.Start(
        "startup_test",
        [](void *data) {
            for (int i = 0; i < LINES; i++) {
                sys->Printf("step %i\n", i);
            }
            static_cast<busy_s *>(data)->done = true;
        },
        &busy));
    int mainLines = 0;
    while (!busy.done.load() || mainLines < LINES) {
        sys->Printf("main %i\n", mainLines++);
    }
    task.Finish();
    ASSERT_EQ(s_console.size(), static_cast<size_t>(mainLines + LINES));
    for (int i = 0; i < mainLines; i++) {
        ASSERT_EQ(s_console[static_cast<size_t>(i)].text, "main " + std::to_string(i) + "\n");
    }
    for (int i = 0; i < LINES; i++) {
        ASSERT_EQ(s_console[static_cast<size_t>(mainLines + i)].text, "step " + std::to_string(i) + "\n");
    }
}

}  // namespace

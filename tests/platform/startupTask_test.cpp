// A start-up step on a second thread: while it runs the prints of both
// threads are held, and once it is done the step's lines come out first and
// the main thread's after, whole and in order, as if the step had run in
// place, with or without a thread; and the failures of either thread end as
// they would have with the step run first.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "platform/printQueue.h"
#include "platform/sdl/systemSDL.h"
#include "platform/sdl/threadSDL.h"
#include "platform/startupTask.h"
#include "platform/thread.h"
#include "support/fatalCapture.h"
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
const char *const STEP_FAILURE = "zavStep::Run: no device";

struct stepState_s {
    std::atomic<bool> done{false};
    // The step waits for this after its first line.
    std::atomic<bool> release{true};
    std::string longLine;
    bool fails = false;
};

const char *PrintingStep(void *data) {
    stepState_s *state = static_cast<stepState_s *>(data);
    sys->Printf("step %s\n", "one");
    zavTest::WaitUntil([&] { return state->release.load(); }, "the step's release");
    sys->Warning("Warning: step %i\n", 2);
    sys->Log("step log only\n");
    sys->DPrintf("step developer\n");
    sys->CPrintf(0xff00ff00u, "step green\n");
    if (!state->longLine.empty()) {
        sys->Printf("%s%s\n", LONG_LINE_MARK, state->longLine.c_str());
    }
    state->done = true;
    return state->fails ? STEP_FAILURE : nullptr;
}

class StartupTaskPrints : public ::testing::Test {
protected:
    void SetUp() override {
        s_console.clear();
        s_developerOn = false;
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
    std::vector<std::string> ConsoleTexts() {
        std::vector<std::string> texts;
        for (const printed_s &p : s_console) {
            texts.push_back(p.text);
        }
        return texts;
    }
    zavConsoleCapture m_capture = nullptr;
    FILE *m_log = nullptr;
    zavThread *m_threads = nullptr;
};

TEST_F(StartupTaskPrints, TheStepsLinesComeFirstThenTheMainThreadsInOrder) {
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
        const bool threaded = c.threads != &noThreads;
        threadSys = c.threads;
        s_developerOn = c.developer;
        s_console.clear();
        const size_t logFrom = LogText().size();
        stepState_s state;
        state.longLine.assign(5000, 'x');
        // On a thread the step is held inside until the main thread has
        // printed; in place it is done before Start returns.
        state.release = !threaded;
        zavStartupTask task;
        ASSERT_TRUE(task.Start("startup_test", PrintingStep, &state));
        sys->Printf("main line\n");
        sys->Log("main log only\n");
        // The main thread's developer line is asked about as it is printed,
        // as it always was: turned the other way after, it still goes by then.
        sys->DPrintf("main developer\n");
        s_developerOn = !c.developer;
        sys->Warning("Warning: main %i\n", 3);
        if (threaded) {
            // Both threads have printed, and none of it is out while the step runs.
            EXPECT_TRUE(s_console.empty()) << s_console[0].text;
            EXPECT_EQ(LogText().size(), logFrom);
            EXPECT_FALSE(task.StepDone());
            state.release = true;
            ASSERT_TRUE(zavTest::WaitUntil([&] { return task.StepDone(); }, "the step to end"));
        }
        // In place, the main thread's first print has finished it already.
        EXPECT_EQ(task.Pending(), threaded);
        // The main thread's first print after the step is done finishes it:
        // everything held comes out first, in order, and this print after.
        sys->Printf("main after\n");
        EXPECT_FALSE(task.Pending());
        EXPECT_FALSE(task.Finish());

        // The step's developer line is asked about when printed: on a
        // thread after the check was turned the other way, in place before.
        std::vector<printed_s> want = {{ZAV_COLOUR_WHITE, "step one\n"}, {ZAV_COLOUR_YELLOW, "Warning: step 2\n"}};
        if (threaded ? !c.developer : c.developer) {
            want.push_back({ZAV_COLOUR_LIGHT_GREY, "step developer\n"});
        }
        want.push_back({0xff00ff00u, "step green\n"});
        want.push_back({ZAV_COLOUR_WHITE, cutLine});
        want.push_back({ZAV_COLOUR_WHITE, "main line\n"});
        if (c.developer) {
            want.push_back({ZAV_COLOUR_LIGHT_GREY, "main developer\n"});
        }
        want.push_back({ZAV_COLOUR_YELLOW, "Warning: main 3\n"});
        want.push_back({ZAV_COLOUR_WHITE, "main after\n"});
        ASSERT_EQ(s_console.size(), want.size()) << ::testing::PrintToString(ConsoleTexts());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(s_console[i].text, want[i].text) << i;
            EXPECT_EQ(s_console[i].colour, want[i].colour) << i;
        }
        // The log has the log-only lines in their places.
        const std::string log = LogText().substr(logFrom);
        const size_t at[] = {log.find("Warning: step 2\n"), log.find("step log only\n"), log.find("step green\n"),
                             log.find("main line\n"),       log.find("main log only\n"), log.find("Warning: main 3\n"),
                             log.find("main after\n")};
        for (size_t i = 0; i < sizeof(at) / sizeof(at[0]); i++) {
            ASSERT_NE(at[i], std::string::npos) << i << "\n" << log;
            if (i > 0) {
                EXPECT_LT(at[i - 1], at[i]) << i << "\n" << log;
            }
        }
    }
}

// A step still running at Finish is waited for there, its lines and the
// held ones printed by it.
TEST_F(StartupTaskPrints, FinishWaitsForTheStepAndPrintsTheHeldLines) {
    stepState_s state;
    state.release = false;
    zavStartupTask task;
    ASSERT_TRUE(task.Start("startup_test", PrintingStep, &state));
    sys->Printf("main line\n");
    EXPECT_TRUE(s_console.empty());
    state.release = true;
    EXPECT_TRUE(task.Finish());
    ASSERT_FALSE(s_console.empty());
    EXPECT_EQ(s_console.front().text, "step one\n");
    EXPECT_EQ(s_console.back().text, "main line\n");
}

// A silent step (work taken after Finish) leaves the main thread's lines be:
// each comes out as it is printed, the step still running; whatever the step
// printed after all comes out at Finish, and its failure is fatal there.
TEST_F(StartupTaskPrints, ASilentStepLeavesTheMainThreadsLinesBe) {
    stepState_s state;
    state.release = false;
    zavStartupTask task;
    ASSERT_TRUE(task.Start("startup_test", PrintingStep, &state, ZAV_STEP_SILENT));
    sys->Printf("main line\n");
    ASSERT_EQ(ConsoleTexts(), (std::vector<std::string>{"main line\n"}));
    state.release = true;
    zavTest::WaitUntil([&] { return state.done.load(); }, "the step's end");
    sys->Printf("main again\n");
    EXPECT_EQ(ConsoleTexts().back(), "main again\n");
    EXPECT_TRUE(task.Finish());
    const std::vector<std::string> texts = ConsoleTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[2], "step one\n");
    EXPECT_EQ(texts.back(), "step green\n");

    stepState_s failing;
    failing.fails = true;
    ASSERT_TRUE(task.Start("startup_test", PrintingStep, &failing, ZAV_STEP_SILENT));
    EXPECT_EQ(zavCatchFatal([&] { task.Finish(); }), STEP_FAILURE);
}

// Either thread may fail while both run: the step's failure came first
// before, so it wins and nothing the main thread printed meanwhile is shown;
// a main thread's own fatal error waits for the step and comes after all
// the lines, as it did.
TEST_F(StartupTaskPrints, FailuresEndAsWithTheStepRunFirst) {
    // Whether the step is done before the main thread prints: then that
    // print finishes it, else the main thread's fatal error or Finish does.
    const struct {
        const char *name;
        bool stepFails;
        bool mainFails;
        bool stepDoneFirst;
        const char *fatal;
        std::vector<std::string> console;
    } cases[] = {
        {"neither", false, false, false, "<no fatal error>", {"step one\n", "main line\n"}},
        {"neither, the step done first", false, false, true, "<no fatal error>", {"step one\n", "main line\n"}},
        {"the step", true, false, false, STEP_FAILURE, {"step one\n"}},
        {"the step, done first", true, false, true, STEP_FAILURE, {"step one\n"}},
        {"the main thread", false, true, false, "zavMain::Run: damaged", {"step one\n", "main line\n"}},
        {"the main thread, the step done first",
         false,
         true,
         true,
         "zavMain::Run: damaged",
         {"step one\n", "main line\n"}},
        {"both", true, true, false, STEP_FAILURE, {"step one\n"}},
        {"both, the step done first", true, true, true, STEP_FAILURE, {"step one\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s_console.clear();
        const size_t logFrom = LogText().size();
        stepState_s state;
        state.fails = c.stepFails;
        state.release = c.stepDoneFirst;
        zavStartupTask task;
        const std::string fatal = zavCatchFatal([&] {
            ASSERT_TRUE(task.Start("startup_test", PrintingStep, &state));
            if (c.stepDoneFirst) {
                ASSERT_TRUE(zavTest::WaitUntil([&] { return task.StepDone(); }, "the step to end"));
            }
            sys->Printf("main line\n");
            state.release = true;
            if (c.mainFails) {
                // At once: the step may still be running.
                sys->Error("zavMain::Run: %s", "damaged");
            }
            task.Finish();
        });
        EXPECT_EQ(fatal, c.fatal);
        EXPECT_TRUE(state.done.load());
        EXPECT_FALSE(task.Pending());
        // The step's lines that are not the first are not the point here.
        std::vector<std::string> got;
        for (const printed_s &p : s_console) {
            if (p.text == "step one\n" || p.text == "main line\n") {
                got.push_back(p.text);
            }
        }
        EXPECT_EQ(got, c.console) << ::testing::PrintToString(ConsoleTexts());
        // The fatal message is the log's last line.
        const std::string log = LogText().substr(logFrom);
        if (c.stepFails || c.mainFails) {
            const std::string last = std::string(c.fatal);
            ASSERT_GE(log.size(), last.size());
            EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
            EXPECT_EQ(log.find(c.stepFails ? "damaged" : STEP_FAILURE), std::string::npos) << log;
        }
        // The main thread prints at once again.
        s_console.clear();
        sys->Printf("after\n");
        ASSERT_EQ(s_console.size(), 1u);
    }
}

// A failed check on the main thread while the step runs goes to the fatal
// handler alone: the lines of both threads still come out before it.
TEST_F(StartupTaskPrints, AFailedCheckMeanwhilePrintsBothThreadsLinesFirst) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
    EXPECT_EXIT(
        {
            zavSetFatalHandler(zavSystemSDL::FatalHandler);
            zavSetConsoleCapture([](uint32_t, const char *text) { std::fputs(text, stderr); });
            static stepState_s state;
            static zavStartupTask task;
            task.Start("startup_test", PrintingStep, &state);
            sys->Printf("main line\n");
            int held = 1;
            zavCheck(held == 0);
        },
        ::testing::ExitedWithCode(1), "step one\n.*step green\nmain line\nError - Assertion failed: held == 0");
}

const char *QuietStep(void *) { return nullptr; }

// Steps overlap and may finish in another order than they started (the GL
// driver's load is finished after the steps started beside it): the one
// still running stays the one a fatal error finishes first, its lines before
// the message.
TEST_F(StartupTaskPrints, AStepFinishedOutOfOrderLeavesTheLaterOneToTheFatalPath) {
    zavStartupTask first;
    zavStartupTask later;
    stepState_s state;
    state.release = false;
    ASSERT_TRUE(first.Start("startup_test", QuietStep, nullptr, ZAV_STEP_SILENT));
    ASSERT_TRUE(later.Start("startup_test", PrintingStep, &state, ZAV_STEP_SILENT));
    EXPECT_TRUE(first.Finish());
    const std::string fatal = zavCatchFatal([&] {
        state.release = true;
        sys->Error("zavMain::Run: %s", "damaged");
    });
    EXPECT_EQ(fatal, "zavMain::Run: damaged");
    EXPECT_FALSE(later.Pending()) << "the fatal error did not finish the step still running";
    const std::vector<std::string> texts = ConsoleTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "step one\n");
    EXPECT_FALSE(later.Finish());

    // Nothing finished is left on the path: a new step is the one it finishes.
    s_console.clear();
    stepState_s next;
    ASSERT_TRUE(first.Start("startup_test", PrintingStep, &next, ZAV_STEP_SILENT));
    EXPECT_EQ(zavCatchFatal([&] { sys->Error("zavMain::Run: %s", "again"); }), "zavMain::Run: again");
    EXPECT_FALSE(first.Pending());
    ASSERT_FALSE(s_console.empty());
    EXPECT_EQ(s_console.front().text, "step one\n");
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
// are lost or mixed, and the step's come out before the main thread's.
TEST_F(StartupTaskPrints, PrintsOfBothThreadsAtOnceStayWhole) {
    constexpr int LINES = 500;
    struct busy_s {
        std::atomic<bool> done{false};
    } busy;
    zavStartupTask task;
    ASSERT_TRUE(task.Start(
        "startup_test",
        [](void *data) -> const char * {
            for (int i = 0; i < LINES; i++) {
                sys->Printf("step %i\n", i);
            }
            static_cast<busy_s *>(data)->done = true;
            return nullptr;
        },
        &busy));
    int mainLines = 0;
    while (!busy.done.load() || mainLines < LINES) {
        sys->Printf("main %i\n", mainLines++);
    }
    task.Finish();
    ASSERT_EQ(s_console.size(), static_cast<size_t>(mainLines + LINES));
    for (int i = 0; i < LINES; i++) {
        ASSERT_EQ(s_console[static_cast<size_t>(i)].text, "step " + std::to_string(i) + "\n");
    }
    for (int i = 0; i < mainLines; i++) {
        ASSERT_EQ(s_console[static_cast<size_t>(LINES + i)].text, "main " + std::to_string(i) + "\n");
    }
}

}  // namespace

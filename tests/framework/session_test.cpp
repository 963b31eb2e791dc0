#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "support/childProcess.h"
#include "support/fakeInput.h"
#include "support/fakeTimer.h"
#include "support/frameworkFakes.h"

namespace {

// Time stands still until the test moves it.
class FakeTimer : public zavFakeTimer {
public:
    uint32_t GetMS() override { return now; }
    void Sleep(int ms) override { sleeps.push_back(ms); }
    uint32_t now = 0;
    std::vector<int> sleeps;
};

std::vector<std::string> g_calls;

// Posts the events a test lines up, one batch per poll; those of timed
// with the moment they happened.
class FakeInput : public zavFakeInput {
public:
    void PollInput() override {
        g_calls.push_back("poll");
        for (const gameEvent_s &ev : pending) {
            queue->Post(ev);
        }
        pending.clear();
        for (const auto &t : timed) {
            queue->Post(t.first, zavEventTime{t.second, true});
        }
        timed.clear();
        for (const gameEvent_s &ev : late) {
            queue->Post(ev);
        }
        late.clear();
    }
    zavEventQueue *queue = nullptr;
    std::vector<gameEvent_s> pending;
    std::vector<std::pair<gameEvent_s, uint32_t>> timed;
    std::vector<gameEvent_s> late;
};

class SessionGame : public zavSessionGame {
public:
    void Init() override { g_calls.push_back("game init"); }
    void Start() override { g_calls.push_back("game start"); }
    void Tick() override {
        g_calls.push_back("tick");
        ticks++;
        if (quitInTick) {
            kill(getpid(), SIGTERM);
        }
        if (resetOnTick) {
            owner->m_bResetTiming = true;
            resetOnTick = false;
        }
    }
    void Draw() override {
        g_calls.push_back("game draw");
        if (quitInDraw) {
            kill(getpid(), SIGTERM);
        }
    }
    bool ProcessInput(const gameEvent_s *ev) override {
        g_calls.push_back("game event " + std::to_string(ev->data1));
        return true;
    }
    void Stop() override { g_calls.push_back("game stop"); }
    void PrintInfo(FILE *) override {}
    int ticks = 0;
    bool resetOnTick = false;
    // SIGTERM raised there (only in a child whose quit signals are caught).
    bool quitInTick = false;
    bool quitInDraw = false;
    zavSession *owner = nullptr;
};

// The real console takes events first (it draws through the host: its
// overlay begins every console draw).
class FakeHost : public zavFakeSessionHost {
public:
    void ClearFrame() override { g_calls.push_back("clear"); }
    void BeginOverlay(int, int) override { g_calls.push_back("console draw"); }
    void EndFrame() override { g_calls.push_back("swap"); }
    void UpdateSound() override { g_calls.push_back("sound"); }
    void DrawCursor(int x, int y) override {
        g_calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
    }
};

class SessionLoop : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        m_oldTimer = timerSys;
        m_oldInput = inputSys;
        timerSys = &m_timer;
        inputSys = &m_input;
        m_input.queue = &m_session.m_eventQueue;
        m_game.owner = &m_session;
        sessionGame.Install(&m_game);
        sessionHost.Install(&m_host);
        cl_maxfps.Set("60");
    }
    void TearDown() override {
        timerSys = m_oldTimer;
        inputSys = m_oldInput;
        sessionHost.Install(nullptr);
        sessionGame.Install(nullptr);
        cl_maxfps.Set("60");
        console->Close();
        console->ClearInput();
    }

    // Moves time on by ms and runs one pass; the ticks it ran, or -1 when no frame ran.
    int Pass(uint32_t ms) {
        m_timer.now += ms;
        const int before = m_game.ticks;
        return m_session.RunPass() ? m_game.ticks - before : -1;
    }

    FakeTimer m_timer;
    FakeInput m_input;
    SessionGame m_game;
    FakeHost m_host;
    zavSession m_session;
    zavTimer *m_oldTimer = nullptr;
    zavInput *m_oldInput = nullptr;
};

// The input reads the joystick settings from its map: each poll of the loop
// sees the values the cvars hold at that moment, as the menu or the console left them.
TEST_F(SessionLoop, EachPollSeesTheJoystickSettings) {
    zavCvar *turn = Cvar_Find("in_joystick_xaxis");
    zavCvar *lookInvert = Cvar_Find("in_joystick_lookinvert");
    zavCvar *profile = Cvar_Find("in_profilejoybuttons");
    ASSERT_NE(turn, nullptr);
    ASSERT_NE(lookInvert, nullptr);
    ASSERT_NE(profile, nullptr);
    turn->Set(0x10203);
    lookInvert->Set("1");
    profile->Set("1");
    m_session.ProcessEvents();
    EXPECT_EQ(m_input.joystickMap.axis[JOY_AXIS_TURN], 0x10203);
    EXPECT_EQ(m_input.joystickMap.axis[JOY_AXIS_FORWARD], -1);
    EXPECT_TRUE(m_input.joystickMap.invert[JOY_AXIS_LOOK]);
    EXPECT_FALSE(m_input.joystickMap.invert[JOY_AXIS_TURN]);
    EXPECT_TRUE(m_input.joystickMap.profileButtons);

    turn->Set("-1");
    lookInvert->Set("0");
    profile->Set("0");
    m_session.ProcessEvents();
    EXPECT_EQ(m_input.joystickMap.axis[JOY_AXIS_TURN], -1);
    EXPECT_FALSE(m_input.joystickMap.invert[JOY_AXIS_LOOK]);
    EXPECT_FALSE(m_input.joystickMap.profileButtons);
}

TEST_F(SessionLoop, FirstFrameRunsOneTickWithNonePlanned) {
    m_session.BeginLoop();
    ASSERT_EQ(g_calls, std::vector<std::string>{"game start"});
    EXPECT_FALSE(m_session.CursorShown()) << "the pointer is on before the player moved it";
    EXPECT_EQ(Pass(16), 1);
    EXPECT_EQ(m_session.m_ticksThisFrame, 0);
    EXPECT_EQ(m_session.m_ticks, 1);
    EXPECT_EQ(m_session.m_time, 16);
    EXPECT_FLOAT_EQ(m_session.m_deltaTime, 0.016f);
    EXPECT_EQ(m_session.m_fps, 62);
}

// The frames before the title (the loading screen, the intro movie) draw no
// pointer where the window put it: only the menus turn it on, once the player
// moves it, and then it is drawn where it is.
TEST_F(SessionLoop, NoPointerIsDrawnUntilTheGameTurnsItOn) {
    m_input.mouseX = 320;
    m_input.mouseY = 240;
    m_session.BeginLoop();
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_NE(Pass(17), -1) << "no frame ran";
    }
    for (const std::string &call : g_calls) {
        EXPECT_EQ(call.rfind("cursor", 0), std::string::npos) << "drawn at start: " << call;
    }

    m_session.ShowCursor(true);
    m_input.mouseX = 100;
    m_input.mouseY = 50;
    g_calls.clear();
    ASSERT_NE(Pass(17), -1) << "no frame ran";
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "cursor 100,50"), 1);
}

// A pass with no frame due sleeps a millisecond; a pass that draws a frame
// does not sleep.
TEST_F(SessionLoop, WaitsOnlyWhenNoFrameIsDue) {
    m_session.BeginLoop();
    m_timer.now += 5;
    m_session.RunPassOrWait();
    EXPECT_EQ(m_game.ticks, 0);
    EXPECT_EQ(m_timer.sleeps, std::vector<int>{1});
    m_timer.now += 16;
    m_session.RunPassOrWait();
    EXPECT_EQ(m_game.ticks, 1);
    EXPECT_EQ(m_timer.sleeps, std::vector<int>{1});
}

// Each row: cl_maxfps, then pass lengths in ms and the ticks each pass runs
// (-1: no frame yet, the time is kept for the next pass).
struct PacingCase {
    const char *name;
    const char *maxfps;
    std::vector<uint32_t> ms;
    std::vector<int> ticks;
    const char *maxfpsAfter;
};

class SessionPacing : public SessionLoop, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(SessionPacing, TicksPerPass) {
    const PacingCase &c = GetParam();
    cl_maxfps.Set(c.maxfps);
    m_session.BeginLoop();
    std::vector<int> got;
    for (uint32_t ms : c.ms) {
        got.push_back(Pass(ms));
    }
    EXPECT_EQ(got, c.ticks) << c.name;
    EXPECT_STREQ(cl_maxfps.GetString(), c.maxfpsAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, SessionPacing,
                         ::testing::Values(
                             // A fast frame at a cap of 60: one tick per pass and no carry.
                             PacingCase{"cap60", "60", {10, 6, 16, 16, 16}, {-1, 1, 1, 1, 1}, "60"},
                             // Above 60 is written back as "60" and frames stay 16 ms apart.
                             PacingCase{"cap100", "100", {10, 5, 1, 16}, {-1, -1, 1, 1}, "60"},
                             // 0 would divide by zero: it becomes 1, a frame a second (60 ticks each).
                             PacingCase{"cap0", "0", {500, 499, 1, 1000}, {-1, -1, 1, 60}, "1"},
                             PacingCase{"capNegative", "-5", {999, 1}, {-1, 1}, "1"},
                             // 33 ms frames at 30: one tick, then the carry of about 0.98 makes it two.
                             PacingCase{
                                 "cap30Carry", "30", {33, 33, 33, 33, 33, 33, 32, 1}, {1, 1, 2, 2, 2, 2, -1, 2}, "30"},
                             // A 3 s stall: more than 60 ticks due, so one tick instead of catching up.
                             PacingCase{"stall", "60", {16, 3000, 16, 16}, {1, 1, 1, 1}, "60"},
                             // A 50 ms frame catches up with three ticks on the next pass.
                             PacingCase{"catchUp", "60", {16, 50, 16}, {1, 1, 3}, "60"}),
                         [](const ::testing::TestParamInfo<PacingCase> &info) { return std::string(info.param.name); });

TEST_F(SessionLoop, StallClampsDeltaTime) {
    m_session.BeginLoop();
    Pass(3000);
    EXPECT_FLOAT_EQ(m_session.m_deltaTime, 1.0f);
    EXPECT_EQ(m_session.m_fps, 1);
    EXPECT_EQ(m_session.m_time, 3000);
}

TEST_F(SessionLoop, ResetTimingRunsOneTickAndKeepsTheCarry) {
    cl_maxfps.Set("30");
    m_session.BeginLoop();
    EXPECT_EQ(Pass(33), 1);
    EXPECT_EQ(Pass(33), 1);
    const float carry = m_session.TickCarry();
    EXPECT_GT(carry, 0.9f);
    m_game.resetOnTick = true;
    EXPECT_EQ(Pass(33), 2);  // planned before the reset
    EXPECT_FALSE(m_session.m_bResetTiming);
    EXPECT_EQ(m_session.TicksToRun(), 1);
    EXPECT_FLOAT_EQ(m_session.TickCarry(), carry);
    EXPECT_EQ(Pass(33), 1);
    // Measured from the computation before the reset: 66 ms, about four ticks.
    EXPECT_EQ(m_session.TicksToRun(), 4);
}

TEST_F(SessionLoop, TimerWrapKeepsTicking) {
    // ms x 1000 wraps 32 bits at 4294967.296 ms; the timer itself at 2^32 ms.
    for (uint32_t start : {4294967u - 40u, 0xFFFFFFFFu - 40u}) {
        zavSession s;
        m_input.queue = &s.m_eventQueue;
        m_timer.now = start;
        s.BeginLoop();
        m_timer.now += 16;
        ASSERT_TRUE(s.RunPass());
        for (int i = 0; i < 6; i++) {
            m_timer.now += 50;
            const int before = m_game.ticks;
            ASSERT_TRUE(s.RunPass());
            if (i > 0) {
                EXPECT_EQ(m_game.ticks - before, 3) << "start " << start << " pass " << i;
            }
        }
        EXPECT_EQ(s.m_time, 16 + 6 * 50);
    }
}

TEST_F(SessionLoop, OrderOfOnePass) {
    m_session.BeginLoop();
    g_calls.clear();
    m_input.pending = {{ev_keydown, 2, 0, 0, 0}};
    ASSERT_EQ(Pass(16), 1);
    const std::vector<std::string> want = {"poll",      "game event 2", "tick", "clear",
                                           "game draw", "console draw", "swap", "sound"};
    EXPECT_EQ(g_calls, want);
}

// A quit signal inside a frame ends it there: nothing more of it is drawn
// and it is not swapped (a software GL rasterizes the whole frame in the
// swap), and the quit begins at once through the poll, which the real input
// carries out; nor does a low frame cap hold the quit back for the next
// frame. Each case in a child of its own: the quit stays signalled for the
// process.
TEST_F(SessionLoop, AQuitSignalInsideAFrameEndsItAndBeginsTheQuit) {
    const struct {
        const char *what;
        const char *fps;
        uint32_t firstMs;  // the frame before
        std::function<void(SessionGame &)> arm;
        uint32_t ms;
        std::vector<std::string> want;  // the pass's calls up to the poll that begins the quit
    } cases[] = {
        {"during the game's draw",
         "60",
         17,
         [](SessionGame &g) { g.quitInDraw = true; },
         17,
         {"poll", "tick", "clear", "game draw", "poll"}},
        {"during the frame's last tick",
         "60",
         17,
         [](SessionGame &g) { g.quitInTick = true; },
         17,
         {"poll", "tick", "poll"}},
        {"while the frame cap of 1 holds the next frame back a second",
         "1",
         1000,
         [](SessionGame &) { kill(getpid(), SIGTERM); },
         5,
         {"poll"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int code = -1;
        const std::string out = zavTest::ChildOutput(
            [&] {
                zavSystem::CatchQuitSignals();
                cl_maxfps.Set(c.fps);
                m_session.BeginLoop();
                Pass(c.firstMs);
                g_calls.clear();
                c.arm(m_game);
                Pass(c.ms);
                std::string calls;
                for (const std::string &call : g_calls) {
                    calls += call + ";";
                }
                std::printf("calls: %s\n", calls.c_str());
                std::fflush(stdout);
                _exit(zavSystem::QuitSignalled() ? 0 : 1);
            },
            "the session's child", &code);
        ASSERT_EQ(code, 0) << "the child's quit signal was not caught: " << out;
        const size_t at = out.find("calls: ");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string calls = out.substr(at + 7);
        std::string want;
        for (const std::string &call : c.want) {
            want += call + ";";
        }
        EXPECT_EQ(calls.rfind(want, 0), 0u) << "the pass's calls: " << calls << "expected them to begin " << want;
        for (const char *never : {"console draw", "swap"}) {
            EXPECT_EQ(calls.find(never), std::string::npos) << never << " after the quit signal: " << calls;
        }
    }
}

// The backquote opens the console, which then takes every key pressed; a
// release of a key it did not take still reaches the game.
TEST_F(SessionLoop, EventsGoToTheConsoleFirstThenTheGameInOrder) {
    constexpr int BACKQUOTE = '`';
    m_session.BeginLoop();
    Pass(16);
    g_calls.clear();
    ASSERT_FALSE(console->IsOpen());
    // Posted before the poll, then more by the poll itself.
    m_session.m_eventQueue.Post({ev_keydown, 10, 0, 0, 0});
    m_session.m_eventQueue.Post({ev_keydown, BACKQUOTE, 0, 0, 0});
    m_input.pending = {{ev_keyup, 12, 0, 0, 0}, {ev_keydown, 'a', 0, 0, 0}, {ev_keyup, 10, 0, 0, 0}};
    m_session.ProcessEvents();
    const std::vector<std::string> want = {"poll", "game event 10", "game event 12", "game event 10"};
    EXPECT_EQ(g_calls, want);
    EXPECT_TRUE(console->IsOpen());
    EXPECT_STREQ(console->Input().c_str(), "a");
    EXPECT_TRUE(m_session.m_eventQueue.IsEmpty());
}

TEST_F(SessionLoop, EachTickDrainsBeforeItRuns) {
    cl_maxfps.Set("60");
    m_session.BeginLoop();
    Pass(16);
    Pass(50);  // plans three ticks for the next pass
    g_calls.clear();
    m_input.pending = {{ev_keydown, 2, 0, 0, 0}};
    ASSERT_EQ(Pass(16), 3);
    std::vector<std::string> ticks;
    for (const std::string &c : g_calls) {
        if (c == "poll" || c == "tick" || c.rfind("game event", 0) == 0) {
            ticks.push_back(c);
        }
    }
    const std::vector<std::string> want = {"poll", "game event 2", "tick", "poll", "tick", "poll", "tick"};
    EXPECT_EQ(ticks, want);
}

// The ticks of a slow frame stand for the time since the last frame in even
// steps: each takes the input that happened by its moment, in order; input of
// unknown moment (mouse motion) does not wait behind it; the last tick takes
// the rest, even input stamped later than the frame.
TEST_F(SessionLoop, EachTickOfASlowFrameTakesTheInputOfItsMoment) {
    m_session.BeginLoop();
    Pass(16);
    Pass(100);  // plans six ticks for the next pass
    const uint32_t last = m_timer.now;
    m_input.timed = {{{ev_keydown, 20, 0, 0, 0}, last + 40},
                     {{ev_keyup, 22, 0, 0, 0}, last + 41},
                     {{ev_keydown, 24, 0, 0, 0}, last + 90},
                     {{ev_keyup, 26, 0, 0, 0}, last + 5000}};
    // Posted after them: the motion goes at once, the key of unknown moment
    // after the keys before it.
    m_input.late = {{ev_mouse, 28, 0, 0, 0}, {ev_keyup, 30, 0, 0, 0}};
    g_calls.clear();
    ASSERT_EQ(Pass(100), 6);
    std::vector<std::string> ticks;
    for (const std::string &c : g_calls) {
        if (c == "tick" || c.rfind("game event", 0) == 0) {
            ticks.push_back(c);
        }
    }
    // Moments 16.7, 33.3, 50, 66.7, 83.3 and 100 ms into the frame.
    const std::vector<std::string> want = {"game event 28", "tick",          "tick",          "game event 20",
                                           "game event 22", "tick",          "tick",          "tick",
                                           "game event 24", "game event 26", "game event 30", "tick"};
    EXPECT_EQ(ticks, want);
}

TEST_F(SessionLoop, AutoHeapIsPurgedAfterEveryFrame) {
    m_session.BeginLoop();
    void *p = zavMalloc(64, &g_heapAuto);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_heapAuto.LiveBlocks(), 1);
    Pass(1);  // no frame: nothing purged
    EXPECT_EQ(g_heapAuto.LiveBlocks(), 1);
    Pass(15);
    EXPECT_EQ(g_heapAuto.LiveBlocks(), 0);
}

TEST_F(SessionLoop, ShutdownStopsTheGame) {
    m_session.Shutdown();
    EXPECT_EQ(g_calls, std::vector<std::string>{"game stop"});
    zavSession noGame;
    noGame.Shutdown();  // no game: nothing to stop
}

TEST(EventQueue, RingWrapsAndKeepsOrder) {
    zavEventQueue q(4);
    gameEvent_s ev;
    for (int round = 0; round < 5; round++) {
        ASSERT_TRUE(q.Post({ev_keydown, round, 0, 0, 0}));
        ASSERT_TRUE(q.Post({ev_keyup, round, 0, 0, 0}));
        ASSERT_EQ(q.Count(), 2u);
        ASSERT_TRUE(q.Read(ev));
        EXPECT_EQ(ev.type, ev_keydown);
        EXPECT_EQ(ev.data1, round);
        ASSERT_TRUE(q.Read(ev));
        EXPECT_EQ(ev.type, ev_keyup);
    }
    EXPECT_FALSE(q.Read(ev));
}

TEST(EventQueue, FullQueueDropsTheNewestEvent) {
    zavEventQueue q(4096);
    for (int i = 0; i < 4095; i++) {
        ASSERT_TRUE(q.Post({ev_keydown, i, 0, 0, 0}));
    }
    EXPECT_FALSE(q.Post({ev_keydown, 9999, 0, 0, 0}));
    EXPECT_FALSE(Session_PostEvent(q, {ev_keydown, 9998, 0, 0, 0}));
    EXPECT_EQ(q.Dropped(), 2u);
    EXPECT_EQ(q.Count(), 4095u);
    gameEvent_s ev;
    for (int i = 0; i < 4095; i++) {
        ASSERT_TRUE(q.Read(ev));
        ASSERT_EQ(ev.data1, i);
    }
    EXPECT_TRUE(q.IsEmpty());
    // Room again once drained.
    EXPECT_TRUE(q.Post({ev_keydown, 1, 0, 0, 0}));
}

TEST(EventQueue, DefaultHoldsSixtyFourRecordsOfItsOwn) {
    zavEventQueue q;
    EXPECT_EQ(q.Capacity(), 64u);
    for (int i = 0; i < 63; i++) {
        ASSERT_TRUE(q.Post({ev_mouse, i, 0, 0, 0}));
    }
    EXPECT_FALSE(q.Post({ev_mouse, 63, 0, 0, 0}));
    EXPECT_EQ(session.m_eventQueue.Capacity(), 4096u);
}

}  // namespace

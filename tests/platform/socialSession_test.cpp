/*
 * Runs a session loop on a hand-moved clock and checks where in a pass the social service is
 * pumped. The fixture points the global timer and input at its own members and installs a game and
 * a host whose tick and frame hooks append to one shared list. Each entry carries the number of
 * ProcessData calls so far, so the list shows both the order of the steps and whether the pump
 * preceded them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/session.h"
#include "platform/input.h"
#include "platform/social.h"
#include "platform/timer.h"
#include "socialFakeService.h"
#include "support/fakeInput.h"
#include "support/fakeTimer.h"
#include "support/frameworkFakes.h"

namespace {

std::vector<std::string> g_order;

class StillTimer : public zavFakeTimer {
public:
    uint32_t GetMS() override { return now; }
    uint32_t now = 0;
};

class QuietInput : public zavFakeInput {};

// The session pumps the program's social manager itself; each step notes how
// often the service had delivered by then.
FakeSocialService *g_service = nullptr;

std::string Step(const char *name) { return std::string(name) + " " + std::to_string(g_service->Count("ProcessData")); }

class SocialHost : public zavFakeSessionHost {
public:
    void ClearFrame() override { g_order.push_back(Step("frame")); }
};

class RecordingGame : public zavSessionGame {
public:
    void Init() override {}
    void Start() override {}
    void Tick() override { g_order.push_back(Step("tick")); }
    void Draw() override {}
    bool ProcessInput(const gameEvent_s *) override { return false; }
    void Stop() override {}
    void PrintInfo(FILE *) override {}
};

class SocialInTheLoop : public SocialFixture {
protected:
    void SetUp() override {
        SocialFixture::SetUp();
        g_order.clear();
        // Step dereferences this without a check, so it must be set before any pass runs.
        g_service = &fake;
        m_oldTimer = timerSys;
        m_oldInput = inputSys;
        timerSys = &m_timer;
        inputSys = &m_input;
        sessionGame.Install(&m_game);
        sessionHost.Install(&m_host);
        // At 60 frames a second a frame is due about every 16.7 ms: the test's 1 ms step falls
        // short of that, its 20 ms step goes past it.
        cl_maxfps.Set("60");
    }
    void TearDown() override {
        // The globals point at members of this fixture, so they must be put back before it is
        // destroyed.
        timerSys = m_oldTimer;
        inputSys = m_oldInput;
        sessionHost.Install(nullptr);
        sessionGame.Install(nullptr);
        SocialFixture::TearDown();
    }

    StillTimer m_timer;
    QuietInput m_input;
    RecordingGame m_game;
    SocialHost m_host;
    zavSession m_session;
    zavTimer *m_oldTimer = nullptr;
    zavInput *m_oldInput = nullptr;
};

}  // namespace

TEST_F(SocialInTheLoop, EveryPassPumpsTheServiceFirstEvenWithoutAFrame) {
    fake.persona = "Ann";
    ASSERT_TRUE(socialManager.Init());
    Take();
    m_session.BeginLoop();

    // Held back by the frame cap: no frame, but the callbacks still run.
    m_timer.now += 1;
    EXPECT_FALSE(m_session.RunPass());
    EXPECT_EQ(g_order, std::vector<std::string>{});
    EXPECT_EQ(fake.Count("ProcessData"), 1);
    EXPECT_EQ(Take(), "zavSocialManager: Successfully signed in as Ann\n");

    // A frame: the service delivers before the tick and the frame.
    g_order.clear();
    m_timer.now += 20;
    EXPECT_TRUE(m_session.RunPass());
    // The 2 is the second pump, already counted when the tick runs; a pump after the tick would
    // give "tick 1".
    const std::vector<std::string> want = {"tick 2", "frame 2"};
    EXPECT_EQ(g_order, want);
    EXPECT_EQ(fake.Count("ProcessData"), 2);
    EXPECT_EQ(fake.callbacksOutsideProcessData, 0);
    EXPECT_EQ(fake.callbacksOffThread, 0);
}

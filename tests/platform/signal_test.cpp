#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sdl/threadSDL.h"
#include "platform/signal.h"
#include "platform/thread.h"
#include "support/waitUntil.h"

namespace {

using clock_type = std::chrono::steady_clock;

long ElapsedMs(clock_type::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

TEST(Signal, AutoResetSetWithoutWaiterIsConsumedByOneWait) {
    zavSignal s;
    ASSERT_TRUE(s.Create(false));
    s.Set();
    EXPECT_TRUE(s.Wait(0));
    EXPECT_FALSE(s.Wait(0));
    s.Free();
}

TEST(Signal, ManualResetStaysSetUntilReset) {
    zavSignal s;
    ASSERT_TRUE(s.Create(true));
    s.Set();
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(s.Wait(0));
    }
    s.Reset();
    EXPECT_FALSE(s.Wait(0));
}

TEST(Signal, TimedWaitOnClearSignalTimesOut) {
    zavSignal s;
    ASSERT_TRUE(s.Create(false));
    EXPECT_FALSE(s.Wait(0));
    const auto start = clock_type::now();
    EXPECT_FALSE(s.Wait(30));
    EXPECT_GE(ElapsedMs(start), 25);
}

// Wakes the first waits at once as if signalled, without anyone setting
// anything; the waits after those are real.
class SpuriousThreads : public zavThreadSDL {
public:
    int WaitCondition(void *condition, void *mutex, uint32_t ms, bool forever) override {
        if (wakes.load() < SPURIOUS) {
            wakes++;
            return 0;
        }
        realWaits++;
        return zavThreadSDL::WaitCondition(condition, mutex, ms, forever);
    }
    static constexpr int SPURIOUS = 3;
    std::atomic<int> wakes{0};
    std::atomic<int> realWaits{0};
};

// Gives no mutexes, conditions or threads.
class BrokenThreads : public zavThreadSDL {
public:
    void *AllocMutex() override { return noMutex ? nullptr : zavThreadSDL::AllocMutex(); }
    void *AllocCondition() override { return nullptr; }
    void *CreateThread(const char *, void *, zavThreadFunction, size_t) override { return nullptr; }
    bool noMutex = true;
};

// Counts the waits under way: a test sets a signal once its waiters block.
// A waiter counts itself while it holds the signal's mutex, which it gives
// up only inside the wait, so a Set after the count comes after the block.
class CountingThreads : public zavThreadSDL {
public:
    int WaitCondition(void *condition, void *mutex, uint32_t ms, bool forever) override {
        waiting++;
        const int result = zavThreadSDL::WaitCondition(condition, mutex, ms, forever);
        waiting--;
        return result;
    }
    // Whether n threads came to wait.
    bool AwaitWaiters(int n) {
        return zavTest::WaitUntil([&] { return waiting.load() >= n; }, std::to_string(n) + " threads to wait");
    }
    std::atomic<int> waiting{0};
};

class SignalWithThreads : public ::testing::Test {
protected:
    void SetUp() override { m_previous = threadSys; }
    void TearDown() override { threadSys = m_previous; }
    zavThread *m_previous = nullptr;
};

TEST_F(SignalWithThreads, SetWakesABlockedWaiterWithoutStayingSet) {
    for (bool manual : {false, true}) {
        CountingThreads counting;
        threadSys = &counting;
        zavSignal s;
        ASSERT_TRUE(s.Create(manual));
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = s.Wait(30000) ? 1 : 0; });
        // Set only once the waiter is blocked, so the hand-over path is taken.
        const bool waited = counting.AwaitWaiters(1);
        s.Set();
        zavTest::JoinWithin(
            waiter, [&] { return result.load() >= 0; }, "the waiter's wait to end");
        ASSERT_TRUE(waited) << "the waiter never waited";
        EXPECT_EQ(result.load(), 1) << "manual " << manual;
        // Auto reset: handed over, nothing left set. Manual: stays set.
        EXPECT_EQ(s.Wait(0), manual) << "manual " << manual;
    }
}

TEST_F(SignalWithThreads, ManualSetThenResetStillReleasesWaiters) {
    CountingThreads counting;
    threadSys = &counting;
    zavSignal s;
    ASSERT_TRUE(s.Create(true));
    std::atomic<int> passed{0};
    std::atomic<int> ended{0};
    // Bounded: a lost wake fails the test instead of hanging it.
    std::thread a([&] {
        passed += s.Wait(30000) ? 1 : 0;
        ended++;
    });
    std::thread b([&] {
        passed += s.Wait(30000) ? 1 : 0;
        ended++;
    });
    const bool bothWait = counting.AwaitWaiters(2);
    s.Set();
    s.Reset();
    zavTest::JoinWithin(
        a, [&] { return ended.load() == 2; }, "both waiters' waits to end");
    b.join();
    ASSERT_TRUE(bothWait) << "the waiters never waited";
    EXPECT_EQ(passed.load(), 2);
}

TEST_F(SignalWithThreads, SpuriousWakeUpIsNoSignal) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        SpuriousThreads spurious;
        threadSys = &spurious;
        zavSignal s;
        ASSERT_TRUE(s.Create(manual));
        // A wait without end: only the Set may end it, however loaded the machine.
        std::atomic<bool> ended{false};
        std::atomic<int> result{-1};
        std::thread waiter([&] {
            result = s.Wait(-1) ? 1 : 0;
            ended = true;
        });
        const bool waitedOn = zavTest::WaitUntil([&] { return spurious.realWaits.load() > 0 || ended.load(); },
                                                 "the waiter to wait on past its spurious wake-ups");
        EXPECT_TRUE(waitedOn && !ended.load()) << "a spurious wake-up ended the wait";
        EXPECT_EQ(spurious.wakes.load(), SpuriousThreads::SPURIOUS);
        s.Set();
        zavTest::JoinWithin(
            waiter, [&] { return ended.load(); }, "the Set to end the wait without end");
        EXPECT_EQ(result.load(), 1);

        // A timed wait on a clear signal goes on to its end through them.
        s.Reset();
        spurious.wakes = 0;
        const auto start = clock_type::now();
        EXPECT_FALSE(s.Wait(40));
        EXPECT_GE(ElapsedMs(start), 35);
        s.Set();
        EXPECT_TRUE(s.Wait(40));
        s.Free();
    }
}

TEST_F(SignalWithThreads, FailedAllocationIsReportedAndNeverBlocks) {
    BrokenThreads broken;
    threadSys = &broken;
    zavSignal s;
    EXPECT_FALSE(s.Create(true));
    EXPECT_FALSE(s.IsCreated());
    s.Set();
    // Refused at once, not a wait without end on what was never made.
    bool waited = true;
    zavTest::CallWithin([&] { waited = s.Wait(-1); }, "a wait on a signal never made to return");
    EXPECT_FALSE(waited);
}

TEST_F(SignalWithThreads, FailedThreadStartReturnsFalse) {
    BrokenThreads broken;
    broken.noMutex = false;
    threadSys = &broken;
    struct NoWork : zavWorkThread {
        ~NoWork() override { Stop(); }
        int Run() override { return 0; }
    } w;
    EXPECT_FALSE(w.Start("broken"));
    EXPECT_FALSE(w.IsRunning());
}

// Holds each run until the test opens the gate.
class GatedWorker : public zavWorkThread {
public:
    ~GatedWorker() override { Stop(); }
    int Run() override {
        runs++;
        while (!gateOpen.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return runs.load();
    }
    std::atomic<int> runs{0};
    std::atomic<bool> gateOpen{true};
};

TEST(WorkThread, StartKickWaitStop) {
    GatedWorker w;
    ASSERT_TRUE(w.Start("zworker"));
    EXPECT_TRUE(w.IsRunning());
    EXPECT_TRUE(w.IsDone());
    EXPECT_FALSE(w.Start("again"));
    w.Kick();
    zavTest::CallWithin([&] { w.WaitDone(); }, "WaitDone to return");
    EXPECT_EQ(w.runs.load(), 1);
    EXPECT_TRUE(w.IsDone());
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    // A stopped worker starts again.
    ASSERT_TRUE(w.Start("zworker"));
    w.Kick();
    zavTest::CallWithin([&] { w.WaitDone(); }, "WaitDone to return");
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(WorkThread, KicksDuringARunGiveOneMoreRun) {
    GatedWorker w;
    ASSERT_TRUE(w.Start("zworker"));
    w.gateOpen = false;
    w.Kick();
    EXPECT_TRUE(zavTest::WaitUntil([&] { return w.runs.load() > 0; }, "the kicked run to start"));
    EXPECT_FALSE(w.IsDone());
    w.Kick();
    w.Kick();
    w.gateOpen = true;
    zavTest::CallWithin([&] { w.WaitDone(); }, "WaitDone to return");
    EXPECT_EQ(w.runs.load(), 2);
    // Stop waits out any run already begun: no third one.
    w.Stop();
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(WorkThread, DestructorStopsARunningWorker) {
    auto *w = new GatedWorker;
    ASSERT_TRUE(w->Start("zworker"));
    w->Kick();
    delete w;  // must neither hang nor leave the thread touching freed memory
}

}  // namespace

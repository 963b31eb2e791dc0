#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "platform/sdl/timerSDL.h"
#include "platform/thread.h"

namespace {

// Scripted tick counts, to see what GetMS makes of them.
class ScriptedTimer : public zavTimerSDL {
public:
    uint32_t ticks = 0;
    uint32_t GetTicks() override { return ticks; }
};

struct Fired {
    void *mutex;
    void *condition;
    int count = 0;
};

uint32_t OnTimer(uint32_t, void *data) {
    Fired *f = static_cast<Fired *>(data);
    threadSys->LockMutex(f->mutex, false);
    f->count++;
    threadSys->SignalCondition(f->condition);
    threadSys->UnlockMutex(f->mutex);
    return 0;  // once
}

}  // namespace

// The start value is shared by every caller in the process and set by the
// first call: checked in a process of its own (the death-test runner starts
// this program afresh), whatever ran before in this one.
TEST(Timer, FirstGetMSIsZeroThenTheTickDifference) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScriptedTimer t;
            t.ticks = 1000;
            const uint32_t first = t.GetMS();
            t.ticks = 1250;
            const uint32_t later = t.GetMS();
            t.ticks = 999;  // wrapped tick counter: unsigned difference
            const uint32_t wrapped = t.GetMS();
            ScriptedTimer other;  // every caller shares the start value
            other.ticks = 1500;
            const uint32_t shared = other.GetMS();
            std::fprintf(stderr, "GetMS gave %u %u %u %u\n", first, later, wrapped, shared);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "GetMS gave 0 250 4294967295 500\n");
}

TEST(Timer, MeasureMSOfAHugeCountStaysPositive) {
    double ms = timerSys->MeasureMS(UINT64_C(0x8000000000000010));
    EXPECT_GT(ms, 0.0);
    EXPECT_EQ(timerSys->MeasureMS(0), 0.0);
}

TEST(Timer, PerformanceCounterDoesNotRunBackwards) {
    uint64_t a = timerSys->GetPerformanceCounter();
    timerSys->Sleep(1);
    uint64_t b = timerSys->GetPerformanceCounter();
    EXPECT_GE(b, a);
    EXPECT_GE(timerSys->MeasureMS(b - a), 0.0);
}

TEST(Timer, AddedTimerCallsBack) {
    timerSys->Init();
    Fired f{threadSys->AllocMutex(), threadSys->AllocCondition()};
    threadSys->LockMutex(f.mutex, false);
    int id = timerSys->AddTimer(1, OnTimer, &f);
    ASSERT_GT(id, 0);
    while (f.count == 0) {
        threadSys->WaitCondition(f.condition, f.mutex, 0, true);
    }
    threadSys->UnlockMutex(f.mutex);
    timerSys->RemoveTimer(id);
    EXPECT_EQ(f.count, 1);
    threadSys->FreeCondition(f.condition);
    threadSys->FreeMutex(f.mutex);
}

// No clock falls back on a body that answers 0.
static_assert(std::is_abstract_v<zavTimer>);

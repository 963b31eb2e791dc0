#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <type_traits>

#include "platform/thread.h"

namespace {

struct Shared {
    void *mutex = nullptr;
    void *condition = nullptr;
    int counter = 0;
    bool ready = false;
    std::atomic<int> tryResult{99};
};

int AddMany(void *data) {
    Shared *s = static_cast<Shared *>(data);
    for (int i = 0; i < 10000; i++) {
        threadSys->LockMutex(s->mutex, false);
        s->counter++;
        threadSys->UnlockMutex(s->mutex);
    }
    return 7;
}

int SignalReady(void *data) {
    Shared *s = static_cast<Shared *>(data);
    threadSys->LockMutex(s->mutex, false);
    s->ready = true;
    threadSys->SignalCondition(s->condition);
    threadSys->UnlockMutex(s->mutex);
    return 0;
}

int TryLockOnce(void *data) {
    Shared *s = static_cast<Shared *>(data);
    int r = threadSys->LockMutex(s->mutex, true);
    if (r == 0) {
        threadSys->UnlockMutex(s->mutex);
    }
    s->tryResult = r;
    return 0;
}

}  // namespace

TEST(Thread, ThreadsShareAMutexAndReturnTheirStatus) {
    Shared s;
    s.mutex = threadSys->AllocMutex();
    ASSERT_NE(s.mutex, nullptr);
    void *a = threadSys->CreateThread("zthread_a", &s, AddMany, 0);
    void *b = threadSys->CreateThread("zthread_b", &s, AddMany, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(threadSys->GetThreadName(a), "zthread_a");
    int statusA = 0, statusB = 0;
    threadSys->WaitThread(a, &statusA);
    threadSys->WaitThread(b, &statusB);
    EXPECT_EQ(statusA, 7);
    EXPECT_EQ(statusB, 7);
    EXPECT_EQ(s.counter, 20000);
    threadSys->FreeMutex(s.mutex);
}

TEST(Thread, TryLockOfAMutexHeldElsewhereFails) {
    Shared s;
    s.mutex = threadSys->AllocMutex();
    ASSERT_EQ(threadSys->LockMutex(s.mutex, false), 0);
    void *t = threadSys->CreateThread("zthread_try", &s, TryLockOnce, 0);
    threadSys->WaitThread(t, nullptr);
    EXPECT_EQ(s.tryResult.load(), 1);
    EXPECT_EQ(threadSys->UnlockMutex(s.mutex), 0);

    t = threadSys->CreateThread("zthread_try", &s, TryLockOnce, 0);
    threadSys->WaitThread(t, nullptr);
    EXPECT_EQ(s.tryResult.load(), 0);
    threadSys->FreeMutex(s.mutex);
}

TEST(Thread, ConditionTimesOutThenIsSignalled) {
    Shared s;
    s.mutex = threadSys->AllocMutex();
    s.condition = threadSys->AllocCondition();
    ASSERT_NE(s.condition, nullptr);

    threadSys->LockMutex(s.mutex, false);
    EXPECT_EQ(threadSys->WaitCondition(s.condition, s.mutex, 1, false), 1);
    void *t = threadSys->CreateThread("zthread_sig", &s, SignalReady, 0);
    while (!s.ready) {
        EXPECT_EQ(threadSys->WaitCondition(s.condition, s.mutex, 0, true), 0);
    }
    threadSys->UnlockMutex(s.mutex);
    threadSys->WaitThread(t, nullptr);
    EXPECT_EQ(threadSys->BroadcastCondition(s.condition), 0);
    threadSys->FreeCondition(s.condition);
    threadSys->FreeMutex(s.mutex);
}

TEST(Thread, PriorityOutsideTheThreeLevelsIsRefused) {
    for (int priority : {3, -1, 100}) {
        EXPECT_EQ(threadSys->SetThreadPriority(nullptr, priority), -1) << priority;
    }
    EXPECT_EQ(threadSys->SetThreadPriority(nullptr, 1), 0);
}

// No thread call falls back on a body that does nothing.
static_assert(std::is_abstract_v<zavThread>);

// An explicit fake of the timer for tests that put their own in `timerSys`:
// time stands still at 0, sleeping returns at once and no timer callback is
// ever made. Tests derive from it and override only the clock they drive.
#pragma once

#include <cstdint>

#include "platform/timer.h"

class zavFakeTimer : public zavTimer {
public:
    void Init() override {}
    void Sleep(int) override {}
    uint32_t GetMS() override { return 0; }
    uint64_t GetPerformanceCounter() override { return 0; }
    double MeasureMS(uint64_t) override { return 0.0; }
    uint32_t GetTicks() override { return 0; }
    int AddTimer(uint32_t, zavTimerCallback, void *) override { return -1; }
    void RemoveTimer(int) override {}
};

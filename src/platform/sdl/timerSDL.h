// The SDL implementation of the timer service.
#pragma once

#include "platform/timer.h"

class zavTimerSDL : public zavTimer {
public:
    void Init() override;
    void Sleep(int ms) override;
    uint32_t GetMS() override;
    uint64_t GetPerformanceCounter() override;
    double MeasureMS(uint64_t counts) override;
    uint32_t GetTicks() override;
    // The callback runs on SDL's timer thread, and its return value is the next interval in
    // milliseconds; 0 ends the timer.
    int AddTimer(uint32_t interval, zavTimerCallback callback, void *data) override;
    void RemoveTimer(int id) override;
};

// Time: milliseconds since start, the performance counter, sleeping and
// SDL timer callbacks.
//
// An abstract service with one SDL implementation, reached through `timerSys`.
//
//   uint64_t start = timerSys->GetPerformanceCounter();
//   ...
//   double ms = timerSys->MeasureMS(timerSys->GetPerformanceCounter() - start);
#pragma once

#include <cstdint>

// Runs on a timer thread; returns the next interval, or 0 to stop.
using zavTimerCallback = uint32_t (*)(uint32_t interval, void *data);

class zavTimer {
public:
    virtual ~zavTimer() = default;

    virtual void Init() = 0;
    virtual void Sleep(int ms) = 0;
    // Milliseconds since the first call of GetMS (which returns 0).
    virtual uint32_t GetMS() = 0;
    virtual uint64_t GetPerformanceCounter() = 0;
    // Performance-counter counts in milliseconds.
    virtual double MeasureMS(uint64_t counts) = 0;
    // Milliseconds since SDL started.
    virtual uint32_t GetTicks() = 0;
    // The timer's id, or -1 when none could be added.
    virtual int AddTimer(uint32_t interval, zavTimerCallback callback, void *data) = 0;
    virtual void RemoveTimer(int id) = 0;
};

extern zavTimer *timerSys;

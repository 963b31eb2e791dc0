// Time: milliseconds since start, the performance counter, sleeping and
// SDL timer callbacks.
//
// An abstract service with one SDL implementation, reached through `timerSys`.
// The base class's bodies return 0 (or -1 for AddTimer) and do nothing.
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

    virtual void Init() {}
    virtual void Sleep(int) {}
    // Milliseconds since the first call of GetMS (which returns 0).
    virtual uint32_t GetMS() { return 0; }
    virtual uint64_t GetPerformanceCounter() { return 0; }
    // Performance-counter counts in milliseconds.
    virtual double MeasureMS(uint64_t) { return 0.0; }
    // Milliseconds since SDL started.
    virtual uint32_t GetTicks() { return 0; }
    virtual int AddTimer(uint32_t, zavTimerCallback, void *) { return -1; }
    virtual void RemoveTimer(int) {}
};

extern zavTimer *timerSys;

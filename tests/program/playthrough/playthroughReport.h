// The playthrough's report and clock. Report writes one line of the run's
// report, on disk at once (the process may end in a fatal error); a
// timeSeries sums a series of times into metric lines; fixedClock is the
// program's timer in a scripted run, one fixed game whatever the machine.
//
//   OpenReport("/tmp/x/report.txt");
//   Report("step %s %d", name, tick);
//   timeSeries t; t.Add(WallMs() - start); t.ReportAs("tick_cpu");
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/system.h"
#include "platform/timer.h"

namespace zavPlaythrough {

// Opens the report file; lines before it (and without it) go nowhere.
void OpenReport(const std::string &path);
void Report(const char *format, ...) ZAV_PRINTF(1, 2);

double ThreadCpuMs();
double WallMs();

// Mean, largest and count of a series of times.
struct timeSeries {
    double sum = 0.0;
    double max = 0.0;
    long count = 0;
    void Add(double v) {
        sum += v;
        max = v > max ? v : max;
        count++;
    }
    void ReportAs(const char *name) const;
};

// "maps/hub.map" -> "hub".
std::string BaseName(const char *path);

// The game reseeds its random numbers from the timer's tick count at each
// change of game state: here that count is one fixed value, the run's seed. The milliseconds
// that pace the session's frames and ticks move by one at each read on the
// main thread (the session's loop and the console read them, as the game's
// own course decides) and never with a wait, whose count follows the
// machine's speed and the other threads. So every run takes the same frames
// and ticks, four ticks a frame at 15 frames a second, however loaded
// the machine. Profiling reads the real counter. While the credits roll by
// themselves (about eight minutes, nothing to play), the driver lets each
// read move a longer step, for about twenty ticks a frame: the game still
// runs every tick, the machine draws fewer frames.
class fixedClock : public zavTimer {
public:
    // Milliseconds a read moves on while hurried; the session runs one tick
    // for a frame of more than a second, so a frame (a few reads) stays below.
    static constexpr uint32_t HURRIED_STEP = 150;

    fixedClock(zavTimer *real, uint32_t seedTicks)
        : m_real(real), m_main(std::this_thread::get_id()), m_seedTicks(seedTicks) {}
    void Init() override { m_real->Init(); }
    // No real wait on the main thread: a yield for the other threads. Not a
    // sleep of 0 ms, which costs a timer's set-up each time (30 us of CPU on a
    // virtual machine, a fifth of a scripted run in its ~60 waits a frame).
    // The sound threads wait as they would: they pace themselves by what
    // OpenAL has played, which nothing in the game's course reads, and a
    // yield there would keep a core busy polling.
    void Sleep(int ms) override {
        if (std::this_thread::get_id() == m_main) {
            std::this_thread::yield();
        } else {
            m_real->Sleep(ms);
        }
    }
    uint32_t GetMS() override {
        if (std::this_thread::get_id() == m_main) {
            m_ms += m_step;
        }
        return m_ms;
    }
    void Hurry(bool on) { m_step = on ? HURRIED_STEP : 1; }
    uint64_t GetPerformanceCounter() override { return m_real->GetPerformanceCounter(); }
    double MeasureMS(uint64_t counts) override { return m_real->MeasureMS(counts); }
    uint32_t GetTicks() override { return m_seedTicks; }
    int AddTimer(uint32_t interval, zavTimerCallback callback, void *data) override {
        return m_real->AddTimer(interval, callback, data);
    }
    void RemoveTimer(int id) override { m_real->RemoveTimer(id); }

private:
    zavTimer *m_real;
    std::thread::id m_main;
    uint32_t m_seedTicks;
    std::atomic<uint32_t> m_ms{0};
    uint32_t m_step = 1;
};

// The scripted run's clock; null in observation mode.
extern fixedClock *scriptedClock;

}  // namespace zavPlaythrough

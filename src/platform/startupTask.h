// One step of the start-up run on a second thread while the main thread goes
// on with its own (the window and the GL driver's start). The step must touch
// nothing the main thread touches meanwhile: its inputs are set before Start,
// its outputs read after Finish.
//
// The log reads as if the step had run in place at Start: while it runs the
// prints of both threads are held, and the step is finished (its lines
// printed first, then the main thread's) at the main thread's first print
// after the step is done, or at Finish. So the main thread's lines wait only
// as long as the step: a test or a player watching the log still sees each
// phase as it comes. A step that fails returns its message (a string that
// outlives it), made fatal where the step is finished after its lines, the
// main thread's held lines dropped, as they were never printed when the
// step ran first. A fatal error on the main thread meanwhile (Error, a
// failed check) finishes the step first: its failure wins, and otherwise
// both threads' lines come out before the main thread's message. Without a
// thread the step runs inside Start, and the main thread's next print
// finishes it.
//
//   zavStartupTask task;
//   task.Start("sound_start", OpenDevice, &device);
//   ... the main thread's own steps ...
//   task.Finish();   // waits, prints the lines, a failure fatal; device is ready
#pragma once

#include <atomic>

#include "platform/printQueue.h"

// Null, or the step's failure.
using zavStartupWork = const char *(*)(void *data);

// Whether the main thread's prints wait for the step: a step whose lines
// belong at its place in the start holds them; a silent step (work whose
// results are taken after Finish, printing nothing) leaves them be, and
// whatever it prints after all comes out at Finish.
enum zavStepPrints { ZAV_STEP_HOLDS_PRINTS, ZAV_STEP_SILENT };

class zavStartupTask {
public:
    zavStartupTask() = default;
    // Finishes a step still running: a thread is never left behind.
    ~zavStartupTask() { Finish(); }
    zavStartupTask(const zavStartupTask &) = delete;
    zavStartupTask &operator=(const zavStartupTask &) = delete;

    // Runs work(data) and holds the calling thread's prints; false, doing
    // nothing, while a step started before is not finished.
    bool Start(const char *name, zavStartupWork work, void *data, zavStepPrints prints = ZAV_STEP_HOLDS_PRINTS);
    // Waits for the step, prints the lines and makes its failure fatal; true
    // when there was one to finish. Only the thread that started it may call
    // this.
    bool Finish();
    bool Pending() const { return m_bPending; }
    // Whether the step has returned (it may not be finished yet).
    bool StepDone() const { return m_bStepDone.load(std::memory_order_acquire); }

    // The fatal path's first step: finishes the step the calling thread
    // started, if any.
    static void FinishBeforeFatal();
    // A held print's first step: finishes the step the calling thread
    // started once it is done, so the print comes out at once.
    static void FinishIfDone();

private:
    static int Body(void *self);
    // Out of the calling thread's steps started and not finished.
    void Unlink();

    zavStartupWork m_work = nullptr;
    void *m_data = nullptr;
    void *m_thread = nullptr;
    const char *m_failure = nullptr;
    zavPrintQueue m_prints;
    zavPrintQueue m_held;
    zavHeldPrints m_heldBefore = {nullptr, ZAV_PRINTS_OF_A_WORKER};
    zavStartupTask *m_startedBefore = nullptr;
    std::atomic<bool> m_bStepDone{false};
    bool m_bPending = false;
    bool m_bHolding = false;
};

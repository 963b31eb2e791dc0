// One step of the start-up run on a second thread while the main thread goes
// on with its own (the window and the GL driver's start). The step must touch
// nothing the main thread touches meanwhile; what it prints is queued and
// printed by Finish, on the thread that calls it, in order. Without a thread
// the step runs inside Start, its prints still held for Finish, so the log
// reads the same either way.
//
//   zavStartupTask task;
//   task.Start("sound_start", OpenDevice, &result);
//   ... the main thread's own steps ...
//   task.Finish();   // waits, prints the step's lines; result is ready
#pragma once

#include "platform/printQueue.h"

using zavStartupWork = void (*)(void *data);

class zavStartupTask {
public:
    zavStartupTask() = default;
    // Finishes a step still running: a thread is never left behind.
    ~zavStartupTask() { Finish(); }
    zavStartupTask(const zavStartupTask &) = delete;
    zavStartupTask &operator=(const zavStartupTask &) = delete;

    // Runs work(data); false, doing nothing, while a step started before is
    // not finished.
    bool Start(const char *name, zavStartupWork work, void *data);
    // Waits for the step and prints its lines; true when there was one to
    // finish. Only the thread that started it may call this.
    bool Finish();
    bool Pending() const { return m_bPending; }

private:
    static int Body(void *self);

    zavStartupWork m_work = nullptr;
    void *m_data = nullptr;
    void *m_thread = nullptr;
    zavPrintQueue m_prints;
    bool m_bPending = false;
};

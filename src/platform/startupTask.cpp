#include "platform/startupTask.h"

#include <utility>

#include "platform/system.h"
#include "platform/thread.h"

namespace {
// The step the calling thread started and has not finished.
thread_local zavStartupTask *t_started = nullptr;
}  // namespace

bool zavStartupTask::Start(const char *name, zavStartupWork work, void *data, zavStepPrints prints) {
    if (m_bPending) {
        return false;
    }
    m_work = work;
    m_data = data;
    m_failure = nullptr;
    m_prints.clear();
    m_held.clear();
    m_bStepDone.store(false, std::memory_order_relaxed);
    m_bPending = true;
    m_startedBefore = t_started;
    t_started = this;
    m_bHolding = prints == ZAV_STEP_HOLDS_PRINTS;
    if (m_bHolding) {
        m_heldBefore = zavSetThreadPrintQueue({&m_held, ZAV_PRINTS_OF_THE_MAIN_THREAD});
    }
    m_thread = threadSys->CreateThread(name, this, Body, 0);
    if (m_thread == nullptr) {
        Body(this);
    }
    return true;
}

bool zavStartupTask::Finish() {
    if (!m_bPending) {
        return false;
    }
    if (m_thread != nullptr) {
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    }
    // Done with before anything is printed: printing may print more (a
    // console sink), and a fatal error must find nothing left to finish.
    m_bPending = false;
    if (m_bHolding) {
        zavSetThreadPrintQueue(m_heldBefore);
    }
    Unlink();
    const zavPrintQueue prints = std::move(m_prints);
    const zavPrintQueue held = std::move(m_held);
    m_prints.clear();
    m_held.clear();
    zavPrintQueued(prints);
    if (m_failure != nullptr) {
        sys->Error("%s", m_failure);
    }
    zavPrintQueued(held);
    return true;
}

void zavStartupTask::Unlink() {
    // Steps started one after another may finish in another order (the GL
    // driver's load outlives a step started after it).
    if (t_started == this) {
        t_started = m_startedBefore;
    } else {
        for (zavStartupTask *later = t_started; later != nullptr; later = later->m_startedBefore) {
            if (later->m_startedBefore == this) {
                later->m_startedBefore = m_startedBefore;
                break;
            }
        }
    }
    m_startedBefore = nullptr;
}

void zavStartupTask::FinishBeforeFatal() {
    if (t_started != nullptr) {
        t_started->Finish();
    }
}

void zavStartupTask::FinishIfDone() {
    if (t_started != nullptr && t_started->StepDone()) {
        t_started->Finish();
    }
}

int zavStartupTask::Body(void *self) {
    zavStartupTask *task = static_cast<zavStartupTask *>(self);
    // Run in place (no thread), the caller's own queue comes back after.
    const zavHeldPrints before = zavSetThreadPrintQueue({&task->m_prints, ZAV_PRINTS_OF_A_WORKER});
    task->m_failure = task->m_work(task->m_data);
    zavSetThreadPrintQueue(before);
    // Its prints and failure are read by the main thread after this.
    task->m_bStepDone.store(true, std::memory_order_release);
    return 0;
}

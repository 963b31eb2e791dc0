/*
 * Builds a waitable event from a mutex and a condition, and a worker thread from two such events.
 * A kick marks work as pending, clears the done event and sets the wake event; the worker takes
 * the mark, runs the job unlocked and sets done once it finds no new mark. The worker's own mutex
 * guards the mark and is taken before an event's inner mutex, never after it.
 */
#include "platform/signal.h"

#include <chrono>

#include "platform/thread.h"

bool zavSignal::Create(bool manualReset) {
    // Also makes a second Create start afresh; no thread may be waiting on the old mutex and
    // condition by then.
    Free();
    m_condition = threadSys->AllocCondition();
    m_mutex = threadSys->AllocMutex();
    m_bManualReset = manualReset;
    if (!IsCreated()) {
        Free();
        return false;
    }
    return true;
}

void zavSignal::Free() {
    m_bSignalled = false;
    m_waiters = 0;
    m_handedOver = 0;
    if (m_condition != nullptr) {
        threadSys->FreeCondition(m_condition);
        m_condition = nullptr;
    }
    if (m_mutex != nullptr) {
        threadSys->FreeMutex(m_mutex);
        m_mutex = nullptr;
    }
}

void zavSignal::Set() {
    if (!IsCreated()) {
        return;
    }
    threadSys->LockMutex(m_mutex, false);
    if (m_bManualReset) {
        m_bSignalled = true;
        m_generation++;
        // Waiters that wake after a quick Reset find the flag cleared, but still pass because the
        // generation moved on.
        threadSys->BroadcastCondition(m_condition);
    } else if (m_waiters > m_handedOver) {
        // Handed to one waiter; nothing stays set.
        m_handedOver++;
        // With two waiters, two Sets raise m_handedOver to 2 and wake one each; a third Set before
        // they run finds 2 > 2 false and leaves the flag set for a later Wait.
        threadSys->SignalCondition(m_condition);
    } else {
        m_bSignalled = true;
    }
    threadSys->UnlockMutex(m_mutex);
}

void zavSignal::Reset() {
    if (!IsCreated()) {
        return;
    }
    threadSys->LockMutex(m_mutex, false);
    m_bSignalled = false;
    threadSys->UnlockMutex(m_mutex);
}

bool zavSignal::Wait(int ms) {
    if (!IsCreated()) {
        return false;
    }
    using clock = std::chrono::steady_clock;
    // Fixed once, so wake-ups that bring no signal don't lengthen the total wait.
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);

    threadSys->LockMutex(m_mutex, false);
    bool result = false;
    if (m_bSignalled) {
        if (!m_bManualReset) {
            m_bSignalled = false;
        }
        result = true;
    } else {
        const uint32_t generation = m_generation;
        m_waiters++;
        for (;;) {
            int waited;
            if (ms < 0) {
                waited = threadSys->WaitCondition(m_condition, m_mutex, 0, true);
            } else {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
                const uint32_t leftMs = left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
                // Less than a whole millisecond left rounds down to 0 and counts as a time-out,
                // but the state is still checked below before giving up. Wait(0) is thus a plain
                // poll.
                waited = leftMs > 0 ? threadSys->WaitCondition(m_condition, m_mutex, leftMs, false) : 1;
            }
            // Whatever woke us, only the state says whether we were signalled.
            if (m_bManualReset ? (m_bSignalled || m_generation != generation) : m_handedOver > 0) {
                if (!m_bManualReset) {
                    m_handedOver--;
                }
                result = true;
                break;
            }
            if (!m_bManualReset && m_bSignalled) {
                // Set while no wake was owed to a waiter.
                m_bSignalled = false;
                result = true;
                break;
            }
            if (waited != 0) {
                // Timed out or failed.
                break;
            }
        }
        // A leaving waiter has taken a handed-over set if there was one, even on a time-out, so
        // m_handedOver never exceeds m_waiters.
        m_waiters--;
    }
    threadSys->UnlockMutex(m_mutex);
    return result;
}

zavWorkThread::~zavWorkThread() {
    Stop();
    if (m_thread != nullptr) {
        // The worker sets done while it still holds m_mutex, so it must be joined before that
        // mutex is freed.
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    }
    FreeResources();
}

void zavWorkThread::FreeResources() {
    if (m_mutex != nullptr) {
        threadSys->FreeMutex(m_mutex);
        m_mutex = nullptr;
    }
    m_done.Free();
    m_wake.Free();
}

bool zavWorkThread::Start(const char *name) {
    if (m_running.load()) {
        return false;
    }
    if (m_thread != nullptr) {
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    }
    FreeResources();
    m_name = name ? name : "";
    m_mutex = threadSys->AllocMutex();
    if (m_mutex == nullptr || !m_done.Create(true) || !m_wake.Create(false)) {
        FreeResources();
        return false;
    }
    m_bQuitRequested = false;
    m_bWorkPending = false;
    m_running.store(true);
    m_thread = threadSys->CreateThread(m_name.c_str(), this, ThreadBody, 0);
    if (m_thread == nullptr) {
        // Nothing would ever set done.
        m_running.store(false);
        FreeResources();
        return false;
    }
    // On its first pass the new thread finds no work and sets done, which ends this wait.
    m_done.Wait(-1);
    return true;
}

void zavWorkThread::Kick() {
    if (m_mutex == nullptr) {
        return;
    }
    threadSys->LockMutex(m_mutex, false);
    m_bWorkPending = true;
    // Clearing done under m_mutex keeps the worker from setting it between the new mark and this
    // reset, which would let WaitDone return before the work ran.
    m_done.Reset();
    m_wake.Set();
    threadSys->UnlockMutex(m_mutex);
}

// Done is manual reset, so polling doesn't use it up.
bool zavWorkThread::IsDone() { return m_done.Wait(0); }

void zavWorkThread::WaitDone() { m_done.Wait(-1); }

void zavWorkThread::Stop() {
    if (!m_running.load() || m_mutex == nullptr) {
        return;
    }
    threadSys->LockMutex(m_mutex, false);
    m_bWorkPending = true;
    m_done.Reset();
    m_bQuitRequested = true;
    m_wake.Set();
    threadSys->UnlockMutex(m_mutex);
    // Waits with m_mutex released, since the worker needs it to see the request.
    m_done.Wait(-1);
}

int zavWorkThread::ThreadBody(void *data) {
    zavWorkThread *self = static_cast<zavWorkThread *>(data);
    int result = 0;
    for (;;) {
        threadSys->LockMutex(self->m_mutex, false);
        if (self->m_bWorkPending) {
            self->m_bWorkPending = false;
            self->m_wake.Reset();
            // Quitting comes before work: a kick not yet taken when Stop is called is dropped
            // without a Run.
            if (self->m_bQuitRequested) {
                self->m_running.store(false);
                self->m_done.Set();
                threadSys->UnlockMutex(self->m_mutex);
                return result;
            }
            threadSys->UnlockMutex(self->m_mutex);
            // Run may call Kick, as m_mutex is free here, but not WaitDone or Stop: done is set
            // only after it returns.
            result = self->Run();
        } else {
            self->m_done.Set();
            threadSys->UnlockMutex(self->m_mutex);
            // A kick that lands between the unlock and this wait isn't lost: the wake signal stays
            // set and the wait returns at once.
            self->m_wake.Wait(-1);
        }
    }
}

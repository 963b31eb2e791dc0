// Signal objects and a worker thread built on them.
//
// zavSignal is an event that threads wait for and another thread sets:
// manual reset (stays set until Reset, every waiter passes) or auto reset
// (one waiter consumes it). zavWorkThread sleeps until kicked, runs its Run
// once per kick (kicks during a run give one more run) and reports when idle.
// Both use the thread service (system/thread.h) and may be used from any thread.
//
//   zavSignal s;
//   s.Create(false);                   // auto reset
//   s.Set();                           // another thread
//   if (s.Wait(100)) ...               // true when set within 100 ms
//   s.Free();
//
//   class Loader : public zavWorkThread { int Run() override { ... } };
//   loader.Start("loader"); loader.Kick(); loader.WaitDone(); loader.Stop();
#pragma once

#include <atomic>
#include <cstdint>

#include <string>

class zavSignal {
public:
    zavSignal() = default;
    ~zavSignal() { Free(); }
    zavSignal(const zavSignal &) = delete;
    zavSignal &operator=(const zavSignal &) = delete;

    // Allocates the mutex and condition; false (and nothing held) when the
    // thread service cannot give them.
    bool Create(bool manualReset);
    void Set();
    void Reset();
    // ms -1 waits forever. True when the signal was set (or handed to this
    // waiter), false on time-out or failure; spurious wake-ups keep waiting.
    bool Wait(int ms);
    void Free();

    bool IsCreated() const { return m_mutex != nullptr && m_condition != nullptr; }

private:
    void *m_mutex = nullptr;
    void *m_condition = nullptr;
    int32_t m_waiters = 0;
    bool m_bManualReset = false;
    bool m_bSignalled = false;
    // Auto reset: sets handed to waiters that have not woken yet.
    int32_t m_handedOver = 0;
    // Manual reset: counts sets, so a waiter sees a set even when a Reset
    // follows before it wakes.
    uint32_t m_generation = 0;
};

class zavWorkThread {
public:
    zavWorkThread() = default;
    // Stops the thread. A subclass must call Stop() in its own destructor:
    // by the time this one runs the subclass is gone, and a Run still going
    // would call into a destroyed object.
    virtual ~zavWorkThread();
    zavWorkThread(const zavWorkThread &) = delete;
    zavWorkThread &operator=(const zavWorkThread &) = delete;

    // The work of one kick; the result is the thread's exit value.
    virtual int Run() = 0;

    // Starts the thread and returns once it is idle; false when already
    // running or when the thread (or its mutex or signals) cannot be made.
    bool Start(const char *name);
    void Kick();
    bool IsDone();
    void WaitDone();
    // Asks the thread to end and waits until it has.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    const std::string &GetName() const { return m_name; }

private:
    static int ThreadBody(void *data);
    void FreeResources();

    std::string m_name;
    void *m_thread = nullptr;
    void *m_mutex = nullptr;
    zavSignal m_done;  // manual reset: set while idle
    zavSignal m_wake;  // auto reset: kicks the worker
    std::atomic<bool> m_running{false};
    bool m_bQuitRequested = false;
    bool m_bWorkPending = false;
};

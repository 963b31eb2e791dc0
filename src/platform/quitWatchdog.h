// The quit's watchdog: once a quit is asked (SIGTERM, SIGINT, SIGHUP), the
// main thread has a grace of a second to begin its orderly quit. Held inside
// one call past it (a script's native call, a load that does not look at the
// quit), the program ends anyway: one line in the log says why, then _exit.
// An orderly quit that has begun is never cut short: the watchdog stands down
// and its thread ends before the quit writes or frees anything.
//
// One object, `quitWatchdog`, watching from the main loop's start:
//
//   quitWatchdog.Start();                  // the main loop begins
//   quitWatchdog.QuitAsked(SIGTERM);       // the signal handler (async-signal-safe)
//   if (!quitWatchdog.BeginShutdown()) {   // the orderly quit's first step
//       ... the forced end is under way: wait for it ...
//   }
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

class zavQuitWatchdog {
public:
#if defined(ZAV_SANITIZE)
    // Everything runs several times slower under the sanitizers: a frame
    // alone can take a second, and that is no hold.
    static constexpr int GRACE_MS = 10000;
#else
    static constexpr int GRACE_MS = 1000;
#endif
    // The forced end's exit status is this plus the signal's number, as a
    // shell gives for a program the signal ended (143 for SIGTERM).
    static constexpr int FORCED_EXIT_BASE = 128;

    // What ends the program once the grace is over; EndNow in the program.
    using endFunction = void (*)(int signal);

    explicit zavQuitWatchdog(int graceMs = GRACE_MS, endFunction end = EndNow);
    // Stands down and waits for the thread, unless the forced end has begun.
    ~zavQuitWatchdog();
    zavQuitWatchdog(const zavQuitWatchdog &) = delete;
    zavQuitWatchdog &operator=(const zavQuitWatchdog &) = delete;

    // Starts the watching thread (once; later calls do nothing). False when
    // it could not start: a quit then has only the orderly way.
    bool Start();
    // A quit was asked by this signal: the grace begins. Async-signal-safe.
    void QuitAsked(int signal);
    // The orderly quit begins: the watchdog stands down and its thread has
    // ended when this returns. False when the forced end has already begun:
    // the caller must not go on (it ends in a moment).
    bool BeginShutdown();

    // Writes the line saying why to the log (standard output) and ends the
    // process with _exit: no atexit handler, no lock, no allocation.
    static void EndNow(int signal);

private:
    enum : int { WATCHING = 0, SHUTTING_DOWN = 1, FORCING = 2 };

    static void *ThreadBody(void *self);
    void Watch();
    // Waits for a wake (a signal or the shutdown) until the deadline, or
    // without one when deadline is null; false when the deadline passed.
    bool WaitForWake(const struct timespec *deadline);

    const int m_graceMs;
    const endFunction m_end;
    std::atomic<int> m_state{WATCHING};
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_bStarted{false};
    // Posted by a signal's handler and by the shutdown; a semaphore, since
    // a handler may post it and nothing else of the kind.
    sem_t m_wake;
    pthread_t m_thread{};
};

extern zavQuitWatchdog quitWatchdog;

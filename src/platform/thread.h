// Threads, mutexes and condition variables.
//
// An abstract service with one SDL implementation, reached through `threadSys`.
// Handles are opaque pointers owned by the caller: whoever allocates a mutex or
// condition frees it, whoever creates a thread waits for it.
//
//   void *mutex = threadSys->AllocMutex();
//   threadSys->LockMutex(mutex, false);
//   ...
//   threadSys->UnlockMutex(mutex);
//   threadSys->FreeMutex(mutex);
#pragma once

#include <cstddef>
#include <cstdint>

using zavThreadFunction = int (*)(void *data);

class zavThread {
public:
    virtual ~zavThread() = default;

    // Null when the thread could not be started. stackBytes 0 gives the
    // platform's default stack (on Linux the main thread's limit when started).
    virtual void *CreateThread(const char *name, void *data, zavThreadFunction function, size_t stackBytes) = 0;
    virtual const char *GetThreadName(void *thread) = 0;
    // 0 low, 1 normal, 2 high; applies to the calling thread. Other values give -1.
    virtual int SetThreadPriority(void *thread, int priority) = 0;
    virtual void WaitThread(void *thread, int *status) = 0;

    // Null when none could be made.
    virtual void *AllocMutex() = 0;
    // tryOnly: 0 when locked, 1 when the mutex is held elsewhere, -1 on error.
    virtual int LockMutex(void *mutex, bool tryOnly) = 0;
    virtual int UnlockMutex(void *mutex) = 0;
    virtual void FreeMutex(void *mutex) = 0;

    // Null when none could be made.
    virtual void *AllocCondition() = 0;
    virtual void FreeCondition(void *condition) = 0;
    virtual int SignalCondition(void *condition) = 0;
    virtual int BroadcastCondition(void *condition) = 0;
    // 0 signalled, 1 timed out, -1 error. forever ignores ms.
    virtual int WaitCondition(void *condition, void *mutex, uint32_t ms, bool forever) = 0;
};

extern zavThread *threadSys;

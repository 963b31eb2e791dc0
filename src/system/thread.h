// Threads, mutexes and condition variables.
//
// An abstract service with one SDL implementation, reached through `threadSys`.
// Handles are opaque pointers owned by the caller: whoever allocates a mutex or
// condition frees it, whoever creates a thread waits for it. The base class's
// bodies are harmless defaults (null, -1, nothing) so code written against the
// interface still runs where there is no thread service.
//
//   void *mutex = threadSys->AllocMutex();
//   threadSys->LockMutex(mutex, false);
//   ...
//   threadSys->UnlockMutex(mutex);
//   threadSys->FreeMutex(mutex);
#pragma once

#include <cstdint>

using zavThreadFunction = int (*)(void *data);

class zavThread {
public:
    virtual ~zavThread() = default;

    virtual void *CreateThread(const char *, void *, zavThreadFunction) { return nullptr; }
    virtual const char *GetThreadName(void *) { return nullptr; }
    // 0 low, 1 normal, 2 high; applies to the calling thread. Other values give -1.
    virtual int SetThreadPriority(void *, int) { return -1; }
    virtual void WaitThread(void *, int *) {}

    virtual void *AllocMutex() { return nullptr; }
    // tryOnly: 0 when locked, 1 when the mutex is held elsewhere, -1 on error.
    virtual int LockMutex(void *, bool) { return -1; }
    virtual int UnlockMutex(void *) { return -1; }
    virtual void FreeMutex(void *) {}

    virtual void *AllocCondition() { return nullptr; }
    virtual void FreeCondition(void *) {}
    virtual int SignalCondition(void *) { return -1; }
    virtual int BroadcastCondition(void *) { return -1; }
    // 0 signalled, 1 timed out, -1 error. forever ignores ms.
    virtual int WaitCondition(void *, void *, uint32_t, bool) { return -1; }
};

extern zavThread *threadSys;

// The SDL implementation of the thread service.
#pragma once

#include "platform/thread.h"

// Keeps no state of its own, so it needs no locking beyond what SDL does.
class zavThreadSDL : public zavThread {
public:
    void *CreateThread(const char *name, void *data, zavThreadFunction function, size_t stackBytes) override;
    const char *GetThreadName(void *thread) override;
    int SetThreadPriority(void *thread, int priority) override;
    // Joins the thread and frees its SDL handle, so a handle is waited for once and not used
    // afterwards. A null status drops the exit value.
    void WaitThread(void *thread, int *status) override;

    void *AllocMutex() override;
    int LockMutex(void *mutex, bool tryOnly) override;
    int UnlockMutex(void *mutex) override;
    void FreeMutex(void *mutex) override;

    void *AllocCondition() override;
    void FreeCondition(void *condition) override;
    int SignalCondition(void *condition) override;
    int BroadcastCondition(void *condition) override;
    int WaitCondition(void *condition, void *mutex, uint32_t ms, bool forever) override;
};

/*
 * Forwards each thread, mutex and condition call to SDL. Callers reach it through threadSys and
 * hold SDL's objects as void pointers, which the methods cast back to their SDL types. Nothing is
 * remembered between calls, so whoever allocates a mutex or condition has to free it.
 */
#include "platform/sdl/threadSDL.h"

#include <SDL.h>

// Never destroyed: objects with static storage (the movie player's preload)
// wait for their threads in their own destructors, at exit, after this
// file's statics may already be gone.
zavThread *threadSys = new zavThreadSDL;

void *zavThreadSDL::CreateThread(const char *name, void *data, zavThreadFunction function, size_t stackBytes) {
    return SDL_CreateThreadWithStackSize(function, name, stackBytes, data);
}

const char *zavThreadSDL::GetThreadName(void *thread) { return SDL_GetThreadName(static_cast<SDL_Thread *>(thread)); }

// SDL can change the priority of the calling thread only, so the handle is ignored and a thread
// has to call this for itself. A level outside 0 to 2 returns -1 and changes nothing.
int zavThreadSDL::SetThreadPriority(void *, int priority) {
    switch (priority) {
        case 0:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
        case 1:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_NORMAL);
        case 2:
            return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
        default:
            return -1;
    }
}

void zavThreadSDL::WaitThread(void *thread, int *status) { SDL_WaitThread(static_cast<SDL_Thread *>(thread), status); }

void *zavThreadSDL::AllocMutex() { return SDL_CreateMutex(); }

int zavThreadSDL::LockMutex(void *mutex, bool tryOnly) {
    SDL_mutex *m = static_cast<SDL_mutex *>(mutex);
    return tryOnly ? SDL_TryLockMutex(m) : SDL_LockMutex(m);
}

int zavThreadSDL::UnlockMutex(void *mutex) { return SDL_UnlockMutex(static_cast<SDL_mutex *>(mutex)); }

void zavThreadSDL::FreeMutex(void *mutex) { SDL_DestroyMutex(static_cast<SDL_mutex *>(mutex)); }

void *zavThreadSDL::AllocCondition() { return SDL_CreateCond(); }

void zavThreadSDL::FreeCondition(void *condition) { SDL_DestroyCond(static_cast<SDL_cond *>(condition)); }

int zavThreadSDL::SignalCondition(void *condition) { return SDL_CondSignal(static_cast<SDL_cond *>(condition)); }

int zavThreadSDL::BroadcastCondition(void *condition) { return SDL_CondBroadcast(static_cast<SDL_cond *>(condition)); }

int zavThreadSDL::WaitCondition(void *condition, void *mutex, uint32_t ms, bool forever) {
    SDL_cond *c = static_cast<SDL_cond *>(condition);
    SDL_mutex *m = static_cast<SDL_mutex *>(mutex);
    // The caller must hold the mutex: SDL releases it for the wait and takes it again before
    // returning, on a timeout too. With forever set, ms is ignored.
    int result = forever ? SDL_CondWait(c, m) : SDL_CondWaitTimeout(c, m, ms);
    // SDL reports a timeout as SDL_MUTEX_TIMEDOUT; callers see 1.
    return result == SDL_MUTEX_TIMEDOUT ? 1 : result;
}

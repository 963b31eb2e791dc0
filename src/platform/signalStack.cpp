/*
 * Installs one static buffer as the calling thread's alternate signal stack, unless that thread
 * already has one.
 */
#include "platform/signalStack.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace {

// Room for the crash report's handler when the fault ran out of stack.
alignas(16) char s_stack[256 * 1024];
bool s_given = false;
pthread_t s_thread;

}  // namespace

bool zavUseSignalStack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0) {
        return false;
    }
    if ((current.ss_flags & SS_DISABLE) == 0) {
        return true;
    }
    // Two threads handling signals on the same buffer would overwrite each other's frames, so only
    // the first thread gets it.
    if (s_given && !pthread_equal(s_thread, pthread_self())) {
        return false;
    }
    stack_t ss;
    std::memset(&ss, 0, sizeof(ss));
    ss.ss_sp = s_stack;
    ss.ss_size = sizeof(s_stack);
    if (sigaltstack(&ss, nullptr) != 0) {
        return false;
    }
    s_given = true;
    s_thread = pthread_self();
    return true;
}

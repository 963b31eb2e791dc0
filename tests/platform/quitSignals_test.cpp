// The quit signals' handlers (zavSystem::CatchQuitSignals) run off the stack
// of the code they interrupt. A quit comes at any instruction of the main
// thread, and the script library's native calls keep their arguments below
// the stack pointer for a moment (Debian's AngelScript 2.35 jumps from the
// frame that holds them to the call): a handler's frame written there gave a
// script's array.length() a null array at a quit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/system.h"
#include "support/childProcess.h"

#if !defined(__x86_64__)
#error "the stack probe below is written for x86-64"
#endif

namespace {

// What is painted below the stack pointer, past the red zone a function may
// keep there (the kernel skips that much itself).
constexpr long RED_ZONE = 128;
constexpr long PAINTED = 4096;

// Paints PAINTED bytes below the red zone, has the kernel deliver `number` to
// this thread right there, as the signal of another process would come, and
// counts the painted bytes that changed: what the handler's frame wrote over
// data kept below the stack pointer.
__attribute__((noinline)) long BytesTheSignalWroteBelowTheStack(int number) {
    const long pid = getpid();
    const long tid = syscall(SYS_gettid);
    long changed = 0;
    asm volatile(
        "lea %c[below](%%rsp), %%rdi\n\t"
        "mov %[bytes], %%ecx\n\t"
        "mov $0xa5, %%eax\n\t"
        "cld\n\t"
        "rep stosb\n\t"
        "mov %[pid], %%rdi\n\t"
        "mov %[tid], %%rsi\n\t"
        "mov %[sig], %%rdx\n\t"
        "mov %[nr], %%eax\n\t"
        "syscall\n\t"  // the signal is delivered as this returns
        "lea %c[below](%%rsp), %%rdi\n\t"
        "mov %[bytes], %%ecx\n\t"
        "xor %[changed], %[changed]\n"
        "1:\n\t"
        "cmpb $0xa5, (%%rdi)\n\t"
        "je 2f\n\t"
        "inc %[changed]\n"
        "2:\n\t"
        "inc %%rdi\n\t"
        "dec %%ecx\n\t"
        "jnz 1b\n\t"
        : [changed] "=&r"(changed)
        : [pid] "r"(pid), [tid] "r"(tid), [sig] "r"(static_cast<long>(number)), [nr] "i"(SYS_tgkill),
          [below] "i"(-(RED_ZONE + PAINTED)), [bytes] "i"(PAINTED)
        : "rax", "rcx", "rdx", "rdi", "rsi", "r11", "memory", "cc");
    return changed;
}

std::atomic<int> g_plainCalls{0};
void CountPlain(int) { g_plainCalls++; }

// Exit codes of the child: bit k set when quit signal k wrote below the stack.
const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int PROBE_BLIND = 100;
constexpr int QUIT_NOT_SEEN = 101;

// In a child of its own: the quit it asks for stays asked for the process.
int ProbeInChild() {
    // The probe sees a handler's frame: one on the interrupted stack.
    struct sigaction plain {};
    plain.sa_handler = CountPlain;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGUSR1, &plain, nullptr);
    if (BytesTheSignalWroteBelowTheStack(SIGUSR1) == 0 || g_plainCalls.load() != 1) {
        return PROBE_BLIND;
    }
    // As the program starts: no signal stack until its quit handling gives one.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    zavSystem::CatchQuitSignals();
    int wrote = 0;
    for (int k = 0; k < 3; k++) {
        if (BytesTheSignalWroteBelowTheStack(QUIT_SIGNALS[k]) != 0) {
            wrote |= 1 << k;
        }
    }
    return zavSystem::QuitSignalled() ? wrote : QUIT_NOT_SEEN;
}

TEST(QuitSignals, TheirHandlersWriteNothingBelowTheInterruptedStack) {
    zavTest::ChildProcess child;
    ASSERT_TRUE(child.Start("", [] { _exit(ProbeInChild()); }));
    const int status = child.WaitExit("the stack probe's child");
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, PROBE_BLIND) << "a plain handler's frame was not seen below the stack: the probe sees nothing";
    ASSERT_NE(code, QUIT_NOT_SEEN) << "the quit signals' handler did not run";
    const char *names[] = {"SIGTERM", "SIGINT", "SIGHUP"};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(code & (1 << k), 0) << names[k]
                                      << "'s handler wrote its frame below the interrupted code's stack pointer";
    }
}

}  // namespace

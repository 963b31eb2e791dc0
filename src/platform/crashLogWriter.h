// The crash report's text, apart from where its facts come from. Everything
// here is async-signal-safe: no allocation, no stdio, no locks; numbers are
// formatted by hand and the file is written with write(2). The POSIX crash
// log gathers the facts inside its signal handler and hands them over.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define ZAV_CRASH_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZAV_CRASH_PRINTF(f, a)
#endif

// Output buffer: pieces of at most 1024 characters are added; a buffer
// holding more than 7168 is written out before the next piece.
constexpr int ZAV_CRASH_BUFFER_SIZE = 8192;
constexpr int ZAV_CRASH_FLUSH_LENGTH = 7168;
constexpr int ZAV_CRASH_PIECE_SIZE = 1024;
// The stack dump stops this many bytes above the stack pointer.
constexpr uintptr_t ZAV_CRASH_STACK_BYTES = 12288;
constexpr int ZAV_CRASH_CODE_BYTES = 16;

// How Linux names a signal and its si_code, as in <signal.h> and
// siginfo(2). Null when the number is not one of them.
const char *zavCrashSignalName(int signal);          // "SIGSEGV"
const char *zavCrashSignalText(int signal);          // "Segmentation fault", as strsignal gives it
const char *zavCrashCodeName(int signal, int code);  // "SEGV_MAPERR", or a sender's "SI_TKILL"
const char *zavCrashCodeText(int signal, int code);  // "address not mapped to object"
// Whether the signal's si_addr is the fault's address (else it is not set).
bool zavCrashSignalHasAddress(int signal);

// A vsnprintf for the report: flags '-' and '0', width, precision (for %s),
// lengths hh h l ll z, conversions d i u x X c s p %. Always terminates
// (size > 0); returns the characters written, cut to size - 1.
int zavCrashFormatV(char *out, int size, const char *format, va_list ap);
int zavCrashFormat(char *out, int size, const char *format, ...) ZAV_CRASH_PRINTF(3, 4);

// Bounded copy that always terminates (size > 0); returns the length copied.
int zavCrashCopy(char *out, int size, const char *text);

// Copies memory that may be unreadable without faulting: false, with out
// left undefined, when any of it cannot be read.
bool zavCrashReadMemory(uintptr_t address, void *out, size_t size);

// The report's path for an executable path: its file name replaced by
// "CRASHLOG.TXT", or the file in `folder` when one is given. False when the
// result does not fit.
bool zavCrashReportPath(const char *exePath, const char *folder, char *out, int size);
// The executable's file name without its extension.
void zavCrashProgramName(const char *exePath, char *out, int size);
// "%d/%d/%d %02d:%02d:%02d" (month/day/year) for seconds since 1970 plus the
// local offset from UTC in seconds.
void zavCrashFormatTime(int64_t seconds, int64_t utcOffset, char *out, int size);
// Bytes rounded up to whole MB.
uint64_t zavCrashMegabytes(uint64_t bytes);

// Sizes in bytes; reads "/proc/meminfo" text.
struct zavCrashMemory {
    int memoryLoad = 0;  // percent of physical memory in use
    uint64_t physical = 0;
    uint64_t physicalFree = 0;
    uint64_t swap = 0;
    uint64_t swapFree = 0;
    uint64_t userSpace = 0;
    uint64_t userSpaceFree = 0;
};
// False when the text lacks the total of physical memory.
bool zavCrashParseMeminfo(const char *text, zavCrashMemory &out);
// The value in kB of a "Name:   1234 kB" line of /proc text, in bytes.
bool zavCrashProcValue(const char *text, const char *name, uint64_t &bytes);

struct zavCrashRegisters {
    uint64_t rdi, rsi, rax, rbx, rcx, rdx, rip, rbp, cs, eflags, rsp, ss;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
};

// What the machine and the process were.
struct zavCrashFacts {
    const char *programName = "Unknown";
    const char *exePath = "Unknown";
    const char *user = "Unknown";
    const char *timeText = "";
    const char *operatingSystem = nullptr;  // null: unknown
    int processors = 0;
    const char *machine = "unknown";  // the processor family, as uname names it
    bool haveMemory = false;
    zavCrashMemory memory;
};

// What went wrong: a signal, or a C++ exception that reached main.
struct zavCrashFault {
    const char *module = "Unknown";  // file name of the module holding rip
    // Signals: number and si_code; 0 for a C++ exception.
    int signal = 0;
    int signalCode = 0;
    // The faulting address, for the signals that carry one.
    bool haveAddress = false;
    uint64_t address = 0;
    // Page faults: whether the access was a write (known only for them).
    bool haveAccess = false;
    bool accessWritten = false;
    // A fault in the guard gap beside the stack pointer.
    bool stackOverflow = false;
    const char *what = nullptr;  // a C++ exception's text
    zavCrashRegisters regs = {};
    // Where the stack dump ends: the lower of the stack's top and
    // rsp + ZAV_CRASH_STACK_BYTES.
    uintptr_t stackLimit = 0;
};

class zavCrashLogWriter {
public:
    explicit zavCrashLogWriter(int fd) : m_fd(fd) {}
    zavCrashLogWriter(const zavCrashLogWriter &) = delete;
    zavCrashLogWriter &operator=(const zavCrashLogWriter &) = delete;

    // Every section in order, the end line, and the flush. The stack's
    // backtrace, when given, goes after the dump.
    void WriteReport(const zavCrashFacts &facts, const zavCrashFault &fault, void *const *frames = nullptr,
                     int numFrames = 0);

    void WriteHeader(const zavCrashFacts &facts, const zavCrashFault &fault);
    void WriteMachine(const zavCrashFacts &facts);
    void WriteFault(const zavCrashFault &fault);
    void WriteContext(const zavCrashRegisters &regs);
    void WriteCodeBytes(uintptr_t address);
    void WriteStack(uintptr_t sp, uintptr_t limit);
    void WriteBacktrace(void *const *frames, int numFrames);
    void WriteEnd();

    // One formatted piece (at most 1024 characters).
    void Printf(const char *format, ...) ZAV_CRASH_PRINTF(2, 3);
    // Writes out the buffer; false once any write has failed.
    bool Flush();
    bool Failed() const { return m_bFailed; }

private:
    int m_fd;
    int m_length = 0;
    bool m_bFailed = false;
    char m_buffer[ZAV_CRASH_BUFFER_SIZE];
};

/*
 * Tests the crash report from its text pieces up to real crashes. The formatting functions are
 * compared directly; the report sections go through zavCrashLogWriter into a scratch file that is
 * read back and compared byte by byte, with CRLF line ends. The death tests run in a child
 * process, which chooses a folder, installs the handlers where signals are tested and then
 * crashes, while the parent checks how the child ended and reads CRASHLOG.TXT. What the child does
 * to the shared crashLog object does not reach the parent. The expected values are those of Linux
 * on x86-64.
 */
#include "platform/crashLog.h"
#include "support/scratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/crashLogWriter.h"

namespace {

namespace fs = std::filesystem;

// Used as a regular expression on what the child prints to stderr, hence the escaped dot.
const char *const FATAL_LINE = "Error - Exception caught in main: see CRASHLOG\\.TXT for info";

// A missing file reads as an empty string, so a report that was never written fails the text
// checks that follow.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FormatList(const char *format, va_list ap) {
    // Results are cut to 255 characters; the test of huge widths counts on this size.
    char out[256];
    zavCrashFormatV(out, sizeof(out), format, ap);
    return out;
}

// Declared on its own because GCC does not take a trailing attribute on a function definition. The
// numbers are the positions of the format and of its first argument.
std::string Format(const char *format, ...) ZAV_CRASH_PRINTF(1, 2);
std::string Format(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string out = FormatList(format, ap);
    va_end(ap);
    return out;
}

// Format without the compiler's checks, for formats printf does not allow.
std::string Unchecked(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string out = FormatList(format, ap);
    va_end(ap);
    return out;
}

// Runs a writer into a file and returns what it wrote.
template <typename F>
std::string Written(F &&write) {
    zavScratchDir dir{"zavcrash"};
    const std::string path = dir / "out.txt";
    // The expectation does not stop the function: if the file cannot be opened, the writer gets a
    // bad descriptor and the result is empty.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    {
        // The inner block ends the writer's life while its descriptor is still open.
        zavCrashLogWriter writer(fd);
        write(writer);
        // The writer collects text in a buffer; what is still in it has to reach the file before
        // the descriptor is closed and the file is read.
        writer.Flush();
    }
    close(fd);
    return ReadAll(path);
}

// --- Text pieces ---

TEST(CrashLogFormat, SignalSafeFormatMatchesPrintf) {
    char expected[256];
// Passes the same arguments to snprintf and to the crash formatter, so the C library supplies the
// expected text. The arguments as written are printed when the two differ.
#define ZAV_CHECK_FORMAT(...)                               \
    std::snprintf(expected, sizeof(expected), __VA_ARGS__); \
    EXPECT_EQ(Format(__VA_ARGS__), std::string(expected)) << #__VA_ARGS__
    ZAV_CHECK_FORMAT("%s: %s (%s), code %s, address 0x%016lx", "game", "Segmentation fault", "SIGSEGV", "SEGV_MAPERR",
                     0x10ul);
    ZAV_CHECK_FORMAT("%04x:%08lx.", 0x33u, 0x7ffd12345678ul);
    ZAV_CHECK_FORMAT("%08x|%08x|%x|%X", 0u, 0xFFFFFFFFu, 0xABCu, 0xABCu);
    // The smallest int is written as a subtraction because 2147483648 alone does not fit an int.
    // It has no positive counterpart, so a formatter that simply negates it would overflow.
    ZAV_CHECK_FORMAT("%d %d %d %i", 0, -1, 2147483647, -2147483647 - 1);
    ZAV_CHECK_FORMAT("%ld %lu %lld %llu", -9223372036854775807L - 1, 18446744073709551615UL, 5LL, 6ULL);
    // Small types reach a variadic function as int; the length modifier tells the formatter how
    // far to narrow them again.
    ZAV_CHECK_FORMAT("%zu %zd %hhu %hd", static_cast<size_t>(7), static_cast<ssize_t>(-7),
                     static_cast<unsigned char>(200), static_cast<short>(-7000));
    // Width counts the sign, and zeros go after it: 42 gives 00042 and -42 gives -0042.
    ZAV_CHECK_FORMAT("[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42);
    ZAV_CHECK_FORMAT("[%10s][%-10s][%.3s][%.0s]", "abc", "abc", "abcdef", "abc");
    // Precision sets the least number of digits and width pads around them: 0x1f as %8.3x is five
    // spaces and 01f. A zero with precision 0 prints no digit at all.
    ZAV_CHECK_FORMAT("[%.5d][%8.3x][%.0d]", 42, 0x1fu, 0);
    ZAV_CHECK_FORMAT("%c%c 100%% %02x ", 'o', 'k', 0x0Au);
    ZAV_CHECK_FORMAT("%p", static_cast<void *>(&expected));
#undef ZAV_CHECK_FORMAT
}

// What printf leaves undefined or refuses, the crash formatter settles: a
// conversion it does not know is shown as written, one cut off by the end of
// the format is dropped, and flags apply only where they mean something.
TEST(CrashLogFormat, OddConversionsAreSettled) {
    EXPECT_EQ(Unchecked("[%q]"), "[%q]");
    // An unknown conversion comes back without its flags and width, so only %q is left.
    EXPECT_EQ(Unchecked("[%-5q]"), "[%q]");
    EXPECT_EQ(Unchecked("[%5%]"), "[%]");
    EXPECT_EQ(Unchecked("abc%"), "abc");
    EXPECT_EQ(Unchecked("abc%-08.3l"), "abc");
    EXPECT_EQ(Unchecked("[%-05d]", 42), "[42   ]");   // left wins over zero
    EXPECT_EQ(Unchecked("[%05s]", "ab"), "[   ab]");  // zeros only for numbers
    EXPECT_EQ(Unchecked("[%.3c]", 'x'), "[x]");       // no precision zeros for a character
    // No digits for a zero with precision 0, yet the width still applies: five spaces in the last
    // one.
    EXPECT_EQ(Unchecked("[%.0u][%.0x][%5.0d]", 0u, 0u, 0), "[][][     ]");
    // The precision counts the digits after 0x, so 1f grows to 001f.
    EXPECT_EQ(Unchecked("[%.4p]", reinterpret_cast<void *>(0x1f)), "[0x001f]");
    // Values are cut to the named type: 300 modulo 256 is 44, and 0x12345 keeps its low 16 bits,
    // 2345.
    EXPECT_EQ(Unchecked("%hhd %hhu %hx", 300, 300u, 0x12345u), "44 44 2345");
    // Widths past 1000 stop growing rather than overflow.
    EXPECT_EQ(Unchecked("[%99999999999d]", 1).size(), 255u);
}

TEST(CrashLogFormat, CutsToTheBuffer) {
    char out[8];
    // The full text, abcdef-12345, has 12 characters; 8 bytes hold 7 and the terminator. The
    // result is the number of characters kept, where snprintf would return 12.
    EXPECT_EQ(zavCrashFormat(out, sizeof(out), "%s-%d", "abcdef", 12345), 7);
    EXPECT_STREQ(out, "abcdef-");
    // A buffer of one byte has room for the terminator alone.
    EXPECT_EQ(zavCrashFormat(out, 1, "%s", "abc"), 0);
    EXPECT_STREQ(out, "");
    // Volatile hides the null from the compiler, which could otherwise warn about it or work out
    // the call in advance.
    const char *volatile nothing = nullptr;
    EXPECT_EQ(zavCrashFormat(out, sizeof(out), "%s", nothing), 6);
    EXPECT_STREQ(out, "(null)");
    // The copy follows the same rule: the size includes the terminator and the result is the
    // length kept.
    EXPECT_EQ(zavCrashCopy(out, 4, "abcdef"), 3);
    EXPECT_STREQ(out, "abc");
}

// Signals and codes by their numbers from <signal.h>, named as siginfo(2)
// names them; the signal texts are what strsignal says.
TEST(CrashLogText, SignalsAndCodesAsLinuxNamesThem) {
    // A nullptr column means the lookup has to return null: that number has no name under that
    // signal.
    const struct {
        int signal;
        int code;
        const char *signalName;
        const char *codeName;
        const char *codeText;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, "SIGSEGV", "SEGV_MAPERR", "address not mapped to object"},
        {SIGSEGV, SEGV_ACCERR, "SIGSEGV", "SEGV_ACCERR", "invalid permissions for mapped object"},
        {SIGSEGV, SI_KERNEL, "SIGSEGV", "SI_KERNEL", "sent by the kernel"},
        {SIGBUS, BUS_ADRALN, "SIGBUS", "BUS_ADRALN", "invalid address alignment"},
        {SIGBUS, BUS_ADRERR, "SIGBUS", "BUS_ADRERR", "nonexistent physical address"},
        {SIGBUS, BUS_OBJERR, "SIGBUS", "BUS_OBJERR", "object-specific hardware error"},
        {SIGILL, ILL_ILLOPC, "SIGILL", "ILL_ILLOPC", "illegal opcode"},
        {SIGILL, ILL_ILLOPN, "SIGILL", "ILL_ILLOPN", "illegal operand"},
        {SIGILL, ILL_PRVOPC, "SIGILL", "ILL_PRVOPC", "privileged opcode"},
        {SIGILL, ILL_BADSTK, "SIGILL", "ILL_BADSTK", "internal stack error"},
        {SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV", "integer divide by zero"},
        {SIGFPE, FPE_INTOVF, "SIGFPE", "FPE_INTOVF", "integer overflow"},
        {SIGFPE, FPE_FLTDIV, "SIGFPE", "FPE_FLTDIV", "floating-point divide by zero"},
        {SIGFPE, FPE_FLTINV, "SIGFPE", "FPE_FLTINV", "floating-point invalid operation"},
        {SIGFPE, FPE_FLTSUB, "SIGFPE", "FPE_FLTSUB", "subscript out of range"},
        {SIGABRT, SI_TKILL, "SIGABRT", "SI_TKILL", "sent by tkill or tgkill"},
        {SIGABRT, SI_USER, "SIGABRT", "SI_USER", "sent by kill"},
        {SIGABRT, SI_QUEUE, "SIGABRT", "SI_QUEUE", "sent by sigqueue"},
        // The same number means something else under another signal.
        {SIGABRT, 1, "SIGABRT", nullptr, nullptr},
        {SIGSEGV, 99, "SIGSEGV", nullptr, nullptr},
        {SIGUSR1, SI_USER, nullptr, "SI_USER", "sent by kill"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + " " + std::to_string(c.code));
        const char *name = zavCrashSignalName(c.signal);
        // EXPECT_STREQ takes two null pointers as equal, so the rows for unknown numbers pass
        // through the same checks.
        EXPECT_STREQ(name, c.signalName);
        if (name != nullptr) {
            EXPECT_STREQ(zavCrashSignalText(c.signal), strsignal(c.signal));
            // sigabbrev_np gives the name without its SIG prefix, hence the three characters
            // skipped.
            EXPECT_STREQ(name + 3, sigabbrev_np(c.signal));
        }
        EXPECT_STREQ(zavCrashCodeName(c.signal, c.code), c.codeName);
        EXPECT_STREQ(zavCrashCodeText(c.signal, c.code), c.codeText);
    }
}

TEST(CrashLogText, ReportPathAndProgramName) {
    // Without a folder, null or empty, the report goes beside the executable; a folder ending in a
    // slash gets no second one. The program name loses only its last extension, so game.tar.gz
    // becomes game.tar, and a dot in a folder name, as in /a.b/c, does not count. An executable
    // path with no slash gives a bare file name.
    const struct {
        const char *exe;
        const char *folder;
        const char *path;
        const char *program;
    } cases[] = {
        {"/x/game.exe", nullptr, "/x/CRASHLOG.TXT", "game"},
        {"/opt/zav/bin/zav", "", "/opt/zav/bin/CRASHLOG.TXT", "zav"},
        {"/a.b/c", nullptr, "/a.b/CRASHLOG.TXT", "c"},
        {"/x/game.tar.gz", nullptr, "/x/CRASHLOG.TXT", "game.tar"},
        {"Unknown", nullptr, "CRASHLOG.TXT", "Unknown"},
        {"/x/game", "/tmp/reports", "/tmp/reports/CRASHLOG.TXT", "game"},
        {"/x/game", "/tmp/reports/", "/tmp/reports/CRASHLOG.TXT", "game"},
    };
    for (const auto &c : cases) {
        char path[256];
        char program[64];
        ASSERT_TRUE(zavCrashReportPath(c.exe, c.folder, path, sizeof(path))) << c.exe;
        EXPECT_STREQ(path, c.path);
        zavCrashProgramName(c.exe, program, sizeof(program));
        EXPECT_STREQ(program, c.program);
    }
    // A path that does not fit is refused rather than cut.
    char small[16];
    EXPECT_FALSE(zavCrashReportPath("/long/folder/name/game", nullptr, small, sizeof(small)));
    EXPECT_FALSE(zavCrashReportPath("/x/game", "/a/folder/too/long", small, sizeof(small)));
    // The exact fit: /x/CRASHLOG.TXT has 15 characters and takes all 16 bytes with its terminator.
    EXPECT_TRUE(zavCrashReportPath("/x/game", nullptr, small, sizeof(small)));
}

TEST(CrashLogText, TimeIsWrittenAsLocalDateWithItsOffset) {
    // The offset is added to the UTC seconds before the date is worked out: 951782400 is midnight
    // on 2/29/2000, and an offset of -1 moves it to 2/28/2000 23:59:59. Times before 1970 have to
    // round down to the earlier day, as second -1 shows. Month and day have no leading zero, the
    // time of day has.
    const struct {
        int64_t seconds;
        int64_t offset;
        const char *text;
    } cases[] = {
        {0, 0, "1/1/1970 00:00:00"},
        {951782400, 0, "2/29/2000 00:00:00"},
        {951782400 + 86399, 0, "2/29/2000 23:59:59"},
        {951782400, 3600, "2/29/2000 01:00:00"},
        {951782400, -1, "2/28/2000 23:59:59"},
        {-1, 0, "12/31/1969 23:59:59"},
        {1797033600 + 5 * 3600 + 7 * 60 + 9, 0, "12/12/2026 05:07:09"},
    };
    for (const auto &c : cases) {
        char text[64];
        zavCrashFormatTime(c.seconds, c.offset, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.seconds << " " << c.offset;
    }
}

TEST(CrashLogText, MegabytesRoundUpWithoutOverflow) {
    EXPECT_EQ(zavCrashMegabytes(0), 0u);
    EXPECT_EQ(zavCrashMegabytes(1), 1u);
    EXPECT_EQ(zavCrashMegabytes(0x100000), 1u);
    EXPECT_EQ(zavCrashMegabytes(0x100001), 2u);
    // Adding 0xFFFFF before the shift would wrap round to almost nothing here; the expected value
    // is the plain shift.
    EXPECT_EQ(zavCrashMegabytes(UINT64_MAX), UINT64_MAX >> 20);

    const char *meminfo =
        "MemTotal:        8000000 kB\n"
        "MemFree:          100000 kB\n"
        "MemAvailable:    2000000 kB\n"
        "SwapTotal:       1048576 kB\n"
        "SwapFree:         524288 kB\n";
    zavCrashMemory m;
    // The kernel's kB are units of 1024 bytes. The free figure comes from MemAvailable rather than
    // MemFree, so 6000000 of 8000000 kB are in use, which is 75%.
    ASSERT_TRUE(zavCrashParseMeminfo(meminfo, m));
    EXPECT_EQ(m.physical, 8000000ull * 1024);
    EXPECT_EQ(m.physicalFree, 2000000ull * 1024);
    EXPECT_EQ(m.swap, 1024ull * 1024 * 1024);
    EXPECT_EQ(m.swapFree, 512ull * 1024 * 1024);
    EXPECT_EQ(m.memoryLoad, 75);

    // No MemAvailable (old kernels): the free memory stands in.
    ASSERT_TRUE(zavCrashParseMeminfo("MemTotal: 1000 kB\nMemFree: 1000 kB\n", m));
    EXPECT_EQ(m.physicalFree, 1000u * 1024);
    EXPECT_EQ(m.memoryLoad, 0);
    // The same object is parsed into again, so the swap found by the first call must not stay
    // behind.
    EXPECT_EQ(m.swap, 0u);
    // Text that is not what the kernel writes.
    EXPECT_FALSE(zavCrashParseMeminfo("", m));
    // The whole key has to match, not just its beginning.
    EXPECT_FALSE(zavCrashParseMeminfo("MemTotalX: 5 kB\n", m));
    EXPECT_FALSE(zavCrashParseMeminfo("MemTotal: lots\n", m));
    // The total has too many digits for 64 bits, and the last line has no line end. Both lines
    // still count, and with 5 kB left the load comes out as 99.
    ASSERT_TRUE(zavCrashParseMeminfo("MemTotal: 99999999999999999999999999 kB\nMemAvailable: 5 kB", m));
    EXPECT_EQ(m.memoryLoad, 99);
}

TEST(CrashLogText, ReadMemoryCopiesReadableBytesAndRefusesOthers) {
    const char text[] = "readable";
    char out[sizeof(text)] = {};
    // The size includes the terminator, so the copy can be compared as a string.
    EXPECT_TRUE(zavCrashReadMemory(reinterpret_cast<uintptr_t>(text), out, sizeof(text)));
    EXPECT_STREQ(out, text);
    // Addresses that are not mapped are reported by the return value; the read itself must not
    // fault, since the report is written while a crash is being handled.
    EXPECT_FALSE(zavCrashReadMemory(0, out, 1));
    EXPECT_FALSE(zavCrashReadMemory(16, out, 4));

    // A page that cannot be read, right after one that can.
    const long page = sysconf(_SC_PAGESIZE);
    void *mapped =
        mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char *pages = static_cast<char *>(mapped);
    // Taking the access away from the second page puts an unreadable byte directly after the last
    // readable one.
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    std::vector<char> big(static_cast<size_t>(page) + 8);
    EXPECT_TRUE(zavCrashReadMemory(reinterpret_cast<uintptr_t>(pages), big.data(), static_cast<size_t>(page)));
    // Starts 4 bytes before the boundary and asks for 8: half of it is readable, and the whole
    // read is refused.
    EXPECT_FALSE(zavCrashReadMemory(reinterpret_cast<uintptr_t>(pages + page - 4), big.data(), 8));
    munmap(mapped, static_cast<size_t>(2 * page));
}

// --- Report sections ---

zavCrashFacts SampleFacts() {
    zavCrashFacts f;
    f.programName = "game";
    f.exePath = "/x/game.exe";
    f.user = "tester";
    f.timeText = "12/12/2026 05:07:09";
    f.operatingSystem = "Linux 6.1.0 #1 SMP x86_64";
    f.processors = 4;
    f.machine = "x86_64";
    f.haveMemory = true;
    f.memory.memoryLoad = 75;
    f.memory.physical = 8ull << 30;
    // One byte over 2 GB, so that the report shows 2049 MB and the rounding up is visible.
    f.memory.physicalFree = (2ull << 30) + 1;
    f.memory.swap = 1ull << 30;
    f.memory.swapFree = 512ull << 20;
    f.memory.userSpace = 1ull << 47;
    // 3 MB below the whole space: 134217728 MB becomes 134217725 MB.
    f.memory.userSpaceFree = (1ull << 47) - (3ull << 20);
    return f;
}

TEST(CrashLogReport, HeaderAndMachine) {
    zavCrashFault fault;
    fault.signal = SIGSEGV;
    fault.signalCode = SEGV_MAPERR;
    fault.haveAddress = true;
    fault.address = 0x10;
    fault.module = "game.exe";
    fault.regs.cs = 0x33;
    fault.regs.rip = 0x401000;
    // Both sections go through one writer, which also checks that they join without a missing or
    // doubled line end.
    const std::string text = Written([&](zavCrashLogWriter &w) {
        w.WriteHeader(SampleFacts(), fault);
        w.WriteMachine(SampleFacts());
    });
    // The fault address is written with 16 digits, but the place in the module with 4 for the
    // segment and at least 8 for the instruction pointer, so 0x401000 appears as 00401000.
    EXPECT_EQ(text,
              "game: Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x0000000000000010\r\n"
              "in module game.exe at 0033:00401000.\r\n\r\n"
              "Error occurred at 12/12/2026 05:07:09.\r\n"
              "/x/game.exe, run by tester.\r\n"
              "Operating system: Linux 6.1.0 #1 SMP x86_64\r\n"
              "4 processors, x86_64.\r\n"
              "75% memory in use.\r\n"
              "8192 MB physical memory.\r\n"
              "2049 MB physical memory free.\r\n"
              "1024 MB swap.\r\n"
              "512 MB swap free.\r\n"
              "134217728 MB user address space.\r\n"
              "134217725 MB user address space free.\r\n");

    // One processor has no plural; the unknowns have their own lines.
    zavCrashFacts f = SampleFacts();
    f.processors = 1;
    f.operatingSystem = nullptr;
    f.haveMemory = false;
    f.timeText = "";
    const std::string lean = Written([&](zavCrashLogWriter &w) { w.WriteMachine(f); });
    EXPECT_EQ(lean,
              "Error occurred at .\r\n"
              "/x/game.exe, run by tester.\r\n"
              "Operating system unknown\r\n"
              "1 processor, x86_64.\r\n"
              "Memory status unknown.\r\n");
}

// The first line names the signal, its code and address as Linux does; the
// fault section gives the numbers and what the code means.
TEST(CrashLogReport, HeaderAndFaultLinesOfEachKind) {
    const struct {
        // Zero stands for a C++ exception instead of a signal.
        int signal;
        int code;
        // Without an address the first line ends after the code, as for SIGABRT.
        bool haveAddress;
        uint64_t address;
        // Says whether it is known if memory was read or written. When false, the line about the
        // memory is left out, even if there is an address.
        bool haveAccess;
        bool written;
        // Changes only the first line, which gets ", stack overflow" at its end; the fault section
        // is the same as without it.
        bool stackOverflow;
        // The exception's text. With null the fault section of an exception is empty.
        const char *what;
        const char *header;
        const char *faultLines;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, true, 0, true, true, false, nullptr,
         "game: Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x0000000000000000",
         "The memory at 0x0000000000000000 could not be written.\r\n"
         "Signal 11 (SIGSEGV), code 1 (SEGV_MAPERR): address not mapped to object.\r\n"},
        {SIGSEGV, SEGV_ACCERR, true, 0x7f0012345678ull, true, false, false, nullptr,
         "game: Segmentation fault (SIGSEGV), code SEGV_ACCERR, address 0x00007f0012345678",
         "The memory at 0x00007f0012345678 could not be read.\r\n"
         "Signal 11 (SIGSEGV), code 2 (SEGV_ACCERR): invalid permissions for mapped object.\r\n"},
        {SIGSEGV, SEGV_MAPERR, true, 0x7ffd0000fff8ull, true, true, true, nullptr,
         "game: Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x00007ffd0000fff8, stack overflow",
         "The memory at 0x00007ffd0000fff8 could not be written.\r\n"
         "Signal 11 (SIGSEGV), code 1 (SEGV_MAPERR): address not mapped to object.\r\n"},
        // A general protection fault: no page fault, so no read or write.
        {SIGSEGV, SI_KERNEL, true, 0, false, false, false, nullptr,
         "game: Segmentation fault (SIGSEGV), code SI_KERNEL, address 0x0000000000000000",
         "Signal 11 (SIGSEGV), code 128 (SI_KERNEL): sent by the kernel.\r\n"},
        {SIGBUS, BUS_ADRERR, true, 0x7f0000001000ull, false, false, false, nullptr,
         "game: Bus error (SIGBUS), code BUS_ADRERR, address 0x00007f0000001000",
         "Signal 7 (SIGBUS), code 2 (BUS_ADRERR): nonexistent physical address.\r\n"},
        {SIGILL, ILL_ILLOPN, true, 0x401000, false, false, false, nullptr,
         "game: Illegal instruction (SIGILL), code ILL_ILLOPN, address 0x0000000000401000",
         "Signal 4 (SIGILL), code 2 (ILL_ILLOPN): illegal operand.\r\n"},
        {SIGFPE, FPE_INTDIV, true, 0x401000, false, false, false, nullptr,
         "game: Floating point exception (SIGFPE), code FPE_INTDIV, address 0x0000000000401000",
         "Signal 8 (SIGFPE), code 1 (FPE_INTDIV): integer divide by zero.\r\n"},
        {SIGABRT, SI_TKILL, false, 0, false, false, false, nullptr, "game: Aborted (SIGABRT), code SI_TKILL",
         "Signal 6 (SIGABRT), code -6 (SI_TKILL): sent by tkill or tgkill.\r\n"},
        {SIGABRT, 42, false, 0, false, false, false, nullptr, "game: Aborted (SIGABRT), code 42",
         "Signal 6 (SIGABRT), code 42 (unknown).\r\n"},
        {SIGUSR1, SI_USER, false, 0, false, false, false, nullptr, "game: signal 10, code SI_USER",
         "Signal 10 (unknown), code 0 (SI_USER): sent by kill.\r\n"},
        {0, 0, false, 0, false, false, false, "bad things", "game: C++ exception reached main",
         "Exception: bad things\r\n"},
        {0, 0, false, 0, false, false, false, nullptr, "game: C++ exception reached main", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        zavCrashFault fault;
        fault.module = "game";
        fault.regs.cs = 0x33;
        fault.regs.rip = 0x401000;
        fault.signal = c.signal;
        fault.signalCode = c.code;
        fault.haveAddress = c.haveAddress;
        fault.address = c.address;
        fault.haveAccess = c.haveAccess;
        fault.accessWritten = c.written;
        fault.stackOverflow = c.stackOverflow;
        fault.what = c.what;
        // Each fault is written twice, once per section. The place in the module is the same for
        // every row, so only the first line varies.
        EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteHeader(SampleFacts(), fault); }),
                  std::string(c.header) + "\r\nin module game at 0033:00401000.\r\n\r\n");
        EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteFault(fault); }), c.faultLines);
    }
    // An exception's text is cut, never allowed to run past the piece.
    zavCrashFault fault;
    const std::string huge(5000, 'x');
    fault.what = huge.c_str();
    // Of the 5000 characters 960 are kept, and the line end still follows them.
    const std::string text = Written([&](zavCrashLogWriter &w) { w.WriteFault(fault); });
    EXPECT_EQ(text, "Exception: " + std::string(960, 'x') + "\r\n");
}

TEST(CrashLogReport, ContextListsEveryRegisterInHex) {
    // Starts from zero and gives the registers that are set different values, so two swapped in
    // the layout would show. The segment registers are written with 8 digits, the others with 16.
    zavCrashRegisters r = {};
    r.rdi = 1;
    r.rax = 0xFFFFFFFFFFFFFFFFull;
    r.rip = 0x401000;
    r.cs = 0x33;
    r.ss = 0x2b;
    r.r15 = 15;
    const std::string text = Written([&](zavCrashLogWriter &w) { w.WriteContext(r); });
    EXPECT_EQ(text,
              "\r\nContext:\r\n"
              "RDI:    0x0000000000000001  RSI: 0x0000000000000000  RAX:   0xffffffffffffffff\r\n"
              "RBX:    0x0000000000000000  RCX: 0x0000000000000000  RDX:   0x0000000000000000\r\n"
              "RIP:    0x0000000000401000  RBP: 0x0000000000000000  SegCs: 0x00000033\r\n"
              "EFlags: 0x0000000000000000  RSP: 0x0000000000000000  SegSs: 0x0000002b\r\n"
              "R8:     0x0000000000000000  R9:  0x0000000000000000  R10:   0x0000000000000000\r\n"
              "R11:    0x0000000000000000  R12: 0x0000000000000000  R13:   0x0000000000000000\r\n"
              "R14:    0x0000000000000000  R15: 0x000000000000000f\r\n");
}

TEST(CrashLogReport, CodeBytesListTheSixteenAtTheInstructionPointer) {
    const unsigned char code[16] = {0x55, 0x48, 0x89, 0xe5, 0xc7, 0x00, 0x01, 0x00,
                                    0x00, 0x00, 0x90, 0x90, 0x5d, 0xc3, 0xcc, 0xff};
    // Each byte is two digits and a space, the last one too, and the section ends without a line
    // end. The stack section supplies it by starting with two.
    EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteCodeBytes(reinterpret_cast<uintptr_t>(code)); }),
              "\r\nBytes at CS:RIP:\r\n55 48 89 e5 c7 00 01 00 00 00 90 90 5d c3 cc ff ");
    // Unreadable code ends the section quietly.
    EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteCodeBytes(0); }), "\r\nBytes at CS:RIP:\r\n");
}

TEST(CrashLogReport, StackOfTenWords) {
    // "ABCD" little-endian, control bytes, 127 and bytes above 127 show as dots.
    uint32_t words[10];
    for (uint32_t i = 0; i < 10; i++) {
        // In memory order the bytes are A, B, C and D, with the first letter moving on by one per
        // word, so the text column shows which word it came from.
        words[i] = 0x44434241u + i;
    }
    // Lies in memory as 1f 00 80 7f: one byte of each kind that has to appear as a dot.
    words[1] = 0x7F80001Fu;
    const uintptr_t sp = reinterpret_cast<uintptr_t>(words);
    // The second argument is the end of the range, not included. 40 bytes are ten words, laid out
    // as lines of four, four and two; the short line is padded so that its text starts in the same
    // column.
    const std::string text = Written([&](zavCrashLogWriter &w) { w.WriteStack(sp, sp + 40); });
    const std::string expected = "\r\n\r\nStack:\r\n" + Format("0x%08lx: ", static_cast<unsigned long>(sp)) +
                                 "44434241 7f80001f 44434243 44434244 ABCD....CBCDDBCD\r\n" +
                                 Format("0x%08lx: ", static_cast<unsigned long>(sp + 16)) +
                                 "44434245 44434246 44434247 44434248 EBCDFBCDGBCDHBCD\r\n" +
                                 Format("0x%08lx: ", static_cast<unsigned long>(sp + 32)) +
                                 "44434249 4443424a                   IBCDJBCD\r\n\r\n";
    EXPECT_EQ(text, expected);

    // A limit that is not a whole word away leaves the partial word out;
    // no room at all gives an empty section.
    EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteStack(sp, sp + 7); }),
              "\r\n\r\nStack:\r\n" + Format("0x%08lx: ", static_cast<unsigned long>(sp)) +
                  "44434241                            ABCD\r\n\r\n");
    EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteStack(sp, sp); }), "\r\n\r\nStack:\r\n\r\n");
    // An unreadable stack.
    EXPECT_EQ(Written([&](zavCrashLogWriter &w) { w.WriteStack(16, 16 + 64); }),
              "\r\n\r\nStack:\r\nCould not access stack.\r\n");
}

TEST(CrashLogReport, LongReportIsWrittenWhole) {
    // Far more than the 8192-byte buffer, in pieces of every size up to the cap.
    std::string expected;
    const std::string text = Written([&](zavCrashLogWriter &w) {
        for (int i = 0; i < 400; i++) {
            // The length is i times 7 modulo 1000, so it keeps changing and starts over: piece 142
            // has 994 letters and piece 143 has one. The number in front and the changing letter
            // make a lost, repeated or misplaced piece visible.
            const std::string fill(static_cast<size_t>(i * 7 % 1000), static_cast<char>('a' + i % 26));
            const std::string piece = std::to_string(i) + ":" + fill + "\r\n";
            w.Printf("%s", piece.c_str());
            expected += piece;
        }
        w.WriteEnd();
    });
    expected += "\r\n===== [end of CRASHLOG.TXT] =====\r\n";
    // Keeps the test meaningful: this much text fills the 8192-byte buffer at least twelve times.
    EXPECT_GT(expected.size(), 100000u);
    EXPECT_EQ(text, expected);
}

TEST(CrashLogReport, WriteFailureIsRemembered) {
    // No write to descriptor -1 can succeed. The short text fits the buffer, so it is the flush
    // that meets the error, and Failed has to report it afterwards.
    zavCrashLogWriter writer(-1);
    writer.Printf("text");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.Failed());
}

// --- Crashing on purpose, in a child process ---

#if defined(__GNUC__)
#define ZAV_NO_SANITIZE __attribute__((no_sanitize("address", "undefined"), noinline))
#else
#define ZAV_NO_SANITIZE
#endif

// Volatile keeps the compiler from seeing that the pointer is null; it could otherwise drop the
// access or replace it with a trap, and a different signal would be raised.
int *volatile g_nullPointer = nullptr;
// Read anew each time, so neither the division nor the end of the recursion can be settled at
// compile time.
volatile int g_zero = 0;
// Takes the results, so that the reads and the division that should fault are not removed as
// unused.
volatile int g_sink = 0;

// Without the attribute a sanitizer build would put its own check before the access and report the
// fault itself. The function is kept out of line as well.
ZAV_NO_SANITIZE void WriteThroughNull() { *g_nullPointer = 1; }
ZAV_NO_SANITIZE void ReadThroughNull() { g_sink = *g_nullPointer; }
ZAV_NO_SANITIZE void DivideByZero() { g_sink = 7 / g_zero; }
ZAV_NO_SANITIZE int Recurse(int depth) {
    // Makes every level use at least 256 bytes of stack, and volatile keeps the array from being
    // optimised away.
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    // Always true; the compiler must not see the recursion as endless.
    if (g_zero == 0) {
        // Reading the frame after the call returns keeps this from being turned into a loop, which
        // would never use up the stack.
        return Recurse(depth + 1) + frame[0];
    }
    return frame[0];
}
void StackOverflow() { g_sink = Recurse(0); }
// On x86 this becomes the ud2 instruction, which the kernel reports as SIGILL with ILL_ILLOPN.
void IllegalInstruction() { __builtin_trap(); }
void Abort() { abort(); }
// Reads a mapped page past the end of its file.
void BusError() {
    char name[] = "/tmp/zavcrashbusXXXXXX";
    const int fd = mkstemp(name);
    // The file goes from the folder at once but lives on through its descriptor, so nothing is
    // left behind when the process dies.
    unlink(name);
    const long page = sysconf(_SC_PAGESIZE);
    // The new file is empty. Mapping a page of it succeeds, but no file data lies behind the page,
    // so the first read raises SIGBUS instead of returning zeros.
    void *mapped = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
    volatile char *p = static_cast<volatile char *>(mapped);
    g_sink = p[0];
}

// One way to crash and what its report must say. The header is the start of the first line after
// the program name; the detail may stand anywhere in the report.
struct CrashCase {
    const char *label;
    void (*crash)();
    const char *header;
    const char *detail;
};

// Where the fault address differs from run to run, the header stops at 0x. The stack overflow's
// detail then checks how that first line ends, right up to the module line.
const CrashCase CRASHES[] = {
    {"null write", WriteThroughNull, "Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x0000000000000000\r\n",
     "The memory at 0x0000000000000000 could not be written.\r\n"
     "Signal 11 (SIGSEGV), code 1 (SEGV_MAPERR): address not mapped to object.\r\n"},
    {"null read", ReadThroughNull, "Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x0000000000000000\r\n",
     "The memory at 0x0000000000000000 could not be read.\r\n"
     "Signal 11 (SIGSEGV), code 1 (SEGV_MAPERR): address not mapped to object.\r\n"},
    {"abort", Abort, "Aborted (SIGABRT), code SI_TKILL\r\n",
     "Signal 6 (SIGABRT), code -6 (SI_TKILL): sent by tkill or tgkill.\r\n"},
    {"illegal instruction", IllegalInstruction, "Illegal instruction (SIGILL), code ILL_ILLOPN, address 0x",
     "Signal 4 (SIGILL), code 2 (ILL_ILLOPN): illegal operand.\r\n"},
    {"divide by zero", DivideByZero, "Floating point exception (SIGFPE), code FPE_INTDIV, address 0x",
     "Signal 8 (SIGFPE), code 1 (FPE_INTDIV): integer divide by zero.\r\n"},
    {"stack overflow", StackOverflow, "Segmentation fault (SIGSEGV), code SEGV_MAPERR, address 0x",
     ", stack overflow\r\nin module "},
    {"bus error", BusError, "Bus error (SIGBUS), code BUS_ADRERR, address 0x",
     "Signal 7 (SIGBUS), code 2 (BUS_ADRERR): nonexistent physical address.\r\n"},
};

std::string ProgramName() {
    char exe[4096];
    // readlink adds no terminator, so one byte is kept back for it. A failed call returns -1, and
    // the name comes out empty.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n > 0 ? n : 0] = '\0';
    char name[256];
    zavCrashProgramName(exe, name, sizeof(name));
    return name;
}

// The parts every report has, in order.
void ExpectWholeReport(const std::string &text, const std::string &header) {
    const char *const sections[] = {"\r\nin module ",
                                    "\r\n\r\nError occurred at ",
                                    ", run by ",
                                    "Operating system: Linux",
                                    " processor",
                                    "% memory in use.\r\n",
                                    "MB user address space free.\r\n",
                                    "\r\nContext:\r\nRDI:    0x",
                                    "\r\nRIP:    0x",
                                    "\r\nBytes at CS:RIP:\r\n",
                                    "\r\n\r\nStack:\r\n",
                                    "Backtrace:\r\n",
                                    "\r\n===== [end of CRASHLOG.TXT] =====\r\n"};
    // Searching backwards from position 0 can match only there, so this says that the report
    // begins with the program name and the header.
    EXPECT_EQ(text.rfind(ProgramName() + ": " + header, 0), 0u) << text.substr(0, 200);
    size_t at = 0;
    for (const char *s : sections) {
        // Each search starts where the section before was found, so one that comes too early
        // counts as missing. After a miss the position stays, and the remaining sections are still
        // checked.
        const size_t found = text.find(s, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << s;
        if (found != std::string::npos) {
            at = found;
        }
    }
    // The closing line is 33 characters and its line end 2, so 35 means that nothing follows it.
    EXPECT_EQ(text.size() - text.rfind("===== [end of CRASHLOG.TXT] =====\r\n"), 35u);
}

TEST(CrashLogDeathTest, FaultsLeaveAReportAndTheFatalLine) {
    for (const CrashCase &c : CRASHES) {
        SCOPED_TRACE(c.label);
        zavScratchDir dir{"zavcrash"};
        // An older, longer report is replaced, not overwritten in place.
        {
            std::ofstream old(dir / "CRASHLOG.TXT");
            // 200000 bytes, meant to outlast the new report: if the file were not replaced, old
            // text would remain after the new end.
            for (int i = 0; i < 20000; i++) {
                old << "OLD REPORT";
            }
        }
        // The block runs in a child process, so the parent's signal handlers stay as they are. The
        // folder is set before the crash, and true asks for the handlers in sanitizer builds too.
        // A written report ends the child with exit code 1 rather than death by the signal.
        EXPECT_EXIT(
            {
                crashLog.SetFolder(dir.Path().c_str());
                crashLog.Install(true);
                c.crash();
            },
            testing::ExitedWithCode(1), FATAL_LINE);
        const std::string text = ReadAll(dir / "CRASHLOG.TXT");
        ExpectWholeReport(text, c.header);
        EXPECT_NE(text.find(c.detail), std::string::npos) << text.substr(0, 1500);
        EXPECT_EQ(text.find("OLD REPORT"), std::string::npos);
        // The stack pointer of an overflow may lie just past the stack's end or
        // still on its last page, depending on where the deepest frame stopped.
        const bool overflow = std::strcmp(c.label, "stack overflow") == 0;
        const bool dumped = text.find("Stack:\r\n0x") != std::string::npos;
        const bool refused = text.find("Stack:\r\nCould not access stack.\r\n") != std::string::npos;
        // Apart from the overflow, each crash leaves a valid stack pointer, so its stack must have
        // been dumped.
        EXPECT_TRUE(overflow ? dumped || refused : dumped) << text.substr(0, 1500);
    }
}

TEST(CrashLogDeathTest, ReportNamesTheFaultingModuleAndItsCode) {
    zavScratchDir dir{"zavcrash"};
    EXPECT_EXIT(
        {
            crashLog.SetFolder(dir.Path().c_str());
            crashLog.Install(true);
            WriteThroughNull();
        },
        testing::ExitedWithCode(1), FATAL_LINE);
    const std::string text = ReadAll(dir / "CRASHLOG.TXT");
    // The program itself holds the faulting store.
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    // The module line has just the file name, while the line with the user has the full path.
    const std::string exeName = fs::path(exe).filename().string();
    // 0033 is the code segment of 64-bit user programs on Linux.
    EXPECT_NE(text.find("\r\nin module " + exeName + " at 0033:"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find(std::string(exe) + ", run by "), std::string::npos);
    // Code bytes are 16 two-digit groups.
    const size_t bytes = text.find("Bytes at CS:RIP:\r\n");
    ASSERT_NE(bytes, std::string::npos);
    // Skips the 18 characters of the heading with its line end and takes 16 groups of two digits
    // and a space, 48 in all.
    const std::string line = text.substr(bytes + 18, 48);
    for (int i = 0; i < 16; i++) {
        EXPECT_TRUE(isxdigit(static_cast<unsigned char>(line[i * 3])) && line[i * 3 + 2] == ' ') << line;
    }
}

// A link at the report's name (as a mod could ship one) and a second name of
// another file are replaced by the report; what they led to keeps its bytes.
TEST(CrashLogDeathTest, TheReportReplacesALinkAtItsNameAndWritesNothingThroughIt) {
    // Compared byte by byte after the crash, so even an appended report or an emptied file is
    // noticed.
    const std::string kept = "the player's own bytes\n";
    const struct {
        const char *label;
        bool hard;
        bool inside;
    } cases[] = {
        {"link to a file outside the folder", false, false},
        {"link to a save inside the folder", false, true},
        {"second name of a save", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        zavScratchDir dir{"zavcrash"};
        zavScratchDir elsewhere{"zavcrashout"};
        fs::create_directories(dir / "saves");
        const std::string victim = c.inside ? dir / "saves/save_00.sav" : elsewhere / "notes.txt";
        std::ofstream(victim, std::ios::binary) << kept;
        const std::string report = dir / "CRASHLOG.TXT";
        if (c.hard) {
            // A hard link is a second name for the same file. Emptying and refilling CRASHLOG.TXT
            // in place would destroy the save, so the report has to become a new file under that
            // name.
            ASSERT_EQ(link(victim.c_str(), report.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(victim.c_str(), report.c_str()), 0);
        }
        EXPECT_EXIT(
            {
                crashLog.SetFolder(dir.Path().c_str());
                crashLog.Install(true);
                WriteThroughNull();
            },
            testing::ExitedWithCode(1), FATAL_LINE);
        EXPECT_TRUE(ReadAll(victim) == kept) << "the report was written through CRASHLOG.TXT into " << victim;
        // symlink_status looks at the name itself and does not follow it, so a link still standing
        // there is not taken for a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(report))) << "CRASHLOG.TXT is no file of its own";
        ExpectWholeReport(ReadAll(report), "Segmentation fault (SIGSEGV)");
        // No file under the temporary name may stay beside the finished report.
        EXPECT_FALSE(fs::exists(fs::symlink_status(report + ".tmp")));
    }
}

TEST(CrashLogDeathTest, NoReportWithoutAFolderToWriteIn) {
    zavScratchDir dir{"zavcrash"};
    const std::string missing = dir / "missing";
    // The fault then goes on to the system: death by the signal itself.
    EXPECT_EXIT(
        {
            crashLog.SetFolder(missing.c_str());
            crashLog.Install(true);
            WriteThroughNull();
        },
        testing::KilledBySignal(SIGSEGV), "");
    // The crash code does not create the folder that was asked for.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(CrashLogDeathTest, SecondFaultGoesToTheSystem) {
    zavScratchDir dir{"zavcrash"};
    // The exception's report is made; a fault after it is passed on untouched.
    EXPECT_EXIT(
        {
            crashLog.SetFolder(dir.Path().c_str());
            crashLog.Install(true);
            if (crashLog.ReportException("first")) {
                Abort();
            }
        },
        testing::KilledBySignal(SIGABRT), "");
    const std::string text = ReadAll(dir / "CRASHLOG.TXT");
    EXPECT_NE(text.find("Exception: first\r\n"), std::string::npos);
    // The first report is kept: the abort neither replaces it nor adds to it.
    EXPECT_EQ(text.find("SIGABRT"), std::string::npos);
}

TEST(CrashLogDeathTest, ExceptionReachingMain) {
    const struct {
        const char *label;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*thrower)();
        const char *detail;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("disk on fire"); }, "Exception: disk on fire\r\n"},
        {"other", [] { throw 42; }, "\r\n\r\nContext:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        zavScratchDir dir{"zavcrash"};
        EXPECT_EXIT(
            {
                crashLog.SetFolder(dir.Path().c_str());
                try {
                    c.thrower();
                } catch (...) {
                    // Called inside the catch block and without an argument: the exception being
                    // handled is all it has to go by. No handlers are installed here, since an
                    // exception's report does not need them.
                    CrashLog_ExceptionReachedMain();
                }
            },
            testing::ExitedWithCode(1), FATAL_LINE);
        const std::string text = ReadAll(dir / "CRASHLOG.TXT");
        ExpectWholeReport(text, "C++ exception reached main\r\n");
        EXPECT_NE(text.find(std::string("memory in use.\r\n")), std::string::npos);
        // Nothing but the exception: no access line, no signal.
        EXPECT_EQ(text.find("could not be"), std::string::npos);
        EXPECT_EQ(text.find("Signal "), std::string::npos);
        EXPECT_NE(text.find(c.detail), std::string::npos) << text.substr(0, 1500);
    }
}

TEST(CrashLogDeathTest, ExceptionWithoutAReportIsLeftToTheRuntime) {
    zavScratchDir dir{"zavcrash"};
    const std::string missing = dir / "missing";
    // When no report can be written, the exception is not swallowed: the C++ runtime ends the
    // process with SIGABRT and prints the exception's type and text itself.
    EXPECT_EXIT(
        {
            crashLog.SetFolder(missing.c_str());
            // Past a noexcept frame, as past main: the death test's own
            // catch would take the exception otherwise.
            []() noexcept {
                try {
                    throw std::runtime_error("nowhere to write");
                } catch (...) {
                    CrashLog_ExceptionReachedMain();
                }
            }();
        },
        testing::KilledBySignal(SIGABRT), "terminate called after throwing.*nowhere to write");
}

TEST(CrashLog, FolderAndInstall) {
    zavScratchDir dir{"zavcrash"};
    crashLog.SetFolder(dir.Path().c_str());
    EXPECT_EQ(std::string(crashLog.GetReportPath()), dir / "CRASHLOG.TXT");
    // Too long for a path: the folder stays as it was.
    const std::string tooLong(5000, 'a');
    // 5000 characters are more than Linux allows in a path, 4096. The call has no result to check,
    // so the unchanged report path is the evidence.
    crashLog.SetFolder(tooLong.c_str());
    EXPECT_EQ(std::string(crashLog.GetReportPath()), dir / "CRASHLOG.TXT");
    // Back to the executable's folder.
    crashLog.SetFolder(nullptr);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    // The folder set before is forgotten, and the report path is worked out from the executable
    // again.
    EXPECT_EQ(std::string(crashLog.GetReportPath()), (fs::path(exe).parent_path() / "CRASHLOG.TXT").string());

    // Sanitizer builds keep their own fault reports unless asked.
    struct sigaction before;
    // This test installs the handlers in the test process itself, so the old action is noted here
    // and has to be back at the end.
    sigaction(SIGSEGV, nullptr, &before);
#if defined(ZAV_SANITIZE) || defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(crashLog.Install());
#else
    // No argument here, unlike in the death tests: this is the normal case, which takes the
    // handlers only outside sanitizer builds.
    EXPECT_TRUE(crashLog.Install());
    struct sigaction during;
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    // The handler needs a stack of its own: after a stack overflow there is no room left on the
    // normal one to run it.
    EXPECT_NE(during.sa_flags & SA_ONSTACK, 0);
    crashLog.Uninstall();
#endif
    struct sigaction after;
    sigaction(SIGSEGV, nullptr, &after);
    // Holds on both paths: a refused Install changed nothing, and Uninstall put the earlier action
    // back.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

}  // namespace

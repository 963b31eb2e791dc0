// The crash log on POSIX: handlers for the fatal signals gather what the
// report needs with system calls only (the handler may run with any lock of
// the program held), and what those cannot give safely (user name, time zone,
// processor count) is looked up beforehand, at installation.
#include "platform/crashLog.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/crashLogWriter.h"
#include "platform/fileReplace.h"
#include "platform/signalStack.h"
#include "platform/system.h"

namespace {

constexpr int PATH_SIZE = 4096;
constexpr int NAME_SIZE = 256;
constexpr int MAX_FRAMES = 64;
// The user address space of x86-64 processes (47 bits) when no limit is set.
constexpr uint64_t USER_SPACE_BYTES = uint64_t(1) << 47;
constexpr char FATAL_LINE[] = "Error - Exception caught in main: see CRASHLOG.TXT for info\n\n";

// The fatal signals the report is written for.
const int s_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int NUM_SIGNALS = static_cast<int>(sizeof(s_signals) / sizeof(s_signals[0]));

// Re-entry guard: set by the first report and never cleared.
std::atomic<bool> s_inFilter{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Looked up at installation.
char s_user[NAME_SIZE] = "Unknown";
int64_t s_utcOffset = 0;
int s_processors = 0;
char s_folder[PATH_SIZE];

bool s_installed = false;
struct sigaction s_previous[NUM_SIGNALS];

// Used only by the one report a process writes.
char s_exePath[PATH_SIZE];
char s_programName[NAME_SIZE];
char s_reportPath[PATH_SIZE];
char s_reportTemp[ZAV_REPLACE_NAME_SIZE];
char s_queryPath[PATH_SIZE];
char s_module[NAME_SIZE];
char s_mapPath[PATH_SIZE];
char s_os[4 * 65 + 4];
char s_machine[65];
char s_timeText[64];
char s_procText[8192];
char s_mapChunk[4096];
char s_mapLine[1024];

// Reads a small /proc file whole into out (terminated); false when unreadable.
bool ReadSmallFile(const char *path, char *out, int size) {
    out[0] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int n = 0;
    while (n < size - 1) {
        const ssize_t r = read(fd, out + n, static_cast<size_t>(size - 1 - n));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        n += static_cast<int>(r);
    }
    out[n] = '\0';
    close(fd);
    return n > 0;
}

uintptr_t ParseHex(const char *&p) {
    uintptr_t v = 0;
    for (;; p++) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            v = v * 16 + static_cast<uintptr_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = v * 16 + static_cast<uintptr_t>(c - 'a' + 10);
        } else {
            return v;
        }
    }
}

// Checks one "start-end perms offset dev inode path" line of the maps.
bool MatchMapLine(const char *line, uintptr_t address, uintptr_t &end, char *path, int pathSize) {
    const char *p = line;
    const uintptr_t start = ParseHex(p);
    if (*p != '-') {
        return false;
    }
    p++;
    const uintptr_t stop = ParseHex(p);
    if (address < start || address >= stop) {
        return false;
    }
    end = stop;
    for (int field = 0; field < 4; field++) {
        while (*p == ' ') {
            p++;
        }
        while (*p != ' ' && *p != '\0') {
            p++;
        }
    }
    while (*p == ' ') {
        p++;
    }
    zavCrashCopy(path, pathSize, p);
    return true;
}

// The mapping holding an address: its end and its file's path ("" when
// anonymous). False when the address is in none.
bool FindMapping(uintptr_t address, uintptr_t &end, char *path, int pathSize) {
    path[0] = '\0';
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool found = false;
    int lineLength = 0;
    for (;;) {
        const ssize_t r = read(fd, s_mapChunk, sizeof(s_mapChunk));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        for (ssize_t i = 0; i < r && !found; i++) {
            const char c = s_mapChunk[i];
            if (c != '\n') {
                // An overlong line keeps its start, which holds the range.
                if (lineLength < static_cast<int>(sizeof(s_mapLine)) - 1) {
                    s_mapLine[lineLength++] = c;
                }
                continue;
            }
            s_mapLine[lineLength] = '\0';
            found = MatchMapLine(s_mapLine, address, end, path, pathSize);
            lineLength = 0;
        }
        if (found) {
            break;
        }
    }
    if (!found && lineLength > 0) {
        s_mapLine[lineLength] = '\0';
        found = MatchMapLine(s_mapLine, address, end, path, pathSize);
    }
    close(fd);
    return found;
}

void ReadExePath() {
    const ssize_t n = readlink("/proc/self/exe", s_exePath, sizeof(s_exePath) - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(s_exePath)) - 1) {
        zavCrashCopy(s_exePath, sizeof(s_exePath), "Unknown");
    } else {
        s_exePath[n] = '\0';
    }
}

void RegistersFromContext(const ucontext_t *uc, zavCrashRegisters &r) {
#if defined(__x86_64__)
    const greg_t *g = uc->uc_mcontext.gregs;
    r.rdi = static_cast<uint64_t>(g[REG_RDI]);
    r.rsi = static_cast<uint64_t>(g[REG_RSI]);
    r.rax = static_cast<uint64_t>(g[REG_RAX]);
    r.rbx = static_cast<uint64_t>(g[REG_RBX]);
    r.rcx = static_cast<uint64_t>(g[REG_RCX]);
    r.rdx = static_cast<uint64_t>(g[REG_RDX]);
    r.rip = static_cast<uint64_t>(g[REG_RIP]);
    r.rbp = static_cast<uint64_t>(g[REG_RBP]);
    r.rsp = static_cast<uint64_t>(g[REG_RSP]);
    r.eflags = static_cast<uint64_t>(g[REG_EFL]);
    // cs, gs, fs and (since Linux 4.6) ss, 16 bits each.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    r.cs = segments & 0xFFFFu;
    r.ss = (segments >> 48) & 0xFFFFu;
    r.r8 = static_cast<uint64_t>(g[REG_R8]);
    r.r9 = static_cast<uint64_t>(g[REG_R9]);
    r.r10 = static_cast<uint64_t>(g[REG_R10]);
    r.r11 = static_cast<uint64_t>(g[REG_R11]);
    r.r12 = static_cast<uint64_t>(g[REG_R12]);
    r.r13 = static_cast<uint64_t>(g[REG_R13]);
    r.r14 = static_cast<uint64_t>(g[REG_R14]);
    r.r15 = static_cast<uint64_t>(g[REG_R15]);
#else
    (void)uc;
    (void)r;
#endif
}

// Facts that need locks or allocation; never called from a handler.
void Prepare() {
    char buffer[4096];
    struct passwd pw;
    struct passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        zavCrashCopy(s_user, sizeof(s_user), found->pw_name);
    }
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) {
        s_utcOffset = local.tm_gmtoff;
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    s_processors = processors > 0 ? static_cast<int>(processors) : 1;
    // The first backtrace loads the unwinder, which allocates.
    void *frame[2];
    backtrace(frame, 2);
}

void GatherMemory(zavCrashFacts &facts) {
    if (!ReadSmallFile("/proc/meminfo", s_procText, sizeof(s_procText)) ||
        !zavCrashParseMeminfo(s_procText, facts.memory)) {
        return;
    }
    facts.haveMemory = true;
    uint64_t space = USER_SPACE_BYTES;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < space) {
        space = limit.rlim_cur;
    }
    uint64_t used = 0;
    if (ReadSmallFile("/proc/self/status", s_procText, sizeof(s_procText))) {
        zavCrashProcValue(s_procText, "VmSize", used);
    }
    facts.memory.userSpace = space;
    facts.memory.userSpaceFree = used < space ? space - used : 0;
}

// Writes the whole report; false when its file could not be created.
bool WriteReportFile(zavCrashFault &fault) {
    ReadExePath();
    zavCrashProgramName(s_exePath, s_programName, sizeof(s_programName));
    if (!zavCrashReportPath(s_exePath, s_folder, s_reportPath, sizeof(s_reportPath))) {
        return false;
    }
    // Made beside the report and renamed over it: a link or another file's
    // second name at CRASHLOG.TXT is replaced, never written through.
    char *slash = nullptr;
    for (char *p = s_reportPath; *p != '\0'; p++) {
        if (*p == '/') {
            slash = p;
        }
    }
    const char *fileName = s_reportPath;
    int dirFd = AT_FDCWD;
    if (slash != nullptr) {
        *slash = '\0';
        dirFd = open(slash == s_reportPath ? "/" : s_reportPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *slash = '/';
        fileName = slash + 1;
        if (dirFd < 0) {
            return false;
        }
    }
    const int fd = zavReplaceBegin(dirFd, fileName, s_reportTemp, sizeof(s_reportTemp));
    if (fd < 0) {
        if (dirFd != AT_FDCWD) {
            close(dirFd);
        }
        return false;
    }

    zavCrashFacts facts;
    facts.programName = s_programName;
    facts.exePath = s_exePath;
    facts.user = s_user;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
        zavCrashFormatTime(now.tv_sec, s_utcOffset, s_timeText, sizeof(s_timeText));
        facts.timeText = s_timeText;
    }
    struct utsname name;
    if (uname(&name) == 0) {
        zavCrashFormat(s_os, sizeof(s_os), "%s %s %s %s", name.sysname, name.release, name.version, name.machine);
        facts.operatingSystem = s_os;
        zavCrashCopy(s_machine, sizeof(s_machine), name.machine);
        facts.machine = s_machine;
    }
    facts.processors = s_processors;
    GatherMemory(facts);

    uintptr_t end = 0;
    if (FindMapping(static_cast<uintptr_t>(fault.regs.rip), end, s_mapPath, sizeof(s_mapPath)) && s_mapPath[0] == '/') {
        // The module's whole file name, extension included.
        const char *base = s_mapPath;
        for (const char *p = s_mapPath; *p != '\0'; p++) {
            if (*p == '/') {
                base = p + 1;
            }
        }
        zavCrashCopy(s_module, sizeof(s_module), base);
        fault.module = s_module;
    }
    const uintptr_t sp = static_cast<uintptr_t>(fault.regs.rsp);
    fault.stackLimit = sp + ZAV_CRASH_STACK_BYTES < sp ? UINTPTR_MAX : sp + ZAV_CRASH_STACK_BYTES;
    if (FindMapping(sp, end, s_mapPath, sizeof(s_mapPath)) && end < fault.stackLimit) {
        fault.stackLimit = end;
    }

    void *frames[MAX_FRAMES];
    const int numFrames = backtrace(frames, MAX_FRAMES);
    zavCrashLogWriter writer(fd);
    writer.WriteReport(facts, fault, frames, numFrames);
    fsync(fd);
    close(fd);
    const bool placed = zavReplaceFinish(dirFd, s_reportTemp, fileName);
    if (dirFd != AT_FDCWD) {
        close(dirFd);
    }
    return placed;
}

// Leaves the signal to the system: the default action once the handler returns.
void PassOn(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void SignalHandler(int sig, siginfo_t *info, void *context) {
    const int savedErrno = errno;
    if (s_inFilter.exchange(true)) {
        PassOn(sig);
        errno = savedErrno;
        return;
    }
    zavCrashFault fault;
    fault.signal = sig;
    fault.signalCode = info != nullptr ? info->si_code : 0;
    if (context != nullptr) {
        RegistersFromContext(static_cast<const ucontext_t *>(context), fault.regs);
    }
    // Sent by a process (kill, abort's tgkill): si_addr is not an address then.
    if (info != nullptr && info->si_code > 0 && zavCrashSignalHasAddress(sig)) {
        fault.haveAddress = true;
        fault.address = reinterpret_cast<uintptr_t>(info->si_addr);
    }
#if defined(__x86_64__)
    // Page faults (trap 14) carry whether the access was a write in bit 1.
    if (sig == SIGSEGV && fault.haveAddress && context != nullptr) {
        const greg_t *g = static_cast<const ucontext_t *>(context)->uc_mcontext.gregs;
        if (g[REG_TRAPNO] == 14) {
            fault.haveAccess = true;
            fault.accessWritten = (g[REG_ERR] & 2) != 0;
        }
    }
#endif
    // A fault beside the stack pointer, outside any mapping, is the stack
    // running into its guard gap.
    uintptr_t end = 0;
    if (sig == SIGSEGV && fault.haveAddress && !FindMapping(fault.address, end, s_mapPath, sizeof(s_mapPath))) {
        const uint64_t sp = fault.regs.rsp;
        const uint64_t distance = fault.address < sp ? sp - fault.address : fault.address - sp;
        fault.stackOverflow = distance < 65536;
    }
    if (!WriteReportFile(fault)) {
        PassOn(sig);
        errno = savedErrno;
        return;
    }
    // The fatal error as a signal handler may give it.
    ssize_t ignored = write(STDERR_FILENO, FATAL_LINE, sizeof(FATAL_LINE) - 1);
    (void)ignored;
    _exit(1);
}

}  // namespace

zavCrashLog crashLog;

bool zavCrashLog::Install(bool evenUnderSanitizer) {
#if defined(ZAV_SANITIZE) || defined(__SANITIZE_ADDRESS__)
    if (!evenUnderSanitizer) {
        return false;
    }
#else
    (void)evenUnderSanitizer;
#endif
    if (s_installed) {
        return true;
    }
    Prepare();
    // Room for the handler when the fault was running out of stack.
    zavUseSignalStack();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = SignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < NUM_SIGNALS; i++) {
        sigaction(s_signals[i], &sa, &s_previous[i]);
    }
    s_installed = true;
    return true;
}

void zavCrashLog::Uninstall() {
    if (!s_installed) {
        return;
    }
    for (int i = 0; i < NUM_SIGNALS; i++) {
        sigaction(s_signals[i], &s_previous[i], nullptr);
    }
    // The signal stack stays for the process (platform/signalStack.h).
    s_installed = false;
}

void zavCrashLog::SetFolder(const char *folder) {
    if (folder == nullptr || folder[0] == '\0') {
        s_folder[0] = '\0';
        return;
    }
    if (std::strlen(folder) < sizeof(s_folder)) {
        zavCrashCopy(s_folder, sizeof(s_folder), folder);
    }
}

const char *zavCrashLog::GetReportPath() {
    char exe[PATH_SIZE];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(exe)) - 1) {
        zavCrashCopy(exe, sizeof(exe), "Unknown");
    } else {
        exe[n] = '\0';
    }
    if (!zavCrashReportPath(exe, s_folder, s_queryPath, sizeof(s_queryPath))) {
        s_queryPath[0] = '\0';
    }
    return s_queryPath;
}

bool zavCrashLog::ReportException(const char *what) {
    Prepare();
    if (s_inFilter.exchange(true)) {
        return false;
    }
    zavCrashFault fault;
    fault.what = what;
    // The reporter's own registers: the thrower's are gone with its frames.
    ucontext_t uc;
    std::memset(&uc, 0, sizeof(uc));
    if (getcontext(&uc) == 0) {
        RegistersFromContext(&uc, fault.regs);
    }
    return WriteReportFile(fault);
}

void CrashLog_ExceptionReachedMain() {
    try {
        throw;
    } catch (const std::exception &e) {
        if (!crashLog.ReportException(e.what())) {
            throw;
        }
    } catch (...) {
        if (!crashLog.ReportException(nullptr)) {
            throw;
        }
    }
    sys->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    // Error does not return; the call through the base is not known to.
    std::abort();
}

/*
 * Runs a module's build in a forked child and turns how that child ended into a zavSandboxResult.
 * Build repeats BuildOnce while the child stalls. BuildOnce forks, and the child goes through
 * BecomeChild and RunChild, which compile on a thread and send a binary report down a pipe.
 * Meanwhile the game polls that pipe, watching for a quit, the clock and a stall, then reaps the
 * child and reads its exit status together with the report. The static peak and ceiling are fed by
 * CheckAllocation, and BeginMeasure must come before the build that MeasuredBytes is to describe.
 */
#include "script/scriptSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system.h"
#include "script/scriptMemory.h"

int64_t zavScriptSandbox::s_ceiling = 0;
int64_t zavScriptSandbox::s_measureFrom = 0;
int64_t zavScriptSandbox::s_peak = 0;
int zavScriptSandbox::s_cpuSeconds = zavScriptSandbox::CPU_SECONDS;
int64_t zavScriptSandbox::s_compileBytes = zavScriptSandbox::COMPILE_BYTES;
int64_t zavScriptSandbox::s_moduleBytes = zavScriptSandbox::MODULE_BYTES;
unsigned zavScriptSandbox::s_children = 0;
void (*zavScriptSandbox::s_childHook)(unsigned) = nullptr;

namespace {

// The child's exit codes other than its report's.
constexpr int EXIT_MEMORY = 86;
// BuildOnce turns this code into a reason of its own, while EXIT_NO_REPORT falls to its last,
// general branch.
constexpr int EXIT_NO_THREAD = 87;
constexpr int EXIT_NO_REPORT = 88;

// Leads the report; ParseReport refuses data that does not start with it.
constexpr uint32_t REPORT_MAGIC = 0x7a617653;
// What the child reports of its messages: the first few, cut.
constexpr size_t MAX_MESSAGES = 64;
// ChildMessage cuts to these lengths and ParseReport refuses anything longer, so both sides must
// share them. The largest report is 28 bytes of header and 64 messages of 20 + 256 + 2048 bytes,
// 148764 in all, well under REPORT_BYTES.
constexpr size_t MAX_SECTION = 256;
constexpr size_t MAX_TEXT = 2048;

// --- In the child ---

struct childMessage_s {
    int type;
    std::string section;
    int row;
    int column;
    std::string text;
};

// Shared by RunChild and its build thread: the thread fills it, and RunChild reads it only after
// the join. The result starts as an error, so only a finished Build can make it a success.
struct childBuild_s {
    asIScriptModule *module = nullptr;
    int result = asERROR;
    std::vector<childMessage_s> messages;
};

// Called by the engine during Build, with RunChild's build as param. Messages past MAX_MESSAGES
// are dropped, so the earliest are the ones kept.
void ChildMessage(const asSMessageInfo *msg, void *param) {
    auto *build = static_cast<childBuild_s *>(param);
    if (msg == nullptr || build->messages.size() >= MAX_MESSAGES) {
        return;
    }
    std::string section = msg->section ? msg->section : "";
    std::string text = msg->message ? msg->message : "";
    // Taking the smaller size means resize can only cut, never pad a short string with zero bytes.
    section.resize(std::min(section.size(), MAX_SECTION));
    text.resize(std::min(text.size(), MAX_TEXT));
    build->messages.push_back({msg->type, section, msg->row, msg->col, text});
}

void *childBuild_sThread(void *arg) {
    auto *build = static_cast<childBuild_s *>(arg);
    build->result = build->module->Build();
    return nullptr;
}

void Put(std::string &out, const void *data, size_t length) { out.append(static_cast<const char *>(data), length); }

// Writes the value's bytes in the machine's own order, which will do because reader and writer are
// the same program. Callers cast to fixed-width types so that the sizes match the reads in
// ParseReport.
template <typename T>
void PutValue(std::string &out, T value) {
    Put(out, &value, sizeof(value));
}

// The length goes first, without a terminator after the text; GetString reads the same form.
void PutString(std::string &out, const std::string &text) {
    PutValue(out, static_cast<uint32_t>(text.size()));
    Put(out, text.data(), text.size());
}

// A pipe may take only part of the data in one write, so this goes on from where the last one
// stopped until all is written or an error comes.
bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Leaves the game's handlers (the crash log, the quit) and descriptors of
// output behind: what the child does is reported through the pipe alone.
void BecomeChild(pid_t parent, int cpuSeconds) {
    // Ends the child when the game dies. The game may already have died between the fork and this
    // call, in which case no signal would come, so the parent is compared afterwards.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(EXIT_NO_REPORT);
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // SIGXCPU must have its default action, and be unblocked below, for the CPU limit to end the
    // child. SIGKILL and SIGSTOP are left out because their action cannot be changed.
    for (int s = 1; s < NSIG; s++) {
        if (s != SIGKILL && s != SIGSTOP) {
            sigaction(s, &plain, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: with 8 s, at 8 and 9
    // s. BuildOnce recognises both as taking too long.
    const rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 1)};
    setrlimit(RLIMIT_CPU, &cpu);
}

// Leaves only through _exit, so the exit handlers and static destructors copied from the game do
// not run in the child. Replacing the engine's message callback changes only the child's copy of
// the engine.
[[noreturn]] void RunChild(asIScriptModule *module, size_t stackBytes, int fd) {
    childBuild_s build;
    build.module = module;
    asIScriptEngine *engine = module->GetEngine();
    engine->SetMessageCallback(asFUNCTION(ChildMessage), &build, asCALL_CDECL);
    const int64_t before = zavScriptMemory::Used();
    zavScriptSandbox::BeginMeasure();

    // The build gets a thread of its own because a stack size can be chosen for a new thread.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, childBuild_sThread, &build) != 0) {
        _exit(EXIT_NO_THREAD);
    }
    pthread_join(thread, nullptr);

    // The order and widths here must match ParseReport field by field.
    std::string report;
    PutValue(report, REPORT_MAGIC);
    PutValue(report, static_cast<int32_t>(build.result));
    PutValue(report, static_cast<int64_t>(zavScriptSandbox::MeasuredBytes()));
    // What is still held after the build, unlike the peak in the field before it.
    PutValue(report, static_cast<int64_t>(zavScriptMemory::Used() - before));
    PutValue(report, static_cast<uint32_t>(build.messages.size()));
    for (const childMessage_s &m : build.messages) {
        PutValue(report, static_cast<int32_t>(m.type));
        PutValue(report, static_cast<int32_t>(m.row));
        PutValue(report, static_cast<int32_t>(m.column));
        PutString(report, m.section);
        PutString(report, m.text);
    }
    _exit(WriteAll(fd, report) ? 0 : EXIT_NO_REPORT);
}

// --- In the game ---

class zavReportReader {
public:
    // Keeps a reference, so the data must outlive the reader.
    explicit zavReportReader(const std::string &data) : m_data(data) {}
    template <typename T>
    bool Get(T &value) {
        // m_at never passes the size, so the subtraction cannot wrap; adding to m_at instead could
        // overflow for a large length in GetString.
        if (m_data.size() - m_at < sizeof(T)) {
            return false;
        }
        // Copied rather than cast, since a field after a string can lie at any alignment.
        std::memcpy(&value, m_data.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool GetString(std::string &text, size_t most) {
        uint32_t length = 0;
        if (!Get(length) || length > most || m_data.size() - m_at < length) {
            return false;
        }
        text.assign(m_data.data() + m_at, length);
        m_at += length;
        return true;
    }
    bool AtEnd() const { return m_at == m_data.size(); }

private:
    const std::string &m_data;
    size_t m_at = 0;
};

// Accepts only a report that is complete and has nothing after its last message. On false, result
// may already hold some messages, which BuildOnce clears; cost and outcome are set only once
// everything has been read.
bool ParseReport(const std::string &data, zavSandboxResult &result) {
    zavReportReader in(data);
    uint32_t magic = 0;
    int32_t built = 0;
    int64_t compileBytes = 0;
    int64_t moduleBytes = 0;
    uint32_t count = 0;
    if (!in.Get(magic) || magic != REPORT_MAGIC || !in.Get(built) || !in.Get(compileBytes) || !in.Get(moduleBytes) ||
        !in.Get(count) || count > MAX_MESSAGES) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        int32_t type = 0;
        int32_t row = 0;
        int32_t column = 0;
        std::string section;
        std::string text;
        if (!in.Get(type) || !in.Get(row) || !in.Get(column) || !in.GetString(section, MAX_SECTION) ||
            !in.GetString(text, MAX_TEXT)) {
            return false;
        }
        zavSandboxMessage m;
        m.type = type;
        m.row = row;
        m.column = column;
        m.section = section.c_str();
        m.text = text.c_str();
        result.messages.Push(m);
    }
    if (!in.AtEnd()) {
        return false;
    }
    result.cost.compileBytes = compileBytes;
    result.cost.moduleBytes = moduleBytes;
    result.outcome = built >= 0 ? zavSandboxResult::BUILT : zavSandboxResult::ERRORS;
    return true;
}

// Waits until the child has ended, and fills usage with the CPU time it took. It also removes the
// ended process from the system's table, so every started child must come through here.
int Reap(pid_t pid, rusage &usage) {
    int status = 0;
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return status;
}

// User and system time together: 1 s 200000 us and 0 s 900000 us give 1 + 1.1 = 2.1 s.
double CpuSeconds(const rusage &usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

zavStr TookTooLong(int cpuSeconds) { return zavStr::Format("the script compiler took more than %d s", cpuSeconds); }

zavStr NeededTooMuch(int64_t compileBytes) {
    return zavStr::Format("the script compiler needed more than %lld MiB", static_cast<long long>(compileBytes >> 20));
}

}  // namespace

// The peak is noted before the ceiling is tested. With a ceiling of 552 MiB and 550 MiB held,
// asking for 2 MiB passes and one byte more ends the child; a ceiling of 0 tests nothing.
void zavScriptSandbox::CheckAllocation(int64_t engineBytes, size_t more) {
    const int64_t after = engineBytes + static_cast<int64_t>(more);
    s_peak = std::max(s_peak, after);
    if (s_ceiling > 0 && after > s_ceiling) {
        _exit(EXIT_MEMORY);
    }
}

// The peak starts at the base, so a build that asks for nothing measures 0. Both are shared
// statics: a second call starts the measurement afresh.
void zavScriptSandbox::BeginMeasure() {
    s_measureFrom = zavScriptMemory::Used();
    s_peak = s_measureFrom;
}

int64_t zavScriptSandbox::MeasuredBytes() { return s_peak - s_measureFrom; }

// Names only the first limit passed, in the order CPU time, compile memory, module memory. A cost
// equal to its limit is still within it.
zavStr zavScriptSandbox::PassedLimit(const zavBuildCost &cost) {
    if (cost.cpuSeconds > s_cpuSeconds) {
        return TookTooLong(s_cpuSeconds);
    }
    if (cost.compileBytes > s_compileBytes) {
        return NeededTooMuch(s_compileBytes);
    }
    if (cost.moduleBytes > s_moduleBytes) {
        return zavStr::Format("the built script would hold %lld MiB, more than the %lld MiB one script may",
                              static_cast<long long>(cost.moduleBytes >> 20),
                              static_cast<long long>(s_moduleBytes >> 20));
    }
    return zavStr();
}

// Each call sets all three, so a limit given as 0 or less goes back to its default even if an
// earlier call had lowered it.
void zavScriptSandbox::SetLimits(int cpuSeconds, int64_t compileBytes, int64_t moduleBytes) {
    s_cpuSeconds = cpuSeconds > 0 ? cpuSeconds : CPU_SECONDS;
    s_compileBytes = compileBytes > 0 ? compileBytes : COMPILE_BYTES;
    s_moduleBytes = moduleBytes > 0 ? moduleBytes : MODULE_BYTES;
}

// Only a stall leads to another try; any other outcome is returned at once. With STALL_TRIES at 3,
// the first two stalls print a line and fork again, and the third returns the result, still
// REFUSED by default, with its reason.
zavSandboxResult zavScriptSandbox::Build(asIScriptModule *module, size_t stackBytes) {
    for (unsigned attempt = 1;; attempt++) {
        bool stalled = false;
        zavSandboxResult result = BuildOnce(module, stackBytes, attempt, stalled);
        if (!stalled) {
            return result;
        }
        if (attempt == STALL_TRIES) {
            result.why = zavStr::Format("the script compiler's process stalled %u times", STALL_TRIES);
            return result;
        }
        sys->Printf("The script compiler's process stalled; it starts again\n");
    }
}

bool zavScriptSandbox::ChildWaits(int pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
    FILE *f = std::fopen(path, "re");
    if (f == nullptr) {
        return true;
    }
    // "pid (name) state ...": the name may hold anything, ')' included.
    char line[512];
    const bool read = std::fgets(line, sizeof(line), f) != nullptr;
    std::fclose(f);
    // The last ')' ends the name: in "41 (a) b) S 1" it is the one before " S", where the first
    // would give the wrong field.
    const char *nameEnd = read ? std::strrchr(line, ')') : nullptr;
    if (nameEnd == nullptr || nameEnd[1] != ' ') {
        return true;
    }
    const char state = nameEnd[2];
    return state != 'R' && state != 'D';
}

// The result starts as REFUSED, so the early returns need to set only why. When stalled comes back
// true the result has no reason yet, and Build either drops it or adds one.
zavSandboxResult zavScriptSandbox::BuildOnce(asIScriptModule *module, size_t stackBytes, unsigned attempt,
                                             bool &stalled) {
    zavSandboxResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.why = zavStr::Format("no pipe to a compile process: %s", std::strerror(errno));
        return result;
    }
    const pid_t parent = getpid();
    const int cpuSeconds = s_cpuSeconds;
    // Worked out before the fork from what is held now: 40 MiB in use and a 512 MiB limit give a
    // ceiling of 552 MiB.
    const int64_t ceiling = zavScriptMemory::Used() + s_compileBytes;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        BecomeChild(parent, cpuSeconds);
        if (s_childHook != nullptr) {
            s_childHook(attempt);
        }
        // Set after the hook, so the ceiling does not apply to what the hook allocates.
        s_ceiling = ceiling;
        RunChild(module, stackBytes, fds[1]);
    }
    // The game must give up its own write end, or read would never report the end of the data once
    // the child exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        result.why = zavStr::Format("no compile process could be started: %s", std::strerror(errno));
        return result;
    }
    s_children++;

    std::string report;
    bool cut = false;
    bool late = false;
    bool quit = false;
    const auto start = std::chrono::steady_clock::now();
    clockid_t childClock{};
    // Without this clock no stall can be noticed, and the limit on elapsed time is what ends a
    // waiting child.
    const bool clocked = clock_getcpuclockid(pid, &childClock) == 0;
    // No CPU time is negative, so the first reading always counts as progress.
    double lastCpu = -1.0;
    auto lastProgress = start;
    for (;;) {
        if (zavSystem::QuitSignalled()) {
            quit = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(WALL_SECONDS)) {
            late = true;
            break;
        }
        // A compile never sleeps: a child whose CPU time stands still waits
        // on a lock another thread of the game held at the fork, which no
        // thread in the child will ever let go.
        timespec cpu{};
        if (clocked && clock_gettime(childClock, &cpu) == 0) {
            const double seconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
            // An exact comparison is enough: a clock that has not moved converts to the same
            // double.
            if (seconds != lastCpu) {
                lastCpu = seconds;
                lastProgress = now;
            } else if (now - lastProgress > std::chrono::seconds(STALL_SECONDS) && ChildWaits(pid)) {
                stalled = true;
                break;
            }
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most 20 ms, so the checks above run again soon even when the child sends
        // nothing.
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t n = read(fds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the child's end is closed, normally because it exited; its status then
        // decides the outcome.
        if (n <= 0) {
            break;
        }
        if (report.size() + static_cast<size_t>(n) > REPORT_BYTES) {
            cut = true;
            break;
        }
        report.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Must come before Reap, which would otherwise wait for a child that may never end.
    if (quit || late || cut || stalled) {
        kill(pid, SIGKILL);
    }
    rusage usage{};
    const int status = Reap(pid, usage);
    if (stalled) {
        return result;
    }

    // Asked before the status is looked at, since a child killed here would otherwise read as a
    // crash.
    if (quit) {
        result.outcome = zavSandboxResult::QUIT;
        result.why = "the game is quitting";
        return result;
    }
    if (late) {
        result.why = zavStr::Format("the script compiler did not finish within %d s", WALL_SECONDS);
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !cut && ParseReport(report, result)) {
        result.cost.cpuSeconds = CpuSeconds(usage);
        if (result.outcome == zavSandboxResult::BUILT) {
            // The module's size is judged here, as nothing in the child stops a build for it.
            // Compiler errors skip this check and keep their messages.
            result.why = PassedLimit(result.cost);
            if (!result.why.IsEmpty()) {
                result.outcome = zavSandboxResult::REFUSED;
            }
        }
        return result;
    }
    // A report that failed partway may have left messages behind.
    result.messages.Reset();
    result.outcome = zavSandboxResult::REFUSED;
    if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_MEMORY) {
        // SIGKILL counts as the CPU limit only if the child had used that much time; with less, it
        // is reported as a crash like other signals.
        result.why = NeededTooMuch(s_compileBytes);
    } else if (WIFSIGNALED(status) &&
               (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && CpuSeconds(usage) >= cpuSeconds))) {
        result.why = TookTooLong(cpuSeconds);
    } else if (WIFSIGNALED(status)) {
        result.why = zavStr::Format("the script compiler crashed on it (%s)", strsignal(WTERMSIG(status)));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_NO_THREAD) {
        result.why = "the script compiler's thread could not be made";
    } else {
        // Reached for EXIT_NO_REPORT, and for a child that exited with 0 but whose report
        // ParseReport refused.
        result.why = "the script compiler gave no report";
    }
    return result;
}

// The quit's watchdog (see quitWatchdog.h).
#include "platform/quitWatchdog.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

// Never destroyed while it watches: the orderly quit ends its thread first.
zavQuitWatchdog quitWatchdog;

// Everything the handler touches must be lock-free to be signal-safe.
static_assert(std::atomic<int>::is_always_lock_free, "the watchdog's state must be lock-free");

namespace {

// Appends text to the line at *at, up to its end.
void Append(char *line, size_t size, size_t *at, const char *text) {
    for (; *text != '\0' && *at + 1 < size; text++) {
        line[(*at)++] = *text;
    }
    line[*at] = '\0';
}

void AppendNumber(char *line, size_t size, size_t *at, int value) {
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0u && n < static_cast<int>(sizeof(digits)));
    char text[17];
    for (int i = 0; i < n; i++) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    Append(line, size, at, text);
}

const char *SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a quit signal";
    }
}

}  // namespace

zavQuitWatchdog::zavQuitWatchdog(int graceMs, endFunction end) : m_graceMs(graceMs), m_end(end) {
    sem_init(&m_wake, 0, 0);
}

zavQuitWatchdog::~zavQuitWatchdog() {
    // A forced end that returned (a test's) leaves its thread to be joined.
    if (!BeginShutdown() && m_bStarted.exchange(false)) {
        pthread_join(m_thread, nullptr);
    }
}

bool zavQuitWatchdog::Start() {
    if (m_bStarted.load() || m_state.load() != WATCHING) {
        return m_bStarted.load();
    }
    if (pthread_create(&m_thread, nullptr, ThreadBody, this) != 0) {
        return false;
    }
    m_bStarted.store(true);
    return true;
}

void zavQuitWatchdog::QuitAsked(int signal) {
    int none = 0;
    m_signal.compare_exchange_strong(none, signal);
    sem_post(&m_wake);
}

bool zavQuitWatchdog::BeginShutdown() {
    int expected = WATCHING;
    if (!m_state.compare_exchange_strong(expected, SHUTTING_DOWN)) {
        return expected != FORCING;
    }
    sem_post(&m_wake);
    if (m_bStarted.exchange(false)) {
        pthread_join(m_thread, nullptr);
    }
    return true;
}

void *zavQuitWatchdog::ThreadBody(void *self) {
    static_cast<zavQuitWatchdog *>(self)->Watch();
    return nullptr;
}

bool zavQuitWatchdog::WaitForWake(const struct timespec *deadline) {
    const int result = deadline != nullptr ? sem_clockwait(&m_wake, CLOCK_MONOTONIC, deadline) : sem_wait(&m_wake);
    // An interrupted wait counts as a wake: the caller looks again.
    return result == 0 || errno != ETIMEDOUT;
}

void zavQuitWatchdog::Watch() {
    // Asleep until a quit is asked or the orderly quit begins.
    while (m_state.load() == WATCHING && m_signal.load() == 0) {
        WaitForWake(nullptr);
    }
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += m_graceMs / 1000;
    deadline.tv_nsec += static_cast<long>(m_graceMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    // A further signal in the grace wakes it too, and changes nothing.
    while (m_state.load() == WATCHING && WaitForWake(&deadline)) {
    }
    int expected = WATCHING;
    if (m_state.compare_exchange_strong(expected, FORCING)) {
        m_end(m_signal.load());
    }
}

void zavQuitWatchdog::EndNow(int signal) {
    char line[512];
    size_t at = 0;
    Append(line, sizeof(line), &at, "Quit forced: ");
    Append(line, sizeof(line), &at, SignalName(signal));
    Append(line, sizeof(line), &at, " came and the main thread did not begin the quit within ");
    AppendNumber(line, sizeof(line), &at, GRACE_MS);
    Append(line, sizeof(line), &at,
           " ms (it is held inside one call): ending now, with the settings as of their last change and no "
           "save half written\n");
    for (size_t done = 0; done < at;) {
        const ssize_t n = write(STDOUT_FILENO, line + done, at - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    fsync(STDOUT_FILENO);
    _exit(FORCED_EXIT_BASE + signal);
}

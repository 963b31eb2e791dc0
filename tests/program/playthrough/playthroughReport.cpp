// The playthrough's report and clock (playthroughReport.h).
#include "playthroughReport.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>

namespace zavPlaythrough {

namespace {
FILE *s_report = nullptr;
}  // namespace

fixedClock *scriptedClock = nullptr;

// Mode "w" empties a report left from an earlier run. If the open fails, s_report is null and
// Report drops its lines.
void OpenReport(const std::string &path) { s_report = std::fopen(path.c_str(), "w"); }

void Report(const char *format, ...) {
    if (s_report == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(s_report, format, args);
    va_end(args);
    std::fputc('\n', s_report);
    // The process may end in a fatal error: every line is on disk at once.
    std::fflush(s_report);
}

// Counts only the calling thread's CPU time, so subtract only readings taken on the same thread.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // 2 s and 500000000 ns give 2000.0 + 500.0 = 2500.0 ms.
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// Monotonic time has an arbitrary start: only differences between readings mean anything.
double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

void timeSeries::ReportAs(const char *name) const {
    // An empty series reports 0.0 instead of dividing by zero.
    Report("metric %s_mean %.3f ms", name, count > 0 ? sum / static_cast<double>(count) : 0.0);
    Report("metric %s_max %.3f ms", name, max);
    Report("metric %s_count %ld n", name, count);
}

std::string BaseName(const char *path) {
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    // Searched after the directory is cut off, so "maps.d/hub" stays "hub"; only the last suffix
    // goes, "a.b.map" giving "a.b".
    const size_t dot = name.rfind('.');
    return dot != std::string::npos ? name.substr(0, dot) : name;
}

}  // namespace zavPlaythrough

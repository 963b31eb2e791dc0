// A console reporter that, after the usual table, prints each benchmark's
// time beside that of its reference implementation and their ratio.
// Benchmarks are paired by name: "<name>/<args>" with "<reference>/<args>".
//
// Ratios divide CPU times, not wall times: a shared machine's other work
// takes the wall clock, not this thread's CPU. Each benchmark runs as
// repetitions shuffled among those of every other (random interleaving); the
// ratio is of the two medians, and the range beside it is that of the ratios
// of repetitions that ran next to each other: each benchmark marks its
// repetitions with their place in the run (zavRunOrder), and a repetition is
// paired with the other side's that ran right before or after it, so a pair
// meets the same spell of load.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Called at the end of each benchmark of a compared pair: marks the
// repetition with its place in the run, which the reporter pairs by.
inline void zavRunOrder(benchmark::State &state) {
    static std::atomic<long> next{0};
    state.counters["order"] = static_cast<double>(++next);
}

class zavRatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string name;
        std::string reference;
        bool firstArgIsBytes;  // print GB/s from the first argument
    };

    explicit zavRatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        // The table shows the aggregates (median, mean, spread) when there
        // are repetitions; the ratios are taken from every repetition.
        std::vector<Run> shown;
        std::vector<Run> all;
        for (Run run : runs) {
            run.counters.erase("order");  // a mark, not a figure
            (run.run_type == Run::RT_Aggregate ? shown : all).push_back(run);
        }
        ConsoleReporter::ReportRuns(shown.empty() ? all : shown);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string full = run.benchmark_name();
            const size_t slash = full.find('/');
            const std::string family = full.substr(0, slash);
            // The numeric parts only: options in the name ("repeats:9",
            // "real_time") are not arguments.
            std::string args;
            for (size_t at = slash; at != std::string::npos && at + 1 < full.size();) {
                const size_t next = full.find('/', at + 1);
                const std::string part = full.substr(at + 1, next == std::string::npos ? next : next - at - 1);
                if (!part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-')) {
                    args += (args.empty() ? "" : "/") + part;
                }
                at = next;
            }
            // Every benchmark here reports nanoseconds per call.
            const auto order = run.counters.find("order");
            m_times[family][args].push_back(
                {run.GetAdjustedCPUTime(), order != run.counters.end() ? order->second.value : -1.0});
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Pair &pair : m_pairs) {
            const auto &mine = m_times[pair.name];
            const auto &ref = m_times[pair.reference];
            std::printf("\n%s against %s (CPU time, medians of interleaved repetitions)\n", pair.name.c_str(),
                        pair.reference.c_str());
            if (pair.firstArgIsBytes) {
                std::printf("%-16s %5s %12s %12s %10s %10s %8s %15s\n", "args", "pairs", "ns/call", "ref ns/call",
                            "GB/s", "ref GB/s", "ratio", "range");
            } else {
                std::printf("%-16s %5s %12s %12s %8s %15s\n", "args", "pairs", "ns/call", "ref ns/call", "ratio",
                            "range");
            }
            for (const auto &entry : mine) {
                const auto found = ref.find(entry.first);
                if (found == ref.end()) {
                    continue;
                }
                const double ns = Median(Times(entry.second));
                const double refNs = Median(Times(found->second));
                // ratio above 1: slower than the reference.
                const double ratio = refNs > 0 ? ns / refNs : 0.0;
                const std::vector<double> ratios = NeighbourRatios(entry.second, found->second);
                const size_t reps = ratios.size();
                char range[32];
                if (ratios.empty()) {
                    std::snprintf(range, sizeof(range), "no pairs");
                } else {
                    std::snprintf(range, sizeof(range), "%.2f - %.2f", *std::min_element(ratios.begin(), ratios.end()),
                                  *std::max_element(ratios.begin(), ratios.end()));
                }
                if (pair.firstArgIsBytes) {
                    const double bytes = std::strtod(entry.first.c_str(), nullptr);
                    std::printf("%-16s %5zu %12.2f %12.2f %10.2f %10.2f %8.2f %15s\n", entry.first.c_str(), reps, ns,
                                refNs, ns > 0 ? bytes / ns : 0.0, refNs > 0 ? bytes / refNs : 0.0, ratio, range);
                } else {
                    std::printf("%-16s %5zu %12.2f %12.2f %8.2f %15s\n", entry.first.c_str(), reps, ns, refNs, ratio,
                                range);
                }
            }
        }
        std::fflush(stdout);
    }

    struct Repetition {
        double ns;
        double order;  // place in the run, -1 unmarked
    };

    static std::vector<double> Times(const std::vector<Repetition> &reps) {
        std::vector<double> v;
        for (const Repetition &r : reps) {
            v.push_back(r.ns);
        }
        return v;
    }

    // The ratios mine / reference of repetitions that ran next to each other:
    // both sides in the order they ran, each repetition paired with the
    // other side's that came right after it, unless one of its own came
    // first (then that one is paired instead). Unmarked runs have no pairs.
    static std::vector<double> NeighbourRatios(const std::vector<Repetition> &mine,
                                               const std::vector<Repetition> &ref) {
        struct Mark {
            double order;
            bool isMine;
            double ns;
        };
        std::vector<Mark> marks;
        for (const Repetition &r : mine) {
            marks.push_back({r.order, true, r.ns});
        }
        for (const Repetition &r : ref) {
            marks.push_back({r.order, false, r.ns});
        }
        std::vector<double> ratios;
        for (const Mark &m : marks) {
            if (m.order < 0) {
                return ratios;
            }
        }
        std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.order < b.order; });
        const Mark *waiting = nullptr;
        for (const Mark &m : marks) {
            if (waiting != nullptr && waiting->isMine != m.isMine) {
                const Mark &a = m.isMine ? m : *waiting;
                const Mark &b = m.isMine ? *waiting : m;
                ratios.push_back(b.ns > 0 ? a.ns / b.ns : 0.0);
                waiting = nullptr;
            } else {
                waiting = &m;
            }
        }
        return ratios;
    }

    static double Median(std::vector<double> v) {
        if (v.empty()) {
            return 0.0;
        }
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }

private:
    // Orders "4/1" before "48/1" before "4096/1": argument by argument, as numbers.
    struct ArgsLess {
        bool operator()(const std::string &a, const std::string &b) const {
            const char *x = a.c_str();
            const char *y = b.c_str();
            while (*x && *y) {
                char *ex;
                char *ey;
                const double vx = std::strtod(x, &ex);
                const double vy = std::strtod(y, &ey);
                if (ex == x || ey == y) {
                    return a < b;
                }
                if (vx != vy) {
                    return vx < vy;
                }
                x = *ex == '/' ? ex + 1 : ex;
                y = *ey == '/' ? ey + 1 : ey;
            }
            return *y != 0;
        }
    };

    std::vector<Pair> m_pairs;
    std::map<std::string, std::map<std::string, std::vector<Repetition>, ArgsLess>> m_times;
};

// The command line with the comparison's defaults in front, so flags given
// on the command line still win: repetitions shuffled among all benchmarks.
inline std::vector<char *> zavRatioArgs(int argc, char **argv) {
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args;
    args.push_back(argv[0]);
    args.push_back(repetitions);
    args.push_back(interleave);
    for (int i = 1; i < argc; i++) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    return args;
}

// main() for a benchmark executable that prints the ratio table.
#define ZAV_BENCHMARK_MAIN_WITH_RATIOS(...)                             \
    int main(int argc, char **argv) {                                   \
        std::vector<char *> args = zavRatioArgs(argc, argv);            \
        int count = static_cast<int>(args.size()) - 1;                  \
        benchmark::Initialize(&count, args.data());                     \
        if (benchmark::ReportUnrecognizedArguments(count, args.data())) \
            return 1;                                                   \
        zavRatioReporter reporter({__VA_ARGS__});                       \
        benchmark::RunSpecifiedBenchmarks(&reporter);                   \
        benchmark::Shutdown();                                          \
        return 0;                                                       \
    }

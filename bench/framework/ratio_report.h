// A console reporter that, after the usual table, prints each benchmark's
// time beside that of its reference implementation and their ratio.
// Benchmarks are paired by name: "<name>/<args>" with "<reference>/<args>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Keeps the time of each successful run as it is reported and compares the times once all runs are
// in. ReportRuns splits a run's name at its first slash and files the time in m_times under family
// and arguments. Finalize then walks the pairs in the order given and joins the two families on
// equal arguments. Since the join waits for Finalize, a benchmark and its reference may run in
// either order.
class zavRatioReporter : public benchmark::ConsoleReporter {
public:
    // Both names are matched against the text before the first slash, so neither may contain a
    // slash itself.
    struct Pair {
        std::string name;
        std::string reference;
        bool firstArgIsBytes;   // print GB/s from the first argument
    };

    explicit zavRatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Aggregates such as mean or median are left out. Repetitions share one name, so the
            // last one's time is the one kept.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string full = run.benchmark_name();
            // "BM_Copy/4096/1" gives the family "BM_Copy" and the arguments "4096/1".
            const size_t slash = full.find('/');
            const std::string family = full.substr(0, slash);
            // The npos test is needed: npos + 1 wraps to 0, and the whole name would become the
            // arguments.
            const std::string args = slash == std::string::npos ? "" : full.substr(slash + 1);
            // Every benchmark here reports nanoseconds per call.
            m_times[family][args] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Pair &pair : m_pairs) {
            // Indexing adds an empty entry for a family that did not run, which leaves a heading
            // without rows. Map insertion keeps references valid, so mine survives the next
            // lookup.
            const auto &mine = m_times[pair.name];
            const auto &ref = m_times[pair.reference];
            std::printf("\n%s against %s\n", pair.name.c_str(), pair.reference.c_str());
            if (pair.firstArgIsBytes) {
                std::printf("%-16s %12s %12s %10s %10s %8s\n", "args", "ns/call", "ref ns/call", "GB/s", "ref GB/s",
                            "ratio");
            } else {
                std::printf("%-16s %12s %12s %8s\n", "args", "ns/call", "ref ns/call", "ratio");
            }
            for (const auto &entry : mine) {
                const auto found = ref.find(entry.first);
                if (found == ref.end()) {
                    continue;
                }
                const double ns = entry.second;
                const double refNs = found->second;
                // ratio above 1: slower than the reference.
                const double ratio = refNs > 0 ? ns / refNs : 0.0;
                if (pair.firstArgIsBytes) {
                    // strtod stops at the slash, so "4096/1" gives 4096. Bytes per nanosecond
                    // equal GB/s: 4096 bytes in 512 ns print as 8.00.
                    const double bytes = std::strtod(entry.first.c_str(), nullptr);
                    std::printf("%-16s %12.2f %12.2f %10.2f %10.2f %8.2f\n", entry.first.c_str(), ns, refNs,
                                ns > 0 ? bytes / ns : 0.0, refNs > 0 ? bytes / refNs : 0.0, ratio);
                } else {
                    std::printf("%-16s %12.2f %12.2f %8.2f\n", entry.first.c_str(), ns, refNs, ratio);
                }
            }
        }
        std::fflush(stdout);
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
                // No number was read on one side, so the whole strings decide.
                if (ex == x || ey == y) {
                    return a < b;
                }
                if (vx != vy) {
                    return vx < vy;
                }
                // Without stepping over the slash, strtod would read nothing next, and "4/16"
                // would sort as text before "4/2".
                x = *ex == '/' ? ex + 1 : ex;
                y = *ey == '/' ? ey + 1 : ey;
            }
            // With all shared arguments equal, the shorter list comes first; equal lists give
            // false, as std::map requires.
            return *y != 0;
        }
    };

    std::vector<Pair> m_pairs;
    std::map<std::string, std::map<std::string, double, ArgsLess>> m_times;
};

// main() for a benchmark executable that prints the ratio table.
#define ZAV_BENCHMARK_MAIN_WITH_RATIOS(...)                     \
    int main(int argc, char **argv) {                           \
        benchmark::Initialize(&argc, argv);                     \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) \
            return 1;                                           \
        zavRatioReporter reporter({__VA_ARGS__});               \
        benchmark::RunSpecifiedBenchmarks(&reporter);           \
        benchmark::Shutdown();                                  \
        return 0;                                               \
    }

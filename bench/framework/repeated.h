// Repeated samples of a benchmark, reported as Google Benchmark's aggregates
// (mean, median, spread) with the range of the repetitions beside them: a
// figure is a median and its range, never one sample. A fitted complexity
// (Complexity(...)) is fitted over every repetition's sample.
//
//   Repeated(BENCHMARK(BM_Unload)->Arg(25000)->Complexity(benchmark::oN), 5);
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline benchmark::internal::Benchmark *Repeated(benchmark::internal::Benchmark *b, int repetitions) {
    return b->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

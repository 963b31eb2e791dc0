// Heap Malloc/Free pairs against plain malloc/free: the price of the header,
// the list links and the tag check.
//
// The heap takes its blocks from malloc, so both sides meet the C library's
// memory: with its defaults, freeing a batch of 256-byte or larger blocks
// gives the top of its arena back to the system, and the next batch pays a
// page fault per 4 KB page, which is most of the time and none of the heap's.
// The C library is told to keep what it has (no trimming, a fixed mmap
// threshold), and each batch benchmark runs one untimed batch first, so the
// pages are there before timing starts.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "framework/memHeap.h"
#include "ratioReport.h"

namespace {

zavHeap s_benchHeap("bench");

// One allocation and its release.
void heap_pair(benchmark::State &state) {
    zavRunOrder(state);
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void *p = zavMalloc(size, &s_benchHeap);
        benchmark::DoNotOptimize(p);
        zavFree(p);
    }
}

void malloc_pair(benchmark::State &state) {
    zavRunOrder(state);
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void *p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// 1024 live blocks, freed oldest first (each Free unlinks the list's tail).
constexpr int BATCH = 1024;

// Set before any benchmark runs (a static's constructor).
const bool s_keepPages = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

// One untimed batch of the size: the pages the timed ones reuse.
template <typename Alloc, typename Release>
void WarmUp(size_t size, Alloc alloc, Release release) {
    benchmark::DoNotOptimize(s_keepPages);
    std::vector<void *> blocks(BATCH);
    for (void *&p : blocks) {
        p = alloc(size);
    }
    for (void *p : blocks) {
        release(p);
    }
}

void WarmHeap(size_t size) {
    WarmUp(
        size, [](size_t n) { return zavMalloc(static_cast<int>(n), &s_benchHeap); }, [](void *p) { zavFree(p); });
}

void WarmMalloc(size_t size) {
    WarmUp(
        size, [](size_t n) { return std::malloc(n); }, [](void *p) { std::free(p); });
}

void heap_batch(benchmark::State &state) {
    zavRunOrder(state);
    const int size = static_cast<int>(state.range(0));
    WarmHeap(static_cast<size_t>(size));
    std::vector<void *> blocks(BATCH);
    for (auto _ : state) {
        for (void *&p : blocks) {
            p = zavMalloc(size, &s_benchHeap);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void *p : blocks) {
            zavFree(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void malloc_batch(benchmark::State &state) {
    zavRunOrder(state);
    const size_t size = static_cast<size_t>(state.range(0));
    WarmMalloc(size);
    std::vector<void *> blocks(BATCH);
    for (auto _ : state) {
        for (void *&p : blocks) {
            p = std::malloc(size);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void *p : blocks) {
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// Purge frees newest first; its reference frees the same way.
void malloc_batch_lifo(benchmark::State &state) {
    zavRunOrder(state);
    const size_t size = static_cast<size_t>(state.range(0));
    WarmMalloc(size);
    std::vector<void *> blocks(BATCH);
    for (auto _ : state) {
        for (void *&p : blocks) {
            p = std::malloc(size);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (int i = BATCH - 1; i >= 0; i--) {
            std::free(blocks[static_cast<size_t>(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// Purge against freeing the same blocks one by one.
void heap_purge(benchmark::State &state) {
    zavRunOrder(state);
    const int size = static_cast<int>(state.range(0));
    WarmHeap(static_cast<size_t>(size));
    for (auto _ : state) {
        for (int i = 0; i < BATCH; i++) {
            benchmark::DoNotOptimize(zavMalloc(size, &s_benchHeap));
        }
        zavPurge(&s_benchHeap);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (int64_t size : {16, 256, 4096}) {
        b->Arg(size);
    }
    b->Unit(benchmark::kNanosecond);
}

}  // namespace

BENCHMARK(heap_pair)->Apply(Sizes);
BENCHMARK(malloc_pair)->Apply(Sizes);
BENCHMARK(heap_batch)->Apply(Sizes);
BENCHMARK(malloc_batch)->Apply(Sizes);
BENCHMARK(heap_purge)->Apply(Sizes);
BENCHMARK(malloc_batch_lifo)->Apply(Sizes);

ZAV_BENCHMARK_MAIN_WITH_RATIOS(zavRatioReporter::Pair{"heap_pair", "malloc_pair", false},
                               zavRatioReporter::Pair{"heap_batch", "malloc_batch", false},
                               zavRatioReporter::Pair{"heap_purge", "malloc_batch_lifo", false})

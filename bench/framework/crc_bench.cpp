// CRC-32 against zlib's crc32, at the sizes the engine meets (4-byte state
// fields, 48-byte texture-unit blocks) and at bulk sizes, from misaligned
// starts.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "framework/crc.h"
#include "ratioReport.h"

namespace {

// Built once, on the first call, from a fixed seed, so both CRCs read the same bytes in every run.
// Each byte is the top one of a 32-bit linear congruential state, since the low bits of such a
// generator repeat after short periods; the first is 1015568748 >> 24 = 60.
const std::vector<unsigned char> &Data() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v((1 << 20) + 64);
        uint32_t x = 1;
        for (unsigned char &b : v) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return v;
    }();
    return data;
}

// Start offset from a 64-byte aligned address.
const unsigned char *Start(int64_t offset) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(Data().data());
    // Rounds up to a multiple of 64, then adds the offset: base 0x1010 with offset 3 gives 0x1043.
    return reinterpret_cast<const unsigned char *>(((base + 63) & ~uintptr_t(63)) + static_cast<uintptr_t>(offset));
}

void zav_crc32(benchmark::State &state) {
    zavRunOrder(state);
    const int len = static_cast<int>(state.range(0));
    const unsigned char *p = Start(state.range(1));
    for (auto _ : state) {
        // Makes the compiler assume p may have changed, so the CRC can't be computed once and
        // reused across iterations.
        benchmark::DoNotOptimize(p);
        uint32_t crc = zavCRC::Compute(p, len);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * len);
}

void zlib_crc32(benchmark::State &state) {
    zavRunOrder(state);
    const uInt len = static_cast<uInt>(state.range(0));
    const unsigned char *p = Start(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        uLong crc = crc32(0L, p, len);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(len));
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (int64_t len : {4, 48, 4096, 1 << 20}) {
        for (int64_t offset : {1, 3}) {
            // The length goes first because the ratio table reads the first argument as the byte
            // count.
            b->Args({len, offset});
        }
    }
    b->Unit(benchmark::kNanosecond);
}

}  // namespace

BENCHMARK(zav_crc32)->Apply(Sizes);
BENCHMARK(zlib_crc32)->Apply(Sizes);

// The names must match the registered functions; true adds GB/s columns, where 48 bytes in 6 ns
// show as 8.00.
ZAV_BENCHMARK_MAIN_WITH_RATIOS(zavRatioReporter::Pair{"zav_crc32", "zlib_crc32", true})

// Loading a definition file of N keys: the time must grow linearly in N, as
// the reported complexity shows. Two shapes a mod can ship: many small blocks
// (actor definitions) and one block of many keys (up to the per-block cap).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "framework/declManager.h"
#include "framework/memHeap.h"
#include "framework/parser.h"

namespace {

constexpr int KEYS_PER_SMALL_BLOCK = 8;

// keys key/value pairs, keysPerBlock to a block.
std::string MakeFile(int keys, int keysPerBlock) {
    std::string text;
    for (int i = 0; i < keys; i++) {
        if (i % keysPerBlock == 0) {
            text +=
                (i == 0 ? "" : "}\n") + std::string("actor_") + std::to_string(i) + " " + std::to_string(i) + " {\n";
        }
        text += "    key_" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"\n";
    }
    return text + "}\n";
}

void Load(benchmark::State &state, int keysPerBlock) {
    const int keys = static_cast<int>(state.range(0));
    const std::string text = MakeFile(keys, keysPerBlock);
    for (auto _ : state) {
        zavIndexDefManager defs;
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.c_str(), text.size() + 1);
        defs.Parse(zavParser::OpenBuffer("defs/bench.txt", buf, static_cast<int>(text.size())));
        zavParser::Close();
        benchmark::DoNotOptimize(defs.GetNames().Length());
        defs.Clear();
    }
    state.SetComplexityN(keys);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_DefinitionFileOfSmallBlocks(benchmark::State &state) { Load(state, KEYS_PER_SMALL_BLOCK); }
BENCHMARK(BM_DefinitionFileOfSmallBlocks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_DefinitionBlockOfManyKeys(benchmark::State &state) { Load(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_DefinitionBlockOfManyKeys)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(zavDefManager::MAX_KEYS_PER_BLOCK)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

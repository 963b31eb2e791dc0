// Leaving a map against its size: a map of N triangles stacked on one another
// (every sector filed at the same node of the sector tree) loaded, then
// unloaded; only the unload is timed. It must grow linearly with N (the
// sectors). Each size is sampled five times: medians with their range, the
// complexity fitted over every sample.
//
//   bench_game_mapUnload_bench
#include <benchmark/benchmark.h>

#include <string>

#include "../framework/repeated.h"
#include "game/world/objectTree.h"
#include "game/world/world.h"
#include "writers/mapWriter.h"

namespace {

// Spawns nothing: only the map's own structures are measured.
class NoSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &, const char *, const char *) override { return true; }
};

// Every sector one triangle over the same three vertices.
std::string StackedSectors(int floors) {
    writtenMap_s m = SampleMap();
    StackFloors(m, floors);
    return WriteMap(m);
}

void BM_UnloadStackedSectors(benchmark::State &state) {
    const int floors = static_cast<int>(state.range(0));
    const std::string bytes = StackedSectors(floors);
    NoSpawner spawner;
    world.SetActorSpawner(&spawner);
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!world.LoadMapBuffer("stacked.map", bytes.data(), static_cast<int>(bytes.size()))) {
            state.SkipWithError("the map did not load");
            break;
        }
        const int64_t before = zavObjectTree::RecordSteps();
        state.ResumeTiming();
        world.UnloadMap();
        steps += zavObjectTree::RecordSteps() - before;
    }
    world.SetActorSpawner(nullptr);
    state.SetComplexityN(floors);
    state.counters["record steps/sector"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations()) / static_cast<double>(floors);
}

}  // namespace

[[maybe_unused]] const auto *const s_unload =
    Repeated(benchmark::RegisterBenchmark("BM_UnloadStackedSectors", BM_UnloadStackedSectors)
                 ->Arg(25000)
                 ->Arg(50000)
                 ->Arg(100000)
                 ->Arg(200000)
                 ->Arg(500000)
                 ->Unit(benchmark::kMillisecond)
                 ->Iterations(2)
                 ->Complexity(benchmark::oN),
             5);

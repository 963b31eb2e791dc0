// Names picked to share one value of the engine's old name hash against as
// many ordinary names: mounting a package of them and looking each up,
// filling a named table (definitions, fonts, sounds...) and finding each, and
// filling a definition block's dictionary with them as keys.
// Both must grow linearly with the count, colliding or not (BigO "N").
//
//   bench_data_collidingNames_bench --benchmark_filter=Mount
#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../framework/repeated.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/zpf.h"
#include "platform/sdl/systemSDL.h"
#include "support/collidingNames.h"
#include "support/scratchDir.h"

namespace {

std::vector<std::string> MakeNames(bool colliding, unsigned count, const char *prefix, const char *suffix) {
    return colliding ? zavColliding::Names(count, prefix, suffix) : zavColliding::RandomNames(count, prefix, suffix);
}

// One package per kind and count, written once into the scratch folder.
struct Packages {
    zavScratchDir scratch{"zavbench"};
    std::string dir = scratch.Path();
    std::map<std::pair<bool, unsigned>, std::vector<std::string>> names;

    Packages() {
        static FILE *sink = std::fopen("/dev/null", "w");
        static_cast<zavSystemSDL *>(sys)->SetLogStream(sink);
        Cvar_Set("zf_basepath", dir.c_str());
        Cvar_Set("developer", 0);
    }
    ~Packages() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static std::string File(bool colliding, unsigned count) {
        return std::string(colliding ? "colliding" : "random") + std::to_string(count) + ".zpf";
    }
    const std::vector<std::string> &Get(bool colliding, unsigned count) {
        auto it = names.find({colliding, count});
        if (it != names.end()) {
            return it->second;
        }
        std::vector<std::string> list = MakeNames(colliding, count, "maps/", ".map");
        zipFile zf = zipOpen64((dir + "/" + File(colliding, count)).c_str(), APPEND_STATUS_CREATE);
        for (const std::string &name : list) {
            zip_fileinfo info = {};
            zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
            zipCloseFileInZip(zf);
        }
        zipClose(zf, nullptr);
        return names.emplace(std::make_pair(colliding, count), std::move(list)).first->second;
    }
};

Packages &Paks() {
    static Packages p;
    return p;
}

// Mounting a package of state.range(1) names, colliding when range(0) is 1;
// the probes of the name index per entry beside the time.
void BM_MountPackage(benchmark::State &state) {
    const bool colliding = state.range(0) != 0;
    const unsigned count = static_cast<unsigned>(state.range(1));
    Paks().Get(colliding, count);
    const std::string file = Packages::File(colliding, count);
    int64_t probes = 0;
    for (auto _ : state) {
        const int64_t before = zavPakFile::IndexProbes();
        zavPakFile::LoadZipFile(file.c_str(), true);
        probes += zavPakFile::IndexProbes() - before;
        state.PauseTiming();
        zavPakFile::Shutdown();
        state.ResumeTiming();
    }
    state.counters["probes/entry"] =
        static_cast<double>(probes) / static_cast<double>(state.iterations()) / static_cast<double>(count);
}

// Looking every name of the package up once.
void BM_LookUpEveryName(benchmark::State &state) {
    const bool colliding = state.range(0) != 0;
    const unsigned count = static_cast<unsigned>(state.range(1));
    const std::vector<std::string> &names = Paks().Get(colliding, count);
    zavPakFile::LoadZipFile(Packages::File(colliding, count).c_str(), true);
    int64_t probes = 0;
    for (auto _ : state) {
        const int64_t before = zavPakFile::IndexProbes();
        for (const std::string &name : names) {
            benchmark::DoNotOptimize(zavPakFile::FileExists(name.c_str()));
        }
        probes += zavPakFile::IndexProbes() - before;
    }
    zavPakFile::Shutdown();
    state.counters["probes/lookup"] =
        static_cast<double>(probes) / static_cast<double>(state.iterations()) / static_cast<double>(count);
}

// A named table filled with the names and each found once, as definitions are.
void BM_HashListFillAndFind(benchmark::State &state) {
    const bool colliding = state.range(0) != 0;
    const unsigned count = static_cast<unsigned>(state.range(1));
    const std::vector<std::string> names = MakeNames(colliding, count, "defs/", "");
    unsigned longest = 0;
    for (auto _ : state) {
        zavHashList<int> table;
        for (const std::string &name : names) {
            *table.Add(name.c_str()) = 1;
        }
        for (const std::string &name : names) {
            benchmark::DoNotOptimize(table.Find(name.c_str()));
        }
        longest = table.LongestChain();
        state.PauseTiming();
        table.DeleteAll();
        state.ResumeTiming();
    }
    state.counters["longest chain"] = longest;
}

// A dictionary of the names as keys, each found once, as a mod's definition
// block is read; its probes per key beside the time.
void BM_DictFillAndFind(benchmark::State &state) {
    const bool colliding = state.range(0) != 0;
    const unsigned count = static_cast<unsigned>(state.range(1));
    const std::vector<std::string> names = MakeNames(colliding, count, "key", "");
    uint64_t probes = 0;
    for (auto _ : state) {
        zavDict d;
        for (const std::string &name : names) {
            d.Add(name.c_str(), "1");
        }
        for (const std::string &name : names) {
            benchmark::DoNotOptimize(d.Find(name.c_str()));
        }
        probes += d.Probes();
    }
    state.counters["probes/key"] =
        static_cast<double>(probes) / static_cast<double>(state.iterations()) / static_cast<double>(count);
}

void Counts(benchmark::internal::Benchmark *b) {
    for (int colliding : {0, 1}) {
        for (int count : {16384, 32768, 65536, 131072}) {
            b->Args({colliding, count});
        }
    }
    b->ArgNames({"colliding", "names"})->Unit(benchmark::kMillisecond);
}

}  // namespace

// Five samples of each: medians with their range.
[[maybe_unused]] const auto *const s_mount =
    Repeated(benchmark::RegisterBenchmark("BM_MountPackage", BM_MountPackage)->Apply(Counts)->Iterations(3), 5);
[[maybe_unused]] const auto *const s_lookUp =
    Repeated(benchmark::RegisterBenchmark("BM_LookUpEveryName", BM_LookUpEveryName)->Apply(Counts), 5);
[[maybe_unused]] const auto *const s_hashList =
    Repeated(benchmark::RegisterBenchmark("BM_HashListFillAndFind", BM_HashListFillAndFind)->Apply(Counts), 5);
[[maybe_unused]] const auto *const s_dict =
    Repeated(benchmark::RegisterBenchmark("BM_DictFillAndFind", BM_DictFillAndFind)->Apply(Counts), 5);

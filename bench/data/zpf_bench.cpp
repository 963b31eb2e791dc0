// Package file system: cached lookups over 4 packages of 40,000 entries each
// against a std::unordered_map, indexing one such package, and inflating
// through ReadFile against zlib's uncompress on the same data.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../framework/ratioReport.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "platform/sdl/systemSDL.h"
#include "support/scratchDir.h"

namespace {

const int PACKAGES = 4;
const int ENTRIES = 40000;

struct Fixture {
    zavScratchDir scratch{"zavbench"};
    std::string dir = scratch.Path();
    std::vector<std::string> names;  // every entry of every package, shuffled
    std::string big;                 // the data of the big entry
    Fixture() {
        // Loading prints a line per package; keep the report readable.
        static FILE *sink = std::fopen("/dev/null", "w");
        static_cast<zavSystemSDL *>(sys)->SetLogStream(sink);
        Cvar_Set("zf_basepath", dir.c_str());
        Cvar_Set("developer", 0);
        for (int p = 0; p < PACKAGES; p++) {
            const std::string path = dir + "/pak" + std::to_string(p) + ".zpf";
            zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
            for (int i = 0; i < ENTRIES; i++) {
                const std::string name =
                    "p" + std::to_string(p) + "/dir" + std::to_string(i % 200) + "/file" + std::to_string(i) + ".txt";
                const std::string data = "entry " + name;
                zip_fileinfo info = {};
                zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
                zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
                zipCloseFileInZip(zf);
                names.push_back(name);
            }
            zipClose(zf, nullptr);
        }
        std::mt19937 rng(1234);
        std::shuffle(names.begin(), names.end(), rng);
        // Text-like data that deflates about 3:1.
        big.reserve(8u << 20);
        while (big.size() < (8u << 20)) {
            big += "token_" + std::to_string(rng() % 5000) + " = " + std::to_string(rng() % 100000) + ";\n";
        }
        const std::string path = dir + "/big.zpf";
        zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(zf, "big.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(zf, big.data(), static_cast<unsigned>(big.size()));
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture &Get() {
    static Fixture f;
    return f;
}

void LoadAll() {
    zavPakFile::Shutdown();
    for (int p = 0; p < PACKAGES; p++) {
        zavPakFile::LoadZipFile(("pak" + std::to_string(p) + ".zpf").c_str(), true);
    }
}

// Every block handed out is its holder's own: a hit while the first holder
// keeps its block is a lookup plus a copy into the caller's heap.
void BM_OpenFileCachedHit(benchmark::State &state) {
    zavRunOrder(state);
    Fixture &f = Get();
    LoadAll();
    std::vector<uint8_t *> held(f.names.size());
    for (size_t i = 0; i < f.names.size(); i++) {
        zavPakFile::OpenFile(f.names[i].c_str(), &held[i], &g_heapStatic);
    }
    size_t i = 0;
    for (auto _ : state) {
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(f.names[i].c_str(), &data, &g_heapAuto);
        benchmark::DoNotOptimize(size);
        zavFree(data);
        if (++i == f.names.size()) {
            i = 0;
        }
    }
    for (uint8_t *p : held) {
        zavFree(p);
    }
    zavPakFile::Shutdown();
}
BENCHMARK(BM_OpenFileCachedHit);

// The same lookups and copies through a std::unordered_map of the names.
// Both sides start from the name as a C string and build nothing per lookup:
// the name looked up is a view of the same C string OpenFile is given (its
// length found as OpenFile's hash finds it). The map's keys are views of its
// own copies of the names, as the package keeps its own, so comparing a key
// reads memory of the map's, not the string being looked up.
void BM_UnorderedMapBaseline(benchmark::State &state) {
    zavRunOrder(state);
    Fixture &f = Get();
    std::vector<std::string> keys;
    std::vector<std::string> contents;
    keys.reserve(f.names.size());
    contents.reserve(f.names.size());
    std::unordered_map<std::string_view, const std::string *> map;
    map.reserve(f.names.size());
    for (const std::string &name : f.names) {
        keys.push_back(name);
        contents.push_back("entry " + name);
        map.emplace(std::string_view(keys.back()), &contents.back());
    }
    size_t i = 0;
    for (auto _ : state) {
        const char *name = f.names[i].c_str();
        benchmark::DoNotOptimize(name);
        auto it = map.find(std::string_view(name));
        const int size = static_cast<int>(it->second->size());
        uint8_t *data = static_cast<uint8_t *>(zavMalloc(size + 1, &g_heapAuto));
        std::memcpy(data, it->second->c_str(), static_cast<size_t>(size) + 1);
        benchmark::DoNotOptimize(data);
        zavFree(data);
        if (++i == f.names.size()) {
            i = 0;
        }
    }
}
BENCHMARK(BM_UnorderedMapBaseline);

void BM_OpenFileMiss(benchmark::State &state) {
    zavRunOrder(state);
    Get();
    LoadAll();
    for (auto _ : state) {
        uint8_t *data = nullptr;
        benchmark::DoNotOptimize(zavPakFile::OpenFile("p9/none/missing.txt", &data, &g_heapAuto));
    }
    zavPakFile::Shutdown();
}
BENCHMARK(BM_OpenFileMiss);

void BM_IndexPackage(benchmark::State &state) {
    zavRunOrder(state);
    Get();
    for (auto _ : state) {
        zavPakFile::LoadZipFile("pak0.zpf", true);
        state.PauseTiming();
        zavPakFile::Shutdown();
        state.ResumeTiming();
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * ENTRIES, benchmark::Counter::kIsRate);
    // Seconds per thousand entries (shown with an SI prefix: "m" is ms).
    state.counters["s/1000 entries"] = benchmark::Counter(static_cast<double>(state.iterations()) * ENTRIES / 1000.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IndexPackage)->Unit(benchmark::kMillisecond);

// Both sides inflate the 8 MB entry into one buffer that lives across the
// iterations, so neither pays for a fresh block's page faults.
void BM_InflateReadFile(benchmark::State &state) {
    zavRunOrder(state);
    Fixture &f = Get();
    zavPakFile::Shutdown();
    zavPakFile::LoadZipFile("big.zpf", true);
    std::vector<uint8_t> out(f.big.size());
    for (auto _ : state) {
        const int size = zavPakFile::ReadFile("big.txt", out.data(), static_cast<int>(out.size()));
        if (size != static_cast<int>(f.big.size())) {
            state.SkipWithError("bad size");
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (std::memcmp(out.data(), f.big.data(), f.big.size()) != 0) {
        state.SkipWithError("bad data");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.big.size()));
    zavPakFile::Shutdown();
}
BENCHMARK(BM_InflateReadFile)->Unit(benchmark::kMillisecond);

// zlib's one-call inflate of the same data (deflated at the same level),
// into a buffer kept across iterations.
void BM_InflateZlibUncompress(benchmark::State &state) {
    zavRunOrder(state);
    Fixture &f = Get();
    uLongf packedSize = compressBound(f.big.size());
    std::vector<Bytef> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(f.big.data()), f.big.size(), 6);
    std::vector<Bytef> out(f.big.size());
    for (auto _ : state) {
        uLongf outSize = out.size();
        if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.big.size()));
}
BENCHMARK(BM_InflateZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace

// Time ratios (below 1: faster than the reference): the cached hit against
// the unordered_map, the inflate against zlib.
ZAV_BENCHMARK_MAIN_WITH_RATIOS(zavRatioReporter::Pair{"BM_OpenFileCachedHit", "BM_UnorderedMapBaseline", false},
                               zavRatioReporter::Pair{"BM_InflateReadFile", "BM_InflateZlibUncompress", false})

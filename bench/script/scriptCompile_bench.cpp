// What a level script costs to load (preprocessing, the limits' check and the
// build on the build thread) against its size, for every shape of nesting at
// the deepest the limits allow, copied into more and more functions up to
// the most the limits allow in one module, and for the flat shapes up to
// their limits. Each is linear in the size, or bounded: the last size of each
// is the worst script of that shape a mod can ship. Each size is loaded in
// five repetitions; the complexity is fitted over all of them, and each
// size's figures are the median with the range. Then a level script's load
// again, the game's own text and a mod's, beside their first loads.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../framework/repeated.h"
#include "framework/memHeap.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "script/scriptLimits.h"
#include "script/scriptSandbox.h"
#include "script/scriptShapes.h"
#include "script/scriptSystem.h"
#include "support/fakeSystem.h"
#include "support/scratchDir.h"

namespace {

zavFakeSystem s_quiet;
const int REPETITIONS = 5;

void Start() {
    static bool started = [] {
        sys = &s_quiet;
        scriptManager.Init();
        return true;
    }();
    (void)started;
}

// Loads text as a level script, once per iteration; the script's size in
// bytes is the complexity's N.
void Load(benchmark::State &state, const std::string &text) {
    Start();
    zavScratchDir dir("zavbench");
    const std::string path = dir.Path() + "/shape.zpf";
    if (!WriteZip(path, {{"maps/shape.txt", text}})) {
        state.SkipWithError("the package could not be written");
        return;
    }
    zavPakFile::LoadZipFile(path.c_str(), false);
    bool loaded = false;
    // The build runs on a thread of its own: the process's CPU time counts it,
    // the benchmark's CPU column (the calling thread's) does not.
    timespec start{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (auto _ : state) {
        // Each load compiles: the same text would load its kept build.
        scriptManager.ForgetLevelBuilds();
        loaded = scriptManager.LoadLevelScript("maps/shape.txt");
        scriptManager.ClearLevelScript();
    }
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double cpuMs = (static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                          static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6) /
                         static_cast<double>(state.iterations());
    state.counters["process_cpu_ms"] = cpuMs;
    zavPakFile::Shutdown();
    if (!loaded) {
        state.SkipWithError("refused");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetComplexityN(static_cast<int64_t>(text.size()));
}

// The most copies of body the limits take in one module.
int MostCopies(const std::string &body) {
    int copies = 1;
    for (int step = 1 << 12; step > 0; step /= 2) {
        zavScriptLimits limits;
        const std::string text = scriptShapes::InGo(body, copies + step);
        if (limits.AddSection("shape", text.data(), text.size())) {
            copies += step;
        }
    }
    return copies;
}

void RegisterAll() {
    for (const scriptShapes::Shape &shape : scriptShapes::Nesting()) {
        if (!shape.builds) {
            continue;
        }
        const std::string body = shape.make(shape.deepest);
        const int most = MostCopies(body);
        auto *b = benchmark::RegisterBenchmark(
            (std::string("BM_Nesting/") + shape.name).c_str(), [body](benchmark::State &state) {
                Load(state, scriptShapes::InGo(body, static_cast<int>(state.range(0))));
            });
        for (int copies = 1; copies < most; copies *= 4) {
            b->Arg(copies);
        }
        Repeated(b->Arg(most)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)->Iterations(1), REPETITIONS);
    }
    struct Flat {
        const char *name;
        std::string (*make)(int n);
        int most;
    };
    const Flat flats[] = {
        {"functions", scriptShapes::ManyFunctions, zavScriptLimits::MAX_FUNCTIONS},
        {"globals", scriptShapes::ManyGlobals, zavScriptLimits::MAX_TOKENS / 5 - 100},
        {"statements", scriptShapes::ManyStatements, zavScriptLimits::MAX_FUNCTION_TOKENS / 3 - 100},
        {"locals", scriptShapes::ManyLocals, zavScriptLimits::MAX_FUNCTION_TOKENS / 5 - 100},
        {"switch cases", scriptShapes::ManyCases, zavScriptLimits::MAX_FUNCTION_TOKENS / 10 - 100},
        {"list", scriptShapes::LongList, zavScriptLimits::MAX_FUNCTION_TOKENS / 2 - 100},
    };
    for (const Flat &flat : flats) {
        auto make = flat.make;
        auto *b = benchmark::RegisterBenchmark(
            (std::string("BM_Flat/") + flat.name).c_str(),
            [make](benchmark::State &state) { Load(state, make(static_cast<int>(state.range(0)))); });
        for (int n = flat.most / 8; n < flat.most; n *= 2) {
            b->Arg(n);
        }
        Repeated(b->Arg(flat.most)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)->Iterations(1),
                 REPETITIONS);
    }
}

// Mounts text as maps/level.txt: in the game's own package, or in a mod's
// over it. False when a package could not be written.
bool MountLevel(const zavScratchDir &dir, const std::string &text, bool mod) {
    const std::string own = dir.Path() + "/own.zpf";
    const std::string over = dir.Path() + "/mod.zpf";
    const std::string ownText = mod ? std::string("void go() {}\n") : text;
    if (!WriteZip(own, {{"maps/level.txt", ownText}})) {
        return false;
    }
    zavPakFile::LoadZipFile(own.c_str(), false);
    if (!mod) {
        return true;
    }
    if (!WriteZip(over, {{"maps/level.txt", text}})) {
        return false;
    }
    zavPakFile::LoadZipFile(over.c_str(), false);
    return true;
}

// A mod's level script of a shape whose compile the checker cannot bound,
// loaded over the game's package: it is built in a child process first, and
// refused there once it takes more than the child's limits. Real time, the
// child's included; "refused" is 1 where the series stops being built.
void LoadMod(benchmark::State &state, const std::string &text) {
    Start();
    zavScratchDir dir("zavbench");
    if (!MountLevel(dir, text, true)) {
        state.SkipWithError("the packages could not be written");
        return;
    }
    bool loaded = false;
    for (auto _ : state) {
        scriptManager.ForgetLevelBuilds();
        loaded = scriptManager.LoadLevelScript("maps/level.txt");
        scriptManager.ClearLevelScript();
    }
    zavPakFile::Shutdown();
    state.counters["refused"] = loaded ? 0.0 : 1.0;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void RegisterModShapes() {
    struct ModShape {
        const char *name;
        std::string (*make)(int n);
        int first;
        int last;
    };
    const ModShape shapes[] = {
        {"interfaces chained", scriptShapes::ChainedInterfaces, 50, 3200},
        {"classes chained", scriptShapes::ChainedClasses, 100, 6400},
        {"globals reversed", scriptShapes::ReversedGlobals, 250, 8000},
        {"else if", [](int n) { return scriptShapes::InGo(scriptShapes::ElseIfChain(n)); }, 125, 2000},
    };
    for (const ModShape &shape : shapes) {
        auto make = shape.make;
        auto *b = benchmark::RegisterBenchmark(
            (std::string("BM_Mod/") + shape.name).c_str(),
            [make](benchmark::State &state) { LoadMod(state, make(static_cast<int>(state.range(0)))); });
        for (int n = shape.first; n <= shape.last; n *= 2) {
            b->Arg(n);
        }
        Repeated(b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1), 3);
    }
}

// A level script loaded again, as a map that reloads itself: the game's own
// text (compiled every time, or its build kept) and a mod's (its first load
// every time, a child and the game's build; or loaded again, the child's
// verdict kept). Loaded once before the timing. Real time, the child's
// included; per load, the children started, the compiles, the game's CPU
// time (its build thread's included) and the children's.
// Each text's real time per load, a sample a repetition, by way; at exit the
// goal's verdict: a mod's text loaded again against the game's own compiled.
struct loadAgainVerdict_s {
    std::map<std::string, std::map<std::string, std::vector<double>>> ms;
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    ~loadAgainVerdict_s() {
        for (const auto &[text, ways] : ms) {
            const auto own = ways.find("own compiled");
            const auto again = ways.find("mod again");
            if (own == ways.end() || again == ways.end()) {
                continue;
            }
            const double ratio = Median(again->second) / Median(own->second);
            std::printf(
                "%s: a mod's text loaded again / the game's own compiled, real time per load: %.2fx "
                "(target <= 1.0x): %s\n",
                text.c_str(), ratio, ratio <= 1.0 ? "holds" : "MISSED");
        }
    }
} s_loadAgain;

void LoadAgain(benchmark::State &state, const std::string &text, bool mod, bool kept, const std::string &sample) {
    Start();
    zavScratchDir dir("zavbench");
    if (!MountLevel(dir, text, mod)) {
        state.SkipWithError("the packages could not be written");
        return;
    }
    scriptManager.ForgetLevelBuilds();
    bool loaded = scriptManager.LoadLevelScript("maps/level.txt");
    scriptManager.ClearLevelScript();
    const unsigned children = zavScriptSandbox::Children();
    const unsigned compiles = scriptManager.LevelCompiles();
    auto childrenCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    const double childrenBefore = childrenCpuMs();
    timespec start{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!kept) {
            scriptManager.ForgetLevelBuilds();
        }
        loaded = scriptManager.LoadLevelScript("maps/level.txt") && loaded;
        scriptManager.ClearLevelScript();
    }
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const auto loads = static_cast<double>(state.iterations());
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    const size_t cut = sample.rfind('/');
    if (loaded) {
        s_loadAgain.ms[sample.substr(0, cut)][sample.substr(cut + 1)].push_back(wall.count() / loads);
    }
    state.counters["process_cpu_ms"] = (static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                                        static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6) /
                                       loads;
    state.counters["children"] = static_cast<double>(zavScriptSandbox::Children() - children) / loads;
    state.counters["children_cpu_ms"] = (childrenCpuMs() - childrenBefore) / loads;
    state.counters["compiles"] = static_cast<double>(scriptManager.LevelCompiles() - compiles) / loads;
    state.counters["bytes"] = static_cast<double>(text.size());
    zavPakFile::Shutdown();
    if (!loaded) {
        state.SkipWithError("refused");
    }
}

void RegisterLoadsAgain() {
    struct Text {
        const char *name;
        std::string text;
    };
    // About 50 KB of ordinary functions; interfaces chained, whose compile
    // grows faster than the text (560 of them take about 5 s).
    const Text texts[] = {
        {"50 KB", scriptShapes::InGo(scriptShapes::Repeat("if (v == 1) { x += f(v); } else { x--; }\n", 8), 150)},
        {"280 interfaces chained", scriptShapes::ChainedInterfaces(280)},
    };
    struct Way {
        const char *name;
        bool mod;
        bool kept;
    };
    const Way ways[] = {
        {"own compiled", false, false},
        {"own kept", false, true},
        {"mod first load", true, false},
        {"mod again", true, true},
    };
    for (const Text &t : texts) {
        for (const Way &w : ways) {
            const std::string text = t.text;
            const bool mod = w.mod;
            const bool kept = w.kept;
            const std::string sample = std::string(t.name) + "/" + w.name;
            auto *b = benchmark::RegisterBenchmark(
                ("BM_LoadAgain/" + sample).c_str(),
                [text, mod, kept, sample](benchmark::State &state) { LoadAgain(state, text, mod, kept, sample); });
            Repeated(b->Unit(benchmark::kMillisecond)->UseRealTime(), 5);
        }
    }
}

const bool s_registered = (RegisterAll(), RegisterModShapes(), RegisterLoadsAgain(), true);

}  // namespace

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
const int LOAD_ROUNDS = 9;  // rounds of a level script's four loads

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

// A level script loaded again, as a map that reloads itself, four ways in
// turn in each round: the game's own text compiled (its kept build forgotten
// first) and loaded from its kept code; a mod's text at its first load (a
// child builds it apart first, then the game) and loaded again (the child's
// verdict on that exact text kept, so the game builds it alone). The two ways
// of the goal, a mod's text again and the game's own kept code, run next to
// each other, the order swapped every other round, as do the two first loads:
//   forget, own compiled, mod first load, own kept, mod again
//   forget, mod first load, own compiled, mod again, own kept   ...
// One unmeasured round first. Per way, the real time per load, the game's CPU
// time (its build thread's included), the children's, the children started
// and the compiles; then the goal's verdict: the median of the rounds' ratios
// of a mod's text again over the game's own kept code, with their range.
enum LoadWay { OWN_COMPILED, MOD_FIRST, OWN_KEPT, MOD_AGAIN, LOAD_WAYS };
const char *const LOAD_WAY_NAMES[LOAD_WAYS] = {"own compiled", "mod first load", "own kept", "mod again"};

// Real time per load: a mod's text again over the game's own kept code.
const double LOAD_AGAIN_GOAL = 1.0;

struct loadSample_s {
    double ms, cpuMs, childrenCpuMs, children, compiles;
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "least - most" of v.
std::string Range(const std::vector<double> &v) {
    if (v.empty()) {
        return "none";
    }
    const auto [least, most] = std::minmax_element(v.begin(), v.end());
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f - %.2f", *least, *most);
    return text;
}

// One load of file, measured; false when it was refused.
bool LoadOnce(const char *file, loadSample_s &s) {
    const unsigned children = zavScriptSandbox::Children();
    const unsigned compiles = scriptManager.LevelCompiles();
    const double childrenCpu = ChildrenCpuMs();
    const double cpu = ProcessCpuMs();
    const auto wall = std::chrono::steady_clock::now();
    const bool loaded = scriptManager.LoadLevelScript(file);
    scriptManager.ClearLevelScript();
    s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    s.cpuMs = ProcessCpuMs() - cpu;
    s.childrenCpuMs = ChildrenCpuMs() - childrenCpu;
    s.children = static_cast<double>(zavScriptSandbox::Children() - children);
    s.compiles = static_cast<double>(scriptManager.LevelCompiles() - compiles);
    return loaded;
}

// One round of the four ways; false when a load was refused.
bool LoadRound(int round, loadSample_s (&s)[LOAD_WAYS]) {
    static const LoadWay ORDERS[2][LOAD_WAYS] = {{OWN_COMPILED, MOD_FIRST, OWN_KEPT, MOD_AGAIN},
                                                 {MOD_FIRST, OWN_COMPILED, MOD_AGAIN, OWN_KEPT}};
    scriptManager.ForgetLevelBuilds();
    bool loaded = true;
    for (const LoadWay way : ORDERS[round & 1]) {
        const bool own = way == OWN_COMPILED || way == OWN_KEPT;
        loaded = LoadOnce(own ? "maps/own.txt" : "maps/mod.txt", s[way]) && loaded;
    }
    return loaded;
}

void LoadAgain(benchmark::State &state, const std::string &name, const std::string &text) {
    Start();
    zavScratchDir dir("zavbench");
    // The same text twice: the game's own, and a mod's (a package mounted after it).
    const bool written = WriteZip(dir.Path() + "/own.zpf", {{"maps/own.txt", text}});
    if (!written || !WriteZip(dir.Path() + "/mod.zpf", {{"maps/mod.txt", text}})) {
        state.SkipWithError("the packages could not be written");
        return;
    }
    zavPakFile::LoadZipFile((dir.Path() + "/own.zpf").c_str(), false);
    zavPakFile::LoadZipFile((dir.Path() + "/mod.zpf").c_str(), false);
    loadSample_s round[LOAD_WAYS] = {};
    bool loaded = LoadRound(1, round);
    std::vector<loadSample_s> samples[LOAD_WAYS];
    std::vector<double> ratios;
    int rounds = 0;
    for (auto _ : state) {
        loaded = LoadRound(rounds++, round) && loaded;
        double took = 0.0;
        for (int w = 0; w < LOAD_WAYS; w++) {
            samples[w].push_back(round[w]);
            took += round[w].ms;
        }
        ratios.push_back(round[MOD_AGAIN].ms / round[OWN_KEPT].ms);
        state.SetIterationTime(took / 1000.0);
    }
    zavPakFile::Shutdown();
    if (!loaded) {
        state.SkipWithError("refused");
        return;
    }
    std::printf("\n%s, %zu bytes, %d rounds: per load, medians (range)\n", name.c_str(), text.size(), rounds);
    std::printf("%-16s %28s %12s %16s %9s %9s\n", "way", "real ms (range)", "game cpu ms", "children cpu ms",
                "children", "compiles");
    for (int w = 0; w < LOAD_WAYS; w++) {
        std::vector<double> ms, cpu, childrenCpu, children, compiles;
        for (const loadSample_s &s : samples[w]) {
            ms.push_back(s.ms);
            cpu.push_back(s.cpuMs);
            childrenCpu.push_back(s.childrenCpuMs);
            children.push_back(s.children);
            compiles.push_back(s.compiles);
        }
        std::printf("%-16s %9.2f (%16s) %12.1f %16.1f %9.1f %9.1f\n", LOAD_WAY_NAMES[w], Median(ms), Range(ms).c_str(),
                    Median(cpu), Median(childrenCpu), Median(children), Median(compiles));
        state.counters[LOAD_WAY_NAMES[w]] = Median(ms);
    }
    const double ratio = Median(ratios);
    std::printf(
        "%s: a mod's text loaded again / the game's own loaded from its kept code, real time per load, rounds' "
        "median: %.2fx (%s) (target <= %.1fx): %s\n",
        name.c_str(), ratio, Range(ratios).c_str(), LOAD_AGAIN_GOAL, ratio <= LOAD_AGAIN_GOAL ? "holds" : "MISSED");
    state.counters["mod again / own kept"] = ratio;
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
    for (const Text &t : texts) {
        const std::string name = t.name;
        const std::string text = t.text;
        benchmark::RegisterBenchmark(("BM_LoadAgain/" + name).c_str(),
                                     [name, text](benchmark::State &state) { LoadAgain(state, name, text); })
            ->Iterations(LOAD_ROUNDS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const bool s_registered = (RegisterAll(), RegisterModShapes(), RegisterLoadsAgain(), true);

}  // namespace

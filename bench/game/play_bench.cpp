// What a player pays for, measured on the assembled program: start-up to the
// first drawn frame and each map load of the demo package (on the real GL
// context of SDL's offscreen driver), then, on a counting null GL, the game's
// tick and the scene's frame in a generated arena at 16 to 1024 enemies.
//
// Start-up is timed from outside, as a player waits for it: the program built
// beside this one is run again and again, from exec to its first buffer swap
// (noted by a preloaded library, firstSwap.cpp), shared libraries and all,
// with the intro movie (its first picture is the first frame) and without.
// Given another build folder (--startup_against=DIR, holding zav, game.zpf
// and movies/) the two are run in turn, the order swapped every other pair
// (A B, B A, A B ...), and compared pair by pair; each side starts from a
// scratch base path holding a copy of its build's packages, default.cfg and
// movies (no config.cfg of the build folder read, nothing written there), and
// a run with the movie whose first picture is the one that side shows
// without it (the movie did not play) is refused;
// --startup_floor compares in the same way with what the platform alone
// takes to a first frame (startFloor.cpp: SDL's window, GL and OpenAL); the
// two may be given together, the three sides then run in turn. The goals are
// ratios of the start without the movie, the pairs' median: at most 1.5x the
// floor and at most 0.5x the build given (ce8a606's, see benchmarks.md).
// For the rest the program starts once, in this process, with its own
// wiring; its log goes to stdout.txt and stderr.txt in a scratch folder named
// at the end.
//
//   ./bench_game_play_bench                      # everything, then the summary
//   ./bench_game_play_bench --benchmark_filter=Tick
//   ./bench_game_play_bench --benchmark_filter=Start --startup_runs=15 --startup_floor --startup_against=DIR
//
// Arenas played one after another in one process carry the game's history
// (spawn counters, pools, generators left by the previous arena) into the
// next: the same map plays another game. So this program prints the tick's
// figures without verdicts; tickRuns.py beside this file runs each arena in
// a process of its own, repeated and interleaved across builds, and gives
// the verdicts from the medians. It also runs the probe-free replay: the
// enemies' trial moves answered from a record of the same game
// (--tick_record=FILE once, then --tick_replay=FILE), which plays the same
// game with the probes costing nothing. With --tick_probe_share the tick
// runs also time the probes apart, for their share of the same run's ticks:
// a figure that a shared machine's swings move far less than they move two
// runs apart, though it leaves out what the probes cost the rest of the
// tick in caches. A map's first load is timed in a
// process of its own (this program again, --map_first_only=MAP), so that no
// map finds another's models loaded.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../framework/repeated.h"
#include "arena.h"
#include "framework/actions.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/ai/ai.h"
#include "game/base/gameObject.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/gameLocal.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "platform/sdl/systemSDL.h"
#include "program/wiring.h"
#include "rhi/rhiState.h"
#include "script/scriptSystem.h"
#include "startInProcess.h"
#include "support/nullGL.h"
#include "support/scratchDir.h"

// The render state built without caches (bench/CMakeLists.txt renames it).
extern zavRHIState *rhiStateNoCache;

namespace {

const int ENEMY_COUNTS[] = {16, 64, 256, 1024};
const int SCENE_ENEMIES = 256;
const int WARM_TICKS = 120;  // two seconds: the enemies wake, move and shoot
const int TICK_RUNS = 600;   // ten seconds of play per measurement
const int FRAME_RUNS = 300;

zavSession &Session() { return session; }

struct Engine {
    bool started = false;
    bool nullGL = false;
    std::string runDir;
    double startMs = 0.0;  // start-up to the first drawn frame without the movie, median of the runs
    // The start without the movie against the floor and the other build:
    // the pairs' median, 0 when that side was not run.
    double startOverFloor = 0.0;
    double startOverAgainst = 0.0;
    std::string against;            // the other build's folder
    std::vector<std::string> maps;  // the demo package's maps
    std::string arenaMap;           // the arena loaded now, "" none
    // Per tick arena: the play digest after the two seconds of play and after the measured ticks.
    std::map<std::string, std::string> digests;
    std::string notCounted;              // why the instructions were not counted; "" when they were
    std::vector<std::string> tapeLines;  // what the probe tape did, per arena
    // Per arena played without a record: the probes' share of the measured
    // ticks, both timed in the same run.
    std::vector<std::string> shareLines;
};

Engine &E() {
    static Engine engine;
    return engine;
}

// One session tick as the main loop runs it.
void TickOnce() {
    Session().m_ticksThisFrame = 1;
    gameLocal.Tick();
    Action_EndTick();
    zavPurge(&g_heapAuto);
}

// The tick's arenas (arena.h): fixed size; scaled to the fixed one's crowd at
// arena::DENSITY_ENEMIES; scaled with every enemy seeing the player.
enum ArenaKind { ARENA_FIXED, ARENA_SCALED, ARENA_ENGAGED, ARENA_KINDS };

struct arenaKind_s {
    const char *name;       // in digests and the summary
    const char *benchmark;  // the benchmark's name
    const char *file;       // the map's name, before the number
};

const arenaKind_s ARENA_KIND_TABLE[ARENA_KINDS] = {
    {"fixed", "BM_GameTick", "maps/arena_"},
    {"scaled", "BM_GameTickScaled", "maps/arena_scaled_"},
    {"engaged", "BM_GameTickEngaged", "maps/arena_engaged_"},
};

std::string ArenaMap(int n, ArenaKind kind) { return ARENA_KIND_TABLE[kind].file + std::to_string(n) + ".map"; }

std::string ArenaText(int n, ArenaKind kind) {
    switch (kind) {
        case ARENA_SCALED:
            return arena::MakeMap(n, arena::ScaledSize(n));
        case ARENA_ENGAGED:
            return arena::MakeMap(n, arena::ScaledSize(n), 1.5f * arena::ScaledSize(n));
        default:
            return arena::MakeMap(n);
    }
}

// Ticks until the requested map is the running level; false if it failed.
bool EnterMap(const char *name) {
    hubTable.ChangeMap(name);
    for (int i = 0; i < 10; i++) {
        TickOnce();
        if (runState.PendingState() == 0) {
            break;
        }
    }
    return runState.GameState() == GS_LEVEL && std::strcmp(hubTable.CurrentMapName().c_str(), name) == 0;
}

// --- What the tick's runs are asked for on the command line ---

struct TickOptions {
    std::string record;     // --tick_record=FILE: the enemies' trial moves' answers, written there
    std::string replay;     // --tick_replay=FILE: ... answered from there
    std::string firstOnly;  // --map_first_only=MAP: that map's first load alone, then exit
    // --tick_probe_share: the probes timed apart within the tick runs (a
    // clock read each side of every probe, which the plain runs leave out)
    bool probeShare = false;
};

TickOptions &Options() {
    static TickOptions options;
    return options;
}

// Takes this program's own flags off the command line.
void TakeTickOptions(int &argc, char **argv) {
    TickOptions &o = Options();
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a.rfind("--tick_record=", 0) == 0) {
            o.record = a.substr(14);
        } else if (a.rfind("--tick_replay=", 0) == 0) {
            o.replay = a.substr(14);
        } else if (a == "--tick_probe_share") {
            o.probeShare = true;
        } else if (a.rfind("--map_first_only=", 0) == 0) {
            o.firstOnly = a.substr(17);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
}

// The enemies' trial moves (their avoidance probes) through the actor's
// seam: recorded from the collision model, or answered from a record of the
// same game. A replayed answer files the actor again where it stands, as the
// model's query does, so the replay plays the recorded game (same digests)
// while the probes cost next to nothing. Otherwise the tape times what the
// replay leaves out: the model's answers, without the filing that both do.
class ProbeTape : public zavTrialMoves {
public:
    using Clock = std::chrono::steady_clock;

    bool Clear(zavActor *actor, const zavVec3 &movement, uint32_t mask, uint32_t &hitFlags) override {
        if (m_bTiming) {
            Clock::time_point t0 = Clock::now();
            bool clear = false;
            const bool answered = zavCModel::QueryMove(mask, actor, movement, clear, hitFlags);
            m_probeTime += Clock::now() - t0;
            if (answered) {
                if (actor->TreeLink().node != nullptr) {
                    actor->LinkToGrid();
                }
                return clear;
            }
            t0 = Clock::now();
            clear = actor->ModelTrialMove(movement, mask, hitFlags);
            m_probeTime += Clock::now() - t0;
            return clear;
        }
        if (m_bRecording) {
            const bool clear = actor->ModelTrialMove(movement, mask, hitFlags);
            m_answers.push_back({clear ? 1u : 0u, hitFlags});
            return clear;
        }
        if (m_next >= m_answers.size()) {
            m_bRanOut = true;
            return actor->ModelTrialMove(movement, mask, hitFlags);
        }
        const answer_s &a = m_answers[m_next++];
        if (actor->TreeLink().node != nullptr) {
            actor->LinkToGrid();
        }
        hitFlags = a.hitFlags;
        return a.clear != 0;
    }
    void Record() { m_bRecording = true; }
    void Time() { m_bTiming = true; }
    Clock::duration ProbeTime() const { return m_probeTime; }
    bool Load(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        answer_s a;
        while (in.read(reinterpret_cast<char *>(&a), sizeof(a))) {
            m_answers.push_back(a);
        }
        return !m_answers.empty();
    }
    bool Save(const std::string &file) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(m_answers.data()),
                  static_cast<std::streamsize>(m_answers.size() * sizeof(answer_s)));
        return static_cast<bool>(out);
    }
    // Put on every enemy, or taken off.
    void Attach(bool on) {
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavAI::Type)) {
                static_cast<zavActor *>(o)->AnswerTrialMovesWith(on ? this : nullptr);
            }
        }
    }
    size_t Answers() const { return m_answers.size(); }
    size_t Replayed() const { return m_next; }
    bool RanOut() const { return m_bRanOut; }

private:
    struct answer_s {
        uint32_t clear;
        uint32_t hitFlags;
    };
    std::vector<answer_s> m_answers;
    size_t m_next = 0;
    bool m_bRecording = false;
    bool m_bTiming = false;
    bool m_bRanOut = false;
    Clock::duration m_probeTime{};
};

// The instructions this thread runs in user space, from the processor's
// counter where the kernel lets a process count its own (perf_event_open);
// Available() is false elsewhere (a virtual machine without the counters,
// a kernel that forbids it), and Why() says why.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (m_fd < 0) {
            m_why = std::string("perf_event_open: ") + std::strerror(errno);
        }
    }
    ~InstructionCounter() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    InstructionCounter(const InstructionCounter &) = delete;
    InstructionCounter &operator=(const InstructionCounter &) = delete;
    bool Available() const { return m_fd >= 0; }
    const std::string &Why() const { return m_why; }
    void Start() {
        if (m_fd >= 0) {
            ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
            ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    // The instructions since Start; 0 when not counted.
    uint64_t Stop() {
        uint64_t count = 0;
        if (m_fd >= 0) {
            ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
            if (read(m_fd, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) {
                count = 0;
            }
        }
        return count;
    }

private:
    int m_fd = -1;
    std::string m_why;
};

// --- Start-up, from outside ---

struct StartRun {
    double ms = 0.0;  // exec to the end of the first buffer swap
    long minorFaults = 0;
    long majorFaults = 0;
    double cpuMs = 0.0;    // user and system time of the whole process
    uint64_t picture = 0;  // digest of the first frame's pixels (firstSwap.cpp); 0: not read
};

// A fresh base path for a build: a copy of its packages (*.zpf), default.cfg
// and movies/, so that nothing is read from the build folder (a player's
// config.cfg there) nor written into it. False, saying why, when the build
// folder holds no game.zpf or a copy fails.
bool CopyBuildData(const std::string &build, const std::string &base) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(build + "/game.zpf", ec)) {
        std::fprintf(stderr, "%s holds no game.zpf\n", build.c_str());
        return false;
    }
    fs::create_directories(base, ec);
    for (const fs::directory_entry &e : fs::directory_iterator(build, ec)) {
        const std::string name = e.path().filename().string();
        const bool package = e.is_regular_file() && e.path().extension() == ".zpf";
        if (package || name == "default.cfg" || (name == "movies" && e.is_directory())) {
            fs::copy(e.path(), base + "/" + name, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     ec);
            if (ec) {
                std::fprintf(stderr, "cannot copy %s into %s: %s\n", e.path().c_str(), base.c_str(),
                             ec.message().c_str());
                return false;
            }
        }
    }
    return !ec;
}

double Seconds(const timespec &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

// Runs `program` with base path `dir` (a copy of a build's data, see
// CopyBuildData) up to its first frame, in scratch folder `cwd` (its output in
// stdout.txt and stderr.txt there), with the intro movie or without it
// (-skipintromovies); false if it ended without one.
bool RunToFirstFrame(const std::string &program, const std::string &dir, const std::string &cwd, bool movie,
                     StartRun &out) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // A benchmark killed before its run ends quits the run too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
        setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
        setenv("LP_NUM_THREADS", "1", 0);
        setenv("LD_PRELOAD", ZAV_FIRST_SWAP_LIBRARY, 1);
        setenv("ZAV_FIRST_SWAP_FD", std::to_string(fds[1]).c_str(), 1);
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0 && err >= 0) {
            dup2(out, 1);
            dup2(err, 2);
        }
        const char *argv[] = {"zav",  "-basepath", dir.c_str(), "-window", "-width",
                              "1280", "-height",   "720",       nullptr,   nullptr};
        if (!movie) {
            argv[8] = "-skipintromovies";
        }
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const ssize_t w = write(fds[1], &start, sizeof(start));
        (void)w;
        execv(program.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    close(fds[1]);
    // The start's clock, then the first swap's and its picture's digest.
    struct {
        timespec stamps[2];
        uint64_t picture;
    } report{};
    const size_t want = 2 * sizeof(timespec) + sizeof(uint64_t);
    size_t got = 0;
    char *p = reinterpret_cast<char *>(&report);
    for (;;) {
        const ssize_t n = read(fds[0], p + got, want - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (got != want) {
        return false;
    }
    const timespec *stamps = report.stamps;
    out.picture = report.picture;
    out.ms = (Seconds(stamps[1]) - Seconds(stamps[0])) * 1000.0;
    out.minorFaults = usage.ru_minflt;
    out.majorFaults = usage.ru_majflt;
    out.cpuMs = (Seconds({usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000}) +
                 Seconds({usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000})) *
                1000.0;
    return true;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Spread {
    double median, low, high;
};

template <typename F>
Spread SpreadOf(const std::vector<StartRun> &runs, F field) {
    std::vector<double> v;
    for (const StartRun &r : runs) {
        v.push_back(static_cast<double>(field(r)));
    }
    if (v.empty()) {
        return {0.0, 0.0, 0.0};
    }
    return {MedianOf(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

struct StartupOptions {
    int runs = 9;
    std::string against;  // another build folder, run in turn with this one
    bool floor = false;   // the platform's part alone (startFloor.cpp) in turn with this build
    bool wanted = true;
};

// Takes the start-up's own flags off the command line; the filter decides
// whether start-up runs at all.
StartupOptions TakeStartupOptions(int &argc, char **argv) {
    StartupOptions o;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a.rfind("--startup_runs=", 0) == 0) {
            o.runs = std::max(1, std::atoi(a.c_str() + 15));
        } else if (a == "--startup_floor") {
            o.floor = true;
        } else if (a.rfind("--startup_against=", 0) == 0) {
            // Absolute: each run starts in a scratch folder of its own.
            o.against = std::filesystem::absolute(a.substr(18)).string();
        } else {
            if (a.rfind("--benchmark_filter=", 0) == 0) {
                o.wanted = std::regex_search("BM_StartToFirstFrame", std::regex(a.substr(19)));
            }
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return o;
}

void PrintStartRuns(const char *what, const std::vector<StartRun> &runs) {
    const Spread ms = SpreadOf(runs, [](const StartRun &r) { return r.ms; });
    const Spread cpu = SpreadOf(runs, [](const StartRun &r) { return r.cpuMs; });
    const Spread faults = SpreadOf(runs, [](const StartRun &r) { return r.minorFaults; });
    std::printf(
        "  %-10s %2zu runs: exec to first swap median %7.1f ms (%.1f - %.1f), CPU %6.1f ms (%.1f - %.1f), "
        "minor faults %6.0f (%.0f - %.0f)\n",
        what, runs.size(), ms.median, ms.low, ms.high, cpu.median, cpu.low, cpu.high, faults.median, faults.low,
        faults.high);
}

// The ratios of this build's runs to the other side's, pair by pair, and
// how many are at or under the goal (0: none stated); returns their median.
double PrintPairRatios(const std::vector<StartRun> &self, const std::vector<StartRun> &other, const std::string &name,
                       double goal) {
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    int underGoal = 0;
    for (size_t k = 0; k < self.size() && k < other.size(); k++) {
        ratios.push_back(self[k].ms / other[k].ms);
        cpuRatios.push_back(self[k].cpuMs / other[k].cpuMs);
        underGoal += ratios.back() <= goal ? 1 : 0;
    }
    if (ratios.empty()) {
        return 0.0;
    }
    std::printf("  per pair (this / %s):", name.c_str());
    for (double r : ratios) {
        std::printf(" %.2f", r);
    }
    std::printf("\n  ratio: median %.2fx (%.2f - %.2f) over %zu pairs", MedianOf(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                ratios.size());
    if (goal > 0.0) {
        std::printf(", %d at or under %.2gx", underGoal, goal);
    }
    std::printf("\n  CPU time ratio: median %.2fx (%.2f - %.2f)\n", MedianOf(cpuRatios),
                *std::min_element(cpuRatios.begin(), cpuRatios.end()),
                *std::max_element(cpuRatios.begin(), cpuRatios.end()));
    return MedianOf(ratios);
}

// The start-up's goals, the start without the movie against each side.
const double START_OVER_FLOOR_GOAL = 1.5;
const double START_OVER_AGAINST_GOAL = 0.5;

// Start-up from outside, with the intro movie and without it: one unmeasured
// run of each, then the runs. The sides run in turn, their order swapped
// every other pair (A B, B A, A B ...), so neither always runs first after
// the other's page cache and load. Each side starts from a base path of its
// own holding a copy of its build's data. A run with the movie whose first
// picture is the one that side shows without it (the loading screen: the
// movie did not play) is refused, and so is one whose picture could not be
// read. Returns false if a run had no first frame or was refused.
bool MeasureStartup(const StartupOptions &o) {
    const std::string self = ZAV_BINARY_DIR;
    // Each side: the program and the build folder whose data it starts on.
    std::vector<std::pair<std::string, std::string>> sides = {{ZAV_PROGRAM, self}};
    size_t againstSide = 0;
    size_t floorSide = 0;
    if (!o.against.empty()) {
        againstSide = sides.size();
        sides.push_back({o.against + "/zav", o.against});
    }
    if (o.floor) {
        floorSide = sides.size();
        sides.push_back({ZAV_START_FLOOR, self});
    }
    std::vector<std::unique_ptr<zavScratchDir>> scratch;
    std::vector<std::string> dirs;
    std::vector<std::string> bases;
    for (size_t i = 0; i < sides.size(); i++) {
        scratch.push_back(std::make_unique<zavScratchDir>("zavstart"));
        if (!scratch.back()->Made()) {
            return false;
        }
        dirs.push_back(scratch.back()->Path());
        bases.push_back(scratch.back()->Path() + "/base");
        if (!CopyBuildData(sides[i].second, bases.back())) {
            return false;
        }
    }
    // [mode][side]; mode 0 with the intro movie, 1 without. The floor has no
    // movie: it is run against the start without one only.
    const bool modes[2] = {true, false};
    std::vector<std::vector<StartRun>> runs[2] = {std::vector<std::vector<StartRun>>(sides.size()),
                                                  std::vector<std::vector<StartRun>>(sides.size())};
    // Per side, the first pictures of its starts without the movie.
    std::vector<std::vector<uint64_t>> plainPictures(sides.size());
    for (int n = -1; n < o.runs; n++) {
        for (int k = 0; k < 2; k++) {
            // The unmeasured round starts without the movie, so that every
            // run with it is checked against a picture without it.
            const int m = n < 0 ? 1 - k : k;
            for (size_t j = 0; j < sides.size(); j++) {
                const size_t i = (n + 1) % 2 == 0 ? j : sides.size() - 1 - j;
                if (modes[m] && floorSide != 0 && i == floorSide) {
                    continue;
                }
                StartRun r;
                if (!RunToFirstFrame(sides[i].first, bases[i], dirs[i], modes[m], r)) {
                    std::fprintf(stderr, "%s ended without a first frame; its log:\n", sides[i].first.c_str());
                    PrintProgramLog(dirs[i]);
                    return false;
                }
                if (r.picture == 0) {
                    std::fprintf(stderr, "%s: the first frame's picture could not be read back\n",
                                 sides[i].first.c_str());
                    return false;
                }
                std::vector<uint64_t> &plain = plainPictures[i];
                if (!modes[m]) {
                    plain.push_back(r.picture);
                } else if (std::find(plain.begin(), plain.end(), r.picture) != plain.end()) {
                    std::fprintf(stderr,
                                 "%s: with the intro movie asked for, its first picture is the one it shows without "
                                 "the movie: the movie did not play, and the run is refused; its log:\n",
                                 sides[i].first.c_str());
                    PrintProgramLog(dirs[i]);
                    return false;
                }
                if (n >= 0) {
                    runs[m][i].push_back(r);
                }
            }
        }
    }
    scratch.clear();
    std::printf(
        "Start-up from exec to the first buffer swap (outside the process; sides in turn, order swapped "
        "every other pair)\n");
    for (int m = 0; m < 2; m++) {
        if (runs[m][0].empty()) {
            continue;
        }
        std::printf(" %s\n", modes[m] ? "with the intro movie" : "without it (-skipintromovies)");
        PrintStartRuns("this build", runs[m][0]);
        if (againstSide != 0) {
            PrintStartRuns("against", runs[m][againstSide]);
            const double r = PrintPairRatios(runs[m][0], runs[m][againstSide], sides[againstSide].first,
                                             modes[m] ? 0.0 : START_OVER_AGAINST_GOAL);
            if (!modes[m]) {
                E().startOverAgainst = r;
                E().against = o.against;
            }
        }
        if (floorSide != 0 && !modes[m]) {
            PrintStartRuns("floor", runs[m][floorSide]);
            E().startOverFloor =
                PrintPairRatios(runs[m][0], runs[m][floorSide], "platform floor", START_OVER_FLOOR_GOAL);
        }
    }
    std::vector<double> ms;
    for (const StartRun &r : runs[1][0]) {
        ms.push_back(r.ms);
    }
    E().startMs = MedianOf(ms);
    std::fflush(stdout);
    return true;
}

// Starts the program as main does, up to and including its first drawn frame.
bool Start() {
    Engine &e = E();
    if (e.started) {
        return true;
    }
    if (!StartInProcess("zavplaybench", "1", e.runDir)) {
        return false;
    }

    zavArray<zavStr> maps;
    zavPakFile::GetMatchingFiles(maps, "maps/");
    for (unsigned i = 0; i < maps.Length(); i++) {
        if (maps[i].IndexOf(".map") >= 0) {
            e.maps.push_back(maps[i].c_str());
        }
    }
    // The arenas and their level script, mounted from memory.
    std::vector<zipItem> items;
    for (int n : ENEMY_COUNTS) {
        for (int kind = 0; kind < ARENA_KINDS; kind++) {
            items.push_back({ArenaMap(n, ArenaKind(kind)), ArenaText(n, ArenaKind(kind)), true});
        }
    }
    items.push_back({"scripts/arena.txt", arena::LevelScript(), true});
    const std::string zip = e.runDir + "/arena.zip";
    if (!WriteZip(zip, items)) {
        return false;
    }
    const std::string bytes = ReadAll(zip);
    if (!zavPakFile::LoadZipBuffer("arena.zpf", bytes.data(), static_cast<int>(bytes.size()))) {
        return false;
    }
    e.started = true;
    return true;
}

// From here on every GL call goes to the counting null driver.
void UseNullGL() {
    Engine &e = E();
    if (e.nullGL) {
        return;
    }
    NullGL::Install();
    rhiStateNoCache->Init();
    e.nullGL = true;
}

// The arena with n enemies, entered and played for two seconds: the player
// invincible, map script threads running, the enemies awake.
bool EnterArena(int n, ArenaKind kind = ARENA_FIXED) {
    Engine &e = E();
    const std::string name = ArenaMap(n, kind);
    if (e.arenaMap == name) {
        return true;
    }
    if (!EnterMap(name.c_str())) {
        return false;
    }
    runState.SetCheats(GCF_INVINCIBLE, true);
    if (!scriptManager.LoadLevelScript("scripts/arena.txt")) {
        return false;
    }
    // One thread per eight enemies, woken at spread-out ticks.
    for (int i = 0; i < n / 8; i++) {
        scriptManager.CallDelayedMapScript(1, nullptr, static_cast<float>(i % 3) / 60.0f);
    }
    // Every generator from a fixed seed: the same play in every run, so runs compare.
    zavMath::SetRawSeed(12345);
    runState.Reseed(12345);
    std::srand(12345);
    for (int i = 0; i < WARM_TICKS; i++) {
        TickOnce();
    }
    e.arenaMap = name;
    return true;
}

// Every actor's position and health folded into one number (FNV-1a over the
// bits): two builds that play the same game print the same digest.
uint64_t PlayDigest() {
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const void *p, size_t n) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++) {
            h = (h ^ b[i]) * 1099511628211ull;
        }
    };
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (!o->InstanceOf(&zavActor::Type)) {
            continue;
        }
        zavActor *a = static_cast<zavActor *>(o);
        const zavVec3 p = a->Origin();
        const float xyz[3] = {p.x, p.y, p.z};
        const int32_t health = a->Health();
        mix(xyz, sizeof(xyz));
        mix(&health, sizeof(health));
    }
    return h;
}

// Every enemy's place.
std::map<const zavAI *, zavVec3> EnemyPlaces() {
    std::map<const zavAI *, zavVec3> places;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (o->InstanceOf(&zavAI::Type)) {
            places[static_cast<const zavAI *>(o)] = static_cast<zavAI *>(o)->Origin();
        }
    }
    return places;
}

// The enemies that took part since before (their places then): those that
// moved more than a stride, or see a live target now, or died. The others
// never saw the player and stand idle.
int CountEngaged(const std::map<const zavAI *, zavVec3> &before, int &seeing) {
    int n = 0;
    seeing = 0;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (!o->InstanceOf(&zavAI::Type)) {
            continue;
        }
        zavAI *ai = static_cast<zavAI *>(o);
        const bool sees = ai->Health() > 0 && (ai->AIFlags() & AIF_SEETARGET) != 0 && ai->TargetAlive();
        const auto was = before.find(ai);
        const bool moved = was != before.end() && (ai->Origin() - was->second).Unit() > 64.0f;
        seeing += sees ? 1 : 0;
        n += sees || moved || ai->Health() <= 0 ? 1 : 0;
    }
    return n;
}

int CountObjects() {
    int n = 0;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        n++;
    }
    return n;
}

int CountEffects() {
    int n = 0;
    for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        n++;
    }
    return n;
}

int CountTrails() {
    int n = 0;
    for (zavTrail *t = trailManager.ActiveList().Next(); t != nullptr; t = t->m_activeLink.Next()) {
        n++;
    }
    return n;
}

// --- Start-up and loading (real GL) ---

void BM_StartToFirstFrame(benchmark::State &st) {
    for (auto _ : st) {
        st.SetIterationTime(E().startMs / 1000.0);
    }
    st.counters["ms"] = E().startMs;
}

// Each map of the demo package: the change requested to the level running
// (world, actors and their models, play loop start, loading screen).
// The first load of a map reads and uploads its models; later ones find them
// cached. The loads again are measured here; each first load in a process of
// its own (FirstLoadMs), where no other map has loaded anything.
void BM_MapLoad(benchmark::State &st, const std::string &name) {
    if (E().nullGL) {
        st.SkipWithError("needs the program's real GL");
        return;
    }
    // Its first load in this process, untimed: the repetitions time loads again.
    static std::vector<std::string> loaded;
    if (std::find(loaded.begin(), loaded.end(), name) == loaded.end()) {
        loaded.push_back(name);
        if (!EnterMap(name.c_str())) {
            st.SkipWithError("the map did not load");
            return;
        }
    }
    for (auto _ : st) {
        if (!EnterMap(name.c_str())) {
            st.SkipWithError("the map did not load");
            break;
        }
    }
    E().arenaMap.clear();
}

const char FIRST_LOAD_LINE[] = "first load ms: ";

// The first load of map in a fresh process (this program with
// --map_first_only), wall time in ms; negative when it printed none.
double FirstLoadMs(const std::string &map) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (len <= 0) {
        return -1.0;
    }
    self[len] = '\0';
    const std::string command =
        std::string("'") + self + "' '--map_first_only=" + map + "' --benchmark_filter=NONE 2>/dev/null";
    FILE *child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return -1.0;
    }
    double ms = -1.0;
    char line[512];
    while (std::fgets(line, sizeof(line), child) != nullptr) {
        if (std::strncmp(line, FIRST_LOAD_LINE, sizeof(FIRST_LOAD_LINE) - 1) == 0) {
            ms = std::atof(line + sizeof(FIRST_LOAD_LINE) - 1);
        }
    }
    pclose(child);
    return ms;
}

void BM_MapFirstLoad(benchmark::State &st, const std::string &name) {
    for (auto _ : st) {
        const double ms = FirstLoadMs(name);
        if (ms < 0.0) {
            st.SkipWithError("the map's first load printed no time");
            break;
        }
        st.SetIterationTime(ms / 1000.0);
    }
}

// --- The game's tick (null GL) ---

// n enemies (the argument) in the arena of that kind; the probes recorded or
// replayed when the command line asks for it.
void BM_GameTick(benchmark::State &st, ArenaKind kind) {
    const int n = static_cast<int>(st.range(0));
    UseNullGL();
    if (!EnterArena(n, kind)) {
        st.SkipWithError("the arena did not load");
        return;
    }
    const std::string arenaName = std::string(ARENA_KIND_TABLE[kind].name) + "/" + std::to_string(n);
    const TickOptions &options = Options();
    ProbeTape tape;
    if (!options.replay.empty() && !tape.Load(options.replay)) {
        st.SkipWithError(("no probe answers in " + options.replay).c_str());
        return;
    }
    if (!options.record.empty()) {
        tape.Record();
    }
    const bool taped = !options.record.empty() || !options.replay.empty();
    const bool timed = !taped && options.probeShare;
    if (timed) {
        tape.Time();
    }
    tape.Attach(taped || timed);
    const uint64_t warm = PlayDigest();
    const std::map<const zavAI *, zavVec3> places = EnemyPlaces();
    InstructionCounter instructions;
    ProbeTape::Clock::duration tickTime{};
    instructions.Start();
    for (auto _ : st) {
        if (!timed) {
            TickOnce();
            continue;
        }
        const ProbeTape::Clock::time_point t0 = ProbeTape::Clock::now();
        TickOnce();
        tickTime += ProbeTape::Clock::now() - t0;
    }
    const uint64_t counted = instructions.Stop();
    tape.Attach(false);
    if (timed && tickTime.count() > 0) {
        const double share = static_cast<double>(tape.ProbeTime().count()) / static_cast<double>(tickTime.count());
        char line[200];
        std::snprintf(line, sizeof(line),
                      "probe share %s: %.4f of the tick in the model's answers; the tick over the tick less them "
                      "%.3fx (one run)",
                      arenaName.c_str(), share, share < 1.0 ? 1.0 / (1.0 - share) : 0.0);
        E().shareLines.push_back(line);
    }
    if (taped) {
        if (!options.record.empty() && !tape.Save(options.record)) {
            st.SkipWithError(("could not write " + options.record).c_str());
        }
        char line[160];
        std::snprintf(line, sizeof(line), "probe tape %s: %s %zu answers%s", arenaName.c_str(),
                      options.record.empty() ? "replayed" : "recorded",
                      options.record.empty() ? tape.Replayed() : tape.Answers(),
                      tape.RanOut() ? ", RAN OUT: the replay played another game" : "");
        E().tapeLines.push_back(line);
    }
    char digest[64];
    std::snprintf(digest, sizeof(digest), "%016llx %016llx", static_cast<unsigned long long>(warm),
                  static_cast<unsigned long long>(PlayDigest()));
    E().digests[arenaName] = digest;
    if (instructions.Available()) {
        st.counters["instructions"] = static_cast<double>(counted) / static_cast<double>(st.iterations());
    } else {
        E().notCounted = instructions.Why();
    }
    st.counters["objects"] = CountObjects();
    st.counters["effects"] = CountEffects();
    st.counters["trails"] = CountTrails();
    st.counters["threads"] = scriptManager.NumScriptThreads();
    st.counters["enemies"] = n;
    int seeing = 0;
    st.counters["engaged"] = CountEngaged(places, seeing);
    st.counters["seeing"] = seeing;
    st.SetLabel(std::string(ARENA_KIND_TABLE[kind].name) + " arena");
    E().arenaMap.clear();  // the next run starts its arena afresh
}

// --- The scene's frame (null GL) ---

// The arena at 256 enemies drawn as the main loop draws it, through the
// render state with its caches (1) or the same state built without (0).
void BM_SceneFrame(benchmark::State &st) {
    const bool cached = st.range(0) != 0;
    UseNullGL();
    if (!EnterArena(SCENE_ENEMIES)) {
        st.SkipWithError("the arena did not load");
        return;
    }
    zavRHIState *const saved = rhiState;
    rhiState = cached ? saved : rhiStateNoCache;
    gameLocal.Draw();  // first frame after a switch settles the caches
    zavPurge(&g_heapAuto);
    NullGL::Reset();
    for (auto _ : st) {
        gameLocal.Draw();
        zavPurge(&g_heapAuto);
    }
    rhiState = saved;
    const double frames = static_cast<double>(st.iterations());
    st.counters["gl/frame"] = static_cast<double>(NullGL::Total()) / frames;
    st.counters["state/frame"] = static_cast<double>(NullGL::StateCalls()) / frames;
    st.counters["draws/frame"] = static_cast<double>(NullGL::DrawCalls()) / frames;
    st.SetLabel(cached ? "caches on" : "caches off");
}

// After the usual table: the figures against their targets.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // A repeated benchmark is reported by its median, with the
            // spread of its repetitions beside it.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    Result &r = m_results[run.run_name.str()];
                    r.cpuTime = run.GetAdjustedCPUTime();
                    r.realTime = run.GetAdjustedRealTime();
                }
                continue;
            }
            Result &r = m_results[run.benchmark_name()];
            r.cpuTime = run.GetAdjustedCPUTime();
            r.realTime = run.GetAdjustedRealTime();
            r.minReal = r.repetitions == 0 ? r.realTime : std::min(r.minReal, r.realTime);
            r.maxReal = r.repetitions == 0 ? r.realTime : std::max(r.maxReal, r.realTime);
            r.repetitions++;
            r.unit = run.time_unit;
            for (const auto &c : run.counters) {
                r.counters[c.first] = c.second.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nFigures and goals\n");
        if (const Result *r = Find("BM_StartToFirstFrame")) {
            std::printf("  %-42s %9.2f ms  (median of the runs; the goals are the ratios below)\n",
                        "exec to first frame, no movie", r->counters.at("ms"));
            if (E().startOverFloor > 0.0) {
                Line("start, no movie / platform floor", E().startOverFloor, "x", "<= 1.5x",
                     E().startOverFloor <= START_OVER_FLOOR_GOAL);
            }
            if (E().startOverAgainst > 0.0) {
                std::printf("  the build against: %s\n", E().against.c_str());
                Line("start, no movie / the build against", E().startOverAgainst, "x", "<= 0.5x",
                     E().startOverAgainst <= START_OVER_AGAINST_GOAL);
            }
            if (E().startOverFloor <= 0.0 || E().startOverAgainst <= 0.0) {
                std::printf(
                    "  start-up: a goal not judged: give --startup_floor and --startup_against=<ce8a606's "
                    "build folder>\n");
            }
        }
        bool mapLoads = false;
        for (const auto &entry : m_results) {
            if (entry.first.rfind("BM_MapLoad/", 0) == 0) {
                // Wall time: the driver's work on the upload counts too.
                const double toMs = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                    benchmark::GetTimeUnitMultiplier(entry.second.unit);
                const double ms = entry.second.realTime * toMs;
                const std::string map = entry.first.substr(11, entry.first.find("/iterations") - 11);
                std::printf("  %-42s %9.2f ms\n", ("map load " + map).c_str(), ms);
                mapLoads = true;
                if (entry.second.repetitions > 1) {
                    std::printf("  %-42s %9.2f - %.2f ms over %d repetitions (the line above: their median)\n", "",
                                entry.second.minReal * toMs, entry.second.maxReal * toMs, entry.second.repetitions);
                }
            }
        }
        if (mapLoads) {
            std::printf(
                "  map loads: no verdict in one build's run; the goal, reloads no slower than the named "
                "build, is judged by bench/sideBySide.py map-reload\n");
        }
        // Per arena: each count's tick, then the per-enemy cost at 1024
        // against 64. No verdicts here: arenas after the first in a process
        // play other games, and one run is one sample (tickRuns.py gives them).
        bool ticks = false;
        std::map<int, double> perActor64;  // by arena kind
        for (int kind = 0; kind < ARENA_KINDS; kind++) {
            const char *arenaName = ARENA_KIND_TABLE[kind].name;
            for (int n : ENEMY_COUNTS) {
                const Result *r = Find(std::string(ARENA_KIND_TABLE[kind].benchmark) + "/" + std::to_string(n) +
                                       "/iterations:" + std::to_string(TICK_RUNS));
                if (r == nullptr) {
                    continue;
                }
                ticks = true;
                const double us = Us(*r);
                const double perActor = us / n;
                const auto in = r->counters.find("instructions");
                std::printf(
                    "  game tick, %4d enemies, %-7s arena %9.1f us/tick  %6.2f us/actor  %4g engaged  %4g seeing  "
                    "%.0f instructions/tick  (%g objects, %g effects, %g trails, %g threads)\n",
                    n, arenaName, us, perActor, r->counters.at("engaged"), r->counters.at("seeing"),
                    in != r->counters.end() ? in->second : 0.0, r->counters.at("objects"), r->counters.at("effects"),
                    r->counters.at("trails"), r->counters.at("threads"));
                if (n == 64) {
                    perActor64[kind] = perActor;
                }
                // At 64 the engaged arena is the scaled one (the demo's sight
                // already covers a side of 2048), so it is not run twice.
                if (n == 1024) {
                    const auto base = perActor64.find(kind == ARENA_ENGAGED ? ARENA_SCALED : kind);
                    if (base != perActor64.end()) {
                        std::printf("  %-42s %9.2f x   (one run; a figure, not a goal)\n",
                                    (std::string("per-enemy cost 1024 / 64, ") + arenaName + " arena").c_str(),
                                    perActor / base->second);
                    }
                }
            }
        }
        if (ticks) {
            if (!E().notCounted.empty()) {
                std::printf("  instructions not counted on this machine (%s)\n", E().notCounted.c_str());
            }
            std::printf(
                "  the tick's verdicts: bench/game/tickRuns.py (repeated runs, each arena in its own process)\n");
        }
        for (const std::string &line : E().tapeLines) {
            std::printf("  %s\n", line.c_str());
        }
        for (const std::string &line : E().shareLines) {
            std::printf("  %s\n", line.c_str());
        }
        for (const auto &d : E().digests) {
            std::printf("  play digest %-14s %s  (after the two seconds, after the measured ticks)\n", d.first.c_str(),
                        d.second.c_str());
        }
        const Result *on = Find("BM_SceneFrame/1/iterations:" + std::to_string(FRAME_RUNS));
        const Result *off = Find("BM_SceneFrame/0/iterations:" + std::to_string(FRAME_RUNS));
        if (on != nullptr && off != nullptr) {
            const double usOn = Us(*on);
            const double usOff = Us(*off);
            std::printf("  scene frame, caches on    %9.1f us  %8.0f GL calls  %7.0f state  %6.0f draws\n", usOn,
                        on->counters.at("gl/frame"), on->counters.at("state/frame"), on->counters.at("draws/frame"));
            std::printf("  scene frame, caches off   %9.1f us  %8.0f GL calls  %7.0f state  %6.0f draws\n", usOff,
                        off->counters.at("gl/frame"), off->counters.at("state/frame"), off->counters.at("draws/frame"));
            const double stateOff = off->counters.at("state/frame");
            const double removed = stateOff > 0 ? 100.0 * (1.0 - on->counters.at("state/frame") / stateOff) : 0.0;
            std::printf("  %-42s %9.1f %%  (a figure, not a goal)\n", "state calls the caches remove", removed);
        }
        std::fflush(stdout);
    }

private:
    struct Result {
        double cpuTime = 0.0;  // per iteration, in unit
        double realTime = 0.0;
        double minReal = 0.0;  // over the repetitions
        double maxReal = 0.0;
        int repetitions = 0;
        benchmark::TimeUnit unit = benchmark::kNanosecond;
        std::map<std::string, double> counters;
    };

    const Result *Find(const std::string &name) const {
        for (const auto &entry : m_results) {
            if (entry.first.rfind(name, 0) == 0) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    // CPU time per iteration.
    static double Ms(const Result &r) {
        return r.cpuTime * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
               benchmark::GetTimeUnitMultiplier(r.unit);
    }
    static double Us(const Result &r) { return Ms(r) * 1000.0; }
    static void Line(const char *what, double value, const char *unit, const char *target, bool holds) {
        std::printf("  %-42s %9.2f %-3s target %-16s %s\n", what, value, unit, target, holds ? "holds" : "MISSED");
    }

    std::map<std::string, Result> m_results;
};

}  // namespace

int main(int argc, char **argv) {
    const StartupOptions startup = TakeStartupOptions(argc, argv);
    TakeTickOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::string firstOnly = Options().firstOnly;
    // Before this process grows: the runs fork it.
    if (firstOnly.empty() && startup.wanted && !MeasureStartup(startup)) {
        return 1;
    }
    if (!Start()) {
        std::fprintf(stderr, "the program did not start; its log:\n");
        PrintProgramLog(E().runDir);
        return 1;
    }
    if (!firstOnly.empty()) {
        // One map's first load, wall time: the driver's work on the upload counts too.
        const auto begin = std::chrono::steady_clock::now();
        const bool loaded = EnterMap(firstOnly.c_str());
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - begin;
        if (loaded) {
            std::printf("%s%.3f\n", FIRST_LOAD_LINE, ms.count());
        }
        std::fflush(stdout);
        EndInProcess(loaded ? 0 : 1);
    }
    // In this order: the loads on the real GL, then the rest on the null one.
    if (startup.wanted) {
        benchmark::RegisterBenchmark("BM_StartToFirstFrame", BM_StartToFirstFrame)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string &map : E().maps) {
        // A first load happens once a process: each sample is one fresh
        // process, five of them.
        Repeated(benchmark::RegisterBenchmark(("BM_MapLoad/first/" + map).c_str(), BM_MapFirstLoad, map)
                     ->Unit(benchmark::kMillisecond)
                     ->UseManualTime()
                     ->Iterations(1),
                 5);
        // The loads that follow are repeated here, interleaved when the
        // command line asks for it (--benchmark_enable_random_interleaving).
        Repeated(benchmark::RegisterBenchmark(("BM_MapLoad/again/" + map).c_str(), BM_MapLoad, map)
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(4),
                 5);
    }
    // The fixed arena first, then the scaled and the engaged ones; the
    // engaged one at 16 and 64 is the scaled one (same games), so it runs
    // only at 256 and 1024.
    for (int kind = 0; kind < ARENA_KINDS; kind++) {
        benchmark::internal::Benchmark *tick =
            benchmark::RegisterBenchmark(ARENA_KIND_TABLE[kind].benchmark, BM_GameTick, ArenaKind(kind));
        for (int n : ENEMY_COUNTS) {
            if (kind != ARENA_ENGAGED || n >= 256) {
                tick->Arg(n);
            }
        }
        tick->Iterations(TICK_RUNS)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_SceneFrame", BM_SceneFrame)
        ->Arg(1)
        ->Arg(0)
        ->Iterations(FRAME_RUNS)
        ->Unit(benchmark::kMicrosecond);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    EndInProcess(0);
}

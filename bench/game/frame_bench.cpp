// The frame on a software renderer: the assembled program shows the hub at
// 1280 x 720 on llvmpipe (two rasterizer threads unless LP_NUM_THREADS says
// otherwise), after its opening shot, and plays a camera path through it: a
// full turn in the hall, a walk through the courtyard door and across the
// courtyard, a full turn there looking up at the sky, and a walk down into
// the courtyard's pool with a full turn on its floor under the water, looking
// up at the surface. Each frame places
// the player, runs one game tick and draws the session's frame (clear, scene,
// HUD, console, swap) and a glFinish, so the rasterizer's work is inside the
// time. No step depends on the clock: every run draws the same frames.
//
// Printed: the frame's p50, p90 and p99 over the path, and over its frames
// under water (the view in the pool, its tint drawn); the same with the
// world alone (the floor the other passes stand on); then, along the path
// again, what each pass costs (the time with the rasterizer made to finish
// before and after it, and the CPU time of the rasterizer's threads in it)
// with the fragments rasterized (shader invocations) and the samples that
// passed the depth test, each also per pixel of the window, the draw calls it
// made, and the samples passed on the frames under water apart (counts that
// the machine's load does not move); then each pass's share: the path's
// percentiles with the pass and without it, each frame drawn both ways in
// turn; and PNGs of frames on the path, to compare two builds.
//
//   ./bench_game_frame_bench
//   ./bench_game_frame_bench --benchmark_filter=BM_Frame   # the frame only
//   ./bench_game_frame_bench --benchmark_filter=BM_Without  # each pass's share: the path with it and without
//   bench/sideBySide.py frame-p99 this=... base=...     # the p99 goal, against a named build
//   ZAV_FRAME_SHOT=/tmp/hub ./bench_game_frame_bench   # /tmp/hub-000.png ... every 20th frame
//   ZAV_FRAME_COMMANDS="r_bloom 1; r_fxaa 1" ./bench_game_frame_bench   # other settings
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/gameLocal.h"
#include "game/view/camera.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "math/mathlib.h"
#include "platform/sdl/systemSDL.h"
#include "program/wiring.h"
#include "renderer/image.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"
#include "startInProcess.h"
#include "support/scratchDir.h"

#ifndef GL_FRAGMENT_SHADER_INVOCATIONS_ARB
#define GL_FRAGMENT_SHADER_INVOCATIONS_ARB 0x82F4
#endif

namespace {

using Clock = std::chrono::steady_clock;

const int OPENING_TICKS = 240 + 360 + 90;  // the hub's opening shot handed back, and some over
const float TILE = 128.0f;                 // the map builder's tile
const float PI_F = 3.1415927f;

// A point of the path: the feet at (column, row) of the hub's tile rows (from
// the top), the view's yaw (0 north, pi / 2 east) and pitch (negative up),
// reached in frames from the point before.
struct pathPoint_s {
    float column, row, yaw, pitch;
    int frames;
};

const pathPoint_s PATH[] = {
    {2.5f, 6.5f, 0.0f, 0.0f, 0},                        // the player's start in the hall
    {2.5f, 6.5f, 2.0f * PI_F, 0.0f, 180},               // a full turn
    {7.3f, 3.5f, 2.0f * PI_F + 0.5f * PI_F, 0.0f, 80},  // to the courtyard door
    {10.1f, 3.5f, 2.5f * PI_F, -0.3f, 40},              // through it
    {9.6f, 7.3f, 3.0f * PI_F, -0.3f, 60},               // along the courtyard's west side
    {15.5f, 7.4f, 2.5f * PI_F, -0.3f, 80},              // along its south side
    {15.5f, 7.4f, 4.5f * PI_F, -0.5f, 180},             // a full turn, looking up
    {13.5f, 5.0f, 4.0f * PI_F, -0.2f, 60},              // down into the pool, under its water
    {13.5f, 5.0f, 6.0f * PI_F, -0.4f, 120},             // a full turn on its floor, looking up at the surface
};

struct pathView_s {
    zavVec3 feet;
    float yaw, pitch;
};

int PathFrames() {
    int n = 0;
    for (const pathPoint_s &p : PATH) {
        n += p.frames;
    }
    return n;
}

// The path's frame i (0 .. PathFrames() - 1): a straight line between points.
pathView_s PathView(int i) {
    const int count = static_cast<int>(sizeof(PATH) / sizeof(PATH[0]));
    for (int k = 1; k < count; k++) {
        const pathPoint_s &a = PATH[k - 1];
        const pathPoint_s &b = PATH[k];
        if (i >= b.frames) {
            i -= b.frames;
            continue;
        }
        const float t = static_cast<float>(i + 1) / static_cast<float>(b.frames);
        auto mix = [t](float x, float y) { return x + (y - x) * t; };
        // Rows count from the top, the map's y from the bottom of its 13 rows.
        return {zavVec3(mix(a.column, b.column) * TILE, (13.0f - mix(a.row, b.row)) * TILE, 0.0f), mix(a.yaw, b.yaw),
                mix(a.pitch, b.pitch)};
    }
    const pathPoint_s &last = PATH[count - 1];
    return {zavVec3(last.column * TILE, (13.0f - last.row) * TILE, 0.0f), last.yaw, last.pitch};
}

struct Engine {
    bool started = false;
    bool inHub = false;
    std::string runDir;
};

Engine &E() {
    static Engine engine;
    return engine;
}

void TickOnce() {
    session.m_ticksThisFrame = 1;
    gameLocal.Tick();
    Action_EndTick();
    zavPurge(&g_heapAuto);
}

bool Start() {
    Engine &e = E();
    if (e.started) {
        return true;
    }
    if (!StartInProcess("zavframebench", "2", e.runDir)) {
        return false;
    }
    e.started = true;
    return true;
}

// The hub after its opening shot, started as the title menu's "New game"
// starts it, every generator from a fixed seed: the same moment in every run
// and every build.
bool EnterHub() {
    Engine &e = E();
    if (e.inHub) {
        return true;
    }
    hubManager.StartNewGame();
    for (int i = 0; i < 10 && runState.PendingState() != 0; i++) {
        TickOnce();
    }
    if (runState.GameState() != GS_LEVEL || std::strcmp(hubTable.CurrentMapName().c_str(), "maps/hub.map") != 0) {
        return false;
    }
    zavMath::SetRawSeed(12345);
    runState.Reseed(12345);
    std::srand(12345);
    for (int i = 0; i < OPENING_TICKS; i++) {
        TickOnce();
    }
    e.inHub = !camera.Active();
    if (const char *commands = getenv("ZAV_FRAME_COMMANDS")) {
        Cmd_Execute(commands);
    }
    return e.inHub;
}

// The player put at the path's frame i, then one game tick.
void PlacePlayer(int i) {
    const pathView_s v = PathView(i);
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn != nullptr) {
        zavSector *sector = world.FindSector(nullptr, v.feet + zavVec3(0.0f, 0.0f, 1.0f));
        const float floor = sector != nullptr ? Sector_FloorHeight(sector, v.feet.x, v.feet.y) : 0.0f;
        // The pawn faces its yaw + pi; the view takes its yaw and pitch.
        pawn->PlaceAt(zavVec3(v.feet.x, v.feet.y, floor), v.yaw - PI_F, sector);
        pawn->SetPitch(v.pitch);
    }
    TickOnce();
}

// The player's view is under water (its tint drawn over the window).
bool ViewUnderWater() {
    zavPuppet *pawn = levelPawn.Puppet();
    return pawn != nullptr && pawn->GetWaterLevel() == WLT_UNDER;
}

// One frame as the session draws it, finished by the rasterizer; the
// session's clear and the swap may be left out (to time them).
void DrawFrame(bool clear = true, bool swap = true) {
    if (clear) {
        sessionHost->ClearFrame();
    }
    sessionGame->Draw();
    console->Draw();
    if (swap) {
        sessionHost->EndFrame();
    }
    rhiState->Finish();
    zavPurge(&g_heapAuto);
}

// CPU time, in ms, that the driver's rasterizer threads ("llvmpipe-N") have
// run so far: what the frame costs in work, whatever else the machine runs.
double RasterizerCpuMs() {
    double ns = 0.0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0.0;
    }
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) != 0) {
            continue;
        }
        std::ifstream sched(task + "/schedstat");
        double running = 0.0;
        sched >> running;
        ns += running;
    }
    closedir(dir);
    return ns / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The frame drawn at the player's place, written to <prefix>-<frame>.png.
void WriteShot(const char *prefix, int frame) {
    char name[512];
    std::snprintf(name, sizeof(name), "%s-%03d.png", prefix, frame);
    sessionHost->ClearFrame();
    sessionGame->Draw();
    console->Draw();
    zavImage image;
    image.ReadScreen();
    FILE *f = std::fopen(name, "wb");
    if (f == nullptr || !image.WritePNG(f)) {
        std::printf("could not write %s\n", name);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    sessionHost->EndFrame();
}

// --- Per pass: a mark at each boundary of the scene's sequence ---

// The segments of a frame, in order. "world" is the fog background and the
// opaque surfaces of the world's meshes and the actors; "translucent world"
// their translucent and water surfaces, drawn after the sky.
enum Segment {
    SEG_CLEAR,  // the session's clear, up to the scene's first pass
    SEG_PREPARE,
    SEG_WORLD,
    SEG_SKY,
    SEG_TRANSLUCENT,  // after the sky, up to the light scatter source
    SEG_SCATTER_SOURCE,
    SEG_SHADOWS,  // the actors' simple shadows, between the scatter source and the effects
    SEG_EFFECTS,
    SEG_TRAILS,
    SEG_FLARES,
    SEG_WATER,
    SEG_VIEWMODELS,  // the first-person weapon, between water and post-processing
    SEG_POST,
    SEG_DEBUG,
    SEG_STATS,
    SEG_HUD,   // after the scene: HUD, automap, fades, menus, console
    SEG_SWAP,  // the swap
    SEG_COUNT
};

const char *const SEGMENT_NAMES[SEG_COUNT] = {"clear",
                                              "prepare",
                                              "fog + opaque world",
                                              "sky",
                                              "translucent world",
                                              "light scatter source",
                                              "shadows",
                                              "effects",
                                              "trails",
                                              "flares",
                                              "water",
                                              "view weapon",
                                              "post-processing",
                                              "debug",
                                              "stats",
                                              "HUD, console",
                                              "swap"};

struct Meter {
    bool on = false;
    bool counts = false;  // the driver counts fragment shader invocations
    bool passes = false;  // samples passed are free to count (the world's cells ask none)
    GLuint query = 0;
    GLuint passedQuery = 0;
    int open = -1;
    Clock::time_point since;
    uint32_t drawsSince = 0;
    double ms[SEG_COUNT] = {};
    double rasterMs[SEG_COUNT] = {};  // the rasterizer threads' CPU time
    double rasterSince = 0.0;
    double fragments[SEG_COUNT] = {};
    double passed[SEG_COUNT] = {};
    double draws[SEG_COUNT] = {};
    double covered = 0.0;  // pixels the opaque world drew, summed over the frames

    // Ends the open segment (finishing the rasterizer's work) and opens seg.
    void Mark(int seg) {
        if (!on) {
            return;
        }
        rhiState->Finish();
        const Clock::time_point now = Clock::now();
        const uint32_t draws_ = rhiState->GetStats().drawCalls;
        const double raster = RasterizerCpuMs();
        if (open >= 0) {
            ms[open] += std::chrono::duration<double, std::milli>(now - since).count();
            rasterMs[open] += raster - rasterSince;
            // The swap starts the driver's count again.
            draws[open] += draws_ >= drawsSince ? draws_ - drawsSince : draws_;
            if (counts) {
                zavGL::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
                GLuint64 n = 0;
                zavGL::glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
                fragments[open] += static_cast<double>(n);
            }
            if (passes) {
                zavGL::glEndQuery(GL_SAMPLES_PASSED);
                GLuint64 n = 0;
                zavGL::glGetQueryObjectui64v(passedQuery, GL_QUERY_RESULT, &n);
                passed[open] += static_cast<double>(n);
            }
        }
        open = seg;
        if (seg >= 0 && counts) {
            zavGL::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
        }
        if (seg >= 0 && passes) {
            zavGL::glBeginQuery(GL_SAMPLES_PASSED, passedQuery);
        }
        drawsSince = rhiState->GetStats().drawCalls;
        rasterSince = raster;
        since = Clock::now();
    }
};

Meter g_meter;
zavScenePasses g_real;

// The pixels whose depth is no longer the cleared one: those the opaque
// world covers, the floor of what it can shade.
double CoveredPixels() {
    static std::vector<float> depth;
    depth.resize(static_cast<size_t>(START_WIDTH) * START_HEIGHT);
    zavGL::glReadPixels(0, 0, START_WIDTH, START_HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return static_cast<double>(std::count_if(depth.begin(), depth.end(), [](float d) { return d < 1.0f; }));
}

template <Segment S, zavScenePassFn zavScenePasses::*Member>
void Measured(zavRenderScene &scene, const zavRenderView &view) {
    if (S == SEG_SKY && g_meter.on) {
        g_meter.Mark(-1);  // the read-back outside every segment
        g_meter.covered += CoveredPixels();
    }
    g_meter.Mark(S);
    if (g_real.*Member != nullptr) {
        (g_real.*Member)(scene, view);
    }
    // What follows each pass, up to the next mark.
    switch (S) {
        case SEG_PREPARE:
            g_meter.Mark(SEG_WORLD);
            break;
        case SEG_SCATTER_SOURCE:
            g_meter.Mark(SEG_SHADOWS);
            break;
        case SEG_SKY:
            g_meter.Mark(SEG_TRANSLUCENT);
            break;
        case SEG_WATER:
            g_meter.Mark(SEG_VIEWMODELS);
            break;
        case SEG_STATS:
            g_meter.Mark(SEG_HUD);
            break;
        default:
            g_meter.Mark(-1);
            break;
    }
}

void InstallMeter() {
    g_real = renderScene.Passes();
    zavScenePasses p = g_real;
    p.prepare = Measured<SEG_PREPARE, &zavScenePasses::prepare>;
    p.lightScatterSource = Measured<SEG_SCATTER_SOURCE, &zavScenePasses::lightScatterSource>;
    p.sky = Measured<SEG_SKY, &zavScenePasses::sky>;
    p.effects = Measured<SEG_EFFECTS, &zavScenePasses::effects>;
    p.trails = Measured<SEG_TRAILS, &zavScenePasses::trails>;
    p.lensFlares = Measured<SEG_FLARES, &zavScenePasses::lensFlares>;
    p.water = Measured<SEG_WATER, &zavScenePasses::water>;
    p.postProcess = Measured<SEG_POST, &zavScenePasses::postProcess>;
    p.debugDraws = Measured<SEG_DEBUG, &zavScenePasses::debugDraws>;
    p.statistics = Measured<SEG_STATS, &zavScenePasses::statistics>;
    renderScene.SetPasses(p);
    // The world's cells ask occlusion queries of their own (samples passed);
    // a fragment count is another target and does not disturb them.
    zavGL::glGenQueries(1, &g_meter.query);
    while (zavGL::glGetError() != GL_NO_ERROR) {
    }
    zavGL::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, g_meter.query);
    zavGL::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    g_meter.counts = zavGL::glGetError() == GL_NO_ERROR;
    zavGL::glGenQueries(1, &g_meter.passedQuery);
    g_meter.passes = !RenderScene_UseOcclusionQuery();
    g_meter.on = true;
}

void RemoveMeter() {
    renderScene.SetPasses(g_real);
    zavGL::glDeleteQueries(1, &g_meter.query);
    zavGL::glDeleteQueries(1, &g_meter.passedQuery);
    g_meter.on = false;
}

// Plays the path, one timed frame a step, and prints its percentiles.
void PlayPath(benchmark::State &st, const char *label) {
    if (!EnterHub()) {
        st.SkipWithError("the hub did not open on the player's view");
        return;
    }
    for (int i = 0; i < 10; i++) {
        PlacePlayer(0);
        DrawFrame();  // programs, textures and targets made before timing
    }
    const char *shots = getenv("ZAV_FRAME_SHOT");
    std::vector<double> ms;
    std::vector<double> underMs;  // the frames whose view is under water (its tint drawn)
    const double raster0 = RasterizerCpuMs();
    int frame = 0;
    for (auto _ : st) {
        PlacePlayer(frame);
        const bool under = ViewUnderWater();
        if (shots != nullptr && frame % 20 == 0) {
            WriteShot(shots, frame);
        }
        frame++;
        const Clock::time_point t0 = Clock::now();
        DrawFrame();
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        st.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        if (under) {
            underMs.push_back(took);
        }
    }
    const double rasterPerFrame = (RasterizerCpuMs() - raster0) / static_cast<double>(ms.size());
    st.counters["raster_cpu_ms"] = rasterPerFrame;
    st.counters["p50_ms"] = Percentile(ms, 0.5);
    st.counters["p90_ms"] = Percentile(ms, 0.9);
    st.counters["p99_ms"] = Percentile(ms, 0.99);
    std::printf("%s: p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  min %.2f  max %.2f  (%zu frames, LP_NUM_THREADS=%s)\n",
                label, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), Percentile(ms, 0.0),
                Percentile(ms, 1.0), ms.size(), getenv("LP_NUM_THREADS") != nullptr ? getenv("LP_NUM_THREADS") : "?");
    std::printf("rasterizer threads' CPU: %.2f ms a frame\n", rasterPerFrame);
    if (!underMs.empty()) {
        st.counters["under_water_p90_ms"] = Percentile(underMs, 0.9);
        std::printf("%s, under water: p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  (%zu frames)\n", label,
                    Percentile(underMs, 0.5), Percentile(underMs, 0.9), Percentile(underMs, 0.99), underMs.size());
    }
}

void BM_Frame(benchmark::State &st) { PlayPath(st, "frame"); }

// The floor: the same path with the scene's world (fog background, world,
// actors, their shadows, the view weapon) and the session's clear, HUD and
// swap, every other pass of the scene left out.
void BM_WorldOnly(benchmark::State &st) {
    const zavScenePasses real = renderScene.Passes();
    zavScenePasses world;
    world.prepare = real.prepare;
    renderScene.SetPasses(world);
    PlayPath(st, "world only");
    renderScene.SetPasses(real);
}

// --- Per pass: the frame with it and without it ---

// A part of the frame that can be left out: a pass of the scene's table, a
// variable that turns it off, or the session's clear or swap.
struct passCut_s {
    const char *name;
    zavScenePassFn zavScenePasses::*pass;  // null when not a scene pass
    const char *cvar;                      // set to "0" while left out
    bool clear, swap;
};

const passCut_s CUTS[] = {
    {"clear", nullptr, nullptr, true, false},
    {"shadows", nullptr, "r_simpleactorshadows", false, false},
    {"sky", &zavScenePasses::sky, nullptr, false, false},
    {"effects", &zavScenePasses::effects, nullptr, false, false},
    {"trails", &zavScenePasses::trails, nullptr, false, false},
    {"flares", &zavScenePasses::lensFlares, nullptr, false, false},
    {"water", &zavScenePasses::water, nullptr, false, false},
    {"light scatter source", &zavScenePasses::lightScatterSource, nullptr, false, false},
    {"post-processing", &zavScenePasses::postProcess, nullptr, false, false},
    {"HUD", nullptr, "g_drawhud", false, false},
    {"swap", nullptr, nullptr, false, true},
};

// Leaves the part out (on) or puts it back.
void Cut(const passCut_s &cut, bool on, const zavScenePasses &real, std::string &saved) {
    if (cut.pass != nullptr) {
        zavScenePasses p = real;
        if (on) {
            p.*cut.pass = nullptr;
        }
        renderScene.SetPasses(p);
    }
    if (cut.cvar != nullptr) {
        if (zavCvar *v = Cvar_Find(cut.cvar)) {
            if (on) {
                saved = v->GetString();
                v->Set("0");
            } else {
                v->Set(saved.c_str());
            }
        }
    }
}

// Plays the path once, each frame drawn whole and without the part, in
// turn (which comes first swapped every frame, so both meet the same spell
// of load and neither always finds the caches warm), and prints both
// percentiles; the difference is the part's share of the frame.
void BM_Without(benchmark::State &st, int which) {
    const passCut_s &cut = CUTS[which];
    if (!EnterHub()) {
        st.SkipWithError("the hub did not open on the player's view");
        return;
    }
    for (int i = 0; i < 10; i++) {
        PlacePlayer(0);
        DrawFrame();
    }
    const zavScenePasses real = renderScene.Passes();
    std::string saved;
    std::vector<double> whole, without;
    int frame = 0;
    for (auto _ : st) {
        PlacePlayer(frame);
        for (int k = 0; k < 2; k++) {
            const bool cutNow = ((frame + k) & 1) != 0;
            Cut(cut, cutNow, real, saved);
            const Clock::time_point t0 = Clock::now();
            DrawFrame(!(cutNow && cut.clear), !(cutNow && cut.swap));
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            Cut(cut, false, real, saved);
            (cutNow ? without : whole).push_back(took);
            if (!cutNow) {
                st.SetIterationTime(took / 1000.0);
            }
        }
        frame++;
    }
    // Without a swap the next frame would draw over this one's leftovers.
    sessionHost->EndFrame();
    const double p90 = Percentile(whole, 0.9) - Percentile(without, 0.9);
    st.counters["p90_whole_ms"] = Percentile(whole, 0.9);
    st.counters["p90_without_ms"] = Percentile(without, 0.9);
    st.counters["p90_share_ms"] = p90;
    std::printf(
        "without %-20s p50 %.2f / %.2f  p90 %.2f / %.2f  p99 %.2f / %.2f ms (whole / without): p90 share %.2f ms\n",
        cut.name, Percentile(whole, 0.5), Percentile(without, 0.5), Percentile(whole, 0.9), Percentile(without, 0.9),
        Percentile(whole, 0.99), Percentile(without, 0.99), p90);
}

void BM_Passes(benchmark::State &st) {
    if (!EnterHub()) {
        st.SkipWithError("the hub did not open on the player's view");
        return;
    }
    PlacePlayer(0);
    DrawFrame();
    InstallMeter();
    const Meter fresh;
    std::copy(fresh.ms, fresh.ms + SEG_COUNT, g_meter.ms);
    std::copy(fresh.rasterMs, fresh.rasterMs + SEG_COUNT, g_meter.rasterMs);
    std::copy(fresh.fragments, fresh.fragments + SEG_COUNT, g_meter.fragments);
    std::copy(fresh.draws, fresh.draws + SEG_COUNT, g_meter.draws);
    std::copy(fresh.passed, fresh.passed + SEG_COUNT, g_meter.passed);
    g_meter.covered = 0.0;
    g_meter.open = -1;
    int frames = 0;
    // The frames under water apart: the path's slowest, their tint over the whole window.
    int underFrames = 0;
    double passedUnder[SEG_COUNT] = {};
    for (auto _ : st) {
        PlacePlayer(frames);
        const bool under = ViewUnderWater();
        double passedBefore[SEG_COUNT];
        std::copy(g_meter.passed, g_meter.passed + SEG_COUNT, passedBefore);
        g_meter.Mark(SEG_CLEAR);
        sessionHost->ClearFrame();
        sessionGame->Draw();
        console->Draw();
        g_meter.Mark(SEG_SWAP);
        sessionHost->EndFrame();
        g_meter.Mark(-1);
        zavPurge(&g_heapAuto);
        frames++;
        if (under) {
            underFrames++;
            for (int s = 0; s < SEG_COUNT; s++) {
                passedUnder[s] += g_meter.passed[s] - passedBefore[s];
            }
        }
    }
    RemoveMeter();
    // rasterized: llvmpipe's fragment shader invocations, counted for each
    // 4 x 4 block before its compiled fragment function runs, which tests
    // depth first: a hidden block counts in full and costs a fraction of a
    // shaded one (bench_rhi_hiddenQuad_bench), so the count is area
    // rasterized, not shading paid for. passed: the samples that passed the
    // depth and stencil tests, the ones that can reach the picture. raster
    // ms: the rasterizer threads' CPU time in the pass, what it cost them.
    const double pixels = static_cast<double>(START_WIDTH) * START_HEIGHT;
    std::printf("\n%-22s %9s %9s %11s %7s %11s %7s %6s %13s\n", "pass (finished alone)", "ms", "raster ms",
                "rasterized", "/pixel", "passed", "/pixel", "draws", "passed, under");
    double total = 0.0;
    double rasterTotal = 0.0;
    double rasterized = 0.0;
    double passed = 0.0;
    double passedUnderAll = 0.0;
    for (int s = 0; s < SEG_COUNT; s++) {
        const double ms = g_meter.ms[s] / frames;
        const double raster = g_meter.rasterMs[s] / frames;
        const double invoked = g_meter.fragments[s] / frames;
        const double through = g_meter.passed[s] / frames;
        const double under = underFrames > 0 ? passedUnder[s] / underFrames : 0.0;
        total += ms;
        rasterTotal += raster;
        rasterized += invoked;
        passed += through;
        passedUnderAll += under;
        std::printf("%-22s %9.3f %9.3f %11.0f %7.3f %11.0f %7.3f %6.0f %13.0f\n", SEGMENT_NAMES[s], ms, raster, invoked,
                    invoked / pixels, through, through / pixels, g_meter.draws[s] / frames, under);
        st.counters[SEGMENT_NAMES[s]] = ms;
    }
    std::printf("%-22s %9.3f %9.3f   (each pass finished before the next: more than one frame's time)\n", "sum", total,
                rasterTotal);
    st.counters["raster_cpu_ms"] = rasterTotal;
    // Figures, no verdict: the goal on the fragments is retired (the count is
    // not what the rasterizer pays for).
    if (g_meter.passes) {
        std::printf("samples passed per pixel of the window %.3f\n", passed / pixels);
        std::printf("samples passed per pixel of the window on the %d frames under water %.3f\n", underFrames,
                    passedUnderAll / pixels);
        std::printf("pixels the opaque world covers, per pixel of the window %.3f\n",
                    g_meter.covered / frames / pixels);
        st.counters["passed_per_pixel"] = passed / pixels;
    } else {
        std::printf("samples passed: not counted (the occlusion queries are on)\n");
    }
    if (!g_meter.counts) {
        std::printf("fragments rasterized: not counted (no shader invocation query)\n");
    } else {
        std::printf("fragments rasterized (shader invocations) per pixel of the window %.3f\n", rasterized / pixels);
        st.counters["rasterized_per_pixel"] = rasterized / pixels;
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!Start()) {
        std::fprintf(stderr, "the program did not start; its log:\n");
        PrintProgramLog(E().runDir);
        return 1;
    }
    benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
        ->Iterations(PathFrames())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WorldOnly", BM_WorldOnly)
        ->Iterations(PathFrames())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Passes", BM_Passes)->Iterations(PathFrames())->Unit(benchmark::kMillisecond);
    for (int i = 0; i < static_cast<int>(sizeof(CUTS) / sizeof(CUTS[0])); i++) {
        const std::string name = std::string("BM_Without/") + CUTS[i].name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Without, i)
            ->Iterations(PathFrames())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndInProcess(0);
}

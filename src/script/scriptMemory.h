// The scripts' memory budget: one total for every live allocation made for
// script code. It counts the script engine's own blocks (heap "script":
// compiled code, script objects, the arrays' storage, the selection lists)
// and the buffers of the script strings; what a script writes into an
// engine dictionary (GameVariables) is checked against what is left.
//
// What would pass the budget is refused where it is asked for: the array,
// string, selection list or dictionary call raises the script exception
// "Out of script memory" and leaves the container as it was, so the calling
// statement fails and the game goes on. What the engine allocates by itself
// for a script (a new script object, a handle) is let through; once that has
// taken the total past the budget, the line callback aborts the running call
// with a warning naming the script (zavScriptManager::LineCallback).
//
//   if (!zavScriptMemory::Fits(bytes)) return;   // exception already raised
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>

#include "script/scriptEngine.h"

class zavScriptMemory {
public:
    // Far above what the game's own scripts hold (a few MiB), far below the
    // memory of the machines the game runs on.
    static constexpr int64_t DEFAULT_BUDGET = int64_t(256) << 20;

    static int64_t Used() { return s_engineBytes + s_stringBytes; }
    static int64_t Budget() { return s_budget; }
    static bool OverBudget() { return Used() > s_budget; }
    // bytes more would stay within the budget (nothing is raised).
    static bool Within(int64_t bytes) { return Used() + bytes <= s_budget; }
    // Tests lower the budget; 0 puts DEFAULT_BUDGET back.
    static void SetBudget(int64_t bytes) { s_budget = bytes > 0 ? bytes : DEFAULT_BUDGET; }

    // True when bytes more fit in the budget, or when no script is running
    // (engine code sizes what it makes itself). Otherwise the script
    // exception is raised on the running context and false returned.
    static bool Fits(int64_t bytes);

    // The bookkeeping of the script heap and of the strings' buffers.
    static void AddEngineBytes(int64_t delta) { s_engineBytes += delta; }
    static void AddStringBytes(int64_t delta) { s_stringBytes += delta; }
    // After the script heap was purged.
    static void ClearEngineBytes() { s_engineBytes = 0; }

    // A whole cycle of the collector's steps: so many an object it holds,
    // and a few more (see CycleSteps).
    static constexpr uint64_t CYCLE_STEPS_PER_OBJECT = 10;
    static constexpr uint64_t CYCLE_STEPS_MORE = 64;
    // The most whole cycles one collection for the budget runs, and the most
    // steps its cycles after the first take in all (about a second): the
    // collector may free a chain a few objects a cycle.
    static constexpr unsigned COLLECT_CYCLES = 64;
    static constexpr uint64_t COLLECT_MORE_STEPS = uint64_t(1) << 22;

    // Garbage counts until the collector has run, so the budget collects
    // before it refuses: a whole cycle of the collector's steps, more while
    // bytes more would not fit and the last cycle freed something, in all at
    // most COLLECT_CYCLES times CycleSteps as it starts and at most
    // COLLECT_MORE_STEPS past the first; a quit stops it. At most once in a
    // call from engine code; a new call from engine code allows the next.
    static void CollectOnce(asIScriptEngine *engine, int64_t bytes);

    // The collector's steps, never a whole cycle in one go: a whole cycle
    // takes time that grows with the square of some shapes of garbage,
    // where its steps take a few for each object held. Runs steps until
    // stepsLeft are done (true) or, past the first minSteps, the clock
    // passes until (false); a quit signal, or *stop set by a step, stops
    // them at once (false).
    static bool CollectSteps(asIScriptEngine *engine, uint64_t &stepsLeft, unsigned minSteps,
                             std::chrono::steady_clock::time_point until, const bool *stop = nullptr);
    // The steps of a whole cycle over what the collector holds now.
    static uint64_t CycleSteps(asIScriptEngine *engine);
    static void BeginCall() { s_bCollected = false; }

private:
    // What the collector has freed or found to be garbage so far.
    static uint64_t Freed(asIScriptEngine *engine);

    static int64_t s_engineBytes;
    static int64_t s_stringBytes;
    static int64_t s_budget;
    static bool s_bCollected;
};

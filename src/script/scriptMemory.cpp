#include "script/scriptMemory.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "framework/str.h"
#include "platform/system.h"

int64_t zavScriptMemory::s_engineBytes = 0;
int64_t zavScriptMemory::s_stringBytes = 0;
int64_t zavScriptMemory::s_budget = zavScriptMemory::DEFAULT_BUDGET;
bool zavScriptMemory::s_bCollected = false;

void zavScriptMemory::CollectOnce(asIScriptEngine *engine, int64_t bytes) {
    if (s_bCollected || engine == nullptr) {
        return;
    }
    s_bCollected = true;
    // Whole cycles' steps, whatever the clock says, so what the budget
    // refuses does not hang on the load. How much of a chain of objects a
    // cycle frees depends on the order the collector meets them in (a few of
    // one linked out of order), so cycles go on while they free and the
    // bytes do not fit, within COLLECT_CYCLES cycles' steps in all: linear in
    // what the collector holds, and no more than COLLECT_MORE_STEPS past the
    // first for a heap of millions. A quit ends them.
    const auto now = std::chrono::steady_clock::now();
    const uint64_t cycle = CycleSteps(engine);
    uint64_t stepsLeft = cycle + std::min((COLLECT_CYCLES - 1) * cycle, COLLECT_MORE_STEPS);
    do {
        const uint64_t before = Freed(engine);
        uint64_t steps = std::min(CycleSteps(engine), stepsLeft);
        stepsLeft -= steps;
        if (!CollectSteps(engine, steps, UINT_MAX, now) || Freed(engine) == before) {
            return;
        }
    } while (stepsLeft > 0 && !Within(bytes));
}

uint64_t zavScriptMemory::Freed(asIScriptEngine *engine) {
    asUINT destroyed = 0;
    asUINT detected = 0;
    engine->GetGCStatistics(nullptr, &destroyed, &detected);
    return uint64_t(destroyed) + detected;
}

uint64_t zavScriptMemory::CycleSteps(asIScriptEngine *engine) {
    asUINT held = 0;
    engine->GetGCStatistics(&held);
    // Measured: the collector looks over each object it holds once in under
    // nine steps. What that frees of a chain depends on its order (see
    // CollectOnce).
    return CYCLE_STEPS_PER_OBJECT * held + CYCLE_STEPS_MORE;
}

bool zavScriptMemory::CollectSteps(asIScriptEngine *engine, uint64_t &stepsLeft, unsigned minSteps,
                                   std::chrono::steady_clock::time_point until, const bool *stop) {
    for (unsigned n = 0; stepsLeft > 0; n++) {
        // The clock is read now and then: a step takes a fraction of a microsecond.
        if (n % 64 == 0 && n > 0 &&
            ((n >= minSteps && std::chrono::steady_clock::now() >= until) || zavSystem::QuitSignalled())) {
            return false;
        }
        engine->GarbageCollect(asGC_ONE_STEP);
        stepsLeft--;
        if (stop != nullptr && *stop && stepsLeft > 0) {
            return false;
        }
    }
    return true;
}

bool zavScriptMemory::Fits(int64_t bytes) {
    asIScriptContext *ctx = asGetActiveContext();
    if (ctx == nullptr || (bytes >= 0 && Within(bytes))) {
        return true;
    }
    if (bytes >= 0 && bytes <= s_budget) {
        CollectOnce(ctx->GetEngine(), bytes);
        if (Within(bytes)) {
            return true;
        }
    }
    ctx->SetException(zavStr::Format(
        "Out of script memory: %lld bytes more asked for, %lld MiB of the %lld MiB budget in use",
        static_cast<long long>(bytes), static_cast<long long>(Used() >> 20), static_cast<long long>(s_budget >> 20)));
    return false;
}

// Debian's script library checks every reference count against a million and
// aborts past it, and 8 MB of handles to one object reach that. The counts
// are 32 bits wide, so the memory budget keeps them far from wrapping without
// the check. The library reaches these four through the dynamic linker, so
// the program's definitions, the same calls without the check, stand in for
// its own. The class is the library's: its one member, the count.
namespace AngelScript {

class asCAtomic {
public:
    asDWORD get() const;
    void set(asDWORD val);
    asDWORD atomicInc();
    asDWORD atomicDec();

private:
    asDWORD value;
};

asDWORD asCAtomic::get() const { return value; }

void asCAtomic::set(asDWORD val) { value = val; }

asDWORD asCAtomic::atomicInc() { return __atomic_add_fetch(&value, 1u, __ATOMIC_SEQ_CST); }

asDWORD asCAtomic::atomicDec() { return __atomic_sub_fetch(&value, 1u, __ATOMIC_SEQ_CST); }

}  // namespace AngelScript

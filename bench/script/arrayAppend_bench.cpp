// What appending one element at a time to a script array costs against the
// number appended: up to a million ints and script object handles, linear as
// the storage doubles; beside it the growth by exactly what is needed (an
// exact reserve before each append), whose copies make it quadratic, up to
// the sizes that take seconds.
#include <benchmark/benchmark.h>

#include "script/objectTypes.h"
#include "script/scriptArray.h"

namespace {

struct engine_s {
    asIScriptEngine *engine = nullptr;
    asITypeInfo *ints = nullptr;
    asITypeInfo *handles = nullptr;
    asITypeInfo *object = nullptr;
};

engine_s &Engine() {
    static engine_s e = [] {
        engine_s made;
        made.engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
        RegisterScriptArrayNative(made.engine);
        made.engine->RegisterDefaultArrayType("array<T>");
        asIScriptModule *module = made.engine->GetModule("bench", asGM_ALWAYS_CREATE);
        const char text[] = "class C { int k; }";
        module->AddScriptSection("bench", text, sizeof(text) - 1);
        module->Build();
        made.ints = made.engine->GetTypeInfoByDecl("array<int>");
        made.handles = module->GetTypeInfoByDecl("array<C@>");
        made.object = module->GetTypeInfoByName("C");
        return made;
    }();
    return e;
}

// n appends to an empty array; exact: the old growth, one copy per append.
template <bool exact>
void Ints(benchmark::State &state) {
    const auto n = static_cast<asUINT>(state.range(0));
    for (auto _ : state) {
        zavScriptArray *a = zavScriptArray::CreateEmpty(Engine().ints);
        for (asUINT i = 0; i < n; i++) {
            int v = static_cast<int>(i);
            if (exact) {
                a->reserve(a->length() + 1);
            }
            a->insertLast(&v);
        }
        benchmark::DoNotOptimize(a->ElementAt(n - 1));
        a->Release();
    }
    state.SetComplexityN(state.range(0));
}

template <bool exact>
void Handles(benchmark::State &state) {
    const auto n = static_cast<asUINT>(state.range(0));
    engine_s &e = Engine();
    auto *object = static_cast<asIScriptObject *>(e.engine->CreateScriptObject(e.object));
    for (auto _ : state) {
        zavScriptArray *a = zavScriptArray::CreateEmpty(e.handles);
        for (asUINT i = 0; i < n; i++) {
            if (exact) {
                a->reserve(a->length() + 1);
            }
            a->insertLast(&object);
        }
        benchmark::DoNotOptimize(a->ElementAt(n - 1));
        a->Release();
        e.engine->GarbageCollect();
    }
    object->Release();
    state.SetComplexityN(state.range(0));
}

BENCHMARK_TEMPLATE(Ints, false)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Ints, true)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Handles, false)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Handles, true)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

#include "script/scriptMemory.h"

#include "framework/str.h"

int64_t zavScriptMemory::s_engineBytes = 0;
int64_t zavScriptMemory::s_stringBytes = 0;
int64_t zavScriptMemory::s_budget = zavScriptMemory::DEFAULT_BUDGET;
bool zavScriptMemory::s_bCollected = false;

void zavScriptMemory::CollectOnce(asIScriptEngine *engine) {
    if (!s_bCollected && engine != nullptr) {
        s_bCollected = true;
        engine->GarbageCollect(asGC_FULL_CYCLE);
    }
}

bool zavScriptMemory::Fits(int64_t bytes) {
    asIScriptContext *ctx = asGetActiveContext();
    if (ctx == nullptr || (bytes >= 0 && Used() + bytes <= s_budget)) {
        return true;
    }
    if (bytes >= 0 && bytes <= s_budget) {
        CollectOnce(ctx->GetEngine());
        if (Used() + bytes <= s_budget) {
            return true;
        }
    }
    ctx->SetException(zavStr::Format(
        "Out of script memory: %lld bytes more asked for, %lld MiB of the %lld MiB budget in use",
        static_cast<long long>(bytes), static_cast<long long>(Used() >> 20), static_cast<long long>(s_budget >> 20)));
    return false;
}

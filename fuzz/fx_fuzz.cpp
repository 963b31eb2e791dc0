// Effect files (".zfx") over random text. A file that reads must be safe for
// the effect objects: every damage pointer one of the known definitions, every
// event string readable, the entries all there.
#include <cstdint>
#include <cstring>

#include "framework/declManager.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/effects/fxManager.h"
#include "renderer/lensFlare.h"
#include "rhi/rhiShader.h"

namespace {

// A heap copy of text with its terminator, as the parser takes it.
char *HeapText(const void *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

const zavDefManager &DamageDefinitions() {
    static zavDefManager s_defs;
    static bool s_loaded = false;
    if (!s_loaded) {
        s_loaded = true;
        static const char text[] = "explode { bExplode 1 damage 20 }\nburn { damage 2 }\n";
        s_defs.Parse(zavParser::OpenBuffer("defs/damageInfo.txt", HeapText(text, sizeof(text) - 1),
                                           static_cast<int>(sizeof(text) - 1)));
        zavParser::Close();
    }
    return s_defs;
}

bool KnownDamage(const zavDict *d) {
    return d == nullptr || d == DamageDefinitions().Find("explode") || d == DamageDefinitions().Find("burn");
}

// Reading every event string must not be optimised away.
volatile size_t g_fxFuzzSink;

size_t CheckEvents(const fxEvent_s *slots, int count) {
    size_t sum = 0;
    for (int i = 0; i < count; i++) {
        if (!KnownDamage(slots[i].damage)) {
            __builtin_trap();
        }
        sum += std::strlen(slots[i].fx) + std::strlen(slots[i].sound);
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    // No GPU here: shader names compile to nothing.
    rhiShaderManager = nullptr;
    fxManager.SetDamageDefinitions(&DamageDefinitions());

    fxFile_s file;
    file.fileName = "fx/fuzz.zfx";
    try {
        fxManager.Parse(file, zavParser::OpenBuffer("fx/fuzz.zfx", HeapText(data, size), static_cast<int>(size)));
        if (!file.bLoaded || zavParser::NumLexers() != 0) {
            __builtin_trap();  // a file read to its end is closed and loaded
        }
    } catch (const zavFuzzFatal &) {
        // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();

    size_t sum = 0;
    for (const fxInfo_s &def : file.entries) {
        sum += CheckEvents(def.onImpact, FX_IMPACT_SLOTS);
        sum += CheckEvents(def.onTick, zavFxManager::EVENT_SLOTS);
        sum += CheckEvents(def.onExpire, zavFxManager::EVENT_SLOTS);
        sum += CheckEvents(def.onWaterImpact, zavFxManager::EVENT_SLOTS);
        sum += CheckEvents(def.onWaterTick, zavFxManager::EVENT_SLOTS);
        sum += CheckEvents(def.onWaterExpire, zavFxManager::EVENT_SLOTS);
        sum += std::strlen(def.trailFile);
        for (const zavStr &trail : def.trailDefinition) {
            sum += std::strlen(trail);
        }
        if (def.shader != nullptr || def.sprite != nullptr) {
            __builtin_trap();  // nothing to resolve them against here
        }
    }
    g_fxFuzzSink = sum;
    // Missing lens flare files are cached empty; start each input afresh.
    zavLensFlares::Shutdown();
    return 0;
}

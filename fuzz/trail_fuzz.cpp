// Trail definition files (under "trails/") over random text. Every definition
// that reads must load into finite times and edge records, and trails of it
// must spawn, drop edges and go away again without touching freed memory.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/gameLocal.h"
#include "game/trail.h"
#include "game/trailManager.h"
#include "game/worldObject.h"

// An owner with one model node at its origin.
class zavTrailFuzzOwner : public zavWorldObject {
    ZAV_CLASS_PROTOTYPE(zavTrailFuzzOwner);

public:
    void Tick() override {}
};
ZAV_CLASS_DECLARATION(zavWorldObject, zavTrailFuzzOwner)

namespace {

char *HeapText(const void *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

class FuzzHooks : public zavTrailHooks {
public:
    zavVec3 ViewOrigin() override { return zavVec3(0.0f, 0.0f, 0.0f); }
    float FrameTime() override { return 1.0f; }
    bool NodeMatrix(zavWorldObject *owner, int node, zavMatrix &out) override {
        out.Identity();
        out.SetTranslation(owner->m_vOrigin);
        return node == 0;
    }
};

volatile float g_trailFuzzSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    static FuzzHooks s_hooks;
    SetTrailHooks(&s_hooks);

    bool read = false;
    try {
        trailManager.Definitions().Parse(
            zavParser::OpenBuffer("trails/fuzz.txt", HeapText(data, size), static_cast<int>(size)));
        zavParser::Close();
        read = true;
    } catch (const zavFuzzFatal &) {
        // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();

    if (read) {
        const zavArray<zavStr> &names = trailManager.Definitions().GetNames();
        float sum = 0.0f;
        zavTrailFuzzOwner *owner = new zavTrailFuzzOwner;
        owner->CallSpawn();
        for (unsigned i = 0; i < names.Length() && i < 16; i++) {
            const trailInfo_s *info = trailManager.Load(names[i]);
            if (info == nullptr || !info->loaded || std::isnan(info->lifeTime) || std::isnan(info->edgeLifeTime) ||
                std::isnan(info->fadeOutTime)) {
                __builtin_trap();   // every listed name has a definition with real times
            }
            for (const trailEdge_s &e : info->edges) {
                sum += e.startPos.x + e.startColor.y + e.startAlpha + e.endPos.z + e.endColor.x + e.endAlpha;
            }
            trailManager.SpawnTrail(names[i], owner, 0);
        }
        for (int tick = 0; tick < 8; tick++) {
            zavGame::cLocal.UpdateGameObjects();
        }
        zavGame::cLocal.RemoveAllObjects();
        if (!trailManager.ActiveList().IsEmpty()) {
            __builtin_trap();   // every trail went with the objects
        }
        g_trailFuzzSink = sum;
    }
    // Each input starts from an empty store.
    trailManager.Clear();
    SetTrailHooks(nullptr);
    return 0;
}

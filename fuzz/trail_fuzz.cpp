// Trail definition files (under "trails/") over random text. Every definition
// that reads must load into finite times and edge records, and trails of it
// must spawn, drop edges and go away again without touching freed memory.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/world/objectManager.h"
#include "renderer/renderModel.h"

// A render model with one node, posed at the origin.
class zavTrailFuzzModel : public zavRenderModel {
public:
    zavTrailFuzzModel() { AllocNodes(1); }
};

// An actor at the origin whose render model has that one node.
class zavTrailFuzzOwner : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavTrailFuzzOwner);

public:
    void Tick() override {}
};
ZAV_CLASS_DECLARATION(zavActor, zavTrailFuzzOwner)

namespace {

char *HeapText(const void *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

volatile float g_trailFuzzSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    // The trails are made by class name, as the game's start-up registered them.
    Game_RegisterClasses();
    if (size > 1 << 16) {
        return 0;
    }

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
        owner->ReplaceRenderModel(new zavTrailFuzzModel);
        owner->RenderModel()->SetOwner(new zavActorRenderOwner(owner));
        for (unsigned i = 0; i < names.Length() && i < 16; i++) {
            const trailInfo_s *info = trailManager.Load(names[i]);
            if (info == nullptr || !info->loaded || std::isnan(info->lifeTime) || std::isnan(info->edgeLifeTime) ||
                std::isnan(info->fadeOutTime)) {
                __builtin_trap();  // every listed name has a definition with real times
            }
            for (const trailEdge_s &e : info->edges) {
                sum += e.startPos.x + e.startColor.y + e.startAlpha + e.endPos.z + e.endColor.x + e.endAlpha;
            }
            trailManager.SpawnTrail(names[i], owner, 0);
        }
        for (int tick = 0; tick < 8; tick++) {
            objectManager.UpdateGameObjects();
        }
        objectManager.RemoveAllObjects();
        if (!trailManager.ActiveList().IsEmpty()) {
            __builtin_trap();  // every trail went with the objects
        }
        g_trailFuzzSink = sum;
    }
    // Each input starts from an empty store.
    trailManager.Clear();
    return 0;
}

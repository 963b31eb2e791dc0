// Actor effect files (".zafx") over random text. Every event that reads must
// end with the end opcode, and running it on an actor for a while must stay
// inside its command list and never hang.
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/actors/actor.h"
#include "game/actors/actorFx.h"

namespace {

char *HeapText(const void *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    bool read = false;
    try {
        actorFxManager.Parse("actorfx/fuzz.zafx",
                             zavParser::OpenBuffer("actorfx/fuzz.zafx", HeapText(data, size), static_cast<int>(size)));
        read = true;
        if (zavParser::NumLexers() != 0) {
            __builtin_trap();  // a file read to its end is closed
        }
    } catch (const zavFuzzFatal &) {
        // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();

    auto &events = actorFxManager.Events();
    events.ForEach([&](const auto &node) {
        const zavArray<float> &list = node.data.commands;
        if (read && (list.Length() == 0 || list.Last() != 11.0f)) {
            __builtin_trap();
        }
        zavActor actor;
        actor.StartFxEvent(node.name);
        for (int tick = 0; tick < 64; tick++) {
            actor.UpdateFx();
        }
    });
    actorFxManager.Clear();
    return 0;
}

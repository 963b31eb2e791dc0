// The file lookup lists ("defs/fileLookup.txt") over random text. A file that
// reads must leave lists of bounded length whose every entry is a readable
// string.
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/base/gameDefs.h"

namespace {

char *HeapText(const void *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

volatile size_t g_lookupFuzzSink;

size_t Check(const zavArray<zavStr> &list) {
    if (list.Length() > static_cast<unsigned>(zavGameDefs::MAX_FILE_LOOKUP)) {
        __builtin_trap();
    }
    size_t sum = 0;
    for (const zavStr &s : list) {
        sum += std::strlen(s.c_str());
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    gameDefs.SoundLookup().Reset();
    gameDefs.MusicLookup().Reset();
    gameDefs.FxLookup().Reset();
    try {
        gameDefs.ParseFileLookup(
            zavParser::OpenBuffer("defs/fileLookup.txt", HeapText(data, size), static_cast<int>(size)));
        zavParser::Close();
    } catch (const zavFuzzFatal &) {
        // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();
    g_lookupFuzzSink = Check(gameDefs.SoundLookup()) + Check(gameDefs.MusicLookup()) + Check(gameDefs.FxLookup());
    return 0;
}

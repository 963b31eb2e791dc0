// Sound shader files.
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/sound/soundShader.h"

// Parses the input as one sound shader and, if the parse finishes, traps on an entry with stray
// flag bits or an overlong wave file name; a fatal parse error is an accepted result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    // One byte extra for the closing zero; the lexer takes ownership of the block, so it is not
    // freed here.
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    soundShaderBlock_s shader;
    bool failed = false;
    try {
        SoundShader_ParseShader(zavParser::OpenBuffer("sounds/shaders/fuzz.zsnd", text, static_cast<int>(size)),
                                shader);
    } catch (const zavFuzzFatal &) {
        failed = true;  // in the program a syntax error ends it here
    }
    // A parse that threw may leave its lexer open, which would carry over into the next input.
    zavFuzzCloseLexers();
    if (!failed) {
        for (const soundShaderEntry_s &entry : shader.entries) {
            // Only the eight known bits are ever set.
            if ((entry.flags & ~0xFFu) != 0 || entry.wavefile.Length() >= zavLexer::MAX_TOKEN) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

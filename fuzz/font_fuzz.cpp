// Font files (".zfont") as a package could ship them: a damaged one is read
// up to its fault with a warning, never the end of the program, and every
// glyph stays measurable.
#include <cstdint>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "fuzzNullGL.h"
#include "renderer/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzNullGL();
    if (size > 1 << 16) {
        return 0;
    }
    zavFuzzLooseFile("fonts/fuzz.zfont", data, size);
    zavFont font;
    try {
        font.LoadZFont("fonts/fuzz.zfont");
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a font from a package is refused, never fatal
    }
    if (zavParser::NumLexers() != 0 || !font.IsLoaded()) {
        __builtin_trap();
    }
    char text[257];
    for (int i = 1; i < 256; i++) {
        text[i - 1] = static_cast<char>(i);
    }
    text[255] = 0;
    volatile float sink = font.StringWidth(text, 1.0f, 255);
    (void)sink;
    return 0;
}

// Sprite sheet files ("sprites/<name>_sprite.txt") as a package could ship
// them: a damaged one is a sheet without sprites and a warning, never the end
// of the program; every record's texture coordinates stay finite.
#include <cmath>
#include <cstdint>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "fuzzNullGL.h"
#include "renderer/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzNullGL();
    if (size > 1 << 16) {
        return 0;
    }
    zavFuzzLooseFile("sprites/fuzz_sprite.txt", data, size);
    try {
        const zavSprite *sheet = zavSprite::Find("fuzz");
        if (sheet == nullptr) {
            __builtin_trap();
        }
        for (int i = -1; i <= sheet->NumSprites(); i++) {
            const zavSpriteInfo &r = sheet->GetSprite(i);
            if (!std::isfinite(r.s1) || !std::isfinite(r.s2) || !std::isfinite(r.t1) || !std::isfinite(r.t2)) {
                __builtin_trap();
            }
        }
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a sheet from a package is refused, never fatal
    }
    if (zavParser::NumLexers() != 0) {
        __builtin_trap();
    }
    zavSprite::Shutdown();
    return 0;
}

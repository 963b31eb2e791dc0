// Definition files, plain and indexed.
#include <cstdint>
#include <cstring>

#include "framework/declManager.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"

namespace {
// Parses a terminated heap copy of the input, closes any lexers still open, then looks up each
// listed name. A caught fatal error skips those lookups, since the parse stopped partway.
void ParseWith(zavDefManager &m, const uint8_t *data, size_t size) {
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;
    bool failed = false;
    try {
        m.Parse(zavParser::OpenBuffer("defs/fuzz.txt", text, static_cast<int>(size)));
    } catch (const zavFuzzFatal &) {
        failed = true;  // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();
    for (unsigned i = 0; i < m.GetNames().Length() && !failed; i++) {
        if (!m.Find(m.GetNames()[i].c_str())) {
            __builtin_trap();  // every listed name was added
        }
    }
    // The managers passed in are static, so definitions left here would carry over into the next
    // input.
    m.Clear();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    // The shift binds tighter than the comparison, so exactly 65536 bytes still pass.
    if (size > 1 << 16) {
        return 0;
    }
    static zavDefManager plain;
    static zavIndexDefManager indexed;
    ParseWith(plain, data, size);
    ParseWith(indexed, data, size);
    return 0;
}

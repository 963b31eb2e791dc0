#include "fuzzCommon.h"

#include <cstdio>

#include "framework/fatal.h"
#include "framework/parser.h"
#include "system/sdl/systemSDL.h"

namespace {
[[noreturn]] void ThrowFatal(const char *message) { throw zavFuzzFatal(message); }
}  // namespace

void zavFuzzInit() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    zavSetFatalHandler(ThrowFatal);
    static FILE *sink = std::fopen("/dev/null", "w");
    static_cast<zavSystemSDL *>(sys)->SetLogStream(sink);
}

void zavFuzzCloseLexers() {
    while (zavParser::NumLexers() > 0) {
        zavParser::Close();
    }
}

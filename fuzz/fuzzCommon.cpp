/*
 * Turns fatal errors into zavFuzzFatal exceptions and gives the harnesses a folder to read files
 * from. zavFuzzInit has to run before any parsing, because it installs the throwing handler. After
 * a catch, zavFuzzCloseLexers clears the parser's remaining lexers for the next input.
 */
#include "fuzzCommon.h"
#include "support/scratchDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/parser.h"
#include "platform/sdl/systemSDL.h"

// Constant initialisation comes before any dynamic one, so it cannot overwrite the value
// fuzzGameRun.cpp assigns during start-up.
void (*zavFuzzBeginRun)() = nullptr;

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
    if (zavFuzzBeginRun != nullptr) {
        zavFuzzBeginRun();
    }
}

void zavFuzzCloseLexers() {
    while (zavParser::NumLexers() > 0) {
        zavParser::Close();
    }
}

void zavFuzzLooseFile(const char *name, const uint8_t *data, size_t size) {
    static std::string base;
    if (base.empty()) {
        // Removed when the run ends.
        static zavScratchDir *dir = new zavScratchDir("zavfuzz");
        base = dir->Made() ? dir->Path() : "/tmp";
        Cvar_Set("zf_basepath", base.c_str());
        Cvar_Set("developer", 1);
    }
    const std::filesystem::path path = std::filesystem::path(base) / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a reader opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

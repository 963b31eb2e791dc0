// Level scripts through the preprocessor and the compiler. The input is up to
// four files, split at lines of "@@": the level script "maps/fuzz.txt" and
// "maps/inc1.txt" to "maps/inc3.txt" for its includes, all in one package
// mounted after the game's. A script a mod could ship never ends the program:
// it builds, or it is refused with no level module left, every lexer closed,
// and the next one builds.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"
#include "script/scriptSystem.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void Put16(std::string &out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct Entry {
    std::string name;
    std::string data;
};

// A stored (uncompressed) zip archive of the entries.
std::string Zip(const std::vector<Entry> &entries) {
    std::string out;
    std::string central;
    for (const Entry &e : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
        out += e.name;
        out += e.data;

        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

bool Load(const std::vector<Entry> &files) {
    // A stand-in for the game's package, mounted first, so that the scripts
    // come from a mod's: built apart from the game first, as a mod's are.
    static const std::string own = Zip({{"own.txt", "own\n"}});
    Check(zavPakFile::LoadZipBuffer("game.zpf", own.data(), static_cast<int>(own.size())));
    const std::string zip = Zip(files);
    Check(zavPakFile::LoadZipBuffer("fuzz.zpf", zip.data(), static_cast<int>(zip.size())));
    const bool loaded = scriptManager.LoadLevelScript("maps/fuzz.txt");
    Check(zavParser::NumLexers() == 0);
    Check(loaded == (scriptManager.LevelModule() != nullptr));
    scriptManager.ClearLevelScript();
    zavPakFile::Shutdown();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    static bool started = [] {
        // No core script: the engine with every registration, and an empty
        // core. Scripts are only built here, never run: the game's objects
        // are bound but never called.
        scriptManager.Init();
        return scriptManager.Engine() != nullptr;
    }();
    Check(started);
    if (size > 1 << 15) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<Entry> files;
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        const size_t split = i < 3 ? input.find("\n@@\n", start) : std::string::npos;
        const size_t end = split == std::string::npos ? input.size() : split;
        files.push_back(
            {i == 0 ? "maps/fuzz.txt" : "maps/inc" + std::to_string(i) + ".txt", input.substr(start, end - start)});
        if (split == std::string::npos) {
            break;
        }
        start = split + 4;
    }
    try {
        Load(files);
        // A script refused or not, the next one still builds.
        Check(Load({{"maps/fuzz.txt", "int n = 0;\n$script 1 { n++; }\n"}}));
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // nothing a script holds may end the program
    }
    zavPurge(&g_heapAuto);
    return 0;
}

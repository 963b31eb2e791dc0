// Material files (".zmat") as a package could ship them: whatever the bytes,
// the lookup gives a material (the file's, its defaults after a refused
// block, or the default one) and never ends the program.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "fuzzNullGL.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "rhi/rhiShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzNullGL();
    zavFuzzNoShaders();
    if (size > 1 << 16) {
        return 0;
    }
    zavFuzzLooseFile("materials/fuzz.zmat", data, size);
    // The blocks the text names (up to four), and "m".
    std::vector<std::string> names = {"materials/fuzz/m"};
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = text.find("material "); at != std::string::npos && names.size() < 5;
         at = text.find("material ", at + 1)) {
        size_t end = at + 9;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
            end++;
        }
        names.push_back("materials/fuzz/" + text.substr(at + 9, end - at - 9));
    }
    try {
        materialManager.Init();
        for (const std::string &name : names) {
            zavRefPtr<zavMaterial> out;
            materialManager.Find(name.c_str(), out);
            if (out.Get() == nullptr || out->GetUnitsUsed() > MAX_SAMPLER_UNITS) {
                __builtin_trap();
            }
        }
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a material from a package is refused, never fatal
    }
    if (zavParser::NumLexers() != 0) {
        __builtin_trap();
    }
    materialManager.Release();
    return 0;
}

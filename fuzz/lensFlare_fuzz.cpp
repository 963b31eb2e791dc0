// Lens flare files (".zlf") as a package could ship them: a damaged one is an
// empty definition with a warning, never the end of the program; a loaded one
// holds exactly the flares it claims.
#include <cstdint>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "fuzzNullGL.h"
#include "renderer/lensFlare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzNullGL();
    if (size > 1 << 16) {
        return 0;
    }
    zavFuzzLooseFile("lensflares/fuzz.zlf", data, size);
    try {
        const zavLensFlares *def = zavLensFlares::Load("lensflares/fuzz.zlf");
        if (def == nullptr || (!def->IsLoaded() && def->NumFlares() != 0)) {
            __builtin_trap();
        }
        for (int i = 0; i < def->NumFlares(); i++) {
            if (def->GetFlare(i) == nullptr) {
                __builtin_trap();
            }
        }
        if (def->GetFlare(def->NumFlares()) != nullptr) {
            __builtin_trap();
        }
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a definition from a package is refused, never fatal
    }
    if (zavParser::NumLexers() != 0) {
        __builtin_trap();
    }
    zavLensFlares::Shutdown();
    return 0;
}

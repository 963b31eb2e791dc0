// The OBJ converter over random text, as a modder's OBJ would reach it: the
// input splits at its first 0 byte into the OBJ and the MTL library it names
// ("fuzz.mtl"). Whatever the bytes, the converter writes a model or refuses
// with a warning; it never ends the program.
#include <cstdint>
#include <cstring>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "support/fakeToolProgress.h"
#include "tools/objConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t objSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    zavFuzzLooseFile("models/fuzz.obj", data, objSize);
    const size_t mtlAt = split != nullptr ? objSize + 1 : size;
    zavFuzzLooseFile("models/fuzz.mtl", data + mtlAt, size - mtlAt);
    zavFakeToolProgress progress;
    try {
        zavObjConverter::Convert("models/fuzz.obj", progress);
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a modder's OBJ is refused, never fatal
    }
    if (zavParser::NumLexers() != 0) {
        __builtin_trap();
    }
    return 0;
}

// zavBinFile's typed reads over a file of random bytes.
#include <cstdint>

#include "framework/binFile.h"
#include "framework/str.h"
#include "fuzzCommon.h"
#include "math/mathlib.h"

// Writes the input to a loose file and opens it through the reader, then alternates a selector
// byte with the typed read it picks, until the reader reports failure or 4096 steps have run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    zavFuzzLooseFile("fuzz.bin", data, size);
    zavBinFile bin;
    if (!bin.OpenLooseFile("fuzz.bin")) {
        return 0;
    }
    // The file's own bytes choose the reads, as a format's counts would.
    for (int step = 0; step < 4096 && !bin.Failed(); step++) {
        zavVec3 v3;
        zavVec4 v4;
        zavQuat q;
        zavMatrix m;
        // The remainder spreads all 256 byte values over nine cases: 14 % 9 = 5 reads a
        // quaternion, while 17 % 9 = 8 reaches the default, which consumes nothing beyond the
        // selector.
        switch (bin.Read8() % 9) {
            case 0:
                bin.Read16();
                break;
            case 1:
                bin.Read32();
                break;
            case 2:
                bin.ReadFloat();
                break;
            case 3:
                bin.ReadVector(v3);
                break;
            case 4:
                bin.ReadVector4(v4);
                break;
            case 5:
                bin.ReadVector4(q);
                break;
            case 6:
                bin.ReadMatrix(m);
                break;
            case 7:
                bin.ReadString();
                break;
            default:
                break;
        }
    }
    // An offset equal to the length is valid, since a read may end exactly there.
    if (bin.Offset() > bin.Length()) {
        __builtin_trap();
    }
    bin.Close();
    return 0;
}

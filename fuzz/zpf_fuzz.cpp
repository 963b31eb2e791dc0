// A package from bytes: index it, list every file, open each one twice.
#include <cstdint>
#include <cstring>

#include "framework/array.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 20) {
        return 0;
    }
    if (zavPakFile::LoadZipBuffer("fuzz.zpf", data, static_cast<int>(size))) {
        zavArray<zavStr> list;
        zavPakFile::GetMatchingFiles(list, "");
        for (unsigned i = 0; i < list.Length() && i < 64; i++) {
            uint8_t *a = nullptr;
            uint8_t *b = nullptr;
            const int sa = zavPakFile::OpenFile(list[i].c_str(), &a, &g_heapAuto);
            const int sb = zavPakFile::OpenFile(list[i].c_str(), &b, &g_heapStatic);
            if (sa >= 0 && (a[sa] != 0 || sb != sa || std::memcmp(a, b, static_cast<size_t>(sa)) != 0)) {
                __builtin_trap();
            }
            zavFree(a);
            zavFree(b);
            zavPakFile::FileExists(list[i].c_str());
        }
        zavArray<zavStr> some;
        zavPakFile::GetMatchingFiles(some, "a/");
    }
    zavPakFile::Shutdown();
    zavPurge(&g_heapAuto);
    return 0;
}

// A package from bytes, mounted over a sound older one: index it, list every
// file, open each one twice. A copy the fuzzed package cannot give (a bad
// method, encryption, a lying size, damaged data) gives way to the older one,
// so every name of the older package must still open.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/array.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"

namespace {

// The names the seeds hold too, so their copies hide these.
const char *const OLDER_NAMES[] = {"defs/a.txt", "defs/b.txt", "a/x.bin", "default.cfg", "music/theme.ogg"};

// Little-endian fields of the given byte counts.
void Le(std::string &out, std::initializer_list<std::pair<uint32_t, int>> fields) {
    for (const auto &[v, bytes] : fields) {
        for (int i = 0; i < bytes; i++) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
}

// A zip of stored entries, each holding its own name.
std::string OlderPackage() {
    std::string body, cd;
    for (const char *name : OLDER_NAMES) {
        const uint32_t size = static_cast<uint32_t>(std::strlen(name));
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef *>(name), size);
        const uint32_t offset = static_cast<uint32_t>(body.size());
        Le(body, {{0x04034b50, 4}, {20, 2}, {0, 2}, {0, 2}, {0, 4}, {crc, 4}, {size, 4}, {size, 4}, {size, 2}, {0, 2}});
        body += name;
        body += name;
        Le(cd, {{0x02014b50, 4},
                {20, 2},
                {20, 2},
                {0, 2},
                {0, 2},
                {0, 4},
                {crc, 4},
                {size, 4},
                {size, 4},
                {size, 2},
                {0, 2},
                {0, 2},
                {0, 2},
                {0, 2},
                {0, 4},
                {offset, 4}});
        cd += name;
    }
    const uint32_t count = sizeof(OLDER_NAMES) / sizeof(OLDER_NAMES[0]);
    std::string zip = body + cd;
    Le(zip, {{0x06054b50, 4},
             {0, 4},
             {count, 2},
             {count, 2},
             {static_cast<uint32_t>(cd.size()), 4},
             {static_cast<uint32_t>(body.size()), 4},
             {0, 2}});
    return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 20) {
        return 0;
    }
    static const std::string older = OlderPackage();
    if (!zavPakFile::LoadZipBuffer("older.zpf", older.data(), static_cast<int>(older.size()))) {
        __builtin_trap();
    }
    const bool mounted = zavPakFile::LoadZipBuffer("fuzz.zpf", data, static_cast<int>(size));
    // Each older name opens: a copy of the fuzzed package, or the older one
    // when that cannot be read. ReadFile then gives the same copy; when that
    // is larger than its buffer, an older copy that fits, or nothing.
    for (const char *name : OLDER_NAMES) {
        uint8_t *block = nullptr;
        const int m = zavPakFile::OpenFile(name, &block, &g_heapAuto);
        uint8_t buffer[64];
        const int n = zavPakFile::ReadFile(name, buffer, sizeof(buffer));
        const bool fits = m >= 0 && m <= static_cast<int>(sizeof(buffer));
        if (m < 0 || (fits && (n != m || std::memcmp(buffer, block, static_cast<size_t>(n)) != 0)) ||
            (!fits && n > static_cast<int>(sizeof(buffer)))) {
            __builtin_trap();
        }
        zavFree(block);
    }
    if (mounted) {
        zavArray<zavStr> list;
        zavPakFile::GetMatchingFiles(list, "");
        for (unsigned i = 0; i < list.Length() && i < 64; i++) {
            // ReadFile first: its own reads give way to older copies too.
            static uint8_t buffer[1 << 16];
            const int n = zavPakFile::ReadFile(list[i].c_str(), buffer, sizeof(buffer));
            uint8_t *a = nullptr;
            uint8_t *b = nullptr;
            const int sa = zavPakFile::OpenFile(list[i].c_str(), &a, &g_heapAuto);
            const int sb = zavPakFile::OpenFile(list[i].c_str(), &b, &g_heapStatic);
            if (sa >= 0 && (a[sa] != 0 || sb != sa || std::memcmp(a, b, static_cast<size_t>(sa)) != 0)) {
                __builtin_trap();
            }
            // A copy larger than the buffer gives way to an older one.
            if (n >= 0 && sa <= static_cast<int>(sizeof(buffer)) &&
                (sa != n || std::memcmp(a, buffer, static_cast<size_t>(n)) != 0)) {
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

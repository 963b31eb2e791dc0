// Where the sound code gets its files: sound effects through the file system
// into the heap "sound", music as whole loose files below the base path.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/system.h"
#include "sound/openal/soundOAL.h"

namespace {

// Reads a whole host file with the C library, not a heap: the music thread
// frees it. A file larger than its kind may be is not read.
uint8_t *ReadWhole(const char *name, size_t *size) {
    *size = 0;
    FILE *f = zavHostOpen(name, "rb");
    if (!f) {
        return nullptr;
    }
    const size_t limit = static_cast<size_t>(zavPakFile::SizeLimit(name));
    uint8_t *data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    for (;;) {
        if (used == capacity) {
            // Never more than one byte past the limit: enough to tell the file is too large.
            const size_t grown = std::min(capacity ? capacity * 2 : 65536, limit + 1);
            uint8_t *p = static_cast<uint8_t *>(std::realloc(data, grown));
            if (!p) {
                std::free(data);
                std::fclose(f);
                return nullptr;
            }
            data = p;
            capacity = grown;
        }
        size_t n = std::fread(data + used, 1, capacity - used, f);
        used += n;
        if (n == 0) {
            break;
        }
        if (used > limit) {
            sys->Warning("%s is too large (more than %zu bytes)\n", name, limit);
            std::free(data);
            std::fclose(f);
            return nullptr;
        }
    }
    std::fclose(f);
    *size = used;
    return data;
}

}  // namespace

uint8_t *zavSoundLoadFile(const char *name, size_t *size) {
    *size = 0;
    uint8_t *data = nullptr;
    int n = zavPakFile::OpenFile(name, &data, &g_heapSound);
    // An empty file is handed on: its reader warns about it, as it does for
    // any other that cannot play; only a missing one is nothing.
    if (n < 0 || !data) {
        if (data) {
            zavFree(data);
        }
        return nullptr;
    }
    // Loose files may come back in another heap; the sound heap holds every
    // loaded WAV so that its purge at shutdown is the only owner.
    if (zavHeap::GetBlock(data, __FILE__, __LINE__)->heap != &g_heapSound) {
        data = static_cast<uint8_t *>(zavRealloc(data, n + 1, &g_heapSound));
    }
    *size = static_cast<size_t>(n);
    return data;
}

void zavSoundFreeFile(uint8_t *data) {
    if (data) {
        zavFree(data);
    }
}

uint8_t *zavSoundReadLooseFile(const char *path, size_t *size) { return ReadWhole(path, size); }

bool zavSoundMusicPath(const char *name, zavStr *path) {
    return name && zavResolveName(name, "zavOggFile::OpenFile", path);
}

// As the file system names its entries: no loose file has this name.
zavStr zavSoundPackedName(const char *name) {
    const char *package = zavPakFile::PackageOf(name);
    return package ? zavStr(name) + " in " + zavHostPath(package) : zavStr(name);
}

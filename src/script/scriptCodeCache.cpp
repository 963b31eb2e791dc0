#include "script/scriptCodeCache.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/system.h"

namespace zavScriptCodeCache {

namespace {

const char MAGIC[8] = {'Z', 'A', 'V', 'S', 'C', 'C', '1', '\n'};
constexpr size_t HEADER = sizeof(MAGIC) + sizeof(key_t) + 4;
constexpr size_t TRAILER = sizeof(zavSha256::digest_t);

// The program's own build id (the linker's note), or, without one, what the
// program file's metadata says: a rebuilt program never takes the old code.
std::string ProgramBuild() {
    std::string id;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *out) {
            // The first object is the program itself.
            std::string &found = *static_cast<std::string *>(out);
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) {
                    continue;
                }
                const auto *p = reinterpret_cast<const uint8_t *>(info->dlpi_addr + ph.p_vaddr);
                const uint8_t *end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    const auto *note = reinterpret_cast<const ElfW(Nhdr) *>(p);
                    const uint8_t *name = p + sizeof(ElfW(Nhdr));
                    const uint8_t *desc = name + ((note->n_namesz + 3) & ~3u);
                    const uint8_t *next = desc + ((note->n_descsz + 3) & ~3u);
                    if (next > end) {
                        break;
                    }
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        for (uint32_t k = 0; k < note->n_descsz; k++) {
                            found += zavStr::Format("%02x", desc[k]);
                        }
                        return 1;
                    }
                    p = next;
                }
            }
            return 1;
        },
        &id);
    if (!id.empty()) {
        return "id " + id;
    }
    struct stat st {};
    if (stat("/proc/self/exe", &st) != 0) {
        return "unknown";
    }
    return zavStr::Format("file %lld %lld %lld.%09ld", static_cast<long long>(st.st_ino),
                          static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                          st.st_mtim.tv_nsec);
}

void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The whole file within MAX_BYTES; false with why when it cannot be had
// (missing: an empty why).
bool ReadFile(const zavStr &path, std::vector<uint8_t> &bytes, std::string &why) {
    FILE *f = zavHostOpen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fileno(f), &st) == 0;
    if (!ok) {
        why = "it cannot be read";
    } else if (st.st_size > MAX_BYTES) {
        why = zavStr::Format("it is too large (%lld bytes, at most %d)", static_cast<long long>(st.st_size), MAX_BYTES);
        ok = false;
    } else {
        bytes.resize(static_cast<size_t>(st.st_size));
        // One byte more than the size: a file that grew since is not taken.
        uint8_t extra = 0;
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fread(&extra, 1, 1, f) == 0;
        if (!ok) {
            why = "it cannot be read";
        }
    }
    std::fclose(f);
    return ok;
}

// Why bytes do not hold the code for key; null when they do.
const char *Refusal(const std::vector<uint8_t> &bytes, const key_t &key) {
    if (bytes.size() < HEADER + TRAILER || std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0) {
        return "it is not a file of kept scripts";
    }
    const size_t code = Get32(bytes.data() + HEADER - 4);
    if (code != bytes.size() - HEADER - TRAILER) {
        return "it is truncated or padded";
    }
    const zavSha256::digest_t sum = zavSha256::Of(bytes.data(), bytes.size() - TRAILER);
    if (std::memcmp(sum.data(), bytes.data() + bytes.size() - TRAILER, TRAILER) != 0) {
        return "it is corrupt";
    }
    if (std::memcmp(bytes.data() + sizeof(MAGIC), key.data(), key.size()) != 0) {
        return "it was built from other scripts or by another build of the game";
    }
    return nullptr;
}

}  // namespace

zavStr RegistrationKey(asIScriptEngine *e) {
    zavStr key =
        zavStr::Format("%u %u %u", e->GetGlobalFunctionCount(), e->GetGlobalPropertyCount(), e->GetObjectTypeCount());
    key += zavStr::Format(" %u %u %u", e->GetEnumCount(), e->GetFuncdefCount(), e->GetTypedefCount());
    for (asUINT i = 0; i < e->GetObjectTypeCount(); i++) {
        const asITypeInfo *type = e->GetObjectTypeByIndex(i);
        key += zavStr::Format(" %u %u %u %u", type->GetMethodCount(), type->GetPropertyCount(),
                              type->GetBehaviourCount(), type->GetFactoryCount());
    }
    return key;
}

key_t Key(asIScriptEngine *engine, const char *sections, size_t length) {
    static const std::string build = ProgramBuild();
    std::string head = zavStr::Format("%s\n%s %s %s\n", build.c_str(), ANGELSCRIPT_VERSION_STRING,
                                      asGetLibraryVersion(), asGetLibraryOptions());
    head += RegistrationKey(engine).c_str();
    head += '\n';
    zavSha256 h;
    h.Update(head.data(), head.size());
    h.Update(sections, length);
    return h.Final();
}

bool Available() { return zf_basepath.GetString()[0] != '\0'; }

zavStr Where() {
    zavStr path;
    return zavResolveName(FILE_NAME, "zavScriptCodeCache::Where", &path) ? zavHostPath(path.c_str())
                                                                         : zavStr(FILE_NAME);
}

bool Read(const key_t &key, zavArray<uint8_t> &code) {
    zavStr path;
    if (!Available() || !zavResolveName(FILE_NAME, "zavScriptCodeCache::Read", &path)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadFile(path, bytes, why)) {
        if (!why.empty()) {
            sys->Warning("Kept scripts %s passed over, the scripts are compiled: %s\n",
                         zavHostPath(path.c_str()).c_str(), why.c_str());
        }
        return false;
    }
    if (const char *refusal = Refusal(bytes, key)) {
        sys->Warning("Kept scripts %s passed over, the scripts are compiled: %s\n", zavHostPath(path.c_str()).c_str(),
                     refusal);
        return false;
    }
    code.Resize(static_cast<unsigned>(bytes.size() - HEADER - TRAILER));
    std::memcpy(code.Data(), bytes.data() + HEADER, bytes.size() - HEADER - TRAILER);
    return true;
}

bool Write(const key_t &key, const uint8_t *code, size_t size) {
    if (!Available() || size > MAX_BYTES - HEADER - TRAILER) {
        return false;
    }
    std::vector<uint8_t> bytes(HEADER);
    std::memcpy(bytes.data(), MAGIC, sizeof(MAGIC));
    std::memcpy(bytes.data() + sizeof(MAGIC), key.data(), key.size());
    Put32(bytes.data() + HEADER - 4, static_cast<uint32_t>(size));
    bytes.insert(bytes.end(), code, code + size);
    const zavSha256::digest_t sum = zavSha256::Of(bytes.data(), bytes.size());
    bytes.insert(bytes.end(), sum.begin(), sum.end());
    return zavWriteFile(FILE_NAME, "zavScriptCodeCache::Write", bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace zavScriptCodeCache

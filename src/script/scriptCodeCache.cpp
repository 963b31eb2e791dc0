/*
 * Turns a block of compiled script code into one sealed file and back, refusing any file that does
 * not match the caller's key. Key hashes the build, the library, the registrations and the
 * sections; Write lays out header, code and seal, and Read takes them apart again through Refusal.
 * Both get the sealing key from Secret, which creates the secret's file when it cannot load one.
 * The marker ties separate runs together: BeginReading puts it up, EndReading removes it, and a
 * Read that finds it still standing gives the kept file up. Failures come back as false, and the
 * caller then compiles.
 */
#include "script/scriptCodeCache.h"

#include <elf.h>
#include <link.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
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
// The file is magic, key, code length, code, seal. With a 32-byte digest the header is 8 + 32 + 4
// = 44 bytes, so the length sits at HEADER - 4 = 40 and the code starts at 44.
constexpr size_t HEADER = sizeof(MAGIC) + sizeof(key_t) + 4;
constexpr size_t TRAILER = sizeof(zavSha256::digest_t);
constexpr const char *PASSED_OVER = "Kept scripts %s passed over, the scripts are compiled: %s\n";

std::string s_programStamp;
std::string s_libraryStamp;

// The program's own build id (the linker's note), or, without one, what the
// program file's metadata says: a rebuilt program never takes the old code.
std::string ProgramBuild() {
    std::string id;
    // The callback captures nothing, as a C function pointer requires, so the result travels
    // through the void pointer. Returning 1 ends the walk after the first object; otherwise a
    // shared library's build id could be taken for the program's.
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *out) {
            // The first object is the program itself.
            std::string &found = *static_cast<std::string *>(out);
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) {
                    continue;
                }
                // Segment addresses are relative to where the object was loaded, so the load base
                // is added before the notes are read from memory.
                const auto *p = reinterpret_cast<const uint8_t *>(info->dlpi_addr + ph.p_vaddr);
                const uint8_t *end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    const auto *note = reinterpret_cast<const ElfW(Nhdr) *>(p);
                    const uint8_t *name = p + sizeof(ElfW(Nhdr));
                    // Name and descriptor are each padded to four bytes: a length of 5 takes up 8,
                    // a length of 20 stays 20. Without the rounding the next note's header would
                    // be read from the wrong place.
                    const uint8_t *desc = name + ((note->n_namesz + 3) & ~3u);
                    const uint8_t *next = desc + ((note->n_descsz + 3) & ~3u);
                    // A note that runs past its segment ends the search in this segment only;
                    // later note segments are still looked at.
                    if (next > end) {
                        break;
                    }
                    // The name length of 4 counts the terminating zero of "GNU", which memcmp
                    // compares too.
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

// Lowest byte first whatever the machine's own order, and without needing alignment: 0x01020304 is
// stored as 04 03 02 01. Get32 is the inverse.
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The whole file within cap bytes, and what fstat says of it; false with why
// when it cannot be had (missing: an empty why).
bool ReadFile(const zavStr &path, size_t cap, std::vector<uint8_t> &bytes, std::string &why, struct stat &st) {
    FILE *f = zavHostOpen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno != ENOENT) {
            why = std::string("it cannot be read: ") + std::strerror(errno);
        }
        return false;
    }
    // The size and identity are taken from the open handle, not the path, so they describe the
    // very file whose bytes are read below.
    bool ok = fstat(fileno(f), &st) == 0;
    if (!ok) {
        why = "it cannot be read";
    } else if (static_cast<unsigned long long>(st.st_size) > cap) {
        why = zavStr::Format("it is too large (%lld bytes, at most %zu)", static_cast<long long>(st.st_size), cap);
        ok = false;
    } else {
        // The size has been held against cap by now, so an oversized file never causes a large
        // allocation.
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

// The secret as the seal's key: its bytes and the identity of the file that
// holds them, so that the same bytes copied in from another install are
// another key. False with why when there is none that can be used (missing:
// an empty why).
bool LoadSecret(const zavStr &path, std::vector<uint8_t> &key, std::string &why) {
    struct stat at {};
    if (zavHostLinkStat(path.c_str(), &at) != 0) {
        if (errno != ENOENT) {
            why = std::string("it cannot be read: ") + std::strerror(errno);
        }
        return false;
    }
    if (S_ISLNK(at.st_mode) || S_ISDIR(at.st_mode)) {
        why = S_ISLNK(at.st_mode) ? "it is a link" : "it is a folder";
        return false;
    }
    struct stat st {};
    // With SECRET_BYTES as the cap a longer file is refused here, and a shorter or empty one by
    // the size check below, so exactly 32 bytes get through.
    if (!ReadFile(path, SECRET_BYTES, key, why, st)) {
        // An empty why means the open found no file, although the look at the path just before
        // did.
        if (why.empty()) {
            why = "it went while it was read";
        }
        return false;
    }
    // The path was checked for being a link or folder before it was opened; matching inode and
    // device numbers show that the file read is the one that was checked.
    if (st.st_ino != at.st_ino || st.st_dev != at.st_dev) {
        why = "it was replaced while it was read";
        return false;
    }
    if (key.size() != SECRET_BYTES) {
        why = key.empty() ? "it is empty" : zavStr::Format("it is too short (%zu bytes)", key.size());
        return false;
    }
    // Two 8-byte numbers follow the 32 secret bytes, which makes a 48-byte key. They are never
    // written into the secret's file but added afresh at each load.
    const uint64_t identity[2] = {static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
    const auto *p = reinterpret_cast<const uint8_t *>(identity);
    key.insert(key.end(), p, p + sizeof(identity));
    return true;
}

// New random bytes in the secret's file, readable by the owner alone.
bool MakeSecret() {
    uint8_t bytes[SECRET_BYTES];
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop adds
    // up what arrived and asks for the rest.
    for (size_t got = 0; got < sizeof(bytes);) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno != EINTR) {
            sys->Warning("Kept scripts' secret %s cannot be made: %s\n", Where(SECRET_NAME).c_str(),
                         std::strerror(errno));
            return false;
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    zavFileWriter out;
    if (!out.Open(SECRET_NAME, "zavScriptCodeCache::MakeSecret")) {
        return false;
    }
    // The mode is narrowed before the first secret byte is written, so the bytes are never in the
    // file under wider permissions.
    if (fchmod(fileno(out.File()), S_IRUSR | S_IWUSR) != 0 ||
        std::fwrite(bytes, 1, sizeof(bytes), out.File()) != sizeof(bytes)) {
        sys->Warning("Couldn't write %s: %s\n", Where(SECRET_NAME).c_str(), std::strerror(errno));
        return false;
    }
    return out.Finish();
}

// This install's seal key, made on first need and made again when the file
// cannot be used (then every kept file is passed over once); false, with a
// warning naming the file, when no secret can be had.
bool Secret(std::vector<uint8_t> &key) {
    zavStr path;
    if (!zavResolveName(SECRET_NAME, "zavScriptCodeCache::Secret", &path)) {
        return false;
    }
    std::string why;
    if (LoadSecret(path, key, why)) {
        return true;
    }
    if (!why.empty()) {
        sys->Warning("Kept scripts' secret %s is made anew: %s\n", zavHostPath(path.c_str()).c_str(), why.c_str());
    }
    why.clear();
    if (!MakeSecret()) {
        return false;
    }
    // The new secret has to be loaded back from disk, since the key includes the identity of the
    // file just made.
    if (!LoadSecret(path, key, why)) {
        sys->Warning("Kept scripts' secret %s cannot be used: %s\n", zavHostPath(path.c_str()).c_str(),
                     why.empty() ? "it is gone" : why.c_str());
        return false;
    }
    return true;
}

zavSha256::digest_t Seal(const std::vector<uint8_t> &secret, const uint8_t *bytes, size_t size) {
    return zavSha256::Hmac(secret.data(), secret.size(), bytes, size);
}

// Why bytes do not hold the code for key, sealed under secret; null when they do.
const char *Refusal(const std::vector<uint8_t> &bytes, const key_t &key, const std::vector<uint8_t> &secret) {
    // The size check comes first: the offsets and the unsigned subtraction below rely on at least
    // a header and a trailer being there.
    if (bytes.size() < HEADER + TRAILER || std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0) {
        return "it is not a file of kept scripts";
    }
    const size_t code = Get32(bytes.data() + HEADER - 4);
    // For 1000 bytes of code the file must be exactly 44 + 1000 + 32 = 1076 bytes long.
    if (code != bytes.size() - HEADER - TRAILER) {
        return "it is truncated or padded";
    }
    // The seal covers everything before itself, as in Write. It is checked before the key, so a
    // differing key is reported only for a file this install did seal.
    const zavSha256::digest_t seal = Seal(secret, bytes.data(), bytes.size() - TRAILER);
    if (std::memcmp(seal.data(), bytes.data() + bytes.size() - TRAILER, TRAILER) != 0) {
        return "it was not sealed by this install (made elsewhere, changed or corrupt)";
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

void SetBuildStamp(const char *program, const char *library) {
    s_programStamp = program != nullptr ? program : "";
    s_libraryStamp = library != nullptr ? library : "";
}

// The program's build is worked out once per process, while the stamps are looked at on each call,
// so SetBuildStamp affects the next key. The library's options are hashed even when a stamp
// replaces its version.
key_t Key(asIScriptEngine *engine, const char *sections, size_t length) {
    static const std::string build = ProgramBuild();
    const std::string library = zavStr::Format("%s %s", ANGELSCRIPT_VERSION_STRING, asGetLibraryVersion());
    std::string head =
        zavStr::Format("%s\n%s %s\n", s_programStamp.empty() ? build.c_str() : s_programStamp.c_str(),
                       s_libraryStamp.empty() ? library.c_str() : s_libraryStamp.c_str(), asGetLibraryOptions());
    head += RegistrationKey(engine).c_str();
    head += '\n';
    zavSha256 h;
    h.Update(head.data(), head.size());
    h.Update(sections, length);
    return h.Final();
}

bool Available() { return zf_basepath.GetString()[0] != '\0'; }

zavStr Where(const char *name) {
    zavStr path;
    return zavResolveName(name, "zavScriptCodeCache::Where", &path) ? zavHostPath(path.c_str()) : zavStr(name);
}

bool Read(const key_t &key, zavArray<uint8_t> &code) {
    zavStr path;
    if (!Available() || !zavResolveName(FILE_NAME, "zavScriptCodeCache::Read", &path)) {
        return false;
    }
    const zavStr shown = zavHostPath(path.c_str());
    struct stat st {};
    zavStr marker;
    if (zavResolveName(READING_NAME, "zavScriptCodeCache::Read", &marker) &&
        zavHostLinkStat(marker.c_str(), &st) == 0) {
        // The reader stopped the game on this file: never again.
        if (zavHostLinkStat(path.c_str(), &st) == 0) {
            sys->Warning(PASSED_OVER, shown.c_str(), "the game stopped while it was read at an earlier start");
            zavRemoveFile(FILE_NAME, "zavScriptCodeCache::Read");
        }
        // The marker goes last: if the game ends between the two removals, the next start still
        // finds it. Once it is gone, a newly written file can be read again.
        zavRemoveFile(READING_NAME, "zavScriptCodeCache::Read");
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadFile(path, MAX_BYTES, bytes, why, st)) {
        if (!why.empty()) {
            sys->Warning(PASSED_OVER, shown.c_str(), why.c_str());
        }
        return false;
    }
    // Asked for only after a kept file was read, so a start without one creates no secret here.
    std::vector<uint8_t> secret;
    if (!Secret(secret)) {
        return false;
    }
    if (const char *refusal = Refusal(bytes, key, secret)) {
        sys->Warning(PASSED_OVER, shown.c_str(), refusal);
        return false;
    }
    code.Resize(static_cast<unsigned>(bytes.size() - HEADER - TRAILER));
    std::memcpy(code.Data(), bytes.data() + HEADER, bytes.size() - HEADER - TRAILER);
    return true;
}

bool BeginReading() {
    static const char NOTE[] =
        "The game is reading its kept scripts; should it stop, the next start passes them over.\n";
    // Not synced: it need outlive only a crash of the process, and a sync
    // would cost every start from kept code milliseconds.
    return zavWriteFile(READING_NAME, "zavScriptCodeCache::BeginReading", NOTE, sizeof(NOTE) - 1, false);
}

// Needed after each successful BeginReading, even when loading failed: a marker left behind makes
// the next Read remove the kept file.
void EndReading() { zavRemoveFile(READING_NAME, "zavScriptCodeCache::EndReading"); }

bool Write(const key_t &key, const uint8_t *code, size_t size) {
    std::vector<uint8_t> secret;
    // The limit leaves room for header and trailer, so the finished file is at most MAX_BYTES,
    // which ReadFile accepts and which fits the casts below. Secret is asked last, so code that is
    // too large creates no secret.
    if (!Available() || size > MAX_BYTES - HEADER - TRAILER || !Secret(secret)) {
        return false;
    }
    std::vector<uint8_t> bytes(HEADER);
    std::memcpy(bytes.data(), MAGIC, sizeof(MAGIC));
    std::memcpy(bytes.data() + sizeof(MAGIC), key.data(), key.size());
    Put32(bytes.data() + HEADER - 4, static_cast<uint32_t>(size));
    bytes.insert(bytes.end(), code, code + size);
    const zavSha256::digest_t seal = Seal(secret, bytes.data(), bytes.size());
    bytes.insert(bytes.end(), seal.begin(), seal.end());
    return zavWriteFile(FILE_NAME, "zavScriptCodeCache::Write", bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace zavScriptCodeCache

#include "framework/zpf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include <unzip.h>
#include <zlib.h>

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/crc.h"
#include "framework/cvar.h"
#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"

namespace {

// Where an archive's bytes come from: a host file or a block in memory.
struct zipSource_s {
    const uint8_t *mem;  // null for a host file
    uint64_t size;       // bytes of the archive, known once opened
    FILE *file;          // the host file while minizip holds it open
};

struct zipStream_s {
    zipSource_s *source;
    FILE *file;
    uint64_t pos;
    int error;
};

// Every central-directory record takes at least 46 bytes.
const uint64_t ZIP_MIN_CD_RECORD = 46;
// Deflate cannot expand one input byte to more than 1032 output bytes.
const uint64_t DEFLATE_MAX_RATIO = 1032;
// Folders listed below this depth are not followed (a link back to a folder
// already listed is not followed at any depth).
const int MAX_SCAN_DEPTH = 32;

int64_t s_inflateCount = 0;
// Detached cache blocks point their heap reference here, so a later free of
// such a block writes into a harmless place rather than into freed records.
void *s_detachedRef = nullptr;

voidpf ZCALLBACK ZipOpen(voidpf opaque, const void *filename, int mode) {
    zipSource_s *source = static_cast<zipSource_s *>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    FILE *file = nullptr;
    if (!source->mem) {
        file = zavHostOpen(static_cast<const char *>(filename), "rb");
        if (!file) {
            return nullptr;
        }
        if (fseeko(file, 0, SEEK_END) != 0) {
            std::fclose(file);
            return nullptr;
        }
        off_t end = ftello(file);
        if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return nullptr;
        }
        source->size = static_cast<uint64_t>(end);
    }
    zipStream_s *stream = static_cast<zipStream_s *>(zavCalloc(sizeof(zipStream_s), &g_heapFile));
    stream->source = source;
    stream->file = file;
    source->file = file;
    return stream;
}

uLong ZCALLBACK ZipRead(voidpf, voidpf s, void *buf, uLong size) {
    zipStream_s *stream = static_cast<zipStream_s *>(s);
    if (stream->file) {
        size_t n = std::fread(buf, 1, size, stream->file);
        if (n != size && std::ferror(stream->file)) {
            stream->error = 1;
        }
        return n;
    }
    const uint64_t left = stream->source->size - stream->pos;
    const uint64_t n = size < left ? size : left;
    std::memcpy(buf, stream->source->mem + stream->pos, n);
    stream->pos += n;
    return n;
}

uLong ZCALLBACK ZipWrite(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf s) {
    zipStream_s *stream = static_cast<zipStream_s *>(s);
    if (stream->file) {
        off_t pos = ftello(stream->file);
        return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
    }
    return stream->pos;
}

long ZCALLBACK ZipSeek(voidpf, voidpf s, ZPOS64_T offset, int origin) {
    zipStream_s *stream = static_cast<zipStream_s *>(s);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = ZipTell(nullptr, s);
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = stream->source->size;
            break;
        default:
            return -1;
    }
    // Offsets arrive unsigned: a step back from the end wraps around.
    const uint64_t target = base + offset;
    if (target > stream->source->size) {
        return -1;
    }
    if (stream->file) {
        return fseeko(stream->file, static_cast<off_t>(target), SEEK_SET) == 0 ? 0 : -1;
    }
    stream->pos = target;
    return 0;
}

int ZCALLBACK ZipClose(voidpf, voidpf s) {
    zipStream_s *stream = static_cast<zipStream_s *>(s);
    if (stream->file) {
        std::fclose(stream->file);
        stream->source->file = nullptr;
    }
    zavFree(stream);
    return 0;
}

int ZCALLBACK ZipError(voidpf, voidpf s) { return static_cast<zipStream_s *>(s)->error; }

// The program's own folder, ending in a separator.
std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return "";
    }
    buf[n] = 0;
    std::string path = buf;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Whether the bytes are a lone end-of-central-directory record of 0 entries.
bool IsEmptyArchive(const char *path, const zipSource_s &source) {
    uint8_t head[22];
    size_t n = 0;
    if (source.mem) {
        if (source.size < sizeof(head)) {
            return false;
        }
        std::memcpy(head, source.mem, sizeof(head));
        n = sizeof(head);
    } else {
        FILE *f = zavHostOpen(path, "rb");
        if (!f) {
            return false;
        }
        n = std::fread(head, 1, sizeof(head), f);
        std::fclose(f);
    }
    static const uint8_t empty[10] = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0};
    return n == sizeof(head) && std::memcmp(head, empty, sizeof(empty)) == 0 && head[10] == 0 && head[11] == 0;
}

bool HasZpfExtension(const char *name) {
    return std::strstr(name, ".zpf") != nullptr || std::strstr(name, ".ZPF") != nullptr;
}

uint64_t Le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | p[i];
    }
    return v;
}

// minizip 1.1 compares the 32-bit escape 0xFFFFFFFF of a zip64 entry with
// (unsigned long)-1, which never matches on a 64-bit host, so the real sizes
// in the entry's zip64 extra field (id 1) are taken here. The field holds, in
// this order, only the values whose 32-bit field is the escape.
void ApplyZip64Extra(unz_file_info64 &info, const uint8_t *extra, size_t size) {
    const uint64_t escape = 0xFFFFFFFFu;
    for (size_t at = 0; at + 4 <= size;) {
        const unsigned id = extra[at] | (extra[at + 1] << 8);
        const size_t length = extra[at + 2] | (extra[at + 3] << 8);
        const size_t end = std::min(size, at + 4 + length);
        if (id == 1) {
            size_t p = at + 4;
            if (info.uncompressed_size == escape && p + 8 <= end) {
                info.uncompressed_size = Le64(extra + p);
                p += 8;
            }
            if (info.compressed_size == escape && p + 8 <= end) {
                info.compressed_size = Le64(extra + p);
            }
            return;
        }
        at += 4 + length;
    }
}

// Why an archive that minizip would not open cannot be used, for the warning.
const char *WhyUnusable(const char *path, const zipSource_s &source) {
    uint8_t head[4] = {};
    size_t n = 0;
    if (source.mem) {
        if (source.size == 0) {
            return "the file is empty";
        }
        n = std::min<size_t>(sizeof(head), source.size);
        std::memcpy(head, source.mem, n);
    } else {
        struct stat st;
        if (zavHostStat(path, &st) != 0) {
            return "no such file";
        }
        if (S_ISDIR(st.st_mode)) {
            return "it is a folder";
        }
        if (!S_ISREG(st.st_mode)) {
            return "not a regular file";
        }
        if (st.st_size == 0) {
            return "the file is empty";
        }
        FILE *f = zavHostOpen(path, "rb");
        if (!f) {
            return "it cannot be read";
        }
        n = std::fread(head, 1, sizeof(head), f);
        std::fclose(f);
    }
    if (n == sizeof(head) && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) {
        return "truncated or damaged: its directory cannot be read";
    }
    return "not a zip archive";
}

// Largest entry a file of this kind could need, by its extension: a claimed
// size above it is a damaged or hostile package, refused before any block is
// allocated or any byte inflated. Names of no kind the game reads get a small cap.
int64_t KindLimit(const char *name, const char **kind) {
    struct limit_s {
        const char *ext;
        int64_t max;
    };
    const int64_t MiB = 1 << 20;
    static const limit_s limits[] = {
        // Text: definitions, configurations, scripts, shader sources, OBJ materials.
        {".txt", 16 * MiB},
        {".cfg", 16 * MiB},
        {".zsnd", 16 * MiB},
        {".zfx", 16 * MiB},
        {".zafx", 16 * MiB},
        {".zlf", 16 * MiB},
        {".zmat", 16 * MiB},
        {".zfont", 16 * MiB},
        {".vert", 16 * MiB},
        {".frag", 16 * MiB},
        {".as", 16 * MiB},
        {".mtl", 16 * MiB},
        // Save games: what a save may write (zavSaveGames::SaveGame refuses more).
        {".sav", 16 * MiB},
        // convertobj's input: 60,000 of each kind of line at most.
        {".obj", 32 * MiB},
        // Pictures: the largest the loaders take (8192 x 8192 at 4 bytes a
        // pixel) with room for its headers.
        {".png", 257 * MiB},
        {".tga", 257 * MiB},
        {".bmp", 257 * MiB},
        // Models, animations, maps and sounds decoded whole.
        {".bin", 256 * MiB},
        {".map", 256 * MiB},
        {".wav", 256 * MiB},
        // Sound effects and music: an hour of music at 160 kbit/s is 70 MB.
        {".ogg", 64 * MiB},
    };
    const char *dot = std::strrchr(name, '.');
    if (dot && !std::strchr(dot, '/')) {
        for (const limit_s &l : limits) {
            if (std::strcmp(dot, l.ext) == 0) {
                *kind = l.ext;
                return l.max;
            }
        }
    }
    *kind = nullptr;
    return 16 * MiB;
}

// Why a package entry cannot be read, from its directory record alone: null
// when it may be, else the reason (in buf where it holds numbers).
const char *UnreadableEntry(const unz_file_info64 &info, const char *name, uint64_t archiveSize, char *buf,
                            size_t bufSize) {
    const char *kind = nullptr;
    const int64_t limit = std::min<int64_t>(KindLimit(name, &kind), zavPakFile::MAX_FILE_SIZE);
    if (info.uncompressed_size > static_cast<uint64_t>(limit)) {
        if (kind) {
            std::snprintf(buf, bufSize, "%llu bytes, more than any %s file needs (%lld)",
                          static_cast<unsigned long long>(info.uncompressed_size), kind, static_cast<long long>(limit));
        } else {
            std::snprintf(buf, bufSize, "too large: %llu bytes, more than a file of no known kind may have (%lld)",
                          static_cast<unsigned long long>(info.uncompressed_size), static_cast<long long>(limit));
        }
        return buf;
    }
    if (info.compressed_size > archiveSize) {
        return "bad compressed size";
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        return "unsupported compression method";
    }
    if (info.flag & 1) {
        return "encrypted";
    }
    if (info.compression_method == 0 && info.uncompressed_size != info.compressed_size) {
        return "bad stored size";
    }
    if (info.compression_method == Z_DEFLATED &&
        info.uncompressed_size > (info.compressed_size + 1) * DEFLATE_MAX_RATIO) {
        return "bad deflated size";
    }
    return nullptr;
}

}  // namespace

// What a hit reads, and nothing else, with the entry's name right behind:
// a hit on a short name reads one cache line of the record, and the records
// of a large package stay within the reach of the caches and the TLB.
struct zavPakFile::entry_s {
    uint8_t *data;   // the block last handed out and not yet freed, or null
    package_s *pak;  // the package holding it
    int32_t size;    // the data's size, checked when the package was mounted
    uint32_t info;   // its place in the package's table of directory details
    // Opened once with a safe name: later opens skip the check.
    bool sound;
    // Its first read failed: lookups pass it by, to the copy it hid.
    bool dead;
    // The name's length without the 0: the index files it again under a new key.
    uint32_t nameLength;

    const char *Name() const { return reinterpret_cast<const char *>(this + 1); }
};
static_assert(sizeof(zavPakFile::entry_s) == 32, "a record and a short name share a cache line");

namespace {

// What the first open and a read need, beside each record.
struct entryInfo_s {
    uint64_t position;  // offset of the entry's record in the central directory
    unz_file_info64 info;
    // The copy of the same name this one hides: what is read when this one cannot be.
    zavPakFile::entry_s *older;
};

}  // namespace

// A name's place in the index of every mounted package.
struct zavPakFile::slot_s {
    // The name's hash in the low half and its length in the high: one
    // comparison spares most visits to the entry records.
    uint64_t key;
    entry_s *entry;  // null: an empty slot
};

struct zavPakFile::package_s {
    unzFile zip;
    uint64_t numEntries;
    char path[512];
    entry_s **entries;
    entryInfo_s *infos;  // one for each entry
    uint8_t *records;    // every entry's record, each followed by its name
    package_s *next;
    zipSource_s source;
    uint8_t *memory;  // the archive's bytes for a package loaded from memory
    // The host file's identity, so a file reached again through a link is not mounted twice.
    bool onHost;
    dev_t device;
    ino_t inode;
};

static zavPakFile::package_s *s_packages = nullptr;

// Every mounted name once, with the entry a search of the packages in their
// order would find first: a lookup is one probe sequence, not one search per
// package. Open addressing, linear probing, at most three quarters full: a
// smaller table stays in cache. A block of "file", so it goes with the packages.
// Names are hashed under a secret key (a package cannot pick names that share
// a slot) and no name is filed further than INDEX_MAX_PROBE slots past its own,
// so a lookup visits at most INDEX_MAX_PROBE + 1 slots whatever the names.
static zavPakFile::slot_s *s_index = nullptr;
static uint32_t s_indexSize = 0;  // a power of two, or 0
static uint32_t s_indexUsed = 0;
static zavKeyedHash s_indexKey = zavKeyedHash::Random();
static int64_t s_indexProbes = 0;
static bool s_mountCutShort = false;
static const uint32_t INDEX_MAX_PROBE = 64;

// A name as the index takes it: its length found once, for the hash and
// for the comparison with each candidate's.
struct indexName_s {
    const char *text;
    uint32_t length;
    uint64_t key;  // as a slot holds it
};

static indexName_s IndexName(const char *name, size_t length) {
    const uint32_t hash = static_cast<uint32_t>(s_indexKey.Bytes(name, length));
    return indexName_s{name, static_cast<uint32_t>(length), hash | static_cast<uint64_t>(length) << 32};
}

static indexName_s IndexName(const zavPakFile::entry_s *entry) { return IndexName(entry->Name(), entry->nameLength); }

// Whether a record's name is the n bytes at b, its length already found equal:
// whole words, the last one overlapping the one before (a call to memcmp and
// the registers it costs are most of a hit's comparison); names under 8
// bytes, which are rare, a byte at a time.
[[gnu::always_inline]] static inline bool SameName(const char *a, const char *b, size_t n) {
    if (n < 8) {
        for (size_t at = 0; at < n; at++) {
            if (a[at] != b[at]) {
                return false;
            }
        }
        return true;
    }
    uint64_t x;
    uint64_t y;
    for (size_t at = 0; at + 8 < n; at += 8) {
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) {
            return false;
        }
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

// The name's slot, or the empty slot where it would go; null when the name is
// missing and no empty slot is near enough.
// Inline: the lookup is most of its calls, and the call costs a tenth of it.
[[gnu::always_inline]] static inline zavPakFile::slot_s *IndexProbe(zavPakFile::slot_s *table, uint32_t size,
                                                                    const indexName_s &name) {
    const uint32_t mask = size - 1;
    const uint32_t visits = std::min(INDEX_MAX_PROBE + 1, size);
    uint32_t i = static_cast<uint32_t>(name.key) & mask;
    for (uint32_t k = 0; k < visits; k++, i = (i + 1) & mask) {
        zavPakFile::slot_s &slot = table[i];
        if (slot.entry == nullptr || (slot.key == name.key && SameName(slot.entry->Name(), name.text, name.length))) {
            s_indexProbes += k + 1;
            return &slot;
        }
    }
    s_indexProbes += visits;
    return nullptr;
}

// A table of size slots holding every entry of s_index, hashed under s_indexKey;
// null when some name lands too far from its slot.
static zavPakFile::slot_s *IndexFill(uint32_t size) {
    using slot_s = zavPakFile::slot_s;
    zavCheck(size <= (1u << 26));  // keeps the block size inside an int
    slot_s *table = static_cast<slot_s *>(zavCalloc(static_cast<int>(size * sizeof(slot_s)), &g_heapFile));
    for (uint32_t i = 0; i < s_indexSize; i++) {
        const slot_s &old = s_index[i];
        if (old.entry == nullptr) {
            continue;
        }
        const indexName_s name = IndexName(old.entry);
        slot_s *slot = IndexProbe(table, size, name);
        if (slot == nullptr) {
            zavFree(table);
            return nullptr;
        }
        *slot = slot_s{name.key, old.entry};
    }
    return table;
}

// The index made again at size slots or more; with a new key when rekey is
// set or when a name lands too far from its slot under the old one (bad luck
// with a random key: the next key, or a larger table, ends it).
static void IndexRebuild(uint32_t size, bool rekey) {
    zavPakFile::slot_s *table = nullptr;
    for (int attempt = 0; table == nullptr; attempt++) {
        if (rekey || attempt > 0) {
            s_indexKey = zavKeyedHash::Random();
        }
        if (attempt >= 4) {
            size *= 2;
            attempt = 0;
        }
        table = IndexFill(size);
    }
    zavFree(s_index);
    s_index = table;
    zavSetRef(&s_index);
    s_indexSize = size;
}

static entryInfo_s &InfoOf(const zavPakFile::entry_s *entry) { return entry->pak->infos[entry->info]; }

// A package mounted in front of the others: its names take the slots of the
// same names of older packages, and each keeps the copy it hid; of two equal
// names in one package the first stays, as a search of the package finds
// it, with the second behind it.
static void IndexPackage(zavPakFile::package_s *pak) {
    for (uint64_t i = 0; i < pak->numEntries; i++) {
        if (s_index == nullptr) {
            s_indexSize = s_indexUsed = 0;  // purged with its heap
        }
        if ((s_indexUsed + 1) * 4 > s_indexSize * 3) {
            IndexRebuild(s_indexSize == 0 ? 64 : s_indexSize * 2, false);
        }
        zavPakFile::entry_s *e = pak->entries[i];
        indexName_s name = IndexName(e);
        zavPakFile::slot_s *slot = IndexProbe(s_index, s_indexSize, name);
        while (slot == nullptr) {
            IndexRebuild(s_indexSize, true);
            name = IndexName(e);
            slot = IndexProbe(s_index, s_indexSize, name);
        }
        if (slot->entry == nullptr) {
            s_indexUsed++;
        } else if (slot->entry->pak == pak) {
            entryInfo_s &first = InfoOf(slot->entry);
            InfoOf(e).older = first.older;
            first.older = e;
            continue;
        }
        // A dead entry still in its slot hides nothing (DropEntry).
        InfoOf(e).older = slot->entry != nullptr && !slot->entry->dead ? slot->entry : nullptr;
        *slot = zavPakFile::slot_s{name.key, e};
    }
}

static zavPakFile::entry_s *FindEntry(const char *name, zavPakFile::package_s **pak) {
    *pak = nullptr;
    if (s_index == nullptr || s_indexUsed == 0) {
        return nullptr;
    }
    const zavPakFile::slot_s *slot = IndexProbe(s_index, s_indexSize, IndexName(name, std::strlen(name)));
    zavPakFile::entry_s *entry = slot != nullptr ? slot->entry : nullptr;
    if (entry == nullptr || entry->dead) {
        return nullptr;
    }
    *pak = entry->pak;
    return entry;
}

// An entry whose read failed is never read again: its name goes to the copy
// it hid. Without one the slot keeps the dead entry, so the probe sequences
// of other names stay whole.
static void DropEntry(zavPakFile::entry_s *entry) {
    entry->dead = true;
    zavPakFile::entry_s *older = InfoOf(entry).older;
    zavPakFile::slot_s *slot = IndexProbe(s_index, s_indexSize, IndexName(entry));
    if (slot != nullptr && slot->entry == entry && older != nullptr) {
        slot->entry = older;
    }
}

// The warning for an entry left out, naming what is read in its place: the
// name's entry in the index, so call it once the index has moved on.
static void WarnSkipped(const char *from, const char *name, const char *pakPath, const char *why) {
    zavPakFile::package_s *other = nullptr;
    FindEntry(name, &other);
    if (other != nullptr) {
        sys->Warning("%s: %s in %s: %s; skipped, the copy in %s is read instead\n", from, name,
                     zavHostPath(pakPath).c_str(), why, zavHostPath(other->path).c_str());
    } else {
        sys->Warning("%s: %s in %s: %s; skipped\n", from, name, zavHostPath(pakPath).c_str(), why);
    }
}

bool zavPakFile::DeveloperMode() { return cv_developer.GetInt() > 0; }

int zavPakFile::NumPackages() {
    int n = 0;
    for (package_s *pak = s_packages; pak; pak = pak->next) {
        n++;
    }
    return n;
}

int64_t zavPakFile::InflateCount() { return s_inflateCount; }

int64_t zavPakFile::IndexProbes() { return s_indexProbes; }

void zavPakFile::SetIndexKey(const zavKeyedHash &key) {
    s_indexKey = key;
    if (s_index != nullptr) {
        IndexRebuild(s_indexSize, false);
    }
}

void zavPakFile::Init() {
    std::string base;
    int i = sys->CheckParam("-basepath");
    if (i > 0 && i < sys->GetArgc() - 1) {
        base = sys->GetArgv(i + 1);
    } else {
        base = ProgramFolder();
    }
    // Every name is resolved below the base path: without a usable one the
    // game cannot start (and must never fall back to the root).
    struct stat st;
    const char *why = nullptr;
    if (base.empty()) {
        why = "it is empty";
    } else if (zavHostStat(base.c_str(), &st) != 0) {
        why = "no such folder";
    } else if (!S_ISDIR(st.st_mode)) {
        why = "not a folder";
    }
    zf_basepath.SetReadOnly(false);
    if (why == nullptr && !zf_basepath.Set(base.c_str())) {
        why = "it is not UTF-8 text";
    }
    if (why != nullptr) {
        sys->Error("zavPakFile::Init: the base path \"%s\" cannot be used: %s", base.c_str(), why);
    }
    // Decided once: no configuration, script or command may move where the game reads and writes.
    zf_basepath.SetReadOnly(true);
    sys->Printf("File System Initialized\n");
}

// A new package over the archive at path, or the copy of mem when given.
static zavPakFile::package_s *NewPackage(const char *path, const uint8_t *mem, int memSize) {
    using package_s = zavPakFile::package_s;
    package_s *pak = static_cast<package_s *>(zavCalloc(sizeof(package_s), &g_heapFile));
    if (mem) {
        pak->memory = static_cast<uint8_t *>(zavMalloc(memSize > 0 ? memSize : 1, &g_heapFile));
        if (memSize > 0) {
            std::memcpy(pak->memory, mem, static_cast<size_t>(memSize));
        }
        pak->source.mem = pak->memory;
        pak->source.size = static_cast<uint64_t>(memSize);
    }
    zlib_filefunc64_def io;
    io.zopen64_file = ZipOpen;
    io.zread_file = ZipRead;
    io.zwrite_file = ZipWrite;
    io.ztell64_file = ZipTell;
    io.zseek64_file = ZipSeek;
    io.zclose_file = ZipClose;
    io.zerror_file = ZipError;
    io.opaque = &pak->source;
    pak->zip = unzOpen2_64(path, &io);
    return pak;
}

static void FreePackage(zavPakFile::package_s *pak) {
    if (pak->zip) {
        unzClose(pak->zip);
    }
    zavFree(pak->memory);
    zavFree(pak);
}

// Puts the package in front of the others.
static void LinkPackage(zavPakFile::package_s *pak) {
    pak->next = s_packages;
    s_packages = pak;
}

// The number of entries the archive's directory claims; false, with a
// warning, for a count no archive of its size can hold (a crafted count
// would make the tables enormous).
static bool EntryCount(zavPakFile::package_s *pak, const char *path, uint64_t *count) {
    unz_global_info64 gi;
    if (unzGetGlobalInfo64(pak->zip, &gi) != UNZ_OK) {
        gi.number_entry = 0;
    }
    if (gi.number_entry > pak->source.size / ZIP_MIN_CD_RECORD ||
        gi.number_entry > static_cast<uint64_t>(INT_MAX) / (sizeof(entryInfo_s) + 512)) {
        sys->Warning("zavPakFile::LoadZipFile: %s claims %llu entries, more than it can hold\n",
                     zavHostPath(path).c_str(), static_cast<unsigned long long>(gi.number_entry));
        return false;
    }
    *count = gi.number_entry;
    if (*count > static_cast<uint64_t>(zavPakFile::MAX_PACKAGE_ENTRIES)) {
        sys->Warning("zavPakFile::LoadZipFile: %s holds %llu entries: only the first %i are used\n",
                     zavHostPath(path).c_str(), static_cast<unsigned long long>(*count),
                     zavPakFile::MAX_PACKAGE_ENTRIES);
        *count = zavPakFile::MAX_PACKAGE_ENTRIES;
    }
    return true;
}

// Where the package's file lives, so the same file is not mounted twice.
static void NoteHostFile(zavPakFile::package_s *pak) {
    struct stat st;
    if (pak->source.file && fstat(fileno(pak->source.file), &st) == 0) {
        pak->onHost = true;
        pak->device = st.st_dev;
        pak->inode = st.st_ino;
    }
}

namespace {

// Entries left out while a package is read. Those no read could use (an
// unsupported method, encryption, sizes that cannot be) are left out so the
// name's older copy is read; the first few are named once the index shows
// what stands in for them.
struct skippedEntries_s {
    static constexpr int NAMED_UNREADABLE = 8;
    std::vector<std::pair<std::string, const char *>> unreadable;
    char why[NAMED_UNREADABLE + 1][128];  // the last for the ones not named
    int numUnreadable = 0;
    int longNames = 0;
    uint64_t stoppedAt = UINT64_MAX;  // the entry a quit signal stopped the reading at
};

// The package's records, one block: a record, its name and 0, then padding
// up to the next record's alignment. Records go to the block as offsets
// while it grows; pointers once it is whole.
struct recordBlock_s {
    std::vector<uint32_t> recordAt;
    size_t used = 0;
    size_t blockSize = 0;
};

}  // namespace

static void AddRecord(zavPakFile::package_s *pak, recordBlock_s &block, const char *name, uint64_t index,
                      const entryInfo_s &info) {
    using entry_s = zavPakFile::entry_s;
    const size_t length = std::strlen(name) + 1;
    const size_t step = (sizeof(entry_s) + length + alignof(entry_s) - 1) & ~(alignof(entry_s) - 1);
    if (block.used + step > block.blockSize) {
        // At most 512 bytes a name: the entry count's bound keeps the block inside an int.
        block.blockSize = std::min<size_t>(std::max<size_t>({block.blockSize * 2, block.used + step, 4096}), INT_MAX);
        pak->records = static_cast<uint8_t *>(zavRealloc(pak->records, static_cast<int>(block.blockSize), &g_heapFile));
    }
    entry_s *e = reinterpret_cast<entry_s *>(pak->records + block.used);
    std::memset(e, 0, step);
    e->pak = pak;
    e->info = static_cast<uint32_t>(index);
    e->size = static_cast<int32_t>(info.info.uncompressed_size);
    e->nameLength = static_cast<uint32_t>(length - 1);
    std::memcpy(pak->records + block.used + sizeof(entry_s), name, length);
    block.recordAt.push_back(static_cast<uint32_t>(block.used));
    block.used += step;
}

// Reads the directory's count records into the package's tables; the
// entries indexed.
static uint64_t ReadEntries(zavPakFile::package_s *pak, uint64_t count, skippedEntries_s &skipped, bool stoppable) {
    using entry_s = zavPakFile::entry_s;
    const int records = static_cast<int>(count > 0 ? count : 1);
    pak->entries = static_cast<entry_s **>(zavCalloc(records * static_cast<int>(sizeof(entry_s *)), &g_heapFile));
    pak->infos = static_cast<entryInfo_s *>(zavCalloc(records * static_cast<int>(sizeof(entryInfo_s)), &g_heapFile));
    recordBlock_s block;
    block.recordAt.reserve(count);
    uint64_t indexed = 0;
    // An extra field is at most 65535 bytes.
    std::vector<uint8_t> extra(65536);
    // Names are held up to 511 bytes: a longer one would be cut and could
    // match a different file, so such entries are not indexed.
    char name[512];
    if (count > 0 && unzGoToFirstFile(pak->zip) == UNZ_OK) {
        for (uint64_t i = 0; i < count; i++) {
            // A player's directory of hundreds of thousands of entries takes
            // seconds: a quit signal keeps what is indexed and leaves the rest.
            // Our own package is mounted whole, so its defaults are all there.
            if (stoppable && zavSystem::QuitSignalled()) {
                skipped.stoppedAt = i;
                s_mountCutShort = true;
                break;
            }
            entryInfo_s &info = pak->infos[indexed];
            if (unzGetCurrentFileInfo64(pak->zip, &info.info, name, sizeof(name), extra.data(), extra.size(), nullptr,
                                        0) != UNZ_OK) {
                break;
            }
            ApplyZip64Extra(info.info, extra.data(), std::min<size_t>(info.info.size_file_extra, extra.size()));
            const char *why = nullptr;
            if (info.info.size_filename < sizeof(name)) {
                const int n = std::min(skipped.numUnreadable, skippedEntries_s::NAMED_UNREADABLE);
                why = UnreadableEntry(info.info, name, pak->source.size, skipped.why[n], sizeof(skipped.why[n]));
                // Such a name could never be asked for; said here, where the
                // package is known, rather than left out without a word.
                if (why == nullptr && !zavIsSafeName(name)) {
                    why = "its name leads out of the game's folders";
                }
            }
            if (info.info.size_filename >= sizeof(name)) {
                skipped.longNames++;
                std::memset(&info, 0, sizeof(info));
            } else if (std::strlen(name) < info.info.size_filename) {
                // Indexed it would stand for the shorter name before its zero byte.
                sys->Warning("zavPakFile::LoadZipFile: %s: the entry %s\\0... holds a zero byte in its name; skipped\n",
                             zavHostPath(pak->path).c_str(), name);
                std::memset(&info, 0, sizeof(info));
            } else if (why) {
                if (skipped.numUnreadable++ < skippedEntries_s::NAMED_UNREADABLE) {
                    skipped.unreadable.emplace_back(name, why);
                }
                std::memset(&info, 0, sizeof(info));
            } else {
                AddRecord(pak, block, name, indexed, info);
                info.position = unzGetOffset64(pak->zip);
                indexed++;
            }
            if (i + 1 < count && unzGoToNextFile(pak->zip) != UNZ_OK) {
                break;
            }
        }
    }
    for (uint64_t i = 0; i < indexed; i++) {
        pak->entries[i] = reinterpret_cast<entry_s *>(pak->records + block.recordAt[i]);
    }
    return indexed;
}

// Opens an archive and indexes its entries; null, with a warning where the
// archive itself is at fault, when it cannot be used.
static zavPakFile::package_s *OpenPackage(const char *path, const uint8_t *mem, int memSize, bool stoppable) {
    using package_s = zavPakFile::package_s;
    if (std::strlen(path) >= sizeof(package_s::path)) {
        sys->Warning("zavPakFile::LoadZipFile: path too long: %.64s...\n", path);
        return nullptr;
    }
    package_s *pak = NewPackage(path, mem, memSize);
    if (!pak->zip && IsEmptyArchive(path, pak->source)) {
        // minizip refuses a directory end record at offset 0: an archive of
        // no entries. It loads as a package that holds nothing.
        std::strcpy(pak->path, path);
        LinkPackage(pak);
        sys->Warning("zavPakFile::LoadZipFile: %s holds no entries\n", zavHostPath(path).c_str());
        return pak;
    }
    if (!pak->zip) {
        sys->Warning("zavPakFile::LoadZipFile: %s is not a usable package: %s\n", zavHostPath(path).c_str(),
                     WhyUnusable(path, pak->source));
        FreePackage(pak);
        return nullptr;
    }
    uint64_t count = 0;
    if (!EntryCount(pak, path, &count)) {
        FreePackage(pak);
        return nullptr;
    }
    std::strcpy(pak->path, path);
    NoteHostFile(pak);
    skippedEntries_s skipped;
    const uint64_t indexed = ReadEntries(pak, count, skipped, stoppable);
    if (skipped.longNames) {
        sys->Warning("zavPakFile::LoadZipFile: %s: %i entries with names of 512 bytes or more skipped\n",
                     zavHostPath(path).c_str(), skipped.longNames);
    }
    if (skipped.stoppedAt != UINT64_MAX) {
        sys->Warning("zavPakFile::LoadZipFile: %s: mounting stopped at entry %llu of %llu, the program is quitting\n",
                     zavHostPath(path).c_str(), static_cast<unsigned long long>(skipped.stoppedAt),
                     static_cast<unsigned long long>(count));
    }
    pak->numEntries = indexed;
    LinkPackage(pak);
    IndexPackage(pak);
    for (const auto &u : skipped.unreadable) {
        WarnSkipped("zavPakFile::LoadZipFile", u.first.c_str(), path, u.second);
    }
    if (skipped.numUnreadable > skippedEntries_s::NAMED_UNREADABLE) {
        sys->Warning("zavPakFile::LoadZipFile: %s: %i more unreadable entries skipped\n", zavHostPath(path).c_str(),
                     skipped.numUnreadable - skippedEntries_s::NAMED_UNREADABLE);
    }
    if (indexed == 0 && skipped.stoppedAt == UINT64_MAX) {
        sys->Warning("zavPakFile::LoadZipFile: %s holds no %sentries\n", zavHostPath(path).c_str(),
                     count > 0 ? "readable " : "");
    }
    return pak;
}

// The path a package name stands for, in the engine's form.
static zavStr PackagePath(const char *name, bool relative) {
    zavStr path;
    if (relative) {
        path = zf_basepath.GetString();
        path += "/";
        path += name;
    } else {
        path = name;
    }
    path.NormalizeSlashes();
    return path;
}

void zavPakFile::LoadZipFile(const char *name, bool relative) {
    const zavStr path = PackagePath(name, relative);
    sys->Printf("zavPakFile::LoadZipFile: Loading %s\n", zavHostPath(path.c_str()).c_str());
    if (!OpenPackage(path.c_str(), nullptr, 0, false)) {
        struct stat st;
        if (zavHostStat(path.c_str(), &st) != 0) {
            sys->Error("zavPakFile::LoadZipFile: Unable to find %s", zavHostPath(path.c_str()).c_str());
        }
        sys->Error("zavPakFile::LoadZipFile: %s is not a usable package", zavHostPath(path.c_str()).c_str());
    }
}

// A player's package: one that cannot be used is skipped (OpenPackage has
// said why), and the game starts with the others. A file already mounted
// under another name (a link) is not mounted again.
static void LoadPlayerPackage(const zavStr &path) {
    struct stat st;
    if (zavHostStat(path.c_str(), &st) == 0) {
        for (const zavPakFile::package_s *pak = s_packages; pak; pak = pak->next) {
            if (pak->onHost && pak->device == st.st_dev && pak->inode == st.st_ino) {
                sys->Warning("zavPakFile::LoadPaks: %s is %s, already mounted; skipped\n",
                             zavHostPath(path.c_str()).c_str(), zavHostPath(pak->path).c_str());
                return;
            }
        }
    }
    sys->Printf("zavPakFile::LoadZipFile: Loading %s\n", zavHostPath(path.c_str()).c_str());
    if (!OpenPackage(path.c_str(), nullptr, 0, true)) {
        sys->Warning("zavPakFile::LoadPaks: skipping %s\n", zavHostPath(path.c_str()).c_str());
    }
}

bool zavPakFile::MountCutShort() { return s_mountCutShort; }

bool zavPakFile::LoadZipBuffer(const char *name, const void *data, int size) {
    if (!data || size < 0) {
        return false;
    }
    if (!OpenPackage(name, static_cast<const uint8_t *>(data), size, false)) {
        sys->Warning("zavPakFile::LoadZipBuffer: %s is not a usable package\n", name);
        return false;
    }
    return true;
}

void zavPakFile::LoadPaks() {
    const int argc = sys->GetArgc();
    int i = sys->CheckParam("-file");
    // A package named on the command line that does not exist at all is the
    // player's typing error and ends the start as before; a damaged one is
    // skipped like a damaged mod.
    const auto commandLine = [](const char *name, bool relative) {
        struct stat st;
        if (zavHostStat(PackagePath(name, relative).c_str(), &st) != 0) {
            LoadZipFile(name, relative);
        } else {
            LoadPlayerPackage(PackagePath(name, relative));
        }
    };
    if (i > 0) {
        for (int j = i + 1; j < argc && sys->GetArgv(j)[0] != '-'; j++) {
            commandLine(sys->GetArgv(j), true);
        }
    } else {
        for (int j = 1; j < argc; j++) {
            if (HasZpfExtension(sys->GetArgv(j))) {
                commandLine(sys->GetArgv(j), false);
            }
        }
    }
    zavArray<zavStr> mods;
    ScanDirectory(mods, "mods/");
    for (unsigned j = 0; j < mods.Length(); j++) {
        if (zavSystem::QuitSignalled()) {
            sys->Warning("zavPakFile::LoadPaks: %u packages not mounted, the program is quitting\n", mods.Length() - j);
            s_mountCutShort = true;
            return;
        }
        // Unlike a package named on the command line, one under mods/ is
        // mounted only where it lies inside the game's folders.
        zavStr path;
        if (HasZpfExtension(mods[j].c_str()) && zavResolveName(mods[j].c_str(), "zavPakFile::LoadPaks", &path)) {
            LoadPlayerPackage(path);
        }
    }
}

// Entry data is read in pieces of this size, and its CRC computed on each
// piece of output while the piece is still in cache.
static const uint32_t READ_CHUNK = 256 << 10;
static const uint32_t CRC_CHUNK = 256 << 10;

namespace {

// The compressed bytes of one entry, handed out in pieces: straight from a
// package in memory, through pread of a host file otherwise.
class zavEntryBytes {
public:
    zavEntryBytes(const zipSource_s &source, uint64_t at, uint64_t size) : m_source(source), m_at(at), m_left(size) {}
    ~zavEntryBytes() { delete[] m_buffer; }
    zavEntryBytes(const zavEntryBytes &) = delete;
    zavEntryBytes &operator=(const zavEntryBytes &) = delete;

    uint64_t Left() const { return m_left; }
    // Up to max bytes into dest (a buffer of ours when dest is null): the
    // bytes, or null when the archive cannot give them.
    const uint8_t *Next(uint8_t *dest, uint32_t max, uint32_t *got) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(m_left, max));
        if (m_source.size < m_at || m_source.size - m_at < n) {
            return nullptr;
        }
        const uint8_t *bytes = nullptr;
        if (m_source.mem) {
            bytes = m_source.mem + m_at;
            if (dest) {
                std::memcpy(dest, bytes, n);
                bytes = dest;
            }
        } else {
            if (!dest) {
                if (!m_buffer) {
                    m_buffer = new uint8_t[std::min<uint64_t>(m_left, READ_CHUNK)];
                }
                dest = m_buffer;
            }
            if (!m_source.file || !ReadAt(dest, n)) {
                return nullptr;
            }
            bytes = dest;
        }
        m_at += n;
        m_left -= n;
        *got = n;
        return bytes;
    }

private:
    bool ReadAt(uint8_t *dest, uint32_t n) const {
        for (uint32_t done = 0; done < n;) {
            const ssize_t r = pread(fileno(m_source.file), dest + done, n - done, static_cast<off_t>(m_at + done));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return false;
            }
            done += static_cast<uint32_t>(r);
        }
        return true;
    }

    const zipSource_s &m_source;
    uint64_t m_at;
    uint64_t m_left;
    uint8_t *m_buffer = nullptr;
};

// A stored entry's bytes into dest: null, or why not.
const char *CopyStored(zavEntryBytes &in, uint8_t *dest, int size, uint32_t *crc) {
    for (int got = 0; got < size;) {
        uint32_t n = 0;
        if (!in.Next(dest + got, std::min<uint32_t>(CRC_CHUNK, static_cast<uint32_t>(size - got)), &n) || n == 0) {
            return "data ends early";
        }
        *crc = zavCRC::Update(*crc, dest + got, n);
        got += static_cast<int>(n);
    }
    return nullptr;
}

// A raw deflate stream into dest, size bytes: null, or why not. Never more
// than size bytes are made: a stream that would go on past them is damaged,
// whatever its header claims, and is stopped at the first byte beyond.
const char *InflateRaw(zavEntryBytes &in, uint8_t *dest, int size, uint32_t *crc) {
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return "inflate error";
    }
    const char *why = nullptr;
    const uint64_t want = static_cast<uint64_t>(size);
    uint64_t out = 0;
    uint8_t past = 0;  // room for one byte beyond size, which must not come
    for (;;) {
        if (z.avail_in == 0 && in.Left() > 0) {
            uint32_t n = 0;
            const uint8_t *bytes = in.Next(nullptr, READ_CHUNK, &n);
            if (!bytes) {
                why = "read error";
                break;
            }
            z.next_in = const_cast<Bytef *>(bytes);
            z.avail_in = n;
        }
        const bool full = out == want;
        z.next_out = full ? &past : dest + out;
        z.avail_out = full ? 1 : static_cast<uInt>(std::min<uint64_t>(CRC_CHUNK, want - out));
        uint8_t *const from = z.next_out;
        const int ret = inflate(&z, Z_NO_FLUSH);
        const size_t made = static_cast<size_t>(z.next_out - from);
        if (full && made > 0) {
            why = "data runs past its size";
            break;
        }
        *crc = zavCRC::Update(*crc, from, made);
        out += made;
        if (ret == Z_STREAM_END) {
            if (out < want) {
                why = "data ends early";
            }
            break;
        }
        if (ret == Z_BUF_ERROR && z.avail_in == 0 && in.Left() == 0) {
            // Out of input: at size only the end marker is missing, which
            // minizip lets pass too; the CRC judges the bytes.
            if (out < want) {
                why = "data ends early";
            }
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            why = "inflate error";
            break;
        }
    }
    inflateEnd(&z);
    return why;
}

}  // namespace

bool zavPakFile::ReadEntry(package_s *pak, entry_s *entry, uint8_t *dest, int size) {
    // Opened raw: minizip only finds the data; the bytes are read and
    // inflated here, and the CRC computed once and checked for every entry
    // (minizip skips it for zip64 ones).
    const char *why = nullptr;
    int method = 0;
    int level = 0;
    const entryInfo_s &info = pak->infos[entry->info];
    if (unzSetOffset64(pak->zip, info.position) != UNZ_OK) {
        why = "bad directory record";
    } else if (unzOpenCurrentFile2(pak->zip, &method, &level, 1) != UNZ_OK) {
        why = "bad local header or method";
    } else {
        zavEntryBytes in(pak->source, unzGetCurrentFileZStreamPos64(pak->zip), info.info.compressed_size);
        uint32_t crc = 0;
        if (method == Z_DEFLATED) {
            why = InflateRaw(in, dest, size, &crc);
        } else if (method == 0) {
            why = CopyStored(in, dest, size, &crc);
        } else {
            why = "bad local header or method";
        }
        const int closed = unzCloseCurrentFile(pak->zip);
        if (!why && crc != info.info.crc) {
            why = "CRC mismatch";
        } else if (!why && closed != UNZ_OK) {
            why = "read error";
        }
    }
    s_inflateCount++;
    if (why) {
        DropEntry(entry);
        WarnSkipped("zavPakFile::OpenFile", entry->Name(), pak->path, why);
        return false;
    }
    return true;
}

// The entry of a name found safe, with its size.
static zavPakFile::entry_s *Safe(zavPakFile::entry_s *entry, int *size) {
    entry->sound = true;
    *size = entry->size;
    return entry;
}

// The packaged entry of that name when it may be read, with its size (its
// record was checked at mounting); null when the name is refused (with a
// warning) or not packaged. A loose file in developer mode is the caller's
// to try first: looseFirst.
zavPakFile::entry_s *zavPakFile::FindReadable(const char *name, int *size, bool *looseFirst) {
    *looseFirst = false;
    if (!name) {
        return nullptr;
    }
    package_s *pak = nullptr;
    entry_s *entry = FindEntry(name, &pak);
    const bool developer = DeveloperMode();
    // A sound entry's name was found safe when it was first opened.
    if (entry != nullptr && entry->sound && !developer) {
        *size = entry->size;
        return entry;
    }
    // The loose copy's path is checked by its read (a link leading outside
    // refuses it, and the packaged copy is read instead).
    if (!zavCheckName(name, "zavPakFile::OpenFile")) {
        return nullptr;
    }
    *looseFirst = developer;
    return entry != nullptr ? Safe(entry, size) : nullptr;
}

// After a failed read: the copy that now stands for the name, or null.
static zavPakFile::entry_s *NextCopy(const char *name, int *size) {
    zavPakFile::package_s *pak = nullptr;
    zavPakFile::entry_s *entry = FindEntry(name, &pak);
    return entry != nullptr ? Safe(entry, size) : nullptr;
}

namespace {

// Keyed: std::hash has a fixed seed, so a mod could pick names that share a bucket.
struct keyedName_s {
    size_t operator()(const std::string &s) const { return zavKeyedHash::Process().Bytes(s.data(), s.size()); }
};

// The loose files already named as winning over a package's copy.
std::unordered_set<std::string, keyedName_s> &LooseNamed() {
    static std::unordered_set<std::string, keyedName_s> s_named;
    return s_named;
}

}  // namespace

// A modder trying files loose must see which of them the game took: each is
// named once, the first time it hides a packaged copy.
static void NameLooseWinner(const char *name, const zavPakFile::entry_s *packaged) {
    if (packaged == nullptr || !LooseNamed().insert(name).second) {
        return;
    }
    sys->Printf("zavPakFile: %s is read from a loose file under the base path, over its copy in %s\n", name,
                zavHostPath(packaged->pak->path).c_str());
}

int zavPakFile::OpenFile(const char *name, uint8_t **data, zavHeap *heap) {
    zavCheck(data);
    zavCheck(heap);
    *data = nullptr;
    int size = 0;
    bool looseFirst = false;
    entry_s *entry = FindReadable(name, &size, &looseFirst);
    if (looseFirst) {
        const int loose = ReadLooseFile(name, data);
        if (loose != -1) {
            NameLooseWinner(name, entry);
            return loose;
        }
    }
    // A copy that cannot be read gives way to the one it hid.
    for (; entry != nullptr; entry = NextCopy(name, &size)) {
        const int handed = HandOut(entry, size, data, heap);
        if (handed >= 0) {
            return handed;
        }
    }
    return -1;
}

int zavPakFile::HandOut(entry_s *entry, int size, uint8_t **data, zavHeap *heap) {
    uint8_t *block = static_cast<uint8_t *>(zavMalloc(size + 1, heap));
    if (entry->data) {
        // Another holder still has the cached block: this one gets its own
        // copy, so neither can free memory the other still reads.
        std::memcpy(block, entry->data, static_cast<size_t>(size) + 1);
    } else if (ReadEntry(entry->pak, entry, block, size)) {
        block[size] = 0;
        entry->data = block;
        zavSetRef(&entry->data);
    } else {
        zavFree(block);
        return -1;
    }
    *data = block;
    return size;
}

int zavPakFile::OpenOwnFile(const char *name, uint8_t **data, zavHeap *heap) {
    zavCheck(data);
    zavCheck(heap);
    *data = nullptr;
    if (!name) {
        return -1;
    }
    if (!zavCheckName(name, "zavPakFile::OpenOwnFile")) {
        return -1;
    }
    package_s *own = s_packages;
    while (own != nullptr && own->next != nullptr) {
        own = own->next;
    }
    // Of two equal names in one package the first counts, as in the index.
    for (uint64_t i = 0; own != nullptr && i < own->numEntries; i++) {
        entry_s *entry = own->entries[i];
        if (std::strcmp(entry->Name(), name) == 0) {
            int size = 0;
            return Safe(entry, &size) ? HandOut(entry, size, data, heap) : -1;
        }
    }
    return -1;
}

int zavPakFile::ReadFile(const char *name, uint8_t *dest, int capacity) {
    zavCheck(dest);
    int size = 0;
    bool looseFirst = false;
    entry_s *entry = FindReadable(name, &size, &looseFirst);
    // Newest copy first, down the chain of the copies each one hides: one too
    // large for the buffer gives way to an older one that fits.
    for (; entry != nullptr; entry = InfoOf(entry).older) {
        if (entry->dead) {
            continue;
        }
        if (entry->size > capacity) {
            sys->Warning("zavPakFile::ReadFile: %s in %s needs %i bytes, more than the %i it may fill; %s\n", name,
                         zavHostPath(entry->pak->path).c_str(), entry->size, capacity,
                         InfoOf(entry).older ? "trying an older copy" : "not read");
            continue;
        }
        if (entry->data) {
            std::memcpy(dest, entry->data, static_cast<size_t>(entry->size));
            return entry->size;
        }
        if (ReadEntry(entry->pak, entry, dest, entry->size)) {
            return entry->size;
        }
    }
    return -1;
}

int64_t zavPakFile::SizeLimit(const char *name) {
    const char *kind = nullptr;
    return name ? KindLimit(name, &kind) : MAX_FILE_SIZE;
}

int zavPakFile::ReadLooseFile(const char *name, uint8_t **data) {
    if (!name) {
        return -1;
    }
    zavStr path;
    if (!zavResolveName(name, "zavPakFile::ReadLooseFile", &path)) {
        return -1;
    }
    FILE *f = zavHostOpen(path.c_str(), "rb");
    if (!f) {
        return -1;
    }
    off_t length = -1;
    if (fseeko(f, 0, SEEK_END) == 0) {
        length = ftello(f);
    }
    if (length < 0 || length > SizeLimit(name)) {
        if (length > 0) {
            sys->Warning("zavPakFile::ReadLooseFile: %s is too large (%lld bytes, at most %lld)\n", name,
                         static_cast<long long>(length), static_cast<long long>(SizeLimit(name)));
        }
        std::fclose(f);
        return -1;
    }
    const int size = static_cast<int>(length);
    uint8_t *block = static_cast<uint8_t *>(zavCalloc(size + 1, &g_heapFile));
    *data = block;
    std::rewind(f);
    if (size > 0 && std::fread(block, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
        zavFree(block);
        *data = nullptr;
        std::fclose(f);
        return -1;
    }
    std::fclose(f);
    return size;
}

bool zavPakFile::FileExists(const char *name) {
    if (!name) {
        return false;
    }
    if (!zavCheckName(name, "zavPakFile::FileExists")) {
        return false;
    }
    zavStr path;
    if (DeveloperMode() && zavResolveName(name, "zavPakFile::FileExists", &path)) {
        FILE *f = zavHostOpen(path.c_str(), "r");
        if (f) {
            std::fclose(f);
            return true;
        }
        if (errno == EISDIR) {
            return true;
        }
    }
    package_s *pak = nullptr;
    return FindEntry(name, &pak) != nullptr;
}

const char *zavPakFile::PackageOf(const char *name) {
    package_s *pak = nullptr;
    if (!name || !IsSafeName(name) || FindEntry(name, &pak) == nullptr || pak == nullptr) {
        return nullptr;
    }
    return pak->path;
}

zavStr zavPakFile::SourceOf(const char *name) {
    if (name == nullptr || !IsSafeName(name)) {
        return zavStr();
    }
    if (DeveloperMode()) {
        zavStr path;
        if (zavResolveName(name, "zavPakFile::SourceOf", &path)) {
            if (FILE *f = zavHostOpen(path.c_str(), "rb")) {
                std::fclose(f);
                return zavStr("a loose file under the base path");
            }
        }
    }
    const char *pak = PackageOf(name);
    return pak != nullptr ? zavHostPath(pak) : zavStr();
}

const char *zavPakFile::OwnPackage() {
    const package_s *own = s_packages;
    while (own != nullptr && own->next != nullptr) {
        own = own->next;
    }
    return own != nullptr ? own->path : nullptr;
}

bool zavPakFile::IsOwnFile(const char *name) {
    const char *pak = PackageOf(name);
    if (pak == nullptr || pak != OwnPackage()) {
        return false;
    }
    // In developer mode a loose copy comes first.
    return !SourceOf(name).Compare(zavHostPath(pak).c_str());
}

void zavPakFile::GetMatchingFiles(zavArray<zavStr> &list, const char *dir) {
    // Readers let a later definition of a name replace an earlier one, so the
    // list runs from the oldest source to the newest: the game's package, the
    // packages mounted after it, then (for developers) loose files. A file
    // name is listed once, where its newest copy comes from.
    std::vector<const package_s *> oldestFirst;
    for (const package_s *pak = s_packages; pak; pak = pak->next) {
        oldestFirst.push_back(pak);
    }
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    std::vector<std::string> names;  // an empty name: moved on to a newer source
    std::unordered_map<std::string, size_t, keyedName_s> at;
    auto add = [&names, &at](const char *name) {
        auto [it, fresh] = at.try_emplace(name, names.size());
        if (!fresh) {
            names[it->second].clear();
            it->second = names.size();
        }
        names.emplace_back(name);
    };
    for (const package_s *pak : oldestFirst) {
        for (uint64_t i = 0; i < pak->numEntries; i++) {
            const char *name = pak->entries[i]->Name();
            if (name[0] == '.' || !std::strstr(name, dir) || !std::strchr(name, '.') || pak->entries[i]->dead) {
                continue;  // another folder's, hidden, a folder, or unreadable
            }
            add(name);
        }
    }
    if (DeveloperMode()) {
        zavArray<zavStr> loose;
        ScanDirectory(loose, dir);
        for (unsigned i = 0; i < loose.Length(); i++) {
            add(loose[i].c_str());
        }
    }
    for (const std::string &name : names) {
        if (!name.empty()) {
            list.Push(zavStr(name.c_str()));
        }
    }
}

// A folder, by device and inode: two names lead to one folder through links.
using folderId_t = std::pair<dev_t, ino_t>;

static void ScanFolder(zavArray<zavStr> &list, const std::string &dir, int depth, std::vector<folderId_t> &seen) {
    zavStr path;
    if (!zavResolveName(dir, "zavPakFile::ScanDirectory", &path)) {
        return;
    }
    DIR *d = zavHostOpenDir(path.c_str());
    if (!d) {
        return;
    }
    // A link back to a folder already listed (mods/loop -> mods) would list
    // its files again at every depth: each folder is listed once.
    struct stat st;
    if (fstat(dirfd(d), &st) == 0) {
        const folderId_t id(st.st_dev, st.st_ino);
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            closedir(d);
            sys->Warning("zavPakFile::ScanDirectory: %s leads to a folder already listed; not followed\n", dir.c_str());
            return;
        }
        seen.push_back(id);
    }
    // readdir's order differs between file systems: sorted names keep the
    // order of packages and lists the same on every machine.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        if (name.find('.') == std::string::npos) {
            if (depth < MAX_SCAN_DEPTH) {
                ScanFolder(list, dir + name + "/", depth + 1, seen);
            }
        } else {
            list.Push(zavStr((dir + name).c_str()));
        }
    }
}

void zavPakFile::ScanDirectory(zavArray<zavStr> &list, const char *dir) {
    if (!dir) {
        return;
    }
    std::vector<folderId_t> seen;
    ScanFolder(list, dir, 0, seen);
}

void zavPakFile::Shutdown() {
    sys->Printf("Shutting down file system\n");
    zf_basepath.SetReadOnly(false);
    s_mountCutShort = false;
    for (package_s *pak = s_packages; pak; pak = pak->next) {
        // Blocks still held by callers outlive the records that point at them.
        for (uint64_t i = 0; i < pak->numEntries; i++) {
            if (pak->entries[i]->data) {
                s_detachedRef = pak->entries[i]->data;
                zavSetRef(&s_detachedRef);
                pak->entries[i]->data = nullptr;
            }
        }
        if (pak->zip) {
            unzClose(pak->zip);  // closes an open entry too
            pak->zip = nullptr;
        }
    }
    s_packages = nullptr;
    LooseNamed().clear();
    zavPurge(&g_heapFile);
    s_index = nullptr;
    s_indexSize = s_indexUsed = 0;
}

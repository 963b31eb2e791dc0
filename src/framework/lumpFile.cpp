/*
 * Packs bytes into two flat containers that can nest in each other and be written to disk as they
 * stand. A lump file keeps blocks of varying size behind a table of offsets; a chunk file keeps
 * records of one size behind that size and a count. Either one wraps bytes owned elsewhere,
 * through SetData, or owns its storage, through Create or a copy, and Release frees only owned
 * storage. Counts and sizes live in the buffer's own header, which the accessors follow, so
 * outside bytes should pass Validate first.
 */
#include "framework/lumpFile.h"

#include <cstring>
#include <new>

#include "core/fatal.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/system.h"

namespace {

// Adds 7 and clears the low three bits: 13 gives 16, while 8 stays 8. n must not be negative.
int RoundUp8(int n) { return (n + 7) & ~7; }

// Gives null instead of throwing, which lets AddBlock and AddChunk answer -1 when memory runs out.
uint8_t *AllocBytes(size_t n) { return new (std::nothrow) uint8_t[n]; }

// Copies the bytes, so p needs no alignment. Values are in the machine's own byte order.
int32_t Get32(const uint8_t *p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Put32(uint8_t *p, int32_t v) { std::memcpy(p, &v, 4); }

// Offset of p inside [base, base + size], or -1.
int64_t Offset(const uint8_t *p, const uint8_t *base, int size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    // A pointer exactly at the end counts as inside, so a read cursor that has passed the last
    // record keeps its offset.
    if (!p || !base || a < b || a > b + static_cast<uintptr_t>(size)) {
        return -1;
    }
    return static_cast<int64_t>(a - b);
}

// An owned copy of size bytes.
uint8_t *CopyBytes(const uint8_t *src, int size) {
    uint8_t *copy = AllocBytes(static_cast<size_t>(size));
    zavCheck(copy);
    std::memcpy(copy, src, static_cast<size_t>(size));
    return copy;
}

// The end of every Validate: hands out the reason and tells whether there was none.
bool Verdict(const char *reason, const char **why) {
    if (why) {
        *why = reason;
    }
    return reason == nullptr;
}

// Checks outside bytes with a container's Validate; says why a buffer is refused.
bool CheckOutside(bool (*validate)(const void *, int, const char **), const char *kind, const char *what,
                  const void *data, int size) {
    const char *why = nullptr;
    if (validate(data, size, &why)) {
        return true;
    }
    sys->Warning("%s::SetData: bad %s (%s)\n", kind, what, why);
    return false;
}

}  // namespace

// The checked SetData and the Copy of both containers.
struct zavContainerOps {
    // Wraps outside bytes once the container's Validate passes; else says
    // why, leaves the container empty and returns false.
    template <class Container>
    static bool SetChecked(Container &container, const char *kind, const char *what, void *data, int size) {
        // Whatever the container held before is released in both outcomes. data is wrapped, not
        // copied, so it must outlive its use here.
        if (!CheckOutside(Container::Validate, kind, what, data, size)) {
            container.Release();
            return false;
        }
        container.SetData(data);
        return true;
    }

    // Hands an owned copy of other's bytes and their size to adopt; copying
    // the same bytes does nothing, an empty other empties the container.
    template <class Container, class Adopt>
    static void Copy(Container &container, const Container &other, Adopt adopt) {
        // Equal pointers also cover two empty containers and two wrappers of one buffer.
        if (&container == &other || container.m_pData == other.m_pData) {
            return;
        }
        if (!other.m_pData) {
            container.Release();
            return;
        }
        // The copy is made before adopt releases the old storage, so other may be a view into that
        // storage, such as GetLumpBlock produces.
        const int size = other.GetSize();
        adopt(CopyBytes(other.m_pData, size), size);
    }
};

namespace {

bool WriteContainer(const char *kind, const char *name, const void *data, int size) {
    // A null name returns false and nothing is written.
    return name != nullptr && zavWriteFile(name, zavStr::Format("%s::WriteFile", kind), data, size);
}

}  // namespace

// ---------------------------------------------------------------------------
// zavLumpFile

zavLumpFile::zavLumpFile(const zavLumpFile &other) { Copy(other); }

zavLumpFile &zavLumpFile::operator=(const zavLumpFile &other) {
    Copy(other);
    return *this;
}

zavLumpFile::~zavLumpFile() { Release(); }

void zavLumpFile::Release() {
    if (m_bAllocated) {
        delete[] m_pData;
    }
    m_pData = nullptr;
    m_bAllocated = false;
}

int32_t zavLumpFile::Header(int index) const { return Get32(m_pData + 4 * index); }

void zavLumpFile::SetHeader(int index, int32_t value) { Put32(m_pData + 4 * index, value); }

// An empty lump is 8 bytes: a block count of 0 and a single offset, 8, which marks both the end of
// the header and the end of the data.
void zavLumpFile::Create() {
    Release();
    m_pData = AllocBytes(8);
    zavCheck(m_pData);
    SetHeader(0, 0);
    SetHeader(1, 8);
    m_bAllocated = true;
}

// Wraps the bytes unchecked. m_bAllocated stays false after Release, so the lump will not free
// them, and AddBlock's ownership check fails until the lump is copied or created anew.
void zavLumpFile::SetData(void *data) {
    Release();
    m_pData = static_cast<uint8_t *>(data);
    zavCheck(m_pData);
}

bool zavLumpFile::Validate(const void *data, int size, const char **why) {
    const char *reason = nullptr;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (!p || size < 8) {
        reason = "too short";
    } else {
        // 64-bit arithmetic keeps a huge count from wrapping. Three blocks need 8 + 12 = 20 header
        // bytes, padded to 24.
        const int64_t count = Get32(p);
        // Blocks start after the header padded to 8 bytes; AddBlock relies on it.
        const int64_t headerEnd = (8 + 4 * count + 7) & ~int64_t(7);
        if (count < 0 || headerEnd > size) {
            reason = "bad block count";
        } else {
            // Walks count + 1 offsets, the last being the end of the data. None may be below the
            // one before it or above size, so no block has a negative length or leaves the buffer.
            // Bytes after the last offset are accepted.
            int64_t prev = headerEnd;
            for (int64_t i = 0; i <= count && !reason; i++) {
                const int64_t offset = Get32(p + 4 + 4 * i);
                if (offset < prev || offset > size) {
                    reason = "bad block offset";
                }
                prev = offset;
            }
        }
    }
    return Verdict(reason, why);
}

bool zavLumpFile::SetData(void *data, int size) {
    return zavContainerOps::SetChecked(*this, "zavLumpFile", "lump file", data, size);
}

void zavLumpFile::Copy(const zavLumpFile &other) {
    // The result owns its bytes even when other only wraps them, so a copy can take AddBlock.
    zavContainerOps::Copy(*this, other, [this](uint8_t *copy, int) {
        Release();
        m_pData = copy;
        m_bAllocated = true;
    });
}

int zavLumpFile::GetBlockCount() const {
    zavCheck(m_pData);
    return Header(0);
}

// The offset after the last block's marks the end of the data and so doubles as the total size.
int zavLumpFile::GetSize() const {
    zavCheck(m_pData);
    return Header(1 + Header(0));
}

void zavLumpFile::GetData(void *&ptr, int &size) const {
    zavCheck(m_pData);
    ptr = m_pData;
    size = GetSize();
}

int zavLumpFile::GetBlockOffset(int block) const {
    zavCheck(m_pData);
    zavCheck(block >= 0);
    zavCheck(block < GetBlockCount());
    return Header(1 + block);
}

// Measures up to the next offset, so padding added by AddBlock is included: a block stored with 5
// bytes reads back as 8.
int zavLumpFile::GetBlockSize(int block) const { return Header(2 + block) - GetBlockOffset(block); }

uint8_t *zavLumpFile::GetBlock(int block) const { return m_pData + GetBlockOffset(block); }

// Appends a copy of chunk by building a new buffer, and returns the new block's index, or -1 with
// the lump unchanged. chunk must not be null even when size is 0.
int zavLumpFile::AddBlock(const void *chunk, int size) {
    zavCheck(m_pData);
    zavCheck(size >= 0);
    zavCheck(chunk);
    zavCheck(m_bAllocated);
    const int n = GetBlockCount();
    // Each block adds a 4-byte offset, but with padding the header grows by 8 every other time:
    // going from 0 blocks to 1 takes it from 8 to 16, and from 1 to 2 it stays at 16.
    const int oldHeader = RoundUp8(4 * n + 8);
    const int newHeader = RoundUp8(4 * n + 12);
    const int oldBytes = Header(1 + n) - oldHeader;
    const int64_t total = static_cast<int64_t>(newHeader) + oldBytes + RoundUp8(size);
    if (size > 0x7FFFFFF0 || total > 0x7FFFFFFF) {
        return -1;
    }
    uint8_t *grown = AllocBytes(static_cast<size_t>(total));
    if (!grown) {
        return -1;
    }
    // Zeroes the padding behind the header and the new block, which the copies below do not reach.
    std::memset(grown, 0, static_cast<size_t>(total));
    Put32(grown, n + 1);
    for (int i = 0; i <= n; i++) {
        // Old offsets move by the header's growth. The loop includes the old end, which becomes
        // the new block's start: a first block of 5 bytes starts at 8 + 8 = 16, and the end
        // written next is 24.
        Put32(grown + 4 + 4 * i, Header(1 + i) + (newHeader - oldHeader));
    }
    Put32(grown + 4 + 4 * (n + 1), static_cast<int32_t>(total));
    std::memcpy(grown + newHeader, m_pData + oldHeader, static_cast<size_t>(oldBytes));
    if (size > 0) {
        std::memcpy(grown + newHeader + oldBytes, chunk, static_cast<size_t>(size));
    }
    // Freed only after the copying, since chunk may point into the old buffer. Pointers from
    // GetBlock and views into this lump are no longer valid afterwards.
    delete[] m_pData;
    m_pData = grown;
    return n;
}

int zavLumpFile::AddChunkFile(zavChunkFile &chunks) {
    void *ptr = nullptr;
    int size = 0;
    // The size covers the header and the counted records, not spare capacity, so the block holds
    // no unused room.
    chunks.GetData(ptr, size);
    return AddBlock(ptr, size);
}

bool zavLumpFile::WriteFile(const char *name) const {
    zavCheck(m_pData);
    return WriteContainer("zavLumpFile", name, m_pData, GetSize());
}

// ---------------------------------------------------------------------------
// zavChunkFile

zavChunkFile::zavChunkFile(const zavChunkFile &other) { Copy(other); }

zavChunkFile &zavChunkFile::operator=(const zavChunkFile &other) {
    Copy(other);
    return *this;
}

zavChunkFile::~zavChunkFile() { Release(); }

void zavChunkFile::Release() {
    // A nonzero capacity marks owned storage. Create allocates at least the 8 header bytes, which
    // leaves 0 to mean wrapped or empty.
    if (m_nAllocatedSize != 0) {
        delete[] m_pData;
    }
    m_pData = nullptr;
    m_pReadData = nullptr;
    m_nAllocatedSize = 0;
}

int32_t zavChunkFile::Header(int index) const { return Get32(m_pData + 4 * index); }

void zavChunkFile::SetHeader(int index, int32_t value) { Put32(m_pData + 4 * index, value); }

// The record size of 0 is provisional: the first AddChunk sets the real one.
void zavChunkFile::Create() { Create(0, 0); }

// The records count as present at once, but their bytes are unset until the caller fills them. Ten
// records of 12 bytes take 8 + 120 = 128 bytes.
void zavChunkFile::Create(int chunkSize, int chunkCount) {
    zavCheck(chunkSize >= 0 && chunkCount >= 0);
    const int64_t size = 8 + static_cast<int64_t>(chunkSize) * chunkCount;
    zavCheck(size <= 0x7FFFFFFF);
    Release();
    m_pData = AllocBytes(static_cast<size_t>(size));
    zavCheck(m_pData);
    SetHeader(0, chunkSize);
    SetHeader(1, chunkCount);
    m_pReadData = m_pData + 8;
    m_nAllocatedSize = static_cast<uint32_t>(size);
}

void zavChunkFile::SetData(void *data) {
    Release();
    m_pData = static_cast<uint8_t *>(data);
    zavCheck(m_pData);
    m_pReadData = m_pData + 8;
}

bool zavChunkFile::Validate(const void *data, int size, const char **why) {
    const char *reason = nullptr;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (!p || size < 8) {
        reason = "too short";
    } else {
        // Widened so that the product of two 31-bit numbers cannot overflow. The sign test comes
        // first because two negative values would multiply to a positive one.
        const int64_t chunkSize = Get32(p);
        const int64_t chunkCount = Get32(p + 4);
        if (chunkSize < 0 || chunkCount < 0) {
            reason = "bad chunk size or count";
        } else if (chunkSize * chunkCount > static_cast<int64_t>(size) - 8) {
            reason = "chunks beyond the data";
        }
    }
    return Verdict(reason, why);
}

bool zavChunkFile::SetData(void *data, int size) {
    return zavContainerOps::SetChecked(*this, "zavChunkFile", "chunk file", data, size);
}

void zavChunkFile::Copy(const zavChunkFile &other) {
    zavContainerOps::Copy(*this, other, [this](uint8_t *copy, int size) {
        // The cursor keeps its place; one that pointed into the buffer being
        // replaced keeps its offset rather than dangling.
        uint8_t *cursor = m_pReadData;
        const int64_t offset = Offset(cursor, m_pData, m_pData ? GetSize() : 0);
        Release();
        m_pData = copy;
        // An offset beyond the new copy falls back to the first record: 32 in a copy of 24 bytes
        // becomes 8. A cursor outside the old buffer is left as it was.
        m_pReadData = offset >= 0 ? copy + (offset <= size ? offset : 8) : cursor;
        m_nAllocatedSize = static_cast<uint32_t>(size);
    });
}

int zavChunkFile::GetChunkSize() const {
    zavCheck(m_pData);
    return Header(0);
}

int zavChunkFile::GetChunkCount() const {
    zavCheck(m_pData);
    return Header(1);
}

int zavChunkFile::GetSize() const {
    zavCheck(m_pData);
    return 8 + Header(0) * Header(1);
}

// Rewrites the header alone and leaves the storage as it is. Lowering the count drops records from
// the end, and the next AddChunk writes over them; raising it needs room that is already there.
void zavChunkFile::SetChunkCount(int n) {
    zavCheck(m_pData);
    SetHeader(1, n);
}

void zavChunkFile::GetData(void *&ptr, int &size) const {
    zavCheck(m_pData);
    ptr = m_pData;
    size = GetSize();
}

// The address holds until AddChunk moves the records to a larger buffer.
uint8_t *zavChunkFile::GetChunk(int index) const {
    zavCheck(m_pData);
    zavCheck(index >= 0 && index < GetChunkCount());
    return m_pData + 8 + index * GetChunkSize();
}

// Appends a copy of one record and returns its index, or -1 when the total would pass the 31-bit
// limit or memory runs out. The first record fixes the size that later ones must have.
int zavChunkFile::AddChunk(const void *chunk, int size) {
    zavCheck(m_pData);
    zavCheck(size > 0);
    zavCheck(chunk);
    const int count = GetChunkCount();
    if (count == 0) {
        SetHeader(0, size);
    } else {
        zavCheck(GetChunkSize() == size);
    }
    const int current = GetSize();
    const int64_t needed = static_cast<int64_t>(current) + size;
    if (needed > 0x7FFFFFFF) {
        return -1;
    }
    // Wrapped bytes have capacity 0, so the first append to them moves the contents into owned
    // storage.
    if (m_nAllocatedSize < needed) {
        // Doubling keeps repeated appends cheap. With 12-byte records a fresh 8-byte file grows to
        // 20, then 40, then 80 bytes.
        int64_t grow = 2 * static_cast<int64_t>(m_nAllocatedSize);
        if (grow <= needed) {
            grow = needed;
        }
        // Near the limit, doubling gives way to the exact size needed.
        if (grow > 0x7FFFFFFF) {
            grow = needed;
        }
        uint8_t *grown = AllocBytes(static_cast<size_t>(grow));
        if (!grown) {
            return -1;
        }
        std::memcpy(grown, m_pData, static_cast<size_t>(current));
        // A wrapped buffer belongs to someone else: only owned storage is freed.
        if (m_nAllocatedSize != 0) {
            delete[] m_pData;
        }
        // The cursor follows the records when it points into them.
        const int64_t offset = Offset(m_pReadData, m_pData, current);
        if (offset >= 0) {
            m_pReadData = grown + offset;
        }
        m_pData = grown;
        m_nAllocatedSize = static_cast<uint32_t>(grow);
    }
    // chunk must lie outside this file's own storage, which growing has freed by now.
    std::memcpy(m_pData + current, chunk, static_cast<size_t>(size));
    SetHeader(1, count + 1);
    return count;
}

// Records share one size, so each further lump must be exactly as large as the first.
int zavChunkFile::AddLumpFile(zavLumpFile &lump) {
    void *ptr = nullptr;
    int size = 0;
    lump.GetData(ptr, size);
    return AddChunk(ptr, size);
}

bool zavChunkFile::WriteFile(const char *name) const {
    zavCheck(m_pData);
    return WriteContainer("zavChunkFile", name, m_pData, GetSize());
}

// Makes out a view that shares this lump's bytes, so the lump must stay alive and unchanged while
// out is used. Records may be larger than recordBytes, and a file without records passes at any
// record size.
bool zavLumpFile::GetChunkBlock(int block, int recordBytes, zavChunkFile &out) const {
    if (block < 0 || block >= GetBlockCount()) {
        return false;
    }
    uint8_t *data = GetBlock(block);
    // The block may end in padding, which Validate accepts: three 6-byte records make 26 bytes in
    // a block of 32.
    if (!zavChunkFile::Validate(data, GetBlockSize(block))) {
        return false;
    }
    out.SetData(data);
    return out.GetChunkCount() == 0 || out.GetChunkSize() >= recordBytes;
}

bool zavLumpFile::GetLumpBlock(int block, int minBlocks, zavLumpFile &out) const {
    if (block < 0 || block >= GetBlockCount()) {
        return false;
    }
    uint8_t *data = GetBlock(block);
    if (!Validate(data, GetBlockSize(block))) {
        return false;
    }
    out.SetData(data);
    // With too few blocks the answer is false, but out already wraps the block by then.
    return out.GetBlockCount() >= minBlocks;
}

// Lump and chunk files: the containers of maps, save games and visibility data.
//
// A lump file is a list of variable-size blocks (each padded to 8 bytes), a
// chunk file a list of equal-size records. Offsets count from the container's
// own start, so a container can be used wherever its bytes lie, and containers
// nest (a lump stored as a block or a record, a chunk file stored as a block).
//
//   zavLumpFile lump;                  // writing
//   lump.Create();
//   lump.AddBlock(header, sizeof(header));
//   lump.AddChunkFile(things);
//   lump.WriteFile("saves/save_01.sav");
//
//   zavLumpFile in;                    // reading bytes from outside: validate first
//   if (!in.SetData(data, size)) { ...bad file... }
//   zavChunkFile chunks;
//   if (!chunks.SetData(in.GetBlock(1), in.GetBlockSize(1))) { ... }
//
// The one-argument SetData forms trust their bytes (data the program built);
// everything read from disk goes through the checked forms.
#pragma once

#include <cstdint>

class zavChunkFile;
struct zavContainerOps;

class zavLumpFile {
public:
    zavLumpFile() = default;
    zavLumpFile(const zavLumpFile &other);
    zavLumpFile &operator=(const zavLumpFile &other);
    ~zavLumpFile();

    // A new owned, empty lump (8 bytes: 0 blocks, offsets[0] = 8).
    void Create();
    // Wraps trusted bytes without owning them.
    void SetData(void *data);
    // Wraps outside bytes after checking them (block count, offsets inside the
    // size and increasing); on a bad buffer prints why, stays empty and returns false.
    bool SetData(void *data, int size);
    static bool Validate(const void *data, int size, const char **why = nullptr);
    // Takes an owned copy of other's lump; copying a lump onto itself does nothing.
    void Copy(const zavLumpFile &other);

    int GetBlockCount() const;
    int GetSize() const;
    void GetData(void *&ptr, int &size) const;
    int GetBlockOffset(int block) const;
    // Stored (padded) size of a block.
    int GetBlockSize(int block) const;
    uint8_t *GetBlock(int block) const;
    // Block as a checked chunk file (pointing into this lump) whose records
    // hold at least recordBytes each; false for a missing or malformed block.
    // Records shorter than what a reader takes from them would run past the
    // block, and would let a tiny file ask for huge arrays.
    bool GetChunkBlock(int block, int recordBytes, zavChunkFile &out) const;
    // Block as a checked nested lump (pointing into this lump) with at least
    // minBlocks blocks; false for a missing or malformed block.
    bool GetLumpBlock(int block, int minBlocks, zavLumpFile &out) const;
    bool IsAllocated() const { return m_bAllocated; }

    // Appends a block; its index, or -1 when memory runs out.
    int AddBlock(const void *chunk, int size);
    int AddChunkFile(zavChunkFile &chunks);
    // Writes beside the target and renames over it, so a failed write never
    // leaves a truncated file in place of a good one.
    bool WriteFile(const char *name) const;

private:
    friend struct zavContainerOps;  // the checked SetData and the Copy both containers share

    void Release();
    int32_t Header(int index) const;
    void SetHeader(int index, int32_t value);

    uint8_t *m_pData = nullptr;
    bool m_bAllocated = false;
};

class zavChunkFile {
public:
    zavChunkFile() = default;
    zavChunkFile(const zavChunkFile &other);
    zavChunkFile &operator=(const zavChunkFile &other);
    ~zavChunkFile();

    void Create();
    void Create(int chunkSize, int chunkCount);
    void SetData(void *data);
    // Checked form for outside bytes: chunk size and count must fit in size.
    bool SetData(void *data, int size);
    static bool Validate(const void *data, int size, const char **why = nullptr);
    // Copying onto itself does nothing; the read cursor is not moved.
    void Copy(const zavChunkFile &other);

    int GetChunkSize() const;
    int GetChunkCount() const;
    int GetSize() const;
    void SetChunkCount(int n);
    void GetData(void *&ptr, int &size) const;
    uint8_t *GetChunk(int index) const;

    int AddChunk(const void *chunk, int size);
    int AddLumpFile(zavLumpFile &lump);
    bool WriteFile(const char *name) const;

    uint8_t *m_pReadData = nullptr;  // read cursor for taking records in order

private:
    friend struct zavContainerOps;  // the checked SetData and the Copy both containers share

    void Release();
    int32_t Header(int index) const;
    void SetHeader(int index, int32_t value);

    uint8_t *m_pData = nullptr;
    uint32_t m_nAllocatedSize = 0;  // 0: the buffer is not owned
};

// A first-fit allocator inside one region taken from malloc.
//
// Blocks are carved from the region's free list (kept in address order, so
// neighbouring free blocks merge back) and handed out with a tagged header in
// front. Nothing in the engine needs a pool today; it is kept for tools.
//
//   zavMemoryPool pool;
//   if (pool.Init(64 * 1024)) {
//       void *p = pool.Malloc(100, __FILE__, __LINE__);
//       pool.Free(p, __FILE__, __LINE__);
//   }
//
// No locks: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class zavMemoryPool {
public:
    // Header in front of every block, free or used.
    struct block_s {
        uint32_t tag;  // ZAV_POOL_TAG
        block_s *prev;
        block_s *next;
        char *data;    // the block's memory, just behind the header
        int32_t size;  // usable bytes behind the header
    };
    // Header size; a multiple of 8 so that blocks stay 8-byte aligned.
    static constexpr int HEADER_SIZE = static_cast<int>((sizeof(block_s) + 7) & ~static_cast<size_t>(7));

    zavMemoryPool() = default;
    ~zavMemoryPool();
    zavMemoryPool(const zavMemoryPool &) = delete;
    zavMemoryPool &operator=(const zavMemoryPool &) = delete;

    // False when the region cannot be taken from malloc or holds no room
    // behind its first header.
    bool Init(int size);
    void *Malloc(int size, const char *file, int line);
    void Free(void *ptr, const char *file, int line);
    void FreeAll(const char *file, int line);
    // Sum of the sizes of the used blocks.
    int Usage() const;

    const block_s *FreeHead() const { return m_freeHead; }
    const block_s *FreeTail() const { return m_freeTail; }
    const block_s *UsedHead() const { return m_usedHead; }

private:
    // Joins a free block with the next free block when the two touch; whether it did.
    bool MergeWithNext(block_s *block, const char *file, int line);

    block_s *m_freeHead = nullptr;  // address order
    block_s *m_freeTail = nullptr;
    block_s *m_usedHead = nullptr;  // newest first
    char *m_base = nullptr;
    char *m_end = nullptr;
    int32_t m_size = 0;
};

constexpr uint32_t ZAV_POOL_TAG = 0x03151983u;

/*
 * Carves blocks out of a single malloc region and keeps two linked lists in it, free blocks by
 * address and used blocks newest first. Init makes the whole region one free block; Malloc splits
 * the first free block that is large enough, and Free puts the block back in address order and
 * joins it with touching neighbours through MergeWithNext. Because of that joining, two free
 * blocks never lie side by side.
 */
#include "framework/memPool.h"

#include <cstddef>
#include <cstdlib>

#include "core/fatal.h"
#include "platform/system.h"

static_assert(zavMemoryPool::HEADER_SIZE % 8 == 0, "pool blocks must stay 8-byte aligned");
static_assert(zavMemoryPool::HEADER_SIZE >= static_cast<int>(sizeof(zavMemoryPool::block_s)), "pool header too small");

// Blocks still in use vanish with the region.
zavMemoryPool::~zavMemoryPool() { std::free(m_base); }

bool zavMemoryPool::Init(int size) {
    if (size <= HEADER_SIZE) {
        return false;
    }
    char *base = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    if (!base) {
        return false;
    }
    // The old region goes only once the new one is secured, so a failed Init leaves the pool as it
    // was. A successful one invalidates all blocks handed out before.
    std::free(m_base);
    auto *b = reinterpret_cast<block_s *>(base);
    b->tag = ZAV_POOL_TAG;
    b->prev = nullptr;
    b->next = nullptr;
    b->data = base + HEADER_SIZE;
    b->size = size - HEADER_SIZE;
    m_freeHead = b;
    m_freeTail = b;
    m_usedHead = nullptr;
    m_base = base;
    m_end = base + size;
    m_size = size;
    return true;
}

void *zavMemoryPool::Malloc(int size, const char *file, int line) {
    if (size < 1) {
        zavCheck(size > 0);
        return nullptr;
    }
    // 64-bit arithmetic: a size near INT_MAX must not wrap into a small request.
    const int64_t rounded = (static_cast<int64_t>(size) + 7) & ~static_cast<int64_t>(7);
    // Includes a second header, because the remainder always becomes a free block, even with 0
    // usable bytes. With a 40-byte header, a request for 100 rounds to 104 and needs a free block
    // of at least 144.
    const int64_t needed = rounded + HEADER_SIZE;
    block_s *b = m_freeHead;
    while (b && b->size < needed) {
        b = b->next;
    }
    if (!b) {
        sys->Error("zavMemoryPool::Malloc: failed on allocation of %u bytes (%s:%d)", static_cast<unsigned>(rounded),
                   file, line);
        return nullptr;
    }

    char *rest = reinterpret_cast<char *>(b) + needed;
    auto *nf = reinterpret_cast<block_s *>(rest);
    nf->tag = ZAV_POOL_TAG;
    // The remainder takes over b's place in the free list, which keeps the address order without a
    // search.
    nf->prev = b->prev;
    nf->next = b->next;
    nf->data = rest + HEADER_SIZE;
    // The header of b lies outside b->size, so only the rounded data and the new header come off:
    // 65496 - 144 leaves 65352.
    nf->size = static_cast<int32_t>(b->size - needed);
    if (nf->prev) {
        nf->prev->next = nf;
    } else {
        m_freeHead = nf;
    }
    if (nf->next) {
        nf->next->prev = nf;
    } else {
        m_freeTail = nf;
    }

    b->tag = ZAV_POOL_TAG;
    b->prev = nullptr;
    b->next = m_usedHead;
    b->data = reinterpret_cast<char *>(b) + HEADER_SIZE;
    b->size = static_cast<int32_t>(rounded);
    if (m_usedHead) {
        m_usedHead->prev = b;
    }
    m_usedHead = b;
    return b->data;
}

void zavMemoryPool::Free(void *addr, const char *file, int line) {
    if (!addr) {
        zavCheck(addr != NULL);
        return;
    }
    char *p = static_cast<char *>(addr);
    // Only a pointer inside the region can have a header in front of it.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (!m_base || at < reinterpret_cast<uintptr_t>(m_base) + HEADER_SIZE || at >= reinterpret_cast<uintptr_t>(m_end) ||
        at % alignof(block_s) != 0) {
        sys->Error("zavMemoryPool::Free: tried to free a pointer without a tag ID (%s:%d)", file, line);
    }
    auto *h = reinterpret_cast<block_s *>(p - HEADER_SIZE);
    if (h->tag != ZAV_POOL_TAG) {
        sys->Error("zavMemoryPool::Free: tried to free a pointer without a tag ID (%s:%d)", file, line);
    }
    // A genuine header points at the memory right behind it, which exposes a matching tag found by
    // chance.
    if (h->data != p) {
        sys->Error("zavMemoryPool::Free: failed (%s:%d)", file, line);
    }

    if (h->prev) {
        h->prev->next = h->next;
    } else {
        m_usedHead = h->next;
    }
    if (h->next) {
        h->next->prev = h->prev;
    }

    // Finds the first free block above p; the freed block goes right in front of it, or at the
    // tail if there is none.
    block_s *after = m_freeHead;
    while (after && after->data <= p) {
        after = after->next;
    }
    h->next = after;
    h->prev = after ? after->prev : m_freeTail;
    if (h->prev) {
        h->prev->next = h;
    } else {
        m_freeHead = h;
    }
    if (after) {
        after->prev = h;
    } else {
        m_freeTail = h;
    }

    // Free neighbours the block touches become one block with it.
    block_s *before = h->prev;
    // When the lower neighbour absorbs the block, h moves to it, so the second merge starts from
    // the enlarged block and can close the gap to the upper one.
    if (MergeWithNext(before, file, line)) {
        h = before;
    }
    MergeWithNext(h, file, line);
}

bool zavMemoryPool::MergeWithNext(block_s *block, const char *file, int line) {
    block_s *next = block ? block->next : nullptr;
    if (!next || block->data + block->size != reinterpret_cast<char *>(next)) {
        return false;
    }
    if (block->tag != ZAV_POOL_TAG || next->tag != ZAV_POOL_TAG) {
        sys->Error("zavMemoryPool::Free: Found a pointer without a tag ID (%s:%d)", file, line);
    }
    // The header of next becomes usable space as well: 104 and 200 bytes join to 344 with 40-byte
    // headers.
    block->size += next->size + HEADER_SIZE;
    block->next = next->next;
    if (next->next) {
        next->next->prev = block;
    } else {
        m_freeTail = block;
    }
    // This header is now plain memory inside the joined block and must no longer pass as one.
    next->tag = 0;
    return true;
}

void zavMemoryPool::FreeAll(const char *file, int line) {
    // Free unlinks the head each time, so the loop ends with the region merged back into one free
    // block.
    while (m_usedHead) {
        Free(m_usedHead->data, file, line);
    }
}

int zavMemoryPool::Usage() const {
    int sum = 0;
    for (const block_s *b = m_usedHead; b; b = b->next) {
        // Counts rounded sizes without headers, so a request for 100 adds 104.
        sum += b->size;
    }
    return sum;
}

/*
 * Implements named heaps on top of malloc: a block is taken with room for its header, filled in by
 * FillHeader and hooked to the front of its heap's list by Link. Free, Realloc and the reference
 * calls start from the caller's pointer, step back to the header through GetBlock and stop on a
 * wrong tag. Purge, Usage and CheckBlocks walk the block lists instead, and the heaps themselves
 * form a list starting at "static". The overlay shares m_allocCount with Link and rewrites it
 * whenever it draws.
 */
#include "framework/memHeap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/sessionHost.h"
#include "platform/system.h"

// The engine's heaps are constant-initialised, already linked records, so an
// allocation made by any static initialiser of any file finds them ready.
zavHeap g_heapStatic("static", 0, &g_heapRender, &g_heapAuto);
// Neighbouring records name each other by hand. The prev of "static" is the tail, "render", while
// the next of "render" is null, so forward walks end and the tail is still one step away. A heap
// inserted here needs both neighbours relinked, the ids kept in order and s_heapCounter raised.
zavHeap g_heapAuto("auto", 1, &g_heapStatic, &g_heapFile);
zavHeap g_heapFile("file", 2, &g_heapAuto, &g_heapObject);
zavHeap g_heapObject("object", 3, &g_heapFile, &g_heapAnimation);
zavHeap g_heapAnimation("animation", 4, &g_heapObject, &g_heapWorld);
zavHeap g_heapWorld("world", 5, &g_heapAnimation, &g_heapModel);
zavHeap g_heapModel("model", 6, &g_heapWorld, &g_heapSound);
zavHeap g_heapSound("sound", 7, &g_heapModel, &g_heapScript);
zavHeap g_heapScript("script", 8, &g_heapSound, &g_heapRender);
zavHeap g_heapRender("render", 9, &g_heapScript, nullptr);

namespace {

// First id for heaps made by the one-argument constructor; it follows the fixed ids 0 to 9.
int s_heapCounter = 10;

bool s_showStats = false;
float s_ownStatLine = 32.0f;
// Not null at any time, so the drawing code dereferences it unchecked.
float *s_statLine = &s_ownStatLine;

constexpr float STAT_LINE_STEP = 16.0f;

// Also clears the links and the owner reference, so a reused header must be unlinked first, and a
// reallocated block needs a new SetRef.
void FillHeader(zavHeapBlock *b, int size, zavHeap *heap) {
    b->tag = ZAV_HEAP_TAG;
    b->heapId = heap->Id();
    b->size = size;
    b->heap = heap;
    b->reference = nullptr;
    b->prev = nullptr;
    b->next = nullptr;
}

}  // namespace

// Appends behind the current tail, found through the root's prev. The name pointer is stored as it
// is and nothing takes a heap off the list again, so both the text and the object must outlive
// later list walks.
zavHeap::zavHeap(const char *name)
    : m_name(name), m_blocks(nullptr), m_id(s_heapCounter++), m_allocCount(0), m_prev(nullptr), m_next(nullptr) {
    zavHeap *root = &g_heapStatic;
    zavHeap *tail = root->m_prev;
    tail->m_next = this;
    m_prev = tail;
    root->m_prev = this;
}

zavHeap *zavHeap::First() { return &g_heapStatic; }

// With duplicate names the heap registered first wins.
zavHeap *zavHeap::Find(const char *name) {
    if (!name) {
        return nullptr;
    }
    for (zavHeap *h = First(); h; h = h->m_next) {
        if (std::strcmp(h->m_name, name) == 0) {
            return h;
        }
    }
    return nullptr;
}

int zavHeap::LiveBlocks() const {
    int n = 0;
    for (const zavHeapBlock *b = m_blocks; b; b = b->next) {
        n++;
    }
    return n;
}

// Expects b->heap to be set already by FillHeader, because Unlink later relies on it to find the
// list head.
void zavHeap::Link(zavHeapBlock *b, zavHeap *heap) {
    b->next = heap->m_blocks;
    b->prev = nullptr;
    if (heap->m_blocks) {
        heap->m_blocks->prev = b;
    }
    heap->m_blocks = b;
    heap->m_allocCount++;
}

// A block without a prev is the first of its heap, so the head has to move on to its successor.
void zavHeap::Unlink(zavHeapBlock *b) {
    zavHeap *heap = b->heap;
    if (b->prev) {
        b->prev->next = b->next;
    } else if (heap) {
        heap->m_blocks = b->next;
    }
    if (b->next) {
        b->next->prev = b->prev;
    }
    b->heap = nullptr;
    b->prev = nullptr;
    b->next = nullptr;
}

// The caller gets the address just behind the header. With 64-bit pointers the header takes 48
// bytes, so a request for 100 takes 148 from malloc, and a header at 0x1000 yields 0x1030.
void *zavHeap::Malloc(int size, zavHeap *heap, const char *file, int line) {
    zavCheck(size > 0);
    zavCheck(heap != nullptr);
    auto *b = static_cast<zavHeapBlock *>(std::malloc(BlockBytes(size)));
    if (!b) {
        sys->Error("zavHeap::Malloc: failed on allocation of %u bytes (%s:%d)", static_cast<unsigned>(size), file,
                   line);
    }
    FillHeader(b, size, heap);
    Link(b, heap);
    return b + 1;
}

void *zavHeap::Calloc(int size, zavHeap *heap, const char *file, int line) {
    void *p = Malloc(size, heap, file, line);
    std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

// Acts as Malloc for a null pointer and as Free for size 0. Otherwise the block ends up in the
// given heap, whichever heap it came from, and becomes the newest there.
void *zavHeap::Realloc(void *ptr, int size, zavHeap *heap, const char *file, int line) {
    if (!ptr) {
        return Malloc(size, heap, file, line);
    }
    zavCheck(size >= 0);
    if (size == 0) {
        Free(ptr, file, line);
        return nullptr;
    }
    zavCheck(heap != nullptr);
    zavHeapBlock *b = GetBlock(ptr, file, line);
    // Must happen before std::realloc: the neighbours and the list head hold the old address,
    // which may be gone afterwards.
    Unlink(b);
    if (b->reference) {
        *b->reference = nullptr;
        b->reference = nullptr;
    }
    // When realloc moves the block, the memory left behind must not look live.
    b->tag = 0;
    // The header travels with the data; FillHeader then rewrites it, restoring the tag cleared
    // above.
    auto *nb = static_cast<zavHeapBlock *>(std::realloc(b, BlockBytes(size)));
    if (!nb) {
        sys->Error("zavHeap::Realloc: failed on allocation of %u bytes (%s:%d)", static_cast<unsigned>(size), file,
                   line);
    }
    FillHeader(nb, size, heap);
    Link(nb, heap);
    return nb + 1;
}

void zavHeap::Free(void *ptr, const char *file, int line) {
    if (!ptr) {
        return;
    }
    zavHeapBlock *b = GetBlock(ptr, file, line);
    if (b->reference) {
        *b->reference = nullptr;
    }
    Unlink(b);
    // A second Free of this pointer must fail the tag check.
    b->tag = 0;
    std::free(b);
}

// Frees the memory only: no destructor runs for objects living in the blocks. m_allocCount is left
// alone, so the overlay next counts the purged blocks as freed.
void zavHeap::Purge(zavHeap *heap, const char *file, int line) {
    // Owners' pointers are cleared while every block is still allocated: an
    // owner may itself live in a block of this heap.
    for (zavHeapBlock *b = heap->m_blocks; b; b = b->next) {
        if (b->tag != ZAV_HEAP_TAG) {
            sys->Error("zavHeap::Purge: Purging without heap tag (%s:%d)", file, line);
        }
        if (b->reference) {
            *b->reference = nullptr;
            b->reference = nullptr;
        }
    }
    zavHeapBlock *b = heap->m_blocks;
    while (b) {
        // Read before the free, since the link lies inside the block being released.
        zavHeapBlock *next = b->next;
        b->tag = 0;
        std::free(b);
        b = next;
    }
    heap->m_blocks = nullptr;
}

zavHeapBlock *zavHeap::GetBlock(void *ptr, const char *file, int line) {
    // A pointer that is null or not aligned like a block cannot be one of ours;
    // reading a header in front of it would be a misaligned access.
    if (!ptr || reinterpret_cast<uintptr_t>(ptr) % alignof(zavHeapBlock) != 0) {
        sys->Error("zavHeap::GetBlock: found a pointer without heap tag (%s:%d)", file, line);
    }
    auto *b = reinterpret_cast<zavHeapBlock *>(static_cast<char *>(ptr) - sizeof(zavHeapBlock));
    if (b->tag != ZAV_HEAP_TAG) {
        sys->Error("zavHeap::GetBlock: found a pointer without heap tag (%s:%d)", file, line);
    }
    return b;
}

// *owner must already hold the allocation. The address of the owner is kept, so that variable must
// stay in place while it is registered; a second call for the same block replaces the first owner.
void zavHeap::SetRef(void **owner, const char *file, int line) {
    zavCheck(owner != nullptr);
    GetBlock(*owner, file, line)->reference = owner;
}

void **zavHeap::GetRef(void *ptr, const char *file, int line) { return GetBlock(ptr, file, line)->reference; }

int64_t zavHeap::Usage(const zavHeap *heap) {
    // 64 bits, because the int sizes of many blocks can add up to more than an int holds.
    int64_t sum = 0;
    for (const zavHeapBlock *b = heap->m_blocks; b; b = b->next) {
        sum += b->size;
    }
    return sum;
}

void zavHeap::CheckBlocks(const char *file, int line) {
    for (zavHeap *h = First(); h; h = h->m_next) {
        const zavHeapBlock *prev = nullptr;
        for (const zavHeapBlock *b = h->m_blocks; b; b = b->next) {
            if (b->tag != ZAV_HEAP_TAG) {
                sys->Error("zavHeap::CheckBlocks: found block without heap tag (%s:%d)", file, line);
            }
            // The first block must have a null prev, and each later one must point back at the
            // block just visited.
            if (b->prev != prev) {
                sys->Error("zavHeap::CheckBlocks: bad link list found (%s:%d)", file, line);
            }
            prev = b;
        }
    }
}

void zavHeap::DrawStats() {
    if (!s_showStats) {
        return;
    }
    static const uint8_t GREEN[4] = {0, 255, 0, 255};
    static const uint8_t YELLOW[4] = {255, 255, 0, 255};
    float y = *s_statLine;
    for (zavHeap *h = First(); h; h = h->m_next) {
        const int live = h->LiveBlocks();
        char text[64];
        sessionHost->DrawOverlayText(h->m_name, 32.0f, y, GREEN);
        // Shifting by 10 gives whole kilobytes, rounded down: 1535 bytes show as 1kb.
        std::snprintf(text, sizeof(text), ": %ikb", static_cast<int>(Usage(h) >> 10));
        sessionHost->DrawOverlayText(text, 128.0f, y, YELLOW);
        std::snprintf(text, sizeof(text), " allocated: %i", h->m_allocCount);
        sessionHost->DrawOverlayText(text, 192.0f, y, YELLOW);
        std::snprintf(text, sizeof(text), " freed: %i", h->m_allocCount - live);
        sessionHost->DrawOverlayText(text, 320.0f, y, YELLOW);
        // Restarts the count from the live blocks, so the next drawing covers only what happened
        // in between. With 10 live blocks carried over, 4 allocations and 3 frees, it shows 14
        // allocated and 14 - 11 = 3 freed. A Realloc adds one to both figures.
        h->m_allocCount = live;
        y += STAT_LINE_STEP;
    }
    *s_statLine = y + STAT_LINE_STEP;
}

void zavHeap::ToggleStats() { s_showStats = !s_showStats; }
bool zavHeap::StatsShown() { return s_showStats; }
void zavHeap::SetStatsShown(bool shown) { s_showStats = shown; }
// The cursor is kept by address and must stay valid until replaced; null returns to the overlay's
// own line.
void zavHeap::SetStatLineCursor(float *cursor) { s_statLine = cursor ? cursor : &s_ownStatLine; }
void zavHeap::SkipStatLine() { *s_statLine += STAT_LINE_STEP; }
void zavHeap::Cmd_StatHeap_f() { ToggleStats(); }

ZAV_COMMAND(s_cmdStatHeap, "statheap", zavHeap::Cmd_StatHeap_f, "toggles the memory heaps' statistics overlay");

// Objects of heap-object classes are zero-filled before their constructor
// runs; -flifetime-dse=1 keeps GCC from dropping the fill at -O2.
void *zavHeap_NewObject(size_t size, zavHeap *heap, const char *file, int line) {
    // Calloc takes an int, and an unchecked cast could turn a huge size into a small block:
    // 0x100000010 would become 16.
    if (size > static_cast<size_t>(INT_MAX)) {
        sys->Error("zavHeap::Malloc: failed on allocation of %u bytes (%s:%d)", static_cast<unsigned>(size), file,
                   line);
    }
    return zavHeap::Calloc(static_cast<int>(size), heap, file, line);
}

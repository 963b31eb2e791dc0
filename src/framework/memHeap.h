// Named memory heaps.
//
// Every allocation of the engine goes through a named heap. A block carries a
// header right in front of the caller's memory (tag, heap, size, links), so a
// heap can account for its memory, check its blocks and free all of them at
// once. The nine heaps below exist from before main to process exit.
//
//   char *p = (char *)zavMalloc(256, &g_heapAuto);   // file and line recorded
//   p = (char *)zavRealloc(p, 512, &g_heapStatic);   // moves it to "static"
//   zavFree(p);
//   zavPurge(&g_heapAuto);                           // frees every "auto" block
//
// Heaps take no locks: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class zavHeap;

// Header in front of every block. Its size is a multiple of 16, so blocks keep
// malloc's 16-byte alignment.
struct alignas(16) zavHeapBlock {
    uint32_t tag;        // ZAV_HEAP_TAG while the block is live, 0 once freed
    int32_t heapId;      // copy of the owning heap's id
    int32_t size;        // bytes asked for, without the header
    zavHeap *heap;       // owning heap; null once unlinked
    void **reference;    // owner's pointer to the block, nulled on Free/Purge/Realloc
    zavHeapBlock *prev;  // newer neighbour, null for the heap's first block
    zavHeapBlock *next;  // older neighbour, null at the end
};
static_assert(sizeof(zavHeapBlock) % 16 == 0, "heap header must keep blocks 16-byte aligned");

constexpr uint32_t ZAV_HEAP_TAG = 0x03151983u;

class zavHeap {
public:
    // Registers a further heap at the tail of the heap list. The engine's own
    // heaps are constant-initialised records; this is for heaps made later.
    explicit zavHeap(const char *name);
    // Constant-initialised record of one of the engine's own heaps (memHeap.cpp).
    constexpr zavHeap(const char *name, int id, zavHeap *prev, zavHeap *next)
        : m_name(name), m_blocks(nullptr), m_id(id), m_allocCount(0), m_prev(prev), m_next(next) {}
    zavHeap(const zavHeap &) = delete;
    zavHeap &operator=(const zavHeap &) = delete;

    static void *Malloc(int size, zavHeap *heap, const char *file, int line);
    static void *Calloc(int size, zavHeap *heap, const char *file, int line);
    static void *Realloc(void *ptr, int size, zavHeap *heap, const char *file, int line);
    // Free of null does nothing.
    static void Free(void *ptr, const char *file, int line);
    static void Purge(zavHeap *heap, const char *file, int line);

    static zavHeapBlock *GetBlock(void *ptr, const char *file, int line);
    // *owner is an allocation; Free/Purge/Realloc of it will null *owner.
    static void SetRef(void **owner, const char *file, int line);
    static void **GetRef(void *ptr, const char *file, int line);

    // Sum of the sizes asked for by the heap's live blocks (headers excluded).
    static int64_t Usage(const zavHeap *heap);
    static void CheckBlocks(const char *file, int line);

    // Bytes taken from malloc for a block of size bytes; never wraps.
    static size_t BlockBytes(int size) { return static_cast<size_t>(size) + sizeof(zavHeapBlock); }

    // The statheap overlay.
    static void DrawStats();
    static void ToggleStats();
    static bool StatsShown();
    static void SetStatsShown(bool shown);
    // The overlay draws its texts through the session host; this is the
    // shared statistics line cursor. Without one the overlay keeps its own.
    static void SetStatLineCursor(float *cursor);
    // Advances the statistics line cursor by one line without drawing.
    static void SkipStatLine();
    // Console command handler of `statheap`.
    static void Cmd_StatHeap_f();

    // The heap list, in registration order.
    static zavHeap *First();
    zavHeap *Next() const { return m_next; }
    static zavHeap *Find(const char *name);

    const char *Name() const { return m_name; }
    int Id() const { return m_id; }
    int AllocCount() const { return m_allocCount; }
    zavHeapBlock *FirstBlock() const { return m_blocks; }
    int LiveBlocks() const;

private:
    static void Link(zavHeapBlock *b, zavHeap *heap);
    static void Unlink(zavHeapBlock *b);

    const char *m_name;
    zavHeapBlock *m_blocks;  // newest first
    int32_t m_id;
    int32_t m_allocCount;  // Malloc/Realloc count; statheap resets it to the live count
    zavHeap *m_prev;       // the root's prev is the tail
    zavHeap *m_next;
};

// The engine's heaps, in registration order (ids 0 to 9).
extern zavHeap g_heapStatic;     // purged at quit
extern zavHeap g_heapAuto;       // purged after every frame
extern zavHeap g_heapFile;       // purged by the file system's shutdown
extern zavHeap g_heapObject;     // run-time-typed objects; purged at quit
extern zavHeap g_heapAnimation;  // purged when animations are unloaded
extern zavHeap g_heapWorld;      // purged when the map is unloaded
extern zavHeap g_heapModel;      // purged by the model manager
extern zavHeap g_heapSound;      // purged by the sound system's shutdown
extern zavHeap g_heapScript;     // purged by the script manager's shutdown
// Textures, materials, shader programs, GPU buffers and render targets. Never
// purged: they are shared through reference counts, and holders that are
// static objects let go of them only when the program exits, after "static"
// has gone; each is freed by whoever drops its last reference.
extern zavHeap g_heapRender;

#define zavMalloc(size, heap) zavHeap::Malloc((size), (heap), __FILE__, __LINE__)
#define zavCalloc(size, heap) zavHeap::Calloc((size), (heap), __FILE__, __LINE__)
#define zavRealloc(ptr, size, heap) zavHeap::Realloc((ptr), (size), (heap), __FILE__, __LINE__)
#define zavFree(ptr) zavHeap::Free((ptr), __FILE__, __LINE__)
#define zavPurge(heap) zavHeap::Purge((heap), __FILE__, __LINE__)
#define zavSetRef(owner) zavHeap::SetRef(reinterpret_cast<void **>(owner), __FILE__, __LINE__)

// Allocation for heap objects: a zero-filled block of the heap for a new
// expression at file:line; sizes beyond the heap's range stop the program.
void *zavHeap_NewObject(size_t size, zavHeap *heap, const char *file, int line);

// Base of objects that live in one heap: zero-filled before construction,
// freed to the heap by delete. A new expression passes its own file and line
// (the compiler's call-site location), so a fault names the caller.
//
//   class zavModel : public zavHeapObjectIn<&g_heapModel> { ... };
//   zavModel *m = new zavModel;   // a block of "model", tagged with this line
template <zavHeap *Heap>
class zavHeapObjectIn {
public:
    static void *operator new(size_t size, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
        return zavHeap_NewObject(size, Heap, file, line);
    }
    static void *operator new[](size_t size, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
        return zavHeap_NewObject(size, Heap, file, line);
    }
    static void operator delete(void *ptr) { zavHeap::Free(ptr, __FILE__, __LINE__); }
    static void operator delete[](void *ptr) { zavHeap::Free(ptr, __FILE__, __LINE__); }
    // Release of the block when a constructor throws.
    static void operator delete(void *ptr, const char *file, int line) { zavHeap::Free(ptr, file, line); }
    static void operator delete[](void *ptr, const char *file, int line) { zavHeap::Free(ptr, file, line); }
    static void *operator new(size_t, void *where) noexcept { return where; }
    static void operator delete(void *, void *) noexcept {}

protected:
    zavHeapObjectIn() = default;
    ~zavHeapObjectIn() = default;
};

// Base of objects that live in the "static" heap.
class zavHeapObject : public zavHeapObjectIn<&g_heapStatic> {
public:
    virtual ~zavHeapObject() = default;
};

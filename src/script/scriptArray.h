// The script array: the template "array<T>" that scripts use as their one
// container (T[] in a script means array<T>). Reference counted and known to
// the garbage collector; elements are primitives stored by value, or one
// pointer per slot for handles and objects. Comparisons (find, sort, ==) use
// native tests for primitives and the element type's opEquals/opCmp for
// objects, found once per instantiated type and kept as the type's user data.
//
//   RegisterScriptArray(engine);   // before any other type; becomes the default array
//   // script: int[] a = {3, 1, 2}; a.sortAsc(); a.insertLast(4); a.find(2);
//
// Storage grows to twice its capacity when an insertion needs more, so that
// appending n elements one at a time copies the array O(log n) times.
//
// Every fault a script can cause (bad index, too large a size, a missing
// comparison method) is raised as a script exception on the active context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/scriptEngine.h"

// Registers the array type with the script manager's engine, or with engine:
// in the generic calling convention when ScriptArrayUsesGeneric says so, else
// with native calls.
void RegisterScriptArray();
void RegisterScriptArray(asIScriptEngine *engine);
void RegisterScriptArrayNative(asIScriptEngine *engine);
void RegisterScriptArrayGeneric(asIScriptEngine *engine);
// Generic calls for an engine built for maximum portability (its library
// options name AS_MAX_PORTABILITY), and always in a build configured with
// ZAV_SCRIPT_GENERIC_ARRAY.
bool ScriptArrayUsesGeneric(const char *libraryOptions);

// Replaces the allocation pair used for arrays, their storage and their caches.
typedef void *(*ScriptArrayAllocFunc)(size_t);
typedef void (*ScriptArrayFreeFunc)(void *);
void SetScriptArrayMemoryFunctions(ScriptArrayAllocFunc allocFunc, ScriptArrayFreeFunc freeFunc);

// User-data key of the per-type operator cache.
constexpr asPWORD SCRIPT_ARRAY_CACHE_KEY = 1000;

struct scriptArrayStorage_s {
    uint32_t capacity;
    uint32_t length;
    unsigned char data[1];  // capacity slots follow
};

struct scriptArrayOperatorCache_s {
    asIScriptFunction *cmpMethod;
    asIScriptFunction *eqMethod;
    int32_t cmpStatus;
    int32_t eqStatus;
};

class zavScriptArray {
public:
    static zavScriptArray *CreateEmpty(asITypeInfo *type);
    static zavScriptArray *CreateWithLength(asITypeInfo *type, asUINT length);
    static zavScriptArray *CreateFilled(asITypeInfo *type, asUINT length, void *value);
    static zavScriptArray *CreateFromList(asITypeInfo *type, void *listBuffer);

    void AddRef() const;
    void Release() const;

    asITypeInfo *ArrayType() const { return m_arrayType; }
    int ArrayTypeId() const { return m_arrayType->GetTypeId(); }
    int ElementTypeId() const { return m_elementTypeId; }

    asUINT length() const { return m_storage ? m_storage->length : 0; }
    asUINT capacity() const { return m_storage ? m_storage->capacity : 0; }
    bool isEmpty() const { return length() == 0; }

    void *ElementAt(asUINT index);
    const void *ElementAt(asUINT index) const { return const_cast<zavScriptArray *>(this)->ElementAt(index); }
    void StoreElement(asUINT index, void *value);

    zavScriptArray &opAssign(const zavScriptArray &other);
    void insertAt(asUINT index, void *value);
    void insertLast(void *value);
    void removeAt(asUINT index);
    void removeLast();
    void reserve(asUINT n);
    void resize(asUINT n);
    void reverse();

    // Searching and sorting.
    int find(void *value) const { return find(0, value); }
    int find(asUINT start, void *value) const;
    int findByRef(void *ref) const { return findByRef(0, ref); }
    int findByRef(asUINT start, void *ref) const;
    bool opEquals(const zavScriptArray &other) const;
    void sortAsc() { SortRange(0, length(), true); }
    void sortAsc(asUINT start, asUINT count) { SortRange(start, count, true); }
    void sortDesc() { SortRange(0, length(), false); }
    void sortDesc(asUINT start, asUINT count) { SortRange(start, count, false); }
    // Stable, n log n; stops (the elements kept, their order partly sorted)
    // when the running call's budget is spent or the game quits.
    void SortRange(asUINT start, asUINT count, bool ascending);

    // Garbage collector behaviours.
    int GetRefCount() const;
    void SetGCFlag() const;
    bool GetGCFlag() const;
    void EnumReferences(asIScriptEngine *engine);
    void ReleaseAllReferences(asIScriptEngine *engine);

    // Exposed for the registration code.
    static bool TemplateCheck(asITypeInfo *type, bool &dontGarbageCollect);

protected:
    explicit zavScriptArray(asITypeInfo *type);
    virtual ~zavScriptArray();

private:
    zavScriptArray(const zavScriptArray &) = delete;
    zavScriptArray &operator=(const zavScriptArray &) = delete;

    void Init(asITypeInfo *type);
    void ConstructWithLength(asUINT length);
    void ConstructFilled(asUINT length, void *value);
    void ConstructFromList(void *listBuffer);
    void Notify();

    bool IsObjectKind() const { return (m_elementTypeId & asTYPEID_MASK_OBJECT) != 0; }
    bool IsHandle() const { return (m_elementTypeId & asTYPEID_OBJHANDLE) != 0; }
    bool IsObjectValue() const { return IsObjectKind() && !IsHandle(); }
    bool IsPrimitive() const { return (m_elementTypeId & ~asTYPEID_MASK_SEQNBR) == 0; }

    bool CheckLength(uint64_t n) const;
    asUINT MaxLength() const { return 0xFFFFFFF4u / asUINT(m_elementSize); }
    bool AllocateStorage(asUINT n);
    scriptArrayStorage_s *AllocBlock(asUINT n) const;
    // The capacity to grow the storage to for needed slots.
    asUINT GrownCapacity(asUINT needed) const;
    unsigned char *Slot(scriptArrayStorage_s *block, asUINT i) const { return block->data + size_t(m_elementSize) * i; }
    void ConstructRange(scriptArrayStorage_s *block, asUINT start, asUINT end);
    void DestroyRange(scriptArrayStorage_s *block, asUINT start, asUINT end);
    void ResizeAt(int64_t delta, asUINT at);
    void CopyElements(scriptArrayStorage_s *dst, const scriptArrayStorage_s *src);
    // Sorts count numbers of type T from first; false when stopped.
    template <typename T>
    bool SortNumbers(asUINT first, asUINT count, bool ascending, const char *call);
    // Working memory of a sort, from the scripts' budget (the exception raised when it does not fit).
    void *AllocSpare(size_t bytes) const;
    // Structural changes are refused while a comparison runs script code.
    bool CheckNotBusy() const;

    void CacheElementOperators();
    scriptArrayOperatorCache_s *Cache() const;
    asIScriptContext *AcquireContext(bool &nested) const;
    void ReleaseContext(asIScriptContext *ctx, bool nested) const;
    // ok, when given, says whether a comparison method ran to its end.
    bool ElementsEqual(const void *a, const void *b, asIScriptContext *ctx, const scriptArrayOperatorCache_s *cache,
                       bool *ok = nullptr) const;
    // Object elements only: numbers sort through SortNumbers.
    bool ElementLess(const void *a, const void *b, bool ascending, asIScriptContext *ctx,
                     const scriptArrayOperatorCache_s *cache, bool *ok = nullptr) const;
    int CallMethod(asIScriptFunction *method, const void *a, const void *b, asIScriptContext *ctx, bool &ok) const;
    const char *ElementTypeName() const;

    mutable int32_t m_refCount;
    mutable bool m_bGcFlag;
    asITypeInfo *m_arrayType;
    scriptArrayStorage_s *m_storage;
    int32_t m_elementSize;
    int32_t m_elementTypeId;
    mutable int32_t m_busy;
};

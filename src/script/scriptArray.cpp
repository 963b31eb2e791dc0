/*
 * Implements the script-visible array<T> template for AngelScript as a reference-counted object
 * whose elements lie in one heap block that also holds the block's capacity and length. The
 * factories build the object in memory from a replaceable allocator, and later changes of length
 * go through ResizeAt, which opens or closes a gap and constructs or releases only the slots in
 * it. Slots hold primitives by value, and handles and objects as one pointer each. Searching,
 * comparing and sorting objects run the element type's opEquals or opCmp, found once per array
 * type and kept as user data on that type, and a busy count blocks size changes while script code
 * runs. Registration binds one method table in either the native or the generic calling
 * convention, depending on how the library was built.
 */
#include "script/scriptArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "script/objectTypes.h"
#include "script/scriptMemory.h"
#include "script/scriptSystem.h"

namespace {

// This pair serves the array objects, their storage blocks, the operator caches and the scratch
// space of sorts.
ScriptArrayAllocFunc s_alloc = asAllocMem;
ScriptArrayFreeFunc s_free = asFreeMem;

// Bytes of a storage block for n slots (3 bytes of slack past the counts and slots).
size_t BlockBytes(int32_t elementSize, asUINT n) { return 11 + size_t(elementSize) * n; }

// With no active context, as when the host builds an array outside a script, nothing carries the
// exception, and the caller sees only a null result or an unchanged array.
void RaiseException(const char *text) {
    if (asIScriptContext *ctx = asGetActiveContext()) {
        ctx->SetException(text);
    }
}

// The cache belongs to the array type and is shared by its arrays, so the engine frees it through
// this callback when the type's user data is cleaned up; the array destructor leaves it alone.
void FreeArrayOperatorCache(asITypeInfo *type) {
    if (void *cache = type->GetUserData(SCRIPT_ARRAY_CACHE_KEY)) {
        s_free(cache);
    }
}

// Copies the bytes out, so p need not be aligned for T. T has to be trivially copyable, and p must
// point to at least sizeof(T) readable bytes.
template <typename T>
T Load(const void *p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The slot address itself must be valid; the pointer read from it may be null, for an empty handle
// or an object that could not be created.
void *HandleAt(const void *slot) { return Load<void *>(slot); }

const char INDEX_OUT_OF_BOUNDS[] = "Index out of bounds";
const char TOO_LARGE[] = "Too large array size";
const char OUT_OF_MEMORY[] = "Out of memory";
const char BUSY[] = "The array cannot be changed while its elements are compared";

}  // namespace

// Blocks already handed out are later freed with the new freeFunc, so swap the pair only while no
// array, storage block or operator cache is alive.
void SetScriptArrayMemoryFunctions(ScriptArrayAllocFunc allocFunc, ScriptArrayFreeFunc freeFunc) {
    s_alloc = allocFunc;
    s_free = freeFunc;
}

// --- Construction ---

zavScriptArray::zavScriptArray(asITypeInfo *type)
    : m_refCount(1),
      m_bGcFlag(false),
      m_arrayType(type),
      m_storage(nullptr),
      m_elementSize(0),
      m_elementTypeId(0),
      m_busy(0) {
    // Held for the array's whole life, because the type gives access to the engine and the
    // operator cache, which element release and comparison need.
    m_arrayType->AddRef();
    // Comes before the size is worked out, since it sets m_elementTypeId, which the size lookup
    // below reads.
    CacheElementOperators();
    // Handles and object values take one pointer per slot however large the object is, so 8 bytes
    // on a 64-bit build; primitives take their own size, such as 2 for an int16.
    m_elementSize =
        IsObjectKind() ? int32_t(sizeof(void *)) : m_arrayType->GetEngine()->GetSizeOfPrimitiveType(m_elementTypeId);
    if (m_elementSize <= 0) {
        m_elementSize = 1;  // never divide by zero in the length limit
    }
}

// The elements are released through the type's engine, so the type reference must go last. Storage
// is null when construction failed early. The memory of the array object itself is freed by
// Release, not here.
zavScriptArray::~zavScriptArray() {
    if (m_storage) {
        DestroyRange(m_storage, 0, m_storage->length);
        s_free(m_storage);
        m_storage = nullptr;
    }
    m_arrayType->Release();
}

void zavScriptArray::Notify() {
    // TemplateCheck decides whether an instance keeps this flag: array<int> is created without it
    // and stays out of the collector, while an array of handles is tracked.
    if (m_arrayType->GetFlags() & asOBJ_GC) {
        m_arrayType->GetEngine()->NotifyGarbageCollectorOfNewObject(this, m_arrayType);
    }
}

// A length over the limit or a failed allocation leaves m_storage null with an exception raised if
// a context is active; ConstructFilled tests for that null.
void zavScriptArray::ConstructWithLength(asUINT length) {
    if (!CheckLength(length)) {
        return;
    }
    AllocateStorage(length);
    // Told last, because the collector may enumerate the elements once it knows the object, and by
    // then every slot must hold a real pointer or null.
    Notify();
}

// The slots are default-built first and then assigned, so an object value costs one construction
// and one assignment. The value pointer follows the convention of StoreElement.
void zavScriptArray::ConstructFilled(asUINT length, void *value) {
    ConstructWithLength(length);
    if (!m_storage) {
        return;
    }
    for (asUINT i = 0; i < length; i++) {
        StoreElement(i, value);
    }
}

void zavScriptArray::ConstructFromList(void *listBuffer) {
    unsigned char *buffer = static_cast<unsigned char *>(listBuffer);
    // The list buffer begins with a 4-byte element count and the values follow directly: for the
    // int list {1, 2, 3} the count is 3 and 12 bytes of values come after it.
    const asUINT n = Load<asUINT>(buffer);
    if (!CheckLength(n)) {
        return;
    }
    unsigned char *values = buffer + 4;
    asITypeInfo *subType = m_arrayType->GetSubType();
    if (IsPrimitive() || !IsObjectKind()) {
        if (AllocateStorage(n) && n > 0) {
            std::memcpy(m_storage->data, values, size_t(n) * m_elementSize);
        }
    } else if (IsHandle() || (subType && (subType->GetFlags() & asOBJ_REF))) {
        // The references pass to the array; the zeroed buffer keeps the engine from releasing them.
        const int saved = m_elementTypeId;
        // For this one allocation the elements count as handles, so ConstructRange zeroes the
        // slots instead of creating an object in each, which the copy below would overwrite and
        // leak. The real id is put back at once, whether or not the allocation worked.
        m_elementTypeId |= asTYPEID_OBJHANDLE;
        const bool ok = AllocateStorage(n);
        m_elementTypeId = saved;
        if (ok && n > 0) {
            std::memcpy(m_storage->data, values, size_t(n) * m_elementSize);
            std::memset(values, 0, size_t(n) * m_elementSize);
        }
    } else if (AllocateStorage(n)) {
        asIScriptEngine *engine = m_arrayType->GetEngine();
        // Object values lie inline in the buffer while the slots hold pointers, so each value is
        // assigned into the object already made for its slot. With a 12-byte subtype the third
        // value is read at values + 24.
        const size_t stride = subType->GetSize();
        for (asUINT i = 0; i < n; i++) {
            void *object = HandleAt(Slot(m_storage, i));
            // Null when the element could not be created; there is then nothing to assign into.
            if (object) {
                engine->AssignScriptObject(object, values + i * stride, subType);
            }
        }
    }
    Notify();
}

// Common path of the factories: takes memory, lets construct place the array in it, and turns an
// exception raised meanwhile into a null result. Releasing the half-built array runs its
// destructor, so the elements made so far are let go as well. With no active context the state
// cannot be tested, and the array is returned even if it has no storage.
template <typename F>
static zavScriptArray *CreateArray(F construct) {
    asIScriptContext *ctx = asGetActiveContext();
    void *memory = s_alloc(sizeof(zavScriptArray));
    if (!memory) {
        if (ctx) {
            ctx->SetException(OUT_OF_MEMORY);
        }
        return nullptr;
    }
    zavScriptArray *array = construct(memory);
    if (ctx && ctx->GetState() == asEXECUTION_EXCEPTION) {
        array->Release();
        return nullptr;
    }
    return array;
}

// Gives the factories access to the protected constructor.
class zavScriptArrayMaker : public zavScriptArray {
public:
    // Must not gain data members: CreateArray reserves only sizeof(zavScriptArray), and Release
    // destroys the object as the base class.
    explicit zavScriptArrayMaker(asITypeInfo *type) : zavScriptArray(type) {}
};

// Even an empty array gets a block, with capacity 0. That matters because ResizeAt and reserve do
// nothing when there is no block to grow from.
zavScriptArray *zavScriptArray::CreateEmpty(asITypeInfo *type) { return CreateWithLength(type, 0); }

zavScriptArray *zavScriptArray::CreateWithLength(asITypeInfo *type, asUINT length) {
    return CreateArray([&](void *memory) {
        zavScriptArray *a = new (memory) zavScriptArrayMaker(type);
        a->ConstructWithLength(length);
        return a;
    });
}

zavScriptArray *zavScriptArray::CreateFilled(asITypeInfo *type, asUINT length, void *value) {
    return CreateArray([&](void *memory) {
        zavScriptArray *a = new (memory) zavScriptArrayMaker(type);
        a->ConstructFilled(length, value);
        return a;
    });
}

zavScriptArray *zavScriptArray::CreateFromList(asITypeInfo *type, void *listBuffer) {
    return CreateArray([&](void *memory) {
        zavScriptArray *a = new (memory) zavScriptArrayMaker(type);
        a->ConstructFromList(listBuffer);
        return a;
    });
}

// --- Reference counting and the collector ---

void zavScriptArray::AddRef() const {
    // The collector sets this flag and looks at it again later; a cleared flag tells it that the
    // object was used in between and is not part of a dead cycle. Release clears it for the same
    // reason.
    m_bGcFlag = false;
    asAtomicInc(m_refCount);
}

// The count starts at 1 in the constructor, so the creator owes one call. The last one runs the
// destructor by hand and passes the memory to s_free, matching the placement new in the factories.
// A caller must not touch the array after a release that could be the last.
void zavScriptArray::Release() const {
    m_bGcFlag = false;
    if (asAtomicDec(m_refCount) == 0) {
        zavScriptArray *self = const_cast<zavScriptArray *>(this);
        self->~zavScriptArray();
        s_free(self);
    }
}

int zavScriptArray::GetRefCount() const { return m_refCount; }
void zavScriptArray::SetGCFlag() const { m_bGcFlag = true; }
bool zavScriptArray::GetGCFlag() const { return m_bGcFlag; }

// Reports the objects this array refers to, so that the collector can tell references inside a
// cycle from those outside it. Null slots are left out, and primitive arrays have nothing to
// report.
void zavScriptArray::EnumReferences(asIScriptEngine *engine) {
    if (!IsObjectKind() || !m_storage) {
        return;
    }
    for (asUINT i = 0; i < m_storage->length; i++) {
        if (void *object = HandleAt(Slot(m_storage, i))) {
            engine->GCEnumCallback(object);
        }
    }
}

// Dropping the elements breaks a cycle that runs through this array. The storage block stays until
// the destructor frees it.
void zavScriptArray::ReleaseAllReferences(asIScriptEngine *) { resize(0); }

// --- Storage ---

bool zavScriptArray::CheckLength(uint64_t n) const {
    // The argument is 64 bits wide so that a sum such as length + delta is tested before it is cut
    // to 32 bits; 4294967295 + 1 would otherwise arrive as 0 and pass.
    if (n > MaxLength()) {
        RaiseException(TOO_LARGE);
        return false;
    }
    return true;
}

// The capacity and length of the new block are not set here, so each caller fills them in before
// the block becomes m_storage. Null means the failure has already been reported.
scriptArrayStorage_s *zavScriptArray::AllocBlock(asUINT n) const {
    // The scripts' memory budget raises its own exception; value elements
    // are made after the block and weighed when they grow.
    return static_cast<scriptArrayStorage_s *>(AllocSpare(BlockBytes(m_elementSize, n)));
}

asUINT zavScriptArray::GrownCapacity(asUINT needed) const {
    // Doubled, so that n appends copy the array O(log n) times, not n; but
    // never past the longest array, nor past the scripts' memory budget when
    // the length asked for alone still fits in it.
    const uint64_t doubled = std::min<uint64_t>(2 * uint64_t(m_storage->capacity), MaxLength());
    // With capacity 8, a need of 9 slots gets 16, while a need of 40 gets exactly 40. From
    // capacity 0 doubling gives 0, so the first append gets a block of one slot.
    if (doubled <= needed) {
        return needed;
    }
    const asUINT grown = asUINT(doubled);
    if (asGetActiveContext() != nullptr && !zavScriptMemory::Within(int64_t(BlockBytes(m_elementSize, grown)))) {
        return needed;
    }
    return grown;
}

// For construction only: it overwrites m_storage without freeing an earlier block. On failure
// m_storage is left as it was.
bool zavScriptArray::AllocateStorage(asUINT n) {
    scriptArrayStorage_s *block = AllocBlock(n);
    if (!block) {
        return false;
    }
    block->capacity = n;
    block->length = n;
    ConstructRange(block, 0, n);
    m_storage = block;
    return true;
}

// Fills the slots from start up to but not including end, ignoring what they held before. The
// block is a parameter because ResizeAt builds the new slots before that block becomes m_storage.
// Primitives become zero and handles null.
void zavScriptArray::ConstructRange(scriptArrayStorage_s *block, asUINT start, asUINT end) {
    if (start >= end) {
        return;
    }
    if (!IsObjectValue()) {
        std::memset(Slot(block, start), 0, size_t(end - start) * m_elementSize);
        return;
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    asITypeInfo *subType = m_arrayType->GetSubType();
    for (asUINT i = start; i < end; i++) {
        void *object = engine->CreateScriptObject(subType);
        std::memcpy(Slot(block, i), &object, sizeof(object));
        if (!object) {
            // Clears the failed slot and the rest of the range, so that later code finds null
            // there and not stray bytes. With end 5 and a failure at 2, slots 2 to 4 are zeroed.
            std::memset(Slot(block, i), 0, size_t(end - i) * m_elementSize);
            return;
        }
    }
}

// Releases one reference per non-null slot, for handles and object values alike. The slots keep
// their old pointers, so the caller has to overwrite them or drop the block straight after.
void zavScriptArray::DestroyRange(scriptArrayStorage_s *block, asUINT start, asUINT end) {
    if (!IsObjectKind()) {
        return;
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    asITypeInfo *subType = engine->GetTypeInfoById(m_elementTypeId);
    for (asUINT i = start; i < end; i++) {
        if (void *object = HandleAt(Slot(block, i))) {
            engine->ReleaseScriptObject(object, subType);
        }
    }
}

bool zavScriptArray::CheckNotBusy() const {
    // A count rather than a flag, because comparisons can nest: an opEquals called by find may
    // itself search the same array. A size change in between could free the slots whose addresses
    // the comparison still holds.
    if (m_busy > 0) {
        RaiseException(BUSY);
        return false;
    }
    return true;
}

// Inserts delta slots at index at, or removes -delta slots from there on. Arguments out of range
// are clamped, not refused, so an at of 0xFFFFFFFF means the end of the array. There is no result:
// a caller that must know whether growth worked compares length() before and after, as insertAt
// does.
void zavScriptArray::ResizeAt(int64_t delta, asUINT at) {
    if (!m_storage || !CheckNotBusy()) {
        return;
    }
    const asUINT len = m_storage->length;
    if (delta < 0) {
        // Removing more than there is empties the array: with length 5, a delta of -8 becomes -5.
        if (-delta > int64_t(len)) {
            delta = -int64_t(len);
        }
        // Keeps the removed range inside the array. With length 10 and delta -3 the last possible
        // start is 7, so an at of 0xFFFFFFFF becomes 7 and slots 7 to 9 go.
        if (int64_t(at) > int64_t(len) + delta) {
            at = asUINT(int64_t(len) + delta);
        }
    } else if (delta > 0) {
        if (!CheckLength(uint64_t(len) + uint64_t(delta))) {
            return;
        }
        if (at > len) {
            at = len;
        }
    } else {
        return;
    }
    const asUINT newLen = asUINT(int64_t(len) + delta);
    const size_t size = size_t(m_elementSize);
    if (m_storage->capacity < newLen) {
        const asUINT capacity = GrownCapacity(newLen);
        scriptArrayStorage_s *block = AllocBlock(capacity);
        // The old block is still in place here, so a failed allocation leaves the array unchanged.
        if (!block) {
            return;
        }
        block->capacity = capacity;
        block->length = newLen;
        const asUINT d = asUINT(delta);
        // The elements are copied around the gap. With length 4, at 1 and delta 2, slot 0 stays,
        // slots 1 to 3 land in 3 to 5, and slots 1 and 2 are then constructed.
        if (at > 0) {
            std::memcpy(block->data, m_storage->data, at * size);
        }
        if (at < len) {
            std::memcpy(Slot(block, at + d), Slot(m_storage, at), (len - at) * size);
        }
        ConstructRange(block, at, at + d);
        // The pointers moved as raw bytes and their references now belong to the new block, so the
        // old one is freed without DestroyRange; releasing its elements would drop them twice.
        s_free(m_storage);
        m_storage = block;
    } else if (delta < 0) {
        const asUINT d = asUINT(-delta);
        // The elements must be released before the tail moves over them. With length 5, at 1 and d
        // 2, slots 1 and 2 are released and slots 3 and 4 move down to take their place. The
        // ranges can overlap, hence memmove.
        DestroyRange(m_storage, at, at + d);
        std::memmove(Slot(m_storage, at), Slot(m_storage, at + d), (len - at - d) * size);
        m_storage->length = newLen;
    } else {
        const asUINT d = asUINT(delta);
        // The spare capacity is enough, so the tail moves up first. The gap then still holds
        // copies of moved pointers, which ConstructRange overwrites without releasing, since the
        // moved slots own them now.
        std::memmove(Slot(m_storage, at + d), Slot(m_storage, at), (len - at) * size);
        ConstructRange(m_storage, at, at + d);
        m_storage->length = newLen;
    }
}

void zavScriptArray::resize(asUINT n) {
    if (!CheckLength(n)) {
        return;
    }
    // The difference is taken in 64 bits so that shrinking gives a negative delta: from 10 to 4 it
    // is -6, and the clamped position 4 makes the last six slots go. Growth adds its slots at the
    // end.
    ResizeAt(int64_t(n) - int64_t(length()), 0xFFFFFFFFu);
}

// Only raises the capacity, to exactly n and without doubling; a smaller n does nothing. The slots
// past the length stay unset until ResizeAt constructs them.
void zavScriptArray::reserve(asUINT n) {
    if (!m_storage || n <= m_storage->capacity) {
        return;
    }
    if (!CheckNotBusy() || !CheckLength(n)) {
        return;
    }
    scriptArrayStorage_s *block = AllocBlock(n);
    if (!block) {
        return;
    }
    block->capacity = n;
    block->length = m_storage->length;
    std::memcpy(block->data, m_storage->data, size_t(block->length) * m_elementSize);
    s_free(m_storage);
    m_storage = block;
}

void zavScriptArray::insertAt(asUINT index, void *value) {
    // An index equal to the length is allowed and appends; insertLast relies on this.
    if (index > length()) {
        RaiseException(INDEX_OUT_OF_BOUNDS);
        return;
    }
    const asUINT before = length();
    ResizeAt(1, index);
    if (length() != before + 1) {
        return;  // growth failed; its exception is pending
    }
    // The new slot already holds a zero, a null handle or a default-built object, so the ordinary
    // store can treat it like any other element.
    StoreElement(index, value);
}

void zavScriptArray::insertLast(void *value) { insertAt(length(), value); }

void zavScriptArray::removeAt(asUINT index) {
    if (index >= length()) {
        RaiseException(INDEX_OUT_OF_BOUNDS);
        return;
    }
    // Only the length shrinks; the capacity is kept, so a following insert needs no new block.
    ResizeAt(-1, index);
}

// On an empty array the subtraction wraps to 0xFFFFFFFF, which removeAt rejects as out of bounds.
void zavScriptArray::removeLast() { removeAt(length() - 1); }

// --- Element access ---

void *zavScriptArray::ElementAt(asUINT index) {
    if (!m_storage || index >= m_storage->length) {
        RaiseException(INDEX_OUT_OF_BOUNDS);
        return nullptr;
    }
    unsigned char *slot = Slot(m_storage, index);
    // An object value is returned as the object itself, a handle or primitive as the address of
    // its slot. StoreElement, find and the comparison code take their pointers in this same form.
    // An object that could not be created gives null with no exception raised here.
    if (IsObjectValue()) {
        return HandleAt(slot);
    }
    return slot;
}

// The value pointer is the object itself for object values, the address of a handle for handles,
// and the address of the raw value for primitives. A bad index has already raised its exception in
// ElementAt.
void zavScriptArray::StoreElement(asUINT index, void *value) {
    void *element = ElementAt(index);
    if (!element) {
        return;
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    if (IsObjectValue()) {
        engine->AssignScriptObject(element, value, m_arrayType->GetSubType());
    } else if (IsHandle()) {
        asITypeInfo *subType = m_arrayType->GetSubType();
        void *old = HandleAt(element);
        void *handle = HandleAt(value);
        std::memcpy(element, &handle, sizeof(handle));
        // The new reference is taken before the old one is dropped; if both are the same object
        // and the slot held its last reference, the other order would destroy it.
        if (handle) {
            engine->AddRefScriptObject(handle, subType);
        }
        if (old) {
            engine->ReleaseScriptObject(old, subType);
        }
    } else {
        switch (m_elementTypeId) {
            case asTYPEID_BOOL:
            case asTYPEID_INT8:
            case asTYPEID_UINT8:
                std::memcpy(element, value, 1);
                break;
            case asTYPEID_INT16:
            case asTYPEID_UINT16:
                std::memcpy(element, value, 2);
                break;
            case asTYPEID_INT64:
            case asTYPEID_UINT64:
            case asTYPEID_DOUBLE:
                std::memcpy(element, value, 8);
                break;
            // The remaining types are 4 bytes wide: int32, uint32, float and the enums.
            default:
                std::memcpy(element, value, 4);
                break;
        }
    }
}

zavScriptArray &zavScriptArray::opAssign(const zavScriptArray &other) {
    // Self-assignment and a source of another array type or without storage leave this array
    // unchanged and raise nothing.
    if (&other == this || other.m_arrayType != m_arrayType || !other.m_storage) {
        return *this;
    }
    // Tested here as well as in ResizeAt, because a refused resize gives no sign to this method,
    // and CopyElements would go on to overwrite elements that are being compared.
    if (!CheckNotBusy()) {
        return *this;
    }
    resize(other.length());
    CopyElements(m_storage, other.m_storage);
    return *this;
}

void zavScriptArray::CopyElements(scriptArrayStorage_s *dst, const scriptArrayStorage_s *src) {
    if (!dst || !src) {
        return;
    }
    // The lengths differ when the preceding resize failed. Copying the shorter one, 3 elements for
    // lengths 3 and 5, stays inside both blocks.
    const asUINT n = dst->length < src->length ? dst->length : src->length;
    if (n == 0) {
        return;
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    asITypeInfo *subType = m_arrayType->GetSubType();
    scriptArrayStorage_s *source = const_cast<scriptArrayStorage_s *>(src);
    if (IsHandle()) {
        for (asUINT i = 0; i < n; i++) {
            void *old = HandleAt(Slot(dst, i));
            void *handle = HandleAt(Slot(source, i));
            std::memcpy(Slot(dst, i), &handle, sizeof(handle));
            // As in StoreElement, the new reference comes first, so that an object held by both
            // arrays outlives the swap.
            if (handle) {
                engine->AddRefScriptObject(handle, subType);
            }
            if (old) {
                engine->ReleaseScriptObject(old, subType);
            }
        }
    } else if (IsObjectValue()) {
        for (asUINT i = 0; i < n; i++) {
            void *to = HandleAt(Slot(dst, i));
            void *from = HandleAt(Slot(source, i));
            // Either side can be null after a failed construction; such a pair is skipped and the
            // target keeps what it has.
            if (to && from) {
                engine->AssignScriptObject(to, from, subType);
            }
        }
    } else {
        std::memcpy(dst->data, src->data, size_t(n) * m_elementSize);
    }
}

void zavScriptArray::reverse() {
    const asUINT n = length();
    if (n < 2 || !CheckNotBusy()) {
        return;
    }
    // Large enough for any slot, since the widest are 8 bytes: a double, a 64-bit integer or a
    // 64-bit pointer.
    unsigned char temp[16];
    const size_t size = size_t(m_elementSize);
    // The slots trade places as raw bytes, so no reference count changes. For n = 5, slots 0 and 4
    // and then 1 and 3 are swapped, and the middle one stays.
    for (asUINT i = 0; i < n / 2; i++) {
        std::memcpy(temp, Slot(m_storage, i), size);
        std::memcpy(Slot(m_storage, i), Slot(m_storage, n - 1 - i), size);
        std::memcpy(Slot(m_storage, n - 1 - i), temp, size);
    }
}

// --- Template check ---

bool zavScriptArray::TemplateCheck(asITypeInfo *type, bool &dontGarbageCollect) {
    // Decides whether array<T> may exist for this T and whether its instances can do without the
    // collector. New elements are made without arguments, so an object type held by value needs a
    // constructor or factory that takes none; otherwise the script gets a message and the type is
    // refused.
    const int id = type->GetSubTypeId();
    if (id == asTYPEID_VOID) {
        return false;
    }
    asIScriptEngine *engine = type->GetEngine();
    if ((id & asTYPEID_MASK_OBJECT) && !(id & asTYPEID_OBJHANDLE)) {
        asITypeInfo *sub = engine->GetTypeInfoById(id);
        if (!sub) {
            return false;
        }
        const asDWORD flags = sub->GetFlags();
        // Only value types that are not plain data need the constructor; plain data passes without
        // one.
        if ((flags & asOBJ_VALUE) && !(flags & asOBJ_POD)) {
            bool found = false;
            for (asUINT n = 0; n < sub->GetBehaviourCount(); n++) {
                asEBehaviours beh;
                asIScriptFunction *func = sub->GetBehaviourByIndex(n, &beh);
                if (beh == asBEHAVE_CONSTRUCT && func && func->GetParamCount() == 0) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                engine->WriteMessage("array", 0, 0, asMSGTYPE_ERROR, "The subtype has no default constructor");
                return false;
            }
        } else if (flags & asOBJ_REF) {
            bool found = false;
            // Elements held by value are filled by assignment, so when the engine forbids value
            // assignment for reference types the subtype is refused whatever factories it has.
            if (!engine->GetEngineProperty(asEP_DISALLOW_VALUE_ASSIGN_FOR_REF_TYPE)) {
                for (asUINT n = 0; n < sub->GetFactoryCount(); n++) {
                    asIScriptFunction *func = sub->GetFactoryByIndex(n);
                    if (func && func->GetParamCount() == 0) {
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                engine->WriteMessage("array", 0, 0, asMSGTYPE_ERROR, "The subtype has no default factory");
                return false;
            }
        }
        // Elements of a type the collector does not track cannot close a cycle that it would have
        // to find.
        if (!(flags & asOBJ_GC)) {
            dontGarbageCollect = true;
        }
        return true;
    }
    // Primitives refer to nothing, so their arrays need no tracking. Arrays of handles stay
    // tracked whatever type the handle names.
    if (!(id & asTYPEID_OBJHANDLE)) {
        dontGarbageCollect = true;
    }
    return true;
}

// --- Registration ---

namespace {

bool ArrayTemplateCheck(asITypeInfo *type, bool &dontGarbageCollect) {
    return zavScriptArray::TemplateCheck(type, dontGarbageCollect);
}

}  // namespace

// The methods in registration order; opIndex twice, then length(). This
// engine refuses a length property beside length() (an accessor named like a
// method), so get_length and set_length are plain methods: scripts call
// a.get_length() and a.set_length(n).
#define ZAV_ARRAY_METHODS(X)                                                                                           \
    X("T &opIndex(uint)", asMETHODPR(zavScriptArray, ElementAt, (asUINT), void *), Gen_ElementAt)                      \
    X("const T &opIndex(uint) const", asMETHODPR(zavScriptArray, ElementAt, (asUINT), void *), Gen_ElementAt)          \
    X("array<T> &opAssign(const array<T>&in)", asMETHOD(zavScriptArray, opAssign), Gen_opAssign)                       \
    X("void insertAt(uint, const T&in)", asMETHOD(zavScriptArray, insertAt), Gen_insertAt)                             \
    X("void removeAt(uint)", asMETHOD(zavScriptArray, removeAt), Gen_removeAt)                                         \
    X("void insertLast(const T&in)", asMETHOD(zavScriptArray, insertLast), Gen_insertLast)                             \
    X("void removeLast()", asMETHOD(zavScriptArray, removeLast), Gen_removeLast)                                       \
    X("uint length() const", asMETHOD(zavScriptArray, length), Gen_length)                                             \
    X("void reserve(uint)", asMETHOD(zavScriptArray, reserve), Gen_reserve)                                            \
    X("void resize(uint)", asMETHOD(zavScriptArray, resize), Gen_resize)                                               \
    X("void sortAsc()", asMETHODPR(zavScriptArray, sortAsc, (), void), Gen_sortAsc)                                    \
    X("void sortAsc(uint, uint)", asMETHODPR(zavScriptArray, sortAsc, (asUINT, asUINT), void), Gen_sortAscRange)       \
    X("void sortDesc()", asMETHODPR(zavScriptArray, sortDesc, (), void), Gen_sortDesc)                                 \
    X("void sortDesc(uint, uint)", asMETHODPR(zavScriptArray, sortDesc, (asUINT, asUINT), void), Gen_sortDescRange)    \
    X("void reverse()", asMETHOD(zavScriptArray, reverse), Gen_reverse)                                                \
    X("int find(const T&in) const", asMETHODPR(zavScriptArray, find, (void *) const, int), Gen_find)                   \
    X("int find(uint, const T&in) const", asMETHODPR(zavScriptArray, find, (asUINT, void *) const, int), Gen_findFrom) \
    X("int findByRef(const T&in) const", asMETHODPR(zavScriptArray, findByRef, (void *) const, int), Gen_findByRef)    \
    X("int findByRef(uint, const T&in) const", asMETHODPR(zavScriptArray, findByRef, (asUINT, void *) const, int),     \
      Gen_findByRefFrom)                                                                                               \
    X("bool opEquals(const array<T>&in) const", asMETHOD(zavScriptArray, opEquals), Gen_opEquals)                      \
    X("bool isEmpty() const", asMETHOD(zavScriptArray, isEmpty), Gen_isEmpty)                                          \
    X("uint get_length() const", asMETHOD(zavScriptArray, length), Gen_length)                                         \
    X("void set_length(uint)", asMETHOD(zavScriptArray, resize), Gen_resize)

namespace {

// ---- generic-convention wrappers, for engines without native calls ----

zavScriptArray *Self(asIScriptGeneric *gen) { return static_cast<zavScriptArray *>(gen->GetObject()); }

// The reference argument n as the engine hands it (the int&in of the
// template callback and the factories: the type itself). The script stack
// is only 4-byte aligned, so pointers on it are copied, never loaded.
template <typename T>
T RefArg(asIScriptGeneric *gen, asUINT n) {
    T value;
    std::memcpy(&value, gen->GetAddressOfArg(n), sizeof(T));
    return value;
}

// Writes exactly sizeof(T) bytes, so T has to match the declared return type: one byte for a bool,
// a whole pointer for a factory's array.
template <typename T>
void Return(asIScriptGeneric *gen, T value) {
    std::memcpy(gen->GetAddressOfReturnLocation(), &value, sizeof(T));
}

void Gen_TemplateCheck(asIScriptGeneric *gen) {
    // The bool&out argument is the address of the engine's own flag, so what TemplateCheck writes
    // reaches the engine directly.
    bool *dontGarbageCollect = RefArg<bool *>(gen, 1);
    Return(gen, zavScriptArray::TemplateCheck(RefArg<asITypeInfo *>(gen, 0), *dontGarbageCollect));
}
void Gen_CreateEmpty(asIScriptGeneric *gen) { Return(gen, zavScriptArray::CreateEmpty(RefArg<asITypeInfo *>(gen, 0))); }
void Gen_CreateWithLength(asIScriptGeneric *gen) {
    Return(gen, zavScriptArray::CreateWithLength(RefArg<asITypeInfo *>(gen, 0), gen->GetArgDWord(1)));
}
void Gen_CreateFilled(asIScriptGeneric *gen) {
    Return(gen,
           zavScriptArray::CreateFilled(RefArg<asITypeInfo *>(gen, 0), gen->GetArgDWord(1), gen->GetArgAddress(2)));
}
void Gen_CreateFromList(asIScriptGeneric *gen) {
    Return(gen, zavScriptArray::CreateFromList(RefArg<asITypeInfo *>(gen, 0), RefArg<void *>(gen, 1)));
}
void Gen_AddRef(asIScriptGeneric *gen) { Self(gen)->AddRef(); }
void Gen_Release(asIScriptGeneric *gen) { Self(gen)->Release(); }
void Gen_GetRefCount(asIScriptGeneric *gen) { Return(gen, Self(gen)->GetRefCount()); }
void Gen_SetGCFlag(asIScriptGeneric *gen) { Self(gen)->SetGCFlag(); }
void Gen_GetGCFlag(asIScriptGeneric *gen) { Return(gen, Self(gen)->GetGCFlag()); }
void Gen_EnumReferences(asIScriptGeneric *gen) { Self(gen)->EnumReferences(RefArg<asIScriptEngine *>(gen, 0)); }
void Gen_ReleaseAllReferences(asIScriptGeneric *gen) { Self(gen)->resize(0); }

// After an index out of bounds the address returned is null and the exception is already pending.
void Gen_ElementAt(asIScriptGeneric *gen) { gen->SetReturnAddress(Self(gen)->ElementAt(gen->GetArgDWord(0))); }
void Gen_opAssign(asIScriptGeneric *gen) {
    gen->SetReturnObject(&Self(gen)->opAssign(*static_cast<zavScriptArray *>(gen->GetArgObject(0))));
}
void Gen_insertAt(asIScriptGeneric *gen) { Self(gen)->insertAt(gen->GetArgDWord(0), gen->GetArgAddress(1)); }
void Gen_removeAt(asIScriptGeneric *gen) { Self(gen)->removeAt(gen->GetArgDWord(0)); }
void Gen_insertLast(asIScriptGeneric *gen) { Self(gen)->insertLast(gen->GetArgAddress(0)); }
void Gen_removeLast(asIScriptGeneric *gen) { Self(gen)->removeLast(); }
void Gen_length(asIScriptGeneric *gen) { gen->SetReturnDWord(Self(gen)->length()); }
void Gen_reserve(asIScriptGeneric *gen) { Self(gen)->reserve(gen->GetArgDWord(0)); }
void Gen_resize(asIScriptGeneric *gen) { Self(gen)->resize(gen->GetArgDWord(0)); }
void Gen_sortAsc(asIScriptGeneric *gen) { Self(gen)->sortAsc(); }
void Gen_sortAscRange(asIScriptGeneric *gen) { Self(gen)->sortAsc(gen->GetArgDWord(0), gen->GetArgDWord(1)); }
void Gen_sortDesc(asIScriptGeneric *gen) { Self(gen)->sortDesc(); }
void Gen_sortDescRange(asIScriptGeneric *gen) { Self(gen)->sortDesc(gen->GetArgDWord(0), gen->GetArgDWord(1)); }
void Gen_reverse(asIScriptGeneric *gen) { Self(gen)->reverse(); }
void Gen_find(asIScriptGeneric *gen) {
    // A result of -1 travels as 0xFFFFFFFF and is read back as -1, since the script declaration
    // returns int. The other search wrappers do the same.
    gen->SetReturnDWord(static_cast<asDWORD>(Self(gen)->find(gen->GetArgAddress(0))));
}
void Gen_findFrom(asIScriptGeneric *gen) {
    gen->SetReturnDWord(static_cast<asDWORD>(Self(gen)->find(gen->GetArgDWord(0), gen->GetArgAddress(1))));
}
void Gen_findByRef(asIScriptGeneric *gen) {
    gen->SetReturnDWord(static_cast<asDWORD>(Self(gen)->findByRef(gen->GetArgAddress(0))));
}
void Gen_findByRefFrom(asIScriptGeneric *gen) {
    gen->SetReturnDWord(static_cast<asDWORD>(Self(gen)->findByRef(gen->GetArgDWord(0), gen->GetArgAddress(1))));
}
void Gen_opEquals(asIScriptGeneric *gen) {
    gen->SetReturnByte(Self(gen)->opEquals(*static_cast<zavScriptArray *>(gen->GetArgObject(0))) ? 1 : 0);
}
void Gen_isEmpty(asIScriptGeneric *gen) { gen->SetReturnByte(Self(gen)->isEmpty() ? 1 : 0); }

// One registration of the type, behaviours and methods: the native form
// passes the functions themselves, the generic form the wrappers above.
struct arrayFunction_s {
    asSFuncPtr native;
    asSFuncPtr generic;
};

// The type has to exist before its behaviours and methods can be attached, so the order is type,
// factories and counting, methods, then the collector's behaviours.
void RegisterArrayType(asIScriptEngine *engine, bool generic) {
    zavScriptBinder b(engine);
    // The factories and the template callback are static functions, hence cdecl, while the methods
    // need an object pointer, hence thiscall. In the generic form each wrapper has the same
    // signature and one convention serves both.
    const asDWORD global = generic ? asCALL_GENERIC : asCALL_CDECL;
    const asDWORD method = generic ? asCALL_GENERIC : asCALL_THISCALL;
    auto pick = [generic](const arrayFunction_s &f) { return generic ? f.generic : f.native; };

    // Uses the key under which CacheElementOperators stores the cache, so the engine can free it
    // together with the array type.
    engine->SetTypeInfoUserDataCleanupCallback(FreeArrayOperatorCache, SCRIPT_ARRAY_CACHE_KEY);
    // The size is 0 because scripts hold the array by reference only. The asOBJ_GC flag obliges
    // the type to offer the five collector behaviours registered at the end.
    b.ObjectType("array<class T>", 0, asOBJ_REF | asOBJ_GC | asOBJ_TEMPLATE);

    struct behaviour {
        asEBehaviours kind;
        const char *decl;
        arrayFunction_s func;
        asDWORD callConv;
    };
    // The engine supplies the leading int&in of the factories, so a script that writes
    // array<int>(5) passes only the length 5.
    const behaviour factories[] = {
        {asBEHAVE_TEMPLATE_CALLBACK,
         "bool f(int&in, bool&out)",
         {asFUNCTION(ArrayTemplateCheck), asFUNCTION(Gen_TemplateCheck)},
         global},
        {asBEHAVE_FACTORY,
         "array<T>@ f(int&in)",
         {asFUNCTION(zavScriptArray::CreateEmpty), asFUNCTION(Gen_CreateEmpty)},
         global},
        {asBEHAVE_FACTORY,
         "array<T>@ f(int&in, uint)",
         {asFUNCTION(zavScriptArray::CreateWithLength), asFUNCTION(Gen_CreateWithLength)},
         global},
        {asBEHAVE_FACTORY,
         "array<T>@ f(int&in, uint, const T &in)",
         {asFUNCTION(zavScriptArray::CreateFilled), asFUNCTION(Gen_CreateFilled)},
         global},
        {asBEHAVE_LIST_FACTORY,
         generic ? "array<T>@ f(int&in, int&in) {repeat T}" : "array<T>@ f(int&in type, int&in list) {repeat T}",
         {asFUNCTION(zavScriptArray::CreateFromList), asFUNCTION(Gen_CreateFromList)},
         global},
        {asBEHAVE_ADDREF, "void f()", {asMETHOD(zavScriptArray, AddRef), asFUNCTION(Gen_AddRef)}, method},
        {asBEHAVE_RELEASE, "void f()", {asMETHOD(zavScriptArray, Release), asFUNCTION(Gen_Release)}, method},
    };
    for (const behaviour &f : factories) {
        b.Behaviour("array<T>", f.kind, f.decl, pick(f.func), f.callConv);
    }

    struct methodEntry {
        const char *decl;
        arrayFunction_s func;
    };
#define ZAV_ARRAY_METHOD_ENTRY(decl, native, gen) {decl, {native, asFUNCTION(gen)}},
    // One list yields both forms of each method side by side, so a method added to it is available
    // under either convention.
    const methodEntry methods[] = {ZAV_ARRAY_METHODS(ZAV_ARRAY_METHOD_ENTRY)};
#undef ZAV_ARRAY_METHOD_ENTRY
    for (const methodEntry &m : methods) {
        b.MethodConv("array<T>", m.decl, pick(m.func), method);
    }

    const behaviour collector[] = {
        {asBEHAVE_GETREFCOUNT, "int f()", {asMETHOD(zavScriptArray, GetRefCount), asFUNCTION(Gen_GetRefCount)}, method},
        {asBEHAVE_SETGCFLAG, "void f()", {asMETHOD(zavScriptArray, SetGCFlag), asFUNCTION(Gen_SetGCFlag)}, method},
        {asBEHAVE_GETGCFLAG, "bool f()", {asMETHOD(zavScriptArray, GetGCFlag), asFUNCTION(Gen_GetGCFlag)}, method},
        {asBEHAVE_ENUMREFS,
         "void f(int&in)",
         {asMETHOD(zavScriptArray, EnumReferences), asFUNCTION(Gen_EnumReferences)},
         method},
        {asBEHAVE_RELEASEREFS,
         "void f(int&in)",
         {asMETHOD(zavScriptArray, ReleaseAllReferences), asFUNCTION(Gen_ReleaseAllReferences)},
         method},
    };
    for (const behaviour &f : collector) {
        b.Behaviour("array<T>", f.kind, f.decl, pick(f.func), f.callConv);
    }
}

}  // namespace

void RegisterScriptArrayNative(asIScriptEngine *engine) { RegisterArrayType(engine, false); }

void RegisterScriptArrayGeneric(asIScriptEngine *engine) { RegisterArrayType(engine, true); }

// A library built for maximum portability has no native calls and would refuse such registrations.
// Null options count as native, unless the build setting forces the generic form.
bool ScriptArrayUsesGeneric(const char *libraryOptions) {
#ifdef ZAV_SCRIPT_GENERIC_ARRAY
    (void)libraryOptions;
    return true;
#else
    return libraryOptions != nullptr && std::strstr(libraryOptions, "AS_MAX_PORTABILITY") != nullptr;
#endif
}

void RegisterScriptArray(asIScriptEngine *engine) {
    if (ScriptArrayUsesGeneric(asGetLibraryOptions())) {
        RegisterScriptArrayGeneric(engine);
    } else {
        RegisterScriptArrayNative(engine);
    }
    // Makes the T[] syntax mean array<T>; the template has to be registered before it can be named
    // here.
    engine->RegisterDefaultArrayType("array<T>");
}

void RegisterScriptArray() { RegisterScriptArray(zavScriptBinder().Engine()); }

// --- Element operators ---

scriptArrayOperatorCache_s *zavScriptArray::Cache() const {
    // Null for primitive elements and when the cache could not be allocated, so callers test it
    // before use.
    return static_cast<scriptArrayOperatorCache_s *>(m_arrayType->GetUserData(SCRIPT_ARRAY_CACHE_KEY));
}

// Finds the element type's opEquals and opCmp once per array type and leaves them, or the reason
// there is none, on the type for its other arrays. It runs from the constructor and sets
// m_elementTypeId even when it returns early.
void zavScriptArray::CacheElementOperators() {
    m_elementTypeId = m_arrayType->GetSubTypeId();
    // An id with no bits outside the sequence number is a primitive or an enum; these are compared
    // directly and need no cache.
    if (!(m_elementTypeId & ~asTYPEID_MASK_SEQNBR) || Cache()) {
        return;
    }
    asAcquireExclusiveLock();
    // Looks again under the lock, because another thread may have stored a cache since the first
    // test; a second one would replace it and the first would leak.
    if (Cache()) {
        asReleaseExclusiveLock();
        return;
    }
    scriptArrayOperatorCache_s *cache =
        static_cast<scriptArrayOperatorCache_s *>(s_alloc(sizeof(scriptArrayOperatorCache_s)));
    if (!cache) {
        // Without a cache comparisons raise their "no matching method" exception.
        asReleaseExclusiveLock();
        return;
    }
    // A null method with status 0 means that no match has been seen yet, which the selection below
    // depends on.
    std::memset(cache, 0, sizeof(*cache));
    // Through a handle to const only read-only methods may be called, so others are passed over.
    const bool mustBeConst = (m_elementTypeId & asTYPEID_HANDLETOCONST) != 0;
    // Ignores the handle bits when types are compared, so that a parameter of type Foo, Foo@ or
    // const Foo@ matches an element of type Foo.
    const int stripMask = ~(asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST);
    if (asITypeInfo *subType = m_arrayType->GetEngine()->GetTypeInfoById(m_elementTypeId)) {
        for (asUINT i = 0; i < subType->GetMethodCount(); i++) {
            // Asks for the virtual form, so that a call on a derived script object reaches its
            // override.
            asIScriptFunction *m = subType->GetMethodByIndex(i, true);
            if (!m || m->GetParamCount() != 1 || (mustBeConst && !m->IsReadOnly())) {
                continue;
            }
            asDWORD returnFlags = 0;
            const int returnId = m->GetReturnTypeId(&returnFlags);
            // A method that returns a reference is passed over; the result is read as a plain
            // value from the context.
            if (returnFlags != asTM_NONE) {
                continue;
            }
            bool isCmp = false;
            if (returnId == asTYPEID_INT32 && std::strcmp(m->GetName(), "opCmp") == 0) {
                isCmp = true;
            } else if (returnId != asTYPEID_BOOL || std::strcmp(m->GetName(), "opEquals") != 0) {
                continue;
            }
            int paramId = 0;
            asDWORD paramFlags = 0;
            m->GetParam(0, &paramId, &paramFlags);
            if ((paramId & stripMask) != (m_elementTypeId & stripMask)) {
                continue;
            }
            // Two parameter forms are accepted: a reference to the object, or a handle passed by
            // value. A reference to a handle is not. For elements that are handles to const, the
            // parameter must be const too, or the call would give away write access.
            if (paramFlags & asTM_INREF) {
                if ((paramId & asTYPEID_OBJHANDLE) || (mustBeConst && !(paramFlags & asTM_CONST))) {
                    continue;
                }
            } else if (!(paramId & asTYPEID_OBJHANDLE) || (mustBeConst && !(paramId & asTYPEID_HANDLETOCONST))) {
                continue;
            }
            asIScriptFunction *&method = isCmp ? cache->cmpMethod : cache->eqMethod;
            int32_t &status = isCmp ? cache->cmpStatus : cache->eqStatus;
            // The first match is kept; a second clears it and sets the status, and the nonzero
            // status stops a third from being taken up. With three matches the method therefore
            // goes from set to null and stays null.
            if (!method && status == 0) {
                method = m;
            } else {
                method = nullptr;
                status = asMULTIPLE_FUNCTIONS;
            }
        }
    }
    // From here on each operator has either a method and status 0, or no method and a status that
    // says why. find and the sorts choose their error text by it.
    if (!cache->cmpMethod && cache->cmpStatus == 0) {
        cache->cmpStatus = asNO_FUNCTION;
    }
    if (!cache->eqMethod && cache->eqStatus == 0) {
        cache->eqStatus = asNO_FUNCTION;
    }
    // Stored only when complete, since other threads read the cache without taking this lock.
    m_arrayType->SetUserData(cache, SCRIPT_ARRAY_CACHE_KEY);
    asReleaseExclusiveLock();
}

const char *zavScriptArray::ElementTypeName() const {
    asITypeInfo *type = m_arrayType->GetEngine()->GetTypeInfoById(m_elementTypeId);
    return type ? type->GetName() : "";
}

// Prefers the running context, with its state pushed, so that comparisons run inside the calling
// script's context. If there is none, if it belongs to another engine or if the push fails, one is
// requested from the engine. The caller passes nested on unchanged to ReleaseContext, which needs
// it to undo the right thing.
asIScriptContext *zavScriptArray::AcquireContext(bool &nested) const {
    nested = false;
    asIScriptContext *ctx = asGetActiveContext();
    if (ctx && ctx->GetEngine() == m_arrayType->GetEngine() && ctx->PushState() >= 0) {
        nested = true;
        return ctx;
    }
    // The manager's: under the line budget and the quit.
    return m_arrayType->GetEngine()->RequestContext();
}

void zavScriptArray::ReleaseContext(asIScriptContext *ctx, bool nested) const {
    if (!ctx) {
        return;
    }
    if (nested) {
        // Read before PopState, which brings back the outer call's state. An abort during a
        // comparison would otherwise be lost and the outer script would carry on.
        const asEContextState state = ctx->GetState();
        ctx->PopState();
        if (state == asEXECUTION_ABORTED) {
            ctx->Abort();
        }
    } else {
        m_arrayType->GetEngine()->ReturnContext(ctx);
    }
}

// Runs a's method with b; both objects are held for the call, since the script
// may drop its own references to them meanwhile.
int zavScriptArray::CallMethod(asIScriptFunction *method, const void *a, const void *b, asIScriptContext *ctx,
                               bool &ok) const {
    // Becomes true only when the method ran to its end, so that callers can tell a returned 0 from
    // a call that never finished.
    ok = false;
    if (!ctx) {
        return 0;
    }
    // For handles a and b are slot addresses and the objects lie one step behind them; for object
    // values they are the objects themselves.
    void *objA = IsHandle() ? HandleAt(a) : const_cast<void *>(a);
    void *objB = IsHandle() ? HandleAt(b) : const_cast<void *>(b);
    if (!objA || !objB) {
        return 0;  // a method is never called on or with a missing object
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    asITypeInfo *subType = engine->GetTypeInfoById(m_elementTypeId);
    engine->AddRefScriptObject(objA, subType);
    engine->AddRefScriptObject(objB, subType);
    int result = 0;
    if (ctx->Prepare(method) >= 0 && ctx->SetObject(objA) >= 0 && ctx->SetArgObject(0, objB) >= 0 &&
        ctx->Execute() == asEXECUTION_FINISHED) {
        ok = true;
        result = int(ctx->GetReturnDWord());
    }
    engine->ReleaseScriptObject(objA, subType);
    engine->ReleaseScriptObject(objB, subType);
    return result;
}

bool zavScriptArray::ElementsEqual(const void *a, const void *b, asIScriptContext *ctx,
                                   const scriptArrayOperatorCache_s *cache, bool *ok) const {
    // The ok flag is written only where an operator is looked for; the earlier returns leave it
    // untouched, so the caller must set it to true beforehand.
    if (!IsObjectKind()) {
        // Equality depends on the bits alone for integers, so signed and unsigned types share a
        // case.
        switch (m_elementTypeId) {
            case asTYPEID_BOOL:
            case asTYPEID_INT8:
            case asTYPEID_UINT8:
                return Load<uint8_t>(a) == Load<uint8_t>(b);
            case asTYPEID_INT16:
            case asTYPEID_UINT16:
                return Load<uint16_t>(a) == Load<uint16_t>(b);
            case asTYPEID_INT64:
            case asTYPEID_UINT64:
                return Load<uint64_t>(a) == Load<uint64_t>(b);
            // Floating-point values are compared as numbers, not bits: 0.0 equals -0.0, and NaN
            // equals nothing, itself included.
            case asTYPEID_FLOAT:
                return Load<float>(a) == Load<float>(b);
            case asTYPEID_DOUBLE:
                return Load<double>(a) == Load<double>(b);
            default:
                return Load<uint32_t>(a) == Load<uint32_t>(b);
        }
    }
    // The same object, or two nulls, is a match without running any script code.
    if (IsHandle() && HandleAt(a) == HandleAt(b)) {
        return true;
    }
    // A null handle is no match, without a method: nothing failed.
    if (!cache || (IsHandle() && (HandleAt(a) == nullptr || HandleAt(b) == nullptr))) {
        return false;
    }
    bool ran = false;
    bool equal = false;
    // opEquals is preferred; without it, an opCmp that returns 0 counts as equal.
    if (cache->eqMethod) {
        // The return is a bool: only its low byte is defined.
        const int r = CallMethod(cache->eqMethod, a, b, ctx, ran);
        equal = ran && (r & 0xFF) != 0;
    } else if (cache->cmpMethod) {
        const int r = CallMethod(cache->cmpMethod, a, b, ctx, ran);
        equal = ran && r == 0;
    } else {
        // Having no operator is not a failed call: the elements simply count as unequal.
        ran = true;
    }
    if (ok != nullptr) {
        *ok = ran;
    }
    return equal;
}

bool zavScriptArray::ElementLess(const void *a, const void *b, bool ascending, asIScriptContext *ctx,
                                 const scriptArrayOperatorCache_s *cache, bool *ok) const {
    // Descending order swaps the operands instead of negating the answer, so equal elements still
    // give false both ways and keep their order. It also puts null handles last.
    if (!ascending) {
        const void *t = a;
        a = b;
        b = t;
    }
    if (IsHandle()) {
        // Nulls first; two nulls are equal, so a stable sort keeps their order.
        if (!HandleAt(a)) {
            return HandleAt(b) != nullptr;
        }
        if (!HandleAt(b)) {
            return false;
        }
    }
    if (!cache || !cache->cmpMethod) {
        return false;
    }
    bool called = false;
    const int r = CallMethod(cache->cmpMethod, a, b, ctx, called);
    if (ok != nullptr) {
        *ok = called;
    }
    return called && r < 0;
}

// Returns the first index from start on whose element equals value, or -1. For object elements a
// missing or ambiguous operator raises an exception before the search, even on an empty array.
int zavScriptArray::find(asUINT start, void *value) const {
    const scriptArrayOperatorCache_s *cache = nullptr;
    if (IsObjectKind()) {
        cache = Cache();
        if (!cache || (!cache->eqMethod && !cache->cmpMethod)) {
            char text[512];
            std::snprintf(text, sizeof(text),
                          cache && cache->eqStatus == asMULTIPLE_FUNCTIONS
                              ? "Type '%s' has multiple matching opEquals or opCmp methods"
                              : "Type '%s' does not have a matching opEquals or opCmp method",
                          ElementTypeName());
            RaiseException(text);
            return -1;
        }
    }
    // The script code of a comparison may drop the last outside reference to the array or try to
    // resize it. The extra reference and the busy count prevent both until the loop is over.
    AddRef();
    m_busy++;
    bool nested = false;
    // One context serves the whole search, so it is not set up again for each element; primitives
    // need none.
    asIScriptContext *ctx = IsObjectKind() ? AcquireContext(nested) : nullptr;
    int result = -1;
    // The length is read again on every step: a comparison may run script
    // code. One that failed (an exception, a spent budget, the quit) ends the
    // search, as it ends a sort: each later one would fail the same way.
    bool ran = true;
    for (asUINT i = start; i < length() && ran; i++) {
        if (ElementsEqual(ElementAt(i), value, ctx, cache, &ran)) {
            result = int(i);
            break;
        }
    }
    ReleaseContext(ctx, nested);
    m_busy--;
    // May delete the array, so it comes last and the result is kept in a local variable.
    Release();
    return result;
}

// Compares identity, not value, and calls no element operator, so it needs neither a context nor
// the busy count. For handles the pointers are compared, and a null handle finds the first null
// slot.
int zavScriptArray::findByRef(asUINT start, void *ref) const {
    const asUINT n = length();
    if (IsHandle()) {
        void *handle = HandleAt(ref);
        for (asUINT i = start; i < n; i++) {
            if (HandleAt(Slot(m_storage, i)) == handle) {
                return int(i);
            }
        }
        return -1;
    }
    for (asUINT i = start; i < n; i++) {
        // Matches only when ref is the element itself: the object for object values, or the
        // address inside this array's block for primitives.
        if (ElementAt(i) == ref) {
            return int(i);
        }
    }
    return -1;
}

bool zavScriptArray::opEquals(const zavScriptArray &other) const {
    // Array types are compared by pointer and lengths come next, so arrays that differ here are
    // unequal without any script code being run.
    if (other.m_arrayType != m_arrayType || other.length() != length()) {
        return false;
    }
    AddRef();
    other.AddRef();
    // Both arrays are guarded, as a comparison may touch either. If they are the same array its
    // count goes up by two and comes down by two.
    m_busy++;
    other.m_busy++;
    bool nested = false;
    asIScriptContext *ctx = IsObjectKind() ? AcquireContext(nested) : nullptr;
    // Unlike find, no exception is raised when the type has no operator: handles then match by
    // identity alone and object values not at all. Two empty arrays are equal.
    const scriptArrayOperatorCache_s *cache = Cache();
    bool equal = true;
    for (asUINT n = 0; n < length() && n < other.length(); n++) {
        // A comparison that failed is no match, and ends the walk.
        if (!ElementsEqual(ElementAt(n), other.ElementAt(n), ctx, cache)) {
            equal = false;
            break;
        }
    }
    ReleaseContext(ctx, nested);
    other.m_busy--;
    m_busy--;
    other.Release();
    Release();
    return equal;
}

namespace {

// Items sorted by insertion before the merges begin.
constexpr size_t SORT_RUN = 16;
// Steps of a sort between two looks at the budget and the quit.
constexpr uint64_t SORT_CHUNK = 1 << 16;

// A stable merge sort of n items between data and spare (n items too):
// n log n steps of less, a strict order (stable: an item moves before an
// earlier one only when less says so). going() is asked after every step;
// when it says stop the sort ends with data still a permutation of its
// items, and false is returned.
template <typename T, typename Less, typename Going>
bool StableSort(T *data, T *spare, size_t n, Less less, Going going) {
    // First sorts short runs in place by insertion: 40 items give the runs 0 to 15, 16 to 31 and
    // 32 to 39.
    for (size_t lo = 0; lo < n; lo += SORT_RUN) {
        const size_t hi = std::min(n, lo + SORT_RUN);
        for (size_t i = lo + 1; i < hi; i++) {
            T item = data[i];
            size_t j = i;
            while (j > lo && less(item, data[j - 1])) {
                data[j] = data[j - 1];
                j--;
            }
            // The item goes back before going() is asked, so a stop at this point leaves none of
            // the items held outside data.
            data[j] = item;
            if (!going()) {
                return false;
            }
        }
    }
    T *from = data;
    T *to = spare;
    bool whole = true;
    // Each pass merges neighbouring runs from one buffer into the other and doubles their width.
    // For 40 items the widths are 16 and 32: two passes, after which the result is back in data.
    for (size_t width = SORT_RUN; width < n && whole; width *= 2) {
        for (size_t lo = 0; lo < n && whole; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width);
            const size_t hi = std::min(n, lo + 2 * width);
            size_t a = lo;
            size_t b = mid;
            size_t k = lo;
            while (k < hi && whole) {
                // An exhausted left run fails the first test, and an exhausted right run passes
                // through b >= hi before from[b] is read. A last run without a partner has mid
                // equal to hi and is just copied across.
                if (a < mid && (b >= hi || !less(from[b], from[a]))) {
                    to[k++] = from[a++];
                } else {
                    to[k++] = from[b++];
                }
                whole = going();
            }
        }
        // The buffers change roles only after a full pass; an unfinished one leaves the target a
        // mix of merged items and leftovers.
        if (whole) {
            std::swap(from, to);
        }
    }
    // A pass stopped half-way left its source whole.
    if (from != data) {
        // Needed after an odd number of passes, or after a stop while the spare buffer held the
        // source.
        std::copy(from, from + n, data);
    }
    return whole;
}

// Numbers in order, NaN above them all, so that NaN has a place and the
// order stays strict.
template <typename T>
bool NumberLess(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        // The test b != b is true only for NaN: 1 is less than NaN, NaN is not less than 1, and
        // two NaNs are equal. In a descending sort NaN therefore comes first.
        return a < b || (b != b && a == a);
    }
    return a < b;
}

}  // namespace

// Sorts the slots in place with spare room for count numbers, calling no element operators. False
// means that the spare room was refused or the sort was stopped; the slots then still hold the
// same numbers, perhaps not in order.
template <typename T>
bool zavScriptArray::SortNumbers(asUINT first, asUINT count, bool ascending, const char *call) {
    T *spare = static_cast<T *>(AllocSpare(sizeof(T) * size_t(count)));
    if (!spare) {
        return false;
    }
    // The block's slots start 8 bytes in, at the allocator's alignment.
    T *data = reinterpret_cast<T *>(Slot(m_storage, first));
    uint64_t steps = 0;
    // The low 16 bits of the counter are zero once every 65536 steps, and only then is that much
    // work charged; a refusal ends the sort. A shorter sort never reaches the charge.
    auto going = [&]() { return (++steps & (SORT_CHUNK - 1)) != 0 || scriptManager.ChargeWork(SORT_CHUNK, call); };
    const bool done = ascending ? StableSort(data, spare, count, NumberLess<T>, going)
                                : StableSort(
                                      data, spare, count, [](T a, T b) { return NumberLess(b, a); }, going);
    s_free(spare);
    return done;
}

// Gives raw memory for storage blocks and sort scratch, which the caller owns and frees with
// s_free. After null the caller just returns.
void *zavScriptArray::AllocSpare(size_t bytes) const {
    if (!zavScriptMemory::Fits(static_cast<int64_t>(bytes))) {
        return nullptr;
    }
    void *spare = s_alloc(bytes);
    if (!spare) {
        RaiseException(OUT_OF_MEMORY);
    }
    return spare;
}

void zavScriptArray::SortRange(asUINT start, asUINT count, bool ascending) {
    const char *call = ascending ? "array.sortAsc" : "array.sortDesc";
    const scriptArrayOperatorCache_s *cache = nullptr;
    // The operator is checked before the count, so sorting an empty array of a type without opCmp
    // raises an exception too.
    if (IsObjectKind()) {
        cache = Cache();
        if (!cache || !cache->cmpMethod) {
            char text[512];
            std::snprintf(text, sizeof(text),
                          cache && cache->cmpStatus == asMULTIPLE_FUNCTIONS
                              ? "Type '%s' has multiple matching opCmp methods"
                              : "Type '%s' does not have a matching opCmp method",
                          ElementTypeName());
            RaiseException(text);
            return;
        }
    }
    // Comes before the range test, so a count of 0 or 1 does nothing and raises nothing, whatever
    // start is.
    if (count < 2) {
        return;
    }
    // The sum is taken in 64 bits: start 1 with count 0xFFFFFFFF would wrap to 0 in 32 bits and
    // pass.
    if (start >= length() || uint64_t(start) + count > length()) {
        RaiseException(INDEX_OUT_OF_BOUNDS);
        return;
    }
    if (!CheckNotBusy()) {
        return;
    }
    const asUINT first = start;
    if (!IsObjectKind()) {
        // Unlike equality, order depends on the sign, so each type gets its own instance: the byte
        // 0xFF is 255 as a uint8 but -1 as an int8.
        switch (m_elementTypeId) {
            case asTYPEID_BOOL:
            case asTYPEID_UINT8:
                SortNumbers<uint8_t>(first, count, ascending, call);
                return;
            case asTYPEID_INT8:
                SortNumbers<int8_t>(first, count, ascending, call);
                return;
            case asTYPEID_INT16:
                SortNumbers<int16_t>(first, count, ascending, call);
                return;
            case asTYPEID_UINT16:
                SortNumbers<uint16_t>(first, count, ascending, call);
                return;
            case asTYPEID_UINT32:
                SortNumbers<uint32_t>(first, count, ascending, call);
                return;
            case asTYPEID_INT64:
                SortNumbers<int64_t>(first, count, ascending, call);
                return;
            case asTYPEID_UINT64:
                SortNumbers<uint64_t>(first, count, ascending, call);
                return;
            case asTYPEID_FLOAT:
                SortNumbers<float>(first, count, ascending, call);
                return;
            case asTYPEID_DOUBLE:
                SortNumbers<double>(first, count, ascending, call);
                return;
            default:  // int32 and the enums
                SortNumbers<int32_t>(first, count, ascending, call);
                return;
        }
    }

    // Objects are sorted in a private list holding one reference each, so that
    // a comparison that writes into the array cannot free or duplicate them.
    void **list = static_cast<void **>(AllocSpare(sizeof(void *) * 2 * size_t(count)));
    if (!list) {
        return;
    }
    asIScriptEngine *engine = m_arrayType->GetEngine();
    asITypeInfo *subType = engine->GetTypeInfoById(m_elementTypeId);
    // Only handles can be replaced in their slots by script code, so only they take an extra
    // reference for the list; object values stay owned by the array.
    const bool counted = IsHandle();
    for (asUINT k = 0; k < count; k++) {
        list[k] = HandleAt(Slot(m_storage, first + k));
        if (counted && list[k]) {
            engine->AddRefScriptObject(list[k], subType);
        }
    }
    AddRef();
    m_busy++;
    bool nested = false;
    asIScriptContext *ctx = AcquireContext(nested);
    // A comparison that failed (an exception, a spent budget, the quit) ends
    // the sort: its script code already ran under the budget.
    bool failed = false;
    auto less = [&](void *a, void *b) {
        // Starts as true because ElementLess leaves the flag alone when null handles decide the
        // order without a call.
        bool ok = true;
        // Handles are compared through their slots, object values as the objects.
        const bool r =
            counted ? ElementLess(&a, &b, ascending, ctx, cache, &ok) : ElementLess(a, b, ascending, ctx, cache, &ok);
        // Remembered across calls so that going() stops the sort at its next step. A failed
        // comparison also answers false, which ends the current insertion at once.
        failed = failed || !ok;
        return r;
    };
    uint64_t steps = 0;
    auto going = [&]() {
        return !failed && ((++steps & (SORT_CHUNK - 1)) != 0 || scriptManager.ChargeWork(SORT_CHUNK, call));
    };
    // The second half of the list is the spare buffer. The result is ignored: even a stopped sort
    // leaves a permutation, and it has to be written back to keep the references in balance.
    StableSort(list, list + count, count, less, going);
    ReleaseContext(ctx, nested);
    m_busy--;
    // The storage cannot have changed size while busy; object values keep their
    // pointers (writes assign into them), so the list is a permutation of the slots.
    for (asUINT k = 0; k < count; k++) {
        unsigned char *slot = Slot(m_storage, first + k);
        // Read again here, because a comparison may have stored another handle in this slot since
        // the list was filled. The list's reference moves into the slot and the one the slot held
        // is released, so a handle that was only moved ends with the count it began with.
        void *old = HandleAt(slot);
        std::memcpy(slot, &list[k], sizeof(void *));
        if (counted && old) {
            engine->ReleaseScriptObject(old, subType);
        }
    }
    s_free(list);
    // Balances the AddRef before the sort and may delete the array, so no member is touched after
    // it.
    Release();
}

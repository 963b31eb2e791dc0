// zavStack: an array that grows in fixed steps, used as a push list and stack
// (pools of free objects among them).
//
// The first push allocates StackSize() elements (128 unless Init chose another
// step); a full stack then grows by the step or by its own size, whichever is
// more, so a stack filled from outside data costs linear time, not quadratic.
// Storage is kept across Reset, which makes it the container for lists
// refilled every frame (batched vertices, render lists, matrix stacks).
//
//   zavStack<zavVertex> verts;
//   verts.Reset();                    // keeps the storage
//   *verts.Alloc() = v;               // or verts.Push(v)
//   for (unsigned i = 0; i < verts.CurrentLength(); i++) Draw(verts[i]);
//
// Indexing checks "index < length" against the ALLOCATED count, not the used
// one: slots between CurrentLength() and Length() are readable and hold
// whatever was last stored there.
#pragma once

#include "core/fatal.h"
#include "framework/elementCopy.h"

#include <cstdint>

template <typename T>
class zavStack {
public:
    zavStack() = default;
    ~zavStack() { delete[] data; }

    // Copies the used elements; the copy keeps the same growth step.
    zavStack(const zavStack &other) { CopyFrom(other); }
    zavStack &operator=(const zavStack &other) {
        if (this != &other) {
            Empty();
            CopyFrom(other);
        }
        return *this;
    }

    // Drops the elements and allocates stackSize fresh ones; stackSize becomes
    // the growth step.
    void Init(unsigned stackSize) {
        zavCheck(stackSize != 0);
        delete[] data;
        data = new T[stackSize];
        this->stackSize = stackSize;
        length = stackSize;
        aidx = 0;
    }

    void Push(const T &value) {
        // Copied first: value may live in the storage that Grow replaces.
        T copy = value;
        *NextSlot() = copy;
    }

    // Returns the next slot (its old contents) and counts it as used.
    T *Alloc() { return NextSlot(); }

    // As Alloc, returning the new element's index.
    uint16_t AllocIndex() {
        NextSlot();
        return static_cast<uint16_t>(aidx - 1);
    }

    T &operator[](unsigned index) {
        zavCheck(index < length);
        return data[index];
    }
    const T &operator[](unsigned index) const {
        zavCheck(index < length);
        return data[index];
    }

    unsigned CurrentLength() const { return aidx; }
    unsigned Length() const { return length; }
    unsigned StackSize() const { return stackSize; }
    T *Data() { return data; }
    const T *Data() const { return data; }

    // Takes the last used element off; T() when none is left. The storage
    // stays, so a pool pushed back and forth never reallocates.
    T Pop() { return aidx > 0 ? data[--aidx] : T(); }

    // Forgets the elements; the storage stays for reuse.
    void Reset() { aidx = 0; }

    // Frees the storage.
    void Empty() {
        if (data != nullptr) {
            delete[] data;
            data = nullptr;
            length = 0;
            aidx = 0;
        }
    }

    T *begin() { return data; }
    T *end() { return data + aidx; }
    const T *begin() const { return data; }
    const T *end() const { return data + aidx; }

private:
    T *NextSlot() {
        const unsigned size = stackSize;
        zavCheck(size != 0);
        if (data == nullptr) {
            Init(stackSize);
        } else if (aidx == length) {
            Grow();
        }
        return &data[aidx++];
    }

    void Grow() {
        const uint64_t wanted = uint64_t{length} + (length > stackSize ? length : stackSize);
        const unsigned grown = static_cast<unsigned>(wanted < UINT32_MAX ? wanted : UINT32_MAX);
        T *block = zavCopyElements(data, aidx, grown);
        delete[] data;
        data = block;
        length = grown;
    }

    void CopyFrom(const zavStack &other) {
        stackSize = other.stackSize;
        if (other.data != nullptr) {
            data = zavCopyElements(other.data, other.aidx, other.length);
            length = other.length;
            aidx = other.aidx;
        }
    }

    T *data = nullptr;
    uint32_t length = 0;
    uint32_t aidx = 0;
    uint32_t stackSize = 128;
};

// zavArray: a growable array of constructed elements.
//
// Length() elements are valid. When a Push or a growing Resize needs more
// room, the storage at least doubles, so building an array of n elements
// copies O(n) elements in all: arrays filled from outside data (a mod's
// definition file of 50,000 keys) load in linear time. The spare slots are
// constructed elements too (new T[capacity]), so a type with its own heap
// keeps it. Lists refilled every frame belong in zavStack.
//
//   zavArray<int> a;
//   a.Push(1);
//   a.Push(2);
//   for (unsigned i = 0; i < a.Length(); i++) Use(a[i]);
//
// Push stores at PushIndex(), which equals Length() while the array is only
// grown by pushing. Indexing is checked ("index < length", unsigned, so a
// negative index fails as well).
#pragma once

#include "core/fatal.h"
#include "framework/elementCopy.h"

#include <cstdint>

template <typename T>
class zavArray {
public:
    zavArray() = default;

    zavArray(const zavArray &other) { CopyFrom(other); }

    // Moving hands the storage over and leaves the source empty.
    zavArray(zavArray &&other) noexcept
        : data(other.data), length(other.length), aidx(other.aidx), capacity(other.capacity) {
        other.data = nullptr;
        other.length = 0;
        other.aidx = 0;
        other.capacity = 0;
    }

    ~zavArray() { delete[] data; }

    // Deep copy; assigning an array to itself leaves it unchanged.
    zavArray &operator=(const zavArray &other) {
        if (this == &other) {
            return *this;
        }
        Reset();
        CopyFrom(other);
        return *this;
    }

    zavArray &operator=(zavArray &&other) noexcept {
        if (this != &other) {
            delete[] data;
            data = other.data;
            length = other.length;
            aidx = other.aidx;
            capacity = other.capacity;
            other.data = nullptr;
            other.length = 0;
            other.aidx = 0;
            other.capacity = 0;
        }
        return *this;
    }

    // Exactly n elements afterwards; the first min(old length, n) keep their
    // values and the others are fresh (T()). Resize(0) frees the storage but
    // leaves the push index alone.
    void Resize(unsigned n) {
        if (n == length) {
            return;
        }
        if (n == 0) {
            Free();
            return;
        }
        if (n > capacity) {
            // Doubling: a run of small steps reallocates O(log n) times.
            const uint64_t doubled = capacity < MIN_CAPACITY / 2 ? MIN_CAPACITY : uint64_t{capacity} * 2;
            const unsigned grown = doubled < n ? n : static_cast<unsigned>(doubled < UINT32_MAX ? doubled : UINT32_MAX);
            T *block = zavMoveElements(data, length, grown);
            delete[] data;
            data = block;
            capacity = grown;
        } else {
            // Dropped elements give up what they hold; slots grown back into
            // read as fresh.
            for (unsigned i = n; i < length; i++) {
                data[i] = T();
            }
        }
        length = n;
    }

    // Slots allocated, at least Length().
    unsigned Capacity() const { return capacity; }

    // Taken by value, so pushing one of the array's own elements is safe
    // across the reallocation.
    void Push(T value) {
        Resize(length + 1);
        // After a shrinking Resize the push index can lie beyond the new
        // storage; the element then goes into the last slot.
        if (aidx >= length) {
            aidx = length - 1;
        }
        data[aidx] = std::move(value);
        aidx++;
    }

    // Removes the last element; nothing on an empty array.
    void Pop() {
        if (length == 0) {
            return;
        }
        Resize(length - 1);
        if (aidx > 0) {
            aidx--;
        }
    }

    T &Last() {
        zavCheck(length > 0);
        return data[length - 1];
    }
    const T &Last() const {
        zavCheck(length > 0);
        return data[length - 1];
    }

    T &operator[](unsigned index) {
        zavCheck(index < length);
        return data[index];
    }
    const T &operator[](unsigned index) const {
        zavCheck(index < length);
        return data[index];
    }

    unsigned Length() const { return length; }
    unsigned PushIndex() const { return aidx; }
    T *Data() { return data; }
    const T *Data() const { return data; }

    // Frees the storage and starts over.
    void Reset() {
        Free();
        aidx = 0;
    }

    T *begin() { return data; }
    T *end() { return data + length; }
    const T *begin() const { return data; }
    const T *end() const { return data + length; }

private:
    static constexpr unsigned MIN_CAPACITY = 4;

    void Free() {
        delete[] data;
        data = nullptr;
        length = 0;
        capacity = 0;
    }

    // Expects empty storage; the copy is sized exactly.
    void CopyFrom(const zavArray &other) {
        if (other.length != 0) {
            data = zavCopyElements(other.data, other.length, other.length);
        }
        length = other.length;
        aidx = other.aidx;
        capacity = other.length;
    }

    T *data = nullptr;
    uint32_t length = 0;
    uint32_t aidx = 0;
    uint32_t capacity = 0;
};

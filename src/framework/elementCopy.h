// zavCopyElements: the reallocation step shared by zavArray and zavStack;
// zavMoveElements the same for storage about to be deleted, so an array may
// hold elements that cannot be copied (a hub's own records).
//
//   T *grown = zavCopyElements(data, used, newCapacity);
//   delete[] data;
//   data = grown;
#pragma once

#include <utility>

// A new T[capacity] whose first count elements are assigned from src; the rest
// are default-constructed. count must not exceed capacity.
template <typename T>
T *zavCopyElements(const T *src, unsigned count, unsigned capacity) {
    T *block = new T[capacity];
    for (unsigned i = 0; i < count; i++) {
        block[i] = src[i];
    }
    return block;
}

// As zavCopyElements, but the first count elements are moved out of src.
template <typename T>
T *zavMoveElements(T *src, unsigned count, unsigned capacity) {
    T *block = new T[capacity];
    for (unsigned i = 0; i < count; i++) {
        block[i] = std::move(src[i]);
    }
    return block;
}

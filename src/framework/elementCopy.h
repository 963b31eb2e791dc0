// zavCopyElements: the reallocation step shared by zavArray and zavStack.
//
//   T *grown = zavCopyElements(data, used, newCapacity);
//   delete[] data;
//   data = grown;
#pragma once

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

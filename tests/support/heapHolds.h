// Whether a heap's block list holds the block whose memory starts at ptr.
// For an object of a class with several bases, pass dynamic_cast<void *>.
#pragma once

#include "framework/memHeap.h"

inline bool HeapHolds(const zavHeap *heap, const void *ptr) {
    for (const zavHeapBlock *b = heap->FirstBlock(); b; b = b->next) {
        if (b + 1 == ptr) {
            return true;
        }
    }
    return false;
}

// zavBitMask: a bit set over bytes taken from a named heap.
//
// Bit i lives in byte i >> 3 under the mask 1 << (i & 7). A mask created from
// a bit count is rounded up to whole 64-bit words.
//
//   zavBitMask visible;
//   visible.Create(sectorCount, &g_heapWorld);
//   visible.Set(12);
//   if (visible.Check(12)) ...
//
// The bytes belong to their heap: they go with the heap's Purge, or earlier
// with Free. The destructor leaves them alone on purpose, since at quit the
// heaps are purged before static objects are destroyed.
//
// Negative indices are ignored (Check gives false); an index at or beyond the
// mask's bit count fails "index < bits".
#pragma once

#include "core/fatal.h"
#include "framework/memHeap.h"

#include <cstdint>
#include <cstring>

class zavBitMask {
public:
    zavBitMask() = default;
    // Copies would share the bytes and free them twice.
    zavBitMask(const zavBitMask &) = delete;
    zavBitMask &operator=(const zavBitMask &) = delete;

    // Room for count bits, in whole 64-bit words, from the given heap; cleared.
    void Create(int count, zavHeap *heap) {
        zavCheck(count > 0);
        const uint64_t bytes = ((static_cast<uint64_t>(count) + 63) >> 3) & ~static_cast<uint64_t>(7);
        Allocate(static_cast<int>(bytes), heap);
    }

    // size bytes from the "static" heap; cleared.
    void CreateBytes(int size) {
        zavCheck(size > 0);
        Allocate(size, &g_heapStatic);
    }

    // Gives the bytes back to their heap; the mask can be created again.
    void Free() {
        if (m_pMask != nullptr) {
            zavFree(m_pMask);
            m_pMask = nullptr;
            size = 0;
        }
    }

    void Clear() {
        zavCheck(m_pMask);
        std::memset(m_pMask, 0, size);
    }

    void Set(int i) {
        if (i > -1) {
            zavCheck(m_pMask);
            Byte(i) |= Bit(i);
        }
    }

    void Unset(int i) {
        if (i > -1) {
            zavCheck(m_pMask);
            Byte(i) &= static_cast<uint8_t>(~Bit(i));
        }
    }

    bool Check(int i) const {
        if (i < 0) {
            return false;
        }
        zavCheck(m_pMask);
        if (m_pMask == nullptr) {
            return false;
        }
        return (Byte(i) & Bit(i)) != 0;
    }

    // Size of the mask in bytes; 0 before Create.
    unsigned Size() const { return size; }
    unsigned Bits() const { return size * 8u; }
    const uint8_t *Mask() const { return static_cast<const uint8_t *>(m_pMask); }

private:
    void Allocate(int bytes, zavHeap *heap) {
        Free();
        m_pMask = zavMalloc(bytes, heap);
        size = static_cast<uint32_t>(bytes);
        std::memset(m_pMask, 0, size);
    }

    uint8_t &Byte(int i) const {
        const uint64_t index = static_cast<uint64_t>(i);
        const uint64_t bits = static_cast<uint64_t>(size) * 8;
        zavCheck(index < bits);
        return static_cast<uint8_t *>(m_pMask)[index >> 3];
    }

    static uint8_t Bit(int i) { return static_cast<uint8_t>(1u << (i & 7)); }

    uint32_t size = 0;
    void *m_pMask = nullptr;
};

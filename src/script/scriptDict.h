// The weighted random choice list that scripts build and use as
// zSelectionListInt and zSelectionListFloat, and the dictionary bindings
// (zDict, zDictMem; registered by RegisterDictionaryTypes).
//
//   zavSelectionList<int> list;
//   list.AddItem(5, 1);
//   list.AddItem(9, 3);
//   int v = list.Select();   // 5 one time in four, from the shared generator
//
// Packed to 4-byte alignment, since scripts keep it in their 4-byte stack
// slots.
#pragma once

#include <cstdint>

#include "math/mathlib.h"
#include "script/scriptMemory.h"
#include "script/scriptString.h"

template <typename T>
class __attribute__((packed, aligned(4))) zavSelectionList {
public:
    struct Entry {
        T value;
        int weight;
    };

    zavSelectionList() = default;
    zavSelectionList(const zavSelectionList &other) { CopyFrom(other); }
    ~zavSelectionList() { Reset(); }

    zavSelectionList &operator=(const zavSelectionList &other) {
        if (&other != this) {
            Reset();
            CopyFrom(other);
        }
        return *this;
    }

    // Appends an entry; the room doubles when it runs out. Past the scripts'
    // memory budget the list stays as it was (and the script exception is
    // raised).
    void AddItem(T value, int weight) {
        if (m_num == m_capacity) {
            const uint32_t grown = m_capacity == 0 ? 4 : m_capacity * 2;
            if (grown <= m_capacity || !Allocate(grown)) {
                return;
            }
        }
        m_entries[m_num].value = value;
        m_entries[m_num].weight = weight;
        m_num++;
    }

    // A weighted random choice; the empty value for an empty list. The
    // generator is drawn only when the weights add up to something.
    T Select() const {
        if (m_num == 0) {
            return T(0);
        }
        int64_t total = 0;
        for (uint32_t i = 0; i < m_num; i++) {
            total += m_entries[i].weight;
        }
        if (total == 0) {
            return m_entries[0].value;
        }
        const int64_t r = zavMath::Rand() % total;
        // Entry i takes the draws [sum before it, sum after it): its weight's share.
        int64_t sum = 0;
        for (uint32_t i = 0; i < m_num; i++) {
            sum += m_entries[i].weight;
            if (r < sum) {
                return m_entries[i].value;
            }
        }
        // Negative weights can keep the sum below r to the end.
        return m_entries[m_num - 1].value;
    }

    void Reset() {
        asFreeMem(m_entries);
        m_entries = nullptr;
        m_num = 0;
        m_capacity = 0;
    }

    uint32_t GetNumEntries() const { return m_num; }
    const Entry &operator[](uint32_t i) const { return m_entries[i]; }

private:
    // Moves the entries into room for capacity of them, in the script heap.
    bool Allocate(uint32_t capacity) {
        const int64_t bytes = static_cast<int64_t>(sizeof(Entry)) * capacity;
        if (!zavScriptMemory::Fits(bytes)) {
            return false;
        }
        Entry *grown = static_cast<Entry *>(asAllocMem(static_cast<size_t>(bytes)));
        if (grown == nullptr) {
            return false;
        }
        for (uint32_t i = 0; i < m_num; i++) {
            grown[i] = m_entries[i];
        }
        asFreeMem(m_entries);
        m_entries = grown;
        m_capacity = capacity;
        return true;
    }
    void CopyFrom(const zavSelectionList &other) {
        m_entries = nullptr;
        m_num = 0;
        m_capacity = 0;
        if (other.m_num > 0 && Allocate(other.m_num)) {
            for (uint32_t i = 0; i < other.m_num; i++) {
                m_entries[i] = other.m_entries[i];
            }
            m_num = other.m_num;
        }
    }

    Entry *m_entries = nullptr;
    uint32_t m_num = 0;
    uint32_t m_capacity = 0;
};
static_assert(sizeof(zavSelectionList<int>) == 16, "entries, count, capacity");

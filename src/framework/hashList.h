// zavHashList: a fixed table of 2048 hash chains of named entries.
//
// Holds definitions, fonts, sprites, lens flares, sound files and other named
// resources. Each entry is a node from the "static" heap carrying the payload,
// its name (at most 511 characters are kept) and an optional integer key. New
// nodes go to the head of their chain, so the latest entry of a name hides
// earlier ones.
//
//   zavHashList<zavFontInfo> fonts;
//   zavFontInfo *f = fonts.Add("console");
//   if (zavFontInfo *found = fonts.Find("console")) ...
//   fonts.DeleteAll();                      // the owner frees the nodes
//
// The list never deletes nodes on its own, not even in its destructor: at quit
// the "static" heap is purged before static objects are destroyed. Owners call
// DeleteAll (or walk the buckets and delete the nodes) when they are done.
#pragma once

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "framework/str.h"

#include <cstdint>
#include <cstring>

template <typename T>
class zavHashList {
public:
    static constexpr unsigned NumBuckets = 2048;
    static constexpr unsigned BucketMask = NumBuckets - 1;
    // Room for the name's characters; one byte more holds the terminator.
    static constexpr unsigned MaxNameLength = 511;

    class hashKey_t : public zavHeapObject {
    public:
        hashKey_t(const char *key, int32_t keyIndex) : data(), index(keyIndex), next(nullptr) {
            std::memset(name, 0, sizeof(name));
            std::memcpy(name, key, StoredLength(key));
        }

        T data;
        char name[MaxNameLength + 1];
        int32_t index;
        hashKey_t *next;
    };

    zavHashList() = default;
    // The table owns no nodes on its own behalf; copying it would alias them.
    zavHashList(const zavHashList &) = delete;
    zavHashList &operator=(const zavHashList &) = delete;

    // A new entry keyed by name; returns its payload.
    T *Add(const char *name) { return &AddKey(name)->data; }
    // A new entry keyed by index (the name is stored too); returns its payload.
    T *Add(const char *name, int index) { return &AddKey(name, index)->data; }

    hashKey_t *AddKey(const char *name) {
        hashKey_t *node = new hashKey_t(Safe(name), -1);
        Link(node, NameBucket(node->name));
        return node;
    }
    hashKey_t *AddKey(const char *name, int index) {
        hashKey_t *node = new hashKey_t(Safe(name), index);
        Link(node, static_cast<unsigned>(index) & BucketMask);
        return node;
    }

    // Payload of the newest entry with exactly this name, or null.
    T *Find(const char *name) const {
        hashKey_t *node = FindKey(name);
        return node != nullptr ? &node->data : nullptr;
    }

    hashKey_t *FindKey(const char *name) const {
        if (name == nullptr) {
            return nullptr;
        }
        // Keys are the stored form of the name, so a name that was cut when it
        // was added is found again by the same text.
        char cut[MaxNameLength + 1];
        const char *key = name;
        const size_t length = StoredLength(name);
        if (name[length] != '\0') {
            for (size_t i = 0; i < length; i++) {
                cut[i] = name[i];
            }
            cut[length] = '\0';
            key = cut;
        }
        for (hashKey_t *node = m_table[NameBucket(key)]; node != nullptr; node = node->next) {
            if (std::strcmp(node->name, key) == 0) {
                return node;
            }
        }
        return nullptr;
    }

    // Payload of the newest entry added with this index, or null.
    T *FindByIndex(int index) const {
        if (index == -1) {
            return nullptr;
        }
        for (hashKey_t *node = m_table[static_cast<unsigned>(index) & BucketMask]; node != nullptr; node = node->next) {
            if (node->index != -1 && node->index == index) {
                return &node->data;
            }
        }
        return nullptr;
    }

    // Index of the entry found by name, or -1.
    int GetIndex(const char *name) const {
        hashKey_t *node = FindKey(name);
        return node != nullptr ? node->index : -1;
    }

    // Head of a chain, for owners that walk the whole table.
    hashKey_t *GetBucket(unsigned bucket) const {
        zavCheck(bucket < NumBuckets);
        return m_table[bucket];
    }

    // Visits every node, bucket by bucket, each chain from its head.
    template <typename F>
    void ForEach(F &&visit) const {
        for (unsigned bucket = 0; bucket < NumBuckets; bucket++) {
            for (hashKey_t *node = m_table[bucket]; node != nullptr; node = node->next) {
                visit(*node);
            }
        }
    }

    // Deletes every node (payload destructors run) and empties the table.
    void DeleteAll() {
        for (unsigned bucket = 0; bucket < NumBuckets; bucket++) {
            hashKey_t *node = m_table[bucket];
            m_table[bucket] = nullptr;
            while (node != nullptr) {
                hashKey_t *next = node->next;
                delete node;
                node = next;
            }
        }
    }

    static unsigned NameBucket(const char *name) { return zavStr::Hash(name) & BucketMask; }

private:
    static const char *Safe(const char *name) { return name != nullptr ? name : ""; }

    static size_t StoredLength(const char *name) {
        size_t length = 0;
        while (length < MaxNameLength && name[length] != '\0') {
            length++;
        }
        return length;
    }

    void Link(hashKey_t *node, unsigned bucket) {
        node->next = m_table[bucket];
        m_table[bucket] = node;
    }

    hashKey_t *m_table[NumBuckets] = {};
};

// zavHashList: a table of named entries, hashed under a secret key.
//
// Holds definitions, fonts, sprites, lens flares, sound files and other named
// resources. Each entry is a node from the "static" heap carrying the payload,
// its name (at most 511 characters are kept) and an optional integer key. An
// entry of a name already held hides the older one (kept behind it, in
// "hidden"), so the latest entry of a name is the one found.
//
//   zavHashList<zavFontInfo> fonts;
//   zavFontInfo *f = fonts.Add("console");
//   if (zavFontInfo *found = fonts.Find("console")) ...
//   fonts.DeleteAll();                      // the owner frees the nodes
//
// Names come from packages and mods, so they are hashed with a random key
// (zavKeyedHash): nobody can pick names that share a chain. The table doubles
// as it fills and draws a new key when a chain grows long all the same, so a
// lookup walks a few nodes whatever the names. The order of a walk (ForEach)
// changes from run to run: nothing may depend on it.
//
// The list never deletes nodes on its own, not even in its destructor: at quit
// the "static" heap is purged before static objects are destroyed. Owners call
// DeleteAll when they are done.
#pragma once

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "framework/str.h"

#include <algorithm>
#include <functional>

#include <cstdint>
#include <cstring>

template <typename T>
class zavHashList {
public:
    // Room for the name's characters; one byte more holds the terminator.
    static constexpr unsigned MaxNameLength = 511;
    // Distinct keys one chain may hold before the table draws a new key.
    static constexpr unsigned MaxChain = 16;

    class hashKey_t : public zavHeapObject {
    public:
        hashKey_t(const char *key, int32_t keyIndex) : data(), index(keyIndex) {
            std::memset(name, 0, sizeof(name));
            std::memcpy(name, key, StoredLength(key));
        }

        T data;
        char name[MaxNameLength + 1];
        int32_t index;
        // The older entry of the same key this one hides, newest first.
        hashKey_t *hidden = nullptr;

    private:
        friend class zavHashList;
        hashKey_t *next = nullptr;  // the chain: one node per key
        uint64_t hash = 0;
        bool byIndex = false;  // keyed by index, not by name
    };

    zavHashList() = default;
    // Frees the table, never the nodes (see above).
    ~zavHashList() { delete[] m_table; }
    // The table owns no nodes on its own behalf; copying it would alias them.
    zavHashList(const zavHashList &) = delete;
    zavHashList &operator=(const zavHashList &) = delete;

    // A new entry keyed by name; returns its payload.
    T *Add(const char *name) { return &AddKey(name)->data; }
    // A new entry keyed by index (the name is stored too); returns its payload.
    T *Add(const char *name, int index) { return &AddKey(name, index)->data; }

    hashKey_t *AddKey(const char *name) {
        hashKey_t *node = new hashKey_t(Safe(name), -1);
        m_nodes++;
        node->hash = m_key(node->name);
        Link(node);
        return node;
    }
    hashKey_t *AddKey(const char *name, int index) {
        hashKey_t *node = new hashKey_t(Safe(name), index);
        m_nodes++;
        node->byIndex = true;
        node->hash = m_key.Int(static_cast<uint32_t>(index));
        Link(node);
        return node;
    }

    // Payload of the newest entry with exactly this name, or null.
    T *Find(const char *name) const {
        hashKey_t *node = FindKey(name);
        return node != nullptr ? &node->data : nullptr;
    }

    // The newest entry added by this name (its older ones behind it in
    // "hidden"), or null.
    hashKey_t *FindKey(const char *name) const {
        if (name == nullptr || m_table == nullptr) {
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
        const uint64_t hash = m_key(key);
        for (hashKey_t *node = m_table[hash & m_mask]; node != nullptr; node = node->next) {
            if (!node->byIndex && node->hash == hash && std::strcmp(node->name, key) == 0) {
                return node;
            }
        }
        return nullptr;
    }

    // Payload of the newest entry added with this index, or null.
    T *FindByIndex(int index) const {
        if (index == -1 || m_table == nullptr) {
            return nullptr;
        }
        const uint64_t hash = m_key.Int(static_cast<uint32_t>(index));
        for (hashKey_t *node = m_table[hash & m_mask]; node != nullptr; node = node->next) {
            if (node->byIndex && node->index == index) {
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

    // Visits every node, hidden ones too, in no set order.
    template <typename F>
    void ForEach(F &&visit) const {
        for (unsigned bucket = 0; bucket <= m_mask && m_table != nullptr; bucket++) {
            for (hashKey_t *node = m_table[bucket]; node != nullptr; node = node->next) {
                for (hashKey_t *entry = node; entry != nullptr; entry = entry->hidden) {
                    visit(*entry);
                }
            }
        }
    }

    // Deletes every node (payload destructors run) and empties the table.
    // The nodes go in the order of their addresses: in the chains' order
    // (random) the allocator's merging of freed neighbours made freeing tens
    // of thousands of definitions take seconds.
    void DeleteAll() {
        zavArray<hashKey_t *> nodes;
        nodes.Resize(m_nodes);
        unsigned n = 0;
        for (unsigned bucket = 0; bucket <= m_mask && m_table != nullptr; bucket++) {
            for (hashKey_t *node = m_table[bucket]; node != nullptr; node = node->next) {
                for (hashKey_t *entry = node; entry != nullptr; entry = entry->hidden) {
                    nodes[n++] = entry;
                }
            }
            m_table[bucket] = nullptr;
        }
        std::sort(nodes.begin(), nodes.end(), std::less<hashKey_t *>());
        for (hashKey_t *node : nodes) {
            delete node;
        }
        m_keys = 0;
        m_nodes = 0;
    }

    // The most keys one chain holds: the work of the worst lookup.
    unsigned LongestChain() const {
        unsigned longest = 0;
        for (unsigned bucket = 0; bucket <= m_mask && m_table != nullptr; bucket++) {
            longest = std::max(longest, ChainLength(m_table[bucket]));
        }
        return longest;
    }

private:
    static const char *Safe(const char *name) { return name != nullptr ? name : ""; }

    static size_t StoredLength(const char *name) {
        size_t length = 0;
        while (length < MaxNameLength && name[length] != '\0') {
            length++;
        }
        return length;
    }

    static bool SameKey(const hashKey_t *a, const hashKey_t *b) {
        if (a->byIndex != b->byIndex || a->hash != b->hash) {
            return false;
        }
        return a->byIndex ? a->index == b->index : std::strcmp(a->name, b->name) == 0;
    }

    static unsigned ChainLength(const hashKey_t *node) {
        unsigned n = 0;
        for (; node != nullptr; node = node->next) {
            n++;
        }
        return n;
    }

    void Link(hashKey_t *node) {
        if (m_table == nullptr) {
            Resize(64);
        }
        hashKey_t **slot = &m_table[node->hash & m_mask];
        unsigned length = 0;
        for (hashKey_t **at = slot; *at != nullptr; at = &(*at)->next, length++) {
            if (SameKey(*at, node)) {
                // Takes the older entry's place in the chain and hides it.
                node->next = (*at)->next;
                node->hidden = *at;
                (*at)->next = nullptr;
                *at = node;
                return;
            }
        }
        node->next = *slot;
        *slot = node;
        m_keys++;
        if (m_keys > m_mask + 1) {
            Resize((m_mask + 1) * 2);
        } else if (length + 1 > MaxChain) {
            // Bad luck with the key (nobody can aim at it): a new one.
            Resize(m_mask + 1, true);
        }
    }

    // Spreads the keys over buckets chains (a power of two), under a new key
    // when asked or when some chain stays too long.
    void Resize(unsigned buckets, bool rekey = false) {
        hashKey_t *all = nullptr;
        for (unsigned bucket = 0; bucket <= m_mask && m_table != nullptr; bucket++) {
            while (hashKey_t *node = m_table[bucket]) {
                m_table[bucket] = node->next;
                node->next = all;
                all = node;
            }
        }
        delete[] m_table;
        for (int attempt = 0;; attempt++) {
            m_table = new hashKey_t *[buckets]();
            m_mask = buckets - 1;
            if (rekey) {
                m_key = zavKeyedHash::Random();
                for (hashKey_t *node = all; node != nullptr; node = node->next) {
                    for (hashKey_t *entry = node; entry != nullptr; entry = entry->hidden) {
                        entry->hash =
                            entry->byIndex ? m_key.Int(static_cast<uint32_t>(entry->index)) : m_key(entry->name);
                    }
                }
            }
            bool fits = true;
            for (hashKey_t *node = all; node != nullptr;) {
                hashKey_t *next = node->next;
                hashKey_t *&head = m_table[node->hash & m_mask];
                node->next = head;
                head = node;
                node = next;
            }
            for (unsigned bucket = 0; bucket <= m_mask && fits; bucket++) {
                fits = ChainLength(m_table[bucket]) <= MaxChain;
            }
            if (fits) {
                return;
            }
            // Gathered again for another key (and, now and then, more room).
            all = nullptr;
            for (unsigned bucket = 0; bucket <= m_mask; bucket++) {
                while (hashKey_t *node = m_table[bucket]) {
                    m_table[bucket] = node->next;
                    node->next = all;
                    all = node;
                }
            }
            delete[] m_table;
            rekey = true;
            if (attempt % 4 == 3) {
                buckets *= 2;
            }
        }
    }

    hashKey_t **m_table = nullptr;  // m_mask + 1 chains once the first entry comes
    unsigned m_mask = 0;
    unsigned m_keys = 0;   // distinct keys, one node each in the chains
    unsigned m_nodes = 0;  // hidden ones too
    zavKeyedHash m_key = zavKeyedHash::Random();
};

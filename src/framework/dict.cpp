/*
 * Keeps pairs in an array of buckets sorted by bucket number, beside an open-addressing table that
 * leads from a key's hash to its earliest pair. Add writes both; Find asks the table alone, and
 * the typed getters convert whatever Find returns. Table slots hold a bucket number and a pair
 * position, not pointers, so they stay right when the bucket array shifts or grows. Pairs are
 * never removed singly: they go all at once through Empty, assignment or destruction, which keeps
 * the stored positions valid.
 */
#include "framework/dict.h"

#include "core/fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

zavDict::zavDict(const zavDict &other) { CopyFrom(other); }

zavDict &zavDict::operator=(const zavDict &other) {
    // Assigning a dictionary to itself must do nothing, since the reset below would wipe the
    // source. The old table is deleted and nulled first because CopyFrom allocates one only when
    // the source has one.
    if (this != &other) {
        used.Reset();
        bucketCount = 0;
        delete[] index;
        index = nullptr;
        indexMask = 0;
        indexKeys = 0;
        CopyFrom(other);
    }
    return *this;
}

zavDict::~zavDict() { delete[] index; }

void zavDict::CopyFrom(const zavDict &other) {
    hashSize = other.hashSize;
    bucketCount = other.bucketCount;
    used = other.used;
    indexKey = other.indexKey;
    // Slots are copied as they stand, with no rehash: that works because indexKey, hashSize and
    // the bucket contents are copied too.
    if (other.index != nullptr) {
        indexMask = other.indexMask;
        indexKeys = other.indexKeys;
        index = new IndexSlot[indexMask + 1];
        std::copy(other.index, other.index + indexMask + 1, index);
    }
}

// The walk's buckets only: lookups go through the keyed index.
unsigned zavDict::BucketOf(const char *key) const { return zavStr::Hash(key) & (hashSize - 1); }

// Binary search for the first bucket whose number is not below the one asked for. With buckets 3,
// 9 and 20, asking for 9 gives 1, 10 gives 2 and 21 gives 3, the length; so a caller must check
// both the range and the number before taking it as a hit.
unsigned zavDict::Position(uint32_t number) const {
    unsigned low = 0;
    unsigned high = used.Length();
    while (low < high) {
        const unsigned mid = low + (high - low) / 2;
        if (used[mid].number < number) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// Only for a taken slot: NoPair is above every bucket number, so Position would return the length
// and the access would run past the end.
zavKeyValue &zavDict::PairAt(const IndexSlot &slot) const {
    return const_cast<zavKeyValue &>(used[Position(slot.bucket)].pairs[slot.pair]);
}

zavDict::IndexSlot &zavDict::SlotOf(const char *key, uint64_t hash) const {
    // Linear probing that wraps through the mask. The loop has no other end than a match or a free
    // slot, so the table must exist and keep at least one slot free. Comparing the full hash first
    // spares most string compares.
    for (uint32_t i = static_cast<uint32_t>(hash) & indexMask;; i = (i + 1) & indexMask) {
        probes++;
        IndexSlot &slot = index[i];
        if (slot.bucket == NoPair || (slot.hash == hash && std::strcmp(PairAt(slot).key.c_str(), key) == 0)) {
            return slot;
        }
    }
}

void zavDict::GrowIndex() {
    // The size stays a power of two (16, 32, 64...), which the masking in SlotOf relies on.
    const uint32_t size = index == nullptr ? 16 : (indexMask + 1) * 2;
    IndexSlot *old = index;
    const uint32_t oldSize = old == nullptr ? 0 : indexMask + 1;
    index = new IndexSlot[size];
    indexMask = size - 1;
    for (uint32_t i = 0; i < size; i++) {
        index[i].bucket = NoPair;
    }
    // Keys are distinct already: each takes the first free slot of its run.
    for (uint32_t i = 0; i < oldSize; i++) {
        if (old[i].bucket == NoPair) {
            continue;
        }
        // The stored hash is masked anew, so no key is read or hashed again while growing.
        uint32_t at = static_cast<uint32_t>(old[i].hash) & indexMask;
        for (probes++; index[at].bucket != NoPair; probes++) {
            at = (at + 1) & indexMask;
        }
        index[at] = old[i];
    }
    delete[] old;
}

void zavDict::Add(const char *key, const char *value) {
    zavKeyValue pair;
    pair.key = key != nullptr ? key : "";
    pair.value = value != nullptr ? value : "";

    const unsigned bucket = BucketOf(pair.key.c_str());
    const unsigned at = Position(bucket);
    // Position gives the place where a missing bucket belongs, so inserting there keeps the array
    // sorted for later searches.
    if (at == used.Length() || used[at].number != bucket) {
        // A bucket's first pair: the later buckets move up one place (at
        // most hashSize of them), their pairs whole and in order.
        used.Push(UsedBucket());
        for (unsigned i = used.Length() - 1; i > at; i--) {
            used[i] = std::move(used[i - 1]);
        }
        // The old occupant was moved out of this place, so it is reset before it takes the new
        // number.
        used[at] = UsedBucket();
        used[at].number = bucket;
    }
    if (bucket >= bucketCount) {
        bucketCount = bucket + 1;
    }
    zavArray<zavKeyValue> &pairs = used[at].pairs;
    pairs.Push(pair);

    // A key already held keeps its earliest pair in the index.
    if (index == nullptr || (indexKeys + 1) * 2 > indexMask + 1) {
        GrowIndex();
    }
    const uint64_t hash = indexKey(pair.key.c_str());
    IndexSlot &slot = SlotOf(pair.key.c_str(), hash);
    if (slot.bucket == NoPair) {
        // The pair was just pushed, so it is the last one of its bucket.
        slot = {hash, bucket, static_cast<uint32_t>(pairs.Length() - 1)};
        indexKeys++;
    }
}

void zavDict::Empty() {
    for (UsedBucket &b : used) {
        b.pairs.Reset();
    }
    // Every slot must be freed, as its position would now point into an emptied bucket.
    // bucketCount stays, so a walk still passes the old numbers and finds them empty.
    for (uint32_t i = 0; index != nullptr && i <= indexMask; i++) {
        index[i].bucket = NoPair;
    }
    indexKeys = 0;
}

zavKeyValue *zavDict::Find(const char *key) const {
    // A zero key count also covers the table not yet allocated, which SlotOf would dereference.
    if (key == nullptr || indexKeys == 0) {
        return nullptr;
    }
    const IndexSlot &slot = SlotOf(key, indexKey(key));
    return slot.bucket == NoPair ? nullptr : &PairAt(slot);
}

void zavDict::SetValue(const char *key, const char *value) {
    // Only the earliest pair changes; later duplicates keep their values. The key is untouched, so
    // the table needs no update.
    if (zavKeyValue *pair = Find(key)) {
        pair->value = value != nullptr ? value : "";
    }
}

const zavArray<zavKeyValue> &zavDict::Bucket(unsigned i) const {
    zavCheck(i < bucketCount);
    static const zavArray<zavKeyValue> none;
    const unsigned at = Position(i);
    // Numbers without a bucket share one static empty array. The reference should not be held
    // across an Add, which can shift or reallocate the buckets.
    return at < used.Length() && used[at].number == i ? used[at].pairs : none;
}

namespace {

// Shared shape of the integer getters: default first, then atoi truncated to
// the width of T.
template <typename T>
bool GetConverted(const zavKeyValue *pair, T &out, T defaultValue) {
    out = defaultValue;
    if (pair == nullptr) {
        return false;
    }
    // A present key returns true even when its text is no number: "abc" gives 0, not the default.
    // Narrowing keeps the low bits, so "300" read as uint8_t gives 44.
    out = static_cast<T>(std::atoi(pair->value.c_str()));
    return true;
}

}  // namespace

bool zavDict::GetFloat(const char *key, float &out, float defaultValue) const {
    out = defaultValue;
    const zavKeyValue *pair = Find(key);
    if (pair == nullptr) {
        return false;
    }
    out = static_cast<float>(std::atof(pair->value.c_str()));
    return true;
}

bool zavDict::GetInt(const char *key, int &out, int defaultValue) const {
    return GetConverted(Find(key), out, defaultValue);
}

bool zavDict::GetInt(const char *key, int8_t &out, int8_t defaultValue) const {
    return GetConverted(Find(key), out, defaultValue);
}

bool zavDict::GetInt(const char *key, uint8_t &out, uint8_t defaultValue) const {
    return GetConverted(Find(key), out, defaultValue);
}

bool zavDict::GetInt(const char *key, int16_t &out, int16_t defaultValue) const {
    return GetConverted(Find(key), out, defaultValue);
}

bool zavDict::GetInt(const char *key, uint16_t &out, uint16_t defaultValue) const {
    return GetConverted(Find(key), out, defaultValue);
}

bool zavDict::GetInt(const char *key, uint64_t &out, uint64_t defaultValue) const {
    out = defaultValue;
    const zavKeyValue *pair = Find(key);
    if (pair == nullptr) {
        return false;
    }
    // Converted apart from GetConverted, because atoi would lose values beyond the range of int.
    out = static_cast<uint64_t>(std::strtoull(pair->value.c_str(), nullptr, 10));
    return true;
}

bool zavDict::GetBool(const char *key, bool &out, bool defaultValue) const {
    out = defaultValue;
    const zavKeyValue *pair = Find(key);
    if (pair == nullptr) {
        return false;
    }
    // Only the leading integer counts: "2" is true, "0.5" is false.
    out = std::atoi(pair->value.c_str()) != 0;
    return true;
}

bool zavDict::GetBool(const char *key) const {
    const zavKeyValue *pair = Find(key);
    return pair != nullptr && std::atoi(pair->value.c_str()) != 0;
}

bool zavDict::GetString(const char *key, zavStr &out) const {
    const zavKeyValue *pair = Find(key);
    if (pair == nullptr) {
        return false;
    }
    out = pair->value;
    return true;
}

bool zavDict::GetVector3(const char *key, float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    const zavKeyValue *pair = Find(key);
    if (pair == nullptr) {
        return false;
    }
    // The count of converted numbers is ignored, so "1 2" gives 1, 2, 0 and still returns true.
    std::sscanf(pair->value.c_str(), "%f %f %f", &out[0], &out[1], &out[2]);
    return true;
}

template <typename F>
bool zavDict::GetArray(const char *key, F append) const {
    if (key == nullptr) {
        return false;
    }
    bool found = false;
    // Numbering starts at 1, so key_0 is not read, and with key_1, key_2 and key_4 present the
    // walk ends at 3.
    for (int i = 1;; i++) {
        // The "%s_%i" key, built without a length limit on the base key.
        char suffix[16];
        // The longest suffix, an underscore, ten digits and the terminator, takes 12 of the 16
        // bytes.
        std::snprintf(suffix, sizeof(suffix), "_%i", i);
        zavStr numbered(key);
        numbered += suffix;
        const zavKeyValue *pair = Find(numbered.c_str());
        if (pair == nullptr) {
            return found;
        }
        append(pair->value);
        found = true;
    }
}

bool zavDict::GetStringArray(const char *key, zavArray<zavStr> &out) const {
    return GetArray(key, [&](const zavStr &value) { out.Push(value); });
}

bool zavDict::GetShortArray(const char *key, zavArray<int16_t> &out) const {
    // Values are cut to 16 bits: "70000" is appended as 4464.
    return GetArray(key, [&](const zavStr &value) { out.Push(static_cast<int16_t>(std::atoi(value.c_str()))); });
}

bool zavDict::GetIntArray(const char *key, zavArray<int> &out) const {
    return GetArray(key, [&](const zavStr &value) { out.Push(std::atoi(value.c_str())); });
}

bool zavDict::GetFloatArray(const char *key, zavArray<float> &out) const {
    return GetArray(key, [&](const zavStr &value) { out.Push(static_cast<float>(std::atof(value.c_str()))); });
}

void zavDict::WriteBlock(const char *type, const char *name, FILE *file, bool writeEmpty) const {
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "%s", type != nullptr ? type : "");
    if (name != nullptr && name[0] != '\0') {
        std::fprintf(file, " %s", name);
    }
    std::fprintf(file, "\n{\n");
    // Pairs come out by ascending bucket number, not in the order they were added; equal keys
    // share a bucket and so keep their order.
    for (const UsedBucket &b : used) {
        const zavArray<zavKeyValue> &pairs = b.pairs;
        for (unsigned i = 0; i < pairs.Length(); i++) {
            if (!writeEmpty && pairs[i].value.IsEmpty()) {
                continue;
            }
            std::fprintf(file, "    %s \"%s\"\n", pairs[i].key.c_str(), pairs[i].value.c_str());
        }
    }
    std::fprintf(file, "}\n\n");
}

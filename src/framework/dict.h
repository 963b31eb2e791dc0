// zavDict: the string-to-string dictionary of definition blocks.
//
// Keys and values are zavStr texts. Typed getters convert a value on demand
// with the C library (atoi, atof, sscanf); lists are numbered keys (model_1,
// model_2, ...) and vectors three numbers in one value ("1 2 3").
//
//   zavDict d;
//   d.Add("health", "10");
//   int health;
//   d.GetInt("health", health, 100);     // false and 100 when missing
//   zavArray<zavStr> sounds;
//   d.GetStringArray("sound", sounds);   // sound_1, sound_2, ... up to a gap
//
// Add never checks for an existing key: a key can occur twice, and every
// lookup finds the EARLIEST pair. GetBool is atoi(value) != 0, so "true" is
// false.
//
// Keys come from definitions, maps and scripts of mods, so lookups go through
// an index hashed under the process's secret key (zavKeyedHash): nobody can
// pick keys that make them slow. The walk (Bucket, WriteBlock), which saves
// and listings follow, stays in the buckets of the fixed name hash, the same
// in every run whatever the key.
#pragma once

#include "framework/array.h"
#include "framework/keyedHash.h"
#include "framework/str.h"

#include <cstdint>
#include <cstdio>

struct zavKeyValue {
    zavStr key;
    zavStr value;
};

class zavDict {
public:
    zavDict() = default;
    // A dictionary whose index hashes under key; tests compare keys with it.
    explicit zavDict(const zavKeyedHash &key) : indexKey(key) {}
    zavDict(const zavDict &other);
    zavDict &operator=(const zavDict &other);
    ~zavDict();

    void Add(const char *key, const char *value);
    void Add(const zavStr &key, const zavStr &value) { Add(key.c_str(), value.c_str()); }
    void Add(const zavStr &key, const char *value) { Add(key.c_str(), value); }
    void Add(const char *key, const zavStr &value) { Add(key, value.c_str()); }

    // Drops every pair; the buckets and the index stay allocated for reuse.
    void Empty();

    // The earliest pair with exactly this key, or null.
    zavKeyValue *Find(const char *key) const;
    zavKeyValue *Find(const zavStr &key) const { return Find(key.c_str()); }

    // Replaces the value of the pair Find returns; nothing when absent.
    void SetValue(const char *key, const char *value);
    void SetValue(const zavStr &key, const zavStr &value) { SetValue(key.c_str(), value.c_str()); }
    void SetValue(const zavStr &key, const char *value) { SetValue(key.c_str(), value); }
    void SetValue(const char *key, const zavStr &value) { SetValue(key, value.c_str()); }

    bool HasKey(const char *key) const { return Find(key) != nullptr; }
    bool HasKey(const zavStr &key) const { return Find(key.c_str()) != nullptr; }

    // Typed getters: out gets the default first; a present key overwrites it
    // with the converted value and returns true.
    bool GetFloat(const char *key, float &out, float defaultValue = 0) const;
    bool GetInt(const char *key, int &out, int defaultValue = 0) const;
    // Narrow forms: atoi truncated to the width.
    bool GetInt(const char *key, int8_t &out, int8_t defaultValue = 0) const;
    bool GetInt(const char *key, uint8_t &out, uint8_t defaultValue = 0) const;
    bool GetInt(const char *key, int16_t &out, int16_t defaultValue = 0) const;
    bool GetInt(const char *key, uint16_t &out, uint16_t defaultValue = 0) const;
    // Base-10 unsigned 64-bit conversion (a leading minus wraps, as strtoull).
    bool GetInt(const char *key, uint64_t &out, uint64_t defaultValue = 0) const;
    bool GetBool(const char *key, bool &out, bool defaultValue = false) const;
    // atoi(value) != 0; false when the key is absent.
    bool GetBool(const char *key) const;
    // out is left alone when the key is absent.
    bool GetString(const char *key, zavStr &out) const;

    bool GetFloat(const zavStr &key, float &out, float defaultValue = 0) const {
        return GetFloat(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, int &out, int defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, int8_t &out, int8_t defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, uint8_t &out, uint8_t defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, int16_t &out, int16_t defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, uint16_t &out, uint16_t defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetInt(const zavStr &key, uint64_t &out, uint64_t defaultValue = 0) const {
        return GetInt(key.c_str(), out, defaultValue);
    }
    bool GetBool(const zavStr &key, bool &out, bool defaultValue = false) const {
        return GetBool(key.c_str(), out, defaultValue);
    }
    bool GetBool(const zavStr &key) const { return GetBool(key.c_str()); }
    bool GetString(const zavStr &key, zavStr &out) const { return GetString(key.c_str(), out); }

    // out (any type with float members x, y, z, such as zavVec3) is zeroed,
    // then filled from the value with "%f %f %f"; missing components stay 0.
    template <typename V>
    bool GetVector(const char *key, V &out) const {
        float v[3];
        const bool found = GetVector3(key, v);
        out.x = v[0];
        out.y = v[1];
        out.z = v[2];
        return found;
    }
    template <typename V>
    bool GetVector(const zavStr &key, V &out) const {
        return GetVector(key.c_str(), out);
    }
    // The same into three floats.
    bool GetVector3(const char *key, float out[3]) const;

    // Values of key_1, key_2, ... appended to out up to the first missing
    // number; true when at least one was found.
    bool GetStringArray(const char *key, zavArray<zavStr> &out) const;
    bool GetShortArray(const char *key, zavArray<int16_t> &out) const;
    bool GetIntArray(const char *key, zavArray<int> &out) const;
    bool GetFloatArray(const char *key, zavArray<float> &out) const;
    bool GetStringArray(const zavStr &key, zavArray<zavStr> &out) const { return GetStringArray(key.c_str(), out); }
    bool GetShortArray(const zavStr &key, zavArray<int16_t> &out) const { return GetShortArray(key.c_str(), out); }
    bool GetIntArray(const zavStr &key, zavArray<int> &out) const { return GetIntArray(key.c_str(), out); }
    bool GetFloatArray(const zavStr &key, zavArray<float> &out) const { return GetFloatArray(key.c_str(), out); }

    // Writes the text form of a definition block: the type, the name when
    // there is one, then every pair in bucket order; pairs with an empty value
    // only when writeEmpty is set.
    void WriteBlock(const char *type, const char *name, FILE *file, bool writeEmpty) const;

    unsigned HashSize() const { return hashSize; }
    unsigned BucketCount() const { return bucketCount; }
    // Pairs of bucket i, in the order they were added (empty when it holds
    // none); i < BucketCount().
    const zavArray<zavKeyValue> &Bucket(unsigned i) const;

    // Index slots and keys compared by every Add and lookup so far: the work
    // of this dictionary, whatever the keys.
    uint64_t Probes() const { return probes; }

private:
    // Where the earliest pair of one key lies; bucket NoPair marks a free slot.
    struct IndexSlot {
        uint64_t hash;
        uint32_t bucket;
        uint32_t pair;
    };
    static constexpr uint32_t NoPair = UINT32_MAX;

    unsigned BucketOf(const char *key) const;
    void CopyFrom(const zavDict &other);
    // The slot holding key (hashed to hash), or the free slot it would take.
    IndexSlot &SlotOf(const char *key, uint64_t hash) const;
    void GrowIndex();

    template <typename F>
    bool GetArray(const char *key, F append) const;

    // The buckets holding pairs (or held some before an Empty), by number:
    // a dictionary costs what its pairs do, not the span of its bucket
    // numbers (tens of thousands of definition blocks load and free fast).
    struct UsedBucket {
        uint32_t number = 0;
        zavArray<zavKeyValue> pairs;
    };
    // Position in used of the bucket of that number, or where it would go.
    unsigned Position(uint32_t number) const;
    zavKeyValue &PairAt(const IndexSlot &slot) const;

    uint32_t hashSize = 2048;
    uint32_t bucketCount = 0;  // the highest bucket number in use + 1
    zavArray<UsedBucket> used;

    // Open addressing, at most half full; indexMask + 1 slots once a pair comes.
    IndexSlot *index = nullptr;
    uint32_t indexMask = 0;
    uint32_t indexKeys = 0;
    zavKeyedHash indexKey = zavKeyedHash::Process();
    mutable uint64_t probes = 0;
};

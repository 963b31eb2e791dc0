// zavKeyedHash: SipHash-1-3 of a name under a secret key.
//
// Tables keyed by names that packages, maps, definitions, configs or scripts
// supply hash them with a key drawn at random: nobody outside the process can
// pick names that share a bucket, so a lookup costs the same whatever the
// names. A table that still meets a long run (by bad luck) draws a new key
// and rehashes.
//
//   zavKeyedHash hash = zavKeyedHash::Random();
//   uint64_t h = hash("models/grunt.zmd");
//
// Never stored nor shown: the same name hashes differently in every run, so
// nothing the game does may follow a table's hash order.
#pragma once

#include <cstddef>
#include <cstdint>

class zavKeyedHash {
public:
    // A fixed key; tests that need a repeatable hash use it.
    constexpr zavKeyedHash(uint64_t key0, uint64_t key1) : k0(key0), k1(key1) {}
    // A fresh key from the system's random source on every call.
    static zavKeyedHash Random();
    // One key drawn for the whole process, for fixed tables of chains.
    static const zavKeyedHash &Process();

    uint64_t Bytes(const void *data, size_t size) const;
    // A C string up to its terminator; null hashes as "".
    uint64_t operator()(const char *s) const;
    // The same with 'A' to 'Z' taken as 'a' to 'z'.
    uint64_t NoCase(const char *s) const;
    uint64_t Int(uint64_t value) const { return Bytes(&value, sizeof(value)); }

private:
    uint64_t k0;
    uint64_t k1;
};

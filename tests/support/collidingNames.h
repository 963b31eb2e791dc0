// Names that all share one value of the engine's old name hash
// (h = h * 0x1003F + c, signed characters), the shape of a package built to
// stall a table keyed by that hash.
//
// Two 6-letter blocks of equal hash are interchangeable anywhere in a name
// (the hash of what follows a block does not depend on the block's letters
// otherwise), so k places that take either block give 2^k names of one hash.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zavColliding {

// The old hash, written out here as the source of truth for the generator.
inline uint32_t OldHash(const std::string &s) {
    uint32_t h = 0;
    for (char c : s) {
        h = h * 0x1003Fu + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

// Two different lowercase 6-letter blocks of one old hash (3317580429), found
// once by a birthday search over random blocks; Names' users check the
// hashes match with OldHash.
inline std::pair<std::string, std::string> Blocks() { return {"zzlkbp", "apkkzx"}; }

// count names (a power of two) of one old hash, each prefix + blocks + suffix.
inline std::vector<std::string> Names(unsigned count, const std::string &prefix = "", const std::string &suffix = "") {
    unsigned places = 0;
    while ((1u << places) < count) {
        places++;
    }
    const auto [a, b] = Blocks();
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; i < count; i++) {
        std::string name = prefix;
        for (unsigned p = 0; p < places; p++) {
            name += (i >> p) & 1u ? b : a;
        }
        names.push_back(name + suffix);
    }
    return names;
}

// count random names of the same length as Names' (for the ordinary case).
inline std::vector<std::string> RandomNames(unsigned count, const std::string &prefix = "",
                                            const std::string &suffix = "", uint32_t seed = 7) {
    unsigned places = 0;
    while ((1u << places) < count) {
        places++;
    }
    std::mt19937 rng(seed);
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; i < count; i++) {
        std::string name = prefix + std::to_string(i) + "_";
        while (name.size() < prefix.size() + 6 * places) {
            name += static_cast<char>('a' + rng() % 26);
        }
        names.push_back(name + suffix);
    }
    return names;
}

}  // namespace zavColliding

// Writes save files byte by byte, apart from the game's own lump code, so
// tests (and the fuzz seeds) can build good files and crafted bad ones:
//
//   saveWriter::Save s;                       // a well-formed save, all zero
//   s.weaponsOwned = {1, 0};
//   s.ammo = {10, 0, 5, 0};
//   std::vector<std::string> blocks = saveWriter::Blocks(s);
//   blocks[17] = saveWriter::Chunks(1, {"\x01"});   // break one block
//   std::string file = saveWriter::Lump(blocks);
//
// Lump: int32 count, count + 1 offsets (the last the total size), header and
// blocks zero-padded to 8 bytes. Chunk file: int32 record size, int32 count,
// the records. All little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace saveWriter {

inline std::string U16(uint32_t v) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(v & 0xFF);
    s[1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
}

inline std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) {
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return s;
}

inline std::string Pad8(std::string s) {
    s.resize((s.size() + 7) & ~static_cast<size_t>(7), '\0');
    return s;
}

inline std::string Lump(const std::vector<std::string> &blocks) {
    const size_t header = (8 + 4 * blocks.size() + 7) & ~static_cast<size_t>(7);
    std::string body;
    std::string offsets;
    for (const std::string &b : blocks) {
        offsets += U32(static_cast<uint32_t>(header + body.size()));
        body += Pad8(b);
    }
    offsets += U32(static_cast<uint32_t>(header + body.size()));
    return Pad8(U32(static_cast<uint32_t>(blocks.size())) + offsets) + body;
}

// Records of recordSize bytes each (their length is not checked here).
inline std::string Chunks(uint32_t recordSize, const std::vector<std::string> &records) {
    std::string s = U32(recordSize) + U32(static_cast<uint32_t>(records.size()));
    for (const std::string &r : records) {
        s += r;
    }
    return s;
}

inline std::string One16(uint32_t v) { return Chunks(2, {U16(v)}); }
inline std::string One32(uint32_t v) { return Chunks(4, {U32(v)}); }

inline std::string String(const std::string &text) {
    return Chunks(static_cast<uint32_t>(text.size() + 1), {text + std::string(1, '\0')});
}

// Bytes as 1-byte records; an empty mask has record size 0.
inline std::string Mask(const std::string &bytes) {
    std::vector<std::string> records;
    for (char c : bytes) {
        records.emplace_back(1, c);
    }
    return Chunks(bytes.empty() ? 0 : 1, records);
}

inline std::string Words32(const std::vector<uint32_t> &values) {
    std::vector<std::string> records;
    for (uint32_t v : values) {
        records.push_back(U32(v));
    }
    return Chunks(values.empty() ? 0 : 4, records);
}

struct Hub {
    uint32_t keys = 0;
    uint32_t remainingKeys = 0;
    std::vector<uint32_t> secrets;
    std::vector<std::string> sectorMasks;  // one per persistent record
    std::vector<std::string> actorMasks;
};

struct Save {
    uint32_t version[2] = {1, 4};
    std::string description = "Sat Jan  1 12:00:00 2000\n";
    uint16_t mapId = 0;
    uint32_t ticks = 0;
    // Buckets of key/value pairs, in bucket order.
    std::vector<std::vector<std::pair<std::string, std::string>>> gameVariables;
    int16_t health = 100;
    int16_t extraHealth = 0;
    int16_t armor = 0;
    int32_t coins = 0;
    int32_t lives = 3;
    uint32_t backpack = 0;
    int32_t checkpoint = -1;
    int32_t checkpointMap = 0;
    int32_t weapon = 0;
    int16_t secretCount = 0;
    uint32_t cheats = 0;
    std::vector<uint8_t> weaponsOwned;
    std::vector<int32_t> ammo;  // two per weapon
    std::vector<Hub> hubs;
};

// The 23 blocks of a save.
inline std::vector<std::string> Blocks(const Save &s) {
    std::vector<std::string> b;
    b.push_back(Chunks(4, {U32(s.version[0]), U32(s.version[1])}));
    b.push_back(String(s.description));
    b.push_back(One16(s.mapId));
    b.push_back(One32(0));
    b.push_back(One32(s.ticks));
    std::vector<std::string> buckets;
    for (const auto &bucket : s.gameVariables) {
        std::vector<std::string> strings;
        for (const auto &kv : bucket) {
            strings.push_back(String(kv.first));
            strings.push_back(String(kv.second));
        }
        buckets.push_back(Lump(strings));
    }
    b.push_back(Lump(buckets));
    b.push_back(One16(static_cast<uint16_t>(s.health)));
    b.push_back(One16(static_cast<uint16_t>(s.extraHealth)));
    b.push_back(One16(static_cast<uint16_t>(s.armor)));
    b.push_back(One32(static_cast<uint32_t>(s.coins)));
    b.push_back(One32(static_cast<uint32_t>(s.lives)));
    b.push_back(One32(s.backpack));
    b.push_back(One32(static_cast<uint32_t>(s.checkpoint)));
    b.push_back(One32(static_cast<uint32_t>(s.checkpointMap)));
    b.push_back(One32(static_cast<uint32_t>(s.weapon)));
    b.push_back(One16(static_cast<uint16_t>(s.secretCount)));
    b.push_back(One32(s.cheats));
    std::vector<std::string> owned;
    for (uint8_t o : s.weaponsOwned) {
        owned.emplace_back(1, static_cast<char>(o));
    }
    b.push_back(Chunks(owned.empty() ? 0 : 1, owned));
    std::vector<uint32_t> ammo(s.ammo.begin(), s.ammo.end());
    b.push_back(Words32(ammo));
    std::vector<uint32_t> keys;
    std::vector<uint32_t> remaining;
    std::vector<std::string> secrets;
    std::vector<std::string> persist;
    for (const Hub &h : s.hubs) {
        keys.push_back(h.keys);
        remaining.push_back(h.remainingKeys);
        secrets.push_back(Words32(h.secrets));
        std::vector<std::string> sectors;
        std::vector<std::string> actors;
        for (const std::string &m : h.sectorMasks) {
            sectors.push_back(Mask(m));
        }
        for (const std::string &m : h.actorMasks) {
            actors.push_back(Mask(m));
        }
        persist.push_back(Lump({Lump(sectors), Lump(actors)}));
    }
    b.push_back(Words32(keys));
    b.push_back(Words32(remaining));
    b.push_back(Lump(secrets));
    b.push_back(Lump(persist));
    return b;
}

inline std::string Write(const Save &s) { return Lump(Blocks(s)); }

}  // namespace saveWriter

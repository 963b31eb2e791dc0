/*
 * Packs the running game's state into a lump of numbered blocks, checks such lumps piece by piece,
 * and puts a checked one back into the game. Saving goes from BuildSave to a slot file, or to
 * memory for a level restart. Loading has three stages that must run in order: Request parses a
 * copy and asks for the map change, ApplySaveGame restores variables, weapons and hubs, and
 * FinishMapLoad restores the player and places the pawn once the map is there. The parser and
 * BuildSave share one block layout, so a change to either needs the same change in the other.
 */
#include "game/save/saveGame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "framework/dict.h"
#include "framework/files.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "platform/system.h"

zavSaveGames saveGames;

namespace {

// The actor type that SaveGame_FindCheckpoint insists on, so that a tid carried by some other sort
// of actor is not taken for a checkpoint.
constexpr int32_t CHECKPOINT_TYPE = 4000;

// Only a map that a hub lists: a save of an unknown map is refused.
const char *MapNameFromId(uint16_t id) {
    for (const zavHubInfo &hub : hubTable.HubInfoList()) {
        // The ids and the names are parallel lists, so the shorter one bounds the walk. With a
        // duplicate id the first hub that lists it wins. The returned text belongs to the hub
        // table.
        for (unsigned k = 0; k < hub.mapIds.Length() && k < hub.maps.Length(); k++) {
            if (hub.mapIds[k] == id) {
                return hub.maps[k].c_str();
            }
        }
    }
    return nullptr;
}

// In a level after the fade out, from the menus at once; false when a map
// change is already pending.
bool AskForMap(const char *mapName) {
    // Request calls this before it stores anything, so a refusal here leaves an earlier request
    // and its waiting save as they were.
    if (runState.PendingState() == GS_LOADMAP) {
        return false;
    }
    if (runState.GameState() == GS_LEVEL) {
        levelRules.ChangeMap(mapName);
    } else {
        hubTable.ChangeMap(mapName);
    }
    return true;
}

// The weapon's ammo counter (alternate: its second one); null when it has none.
int32_t *AmmoCounter(int weapon, bool alternate) {
    // The result points at the live counter, not at a copy: BuildSave reads through it and Apply
    // writes through it.
    ammoInfo_s *ammo = alternate ? zavPlayerWeapon::AltAmmoForIndex(weapon) : zavPlayerWeapon::AmmoForIndex(weapon);
    return ammo != nullptr ? &ammo->amount : nullptr;
}

// After a loaded map: the pawn to the checkpoint actor of currentCheckpoint.
void MoveToCheckpoint() {
    zavPuppet *pawn = levelPawn.Puppet();
    // The number comes from gamePlayer, which is why FinishMapLoad restores the player's state
    // before it calls this. If no such checkpoint is found, the pawn stays where the map load put
    // it.
    zavActor *checkpoint = SaveGame_FindCheckpoint(gamePlayer.Checkpoint());
    if (pawn != nullptr && checkpoint != nullptr) {
        pawn->PlaceAt(checkpoint->Origin(), checkpoint->Yaw(), checkpoint->Sector());
    }
}

// Where the pawn stands; false without one.
bool GetPlayerPlace(zavSavePlace &out) {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return false;
    }
    out.origin[0] = pawn->Origin().x;
    out.origin[1] = pawn->Origin().y;
    out.origin[2] = pawn->Origin().z;
    // As PlaceAt takes it: it turns the pawn half a turn from there.
    out.yaw = pawn->Yaw() - zavMath::pi;
    // A pawn without a sector is stored as -1, which PlacePlayer rejects as out of range, so it
    // too falls back to the map's start.
    out.sector = pawn->Sector() != nullptr ? world.SectorIndex(pawn->Sector()) : -1;
    return true;
}

// After a level restart's map load: the pawn back where the level began.
void PlacePlayer(const zavSavePlace &place) {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return;
    }
    // The same map again, so the index names the same sector; one outside
    // the list leaves the pawn at the map's start.
    zavSector *sector = place.sector >= 0 && static_cast<uint32_t>(place.sector) < world.NumSectors()
                            ? world.GetSector(place.sector)
                            : nullptr;
    if (sector != nullptr) {
        // The yaw goes in as GetPlayerPlace stored it, half a turn back. A pawn that faced pi/2
        // was stored as -pi/2, and the half turn in PlaceAt brings it to pi/2 again.
        pawn->PlaceAt(zavVec3(place.origin[0], place.origin[1], place.origin[2]), place.yaw, sector);
    }
}

// Records are written as little-endian byte arrays: no padding, no host
// integer layout in the file.
struct zavSaveRecord8 {
    uint8_t bytes[1];
};
struct zavSaveRecord16 {
    uint8_t bytes[2];
};
struct zavSaveRecord32 {
    uint8_t bytes[4];
};
// The parser demands exact record sizes of 1, 2 and 4 bytes, so padding in one of these types must
// stop the build.
static_assert(sizeof(zavSaveRecord8) == 1, "1-byte save record");
static_assert(sizeof(zavSaveRecord16) == 2, "2-byte save record");
static_assert(sizeof(zavSaveRecord32) == 4, "4-byte save record");

// The low byte goes first: 0x1234 is stored as 0x34, 0x12, and Read16 puts it together again as
// 0x34 | (0x12 << 8).
zavSaveRecord16 Record16(uint16_t v) { return {{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}}; }

zavSaveRecord32 Record32(uint32_t v) {
    return {{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
             static_cast<uint8_t>(v >> 24)}};
}

uint16_t Read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t *p) {
    // Widened to unsigned before the shift, since a byte of 128 or more shifted left by 24 does
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// --- Writing ---

// Collects blocks; remembers when memory ran out anywhere.
class zavSaveBuilder {
public:
    // Starts true and is only ever cleared, so BuildSave can run through its steps without testing
    // them and look at the result once at the end.
    bool ok = true;

    void Add(zavLumpFile &lump, const void *data, int size) {
        static const uint8_t none = 0;
        // An empty block still gets a real address, whatever GetData left in the pointer; the size
        // passed stays 0, so the extra byte is not stored.
        if (lump.AddBlock(size > 0 ? data : &none, size) < 0) {
            ok = false;
        }
    }
    void AddChunks(zavLumpFile &lump, zavChunkFile &chunks) {
        void *data = nullptr;
        int size = 0;
        // Takes the bytes as they stand now, so the chunk file must have received its last record
        // before this is called.
        chunks.GetData(data, size);
        Add(lump, data, size);
    }
    void AddLump(zavLumpFile &lump, const zavLumpFile &nested) {
        void *data = nullptr;
        int size = 0;
        nested.GetData(data, size);
        Add(lump, data, size);
    }
    void Record(zavChunkFile &chunks, const void *data, int size) {
        // A chunk file has one record size for its whole content, so calls for the same file must
        // pass the same size.
        if (chunks.AddChunk(data, size) < 0) {
            ok = false;
        }
    }
    // A chunk file of one record.
    template <typename R>
    void One(zavLumpFile &lump, const R &record) {
        zavChunkFile chunks;
        chunks.Create();
        Record(chunks, record.bytes, sizeof(record.bytes));
        AddChunks(lump, chunks);
    }
    // A string block: one record of the text and its terminating zero.
    void String(zavLumpFile &lump, const char *text, int length) {
        // The buffer is one byte longer than the text and filled with zeros, so the copy leaves
        // the terminator in place even when the source has none within length. "abc" becomes one
        // record of 4 bytes, and an empty text one record of a single zero.
        std::vector<uint8_t> bytes(static_cast<size_t>(length) + 1, 0);
        std::memcpy(bytes.data(), text, static_cast<size_t>(length));
        zavChunkFile chunks;
        chunks.Create();
        Record(chunks, bytes.data(), length + 1);
        AddChunks(lump, chunks);
    }
    // Chunk file of the mask's bytes; no records for an empty mask.
    void Mask(zavLumpFile &lump, const zavBitMask &mask) {
        zavChunkFile chunks;
        chunks.Create();
        // One record per mask byte lets the parser learn the mask's length from the record count
        // alone; ParseMasks relies on this when it compares lengths.
        for (unsigned i = 0; i < mask.Size(); i++) {
            Record(chunks, mask.Mask() + i, 1);
        }
        AddChunks(lump, chunks);
    }
};

// --- Reading ---

// Reads the pieces of an outside save; the first failure says what and why.
class zavSaveParser {
public:
    // Stays empty until a check fails. The callers stop at the first false, so later checks don't
    // replace the reason.
    zavStr why;

    // Returns false so that a check can report and leave in one statement. The text is cut at 255
    // characters. The format is argument 2 because the object itself counts as the first.
    bool Fail(const char *fmt, ...) ZAV_PRINTF(2, 3) {
        char text[256];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        why = text;
        return false;
    }

    bool Lump(uint8_t *data, int size, zavLumpFile &out, const char *what) {
        const char *reason = nullptr;
        // The block table is checked before the lump is used, since its sizes come from the file.
        // Afterwards out looks into data rather than owning it, so the buffer must outlive out and
        // the lumps nested in it.
        if (!zavLumpFile::Validate(data, size, &reason)) {
            return Fail("%s: not a lump (%s)", what, reason);
        }
        out.SetData(data);
        return true;
    }

    bool Count(const zavLumpFile &lump, int expected, const char *what) {
        // Callers go on to fetch blocks by fixed numbers, so the exact count is what makes those
        // numbers valid.
        if (lump.GetBlockCount() != expected) {
            return Fail("%s: %i blocks, expected %i", what, lump.GetBlockCount(), expected);
        }
        return true;
    }

    // Block of a checked lump as a nested lump.
    bool SubLump(const zavLumpFile &parent, int block, zavLumpFile &out, const char *what) {
        return Lump(parent.GetBlock(block), parent.GetBlockSize(block), out, what);
    }

    // Block of a checked lump as a chunk file of count records (-1: any) of
    // recordSize bytes each (any size when there are none).
    bool Chunks(const zavLumpFile &parent, int block, zavChunkFile &out, int count, int recordSize, const char *what) {
        uint8_t *data = parent.GetBlock(block);
        const int size = parent.GetBlockSize(block);
        const char *reason = nullptr;
        if (!zavChunkFile::Validate(data, size, &reason)) {
            return Fail("%s: not a chunk file (%s)", what, reason);
        }
        out.SetData(data);
        const int n = out.GetChunkCount();
        // With the count and the record size both settled here, callers can fetch each record
        // below count and read recordSize bytes from it without further tests.
        if (count >= 0 && n != count) {
            return Fail("%s: %i records, expected %i", what, n, count);
        }
        if (n > 0 && out.GetChunkSize() != recordSize) {
            return Fail("%s: records of %i bytes, expected %i", what, out.GetChunkSize(), recordSize);
        }
        return true;
    }

    bool One16(const zavLumpFile &lump, int block, uint16_t &out, const char *what) {
        zavChunkFile chunks;
        if (!Chunks(lump, block, chunks, 1, 2, what)) {
            return false;
        }
        // Exactly one record of 2 bytes is certain at this point, which is what Read16 reads.
        out = Read16(chunks.GetChunk(0));
        return true;
    }

    bool One32(const zavLumpFile &lump, int block, uint32_t &out, const char *what) {
        zavChunkFile chunks;
        if (!Chunks(lump, block, chunks, 1, 4, what)) {
            return false;
        }
        out = Read32(chunks.GetChunk(0));
        return true;
    }

    // A string block: one record ending in its zero byte.
    bool String(const zavLumpFile &lump, int block, zavStr &out, const char *what) {
        zavChunkFile chunks;
        // Chunks can't be used for this block: it wants a record size known beforehand, and a
        // string's record is as long as its text.
        uint8_t *data = lump.GetBlock(block);
        const char *reason = nullptr;
        if (!zavChunkFile::Validate(data, lump.GetBlockSize(block), &reason)) {
            return Fail("%s: not a chunk file (%s)", what, reason);
        }
        chunks.SetData(data);
        if (chunks.GetChunkCount() != 1 || chunks.GetChunkSize() < 1) {
            return Fail("%s: not a string", what);
        }
        const char *text = reinterpret_cast<const char *>(chunks.GetChunk(0));
        // The last byte is reserved for the terminator: a 4-byte record has length 3, and text[3]
        // must be zero. Chunk sizes below 1 were refused above, so length is never negative.
        const int length = chunks.GetChunkSize() - 1;
        if (text[length] != 0) {
            return Fail("%s: string without its end", what);
        }
        // A zero before the last byte ends the string early: the bytes 'a', 0, 'c', 0 give "a".
        out.Assign(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
        return true;
    }
};

// The whole save as a checked lump of 23 blocks.
bool ParseOuter(zavSaveParser &p, uint8_t *data, int size, zavLumpFile &lump) {
    if (data == nullptr || size < 1) {
        return p.Fail("empty file");
    }
    // The count comes after the lump check and before any block is fetched, so the parsers that
    // follow can use the SAVE_BLOCK_ numbers without testing them.
    return p.Lump(data, size, lump, "file") && p.Count(lump, SAVE_NUM_BLOCKS, "file");
}

bool ParseGameVariables(zavSaveParser &p, const zavLumpFile &lump, zavSaveGameData &out) {
    zavLumpFile buckets;
    if (!p.SubLump(lump, SAVE_BLOCK_GAMEVARS, buckets, "game variables")) {
        return false;
    }
    // BuildSave leaves out empty buckets, so b need not be the bucket's number in the running
    // dictionary. That does no harm, because the pairs end up in one flat list and Apply looks
    // them up by key.
    for (int b = 0; b < buckets.GetBlockCount(); b++) {
        zavLumpFile pairs;
        char what[64];
        std::snprintf(what, sizeof(what), "game variables, bucket %i", b);
        if (!p.SubLump(buckets, b, pairs, what)) {
            return false;
        }
        // Keys and values alternate. With 5 blocks the loop would reach k = 4 and ask for a value
        // in block 5, which does not exist.
        if (pairs.GetBlockCount() % 2 != 0) {
            return p.Fail("%s: a key without its value", what);
        }
        for (int k = 0; k < pairs.GetBlockCount(); k += 2) {
            zavStr key;
            zavStr value;
            if (!p.String(pairs, k, key, what) || !p.String(pairs, k + 1, value, what)) {
                return false;
            }
            out.gameVariables.Push({key, value});
        }
    }
    return true;
}

bool ParsePlayer(zavSaveParser &p, const zavLumpFile &lump, zavSavePlayerState &out) {
    uint16_t health, extraHealth, armor, secretCount;
    uint32_t coins, lives, backpack, checkpoint, checkpointMap, weapon;
    // The values go to locals first, so a bad block leaves out untouched. Apply does not use the
    // result: FinishMapLoad hands the lump itself to RestoreSavedState, and reading the blocks
    // here proves them well formed before a map change is asked for.
    if (!p.One16(lump, SAVE_BLOCK_HEALTH, health, "health") ||
        !p.One16(lump, SAVE_BLOCK_EXTRAHEALTH, extraHealth, "extraHealth") ||
        !p.One16(lump, SAVE_BLOCK_ARMOR, armor, "armor") || !p.One32(lump, SAVE_BLOCK_COINS, coins, "coins") ||
        !p.One32(lump, SAVE_BLOCK_LIVES, lives, "lives") ||
        !p.One32(lump, SAVE_BLOCK_BACKPACK, backpack, "bBackpack") ||
        !p.One32(lump, SAVE_BLOCK_CHECKPOINT, checkpoint, "currentCheckpoint") ||
        !p.One32(lump, SAVE_BLOCK_CHECKPOINTMAP, checkpointMap, "currentCheckpointMap") ||
        !p.One32(lump, SAVE_BLOCK_WEAPON, weapon, "currentWeapon") ||
        !p.One16(lump, SAVE_BLOCK_SECRETCOUNT, secretCount, "secretCount")) {
        return false;
    }
    // The casts bring back the sign that BuildSave's unsigned records dropped: -5 is stored as
    // 65531 and becomes -5 again as int16_t.
    out.health = static_cast<int16_t>(health);
    out.extraHealth = static_cast<int16_t>(extraHealth);
    out.armor = static_cast<int16_t>(armor);
    out.secretCount = static_cast<int16_t>(secretCount);
    out.coins = static_cast<int32_t>(coins);
    out.lives = static_cast<int32_t>(lives);
    out.backpack = backpack != 0;
    out.currentCheckpoint = static_cast<int32_t>(checkpoint);
    out.currentCheckpointMap = static_cast<int32_t>(checkpointMap);
    out.currentWeapon = static_cast<int32_t>(weapon);
    return true;
}

// Only the first byte of the record counts.
bool ParseCheats(zavSaveParser &p, const zavLumpFile &lump, zavSaveGameData &out) {
    zavChunkFile cheats;
    if (!p.Chunks(lump, SAVE_BLOCK_CHEATS, cheats, 1, 4, "cheats used")) {
        return false;
    }
    // BuildSave writes the flag as a 32-bit 1, low byte first, so the 1 lands in byte 0.
    out.cheatsUsed = cheats.GetChunk(0)[0] != 0;
    return true;
}

bool ParseWeapons(zavSaveParser &p, const zavLumpFile &lump, int numWeapons, zavSaveGameData &out) {
    zavChunkFile owned;
    zavChunkFile ammo;
    // The counts come from the running game, so a save made with another number of weapons is
    // refused instead of being applied to the wrong ones.
    if (!p.Chunks(lump, SAVE_BLOCK_WEAPONS, owned, numWeapons, 1, "dl_weapons (one per weapon of the game)") ||
        !p.Chunks(lump, SAVE_BLOCK_AMMO, ammo, 2 * numWeapons, 4, "dl_ammo (two per weapon of the game)")) {
        return false;
    }
    for (int i = 0; i < numWeapons; i++) {
        out.weaponsOwned.Push(owned.GetChunk(i)[0] != 0);
        // The counters are interleaved: weapon 3 has its first at record 6 and its alternate at
        // record 7. BuildSave writes them in this order and Apply indexes them the same way.
        out.ammo.Push(static_cast<int32_t>(Read32(ammo.GetChunk(2 * i))));
        out.ammo.Push(static_cast<int32_t>(Read32(ammo.GetChunk(2 * i + 1))));
    }
    return true;
}

// One hub's il_sectors or il_actors: a mask per persistent record, each no
// longer than a mask that already has its bytes.
bool ParseMasks(zavSaveParser &p, const zavLumpFile &lump, int block, const zavHubInfo &hub, bool actors,
                zavArray<zavArray<uint8_t>> &out, const char *what) {
    zavLumpFile masks;
    if (!p.SubLump(lump, block, masks, what) || !p.Count(masks, static_cast<int>(hub.numPersistData), what)) {
        return false;
    }
    for (uint32_t k = 0; k < hub.numPersistData; k++) {
        zavChunkFile bytes;
        if (!p.Chunks(masks, static_cast<int>(k), bytes, -1, 1, what)) {
            return false;
        }
        const zavBitMask &mask = actors ? hub.persistData[k].actorMask : hub.persistData[k].sectorMask;
        const int n = bytes.GetChunkCount();
        // The saved mask may be shorter than the running one but not longer: against 8 bytes, 0 to
        // 8 are accepted and 9 refused. A mask of size 0 has no bytes to compare with yet, so the
        // saved length is taken as it is.
        if (mask.Size() > 0 && static_cast<unsigned>(n) > mask.Size()) {
            return p.Fail("%s: mask %u of %i bytes, the map's has %u", what, k, n, mask.Size());
        }
        zavArray<uint8_t> copy;
        copy.Resize(static_cast<unsigned>(n));
        for (int i = 0; i < n; i++) {
            copy[static_cast<unsigned>(i)] = bytes.GetChunk(i)[0];
        }
        out.Push(std::move(copy));
    }
    return true;
}

bool ParseHubs(zavSaveParser &p, const zavLumpFile &lump, const zavArray<zavHubInfo> *hubList, zavSaveGameData &out) {
    // Static so that the reference below stays valid. A null hub list counts as no hubs, and then
    // the save must hold no hub records either.
    static const zavArray<zavHubInfo> s_none;
    const zavArray<zavHubInfo> &hubs = hubList != nullptr ? *hubList : s_none;
    const int numHubs = static_cast<int>(hubs.Length());
    zavChunkFile keys;
    zavChunkFile remaining;
    zavLumpFile secrets;
    zavLumpFile persist;
    if (!p.Chunks(lump, SAVE_BLOCK_KEYS, keys, numHubs, 4, "dl_keys (one per hub of the game)") ||
        !p.Chunks(lump, SAVE_BLOCK_REMAININGKEYS, remaining, numHubs, 4,
                  "dl_remainingKeys (one per hub of the game)") ||
        !p.SubLump(lump, SAVE_BLOCK_SECRETS, secrets, "il_mapSecrets") ||
        !p.Count(secrets, numHubs, "il_mapSecrets (one per hub of the game)") ||
        !p.SubLump(lump, SAVE_BLOCK_PERSIST, persist, "il_mapPersistData") ||
        !p.Count(persist, numHubs, "il_mapPersistData (one per hub of the game)")) {
        return false;
    }
    // Sized once before the loop, so the reference to the current hub stays valid while its lists
    // are filled.
    out.hubs.Resize(hubs.Length());
    for (int i = 0; i < numHubs; i++) {
        const zavHubInfo &hub = hubs[static_cast<unsigned>(i)];
        zavSaveGameData::Hub &saved = out.hubs[static_cast<unsigned>(i)];
        saved.keys = static_cast<int32_t>(Read32(keys.GetChunk(i)));
        saved.remainingKeys = static_cast<int32_t>(Read32(remaining.GetChunk(i)));

        char what[96];
        std::snprintf(what, sizeof(what), "dl_secrets of hub %i", i);
        zavChunkFile words;
        // One word for each of the hub's secrets in the running game; a hub without secrets still
        // needs its own chunk file, with no records in it.
        if (!p.Chunks(secrets, i, words, static_cast<int>(hub.secrets.Length()), 4, what)) {
            return false;
        }
        for (int j = 0; j < words.GetChunkCount(); j++) {
            // The file has 32-bit words, of which the low 16 bits are kept: 65537 would come back
            // as 1.
            saved.secrets.Push(static_cast<uint16_t>(Read32(words.GetChunk(j))));
        }

        std::snprintf(what, sizeof(what), "il_mapPersistData of hub %i", i);
        zavLumpFile both;
        // Block 0 has the sector masks and block 1 the actor masks, in the order in which
        // BuildSave adds them.
        if (!p.SubLump(persist, i, both, what) || !p.Count(both, 2, what)) {
            return false;
        }
        std::snprintf(what, sizeof(what), "il_sectors of hub %i", i);
        if (!ParseMasks(p, both, 0, hub, false, saved.sectors, what)) {
            return false;
        }
        std::snprintf(what, sizeof(what), "il_actors of hub %i", i);
        if (!ParseMasks(p, both, 1, hub, true, saved.actors, what)) {
            return false;
        }
    }
    return true;
}

// The whole slot file (freed with zavFree), or size -1 and, when why is
// given, the reason.
int ReadSlot(int slot, uint8_t **data, const char **why = nullptr) {
    *data = nullptr;
    const char *name = SaveGame_FileName(slot);
    // The reason is not set on this path, so a caller that wants one must check the slot's range
    // first, as LoadGame does.
    if (name == nullptr) {
        return -1;
    }
    const int size = zavPakFile::ReadLooseFile(name, data);
    // An empty file can still come with a buffer. It is freed here so that a result of -1 goes
    // with a null pointer, and callers have nothing to free after a failure.
    if (size < 1 && *data != nullptr) {
        zavFree(*data);
        *data = nullptr;
    }
    if (why != nullptr) {
        *why = size == 0 ? "the file is empty" : "there is no such file, or it cannot be read";
    }
    return size < 1 ? -1 : size;
}

}  // namespace

const char *SaveGame_FileName(int slot) {
    // As unsigned, a negative slot turns into a huge number, so one comparison refuses both ends
    // of the range.
    if (static_cast<unsigned>(slot) >= static_cast<unsigned>(MAX_SAVE_GAMES)) {
        return nullptr;
    }
    // Slot 3 gives saves/save_03.sav. SaveGameExists builds the same file name by itself, so the
    // two patterns must change together.
    return zavStr::Format("saves/save_%02d.sav", slot);
}

zavActor *SaveGame_FindCheckpoint(int32_t tid) {
    // A negative number stands for no checkpoint and is not looked up in the world.
    if (tid < 0) {
        return nullptr;
    }
    zavActor *actor = world.GetActorByTID(tid);
    return actor != nullptr && actor->ActorType() == CHECKPOINT_TYPE ? actor : nullptr;
}

// ---------------------------------------------------------------------------

zavSaveGames::zavSaveGames() = default;

// Defaulted here because the unique_ptr members delete their lumps in it, which needs zavLumpFile
// to be a complete type.
zavSaveGames::~zavSaveGames() = default;

void zavSaveGames::CreateSaveDirectory() {
    // A save still waiting to be applied is dropped along with its request, even if the directory
    // can't be resolved or made afterwards.
    m_pSaveGameBuffer.reset();
    m_bLoadSaveGameRequested = false;
    zavStr path;
    if (!zavResolveName("saves", "zavSaveGames", &path)) {
        return;
    }
    if (!Sys_IsDirectory(path) && Sys_MakeDirectory(path) != 0) {
        sys->Warning("Couldn't create %s. No save games will be stored.\n", zavHostPath(path.c_str()).c_str());
    }
}

int zavSaveGames::SaveGameExists(int slot) {
    // The result is 1 for a file of that name, 0 for none, and -1 when the slot is out of range or
    // the directory can't be opened. The contents are not looked at; CheckSaveGame does that.
    if (static_cast<unsigned>(slot) >= static_cast<unsigned>(MAX_SAVE_GAMES)) {
        return -1;
    }
    zavDirIterator it;
    zavStr saves;
    if (!zavResolveName("saves", "zavSaveGames", &saves) || !Sys_OpenDirectory(it, saves)) {
        return -1;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "save_%02d.sav", slot);
    int found = 0;
    while (found == 0 && Sys_ReadDirectory(it)) {
        if (std::strcmp(it.m_pEntry->d_name, name) == 0) {
            found = 1;
        }
    }
    Sys_CloseDirectory(it);
    return found;
}

bool zavSaveGames::ParseSummary(uint8_t *data, int size, uint16_t &mapId, zavStr &description, zavStr &why) {
    zavSaveParser p;
    zavLumpFile lump;
    // Needs neither the weapon count nor the hub table's sizes, so a save that no longer fits the
    // running game can still be listed. On failure the map id may already have been filled in.
    const bool ok = ParseOuter(p, data, size, lump) && p.One16(lump, SAVE_BLOCK_MAPID, mapId, "map id") &&
                    p.String(lump, SAVE_BLOCK_DESCRIPTION, description, "description");
    why = p.why;
    return ok;
}

bool zavSaveGames::ReadInfo(uint8_t *data, int size, zavStr &hubTitle, zavStr &description) {
    uint16_t mapId = 0;
    // The description goes through a local so that the caller's strings change only on success. A
    // map id without a hub title still succeeds, with an empty title.
    zavStr text;
    zavStr why;
    if (!ParseSummary(data, size, mapId, text, why)) {
        return false;
    }
    const char *title = hubTable.GetHubNameFromID(mapId);
    hubTitle = title != nullptr ? title : "";
    description = text;
    return true;
}

bool zavSaveGames::GetSaveGameInfo(int slot, zavStr &hubTitle, zavStr &description) {
    uint8_t *data = nullptr;
    const int size = ReadSlot(slot, &data);
    if (size < 1) {
        return false;
    }
    const bool ok = ReadInfo(data, size, hubTitle, description);
    zavFree(data);
    return ok;
}

bool zavSaveGames::BuildSave(zavLumpFile &out) {
    // Without a pawn there is no player to save; out has not been touched yet at this point.
    if (levelPawn.Puppet() == nullptr) {
        return false;
    }
    zavSavePlayerState player;
    gamePlayer.GetSavedState(player);
    zavSaveBuilder b;
    // Blocks are appended, so from here on the order of the calls is what gives each block its
    // SAVE_BLOCK_ number. Moving a call would move the data to another number.
    out.Create();

    // 0 to 4: version, description, map, reserved, ticks.
    zavChunkFile version;
    version.Create();
    const zavSaveRecord32 major = Record32(SAVE_VERSION_MAJOR);
    const zavSaveRecord32 minor = Record32(SAVE_VERSION_MINOR);
    b.Record(version, major.bytes, 4);
    b.Record(version, minor.bytes, 4);
    b.AddChunks(out, version);

    zavLocalTime now = {};
    sys->GetLocalTime(now);
    // The length is bounded by the array, so a time text that fills it without a terminator is
    // still read within its limits.
    b.String(out, now.text, static_cast<int>(strnlen(now.text, sizeof(now.text))));
    b.One(out, Record16(hubTable.CurrentMapId()));
    b.One(out, Record32(0));
    b.One(out, Record32(static_cast<uint32_t>(levelState.Ticks())));

    // 5: game variables, one nested lump per non-empty bucket.
    zavLumpFile variables;
    variables.Create();
    const zavDict &dict = runState.GameVariables();
    for (unsigned i = 0; i < dict.BucketCount(); i++) {
        const zavArray<zavKeyValue> &bucket = dict.Bucket(i);
        if (bucket.Length() == 0) {
            continue;
        }
        zavLumpFile pairs;
        pairs.Create();
        for (unsigned k = 0; k < bucket.Length(); k++) {
            b.String(pairs, bucket[k].key.c_str(), bucket[k].key.Length());
            b.String(pairs, bucket[k].value.c_str(), bucket[k].value.Length());
        }
        b.AddLump(variables, pairs);
    }
    b.AddLump(out, variables);

    // 6 to 16: the player and the cheats-used flag.
    b.One(out, Record16(static_cast<uint16_t>(player.health)));
    b.One(out, Record16(static_cast<uint16_t>(player.extraHealth)));
    b.One(out, Record16(static_cast<uint16_t>(player.armor)));
    b.One(out, Record32(static_cast<uint32_t>(player.coins)));
    b.One(out, Record32(static_cast<uint32_t>(player.lives)));
    b.One(out, Record32(player.backpack ? 1u : 0u));
    b.One(out, Record32(static_cast<uint32_t>(player.currentCheckpoint)));
    b.One(out, Record32(static_cast<uint32_t>(player.currentCheckpointMap)));
    b.One(out, Record32(static_cast<uint32_t>(player.currentWeapon)));
    b.One(out, Record16(static_cast<uint16_t>(player.secretCount)));
    b.One(out, Record32(runState.CheatsUsed() ? 1u : 0u));

    // 17, 18: weapons and their two counters.
    const int numWeapons = gamePlayer.NumWeapons() > 0 ? gamePlayer.NumWeapons() : 0;
    zavChunkFile owned;
    zavChunkFile ammo;
    owned.Create();
    ammo.Create();
    for (int i = 0; i < numWeapons; i++) {
        const zavSaveRecord8 flag = {{static_cast<uint8_t>(gamePlayer.HasWeapon(i) ? 1 : 0)}};
        b.Record(owned, flag.bytes, 1);
        for (int alt = 0; alt < 2; alt++) {
            const int32_t *counter = AmmoCounter(i, alt != 0);
            // A missing counter is written as 0 and not skipped, because the parser expects two
            // records per weapon and finds them by position.
            const zavSaveRecord32 count = Record32(counter != nullptr ? static_cast<uint32_t>(*counter) : 0u);
            b.Record(ammo, count.bytes, 4);
        }
    }
    b.AddChunks(out, owned);
    b.AddChunks(out, ammo);

    // 19 to 22: per hub.
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    zavChunkFile keys;
    zavChunkFile remaining;
    keys.Create();
    remaining.Create();
    zavLumpFile secrets;
    zavLumpFile persist;
    secrets.Create();
    persist.Create();
    for (const zavHubInfo &hub : hubs) {
        const zavSaveRecord32 bits = Record32(static_cast<uint32_t>(hub.keyBits));
        const zavSaveRecord32 left = Record32(static_cast<uint32_t>(hub.remainingKeys));
        b.Record(keys, bits.bytes, 4);
        b.Record(remaining, left.bytes, 4);

        // Made for each hub, with or without secrets, so that block i of the secrets lump belongs
        // to hub i.
        zavChunkFile words;
        words.Create();
        for (unsigned j = 0; j < hub.secrets.Length(); j++) {
            const zavSaveRecord32 word = Record32(hub.secrets[j]);
            b.Record(words, word.bytes, 4);
        }
        b.AddChunks(secrets, words);

        zavLumpFile sectors;
        zavLumpFile actors;
        sectors.Create();
        actors.Create();
        // Both lumps get a block for each k, even for an empty mask, which keeps them at the
        // numPersistData blocks that ParseMasks counts.
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            b.Mask(sectors, hub.persistData[k].sectorMask);
            b.Mask(actors, hub.persistData[k].actorMask);
        }
        zavLumpFile both;
        both.Create();
        b.AddLump(both, sectors);
        b.AddLump(both, actors);
        b.AddLump(persist, both);
    }
    b.AddChunks(out, keys);
    b.AddChunks(out, remaining);
    b.AddLump(out, secrets);
    b.AddLump(out, persist);
    // The count is checked only when no addition failed, since a failed one leaves its block out
    // and b.ok already reports that.
    zavCheck(!b.ok || out.GetBlockCount() == SAVE_NUM_BLOCKS);
    return b.ok;
}

bool zavSaveGames::SaveGame(int slot) {
    const char *fileName = SaveGame_FileName(slot);
    if (fileName == nullptr) {
        return false;
    }
    // An own copy, so the name does not depend on how long the formatted text stays valid while
    // the save is being built and written.
    const zavStr name(fileName);
    zavLumpFile lump;
    // The save is built in full before the file is touched, so a failure here leaves the slot's
    // old file alone.
    if (!BuildSave(lump)) {
        sys->Warning("zavSaveGames::SaveGame: nothing to save in slot %i\n", slot);
        return false;
    }
    // What a save writes a load must read: a save past the read cap is not
    // written, and the slot keeps the save it had.
    const int64_t cap = zavPakFile::SizeLimit(name.c_str());
    if (lump.GetSize() > cap) {
        sys->Warning(
            "zavSaveGames::SaveGame: %s not written: the save would be %d bytes, more than the %lld a save "
            "may have to be loaded; the slot keeps its old save\n",
            name.c_str(), lump.GetSize(), static_cast<long long>(cap));
        return false;
    }
    if (!lump.WriteFile(name.c_str())) {
        sys->Warning("zavSaveGames::SaveGame: couldn't write %s\n", zavHostPath(name.c_str()).c_str());
        return false;
    }
    return true;
}

bool zavSaveGames::Parse(uint8_t *data, int size, int numWeapons, const zavArray<zavHubInfo> *hubs,
                         zavSaveGameData &out, zavStr &why) {
    // Starts from empty, since the parsers append to the lists in out. After a failure out may
    // hold the parts read before the bad one, so it is meant for use only when the result is true.
    out = zavSaveGameData();
    zavSaveParser p;
    zavLumpFile lump;
    const bool ok = ParseOuter(p, data, size, lump) && p.One16(lump, SAVE_BLOCK_MAPID, out.mapId, "map id") &&
                    p.String(lump, SAVE_BLOCK_DESCRIPTION, out.description, "description") &&
                    ParseGameVariables(p, lump, out) && ParsePlayer(p, lump, out.player) && ParseCheats(p, lump, out) &&
                    ParseWeapons(p, lump, numWeapons > 0 ? numWeapons : 0, out) && ParseHubs(p, lump, hubs, out);
    why = p.why;
    return ok;
}

int zavSaveGames::CheckBuffer(uint8_t *data, int size) {
    // The results are -1 for no data, -2 for a save that is damaged or does not fit the running
    // game, 0 for one that fits but has another version or a bad version block, and 1 for a match.
    if (data == nullptr || size < 1) {
        return -1;
    }
    zavSaveParser p;
    zavLumpFile lump;
    // Parse opens the same data again with its own lump; this one is needed for the version block,
    // which Parse does not read.
    if (!ParseOuter(p, data, size, lump)) {
        return -2;
    }
    // The rest must fit the running game, or the load would refuse it.
    zavSaveGameData save;
    zavStr why;
    if (!Parse(data, size, gamePlayer.NumWeapons(), &hubTable.HubInfoList(), save, why)) {
        return -2;
    }
    zavChunkFile version;
    if (!p.Chunks(lump, SAVE_BLOCK_VERSION, version, 2, 4, "version")) {
        return 0;
    }
    const int32_t major = static_cast<int32_t>(Read32(version.GetChunk(0)));
    const int32_t minor = static_cast<int32_t>(Read32(version.GetChunk(1)));
    return major == SAVE_VERSION_MAJOR && minor == SAVE_VERSION_MINOR ? 1 : 0;
}

int zavSaveGames::CheckSaveGame(int slot) {
    uint8_t *data = nullptr;
    const int size = ReadSlot(slot, &data);
    if (size < 1) {
        return -1;
    }
    // The slot file may be readable and still yield -2 or 0 here; -1 for a missing or empty file
    // was returned above.
    const int result = CheckBuffer(data, size);
    zavFree(data);
    return result;
}

bool zavSaveGames::LoadBuffer(const uint8_t *data, int size, const char *name) {
    // The null map name makes Request take the map from the save's id, and true clears the cheat
    // flags; RestartLevel passes the opposite of both.
    return Request(data, size, name, nullptr, true);
}

bool zavSaveGames::Request(const uint8_t *data, int size, const char *name, const char *mapName, bool clearCheats) {
    if (data == nullptr || size < 1) {
        return false;
    }
    // Parse wants writable bytes and the caller's are const, so the work is done on a copy. The
    // lumps that look into it must not outlive this function.
    std::vector<uint8_t> bytes(data, data + size);
    zavSaveGameData save;
    zavStr why;
    if (!Parse(bytes.data(), size, gamePlayer.NumWeapons(), &hubTable.HubInfoList(), save, why)) {
        sys->Warning("zavSaveGames::LoadGame: %s can't be loaded: %s\n", name, why.c_str());
        return false;
    }
    // An owned copy: the caller's buffer goes away, the save stays until the map load.
    zavLumpFile view;
    view.SetData(bytes.data());
    std::unique_ptr<zavLumpFile> copy(new zavLumpFile);
    copy->Copy(view);

    // A save names its map by id; a level restart names the map it keeps.
    const bool fromSave = mapName == nullptr;
    if (fromSave) {
        mapName = MapNameFromId(save.mapId);
    }
    // Reached with null when no hub lists the save's map id. This is tested before the map change
    // is asked for, because afterwards the change could no longer be refused.
    if (mapName == nullptr || mapName[0] == 0) {
        sys->Warning("zavSaveGames::LoadGame: %s can't be loaded: no map with id %i\n", name, save.mapId);
        return false;
    }
    // The last step that can refuse. The members below change only after it succeeds, so a failed
    // request leaves no half-made state behind.
    if (!AskForMap(mapName)) {
        sys->Warning("zavSaveGames::LoadGame: a map change is already under way\n");
        return false;
    }
    m_pSaveGameBuffer = std::move(copy);
    m_pendingName = name;
    m_bLoadSaveGameRequested = true;
    // Cleared so that loading a slot after a restart request goes to the checkpoint and not to the
    // restart's place. RestartLevel sets it again once this has returned.
    m_bRestartPlace = false;
    if (clearCheats) {
        runState.SetCheatFlags(0);
    }
    if (fromSave) {
        hubTable.SetGameStartMapOfSave(save.mapId);
    }
    return true;
}

bool zavSaveGames::LoadGame(int slot) {
    // Checked before the name is made, because SaveGame_FileName returns null for such a slot and
    // ReadSlot would give no reason for the warning.
    if (static_cast<unsigned>(slot) >= static_cast<unsigned>(MAX_SAVE_GAMES)) {
        return false;
    }
    const zavStr name(SaveGame_FileName(slot));
    uint8_t *data = nullptr;
    const char *why = nullptr;
    const int size = ReadSlot(slot, &data, &why);
    if (size < 1) {
        sys->Warning("zavSaveGames::LoadGame: %s can't be loaded: %s\n", name.c_str(), why);
        return false;
    }
    const bool ok = LoadBuffer(data, size, name.c_str());
    zavFree(data);
    return ok;
}

void zavSaveGames::Apply(const zavSaveGameData &save) {
    // Hub records are cleared first, so nothing from the game in progress is left beneath what
    // RestoreHub writes further down.
    ResetHubPersistentData();

    zavDict &dict = runState.GameVariables();
    for (const auto &pair : save.gameVariables) {
        // Only variables the running game already has are set; a name found in the save alone is
        // skipped. A variable missing from the save keeps its present value.
        if (dict.Find(pair.first) != nullptr) {
            dict.SetValue(pair.first, pair.second);
        }
    }

    if (!save.cheatsUsed) {
        runState.SetCheatsUsed(false);
    } else if (!runState.CheatsUsed()) {
        // The warning comes only when the flag turns on, so loading one cheated save after another
        // does not repeat it.
        sys->Warning("Cheats have been enabled. All achievements will be disabled.\n");
        runState.SetCheatsUsed(true);
    }

    for (unsigned i = 0; i < save.weaponsOwned.Length(); i++) {
        const int weapon = static_cast<int>(i);
        gamePlayer.SetWeaponOwned(weapon, save.weaponsOwned[i] != 0);
        for (int alt = 0; alt < 2; alt++) {
            // A weapon without this counter skips the saved value. What is stored is the low 16
            // bits taken as signed: 500 stays 500, while 70000 becomes 70000 - 65536 = 4464.
            if (int32_t *counter = AmmoCounter(weapon, alt != 0)) {
                *counter = static_cast<int16_t>(static_cast<uint16_t>(save.ammo[2 * i + static_cast<unsigned>(alt)]));
            }
        }
    }

    for (unsigned i = 0; i < save.hubs.Length(); i++) {
        const zavSaveGameData::Hub &saved = save.hubs[i];
        // The index alone pairs a saved hub with a running one; Parse has made sure that both
        // lists have the same length.
        hubTable.RestoreHub(i, saved.keys, saved.remainingKeys, saved.secrets, saved.sectors, saved.actors);
    }
}

void zavSaveGames::ApplySaveGame() {
    // A map load after a failed one finds the request still set but the
    // save already applied.
    if (!m_pSaveGameBuffer) {
        return;
    }
    // Taking the buffer out empties the member, so a second call returns at the test above and the
    // save is not applied twice.
    std::unique_ptr<zavLumpFile> buffer = std::move(m_pSaveGameBuffer);
    void *data = nullptr;
    int size = 0;
    buffer->GetData(data, size);
    zavSaveGameData save;
    zavStr why;
    // Checked at the request already; the game's tables may have changed since.
    if (!Parse(static_cast<uint8_t *>(data), size, gamePlayer.NumWeapons(), &hubTable.HubInfoList(), save, why)) {
        sys->Warning("zavSaveGames::ApplySaveGame: %s can't be loaded: %s\n", m_pendingName.c_str(), why.c_str());
        // With the request withdrawn, FinishMapLoad leaves the player and the pawn as the map load
        // made them.
        m_bLoadSaveGameRequested = false;
        return;
    }
    Apply(save);
    // The same lump is kept for the second stage, because the player's state is restored only
    // after the map has loaded.
    m_pPlayerState = std::move(buffer);
}

void zavSaveGames::FinishMapLoad(bool loaded) {
    // A failed load changes nothing here: the request and the player's state stay, so the next map
    // load that succeeds can finish the job, unless CancelLoad comes first.
    if (!loaded || !m_bLoadSaveGameRequested) {
        return;
    }
    // Has to come before the pawn is placed, as MoveToCheckpoint asks gamePlayer for the
    // checkpoint.
    if (m_pPlayerState) {
        gamePlayer.RestoreSavedState(*m_pPlayerState);
        m_pPlayerState.reset();
    }
    if (m_bRestartPlace) {
        PlacePlayer(m_restartPlace);
    } else {
        MoveToCheckpoint();
    }
    m_bLoadSaveGameRequested = false;
    m_bRestartPlace = false;
}

void zavSaveGames::CancelLoad() {
    // Drops the save in whichever stage it is, before or after ApplySaveGame. The kept level start
    // is left alone, so RestartLevel still works afterwards.
    m_pSaveGameBuffer.reset();
    m_pPlayerState.reset();
    m_bLoadSaveGameRequested = false;
    m_bRestartPlace = false;
}

void zavSaveGames::KeepLevelStart(const char *mapName) {
    // Cleared before anything can fail, so a failure leaves no level start at all instead of that
    // of an earlier level.
    m_levelStart.Reset();
    m_levelStartMap.Clear();
    zavLumpFile lump;
    zavSavePlace place;
    if (mapName == nullptr || mapName[0] == 0 || !GetPlayerPlace(place) || !BuildSave(lump)) {
        return;
    }
    void *data = nullptr;
    int size = 0;
    lump.GetData(data, size);
    if (data == nullptr || size < 1) {
        return;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // A length above 0 is what tells RestartLevel that a start is kept, so the bytes are stored
    // only after the place and the save were both obtained.
    m_levelStart.Resize(static_cast<unsigned>(size));
    std::memcpy(m_levelStart.Data(), bytes, static_cast<size_t>(size));
    m_levelStartMap = mapName;
    m_levelStartPlace = place;
}

bool zavSaveGames::RestartLevel() {
    if (m_levelStart.Length() == 0) {
        return false;
    }
    // Copies: the request may replace what is kept before it returns.
    const zavArray<uint8_t> bytes = m_levelStart;
    const zavStr map = m_levelStartMap;
    const zavSavePlace place = m_levelStartPlace;
    // The map is given by name, so the id in the save is not looked up and the game's start map is
    // not set. The false keeps the cheat flags through a restart.
    if (!Request(bytes.Data(), static_cast<int>(bytes.Length()), "the level's start", map.c_str(), false)) {
        return false;
    }
    // Must follow Request, which clears this flag. It makes FinishMapLoad put the pawn at the kept
    // place instead of at a checkpoint.
    m_bRestartPlace = true;
    m_restartPlace = place;
    return true;
}

void zavSaveGames::ResetHubPersistentData() { hubTable.ResetHubPersistence(); }

// The player's part of a save game: blocks 6 to 15 back into the player
// object, and the values the writer takes.
#include <cstring>

#include "framework/lumpFile.h"
#include "game/base/saveFormat.h"
#include "game/player/player.h"
#include "platform/system.h"

namespace {

// One block: int32 record size, int32 record count, then the value. A
// record of 1 byte is taken with its sign. False (value untouched) for a
// block too short for its record or a width other than 1, 2 or 4.
bool ReadBlockValue(const zavLumpFile &lump, int block, int32_t &value) {
    const uint8_t *p = lump.GetBlock(block);
    const int size = lump.GetBlockSize(block);
    int32_t recordSize = 0;
    int32_t count = 0;
    if (size < 8) {
        sys->Warning("zavPlayer::RestoreSavedState: block %i is too short\n", block);
        return false;
    }
    std::memcpy(&recordSize, p, 4);
    std::memcpy(&count, p + 4, 4);
    if (count < 1 || (recordSize != 1 && recordSize != 2 && recordSize != 4) || size < 8 + recordSize) {
        sys->Warning("zavPlayer::RestoreSavedState: block %i holds no value of 1, 2 or 4 bytes\n", block);
        return false;
    }
    const uint8_t *v = p + 8;
    if (recordSize == 1) {
        value = static_cast<int8_t>(v[0]);
    } else if (recordSize == 2) {
        value = static_cast<int16_t>(static_cast<uint16_t>(v[0] | (v[1] << 8)));
    } else {
        value = static_cast<int32_t>(static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) |
                                     (static_cast<uint32_t>(v[2]) << 16) | (static_cast<uint32_t>(v[3]) << 24));
    }
    return true;
}

template <typename T>
void ReadInto(const zavLumpFile &lump, int block, T &field) {
    int32_t v = 0;
    if (ReadBlockValue(lump, block, v)) {
        field = static_cast<T>(v);
    }
}

}  // namespace

void zavPlayer::RestoreSavedState(const zavLumpFile &lump) {
    ReadInto(lump, SAVE_BLOCK_HEALTH, health);
    ReadInto(lump, SAVE_BLOCK_EXTRAHEALTH, extraHealth);
    ReadInto(lump, SAVE_BLOCK_ARMOR, armor);
    ReadInto(lump, SAVE_BLOCK_COINS, coins);
    ReadInto(lump, SAVE_BLOCK_LIVES, lives);
    int32_t backpack = bBackpack ? 1 : 0;
    ReadInto(lump, SAVE_BLOCK_BACKPACK, backpack);
    bBackpack = backpack != 0;
    ReadInto(lump, SAVE_BLOCK_CHECKPOINT, currentCheckpoint);
    ReadInto(lump, SAVE_BLOCK_CHECKPOINTMAP, currentCheckpointMap);
    ReadInto(lump, SAVE_BLOCK_WEAPON, currentWeapon);
    ReadInto(lump, SAVE_BLOCK_SECRETCOUNT, secretCount);
    ResetSpiritMode();
    bEnteredSaveGameSector = true;
}

void zavPlayer::GetSavedState(zavSavePlayerState &out) const {
    out.health = health;
    out.extraHealth = extraHealth;
    out.armor = armor;
    out.secretCount = secretCount;
    out.coins = coins;
    out.lives = lives;
    out.backpack = bBackpack;
    out.currentCheckpoint = currentCheckpoint;
    out.currentCheckpointMap = currentCheckpointMap;
    out.currentWeapon = currentWeapon;
}

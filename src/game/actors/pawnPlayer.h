// zavPawnPlayer: the player as his pawn and the pickups see him: the tick's
// command, the statistics they read (health, armour, backpack, spirit time)
// and the changes they make to them, the lock that takes control away, and the calls for the
// weapon in hand and for what a pickup gives. zavPlayer, the one player
// object, derives from it and does the calls; the rooms below the player
// reach it only through a pawn's m_pPlayer, which the player object sets
// when it takes the pawn (null on a pawn no player took).
//
//   if (m_pPlayer->Locked()) { ... }         // the pawn: a cinematic, death, a script
//   m_pPlayer->HolsterWeapon();              // the pawn's death, a climb
//   if (pawn->m_pPlayer->GiveHealth(10, false)) { ... }   // a pickup
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/base/playerCmd.h"

class zavPawnPlayer {
public:
    zavPawnPlayer(const zavPawnPlayer &) = delete;
    zavPawnPlayer &operator=(const zavPawnPlayer &) = delete;

    // The weapon in hand comes up / goes down (nothing without its actor).
    virtual void RaiseWeapon() = 0;
    virtual void HolsterWeapon() = 0;
    // Into the water and out of it again: the weapon usable there, then the
    // one held before.
    virtual void SelectUnderwaterWeapon() = 0;
    virtual void RestoreLandWeapon() = 0;

    // What pickups give; whether it was taken.
    virtual bool GiveWeapon(int index, int amount) = 0;
    virtual bool GiveHealth(int amount, bool limited) = 0;
    virtual bool GiveLifeForce(int amount) = 0;
    // Armour: added with no upper limit but the field's own (saturating).
    virtual bool GiveArmor(int amount) = 0;
    virtual void StartSpiritMode(float blendOut, float seconds) = 0;

    // The statistics the pawn and the pickups read: the pawn's health as the
    // player last took it, armour, the backpack, the spirit time left.
    int16_t Health() const { return health; }
    int16_t Armor() const { return armor; }
    bool HasBackpack() const { return bBackpack; }
    float SpiritTime() const { return spiritualTime; }

    // A hit the armour takes: what it cannot hold is lost, not owed, and the
    // armour ends at nothing.
    void WearArmor(int amount) { armor = static_cast<int16_t>(amount >= armor ? 0 : armor - amount); }
    // A hit that goes past the armour (drowning): the armour is put aside for
    // it and taken back after.
    int16_t PutArmorAside() {
        const int16_t kept = armor;
        armor = 0;
        return kept;
    }
    void TakeBackArmor(int16_t kept) { armor = kept; }
    // The backpack pickup; false when it is already held.
    bool TakeBackpack() {
        if (bBackpack) {
            return false;
        }
        bBackpack = true;
        return true;
    }

    // The lock that takes control away (a cinematic, the pawn's death, a script).
    void Lock() { bLocked = true; }
    void Unlock() { bLocked = false; }
    bool Locked() const { return bLocked; }

    // The tick's command, which the game object builds from the input.
    playerCommand_s cmd{};

protected:
    int16_t health = 0;
    int16_t armor = 0;
    bool bBackpack = false;
    float spiritualTime = 0.0f;
    bool bLocked = false;

    zavPawnPlayer() = default;
    ~zavPawnPlayer() = default;
};

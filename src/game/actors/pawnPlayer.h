// zavPawnPlayer: the player as his pawn and the pickups see him: the tick's
// command, the statistics they read and change (health, armour, backpack,
// spirit time), the lock that takes control away, and the calls for the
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

    playerCommand_s cmd{};
    int16_t health = 0;
    int16_t armor = 0;
    bool bBackpack = false;
    float spiritualTime = 0.0f;

    // The lock that takes control away (a cinematic, the pawn's death, a script).
    void Lock() { bLocked = true; }
    void Unlock() { bLocked = false; }
    bool Locked() const { return bLocked; }

protected:
    bool bLocked = false;

    zavPawnPlayer() = default;
    ~zavPawnPlayer() = default;
};

// What the player object shows on the heads-up display: the armour and
// damage flashes and the weapon wheel's turn on a weapon switch. The game's
// HUD links are installed by the program's wiring; tests install a fake.
//
//   SetPlayerHudHooks(&hudLinks);
//   PlayerHudHooks()->SetDamageFlash(192);
//
// Main thread only.
#pragma once

class zavPlayerHudHooks {
public:
    virtual ~zavPlayerHudHooks() = default;
    virtual void SetArmorFlash(int value) = 0;
    virtual void SetDamageFlash(int value) = 0;
    // The weapon wheel turns toward the next (forward) or previous weapon.
    virtual void WeaponWheelTurn(bool forward) = 0;
};

void SetPlayerHudHooks(zavPlayerHudHooks *hooks);
// The installed hooks; a failed check when none are.
zavPlayerHudHooks *PlayerHudHooks();

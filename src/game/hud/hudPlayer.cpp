// What the HUD reads of the player object.
#include "game/actors/puppet.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"

// Answers the HUD's questions about a player by reading the object passed in, which may be null.
// With no object, the locked state, armour and lives come from gamePlayer, while the counts and
// the current weapon fall back to 0 and the pending weapon to -1.
bool zavHudHooksLocal::Locked(zavPlayer *player) { return player != nullptr ? player->Locked() : gamePlayer.Locked(); }

int zavHudHooksLocal::Armor(zavPlayer *player) { return player != nullptr ? player->armor : gamePlayer.armor; }

int zavHudHooksLocal::LifeForce(zavPlayer *player) { return player != nullptr ? player->coins : 0; }

int zavHudHooksLocal::Lives(zavPlayer *player) { return player != nullptr ? player->lives : gamePlayer.lives; }

int zavHudHooksLocal::CurrentWeapon(zavPlayer *player) { return player != nullptr ? player->currentWeapon : 0; }

int zavHudHooksLocal::PendingWeapon(zavPlayer *player) { return player != nullptr ? player->pendingWeapon : -1; }

int zavHudHooksLocal::NumWeaponSlots(zavPlayer *player) { return player != nullptr ? player->NumWeapons() : 0; }

// A negative index or one past the end of weaponOwned counts as not owned; the sign test must
// precede the unsigned cast.
bool zavHudHooksLocal::WeaponOwned(zavPlayer *player, int weapon) {
    return player != nullptr && weapon >= 0 && static_cast<unsigned>(weapon) < player->weaponOwned.Length() &&
           player->weaponOwned[static_cast<unsigned>(weapon)] != 0;
}

// The player is only tested for null: the ammo is looked up by weapon index alone.
ammoInfo_t *zavHudHooksLocal::WeaponAmmo(zavPlayer *player, int weapon, bool alt) {
    if (player == nullptr || weapon < 0) {
        return nullptr;
    }
    return alt ? zavPlayerWeapon::AltAmmoForIndex(weapon) : zavPlayerWeapon::AmmoForIndex(weapon);
}

#include "game/gameClasses.h"

#include "game/actors/emitter.h"
#include "game/actors/pickup.h"
#include "game/ai/ai.h"
#include "game/menu/menu.h"
#include "game/player/playerWeapon.h"

void Game_RegisterClasses() {
    zavRTTI *const classes[] = {
        &zavPickup::Type,       &zavLifeForcePickup::Type, &zavWeaponPickup::Type,   &zavAmmoPickup::Type,
        &zavHealthPickup::Type, &zavKeyPickup::Type,       &zavBackpackPickup::Type, &zavSpiritualPickup::Type,
        &zavArmorPickup::Type,  &zavPlayerWeapon::Type,    &zavEmitter::Type,        &zavAmbience::Type,
        &zavAI::Type,
    };
    for (zavRTTI *info : classes) {
        zavRTTI::Register(info);
    }
    zavMenu::FillTable();
}

#include "game/gameClasses.h"

#include "game/actors/emitter.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/effects/fx.h"
#include "game/effects/trail.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/player/playerWeapon.h"
#include "renderer/renderModel.h"

void Game_RegisterClasses() {
    // Each with its parents first: the abstract game object, world object and
    // menu widget come with their first child.
    zavRTTI *const classes[] = {
        &zavActor::Type,
        &zavPuppet::Type,
        &zavPickup::Type,
        &zavLifeForcePickup::Type,
        &zavWeaponPickup::Type,
        &zavAmmoPickup::Type,
        &zavHealthPickup::Type,
        &zavKeyPickup::Type,
        &zavBackpackPickup::Type,
        &zavSpiritualPickup::Type,
        &zavArmorPickup::Type,
        &zavPlayerWeapon::Type,
        &zavEmitter::Type,
        &zavAmbience::Type,
        &zavAI::Type,
        &zavFx::Type,
        &zavTrail::Type,
        &zavTrailEdge::Type,
        // The actors' models, made by class name as an actor's model asks.
        &zavRenderModel::Type,
        &zavRenderModelMorph::Type,
        // The menu pages and the widgets their definitions name.
        &zavMenu::Type,
        &zavMenuObjectButton::Type,
        &zavMenuObjectSlidebar::Type,
        &zavMenuObjectToggle::Type,
        &zavMenuObjectCycle::Type,
    };
    for (zavRTTI *info : classes) {
        zavRTTI::Register(info);
    }
    zavMenu::FillTable();
}

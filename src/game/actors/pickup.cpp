/*
 * Turns a touch into a gift followed by a removal. The base class does the common work: the spin,
 * the effect and Collect, which announces the pickup and takes it out of the map. Each kind
 * overrides OnTouch to get the pawn through AcceptingPawn, offer its item, and call Collect once
 * the item is handed over; a refused item stays where it is. The gift must come before Collect,
 * because Collect does not ask whether anything was given. The kinds' Spawn routines read only
 * their own keys; the shared flags and keys are set in zavPickup::Spawn.
 */
#include "game/actors/pickup.h"

#include <cmath>
#include <cstdint>

#include "framework/dict.h"
#include "game/actors/pawnPlayer.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/effects/fxManager.h"
#include "game/world/sector.h"
#include "game/world/world.h"

ZAV_LISTED_CLASS_DECLARATION(zavActor, zavPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavLifeForcePickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavWeaponPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavAmmoPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavHealthPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavKeyPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavBackpackPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavSpiritualPickup)
ZAV_LISTED_CLASS_DECLARATION(zavPickup, zavArmorPickup)

namespace {

// The run-time type test has to precede the cast, since the toucher may be any world object. Null
// comes back as null, so callers need a single test.
zavPuppet *AsPuppet(zavWorldObject *obj) {
    return obj != nullptr && obj->InstanceOf(&zavPuppet::Type) ? static_cast<zavPuppet *>(obj) : nullptr;
}

// The touching pawn's player object; without one the kinds that give it
// something refuse the touch.
zavPawnPlayer *PlayerOf(const zavPuppet *pawn) { return pawn != nullptr ? pawn->Player() : nullptr; }

}  // namespace

// --- zavPickup ---

zavPickup::zavPickup() : fxOffset(0.0f) {}

void zavPickup::Spawn() {
    m_flags &= ~static_cast<uint32_t>(AF_SOLID);
    m_flags |= AF_CANBETOUCHED;
    if (m_pSpawnRecord != nullptr) {
        m_flags |= AF_NOMOVEMENT;
    }
    if (m_pDefinition == nullptr) {
        return;
    }
    const zavDict &d = *m_pDefinition;
    d.GetString("pickup.pickupSound", pickupSound);
    d.GetString("pickup.pickupMessage", pickupMessage);
    d.GetString("pickup.fx", fx);
    d.GetFloat("pickup.fxOffset", fxOffset, 0.0f);
}

void zavPickup::Tick() {
    if (IsStale()) {
        return;
    }
    // At one degree a tick, a full turn takes 360 ticks.
    m_yaw = m_yaw + SPIN_PER_TICK;
    zavActor::Tick();

    // A hidden pickup keeps spinning and ticking; only its effect stops.
    if ((m_flags & AF_HIDDEN) != 0 || fx.Length() == 0) {
        return;
    }
    // The level's shared tick count is used, so pickups in range spawn their effects together, on
    // ticks 0, 4, 8 and so on.
    if (levelState.Ticks() % FX_TICK_INTERVAL != 0) {
        return;
    }
    if (!(m_vOrigin.DistanceSq(levelState.RenderView().origin) <= FX_RANGE_SQ)) {
        return;
    }
    const zavVec3 position(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z + fxOffset);
    fxManager.Spawn(fx, this, zavVec3(0.0f, 0.0f, 0.0f), position, m_qRotation, m_pSector, nullptr, true);
}

void zavPickup::OnTouch(zavWorldObject *toucher) { Collect(toucher); }

// Goes to Remove and not through Collect, so entering the map again brings no sound, message or
// flash.
void zavPickup::OnRestore() { Remove(); }

void zavPickup::Collect(zavWorldObject *toucher) {
    if (IsStale()) {
        return;
    }
    if (pickupSound.Length() > 0 && toucher != nullptr) {
        toucher->PlaySound(pickupSound);
    }
    if (pickupMessage.Length() > 0) {
        // With no translation object the raw key is shown as the message.
        const char *text =
            translation != nullptr ? translation->Translate(pickupMessage.c_str()) : pickupMessage.c_str();
        // A key past the language table has no text to show.
        if (text != nullptr) {
            hudEvents.AddMessage(text, MESSAGE_TICKS);
        }
    }
    world.MarkPersistentBit(m_pSpawnRecord, false);
    zavActor::OnTouch(toucher);
    m_flags &= ~static_cast<uint32_t>(AF_SOLID);
    Remove();
    hudEvents.Add(HUDEV_PICKUP_FLASH, PICKUP_FLASH);
    // The script receives this pickup after Remove has run, so Remove must leave the object usable
    // until the call returns. A toucher that is no puppet still gets the sound and flash, but no
    // script call.
    if (zavPuppet *pawn = AsPuppet(toucher)) {
        pawn->RunOnPickup(this);
    }
}

// The stale test belongs here as well as in Collect: the kinds give first and collect second, so
// with Collect's test alone a stale pickup could hand over its item again.
zavPuppet *zavPickup::AcceptingPawn(zavWorldObject *toucher) const {
    if (IsStale()) {
        return nullptr;
    }
    return AsPuppet(toucher);
}

// --- Life force ---

zavLifeForcePickup::zavLifeForcePickup() : amount(1) {}

void zavLifeForcePickup::Spawn() {
    if (m_pDefinition != nullptr) {
        m_pDefinition->GetInt("pickup.lifeforce.amount", amount, 1);
    }
}

void zavLifeForcePickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // A refusal leaves the pickup in the map for a later touch.
    if (player->GiveLifeForce(amount)) {
        Collect(toucher);
    }
}

// --- Weapon ---

zavWeaponPickup::zavWeaponPickup() : giveAmmo(0) {}

void zavWeaponPickup::Spawn() {
    if (m_pDefinition != nullptr) {
        m_pDefinition->GetString("pickup.weapon.definition", definition);
        m_pDefinition->GetInt("pickup.weapon.giveAmmo", giveAmmo, 0);
    }
}

void zavWeaponPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // The name is looked up at each touch, unlike the ammunition entry, which is found once in
    // Spawn.
    const int weapon = gameDefs.WeaponDefs().GetEntries().GetIndex(definition.c_str());
    if (player->GiveWeapon(weapon, giveAmmo)) {
        Collect(toucher);
    }
}

// --- Ammunition ---

zavAmmoPickup::zavAmmoPickup() : ammo(nullptr), amount(1) {}

void zavAmmoPickup::Spawn() {
    if (m_pDefinition == nullptr) {
        return;
    }
    zavStr name;
    // If the key is absent, ammo stays null and OnTouch ignores every touch.
    if (m_pDefinition->GetString("pickup.ammo.definition", name)) {
        ammo = gameDefs.FindAmmo(name.c_str());
    }
    m_pDefinition->GetInt("pickup.ammo.amount", amount, 1);
}

void zavAmmoPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr || ammo == nullptr) {
        return;
    }
    // The backpack only picks which of the entry's two limits applies.
    const int64_t limit = player->HasBackpack() ? ammo->maxBackpack : ammo->max;
    // A full pool refuses the pickup, which stays in the map.
    if (ammo->amount >= limit) {
        return;
    }
    // Summed wide: amounts come from definitions.
    const int64_t sum = static_cast<int64_t>(ammo->amount) + amount;
    // With a limit of 50, a pool of 45 and an amount of 10, the sum 55 is cut to 50. The 5 left
    // over are lost, since the whole pickup is collected. The write goes straight to the shared
    // ammunition entry, not through the player object.
    ammo->amount = static_cast<int32_t>(sum > limit ? limit : sum);
    Collect(toucher);
}

// --- Health ---

zavHealthPickup::zavHealthPickup() : amount(1), mortalWound(false) {}

void zavHealthPickup::Spawn() {
    if (m_pDefinition != nullptr) {
        m_pDefinition->GetInt("pickup.health.amount", amount, 1);
        m_pDefinition->GetBool("pickup.health.mortalwound", mortalWound, false);
    }
}

void zavHealthPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // The mortalWound flag is passed as the parameter GiveHealth calls limited.
    if (player->GiveHealth(amount, mortalWound)) {
        Collect(toucher);
    }
}

// --- Key ---

zavKeyPickup::zavKeyPickup() = default;

void zavKeyPickup::Spawn() {
    if (m_pDefinition != nullptr) {
        m_pDefinition->GetString("pickup.key.mapDef", mapDef);
    }
}

void zavKeyPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    // The key's bit number lives in the spawn record, so a pickup without one cannot act as a key.
    // No player object is needed here, only the pawn.
    if (pawn == nullptr || m_pSpawnRecord == nullptr) {
        return;
    }
    if (hubTable.CurrentHub() == nullptr) {
        return;
    }
    const int hub = gameDefs.MapDefs().GetEntries().GetIndex(mapDef.c_str());
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    // The index comes from the map definitions but is checked against the hub list, so both must
    // keep the same order. The negative test comes first because the cast would turn -1 into a
    // huge number.
    if (hub < 0 || static_cast<unsigned>(hub) >= hubs.Length()) {
        return;
    }
    // The rules mark it in the hub records and play its shot.
    levelKey_s key;
    key.hub = hub;
    // The modulo keeps the shift within 32 bits. A byte of 35 gives 35 % 32 = 3, so bit value 8,
    // the same as a byte of 3; the keys of one hub must therefore differ modulo 32.
    key.bit = 1u << (m_pSpawnRecord->ubytes[KEY_INDEX_BYTE] % 32u);
    if (m_pDefinition != nullptr) {
        // Read as an integer and turned into a flag below: any nonzero value switches the exit
        // warp on.
        int exitWarp = 0;
        m_pDefinition->GetInt("pickup.key.bExitWarp", exitWarp, 0);
        m_pDefinition->GetInt("pickup.key.exitWarpFromMap", key.exitWarpFromMap, -1);
        m_pDefinition->GetInt("pickup.key.exitWarpTID", key.exitWarpTID, -1);
        m_pDefinition->GetInt("pickup.key.exitWarpToMap", key.exitWarpToMap, -1);
        key.exitWarp = exitWarp != 0;
    }
    // Stored before Collect, so the pawn's script already finds the index when it is handed this
    // pickup.
    hubIndex = hub;
    levelRequests.KeyPickup(key);
    Collect(toucher);
}

// --- Backpack ---

zavBackpackPickup::zavBackpackPickup() = default;

void zavBackpackPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // False for a player who already has one, so a second backpack stays in the map. Taking it
    // adds no ammunition; it raises the limit that later ammunition pickups use.
    if (player->TakeBackpack()) {
        Collect(toucher);
    }
}

// --- Spiritual power-up ---

zavSpiritualPickup::zavSpiritualPickup() : speed(0.0f), time(0.0f), blendIn(0.0f), blendOut(0.0f) {}

void zavSpiritualPickup::Spawn() {
    if (m_pDefinition == nullptr) {
        return;
    }
    m_pDefinition->GetFloat("pickup.spiritual.speed", speed, 0.0f);
    m_pDefinition->GetFloat("pickup.spiritual.time", time, 0.0f);
    m_pDefinition->GetFloat("pickup.spiritual.blendIn", blendIn, 0.0f);
    m_pDefinition->GetFloat("pickup.spiritual.blendOut", blendOut, 0.0f);
}

void zavSpiritualPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // The two blends part here: blendOut goes to the player with the duration, blendIn to the
    // change of game speed. Neither call can refuse, so the pickup is taken on any valid touch.
    player->StartSpiritMode(blendOut, time);
    // A speed that is not a number would stall every scaled step of the game.
    runState.SetGameSpeed(std::isnan(speed) ? 1.0f : speed, blendIn);
    Collect(toucher);
}

// --- Armour ---

zavArmorPickup::zavArmorPickup() : amount(1) {}

void zavArmorPickup::Spawn() {
    if (m_pDefinition != nullptr) {
        // A definition without this key gives 0, while a pickup with no definition keeps the
        // constructor's 1.
        m_pDefinition->GetInt("pickup.armor.amount", amount, 0);
    }
}

void zavArmorPickup::OnTouch(zavWorldObject *toucher) {
    zavPuppet *pawn = AcceptingPawn(toucher);
    zavPawnPlayer *player = PlayerOf(pawn);
    if (player == nullptr) {
        return;
    }
    // The result is not looked at, so the pickup is collected whatever GiveArmor answers.
    player->GiveArmor(amount);
    Collect(toucher);
}

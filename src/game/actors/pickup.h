// Pickups: actors placed in maps that the player collects by walking into
// them. Each kind is a run-time class made by name when the map spawns its
// actors; its spawn routine reads the "pickup." keys of the actor
// definition. A pickup spins in place, keeps its effect going while the view
// is near, and when the player's pawn touches it and the player can take the
// item, it hands the item over, plays its sound, shows its message, marks
// itself taken in the map's persistent data and removes itself. A taken
// pickup removes itself again (OnRestore) when the map is entered later. The
// classes are registered at the game's start-up (Game_RegisterClasses).
//
//   actor definition:  classname "zavAmmoPickup"
//                      pickup.ammo.definition "shells"  pickup.ammo.amount "10"
//                      pickup.pickupSound "sounds/shaders/ammo.zsnd"
//                      pickup.pickupMessage "$str_120"
//
// A pickup gives to the touching pawn's player object, shows its message and
// flash on the game's HUD, and spawns its effect through the effect manager
// when the play loop's view is near. Main thread only (ticks and touches run
// inside the play tick).
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "game/actors/actor.h"

class zavPickup;
class zavPuppet;
struct ammoInfo_s;
struct zavSector;

class zavPickup : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavPickup);

public:
    // One degree of spin per tick.
    static constexpr float SPIN_PER_TICK = 0.017453292f;
    // The effect runs within 4096 units of the view (compared squared),
    // every fourth play tick.
    static constexpr float FX_RANGE_SQ = 16777216.0f;
    static constexpr int FX_TICK_INTERVAL = 4;
    static constexpr int MESSAGE_TICKS = 120;
    static constexpr int PICKUP_FLASH = 192;

    zavPickup();

    // Flags (not solid, touchable; placed by a map: no movement), then the
    // "pickup." keys of the definition.
    void Spawn();

    // Spin, the actor's tick, the effect.
    void Tick() override;
    // A plain pickup is collected by whatever touches it.
    void OnTouch(zavWorldObject *toucher) override;
    // Taken in an earlier visit: gone again.
    void OnRestore() override;

    // Sound, message, persistent bit, the actor's touch, removal, the HUD
    // flash and the pawn's OnPickup. Nothing once stale.
    void Collect(zavWorldObject *toucher);

    zavStr pickupSound;
    zavStr pickupMessage;
    zavStr fx;
    float fxOffset;

protected:
    // The touching pawn when it may take the kind's item (not stale, a
    // zavPuppet); null otherwise.
    zavPuppet *AcceptingPawn(zavWorldObject *toucher) const;
};

class zavLifeForcePickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavLifeForcePickup);

public:
    zavLifeForcePickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    int32_t amount;
};

class zavWeaponPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavWeaponPickup);

public:
    zavWeaponPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    zavStr definition;
    int32_t giveAmmo;
};

class zavAmmoPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavAmmoPickup);

public:
    zavAmmoPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    ammoInfo_s *ammo;  // the game's ammunition table entry (the live pool); null: inert
    int32_t amount;
};

class zavHealthPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavHealthPickup);

public:
    zavHealthPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    int32_t amount;
    bool mortalWound;
};

class zavKeyPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavKeyPickup);

public:
    // The key's bit number is this byte of its spawn record (modulo 32).
    static constexpr int KEY_INDEX_BYTE = 0;  // zavSpawnRecord::ubytes[0], file offset 134

    zavKeyPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    zavStr mapDef;  // the hub ("defs/mapInfo.txt" block) the key belongs to
    // That hub's index in the hub table, found when the key is touched (-1
    // before); the pickup shot names the hub by it.
    int32_t hubIndex = -1;
};

class zavBackpackPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavBackpackPickup);

public:
    zavBackpackPickup();
    void OnTouch(zavWorldObject *toucher) override;
};

class zavSpiritualPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavSpiritualPickup);

public:
    zavSpiritualPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    float speed;
    float time;
    float blendIn;
    float blendOut;
};

class zavArmorPickup : public zavPickup {
    ZAV_CLASS_PROTOTYPE(zavArmorPickup);

public:
    zavArmorPickup();
    void Spawn();
    void OnTouch(zavWorldObject *toucher) override;

    int32_t amount;
};

// The demo episode's actors as maps place them: per definition name its
// actor type number, model and animation files, size and the spawn record
// fields the game reads from a map (health, flags, AI ranges). The package's
// definitions (defs/actors/*.txt) carry the same numbers; maps build their
// records from here so the two never drift apart.
//
//   writtenActor_s grunt = DemoActorRecord("demoGrunt", 1200, 300, 0, 3.14f, 2);
//   m.actors.push_back(grunt);
//
// A name that is not in the table gives a record of type -1 (the game spawns
// a plain actor for it), so a typo shows up as a missing enemy, not a crash.
#pragma once

#include <cstdint>
#include <cstring>

#include "writers/mapWriter.h"

struct demoActorKind {
    const char *name;   // definition name (defs/actors/)
    int type;           // the definition's type number
    const char *model;  // null: the definition's own model, none for the map
    const char *anim;   // null: no animation file
    float mins[3];      // model bounds; the record's box takes in the cylinder too
    float maxs[3];
    float radius;
    float wallRadius;
    float height;
    float stepHeight;
    int health;
    uint32_t flags1;  // spawn flags, first word
    // AI only (0 elsewhere): squared distances as the record stores them.
    float attackRange;
    float meleeRange;
    float leashRadius;
    float sightRange;
    float loudRange;
    float quietRange;
    float sightFOV;
    int regenerations;
    // AI only: the percent chance that an attack in range is taken (the
    // record's, which the game takes over the definition's).
    int attackChance = 100;
};

// Spawn flag bits of the first word the demo uses.
namespace demoSpawnFlag {
constexpr uint32_t SOLID = 0x1;
constexpr uint32_t RANGED_ATTACK = 0x2;  // the AI's first ranged attack (animation 24)
constexpr uint32_t SNAP_TO_FLOOR = 0x8;
constexpr uint32_t TELEPORT = 0x10000;
constexpr uint32_t HUNTS_PLAYER = 0x2000;   // an AI without a target takes the player
constexpr uint32_t MELEE_SET_A = 0x80000;   // melee animations 18 and up
constexpr uint32_t BODY_DECAYS = 0x400000;  // a body with regenerations left rises again
// Second word: an actor waiting to be triggered holds the first pose of its
// activation animation, takes no harm and does not move.
constexpr uint32_t HOLD_WAKE_POSE = 0x10000;
// Third word (16 bits): an actor waiting to be triggered is drawn and solid.
constexpr uint16_t SEEN_WHILE_WAITING = 0x400;
}  // namespace demoSpawnFlag

// Animation ids of the demo's models.
namespace demoAnim {
constexpr int IDLE = 0;
constexpr int WALK = 1;
constexpr int RUN = 2;
constexpr int CLOSE_MELEE = 15;  // the claw the AI takes instead of its melee when it passes up its attack chance
constexpr int MELEE = 18;
constexpr int RANGED = 24;
constexpr int DEATH = 34;
constexpr int DEATH_ALT = 35;
constexpr int DEATH_RUNNING = 37;
constexpr int PAIN = 50;   // played by the enemies' scripts when hurt
constexpr int WAKE = 200;  // activation 1: a sleeping guard rises (199 + the record's activation number)
constexpr int TELEPORT_IN = 2550;
constexpr int TELEPORT_OUT = 2551;
constexpr int TELEPORT_OUT_ALT = 2552;
// View weapons.
constexpr int WEAPON_FIRE = 10;
constexpr int WEAPON_IDLE = 39;
constexpr int WEAPON_WALK = 40;
constexpr int WEAPON_RUN = 41;
constexpr int WEAPON_RAISE = 47;
constexpr int WEAPON_LOWER = 48;
}  // namespace demoAnim

inline float DemoSquare(float x) { return x * x; }

inline const demoActorKind *DemoActorKinds(int &count) {
    using namespace demoSpawnFlag;
    static const demoActorKind kinds[] = {
        // Enemies: a melee grunt that rises once after death, a spitter that
        // shoots from range and teleports.
        {"demoGrunt",
         10,
         "models/actors/grunt.bin",
         "anims/grunt.bin",
         {-24, -24, 0},
         {24, 24, 88},
         24,
         24,
         88,
         16,
         30,
         SOLID | SNAP_TO_FLOOR | HUNTS_PLAYER | MELEE_SET_A | BODY_DECAYS,
         0,
         DemoSquare(96),
         DemoSquare(2048),
         DemoSquare(2048),
         DemoSquare(1536),
         DemoSquare(512),
         1.4f,
         1},
        {"demoSpitter",
         11,
         "models/actors/spitter.bin",
         "anims/spitter.bin",
         {-28, -28, 0},
         {28, 28, 72},
         28,
         28,
         72,
         16,
         40,
         SOLID | SNAP_TO_FLOOR | RANGED_ATTACK | HUNTS_PLAYER | MELEE_SET_A | TELEPORT,
         DemoSquare(1024),
         DemoSquare(96),
         DemoSquare(2048),
         DemoSquare(2048),
         DemoSquare(1024),  // not through the hub hall's wall
         DemoSquare(512),
         1.4f,
         0,
         40},  // spits at a careful player now and then, not at every chance
        // Pickups (the health vial keeps type 1 from the first demo level).
        {"healthVial",
         1,
         "models/demo/health_vial.bin",
         nullptr,
         {-5, -5, 0},
         {5, 5, 16},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"armourShard",
         20,
         "models/pickups/armour_shard.bin",
         nullptr,
         {-8, -8, 0},
         {8, 8, 20},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"ammoPistol",
         21,
         "models/pickups/ammo_pistol.bin",
         nullptr,
         {-8, -6, 0},
         {8, 6, 10},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"ammoLauncher",
         22,
         "models/pickups/ammo_launcher.bin",
         nullptr,
         {-10, -10, 0},
         {10, 10, 12},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"weaponPistol",
         23,
         "models/pickups/weapon_pistol.bin",
         nullptr,
         {-12, -4, 0},
         {12, 4, 12},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"weaponLauncher",
         24,
         "models/pickups/weapon_launcher.bin",
         nullptr,
         {-20, -6, 0},
         {20, 6, 14},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"keyGold",
         25,
         "models/pickups/key_gold.bin",
         nullptr,
         {-6, -2, 0},
         {6, 2, 20},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"backpack",
         26,
         "models/pickups/backpack.bin",
         nullptr,
         {-10, -8, 0},
         {10, 8, 18},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        // The spirit orb hovers at head height over its origin: its model is
        // drawn from there up, and its definition's bottomOffset starts its
        // body there too.
        {"spiritOrb",
         27,
         "models/pickups/spirit_orb.bin",
         nullptr,
         {-8, -8, 72},
         {8, 8, 88},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"lifeForce",
         28,
         "models/pickups/life_force.bin",
         nullptr,
         {-6, -6, 0},
         {6, 6, 12},
         20.48f,
         20.48f,
         20.48f,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
    };
    count = static_cast<int>(sizeof(kinds) / sizeof(kinds[0]));
    return kinds;
}

inline const demoActorKind *FindDemoActor(const char *name) {
    int count = 0;
    const demoActorKind *kinds = DemoActorKinds(count);
    for (int i = 0; i < count; i++) {
        if (name != nullptr && std::strcmp(kinds[i].name, name) == 0) {
            return &kinds[i];
        }
    }
    return nullptr;
}

// The map record that places the named actor at (x, y, z) facing yaw
// (radians, 0 looks down +y) in sector. keyIndex is the key's bit in its hub
// (keys only).
inline writtenActor_s DemoActorRecord(const char *name, float x, float y, float z, float yaw, int sector,
                                      int keyIndex = 0) {
    writtenActor_s a;
    a.type = -1;
    a.origin[0] = x;
    a.origin[1] = y;
    a.origin[2] = z;
    a.yaw = yaw;
    a.sector = sector;
    const demoActorKind *k = FindDemoActor(name);
    if (k == nullptr) {
        return a;
    }
    a.type = k->type;
    if (k->model != nullptr) {
        a.hasModel = true;
        a.model = k->model;
        a.model2 = k->anim != nullptr ? k->anim : "";
    }
    // The record's box is also where the game looks for a touch before it
    // measures the radius: it holds the actor's cylinder, or a pickup with a
    // slim model is only touched well inside its radius.
    const float cylinderMin[3] = {-k->radius, -k->radius, 0.0f};
    const float cylinderMax[3] = {k->radius, k->radius, k->height};
    for (int i = 0; i < 3; i++) {
        a.values[i] = k->mins[i] < cylinderMin[i] ? k->mins[i] : cylinderMin[i];
        a.values[3 + i] = k->maxs[i] > cylinderMax[i] ? k->maxs[i] : cylinderMax[i];
    }
    a.values[6] = k->radius;
    a.values[7] = k->wallRadius;
    a.values[8] = k->height;
    a.values[9] = k->stepHeight;
    a.values[10] = k->attackRange;
    a.values[11] = k->meleeRange;
    a.values[12] = k->leashRadius;
    a.values[13] = k->sightRange;
    a.values[14] = k->loudRange;
    std::memcpy(&a.words1[0], &k->quietRange, sizeof(float));
    std::memcpy(&a.words1[1], &k->sightFOV, sizeof(float));
    a.words0[0] = k->flags1;
    a.shorts[0] = static_cast<int16_t>(k->health);
    a.ubytes[0] = static_cast<uint8_t>(k->attackRange > 0 || k->meleeRange > 0 ? k->attackChance : keyIndex);
    a.sbytes[2] = static_cast<int8_t>(k->regenerations);
    return a;
}

// Makes an enemy's record a guard asleep at its post until its target id is
// triggered (an area event's script calls World.TriggerActorsByTID): it
// stands in the first pose of its wake animation, drawn and solid, takes no
// harm and neither thinks nor moves. Triggered, it rises (demoAnim::WAKE),
// from then on open to harm, and then hunts the player. (A trigger delay in
// the record would keep it unharmed for that long after the event.)
inline void DemoSleeper(writtenActor_s &a) {
    using namespace demoSpawnFlag;
    a.ubytes[1] = static_cast<uint8_t>(demoAnim::WAKE - 199);  // the activation number
    a.words0[1] |= HOLD_WAKE_POSE;
    a.shorts[3] = static_cast<int16_t>(static_cast<uint16_t>(a.shorts[3]) | SEEN_WHILE_WAITING);
}

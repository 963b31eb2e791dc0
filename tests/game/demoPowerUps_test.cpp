// Every pickup kind of the demo seen at work in the game, for as long as it
// works and no longer: the spirit orb's slower world and the blows it turns
// aside, and their end; health and armour up to their limits and armour
// taking the blows; the backpack's larger pools; the life force's lives; a
// weapon in hand; the key's way out of the hub. The hub of the generated
// package is played by the game, the pickups spawned by name and touched by
// the pawn. What each must do comes from the package's definitions, read
// apart from the game (defs/actors/pickups.txt, the player's limits in
// defs/actors/player.txt, the pools of defs/ammoInfo.txt, the weapons of
// defs/weaponInfo.txt) and from the rules of the kinds: at most 9 lives, a
// life for every 100 life force, no limit on armour.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "demoDefBlocks.h"
#include "demoLevelFixture.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "support/playerAccess.h"

namespace {

constexpr int HUB_MAP_ID = 1;
constexpr int MAX_LIVES = 9;
constexpr int LIFE_FORCE_PER_LIFE = 100;
constexpr int BLOW = 10;

class DemoPowerUps : public DemoLevelFixture {
protected:
    void SetUp() override {
        pickupDefs = DefBlocks(ReadPakEntry("defs/actors/pickups.txt"));
        playerDefs = DefBlocks(ReadPakEntry("defs/actors/player.txt"));
        ammoDefs = DefBlocks(ReadPakEntry("defs/ammoInfo.txt"));
        weaponDefs = DefBlocks(ReadPakEntry("defs/weaponInfo.txt"));
        // Of the map's own pickups only the key: the test places the others.
        std::vector<std::string> actors = {"player", "warpDestination"};
        for (const auto &p : pickupDefs) {
            if (p.second.Get("classname") == "zavKeyPickup") {
                actors.push_back(p.first);
            }
        }
        StartDemoMap("maps/hub.map", actors);
        if (!Started()) {
            return;
        }
        ASSERT_FALSE(pickupDefs.empty());
        ASSERT_EQ(playerDefs.count("player"), 1u);
        ASSERT_EQ(hubTable.CurrentMapId(), HUB_MAP_ID);
    }
    void TearDown() override {
        runState.SetGameSpeed(1.0f, 1.0f);
        runState.SetCurrentGameSpeed(1.0f);
        DemoLevelFixture::TearDown();
    }

    // A pickup of the definition where the pawn stands, touched by it:
    // whether it was taken (a refused one stays, and is removed here).
    bool Take(const std::string &name) {
        const zavVec3 at = Pawn()->Origin();
        zavActor *a = actorFactory.Spawn(zavStr(name.c_str()), at.x, at.y, at.z, 0.0f);
        EXPECT_NE(a, nullptr) << name;
        EXPECT_TRUE(a != nullptr && a->InstanceOf(&zavPickup::Type)) << name << " is no pickup";
        if (a == nullptr) {
            return false;
        }
        a->OnTouch(Pawn());
        const bool taken = a->IsStale();
        if (!taken) {
            a->Remove();
        }
        return taken;
    }

    // A blow on the pawn: the health and armour it took.
    std::pair<int, int> Blow() {
        const int health = Pawn()->Health();
        const int armour = gamePlayer.Armor();
        Pawn()->InflictGenericDamage(nullptr, BLOW);
        return {health - Pawn()->Health(), armour - gamePlayer.Armor()};
    }

    // How fast the world runs this tick, against a tick at normal speed: an
    // object gliding through the hall at a set velocity, as a thrown one
    // does, set back each tick. Its first look finds a clear spot.
    float WorldSpeed() {
        if (m_probe == nullptr) {
            for (const zavVec3 &d :
                 {zavVec3(0, 128, 0), zavVec3(0, -128, 0), zavVec3(128, 0, 0), zavVec3(-128, 0, 0)}) {
                const zavVec3 at = Pawn()->Origin() + d + zavVec3(0, 0, 32);
                zavSector *s = world.FindSector(nullptr, at);
                if (s == nullptr) {
                    continue;
                }
                m_probe = actorFactory.SpawnActor("zavActor", nullptr, -1, at.x, at.y, at.z, 0.0f,
                                                  static_cast<int>(s - world.GetSector(0)));
                m_probe->RaiseFlags(AF_ALWAYSACTIVE);
                m_probe->ClearFlags(AF_SOLID);
                m_probeAt = at;
                break;
            }
        }
        if (m_probe == nullptr) {
            ADD_FAILURE() << "no room in the hall for an object to glide";
            return 0.0f;
        }
        m_probe->SetPosition(m_probeAt);
        m_probe->SetVelocity(zavVec3(GLIDE, 0.0f, 0.0f));
        GameTick();
        return (m_probe->Origin().x - m_probeAt.x) / GLIDE;
    }

    ammoInfo_s *Pool(const std::string &name) { return gameDefs.FindAmmo(name.c_str()); }
    int PoolLimit(const std::string &name, const char *key) { return static_cast<int>(ammoDefs.at(name).Number(key)); }
    int PlayerLimit(const char *key, int byDefault) {
        const std::string v = playerDefs.at("player").Get(key);
        return v.empty() ? byDefault : std::atoi(v.c_str());
    }

public:
    // Each kind's check, by class: failures name the pickup.
    void SpiritOrb(const std::string &name, const defBlock_s &d);
    void Health(const std::string &name, const defBlock_s &d);
    void Armour(const std::string &name, const defBlock_s &d);
    void Ammunition(const std::string &name, const defBlock_s &d);
    void Weapon(const std::string &name, const defBlock_s &d);
    void Backpack(const std::string &name, const defBlock_s &d);
    void LifeForce(const std::string &name, const defBlock_s &d);
    void Key(const std::string &name, const defBlock_s &d);

protected:
    std::map<std::string, defBlock_s> pickupDefs, playerDefs, ammoDefs, weaponDefs;

private:
    static constexpr float GLIDE = 4.0f;
    zavActor *m_probe = nullptr;
    zavVec3 m_probeAt;
};

// The world slows to the orb's speed, blending in over its blend-in ticks,
// stays there for its time but the blend-out ticks, and then runs at full
// speed again within a few ticks; the player takes no blows until the end,
// and does again after it.
void DemoPowerUps::SpiritOrb(const std::string &name, const defBlock_s &d) {
    const float speed = static_cast<float>(d.Number("pickup.spiritual.speed"));
    const float seconds = static_cast<float>(d.Number("pickup.spiritual.time"));
    const int blendIn = static_cast<int>(d.Number("pickup.spiritual.blendIn"));
    const int blendOut = static_cast<int>(d.Number("pickup.spiritual.blendOut"));
    ASSERT_LT(speed, 1.0f) << name << ": an orb that does not slow the world";
    const float normal = WorldSpeed();
    ASSERT_NEAR(normal, 1.0f, 1e-3f) << "the gliding object is held up in the hall";
    Pawn()->SetHealth(100);
    PlayerFields().armor = 0;
    ASSERT_TRUE(Take(name)) << name << " was refused";

    // Within the blend the world has come most of the way (1 - 1/e) down;
    // two seconds in, and until the end, it runs at the orb's speed.
    const int end = static_cast<int>(std::lround(seconds * 60.0f)) - blendOut;
    const int settled = std::max(4 * blendIn, 1);
    std::ostringstream slow, hurt;
    for (int t = 1; t < end; t++) {
        const float s = WorldSpeed();
        if (t == blendIn) {
            EXPECT_LE(s, 1.0f - 0.6f * (1.0f - speed))
                << name << ": the world ran at " << s << " of its speed " << blendIn
                << " ticks after it was taken, expected on its way to " << speed;
        }
        if (t >= settled && std::fabs(s - speed) > 0.05f && slow.tellp() == 0) {
            slow << name << ": the world ran at " << s << " of its speed " << t / 60.0f
                 << " s after it was taken, expected " << speed << " until " << end / 60.0f << " s";
        }
        if (t % 120 == 60 && hurt.tellp() == 0) {
            const auto [health, armour] = Blow();
            if (health != 0 || armour != 0) {
                hurt << name << ": a blow " << t / 60.0f << " s after it was taken cost " << health << " health and "
                     << armour << " armour, expected none until " << end / 60.0f << " s";
            }
        }
    }
    EXPECT_EQ(slow.str(), "");
    EXPECT_EQ(hurt.str(), "");
    // The end: full speed within a few ticks of blending out, blows hurt.
    float s = 0.0f;
    int back = 0;
    for (; back < 60 && (s = WorldSpeed()) != 1.0f; back++) {
    }
    EXPECT_LE(back, std::max(blendOut, 1) * 8)
        << name << ": the world ran at " << s << " of its speed " << (end + back) / 60.0f
        << " s after it was taken, expected its full speed from " << end / 60.0f << " s";
    Pawn()->SetHealth(100);
    EXPECT_EQ(Blow().first, BLOW) << name << ": a blow after its " << seconds << " s did no harm";
    EXPECT_FALSE(gamePlayer.InSpiritMode()) << name << ": still on after its time";
}

// Health rises by its amount up to the player's limit and stays; at the
// limit a vial is refused.
void DemoPowerUps::Health(const std::string &name, const defBlock_s &d) {
    const int amount = static_cast<int>(d.Number("pickup.health.amount"));
    const int limit = PlayerLimit("player.maxHealth", 250);
    ASSERT_GT(amount, 0) << name;
    Pawn()->SetHealth(static_cast<int16_t>(limit - amount - 1));
    ASSERT_TRUE(Take(name)) << name << " refused below the limit";
    EXPECT_EQ(Pawn()->Health(), limit - 1)
        << name << ": health " << limit - amount - 1 << " became " << Pawn()->Health() << ", expected +" << amount;
    ASSERT_TRUE(Take(name)) << name << " refused below the limit";
    EXPECT_EQ(Pawn()->Health(), limit) << name << ": health went past the limit of " << limit;
    EXPECT_FALSE(Take(name)) << name << " taken at the limit of " << limit;
    for (int t = 0; t < 300; t++) {
        GameTick();
    }
    EXPECT_EQ(Pawn()->Health(), limit) << name << ": health " << limit << " did not last 5 s";
}

// Armour adds its amount with no limit, and takes a blow in place of health.
void DemoPowerUps::Armour(const std::string &name, const defBlock_s &d) {
    const int amount = static_cast<int>(d.Number("pickup.armor.amount"));
    ASSERT_GT(amount, 0) << name;
    Pawn()->SetHealth(100);
    PlayerFields().armor = 0;
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_EQ(gamePlayer.Armor(), amount) << name << ": armour 0 became " << gamePlayer.Armor();
    PlayerFields().armor = 1000;
    ASSERT_TRUE(Take(name)) << name << " refused at armour 1000";
    EXPECT_EQ(gamePlayer.Armor(), 1000 + amount) << name << ": armour 1000 became " << gamePlayer.Armor();
    PlayerFields().armor = static_cast<int16_t>(amount);
    for (int t = 0; t < 300; t++) {
        GameTick();
    }
    const auto [health, armour] = Blow();
    EXPECT_EQ(health, 0) << name << ": a blow of " << BLOW << " with " << amount << " armour cost " << health
                         << " health";
    EXPECT_EQ(armour, std::min(BLOW, amount)) << name << ": the armour took " << armour << " of a blow of " << BLOW;
}

// Rounds up to the pool's limit; a full pool refuses them.
void DemoPowerUps::Ammunition(const std::string &name, const defBlock_s &d) {
    const std::string pool = d.Get("pickup.ammo.definition");
    const int amount = static_cast<int>(d.Number("pickup.ammo.amount"));
    ammoInfo_s *ammo = Pool(pool);
    ASSERT_NE(ammo, nullptr) << name << ": its pool " << pool << " is not defined";
    const int max = PoolLimit(pool, "max");
    PlayerFields().bBackpack = false;
    ammo->amount = 0;
    ASSERT_TRUE(Take(name)) << name << " refused by an empty pool";
    EXPECT_EQ(ammo->amount, std::min(amount, max)) << name << ": an empty " << pool << " pool holds " << ammo->amount;
    ammo->amount = max - 1;
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_EQ(ammo->amount, max) << name << ": " << pool << " went past its limit of " << max;
    EXPECT_FALSE(Take(name)) << name << " taken by a full pool";
}

// The weapon comes into hand with its rounds; owned with a full pool, it is refused.
void DemoPowerUps::Weapon(const std::string &name, const defBlock_s &d) {
    const std::string weapon = d.Get("pickup.weapon.definition");
    ASSERT_EQ(weaponDefs.count(weapon), 1u) << name << ": the weapon " << weapon << " is not defined";
    const defBlock_s &w = weaponDefs.at(weapon);
    const int give = static_cast<int>(d.Number("pickup.weapon.giveAmmo"));
    ammoInfo_s *ammo = Pool(w.Get("ammo"));
    ASSERT_NE(ammo, nullptr) << weapon;
    PlayerFields().bBackpack = false;
    ammo->amount = 0;
    PlayerFields().weaponOwned[static_cast<unsigned>(w.number)] = 0;
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_EQ(ammo->amount, give) << name << ": " << w.Get("ammo") << " holds " << ammo->amount;
    for (int t = 0; t < 120; t++) {
        GameTick();
    }
    EXPECT_EQ(gamePlayer.CurrentWeapon(), w.number) << name << ": the " << weapon << " is not in hand 2 s after";
    ammo->amount = PoolLimit(w.Get("ammo"), "max");
    EXPECT_FALSE(Take(name)) << name << " taken with the " << weapon << " owned and its pool full";
}

// Every pool may hold up to its backpack limit from then on: full pools take
// rounds again, to that limit and no further.
void DemoPowerUps::Backpack(const std::string &name, const defBlock_s &) {
    PlayerFields().bBackpack = false;
    std::map<std::string, std::string> pickupOf;  // pool -> an ammunition pickup of it
    for (const auto &p : pickupDefs) {
        if (p.second.Get("classname") == "zavAmmoPickup") {
            pickupOf[p.second.Get("pickup.ammo.definition")] = p.first;
        }
    }
    for (const auto &[pool, pickup] : pickupOf) {
        Pool(pool)->amount = PoolLimit(pool, "max");
        EXPECT_FALSE(Take(pickup)) << pickup << " taken by a full pool before the " << name;
    }
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_FALSE(Take(name)) << "a second " << name << " taken";
    for (int t = 0; t < 300; t++) {
        GameTick();
    }
    for (const auto &[pool, pickup] : pickupOf) {
        const int max = PoolLimit(pool, "max");
        const int backpack = PoolLimit(pool, "maxBackpack");
        ammoInfo_s *ammo = Pool(pool);
        ammo->amount = max;
        EXPECT_TRUE(Take(pickup)) << pickup << " refused at " << max << " " << pool << " with the " << name
                                  << ", whose limit is " << backpack;
        for (int i = 0; i < backpack && Take(pickup); i++) {
        }
        EXPECT_EQ(ammo->amount, backpack) << name << ": " << pool << " filled to " << ammo->amount
                                          << " with the backpack, expected its limit " << backpack;
    }
}

// Life force counts up, each hundred a life, up to the lives' limit.
void DemoPowerUps::LifeForce(const std::string &name, const defBlock_s &d) {
    const int amount = static_cast<int>(d.Number("pickup.lifeforce.amount"));
    ASSERT_GT(amount, 0) << name;
    PlayerFields().lives = 2;
    PlayerFields().coins = LIFE_FORCE_PER_LIFE - amount;
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_EQ(gamePlayer.Lives(), 3) << name << ": " << LIFE_FORCE_PER_LIFE << " life force gave no life";
    EXPECT_EQ(gamePlayer.Coins(), 0) << name;
    PlayerFields().coins = 0;
    ASSERT_TRUE(Take(name)) << name;
    EXPECT_EQ(gamePlayer.Coins(), amount) << name << ": life force 0 became " << gamePlayer.Coins();
    PlayerFields().lives = MAX_LIVES;
    PlayerFields().coins = LIFE_FORCE_PER_LIFE - amount;
    EXPECT_FALSE(Take(name)) << name << " taken with " << MAX_LIVES << " lives and " << gamePlayer.Coins()
                             << " life force";
    EXPECT_EQ(gamePlayer.Lives(), MAX_LIVES) << name << ": lives past " << MAX_LIVES;
}

// The key opens the way out of the hub: taken there, it sets its bit and
// warps the player to the map and destination its definition names.
void DemoPowerUps::Key(const std::string &name, const defBlock_s &d) {
    ASSERT_EQ(static_cast<int>(d.Number("pickup.key.exitWarpFromMap")), HUB_MAP_ID) << name;
    const int toMap = static_cast<int>(d.Number("pickup.key.exitWarpToMap"));
    const int tid = static_cast<int>(d.Number("pickup.key.exitWarpTID"));
    zavKeyPickup *key = nullptr;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        key = o->InstanceOf(&zavKeyPickup::Type) ? static_cast<zavKeyPickup *>(o) : key;
    }
    ASSERT_NE(key, nullptr) << "the hub places no " << name;
    key->OnTouch(Pawn());
    ASSERT_TRUE(key->IsStale()) << name << " refused";
    for (int t = 0; t < 600 && hubTable.CurrentMapId() != toMap; t++) {
        GameTick();
    }
    ASSERT_EQ(hubTable.CurrentMapId(), toMap) << name << ": no warp to map " << toMap << " within 10 s";
    for (int t = 0; t < 10 && Pawn() == nullptr; t++) {
        GameTick();
    }
    ASSERT_NE(Pawn(), nullptr);
    const zavActor *dest = world.GetActorByTID(tid, zavLevelRules::WARP_DESTINATION_TYPE);
    ASSERT_NE(dest, nullptr) << "map " << toMap << " has no destination " << tid;
    EXPECT_LT((Pawn()->Origin() - dest->Origin()).Unit(), 1.0f) << name << ": the player is not at destination " << tid;
}

// The table: each pickup of the definitions by its class; the key, which
// leaves the hub, goes last.
TEST_F(DemoPowerUps, EachWorksForItsWholeTimeAndThenEnds) {
    if (!Started()) {
        return;
    }
    const std::map<std::string, void (DemoPowerUps::*)(const std::string &, const defBlock_s &)> kinds = {
        {"zavSpiritualPickup", &DemoPowerUps::SpiritOrb}, {"zavHealthPickup", &DemoPowerUps::Health},
        {"zavArmorPickup", &DemoPowerUps::Armour},        {"zavAmmoPickup", &DemoPowerUps::Ammunition},
        {"zavWeaponPickup", &DemoPowerUps::Weapon},       {"zavBackpackPickup", &DemoPowerUps::Backpack},
        {"zavLifeForcePickup", &DemoPowerUps::LifeForce}, {"zavKeyPickup", &DemoPowerUps::Key},
    };
    std::vector<std::string> order;
    for (const auto &p : pickupDefs) {
        if (p.second.Get("classname") == "zavKeyPickup") {
            order.push_back(p.first);
        } else {
            order.insert(order.begin(), p.first);
        }
    }
    for (const std::string &name : order) {
        const defBlock_s &d = pickupDefs.at(name);
        SCOPED_TRACE(name);
        const auto kind = kinds.find(d.Get("classname"));
        if (kind == kinds.end()) {
            ADD_FAILURE() << name << ": a pickup of the class '" << d.Get("classname")
                          << "', which this test does not know";
            continue;
        }
        (this->*kind->second)(name, d);
    }
}

}  // namespace

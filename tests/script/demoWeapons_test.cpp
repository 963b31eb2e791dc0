// Every weapon of the demo held on the fire button as a player holds it (the
// input actions its keys drive, read by the game each tick): the real player
// object, its weapon actors and the game ticked on a map of the generated
// package, the weapons' own script classes run by the script system. The weapon list, slots and ammunition pools
// come from the package (defs/weaponInfo.txt and defs/ammoInfo.txt); how fast each fires and what a shot spends
// are the weapons' defined figures, stated here: read from the package's scripts and animations they would move
// with a fault there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../game/demoDefBlocks.h"
#include "../renderer/rendererFixtures.h"
#include "demoActors.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/player/playerWeapon.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"
#include "trainingRoomFixture.h"

namespace {

constexpr int HELD_SECONDS = 3;
constexpr int HELD_TICKS = HELD_SECONDS * 60;
// The steps a weapon switch counts down, one each tick the weapon in hand
// rests (its animation stopped).
constexpr int SWITCH_STEPS = 10;

constexpr double TICKS_PER_SECOND = 60.0;

// How each weapon of the demo is defined to fire with the button held: the
// rounds a second (a shot at once, then one each time the fire animation has
// played out) and the ammunition a shot spends. The hands fire nothing.
struct firing_s {
    const char *weapon;
    double roundsPerSecond;
    int ammoPerShot;
    bool fires;
    // Ticks from one shot to the next.
    double ShotTicks() const { return TICKS_PER_SECOND / roundsPerSecond; }
};
constexpr firing_s DEFINED_FIRING[] = {
    {"hands", 0.0, 0, false},
    {"pistol", TICKS_PER_SECOND / 14.0, 1, true},    // a shot every 14 ticks, about 4.3 a second
    {"launcher", TICKS_PER_SECOND / 28.0, 1, true},  // a shot every 28 ticks, about 2.1 a second
};

// The defined firing of a weapon of the package; a weapon the test does not
// know fails, naming it.
firing_s DefinedFiring(const std::string &weapon) {
    for (const firing_s &f : DEFINED_FIRING) {
        if (weapon == f.weapon) {
            return f;
        }
    }
    ADD_FAILURE() << "the package's weapon " << weapon << " has no defined firing in this test";
    return {"?", 0.0, 0, false};
}

std::string Shots(int n) { return std::to_string(n) + (n == 1 ? " shot" : " shots"); }

class DemoWeapons : public TrainingRoomFixture {
protected:
    static void SetUpTestSuite() {
        TrainingRoomFixture::SetUpTestSuite();
        // The package's main script opens the title menu: only its includes.
        static MountedPak main(
            {{"scripts/main.txt",
              "#include \"scripts/actors.txt\"\n#include \"scripts/world.txt\"\nvoid main(void) {}\n"}});
    }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        weaponDefs = DefBlocks(ReadPakEntry("defs/weaponInfo.txt"));
        ammoDefs = DefBlocks(ReadPakEntry("defs/ammoInfo.txt"));
        ASSERT_FALSE(weaponDefs.empty());
        StartTrainingRoom();
    }

    // The weapons by slot.
    std::vector<std::pair<std::string, defBlock_s>> Weapons() const {
        std::vector<std::pair<std::string, defBlock_s>> out(weaponDefs.begin(), weaponDefs.end());
        std::sort(out.begin(), out.end(),
                  [](const auto &a, const auto &b) { return a.second.number < b.second.number; });
        return out;
    }
    ammoInfo_s *Ammo(const defBlock_s &weapon) { return gameDefs.FindAmmo(weapon.Get("ammo").c_str()); }
    int AmmoMax(const defBlock_s &weapon) { return static_cast<int>(ammoDefs.at(weapon.Get("ammo")).Number("max")); }

    // The weapon-right key pressed until the weapon of the slot is chosen,
    // then no keys until it is raised and ready: false when it never is.
    bool Choose(int slot) {
        for (int press = 0; press < 8 && gamePlayer.CurrentWeapon() != slot && gamePlayer.PendingWeapon() != slot;
             press++) {
            PressAction("+weapnext");
            GameTick();
            GameTick();
        }
        for (int t = 0; t < 180; t++) {
            const zavPlayerWeapon *w = gamePlayer.WeaponActor(slot);
            if (gamePlayer.CurrentWeapon() == slot && gamePlayer.PendingWeapon() < 0 &&
                (w == nullptr || w->m_fireState == PWS_IDLE)) {
                return true;
            }
            GameTick();
        }
        return false;
    }

    // Fire held for ticks, or until the pool is empty: the shots (ticks on
    // which the pool fell), the amounts each took, and the slot in hand at
    // the end.
    struct held_s {
        int shots = 0;
        std::vector<int> spent;
        int inHand = -1;
        int shotsAfterSwitch = 0;  // rounds of other pools, once the first ran dry
    };
    held_s HoldFire(ammoInfo_s *ammo, int ticks, bool untilDry = false) {
        held_s h;
        std::map<ammoInfo_s *, int> was;
        for (const auto &a : ammoDefs) {
            if (ammoInfo_s *pool = gameDefs.FindAmmo(a.first.c_str())) {
                was[pool] = pool->amount;
            }
        }
        HoldAction("attack", true);
        for (int t = 0; t < ticks; t++) {
            GameTick();
            for (auto &p : was) {
                if (p.first->amount < p.second) {
                    if (p.first == ammo) {
                        h.shots++;
                        h.spent.push_back(p.second - p.first->amount);
                    } else {
                        h.shotsAfterSwitch++;
                    }
                }
                p.second = p.first->amount;
            }
            if (untilDry && ammo->amount == 0) {
                break;
            }
        }
        HoldAction("attack", false);
        h.inHand = gamePlayer.PendingWeapon() >= 0 ? gamePlayer.PendingWeapon() : gamePlayer.CurrentWeapon();
        return h;
    }

    std::map<std::string, defBlock_s> weaponDefs, ammoDefs;
};

// The table: each weapon, full of ammunition, fires for as long as the
// button is held at its defined rounds a second, and each shot spends its
// defined ammunition; the hands fire nothing and stay in hand.
TEST_F(DemoWeapons, HeldFireGivesTheDefinedShots) {
    if (!Started()) {
        return;
    }
    for (const auto &[name, def] : Weapons()) {
        SCOPED_TRACE(name);
        const int slot = def.number;
        const firing_s f = DefinedFiring(name);
        ammoInfo_s *ammo = def.Get("ammo").empty() ? nullptr : Ammo(def);
        if (!def.Get("ammo").empty()) {
            ASSERT_NE(ammo, nullptr) << name << ": its ammunition " << def.Get("ammo") << " is not defined";
            ammo->amount = AmmoMax(def);
        }
        gamePlayer.GiveWeapon(slot, 0);
        ASSERT_TRUE(Choose(slot)) << name << ": not in hand 3 s after it was chosen (in hand "
                                  << gamePlayer.CurrentWeapon() << ", pending " << gamePlayer.PendingWeapon() << ")";
        const held_s h = HoldFire(ammo, HELD_TICKS);
        for (int t = 0; t < 60; t++) {
            GameTick();
        }  // the last shot plays out
        if (!f.fires || ammo == nullptr) {
            EXPECT_EQ(h.shots + h.shotsAfterSwitch, 0)
                << name << ": held fire for " << HELD_SECONDS << " s spent ammunition, and it fires nothing";
            EXPECT_EQ(h.inHand, slot) << name << ": held fire put it away, and it never runs dry";
            continue;
        }
        // A shot at once, then one each time the fire animation has played
        // out; the weapon may take up to two ticks to see it stopped.
        const int most = 1 + static_cast<int>(std::floor((HELD_TICKS - 1) / f.ShotTicks()));
        const int least = 1 + static_cast<int>(std::floor((HELD_TICKS - 1) / (f.ShotTicks() + 2.0)));
        std::ostringstream want;
        want.precision(3);
        want << least << (least != most ? " to " + std::to_string(most) : std::string()) << " (the " << name
             << " fires " << f.roundsPerSecond << " rounds a second, one every " << f.ShotTicks() << " ticks)";
        EXPECT_TRUE(h.shots >= least && h.shots <= most) << name << ": held fire for " << HELD_SECONDS << " s gave "
                                                         << Shots(h.shots) << ", expected " << want.str();
        for (size_t i = 0; i < h.spent.size(); i++) {
            EXPECT_EQ(h.spent[i], f.ammoPerShot)
                << name << ": shot " << i + 1 << " spent " << h.spent[i] << " " << def.Get("ammo") << ", expected "
                << f.ammoPerShot << " (the ammunition a shot of the " << name << " is defined to spend)";
        }
        EXPECT_EQ(ammo->amount, AmmoMax(def) - h.shots * f.ammoPerShot) << name << ": rounds lost beside the shots";
        EXPECT_EQ(h.inHand, slot) << name << ": held fire with rounds left put it away";
    }
}

// Each weapon with a few rounds left, every weapon owned: fire held until
// they are spent and let go, the player moves on to the next weapon up
// (wrapping) that has ammunition or needs none, as the definitions' slots
// order them, and fire held again fires that one. The dry weapon is passed
// over by the weapon keys; rounds of its kind picked up let the player
// choose it again, and it fires them.
TEST_F(DemoWeapons, RunningDryMovesOnAndPickedUpRoundsFireAgain) {
    if (!Started()) {
        return;
    }
    const auto weapons = Weapons();
    for (const auto &[name, def] : weapons) {
        gamePlayer.GiveWeapon(def.number, 0);
    }
    for (size_t i = 0; i < weapons.size(); i++) {
        const std::string &name = weapons[i].first;
        const defBlock_s &def = weapons[i].second;
        const firing_s f = DefinedFiring(name);
        if (!f.fires || def.Get("ammo").empty()) {
            continue;
        }
        SCOPED_TRACE(name);
        const int slot = def.number;
        // This weapon's pool holds two shots, every other is full.
        for (const auto &[other, o] : weapons) {
            if (!o.Get("ammo").empty() && Ammo(o) != nullptr) {
                Ammo(o)->amount = AmmoMax(o);
            }
        }
        ammoInfo_s *ammo = Ammo(def);
        ammo->amount = 2 * f.ammoPerShot;
        ASSERT_TRUE(Choose(slot)) << name << ": not in hand 3 s after it was chosen";
        size_t nextIndex = i;
        for (size_t k = 1; k < weapons.size() && nextIndex == i; k++) {
            const defBlock_s &o = weapons[(i + k) % weapons.size()].second;
            if (o.Get("ammo").empty() || (Ammo(o) != nullptr && Ammo(o)->amount > 0)) {
                nextIndex = (i + k) % weapons.size();
            }
        }
        const std::string &next = weapons[nextIndex].first;

        const held_s h = HoldFire(ammo, HELD_TICKS, true);
        for (int t = 0; t < 60; t++) {
            GameTick();
        }
        EXPECT_EQ(h.shots, 2) << name << ": held fire with rounds for 2 shots gave " << Shots(h.shots);
        EXPECT_EQ(ammo->amount, 0) << name << ": rounds left after running dry";
        EXPECT_EQ(gamePlayer.CurrentWeapon(), weapons[nextIndex].second.number)
            << name << ": ran dry and the player holds slot " << gamePlayer.CurrentWeapon() << ", expected the " << next
            << " (slot " << weapons[nextIndex].second.number << "), the next one up that can fire";
        const held_s on = HoldFire(ammo, 60);
        if (DefinedFiring(weapons[nextIndex].first).fires && !weapons[nextIndex].second.Get("ammo").empty()) {
            EXPECT_GT(on.shotsAfterSwitch, 0)
                << name << ": ran dry, and the " << next << ", in hand next, did not fire";
        }
        EXPECT_EQ(on.shots, 0) << name << ": fired with no rounds";
        // Dry, it is passed over by the weapon keys.
        for (int t = 0; t < 60; t++) {
            GameTick();
        }
        for (int press = 0; press < 2 * static_cast<int>(weapons.size()); press++) {
            PressAction("+weapnext");
            GameTick();
            GameTick();
            EXPECT_NE(gamePlayer.PendingWeapon(), slot) << name << ": chosen with no rounds";
        }
        for (int t = 0; t < 60; t++) {
            GameTick();
        }

        // Its ammunition pickup, touched by the pawn.
        std::string pickupName;
        for (const auto &d : DefBlocks(ReadPakEntry("defs/actors/pickups.txt"))) {
            pickupName = d.second.Get("pickup.ammo.definition") == def.Get("ammo") ? d.first : pickupName;
        }
        ASSERT_FALSE(pickupName.empty()) << name << ": no pickup of " << def.Get("ammo");
        const zavVec3 at = Pawn()->Origin();
        zavActor *pickup = actorFactory.Spawn(zavStr(pickupName.c_str()), at.x, at.y, at.z, 0.0f);
        ASSERT_NE(pickup, nullptr) << pickupName;
        pickup->OnTouch(Pawn());
        ASSERT_GT(ammo->amount, 0) << name << ": " << pickupName << " gave no rounds";
        const int picked = ammo->amount;
        ASSERT_TRUE(Choose(slot)) << name << ": not chosen again after " << pickupName;
        const held_s again = HoldFire(ammo, 30);
        EXPECT_GT(again.shots, 0) << name << ": fired nothing with the " << picked << " rounds of " << pickupName;
        for (int t = 0; t < 60; t++) {
            GameTick();
        }
    }
}

}  // namespace

namespace {

// The weapon keys move to the next and the previous weapon that can fire, as
// the definitions' slots order them. Without fire the new one is in hand
// within a second. With fire held the switch counts down one of its steps
// each time the fire animation in hand has played out, and the weapon in
// hand fires again meanwhile: the new one is in hand once the old has fired
// the switch's steps; from then the old one fires no more and the new one
// fires.
TEST_F(DemoWeapons, SwitchingHandsTheFireToTheNewWeapon) {
    if (!Started()) {
        return;
    }
    std::vector<std::pair<std::string, defBlock_s>> firing;
    for (const auto &w : Weapons()) {
        gamePlayer.GiveWeapon(w.second.number, 0);
        if (DefinedFiring(w.first).fires && !w.second.Get("ammo").empty()) {
            firing.push_back(w);
        }
    }
    ASSERT_GE(firing.size(), 2u) << "fewer than two weapons that fire";
    struct step_s {
        const char *key;
        size_t from, to;
    };
    // Only neighbours in slot order: the keys stop at any weapon between.
    std::vector<step_s> steps;
    for (size_t i = 0; i + 1 < firing.size(); i++) {
        if (firing[i + 1].second.number == firing[i].second.number + 1) {
            steps.push_back({"+weapnext", i, i + 1});
            steps.push_back({"+weapprev", i + 1, i});
        }
    }
    ASSERT_FALSE(steps.empty()) << "no two weapons that fire in neighbouring slots";
    for (const bool held : {false, true}) {
        for (const step_s &s : steps) {
            const auto &[fromName, fromDef] = firing[s.from];
            const auto &[toName, toDef] = firing[s.to];
            SCOPED_TRACE(fromName + " " + s.key + " " + toName + (held ? ", fire held" : ""));
            for (const auto &w : firing) {
                Ammo(w.second)->amount = AmmoMax(w.second);
            }
            ASSERT_TRUE(Choose(fromDef.number)) << fromName << ": not in hand 3 s after it was chosen";
            HoldAction("attack", held);
            for (int t = 0; t < 20; t++) {
                GameTick();
            }
            const firing_s f = DefinedFiring(fromName);
            const int limit = held ? static_cast<int>(std::ceil((SWITCH_STEPS + 1) * (f.ShotTicks() + 2.0))) + 60 : 60;
            PressAction(s.key);
            int ticks = 0;
            for (; ticks < limit && gamePlayer.CurrentWeapon() != toDef.number; ticks++) {
                GameTick();
            }
            EXPECT_EQ(gamePlayer.CurrentWeapon(), toDef.number)
                << fromName << ": " << s.key << (held ? " with fire held" : "") << ", and the " << toName
                << " was not in hand within " << limit / 60.0f << " s";
            const int from = Ammo(fromDef)->amount;
            const int to = Ammo(toDef)->amount;
            HoldAction("attack", true);
            for (int t = 0; t < 90; t++) {
                GameTick();
            }
            HoldAction("attack", false);
            EXPECT_EQ(Ammo(fromDef)->amount, from) << fromName << ": fired on after it was put away";
            EXPECT_LT(Ammo(toDef)->amount, to) << toName << ": in hand with fire held 1.5 s, and it did not fire";
            for (int t = 0; t < 60; t++) {
                GameTick();
            }
        }
    }
}

// The launcher's shell, fired by the player, bursts beside him: its blast
// hurts him unless its damage class says bNoDamageSource (the package's
// defs/damageInfo.txt, read apart from the game), as a player who fires at a
// wall at his feet learns.
TEST_F(DemoWeapons, AShellBurstingBesideThePlayerWhoFiredItHurtsHimAsItsClassSays) {
    if (!Started()) {
        return;
    }
    const char *const shellFile = "fx/launcher_shell.zfx";
    const std::string shellText = ReadPakEntry(shellFile);
    const size_t named = shellText.find("damageClass");
    ASSERT_NE(named, std::string::npos) << shellFile << " names no damage class";
    const size_t open = shellText.find('"', named);
    const std::string damageClass = shellText.substr(open + 1, shellText.find('"', open + 1) - open - 1);
    const std::map<std::string, defBlock_s> damageDefs = DefBlocks(ReadPakEntry("defs/damageInfo.txt"));
    ASSERT_EQ(damageDefs.count(damageClass), 1u)
        << shellFile << " names the damage class " << damageClass << ", which defs/damageInfo.txt does not define";
    const defBlock_s &blast = damageDefs.at(damageClass);
    ASSERT_NE(blast.Number("bExplode"), 0.0) << damageClass << " is no blast";
    const bool hurtsSource = blast.Number("bNoDamageSource") == 0.0;

    zavPuppet *pawn = Pawn();
    const int16_t before = pawn->Health();
    // Still, a step beside him at his waist: it bursts there when its life
    // ends or as it touches him.
    const zavVec3 at = pawn->Origin() + zavVec3(48.0f, 0.0f, pawn->Height() * 0.5f);
    zavFx *shell = fxManager.Spawn(zavStr(shellFile), pawn, zavVec3(0.0f, 0.0f, 0.0f), at,
                                   zavQuat(0.0f, 0.0f, 0.0f, 1.0f), pawn->Sector(), nullptr, true);
    ASSERT_NE(shell, nullptr) << shellFile;
    shell->SetVelocity(zavVec3(0.0f, 0.0f, 0.0f));
    // An effect's life runs down by a quarter a tick: the shell's sixty
    // are gone in 240 ticks.
    for (int t = 0; t < 300; t++) {
        GameTick();
    }
    if (hurtsSource) {
        EXPECT_LT(pawn->Health(), before) << "the player's own " << damageClass << " burst beside him and spared "
                                          << "him, and its class has no bNoDamageSource";
    } else {
        EXPECT_EQ(pawn->Health(), before) << "the player's own " << damageClass << " burst beside him and hurt "
                                          << "him, and its class says bNoDamageSource";
    }
}

// Gunfire draws the enemies near it: each weapon's shots, fired by the
// package's own weapon script, wake a spitter (standing with its back to the
// player, so it cannot see him) within its definition's hearing of loud
// noise (ai.loudRange), and never one beyond it. A spitter hears a noise on
// one tick in four, so a few shots are fired, a tick further apart each time;
// the player standing still with the weapon quiet wakes neither. The game's
// random numbers are seeded, so each run draws the same: in a few seeds of
// forty the near spitter needs more than twelve shots.
TEST_F(DemoWeapons, ShotsWakeTheEnemiesInEarshotOnly) {
    if (!Started()) {
        return;
    }
    zavMath::SetSeed(0x5EED);
    const defBlock_s spitter = DefBlocks(ReadPakEntry("defs/actors/enemies.txt")).at("demoSpitter");
    const float hearing = static_cast<float>(spitter.Number("ai.loudRange"));
    ASSERT_GT(hearing, 0.0f) << "demoSpitter: no ai.loudRange";
    const zavVec3 at = Pawn()->Origin();
    // Across the training room's floor, and into the upper room past the wall
    // (a noise is heard through walls, by its distance alone).
    const zavVec3 nearSpot(at.x + 384.0f, at.y - 384.0f, at.z);
    const zavVec3 farSpot(at.x + 1408.0f, at.y - 512.0f, 128.0f);
    ASSERT_LT(std::sqrt((nearSpot - at).UnitSq()), hearing * 0.8f);
    ASSERT_GT(std::sqrt((farSpot - at).UnitSq()), hearing * 1.2f);
    for (const auto &[name, def] : Weapons()) {
        if (!DefinedFiring(name).fires) {
            continue;
        }
        SCOPED_TRACE(name);
        ammoInfo_s *ammo = Ammo(def);
        ASSERT_NE(ammo, nullptr);
        ammo->amount = AmmoMax(def);
        gamePlayer.GiveWeapon(def.number, 0);
        ASSERT_TRUE(Choose(def.number)) << name << ": not in hand";
        std::vector<zavAI *> enemies;
        for (const zavVec3 &spot : {nearSpot, farSpot}) {
            const zavVec3 away = spot - at;
            zavActor *a = actorFactory.Spawn(zavStr("demoSpitter"), spot.x, spot.y, spot.z, std::atan2(away.x, away.y));
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->InstanceOf(&zavAI::Type));
            // Hunting, it would take the player as its target at once: it
            // must wake to the shots alone.
            a->SetSpawnFlags1(a->SpawnFlags1() & ~demoSpawnFlag::HUNTS_PLAYER);
            enemies.push_back(static_cast<zavAI *>(a));
        }
        zavAI *nearOne = enemies[0];
        zavAI *farOne = enemies[1];
        for (int t = 0; t < 30; t++) {
            GameTick();
        }
        ASSERT_EQ(nearOne->AgitationState(), 0) << "the near spitter woke before any shot (it saw the player?)";
        ASSERT_EQ(farOne->AgitationState(), 0) << "the far spitter woke before any shot";
        int shots = 0;
        float farthest = 0.0f;
        // Unwoken, a spitter wanders off along its facing: shots are fired
        // only while the near one is still in earshot.
        const auto distance = [&at](const zavAI *ai) { return std::sqrt((ai->Origin() - at).UnitSq()); };
        for (; shots < 24 && nearOne->AgitationState() == 0 && distance(nearOne) < hearing; shots++) {
            farthest = std::max(farthest, distance(nearOne));
            const held_s h = HoldFire(ammo, 2, false);
            ASSERT_EQ(h.shots, 1) << name << ": the fire button gave no shot";
            for (int t = 0; t < 30 + shots && nearOne->AgitationState() == 0; t++) {
                GameTick();
            }
        }
        EXPECT_GT(nearOne->AgitationState(), 0) << name << ": " << Shots(shots) << " at most " << farthest
                                                << " units from a spitter that hears loud noises up to " << hearing
                                                << " did not wake it (it is now " << distance(nearOne) << " away)";
        EXPECT_NE(nearOne->AIFlags() & AIF_HEARDLOUDNOISE, 0u) << name << ": the near spitter woke, but not to a noise";
        // Awake, it would hunt the player: it stands aside for the rest.
        nearOne->RaiseFlags(AF_DISABLED);
        for (int more = 0; more < 12; more++) {
            HoldFire(ammo, 2, false);
            for (int t = 0; t < 40; t++) {
                GameTick();
            }
        }
        EXPECT_EQ(farOne->AgitationState(), 0)
            << name << ": shots " << distance(farOne) << " units from a spitter that hears loud noises up to "
            << hearing << " woke it";
        farOne->RaiseFlags(AF_DISABLED);
    }
}

}  // namespace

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
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../game/demoDefBlocks.h"
#include "../renderer/rendererFixtures.h"
#include "demoActors.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/base/runState.h"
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
        MountOver({{"scripts/main.txt",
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

    // The damage class the package's launcher shell bursts with, and its
    // block of defs/damageInfo.txt, read apart from the game.
    static void ShellBlast(std::string &name, defBlock_s &blast) {
        const std::string shellText = ReadPakEntry(SHELL_FILE);
        const size_t named = shellText.find("damageClass");
        ASSERT_NE(named, std::string::npos) << SHELL_FILE << " names no damage class";
        const size_t open = shellText.find('"', named);
        name = shellText.substr(open + 1, shellText.find('"', open + 1) - open - 1);
        const std::map<std::string, defBlock_s> damageDefs = DefBlocks(ReadPakEntry("defs/damageInfo.txt"));
        ASSERT_EQ(damageDefs.count(name), 1u)
            << SHELL_FILE << " names the damage class " << name << ", which defs/damageInfo.txt does not define";
        blast = damageDefs.at(name);
        ASSERT_NE(blast.Number("bExplode"), 0.0) << name << " is no blast";
    }

    static constexpr const char *SHELL_FILE = "fx/launcher_shell.zfx";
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
    std::string damageClass;
    defBlock_s blast;
    ASSERT_NO_FATAL_FAILURE(ShellBlast(damageClass, blast));
    const bool hurtsSource = blast.Number("bNoDamageSource") == 0.0;

    zavPuppet *pawn = Pawn();
    const int16_t before = pawn->Health();
    // Still, a step beside him at his waist: it bursts there when its life
    // ends or as it touches him.
    const zavVec3 at = pawn->Origin() + zavVec3(48.0f, 0.0f, pawn->Height() * 0.5f);
    zavFx *shell = fxManager.Spawn(zavStr(SHELL_FILE), pawn, zavVec3(0.0f, 0.0f, 0.0f), at,
                                   zavQuat(0.0f, 0.0f, 0.0f, 1.0f), pawn->Sector(), nullptr, true);
    ASSERT_NE(shell, nullptr) << SHELL_FILE;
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

// What a blast deals, as the damage classes' file states it (its comment:
// "damage" points scaled by a random factor from randomFactor to 1, the blast
// radius x 10.24 units) and the game's rule for how it falls off: a body whose
// middle is d from the burst takes the whole points of damage x factor x
// sqrt(1 - d^2 / R^2), nothing from R on; an enemy that scaled by its
// difficulty (x 1.4 on the easiest, x 0.7 on the two hardest, at least 1),
// the player a quarter of it.
struct blastLaw_s {
    double damage = 0.0, randomFactor = 1.0, radius = 0.0;

    double Falloff(double d) const { return d < radius ? std::sqrt(1.0 - d * d / (radius * radius)) : 0.0; }
    // The least and most a body takes whose middle lies nearest and
    // farthest from the burst; one point of slack each way for the game's
    // single-precision square root.
    std::pair<int, int> Range(double nearest, double farthest, const std::function<int(int)> &scaled) const {
        const int least = scaled(static_cast<int>(randomFactor * Falloff(farthest) * damage));
        const int most = scaled(static_cast<int>(Falloff(nearest) * damage));
        return {std::max(0, least - 1), most + 1};
    }
};

int EnemyScaled(int amount, int difficulty) {
    if (amount <= 0) {
        return amount;
    }
    if (difficulty == 0) {
        return static_cast<int>(amount * 1.4);
    }
    return difficulty >= 2 ? std::max(1, static_cast<int>(amount * 0.7)) : amount;
}

// The launcher fired by the player through the fire button, as a player
// fires it: the package's weapon script sends its shell, which bursts on the
// wall it flies into, or on the floor he aims down at, beside three grunts
// (held still, their think off) and beside the player himself. Each takes
// what the blast's class deals at his distance from the burst (the burst
// read off the shell's last moves): the grunt near it more than the one
// twice as far, none beyond the radius; the player his quarter.
TEST_F(DemoWeapons, AShellBurstingOnAWallOrFloorHurtsWhatStandsNearAsItsClassSays) {
    if (!Started()) {
        return;
    }
    std::string damageClass;
    defBlock_s blast;
    ASSERT_NO_FATAL_FAILURE(ShellBlast(damageClass, blast));
    blastLaw_s law;
    law.damage = blast.Number("damage");
    law.randomFactor = blast.Get("randomFactor").empty() ? 1.0 : blast.Number("randomFactor");
    law.radius = blast.Number("radius") * 10.24;
    ASSERT_GT(law.damage, 0.0) << damageClass;
    ASSERT_GT(law.radius, 0.0) << damageClass;
    const defBlock_s &launcher = weaponDefs.at("launcher");
    ammoInfo_s *shells = Ammo(launcher);
    ASSERT_NE(shells, nullptr);
    shells->amount = AmmoMax(launcher);
    gamePlayer.GiveWeapon(launcher.number, 0);
    ASSERT_TRUE(Choose(launcher.number)) << "the launcher is not in hand";
    zavPuppet *pawn = Pawn();
    const float grunt =
        static_cast<float>(DefBlocks(ReadPakEntry("defs/actors/enemies.txt")).at("demoGrunt").Number("radius"));
    // The training map (maps/training: tiles of 128 units, rows from the
    // north edge of ten): the room's north wall's face at y 1152 beyond a
    // stone floor at 0; the corridor of row 8 (y 128 to 256), whose ramp
    // rises 32 units a tile east from x 640. A round flies level from
    // below the eye, whatever the view's pitch, so it meets a floor where
    // one rises into its way.
    const float NORTH_FACE = 1152.0f;
    const auto ramp = [](float x) { return std::clamp((x - 640.0f) / 128.0f * 32.0f, 0.0f, 128.0f); };
    const struct {
        const char *surface;
        zavVec3 player;
        float yaw;  // radians, 0 along +y
        // The grunts: near the burst, about twice as far, beyond the radius.
        zavVec3 near, far, beyond;
        // How far a point of the shell's path lies past the surface.
        std::function<float(const zavVec3 &)> past;
    } cases[] = {
        {"north wall", zavVec3(480, 1040, 0), 0.0f, zavVec3(428, NORTH_FACE - grunt - 4, 0),
         zavVec3(613, NORTH_FACE - grunt - 4, 0), zavVec3(258, NORTH_FACE - grunt - 4, 0),
         [&](const zavVec3 &p) { return p.y - NORTH_FACE; }},
        // Up the corridor from its foot: the ramp's floor rises into the
        // shell's way, the player well out of the blast.
        {"ramp's floor", zavVec3(600, 192, 0), 1.5707964f, zavVec3(868, 256 - grunt - 2, ramp(868)),
         zavVec3(1000, 128 + grunt + 2, ramp(1000)), zavVec3(1100, 200, ramp(1100)),
         [&](const zavVec3 &p) { return ramp(p.x) - p.z; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("a shell fired at the ") + c.surface);
        pawn->SetPosition(c.player);
        pawn->SetHealth(100);
        ASSERT_EQ(gamePlayer.Armor(), 0) << "armour would take the player's share";
        struct victim_s {
            const char *what;
            zavActor *body;
            int before;
            std::function<int(int)> scaled;
        };
        std::vector<victim_s> victims = {{"the player", pawn, 100, [](int a) { return static_cast<int>(a * 0.25); }}};
        for (const auto &[what, at] : {std::pair<const char *, zavVec3>{"the near grunt", c.near},
                                       {"the far grunt", c.far},
                                       {"the grunt beyond the radius", c.beyond}}) {
            zavActor *a = actorFactory.Spawn(zavStr("demoGrunt"), at.x, at.y, at.z, 0.0f);
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->InstanceOf(&zavAI::Type));
            ASSERT_NE(a->Flags() & AF_SOLID, 0u) << "the package's grunt is not solid: blasts pass it by";
            a->RaiseFlags(AF_DISABLED);
            a->SetHealth(1000);
            const int difficulty = static_cast<zavAI *>(a)->DifficultyMode();
            victims.push_back({what, a, 1000, [difficulty](int n) { return EnemyScaled(n, difficulty); }});
        }
        // Settled, the launcher ready again.
        ASSERT_TRUE(Choose(launcher.number)) << "the launcher is not ready";
        for (int t = 0; t < 10; t++) {
            GameTick();
        }
        // Turned to the surface as he fires.
        pawn->SetYaw(c.yaw);
        const held_s h = HoldFire(shells, 2);
        ASSERT_EQ(h.shots, 1) << "the fire button gave no shell";
        // Its flight, tick by tick, until it bursts.
        const auto isShell = [&](const zavFx *e) {
            return e->File() != nullptr && std::strcmp(e->File()->fileName.c_str(), SHELL_FILE) == 0 &&
                   e->EffectSource() == pawn;
        };
        zavFx *shell = nullptr;
        for (zavFx *e = fxManager.DrawList().Next(); e != nullptr; e = e->m_drawLink.Next()) {
            shell = isShell(e) ? e : shell;
        }
        ASSERT_NE(shell, nullptr) << "the shot sent no " << SHELL_FILE;
        // Its place may go to another effect once it has burst: the shell
        // is the same effect of the same file going on its way.
        std::vector<zavVec3> path;
        for (int t = 0; t < 300; t++) {
            bool flying = false;
            for (zavFx *e = fxManager.DrawList().Next(); e != nullptr; e = e->m_drawLink.Next()) {
                flying = flying || (e == shell && isShell(e));
            }
            if (flying && path.size() >= 2) {
                const zavVec3 expected = path.back() * 2.0f - path[path.size() - 2];
                flying = (shell->Origin() - expected).UnitSq() < 1.0f;
            }
            if (!flying) {
                break;
            }
            path.push_back(shell->Origin());
            GameTick();
        }
        ASSERT_GE(path.size(), 2u) << "the shell was not seen in flight";
        // It bursts during the move after its last place seen, on the way
        // its last move went.
        const zavVec3 last = path.back(), step = last - path[path.size() - 2];
        ASSERT_TRUE(c.past(last) < 0.0f && c.past(last + step) > -9.0f)
            << "the shell burst at about " << last.x << " " << last.y << " " << last.z << ", not on the " << c.surface;
        for (int t = 0; t < 5; t++) {
            GameTick();
        }
        std::pair<int, int> nearRange, farRange;
        for (const victim_s &v : victims) {
            const zavVec3 middle = v.body->Origin() + zavVec3(0, 0, v.body->Height() * 0.5f);
            double nearest = 1e9, farthest = 0.0;
            for (int i = 0; i <= 10; i++) {
                const double d = std::sqrt((last + step * (i / 10.0f) - middle).UnitSq());
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
            ASSERT_TRUE(farthest < law.radius || nearest >= law.radius)
                << v.what << " stands " << nearest << " to " << farthest << " from the burst, across its radius "
                << law.radius << ": the case does not tell";
            const std::pair<int, int> want =
                nearest >= law.radius ? std::pair<int, int>{0, 0} : law.Range(nearest, farthest, v.scaled);
            const int lost = v.before - v.body->Health();
            EXPECT_TRUE(lost >= want.first && lost <= want.second)
                << v.what << ", " << nearest << " to " << farthest << " from the burst on the " << c.surface
                << ", lost " << lost << ", expected " << want.first << " to " << want.second << " (" << damageClass
                << ": damage " << law.damage << ", random factor " << law.randomFactor << ", radius " << law.radius
                << ")";
            if (std::string(v.what) == "the near grunt") {
                nearRange = want;
            } else if (std::string(v.what) == "the far grunt") {
                farRange = want;
            }
        }
        // The two distances tell the falloff: what the near grunt may take
        // and what the far one may do not meet.
        EXPECT_GT(nearRange.first, farRange.second) << "the near and far grunts stand too close together";
        EXPECT_GT(farRange.second, 0) << "the far grunt stands beyond the radius";
        for (size_t i = 1; i < victims.size(); i++) {
            victims[i].body->Remove();
        }
        GameTick();
    }
}

// Gunfire draws the enemies near it: each weapon's shots, fired by the
// package's own weapon script, wake a spitter (standing with its back to the
// player, so it cannot see him) within its definition's hearing of loud
// noise (ai.loudRange), and never one beyond it. A spitter hears a noise on
// one tick in four, so a few shots are fired, a tick further apart each time;
// the player standing still with the weapon quiet wakes neither. Both of the
// game's generators are seeded, but how many numbers a tick draws here is not
// the same from run to run: in a few runs of forty the near spitter needs more
// than twelve shots.
TEST_F(DemoWeapons, ShotsWakeTheEnemiesInEarshotOnly) {
    if (!Started()) {
        return;
    }
    // Both generators: the actors' decisions (a spitter's wander) draw on the
    // run's own, which the map's start seeded from the clock.
    zavMath::SetSeed(0x5EED);
    runState.Reseed(zavMath::GetSeed());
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
        // Unwoken, a spitter wanders off along its facing, the farther the
        // more shots it takes to wake (and the draws of a tick are not the same
        // from run to run): it is put back on its spot before each shot.
        const auto distance = [&at](const zavAI *ai) { return std::sqrt((ai->Origin() - at).UnitSq()); };
        for (; shots < 24 && nearOne->AgitationState() == 0; shots++) {
            nearOne->MoveToPosition(nearSpot.x, nearSpot.y);
            ASSERT_LT(distance(nearOne), hearing * 0.8f) << name << ": the near spitter was not put back in earshot";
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

// Every weapon of the demo held on the fire button as a player holds it (the
// input actions its keys drive, read by the game each tick): the real player
// object, its weapon actors and the game ticked on a map of the generated
// package, the weapons' own script classes run by the script system. What each must do comes from the package, read
// apart from the game: the weapon list, slots and ammunition of defs/weaponInfo.txt and defs/ammoInfo.txt, the fire
// animation's key frames in the weapon's animation file, and the speed and the ammunition per shot its script class
// fires with (scripts/actors.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../game/demoDefBlocks.h"
#include "../game/demoLevelFixture.h"
#include "../renderer/rendererFixtures.h"
#include "demoActors.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/animation/animation.h"
#include "game/player/playerWeapon.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"

namespace {

constexpr int kHeldSeconds = 3;
constexpr int kHeldTicks = kHeldSeconds * 60;
// The steps a weapon switch counts down, one each tick the weapon in hand
// rests (its animation stopped).
constexpr int kSwitchSteps = 10;

// The words between the parentheses that follow from, split at the commas.
std::vector<std::string> CallArguments(const std::string &text, size_t from) {
    std::vector<std::string> out;
    const size_t open = text.find('(', from);
    const size_t close = text.find(')', open);
    if (open == std::string::npos || close == std::string::npos) {
        return out;
    }
    std::string arg;
    for (size_t i = open + 1; i <= close; i++) {
        if (i == close || text[i] == ',') {
            const size_t a = arg.find_first_not_of(" \n");
            out.push_back(a == std::string::npos ? "" : arg.substr(a, arg.find_last_not_of(" \n") - a + 1));
            arg.clear();
        } else {
            arg += text[i];
        }
    }
    return out;
}

// How a weapon fires, by the package: its script class's fire call and the
// fire animation's length.
struct firing_s {
    bool fires = false;  // a script class that fires
    float ticksPerFrame = 0.0f;
    int frames = 0;
    int ammoPerShot = 0;
    // Ticks the fire animation plays: a shot each time it has played out.
    float AnimTicks() const { return static_cast<float>(frames - 1) * ticksPerFrame; }
};

// The weapon scripts fire through one function, "DemoFire(weapon, round,
// sound, speed, ...)", which spends "Player.ConsumeAmmo(n)"; a class fires in
// OnBeginFire. Read from the script text: the speed argument of the class's
// call, by the name of the function's parameter, and the amount it spends.
firing_s ReadFiring(const std::string &script, const defBlock_s &weapon) {
    firing_s f;
    const std::string cls = weapon.Get("scriptClass");
    const size_t at = cls.empty() ? std::string::npos : script.find("class " + cls + " ");
    if (at == std::string::npos) {
        return f;
    }
    const size_t begin = script.find("OnBeginFire", at);
    const size_t call = script.find("DemoFire(", begin);
    const size_t decl = script.find("void DemoFire(");
    const size_t spend = script.find("Player.ConsumeAmmo(", decl);
    EXPECT_NE(call, std::string::npos) << cls << ": no fire call in its OnBeginFire";
    EXPECT_NE(decl, std::string::npos) << "scripts/actors.txt declares no DemoFire";
    if (call == std::string::npos || decl == std::string::npos || spend == std::string::npos) {
        return f;
    }
    const std::vector<std::string> params = CallArguments(script, decl);
    const std::vector<std::string> args = CallArguments(script, call);
    for (size_t i = 0; i < params.size() && i < args.size(); i++) {
        if (params[i].size() >= 6 && params[i].compare(params[i].size() - 6, 6, " speed") == 0) {
            f.ticksPerFrame = static_cast<float>(std::atof(args[i].c_str()));
        }
    }
    f.ammoPerShot = std::atoi(CallArguments(script, spend).at(0).c_str());
    animBlock_s *file = zavAnimManager::Load(weapon.Get("anim").c_str());
    const zavAnimation *fire = file != nullptr ? file->FindAnim(demoAnim::WEAPON_FIRE) : nullptr;
    EXPECT_NE(fire, nullptr) << cls << ": no fire animation in " << weapon.Get("anim");
    f.frames = fire != nullptr ? static_cast<int>(fire->numFrames) : 0;
    f.fires = f.ticksPerFrame > 0.0f && f.frames > 1;
    return f;
}

std::string Shots(int n) { return std::to_string(n) + (n == 1 ? " shot" : " shots"); }

class DemoWeapons : public DemoLevelFixture {
protected:
    static void SetUpTestSuite() {
        DemoLevelFixture::SetUpTestSuite();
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
        script = ReadPakEntry("scripts/actors.txt");
        ASSERT_FALSE(weaponDefs.empty());
        ASSERT_EQ(zavCatchFatal([] { scriptManager.Init(); }), "<no fatal error>");
        m_bScripts = true;
        levelScripts = &scriptManager;
        // The training room: the player alone, no opening shot.
        StartDemoMap("maps/training.map", {"player"});
    }
    void TearDown() override {
        DemoLevelFixture::TearDown();
        if (m_bScripts) {
            scriptManager.Shutdown();
        }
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
        for (int press = 0; press < 8 && gamePlayer.currentWeapon != slot && gamePlayer.pendingWeapon != slot;
             press++) {
            PressAction("+weapnext");
            GameTick();
            GameTick();
        }
        for (int t = 0; t < 180; t++) {
            const zavPlayerWeapon *w = gamePlayer.WeaponActor(slot);
            if (gamePlayer.currentWeapon == slot && gamePlayer.pendingWeapon < 0 &&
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
        h.inHand = gamePlayer.pendingWeapon >= 0 ? gamePlayer.pendingWeapon : gamePlayer.currentWeapon;
        return h;
    }

    std::map<std::string, defBlock_s> weaponDefs, ammoDefs;
    std::string script;

private:
    bool m_bScripts = false;
};

// The table: each weapon, full of ammunition, fires for as long as the
// button is held, a shot each time its fire animation has played out, and
// each shot spends what its script says; a weapon without a script class or
// ammunition (the hands) fires nothing and stays in hand.
TEST_F(DemoWeapons, HeldFireGivesTheDefinedShots) {
    if (!Started()) {
        return;
    }
    for (const auto &[name, def] : Weapons()) {
        SCOPED_TRACE(name);
        const int slot = def.number;
        const firing_s f = ReadFiring(script, def);
        ammoInfo_s *ammo = def.Get("ammo").empty() ? nullptr : Ammo(def);
        if (!def.Get("ammo").empty()) {
            ASSERT_NE(ammo, nullptr) << name << ": its ammunition " << def.Get("ammo") << " is not defined";
            ammo->amount = AmmoMax(def);
        }
        gamePlayer.GiveWeapon(slot, 0);
        ASSERT_TRUE(Choose(slot)) << name << ": not in hand 3 s after it was chosen (in hand "
                                  << gamePlayer.currentWeapon << ", pending " << gamePlayer.pendingWeapon << ")";
        const held_s h = HoldFire(ammo, kHeldTicks);
        for (int t = 0; t < 60; t++) {
            GameTick();
        }  // the last shot plays out
        if (!f.fires || ammo == nullptr) {
            EXPECT_EQ(h.shots + h.shotsAfterSwitch, 0)
                << name << ": held fire for " << kHeldSeconds << " s spent ammunition, and it fires nothing";
            EXPECT_EQ(h.inHand, slot) << name << ": held fire put it away, and it never runs dry";
            continue;
        }
        // A shot at once, then one each time the fire animation has played
        // out; the weapon may take up to two ticks to see it stopped.
        const int most = 1 + static_cast<int>(std::floor((kHeldTicks - 1) / f.AnimTicks()));
        const int least = 1 + static_cast<int>(std::floor((kHeldTicks - 1) / (f.AnimTicks() + 2.0f)));
        std::ostringstream want;
        want << least << (least != most ? " to " + std::to_string(most) : std::string()) << " (one every "
             << f.AnimTicks() << " ticks: the fire animation's " << f.frames << " key frames at " << f.ticksPerFrame
             << " ticks each)";
        EXPECT_TRUE(h.shots >= least && h.shots <= most) << name << ": held fire for " << kHeldSeconds << " s gave "
                                                         << Shots(h.shots) << ", expected " << want.str();
        for (size_t i = 0; i < h.spent.size(); i++) {
            EXPECT_EQ(h.spent[i], f.ammoPerShot) << name << ": shot " << i + 1 << " spent " << h.spent[i] << " "
                                                 << def.Get("ammo") << ", expected " << f.ammoPerShot;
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
        const firing_s f = ReadFiring(script, def);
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

        const held_s h = HoldFire(ammo, kHeldTicks, true);
        for (int t = 0; t < 60; t++) {
            GameTick();
        }
        EXPECT_EQ(h.shots, 2) << name << ": held fire with rounds for 2 shots gave " << Shots(h.shots);
        EXPECT_EQ(ammo->amount, 0) << name << ": rounds left after running dry";
        EXPECT_EQ(gamePlayer.currentWeapon, weapons[nextIndex].second.number)
            << name << ": ran dry and the player holds slot " << gamePlayer.currentWeapon << ", expected the " << next
            << " (slot " << weapons[nextIndex].second.number << "), the next one up that can fire";
        const held_s on = HoldFire(ammo, 60);
        if (ReadFiring(script, weapons[nextIndex].second).fires && !weapons[nextIndex].second.Get("ammo").empty()) {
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
            EXPECT_NE(gamePlayer.pendingWeapon, slot) << name << ": chosen with no rounds";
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
        const zavVec3 at = Pawn()->m_vOrigin;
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
        if (ReadFiring(script, w.second).fires && !w.second.Get("ammo").empty()) {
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
            const firing_s f = ReadFiring(script, fromDef);
            const int limit = held ? static_cast<int>(std::ceil((kSwitchSteps + 1) * (f.AnimTicks() + 2.0f))) + 60 : 60;
            PressAction(s.key);
            int ticks = 0;
            for (; ticks < limit && gamePlayer.currentWeapon != toDef.number; ticks++) {
                GameTick();
            }
            EXPECT_EQ(gamePlayer.currentWeapon, toDef.number)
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

}  // namespace

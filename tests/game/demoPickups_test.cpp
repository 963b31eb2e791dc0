// Every pickup the demo maps place gives what its definition says. The
// expectations come from the package's definition texts, read here word by
// word (defs/actors/pickups.txt, the weapons' ammunition in
// defs/weaponInfo.txt, the hubs of defs/mapInfo.txt), not through the game's
// own reading of them; the giving is the game's: each map is loaded by the
// game with its player, and the pawn walks into each pickup in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demoDefBlocks.h"
#include "demoLevelFixture.h"
#include "game/actors/pickup.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/world/sector.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

const char *const MAPS[] = {"maps/demo.map", "maps/hub.map", "maps/arena.map", "maps/training.map"};

// What a player holds, by name: the pawn's health, the armour, each
// ammunition pool, each weapon, each hub's keys, the backpack, the life
// force and lives, spirit mode and the speed the game is heading for.
using holding_t = std::map<std::string, double>;

std::string Describe(const holding_t &h) {
    if (h.empty()) {
        return "nothing";
    }
    std::ostringstream out;
    for (const auto &e : h) {
        out << (out.tellp() > 0 ? ", " : "") << e.first << (e.second >= 0 ? " +" : " ") << e.second;
    }
    return out.str();
}

// after - before, the entries that changed.
holding_t Change(const holding_t &before, const holding_t &after) {
    holding_t out;
    for (const auto &e : after) {
        const auto it = before.find(e.first);
        const double was = it == before.end() ? 0.0 : it->second;
        if (std::fabs(e.second - was) > 1e-4) {
            out[e.first] = e.second - was;
        }
    }
    return out;
}

class DemoPickups : public DemoLevelFixture, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        pickupDefs = DefBlocks(ReadPakEntry("defs/actors/pickups.txt"));
        weaponDefs = DefBlocks(ReadPakEntry("defs/weaponInfo.txt"));
        ammoDefs = DefBlocks(ReadPakEntry("defs/ammoInfo.txt"));
        hubDefs = DefBlocks(ReadPakEntry("defs/mapInfo.txt"));
        std::vector<std::string> names = {"player", "warpDestination"};
        for (const auto &d : pickupDefs) {
            names.push_back(d.first);
        }
        StartDemoMap(GetParam(), names);
        if (!Started()) {
            return;
        }
        ASSERT_FALSE(pickupDefs.empty());
        ASSERT_FALSE(ammoDefs.empty());
        const zavDict *player = Pawn()->Definition();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->GetFloat("wallRadius", wallRadius, 0.0f));
    }
    void TearDown() override {
        runState.SetGameSpeed(1.0f, 1.0f);
        runState.SetCurrentGameSpeed(1.0f);
        DemoLevelFixture::TearDown();
    }

    holding_t Holding() {
        holding_t h;
        h["health"] = Pawn()->Health();
        h["armour"] = gamePlayer.Armor();
        for (const auto &a : ammoDefs) {
            const ammoInfo_s *ammo = gameDefs.FindAmmo(a.first.c_str());
            h["ammunition " + a.first] = ammo != nullptr ? ammo->amount : -1.0;
        }
        for (const auto &w : weaponDefs) {
            const bool owned = w.second.number >= 0 &&
                               static_cast<unsigned>(w.second.number) < PlayerFields().weaponOwned.Length() &&
                               PlayerFields().weaponOwned[static_cast<unsigned>(w.second.number)] != 0;
            h["weapon " + w.first] = owned ? 1 : 0;
        }
        for (const auto &hub : hubDefs) {
            if (hub.second.number >= 0 && static_cast<size_t>(hub.second.number) < hubTable.HubInfoList().Length()) {
                const zavHubInfo &info = hubTable.HubInfoList()[static_cast<size_t>(hub.second.number)];
                h["key bits of hub " + hub.first] = info.keyBits;
                h["keys left in hub " + hub.first] = info.remainingKeys;
            }
        }
        h["backpack"] = gamePlayer.HasBackpack() ? 1 : 0;
        h["life force"] = gamePlayer.Coins();
        h["lives"] = gamePlayer.Lives();
        h["spirit mode"] = gamePlayer.InSpiritMode() ? 1 : 0;
        // Whole seconds: the clock runs from the tick that gave it.
        h["spirit seconds"] = std::ceil(gamePlayer.SpiritTime());
        h["game speed"] = runState.TargetGameSpeed();
        return h;
    }

    // What the definition of name says the pickup at record gives to a
    // player holding before, by its class and its "pickup." keys.
    holding_t Promised(const std::string &name, const zavSpawnRecord *record, const holding_t &before) {
        const defBlock_s &d = pickupDefs.at(name);
        const std::string cls = d.Get("classname");
        holding_t want;
        if (cls == "zavHealthPickup") {
            want["health"] = d.Number("pickup.health.amount");
        } else if (cls == "zavArmorPickup") {
            want["armour"] = d.Number("pickup.armor.amount");
        } else if (cls == "zavAmmoPickup") {
            want["ammunition " + d.Get("pickup.ammo.definition")] = d.Number("pickup.ammo.amount");
        } else if (cls == "zavWeaponPickup") {
            const std::string weapon = d.Get("pickup.weapon.definition");
            want["weapon " + weapon] = 1;
            const auto w = weaponDefs.find(weapon);
            EXPECT_NE(w, weaponDefs.end()) << name << " names the weapon " << weapon << ", which is not defined";
            if (w != weaponDefs.end()) {
                want["ammunition " + w->second.Get("ammo")] = d.Number("pickup.weapon.giveAmmo");
            }
        } else if (cls == "zavKeyPickup") {
            const std::string hub = d.Get("pickup.key.mapDef");
            want["key bits of hub " + hub] = static_cast<double>(1u << (record->ubytes[0] % 32u));
            // The keys left are counted in the hub being played.
            want["keys left in hub " + hub] = -1;
        } else if (cls == "zavBackpackPickup") {
            want["backpack"] = 1;
        } else if (cls == "zavLifeForcePickup") {
            want["life force"] = d.Number("pickup.lifeforce.amount");
        } else if (cls == "zavSpiritualPickup") {
            want["spirit mode"] = 1;
            want["spirit seconds"] = d.Number("pickup.spiritual.time");
            want["game speed"] = d.Number("pickup.spiritual.speed") - before.at("game speed");
        } else {
            ADD_FAILURE() << name << ": a pickup of the class '" << cls << "', which this test does not know";
        }
        return want;
    }

    // A player with room for everything: some health lost, no armour, empty
    // pools and no backpack, spirit mode over.
    void MakeRoom() {
        Pawn()->SetHealth(25);
        PlayerFields().armor = 0;
        for (const auto &a : ammoDefs) {
            if (ammoInfo_s *ammo = gameDefs.FindAmmo(a.first.c_str())) {
                ammo->amount = 0;
            }
        }
        PlayerFields().bBackpack = false;
        gamePlayer.EndSpiritMode(1.0f);
        runState.SetGameSpeed(1.0f, 1.0f);
        runState.SetCurrentGameSpeed(1.0f);
    }

    // The pawn set down a step from the pickup where there is floor and
    // room, facing it, walks forward until it is taken: false when it never is.
    bool WalkInto(zavPickup *pickup, std::string &how) {
        const zavVec3 at = pickup->Origin();
        for (float turn = 0.0f; turn < 6.28f; turn += 1.5708f) {
            const zavVec3 start(at.x - 96.0f * std::sin(turn), at.y - 96.0f * std::cos(turn), at.z);
            const zavSector *s = world.FindSector(nullptr, zavVec3(start.x, start.y, at.z + 64.0f));
            if (s == nullptr || std::fabs(s->FloorHeight(start) - at.z) > 24.0f || !Clear(start)) {
                continue;
            }
            zavPuppet *pawn = Pawn();
            pawn->SetVelocity(zavVec3(0, 0, 0));
            pawn->SetMovement(zavVec3(0, 0, 0));
            pawn->SetPosition(zavVec3(start.x, start.y, s->FloorHeight(start)));
            pawn->SetPrevOrigin(pawn->Origin());
            pawn->SetFloorHeight(pawn->GetFloorHeight());
            PawnFields(pawn).m_waterLevel = pawn->GetWaterLevel();
            pawn->SetYaw(turn);
            gamePlayer.cmd = {};
            gamePlayer.cmd.buttons = BC_FORWARD;
            for (int t = 0; t < 90 && !pickup->IsStale(); t++) {
                PlayTick();
            }
            gamePlayer.cmd = {};
            std::ostringstream o;
            o << "walked from (" << start.x << ", " << start.y << ") to (" << pawn->Origin().x << ", "
              << pawn->Origin().y << ")";
            how = o.str();
            return pickup->IsStale();
        }
        how = "no floor with room a step from it";
        return false;
    }
    // No wall edge within the wall radius of p.
    bool Clear(const zavVec3 &p) const {
        for (uint32_t i = 0; i < world.NumSectors(); i++) {
            const zavSector &s = world.Sectors()[i];
            for (int k = 0; k < 3; k++) {
                const zavLine2D &e = s.edge[k];
                if (s.link[k] >= 0) {
                    continue;
                }
                const zavVec2 d = e.end - e.start;
                const zavVec2 q(p.x, p.y);
                float t = (q - e.start).Dot(d) / d.Dot(d);
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                const zavVec2 c = e.start + d * t - q;
                if (c.Dot(c) < wallRadius * wallRadius) {
                    return false;
                }
            }
        }
        return true;
    }

    std::map<std::string, defBlock_s> pickupDefs, weaponDefs, ammoDefs, hubDefs;
    float wallRadius = 0.0f;
};

// The table: each pickup of the map, taken by the pawn walking into it,
// changes what the player holds by what its definition promises and by
// nothing else; and each gives something (a pickup whose amount is 0 gives
// nothing a player would notice). The key goes last: it warps.
TEST_P(DemoPickups, EachGivesWhatItsDefinitionSays) {
    std::vector<zavPickup *> pickups;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (o->InstanceOf(&zavPickup::Type)) {
            pickups.push_back(static_cast<zavPickup *>(o));
        }
    }
    ASSERT_FALSE(pickups.empty()) << GetParam() << " places no pickup";
    std::stable_partition(pickups.begin(), pickups.end(),
                          [](zavPickup *p) { return !p->InstanceOf(&zavKeyPickup::Type); });
    for (zavPickup *p : pickups) {
        ASSERT_NE(p->Definition(), nullptr);
        ASSERT_NE(p->SpawnRecord(), nullptr);
        // The definition of the map record's type number.
        std::string name;
        for (const auto &d : pickupDefs) {
            name = d.second.number == p->ActorType() ? d.first : name;
        }
        ASSERT_FALSE(name.empty()) << "no pickup of type " << p->ActorType() << " in defs/actors/pickups.txt";
        std::ostringstream where;
        where << GetParam() << ": " << name << " at (" << p->Origin().x << ", " << p->Origin().y << ")";
        SCOPED_TRACE(where.str());

        MakeRoom();
        const holding_t before = Holding();
        const holding_t want = Promised(name, p->SpawnRecord(), before);
        std::string how;
        if (!WalkInto(p, how)) {
            ADD_FAILURE() << where.str() << " was not taken: " << how;
            continue;
        }
        const holding_t got = Change(before, Holding());
        holding_t promised;  // what the definition promises, less its noughts
        for (const auto &e : want) {
            if (e.second != 0.0) {
                promised[e.first] = e.second;
            }
        }
        EXPECT_FALSE(promised.empty()) << where.str() << " gives nothing: its definition promises " << Describe(want);
        EXPECT_EQ(Describe(got), Describe(promised))
            << where.str() << " gave " << Describe(got) << " where its definition says " << Describe(promised);
        if (p->InstanceOf(&zavKeyPickup::Type)) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoPickups, ::testing::ValuesIn(MAPS),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             const std::string file = info.param;
                             return file.substr(5, file.size() - 9);
                         });

}  // namespace

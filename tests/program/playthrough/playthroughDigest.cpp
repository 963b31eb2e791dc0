// The game's state as the playthrough reads it, and the digests
// (playthroughDigest.h).
#include "playthroughDigest.h"
#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "demoActors.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/gameObject.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"

namespace zavPlaythrough {

namespace {

// "1,0,2".
std::string CommaList(const std::vector<int> &v) {
    // The separator depends on whether anything has been written yet, so there is no leading or
    // trailing comma, and an empty list gives an empty string.
    std::string out;
    for (int x : v) {
        out += (out.empty() ? "" : ",") + std::to_string(x);
    }
    return out;
}

}  // namespace

bool InLevel(int mapId) { return runState.GameState() == GS_LEVEL && hubTable.CurrentMapId() == mapId; }

zavPuppet *Pawn() { return levelPawn.Puppet(); }

// Null counts as not alive, so Pawn() can be passed straight in. Both tests must hold: an actor
// flagged AF_DEAD is dead even with health left.
bool Alive(zavActor *a) { return a != nullptr && (a->Flags() & AF_DEAD) == 0 && a->Health() > 0; }

std::vector<zavActor *> ActorsOfType(int type) {
    std::vector<zavActor *> out;
    // The walk starts at the object after gameObjectList and ends at null. Stale objects are
    // skipped, and InstanceOf must come before the cast, since the list is not limited to actors.
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (!o->IsStale() && o->InstanceOf(&zavActor::Type)) {
            zavActor *a = static_cast<zavActor *>(o);
            if (a->ActorType() == type) {
                out.push_back(a);
            }
        }
    }
    return out;
}

int DemoType(const char *name) {
    const demoActorKind *k = FindDemoActor(name);
    return k != nullptr ? k->type : -1;
}

bool HudShows(const char *stringName) {
    const char *text = translation != nullptr ? translation->Translate(stringName) : nullptr;
    // A sentence with a name in it ("%s") is found by its words before the name.
    const std::string wanted = text != nullptr ? std::string(text).substr(0, std::string(text).find("%s")) : "";
    // strstr finds an empty string in any text, so without this return a missing translation, or a
    // sentence that starts with "%s", would match the first line in use.
    if (wanted.empty()) {
        return false;
    }
    for (int i = 0; i < 8; i++) {
        const zavHudLine &l = GameHud().Line(i);
        if (l.state != zavHudLine::FREE && std::strstr(l.text.c_str(), wanted.c_str()) != nullptr) {
            return true;
        }
    }
    return false;
}

// One walk tests both types, so grunts and spitters stay interleaved as the list has them.
// StateDigest prints them in this order; joining two ActorsOfType results would change its text.
// Health is not tested, so a dead enemy still listed is included.
std::vector<zavActor *> Enemies() {
    std::vector<zavActor *> out;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (!o->IsStale() && o->InstanceOf(&zavActor::Type)) {
            zavActor *a = static_cast<zavActor *>(o);
            if (a->ActorType() == DemoType("demoGrunt") || a->ActorType() == DemoType("demoSpitter")) {
                out.push_back(a);
            }
        }
    }
    return out;
}

// Two runs compare equal only if the text does, so field order and number formats are part of the
// result. Positions are rounded to three decimals: 10.0001 and 10.0002 both print as 10.000.
// Without a pawn the player part is left out, while ammunition and enemies are still written.
std::string StateDigest() {
    char buf[160];
    std::string out = runState.GameState() == GS_LEVEL ? hubTable.CurrentMapName().c_str() : "-";
    if (zavPuppet *p = Pawn()) {
        std::snprintf(buf, sizeof(buf), " player %.3f %.3f %.3f yaw %.5f health %d armour %d", p->Origin().x,
                      p->Origin().y, p->Origin().z, static_cast<float>(p->Yaw()), p->Health(), gamePlayer.Armor());
        out += buf;
    }
    out += " ammo";
    for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
        out += " " + std::to_string(gamePlayer.GetAmmo(i));
    }
    for (zavActor *a : Enemies()) {
        std::snprintf(buf, sizeof(buf), " | %d %d %.3f %.3f %.3f", a->ActorType(), a->Health(), a->Origin().x,
                      a->Origin().y, a->Origin().z);
        out += buf;
    }
    return out;
}

int MenuId() {
    const zavMenu *menu = menuStack.CurrentMenu();
    return menu != nullptr ? menu->Id() : -1;
}

// The result is a copy that later play does not change. Without a pawn, health is -1 and the
// origin is a default zavVec3.
playerState playerState::Now() {
    playerState s;
    s.map = hubTable.CurrentMapName().c_str();
    s.origin = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
    s.health = Pawn() != nullptr ? Pawn()->Health() : -1;
    s.armour = gamePlayer.Armor();
    s.secrets = gamePlayer.Secrets();
    // Index i means the same weapon in all three lists.
    for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
        s.weapons.push_back(gamePlayer.HasWeapon(i) ? 1 : 0);
        s.ammo.push_back(gamePlayer.GetAmmo(i));
        s.altAmmo.push_back(gamePlayer.GetAltAmmo(i));
    }
    // Every hub's keys, each hub's bits in a byte of their own.
    for (size_t hub = 0; hub < hubTable.HubInfoList().Length() && hub < 4; hub++) {
        int count = 0, remaining = 0, bits = 0;
        hubTable.GetHubKeyInfo(static_cast<int>(hub), count, remaining, bits);
        s.keyCount += count;
        s.remainingKeys += remaining;
        // Hub 1 with bits 5 adds 5 << 8, which is 1280. Four hubs fill the 32 bits of keyBits,
        // hence the loop's limit of 4.
        s.keyBits |= (bits & 0xff) << (8 * hub);
    }
    s.lifeForce = gamePlayer.Coins();
    s.backpack = gamePlayer.HasBackpack() ? 1 : 0;
    s.spirit = gamePlayer.InSpiritMode() ? 1 : 0;
    return s;
}

// This includes SameHolding's whole comparison, map too, so true here means true there.
bool playerState::SameGifts(const playerState &o) const {
    return SameHolding(o) && lifeForce == o.lifeForce && backpack == o.backpack && spirit == o.spirit;
}

// Equal texts do not prove equal states: height, backpack and spirit are not printed, and x and y
// are rounded to whole units.
std::string playerState::Text() const {
    char buf[256];
    std::snprintf(buf, sizeof(buf),
                  "%s at %.0f %.0f health %d armour %d weapons %s ammo %s alt %s keys %d/%d/%d "
                  "secrets %d life force %d",
                  map.c_str(), origin.x, origin.y, health, armour, CommaList(weapons).c_str(), CommaList(ammo).c_str(),
                  CommaList(altAmmo).c_str(), keyCount, remainingKeys, keyBits, secrets, lifeForce);
    return buf;
}

// Life force, backpack and spirit are left to SameGifts: if only lifeForce goes from 3 to 4, this
// stays true and SameGifts turns false.
bool playerState::SameHolding(const playerState &o) const {
    return map == o.map && health == o.health && armour == o.armour && secrets == o.secrets && keyCount == o.keyCount &&
           remainingKeys == o.remainingKeys && keyBits == o.keyBits && weapons == o.weapons && ammo == o.ammo &&
           altAmmo == o.altAmmo;
}

}  // namespace zavPlaythrough

// The playthrough's fights (playthroughDriverClass.h): an enemy kind fought
// with one weapon as a careful player fights it, the blows on the player
// told apart by the damage classes that deal them, the line of fire read
// off the map and the bodies in it; and the deaths the route plans, with
// what a rebirth must leave the player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "demoActors.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/game.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "playthroughDriverClass.h"

namespace zavPlaythrough {

playthroughDriver::blowRange playthroughDriver::BlowOf(const char *damageClass) {
    blowRange r;
    r.name = damageClass;
    zavDict *def = gameDefs.GetDamageDef(damageClass);
    if (def == nullptr) {
        return r;
    }
    int damage = 1;
    def->GetInt("damage", damage, 1);
    float f = 1.0f;
    def->GetFloat("randomFactor", f, 1.0f);
    r.least = static_cast<int>(f * static_cast<float>(damage));
    r.most = damage;
    return r;
}

// The damage classes each enemy kind deals: the spitter's claws are the
// grunt's.
std::vector<const char *> playthroughDriver::DamageClassesOf(const std::string &kind) {
    if (kind == "demoSpitter") {
        return {"spitterGlob", "gruntClaw"};
    }
    return {"gruntClaw"};
}

// The class that deals the blow: one alone first, then twice in a tick;
// armour the blow emptied takes only what it held, so less (and any
// class of the kind may have dealt it: "?"). "" when none does.
std::string playthroughDriver::ClassOf(const std::vector<const char *> &classes, int blow, bool emptiedArmour) {
    for (int pass = 0; pass < 3; pass++) {
        for (const char *c : classes) {
            const blowRange r = BlowOf(c);
            const bool deals = pass == 0   ? blow >= r.least && blow <= r.most
                               : pass == 1 ? blow >= 2 * r.least && blow <= 2 * r.most
                                           : emptiedArmour && blow <= 2 * r.most;
            if (deals) {
                return pass == 2 ? "?" : c;
            }
        }
    }
    return "";
}

// The kind a blow on the player came from: the kind fought when one of
// its classes deals it, else another enemy of the level whose do (one
// across the courtyard may join in); a claw only from one about
// touching the player. "" when none deals it.
std::string playthroughDriver::BlowFrom(const char *fought, int blow, bool emptiedArmour) {
    zavPuppet *p = Pawn();
    for (const char *kind : {fought, "demoGrunt", "demoSpitter"}) {
        bool near = false;
        for (zavActor *a : ActorsOfType(DemoType(kind))) {
            near = near || (p != nullptr && Alive(a) && a->Origin().Distance(p->Origin()) < 128.0f);
        }
        std::vector<const char *> classes;
        for (const char *c : DamageClassesOf(kind)) {
            if (near || std::strcmp(c, "gruntClaw") != 0) {
                classes.push_back(c);
            }
        }
        if (!ActorsOfType(DemoType(kind)).empty() && !ClassOf(classes, blow, emptiedArmour).empty()) {
            return kind;
        }
    }
    return "";
}

// What stands between the player's weapon and an enemy, as a player
// sees it: a wall of the map, or another body (standing or lying; a
// round stops in a body, a dead one too) whose circle, widened by
// `room`, the line of fire passes through at the round's height. "" when
// the line is clear.
std::string playthroughDriver::LineOfFireBlocked(zavActor *target, float room) {
    zavPuppet *p = Pawn();
    if (p == nullptr || target == nullptr) {
        return "";
    }
    m_tiles.Refresh(m_loads);
    const spot from{p->Origin().x, p->Origin().y}, to{target->Origin().x, target->Origin().y};
    // The round leaves a little below the eye and flies level.
    const float height = p->Origin().z + p->ViewHeight() - 8.0f;
    if (!m_tiles.Shootable(from, to, height)) {
        return WALL_IN_LINE;
    }
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length2 = std::max(1.0f, dx * dx + dy * dy);
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        zavActor *a = o->IsStale() ? nullptr : AsActor(o);
        // A round passes what a player walks into to take (a pickup).
        if (a == nullptr || a == target || a == p || (a->Flags() & (AF_HIDDEN | AF_CANBETOUCHED)) != 0 ||
            (a->Flags() & (AF_SOLID | AF_DEAD)) == 0) {
            continue;
        }
        const zavVec3 &at = a->Origin();
        if (height < at.z || height > at.z + a->Height()) {
            continue;
        }
        const float t = std::clamp(((at.x - from.x) * dx + (at.y - from.y) * dy) / length2, 0.0f, 1.0f);
        // How far right of the line of sight the body stands, against
        // the band the round sweeps (from the muzzle, right of the eye).
        const float length = std::sqrt(length2);
        const float right = ((at.x - from.x) * dy - (at.y - from.y) * dx) / length;
        const float lo = walkableTiles::MUZZLE_RIGHT - walkableTiles::ROUND_RADIUS - room;
        const float hi = walkableTiles::MUZZLE_RIGHT + walkableTiles::ROUND_RADIUS + room;
        if (t > 0.0f && t < 1.0f && right + a->Radius() > lo && right - a->Radius() < hi) {
            char buf[96];
            std::snprintf(buf, sizeof(buf), "%s body of type %d at %.0f %.0f", Alive(a) ? "a standing" : "a dead",
                          a->ActorType(), at.x, at.y);
            return buf;
        }
    }
    return "";
}

// How an enemy scales the damage it takes by its difficulty.
float playthroughDriver::DifficultyScale(zavActor *a) {
    const int mode = a->InstanceOf(&zavAI::Type) ? static_cast<zavAI *>(a)->DifficultyMode() : 1;
    return mode == 0 ? 1.4f : mode >= 2 ? 0.7f : 1.0f;
}

// Whether a drop in an enemy's health is a hit of the weapon in `slot`:
// what its round's damage class deals, scaled as the enemy scales damage
// by difficulty; a claw or glob of another enemy takes other amounts. A
// shell's blast falls off with distance: any share of it, with one of the
// player's shells burst near the enemy this tick.
bool playthroughDriver::WeaponHit(zavActor *a, int slot, int drop) const {
    if (drop <= 0 || !a->InstanceOf(&zavAI::Type)) {
        return false;
    }
    const blowRange r = BlowOf(slot == 1 ? "pistolBullet" : "launcherBlast");
    const float scale = DifficultyScale(a);
    const int most = static_cast<int>(static_cast<float>(r.most) * scale);
    if (slot == 2) {
        const zavVec3 middle(a->Origin().x, a->Origin().y, a->Origin().z + a->Height() / 2.0f);
        return drop <= most && BurstNear(middle, BlastRadius() + BURST_SLACK);
    }
    return drop >= static_cast<int>(static_cast<float>(r.least) * scale) && drop <= most;
}

float playthroughDriver::BlastRadius() {
    zavDict *def = gameDefs.GetDamageDef("launcherBlast");
    float radius = 0.0f;
    if (def != nullptr) {
        def->GetFloat("radius", radius, 0.0f);
    }
    return radius * BLAST_UNIT;
}

// What the blast takes off a body whose middle is d from the burst (give
// or take BURST_SLACK), scaled as the body scales it.
playthroughDriver::blowRange playthroughDriver::BlastAt(float d, float scale) {
    const float radius = BlastRadius();
    const blowRange blast = BlowOf("launcherBlast");
    const float lowFactor = blast.most > 0 ? static_cast<float>(blast.least) / static_cast<float>(blast.most) : 1.0f;
    const auto share = [&](float at) {
        const float t = 1.0f - at * at / (radius * radius);
        return t > 0.0f ? std::sqrt(t) * static_cast<float>(blast.most) : 0.0f;
    };
    blowRange r;
    r.name = blast.name;
    r.least = std::max(1, static_cast<int>(static_cast<int>(lowFactor * share(d + BURST_SLACK) - 1.0f) * scale));
    r.most =
        static_cast<int>(static_cast<float>(static_cast<int>(share(std::max(0.0f, d - BURST_SLACK)) + 1.0f)) * scale);
    return r;
}

bool playthroughDriver::BurstNear(const zavVec3 &point, float within) const {
    return std::any_of(m_bursts.begin(), m_bursts.end(), [&](const zavVec3 &b) { return b.Distance(point) < within; });
}

// The player's shells burst since the last tick, and what each took off
// the enemies near it: one whose middle is well inside the blast took its
// share at that distance, whether the shell burst on its body or on a
// wall or floor beside it; one near the blast's edge is not judged.
void playthroughDriver::WatchShells(const char *step) {
    zavPuppet *p = Pawn();
    m_bursts.clear();
    if (m_shellLoads != m_loads || runState.GameState() != GS_LEVEL || p == nullptr) {
        m_shellsInFlight.clear();
        m_healthBefore.clear();
        m_shellLoads = m_loads;
        return;
    }
    std::map<const void *, zavVec3> now;
    for (zavFx *e = fxManager.DrawList().Next(); e != nullptr; e = e->m_drawLink.Next()) {
        if (!e->IsStale() && e->Source() == p && e->File() != nullptr && !e->File()->fileName.Compare(SHELL_FX)) {
            now[e] = e->Origin();
        }
    }
    for (const auto &[shell, at] : m_shellsInFlight) {
        if (now.count(shell) == 0) {
            m_bursts.push_back(at);
        }
    }
    m_shellsInFlight = std::move(now);
    const float radius = BlastRadius();
    std::map<zavActor *, int> health;
    for (const char *kind : {"demoGrunt", "demoSpitter"}) {
        for (zavActor *a : ActorsOfType(DemoType(kind))) {
            health[a] = a->Health();
            const auto before = m_healthBefore.find(a);
            if (m_bursts.empty() || before == m_healthBefore.end() || before->second <= 0 ||
                (a->Flags() & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) != 0) {
                continue;
            }
            const zavVec3 middle(a->Origin().x, a->Origin().y, a->Origin().z + a->Height() / 2.0f);
            const float scale = DifficultyScale(a);
            int least = 0, most = 0;
            bool judged = false, edge = false;
            std::string where;
            for (const zavVec3 &b : m_bursts) {
                const float d = b.Distance(middle);
                if (d > radius - BURST_SLACK) {
                    edge = edge || d < radius + BURST_SLACK;
                    continue;
                }
                judged = true;
                const blowRange r = BlastAt(d, scale);
                least += r.least;
                most += r.most;
                const float across = std::hypot(b.x - middle.x, b.y - middle.y);
                char buf[160];
                std::snprintf(buf, sizeof(buf), "%sat %.0f %.0f %.0f, %.0f from its middle (%s)",
                              where.empty() ? "" : "; ", b.x, b.y, b.z, d,
                              across <= a->Radius() + BURST_SLACK ? "on its body" : "on a wall or floor beside it");
                where += buf;
            }
            if (!judged || edge) {
                continue;
            }
            const int drop = before->second - a->Health();
            Check((std::string(kind) + "_shell_burst").c_str(), drop >= least && drop <= most,
                  "in step %s, tick %d: the player's shell burst %s; its health %d before, %d after: %d taken where "
                  "%s deals %d..%d",
                  step, m_tick, where.c_str(), before->second, a->Health(), drop, "launcherBlast", least, most);
        }
    }
    m_healthBefore = std::move(health);
}

// The nearest joiner, counting the weapon's hits on the other kinds.
zavActor *playthroughDriver::NearestJoiner(const char *kind, int slot, joiners &j) {
    zavPuppet *p = Pawn();
    zavActor *nearestOne = nullptr;
    float best = 1e30f;
    for (const char *other : {"demoGrunt", "demoSpitter"}) {
        if (std::strcmp(other, kind) == 0) {
            continue;
        }
        const auto hurt = m_hurtInLoad.find(other);
        const bool hurtHim = hurt != m_hurtInLoad.end() && hurt->second == m_loads;
        for (zavActor *a : ActorsOfType(DemoType(other))) {
            const auto known = j.health.find(a);
            if (j.shots.count(other) != 0 && known != j.health.end() &&
                WeaponHit(a, slot, known->second - a->Health())) {
                j.hits[other]++;
            }
            j.health[a] = a->Health();
            const bool atPost = (a->Flags() & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) != 0;
            if (hurtHim && Alive(a) && !atPost && p != nullptr && a->GetTarget() == p &&
                a->Origin().Distance(p->Origin()) < best) {
                best = a->Origin().Distance(p->Origin());
                nearestOne = a;
                j.nearestKind = other;
            }
        }
    }
    return nearestOne;
}

struct playthroughDriver::fightState {
    struct fallen {
        int since = 0;
        bool fell = false;
    };
    bool started = false;
    joiners joined;
    int lastAmmo = 0;
    int shots = 0;
    int hits = 0;
    int lastTotal = 0;
    int lastArmour = 0;
    std::vector<int> blows;
    // Blows of the blast of the player's own shell.
    std::vector<int> ownBlows;
    std::map<zavActor *, int> health;
    std::map<zavActor *, fallen> down;
    int deaths = 0;
    int lastDeath = 0;
    bool captured = false;
    std::set<std::string> landed;
    int awakeSince = -1;
    // The tick an attack of the kind on the player was first seen.
    int attackSeen = -1;
    // The enemies seen standing in this fight: one dead before it
    // is not its.
    std::set<zavActor *> seenAlive;
    float startDistance = -1.0f;
    float nearestReached = 1e30f;
    // Ticks something stood in the line between the player and the
    // one he faced, and the last such thing.
    int heldBack = 0;
    std::string lastBlocker;
};

// What one tick's look at the kind found: the nearest standing (the one to
// face), whether one lying will rise, how many sleep at their posts and how
// many of those their event has woken; the weapon's rounds.
struct playthroughDriver::fightScan {
    zavActor *target = nullptr;
    float best = 1e30f;
    bool risesAgain = false;
    int asleep = 0, waking = 0;  // waking: its event has run
    int ammo = 0;
};

// Fights one enemy kind with one weapon slot until every one of them is
// down for good. The player stands where he is (backing away from one
// nearer than `nearest`) and lets the kind come: only once one of it has
// attacked him, by whichever attack it chose (a blow that hurt him in
// this level, or, the kind having hurt him before, a glob seen leaving
// for him, which may miss), does he hold the attack, while the nearest
// is in the sights within fireWithin; one that rises again is fought
// again. A joiner (joiners) nearer than any of the kind, or while none of
// it stands, is fought in its place. It fails when the kind does not
// come and attack within
// COME_TICKS of waking (naming how near it came), when the weapon's
// shots do no harm, when a blow on the player is one no enemy of the
// level deals, when a body does not play its fall, or when the weapon
// runs dry.
std::function<bool()> playthroughDriver::Fight(const char *kind, int slot, float nearest, float fireWithin) {
    auto st = std::make_shared<fightState>();
    return [this, kind, slot, nearest, fireWithin, st]() {
        if (Pawn() == nullptr) {
            return false;
        }
        TallyBlowsAndShots(kind, slot, *st);
        fightScan scan;
        scan.ammo = gamePlayer.GetAmmo(slot);
        if (!ScanKind(kind, slot, *st, scan)) {
            return false;
        }
        const bool landed = KindHasAttacked(kind, *st);
        const std::string said = FightSummary(kind, slot, *st, scan.asleep, landed);
        m_expect = said;
        if (FightCannotGoOn(kind, *st, scan, landed, said)) {
            return false;
        }
        if (FightOver(kind, *st, scan, landed, said)) {
            return true;
        }
        FaceAndFire(kind, slot, nearest, fireWithin, *st, scan, landed, said);
        return false;
    };
}

// The blows on the player since the last tick (only the kind's own count
// for it) and the rounds the weapon spent, at the kind or at a joiner.
void playthroughDriver::TallyBlowsAndShots(const char *kind, int slot, fightState &st) {
    zavPuppet *p = Pawn();
    const int total = p->Health() + gamePlayer.Armor();
    const int ammo = gamePlayer.GetAmmo(slot);
    if (!st.started) {
        st.started = true;
        st.lastTotal = total;
        st.lastArmour = gamePlayer.Armor();
        st.lastAmmo = ammo;
    }
    const zavVec3 middle(p->Origin().x, p->Origin().y, p->Origin().z + p->Height() / 2.0f);
    const bool ownBlast =
        BurstNear(middle, BlastRadius() + BURST_SLACK) && st.lastTotal - total <= BlastAt(0.0f, OWN_BLAST_SCALE).most;
    if (total < st.lastTotal && ownBlast) {
        st.ownBlows.push_back(st.lastTotal - total);
        Report("event own_shell %d: the player lost %d to the blast of his own shell", m_tick, st.lastTotal - total);
    } else if (total < st.lastTotal) {
        const int blow = st.lastTotal - total;
        const bool emptied = st.lastArmour > 0 && gamePlayer.Armor() == 0;
        const std::string from = BlowFrom(kind, blow, emptied);
        std::string ranges;
        for (const char *c : DamageClassesOf(kind)) {
            const blowRange r = BlowOf(c);
            ranges += r.name + " " + std::to_string(r.least) + ".." + std::to_string(r.most) + " ";
        }
        Check((std::string(kind) + "_blow").c_str(), !from.empty(),
              "the player lost %d at tick %d, dealt by %s; %s deals %s", blow, m_tick,
              from.empty() ? "no enemy" : from.c_str(), kind, ranges.c_str());
        if (from == kind) {
            st.blows.push_back(blow);
            st.landed.insert(ClassOf(DamageClassesOf(kind), blow, emptied));
        }
        if (!from.empty()) {
            m_blows[from]++;
            m_hurtInLoad[from] = m_loads;
        }
    }
    st.lastTotal = total;
    st.lastArmour = gamePlayer.Armor();
    if (ammo < st.lastAmmo) {
        (st.joined.firingAt.empty() ? st.shots : st.joined.shots[st.joined.firingAt]) += st.lastAmmo - ammo;
    }
    st.lastAmmo = ammo;
}

// Looks at each of the kind: the weapon's hits on it, its fall, its rise,
// its attack on the player, and the nearest standing. False once a body
// that does not fall has failed the fight.
bool playthroughDriver::ScanKind(const char *kind, int slot, fightState &st, fightScan &scan) {
    zavPuppet *p = Pawn();
    for (zavActor *a : ActorsOfType(DemoType(kind))) {
        // A guard still asleep at its post takes no harm: a careful
        // player leaves it be until its event wakes it.
        if (a->Flags() & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) {
            scan.asleep++;
            scan.waking += a->IsTriggering() ? 1 : 0;
            continue;
        }
        const int h = a->Health();
        auto known = st.health.find(a);
        if (known != st.health.end() && WeaponHit(a, slot, known->second - h)) {
            st.hits++;
            m_launcherHits += slot == 2 ? 1 : 0;
        }
        st.health[a] = h;
        if (!Alive(a) && st.seenAlive.count(a) == 0) {
            continue;
        }
        if (!Alive(a)) {
            if (!WatchFall(kind, a, st, scan)) {
                return false;
            }
            continue;
        }
        if (st.down.count(a) != 0 && st.down[a].since != 0) {
            Report("event %s_rises %d", kind, m_tick);
            st.down[a].since = 0;
        }
        st.seenAlive.insert(a);
        // A ranged attack on the player, seen whether or not its glob
        // lands (it may miss or stop in a body); a claw is seen as it
        // lands.
        const int anim = a->AnimState().PlayingID();
        if (st.attackSeen < 0 && a->GetTarget() == p && anim == demoAnim::RANGED) {
            st.attackSeen = m_tick;
            Report("event %s_attacks %d: plays %d at %.0f", kind, m_tick, anim, a->Origin().Distance(p->Origin()));
        }
        const float d = a->Origin().Distance(p->Origin());
        if (d < scan.best) {
            scan.best = d;
            scan.target = a;
        }
    }
    if (scan.target != nullptr) {
        if (st.awakeSince < 0) {
            st.awakeSince = m_tick;
            st.startDistance = scan.best;
        }
        st.nearestReached = std::min(st.nearestReached, scan.best);
    }
    return true;
}

// One of the kind lying: the tick it went down, its fall played to the end
// (anything else would leave it standing), and whether it will rise. False
// once it has lain too long without falling, which fails the fight.
bool playthroughDriver::WatchFall(const char *kind, zavActor *a, fightState &st, fightScan &scan) {
    auto *ai = a->InstanceOf(&zavAI::Type) ? static_cast<zavAI *>(a) : nullptr;
    fightState::fallen &f = st.down[a];
    if (f.since == 0) {
        f.since = m_tick;
        f.fell = false;
        st.deaths++;
        st.lastDeath = m_tick;
        Report("event %s_down %d", kind, m_tick);
    }
    const int anim = a->AnimState().PlayingID();
    const bool falling = anim == demoAnim::DEATH || anim == demoAnim::DEATH_ALT || anim == demoAnim::DEATH_RUNNING;
    if (falling && (a->AnimState().Flags() & zavAnimState::ANF_STOPPED) != 0) {
        f.fell = true;
    }
    if (!f.fell && m_tick - f.since > 180) {
        Check((std::string(kind) + "_falls").c_str(), false, "down since tick %d, still playing animation %d", f.since,
              anim);
        Abandon();
        return false;
    }
    if (ai != nullptr && (ai->Regenerate() > 0 || (ai->AIFlags() & AIF_REGENERATING) != 0)) {
        scan.risesAgain = true;
    }
    return true;
}

// It has shown it fights him: one of the kind has hurt him in this fight,
// or in another since the level was loaded (a blow while he faced another
// kind); or, once the kind has hurt him in the episode (each kind must),
// one is seen spitting at him.
bool playthroughDriver::KindHasAttacked(const char *kind, const fightState &st) {
    const auto hurt = m_hurtInLoad.find(kind);
    return !st.blows.empty() || (hurt != m_hurtInLoad.end() && hurt->second == m_loads) ||
           (st.attackSeen >= 0 && m_blows[kind] > 0);
}

// The fight so far in a line, for its failures and a step out of ticks.
std::string playthroughDriver::FightSummary(const char *kind, int slot, fightState &st, int asleep, bool landed) {
    const char *weaponName = slot == 1 ? "pistol" : "launcher";
    std::string blows, attacks;
    for (int b : st.blows) {
        blows += (blows.empty() ? "" : ",") + std::to_string(b);
    }
    for (const char *c : DamageClassesOf(kind)) {
        const blowRange r = BlowOf(c);
        attacks += (attacks.empty() ? "" : ", ") + r.name + " " + std::to_string(r.least) + ".." +
                   std::to_string(r.most) + (st.landed.count(c) != 0 ? " landed" : "");
    }
    char came[96] = "none of them has woken";
    if (st.awakeSince >= 0) {
        std::snprintf(came, sizeof(came), "it came to %.0f from %.0f", st.nearestReached, st.startDistance);
    }
    char held[160] = "";
    if (st.heldBack > 0) {
        std::snprintf(held, sizeof(held), "; the line to it blocked %d ticks (last %s)", st.heldBack,
                      st.lastBlocker.c_str());
    }
    std::string own;
    for (int b : st.ownBlows) {
        own += (own.empty() ? "; by his own shells " : ",") + std::to_string(b);
    }
    char buf[600];
    std::snprintf(buf, sizeof(buf),
                  "%s: %d shots, %d hits on %s, %d down, %d asleep; the player hurt %zu times by it (%s)%s; "
                  "its attacks (%s) %s; %s%s",
                  weaponName, st.shots, st.hits, kind, st.deaths, asleep, st.blows.size(), blows.c_str(), own.c_str(),
                  attacks.c_str(), landed ? "seen" : "neither seen nor landed yet", came, held);
    std::string said = buf;
    for (const auto &[other, shots] : st.joined.shots) {
        said += "; joined by " + other + ": " + std::to_string(shots) + " shots at it, " +
                std::to_string(st.joined.hits[other]) + " hits";
    }
    return said;
}

// Whether the fight fails here: the kind woke and did not come to attack
// in time, or the weapon's shots at it (or at a joiner) do no harm.
bool playthroughDriver::FightCannotGoOn(const char *kind, fightState &st, const fightScan &scan, bool landed,
                                        const std::string &said) {
    // The kind comes by itself and attacks while the player stands.
    if (scan.target != nullptr && !landed && st.awakeSince >= 0 && m_tick - st.awakeSince > COME_TICKS) {
        Check((std::string(kind) + "_comes").c_str(), false, "not within %d ticks of waking: %s", COME_TICKS,
              said.c_str());
        return true;
    }
    const auto harmless = [&](const std::string &k, int shots, int hits) {
        if (shots < 12 || hits > 0) {
            return false;
        }
        Check((k + "_hits").c_str(), false, "%s", said.c_str());
        Abandon();
        return true;
    };
    if (harmless(kind, st.shots, st.hits)) {
        return true;
    }
    for (const auto &[other, shots] : st.joined.shots) {
        if (harmless(other, shots, st.joined.hits[other])) {
            return true;
        }
    }
    return false;
}

// Whether the fight is over, with its checks made: none of the kind
// standing, and none waited for.
bool playthroughDriver::FightOver(const char *kind, fightState &st, const fightScan &scan, bool landed,
                                  const std::string &said) {
    // None of them standing: one whose event has run is waited
    // for; none seen standing at all, another enemy killed them
    // before (one asleep until an event further on is fought
    // there). Every body plays its fall first (the fall check above
    // names one that does not).
    const bool waiting = std::any_of(st.down.begin(), st.down.end(),
                                     [](const auto &d) { return d.second.since != 0 && !d.second.fell; }) ||
                         st.seenAlive.empty() || scan.risesAgain || m_tick - st.lastDeath < 60;
    if (scan.target == nullptr && st.seenAlive.empty() && scan.waking == 0) {
        SetHeld({});
        SetFire(false);
        StopTurning();
        Report(
            "event %s_none_left %d: down before this fight (by another enemy, or fought as they joined "
            "one); %d asleep until their event",
            kind, m_tick, scan.asleep);
        return true;
    }
    if (scan.target != nullptr || waiting) {
        return false;
    }
    SetHeld({});
    SetFire(false);
    StopTurning();
    // Each one down by any cause, but what the weapon fought it hurt.
    const bool fought = st.shots > 0;
    Check((std::string(kind) + "_fight").c_str(), !fought || (st.hits > 0 && landed), "%s%s", said.c_str(),
          fought ? "" : "; killed by another before the player fired");
    m_hitsOn[kind] += st.hits;
    // Joiners shot at and down were hurt by the weapon as well
    // (one still standing has its own fight to come).
    for (const auto &[other, shots] : st.joined.shots) {
        const int hits = st.joined.hits[other];
        const std::vector<zavActor *> all = ActorsOfType(DemoType(other.c_str()));
        if (std::none_of(all.begin(), all.end(), Alive)) {
            Check((other + "_joined").c_str(), hits > 0, "%s", said.c_str());
        }
        m_hitsOn[other] += hits;
    }
    // The one in the sights drawn there (once a fight).
    if (st.captured) {
        CheckEnemyDrawn((std::string(kind) + "_drawn").c_str());
        m_drawnOnce.insert(kind);
    }
    return true;
}

// Faces the nearest of the kind, or a joiner nearer, and fires along a
// clear line once it has attacked; backs away from one too near, and
// steps aside from what blocks the line.
void playthroughDriver::FaceAndFire(const char *kind, int slot, float nearest, float fireWithin, fightState &st,
                                    fightScan &scan, bool landed, const std::string &said) {
    zavPuppet *p = Pawn();
    zavActor *target = scan.target;
    float best = scan.best;
    // The one to face: the nearest of the kind, or a joiner nearer.
    zavActor *joiner = NearestJoiner(kind, slot, st.joined);
    if (joiner != nullptr && (target == nullptr || joiner->Origin().Distance(p->Origin()) < best)) {
        target = joiner;
        best = joiner->Origin().Distance(p->Origin());
    } else {
        joiner = nullptr;
    }
    // A joiner has hurt him: he fires at it as soon as it is in range.
    const char *faced = joiner != nullptr ? st.joined.nearestKind.c_str() : kind;
    const bool fightsHim = landed || joiner != nullptr;
    st.joined.firingAt = joiner != nullptr ? faced : "";
    if (target == nullptr) {
        SetHeld({});
        SetFire(false);
        StopTurning();
        return;
    }
    if (scan.ammo <= 0) {
        Check((std::string(kind) + "_ammo").c_str(), false, "%s ran dry: %s", slot == 1 ? "pistol" : "launcher",
              said.c_str());
        Abandon();
        return;
    }
    if (gamePlayer.CurrentWeapon() != slot && (m_tick % 20) == 0) {
        TapKey(static_cast<SDL_Keycode>(SDLK_1 + slot));
    }
    const bool onTarget = Aim(target->Origin(), 0.05f);
    if ((m_tick - m_stepStart) % 60 == 0) {
        Report(
            "event fight %s tick %d distance %.0f height %.0f turn %.2f health %d weapon %d ammo %d own %d "
            "armour %d; it plays %d, hunts %s at %.0f %.0f; the player at %.0f %.0f",
            faced, m_tick, best, target->Origin().z - p->Origin().z, p->GetTurnYaw(target->Origin()), target->Health(),
            gamePlayer.CurrentWeapon(), scan.ammo, p->Health(), gamePlayer.Armor(), target->AnimState().PlayingID(),
            target->GetTarget() == nullptr ? "nothing"
            : target->GetTarget() == p     ? "the player"
                                           : "another",
            target->Origin().x, target->Origin().y, p->Origin().x, p->Origin().y);
    }
    // A careful player shoots only along a clear line: with a wall
    // or a body in it he holds his fire and steps aside. Waiting for
    // its attack he steps aside from a body too, as that attack stops
    // in it just as his rounds do (round a wall the enemy comes); he
    // gives the body more room then, as a glob leaves from the
    // enemy's mouth, ahead of its middle, toward where he stood.
    const std::string blocker = LineOfFireBlocked(target, fightsHim ? 0.0f : ATTACK_ROOM);
    // A shell's blast would reach him from one nearer than its radius and
    // the two bodies' width.
    const bool clearOfBlast = slot != 2 || best > BlastRadius() + 2.0f * walkableTiles::TARGET_RADIUS;
    const bool facing = onTarget && best <= fireWithin && clearOfBlast && gamePlayer.CurrentWeapon() == slot;
    const bool stepAside = facing && !blocker.empty() && (fightsHim || blocker != WALL_IN_LINE);
    if (stepAside) {
        st.heldBack++;
        st.lastBlocker = blocker;
    }
    SetHeld(joiner == nullptr && best < nearest ? BackAwayKeys(target->Origin())
            : stepAside                         ? SidestepKeys(target->Origin())
                                                : std::set<SDL_Keycode>{});
    const bool fire = facing && fightsHim && blocker.empty();
    // Once, the sights with the enemy in plain view, near enough to
    // fill them, and the next frame without it.
    if (joiner == nullptr && onTarget && blocker.empty() && !st.captured && m_enemyPhase == 0 &&
        SightsCover(target, SIGHTS) >= JUDGED_PIXELS) {
        Report("event %s_in_sights %d at %.0f, %d pixels of the sights", kind, m_tick, best,
               SightsCover(target, SIGHTS));
        CaptureWithAndWithout(target, kind, SIGHTS);
        st.captured = true;
    }
    SetFire(fire);
}

// One shell of the launcher at the wall behind `wall`, from where the
// player stands, which its blast reaches: he takes his share of it, at
// the distance from his middle that the shell burst. Fails saying where
// it burst and what it took, or that it never did.
std::function<bool()> playthroughDriver::ShellOnTheWall(spot wall) {
    struct shot {
        bool fired = false;
        int total = 0, armour = 0, shells = 0, firedAt = 0;
    };
    auto st = std::make_shared<shot>();
    return [this, wall, st]() {
        zavPuppet *p = Pawn();
        if (p == nullptr) {
            return false;
        }
        SetHeld({});
        const int shells = gamePlayer.GetAmmo(2);
        m_expect = "one shell of the launcher fired at the wall and its burst (" + std::to_string(shells) +
                   " shells, the launcher " + (gamePlayer.CurrentWeapon() == 2 ? "held)" : "not held)");
        if (!st->fired) {
            if (shells <= 0) {
                Check("shell_on_the_wall", false, "no launcher shell left to fire: %d", shells);
                Abandon();
                return false;
            }
            if (gamePlayer.CurrentWeapon() != 2 && (m_tick % 20) == 0) {
                TapKey(SDLK_3);
            }
            const bool onTarget = Aim(zavVec3(wall.x, wall.y, p->Origin().z), 0.02f);
            if (m_bFireHeld && shells < st->shells) {
                SetFire(false);
                st->fired = true;
                st->firedAt = m_tick;
                return false;
            }
            if (!m_bFireHeld && onTarget && gamePlayer.CurrentWeapon() == 2) {
                st->total = p->Health() + gamePlayer.Armor();
                st->armour = gamePlayer.Armor();
                st->shells = shells;
                SetFire(true);
            }
            return false;
        }
        StopTurning();
        const zavVec3 middle(p->Origin().x, p->Origin().y, p->Origin().z + p->Height() / 2.0f);
        if (m_bursts.empty()) {
            if (m_shellsInFlight.empty() && m_tick - st->firedAt > 60) {
                Check("shell_on_the_wall", false, "the shell fired at tick %d never seen to burst", st->firedAt);
                Abandon();
            }
            return false;
        }
        const zavVec3 &b = m_bursts.front();
        const float d = b.Distance(middle);
        const blowRange share = BlastAt(d, OWN_BLAST_SCALE);
        const int total = p->Health() + gamePlayer.Armor();
        const int taken = st->total - total;
        // Armour the blow emptied takes only what it held.
        const bool emptied = st->armour > 0 && gamePlayer.Armor() == 0;
        const bool beside = std::hypot(b.x - wall.x, b.y - wall.y) < 64.0f;
        Check(
            "shell_on_the_wall",
            beside && d < BlastRadius() - BURST_SLACK && taken <= share.most &&
                (taken >= share.least || (emptied && taken > 0)),
            "the shell burst at %.0f %.0f %.0f (the wall at %.0f %.0f), %.0f from the player's middle; his health and "
            "armour %d before, %d after: %d taken, where his share of launcherBlast there is %d..%d; shells %d "
            "before, %d after",
            b.x, b.y, b.z, wall.x, wall.y, d, st->total, total, taken, share.least, share.most, st->shells,
            gamePlayer.GetAmmo(2));
        return true;
    };
}

// Into the arena's square, onto its middle row (whose event wakes the
// last guard), then standing there, firing nothing, until the guards
// have killed the player.
std::function<bool()> playthroughDriver::DieInTheSquare() {
    auto route = Route({ArenaTile(7.5f, 9.5f), ArenaTile(7.5f, 6.5f)});
    auto there = std::make_shared<bool>(false);
    return [this, route, there]() {
        SetFire(false);
        StopTurning();
        zavPuppet *p = Pawn();
        if (p != nullptr && InLevel(2) && p->Health() <= 0) {
            SetHeld({});
            m_atDeath = playerState::Now();
            m_bBackpackAtDeath = gamePlayer.HasBackpack();
            Report("event player_killed %d lives %d: %s", m_tick, gamePlayer.Lives(), m_atDeath.Text().c_str());
            return true;
        }
        if (!*there) {
            *there = route();
        } else {
            SetHeld({});
        }
        char buf[128];
        std::snprintf(buf, sizeof(buf), "the guards to kill the player standing in the arena's square (health %d); ",
                      p != nullptr ? p->Health() : -1);
        m_expect = buf + GuardsText();
        if ((m_tick - m_stepStart) % 300 == 0) {
            Report("event waiting on %s", m_expect.c_str());
        }
        return false;
    };
}

// Where each guard is and what it does, for a step that waits on them.
std::string playthroughDriver::GuardsText() {
    std::string out;
    zavPuppet *p = Pawn();
    for (const char *kind : {"demoGrunt", "demoSpitter"}) {
        for (zavActor *a : ActorsOfType(DemoType(kind))) {
            const float d = p != nullptr ? a->Origin().Distance(p->Origin()) : -1.0f;
            char buf[160];
            std::snprintf(buf, sizeof(buf), "%s%s health %d at %.0f %.0f, %.0f from the player, plays %d, hunts %s",
                          out.empty() ? "" : "; ", kind, a->Health(), a->Origin().x, a->Origin().y, d,
                          a->AnimState().PlayingID(),
                          a->GetTarget() == nullptr ? "nothing"
                          : a->GetTarget() == p     ? "the player"
                                                    : "another");
            out += buf;
        }
    }
    return out;
}

// Whether the player can go on from where he stands after a death: in
// the arena, or in the hub with the gold key to the arena lying there.
bool playthroughDriver::CheckWayOn(const char *name) {
    const zavVec3 at = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
    const size_t keys = ActorsOfType(DemoType("keyGold")).size();
    const bool on = InLevel(2) || (InLevel(1) && keys > 0);
    Check(name, on, "%s at %.0f %.0f, %zu gold keys lying there%s", hubTable.CurrentMapName().c_str(), at.x, at.y, keys,
          on ? "" : ": a dead end, the key that led to the arena is used up and the arena out of reach");
    return on;
}

// After a death that left a life: the player again, once the reborn shot
// has handed the view back, with a life fewer, full health, facing as a
// player who arrives there does, and a way on.
std::function<bool()> playthroughDriver::Reborn(const std::string &name) {
    return [this, name]() {
        zavPuppet *p = Pawn();
        m_expect = "the player reborn, the reborn shot over";
        if (levelRules.PlayerReborn() || levelRules.IsGameOver() || runState.PendingState() != 0 ||
            runState.GameState() != GS_LEVEL || p == nullptr || p->Health() <= 0 ||
            camera.CinematicState() != CINSTATE_IDLE) {
            return false;
        }
        if (!CheckWayOn(name.c_str())) {
            Abandon();
            return false;
        }
        Check((name + "_life").c_str(), gamePlayer.Lives() == m_livesBefore - 1 && p->Health() == REBORN_HEALTH,
              "lives %d (%d before the death), health %d", gamePlayer.Lives(), m_livesBefore, p->Health());
        CheckRebornKeeps((name + "_keeps").c_str());
        // Where a warp arrives the player faces as he arrived; at a map's
        // start as a new game begins there.
        const float facing = InLevel(2) ? m_arrivalYaw : m_hubStartYaw;
        const float yaw = static_cast<float>(p->Yaw());
        Check((name + "_facing").c_str(), std::fabs(zavAngle::Wrap(yaw - facing)) < 0.01f,
              "yaw %.3f where arriving there faces %.3f", yaw, facing);
        return true;
    };
}

void playthroughDriver::CheckRebornKeeps(const char *name) {
    const playerState now = playerState::Now();
    const playerState &was = m_atDeath;
    std::string wrong;
    auto expect = [&wrong](const std::string &what, int got, int want) {
        if (got != want && wrong.empty()) {
            wrong = what + " " + std::to_string(got) + ", expected " + std::to_string(want);
        }
    };
    expect("armour", now.armour, REBORN_ARMOUR);
    expect("backpack", gamePlayer.HasBackpack() ? 1 : 0, 0);
    for (size_t i = 0; i < was.weapons.size() && i < now.weapons.size(); i++) {
        expect("weapon in slot " + std::to_string(i), now.weapons[i], was.weapons[i]);
    }
    for (const carriedAmmo &c : CARRIED_WITHOUT_BACKPACK) {
        const size_t i = static_cast<size_t>(c.slot);
        if (i < was.ammo.size() && i < now.ammo.size()) {
            expect(std::string(c.name) + " (" + std::to_string(was.ammo[i]) + " at the death, at most " +
                       std::to_string(c.most) + " without the backpack)",
                   now.ammo[i], std::min(was.ammo[i], c.most));
        }
    }
    expect("keys", now.keyCount, was.keyCount);
    expect("keys still to find", now.remainingKeys, was.remainingKeys);
    expect("key bits", now.keyBits, was.keyBits);
    expect("life force", now.lifeForce, was.lifeForce);
    expect("secrets", now.secrets, was.secrets);
    Check(name, wrong.empty(), "%s; at the death (backpack %d): %s; reborn: %s",
          wrong.empty() ? "kept as defined" : wrong.c_str(), m_bBackpackAtDeath ? 1 : 0, was.Text().c_str(),
          now.Text().c_str());
}

}  // namespace zavPlaythrough

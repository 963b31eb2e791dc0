// What the world does around a point or the player: explosion damage, the
// random environment sounds of the player's area and the area music.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/session.h"
#include "framework/str.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/sound/gameSound.h"
#include "game/sound/soundShaderPlay.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "sound/sound.h"

namespace {

// Deals explosion damage around an object and drives the sounds of the player's surroundings. A
// damage call resolves its definition and radius once into a RadiusDamageWalk, which the descent
// of the object tree then only reads; the box picks the nodes to enter, and an actor filed there
// must pass tests of flags, distance and sight before it is hurt. The two sound functions work
// from the area of the sector they are given: one rolls for a random positioned sound in a
// recurring tick window, the other switches music when the area's index differs from the
// remembered m_musicIndex.
constexpr float MAP_UNITS = 10.24f;
constexpr float AMBIENT_DISTANCE = 819.2f;
// Environment sounds may play during 30 ticks of every 900.
constexpr int AMBIENT_TICK_GROUP = 30;

// Toward zero, saturated to the int range (damage values come from mods).
int TruncDamage(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    // The limits are tested before the cast because converting a float outside the int range is
    // undefined. The upper test uses 2147483648 since a float cannot hold 2147483647 exactly.
    // Inside the range, -3.7 becomes -3.
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    if (v >= 2147483648.0f) {
        return INT32_MAX;
    }
    return static_cast<int>(v);
}

}  // namespace

// Fixed for one explosion: box only prunes tree nodes, while origin and radiusSq decide who is in
// range.
struct zavWorld::RadiusDamageWalk {
    zavBBox box;
    zavWorldObject *source;
    zavWorldObject *excluded;
    zavVec3 origin;
    float radiusSq;
    zavDict *def;
    int damage;
    float randomFactor;
};

void zavWorld::RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, const zavStr &damageName) {
    RadiusDamage(source, origin, radius, gameDefs.GetDamageDef(damageName.c_str()));
}

void zavWorld::RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, zavDict *def) {
    if (source == nullptr || source->Sector() == nullptr || def == nullptr) {
        return;
    }
    if (!def->GetBool("bExplode")) {
        return;
    }
    // Zero asks for the definition's radius, or the source's own when it has none, and either is
    // scaled: 10 becomes 102.4. A nonzero radius from the caller is used unscaled.
    if (radius == 0.0f) {
        float defRadius = 0.0f;
        def->GetFloat("radius", defRadius, source->Radius());
        radius = defRadius * MAP_UNITS;
    }

    RadiusDamageWalk walk;
    const float r = source->Radius() + radius;
    walk.box = zavBBox(source->Origin() - zavVec3(r, r, r), source->Origin() + zavVec3(r, r, r));
    walk.source = source;
    // An effect's explosion spares the object it came from.
    walk.excluded = source->EffectSource();
    walk.origin = origin;
    walk.radiusSq = radius * radius;
    walk.def = def;
    // A radius from a broken definition (NaN, infinite) would turn the falloff into NaN.
    if (!(walk.radiusSq > 0.0f) || std::isinf(walk.radiusSq)) {
        return;
    }
    walk.damage = 0;
    def->GetInt("damage", walk.damage, 0);
    // The lowest share of the damage a hit may roll: 0.5 gives half to full damage, 1 leaves no
    // spread.
    walk.randomFactor = 1.0f;
    def->GetFloat("randomFactor", walk.randomFactor, 1.0f);
    if (std::isnan(walk.randomFactor)) {
        walk.randomFactor = 1.0f;
    }
    zavMath::Clamp(walk.randomFactor, 0.0f, 1.0f);

    RadiusDamageNode(m_treeA.Root(), walk);
}

void zavWorld::RadiusDamageNode(const zavObjectTreeNode *node, const RadiusDamageWalk &walk) {
    std::vector<zavWorldObject *> filed;
    while (node != nullptr) {
        // Taken first: a victim's damage handler may move objects between nodes.
        filed.clear();
        for (zavLinkList<void> *l = node->links.NextNode(); l != &node->links; l = l->NextNode()) {
            filed.push_back(static_cast<zavWorldObject *>(l->Owner()));
        }
        for (zavWorldObject *obj : filed) {
            if (obj == nullptr || obj == walk.source || obj == walk.excluded || !obj->IsActor()) {
                continue;
            }
            zavWorldObject *victim = obj;
            // Either flag is enough, so a dead actor that is no longer solid is still hit.
            if ((victim->ActorFlags() & (AF_SOLID | AF_DEAD)) == 0) {
                continue;
            }
            const zavVec3 d(victim->Origin().x - walk.origin.x, victim->Origin().y - walk.origin.y,
                            victim->Origin().z + victim->Height() / 2.0f - walk.origin.z);
            const float distSq = d.UnitSq();
            // Written negated so that a NaN distance is dropped too; the strict comparison keeps t
            // above zero for InvSqrt.
            if (!(distSq < walk.radiusSq)) {
                continue;
            }
            if (!walk.source->Sees(victim, 0)) {
                continue;
            }
            // t times its inverse square root is the square root of t, so damage falls slowly near
            // the centre and steeply at the rim. With radius 100, distance 60 and damage 50, t is
            // 0.64, f about 0.8 and the full roll about 40.
            const float t = (walk.radiusSq - distSq) / walk.radiusSq;
            const float f = t * zavMath::InvSqrt(t);
            int amount = TruncDamage(zavMath::RandRange(walk.randomFactor, 1.0f) * f * static_cast<float>(walk.damage));
            const float scale = victim->RadiusDamageScale();
            if (scale != 1.0f) {
                amount = TruncDamage(static_cast<float>(amount) * scale);
            }
            victim->OnDamage(walk.source, walk.def, amount);
        }
        if (node->IsLeaf()) {
            return;
        }
        // child[0] holds the side above the split and child[1] the side below. With a split of
        // 100, a box from 120 to 200 enters only child[0], one from 50 to 150 enters both. The
        // second child is taken by looping, so only the first costs call depth.
        const int axis = node->axis;
        if (node->split < walk.box.max[axis]) {
            RadiusDamageNode(node->child[0], walk);
        }
        if (node->split <= walk.box.min[axis]) {
            return;
        }
        node = node->child[1];
    }
}

void zavWorld::PlayAmbientSounds(zavSector *sector) {
    if (!g_environmentsounds.GetBool()) {
        return;
    }
    if ((session.m_ticks / AMBIENT_TICK_GROUP) % AMBIENT_TICK_GROUP != 0) {
        return;
    }
    if (sector == nullptr || sector->area == nullptr) {
        return;
    }
    // Sets count from 1, so set 1 reads envs[0] and 0 means the area has none.
    const int set = sector->area->AmbientSet();
    const zavArray<zavEnvironmentInfo> &envs = gameDefs.Environments();
    if (set == 0 || set - 1 >= static_cast<int>(envs.Length())) {
        return;
    }
    const zavEnvironmentInfo *sounds = &envs[static_cast<unsigned>(set - 1)];
    if (sounds->sounds.Length() == 0) {
        return;
    }
    // The sounds are placed around the player; without one there is nowhere.
    const zavGameObject *player = levelPawn.Object();
    if (player == nullptr) {
        return;
    }
    // randomFactor is a percentage rolled anew on each call: 25 passes for the remainders 0 to 24.
    if (std::rand() % 100 < sounds->randomFactor) {
        const zavStr &name = sounds->sounds[static_cast<unsigned>(std::rand()) % sounds->sounds.Length()];
        const float volume = zavMath::RandRange(0.5f, 0.8f);
        zavVec3 direction(0.0f, 0.0f, 1.0f);
        direction.Randomize(zavMath::RandRange(0.5f, 1.0f));
        const zavVec3 position = player->Origin() + direction * AMBIENT_DISTANCE;
        SoundShader_PlayShader(name, volume, nullptr, &position.x, true, true,
                               "an ambient sound of defs/environmentInfo.txt");
    }
}

void zavWorld::UpdateEnvironment(zavSector *sector) {
    const zavGameObject *pawn = levelPawn.Object();
    if (pawn != nullptr && static_cast<const zavWorldObject *>(pawn)->SwimsUnderwater()) {
        // Forgetting the index makes the comparison below fail after surfacing, so the area's
        // music is started again even if the area is the same.
        m_musicIndex = -1;
        return;
    }
    if (sector == nullptr || sector->area == nullptr) {
        return;
    }
    const uint8_t m = sector->area->MusicIndex();
    if (static_cast<int>(m_musicIndex) != static_cast<int>(m)) {
        m_musicIndex = static_cast<int8_t>(m);
        soundSystem->StopMusic();
        // Read as a signed byte, an index of 128 or more is negative: the old music stops and
        // nothing replaces it.
        if (static_cast<int8_t>(m) >= 0) {
            Game_PlayMusicByIndex(m);
        }
    }
}

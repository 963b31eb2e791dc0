// The AI's body: damage and death, being thrown by a blast and landing, the
// body melting away, rising again (regeneration) and teleporting.
#include <climits>
#include <cmath>

#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/levelPawn.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/system.h"

namespace {

constexpr float DEG = zavMath::pi / 180.0f;
// One above MAX_AGITATION. AgitationState divides by 100, so an agitation of 299 is state 2,
// chasing.
constexpr int RAISE = 300;

// Either bit keeps the body as it is: MeltStep, BodyReady and RegenerationStart all refuse to work
// on it.
constexpr uint32_t AIF_BODYKEPT = AIF_RESURRECT | AIF_RESURRECT2;
constexpr uint32_t AIF_KILLOFF = AIF_RESURRECT | AIF_RESURRECT2 | AIF_REGENERATING;

constexpr uint32_t SF1_TELEPORTMOVE = 0x40000;
constexpr uint32_t SF1_DECAY = 0x400000;
constexpr uint32_t SF1_REGENERATEANIM = 0x80000000u;
constexpr uint32_t SF1_IGNOREDBYAI = 0x10000000;
constexpr uint32_t SF2_HOLDTRIGGER = 0x10000;
constexpr uint32_t SF3_SPAWNPOINT = 0x4;
constexpr uint32_t SF3_FEWDEATHS = 0x80;

constexpr uint32_t CLIP_SLIDE = CF_WALKWALLS | CF_ALLOWCLIMB;

constexpr int ANIM_BLOWN_FIRST = 30;
// Pairs with ANIM_BLOWN_FIRST by offset: LandingStep follows 30 with 125, 31 with 126, up to 33
// with 128. The two runs of ids must stay in the same order.
constexpr int ANIM_LAND_FIRST = 125;
constexpr int ANIM_BLAST_STILL = 60;
constexpr int ANIM_TELEPORT_MOVE = 2553;

const int s_blown[4] = {30, 31, 32, 33};
const int s_blownWeights[4] = {10, 10, 10, 10};
const int s_teleportOut[2] = {2551, 2552};
const int s_teleportOutWeights[2] = {2, 2};

// Death rows: ids (normal, alternative stance) and weights.
struct zavDeathRow {
    // The first index is the stance, 1 for altStance. Both stances share the weights, so the ids
    // of a column must be counterparts. Slots past count are padding and are not offered to
    // PlayFromList.
    int ids[2][3];
    int weights[3];
    int count;
};
// When the model has all three ids, the weights add up to 29 and animation 34 has 18 chances in
// 29.
const zavDeathRow s_death = {{{34, 35, 37}, {143, 144, 145}}, {18, 3, 8}, 3};
const zavDeathRow s_deathRunning = {{{37, 34, 35}, {145, 143, 144}}, {8, 2, 2}, 3};
const zavDeathRow s_deathFew = {{{34, 0, 0}, {143, 0, 0}}, {1, 0, 0}, 1};
const zavDeathRow s_deathFewRunning = {{{37, 34, 0}, {145, 143, 0}}, {2, 2, 0}, 2};
const int s_deathUnderWater[1] = {2504};
const int s_deathUnderWaterWeights[1] = {1};

// Accepts null and answers false, so OnDamage can cast and use the attacker after this test alone.
bool IsAIOrPlayer(const zavWorldObject *obj) {
    return obj != nullptr && (obj->InstanceOf(&zavAI::Type) || obj->InstanceOf(zavStr("zavPuppet")));
}

// amount x factor (the single-precision value, applied in double), truncated
// toward zero and kept inside an int.
int Scaled(int amount, float factor) {
    // The float factors lie slightly below their decimal values, and truncation shows it: 10 x
    // 1.4f is 13.9999998 and gives 13, 10 x 0.7f gives 6. Only the upper end is capped, because
    // OnDamage passes positive amounts.
    const double v = static_cast<double>(amount) * static_cast<double>(factor);
    return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// A missing sector or area reads as no flags, so a test for a pit or water is false there. Callers
// that must treat a null sector as bad test it separately.
uint32_t AreaFlags(const zavSector *s) { return s != nullptr && s->area != nullptr ? s->area->flags : 0; }

float SafeSqrt(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

}  // namespace

// ---- damage and death ----

void zavAI::OnDamage(zavWorldObject *instigator, zavDict *def, int amount) {
    // A body rising again is out of reach (unseen, down) until it stands.
    if (m_aiFlags & (AIF_REGENERATING | AIF_REGENDELAY)) {
        return;
    }
    // Must come before the AIF_NOTHINK test below: OnDeath sets that bit, so a corpse would
    // otherwise never get here. A body already blown away is left out and is not thrown a second
    // time.
    if ((m_flags & AF_DEAD) && (m_aiFlags & AIF_BLOWNAWAY) == 0 && m_health <= 0 && def != nullptr &&
        def->GetBool("bExplode")) {
        Blast(instigator, def);
        return;
    }
    if (m_aiFlags & (AIF_REGENERATING | AIF_NOTHINK | AIF_REGENDELAY)) {
        return;
    }
    // Judged before the raise below, which changes the agitation state: the panic is for an AI
    // that was idle or did not see its target when hit.
    if ((m_aiFlags & AIF_SEETARGET) == 0 || AgitationState() == 0) {
        m_aiFlags |= AIF_DAMAGEPANIC;
    }
    RaiseAgitation(RAISE);

    // A hit by an effect counts as a hit by the effect's source for choosing a target. The base
    // class still receives the original instigator.
    zavWorldObject *attacker = instigator;
    if (attacker != nullptr && attacker->InstanceOf(&zavFx::Type)) {
        attacker = static_cast<zavFx *>(attacker)->Source();
    }
    if (IsAIOrPlayer(attacker)) {
        auto *a = static_cast<zavActor *>(attacker);
        // An actor of the AI's own type never becomes the target through damage, nor does one
        // whose spawn flags say to ignore it.
        if (a != m_pTarget && a->ActorType() != m_type && (a->SpawnFlags1() & SF1_IGNOREDBYAI) == 0) {
            SetTarget(a);
        }
    }

    // Mode 0 takes more damage, modes 2 and 3 take less, other modes take the amount as given. The
    // floor of 1 keeps small hits alive: 1 x 0.7 truncates to 0 and is put back to 1. Zero and
    // negative amounts pass unscaled.
    if (amount > 0) {
        if (m_difficultyMode == 0) {
            amount = Scaled(amount, 1.4f);
        } else if (m_difficultyMode == 2 || m_difficultyMode == 3) {
            amount = Scaled(amount, 0.7f);
            if (amount < 1) {
                amount = 1;
            }
        }
    }
    zavActor::OnDamage(instigator, def, amount);
}

void zavAI::OnDeath(zavWorldObject *killer, zavDict *def) {
    // Read before the base class runs and before the bit is set below. A further death of the same
    // body then gets the base handling only, without new animations or a new melt time.
    const bool wasNoThink = (m_aiFlags & AIF_NOTHINK) != 0;
    zavActor::OnDeath(killer, def);
    if (wasNoThink) {
        return;
    }
    // AIF_BLOWNAWAY has to go before the Blast below, which would otherwise return true at once
    // without throwing the body.
    m_aiFlags &= ~(AIF_WAITFORCYCLE | AIF_BLOWNAWAY);
    m_aiFlags |= AIF_NOTHINK;

    // Worked out here because the CLIP_SLIDE bits it depends on are cleared a few lines down.
    const bool slide =
        OnGround() && (m_clipFlags & CLIP_SLIDE) && m_pSector != nullptr && zavCModel::IsSteep(m_pSector);

    m_animState.CompleteCycle();
    m_clipFlags &= ~CLIP_SLIDE;
    m_flags &= ~(AF_SOLID | AF_STATIONARY);
    m_flags |= AF_DEAD;
    if (m_flags & AF_HOLDTRIGGERANIM) {
        m_flags &= ~AF_HOLDTRIGGERANIM;
        m_animState.AllowInterrupt();
    }
    if (m_regenerate <= 0) {
        MarkPersistentBit(false);
    }
    // Zeroed before the blast or the slide, since both leave their push in the velocity.
    m_vVelocity = zavVec3();
    SetTarget(nullptr);
    // Between 8 and 12. MeltStep takes off 1/120 per call, so the body needs about 960 to 1440
    // calls that pass its conditions.
    m_deadThreshold = 8.0f + 4.0f * zavMath::RandFloat();

    // A successful blast brings its own animation and ends the routine. With bNoAIBlast, or when
    // Blast returns false, the ordinary death animation below plays, without the push off a steep
    // floor.
    if (def != nullptr && def->GetBool("bExplode")) {
        if (!def->GetBool("bNoAIBlast") && Blast(killer, def)) {
            return;
        }
    } else if (slide) {
        m_vVelocity += m_pSector->floorPlane.Normal() * 5.12f;
    }

    // Being under water overrides both the running rows and the short rows of SF3_FEWDEATHS.
    if (GetWaterLevel() == WLT_UNDER) {
        PlayFromList(s_deathUnderWater, s_deathUnderWaterWeights, 1, true);
    } else {
        const bool running = (m_aiFlags & AIF_RUNNING) != 0;
        const zavDeathRow &row = (m_spawnFlags3 & SF3_FEWDEATHS) ? (running ? s_deathFewRunning : s_deathFew)
                                                                 : (running ? s_deathRunning : s_death);
        PlayFromList(row.ids[m_tuning.altStance ? 1 : 0], row.weights, row.count, true);
    }
    m_animState.EndLoop();
}

void zavAI::KillOff() {
    m_aiFlags &= ~AIF_KILLOFF;
    // Zeroed before the damage, so that an OnDeath it leads to finds no regenerations left and
    // clears the persistent bit.
    m_regenerate = 0;
    SetTarget(nullptr);
    OnDamage(this, nullptr, 99999);
}

// ---- blast and landing ----

bool zavAI::Blast(zavWorldObject *source, zavDict *def) {
    if (m_aiFlags & AIF_BLOWNAWAY) {
        return true;
    }
    bool canBeThrown = false;
    for (int id : s_blown) {
        canBeThrown = canBeThrown || m_animState.CheckAnimID(id);
    }
    // An AI that may not or cannot be thrown reacts on the spot. Without that animation either,
    // false tells OnDeath to play a normal death.
    if (m_tuning.noKnockBack || !canBeThrown) {
        if (!m_animState.CheckAnimID(ANIM_BLAST_STILL)) {
            return false;
        }
        if (m_animState.HasAnimations()) {
            m_animState.Set(ANIM_BLAST_STILL, m_animScalar * m_animSpeed, 0);
        }
        // Set although nothing moves, so that a second blast is ignored. LandingStep does not
        // clear it here, as it looks for the four blown animations only.
        m_aiFlags |= AIF_BLOWNAWAY;
        return true;
    }
    // Without a source there is no direction to throw in: the death
    // animation plays instead.
    if (source == nullptr) {
        return false;
    }
    float radius = source->Radius();
    float falloff = 1.0f;
    if (def != nullptr) {
        def->GetFloat("radius", radius, source->Radius());
        def->GetFloat("blastFalloff", falloff, 1.0f);
    }
    // The radius is given in unscaled units: 10 becomes 102.4. It is squared because
    // DistanceToPoint is compared squared here.
    const float r = radius * GAME_SCALE;
    const float r2 = r * r;
    const float d2 = DistanceToPoint(source->Origin());
    if (d2 < r2) {
        // Strength falls from 1 at the source to 0 at the edge, slowly at first: at half the
        // radius it is the root of 0.75, about 0.87. The test above also guarantees that r2 is not
        // zero.
        const float k = std::sqrt((r2 - d2) / r2);
        zavVec3 u = m_vOrigin - source->Origin();
        const float len = std::sqrt(u.UnitSq());
        // A source exactly at the AI's origin gives no direction. The vector stays zero and only
        // the jitter and the minimum lift move the body.
        u = len > 0.0f ? u * (1.0f / len) : zavVec3();
        m_vVelocity = u * (k * 15.36f * falloff);
        // The throw goes upward even when the source is above the AI.
        m_vVelocity.z = std::fabs(m_vVelocity.z);
        // The factor is 1, 2 or 3 plus up to 0.85, so the jitter runs from 5.12 to about 19.7. The
        // same positive amount goes to all three axes.
        const float jitter = (static_cast<float>(zavMath::Rand() % 3) + 1.0f + 0.85f * k) * 5.12f;
        m_vVelocity += zavVec3(jitter, jitter, jitter);
        if (m_vVelocity.z < 12.8f) {
            m_vVelocity.z = 12.8f;
        }
        PlayFromList(s_blown, s_blownWeights, 4, true);
        m_aiFlags |= AIF_BLOWNAWAY;
    }
    return true;
}

void zavAI::LandingStep() {
    // The floor of a death pit does not count as a landing, so the body stays in its blown state
    // there.
    if (m_pSector == nullptr || (AreaFlags(m_pSector) & AAF_DEATHPIT) || !OnGround()) {
        return;
    }
    for (int i = 0; i < 4; i++) {
        if (m_animState.IsPlaying(ANIM_BLOWN_FIRST + i) && m_animState.CheckAnimID(ANIM_LAND_FIRST + i)) {
            m_aiFlags &= ~AIF_BLOWNAWAY;
            m_animState.Blend(ANIM_LAND_FIRST + i, m_animScalar * m_animSpeed, m_blendScalar,
                              zavAnimState::ANF_ROOTMOTION);
            m_chaseSpeed = 1.0f;
            return;
        }
    }
}

// ---- the body ----

void zavAI::MeltStep() {
    // Melting waits until the body rests on the ground and its animation has completed a cycle.
    if (m_deadThreshold <= 0.0f || (m_flags & AF_DEAD) == 0 || m_health > 0 ||
        (m_aiFlags & (AIF_BODYKEPT | AIF_REGENERATING)) || !OnGround() ||
        (m_animState.Flags() & zavAnimState::ANF_CYCLECOMPLETED) == 0) {
        return;
    }
    // Only a body that can rise again shows the melting; for others the threshold just runs down.
    // The dissolve effect is spawned on every call from 2.5 downward, about 300 times.
    if (m_regenerate > 0) {
        if (m_deadThreshold > 2.5f && m_deadThreshold <= 2.5f + 1.0f / 60.0f) {
            StartFxEvent("Enemy_Melt");
        }
        if (m_deadThreshold <= 2.5f) {
            SpawnFx(zavStr("fx/object_dissolve.zfx"), zavVec3());
        }
    }
    m_deadThreshold -= 1.0f / 120.0f;
    if (m_deadThreshold < 0.0f) {
        m_deadThreshold = 0.0f;
    }
}

bool zavAI::BodyReady() const {
    return (m_flags & AF_DEAD) && m_health < 1 && (m_aiFlags & AIF_BODYKEPT) == 0 && m_deadThreshold <= 0.0f;
}

bool zavAI::RegenerationStep() {
    if (IsStale()) {
        return false;
    }
    // A quarter per call: from 0 it takes 240 calls to reach the 60 that RegenerationStart asks
    // for.
    if (m_regenerate > 0 && (m_spawnFlags1 & SF1_DECAY) && BodyReady()) {
        m_decayTime += 0.25f;
    }
    // Second phase of the rising, once the wait set by RegenerationStart is over. AIF_REGENDELAY
    // makes it happen once; the block below then counts the delay of 1.5 to 3.5 down by 1/60 per
    // call.
    if ((m_aiFlags & AIF_REGENERATING) && m_regenerateTime <= 0.0f && (m_aiFlags & AIF_REGENDELAY) == 0) {
        SpawnFx(zavStr("fx/regeneration_start.zfx"), zavVec3());
        PlaySound(zavStr("sounds/shaders/generic_66_empty.zsnd"));
        m_aiFlags |= AIF_REGENDELAY;
        m_regenDelayTime = 1.5f + 2.0f * zavMath::RandFloat();
    }
    if (m_aiFlags & AIF_REGENDELAY) {
        if (m_regenDelayTime > 0.0f) {
            m_regenDelayTime -= 1.0f / 60.0f;
            if (m_regenDelayTime < 0.0f) {
                m_regenDelayTime = 0.0f;
            }
            return true;
        }
        ParseClipFlags();
        InitFromSpawnRecord(m_pSpawnRecord);
        // Only now it stands, can be hurt and counts as alive.
        m_flags &= ~AF_DEAD;
        // Without a record the health becomes 100. ResetHealth does nothing in that case and would
        // leave the AI at zero or less.
        m_health = m_pSpawnRecord != nullptr ? m_pSpawnRecord->shorts[0] : 100;
        IdleAnimation();
        // Drops AIF_NOTHINK, AIF_REGENERATING and AIF_REGENDELAY together, which ends the time in
        // which OnDamage ignores hits.
        m_aiFlags = 0;
        m_decayTime = 0.0f;
        if (m_clipFlags & CF_WALKWALLS) {
            m_clipFlags &= ~CF_COLLIDEFLOORS;
            m_clipFlags |= CF_DROPOFF;
        }
        PlaySound(zavStr(AI_TELEPORT_SOUND));
        SpawnFx(zavStr("fx/regeneration_appearance.zfx"), zavVec3(0.0f, 0.0f, 3.0f * GAME_SCALE));
        StartFxEvent("Enemy_Regenerate");
        return true;
    }
    // First phase: a wait of 1 to 5 runs down by 1/120 per call, 120 to 600 calls. The result is
    // still false here and becomes true once the delay has begun.
    if (m_regenerateTime > 0.0f) {
        m_regenerateTime -= 1.0f / 120.0f;
        if (m_regenerateTime < 0.0f) {
            m_regenerateTime = 0.0f;
        }
    }
    return false;
}

void zavAI::PutAtSpawnPoint() {
    // The record is used unchecked, so callers must have tested it for null. The sector is set
    // before the heights are read, and the grid link comes last, when the position is final.
    const zavSpawnRecord &r = *m_pSpawnRecord;
    m_vOrigin = zavVec3(r.origin[0], r.origin[1], r.origin[2]);
    if (r.sector >= 0) {
        SetSector(static_cast<uint32_t>(r.sector));
    }
    m_floorHeight = GetFloorHeight();
    m_ceilingHeight = GetCeilingHeight();
    LinkToGrid();
}

void zavAI::RegenerationStart() {
    if (IsStale() || m_decayTime < 60.0f || (m_flags & AF_DEAD) == 0 || m_health > 0 || (m_aiFlags & AIF_BODYKEPT) ||
        m_deadThreshold > 0.0f || m_regenerate < 1) {
        return;
    }
    m_regenerate--;
    m_deadThreshold = 0.0f;
    m_aiFlags |= AIF_REGENERATING;
    m_flags &= ~AF_CASTSHADOW;
    m_regenerateTime = 1.0f + 4.0f * zavMath::RandFloat();

    bool moved;
    if (m_spawnFlags3 & SF3_SPAWNPOINT) {
        // SetPosition runs even when the start point lies in no sector; moved is then false and
        // the fallback below corrects the place.
        moved = world.FindSector(nullptr, m_vStartOrigin) != nullptr;
        SetPosition(m_vStartOrigin);
    } else {
        moved = TeleportAtLocation(m_vLeashOrigin);
    }
    // The move can end in KillOff, so the object is tested again before more of its state is used.
    if (IsStale()) {
        return;
    }
    // A pit, a steep floor or a failed move sends the AI back to its spawn record. Without a
    // usable sector there, it is removed, and nothing may follow Remove but the return.
    if ((AreaFlags(m_pSector) & AAF_DEATHPIT) || (m_pSector != nullptr && zavCModel::IsSteep(m_pSector)) || !moved) {
        if (m_pSpawnRecord == nullptr || m_pSpawnRecord->sector < 0) {
            Remove();
            return;
        }
        PutAtSpawnPoint();
    }

    m_agitation = 0;
    m_agitationLevel = 0;
    m_triggerDelay = 2.0f + 3.0f * zavMath::RandFloat();
    // It stays down (dead, no health) while it rises: it takes no harm and
    // does nothing until the rebuild, so nothing may take it for alive.
    m_flags &= ~(AF_WOUNDEDMORTALLY | AF_TRIGGERANIMATION);
    // Above zero again, so the next call of RegenerationStart stops at its threshold test. The
    // decay time stays at 60 or more until the rebuild, and without this a second regeneration
    // would be spent.
    m_deadThreshold = 8.0f + 4.0f * zavMath::RandFloat();
    IdleAnimation();
    if (m_spawnFlags1 & SF1_REGENERATEANIM) {
        if (m_spawnFlags2 & SF2_HOLDTRIGGER) {
            m_flags |= AF_HOLDTRIGGERANIM;
        } else {
            m_flags &= ~AF_HOLDTRIGGERANIM;
        }
    }
}

// ---- teleports ----

bool zavAI::TeleportAtLocation(const zavVec3 &centre) {
    if (AnimFinished() == 0) {
        return false;
    }
    return TeleportTo(centre);
}

bool zavAI::TeleportTo(const zavVec3 &centre) {
    // The ranges are stored squared, hence the roots. The landing point lies on a circle of either
    // range, at one of ten angles 36 degrees apart: a roll of 5 gives 180 degrees, which is r
    // along negative y.
    const float r = zavMath::Rand() % 100 < 50 ? SafeSqrt(m_tuning.attackRange) : SafeSqrt(m_tuning.meleeRange);
    const float a = static_cast<float>(zavMath::Rand() % 10) * 36.0f * DEG;
    const zavVec3 dest = centre + zavVec3(std::sin(a) * r, std::cos(a) * r, 0.0f);

    // The whole jump is handed to Move() as a single step; the AI's own movement is put back
    // afterwards.
    const zavVec3 movement = m_vMovement;
    m_vMovement = dest - m_vOrigin;
    Move();
    m_vMovement = movement;
    // When the move ends outside its sector, the AI is set on the floor at the middle of the
    // sector's triangle.
    if (m_pSector != nullptr && !m_pSector->ContainsPoint(m_vOrigin)) {
        const zavSector &s = *m_pSector;
        zavVec3 c((s.vertex[0]->x + s.vertex[1]->x + s.vertex[2]->x) / 3.0f,
                  (s.vertex[0]->y + s.vertex[1]->y + s.vertex[2]->y) / 3.0f, 0.0f);
        c.z = s.FloorHeight(c);
        m_vOrigin = c;
    }

    // The null test is needed on its own, because AreaFlags gives 0 for a null sector.
    if (m_pSector == nullptr || (AreaFlags(m_pSector) & (AAF_RESTRICTED | AAF_DEATHPIT))) {
        sys->Printf("zavAI::TeleportAtLocation: actor %i teleported to death pit\n", m_objID);
        if (m_pSpawnRecord == nullptr) {
            KillOff();
            return false;
        }
        PutAtSpawnPoint();
    }

    const zavVec3 look = m_pTarget != nullptr ? m_pTarget->Origin() : m_vLeashOrigin;
    // Turns a tenth of the way toward the target or the leash; YawStep divides that further by the
    // chase speed.
    YawStep(0.1f * AvoidanceYaw(look, 1.5f));

    // Checked last so that it also covers a position taken from the spawn record.
    if ((m_flags & AF_AVOIDWATER) && (AreaFlags(m_pSector) & AAF_WATER)) {
        KillOff();
        return false;
    }
    return true;
}

bool zavAI::TeleportDecision() {
    if (!m_tuning.canTeleport || m_health <= 0) {
        return false;
    }
    if (m_aiFlags & AIF_TELEPORTBUSY) {
        return true;
    }
    // The animation comes last in the condition, so it starts only after both rolls succeed, and
    // no teleport begins if the model has neither id.
    if (RandomDecision(2) && zavMath::RandMax(1000) < 15 &&
        PlayFromList(s_teleportOut, s_teleportOutWeights, 2, true)) {
        m_aiFlags &= ~AIF_DAMAGEPANIC;
        // AIF_WAITFORCYCLE is one of the busy bits, so later decisions answer true until
        // TeleportStep clears it on arrival.
        m_aiFlags |= AIF_TELEPORTAWAY | AIF_WAITFORCYCLE;
        return true;
    }
    return false;
}

bool zavAI::TeleportStep() {
    if ((m_aiFlags & AIF_TELEPORTAWAY) && (m_aiFlags & AIF_TELEPORTMOVESLOW) == 0) {
        if (m_animState.Flags() & zavAnimState::ANF_CYCLECOMPLETED) {
            TeleportAway();
        }
        return true;
    }
    if (m_aiFlags & AIF_TELEPORTIN) {
        // The first effective call starts the look-around and clears AIF_TELEPORTING, which makes
        // further calls return early while its cycle runs.
        TeleportArrival();
        if (m_animState.Flags() & zavAnimState::ANF_CYCLECOMPLETED) {
            // The arrival's cycle was the wait: the chase goes on from here.
            // Left set, the wait would skip every chase to come.
            m_aiFlags &= ~(AIF_TELEPORTIN | AIF_WAITFORCYCLE);
            return false;
        }
        return true;
    }
    return false;
}

void zavAI::TeleportAway() {
    if (!m_tuning.canTeleport || (m_aiFlags & AIF_TELEPORTING) || (m_aiFlags & AIF_TELEPORTAWAY) == 0 ||
        AnimFinished() == 0) {
        return;
    }
    m_aiFlags |= AIF_TELEPORTING;
    // Two ways to travel: moving there through TeleportMove for 1.5 to 4.5 at most, or jumping at
    // once below.
    if (m_spawnFlags1 & SF1_TELEPORTMOVE) {
        m_aiFlags |= AIF_TELEPORTMOVESLOW;
        m_teleportTime = 1.5f + 3.0f * zavMath::RandFloat();
        return;
    }
    m_aiFlags &= ~AIF_TELEPORTAWAY;
    m_aiFlags |= AIF_TELEPORTIN;
    // Calls TeleportTo directly, since the animation was already found done above.
    TeleportTo(m_pTarget != nullptr ? m_pTarget->Origin() : m_vLeashOrigin);
}

void zavAI::TeleportArrival() {
    if (!m_tuning.canTeleport ||
        (m_aiFlags & (AIF_TELEPORTIN | AIF_TELEPORTING)) != (AIF_TELEPORTIN | AIF_TELEPORTING) ||
        (m_aiFlags & (AIF_TELEPORTAWAY | AIF_TELEPORTMOVESLOW)) || AnimFinished() == 0) {
        return;
    }
    m_animState.Set(ANIM_LOOKAROUND, m_animScalar * m_animSpeed, zavAnimState::ANF_ROOTMOTION);
    m_aiFlags &= ~AIF_TELEPORTING;
    m_aiFlags |= AIF_WAITFORCYCLE | AIF_NOCHASE;
    // Gives back the solidity that TeleportMove took away, and only to an AI that had it.
    if (m_aiFlags & AIF_WASSOLID) {
        m_flags |= AF_SOLID;
        m_aiFlags &= ~AIF_WASSOLID;
    }
}

void zavAI::TeleportMove() {
    if (!m_tuning.canTeleport) {
        return;
    }
    zavGameObject *goalObject = m_pTarget != nullptr ? m_pTarget : levelPawn.Puppet();
    if (goalObject == nullptr) {
        return;
    }
    const zavVec3 goal = goalObject->Origin();
    const float delta = AvoidanceYaw(goal, m_tuning.spanWidth);
    const float d2 = DistanceToPoint(goal);
    // Remembered only while still solid. On later calls AF_SOLID is already off, and the bit must
    // keep what the first call found.
    if (m_flags & AF_SOLID) {
        m_aiFlags |= AIF_WASSOLID;
    }
    m_flags &= ~AF_SOLID;
    if (m_animState.HasAnimations()) {
        m_animState.Set(ANIM_TELEPORT_MOVE, m_animScalar * m_animSpeed, 0);
    }
    float c = delta;
    zavMath::Clamp(c, -50.0f * DEG, 50.0f * DEG);
    // With the clamp at 50 degrees this is at most 50 x 0.25 / 6, about 2.1 degrees per call
    // before YawStep's division.
    YawStep(c * 0.25f / 6.0f);
    m_teleportTime -= 1.0f / 60.0f;
    // Ends when the time is used up or the goal is within melee range, both distances squared.
    // AIF_TELEPORTING stays set, because TeleportArrival requires it together with AIF_TELEPORTIN.
    if (m_teleportTime < 0.0f || d2 <= m_tuning.meleeRange) {
        m_aiFlags &= ~(AIF_TELEPORTAWAY | AIF_TELEPORTMOVESLOW);
        m_aiFlags |= AIF_TELEPORTIN;
    }
    if (TargetAlive()) {
        RaiseAgitation(RAISE);
    }
}

void zavAI::DeadInWater(bool secondForm) {
    if (AreaFlags(m_pSector) & AAF_SHALLOWWATER) {
        return;
    }
    const float speed = m_animScalar * m_animSpeed;
    const uint32_t loop = zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION;
    if (secondForm) {
        m_animState.Blend(GetWaterLevel() == WLT_UNDER ? 2513 : 2512, speed, m_blendScalar, loop);
        return;
    }
    // Less than 30.72 above the floor the body plays a single pass; higher up it gets the looping
    // animation.
    if (m_vOrigin.z - GetFloorHeight() < 3.0f * GAME_SCALE) {
        m_animState.Blend(2508, speed, m_blendScalar, zavAnimState::ANF_ROOTMOTION);
    } else {
        m_animState.Blend(2507, speed, m_blendScalar, loop);
        m_animState.CompleteCycle();
    }
}
